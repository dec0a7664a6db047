// The data-set list rows of the communication.
#include "communication/DataTusinCore.h"
#include "datasets/DataListFixture.h"

// Checks how TDataTusinCore reads and updates the data-set list kept in DATALIST and
// CHILD_DATALIST. SetUp seeds two groups before the core exists. A test then either lets
// fnReadDataList fill FAllSentakuListRec, or places one record there with entry() and writes it
// back through UpdateDataListRecord(0). Results are checked by querying the tables with def and by
// reading the messages gathered in m_sink.
class DataTusinListTest : public DataListTest {
protected:
    void SetUp() override
    {
        DataListTest::SetUp();
        listRow(1, 3, QStringLiteral("X:\\DATA\\0003"), QStringLiteral("三番"));
        // Given with forward slashes, while the tests expect and look up X:\DATA\0012 with
        // backslashes.
        listRow(1, 12, QStringLiteral("X:/DATA/0012"), QStringLiteral("十二番"), {{"NENDO", 5}});
        // Shares REC 12 and the folder with the row above, so only the group tells the two apart.
        listRow(2, 12, QStringLiteral("X:\\DATA\\0012"), QStringLiteral("別グループ"));
        m_core = std::make_unique<TDataTusinCore>();
        m_core->FProcType = 21;
    }
    void TearDown() override
    {
        m_core.reset();
        DataListTest::TearDown();
    }
    void entry(const QString &path)
    {
        TDataSentakuRec e;
        e.Data.DataPath = path;
        e.Data.DataListName = QStringLiteral("受信後");
        e.Data.Nendo = 9;
        e.Data.Kishu = TDateTime::fromDate(QDate(2025, 4, 1));
        e.Data.Kimatu = TDateTime::fromDate(QDate(2026, 3, 31));
        e.Data.VerMajor = 17;
        e.Data.VerText = QStringLiteral("25版");
        // Replaces the whole list, so index 0 is this record. Its Rec is left unset: the row has
        // to be found through DataPath.
        m_core->FAllSentakuListRec = {e};
    }
    std::unique_ptr<TDataTusinCore> m_core;
};

TEST_F(DataTusinListTest, ReadsTheOwnGroupInOrder)
{
    EXPECT_EQ(m_core->fnReadDataList(), 2);
    ASSERT_EQ(m_core->FAllSentakuListRec.size(), 2);
    EXPECT_EQ(m_core->FAllSentakuListRec[0].Data.Rec, 3);
    EXPECT_EQ(m_core->FAllSentakuListRec[1].Data.DataPath, QStringLiteral("X:\\DATA\\0012"));
    EXPECT_EQ(m_core->FAllSentakuListRec[1].Data.Nendo, 5);
    EXPECT_EQ(m_core->FAllSentakuListRec[1].Data.Group, 1);
    // With these sort settings Rec 12 comes ahead of Rec 3, the reverse of the first read.
    m_core->FSortRow = 0;
    m_core->FSortType = 1;
    m_core->fnReadDataList();
    EXPECT_EQ(m_core->FAllSentakuListRec[0].Data.Rec, 12);
    // A read that found no open transaction must not leave one behind.
    EXPECT_FALSE(DM->IBTransactionDEF.inTransaction());
}

