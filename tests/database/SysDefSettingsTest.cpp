/*
 * Checks the operator settings kept in the system database: fnGetSYSDEF loads them into the global
 * SystemDef and creates missing defaults, fnPutSysdef writes them back, and smaller functions
 * handle passwords, keyed values, logon rows and the database version. Most tests prepare rows
 * directly in the copied file, connect DM, call the function, disconnect, and then read the file
 * again to see what was really stored. SystemDef and the grid styles are global, so tests reset
 * them or set them to known values wherever old contents could hide a missing load.
 */
#include "DataModuleFixture.h"

#include "database/SysDefSettings.h"
#include "foundation/GridStyles.h"

#include <QFont>

#include <functional>

namespace {

// The operator settings on a copy of the system database. The fixture's
// operator is 10012 of group 1; the template has no settings row for it.
class SysDefSettingsTest : public DataModuleTest {
protected:
    // The base set-up comes first because it provides the folder that the copy goes into. DM is
    // not connected here, so a test can still change the file beforehand.
    void SetUp() override
    {
        DataModuleTest::SetUp();
        ResetGridRepositories();
        copyDb("tvaccdef2", "def");
        m_def = local("def/tvaccdef2.fdb");
    }
    // The font check installed by a test may refer to that test's local variables, so it has to be
    // removed once the test ends.
    void TearDown() override
    {
        SetInstalledFontCheck({});
        ResetGridRepositories();
        DataModuleTest::TearDown();
    }

    // The assertion is fatal only inside this helper: after a failed connection the test itself
    // goes on.
    void connect() { ASSERT_TRUE(DM->fnAccDefConnected()); }

    QString value(const QString &sql) const
    {
        const QStringList r = rows(m_def, sql);
        return r.isEmpty() ? QStringLiteral("<none>") : r.first();
    }
    // SYSREG holds one text per operator code and setting name, so numbers are compared as strings
    // such as "1".
    QString sysReg(int opCode, const QString &name) const
    {
        return value(QStringLiteral("SELECT STEXT FROM SYSREG WHERE OPCODE=%1 AND SCODE='%2'").arg(opCode).arg(name));
    }
    QString sysDef(const char *column) const
    {
        return value(QStringLiteral("SELECT %1 FROM SYSDEF WHERE OPCODE=10012").arg(QLatin1String(column)));
    }

