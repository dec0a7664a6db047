#include "platform/os/InstanceLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Whether another process could take the lock at once (util-linux flock).
bool freeForAnotherProcess(const QString &APath)
{
    QProcess flock;
    flock.start(QStringLiteral("flock"), {QStringLiteral("-n"), APath, QStringLiteral("true")});
    return flock.waitForFinished(5000) && flock.exitStatus() == QProcess::NormalExit && flock.exitCode() == 0;
}

TEST(FileLock, OneHolderAcrossProcessesAndTheFileGoesOnlyWhenAsked)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("~mark.lock"));
    TFileLock first(path);
    ASSERT_TRUE(first.tryAcquire());
    EXPECT_TRUE(QFileInfo(path).isFile());
    EXPECT_FALSE(freeForAnotherProcess(path));
    TFileLock second(path); // a descriptor of its own: held against it too
    EXPECT_FALSE(second.tryAcquire());

    first.release();
    EXPECT_TRUE(QFileInfo(path).isFile());
    EXPECT_TRUE(freeForAnotherProcess(path));
    // A file nobody holds, as a process that died leaves it, is taken.
    ASSERT_TRUE(second.tryAcquire());
    second.release(true);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(first.held());
}

// Only a lock another holder has counts as held; anything else at the path
// fails with its system error, and a link there is never followed: neither
// made nor locked at its target.
TEST(FileLock, OnlyABlockedLockIsHeldAndALinkIsNeverFollowed)
{
    struct Case {
        const char *name;
        std::function<void(const QString &APath, const QString &ATarget)> plant;
        TFileLock::Result result;
        int error;
        bool targetThere; // the link's target afterwards
    };
    std::optional<TFileLock> other;
    const QList<Case> cases = {
        {"held by another holder",
         [&](const QString &APath, const QString &) {
             ASSERT_EQ(other.emplace(APath).acquire(), TFileLock::Result::Taken);
         },
         TFileLock::Result::Held, 0, false},
        {"a link to a missing file",
         [](const QString &APath, const QString &ATarget) { ASSERT_TRUE(QFile::link(ATarget, APath)); },
         TFileLock::Result::Failed, ELOOP, false},
        {"a link to a file",
         [](const QString &APath, const QString &ATarget) {
             QFile f(ATarget);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             ASSERT_TRUE(QFile::link(ATarget, APath));
         },
         TFileLock::Result::Failed, ELOOP, true},
        {"a folder", [](const QString &APath, const QString &) { ASSERT_TRUE(QDir().mkpath(APath)); },
         TFileLock::Result::Failed, EISDIR, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("~mark.lock"));
        const QString target = dir.filePath(QStringLiteral("elsewhere"));
        ASSERT_NO_FATAL_FAILURE(c.plant(path, target));
        TFileLock lock(path);
        EXPECT_EQ(lock.acquire(), c.result);
        EXPECT_EQ(lock.error(), c.error);
        EXPECT_FALSE(lock.held());
        EXPECT_FALSE(lock.tryAcquire());
        EXPECT_EQ(QFileInfo::exists(target), c.targetThere);
        if (c.targetThere) {
            EXPECT_TRUE(freeForAnotherProcess(target));
            EXPECT_EQ(QFileInfo(target).size(), 0);
        }
        other.reset();
    }
}

// A mark another user's process left (its file not writable here) is still
// taken: the lock goes through a read-only descriptor.
TEST(FileLock, AFileOfAnotherUserIsTakenReadOnly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("~mark.lock"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
    const bool root = ::geteuid() == 0;
    if (!root) {
        // Ours and writable: the plain road; nothing to show without another user.
        GTEST_SKIP() << "needs root to act as another user";
    }
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                      | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                                      | QFileDevice::WriteOther | QFileDevice::ExeOther));
    TFileLock held(path);
    const QByteArray name = QFile::encodeName(path);
    // Another user (nobody) tries the file: 0 taken, 1 refused, 2 could not open.
    auto tryAsNobody = [&] {
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(3);
            if (::open(name.constData(), O_RDWR) >= 0)
                ::_exit(4); // still writable: shows nothing
            TFileLock lock(QFile::decodeName(name));
            ::_exit(lock.tryAcquire() ? 0 : 1);
        }
        int st = 0;
        ::waitpid(pid, &st, 0);
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    };
    EXPECT_EQ(tryAsNobody(), 0);
    ASSERT_TRUE(held.tryAcquire());
    EXPECT_EQ(tryAsNobody(), 1);
}

// A lock that fails for another reason than a holder leaves no file it made;
// a file that was there before stays. New: a name taken already is Held;
// Existing: a missing file is never made, so a look at a mark that went
// cannot bring it back.
TEST(FileLock, AFailedLockLeavesNoFileItMade)
{
    using Open = TFileLock::Open;
    using Result = TFileLock::Result;
    struct Case {
        const char *name;
        const char *step; // where the fault strikes
        int fault;
        bool there; // a file at the path before
        Open open;
        Result result;
        int error; // error() afterwards
        bool left; // a file at the path afterwards
    };
    const QList<Case> cases = {
        {"the open refused", "open", EACCES, false, Open::Any, Result::Failed, EACCES, false},
        {"the lock refused on a file it made", "lock", ENOLCK, false, Open::Any, Result::Failed, ENOLCK, false},
        {"the lock refused on a new name", "lock", ENOLCK, false, Open::New, Result::Failed, ENOLCK, false},
        {"the lock refused on a file that was there", "lock", ENOLCK, true, Open::Any, Result::Failed, ENOLCK, true},
        {"a new name that is taken", "", 0, true, Open::New, Result::Held, 0, true},
        {"a missing file that may only be looked at", "", 0, false, Open::Existing, Result::Failed, ENOENT, false},
        {"a file there that may only be looked at", "", 0, true, Open::Existing, Result::Taken, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("~mark.lock"));
        if (c.there) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        SetFileLockFaultForTests(
            [&](const char *AStep, const QString &) { return QByteArray(AStep) == c.step ? c.fault : 0; });
        TFileLock lock(path);
        EXPECT_EQ(lock.acquire(c.open), c.result);
        SetFileLockFaultForTests({});
        EXPECT_EQ(lock.error(), c.error);
        EXPECT_EQ(lock.held(), c.result == Result::Taken);
        lock.release();
        EXPECT_EQ(QFileInfo::exists(path), c.left);
    }
}

} // namespace
