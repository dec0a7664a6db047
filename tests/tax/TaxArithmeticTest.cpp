/*
 * Checks the consumption-tax arithmetic against tables of hand-worked numbers: shares of an amount
 * per tax rate, the 95 percent and 500-million-yen tests, the side of an aggregate row, and the
 * codes derived from the rates in use. The functions read a TTAXPAR, a TACCINF or a
 * TTaxRunContext, which carries the parameters, the aggregates and the form rows. Some results are
 * returned and others are written back into the parameters, so those fields start at 99 to make a
 * missing write visible. SinkokuYousikiKbn selects the form generation and has to be set before
 * any calculation that depends on it.
 */
#include "tax/TaxArithmetic.h"
#include "support/TestValues.h"

#include "tax/TaxRunContext.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using tvtest::cur;

TDateTime day(int y, int m, int d)
{
    return TDateTime::encode(y, m, d);
}

} // namespace

// Runs each key against each of the five rate columns, with both signs. The generation is 7
// because columns 3 and 4 give zero in the older ones.
TEST(TaxArithmeticTest, CalcZeigakuForEveryKeyAndRateColumn)
{
    // Amounts chosen so that each share is easy to check by hand.
    const struct {
        // The column number stands for a rate: 4 is 10 %, 3 the reduced 8 %, 2 the former 8 %, 1
        // is 5 % and 0 is 3 %. Columns 2 and 3 share the 8 % total but split it differently, so
        // 1,080 gross holds 63 of national tax in column 2 and 62.4 in column 3.
        int idx;
        const char *amount;
        // Row 4 as an example, from 1,100: 100/110 gives 1,000; 7.8/110 gives 78; 7.8/100 gives
        // 85.8; 10/100 gives 110; 78/100 gives 858; and 22/78 gives 310.25641, stored as 310.2564.
        // The zeros in rows 3 and 0 are expected results too: those keys have no share in that
        // column.
        const char *komi2nuki, *komiKokuzei, *nukiKokuzei, *nukiZeigaku, *taxKokuzei, *taxZeiritu,
            *jyotowari;
    } cases[] = {
        {4, "1100", "1000", "78", "85.8", "110", "858", "85.8", "310.2564"},
        {3, "1080", "1000", "62.4", "67.392", "86.4", "842.4", "67.392", "0"},
        {2, "1080", "1000", "63", "68.04", "86.4", "850.5", "68.04", "291.4286"},
        {1, "1050", "1000", "40", "42", "52.5", "840", "42", "262.5"},
        {0, "1030", "1000", "30", "0", "30.9", "1030", "30.9", "0"},
    };
    TTAXPAR tp;
    tp.SinkokuYousikiKbn = 7;
    for (const auto &c : cases) {
        // The pairs hold the addresses of the key constants, so the loop passes the very strings
        // the callers use, and the trace can still print their text.
        const std::pair<const QString *, const char *> byKey[] = {
            {&ZeigakuKeyKomi2Nuki, c.komi2nuki},     {&ZeigakuKeyKomiKokuzei, c.komiKokuzei},
            {&ZeigakuKeyNukiKokuzei, c.nukiKokuzei}, {&ZeigakuKeyNukiZeigaku, c.nukiZeigaku},
            {&ZeigakuKeyTaxKokuzei, c.taxKokuzei},   {&ZeigakuKeyTaxZeiritu, c.taxZeiritu},
            {&ZeigakuKeyJyotowari, c.jyotowari},
        };
        for (const auto &[key, expected] : byKey) {
            SCOPED_TRACE(std::to_string(c.idx) + " " + key->toStdString());
            EXPECT_EQ(CalcZeigaku(tp, c.idx, *key, cur(c.amount)).toCurrency(), cur(expected));
            // Negative amounts give the mirrored share.
            EXPECT_EQ(CalcZeigaku(tp, c.idx, *key, -cur(c.amount)).toCurrency(), -cur(expected));
        }
    }
}

