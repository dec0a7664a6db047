// Shared-server services, row locks, the put-back check and the release guard.
#include "DataListFixture.h"

#include "database/DataInfomation.h"
#include "datasets/DataSentakuShareServices.h"

// Checks the shared-server calls through what they leave behind: list rows in the test database
// and values in the information file of a folder that stands for drive S:. The first two tests
// make real folders with the helpers and read the results back from disk. The row-lock test works
// on two list rows and follows one lock from taken to released. The remaining tests feed decision
// functions with records built in memory, so their folder names are only text to compare.
class DataSentakuShareServicesTest : public DataListTest {
protected:
    // A shared area S:\zovizavidiv2\<folder>, with a data set when asked.
    QString areaFolder(const char *folder, bool withData)
    {
        // The same folder has two spellings: it is created under the test root's "server"
        // directory, but callers get the S: path that the services expect.
        const QString sub = QStringLiteral("server/zovizavidiv2/") + QString::fromLatin1(folder);
        EXPECT_TRUE(QDir(m_root).mkpath(sub));
        if (withData)
            copyDb("tvacc2", sub.toLatin1().constData());
        return QStringLiteral("S:\\zovizavidiv2\\") + QString::fromLatin1(folder);
    }
    int iniInt(const QString &path, const QString &section, const char *key)
    {
        TDataInfomation info;
        // A value that is not a number reads as 0, so only a nonzero expectation proves that the
        // key was written.
        return info.ReadIniValue(path, section, QString::fromLatin1(key)).toInt();
    }
};

TEST_F(DataSentakuShareServicesTest, ServerRowAndInformationFileKeys)
{
    auto ctl = control();
    ctl->setDataListMode(vqdlKyoyuList);
    TServerSentakuServices services(*DM, *ctl, vqatSA);
    const QString withData = areaFolder("sv0001", true);
    const QString empty = areaFolder("sv0002", false);

    TDataListRec row;
    row.NetDrive = 1;
    row.DataPath = withData;
    row.DataListName = QStringLiteral("新しい名前");
    row.UpdateLock = 1;
    row.ReadOnly = 1;
    row.Kishu = TDateTime::encode(2024, 4, 1);
    row.Kimatu = TDateTime::encode(2025, 3, 31);
    ASSERT_TRUE(services.UpdateSereverDataListRecord(row));
    // The row is found by its folder path, and its two columns come back joined by a bar, so one
    // string checks both the new name and the lock.
    EXPECT_EQ(def(QStringLiteral("SELECT ENTTEXT, UPDATE_LOCK FROM SERVERDATALIST WHERE PASNAME='S:\\zovizavidiv2\\sv0001'")),
              QStringList{QStringLiteral("新しい名前|1")});
    TDataInfomation info;
    EXPECT_EQ(info.ReadIniValue(withData, DataIniSectionInfo, QStringLiteral("DATALISTNAME")).toString(),
              QStringLiteral("新しい名前"));
    EXPECT_EQ(iniInt(withData, DataIniSectionStatus, "UPDATE_LOCK"), 1);
    EXPECT_EQ(iniInt(withData, DataIniSectionStatus, "READ_ONLY"), 1);

    // A folder without a data set gets its row but no information file.
    row.DataPath = empty;
    ASSERT_TRUE(services.UpdateSereverDataListRecord(row));
    // Looks through the local spelling, because QFileInfo knows nothing of the S: mapping.
    EXPECT_FALSE(QFileInfo::exists(local("server/zovizavidiv2/sv0002/tvacc2.ini")));
}

TEST_F(DataSentakuShareServicesTest, ShareStatusIsWrittenOnlyWhenItChanges)
{
    auto ctl = control();
    TServerSentakuServices services(*DM, *ctl, vqatSA);
    const QString folder = areaFolder("sv0003", true);
    TDataInfomation info;
    info.InitIniFile(folder, QString());
    struct Case {
        TVqKyoyuStatus set;
        int written;
        TVqKyoyuStatus after;
    } cases[] = {
        {vqksExec, 1, vqksExec}, {vqksExec, 0, vqksExec}, {vqksError, 0, vqksExec},
        {vqksNone, 1, vqksNone}, {vqksNone, 0, vqksNone},
    };
    // The cases share one folder, so each starts from the status the previous one left and their
    // order matters. Exec is written once, then repeating it writes nothing; Error returns 0 and
    // leaves Exec in place; None is a change again and is written.
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.set));
        EXPECT_EQ(services.SetKyouyuStatus(folder, c.set), c.written);
        EXPECT_EQ(services.GetKyouyuStatus(folder), c.after);
    }
}

