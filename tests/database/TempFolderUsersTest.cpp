// Two users of one computer work at once through the system's shared
// temporary folder: the backup tool's log, the relay's send and receive
// places and a file of a program's own each go into the temporary folder of
// their user, whatever another user's program made there before.
#include "support/CiSkip.h"
#include "support/ScopedEnv.h"

#include "database/BackupEngine.h"
#include "foundation/GlobalRecords.h"
#include "foundation/WorkPlace.h"
#include "platform/os/PathMap.h"
#include "platform/os/SpecialFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const uid_t SecondUser = 65534; // nobody

// What one user's program holds in its temporary folder, set as the start
// sets it: each road that failed is a bit of Failed.
struct TempFolderWork {
    enum Road { GbakLog = 1, RelaySend = 2, RelayReceive = 4, OwnFile = 8 };

    TempFolderWork()
    {
        if (!log.Made() || !writeInto(log.File()))
            Failed |= GbakLog;
        if (send.Make() != 0 || !writeInto(PathMap::toLocal(send.File(QStringLiteral("cpacc.fbk3")))))
            Failed |= RelaySend;
        if (receive.Make() != 0)
            Failed |= RelayReceive;
        file.setFileTemplate(QDir(LocalTempFolder()).filePath(QStringLiteral("accreg-XXXXXX")));
        if (LocalTempFolder().isEmpty() || !file.open() || file.write("own") != 3 || !file.flush())
            Failed |= OwnFile;
    }
    static bool writeInto(const QString &AFile)
    {
        QFile f(AFile);
        return f.open(QIODevice::WriteOnly) && f.write("work") == 4 && f.flush();
    }

    static bool started()
    {
        SystemDef.TEMP = SpecialFolders::temp();
        return !SystemDef.TEMP.isEmpty();
    }

    const bool Started = started(); // before the places below are named
    TGbakLog log;
    TWorkPlace send{TempWorkFolder(QStringLiteral("ComS"))};
    TWorkPlace receive{TempWorkFolder(QStringLiteral("ComR"))};
    QTemporaryFile file;
    int Failed = 0;
};

// Owner and mode bits of a name, its link not followed (-1 when nothing is there).
std::pair<long, int> ownerAndMode(const QString &APath)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(APath).constData(), &st) != 0)
        return {-1, -1};
    return {long(st.st_uid), S_ISLNK(st.st_mode) ? -2 : int(st.st_mode & 07777)};
}

} // namespace

// The second user's program works while the first one's holds its places;
// before, the first program's own folders ("ComS", "ComR", made 0755 as the
// program used to make them) or something planted at the second user's name
// lie in the shared folder.
TEST(TempFolderUsers, TwoUsersWorkAtOnceThroughTheSharedTemporaryFolder)
{
    enum class Planted { Nothing, OtherUsersFolder, Link };
    struct Case {
        const char *name;
        Planted planted; // at the second user's name
    };
    const QList<Case> cases = {
        {"the shared folder as the first user's programs left it", Planted::Nothing},
        {"the second user's name taken by the first user's folder", Planted::OtherUsersFolder},
        {"a link at the second user's name", Planted::Link},
    };
    const QString savedTemp = SystemDef.TEMP;
    const uid_t first = ::geteuid();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        // The shared folder, open to every user as /tmp is.
        const QString shared = dir.filePath(QStringLiteral("tmp"));
        ASSERT_TRUE(QDir().mkdir(shared));
        ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
        for (const char *sub : {"ComS", "ComR"})
            ASSERT_EQ(::mkdir(QFile::encodeName(shared + QLatin1Char('/') + QLatin1String(sub)).constData(), 0755), 0);
        const QString secondName = shared + QStringLiteral("/seisyou-") + QString::number(SecondUser);
        const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
        ASSERT_TRUE(QDir().mkdir(elsewhere));
        if (c.planted == Planted::OtherUsersFolder) {
            ASSERT_EQ(::mkdir(QFile::encodeName(secondName).constData(), 0755), 0);
        } else if (c.planted == Planted::Link) {
            ASSERT_TRUE(QFile::link(elsewhere, secondName));
        }
        ScopedEnv temp("TEMP", QByteArray());
        ScopedEnv tmpdir("TMPDIR", QFile::encodeName(shared));

        // The first user's program, its work going on.
        TempFolderWork one;
        EXPECT_EQ(one.Failed, 0);
        const QString firstFolder = shared + QStringLiteral("/seisyou-") + QString::number(first);
        EXPECT_EQ(SystemDef.TEMP.toStdString(), firstFolder.toStdString());
        EXPECT_EQ(ownerAndMode(firstFolder), std::make_pair(long(first), 0700));
        EXPECT_TRUE(QFileInfo(one.log.File()).absolutePath().startsWith(firstFolder + QStringLiteral("/ComS/")));
        if (first != 0) {
            SystemDef.TEMP = savedTemp;
            TV_SKIP_OR_FAIL_UNDER_CI("a second user needs root");
        }

        // The second user's program in a process of its own: it reports its
        // temporary folder and the roads that failed.
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(pipeFds[0]);
            if (::setgid(SecondUser) != 0 || ::setuid(SecondUser) != 0)
                ::_exit(100);
            const TempFolderWork two;
            const QByteArray folder = QFile::encodeName(SystemDef.TEMP);
            const bool told = ::write(pipeFds[1], folder.constData(), size_t(folder.size())) == folder.size();
            ::_exit(told ? two.Failed : 101);
        }
        ASSERT_GT(pid, 0);
        ::close(pipeFds[1]);
        QByteArray told;
        char buf[512];
        for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;)
            told.append(buf, n);
        ::close(pipeFds[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "failed roads (1 log, 2 send, 4 receive, 8 own file)";
        const QString secondFolder = QFile::decodeName(told);
        EXPECT_EQ(ownerAndMode(secondFolder), std::make_pair(long(SecondUser), 0700)) << told.constData();
        if (c.planted == Planted::Nothing) {
            EXPECT_EQ(secondFolder.toStdString(), secondName.toStdString());
        } else {
            EXPECT_NE(secondFolder.toStdString(), secondName.toStdString());
        }
        // What was planted is as it was; the first program's places are its own still.
        EXPECT_TRUE(QDir(elsewhere).isEmpty());
        if (c.planted == Planted::OtherUsersFolder) {
            EXPECT_TRUE(QDir(secondName).isEmpty());
        }
        EXPECT_TRUE(QDir(shared + QStringLiteral("/ComS")).isEmpty());
        EXPECT_TRUE(QFileInfo::exists(one.log.File()));
        SystemDef.TEMP = savedTemp;
    }
}
