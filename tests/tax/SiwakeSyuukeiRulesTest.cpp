// The line-by-line rules of the journal aggregation, without a database.
#include "TaxDataSetFixture.h"
#include "tax/SiwakeSyuukei.h"
#include "tax/TaxPassError.h"
#include "tax/ZeiCodeRow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace {

// The codes of the seed tax master used here, with their class.
TTaxKbnList smallTaxMaster()
{
    TTaxKbnList list;
    // Some tests feed codes that this list leaves out, such as 100, 105, 517 and 767. A code added
    // here needs nothing but its number, since its class is computed by TaxCodeClassKbn.
    for (int code : {110, 120, 310, 511, 514, 521, 540, 561, 610, 721, 810, 910}) {
        TTaxKbnRec r;
        r.TCODE = code;
        r.ClassKbn = TaxCodeClassKbn(code);
        list.append(r);
    }
    return list;
}

// These switches reach the context through apply(). The defaults equal kAccumulate, so a case that
// names no settings keeps net and tax apart for lines dated from 1 October 2023.
struct RuleSettings {
    bool tumiage = false;
    int uriageKeisan = 1;
    int siireKeisan = 1;
};

// Addresses one amount in the aggregates. The column is the rate column and the row is the one
// GetZeiCodeRow gives for the tax code; row 0 collects codes that have no row.
struct Cell {
    char array; // 'N' net, 'T' tax, 'K' gross
    int column;
    int row;
    Currency amount;
};

struct LineCase {
    const char *name;
    RuleSettings settings;
    TSiwakeRec line;
    std::vector<Cell> expected; // every other cell stays 0
};

// Builds a line that by default is a 10% entry with automatically calculated tax on account 4110.
// Cases override just what they are about, so a changed default shifts the expected cells of many
// cases at once.
TSiwakeRec line(TDateTime date, int taishaku, int taxdc, int code, Currency nuk, Currency zei, Currency rit = yen(10),
                int oldrate = 0, int autcalcu = 1, const char *kcode = "4110")
{
    TSiwakeRec r;
    r.HIZUKE = date;
    r.TAISHAKU = taishaku;
    r.TAXDC = taxdc;
    r.TAXCODE = code;
    r.NUK = nuk;
    r.ZEI = zei;
    r.RIT = rit;
    r.OLDRATE = oldrate;
    r.AUTCALCU = autcalcu;
    r.KCODE = QString::fromLatin1(kcode);
    r.R_KCODE = QStringLiteral("1110");
    // The account group and nature stay those of the sales account whatever kcode is passed, even
    // for "2190". A test that looks at the refund details has to overwrite them afterwards, as
    // purchase() does.
    r.KGROUP = QStringLiteral("4110");
    r.KDAC = 3;
    return r;
}

const TDateTime kAfter = TDateTime::encode(2024, 5, 10);
const TDateTime kLastOld = TDateTime::encode(2023, 9, 30);
// The day after kLastOld, so a pair of cases can differ in the date alone. With kBackComputed, a
// hand-entered tax of 100 on 1000 stays as net 1000 and tax 100 on 30 September, but becomes gross
// 1100 on 1 October.
const TDateTime kFirstNew = TDateTime::encode(2023, 10, 1);

// Returns a reference into tp, so the caller can add to the cell as well as read it. Any letter
// other than 'N' and 'T' selects the gross array. Note the index order: column first, then row.
Currency &cellOf(TTAXPAR &tp, char array, int column, int row)
{
    TTaxAggregate &agg = array == 'N' ? tp.NUK : array == 'T' ? tp.TAX : tp.KOM;
    return agg[column][row];
}

// The aggregates hold exactly the expected cells; every other cell is 0.
void expectOnlyCells(TTAXPAR &actual, const std::vector<Cell> &cells)
{
    // Relies on a fresh TTAXPAR holding zero amounts. Cells are added rather than assigned, so two
    // entries for the same address count as their sum.
    TTAXPAR expected;
    for (const Cell &cell : cells)
        cellOf(expected, cell.array, cell.column, cell.row) += cell.amount;
    for (char array : {'N', 'T', 'K'}) {
        for (int col = 0; col <= 4; ++col) {
            // Row 0 is compared too. An amount whose code has no row therefore shows up there and
            // cannot slip past a test that expects nothing.
            for (int row = 0; row <= 106; ++row)
                EXPECT_EQ(cellOf(actual, array, col, row), cellOf(expected, array, col, row))
                    << array << "[" << col << "][" << row << "]";
        }
    }
}

class SiwakeRulesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        acc = SeedCompany();
        // The rate and tax code lists live outside the fixture, so they are emptied before being
        // filled; entries left by another test would otherwise mix with these. The company has to
        // be loaded first because the rates are initialised from it.
        ZeiRituList.clear();
        InitZeiRituList(acc);
        TaxKbnList = smallTaxMaster();
        ctx = std::make_unique<TTaxRunContext>(acc);
        ctx->TaxPar.SinkokuYousikiKbn = 7;
        // The period takes in kLastOld, kFirstNew and kAfter, so lines on both sides of 1 October
        // 2023 belong to the same run.
        ctx->TaxPar.KAISI = ymd(2023, 4, 1);
        ctx->TaxPar.OWARI = ymd(2025, 3, 31);
    }
    void TearDown() override
    {
        // Leaves the shared lists empty for tests that follow and do not use this fixture.
        TaxKbnList.clear();
        ZeiRituList.clear();
    }

    // Tests call this before they construct the aggregation. SumOrderTest calls it once and then
    // begins several passes on the same context, so it depends on begin() leaving these three
    // settings alone.
    void apply(const RuleSettings &s)
    {
        ctx->TaxPar.TUMIAGE = s.tumiage;
        ctx->TaxPar.UriageKeisan = s.uriageKeisan;
        ctx->TaxPar.SiireKeisan = s.siireKeisan;
    }

    // Declared before ctx and so destroyed after it: the company outlives the context built from
    // it.
    TACCINF acc;
    std::unique_ptr<TTaxRunContext> ctx;
};

// With this setting a sale of 1000 plus 100 tax on kAfter gives net 1000 and tax 100 in separate
// arrays.
const RuleSettings kAccumulate{false, 1, 1};
// With this setting the same sale goes into the gross array as 1100, and the net and tax arrays
// stay at 0.
const RuleSettings kBackComputed{true, 0, 0};

class SiwakeLineTest : public SiwakeRulesTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(SiwakeLineTest, AddsTheLineIntoItsCellsOnly)
{
    const LineCase &c = GetParam();
    apply(c.settings);
    TSiwakeSyuukei s(*ctx);
    s.begin();
    s.add(c.line);
    const TSiwakeSyuukeiResult result = s.finish();
    // A warning would mean that the line met a debit/credit kind the rules do not book, so the
    // cells below could be empty for the wrong reason.
    EXPECT_TRUE(result.warnings.isEmpty()) << result.warnings.join(QLatin1Char('\n')).toStdString();

    expectOnlyCells(ctx->TaxPar, c.expected);
}

