/*
 * Tests the date rules as plain functions, without a widget. ExDateShowValue turns a date value
 * into field texts, and ExDateCheckInput reads texts back into a value, or into errors, a message
 * and the part to focus. Both work from the same TExDateSettings, which baseSettings fills and the
 * tests then adjust. Around these two stand checks of byte lengths, rounding, date masks, shown
 * parts, era ranges and ages.
 */
#include "controls/TavrelEditLib.h"
#include "support/TestValues.h"
#include "controls/TavrelExDateLogic.h"

#include <gtest/gtest.h>

namespace {

using tvtest::D;

TExDateSettings baseSettings()
{
    TExDateSettings s;
    s.offered = BuiltinGengoTable();
    s.today = QDate(2026, 12, 14);
    return s;
}

} // namespace

TEST(TavrelEditLibTest, BytesRoundingAndMasks)
{
    // Half-width kana and ASCII count one byte and the kanji two: 1 + 2 + 1.
    EXPECT_EQ(AnsiByteLength(QStringLiteral("ｱ漢a")), 4);
    EXPECT_EQ(AnsiByteLength(QString()), 0);
    // The second argument is one more than the decimals kept: 2 keeps one, 1 keeps none. Down
    // means towards minus infinity, so -2.5 becomes -3, not -2.
    EXPECT_DOUBLE_EQ(RoundDownDigits(2.35, 2), 2.3);
    EXPECT_DOUBLE_EQ(RoundDownDigits(-2.5, 1), -3.0);
    EXPECT_DOUBLE_EQ(RoundDownDigits(12.39, 2), 12.3);
    EXPECT_DOUBLE_EQ(RoundDownDigits(7.999, 1), 7.0);
    EXPECT_DOUBLE_EQ(PowerOf(0, 3), 0.0);
    EXPECT_NEAR(PowerOf(10, 2), 100.0, 1e-9);

    // four sets the width of the year in mask and text alike: style 1 gives 2023/04 or 23/04.
    // Styles 3 to 5 show no year.
    struct Case {
        int style;
        bool four;
        const char *mask;
        const char *text; // 2023-04-03
    } cases[] = {
        {0, true, "0000/99/99;1; ", "2023/04/03"}, {0, false, "00/99/99;1; ", "23/04/03"},
        {1, true, "0000/99;1; ", "2023/04"},       {1, false, "00/99;1; ", "23/04"},
        {2, true, "0000;1; ", "2023"},             {2, false, "00;1; ", "23"},
        {3, true, "99/99;1; ", "04/03"},           {4, false, "99;1; ", "04"},
        {5, true, "99;1; ", "03"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.style);
        EXPECT_EQ(DateMaskEditMask(c.style, c.four), QString::fromUtf8(c.mask));
        EXPECT_EQ(DateMaskText(c.style, c.four, 2023, 4, 3), QString::fromUtf8(c.text));
    }
    EXPECT_TRUE(DateMaskStyleSupported(1));
    EXPECT_FALSE(DateMaskStyleSupported(2));
    EXPECT_EQ(DateMaskDisplayFormat(false), "YY/MM/DD");

    TDateMaskSetup era;
    era.style = dmsMonthDay;
    era.eraMode = true;
    era.lower = D(2023, 4, 1);
    era.upper = D(2024, 9, 30);
    era.selPart = 0;
    // The range is cut to one year: from 2023-04-01 the last day is 2024-03-31, not 30 September.
    // Part 0 is the year, which a month and day style lacks, so the selection goes on to 1, the
    // month.
    const TDateMaskSetup n = DateMaskNormalise(era);
    EXPECT_FALSE(n.fourDigitYear);
    EXPECT_EQ(n.upper, D(2024, 3, 31));
    EXPECT_EQ(n.selPart, 1);
    TDateMaskSetup dayOnly;
    dayOnly.style = dmsDay;
    EXPECT_EQ(DateMaskNormalise(dayOnly).selPart, 2);
    TDateMaskSetup ym;
    ym.style = dmsYearMonth;
    // Part 2 is the day. Year and month do not have it, so the selection steps back to the nearest
    // part, 1.
    ym.selPart = 2;
    EXPECT_EQ(DateMaskNormalise(ym).selPart, 1);
}

