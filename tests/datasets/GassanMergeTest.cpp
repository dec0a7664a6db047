// Merge back of a branch data set into its merged data set:
//
//   X:\DATA\0005      the merged data set (open in the data module)
//   X:\DATA\0005\01   the branch data set
#include "DataListFixture.h"

#include "database/CompanyInfo.h"
#include "database/DataModule.h"
#include "database/LiveCopy.h"
#include "datasets/DataSetStatusServices.h"
#include "datasets/GassanDataCtl.h"
#include "foundation/GlobalRecords.h"
#include "platform/fb/DatabaseHeader.h"
#include "platform/fb/Transaction.h"

#include <stdexcept>

namespace {

// Turns each log entry into "ID|type|code|text", for instance "DataGassan|3|-101|...", so
// comparing two lists checks number, order and content of the entries at once. The text is filled
// in last, so a percent sign in it is not taken for a placeholder.
QStringList logLines(const TCorvaneSyoriLog &log)
{
    QStringList out;
    for (const TCorvaneSyoriInfo &e : log)
        out << QStringLiteral("%1|%2|%3|%4").arg(e.ID).arg(int(e.StatusType)).arg(e.StatusCode).arg(e.Text);
    return out;
}

} // namespace

// Base of the tests below. Two copies of one template database stand for the merged data set and
// its branch; only the merged one is seeded and opened through DM. The settings a test changes in
// SystemDef, AccInf and MervaDataFlg are process-wide, so SetUp and the tests themselves have to
// put them into a known state.
class GassanMergeTest : public DataListTest {
protected:
    void SetUp() override
    {
        // The base comes first because the lines below need its m_root directory and its helpers.
        DataListTest::SetUp();
        InstallDataSetStatusServices();
        SystemDef.AppVerMajor = 17;
        MervaDataFlg = 0;
        // mkpath creates the missing parents too, so this one call makes both folders the copies
        // go into.
        ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("DATA/0005/01")));
        m_parent = copyDb("tvacc2", "DATA/0005");
        m_branch = copyDb("tvacc2", "DATA/0005/01");
        listRow(1, 5, QStringLiteral("X:\\DATA\\0005"), QStringLiteral("合算"), {{"GASSAN", 1}});

        // Balances of two branches and the whole company, with past balances.
        exec(m_parent, QStringLiteral("INSERT INTO SISETUMST (SCODE,SNAME,SIWAKECOUNT,JK_JIGYOU) VALUES ('01','第一',5,1)"));
        exec(m_parent, QStringLiteral("INSERT INTO SISETUMST (SCODE,SNAME,SIWAKECOUNT,JK_JIGYOU) VALUES ('02','第二',6,1)"));
        // Gives both branches the same amounts, with different values in different columns, so
        // that an expected string shows which column was cleared and which was left.
        for (const char *s : {"01", "02"}) {
            const QString code = QString::fromLatin1(s);
            // One row per account of KAMOKUMST. HAIBUN01 is a rate, not a balance, and its 5 must
            // survive a clear.
            exec(m_parent, QStringLiteral("INSERT INTO KAMOKU_SZ (SCODE,KCODE,HCODE,BCODE,KAISIZAN,KAKOZAN,KISHU_KOMI,HAIBUN01) "
                                          "SELECT '%1',KCODE,' ',' ',1000,300,1100,5 FROM KAMOKUMST").arg(code));
            // TRIGGER_SWITCH starts at 0, so the 1 expected after a clear can only come from the
            // clear itself.
            exec(m_parent, QStringLiteral("INSERT INTO KAKOZAN (NENDO,SCODE,KCODE,HCODE,BCODE,KISHU,KOMIZAN_1,NUKIZAN_16,"
                                          "IKKATSU_3,HAIBUN_1,TRIGGER_SWITCH) "
                                          "SELECT 0,'%1',KCODE,' ',' ',300,40,50,60,7,0 FROM KAMOKUMST").arg(code));
            // The journal number is ten times the branch code: "01" gives REC 10 and "02" gives
            // REC 20, as the expected strings "10|01;20|02" assume.
            exec(m_parent, QStringLiteral("INSERT INTO SIWAKE (REC,SCODE) VALUES (%1,'%2')").arg(code.toInt() * 10).arg(code));
        }
        exec(m_parent, QStringLiteral("UPDATE ACCDEF1 SET KANSA_LOCK=1"));
        // The three generators get different values, so a result such as "41|0|9" tells that only
        // the one of branch 01 was reset.
        exec(m_parent, QStringLiteral("SET GENERATOR SIWAKE_REC_GEN TO 41"));
        exec(m_parent, QStringLiteral("SET GENERATOR SIWAKE01_GEN TO 7"));
        exec(m_parent, QStringLiteral("SET GENERATOR SIWAKE02_GEN TO 9"));
        exec(m_parent, QStringLiteral("INSERT INTO KOBETU (KOBETUCODE) VALUES (1)"));
        // Connecting has to follow the seeding and precede fnGetAccInfo: the tests expect AccInf
        // to hold the KANSA_LOCK of 1 written above. If an assertion fails here, googletest skips
        // the test body but still runs TearDown.
        ASSERT_TRUE(DM->fnAccDatConnected(QString(), QStringLiteral("X:\\DATA\\0005"), false));
        ASSERT_TRUE(fnGetAccInfo(*DM));
    }
    void TearDown() override
    {
        // The controller goes first, while the data module is still connected.
        m_ctl.reset();
        // A test that stops at a failed assertion can leave its transaction open; it has to end
        // before the disconnect.
        if (DM->IBTransactionDAT.inTransaction())
            DM->IBTransactionDAT.rollback();
        DM->IBDatabaseDAT.disconnect();
        UninstallDataSetStatusServices();
        DataListTest::TearDown();
    }

    // Creates the controller on first use and then returns the same one, so the log, the step
    // callback and the recorded generator values carry over between the calls of one test. Tests
    // that loop over cases make a local controller instead, to start each case with an empty log.
    TGassanDataCtl &ctl()
    {
        if (!m_ctl)
            m_ctl = std::make_unique<TGassanDataCtl>();
        return *m_ctl;
    }
    QStringList dat(const QString &sql) const { return rows(m_parent, sql); }
    // Every table the clear touches, the journal generators and the trigger's state.
    QStringList dump()
    {
        // Two dumps are compared as whole lists, so the multi-row queries sort their rows. GEN_ID
        // with a step of 0 reads a generator without moving it. A table that the clear starts to
        // touch needs a query here too, or an incomplete rollback of it would go unnoticed.
        QStringList out;
        for (const char *sql :
             {"SELECT KANSA_LOCK, KANSA_DATE FROM ACCDEF1",
              "SELECT SCODE,KCODE,KAISIZAN,KAKOZAN,KISHU_KOMI,KISHU_NUKI,HAIBUN01 FROM KAMOKU_SZ ORDER BY SCODE,KCODE,HCODE,BCODE",
              "SELECT SCODE,KCODE,KISHU,KOMIZAN_1,NUKIZAN_16,IKKATSU_3,HAIBUN_1,TRIGGER_SWITCH FROM KAKOZAN ORDER BY SCODE,KCODE",
              "SELECT SCODE,KCODE,MNUM,KAR_NUK,BYOSAN FROM KAMOKU_MS ORDER BY SCODE,KCODE,HCODE,BCODE,MNUM",
              "SELECT SCODE,SIWAKECOUNT FROM SISETUMST ORDER BY SCODE",
              "SELECT REC,SCODE FROM SIWAKE ORDER BY REC",
              "SELECT KOBETUCODE FROM KOBETU ORDER BY KOBETUCODE",
              "SELECT GEN_ID(SIWAKE_REC_GEN,0),GEN_ID(SIWAKE00_GEN,0),GEN_ID(SIWAKE01_GEN,0),GEN_ID(SIWAKE02_GEN,0) "
              "FROM RDB$DATABASE",
              "SELECT RDB$TRIGGER_INACTIVE FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME='KAKOZAN_AFTER_UPDATE'"})
            out << dat(QString::fromLatin1(sql));
        return out;
    }
    // Joins the rows with semicolons, the columns being separated by bars: two branches give
    // "01|300;02|300". No rows give an empty string, which is how the cases below express an
    // emptied table.
    QString one(const char *sql) const { return dat(QString::fromLatin1(sql)).join(QLatin1Char(';')); }

    // File paths for the helpers that work on the databases directly; the code under test gets the
    // same folders as X:\DATA paths.
    QString m_parent;
    QString m_branch;
    std::unique_ptr<TGassanDataCtl> m_ctl;
};

