/*
 * Exercises the operator log-on end to end: codes and passwords go into LogonLogic::Check or a
 * live TLogonBox, and the results are read from the outcome kind, the recorded messages, the
 * SystemDef globals and rows in the system database. SetUp has to seed the database, fill
 * SystemDef and write the ini file before it creates DM, because the log-on works from all of
 * these. The stand-alone cases open the database file directly, while the client/server case
 * reaches the same file through a server that the test starts. One case runs a test of this
 * program in a second process, to hold the database open meanwhile.
 */
#include "AppTestSupport.h"
#include "app/AppIniSettings.h"
#include "app/LogonLogic.h"
#include "FbServer.h"
#include "SecondProgram.h"
#include "app/LogonBox.h"
#include "app/UpPasswordBox.h"
#include "database/DataModule.h"
#include "database/SysDefSettings.h"
#include "platform/fb/Database.h"

#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using tvtest::TestDatabases;

// Seeds the cases that the tests tell apart. Operator 25 exists in groups 10000 and 20000, so a
// lookup that ignores the group could pick the wrong row. Operator 30 has an empty password and
// already has a log-on row from another PC. Log-on rows are keyed by group * 10000 + code, so
// 10000 and 30 give 100000030.
struct LogonFixture : ::testing::Test {
    apptest::Installation inst;
    RecordingMessageSink sink;
    IMessageSink *old = nullptr;
    QString db;
    void SetUp() override
    {
        // The recording sink goes in first, so messages raised during the rest of the setup are
        // captured too. The previous sink is kept for TearDown.
        old = setMessageSink(&sink);
        db = inst.systemDatabase();
        // A failed script ends SetUp here. The test body is then skipped, but TearDown still runs,
        // so it has to cope with DM not having been created.
        ASSERT_TRUE(TestDatabases::runIsql(db, QStringLiteral(
            "INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME, JOBLEVEL, PASWORD, JIMUSHO, MYNUMBER_ADM, SHONIN)"
            " VALUES (10000, 25, '経理　花子', 3, 'Pw25x', 1, 1, 0);\n"
            "INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME, JOBLEVEL, PASWORD) VALUES (20000, 25, 'other', 1, 'zz');\n"
            "INSERT INTO LOGONUSERLIST (OPCODE, GROUPID, OPERATORCODE, PCNAME) VALUES (100000030, 10000, 30, 'ELSEWHERE');\n"
            "INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME, JOBLEVEL, PASWORD) VALUES (10000, 30, 'busy', 1, '');\n"
            "COMMIT;\n")).ok);
        ProductConst.DataDefFile = QStringLiteral("tvaccdef2.fdb");
        ProductConst.ServerTempDir = QStringLiteral("\\zovizavidiv2\\temp");
        SystemDef.APPINI = inst.appIni();
        SystemDef.IBPATHDEF = PathMap::fromLocal(inst.data);
        // The test databases belong to SYSDBA and grant nobody else.
        SystemDef.IBUSER = QStringLiteral("SYSDBA");
        SystemDef.PASWORD = QStringLiteral("wendor");
        SystemDef.PCNAME = QStringLiteral("THISPC");
        SystemDef.GROUPID = 10000;
        // The ini file is written from the SystemDef fields, so it comes after the assignments
        // above and before the data module exists.
        AppIniSettings::MakeLocalIniFile(1);
        CreateDataModule();
    }
    void TearDown() override
    {
        // The module goes while the recording sink is still installed. The old sink must then be
        // put back, because the recording one is a member and dies with the fixture.
        DestroyDataModule();
        setMessageSink(old);
    }
    // Returns only the kind of outcome. The message text has to be read from the sink, and ACS =
    // true asks for a client/server log-on.
    TLogonOutcome::Kind check(const QString &ACode, const QString &APassword, bool ACS = false)
    {
        return LogonLogic::Check(*DM, ACS, ACode, APassword).kind;
    }
    QString value(const QString &ASql)
    {
        // Lets go of the module's connection before the file is queried separately. Afterwards DM
        // is disconnected, so any check of isConnected() has to come before a call to value().
        DM->IBDatabaseDEF.disconnect();
        return TestDatabases::queryValue(db, ASql);
    }
};

