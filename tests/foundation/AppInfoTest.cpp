/*
 * Checks how ReadAppInfoIni turns an AppInfo.ini into a TAppInfoRec and which code it answers: 1
 * for a normal read, 0 for no file, -1 when OEM has no value, -10 when opening or reading fails.
 * One table ties section and key to a record field; the fixture builds file texts from it and the
 * tests compare the record through the same table. Records are filled with marker values before
 * most reads, so a field that was overwritten can be told from one left alone. The last two tests
 * cover the file's location and the message for each code without touching the disk.
 */
#include "foundation/AppInfo.h"

#include "platform/os/Cp932.h"
#include "platform/os/IniFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <stdexcept>
#include <vector>

namespace {

using Getter = std::function<QString(const TAppInfoRec &)>;

// The three helpers turn a pointer to member into a Getter, so that fields of different types can
// sit in one table and be compared as text. The lambda captures the pointer by value because the
// parameter is gone when the getter runs.
Getter text(QString TAppInfoRec::*field)
{
    return [field](const TAppInfoRec &r) { return r.*field; };
}
Getter number(int TAppInfoRec::*field)
{
    return [field](const TAppInfoRec &r) { return QString::number(r.*field); };
}
// The words must match the spelling in the table exactly: the comparison is between strings, so a
// table value of "False" would not equal the "false" given here.
Getter flag(bool TAppInfoRec::*field)
{
    return [field](const TAppInfoRec &r) { return QString::fromLatin1(r.*field ? "true" : "false"); };
}

// Ties one key of the file to one field of the record. The same value serves as input and as
// expected result, which is why the table drives both fullText and the checks.
struct KeyCase {
    const char *section;
    const char *key;
    // For a number this has to be in the form QString::number gives, such as "-2" or "200"; "0200"
    // would be read as the same number but fail the text comparison.
    QString value;      // written to the file
    Getter get;         // the field as text
    // Empty for texts, "0" for most numbers, but "120" for DataListCnt and "true" for
    // YojitsuMenuLimit, which have fallbacks of their own.
    QString whenMissing; // the field when the key is not in the file
};

// Every key except Application/OEM, with a value that differs from any default.
const std::vector<KeyCase> &keyCases()
{
    // Built once and handed out by reference, so an entry keeps its address across calls; the
    // missing-key test relies on that. Entries of one section must stay together, because fullText
    // starts a new header whenever the section changes, and Application must come first to follow
    // OEM.
    static const std::vector<KeyCase> cases = {
        {"Application", "Since", "1990-2099", text(&TAppInfoRec::Since), ""},
        {"Application", "RegKey", "\\SOFTWARE\\OTHER", text(&TAppInfoRec::ComRegKey), ""},
        {"Application", "Duq", "ＤｕＱ局", text(&TAppInfoRec::DuqName), ""},
        {"Application", "DuqAlias", "ＤＱ", text(&TAppInfoRec::DuqAlias), ""},
        {"Application", "VerMajorDiff", "3", number(&TAppInfoRec::VerMajorDiff), "0"},
        {"Application", "VerMinorDiff", "-2", number(&TAppInfoRec::VerMinorDiff), "0"},
        {"Application", "VerRevDiff", "9", number(&TAppInfoRec::VerRevDiff), "0"},
        {"Application", "VerTest", "beta", text(&TAppInfoRec::VerTest), ""},
        {"Application", "ZoziveroBlind", "1", number(&TAppInfoRec::ZoziveroBlind), "0"},
        {"Application", "WebMorlidexServer", "compass.example.invalid", text(&TAppInfoRec::WebMorlidexSerever), ""},
        {"Application", "YojitsuServer", "budget.example.invalid", text(&TAppInfoRec::YojitsuSerever), ""},
        {"Application", "TavrelClubServer", "club.example.invalid", text(&TAppInfoRec::TavrelClubSerever), ""},
        {"Company", "Name", "maker", text(&TAppInfoRec::CompanyName), ""},
        {"Company", "ZipCode", "000-0000", text(&TAppInfoRec::CompanyZipCode), ""},
        {"Company", "Addr", "どこか１－２", text(&TAppInfoRec::CompanyAddr), ""},
        {"Company", "TEL", "00-0000-0001", text(&TAppInfoRec::CompanyTEL), ""},
        {"Company", "FAX", "00-0000-0002", text(&TAppInfoRec::CompanyFAX), ""},
        {"Company", "Mail", "info@example.invalid", text(&TAppInfoRec::CompanyMail), ""},
        {"Company", "URL", "https://www.example.invalid/", text(&TAppInfoRec::CompanyURL), ""},
        {"Zaimu", "AppName", "otherzaimu", text(&TAppInfoRec::AppName), ""},
        {"Zaimu", "AppTitle", "別財務", text(&TAppInfoRec::AppTitle), ""},
        {"Zaimu", "AppTitle_CL", "顧問先版Ｘ", text(&TAppInfoRec::AppTitle_CL), ""},
        {"Zaimu", "RegKey", "OTHERZAIMU", text(&TAppInfoRec::RegKey), ""},
        {"Zaimu", "HomeDir", "maker\\other", text(&TAppInfoRec::HomeDir), ""},
        {"Zaimu", "ShareDir", "othershare", text(&TAppInfoRec::ShareDir), ""},
        {"Zaimu", "ServerDir", "\\other\\data", text(&TAppInfoRec::ServerDir), ""},
        {"Zaimu", "ServerTempDir", "\\other\\temp", text(&TAppInfoRec::ServerTempDir), ""},
        {"Zaimu", "DataDefFile", "otherdef.fdb", text(&TAppInfoRec::DataDefFile), ""},
        {"Zaimu", "DataFile", "other.fdb", text(&TAppInfoRec::DataFile), ""},
        {"Zaimu", "DataBackupFile", "other.fbk", text(&TAppInfoRec::DataBackupFile), ""},
        {"Zaimu", "DataInitFile", "other_%d.fbk", text(&TAppInfoRec::DataInitFile), ""},
        {"Zaimu", "DataIniFile", "other.ini", text(&TAppInfoRec::DataIniFile), ""},
        {"Zaimu", "DataListCnt", "200", number(&TAppInfoRec::DataListCnt), "120"},
        {"EChobo", "AppTitle", "電子帳簿Ｘ", text(&TAppInfoRec::EChoboAppTitle), ""},
        {"EChobo", "DataDir", "otherview", text(&TAppInfoRec::EChoboDir), ""},
        {"EChobo", "WriteDirFmt", "ov%.3d", text(&TAppInfoRec::EChoboWriteDirFmt), ""},
        {"Morlidex", "AppTitle", "羅針盤", text(&TAppInfoRec::MorlidexAppTitle), ""},
        {"Morlidex", "RegKey", "COMPASS", text(&TAppInfoRec::MorlidexRegKey), ""},
        {"Morlidex", "HomeDir", "maker\\compass", text(&TAppInfoRec::MorlidexDir), ""},
        {"Zozivero", "AppTitle", "出納帳Ｘ", text(&TAppInfoRec::ZoziveroAppTitle), ""},
        {"Zozivero", "RegKey", "CASHBOOK", text(&TAppInfoRec::ZoziveroRegKey), ""},
        {"Zozivero", "DataDir", "cash", text(&TAppInfoRec::ZoziveroDataDir), ""},
        {"Zozivero", "DataBackupFile", "cash.fbk", text(&TAppInfoRec::ZoziveroDataBackupFile), ""},
        {"Menu", "DataCon", "通信Ｘ", text(&TAppInfoRec::MenuDataCon), ""},
        {"Menu", "DataCon01", "送信Ｘ", text(&TAppInfoRec::MenuDataCon01), ""},
        {"Menu", "DataCon02", "受信Ｘ", text(&TAppInfoRec::MenuDataCon02), ""},
        {"Menu", "DataCon03", "設定Ｘ", text(&TAppInfoRec::MenuDataCon03), ""},
        {"Menu", "DataConDuq01", "保存Ｘ", text(&TAppInfoRec::MenuDataConDuq01), ""},
        {"Menu", "DataConDuq02", "復元Ｘ", text(&TAppInfoRec::MenuDataConDuq02), ""},
        {"Menu", "YojitsuMenuLimit", "false", flag(&TAppInfoRec::YojitsuMenuLimit), "true"},
    };
    return cases;
}

// A record with a marker in every text so that "left untouched" shows.
TAppInfoRec markedRecord()
{
    TAppInfoRec r;
    r.OEM = QStringLiteral("mark");
    r.Since = QStringLiteral("mark");
    r.ComRegKey = QStringLiteral("mark");
    r.AppName = QStringLiteral("mark");
    r.DataFile = QStringLiteral("mark");
    // Neither 0 nor the fallback 120, so a count that was never written cannot pass for one that
    // was read.
    r.DataListCnt = -99;
    // The opposite of the fallback true, so a missing key shows that the reader sets the field
    // itself.
    r.YojitsuMenuLimit = false;
    return r;
}

// Gives each test its own temporary folder, since the framework builds a new fixture object per
// test. No AppInfo.ini exists there until a test writes one.
class AppInfoTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString programPath;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // No such file is created: the path serves just to locate the folder in which AppInfo.ini
        // is looked for.
        programPath = dir.filePath(QStringLiteral("prog"));
    }

    QString iniPath() const { return dir.filePath(QStringLiteral("AppInfo.ini")); }

    // The ASSERT macros return from this helper alone, not from the calling test. Truncating lets
    // a loop write one case after another without remains of a longer earlier text, and the file
    // is flushed and closed when f goes out of scope, before the reader opens it.
    void writeBytes(const QByteArray &bytes) const
    {
        QFile f(iniPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }

    void writeCp932(const QString &text) const { writeBytes(cp932::encode(text)); }

    // The full file: OEM first, then every key of the table except `skip`
    // (a key name "Section/Key") and except every key of `skipSection`.
    static QString fullText(const QString &oem = QStringLiteral("Standard"),
                            const QString &skip = QString(), const QString &skipSection = QString())
    {
        QString out = QStringLiteral("[Application]\r\nOEM=") + oem + QStringLiteral("\r\n");
        // The Application header is already in the text, so its keys follow OEM directly without a
        // second header.
        QString current = QStringLiteral("Application");
        for (const KeyCase &k : keyCases()) {
            const QString section = QString::fromLatin1(k.section);
            if (section == skipSection)
                continue;
            // Both skip checks come before the header is written. If the first key of a section is
            // left out, the header still appears with the next key; if the whole section is left
            // out, so is its header.
            if (section + u'/' + QString::fromLatin1(k.key) == skip)
                continue;
            if (section != current) {
                out += u'[' + section + QStringLiteral("]\r\n");
                current = section;
            }
            out += QString::fromLatin1(k.key) + u'=' + k.value + QStringLiteral("\r\n");
        }
        return out;
    }

    // A file holding OEM plus the given lines of one section.
    void writeWith(const QString &section, const QString &line) const
    {
        // OEM needs a value here, otherwise the reader would answer -1 with the built-in values
        // and never reach the line under test.
        writeCp932(QStringLiteral("[Application]\r\nOEM=Standard\r\n[") + section
                   + QStringLiteral("]\r\n") + line + QStringLiteral("\r\n"));
    }
};

