// The crash-step harness (CrashSteps.h): the steps a child logs, and the
// files a child killed at each of them leaves.
#include "CrashSteps.h"
#include "ScopedEnv.h"

#include <gtest/gtest-spi.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <thread>

namespace {

const char JobDirVariable[] = "TV_CRASHJOB_DIR";

QString JobDir()
{
    return qEnvironmentVariable(JobDirVariable);
}

QByteArray Native(const QString &APath)
{
    return QFile::encodeName(APath);
}

void WriteFile(const QString &APath, const QByteArray &AData)
{
    QFile f(APath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << APath.toStdString();
    ASSERT_EQ(f.write(AData), AData.size());
}

// The folders of one child: two roots, and beside them a folder outside and
// one whose name only begins like a root's.
void PrepareJobDir(const QString &ADir)
{
    for (const char *sub : {"root", "root/tree", "second", "outside", "rootx"})
        ASSERT_TRUE(QDir().mkpath(ADir + QLatin1Char('/') + QLatin1String(sub)));
    WriteFile(ADir + QStringLiteral("/root/old.txt"), "old");
    WriteFile(ADir + QStringLiteral("/root/q.txt"), "q-old");
    WriteFile(ADir + QStringLiteral("/root/tree/f"), "f");
    WriteFile(ADir + QStringLiteral("/outside/moved.txt"), "m");
}

TCrashChild JobChild(const QString &ATest, const QString &ADir)
{
    return TCrashChild{QStringLiteral("CrashStepsChild.") + ATest,
                       {ADir + QStringLiteral("/root"), ADir + QStringLiteral("/second")},
                       {{QString::fromLatin1(JobDirVariable), ADir}}};
}

// --- the children's jobs ----------------------------------------------------

// Files changed through Qt, as the program changes them.
TEST(CrashStepsChild, Qt)
{
    TV_CRASHSTEP_CHILD_ONLY();
    const QString d = JobDir();
    const QString r = d + QStringLiteral("/root");
    ASSERT_TRUE(QDir(r).mkdir(QStringLiteral("made")));
    ASSERT_TRUE(QDir().mkpath(r + QStringLiteral("/deep/er")));
    WriteFile(r + QStringLiteral("/made/a.txt"), "new");
    ASSERT_TRUE(QFile::rename(r + QStringLiteral("/made/a.txt"), r + QStringLiteral("/made/b.txt")));
    QSaveFile save(r + QStringLiteral("/old.txt"));
    ASSERT_TRUE(save.open(QIODevice::WriteOnly));
    save.write("saved");
    ASSERT_TRUE(save.commit());
    ASSERT_TRUE(QFile::copy(r + QStringLiteral("/made/b.txt"), d + QStringLiteral("/second/c.txt")));
    ASSERT_TRUE(QFile::link(r + QStringLiteral("/made/b.txt"), r + QStringLiteral("/ln")));
    ASSERT_TRUE(QFile::remove(r + QStringLiteral("/made/b.txt")));
    ASSERT_TRUE(QDir(r + QStringLiteral("/tree")).removeRecursively());
    ASSERT_TRUE(QDir(r).rmdir(QStringLiteral("made")));
    // Outside the roots: no steps.
    ASSERT_TRUE(QDir(d + QStringLiteral("/outside")).mkdir(QStringLiteral("x")));
    WriteFile(d + QStringLiteral("/rootx/y"), "y");
    ASSERT_TRUE(QFile::rename(d + QStringLiteral("/rootx/y"), d + QStringLiteral("/rootx/z")));
}

// Files changed through the system calls and the C library.
TEST(CrashStepsChild, Posix)
{
    TV_CRASHSTEP_CHILD_ONLY();
    const QString d = JobDir();
    const QByteArray r = Native(d + QStringLiteral("/root"));
    const QByteArray s = Native(d + QStringLiteral("/second"));
    const QByteArray out = Native(d + QStringLiteral("/outside"));
    const QByteArray near = Native(d + QStringLiteral("/rootx"));

    int fd = ::open(r + "/p.txt", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "p", 1), 1);
    ::close(fd);
    fd = ::open(r + "/q.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644); // there already: no step
    ASSERT_GE(fd, 0);
    ::close(fd);
    ASSERT_EQ(::rename(r + "/p.txt", r + "/q.txt"), 0);
    ASSERT_EQ(::link(r + "/q.txt", r + "/hard"), 0);
    ASSERT_EQ(::symlink("q.txt", r + "/soft"), 0);

    const int dir = ::open(r, O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir, 0);
    ASSERT_EQ(::mkdirat(dir, "sub", 0755), 0);
    fd = ::openat(dir, "sub/n", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    ASSERT_EQ(::renameat(dir, "sub/n", dir, "sub/m"), 0);
    ASSERT_EQ(::renameat2(dir, "sub/m", AT_FDCWD, s + "/m", RENAME_NOREPLACE), 0);
    ASSERT_EQ(::linkat(dir, "hard", dir, "sub/h", 0), 0);
    ASSERT_EQ(::symlinkat("../q.txt", dir, "sub/s"), 0);
    ASSERT_EQ(::unlinkat(dir, "sub/h", 0), 0);
    ASSERT_EQ(::unlinkat(dir, "sub/s", 0), 0);
    ASSERT_EQ(::unlinkat(dir, "sub", AT_REMOVEDIR), 0);
    ::close(dir);

    // A file made without a name is no step; naming it is.
    fd = ::open(r, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "t", 1), 1);
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    ASSERT_EQ(::linkat(AT_FDCWD, self, AT_FDCWD, r + "/t.txt", AT_SYMLINK_FOLLOW), 0);
    ::close(fd);

    fd = ::creat(r + "/c.txt", 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    FILE *f = std::fopen(r + "/f.txt", "w");
    ASSERT_NE(f, nullptr);
    std::fputs("f", f);
    std::fclose(f);
    f = std::fopen(r + "/f.txt", "a"); // there already: no step
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    ASSERT_EQ(std::remove(r + "/c.txt"), 0);
    ASSERT_EQ(::mkdir(r + "/e", 0755), 0);
    ASSERT_EQ(std::remove(r + "/e"), 0);
    QByteArray temp = r + "/s.XXXXXX";
    fd = ::mkstemp(temp.data());
    ASSERT_GE(fd, 0);
    ::close(fd);
    QByteArray tempDir = r + "/d.XXXXXX";
    ASSERT_NE(::mkdtemp(tempDir.data()), nullptr);
    ASSERT_EQ(::rename(out + "/moved.txt", r + "/moved.txt"), 0);

    // Relative to the current folder.
    ASSERT_EQ(::chdir(r), 0);
    ASSERT_EQ(::mkdir("rel", 0755), 0);
    ASSERT_EQ(::rename("rel", "../root/rel2"), 0);
    ASSERT_EQ(::rmdir("./rel2"), 0);
    ASSERT_EQ(::unlink(r + "/hard"), 0);

    // Outside the roots: no steps, a link whose text names a root's file included.
    ASSERT_EQ(::mkdir(out + "/x", 0755), 0);
    fd = ::open(near + "/y", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    ASSERT_EQ(::rename(near + "/y", near + "/z"), 0);
    ASSERT_EQ(::unlink(near + "/z"), 0);
    ASSERT_EQ(::symlink(r + "/q.txt", out + "/l"), 0);
}

// Steps of several threads at once.
TEST(CrashStepsChild, Threads)
{
    TV_CRASHSTEP_CHILD_ONLY();
    const QByteArray r = Native(JobDir() + QStringLiteral("/root"));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&r, t] {
            for (int k = 0; k < 25; ++k)
                ::mkdir(r + "/t" + QByteArray::number(t) + "-" + QByteArray::number(k), 0755);
        });
    for (std::thread &t : threads)
        t.join();
}

// Files written between steps through the ways the program and its libraries
// write: a descriptor, a stream and a truncation; a write outside the
// watched folders is not noted.
TEST(CrashStepsChild, Writes)
{
    TV_CRASHSTEP_CHILD_ONLY();
    const QString d = JobDir();
    const QByteArray r = Native(d + QStringLiteral("/root"));
    ASSERT_EQ(::mkdir(r + "/a", 0755), 0);                                            // 1
    const int fd = ::open(r + "/a/x", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644); // 2
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "x", 1), 1);
    ::close(fd);
    ASSERT_EQ(::mkdir(r + "/b", 0755), 0); // 3
    ASSERT_EQ(::mkdir(r + "/c", 0755), 0); // 4
    FILE *f = std::fopen(r + "/old.txt", "r+");
    ASSERT_NE(f, nullptr);
    std::fputs("OLD", f);
    std::fclose(f);
    ASSERT_EQ(::mkdir(r + "/d", 0755), 0); // 5
    const int out = ::open(Native(d + QStringLiteral("/outside/moved.txt")), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(out, 0);
    ASSERT_EQ(::write(out, "M", 1), 1);
    ::close(out);
    ASSERT_EQ(::mkdir(r + "/e", 0755), 0); // 6
    ASSERT_EQ(::truncate(r + "/q.txt", 1), 0);
    ASSERT_EQ(::rmdir(r + "/e"), 0); // 7
}

// An exchange of two names, a second name of a file and an unnamed file,
// under a root and outside; TV_CRASHJOB_PLAIN set: the roots refuse them, as
// a share does.
TEST(CrashStepsChild, ExchangeAndLink)
{
    TV_CRASHSTEP_CHILD_ONLY();
    const bool plain = qEnvironmentVariableIsSet("TV_CRASHJOB_PLAIN");
    const QString d = JobDir();
    const int exchanged = ::renameat2(AT_FDCWD, Native(d + "/root/old.txt").constData(), AT_FDCWD,
                                      Native(d + "/root/q.txt").constData(), RENAME_EXCHANGE);
    EXPECT_EQ(exchanged == 0 ? 0 : errno, plain ? EINVAL : 0);
    const int linked = ::link(Native(d + "/root/old.txt").constData(), Native(d + "/root/l.txt").constData());
    EXPECT_EQ(linked == 0 ? 0 : errno, plain ? EPERM : 0);
    EXPECT_EQ(::link(Native(d + "/outside/moved.txt").constData(), Native(d + "/outside/l.txt").constData()), 0);
    const int unnamed = ::open(Native(d + "/root").constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    EXPECT_EQ(unnamed >= 0 ? 0 : errno, plain ? EOPNOTSUPP : 0);
    if (unnamed >= 0)
        ::close(unnamed);
}

// The programs a child starts, as the job starts the restore helper: a plain
// QProcess that inherits the environment and is not tied to the child.
TEST(CrashStepsChild, Grandchild)
{
    TV_CRASHSTEP_CHILD_ONLY();
    const QString r = JobDir() + QStringLiteral("/root");
    ASSERT_TRUE(QDir(r).mkdir(QStringLiteral("g")));
    WriteFile(r + QStringLiteral("/g/f"), "g");
}

// Writes into a file that is there already: no step of its own.
TEST(CrashStepsChild, GrandchildWrites)
{
    TV_CRASHSTEP_CHILD_ONLY();
    FILE *f = std::fopen(Native(JobDir() + QStringLiteral("/root/old.txt")), "r+");
    ASSERT_NE(f, nullptr);
    std::fputs("NEW", f);
    std::fclose(f);
}

// Holds a lock on "outside/held" until it is killed (or a minute went by).
TEST(CrashStepsChild, GrandchildHolds)
{
    TV_CRASHSTEP_CHILD_ONLY();
    const int fd = ::open(Native(JobDir() + QStringLiteral("/outside/held")), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    std::printf("@held\n");
    std::fflush(stdout);
    for (int i = 0; i < 600; ++i)
        QThread::msleep(100);
}

void StartGrandchild(QProcess &AProcess, const char *ATest)
{
    AProcess.setProcessChannelMode(QProcess::MergedChannels);
    AProcess.start(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
                   {QStringLiteral("--gtest_filter=CrashStepsChild.") + QLatin1String(ATest)});
}

// Runs the grandchild ATest to its end.
void RunGrandchild(const char *ATest)
{
    QProcess grandchild;
    StartGrandchild(grandchild, ATest);
    ASSERT_TRUE(grandchild.waitForFinished(60000));
    const QString out = QString::fromUtf8(grandchild.readAll());
    ASSERT_EQ(grandchild.exitStatus(), QProcess::NormalExit) << out.toStdString();
    ASSERT_EQ(grandchild.exitCode(), 0) << out.toStdString();
    ASSERT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test."))) << out.toStdString();
}

TEST(CrashStepsChild, Parent)
{
    TV_CRASHSTEP_CHILD_ONLY();
    ASSERT_NO_FATAL_FAILURE(RunGrandchild("Grandchild"));
    ASSERT_TRUE(QDir(JobDir() + QStringLiteral("/root")).mkdir(QStringLiteral("after")));
}

// Between its two steps only the grandchild writes.
TEST(CrashStepsChild, ParentOfAWriter)
{
    TV_CRASHSTEP_CHILD_ONLY();
    const QString r = JobDir() + QStringLiteral("/root");
    ASSERT_TRUE(QDir(r).mkdir(QStringLiteral("a")));
    ASSERT_NO_FATAL_FAILURE(RunGrandchild("GrandchildWrites"));
    ASSERT_TRUE(QDir(r).mkdir(QStringLiteral("b")));
}

// Its step comes while the grandchild holds its lock.
TEST(CrashStepsChild, ParentOfAHolder)
{
    TV_CRASHSTEP_CHILD_ONLY();
    QProcess grandchild;
    StartGrandchild(grandchild, "GrandchildHolds");
    QByteArray out;
    while (!out.contains("@held") && grandchild.waitForReadyRead(60000))
        out += grandchild.readAll();
    ASSERT_TRUE(out.contains("@held")) << out.toStdString();
    ASSERT_TRUE(QDir(JobDir() + QStringLiteral("/root")).mkdir(QStringLiteral("after")));
}

// --- the files of a child ---------------------------------------------------

// What is at one name: a file ('f', its bytes), a folder ('d'), a symbolic
// link ('l', its text).
struct TEntry {
    char Type = 'f';
    QByteArray Data;
    bool AnyData = false; // a file whose bytes the model does not know
    bool operator==(const TEntry &AOther) const = default;
};
using TTree = QMap<QString, TEntry>;

// A name made under a random template ("old.txt.a1B2c3", "s.XXXXXX") the
// same in every run.
QString SteadyName(QString AName)
{
    static const QRegularExpression random(QStringLiteral("^(.*/[^/]+\\.)[A-Za-z0-9]{6}$"));
    return AName.replace(random, QStringLiteral("\\1XXXXXX"));
}

// A link's text the same in every run: the run's folder named "<dir>".
QByteArray SteadyText(const QString &ADir, QByteArray AText)
{
    return AText.replace(QFile::encodeName(ADir) + '/', "<dir>/");
}

// The roots' contents, by name relative to ADir.
TTree TreeOf(const QString &ADir)
{
    TTree tree;
    for (const char *root : {"root", "second"}) {
        QDirIterator it(ADir + QLatin1Char('/') + QLatin1String(root), QDir::AllEntries | QDir::Hidden | QDir::System
                        | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QFileInfo info = it.fileInfo();
            TEntry e;
            if (info.isSymLink()) {
                e.Type = 'l';
                char text[4096];
                const ssize_t n = ::readlink(QFile::encodeName(path).constData(), text, sizeof text);
                e.Data = SteadyText(ADir, QByteArray(text, n > 0 ? int(n) : 0));
            } else if (info.isDir()) {
                e.Type = 'd';
            } else {
                QFile f(path);
                if (f.open(QIODevice::ReadOnly))
                    e.Data = f.readAll();
            }
            tree.insert(SteadyName(QDir(ADir).relativeFilePath(path)), e);
        }
    }
    return tree;
}

// The names and their kinds, without what the files hold.
QStringList NamesOf(const TTree &ATree)
{
    QStringList names;
    for (auto it = ATree.begin(); it != ATree.end(); ++it)
        names << it.key() + QLatin1Char(' ') + QLatin1Char(it->Type);
    return names;
}

bool SameFiles(const TTree &AExpected, const TTree &AActual)
{
    if (NamesOf(AExpected) != NamesOf(AActual))
        return false;
    for (auto it = AExpected.begin(); it != AExpected.end(); ++it)
        if (!it->AnyData && it->Data != AActual.value(it.key()).Data)
            return false;
    return true;
}

std::string TreeText(const TTree &ATree)
{
    QString text;
    for (auto it = ATree.begin(); it != ATree.end(); ++it)
        text += QStringLiteral("  %1 %2 %3\n")
                    .arg(it.key(), QString(QLatin1Char(it->Type)),
                         it->AnyData ? QStringLiteral("?") : QString::fromUtf8(it->Data));
    return text.toStdString();
}

// A step's path by name relative to ADir; empty when it lies outside.
QString TreeName(const QString &ADir, const QString &APath)
{
    if (!APath.startsWith(ADir + QLatin1Char('/')))
        return QString();
    const QString name = SteadyName(APath.mid(ADir.size() + 1));
    return name.startsWith(QLatin1String("root/")) || name.startsWith(QLatin1String("second/")) ? name : QString();
}

bool FolderThere(const TTree &ATree, const QString &AName)
{
    const QString parent = AName.section(QLatin1Char('/'), 0, -2);
    return parent == QLatin1String("root") || parent == QLatin1String("second")
           || (ATree.contains(parent) && ATree.value(parent).Type == 'd');
}

bool HasChildren(const TTree &ATree, const QString &AName)
{
    const auto it = ATree.lowerBound(AName + QLatin1Char('/'));
    return it != ATree.end() && it.key().startsWith(AName + QLatin1Char('/'));
}

// The roots' contents after AStep, done on ATree as the file system does it
// (a call that fails changes nothing); the step's paths under ADir.
TTree AfterStep(TTree ATree, const TCrashStep &AStep, const QString &ADir)
{
    const QString a = TreeName(ADir, AStep.Path);
    const QString b = TreeName(ADir, AStep.Path2);
    const bool free = !b.isEmpty() && !ATree.contains(b) && FolderThere(ATree, b);
    if (AStep.Op == QLatin1String("create") || AStep.Op == QLatin1String("mkdir")) {
        if (!ATree.contains(a) && FolderThere(ATree, a))
            ATree.insert(a, TEntry{AStep.Op == QLatin1String("mkdir") ? 'd' : 'f', {}, false});
    } else if (AStep.Op == QLatin1String("unlink")) {
        if (ATree.contains(a) && ATree.value(a).Type != 'd')
            ATree.remove(a);
    } else if (AStep.Op == QLatin1String("rmdir")) {
        if (ATree.contains(a) && ATree.value(a).Type == 'd' && !HasChildren(ATree, a))
            ATree.remove(a);
    } else if (AStep.Op == QLatin1String("symlink")) {
        if (free)
            ATree.insert(b, TEntry{'l', SteadyText(ADir, QFile::encodeName(AStep.Path)), false});
    } else if (AStep.Op == QLatin1String("link")) {
        if (free)
            ATree.insert(b, ATree.contains(a) ? ATree.value(a) : TEntry{'f', {}, true});
    } else if (AStep.Op == QLatin1String("rename")) {
        if (a.isEmpty()) { // from outside the roots
            ATree.insert(b, TEntry{'f', {}, true});
        } else if (ATree.contains(a) && !b.isEmpty()) {
            ATree.remove(b);
            TTree moved;
            for (auto it = ATree.begin(); it != ATree.end();) {
                if (it.key() == a || it.key().startsWith(a + QLatin1Char('/'))) {
                    moved.insert(b + it.key().mid(a.size()), *it);
                    it = ATree.erase(it);
                } else {
                    ++it;
                }
            }
            ATree.insert(moved);
        }
    }
    return ATree;
}

struct TJobCase {
    const char *Test;
    // The steps the run to the end logs: operation and paths (SamePath).
    std::vector<std::vector<const char *>> Steps;
};

void PrintTo(const TJobCase &ACase, std::ostream *AOut)
{
    *AOut << ACase.Test;
}

// Whether ALogged is AExpected: a path relative to ADir, "^..." a pattern of
// the whole path, "=..." the text as it is, "" nothing.
bool SamePath(const QString &ADir, const QString &AExpected, const QString &ALogged)
{
    if (AExpected.startsWith(QLatin1Char('^')))
        return QRegularExpression(AExpected + QLatin1Char('$')).match(ALogged).hasMatch();
    if (AExpected.startsWith(QLatin1Char('=')))
        return AExpected.mid(1) == ALogged;
    if (AExpected.isEmpty())
        return ALogged.isEmpty();
    return ADir + QLatin1Char('/') + AExpected == ALogged;
}

class CrashStepsHarness : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (IsCrashStepChild())
            GTEST_SKIP() << "a child runs only its own case";
        ASSERT_TRUE(m_tmp.isValid());
    }
    // A prepared folder of the job's own.
    QString jobDir(const QString &AName)
    {
        const QString dir = m_tmp.filePath(AName);
        PrepareJobDir(dir);
        return dir;
    }
    QTemporaryDir m_tmp;
};

class CrashSteps : public CrashStepsHarness, public ::testing::WithParamInterface<TJobCase> {};

// Run to its end, the child logs each of its steps under the roots in their
// order, and none outside.
TEST_P(CrashSteps, LogsEveryStepInOrder)
{
    const TJobCase &job = GetParam();
    const QString dir = jobDir(QStringLiteral("run"));
    ASSERT_FALSE(HasFailure());
    const QList<TCrashStep> steps = CrashStepsOf(JobChild(QLatin1String(job.Test), dir));
    ASSERT_FALSE(HasFailure());
    std::string logged;
    for (const TCrashStep &s : steps)
        logged += QStringLiteral("  %1 %2\n").arg(s.Number).arg(s.Text()).toStdString();
    ASSERT_EQ(steps.size(), qsizetype(job.Steps.size())) << logged;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const std::vector<const char *> &want = job.Steps.at(size_t(i));
        const TCrashStep &s = steps.at(i);
        if (s.Number != i + 1 || s.Op != QLatin1String(want.at(0))
            || !SamePath(dir, QString::fromUtf8(want.at(1)), s.Path)
            || !SamePath(dir, want.size() > 2 ? QString::fromUtf8(want.at(2)) : QString(), s.Path2)) {
            ADD_FAILURE() << "step " << i + 1 << " is not " << want.at(0) << " " << want.at(1) << " "
                          << (want.size() > 2 ? want.at(2) : "") << ":\n" << logged;
            break;
        }
    }
}