// The sign comes from two fields: an entry on the side of the code's nature adds (credit 2 with
// kind 3, debit 1 with kind 1), and one on the other side subtracts, so a debit of 1000 on code
// 110 gives -1000. On account 2190 the booked net is itself the tax: 100 lands in the tax array,
// row 47. On 30 September 2023 a line under {true, 0, 0} with automatic tax goes net if its tax is
// 0 and gross if it is 100. Imports (521) stay net and tax even under kBackComputed.
INSTANTIATE_TEST_SUITE_P(
    Lines, SiwakeLineTest,
    ::testing::Values(
        LineCase{"CreditSaleAdds", kAccumulate, line(kAfter, 2, 3, 110, yen(1000), yen(100)),
                 {{'N', Col10, 1, yen(1000)}, {'T', Col10, 1, yen(100)}}},
        LineCase{"DebitOnCreditNatureSubtracts", kAccumulate, line(kAfter, 1, 3, 110, yen(1000), yen(100)),
                 {{'N', Col10, 1, yen(-1000)}, {'T', Col10, 1, yen(-100)}}},
        LineCase{"CreditOnDebitNatureSubtracts", kAccumulate, line(kAfter, 2, 1, 511, yen(500), yen(50)),
                 {{'N', Col10, 31, yen(-500)}, {'T', Col10, 31, yen(-50)}}},
        LineCase{"BackComputedSaleGoesGross", kBackComputed, line(kAfter, 2, 3, 110, yen(1000), yen(100)),
                 {{'K', Col10, 1, yen(1100)}}},
        LineCase{"SuspenseReceiptLineAddsItsNetToTax", kAccumulate,
                 line(kAfter, 2, 3, 610, yen(100), yen(0), yen(10), 0, 1, "2190"), {{'T', Col10, 47, yen(100)}}},
        LineCase{"HandTaxOnLastOldDayKeptApart", kBackComputed,
                 line(kLastOld, 2, 3, 110, yen(1000), yen(100), yen(10), 0, 0),
                 {{'N', Col10, 1, yen(1000)}, {'T', Col10, 1, yen(100)}}},
        LineCase{"HandTaxOnFirstNewDayGoesGross", kBackComputed,
                 line(kFirstNew, 2, 3, 110, yen(1000), yen(100), yen(10), 0, 0), {{'K', Col10, 1, yen(1100)}}},
        LineCase{"OldDayAccumulatedWithoutBookedTaxIsNet", {true, 0, 0},
                 line(kLastOld, 2, 3, 110, yen(1000), yen(0)), {{'N', Col10, 1, yen(1000)}}},
        LineCase{"OldDayAccumulatedWithBookedTaxIsGross", {true, 0, 0},
                 line(kLastOld, 2, 3, 110, yen(1000), yen(100)), {{'K', Col10, 1, yen(1100)}}},
        LineCase{"OldDayNotAccumulatedIsGross", {false, 1, 1}, line(kLastOld, 2, 3, 110, yen(1000), yen(100)),
                 {{'K', Col10, 1, yen(1100)}}},
        LineCase{"OldDaySuspenseLineAddsItsNetToTax", {true, 0, 0},
                 line(kLastOld, 2, 3, 610, yen(80), yen(0), yen(10), 0, 1, "2190"), {{'T', Col10, 47, yen(80)}}},
        LineCase{"NoRateIsTheStandardColumnWhateverTheKind", kAccumulate,
                 line(kAfter, 2, 3, 120, yen(700), yen(0), yen(0), 3), {{'N', Col10, 7, yen(700)}}},
        LineCase{"ReducedRateColumn", kAccumulate, line(kAfter, 2, 3, 110, yen(1000), yen(80), yen(8), 4),
                 {{'N', ColK8, 1, yen(1000)}, {'T', ColK8, 1, yen(80)}}},
        LineCase{"OldEightPercentColumn", kAccumulate, line(kAfter, 1, 1, 511, yen(1000), yen(80), yen(8), 3),
                 {{'N', Col8, 31, yen(1000)}, {'T', Col8, 31, yen(80)}}},
        LineCase{"FivePercentColumn", kAccumulate, line(kAfter, 1, 1, 511, yen(1000), yen(50), yen(5), 2),
                 {{'N', Col5, 31, yen(1000)}, {'T', Col5, 31, yen(50)}}},
        LineCase{"ImportsAreAlwaysAccumulated", kBackComputed, line(kAfter, 1, 1, 521, yen(2000), yen(200)),
                 {{'N', Col10, 34, yen(2000)}, {'T', Col10, 34, yen(200)}}},
        LineCase{"EightyPercentCreditHasItsRow", kAccumulate, line(kAfter, 1, 1, 514, yen(1000), yen(80)),
                 {{'N', Col10, 94, yen(1000)}, {'T', Col10, 94, yen(80)}}},
        LineCase{"PurchaseReturnOnCreditNature", kAccumulate, line(kAfter, 2, 3, 561, yen(300), yen(30)),
                 {{'N', Col10, 41, yen(300)}, {'T', Col10, 41, yen(30)}}},
        LineCase{"OutOfScopeAddsNothing", kAccumulate, line(kAfter, 1, 0, 910, yen(5000), yen(0), yen(0)), {}},
        LineCase{"CodeWithoutARowStaysInRowZero", kAccumulate, line(kAfter, 2, 3, 100, yen(1000), yen(100)),
                 {{'K', Col10, 0, yen(1100)}}}),
    [](const ::testing::TestParamInfo<LineCase> &info) { return std::string(info.param.name); });

TEST_F(SiwakeRulesTest, FiftyPercentCreditCodesStopThePassNamingCodesAndLines)
{
    apply(kAccumulate);
    TSiwakeSyuukei s(*ctx);
    s.begin();
    // The adds stand outside the try block, so the test fails if one of them throws. The pass has
    // to take in all the lines first, because the message counts them per code.
    s.add(line(kAfter, 1, 1, 517, yen(1000), yen(50)));
    s.add(line(kAfter, 1, 1, 517, yen(2000), yen(100)));
    s.add(line(kAfter, 2, 3, 767, yen(300), yen(15)));
    // An ordinary line among the others must neither prevent the stop nor enter the count.
    s.add(line(kAfter, 2, 3, 110, yen(1000), yen(100)));
    try {
        s.finish();
        FAIL() << "the pass went on with lines it cannot carry";
    } catch (const ETaxPassError &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("517（2件）"))) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("767（1件）"))) << e.Message().toStdString();
        // The total over both codes, 2 + 1. The counts per code are 2 and 1, so this text cannot
        // be matched by one of them.
        EXPECT_TRUE(e.Message().contains(QStringLiteral("3件"))) << e.Message().toStdString();
        // The context names the reading function even though the test drives the aggregation
        // directly.
        EXPECT_EQ(e.Context(), QStringLiteral("ReadSiwakeSyuukei"));
    }
}

