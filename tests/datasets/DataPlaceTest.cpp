// Data places: seeding, look-ups, naming, releasing and ordering slots, the
// keys per row, and a save that fails half-way.
#include "DataListFixture.h"

#include "datasets/DataPlace.h"
#include "foundation/AppInfo.h"

// Runs TDataPlaceMan against a test database and checks its answers, the rows it leaves in
// DATAPLACEMAN and DATALIST_EX, the folders on disk and the messages caught by m_sink. The helper
// queries read the tables directly, so a wrong in-memory list cannot hide a wrong save. Operations
// take a row of the list loaded last, so the tests load the full list with
// ReadDataPlaceList(false) first; there a row number equals its slot number until rows are moved.
class DataPlaceTest : public DataListTest {
protected:
    void SetUp() override
    {
        DataListTest::SetUp();
        // Sets how many DATALIST_EX rows naming a slot creates per operator group; the expected 3
        // * groups() depends on it.
        AppInfo.DataListCnt = 3;
    }
    void TearDown() override
    {
        // AppInfo outlives the test, so it is put back to its defaults and the count of 3 does not
        // reach other tests.
        AppInfo = TAppInfoRec();
        DataListTest::TearDown();
    }
    QStringList places() const
    {
        // Each row comes back as one string with its columns joined by '|', for example
        // "7|8|支店|X:\DATA07". Unnamed slots are left out, so the size is the number of named
        // places.
        return def(QStringLiteral("SELECT REC,ORDERKBN,NAME,PATH FROM DATAPLACEMAN WHERE NAME<>'' ORDER BY REC"));
    }
    int groups() const { return def(QStringLiteral("SELECT COUNT(DISTINCT GROUPID) FROM OPERATOR")).first().toInt(); }
    int exRows(int place) const
    {
        return def(QStringLiteral("SELECT COUNT(*) FROM DATALIST_EX WHERE DATAPLACEREC=%1").arg(place)).first().toInt();
    }
};

TEST_F(DataPlaceTest, EmptyTableIsSeededAndOnlySlotZeroIsNamed)
{
    TDataPlaceMan man(*DM, vqatSA);
    EXPECT_EQ(man.GetItemList(), QStringLiteral("X:\\DATA\r"));
    // Slots run from 0 to 99 and their order from 1 to 100, hence the sum 100 * 101 / 2 = 5050.
    EXPECT_EQ(def(QStringLiteral("SELECT COUNT(*), MIN(REC), MAX(REC), SUM(ORDERKBN) FROM DATAPLACEMAN")),
              QStringList{QStringLiteral("100|0|99|5050")});
    EXPECT_EQ(def(QStringLiteral("SELECT PATH FROM DATAPLACEMAN WHERE REC IN (1,7,99) ORDER BY REC")),
              (QStringList{"X:\\DATA01", "X:\\DATA07", "X:\\DATA99"}));

    // Look-ups on the named list; folders compare without regard to case.
    EXPECT_EQ(man.SelectRec(0), 0);
    // Slot 1 exists in the table but has no name, so the list loaded by GetItemList lacks it.
    EXPECT_EQ(man.SelectRec(1), -1);
    EXPECT_EQ(man.SelectRec(-1), -1);
    EXPECT_EQ(man.SelectName(0), QStringLiteral("X:\\DATA"));
    EXPECT_TRUE(man.SelectPath(5).isEmpty());
    EXPECT_EQ(man.RecToIndex(7), -1);
    EXPECT_EQ(man.PathToIndex(QStringLiteral("x:\\data")), 0);
    EXPECT_EQ(man.PathToRec(QStringLiteral("X:\\Data")), 0);
    EXPECT_EQ(man.PathToRec(QStringLiteral("X:\\DATA07")), -1);

    // Loads unnamed slots too, so slot 7, not found above, now has a row and a path.
    ASSERT_TRUE(man.ReadDataPlaceList(false));
    EXPECT_EQ(man.List().size(), 100);
    EXPECT_EQ(man.RecToPath(7), QStringLiteral("X:\\DATA07"));
    EXPECT_EQ(man.PathToIndex(QStringLiteral("x:\\data07")), 7);
    EXPECT_EQ(places().size(), 1);
}

