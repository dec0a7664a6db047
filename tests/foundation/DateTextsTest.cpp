/*
 * Checks the date texts in era and western form: numeric, kanji, era, period and typed formats.
 * Most tests call the overloads that take the era flag or era table as arguments, so they don't
 * depend on global state. The shorter overloads read SystemDef.NengoSwitch and GengoTable instead,
 * and are tested under a fixture that restores both. The tables pin down padding blanks exactly,
 * because the formats differ in little else.
 */
#include "foundation/DateTexts.h"
#include "../support/TestValues.h"

#include "foundation/FormatSettings.h"
#include "foundation/GlobalRecords.h"

#include <gtest/gtest.h>

namespace {

using tvtest::D;

// One row of the tables below. The mode selects how the era is shown and which blanks are dropped;
// its meaning differs slightly between the formatters.
struct FormatCase {
    const char16_t *format;
    int mode;
    const char16_t *expected;
};

QString u(const char16_t *s)
{
    return QString::fromUtf16(s);
}

// The table is built once and shared by the tests as a constant, so changes to the global
// GengoTable don't reach them.
const TGengoArray &builtin()
{
    static const TGengoArray t = BuiltinGengoTable();
    return t;
}

// The wrappers read the era display setting and the era table; put both back.
class DateTextGlobals : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedSwitch = SystemDef.NengoSwitch;
        savedTable = GengoTable;
        // Comes after the copies are taken, since the saved table must be the one from before the
        // test.
        InitGengoTable();
    }
    void TearDown() override
    {
        SystemDef.NengoSwitch = savedSwitch;
        GengoTable = savedTable;
    }
    int savedSwitch = 0;
    TGengoArray savedTable;
};

} // namespace

TEST(DateTexts, NumericFormatsInEraForm)
{
    const TDateTime date = D(2024, 3, 5);
    // mm and dd pad with zeros, m and d with blanks, and the year follows the same style whatever
    // the number of y. Mode 2 puts the sign and a blank in front, so yyyy/m/d gives R, that blank,
    // then the padded " 6". Mode 1 uses the era name, as does the unknown mode 9. Mode 0 leaves
    // the era out and trims the ends but keeps inner blanks; mode 3 removes the inner ones too.
    // The name yy2 drops the blank after the sign, and a format without a year gives empty text.
    const FormatCase cases[] = {
        {u"yyyy/mm/dd", 2, u"R 06/03/05"},
        {u"yy/mm/dd", 2, u"R 06/03/05"},
        {u"yyyy/mm", 2, u"R 06/03"},
        {u"yy/mm", 2, u"R 06/03"},
        {u"yyyy", 2, u"R 06"},
        {u"yy", 2, u"R 06"},
        {u"yyyy/m/d", 2, u"R  6/ 3/ 5"},
        {u"y/m/d", 2, u"R  6/ 3/ 5"},
        {u"yy/m", 2, u"R  6/ 3"},
        {u"y/m", 2, u"R  6/ 3"},
        {u"y", 2, u"R  6"},
        {u"yy2/mm/dd", 2, u"R06/03/05"},
        {u"mm/dd", 2, u""},
        {u"yyyy/mm/dd", 1, u"令和 06/03/05"},
        {u"yyyy/mm/dd", 9, u"令和 06/03/05"},
        {u"yyyy/mm/dd", 0, u"06/03/05"},
        {u"yyyy/m/d", 0, u"6/ 3/ 5"},
        {u"yyyy/mm/dd", 3, u"R06/03/05"},
        {u"yyyy/m/d", 3, u"R6/3/5"},
    };
    for (const FormatCase &c : cases) {
        SCOPED_TRACE(u(c.format).toStdString() + " mode " + std::to_string(c.mode));
        EXPECT_EQ(HizukeToStr(u(c.format), c.mode, date, true, builtin()), u(c.expected));
    }
}

