// Restores (F7) and a backup of the selection dialog onto a small file system
// that fills under them. The engine must not take the test process with it;
// the box names the folder and its free space; the old data set and an old
// backup stay as they were; nothing of the work is left, the copy of the
// backup in the program's temp folder included.
#include "DataSentakuSeqFixture.h"

#include "datasets/DataSentakuBackupRestore.h"
#include "datasets/DataSetMaintenance.h"
#include "foundation/ShellFileOps.h"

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
