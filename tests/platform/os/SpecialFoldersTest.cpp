/*
 * Runs the folder lookups under environments the tests control and compares the paths they return
 * with temporary directories. A test first puts its variables in place through ScopedEnv objects
 * and then calls the lookup, so the order of set-up and call matters. The largest test builds a
 * base folder, plants something at the user's name inside it, points TEMP at the base and inspects
 * with lstat both what comes back and what was planted.
 */
#include "platform/os/SpecialFolders.h"
#include "support/CiSkip.h"
#include "support/ScopedEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

TEST(SpecialFolders, EnvironmentOverridesAreCleanedOfTrailingSeparators)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Two slashes are added, so a lookup that strips just one of them still fails the comparison
    // with dir.path().
    const QByteArray withSlash = (dir.path() + QStringLiteral("//")).toLocal8Bit();
    struct Row {
        const char *env;
        QString (*fn)();
    };
    // The TEMP row can expect the folder itself because QTemporaryDir creates it with mode 0700. A
    // base folder open to all users leads to a folder inside it instead, as the case table of the
    // last temp() test shows.
    const Row rows[] = {
        {"TV_COMMON_APPDATA", &SpecialFolders::commonAppData},
        {"TV_USER_APPDATA", &SpecialFolders::userAppData},
        {"TV_DOCUMENTS", &SpecialFolders::documents},
        {"TV_DESKTOP", &SpecialFolders::desktop},
        {"TV_PROGRAM_FILES", &SpecialFolders::programFiles},
        {"TV_SYSTEM_DIR", &SpecialFolders::system},
        {"TV_PROGRAM_DIR", &SpecialFolders::programDir},
        {"TEMP", &SpecialFolders::temp},
    };
    for (const Row &r : rows) {
        // Must be built before r.fn() runs, and lives for one row, so a lookup is tested with its
        // own variable set.
        ScopedEnv env(r.env, withSlash);
        EXPECT_EQ(r.fn(), dir.path()) << r.env;
    }
}

TEST(SpecialFolders, DefaultsAreAbsoluteWithoutTrailingSeparator)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // Keep QStandardPaths away from the real home folder.
    ScopedEnv h("HOME", home.path().toLocal8Bit());
    // QStandardPaths prefers the XDG variables to HOME. If they kept their values, the data
    // lookups could still land outside the temporary home.
    ScopedEnv x1("XDG_DATA_HOME", QByteArray());
    ScopedEnv x2("XDG_CONFIG_HOME", QByteArray());
    ScopedEnv c("TV_COMMON_APPDATA", QByteArray());
    ScopedEnv d("TV_DOCUMENTS", QByteArray());
    ScopedEnv p("TV_PROGRAM_DIR", QByteArray());
    // The list is built in full before the first pass, while the overrides above are alive. The
    // loop's p hides the ScopedEnv of the same name, which stays in force.
    for (const QString &p : {SpecialFolders::commonAppData(), SpecialFolders::userAppData(),
                             SpecialFolders::documents(), SpecialFolders::desktop(), SpecialFolders::temp(),
                             SpecialFolders::programFiles(), SpecialFolders::system(),
                             SpecialFolders::programDir()}) {
        EXPECT_TRUE(QDir::isAbsolutePath(p)) << qPrintable(p);
        // The size test lets the root folder "/" through, where the slash is the whole path and
        // not a trailing one.
        EXPECT_FALSE(p.size() > 1 && p.endsWith(QLatin1Char('/'))) << qPrintable(p);
    }
    EXPECT_TRUE(SpecialFolders::commonAppData().startsWith(home.path()));
}

TEST(SpecialFolders, TempIgnoresATempVariableNamingNoFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // "missing" is not created, so TEMP holds a well-formed path with no folder behind it. The
    // test leaves open which folder is used instead, as long as it exists.
    ScopedEnv env("TEMP", dir.filePath(QStringLiteral("missing")).toLocal8Bit());
    const QString t = SpecialFolders::temp();
    EXPECT_NE(t, dir.filePath(QStringLiteral("missing")));
    EXPECT_TRUE(QFileInfo(t).isDir()) << qPrintable(t);
}

