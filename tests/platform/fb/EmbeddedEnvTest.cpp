#include "platform/fb/EmbeddedEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// Restores the environment the engine of this process already runs with.
struct SavedVariable {
    explicit SavedVariable(const char *n) : name(n), had(qEnvironmentVariableIsSet(n)), value(qgetenv(n)) {}
    ~SavedVariable()
    {
        if (had)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    const char *name;
    bool had;
    QByteArray value;
};

TEST(EmbeddedEnv, PointsLockAndTempFoldersIntoTheGivenFolder)
{
    SavedVariable lock("FIREBIRD_LOCK");
    SavedVariable tmp("FIREBIRD_TMP");
    SavedVariable root("FIREBIRD");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString base = dir.filePath("fb env");
    ASSERT_TRUE(fb::useEmbeddedTempEnvironment(base));
    EXPECT_EQ(qEnvironmentVariable("FIREBIRD_LOCK"), QDir(base).absoluteFilePath("lock"));
    EXPECT_EQ(qEnvironmentVariable("FIREBIRD_TMP"), QDir(base).absoluteFilePath("tmp"));
    EXPECT_TRUE(QFileInfo(QDir(base).filePath("lock")).isDir());
    EXPECT_TRUE(QFileInfo(QDir(base).filePath("tmp")).isDir());

    // A folder that cannot be made (a file is in the way) is reported.
    QFile blocker(dir.filePath("blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(fb::useEmbeddedTempEnvironment(dir.filePath("blocked")));
}

void writeFile(const QString &APath, const QByteArray &AText)
{
    QFile f(APath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(AText);
}

QString readFile(const QString &APath)
{
    QFile f(APath);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The engine's root of the program: the installed settings are included, the
// sort limit added, everything else of the installed root linked; a root the
// administrator chose and a missing installation are left alone.
TEST(EmbeddedEnv, EngineRootIncludesTheInstalledSettingsAndAddsTheLimit)
{
    SavedVariable root("FIREBIRD");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir base(dir.path());
    ASSERT_TRUE(base.mkpath("installed/plugins") && base.mkpath("custom") && base.mkpath("empty"));
    const QString installed = base.absoluteFilePath("installed");
    writeFile(installed + "/firebird.conf", "UdfAccess = None\n");
    writeFile(installed + "/firebird.msg", "messages");
    writeFile(base.absoluteFilePath("custom/firebird.conf"), "# TempCacheLimit = 64M\n  tempcachelimit = 8M\n");

    const QString own = base.absoluteFilePath("own root");
    qunsetenv("FIREBIRD");
    ASSERT_TRUE(fb::useEngineRoot(own, installed));
    EXPECT_EQ(qEnvironmentVariable("FIREBIRD"), own);
    const QString conf = readFile(own + "/firebird.conf");
    EXPECT_TRUE(conf.contains("\ninclude " + installed + "/firebird.conf\n")) << conf.toStdString();
    EXPECT_TRUE(conf.endsWith("\nTempCacheLimit = 16777216\n")) << conf.toStdString();
    EXPECT_FALSE(QFileInfo(own + "/firebird.conf").isSymLink());
    for (const char *name : {"firebird.msg", "plugins"}) {
        EXPECT_TRUE(QFileInfo(own + "/" + name).isSymLink()) << name;
        EXPECT_EQ(QFileInfo(own + "/" + name).symLinkTarget(), installed + "/" + name) << name;
    }
    // Again at the next start: the same files.
    qunsetenv("FIREBIRD");
    ASSERT_TRUE(fb::useEngineRoot(own, installed));
    EXPECT_EQ(readFile(own + "/firebird.conf"), conf);

    // The installed file sets its own limit: it is kept, not given twice.
    qunsetenv("FIREBIRD");
    const QString second = base.absoluteFilePath("second");
    ASSERT_TRUE(fb::useEngineRoot(second, base.absoluteFilePath("custom")));
    EXPECT_FALSE(readFile(second + "/firebird.conf").contains("TempCacheLimit")) << readFile(second + "/firebird.conf").toStdString();

    // A root chosen outside the program stays.
    qputenv("FIREBIRD", "/chosen/root");
    EXPECT_TRUE(fb::useEngineRoot(base.absoluteFilePath("third"), installed));
    EXPECT_EQ(qEnvironmentVariable("FIREBIRD"), QStringLiteral("/chosen/root"));
    EXPECT_FALSE(QFileInfo::exists(base.absoluteFilePath("third")));

    // No installed settings, or a file where a link belongs: no root.
    qunsetenv("FIREBIRD");
    EXPECT_FALSE(fb::useEngineRoot(base.absoluteFilePath("fourth"), base.absoluteFilePath("empty")));
    EXPECT_FALSE(fb::useEngineRoot(base.absoluteFilePath("fifth"), QString()));
    ASSERT_TRUE(base.mkpath("blocked"));
    writeFile(base.absoluteFilePath("blocked/firebird.msg"), "not a link");
    EXPECT_FALSE(fb::useEngineRoot(base.absoluteFilePath("blocked"), installed));
    EXPECT_FALSE(qEnvironmentVariableIsSet("FIREBIRD"));
}

} // namespace
