// The transfer of a branch data set into its merged data set, whole runs and
// the merge driver, on a fixture pair:
//
//   X:\DATA\0005      the merged data set: branch and department management,
//                     facilities 01 and 02, internal account codes equal to
//                     the user codes
//   X:\DATA\0005\01   a branch data set: the same user codes under other
//                     internal codes ("B" + user code), facility 00
//   X:\DATA\0005\02   a second branch (a copy of the first, made by a test)
#include "DataListFixture.h"
#include "FbRows.h"
#include "MergeRunSetup.h"
#include "SecondProgram.h"

#include "database/CompanyInfo.h"
#include "database/DataModule.h"
#include "datasets/DataSetStatusServices.h"
#include "datasets/GassanDataCtl.h"
#include "datasets/GassanMergeRun.h"
#include "foundation/GlobalRecords.h"
#include "platform/fb/Transaction.h"
#include "tax/SiwakeTaxCode.h"
#include "tax/TaxKbn.h"
#include "tax/ZeiRitu.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdio>

namespace {

// The rows leave gaps on purpose: sub-account S2 and department 20 exist only in the branch, so a
// merge has masters to add. The figures (1000/900 opening, 1000/100 past, budget 20, cost 1000)
// are the first summands of the sums the transfer cases expect. The generators start at 40 and 7,
// so one that is moved or reset by a failed run shows up in dump().
const char *ParentSql = R"(
UPDATE ACCDEF1 SET SITEN=1, BUMON=1;
INSERT INTO SISETUMST (SCODE,SNAME,SIWAKECOUNT,BUMEX,JK_JIGYOU) VALUES ('01','第一',0,1,1);
INSERT INTO SISETUMST (SCODE,SNAME,SIWAKECOUNT,BUMEX,JK_JIGYOU) VALUES ('02','第二',0,0,1);
INSERT INTO BUMONMST (BCODE,BNAME,XSTR) VALUES ('00','共通','');
INSERT INTO BUMONMST (BCODE,BNAME,XSTR) VALUES ('10','営業部','');
INSERT INTO SISETUBUM (SCODE,BCODE) VALUES ('01','00');
INSERT INTO SISETUBUM (SCODE,BCODE) VALUES ('01','10');
INSERT INTO KAMOKU_SZ (SCODE,KCODE,HCODE,BCODE) SELECT '01',KCODE,' ',' ' FROM KAMOKUMST;
INSERT INTO KAMOKU_SZ (SCODE,KCODE,HCODE,BCODE) SELECT '02',KCODE,' ',' ' FROM KAMOKUMST;
INSERT INTO HOJOMST (KCODE,HCODE,HNAME,REC,TAX_LCODE,TAX_RCODE) VALUES ('3310','S1','積立一',1,910,910);
INSERT INTO HOJOMST (KCODE,HCODE,HNAME,REC,TAX_LCODE,TAX_RCODE) VALUES ('5210','S1','仕入一',1,511,561);
INSERT INTO KAMOKU_SZ (SCODE,KCODE,HCODE,BCODE) VALUES ('01','3310','S1',' ');
INSERT INTO KAMOKU_SZ (SCODE,KCODE,HCODE,BCODE) VALUES ('01','3310',' ','00');
INSERT INTO KAMOKU_SZ (SCODE,KCODE,HCODE,BCODE) VALUES ('01','5210','S1',' ');
INSERT INTO KAMOKU_SZ (SCODE,KCODE,HCODE,BCODE) VALUES ('01','5210',' ','00');
INSERT INTO KAMOKU_SZ (SCODE,KCODE,HCODE,BCODE) VALUES ('01','5210',' ','10');
UPDATE KAMOKU_SZ SET KISHU_KOMI=1000, KISHU_NUKI=900 WHERE SCODE='01' AND KCODE='1110' AND HCODE=' ' AND BCODE=' ';
INSERT INTO KAKOZAN (NENDO,SCODE,KCODE,HCODE,BCODE,KISHU,KOMIZAN_1,TRIGGER_SWITCH) VALUES (0,'01','1110',' ',' ',1000,100,1);
INSERT INTO KAMOKU_MS (SCODE,KCODE,HCODE,BCODE,MNUM,BYOSAN) VALUES ('01','6120',' ',' ',1,20);
INSERT INTO KOBETU (KOBETUCODE,KOBETUCODESTR,KOBETUNAME) VALUES (1,'001','既存工事');
INSERT INTO KOBETU_KAMOKU (KOBETUCODE,KCODE,KAISIZAN) VALUES (5,'5210',1000);
SET GENERATOR SIWAKE_REC_GEN TO 40;
SET GENERATOR SIWAKE01_GEN TO 7;
COMMIT;
)";

