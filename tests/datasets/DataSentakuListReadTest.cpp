/*
 * Fills a database with rows for two groups, then drives the list object returned by control() and
 * compares what it reads with hand-worked results. The list tests run Execute first and then
 * inspect ItemList and its attached branch rows; the single-row and look-up tests ask the object
 * directly, without an Execute. Group 2 repeats numbers and paths of group 1 so that a query
 * missing its group condition gives a wrong answer. Errors reported without an exception are
 * counted in m_sink. Two tests replace the database file midway and have to disconnect before and
 * reconnect after.
 */
#include "DataListFixture.h"

// Reading the lists: sort orders, filters, column gates, branch rows, single
// rows, working copies and the look-ups.
class DataListReadTest : public DataListTest {
protected:
    // The base SetUp has to come first, since addRows writes into the database file that m_def
    // names.
    void SetUp() override
    {
        DataListTest::SetUp();
        addRows(m_def);
    }

    // Group 1 (own):
    //   REC name   nendo path                       kishu       code ver     extra
    //   1   Beta   3     X:\DATA\0001               2023-04-01  B2   17.0.1
    //   2   (free)       X:\DATA\0002
    //   3   Alpha  1     x:\data\0003 (lower case)  2021-04-01  A1   16.0.0
    //   4   Beta   5     X:\DATA\0004               2025-04-01  B2   17.1.0  merged (GASSAN 2)
    //   5   (free)       (empty)
    //   6   Alpha  2     S:\zovizavidiv2\sv0001     2020-04-01  A1   17.0.0  shared, taken (NETDRIVE 1, KYOYULOCK 1)
    // Group 2: rows with the same numbers and paths, which the own group never sees.
    void addRows(const QString &file)
    {
        // The name goes into both ENTTEXT and SHOUGOU, so the company filter and the name sort see
        // the same value. KIMATU is derived as one year less a day: 2023-04-01 gives 2024-03-31,
        // which RowsAsRead checks. A row without a KISHU date gets no KIMATU either.
        auto row = [&](int group, int rec, const char *name, int nendo, const QString &path, QDate kishu,
                       const char *code, int major, int minor, int rev, int gassan = 0, int net = 0, int kyoyu = 0) {
            insertList(file, "DATALIST",
                       {{"GROUPID", group}, {"REC", rec}, {"ENTTEXT", QString::fromUtf8(name)},
                        {"SHOUGOU", QString::fromUtf8(name)}, {"NENDO", nendo}, {"PASNAME", path}, {"KISHU", kishu},
                        {"KIMATU", kishu.isValid() ? kishu.addYears(1).addDays(-1) : QDate()},
                        {"DATACODE", QString::fromUtf8(code)}, {"VER_MAJOR", major}, {"VER_MINOR1", minor},
                        {"VER_MINOR2", rev}, {"GASSAN", gassan}, {"NETDRIVE", net}, {"KYOYULOCK", kyoyu}});
        };
        row(1, 1, "Beta", 3, QStringLiteral("X:\\DATA\\0001"), QDate(2023, 4, 1), "B2", 17, 0, 1);
        row(1, 2, "", 0, QStringLiteral("X:\\DATA\\0002"), QDate(), "", 0, 0, 0);
        row(1, 3, "Alpha", 1, QStringLiteral("x:\\data\\0003"), QDate(2021, 4, 1), "A1", 16, 0, 0);
        row(1, 4, "Beta", 5, QStringLiteral("X:\\DATA\\0004"), QDate(2025, 4, 1), "B2", 17, 1, 0, 2);
        row(1, 5, "", 0, QString(), QDate(), "", 0, 0, 0);
        row(1, 6, "Alpha", 2, QStringLiteral("S:\\zovizavidiv2\\sv0001"), QDate(2020, 4, 1), "A1", 17, 0, 0, 0, 1, 1);
        row(2, 1, "Gamma", 9, QStringLiteral("X:\\DATA\\0001"), QDate(2019, 4, 1), "G", 17, 0, 0);
        row(2, 6, "Delta", 9, QStringLiteral("S:\\zovizavidiv2\\other"), QDate(2019, 4, 1), "D", 17, 0, 0);
        row(2, 7, "Beta", 9, QStringLiteral("X:\\DATA\\0001"), QDate(2019, 4, 1), "G", 17, 0, 0);
        // GASSAN is fixed at 10 for branch rows; the single-row tests set GassanDataKbn to the
        // same 10 to reach this table instead of DATALIST.
        auto child = [&](int group, int rec, int rowNo, const QString &path, int net = 0) {
            insertList(file, "CHILD_DATALIST",
                       {{"GROUPID", group}, {"REC", rec}, {"ROWNO", rowNo}, {"PASNAME", path},
                        {"ENTTEXT", QStringLiteral("支店%1").arg(rowNo)}, {"GASSAN", 10}, {"NETDRIVE", net}});
        };
        // Row numbers and paths run in opposite order here, so a test can tell whether branches
        // were sorted by ROWNO or by path.
        child(1, 4, 1, QStringLiteral("X:\\DATA\\0004\\002"));
        child(1, 4, 2, QStringLiteral("X:\\DATA\\0004\\001"));
        // There is no REC 99 in DATALIST, which makes this a branch without a parent.
        child(1, 99, 1, QStringLiteral("X:\\DATA\\0099\\001"));
        child(1, 6, 1, QStringLiteral("S:\\zovizavidiv2\\sv0001\\002"), 1);
        child(2, 4, 1, QStringLiteral("X:\\DATA\\0004\\009"));
    }
};

