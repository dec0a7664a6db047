// A paste (F2 of the selection window, and of the shared areas' window) run
// in a child process that is killed right before and right after each of its
// file steps, onto a data set, onto a branch of a merged data set and onto a
// shared area: a fresh program's look, its start and the same paste again (once
// for each state the looks end in)
// find the destination whole with the old or the new company, the rows
// showing it, and nothing of the job left.
#include "BooksChecks.h"
#include "CrashSteps.h"
#include "DataSentakuSeqFixture.h"

#include "database/BackupEngine.h"
#include "datasets/DataSentakuCopyPaste.h"
#include "datasets/GassanDataCtl.h"
#include "datasets/ServerAreaList.h"
#include "datasets/ServerAreaPaste.h"
#include "foundation/WorkPlace.h"
#include "platform/os/PathMap.h"

#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Set in a child: the installation it works on, and what it does there:
// "paste" (the paste, killed at a step) or "next" (a fresh program's look,
// its start and the same paste again).
const char *KpDir = "TV_KILLED_PASTE_DIR";
const char *KpPhase = "TV_KILLED_PASTE_PHASE";

const QString KpOld = QStringLiteral("先の会社");
const QString KpNew = QStringLiteral("元の会社");
const QString KpShare = QStringLiteral("S:\\zovizavidiv2");

