// A data update killed half way: the data set whole at its old or its new
// version, the safety copy kept from the moment it is whole until the update
// ends, gone at the next look at the data set's folder, start or update once
// the data set there is the one the update made, at its new version, or still
// the one it began from (the system database's after its next update), and
// the next update never run over a half-updated database.
#include "CrashSteps.h"
#include "DbUpdateGateFixture.h"
#include "SecondProgram.h"

#include "database/BackupEngine.h"
#include "database/DataSetHold.h"
#include "foundation/FileReplace.h"
#include "foundation/WorkPlace.h"
#include "platform/fb/DatabaseHeader.h"

#include <QSet>
#include <QTemporaryDir>

#include <csignal>
#include <cstdlib>
#include <iterator>
#include <unistd.h>

namespace {

// Set in a killed update's program: the installation folder and the type.
const char *KuRoot = "TV_KILLED_UPDATE_ROOT";
const char *KuType = "TV_KILLED_UPDATE_TYPE";
// Set in a crash-table child: the installation folder and its job.
const char *KcRoot = "TV_UPDATE_CRASH_ROOT";
const char *KcJob = "TV_UPDATE_CRASH_JOB";

const QString KuOld = QStringLiteral("元の値");
const QString KuNew = QStringLiteral("元の値12");
const QStringList KuOldVersions = {QStringLiteral("17.0.0")};
const QStringList KuNewVersions = {QStringLiteral("17.0.0"), QStringLiteral("17.0.1"), QStringLiteral("17.0.2")};

[[noreturn]] void kuKilled()
{
    ::kill(::getpid(), SIGKILL);
    std::abort();
}

// The installation in the local folder ARoot as a program of its own sees it.
void kuUse(const QString &ARoot)
{
    PathMap::setMapping(QStringLiteral("W:"), ARoot);
    SystemDef.IBPATHDEF = QStringLiteral("W:\\def");
    SystemDef.IBPATHDAT = QStringLiteral("W:\\dat");
    SystemDef.APPTEMP = QStringLiteral("W:\\tmp");
    SystemDef.TEMP = QStringLiteral("W:\\tmp");
}

// A fresh program's look at the data set's folder (the update's part of
// every look at its row: the list read's and the detail window's too) and
// the work folder's clean-up of every job's start.
void kuLook()
{
    FinishLeftReplacements(SystemDef.IBPATHDAT);
    BringKilledShutdownsOnline(SystemDef.IBPATHDAT);
    RemoveSafetyCopiesOfDataSet(SystemDef.IBPATHDAT);
    RemoveLeftWorkPlaces(SystemDef.APPTEMP);
}

// The look and the program's start.
void kuLookAndStart()
{
    kuLook();
    RemoveSafetyCopiesOfUpdated(*DM, SystemDef.APPTEMP);
}

// The safety copies in the work folder: the places with their backup.
QStringList kuSafetyCopies()
{
    const QDir work(PathMap::toLocal(SystemDef.APPTEMP));
    QStringList copies;
    for (const QString &name : work.entryList({QStringLiteral("~wp_*")}, QDir::Dirs | QDir::Hidden))
        if (QFileInfo(work.filePath(name + QStringLiteral("/dataup.fbk"))).isFile())
            copies << name;
    return copies;
}

} // namespace

// ------------------------------------------------ killed inside a step

class KilledUpdateTest : public TSecondProgramFixture<DbUpdateGateTest> {
protected:
    const char *secondProgramVariable() const override { return KuRoot; }
    bool ownInstallation() const override { return qEnvironmentVariableIsEmpty(KuRoot); }
    // The next update as a fresh program runs it: the version read from the
    // database, the real safety copy, the same steps.
    void updateAgain(int AType)
    {
        if (AType == 0)
            ASSERT_TRUE(DM->fnAccDefConnected());
        else
            ASSERT_TRUE(DM->fnAccDatConnected());
        TDbUpdateGate gate(*DM);
        setChangingSteps(gate, AType);
        gate.DbUpdateInit(AType);
        ASSERT_TRUE(gate.DataUpdateJikkoFlg());
        EXPECT_EQ(gate.DBVersion(), QStringLiteral("17.0.0")) << "the steps of the killed update run again, all of them";
        EXPECT_EQ(runGate(gate), 1);
        DM->IBDatabaseDAT.disconnect();
        DM->IBDatabaseDEF.disconnect();
    }
};