TEST_F(AppInfoTest, ReadsEveryKeyInEitherEncoding)
{
    struct Enc {
        const char *what;
        std::function<QByteArray(const QString &)> encode;
    };
    // The same text goes through both encodings and must give equal records, including the
    // full-width and Japanese values. The UTF-8 form is marked by its three leading bytes EF BB
    // BF; the CP932 form has no mark.
    const Enc encodings[] = {
        {"cp932", [](const QString &t) { return cp932::encode(t); }},
        {"utf-8 with bom", [](const QString &t) { return QByteArray("\xEF\xBB\xBF") + t.toUtf8(); }},
    };
    for (const Enc &e : encodings) {
        SCOPED_TRACE(e.what);
        writeBytes(e.encode(fullText()));
        TAppInfoRec info = markedRecord();
        ASSERT_EQ(ReadAppInfoIni(programPath, info), 1);
        EXPECT_EQ(info.OEM, QStringLiteral("Standard"));
        for (const KeyCase &k : keyCases())
            EXPECT_EQ(k.get(info), k.value) << k.section << "/" << k.key;
    }
}

TEST_F(AppInfoTest, MissingKeyLeavesItsFieldEmptyWithoutBuiltInValue)
{
    // Writes one file per table entry, with that entry absent, and checks the whole table against
    // it. This also shows that a key is not taken from another section: AppTitle and RegKey each
    // occur in several, so leaving out Zaimu/RegKey must give an empty field although
    // Morlidex/RegKey is present.
    for (const KeyCase &missing : keyCases()) {
        const QString name = QString::fromLatin1(missing.section) + u'/' + QString::fromLatin1(missing.key);
        SCOPED_TRACE(name.toStdString());
        writeCp932(fullText(QStringLiteral("Standard"), name));
        TAppInfoRec info = markedRecord();
        ASSERT_EQ(ReadAppInfoIni(programPath, info), 1);
        for (const KeyCase &k : keyCases()) {
            // Compares addresses, not contents: both loops walk the same static vector, so exactly
            // one entry matches.
            if (&k == &missing)
                EXPECT_EQ(k.get(info), k.whenMissing);
            else
                EXPECT_EQ(k.get(info), k.value) << k.key;
        }
    }
}

