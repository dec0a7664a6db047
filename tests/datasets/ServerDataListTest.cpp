/*
 * Checks how a list control in the shared-area mode works with the stored mirror of a shared
 * drive: reading and sorting it, rebuilding the list from folders, writing and deleting rows, and
 * choosing a folder name for a new area. The helpers put rows straight into SERVERDATALIST and
 * CHILD_SERVERDATALIST, and folders are made below the local directory mapped to the drive. The
 * control works on both, then the tables are read back as text with columns joined by "|". Group,
 * drive letter and number together pick an area, so rows of another group or drive are seeded
 * beside the ones under test.
 */
#include "DataListFixture.h"

// The mirror of a shared-server drive's data areas.
class ServerDataListTest : public DataListTest {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because control() relies on what the fixture
        // prepares.
        DataListTest::SetUp();
        m_kyoyu = control();
        // Without this mode ServerExecute leaves the list empty, as the plain control in
        // StoredAreasAndTheirOrder shows.
        m_kyoyu->setDataListMode(vqdlKyoyuList);
    }

    // The stored path is put together from the drive and the folder, so drive "S" and folder
    // "sv0003" give S:\zovizavidiv2\sv0003. The number in the folder name and rec are independent
    // values, and some tests let them differ.
    void area(int group, const char *drive, int rec, const QString &name, const QString &folder, int nendo = 0)
    {
        insert("SERVERDATALIST", {{"GROUPID", group}, {"DRIVELETTER", QString::fromLatin1(drive)}, {"REC", rec},
                                  {"ENTTEXT", name}, {"PASNAME", QString::fromLatin1(drive) + QStringLiteral(":\\zovizavidiv2\\") + folder},
                                  {"NENDO", nendo}});
    }
    // The triple of group, drive and rec ties the row to its area. The path is passed whole, so
    // the row number and the folder name need not agree.
    void branch(int group, const char *drive, int rec, int rowNo, const QString &path)
    {
        insert("CHILD_SERVERDATALIST", {{"GROUPID", group}, {"DRIVELETTER", QString::fromLatin1(drive)}, {"REC", rec},
                                        {"ROWNO", rowNo}, {"PASNAME", path}});
    }
    void areas()
    {
        area(1, "S", 1, QStringLiteral("Zeta"), QStringLiteral("sv0001"));
        // Numbers 2, 4 and 5 are the free areas of the sort test: two carry a placeholder name and
        // one has no name.
        area(1, "S", 2, QStringLiteral("空き領域"), QStringLiteral("sv0002"));
        area(1, "S", 3, QStringLiteral("Alpha"), QStringLiteral("sv0003"), 2);
        area(1, "S", 4, QStringLiteral("新しい領域"), QStringLiteral("sv0004"));
        area(1, "S", 5, QString(), QStringLiteral("sv0005"));
        area(1, "S", 6, QStringLiteral("Alpha"), QStringLiteral("sv0006"), 1);
        // Numbers 7 and 8 differ from the rest by group or by drive alone, so a read that drops
        // either condition lists them.
        area(2, "S", 7, QStringLiteral("other group"), QStringLiteral("sv0007"));
        area(1, "T", 8, QStringLiteral("other drive"), QStringLiteral("sv0008"));
        // Row 1 holds folder 002 and row 2 holds folder 001, which makes ordering by path
        // distinguishable from ordering by row number. Group 2's branch below has the same number
        // 3 and must not be mixed in.
        branch(1, "S", 3, 1, QStringLiteral("S:\\zovizavidiv2\\sv0003\\002"));
        branch(1, "S", 3, 2, QStringLiteral("S:\\zovizavidiv2\\sv0003\\001"));
        branch(2, "S", 3, 1, QStringLiteral("S:\\zovizavidiv2\\sv0003\\009"));
    }

    std::unique_ptr<TDataSentakuListCtl> m_kyoyu;
    // Must stay the folder that area() builds for drive S, or the control looks for rows under
    // another share.
    const QString m_share = QStringLiteral("S:\\zovizavidiv2");
};