TEST_F(SiwakeRulesTest, EveryFiftyPercentCodeStopsAndItsEightyPercentSiblingDoesNot)
{
    apply(kAccumulate);
    // Each start stands for three codes in a row: 517 to 519, 567 to 569, 717 to 719 and 767 to
    // 769. The tax amounts follow the credit: of 10 on a net of 100, half is 5 and eighty percent
    // is 8.
    for (int first : {517, 567, 717, 767}) {
        for (int code = first; code < first + 3; ++code) {
            TSiwakeSyuukei s(*ctx);
            s.begin();
            s.add(line(kAfter, 1, 1, code, yen(100), yen(5)));
            EXPECT_THROW(s.finish(), ETaxPassError) << code;

            const int sibling = code - 3; // 514..516, 564..566, 714..716, 764..766
            // Works on the context that the stopped pass has just used, so begin() must be enough
            // to start again after an exception.
            TSiwakeSyuukei t(*ctx);
            t.begin();
            t.add(line(kAfter, 1, 1, sibling, yen(100), yen(8)));
            EXPECT_NO_THROW(t.finish()) << sibling;
            // Not stopping is not enough: the sibling needs a row of its own, or its amounts would
            // gather in row 0.
            EXPECT_NE(GetZeiCodeRow(sibling), 0) << sibling;
        }
    }
}

TEST_F(SiwakeRulesTest, UnhandledDebitCreditKindIsReportedWithItsCode)
{
    apply(kAccumulate);
    TSiwakeSyuukei s(*ctx);
    s.begin();
    // Kinds 0 and 2 are neither debit (1) nor credit (3). The two lines share code 110 and so
    // share one warning with a count of 2, while the 810 line of kind 0 brings no warning.
    s.add(line(kAfter, 2, 0, 110, yen(1000), yen(100)));
    s.add(line(kAfter, 2, 2, 110, yen(500), yen(50)));
    s.add(line(kAfter, 1, 0, 810, yen(700), yen(0), yen(0)));
    const TSiwakeSyuukeiResult result = s.finish();
    ASSERT_EQ(result.warnings.size(), 1) << result.warnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(result.warnings.first().contains(QStringLiteral("110"))) << result.warnings.first().toStdString();
    EXPECT_TRUE(result.warnings.first().contains(QStringLiteral("2件"))) << result.warnings.first().toStdString();
    // The reported lines are left out of the net and tax sums: neither the 1000 nor the 500
    // arrives here.
    EXPECT_EQ(ctx->TaxPar.NUK[Col10][1], Currency());
    EXPECT_EQ(ctx->TaxPar.TAX[Col10][1], Currency());
}

// ------------------------------------------------------------ sums at the range's edge

// A cell of the refund details' PL block.
struct RefundCell {
    // The refund block is indexed row first, then column, the reverse of the aggregates that Cell
    // addresses.
    int row;
    int column;
    Currency amount;
};

// A case is one of two sorts. With overflow null, each order must end in the expected and refund
// amounts; with overflow set, each order must stop the pass, and those two lists are not looked
// at.
struct OrderCase {
    const char *name;
    RuleSettings settings;
    std::vector<TSiwakeRec> lines;
    std::vector<Cell> expected = {}; // when every total fits
    std::vector<RefundCell> refund = {};
    const char *overflow = nullptr; // else: the code and rate the stopped pass names
};

// A Currency counts ten-thousandths in 64 bits. This amount is 6 × 10^18 of them against a limit
// of about 9.22 × 10^18, so one fits and two, at 12 × 10^18, do not.
const Currency kA = yen(600000000000000); // 2 × kA is past the range
const Currency kMax = Currency::fromRaw(std::numeric_limits<std::int64_t>::max());
const Currency kMin = Currency::fromRaw(std::numeric_limits<std::int64_t>::min());

// A credit on a code of credit nature, so nuk is added with its own sign. Passing 100 or 105 as
// the code sends the amount to row 0.
TSiwakeRec sale(Currency nuk, Currency zei = Currency(), int code = 110)
{
    return line(kAfter, 2, 3, code, nuk, zei);
}

