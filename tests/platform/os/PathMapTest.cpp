/*
 * Checks the translation between Windows paths and local ones, and the text helpers that take
 * Windows paths apart. The mapping table is shared by the whole process, so a fixture empties it
 * around its tests. Tests fill it through setMapping, through load, or by pointing environment
 * variables at a small file and calling reset before the next lookup. Table-driven cases then go
 * through expectAll, which takes a conversion function and compares its result for every row.
 * Tests that change the environment save the old values first and put them back at the end.
 */
#include "platform/os/PathMap.h"
#include "platform/os/Cp932.h"
#include "platform/os/SpecialFolders.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Every test starts from an empty mapping table and leaves none behind.
class PathMapTest : public ::testing::Test {
protected:
    void SetUp() override { PathMap::clear(); }
    void TearDown() override { PathMap::clear(); }

    // Writes the bytes unchanged, so a test decides on the encoding and the line ends itself. The
    // file is closed when f goes out of scope, so its content is complete before PathMap reads it.
    // It returns void because ASSERT_TRUE needs that; a failed assertion leaves this helper, not
    // the calling test.
    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

// UTF-16 literals let Japanese names stand in the tables and reach QString without depending on a
// narrow code page.
struct Case {
    const char16_t *in;
    const char16_t *out;
};

// Takes a plain function pointer, so it serves PathMap and winpath functions alike as long as they
// turn one QString into another. EXPECT_EQ lets the loop go on after a mismatch, and the input is
// printed to tell which row failed.
void expectAll(const Case *begin, const Case *end, QString (*fn)(const QString &))
{
    for (const Case *c = begin; c != end; ++c) {
        const QString in = QString::fromUtf16(c->in);
        EXPECT_EQ(fn(in), QString::fromUtf16(c->out)) << qPrintable(in);
    }
}

} // namespace

TEST_F(PathMapTest, WithoutMappingOnlySeparatorsChange)
{
    const Case cases[] = {
        {u"C:\\Data\\tvacc2.fdb", u"C:/Data/tvacc2.fdb"},
        {u"/tmp/x\\zembra\\app", u"/tmp/x/zembra/app"},
        {u"/tmp/x/already/local", u"/tmp/x/already/local"},
        {u"relative\\Sub\\File.INI", u"relative/Sub/File.INI"},
        {u"/tmp/x\\\\doubled\\", u"/tmp/x/doubled/"},
        {u"", u""},
    };
    expectAll(std::begin(cases), std::end(cases), &PathMap::toLocal);
}

TEST_F(PathMapTest, DriveMappingIsCaseInsensitiveAndKeepsTheRestAsStored)
{
    // The folder is given with a trailing slash here and without one for D, and the drive is
    // written once bare and once with a backslash. The results must not show the difference.
    PathMap::setMapping(QStringLiteral("C:"), QStringLiteral("/srv/c/"));
    PathMap::setMapping(QStringLiteral("d:\\"), QStringLiteral("/srv/d"));
    // A bare drive and its root both give the folder without a trailing slash. C:relative\x is
    // taken from the mapped folder, as there is no current directory per drive here, and gives
    // /srv/c/relative/x.
    const Case cases[] = {
        {u"C:\\Data\\Tvacc2.FDB", u"/srv/c/Data/Tvacc2.FDB"},
        {u"c:\\data\\tvacc2.fdb", u"/srv/c/data/tvacc2.fdb"},
        {u"C:\\", u"/srv/c"},
        {u"C:", u"/srv/c"},
        {u"C:relative\\x", u"/srv/c/relative/x"},
        {u"D:/mixed\\seps", u"/srv/d/mixed/seps"},
        {u"E:\\unmapped", u"E:/unmapped"},
        {u"C:\\データ\\会社.ini", u"/srv/c/データ/会社.ini"},
    };
    expectAll(std::begin(cases), std::end(cases), &PathMap::toLocal);
}

