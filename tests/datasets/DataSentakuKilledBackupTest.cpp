// A backup (F6) of a stand-alone installation's data set that was killed half
// way, as the selection window meets its row afterwards: the refresh and the
// keys' status check take what it left, never a finished backup file; and the
// same keys on a row whose backup really runs in another program, which must
// leave it alone.
#include "DataSentakuSeqFixture.h"

#include "datasets/DataSentakuBackupRestore.h"
#include "datasets/DataSentakuDelete.h"
#include "datasets/DataSentakuDetail.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFileInfo>

#include <functional>

namespace {

const QString KbSaving = QStringLiteral("このデータは保存中のため処理が行えません。");

QByteArray kbDigest(const QString &AFile)
{
    QFile f(AFile);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

} // namespace

class KilledBackupTest : public DataSentakuSeqTest {
protected:
    // Where the backup stops: after it set the status and before the engine
    // ran, while the engine wrote its work file beside the database, while the
    // personal-number values were stripped from a work copy restored from that
    // file, or after the finished file was in place but before the status
    // went back.
    enum class Kill { BeforeEngine, InEngine, InStrip, AfterCommit };

    void SetUp() override
    {
        ensureCoreApp(); // the worker reports its end through the event loop
        DataSentakuSeqTest::SetUp();
        dataSet(1, "山田商事");
        ASSERT_NO_FATAL_FAILURE(backUpRow(1));
    }

    QString dir1() const { return local(QStringLiteral("DATA/0001")); }

    // Runs the backup of row 1 into ADest as F6 does, with AWorker in place
    // of the worker's run.
    int backupInto(const QString &ADest, const SeqWorker &AWorker)
    {
        focus(folder(1));
        auto m = session->Maintenance();
        m->setWorkerRun(AWorker);
        return m->Backup(folder(1), ADest, false);
    }

    // Row 1 as a backup of it into ADest leaves it when its process is killed
    // at AKill: the folder is taken as it is at that point (nothing of the
    // process's endings runs), then the program starts again on the list.
    void kill(Kill AKill, const QString &ADest)
    {
        ASSERT_NO_FATAL_FAILURE(
            killedDuring(dir1(), AKill == Kill::AfterCommit, [&](const SeqWorker &w) { return backupInto(ADest, w); }));
        if (AKill == Kill::InEngine) {
            ASSERT_NO_FATAL_FAILURE(halfWorkFile());
        }
        if (AKill == Kill::InStrip) {
            // The whole work file, and its restored copy that still holds the values.
            ASSERT_TRUE(QFile::copy(local(QStringLiteral("bk/tvacc2.fbk")), dir1() + QStringLiteral("/tvacc2.fb_")));
            ASSERT_TRUE(QDir(dir1()).mkpath(QStringLiteral("tvacc2.mn_")));
            ASSERT_TRUE(
                QFile::copy(dir1() + QStringLiteral("/tvacc2.fdb"), dir1() + QStringLiteral("/tvacc2.mn_/tvacc2.fdb")));
        }
        sink.clear();
        open();
    }

