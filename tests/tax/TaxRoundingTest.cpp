/*
 * Pins down how tax amounts are cut to whole yen and how an exact share of an amount becomes
 * money. TaxHasuuSyori is checked with a table of literals, then against the common
 * KingakuHasuuSyori, then at the ends of the 64-bit range. TTaxShare keeps amount and ratio
 * unrounded, so each way out of it rounds on its own and two of them can disagree by one yen.
 */
#include "tax/TaxRounding.h"
#include "support/TestValues.h"

#include "foundation/Rounding.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

namespace {

using tvtest::cur;

} // namespace

TEST(TaxRoundingTest, ModesZeroOneTwoWithNegativeHalves)
{
    const struct {
        int mode;
        const char *amount;
        const char *expected;
    } cases[] = {
        // toward zero
        {0, "1.5", "1"}, {0, "-1.5", "-1"}, {0, "-0.5", "0"}, {0, "1234.9999", "1234"}, {0, "-7", "-7"},
        // half away from zero
        {1, "2.5", "3"}, {1, "-2.5", "-3"}, {1, "-1.5", "-2"}, {1, "-0.5", "-1"}, {1, "0.5", "1"},
        {1, "2.4999", "2"}, {1, "-2.4999", "-2"}, {1, "-2.5001", "-3"},
        // one yen up from the truncated value whenever a fraction remains
        {2, "1.2", "2"}, {2, "3", "3"}, {2, "0.0001", "1"}, {2, "2.5", "3"},
        {2, "-1.5", "0"}, {2, "-0.5", "1"}, {2, "-2.5", "-1"}, {2, "-1.2", "0"}, {2, "-3", "-3"},
        // other modes act as mode 1
        {3, "-2.5", "-3"}, {-1, "2.5", "3"},
    };
    // Mode 2 is truncation plus one yen whatever the sign: -2.5 is cut to -2 and becomes -1, and
    // -0.5 is cut to 0 and becomes 1. Whole amounts such as 3 and -3 stay as they are.
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + c.amount);
        EXPECT_EQ(TaxHasuuSyori(c.mode, cur(c.amount)), cur(c.expected));
    }
}

TEST(TaxRoundingTest, DiffersFromTheCommonRoundingOnlyInModeTwoOnNegativeFractions)
{
    const char *amounts[] = {"-2.5", "-1.0001", "-0.5", "0.5", "2.5", "-4", "1.9999"};
    for (int mode : {0, 1, 2}) {
        for (const char *a : amounts) {
            SCOPED_TRACE(std::to_string(mode) + " " + a);
            const Currency v = cur(a);
            // For -2.5 in mode 2 the tax result is -1 and the common one -3, hence the 2 yen added
            // below. Both agree on positive fractions, whole amounts and the other two modes.
            const bool differs = mode == 2 && v < Currency() && v.hasFraction();
            if (differs)
                EXPECT_EQ(TaxHasuuSyori(mode, v), KingakuHasuuSyori(mode, v) + Currency::fromUnits(2));
            else
                EXPECT_EQ(TaxHasuuSyori(mode, v), KingakuHasuuSyori(mode, v));
        }
    }
}

TEST(TaxRoundingTest, ExtremeAmountsStayOnTheLargestWholeAmount)
{
    const Currency top = Currency::fromRaw(std::numeric_limits<std::int64_t>::max());
    // The minimum plus one is the exact negative of the maximum, so bottom mirrors top.
    const Currency bottom = Currency::fromRaw(std::numeric_limits<std::int64_t>::min() + 1);
    const Currency largestWhole = Currency::fromUnits(std::numeric_limits<std::int64_t>::max() / Currency::Scale);
    // Rounding up from the top would need a whole amount the raw integer cannot hold, so modes 1
    // and 2 must give the same result as truncation.
    EXPECT_EQ(TaxHasuuSyori(2, top), largestWhole);
    EXPECT_EQ(TaxHasuuSyori(1, top), largestWhole);
    EXPECT_EQ(TaxHasuuSyori(0, top), largestWhole);
    EXPECT_EQ(TaxHasuuSyori(1, bottom), -largestWhole);
    // Adding one yen moves toward zero here, so mode 2 has room to act and differs from mode 1.
    EXPECT_EQ(TaxHasuuSyori(2, bottom), -largestWhole + Currency::fromUnits(1));
}

TEST(TaxRoundingTest, ShareStoredIntoACurrencyRoundsTiesToEven)
{
    const struct {
        const char *amount;
        TTaxRatio ratio;
        const char *stored;
    } cases[] = {
        // exact ties at the fifth decimal
        {"0.0005", {1, 10}, "0"},      {"0.0015", {1, 10}, "0.0002"}, {"0.0025", {1, 10}, "0.0002"},
        {"0.0035", {1, 10}, "0.0004"}, {"-0.0025", {1, 10}, "-0.0002"}, {"-0.0015", {1, 10}, "-0.0002"},
        {"1.0001", {1, 2}, "0.5"},     {"1.0003", {1, 2}, "0.5002"},  {"-1.0001", {1, 2}, "-0.5"},
        // beside a tie
        {"0.0026", {1, 10}, "0.0003"}, {"-0.0024", {1, 10}, "-0.0002"},
        // repeating fractions
        {"1100", {78, 1100}, "78"},    {"100", {100, 108}, "92.5926"}, {"-100", {100, 108}, "-92.5926"},
        {"1", {22, 78}, "0.2821"},     {"0", {22, 78}, "0"},
    };
    // One tenth of 0.0015 is 0.00015, which goes up to the even 0.0002, and one tenth of 0.0025 is
    // 0.00025, which goes down to the same 0.0002.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.amount);
        const TTaxShare share(cur(c.amount), c.ratio);
        EXPECT_EQ(share.toCurrency(), cur(c.stored));
    }
}

TEST(TaxRoundingTest, ShareTruncatesAndRoundsToYenFromTheExactValue)
{
    // 99.99995 is stored as 100.0000; truncation of the exact value stays at 99.
    const TTaxShare nearHundred(cur("199.9999"), {1, 2});
    EXPECT_EQ(nearHundred.toCurrency(), cur("100"));
    EXPECT_EQ(nearHundred.truncYen(), cur("99"));
    // Mode 0 gives 100 although it cuts toward zero: that follows from the stored 100.0000, not
    // from the exact 99.99995 that truncYen uses.
    EXPECT_EQ(nearHundred.hasuu(0), cur("100"));

    const TTaxShare negative(cur("-1000"), {3, 103}); // -29.1262...
    EXPECT_EQ(negative.truncYen(), cur("-29"));
    EXPECT_EQ(negative.hasuu(0), cur("-29"));
    EXPECT_EQ(negative.hasuu(1), cur("-29"));
    // Mode 2 cuts -29.1262 to -29 and adds one yen.
    EXPECT_EQ(negative.hasuu(2), cur("-28"));
    EXPECT_NEAR(negative.toDouble(), -29.126213592, 1e-9);

    EXPECT_TRUE(TTaxShare().isZero());
    EXPECT_TRUE(TTaxShare(cur("5"), {0, 1}).isZero());
    // A zero numerator is a valid zero share, but a zero denominator is refused on construction,
    // before a division can happen.
    EXPECT_THROW(TTaxShare(cur("5"), {1, 0}), std::invalid_argument);
}
