/*
 * Runs the data module's small queries against real copies of the company data set and the system
 * database, from schema checks and generators to facility, account, operator and version lookups.
 * The fixture inserts known rows over separate connections and then leaves both databases open on
 * DM for the tests. Failures come back in two ways, which the tests keep apart: some methods
 * report to the message sink and return a default, others throw fb::Error. Several tests also
 * check that a lookup ends the transaction it started but leaves one of the caller's open.
 */
#include "DataModuleFixture.h"

#include "platform/fb/Error.h"

#include <functional>

// Lookups on an open data set (and the system database) with a few rows of
// their own.
class DataModuleLookupsTest : public DataModuleTest {
protected:
    // The rows go in before DM connects, and the two connections opened at the end are a
    // precondition of the tests. Tests of failures close the data connection again themselves.
    void SetUp() override
    {
        DataModuleTest::SetUp();
        copyAll();
        const QString dat = local("dat/tvacc2.fdb");
        // The two facilities differ in name, BUMEX and JK_JIGYOU, so reading the wrong row or
        // column gives a visibly wrong answer.
        exec(dat, QStringLiteral("INSERT INTO SISETUMST (SCODE, SNAME, BUMEX, JK_JIGYOU) VALUES ('T1', '支店一', 1, 3)"));
        exec(dat, QStringLiteral("INSERT INTO SISETUMST (SCODE, SNAME, BUMEX, JK_JIGYOU) VALUES ('T2', '支店二', 0, 5)"));
        // The whole-company row has a blank code.
        exec(dat, QStringLiteral("UPDATE OR INSERT INTO SISETUMST (SCODE, SNAME, BUMEX, JK_JIGYOU) "
                                 "VALUES ('', '空コード', 0, 2) MATCHING (SCODE)"));
        exec(dat, QStringLiteral("INSERT INTO KAMOKUMST (KCODE, USERCODE) VALUES ('T901', 'U901')"));
        exec(dat, QStringLiteral("INSERT INTO KAMOKUMST (KCODE, USERCODE) VALUES ('T902', 'U902')"));
        // Ties an account name to T902 only; its user code U902 has to be fetched from KAMOKUMST.
        exec(dat, QStringLiteral("INSERT INTO ACCDEF2 (KNAME, KCODE) VALUES ('テスト科目', 'T902')"));
        const QString def = local("def/tvaccdef2.fdb");
        // Operator 3 of group 5 and operator 11 of group 6 are there to be left out of the list
        // for group 5.
        exec(def, QStringLiteral("INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME) VALUES (5, 3, '予約')"));
        exec(def, QStringLiteral("INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME) VALUES (5, 10, '山田')"));
        exec(def, QStringLiteral("INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME) VALUES (5, 12, '佐藤')"));
        exec(def, QStringLiteral("INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME) VALUES (6, 11, '他組')"));
        // Level 901 gets menus 201 and 300, level 902 gets 201 and 211, and level 903 is left
        // without rows.
        exec(def, QStringLiteral("INSERT INTO JOBCONTROL (LEVELNO, PAGENO, MENUNO) VALUES (901, 1, 201)"));
        exec(def, QStringLiteral("INSERT INTO JOBCONTROL (LEVELNO, PAGENO, MENUNO) VALUES (901, 1, 300)"));
        exec(def, QStringLiteral("INSERT INTO JOBCONTROL (LEVELNO, PAGENO, MENUNO) VALUES (902, 1, 201)"));
        exec(def, QStringLiteral("INSERT INTO JOBCONTROL (LEVELNO, PAGENO, MENUNO) VALUES (902, 2, 211)"));
        ASSERT_TRUE(DM->fnAccDefConnected());
        ASSERT_TRUE(DM->fnAccDatConnected(QString(), QString(), false));
    }
};

// Pasted between quotes in a statement, this text would close the literal and make the condition
// true for any row. Bound as a value it is an odd name that matches nothing, so lookups must
// answer as for an unknown code.
const QString Injection = QStringLiteral("x' OR '1'='1");