// The branch's internal account codes differ from the merged data set's.
const char *BranchSql = R"(
UPDATE ACCDEF1 SET SITEN=1, BUMON=1;
UPDATE KAMOKUMST SET KCODE='B' || KCODE;
UPDATE HOJOMST SET KCODE='B' || KCODE;
UPDATE KAMOKU_SZ SET KCODE='B' || KCODE;
UPDATE ACCDEF2 SET KCODE='B' || KCODE;
UPDATE SISETUMST SET BUMEX=1 WHERE SCODE='00';
INSERT INTO BUMONMST (BCODE,BNAME,XSTR) VALUES ('00','共通','');
INSERT INTO BUMONMST (BCODE,BNAME,XSTR) VALUES ('10','営業部','');
INSERT INTO BUMONMST (BCODE,BNAME,XSTR) VALUES ('20','製造部','');
INSERT INTO SISETUBUM (SCODE,BCODE) VALUES ('00','00');
INSERT INTO SISETUBUM (SCODE,BCODE) VALUES ('00','20');
INSERT INTO KAMOKU_SZ (SCODE,KCODE,HCODE,BCODE) SELECT '00',KCODE,' ',' ' FROM KAMOKUMST;
INSERT INTO HOJOMST (KCODE,HCODE,HNAME,REC,TAX_LCODE,TAX_RCODE) VALUES ('B3310','S1','積立一',1,910,910);
INSERT INTO HOJOMST (KCODE,HCODE,HNAME,REC,TAX_LCODE,TAX_RCODE) VALUES ('B3310','S2','積立二',2,910,910);
INSERT INTO HOJOMST (KCODE,HCODE,HNAME,REC,TAX_LCODE,TAX_RCODE) VALUES ('B5210','S1','仕入一',1,511,561);
INSERT INTO HOJOMST (KCODE,HCODE,HNAME,REC,TAX_LCODE,TAX_RCODE) VALUES ('B5210','S2','仕入二',2,511,561);
INSERT INTO KAMOKU_SZ (SCODE,KCODE,HCODE,BCODE) VALUES ('00','B3310','S1',' ');
INSERT INTO KAMOKU_SZ (SCODE,KCODE,HCODE,BCODE) VALUES ('00','B3310','S2',' ');
INSERT INTO KAMOKU_SZ (SCODE,KCODE,HCODE,BCODE) VALUES ('00','B5210','S1',' ');
INSERT INTO KAMOKU_SZ (SCODE,KCODE,HCODE,BCODE) VALUES ('00','B5210','S2',' ');
UPDATE KAMOKU_SZ SET KISHU_KOMI=500, KISHU_NUKI=450 WHERE SCODE='00' AND KCODE='B1110' AND HCODE=' ' AND BCODE=' ';
INSERT INTO KAKOZAN (NENDO,SCODE,KCODE,HCODE,BCODE,KISHU,KOMIZAN_1,TRIGGER_SWITCH) VALUES (0,'00','B1110',' ',' ',300,40,1);
INSERT INTO KAMOKU_MS (SCODE,KCODE,HCODE,BCODE,MNUM,BYOSAN) VALUES ('00','B6120',' ',' ',1,80);
INSERT INTO KOBETU (KOBETUCODE,KOBETUCODESTR,KOBETUNAME) VALUES (5,'005','工事五');
INSERT INTO KOBETU_KAMOKU (KOBETUCODE,KCODE,KAISIZAN) VALUES (5,'B5210',250);
INSERT INTO SIWAKE (REC,SWKREC,DELFLG,TAISHAKU,HIZUKE,MNUM,DNUM,SCODE,KGROUP,KCODE,HCODE,BCODE,R_KGROUP,R_KCODE,R_HCODE,R_BCODE,
                    KINGAKU,TAXCODE,R_TAXCODE,TAXCALCU,TEKTEXT)
  VALUES (1,1,0,1,'2024-05-10',2,7,'00','1110','B1110',' ',' ','4110','B4110',' ',' ',1000,910,910,2,'売上一');
INSERT INTO SIWAKE (REC,SWKREC,DELFLG,TAISHAKU,HIZUKE,MNUM,DNUM,SCODE,KGROUP,KCODE,HCODE,BCODE,R_KGROUP,R_KCODE,R_HCODE,R_BCODE,
                    KINGAKU,TAXCODE,R_TAXCODE,TAXCALCU,TEKTEXT)
  VALUES (2,2,1,1,'2024-05-11',2,8,'00','1110','B1110',' ',' ','4110','B4110',' ',' ',2000,910,910,2,'削除済');
INSERT INTO SIWAKE (REC,SWKREC,DELFLG,TAISHAKU,HIZUKE,MNUM,DNUM,SCODE,KGROUP,KCODE,HCODE,BCODE,R_KGROUP,R_KCODE,R_HCODE,R_BCODE,
                    KINGAKU,TAXCODE,R_TAXCODE,TAXCALCU,TEKTEXT)
  VALUES (3,3,0,1,'2024-05-12',2,9,'00','1110','B1110',' ',' ','4110','B4110',' ',' ',3000,910,910,2,'売上三');
INSERT INTO SIWAKE2 (REC,SWKREC,SHONIN_OPCODE,SHONIN_NAME,SHONIN_HIZUKE) VALUES (1,1,12,'承認者','2024-05-20 10:00:00');
COMMIT;
)";

// Individual costs on in a data set (the checks compare both settings).
const char *KobetuOnSql = R"(
INSERT INTO ACCREG (AGROUP,ACODE,ATYPE,ATEXT) VALUES ('基本設定','個別原価使用区分','整数','1');
INSERT INTO ACCREG (AGROUP,ACODE,ATYPE,ATEXT) VALUES ('基本設定','個別原価コード桁数','整数','3');
COMMIT;
)";

// Flattens a log to one "type|code|text" string per entry, such as "3|-110|...", so that a whole
// log can be compared as a list and a mismatch prints readably. The tests rely on this format
// literally, separators included.
QStringList transferLogLines(const TCorvaneSyoriLog &log)
{
    QStringList out;
    for (const TCorvaneSyoriInfo &e : log)
        out << QStringLiteral("%1|%2|%3").arg(int(e.StatusType)).arg(e.StatusCode).arg(e.Text);
    return out;
}

// A digest of what a database holds: every row of every user table (sorted)
// and every sequence's value. The merge reads a branch through the engine's
// copy, which attaches to the branch: its file's bytes change, its data not.
QByteArray md5(const QString &file)
{
    // A missing file gives an empty result, which can't equal the 32 hex digits of a real digest,
    // so a branch file that disappeared during a run counts as changed.
    if (!QFileInfo(file).isFile())
        return {};
    fb::Database db;
    db.connect({file, QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
    QStringList out;
    // Views are left out because their rows come from tables already read. COALESCE is needed
    // since a null system flag also means a user object and would otherwise drop out of the
    // comparison with 0.
    const QStringList tables = tvtest::selectRows(
        db, QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS\n"
                           "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NULL ORDER BY 1"));
    for (const QString &t : tables) {
        QStringList rows = tvtest::selectRows(db, QStringLiteral("SELECT * FROM \"%1\"").arg(t));
        // A SELECT without ORDER BY promises no order, so the rows are sorted as text; otherwise
        // equal contents could give different digests.
        std::sort(rows.begin(), rows.end());
        out << t << rows;
    }
    // GEN_ID with a step of 0 reads a sequence without advancing it, so taking the digest doesn't
    // change what the next digest will see.
    for (const QString &g : tvtest::selectRows(
             db, QStringLiteral(
                     "SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0")))
        out << g + QLatin1Char('=')
                   + tvtest::selectRows(db, QStringLiteral("SELECT GEN_ID(\"%1\", 0) FROM RDB$DATABASE").arg(g))
                         .value(0);
    // The attachment has to end here, because expectUnchanged() counts the attachments to the
    // branch straight after calling this function and expects none.
    db.disconnect();
    return QCryptographicHash::hash(out.join(QLatin1Char('\n')).toUtf8(), QCryptographicHash::Md5).toHex();
}

} // namespace

