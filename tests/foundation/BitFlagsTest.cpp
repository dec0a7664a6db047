/*
 * Compares the bit helpers and the level number packing with literal results. Bit positions count
 * from 1, and setting covers a smaller range than reading: bit 25 can't be set, yet bit 32 can be
 * read.
 */
#include "foundation/BitFlags.h"

#include <gtest/gtest.h>

namespace {

TEST(BitFlagsTest, SetBitOnOnlyForBitsOneTo24)
{
    struct Case {
        int flags;
        int n;
        int expected;
    } cases[] = {
        {0, 1, 0x1}, {0, 24, 0x800000}, {0, 25, 0}, {0, 0, 0}, {0, -1, 0}, {0x5, 1, 0x5}, {0x4, 2, 0x6},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.n);
        int flags = c.flags;
        SetBitOn(flags, c.n);
        EXPECT_EQ(flags, c.expected);
    }
}

TEST(BitFlagsTest, IsBitOnReadsEveryBit)
{
    int flags = 0;
    for (int n : {1, 5, 11, 24})
        SetBitOn(flags, n);
    for (int n = 1; n <= 32; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(IsBitOn(flags, n), (n == 1 || n == 5 || n == 11 || n == 24) ? 1 : 0);
    }
    // In -1 every bit is set, so the zeros below can come from nothing but the range check.
    EXPECT_EQ(IsBitOn(-1, 32), 1);
    EXPECT_EQ(IsBitOn(-1, 33), 0);
    EXPECT_EQ(IsBitOn(-1, 0), 0);
}

TEST(BitFlagsTest, MakeLevelNoWrapsAt16Bits)
{
    EXPECT_EQ(MakeLevelNo(2, 3, 1000), 2003);
    EXPECT_EQ(MakeLevelNo(0, 7, 1000), 7);
    // 70 * 1000 + 0 is 70000, which leaves 4464 after the wrap.
    EXPECT_EQ(MakeLevelNo(70, 0, 1000), 70000 - 65536);
}

} // namespace
