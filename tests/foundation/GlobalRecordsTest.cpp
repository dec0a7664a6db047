/*
 * Dirties the process-wide records and checks that a reset brings back their start-up values, then
 * tests the small container and record types those records are built from. The fixture drives the
 * first part: each of its tests starts after a fill and a reset, so it sees what resetGlobals does
 * and not what static initialisation left behind. Two tables of member pointers let the fill and
 * the check walk the same fields of SystemDef. The remaining suites use no fixture, because they
 * work on local values or on the shared encoding objects.
 */
#include "foundation/GlobalRecords.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <utility>
#include <vector>

namespace {

// Every text field of the system settings; before log-on all must be empty.
const std::vector<std::pair<const char *, QString TSystemDef::*>> kSystemDefTexts = {
    {"APPINI", &TSystemDef::APPINI}, {"SYSUSER", &TSystemDef::SYSUSER},
    {"SYSTEM", &TSystemDef::SYSTEM}, {"USER", &TSystemDef::USER},
    {"APPDATA", &TSystemDef::APPDATA}, {"ROOT", &TSystemDef::ROOT},
    {"EXEPATH", &TSystemDef::EXEPATH}, {"FORM", &TSystemDef::FORM},
    {"IMAGE", &TSystemDef::IMAGE}, {"HELP", &TSystemDef::HELP},
    {"SQL", &TSystemDef::SQL}, {"CONF", &TSystemDef::CONF},
    {"INI", &TSystemDef::INI}, {"LOG", &TSystemDef::LOG},
    {"APPTEMP", &TSystemDef::APPTEMP}, {"TEMP", &TSystemDef::TEMP},
    {"TEMP_IMAGE", &TSystemDef::TEMP_IMAGE}, {"PROGRAMFILES", &TSystemDef::PROGRAMFILES},
    {"EVIEW_DATA", &TSystemDef::EVIEW_DATA}, {"IBPATHDEF", &TSystemDef::IBPATHDEF},
    {"IBPATHDAT", &TSystemDef::IBPATHDAT}, {"SERVERNAME", &TSystemDef::SERVERNAME},
    {"IBUSER", &TSystemDef::IBUSER}, {"PASWORD", &TSystemDef::PASWORD},
    {"ROLE", &TSystemDef::ROLE}, {"SERIAL", &TSystemDef::SERIAL},
    {"PCNAME", &TSystemDef::PCNAME}, {"OPNAME", &TSystemDef::OPNAME},
    {"OPSCODE", &TSystemDef::OPSCODE}, {"DEFOPSCODE", &TSystemDef::DEFOPSCODE},
    {"USERNAME", &TSystemDef::USERNAME}, {"POST", &TSystemDef::POST},
    {"ADD1", &TSystemDef::ADD1}, {"ADD2", &TSystemDef::ADD2},
    {"TEL", &TSystemDef::TEL}, {"MAIL", &TSystemDef::MAIL},
    {"FontName", &TSystemDef::FontName}, {"PrinterName", &TSystemDef::PrinterName},
    {"SSTR", &TSystemDef::SSTR}, {"AppName", &TSystemDef::AppName},
    {"AppPsName", &TSystemDef::AppPsName}, {"AppNameA", &TSystemDef::AppNameA},
    {"AppVersion", &TSystemDef::AppVersion}, {"DataVersion", &TSystemDef::DataVersion},
    {"ZenkaiDrive", &TSystemDef::ZenkaiDrive}, {"OneTimeDataPath", &TSystemDef::OneTimeDataPath},
    {"Jimusho", &TSystemDef::Jimusho}, {"JimushoAddr", &TSystemDef::JimushoAddr},
    {"JimushoTel", &TSystemDef::JimushoTel}, {"SisanhyoTitle", &TSystemDef::SisanhyoTitle},
    {"IBPATHDAT_Kyoyu", &TSystemDef::IBPATHDAT_Kyoyu}, {"SERVER_TEMP", &TSystemDef::SERVER_TEMP},
    {"Sisanhyo2KiTitle", &TSystemDef::Sisanhyo2KiTitle},
};

// Kept apart from the text table because these members are arrays indexed from 1 to 3, not single
// strings. A member pointer names the field without binding it to an object, so the loops apply it
// to SystemDef with .* each time.
const std::vector<TSubTitles TSystemDef::*> kSubTitles = {
    &TSystemDef::SisanhyoSubTitle_BS, &TSystemDef::SisanhyoSubTitle_Sisan,
    &TSystemDef::SisanhyoSubTitle_Fusai, &TSystemDef::SisanhyoSubTitle_PL,
    &TSystemDef::SisanhyoSubTitle_Hanbai};

// Puts a value into every global so that a reset has something to undo.
void dirtyEverything()
{
    // Each field gets its own name plus a suffix, for example "APPINI-set". No field can stay
    // empty this way, so one that the reset forgets fails the isEmpty check later.
    for (const auto &[name, field] : kSystemDefTexts)
        SystemDef.*field = QString::fromLatin1(name) + QStringLiteral("-set");
    // The parentheses are needed because [] binds tighter than .*; without them the subscript
    // would apply to the member pointer. Only element 2 is filled, while the check reads all
    // three.
    for (auto field : kSubTitles)
        (SystemDef.*field)[2] = QStringLiteral("sub");
    SystemDef.GROUPID = 10000;
    SystemDef.OPCODE = 7;
    SystemDef.GOGLOBAL = true;
    SystemDef.NengoSwitch = 1;
    // Has to differ from the value after a reset, which is vqkcLen4 and not a neutral zero. The
    // same holds for DbPort and DbCharSet below, whose start values are 3051 and "UTF8".
    SystemDef.KCodeLenMode = vqkcLen3;
    SystemDef.ImpCtrl_Jisyo = {1, 1};
    // These AccInf members are a sample across kinds: a text, a date, and elements of a flag, a
    // text and a rate array. The start-up test compares the whole record with a fresh TACCINF, so
    // a member added here needs no check of its own.
    AccInf.SHOUGOU = QStringLiteral("株式会社テスト");
    AccInf.KISHU = TDateTime::encode(2024, 4, 1);
    AccInf.UseZeiritu[4] = true;
    AccInf.PASWORD2[5] = QStringLiteral("x");
    AccInf.OLD_TAX_RATE[0] = Currency::fromUnits(5);
    AppType = vqatSBC;
    SeihinKbn = 3;
    MervaDataFlg = 1;
    SbcKind = 2;
    DataAccessKbn = 1;
    IBFatalErrorFlg = true;
    DataVersionText = QStringLiteral("17.0.0");
    SwkUpList.append(TSWKUPREC{1, 2, 3, 4});
    DbPort = 1;
    DbCharSet = QStringLiteral("NONE");
    SharedStrings << QStringLiteral("scratch");
    // Both format records are altered, one in a pattern and one in a separator, so that the reset
    // has to restore each of them.
    JpFormatSettings.ShortDateFormat = QStringLiteral("dd.MM.yyyy");
    FormatSettings.DateSeparator = u'.';
}

// Gives each test globals that were filled and then reset. A new global belongs in dirtyEverything
// as well as in a check, since a check alone would also pass if the reset never touched it.
class GlobalRecordsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: reset first and fill second would hand the tests the dirty values.
        dirtyEverything();
        resetGlobals();
    }
    // Suites that run later in the same process share these globals, so whatever a test body
    // changed is undone here.
    void TearDown() override { resetGlobals(); }
};