// Gives each test fresh copies of both databases. The usual order in a test is extra scripts, then
// open(), then snapshots, then run(), and afterwards the log, the status and the merged data set's
// rows. Scripts that change company settings of the merged data set belong before open(), which
// reads them into the global AccInf.
class GassanTransferTest : public DataListTest {
protected:
    void SetUp() override
    {
        DataListTest::SetUp();
        // An ASSERT inside a helper only leaves that helper. The wrapper stops this SetUp as well,
        // so nothing below runs on half-built globals.
        ASSERT_NO_FATAL_FAILURE(SetUpMergeRunGlobals(m_root));
        // The branch folder lies inside the merged data set's folder, so this one call creates the
        // targets of both copies that follow.
        ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("DATA/0005/01")));
        m_parent = copyDb("tvacc2", "DATA/0005");
        m_branch = copyDb("tvacc2", "DATA/0005/01");
        listRow(1, 5, QStringLiteral("X:\\DATA\\0005"), QStringLiteral("合算"), {{"GASSAN", 1}});
        script(m_parent, ParentSql);
        script(m_branch, BranchSql);
    }
    void TearDown() override
    {
        // The controller goes first, while the data module it worked with is still connected. A
        // transaction still open, as CallersTransactionIsLeftToTheCaller leaves one, is then
        // rolled back before the disconnect.
        m_ctl.reset();
        if (DM->IBTransactionDAT.inTransaction())
            DM->IBTransactionDAT.rollback();
        DM->IBDatabaseDAT.disconnect();
        // Both lists are process-wide and were filled by open(); left alone, they would carry this
        // test's tax codes and rates into the next test.
        TaxKbnList.clear();
        ZeiRituList.clear();
        UninstallDataSetStatusServices();
        DataListTest::TearDown();
    }

    // Runs a script through isql rather than through DM, so SET TERM works and the script brings
    // its own COMMIT. A failed script marks the test as failed, but the ASSERT returns only from
    // this function and the caller goes on.
    static void script(const QString &file, const char *sql)
    {
        const auto r = tvtest::TestDatabases::runIsql(file, QString::fromUtf8(sql));
        ASSERT_TRUE(r.ok) << r.errors.toStdString();
    }
    // Opens the merged data set as the program does, with the tax masters
    // the journal import checks against.
    void open()
    {
        // The order matters: the company info is read from the connection just made, and the tax
        // rates at the end are built from the AccInf filled here.
        ASSERT_TRUE(DM->fnAccDatConnected(QString(), QStringLiteral("X:\\DATA\\0005"), false));
        ASSERT_TRUE(fnGetAccInfo(*DM));
        AccInf.KobetuGenkaAlias = QStringLiteral("個別原価");
        // Builds one tax code record from the code and its two class numbers; the class itself is
        // derived from the code by TaxCodeClassKbn(). For example code(511, 2, 1) gives TCODE 511,
        // KariukeKaribaraiKbn 2 and TaishakuKbn 1.
        const auto code = [](int c, int uh, int dac) {
            TTaxKbnRec r;
            r.TCODE = c;
            r.KariukeKaribaraiKbn = uh;
            r.TaishakuKbn = dac;
            r.ClassKbn = TaxCodeClassKbn(c);
            return r;
        };
        SetTaxKbnListLoader({});
        // The list is filled by hand and has to contain the tax codes the two set-up scripts
        // write: 511 and 561 on account 5210, 910 on 3310 and on the journal entries. A script
        // that uses a further code needs a line here too.
        TaxKbnList = {code(110, 1, 2), code(310, 1, 2), code(511, 2, 1), code(561, 2, 2), code(810, 0, 0),
                      code(910, 0, 0)};
        InitZeiRituList(AccInf);
    }
    // Creates the controller at its first use, which in these tests comes after open(). The same
    // object then serves the rest of the test, so GassanLog() and GassanStatus() can still be
    // asked after run() has returned; they speak of the latest run.
    TGassanDataCtl &ctl()
    {
        if (!m_ctl)
            m_ctl = std::make_unique<TGassanDataCtl>();
        return *m_ctl;
    }
    // The branch name is fixed, which is why the expected log texts name 『支店一』 whatever code or
    // folder is passed. The result is DataGassan()'s own: false for a failed check, while a
    // database error leaves as an exception.
    bool run(const QString &code, TVqGassanKbn kind, const QString &folder = QStringLiteral("X:\\DATA\\0005\\01"))
    {
        return ctl().DataGassan(code, QStringLiteral("支店一"), folder, kind);
    }
    // Joins the rows with ';', the columns within a row being separated by '|'. A query that can
    // give several rows needs an ORDER BY to compare reliably. The file is read by its path, not
    // through DM's transaction.
    QString one(const QString &sql) const { return rows(m_parent, sql).join(QLatin1Char(';')); }

    // Every row of every table of the merged data set and every generator.
    QStringList dump() const
    {
        // The contents are kept as readable lines, one per table and one per generator, instead of
        // a digest as in md5(), so a failed comparison shows which table or generator differs.
        QStringList out;
        const QStringList tables = rows(m_parent, QStringLiteral(
            "SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG=0 AND RDB$VIEW_BLR IS NULL "
            "ORDER BY 1"));
        for (const QString &t : tables) {
            QStringList r = rows(m_parent, QStringLiteral("SELECT * FROM %1").arg(t));
            // Sorted for the same reason as in md5(): rows that were deleted and restored may come
            // back in another physical order without any change in content.
            std::sort(r.begin(), r.end());
            out << t + QLatin1Char(':') + r.join(QLatin1Char(';'));
        }
        for (const QString &g : rows(m_parent, QStringLiteral(
                 "SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS WHERE RDB$SYSTEM_FLAG=0 ORDER BY 1")))
            out << g + QLatin1Char('=') + one(QStringLiteral("SELECT GEN_ID(%1,0) FROM RDB$DATABASE").arg(g));
        return out;
    }
    // Attachments to a data set other than the asking one.
    static QString otherAttachments(const QString &file)
    {
        // The asking connection is itself in MON$ATTACHMENTS and has to be left out, as do the
        // engine's own system attachments; "0" then means that nobody else holds the file open.
        return rows(file, QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID<>CURRENT_CONNECTION "
                                         "AND MON$SYSTEM_FLAG=0")).join(QString());
    }

    // Local file paths of the two databases, not the X: paths the program is given. A test may
    // point m_branch at a new copy during its run.
    QString m_parent;
    QString m_branch;
    std::unique_ptr<TGassanDataCtl> m_ctl;
};

