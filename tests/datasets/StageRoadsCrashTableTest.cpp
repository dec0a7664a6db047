// The crash table of the two roads that make data sets beside a data set of
// the selection window: the addition of a branch (F3 on a merged data set) and
// the migration's placing of the migrated data set and its branch into a new
// row's folder. The job runs in a child that is killed right before and right
// after each of its file steps in turn (CrashSteps.h: the data folder counts);
// then a fresh program looks at the row and its start runs, and the same job
// runs again (once for each state the looks end in, CrashJobAgain). At every
// step the folder holds the data sets whole (the branch emptied, listed under
// the merged data set; the migrated data set with its branch) or none of them,
// and nothing of the job once the look is done.
#include "BooksChecks.h"
#include "ConvertStandIn.h"
#include "CrashSteps.h"
#include "DataSentakuSeqFixture.h"

#include "database/DataConvertFb30.h"
#include "datasets/DataSentakuCreate.h"
#include "datasets/DataSetStatusServices.h"
#include "datasets/GassanDataCtl.h"
#include "foundation/WorkPlace.h"
#include "platform/os/PathMap.h"

#include <QTemporaryDir>

namespace {

// Set in a child: its installation's folder and its job ("branch", "migration").
const char *SrDir = "TV_STAGEROADS_DIR";
const char *SrJob = "TV_STAGEROADS_JOB";
// The merged data set and the new row the migration fills.
constexpr int SrParentRec = 5;
constexpr int SrNewRec = 3;
const QString SrParentName = QStringLiteral("合算商事");
const QString SrBranch = QStringLiteral("005");

QString srFolder(int ARec)
{
    return QStringLiteral("X:\\DATA\\%1").arg(ARec, 4, 10, QLatin1Char('0'));
}

// The journal, the generators and the kind of a data set as a branch starts
// without them and the merged data set keeps them.
QStringList srBooks(const QString &ADb)
{
    fb::Database db;
    db.connect({ADb, QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
    return tvtest::selectRows(db, QStringLiteral("SELECT (SELECT COUNT(*) FROM SIWAKE), (SELECT COUNT(*) FROM KS_SISAN), "
                                                 "GEN_ID(SIWAKE_REC_GEN, 0), (SELECT ATEXT FROM ACCREG WHERE "
                                                 "AGROUP='基本設定' AND ACODE='合算データ区分') FROM RDB$DATABASE"));
}
// The places of a table under CI: right before and right after each rename
// onto a name outside a work name ("~…") of AFolder (the placing), right
// before the step after it, and right before the step that precedes the
// placing of an item built under a work name (the stage whole, nothing
// decided). TV_CRASHSTEPS=all runs every place.
QList<TCrashPoint> srChosenPlaces(const QList<TCrashStep> &ASteps, const QString &AFolder)
{
    const QList<TCrashPoint> all = CrashPoints(ASteps);
    if (CrashEveryPlace() || qEnvironmentVariableIsSet("TV_CRASHSTEPS"))
        return all;
    const auto underWork = [&](const QString &APath) {
        const QString rel = QDir(AFolder).relativeFilePath(APath);
        return rel.startsWith(QLatin1Char('~')) || rel.contains(QStringLiteral("/~"));
    };
    const auto placing = [&](int AStep) {
        return AStep >= 1 && AStep <= ASteps.size() && ASteps.at(AStep - 1).Op == QLatin1String("rename")
               && !underWork(ASteps.at(AStep - 1).Path2);
    };
    QList<TCrashPoint> chosen;
    for (const TCrashPoint &p : all) {
        const bool before = p.When == TCrashWhen::Before;
        if (placing(p.Step) || (before && placing(p.Step - 1))
            || (before && placing(p.Step + 1) && underWork(ASteps.at(p.Step).Path)))
            chosen << p;
    }
    return chosen;
}

const QStringList SrParentBooks{QStringLiteral("1|1|41|1")};
const QStringList SrBranchBooks{QStringLiteral("0|0|0|10")};

} // namespace

// The child: the installation in SrDir, its system database's list with it.
class StageRoadsChild : public DataSentakuSeqTest {
protected:
    void SetUp() override
    {
        if (!IsCrashStepChild())
            GTEST_SKIP() << "runs as the child of a crash-table case";
        ensureCoreApp();
        DataSentakuSeqTest::SetUp();
        InstallDataSetStatusServices();
        m_branch = qEnvironmentVariable(SrJob) == QLatin1String("branch");
        // The installation's own system database and folders in place of the fixture's.
        DM->IBDatabaseDEF.disconnect();
        PathMap::clear();
        m_root = qEnvironmentVariable(SrDir);
        PathMap::setMapping(QStringLiteral("X:"), m_root);
        m_def = local("DATA/tvaccdef2.fdb");
        ASSERT_TRUE(DM->fnAccDefConnected());
        SystemDef.ROOT = QStringLiteral("X:");
        m_folder = srFolder(m_branch ? SrParentRec : SrNewRec);
        open();
    }
    void TearDown() override
    {
        if (!IsCrashStepChild())
            return;
        UninstallDataSetStatusServices();
        DataSentakuSeqTest::TearDown();
    }
    // The job as the user starts it; true when it answered its success.
    bool runJob()
    {
        sink.clear();
        if (m_branch) {
            focus(m_folder);
            sink.queueAnswer(mrYes);
            return TDataSentakuCreate(*session).AddBranchData();
        }
        TConvertFb30Rec rec;
        rec.SelDataNo = SrNewRec;
        rec.SelDataPath = m_folder;
        rec.AppType = AppType;
        rec.Fb15Folder = QStringLiteral("X:\\cv");
        rec.Fb15InfoFile = QStringLiteral("X:\\cv\\convert_info.txt");
        return DataConvertFb30(*DM, rec, nullptr);
    }
    QString dir(const QString &ASub = QString()) const
    {
        return PathMap::toLocal(ASub.isEmpty() ? m_folder : m_folder + QLatin1Char('\\') + ASub);
    }
    // The branches the list shows under the merged data set, by folder name.
    QStringList listedBranches() const
    {
        QStringList out;
        for (const QString &path : def(QStringLiteral("SELECT PASNAME FROM CHILD_DATALIST WHERE REC=%1 ORDER BY ROWNO")
                                           .arg(SrParentRec)))
            out << winpath::ExtractFileName(path);
        return out;
    }
    // The branch folders of the merged data set: each whole and emptied, each
    // listed, the merged data set as it was, nothing else beside them.
    QStringList expectBranches()
    {
        const QString parentDb = dir() + QStringLiteral("/tvacc2.fdb");
        EXPECT_EQ(srBooks(parentDb), SrParentBooks);
        QStringList branches;
        for (const QString &name : SeqTreeEntries(dir())) {
            if (name.contains(QLatin1Char('/')) || name == QLatin1String("tvacc2.fdb") || name == QLatin1String("tvacc2.ini"))
                continue;
            if (!TGassanDataCtl::IsBranchFolderName(name)) {
                ADD_FAILURE() << name.toStdString() << " left in " << dir().toStdString();
                continue;
            }
            branches << name;
            const QString db = dir(name) + QStringLiteral("/tvacc2.fdb");
            EXPECT_TRUE(tvtest::WholeDatabase(db)) << name.toStdString();
            EXPECT_EQ(srBooks(db), SrBranchBooks) << name.toStdString();
            EXPECT_EQ(tvtest::CompanyOf(db), SrParentName);
            for (const QString &file : SeqTreeEntries(dir(name)))
                EXPECT_TRUE(file == QLatin1String("tvacc2.fdb") || file == QLatin1String("tvacc2.ini"))
                    << file.toStdString() << " left in branch " << name.toStdString();
        }
        EXPECT_EQ(listedBranches(), branches);
        return branches;
    }
    // The migrated data set and its branch whole in the new folder, or
    // neither; answers whether they are there.
    bool expectMigrated()
    {
        const QStringList entries = SeqTreeEntries(dir());
        const bool there = QFileInfo::exists(dir() + QStringLiteral("/tvacc2.fdb"));
        const QString rowName = session->GetRowRec(view->rowOf(m_folder)).Shougou;
        if (there) {
            for (const QString &name : entries)
                EXPECT_TRUE((QStringList{QStringLiteral("tvacc2.fdb"), QStringLiteral("tvacc2.ini"), SrBranch,
                                         SrBranch + QStringLiteral("/tvacc2.fdb"), SrBranch + QStringLiteral("/tvacc2.ini")})
                                .contains(name))
                    << name.toStdString() << " left in " << dir().toStdString();
            for (const QString &db : {dir() + QStringLiteral("/tvacc2.fdb"), dir(SrBranch) + QStringLiteral("/tvacc2.fdb")}) {
                EXPECT_TRUE(tvtest::WholeDatabase(db)) << db.toStdString();
                EXPECT_EQ(rows(db, QStringLiteral("SELECT MAJOR||'.'||MINOR1||'.'||MINOR2 FROM ACCVERSION")),
                          QStringList{QStringLiteral("17.0.0")});
                EXPECT_EQ(tvtest::CompanyOf(db), m_source);
            }
            EXPECT_EQ(rowName, m_source);
        } else {
            EXPECT_EQ(entries, QStringList()) << "a half migration in " << dir().toStdString();
            EXPECT_EQ(rowName, QString());
        }
        return there;
    }
    // A fresh program's look at the row and its start.
    void look()
    {
        sink.clear();
        session->RefreshRow(view->rowOf(m_folder));
        RemoveLeftWorkPlaces(SystemDef.APPTEMP);
        EXPECT_EQ(SeqTreeEntries(PathMap::toLocal(SystemDef.APPTEMP)), QStringList());
        EXPECT_EQ(sink.count(), 0) << texts().join(QLatin1Char('|')).toStdString();
    }

    bool m_branch = false;
    QString m_folder;
    QString m_source = QString::fromUtf8(qgetenv("TV_STAGEROADS_COMPANY"));
};

TEST_F(StageRoadsChild, Job)
{
    EXPECT_TRUE(runJob()) << texts().join(QLatin1Char('|')).toStdString();
}

// A fresh program: its look at the row, its start, and (CrashJobAgain) the same job again.
TEST_F(StageRoadsChild, Next)
{
    ASSERT_NO_FATAL_FAILURE(look());
    if (m_branch) {
        const QStringList before = expectBranches();
        TellCrashOutcome(QStringLiteral("branches ") + before.join(QLatin1Char(',')));
        if (!CrashJobAgain())
            return;
        EXPECT_TRUE(runJob()) << texts().join(QLatin1Char('|')).toStdString();
        ASSERT_NO_FATAL_FAILURE(look());
        EXPECT_EQ(expectBranches().size(), before.size() + 1);
        return;
    }
    const bool before = expectMigrated();
    TellCrashOutcome(before ? QStringLiteral("migrated") : QStringLiteral("no data set"));
    if (!CrashJobAgain())
        return;
    EXPECT_TRUE(runJob()) << texts().join(QLatin1Char('|')).toStdString();
    ASSERT_NO_FATAL_FAILURE(look());
    EXPECT_TRUE(expectMigrated());
}

class StageRoadsCrashTableTest : public DataSentakuSeqTest {
protected:
    void SetUp() override
    {
        ensureCoreApp();
        DataSentakuSeqTest::SetUp();
        InstallDataSetStatusServices();
        m_template = local(QStringLiteral("installation"));
        ASSERT_TRUE(QDir().mkpath(m_template + QStringLiteral("/temp")));
        ASSERT_TRUE(QDir().mkpath(m_template + QStringLiteral("/tmp")));
    }
    void TearDown() override
    {
        UninstallDataSetStatusServices();
        DataSentakuSeqTest::TearDown();
    }
    // The installation's system database: the operators and the list rows ARows.
    void systemDb(const QList<std::pair<int, QList<std::pair<const char *, QVariant>>>> &ARows)
    {
        const QString def = tvtest::TestDatabases::copyTo(QStringLiteral("tvaccdef2"), QDir(m_template + QStringLiteral("/DATA")));
        exec(def, QStringLiteral("INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME) VALUES (1, 12, '担当者一')"));
        for (const auto &[rec, more] : ARows) {
            QList<std::pair<const char *, QVariant>> all{{"GROUPID", 1}, {"REC", rec}, {"PASNAME", srFolder(rec)}};
            all << more;
            insertList(def, "DATALIST", all);
        }
    }
    // The merged data set with a journal line, listed without branches.
    void branchInstallation()
    {
        ASSERT_NO_FATAL_FAILURE(dataSet(SrParentRec, "合算商事"));
        const QString db = local(QStringLiteral("DATA/0005/tvacc2.fdb"));
        tvtest::SetCompany(db, SrParentName);
        exec(db, QStringLiteral("UPDATE OR INSERT INTO ACCREG (AGROUP,ACODE,ATYPE,ATEXT) VALUES "
                                "('基本設定','合算データ区分','整数','1') MATCHING (AGROUP,ACODE)"));
        exec(db, QStringLiteral("INSERT INTO SIWAKE (REC) VALUES (1)"));
        exec(db, QStringLiteral("INSERT INTO KS_SISAN (REC) VALUES (1)"));
        exec(db, QStringLiteral("SET GENERATOR SIWAKE_REC_GEN TO 41"));
        ASSERT_EQ(srBooks(db), SrParentBooks);
        ASSERT_TRUE(CopyFolderTree(local(QStringLiteral("DATA/0005")), m_template + QStringLiteral("/DATA/0005")));
        systemDb({{SrParentRec,
                   {{"ENTTEXT", SrParentName}, {"SHOUGOU", SrParentName}, {"VER_MAJOR", 17},
                    {"VER_TEXT", QStringLiteral("17.0.0")}, {"GASSAN", int(GassanMerged)}}}});
    }
    // The converter's export of a small data set with one branch, the
    // templates, and the new row's empty folder, listed without a name.
    void migrationInstallation()
    {
        const QString source = tvtest::ConvertStandIn::createSourceDataSet(QDir(local(QStringLiteral("source"))), 20);
        m_company = tvtest::CompanyOf(source);
        tvtest::ConvertInfoFile info;
        info.sqlcount = tvtest::ConvertStandIn::exportDataSet(source, QDir(m_template + QStringLiteral("/cv")));
        info.branchData = {QStringLiteral("C:\\old\\data\\") + SrBranch};
        info.branchCounts = {tvtest::ConvertStandIn::exportDataSet(source, QDir(m_template + QStringLiteral("/cv/") + SrBranch))};
        tvtest::ConvertStandIn::writeInfo(QDir(m_template + QStringLiteral("/cv")), info);
        tvtest::ConvertStandIn::installTemplates(m_template);
        ASSERT_TRUE(QDir().mkpath(m_template + QStringLiteral("/DATA/0003")));
        systemDb({{SrNewRec, {{"ENTTEXT", QString()}, {"SHOUGOU", QString()}}}});
    }
    QString prepare(const QString &AName)
    {
        const QString dir = m_points.filePath(AName);
        EXPECT_TRUE(CopyFolderTree(m_template, dir));
        return dir;
    }
    TCrashChild child(const QString &ATest, const QString &ADir, const QString &AJob) const
    {
        const QString folder = ADir + QStringLiteral("/DATA/%1").arg(AJob == QLatin1String("branch") ? SrParentRec : SrNewRec, 4, 10,
                                                                       QLatin1Char('0'));
        TCrashChild c{QStringLiteral("StageRoadsChild.") + ATest,
                      {folder},
                      {{QString::fromLatin1(SrDir), ADir},
                       {QString::fromLatin1(SrJob), AJob},
                       {QStringLiteral("TV_STAGEROADS_COMPANY"), m_company},
                       {QStringLiteral("TMPDIR"), ADir + QStringLiteral("/tmp")}}};
        c.Watch = QStringList{ADir + QStringLiteral("/DATA")}; // the list too
        return c;
    }
    // The job killed at each of its places, each followed by a fresh program,
    // side by side a batch at a time.
    void runTable(const QString &AJob)
    {
        const QString ref = prepare(QStringLiteral("ref"));
        const QList<TCrashStep> steps = CrashStepsOf(child(QStringLiteral("Job"), ref, AJob));
        ASSERT_FALSE(HasFailure());
        ASSERT_GE(steps.size(), 5);
        const QList<TCrashPoint> points = srChosenPlaces(steps, child(QStringLiteral("Job"), ref, AJob).Roots.first());
        ASSERT_GE(points.size(), 3);
        ASSERT_TRUE(QDir(ref).removeRecursively());
        const qsizetype batch = 3 * std::min(QThread::idealThreadCount(), 8);
        for (qsizetype from = 0; from < points.size(); from += batch) {
            QList<TCrashChild> killed, next;
            QStringList dirs;
            for (qsizetype i = from; i < std::min(points.size(), from + batch); ++i) {
                dirs << prepare(points[i].Name());
                killed << child(QStringLiteral("Job"), dirs.constLast(), AJob).killedAt(points[i]);
                next << child(QStringLiteral("Next"), dirs.constLast(), AJob);
            }
            const QList<TCrashRun> killedRuns = RunCrashChildren(killed);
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
            }
        }
    }

    QString m_template;
    QString m_company;
    QTemporaryDir m_points{CrashPlacesBase() + QStringLiteral("/stage-roads-XXXXXX")};
    QStringList m_seen;
};

TEST_F(StageRoadsCrashTableTest, ABranchAdditionKilledAtAnyStep)
{
    ASSERT_NO_FATAL_FAILURE(branchInstallation());
    runTable(QStringLiteral("branch"));
}

TEST_F(StageRoadsCrashTableTest, TheMigrationsPlacingKilledAtAnyStep)
{
    ASSERT_NO_FATAL_FAILURE(migrationInstallation());
    runTable(QStringLiteral("migration"));
}
