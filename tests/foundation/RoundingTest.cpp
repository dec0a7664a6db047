/*
 * Checks the rounding of amounts to whole units by mode, and the rounding down of floating-point
 * numbers at a decimal position. Amounts are exact to four decimals, so their cases can sit right
 * on a half or one step beside it. The two amount functions run through one table and must agree.
 */
#include "foundation/Rounding.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

Currency units(const char *text)
{
    // The parse result is dereferenced at once, so the text must be a valid amount.
    return *Currency::parse(QString::fromLatin1(text));
}

TEST(RoundingTest, EveryModeWithNegativesAndExactHalves)
{
    struct Case {
        int mode;
        const char *amount;
        const char *expected;
    } cases[] = {
        // toward zero
        {0, "-2.9", "-2"}, {0, "2.9999", "2"}, {0, "-1.5", "-1"}, {0, "1234.5678", "1234"},
        {0, "-1234.5678", "-1234"}, {0, "-0.0001", "0"}, {0, "5", "5"},
        // half away from zero: exactly 0.5 moves away, 0.4999 does not
        {1, "2.5", "3"}, {1, "-2.5", "-3"}, {1, "-1.5", "-2"}, {1, "0.5", "1"}, {1, "-0.5", "-1"},
        {1, "2.4999", "2"}, {1, "-2.4999", "-2"}, {1, "2.5001", "3"}, {1, "-7", "-7"},
        // away from zero when a fraction remains
        {2, "2.0001", "3"}, {2, "-2.0001", "-3"}, {2, "7", "7"}, {2, "-7", "-7"}, {2, "1.2", "2"},
        {2, "3", "3"}, {2, "0.0001", "1"}, {2, "-0.9999", "-1"}, {2, "0", "0"},
        // any other mode acts as mode 1
        {3, "2.5", "3"}, {-1, "-2.5", "-3"}, {99, "2.4999", "2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + c.amount);
        EXPECT_EQ(KingakuHasuuSyori(c.mode, units(c.amount)), units(c.expected));
        EXPECT_EQ(HasuuSyori(c.mode, units(c.amount)), units(c.expected));
    }
}

TEST(RoundingTest, ExtremeAmountsStayWholeWithoutOverflow)
{
    // The largest raw value stands for 922337203685477.5807. Rounding it up would need raw
    // 9223372036854780000, which does not fit in 64 bits, so modes 1 and 2 must settle on a whole
    // amount that does.
    const Currency maxAmount = Currency::fromRaw(std::numeric_limits<std::int64_t>::max());
    const Currency minAmount = Currency::fromRaw(std::numeric_limits<std::int64_t>::min());
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        const Currency up = KingakuHasuuSyori(mode, maxAmount);
        const Currency down = KingakuHasuuSyori(mode, minAmount);
        EXPECT_FALSE(up.hasFraction());
        EXPECT_FALSE(down.hasFraction());
        EXPECT_GT(up, Currency());
        EXPECT_LT(down, Currency());
        // The truncated whole part is the floor of what any mode may answer.
        EXPECT_GE(up, KingakuHasuuSyori(0, maxAmount));
        EXPECT_LE(down, KingakuHasuuSyori(0, minAmount));
    }
}

// n = 1 rounds to units, 2 to the first decimal and 3 to the second. The direction is toward minus
// infinity, so -1.25 at n = 2 gives -1.3. The tolerance lies between two cases: 2.9999995 lacks
// 0.0000005 and counts as 3, while 2.9999985 lacks 0.0000015 and falls to 2.
TEST(RoundingTest, RoundDownAtWithItsTolerance)
{
    struct Case {
        int n;
        double x;
        double expected;
    } cases[] = {
        {1, 2.9999995, 3.0},   // within the tolerance of the next unit
        {1, 2.9999985, 2.0},   // just outside it
        {1, -0.5, -1.0},
        {1, -2.0, -2.0},
        {1, 2.5, 2.0},
        {1, 0.0, 0.0},
        {1, -1234.56, -1235.0},
        {2, 1.25, 1.2},
        {2, -1.25, -1.3},
        {2, 0.35, 0.3},
        {3, 1.239, 1.23},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.n) + " " + std::to_string(c.x));
        EXPECT_DOUBLE_EQ(RoundDownAt(c.n, c.x), c.expected);
    }
}

} // namespace
