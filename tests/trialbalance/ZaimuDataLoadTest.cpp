/*
 * Checks a loader base class against a Firebird data set: what a fresh loader reports, how its
 * month range and tax settings follow from the ACCDEF1 row, and what releasing it does to an open
 * transaction. A thin derived class reaches the inherited database objects. The fixture works on a
 * fresh copy of the database and changes the row in committed transactions of its own, so the
 * loader reads what setPeriod has just stored.
 */
#include "trialbalance/ZaimuDataLoad.h"

#include "TestDatabases.h"
#include "foundation/AccountingPeriod.h"
#include "platform/fb/Database.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A derived loader as the export's data maker is one: it runs its reads on
// the base class's own transaction and statements.
class ProbeLoad : public TZaimuDataLoad {
public:
    using TZaimuDataLoad::TZaimuDataLoad;

    // Looks at the pointer itself, because asking through IBTransaction1() would create the
    // transaction and spoil the check.
    bool madeTransaction() const { return FIBTransaction1 != nullptr; }
    bool madeStatements() const { return FIBSQL1 || FIBSQL2 || FIBSQL3; }
    // Joins both codes so that one comparison covers them; a new loader gives a single space on
    // either side of the bar.
    QString selection() const { return FSCODE + u'|' + FBCODE; }

    // The company information as the company-information reader fills the
    // period part of it.
    TACCINF readAccInf()
    {
        fb::Transaction &tr = IBTransaction1();
        // Only a transaction started here is committed below; one that was already open is left
        // running.
        const bool started = !tr.inTransaction();
        if (started)
            tr.start();
        fb::Query &q = IBSQL1();
        q.setSql(QStringLiteral("SELECT KISHU,KIMATU,KAISI,SIME,KAISINO,TAXDEFUH,TAXKANNI,TAXJIGYOU "
                                "FROM ACCDEF1 WHERE REC=1"));
        q.open();
        TACCINF acc;
        acc.KISHU = q.fieldByName(QStringLiteral("KISHU")).asDateTime();
        acc.KIMATU = q.fieldByName(QStringLiteral("KIMATU")).asDateTime();
        acc.KAISI = q.fieldByName(QStringLiteral("KAISI")).asDateTime();
        acc.SIME = q.fieldByName(QStringLiteral("SIME")).asInt();
        acc.KAISINO = q.fieldByName(QStringLiteral("KAISINO")).asInt();
        acc.TAXDEFUH = q.fieldByName(QStringLiteral("TAXDEFUH")).asInt();
        acc.TAXKANNI = q.fieldByName(QStringLiteral("TAXKANNI")).asInt();
        acc.TAXJIGYOU = q.fieldByName(QStringLiteral("TAXJIGYOU")).asInt();
        q.close();
        if (started)
            tr.commit();
        // The month index is not simply KAISINO less one: the case table expects 0 for 1, 5 for 5
        // and 13 for 11.
        acc.StartMNum = MonthNoToKikanIdx(acc.KAISINO);
        // The end follows from the closing day and both dates: the August to March year gives 10,
        // the full years 15.
        acc.EndMNum = GetSimeKikanNo(acc.SIME, acc.KISHU, acc.KIMATU);
        return acc;
    }

    // Changes a setting in the loader's transaction without ending it.
    void setTaxJigyouUncommitted(int value)
    {
        fb::Transaction &tr = IBTransaction1();
        if (!tr.inTransaction())
            tr.start();
        fb::Query &q = IBSQL2();
        q.setSql(QStringLiteral("UPDATE ACCDEF1 SET TAXJIGYOU=:V WHERE REC=1"));
        q.paramByName(QStringLiteral("V")).setInt(value);
        q.execute();
    }
};

class ZaimuDataLoadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { tvtest::TestDatabases::useEmbeddedEnvironment(); }

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_path = tvtest::TestDatabases::copyTo(QStringLiteral("tvacc2"), QDir(m_dir.path()));
        m_db.connect(fb::ConnectParams{m_path, QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
    }

    // Sets the data set's fiscal period and settings through a transaction of its own.
    void setPeriod(const QDate &kishu, const QDate &kimatu, int sime, int kaisino, int jigyou)
    {
        fb::Transaction tr(m_db);
        tr.start();
        fb::Query q(m_db, tr);
        // The KISHU parameter is bound once but fills two columns, so KAISI equals KISHU in the
        // periods set up here.
        q.setSql(QStringLiteral("UPDATE ACCDEF1 SET KISHU=:KISHU,KIMATU=:KIMATU,KAISI=:KISHU,"
                                "SIME=:SIME,KAISINO=:KAISINO,TAXJIGYOU=:J,TAXDEFUH=1,TAXKANNI=1 "
                                "WHERE REC=1"));
        q.paramByName(QStringLiteral("KISHU")).setDate(kishu);
        q.paramByName(QStringLiteral("KIMATU")).setDate(kimatu);
        q.paramByName(QStringLiteral("SIME")).setInt(sime);
        q.paramByName(QStringLiteral("KAISINO")).setInt(kaisino);
        q.paramByName(QStringLiteral("J")).setInt(jigyou);
        // Exactly one row must change. A failure returns from this helper before the commit, but
        // the calling test goes on.
        ASSERT_EQ(q.execute(), 1u);
        tr.commit();
    }

    // Reads in a new transaction, so a change that another transaction has not committed does not
    // show up here.
    int storedTaxJigyou()
    {
        fb::Transaction tr(m_db);
        tr.start();
        fb::Query q(m_db, tr);
        q.setSql(QStringLiteral("SELECT TAXJIGYOU FROM ACCDEF1 WHERE REC=1"));
        q.open();
        const int v = q.fieldByName(QStringLiteral("TAXJIGYOU")).asInt();
        q.close();
        tr.commit();
        return v;
    }

    // Declared before the database so that it is destroyed after it: the connection goes first,
    // then the directory with the file.
    QTemporaryDir m_dir;
    QString m_path;
    fb::Database m_db;
};

} // namespace

