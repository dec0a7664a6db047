#include "AppTestSupport.h"
#include "app/AppIniSettings.h"
#include "app/LogonLogic.h"
#include "database/DataModule.h"

#include <gtest/gtest.h>

namespace {

using tvtest::TestDatabases;

struct LogonFixture : ::testing::Test {
    apptest::Installation inst;
    RecordingMessageSink sink;
    IMessageSink *old = nullptr;
    QString db;
    void SetUp() override
    {
        old = setMessageSink(&sink);
        db = inst.systemDatabase();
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
        AppIniSettings::MakeLocalIniFile(1);
        CreateDataModule();
    }
    void TearDown() override
    {
        DestroyDataModule();
        setMessageSink(old);
    }
    TLogonOutcome::Kind check(const QString &ACode, const QString &APassword, bool ACS = false)
    {
        return LogonLogic::Check(*DM, ACS, ACode, APassword).kind;
    }
    QString value(const QString &ASql)
    {
        DM->IBDatabaseDEF.disconnect();
        return TestDatabases::queryValue(db, ASql);
    }
};

TEST_F(LogonFixture, RefusalsKeepTheDialogOpen)
{
    // A code below 10 never reaches the database.
    EXPECT_EQ(check(QStringLiteral("5"), QStringLiteral("x")), TLogonOutcome::FocusCode);
    EXPECT_EQ(sink.last().text, LogonLogic::WrongCodeText);
    EXPECT_FALSE(DM->IBDatabaseDEF.isConnected());

    EXPECT_EQ(check(QStringLiteral("25"), QStringLiteral("pw25x")), TLogonOutcome::FocusCode); // case matters
    EXPECT_EQ(sink.last().text, LogonLogic::WrongCodeText);
    EXPECT_EQ(check(QStringLiteral("30"), QString()), TLogonOutcome::StayOpen);
    EXPECT_EQ(sink.last().text, LogonLogic::AlreadyLoggedOnText);
    EXPECT_EQ(SystemDef.OPCODE, 0);
    for (const auto &e : sink.entries()) EXPECT_FALSE(e.text.contains(QStringLiteral("Pw25x")));
}

TEST_F(LogonFixture, SuccessFillsTheOperator)
{
    EXPECT_EQ(check(QStringLiteral("25"), QStringLiteral("Pw25x")), TLogonOutcome::LoggedOn);
    EXPECT_EQ(sink.count(), 0);
    EXPECT_EQ(SystemDef.OPCODE, 100000025);
    EXPECT_EQ(SystemDef.OPCODE2, 25);
    EXPECT_EQ(SystemDef.OPNAME, QStringLiteral("経理　花子")); // own group's row, not group 20000's
    EXPECT_EQ(SystemDef.OPLevel, 3);
    EXPECT_TRUE(SystemDef.OPAccount);
    EXPECT_TRUE(SystemDef.OPMyNumberAdm);
    EXPECT_FALSE(SystemDef.OPSyouninsya);
    EXPECT_EQ(AppIniSettings::GetConStateIniFile(), 0);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM LOGONUSERLIST WHERE OPCODE=100000025 AND PCNAME='THISPC'")),
              QStringLiteral("1"));
}

TEST_F(LogonFixture, OtherProcedureResultsStaySilent)
{
    ASSERT_TRUE(TestDatabases::runIsql(db, QStringLiteral(
        "SET TERM ^;\nALTER PROCEDURE LOGONUSERTEST (PCNAME VARCHAR(64), GROUPID INTEGER, OPCODE INTEGER,"
        " APPVERSION INTEGER, PASWORD VARCHAR(16)) RETURNS (NUM INTEGER, LOGINCODE INTEGER, JOBLEVEL INTEGER)"
        " AS BEGIN NUM = 7; LOGINCODE = 0; JOBLEVEL = 0; SUSPEND; END^\nSET TERM ;^\nCOMMIT;\n")).ok);
    EXPECT_EQ(check(QStringLiteral("25"), QStringLiteral("Pw25x")), TLogonOutcome::StayOpen);
    EXPECT_EQ(sink.count(), 0);
    EXPECT_TRUE(DM->IBDatabaseDEF.isConnected());
}

TEST_F(LogonFixture, ConnectionProblemsGiveTheirReasons)
{
    // Client/server without a data server host.
    AppType = vqatCS;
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
}

} // namespace