// Killed right before and right after each step, the child leaves on disk
// exactly the steps done before: after a step, what that step alone makes of
// the files before it; before the next, the same names again.
TEST_P(CrashSteps, KilledAtEachStepLeavesTheStepsBefore)
{
    const TJobCase &job = GetParam();
    const QString refDir = jobDir(QStringLiteral("ref"));
    ASSERT_FALSE(HasFailure());
    const TTree initial = TreeOf(refDir);
    const QList<TCrashStep> steps = CrashStepsOf(JobChild(QLatin1String(job.Test), refDir));
    ASSERT_FALSE(HasFailure());
    ASSERT_FALSE(steps.isEmpty());
    const TTree final = TreeOf(refDir);

    // In their order: step 1 before, step 1 after, step 2 before...
    QStringList dirs;
    QList<TCrashChild> kills;
    for (const TCrashPoint &p : CrashPoints(steps.size())) {
        dirs << jobDir(p.Name());
        kills << JobChild(QLatin1String(job.Test), dirs.constLast()).killedAt(p);
    }
    ASSERT_FALSE(HasFailure());
    const QList<TCrashRun> runs = RunCrashChildren(kills);
    ASSERT_EQ(runs.size(), kills.size());

    TTree afterPrevious = initial;
    for (qsizetype i = 0; i < runs.size(); i += 2) {
        const TCrashRun &before = runs.at(i);
        const TCrashRun &after = runs.at(i + 1);
        const TCrashStep &step = steps.at(i / 2);
        const QString &beforeDir = dirs.at(i);
        const QString &afterDir = dirs.at(i + 1);
        SCOPED_TRACE(QStringLiteral("step %1 (%2)").arg(step.Number).arg(step.Text()).toStdString());
        ExpectKilledAt(before, steps);
        ExpectKilledAt(after, steps);
        const TTree atBefore = TreeOf(beforeDir);
        const TTree atAfter = TreeOf(afterDir);
        if (i == 0)
            EXPECT_TRUE(SameFiles(initial, atBefore)) << "before the first step:\n" << TreeText(atBefore);
        else
            EXPECT_EQ(NamesOf(afterPrevious), NamesOf(atBefore))
                << "a file step was not logged between the steps " << i / 2 << " and " << i / 2 + 1;
        // The step as this run logged it (its own folder, its own random names).
        const TCrashStep own = after.Steps.isEmpty() ? step : after.Steps.constLast();
        const TTree expected = AfterStep(atBefore, own, afterDir);
        EXPECT_TRUE(SameFiles(expected, atAfter)) << "expected:\n" << TreeText(expected) << "found:\n"
                                                  << TreeText(atAfter);
        afterPrevious = atAfter;
    }
    EXPECT_EQ(NamesOf(afterPrevious), NamesOf(final)) << "a file step was not logged after the last";
}