TEST_F(LogonFixture, RefusalsKeepTheDialogOpen)
{
    // A code below 10 never reaches the database.
    EXPECT_EQ(check(QStringLiteral("5"), QStringLiteral("x")), TLogonOutcome::FocusCode);
    EXPECT_EQ(sink.last().text, LogonLogic::WrongCodeText);
    // Has to be asserted before the next check, which goes to the database to compare the
    // password.
    EXPECT_FALSE(DM->IBDatabaseDEF.isConnected());

    EXPECT_EQ(check(QStringLiteral("25"), QStringLiteral("pw25x")), TLogonOutcome::FocusCode); // case matters
    EXPECT_EQ(sink.last().text, LogonLogic::WrongCodeText);
    // Operator 30's stored password is empty, so the null string matches and the refusal comes
    // from the existing log-on row. The outcome differs as well: StayOpen instead of FocusCode.
    EXPECT_EQ(check(QStringLiteral("30"), QString()), TLogonOutcome::StayOpen);
    EXPECT_EQ(sink.last().text, LogonLogic::AlreadyLoggedOnText);
    EXPECT_EQ(SystemDef.OPCODE, 0);
    // Goes through every recorded message, not just the last, to prove that the stored password is
    // never shown.
    for (const auto &e : sink.entries()) EXPECT_FALSE(e.text.contains(QStringLiteral("Pw25x")));
}

TEST_F(LogonFixture, SuccessFillsTheOperator)
{
    EXPECT_EQ(check(QStringLiteral("25"), QStringLiteral("Pw25x")), TLogonOutcome::LoggedOn);
    EXPECT_EQ(sink.count(), 0);
    // OPCODE is the group-qualified number, 10000 * 10000 + 25 = 100000025, while OPCODE2 keeps
    // the code as typed.
    EXPECT_EQ(SystemDef.OPCODE, 100000025);
    EXPECT_EQ(SystemDef.OPCODE2, 25);
    EXPECT_EQ(SystemDef.OPNAME, QStringLiteral("経理　花子")); // own group's row, not group 20000's
    EXPECT_EQ(SystemDef.OPLevel, 3);
    EXPECT_TRUE(SystemDef.OPAccount);
    EXPECT_TRUE(SystemDef.OPMyNumberAdm);
    EXPECT_FALSE(SystemDef.OPSyouninsya);
    // A stand-alone log-on leaves 0 as the stored connection state; the client/server case further
    // down expects 1.
    EXPECT_EQ(AppIniSettings::GetConStateIniFile(), 0);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM LOGONUSERLIST WHERE OPCODE=100000025 AND PCNAME='THISPC'")),
              QStringLiteral("1"));
}

TEST_F(LogonFixture, OtherProcedureResultsStaySilent)
{
    // Replaces the stored procedure with one that reports NUM = 7, a result the log-on has no
    // message for. SET TERM changes the isql terminator to ^, so that the semicolons inside the
    // body don't end the statement early.
    ASSERT_TRUE(TestDatabases::runIsql(db, QStringLiteral(
        "SET TERM ^;\nALTER PROCEDURE LOGONUSERTEST (PCNAME VARCHAR(64), GROUPID INTEGER, OPCODE INTEGER,"
        " APPVERSION INTEGER, PASWORD VARCHAR(16)) RETURNS (NUM INTEGER, LOGINCODE INTEGER, JOBLEVEL INTEGER)"
        " AS BEGIN NUM = 7; LOGINCODE = 0; JOBLEVEL = 0; SUSPEND; END^\nSET TERM ;^\nCOMMIT;\n")).ok);
    EXPECT_EQ(check(QStringLiteral("25"), QStringLiteral("Pw25x")), TLogonOutcome::StayOpen);
    EXPECT_EQ(sink.count(), 0);
    // StayOpen is also the outcome of a failed connection. The open connection shows that this
    // refusal came from the procedure's result.
    EXPECT_TRUE(DM->IBDatabaseDEF.isConnected());
}

