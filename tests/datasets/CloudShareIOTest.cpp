/*
 * Checks that TCloudShareIO writes, reads and clears the cloud-share line of a data set named by
 * its folder, without disturbing the data set that DM has open. Each test works on copied data
 * sets and looks at two places: the CLOUD_LINE column in the database and the CLOUD_SHARE mark in
 * the folder's ini file. The column holds the line number, the mark only whether there is one.
 */
#include "database/DataModuleFixture.h"

#include "database/DataIniFile.h"
#include "datasets/CloudShareIO.h"

// The cloud-share line of a data set, written on a connection of its own.
class CloudShareIOTest : public DataModuleTest {
protected:
    void SetUp() override
    {
        DataModuleTest::SetUp();
        copyAll();
        m_dat = local("dat/tvacc2.fdb");
        m_zen = local("zen/tvacc2.fdb");
    }
    QString cloudLine(const QString &file) const
    {
        return rows(file, QStringLiteral("SELECT CLOUD_LINE FROM ACCDEF1 WHERE REC=1")).value(0);
    }
    QString iniMark() const
    {
        return TDataIniFile(QStringLiteral("X:\\dat"))
            .read()
            .value(QStringLiteral("DATAINFO"), QStringLiteral("CLOUD_SHARE"), QStringLiteral("<none>"));
    }
    QString m_dat;
    QString m_zen;
};

// The line lands in the data set named by the folder while another data set
// is open, and the open one stays open.
TEST_F(CloudShareIOTest, WritesTheTargetWhileAnotherDataSetIsOpen)
{
    ASSERT_TRUE(DM->fnAccDatConnected(QString(), QStringLiteral("X:\\zen"), false));
    TCloudShareIO io;
    ASSERT_TRUE(io.UpdateCloudShareLine(QString(), QStringLiteral("X:\\dat"), 3));
    EXPECT_EQ(cloudLine(m_dat), QStringLiteral("3"));
    EXPECT_EQ(cloudLine(m_zen), QStringLiteral("0"));
    EXPECT_EQ(iniMark(), QStringLiteral("1"));
    EXPECT_EQ(io.GetCloudShareLine(QString(), QStringLiteral("X:\\dat")), 3);
    EXPECT_TRUE(DM->IBDatabaseDAT.isConnected());
    EXPECT_TRUE(DM->IBDatabaseDAT.name().contains(QLatin1String("zen")));

    ASSERT_TRUE(io.ClearCloudShareLine(QString(), QStringLiteral("X:\\dat")));
    EXPECT_EQ(cloudLine(m_dat), QStringLiteral("0"));
    // Clearing leaves the mark in place with 0 instead of removing it.
    EXPECT_EQ(iniMark(), QStringLiteral("0"));
    EXPECT_EQ(m_sink.count(), 0);
}

TEST_F(CloudShareIOTest, AClosedDataModuleStaysClosed)
{
    TCloudShareIO io;
    ASSERT_TRUE(io.UpdateCloudShareLine(QString(), QStringLiteral("X:\\dat"), 5));
    EXPECT_EQ(io.GetCloudShareLine(QString(), QStringLiteral("X:\\dat")), 5);
    EXPECT_FALSE(DM->IBDatabaseDAT.isConnected());
}

TEST_F(CloudShareIOTest, OlderDataSetsHaveNoSetting)
{
    // The script brings the data set to an older layout, in which reading gives 0 and writing
    // succeeds without a message or a mark.
    ASSERT_TRUE(tvtest::TestDatabases::applyScript(m_dat, QStringLiteral("tvacc2_v11_0_0.sql")));
    TCloudShareIO io;
    EXPECT_EQ(io.GetCloudShareLine(QString(), QStringLiteral("X:\\dat")), 0);
    EXPECT_TRUE(io.UpdateCloudShareLine(QString(), QStringLiteral("X:\\dat"), 3));
    EXPECT_EQ(iniMark(), QStringLiteral("<none>"));
    EXPECT_EQ(m_sink.count(), 0);
}

TEST_F(CloudShareIOTest, ServerInstallationsKeepNoMarkInTheFolder)
{
    // With this application type the line still goes into the database, but the folder's ini file
    // stays without a mark.
    AppType = vqatCS;
    SystemDef.SERVERNAME = QStringLiteral("127.0.0.1");
    TCloudShareIO io;
    ASSERT_TRUE(io.UpdateCloudShareLine(QString(), QStringLiteral("X:\\dat"), 2));
    EXPECT_EQ(cloudLine(m_dat), QStringLiteral("2"));
    EXPECT_EQ(iniMark(), QStringLiteral("<none>"));
}

TEST_F(CloudShareIOTest, AMissingDataSetIsReported)
{
    TCloudShareIO io;
    EXPECT_FALSE(io.UpdateCloudShareLine(QString(), QStringLiteral("X:\\nothing"), 1));
    ASSERT_EQ(m_sink.count(), 1);
    EXPECT_TRUE(m_sink.last().text.startsWith(QStringLiteral("クラウドシェアの設定に失敗しました。")));
    // The 0 is the same value a data set without a line gives; only the second message shows that
    // the read failed.
    EXPECT_EQ(io.GetCloudShareLine(QString(), QStringLiteral("X:\\nothing")), 0);
    ASSERT_EQ(m_sink.count(), 2);
    EXPECT_TRUE(m_sink.last().text.startsWith(QStringLiteral("クラウドシェアの参照に失敗しました。")));
}