// ---------------------------------------------------------------- clearing

TEST_F(GassanMergeTest, FullClearEmptiesBalancesPastBalancesAndJournalsWithoutTouchingTheTrigger)
{
    // An empty code means all branches.
    ASSERT_TRUE(ctl().DataGassanClear(QString(), vqgkDataGassan));
    // No transaction was running, so the clear had to start its own and also end it.
    EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());
    // DISTINCT gives a single row only if every account of both branches ended with the same
    // values. The condition leaves out the blank company row.
    EXPECT_EQ(one("SELECT DISTINCT KAISIZAN,KAKOZAN,KISHU_KOMI,HAIBUN01 FROM KAMOKU_SZ WHERE SCODE<>' '"), QStringLiteral("0|0|0|5"));
    // Past balances zeroed, the allocation rates left, the trigger kept quiet.
    EXPECT_EQ(one("SELECT DISTINCT KISHU,KOMIZAN_1,NUKIZAN_16,IKKATSU_3,HAIBUN_1,TRIGGER_SWITCH FROM KAKOZAN"),
              QStringLiteral("0|0|0|0|7|1"));
    EXPECT_EQ(one("SELECT COUNT(*) FROM SIWAKE"), QStringLiteral("0"));
    EXPECT_EQ(one("SELECT SIWAKECOUNT FROM SISETUMST WHERE SCODE IN ('01','02')"), QStringLiteral("0;0"));
    EXPECT_EQ(one("SELECT GEN_ID(SIWAKE_REC_GEN,0),GEN_ID(SIWAKE01_GEN,0),GEN_ID(SIWAKE02_GEN,0) FROM RDB$DATABASE"),
              QStringLiteral("0|0|0"));
    EXPECT_EQ(one("SELECT KANSA_LOCK FROM ACCDEF1"), QStringLiteral("0"));
    // The lock is held twice, in ACCDEF1 and in memory, and both must be released together.
    EXPECT_EQ(AccInf.KANSA_LOCK, 0);
    // Zero means the trigger is active. It is kept quiet through the TRIGGER_SWITCH column of the
    // rows, not by switching it off in the database.
    EXPECT_EQ(one("SELECT RDB$TRIGGER_INACTIVE FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME='KAKOZAN_AFTER_UPDATE'"),
              QStringLiteral("0"));
    // Individual costs are off in this data set.
    EXPECT_EQ(one("SELECT COUNT(*) FROM KOBETU"), QStringLiteral("1"));
    EXPECT_TRUE(ctl().GassanLog().isEmpty());
}