TEST_F(DataSentakuShareServicesTest, RowLockIsTakenByExactlyOneOperator)
{
    listRow(1, 5, QStringLiteral("X:\\DATA\\0005"), QStringLiteral("会社"));
    // Same number and path as the row above, but in group 2, so a lock that ignored the group
    // would show up here.
    listRow(2, 5, QStringLiteral("X:\\DATA\\0005"), QStringLiteral("別グループ"));
    // The group's ten-thousands are taken off: 10012 in group 1 gives 12, 20007 in group 2 gives
    // 7. The lock calls below use this short code.
    EXPECT_EQ(LogonCode(10012, 1), 12);
    EXPECT_EQ(LogonCode(20007, 2), 7);
    const QString t = QStringLiteral("DATALIST");

    // Two list controls race for the free row: the first takes it, the
    // second (another operator) finds it taken and changes nothing.
    auto first = control(vqatCS);
    auto second = control(vqatCS);
    EXPECT_TRUE(LockDataListRow(first->dataModule(), t, 5, 0, 1, 12));
    EXPECT_FALSE(LockDataListRow(second->dataModule(), t, 5, 0, 1, 13));
    EXPECT_EQ(DataListRowLock(*DM, t, 5, 0, 1), 12);
    // The other group's row of the same number is untouched.
    EXPECT_EQ(DataListRowLock(*DM, t, 5, 0, 2), 0);

    // Another operator cannot release it; the holder can.
    EXPECT_FALSE(UnlockDataListRow(*DM, t, 5, 0, 1, 13));
    EXPECT_EQ(DataListRowLock(*DM, t, 5, 0, 1), 12);
    EXPECT_TRUE(UnlockDataListRow(*DM, t, 5, 0, 1, 12));
    EXPECT_EQ(DataListRowLock(*DM, t, 5, 0, 1), 0);
    EXPECT_TRUE(LockDataListRow(*DM, t, 5, 0, 1, 13));
    // A forced release (the bring-back) frees any holder.
    EXPECT_TRUE(UnlockDataListRow(*DM, t, 5, 0, 1, 0, true));
    EXPECT_EQ(DataListRowLock(*DM, t, 5, 0, 1), 0);
    // A row that does not exist answers -1, which keeps it apart from 0, a free row.
    EXPECT_EQ(DataListRowLock(*DM, t, 99, 0, 1), -1);
    // The table name is refused by an exception, so it cannot be mistaken for the false that means
    // another operator holds the row.
    EXPECT_THROW(LockDataListRow(*DM, QStringLiteral("OPERATOR"), 5, 0, 1, 12), std::invalid_argument);
}

TEST_F(DataSentakuShareServicesTest, LockCellClick)
{
    // These are full logon codes, while the cell column below holds the short ones: 10012 shows as
    // 12.
    const int own = 10012, other = 10013;
    struct Case {
        int status, cell, holder;
        TDataLockClick expected;
    } cases[] = {
        {vqdsError, 0, 0, TDataLockClick::Nothing},
        {vqdsNone, 0, 0, TDataLockClick::Lock},
        {vqdsExec, 0, 0, TDataLockClick::Lock},
        {vqdsLock, 0, other, TDataLockClick::Lock},
        {vqdsLock, 12, own, TDataLockClick::Release},
        {vqdsLock, 13, other, TDataLockClick::RefuseOther},
        {vqdsNone, 12, 0, TDataLockClick::Keep},
        {vqdsBack, 0, 0, TDataLockClick::StatusBox},
        {vqdsHason, 12, own, TDataLockClick::StatusBox},
    };
    // With the lock status the cell decides first: an empty cell may be locked even if a holder is
    // given, 12 held by 10012 is released, 13 held by 10013 is refused. A filled cell without the
    // lock status is kept. The Back and Hason statuses lead to the status box, even when the
    // operator's own code is in the cell.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(DecideDataLockClick(c.status, c.cell, c.holder, own), c.expected);
    }
}

