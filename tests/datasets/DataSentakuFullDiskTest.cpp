// Restores (F7) and a backup of the selection dialog onto a small file system
// that fills under them. The engine must not take the test process with it;
// the box names the folder and its free space; the old data set and an old
// backup stay as they were; nothing of the work is left, the copy of the
// backup in the program's temp folder included.
#include "DataSentakuSeqFixture.h"
#include "SmallDisk.h"

#include "database/BackupTrailer.h"
#include "datasets/DataSentakuBackupRestore.h"
#include "datasets/DataSetMaintenance.h"
#include "foundation/AppendedText.h"
#include "foundation/FileReplace.h"
#include "foundation/ShellFileOps.h"
#include "foundation/WorkWait.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QStorageInfo>

#include <sys/stat.h>

namespace {

// A file's inode; 0 when there is none.
ino_t fdInodeOf(const QString &APath)
{
    struct stat st {};
    return ::stat(QFile::encodeName(APath).constData(), &st) == 0 ? st.st_ino : 0;
}

} // namespace

class FullDiskTest : public DataSentakuSeqTest {
protected:
    void SetUp() override
    {
        ensureCoreApp(); // the worker reports its end through the event loop
        DataSentakuSeqTest::SetUp();
        dataSet(1, "山田商事");
        listRow(1, 2, folder(2), QString());
        ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("DATA/0002")));
        ASSERT_NO_FATAL_FAILURE(backUpRow(1));
        TDataInfomationRec info;
        ASSERT_EQ(TDataInfomation().GetDataInfoRec(folder(1), info), 1);
        m_shougou = info.Shougou;
    }
    void TearDown() override
    {
        unmount();
        DataSentakuSeqTest::TearDown();
    }

    void smallDisk(const QString &ALocal, qint64 AFreeKb) { m_disk.Mount(ALocal, AFreeKb); }
    void unmount() { m_disk.Unmount(); }

    // The one box shown: a warning naming AWhat ("復元先", "バックアップ先"),
    // after AHead, the folder and its free space (within a megabyte of
    // AFreeMb), with the system's or the engine's text below.
    void expectRoomBox(const QString &AWhat, const QString &AFolder, qint64 AFreeMb, const QString &AHead = QString())
    {
        // Expectations only: a case that fails leaves the next ones to run.
        EXPECT_EQ(sink.count(), 1) << texts().join(QLatin1Char('|')).toStdString();
        if (sink.count() == 0)
            return;
        EXPECT_EQ(sink.last().type, MsgType::Warning);
        ExpectRoomText(sink.last().text, AHead + AWhat + QStringLiteral("の空き容量が不足しているため"), AFolder,
                       AFreeMb);
    }

    static void fill(const QString &ALocal) { TSmallDisk::Fill(ALocal); }
    static void makeRoom(const QString &ALocal) { TSmallDisk::MakeRoom(ALocal); }

    // The installed waiter's run of the work; once it is over, the disk of
    // the folder fills while a restore or backup there still holds its mark:
    // the engine has done its part, what follows finds no room.
    class FillAfterEngine : public IWorkWaiter {
    public:
        FillAfterEngine(QString AFolder, QString ALocal) : m_folder(std::move(AFolder)), m_local(std::move(ALocal)) {}
        void WaitFor(const TWorkStart &AStart) override
        {
            m_inner->WaitFor(AStart);
            if (QFileInfo::exists(TWorkMark::FileName(TWorkMark::Restore, m_folder))
                || QFileInfo::exists(TWorkMark::FileName(TWorkMark::Backup, m_folder))) {
                ++filled;
                fill(m_local);
            }
        }
        int filled = 0;

    private:
        QString m_folder, m_local;
        IWorkWaiter *m_inner = workWaiter();
        ScopedWorkWaiter m_installed{this};
    };

    // What the keys' status check (F5, F6, F7) of a session answers for the
    // folder; its boxes go to the sink.
    int keyStatus(const QString &AFolder) { return session->CheckDataStatus(AFolder, true, true); }

    QString m_shougou;
    TSmallDisk m_disk;
};

