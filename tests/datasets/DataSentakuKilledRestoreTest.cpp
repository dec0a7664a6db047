// A restore into an empty row of a stand-alone installation that was killed
// half way, as the selection window meets the row afterwards: how the list
// shows it, deleting it and restoring into it again; and the same keys on a
// row whose restore really runs in another program, which must leave it alone;
// two programs whose restores and rebuilds meet in one work folder.
#include "BooksChecks.h"
#include "DataSentakuSeqFixture.h"
#include "RebuildRun.h"
#include "SecondProgram.h"

#include "datasets/DataSentakuBackupRestore.h"
#include "datasets/DataSentakuDelete.h"
#include "datasets/DataSentakuDetail.h"
#include "database/BackupEngine.h"
#include "datasets/DataSyosaiInfo.h"
#include "foundation/WorkPlace.h"
#include "platform/os/InstanceLock.h"
#include "platform/os/PathMap.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

const QString KrRestoring = QStringLiteral("このデータは復元中のため処理が行えません。");
const QString KrRebuilding = QStringLiteral("このデータは再構築中のため処理が行えません。");
// The stage a killed restore left beside the data set (its name is the job's own).
const QString KrStage = QStringLiteral("~tvacc2.fdb.~sw_killed");

} // namespace

class KilledRestoreTest : public DataSentakuSeqTest {
protected:
    // Where the restore stops: after it set the status and before the engine
    // ran, while the engine wrote its work copy, or after the work copy was
    // swapped in but before the information and the row were written.
    enum class Kill { BeforeEngine, InEngine, AfterSwap };

    void SetUp() override
    {
        ensureCoreApp(); // the worker reports its end through the event loop
        DataSentakuSeqTest::SetUp();
        dataSet(1, "山田商事");
        dataSet(3, "鈴木工業");
        listRow(1, 2, folder(2), QString());
        TDataInfomationRec info;
        ASSERT_EQ(TDataInfomation().GetDataInfoRec(folder(1), info), 1);
        m_name = info.DataListName;
        m_shougou = info.Shougou;
        ASSERT_NO_FATAL_FAILURE(backUpRow(1));
    }

    QString dir2() const { return local(QStringLiteral("DATA/0002")); }

    // Runs the restore of the backup onto a row as F7 does, with AWorker in
    // place of the worker's run.
    int restoreOnto(const QString &AFolder, bool ADamaged, const SeqWorker &AWorker)
    {
        focus(AFolder);
        auto m = session->Maintenance();
        m->setWorkerRun(AWorker);
        TDataSetMaintenance::TRestoreJob job;
        job.SourceFolder = BackupFolder;
        session->AimJobAt(job, AFolder, view->Row(view->FocusedRow()), ADamaged);
        job.WorkFolder = SystemDef.APPTEMP;
        return m->Restore(job);
    }

    // Row 2 as a restore into it leaves it when its process is killed at
    // AKill: the folder is taken as it is at that point (nothing of the
    // process's endings runs), then the program starts again on the list.
    void kill(Kill AKill)
    {
        RemoveFolderTree(dir2());
        exec(m_def, QStringLiteral("DELETE FROM DATALIST WHERE GROUPID=1 AND REC=2"));
        listRow(1, 2, folder(2), QString());
        open();
        ASSERT_NO_FATAL_FAILURE(killedDuring(dir2(), AKill == Kill::AfterSwap,
                                             [&](const SeqWorker &w) { return restoreOnto(folder(2), false, w); }));
        if (AKill == Kill::InEngine) {
            // The engine's work copy, half written in the job's stage, whose
            // mark nobody holds once the job is killed.
            ASSERT_TRUE(QDir(dir2()).mkpath(KrStage));
            ASSERT_TRUE(SeqHalfCopy(local(QStringLiteral("DATA/0001/tvacc2.fdb")),
                                    dir2() + QLatin1Char('/') + KrStage + QStringLiteral("/tvacc2.fdb")));
            QFile mark(dir2() + QLatin1Char('/') + KrStage + QStringLiteral(".lock"));
            ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
        }
        sink.clear();
        open();
    }

    QVariant column(const QString &AFolder, int ACol) const
    {
        return DataSentakuColumnValue(view->Row(view->rowOf(AFolder)), ACol, SystemDef.APPDATA);
    }
    bool keyOffered(const QString &AFolder, int AKey) const
    {
        TFuncKeyInput in;
        in.GridActive = in.GridHasRows = in.HasEntry = true;
        in.Entry = session->GetRowRec(view->rowOf(AFolder));
        in.Damaged = view->Row(view->rowOf(AFolder)).Damaged == 1;
        return DataSentakuKeyActive(DecideDataSentakuKeys(in).Captions[std::size_t(AKey)], AKey);
    }
    static TDataInfomationRec ini(const QString &AFolder)
    {
        TDataInfomationRec rec;
        TDataInfomation().ReadIniFile(AFolder, rec);
        return rec;
    }

    QString m_name, m_shougou;
};

// ------------------------------------------------------------- the list