// ------------------------------------------------------------------- runs

TEST_F(GassanTransferTest, SoundMergeCarriesEverythingUnderTheRunsCode)
{
    open();
    // Taken before the run, since the digest says something only in comparison with the one taken
    // afterwards.
    const QByteArray branchBefore = md5(m_branch);
    ASSERT_TRUE(run(QStringLiteral("01"), vqgkDataGassan)) << transferLogLines(ctl().GassanLog()).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(ctl().GassanStatus(), 1);
    // No transaction was open when run() was called, so the run had to start and finish its own;
    // one still active here would mean the merged rows were never committed.
    EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());
    EXPECT_FALSE(ctl().BranchConnected());
    EXPECT_EQ(md5(m_branch), branchBefore);
    // The complete log is compared, so an additional warning in an otherwise good merge fails the
    // test as well.
    EXPECT_EQ(transferLogLines(ctl().GassanLog()),
              (QStringList{QStringLiteral("1|0|『支店一』のデータ合算を開始します。（X:\\DATA\\0005\\01）"),
                           QStringLiteral("1|1|『支店一』のデータ合算は正常に行われました。")}));
    // Entries: the valid ones, on the merged accounts, under the run's code.
    EXPECT_EQ(one(QStringLiteral("SELECT SCODE,KCODE,R_KCODE,KINGAKU,TEKTEXT FROM SIWAKE WHERE TAISHAKU=1 ORDER BY HIZUKE")),
              QStringLiteral("01|1110|4110|1000|売上一;01|1110|4110|3000|売上三"));
    // The work folder went with the run.
    EXPECT_TRUE(QDir(local("temp")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

// One row of the transfer table: how the pair is changed, how the run is called and what must hold
// afterwards. The strings are UTF-8 literals and the optional ones are "" when unused, never null,
// because the test looks at their first character.
struct TransferCase {
    const char *name;
    const char *parentSql; // extra set-up of the merged data set (isql script), or ""
    const char *branchSql; // of the branch
    TVqGassanKbn kind;
    const char *code;
    bool ok;
    // A single query on the merged data set serves as the proof of a case, so several facts are
    // packed into one row with subselects and LIST, whose inner queries are sorted where order
    // counts.
    const char *query;    // on the merged data set after the run
    const char *expected; // its rows joined by ';'
    const char *logPart;  // a text some log entry contains, or ""
};
// GoogleTest finds this overload by the parameter's type and prints the case name in its messages;
// without it a failure would show the raw bytes of the struct.
void PrintTo(const TransferCase &c, std::ostream *os)
{
    *os << c.name;
}

class GassanTransferCaseTest : public GassanTransferTest, public ::testing::WithParamInterface<TransferCase> {};

TEST_P(GassanTransferCaseTest, Transfer)
{
    const TransferCase &c = GetParam();
    // The extra scripts run on top of the base scripts from SetUp and before open(), so a changed
    // setting such as SITEN=0 is already in place when the company info is read.
    if (*c.parentSql)
        script(m_parent, c.parentSql);
    if (*c.branchSql)
        script(m_branch, c.branchSql);
    open();
    const bool ok = run(QString::fromUtf8(c.code), c.kind);
    const QStringList log = transferLogLines(ctl().GassanLog());
    EXPECT_EQ(ok, c.ok) << log.join(QLatin1Char('\n')).toStdString();
    // Compared as std::string, so that a failure prints the Japanese text as it is and not as
    // escaped UTF-16 units.
    EXPECT_EQ(one(QString::fromUtf8(c.query)).toStdString(), std::string(c.expected));
    if (*c.logPart) {
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const QString &l) { return l.contains(QString::fromUtf8(c.logPart)); }))
            << log.join(QLatin1Char('\n')).toStdString();
    }
    // Holds for the failing cases too: whichever way a run ends, the connection to the branch is
    // closed.
    EXPECT_FALSE(ctl().BranchConnected());
}

