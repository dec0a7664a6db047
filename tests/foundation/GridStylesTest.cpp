/*
 * Checks the shared grid styles and edit items: colour conversion, the validators attached to
 * items, and the settings that are pushed into both repositories at run time. Colours and font
 * travel from SystemDef through ApplySysDefToGridStyles into cxStyleRepository1. Code lengths and
 * era signs go into cxEditRepository1. All of these are process-wide objects, so the fixture
 * resets the globals and then the repositories around each test. The validators are called
 * directly, with the value, error text and error flag passed in and changed in place.
 */
#include "foundation/GridStyles.h"

#include "foundation/GlobalRecords.h"

#include <gtest/gtest.h>

#include <QFont>

namespace {

// Resets on both sides of a test: before it, because other suites may have changed the globals,
// and after it, because these tests write colours, lengths and lists into repositories that
// outlive them.
class GridStylesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetGlobals();
        ResetGridRepositories();
    }
    void TearDown() override
    {
        resetGlobals();
        ResetGridRepositories();
    }
};

// A Windows colour integer holds blue in the high byte and red in the low one. 0xE1F0FF is
// therefore blue E1, green F0 and red FF, while QColor takes its arguments as red, green, blue.
TEST_F(GridStylesTest, WindowsColourIntegersAreBlueGreenRed)
{
    struct Case {
        qint32 win;
        QColor color;
    } cases[] = {
        {0x0000FF, QColor(255, 0, 0)},
        {0x00FF00, QColor(0, 255, 0)},
        {0xFF0000, QColor(0, 0, 255)},
        {0xE1F0FF, QColor(0xFF, 0xF0, 0xE1)},
        {0x246BFF, QColor(0xFF, 0x6B, 0x24)},
        {wincolor::WindowText, QColor(0, 0, 0)},
        {wincolor::InfoBk, QColor(255, 255, 225)},
        {wincolor::GradientInactiveCaption, QColor(215, 228, 242)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.win);
        EXPECT_EQ(WinColorToQColor(c.win), c.color);
        // A system colour is a marker for an entry of the colour table. The way back starts from a
        // bare QColor, which no longer tells which marker it came from, so only plain colours make
        // the round trip.
        if (!IsWinSystemColor(c.win)) {
            EXPECT_EQ(QColorToWinColor(c.color), c.win) << "round trip";
        }
    }
    // Markers that are no colour.
    EXPECT_FALSE(WinColorToQColor(wincolor::None).isValid());
    // A system index without a colour gives an invalid QColor and not black, so a caller can tell
    // the two apart.
    EXPECT_FALSE(WinColorToQColor(wincolor::system(200)).isValid());
    // The invalid colour maps back to None, which makes None survive a conversion in both
    // directions.
    EXPECT_EQ(QColorToWinColor(QColor()), wincolor::None);
}

// The flag and text go in as if the editor had already rejected the input, and the validator may
// only withdraw that. "-" alone is accepted, so that typing a negative amount can begin; "--",
// "-1x" and an empty text stay errors.
TEST_F(GridStylesTest, LoneMinusIsNoErrorInTheElevenDigitAmount)
{
    struct Case {
        const char *display;
        bool errorAfter;
    } cases[] = {{"-", false}, {"--", true}, {"-1x", true}, {"", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.display);
        QVariant value = QString::fromLatin1(c.display);
        QString errorText = QStringLiteral("invalid");
        bool error = true;
        cxEditRepo_Curr_Kingaku11PropertiesValidate(nullptr, value, errorText, error);
        EXPECT_EQ(error, c.errorAfter);
        EXPECT_EQ(errorText.isEmpty(), !c.errorAfter);
        // This validator decides about the error only; the text is handed back unchanged in all
        // four cases.
        EXPECT_EQ(value.toString(), QString::fromLatin1(c.display));
    }
    const TEditRepoItem &item = cxEditRepository1.Item(QStringLiteral("cxEditRepo_Curr_Kingaku11"));
    // Calling the function directly does not show that the grid uses it, so the item's handler is
    // compared with the same function.
    EXPECT_EQ(item.OnValidate, &cxEditRepo_Curr_Kingaku11PropertiesValidate);
}