// One clear and the state expected after it. The strings have the format of one().
struct ClearCase {
    // Shown by PrintTo only. The suite has no name generator, so googletest numbers the cases, and
    // the text may contain spaces.
    const char *name;
    const char *code;
    TVqGassanKbn kind;
    int kobetu;
    const char *kakozan;    // KISHU of KAKOZAN by branch
    const char *kamokuSz;   // KAISIZAN,KAKOZAN of KAMOKU_SZ by branch
    const char *journals;   // SIWAKE rows left
    const char *gens;       // SIWAKE_REC_GEN, 01, 02
    const char *kobetuRows; // KOBETU rows left
};
// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// ClearCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const ClearCase &c, std::ostream *os)
{
    *os << c.name;
}

// SetUp runs again for each case, so each one starts from the freshly seeded amounts.
class GassanClearTest : public GassanMergeTest, public ::testing::WithParamInterface<ClearCase> {};

TEST_P(GassanClearTest, ClearByKindAndCode)
{
    const ClearCase &c = GetParam();
    // Changed in memory only, after SetUp has read the account information; the database keeps its
    // own setting.
    AccInf.KobetuGenka_Use = c.kobetu;
    ASSERT_TRUE(ctl().DataGassanClear(QString::fromUtf8(c.code), c.kind));
    // All accounts of a branch were seeded alike, so a maximum of 0 means no positive balance is
    // left in any of them.
    EXPECT_EQ(one("SELECT SCODE,MAX(KISHU) FROM KAKOZAN GROUP BY SCODE"), QString::fromUtf8(c.kakozan));
    EXPECT_EQ(one("SELECT SCODE,MAX(KAISIZAN),MAX(KAKOZAN) FROM KAMOKU_SZ WHERE SCODE<>' ' GROUP BY SCODE"),
              QString::fromUtf8(c.kamokuSz));
    EXPECT_EQ(one("SELECT REC,SCODE FROM SIWAKE ORDER BY REC"), QString::fromUtf8(c.journals));
    EXPECT_EQ(one("SELECT GEN_ID(SIWAKE_REC_GEN,0),GEN_ID(SIWAKE01_GEN,0),GEN_ID(SIWAKE02_GEN,0) FROM RDB$DATABASE"),
              QString::fromUtf8(c.gens));
    EXPECT_EQ(one("SELECT KOBETUCODE FROM KOBETU"), QString::fromUtf8(c.kobetuRows));
}