TEST_F(KilledRestoreTest, TheListShowsAnEmptyRowAndItsRefreshTakesWhatTheRestoreLeft)
{
    struct Case {
        const char *name;
        Kill kill;
        QStringList left;      // what the kill left in the folder
        bool named;            // the refreshed row shows the restored data set
        QStringList refreshed; // the folder after the refresh
    };
    const QList<Case> cases = {
        {"killed before the engine ran", Kill::BeforeEngine, {"tvacc2.ini", "~tvacc2.rs_.lock"}, false, {}},
        {"killed while the engine wrote",
         Kill::InEngine,
         {"tvacc2.ini", KrStage, KrStage + QStringLiteral(".lock"), KrStage + QStringLiteral("/tvacc2.fdb"),
          "~tvacc2.rs_.lock"},
         false,
         {}},
        {"killed after the swap",
         Kill::AfterSwap,
         {"tvacc2.fdb", "tvacc2.ini", "~tvacc2.rs_.lock"},
         true,
         {"tvacc2.fdb", "tvacc2.ini"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(kill(c.kill));
        EXPECT_EQ(SeqTreeEntries(dir2()), c.left);
        const TDataInfomationRec killed = ini(folder(2));
        EXPECT_EQ(int(killed.Status), int(vqdsRest));
        EXPECT_EQ(killed.OpCode, SystemDef.OPCODE);
        EXPECT_TRUE(killed.Shougou.isEmpty());
        // The list read shows the row as it was: empty, without a mark.
        EXPECT_EQ(column(folder(2), dscol::Name).toString(), QString());
        EXPECT_EQ(column(folder(2), dscol::Kikan).toString(), QStringLiteral("～"));
        EXPECT_EQ(column(folder(2), dscol::DataStatus).toInt(), 0);
        EXPECT_EQ(column(folder(2), dscol::Key).toInt(), 0);

        session->RefreshRow(view->rowOf(folder(2)));
        EXPECT_EQ(column(folder(2), dscol::Name).toString(), c.named ? m_name : QString());
        EXPECT_EQ(column(folder(2), dscol::DataStatus).toInt(), 0);
        EXPECT_EQ(SeqTreeEntries(dir2()), c.refreshed);
        EXPECT_EQ(int(ini(folder(2)).Status), int(vqdsNone));
        EXPECT_EQ(def(QStringLiteral("SELECT SHOUGOU FROM DATALIST WHERE GROUPID=1 AND REC=2")),
                  QStringList{c.named ? m_shougou : QString()});
        EXPECT_EQ(sink.count(), 0) << texts().join(QLatin1Char('|')).toStdString();
    }
}

// ----------------------------------------------------------- F5 and F7

TEST_F(KilledRestoreTest, TheRefreshedRowIsDeletedAfterTheAgreement)
{
    struct Case {
        const char *name;
        Kill kill;
        bool offered; // F5 on the refreshed row (an empty row has none)
    };
    const QList<Case> cases = {
        {"killed while the engine wrote", Kill::InEngine, false},
        {"killed after the swap", Kill::AfterSwap, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(kill(c.kill));
        EXPECT_FALSE(keyOffered(folder(2), dskF5));
        session->RefreshRow(view->rowOf(folder(2)));
        ASSERT_EQ(keyOffered(folder(2), dskF5), c.offered);
        if (!c.offered)
            continue;
        SeqListBoxes boxes;
        focus(folder(2));
        EXPECT_TRUE(TDataSentakuDelete(*session).Run(true));
        ASSERT_EQ(boxes.asked.size(), 1);
        EXPECT_EQ(boxes.asked[0].Caption, QStringLiteral("選択したデータを削除します。"));
        EXPECT_TRUE(boxes.asked[0].Lines.contains(QStringLiteral("　") + m_name));
        EXPECT_FALSE(QFileInfo::exists(dir2()));
        EXPECT_EQ(column(folder(2), dscol::Name).toString(), QString());
        EXPECT_EQ(def(QStringLiteral("SELECT ENTTEXT, SHOUGOU FROM DATALIST WHERE GROUPID=1 AND REC=2")),
                  QStringList{QStringLiteral("|")});
        EXPECT_EQ(sink.count(), 0) << texts().join(QLatin1Char('|')).toStdString();
    }
}

TEST_F(KilledRestoreTest, ARestoreIntoTheKilledRowAgainTakesTheBackup)
{
    struct Case {
        const char *name;
        Kill kill;
    };
    const QList<Case> cases = {
        {"killed while the engine wrote", Kill::InEngine},
        {"killed after the swap", Kill::AfterSwap},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(kill(c.kill));
        SeqListBoxes boxes;
        ASSERT_TRUE(keyOffered(folder(2), dskF7));
        focus(folder(2));
        EXPECT_EQ(TDataSentakuBackupRestore(*session).Restore(BackupFolder, false), 1);
        EXPECT_EQ(sink.count(), 0) << texts().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(boxes.asked.isEmpty()); // the same data set as the backup: nothing to agree to
        const TDataInfomationRec now = ini(folder(2));
        EXPECT_EQ(int(now.Status), int(vqdsNone));
        EXPECT_EQ(now.OpCode, 0);
        EXPECT_EQ(now.Shougou, m_shougou);
        EXPECT_EQ(SeqTreeEntries(dir2()), (QStringList{"tvacc2.fdb", "tvacc2.ini"}));
        EXPECT_EQ(column(folder(2), dscol::Name).toString(), m_name);
        EXPECT_EQ(session->GetRowRec(view->rowOf(folder(2))).Shougou, m_shougou);
        EXPECT_EQ(def(QStringLiteral("SELECT SHOUGOU FROM DATALIST WHERE GROUPID=1 AND REC=2")),
                  QStringList{m_shougou});
    }
}

// ------------------------------------------------- a restore that runs

// Another program (a second window on the same list) meets the row while the
// restore runs: its refresh keeps the restore's status, F5 and F7 are refused
// with the restore's status, and the restore then ends as it would have.
TEST_F(KilledRestoreTest, ARestoreRunningInAnotherProgramKeepsItsRow)
{
    exec(m_def, QStringLiteral("UPDATE DATALIST SET DATA_STATUS=1 WHERE GROUPID=1 AND REC=3"));
    struct Case {
        const char *name;
        int rec;
        bool damaged;
        bool afterSwap; // the other program acts once the work copy is in place
    };
    const QList<Case> cases = {
        {"into the empty row, before its engine", 2, false, false},
        {"into the empty row, after its swap", 2, false, true},
        {"onto a damaged data set", 3, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        open();
        const QString target = folder(c.rec);
        const QString dir = local(QStringLiteral("DATA/%1").arg(c.rec, 4, 10, QLatin1Char('0')));
        sink.clear();
        int ran = 0;
        const int result = restoreOnto(target, c.damaged, [&](TBackupRestoreThread &w) {
            if (c.afterSwap)
                w.RunToEnd();
            ++ran;
            const QStringList before = SeqTreeEntries(dir);
            sink.clear();
            TDataSentakuSession other(*DM, vqatSA);
            SeqFakeView otherView(other);
            other.View = &otherView;
            other.Ui = &ui;
            other.LoadDataList();
            otherView.DisplayDataList(-1);
            otherView.FocusRow(otherView.rowOf(target));
            other.RefreshRow(otherView.FocusedRow());
            EXPECT_EQ(int(ini(target).Status), int(vqdsRest));
            EXPECT_EQ(SeqTreeEntries(dir), before);

            SeqListBoxes boxes;
            otherView.FocusRow(otherView.rowOf(target));
            EXPECT_FALSE(TDataSentakuDelete(other).Run(true));
            otherView.FocusRow(otherView.rowOf(target));
            EXPECT_EQ(TDataSentakuBackupRestore(other).Restore(BackupFolder, false), -1);
            EXPECT_TRUE(boxes.asked.isEmpty());
            EXPECT_EQ(SeqTreeEntries(dir), before);
            EXPECT_EQ(int(ini(target).Status), int(vqdsRest));
            // Each refusal names the restore, without the hint for one that ended.
            const QStringList refusals = texts().filter(KrRestoring);
            EXPECT_EQ(refusals.size(), 2) << texts().join(QLatin1Char('|')).toStdString();
            EXPECT_TRUE(texts().filter(QStringLiteral("前回、異常終了した場合")).isEmpty());
            if (!c.afterSwap)
                w.RunToEnd();
        });
        EXPECT_EQ(ran, 1);
        EXPECT_EQ(result, 1) << texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(int(ini(target).Status), int(vqdsNone));
        EXPECT_EQ(ini(target).Shougou, m_shougou);
        EXPECT_FALSE(QFileInfo::exists(TWorkMark::FileName(TWorkMark::Restore, target)));
        EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/tvacc2.rs_")));
    }
}

// A restore status that no restore of this program holds (another program's,
// or one from before the mark) cannot be told from a running one: F5 stays
// refused and says how to recover it; the detail window's recovery does.
TEST_F(KilledRestoreTest, AStatusWithoutItsMarkIsRecoveredInTheDetailWindow)
{
    session->SetDataStatus(folder(3), vqdsRest);
    ASSERT_FALSE(QFileInfo::exists(TWorkMark::FileName(TWorkMark::Restore, folder(3))));
    SeqListBoxes boxes;
    focus(folder(3));
    EXPECT_FALSE(TDataSentakuDelete(*session).Run(true));
    EXPECT_TRUE(boxes.asked.isEmpty());
    ASSERT_EQ(sink.count(), 1);
    EXPECT_TRUE(sink.last().text.contains(KrRestoring + DataStatusRecoverHint)) << sink.last().text.toStdString();
    EXPECT_TRUE(QFileInfo(local(QStringLiteral("DATA/0003/tvacc2.fdb"))).isFile());

    // The detail window offers the recovery to the operator who set it.
    TSyosaiInfoInput in;
    in.AppType = vqatSA;
    in.Info = ini(folder(3));
    in.ListRow = session->GetRowRec(view->rowOf(folder(3)));
    in.OpCode = SystemDef.OPCODE;
    in.GroupId = SystemDef.GROUPID;
    EXPECT_TRUE(DecideSyosaiInfoDisplay(in).StatusClearVisible);
    sink.clear();
    ui.detailStatusClear = true;
    focus(folder(3));
    TDataSentakuDetail(*session).Run();
    EXPECT_EQ(int(ini(folder(3)).Status), int(vqdsNone));
    focus(folder(3));
    EXPECT_TRUE(TDataSentakuDelete(*session).Run(true));
    EXPECT_EQ(boxes.asked.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(local(QStringLiteral("DATA/0003"))));
    EXPECT_EQ(sink.count(), 0) << texts().join(QLatin1Char('|')).toStdString();
}

// ------------------------------------------- a mark that is no lock

namespace {

const QString KrMarkError = QStringLiteral("作業中を示すファイルを確認できませんでした。");

// What may lie at a mark's name other than the mark: the link's target
// (ATarget) is made only when the case says so.
struct KrPlanted {
    const char *name;
    bool link;       // a link to ATarget, else a folder
    bool targetFile; // ATarget is a file (with "kept" in it)
};

void krPlant(const KrPlanted &AP, const QString &AMark, const QString &ATarget)
{
    if (AP.targetFile) {
        QFile f(ATarget);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("kept");
    }
    ASSERT_TRUE(AP.link ? QFile::link(ATarget, AMark) : QDir().mkpath(AMark));
}

} // namespace

// A link or a folder at the restore mark's name of a free data set: F7 and the
// refresh report it with its file, never as a running restore, and the
// restore neither starts nor makes, locks or removes anything through it.
TEST_F(KilledRestoreTest, AMarkThatIsNoLockIsReportedAndNeverFollowed)
{
    const QList<KrPlanted> cases = {
        {"a link to a missing file", true, false},
        {"a link to a file elsewhere", true, true},
        {"a folder", false, false},
    };
    ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("outside")));
    const QString dir3 = local(QStringLiteral("DATA/0003"));
    const QString mark = TWorkMark::FileName(TWorkMark::Restore, folder(3));
    const QString target = local(QStringLiteral("outside/planted"));
    const QStringList dataSet = SeqTreeEntries(dir3);
    const QString shougou = ini(folder(3)).Shougou;
    for (const KrPlanted &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(target);
        ASSERT_NO_FATAL_FAILURE(krPlant(c, mark, target));
        SeqListBoxes boxes;
        sink.clear();
        focus(folder(3));
        EXPECT_EQ(TDataSentakuBackupRestore(*session).Restore(BackupFolder, false), -1);
        session->RefreshRow(view->rowOf(folder(3)));
        EXPECT_TRUE(boxes.asked.isEmpty());
        ASSERT_EQ(sink.count(), 2) << texts().join(QLatin1Char('|')).toStdString();
        for (const QString &text : texts()) {
            EXPECT_TRUE(text.startsWith(KrMarkError + QStringLiteral("\r") + mark + QStringLiteral("\r")))
                << text.toStdString();
            EXPECT_FALSE(text.contains(KrRestoring));
        }
        EXPECT_EQ(QFileInfo::exists(target), c.targetFile);
        EXPECT_EQ(SeqFileBytes(target), c.targetFile ? QByteArray("kept") : QByteArray());
        EXPECT_TRUE(c.link ? QFileInfo(mark).isSymLink() : QFileInfo(mark).isDir());
        EXPECT_EQ(status(folder(3)), int(vqdsNone));
        EXPECT_EQ(ini(folder(3)).Shougou, shougou);
        ASSERT_TRUE(c.link ? QFile::remove(mark) : QDir().rmdir(mark));
        EXPECT_EQ(SeqTreeEntries(dir3), dataSet);
    }
}

// A killed restore's status with a link or a folder at its mark's name: F5
// reports the mark with the recovery hint; the detail window's recovery
// removes it (never what a link points to) with the status, and F5 then works.
TEST_F(KilledRestoreTest, AMarkThatIsNoLockIsRecoveredInTheDetailWindow)
{
    const QList<KrPlanted> cases = {
        {"a link to a file elsewhere", true, true},
        {"a folder", false, false},
    };
    ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("outside")));
    const QString mark = TWorkMark::FileName(TWorkMark::Restore, folder(3));
    const QString target = local(QStringLiteral("outside/planted"));
    for (const KrPlanted &c : cases) {
        SCOPED_TRACE(c.name);
        if (!QFileInfo::exists(local(QStringLiteral("DATA/0003")))) { // deleted by the case before
            exec(m_def, QStringLiteral("DELETE FROM DATALIST WHERE GROUPID=1 AND REC=3"));
            ASSERT_NO_FATAL_FAILURE(dataSet(3, "鈴木工業"));
            open();
        }
        session->SetDataStatus(folder(3), vqdsRest);
        QFile::remove(target);
        ASSERT_NO_FATAL_FAILURE(krPlant(c, mark, target));
        SeqListBoxes boxes;
        sink.clear();
        ui.detailStatusClear = false;
        focus(folder(3));
        EXPECT_FALSE(TDataSentakuDelete(*session).Run(true));
        EXPECT_TRUE(boxes.asked.isEmpty());
        ASSERT_EQ(sink.count(), 1);
        EXPECT_TRUE(sink.last().text.startsWith(KrMarkError + QStringLiteral("\r") + mark))
            << sink.last().text.toStdString();
        EXPECT_TRUE(sink.last().text.endsWith(DataStatusRecoverHint)) << sink.last().text.toStdString();

        sink.clear();
        ui.detailStatusClear = true;
        focus(folder(3));
        TDataSentakuDetail(*session).Run();
        EXPECT_EQ(status(folder(3)), int(vqdsNone));
        EXPECT_FALSE(QFileInfo::exists(mark) || QFileInfo(mark).isSymLink());
        EXPECT_EQ(SeqFileBytes(target), c.targetFile ? QByteArray("kept") : QByteArray());
        focus(folder(3));
        EXPECT_TRUE(TDataSentakuDelete(*session).Run(true));
        EXPECT_EQ(boxes.asked.size(), 1);
        EXPECT_FALSE(QFileInfo::exists(local(QStringLiteral("DATA/0003"))));
        EXPECT_EQ(sink.count(), 0) << texts().join(QLatin1Char('|')).toStdString();
    }
}