TEST(TavrelExDateLogicTest, ShownPartsByStyle)
{
    struct Case {
        TTavrelExDateEditStyle style;
        const char *parts; // gengo year month day ampm hour minute second
    } cases[] = {
        {desYearMonthDayHMS, "GYMDAHNS"}, {desYearMonthDayHM, "GYMDAHN-"}, {desYearMonthDayH, "GYMDAH--"},
        {desYearMonthDay, "GYMD----"},    {desYearMonth, "GYM-----"},      {desYear, "GY------"},
        {desHourMinuteSecond, "----AHNS"}, {desHourMinute, "----AHN-"},     {desHour, "----AH--"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.parts);
        const TExDateShown s = ExDateShownParts(c.style, true, true);
        const QString got = QString() + (s.gengo ? 'G' : '-') + (s.year ? 'Y' : '-') + (s.month ? 'M' : '-')
            + (s.day ? 'D' : '-') + (s.ampm ? 'A' : '-') + (s.hour ? 'H' : '-') + (s.minute ? 'N' : '-')
            + (s.second ? 'S' : '-');
        EXPECT_EQ(got, QString::fromLatin1(c.parts));
        const TExDateShown plain = ExDateShownParts(c.style, false, false);
        EXPECT_FALSE(plain.gengo);
        EXPECT_FALSE(plain.ampm);
    }
}

TEST(TavrelExDateLogicTest, CheckInputTable)
{
    struct Case {
        const char *name;
        TTavrelExDateEditStyle style;
        // With rsBoth an empty era passes as western if the rest is filled in, but is reported, as
        // derYearEmpty, once another part is empty too.
        TTavrelExRekiSet gengo;
        // When on, the hour must stay below 12 and index 1 adds twelve hours: 3:30 PM is 15.5 / 24
        // of a day.
        bool editAmpm;
        TTavrelExYeardigitSet digits;
        // Covers an input without a single number, even if an era is chosen. A partly filled one
        // fails in spite of it.
        bool canEmpty;
        // Filled in the order era, AM/PM index with -1 for none, year, month, day, hour, minute,
        // second; parts left out are empty.
        TExDateTexts texts;
        bool ok;
        TDateTime value;
        TTavrelExDateEditErrors errors;
        QString message;
        // For missing parts this is the first of them, for a bad date the year; None if the input
        // is accepted or wholly empty.
        TExDatePart focus;
    };
    using P = TExDatePart;
    const QString reiwa = QStringLiteral("令和");
    const QString seireki = QStringLiteral("西暦");
    // Era years count from 1: 平成 began in 1989, so its year 30 is 2018. Year 981 of 令和 comes to
    // 2999 and is refused with derChangeGengo, while 2999 typed as a western year is accepted.
    // Input of the time alone has 0 as its date part, so 6:00 is 0.25.
    const Case cases[] = {
        {"era year 5 of the 2019 era", desYearMonthDay, rsWareki, false, yddigit4, true,
         {reiwa, -1, "5", "4", "3"}, true, D(2023, 4, 3), {}, {}, P::None},
        {"era combo without selection counts as the first era", desYearMonthDay, rsWareki, false, yddigit4, true,
         {"", -1, "5", "4", "3"}, true, D(2023, 4, 3), {}, {}, P::None},
        {"both: western entry", desYearMonthDay, rsBoth, false, yddigit4, true,
         {seireki, -1, "2023", "4", "3"}, true, D(2023, 4, 3), {}, {}, P::None},
        {"both: empty era is western, no error", desYearMonthDay, rsBoth, false, yddigit4, true,
         {"", -1, "2023", "4", "3"}, true, D(2023, 4, 3), {}, {}, P::None},
        {"both: older era", desYearMonthDay, rsBoth, false, yddigit4, true,
         {QStringLiteral("平成"), -1, "30", "4", "3"}, true, D(2018, 4, 3), {}, {}, P::None},
        {"two-digit western year", desYearMonthDay, rsSeireki, false, yddigit2, true,
         {seireki, -1, "23", "4", "3"}, true, D(2023, 4, 3), {}, {}, P::None},
        {"30 February", desYearMonthDay, rsWareki, false, yddigit4, true,
         {reiwa, -1, "5", "2", "30"}, false, {}, {derDateError}, exdatemsg::dateBad(), P::Year},
        {"1872", desYearMonthDay, rsSeireki, false, yddigit4, true,
         {seireki, -1, "1872", "12", "31"}, false, {}, {derBeforeBaseDate}, exdatemsg::beforeBase(), P::Year},
        {"era year giving 2999", desYearMonthDay, rsWareki, false, yddigit4, true,
         {reiwa, -1, "981", "1", "1"}, false, {}, {derChangeGengo}, exdatemsg::changeGengo(), P::Year},
        {"2999 western is fine", desYearMonthDay, rsSeireki, false, yddigit4, true,
         {seireki, -1, "2999", "1", "1"}, true, D(2999, 1, 1), {}, {}, P::None},
        {"hour 24", desYearMonthDayHM, rsWareki, false, yddigit4, true,
         {reiwa, -1, "5", "4", "3", "24", "0"}, false, {}, {derTimeError}, exdatemsg::time24(), P::Hour},
        {"hour 12 with AM/PM", desYearMonthDayHM, rsWareki, true, yddigit4, true,
         {reiwa, 0, "5", "4", "3", "12", "0"}, false, {}, {derTimeError}, exdatemsg::time12(), P::Hour},
        {"minute 60 with AM/PM", desYearMonthDayHM, rsWareki, true, yddigit4, true,
         {reiwa, 1, "5", "4", "3", "3", "60"}, false, {}, {derTimeError}, exdatemsg::time12(), P::Minute},
        {"3 PM", desYearMonthDayHM, rsWareki, true, yddigit4, true,
         {reiwa, 1, "5", "4", "3", "3", "30"}, true, TDateTime(D(2023, 4, 3).value() + 15.5 / 24), {}, {}, P::None},
        {"time only", desHourMinute, rsWareki, false, yddigit4, true,
         {"", -1, "", "", "", "6", "0"}, true, TDateTime(0.25), {}, {}, P::None},
        {"all empty allowed", desYearMonthDay, rsWareki, false, yddigit4, true,
         {reiwa, -1, "", "", ""}, true, ExDateEmptyValue(), {}, {}, P::None},
        {"all empty refused", desYearMonthDay, rsWareki, false, yddigit4, false,
         {reiwa, -1, "", "", ""}, false, {}, {derAllEmpty}, exdatemsg::allEmpty(), P::None},
        {"empty month and day", desYearMonthDay, rsWareki, false, yddigit4, true,
         {reiwa, -1, "5", "", ""}, false, {}, {derMonthEmpty, derDayEmpty}, exdatemsg::someEmpty(), P::Month},
        {"empty era and hour", desYearMonthDayH, rsBoth, true, yddigit4, true,
         {"", 0, "5", "4", "3", ""}, false, {}, {derYearEmpty, derHourEmpty}, exdatemsg::someEmpty(), P::Gengo},
        {"empty AM/PM", desHour, rsWareki, true, yddigit4, true,
         {"", -1, "", "", "", "3"}, false, {}, {derAMPMEmpty}, exdatemsg::someEmpty(), P::Ampm},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TExDateSettings s = baseSettings();
        s.style = c.style;
        s.gengo = c.gengo;
        s.editAmpm = c.editAmpm;
        s.yeardigit = c.digits;
        s.canEmpty = c.canEmpty;
        const TExDateCheck r = ExDateCheckInput(c.texts, s);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.errors, c.errors) << r.errors.bits();
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.focus, c.focus);
        // The value has a meaning only when the check passed. Times are fractions of a day, hence
        // the tolerance.
        if (c.ok) {
            EXPECT_NEAR(r.value.value(), c.value.value(), 1e-9);
        }
    }
}