// The names in a folder (not below it), sorted.
QStringList kpNames(const QString &ALocal)
{
    return QDir(ALocal).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class KilledPasteTest : public DataSentakuSeqTest {
protected:
    enum class Road { DataSet, Branch, Area };

    void SetUp() override
    {
        DataSentakuSeqTest::SetUp();
        SetDeletableRoots({QStringLiteral("X:\\"), QStringLiteral("S:\\")});
    }

    // ------------------------------------------------------ the installation

    // A data set in the local sub-folder ASub (AFolder in Windows form) whose
    // books hold the company ACompany and the merge kind AKind, with its
    // information file.
    void kpDataSet(const QString &ASub, const QString &AFolder, const QString &AName, const QString &ACompany,
                   std::uint8_t AKind)
    {
        ASSERT_TRUE(QDir(m_root).mkpath(ASub));
        copyDb("tvacc2", ASub.toLatin1().constData());
        tvtest::SetCompany(local(ASub + QStringLiteral("/tvacc2.fdb")), ACompany);
        TGassanDataCtl ctl(DM);
        ctl.setParentAccDataPath(AFolder);
        ctl.SetGassanDataKbn(AKind, AKind == GassanMerged ? 2 : 0);
        TDataInfomation w;
        TDataInfomationRec info;
        ASSERT_EQ(w.GetDataInfoRec(AFolder, info), 1);
        info.Status = vqdsNone;
        info.DataListName = AName;
        info.GassanDataKbn = AKind;
        w.WriteIniFile(AFolder, DataIniSectionInfo, info);
        w.WriteIniFile(AFolder, DataIniSectionStatus, info);
    }
    void prepare(Road ARoad)
    {
        ASSERT_NO_FATAL_FAILURE(kpDataSet(QStringLiteral("DATA/0001"), folder(1), QStringLiteral("元データ"), KpNew, GassanNormal));
        listRow(1, 1, folder(1), QStringLiteral("元データ"), {{"VER_MAJOR", 17}});
        switch (ARoad) {
        case Road::DataSet:
            ASSERT_NO_FATAL_FAILURE(kpDataSet(QStringLiteral("DATA/0002"), folder(2), QStringLiteral("先データ"), KpOld, GassanNormal));
            listRow(1, 2, folder(2), QStringLiteral("先データ"), {{"VER_MAJOR", 17}});
            break;
        case Road::Branch:
            ASSERT_NO_FATAL_FAILURE(kpDataSet(QStringLiteral("DATA/0003"), folder(3), QStringLiteral("合算"), QStringLiteral("合算会社"), GassanMerged));
            listRow(1, 3, folder(3), QStringLiteral("合算"), {{"VER_MAJOR", 17}, {"GASSAN", int(GassanMerged)}});
            for (int b : {1, 2}) {
                const QString name = b == 1 ? QStringLiteral("本店") : QStringLiteral("支店");
                ASSERT_NO_FATAL_FAILURE(kpDataSet(QStringLiteral("DATA/0003/%1").arg(b, 3, 10, QLatin1Char('0')), branch(b),
                                                  name, b == 1 ? QStringLiteral("本店会社") : KpOld, GassanBranch));
                insert("CHILD_DATALIST", {{"REC", 3}, {"ROWNO", b}, {"GROUPID", 1}, {"PASNAME", branch(b)},
                                          {"ENTTEXT", name}, {"SHOUGOU", b == 1 ? QStringLiteral("本店会社") : KpOld},
                                          {"GASSAN", int(GassanBranch)}});
            }
            break;
        case Road::Area:
            for (const auto &[sub, company] : {std::pair{QStringLiteral("sv0001"), KpNew}, std::pair{QStringLiteral("sv0005"), KpOld}}) {
                ASSERT_NO_FATAL_FAILURE(kpDataSet(QStringLiteral("server/zovizavidiv2/") + sub, area(sub), company, company, GassanNormal));
            }
            ReadServerAreaList(*DM, vqrmDir, areaArgs());
            break;
        }
    }
    static QString branch(int ARow) { return folder(3) + QStringLiteral("\\%1").arg(ARow, 3, 10, QLatin1Char('0')); }
    static QString area(const QString &ASub) { return KpShare + QLatin1Char('\\') + ASub; }
    static TServerListReadArgs areaArgs()
    {
        TServerListReadArgs args;
        args.KyoyuDataPath = KpShare;
        return args;
    }
    // The destination's folder (Windows form), its books and the roots whose
    // file steps count.
    static QString dest(Road ARoad)
    {
        return ARoad == Road::DataSet ? folder(2) : ARoad == Road::Branch ? branch(2) : area(QStringLiteral("sv0005"));
    }
    static QString source(Road ARoad) { return ARoad == Road::Area ? area(QStringLiteral("sv0001")) : folder(1); }
    static QString db(const QString &AFolder) { return PathMap::toLocal(AFolder + QStringLiteral("\\tvacc2.fdb")); }
    // The folders of the installation ADir whose file steps count.
    static QStringList rootsOf(const QString &ADir, Road ARoad)
    {
        return {QDir(ADir).filePath(ARoad == Road::Area ? QStringLiteral("server") : QStringLiteral("DATA")),
                QDir(ADir).filePath(QStringLiteral("temp"))};
    }

    // Makes this process work on the installation ADir, as a program started
    // there does.
    void usePrepared(const QString &ADir)
    {
        session.reset();
        view.reset();
        DestroyDataModule();
        m_root = ADir;
        m_def = local(QStringLiteral("DATA/tvaccdef2.fdb"));
        PathMap::setMapping(QStringLiteral("X:"), m_root);
        PathMap::setMapping(QStringLiteral("S:"), local(QStringLiteral("server")));
        CreateDataModule();
        ASSERT_TRUE(DM->fnAccDefConnected());
    }

    // ------------------------------------------------------------ the paste

    // The paste as its window runs it: F2 on the source, F2 on the destination.
    void paste(Road ARoad)
    {
        SeqListBoxes boxes; // the comparison's agreement
        if (ARoad == Road::Area) {
            // The shared areas' window: the source's mark and status, then the paste.
            TWorkMark mark(TWorkMark::Copy, source(ARoad));
            ASSERT_TRUE(mark.Take().Free());
            ASSERT_TRUE(ClaimDataStatus(*DM, vqatSA, source(ARoad), vqdsCopy, false));
            TServerListRead read = ReadServerAreaList(*DM, vqrmDataBase, areaArgs());
            TDataSentakuListCtl list(DM);
            list.setAppType(vqatSA);
            list.setDataListMode(vqdlKyoyuList);
            TServerAreaPaste areaPaste(*DM, list, vqatSA);
            TServerAreaPaste::TJob job;
            for (TDataSentakuRec &e : read.DataList) {
                if (e.Data.DataPath == source(ARoad)) {
                    job.SourceEntry = e;
                    job.CopyData = e.Data;
                    job.CopyData.DataListName = ServerCopyListName(e.Data.DataListName);
                }
                if (e.Data.DataPath == dest(ARoad))
                    job.DestEntry = &e;
            }
            ASSERT_NE(job.DestEntry, nullptr);
            job.SourcePath = source(ARoad);
            job.DestPath = dest(ARoad);
            EXPECT_EQ(areaPaste.Paste(job), 1) << texts().join(QLatin1Char('|')).toStdString();
            return;
        }
        open();
        TDataSentakuCopyPaste copy(*session);
        focus(source(ARoad));
        ASSERT_TRUE(copy.Run()) << texts().join(QLatin1Char('|')).toStdString();
        focus(dest(ARoad));
        EXPECT_TRUE(copy.Run()) << texts().join(QLatin1Char('|')).toStdString();
    }

    // A fresh program's looks: its start and the selection dialog's list
    // read (no refresh of a row), or the shared areas' list update.
    void look(Road ARoad)
    {
        if (ARoad == Road::Area) {
            ReadServerAreaList(*DM, vqrmDir, areaArgs());
            ReadServerAreaList(*DM, vqrmDataBase, areaArgs());
            return;
        }
        ClearKilledWorkBelow(*DM, QStringLiteral("X:\\DATA"));
        open();
        session->LoadDataList(true);
        view->DisplayDataList(-1);
    }

    // The destination whole with AOld's or the new company, its row showing
    // it, the statuses back and nothing of the job left.
    void expectWhole(Road ARoad, bool ANewOnly)
    {
        const QString destDb = db(dest(ARoad));
        ASSERT_TRUE(tvtest::WholeDatabase(destDb)) << destDb.toStdString();
        const QString company = tvtest::CompanyOf(destDb);
        if (ANewOnly)
            EXPECT_EQ(company, KpNew);
        else
            EXPECT_TRUE(company == KpOld || company == KpNew) << company.toStdString();
        const QString table = ARoad == Road::Area ? QStringLiteral("SERVERDATALIST")
                              : ARoad == Road::Branch ? QStringLiteral("CHILD_DATALIST")
                                                      : QStringLiteral("DATALIST");
        EXPECT_EQ(def(QStringLiteral("SELECT SHOUGOU FROM %1 WHERE GROUPID=1 AND PASNAME='%2'").arg(table, dest(ARoad))),
                  QStringList{company});
        for (const QString &f : {source(ARoad), dest(ARoad)})
            EXPECT_EQ(status(f), int(vqdsNone)) << f.toStdString();
        const QStringList dataSet{QStringLiteral("tvacc2.fdb"), QStringLiteral("tvacc2.ini")};
        EXPECT_EQ(kpNames(PathMap::toLocal(source(ARoad))), dataSet);
        EXPECT_EQ(kpNames(PathMap::toLocal(dest(ARoad))), dataSet);
        switch (ARoad) {
        case Road::DataSet:
            EXPECT_EQ(kpNames(local(QStringLiteral("DATA"))), (QStringList{"0001", "0002", "tvaccdef2.fdb"}));
            break;
        case Road::Branch:
            EXPECT_EQ(kpNames(local(QStringLiteral("DATA"))), (QStringList{"0001", "0003", "tvaccdef2.fdb"}));
            EXPECT_EQ(kpNames(local(QStringLiteral("DATA/0003"))), (QStringList{"001", "002", "tvacc2.fdb", "tvacc2.ini"}));
            EXPECT_EQ(def(QStringLiteral("SELECT ROWNO, PASNAME FROM CHILD_DATALIST WHERE GROUPID=1 AND REC=3 ORDER BY ROWNO")),
                      (QStringList{QStringLiteral("1|") + branch(1), QStringLiteral("2|") + branch(2)}));
            break;
        case Road::Area:
            EXPECT_EQ(kpNames(local(QStringLiteral("server/zovizavidiv2"))), (QStringList{"sv0001", "sv0005"}));
            EXPECT_EQ(def(QStringLiteral("SELECT PASNAME FROM SERVERDATALIST WHERE GROUPID=1 ORDER BY PASNAME")),
                      (QStringList{area(QStringLiteral("sv0001")), area(QStringLiteral("sv0005"))}));
            break;
        }
    }

    // The body of a child: the paste to be killed, or the next program.
    void child(Road ARoad)
    {
        ASSERT_NO_FATAL_FAILURE(usePrepared(qEnvironmentVariable(KpDir)));
        if (qEnvironmentVariable(KpPhase) == QLatin1String("paste")) {
            paste(ARoad); // killed at the step its case names, or run to its end
            return;
        }
        SCOPED_TRACE("the look after the kill");
        ASSERT_NO_FATAL_FAILURE(look(ARoad));
        ASSERT_NO_FATAL_FAILURE(expectWhole(ARoad, false));
        RemoveLeftWorkPlaces(SystemDef.APPTEMP); // the program's start
        EXPECT_EQ(kpNames(local(QStringLiteral("temp"))), QStringList());
        TellCrashOutcome(tvtest::CompanyOf(db(dest(ARoad))));
        if (!CrashJobAgain())
            return;
        SCOPED_TRACE("the same paste again");
        sink.clear();
        ASSERT_NO_FATAL_FAILURE(paste(ARoad));
        EXPECT_EQ(sink.count(), 0) << texts().join(QLatin1Char('|')).toStdString();
        ASSERT_NO_FATAL_FAILURE(expectWhole(ARoad, true));
    }

    // The crash table of a road: the paste killed before and after each of its
    // steps, each in an installation of its own, then the next program on it;
    // the points side by side. APlainFs: the folders on a file system without
    // an exchange of two names and without hard links (a network share), and
    // the next program on a copy of the killed one's (other inode numbers, as
    // after a remount or from another computer); under CI only the places of
    // the replacement's commit.
    void crashTable(Road ARoad, const QString &AChild, bool APlainFs = false)
    {
        ASSERT_NO_FATAL_FAILURE(prepare(ARoad));
        session.reset();
        view.reset();
        DestroyDataModule(); // the installation is copied whole and closed
        const QString reference = m_root;
        QTemporaryDir points(CrashPlacesBase() + QStringLiteral("/killed-paste-XXXXXX"));
        ASSERT_TRUE(points.isValid());
        // The children's own temporary folders (a killed one leaves its own) go with these.
        const QString childTemp = points.filePath(QStringLiteral("tmp"));
        ASSERT_TRUE(QDir().mkpath(childTemp));
        const auto childOf = [&](const QString &ADir, const char *APhase) {
            TCrashChild c{AChild,
                          rootsOf(ADir, ARoad),
                          {{QString::fromLatin1(KpDir), ADir},
                           {QString::fromLatin1(KpPhase), QString::fromLatin1(APhase)},
                           {QStringLiteral("TMPDIR"), childTemp}}};
            c.Watch = QStringList{ADir}; // its list too
            c.PlainFs = APlainFs;
            return c;
        };
        const auto copyOf = [&](const QString &AName) {
            const QString dir = points.filePath(AName);
            return CopyFolderTree(reference, dir) ? dir : QString();
        };
        const QString whole = copyOf(QStringLiteral("whole"));
        ASSERT_FALSE(whole.isEmpty());
        const QList<TCrashStep> steps = CrashStepsOf(childOf(whole, "paste"));
        ASSERT_FALSE(HasFailure());
        ASSERT_FALSE(steps.isEmpty());
        // Each child copies its source through the engine (a backup and a
        // restore): under CI only the places of the replacement's commit, on
        // either file system; TV_CRASHSTEPS=all runs every place.
        const QList<TCrashPoint> all = CrashPointsOfCommit(steps);
        ASSERT_FALSE(all.isEmpty());
        // Each point's installation is made, killed, looked at and removed in
        // turn by one of the workers.
        struct Point {
            QString error;
            TCrashRun killed, next;
            QList<TCrashRun> again; // the paste again, after the first look that ended in its state
        };
        QStringList seen;
        std::mutex seenLock;
        std::vector<Point> runs(std::size_t(all.size()));
        std::atomic<qsizetype> nextPoint{0};
        std::vector<std::thread> workers;
        for (int w = 0; w < std::max(1, std::min(QThread::idealThreadCount(), 8)); ++w)
            workers.emplace_back([&] {
                for (qsizetype k = nextPoint++; k < all.size(); k = nextPoint++) {
                    Point &p = runs[std::size_t(k)];
                    const QString dir = copyOf(all[k].Name());
                    if (dir.isEmpty()) {
                        p.error = QStringLiteral("the installation could not be copied");
                        continue;
                    }
                    p.killed = RunCrashChild(childOf(dir, "paste").killedAt(all[k]));
                    const QString moved = dir + QStringLiteral("-moved");
                    if (APlainFs && !CopyAsMounted(dir, moved)) {
                        p.error = QStringLiteral("the installation could not be copied");
                        continue;
                    }
                    const TCrashChild next = childOf(APlainFs ? moved : dir, "next");
                    p.next = RunCrashChild(next);
                    QList<TCrashChild> again;
                    {
                        const std::lock_guard hold(seenLock);
                        again = CrashJobsAgain({next}, {p.next}, seen);
                    }
                    for (const TCrashChild &c : again)
                        p.again << RunCrashChild(c);
                    QDir(dir).removeRecursively();
                    QDir(moved).removeRecursively();
                }
            });
        for (std::thread &w : workers)
            w.join();
        for (const Point &p : runs) {
            SCOPED_TRACE(p.killed.Child.pointText(steps).toStdString());
            EXPECT_TRUE(p.error.isEmpty()) << p.error.toStdString();
            ExpectKilledAt(p.killed, steps);
            ExpectCrashChildPassed(p.next);
            for (const TCrashRun &again : p.again) {
                SCOPED_TRACE("the same paste again");
                ExpectCrashChildPassed(again);
            }
        }
    }
};

TEST_F(KilledPasteTest, DataSetChild)
{
    TV_CRASHSTEP_CHILD_ONLY();
    child(Road::DataSet);
}

TEST_F(KilledPasteTest, BranchChild)
{
    TV_CRASHSTEP_CHILD_ONLY();
    child(Road::Branch);
}

TEST_F(KilledPasteTest, AreaChild)
{
    TV_CRASHSTEP_CHILD_ONLY();
    child(Road::Area);
}

TEST_F(KilledPasteTest, OntoADataSetKilledAtAnyStep)
{
    crashTable(Road::DataSet, QStringLiteral("KilledPasteTest.DataSetChild"));
}

// A data set on a share: no exchange of two names, no second names of a
// file, and the look from another mount of it.
TEST_F(KilledPasteTest, OntoADataSetOnAShareKilledAtItsCommit)
{
    crashTable(Road::DataSet, QStringLiteral("KilledPasteTest.DataSetChild"), true);
}

TEST_F(KilledPasteTest, OntoABranchKilledAtAnyStep)
{
    crashTable(Road::Branch, QStringLiteral("KilledPasteTest.BranchChild"));
}

TEST_F(KilledPasteTest, OntoAnAreaKilledAtAnyStep)
{
    crashTable(Road::Area, QStringLiteral("KilledPasteTest.AreaChild"));
}

// ------------------------------------------- what an older program left

// The copies an older program's paste kept beside its destination when it
// was killed (it renamed the destination to "<folder>.ol_" and its copy
// "<folder>.cp_" in, a branch's database to "tvacc2.ol_", and put a failed
// copy aside as "<folder>.bad"): the look puts the whole data set back at its
// name, the rows show it and its status 7 goes; the copies go, never the only
// whole one, and none of them is taken for a branch or an area.
TEST_F(KilledPasteTest, TheLookPutsBackWhatAnOlderProgramsPasteKept)
{
    struct Case {
        const char *name;
        Road road;
        std::function<void()> plant;
        QString company; // of the data set at its name afterwards
    };
    const auto moveAside = [](const QString &AFrom, const QString &ATo) { ASSERT_TRUE(QDir().rename(AFrom, ATo)); };
    const auto pasting = [](const QString &AFolder) {
        TDataInfomation w;
        w.WriteIniFileDataStatus(AFolder, vqdsPaste);
    };
    const QList<Case> cases = {
        {"a data set moved aside, its copy half made", Road::DataSet,
         [&] {
             pasting(folder(2));
             moveAside(local("DATA/0002"), local("DATA/0002.ol_"));
             ASSERT_TRUE(QDir().mkpath(local("DATA/0002.cp_")));
             ASSERT_TRUE(SeqHalfCopy(local("DATA/0001/tvacc2.fdb"), local("DATA/0002.cp_/tvacc2.fdb")));
         },
         KpOld},
        {"a data set moved aside, the copy put aside again", Road::DataSet,
         [&] {
             pasting(folder(2));
             moveAside(local("DATA/0002"), local("DATA/0002.ol_"));
             ASSERT_TRUE(CopyFolderTree(local("DATA/0001"), local("DATA/0002.bad")));
         },
         KpOld},
        {"the copy in place, the old data set still kept", Road::DataSet,
         [&] {
             pasting(folder(2));
             moveAside(local("DATA/0002"), local("DATA/0002.ol_"));
             ASSERT_TRUE(CopyFolderTree(local("DATA/0001"), local("DATA/0002")));
             pasting(folder(2));
         },
         KpNew},
        {"a branch's database kept aside, its copy's folder half made", Road::Branch,
         [&] {
             pasting(branch(2));
             moveAside(local("DATA/0003/002/tvacc2.fdb"), local("DATA/0003/002/tvacc2.ol_"));
             ASSERT_TRUE(QDir().mkpath(local("DATA/0003/002.cp_")));
             ASSERT_TRUE(QFile::copy(local("DATA/0001/tvacc2.fdb"), local("DATA/0003/002.cp_/tvacc2.fdb")));
         },
         KpOld},
        {"an area moved aside, its copy half made", Road::Area,
         [&] {
             pasting(area(QStringLiteral("sv0005")));
             moveAside(local("server/zovizavidiv2/sv0005"), local("server/zovizavidiv2/sv0005.ol_"));
             ASSERT_TRUE(QDir().mkpath(local("server/zovizavidiv2/sv0005.cp_")));
             ASSERT_TRUE(SeqHalfCopy(local("server/zovizavidiv2/sv0001/tvacc2.fdb"),
                                     local("server/zovizavidiv2/sv0005.cp_/tvacc2.fdb")));
         },
         KpOld},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const char *table : {"DATALIST", "CHILD_DATALIST", "SERVERDATALIST", "CHILD_SERVERDATALIST"})
            exec(m_def, QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        for (const QString &dir : {local(QStringLiteral("DATA")), local(QStringLiteral("server/zovizavidiv2"))})
            for (const QString &name : kpNames(dir)) {
                if (name != QLatin1String("tvaccdef2.fdb")) {
                    ASSERT_TRUE(RemoveFolderTree(QDir(dir).filePath(name)));
                }
            }
        ASSERT_NO_FATAL_FAILURE(prepare(c.road));
        ASSERT_NO_FATAL_FAILURE(c.plant());
        sink.clear();
        ASSERT_NO_FATAL_FAILURE(look(c.road));
        ASSERT_NO_FATAL_FAILURE(expectWhole(c.road, false));
        EXPECT_EQ(tvtest::CompanyOf(db(dest(c.road))), c.company);
        EXPECT_EQ(sink.count(), 0) << texts().join(QLatin1Char('|')).toStdString();
    }
}