// ------------------------------------------------------ the temp folder

TEST_F(KilledRestoreTest, TheCopyOfTheBackupLeavesTheTempFolderWhateverEndsTheRestore)
{
    struct Case {
        const char *name;
        std::function<void(TBackupRestoreThread &)> worker;
        int result;
    };
    const QList<Case> cases = {
        {"restored", [](TBackupRestoreThread &w) { w.RunToEnd(); }, 1},
        {"the worker failed", [](TBackupRestoreThread &) {}, -1},
        {"an exception ended it", [](TBackupRestoreThread &) { throw std::runtime_error("stopped"); }, -2},
    };
    const QString temp = local(QStringLiteral("temp"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        open();
        bool copied = false;
        const auto run = [&](TBackupRestoreThread &w) {
            const QString copy = PathMap::toLocal(w.FileName);
            copied = copy.startsWith(temp + QLatin1Char('/')) && QFileInfo(copy).isFile();
            c.worker(w);
        };
        if (c.result == -2)
            EXPECT_THROW(restoreOnto(folder(2), false, run), std::runtime_error);
        else
            EXPECT_EQ(restoreOnto(folder(2), false, run), c.result);
        EXPECT_TRUE(copied);
        EXPECT_EQ(SeqTreeEntries(temp), QStringList());
    }
}

// --------------------------------------- two programs, one work folder

namespace {

// Set in the second program: the first one's test folder, whose work folder
// both restore through.
const char *KrSecondProgram = "TV_SECOND_RESTORE_ROOT";
// Set in the second program of a rebuild: the detail window's form (0 in
// place, 1 on a work copy, as the server selection's form does).
const char *KrSecondRebuildForm = "TV_SECOND_REBUILD_FORM";
const QString KrCopied = QStringLiteral("@copied");
const QString KrSecondCompany = QStringLiteral("佐藤商店");

// What a second program says when its copy is in, then the line it waits for.
void krAnnounceAndWait()
{
    std::printf("%s\n", KrCopied.toLatin1().constData());
    std::fflush(stdout);
    char line[16];
    ASSERT_NE(std::fgets(line, sizeof line, stdin), nullptr);
}

} // namespace

class TwoRestoresTest : public KilledRestoreTest {
protected:
    // The line of the backup that row 2 was restored from.
    QStringList origin() const
    {
        return rows(dir2() + QStringLiteral("/tvacc2.fdb"),
                    QStringLiteral("SELECT ATEXT FROM ACCREG WHERE AGROUP='origin'"));
    }
    // Row 1 backed up anew with AOrigin in it.
    void originBackup(const QString &AOrigin)
    {
        exec(local(QStringLiteral("DATA/0001/tvacc2.fdb")),
             QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('origin', 'k', '文字', '%1')")
                 .arg(AOrigin));
        ASSERT_TRUE(QFile::remove(local(QStringLiteral("bk/tvacc2.fbk"))));
        ASSERT_NO_FATAL_FAILURE(backUpRow(1));
        open();
    }
    // The second program: this binary's SecondProgram case in a process of
    // its own, restoring through this test's work folder (or, with ATest
    // SecondRebuildTest.SecondProgram, rebuilding in the form ARebuildForm);
    // started once the first one's copy is in, it says when its own copy is
    // in and then waits for a line on its input.
    void startSecond(QProcess &AChild, const QString &ATest = QStringLiteral("TwoRestoresTest.SecondProgram"),
                     int ARebuildForm = 0)
    {
        StartSecondProgram(AChild, ATest,
                           {{QString::fromLatin1(KrSecondProgram), m_root},
                            {QString::fromLatin1(KrSecondRebuildForm), QString::number(ARebuildForm)}});
        ASSERT_NO_FATAL_FAILURE(WaitForSecondProgram(AChild, KrCopied));
    }
};

// The body of the second program of the cases below.
TEST_F(TwoRestoresTest, SecondProgram)
{
    const QString first = qEnvironmentVariable(KrSecondProgram);
    if (first.isEmpty())
        GTEST_SKIP() << "runs as the second program of TwoRestoresTest";
    ASSERT_NO_FATAL_FAILURE(originBackup(QStringLiteral("second")));
    PathMap::setMapping(QStringLiteral("W:"), first);
    SystemDef.APPTEMP = QStringLiteral("W:\\temp");
    const int result = restoreOnto(folder(2), false, [&](TBackupRestoreThread &w) {
        ASSERT_NO_FATAL_FAILURE(krAnnounceAndWait());
        w.RunToEnd();
    });
    EXPECT_EQ(result, 1) << texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(origin(), QStringList{QStringLiteral("second")});
}

// Two programs restore their own backups at once through one work folder, the
// second copying its backup in after the first's copy and before the first's
// engine reads it: each data set holds its own backup afterwards.
TEST_F(TwoRestoresTest, EachRestoreReadsItsOwnBackup)
{
    ASSERT_NO_FATAL_FAILURE(originBackup(QStringLiteral("first")));
    QProcess second;
    const int result = restoreOnto(folder(2), false, [&](TBackupRestoreThread &w) {
        ASSERT_NO_FATAL_FAILURE(startSecond(second));
        w.RunToEnd();
        second.write("go\n");
        second.closeWriteChannel();
    });
    ASSERT_NO_FATAL_FAILURE(ExpectSecondProgramPassed(second));
    EXPECT_EQ(result, 1) << texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(origin(), QStringList{QStringLiteral("first")});
    EXPECT_EQ(SeqTreeEntries(local(QStringLiteral("temp"))), QStringList());
}

// A program killed while its restore's copy lies in the work folder: the next
// start takes that copy, and what an older program left under the fixed name
// once nothing has written it for a day; a fresh file of that name stays.
TEST_F(TwoRestoresTest, AKilledRestoresCopyGoesAtTheNextStart)
{
    const QString temp = local(QStringLiteral("temp"));
    struct Legacy {
        const char *name;
        int ageDays;
        bool kept;
    };
    const QList<Legacy> legacy = {
        {"tvacc2.fbk", 2, false},
        {"tvacc2.fdb", 2, false},
        {"tvacc2.ini", 0, true},
    };
    for (const Legacy &l : legacy) {
        QFile f(temp + QLatin1Char('/') + QString::fromLatin1(l.name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("older program");
        ASSERT_TRUE(f.flush()); // the write's own time is set first
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addDays(-l.ageDays), QFileDevice::FileModificationTime));
    }
    QProcess second;
    ASSERT_NO_FATAL_FAILURE(startSecond(second));
    const QStringList copied = SeqTreeEntries(temp).filter(QStringLiteral("~wp_"));
    EXPECT_EQ(copied.filter(QStringLiteral("/tvacc2.fbk")).size(), 1) << copied.join(QLatin1Char('|')).toStdString();
    second.kill();
    ASSERT_TRUE(second.waitForFinished(60000));

    RemoveLeftWorkPlaces(SystemDef.APPTEMP);
    QStringList left;
    for (const Legacy &l : legacy)
        if (l.kept)
            left << QString::fromLatin1(l.name);
    EXPECT_EQ(SeqTreeEntries(temp), left);
}

// The second program of a rebuild: its own data set of its own company.
class SecondRebuildTest : public DataSentakuSeqTest {
protected:
    void SetUp() override
    {
        ensureCoreApp();
        DataSentakuSeqTest::SetUp();
        dataSet(3, "佐藤商店"); // as KrSecondCompany
    }
};

TEST_F(SecondRebuildTest, SecondProgram)
{
    const QString first = qEnvironmentVariable(KrSecondProgram);
    if (first.isEmpty())
        GTEST_SKIP() << "runs as the second program of TwoRestoresTest";
    const QString db = local(QStringLiteral("DATA/0003/tvacc2.fdb"));
    tvtest::SetCompany(db, KrSecondCompany);
    PathMap::setMapping(QStringLiteral("W:"), first);
    SystemDef.APPTEMP = QStringLiteral("W:\\temp");
    const bool rebuilt =
        krRebuild(*DM, folder(3), qEnvironmentVariableIntValue(KrSecondRebuildForm), [] { krAnnounceAndWait(); });
    EXPECT_TRUE(rebuilt);
    EXPECT_EQ(texts().join(QLatin1Char('|')), KrRebuilt);
    EXPECT_EQ(rows(db, QStringLiteral("SELECT SHOUGOU FROM ACCDEF1 WHERE REC=1")), QStringList{KrSecondCompany});
}

// Two programs at once through one work folder, each on a data set of its own
// company, the second writing its backup (and work copy) there after the
// first's and before the first's engine reads it: each data set holds its
// own company afterwards and each job answers its own success.
TEST_F(TwoRestoresTest, EachJobKeepsItsOwnData)
{
    enum class First { Rebuild, Restore };
    struct Case {
        const char *name;
        First first;
        int form; // the rebuilds' form: 0 in place, 1 on a work copy
    };
    const QList<Case> cases = {
        {"a rebuild beside a rebuild, in place", First::Rebuild, 0},
        {"a rebuild beside a rebuild, on work copies", First::Rebuild, 1},
        {"a restore beside a rebuild", First::Restore, 0},
    };
    const QString db3 = local(QStringLiteral("DATA/0003/tvacc2.fdb"));
    const QString company = QStringLiteral("鈴木工業");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tvtest::SetCompany(db3, company);
        sink.clear();
        QProcess second;
        if (c.first == First::Rebuild) {
            EXPECT_TRUE(krRebuild(*DM, folder(3), c.form, [&] {
                ASSERT_NO_FATAL_FAILURE(startSecond(second, QStringLiteral("SecondRebuildTest.SecondProgram"), c.form));
            }));
            EXPECT_EQ(texts().join(QLatin1Char('|')), KrRebuilt);
        } else {
            open();
            EXPECT_EQ(restoreOnto(folder(2), false,
                                  [&](TBackupRestoreThread &w) {
                                      ASSERT_NO_FATAL_FAILURE(startSecond(
                                          second, QStringLiteral("SecondRebuildTest.SecondProgram"), c.form));
                                      w.RunToEnd();
                                  }),
                      1)
                << texts().join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(ini(folder(2)).Shougou, m_shougou); // the backup of row 1
        }
        second.write("go\n");
        ASSERT_NO_FATAL_FAILURE(ExpectSecondProgramPassed(second));
        EXPECT_EQ(rows(db3, QStringLiteral("SELECT SHOUGOU FROM ACCDEF1 WHERE REC=1")), QStringList{company});
        EXPECT_EQ(SeqTreeEntries(local(QStringLiteral("temp"))), QStringList());
    }
}

