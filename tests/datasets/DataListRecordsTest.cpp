/*
 * Checks the rules that work on list records in memory: finding a row's local folder, filling and
 * clearing rows, handling branch rows and item arrays, and choosing table and columns. Most tests
 * build a record by hand, pass it to a TDataSentakuListCtl or a free function and compare the
 * fields afterwards. The fixture sets the data folder, group and operator in the global SystemDef,
 * and the expected paths, groups and lock values follow from them. The path rule tested first is
 * used again to check rows filled from an information record.
 */
#include "database/DataModuleFixture.h"

#include "datasets/DataListRecords.h"
#include "datasets/DataSentakuListCtl.h"

// Records of the lists and the operations on them that touch no database.
class DataListRecordsTest : public DataModuleTest {
protected:
    void SetUp() override
    {
        DataModuleTest::SetUp();
        // Set after the base set-up, so these values stand whatever it leaves in SystemDef.
        SystemDef.IBPATHDEF = QStringLiteral("C:\\corvane\\DATA");
        SystemDef.GROUPID = 3;
        // The combined code is the group times 10000 plus the operator's own number: 3 and 12 give
        // 30012.
        SystemDef.OPCODE = 30012;
    }
};

TEST_F(DataListRecordsTest, LocalPathRule)
{
    // A local row uses its own path without the closing backslash. A shared row uses the data
    // folder plus its Rec in four digits, so 12 gives 0012 and the number in sv0003 plays no part.
    // A shared branch, kind 10, also adds the last folder of its shared path: Rec 7 and sv0003\002
    // give 0007\002.
    struct Case {
        const char *what;
        int netDrive;
        int rec;
        std::uint8_t kind;
        QString dataPath;
        QString expected;
    } cases[] = {
        {"local row: its own folder", 0, 7, 0, QStringLiteral("C:\\corvane\\DATA\\0007\\"), QStringLiteral("C:\\corvane\\DATA\\0007")},
        {"shared row", 1, 7, 0, QStringLiteral("S:\\share\\sv0003"), QStringLiteral("C:\\corvane\\DATA\\0007")},
        {"shared merged row", 1, 12, 2, QStringLiteral("S:\\share\\sv0003"), QStringLiteral("C:\\corvane\\DATA\\0012")},
        {"shared branch: inside the parent's copy", 1, 7, 10, QStringLiteral("S:\\share\\sv0003\\002"),
         QStringLiteral("C:\\corvane\\DATA\\0007\\002")},
        {"shared row without a path", 1, 7, 0, QString(), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TDataListRec row;
        row.NetDrive = c.netDrive;
        row.Rec = c.rec;
        row.GassanDataKbn = c.kind;
        row.DataPath = c.dataPath;
        EXPECT_EQ(DataListRecToLocalPath(row), c.expected);
    }
    // The item rule applies the shared form also without a path.
    TDataSentakuListCtl ctl;
    TDataSentakuRec entry;
    entry.Data.NetDrive = 1;
    entry.Data.Rec = 9;
    ctl.ItemList().append(entry);
    EXPECT_EQ(ctl.GetListItemLocalPath(0), QStringLiteral("C:\\corvane\\DATA\\0009"));
    // Index 1 is past the single item and gives an empty text.
    EXPECT_EQ(ctl.GetListItemLocalPath(1), QString());
}

TEST_F(DataListRecordsTest, DataStatusNames)
{
    // 0 and 1 share the dash, 2 to 10 have names of their own, and values outside, on either side,
    // read as unknown.
    const std::pair<int, const char *> cases[] = {
        {0, "－"},      {1, "－"},        {2, "使用中"},     {3, "データロック中"}, {4, "保存中"},  {5, "復元中"},
        {6, "コピー中"}, {7, "貼り付け中"}, {8, "削除中"},     {9, "新規作成中"},     {10, "破損"}, {11, "状態不明"},
        {-1, "状態不明"},
    };
    for (const auto &[status, text] : cases) {
        // The text set beforehand would show up if a status left the name unwritten.
        QString name = QStringLiteral("before");
        GetDataStatusName(status, name);
        EXPECT_EQ(name, QString::fromUtf8(text)) << status;
    }
}

TEST_F(DataListRecordsTest, ClearedRow)
{
    TDataSentakuListCtl ctl;
    TDataListRec row;
    // Old values show that the row is really reset and not just partly filled.
    row.DataListName = QStringLiteral("old");
    row.TempKey = 5;
    ctl.InitDataListRecord(row, QStringLiteral("C:\\x\\0004\\"));
    // Nendo starts at 1, not 0.
    EXPECT_EQ(row.Nendo, 1);
    EXPECT_EQ(row.Group, 3);
    // The path is kept as passed, closing backslash included, while the local path loses it.
    EXPECT_EQ(row.DataPath, QStringLiteral("C:\\x\\0004\\"));
    EXPECT_EQ(row.LocalPath, QStringLiteral("C:\\x\\0004"));
    EXPECT_TRUE(row.DataListName.isEmpty());
    EXPECT_EQ(row.TempKey, 0);
    EXPECT_EQ(row.CloudShare, vqcsUnUse);
}

TEST_F(DataListRecordsTest, InformationFileIntoRow)
{
    // The same information record serves all the cases; the loop changes just its name, status and
    // operator fields.
    TDataInfomationRec info;
    info.Code = QStringLiteral("C1");
    info.Shougou = QStringLiteral("株式会社甲");
    info.Nendo = 8;
    info.Kishu = QStringLiteral("2024/04/01");
    info.Kimatu = QStringLiteral("2025/03/31");
    info.VerMajor = 17;
    info.UpdateLock = 1;
    info.CloudShare = vqcsUse;

    struct Case {
        const char *what;
        int netDrive;
        // A row number above 0 marks a branch: row 2 changes the kind from the preset 2 to 10,
        // while row 0 keeps it.
        int rowNo;
        // A shared row named 新しい領域 or 空き領域 takes the company name, and so does an empty name. A
        // local row keeps 空き領域.
        QString infoName;
        TVqDataStatus status;
        // This counts with vqdsLock, where 30011 becomes the log-on code 11. With vqdsExec the
        // lock stays 0 even though a code is given.
        int opCode;
        TVqKyoyuStatus share;
        // The row counts as taken when this code is the current operator's: 30012 gives 1, and
        // 30013 gives 0.
        int sharer;
        QString expectedName;
        int expectedLock;
        int expectedKyoyu;
        std::uint8_t expectedKind;
    } cases[] = {
        {"shared row named like a new area takes the company name", 1, 0, QStringLiteral("新しい領域"), vqdsNone, 0,
         vqksNone, 0, QStringLiteral("株式会社甲"), 0, 0, 2},
        {"shared row named like a free area", 1, 0, QStringLiteral("空き領域"), vqdsNone, 0, vqksNone, 0,
         QStringLiteral("株式会社甲"), 0, 0, 2},
        {"local row keeps a free-area name", 0, 0, QStringLiteral("空き領域"), vqdsNone, 0, vqksNone, 0,
         QStringLiteral("空き領域"), 0, 0, 2},
        {"empty name", 0, 0, QString(), vqdsNone, 0, vqksNone, 0, QStringLiteral("株式会社甲"), 0, 0, 2},
        {"branch row", 1, 2, QStringLiteral("支店"), vqdsNone, 0, vqksNone, 0, QStringLiteral("支店"), 0, 0, 10},
        {"locked: the log-on code", 0, 0, QStringLiteral("名"), vqdsLock, 30011, vqksNone, 0, QStringLiteral("名"), 11, 0, 2},
        {"taken by this operator", 1, 0, QStringLiteral("名"), vqdsExec, 30012, vqksExec, 30012, QStringLiteral("名"), 0, 1, 2},
        {"taken by another operator", 1, 0, QStringLiteral("名"), vqdsNone, 0, vqksExec, 30013, QStringLiteral("名"), 0, 0, 2},
    };
    TDataSentakuListCtl ctl;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TDataListRec row;
        row.Rec = 7;
        row.RowNo = c.rowNo;
        row.NetDrive = c.netDrive;
        row.DataPath = QStringLiteral("S:\\share\\sv0001");
        row.GassanDataKbn = 2;
        // A stale lock must be overwritten, also when the new value is 0.
        row.DataLock = 99;
        info.DataListName = c.infoName;
        info.Status = c.status;
        info.OpCode = c.opCode;
        info.KyoyuStatus = c.share;
        info.KyoyuOpCode = c.sharer;
        ctl.DataInfoRecToDataListRec(info, row);
        EXPECT_EQ(row.DataListName, c.expectedName);
        EXPECT_EQ(row.Display_DataListName, c.expectedName);
        EXPECT_EQ(row.DataLock, c.expectedLock);
        EXPECT_EQ(row.KyoyuLock, c.expectedKyoyu);
        EXPECT_EQ(row.GassanDataKbn, c.expectedKind);
        // Rec and the data path identify the row, so the information record must leave them alone.
        EXPECT_EQ(row.Rec, 7);
        EXPECT_EQ(row.DataPath, QStringLiteral("S:\\share\\sv0001"));
        EXPECT_EQ(row.Group, 3);
        EXPECT_EQ(row.Kishu, TDateTime::encode(2024, 4, 1));
        EXPECT_EQ(row.Kimatu, TDateTime::encode(2025, 3, 31));
        EXPECT_FALSE(row.Kikan.isEmpty());
        EXPECT_EQ(row.UpdateLock, 1);
        EXPECT_EQ(row.CloudShare, vqcsUse);
        // The rule is applied here to the finished row, so for a branch the local path has to be
        // worked out after the kind has become 10.
        EXPECT_EQ(row.LocalPath, DataListRecToLocalPath(row));
    }
    // A date text that is no date reads as 0.
    info.Kishu = QStringLiteral("----");
    TDataListRec row;
    ctl.DataInfoRecToDataListRec(info, row);
    EXPECT_TRUE(row.Kishu.isZero());
}

