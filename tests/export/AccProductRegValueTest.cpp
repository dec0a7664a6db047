// Reading the installed accounting product's values from the registry store.
#include "export/AccProductRegValue.h"
#include "foundation/AppInfo.h"
#include "platform/os/RegistryStore.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each test gets its own temporary folder with its own registry.ini, so stored keys cannot reach
// another test. AppInfo is global: SetUp saves it before changing it and TearDown puts it back.
class AccProductRegValueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        savedInfo = AppInfo;
        AppInfo.ComRegKey = QStringLiteral("SOFTWARE\\ZEMBRA"); // without the leading "\"
        // Mixed case here, upper case in the stored key names: the tests pass only if the name
        // match ignores case.
        AppInfo.RegKey = QStringLiteral("TavrelZaimu");
    }
    void TearDown() override { AppInfo = savedInfo; }

    QString file() const { return dir.filePath(QStringLiteral("registry.ini")); }

    // Stores one value below LocalMachine, creating the sub-key if needed. The path has a leading
    // "\" while ComRegKey in SetUp has none, so both spellings must lead to the same key.
    void setValue(const QString &subKey, const QString &name, const QString &value) const
    {
        RegistryStore reg(RegistryStore::Root::LocalMachine, file());
        ASSERT_TRUE(reg.openKey(QStringLiteral("\\SOFTWARE\\ZEMBRA\\") + subKey, true));
        ASSERT_TRUE(reg.writeString(name, value));
    }

    // The store is opened at CurrentUser although setValue writes below LocalMachine, so the
    // lookup has to get to the machine root by itself.
    QString read(int version, int edition, const QString &name) const
    {
        RegistryStore reg(RegistryStore::Root::CurrentUser, file());
        return GetAccProductRegValue(reg, version, edition, name);
    }

    QTemporaryDir dir;
    TAppInfoRec savedInfo;
};

TEST_F(AccProductRegValueTest, GenerationIsMatchedByTwoDigitsAndTheLastListedNameWins)
{
    // Stored out of order: the registry lists sub-keys sorted, so the
    // "...17PRO" key comes after "...17" and wins.
    setValue(QStringLiteral("TAVRELZAIMU17PRO"), QStringLiteral("Version"), QStringLiteral("17.5.0"));
    setValue(QStringLiteral("TAVRELZAIMU17"), QStringLiteral("Version"), QStringLiteral("17.1.0"));
    setValue(QStringLiteral("TAVRELZAIMU16"), QStringLiteral("Version"), QStringLiteral("16.0.0"));
    setValue(QStringLiteral("OTHERPRODUCT17"), QStringLiteral("Version"), QStringLiteral("9.9.9"));
    setValue(QStringLiteral("TAVRELZAIMU07"), QStringLiteral("Version"), QStringLiteral("7.0.0"));

    // Generation 7 must find "...07", which shows the number is padded to two digits. Nothing is
    // stored for 18, so it reads as empty.
    const struct {
        int version;
        const char *expected;
    } cases[] = {{17, "17.5.0"}, {16, "16.0.0"}, {7, "7.0.0"}, {18, ""}};
    for (const auto &c : cases)
        EXPECT_EQ(read(c.version, 0, QStringLiteral("Version")), QLatin1String(c.expected)) << c.version;
    // A matching key without the value gives an empty text, not another key's value.
    EXPECT_EQ(read(17, 0, QStringLiteral("Product")), QString());
}

// The stored value stays the same while ComRegKey changes. The last check finds it again, which
// proves that the two empty results came from the root key.
TEST_F(AccProductRegValueTest, MissingRootKeyGivesEmpty)
{
    setValue(QStringLiteral("TAVRELZAIMU17"), QStringLiteral("Product"), QStringLiteral("P"));
    AppInfo.ComRegKey = QStringLiteral("\\SOFTWARE\\NOBODY");
    EXPECT_EQ(read(17, 0, QStringLiteral("Product")), QString());
    AppInfo.ComRegKey.clear();
    EXPECT_EQ(read(17, 0, QStringLiteral("Product")), QString());
    AppInfo.ComRegKey = QStringLiteral("\\SOFTWARE\\ZEMBRA");
    EXPECT_EQ(read(17, 0, QStringLiteral("Product")), QStringLiteral("P"));
}

// For this name the stored text is only the start of the result. A folder name is appended, with
// no suffix for edition 0, "b" for 1 and "c" for 2. The three spellings of the name show that its
// case does not matter.
TEST_F(AccProductRegValueTest, RootDirNamesTheGenerationFolder)
{
    setValue(QStringLiteral("TAVRELZAIMU17"), QStringLiteral("RootDir"), QStringLiteral("C:\\Program Files\\Zembra\\"));
    EXPECT_EQ(read(17, 0, QStringLiteral("rootdir")), QStringLiteral("C:\\Program Files\\Zembra\\tavrelzaimu25"));
    EXPECT_EQ(read(17, 1, QStringLiteral("RootDir")), QStringLiteral("C:\\Program Files\\Zembra\\tavrelzaimu25b"));
    EXPECT_EQ(read(17, 2, QStringLiteral("ROOTDIR")), QStringLiteral("C:\\Program Files\\Zembra\\tavrelzaimu25c"));
    // No matching generation: nothing to build a folder from.
    EXPECT_EQ(read(18, 0, QStringLiteral("rootdir")), QString());
}

} // namespace