// ---------------------------------------------------------- a killed rebuild

namespace {

// Set in the program of a killed rebuild: "<rec> <form> <point>", the data set
// of the first program's list it rebuilds, its form and where it is killed
// ("next": a fresh program's start and the next rebuild, not killed).
const char *KrKilledRebuildCase = "TV_KILLED_REBUILD_CASE";

[[noreturn]] void krKilled()
{
    ::kill(::getpid(), SIGKILL);
    std::abort();
}

} // namespace

class KilledRebuildBase : public DataSentakuSeqTest {
protected:
    void SetUp() override
    {
        ensureCoreApp();
        DataSentakuSeqTest::SetUp();
    }
};

class KilledRebuildTest : public TSecondProgramFixture<KilledRebuildBase> {
protected:
    const char *secondProgramVariable() const override { return KrKilledRebuildCase; }
    static QString company(int ARec) { return QStringLiteral("再構築商事%1").arg(ARec); }
    QString krCompanyOf(const QString &ADb) const
    {
        return rows(ADb, QStringLiteral("SELECT SHOUGOU FROM ACCDEF1 WHERE REC=1")).value(0);
    }
    QString db(int ARec) const { return local(QStringLiteral("DATA/%1/tvacc2.fdb").arg(ARec, 4, 10, QLatin1Char('0'))); }
    // Each run of ACases at once, a program of its own on the data set of its
    // case; false when one did not end as AKilled says (killed, or passed).
    void runPrograms(const QStringList &ACases, bool AKilled)
    {
        std::vector<std::unique_ptr<QProcess>> programs;
        for (const QString &c : ACases) {
            programs.push_back(std::make_unique<QProcess>());
            programs.back()->setProcessChannelMode(QProcess::MergedChannels);
            StartSecondProgram(*programs.back(), QStringLiteral("KilledRebuildTest.SecondProgram"),
                               {{QString::fromLatin1(KrSecondProgram), m_root},
                                {QString::fromLatin1(KrKilledRebuildCase), c}});
        }
        for (std::size_t i = 0; i < programs.size(); ++i) {
            SCOPED_TRACE(ACases.at(int(i)).toStdString());
            QProcess &p = *programs[i];
            if (!AKilled) {
                ExpectSecondProgramPassed(p);
                continue;
            }
            ASSERT_TRUE(p.waitForFinished(600000));
            EXPECT_EQ(p.exitStatus(), QProcess::CrashExit) << p.readAll().toStdString();
        }
    }
};

