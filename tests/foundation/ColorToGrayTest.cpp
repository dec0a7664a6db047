#include "foundation/ColorToGray.h"

#include <gtest/gtest.h>

namespace {

TEST(ColorToGrayTest, AverageOfTheComponents)
{
    struct Case {
        qint32 color;
        qint32 gray;
    } cases[] = {
        {0xFFFFFF, 0xFFFFFF},
        {0x000000, 0x000000},
        {0x0000FF, 0x555555},   // pure red (colours are 0x00BBGGRR)
        {0x00FF00, 0x555555},
        {0xFF0000, 0x555555},
        {0x030201, 0x020202},
        {0x000001, 0x000000},   // a third rounds down
        {0x000002, 0x010101},   // two thirds round up
        {0xFFFFFE, 0xFFFFFF},
        {0x808080, 0x808080},
        {qint32(0xFF00000F), 0x808080}, // a system colour is no RGB value
        {0x1000000, 0x808080},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.color);
        EXPECT_EQ(ColorToGray(c.color), c.gray);
    }
}

} // namespace