TEST_F(DataListRecordsTest, BranchRowsOfAnEntry)
{
    TDataSentakuRec entry;
    for (const char *name : {"本店", "支店A", "支店B"}) {
        TDataListRec child;
        child.DataListName = QString::fromUtf8(name);
        entry.ChildData.append(child);
    }
    // The count is kept beside the list and does not follow from append, so it has to be set by
    // hand.
    entry.ChildDataCnt = 3;
    TDataSentakuListCtl::SetChildData_DisplayDataListName(&entry);
    // The prefix is the position counted from 1 in two digits: index 2 gives 03.
    EXPECT_EQ(entry.ChildData[2].Display_DataListName, QStringLiteral("03 支店B"));

    // The later rows move up, so 支店A becomes the first, and both the list and the separate count
    // drop from 3 to 2.
    TDataSentakuListCtl::DeleteChildData(&entry, 0);
    ASSERT_EQ(entry.ChildDataCnt, 2);
    EXPECT_EQ(entry.ChildData.size(), 2);
    EXPECT_EQ(entry.ChildData[0].DataListName, QStringLiteral("支店A"));
    TDataSentakuListCtl::DeleteChildData(&entry, 5); // outside: nothing removed
    EXPECT_EQ(entry.ChildDataCnt, 2);

    // Removing the last remaining branch has to leave an empty list and a count of 0.
    TDataSentakuRec single;
    single.ChildData.append(TDataListRec());
    single.ChildDataCnt = 1;
    TDataSentakuListCtl::DeleteChildData(&single, 0);
    EXPECT_EQ(single.ChildDataCnt, 0);
    EXPECT_TRUE(single.ChildData.isEmpty());
}