TEST_F(DataModuleLookupsTest, SchemaObjectsExistByTheirStoredNames)
{
    // Names are compared exactly as the database stores them, in upper case, so "sisetumst" is not
    // found. A field counts only together with its table: SNAME exists in SISETUMST but not in
    // KAMOKUMST. The view check does not accept a plain table.
    struct Case {
        const char *what;
        std::function<bool()> call;
        bool expected;
    } cases[] = {
        {"table", [] { return DM->fnExistence_Table(QStringLiteral("SISETUMST")); }, true},
        {"table lower case", [] { return DM->fnExistence_Table(QStringLiteral("sisetumst")); }, false},
        {"table missing", [] { return DM->fnExistence_Table(QStringLiteral("NO_SUCH_TABLE")); }, false},
        {"table injection", [] { return DM->fnExistence_Table(Injection); }, false},
        {"field", [] { return DM->fnExistence_Field(QStringLiteral("SISETUMST"), QStringLiteral("SNAME")); }, true},
        {"field lower case", [] { return DM->fnExistence_Field(QStringLiteral("SISETUMST"), QStringLiteral("sname")); },
         false},
        {"field of other table",
         [] { return DM->fnExistence_Field(QStringLiteral("KAMOKUMST"), QStringLiteral("SNAME")); }, false},
        {"field injection", [] { return DM->fnExistence_Field(QStringLiteral("SISETUMST"), Injection); }, false},
        {"view", [] { return DM->fnExistence_VIEW(QStringLiteral("SIWAKE_VIEW")); }, true},
        {"view is no table view", [] { return DM->fnExistence_VIEW(QStringLiteral("SISETUMST")); }, false},
        {"procedure", [] { return DM->fnExistence_Procedure(QStringLiteral("INIT_GENERATOR")); }, true},
        {"procedure missing", [] { return DM->fnExistence_Procedure(QStringLiteral("NO_SUCH_PROC")); }, false},
        {"trigger", [] { return DM->fnExistence_Trigger(QStringLiteral("KAKOZAN_AFTER_UPDATE")); }, true},
        {"trigger missing", [] { return DM->fnExistence_Trigger(Injection); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), c.expected);
    }
    // An object that does not exist is a normal answer and raises no message.
    EXPECT_EQ(m_sink.count(), 0);
}

TEST_F(DataModuleLookupsTest, SchemaLookupErrorIsReportedAsFalse)
{
    // With the connection closed the queries fail. The result is the same false as for a missing
    // object, so only the message shows the difference.
    DM->fnAccDatDisConnected();
    EXPECT_FALSE(DM->fnExistence_Table(QStringLiteral("SISETUMST")));
    ASSERT_EQ(m_sink.count(), 1);
    EXPECT_TRUE(m_sink.last().text.startsWith(QStringLiteral("テーブルの存在情報の取得に失敗しました。")));
    EXPECT_FALSE(DM->fnExistence_Trigger(QStringLiteral("KAKOZAN_AFTER_UPDATE")));
    ASSERT_EQ(m_sink.count(), 2);
    EXPECT_TRUE(m_sink.last().text.startsWith(QStringLiteral("トリガーの存在情報の取得に失敗しました。")));
}

TEST_F(DataModuleLookupsTest, GeneratorsAreSetAndRead)
{
    DM->SetGeneratorValue(QStringLiteral("SIWAKE_REC_GEN"), 4711);
    EXPECT_EQ(DM->GetGeneratorValue(QStringLiteral("SIWAKE_REC_GEN")), 4711);
    // The lower-case name reaches the same generator, unlike in the schema checks above.
    // 5000000000 does not fit into 32 bits, so the value has to stay 64 bits wide on its way in
    // and out.
    DM->SetGeneratorValue(QStringLiteral("siwake_rec_gen"), 5000000000LL);
    EXPECT_EQ(DM->GetGeneratorValue(QStringLiteral("SIWAKE_REC_GEN")), 5000000000LL);
    // Own transaction: a transaction the caller started stays open.
    EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());
    DM->IBTransactionDAT.start();
    EXPECT_EQ(DM->GetGeneratorValue(QStringLiteral("SIWAKE_REC_GEN")), 5000000000LL);
    EXPECT_TRUE(DM->IBTransactionDAT.inTransaction());
    DM->IBTransactionDAT.commit();
}