// The body of the program of a rebuild that is killed, or of the next one.
TEST_F(KilledRebuildTest, SecondProgram)
{
    const QString first = qEnvironmentVariable(KrSecondProgram);
    const QStringList c = qEnvironmentVariable(KrKilledRebuildCase).split(QLatin1Char(' '));
    if (first.isEmpty() || c.size() != 3)
        GTEST_SKIP() << "runs as the program of KilledRebuildTest";
    // The first program's installation: its data root and work folder.
    PathMap::setMapping(QStringLiteral("W:"), first);
    SystemDef.APPDATA = QStringLiteral("W:\\");
    SystemDef.APPTEMP = QStringLiteral("W:\\temp");
    const QString folder = QStringLiteral("W:\\DATA\\%1").arg(c[0].toInt(), 4, 10, QLatin1Char('0'));
    const int form = c[1].toInt();
    const QByteArray point = c[2].toLatin1();
    if (point == "next") {
        RemoveLeftWorkPlaces(SystemDef.APPTEMP); // the program's start
        EXPECT_TRUE(krRebuild(*DM, folder, form, {}));
        EXPECT_EQ(texts().join(QLatin1Char('|')), KrRebuilt);
        return;
    }
    TSaikotikuRun::SetStepHookForTests([&](const char *AStep) {
        if (point == "copy" && QByteArray(AStep) == "copied") {
            const QDir dir(PathMap::toLocal(folder));
            const QStringList stages = dir.entryList({QStringLiteral("~tvacc2.fdb.~sw_*")}, QDir::Dirs | QDir::Hidden);
            ASSERT_EQ(stages.size(), 1);
            QFile half(dir.filePath(stages.first() + QStringLiteral("/tvacc2.fdb"))); // what a copy killed half way leaves
            ASSERT_TRUE(half.exists());
            half.resize(half.size() / 2);
            krKilled();
        }
        if (point == AStep)
            krKilled();
    });
    krRebuild(
        *DM, folder, form, {},
        [&] {
            if (point == "prepared")
                krKilled();
        },
        [&](const TEngineProgress &) {
            if (point == "restore")
                krKilled();
        });
    TSaikotikuRun::SetStepHookForTests({});
    ADD_FAILURE() << "not killed at " << point.constData() << ": " << texts().join(QLatin1Char('|')).toStdString();
}

