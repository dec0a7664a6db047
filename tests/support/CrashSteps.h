#pragma once
// Crash steps: a job run in a child (this test program run again for one of
// its tests) whose file steps under given roots are counted by a preloaded
// library (CrashStepCore.h, CrashStepPreload.c), logged, and where the job is
// killed by SIGKILL right before or right after one of them. The programs the
// child starts (the restore helper) belong to the job: their steps and writes
// count in its one sequence, and a kill ends every program of the job, as a
// crash of the computer would. A test program that uses it calls
// tv_use_crashsteps(<target>) in CMake.
//
//   TEST(RoadX, Child) {
//       TV_CRASHSTEP_CHILD_ONLY();
//       ...the job, in the folder qEnvironmentVariable("ROADX_DIR") names...
//   }
//   TEST(RoadX, KilledAtEveryStep) {
//       QTemporaryDir tmp;
//       auto child = [&](const QString &dir) {   // a prepared folder of its own each
//           return TCrashChild{"RoadX.Child", {dir + "/data"}, {{"ROADX_DIR", dir}}};
//       };
//       const QList<TCrashStep> steps = CrashStepsOf(child(prepare(tmp.filePath("ref"))));
//       ASSERT_FALSE(HasFailure());
//       ASSERT_FALSE(steps.isEmpty());
//       QStringList dirs;
//       QList<TCrashChild> kills;
//       for (const TCrashPoint &p : CrashPoints(steps.size())) {
//           dirs << prepare(tmp.filePath(p.Name()));
//           kills << child(dirs.constLast()).killedAt(p);
//       }
//       const QList<TCrashRun> runs = RunCrashChildren(kills);
//       for (qsizetype i = 0; i < runs.size(); ++i) {
//           SCOPED_TRACE(runs.at(i).Child.pointText(steps).toStdString());
//           ExpectKilledAt(runs.at(i), steps);
//           ...a fresh look at dirs.at(i): the data whole at its name, nothing left...
//       }
//   }
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStorageInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <dirent.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <utility>
#include <vector>

#ifndef TV_CRASHSTEP_PRELOAD
#error "CrashSteps.h needs tv_use_crashsteps(<target>) in CMake"
#endif

// Set in a crash-step child's environment to its test's name (the library
// leaves it; a program the child starts inherits it).
inline constexpr char CrashStepChildVariable[] = "TV_CRASHCHILD_TEST";

// Set in the environment of a child that looks at what a killed job left
// when it is also to run the job again.
inline constexpr char CrashJobAgainVariable[] = "TV_CRASH_JOB_AGAIN";

// In such a child: whether it runs the job again after its look. The look
// runs after every kill; the job again only for the first kill whose look
// ended in each state (TellCrashOutcome), since a look that finished what the
// kill left leaves nothing else for the job to meet.
inline bool CrashJobAgain()
{
    return qEnvironmentVariableIsSet(CrashJobAgainVariable);
}

// In such a child: tells the parent the state its look ended in.
inline void TellCrashOutcome(const QString &AState)
{
    std::printf("@outcome %s\n", AState.toUtf8().constData());
    std::fflush(stdout);
}