TEST_F(ServerDataListTest, StoredAreasAndTheirOrder)
{
    areas();
    // Two areas share the name Alpha, so the tie shows as well: ascending by name gives 3, 6 and
    // then Zeta (1), descending gives 1 and then 6, 3. By NENDO the values 0, 1 and 2 give 1, 6,
    // 3. Sorting by path does not move the free areas to the end.
    struct Case {
        TVqSortField field;
        TVqSortType type;
        QList<int> expected;
    } cases[] = {
        {vqsfName, vqstAsc, {3, 6, 1, 2, 4, 5}},
        {vqsfName, vqstDesc, {1, 6, 3, 2, 4, 5}}, // free areas last, in path order, both ways
        {vqsfNendo, vqstAsc, {1, 6, 3, 2, 4, 5}},
        {vqsfPath, vqstDesc, {6, 5, 4, 3, 2, 1}},
        {vqsfCustom, vqstDesc, {1, 2, 3, 4, 5, 6}}, // always by path, ascending
        {vqsfRec, vqstDesc, {1, 2, 3, 4, 5, 6}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("field %1 type %2").arg(int(c.field)).arg(int(c.type)).toStdString());
        m_kyoyu->ServerExecute(vqrmDataBase, m_share, c.field, c.type);
        EXPECT_EQ(recs(m_kyoyu->ItemList()), c.expected);
    }
    // Reading again by number puts area 3 at index 2, whatever order the last case left behind.
    m_kyoyu->ServerExecute(vqrmDataBase, m_share, vqsfRec, vqstAsc);
    const TDataSentakuRec &alpha = m_kyoyu->ItemList()[2];
    EXPECT_EQ(alpha.Data.NetDrive, 1);
    EXPECT_EQ(alpha.Data.KyoyuLock, 0);
    // The local folder comes from the record number, padded to four digits: 3 becomes 0003.
    EXPECT_EQ(alpha.Data.LocalPath, QStringLiteral("X:\\DATA\\0003"));
    ASSERT_EQ(alpha.ChildDataCnt, 2);
    // Branches are ordered by path, so folder 001 comes first although its row number is 2.
    EXPECT_EQ(alpha.ChildData[0].DataPath, QStringLiteral("S:\\zovizavidiv2\\sv0003\\001"));
    EXPECT_EQ(alpha.ChildData[0].RowNo, 2);
    // Area 3 is the one listed area with branches, and the branch of group 2 does not count.
    EXPECT_EQ(m_kyoyu->ItemChildCount(), 2);

    // Outside the shared-area mode nothing is read.
    auto plain = control();
    plain->ServerExecute(vqrmDataBase, m_share, vqsfRec, vqstAsc);
    EXPECT_EQ(plain->ItemCount(), 0);
    EXPECT_EQ(m_sink.count(), 0);
}

TEST_F(ServerDataListTest, RebuildFromTheFolders)
{
    areas();
    // Two areas, one of them with two branches, plus a backup folder at each level. The backup
    // folders must show up neither as an area nor as a branch.
    for (const char *dir : {"sv0001/001", "sv0001/002", "sv0001/BrevionZaimu_Backup", "sv0002", "tavrelzaimu_backup"})
        ASSERT_TRUE(QDir(local("server/zovizavidiv2")).mkpath(QString::fromLatin1(dir)));
    // Reads the folders instead of the table, so the stored areas 3 to 6, which have no folder
    // here, drop out of the list.
    m_kyoyu->ServerExecute(vqrmDir, m_share, vqsfPath, vqstAsc);
    ASSERT_EQ(m_kyoyu->ItemCount(), 2);
    const TDataSentakuRec &first = m_kyoyu->ItemList()[0];
    EXPECT_EQ(first.Data.DataPath, QStringLiteral("S:\\zovizavidiv2\\sv0001"));
    // The stored name Zeta is not carried over: a folder without an information file is listed as
    // a free area, with the bare period sign and a zero NENDO.
    EXPECT_EQ(first.Data.DataListName, QStringLiteral("空き領域"));
    EXPECT_EQ(first.Data.Kikan, QStringLiteral("～"));
    EXPECT_EQ(first.Data.Nendo, 0);
    EXPECT_EQ(first.Data.NetDrive, 1);
    // Entries built from folders carry no record number yet.
    EXPECT_EQ(first.Data.Rec, 0);
    ASSERT_EQ(first.ChildDataCnt, 2);
    EXPECT_EQ(first.ChildData[1].RowNo, 2);
    EXPECT_EQ(first.ChildData[1].GassanDataKbn, 10);
    EXPECT_EQ(first.ChildData[1].DataPath, QStringLiteral("S:\\zovizavidiv2\\sv0001\\002"));
    EXPECT_EQ(m_kyoyu->ItemChildCount(), 2);
    // The drive's mirror of the own group is emptied; nothing else.
    EXPECT_EQ(def(QStringLiteral("SELECT GROUPID, DRIVELETTER FROM SERVERDATALIST ORDER BY GROUPID")),
              (QStringList{QStringLiteral("1|T"), QStringLiteral("2|S")}));
    EXPECT_EQ(def(QStringLiteral("SELECT GROUPID FROM CHILD_SERVERDATALIST")), QStringList{QStringLiteral("2")});
}