// Paths of the steps: relative to the job's folder, "^..." a pattern.
const TJobCase JobCases[] = {
    {"Qt",
     {{"mkdir", "root/made"},
      {"mkdir", "root/deep/er"}, // mkpath tries the whole path first
      {"mkdir", "root/deep"},
      {"mkdir", "root/deep/er"},
      {"create", "root/made/a.txt"},
      {"rename", "root/made/a.txt", "root/made/b.txt"},
      // QSaveFile writes a file without a name, tries to give it the name
      // (which fails, the old file is there), names it beside and renames.
      {"link", "^/proc/self/fd/[0-9]+", "root/old.txt"},
      {"link", "^/proc/self/fd/[0-9]+", "^.*/root/old\\.txt\\.[A-Za-z0-9]{6}"},
      {"rename", "^.*/root/old\\.txt\\.[A-Za-z0-9]{6}", "root/old.txt"},
      // QFile::copy writes a file without a name and names it.
      {"link", "^/proc/self/fd/[0-9]+", "second/c.txt"},
      {"symlink", "^.*/root/made/b\\.txt", "root/ln"},
      {"unlink", "root/made/b.txt"},
      {"unlink", "root/tree/f"},
      {"rmdir", "root/tree"},
      {"rmdir", "root/made"}}},
    {"Posix",
     {{"create", "root/p.txt"},
      {"rename", "root/p.txt", "root/q.txt"},
      {"link", "root/q.txt", "root/hard"},
      {"symlink", "=q.txt", "root/soft"},
      {"mkdir", "root/sub"},
      {"create", "root/sub/n"},
      {"rename", "root/sub/n", "root/sub/m"},
      {"rename", "root/sub/m", "second/m"},
      {"link", "root/hard", "root/sub/h"},
      {"symlink", "=../q.txt", "root/sub/s"},
      {"unlink", "root/sub/h"},
      {"unlink", "root/sub/s"},
      {"rmdir", "root/sub"},
      {"link", "^/proc/self/fd/[0-9]+", "root/t.txt"},
      {"create", "root/c.txt"},
      {"create", "root/f.txt"},
      {"unlink", "root/c.txt"},
      {"mkdir", "root/e"},
      {"rmdir", "root/e"},
      {"create", "root/s.XXXXXX"},
      {"mkdir", "root/d.XXXXXX"},
      {"rename", "outside/moved.txt", "root/moved.txt"},
      {"mkdir", "root/rel"},
      {"rename", "root/rel", "root/rel2"},
      {"rmdir", "root/rel2"},
      {"unlink", "root/hard"}}},
    // The steps of a program the child starts count in the child's sequence,
    // and a kill at one of them ends the child too.
    {"Parent", {{"mkdir", "root/g"}, {"create", "root/g/f"}, {"mkdir", "root/after"}}},
};