// Where the installations of a table's places go: a memory file system when
// it has room (every job writes and syncs its copies; on a disk that is most
// of its time), else the temporary folder.
inline QString CrashPlacesBase()
{
    const QStorageInfo memory(QStringLiteral("/dev/shm"));
    if (memory.isValid() && memory.fileSystemType() == "tmpfs" && memory.bytesAvailable() > (qint64(3) << 30)
        && QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        return QStringLiteral("/dev/shm");
    return QDir::tempPath();
}

// Whether this program runs as the child of a crash-step case.
inline bool IsCrashStepChild()
{
    return qEnvironmentVariableIsSet(CrashStepChildVariable);
}

// The first statement of a test that runs only as a crash-step child.
#define TV_CRASHSTEP_CHILD_ONLY()                                                                          \
    do {                                                                                                   \
        if (!IsCrashStepChild())                                                                           \
            GTEST_SKIP() << "runs as the child of a crash-step case";                                      \
    } while (0)

enum class TCrashWhen { Before, After };

inline QString CrashWhenText(TCrashWhen AWhen)
{
    return AWhen == TCrashWhen::After ? QStringLiteral("after") : QStringLiteral("before");
}

// One file step as the library logged it.
struct TCrashStep {
    int Number = 0;
    QString Op;    // create, mkdir, rename, link, symlink, unlink, rmdir
    QString Path;  // absolute; rename and link: the source; symlink: the link's text
    QString Path2; // rename, link, symlink: the name made; else empty
    // A file under the watched folders was written after this step began and
    // before the next one.
    bool WrittenAfter = false;
    QString Text() const
    {
        return QStringLiteral("%1 %2").arg(Op, Path2.isEmpty() ? Path : Path + QStringLiteral(" -> ") + Path2);
    }
};

// A place to kill at: step 1..n, before or after its call.
struct TCrashPoint {
    int Step = 0;
    TCrashWhen When = TCrashWhen::Before;
    // "3-before": for folder names.
    QString Name() const { return QStringLiteral("%1-%2").arg(Step).arg(CrashWhenText(When)); }
};

// Every place of a job of ACount steps, in order: 1 before, 1 after, 2 before...
inline QList<TCrashPoint> CrashPoints(int ACount)
{
    QList<TCrashPoint> points;
    for (int step = 1; step <= ACount; ++step)
        points << TCrashPoint{step, TCrashWhen::Before} << TCrashPoint{step, TCrashWhen::After};
    return points;
}

// TV_CRASHSTEPS=all in the environment: every place of a table runs, and the
// job again after every kill.
inline bool CrashEveryPlace()
{
    return qEnvironmentVariable("TV_CRASHSTEPS") == QLatin1String("all");
}

// The places of the job whose run to the end logged ASteps that leave files
// of their own: a kill before a step leaves what a kill after the step
// before it leaves, unless a watched file was written between the two, so
// that place is taken once, after the earlier step.
inline QList<TCrashPoint> CrashPoints(const QList<TCrashStep> &ASteps)
{
    if (CrashEveryPlace())
        return CrashPoints(int(ASteps.size()));
    // TV_CRASHSTEPS=<step>-<before|after>: that place alone (to look into one).
    const QString one = qEnvironmentVariable("TV_CRASHSTEPS");
    for (int step = 1; !one.isEmpty() && step <= ASteps.size(); ++step)
        for (const TCrashWhen when : {TCrashWhen::Before, TCrashWhen::After})
            if (TCrashPoint{step, when}.Name() == one)
                return {TCrashPoint{step, when}};
    QList<TCrashPoint> points;
    for (int step = 1; step <= ASteps.size(); ++step) {
        if (step == 1 || ASteps.at(step - 2).WrittenAfter)
            points << TCrashPoint{step, TCrashWhen::Before};
        points << TCrashPoint{step, TCrashWhen::After};
    }
    return points;
}

// The places of a job whose run to the end logged ASteps at the steps of a
// replacement's commit (foundation/FileReplace.h): the token or the old
// items' folder made in its stage, and each rename and link of a name in
// it; every place with TV_CRASHSTEPS set (as CrashPoints). For a table that
// runs again on another kind of file system what the plain table covers.
inline QList<TCrashPoint> CrashPointsOfCommit(const QList<TCrashStep> &ASteps)
{
    QList<TCrashPoint> points = CrashPoints(ASteps);
    if (CrashEveryPlace() || !qEnvironmentVariable("TV_CRASHSTEPS").isEmpty())
        return points;
    const auto ofCommit = [](const TCrashStep &AStep) {
        static const QString stage = QStringLiteral(".~sw_");
        if (AStep.Op == QLatin1String("rename") || AStep.Op == QLatin1String("link"))
            return AStep.Path.contains(stage) || AStep.Path2.contains(stage);
        return AStep.Path.contains(stage)
               && (AStep.Path.endsWith(QLatin1String(".new")) || AStep.Path.endsWith(QLatin1String("/~old")));
    };
    points.removeIf([&](const TCrashPoint &APoint) { return !ofCommit(ASteps.at(APoint.Step - 1)); });
    return points;
}

// A copy of the folder AFrom at ATo as another computer or the same one after
// a remount sees it: the names, contents, modes and times, on other inode
// numbers.
inline bool CopyAsMounted(const QString &AFrom, const QString &ATo)
{
    return QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), AFrom, ATo}) == 0;
}

