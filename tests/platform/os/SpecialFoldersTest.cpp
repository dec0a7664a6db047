#include "platform/os/SpecialFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const QByteArray &value) : m_name(name), m_old(qgetenv(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (m_old.isNull())
            qunsetenv(m_name);
        else
            qputenv(m_name, m_old);
    }

private:
    const char *m_name;
    QByteArray m_old;
};

} // namespace

TEST(SpecialFolders, EnvironmentOverridesAreCleanedOfTrailingSeparators)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray withSlash = (dir.path() + QStringLiteral("//")).toLocal8Bit();
    struct Row {
        const char *env;
        QString (*fn)();
    };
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
    ScopedEnv x1("XDG_DATA_HOME", QByteArray());
    ScopedEnv x2("XDG_CONFIG_HOME", QByteArray());
    ScopedEnv c("TV_COMMON_APPDATA", QByteArray());
    ScopedEnv d("TV_DOCUMENTS", QByteArray());
    ScopedEnv p("TV_PROGRAM_DIR", QByteArray());
    for (const QString &p : {SpecialFolders::commonAppData(), SpecialFolders::userAppData(),
                             SpecialFolders::documents(), SpecialFolders::desktop(), SpecialFolders::temp(),
                             SpecialFolders::programFiles(), SpecialFolders::system(),
                             SpecialFolders::programDir()}) {
        EXPECT_TRUE(QDir::isAbsolutePath(p)) << qPrintable(p);
        EXPECT_FALSE(p.size() > 1 && p.endsWith(QLatin1Char('/'))) << qPrintable(p);
    }
    EXPECT_TRUE(SpecialFolders::commonAppData().startsWith(home.path()));
}

TEST(SpecialFolders, TempIgnoresATempVariableNamingNoFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ScopedEnv env("TEMP", dir.filePath(QStringLiteral("missing")).toLocal8Bit());
    const QString t = SpecialFolders::temp();
    EXPECT_NE(t, dir.filePath(QStringLiteral("missing")));
    EXPECT_TRUE(QFileInfo(t).isDir()) << qPrintable(t);
}

TEST(SpecialFolders, ProgramDirIsTheFolderOfTheRunningProgram)
{
    ScopedEnv p("TV_PROGRAM_DIR", QByteArray());
    const QFileInfo exe(SpecialFolders::programFile());
    EXPECT_EQ(exe.fileName(), QStringLiteral("test_platform_os"));
    EXPECT_TRUE(exe.isExecutable());
    EXPECT_EQ(SpecialFolders::programDir(), exe.absolutePath());
}