TEST_F(DataTusinListTest, UpdatesOnlyTheOwnGroupsRow)
{
    entry(QStringLiteral("X:\\DATA\\0012"));
    m_core->UpdateDataListRecord(0);
    // Columns are joined with "|", so the group 2 row shows an unchanged 0 and an empty version
    // text.
    EXPECT_EQ(def(QStringLiteral("SELECT GROUPID, ENTTEXT, NENDO, VER_TEXT FROM DATALIST WHERE REC=12 AND GROUPID IN (1, 2) ORDER BY GROUPID")),
              (QStringList{QStringLiteral("1|受信後|9|25版"), QStringLiteral("2|別グループ|0|")}));
    EXPECT_EQ(def(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE REC=3 AND GROUPID=1")), QStringList{QStringLiteral("三番")});

    // Two ordinary blanks and a full-width one: a path of blanks alone must throw.
    entry(QStringLiteral("  　"));
    EXPECT_ANY_THROW(m_core->UpdateDataListRecord(0));
}

// Branch folders "03" and "103" of one merged data set: each update finds
// the row of exactly its folder in the own group.
TEST_F(DataTusinListTest, BranchRowsAreFoundByTheirExactFolder)
{
    // "103" also ends in "03" and has the lower ROWNO, so a lookup by path ending could pick this
    // row first.
    insert("CHILD_DATALIST", {{"REC", 12}, {"ROWNO", 1}, {"GROUPID", 1}, {"PASNAME", "X:\\DATA\\0012\\103"}, {"ENTTEXT", "百三"}});
    insert("CHILD_DATALIST", {{"REC", 12}, {"ROWNO", 2}, {"GROUPID", 1}, {"PASNAME", "X:\\DATA\\0012\\03"}, {"ENTTEXT", "三"}});
    insert("CHILD_DATALIST", {{"REC", 12}, {"ROWNO", 2}, {"GROUPID", 2}, {"PASNAME", "X:\\DATA\\0012\\03"}, {"ENTTEXT", "他"}});
    // With this value the updates below land in CHILD_DATALIST.
    m_core->gassanKb = QStringLiteral("10");
    const QString sql = QStringLiteral("SELECT GROUPID, ROWNO, ENTTEXT FROM CHILD_DATALIST ORDER BY GROUPID, ROWNO");

    entry(QStringLiteral("X:\\DATA\\0012\\03"));
    m_core->UpdateDataListRecord(0);
    EXPECT_EQ(def(sql), (QStringList{QStringLiteral("1|1|百三"), QStringLiteral("1|2|受信後"), QStringLiteral("2|2|他")}));

    entry(QStringLiteral("X:\\DATA\\0012\\103"));
    m_core->FAllSentakuListRec[0].Data.DataListName = QStringLiteral("百三後");
    m_core->UpdateDataListRecord(0);
    EXPECT_EQ(def(sql), (QStringList{QStringLiteral("1|1|百三後"), QStringLiteral("1|2|受信後"), QStringLiteral("2|2|他")}));
    EXPECT_EQ(m_sink.count(), 0);

    // Folder 04 has no row below 0012 and gives message (2); 00120004 is a single folder name
    // without a branch level and gives (1). Neither call may add a row.
    entry(QStringLiteral("X:\\DATA\\0012\\04"));
    m_core->UpdateDataListRecord(0);
    EXPECT_EQ(m_sink.last().text, QStringLiteral("C_DATALISTが更新出来ません。(2)"));
    entry(QStringLiteral("X:\\DATA\\00120004"));
    m_core->UpdateDataListRecord(0);
    EXPECT_EQ(m_sink.last().text, QStringLiteral("C_DATALISTが更新出来ません。(1)"));
    EXPECT_EQ(def(sql).size(), 3);
}

TEST_F(DataTusinListTest, AnActiveTransactionIsLeftToItsOwner)
{
    DM->IBTransactionDEF.start();
    entry(QStringLiteral("X:\\DATA\\0003"));
    m_core->UpdateDataListRecord(0);
    EXPECT_EQ(m_core->fnReadDataList(), 2);
    EXPECT_TRUE(DM->IBTransactionDEF.inTransaction());
    // The new text is visible before any commit because the read runs inside the same transaction.
    // The rollback below then proves that the update did not commit by itself.
    EXPECT_EQ(m_core->FAllSentakuListRec[0].Data.DataListName, QStringLiteral("受信後"));
    DM->IBTransactionDEF.rollback();
    EXPECT_EQ(def(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE REC=3 AND GROUPID=1")), QStringList{QStringLiteral("三番")});
}