// One run of a child.
struct TCrashChild {
    QString Test;       // the gtest name of the child's case, "Suite.Name"
    QStringList Roots;  // absolute folders whose file steps count
    QList<std::pair<QString, QString>> Env; // added to its environment
    int At = 0;         // the step it is killed at; 0: it runs to its end
    TCrashWhen When = TCrashWhen::Before;
    int TimeoutMs = 300000;
    QStringList Watch{}; // absolute folders whose file writes are noted (the roots when empty)
    // The roots as on a network share: no exchange of two names, no hard
    // links (CrashStepPreload.c, TV_CRASHSTEP_PLAINFS).
    bool PlainFs = false;

    TCrashChild killedAt(const TCrashPoint &APoint) const
    {
        TCrashChild c = *this;
        c.At = APoint.Step;
        c.When = APoint.When;
        return c;
    }
    // "step 3 (rename /a -> /b) before", the step as AReference (the steps of
    // a run to the end) logged it.
    QString pointText(const QList<TCrashStep> &AReference = {}) const
    {
        if (At <= 0)
            return QStringLiteral("the run to the end");
        const QString step = At <= AReference.size() ? QStringLiteral(" (%1)").arg(AReference.at(At - 1).Text())
                                                     : QString();
        return QStringLiteral("step %1%2 %3").arg(At).arg(step, CrashWhenText(When));
    }
};

// What became of a run.
struct TCrashRun {
    TCrashChild Child;
    QString Error;              // it could not start or did not end in time
    bool Crashed = false;       // ended by a signal
    int ExitCode = 0;           // its code, or the signal's number when Crashed
    QString Output;             // standard output and error
    QList<TCrashStep> Steps;    // the steps it logged, in their order
};

// The steps in the log file's text.
inline QList<TCrashStep> ParseCrashSteps(const QByteArray &ALog)
{
    QList<TCrashStep> steps;
    QList<int> written;
    for (const QByteArray &line : ALog.split('\n')) {
        const QList<QByteArray> f = line.split('\t');
        if (f.size() == 2 && f.at(0) == "W")
            written << f.at(1).toInt();
        if (f.size() < 3)
            continue;
        TCrashStep s{f.at(0).toInt(), QString::fromUtf8(f.at(1)), QFile::decodeName(f.at(2)),
                     f.size() > 3 ? QFile::decodeName(f.at(3)) : QString()};
        steps << s;
    }
    // Threads log in the order they write, which may differ from their numbers.
    std::stable_sort(steps.begin(), steps.end(),
                     [](const TCrashStep &a, const TCrashStep &b) { return a.Number < b.Number; });
    for (TCrashStep &step : steps)
        step.WrittenAfter = written.contains(step.Number);
    return steps;
}

// The processes of the process group AGroup that still run (a zombie has
// ended: its files are closed).
inline QList<pid_t> CrashJobProcesses(pid_t AGroup)
{
    QList<pid_t> found;
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return found;
    while (const dirent *entry = ::readdir(proc)) {
        const pid_t pid = pid_t(std::atoi(entry->d_name));
        if (pid <= 0)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid pgrp ...": the name may hold blanks and ')'.
        const QByteArray text = stat.readAll();
        const QList<QByteArray> f = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (f.size() > 2 && f.at(0) != "Z" && f.at(2).toInt() == AGroup)
            found << pid;
    }
    ::closedir(proc);
    return found;
}