// Unusable input gives a zero share and no error, so a caller cannot tell a mistyped key from an
// amount that is really zero.
TEST(TaxArithmeticTest, CalcZeigakuGivesZeroForUnknownKeysIndexesAndZeroAmounts)
{
    TTAXPAR tp;
    tp.SinkokuYousikiKbn = 7;
    // Keys are compared exactly: lower case does not match, and neither does a trailing blank.
    const QString unknownKeys[] = {QStringLiteral("komi2nuki"), QStringLiteral("KOMI2NUKI "),
                                   QString(), QStringLiteral("ZEIGAKU")};
    for (const QString &key : unknownKeys)
        EXPECT_TRUE(CalcZeigaku(tp, 4, key, cur("1100")).isZero()) << key.toStdString();
    // The valid columns are 0 to 4. Both neighbours, -1 and 5, are tried along with values further
    // out.
    for (int idx : {-3, -1, 5, 99})
        EXPECT_TRUE(CalcZeigaku(tp, idx, ZeigakuKeyKomi2Nuki, cur("1100")).isZero()) << idx;
    EXPECT_TRUE(CalcZeigaku(tp, 4, ZeigakuKeyKomi2Nuki, Currency()).isZero());

    // Below generation 4 only the three old columns are defined.
    for (int generation : {0, 1, 3}) {
        tp.SinkokuYousikiKbn = generation;
        SCOPED_TRACE(generation);
        // Columns 4 and 3 answer zero here although the same calls give 78 and 86.4 in generation
        // 7. The old columns keep their fractions: 1,080 x 6.3/108 = 63, 1,000 x 25/100 = 250, and
        // column 0 passes the whole 7 through.
        EXPECT_TRUE(CalcZeigaku(tp, 4, ZeigakuKeyKomiKokuzei, cur("1100")).isZero());
        EXPECT_TRUE(CalcZeigaku(tp, 3, ZeigakuKeyNukiZeigaku, cur("1080")).isZero());
        EXPECT_EQ(CalcZeigaku(tp, 2, ZeigakuKeyKomiKokuzei, cur("1080")).toCurrency(), cur("63"));
        EXPECT_EQ(CalcZeigaku(tp, 1, ZeigakuKeyJyotowari, cur("1000")).toCurrency(), cur("250"));
        EXPECT_EQ(CalcZeigaku(tp, 0, ZeigakuKeyTaxKokuzei, cur("7")).toCurrency(), cur("7"));
    }
}

// CalcZeigaku returns a TTaxShare, not a Currency, because rounding to four decimals first and to
// yen afterwards could change the yen. Each caller picks its own rounding from the same exact
// value.
TEST(TaxArithmeticTest, CalcZeigakuKeepsTheShareExactUntilTheCallerRounds)
{
    TTAXPAR tp;
    tp.SinkokuYousikiKbn = 7;
    // 7.8/110 of 1,000 = 70.909090...; 7.8/110 of 109 = 7.729090...
    const TTaxShare share = CalcZeigaku(tp, 4, ZeigakuKeyKomiKokuzei, cur("1000"));
    // toCurrency rounds to four decimals, truncYen drops the fraction, and hasuu rounds by the
    // mode it is given. Modes 1 and 2 both reach 71 here, so this amount does not tell them apart.
    EXPECT_EQ(share.toCurrency(), cur("70.9091"));
    EXPECT_EQ(share.truncYen(), cur("70"));
    EXPECT_EQ(share.hasuu(1), cur("71"));
    EXPECT_EQ(share.hasuu(2), cur("71"));
    // A tie at the fifth decimal is stored to the even ten-thousandth.
    EXPECT_EQ(CalcZeigaku(tp, 4, ZeigakuKeyNukiZeigaku, cur("0.0025")).toCurrency(), cur("0.0002"));
    // The exact shares are 0.00025 and -0.00035. Going to the even last digit turns the first into
    // 0.0002 and the second into -0.0004; rounding half away from zero would have made the first
    // 0.0003.
    EXPECT_EQ(CalcZeigaku(tp, 4, ZeigakuKeyNukiZeigaku, cur("-0.0035")).toCurrency(), cur("-0.0004"));
    // 6.3 % of 2,000 as national tax of a gross amount: 116.6666... cut to 116.
    EXPECT_EQ(CalcZeigaku(tp, 2, ZeigakuKeyKomiKokuzei, cur("2000")).truncYen(), cur("116"));
}