// The current-year kind takes KAISIZAN from 1000 to 0 but leaves KAKOZAN at 300. Clearing only
// "01" takes its generator from 7 to 0, while the shared SIWAKE_REC_GEN stays at 41 and journal 20
// of branch 02 remains. The code "0'1" matches no branch: the call succeeds and changes nothing,
// where a code pasted into the SQL text would end the literal early. KOBETU is emptied completely
// even though the last case names only branch 02.
INSTANTIATE_TEST_SUITE_P(
    Kinds, GassanClearTest,
    ::testing::Values(
        ClearCase{"current year leaves past balances", "", vqgkDataGassanTouki, 0, "01|300;02|300", "01|0|300;02|0|300", "",
                  "0|0|0", "1"},
        ClearCase{"one branch by its code", "01", vqgkDataGassan, 0, "01|0;02|300", "01|0|0;02|1000|300", "20|02", "41|0|9",
                  "1"},
        ClearCase{"a code with a quote is a value", "0'1", vqgkDataGassan, 0, "01|300;02|300", "01|1000|300;02|1000|300",
                  "10|01;20|02", "41|7|9", "1"},
        ClearCase{"individual costs on: all of them go", "02", vqgkDataGassanTouki, 1, "01|300;02|300",
                  "01|1000|300;02|0|300", "10|01", "41|7|0", ""}));

TEST_F(GassanMergeTest, StructureCheckClearsNothing)
{
    const QStringList before = dump();
    // The check kind still returns true; it just has nothing to clear, and the lock and the
    // generators stay as well.
    ASSERT_TRUE(ctl().DataGassanClear(QString(), vqgkDataCheck));
    EXPECT_EQ(dump(), before);
}

// A failure after the generators were reset leaves everything as it was:
// the rows by rollback, the generators by putting the recorded values back.
TEST_F(GassanMergeTest, FailedClearChangesNothingAndIsLogged)
{
    // With individual costs on, KOBETU is among the tables to empty, and the dump must still show
    // its row afterwards.
    AccInf.KobetuGenka_Use = 1;
    const QStringList before = dump();
    // The clear reports its step numbers to this callback, and an exception thrown from it acts
    // like a failure at that step.
    ctl().setClearingStepProc([this](int step) {
        if (step == 9) {
            // Generators may move outside the transaction (another attachment
            // draws a number): the recorded value is what comes back.
            rows(m_parent, QStringLiteral("SELECT GEN_ID(SIWAKE02_GEN,100) FROM RDB$DATABASE"));
            // By now SIWAKE02_GEN has gone from 9 to 0 and on to 100. The dump expects exactly 9,
            // so adding the old value back, which would give 109, is not enough.
            throw std::runtime_error("disk full");
        }
    });
    // The clear tidies up and logs, then lets the original exception through to the caller.
    EXPECT_THROW(ctl().DataGassanClear(QString(), vqgkDataGassan), std::runtime_error);
    EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());
    EXPECT_EQ(dump(), before);
    // The lock in memory must not be released when the one in the database was rolled back.
    EXPECT_EQ(AccInf.KANSA_LOCK, 1);
    EXPECT_EQ(logLines(ctl().GassanLog()),
              QStringList{QStringLiteral("DataGassan|3|-101|会計データのクリア処理に失敗しました。")});
    EXPECT_EQ(ctl().GassanStatus(), -101);
}

