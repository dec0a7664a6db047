/*
 * Checks inserting, updating, deleting, copying and renumbering of data list rows against a real
 * database. A test seeds rows with listRow or insert, often in groups 1 and 2 so that a write
 * leaking out of the own group 1 shows up, then calls a control built for an application type and,
 * where given, a data place. The outcome is read back with def, which returns one string per row
 * with the columns joined by a bar. m_sink collects the messages shown, so a count of 0 means a
 * silent run.
 */
#include "DataListFixture.h"

#include "platform/fb/Error.h"

// Writing list rows: every change stays inside the own operator group.
class DataListWriteTest : public DataListTest {
protected:
    // Rec is assigned after InitDataListRecord, so the number survives whatever that call writes.
    // Fields a test leaves alone keep their initial values: such a row has an empty Shougou and a
    // zero Kishu, which an update treats as emptied.
    TDataListRec rowOf(int rec, const QString &path) const
    {
        TDataListRec row;
        auto ctl = control();
        ctl->InitDataListRecord(row, path);
        row.Rec = rec;
        return row;
    }
};

TEST_F(DataListWriteTest, UpdateTouchesOnlyTheOwnGroup)
{
    for (int group : {1, 2})
        listRow(group, 3, QStringLiteral("X:\\DATA\\0003"), QStringLiteral("旧名"));
    TDataListRec row = rowOf(3, QStringLiteral("X:\\DATA\\0003"));
    row.DataListName = QStringLiteral("新名");
    row.Shougou = QStringLiteral("新商号");
    row.Kishu = TDateTime::encode(2024, 4, 1);
    row.Kimatu = TDateTime::encode(2025, 3, 31);
    row.CloudShare = vqcsUse;
    row.ReadOnly = 1;
    for (TVqAppType type : {vqatSA, vqatCS}) {
        SCOPED_TRACE(int(type));
        // The passes write different years, 4 and then 5. With one value for both, the second pass
        // would succeed on the row left by the first even if the server type wrote nothing.
        row.Nendo = type == vqatSA ? 4 : 5;
        ASSERT_TRUE(control(type)->UpdateDataListRecord(row, 0, true));
        EXPECT_EQ(def(QStringLiteral("SELECT GROUPID, ENTTEXT, SHOUGOU, NENDO, KISHU, CLOUD, READ_ONLY FROM DATALIST "
                                     "WHERE REC=3 AND GROUPID IN (1,2) ORDER BY GROUPID")),
                  (QStringList{QStringLiteral("1|新名|新商号|%1|2024/04/01|1|1").arg(row.Nendo),
                               QStringLiteral("2|旧名|旧名|0||0|0")}));
    }
    EXPECT_EQ(m_sink.count(), 0);
}

