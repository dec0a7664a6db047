/*
 * Checks the mapping from tax codes to aggregate rows and the decimal arithmetic under the tax
 * forms: shares, thresholds and truncations. Tables of inputs and expected results drive several
 * tests, and a failing entry prints its inputs; the rounding tests state their numbers inline.
 * Amounts with fractions go in as decimal strings through dec and whole ones through yen, so no
 * binary floating-point literal enters a comparison. The functions are called directly, without a
 * run context, so the tests do not depend on each other's order.
 */
#include "TaxFormsTestSupport.h"

#include "taxforms/TaxFormTerms.h"
#include "tax/ZeiCodeRow.h"

#include <stdexcept>

namespace {

struct RowCase {
    int code;
    int row;
};

TEST(ZeiCodeRowTest, CodesMapToTheirRowsAndUnknownCodesToRowZero)
{
    const RowCase cases[] = {
        {110, 1},   {115, 6},   {116, 84},  {140, 9},   {250, 15},  {316, 85},  {450, 30},
        {513, 33},  {514, 94},  {516, 96},  {540, 40},  {553, 90},  {566, 99},  {583, 93},
        {616, 86},  {620, 53},  {636, 87},  {640, 60},  {716, 102}, {726, 80},  {733, 69},
        {766, 105}, {776, 83},  {810, 76},  {910, 77},  {100, 0},   {517, 0},   {519, 0},
        {767, 0},   {0, 0},     {999, 0},
    };
    for (const RowCase &c : cases)
        EXPECT_EQ(GetZeiCodeRow(c.code), c.row) << "code " << c.code;
}

TEST(ZeiCodeRowTest, EveryRowIsUsedByExactlyOneCode)
{
    // Index 0 is left out of the count because unknown codes share it. The two ASSERTs come before
    // the increment since a row above 105 would write past the array; a new row needs the array
    // size, the bound and the loop below widened together.
    int owners[106] = {};
    for (int code = 0; code < 1000; ++code) {
        const int row = GetZeiCodeRow(code);
        ASSERT_GE(row, 0);
        ASSERT_LE(row, 105);
        if (row > 0)
            ++owners[row];
    }
    for (int row = 1; row <= 105; ++row)
        EXPECT_EQ(owners[row], 1) << "row " << row;
}

struct PermilleCase {
    const char *part;
    const char *whole;
    std::int64_t permille;
};

TEST(TaxFormTermsTest, SharesAreCutToTenthsOfAPercentExactly)
{
    const PermilleCase cases[] = {
        {"95349", "100000", 953},       // 95.349 %
        {"9499", "10000", 949},         // 94.99 %
        {"95", "100", 950},             // exactly 95 %
        {"94999999", "100000000", 949}, // 94.999999 %: a four-decimal rounding would make it 950
        {"2", "3", 666},
        {"1", "1", 1000},
        {"0", "5", 0},
        {"0.9999", "1", 999},
    };
    for (const PermilleCase &c : cases)
        EXPECT_EQ(PermilleTrunc(dec(c.part), dec(c.whole)), c.permille) << c.part << " / " << c.whole;
    EXPECT_EQ(PermilleToPercent(953), dec("95.3"));
    EXPECT_THROW(PermilleTrunc(yen(1), yen(0)), std::domain_error);
}

struct ShareCase {
    const char *part;
    const char *whole;
    int percent;
    bool atLeast;
};

TEST(TaxFormTermsTest, ThresholdsAreDecidedOnTheExactShare)
{
    // The share is compared unrounded: 74.99998 % rounded to one decimal would pass as 75. A zero
    // whole answers false, where PermilleTrunc throws. The sign of the whole matters too: for 80
    // of -100, cross-multiplying without regard to it would compare 8,000 with -7,500 and answer
    // true, though the share is -80 %.
    const ShareCase cases[] = {
        {"75", "100", 75, true},
        {"3749999", "5000000", 75, false}, // 74.99998 %
        {"3750001", "5000000", 75, true},
        {"95", "100", 95, true},
        {"949999", "1000000", 95, false},
        {"1", "0", 75, false}, // no whole, no share
        {"-80", "-100", 75, true},
        {"80", "-100", 75, false},
    };
    for (const ShareCase &c : cases)
        EXPECT_EQ(ShareAtLeast(dec(c.part), dec(c.whole), c.percent), c.atLeast)
            << c.part << " / " << c.whole << " >= " << c.percent << " %";
}

TEST(TaxFormTermsTest, RoundingPointsCutTowardZero)
{
    EXPECT_EQ(Trunc100(yen(12345)), yen(12300));
    EXPECT_EQ(Trunc100(yen(-12345)), yen(-12300));
    EXPECT_EQ(Trunc1000(dec("1122333.9")), yen(1122000));
    // Flooring would give -2,000 here; cutting toward zero gives -1,000.
    EXPECT_EQ(Trunc1000(yen(-1999)), yen(-1000));
    EXPECT_EQ(TruncYen(dec("-7.5")), yen(-7));
    // 1,234,567 x 100 / 110 = 1,122,333.63...
    EXPECT_EQ(Trunc1000(TTaxShare(yen(1234567), {100, 110})), yen(1122000));
    EXPECT_EQ(Trunc100(TTaxShare(yen(89000), {22, 78})), yen(25100)); // 25,102.56
    // The exact value is 7,409.22, and its negative must give -7,409, not -7,410.
    EXPECT_EQ(MulDivTrunc(yen(7800), yen(9499), yen(10000)), yen(7409));
    EXPECT_EQ(MulDivTrunc(yen(-7800), yen(9499), yen(10000)), yen(-7409));
    // 1,001 x 80 / 100 = 800.8, cut to 800.
    EXPECT_EQ(MulDivTrunc(yen(1001), 80, 100), yen(800));
    EXPECT_EQ(MulRateTrunc(yen(10920), dec("0.8")), yen(8736));
    EXPECT_THROW(MulDivTrunc(yen(1), yen(1), yen(0)), std::domain_error);
}

TEST(TaxFormTermsTest, RoundDownAllowsOneMillionthBelowTheNextYen)
{
    EXPECT_EQ(DownMulRate(yen(78000), dec("0.7")), yen(54600));
    EXPECT_EQ(DownMulRate(dec("999.9999"), dec("1")), yen(999)); // 0.0001 below: no
    // 3 x 333,333,333 / 1,000,000,000 = 0.999999999: within the millionth.
    EXPECT_EQ(DownMulDiv(yen(3), yen(333333333), yen(1000000000)), yen(1));
    // 999,999.999 is a thousandth below: not lifted.
    EXPECT_EQ(DownMulDiv(yen(1000000), yen(999999999), yen(1000000000)), yen(999999));
    EXPECT_EQ(DownMulDiv(yen(1000000), yen(999999), yen(1000000)), yen(999999));
    EXPECT_EQ(DownMulDiv(yen(78000), yen(68640), yen(78000)), yen(68640));
    EXPECT_THROW(DownMulDiv(yen(1), yen(1), yen(0)), std::domain_error);
}

} // namespace