INSTANTIATE_TEST_SUITE_P(Jobs, CrashSteps, ::testing::ValuesIn(JobCases),
                         [](const ::testing::TestParamInfo<TJobCase> &AInfo) { return std::string(AInfo.param.Test); });

// The writes between the steps are noted, and a kill before a step is left
// out where nothing was written since the step before: it leaves the files a
// kill after that step leaves.
TEST_F(CrashStepsHarness, NotesWritesAndLeavesOutTheSamePlaceTwice)
{
    const QList<TCrashStep> steps = CrashStepsOf(JobChild(QStringLiteral("Writes"), jobDir(QStringLiteral("run"))));
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(steps.size(), 7);
    QList<bool> written;
    for (const TCrashStep &step : steps)
        written << step.WrittenAfter;
    EXPECT_EQ(written, (QList<bool>{false, true, false, true, false, true, false}));
    QStringList names;
    const ScopedEnv selected("TV_CRASHSTEPS", QByteArray());
    const QList<TCrashPoint> points = CrashPoints(steps);
    for (const TCrashPoint &p : points)
        names << p.Name();
    EXPECT_EQ(names, (QStringList{"1-before", "1-after", "2-after", "3-before", "3-after", "4-after", "5-before",
                                  "5-after", "6-after", "7-before", "7-after"}));

    // Each pair: a kill after the one step and before the next; the same
    // files where nothing was written between, else not.
    const struct {
        int Step;
        bool Same;
    } pairs[] = {{1, true}, {2, false}, {3, true}, {4, false}, {5, true}, {6, false}};
    QList<TCrashChild> kills;
    for (const auto &pair : pairs) {
        const TCrashPoint after{pair.Step, TCrashWhen::After};
        const TCrashPoint before{pair.Step + 1, TCrashWhen::Before};
        kills << JobChild(QStringLiteral("Writes"), jobDir(after.Name())).killedAt(after)
              << JobChild(QStringLiteral("Writes"), jobDir(before.Name())).killedAt(before);
    }
    const QList<TCrashRun> runs = RunCrashChildren(kills);
    for (qsizetype i = 0; i < runs.size(); i += 2) {
        SCOPED_TRACE("after step " + std::to_string(pairs[i / 2].Step));
        ExpectKilledAt(runs.at(i), steps);
        ExpectKilledAt(runs.at(i + 1), steps);
        const auto treeOf = [&](const TCrashRun &ARun) {
            return TreeOf(m_tmp.filePath(TCrashPoint{ARun.Child.At, ARun.Child.When}.Name()));
        };
        const TTree atAfter = treeOf(runs.at(i));
        const TTree atBefore = treeOf(runs.at(i + 1));
        EXPECT_EQ(SameFiles(atAfter, atBefore), pairs[i / 2].Same) << TreeText(atAfter) << "--\n" << TreeText(atBefore);
    }
}