TEST_F(GlobalRecordsTest, EveryTextOfSystemDefIsEmptyBeforeLogOn)
{
    // The field name is streamed into the failure text, because the expression itself reads the
    // same for every entry.
    for (const auto &[name, field] : kSystemDefTexts)
        EXPECT_TRUE((SystemDef.*field).isEmpty()) << name;
    for (auto field : kSubTitles) {
        // Runs from 1 to 3 because index 0 throws std::out_of_range on this type.
        for (int i = 1; i <= 3; ++i)
            EXPECT_TRUE((SystemDef.*field)[i].isEmpty());
    }
    EXPECT_EQ(SystemDef.GROUPID, 0);
    EXPECT_EQ(SystemDef.OPCODE, 0);
    EXPECT_FALSE(SystemDef.GOGLOBAL);
    EXPECT_EQ(SystemDef.NengoSwitch, 0);
    EXPECT_EQ(SystemDef.KCodeLenMode, vqkcLen4);
    EXPECT_EQ(SystemDef.ImpCtrl_Jisyo, (TImpCtrlPair{0, 0}));
    // dirtyEverything leaves this pointer alone, so the line shows only that it is null after a
    // reset.
    EXPECT_EQ(SystemDef.DefaultFont, nullptr);
}

TEST_F(GlobalRecordsTest, StartUpValuesOfTheModule)
{
    EXPECT_EQ(AppType, vqatSA);
    // Pins the number behind the enumerator as well as the enumerator, so reordering the enum
    // fails here.
    EXPECT_EQ(static_cast<int>(AppType), 0);
    EXPECT_EQ(SeihinKbn, 0);
    EXPECT_EQ(MervaDataFlg, 0);
    EXPECT_EQ(SbcKind, 0);
    EXPECT_EQ(DataAccessKbn, 0);
    EXPECT_FALSE(IBFatalErrorFlg);
    EXPECT_TRUE(DataVersionText.isEmpty());
    EXPECT_TRUE(SwkUpList.isEmpty());
    EXPECT_EQ(DbPort, 3051);
    EXPECT_EQ(DbCharSet, QStringLiteral("UTF8"));
    EXPECT_TRUE(SharedStrings.isEmpty());
    // The two byte order marks are not touched by the fill; they are checked as plain values of
    // the module.
    EXPECT_EQ(Utf16BomChar, u'\uFEFF');
    EXPECT_EQ(Utf8Preamble, QByteArray("\xEF\xBB\xBF"));
    EXPECT_TRUE(AccInf == TACCINF{});
}

