// Amount texts of the link file: whole units, no separators, "-" in front of
// negatives; "#" leaves zero empty, "#0" writes "0".
#include "export/LinkAmountText.h"

#include <gtest/gtest.h>

namespace {

TEST(LinkAmountText, HashAndHashZeroPatterns)
{
    const struct {
        std::int64_t raw; // ten-thousandths
        const char *hash;
        const char *hashZero;
    } cases[] = {
        {0, "", "0"},
        {10000, "1", "1"},
        {12340000, "1234", "1234"},
        {-12340000, "-1234", "-1234"},
        // No thousands separators even for large amounts.
        {12345678901230000, "1234567890123", "1234567890123"},
        {-12345678901230000, "-1234567890123", "-1234567890123"},
        // A fraction rounds to whole units, halves away from zero.
        {4999, "", "0"},
        {5000, "1", "1"},
        {-5000, "-1", "-1"},
        {25000, "3", "3"},
        {-25000, "-3", "-3"},
        {14999, "1", "1"},
        {-14999, "-1", "-1"},
        {7005000, "701", "701"},
        // A negative amount that rounds to zero is zero, never "-0".
        {-4999, "", "0"},
        {-1, "", "0"},
    };
    for (const auto &c : cases) {
        const Currency v = Currency::fromRaw(c.raw);
        EXPECT_EQ(CurrToLinkText(v), QString::fromLatin1(c.hash)) << c.raw;
        EXPECT_EQ(CurrToLinkText0(v), QString::fromLatin1(c.hashZero)) << c.raw;
    }
}

} // namespace