// A rebuild killed at any point, in place or on a work copy: the data set is
// whole and holds its company; a fresh program's start and the next rebuild
// then leave it rebuilt, with nothing of the killed one left.
TEST_F(KilledRebuildTest, AKilledRebuildLeavesTheDataSetWholeForTheNextOne)
{
    struct Case {
        const char *name;
        int form; // 0 in place, 1 on a work copy
        const char *point;
    };
    const QList<Case> cases = {
        {"in place, once prepared", 0, "prepared"},
        {"in place, inside the engine's restore", 0, "restore"},
        {"in place, before the rename", 0, "rename"},
        {"on a work copy, once prepared", 1, "prepared"},
        {"on a work copy, inside the engine's restore", 1, "restore"},
        {"on a work copy, inside the copy back", 1, "copy"},
        {"on a work copy, before the rename", 1, "rename"},
    };
    // Each case on a data set of its own company, all at once.
    QStringList killed, next;
    for (int i = 0; i < cases.size(); ++i) {
        const int rec = 10 + i;
        ASSERT_NO_FATAL_FAILURE(dataSet(rec, "再構築"));
        tvtest::SetCompany(db(rec), company(rec));
        killed << QStringLiteral("%1 %2 %3").arg(rec).arg(cases[i].form).arg(QString::fromLatin1(cases[i].point));
        next << QStringLiteral("%1 %2 next").arg(rec).arg(cases[i].form);
    }
    ASSERT_NO_FATAL_FAILURE(runPrograms(killed, true));
    for (int i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_TRUE(SeqWholeDatabase(db(10 + i)));
        EXPECT_EQ(krCompanyOf(db(10 + i)), company(10 + i));
    }
    ASSERT_NO_FATAL_FAILURE(runPrograms(next, false));
    for (int i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const QString dir = local(QStringLiteral("DATA/%1").arg(10 + i, 4, 10, QLatin1Char('0')));
        EXPECT_TRUE(SeqWholeDatabase(db(10 + i)));
        EXPECT_EQ(krCompanyOf(db(10 + i)), company(10 + i));
        EXPECT_EQ(SeqTreeEntries(dir), (QStringList{"tvacc2.fdb", "tvacc2.ini"}));
        EXPECT_EQ(status(folder(10 + i)), int(vqdsNone));
    }
    EXPECT_EQ(SeqTreeEntries(local(QStringLiteral("temp"))), QStringList());
}