TEST_F(DataPlaceTest, KeysPerRow)
{
    TDataPlaceMan man(*DM, vqatSA);
    ASSERT_TRUE(man.ReadDataPlaceList(false));
    // Written behind the manager's back, so the list must be read again before Keys can see the
    // name.
    exec(m_def, QStringLiteral("UPDATE DATAPLACEMAN SET NAME='七' WHERE REC=7"));
    ASSERT_TRUE(man.ReadDataPlaceList(false));
    struct Case {
        int row;
        TDataPlaceKeys keys;
    };
    const Case cases[] = {
        {0, {"F2:", "F3:名称変更", "F5:", false, true}},     // slot 0: renamed, never released
        {7, {"F2:", "F3:名称変更", "F5:削除", true, true}},   // named
        {3, {"F2:新規作成", "F3:", "F5:", true, true}},       // unnamed
        {99, {"F2:新規作成", "F3:", "F5:", true, false}},     // last row
        {100, {"F2:", "F3:", "F5:", false, false}},           // no row
    };
    for (const Case &c : cases)
        EXPECT_EQ(man.Keys(c.row), c.keys) << c.row;
    // Operations act only where their key says so.
    EXPECT_FALSE(man.ReleasePlace(0));
    EXPECT_FALSE(man.NewPlace(7, QStringLiteral("重ねて")));
    EXPECT_FALSE(man.RenamePlace(3, QStringLiteral("空き")));
    // These refusals are silent: no message is shown, unlike the one for a blank name.
    EXPECT_EQ(m_sink.count(), 0);
}

TEST_F(DataPlaceTest, NamingReleasingAndNamingAgain)
{
    TDataPlaceMan man(*DM, vqatSA);
    ASSERT_TRUE(man.ReadDataPlaceList(false));
    // The name is one ASCII space and one full-width space; both count as blank.
    EXPECT_FALSE(man.NewPlace(7, QStringLiteral(" 　")));
    EXPECT_EQ(m_sink.last().text, QStringLiteral("名称が入力されていません。"));
    m_sink.clear();

    // The folder must be absent at first, or NewPlace would report it as existing and the message
    // count below would not be 0.
    ASSERT_FALSE(QFileInfo::exists(local("DATA07")));
    ASSERT_TRUE(man.NewPlace(7, QStringLiteral(" 支店 ")));
    EXPECT_EQ(m_sink.count(), 0);
    EXPECT_TRUE(QFileInfo(local("DATA07")).isDir());
    // The name is stored without its surrounding spaces, and the order stays slot + 1.
    EXPECT_EQ(places(), (QStringList{"0|1|X:\\DATA|X:\\DATA", "7|8|支店|X:\\DATA07"}));
    EXPECT_EQ(exRows(7), 3 * groups()); // three rows for each operator group
    EXPECT_EQ(def(QStringLiteral("SELECT PASNAME FROM DATALIST_EX WHERE DATAPLACEREC=7 AND GROUPID=1 ORDER BY REC")),
              (QStringList{"X:\\DATA07\\0001", "X:\\DATA07\\0002", "X:\\DATA07\\0003"}));
    EXPECT_EQ(man.List().at(7).RecKbn, 0);
    EXPECT_EQ(man.GetItemList(), QStringLiteral("X:\\DATA\r支店\r"));
    // GetItemList has reloaded the list with just the two named slots, so slot 7 sits at row 1.
    // The full list must be read again before ReleasePlace(7) can mean slot 7.
    EXPECT_EQ(man.RecToIndex(7), 1);

    // A listed data folder blocks the release.
    ASSERT_TRUE(man.ReadDataPlaceList(false));
    // 0002 is one of the three paths registered for this slot in DATALIST_EX.
    ASSERT_TRUE(QDir(local("DATA07")).mkdir(QStringLiteral("0002")));
    EXPECT_FALSE(man.ReleasePlace(7));
    EXPECT_TRUE(m_sink.last().text.startsWith(QStringLiteral("このフォルダ配下には会計データが存在しているため")));
    EXPECT_EQ(exRows(7), 3 * groups());

    // Without it the release asks; Cancel keeps, OK releases and keeps the folder.
    ASSERT_TRUE(QDir(local("DATA07")).rmdir(QStringLiteral("0002")));
    m_sink.clear();
    // The answer is queued beforehand because ReleasePlace asks its question during the call.
    m_sink.queueAnswer(mrCancel);
    EXPECT_FALSE(man.ReleasePlace(7));
    EXPECT_EQ(m_sink.last().text, QStringLiteral("[支店]を削除します。よろしいですか？"));
    EXPECT_EQ(places().size(), 2);
    m_sink.queueAnswer(mrOk);
    EXPECT_TRUE(man.ReleasePlace(7));
    EXPECT_EQ(places().size(), 1);
    EXPECT_EQ(exRows(7), 0);
    EXPECT_TRUE(QFileInfo(local("DATA07")).isDir());
    EXPECT_EQ(man.Keys(7).F2, QStringLiteral("F2:新規作成"));

    // Named again: the folder is there already, which is said, and it is named.
    m_sink.clear();
    EXPECT_TRUE(man.NewPlace(7, QStringLiteral("再び")));
    // The message is a notice, not a refusal: NewPlace still returns true and saves.
    ASSERT_EQ(m_sink.count(), 1);
    EXPECT_EQ(m_sink.last().text, QStringLiteral("既にデータサーバーにフォルダが作成されています。"));
    EXPECT_EQ(places().last(), QStringLiteral("7|8|再び|X:\\DATA07"));
    EXPECT_EQ(exRows(7), 3 * groups());

    EXPECT_TRUE(man.RenamePlace(0, QStringLiteral("本拠")));
    EXPECT_EQ(places().first(), QStringLiteral("0|1|本拠|X:\\DATA"));
}

