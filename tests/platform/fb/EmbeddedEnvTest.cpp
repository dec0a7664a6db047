#include "platform/fb/EmbeddedEnv.h"

#include <gtest/gtest.h>

#include <QDir>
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

} // namespace