TEST_F(ServerDataListTest, WritingAnAreaRow)
{
    area(1, "S", 41, QStringLiteral("x"), QStringLiteral("sv0041"));
    // Numbers are counted per group, so the 90 of group 2 must not lift the new number from 42 to
    // 91.
    area(2, "S", 90, QStringLiteral("y"), QStringLiteral("sv0090"));
    // The area's folder has to exist, since no mirror row is written for a missing one.
    ASSERT_TRUE(QDir(local("server/zovizavidiv2")).mkpath(QStringLiteral("new")));
    ASSERT_TRUE(QDir(local("server")).mkpath(QStringLiteral("t/zovizavidiv2/first")));
    PathMap::setMapping(QStringLiteral("T:"), local("server/t"));

    TDataListRec row;
    control()->InitDataListRecord(row, QStringLiteral("S:\\zovizavidiv2\\new"));
    row.NetDrive = 1;
    row.DataListName = QStringLiteral("新会社");
    row.Shougou = QStringLiteral("新会社");
    // The period is what marks the data set as filled; clearing both dates further down removes
    // the row.
    row.Kishu = TDateTime::encode(2024, 4, 1);
    row.Kimatu = TDateTime::encode(2025, 3, 31);
    // The 0 asks to leave the names alone, which a new row overrides. The number is the highest of
    // the group and drive plus one, 41 + 1 = 42, and is handed back in row.Rec.
    ASSERT_TRUE(m_kyoyu->UpdateServerDataListRecord(row, 0, true));
    EXPECT_EQ(row.Rec, 42);
    EXPECT_EQ(def(QStringLiteral("SELECT REC, ENTTEXT FROM SERVERDATALIST WHERE PASNAME='S:\\zovizavidiv2\\new'")),
              QStringList{QStringLiteral("42|新会社")}); // a new row always gets the names

    // An existing row keeps its names unless asked.
    row.DataListName = QStringLiteral("改名");
    // Unlike the name, this value is written even when names are kept.
    row.Nendo = 9;
    ASSERT_TRUE(m_kyoyu->UpdateServerDataListRecord(row, 0, true));
    EXPECT_EQ(def(QStringLiteral("SELECT REC, ENTTEXT, NENDO FROM SERVERDATALIST WHERE PASNAME='S:\\zovizavidiv2\\new'")),
              QStringList{QStringLiteral("42|新会社|9")});
    ASSERT_TRUE(m_kyoyu->UpdateServerDataListRecord(row, 1, true));
    EXPECT_EQ(def(QStringLiteral("SELECT ENTTEXT FROM SERVERDATALIST WHERE PASNAME='S:\\zovizavidiv2\\new'")),
              QStringList{QStringLiteral("改名")});

    // The first area of an empty drive.
    TDataListRec first = row;
    // The copy still holds number 42. The drive is taken from the path, and with no row on T the
    // numbering starts at 1.
    first.DataPath = QStringLiteral("T:\\zovizavidiv2\\first");
    ASSERT_TRUE(m_kyoyu->UpdateServerDataListRecord(first, 0, true));
    EXPECT_EQ(first.Rec, 1);

    // An area whose data set was emptied leaves the mirror.
    row.Kishu = TDateTime();
    row.Kimatu = TDateTime();
    ASSERT_TRUE(m_kyoyu->UpdateServerDataListRecord(row, 0, true));
    EXPECT_TRUE(def(QStringLiteral("SELECT REC FROM SERVERDATALIST WHERE PASNAME='S:\\zovizavidiv2\\new'")).isEmpty());

    // A local row writes nothing.
    TDataListRec localRow = row;
    localRow.NetDrive = 0;
    EXPECT_TRUE(m_kyoyu->UpdateServerDataListRecord(localRow, 0, true));
    EXPECT_EQ(m_sink.count(), 0);
}