// The expected sums are merged figure plus branch figure: opening 1000+500=1500 and 900+450=1350,
// past 1000+300=1300 and 100+40=140, budget 20+80=100, individual cost 1000+250=1250. The past
// sums appear only in the full merge; the current-year kind leaves 1000|100. In the first case
// department 20 must be absent, which shows that masters written ahead of the failed account check
// were taken back. In the blank-code case two spaces are passed and the rows must carry a single
// one.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, GassanTransferCaseTest,
    ::testing::Values(
        TransferCase{"user code under another group: logged, nothing changed", "",
                     "UPDATE KAMOKUMST SET GROUPM0='6130' WHERE USERCODE='6150'; COMMIT;", vqgkDataGassan, "01", false,
                     "SELECT COUNT(*) FROM BUMONMST WHERE BCODE='20'", "0",
                     "3|-110|合算データに科目コードが登録されていないか、科目分類に違いがありました。（6150: 消耗品費）"},
        TransferCase{"missing sub-account: master under the merged account, balance rows by department", "", "",
                     vqgkDataCheck, "01", true,
                     "SELECT H.KCODE,H.HNAME,(SELECT LIST(Z.SCODE || '/' || TRIM(Z.BCODE) || '/' || CAST(Z.HAIBUN01 AS INTEGER), ',') "
                     "FROM (SELECT * FROM KAMOKU_SZ WHERE KCODE=H.KCODE AND HCODE=H.HCODE ORDER BY SCODE,BCODE) Z) "
                     "FROM HOJOMST H WHERE H.HCODE='S2' ORDER BY H.KCODE",
                     // Facility 01 and the whole company (" ", first); 3310 (group below 4000)
                     // takes no department rows, 5210 takes both, "00" at 100 %.
                     "3310|積立二|//0,01//0;5210|仕入二|//0, /00/100, /10/0,01//0,01/00/100,01/10/0",
                     "1|1|『支店一』のデータ体系チェックは正常に行われました。"},
        TransferCase{"new department of the branch and its facility link", "", "", vqgkDataCheck, "01", true,
                     "SELECT (SELECT BNAME FROM BUMONMST WHERE BCODE='20'),"
                     "(SELECT LIST(BCODE) FROM (SELECT BCODE FROM SISETUBUM WHERE SCODE='01' ORDER BY BCODE)) FROM RDB$DATABASE",
                     "製造部|00,10,20", ""},
        TransferCase{"opening balances add by user code", "", "", vqgkDataGassan, "01", true,
                     "SELECT KISHU_KOMI,KISHU_NUKI FROM KAMOKU_SZ WHERE SCODE='01' AND KCODE='1110' AND HCODE=' ' AND BCODE=' '",
                     "1500|1350", ""},
        TransferCase{"a balance without merged row is dropped with a warning", "",
                     "INSERT INTO KAMOKU_SZ (SCODE,KCODE,HCODE,BCODE,KISHU_KOMI) VALUES ('00','B1130',' ','77',70); COMMIT;",
                     vqgkDataGassan, "01", true, "SELECT COUNT(*) FROM KAMOKU_SZ WHERE BCODE='77'", "0",
                     "2|0|合算データに対応する残高の行がないため、期首残高を合算しませんでした。（科目1130 補助 部門77 金額70）"},
        TransferCase{"full merge adds past balances", "", "", vqgkDataGassan, "01", true,
                     "SELECT KISHU,KOMIZAN_1 FROM KAKOZAN WHERE SCODE='01' AND KCODE='1110'", "1300|140", ""},
        TransferCase{"current-year merge leaves past balances", "", "", vqgkDataGassanTouki, "01", true,
                     "SELECT KISHU,KOMIZAN_1 FROM KAKOZAN WHERE SCODE='01' AND KCODE='1110'", "1000|100", ""},
        TransferCase{"budgets add by user code", "", "", vqgkDataGassanTouki, "01", true,
                     "SELECT BYOSAN FROM KAMOKU_MS WHERE SCODE='01' AND KCODE='6120' AND MNUM=1", "100", ""},
        TransferCase{"deleted entries stay out, approvals come along", "", "", vqgkDataGassanTouki, "01", true,
                     "SELECT S.TEKTEXT,COALESCE(S2.SHONIN_NAME,'') FROM SIWAKE S LEFT JOIN SIWAKE2 S2 ON S2.REC=S.REC "
                     "WHERE S.TAISHAKU=1 ORDER BY S.HIZUKE",
                     "売上一|承認者;売上三|", ""},
        TransferCase{"a blank code merges as the blank facility (merged data set without branches)",
                     "UPDATE ACCDEF1 SET SITEN=0;"
                     "INSERT INTO KAMOKU_SZ (SCODE,KCODE,HCODE,BCODE) VALUES (' ','3310','S1',' ');"
                     "INSERT INTO KAMOKU_SZ (SCODE,KCODE,HCODE,BCODE) VALUES (' ','5210','S1',' '); COMMIT;",
                     "", vqgkDataGassanTouki, "  ", true,
                     "SELECT COUNT(*),SUM(CASE WHEN SCODE=' ' THEN 1 ELSE 0 END) FROM SIWAKE WHERE TAISHAKU=1", "2|2",
                     "1|1|『支店一』のデータ合算は正常に行われました。"},
        TransferCase{"structure check moves no figures", "", "", vqgkDataCheck, "01", true,
                     "SELECT (SELECT COUNT(*) FROM SIWAKE),(SELECT KISHU FROM KAKOZAN WHERE SCODE='01' AND KCODE='1110') "
                     "FROM RDB$DATABASE",
                     "0|1000", ""},
        TransferCase{"individual costs off leave KOBETU", "", "", vqgkDataGassan, "01", true,
                     "SELECT (SELECT LIST(KOBETUCODE) FROM KOBETU),(SELECT KAISIZAN FROM KOBETU_KAMOKU) FROM RDB$DATABASE",
                     "1|1000", ""},
        TransferCase{"individual-cost balances land on the merged account of the user code", KobetuOnSql, KobetuOnSql,
                     vqgkDataGassan, "01", true,
                     "SELECT (SELECT LIST(KOBETUCODE || ':' || KOBETUNAME) FROM (SELECT * FROM KOBETU ORDER BY KOBETUCODE)),"
                     "(SELECT LIST(KCODE || '=' || KAISIZAN) FROM KOBETU_KAMOKU) FROM RDB$DATABASE",
                     "1:既存工事,5:工事五|5210=1250.0000", ""}));