TEST(DateTexts, NumericFormatsInWesternForm)
{
    const TDateTime date = D(2005, 3, 5);
    // The listed names pad with blanks, so yy/m gives " 5/ 3", and y/m/ gives the same without its
    // last slash. y/m is not among them and goes by the plain format letters, which yield 05/3.
    const FormatCase cases[] = {
        {u"yyyy/m/d", 2, u"2005/ 3/ 5"},
        {u"yy/m/d", 2, u" 5/ 3/ 5"},
        {u"y/m/d", 2, u" 5/ 3/ 5"},
        {u"yyyy/m", 2, u"2005/ 3"},
        {u"yy/m", 2, u" 5/ 3"},
        {u"y/m/", 2, u" 5/ 3"},
        // Any other name is a format of its own.
        {u"y/m", 2, u"05/3"},
        {u"yyyy/mm/dd", 2, u"2005/03/05"},
        {u"yy2/mm/dd", 2, u"05/03/05"},
        {u"yyyy年mm月", 2, u"2005年03月"},
        {u"yy/m/d", 0, u"5/ 3/ 5"},
        // Mode 0 trims half-width blanks; a full-width blank stays.
        {u" yyyy/mm/dd ", 0, u"2005/03/05"},
        {u"　yyyy/mm/dd", 0, u"　2005/03/05"},
    };
    for (const FormatCase &c : cases) {
        SCOPED_TRACE(u(c.format).toStdString() + " mode " + std::to_string(c.mode));
        EXPECT_EQ(HizukeToStr(u(c.format), c.mode, date, false, builtin()), u(c.expected));
    }
}

TEST(DateTexts, KanjiFormatsInEraForm)
{
    const TDateTime date = D(2024, 11, 5);
    // With a month, a short year is padded to two places after the separating blank, giving two
    // blanks before the 6; y年 and y alone give one. Where the format itself has a blank before m
    // or d, that blank replaces the padding: day 5 gets one blank, not two.
    const FormatCase cases[] = {
        {u"yyyy年mm月dd日", 1, u"令和 06年11月05日"},
        {u"yy年mm月dd日", 1, u"令和 06年11月05日"},
        {u"yyyy年mm月", 1, u"令和 06年11月"},
        {u"yy年", 1, u"令和 06年"},
        {u"yyyy年m月d日", 1, u"令和  6年11月 5日"},
        {u"y年m月d日", 1, u"令和  6年11月 5日"},
        {u"yy年m月", 1, u"令和  6年11月"},
        {u"y年", 1, u"令和 6年"},
        {u"y", 1, u"令和 6年"},
        {u"yyyy年 m月 d日", 1, u"令和  6年 11月 5日"},
        {u"y年 m月", 1, u"令和  6年 11月"},
        {u"yyyy年 mm月 dd日", 1, u"令和 06年 11月 05日"},
        {u"yy年 mm月", 1, u"令和 06年 11月"},
        {u"mm月dd日", 1, u""},
        {u"yyyy年mm月dd日", 2, u"R 06年11月05日"},
        {u"yyyy年m月d日", 0, u"6年11月 5日"},
        // Mode 3 is no mode of its own here: it gives the era name.
        {u"yyyy年", 3, u"令和 06年"},
    };
    for (const FormatCase &c : cases) {
        SCOPED_TRACE(u(c.format).toStdString() + " mode " + std::to_string(c.mode));
        EXPECT_EQ(HizukeToKanjiStr(u(c.format), c.mode, date, true, builtin()), u(c.expected));
    }
}

TEST(DateTexts, KanjiFormatsInWesternForm)
{
    const TDateTime date = D(2005, 11, 5);
    // The year width depends on the whole format, not on the y alone: yy年m月d日 pads with a blank,
    // yy年m月 with a zero, and y年 prints all four digits.
    const FormatCase cases[] = {
        {u"yyyy年m月d日", 1, u"2005年11月 5日"},
        {u"yy年m月d日", 1, u" 5年11月 5日"},
        {u"yyyy年m月", 1, u"2005年11月"},
        {u"yy年m月", 1, u"05年11月"},
        {u"y年", 1, u"2005年"},
        {u"y", 1, u"2005年"},
        {u"yyyy年 m月 d日", 1, u"2005年 11月 5日"},
        {u"yyyy年 m月", 1, u"2005年 11月"},
        {u"y年 m月 d日", 1, u"05年 11月 5日"},
        {u"yy年 m月", 1, u"05年 11月"},
        {u"yyyy年mm月dd日", 1, u"2005年11月05日"},
        {u"y年m月d日", 0, u"5年11月 5日"},
    };
    for (const FormatCase &c : cases) {
        SCOPED_TRACE(u(c.format).toStdString() + " mode " + std::to_string(c.mode));
        EXPECT_EQ(HizukeToKanjiStr(u(c.format), c.mode, date, false, builtin()), u(c.expected));
    }
}