TEST_F(DataListRecordsTest, ItemArrays)
{
    TDataSentakuListCtl ctl;
    TDataSentakuRec entry;
    entry.Data.Rec = 4;
    ctl.ItemList().append(entry);
    // Children are counted by their Rec: 4 occurs twice, and 6 not at all.
    for (int rec : {4, 5, 4}) {
        TDataListRec child;
        child.Rec = rec;
        ctl.ItemChildList().append(child);
    }
    EXPECT_EQ(ctl.GetGassanChildCount(4), 2);
    EXPECT_EQ(ctl.GetGassanChildCount(6), 0);

    TDataSentakuRec got;
    // No item has -1, so finding it again shows that the call wrote nothing.
    got.Data.Rec = -1;
    ctl.GetItem(3, got);
    EXPECT_EQ(got.Data.Rec, -1); // outside: left as passed
    ctl.GetItem(0, got);
    EXPECT_EQ(got.Data.Rec, 4);
    TDataListRec child;
    // The index is the place in the child list, not a Rec: place 1 holds the child with Rec 5.
    ctl.GetItemChild(1, child);
    EXPECT_EQ(child.Rec, 5);

    // Clear has to empty the child list together with the items, since the two are separate
    // arrays.
    ctl.Clear();
    EXPECT_EQ(ctl.ItemCount(), 0);
    EXPECT_TRUE(ctl.ItemList().isEmpty());
    EXPECT_TRUE(ctl.ItemChildList().isEmpty());
}