// ------------------------------------------------------- checks of a run

TEST_F(GassanTransferTest, ChecksEndTheRunBeforeAnyChange)
{
    // One way in which a branch can fail the opening checks. Only the branch is altered, so the
    // same open merged data set serves the whole loop.
    struct Case {
        const char *name;
        const char *branchSql;
        QStringList log; // after the start entry
        int status;
    };
    // Every failed check run ends with this summary entry, after the entries that give the
    // reasons. Its code stays -110 even where the run's status is -100.
    const QString failed = QStringLiteral("3|-110|『支店一』のデータ合算中にエラーが発生しました。");
    const QString v10 = QStringLiteral("3|-100|データバージョンがVer10.0.4に達していません。");
    // The checks collect what they find instead of stopping at the first hit. Version 5.2.0 is
    // below both 6.0.0 and 10.0.4 and logs two reasons, 9.5.0 only the second. With SIME 20 and
    // KAISINO 4 both differences are logged, the merged data set's value standing first: 99≠20 and
    // 1≠4.
    const Case cases[] = {
        {"version 9.5.0", "UPDATE ACCVERSION SET MAJOR=9,MINOR1=5,MINOR2=0; COMMIT;", {v10, failed}, -100},
        {"version 5.2.0", "UPDATE ACCVERSION SET MAJOR=5,MINOR1=2,MINOR2=0; COMMIT;",
         {QStringLiteral("3|-100|データバージョンがVer6.0.0に達していません。"), v10, failed}, -100},
        {"closing day and start month", "UPDATE ACCDEF1 SET SIME=20,KAISINO=4; COMMIT;",
         {QStringLiteral("3|-110|締日に違いがありました。（99日≠20日）"), QStringLiteral("3|-110|開始月に違いがありました。（1≠4）"), failed},
         -110},
    };
    open();
    const QStringList before = dump();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each round starts from a new copy, otherwise the version set in one round would still be
        // there in the next and add its own log entries. The copy replaces the file, which relies
        // on the run before having closed the branch.
        m_branch = copyDb("tvacc2", "DATA/0005/01");
        script(m_branch, BranchSql);
        script(m_branch, c.branchSql);
        EXPECT_FALSE(run(QStringLiteral("01"), vqgkDataGassan));
        QStringList log = transferLogLines(ctl().GassanLog());
        // Must be an ASSERT, because removeFirst() on an empty list is undefined. The entry
        // removed is the start message, which is the same in each round.
        ASSERT_FALSE(log.isEmpty());
        log.removeFirst();
        EXPECT_EQ(log, c.log);
        EXPECT_EQ(ctl().GassanStatus(), c.status);
        EXPECT_FALSE(ctl().BranchConnected());
    }
    // Compared once for all rounds: any row or generator value changed by one of the failed runs
    // would remain and show here.
    EXPECT_EQ(dump(), before);
}

TEST_F(GassanTransferTest, MixedBusinessKindsAndMissingBranch)
{
    AccInf.ZaimuDataType = vqztJorvaKesh;
    // Facility 03 gets business kind 4 and no KAMOKU_SZ rows at all. That one row therefore
    // provokes two errors, the mixed business kinds and the sub-accounts used at 00 but not at 03.
    script(m_branch, "INSERT INTO SISETUMST (SCODE,SNAME,JK_JIGYOU) VALUES ('03','老健',4); COMMIT;");
    open();
    // Set again after open(), so that the kind holds for the run whatever reading the company info
    // has put into AccInf.
    AccInf.ZaimuDataType = vqztJorvaKesh;
    EXPECT_FALSE(run(QStringLiteral("01"), vqgkDataCheck));
    EXPECT_TRUE(transferLogLines(ctl().GassanLog()).contains(
        QStringLiteral("3|-110|分散データ内の支店ごとの事業区分が混在しています。（例：「病院」と「老人保健」施設が混在）")));
    // Sub-accounts kept at 00 only: the per-branch columns (named by position,
    // codes bound) find the gap at 03.
    EXPECT_TRUE(transferLogLines(ctl().GassanLog()).contains(
        QStringLiteral("3|-110|分散データ内の支店ごとの補助使用区分が混在しています。（5210: 仕入高）")));
    EXPECT_EQ(transferLogLines(ctl().GassanLog()).last(), QStringLiteral("3|-110|『支店一』のデータ体系チェック中にエラーが発生しました。"));
    // AccInf is global, so the kind is put back here; the second half of the test then runs under
    // the basic kind.
    AccInf.ZaimuDataType = vqztBasic;

    // No folder 09 was created. The run ends right after the start entry with status -102, and
    // unlike a failed check it adds no summary entry, hence exactly two lines.
    EXPECT_FALSE(run(QStringLiteral("01"), vqgkDataGassan, QStringLiteral("X:\\DATA\\0005\\09")));
    EXPECT_EQ(transferLogLines(ctl().GassanLog()),
              (QStringList{QStringLiteral("1|0|『支店一』のデータ合算を開始します。（X:\\DATA\\0005\\09）"),
                           QStringLiteral("3|-102|指定された分散データパスに会計データがありませんでした。（X:\\DATA\\0005\\09）")}));
    EXPECT_EQ(ctl().GassanStatus(), -102);
    EXPECT_FALSE(ctl().BranchConnected());
    EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());
}

// ------------------------------------------------------ injected failures

// Whatever breaks, the merged data set, its generators and the branch are
// as they were and the branch is closed.
class GassanFailureTest : public GassanTransferTest {
protected:
    // Takes the snapshots made before the run. It checks first that no transaction is open and
    // then compares contents, so that the merged data set is judged by its final state and not by
    // work still pending.
    void expectUnchanged(const QStringList &before, const QByteArray &branchBefore)
    {
        EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());
        EXPECT_FALSE(ctl().BranchConnected());
        EXPECT_EQ(md5(m_branch), branchBefore);
        // BranchConnected() speaks only for the controller; this asks the engine itself and so
        // also finds an attachment left behind by some other object of the run.
        EXPECT_EQ(otherAttachments(m_branch), QStringLiteral("0"));
        EXPECT_EQ(dump(), before);
    }
};