// The two records share separators and time patterns and differ only in the letter case of the
// date patterns: "yyyy/MM/dd" for the process, "YYYY/MM/DD" for reading. Merging them into one
// would fail one of the two cases.
TEST_F(GlobalRecordsTest, FormatSettingsOfTheProcessAndForReadingDates)
{
    struct Case {
        const char *what;
        // A reference, so the table looks at the live global and makes no copy of it.
        const TFormatSettings &fs;
        QChar dateSep, timeSep;
        QString shortDate, longDate, shortTime, longTime;
    };
    const Case cases[] = {
        {"process", FormatSettings, u'/', u':', QStringLiteral("yyyy/MM/dd"),
         QStringLiteral("yyyy年MM月dd日"), QStringLiteral("hh:mm"), QStringLiteral("hh:mm:ss")},
        {"reading", JpFormatSettings, u'/', u':', QStringLiteral("YYYY/MM/DD"),
         QStringLiteral("YYYY年MM月DD日"), QStringLiteral("hh:mm"), QStringLiteral("hh:mm:ss")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.fs.DateSeparator, c.dateSep);
        EXPECT_EQ(c.fs.TimeSeparator, c.timeSep);
        EXPECT_EQ(c.fs.ShortDateFormat, c.shortDate);
        EXPECT_EQ(c.fs.LongDateFormat, c.longDate);
        EXPECT_EQ(c.fs.ShortTimeFormat, c.shortTime);
        EXPECT_EQ(c.fs.LongTimeFormat, c.longTime);
    }
}

// Fills a number, a text, an array element and a flag of the open data set, and expects the single
// call to clear them without a full resetGlobals.
TEST_F(GlobalRecordsTest, ClearAccInfDropsTheOpenDataSet)
{
    AccInf.NENDO = 2024;
    AccInf.DataPassword = QStringLiteral("secret");
    AccInf.KISHU_A[2] = TDateTime::encode(2022, 4, 1);
    AccInf.GassanDataKbn = 2;
    ClearAccInf();
    EXPECT_EQ(AccInf.NENDO, 0);
    EXPECT_TRUE(AccInf.DataPassword.isEmpty());
    EXPECT_TRUE(AccInf.KISHU_A[2].isZero());
    EXPECT_EQ(AccInf.GassanDataKbn, 0);
}

TEST(TextEncodingTest, EncodingsConvertByTheirCodePage)
{
    // "髙" and "①" exist only in the Windows form of code page 932.
    const QString text = QStringLiteral("A髙①－");
    EXPECT_EQ(SjisEncoding().codePage(), 932);
    EXPECT_EQ(Utf8Encoding().codePage(), 65001);
    // Byte by byte: "A" is 41, "髙" is FB FC, "①" is 87 40 and the full-width minus is 81 7C. An
    // encoder for plain Shift_JIS would not produce the middle four bytes.
    EXPECT_EQ(SjisEncoding().getBytes(text), QByteArray("A\xFB\xFC\x87\x40\x81\x7C"));
    EXPECT_EQ(Utf8Encoding().getBytes(text), text.toUtf8());
    // The way back matters most for the minus: 81 7C has to return as the full-width sign U+FF0D
    // that went in, and not as U+2212.
    EXPECT_EQ(SjisEncoding().getString(SjisEncoding().getBytes(text)), text);
    EXPECT_EQ(Utf8Encoding().getString(text.toUtf8()), text);
    EXPECT_EQ(Utf8Encoding().preamble(), Utf8Preamble);
    // Only UTF-8 has a byte order mark here; code page 932 has none, so its preamble is empty and
    // not an error.
    EXPECT_TRUE(SjisEncoding().preamble().isEmpty());
    // One instance each for the whole process.
    EXPECT_EQ(&Utf8Encoding(), &Utf8Encoding());
    EXPECT_EQ(&SjisEncoding(), &SjisEncoding());
}