TEST_F(PathMapTest, UncMappingMatchesWholeNamesAndTheLongestPrefixWins)
{
    PathMap::setMapping(QStringLiteral("\\\\Server\\Share"), QStringLiteral("/mnt/share"));
    PathMap::setMapping(QStringLiteral("\\\\server\\share\\Deep\\"), QStringLiteral("/mnt/deep"));
    // Deeper merely begins with Deep, so the longer mapping must not take it; it falls back to the
    // share and becomes /mnt/share/Deeper/y.ini. In the same way shared is not share, and that
    // path keeps its two leading slashes.
    const Case cases[] = {
        {u"\\\\SERVER\\share\\data\\a.fdb", u"/mnt/share/data/a.fdb"},
        {u"\\\\server\\SHARE", u"/mnt/share"},
        {u"\\\\server\\share\\deep\\x\\y.ini", u"/mnt/deep/x/y.ini"},
        {u"\\\\server\\share\\Deeper\\y.ini", u"/mnt/share/Deeper/y.ini"},
        {u"\\\\server\\shared\\x", u"//server/shared/x"},
    };
    expectAll(std::begin(cases), std::end(cases), &PathMap::toLocal);
}

TEST_F(PathMapTest, FromLocalReversesTheMapping)
{
    PathMap::setMapping(QStringLiteral("C:"), QStringLiteral("/srv/c"));
    PathMap::setMapping(QStringLiteral("\\\\server\\share"), QStringLiteral("/mnt/share"));
    const Case cases[] = {
        {u"/srv/c/Data/x.fdb", u"C:\\Data\\x.fdb"},
        {u"/srv/c", u"C:\\"},
        {u"/mnt/share/data", u"\\\\server\\share\\data"},
        {u"/srv/cc/x", u"\\srv\\cc\\x"},       // only whole folder names match
        {u"/SRV/C/x", u"\\SRV\\C\\x"},         // local names are case-sensitive
    };
    expectAll(std::begin(cases), std::end(cases), &PathMap::fromLocal);
    // Going to the Windows form and back must give the same path, also for /tmp/other, which has
    // no mapping and merely changes its separators twice.
    for (const QString &p : {QStringLiteral("/srv/c/Data/x.fdb"), QStringLiteral("/mnt/share/a/b"),
                             QStringLiteral("/tmp/other")})
        EXPECT_EQ(PathMap::toLocal(PathMap::fromLocal(p)), p);
}

TEST_F(PathMapTest, SetMappingReplacesAndEmptyFolderRemoves)
{
    PathMap::setMapping(QStringLiteral("C:"), QStringLiteral("/one"));
    // Both spellings of the drive name the same entry, so this replaces the folder instead of
    // adding a second mapping.
    PathMap::setMapping(QStringLiteral("c:\\"), QStringLiteral("/two"));
    EXPECT_EQ(PathMap::mappings().size(), 1);
    EXPECT_EQ(PathMap::toLocal(QStringLiteral("C:\\x")), QStringLiteral("/two/x"));
    PathMap::setMapping(QStringLiteral("C:"), QString());
    EXPECT_TRUE(PathMap::mappings().isEmpty());
    EXPECT_EQ(PathMap::toLocal(QStringLiteral("C:\\x")), QStringLiteral("C:/x"));
}

TEST_F(PathMapTest, LoadsMappingsFromASettingsFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("pathmap.ini"));
    // Code page 932 without byte-order mark, a comment and a Japanese folder.
    writeFile(file, cp932::encode(QStringLiteral("; drives\r\n[PathMap]\r\nC: = /srv/会社\r\n"
                                                 "\\\\nas\\acc=/mnt/nas\r\n[Other]\r\nD:=/nope\r\n")));
    ASSERT_TRUE(PathMap::load(file));
    // C: and the share count; D: stands under another section and is ignored. The blanks around
    // the equals sign are not part of the drive or the folder.
    EXPECT_EQ(PathMap::mappings().size(), 2);
    EXPECT_EQ(PathMap::toLocal(QStringLiteral("c:\\a")), QStringLiteral("/srv/会社/a"));
    EXPECT_EQ(PathMap::toLocal(QStringLiteral("\\\\NAS\\acc\\b")), QStringLiteral("/mnt/nas/b"));
    EXPECT_EQ(PathMap::toLocal(QStringLiteral("D:\\b")), QStringLiteral("D:/b"));

    // A failed load does not keep the mappings of the earlier one: the table is empty afterwards.
    EXPECT_FALSE(PathMap::load(dir.filePath(QStringLiteral("missing.ini"))));
    EXPECT_TRUE(PathMap::mappings().isEmpty());
}