TEST(DateTexts, EraFormats)
{
    const TDateTime date = D(2024, 3, 5);
    // A blank after gg is kept in the result, and an empty format acts as gg ee年. 2e pads the year
    // with a blank, but the form without a blank after gg drops that padding again, so gg2e年 gives
    // R6年. Mode 3 shows the era name here, unlike in HizukeToStr. Mode 0 drops the era, which
    // leaves nothing of gg. A format this formatter doesn't know, such as yyyy/mm/dd, gives empty
    // text.
    const FormatCase cases[] = {
        {u"", 2, u"R 06年"},
        {u"gg ee年", 2, u"R 06年"},
        {u"ggee年", 2, u"R06年"},
        {u"gg 2e年", 2, u"R  6年"},
        {u"gg2e年", 2, u"R6年"},
        {u"gg e年", 2, u"R 6年"},
        {u"gge年", 2, u"R6年"},
        {u"gg ee年mm月dd日", 2, u"R 06年03月05日"},
        {u"ggee年mm月dd日", 2, u"R06年03月05日"},
        {u"gg e年 m月 d日", 2, u"R 6年 3月 5日"},
        {u"gge年m月d日", 2, u"R6年3月5日"},
        {u"e", 2, u"6"},
        {u"ee", 2, u"06"},
        {u"ggee･mm･dd", 2, u"R06･03･05"},
        {u"ggee.mm.dd", 2, u"R06.03.05"},
        {u"ggeemmdd", 2, u"R060305"},
        {u"ee.mm.dd", 2, u"06.03.05"},
        {u"gg", 2, u"R"},
        {u"ee mm", 2, u"06 03"},
        {u"yyyy/mm/dd", 2, u""},
        {u"gg ee年", 1, u"令和 06年"},
        {u"gg ee年", 3, u"令和 06年"},
        {u"gg ee年", 0, u"06年"},
        {u"gg", 0, u""},
    };
    for (const FormatCase &c : cases) {
        SCOPED_TRACE(u(c.format).toStdString() + " mode " + std::to_string(c.mode));
        EXPECT_EQ(HizukeToWarekiStr(u(c.format), c.mode, date, builtin()), u(c.expected));
    }
}

TEST(DateTexts, EraFormatsOfDateZeroAreBlanks)
{
    const TDateTime zero;
    // The four compact forms keep their width: ggeemmdd gives seven blanks, as many characters as
    // R060305, and the separators stay in place. The other forms become empty. Mode 0 trims the
    // outer blanks, so the dotted form shrinks to the two separators and the blanks between them.
    const FormatCase cases[] = {
        {u"ggee･mm･dd", 2, u"   ･  ･  "},
        {u"ggee.mm.dd", 2, u"   .  .  "},
        {u"ggeemmdd", 2, u"       "},
        {u"ee.mm.dd", 2, u"  .  .  "},
        {u"e", 2, u""},
        {u"ee", 2, u""},
        {u"ee mm", 2, u""},
        {u"gg", 2, u""},
        {u"ggee･mm･dd", 0, u"･  ･"},
        {u"ggeemmdd", 0, u""},
    };
    for (const FormatCase &c : cases) {
        SCOPED_TRACE(u(c.format).toStdString() + " mode " + std::to_string(c.mode));
        EXPECT_EQ(HizukeToWarekiStr(u(c.format), c.mode, zero, builtin()), u(c.expected));
    }
}

TEST(DateTexts, FormsWithoutBlanksRemoveFullWidthBlanksToo)
{
    // A copy of its own, since the rows are changed below. The date falls into the era of row 0,
    // so the changes show in the result.
    TGengoArray t = BuiltinGengoTable();
    t[0].Name = QStringLiteral("令　和");
    const TDateTime date = D(2024, 3, 5);
    EXPECT_EQ(HizukeToWarekiStr(QStringLiteral("ggee年"), 1, date, t), QStringLiteral("令和06年"));
    EXPECT_EQ(HizukeToWarekiStr(QStringLiteral("gg ee年"), 1, date, t), QStringLiteral("令　和 06年"));
    // The trailing full-width blank must go in mode 3, which joins the sign directly to the year.
    t[0].Sign = QStringLiteral("Ｒ　");
    EXPECT_EQ(HizukeToStr(QStringLiteral("yyyy/mm/dd"), 3, date, true, t), QStringLiteral("Ｒ06/03/05"));
}

TEST(DateTexts, DatesOutsideTheCalendarNeverThrow)
{
    for (double v : {1e9, -1e9}) {
        SCOPED_TRACE(v);
        const TDateTime bad(v);
        EXPECT_TRUE(HizukeToStr(QStringLiteral("yyyy/mm/dd"), 2, bad, true, builtin()).isEmpty());
        EXPECT_TRUE(HizukeToKanjiStr(QStringLiteral("yyyy年"), 2, bad, false, builtin()).isEmpty());
        EXPECT_TRUE(HizukeToWarekiStr(QStringLiteral("gg ee年"), 2, bad, builtin()).isEmpty());
    }
}