// The generation comes out as 7 for old periods, recent ones and unset dates alike, so it must not
// be used to work out which rates were in force.
TEST(TaxArithmeticTest, FormGenerationIsTheCurrentOneForEveryPeriod)
{
    const std::pair<TDateTime, TDateTime> periods[] = {
        {day(1997, 4, 1), day(1998, 3, 31)}, {day(2014, 4, 1), day(2015, 3, 31)},
        {day(2019, 10, 1), day(2020, 3, 31)}, {day(2023, 4, 1), day(2024, 3, 31)},
        {day(2024, 4, 1), day(2025, 3, 31)}, {TDateTime(), TDateTime()},
    };
    for (const auto &[from, to] : periods) {
        TTAXPAR tp;
        tp.KAISI = from;
        tp.OWARI = to;
        // An older value is stored beforehand to show that the answer does not simply repeat what
        // the parameters already hold.
        tp.SinkokuYousikiKbn = 3;
        EXPECT_EQ(GetNewSinkokuYousiki(tp), 7) << from.toDate().toString(Qt::ISODate).toStdString();
    }
}

// With byPeriod set, both from and to must be on or after 2012-04-01 and KISHU is ignored. Without
// it the date limit depends on DATATYPE: 2012-04-01 for types 1 and 3, tested on KISHU, and
// 2013-01-01 for type 2. Type 0 passes even for the year 2000.
TEST(TaxArithmeticTest, NinetyFivePercentRuleDates)
{
    const struct {
        const char *what;
        int dataType;
        TDateTime kishu;
        int byPeriod;
        TDateTime from, to;
        bool expected;
    } cases[] = {
        {"by period, starts before", 1, day(2020, 4, 1), 1, day(2012, 3, 31), day(2013, 3, 31), false},
        {"by period, both from the day", 1, day(2000, 4, 1), 1, day(2012, 4, 1), day(2013, 3, 31), true},
        {"by period, end before", 2, day(2020, 1, 1), 1, day(2012, 4, 1), day(2012, 3, 31), false},
        {"corporation from 2012-04-01", 1, day(2012, 4, 1), 0, day(2011, 1, 1), day(2011, 1, 1), true},
        {"corporation before", 1, day(2012, 3, 31), 0, day(2013, 1, 1), day(2013, 12, 31), false},
        {"medical corporation", 3, day(2012, 4, 1), 0, day(2012, 4, 1), day(2013, 3, 31), true},
        {"medical corporation before", 3, day(2011, 4, 1), 0, day(2012, 4, 1), day(2013, 3, 31), false},
        {"individual 2012-12-31", 2, day(2012, 12, 31), 0, day(2012, 12, 31), day(2013, 12, 31), false},
        {"individual 2013-01-01", 2, day(2013, 1, 1), 0, day(2013, 1, 1), day(2013, 12, 31), true},
        {"other data type", 0, day(2000, 1, 1), 0, day(2000, 1, 1), day(2000, 12, 31), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TACCINF acc;
        acc.DATATYPE = c.dataType;
        acc.KISHU = c.kishu;
        EXPECT_EQ(IsKazeiUri95Rule(acc, c.byPeriod, c.from, c.to), c.expected);
        // The overload taking a run context must agree with the one taking the company record, so
        // each row is put to both.
        TTaxRunContext ctx(acc);
        EXPECT_EQ(IsKazeiUri95Rule(ctx, c.byPeriod, c.from, c.to), c.expected);
    }
}

// Sales of a period shorter than twelve months are scaled by 12 / months, cut to whole yen and
// then compared with 500,000,000, which itself still passes. For six months, 260,000,000 becomes
// 520,000,000 and fails. A full year is compared unscaled and uncut, so a ten-thousandth of a yen
// over the limit is enough to fail.
TEST(TaxArithmeticTest, FiveHundredMillionTestAnnualisesShortPeriods)
{
    const struct {
        const char *what;
        int generation;
        TDateTime from, to;
        // Some rows pin one step each. 250,000,000.4999 doubles to 500,000,000.9998 and is cut to
        // the limit. 560,000,000 over fourteen months would pass at 480,000,000 if it were scaled
        // down. 41,666,667 x 12 is 500,000,004. In the last row the product is 1.08 x 10^16, which
        // in ten-thousandths is too large for 64 bits, yet the answer must still be false.
        const char *sales;
        // From generation 7 this amount is added before scaling: 240,000,000 + 11,000,000 doubles
        // to 502,000,000 and fails. In generation 6 it is left out, and 480,000,000 passes.
        const char *exempt;
        bool expected;
    } cases[] = {
        {"six months, 260 million", 7, day(2024, 4, 1), day(2024, 9, 30), "260000000", "0", false},
        {"six months, 250 million", 7, day(2024, 4, 1), day(2024, 9, 30), "250000000", "0", true},
        {"six months, 250 million and 1 yen", 7, day(2024, 4, 1), day(2024, 9, 30), "250000000.5", "0", false},
        {"year, 500 million", 7, day(2024, 4, 1), day(2025, 3, 31), "500000000", "0", true},
        {"year, one yen over", 7, day(2024, 4, 1), day(2025, 3, 31), "500000001", "0", false},
        {"year, a fraction over counts", 7, day(2024, 4, 1), day(2025, 3, 31), "500000000.0001", "0", false},
        {"six months, a fraction over is cut", 7, day(2024, 4, 1), day(2024, 9, 30), "250000000.4999", "0", true},
        {"fourteen months are not scaled down", 7, day(2024, 4, 1), day(2025, 5, 31), "560000000", "0", false},
        {"one month", 7, day(2024, 4, 1), day(2024, 4, 30), "41666666", "0", true},
        {"one month, over", 7, day(2024, 4, 1), day(2024, 4, 30), "41666667", "0", false},
        {"eight months at the limit", 7, day(2024, 4, 1), day(2024, 11, 30), "333333333.3333", "0", true},
        {"eight months over", 7, day(2024, 4, 1), day(2024, 11, 30), "333333334", "0", false},
        {"exempt sales count from generation 7", 7, day(2024, 4, 1), day(2024, 9, 30), "240000000", "11000000", false},
        {"exempt sales within", 7, day(2024, 4, 1), day(2024, 9, 30), "240000000", "10000000", true},
        {"exempt sales ignored before 7", 6, day(2024, 4, 1), day(2024, 9, 30), "240000000", "11000000", true},
        {"refund-sized negative", 7, day(2024, 4, 1), day(2024, 9, 30), "-900000000", "0", true},
        {"beyond any amount", 7, day(2024, 4, 1), day(2024, 4, 30), "900000000000000", "0", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TACCINF acc;
        // 99 closes at the end of the month, so the periods in the table count as whole calendar
        // months.
        acc.SIME = 99;
        TTaxRunContext ctx(acc);
        ctx.TaxPar.SinkokuYousikiKbn = c.generation;
        ctx.TaxPar.KAISI = c.from;
        ctx.TaxPar.OWARI = c.to;
        ctx.TaxPar.MenzeiUriagegaku = cur(c.exempt);
        EXPECT_EQ(IsKazeiUriage5OkuIka(ctx, cur(c.sales)), c.expected);
    }
}

TEST(TaxArithmeticTest, FiveHundredMillionTestCountsMonthsByTheClosingDay)
{
    // Closing on the 20th: 2024-03-21 .. 2024-09-20 is six closing months.
    TACCINF acc;
    acc.SIME = 20;
    TTAXPAR tp;
    tp.SinkokuYousikiKbn = 7;
    tp.KAISI = day(2024, 3, 21);
    tp.OWARI = day(2024, 9, 20);
    // This period touches seven calendar months. Counting seven would give about 445,700,000 and
    // pass; six closing months give 520,000,000, so the false result proves that the closing day
    // is used.
    EXPECT_FALSE(IsKazeiUriage5OkuIka(acc, tp, cur("260000000")));
    EXPECT_TRUE(IsKazeiUriage5OkuIka(acc, tp, cur("250000000")));
}

// The rows sit at both edges of each block, since the blocks are irregular: side 2 runs from 78 to
// 105 but is broken by 84 to 87, which belong to side 1. Rows 76 and 77 and those outside 1 to 105
// have no side.
TEST(TaxArithmeticTest, SideOfAnAggregateRow)
{
    const struct {
        int row;
        int side;
    } cases[] = {{-1, 0}, {0, 0},   {1, 1},  {30, 1},  {31, 2},  {46, 2},  {47, 1},
                 {60, 1}, {61, 2},  {75, 2}, {76, 0},  {77, 0},  {78, 2},  {83, 2},
                 {84, 1}, {87, 1},  {88, 2}, {105, 2}, {106, 0}, {107, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(GetZeiCodeRowKbn(c.row), c.side) << c.row;
}

// ZeigakuKoujyo2WariTokurei is looked at first and, when set, makes KAZE irrelevant, even an odd
// value such as 5. Otherwise KAZE 0 gives 0 or 1, KAZE 1 gives 2 or 3, and other values give -1.
// In each pair the first result belongs to a nonzero oldRate, and -1 counts as nonzero.
TEST(TaxArithmeticTest, FormsToSubmit)
{
    const struct {
        int twoTenths;
        int kaze;
        int oldRate;
        int expected;
    } cases[] = {
        {1, 0, 1, 2}, {1, 0, 0, 4}, {1, 1, 0, 4}, {2, 5, 3, 2}, // the special rule decides first
        {0, 0, 1, 0}, {0, 0, 0, 1}, {0, 1, -1, 2}, {0, 1, 0, 3}, {0, 2, 0, -1}, {0, -1, 1, -1},
    };
    for (const auto &c : cases) {
        TTAXPAR tp;
        tp.TeisyutuFuhyo = 99;
        tp.ZeigakuKoujyo2WariTokurei = c.twoTenths;
        tp.KAZE = c.kaze;
        SetTeisyutuFuhyo(tp, c.oldRate);
        EXPECT_EQ(tp.TeisyutuFuhyo, c.expected)
            << c.twoTenths << " " << c.kaze << " " << c.oldRate;
    }
}

// Prepares a generation 7 context whose result fields hold leftovers, so a run that fails to reset
// them is noticed. acc is declared before ctx and therefore outlives it.
class KeikaSotiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctx = std::make_unique<TTaxRunContext>(acc);
        ctx->TaxPar.SinkokuYousikiKbn = 7;
        ctx->TaxPar.OldZeirituTorihiki = 1; // left from an earlier pass
        ctx->TaxPar.KeikaSotiKbn = 99;
    }
    // Passes 0 to judge by the aggregates or 1 to judge by the form rows, and checks on each call
    // that the returned code is also stored in the parameters.
    int run(std::uint8_t fromFuhyo)
    {
        const int result = GetKeikaSotiKbn(*ctx, fromFuhyo);
        EXPECT_EQ(result, ctx->TaxPar.KeikaSotiKbn);
        return result;
    }

    TACCINF acc;
    std::unique_ptr<TTaxRunContext> ctx;
};

// Result 4 means that amounts were found in the new-rate columns 3 or 4 and none in the old ones.
// Result -1 covers both no amounts and old rates present; OldZeirituTorihiki tells these two
// apart.
TEST_F(KeikaSotiTest, FromTheAggregatesOnlyPositiveSumsCount)
{
    const struct {
        const char *what;
        int column;
        int row;
        char array; // 'N', 'T', 'K'
        const char *amount;
        int expected;
        int old;
    } cases[] = {
        {"nothing", 4, 1, 'N', "0", -1, 0},
        {"10 % net", 4, 1, 'N', "1000", 4, 0},
        {"reduced 8 % tax in row 0", 3, 0, 'T', "80", 4, 0},
        {"reduced 8 % gross in row 106", 3, 106, 'K', "1", 4, 0},
        {"10 % negative only", 4, 5, 'K', "-100", -1, 0},
        {"3 % positive", 0, 16, 'N', "1", -1, 1},
        {"5 % positive", 1, 31, 'T', "0.0001", -1, 1},
        {"8 % positive", 2, 105, 'K', "5", -1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The framework calls SetUp once per test, so it is repeated here to keep one row's amount
        // out of the next row's sums.
        SetUp();
        TTaxAggregate &agg = c.array == 'N' ? ctx->TaxPar.NUK : c.array == 'T' ? ctx->TaxPar.TAX : ctx->TaxPar.KOM;
        agg[c.column][c.row] = cur(c.amount);
        EXPECT_EQ(run(0), c.expected);
        EXPECT_EQ(ctx->TaxPar.OldZeirituTorihiki, c.old);
    }

    // A negative 8 % sum beside 10 % amounts leaves the 8 % column unflagged.
    SetUp();
    // This column sums to -5,000, which is not positive, so it does not count as an old rate and
    // the 11,000 at 10 % decides the result.
    ctx->TaxPar.NUK[2][16] = cur("-5000");
    ctx->TaxPar.NUK[2][1] = cur("0");
    ctx->TaxPar.KOM[4][47] = cur("11000");
    EXPECT_EQ(run(0), 4);
    EXPECT_EQ(ctx->TaxPar.OldZeirituTorihiki, 0);

    // Old and new rates together.
    ctx->TaxPar.TAX[1][31] = cur("50");
    EXPECT_EQ(run(0), -1);
    EXPECT_EQ(ctx->TaxPar.OldZeirituTorihiki, 1);
}

// The steps build on one another: amounts set earlier stay in the context, and each change of
// method shows which of them are still read. Unlike the aggregates, form fields count when they
// are nonzero, so -2 and -1 are found as well.
TEST_F(KeikaSotiTest, FromTheFormsTheMethodChoosesTheTestedFields)
{
    // The aggregates are not looked at when the forms are asked.
    ctx->TaxPar.NUK[0][1] = cur("1000");

    ctx->TaxPar.KAZE = 0;
    ctx->Fuhyou2_R011001[4]._KazeiSiireTaikagaku = cur("1");
    EXPECT_EQ(run(1), 4);
    EXPECT_EQ(ctx->TaxPar.OldZeirituTorihiki, 0);

    // Under the two-tenths rule purchases are not part of the test.
    ctx->TaxPar.ZeigakuKoujyo2WariTokurei = 1;
    EXPECT_EQ(run(1), -1);
    ctx->Fuhyou1_R011001[3]._KasidaoreZeigaku = cur("-2");
    EXPECT_EQ(run(1), 4);
    // Sales are still tested under this rule, so an amount in old column 2 overrides the 4 found
    // through column 3.
    ctx->Fuhyou2_R011001[2]._KazeiUriagegaku = cur("10");
    EXPECT_EQ(run(1), -1);
    EXPECT_EQ(ctx->TaxPar.OldZeirituTorihiki, 1);

    // The simplified method looks at forms 4 and 5 only.
    ctx->TaxPar.KAZE = 1;
    // The rows of forms 1 and 2 filled above no longer matter, and the old-rate flag falls back to
    // 0.
    EXPECT_EQ(run(1), -1);
    EXPECT_EQ(ctx->TaxPar.OldZeirituTorihiki, 0);
    ctx->Fuhyou5_R011001[4]._KazeiUriageZettai6 = cur("3");
    EXPECT_EQ(run(1), 4);
    ctx->Fuhyou4_R011001[1]._KasidaoreZeigaku = cur("-1");
    EXPECT_EQ(run(1), -1);
    EXPECT_EQ(ctx->TaxPar.OldZeirituTorihiki, 1);

    // Another method tests nothing.
    ctx->TaxPar.KAZE = 2;
    EXPECT_EQ(run(1), -1);
    EXPECT_EQ(ctx->TaxPar.OldZeirituTorihiki, 0);
}

// Below generation 4 the code sought is 2, given when column 2 has an amount and columns 0 and 1
// have none. Column 1 beside it turns the result into -1.
TEST_F(KeikaSotiTest, OlderGenerationsLookForTheEightPercentColumnAlone)
{
    ctx->TaxPar.SinkokuYousikiKbn = 3;
    ctx->TaxPar.NUK[2][1] = cur("1");
    EXPECT_EQ(run(0), 2);
    ctx->TaxPar.KOM[1][1] = cur("1");
    EXPECT_EQ(run(0), -1);
    // Columns 3 and 4 do not exist for them.
    ctx->TaxPar.KOM[1][1] = Currency();
    ctx->TaxPar.NUK[4][1] = cur("1");
    EXPECT_EQ(run(0), 2);

    ctx->TaxPar.KAZE = 0;
    // The 1 in NUK column 2 is still there, so -1 shows that the forms of this generation are read
    // instead, and they are empty so far.
    EXPECT_EQ(run(1), -1);
    ctx->Fuhyou1_H260401[2]._KasidaoreZeigaku = cur("1");
    EXPECT_EQ(run(1), 2);
    ctx->Fuhyou2_H260401[0]._KazeiSiireSyohizeigaku = cur("1");
    EXPECT_EQ(run(1), -1);
}
