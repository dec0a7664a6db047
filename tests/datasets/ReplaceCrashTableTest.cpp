// The crash table of the roads that replace a data set through a restore:
// the selection dialog's restore (onto a data set, onto an empty row) and the
// detail window's rebuild (in place, on a work copy). The job runs in a child
// that is killed right before and right after each of its file steps in turn
// (CrashSteps.h: the data folder and the work folder count); then a fresh
// program looks at the row, starts, and runs the same job again (once for
// each state the looks end in, CrashJobAgain); after a killed rebuild, one
// look alone comes first (the program's start, the dialog's list read or the
// detail window, in turns over the places). At every
// step the data set at its name is whole and holds the old or the new company,
// the row shows it, and nothing of the job is left once the look is done.
#include "BooksChecks.h"
#include "CrashSteps.h"
#include "DataSentakuSeqFixture.h"
#include "RebuildRun.h"

#include "datasets/DataSentakuBackupRestore.h"
#include "datasets/DataSentakuDetail.h"
#include "foundation/WorkPlace.h"
#include "platform/os/PathMap.h"

#include <QTemporaryDir>

namespace {

// Set in a child: its installation's folder and its job ("restore <rec>",
// "rebuild <form>"), as the cases below name them.
const char *CtDir = "TV_CRASHTABLE_DIR";
const char *CtJob = "TV_CRASHTABLE_JOB";
// The look that comes alone after a killed rebuild: "start", "list" or "detail".
const char *CtLook = "TV_CRASHTABLE_LOOK";
const QString CtLooks[] = {QStringLiteral("start"), QStringLiteral("list"), QStringLiteral("detail")};
const QString CtOld = QStringLiteral("旧会社商事");
const QString CtNew = QStringLiteral("新会社商事");
// The data set a restore writes onto (it holds the old company) and the
// empty row; a rebuild rebuilds the data set.
constexpr int CtDataSetRec = 3;
constexpr int CtEmptyRec = 2;

} // namespace

// The child: one installation in CtDir (its data folder, work folder and
// backup), its list in the child's own system database.
class CrashTableChild : public DataSentakuSeqTest {
protected:
    void SetUp() override
    {
        if (!IsCrashStepChild())
            GTEST_SKIP() << "runs as the child of a crash-table case";
        ensureCoreApp();
        DataSentakuSeqTest::SetUp();
        const QStringList job = qEnvironmentVariable(CtJob).split(QLatin1Char(' '));
        ASSERT_EQ(job.size(), 2);
        m_restore = job.first() == QLatin1String("restore");
        const int rec = m_restore ? job.last().toInt() : CtDataSetRec;
        m_form = m_restore ? 0 : job.last().toInt();
        m_hadOld = rec == CtDataSetRec;
        PathMap::setMapping(QStringLiteral("W:"), qEnvironmentVariable(CtDir));
        SystemDef.APPDATA = QStringLiteral("W:\\");
        SystemDef.APPTEMP = QStringLiteral("W:\\temp");
        m_folder = QStringLiteral("W:\\DATA\\%1").arg(rec, 4, 10, QLatin1Char('0'));
        listRow(1, rec, m_folder, m_hadOld ? CtOld : QString());
        open();
    }
    void TearDown() override
    {
        if (IsCrashStepChild())
            DataSentakuSeqTest::TearDown();
    }
    // The job as the user starts it; true when it answered its success.
    bool runJob()
    {
        sink.clear();
        if (!m_restore)
            return krRebuild(*DM, m_folder, m_form, {}) && texts().join(QLatin1Char('|')) == KrRebuilt;
        SeqListBoxes boxes; // agreed, when the data sets differ
        focus(m_folder);
        return TDataSentakuBackupRestore(*session).Restore(QStringLiteral("W:\\bk"), false) == 1;
    }
    // The data set as the row and the folder show it: whole and of the old or
    // the new company (AOnly: that one, after a job that checked its result
    // itself), the row naming it, and nothing else of the job beside it nor in
    // the work folder.
    void expectShown(const QString &AOnly = QString())
    {
        const QString dir = PathMap::toLocal(m_folder);
        const QString db = dir + QStringLiteral("/tvacc2.fdb");
        const QString rowCompany = session->GetRowRec(view->rowOf(m_folder)).Shougou;
        QStringList allowed{QStringLiteral("tvacc2.fdb"), QStringLiteral("tvacc2.ini")};
        if (QFileInfo::exists(db)) {
            if (AOnly.isEmpty()) {
                EXPECT_TRUE(tvtest::WholeDatabase(db));
            }
            const QString company = tvtest::CompanyOf(db);
            if (!AOnly.isEmpty())
                EXPECT_EQ(company, AOnly);
            else if (m_restore && !m_hadOld)
                EXPECT_EQ(company, CtNew);
            else
                EXPECT_TRUE(company == CtOld || (m_restore && company == CtNew)) << company.toStdString();
            EXPECT_EQ(rowCompany, company);
            EXPECT_EQ(status(m_folder), int(vqdsNone));
        } else {
            // Only a restore onto the empty row killed before its commit.
            EXPECT_TRUE(m_restore && !m_hadOld && AOnly.isEmpty());
            EXPECT_EQ(rowCompany, QString());
        }
        const QStringList left = SeqTreeEntries(dir);
        for (const QString &name : left)
            EXPECT_TRUE(allowed.contains(name)) << name.toStdString() << " left in " << dir.toStdString();
        EXPECT_EQ(SeqTreeEntries(PathMap::toLocal(SystemDef.APPTEMP)), QStringList());
        EXPECT_EQ(sink.count(), 0) << texts().join(QLatin1Char('|')).toStdString();
    }