TEST(DateTexts, PeriodTexts)
{
    struct Case { TDateTime from, to; bool era; const char16_t *expected; };
    // Each end of the period is converted by itself, so the two may show different eras.
    // 2019/04/01 is still H 31 because the next era began that May, and 1989/03/31 is H 01 because
    // that era began in January.
    const Case cases[] = {
        {D(2024, 4, 1), D(2025, 3, 31), false, u"2024/04/01 ～ 2025/03/31"},
        {D(2024, 4, 1), D(2025, 3, 31), true, u"R 06/04/01 ～ R 07/03/31"},
        {D(2019, 4, 1), D(2020, 3, 31), true, u"H 31/04/01 ～ R 02/03/31"},
        {D(1988, 4, 1), D(1989, 3, 31), true, u"S 63/04/01 ～ H 01/03/31"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(u(c.expected).toStdString());
        EXPECT_EQ(KikanToStr(c.from, c.to, c.era, builtin()), u(c.expected));
    }
}

TEST(DateTexts, DateToStrByType)
{
    const TDateTime t = TDateTime::fromDateTime(QDate(2024, 3, 5), QTime(13, 7, 9));
    // Type 2 shortens the year, type 4 writes it in full, and the other types tried here add the
    // time without its seconds. Date zero gives empty text for each type in the loop below.
    EXPECT_EQ(DateToStrByType(2, t), QStringLiteral("24/03/05"));
    EXPECT_EQ(DateToStrByType(4, t), QStringLiteral("2024/03/05"));
    EXPECT_EQ(DateToStrByType(0, t), QStringLiteral("2024/03/05 13:07"));
    EXPECT_EQ(DateToStrByType(7, t), QStringLiteral("2024/03/05 13:07"));
    for (int type : {0, 2, 4})
        EXPECT_TRUE(DateToStrByType(type, TDateTime()).isEmpty()) << type;
}

TEST(DateTexts, ParseAndFormatWithSettings)
{
    EXPECT_EQ(ParseDateTimeText(QStringLiteral("2024/03/05 13:07:09")).toDateTime(),
              QDateTime(QDate(2024, 3, 5), QTime(13, 7, 9)));
    EXPECT_EQ(ParseDateTimeText(QStringLiteral("2024/03/05")).toDate(), QDate(2024, 3, 5));
    // Text that can't be read and empty text both come back as date zero.
    EXPECT_TRUE(ParseDateTimeText(QStringLiteral("2024/02/30")).isZero());
    EXPECT_TRUE(ParseDateTimeText(QString()).isZero());

    TFormatSettings s;
    // The slashes in the format print as the separator of the settings passed in.
    s.DateSeparator = u'.';
    EXPECT_EQ(FormatDateTimeEx(QStringLiteral("yyyy/mm/dd"), s, D(2024, 3, 5)), QStringLiteral("2024.03.05"));
}

TEST_F(DateTextGlobals, WrappersFollowTheEraDisplaySetting)
{
    const TDateTime date = D(2024, 3, 5);
    // 1 turns the era form on. The overloads below take no flag or table and so depend on this
    // value.
    SystemDef.NengoSwitch = 1;
    EXPECT_EQ(HizukeToStr(QStringLiteral("yyyy/mm/dd"), 3, date), QStringLiteral("R06/03/05"));
    EXPECT_EQ(HizukeToKanjiStr(QStringLiteral("yyyy年m月"), 1, date), QStringLiteral("令和  6年 3月"));
    EXPECT_EQ(KikanToStr(date, date), QStringLiteral("R 06/03/05 ～ R 06/03/05"));
    EXPECT_EQ(HizukeToWarekiStr(QStringLiteral("ggeemmdd"), 2, date), QStringLiteral("R060305"));

    // 2 counts as off just like 0, so a check for nonzero would not be enough. In western form the
    // mode no longer adds a sign or name.
    for (int off : {0, 2}) {
        SCOPED_TRACE(off);
        SystemDef.NengoSwitch = off;
        EXPECT_EQ(HizukeToStr(QStringLiteral("yyyy/mm/dd"), 2, date), QStringLiteral("2024/03/05"));
        EXPECT_EQ(HizukeToKanjiStr(QStringLiteral("yyyy年m月"), 1, date), QStringLiteral("2024年 3月"));
        EXPECT_EQ(KikanToStr(date, date), QStringLiteral("2024/03/05 ～ 2024/03/05"));
        // The era formatter does not depend on the setting.
        EXPECT_EQ(HizukeToWarekiStr(QStringLiteral("ggeemmdd"), 2, date), QStringLiteral("R060305"));
    }
}