TEST_F(DataListReadTest, SortOrders)
{
    // Outside the REC and custom orders, the free rows 2 and 5 stay last in both directions;
    // descending only swaps them. Within one name the order does not flip either: ascending by
    // name gives Alpha 6, 3 then Beta 4, 1, descending gives Beta 4, 1 then Alpha 6, 3, the higher
    // NENDO leading each time. Versions compare part by part: 16.0.0, 17.0.0, 17.0.1, 17.1.0 gives
    // 3, 6, 1, 4.
    struct Case {
        TVqSortField field;
        TVqSortType type;
        const char *order;
        QList<int> expected;
    } cases[] = {
        {vqsfName, vqstAsc, "", {6, 3, 4, 1, 2, 5}},
        {vqsfName, vqstDesc, "", {4, 1, 6, 3, 5, 2}},
        {vqsfRec, vqstAsc, "", {1, 2, 3, 4, 5, 6}},
        {vqsfRec, vqstDesc, "", {6, 5, 4, 3, 2, 1}},
        {vqsfNendo, vqstAsc, "", {3, 6, 1, 4, 2, 5}},
        {vqsfNendo, vqstDesc, "", {4, 1, 6, 3, 5, 2}},
        {vqsfKikan, vqstAsc, "", {6, 3, 1, 4, 2, 5}},
        // Named rows ignore case ("x:\data\0003" among the "X:" paths), free rows do not.
        {vqsfPath, vqstAsc, "", {6, 1, 3, 4, 5, 2}},
        {vqsfPath, vqstDesc, "", {4, 3, 1, 6, 2, 5}},
        {vqsfDataVer, vqstAsc, "", {3, 6, 1, 4, 2, 5}},
        {vqsfDataCode, vqstAsc, "", {6, 3, 4, 1, 2, 5}},
        {vqsfDataCode, vqstDesc, "", {4, 1, 6, 3, 5, 2}},
        {vqsfCustom, vqstAsc, "ORDER BY NENDO DESC, REC", {4, 1, 6, 3, 2, 5}},
        // Anything but an order of list columns orders by REC.
        {vqsfCustom, vqstAsc, "ORDER BY REC DESC; DELETE FROM DATALIST", {1, 2, 3, 4, 5, 6}},
        {vqsfCustom, vqstAsc, "ORDER BY (SELECT 1 FROM RDB$DATABASE)", {1, 2, 3, 4, 5, 6}},
    };
    // One object serves all the cases, so each Execute must replace the previous list and not add
    // to it.
    auto ctl = control();
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("field %1 type %2 %3").arg(int(c.field)).arg(int(c.type)).arg(QString::fromLatin1(c.order)).toStdString());
        ctl->Execute(0, c.field, c.type, QString::fromLatin1(c.order));
        EXPECT_EQ(recs(ctl->ItemList()), c.expected);
        EXPECT_EQ(ctl->ItemCount(), c.expected.size());
    }
    // Counts the table itself: the custom order containing a DELETE must have left all six rows in
    // place.
    EXPECT_EQ(def(QStringLiteral("SELECT COUNT(*) FROM DATALIST WHERE GROUPID=1")), QStringList{QStringLiteral("6")});
    EXPECT_EQ(m_sink.count(), 0);
}