    bool m_restore = false;
    bool m_hadOld = false;
    int m_form = 0;
    QString m_folder;
};

TEST_F(CrashTableChild, Job)
{
    EXPECT_TRUE(runJob()) << texts().join(QLatin1Char('|')).toStdString();
}

// A fresh program: its look at the row, its start, and (CrashJobAgain) the same job again.
TEST_F(CrashTableChild, Next)
{
    if (!m_restore) {
        // One look alone finishes what the killed rebuild left: nothing of
        // it stays beside the data set, and its status is back.
        const QString look = qEnvironmentVariable(CtLook);
        SCOPED_TRACE("the look alone: " + look.toStdString());
        if (look == CtLooks[0]) {
            ClearKilledWorkBelow(*DM, QStringLiteral("W:\\DATA"));
        } else if (look == CtLooks[1]) {
            session->LoadDataList(true);
        } else {
            focus(m_folder);
            TDataSentakuDetail(*session).Run();
        }
        const QString dir = PathMap::toLocal(m_folder);
        EXPECT_EQ(SeqTreeEntries(dir), (QStringList{"tvacc2.fdb", "tvacc2.ini"}));
        EXPECT_EQ(status(m_folder), int(vqdsNone));
        EXPECT_TRUE(tvtest::WholeDatabase(dir + QStringLiteral("/tvacc2.fdb")));
        EXPECT_EQ(sink.count(), 0) << texts().join(QLatin1Char('|')).toStdString();
    }
    session->RefreshRow(view->rowOf(m_folder));
    RemoveLeftWorkPlaces(SystemDef.APPTEMP);
    ASSERT_NO_FATAL_FAILURE(expectShown());
    const QString before = QFileInfo::exists(PathMap::toLocal(m_folder) + QStringLiteral("/tvacc2.fdb"))
                               ? tvtest::CompanyOf(PathMap::toLocal(m_folder) + QStringLiteral("/tvacc2.fdb"))
                               : QString();
    TellCrashOutcome(before.isEmpty() ? QStringLiteral("no data set") : before);
    if (!CrashJobAgain())
        return;
    EXPECT_TRUE(runJob()) << texts().join(QLatin1Char('|')).toStdString();
    sink.clear();
    session->RefreshRow(view->rowOf(m_folder));
    ASSERT_NO_FATAL_FAILURE(expectShown(m_restore ? CtNew : before));
    EXPECT_EQ(SeqTreeEntries(PathMap::toLocal(m_folder)), (QStringList{"tvacc2.fdb", "tvacc2.ini"}));
}