TEST_F(LogonFixture, ConnectionProblemsGiveTheirReasons)
{
    // Client/server without a data server host.
    AppType = vqatCS;
    // The fixture never fills SERVERNAME, so asking for client/server fails on the missing host
    // name.
    EXPECT_EQ(check(QStringLiteral("25"), QStringLiteral("Pw25x"), true), TLogonOutcome::StayOpen);
    EXPECT_EQ(sink.last().text, QStringLiteral("データサーバーのコンピュータ名が設定されていません。\r"
                                               "[サーバー設定]ボタンを押して正しい情報を入力して下さい。"));
    // Stand-alone, the database is gone.
    AppType = vqatSA;
    QFile::remove(db);
    EXPECT_EQ(check(QStringLiteral("25"), QStringLiteral("Pw25x")), TLogonOutcome::StayOpen);
    EXPECT_EQ(sink.last().text, QStringLiteral("ログイン処理に失敗しました。以下の理由が考えられます。\r"
                                               "１）データファイルが見つからない。\r"
                                               "２）別のプロセスがデータファイルを使用中。"));
    // The record is optional and is dereferenced on the next line, so its absence has to stop the
    // test here.
    ASSERT_TRUE(sink.last().record.has_value()); // the composed box
    EXPECT_EQ(sink.last().record->DlgType, mtInformation);
}