TEST_F(PathMapTest, LoadsLazilyFromTheFileNamedByTheEnvironment)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("map.ini"));
    writeFile(file, "[PathMap]\r\nX:=/lazy\r\n");
    // qgetenv gives a null array for an unset variable and an empty one for a variable set to
    // nothing, so isNull decides between unsetting and restoring.
    const QByteArray old = qgetenv("TV_PATHMAP");
    qputenv("TV_PATHMAP", file.toLocal8Bit());
    // The fixture has just cleared the table, and a cleared table stays empty. After reset the
    // lookup below reads the file, so the variable has to be set before that.
    PathMap::reset();
    EXPECT_EQ(PathMap::defaultSettingsFile(), file);
    EXPECT_EQ(PathMap::toLocal(QStringLiteral("X:\\y")), QStringLiteral("/lazy/y"));
    if (old.isNull())
        qunsetenv("TV_PATHMAP");
    else
        qputenv("TV_PATHMAP", old);
}

TEST_F(PathMapTest, DefaultSettingsFileLiesUnderTheCommonDataRoot)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray oldMap = qgetenv("TV_PATHMAP");
    const QByteArray oldRoot = qgetenv("TV_COMMON_APPDATA");
    // This variable names the settings file directly, so it must be gone for the common data root
    // to decide.
    qunsetenv("TV_PATHMAP");
    qputenv("TV_COMMON_APPDATA", dir.path().toLocal8Bit());
    writeFile(dir.filePath(QStringLiteral("pathmap.ini")), "[PathMap]\r\nQ:=/from/root\r\n");
    PathMap::reset();
    EXPECT_EQ(PathMap::toLocal(QStringLiteral("Q:\\z")), QStringLiteral("/from/root/z"));
    // No else branch is needed: the variable was already unset above.
    if (!oldMap.isNull())
        qputenv("TV_PATHMAP", oldMap);
    if (oldRoot.isNull())
        qunsetenv("TV_COMMON_APPDATA");
    else
        qputenv("TV_COMMON_APPDATA", oldRoot);
}

// --- Windows-form path helpers -------------------------------------------

TEST(WinPath, TrailingDelimiters)
{
    // A forward slash counts as a delimiter too, so /tmp/x/ gets no second one. Empty text becomes
    // a single backslash.
    const Case include[] = {
        {u"C:\\Data", u"C:\\Data\\"},
        {u"C:\\Data\\", u"C:\\Data\\"},
        {u"/tmp/x/", u"/tmp/x/"},
        {u"", u"\\"},
    };
    expectAll(std::begin(include), std::end(include), &winpath::IncludeTrailingPathDelimiter);
    const Case exclude[] = {
        {u"C:\\Data\\", u"C:\\Data"},
        {u"C:\\Data", u"C:\\Data"},
        {u"C:\\", u"C:"},
        {u"\\\\", u"\\"},
        {u"", u""},
    };
    expectAll(std::begin(exclude), std::end(exclude), &winpath::ExcludeTrailingPathDelimiter);
}

