/*
 * Checks FormatDateTime and its counterparts TryStrToDateTime, TryStrToDate and TryStrToTime. Both
 * directions take a TFormatSettings that decides separators, the order of the date parts and the
 * century of short years. Formatting answers an impossible date with empty text, while reading
 * reports failure through its return value and leaves the target untouched. Some expected years
 * are taken from today's date, since the reader fills in or completes years from it.
 */
#include "foundation/DateFormat.h"
#include "../support/TestValues.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using tvtest::D;

// Builds the expected value from calendar parts; seconds and milliseconds may be left out.
TDateTime DT(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0)
{
    return TDateTime::fromDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

} // namespace

TEST(DateFormat, FormatLetters)
{
    const TFormatSettings s = TFormatSettings::processDefaults();
    const TDateTime afternoon = DT(2024, 3, 5, 13, 7, 9, 45); // a Tuesday
    const TDateTime morning = DT(2024, 11, 25, 9, 0);
    struct Case { const char16_t *format; TDateTime date; const char16_t *expected; };
    // The same letter depends on its surroundings: mm is the month in yyyy/mm but the minute after
    // hh. The formats c and empty give date and time, yet c drops the time at midnight. Era years
    // count from the era's first year as 1, so 2024 is 2024 - 2018 = 6, and 1989/01/07, the last
    // day of its era, is still year 64.
    const Case cases[] = {
        {u"yyyy/mm/dd", afternoon, u"2024/03/05"},
        {u"YYYY/MM/DD", afternoon, u"2024/03/05"},
        {u"yyyymmdd", afternoon, u"20240305"},
        {u"yy/m/d", afternoon, u"24/3/5"},
        {u"y/m", afternoon, u"24/3"},
        {u"yyyy年mm月dd日", afternoon, u"2024年03月05日"},
        {u"yyyy/mm/dd hh:nn", afternoon, u"2024/03/05 13:07"},
        // m right after an hour is the minute.
        {u"hh:mm:ss", afternoon, u"13:07:09"},
        {u"h:n:s.zzz", afternoon, u"13:7:9.045"},
        {u"mmm mmmm", afternoon, u"3月 3月"},
        {u"ddd dddd", afternoon, u"火 火曜日"},
        {u"ddddd", afternoon, u"2024/03/05"},
        {u"dddddd", afternoon, u"2024年03月05日"},
        {u"t", afternoon, u"13:07"},
        {u"tt", afternoon, u"13:07:09"},
        {u"c", afternoon, u"2024/03/05 13:07:09"},
        {u"", afternoon, u"2024/03/05 13:07:09"},
        {u"c", D(2024, 3, 5), u"2024/03/05"},
        {u"hh:nn am/pm", afternoon, u"01:07 pm"},
        {u"hh:nn AM/PM", morning, u"09:00 AM"},
        {u"h a/p", afternoon, u"1 p"},
        {u"h ampm", afternoon, u"1 午後"},
        {u"h ampm", morning, u"9 午前"},
        {u"'yyyy'/mm \"dd\"d", afternoon, u"yyyy/03 dd5"},
        {u"gg ee年 g e", afternoon, u"令和 06年 令 6"},
        {u"gg e", D(1989, 1, 7), u"昭和 64"},
    };
    for (const Case &c : cases) {
        const QString format = QString::fromUtf16(c.format);
        SCOPED_TRACE(format.toStdString());
        EXPECT_EQ(FormatDateTime(format, c.date, s), QString::fromUtf16(c.expected));
    }
}