// The program of an update killed in the middle of its second step.
TEST_F(KilledUpdateTest, SecondProgram)
{
    kuUse(qEnvironmentVariable(KuRoot));
    const int type = qEnvironmentVariableIntValue(KuType);
    TDbUpdateGate gate(*DM);
    setChangingSteps(gate, type, []() -> bool { kuKilled(); });
    gate.DbUpdateInit(type, QStringLiteral("17.0.0"));
    runGate(gate);
    ADD_FAILURE() << "not killed";
}

// An update of each database killed in its second step, once the first step
// and half the second are done: the kill keeps the safety copy. The data set
// was updated on a copy and is whole at its old version, the one the update
// began from: the look lets the copy go. The system database, updated in
// place, keeps it through the start and is restored from it before the next
// update runs the steps again. Either way the steps are done once, and
// nothing of the killed update stays.
TEST_F(KilledUpdateTest, TheNextUpdateNeverRunsOverAHalfUpdatedDatabase)
{
    QProcess programs[2];
    for (int type = 0; type < 2; ++type) {
        const QString root = local(QStringLiteral("t%1").arg(type));
        ASSERT_NO_FATAL_FAILURE(prepareInstallation(root));
        programs[type].setProcessChannelMode(QProcess::MergedChannels);
        StartSecondProgram(programs[type], QStringLiteral("KilledUpdateTest.SecondProgram"),
                           {{QString::fromLatin1(KuRoot), root}, {QString::fromLatin1(KuType), QString::number(type)}});
    }
    for (QProcess &p : programs) {
        ASSERT_TRUE(p.waitForFinished(300000));
        EXPECT_EQ(p.exitStatus(), QProcess::CrashExit) << p.readAll().toStdString();
    }
    for (int type = 0; type < 2; ++type) {
        SCOPED_TRACE(type == 0 ? "system database" : "data set");
        kuUse(local(QStringLiteral("t%1").arg(type)));
        EXPECT_EQ(KeptPlacesOfKilledJobs(SystemDef.APPTEMP).size(), 1) << "the kill took the safety copy";
        kuLookAndStart();
        EXPECT_EQ(kuSafetyCopies().size(), type == 0 ? 1 : 0)
            << (type == 0 ? "the system database's safety copy went before its next update"
                          : "the safety copy of the data set the update began from, whole at its name, stays");
        if (type == 1) {
            EXPECT_TRUE(whole(1));
            EXPECT_EQ(textOf(1), KuOld);
            EXPECT_EQ(versions(1), KuOldVersions);
            EXPECT_EQ(left(PathMap::toLocal(SystemDef.IBPATHDAT)), QStringList{QStringLiteral("tvacc2.fdb")});
        }
        ASSERT_NO_FATAL_FAILURE(updateAgain(type));
        EXPECT_TRUE(whole(type));
        EXPECT_EQ(textOf(type), KuNew);
        EXPECT_EQ(versions(type), KuNewVersions);
        EXPECT_EQ(m_sink.count(), 0) << m_sink.last().text.toStdString();
        // The database is whole at its new version; the system database's
        // copy was put back first and has done its work.
        EXPECT_EQ(kuSafetyCopies(), QStringList());
    }
}