// The second program of the case below: keeps the system database open
// until its input ends.
constexpr char HolderVariable[] = "TV_LOGON_HOLDER_DB";
// Runs in the child process that AnotherProgramUsingTheInstallationIsSaid starts. In an ordinary
// run the variable is unset, and the test skips itself instead of waiting on standard input.
TEST(LogonInstallationInUse, SecondProgram)
{
    const QString db = qEnvironmentVariable(HolderVariable);
    if (db.isEmpty()) GTEST_SKIP() << "runs as the second program of a two-program case";
    TestDatabases::useEmbeddedEnvironment();
    fb::Database other;
    other.connect({db, QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
    // The parent waits for this marker, so it may be printed only after connect has succeeded.
    std::printf("@attached\n");
    // Output to a pipe is buffered in blocks. Without the flush the marker would stay in this
    // process while the parent waits for it.
    std::fflush(stdout);
    char line[16];
    // What is read is discarded, so the small buffer doesn't matter. fgets returns null once the
    // parent closes the pipe; then the function returns and the connection object is destroyed.
    while (std::fgets(line, sizeof line, stdin)) {
    }
}

// Another program (another user's) has the stand-alone installation open:
// the refusal says so, and the log-on goes through once it has ended.
TEST_F(LogonFixture, AnotherProgramUsingTheInstallationIsSaid)
{
    AppType = vqatSA;
    QProcess other;
    // The string names the suite and test above, so renaming either means changing it here too.
    // The database path travels in the environment variable.
    StartSecondProgram(other, QStringLiteral("LogonInstallationInUse.SecondProgram"),
                       {{QString::fromLatin1(HolderVariable), db}});
    QString out;
    // Without this wait the log-on could win the race and succeed before the other process has the
    // file open. The macro is needed because a fatal failure inside a helper returns only from
    // that helper.
    ASSERT_NO_FATAL_FAILURE(WaitForSecondProgram(other, QStringLiteral("@attached"), &out));
    EXPECT_EQ(check(QStringLiteral("25"), QStringLiteral("Pw25x")), TLogonOutcome::StayOpen);
    EXPECT_EQ(sink.last().text, QStringLiteral("ログイン処理に失敗しました。\r"
                                               "別のプログラム（他のユーザーのものを含む）がこのインストールのデータを使用中です。\r"
                                               "スタンドアロンのインストールは同時に一つのプログラムからしか使用できません。\r"
                                               "そのプログラムを終了してから、もう一度ログインして下さい。"));
    // The second program has to be gone before the retry. The retry uses the same DM, which shows
    // that a refused attempt leaves the module usable.
    ASSERT_NO_FATAL_FAILURE(ExpectSecondProgramPassed(other, out));
    EXPECT_EQ(check(QStringLiteral("25"), QStringLiteral("Pw25x")), TLogonOutcome::LoggedOn);
}

} // namespace

namespace {

// The separator follows the style of the server's folder, not of the machine running the client:
// "/srv/tv/data" is joined with "/" and "D:\tv\data" with "\". The port comes from the global
// DbPort, giving "srv/3051:" in front of the path.
TEST(LogonServerName, ALinuxServerFolderIsJoinedWithSlash)
{
    DbPort = 3051;
    EXPECT_EQ(TDM::DatabaseName(true, QStringLiteral("srv"), QStringLiteral("/srv/tv/data"), QStringLiteral("tvaccdef2.fdb")),
              QStringLiteral("srv/3051:/srv/tv/data/tvaccdef2.fdb"));
    EXPECT_EQ(TDM::DatabaseName(true, QStringLiteral("srv"), QStringLiteral("D:\\tv\\data"), QStringLiteral("tvaccdef2.fdb")),
              QStringLiteral("srv/3051:D:\\tv\\data\\tvaccdef2.fdb"));
}

// Log-on in client/server mode through a server of the test's own.
struct LogonServerFixture : LogonFixture {
    // As a member of the derived fixture it is destroyed before the base's installation, so the
    // server is gone before the folder whose database it opens.
    tvtest::FbServer server;
    void SetUp() override
    {
        LogonFixture::SetUp();
        DestroyDataModule(); // nothing of this process may hold the file the server opens
        const QString why = server.start();
        // start() returns an empty string on success and otherwise the reason. The module has
        // already been destroyed at this point, and it is created again only once the server runs.
        if (!why.isEmpty()) TV_SERVER_UNAVAILABLE(why.toStdString());
        CreateDataModule();
        DbPort = tvtest::FbServer::Port;
    }
    void TearDown() override
    {
        // The base TearDown calls DestroyDataModule again, so that function has to accept a call
        // when no module is left.
        DestroyDataModule(); // before the server goes
        LogonFixture::TearDown();
    }
    // The "SERVER" section as the data-server dialog leaves it, with this password.
    void writeServerSection(const QString &APassword)
    {
        AppType = vqatCS;
        SystemDef.SERVERNAME = QStringLiteral("localhost");
        SystemDef.IBPATHDEF = inst.data; // the server's own folder, "/" form
        SystemDef.IBUSER = QStringLiteral("SYSDBA");
        SystemDef.PASWORD = APassword;
        // Writes the values set above to the ini file. They are then cleared from memory, so a
        // log-on can succeed only by reading the host and password back from the file.
        AppIniSettings::MakeLocalIniFile(0);
        SystemDef.SERVERNAME.clear();
        SystemDef.PASWORD.clear();
    }
};

TEST_F(LogonServerFixture, ClientServerLogOnThroughTheServer)
{
    // The password goes through as written; the same letters in another case fail.
    const QString wrong = server.password().toUpper() != server.password() ? server.password().toUpper()
                                                                             : server.password().toLower();
    // A password already in capitals falls back to its lower-case form: "AB3" gives "ab3", while
    // "aB3" gives "AB3". One without letters would come out unchanged, and the case would test
    // nothing.
    ASSERT_NE(wrong, server.password());
    writeServerSection(wrong);
    EXPECT_EQ(check(QStringLiteral("25"), QStringLiteral("Pw25x"), true), TLogonOutcome::StayOpen);
    // Guards sink.last(), which needs at least one recorded message.
    ASSERT_GE(sink.count(), 1);
    // The server refuses the log-on: the exception's lines (the reasons are
    // for a server or file that cannot be reached).
    EXPECT_EQ(sink.last().text, QStringLiteral("財務システムデータベースの接続処理に失敗しました。\r[例外内容]\r"
                                               "(IBXエラーコード:335544472) （ユーザー名とパスワードが定義されていません。）"));
    EXPECT_EQ(sink.last().type, MsgType::Information);
    EXPECT_FALSE(sink.last().text.contains(wrong));
    EXPECT_FALSE(DM->IBDatabaseDEF.isConnected());

    // No server on the port: the client/server reasons.
    writeServerSection(server.password());
    // The section now holds the right password, so the unused port is the only thing that can make
    // this attempt fail.
    DbPort = tvtest::FbServer::Port + 7;
    EXPECT_EQ(check(QStringLiteral("25"), QStringLiteral("Pw25x"), true), TLogonOutcome::StayOpen);
    EXPECT_EQ(sink.last().text,
              QStringLiteral("ログイン処理に失敗しました。以下の理由が考えられます。\r"
                             "１）サーバー上でFireBirdサービスが起動しているか確認して下さい。\r"
                             "２）ログイン画面の[サーバー設定]ボタンを押して正しい情報が設定されているか確認して下さい。\r"
                             "３）Windowsファイヤーウォール(市販のセキュリティソフト含む)が有効の場合は、このアプリケーションがサーバーと通信できる状態か確認して下さい。"));
    ASSERT_TRUE(sink.last().record.has_value()); // the composed box, preset as information
    EXPECT_EQ(sink.last().record->Title, QStringLiteral("情報"));
    DbPort = tvtest::FbServer::Port;

    writeServerSection(server.password());
    // The two refusals above left messages behind. Clearing them makes the zero count below speak
    // for this log-on alone.
    sink.clear();
    EXPECT_EQ(check(QStringLiteral("25"), QStringLiteral("Pw25x"), true), TLogonOutcome::LoggedOn);
    EXPECT_EQ(sink.count(), 0) << (sink.count() ? sink.last().text.toStdString() : std::string());
    EXPECT_EQ(SystemDef.OPCODE, 100000025);
    EXPECT_EQ(SystemDef.OPNAME, QStringLiteral("経理　花子"));
    // writeServerSection cleared this field, so the match proves that the log-on loaded the
    // password from the ini file.
    EXPECT_EQ(SystemDef.PASWORD, server.password());
    EXPECT_EQ(AppIniSettings::GetConStateIniFile(), 1); // the next start chooses client/server
    EXPECT_TRUE(DM->IBDatabaseDEF.isConnected());
}

} // namespace

namespace {

// Runs the event loop until ACondition holds (at most 3 s).
bool waitFor(const std::function<bool()> &ACondition)
{
    // Each pass handles events for at most about 20 ms before the condition is tried again. The
    // condition is evaluated repeatedly, and once more at the end, so it must have no side
    // effects.
    QElapsedTimer t;
    t.start();
    while (!ACondition() && t.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return ACondition();
}

TEST_F(LogonFixture, LogonDialogByKeyboard)
{
    // The dialog is shown with show() rather than exec(), so control stays with the test, which
    // can send keys and inspect the widgets between steps.
    TLogonBox box(*DM);
    box.show();
    // Focus arrives through the event loop, and the focus checks below mean nothing until the
    // window has it.
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == box.txtOpCode; }));
    // A wrong password: the box, the dialog stays with the code selected.
    QTest::keyClicks(box.txtOpCode, QStringLiteral("25"));
    QTest::keyClick(box.txtOpCode, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), box.txtPassword);
    QTest::keyClicks(box.txtPassword, QStringLiteral("pw25x"));
    QTest::keyClick(box.txtPassword, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), box.OKBtn); // Enter goes to OK, not on to the connection type
    QTest::keyClick(box.OKBtn, Qt::Key_Return);
    EXPECT_EQ(sink.last().text, LogonLogic::WrongCodeText);
    EXPECT_TRUE(box.isVisible());
    EXPECT_EQ(QApplication::focusWidget(), box.txtOpCode);
    // With the old code selected, typing a new one replaces it instead of adding to it.
    EXPECT_EQ(box.txtOpCode->selectedText(), QStringLiteral("25"));
    // Tab order: code, password, connection type, server button, OK, Cancel.
    box.btnCS->setChecked(true);
    QList<QWidget *> order;
    // The focus chain is circular and also holds hidden or disabled widgets and ones that Tab
    // skips, which the condition filters out. If fewer than six qualified, the walk would come
    // round and repeat some, so the comparison below would fail rather than the loop run on.
    for (QWidget *w = box.txtOpCode; order.size() < 6; w = w->nextInFocusChain())
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) order << w;
    EXPECT_EQ(order, (QList<QWidget *>{box.txtOpCode, box.txtPassword, box.btnSA, box.btnCS, box.btnServerSettei,
                                       box.OKBtn}));
    // Back to stand-alone, because the log-on below has no server to talk to.
    box.btnSA->setChecked(true);
    box.grab().save(QStringLiteral("/tmp/i20_logon_keys.png"));
    // The right password, then F12.
    box.txtPassword->setText(QStringLiteral("Pw25x"));
    QTest::keyClick(&box, Qt::Key_F12);
    EXPECT_EQ(box.result(), QDialog::Accepted);
    EXPECT_EQ(SystemDef.OPCODE, 100000025);
    // "w25x" is common to the wrong "pw25x" and the right "Pw25x", so one search covers both
    // passwords.
    for (const auto &e : sink.entries()) EXPECT_FALSE(e.text.contains(QStringLiteral("w25x")));
}