TEST_F(AppInfoTest, MissingFileAnswersZeroAndLeavesTheRecord)
{
    // The folder is still empty, so this is the plain "no file" case. Unlike an empty OEM, it must
    // not put the built-in values into the record.
    TAppInfoRec info = markedRecord();
    EXPECT_EQ(ReadAppInfoIni(programPath, info), 0);
    EXPECT_EQ(info, markedRecord());
}

TEST_F(AppInfoTest, EmptyOemGivesBuiltInValues)
{
    TAppInfoRec defaults;
    SetDefaultAppInfo(defaults);
    ASSERT_EQ(defaults.OEM, QStringLiteral("-"));

    // Splitting at the line ends makes "[Application]" part 0 and "OEM=Standard" part 1, so taking
    // from part 2 on leaves the remaining keys, to which each case adds its own beginning.
    const QString rest = fullText().section(QStringLiteral("\r\n"), 2); // every key but OEM
    // Blanks and a bare pair of quotes count as no value, just like a missing key or section. An
    // empty file that exists belongs here too and answers -1, not 0.
    const std::pair<const char *, QString> cases[] = {
        {"empty value", QStringLiteral("[Application]\r\nOEM=\r\n") + rest},
        {"blank value", QStringLiteral("[Application]\r\nOEM=   \r\n") + rest},
        {"quotes only", QStringLiteral("[Application]\r\nOEM=\"\"\r\n") + rest},
        {"no key", QStringLiteral("[Application]\r\n") + rest},
        {"no section", QStringLiteral("[Zaimu]\r\nAppName=x\r\nDataFile=y.fdb\r\n")},
        {"empty file", QString()},
    };
    for (const auto &[what, content] : cases) {
        SCOPED_TRACE(what);
        writeCp932(content);
        TAppInfoRec info = markedRecord();
        EXPECT_EQ(ReadAppInfoIni(programPath, info), -1);
        // Nothing more is read: the built-in values, not the file's.
        EXPECT_EQ(info, defaults);
        // The literals pin the built-in values themselves; comparing with defaults alone would
        // still pass if SetDefaultAppInfo changed.
        EXPECT_EQ(info.OEM, QStringLiteral("-"));
        EXPECT_EQ(info.AppName, QStringLiteral("tvzaimu"));
        EXPECT_EQ(info.DataFile, QStringLiteral("tvacc2.fdb"));
        EXPECT_EQ(info.DataInitFile, QStringLiteral("init_acc%d.fbk"));
        EXPECT_EQ(info.DataListCnt, 120);
        EXPECT_TRUE(info.YojitsuMenuLimit);
    }
}