TEST(TavrelExDateLogicTest, RangeClampsAndNarrowsTheEras)
{
    const TGengoArray all = BuiltinGengoTable();
    const TGengoArray one = SelectGengoRange(all, D(2020, 1, 1), D(2022, 12, 31));
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0].Name, "令和");
    // 令和 began in May 2019, so a range from 2018 touches two eras. The newest comes first.
    const TGengoArray two = SelectGengoRange(all, D(2018, 1, 1), D(2022, 12, 31));
    ASSERT_EQ(two.size(), 2);
    EXPECT_EQ(two[1].Name, "平成");
    // A default TDateTime is an open end. Ending in 2000 drops the newest era alone.
    const TGengoArray older = SelectGengoRange(all, TDateTime(), D(2000, 1, 1));
    EXPECT_EQ(older.first().Name, "平成");
    EXPECT_EQ(older.size(), all.size() - 1);
    EXPECT_EQ(SelectGengoRange(all, TDateTime(), TDateTime()).size(), all.size());
    EXPECT_EQ(GengoListItems(rsBoth, one), QStringList({"西暦", "令和"}));
    EXPECT_EQ(GengoListItems(rsWareki, one), QStringList({"令和"}));

    TExDateSettings s = baseSettings();
    s.gengo = rsSeireki;
    s.minDate = D(2020, 1, 1);
    s.maxDate = D(2022, 12, 31);
    s.offered = one;
    // Out of range is no error here: ok stays true and the value moves to the nearer limit, 2019
    // up to 2020-01-01 and 2024 down to 2022-12-31.
    TExDateCheck r = ExDateCheckInput({"西暦", -1, "2019", "6", "1"}, s);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.value, D(2020, 1, 1));
    r = ExDateCheckInput({"西暦", -1, "2024", "6", "1"}, s);
    EXPECT_EQ(r.value, D(2022, 12, 31));
    // The empty value must pass unchanged, or an allowed empty input would come back as the lower
    // limit.
    EXPECT_EQ(ExDateClamp(ExDateEmptyValue(), s.minDate, s.maxDate), ExDateEmptyValue());
}