// The temporary folder is this user's alone, whatever the shared one ($TEMP
// here) holds at this user's name: a folder made 0700 and the same on every
// call, never a link planted there nor a folder another user owns or may
// write into; what was planted stays as it was.
TEST(SpecialFolders, TempIsAFolderOfThisUserAlone)
{
    // What stands at this user's name in the base folder before temp() is called.
    enum class Planted { Nothing, OpenToRead, OpenToWrite, Link, File, OtherUsers };
    struct Case {
        const char *name;
        bool shared; // the base folder is open to every user, as /tmp
        Planted planted;
        const char *answer; // "base", "named" (this user's name in it) or "fresh"
    };
    // Too much read access is repaired and the folder kept, but one that others may write into is
    // passed over for a fresh one, as are a link, a file and a foreign folder.
    const QList<Case> cases = {
        {"a folder of this user alone is taken as it is", false, Planted::Nothing, "base"},
        {"in the shared folder this user's folder is made", true, Planted::Nothing, "named"},
        {"this user's folder others may read is closed to them", true, Planted::OpenToRead, "named"},
        {"this user's folder others may write into", true, Planted::OpenToWrite, "fresh"},
        {"a link at this user's name", true, Planted::Link, "fresh"},
        {"a file at this user's name", true, Planted::File, "fresh"},
        {"another user's folder at this user's name", true, Planted::OtherUsers, "fresh"},
    };
    const uid_t uid = ::geteuid();
    bool unshown = false;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.planted == Planted::OtherUsers && uid != 0) {
            // Remembered rather than skipped at once, so that the remaining cases still run; the
            // skip is reported after the loop.
            unshown = true; // only root makes a folder another user owns
            continue;
        }
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString base = dir.filePath(QStringLiteral("tmp"));
        ASSERT_TRUE(QDir().mkdir(base));
        // mkdir is subject to the umask, so the mode is set explicitly. 01777 is open to all with
        // the sticky bit; 0700 is private to the owner.
        ASSERT_EQ(::chmod(QFile::encodeName(base).constData(), c.shared ? 01777 : 0700), 0);
        // For user id 1000 this gives "<base>/seisyou-1000". The name must match the one temp()
        // builds, or the planted things would lie where it does not look.
        const QString named = base + QStringLiteral("/seisyou-") + QString::number(uid);
        const QByteArray namedLocal = QFile::encodeName(named);
        const QString target = dir.filePath(QStringLiteral("target"));
        ASSERT_TRUE(QDir().mkdir(target));
        switch (c.planted) {
        case Planted::Nothing:
            break;
        case Planted::OpenToRead:
        case Planted::OpenToWrite:
        case Planted::OtherUsers:
            ASSERT_EQ(::mkdir(namedLocal.constData(), 0700), 0);
            // The mode is applied by chmod because the umask would cut it down in mkdir: 0777
            // under a umask of 022 becomes 0755, which would turn the OpenToWrite case into
            // OpenToRead.
            ASSERT_EQ(::chmod(namedLocal.constData(),
                              c.planted == Planted::OpenToRead    ? 0755
                              : c.planted == Planted::OpenToWrite ? 0777
                                                                  : 0700),
                      0);
            if (c.planted == Planted::OtherUsers) {
                ASSERT_EQ(::chown(namedLocal.constData(), 65534, 65534), 0);
            }
            break;
        case Planted::Link:
            // The link leads to a real, empty folder, so code that followed it would find a usable
            // directory. Anything written through it would show up in target.
            ASSERT_TRUE(QFile::link(target, named));
            break;
        // The braces end the life of f before temp() is called, so the seven bytes are flushed and
        // the file is closed by then.
        case Planted::File: {
            QFile f(named);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("planted");
            break;
        }
        }
        ScopedEnv env("TEMP", QFile::encodeName(base));
        const QString t = SpecialFolders::temp();
        struct stat st {};
        // lstat does not follow links, so a returned link fails the S_ISDIR check even if it leads
        // to a proper folder.
        ASSERT_EQ(::lstat(QFile::encodeName(t).constData(), &st), 0) << qPrintable(t);
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << qPrintable(t);
        EXPECT_EQ(st.st_uid, uid) << qPrintable(t);
        // 077 covers the rights of group and others. A folder left at 0755 would give 055 here and
        // fail.
        EXPECT_EQ(st.st_mode & 077, 0u) << qPrintable(t);
        const QString answer = QString::fromLatin1(c.answer);
        if (answer == QLatin1String("base")) {
            EXPECT_EQ(t, base);
        } else if (answer == QLatin1String("named")) {
            EXPECT_EQ(t, named);
        } else {
            // The suffix of a fresh folder is not known beforehand, so the test checks its parent
            // and the start of its name, "seisyou-<uid>-".
            EXPECT_EQ(QFileInfo(t).absolutePath(), base);
            EXPECT_TRUE(QFileInfo(t).fileName().startsWith(QFileInfo(named).fileName() + QLatin1Char('-')))
                << qPrintable(t);
        }
        // For a fresh folder this rules out making another one on the second call.
        EXPECT_EQ(SpecialFolders::temp(), t);
        // What was planted is left as it was.
        EXPECT_TRUE(QDir(target).isEmpty());
        struct stat planted {};
        const bool there = ::lstat(namedLocal.constData(), &planted) == 0;
        switch (c.planted) {
        // There is nothing to compare here: either nothing was planted, or the folder was meant to
        // be changed and its new mode was checked above.
        case Planted::Nothing:
        case Planted::OpenToRead:
            break;
        case Planted::OpenToWrite:
        case Planted::OtherUsers:
            ASSERT_TRUE(there);
            // Neither folder may be repaired or taken over: mode and owner must be those set while
            // planting, and nothing may have been created inside.
            EXPECT_EQ(planted.st_mode & 0777, c.planted == Planted::OtherUsers ? 0700u : 0777u);
            EXPECT_EQ(planted.st_uid, c.planted == Planted::OtherUsers ? 65534u : uid);
            EXPECT_TRUE(QDir(named).isEmpty());
            break;
        case Planted::Link:
            ASSERT_TRUE(there);
            EXPECT_TRUE(S_ISLNK(planted.st_mode));
            break;
        case Planted::File:
            ASSERT_TRUE(there);
            EXPECT_TRUE(S_ISREG(planted.st_mode));
            EXPECT_EQ(planted.st_size, 7);
            break;
        }
    }
    if (unshown)
        TV_SKIP_OR_FAIL_UNDER_CI("another user's folder needs root");
}

TEST(SpecialFolders, ProgramDirIsTheFolderOfTheRunningProgram)
{
    ScopedEnv p("TV_PROGRAM_DIR", QByteArray());
    const QFileInfo exe(SpecialFolders::programFile());
    // Ties the test to the name of its own executable, so renaming the test program means changing
    // this string too.
    EXPECT_EQ(exe.fileName(), QStringLiteral("test_platform_os"));
    EXPECT_TRUE(exe.isExecutable());
    EXPECT_EQ(SpecialFolders::programDir(), exe.absolutePath());
}
