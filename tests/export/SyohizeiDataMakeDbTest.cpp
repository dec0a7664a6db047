// The data maker over a real data set (a copy of the test data set): the
// period its cells cover, including the last-cell rule, and the old-rate
// stop, both decided by what the journal holds.
#include "export/SyohizeiDataMake.h"
#include "export/XmlSaveDoc.h"

#include "tax/TaxDataSetFixture.h"

#include "database/CompanyInfo.h"
#include "database/JournalChecks.h"
#include "platform/fb/Services.h"

#include <QCryptographicHash>
#include <QFile>

#include <memory>

namespace {

class SyohizeiDataMakeDbTest : public TaxDataSetTest {
protected:
    struct Run {
        int result = 0;
        Currency warimodosiKomi10; // general sales, back from totals, gross at 10 %
        bool data = false;
    };

    Run run(int start, int end, int last)
    {
        TSyohizeiDataMake make(*DM, acc);
        make.SetStartMNum(start);
        make.SetEndMNum(end);
        make.SetLastMNum(last);
        make.SetTaxJIGYOU(acc.TAXJIGYOU);
        TXmlSaveDoc doc(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"));
        doc.fnXmlNewRootNode(QStringLiteral("REPORT"));
        Run r;
        r.result = make.fnSyohizaiXmlDataNodeSakusei(doc);
        r.warimodosiKomi10 = make.UtiwakeGensoku()[Col10][1].Zeikomi;
        r.data = doc.fnXmlGetNode(nullptr, QStringLiteral("DATA")) != nullptr;
        return r;
    }

    void sale(TDateTime day, std::int64_t net, std::int64_t tax)
    {
        JournalLine line;
        line.hizuke = day;
        line.nuk = yen(net);
        line.zei = yen(tax);
        book(line);
    }
};

TEST_F(SyohizeiDataMakeDbTest, LastCellOtherThanSettlementReachesTheYearEnd)
{
    sale(ymd(2024, 12, 31), 1000, 100);
    sale(ymd(2025, 3, 31), 2000, 200);
    sale(ymd(2024, 3, 31), 5000, 500); // before the fiscal year: never counted

    // The settings of the seed compute sales back from the totals.
    const struct {
        int start, end, last;
        std::int64_t gross;
    } cases[] = {
        {0, 11, 15, 1100},        // cell 11 closes on 2024-12-31
        {0, 11, 11, 1100 + 2200}, // the end cell is the last cell: up to 2025-03-31
        {0, 15, 15, 1100 + 2200},
        {12, 14, 15, 2200},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << ".." << c.end << " last " << c.last);
        const Run r = run(c.start, c.end, c.last);
        EXPECT_EQ(r.result, SyohizeiMakeDone);
        EXPECT_TRUE(r.data);
        EXPECT_EQ(r.warimodosiKomi10, yen(c.gross));
    }
    EXPECT_TRUE(m_sink.entries().isEmpty());
}

TEST_F(SyohizeiDataMakeDbTest, OldRateImportsInThePeriodStopTheRun)
{
    sale(ymd(2024, 11, 5), 1000, 100);
    JournalLine import;
    import.hizuke = ymd(2024, 8, 10);
    import.taishaku = 1;
    import.kcode = QStringLiteral("5210");
    import.taxcode = 521;
    import.taxdc = 1;
    import.nuk = yen(10000);
    import.zei = yen(500);
    import.rit = yen(5);
    import.oldrate = 2;
    import.rkcode = QStringLiteral("1130");
    book(import);

    const Run whole = run(0, 15, 15);
    EXPECT_EQ(whole.result, SyohizeiMakeOldRateImports);
    EXPECT_FALSE(whole.data);
    ASSERT_EQ(m_sink.count(), 1);
    EXPECT_EQ(m_sink.last().text, SyohizeiOldRateCaption1 + QLatin1Char('\r') + SyohizeiOldRateCaption2);

    // October to December does not hold the import.
    const Run later = run(8, 10, 15);
    EXPECT_EQ(later.result, SyohizeiMakeDone);
    EXPECT_TRUE(later.data);
    EXPECT_EQ(later.warimodosiKomi10, yen(1100));
    EXPECT_EQ(m_sink.count(), 1);
}

// The output kind of the return turns to tax-excluded when the journal holds
// a year-end tax-exclusion entry anywhere (the run's journal read counts
// them, whatever its period), as the data module's own query says.
TEST_F(SyohizeiDataMakeDbTest, YearEndTaxExclusionEntriesAnywhereMakeTheReturnTaxExcluded)
{
    acc.TAXDEFUH = 0;
    acc.DATATYPE = 1; // a corporation: the corporate refund statement
    sale(ymd(2024, 11, 5), 1000, 100);
    JournalLine closing;
    closing.rec = 4000;
    closing.hizuke = ymd(2025, 3, 31);
    closing.taishaku = 1;
    book(closing);
    const struct {
        const char *name;
        int linkkub;
        int start, end;
        int outputZeiKbn;
    } cases[] = {
        {"no year-end entry", 0, 0, 15, 0},
        {"year-end entry in the period", 9, 0, 15, 1},
        {"year-end entry after the period", 9, 8, 10, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        exec(QStringLiteral("UPDATE SIWAKE SET LINKKUB = :L WHERE REC = 4000"),
             [&](fb::Query &q) { q.paramByName(QStringLiteral("L")).setInt(c.linkkub); });
        ASSERT_EQ(IsKimatuZeinukiSeiseiZumi(*DM, 0, 0), c.outputZeiKbn == 1);
        TSyohizeiDataMake make(*DM, acc);
        make.SetStartMNum(c.start);
        make.SetEndMNum(c.end);
        make.SetLastMNum(15);
        make.SetTaxJIGYOU(acc.TAXJIGYOU);
        TXmlSaveDoc doc(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"));
        doc.fnXmlNewRootNode(QStringLiteral("REPORT"));
        ASSERT_EQ(make.fnSyohizaiXmlDataNodeSakusei(doc), SyohizeiMakeDone);
        EXPECT_EQ(make.TaxRun().KanpuMeisai_Hojin.OutputZeiKbn, c.outputZeiKbn);
    }
}

} // namespace

namespace {

// A data set whose database is in read-only mode is read like a read-only
// data set: its settings are taken as they are (defaults in memory), nothing
// is written, and the link data is made.
TEST_F(SyohizeiDataMakeDbTest, ADatabaseInReadOnlyModeIsReadNeverWritten)
{
    sale(ymd(2024, 12, 31), 1000, 100);
    // No stored tax-method settings: a writable data set would get them written.
    exec(QStringLiteral("DELETE FROM ACCREG"));
    DestroyDataModule();
    {
        fb::Services services;
        services.attach(QStringLiteral("service_mgr"), QStringLiteral("SYSDBA"), QStringLiteral("masterkey"));
        const QString fbk = m_file + QStringLiteral(".fbk");
        services.backup(m_file, fbk);
        fb::RestoreOptions options;
        options.replace = true;
        options.readOnly = true;
        services.restore(fbk, m_file, options);
        services.detach();
    }
    connectTo(m_file);
    const QByteArray before = [&] {
        QFile f(m_file);
        f.open(QIODevice::ReadOnly);
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    }();

    EXPECT_TRUE(DM->IBDatabaseDAT.isReadOnly());
    ASSERT_TRUE(fnGetAccInfo(*DM)) << (m_sink.count() ? m_sink.last().text.toStdString() : "");
    EXPECT_EQ(DataAccessKbn, 1);
    acc = AccInf;
    const Run r = run(0, 11, 15);
    EXPECT_EQ(r.result, SyohizeiMakeDone) << (m_sink.count() ? m_sink.last().text.toStdString() : "");
    EXPECT_TRUE(r.data);
    EXPECT_TRUE(m_sink.entries().isEmpty()) << m_sink.last().text.toStdString();
    DestroyDataModule();
    QFile f(m_file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256), before) << "nothing was written";
}

} // namespace
