#include "DataListFixture.h"

#include "database/DataInfomation.h"
#include "database/DataIniFile.h"
#include "datasets/DataSetStatusServices.h"

#include <QFile>

// The data module opening and closing a data set with the real information
// object and list control.
class DataSetStatusServicesTest : public DataListTest {
protected:
    void SetUp() override
    {
        DataListTest::SetUp();
        // A failed assertion here leaves SetUp before the services are installed, yet TearDown
        // still runs, so uninstalling must also work with nothing installed.
        ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("DATA/0003")));
        copyDb("tvacc2", "DATA/0003");
        // Both rows share REC 3 and the path and differ only in GROUPID, which lets a test show
        // which group a close updates.
        for (int group : {1, 2})
            listRow(group, 3, m_path, QStringLiteral("古いリスト名"), {{"NENDO", 1}});
        InstallDataSetStatusServices();
    }
    void TearDown() override
    {
        UninstallDataSetStatusServices();
        DataListTest::TearDown();
    }
    // Parses the file afresh on each call. A document fetched before a close does not show what
    // the close wrote, so call this again.
    IniDocument ini(const QString &folder) const { return TDataIniFile(folder).read(); }

    const QString m_path = QStringLiteral("X:\\DATA\\0003");
};

TEST_F(DataSetStatusServicesTest, OpeningAndClosingWriteTheStatusAndTheListRow)
{
    ASSERT_TRUE(DM->fnAccDatConnected(QString(), m_path, true));
    IniDocument doc = ini(m_path);
    EXPECT_EQ(doc.value(DataIniSectionStatus, QStringLiteral("STATUS"), QString()), QStringLiteral("2"));
    EXPECT_EQ(doc.value(DataIniSectionStatus, QStringLiteral("OPCODE"), QString()), QStringLiteral("10012"));
    EXPECT_EQ(doc.value(DataIniSectionStatus, QStringLiteral("OPERATOR"), QString()), QStringLiteral("担当者一"));
    EXPECT_EQ(doc.value(DataIniSectionInfo, QStringLiteral("SHOUGOU"), QString()), QStringLiteral("株式会社デモ商事"));

    ASSERT_TRUE(DM->fnAccDatDisConnected(m_path, true, true, false));
    doc = ini(m_path);
    EXPECT_EQ(doc.value(DataIniSectionStatus, QStringLiteral("STATUS"), QString()), QStringLiteral("1"));
    // Checked with hasKey because value() with an empty default could not tell a removed key from
    // an empty one.
    EXPECT_FALSE(doc.hasKey(DataIniSectionStatus, QStringLiteral("OPCODE")));
    // Group 1 takes the data set's values, so NENDO goes from 1 to 10, but keeps its ENTTEXT.
    // Group 2 must stay exactly as SetUp made it.
    EXPECT_EQ(def(QStringLiteral("SELECT GROUPID, ENTTEXT, SHOUGOU, NENDO, KISHU, KIMATU, DATACODE, VER_MAJOR FROM DATALIST "
                                 "WHERE REC=3 AND GROUPID IN (1,2) ORDER BY GROUPID")),
              (QStringList{QStringLiteral("1|古いリスト名|株式会社デモ商事|10|2024/04/01|2025/03/31|0001|17"),
                           QStringLiteral("2|古いリスト名|古いリスト名|1||||0")}));

    // With the list name asked for, the data set's own name replaces it.
    ASSERT_TRUE(DM->fnAccDatConnected(QString(), m_path, false));
    ASSERT_TRUE(DM->fnAccDatDisConnected(m_path, false, true, true));
    EXPECT_EQ(def(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE REC=3 AND GROUPID=1")),
              QStringList{QStringLiteral("デモ商事 2024年度")});
    EXPECT_EQ(m_sink.count(), 0);
}

TEST_F(DataSetStatusServicesTest, OpeningAWorkingCopyKeepsItsShareMarkAndUpdatesItsSharedRow)
{
    // X:\DATA\0012 is the working copy of the shared data set of row 12.
    ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("DATA/0012")));
    ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("server/zovizavidiv2/sv0001")));
    copyDb("tvacc2", "DATA/0012");
    const QString shared = QStringLiteral("S:\\zovizavidiv2\\sv0001");
    // The row holds the shared path while the open gets the work path, so comparing paths alone
    // would not find it. The folder number 0012 corresponds to REC 12.
    listRow(1, 12, shared, QStringLiteral("共有"), {{"NETDRIVE", 1}, {"KYOYULOCK", 1}});
    const QString work = QStringLiteral("X:\\DATA\\0012");
    TDataInfomation info;
    // The share mark has to be in place before the open, since the test shows that it outlives
    // both open and close.
    info.WriteIniFileKyoyuDataStatus(work, vqksExec);

    ASSERT_TRUE(DM->fnAccDatConnected(QString(), work, true));
    ASSERT_TRUE(DM->fnAccDatDisConnected(work, true, true, false));
    const IniDocument doc = ini(work);
    EXPECT_EQ(doc.value(DataIniSectionStatus, QStringLiteral("SHARE_STATUS"), QString()), QStringLiteral("2"));
    EXPECT_EQ(doc.value(DataIniSectionStatus, QStringLiteral("SHARE_OPCODE"), QString()), QStringLiteral("10012"));
    // PASNAME must still be the shared path; writing the work path here would detach the row from
    // its shared data set.
    EXPECT_EQ(def(QStringLiteral("SELECT PASNAME, SHOUGOU, KYOYULOCK FROM DATALIST WHERE REC=12 AND GROUPID=1")),
              QStringList{shared + QStringLiteral("|株式会社デモ商事|1")});
    // With no WHERE clause, this also proves that the table holds exactly one row.
    EXPECT_EQ(def(QStringLiteral("SELECT PASNAME, SHOUGOU FROM SERVERDATALIST")),
              QStringList{shared + QStringLiteral("|株式会社デモ商事")});
}

