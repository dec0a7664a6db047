// Restores (F7) and a backup of the selection dialog onto a small file system
// that fills under them. The engine must not take the test process with it;
// the box names the folder and its free space; the old data set and an old
// backup stay as they were; nothing of the work is left, the copy of the
// backup in the program's temp folder included.
#include "DataSentakuSeqFixture.h"

#include "datasets/DataSentakuBackupRestore.h"
#include "datasets/DataSetMaintenance.h"
#include "foundation/ShellFileOps.h"
#include "foundation/WorkWait.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/statvfs.h>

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

    // Puts a file system of its own in place of the folder ALocal, holding
    // what the folder held and AFreeKb more. Skips when none can be mounted
    // (no right to), fails under CI, which runs as root.
    void smallDisk(const QString &ALocal, qint64 AFreeKb)
    {
        const QString aside = ALocal + QStringLiteral(".x");
        ASSERT_TRUE(QDir().rename(ALocal, aside));
        ASSERT_TRUE(QDir().mkpath(ALocal));
        const QByteArray path = QFile::encodeName(ALocal);
        if (::mount("tmpfs", path.constData(), "tmpfs", 0, "size=256m") != 0) {
            const std::string why = std::string("cannot mount a small file system: ") + std::strerror(errno);
            QDir().rmdir(ALocal);
            QDir().rename(aside, ALocal);
            if (qgetenv("CI") == "true")
                FAIL() << why;
            GTEST_SKIP() << why;
        }
        m_mounted = ALocal;
        m_aside = aside;
        for (const QString &f : QDir(aside).entryList(QDir::Files | QDir::Hidden))
            ASSERT_TRUE(QFile::copy(aside + QLatin1Char('/') + f, ALocal + QLatin1Char('/') + f));
        struct statvfs st {};
        ASSERT_EQ(::statvfs(path.constData(), &st), 0);
        const qint64 used = qint64(st.f_blocks - st.f_bfree) * qint64(st.f_frsize);
        const QByteArray size = "size=" + QByteArray::number((used + AFreeKb * 1024) / 1024) + "k";
        ASSERT_EQ(::mount("tmpfs", path.constData(), "tmpfs", MS_REMOUNT, size.constData()), 0) << std::strerror(errno);
        const qint64 free = QStorageInfo(ALocal).bytesAvailable() / 1024;
        ASSERT_LE(qAbs(free - AFreeKb), 8) << free;
    }
    // The folder as it was before smallDisk.
    void unmount()
    {
        if (m_mounted.isEmpty())
            return;
        ::umount2(QFile::encodeName(m_mounted).constData(), MNT_DETACH);
        QDir().rmdir(m_mounted);
        QDir().rename(m_aside, m_mounted);
        m_mounted.clear();
    }

    // The one box shown: a warning naming AWhat, the folder and its free
    // space (within a megabyte of AFreeMb), with the engine's text below.
    void expectRoomBox(const QString &AWhat, const QString &AFolder, qint64 AFreeMb)
    {
        // Expectations only: a case that fails leaves the next ones to run.
        EXPECT_EQ(sink.count(), 1) << texts().join(QLatin1Char('|')).toStdString();
        if (sink.count() == 0)
            return;
        const QString text = sink.last().text;
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(sink.last().type, MsgType::Warning);
        EXPECT_TRUE(text.startsWith(AWhat + QStringLiteral("の空き容量が不足しているため")));
        EXPECT_TRUE(text.contains(QStringLiteral("フォルダ：") + AFolder + QLatin1Char('\r')));
        const QRegularExpression mb(QStringLiteral("現在の空き容量：(\\d+) MB"));
        const auto m = mb.match(text);
        EXPECT_TRUE(m.hasMatch());
        EXPECT_LE(qAbs(m.captured(1).toLongLong() - AFreeMb), m.hasMatch() ? 1 : -1);
        EXPECT_TRUE(text.contains(QStringLiteral("[詳細]\r")));
    }

    // Fills the disk of ALocal to the last byte with the file "filler" there.
    static void fill(const QString &ALocal)
    {
        QFile f(ALocal + QStringLiteral("/filler"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered));
        for (qint64 chunk = 1 << 20; chunk > 0; chunk /= 2)
            while (f.write(QByteArray(int(chunk), '\0')) == chunk) {
            }
        EXPECT_EQ(QStorageInfo(ALocal).bytesAvailable(), 0);
    }
    static void makeRoom(const QString &ALocal) { ASSERT_TRUE(QFile::remove(ALocal + QStringLiteral("/filler"))); }

    // The installed waiter's run of the work; once it is over, the disk of
    // the folder fills while a restore or backup there still holds its mark:
    // the engine has done its part, what follows finds no room.
    class FillAfterEngine : public IWorkWaiter {
    public:
        FillAfterEngine(QString AFolder, QString ALocal) : m_folder(std::move(AFolder)), m_local(std::move(ALocal)) {}
        void WaitFor(const TWorkStart &AStart) override
        {
            m_inner->WaitFor(AStart);
            if (QFileInfo::exists(TRestoreMark::FileName(m_folder))
                || QFileInfo::exists(TBackupMark::FileName(m_folder))) {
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
    QString m_mounted, m_aside;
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
        const QByteArray oldDb = SeqFileBytes(dir + QStringLiteral("/tvacc2.fdb"));
        const int oldStatus = status(folder(c.rec));
        sink.clear();
        open();
        focus(folder(c.rec));
        EXPECT_EQ(TDataSentakuBackupRestore(*session).Restore(BackupFolder, false), -1);
        expectRoomBox(QStringLiteral("復元先"), folder(c.rec), c.freeMb);
        // An empty row keeps the information file its status went into.
        EXPECT_EQ(SeqTreeEntries(dir), c.rec == 2 ? QStringList{QStringLiteral("tvacc2.ini")} : before);
        EXPECT_EQ(SeqFileBytes(dir + QStringLiteral("/tvacc2.fdb")), oldDb);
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

// The disk fills once the engine has done its part, as the information file
// is written: the box names the folder and its room (never the information
// file's lock or the cloud-share setting), and what the job leaves is taken
// by a new session's refresh or by the keys' status check once there is room:
// the restored data set is listed, the backed-up one free again.
TEST_F(FullDiskTest, ADiskThatFillsAfterTheEngineIsToldAndLeavesTheRowToTheNextSession)
{
    struct Case {
        const char *name;
        int rec;
        bool restore;   // else a backup of the row into "X:\\bk"
        bool byRefresh; // the new session refreshes the row before the key, else the key's check alone
    };
    const QList<Case> cases = {
        {"restore into the empty row", 2, true, true},
        {"restore over the data set", 1, true, false},
        {"backup", 1, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = local(QStringLiteral("DATA/%1").arg(c.rec, 4, 10, QLatin1Char('0')));
        smallDisk(dir, 32 * 1024);
        if (IsSkipped() || HasFatalFailure())
            return;
        const QString what = c.restore ? QStringLiteral("復元先") : QStringLiteral("バックアップ先");
        sink.clear();
        open();
        focus(folder(c.rec));
        {
            FillAfterEngine filling(folder(c.rec), dir);
            TDataSentakuBackupRestore keys(*session);
            EXPECT_EQ(c.restore ? keys.Restore(BackupFolder, false) : keys.Backup(BackupFolder), -1);
            EXPECT_EQ(filling.filled, 1);
        }
        expectRoomBox(what, folder(c.rec), 0);

        // A new session on the still full disk: the key is refused, saying why.
        sink.clear();
        open();
        EXPECT_NE(keyStatus(folder(c.rec)), 1);
        ASSERT_EQ(sink.count(), 1);
        EXPECT_TRUE(sink.last().text.startsWith(what + QStringLiteral("の空き容量が不足しているため")))
            << sink.last().text.toStdString();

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
        EXPECT_EQ(session->GetRowRec(view->rowOf(folder(c.rec))).Shougou, m_shougou);
        TDataInfomationRec info;
        EXPECT_EQ(TDataInfomation().GetDataInfoRec(folder(c.rec), info), 1);
        EXPECT_EQ(info.Shougou, m_shougou);
        unmount();
    }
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