// The roots as on a share: an exchange, a link and an unnamed file there fail
// as such a file system fails them (the first two still steps); outside them
// nothing changes.
TEST_F(CrashStepsHarness, APlainFileSystemRefusesExchangeAndLinks)
{
    for (const bool plain : {false, true}) {
        SCOPED_TRACE(plain ? "plain" : "as it is");
        TCrashChild child = JobChild(QStringLiteral("ExchangeAndLink"), jobDir(plain ? QStringLiteral("plain") : QStringLiteral("as")));
        child.PlainFs = plain;
        if (plain)
            child.Env << std::pair{QStringLiteral("TV_CRASHJOB_PLAIN"), QStringLiteral("1")};
        const TCrashRun run = RunCrashChild(child);
        ExpectCrashChildPassed(run);
        QStringList ops;
        for (const TCrashStep &step : run.Steps)
            ops << step.Op;
        EXPECT_EQ(ops, (QStringList{"rename", "link"}));
    }
}

// Steps of several threads get each a number of their own, none left out.
TEST_F(CrashStepsHarness, CountsStepsOfThreadsOnce)
{
    const QString dir = jobDir(QStringLiteral("run"));
    const QList<TCrashStep> steps = CrashStepsOf(JobChild(QStringLiteral("Threads"), dir));
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(steps.size(), 100);
    std::set<QString> paths;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps.at(i).Number, i + 1);
        EXPECT_EQ(steps.at(i).Op, QLatin1String("mkdir"));
        paths.insert(steps.at(i).Path);
    }
    EXPECT_EQ(paths.size(), 100u);
}