TEST_F(AppInfoTest, DataListCountFallsBackTo120OnlyForNonNumbers)
{
    // Text that is not wholly a number falls back, as "12x" does, and so does 99999999999, which
    // exceeds a 32-bit int. Valid numbers are taken without a range check, even 0 and -3. Blanks
    // around the number are ignored, and "$10" is hexadecimal, giving 16.
    const std::pair<const char *, int> cases[] = {
        {nullptr, 120}, {"DataListCnt=", 120}, {"DataListCnt=abc", 120}, {"DataListCnt=12x", 120},
        {"DataListCnt=0", 0}, {"DataListCnt=250", 250}, {"DataListCnt=-3", -3},
        {"DataListCnt= 40 ", 40}, {"DataListCnt=$10", 16}, {"DataListCnt=99999999999", 120},
    };
    for (const auto &[line, expected] : cases) {
        SCOPED_TRACE(line ? line : "(missing)");
        // For the missing case another key of the same section is written, so that the section
        // exists and just the key is absent.
        writeWith(QStringLiteral("Zaimu"), line ? QString::fromLatin1(line) : QStringLiteral("DataFile=a.fdb"));
        TAppInfoRec info;
        ASSERT_EQ(ReadAppInfoIni(programPath, info), 1);
        EXPECT_EQ(info.DataListCnt, expected);
    }
}