// In a caller's transaction the clear neither commits nor rolls back; the
// caller rolls back and has the generators put back.
TEST_F(GassanMergeTest, ClearInCallersTransactionLeavesTheEndToTheCaller)
{
    const QStringList before = dump();
    DM->IBTransactionDAT.start();
    ASSERT_TRUE(ctl().DataGassanClear(QString(), vqgkDataGassan));
    ASSERT_TRUE(DM->IBTransactionDAT.inTransaction());
    DM->IBTransactionDAT.rollback();
    // Firebird generators are not under transaction control: the rollback brings back the rows,
    // but the generators stay at 0 until this call.
    ctl().RestoreGeneratorValues();
    EXPECT_EQ(dump(), before);

    // Second round with the same controller, now failing midway: the values it recorded in the
    // first round must not spoil this one.
    DM->IBTransactionDAT.start();
    ctl().setClearingStepProc([](int step) {
        if (step == 5)
            throw std::runtime_error("failure");
    });
    EXPECT_THROW(ctl().DataGassanClear(QStringLiteral("01"), vqgkDataGassan), std::runtime_error);
    // Even on failure the transaction stays open, since only the caller knows what else was done
    // in it.
    EXPECT_TRUE(DM->IBTransactionDAT.inTransaction());
    DM->IBTransactionDAT.rollback();
    ctl().RestoreGeneratorValues();
    EXPECT_EQ(dump(), before);
}

// ------------------------------------------------------------------ checks