// A debit on the same code, which the rules subtract. It contributes the same as sale(-nuk) but
// gets there by a sign change inside the aggregation, so both routes to a negative amount are
// exercised.
TSiwakeRec saleTakenBack(Currency nuk)
{
    return line(kAfter, 1, 3, 110, nuk, Currency());
}

// A purchase booked to an expense account: refund details PL row 2.
TSiwakeRec purchase(int taishaku, Currency nuk, Currency zei)
{
    TSiwakeRec r = line(kAfter, taishaku, 1, 511, nuk, zei, yen(10), 0, 1, "6150");
    // Replaces the sales group and nature that line() fills in; without this the line would not
    // count as an expense purchase in the refund details.
    r.KGROUP = QStringLiteral("6150");
    r.KDAC = 4;
    return r;
}

// GoogleTest finds this overload through the parameter's type and prints the name; without it, a
// failure would show the raw bytes of the struct.
void PrintTo(const OrderCase &c, std::ostream *os)
{
    *os << c.name;
}

class SumOrderTest : public SiwakeRulesTest, public ::testing::WithParamInterface<OrderCase> {};

// The readers hand the lines over in any order: the figures, and whether and
// where a sum leaves the currency range, go by each cell's true total alone.
TEST_P(SumOrderTest, EveryOrderGivesTheSameFiguresOrTheSameOverflow)
{
    const OrderCase &c = GetParam();
    apply(c.settings);
    // A separate context that no pass touches. Since the whole refund record is compared with it,
    // a stray amount outside the listed cells fails the test too.
    TTaxRunContext expected(acc);
    for (const RefundCell &cell : c.refund)
        expected.KanpuMeisai_Hojin.SiireMeisaiPL[cell.row][cell.column] = cell.amount;

    // Indices are permuted rather than the lines, which therefore need no ordering, and two equal
    // lines still count as distinct. The start must be ascending, because next_permutation ends
    // after the last arrangement: three lines give all 6 orders, while an unsorted start would
    // skip some.
    std::vector<size_t> order(c.lines.size());
    std::iota(order.begin(), order.end(), size_t(0));
    QString firstMessage;
    do {
        std::string orderText;
        for (size_t i : order)
            orderText += std::to_string(i);
        SCOPED_TRACE(orderText);
        TSiwakeSyuukei s(*ctx);
        // The context is shared by all orders, so this call also removes the sums of the order
        // before. Without it they would pile up from one round to the next.
        s.begin();
        try {
            for (size_t i : order)
                s.add(c.lines[i]);
            s.finish();
            if (c.overflow) {
                ADD_FAILURE() << "the sum past the range was not reported";
                // Inside a do-while loop, continue jumps to the condition, so next_permutation
                // still moves on and the remaining orders are tried.
                continue;
            }
            expectOnlyCells(ctx->TaxPar, c.expected);
            EXPECT_TRUE(ctx->KanpuMeisai_Hojin == expected.KanpuMeisai_Hojin);
        } catch (const ETaxPassError &e) {
            // A stop in a case that expects figures. The assertion leaves the test at once, which
            // also keeps the null overflow text from being used below.
            ASSERT_NE(c.overflow, nullptr) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("消費税の集計処理に失敗しました。\r")))
                << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.overflow))) << e.Message().toStdString();
            EXPECT_EQ(e.Context(), QStringLiteral("ReadSiwakeSyuukei"));
            // The first order's message becomes the reference for the others, so the code named
            // may not depend on which line arrived last.
            if (firstMessage.isEmpty())
                firstMessage = e.Message();
            EXPECT_EQ(e.Message(), firstMessage);
        }
    } while (std::next_permutation(order.begin(), order.end()));
}

