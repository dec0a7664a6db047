/*
 * Converts dates and times to a day count held as a double and back, where 0 is 30 December 1899
 * and the fraction is the time of day. The last test then walks the edges of the accepted range.
 */
#include "platform/rtl/DateTime.h"

#include <gtest/gtest.h>

#include <limits>

TEST(TDateTime, DaysSinceEpoch)
{
    struct Case { QDate date; double value; };
    const Case cases[] = {
        {QDate(1899, 12, 30), 0},
        {QDate(1900, 1, 1), 2},
        {QDate(2023, 10, 1), 45200},
        {QDate(1899, 12, 29), -1},
    };
    for (const auto &c : cases) {
        // Exact comparison works here because whole day numbers of this size are held exactly in a
        // double.
        EXPECT_EQ(TDateTime::fromDate(c.date).value(), c.value) << c.date.toString().toStdString();
        EXPECT_EQ(TDateTime(c.value).toDate(), c.date);
    }
}

TEST(TDateTime, TimeFractionBothSidesOfEpoch)
{
    const TDateTime noon = TDateTime::fromDateTime(QDate(2024, 2, 29), QTime(12, 0));
    EXPECT_EQ(noon.toDate(), QDate(2024, 2, 29));
    EXPECT_EQ(noon.toTime(), QTime(12, 0));
    // Before the epoch the fraction still counts forward from midnight.
    const TDateTime before(-1.25);
    // The whole part -1 is the day and the size of the fraction, 0.25, is 06:00. Rounding down to
    // -2 with 0.75 left over would wrongly give 18:00 on the 28th.
    EXPECT_EQ(before.toDate(), QDate(1899, 12, 29));
    EXPECT_EQ(before.toTime(), QTime(6, 0));
    EXPECT_EQ(TDateTime::fromDateTime(before.toDate(), before.toTime()).value(), -1.25);
}

// Values from damaged data (huge, NaN, infinite) are no date, never a wrapped one.
TEST(TDateTime, OutOfRangeValuesAreInvalidDates)
{
    struct Case { double value; bool valid; QDate date; };
    // 2958465 is the last accepted day, so its noon at .5 is still valid while the next whole
    // number is not. At the lower end, -693593 is accepted and one day less is refused.
    const Case cases[] = {
        {1e10, false, QDate()},
        {-1e10, false, QDate()},
        {std::numeric_limits<double>::quiet_NaN(), false, QDate()},
        {std::numeric_limits<double>::infinity(), false, QDate()},
        {2958465.5, true, QDate(9999, 12, 31)},
        {2958466.0, false, QDate()},
        {-693593.0, true, QDate(1, 1, 1)},
        {-693594.0, false, QDate()},
    };
    for (const auto &c : cases) {
        const TDateTime d(c.value);
        EXPECT_EQ(d.isValid(), c.valid) << c.value;
        EXPECT_EQ(d.toDate(), c.date) << c.value;
        if (!c.valid) {
            // A refused value must give no time either, even where its fraction could be read as
            // one.
            EXPECT_FALSE(d.toTime().isValid()) << c.value;
        }
    }
}