TEST_F(GassanMergeTest, VersionCheck)
{
    struct Case {
        int major, minor, rev, app;
        QStringList texts;
    };
    const QString v6 = QStringLiteral("データバージョンがVer6.0.0に達していません。");
    const QString v10 = QStringLiteral("データバージョンがVer10.0.4に達していません。");
    // The parts are compared in order: 10.1.0 passes although its last part is below 4, and 10.0.3
    // fails. Version 5.2.0 is below both limits and gives two messages under application version
    // 17, but under application version 5 the message about 6.0.0 is dropped.
    const Case cases[] = {
        {17, 0, 0, 17, {}},       {10, 0, 4, 17, {}},        {10, 1, 0, 17, {}}, {10, 0, 3, 17, {v10}},
        {9, 5, 0, 17, {v10}},     {5, 2, 0, 17, {v6, v10}},  {5, 2, 0, 5, {v10}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1.%2.%3 app %4").arg(c.major).arg(c.minor).arg(c.rev).arg(c.app).toStdString());
        // The cases share one branch file, so the rows of the previous case have to go.
        exec(m_branch, QStringLiteral("DELETE FROM ACCVERSION"));
        // This row is the one that must be read. If the 1.0.0 row added next were taken instead,
        // even the 17.0.0 case would report errors.
        exec(m_branch, QStringLiteral("INSERT INTO ACCVERSION (REC,MAJOR,MINOR1,MINOR2) VALUES (1,%1,%2,%3)")
                           .arg(c.major).arg(c.minor).arg(c.rev));
        // An older row never counts.
        exec(m_branch, QStringLiteral("INSERT INTO ACCVERSION (REC,MAJOR,MINOR1,MINOR2) VALUES (2,1,0,0)"));
        SystemDef.AppVerMajor = c.app;
        TGassanDataCtl ctl;
        // Connecting works on a copy of the branch, so the branch has to be fully prepared before
        // this call.
        ctl.ConnectBranch(QStringLiteral("X:\\DATA\\0005\\01"));
        const int status = ctl.CheckDataVersion();
        QStringList expected;
        for (const QString &t : c.texts)
            expected << QStringLiteral("DataGassan|3|-100|") + t;
        EXPECT_EQ(logLines(ctl.GassanLog()), expected);
        EXPECT_EQ(status, c.texts.isEmpty() ? 0 : -100);
        ctl.DisconnectBranch();
        EXPECT_FALSE(ctl.BranchConnected());
    }
}

TEST_F(GassanMergeTest, StructureCheckReportsEveryDifference)
{
    // The texts are listed without the common prefix "DataGassan|3|-110|", which the loop adds.
    struct Case {
        const char *name;
        const char *branchSql;    // run on the branch
        const char *setting;      // "ACODE=ATEXT;..." of the branch, or null
        int kobetuUse;            // of the merged data set
        int merva;
        QStringList texts;
    };
    // The template has closing day 99 and start month 1. In the partner edition the merged data
    // set has department length 0, while a missing entry in the branch reads as 1. So the case
    // that sets only the sub-account length gets two messages, and the equal case has to set the
    // department length to 0 explicitly.
    const Case cases[] = {
        {"equal", "", nullptr, 0, 0, {}},
        {"closing day and start month", "UPDATE ACCDEF1 SET SIME=20,KAISINO=4", nullptr, 0, 0,
         {"締日に違いがありました。（99日≠20日）", "開始月に違いがありました。（1≠4）"}},
        {"period", "UPDATE ACCDEF1 SET KISHU='2024-05-01',KIMATU='2025-04-30'", nullptr, 0, 0,
         {"会計期間（期首）に違いがありました。（2024/04/01≠2024/05/01）",
          "会計期間（期末）に違いがありました。（2025/03/31≠2025/04/30）"}},
        {"data kind", "UPDATE ACCDEF1 SET DATATYPE=2", nullptr, 0, 0, {"データ区分に違いがありました。（法人≠個人）"}},
        {"department kind", "UPDATE ACCDEF1 SET BUMON=2", nullptr, 0, 0,
         {"部門管理区分に違いがありました。（使用しない≠全科目）"}},
        {"individual costs used only by the branch", "", "個別原価使用区分=1", 0, 0, {"個別原価管理区分に違いがありました。"}},
        {"code lengths count only in the partner edition", "", "補助コード桁数=2", 0, 0, {}},
        {"partner edition: sub-account length, a missing department length reads 1", "", "補助コード桁数=2", 0, 1,
         {"補助コードの最大桁数の設定に違いがありました。", "部門コードの最大桁数の設定に違いがありました。"}},
        {"partner edition: equal lengths", "", "部門コード桁数=0", 0, 1, {}},
        {"individual-cost code length", "", "個別原価使用区分=1;個別原価コード桁数=2", 1, 0, {"個別原価コードの最大桁数の設定に違いがありました。"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so that differences do not add up from one case to the next.
        const QString branch = copyDb("tvacc2", "DATA/0005/01");
        if (*c.branchSql)
            exec(branch, QString::fromUtf8(c.branchSql));
        // "A=1;B=2" gives two settings. Skipping empty parts makes a null or empty setting run the
        // loop zero times.
        for (const QString &pair : QString::fromUtf8(c.setting ? c.setting : "").split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QStringList kv = pair.split(QLatin1Char('='));
            // Replaces the entry if the template already has one for this group and code and adds
            // it otherwise, so there is never a second entry for the same setting.
            exec(branch, QStringLiteral("UPDATE OR INSERT INTO ACCREG (AGROUP,ACODE,ATYPE,ATEXT) VALUES ('基本設定','%1','整数','%2') "
                                        "MATCHING (AGROUP,ACODE)").arg(kv[0], kv[1]));
        }
        // The merged side is set through the globals, while the branch side comes from its
        // database.
        AccInf.KobetuGenka_Use = c.kobetuUse;
        AccInf.KobetuGenkaAlias = QStringLiteral("個別原価");
        MervaDataFlg = std::uint8_t(c.merva);
        TGassanDataCtl ctl;
        ctl.ConnectBranch(QStringLiteral("X:\\DATA\\0005\\01"));
        const int status = ctl.CheckDataTaikei();
        QStringList expected;
        for (const QString &t : c.texts)
            expected << QStringLiteral("DataGassan|3|-110|") + t;
        // The lists must match exactly, so a superfluous message or a changed order fails too.
        EXPECT_EQ(logLines(ctl.GassanLog()), expected);
        EXPECT_EQ(status, c.texts.isEmpty() ? 0 : -110);
        ctl.DisconnectBranch();
    }
    // Put back because the flag outlives this test.
    MervaDataFlg = 0;
}

TEST_F(GassanMergeTest, BranchListAndBusinessKinds)
{
    exec(m_branch, QStringLiteral("UPDATE ACCDEF1 SET SITEN=1,BUMON=1"));
    exec(m_branch, QStringLiteral("INSERT INTO SISETUMST (SCODE,SNAME,JK_JIGYOU) VALUES ('01','病院',2)"));
    struct Case {
        const char *name;
        TVqZaimuDataType layout;
        int secondKind;
        int jigyo;
        bool mixed;
    };
    // Branch 01 always has kind 2, and secondKind goes to branch 00. Kinds 2 and 2 give 2; kinds 1
    // and 2 give 16 and an error. The standard layout reports 1 without an error although the same
    // two kinds are mixed.
    const Case cases[] = {
        {"standard layout", vqztBasic, 1, 1, false},
        {"medical, one kind", vqztJorvaKesh, 2, 2, false},
        {"medical, mixed kinds", vqztJorvaKesh, 1, 16, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        exec(m_branch, QStringLiteral("UPDATE SISETUMST SET JK_JIGYOU=%1 WHERE SCODE='00'").arg(c.secondKind));
        AccInf.ZaimuDataType = c.layout;
        TGassanDataCtl ctl;
        ctl.ConnectBranch(QStringLiteral("X:\\DATA\\0005\\01"));
        // Called before the getters below, which return the branch and department settings of the
        // connected branch.
        ctl.CheckDataTaikei();
        EXPECT_EQ(ctl.GassanSitenKbn(), 1);
        EXPECT_EQ(ctl.GassanBumonKbn(), 1);
        // The structure check may log differences of its own, such as the department setting
        // changed above. They are taken as the baseline, so that only what ReadSitenList adds is
        // judged.
        const QStringList deptLog = logLines(ctl.GassanLog());
        ctl.ReadSitenList();
        // The blank company row is not a branch.
        EXPECT_EQ(ctl.GassanSitenList(), (QStringList{"00=本社", "01=病院"}));
        EXPECT_EQ(ctl.GassanJigyoKbn(), c.jigyo);
        QStringList expected = deptLog;
        if (c.mixed)
            expected << QStringLiteral("DataGassan|3|-110|分散データ内の支店ごとの事業区分が混在しています。"
                                       "（例：「病院」と「老人保健」施設が混在）");
        EXPECT_EQ(logLines(ctl.GassanLog()), expected);
    }
    AccInf.ZaimuDataType = vqztBasic;
}

// The merge reads a copy of the branch, which another program may be writing
// meanwhile: the engine copies it, holding it locked for its backup while its
// file is read, and the branch is as it was afterwards.
TEST_F(GassanMergeTest, TheBranchIsReadFromACopyTheEngineMade)
{
    QList<fb::DatabaseHeader::Backup> seen;
    // Runs while ConnectBranch makes its copy and reads the header straight from the branch file.
    // An unreadable header is noted as Normal, which fails the comparison below instead of
    // crashing.
    SetLiveCopyStepHookForTests([&](const char *) {
        const std::optional<fb::DatabaseHeader> h = fb::ReadDatabaseHeader(m_branch);
        seen << (h ? h->backup : fb::DatabaseHeader::Backup::Normal);
    });
    TGassanDataCtl ctl;
    ctl.ConnectBranch(QStringLiteral("X:\\DATA\\0005\\01"));
    // The callback refers to local variables, so it must be removed before they go out of scope.
    SetLiveCopyStepHookForTests({});
    EXPECT_TRUE(ctl.BranchConnected());
    // Stalled is the state in which Firebird sends changes to a separate delta file and leaves the
    // main file unchanged, so it can be copied consistently. The single entry also shows that the
    // callback ran once.
    EXPECT_EQ(seen, QList<fb::DatabaseHeader::Backup>{fb::DatabaseHeader::Backup::Stalled});
    ctl.DisconnectBranch();
    const std::optional<fb::DatabaseHeader> branch = fb::ReadDatabaseHeader(m_branch);
    ASSERT_TRUE(branch);
    EXPECT_EQ(branch->backup, fb::DatabaseHeader::Backup::Normal);
    // The pattern would also match a delta file left beside the database, so finding only
    // tvacc2.fdb shows that the backup state was properly ended.
    EXPECT_EQ(QFileInfo(m_branch).dir().entryList({QStringLiteral("*tvacc2.fdb*")}, QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("tvacc2.fdb")});
}

// The status is the first error's code, whatever follows.
TEST_F(GassanMergeTest, StatusStaysAtTheFirstError)
{
    // With no version row at all both version limits count as missed, which gives two of the three
    // entries expected below.
    exec(m_branch, QStringLiteral("DELETE FROM ACCVERSION"));
    exec(m_branch, QStringLiteral("UPDATE ACCDEF1 SET SIME=20"));
    TGassanDataCtl ctl;
    ctl.ConnectBranch(QStringLiteral("X:\\DATA\\0005\\01"));
    EXPECT_EQ(ctl.CheckDataVersion(), -100);
    // The closing day is logged with -110, but the call returns the -100 already set by the
    // version check. A caller must therefore read the log to learn what this check found.
    EXPECT_EQ(ctl.CheckDataTaikei(), -100);
    EXPECT_EQ(ctl.GassanLog().size(), 3);
    EXPECT_EQ(ctl.GassanLog().last().StatusCode, -110);
    // Emptying the log also resets the status; otherwise the first error would stick to the
    // controller for good.
    ctl.ClearGassanLog();
    EXPECT_EQ(ctl.GassanStatus(), 0);
}