TEST_F(LogonFixture, EscapeCancelsTheLogonDialog)
{
    TLogonBox box(*DM);
    // Has to be connected before the key press, or the signal could be missed.
    QSignalSpy finished(&box, &QDialog::finished);
    box.show();
    QTest::keyClick(box.txtOpCode, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !finished.isEmpty(); }));
    EXPECT_EQ(finished.first().first().toInt(), int(QDialog::Rejected));
    EXPECT_FALSE(DM->IBDatabaseDEF.isConnected());
}

// Product kind 2 (tests only; this program runs as kind 0).
TEST_F(LogonFixture, PasswordOnlyLogOnSetsThePasswordFirstThenLogsOnAs9999)
{
    // The system database of such a product lets its system operator (code 1) log on.
    ASSERT_TRUE(TestDatabases::runIsql(db, QStringLiteral(
        "SET TERM ^;\nALTER PROCEDURE LOGONUSERTEST (PCNAME VARCHAR(64), GROUPID INTEGER, OPCODE INTEGER,"
        " APPVERSION INTEGER, PASWORD VARCHAR(16)) RETURNS (NUM INTEGER, LOGINCODE INTEGER, JOBLEVEL INTEGER)"
        " AS DECLARE VARIABLE STORED_PW VARCHAR(16); DECLARE VARIABLE LEVEL_NO INTEGER;"
        " BEGIN NUM = -1; LOGINCODE = 0; JOBLEVEL = 0;"
        " SELECT O.PASWORD, O.JOBLEVEL FROM OPERATOR O WHERE O.GROUPID = :GROUPID AND O.OPCODE = :OPCODE"
        " INTO :STORED_PW, :LEVEL_NO;"
        " IF (ROW_COUNT = 0 OR COALESCE(STORED_PW, '') <> COALESCE(PASWORD, '')) THEN BEGIN SUSPEND; EXIT; END"
        " NUM = 0; INSERT INTO LOGONUSERLIST (OPCODE, GROUPID, OPERATORCODE, PCNAME)"
        " VALUES (:GROUPID * 10000 + :OPCODE, :GROUPID, :OPCODE, :PCNAME);"
        " LOGINCODE = OPCODE; JOBLEVEL = LEVEL_NO; SUSPEND; END^\nSET TERM ;^\nCOMMIT;\n")).ok);
    // The product kind and name are set before the dialog is constructed, since its mode, title
    // and label are checked right after construction, before it is shown.
    SeihinKbn = 2;
    SystemDef.AppName = QStringLiteral("星匠連動コンポーネント");
    SystemDef.AppVerMajor = 17;
    TLogonBox box(*DM);
    EXPECT_TRUE(box.PasswordOnlyMode());
    EXPECT_EQ(box.windowTitle(), QStringLiteral("パスワードの確認"));
    EXPECT_EQ(box.Label2->text(), QStringLiteral("パスワードを入力して下さい。"));
    // A child widget counts as visible only when its window is shown, so the visibility checks
    // have to follow this call.
    box.show();
    EXPECT_FALSE(box.txtOpCode->isVisible());
    EXPECT_FALSE(box.grpConnect->isVisible());
    EXPECT_TRUE(box.btnUpPassword->isVisible());

    // No stored password: the set dialog opens at once.
    ASSERT_TRUE(waitFor([&] { return box.UpPasswordBox() && box.UpPasswordBox()->isVisible(); }));
    // The reference is used again for the change layout below, so the log-on dialog must keep this
    // one object alive and reuse it.
    TUpPasswordBox &up = *box.UpPasswordBox();
    EXPECT_EQ(up.windowTitle(), QStringLiteral("パスワードの設定"));
    // OK stays disabled while the set dialog is open, so nobody can log on before a password has
    // been stored.
    EXPECT_FALSE(box.OKBtn->isEnabled());
    QTest::keyClicks(up.txtPasswordNew1, QStringLiteral("Sys9Pw"));
    QTest::keyClicks(up.txtPasswordNew2, QStringLiteral("Sys9Pw"));
    up.grab().save(QStringLiteral("/tmp/i20_uppassword_set.png"));
    up.btnOk->click();
    ASSERT_TRUE(waitFor([&] { return !up.isVisible(); }));
    EXPECT_TRUE(box.OKBtn->isEnabled());
    box.grab().save(QStringLiteral("/tmp/i20_logon_password_only.png"));
    // The system operator was created with the password as typed.
    EXPECT_EQ(TestDatabases::queryRows(db, QStringLiteral("SELECT OPNAME, JOBLEVEL, PASWORD FROM OPERATOR"
                                                          " WHERE GROUPID=10000 AND OPCODE=1")),
              QStringList{QStringLiteral("システムユーザー|9|Sys9Pw")});

    // The change button opens the change layout against the stored password.
    box.btnUpPassword->click();
    ASSERT_TRUE(waitFor([&] { return up.isVisible(); }));
    EXPECT_EQ(up.windowTitle(), QStringLiteral("パスワードの変更"));
    EXPECT_TRUE(up.txtPasswordNow->isVisible());
    up.grab().save(QStringLiteral("/tmp/i20_uppassword_change.png"));
    // Cancelling changes nothing in the database, and the log-on below still expects the password
    // set first.
    up.btnCancel->click();
    ASSERT_TRUE(waitFor([&] { return !up.isVisible(); }));

    // Another case is another password.
    QTest::keyClicks(box.txtPassword, QStringLiteral("sys9pw"));
    box.OKBtn->click();
    EXPECT_EQ(sink.last().text, LogonLogic::WrongPasswordText);
    EXPECT_TRUE(box.isVisible());
    box.txtPassword->setText(QStringLiteral("Sys9Pw"));
    box.OKBtn->click();
    EXPECT_EQ(box.result(), QDialog::Accepted);
    // The session runs as code 9999, giving 10000 * 10000 + 9999 = 100009999, although the
    // database checked operator 1. The name comes from AppName and not from the operator's row.
    EXPECT_EQ(SystemDef.OPCODE, 100009999);
    EXPECT_EQ(SystemDef.OPCODE2, 9999);
    EXPECT_EQ(SystemDef.OPNAME, QStringLiteral("星匠連動コンポーネント"));
    EXPECT_EQ(SystemDef.OPLevel, 9);
    EXPECT_TRUE(SystemDef.OPMyNumberAdm);
    EXPECT_FALSE(SystemDef.OPSyouninsya);
    // "ys9" occurs in both "Sys9Pw" and "sys9pw", so neither spelling may appear in any message.
    for (const auto &e : sink.entries()) EXPECT_FALSE(e.text.contains(QStringLiteral("ys9")));
    // The log-on row is the system operator's, which the shut-down deletes.
    DeleteLogonInfo(*DM);
    // Counts by PC name because the row carries operator 1's number, 10000 * 10000 + 1 =
    // 100000001, and not the 100009999 held in SystemDef.OPCODE. A delete that went by that field
    // would leave the row behind.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM LOGONUSERLIST WHERE PCNAME='THISPC'")), QStringLiteral("0"));
}

} // namespace