// A write that only a program of the job's child made between two of the
// child's steps is noted: the place before the second step is not left out,
// and a kill there leaves other files than a kill after the first.
TEST_F(CrashStepsHarness, NotesAWriteOnlyAProgramOfTheJobMade)
{
    const QList<TCrashStep> steps
        = CrashStepsOf(JobChild(QStringLiteral("ParentOfAWriter"), jobDir(QStringLiteral("run"))));
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(steps.size(), 2);
    EXPECT_TRUE(steps.at(0).WrittenAfter);
    EXPECT_FALSE(steps.at(1).WrittenAfter);
    const ScopedEnv selected("TV_CRASHSTEPS", QByteArray());
    QStringList names;
    for (const TCrashPoint &p : CrashPoints(steps))
        names << p.Name();
    EXPECT_EQ(names, (QStringList{"1-before", "1-after", "2-before", "2-after"}));

    const TCrashPoint after{1, TCrashWhen::After};
    const TCrashPoint before{2, TCrashWhen::Before};
    const QList<TCrashRun> runs
        = RunCrashChildren({JobChild(QStringLiteral("ParentOfAWriter"), jobDir(after.Name())).killedAt(after),
                            JobChild(QStringLiteral("ParentOfAWriter"), jobDir(before.Name())).killedAt(before)});
    ASSERT_EQ(runs.size(), 2);
    ExpectKilledAt(runs.at(0), steps);
    ExpectKilledAt(runs.at(1), steps);
    const TTree atAfter = TreeOf(m_tmp.filePath(after.Name()));
    const TTree atBefore = TreeOf(m_tmp.filePath(before.Name()));
    EXPECT_EQ(atAfter.value(QStringLiteral("root/old.txt")).Data, "old");
    EXPECT_EQ(atBefore.value(QStringLiteral("root/old.txt")).Data, "NEW");
}