TEST_F(DataListRecordsTest, TableChoiceByDataPlace)
{
    struct Case {
        TVqAppType type;
        int place;
        // With vqatSA the place is dropped, so 5 becomes 0, and a negative place becomes 0 for
        // vqatCS. A place that stays above 0 selects DATALIST_EX.
        int kept;
        const char *table;
    } cases[] = {
        {vqatSA, 5, 0, "DATALIST"},
        {vqatCS, 5, 5, "DATALIST_EX"},
        {vqatSBC, 2, 2, "DATALIST_EX"},
        {vqatCS, 0, 0, "DATALIST"},
        {vqatCS, -1, 0, "DATALIST"},
    };
    for (const Case &c : cases) {
        TDataSentakuListCtl ctl;
        // The type is set first because it decides whether the place is kept.
        ctl.setAppType(c.type);
        ctl.SetDataPlaceRec(c.place);
        EXPECT_EQ(ctl.DataPlaceRec(), c.kept);
        EXPECT_EQ(ctl.DataListTableName(), QString::fromLatin1(c.table));
    }
}

TEST_F(DataListRecordsTest, ColumnsGatedBySystemDatabaseVersion)
{
    // The cloud column starts with 11.0.1 and the read-only column with 12.0.0. The parts count in
    // order, so 12.0.0 has the cloud column although its last part is below 1.
    struct Case {
        int major, minor, rev;
        bool cloud, readOnly;
    } cases[] = {{11, 0, 0, false, false}, {11, 0, 1, true, false}, {12, 0, 0, true, true}, {17, 0, 0, true, true}};
    for (const Case &c : cases) {
        SystemDef.SystemDBVerMajor = c.major;
        SystemDef.SystemDBVerMinor = c.minor;
        SystemDef.SystemDBVerRev = c.rev;
        // The control is made after the version is set, so the result is the same whether it reads
        // the version when made or when asked.
        TDataSentakuListCtl ctl;
        EXPECT_EQ(ctl.HasCloudColumn(), c.cloud) << c.major << "." << c.minor << "." << c.rev;
        EXPECT_EQ(ctl.HasReadOnlyColumn(), c.readOnly) << c.major << "." << c.minor << "." << c.rev;
    }
}
