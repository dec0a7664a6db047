// The figure loader's two reads end to end on the open data set (the data
// module connected to each fixture): arrays of the layout's size, closing
// balances equal to the read's balance at the end of the range.
#include "BalanceFixture.h"
#include "TestDatabases.h"
#include "database/DataModule.h"
#include "foundation/GlobalRecords.h"
#include "foundation/MessageSink.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "trialbalance/KGroupCodeTable.h"
#include "trialbalance/ZaimuDataLoad.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using tvtest::BalanceFixture;

class LoaderEndToEndTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { tvtest::TestDatabases::useEmbeddedEnvironment(); }

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_previousSink = setMessageSink(&m_sink);
        m_path = tvtest::TestDatabases::copyTo(QStringLiteral("tvacc2"), QDir(m_dir.path()));
    }

    void TearDown() override
    {
        DestroyDataModule();
        AccInf = TACCINF();
        SetKGroupCodeTable(false);
        setMessageSink(m_previousSink);
    }

    // Writes the fixture and opens it as the data module's data set.
    void open(const BalanceFixture &f)
    {
        {
            fb::Database db;
            db.connect(fb::ConnectParams{m_path, QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
            f.write(db);
            db.disconnect();
        }
        CreateDataModule();
        DM->IBDatabaseDAT.connect({m_path, QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
        AccInf = f.accInf();
        SetKGroupCodeTable(AccInf.ZaimuDataType == vqztJorvaKesh);
    }

    // Every account line with a code closes where its cell `cell` ends.
    static int expectClosings(const TZaimuDataLoad &load, int first, int cell)
    {
        int moved = 0;
        for (int i = first; i < load.FBalanceRec.size(); ++i) {
            const TBALANCE &l = load.FBalanceRec.at(i);
            if (l.KAMOKU.KCODE.isEmpty() || l.KAMOKU.GROUPM2 == QLatin1String("3340"))
                continue;
            EXPECT_EQ(l.WNUM4, l.TZANDAKA[cell]) << l.KAMOKU.KCODE.toStdString();
            moved += l.WNUM4.isZero() ? 0 : 1;
        }
        return moved;
    }

    QTemporaryDir m_dir;
    QString m_path;
    RecordingMessageSink m_sink;
    IMessageSink *m_previousSink = nullptr;
};

TEST_F(LoaderEndToEndTest, ReadsOnBothFixtures)
{
    for (bool medical : {false, true}) {
        SCOPED_TRACE(medical ? "medical" : "standard");
        open(medical ? BalanceFixture::medical() : BalanceFixture::standard());
        const int first = medical ? KGroupLineCount_Medical : KGroupLineCount;
        {
            TZaimuDataLoad load(DM->IBDatabaseDAT);
            load.SetEndMNum(7);
            ASSERT_TRUE(load.ReadSisanhyo());
            EXPECT_EQ(load.FRecMax, medical ? 700 : 500);
            EXPECT_EQ(load.FBalanceRec.size(), load.FRecMax);
            EXPECT_EQ(load.SelEndNum12(), 6);
            EXPECT_GT(expectClosings(load, first, 8), 3);
        }
        {
            TZaimuDataLoad load(DM->IBDatabaseDAT);
            ASSERT_TRUE(load.ReadKessansyo());
            EXPECT_EQ(load.FRecMax, medical ? 700 : 500);
            // The statements of the year (the settlement stand-ins answer the
            // accounts without movements): every line closes at its year-end
            // balance.
            int lines = 0;
            for (int i = first; i < load.FBalanceRec.size(); ++i)
                lines += load.FBalanceRec.at(i).KAMOKU.GROUPM2.isEmpty() ? 0 : 1;
            EXPECT_GT(lines, 3);
            expectClosings(load, first, 16);
        }
        EXPECT_EQ(m_sink.count(), 0) << (m_sink.count() ? m_sink.last().text.toStdString() : "");
        DestroyDataModule();
    }
}

// A read the data set cannot answer (its total-name table is gone) is shown
// under "試算表読込" and reaches the caller of each read as a failure; no
// balances are computed on what was read.
TEST_F(LoaderEndToEndTest, AFailedReadReachesTheCaller)
{
    for (bool medical : {false, true}) {
        SCOPED_TRACE(medical ? "medical" : "standard");
        const int before = m_sink.count();
        // A copy of its own: the table is dropped.
        QDir dir(m_dir.path());
        const QString sub = medical ? QStringLiteral("medical") : QStringLiteral("standard");
        ASSERT_TRUE(dir.mkpath(sub));
        m_path = tvtest::TestDatabases::copyTo(QStringLiteral("tvacc2"), QDir(dir.filePath(sub)));
        open(medical ? BalanceFixture::medical() : BalanceFixture::standard());
        {
            fb::Transaction tr(DM->IBDatabaseDAT);
            tr.start();
            fb::Query q(tr);
            q.setSql(QStringLiteral("DROP TABLE ACCTOTALNAME"));
            q.execute();
            tr.commit();
        }
        for (int read = 0; read < 3; ++read) {
            SCOPED_TRACE(read);
            TZaimuDataLoad load(DM->IBDatabaseDAT);
            load.SetTegataSosaiKbn(read == 1 ? 1 : 0);
            EXPECT_FALSE(read == 2 ? load.ReadKessansyo() : load.ReadSisanhyo());
            ASSERT_EQ(m_sink.count(), before + read + 1);
            EXPECT_TRUE(m_sink.last().text.startsWith(QStringLiteral("試算表読込"))) << m_sink.last().text.toStdString();
            for (const TBALANCE &l : load.FBalanceRec)
                EXPECT_TRUE(l.WNUM4.isZero() && l.WNUM1.isZero());
            EXPECT_FALSE(DM->IBTransactionDATSS.inTransaction());
        }
        DestroyDataModule();
    }
}

} // namespace