// Runs the child once and waits for its end, and for the end of every
// program of its job.
inline TCrashRun RunCrashChild(const TCrashChild &AChild)
{
    TCrashRun run;
    run.Child = AChild;
    QTemporaryFile log(QDir::tempPath() + QStringLiteral("/crashsteps-XXXXXX.log"));
    if (!log.open()) {
        run.Error = QStringLiteral("no log file: ") + log.errorString();
        return run;
    }
    log.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto &[name, value] : AChild.Env)
        env.insert(name, value);
    env.insert(QString::fromLatin1(CrashStepChildVariable), AChild.Test);
    env.insert(QStringLiteral("TV_CRASHSTEP_ROOTS"), AChild.Roots.join(QLatin1Char(':')));
    env.insert(QStringLiteral("TV_CRASHSTEP_LOG"), log.fileName());
    // A job of its own, though this program may be a job's too.
    env.remove(QStringLiteral("TV_CRASHSTEP_STATE"));
    const QString countFile = log.fileName() + QStringLiteral(".state");
    if (AChild.Watch.isEmpty())
        env.remove(QStringLiteral("TV_CRASHSTEP_WATCH"));
    else
        env.insert(QStringLiteral("TV_CRASHSTEP_WATCH"), AChild.Watch.join(QLatin1Char(':')));
    if (AChild.PlainFs)
        env.insert(QStringLiteral("TV_CRASHSTEP_PLAINFS"), QStringLiteral("1"));
    else
        env.remove(QStringLiteral("TV_CRASHSTEP_PLAINFS"));
    if (AChild.At > 0) {
        env.insert(QStringLiteral("TV_CRASHSTEP_AT"), QString::number(AChild.At));
        env.insert(QStringLiteral("TV_CRASHSTEP_WHEN"), CrashWhenText(AChild.When));
    } else {
        env.remove(QStringLiteral("TV_CRASHSTEP_AT"));
        env.remove(QStringLiteral("TV_CRASHSTEP_WHEN"));
    }
    const QString preload = QStringLiteral(TV_CRASHSTEP_PRELOAD);
    const QString earlier = env.value(QStringLiteral("LD_PRELOAD"));
    env.insert(QStringLiteral("LD_PRELOAD"), earlier.isEmpty() ? preload : preload + QLatin1Char(':') + earlier);
    // An AddressSanitizer build refuses to start when a library is loaded before its runtime.
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) + QStringLiteral("verify_asan_link_order=0"));

    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The job leads a process group of its own, which the kill at a step ends
    // whole; it dies with the thread that runs it, as the group is out of
    // reach of whatever ends this program's group.
    child.setChildProcessModifier([] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
    child.start(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
                {QStringLiteral("--gtest_filter=") + AChild.Test});
    if (!child.waitForStarted(60000)) {
        run.Error = QStringLiteral("did not start: ") + child.errorString();
        QFile::remove(countFile);
        return run;
    }
    const pid_t group = pid_t(child.processId());
    if (!child.waitForFinished(AChild.TimeoutMs)) {
        run.Error = QStringLiteral("did not end within %1 ms").arg(AChild.TimeoutMs);
        // Where it waits, when a debugger is at hand.
        QProcess gdb;
        gdb.setProcessChannelMode(QProcess::MergedChannels);
        gdb.start(QStringLiteral("gdb"),
                  {QStringLiteral("-p"), QString::number(child.processId()), QStringLiteral("-batch"),
                   QStringLiteral("-ex"), QStringLiteral("thread apply all bt 40")});
        if (gdb.waitForStarted(10000) && gdb.waitForFinished(120000))
            run.Error += QStringLiteral("\n") + QString::fromLocal8Bit(gdb.readAll());
        ::kill(-group, SIGKILL);
        child.kill();
        child.waitForFinished(60000);
    }
    // The job's other programs end with it (killed with it, or tied to it);
    // one that runs on would write into what the next child looks at.
    QList<pid_t> left = CrashJobProcesses(group);
    for (int waited = 0; !left.isEmpty() && waited < 10000; waited += 10) {
        QThread::msleep(10);
        left = CrashJobProcesses(group);
    }
    if (!left.isEmpty()) {
        QStringList pids;
        for (const pid_t pid : left)
            pids << QString::number(pid);
        run.Error += QStringLiteral("programs of the job still run after its end: ") + pids.join(QLatin1Char(' '));
    }
    run.Output = QString::fromUtf8(child.readAll());
    run.Crashed = child.exitStatus() == QProcess::CrashExit;
    run.ExitCode = child.exitCode();
    QFile read(log.fileName());
    if (read.open(QIODevice::ReadOnly))
        run.Steps = ParseCrashSteps(read.readAll());
    QFile::remove(countFile);
    return run;
}

// Runs the children side by side, as many at once as the machine has cores
// (AMaxAtOnce, when given, at most), and answers their runs in their order.
inline QList<TCrashRun> RunCrashChildren(const QList<TCrashChild> &AChildren, int AMaxAtOnce = 0)
{
    std::vector<TCrashRun> runs(size_t(AChildren.size()));
    int atOnce = std::min(QThread::idealThreadCount(), 8);
    if (AMaxAtOnce > 0)
        atOnce = std::min(atOnce, AMaxAtOnce);
    atOnce = std::max(1, std::min(atOnce, int(AChildren.size())));
    std::atomic<qsizetype> next{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < atOnce; ++i)
        workers.emplace_back([&] {
            for (qsizetype k = next++; k < AChildren.size(); k = next++)
                runs[size_t(k)] = RunCrashChild(AChildren.at(k));
        });
    for (std::thread &w : workers)
        w.join();
    return QList<TCrashRun>(runs.begin(), runs.end());
}