// In the first case kA + kA - kA is kA: the running sum can pass the limit although the total
// fits, and no order may report it. TrueTotalPastTheTop ends at 2 × kA - 1 and must stop in all
// orders. In the shared row, code 100 totals kA - 1 and code 105 totals kA + 1, so 105 is named.
// The refund case adds (kMax - 1) + 2 - 1 and ends exactly at kMax.
INSTANTIATE_TEST_SUITE_P(
    Sums, SumOrderTest,
    ::testing::Values(
        OrderCase{"UpPastTheTopAndBackDown", kAccumulate, {sale(kA), sale(kA), saleTakenBack(kA)},
                  {{'N', Col10, 1, kA}}},
        OrderCase{"DownPastTheBottomAndBackUp", kAccumulate, {saleTakenBack(kA), sale(-kA), sale(kA)},
                  {{'N', Col10, 1, -kA}}},
        OrderCase{"TrueTotalPastTheTop", kAccumulate, {sale(kA), sale(kA), saleTakenBack(yen(1))}, {}, {},
                  "消費税コード110（税率10%）"},
        OrderCase{"TrueTotalPastTheBottom", kAccumulate, {sale(-kA), saleTakenBack(kA), sale(yen(1))}, {}, {},
                  "消費税コード110（税率10%）"},
        // Net and tax of one record past the range, the gross back in it.
        OrderCase{"GrossOfNetAndTaxBackInTheRange", kBackComputed, {sale(kMax, yen(1)), sale(yen(-1))},
                  {{'K', Col10, 1, kMax}}},
        // The smallest amount taken back is one past the largest.
        OrderCase{"SmallestAmountTakenBackAndEvenedOut", kAccumulate,
                  {saleTakenBack(kMin), sale(Currency::fromRaw(-1))},
                  {{'N', Col10, 1, kMax}}},
        OrderCase{"SmallestAmountTakenBack", kAccumulate, {saleTakenBack(kMin)}, {}, {}, "消費税コード110（税率10%）"},
        // Codes without a row share row 0: the one that carries it furthest out is named.
        OrderCase{"SharedRowNamesTheCodeFurthestOut", kAccumulate,
                  {sale(kA, Currency(), 100), sale(kA + yen(1), Currency(), 105), sale(yen(-1), Currency(), 100)},
                  {}, {}, "消費税コード105（税率10%）"},
        OrderCase{"RefundDetailsUpPastTheTopAndBackDown", kAccumulate,
                  {purchase(1, kA, Currency()), purchase(1, kA, Currency()), purchase(2, kA, Currency())},
                  {{'N', Col10, 31, kA}}, {{2, 1, kA}}},
        // Net plus tax of the refund details past the range, evened out by a
        // return; the aggregates keep net and tax apart.
        OrderCase{"RefundNetPlusTaxBackInTheRange", kAccumulate,
                  {purchase(1, kMax - yen(1), yen(2)), purchase(2, yen(1), Currency())},
                  {{'N', Col10, 31, kMax - yen(2)}, {'T', Col10, 31, yen(2)}}, {{2, 1, kMax}}},
        OrderCase{"RefundNetPlusTaxPastTheRange", kAccumulate, {purchase(1, kMax, yen(1))}, {}, {},
                  "消費税コード511（税率10%）"}),
    [](const ::testing::TestParamInfo<OrderCase> &info) { return std::string(info.param.name); });

TEST_F(SiwakeRulesTest, BeginClearsWhatAPreviousPassLeft)
{
    ctx->TaxPar.NUK[Col10][1] = yen(5);
    // Row 106 is the last row expectOnlyCells compares, so this shows that clearing reaches the
    // end of the array.
    ctx->TaxPar.KOM[Col3][106] = yen(7);
    ctx->TaxPar.KazeiYunyuZeigakuAriKbn = 1;
    ctx->KanpuMeisai_Hojin.SiireMeisaiPL[1][1] = yen(9);
    // Set together with the uncorrected amount above, so that the test can tell selective clearing
    // from a wipe of the whole refund record.
    ctx->KanpuMeisai_Hojin.SiireMeisaiPL_Syusei[1][1] = yen(11);
    TSiwakeSyuukei s(*ctx);
    s.begin();
    EXPECT_EQ(ctx->TaxPar.NUK[Col10][1], Currency());
    EXPECT_EQ(ctx->TaxPar.KOM[Col3][106], Currency());
    EXPECT_EQ(ctx->TaxPar.KazeiYunyuZeigakuAriKbn, 0);
    EXPECT_EQ(ctx->KanpuMeisai_Hojin.SiireMeisaiPL[1][1], Currency());
    // The corrected amounts come from the refund tables, not the journal.
    EXPECT_EQ(ctx->KanpuMeisai_Hojin.SiireMeisaiPL_Syusei[1][1], yen(11));
}

// The result is both the expected return value and, on a fresh TTAXPAR, the expected state of the
// flag.
struct ImportCase {
    int code;
    Currency tax;
    bool result;
};

class ImportFlagTest : public SiwakeRulesTest, public ::testing::WithParamInterface<ImportCase> {};