TEST_F(DataModuleLookupsTest, GeneratorNamesMustBePlainIdentifiers)
{
    // A known starting value, read again at the end to show that no refused call changed it.
    DM->SetGeneratorValue(QStringLiteral("SIWAKE_REC_GEN"), 7);
    // A generator name is an identifier, which SQL does not let a bound parameter stand for, so
    // its spelling has to be checked. The list covers an empty name, a leading digit, a hyphen, a
    // space, a dollar sign, quotes and two names that carry further SQL. The last has 32
    // characters, one above Firebird's classic limit of 31.
    const char *names[] = {"", "1GEN", "GEN-1", "GEN 1", "RDB$GEN", "\"SIWAKE_REC_GEN\"",
                           "SIWAKE_REC_GEN TO 0; SET GENERATOR KSSISAN_GEN", "SIWAKE_REC_GEN, 1) FROM RDB$DATABASE --",
                           "A234567890123456789012345678901X"};
    for (const char *name : names) {
        SCOPED_TRACE(name);
        // Caught by hand instead of with EXPECT_THROW so that the code can be read: a refused name
        // carries code 0. ADD_FAILURE marks a name that got through.
        try {
            DM->SetGeneratorValue(QString::fromLatin1(name), 99);
            ADD_FAILURE() << "accepted";
        } catch (const fb::Error &e) {
            EXPECT_EQ(e.code(), 0);
        }
        EXPECT_THROW(DM->GetGeneratorValue(QString::fromLatin1(name)), fb::Error);
    }
    // Full-width letters count as letters in Unicode, so the check has to be limited to ASCII.
    // They stand outside the list because the loop decodes its names as Latin-1.
    EXPECT_THROW(DM->GetGeneratorValue(QStringLiteral("ＧＥＮ")), fb::Error);
    // Still 7, so neither the value 99 nor the "TO 0" inside one of the names took effect; the
    // second generator named there is untouched as well.
    EXPECT_EQ(DM->GetGeneratorValue(QStringLiteral("SIWAKE_REC_GEN")), 7);
    EXPECT_EQ(DM->GetGeneratorValue(QStringLiteral("KSSISAN_GEN")), 0);
    EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());
    EXPECT_EQ(m_sink.count(), 0);
}

TEST_F(DataModuleLookupsTest, UnknownGeneratorRaisesAfterReportingAndEndsItsTransaction)
{
    // This name is well formed and passes the spelling check, so the error arises in the database
    // with a transaction already started. It has to be ended before the exception leaves the
    // method.
    EXPECT_THROW(DM->GetGeneratorValue(QStringLiteral("NO_SUCH_GEN")), fb::Error);
    EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());
    EXPECT_THROW(DM->SetGeneratorValue(QStringLiteral("NO_SUCH_GEN"), 1), fb::Error);
    EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());
    // Reported without a message of its own: the log only.
    EXPECT_EQ(m_sink.count(), 0);
}

TEST_F(DataModuleLookupsTest, FacilityLookups)
{
    // OPSCODE is the operator's own facility, which the name lookup falls back to.
    SystemDef.OPSCODE = QStringLiteral("T1");
    EXPECT_EQ(DM->fnGetJigyoukubun(QStringLiteral("T1")), 3);
    EXPECT_EQ(DM->fnGetJigyoukubun(QStringLiteral("T2")), 5);
    // No fallback here: a code without a row gives -1.
    EXPECT_EQ(DM->fnGetJigyoukubun(QStringLiteral("ZZ")), -1);
    EXPECT_EQ(DM->fnGetJigyoukubun(Injection), -1);

    EXPECT_EQ(DM->fnGetSisetumei(QStringLiteral("T2")), QStringLiteral("支店二"));
    // An unknown facility stands for the operator's own.
    EXPECT_EQ(DM->fnGetSisetumei(QStringLiteral("ZZ")), QStringLiteral("支店一"));
    EXPECT_EQ(DM->fnGetSisetumei(Injection), QStringLiteral("支店一"));
    // SITEN_KANRI decides what an empty code means: with 0 it reads the row with the blank code,
    // with 1 it stands for the operator's own facility T1. A code that exists, such as T2, is not
    // affected.
    AccInf.SITEN_KANRI = 0;
    EXPECT_EQ(DM->fnGetSisetumei(QString()), QStringLiteral("空コード"));
    AccInf.SITEN_KANRI = 1;
    EXPECT_EQ(DM->fnGetSisetumei(QString()), QStringLiteral("支店一"));
    EXPECT_EQ(DM->fnGetSisetumei(QStringLiteral("T2")), QStringLiteral("支店二"));

    EXPECT_EQ(DM->fnGetBumEX(QStringLiteral("T1")), 1);
    EXPECT_EQ(DM->fnGetBumEX(QStringLiteral("T2")), 0);
    // A code without a row answers 1 here, whereas fnBumonTest below answers false for one.
    EXPECT_EQ(DM->fnGetBumEX(QStringLiteral("ZZ")), 1);

    // Takes no argument but looks up OPSCODE: T1 has BUMEX 1 and gives true, T2 has 0 and gives
    // false, and ZZ has no row and gives false.
    EXPECT_TRUE(DM->fnBumonTest());
    SystemDef.OPSCODE = QStringLiteral("T2");
    EXPECT_FALSE(DM->fnBumonTest());
    SystemDef.OPSCODE = QStringLiteral("ZZ");
    EXPECT_FALSE(DM->fnBumonTest());
    EXPECT_EQ(m_sink.count(), 0);
}

