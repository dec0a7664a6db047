/*
 * Checks the gates that decide what an operator may open: the data password, general access rules,
 * menu rights, facilities and the year-end limit. The gates take most of their input from the
 * globals AccInf, SystemDef, AppType, SeihinKbn and MervaDataFlg, so tests set these, call a gate
 * and compare its answer with a table. Scripted password prompts and a recording message sink
 * replace the dialogs and count what the user would have seen. Rules without data run on plain
 * fixtures that reset the globals, while the rest work on database files. Several tests cut the
 * connection or drop a table to show that a check which can't be made refuses.
 */
#include "SitenTestData.h"

#include "database/AccReg.h"
#include "database/AccessGates.h"
#include "database/CompanyInfo.h"
#include "foundation/EasyCipher.h"
#include "platform/fb/Query.h"

#include <QStringList>

#include <optional>
#include <vector>

// ---------------------------------------------------------------- data password

class DataPasswordTest : public ::testing::Test {
protected:
    // The password and the product kind are globals, so they are reset before and after each test
    // to keep one test from deciding the next.
    void SetUp() override { resetGlobals(); }
    void TearDown() override { resetGlobals(); }
};

TEST_F(DataPasswordTest, TruthTable)
{
    // nullopt in a script is Cancel.
    struct Case {
        const char *what;
        int seihinKbn;
        const char *password;
        // The answers in the order the prompt gives them out. A script may hold more answers than
        // the gate is allowed to fetch.
        std::vector<std::optional<QString>> script;
        bool expected;
        int prompts;
    };
    const auto t = [](const char *s) { return std::optional<QString>(QString::fromUtf8(s)); };
    // Product kinds 0 and 2 ask, 1 and 3 don't. The spare answers matter: "three wrong entries"
    // queues the right password in fourth place and both cancel cases queue it after the cancel,
    // so a gate that asked once too often would wrongly succeed.
    const std::vector<Case> cases = {
        {"no password set", 0, "", {}, true, 0},
        {"product kind 1 never asks", 1, "abc1", {}, true, 0},
        {"product kind 3 never asks", 3, "abc1", {}, true, 0},
        {"right at once", 0, "abc1", {t("abc1")}, true, 1},
        {"product kind 2 asks", 2, "abc1", {t("abc1")}, true, 1},
        {"trailing full-width blank is trimmed", 0, "abc1", {t("abc1　")}, true, 1},
        {"leading half-width blank is trimmed", 0, "abc1", {t(" abc1")}, true, 1},
        {"right at the third attempt", 0, "abc1", {t("x"), t("y"), t("abc1")}, true, 3},
        {"three wrong entries", 0, "abc1", {t("x"), t("y"), t("z"), t("abc1")}, false, 3},
        {"letter case counts", 0, "abc1", {t("ABC1"), t("Abc1"), t("aBC1")}, false, 3},
        {"cancel at once", 0, "abc1", {std::nullopt, t("abc1")}, false, 1},
        {"cancel on the second attempt", 0, "abc1", {t("x"), std::nullopt, t("abc1")}, false, 2},
        {"empty entry is wrong", 0, "abc1", {t(""), t("   "), t("　")}, false, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SeihinKbn = std::uint8_t(c.seihinKbn);
        AccInf.DataPassword = QString::fromUtf8(c.password);
        ScriptedPasswordPrompt prompt;
        for (const auto &answer : c.script) {
            if (answer)
                prompt.queueText(*answer);
            else
                prompt.queueCancel();
        }
        // Declared after the prompt it points to, so it is destroyed first and never refers to a
        // prompt that is gone.
        ScopedPasswordPrompt scoped(&prompt);
        EXPECT_EQ(IsDataPassword(0), c.expected);
        // The count catches what the result can't: a protected data set that asked without need,
        // or a loop that went on after a cancel.
        EXPECT_EQ(prompt.requests().size(), c.prompts);
    }
}

TEST_F(DataPasswordTest, DialogIsSetUpAndAsksAgainInRed)
{
    AccInf.DataPassword = QStringLiteral("pw12");
    ScriptedPasswordPrompt prompt;
    prompt.queueText(QStringLiteral("bad"));
    prompt.queueText(QStringLiteral("bad"));
    prompt.queueText(QStringLiteral("bad"));
    ScopedPasswordPrompt scoped(&prompt);
    EXPECT_FALSE(IsDataPassword(1234));
    // Has to stop the test when it fails, because the checks below index the first three requests.
    ASSERT_EQ(prompt.requests().size(), 3);

    // Requests are compared as a whole, so any compared field not set here has to keep its default
    // as well.
    TInputDlgRequest first;
    first.ProcType = 1;
    first.WindowTitle = QStringLiteral("パスワードの確認");
    first.MainCaption = QStringLiteral("パスワードを入力して下さい。");
    first.MainCaptionColor = TInputCaptionColor::WindowText;
    // Agrees with the hint text, which tells the user that the password has up to 8 characters.
    first.InputMaxLength = 8;
    first.InputImeOff = true;
    first.InputType = 30;
    first.InputHint = QStringLiteral(
        "パスワード(英数字8文字以内)を入力し、[OK]ボタンを押して下さい。3回続けて失敗すると「データ選択」画面に戻ります。");
    first.ScreenCenter = true;
    EXPECT_EQ(prompt.requests()[0], first);

    // Only the caption and its colour change after a wrong entry; the second and third request are
    // the same.
    TInputDlgRequest again = first;
    again.MainCaption = QStringLiteral("正しいパスワードを入力して下さい。");
    again.MainCaptionColor = TInputCaptionColor::Red;
    EXPECT_EQ(prompt.requests()[1], again);
    EXPECT_EQ(prompt.requests()[2], again);
}

TEST_F(DataPasswordTest, WithoutADialogAProtectedDataSetIsRefused)
{
    // With no prompt installed the gate can't ask, and a password that can't be asked for counts
    // as not given.
    ScopedPasswordPrompt none(nullptr);
    AccInf.DataPassword = QStringLiteral("pw12");
    EXPECT_FALSE(IsDataPassword(0));
    AccInf.DataPassword.clear();
    // No password means no question, so the missing prompt makes no difference.
    EXPECT_TRUE(IsDataPassword(0));
}

// The password as the company-information reader loads it: data version 6
// keeps it as typed ("データパスワード"), later versions scrambled
// ("データパスワードV2").
class DataPasswordKindTest : public DataModuleTest {
protected:
    // The password comes from the database in these tests, so both connections must stand before
    // load() writes settings and reads the company information.
    void SetUp() override
    {
        DataModuleTest::SetUp();
        copyAll();
        ASSERT_TRUE(DM->fnAccDefConnected());
        ASSERT_TRUE(DM->fnAccDatConnected(QString(), QString(), false));
    }

    // Produces the text that is stored for the new kind, with the default key and a length of 8.
    static QString scrambled(const QString &plain)
    {
        TEasyEncodeInfo info;
        info.EncodeLength = 8;
        info.ValidLength = 8;
        info.SecretKey = EasyCipherDefaultKey();
        info.BasicText = plain;
        // A function that returns a value can't use the ASSERT macros, so a failure is recorded
        // here and the test goes on.
        EXPECT_TRUE(EasyEncode(info));
        return info.EncodeText;
    }

    // Sets both stored passwords and the data version, then has the company information read again
    // so that AccInf holds the password the version selects. The order matters: the read at the
    // end must find all three already committed.
    void load(int major, const QString &oldKind, const QString &newKind)
    {
        const QString group = QStringLiteral("基本設定");
        // Both kinds are written on each call, even when empty, so nothing is left over from the
        // previous case.
        WriteAccReg(group, QStringLiteral("データパスワード"), QStringLiteral("文字"), oldKind);
        WriteAccReg(group, QStringLiteral("データパスワードV2"), QStringLiteral("文字"), newKind);
        fb::Query q(DM->IBDatabaseDAT, DM->IBTransactionDAT);
        DM->IBTransactionDAT.start();
        // There is no condition, so the version changes in every row of the table.
        q.setSql(QStringLiteral("UPDATE ACCVERSION SET MAJOR=:MAJOR"));
        q.paramByName(QStringLiteral("MAJOR")).setInt(major);
        q.execute();
        DM->IBTransactionDAT.commit();
        // A failure here leaves only this helper; the calling test goes on with its checks.
        ASSERT_TRUE(fnGetAccInfo(*DM));
    }
};

TEST_F(DataPasswordKindTest, OldAndNewKindTruthTable)
{
    // One stored pair of passwords, the data version that picks between them, and what the user
    // types.
    struct Case {
        const char *what;
        int major;
        const char *oldKind;
        const char *newKind; // plain text; stored scrambled
        QStringList typed;
        bool expected;
        int prompts;
    };
    // A wrong password has to be queued three times, because the gate asks that often before it
    // gives up.
    const QStringList threeNew{QStringLiteral("new2"), QStringLiteral("new2"), QStringLiteral("new2")};
    const QStringList threeOld{QStringLiteral("old1"), QStringLiteral("old1"), QStringLiteral("old1")};
    const std::vector<Case> cases = {
        {"version 6 takes the old kind", 6, "old1", "new2", {QStringLiteral("old1")}, true, 1},
        {"version 6 ignores the new kind", 6, "old1", "new2", threeNew, false, 3},
        {"version 6, stored with blanks", 6, " old1　", "", {QStringLiteral("old1")}, true, 1},
        {"version 6 without a password", 6, "", "new2", {}, true, 0},
        {"version 17 takes the new kind", 17, "old1", "new2", {QStringLiteral("x"), QStringLiteral("new2")}, true, 2},
        {"version 17 ignores the old kind", 17, "old1", "new2", threeOld, false, 3},
        {"version 7 takes the new kind", 7, "", "new2", {QStringLiteral("new2 ")}, true, 1},
        {"version 17 without a password", 17, "old1", "", {}, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString newKind = QString::fromUtf8(c.newKind);
        // An empty password is stored as empty text and not scrambled, so that it still reads as
        // "no password".
        load(c.major, QString::fromUtf8(c.oldKind), newKind.isEmpty() ? QString() : scrambled(newKind));
        ScriptedPasswordPrompt prompt;
        for (const QString &t : c.typed)
            prompt.queueText(t);
        ScopedPasswordPrompt scoped(&prompt);
        EXPECT_EQ(IsDataPassword(0), c.expected);
        EXPECT_EQ(prompt.requests().size(), c.prompts);
        // The scrambled text itself is no password.
        if (c.major > 6 && !newKind.isEmpty()) {
            // Offers the stored text as if the user had typed it. The prompt replaces the outer
            // one until this block ends.
            ScriptedPasswordPrompt raw;
            const QString stored = scrambled(newKind);
            // All three attempts get an answer, so the refusal comes from wrong entries and not
            // from an empty queue.
            for (int i = 0; i < 3; ++i)
                raw.queueText(stored);
            ScopedPasswordPrompt scopedRaw(&raw);
            EXPECT_FALSE(IsDataPassword(0));
        }
    }
}

// ---------------------------------------------------------- gates without data

class GateRulesTest : public ::testing::Test {
protected:
    // Records messages instead of showing them, so a test can count them and no dialog waits for
    // an answer.
    void SetUp() override
    {
        resetGlobals();
        m_previous = setMessageSink(&m_sink);
    }
    void TearDown() override
    {
        // The sink is a member of this fixture and goes away with it, so the earlier one has to be
        // put back first.
        setMessageSink(m_previous);
        resetGlobals();
    }
    RecordingMessageSink m_sink;
    IMessageSink *m_previous = nullptr;
};

TEST_F(GateRulesTest, DataAccessRestriction)
{
    // Any one of three things lifts the restriction: the setting at exactly 1, the accountant
    // flag, or level 9. The near misses are in the table too: setting 2 and level 8 stay
    // restricted.
    struct Case {
        int seigenNasi;
        bool accountant;
        int level;
        bool unrestricted;
    } cases[] = {
        {0, false, 1, false}, {1, false, 1, true}, {2, false, 1, false}, {0, true, 1, true},
        {0, false, 9, true},  {0, false, 8, false}, {1, true, 9, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.seigenNasi << "/" << c.accountant << "/" << c.level);
        SystemDef.DataSeigenNasi = c.seigenNasi;
        SystemDef.OPAccount = c.accountant;
        SystemDef.OPLevel = c.level;
        EXPECT_EQ(IsDataAccessSeigenNasi(), c.unrestricted);
    }
}

TEST_F(GateRulesTest, ProgramVersionAgainstDataKind)
{
    // Each row gives a program version, a data kind and a code kind. At 6.0.0, kinds 1 and 3 pass
    // with code 1, kind 2 passes with code 4 but not with 0 or 5, and kind 4 is refused. Version
    // 5.9.9 takes kind 2 with code 3 but not 4. Version 2.9.9 and versions with a negative part,
    // such as 7.-1.0, pass even with code 9.
    struct Case {
        int major, minor, rev;
        int dataType, codeType;
        bool allowed;
    } cases[] = {
        {6, 0, 0, 1, 1, true},   {6, 0, 0, 1, 2, false},  {6, 0, 0, 3, 1, true},  {6, 0, 0, 3, 4, false},
        {6, 0, 0, 2, 4, true},   {6, 0, 0, 2, 5, false},  {6, 0, 0, 2, 0, false}, {6, 0, 0, 4, 1, false},
        {17, 2, 3, 2, 4, true},  {5, 9, 9, 2, 3, true},   {5, 9, 9, 2, 4, false}, {3, 0, 0, 1, 1, true},
        {3, 0, 0, 1, 2, false},  {3, 0, 0, 0, 1, false},  {2, 9, 9, 7, 9, true},  {7, -1, 0, 4, 9, true},
        {7, 0, -1, 2, 9, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.major << "." << c.minor << "." << c.rev << " kind " << c.dataType
                                        << " code " << c.codeType);
        SystemDef.AppVerMajor = c.major;
        SystemDef.AppVerMinor = c.minor;
        SystemDef.AppVerRev = c.rev;
        // The sink outlives the round, so messages of the previous case have to go before
        // counting.
        m_sink.clear();
        // The last argument decides whether a refusal is reported. The answer must be the same
        // both ways, but only the second call may leave a message.
        EXPECT_EQ(IsConnectDataType(c.dataType, c.codeType, false), c.allowed);
        EXPECT_EQ(m_sink.count(), 0);
        EXPECT_EQ(IsConnectDataType(c.dataType, c.codeType, true), c.allowed);
        if (c.allowed) {
            EXPECT_EQ(m_sink.count(), 0);
        } else {
            // Stops the test on failure, since last() needs a message to return.
            ASSERT_EQ(m_sink.count(), 1);
            EXPECT_EQ(m_sink.last().text,
                      QStringLiteral("お使いのプログラムバージョンでは、このデータを処理することが出来ません。"));
            EXPECT_EQ(m_sink.last().type, MsgType::Warning);
        }
    }
}

TEST_F(GateRulesTest, CloudShare)
{
    // Sharing needs MervaDataFlg at 0 and an installation that isn't server-based. Product kind 0
    // then passes either way, kind 2 passes only without start control, and kinds 1 and 3 don't
    // pass.
    struct Case {
        int merva;
        int seihin;
        TVqAppType app;
        bool startControl;
        bool installation;
    } cases[] = {
        {0, 0, vqatSA, false, true},  {0, 0, vqatCS, true, true},    {0, 2, vqatSA, false, true},
        {0, 2, vqatSA, true, false},  {0, 1, vqatSA, false, false},  {0, 3, vqatSA, false, false},
        {1, 0, vqatSA, false, false}, {0, 0, vqatSBC, false, false}, {2, 2, vqatCS, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.merva << "/" << c.seihin << "/" << int(c.app) << "/" << c.startControl);
        MervaDataFlg = std::uint8_t(c.merva);
        SeihinKbn = std::uint8_t(c.seihin);
        AppType = c.app;
        EXPECT_EQ(IsCloudShare(c.startControl), c.installation);

        // The data set must have a cloud area and must not be merged.
        struct DataCase {
            // A cloud line above zero and a merge kind of 0 are both needed; a merged data set
            // stays out even when it has a line.
            int gassan;
            int line;
            bool shared;
        } data[] = {{0, 1, true}, {0, 10, true}, {0, 0, false}, {1, 1, false}, {2, 3, false}};
        for (const DataCase &d : data) {
            TACCINF rec;
            rec.GassanDataKbn = std::uint8_t(d.gassan);
            rec.CLOUD_LINE = d.line;
            // The overload with a record adds its own conditions to those of the installation.
            // When the installation doesn't allow sharing, all five records have to be refused.
            EXPECT_EQ(IsCloudShare(rec, c.startControl), c.installation && d.shared)
                << "gassan " << d.gassan << " line " << d.line;
        }
    }
}

TEST_F(GateRulesTest, BetaTestData)
{
    // Three conditions must hold together: MervaDataFlg isn't 0, the serial ends in "Beta" with
    // exactly this spelling, and the text passed in is empty. "Beta12345" fails because the word
    // stands at the front.
    struct Case {
        int merva;
        const char *serial;
        const char *verTest;
        bool beta;
    } cases[] = {
        {1, "12345Beta", "", true},  {2, "Beta", "", true},         {0, "12345Beta", "", false},
        {1, "12345Beta", "x", false}, {1, "12345beta", "", false}, {1, "Beta12345", "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.serial);
        MervaDataFlg = std::uint8_t(c.merva);
        AccInf.SERIAL = QString::fromLatin1(c.serial);
        EXPECT_EQ(IsBetaTestData(QString::fromLatin1(c.verTest)), c.beta);
    }
}

TEST_F(GateRulesTest, ExtraFieldValues)
{
    // The text holds lines of the form key=value, and the expected value fixes the type of the
    // result as well.
    struct Case {
        const char *xstr;
        const char *key;
        QVariant expected;
    };
    // COLOR gives a number and falls back to the default colour when it is missing, empty,
    // unreadable, zero or negative. Other keys give text, or an empty string when absent. Keys
    // ignore letter case but must match in full, so XNAME doesn't answer for NAME. Lines may end
    // in CR LF, LF or CR, and only the first equals sign separates: "NAME=a=b" yields "a=b".
    const Case cases[] = {
        {"COLOR=0", "color", QVariant(DefaultSitenColor)},
        {"COLOR=-5", "COLOR", QVariant(DefaultSitenColor)},
        {"COLOR=", "COLOR", QVariant(DefaultSitenColor)},
        {"COLOR=red", "COLOR", QVariant(DefaultSitenColor)},
        {"NAME=abc", "COLOR", QVariant(DefaultSitenColor)},
        {"NAME=abc\r\nCOLOR=255", "COLOR", QVariant(255)},
        {"color=4660\nNAME=x", "Color", QVariant(4660)},
        {"NAME=abc", "NAME", QVariant(QStringLiteral("abc"))},
        {"NAME=abc", "name", QVariant(QStringLiteral("abc"))},
        {"NAME=a=b\rX=1", "NAME", QVariant(QStringLiteral("a=b"))},
        {"RENDOCODE=R'01", "RENDOCODE", QVariant(QStringLiteral("R'01"))},
        {"XNAME=abc", "NAME", QVariant(QString())},
        {"", "NAME", QVariant(QString())},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.xstr);
        const QVariant v = GetSitenExInfoValue(QString::fromUtf8(c.xstr), QString::fromUtf8(c.key));
        // Compared separately because two variants of different number types can still be equal in
        // value.
        EXPECT_EQ(v.typeId(), c.expected.typeId());
        EXPECT_EQ(v, c.expected);
    }
}

// ------------------------------------------------------------ gates on data

class AccessGatesTest : public SitenDataTest {
protected:
    // Adds one permitted menu for a level. The values are bound as parameters, so an id with a
    // quote needs no escaping. The commit leaves the transaction closed, as the tests check its
    // state after each gate.
    void addJobControl(int level, const char *procId, const char *option)
    {
        fb::Query q(DM->IBDatabaseDEF, DM->IBTransactionDEF);
        DM->IBTransactionDEF.start();
        q.setSql(QStringLiteral("INSERT INTO JOBCONTROL2 (LEVELNO, PROC_ID, PROC_OPTION) VALUES (:L, :P, :O)"));
        q.paramByName(QStringLiteral("L")).setInt(level);
        q.paramByName(QStringLiteral("P")).setString(QString::fromUtf8(procId));
        q.paramByName(QStringLiteral("O")).setString(QString::fromUtf8(option));
        q.execute();
        DM->IBTransactionDEF.commit();
    }
    // Records that an operator is running a job. It starts the DAT transaction itself, so it has
    // to be called while none is open.
    void addOpInf(int opcode, const char *job)
    {
        fb::Query q(DM->IBDatabaseDAT, DM->IBTransactionDAT);
        DM->IBTransactionDAT.start();
        q.setSql(QStringLiteral("INSERT INTO OPINF (OPCODE, JOBNAME) VALUES (:O, :J)"));
        q.paramByName(QStringLiteral("O")).setInt(opcode);
        q.paramByName(QStringLiteral("J")).setString(QString::fromUtf8(job));
        q.execute();
        DM->IBTransactionDAT.commit();
    }
};

TEST_F(AccessGatesTest, MenuRights)
{
    // Level 1 now has three menus, level 1002 has one and level 2 has none. One row is enough to
    // turn a level from "everything allowed" into "only what is listed".
    addJobControl(1, "VqTusinSettei", "SyoriType=1;Mode=2");
    addJobControl(1, "Menu'Q", "");
    addJobControl(1, "Opt", "Syori_Type");
    addJobControl(1002, "Medical", "");

    // An option has to be contained in the stored option text, character by character. Taken as a
    // pattern, "%" would match any row and "Syori_ype" would match SyoriType; both have to be
    // refused.
    struct Case {
        const char *what;
        TVqZaimuDataType layout;
        int level;
        const char *menu;
        const char *option;
        bool allowed;
    } cases[] = {
        {"level without rows may use every menu", vqztBasic, 2, "Anything", "", true},
        {"listed menu", vqztBasic, 1, "VqTusinSettei", "", true},
        {"listed menu with a contained option", vqztBasic, 1, "VqTusinSettei", "SyoriType=1", true},
        {"blank option is no option", vqztBasic, 1, "VqTusinSettei", " 　", true},
        {"option not contained", vqztBasic, 1, "VqTusinSettei", "SyoriType=2", false},
        {"menu not listed", vqztBasic, 1, "Other", "", false},
        {"menu id with a quote", vqztBasic, 1, "Menu'Q", "", true},
        {"quote does not widen the search", vqztBasic, 1, "x' OR '1'='1", "", false},
        {"percent in the option is literal", vqztBasic, 1, "VqTusinSettei", "%", false},
        {"underscore in the option is literal", vqztBasic, 1, "VqTusinSettei", "Syori_ype", false},
        {"underscore matches itself", vqztBasic, 1, "Opt", "i_T", true},
        {"medical levels are 1000 + level", vqztJorvaKesh, 2, "Medical", "", true},
        {"medical level with rows", vqztJorvaKesh, 2, "VqTusinSettei", "", false},
        {"medical level without rows", vqztJorvaKesh, 1, "VqTusinSettei", "", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The layout decides under which number the level is looked up, so level 2 finds no rows
        // with general data but finds those of 1002 with medical data.
        AccInf.ZaimuDataType = c.layout;
        SystemDef.OPLevel = c.level;
        EXPECT_EQ(IsUseMenu(*DM, QString::fromUtf8(c.menu), QString::fromUtf8(c.option)), c.allowed);
        EXPECT_FALSE(DM->IBTransactionDEF.inTransaction());
    }
    // Refusing a menu is a normal answer and shows no message; only a failed lookup does.
    EXPECT_EQ(m_sink.count(), 0);

    // A caller's transaction stays open.
    DM->IBTransactionDEF.start();
    // The loop ended with the medical layout, so both settings are put back to where the menu Opt
    // is listed.
    SystemDef.OPLevel = 1;
    AccInf.ZaimuDataType = vqztBasic;
    EXPECT_TRUE(IsUseMenu(*DM, QStringLiteral("Opt"), QString()));
    EXPECT_TRUE(DM->IBTransactionDEF.inTransaction());
    DM->IBTransactionDEF.commit();
}

TEST_F(AccessGatesTest, MenuRightsErrorIsReportedAndRefuses)
{
    {
        // The block ends the query object before the gate looks for the table.
        fb::Query ddl(DM->IBDatabaseDEF, DM->IBTransactionDEF);
        DM->IBTransactionDEF.start();
        ddl.setSql(QStringLiteral("DROP TABLE JOBCONTROL2"));
        ddl.execute();
        DM->IBTransactionDEF.commit();
    }
    // A lookup that fails must not be taken for a level without rows, which would allow every
    // menu.
    EXPECT_FALSE(IsUseMenu(*DM, QStringLiteral("Anything"), QString()));
    ASSERT_EQ(m_sink.count(), 1);
    // Compares only the start of the text, because details of the error may follow.
    EXPECT_TRUE(m_sink.last().text.startsWith(QStringLiteral("メニュー制御情報の取得に失敗しました。")));
    EXPECT_FALSE(DM->IBTransactionDEF.inTransaction());
}

TEST_F(AccessGatesTest, DefaultFacilityExists)
{
    // The operators come from the fixture's data: 10011 has a default facility and a licence for
    // it, 10012 has licences only, 10013 has a default only, and 10099 isn't known. A default
    // counts only together with a licence, unless the level lifts the restriction.
    struct Case {
        const char *what;
        int opcode;
        int level;
        bool exists;
    } cases[] = {
        {"default facility among the licensed", 10011, 1, true},
        {"default facility without any licence", 10013, 1, false},
        {"licences but no default facility", 10012, 1, false},
        {"unknown operator", 10099, 1, false},
        {"unrestricted access needs none", 10099, 9, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SystemDef.OPCODE = c.opcode;
        SystemDef.OPLevel = c.level;
        EXPECT_EQ(fnGetExistsOpeDefSisetu(*DM), c.exists);
        EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());
    }
}

TEST_F(AccessGatesTest, DefaultFacilityCheckThatFailsRefuses)
{
    DM->fnAccDatDisConnected();
    SystemDef.OPCODE = 10011;
    // Without a connection the answer is no, although 10011 does have a default facility.
    EXPECT_FALSE(fnGetExistsOpeDefSisetu(*DM));
    // Unrestricted access needs no read.
    SystemDef.OPLevel = 9;
    EXPECT_TRUE(fnGetExistsOpeDefSisetu(*DM));
}

TEST_F(AccessGatesTest, DefaultFacility)
{
    // The gate returns the facility's name and also fills four fields of SystemDef; the table
    // lists the expected value of each.
    struct Case {
        const char *what;
        TVqZaimuDataType layout;
        int sitenKanri;
        int opcode;
        int level;
        const char *name;
        const char *scode;
        int accClas;
        int colour;
    } cases[] = {
        {"unrestricted, general: smallest code", vqztBasic, 1, 10011, 9, "本社", "00", 1, DefaultSitenColor},
        {"unrestricted, general, no facilities: the company", vqztBasic, 0, 10011, 9, "株式会社デモ商事", " ", 1,
         DefaultSitenColor},
        {"unrestricted, medical: smallest code but the head office", vqztJorvaKesh, 1, 10011, 9, "札幌", "01", 8, 255},
        {"restricted, general: the operator's own", vqztBasic, 1, 10011, 1, "O'Hare \"東\"", "02", 1,
         DefaultSitenColor},
        {"restricted, medical: with its business kind", vqztJorvaKesh, 1, 10011, 1, "O'Hare \"東\"", "02", 4,
         DefaultSitenColor},
        {"restricted, medical, none: the head office", vqztJorvaKesh, 1, 10012, 1, "本社", "00", 1,
         DefaultSitenColor},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        AccInf.ZaimuDataType = c.layout;
        AccInf.SITEN_KANRI = c.sitenKanri;
        SystemDef.OPCODE = c.opcode;
        SystemDef.OPLevel = c.level;
        // Clears the results of the previous case. No case expects -1, so a field the gate forgot
        // to set would show.
        SystemDef.DEFOPSCODE.clear();
        SystemDef.OPSCODE.clear();
        SystemDef.ACCCLAS = -1;
        SystemDef.OPSitenColor = -1;
        EXPECT_EQ(GetOpeDefSisetu(*DM), QString::fromUtf8(c.name));
        // The default and the current facility code both take the chosen code. Without facility
        // management that code is a single blank, not an empty string.
        EXPECT_EQ(SystemDef.DEFOPSCODE, QString::fromLatin1(c.scode));
        EXPECT_EQ(SystemDef.OPSCODE, QString::fromLatin1(c.scode));
        EXPECT_EQ(SystemDef.ACCCLAS, c.accClas);
        EXPECT_EQ(SystemDef.OPSitenColor, c.colour);
        EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());
    }
    EXPECT_EQ(m_sink.count(), 0);

    // General data without a default facility leaves the settings alone.
    AccInf.ZaimuDataType = vqztBasic;
    // The level is still 1 from the last case, so the restriction applies, and this operator has
    // no default facility.
    SystemDef.OPCODE = 10012;
    SystemDef.OPSCODE = QStringLiteral("kept");
    EXPECT_EQ(GetOpeDefSisetu(*DM), QString());
    // An empty name is the only sign of "none found"; the earlier code stays in place, so a caller
    // has to look at the returned name.
    EXPECT_EQ(SystemDef.OPSCODE, QStringLiteral("kept"));
}

TEST_F(AccessGatesTest, DefaultFacilityErrorsAreReported)
{
    const QString msg = QStringLiteral("通常使用するデータ（本・支店）の取得に失敗しました。");
    // Medical data must manage facilities.
    AccInf.ZaimuDataType = vqztJorvaKesh;
    AccInf.SITEN_KANRI = 0;
    // Lifts the restriction so that the error can only come from the missing facility management.
    unrestricted();
    EXPECT_EQ(GetOpeDefSisetu(*DM), QString());
    ASSERT_EQ(m_sink.count(), 1);
    EXPECT_TRUE(m_sink.last().text.startsWith(msg));
    // The reason follows the general message, so the user learns why the lookup failed.
    EXPECT_TRUE(m_sink.last().text.contains(QStringLiteral("施設管理がおこなわれていません")));
    EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());

    // The second failure is counted on its own, so the first message has to go.
    m_sink.clear();
    AccInf.ZaimuDataType = vqztBasic;
    DM->fnAccDatDisConnected();
    EXPECT_EQ(GetOpeDefSisetu(*DM), QString());
    ASSERT_EQ(m_sink.count(), 1);
    EXPECT_TRUE(m_sink.last().text.startsWith(msg));
}

TEST_F(AccessGatesTest, RightsToAllFacilities)
{
    // Without facility management there is nothing to restrict, so even the unknown operator 10099
    // passes. With it, the operator needs a licence for each facility: 10012 has them all, 10011
    // lacks one.
    struct Case {
        const char *what;
        int sitenKanri;
        TVqZaimuDataType layout;
        int opcode;
        int level;
        bool all;
    } cases[] = {
        {"no facility management", 0, vqztBasic, 10099, 1, true},
        {"licensed everywhere", 1, vqztBasic, 10012, 1, true},
        {"one facility missing", 1, vqztBasic, 10011, 1, false},
        {"no licence", 1, vqztBasic, 10099, 1, false},
        {"unrestricted logged-on operator", 1, vqztBasic, 10099, 9, true},
        {"medical, licensed everywhere", 1, vqztJorvaKesh, 10012, 1, true},
        {"medical, one facility missing", 1, vqztJorvaKesh, 10011, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        AccInf.SITEN_KANRI = c.sitenKanri;
        AccInf.ZaimuDataType = c.layout;
        SystemDef.OPLevel = c.level;
        // The operator is passed as an argument here, whereas the level is still taken from
        // SystemDef.
        EXPECT_EQ(IsAuthSitenZentai(*DM, c.opcode), c.all);
    }
    EXPECT_EQ(m_sink.count(), 0);
}

TEST_F(AccessGatesTest, RightsCheckThatFailsRefuses)
{
    // Both lists fail alike; equal (empty) counts must not pass as "all".
    DM->fnAccDatDisConnected();
    EXPECT_FALSE(IsAuthSitenZentai(*DM, 10012));
    // Each of the lists may report its own failure, so the test asks for at least one message
    // instead of an exact number.
    EXPECT_GE(m_sink.count(), 1);
    EXPECT_TRUE(m_sink.last().text.startsWith(QStringLiteral("支店リストの取得に失敗しました。")));

    m_sink.clear();
    AccInf.DATATYPE = 7; // no whole-company caption: the read fails
    // With the connection back, the next refusal can only come from the data kind set above.
    ASSERT_TRUE(DM->fnAccDatConnected(QString(), QString(), false));
    EXPECT_FALSE(IsAuthSitenZentai(*DM, 10012));
    EXPECT_GE(m_sink.count(), 1);
}

TEST_F(AccessGatesTest, YearEndJobsOfOthers)
{
    // The operator who is logged on below runs a year-end job and another one does daily work.
    // Neither may block the dialog.
    addOpInf(10011, "翌年度更新");
    addOpInf(10012, "仕訳入力");
    SystemDef.OPCODE = 10011;

    // The cases build on one another: the job added in the fourth stays in the table, and the
    // fifth is refused because of it. Moving or inserting cases can change the answers.
    struct Case {
        const char *what;
        TVqAppType app;
        int type;
        int otherOp;
        const char *otherJob;
        bool open;
    } cases[] = {
        {"stand-alone never limits", vqatSA, 1, 0, nullptr, true},
        {"type other than 1 never limits", vqatCS, 0, 0, nullptr, true},
        {"own year-end job and others' daily work", vqatCS, 1, 0, nullptr, true},
        {"another operator's carry-forward adjustment", vqatCS, 1, 10013, "繰越残高調整", false},
        {"server-based installation too", vqatSBC, 1, 0, nullptr, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Adds the blocking job only in the case that names one; it is committed before the gate
        // looks.
        if (c.otherJob)
            addOpInf(c.otherOp, c.otherJob);
        AppType = c.app;
        // The jobs of others count only for type 1 and only outside the stand-alone installation.
        // One other operator's year-end job is then enough to keep the dialog closed.
        EXPECT_EQ(IsOpenLimitDialog_ConnectData(*DM, c.type), c.open);
        EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());
    }
}

TEST_F(AccessGatesTest, YearEndJobCheckThatFailsRefuses)
{
    DM->fnAccDatDisConnected();
    AppType = vqatCS;
    // The running jobs can't be read, so the gate acts as if another operator were busy.
    EXPECT_FALSE(IsOpenLimitDialog_ConnectData(*DM, 1));
    // Type 0 is never limited, so it needs no read and passes without a connection.
    EXPECT_TRUE(IsOpenLimitDialog_ConnectData(*DM, 0));
}