// A kill at a step of the job's child ends the programs it started too (the
// grandchild here is not tied to it), as a crash of the computer would: once
// the harness has the run, the grandchild's lock is free.
TEST_F(CrashStepsHarness, AKillEndsEveryProgramOfTheJob)
{
    const TCrashPoint points[] = {{1, TCrashWhen::Before}, {1, TCrashWhen::After}};
    QList<TCrashChild> kills;
    for (const TCrashPoint &p : points)
        kills << JobChild(QStringLiteral("ParentOfAHolder"), jobDir(p.Name())).killedAt(p);
    ASSERT_FALSE(HasFailure());
    const QList<TCrashRun> runs = RunCrashChildren(kills);
    ASSERT_EQ(runs.size(), 2);
    for (qsizetype i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(points[i].Name().toStdString());
        ExpectKilledAt(runs.at(i));
        const QString held = m_tmp.filePath(points[i].Name()) + QStringLiteral("/outside/held");
        const int fd = ::open(Native(held), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0) << "the grandchild never held its lock";
        EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0) << "the grandchild still runs";
        ::close(fd);
        EXPECT_EQ(QFileInfo::exists(m_tmp.filePath(points[i].Name()) + QStringLiteral("/root/after")),
                  points[i].When == TCrashWhen::After);
    }
}

// A child that ends where it should have been killed is a failure that names
// the step.
TEST_F(CrashStepsHarness, ChildNotKilledIsAFailure)
{
    static TCrashRun run;
    run = RunCrashChild(JobChild(QStringLiteral("Posix"), jobDir(QStringLiteral("run"))).killedAt({99, TCrashWhen::After}));
    ASSERT_TRUE(run.Error.isEmpty()) << run.Error.toStdString();
    EXPECT_NONFATAL_FAILURE(ExpectKilledAt(run), "should have been killed at step 99 after");
}

} // namespace