// Checks that the run's test passed (AChild.At 0: nothing killed it).
inline void ExpectCrashChildPassed(const TCrashRun &ARun)
{
    const std::string out = ARun.Output.toStdString();
    EXPECT_TRUE(ARun.Error.isEmpty()) << ARun.Error.toStdString() << "\n" << out;
    EXPECT_FALSE(ARun.Crashed) << "the child ended by signal " << ARun.ExitCode << "\n" << out;
    EXPECT_EQ(ARun.ExitCode, 0) << out;
    EXPECT_TRUE(ARun.Output.contains(QStringLiteral("[  PASSED  ] 1 test."))) << out;
}

// The state a child's look told (TellCrashOutcome); empty when it told none.
inline QString CrashOutcomeOf(const TCrashRun &ARun)
{
    static const QString tag = QStringLiteral("@outcome ");
    const qsizetype at = ARun.Output.indexOf(tag);
    if (at < 0)
        return QString();
    const qsizetype end = ARun.Output.indexOf(QLatin1Char('\n'), at);
    return ARun.Output.mid(at + tag.size(), end < 0 ? -1 : end - at - tag.size());
}

// Of the looks ALooks (children ALookChildren ran in the same order), the
// children that run the job again: one for each state not in ASeen yet (added
// there; with CrashEveryPlace, one for every look). A look that told no state fails.
inline QList<TCrashChild> CrashJobsAgain(const QList<TCrashChild> &ALookChildren, const QList<TCrashRun> &ALooks,
                                         QStringList &ASeen)
{
    QList<TCrashChild> again;
    for (qsizetype i = 0; i < ALooks.size() && i < ALookChildren.size(); ++i) {
        const QString state = CrashOutcomeOf(ALooks.at(i));
        EXPECT_FALSE(state.isEmpty()) << "the look told no state\n" << ALooks.at(i).Output.toStdString();
        if (state.isEmpty() || (ASeen.contains(state) && !CrashEveryPlace()))
            continue;
        if (!ASeen.contains(state))
            ASeen << state;
        TCrashChild c = ALookChildren.at(i);
        c.At = 0;
        c.Env << std::pair{QString::fromLatin1(CrashJobAgainVariable), QStringLiteral("1")};
        again << c;
    }
    return again;
}

// Runs the child to its end and answers its steps; a failure when its test
// did not pass.
inline QList<TCrashStep> CrashStepsOf(TCrashChild AChild)
{
    AChild.At = 0;
    const TCrashRun run = RunCrashChild(AChild);
    ExpectCrashChildPassed(run);
    return run.Steps;
}

// Checks that the run was killed by SIGKILL at the step it was to be killed
// at, having logged that step and those before it; with AReference (the
// steps of a run to the end), that its step was the same operation.
inline void ExpectKilledAt(const TCrashRun &ARun, const QList<TCrashStep> &AReference = {})
{
    const QString point = ARun.Child.pointText(AReference);
    const std::string out = ARun.Output.toStdString();
    ASSERT_GT(ARun.Child.At, 0) << "the run was not to be killed";
    ASSERT_TRUE(ARun.Error.isEmpty()) << point.toStdString() << ": " << ARun.Error.toStdString() << "\n" << out;
    if (!ARun.Crashed) {
        ADD_FAILURE() << "the child ended with code " << ARun.ExitCode << " where it should have been killed at "
                      << point.toStdString() << " (it logged " << ARun.Steps.size() << " steps)\n" << out;
        return;
    }
    EXPECT_EQ(ARun.ExitCode, SIGKILL) << "the child ended by another signal than SIGKILL at " << point.toStdString()
                                      << "\n" << out;
    ASSERT_FALSE(ARun.Steps.isEmpty()) << "nothing logged at " << point.toStdString();
    EXPECT_EQ(ARun.Steps.size(), ARun.Child.At) << point.toStdString();
    EXPECT_EQ(ARun.Steps.constLast().Number, ARun.Child.At) << point.toStdString();
    if (ARun.Child.At <= AReference.size()) {
        EXPECT_EQ(ARun.Steps.constLast().Op, AReference.at(ARun.Child.At - 1).Op)
            << "killed at " << ARun.Steps.constLast().Text().toStdString() << " instead of " << point.toStdString();
    }
}