TEST(WinPath, ExtractParts)
{
    struct Row {
        const char16_t *in, *path, *dir, *name, *ext, *drive;
    };
    // The path keeps its last delimiter and the directory drops it, except at a drive root, where
    // both are C:\. A share counts as the drive as a whole, yet its last part is still returned as
    // the file name. A dot in a folder name gives no extension, while a dot at the end of a name
    // gives just the dot.
    const Row rows[] = {
        {u"C:\\Data\\tvacc2.fdb", u"C:\\Data\\", u"C:\\Data", u"tvacc2.fdb", u".fdb", u"C:"},
        {u"C:\\tvacc2.fdb", u"C:\\", u"C:\\", u"tvacc2.fdb", u".fdb", u"C:"},
        {u"C:file.txt", u"C:", u"C:", u"file.txt", u".txt", u"C:"},
        {u"\\\\srv\\share\\d\\a.b.ini", u"\\\\srv\\share\\d\\", u"\\\\srv\\share\\d", u"a.b.ini", u".ini",
         u"\\\\srv\\share"},
        {u"\\\\srv\\share", u"\\\\srv\\", u"\\\\srv", u"share", u"", u"\\\\srv\\share"},
        {u"C:\\dir.ext\\noext", u"C:\\dir.ext\\", u"C:\\dir.ext", u"noext", u"", u"C:"},
        {u"name.", u"", u"", u"name.", u".", u""},
        {u"/tmp/x/会社.ini", u"/tmp/x/", u"/tmp/x", u"会社.ini", u".ini", u""},
        {u"", u"", u"", u"", u"", u""},
    };
    for (const Row &r : rows) {
        const QString in = QString::fromUtf16(r.in);
        EXPECT_EQ(winpath::ExtractFilePath(in), QString::fromUtf16(r.path)) << qPrintable(in);
        EXPECT_EQ(winpath::ExtractFileDir(in), QString::fromUtf16(r.dir)) << qPrintable(in);
        EXPECT_EQ(winpath::ExtractFileName(in), QString::fromUtf16(r.name)) << qPrintable(in);
        EXPECT_EQ(winpath::ExtractFileExt(in), QString::fromUtf16(r.ext)) << qPrintable(in);
        EXPECT_EQ(winpath::ExtractFileDrive(in), QString::fromUtf16(r.drive)) << qPrintable(in);
    }
}

TEST(WinPath, ChangeFileExtReplacesOnlyTheLastExtensionOfTheName)
{
    struct Row {
        const char16_t *in, *ext, *out;
    };
    // The search for the dot stops at the file name, so Data.dir stays whole and noext gains the
    // extension. An empty extension removes the old one together with its dot.
    const Row rows[] = {
        {u"C:\\Data\\tvacc2.fdb", u".ini", u"C:\\Data\\tvacc2.ini"},
        {u"C:\\Data\\a.b.fdb", u".ini", u"C:\\Data\\a.b.ini"},
        {u"C:\\Data.dir\\noext", u".ini", u"C:\\Data.dir\\noext.ini"},
        {u"file.txt", u"", u"file"},
    };
    for (const Row &r : rows)
        EXPECT_EQ(winpath::ChangeFileExt(QString::fromUtf16(r.in), QString::fromUtf16(r.ext)),
                  QString::fromUtf16(r.out));
}

TEST(WinPath, CombinedWithSpecialFoldersAndPathMap)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray old = qgetenv("TV_COMMON_APPDATA");
    qputenv("TV_COMMON_APPDATA", (dir.path() + QStringLiteral("/")).toLocal8Bit());
    // This test does not use the fixture, so it has to empty the shared table itself.
    PathMap::clear();
    const QString root = winpath::IncludeTrailingPathDelimiter(SpecialFolders::commonAppData())
        + QStringLiteral("zembra\\zovizavidiv2");
    // The root mixes a local folder with a backslash tail; toLocal must bring both to slashes.
    EXPECT_EQ(PathMap::toLocal(root), dir.path() + QStringLiteral("/zembra/zovizavidiv2"));
    // The second part starts with a backslash and the root ends without one, so the joined path
    // has exactly one between them.
    EXPECT_EQ(winpath::Combine(root, QStringLiteral("\\ini\\Seisyou.ini")),
              root + QStringLiteral("\\ini\\Seisyou.ini"));
    if (old.isNull())
        qunsetenv("TV_COMMON_APPDATA");
    else
        qputenv("TV_COMMON_APPDATA", old);
}
