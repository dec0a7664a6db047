/*
 * Checks the global table of product names, folders, files and colours, and how application
 * information replaces it. SetProductConstants writes a TAppInfoRec into ProductConst,
 * ResetProductConstants brings the built-in values back, and MervaDataFlg decides whether the
 * partner colours are used. The tests share these globals, so they are reset around each test. The
 * last tests cover the number pattern that template names are built with and two small name
 * tables.
 */
#include "foundation/ProductConstants.h"

#include "foundation/AppInfo.h"
#include "foundation/GlobalRecords.h"

#include <gtest/gtest.h>

namespace {

// The tests in this fixture write to ProductConst and one also to MervaDataFlg, both of which
// outlive a test.
class ProductConstantsTest : public ::testing::Test {
protected:
    // Reset before as well as after, so that a test neither inherits changed globals nor leaves
    // them to the next one.
    void SetUp() override { resetGlobals(); }
    void TearDown() override { resetGlobals(); }

    // Application information whose every value differs from the built-in one.
    static TAppInfoRec customInfo()
    {
        // Starts from the defaults, so a field that is not set below still holds a valid value.
        TAppInfoRec info;
        SetDefaultAppInfo(info);
        info.OEM = QStringLiteral("Other");
        info.CompanyName = QStringLiteral("maker");
        info.CompanyURL = QStringLiteral("https://maker.example.invalid/");
        info.Since = QStringLiteral("2001-2030");
        info.AppName = QStringLiteral("otherapp");
        info.HomeDir = QStringLiteral("maker\\otherapp");
        info.ShareDir = QStringLiteral("othershare");
        info.ServerDir = QStringLiteral("\\otherapp\\data");
        info.ServerTempDir = QStringLiteral("\\otherapp\\temp");
        info.DataDefFile = QStringLiteral("otherdef.fdb");
        info.DataFile = QStringLiteral("other.fdb");
        info.DataBackupFile = QStringLiteral("other.fbk");
        // A pattern, not a file name: the number of the kind takes the place of %d.
        info.DataInitFile = QStringLiteral("tpl_%d.fbk");
        info.DataIniFile = QStringLiteral("other.ini");
        info.EChoboDir = QStringLiteral("otherview");
        info.MorlidexDir = QStringLiteral("maker\\compass");
        info.ZoziveroDataDir = QStringLiteral("cash");
        info.ZoziveroDataBackupFile = QStringLiteral("cash.fbk");
        // A number here, but the constants expose it as the flag OptionBlind.
        info.ZoziveroBlind = 1;
        info.DataListCnt = 300;
        return info;
    }
};

TEST_F(ProductConstantsTest, BuiltInValues)
{
    // A reference to the global, not a copy, so the checks read the live table.
    const TProductConstants &c = ProductConst;
    EXPECT_EQ(c.CompanyName, QStringLiteral("zembra"));
    EXPECT_EQ(c.AppName, QStringLiteral("zovizavidiv2"));
    EXPECT_EQ(c.HomeDir, QStringLiteral("zembra\\zovizavidiv2"));
    EXPECT_EQ(c.EChoboDir, QStringLiteral("tvxview"));
    EXPECT_EQ(c.MorlidexDir, QStringLiteral("zembra\\Morlidex"));
    EXPECT_EQ(c.ShareDir, QStringLiteral("zovizavidiv2"));
    EXPECT_EQ(c.ServerDir, QStringLiteral("\\zovizavidiv2\\data"));
    EXPECT_EQ(c.ServerTempDir, QStringLiteral("\\zovizavidiv2\\temp"));
    EXPECT_EQ(c.DataDefFile, QStringLiteral("tvaccdef2.fdb"));
    EXPECT_EQ(c.DataFile, QStringLiteral("tvacc2.fdb"));
    EXPECT_EQ(c.DataBackupFile, QStringLiteral("tvacc2.fbk"));
    EXPECT_EQ(c.DataIniFile, QStringLiteral("tvacc2.ini"));
    EXPECT_EQ(c.EChoboExe, QStringLiteral("tvxview6.exe"));
    EXPECT_EQ(c.ZoziveroDataDir, QStringLiteral("cb_data"));
    EXPECT_EQ(c.ZoziveroDataBackupFile, QStringLiteral("tvcashbook.fbk"));
    EXPECT_EQ(c.DataBackupFile2, QStringLiteral("tvacc2.fbk"));
    EXPECT_EQ(c.DataListCnt, 120);
    EXPECT_FALSE(c.OptionBlind);
    // Six kinds have a template. 12 stands for an unknown kind and gives an empty name.
    const std::pair<int, const char *> templates[] = {
        {11, "init_acc11.fbK"}, {21, "init_acc21.fbK"}, {22, "init_acc22.fbK"},
        {23, "init_acc23.fbK"}, {24, "init_acc24.fbK"}, {31, "init_acc31.fbK"}, {12, ""}};
    for (const auto &[kind, name] : templates)
        EXPECT_EQ(c.dataInitFile(kind), QString::fromLatin1(name)) << kind;
    // These three slots are the ones the partner edition replaces, so their normal values are
    // pinned here.
    EXPECT_EQ(c.Colors[6], 0xE1F0FF);
    EXPECT_EQ(c.Colors[7], 0x8EC7FF);
    EXPECT_EQ(c.Colors[8], 0x246BFF);
}

TEST_F(ProductConstantsTest, ApplicationInformationReplacesTheConstants)
{
    // The expected values are read from info and not written out again, so each check says which
    // field feeds which constant.
    const TAppInfoRec info = customInfo();
    SetProductConstants(info);
    const TProductConstants &c = ProductConst;
    EXPECT_EQ(c.CompanyName, info.CompanyName);
    EXPECT_EQ(c.CompanyURL, info.CompanyURL);
    EXPECT_EQ(c.Since, info.Since);
    EXPECT_EQ(c.AppName, info.AppName);
    EXPECT_EQ(c.HomeDir, info.HomeDir);
    EXPECT_EQ(c.ShareDir, info.ShareDir);
    EXPECT_EQ(c.ServerDir, info.ServerDir);
    EXPECT_EQ(c.ServerTempDir, info.ServerTempDir);
    EXPECT_EQ(c.DataDefFile, info.DataDefFile);
    EXPECT_EQ(c.DataFile, info.DataFile);
    EXPECT_EQ(c.DataBackupFile, info.DataBackupFile);
    EXPECT_EQ(c.DataIniFile, info.DataIniFile);
    EXPECT_EQ(c.EChoboDir, info.EChoboDir);
    EXPECT_EQ(c.MorlidexDir, info.MorlidexDir);
    EXPECT_EQ(c.ZoziveroDataDir, info.ZoziveroDataDir);
    EXPECT_EQ(c.ZoziveroDataBackupFile, info.ZoziveroDataBackupFile);
    EXPECT_EQ(c.DataListCnt, 300);
    EXPECT_TRUE(c.OptionBlind);
    // Never replaced.
    EXPECT_EQ(c.EChoboExe, QStringLiteral("tvxview6.exe"));
    EXPECT_EQ(c.DataBackupFile2, QStringLiteral("tvacc2.fbk"));
    // Not the partner edition: the theme colours stay.
    EXPECT_EQ(c.Colors, DefaultProductConstants().Colors);
}

// Each template name comes from the pattern, except that of kind 24.
TEST_F(ProductConstantsTest, TemplateOfKind24KeepsItsBuiltInName)
{
    struct Case {
        const char *pattern;
        int kind;
        const char *expected;
    };
    // The capital K at the end tells the names apart: "init_acc%d.fbk" gives kind 11 a small k,
    // while kind 24 still shows the built-in init_acc24.fbK. With "%.3d" kind 21 becomes 021.
    const Case cases[] = {
        {"tpl_%d.fbk", 11, "tpl_11.fbk"},     {"tpl_%d.fbk", 21, "tpl_21.fbk"},
        {"tpl_%d.fbk", 22, "tpl_22.fbk"},     {"tpl_%d.fbk", 23, "tpl_23.fbk"},
        {"tpl_%d.fbk", 31, "tpl_31.fbk"},     {"tpl_%d.fbk", 24, "init_acc24.fbK"},
        {"init_acc%d.fbk", 11, "init_acc11.fbk"}, {"init_acc%d.fbk", 24, "init_acc24.fbK"},
        {"t%.3d.fbk", 21, "t021.fbk"},        {"t%.3d.fbk", 24, "init_acc24.fbK"},
    };
    for (const Case &c : cases) {
        // Back to the built-in names in each round, so a name made from the previous pattern
        // cannot pass for a new one.
        ResetProductConstants();
        TAppInfoRec info = customInfo();
        info.DataInitFile = QString::fromLatin1(c.pattern);
        SetProductConstants(info);
        EXPECT_EQ(ProductConst.dataInitFile(c.kind), QString::fromLatin1(c.expected))
            << c.pattern << " " << c.kind;
    }
}

TEST_F(ProductConstantsTest, PartnerEditionTakesItsThemeColours)
{
    struct Case {
        std::uint8_t flag;
        bool partner;
    };
    // Flags 1 and 2 mean the partner edition, 0 and 3 do not: a test for non-zero would be wrong
    // for 3.
    for (const Case c : {Case{0, false}, Case{1, true}, Case{2, true}, Case{3, false}}) {
        ResetProductConstants();
        // The flag has to be set before the call, because SetProductConstants picks the colours
        // while it runs.
        MervaDataFlg = c.flag;
        SetProductConstants(customInfo());
        const auto &colors = ProductConst.Colors;
        if (c.partner) {
            // Slots 6 to 8 change together. Otherwise the whole colour table must equal the
            // default one.
            EXPECT_EQ(colors[6], 0xF2FFEE) << int(c.flag);
            EXPECT_EQ(colors[7], 0xD6FFC8) << int(c.flag);
            EXPECT_EQ(colors[8], 0x008000) << int(c.flag);
        } else {
            EXPECT_EQ(colors, DefaultProductConstants().Colors) << int(c.flag);
        }
        // The other colours never change.
        EXPECT_EQ(colors[0], 0xDBDBDB);
        EXPECT_EQ(colors[9], 0xFFF0E1);
        EXPECT_EQ(colors[10], 0xD3EDD9);
    }
}

TEST(FormatNumberPatternTest, ExpandsOneInteger)
{
    // The precision is a minimum of digits: "%.2d" makes 5 into 05 but leaves 123 whole, and a
    // minus is not counted, so -5 with "%.3d" is -005. The width then pads with blanks: 7 with
    // "%4.3d" is first 007, then " 007". A minus sign in the pattern pads on the right. "%%" gives
    // one percent sign, "%s" and a lone "%" at the end stay as they are, and each "%d" receives
    // the same value.
    struct Case {
        const char *pattern;
        int value;
        const char *expected;
    };
    const Case cases[] = {
        {"init_acc%d.fbk", 11, "init_acc11.fbk"},
        {"tvx%.2dcd", 5, "tvx05cd"},
        {"tvx%.2dcd", 123, "tvx123cd"},
        {"[%4d]", 7, "[   7]"},
        {"[%-4d]", 7, "[7   ]"},
        {"[%4.3d]", 7, "[ 007]"},
        {"%D", 31, "31"},
        {"%.3d", -5, "-005"},
        {"100%%_%d", 1, "100%_1"},
        {"no number", 11, "no number"},
        {"%s and %d", 3, "%s and 3"},
        {"tail%", 3, "tail%"},
        {"%d-%d", 2, "2-2"},
        {"", 11, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatNumberPattern(QString::fromLatin1(c.pattern), c.value),
                  QString::fromLatin1(c.expected))
            << c.pattern;
}

TEST(NameTablesTest, ServerBasedKindNames)
{
    // Only 1 to 3 have names. The neighbours 0 and 4, as well as -1, give an empty text and no
    // failure.
    const std::pair<int, const char *> cases[] = {
        {-1, ""}, {0, ""}, {1, "GO-Global"}, {2, "RDS"}, {3, "XenDesktop"}, {4, ""}};
    for (const auto &[kind, name] : cases)
        EXPECT_EQ(SbcKindName(kind), QString::fromLatin1(name)) << kind;
}

TEST(NameTablesTest, FunctionKeyCaptionsEndWithTheSortMarks)
{
    // 15 entries are ESC, twelve function keys and two sort marks. An ASSERT, because the lines
    // below index up to 14.
    ASSERT_EQ(FKeyCaptions.size(), 15u);
    EXPECT_EQ(FKeyCaptions[0], u"ESC:");
    // The index equals the number of the function key, as ESC takes slot 0. An entry put in
    // between would shift the captions.
    for (int f = 1; f <= 12; ++f)
        EXPECT_EQ(FKeyCaptions[f], QStringLiteral("F%1:").arg(f));
    EXPECT_EQ(FKeyCaptions[13], u"▲");
    EXPECT_EQ(FKeyCaptions[14], u"▼");
}

} // namespace