TEST_F(DataPlaceTest, FolderThatCannotBeMadeEndsTheNaming)
{
    TDataPlaceMan man(*DM, vqatSA);
    ASSERT_TRUE(man.ReadDataPlaceList(false));
    // A file in the folder's place.
    QFile blocker(local("DATA05"));
    // A plain file with the folder's name makes creating the directory fail.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(man.NewPlace(5, QStringLiteral("五")));
    EXPECT_EQ(m_sink.last().text, QStringLiteral("データサーバーへフォルダの作成に失敗しました。"));
    // Still just slot 0: the failed folder leaves neither a name nor DATALIST_EX rows.
    EXPECT_EQ(places().size(), 1);
    EXPECT_EQ(exRows(5), 0);
}

TEST_F(DataPlaceTest, MovingRowsRenumbersTheOrder)
{
    TDataPlaceMan man(*DM, vqatSA);
    ASSERT_TRUE(man.ReadDataPlaceList(false));
    // MovePlace returns the row where the slot ends up, so a move past either end returns the row
    // unchanged.
    EXPECT_EQ(man.MovePlace(0, -1), 0); // first row cannot move up
    EXPECT_EQ(man.MovePlace(99, +1), 99);
    EXPECT_EQ(man.MovePlace(2, -1), 1);
    EXPECT_EQ(def(QStringLiteral("SELECT REC FROM DATAPLACEMAN ORDER BY ORDERKBN,REC")).mid(0, 4),
              (QStringList{"0", "2", "1", "3"}));
    // Row 1 now holds slot 2, so moving it down restores the original sequence.
    EXPECT_EQ(man.MovePlace(1, +1), 2);
    EXPECT_EQ(def(QStringLiteral("SELECT REC FROM DATAPLACEMAN ORDER BY ORDERKBN,REC")).mid(0, 4),
              (QStringList{"0", "1", "2", "3"}));
    ASSERT_TRUE(man.ReadDataPlaceList(false));
    // Read back from the table, row 2 has order 3: the numbers still start at 1 without gaps.
    EXPECT_EQ(man.List().at(2).Order, 3);
}

TEST_F(DataPlaceTest, SaveErrorLeavesTheTableAsItWas)
{
    TDataPlaceMan man(*DM, vqatSA);
    ASSERT_TRUE(man.ReadDataPlaceList(false));
    // Another connection holds an uncommitted row the data-list procedure
    // must write: the name update succeeds, the procedure fails.
    fb::Database other;
    other.connect({m_def, QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
    fb::Transaction tr(other);
    // Left open across NewPlace, so that its write to the same row conflicts.
    tr.start();
    fb::Query q(other, tr);
    q.setSql(QStringLiteral("INSERT INTO DATALIST_EX (DATAPLACEREC, REC, GROUPID, PASNAME) VALUES (7, 2, 1, 'x')"));
    q.execute();

    EXPECT_THROW(man.NewPlace(7, QStringLiteral("七")), fb::Error);
    tr.rollback();
    // The name update had already succeeded inside NewPlace, so a count of 1 shows it was rolled
    // back with the failed procedure.
    EXPECT_EQ(places().size(), 1);
    EXPECT_EQ(exRows(7), 0);
    // The exception must not leave the transaction open.
    EXPECT_FALSE(DM->IBTransactionDEF.inTransaction());
    // The list follows the table.
    ASSERT_EQ(man.List().size(), 100);
    EXPECT_TRUE(man.List().at(7).Name.isEmpty());
    EXPECT_EQ(man.List().at(7).RecKbn, 0);
}