class CrashTableTest : public DataSentakuSeqTest {
protected:
    void SetUp() override
    {
        ensureCoreApp();
        DataSentakuSeqTest::SetUp();
        // The installation every child starts from: the data set of the old
        // company, the backup of the new one, an empty work folder.
        ASSERT_NO_FATAL_FAILURE(dataSet(CtDataSetRec, "旧会社"));
        tvtest::SetCompany(local(QStringLiteral("DATA/0003/tvacc2.fdb")), CtOld);
        ASSERT_NO_FATAL_FAILURE(dataSet(4, "新会社"));
        tvtest::SetCompany(local(QStringLiteral("DATA/0004/tvacc2.fdb")), CtNew);
        ASSERT_NO_FATAL_FAILURE(backUpRow(4));
        m_template = local(QStringLiteral("installation"));
        ASSERT_TRUE(CopyFolderTree(local(QStringLiteral("DATA/0003")), m_template + QStringLiteral("/DATA/0003")));
        ASSERT_TRUE(CopyFolderTree(local(QStringLiteral("bk")), m_template + QStringLiteral("/bk")));
        ASSERT_TRUE(QDir().mkpath(m_template + QStringLiteral("/temp")));
        ASSERT_TRUE(QDir().mkpath(m_template + QStringLiteral("/tmp")));
    }
    // A copy of the installation for one child, and the child in it (its own
    // temporary files there too, since a killed one leaves them).
    QString prepare(const QString &AName)
    {
        const QString dir = m_points.filePath(AName);
        EXPECT_TRUE(CopyFolderTree(m_template, dir));
        return dir;
    }
    static TCrashChild child(const QString &ATest, const QString &ADir, const QString &AJob, bool APlainFs = false,
                             const QString &ALook = QString())
    {
        TCrashChild c{QStringLiteral("CrashTableChild.") + ATest,
                      {ADir + QStringLiteral("/DATA"), ADir + QStringLiteral("/temp")},
                      {{QString::fromLatin1(CtDir), ADir},
                       {QString::fromLatin1(CtJob), AJob},
                       {QString::fromLatin1(CtLook), ALook},
                       {QStringLiteral("TMPDIR"), ADir + QStringLiteral("/tmp")}}};
        c.Watch = QStringList{ADir}; // its list too
        c.PlainFs = APlainFs;
        return c;
    }
    // The job killed at each of its steps, each followed by a fresh program,
    // side by side a batch at a time (a batch's installations then go: each
    // holds a data set or two and a killed program's files). APlainFs: the
    // folders on a file system without an exchange of two names and without
    // hard links (a network share), the fresh program on a copy of the killed
    // one's (other inode numbers, as after a remount or from another
    // computer); under CI only the places of the replacement's commit.
    void runTable(const QString &AJob, bool APlainFs = false)
    {
        const QString ref = prepare(QStringLiteral("ref"));
        const QList<TCrashStep> steps = CrashStepsOf(child(QStringLiteral("Job"), ref, AJob, APlainFs));
        ASSERT_TRUE(QDir(ref).removeRecursively());
        ASSERT_FALSE(HasFailure());
        ASSERT_GE(steps.size(), 10);
        const QList<TCrashPoint> points = APlainFs ? CrashPointsOfCommit(steps) : CrashPoints(steps);
        ASSERT_FALSE(points.isEmpty());
        const qsizetype batch = 3 * std::min(QThread::idealThreadCount(), 8);
        for (qsizetype from = 0; from < points.size(); from += batch) {
            QList<TCrashChild> killed, next;
            QStringList dirs;
            for (qsizetype i = from; i < std::min(points.size(), from + batch); ++i) {
                dirs << prepare(points[i].Name());
                killed << child(QStringLiteral("Job"), dirs.constLast(), AJob, APlainFs).killedAt(points[i]);
                const QString looked = APlainFs ? dirs.constLast() + QStringLiteral("-moved") : dirs.constLast();
                next << child(QStringLiteral("Next"), looked, AJob, APlainFs, CtLooks[i % qsizetype(std::size(CtLooks))]);
            }
            const QList<TCrashRun> killedRuns = RunCrashChildren(killed);
            for (const QString &dir : APlainFs ? dirs : QStringList())
                EXPECT_TRUE(CopyAsMounted(dir, dir + QStringLiteral("-moved")));
            const QList<TCrashRun> nextRuns = RunCrashChildren(next);
            for (const TCrashRun &again : RunCrashChildren(CrashJobsAgain(next, nextRuns, m_seen))) {
                SCOPED_TRACE("the same job again in " + again.Child.Env.first().second.toStdString());
                ExpectCrashChildPassed(again);
            }
            for (qsizetype i = 0; i < killedRuns.size(); ++i) {
                SCOPED_TRACE(killedRuns[i].Child.pointText(steps).toStdString());
                ExpectKilledAt(killedRuns[i], steps);
                ExpectCrashChildPassed(nextRuns[i]);
                EXPECT_TRUE(QDir(dirs[i]).removeRecursively());
                if (APlainFs) {
                    EXPECT_TRUE(QDir(dirs[i] + QStringLiteral("-moved")).removeRecursively());
                }
            }
        }
    }

    QString m_template;
    QTemporaryDir m_points{CrashPlacesBase() + QStringLiteral("/crash-table-XXXXXX")};
    QStringList m_seen; // the states the looks ended in, each met by the job again
};

// A test for each row of the table, so that each keeps well within the time
// ctest gives a test.
TEST_F(CrashTableTest, ARestoreOntoADataSetKilledAtAnyStep)
{
    runTable(QStringLiteral("restore %1").arg(CtDataSetRec));
}

TEST_F(CrashTableTest, ARestoreOntoAnEmptyRowKilledAtAnyStep)
{
    runTable(QStringLiteral("restore %1").arg(CtEmptyRec));
}

// On a share: no exchange of two names, no second names of a file, and the
// look from another mount of it.
TEST_F(CrashTableTest, ARestoreOntoADataSetOnAShareKilledAtItsCommit)
{
    runTable(QStringLiteral("restore %1").arg(CtDataSetRec), true);
}

TEST_F(CrashTableTest, ARebuildInPlaceKilledAtAnyStep)
{
    runTable(QStringLiteral("rebuild 0"));
}

TEST_F(CrashTableTest, ARebuildOnAWorkCopyKilledAtAnyStep)
{
    runTable(QStringLiteral("rebuild 1"));
}