TEST_P(ImportFlagTest, TaxableImportsCarryingTaxSetTheFlag)
{
    const ImportCase &c = GetParam();
    TTAXPAR tp;
    EXPECT_EQ(SetKazeiYunyuZeigakuAri(tp, c.code, yen(1000), c.tax), c.result);
    EXPECT_EQ(tp.KazeiYunyuZeigakuAriKbn, c.result ? 1 : 0);
    // Once set it stays set.
    SetKazeiYunyuZeigakuAri(tp, 110, yen(1), yen(1));
    // Where the flag was not set, this also shows that a taxed sale with code 110 does not set it.
    EXPECT_EQ(tp.KazeiYunyuZeigakuAriKbn, c.result ? 1 : 0);
}

// For 521 and 573 the tax must differ from zero, and a negative amount counts: -1 sets the flag.
// Codes 721 and 773 set it even with a tax of 0, while 724 and 511 leave it alone in spite of a
// tax of 50.
INSTANTIATE_TEST_SUITE_P(Codes, ImportFlagTest,
                         ::testing::Values(ImportCase{521, yen(0), false}, ImportCase{521, yen(80), true},
                                           ImportCase{573, yen(-1), true}, ImportCase{721, yen(0), true},
                                           ImportCase{773, yen(0), true}, ImportCase{724, yen(50), false},
                                           ImportCase{511, yen(50), false}));

// The date need not lie within kaisi and owari. One case has a line of 1 October 2019 against a
// period starting in April 2020 and still expects a skip: the period shapes the window, and the
// line is then held against that window.
struct WindowCase {
    const char *name;
    int uriage010;
    int siire010;
    TDateTime kaisi;
    TDateTime owari;
    int code;
    int oldrate;
    TDateTime date;
    bool skipped;
};

class TokureiWindowTest : public SiwakeRulesTest, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(TokureiWindowTest, LinesInsideASpecialWindowAreSkipped)
{
    const WindowCase &c = GetParam();
    TTAXPAR tp;
    tp.TokureiKesanHaneiKbn = 1;
    tp.TokureiKeisanUriage010 = c.uriage010;
    tp.TokureiKeisanSiire010 = c.siire010;
    tp.KAISI = c.kaisi;
    tp.OWARI = c.owari;
    TSiwakeRec l = line(c.date, 1, 1, c.code, yen(100), yen(10), yen(10), c.oldrate);
    EXPECT_EQ(IsTokureiKikanSiwake(tp, l), c.skipped);
    // The main switch alone decides whether windows apply at all: with it off, the same line is
    // kept whatever the other settings say.
    tp.TokureiKesanHaneiKbn = 0;
    EXPECT_FALSE(IsTokureiKikanSiwake(tp, l));
}

// The purchase window opens on 1 October 2019. For a period ending 30 June 2020 it closes on 30
// September 2020, so the next day is kept; for one ending 31 March 2021 it still covers that last
// day. The sales window closes on 30 September 2023. Each switch affects its own side only, and a
// purchase of kind 3 is kept even inside the window.
INSTANTIATE_TEST_SUITE_P(
    Windows, TokureiWindowTest,
    ::testing::Values(
        WindowCase{"PurchaseWindowWidenedToPeriodEnd", 0, 1, ymd(2020, 4, 1), ymd(2021, 3, 31), 511, 0,
                   ymd(2021, 3, 31), true},
        WindowCase{"PurchaseWindowStartsOnItsFirstDay", 0, 1, ymd(2020, 4, 1), ymd(2021, 3, 31), 511, 0,
                   ymd(2019, 10, 1), true},
        WindowCase{"PurchaseBeforeTheWindow", 0, 1, ymd(2019, 4, 1), ymd(2020, 3, 31), 511, 0, ymd(2019, 9, 30),
                   false},
        WindowCase{"PurchaseWindowEndsOnItsLastDay", 0, 1, ymd(2020, 1, 1), ymd(2020, 6, 30), 511, 0,
                   ymd(2020, 9, 30), true},
        WindowCase{"PurchaseAfterTheShortWindow", 0, 1, ymd(2020, 1, 1), ymd(2020, 6, 30), 511, 0, ymd(2020, 10, 1),
                   false},
        WindowCase{"OldEightPercentIsNeverSkipped", 0, 1, ymd(2020, 4, 1), ymd(2021, 3, 31), 511, 3,
                   ymd(2020, 5, 1), false},
        WindowCase{"SalesWindowLastDay", 1, 0, ymd(2023, 4, 1), ymd(2024, 3, 31), 110, 0, ymd(2023, 9, 30), true},
        WindowCase{"SalesAfterTheWindow", 1, 0, ymd(2023, 4, 1), ymd(2024, 3, 31), 110, 0, ymd(2023, 10, 1), false},
        WindowCase{"SalesRuleLeavesPurchases", 1, 0, ymd(2023, 4, 1), ymd(2024, 3, 31), 511, 0, ymd(2023, 5, 1),
                   false},
        WindowCase{"PurchaseRuleLeavesSales", 0, 1, ymd(2020, 4, 1), ymd(2021, 3, 31), 110, 0, ymd(2020, 5, 1),
                   false}),
    [](const ::testing::TestParamInfo<WindowCase> &info) { return std::string(info.param.name); });