// A data update killed in its second step kept its safety copy; the data set
// is then replaced from elsewhere by another one: a restore of another backup
// (a file made anew), or a copy of a data set of the same origin that an
// update elsewhere named (the same file's moment, another token). The copy is
// the only one left of the data set the update began from. No road takes it
// away: not the look at the folder nor the start, though the data set there
// reads newer than the copy's, nor a later update of the other data set that
// succeeds.
TEST_F(KilledUpdateTest, ASafetyCopyOfADataSetReplacedFromElsewhereIsKept)
{
    struct Road {
        const char *name;
        QStringList otherVersions; // the other data set's
        bool restored;             // the other is a restore, else a copy named by another update
        bool update;               // the next update runs on it
    };
    const Road roads[] = {
        {"a restore, the look and the start", KuNewVersions, true, false},
        {"a restore, the next update", KuOldVersions, true, true},
        {"a copy another update named, the look and the start", KuNewVersions, false, false},
        {"a copy another update named, the next update", KuOldVersions, false, true},
    };
    QProcess programs[std::size(roads)];
    for (std::size_t i = 0; i < std::size(roads); ++i) {
        const QString root = local(QStringLiteral("t%1").arg(i));
        ASSERT_NO_FATAL_FAILURE(prepareInstallation(root));
        programs[i].setProcessChannelMode(QProcess::MergedChannels);
        StartSecondProgram(programs[i], QStringLiteral("KilledUpdateTest.SecondProgram"),
                           {{QString::fromLatin1(KuRoot), root}, {QString::fromLatin1(KuType), QStringLiteral("1")}});
    }
    for (QProcess &p : programs) {
        ASSERT_TRUE(p.waitForFinished(300000));
        EXPECT_EQ(p.exitStatus(), QProcess::CrashExit) << p.readAll().toStdString();
    }
    for (std::size_t i = 0; i < std::size(roads); ++i) {
        const Road &road = roads[i];
        SCOPED_TRACE(road.name);
        kuUse(local(QStringLiteral("t%1").arg(i)));
        const QStringList kept = kuSafetyCopies();
        ASSERT_EQ(kept.size(), 1) << "the killed update kept no safety copy";
        ASSERT_EQ(KeptPlacesOfKilledJobs(SystemDef.APPTEMP).size(), 1) << "the killed update kept no safety copy";

        // Another data set takes the data set's name before any look.
        const QString other = local(QStringLiteral("elsewhere%1").arg(i));
        ASSERT_TRUE(QDir().mkpath(other));
        QString otherDb = tvtest::TestDatabases::copyTo(QStringLiteral("tvacc2"), QDir(other));
        exec(otherDb, QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('t', 'k', '文字', '別の値')"));
        if (road.restored) {
            const TEngineTarget engine{QString(), QStringLiteral("SYSDBA"), QStringLiteral("masterkey")};
            const QString restored = other + QStringLiteral("/restored.fdb");
            ASSERT_NO_THROW(EngineBackup(engine, otherDb, other + QStringLiteral("/other.fbk")));
            ASSERT_NO_THROW(EngineRestore(engine, other + QStringLiteral("/other.fbk"), restored, true));
            otherDb = restored;
        } else {
            exec(otherDb, QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) "
                                         "VALUES ('データ更新', '＃TOKEN', '文字', 'elsewhere')"));
        }
        for (int rev = 1; rev < road.otherVersions.size(); ++rev)
            exec(otherDb, QStringLiteral("INSERT INTO ACCVERSION (REC, MAJOR, MINOR1, MINOR2) VALUES (%1, 17, 0, %2)")
                              .arg(rev + 10)
                              .arg(rev));
        ASSERT_TRUE(QFile::remove(dbFile(1)));
        ASSERT_TRUE(QFile::rename(otherDb, dbFile(1)));
        ASSERT_EQ(versions(1), road.otherVersions);

        kuLookAndStart();
        QString text = QStringLiteral("別の値");
        if (road.update) {
            ASSERT_NO_FATAL_FAILURE(updateAgain(1));
            EXPECT_EQ(m_sink.count(), 0) << m_sink.last().text.toStdString();
            EXPECT_EQ(versions(1), KuNewVersions);
            text += QStringLiteral("12");
        }
        EXPECT_EQ(kuSafetyCopies(), kept) << "the only copy of the data set the update began from went";
        EXPECT_EQ(textOf(1), text);
    }
}