TEST_F(FullDiskTest, ARestoreThatFillsTheDiskSaysSoAndLeavesTheRowAsItWas)
{
    struct Case {
        const char *name;
        int rec; // the row restored onto: 1 holds the data set, 2 is empty
        int freeMb;
    };
    const QList<Case> cases = {
        {"empty row, 3 MB free", 2, 3},         {"empty row, 5 MB free", 2, 5},
        {"empty row, 9 MB free", 2, 9},         {"over the data set, 3 MB free", 1, 3},
        {"over the data set, 5 MB free", 1, 5}, {"over the data set, 9 MB free", 1, 9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = local(QStringLiteral("DATA/%1").arg(c.rec, 4, 10, QLatin1Char('0')));
        smallDisk(dir, qint64(c.freeMb) * 1024);
        if (IsSkipped() || HasFatalFailure())
            return;
        const QStringList before = SeqTreeEntries(dir);
        // The same file, its rows read below: the restore's start reads the
        // data set's transaction count, which rewrites some of its pages.
        const ino_t oldDb = fdInodeOf(dir + QStringLiteral("/tvacc2.fdb"));
        const int oldStatus = status(folder(c.rec));
        sink.clear();
        open();
        focus(folder(c.rec));
        EXPECT_EQ(TDataSentakuBackupRestore(*session).Restore(BackupFolder, false), -1);
        expectRoomBox(QStringLiteral("復元先"), folder(c.rec), c.freeMb);
        // An empty row keeps the information file its status went into.
        EXPECT_EQ(SeqTreeEntries(dir), c.rec == 2 ? QStringList{QStringLiteral("tvacc2.ini")} : before);
        EXPECT_EQ(fdInodeOf(dir + QStringLiteral("/tvacc2.fdb")), oldDb);
        EXPECT_EQ(status(folder(c.rec)), oldStatus);
        EXPECT_EQ(SeqTreeEntries(local(QStringLiteral("temp"))), QStringList());
        if (c.rec == 1) {
            TDataInfomationRec info;
            EXPECT_EQ(TDataInfomation().GetDataInfoRec(folder(1), info), 1);
            EXPECT_EQ(info.Shougou, m_shougou);
        }
        unmount();
    }
}

// The disk fills just before the commit writes its record (the restored
// database whole and checked in its stage): the box names the folder and
// its free space, the row stays as it was, nothing of the work is left.
TEST_F(FullDiskTest, ARestoreWhoseRecordFindsNoRoomSaysSo)
{
    for (const int rec : {2, 1}) {
        SCOPED_TRACE(rec == 2 ? "empty row" : "over the data set");
        const QString dir = local(QStringLiteral("DATA/%1").arg(rec, 4, 10, QLatin1Char('0')));
        smallDisk(dir, 32 * 1024);
        if (IsSkipped() || HasFatalFailure())
            return;
        const QStringList before = SeqTreeEntries(dir);
        const int oldStatus = status(folder(rec));
        int filled = 0;
        TFileReplaceHookForTests full([&](TFileReplaceStep AStep, const QString &) {
            if (AStep == TFileReplaceStep::Record && filled++ == 0)
                fill(dir);
            return 0;
        });
        sink.clear();
        open();
        focus(folder(rec));
        EXPECT_EQ(TDataSentakuBackupRestore(*session).Restore(BackupFolder, false), -1);
        EXPECT_EQ(filled, 1);
        expectRoomBox(QStringLiteral("復元先"), folder(rec), QStorageInfo(dir).bytesAvailable() / 1048576);
        makeRoom(dir);
        EXPECT_EQ(SeqTreeEntries(dir), rec == 2 ? QStringList{QStringLiteral("tvacc2.ini")} : before);
        EXPECT_EQ(status(folder(rec)), oldStatus);
        EXPECT_EQ(SeqTreeEntries(local(QStringLiteral("temp"))), QStringList());
        if (rec == 1) {
            // The old data set, online again: the swap's hold shut it down for
            // the commit, which rewrote its header and nothing of its data.
            TDataInfomationRec info;
            EXPECT_EQ(TDataInfomation().GetDataInfoRec(folder(1), info), 1);
            EXPECT_EQ(info.Shougou, m_shougou);
        }
        unmount();
    }
}

TEST_F(FullDiskTest, ABackupOntoAFullFolderKeepsTheOldBackup)
{
    // The backup goes into the data set's own folder, which already holds
    // one: the work file fills the disk.
    const QString dir = local(QStringLiteral("DATA/0001"));
    ASSERT_TRUE(QFile::copy(local(QStringLiteral("bk/tvacc2.fbk")), dir + QStringLiteral("/tvacc2.fbk")));
    smallDisk(dir, 256);
    if (IsSkipped() || HasFatalFailure())
        return;
    const QStringList before = SeqTreeEntries(dir);
    const QByteArray oldBackup = SeqFileBytes(dir + QStringLiteral("/tvacc2.fbk"));
    ASSERT_FALSE(oldBackup.isEmpty());
    sink.clear();
    open();
    focus(folder(1));
    EXPECT_EQ(TDataSentakuBackupRestore(*session).Backup(folder(1)), -1);
    expectRoomBox(QStringLiteral("バックアップ先"), folder(1), 0);
    EXPECT_EQ(SeqTreeEntries(dir), before);
    EXPECT_EQ(SeqFileBytes(dir + QStringLiteral("/tvacc2.fbk")), oldBackup);
    TDataInfomationRec info;
    EXPECT_EQ(TDataInfomation().GetDataInfoRec(folder(1), info), 1);
    EXPECT_EQ(info.Shougou, m_shougou);
}

// A backup folder on another file system (a memory stick): the backup is
// copied there beside the old one, which it replaces only when whole.
TEST_F(FullDiskTest, ABackupOntoAnotherFileSystemIsCopiedWholeOrNotAtAll)
{
    const QString bk = local(QStringLiteral("bk"));
    const QString data = local(QStringLiteral("DATA/0001"));
    const QByteArray oldBackup = SeqFileBytes(bk + QStringLiteral("/tvacc2.fbk"));
    ASSERT_FALSE(oldBackup.isEmpty());
    const struct {
        const char *name;
        qint64 freeKb;
        int result;
    } cases[] = {{"room for it", 8 * 1024, 1}, {"no room", 256, -1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        smallDisk(bk, c.freeKb);
        if (IsSkipped() || HasFatalFailure())
            return;
        const QStringList dataBefore = SeqTreeEntries(data);
        sink.clear();
        open();
        focus(folder(1));
        EXPECT_EQ(TDataSentakuBackupRestore(*session).Backup(BackupFolder), c.result);
        EXPECT_EQ(SeqTreeEntries(bk), QStringList{QStringLiteral("tvacc2.fbk")});
        EXPECT_EQ(SeqTreeEntries(data), dataBefore) << "no work file left beside the database";
        if (c.result == 1) {
            EXPECT_EQ(sink.count(), 0) << texts().join(QLatin1Char('|')).toStdString();
            EXPECT_GT(SeqFileBytes(bk + QStringLiteral("/tvacc2.fbk")).size(), 0);
        } else {
            expectRoomBox(QStringLiteral("バックアップ先"), BackupFolder, 0);
            EXPECT_EQ(SeqFileBytes(bk + QStringLiteral("/tvacc2.fbk")), oldBackup);
        }
        TDataInfomationRec info;
        EXPECT_EQ(TDataInfomation().GetDataInfoRec(folder(1), info), 1);
        unmount();
    }
}

// The disk fills once the engine has done its part, the restored data set
// swapped in or the new backup renamed over the old one, as the information
// file is written: the box says the data is in place and names the folder and
// its room (never the information file's lock or the cloud-share setting).
// Each look at the row on the still full disk, a refresh or the keys' status
// check, tells the room once, and the refresh lists the data set that is
// there; once there is room, what the job left is taken by a new session's
// refresh or by the keys' status check: the restored data set is listed, the
// backed-up one free again.
TEST_F(FullDiskTest, ADiskThatFillsAfterTheEngineIsToldAndLeavesTheRowToTheNextSession)
{
    const QString other = QStringLiteral("株式会社別会社");
    const QString backupMark = QStringLiteral("FullDiskBackupMark7Q2");
    struct Case {
        const char *name;
        int rec;
        bool restore;   // else a backup of the row into "X:\\bk", over the older backup there
        bool byRefresh; // the new session refreshes the row before the key, else the key's check alone
    };
    const QList<Case> cases = {
        {"restore into the empty row", 2, true, true},
        {"restore over another company's data set", 1, true, false},
        {"backup over an older backup", 1, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = local(QStringLiteral("DATA/%1").arg(c.rec, 4, 10, QLatin1Char('0')));
        const QString db = dir + QStringLiteral("/tvacc2.fdb");
        if (c.restore && c.rec == 1) {
            // The row holds another company's books, and shows them.
            exec(db, QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='%1' WHERE REC=1").arg(other));
            open();
            session->RefreshRow(view->rowOf(folder(1)));
            ASSERT_EQ(session->GetRowRec(view->rowOf(folder(1))).Shougou, other);
        }
        if (!c.restore)
            exec(db, QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('t', 'k', 'x', '%1')")
                         .arg(backupMark));
        ASSERT_FALSE(SeqFileBytes(local(QStringLiteral("bk/tvacc2.fbk"))).contains(backupMark.toLatin1()));
        // The company the row lists in the end: the restored one, or the one
        // backed up (each case leaves the folder as it was before its disk).
        TDataInfomationRec held;
        if (!c.restore) {
            ASSERT_EQ(TDataInfomation().GetDataInfoRec(folder(c.rec), held), 1);
        }
        const QString company = c.restore ? m_shougou : held.Shougou;
        smallDisk(dir, 32 * 1024);
        if (IsSkipped() || HasFatalFailure())
            return;
        const QString what = c.restore ? QStringLiteral("復元先") : QStringLiteral("バックアップ元");
        sink.clear();
        SeqListBoxes agreed; // to the comparison with the other company's books
        open();
        focus(folder(c.rec));
        {
            FillAfterEngine filling(folder(c.rec), dir);
            TDataSentakuBackupRestore keys(*session);
            EXPECT_EQ(c.restore ? keys.Restore(BackupFolder, false) : keys.Backup(BackupFolder), -1);
            EXPECT_EQ(filling.filled, 1);
        }
        expectRoomBox(what, folder(c.rec), 0,
                      c.restore ? QStringLiteral("データベースの復元は完了しましたが、")
                                : QStringLiteral("データベースのバックアップは完了しましたが、"));
        if (!c.restore) {
            const QByteArray backup = SeqFileBytes(local(QStringLiteral("bk/tvacc2.fbk")));
            EXPECT_TRUE(backup.contains(backupMark.toLatin1())) << "the new backup is in place";
        }

        // A new session on the still full disk: the refresh tells the room
        // once and lists the data set there; the key is refused, saying why.
        const auto roomOnce = [&] {
            ASSERT_EQ(sink.count(), 1) << texts().join(QLatin1Char('|')).toStdString();
            ExpectRoomText(sink.last().text, what + QStringLiteral("の空き容量が不足しているため"), folder(c.rec), 0);
        };
        sink.clear();
        open();
        EXPECT_NO_THROW(session->RefreshRow(view->rowOf(folder(c.rec))));
        roomOnce();
        EXPECT_EQ(session->GetRowRec(view->rowOf(folder(c.rec))).Shougou, company);
        sink.clear();
        EXPECT_NE(keyStatus(folder(c.rec)), 1);
        roomOnce();

        ASSERT_NO_FATAL_FAILURE(makeRoom(dir));
        sink.clear();
        open();
        if (c.byRefresh)
            session->RefreshRow(view->rowOf(folder(c.rec)));
        EXPECT_EQ(keyStatus(folder(c.rec)), 1);
        EXPECT_EQ(sink.count(), 0) << texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(status(folder(c.rec)), int(vqdsNone));
        EXPECT_EQ(SeqTreeEntries(dir), (QStringList{"tvacc2.fdb", "tvacc2.ini"}));
        if (!c.byRefresh)
            session->RefreshRow(view->rowOf(folder(c.rec)));
        EXPECT_EQ(session->GetRowRec(view->rowOf(folder(c.rec))).Shougou, company);
        TDataInfomationRec info;
        EXPECT_EQ(TDataInfomation().GetDataInfoRec(folder(c.rec), info), 1);
        EXPECT_EQ(info.Shougou, company);
        unmount();
    }
}

// A backup a few hundred bytes short of room: the engine's part fits the data
// folder, where its work file lies, the trailer written after it does not.
// The box names the folder and its room; the older backup stays.
TEST_F(FullDiskTest, ABackupAFewHundredBytesShortOfRoomNamesTheFolder)
{
    const QString dir = local(QStringLiteral("DATA/0001"));
    const QString bk = local(QStringLiteral("bk/tvacc2.fbk"));
    // The engine's part of the backup made in SetUp, in whole blocks of the disk.
    QString trailer;
    const qint64 engine = FindAppendedText(bk, ZaimuInfMarker, trailer);
    ASSERT_GT(engine, 0);
    ASSERT_GT(QFileInfo(bk).size() - engine, 0);
    const qint64 block = 4096;
    const qint64 room = (engine + block - 1) / block * block;
    smallDisk(dir, room / 1024 + 1024);
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_NO_FATAL_FAILURE(TSmallDisk::Fill(dir, room));
    const QStringList before = SeqTreeEntries(dir);
    const QByteArray oldBackup = SeqFileBytes(bk);
    sink.clear();
    open();
    focus(folder(1));
    EXPECT_EQ(TDataSentakuBackupRestore(*session).Backup(BackupFolder), -1);
    expectRoomBox(QStringLiteral("バックアップ先"), folder(1), 0);
    ASSERT_EQ(sink.count(), 1);
    EXPECT_FALSE(sink.last().text.contains(QStringLiteral("IBエラー"))) << "the engine's part had room";
    EXPECT_EQ(SeqTreeEntries(dir), before);
    EXPECT_EQ(SeqFileBytes(bk), oldBackup);
    EXPECT_EQ(status(folder(1)), int(vqdsNone));
}

// A data folder or the program's work folder that is full before the engine
// runs: the box names it and its room; the row is as it was and free.
TEST_F(FullDiskTest, AFullDataOrWorkFolderIsToldWithItsRoom)
{
    struct Case {
        const char *name;
        int rec;
        bool restore;
        const char *full; // the folder below the root that is full
        QString named;    // the folder the box names
    };
    const QList<Case> cases = {
        {"backup of a full data folder", 1, false, "DATA/0001", folder(1)},
        {"restore into a full data folder", 2, true, "DATA/0002", folder(2)},
        {"restore through a full work folder", 1, true, "temp", SystemDef.APPTEMP},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString full = local(QString::fromLatin1(c.full));
        const QString dir = local(QStringLiteral("DATA/%1").arg(c.rec, 4, 10, QLatin1Char('0')));
        smallDisk(full, 1024);
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(fill(full));
        const QStringList before = SeqTreeEntries(dir);
        const int oldStatus = status(folder(c.rec));
        sink.clear();
        open();
        focus(folder(c.rec));
        TDataSentakuBackupRestore keys(*session);
        EXPECT_EQ(c.restore ? keys.Restore(BackupFolder, false) : keys.Backup(BackupFolder), -1);
        expectRoomBox(c.restore ? QStringLiteral("復元先") : QStringLiteral("バックアップ先"), c.named, 0);
        EXPECT_EQ(SeqTreeEntries(dir), before);
        EXPECT_EQ(status(folder(c.rec)), oldStatus);
        const QStringList temp = c.named == SystemDef.APPTEMP ? QStringList{QStringLiteral("filler")} : QStringList();
        EXPECT_EQ(SeqTreeEntries(local(QStringLiteral("temp"))), temp) << "no copy of the backup left";
        sink.clear();
        EXPECT_EQ(session->CheckDataStatus(folder(c.rec), false, true), 1);
        EXPECT_EQ(sink.count(), 0) << texts().join(QLatin1Char('|')).toStdString();
        unmount();
    }
}

// A refresh of the list on a full disk, with no job's mark there: a row whose
// information file holds its values already writes nothing, so nothing is
// told; one whose value changed (the company's name in its data set) is told
// once, naming the folder and its room, never the information file's lock,
// and the row lists the data set as it is.
TEST_F(FullDiskTest, ARefreshOnAFullDiskWritesOnlyWhatChanged)
{
    const QString renamed = QStringLiteral("株式会社改名後");
    const QString dir = local(QStringLiteral("DATA/0001"));
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "a value changed" : "the values as they are");
        open();
        session->RefreshRow(-1); // the information files as the data sets are
        if (changed)
            exec(dir + QStringLiteral("/tvacc2.fdb"),
                 QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='%1' WHERE REC=1").arg(renamed));
        smallDisk(dir, 1024);
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(fill(dir));
        const QByteArray ini = SeqFileBytes(dir + QStringLiteral("/tvacc2.ini"));
        sink.clear();
        open();
        EXPECT_NO_THROW(session->RefreshRow(-1));
        if (changed) {
            ASSERT_EQ(sink.count(), 1) << texts().join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(sink.last().type, MsgType::Warning);
            ExpectRoomText(sink.last().text, QStringLiteral("データフォルダの空き容量が不足しているため"), folder(1), 0);
        } else {
            EXPECT_EQ(sink.count(), 0) << texts().join(QLatin1Char('|')).toStdString();
        }
        EXPECT_EQ(SeqFileBytes(dir + QStringLiteral("/tvacc2.ini")), ini);
        EXPECT_EQ(session->GetRowRec(view->rowOf(folder(1))).Shougou, changed ? renamed : m_shougou);
        unmount();
    }
}