TEST(TavrelExDateLogicTest, ShowValue)
{
    TExDateSettings s = baseSettings();
    s.style = desYearMonthDayHMS;
    s.editAmpm = true;
    TExDateShow v = ExDateShowValue(TDateTime(D(2023, 4, 3).value() + 15.5 / 24), s);
    EXPECT_EQ(v.texts.gengo, "令和");
    EXPECT_EQ(v.gengoIndex, 0);
    EXPECT_EQ(v.texts.year, "5");
    EXPECT_EQ(v.texts.month, "4");
    EXPECT_EQ(v.texts.day, "3");
    EXPECT_EQ(v.ampmIndex, 1);
    EXPECT_EQ(v.texts.hour, "3");
    EXPECT_EQ(v.texts.minute, "30");

    s.gengo = rsBoth;
    v = ExDateShowValue(D(1990, 1, 8), s);
    EXPECT_EQ(v.texts.gengo, "平成");
    EXPECT_EQ(v.gengoIndex, 2); // after "西暦" and "令和"
    EXPECT_EQ(v.texts.year, "2");
    EXPECT_FALSE(v.showTime); // midnight leaves the time fields

    s.gengo = rsSeireki;
    s.yeardigit = yddigit2;
    v = ExDateShowValue(D(2005, 7, 9), s);
    EXPECT_EQ(v.texts.year, "05");
    EXPECT_EQ(v.gengoIndex, 0);
    // The round trip through the check gives the value back.
    EXPECT_EQ(ExDateCheckInput({"西暦", -1, v.texts.year, v.texts.month, v.texts.day, "0", "0", "0"}, [&] {
                  // Copies the settings with AM/PM off: the texts carry index -1, which would
                  // count as an empty part, and s stays as it is for the last check. The time
                  // texts are 0 because the style still shows them.
                  TExDateSettings t = s;
                  t.editAmpm = false;
                  return t;
              }()).value,
              D(2005, 7, 9));

    EXPECT_FALSE(ExDateShowValue(ExDateEmptyValue(), s).showDate);
}

TEST(TavrelExDateLogicTest, GetAge)
{
    struct Case {
        TDateTime from, to;
        // Type 1 agrees with counting the last day in: 2000-04-01 to 2020-03-31 is a full 20
        // years, while type 0 finds it one day short, 19 years and 11 months. Starting on the
        // 15th, 31 December completes no further month, so both types give 8.
        int type;
        bool ok;
        int age, months;
    } cases[] = {
        {D(2000, 4, 1), D(2020, 3, 31), 0, true, 19, 11},
        {D(2000, 4, 1), D(2020, 3, 31), 1, true, 20, 0},
        {D(2000, 4, 1), D(2000, 12, 31), 1, true, 0, 9},
        {D(2000, 4, 1), D(2000, 12, 31), 0, true, 0, 8},
        {D(2000, 4, 15), D(2000, 12, 31), 1, true, 0, 8},
        {D(2000, 4, 15), D(2000, 12, 31), 0, true, 0, 8},
        {D(2000, 4, 15), D(2000, 5, 14), 0, true, 0, 0},
        {D(2020, 4, 1), D(2019, 4, 1), 0, false, 0, 0},
    };
    for (const Case &c : cases) {
        // Both start at -1, so the zeros show that GetAge writes them, even when it returns false
        // for a reversed range.
        int age = -1, months = -1;
        EXPECT_EQ(GetAge(c.from, c.to, c.type, age, months), c.ok);
        EXPECT_EQ(age, c.age);
        EXPECT_EQ(months, c.months);
    }
}
