/*
 * Exercises TIniFile and TMemIniFile on files in a temporary folder. A test typically plants raw
 * bytes, reads or changes them by section and key, then compares the bytes on disk, so that
 * encoding, line ends and the order of lines are checked along with the values. TIniFile puts a
 * change on disk at once and its reads see what others wrote, while TMemIniFile works on its own
 * copy until updateFile() or reload().
 */
#include "platform/os/Cp932.h"
#include "platform/os/IniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// UTF-16 bytes built by hand (not by the converter under test).
QByteArray utf16(const char16_t *text, bool littleEndian)
{
    QByteArray out = littleEndian ? QByteArray("\xFF\xFE", 2) : QByteArray("\xFE\xFF", 2);
    // Goes unit by unit up to the terminating zero, so a surrogate pair would come out as two
    // units in order. U+5C71 becomes 71 5C in little-endian order and 5C 71 in big-endian.
    for (const char16_t *p = text; *p; ++p) {
        const char lo = char(*p & 0xFF), hi = char(*p >> 8);
        out.append(littleEndian ? lo : hi);
        out.append(littleEndian ? hi : lo);
    }
    return out;
}

// GoogleTest builds a new fixture for each test, so every test has a folder of its own and can
// reuse the name test.ini without seeing another test's file.
class IniFileTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests need not check the
    // folder again.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString path(const QString &name = QStringLiteral("test.ini")) const { return m_dir.filePath(name); }

    // Replaces the whole file, as WriteOnly truncates it. The bytes are flushed when f goes out of
    // scope, so an ini object used afterwards sees them. A failed ASSERT leaves only this helper;
    // the calling test goes on.
    void write(const QByteArray &bytes, const QString &name = QStringLiteral("test.ini")) const
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }

    // A file that cannot be opened gives the same empty result as an empty one, so a test about
    // existence has to ask QFile::exists.
    QByteArray read(const QString &name = QStringLiteral("test.ini")) const
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
};

// "[DATASTS]", "STATUS=2", "OPERATOR=山田" (U+5C71 U+7530), "OPCODE=10001"
const char16_t kSample[] = u"[DATASTS]\r\nSTATUS=2\r\nOPERATOR=\u5C71\u7530\r\nOPCODE=10001\r\n";

} // namespace

TEST_F(IniFileTest, ReadsEveryEncodingByItsByteOrderMark)
{
    struct Row {
        const char *name;
        QByteArray bytes;
    };
    // The two rows without a mark must be read as CP932, where 山田 is 8E52 9363. The last one also
    // has bare LF line ends and none after OPCODE, so a final line without an end must still
    // count.
    const Row rows[] = {
        {"utf16le", utf16(kSample, true)},
        {"utf16be", utf16(kSample, false)},
        {"utf8", QByteArray("\xEF\xBB\xBF") + "[DATASTS]\r\nSTATUS=2\r\nOPERATOR=\xE5\xB1\xB1\xE7\x94\xB0\r\nOPCODE=10001\r\n"},
        {"cp932", QByteArray("[DATASTS]\r\nSTATUS=2\r\nOPERATOR=\x8E\x52\x93\x63\r\nOPCODE=10001\r\n")},
        {"cp932-lf", QByteArray("[DATASTS]\nSTATUS=2\nOPERATOR=\x8E\x52\x93\x63\nOPCODE=10001")},
    };
    for (const Row &r : rows) {
        const QString name = QString::fromLatin1(r.name) + QStringLiteral(".ini");
        write(r.bytes, name);
        TIniFile ini(path(name));
        EXPECT_EQ(ini.readString(QStringLiteral("DATASTS"), QStringLiteral("OPERATOR")), QStringLiteral("山田"))
            << r.name;
        // The defaults 1 and 0 differ from the stored 2 and 10001, so falling back to a default
        // cannot pass.
        EXPECT_EQ(ini.readInteger(QStringLiteral("DATASTS"), QStringLiteral("STATUS"), 1), 2) << r.name;
        EXPECT_EQ(ini.readInteger(QStringLiteral("DATASTS"), QStringLiteral("OPCODE"), 0), 10001) << r.name;
    }
}