// Out-of-range or unreadable input is replaced and its error withdrawn: "100.1" becomes "100",
// "-5" and "abc" become "0". Values already between 0 and 100, both ends included, pass through
// with the incoming error left as it was.
TEST_F(GridStylesTest, RatioWithFloorIsClampedToZeroToHundred)
{
    struct Case {
        const char *display;
        const char *after;
        bool errorCleared;
    } cases[] = {
        {"120", "100", true}, {"100.1", "100", true}, {"-5", "0", true}, {"abc", "0", true},
        {"0", "0", false},    {"55.5", "55.5", false}, {"100", "100", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.display);
        QVariant value = QString::fromLatin1(c.display);
        QString errorText = QStringLiteral("invalid");
        bool error = true;
        cxEditRepo_Curr_WariaiP1_PlusPropertiesValidate(nullptr, value, errorText, error);
        EXPECT_EQ(value.toString(), QString::fromLatin1(c.after));
        // error enters as true, so it is still true exactly where nothing was corrected; for
        // "55.5" the text "invalid" remains too.
        EXPECT_EQ(error, !c.errorCleared);
        EXPECT_EQ(errorText.isEmpty(), c.errorCleared);
    }
}

// The input masks leave a blank where a leading digit is missing. The validator turns blanks into
// zeros, so " 1/ 2/ 3" becomes "01/02/03" and "24/ 4/15" becomes "24/04/15". Complete or empty
// input is left alone.
TEST_F(GridStylesTest, DateMasksGetTheirLeadingZeros)
{
    struct Case {
        const char *display;
        const char *after;
        bool changed;
    } cases[] = {
        {" 1/ 2/ 3", "01/02/03", true}, // six-digit mask
        {" 3/ 1", "03/01", true},       // four-digit mask
        {" 7", "07", true},             // two-digit mask
        {"12/31", "12/31", false},
        {"24/ 4/15", "24/04/15", true},
        {"", "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.display);
        QVariant value = QString::fromLatin1(c.display);
        QString errorText = QStringLiteral("invalid");
        bool error = true;
        cxEditRepo_Text_Hizuke6PropertiesValidate(nullptr, value, errorText, error);
        EXPECT_EQ(value.toString(), QString::fromLatin1(c.after));
        // The error is withdrawn only if a blank was filled. For "12/31" and for the empty text
        // the flag keeps its incoming value.
        EXPECT_EQ(error, !c.changed);
    }
    // One function serves the masks of six, four and two digits, so a change made for one of them
    // reaches the other two items.
    for (const char *name : {"cxEditRepo_Text_Hizuke6", "cxEditRepo_Text_Hizuke4", "cxEditRepo_Text_Hizuke2"})
        EXPECT_EQ(cxEditRepository1.Item(QString::fromLatin1(name)).OnValidate,
                  &cxEditRepo_Text_Hizuke6PropertiesValidate)
            << name;
}

TEST_F(GridStylesTest, OperatorColoursAndFontReachTheStyles)
{
    QFont font(QStringLiteral("Noto Sans CJK JP"));
    font.setPointSize(11);
    font.setBold(true);
    SystemDef.NowFont = &font;
    // Nine different values, so that two colours swapped on their way to the styles cannot go
    // unnoticed.
    SystemDef.ColHeaderColor = 0x111111;
    SystemDef.ColHeaderGradColor1 = 0x222222;
    SystemDef.ColHeaderGradColor2 = 0x333333;
    SystemDef.RowHeaderColor = 0x444444;
    SystemDef.ClientColor = 0x555555;
    SystemDef.ClientColor1 = 0x666666;
    SystemDef.ClientColor2 = 0x777777;
    SystemDef.TotalColor = 0x888888;
    SystemDef.ActiveColor = 0x999999;
    ApplySysDefToGridStyles(SystemDef);
    // font is local to this test and is gone before TearDown runs, so the pointer is dropped here.
    // The font checks further down also show that the styles hold their own data and do not read
    // through SystemDef.NowFont.
    SystemDef.NowFont = nullptr;

    TGridStyleRepository &r = cxStyleRepository1;
    const QList<QPair<TGridStyle *, qint32>> colours = {
        {&r.cxStyleTitle, 0x111111},     {&r.cxStyleTitleTop, 0x222222},  {&r.cxStyleTitleEnd, 0x333333},
        {&r.cxStyleTitleRow, 0x444444},  {&r.cxStyleMeisai, 0x555555},    {&r.cxStyleMeisaiOdd, 0x666666},
        {&r.cxStyleMeisaiEven, 0x777777}, {&r.cxStyleGokei, 0x888888},    {&r.cxStyleSelect, 0x999999},
        {&r.cxStyleInactive, wincolor::GradientInactiveCaption},
        // Not operator colours: they keep their design-time values.
        {&r.cxStyleHason, wincolor::Red}, {&r.cxStyleTouka, wincolor::Green},
    };
    for (const auto &[style, colour] : colours)
        EXPECT_EQ(style->Color, colour) << style->Name.toStdString();
    // The font goes to every style in the repository, including those whose colour the operator
    // cannot choose.
    for (TGridStyle *s : r.Styles()) {
        SCOPED_TRACE(s->Name.toStdString());
        EXPECT_TRUE(s->FontAssigned);
        EXPECT_EQ(s->Font.Name, QStringLiteral("Noto Sans CJK JP"));
        EXPECT_EQ(s->Font.Size, 11);
        EXPECT_TRUE(s->Font.Bold);
    }
    // The title end keeps its own text colour.
    EXPECT_EQ(r.cxStyleTitleEnd.FontColor, wincolor::HighlightText);
    EXPECT_EQ(r.cxStyleMeisaiOdd.FontColor, wincolor::WindowText);
}

// With no operator font set, the call still applies the colours but leaves the fonts alone.
// cxStyleTitle keeps its design font, and cxStyleMeisaiOdd, which has none assigned, must not be
// marked as having one.
TEST_F(GridStylesTest, WithoutAnOperatorFontTheDesignFontStays)
{
    SystemDef.ColHeaderColor = 0x123456;
    ApplySysDefToGridStyles(SystemDef);
    EXPECT_EQ(cxStyleRepository1.cxStyleTitle.Font.Name, QStringLiteral("Segoe UI"));
    EXPECT_EQ(cxStyleRepository1.cxStyleTitle.Font.Height, -12);
    EXPECT_FALSE(cxStyleRepository1.cxStyleMeisaiOdd.FontAssigned);
    EXPECT_EQ(cxStyleRepository1.cxStyleTitle.Color, 0x123456);
}

// With merva at 0 the modes are ignored and the lengths are 4, 4, 4 and 6. Otherwise each code
// takes its own mode. The Syohyo length follows the cost-unit mode only while KobetuGenka_Use is
// 1: vqkbLen5 gives 5 and vqkbLen3 gives 3, but with use 0 the same vqkbLen5 gives 6.
TEST_F(GridStylesTest, CodeItemsTakeTheDataSetsDigits)
{
    struct Case {
        const char *what;
        int merva;
        TVqKamokuCodeLen k, h, b;
        int kobetuUse;
        TVqKobetuGenkaCodeLen kobetuLen;
        int kcode, hcode, bcode, syohyo;
    } cases[] = {
        {"standard edition ignores the modes", 0, vqkcLen2, vqkcLen3, vqkcLen2, 1, vqkbLen5, 4, 4, 4, 6},
        {"partner 2/3/4 digits", 1, vqkcLen2, vqkcLen3, vqkcLen4, 0, vqkbLen5, 2, 3, 4, 6},
        {"partner cost units", 2, vqkcLen4, vqkcLen4, vqkcLen3, 1, vqkbLen5, 4, 4, 3, 5},
        {"partner cost units of 3", 1, vqkcLen4, vqkcLen2, vqkcLen4, 1, vqkbLen3, 4, 2, 4, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TACCINF acc;
        acc.KCodeLenMode = c.k;
        acc.HCodeLenMode = c.h;
        acc.BCodeLenMode = c.b;
        acc.KobetuGenka_Use = c.kobetuUse;
        acc.KobetuGenkaLenMode = c.kobetuLen;
        SetEditRepoCodeLengths(acc, c.merva);
        // Looks the item up anew on each call, after SetEditRepoCodeLengths has run, so it reads
        // the length now in force.
        auto len = [](const char *name) { return cxEditRepository1.Item(QString::fromLatin1(name)).MaxLength; };
        EXPECT_EQ(len("cxEditRepo_Text_KCODE"), c.kcode);
        EXPECT_EQ(len("cxEditRepo_Text_HCODE"), c.hcode);
        EXPECT_EQ(len("cxEditRepo_Text_BCODE"), c.bcode);
        EXPECT_EQ(len("cxEditRepo_Text_Syohyo"), c.syohyo);
        // The SCODE item is no part of the switch and keeps 2 digits in every case.
        EXPECT_EQ(len("cxEditRepo_Text_SCODE"), 2);
    }
}

TEST_F(GridStylesTest, EraItemListsTheSignsNewestFirst)
{
    TGengoArray table = BuiltinGengoTable();
    TGengoRec next;
    next.Name = QStringLiteral("新元号");
    next.Sign = QStringLiteral("N");
    next.StartDate = TDateTime::encode(2090, 1, 1);
    next.YearOffSet = 2090;
    // The table runs from the newest era to the oldest, so a new era goes in front. The combo list
    // copies that order: N first, then R, and M still last.
    table.prepend(next);
    SetGengoComboItems(table);
    const QStringList items = cxEditRepository1.Item(QStringLiteral("cxEditRepo_Combo_Gengo")).Items;
    // An ASSERT, because first(), at(1) and last() below need a filled list.
    ASSERT_EQ(items.size(), table.size());
    EXPECT_EQ(items.first(), QStringLiteral("N"));
    EXPECT_EQ(items.at(1), QStringLiteral("R"));
    EXPECT_EQ(items.last(), QStringLiteral("M"));
}

// The picture number is not always the value: Kyouyu maps 0 to 1 and 1 to 0, and the value -1
// gives picture 0 in Hyouka but 2 in Hyouka2.
TEST_F(GridStylesTest, ImageItemsMapValuesToPictures)
{
    struct Case {
        const char *item;
        QVariant value;
        int image;
    } cases[] = {
        {"cxEditRepo_Image_Kyouyu", 0, 1},      {"cxEditRepo_Image_Kyouyu", 1, 0},
        {"cxEditRepo_Image_Lock", 1, 2},        {"cxEditRepo_Image_CloudShare", 1, 3},
        {"cxEditRepo_Image_Syouhyou", 1, 7},    {"cxEditRepo_Image_Fusen", 3, 3},
        {"cxEditRepo_Image_Hyouka", -1, 0},     {"cxEditRepo_Image_Hyouka2", -1, 2},
        {"cxEditRepo_Image_Boolean_noDisplay", true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.item);
        const TEditRepoItem *item = cxEditRepository1.Find(QString::fromLatin1(c.item));
        ASSERT_NE(item, nullptr);
        // Stays -1 if no entry carries the value, which no expected picture number equals. The
        // loop does not stop at a match, so with duplicate values the last entry would count.
        int found = -1;
        for (const TImageComboEntry &e : item->Images) {
            if (e.Value == c.value)
                found = e.ImageIndex;
        }
        EXPECT_EQ(found, c.image);
    }
    // Two lookups for two needs: Find answers an unknown name with null, while Item returns a
    // reference and therefore has to throw.
    EXPECT_EQ(cxEditRepository1.Find(QStringLiteral("cxEditRepo_NoSuchItem")), nullptr);
    EXPECT_THROW(cxEditRepository1.Item(QStringLiteral("cxEditRepo_NoSuchItem")), std::out_of_range);
}

} // namespace