TEST_F(ServerDataListTest, AMissingAreaFolderStillCarriesTheDataLock)
{
    // This is a row of the local list, not of the mirror; its path is what links it to the record
    // below.
    listRow(1, 6, QStringLiteral("S:\\zovizavidiv2\\gone"), QStringLiteral("n"), {{"NETDRIVE", 1}});
    TDataListRec row;
    control()->InitDataListRecord(row, QStringLiteral("S:\\zovizavidiv2\\gone"));
    row.NetDrive = 1;
    row.DataLock = 12;
    row.Kishu = TDateTime::encode(2024, 4, 1);
    // A missing folder is no failure: the call succeeds, leaves the mirror empty and still passes
    // the lock value 12 to the list row.
    ASSERT_TRUE(m_kyoyu->UpdateServerDataListRecord(row, 1, true));
    EXPECT_EQ(def(QStringLiteral("SELECT COUNT(*) FROM SERVERDATALIST")), QStringList{QStringLiteral("0")});
    EXPECT_EQ(def(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE GROUPID=1 AND REC=6")), QStringList{QStringLiteral("12")});
}

// Another client adds an area of the same drive at the same moment.
TEST_F(ServerDataListTest, NewAreaRowMovesOnWhenTheNumberIsTaken)
{
    area(1, "S", 41, QStringLiteral("x"), QStringLiteral("sv0041"));
    ASSERT_TRUE(QDir(local("server/zovizavidiv2")).mkpath(QStringLiteral("mine")));
    // A second connection is needed, because the competing insert has to belong to a transaction
    // the control does not share.
    fb::Database other;
    other.connect({m_def, QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
    fb::Transaction tr(other);
    tr.start();
    {
        // The inner block ends the query before its transaction is committed.
        fb::Query q(tr);
        q.setSql(QStringLiteral("INSERT INTO SERVERDATALIST (GROUPID, DRIVELETTER, REC, PASNAME) VALUES (1, 'S', 42, 'S:\\x')"));
        q.execute();
    }
    TDataListRec row;
    control()->InitDataListRecord(row, QStringLiteral("S:\\zovizavidiv2\\mine"));
    row.NetDrive = 1;
    row.DataListName = QStringLiteral("mine");
    row.Kishu = TDateTime::encode(2024, 4, 1);
    // The other insert is still uncommitted, so a read finds 41 as the highest number and tries
    // 42. That key is taken, and the write has to go on to 43 instead of failing.
    EXPECT_TRUE(m_kyoyu->UpdateServerDataListRecord(row, 1, true));
    EXPECT_EQ(row.Rec, 43);
    // Committed only now, so that the check below can see number 42 too.
    tr.commit();
    other.disconnect();
    EXPECT_EQ(def(QStringLiteral("SELECT REC FROM SERVERDATALIST ORDER BY REC")),
              (QStringList{QStringLiteral("41"), QStringLiteral("42"), QStringLiteral("43")}));
}

TEST_F(ServerDataListTest, BranchRowsOfAnArea)
{
    areas();
    branch(1, "S", 4, 1, QStringLiteral("S:\\zovizavidiv2\\sv0004\\001"));
    // Same number 3 on drive T, to be spared when the branches of area 3 on S are deleted.
    branch(1, "T", 3, 1, QStringLiteral("T:\\zovizavidiv2\\sv0003\\001"));
    // A new branch row takes its area's number; an existing one is updated.
    TDataListRec child;
    control()->InitDataListRecord(child, QStringLiteral("S:\\zovizavidiv2\\sv0006\\001"));
    child.NetDrive = 1;
    child.RowNo = 1;
    // The value 10 marks the record as a branch, which sends it to the branch table although the
    // area method is called.
    child.GassanDataKbn = 10;
    child.DataListName = QStringLiteral("支店");
    ASSERT_TRUE(m_kyoyu->UpdateServerDataListRecord(child, 0, true));
    EXPECT_EQ(child.Rec, 6);
    // A branch of an area without a row is not written.
    TDataListRec orphan = child;
    // The copy brings number 6 along, and the call must reset it to 0 when no area row matches the
    // parent folder.
    orphan.DataPath = QStringLiteral("S:\\zovizavidiv2\\nowhere\\001");
    ASSERT_TRUE(m_kyoyu->UpdateServerDataListChildRecord(orphan, 0, true));
    EXPECT_EQ(orphan.Rec, 0);
    EXPECT_EQ(def(QStringLiteral("SELECT REC, ENTTEXT FROM CHILD_SERVERDATALIST WHERE PASNAME STARTING WITH 'S:\\zovizavidiv2\\sv0006'")),
              QStringList{QStringLiteral("6|支店")});

    // Deleting an area's branches touches that area, drive and group only.
    TDataListRec areaRow;
    control()->InitDataListRecord(areaRow, QStringLiteral("S:\\zovizavidiv2\\sv0003"));
    areaRow.NetDrive = 1;
    // Area 3 on S has two branch rows in group 1, and both go; the remaining four rows are listed
    // below.
    areaRow.Rec = 3;
    ASSERT_TRUE(m_kyoyu->DeleteServerDataListChildRecord(areaRow, true));
    EXPECT_EQ(def(QStringLiteral("SELECT GROUPID, DRIVELETTER, REC FROM CHILD_SERVERDATALIST ORDER BY GROUPID, DRIVELETTER, REC")),
              (QStringList{QStringLiteral("1|S|4"), QStringLiteral("1|S|6"), QStringLiteral("1|T|3"), QStringLiteral("2|S|3")}));
    // One branch by its row number.
    child.Rec = 6;
    ASSERT_TRUE(m_kyoyu->DeleteServerDataListChildRecord(child, true));
    EXPECT_EQ(def(QStringLiteral("SELECT COUNT(*) FROM CHILD_SERVERDATALIST WHERE REC=6")), QStringList{QStringLiteral("0")});
    // Without a path the delete is refused with false.
    child.DataPath.clear();
    EXPECT_FALSE(m_kyoyu->DeleteServerDataListChildRecord(child, true));
}

TEST_F(ServerDataListTest, NameOfANewAreaFolder)
{
    EXPECT_EQ(m_kyoyu->GetServerMaxDirName(m_share, 1), QStringLiteral("sv0001"));
    area(1, "S", 1, QStringLiteral("a"), QStringLiteral("sv0009"));
    area(1, "S", 2, QStringLiteral("b"), QStringLiteral("data"));
    area(2, "S", 3, QStringLiteral("c"), QStringLiteral("sv0500"));
    // The highest number in the group's folder names counts, so sv0009 leads to sv0010. The folder
    // "data" has no such number, and sv0500 belongs to group 2.
    EXPECT_EQ(m_kyoyu->GetServerMaxDirName(m_share, 1), QStringLiteral("sv0010"));
    // A folder of that name made by another client is skipped.
    ASSERT_TRUE(QDir(local("server/zovizavidiv2")).mkpath(QStringLiteral("sv0010")));
    EXPECT_EQ(m_kyoyu->GetServerMaxDirName(m_share, 1), QStringLiteral("sv0011"));
    // The share path is taken literally: "_" matches only itself.
    insert("SERVERDATALIST", {{"GROUPID", 1}, {"DRIVELETTER", QStringLiteral("S")}, {"REC", 9},
                              {"PASNAME", QStringLiteral("S:\\zoXvi\\sv0077")}});
    EXPECT_EQ(m_kyoyu->GetServerMaxDirName(QStringLiteral("S:\\zo_vi"), 1), QStringLiteral("sv0001"));
}
