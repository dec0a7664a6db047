// The one way a file other users of the installation read is rewritten: the
// new file keeps the mode and group of the one it replaces, a new one gets the
// folder's group, and a failure leaves the old file whole and no part.
#include "platform/os/FileSync.h"
#include "platform/os/IniFile.h"
#include "platform/os/ReplacePart.h"
#include "support/CiSkip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Groups none of whose users need to exist.
constexpr gid_t FileGroup = 65531;
constexpr gid_t FolderGroup = 65532;

struct Stat {
    gid_t gid = 0;
    int mode = -1;
    bool operator==(const Stat &) const = default;
};

std::ostream &operator<<(std::ostream &AOut, const Stat &AStat)
{
    return AOut << "group " << AStat.gid << " mode 0" << std::oct << AStat.mode << std::dec;
}

Stat statOf(const QString &APath)
{
    struct stat st {};
    if (::stat(QFile::encodeName(APath).constData(), &st) != 0)
        return {};
    return {st.st_gid, int(st.st_mode & 07777)};
}

QByteArray readAll(const QString &APath)
{
    QFile f(APath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

struct ReplacePartTest : ::testing::Test {
    QTemporaryDir dir;
    QString folder;
    mode_t savedMask = 0;

    void SetUp() override
    {
        if (::geteuid() != 0)
            TV_SKIP_OR_FAIL_UNDER_CI("files of other groups need root");
        savedMask = ::umask(022);
        // A folder of a group's installation: its group's, with the set-group-id bit.
        folder = dir.filePath(QStringLiteral("shared"));
        ASSERT_TRUE(QDir().mkdir(folder));
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), uid_t(-1), FolderGroup), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 02775), 0);
    }
    void TearDown() override
    {
        ::umask(savedMask);
        filesync::setSyncHookForTests(nullptr);
    }
    QString file(const char *AName = "settings.ini") const { return folder + QLatin1Char('/') + QLatin1String(AName); }
    // A file as another program left it.
    void plant(const QString &APath, gid_t AGroup, int AMode, const QByteArray &ABytes = "old")
    {
        QFile f(APath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ABytes);
        f.close();
        ASSERT_EQ(::chown(QFile::encodeName(APath).constData(), uid_t(-1), AGroup), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(APath).constData(), mode_t(AMode)), 0);
    }
    QStringList entries() const
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