TEST_F(DataListWriteTest, UpdateRulesOfTheRow)
{
    listRow(1, 4, QStringLiteral("X:\\DATA\\0004"), QStringLiteral("名"), {{"GASSAN", 2}});
    for (int group : {1, 2})
        insert("CHILD_DATALIST", {{"GROUPID", group}, {"REC", 4}, {"ROWNO", 1}, {"PASNAME", QStringLiteral("X:\\DATA\\0004\\001")}});

    // A server installation leaves a row that meanwhile holds another data set.
    TDataListRec row = rowOf(4, QStringLiteral("X:\\DATA\\9999"));
    row.DataListName = QStringLiteral("書換");
    // Skipping the write is reported as success: the result is true although the name stays 名, so
    // a caller cannot tell the two apart.
    EXPECT_TRUE(control(vqatCS)->UpdateDataListRecord(row, 0, true));
    EXPECT_EQ(def(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE GROUPID=1 AND REC=4")), QStringList{QStringLiteral("名")});
    // ... but letter case alone is no other data set.
    row.DataPath = QStringLiteral("x:\\data\\0004");
    EXPECT_TRUE(control(vqatCS)->UpdateDataListRecord(row, 0, true));
    EXPECT_EQ(def(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE GROUPID=1 AND REC=4")), QStringList{QStringLiteral("書換")});

    // An emptied row loses its (own group's) branch rows.
    row = rowOf(4, QStringLiteral("X:\\DATA\\0004"));
    // The empty Shougou and zero Kishu are what trigger the branch removal below. If
    // InitDataListRecord ever fills them, the test stops here instead of at a puzzling branch
    // count.
    ASSERT_TRUE(row.Shougou.isEmpty() && row.Kishu.isZero());
    EXPECT_TRUE(control()->UpdateDataListRecord(row, 0, true));
    EXPECT_EQ(def(QStringLiteral("SELECT GROUPID FROM CHILD_DATALIST")), QStringList{QStringLiteral("2")});

    // Number 0, a blank path, and the shared-area mode.
    EXPECT_FALSE(control()->UpdateDataListRecord(rowOf(0, QStringLiteral("X:\\DATA\\0004")), 0, true));
    // This path is one full-width space, not an empty string, so the check for a blank path has to
    // treat that character as white space.
    EXPECT_FALSE(control()->UpdateDataListRecord(rowOf(4, QStringLiteral("　")), 0, true));
    auto kyoyu = control();
    kyoyu->setDataListMode(vqdlKyoyuList);
    row.DataListName = QStringLiteral("未書込");
    // In the shared-area mode the update and the delete report success without touching DATALIST,
    // and GetRecMax gives 0 where the normal mode would give 5, one above row 4.
    EXPECT_TRUE(kyoyu->UpdateDataListRecord(row, 0, true));
    EXPECT_TRUE(kyoyu->DeleteDataListRecord(row, true));
    EXPECT_EQ(kyoyu->GetRecMax(1), 0);
    // The one empty string is the name written by the emptying update. 未書込 here would mean that
    // the update ignored the mode, an empty list that the delete removed the row.
    EXPECT_EQ(def(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE GROUPID=1 AND REC=4")), QStringList{QString()});
}

TEST_F(DataListWriteTest, DeleteKeepsTheFixedRowsAndOtherGroups)
{
    // Three rows carry this path: 3 and 130 in group 1, and 130 in group 2. The delete has to go
    // by number and group as well, since the path alone would take all three.
    const QString path = QStringLiteral("X:\\DATA\\shared");
    listRow(1, 3, path, QStringLiteral("a"));
    listRow(1, 130, path, QStringLiteral("b"));
    listRow(1, 131, QStringLiteral("X:\\DATA\\other"), QStringLiteral("c"));
    listRow(2, 130, path, QStringLiteral("d"));
    insert("CHILD_DATALIST", {{"GROUPID", 1}, {"REC", 130}, {"ROWNO", 1}, {"PASNAME", path + QStringLiteral("\\001")}});
    insert("CHILD_DATALIST", {{"GROUPID", 2}, {"REC", 130}, {"ROWNO", 1}, {"PASNAME", path + QStringLiteral("\\001")}});
    EXPECT_TRUE(control()->DeleteDataListRecord(rowOf(130, path), true));
    // Row 131 keeps its number: a delete leaves the gap at 130, and closing gaps is the job of
    // RestoreDataRecNo.
    EXPECT_EQ(def(QStringLiteral("SELECT GROUPID, REC FROM DATALIST WHERE GROUPID IN (1,2) ORDER BY GROUPID, REC")),
              (QStringList{QStringLiteral("1|3"), QStringLiteral("1|131"), QStringLiteral("2|130")}));
    EXPECT_EQ(def(QStringLiteral("SELECT GROUPID FROM CHILD_DATALIST")), QStringList{QStringLiteral("2")});
}

TEST_F(DataListWriteTest, RenumberingClosesGapsOfTheOwnGroupWithItsBranches)
{
    for (int rec : {121, 123, 126})
        listRow(1, rec, QStringLiteral("\\\\srv\\d%1").arg(rec), QStringLiteral("n%1").arg(rec));
    listRow(1, 5, QStringLiteral("\\\\srv\\fixed"), QStringLiteral("fixed"));
    for (int rec : {121, 124})
        listRow(2, rec, QStringLiteral("\\\\srv\\g%1").arg(rec), QStringLiteral("g%1").arg(rec));
    insert("CHILD_DATALIST", {{"GROUPID", 1}, {"REC", 126}, {"ROWNO", 1}, {"PASNAME", QStringLiteral("\\\\srv\\d126\\001")}});
    insert("CHILD_DATALIST", {{"GROUPID", 2}, {"REC", 124}, {"ROWNO", 1}, {"PASNAME", QStringLiteral("\\\\srv\\g124\\001")}});

    control(vqatSA)->RestoreDataRecNo(); // only for the server installations
    EXPECT_EQ(def(QStringLiteral("SELECT REC FROM DATALIST WHERE GROUPID=1 ORDER BY REC")),
              (QStringList{QStringLiteral("5"), QStringLiteral("121"), QStringLiteral("123"), QStringLiteral("126")}));

    control(vqatCS)->RestoreDataRecNo();
    // The rows from 121 up close ranks in their old order: 121 stays, 123 becomes 122 and 126
    // becomes 123. The paths still carry the old numbers and so show which row moved. Row 5 is not
    // drawn in.
    EXPECT_EQ(def(QStringLiteral("SELECT REC, PASNAME FROM DATALIST WHERE GROUPID=1 ORDER BY REC")),
              (QStringList{QStringLiteral("5|\\\\srv\\fixed"), QStringLiteral("121|\\\\srv\\d121"),
                           QStringLiteral("122|\\\\srv\\d123"), QStringLiteral("123|\\\\srv\\d126")}));
    EXPECT_EQ(def(QStringLiteral("SELECT REC FROM DATALIST WHERE GROUPID=2 ORDER BY REC")),
              (QStringList{QStringLiteral("121"), QStringLiteral("124")}));
    EXPECT_EQ(def(QStringLiteral("SELECT GROUPID, REC FROM CHILD_DATALIST ORDER BY GROUPID")),
              (QStringList{QStringLiteral("1|123"), QStringLiteral("2|124")}));
}

TEST_F(DataListWriteTest, HighestNumber)
{
    // The argument is added to the highest number, and a group without rows counts as 0, hence 0 +
    // 1 = 1.
    EXPECT_EQ(control()->GetRecMax(1), 1); // the own group has no row yet
    listRow(1, 41, QStringLiteral("X:\\a"), QStringLiteral("a"));
    listRow(2, 90, QStringLiteral("X:\\b"), QStringLiteral("b"));
    // 41 + 1 = 42. Row 90 of group 2 would give 91 if the group were ignored.
    EXPECT_EQ(control()->GetRecMax(1), 42);
    EXPECT_EQ(control()->GetRecMax(0), 41);
    insert("DATALIST_EX", {{"DATAPLACEREC", 3}, {"GROUPID", 1}, {"REC", 7}});
    insert("DATALIST_EX", {{"DATAPLACEREC", 4}, {"GROUPID", 1}, {"REC", 70}});
    // With a data place the number comes from DATALIST_EX and from the rows of that place: 7 + 1 =
    // 8, not 71 from place 4 or 42 from DATALIST.
    EXPECT_EQ(control(vqatCS, 3)->GetRecMax(1), 8);
}

TEST_F(DataListWriteTest, InsertGivesTheNextNumber)
{
    listRow(1, 121, QStringLiteral("\\\\srv\\a"), QStringLiteral("a"));
    // The number goes in as 0 and the insert fills it, so the caller finds it in the record
    // afterwards: 121 + 1 = 122.
    TDataListRec row = rowOf(0, QStringLiteral("\\\\srv\\new"));
    row.DataListName = QStringLiteral("新規");
    row.Kishu = TDateTime::encode(2024, 1, 1);

    EXPECT_TRUE(control(vqatSA)->InsertDataListRecord(row, true)); // stand-alone: no row
    EXPECT_EQ(def(QStringLiteral("SELECT COUNT(*) FROM DATALIST WHERE GROUPID=1")), QStringList{QStringLiteral("1")});

    ASSERT_TRUE(control(vqatCS)->InsertDataListRecord(row, true));
    EXPECT_EQ(row.Rec, 122);
    EXPECT_EQ(def(QStringLiteral("SELECT REC, ENTTEXT, KISHU FROM DATALIST WHERE GROUPID=1 AND REC=122")),
              QStringList{QStringLiteral("122|新規|2024/01/01")});

    TDataListRec placed = rowOf(0, QStringLiteral("\\\\srv\\placed"));
    // A data place has its own numbering: DATALIST already reaches 122, yet the first row of place
    // 6 gets 1.
    ASSERT_TRUE(control(vqatCS, 6)->InsertDataListRecord(placed, true));
    EXPECT_EQ(def(QStringLiteral("SELECT DATAPLACEREC, REC, PASNAME FROM DATALIST_EX")),
              QStringList{QStringLiteral("6|1|\\\\srv\\placed")});
}

// Another client takes the same number between the highest-number query and
// the insert: the insert moves on to the next number instead of failing.
TEST_F(DataListWriteTest, InsertMovesOnWhenAnotherClientTookTheNumber)
{
    listRow(1, 121, QStringLiteral("\\\\srv\\a"), QStringLiteral("a"));
    fb::Database other;
    other.connect({m_def, QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
    fb::Transaction tr(other);
    // This transaction stays open across the insert under test. Its row 122 is uncommitted, so the
    // control still sees 121 as the highest number, tries 122 and runs into this client's row.
    tr.start();
    {
        fb::Query q(tr);
        q.setSql(QStringLiteral("INSERT INTO DATALIST (GROUPID, REC, PASNAME, ENTTEXT) VALUES (1, 122, 'b', 'other')"));
        q.execute();
    }
    TDataListRec row = rowOf(0, QStringLiteral("\\\\srv\\mine"));
    row.DataListName = QStringLiteral("mine");
    EXPECT_TRUE(control(vqatCS)->InsertDataListRecord(row, true));
    EXPECT_EQ(row.Rec, 123);
    tr.commit();
    other.disconnect();
    EXPECT_EQ(def(QStringLiteral("SELECT REC, ENTTEXT FROM DATALIST WHERE GROUPID=1 ORDER BY REC")),
              (QStringList{QStringLiteral("121|a"), QStringLiteral("122|other"), QStringLiteral("123|mine")}));
    EXPECT_EQ(m_sink.count(), 0);
}

TEST_F(DataListWriteTest, BranchRowsInsertUpdateAndTheirSharedRows)
{
    insert("SERVERDATALIST", {{"GROUPID", 1}, {"DRIVELETTER", QStringLiteral("S")}, {"REC", 8},
                              {"PASNAME", QStringLiteral("S:\\zovizavidiv2\\sv0008")}, {"ENTTEXT", QStringLiteral("area")}});
    TDataListRec child = rowOf(8, QStringLiteral("S:\\zovizavidiv2\\sv0008\\001"));
    child.RowNo = 1;
    // NetDrive 1 makes the branch a shared one, so CHILD_SERVERDATALIST is written too.
    // GassanDataKbn 10 marks it as a branch, which sends UpdateDataListRecord to the branch list.
    child.NetDrive = 1;
    child.GassanDataKbn = 10;
    child.DataListName = QStringLiteral("支店");
    child.DataLock = 3;
    auto ctl = control();
    ASSERT_TRUE(ctl->UpdateDataListRecord(child, 0, true)); // a branch goes to the branch list
    child.DataListName = QStringLiteral("支店改");
    // The first call found no branch row and created it; this one finds that row and changes its
    // name. A single row in each table shows that none was added.
    ASSERT_TRUE(ctl->UpdateDataListChildRecord(child, 0, true));
    EXPECT_EQ(def(QStringLiteral("SELECT REC, ROWNO, ENTTEXT, GASSAN FROM CHILD_DATALIST")),
              QStringList{QStringLiteral("8|1|支店改|10")});
    EXPECT_EQ(def(QStringLiteral("SELECT REC, ROWNO, ENTTEXT, PASNAME FROM CHILD_SERVERDATALIST")),
              QStringList{QStringLiteral("8|1|支店改|S:\\zovizavidiv2\\sv0008\\001")});
    // A server installation keeps no branch rows.
    EXPECT_TRUE(control(vqatCS)->UpdateDataListChildRecord(rowOf(9, QStringLiteral("X:\\y")), 0, true));
    EXPECT_EQ(def(QStringLiteral("SELECT COUNT(*) FROM CHILD_DATALIST")), QStringList{QStringLiteral("1")});
}

// The branch rows below a shared parent are found by its folder taken
// literally: a quote, "_" or "%" in a folder name reaches no other row.
TEST_F(DataListWriteTest, DeletingASharedParentRemovesOnlyItsOwnBranches)
{
    // As an unescaped LIKE pattern, o'k_1 would also match o'kX1, and a% would match abc. o'k_10
    // is a different trap: it starts with the same text, so only a comparison that includes the
    // closing backslash keeps it apart.
    struct Case {
        const char *what;
        QString parent;
        QStringList others; // branch paths that must stay
    } cases[] = {
        {"quote and underscore", QStringLiteral("S:\\zovizavidiv2\\o'k_1"),
         {QStringLiteral("S:\\zovizavidiv2\\o'kX1\\001"), QStringLiteral("S:\\zovizavidiv2\\o'k_10\\001")}},
        {"percent sign", QStringLiteral("S:\\zovizavidiv2\\a%"), {QStringLiteral("S:\\zovizavidiv2\\abc\\001")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        exec(m_def, QStringLiteral("DELETE FROM CHILD_SERVERDATALIST"));
        // Counts through all branches of a case, so rows that share REC 1 still differ in ROWNO.
        int rowNo = 0;
        auto branch = [&](int group, const QString &drive, const QString &path) {
            insert("CHILD_SERVERDATALIST", {{"GROUPID", group}, {"DRIVELETTER", drive}, {"REC", 1}, {"ROWNO", ++rowNo},
                                            {"PASNAME", path}});
        };
        branch(1, QStringLiteral("S"), c.parent + QStringLiteral("\\001"));
        branch(1, QStringLiteral("S"), c.parent + QStringLiteral("\\002"));
        for (const QString &o : c.others)
            branch(1, QStringLiteral("S"), o);
        branch(2, QStringLiteral("S"), c.parent + QStringLiteral("\\001"));
        branch(1, QStringLiteral("T"), c.parent + QStringLiteral("\\001"));

        TDataListRec parent = rowOf(1, c.parent);
        parent.NetDrive = 1;
        // With kind 2 the record stands for the parent, and the delete takes the branches below
        // its folder. With kind 10, as in the last part of this test, it takes the single branch
        // at that path.
        parent.GassanDataKbn = 2;
        ASSERT_TRUE(control()->DeleteDataListChildRecord(parent, true));
        QStringList expected;
        for (const QString &o : c.others)
            expected << QStringLiteral("1|S|") + o;
        expected << QStringLiteral("1|T|") + c.parent + QStringLiteral("\\001")
                 << QStringLiteral("2|S|") + c.parent + QStringLiteral("\\001");
        // The query has no ORDER BY, so both lists are sorted before they are compared.
        expected.sort();
        QStringList got = def(QStringLiteral("SELECT GROUPID, DRIVELETTER, PASNAME FROM CHILD_SERVERDATALIST"));
        got.sort();
        EXPECT_EQ(got, expected);
    }

    // One branch row by its path.
    exec(m_def, QStringLiteral("DELETE FROM CHILD_SERVERDATALIST"));
    insert("CHILD_SERVERDATALIST", {{"GROUPID", 1}, {"DRIVELETTER", QStringLiteral("S")}, {"REC", 1}, {"ROWNO", 1},
                                    {"PASNAME", QStringLiteral("S:\\p\\001")}});
    insert("CHILD_SERVERDATALIST", {{"GROUPID", 1}, {"DRIVELETTER", QStringLiteral("S")}, {"REC", 1}, {"ROWNO", 2},
                                    {"PASNAME", QStringLiteral("S:\\p\\002")}});
    TDataListRec one = rowOf(1, QStringLiteral("S:\\p\\002"));
    one.RowNo = 2;
    one.NetDrive = 1;
    one.GassanDataKbn = 10;
    ASSERT_TRUE(control()->DeleteDataListRecord(one, true)); // stand-alone branch: the branch delete
    EXPECT_EQ(def(QStringLiteral("SELECT PASNAME FROM CHILD_SERVERDATALIST")), QStringList{QStringLiteral("S:\\p\\001")});
}

TEST_F(DataListWriteTest, CopyTakesTheDescriptiveFields)
{
    listRow(1, 2, QStringLiteral("X:\\DATA\\0002"), QStringLiteral("元"), {{"NENDO", 7}, {"DATACODE", QStringLiteral("C7")}, {"UPDATE_LOCK", 1}});
    listRow(1, 3, QStringLiteral("X:\\DATA\\0003"), QStringLiteral("先"), {{"UPDATE_LOCK", 0}});
    EXPECT_TRUE(control()->CopyDataListRecord(QStringLiteral("X:\\DATA\\0002"), QStringLiteral("X:\\DATA\\0003"), 1));
    // ENTTEXT, NENDO and DATACODE come from row 2, while PASNAME and the UPDATE_LOCK of 0 remain
    // those of row 3. KYOYULOCK becomes 1 though neither seeded row sets it.
    EXPECT_EQ(def(QStringLiteral("SELECT ENTTEXT, NENDO, DATACODE, UPDATE_LOCK, KYOYULOCK, PASNAME FROM DATALIST WHERE REC=3 AND GROUPID=1")),
              QStringList{QStringLiteral("元|7|C7|0|1|X:\\DATA\\0003")});
}

TEST_F(DataListWriteTest, ErrorsAreShownOrPassedOn)
{
    // A row whose text does not fit the column fails in the database.
    listRow(1, 3, QStringLiteral("X:\\DATA\\0003"), QStringLiteral("a"));
    TDataListRec row = rowOf(3, QStringLiteral("X:\\DATA\\0003"));
    row.DataCode = QString(300, QLatin1Char('x'));
    // The last argument decides what a database error does: true shows one message and returns
    // false, false lets fb::Error reach the caller.
    EXPECT_FALSE(control()->UpdateDataListRecord(row, 0, true));
    ASSERT_EQ(m_sink.count(), 1);
    EXPECT_TRUE(m_sink.last().text.startsWith(QStringLiteral("データリストの更新に失敗しました。")));
    EXPECT_THROW(control()->UpdateDataListRecord(row, 0, false), fb::Error);
    // Neither failure may leave the transaction open, or later work on it would run inside the
    // failed one.
    EXPECT_FALSE(DM->IBTransactionDEF.inTransaction());
}