// The trigger inserts department '10', which the set-up script already holds, so the key violation
// comes from inside the engine. It fires on the entry 売上三, after masters and the entry 売上一 have
// gone in, so the rollback has real work to undo. The trigger is created before the snapshot and
// is thus no change of the run.
TEST_F(GassanFailureTest, KeyViolationInTheJournalImport)
{
    // The second entry's insert raises a key violation in the merged data set.
    script(m_parent, R"(
SET TERM ^ ;
CREATE TRIGGER TEST_SIWAKE_FAIL FOR SIWAKE AFTER INSERT AS
BEGIN
  IF (NEW.TEKTEXT = '売上三') THEN
    INSERT INTO BUMONMST (BCODE, BNAME) VALUES ('10', 'dup');
END^
SET TERM ; ^
COMMIT;
)");
    open();
    const QStringList before = dump();
    const QByteArray branchBefore = md5(m_branch);
    // A database error is passed on to the caller as an exception, whereas a failed check returns
    // false. The log is still completed on the way out, with code -120 instead of -110.
    EXPECT_THROW(run(QStringLiteral("01"), vqgkDataGassan), std::exception);
    EXPECT_EQ(transferLogLines(ctl().GassanLog()).last(), QStringLiteral("3|-120|『支店一』のデータ合算中にエラーが発生しました。"));
    // The run left by an exception, yet KANSA_LOCK in the global AccInf has to read 0; a value
    // left over would outlast the run.
    EXPECT_EQ(AccInf.KANSA_LOCK, 0);
    expectUnchanged(before, branchBefore);
}

// By the time account 6150 is found to differ, the branch's department 20 has already been written
// to the merged data set. The run returns false without an exception, so this covers the rollback
// on the ordinary return path.
TEST_F(GassanFailureTest, CheckErrorAfterMastersWereWritten)
{
    // Departments are merged before the accounts; the account check fails.
    script(m_branch, "UPDATE KAMOKUMST SET DAC=3 WHERE USERCODE='6150'; COMMIT;");
    open();
    const QStringList before = dump();
    const QByteArray branchBefore = md5(m_branch);
    EXPECT_FALSE(run(QStringLiteral("01"), vqgkDataGassan));
    EXPECT_TRUE(transferLogLines(ctl().GassanLog()).contains(QStringLiteral("3|-110|科目の貸借区分に違いがありました。（6150: 消耗品費）")));
    expectUnchanged(before, branchBefore);
}

// The driver clears the merged data set, merges branch 01 with success and then meets branch 02,
// whose closing day 20 differs from 99. The clear and both runs stand or fall together: one
// failing branch also undoes the good one.
TEST_F(GassanFailureTest, DriverClearThenFailingBranch)
{
    ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("DATA/0005/02")));
    const QString second = copyDb("tvacc2", "DATA/0005/02");
    script(second, BranchSql);
    script(second, "UPDATE ACCDEF1 SET SIME=20; COMMIT;");
    open();
    const QStringList before = dump();
    const QByteArray branchBefore = md5(m_branch);
    const QByteArray secondBefore = md5(second);
    const TGassanMergeResult r =
        RunGassanMerge(ctl(), *DM,
                       {{QStringLiteral("01"), QStringLiteral("支店一"), QStringLiteral("X:\\DATA\\0005\\01")},
                        {QStringLiteral("02"), QStringLiteral("支店二"), QStringLiteral("X:\\DATA\\0005\\02")}},
                       vqgkDataGassan);
    EXPECT_FALSE(r.Committed);
    // One status per branch in the order given, so the success of the first is still reported
    // although nothing of it was kept.
    EXPECT_EQ(r.Statuses, (QList<int>{1, -110}));
    EXPECT_EQ(transferLogLines(r.Log).last(), QStringLiteral("3|-110|『支店二』のデータ合算中にエラーが発生しました。"));
    EXPECT_EQ(AccInf.KANSA_LOCK, 0);
    // expectUnchanged() knows only m_branch, so the second branch needs its own comparison.
    EXPECT_EQ(md5(second), secondBefore);
    expectUnchanged(before, branchBefore);
}

// Contrast with a single run, which adds to what is there: the driver first clears, so the merged
// data set ends with the branch's figures alone.
TEST_F(GassanFailureTest, DriverCommitsWhenEveryRunEndsWell)
{
    // An earlier entry with its second rows, numbered as the merge numbers
    // again after the clear.
    exec(m_parent, QStringLiteral("INSERT INTO SIWAKE (REC,SWKREC,SCODE,TEKTEXT) VALUES (1,1,'01','古い仕訳')"));
    exec(m_parent, QStringLiteral("INSERT INTO SIWAKE (REC,SWKREC,TAISHAKU,SCODE,TEKTEXT) VALUES (2,1,2,'01','古い仕訳')"));
    // The approval has REC 1, a number the merge gives out again. Had the clear forgotten SIWAKE2,
    // this old approval would hang on the newly merged entry, or its key would collide with the
    // new row.
    exec(m_parent, QStringLiteral("INSERT INTO SIWAKE2 (REC,SWKREC,SHONIN_NAME) VALUES (1,1,'古い承認')"));
    exec(m_parent, QStringLiteral("INSERT INTO SIWAKE2 (REC,SWKREC) VALUES (2,1)"));
    open();
    const TGassanMergeResult r = RunGassanMerge(
        ctl(), *DM, {{QStringLiteral("01"), QStringLiteral("支店一"), QStringLiteral("X:\\DATA\\0005\\01")}}, vqgkDataGassan);
    EXPECT_TRUE(r.Committed) << transferLogLines(r.Log).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(r.Statuses, QList<int>{1});
    EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());
    // The clear emptied the journal and the balances before the branch came in.
    EXPECT_EQ(one(QStringLiteral("SELECT TEKTEXT FROM SIWAKE WHERE TAISHAKU=1 ORDER BY HIZUKE")), QStringLiteral("売上一;売上三"));
    // The first count finds second rows without a journal entry, the other finds the old approval
    // by its text; both must be 0.
    EXPECT_EQ(one(QStringLiteral("SELECT (SELECT COUNT(*) FROM SIWAKE2 S2 WHERE NOT EXISTS (SELECT 1 FROM SIWAKE S WHERE S.REC=S2.REC)),"
                                 "(SELECT COUNT(*) FROM SIWAKE2 WHERE SHONIN_NAME='古い承認') FROM RDB$DATABASE")),
              QStringLiteral("0|0"));
    // 500 is the branch's figure alone. Without the clear it would be 1000+500=1500; the past
    // balance below is likewise 300 and not 1300.
    EXPECT_EQ(one(QStringLiteral("SELECT KISHU_KOMI FROM KAMOKU_SZ WHERE SCODE='01' AND KCODE='1110' AND HCODE=' ' AND BCODE=' '")),
              QStringLiteral("500"));
    EXPECT_EQ(one(QStringLiteral("SELECT KISHU FROM KAKOZAN WHERE SCODE='01' AND KCODE='1110'")), QStringLiteral("300"));
}