// A killed update's safety copy as its kill left it (its record names the
// data set, the version before, the update's token and, from this program
// on, the data set it began from: its file's moment and the token it held;
// its mark held by nobody), then each road that may let it go: the look at
// the data set's folder, the program's start, an update of the data set that
// succeeds. The copy goes where the data set there is the one the killed
// update made (its token; the look and the start ask it newer than the
// copy's) or still the one it began from (killed before its copy took the
// data set's place, then simply run again); another token or none, or another
// file's moment (a data set put there from elsewhere), keeps it, as does an
// older program's record without the data set it began from.
TEST_F(KilledUpdateTest, AKilledUpdatesCopyGoesOnlyWhereTheDataSetIsTheOneItMadeOrBeganFrom)
{
    enum class BeganFrom { None, ThisFile, AnotherFile };
    struct Case {
        const char *name;
        QString before;     // the version the record names
        QString token;      // the data set's token, written before the road ('' none)
        BeganFrom began;    // the data set the record names as the one the update began from
        QString beganToken; // and the token that one held
        bool goes;
    };
    const Case cases[] = {
        {"the killed update's token", QStringLiteral("16.0.0"), QStringLiteral("u1"), BeganFrom::None, {}, true},
        {"another update's token", QStringLiteral("16.0.0"), QStringLiteral("u2"), BeganFrom::None, {}, false},
        {"no token", QStringLiteral("16.0.0"), {}, BeganFrom::None, {}, false},
        {"the data set it began from", QStringLiteral("17.0.0"), {}, BeganFrom::ThisFile, {}, true},
        {"the data set it began from, with its token", QStringLiteral("17.0.0"), QStringLiteral("u0"),
         BeganFrom::ThisFile, QStringLiteral("u0"), true},
        {"the file it began from with a newer token", QStringLiteral("17.0.0"), QStringLiteral("u2"),
         BeganFrom::ThisFile, {}, false},
        {"the file it began from without the token it held", QStringLiteral("17.0.0"), {}, BeganFrom::ThisFile,
         QStringLiteral("u0"), false},
        {"another file", QStringLiteral("17.0.0"), {}, BeganFrom::AnotherFile, {}, false},
    };
    enum class Road { Look, Start, Update };
    const std::pair<Road, const char *> roads[] = {
        {Road::Look, "the look"}, {Road::Start, "the start"}, {Road::Update, "the next update"}};
    int n = 0;
    for (const Case &c : cases) {
        for (const auto &[road, roadName] : roads) {
            SCOPED_TRACE(std::string(c.name) + ", " + roadName);
            const QString root = local(QStringLiteral("c%1").arg(n++));
            ASSERT_NO_FATAL_FAILURE(prepareInstallation(root));
            kuUse(root);
            if (!c.token.isEmpty())
                exec(dbFile(1), QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) "
                                               "VALUES ('データ更新', '＃TOKEN', '文字', '%1')")
                                    .arg(c.token));
            QString record = QStringLiteral("dataup\n%1\n%2\nu1\n")
                                 .arg(c.before, winpath::Combine(SystemDef.IBPATHDAT, ProductConst.DataFile));
            if (c.began != BeganFrom::None) {
                const std::optional<fb::DatabaseHeader> header = fb::ReadDatabaseHeader(dbFile(1));
                ASSERT_TRUE(header.has_value());
                ASSERT_NE(header->created, 0);
                record += QStringLiteral("%1\n%2\n")
                              .arg(header->created + (c.began == BeganFrom::AnotherFile ? 1 : 0))
                              .arg(c.beganToken);
            }
            const QString place = PathMap::toLocal(SystemDef.APPTEMP) + QStringLiteral("/~wp_killedupdate");
            ASSERT_TRUE(QDir().mkpath(place));
            const auto write = [](const QString &AFile, const QByteArray &AData) {
                QFile f(AFile);
                return f.open(QIODevice::WriteOnly) && f.write(AData) == AData.size();
            };
            ASSERT_TRUE(write(place + QStringLiteral(".lock"), QByteArray()));
            ASSERT_TRUE(write(place + QStringLiteral("/dataup.fbk"), QByteArrayLiteral("backup")));
            ASSERT_TRUE(write(place + QStringLiteral("/~kept"), record.toUtf8()));

            switch (road) {
            case Road::Look: kuLook(); break;
            case Road::Start: RemoveSafetyCopiesOfUpdated(*DM, SystemDef.APPTEMP); break;
            case Road::Update:
                ASSERT_NO_FATAL_FAILURE(updateAgain(1));
                EXPECT_EQ(textOf(1), KuNew);
                break;
            }
            EXPECT_EQ(kuSafetyCopies(), c.goes ? QStringList() : QStringList{QStringLiteral("~wp_killedupdate")});
        }
    }
}