TEST_F(DataModuleLookupsTest, FacilityLookupErrorsGiveTheirDefaults)
{
    DM->fnAccDatDisConnected();
    EXPECT_EQ(DM->fnGetJigyoukubun(QStringLiteral("T1")), -1);
    ASSERT_EQ(m_sink.count(), 1);
    EXPECT_TRUE(m_sink.last().text.startsWith(QStringLiteral("事業区分の取得に失敗しました。")));
    // After a failed query the name is empty; the operator's own facility is used only when the
    // query ran and found nothing.
    EXPECT_EQ(DM->fnGetSisetumei(QStringLiteral("T1")), QString());
    ASSERT_EQ(m_sink.count(), 2);
    EXPECT_TRUE(m_sink.last().text.startsWith(QStringLiteral("本・支店名の取得に失敗しました。")));
    EXPECT_FALSE(DM->fnBumonTest());
    ASSERT_EQ(m_sink.count(), 3);
    EXPECT_TRUE(m_sink.last().text.startsWith(QStringLiteral("支店別の部門有無のチェックに失敗しました。")));
    // This lookup has no default for a failed query, so its callers have to expect the exception.
    EXPECT_THROW(DM->fnGetBumEX(QStringLiteral("T1")), fb::Error);
}

TEST_F(DataModuleLookupsTest, AccountCodesConvertBothWays)
{
    // Member pointers let one table drive both directions. Each direction searches its own column
    // only, so T901 given as a user code, or U901 given as an internal code, finds nothing and
    // gives an empty string.
    struct Case {
        const char *input;
        QString (TDM::*conv)(const QString &);
        const char *expected;
    } cases[] = {
        {"U901", &TDM::UserKcodeToKCode, "T901"}, {"U902", &TDM::UserKcodeToKCode, "T902"},
        {"T901", &TDM::UserKcodeToKCode, ""},     {"   ", &TDM::UserKcodeToKCode, ""},
        {"T901", &TDM::KCodeToUserKcode, "U901"}, {"U901", &TDM::KCodeToUserKcode, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ((DM->*c.conv)(QString::fromLatin1(c.input)), QString::fromLatin1(c.expected));
    }
    // Codes are bound, never pasted into the statement.
    EXPECT_EQ(DM->UserKcodeToKCode(Injection), QString());
    EXPECT_EQ(DM->KCodeToUserKcode(Injection), QString());

    // Filled beforehand to show that both outputs are overwritten; the unknown name further down
    // has to clear them rather than keep T902 and U902.
    QString kcode = QStringLiteral("old");
    QString usercode = QStringLiteral("old");
    // Goes from the name to T902 through ACCDEF2, and from there to U902 in KAMOKUMST.
    DM->SetSystemCode(QStringLiteral("テスト科目"), kcode, usercode);
    EXPECT_EQ(kcode, QStringLiteral("T902"));
    EXPECT_EQ(usercode, QStringLiteral("U902"));
    DM->SetSystemCode(QStringLiteral("無い科目"), kcode, usercode);
    EXPECT_EQ(kcode, QString());
    EXPECT_EQ(usercode, QString());

    // Own transaction: the caller's stays open, none is left behind otherwise.
    EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());
    DM->IBTransactionDAT.start();
    EXPECT_EQ(DM->KCodeToUserKcode(QStringLiteral("T902")), QStringLiteral("U902"));
    EXPECT_TRUE(DM->IBTransactionDAT.inTransaction());
    DM->IBTransactionDAT.commit();
}