// Name of the environment variable that tells the child process it is the child. The parent sets
// it and the test body only looks whether it is non-empty.
const char *FullDiskChild = "TV_GASSAN_FULL_DISK_CHILD";

// The body of FullDiskLeavesEverythingAsItWas, in a child process: the merged
// data set cannot grow while the journal comes in.
TEST_F(GassanFailureTest, MergeUnderFileSizeLimit)
{
    // In an ordinary run of all tests this body has to stay out, since it lowers a limit of the
    // whole process and ignores a signal.
    if (qEnvironmentVariableIsEmpty(FullDiskChild))
        GTEST_SKIP() << "runs as the child of FullDiskLeavesEverythingAsItWas";
    // Adds 4000 entries, numbered 10 to 4009 and so clear of the three from the set-up script.
    // That many rows force the merged database file to grow, which is what the limit then forbids.
    script(m_branch, R"(
SET TERM ^ ;
EXECUTE BLOCK AS
DECLARE I INTEGER = 10;
BEGIN
  WHILE (I < 4010) DO
  BEGIN
    INSERT INTO SIWAKE (REC,SWKREC,DELFLG,TAISHAKU,HIZUKE,MNUM,DNUM,SCODE,KGROUP,KCODE,HCODE,BCODE,R_KGROUP,R_KCODE,
                        R_HCODE,R_BCODE,KINGAKU,TAXCODE,R_TAXCODE,TAXCALCU,TEKTEXT)
      VALUES (:I,:I,0,1,'2024-06-01',3,:I,'00','1110','B1110',' ',' ','4110','B4110',' ',' ',:I,910,910,2,'多数の仕訳' || :I);
    I = I + 1;
  END
END^
SET TERM ; ^
COMMIT;
)");
    open();
    const QStringList before = dump();
    const QByteArray branchBefore = md5(m_branch);
    // Room for the branch's copy, none for the merged data set to grow into.
    const qint64 limit = std::max(QFileInfo(m_parent).size(), QFileInfo(m_branch).size());
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again afterwards without special rights.
    rlimit lim = saved;
    lim.rlim_cur = rlim_t(limit);
    // From here a write beyond the limit fails with an error instead of ending the process,
    // because SIGXFSZ is ignored. No ASSERT stands between this line and the restoring call, since
    // an early return would leave the limit in force.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lim), 0);
    bool threw = false;
    try {
        run(QStringLiteral("01"), vqgkDataGassan);
    } catch (const std::exception &e) {
        // Only noted here and judged after the limit has been restored; the message goes to stderr
        // so the child's output shows what stopped the merge.
        threw = true;
        std::fprintf(stderr, "merge stopped: %s\n", e.what());
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_TRUE(threw) << transferLogLines(ctl().GassanLog()).join(QLatin1Char('\n')).toStdString();
    // Read again through new attachments.
    DM->IBDatabaseDAT.disconnect();
    // With DM disconnected, the comparison reads what really reached the file and not pages held
    // by the old connection.
    expectUnchanged(before, branchBefore);
}

// A plain TEST without the fixture, as the databases are set up in the child. The separate process
// keeps the file size limit and the ignored signal away from the other tests.
TEST(GassanFullDisk, FullDiskLeavesEverythingAsItWas)
{
    QProcess child;
    StartSecondProgram(child, QStringLiteral("GassanFailureTest.MergeUnderFileSizeLimit"),
                       {{QString::fromLatin1(FullDiskChild), QStringLiteral("1")}});
    // The child's failures are not this process's failures by themselves; this call turns them
    // into one. The test filter passed above must match the fixture and test name exactly.
    ASSERT_NO_FATAL_FAILURE(ExpectSecondProgramPassed(child));
}

// In a caller's transaction a failed run neither commits nor rolls back.
TEST_F(GassanTransferTest, CallersTransactionIsLeftToTheCaller)
{
    open();
    // Started before the run, so the run finds a transaction that is not its own. Compare the
    // failure tests, where the run begins without one and must leave none behind.
    DM->IBTransactionDAT.start();
    // The branch may still be altered after open(), which connects only the merged data set; the
    // run attaches to the branch later.
    script(m_branch, "UPDATE KAMOKUMST SET DAC=3 WHERE USERCODE='6150'; COMMIT;");
    EXPECT_FALSE(run(QStringLiteral("01"), vqgkDataGassan));
    // The caller decides what becomes of the departments already written. Here nobody commits, and
    // TearDown rolls the transaction back.
    EXPECT_TRUE(DM->IBTransactionDAT.inTransaction());
    // The branch connection belongs to the run and not to the caller, so it is closed even though
    // the transaction is left open.
    EXPECT_FALSE(ctl().BranchConnected());
}