    // Path of the copied file. The helpers open it by this path and do not go through DM, so they
    // see committed data only.
    QString m_def;
};

// Loading for an operator without a row inserts one, adds the SYSREG settings and fills the
// record. Several defaults depend on the edition, so the whole sequence runs once per edition.
TEST_F(SysDefSettingsTest, NewOperatorGetsTheDefaultRowAndSettings)
{
    struct Case {
        const char *edition;
        // 0 selects the standard edition and 1 the partner edition; the value goes into
        // MervaDataFlg.
        std::uint8_t merva;
        int dicSwitch, dicTekAuto, dicTorAuto;
        int summaryJisyo, summaryRenso, summaryAuto, partnerAuto;
        int motochoTitle, bsKaipage, motochoSaisyu;
        TVqKamokuCodeLen bcodeLen;
    } cases[] = {
        {"standard", 0, 0, 1, 1, 1, 0, 1, 1, 0, 1, 0, vqkcLen4},
        {"partner", 1, 2, 2, 0, 0, 1, 1, 0, 1, 0, 1, vqkcLen2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.edition);
        if (c.merva == 1) {
            // A fresh copy: the first case created the operator.
            DM->IBDatabaseDEF.disconnect();
            copyDb("tvaccdef2", "def");
        }
        // Drops what the previous case loaded. The operator, path and login fields are set again
        // afterwards because connecting and loading depend on them.
        resetGlobals();
        SystemDef.OPCODE = 10012;
        SystemDef.GROUPID = 1;
        SystemDef.IBPATHDEF = QStringLiteral("X:\\def");
        SystemDef.IBUSER = QStringLiteral("SYSDBA");
        SystemDef.PASWORD = QStringLiteral("masterkey");
        // Has to be set before the load, which picks the defaults of the new row by it.
        MervaDataFlg = c.merva;
        // What the main form does at start-up in the partner edition.
        if (c.merva != 0) {
            // The two arrays run in parallel: entry i of PartnerThemeColors replaces the product
            // colour at position ThemeColorIndexes[i].
            for (std::size_t i = 0; i < ThemeColorIndexes.size(); ++i)
                ProductConst.Colors[std::size_t(ThemeColorIndexes[i])] = PartnerThemeColors[i];
        }
        connect();

        ASSERT_TRUE(fnGetSYSDEF(*DM));
        EXPECT_EQ(m_sink.count(), 0);
        DM->IBDatabaseDEF.disconnect(); // the checks read the file

        // The row as inserted.
        EXPECT_EQ(sysDef("SANKAKUPLUS"), QStringLiteral("1"));
        // Colours are stored as plain integers, so the hex value is compared in decimal: 0xDBDBDB
        // is 14408667.
        EXPECT_EQ(sysDef("COLHEADERCOLOR"), QString::number(0xDBDBDB));
        EXPECT_EQ(sysDef("NETCOLOR1"), QString::number(0xD7FFD7));
        EXPECT_EQ(sysDef("PLINECOLOR2"), QString::number(0x7900));
        EXPECT_EQ(sysDef("DICSWITCH"), QString::number(c.dicSwitch));
        EXPECT_EQ(sysDef("DICTEKAUTO"), QString::number(c.dicTekAuto));
        EXPECT_EQ(sysDef("DICTORAUTO"), QString::number(c.dicTorAuto));
        // The partner colour comes first in the array below: merva 1 gives index 0 and 0xF2FFEE,
        // merva 0 gives index 1 and 0xE1F0FF.
        const int themeIndex = c.merva ? 0 : 1;
        const int clientColor2[] = {0xF2FFEE, 0xE1F0FF};
        EXPECT_EQ(sysDef("CLIENTCOLOR2"), QString::number(clientColor2[themeIndex]));

        // The record as loaded.
        EXPECT_EQ(SystemDef.ClientColor2, clientColor2[themeIndex]);
        EXPECT_EQ(SystemDef.LineColor1, 0x7900);
        EXPECT_EQ(SystemDef.DicSwitch, c.dicSwitch);
        // In the ImpCtrl arrays index 0 is the summary field (摘要) and index 1 the business partner
        // (取引先).
        EXPECT_EQ(SystemDef.ImpCtrl_Jisyo[0], c.summaryJisyo);
        EXPECT_EQ(SystemDef.ImpCtrl_JisyoRenso[0], c.summaryRenso);
        EXPECT_EQ(SystemDef.ImpCtrl_JisyoAuto[0], c.summaryAuto);
        EXPECT_EQ(SystemDef.ImpCtrl_JisyoAuto[1], c.partnerAuto);
        EXPECT_EQ(SystemDef.MotochoTitle_OutputKbn, c.motochoTitle);
        EXPECT_EQ(SystemDef.SisanhyoBS_KaipageKbn, c.bsKaipage);
        EXPECT_EQ(SystemDef.MotochoSaisyuGyoZanOut, c.motochoSaisyu);
        EXPECT_EQ(SystemDef.BCodeLenMode, c.bcodeLen);
        EXPECT_EQ(SystemDef.SisanhyoTitle, QStringLiteral("試　算　表"));
        EXPECT_EQ(SystemDef.SisanhyoSubTitle_Hanbai[2], QStringLiteral("販売費・一般管理費"));
        EXPECT_TRUE(SystemDef.SisanhyoSubTitle_Hanbai[1].isEmpty());
        EXPECT_EQ(SystemDef.SiwakeGroupTeisei, 1);
        EXPECT_EQ(SystemDef.SystemDBVerMajor, 17);

        // Every typed setting got its row; the damage check is group-wide.
        EXPECT_EQ(sysReg(10012, QStringLiteral("試算表製造集計行出区")), QStringLiteral("1"));
        EXPECT_EQ(sysReg(10012, QStringLiteral("摘要＿自動開く区分")), QString::number(c.summaryAuto));
        // The shared row is kept under 19999 for group 1, so the operator's own code 10012 must
        // have none.
        EXPECT_EQ(sysReg(19999, QStringLiteral("データ破損チェック区")), QStringLiteral("1"));
        EXPECT_EQ(sysReg(10012, QStringLiteral("データ破損チェック区")), QStringLiteral("<none>"));
        EXPECT_EQ(SystemDef.DataHasonCheck, 1);
        // The load also fills the user codes, 20 of them.
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM USERCODE")), QStringLiteral("20"));
    }
}

// A stored 0 counts as not set and is replaced by 0xFFFFFF for the first colour and 0xBBBBBB for
// the second. Each is judged alone: 0x123456 with 0 loads as 0x123456 and 0xBBBBBB.
TEST_F(SysDefSettingsTest, StoredZeroGradientColoursFallBack)
{
    struct Case {
        int stored1, stored2, loaded1, loaded2;
    } cases[] = {
        {0, 0, 0xFFFFFF, 0xBBBBBB},
        {0x123456, 0, 0x123456, 0xBBBBBB},
        {0, 0x010101, 0xFFFFFF, 0x010101},
        {0x0000FF, 0x00FF00, 0x0000FF, 0x00FF00},
    };
    // With the row already present, the load uses it and does not insert the default colours.
    exec(m_def, QStringLiteral("INSERT INTO SYSDEF (OPCODE) VALUES (10012)"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored1);
        exec(m_def, QStringLiteral("UPDATE SYSDEF SET COLHEADERGRADCOLOR1=%1, COLHEADERGRADCOLOR2=%2 "
                                   "WHERE OPCODE=10012")
                        .arg(c.stored1)
                        .arg(c.stored2));
        connect();
        ASSERT_TRUE(fnGetSYSDEF(*DM));
        DM->IBDatabaseDEF.disconnect();
        EXPECT_EQ(SystemDef.ColHeaderGradColor1, c.loaded1);
        EXPECT_EQ(SystemDef.ColHeaderGradColor2, c.loaded2);
        // Loading also passes the colours on to the grid styles; the title's end colour is the
        // second gradient colour after the replacement.
        EXPECT_EQ(cxStyleRepository1.cxStyleTitleEnd.Color, c.loaded2);
    }
}

// Each switch is one bit of Reserve2 or Reserve4. Every table entry is tried alone in both
// directions, so two switches sharing a bit or a swapped word would show up.
TEST_F(SysDefSettingsTest, PackedSwitchesFollowTheirBits)
{
    using Field = int TSystemDef::*;
    struct Case {
        const char *name;
        Field word;
        // Counted from 1, so bit 10 (NengoSwitch) is the mask 1 << 9, which is 512.
        int bit;
        Field field;
    } cases[] = {
        {"FusainoBuKaiPage", &TSystemDef::Reserve2, 1, &TSystemDef::FusainoBuKaiPage},
        {"KessansyoSotowaku", &TSystemDef::Reserve2, 2, &TSystemDef::KessansyoSotowaku},
        {"KyoyuDataAutoCopy", &TSystemDef::Reserve4, 1, &TSystemDef::KyoyuDataAutoCopy},
        {"KyoyuListKousin", &TSystemDef::Reserve4, 2, &TSystemDef::KyoyuListKousin},
        {"SyohyoKirikae", &TSystemDef::Reserve4, 3, &TSystemDef::SyohyoKirikae},
        {"SotaiSiwakeNoHyoji", &TSystemDef::Reserve4, 4, &TSystemDef::SotaiSiwakeNoHyoji},
        {"MotochoSaisyuGyoZanOut", &TSystemDef::Reserve4, 7, &TSystemDef::MotochoSaisyuGyoZanOut},
        {"SiwakeDefHizukeHyoji", &TSystemDef::Reserve4, 8, &TSystemDef::SiwakeDefHizukeHyoji},
        {"MotochoInputModeZanHyoji", &TSystemDef::Reserve4, 9, &TSystemDef::MotochoInputModeZanHyoji},
        {"NengoSwitch", &TSystemDef::Reserve4, 10, &TSystemDef::NengoSwitch},
        {"BunsekiNendoOrder", &TSystemDef::Reserve4, 11, &TSystemDef::BunsekiNendoOrder},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TSystemDef d;
        d.*c.word = 1 << (c.bit - 1);
        UnpackSysDefFlags(d);
        // Compares all the switches, not just the one under test: the others must stay 0.
        for (const Case &other : cases)
            EXPECT_EQ(d.*other.field, other.field == c.field ? 1 : 0) << other.name;
        // This value has bits 5 and 6 of Reserve4 to itself, so no single switch may disturb it.
        EXPECT_EQ(d.BunsekiOutputGyoChosei, 0);

        TSystemDef p;
        // Both words start with bits 1 to 15 set; anything left over after packing would mean old
        // contents were kept.
        p.Reserve2 = p.Reserve4 = 0x7FFF; // rebuilt from zero
        p.*c.field = 1;
        PackSysDefFlags(p);
        EXPECT_EQ(p.*c.word, 1 << (c.bit - 1));
        EXPECT_EQ(p.*(c.word == &TSystemDef::Reserve2 ? &TSystemDef::Reserve4 : &TSystemDef::Reserve2), 0);
    }

    // A field counts as set only when it equals 1.
    TSystemDef two;
    // A 2 is not treated as true: the switch packs to 0 and its bit stays clear.
    two.SyohyoKirikae = 2;
    PackSysDefFlags(two);
    EXPECT_EQ(two.Reserve4, 0);

    // The two-bit value.
    struct Bunseki {
        int reserve4;
        int value;
    } bunseki[] = {{0, 0}, {1 << 4, 1}, {1 << 5, 2}, {(1 << 4) | (1 << 5), 1}};
    for (const Bunseki &b : bunseki) {
        TSystemDef d;
        d.Reserve4 = b.reserve4;
        UnpackSysDefFlags(d);
        EXPECT_EQ(d.BunsekiOutputGyoChosei, b.value) << b.reserve4;
    }
    // Packing sets just one of the two bits, 16 for 1 and 32 for 2, so the value survives a round
    // trip.
    for (int v : {1, 2}) {
        TSystemDef d;
        d.BunsekiOutputGyoChosei = v;
        PackSysDefFlags(d);
        EXPECT_EQ(d.Reserve4, v == 1 ? 1 << 4 : 1 << 5);
        UnpackSysDefFlags(d);
        EXPECT_EQ(d.BunsekiOutputGyoChosei, v);
    }
}

// Changes a selection of fields, saves, checks the columns and rows in the file, then clears the
// globals and loads again. The selection covers plain columns, packed switches and SYSREG texts.
TEST_F(SysDefSettingsTest, SavedSettingsLoadBack)
{
    connect();
    // Creates the operator's row and fills the record with defaults, so the save below starts from
    // complete settings.
    ASSERT_TRUE(fnGetSYSDEF(*DM));
    SystemDef.IBPATHDAT = QStringLiteral("X:\\dat");
    SystemDef.AppLeft = 120;
    SystemDef.FontName = QStringLiteral("Noto Sans");
    SystemDef.LineColor1 = 0x00AA00;
    SystemDef.ZeigakuSanko = 3;
    SystemDef.SwkTorokuKakunin = 4;
    SystemDef.DicTekAutoAdd = 1;
    SystemDef.NengoSwitch = 1;
    SystemDef.BunsekiOutputGyoChosei = 2;
    SystemDef.SisanhyoTitle = QStringLiteral("合計残高試算表");
    SystemDef.ImpCtrl_JisyoNasi[1] = 1;
    SystemDef.SiwakechoTCodeOut = 0;
    SystemDef.DataHasonCheck = 0;
    SystemDef.SSTR = QStringLiteral("自由文");
    ASSERT_TRUE(fnPutSysdef(*DM));
    EXPECT_EQ(m_sink.count(), 0);
    DM->IBDatabaseDEF.disconnect();

    EXPECT_EQ(sysDef("DATADIR"), QStringLiteral("X:\\dat"));
    EXPECT_EQ(sysDef("MFLEFT"), QStringLiteral("120"));
    EXPECT_EQ(sysDef("PLINECOLOR1"), QString::number(0x00AA00));
    // Some fields live in columns with unrelated names: ZeigakuSanko is RESERVE1, SwkTorokuKakunin
    // is RESERVE3, and DicTekAutoAdd is TEK_AUTOUP, not DICTEKAUTO.
    EXPECT_EQ(sysDef("RESERVE1"), QStringLiteral("3"));
    EXPECT_EQ(sysDef("RESERVE3"), QStringLiteral("4"));
    EXPECT_EQ(sysDef("TEK_AUTOUP"), QStringLiteral("1"));
    // NengoSwitch gives bit 10 (512) and the value 2 of BunsekiOutputGyoChosei gives bit 6 (32),
    // together 544.
    EXPECT_EQ(sysDef("RESERVE4"), QString::number((1 << 9) | (1 << 5)));
    EXPECT_EQ(sysReg(10012, QStringLiteral("試算表タイトル")), QStringLiteral("合計残高試算表"));
    EXPECT_EQ(sysReg(10012, QStringLiteral("取引先＿入力なし区分")), QStringLiteral("1"));
    // The 0 does reach the table; it is the load that puts 1 in its place, as the last check of
    // this test shows.
    EXPECT_EQ(sysReg(10012, QStringLiteral("消費税コード印刷区分")), QStringLiteral("0"));
    // The damage check is never written back.
    EXPECT_EQ(sysReg(19999, QStringLiteral("データ破損チェック区")), QStringLiteral("1"));

    // Without this reset the later checks would pass on values still in memory from before the
    // save.
    resetGlobals();
    SystemDef.OPCODE = 10012;
    SystemDef.GROUPID = 1;
    SystemDef.IBPATHDEF = QStringLiteral("X:\\def");
    SystemDef.IBUSER = QStringLiteral("SYSDBA");
    SystemDef.PASWORD = QStringLiteral("masterkey");
    connect();
    ASSERT_TRUE(fnGetSYSDEF(*DM));
    EXPECT_EQ(SystemDef.IBPATHDAT, QStringLiteral("X:\\dat"));
    EXPECT_EQ(SystemDef.AppLeft, 120);
    EXPECT_EQ(SystemDef.LineColor1, 0x00AA00);
    EXPECT_EQ(SystemDef.ZeigakuSanko, 3);
    EXPECT_EQ(SystemDef.SwkTorokuKakunin, 4);
    EXPECT_EQ(SystemDef.NengoSwitch, 1);
    EXPECT_EQ(SystemDef.BunsekiOutputGyoChosei, 2);
    EXPECT_EQ(SystemDef.SisanhyoTitle, QStringLiteral("合計残高試算表"));
    EXPECT_EQ(SystemDef.ImpCtrl_JisyoNasi[1], 1);
    EXPECT_EQ(SystemDef.SSTR, QStringLiteral("自由文"));
    // The 0 set in memory before saving is gone: the load reads the group's row, which still holds
    // 1.
    EXPECT_EQ(SystemDef.DataHasonCheck, 1);
    // Outside the partner edition the tax code is always printed.
    EXPECT_EQ(SystemDef.SiwakechoTCodeOut, 1);
}

// Three rows in USERCODE are enough to keep the load from adding its own set of 20, and the
// existing names are not touched.
TEST_F(SysDefSettingsTest, ExistingUserCodesAreLeftAlone)
{
    for (int rec : {1, 2, 3})
        exec(m_def, QStringLiteral("INSERT INTO USERCODE (RECNO, NAME) VALUES (%1, 'U%1')").arg(rec));
    connect();
    ASSERT_TRUE(fnGetSYSDEF(*DM));
    DM->IBDatabaseDEF.disconnect();
    EXPECT_EQ(rows(m_def, QStringLiteral("SELECT RECNO, NAME FROM USERCODE ORDER BY RECNO")),
              QStringList({QStringLiteral("1|U1"), QStringLiteral("2|U2"), QStringLiteral("3|U3")}));
}

// Record 10 of SYSTEMINI holds the office data: name, address and telephone as key=value lines in
// SSTR, print options in RESERVE1 to RESERVE3. A key in lower case, like jyusho, is found too.
// RESERVE1 of record 20 becomes DataSeigenNasi.
TEST_F(SysDefSettingsTest, OfficeDataAndAccessSwitchComeFromSystemIni)
{
    exec(m_def, QStringLiteral("INSERT INTO SYSTEMINI (REC, RESERVE1, RESERVE2, RESERVE3, SSTR) VALUES "
                               "(10, 1, 5, 2, 'NAME=山田会計事務所' || ASCII_CHAR(13) || ASCII_CHAR(10) || "
                               "'jyusho=東京都' || ASCII_CHAR(13) || ASCII_CHAR(10) || 'TEL=03-1111-2222')"));
    exec(m_def, QStringLiteral("INSERT INTO SYSTEMINI (REC, RESERVE1) VALUES (20, 1)"));
    connect();
    ASSERT_TRUE(fnGetSYSDEF(*DM));
    EXPECT_EQ(SystemDef.Jimusho, QStringLiteral("山田会計事務所"));
    EXPECT_EQ(SystemDef.JimushoAddr, QStringLiteral("東京都"));
    EXPECT_EQ(SystemDef.JimushoTel, QStringLiteral("03-1111-2222"));
    EXPECT_EQ(SystemDef.JimushoPrint, 1);
    EXPECT_EQ(SystemDef.JimushoPrintItem, 5);
    EXPECT_EQ(SystemDef.JimushoPrintItem02, 2);
    EXPECT_EQ(SystemDef.DataSeigenNasi, 1);

    // Without the rows everything is empty or 0.
    exec(m_def, QStringLiteral("DELETE FROM SYSTEMINI"));
    // The second load must overwrite what the first one put into the record; keeping old values
    // for missing rows would leave the deleted office on show.
    ASSERT_TRUE(fnGetSYSDEF(*DM));
    EXPECT_TRUE(SystemDef.Jimusho.isEmpty());
    EXPECT_EQ(SystemDef.JimushoPrint, 0);
    EXPECT_EQ(SystemDef.DataSeigenNasi, 0);
}

// The stored font is applied to the font that SystemDef.NowFont points to, but only if the
// installed-font check accepts its name. Otherwise family, size and style all stay as they were.
TEST_F(SysDefSettingsTest, OperatorFontIsTakenOnlyWhenInstalled)
{
    exec(m_def, QStringLiteral("INSERT INTO SYSDEF (OPCODE, FONTNAME, FONTSIZE, FONTSTYLE) VALUES "
                               "(10012, 'Operator Font', 14, 3)"));
    struct Case {
        bool installed;
        const char *family;
        int size;
        bool bold;
    } cases[] = {{true, "Operator Font", 14, true}, {false, "Before", 9, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.installed);
        QFont font(QStringLiteral("Before"));
        font.setPointSize(9);
        // Points to a font that lives for one pass only, which is why the pointer is cleared right
        // after the load.
        SystemDef.NowFont = &font;
        QStringList asked;
        // Replaces the real check, so the result does not depend on the fonts of the machine. The
        // names asked for are collected to show that exactly one question, for the stored name,
        // was put.
        SetInstalledFontCheck([&](const QString &name) {
            asked << name;
            return c.installed;
        });
        // The second pass comes here with the connection still open; connecting again has to
        // succeed then too.
        connect();
        ASSERT_TRUE(fnGetSYSDEF(*DM));
        SystemDef.NowFont = nullptr;
        EXPECT_EQ(asked, QStringList{QStringLiteral("Operator Font")});
        EXPECT_EQ(font.family(), QString::fromLatin1(c.family));
        EXPECT_EQ(font.pointSize(), c.size);
        EXPECT_EQ(font.bold(), c.bold);
        // The stored style 3 stands for bold and italic together, so one flag of the case serves
        // both checks.
        EXPECT_EQ(font.italic(), c.bold);
        // The styles take whatever the operator's font now is.
        EXPECT_EQ(cxStyleRepository1.cxStyleGokei.Font.Name, QString::fromLatin1(c.family));
        EXPECT_EQ(cxStyleRepository1.cxStyleGokei.Font.Size, c.size);
    }
}

// Both functions return false on failure and show their own message. When a load breaks off
// halfway, its transaction must not stay open.
TEST_F(SysDefSettingsTest, LoadAndSaveFailuresAreReported)
{
    // Not connected: the transaction cannot start.
    EXPECT_FALSE(fnGetSYSDEF(*DM));
    ASSERT_EQ(m_sink.count(), 1);
    EXPECT_TRUE(m_sink.last().text.startsWith(
        QStringLiteral("システム情報の取得に失敗しました。\rアプリケーションを終了します。")));
    EXPECT_FALSE(fnPutSysdef(*DM));
    ASSERT_EQ(m_sink.count(), 2);
    EXPECT_TRUE(m_sink.last().text.startsWith(QStringLiteral("システム情報の書き込みに失敗しました。")));

    // A row that cannot be read (the column is gone) rolls the new row back.
    exec(m_def, QStringLiteral("ALTER TABLE SYSDEF DROP RESERVE5"));
    connect();
    EXPECT_FALSE(fnGetSYSDEF(*DM));
    EXPECT_FALSE(DM->IBTransactionDEF.inTransaction());
    DM->IBDatabaseDEF.disconnect();
    // The default row was added in the same transaction as the failed read, so nothing of it may
    // remain.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM SYSDEF WHERE OPCODE=10012")), QStringLiteral("0"));
}

// The operator code joins group and number: 1000007 is group 100, operator 7, and plain 7 is group
// 0, operator 7. The stored password is text but is compared with a number, and 0 matches only
// where no password is set.
TEST_F(SysDefSettingsTest, OperatorCheckNeedsTheRightPassword)
{
    exec(m_def, QStringLiteral("INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME, JOBLEVEL, PASWORD, JIMUSHO) "
                               "VALUES (100, 7, '七番', 3, '1234', 1)"));
    exec(m_def, QStringLiteral("INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME, JOBLEVEL, PASWORD, JIMUSHO) "
                               "VALUES (0, 7, '無印', 2, '', 0)"));
    // Same operator number as above but in group 0, which shows that the group takes part in the
    // search.
    exec(m_def, QStringLiteral("INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME, JOBLEVEL, PASWORD) "
                               "VALUES (100, 8, '英字', 1, 'ab')"));
    connect();
    struct Case {
        const char *what;
        int opCode, password;
        bool ok;
        int level;
        bool account;
        const char *name;
    } cases[] = {
        {"group 100 operator 7", 1000007, 1234, true, 3, true, "七番"},
        {"password 0 is no master key", 1000007, 0, false, 0, false, ""},
        {"wrong password", 1000007, 99, false, 0, false, ""},
        {"group 0 without a password", 7, 0, true, 2, false, "無印"},
        {"a password where none is set", 7, 5, false, 0, false, ""},
        {"password that is no number", 1000008, 0, false, 0, false, ""},
        {"unknown operator", 1000009, 0, false, 0, false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Old values are planted so that a refusal is seen to clear them: level 0, no account
        // right and an empty name.
        SystemDef.OPLevel = 77;
        SystemDef.OPNAME = QStringLiteral("old");
        EXPECT_EQ(IsOpCode(*DM, c.opCode, c.password), c.ok);
        // Set to the number without the group even when the check fails: 1000009 gives 9.
        EXPECT_EQ(SystemDef.OPCODE2, c.opCode % 10000);
        EXPECT_EQ(SystemDef.OPLevel, c.level);
        EXPECT_EQ(SystemDef.OPAccount, c.account);
        EXPECT_EQ(SystemDef.OPNAME, QString::fromUtf8(c.name));
    }
    EXPECT_FALSE(DM->IBTransactionDEF.inTransaction());
    // A wrong password or an unknown operator is reported through the return value alone.
    EXPECT_EQ(m_sink.count(), 0);
}

// One text is stored per operator and key. Reading gives an empty string both for a missing entry
// and for a failure, so a caller cannot tell the two apart.
TEST_F(SysDefSettingsTest, KeyValuesAreSavedPerOperatorAndKey)
{
    connect();
    const QString key = QStringLiteral("Pallet_CustomColor");
    EXPECT_EQ(ZenkaiKeyValue(*DM, 10012, key), QString());
    KeyValueHozon(*DM, 10012, key, QStringLiteral("ColorA=FFFFFF"));
    // A second save under the same operator and key replaces the text; the row listing below shows
    // just one row for 10012.
    KeyValueHozon(*DM, 10012, key, QStringLiteral("ColorA=000000"));
    KeyValueHozon(*DM, 10013, key, QStringLiteral("other"));
    EXPECT_EQ(ZenkaiKeyValue(*DM, 10012, key), QStringLiteral("ColorA=000000"));
    EXPECT_EQ(ZenkaiKeyValue(*DM, 10013, key), QStringLiteral("other"));
    // A key containing quotes is compared as ordinary text and matches no entry.
    EXPECT_EQ(ZenkaiKeyValue(*DM, 10012, QStringLiteral("x' OR '1'='1")), QString());
    DM->IBDatabaseDEF.disconnect();
    // The entries live in STYLECOLOR, and the colour columns of such a row are filled with -1.
    EXPECT_EQ(rows(m_def, QStringLiteral("SELECT OPCODE, LINECOLOR1, NETCOLOR2, SSTR FROM STYLECOLOR ORDER BY OPCODE")),
              QStringList({QStringLiteral("10012|-1|-1|ColorA=000000"), QStringLiteral("10013|-1|-1|other")}));
    // Errors are silent.
    EXPECT_EQ(ZenkaiKeyValue(*DM, 10012, key), QString());
    // DM is disconnected here: the save is dropped without a message or an exception.
    KeyValueHozon(*DM, 10012, key, QStringLiteral("lost"));
    EXPECT_EQ(m_sink.count(), 0);
}

// Whose logon row is deleted depends on SeihinKbn: 0 takes the current operator 10012, while 1 and
// 3 take 10001 and 10002 instead. The row of 20012 must survive all three passes.
TEST_F(SysDefSettingsTest, LogonAndFormRowsOfTheOperatorAreDeleted)
{
    for (int op : {10012, 10001, 10002, 20012}) {
        exec(m_def, QStringLiteral("INSERT INTO LOGONUSERLIST (OPCODE, PCNAME) VALUES (%1, 'PC')").arg(op));
        exec(m_def, QStringLiteral("INSERT INTO FORMRSIZE (OPCODE, FMNAME) VALUES (%1, 'F')").arg(op));
    }
    struct Case {
        std::uint8_t seihin;
        int deleted;
    } cases[] = {{0, 10012}, {1, 10001}, {3, 10002}};
    for (const Case &c : cases) {
        SeihinKbn = c.seihin;
        connect();
        DeleteLogonInfo(*DM);
        DM->IBDatabaseDEF.disconnect();
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM LOGONUSERLIST WHERE OPCODE=%1").arg(c.deleted)),
                  QStringLiteral("0"))
            << int(c.seihin);
    }
    EXPECT_EQ(rows(m_def, QStringLiteral("SELECT OPCODE FROM LOGONUSERLIST")), QStringList{QStringLiteral("20012")});

    // Back to 0, so that the form sizes deleted next are those of operator 10012. Rows of the
    // other operators, including 10001 and 10002, stay.
    SeihinKbn = 0;
    connect();
    DeleteFormSizeInfo(*DM);
    DM->IBDatabaseDEF.disconnect();
    EXPECT_EQ(rows(m_def, QStringLiteral("SELECT OPCODE FROM FORMRSIZE ORDER BY OPCODE")),
              QStringList({QStringLiteral("10001"), QStringLiteral("10002"), QStringLiteral("20012")}));

    // A failure is reported.
    DeleteLogonInfo(*DM);
    ASSERT_EQ(m_sink.count(), 1);
    EXPECT_TRUE(m_sink.last().text.startsWith(QStringLiteral("ログイン情報の削除に失敗しました。")));
}

// Saving the dictionary columns changes DICNUM1, DICNUM2 and DICSORTTYPE and leaves the free text
// of the row alone, which fnGetMessage then still finds.
TEST_F(SysDefSettingsTest, DictionaryColumnsAndFreeTextOfTheRow)
{
    exec(m_def, QStringLiteral("INSERT INTO SYSDEF (OPCODE, SSTR, DICNUM1) VALUES (10012, 'メモ', 1)"));
    connect();
    SystemDef.DicNum1 = 5;
    SystemDef.DicNum2 = 6;
    SystemDef.DicSortType = 2;
    ASSERT_TRUE(fnPutSysdefJisyoField(*DM));
    EXPECT_EQ(fnGetMessage(*DM), QStringLiteral("メモ"));
    EXPECT_EQ(SystemDef.SSTR, QStringLiteral("メモ"));
    // This operator has no SYSDEF row. The result is then empty, and SystemDef.SSTR keeps its
    // value instead of being cleared.
    SystemDef.OPCODE = 10099;
    SystemDef.SSTR = QStringLiteral("kept");
    EXPECT_EQ(fnGetMessage(*DM), QString());
    EXPECT_EQ(SystemDef.SSTR, QStringLiteral("kept"));
    DM->IBDatabaseDEF.disconnect();
    EXPECT_EQ(rows(m_def, QStringLiteral("SELECT DICNUM1, DICNUM2, DICSORTTYPE FROM SYSDEF WHERE OPCODE=10012")),
              QStringList{QStringLiteral("5|6|2")});
}

// The highest version counts, not the row added last, and major numbers compare as numbers: 17
// beats 9, although as text "9" would sort after "17".
TEST_F(SysDefSettingsTest, SystemDatabaseVersionIsTheNewestRow)
{
    exec(m_def, QStringLiteral("INSERT INTO VERSION (MAJOR, MINOR1, MINOR2) VALUES (17, 1, 2)"));
    exec(m_def, QStringLiteral("INSERT INTO VERSION (MAJOR, MINOR1, MINOR2) VALUES (9, 9, 9)"));
    connect();
    SetSystemDBVersion(*DM);
    EXPECT_EQ(SystemDef.SystemDBVerMajor, 17);
    EXPECT_EQ(SystemDef.SystemDBVerMinor, 1);
    EXPECT_EQ(SystemDef.SystemDBVerRev, 2);
    DM->IBDatabaseDEF.disconnect();
    exec(m_def, QStringLiteral("DELETE FROM VERSION"));
    connect();
    // With the table empty the version loaded before stays in the record, and the transaction is
    // still closed.
    SetSystemDBVersion(*DM);
    EXPECT_EQ(SystemDef.SystemDBVerMinor, 1);
    EXPECT_FALSE(DM->IBTransactionDEF.inTransaction());
}

} // namespace