TEST_F(DataListReadTest, Filters)
{
    // A nendo of 0 and an empty shogo mean no filter, as the last two cases show by returning
    // named and free rows alike. A kyoyuNozoku of 1 drops REC 6, whose KYOYULOCK is 1, but has no
    // effect for vqatCS.
    struct Case {
        const char *what;
        TVqSelectType select;
        int nendo;
        const char *shogo;
        int kyoyuNozoku;
        TVqAppType type;
        TVqSortField field;
        QList<int> expected;
    } cases[] = {
        {"named only", vqstData, 0, "", 0, vqatSA, vqsfRec, {1, 3, 4, 6}},
        {"free only by name", vqstNonData, 0, "", 0, vqatSA, vqsfName, {2, 5}},
        {"free only by number", vqstNonData, 0, "", 0, vqatSA, vqsfRec, {2, 5}},
        {"fiscal year", vqstAll, 3, "", 0, vqatSA, vqsfRec, {1}},
        {"company", vqstAll, 0, "Alpha", 0, vqatSA, vqsfName, {6, 3}},
        {"without taken copies", vqstAll, 0, "", 1, vqatSA, vqsfRec, {1, 2, 3, 4, 5}},
        {"a server installation lists taken copies", vqstAll, 0, "", 1, vqatCS, vqsfRec, {1, 2, 3, 4, 5, 6}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new object for each case keeps the filters of one case from reaching the next.
        auto ctl = control(c.type);
        ctl->setSelectType(c.select);
        ctl->setSelectNendo(c.nendo);
        ctl->setSelectShogo(QString::fromUtf8(c.shogo));
        ctl->Execute(c.kyoyuNozoku, c.field, vqstAsc);
        EXPECT_EQ(recs(ctl->ItemList()), c.expected);
    }
}

TEST_F(DataListReadTest, RowsAsRead)
{
    auto ctl = control();
    ctl->Execute(0, vqsfRec, vqstAsc);
    // Must stop the test on failure, because the entries are indexed below.
    ASSERT_EQ(ctl->ItemCount(), 6);
    const TDataListRec &beta = ctl->ItemList()[0].Data;
    EXPECT_EQ(beta.DataListName, QStringLiteral("Beta"));
    EXPECT_EQ(beta.Display_DataListName, QStringLiteral("Beta"));
    EXPECT_EQ(beta.Group, 1);
    EXPECT_EQ(beta.Kishu, TDateTime::encode(2023, 4, 1));
    EXPECT_EQ(beta.Kimatu, TDateTime::encode(2024, 3, 31));
    EXPECT_FALSE(beta.Kikan.isEmpty());
    EXPECT_EQ(beta.VerRevision, 1);
    EXPECT_EQ(beta.LocalPath, QStringLiteral("X:\\DATA\\0001"));
    // The shared row keeps its shared path and has its working copy in 0006.
    const TDataListRec &shared = ctl->ItemList()[5].Data;
    EXPECT_EQ(shared.NetDrive, 1);
    EXPECT_EQ(shared.KyoyuLock, 1);
    // The folder name comes from the row number, not from the shared path: REC 6 gives 0006
    // although the shared folder is called sv0001.
    EXPECT_EQ(shared.LocalPath, QStringLiteral("X:\\DATA\\0006"));
}

TEST_F(DataListReadTest, BranchRowsAttachToTheirParent)
{
    auto ctl = control();
    ctl->Execute(0, vqsfRec, vqstAsc);
    // Two branches of REC 4, one of REC 6 and the one of the absent REC 99.
    EXPECT_EQ(ctl->ItemChildCount(), 4); // group 2's branch is not read
    const TDataSentakuRec &merged = ctl->ItemList()[3];
    ASSERT_EQ(merged.ChildDataCnt, 2);
    // Branches are ordered by path, so ROWNO 2 with folder 001 comes before ROWNO 1 with folder
    // 002.
    EXPECT_EQ(merged.ChildData[0].DataPath, QStringLiteral("X:\\DATA\\0004\\001"));
    EXPECT_EQ(merged.ChildData[1].DataPath, QStringLiteral("X:\\DATA\\0004\\002"));
    EXPECT_EQ(merged.ChildData[1].RowNo, 1);
    EXPECT_EQ(ctl->ItemList()[5].ChildDataCnt, 1);
    // Built from two parts: 0006 from the parent's number and 002 from the last folder of the
    // branch's shared path.
    EXPECT_EQ(ctl->ItemList()[5].ChildData[0].LocalPath, QStringLiteral("X:\\DATA\\0006\\002"));
    // The branch of a parent that is not in the list is kept apart only.
    EXPECT_EQ(ctl->GetGassanChildCount(99), 1);
    int attached = 0;
    for (const TDataSentakuRec &e : ctl->ItemList())
        attached += e.ChildDataCnt;
    // Two under REC 4 and one under REC 6. The total of 4 above also counts the parentless branch,
    // which must not show up under any entry.
    EXPECT_EQ(attached, 3);

    // One entry's branch rows, read alone (stand-alone, merged kinds only).
    TDataSentakuRec entry;
    entry.Data.Rec = 4;
    entry.Data.GassanDataKbn = 2;
    ctl->GetDataListChildRecord(entry, true);
    ASSERT_EQ(entry.ChildDataCnt, 2);
    EXPECT_EQ(entry.ChildData[0].DataPath, QStringLiteral("X:\\DATA\\0004\\001"));
    // The entry still holds two branches from the call before, so this shows that a kind of 0
    // clears them and does not merely skip the read.
    entry.Data.GassanDataKbn = 0;
    ctl->GetDataListChildRecord(entry, true);
    EXPECT_EQ(entry.ChildDataCnt, 0);
    EXPECT_TRUE(entry.ChildData.isEmpty());
    auto cs = control(vqatCS);
    entry.Data.GassanDataKbn = 2;
    // A planted branch tells the outcomes apart: clearing would leave 0 and reading REC 4 would
    // give 2, while the expected 1 means the entry was left alone.
    entry.ChildData.append(TDataListRec());
    entry.ChildDataCnt = 1;
    cs->GetDataListChildRecord(entry, true);
    EXPECT_EQ(entry.ChildDataCnt, 1);
}

// The list must be readable from older table shapes as well. Each case rebuilds the database in
// one shape, records the matching version and expects defaults for the columns which that version
// does not read.
TEST_F(DataListReadTest, ColumnGatesFollowTheSystemDatabaseVersion)
{
    struct Case {
        const char *script; // nullptr: the newest shape
        int major, minor, rev;
        TVqCloudShare cloud;
        int readOnly;
    } cases[] = {
        {"tvaccdef2_v11_0_0.sql", 11, 0, 0, vqcsUnUse, 0},
        {"tvaccdef2_v11_0_1.sql", 11, 0, 1, vqcsUse, 0},
        {nullptr, 12, 0, 0, vqcsUse, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script ? c.script : "newest");
        // The connection has to be closed before the database file under it is replaced.
        DM->IBDatabaseDEF.disconnect();
        copyDb("tvaccdef2", "DATA");
        if (c.script) {
            ASSERT_TRUE(tvtest::TestDatabases::applyScript(m_def, QString::fromLatin1(c.script)));
        }
        // Replacing the file discarded the rows from SetUp. addRows names neither CLOUD nor
        // READ_ONLY, so it works with every shape used here.
        addRows(m_def);
        // True for 11.0.1 through the revision and for 12.0.0 through the major number, but not
        // for 11.0.0, which keeps the vqcsUnUse default. READ_ONLY follows only from major 12.
        if (c.major > 11 || c.rev > 0)
            exec(m_def, QStringLiteral("UPDATE DATALIST SET CLOUD=1"));
        if (c.major >= 12)
            exec(m_def, QStringLiteral("UPDATE DATALIST SET READ_ONLY=1"));
        setSystemDbVersion(c.major, c.minor, c.rev);
        ASSERT_TRUE(DM->fnAccDefConnected());
        auto ctl = control();
        ctl->Execute(0, vqsfRec, vqstAsc);
        ASSERT_EQ(ctl->ItemCount(), 6);
        EXPECT_EQ(ctl->ItemList()[0].Data.CloudShare, c.cloud);
        EXPECT_EQ(ctl->ItemList()[0].Data.ReadOnly, c.readOnly);
        EXPECT_EQ(ctl->ItemList()[3].ChildData.size(), 2);
        // A query naming a column that the shape lacks would be reported here.
        EXPECT_EQ(m_sink.count(), 0);
    }
}

TEST_F(DataListReadTest, DataPlaceTable)
{
    // Gives place 5 the REC 50 and place 6 the REC 60. With REC 51 of group 2 added below, the
    // single expected 50 proves that both the place and the group are applied.
    for (int place : {5, 6})
        insert("DATALIST_EX", {{"DATAPLACEREC", place}, {"GROUPID", 1}, {"REC", place * 10},
                               {"PASNAME", QStringLiteral("\\\\srv\\place%1").arg(place)}, {"ENTTEXT", QStringLiteral("P")}});
    insert("DATALIST_EX", {{"DATAPLACEREC", 5}, {"GROUPID", 2}, {"REC", 51}, {"ENTTEXT", QStringLiteral("other")}});
    auto cs = control(vqatCS, 5);
    cs->Execute(0, vqsfRec, vqstAsc);
    EXPECT_EQ(recs(cs->ItemList()), (QList<int>{50}));
    auto sa = control(vqatSA, 5); // ignored: the stand-alone list
    sa->Execute(0, vqsfRec, vqstAsc);
    EXPECT_EQ(sa->ItemCount(), 6);
}

TEST_F(DataListReadTest, SingleRows)
{
    auto ctl = control();
    TDataListRec row;
    // The same row variable is reused throughout, so it is reset before each read to keep old key
    // fields from steering the next one. The second argument supplies the path used by vqrkPath.
    ctl->InitDataListRecord(row, QString());
    row.Rec = 3;
    ctl->GetDataListRecord(vqrkRec, row, true);
    EXPECT_EQ(row.DataListName, QStringLiteral("Alpha"));
    EXPECT_EQ(row.DataPath, QStringLiteral("x:\\data\\0003"));

    // By path, without regard to case.
    ctl->InitDataListRecord(row, QStringLiteral("X:\\DATA\\0003"));
    ctl->GetDataListRecord(vqrkPath, row, true);
    EXPECT_EQ(row.Rec, 3);

    // A branch row by number.
    ctl->InitDataListRecord(row, QString());
    // The kind 10 sends the read to the branch table, where REC and ROWNO together form the key;
    // ROWNO 2 of REC 4 is folder 001.
    row.Rec = 4;
    row.RowNo = 2;
    row.GassanDataKbn = 10;
    ctl->GetDataListRecord(vqrkRec, row, true);
    EXPECT_EQ(row.DataPath, QStringLiteral("X:\\DATA\\0004\\001"));

    // A kind without a list is an error.
    ctl->InitDataListRecord(row, QString());
    row.Rec = 1;
    row.GassanDataKbn = 7;
    // With true as the last argument the error is only recorded in m_sink and the call returns;
    // with false the same request throws fb::Error.
    ctl->GetDataListRecord(vqrkRec, row, true);
    EXPECT_EQ(m_sink.count(), 1);
    EXPECT_THROW(ctl->GetDataListRecord(vqrkRec, row, false), fb::Error);
}

TEST_F(DataListReadTest, AWorkingCopyResolvesToItsSharedRow)
{
    // Group 2 has a row 6 as well: only the own group's row is the one.
    auto ctl = control();
    TDataListRec row;
    // No row stores this path. The folder number 0006 leads to REC 6, and the row comes back with
    // its shared path in DataPath and the local folder in LocalPath.
    ctl->InitDataListRecord(row, QStringLiteral("X:\\DATA\\0006"));
    ctl->GetDataListRecord(vqrkPath, row, true);
    EXPECT_EQ(row.Rec, 6);
    EXPECT_EQ(row.DataPath, QStringLiteral("S:\\zovizavidiv2\\sv0001"));
    EXPECT_EQ(row.NetDrive, 1);
    EXPECT_EQ(row.LocalPath, QStringLiteral("X:\\DATA\\0006"));

    // The working copy of a branch resolves to the branch row.
    ctl->InitDataListRecord(row, QStringLiteral("X:\\DATA\\0006\\002"));
    row.GassanDataKbn = 10;
    ctl->GetDataListRecord(vqrkPath, row, true);
    EXPECT_EQ(row.DataPath, QStringLiteral("S:\\zovizavidiv2\\sv0001\\002"));
    EXPECT_EQ(row.RowNo, 1);

    // An unregistered local folder reads as nothing.
    ctl->InitDataListRecord(row, QStringLiteral("X:\\DATA\\0005"));
    ctl->GetDataListRecord(vqrkPath, row, true);
    EXPECT_EQ(row.Rec, 0);

    // A folder on a mapped network drive is never a working copy.
    PathMap::setMapping(QStringLiteral("\\\\nas\\share"), local("DATA"));
    ctl->InitDataListRecord(row, QStringLiteral("X:\\DATA\\0006"));
    ctl->GetDataListRecord(vqrkPath, row, true);
    EXPECT_EQ(row.Rec, 0);

    // An empty path clears the row.
    ctl->InitDataListRecord(row, QStringLiteral("  "));
    // Rec is preset so that the 0 afterwards can only come from clearing. A path of blanks counts
    // as empty.
    row.Rec = 3;
    ctl->GetDataListRecord(vqrkPath, row, true);
    EXPECT_EQ(row.Rec, 0);
    EXPECT_TRUE(row.DataPath.isEmpty());
}

TEST_F(DataListReadTest, LookUps)
{
    auto ctl = control();
    // Group 2 holds the same path as REC 1 and 7: only the own group counts.
    EXPECT_EQ(ctl->GetRecNo(QStringLiteral("X:\\DATA\\0001")), 1);
    EXPECT_EQ(ctl->GetRecNo(QStringLiteral("x:\\data\\0001")), 0); // exact path
    // The object was created under group 1, so this also shows that the group is read at the time
    // of the call. It is set back below because the later look-ups expect group 1.
    SystemDef.GROUPID = 2;
    EXPECT_EQ(ctl->GetRecNo(QStringLiteral("X:\\DATA\\0001")), 1);
    // With two rows on the same path the lower REC was returned; once it is gone, the other one,
    // 7, is found.
    exec(m_def, QStringLiteral("DELETE FROM DATALIST WHERE GROUPID=2 AND REC=1"));
    EXPECT_EQ(ctl->GetRecNo(QStringLiteral("X:\\DATA\\0001")), 7);
    SystemDef.GROUPID = 1;

    // The stored path is in lower case, so this look-up ignores case, unlike GetRecNo above. The
    // next path exists in group 2 only and is not found.
    EXPECT_TRUE(ctl->IsExistDataPath(QStringLiteral("X:\\DATA\\0003")));
    EXPECT_FALSE(ctl->IsExistDataPath(QStringLiteral("S:\\zovizavidiv2\\other")));
    EXPECT_FALSE(ctl->IsDataListNameMitouroku());

    // The number is taken from the folder name and not from the table: there is no REC 12, and the
    // branch folder 003 is passed over. Starting at -1 shows that the call writes the result, and
    // a blank path writes 0 over the 12.
    int rec = -1;
    ctl->LocalPathToDataListRecNo(QStringLiteral("X:\\DATA\\0012\\003"), rec);
    EXPECT_EQ(rec, 12);
    ctl->LocalPathToDataListRecNo(QStringLiteral("  "), rec);
    EXPECT_EQ(rec, 0);
    auto cs = control(vqatCS);
    cs->LocalPathToDataListRecNo(QStringLiteral("X:\\DATA\\0004"), rec);
    EXPECT_EQ(rec, 4);

    // DirChildDataList looks at real folders, not at CHILD_DATALIST, so they must be created on
    // disk first. DATA below m_root is what the tests address as X:\DATA, and the results come
    // back as full X: paths.
    ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("DATA/0004/001")));
    ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("DATA/0004/002")));
    TDataSentakuRec entry;
    entry.Data.DataPath = QStringLiteral("X:\\DATA\\0004");
    QStringList dirs;
    ctl->DirChildDataList(&entry, dirs);
    EXPECT_EQ(dirs, (QStringList{QStringLiteral("X:\\DATA\\0004\\001"), QStringLiteral("X:\\DATA\\0004\\002")}));
}

// A fresh copy of the database drops the rows added by SetUp. The answer is then true, where
// LookUps gets false with named rows present.
TEST_F(DataListReadTest, NoDataSetRegisteredYet)
{
    DM->IBDatabaseDEF.disconnect();
    copyDb("tvaccdef2", "DATA");
    ASSERT_TRUE(DM->fnAccDefConnected());
    EXPECT_TRUE(control()->IsDataListNameMitouroku());
}