// ------------------------------- a rebuild and a restore of one data set

namespace {

// Set in the second program of a rebuild and a restore of one data set: its
// job, "restore" or "rebuild <form>".
const char *KrMeetingJob = "TV_REBUILD_MEETS_RESTORE";
const QString KrAnswered = QStringLiteral("@answered ");

// Reads AChild's output into AOut until its answer line is whole; the line:
// "1 texts" after a success, "0 texts" otherwise.
QString krAnswer(QProcess &AChild, QString &AOut)
{
    while (!(AOut.contains(KrAnswered) && AOut.indexOf(QLatin1Char('\n'), AOut.indexOf(KrAnswered)) > 0)
           && AChild.waitForReadyRead(120000))
        AOut += QString::fromUtf8(AChild.readAllStandardOutput());
    const qsizetype at = AOut.indexOf(KrAnswered);
    if (at < 0)
        return QString();
    return AOut.mid(at + KrAnswered.size(), AOut.indexOf(QLatin1Char('\n'), at) - at - KrAnswered.size());
}

} // namespace

class RebuildMeetsRestoreTest : public TSecondProgramFixture<KilledRestoreTest> {
protected:
    const char *secondProgramVariable() const override { return KrMeetingJob; }
};

// The body of the second program: its job on the first program's data set 3.
TEST_F(RebuildMeetsRestoreTest, SecondProgram)
{
    const QString first = qEnvironmentVariable(KrSecondProgram);
    const QString job = qEnvironmentVariable(KrMeetingJob);
    if (first.isEmpty() || job.isEmpty())
        GTEST_SKIP() << "runs as the second program of RebuildMeetsRestoreTest";
    PathMap::setMapping(QStringLiteral("W:"), first);
    SystemDef.APPDATA = QStringLiteral("W:\\");
    SystemDef.APPTEMP = QStringLiteral("W:\\temp");
    const QString target = QStringLiteral("W:\\DATA\\0003");
    bool ok = false;
    if (job.startsWith(QStringLiteral("rebuild"))) {
        bool announced = false;
        ok = krRebuild(*DM, target, job.back().digitValue(), [&] {
            announced = true;
            krAnnounceAndWait();
        });
        if (!announced) { // refused before its backup
            ASSERT_NO_FATAL_FAILURE(krAnnounceAndWait());
        }
    } else {
        // This program's backup of its row 1, another company's, into the first's data set.
        exec(m_def, QStringLiteral("UPDATE DATALIST SET PASNAME='W:\\DATA\\0003' WHERE GROUPID=1 AND REC=3"));
        open();
        SeqListBoxes boxes;
        ok = restoreOnto(target, false, [](TBackupRestoreThread &w) { w.RunToEnd(); }) == 1;
    }
    std::printf("%s%d %s\n", KrAnswered.toLatin1().constData(), int(ok),
                texts().join(QLatin1Char('|')).toUtf8().constData());
    std::fflush(stdout);
}

