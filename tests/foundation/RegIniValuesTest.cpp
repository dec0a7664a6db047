// Single INI and registry values.
#include "foundation/RegIniValues.h"
#include "platform/os/IniFile.h"
#include "platform/os/PathMap.h"
#include "platform/os/RegistryStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each test gets a new fixture and so a new temporary folder. TV_REGISTRY names a registry file
// inside it, which keeps the keys written by one test away from the next.
class RegIniValuesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The mapping is static state, so it is emptied before the test uses plain local paths.
        PathMap::clear();
        qputenv("TV_REGISTRY", dir.filePath(QStringLiteral("registry.ini")).toUtf8());
    }
    void TearDown() override { qunsetenv("TV_REGISTRY"); }

    // A file that cannot be opened gives an empty array, so a check for the leading bytes fails on
    // a missing file instead of passing.
    QByteArray bytes(const QString &file) const
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir;
};

TEST_F(RegIniValuesTest, IniValuesAreWrittenAsUtf16AndReadBack)
{
    const QString file = dir.filePath(QStringLiteral("tvacc2.ini"));
    WriteIniValue(file, QStringLiteral("DATAINFO"), QStringLiteral("SHOUGOU"), QStringLiteral("株式会社テスト"), false);
    WriteIniValue(file, QStringLiteral("DATASTS"), QStringLiteral("STATUS"), 2, false);
    // FF FE is the byte order mark of little-endian UTF-16. The raw bytes are checked because
    // reading the value back would not show the encoding.
    EXPECT_TRUE(bytes(file).startsWith("\xFF\xFE"));
    // Section and key were written in capitals; the lower-case names must find them.
    EXPECT_EQ(ReadIniValue(file, QStringLiteral("datainfo"), QStringLiteral("shougou"), QVariant()).toString(),
              QStringLiteral("株式会社テスト"));
    // The integer 2 was written, but a stored value comes back as text.
    EXPECT_EQ(ReadIniValue(file, QStringLiteral("DATASTS"), QStringLiteral("STATUS"), 0).toString(), QStringLiteral("2"));
    // A missing key gives the default as it was passed.
    const QVariant def = ReadIniValue(file, QStringLiteral("DATASTS"), QStringLiteral("NONE"), 7);
    EXPECT_EQ(def.typeId(), QMetaType::Int);
    EXPECT_EQ(def.toInt(), 7);

    // With true as the last argument the key is removed: the next read gives the default -1, where
    // an empty text left behind would convert to 0.
    WriteIniValue(file, QStringLiteral("DATASTS"), QStringLiteral("STATUS"), QVariant(), true);
    EXPECT_EQ(ReadIniValue(file, QStringLiteral("DATASTS"), QStringLiteral("STATUS"), -1).toInt(), -1);
}

TEST_F(RegIniValuesTest, CodePageFilesBecomeUtf16WhenWritten)
{
    const QString file = dir.filePath(QStringLiteral("old.ini"));
    {
        // The inner block ends the life of f, which flushes and closes the file before
        // WriteIniValue works on it.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[A]\r\nX=1\r\n");
    }
    // Only Y is written, yet the whole file changes its encoding, so X must survive the
    // conversion.
    WriteIniValue(file, QStringLiteral("A"), QStringLiteral("Y"), QStringLiteral("2"), false);
    EXPECT_TRUE(bytes(file).startsWith("\xFF\xFE"));
    EXPECT_EQ(ReadIniValue(file, QStringLiteral("A"), QStringLiteral("X"), QVariant()).toString(), QStringLiteral("1"));
}

TEST_F(RegIniValuesTest, SectionTextAndSectionReplacement)
{
    const QString file = dir.filePath(QStringLiteral("s.ini"));
    WriteIniSectionList(file, QStringLiteral("LIST"),
                        {QStringLiteral("A=1"), QStringLiteral("B=x=y"), QStringLiteral("no value line")});
    WriteIniValue(file, QStringLiteral("OTHER"), QStringLiteral("K"), QStringLiteral("v"), false);
    // B=x=y is cut at its first equals sign and keeps x=y as its value; the line without an equals
    // sign does not appear in the section text.
    EXPECT_EQ(ReadIniSectionText(file, QStringLiteral("LIST")), QStringLiteral("A=1\r\nB=x=y\r\n"));

    // The list replaces the section and is not merged into it: A and B are gone, while the section
    // OTHER keeps its key.
    WriteIniSectionList(file, QStringLiteral("LIST"), {QStringLiteral("C=3")});
    EXPECT_EQ(ReadIniSectionText(file, QStringLiteral("list")), QStringLiteral("C=3\r\n"));
    EXPECT_EQ(ReadIniSectionText(file, QStringLiteral("OTHER")), QStringLiteral("K=v\r\n"));
    EXPECT_TRUE(bytes(file).startsWith("\xFF\xFE"));

    EXPECT_EQ(ReadIniSectionText(QString(), QStringLiteral("LIST")), QString());
    EXPECT_EQ(ReadIniSectionText(file, QString()), QString());
    EXPECT_EQ(ReadIniSectionText(file, QStringLiteral("MISSING")), QString());
}

TEST_F(RegIniValuesTest, RegistryValuesByKindAndZeroOtherwise)
{
    RegistryStore reg(RegistryStore::Root::LocalMachine);
    // The second argument true creates the key when it is missing; the writes that follow go into
    // the key opened last.
    ASSERT_TRUE(reg.openKey(QStringLiteral("\\SOFTWARE\\ZEMBRA\\TAVRELZAIMU"), true));
    reg.writeString(QStringLiteral("Version"), QStringLiteral("17.2.0"));
    reg.writeInteger(QStringLiteral("Count"), 42);

    const QString key = QStringLiteral("\\SOFTWARE\\ZEMBRA\\TAVRELZAIMU");
    const auto hklm = RegistryStore::Root::LocalMachine;
    const QVariant text = ReadRegValue(hklm, key, QStringLiteral("version"));
    EXPECT_EQ(text.typeId(), QMetaType::QString);
    EXPECT_EQ(text.toString(), QStringLiteral("17.2.0"));
    const QVariant number = ReadRegValue(hklm, key, QStringLiteral("Count"));
    EXPECT_EQ(number.typeId(), QMetaType::Int);
    EXPECT_EQ(number.toInt(), 42);
    // A missing value, a missing key and the other root all give the integer 0, not an invalid
    // QVariant, so a caller cannot tell them from a stored 0.
    EXPECT_EQ(ReadRegValue(hklm, key, QStringLiteral("Missing")), QVariant(0));
    EXPECT_EQ(ReadRegValue(hklm, QStringLiteral("\\SOFTWARE\\NOBODY"), QStringLiteral("Version")), QVariant(0));
    EXPECT_EQ(ReadRegValue(RegistryStore::Root::CurrentUser, key, QStringLiteral("Version")), QVariant(0));

    // No policy value exists yet in the fresh store, and that counts as disabled, the same as a
    // stored 0.
    EXPECT_FALSE(IsUacEnabled());
    ASSERT_TRUE(reg.openKey(UacPolicyKey, true));
    reg.writeInteger(UacValueName, 1);
    EXPECT_TRUE(IsUacEnabled());
    reg.writeInteger(UacValueName, 0);
    EXPECT_FALSE(IsUacEnabled());
}

} // namespace
