/*
 * Checks the text conversions that report failure as date zero instead of a separate flag. A
 * caller therefore can't tell unreadable text from a valid 1899/12/30, which is day 0 as well.
 */
#include "foundation/DateTextConv.h"

#include <gtest/gtest.h>

namespace {

TEST(DateTextConvTest, DatesAsTheSettingsStoreWritesThem)
{
    EXPECT_EQ(TextToDate("2024/04/01"), TDateTime::encode(2024, 4, 1));
    EXPECT_EQ(TextToDate("2024/4/1"), TDateTime::encode(2024, 4, 1));
    EXPECT_EQ(TextToDate("1899/12/30"), TDateTime::encode(1899, 12, 30));
    for (const char *bad : {"", "abc", "2024/02/30", "2024-04-01", "2024/04/01x"}) {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(TextToDate(QString::fromLatin1(bad)).isZero());
    }
}

TEST(DateTextConvTest, DateTimes)
{
    const TDateTime expected = TDateTime::fromDateTime(QDate(2024, 4, 1), QTime(13, 5, 9));
    EXPECT_NEAR(TextToDateTime("2024/04/01 13:05:09").value(), expected.value(), 1e-9);
    EXPECT_EQ(TextToDateTime("2024/04/01"), TDateTime::encode(2024, 4, 1));
    // Noon without a date is half of day 0, hence 0.5.
    EXPECT_NEAR(TextToDateTime("12:00").value(), 0.5, 1e-9);
    EXPECT_TRUE(TextToDateTime("2024/04/01 25:00").isZero());
    EXPECT_TRUE(TextToDateTime("junk").isZero());
}

} // namespace