// ------------------------------------------------------ the crash table

class UpdateCrashTest : public TSecondProgramFixture<DbUpdateGateTest> {
protected:
    const char *secondProgramVariable() const override { return KcRoot; }
    bool ownInstallation() const override { return qEnvironmentVariableIsEmpty(KcRoot); }
    static TCrashChild child(const QString &ARoot, const char *AJob, bool APlainFs = false)
    {
        TCrashChild c{QStringLiteral("UpdateCrashTest.SecondProgram"),
                      {ARoot + QStringLiteral("/dat"), ARoot + QStringLiteral("/tmp")},
                      {{QString::fromLatin1(KcRoot), ARoot}, {QString::fromLatin1(KcJob), QString::fromLatin1(AJob)}}};
        c.Watch = QStringList{ARoot}; // its list too
        c.PlainFs = APlainFs;
        return c;
    }
    // The data set whole, at the old or the new version with its text, and
    // nothing in its folder but the data set; answers whether it is the new.
    bool expectWholeAtOneVersion()
    {
        EXPECT_TRUE(whole(1));
        const bool updated = versions(1) == KuNewVersions;
        EXPECT_EQ(versions(1), updated ? KuNewVersions : KuOldVersions);
        EXPECT_EQ(textOf(1), updated ? KuNew : KuOld);
        EXPECT_EQ(left(PathMap::toLocal(SystemDef.IBPATHDAT)), QStringList{QStringLiteral("tvacc2.fdb")});
        return updated;
    }
    void runTable(bool APlainFs);
    // Nothing of the job in the work folder.
    void expectNoWorkLeft() { EXPECT_EQ(workLeft(), QStringList()); }
};

// A crash-table child: the data update of the installation, or the look at
// its row and the same update again of a fresh program, which answers done
// or has nothing to do.
TEST_F(UpdateCrashTest, SecondProgram)
{
    kuUse(qEnvironmentVariable(KcRoot));
    if (qEnvironmentVariable(KcJob) == QLatin1String("next")) {
        kuLook();
        ASSERT_TRUE(DM->fnAccDatConnected());
        TDbUpdateGate gate(*DM);
        setChangingSteps(gate, 1);
        gate.DbUpdateInit(1);
        if (gate.DataUpdateJikkoFlg()) {
            const QString text = textOf(1);
            const QStringList version = versions(1);
            const int modal = runGate(gate);
            EXPECT_EQ(modal, 1) << gate.FailureText().toStdString();
            if (modal != 1) {
                DM->IBDatabaseDAT.disconnect();
                EXPECT_EQ(textOf(1), text) << "a failed update changed the data set";
                EXPECT_EQ(versions(1), version) << "a failed update changed the data set";
            }
        }
        EXPECT_EQ(m_sink.count(), 0) << m_sink.last().text.toStdString();
        return;
    }
    TDbUpdateGate gate(*DM);
    setChangingSteps(gate, 1);
    gate.DbUpdateInit(1, QStringLiteral("17.0.0"));
    EXPECT_EQ(runGate(gate), 1);
    EXPECT_EQ(m_sink.count(), 0);
}

