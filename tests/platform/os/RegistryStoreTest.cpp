/*
 * Checks a registry substitute that keeps keys and values in a text file. Each test works on a
 * file in its own temporary folder, and several store objects are opened on that same file, so a
 * value one of them wrote can be read by another. A key has to be opened before its values are
 * read or written, and the way it was opened decides whether writing is allowed. Some tests go
 * around the store and read or write the raw bytes, which pins down the file format from both
 * sides.
 */
#include "platform/os/RegistryStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class RegistryStoreTest : public ::testing::Test {
protected:
    // The check stands here and not in a constructor because ASSERT_TRUE returns from the function
    // it is in, which a constructor does not allow.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString file() const { return m_dir.filePath(QStringLiteral("registry.ini")); }
    // Every call gives a new object on the same file, with no key open yet. The root defaults to
    // the local machine, unlike the store's own default constructor, which starts at the current
    // user.
    RegistryStore store(RegistryStore::Root root = RegistryStore::Root::LocalMachine) const
    {
        return RegistryStore(root, file());
    }
    // A file that can't be opened reads as empty, so a search for expected text then fails instead
    // of passing unnoticed.
    QByteArray read() const
    {
        QFile f(file());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Replaces the whole file. It is closed on return, so a store created afterwards finds all the
    // bytes.
    void write(const QByteArray &bytes) const
    {
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // GoogleTest builds a new fixture object for each test, so each has its own folder, which is
    // removed together with the object.
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(RegistryStoreTest, ValuesPersistAcrossObjectsAndIgnoreCase)
{
    {
        // The writer lives in its own block and is gone before the reader is created, so what is
        // read below must have come from the file.
        RegistryStore w = store();
        ASSERT_TRUE(w.openKey(QStringLiteral("\\SOFTWARE\\ZEMBRA\\TAVRELZAIMU17"), true));
        EXPECT_TRUE(w.writeString(QStringLiteral("Product"), QStringLiteral("タヴレル財務")));
        EXPECT_TRUE(w.writeString(QStringLiteral("Version"), QStringLiteral("17.2.0")));
        EXPECT_TRUE(w.writeInteger(QStringLiteral("Type"), 3));
    }
    RegistryStore r = store();
    EXPECT_FALSE(r.openKeyReadOnly(QStringLiteral("\\SOFTWARE\\ZEMBRA\\Missing")));
    ASSERT_TRUE(r.openKeyReadOnly(QStringLiteral("\\software\\Zembra\\tavrelzaimu17")));
    EXPECT_EQ(r.readString(QStringLiteral("PRODUCT")), QStringLiteral("タヴレル財務"));
    EXPECT_EQ(r.readString(QStringLiteral("version")), QStringLiteral("17.2.0"));
    // Starts as false, so the check below passes only if the call itself sets it.
    bool ok = false;
    EXPECT_EQ(r.readInteger(QStringLiteral("TYPE"), -1, &ok), 3);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(r.valueExists(QStringLiteral("vErSiOn")));
    EXPECT_FALSE(r.valueExists(QStringLiteral("Other")));
    // Names come back in the order they were written and with their first spelling, although
    // lookups ignore case.
    EXPECT_EQ(r.getValueNames(),
              (QStringList{QStringLiteral("Product"), QStringLiteral("Version"), QStringLiteral("Type")}));
    // The file is plain text a test or an installer can read.
    EXPECT_TRUE(read().contains("[HKEY_LOCAL_MACHINE\\SOFTWARE\\ZEMBRA\\TAVRELZAIMU17]\r\n"));
    EXPECT_TRUE(read().contains("Version=sz:17.2.0\r\n"));
    EXPECT_TRUE(read().contains("Type=dword:3\r\n"));
}

TEST_F(RegistryStoreTest, ReadsAHandWrittenFile)
{
    // Covers what a person may type: a value without a type tag, a hexadecimal number, and a
    // number tag followed by text that is no number.
    write("[HKEY_LOCAL_MACHINE\\SOFTWARE\\ZEMBRA\\TAVRELZAIMU16]\r\nVersion=16.5.0\r\n"
          "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ZEMBRA\\TAVRELZAIMU17]\r\nVersion=sz:17.0.0\r\nType=dword:0x10\r\n"
          "Count=dword:many\r\n"
          "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System]\r\n"
          "EnableLUA=dword:1\r\n");
    RegistryStore r = store();
    // The file has no section for this key itself; it can be opened because two sections lie below
    // it.
    ASSERT_TRUE(r.openKeyReadOnly(QStringLiteral("\\SOFTWARE\\ZEMBRA")));
    EXPECT_EQ(r.getKeyNames(), (QStringList{QStringLiteral("TAVRELZAIMU16"), QStringLiteral("TAVRELZAIMU17")}));
    ASSERT_TRUE(r.openKeyReadOnly(QStringLiteral("TAVRELZAIMU16")));   // relative to the current key
    // The current path has no leading backslash and no root name.
    EXPECT_EQ(r.currentPath(), QStringLiteral("SOFTWARE\\ZEMBRA\\TAVRELZAIMU16"));
    EXPECT_EQ(r.readString(QStringLiteral("Version")), QStringLiteral("16.5.0"));
    EXPECT_EQ(r.getDataType(QStringLiteral("Version")), RegistryStore::DataType::String);

    ASSERT_TRUE(r.openKeyReadOnly(QStringLiteral("\\SOFTWARE\\ZEMBRA\\TAVRELZAIMU17")));
    EXPECT_EQ(r.readInteger(QStringLiteral("Type")), 16);
    EXPECT_EQ(r.getDataType(QStringLiteral("Type")), RegistryStore::DataType::Integer);
    // An integer read as text is given in decimal, so dword:0x10 gives 16 and not the spelling in
    // the file.
    EXPECT_EQ(r.readString(QStringLiteral("Type")), QStringLiteral("16"));
    // Not an integer: read as the text it is.
    EXPECT_EQ(r.getDataType(QStringLiteral("Count")), RegistryStore::DataType::String);
    // Starts as true this time, so each failed read has to clear it. The three reads cover a bad
    // number, a plain string and a missing value; all return the default 9.
    bool ok = true;
    EXPECT_EQ(r.readInteger(QStringLiteral("Count"), 9, &ok), 9);
    EXPECT_FALSE(ok);
    EXPECT_EQ(r.readInteger(QStringLiteral("Version"), 9, &ok), 9);
    EXPECT_FALSE(ok);
    EXPECT_EQ(r.readInteger(QStringLiteral("Missing"), 9, &ok), 9);
    EXPECT_FALSE(ok);
    EXPECT_EQ(r.getDataType(QStringLiteral("Missing")), RegistryStore::DataType::None);
    // readText tells a missing value from an empty one; readString gives empty text for both.
    EXPECT_FALSE(r.readText(QStringLiteral("Missing")).has_value());
    EXPECT_TRUE(r.readString(QStringLiteral("Missing")).isEmpty());

    RegistryStore lua(RegistryStore::Root::LocalMachine, file());
    ASSERT_TRUE(lua.openKeyReadOnly(
        QStringLiteral("\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System")));
    EXPECT_EQ(lua.readInteger(QStringLiteral("EnableLUA")), 1);
}

TEST_F(RegistryStoreTest, KeysExistThroughTheirSubKeysAndOpenKeyCreatesOnlyWhenAsked)
{
    RegistryStore s = store();
    EXPECT_FALSE(s.keyExists(QStringLiteral("\\SOFTWARE\\ZEMBRA")));
    EXPECT_FALSE(s.openKey(QStringLiteral("\\SOFTWARE\\ZEMBRA\\A\\B"), false));
    // A refused open must leave nothing behind, not even an empty file.
    EXPECT_FALSE(QFile::exists(file()));
    ASSERT_TRUE(s.openKey(QStringLiteral("\\SOFTWARE\\ZEMBRA\\A\\B"), true));
    EXPECT_TRUE(s.getValueNames().isEmpty());
    // Only A\B was created, but its parents count as existing too. Names are compared part by
    // part, so neither Bc nor ZEMBR matches below.
    EXPECT_TRUE(s.keyExists(QStringLiteral("\\software\\zembra")));
    EXPECT_TRUE(s.keyExists(QStringLiteral("\\SOFTWARE\\ZEMBRA\\a\\b\\")));
    EXPECT_FALSE(s.keyExists(QStringLiteral("\\SOFTWARE\\ZEMBRA\\A\\Bc")));
    EXPECT_FALSE(s.keyExists(QStringLiteral("\\SOFTWARE\\ZEMBR")));
    // Each root is its own tree.
    EXPECT_FALSE(store(RegistryStore::Root::CurrentUser).keyExists(QStringLiteral("\\SOFTWARE\\ZEMBRA")));
    // Changing the root also leaves the open key, since its path belonged to the other tree.
    s.setRootKey(RegistryStore::Root::CurrentUser);
    EXPECT_TRUE(s.currentPath().isEmpty());
    EXPECT_FALSE(s.keyExists(QStringLiteral("\\SOFTWARE")));
}

TEST_F(RegistryStoreTest, DeleteValueAndDeleteKeyWithItsSubKeys)
{
    RegistryStore s = store();
    ASSERT_TRUE(s.openKey(QStringLiteral("\\SOFTWARE\\ZEMBRA\\P1"), true));
    s.writeString(QStringLiteral("Version"), QStringLiteral("1"));
    s.writeString(QStringLiteral("Keep"), QStringLiteral("k"));
    ASSERT_TRUE(s.openKey(QStringLiteral("\\SOFTWARE\\ZEMBRA\\P1\\Sub"), true));
    s.writeInteger(QStringLiteral("X"), 1);
    // P10 begins with the text of P1 but is no sub key of it; the deletion below must tell them
    // apart.
    ASSERT_TRUE(s.openKey(QStringLiteral("\\SOFTWARE\\ZEMBRA\\P10"), true));
    s.writeInteger(QStringLiteral("Y"), 2);

    // Values are deleted from the current key, which is P10 at this point, so P1 has to be opened
    // again first.
    ASSERT_TRUE(s.openKey(QStringLiteral("\\SOFTWARE\\ZEMBRA\\P1"), false));
    EXPECT_TRUE(s.hasSubKeys());
    EXPECT_TRUE(s.deleteValue(QStringLiteral("VERSION")));
    // Deleting what is already gone reports false, for values here and for keys further down.
    EXPECT_FALSE(s.deleteValue(QStringLiteral("VERSION")));
    EXPECT_EQ(s.getValueNames(), QStringList{QStringLiteral("Keep")});

    s.closeKey();
    // The path starts at the root, so no key needs to be open, and the different case still finds
    // P1.
    EXPECT_TRUE(s.deleteKey(QStringLiteral("\\software\\zembra\\p1")));
    EXPECT_FALSE(s.keyExists(QStringLiteral("\\SOFTWARE\\ZEMBRA\\P1")));
    EXPECT_FALSE(s.keyExists(QStringLiteral("\\SOFTWARE\\ZEMBRA\\P1\\Sub")));
    EXPECT_TRUE(s.keyExists(QStringLiteral("\\SOFTWARE\\ZEMBRA\\P10")));   // a sibling with the same start stays
    EXPECT_FALSE(s.deleteKey(QStringLiteral("\\SOFTWARE\\ZEMBRA\\P1")));
    ASSERT_TRUE(s.openKey(QStringLiteral("\\SOFTWARE\\ZEMBRA"), false));
    EXPECT_EQ(s.getKeyNames(), QStringList{QStringLiteral("P10")});
}

TEST_F(RegistryStoreTest, TextKeepsBlanksQuotesAndRefusesLineBreaks)
{
    RegistryStore s = store(RegistryStore::Root::CurrentUser);
    ASSERT_TRUE(s.openKey(QStringLiteral("\\Software\\T"), true));
    // Each text holds something a simple INI reader would change: outer blanks, quotes, nothing at
    // all, backslashes, or the characters for assignment and comment.
    const QString values[] = {QStringLiteral("  padded  "), QStringLiteral("\"quoted\""), QString(),
                              QStringLiteral("C:\\Path\\With\\Backslashes"), QStringLiteral("a=b;c")};
    for (int i = 0; i < int(std::size(values)); ++i)
        ASSERT_TRUE(s.writeString(QStringLiteral("v%1").arg(i), values[i]));
    RegistryStore r = store(RegistryStore::Root::CurrentUser);
    ASSERT_TRUE(r.openKeyReadOnly(QStringLiteral("\\Software\\T")));
    // The empty text at index 2 must come back as a value that is present; a missing one would be
    // an empty optional and not equal to it.
    for (int i = 0; i < int(std::size(values)); ++i)
        EXPECT_EQ(r.readText(QStringLiteral("v%1").arg(i)), values[i]) << i;

    // A value takes one line of the file, so text with a line break is refused as a whole and no
    // shortened value is stored.
    EXPECT_FALSE(s.writeString(QStringLiteral("broken"), QStringLiteral("two\r\nlines")));
    EXPECT_FALSE(r.valueExists(QStringLiteral("broken")));
    // The default (unnamed) value.
    ASSERT_TRUE(s.writeString(QString(), QStringLiteral("default")));
    // The reader opened its key before this value was written and still has to see it, without
    // opening the key again.
    EXPECT_EQ(r.readString(QString()), QStringLiteral("default"));
    EXPECT_TRUE(r.getValueNames().contains(QString()));
}

TEST_F(RegistryStoreTest, ReadOnlyKeyRefusesWrites)
{
    RegistryStore s = store();
    ASSERT_TRUE(s.openKey(QStringLiteral("\\SOFTWARE\\R"), true));
    ASSERT_TRUE(s.writeInteger(QStringLiteral("N"), 1));
    // The same object held this key for writing a moment ago; opening it again read-only takes
    // that right away.
    ASSERT_TRUE(s.openKeyReadOnly(QStringLiteral("\\SOFTWARE\\R")));
    EXPECT_FALSE(s.writeInteger(QStringLiteral("N"), 2));
    EXPECT_FALSE(s.writeString(QStringLiteral("S"), QStringLiteral("x")));
    EXPECT_FALSE(s.deleteValue(QStringLiteral("N")));
    // The old number shows that the refused calls left the file's value as it was.
    EXPECT_EQ(s.readInteger(QStringLiteral("N")), 1);
}

TEST_F(RegistryStoreTest, DefaultFileComesFromTheEnvironment)
{
    const QByteArray old = qgetenv("TV_REGISTRY");
    const QByteArray oldRoot = qgetenv("TV_COMMON_APPDATA");
    qputenv("TV_REGISTRY", file().toLocal8Bit());
    EXPECT_EQ(RegistryStore::defaultFileName(), file());
    // Without arguments the store takes its file from the variable set above and starts at the
    // current user.
    RegistryStore s;
    EXPECT_EQ(s.fileName(), file());
    EXPECT_EQ(s.rootKey(), RegistryStore::Root::CurrentUser);

    // With this variable gone, the name falls back to registry.ini in the common data folder set
    // next.
    qunsetenv("TV_REGISTRY");
    qputenv("TV_COMMON_APPDATA", m_dir.path().toLocal8Bit());
    EXPECT_EQ(RegistryStore::defaultFileName(), m_dir.path() + QStringLiteral("/registry.ini"));

    // If it was unset before, it is already unset now, so only a former value needs restoring.
    if (!old.isNull())
        qputenv("TV_REGISTRY", old);
    if (oldRoot.isNull())
        qunsetenv("TV_COMMON_APPDATA");
    else
        qputenv("TV_COMMON_APPDATA", oldRoot);
}