TEST(DateFormat, SeparatorsComeFromTheSettings)
{
    // A separator in the format stands for the configured one, so / prints as - and : prints as a
    // dot below.
    TFormatSettings s;
    s.DateSeparator = u'-';
    s.TimeSeparator = u'.';
    const TDateTime t = DT(2024, 3, 5, 13, 7);
    EXPECT_EQ(FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn"), t, s), QStringLiteral("2024-03-05 13.07"));
    // Quoted separators are copied as they stand.
    EXPECT_EQ(FormatDateTime(QStringLiteral("yyyy'/'mm"), t, s), QStringLiteral("2024/03"));
}

TEST(DateFormat, DatesOutsideTheCalendarGiveEmptyText)
{
    // These are day counts far past the calendar in both directions, some also past the range of a
    // 32-bit integer, and a value that is no number.
    for (double v : {1e9, -1e9, 1e10, -1e10, std::nan("")}) {
        SCOPED_TRACE(v);
        EXPECT_TRUE(FormatDateTime(QStringLiteral("yyyy/mm/dd"), TDateTime(v)).isEmpty());
    }
}

TEST(DateFormat, ReadsDatesAndTimes)
{
    const TFormatSettings s = TFormatSettings::processDefaults();
    // "3/5" has no year and is read as a day of the current one, so its expected date can't be a
    // literal.
    const int thisYear = QDate::currentDate().year();
    struct Case { const char16_t *text; TDateTime expected; };
    // Blanks around the parts are skipped, and the 午後 mark may stand before the time. 12:00 am is
    // midnight. The digits after the seconds count milliseconds, so 9.5 means 9 seconds and 5 ms,
    // not half a second. A time alone falls on 1899/12/30, the day with number 0.
    const Case cases[] = {
        {u"2024/03/05", D(2024, 3, 5)},
        {u"2024/3/5", D(2024, 3, 5)},
        {u"  2024 / 03 / 05  ", D(2024, 3, 5)},
        {u"2024/02/29", D(2024, 2, 29)},
        {u"3/5", D(thisYear, 3, 5)},
        {u"2024/03/05 13:07:09", DT(2024, 3, 5, 13, 7, 9)},
        {u"2024/03/05 13:07", DT(2024, 3, 5, 13, 7)},
        {u"2024/03/05 1:07 PM", DT(2024, 3, 5, 13, 7)},
        {u"2024/03/05 12:00 am", DT(2024, 3, 5, 0, 0)},
        {u"2024/03/05 午後 1:07", DT(2024, 3, 5, 13, 7)},
        {u"2024/03/05 13:07:09.5", DT(2024, 3, 5, 13, 7, 9, 5)},
        {u"13:07", TDateTime::fromDateTime(QDate(1899, 12, 30), QTime(13, 7))},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        TDateTime v;
        ASSERT_TRUE(TryStrToDateTime(text, v, s));
        // Values count days, so 1e-9 is about 0.09 ms: wide enough for rounding, narrow enough to
        // notice one wrong millisecond.
        EXPECT_NEAR(v.value(), c.expected.value(), 1e-9);
    }
}

TEST(DateFormat, RejectsTextsThatAreNoDates)
{
    const TFormatSettings s = TFormatSettings::processDefaults();
    // Besides impossible days and times, this covers a lone year, a foreign separator, trailing
    // characters, a part missing after its separator, years of five digits, and hour 0 together
    // with PM.
    const char16_t *const texts[] = {
        u"", u"   ", u"abc", u"2024", u"2024/02/30", u"2023/02/29", u"2024/13/01", u"2024-03-05",
        u"2024/03/05x", u"2024/03/", u"20245/1/1", u"2024/03/05 25:00", u"2024/03/05 13:60",
        u"2024/03/05 13:", u"2024/03/05 0:30 PM", u"10000/1/1",
    };
    for (const char16_t *t : texts) {
        const QString text = QString::fromUtf16(t);
        SCOPED_TRACE(text.toStdString());
        // A value that none of the texts could produce by accident, so a write before the failure
        // shows up.
        TDateTime v(123.0);
        EXPECT_FALSE(TryStrToDateTime(text, v, s));
        EXPECT_EQ(v.value(), 123.0); // left alone on failure
    }
    // The narrower readers refuse what the combined one accepts: a date must not be followed by a
    // time, and a date is no time.
    TDateTime v;
    EXPECT_FALSE(TryStrToDate(QStringLiteral("2024/03/05 13:07"), v, s));
    EXPECT_FALSE(TryStrToTime(QStringLiteral("2024/03/05"), v, s));
}

TEST(DateFormat, TwoDigitYearsFollowTheCenturyWindow)
{
    TFormatSettings s;
    const int thisYear = QDate::currentDate().year();
    for (int yy : {0, 24, 49, 50, 75, 99}) {
        SCOPED_TRACE(yy);
        TDateTime v;
        ASSERT_TRUE(TryStrToDate(QString::asprintf("%02d/1/2", yy), v, s));
        const int year = v.toDate().year();
        EXPECT_EQ(year % 100, yy);
        // The window spans exactly 100 years, so each two-digit year has one answer. In 2024 it
        // would run from 1974 to 2073: 75 becomes 1975 and 49 becomes 2049.
        EXPECT_GE(year, thisYear - 50);
        EXPECT_LT(year, thisYear + 50);
    }
    // With a window of 0 the year stays in the current century: 2024 / 100 * 100 + 99 is 2099,
    // even though that lies far ahead.
    s.TwoDigitYearCenturyWindow = 0;
    TDateTime v;
    ASSERT_TRUE(TryStrToDate(QStringLiteral("99/1/2"), v, s));
    EXPECT_EQ(v.toDate().year(), thisYear / 100 * 100 + 99);
    // Three digits are taken as written.
    ASSERT_TRUE(TryStrToDate(QStringLiteral("099/1/2"), v, s));
    EXPECT_EQ(v.toDate().year(), 99);
}

TEST(DateFormat, DateOrderFollowsTheShortDateFormat)
{
    TFormatSettings s;
    // This one setting serves both directions: it tells the reader that the day comes first, and
    // it is what ddddd prints. The separator has to be changed along with it, or the dots in the
    // text would not be accepted.
    s.ShortDateFormat = QStringLiteral("dd.mm.yyyy");
    s.DateSeparator = u'.';
    TDateTime v;
    ASSERT_TRUE(TryStrToDate(QStringLiteral("05.03.2024"), v, s));
    EXPECT_EQ(v.toDate(), QDate(2024, 3, 5));
    EXPECT_FALSE(TryStrToDate(QStringLiteral("2024/03/05"), v, s));
    EXPECT_EQ(FormatDateTime(QStringLiteral("ddddd"), D(2024, 3, 5), s), QStringLiteral("05.03.2024"));
}