TEST_F(IniFileTest, RewriteKeepsTheFileEncoding)
{
    struct Row {
        const char *name;
        QByteArray bytes;
        QByteArray expectedStart;
    };
    // The UTF-16 starts contain a zero byte, so their length of 4 is given; without it QByteArray
    // would stop at that zero.
    const Row rows[] = {
        {"utf16le", utf16(kSample, true), QByteArray("\xFF\xFE[\x00", 4)},
        {"utf16be", utf16(kSample, false), QByteArray("\xFE\xFF\x00[", 4)},
        {"utf8", QByteArray("\xEF\xBB\xBF[DATASTS]\r\nSTATUS=2\r\n"), QByteArray("\xEF\xBB\xBF[")},
        {"cp932", QByteArray("[DATASTS]\r\nSTATUS=2\r\n"), QByteArray("[DATASTS]")},
    };
    // In every row the encoding asked for differs from the file's own: the unmarked file, which
    // starts with "[", gets Utf16LE and the marked ones get Cp932. The UTF-16 rows replace an
    // existing OPERATOR, the other two add the key.
    for (const Row &r : rows) {
        const QString name = QString::fromLatin1(r.name) + QStringLiteral(".ini");
        write(r.bytes, name);
        // The caller's choice only applies to new files.
        TIniFile ini(path(name), r.bytes.startsWith("[") ? IniEncoding::Utf16LE : IniEncoding::Cp932);
        ini.writeString(QStringLiteral("DATASTS"), QStringLiteral("OPERATOR"), QStringLiteral("髙橋"));
        const QByteArray after = read(name);
        EXPECT_TRUE(after.startsWith(r.expectedStart)) << r.name << " " << after.left(8).toHex().constData();
        EXPECT_EQ(TIniFile(path(name)).readString(QStringLiteral("DATASTS"), QStringLiteral("OPERATOR")),
                  QStringLiteral("髙橋"))
            << r.name;
    }
    // The code page 932 file holds the name in its two-byte form.
    EXPECT_TRUE(read(QStringLiteral("cp932.ini")).contains(QByteArray::fromHex("fbfc8bb4"))); // 髙橋
}

TEST_F(IniFileTest, NewFileDefaultsToCp932WithCrLf)
{
    TIniFile ini(path());
    ini.writeString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("－～①㈱髙"));
    ini.writeInteger(QStringLiteral("S"), QStringLiteral("N"), -5);
    // Compared as hex text. The value is spelled out as 817c 8160 8740 878a fbfc, so the converter
    // takes no part in the expected side. The second key joins the section made by the first
    // write.
    EXPECT_EQ(read().toHex(), QByteArray("[S]\r\nK=").toHex() + "817c8160874087" "8afbfc"
                                  + QByteArray("\r\nN=-5\r\n").toHex());
}

TEST_F(IniFileTest, NewUtf16FileStartsWithTheMarkAndUsesCrLf)
{
    TIniFile ini(path(), IniEncoding::Utf16LE);
    ini.writeString(QStringLiteral("DATASTS"), QStringLiteral("STATUS"), QStringLiteral("1"));
    ini.writeString(QStringLiteral("DATAINFO"), QStringLiteral("CODE"), QStringLiteral("髙"));
    // The mark stands once at the start although the file was written twice, and the new section
    // follows directly, with no blank line between.
    EXPECT_EQ(read(), utf16(u"[DATASTS]\r\nSTATUS=1\r\n[DATAINFO]\r\nCODE=\u9AD9\r\n", true));
}

TEST_F(IniFileTest, ForcedEncodingConvertsAnOlderFile)
{
    write("[DATASTS]\r\nSTATUS=3\r\nOPERATOR=\x8E\x52\x93\x63\r\n");
    // Force governs what is written, not how the old bytes are read: 8E52 9363 must still be
    // decoded as CP932 before the whole file, including the untouched OPERATOR line, goes out as
    // UTF-16.
    TIniFile ini(path(), IniEncoding::Utf16LE, IniEncodingMode::Force);
    ini.writeInteger(QStringLiteral("DATASTS"), QStringLiteral("STATUS"), 1);
    EXPECT_EQ(read(), utf16(u"[DATASTS]\r\nSTATUS=1\r\nOPERATOR=\u5C71\u7530\r\n", true));
}