struct RateColumnCase {
    int oldrate;
    int generation;
    Currency rate;
    TDateTime date;
    int column;
};

class RateColumnTest : public SiwakeRulesTest, public ::testing::WithParamInterface<RateColumnCase> {};

TEST_P(RateColumnTest, ColumnOfALine)
{
    const RateColumnCase &c = GetParam();
    EXPECT_EQ(GetSinkokuKbnBySiwake(c.oldrate, c.generation, c.rate, c.date), c.column);
}

// With generation 7 the kinds 0, 4, 3, 2 and 1 map to columns 4, 3, 2, 1 and 0, but a zero rate
// gives column 4 even for kind 4. With generation 3 the date matters: a 5% line falls in column 2
// in 2015, column 1 in 2000 and column 0 on 31 March 1997.
INSTANTIATE_TEST_SUITE_P(
    Columns, RateColumnTest,
    ::testing::Values(RateColumnCase{0, 7, yen(10), ymd(2024, 1, 1), 4}, RateColumnCase{4, 7, yen(8), ymd(2024, 1, 1), 3},
                      RateColumnCase{3, 7, yen(8), ymd(2024, 1, 1), 2}, RateColumnCase{2, 7, yen(5), ymd(2024, 1, 1), 1},
                      RateColumnCase{1, 7, yen(3), ymd(2024, 1, 1), 0}, RateColumnCase{4, 7, yen(0), ymd(2024, 1, 1), 4},
                      // An unknown kind takes the newest rate in force on the date.
                      RateColumnCase{9, 7, yen(8), ymd(2018, 1, 1), 2}, RateColumnCase{9, 7, yen(5), ymd(2000, 1, 1), 1},
                      // The three columns of the older forms.
                      RateColumnCase{0, 3, yen(8), ymd(2015, 1, 1), 0}, RateColumnCase{0, 3, yen(5), ymd(2015, 1, 1), 2},
                      RateColumnCase{0, 3, yen(3), ymd(2015, 1, 1), 1}, RateColumnCase{0, 3, yen(0), ymd(2015, 1, 1), 0},
                      RateColumnCase{0, 3, yen(5), ymd(2000, 1, 1), 1}, RateColumnCase{0, 3, yen(3), ymd(2000, 1, 1), 0},
                      RateColumnCase{0, 3, yen(5), ymd(1997, 3, 31), 0}));

struct RowCase {
    int code;
    int row;
};

// Uses no fixture, since the row follows from the code alone, without a context or the tax lists.
class ZeiCodeRowTest : public ::testing::TestWithParam<RowCase> {};

TEST_P(ZeiCodeRowTest, RowOfACode)
{
    EXPECT_EQ(GetZeiCodeRow(GetParam().code), GetParam().row);
}

// Rows do not simply follow the codes: 115 is row 6 but 116 is row 84, and 513 is row 33 but 514
// is row 94. Row 0 is the answer both for codes without a row, such as 100, and for the fifty
// percent codes such as 517; the aggregation books the former in row 0 and stops on the latter.
INSTANTIATE_TEST_SUITE_P(Codes, ZeiCodeRowTest,
                         ::testing::Values(RowCase{110, 1}, RowCase{115, 6}, RowCase{116, 84}, RowCase{150, 10},
                                           RowCase{316, 85}, RowCase{450, 30}, RowCase{513, 33}, RowCase{514, 94},
                                           RowCase{516, 96}, RowCase{517, 0}, RowCase{519, 0}, RowCase{540, 40},
                                           RowCase{553, 90}, RowCase{566, 99}, RowCase{567, 0}, RowCase{583, 93},
                                           RowCase{616, 86}, RowCase{636, 87}, RowCase{640, 60}, RowCase{716, 102},
                                           RowCase{717, 0}, RowCase{726, 80}, RowCase{733, 69}, RowCase{766, 105},
                                           RowCase{769, 0}, RowCase{776, 83}, RowCase{810, 76}, RowCase{910, 77},
                                           RowCase{100, 0}, RowCase{109, 0}, RowCase{0, 0}));

} // namespace
