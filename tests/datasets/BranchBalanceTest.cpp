// A demo data set taken through the branch life cycle: a branch made from
// it, an entry written on the branch, the branch merged back. At every step
// the balance tables are the journal's: the trial balance computed from them
// equals the one recomputed from the journal lines.
//
//   X:\DATA\0005       the merged data set (a demo data set, facility "00")
//   X:\DATA\0005\00    the branch made by the test
#include "DataListFixture.h"
#include "MergeRunSetup.h"

#include "database/CompanyInfo.h"
#include "database/DataModule.h"
#include "datasets/DataSetStatusServices.h"
#include "datasets/GassanDataCtl.h"
#include "datasets/GassanMergeRun.h"
#include "datasets/SiwakeWrite.h"
#include "foundation/GlobalRecords.h"
#include "platform/fb/Transaction.h"
#include "tax/SiwakeTaxCode.h"
#include "tax/TaxKbn.h"
#include "tax/ZeiRitu.h"
#include "trialbalance/BalanceCommon.h"
#include "trialbalance/TableBalance.h"

#include <map>

namespace {

using Cells = std::map<QString, Currency>; // "KCODE|MNUM|D" or "KCODE|MNUM|C" -> amount

// Debit and credit per internal account code and cell, tax included, from
// the valid journal lines.
Cells journalCells(fb::Database &db)
{
    fb::Transaction tr(db);
    tr.start();
    fb::Query q(tr);
    // TAISHAKU = 1 marks a debit line, anything else counts as credit. Net and tax are added, so
    // the sale's credit of 10000 + 1000 gives 11000.
    q.setSql(QStringLiteral("SELECT KCODE, MNUM, SUM(IIF(TAISHAKU = 1, NUK + ZEI, 0)), SUM(IIF(TAISHAKU = 1, 0, NUK + ZEI)) "
                            "FROM SIWAKE WHERE DELFLG = 0 GROUP BY KCODE, MNUM"));
    Cells out;
    for (q.open(); !q.eof(); q.next()) {
        // The account code is trimmed here and in tableCells alike; padding on one side would make
        // equal cells look different.
        const QString key = q.field(0).asString().trimmed() + u'|' + QString::number(q.field(1).asInt());
        // Zero sums are left out, as in tableCells. An account with only debits would otherwise
        // have a C cell on one side and none on the other.
        if (!q.field(2).asCurrency().isZero())
            out[key + QStringLiteral("|D")] = q.field(2).asCurrency();
        if (!q.field(3).asCurrency().isZero())
            out[key + QStringLiteral("|C")] = q.field(3).asCurrency();
    }
    q.close();
    tr.commit();
    return out;
}

// The same from the trial balance of the whole data set computed from the
// balance tables (account layout, tax included).
Cells tableCells(fb::Database &db, const TACCINF &acc)
{
    // A snapshot gives the reads of the calculation one fixed state of the database.
    fb::Transaction snapshot(db, fb::TransactionKind::Snapshot);
    TBalanceRecs lines(BalanceRecMaxStandard);
    TBalanceSortRecs sort(BalanceRecMaxStandard);
    // The buffers are cleared before GetSisanhyoByTable fills them.
    ClearBalanceRecs(lines, sort);
    TCalcSisanhyoSettingRec s;
    s.SGROUP = 1;
    s.BGROUP = 1;
    // Tax included, to match the NUK + ZEI sums of journalCells.
    s.ZeiKbn = 0;
    s.LayoutKbn = 0;
    const int last = GetSisanhyoByTable(lines, sort, s, TTableCalcContext{snapshot, acc});
    Cells out;
    // The returned value is used as the last line, inclusive; the size check keeps at() inside the
    // buffer should it be larger.
    for (int i = 51; i <= last && i < lines.size(); ++i) {
        const TBALANCE &l = lines.at(i);
        // The cell number m takes the place of MNUM in the key, so both maps name a cell alike,
        // for instance 4110|2|C.
        for (int m = 1; m <= 16; ++m) {
            const QString key = l.KAMOKU.KCODE.trimmed() + u'|' + QString::number(m);
            if (!l.KARSUM[m].isZero())
                out[key + QStringLiteral("|D")] += l.KARSUM[m];
            if (!l.KASSUM[m].isZero())
                out[key + QStringLiteral("|C")] += l.KASSUM[m];
        }
    }
    return out;
}

// The map is walked in key order, so two equal sets give equal lists, and a mismatch prints the
// account, cell and side with its amount.
QStringList show(const Cells &cells)
{
    QStringList out;
    for (const auto &[k, v] : cells)
        out << k + u'=' + v.toString();
    return out;
}

} // namespace