TEST_F(IniFileTest, EmptyExistingFileTakesTheRequestedEncoding)
{
    // With no bytes in it the file has no encoding to keep, so it is treated like a new one,
    // unlike a file with unmarked text, which stays CP932.
    write(QByteArray());
    TIniFile(path(), IniEncoding::Utf16LE).writeString(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"));
    EXPECT_EQ(read(), utf16(u"[A]\r\nB=C\r\n", true));
}

TEST_F(IniFileTest, LookupsIgnoreCaseAndTheFirstDuplicateWins)
{
    write(cp932::encode(QStringLiteral("[Zaimu]\r\nAppName=tvzaimu\r\nappname=second\r\n[ZAIMU]\r\n"
                                       "HomeDir=ignored\r\n[ＡＢＣ]\r\nｋｅｙ=full-width\r\n")));
    TIniFile ini(path());
    EXPECT_EQ(ini.readString(QStringLiteral("zaimu"), QStringLiteral("APPNAME")), QStringLiteral("tvzaimu"));
    // HomeDir stands only in the second copy of the section, which the first one hides, so the
    // default comes back.
    EXPECT_EQ(ini.readString(QStringLiteral("ZAIMU"), QStringLiteral("HomeDir"), QStringLiteral("def")),
              QStringLiteral("def"));
    // Case is ignored beyond ASCII as well: full-width letters match their other case.
    EXPECT_EQ(ini.readString(QStringLiteral("ａｂｃ"), QStringLiteral("ＫＥＹ")), QStringLiteral("full-width"));
    EXPECT_TRUE(ini.sectionExists(QStringLiteral("zAiMu")));
    EXPECT_TRUE(ini.valueExists(QStringLiteral("ZAIMU"), QStringLiteral("APPNAME")));
    EXPECT_FALSE(ini.valueExists(QStringLiteral("ZAIMU"), QStringLiteral("Missing")));
    EXPECT_FALSE(ini.sectionExists(QStringLiteral("Missing")));
    // A repeated key or section is listed once, in the spelling of its first occurrence.
    EXPECT_EQ(ini.readSection(QStringLiteral("ZAIMU")), QStringList{QStringLiteral("AppName")});
    EXPECT_EQ(ini.readSections(), (QStringList{QStringLiteral("Zaimu"), QStringLiteral("ＡＢＣ")}));

    // Writing with another case changes the stored key, not a new one.
    ini.writeString(QStringLiteral("ZAIMU"), QStringLiteral("APPNAME"), QStringLiteral("changed"));
    EXPECT_EQ(ini.readString(QStringLiteral("Zaimu"), QStringLiteral("AppName")), QStringLiteral("changed"));
    // The file keeps its own spelling of section and key; the ZAIMU and APPNAME used by the caller
    // do not reach the disk.
    EXPECT_TRUE(read().startsWith("[Zaimu]\r\nAppName=changed\r\n"));
}

TEST_F(IniFileTest, ValuesAreTrimmedAndLoseOnePairOfQuotes)
{
    write("[S]\r\n"
          "  spaced  =   value with  inner  spaces  \r\n"
          "dq=\"  kept blanks \"\r\n"
          "sq='single'\r\n"
          "open=\"unbalanced\r\n"
          "mixed=\"a'\r\n"
          "nested=\"\"inner\"\"\r\n"
          "empty=\r\n"
          "tab=\tx\t\r\n"
          "eq=a=b\r\n"
          "; comment=not a key\r\n"
          "no equals sign\r\n"
          "wide=\xE3\x80\x80\xE5\x80\xA4\xE3\x80\x80\r\n"); // U+3000 値 U+3000 in UTF-8...
    // ...which is not what a file without mark holds, so write the last line in CP932.
    QByteArray bytes = read();
    bytes.replace("\xE3\x80\x80\xE5\x80\xA4\xE3\x80\x80", cp932::encode(QStringLiteral("　値　")));
    write(bytes);

    struct Row {
        const char *key;
        QString expected;
    };
    // Trimming comes first, then one pair of equal quotes goes, and blanks that stood inside it
    // stay. A quote with no match, or with the other kind at the far end, is part of the value.
    // The line splits at its first "=", so eq yields a=b. In wide, U+3000 must survive, although
    // QString::trimmed() would count it as a space.
    const Row rows[] = {
        {"spaced", QStringLiteral("value with  inner  spaces")},
        {"dq", QStringLiteral("  kept blanks ")},
        {"sq", QStringLiteral("single")},
        {"open", QStringLiteral("\"unbalanced")},
        {"mixed", QStringLiteral("\"a'")},
        {"nested", QStringLiteral("\"inner\"")},
        {"empty", QString()},
        {"tab", QStringLiteral("x")},
        {"eq", QStringLiteral("a=b")},
        {"wide", QStringLiteral("　値　")},
    };
    TIniFile ini(path());
    for (const Row &r : rows)
        EXPECT_EQ(ini.readString(QStringLiteral("S"), QString::fromLatin1(r.key), QStringLiteral("def")), r.expected)
            << r.key;
    // A key with nothing after "=" exists, which is why the table expects an empty string for it
    // and not the default "def".
    EXPECT_TRUE(ini.valueExists(QStringLiteral("S"), QStringLiteral("empty")));
    EXPECT_FALSE(ini.valueExists(QStringLiteral("S"), QStringLiteral("; comment")));
    // Ten keys: the comment line is left out despite its "=", and so is the line without one.
    EXPECT_EQ(ini.readSection(QStringLiteral("S")).size(), 10);
}

TEST_F(IniFileTest, ReadIntegerAndReadBoolFollowTheClassicConversion)
{
    struct Row {
        const char *text; // nullptr: key missing
        int asInt;        // with default 77
        // The same key is read with both defaults. If the two columns agree, the value was
        // understood; false and true mean that the default came back.
        bool boolDefFalse;
        bool boolDefTrue;
    };
    // Text that is not entirely a number in int range gives the default. $ and 0x introduce hex,
    // and eight hex digits fill the 32 bits, so $FFFFFFFF is -1, while $100000000 needs more and
    // yields 77. The lowest int is written as -2147483647 - 1 because 2147483648 alone does not
    // fit an int. Booleans follow the integer: nonzero is true, and the word "true" is no number,
    // so it gives the default.
    const Row rows[] = {
        {"12", 12, true, true},
        {"  -7 ", -7, true, true},
        {"+3", 3, true, true},
        {"0", 0, false, false},
        {"$1F", 31, true, true},
        {"0x1f", 31, true, true},
        {"0X10", 16, true, true},
        {"-$10", -16, true, true},
        {"$FFFFFFFF", -1, true, true},
        {"2147483647", 2147483647, true, true},
        {"-2147483648", -2147483647 - 1, true, true},
        {"2147483648", 77, false, true},
        {"$100000000", 77, false, true},
        {"12abc", 77, false, true},
        {"abc", 77, false, true},
        {"true", 77, false, true},
        {"1.5", 77, false, true},
        {"0x", 77, false, true},
        {"$", 77, false, true},
        {"", 77, false, true},
        {nullptr, 77, false, true},
    };
    // The row index names the key, and a nullptr row writes no line. Its key k20 is still looked
    // up below, which covers the missing key.
    QByteArray text = "[N]\r\n";
    for (int i = 0; i < int(std::size(rows)); ++i)
        if (rows[i].text)
            text += "k" + QByteArray::number(i) + "=" + rows[i].text + "\r\n";
    write(text);
    TIniFile ini(path());
    for (int i = 0; i < int(std::size(rows)); ++i) {
        const QString key = QStringLiteral("k%1").arg(i);
        const char *shown = rows[i].text ? rows[i].text : "(missing)";
        EXPECT_EQ(ini.readInteger(QStringLiteral("N"), key, 77), rows[i].asInt) << shown;
        EXPECT_EQ(ini.readBool(QStringLiteral("N"), key, false), rows[i].boolDefFalse) << shown;
        EXPECT_EQ(ini.readBool(QStringLiteral("N"), key, true), rows[i].boolDefTrue) << shown;
    }
}

TEST_F(IniFileTest, WritersRoundTripAndBoolsAreOneAndZero)
{
    TIniFile ini(path(), IniEncoding::Utf8);
    ini.writeBool(QStringLiteral("B"), QStringLiteral("yes"), true);
    ini.writeBool(QStringLiteral("B"), QStringLiteral("no"), false);
    ini.writeInteger(QStringLiteral("B"), QStringLiteral("min"), -2147483647 - 1);
    // 𠮷 and € have no CP932 form, so this text comes back intact only because the file was created
    // as UTF-8.
    ini.writeString(QStringLiteral("B"), QStringLiteral("text"), QStringLiteral("𠮷野家 €"));
    EXPECT_EQ(ini.readSectionValues(QStringLiteral("b")),
              (QStringList{QStringLiteral("yes=1"), QStringLiteral("no=0"), QStringLiteral("min=-2147483648"),
                           QStringLiteral("text=𠮷野家 €")}));
    // Each default is the opposite of the stored value, so only a real read can pass.
    EXPECT_TRUE(ini.readBool(QStringLiteral("B"), QStringLiteral("yes"), false));
    EXPECT_FALSE(ini.readBool(QStringLiteral("B"), QStringLiteral("no"), true));
    EXPECT_EQ(ini.readInteger(QStringLiteral("B"), QStringLiteral("min"), 0), -2147483647 - 1);
}

TEST_F(IniFileTest, NewKeysGoToTheEndOfTheirSectionBeforeBlankLines)
{
    write("; header\r\n[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n");
    TIniFile ini(path());
    ini.writeString(QStringLiteral("a"), QStringLiteral("z"), QStringLiteral("3"));
    ini.writeString(QStringLiteral("C"), QStringLiteral("w"), QStringLiteral("4"));
    // z lands right after x=1, so the blank line still separates [A] from [B]. The unknown section
    // C is added at the end, and the header comment stays in place.
    EXPECT_EQ(read(), QByteArray("; header\r\n[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\ny=2\r\n[C]\r\nw=4\r\n"));
}

TEST_F(IniFileTest, EraseSectionAndDeleteKey)
{
    write("[A]\r\nx=1\r\ny=2\r\nX=dup\r\n[B]\r\nz=3\r\n[a]\r\nq=copy\r\n");
    TIniFile ini(path());
    // Lookups take the first match, so removing only x=1 would bring the hidden X=dup to light as
    // the new value. The same holds below for the second copy of the section, [a].
    ini.deleteKey(QStringLiteral("A"), QStringLiteral("x"));
    EXPECT_FALSE(ini.valueExists(QStringLiteral("A"), QStringLiteral("x")));  // the duplicate went too
    EXPECT_EQ(ini.readSectionValues(QStringLiteral("A")), QStringList{QStringLiteral("y=2")});

    ini.eraseSection(QStringLiteral("a"));
    EXPECT_FALSE(ini.sectionExists(QStringLiteral("A")));                     // the second copy too
    EXPECT_EQ(ini.readSections(), QStringList{QStringLiteral("B")});
    EXPECT_EQ(read(), QByteArray("[B]\r\nz=3\r\n"));
    EXPECT_TRUE(ini.readSectionValues(QStringLiteral("A")).isEmpty());
    EXPECT_TRUE(ini.readSection(QStringLiteral("A")).isEmpty());
}

TEST_F(IniFileTest, DeletingFromAMissingFileCreatesNothing)
{
    TIniFile ini(path());
    // A delete with nothing to remove must not write, or an empty file would appear. Reads of a
    // missing file give the default or an empty list and do not raise.
    ini.deleteKey(QStringLiteral("A"), QStringLiteral("x"));
    ini.eraseSection(QStringLiteral("A"));
    EXPECT_FALSE(QFile::exists(path()));
    EXPECT_EQ(ini.readString(QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_TRUE(ini.readSections().isEmpty());
}

TEST_F(IniFileTest, WritesGoThroughAtOnceAndReadsSeeOtherWriters)
{
    // Two objects on one path stand for two programs sharing the file; only a, which creates it,
    // asks for UTF-16.
    TIniFile a(path(), IniEncoding::Utf16LE);
    TIniFile b(path());
    a.writeInteger(QStringLiteral("DATASTS"), QStringLiteral("STATUS"), 2);
    EXPECT_EQ(b.readInteger(QStringLiteral("DATASTS"), QStringLiteral("STATUS"), 1), 2);
    b.writeInteger(QStringLiteral("DATASTS"), QStringLiteral("OPCODE"), 7);
    EXPECT_EQ(a.readSection(QStringLiteral("DATASTS")),
              (QStringList{QStringLiteral("STATUS"), QStringLiteral("OPCODE")}));
    // b found UTF-16 in the file and kept it although its own default is CP932.
    EXPECT_TRUE(read().startsWith("\xFF\xFE"));

    write(utf16(u"[DATASTS]\r\nSTATUS=5\r\n", true));   // another program rewrote it
    // A value remembered from a's own write would still be 2. OPCODE has to vanish too, so the new
    // content replaces the old and is not merged with it.
    EXPECT_EQ(a.readInteger(QStringLiteral("DATASTS"), QStringLiteral("STATUS"), 1), 5);
    EXPECT_FALSE(a.valueExists(QStringLiteral("DATASTS"), QStringLiteral("OPCODE")));
}

TEST_F(IniFileTest, WriteLeavesNoTempFileBehind)
{
    TIniFile ini(path());
    for (int i = 0; i < 5; ++i)
        ini.writeInteger(QStringLiteral("S"), QStringLiteral("k%1").arg(i), i);
    // Hidden entries are listed as well, so a leftover whose name starts with a dot would also
    // show up after the five writes.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("test.ini")});
}

TEST_F(IniFileTest, WriteToAMissingFolderRaises)
{
    // The folder "gone" is never made, and constructing the object does not raise; the error comes
    // with the first write.
    TIniFile ini(m_dir.filePath(QStringLiteral("gone/test.ini")));
    EXPECT_THROW(ini.writeString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("V")), EIniFileException);
    TMemIniFile mem(m_dir.filePath(QStringLiteral("gone/mem.ini")));
    // This only changes the copy in memory, so the missing folder goes unnoticed until
    // updateFile() has to write.
    mem.writeString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("V"));
    EXPECT_THROW(mem.updateFile(), EIniFileException);
}

TEST_F(IniFileTest, MemIniFileWritesOnlyOnUpdate)
{
    write(utf16(u"[DATASTS]\r\nSTATUS=2\r\nOPCODE=5\r\n\r\n[DATAINFO]\r\nCODE=0001\r\n", true));
    TMemIniFile mem(path(), IniEncoding::Cp932);
    EXPECT_EQ(mem.readInteger(QStringLiteral("datasts"), QStringLiteral("status"), 0), 2);
    // Erasing and then writing the same section builds it anew at the end. That is why DATASTS
    // follows DATAINFO in the bytes expected below and has lost its OPCODE.
    mem.eraseSection(QStringLiteral("DATASTS"));
    mem.writeInteger(QStringLiteral("DATASTS"), QStringLiteral("STATUS"), 1);
    mem.writeString(QStringLiteral("DATAINFO"), QStringLiteral("CODE"), QStringLiteral("'0002'"));
    // A separate TIniFile reads the disk and still finds the old 2, while mem already answers with
    // its own change.
    EXPECT_EQ(TIniFile(path()).readInteger(QStringLiteral("DATASTS"), QStringLiteral("STATUS"), 0), 2);
    // Quotes are stored as given and removed on reading: the file gets '0002', the caller sees
    // 0002.
    EXPECT_EQ(mem.readString(QStringLiteral("DATAINFO"), QStringLiteral("CODE")), QStringLiteral("0002"));

    // The file is written back as UTF-16, which it was when loaded, and not in the Cp932 named in
    // the constructor.
    mem.updateFile();
    // The erased section took its trailing blank line with it.
    EXPECT_EQ(read(), utf16(u"[DATAINFO]\r\nCODE='0002'\r\n[DATASTS]\r\nSTATUS=1\r\n", true));

    write(utf16(u"[X]\r\ny=1\r\n", true));
    // A change made on disk by someone else stays unseen until reload(), which drops the copy held
    // in memory and takes the file as it now is.
    EXPECT_FALSE(mem.sectionExists(QStringLiteral("X")));
    mem.reload();
    EXPECT_TRUE(mem.sectionExists(QStringLiteral("X")));
    EXPECT_EQ(mem.getStrings(), (QStringList{QStringLiteral("[X]"), QStringLiteral("y=1")}));
}

// A value never carries a line break into the file: each break becomes one
// space, so the next read gets the whole value and no stray line.
TEST_F(IniFileTest, LineBreaksInAValueAreWrittenAsSpaces)
{
    {
        TIniFile ini(path(), IniEncoding::Utf8);
        // Three breaks in three forms, CR LF, CR and LF, must give three spaces; CR LF counts as
        // one break, so no double space appears.
        ini.writeString(QStringLiteral("S"), QStringLiteral("NAME"), QStringLiteral("株式会社\r\n山田\r商店\n本店"));
        ini.writeString(QStringLiteral("S"), QStringLiteral("NEXT"), QStringLiteral("x"));
    }
    // A new object reads the file again, so the check covers what reached the disk.
    TIniFile ini(path(), IniEncoding::Utf8);
    EXPECT_EQ(ini.readString(QStringLiteral("S"), QStringLiteral("NAME")), QStringLiteral("株式会社 山田 商店 本店"));
    EXPECT_EQ(ini.readSectionValues(QStringLiteral("S")),
              (QStringList{QStringLiteral("NAME=株式会社 山田 商店 本店"), QStringLiteral("NEXT=x")}));
}