TEST_F(AppInfoTest, OtherIntegersReadZeroForNonNumbers)
{
    // An empty or unreadable number gives 0 here, not a fallback like the one for DataListCnt.
    // "0x1F" is read as hexadecimal: 1 * 16 + 15 = 31.
    const std::pair<const char *, int> cases[] = {
        {"VerMajorDiff=abc", 0}, {"VerMajorDiff=", 0}, {"VerMajorDiff=2", 2}, {"VerMajorDiff=0x1F", 31},
    };
    for (const auto &[line, expected] : cases) {
        SCOPED_TRACE(line);
        // The line has no line break after it, so the value must also be read when the file ends
        // right behind it.
        writeCp932(QStringLiteral("[Application]\r\nOEM=Standard\r\n") + QString::fromLatin1(line));
        TAppInfoRec info = markedRecord();
        ASSERT_EQ(ReadAppInfoIni(programPath, info), 1);
        EXPECT_EQ(info.VerMajorDiff, expected);
    }
}

TEST_F(AppInfoTest, BudgetMenuLimitIsFalseOnlyForTheWordFalse)
{
    // Letter case and surrounding blanks do not matter, but the whole value must be the word:
    // "falsely" gives true, and so do "no", "0" and an empty value.
    const std::pair<const char *, bool> cases[] = {
        {"YojitsuMenuLimit=FALSE", false}, {"YojitsuMenuLimit=false", false},
        {"YojitsuMenuLimit=False", false}, {"YojitsuMenuLimit= false ", false},
        {"YojitsuMenuLimit=no", true},     {"YojitsuMenuLimit=0", true},
        {"YojitsuMenuLimit=", true},       {"YojitsuMenuLimit=falsely", true},
        {"YojitsuMenuLimit=TRUE", true},   {nullptr, true},
    };
    for (const auto &[line, expected] : cases) {
        SCOPED_TRACE(line ? line : "(missing)");
        writeWith(QStringLiteral("Menu"), line ? QString::fromLatin1(line) : QStringLiteral("DataCon=x"));
        TAppInfoRec info = markedRecord(); // starts false
        ASSERT_EQ(ReadAppInfoIni(programPath, info), 1);
        EXPECT_EQ(info.YojitsuMenuLimit, expected);
    }
}

TEST_F(AppInfoTest, MissingProductSectionLeavesItsNamesEmpty)
{
    // OEM still has a value, so the answer stays 1 although a whole section is absent. Texts
    // become empty and the count takes its fallback 120; the built-in names such as "tvzaimu" are
    // not used.
    writeCp932(fullText(QStringLiteral("Standard"), QString(), QStringLiteral("Zaimu")));
    TAppInfoRec info = markedRecord();
    ASSERT_EQ(ReadAppInfoIni(programPath, info), 1);
    EXPECT_TRUE(info.DataFile.isEmpty());
    EXPECT_TRUE(info.AppName.isEmpty());
    EXPECT_TRUE(info.DataInitFile.isEmpty());
    EXPECT_EQ(info.DataListCnt, 120);
    // The sections around it are read.
    EXPECT_EQ(info.CompanyURL, QStringLiteral("https://www.example.invalid/"));
    EXPECT_EQ(info.EChoboDir, QStringLiteral("otherview"));
}

TEST_F(AppInfoTest, UnreadableFileAnswersMinus10)
{
    // A folder of that name exists but cannot be opened as a file. Unlike removing read
    // permission, this also works when the tests run as root.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("AppInfo.ini")));
    TAppInfoRec info = markedRecord();
    EXPECT_EQ(ReadAppInfoIni(programPath, info), -10);
    EXPECT_EQ(info, markedRecord());
}