TEST_F(DataModuleLookupsTest, AccountCodeErrorsAreRaised)
{
    DM->fnAccDatDisConnected();
    EXPECT_THROW(DM->UserKcodeToKCode(QStringLiteral("U901")), fb::Error);
    EXPECT_THROW(DM->KCodeToUserKcode(QStringLiteral("T901")), fb::Error);
    QString k, u;
    EXPECT_THROW(DM->SetSystemCode(QStringLiteral("テスト科目"), k, u), fb::Error);
    // A blank code returns before any query is made, so it does not throw even without a
    // connection.
    EXPECT_EQ(DM->UserKcodeToKCode(QStringLiteral(" ")), QString()); // nothing asked
}

TEST_F(DataModuleLookupsTest, OperatorListOfAGroup)
{
    // The old entry must vanish: the list is replaced, not extended.
    QStringList codes = {QStringLiteral("stale")};
    EXPECT_EQ(DM->GetOperatorList(codes, 5, QString()), QStringLiteral("10:山田\r\n12:佐藤\r\n"));
    EXPECT_EQ(codes, (QStringList{QStringLiteral("10"), QStringLiteral("12")}));

    EXPECT_EQ(DM->GetOperatorList(codes, 5, QStringLiteral("（全員）")),
              QStringLiteral("（全員）\r\n10:山田\r\n12:佐藤\r\n"));
    // The extra first line gets an empty code, which keeps codes and text lines in step: index 1
    // is operator 10 in both.
    EXPECT_EQ(codes, (QStringList{QString(), QStringLiteral("10"), QStringLiteral("12")}));

    EXPECT_EQ(DM->GetOperatorList(codes, 77, QString()), QString());
    EXPECT_TRUE(codes.isEmpty());
    EXPECT_FALSE(DM->IBTransactionDEF.inTransaction());
}

TEST_F(DataModuleLookupsTest, JobRestrictionCountsTheTwoMenus)
{
    // Only menus 201 and 211 count, and both are needed for an unrestricted level, whatever page
    // they are on. Level 901 has one of them, as 300 does not count, level 902 has both and level
    // 903 has none, which gives true, false, true.
    struct Case {
        int level;
        bool restricted;
    } cases[] = {{901, true}, {902, false}, {903, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.level);
        SystemDef.OPLevel = c.level;
        EXPECT_EQ(DM->fnJobRestrict(), c.restricted);
        EXPECT_FALSE(DM->IBTransactionDEF.inTransaction());
    }
}

TEST_F(DataModuleLookupsTest, DataVersionOfTheOpenDataSet)
{
    exec(local("dat/tvacc2.fdb"), QStringLiteral("UPDATE ACCVERSION SET MAJOR=17, MINOR1=2, MINOR2=5 WHERE REC=1"));
    // An old transaction would still see the version before the update.
    DM->IBTransactionDAT.start();
    EXPECT_EQ(DM->fnGetDataBaseVer(), QStringLiteral("17.2.5"));
    // Unlike the generator and account code calls, this one ends a transaction the caller had
    // started, so it should not be called in the middle of unfinished work.
    EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());

    exec(local("dat/tvacc2.fdb"), QStringLiteral("DELETE FROM ACCVERSION"));
    // A missing version row gives 0.0.0 silently. A failed query below gives the same text, but
    // with a message.
    EXPECT_EQ(DM->fnGetDataBaseVer(), QStringLiteral("0.0.0"));
    EXPECT_EQ(m_sink.count(), 0);

    DM->fnAccDatDisConnected();
    EXPECT_EQ(DM->fnGetDataBaseVer(), QStringLiteral("0.0.0"));
    ASSERT_EQ(m_sink.count(), 1);
    EXPECT_TRUE(m_sink.last().text.startsWith(QStringLiteral("データベースのバージョンの取得に失敗しました。")));
}

TEST_F(DataModuleLookupsTest, CommitAndRollbackPassThrough)
{
    DM->IBTransactionDAT.start();
    DM->IBQACC2.setSql(QStringLiteral("INSERT INTO KAMOKUMST (KCODE, USERCODE) VALUES ('T903', 'U903')"));
    DM->IBQACC2.execute();
    TDM::SendRollBack(DM->IBTransactionDAT);
    EXPECT_EQ(DM->UserKcodeToKCode(QStringLiteral("U903")), QString());
    DM->IBTransactionDAT.start();
    // The statement text set before the rollback is still in place and can simply be run again.
    DM->IBQACC2.execute();
    TDM::SendCommit(DM->IBTransactionDAT);
    // The account is found only now, which shows that the first insert was really undone and the
    // second one kept.
    EXPECT_EQ(DM->UserKcodeToKCode(QStringLiteral("U903")), QStringLiteral("T903"));
}