// The data update killed right before and right after each of its file steps
// in the data folder and the work folder: the kill leaves the safety copy
// kept (with its record) from the step that kept it to the one that took it
// away. Then a fresh program looks at the data set's row (no start): the data
// set is whole at its old or new version, the one the killed update began
// from or the one it made, and nothing of the job stays: the safety copy has
// done its work either way. The same update again (after the first kill of
// each such state) leaves it updated once, and nothing. APlainFs: the folders on a file
// system without an exchange of two names and without hard links (a network
// share), the look and the update again on a copy of the killed one's (other
// inode numbers, as after a remount); under CI only the places of the
// replacement's commit.
void UpdateCrashTest::runTable(bool APlainFs)
{
    const QString ref = local(APlainFs ? QStringLiteral("ref-share") : QStringLiteral("ref"));
    ASSERT_NO_FATAL_FAILURE(prepareInstallation(ref));
    const QList<TCrashStep> steps = CrashStepsOf(child(ref, "update", APlainFs));
    ASSERT_FALSE(HasFailure());
    // The safety copy is kept from the step that puts its record in place
    // until the step that takes the record away.
    int recorded = 0;
    int unrecorded = 0;
    for (const TCrashStep &s : steps) {
        if (s.Op == QLatin1String("rename") && s.Path2.endsWith(QStringLiteral("/~kept")))
            recorded = s.Number;
        if (s.Op == QLatin1String("unlink") && s.Path.endsWith(QStringLiteral("/~kept")))
            unrecorded = s.Number;
    }
    EXPECT_GT(recorded, 0) << "the safety copy is never kept through a kill";
    EXPECT_GT(unrecorded, recorded);

    const QList<TCrashPoint> points = APlainFs ? CrashPointsOfCommit(steps) : CrashPoints(steps);
    ASSERT_FALSE(points.isEmpty());
    QTemporaryDir places(CrashPlacesBase() + QStringLiteral("/killed-update-XXXXXX"));
    ASSERT_TRUE(places.isValid());
    QStringList roots;
    QList<TCrashChild> kills;
    for (const TCrashPoint &p : points) {
        roots << places.filePath(p.Name());
        ASSERT_NO_FATAL_FAILURE(prepareInstallation(roots.constLast()));
        kills << child(roots.constLast(), "update", APlainFs).killedAt(p);
    }
    const QList<TCrashRun> runs = RunCrashChildren(kills);
    QStringList looked = roots;
    if (APlainFs) {
        for (QString &root : looked) {
            EXPECT_TRUE(CopyAsMounted(root, root + QStringLiteral("-moved")));
            root += QStringLiteral("-moved");
        }
    }
    // The same update again after the first look that ended in each state
    // (updated or not, the safety copy kept or not).
    QList<TCrashChild> next;
    QList<qsizetype> againAfter;
    QSet<std::pair<bool, bool>> seen;
    for (qsizetype i = 0; i < runs.size(); ++i) {
        const TCrashPoint &p = points.at(i);
        SCOPED_TRACE(runs.at(i).Child.pointText(steps).toStdString());
        ExpectKilledAt(runs.at(i), steps);
        kuUse(looked.at(i));
        const bool keeps = recorded > 0 && (p.Step > recorded || (p.Step == recorded && p.When == TCrashWhen::After))
                           && (p.Step < unrecorded || (p.Step == unrecorded && p.When == TCrashWhen::Before));
        EXPECT_EQ(KeptPlacesOfKilledJobs(SystemDef.APPTEMP).size(), keeps ? 1 : 0) << "the kill kept the safety copy or not";
        kuLook();
        const bool updated = expectWholeAtOneVersion();
        EXPECT_TRUE(!updated || p.Step > recorded) << "updated before its safety copy was kept";
        expectNoWorkLeft();
        if (seen.contains({updated, keeps}) && !CrashEveryPlace())
            continue;
        seen.insert({updated, keeps});
        againAfter << i;
        next << child(looked.at(i), "next", APlainFs);
    }
    const QList<TCrashRun> again = RunCrashChildren(next);
    for (qsizetype k = 0; k < again.size(); ++k) {
        const qsizetype i = againAfter.at(k);
        SCOPED_TRACE(QStringLiteral("the update again after %1").arg(runs.at(i).Child.pointText(steps)).toStdString());
        ExpectCrashChildPassed(again.at(k));
        kuUse(looked.at(i));
        EXPECT_TRUE(expectWholeAtOneVersion());
        expectNoWorkLeft();
    }
}

TEST_F(UpdateCrashTest, AKilledUpdateLeavesTheDataSetWholeAndOnlyItsSafetyCopy)
{
    runTable(false);
}

// On a share: no exchange of two names, no second names of a file, and the
// look from another mount of it.
TEST_F(UpdateCrashTest, AKilledUpdateOnAShareLeavesTheDataSetWholeAndOnlyItsSafetyCopy)
{
    runTable(true);
}