TEST_F(ZaimuDataLoadTest, NewLoaderHasTheDefaultPeriodAndNoDatabaseObjects)
{
    ProbeLoad load(m_db);
    EXPECT_EQ(load.StartMNum(), 0);
    EXPECT_EQ(load.EndMNum(), 15);
    EXPECT_EQ(load.LastMNum(), 15);
    EXPECT_EQ(load.SelEndNum12(), 12);
    EXPECT_EQ(load.ZeiKbn(), 0);
    EXPECT_EQ(load.TaxKAZEI(), 0);
    EXPECT_EQ(load.TaxJIGYOU(), 0);
    EXPECT_EQ(load.TaxKEISAN(), 0);
    EXPECT_EQ(load.SyotokuSyurui(), 0);
    EXPECT_EQ(load.JigyoKbn(), 0);
    EXPECT_EQ(load.TegataSosaiKbn(), 0);
    EXPECT_EQ(load.selection(), QStringLiteral(" | "));
    EXPECT_EQ(load.FRecMax, 0);
    EXPECT_TRUE(load.FBalanceRec.isEmpty());
    EXPECT_TRUE(load.FBalanceSortRec.isEmpty());
    // Checked after the getters above, which shows that reading the properties does not create a
    // transaction or statements.
    EXPECT_FALSE(load.madeTransaction());
    EXPECT_FALSE(load.madeStatements());
    EXPECT_EQ(&load.database(), &m_db);
}

TEST_F(ZaimuDataLoadTest, PropertiesComeFromTheOpenDataSetsPeriod)
{
    const struct {
        const char *what;
        QDate kishu;
        QDate kimatu;
        int sime;
        int kaisino;
        int jigyou;
        int start;
        int end;
    } cases[] = {
        {"full year, month-end closing", {2024, 4, 1}, {2025, 3, 31}, 99, 1, 2, 0, 15},
        {"bookkeeping from the fifth month", {2024, 4, 1}, {2025, 3, 31}, 99, 5, 5, 5, 15},
        {"eight-month first year", {2024, 8, 1}, {2025, 3, 31}, 99, 1, 3, 0, 10},
        {"closing on the 20th", {2023, 10, 21}, {2024, 10, 20}, 20, 11, 6, 13, 15},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        setPeriod(c.kishu, c.kimatu, c.sime, c.kaisino, c.jigyou);
        ProbeLoad load(m_db);
        const TACCINF acc = load.readAccInf();
        EXPECT_TRUE(load.madeTransaction());
        EXPECT_EQ(acc.KISHU.toDate(), c.kishu);
        load.SetKikanFromAccInf(acc);
        EXPECT_EQ(load.StartMNum(), c.start);
        EXPECT_EQ(load.EndMNum(), c.end);
        EXPECT_EQ(load.LastMNum(), c.end);
        EXPECT_EQ(load.TaxJIGYOU(), c.jigyou);
        // setPeriod writes TAXDEFUH and TAXKANNI as 1 for every case, so these three expectations
        // do not vary with the table.
        EXPECT_EQ(load.ZeiKbn(), 1);
        EXPECT_EQ(load.TaxKAZEI(), 1);
        EXPECT_EQ(load.TaxKEISAN(), 0);
    }
}

TEST_F(ZaimuDataLoadTest, ReleasingThroughTheBaseClassEndsTheOwnTransaction)
{
    // The copied data must start at 2, or the check for a surviving 4 would prove nothing.
    ASSERT_EQ(storedTaxJigyou(), 2);
    // Held by the base type, so the release below runs through the base class's destructor.
    std::unique_ptr<TZaimuDataLoad> load = std::make_unique<ProbeLoad>(m_db);
    static_cast<ProbeLoad &>(*load).setTaxJigyouUncommitted(4);
    // Released with its transaction still open: the change must not survive,
    // and the row must be free again (a live transaction would hold its lock
    // and make this update fail at once).
    load.reset();
    EXPECT_EQ(storedTaxJigyou(), 2);
    EXPECT_NO_THROW(setPeriod({2024, 4, 1}, {2025, 3, 31}, 99, 1, 6));
    EXPECT_EQ(storedTaxJigyou(), 6);
    m_db.disconnect();
    EXPECT_FALSE(m_db.isConnected());
}