// The index runs over both bounds inclusively, so the size is 19 - (-32) + 1 = 52. Index -32 is
// the first element in memory order and 19 the last.
TEST(RangeArrayTest, PeriodArraysSpanMinus32To19)
{
    TPeriodAmounts a;
    EXPECT_EQ(a.size(), 52u);
    a[-32] = Currency::fromUnits(1);
    a[19] = Currency::fromUnits(2);
    a[0] = Currency::fromUnits(3);
    EXPECT_EQ(a[-32], Currency::fromUnits(1));
    EXPECT_EQ(a[19], Currency::fromUnits(2));
    // Iteration starts at the lowest index and not at 0; element 0 holds 3, so a wrong offset
    // would show up here.
    EXPECT_EQ(*a.begin(), Currency::fromUnits(1));
    EXPECT_EQ(*(a.end() - 1), Currency::fromUnits(2));
    // The nearest index outside on each side. Both the writable and the const subscript have to
    // check the range, hence std::as_const in the second line.
    for (int bad : {-33, 20}) {
        EXPECT_THROW(a[bad], std::out_of_range) << bad;
        EXPECT_THROW(std::as_const(a)[bad], std::out_of_range) << bad;
    }
    a.clear();
    EXPECT_EQ(a, TPeriodAmounts{});
}

// With a lower bound of 1, begin() is t[1]. Both 0 and 4 are rejected, so a zero-based loop over a
// sub-title array throws at once.
TEST(RangeArrayTest, OneBasedSubTitles)
{
    TSubTitles t;
    t[1] = QStringLiteral("a");
    t[3] = QStringLiteral("c");
    EXPECT_EQ(*t.begin(), QStringLiteral("a"));
    EXPECT_THROW(t[0], std::out_of_range);
    EXPECT_THROW(t[4], std::out_of_range);
}

// Starts with Houjin and Bumon, takes Houjin out and puts Siten in. The two absent members are
// tested as well, so a set that answered true for everything would fail.
TEST(EnumSetTest, MembersByOrdinal)
{
    TVqSitenListSet s{vqslHoujin, vqslBumon};
    EXPECT_TRUE(s.contains(vqslHoujin));
    EXPECT_FALSE(s.contains(vqslGroup));
    EXPECT_FALSE(s.contains(vqslSiten));
    EXPECT_TRUE(s.contains(vqslBumon));
    s.exclude(vqslHoujin);
    s.include(vqslSiten);
    EXPECT_FALSE(s.contains(vqslHoujin));
    EXPECT_TRUE(s.contains(vqslSiten));
    s.clear();
    EXPECT_TRUE(s.empty());
}

// Writes to far corners of the record, namely the lowest period, a nested array, a sub-record and
// a list, then assigns a fresh TBALANCE. A member without a default initialiser could survive that
// unnoticed otherwise.
TEST(RecordDefaultsTest, TrialBalanceLineStartsCleared)
{
    TBALANCE line;
    line.KARSUM[-32] = Currency::fromUnits(9);
    line.PROYOSAN[2][15] = Currency::fromUnits(9);
    line.BUMON.HAIBUNRITU[19] = Currency::fromUnits(9);
    line.HOJOUTIWAKE.append(THOJOUTIWAKE{});
    line = TBALANCE{};
    EXPECT_TRUE(line.KARSUM[-32].isZero());
    EXPECT_TRUE(line.PROYOSAN[2][15].isZero());
    EXPECT_TRUE(line.BUMON.HAIBUNRITU[19].isZero());
    EXPECT_TRUE(line.HOJOUTIWAKE.isEmpty());
    // The outer index of the nested array is checked on its own, before any inner index is given.
    EXPECT_THROW(line.PROYOSAN[3], std::out_of_range);
    EXPECT_THROW(line.YOSAN[20], std::out_of_range);
}

} // namespace