// Answers normally for a number of reads, then fails like a broken medium.
class FailingIni : public TMemIniFile {
public:
    FailingIni(const QString &fileName, int goodReads) : TMemIniFile(fileName), m_left(goodReads) {}

protected:
    IniDocument document() const override
    {
        // The count is tested before it drops, so goodReads = 1 lets the first call through and
        // throws on the second, while 0 throws at once.
        if (m_left-- <= 0)
            throw std::runtime_error("read failed");
        return TMemIniFile::document();
    }

private:
    // Mutable because document() is const but has to count its calls.
    mutable int m_left;
};

TEST_F(AppInfoTest, ErrorWhileReadingKeepsWhatWasReadSoFar)
{
    writeCp932(fullText());
    // The number of good reads decides how far the reader gets. The expectations rest on one
    // document() call per value and on the order OEM, Since, RegKey; reading another value earlier
    // would shift them.
    struct Case {
        int goodReads;
        bool oemRead, sinceRead, regKeyRead;
    };
    const Case cases[] = {
        {0, false, false, false},
        {1, true, false, false},
        {2, true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.goodReads);
        TAppInfoRec info = markedRecord();
        // The third argument replaces the way the ini file is opened, which lets the test hand in
        // an object that fails midway.
        const int result = ReadAppInfoIni(programPath, info, [&](const QString &fileName) {
            return std::unique_ptr<TCustomIniFile>(new FailingIni(fileName, c.goodReads));
        });
        // The exception does not leave ReadAppInfoIni but becomes -10. Fields already read are not
        // rolled back: with two good reads OEM and Since hold file values while ComRegKey keeps
        // its marker.
        EXPECT_EQ(result, -10);
        EXPECT_EQ(info.OEM, c.oemRead ? QStringLiteral("Standard") : QStringLiteral("mark"));
        EXPECT_EQ(info.Since, c.sinceRead ? QStringLiteral("1990-2099") : QStringLiteral("mark"));
        EXPECT_EQ(info.ComRegKey, c.regKeyRead ? QStringLiteral("\\SOFTWARE\\OTHER") : QStringLiteral("mark"));
        // Later fields are untouched.
        EXPECT_EQ(info.AppName, QStringLiteral("mark"));
        EXPECT_EQ(info.DataListCnt, -99);
    }
}

TEST_F(AppInfoTest, FailureToOpenAnswersMinus10)
{
    writeCp932(fullText());
    TAppInfoRec info = markedRecord();
    // The return type is spelled out because a body that just throws would otherwise be deduced as
    // void. The file itself is good, so -10 can come from the opener alone, and the record stays
    // as it was.
    const int result = ReadAppInfoIni(programPath, info, [](const QString &) -> std::unique_ptr<TCustomIniFile> {
        throw std::runtime_error("no access");
    });
    EXPECT_EQ(result, -10);
    EXPECT_EQ(info, markedRecord());
}

TEST(AppInfoPathTest, FileLiesBesideTheProgram)
{
    EXPECT_EQ(AppInfoIniPath(QStringLiteral("/opt/app/bin/prog")), QStringLiteral("/opt/app/bin/AppInfo.ini"));
    // A program directly in the root must give one slash, not "//AppInfo.ini".
    EXPECT_EQ(AppInfoIniPath(QStringLiteral("/prog")), QStringLiteral("/AppInfo.ini"));
}

TEST(AppInfoMessageTest, ResultsMapToTheStartUpMessages)
{
    const QString missing = QStringLiteral("アプリケーションの設定ファイル(AppInfo.ini)が見つかりませんでした。\r"
                                           "アプリケーションを強制終了します。");
    const QString noValue = QStringLiteral("アプリケーションの設定ファイル(AppInfo.ini)の値を参照できませんでした。\r"
                                           "アプリケーションを強制終了します。");
    const QString unreadable = QStringLiteral("アプリケーションの設定ファイル(AppInfo.ini)を参照できませんでした。\r"
                                              "アプリケーションを強制終了します。");
    // Success has an empty message. The codes -2 and -10 share one text, which differs from those
    // for a missing file and for a missing value. The lines within a message are separated by a
    // bare carriage return, which is part of the comparison.
    const std::pair<int, QString> cases[] = {
        {1, QString()}, {0, missing}, {-1, noValue}, {-2, unreadable}, {-10, unreadable},
    };
    for (const auto &[result, message] : cases)
        EXPECT_EQ(AppInfoResultMessage(result), message) << result;
}

} // namespace