TEST_F(ReplacePartTest, TheNewFileHasTheModeAndGroupOfTheOneItReplaces)
{
    const struct {
        const char *name;
        bool planted;
        gid_t group;
        int mode;
        replacepart::TMode asked;
        Stat expected;
    } cases[] = {
        {"replaced: its group and mode, not the folder's", true, FileGroup, 0640, {}, {FileGroup, 0640}},
        {"replaced: owner only stays owner only", true, FolderGroup, 0600, {}, {FolderGroup, 0600}},
        {"replaced: the mode asked for a new file does not count", true, FileGroup, 0664, {0600, false},
         {FileGroup, 0664}},
        {"new: the folder's group, the mode asked less the umask", false, 0, 0, {0666, false}, {FolderGroup, 0644}},
        {"new: the folder's group, a narrower mode", false, 0, 0, {0640, false}, {FolderGroup, 0640}},
        {"exact: the folder's group and the mode as asked over an owner-only file", true, FileGroup, 0600,
         {0660, true}, {FolderGroup, 0660}},
        {"exact, new: no umask", false, 0, 0, {0660, true}, {FolderGroup, 0660}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(file());
        if (c.planted)
            plant(file(), c.group, c.mode);
        EXPECT_EQ(replacepart::WriteReplacing(file(), "new", c.asked), 0);
        EXPECT_EQ(readAll(file()), QByteArray("new"));
        EXPECT_EQ(statOf(file()), c.expected);
        EXPECT_EQ(entries(), QStringList{QStringLiteral("settings.ini")}) << "a part stayed";
    }
}

// A folder of a group's installation without the set-group-id bit: the system
// gives a new file its writer's own group, which the next user of the group is
// no member of. A new file and one written with an exact mode get the
// folder's group all the same; a replaced one keeps its own. The writer is a
// user of the folder's group, or one outside it, who cannot give that group.
TEST_F(ReplacePartTest, WithoutTheSetGroupIdBitANewFileStillGetsTheFoldersGroup)
{
    constexpr uid_t Writer = 65533;
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    const struct {
        const char *name;
        bool member;  // the writer is a user of the folder's group
        bool planted; // a file of FileGroup, 0660, is replaced
        replacepart::TMode asked;
        Stat expected;
    } cases[] = {
        {"new", true, false, {0666, false}, {FolderGroup, 0644}},
        {"new, exact", true, false, {0660, true}, {FolderGroup, 0660}},
        {"replaced: its own group", true, true, {0600, false}, {FileGroup, 0660}},
        {"replaced, exact: the folder's group", true, true, {0660, true}, {FolderGroup, 0660}},
        {"new, by a writer outside the group: the writer's", false, false, {0660, true}, {Writer, 0660}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(file());
        if (c.planted)
            plant(file(), FileGroup, 0660);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const gid_t groups[] = {c.member ? FolderGroup : Writer, FileGroup};
            if (::setgroups(2, groups) != 0 || ::setgid(Writer) != 0 || ::setuid(Writer) != 0)
                ::_exit(100);
            ::umask(022);
            ::_exit(replacepart::WriteReplacing(file(), "new", c.asked));
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(statOf(file()), c.expected);
        EXPECT_EQ(readAll(file()), QByteArray("new"));
        EXPECT_EQ(entries(), QStringList{QStringLiteral("settings.ini")}) << "a part stayed";
    }
}

// The INI files (settings, information files) are written that way.
TEST_F(ReplacePartTest, AnIniFileRewriteKeepsItsModeAndGroup)
{
    plant(file(), FileGroup, 0660, "[A]\r\nB=1\r\n");
    TIniFile ini(file());
    ini.writeString(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("2"));
    EXPECT_EQ(ini.readString(QStringLiteral("A"), QStringLiteral("B")), QStringLiteral("2"));
    EXPECT_EQ(statOf(file()), (Stat{FileGroup, 0660}));
    EXPECT_EQ(entries(), QStringList{QStringLiteral("settings.ini")});
}

TEST_F(ReplacePartTest, AFailedWriteLeavesTheOldFileWholeAndNoPart)
{
    const QByteArray big(256 * 1024, 'x');
    const struct {
        const char *name;
        std::function<void()> before, after;
        int error;
    } cases[] = {
        {"the disk full half way",
         [] {
             // A file-size limit stands in for a full disk.
             std::signal(SIGXFSZ, SIG_IGN);
             struct rlimit limited {};
             ::getrlimit(RLIMIT_FSIZE, &limited);
             limited.rlim_cur = 16 * 1024;
             ::setrlimit(RLIMIT_FSIZE, &limited);
         },
         [] {
             struct rlimit limit {};
             ::getrlimit(RLIMIT_FSIZE, &limit);
             limit.rlim_cur = limit.rlim_max;
             ::setrlimit(RLIMIT_FSIZE, &limit);
             std::signal(SIGXFSZ, SIG_DFL);
         },
         EFBIG},
        {"the flush fails", [] { filesync::setSyncHookForTests([](int) { errno = EIO; return -1; }); },
         [] { filesync::setSyncHookForTests(nullptr); }, EIO},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        plant(file(), FileGroup, 0640, "the old settings");
        c.before();
        const int err = replacepart::WriteReplacing(file(), big);
        c.after();
        EXPECT_EQ(err, c.error);
        EXPECT_EQ(readAll(file()), QByteArray("the old settings"));
        EXPECT_EQ(statOf(file()), (Stat{FileGroup, 0640}));
        EXPECT_EQ(entries(), QStringList{QStringLiteral("settings.ini")});
    }
    // A folder at the name is no file to replace.
    ASSERT_TRUE(QDir().mkdir(file("folder.ini")));
    EXPECT_EQ(replacepart::WriteReplacing(file("folder.ini"), "x"), EISDIR);
}

// The program's end from under its loop: a part being written goes, and the
// writer still on puts nothing in place.
TEST_F(ReplacePartTest, TheProgramsEndRemovesThePartsBeingWritten)
{
    plant(file(), FolderGroup, 0664, "old");
    replacepart::TPart part(file());
    ASSERT_TRUE(part.ok()) << part.error();
    EXPECT_TRUE(part.path().startsWith(folder + QStringLiteral("/~settings.ini.~cp_")));
    EXPECT_TRUE(replacepart::IsPartName(QFileInfo(part.path()).fileName()));
    ASSERT_EQ(part.write("new"), 0);
    EXPECT_EQ(entries().size(), 2);
    replacepart::RemovePartsOfThisProcess();
    EXPECT_EQ(entries(), QStringList{QStringLiteral("settings.ini")});
    EXPECT_EQ(part.putInPlace(), ENOENT);
    EXPECT_EQ(readAll(file()), QByteArray("old"));
}

} // namespace