    // The engine's work file beside the database, half written.
    void halfWorkFile() const
    {
        ASSERT_TRUE(SeqHalfCopy(dir1() + QStringLiteral("/tvacc2.fdb"), dir1() + QStringLiteral("/tvacc2.fb_")));
    }
};

// ------------------------------------------------------------- the list

TEST_F(KilledBackupTest, TheRefreshTakesWhatTheKilledBackupLeftButNoFinishedBackup)
{
    struct Case {
        const char *name;
        Kill kill;
        bool intoDataFolder;   // the backup goes into the data folder itself, beside an earlier one
        QStringList left;      // what the kill left in the folder
        QStringList refreshed; // the folder after the refresh
    };
    const QList<Case> cases = {
        {"killed before the engine ran",
         Kill::BeforeEngine,
         false,
         {"tvacc2.fdb", "tvacc2.ini", "~tvacc2.fb_.lock"},
         {"tvacc2.fdb", "tvacc2.ini"}},
        {"killed while the engine wrote",
         Kill::InEngine,
         false,
         {"tvacc2.fb_", "tvacc2.fdb", "tvacc2.ini", "~tvacc2.fb_.lock"},
         {"tvacc2.fdb", "tvacc2.ini"}},
        {"killed while the engine wrote beside an earlier backup",
         Kill::InEngine,
         true,
         {"tvacc2.fb_", "tvacc2.fbk", "tvacc2.fdb", "tvacc2.ini", "~tvacc2.fb_.lock"},
         {"tvacc2.fbk", "tvacc2.fdb", "tvacc2.ini"}},
        {"killed while the values were stripped from a work copy",
         Kill::InStrip,
         false,
         {"tvacc2.fb_", "tvacc2.fdb", "tvacc2.ini", "tvacc2.mn_", "tvacc2.mn_/tvacc2.fdb", "~tvacc2.fb_.lock"},
         {"tvacc2.fdb", "tvacc2.ini"}},
        {"killed after the backup file was in place",
         Kill::AfterCommit,
         true,
         {"tvacc2.fbk", "tvacc2.fdb", "tvacc2.ini", "~tvacc2.fb_.lock"},
         {"tvacc2.fbk", "tvacc2.fdb", "tvacc2.ini"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(dir1() + QStringLiteral("/tvacc2.fbk"));
        if (c.intoDataFolder) {
            ASSERT_TRUE(QFile::copy(local(QStringLiteral("bk/tvacc2.fbk")), dir1() + QStringLiteral("/tvacc2.fbk")));
        }
        ASSERT_NO_FATAL_FAILURE(kill(c.kill, c.intoDataFolder ? folder(1) : BackupFolder));
        EXPECT_EQ(SeqTreeEntries(dir1()), c.left);
        EXPECT_EQ(status(folder(1)), int(vqdsBack));
        const QByteArray finished = kbDigest(dir1() + QStringLiteral("/tvacc2.fbk"));

        session->RefreshRow(view->rowOf(folder(1)));
        EXPECT_EQ(SeqTreeEntries(dir1()), c.refreshed);
        EXPECT_EQ(status(folder(1)), int(vqdsNone));
        EXPECT_EQ(kbDigest(dir1() + QStringLiteral("/tvacc2.fbk")), finished);
        EXPECT_EQ(sink.count(), 0) << texts().join(QLatin1Char('|')).toStdString();
    }
}

// ------------------------------------------------------- F5, F6 and F7

// Without a refresh, each key's status check takes what the killed backup
// left and the key does its work.
TEST_F(KilledBackupTest, EveryKeyWorksOnTheKilledRow)
{
    struct Case {
        const char *name;
        std::function<void()> key;
    };
    const QList<Case> cases = {
        {"F6 backs it up again",
         [this] {
             QFile::remove(local(QStringLiteral("bk/tvacc2.fbk")));
             EXPECT_EQ(TDataSentakuBackupRestore(*session).Backup(BackupFolder), 1);
             EXPECT_TRUE(QFileInfo(local(QStringLiteral("bk/tvacc2.fbk"))).isFile());
             EXPECT_EQ(SeqTreeEntries(dir1()), (QStringList{"tvacc2.fdb", "tvacc2.ini"}));
             EXPECT_EQ(status(folder(1)), int(vqdsNone));
         }},
        {"F7 restores the earlier backup",
         [this] {
             EXPECT_EQ(TDataSentakuBackupRestore(*session).Restore(BackupFolder, false), 1);
             EXPECT_EQ(SeqTreeEntries(dir1()), (QStringList{"tvacc2.fdb", "tvacc2.ini"}));
             EXPECT_EQ(status(folder(1)), int(vqdsNone));
         }},
        {"F5 deletes it after the agreement",
         [this] {
             SeqListBoxes boxes;
             EXPECT_TRUE(TDataSentakuDelete(*session).Run(true));
             ASSERT_EQ(boxes.asked.size(), 1);
             EXPECT_EQ(boxes.asked[0].Caption, QStringLiteral("選択したデータを削除します。"));
             EXPECT_FALSE(QFileInfo::exists(dir1()));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(kill(Kill::InEngine, BackupFolder));
        focus(folder(1));
        c.key();
        EXPECT_EQ(sink.count(), 0) << texts().join(QLatin1Char('|')).toStdString();
    }
}

// ------------------------------------------------- a backup that runs

// Another program (a second window on the same list) meets the row while the
// backup runs: its refresh keeps the status and the work file, F5, F6 and F7
// are refused with the backup's status and no hint, and the backup then ends
// as it would have.
TEST_F(KilledBackupTest, ABackupRunningInAnotherProgramKeepsItsRow)
{
    QFile::remove(local(QStringLiteral("bk/tvacc2.fbk")));
    int ran = 0;
    const int result = backupInto(BackupFolder, [&](TBackupRestoreThread &w) {
        ++ran;
        ASSERT_NO_FATAL_FAILURE(halfWorkFile());
        const QStringList before = SeqTreeEntries(dir1());
        EXPECT_EQ(before, (QStringList{"tvacc2.fb_", "tvacc2.fdb", "tvacc2.ini", "~tvacc2.fb_.lock"}));
        sink.clear();
        TDataSentakuSession other(*DM, vqatSA);
        SeqFakeView otherView(other);
        other.View = &otherView;
        other.Ui = &ui;
        other.LoadDataList();
        otherView.DisplayDataList(-1);
        other.RefreshRow(otherView.rowOf(folder(1)));
        EXPECT_EQ(status(folder(1)), int(vqdsBack));
        EXPECT_EQ(SeqTreeEntries(dir1()), before);

        SeqListBoxes boxes;
        otherView.FocusRow(otherView.rowOf(folder(1)));
        EXPECT_FALSE(TDataSentakuDelete(other).Run(true));
        otherView.FocusRow(otherView.rowOf(folder(1)));
        EXPECT_EQ(TDataSentakuBackupRestore(other).Backup(BackupFolder), 0);
        otherView.FocusRow(otherView.rowOf(folder(1)));
        EXPECT_EQ(TDataSentakuBackupRestore(other).Restore(BackupFolder, false), -1);
        EXPECT_TRUE(boxes.asked.isEmpty());
        EXPECT_EQ(SeqTreeEntries(dir1()), before);
        EXPECT_EQ(status(folder(1)), int(vqdsBack));
        const QStringList refusals = texts().filter(KbSaving);
        EXPECT_EQ(refusals.size(), 3) << texts().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(texts().filter(DataStatusRecoverHint.mid(1)).isEmpty());
        w.RunToEnd();
    });
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(result, 1) << texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(status(folder(1)), int(vqdsNone));
    EXPECT_EQ(SeqTreeEntries(dir1()), (QStringList{"tvacc2.fdb", "tvacc2.ini"}));
    EXPECT_TRUE(QFileInfo(local(QStringLiteral("bk/tvacc2.fbk"))).isFile());
}

// A backup status that no backup of this program holds (another program's,
// or one from before the mark) cannot be told from a running one: F5 stays
// refused and says how to recover it; the detail window's recovery does.
TEST_F(KilledBackupTest, AStatusWithoutItsMarkIsRecoveredInTheDetailWindow)
{
    session->SetDataStatus(folder(1), vqdsBack);
    ASSERT_FALSE(QFileInfo::exists(TWorkMark::FileName(TWorkMark::Backup, folder(1))));
    SeqListBoxes boxes;
    sink.clear();
    focus(folder(1));
    EXPECT_FALSE(TDataSentakuDelete(*session).Run(true));
    EXPECT_TRUE(boxes.asked.isEmpty());
    ASSERT_EQ(sink.count(), 1);
    EXPECT_TRUE(sink.last().text.contains(KbSaving + DataStatusRecoverHint)) << sink.last().text.toStdString();

    sink.clear();
    ui.detailStatusClear = true;
    focus(folder(1));
    TDataSentakuDetail(*session).Run();
    EXPECT_EQ(status(folder(1)), int(vqdsNone));
    focus(folder(1));
    EXPECT_TRUE(TDataSentakuDelete(*session).Run(true));
    EXPECT_EQ(boxes.asked.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(dir1()));
    EXPECT_EQ(sink.count(), 0) << texts().join(QLatin1Char('|')).toStdString();
}