class BranchBalanceTest : public DataListTest {
protected:
    void SetUp() override
    {
        DataListTest::SetUp();
        // A fatal failure inside the helper would return only from the helper; the macro stops
        // SetUp as well.
        ASSERT_NO_FATAL_FAILURE(SetUpMergeRunGlobals(m_root));
        ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("DATA/0005")));
        // Makes a data set with the 400 journal rows that the first check of the test counts.
        m_parent = tvtest::TestDatabases::createDemoDataSet(QDir(local("DATA/0005")), 400, 2024);
        ASSERT_EQ(m_parent, local("DATA/0005/tvacc2.fdb"));
        listRow(1, 5, QStringLiteral("X:\\DATA\\0005"), QStringLiteral("合算"), {{"GASSAN", 1}});
        // Turns the demo data into a merged data set: facilities are switched on, every account is
        // assigned to facility 00, and the two registry values are written. MATCHING overwrites a
        // value already there instead of adding a second row.
        const auto r = tvtest::TestDatabases::runIsql(
            m_parent, QStringLiteral(
                          "UPDATE ACCDEF1 SET SITEN=1;\n"
                          "INSERT INTO KAMOKU_SZ (SCODE,KCODE,HCODE,BCODE) SELECT '00',KCODE,' ',' ' FROM KAMOKUMST;\n"
                          "UPDATE OR INSERT INTO ACCREG (AGROUP,ACODE,ATYPE,ATEXT) VALUES ('基本設定','合算データ区分','整数','1') "
                          "MATCHING (AGROUP,ACODE);\n"
                          "UPDATE OR INSERT INTO ACCREG (AGROUP,ACODE,ATYPE,ATEXT) VALUES ('基本設定','合算データ数','整数','0') "
                          "MATCHING (AGROUP,ACODE);\n"
                          "COMMIT;\n"));
        ASSERT_TRUE(r.ok) << r.errors.toStdString();
    }
    void TearDown() override
    {
        // A failed assertion can leave the test with the transaction open, so it is rolled back
        // before the database is disconnected.
        if (DM->IBTransactionDAT.inTransaction())
            DM->IBTransactionDAT.rollback();
        DM->IBDatabaseDAT.disconnect();
        // These lists are global and outlive the test, so they are emptied for the next one.
        TaxKbnList.clear();
        ZeiRituList.clear();
        UninstallDataSetStatusServices();
        DataListTest::TearDown();
    }
    // The journal and the trial balance from the tables of a data set agree.
    void expectTablesFollowJournal(const QString &file, const TACCINF &acc, int journalRows)
    {
        fb::Database db;
        db.connect({file, QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
        // Counts all journal rows, deleted ones included, whereas the amounts compared below come
        // from rows with DELFLG = 0 only.
        EXPECT_EQ(tvtest::selectRows(db, QStringLiteral("SELECT COUNT(*) FROM SIWAKE")).value(0).toInt(), journalRows);
        const Cells journal = journalCells(db);
        EXPECT_EQ(show(tableCells(db, acc)), show(journal));
        // The tax sums of KAMOKU_TAX are those of the taxed lines.
        EXPECT_EQ(tvtest::selectRows(db, QStringLiteral("SELECT COALESCE(SUM(KAR), 0), COALESCE(SUM(KAS), 0) FROM KAMOKU_TAX")),
                  tvtest::selectRows(db, QStringLiteral(
                                             "SELECT COALESCE(SUM(IIF(TAISHAKU = 1, ZEI, 0)), 0), COALESCE(SUM(IIF(TAISHAKU = 1, 0, ZEI)), 0) "
                                             "FROM SIWAKE WHERE DELFLG = 0 AND TAXUH IN (1, 2)")));
        db.disconnect();
    }
    // A balanced entry: cash is debited with 11000 without tax, and sales are credited with 10000
    // net plus 1000 tax at 10 percent. Both sides come to 11000, and MNUM 2 is the cell in which
    // the later checks find the amounts.
    static TSWKREC sale()
    {
        TSWKREC s;
        TSiwakeWrite::InitSiwakeRec(s, 0, TDateTime::encode(2024, 5, 10));
        s.MNUM = 2;
        s.SCODE = QStringLiteral("00");
        s.LK.KCODE = QStringLiteral("1110");
        s.LK.KNAME = QStringLiteral("現金");
        s.LK.HCODE = s.LK.BCODE = QStringLiteral(" ");
        s.LK.TAXCODE = 910;
        s.LK.NUK = Currency::fromUnits(11000);
        s.RK.KCODE = QStringLiteral("4110");
        s.RK.KNAME = QStringLiteral("売上高");
        s.RK.HCODE = s.RK.BCODE = QStringLiteral(" ");
        s.RK.TAXCODE = 110;
        s.RK.TAXUH = 1;
        s.RK.NUK = Currency::fromUnits(10000);
        s.RK.ZEI = Currency::fromUnits(1000);
        s.RK.RIT = Currency::fromUnits(10);
        s.KINGAKU = Currency::fromUnits(11000);
        s.ZEIGAKU = Currency::fromUnits(1000);
        s.TAXCALCU = 1;
        s.TEKTEXT = QStringLiteral("支店の売上");
        return s;
    }

    QString m_parent;
};

TEST_F(BranchBalanceTest, BranchEntryAndMergeBackKeepTheTablesWithTheJournal)
{
    // The demo data set itself.
    ASSERT_TRUE(DM->fnAccDatConnected(QString(), QStringLiteral("X:\\DATA\\0005"), false));
    ASSERT_TRUE(fnGetAccInfo(*DM));
    // A copy, because AccInf is global and is filled again before the merge; the checks of all
    // three stages use this one.
    const TACCINF acc = AccInf;
    DM->fnAccDatDisConnected(QStringLiteral("X:\\DATA\\0005"), false, false, false);
    expectTablesFollowJournal(m_parent, acc, 400);

    // A branch (facility 00, in the folder of its code) starts with an empty
    // journal, second rows included.
    ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("DATA/0005/00")));
    {
        TGassanDataCtl ctl;
        // The parent path and the prepare flag are set before AddChildData, which makes the branch
        // under the parent's folder.
        ctl.setParentAccDataPath(QStringLiteral("X:\\DATA\\0005"));
        ctl.setPrepare(true);
        const bool added = ctl.AddChildData(QStringLiteral("00"));
        // The messages are gathered only to explain a failure in the assertion below.
        QStringList shown;
        for (const auto &e : m_sink.entries())
            shown << e.text;
        ASSERT_TRUE(added) << shown.join(QLatin1Char('\n')).toStdString();
    }
    const QString branch = local("DATA/0005/00/tvacc2.fdb");
    ASSERT_TRUE(QFileInfo::exists(branch));
    // RDB$DATABASE has exactly one row, so the three counts come back as one line. The last one
    // proves that the balance table starts without amounts, like the journal.
    EXPECT_EQ(rows(branch, QStringLiteral("SELECT (SELECT COUNT(*) FROM SIWAKE), (SELECT COUNT(*) FROM SIWAKE2), "
                                          "(SELECT COUNT(*) FROM KAMOKU_MS WHERE KAR_NUK <> 0 OR KAS_NUK <> 0) FROM RDB$DATABASE")),
              QStringList{QStringLiteral("0|0|0")});

    // The first entry written on the branch.
    {
        fb::Database db;
        db.connect({branch, QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
        fb::Transaction tr(db);
        TSiwakeWrite writer;
        writer.SetIBTransaction(&tr);
        TSWKREC s = sale();
        // The test itself neither starts nor commits tr. With this flag the writer does it, and
        // the checks that follow see the entry through a connection of their own.
        writer.TransStart = true;
        ASSERT_NO_THROW(writer.PutSiwake(s));
        // PutSiwake writes the number of the entry back into the record; the empty journal makes
        // it 1.
        EXPECT_EQ(s.REC, 1);
        writer.SetIBTransaction(nullptr);
        db.disconnect();
    }
    // One entry is two journal rows, a debit and a credit.
    expectTablesFollowJournal(branch, acc, 2);
    // Net and tax are kept in separate columns here: 10000 and 1000 add up to the 11000 that the
    // journal gives for 4110.
    EXPECT_EQ(rows(branch, QStringLiteral("SELECT KCODE, MNUM, KAR_NUK, KAS_NUK, KAS_TAX FROM KAMOKU_MS "
                                          "WHERE KAR_NUK <> 0 OR KAS_NUK <> 0 ORDER BY KCODE")),
              (QStringList{QStringLiteral("1110|2|11000|0|0"),
                           QStringLiteral("4110|2|0|10000|1000")}));
    // Only the sales side carries tax, so a single row is expected.
    EXPECT_EQ(rows(branch, QStringLiteral("SELECT SCODE, KKUBUN, MNUM, KAR, KAS FROM KAMOKU_TAX WHERE KAS <> 0")),
              QStringList{QStringLiteral("00|1|2|0|1000")});

    // Merged back: the merged data set's journal is the branch's entry.
    ASSERT_TRUE(DM->fnAccDatConnected(QString(), QStringLiteral("X:\\DATA\\0005"), false));
    ASSERT_TRUE(fnGetAccInfo(*DM));
    // Builds a tax code entry by hand; the class is derived from the code by TaxCodeClassKbn.
    const auto code = [](int c, int uh, int dac) {
        TTaxKbnRec r;
        r.TCODE = c;
        r.KariukeKaribaraiKbn = uh;
        r.TaishakuKbn = dac;
        r.ClassKbn = TaxCodeClassKbn(c);
        return r;
    };
    SetTaxKbnListLoader({});
    // The sale uses 110 and 910, so both must be in the list before the merge runs.
    TaxKbnList = {code(110, 1, 2), code(511, 2, 1), code(910, 0, 0)};
    // Needs the AccInf that fnGetAccInfo has just filled from the merged data set.
    InitZeiRituList(AccInf);
    TGassanDataCtl ctl;
    const TGassanMergeResult r = RunGassanMerge(
        ctl, *DM, {{QStringLiteral("00"), QStringLiteral("支店一"), QStringLiteral("X:\\DATA\\0005\\00")}}, vqgkDataGassan);
    QStringList log;
    for (const TCorvaneSyoriInfo &e : r.Log)
        log << QStringLiteral("%1|%2|%3").arg(int(e.StatusType)).arg(e.StatusCode).arg(e.Text);
    ASSERT_TRUE(r.Committed) << log.join(QLatin1Char('\n')).toStdString();
    DM->fnAccDatDisConnected(QStringLiteral("X:\\DATA\\0005"), false, false, false);
    // A single debit line is left, the branch's, so the 400 demo rows were replaced and not added
    // to.
    EXPECT_EQ(rows(m_parent, QStringLiteral("SELECT TEKTEXT FROM SIWAKE WHERE TAISHAKU = 1")),
              QStringList{QStringLiteral("支店の売上")});
    expectTablesFollowJournal(m_parent, acc, 2);
}