TEST_F(DataSentakuShareServicesTest, PutBackOfAMergedDataSetWithADamagedPart)
{
    TDataSentakuRec e;
    // Number 3 gives the working folder X:\DATA\0003; that is what gets checked, not the S: path
    // set below.
    e.Data.Rec = 3;
    e.Data.NetDrive = 1;
    e.Data.DataPath = QStringLiteral("S:\\zovizavidiv2\\sv0003");
    e.Data.GassanDataKbn = GassanMerged;
    for (int i = 1; i <= 3; ++i) {
        TDataListRec b = e.Data;
        b.GassanDataKbn = GassanBranch;
        b.RowNo = i;
        b.DataPath = e.Data.DataPath + QStringLiteral("\\00%1").arg(i);
        e.ChildData << b;
    }
    e.ChildDataCnt = 3;
    QStringList checked;
    auto validate = [&](const QString &folder) {
        checked << folder;
        // Fails part 2 alone, which is index 1 in ChildData; the entry's own folder ends in 0003
        // and passes.
        return !folder.endsWith(QStringLiteral("002"));
    };
    TPutBackCheck r = CheckPutBack(e, validate);
    EXPECT_TRUE(r.Blocked());
    EXPECT_FALSE(r.OwnDamaged);
    EXPECT_EQ(r.NewlyDamaged, QList<int>{1});
    // The check writes the damage into the entry it was given, and the next call relies on that
    // mark.
    EXPECT_EQ(e.ChildData[1].Data_Status, vqdbHason);
    // The entry's own folder comes first, and a damaged part does not stop the check of the parts
    // after it.
    EXPECT_EQ(checked, (QStringList{QStringLiteral("X:\\DATA\\0003"), QStringLiteral("X:\\DATA\\0003\\001"),
                                    QStringLiteral("X:\\DATA\\0003\\002"), QStringLiteral("X:\\DATA\\0003\\003")}));
    // A part already marked counts without a check.
    checked.clear();
    r = CheckPutBack(e, [&](const QString &f) { checked << f; return true; });
    EXPECT_TRUE(r.BranchDamaged);
    EXPECT_TRUE(r.NewlyDamaged.isEmpty());
    // Three of the four folders: the marked part 2 is skipped, yet it still blocks although this
    // validator accepts everything.
    EXPECT_EQ(checked.size(), 3);
    // A damaged entry database stops before the parts.
    e.ChildData[1].Data_Status = vqdbOK;
    checked.clear();
    r = CheckPutBack(e, [&](const QString &f) { checked << f; return false; });
    EXPECT_TRUE(r.OwnDamaged);
    EXPECT_EQ(checked.size(), 1);
    EXPECT_EQ(e.Data.Data_Status, vqdbHason);
    // An ordinary data set that validates passes.
    TDataSentakuRec plain;
    plain.Data.DataPath = QStringLiteral("X:\\DATA\\0001");
    EXPECT_FALSE(CheckPutBack(plain, [](const QString &) { return true; }).Blocked());
    EXPECT_EQ(PutBackBrokenLines().size(), 3);
}

TEST_F(DataSentakuShareServicesTest, ReleaseDeletesOnlyTheOwnWorkingFolder)
{
    TDataListRec e;
    // Number 7 makes X:\DATA\0007 the one folder that may be released.
    e.Rec = 7;
    e.NetDrive = 1;
    e.DataPath = QStringLiteral("S:\\zovizavidiv2\\sv0007");
    const QString root = QStringLiteral("X:\\DATA");
    struct Case {
        const char *folder;
        bool ok;
    } cases[] = {
        {"X:\\DATA\\0007", true},
        {"x:/data/0007/", true},
        {"X:\\DATA\\0008", false},
        {"X:\\DATA", false},
        {"X:\\DATA\\0007\\..\\..", false},
        {"X:\\DATA\\0007\\001", false},
        {"S:\\zovizavidiv2\\sv0007", false},
        {"", false},
    };
    // Letter case, slash direction and a trailing slash make no difference, but the path must be
    // exactly the entry's folder. A neighbour, the root, a subfolder, the server path and an empty
    // path are refused, as is 0007\..\.., which climbs to X:\.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(IsReleasableWorkFolder(QString::fromLatin1(c.folder), e, root), c.ok);
    }
    TDataListRec branch = e;
    // Number and folder still match, so the refusal comes from the branch mark alone.
    branch.GassanDataKbn = GassanBranch;
    EXPECT_FALSE(IsReleasableWorkFolder(QStringLiteral("X:\\DATA\\0007"), branch, root));
}
