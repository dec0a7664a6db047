// A data update killed half way: the data set whole at its old or its new
// version, the safety copy kept from the moment it is whole until the update
// ends, gone at the next look at the data set's folder or start once the data
// set is the one the update made, at its new version, or after the next update
// that began from that one (the system database's always), and the next update
// never run over a half-updated database.
#include "CrashSteps.h"
#include "DbUpdateGateFixture.h"
#include "SecondProgram.h"

#include "database/DataSetHold.h"
#include "foundation/FileReplace.h"
#include "foundation/WorkPlace.h"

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
// and half the second are done: the next start keeps the safety copy; the
// data set was updated on a copy and is whole at its old version; the system
// database, updated in place, is restored from its safety copy before the
// next update runs the steps again. Either way the steps are done once.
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
        kuLookAndStart();
        const QStringList kept = kuSafetyCopies();
        EXPECT_EQ(kept.size(), 1) << "the safety copy outlives the killed update and the start";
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
        // The database is whole at its new version. The system database's
        // copy was put back first and has done its work; the data set's
        // stays: the killed update never named the data set, which cannot be
        // told from another one put there meanwhile.
        EXPECT_EQ(kuSafetyCopies(), type == 0 ? QStringList() : kept);
    }
}

// A data update killed in its second step kept its safety copy; the data set
// is then replaced from elsewhere by another one (a restore of another backup,
// a paste): the copy is the only one left of the data set the update began
// from. No road takes it away: not the look at the folder nor the start, though
// the data set there reads newer than the copy's, nor a later update of the
// other data set that succeeds.
TEST_F(KilledUpdateTest, ASafetyCopyOfADataSetReplacedFromElsewhereIsKept)
{
    struct Road {
        const char *name;
        QStringList otherVersions; // the other data set's
        bool update;               // the next update runs on it
    };
    const Road roads[] = {
        {"the look and the start", KuNewVersions, false},
        {"the next update", KuOldVersions, true},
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
        kuLookAndStart();
        const QStringList kept = kuSafetyCopies();
        ASSERT_EQ(kept.size(), 1) << "the killed update kept no safety copy";

        // Another data set takes the data set's name.
        const QString other = local(QStringLiteral("elsewhere%1").arg(i));
        ASSERT_TRUE(QDir().mkpath(other));
        const QString otherDb = tvtest::TestDatabases::copyTo(QStringLiteral("tvacc2"), QDir(other));
        exec(otherDb, QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('t', 'k', '文字', '別の値')"));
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
// data set and the update's token, its mark held by nobody), then an update
// of the data set that succeeds: the copy goes only where the data set that
// update began from holds the killed one's token, the data set the killed
// update made. Another token or none (a data set put there from elsewhere, or
// one the killed update never named) keeps it.
TEST_F(KilledUpdateTest, AnUpdateLetsAKilledUpdatesCopyGoOnlyFromTheDataSetThatUpdateMade)
{
    struct Case {
        const char *name;
        QString tokenRow; // the data set's token, written before the update
        bool goes;
    };
    const QString insert = QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ");
    const Case cases[] = {
        {"the killed update's token", insert + QStringLiteral("('データ更新', '＃TOKEN', '文字', 'u1')"), true},
        {"another update's token", insert + QStringLiteral("('データ更新', '＃TOKEN', '文字', 'u2')"), false},
        {"no token", QString(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString root = local(QStringLiteral("c%1").arg(&c - cases));
        ASSERT_NO_FATAL_FAILURE(prepareInstallation(root));
        kuUse(root);
        if (!c.tokenRow.isEmpty())
            exec(dbFile(1), c.tokenRow);
        const QString place = PathMap::toLocal(SystemDef.APPTEMP) + QStringLiteral("/~wp_killedupdate");
        ASSERT_TRUE(QDir().mkpath(place));
        const auto write = [](const QString &AFile, const QByteArray &AData) {
            QFile f(AFile);
            return f.open(QIODevice::WriteOnly) && f.write(AData) == AData.size();
        };
        ASSERT_TRUE(write(place + QStringLiteral(".lock"), QByteArray()));
        ASSERT_TRUE(write(place + QStringLiteral("/dataup.fbk"), QByteArrayLiteral("backup")));
        ASSERT_TRUE(write(place + QStringLiteral("/~kept"),
                          QStringLiteral("dataup\n17.0.0\n%1\nu1\n")
                              .arg(winpath::Combine(SystemDef.IBPATHDAT, ProductConst.DataFile))
                              .toUtf8()));

        ASSERT_NO_FATAL_FAILURE(updateAgain(1));
        EXPECT_EQ(textOf(1), KuNew);
        EXPECT_EQ(kuSafetyCopies(), c.goes ? QStringList() : QStringList{QStringLiteral("~wp_killedupdate")});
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
    // The work folder: empty, or the safety copy of a killed update, kept by
    // its record (with the mark nobody holds).
    void expectWork(bool AKept)
    {
        const QStringList copies = kuSafetyCopies();
        if (!AKept) {
            EXPECT_EQ(workLeft(), QStringList());
            return;
        }
        ASSERT_EQ(copies.size(), 1) << workLeft().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(workLeft(), (QStringList{copies[0], copies[0] + QStringLiteral(".lock")}));
        EXPECT_EQ(left(PathMap::toLocal(SystemDef.APPTEMP) + QLatin1Char('/') + copies[0]),
                  (QStringList{QStringLiteral("dataup.fbk"), QStringLiteral("~kept")}));
    }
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
// in the data folder and the work folder; then a fresh program looks at the
// data set's row (no start): the data set is whole at its old or new version,
// and of the job only its safety copy stays, from the step that kept it to
// the one that took it away, and only while the data set is not yet at its
// new version (a look after a kill at the swap finds it at the new one). The
// same update again (after the first kill of each such state) leaves it
// updated once, and nothing of its own; the killed one's safety copy stays,
// as the data set it began from is not one the killed update made. APlainFs: the folders on a file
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
    QList<bool> keptBefore;
    QSet<std::pair<bool, bool>> seen;
    for (qsizetype i = 0; i < runs.size(); ++i) {
        const TCrashPoint &p = points.at(i);
        SCOPED_TRACE(runs.at(i).Child.pointText(steps).toStdString());
        ExpectKilledAt(runs.at(i), steps);
        kuUse(looked.at(i));
        kuLook();
        const bool updated = expectWholeAtOneVersion();
        const bool keeps = recorded > 0 && (p.Step > recorded || (p.Step == recorded && p.When == TCrashWhen::After))
                           && (p.Step < unrecorded || (p.Step == unrecorded && p.When == TCrashWhen::Before));
        EXPECT_TRUE(!updated || p.Step > recorded) << "updated before its safety copy was kept";
        expectWork(keeps && !updated);
        if (seen.contains({updated, keeps && !updated}) && !CrashEveryPlace())
            continue;
        seen.insert({updated, keeps && !updated});
        againAfter << i;
        keptBefore << (keeps && !updated);
        next << child(looked.at(i), "next", APlainFs);
    }
    const QList<TCrashRun> again = RunCrashChildren(next);
    for (qsizetype k = 0; k < again.size(); ++k) {
        const qsizetype i = againAfter.at(k);
        SCOPED_TRACE(QStringLiteral("the update again after %1").arg(runs.at(i).Child.pointText(steps)).toStdString());
        ExpectCrashChildPassed(again.at(k));
        kuUse(looked.at(i));
        EXPECT_TRUE(expectWholeAtOneVersion());
        expectWork(keptBefore.at(k));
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