TEST_F(DataSetStatusServicesTest, ReadingAFolderWithoutInformationFileMakesIt)
{
    TDataInfomation info;
    TDataInfomationRec rec;
    ASSERT_EQ(info.ReadIniFile(m_path, rec), 1);
    EXPECT_EQ(rec.Status, vqdsNone);
    EXPECT_EQ(rec.Shougou, QStringLiteral("株式会社デモ商事"));
    // The list rows say NENDO 1, so 10 shows that the year was not taken from the list.
    EXPECT_EQ(rec.Nendo, 10);
    EXPECT_TRUE(QFileInfo::exists(local("DATA/0003/tvacc2.ini")));
    EXPECT_FALSE(DM->IBDatabaseDAT.isConnected());

    // On a mapped network drive nothing is made.
    QFile::remove(local("DATA/0003/tvacc2.ini"));
    PathMap::setMapping(QStringLiteral("\\\\nas\\data"), local("DATA"));
    ASSERT_EQ(info.ReadIniFile(m_path, rec), 1);
    // rec still held the company name from the first read, so an empty value proves that it was
    // reset. The result is 1 both times and does not tell the cases apart.
    EXPECT_TRUE(rec.Shougou.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(local("DATA/0003/tvacc2.ini")));
}

TEST_F(DataSetStatusServicesTest, InstallAndUninstall)
{
    EXPECT_NE(dataSetInfoService(), nullptr);
    EXPECT_TRUE(bool(dataListCtlFactory()));
    // TearDown uninstalls once more after this, so a repeated call must do no harm.
    UninstallDataSetStatusServices();
    EXPECT_EQ(dataSetInfoService(), nullptr);
    EXPECT_FALSE(bool(dataListCtlFactory()));
    // Without the services the data module writes nothing.
    ASSERT_TRUE(DM->fnAccDatConnected(QString(), m_path, true));
    EXPECT_FALSE(QFileInfo::exists(local("DATA/0003/tvacc2.ini")));
    DM->fnAccDatDisConnected(m_path, true, true, false);
}