// A rebuild and a restore of one data set by two programs, the restore's swap
// landing inside the rebuild whichever started first: one of them is refused
// as a running restore refuses, and the data set holds what the other's
// success says.
TEST_F(RebuildMeetsRestoreTest, OneIsRefusedAndTheDataSetHoldsWhatTheOtherDid)
{
    struct Case {
        const char *name;
        bool rebuildFirst; // else the restore is on when the rebuild starts
        int form;          // the rebuild's: 0 in place, 1 on a work copy
    };
    const QList<Case> cases = {
        {"a restore while a rebuild is between its backup and its restore, in place", true, 0},
        {"a restore while a rebuild is between its backup and its restore, on a work copy", true, 1},
        {"a rebuild started while a restore is before its swap, in place", false, 0},
        {"a rebuild started while a restore is before its swap, on a work copy", false, 1},
    };
    const QString db3 = local(QStringLiteral("DATA/0003/tvacc2.fdb"));
    const QString own = QStringLiteral("鈴木工業");
    // The backups both programs restore hold the company of their row 1.
    const QString restored = rows(local(QStringLiteral("DATA/0001/tvacc2.fdb")),
                                  QStringLiteral("SELECT SHOUGOU FROM ACCDEF1 WHERE REC=1"))
                                 .value(0);
    ASSERT_NE(restored, own);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tvtest::SetCompany(db3, own);
        sink.clear();
        QProcess second;
        QString out;
        const auto start = [&](const QString &AJob) {
            StartSecondProgram(second, QStringLiteral("RebuildMeetsRestoreTest.SecondProgram"),
                               {{QString::fromLatin1(KrSecondProgram), m_root}, {QString::fromLatin1(KrMeetingJob), AJob}});
        };
        bool restoreOk = false, rebuildOk = false;
        QString restoreTexts, rebuildTexts;
        if (c.rebuildFirst) {
            rebuildOk = krRebuild(*DM, folder(3), c.form, [&] {
                start(QStringLiteral("restore"));
                const QString answer = krAnswer(second, out); // its restore has ended
                restoreOk = answer.startsWith(QLatin1Char('1'));
                restoreTexts = answer;
            });
            rebuildTexts = texts().join(QLatin1Char('|'));
        } else {
            open();
            SeqListBoxes boxes;
            restoreOk = restoreOnto(folder(3), false, [&](TBackupRestoreThread &w) {
                            start(QStringLiteral("rebuild %1").arg(c.form));
                            ASSERT_NO_FATAL_FAILURE(WaitForSecondProgram(second, KrCopied, &out));
                            w.RunToEnd(); // the swap
                            second.write("go\n");
                        }) == 1;
            restoreTexts = texts().join(QLatin1Char('|'));
            const QString answer = krAnswer(second, out);
            rebuildOk = answer.startsWith(QLatin1Char('1'));
            rebuildTexts = answer;
        }
        ASSERT_NO_FATAL_FAILURE(ExpectSecondProgramPassed(second, out));
        EXPECT_TRUE(SeqWholeDatabase(db3));
        EXPECT_EQ(rows(db3, QStringLiteral("SELECT SHOUGOU FROM ACCDEF1 WHERE REC=1")),
                  QStringList{restoreOk ? restored : own})
            << "restore: " << restoreTexts.toStdString() << "\nrebuild: " << rebuildTexts.toStdString();
        EXPECT_NE(restoreOk, rebuildOk) << "restore: " << restoreTexts.toStdString()
                                        << "\nrebuild: " << rebuildTexts.toStdString();
        // The refusal names the job that runs: the rebuild, or the restore.
        EXPECT_TRUE(restoreOk ? rebuildTexts.contains(KrRestoring) : restoreTexts.contains(KrRebuilding))
            << "restore: " << restoreTexts.toStdString() << "\nrebuild: " << rebuildTexts.toStdString();
        EXPECT_EQ(status(folder(3)), int(vqdsNone));
        EXPECT_EQ(SeqTreeEntries(local(QStringLiteral("DATA/0003"))), (QStringList{"tvacc2.fdb", "tvacc2.ini"}));
    }
}

// ------------------------------------------------ a mark of another user

// A killed job's status with a plain file at its mark's name that cannot be
// opened (another user's, EACCES): the detail window's recovery reports it and
// leaves the mark, the status and the job's work as they are.
TEST_F(KilledRestoreTest, AMarkThatCannotBeOpenedIsNeverRemovedByTheRecovery)
{
    struct Case {
        const char *name;
        TVqDataStatus status;
        QString mark;
        QString work; // what the job's work left beside the database
    };
    const QList<Case> cases = {
        {"a restore's mark", vqdsRest, TWorkMark::FileName(TWorkMark::Restore, folder(3)),
         QStringLiteral("tvacc2.rs_")},
        {"a backup's mark", vqdsBack, TWorkMark::FileName(TWorkMark::Backup, folder(3)), QStringLiteral("tvacc2.fb_")},
    };
    const QString dir3 = local(QStringLiteral("DATA/0003"));
    const QByteArray others = "another user's";
    // Only the other user's file refuses to open; one made here opens.
    SetFileLockFaultForTests([&](const char *AStep, const QString &APath) {
        return QByteArray(AStep) == "open" && SeqFileBytes(APath) == others ? EACCES : 0;
    });
    struct FaultOff {
        ~FaultOff() { SetFileLockFaultForTests({}); }
    } faultOff;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        session->SetDataStatus(folder(3), c.status);
        {
            QFile f(c.mark);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(others);
        }
        ASSERT_TRUE(SeqHalfCopy(dir3 + QStringLiteral("/tvacc2.fdb"), dir3 + QLatin1Char('/') + c.work));
        const QStringList before = SeqTreeEntries(dir3);
        sink.clear();
        ui.detailStatusClear = true;
        focus(folder(3));
        TDataSentakuDetail(*session).Run();
        EXPECT_EQ(status(folder(3)), int(c.status));
        EXPECT_EQ(SeqFileBytes(c.mark), others);
        EXPECT_EQ(SeqTreeEntries(dir3), before);
        ASSERT_GE(sink.count(), 1);
        EXPECT_TRUE(sink.entries().first().text.startsWith(KrMarkError + QStringLiteral("\r") + c.mark))
            << texts().join(QLatin1Char('|')).toStdString();
        ASSERT_TRUE(QFile::remove(c.mark));
        ASSERT_TRUE(QFile::remove(dir3 + QLatin1Char('/') + c.work));
    }
}
