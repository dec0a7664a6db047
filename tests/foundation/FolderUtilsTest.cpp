// Folder helpers, the choosers and the save-folder check.
#include "foundation/FolderUtils.h"
#include "foundation/MessageSink.h"
#include "foundation/RegIniValues.h"
#include "platform/os/PathMap.h"
#include "platform/os/RegistryStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Answers scripted folder and computer choices; an empty entry cancels.
class ScriptedChooser : public IFolderChooser {
public:
    // Each call uses up one scripted entry, and the title and start path are recorded even when
    // the answer is a cancel. On a cancel AChosen is left as it was, so a test can check that the
    // caller keeps its old path.
    bool chooseFolder(const QString &ATitle, const QString &AStartPath, const QString &, QString &AChosen) override
    {
        titles << ATitle;
        starts << AStartPath;
        // The check is isNull, so QString() cancels, while a non-null empty string would be handed
        // over as a choice. An exhausted list cancels as well, so a caller that asks once too
        // often gets false instead of hanging.
        if (folders.isEmpty() || folders.first().isNull()) {
            if (!folders.isEmpty())
                folders.removeFirst();
            return false;
        }
        AChosen = folders.takeFirst();
        return true;
    }
    bool chooseComputer(const QString &, QString &AName) override
    {
        ++computerAsks;
        // Unlike in chooseFolder, a null entry stays in the list here, so later asks also cancel
        // until the test assigns new entries.
        if (computers.isEmpty() || computers.first().isNull())
            return false;
        AName = computers.takeFirst();
        return true;
    }

    QStringList folders;
    QStringList computers;
    QStringList titles;
    QStringList starts;
    int computerAsks = 0;
};

class FolderUtilsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no test works without its
        // temporary folder.
        ASSERT_TRUE(dir.isValid());
        // The mappings are shared by the whole process; one left over would make a drive exist
        // that a test expects to be absent.
        PathMap::clear();
        qputenv("TV_REGISTRY", dir.filePath(QStringLiteral("registry.ini")).toUtf8());
        documents = dir.filePath(QStringLiteral("Documents"));
        QDir().mkpath(documents);
        qputenv("TV_DOCUMENTS", documents.toUtf8());
        qputenv("TV_SYSTEM_DIR", "C:\\Windows\\System32");
        // The fake is a member of this fixture, so the former chooser is kept and put back in
        // TearDown. Otherwise the global pointer would outlive the object.
        previousChooser = setFolderChooser(&chooser);
    }
    void TearDown() override
    {
        setFolderChooser(previousChooser);
        // TV_DESKTOP and TV_PROGRAM_FILES are set by a single test and removed here, so that test
        // needs no cleanup of its own, even if it fails. The variables are removed, not put back
        // to earlier values.
        for (const char *name : {"TV_REGISTRY", "TV_DOCUMENTS", "TV_SYSTEM_DIR", "TV_DESKTOP", "TV_PROGRAM_FILES"})
            qunsetenv(name);
        PathMap::clear();
    }

    // ASSERT_TRUE needs a void function and leaves only this helper, so the calling test continues
    // after a failure here.
    static void setUac(int value)
    {
        RegistryStore reg(RegistryStore::Root::LocalMachine);
        ASSERT_TRUE(reg.openKey(UacPolicyKey, true));
        reg.writeInteger(UacValueName, value);
    }

    QString path(const QString &rel) const { return dir.filePath(rel); }

    QTemporaryDir dir;
    QString documents;
    ScriptedChooser chooser;
    IFolderChooser *previousChooser = nullptr;
    RecordingMessageSink sink;
    // Declared after sink because members are destroyed in reverse order: the installation ends
    // before the sink it points to is gone.
    ScopedMessageSink installSink{&sink};
};

TEST_F(FolderUtilsTest, DirectoryExistsExCreatesFoldersButNoDriveRoots)
{
    // The folder contents are compared before and after. Where a backslash is no separator,
    // "Q:\data\0001" is a valid relative name, and a careless mkpath would create it in the
    // working directory while seeming to succeed.
    const QString cwdBefore = QDir::currentPath();
    const QStringList before = QDir::current().entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // path(QString()) yields the temporary folder itself, which covers a folder that exists
    // already; "a/b/c" needs three levels created in one call.
    const struct {
        QString path;
        bool result;
    } cases[] = {
        {path(QString()), true},
        {path(QStringLiteral("a/b/c")), true},
        {QString(), false},
        {QStringLiteral("Q:"), false},
        {QStringLiteral("Q:\\"), false},
        {QStringLiteral("Q:\\data\\0001"), false}, // a drive this computer does not have
    };
    for (const auto &c : cases)
        EXPECT_EQ(DirectoryExistsEx(c.path), c.result) << qPrintable(c.path);
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("a/b/c"))).isDir());
    EXPECT_EQ(QDir(cwdBefore).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);

    // With the drive mapped, the path refused above is accepted. The qdrive folder did not exist
    // either, so the mapping target is created along with data and 0001.
    PathMap::setMapping(QStringLiteral("Q:"), path(QStringLiteral("qdrive")));
    EXPECT_TRUE(DirectoryExistsEx(QStringLiteral("Q:\\data\\0001")));
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("qdrive/data/0001"))).isDir());
}

TEST_F(FolderUtilsTest, SubFolderListsNamesOrFullPaths)
{
    // A job's work folders ("~…") and an older program's kept copies are
    // never taken for data sets.
    for (const char *rel : {"root/0002", "root/0001", "root/.hidden", "root/~tvacc2.fdb.~sw_1x2y", "root/~0003.~sw_9",
                            "root/0001.ol_"})
        QDir().mkpath(path(QString::fromLatin1(rel)));
    // A plain file next to the folders must not turn up in the list.
    QFile file(path(QStringLiteral("root/file.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    PathMap::setMapping(QStringLiteral("X:"), dir.path());
    // Mode 1 gives bare names. 0002 was created before 0001, so the expected order is by name, and
    // a leading dot does not exclude a folder.
    EXPECT_EQ(GetSubFolderList(QStringLiteral("X:\\root"), 1),
              (QStringList{QStringLiteral(".hidden"), QStringLiteral("0001"), QStringLiteral("0002")}));
    // Mode 0 gives full paths, which keep the X: form of the argument and do not show the mapped
    // folder. The final backslash of the argument is not doubled.
    EXPECT_EQ(GetSubFolderList(QStringLiteral("X:\\root\\"), 0),
              (QStringList{QStringLiteral("X:\\root\\.hidden"), QStringLiteral("X:\\root\\0001"),
                           QStringLiteral("X:\\root\\0002")}));
    EXPECT_TRUE(GetSubFolderList(QStringLiteral("X:\\missing"), 1).isEmpty());
    EXPECT_TRUE(GetSubFolderList(QStringLiteral("  "), 1).isEmpty());
}

TEST_F(FolderUtilsTest, SpecialAndTemporaryFolders)
{
    qputenv("TV_DESKTOP", path(QStringLiteral("Desktop")).toUtf8());
    qputenv("TV_PROGRAM_FILES", path(QStringLiteral("Programs")).toUtf8());
    // The keys are found without regard to case, as the mixed, upper and lower case spellings here
    // show.
    EXPECT_EQ(GetSpecialFolder(QStringLiteral("DeskTop")), QDir::cleanPath(path(QStringLiteral("Desktop"))));
    EXPECT_EQ(GetSpecialFolder(QStringLiteral("MYDOCUMENT")), QDir::cleanPath(documents));
    EXPECT_EQ(GetSpecialFolder(QStringLiteral("programfiles")), QDir::cleanPath(path(QStringLiteral("Programs"))));
    // An unknown key gives the same folder as "windows"; the next check rules out that both are
    // merely empty.
    EXPECT_EQ(GetSpecialFolder(QStringLiteral("windows")), GetSpecialFolder(QStringLiteral("anything")));
    EXPECT_FALSE(GetSpecialFolder(QStringLiteral("anything")).isEmpty());

    // TEMP belongs to the process and is not in TearDown's list, so it is restored below. A null
    // value means it was unset, and then it is removed again. The checks in between use EXPECT,
    // which does not leave the function before the restore.
    const QByteArray savedTemp = qgetenv("TEMP");
    // The final slash is dropped from the result. A TEMP naming a folder that does not exist gives
    // the caller's fallback instead.
    qputenv("TEMP", (dir.path() + QLatin1Char('/')).toUtf8());
    EXPECT_EQ(GetTempDir(QStringLiteral("fallback")), dir.path());
    qputenv("TEMP", path(QStringLiteral("no-such-folder")).toUtf8());
    EXPECT_EQ(GetTempDir(QStringLiteral("fallback")), QStringLiteral("fallback"));
    if (savedTemp.isNull())
        qunsetenv("TEMP");
    else
        qputenv("TEMP", savedTemp);

    // The root is built from the drive letter of the system folder: "d:\Windows\System32" gives
    // "D:\" in upper case. A path without a drive letter, such as "/usr", gives "C:\".
    EXPECT_EQ(SystemDriveRoot(), QStringLiteral("C:\\"));
    qputenv("TV_SYSTEM_DIR", "d:\\Windows\\System32");
    EXPECT_EQ(SystemDriveRoot(), QStringLiteral("D:\\"));
    qputenv("TV_SYSTEM_DIR", "/usr");
    EXPECT_EQ(SystemDriveRoot(), QStringLiteral("C:\\"));

    EXPECT_EQ(IncludePathDelimiter(QStringLiteral("C:\\data")), QStringLiteral("C:\\data\\"));
    EXPECT_EQ(ExcludePathDelimiter(QStringLiteral("C:\\data\\")), QStringLiteral("C:\\data"));
}

TEST_F(FolderUtilsTest, UncPathOfAMappedDrive)
{
    const QString share = path(QStringLiteral("share"));
    // Z: and the share name point to the same folder, and that common target is what links them.
    // Y: points to a folder without a share name, so its paths come back unchanged.
    PathMap::setMapping(QStringLiteral("Z:"), share);
    PathMap::setMapping(QStringLiteral("\\\\fileserver\\tavrel"), share);
    PathMap::setMapping(QStringLiteral("Y:"), path(QStringLiteral("local")));

    EXPECT_EQ(GetUNCPath(QStringLiteral("Z:\\data\\0001")), QStringLiteral("\\\\fileserver\\tavrel\\data\\0001"));
    // The drive letter matches in either case, and for the bare root no backslash is left at the
    // end.
    EXPECT_EQ(GetUNCPath(QStringLiteral("z:\\")), QStringLiteral("\\\\fileserver\\tavrel"));
    EXPECT_EQ(GetUNCPath(QStringLiteral("Y:\\data")), QStringLiteral("Y:\\data"));
    EXPECT_EQ(GetUNCPath(QStringLiteral("\\\\other\\x\\y")), QStringLiteral("\\\\other\\x\\y"));
    EXPECT_EQ(GetUNCPath(QString()), QString());
}

TEST_F(FolderUtilsTest, CheckSaveFolderAsksOnlyForTheSystemDriveRootUnderUac)
{
    setUac(1);
    // "c:" without a backslash and in lower case still counts as the system drive root, since
    // TV_SYSTEM_DIR lies on C:. Yes replaces p with the Documents folder.
    QString p = QStringLiteral("c:");
    sink.queueAnswer(mrYes);
    EXPECT_TRUE(CheckSaveFolder(p));
    EXPECT_EQ(p, QDir::cleanPath(documents));
    ASSERT_EQ(sink.count(), 1);
    EXPECT_EQ(sink.last().text, SaveFolderAccessQuestion);
    EXPECT_EQ(sink.last().type, MsgType::Warning);
    EXPECT_EQ(sink.last().buttons, MsgButtons::YesNo);

    p = QStringLiteral("C:\\");
    sink.queueAnswer(mrNo);
    EXPECT_FALSE(CheckSaveFolder(p));

    // A folder below the root passes without a question and gains a final backslash. The count
    // stays at 2, one for each root question above.
    p = QStringLiteral("C:\\Users\\out");
    EXPECT_TRUE(CheckSaveFolder(p));
    EXPECT_EQ(p, QStringLiteral("C:\\Users\\out\\"));
    EXPECT_EQ(sink.count(), 2);

    // With the policy value 0 even the root passes unasked, and p, which already ends in a
    // backslash, is unchanged.
    setUac(0);
    p = QStringLiteral("C:\\");
    EXPECT_TRUE(CheckSaveFolder(p));
    EXPECT_EQ(p, QStringLiteral("C:\\"));
    EXPECT_EQ(sink.count(), 2);
}

TEST_F(FolderUtilsTest, SelectFolderRefusesLongPathsAndGuardsTheSystemDriveRoot)
{
    setUac(1);
    const QString start = QStringLiteral("C:\\start");

    // 256 characters: the length message and false; 255 is taken.
    QString p = start;
    // "C:\" has 3 characters, so 3 + 253 = 256, one too many. The refused path must not reach p.
    chooser.folders = {QStringLiteral("C:\\") + QString(253, QLatin1Char('a'))};
    EXPECT_FALSE(SelectFolder(QString(), p, false));
    EXPECT_EQ(p, start);
    ASSERT_EQ(sink.count(), 1);
    EXPECT_EQ(sink.last().text, SelectFolderTooLongMessage);
    EXPECT_EQ(sink.last().type, MsgType::Error);
    // An empty title is replaced by the default prompt, and the chooser starts at the value p had
    // on entry.
    EXPECT_EQ(chooser.titles.last(), QStringLiteral("フォルダを選択して下さい"));
    EXPECT_EQ(chooser.starts.last(), start);

    // 3 + 252 = 255 characters, the longest path that is accepted.
    const QString longest = QStringLiteral("C:\\") + QString(252, QLatin1Char('b'));
    chooser.folders = {longest};
    EXPECT_TRUE(SelectFolder(QStringLiteral("出力先"), p, false));
    EXPECT_EQ(p, longest);
    EXPECT_EQ(chooser.titles.last(), QStringLiteral("出力先"));

    // The root: No opens the chooser again, Yes takes the Documents folder.
    sink.clear();
    chooser.folders = {QStringLiteral("C:\\"), QStringLiteral("C:\\work")};
    sink.queueAnswer(mrNo);
    EXPECT_TRUE(SelectFolder(QString(), p, false));
    EXPECT_EQ(p, QStringLiteral("C:\\work"));
    EXPECT_EQ(sink.count(), 1);

    // The single entry is used up by the first ask. If Yes opened the chooser again, the empty
    // list would cancel and the result would be false.
    chooser.folders = {QStringLiteral("C:\\")};
    sink.queueAnswer(mrYes);
    EXPECT_TRUE(SelectFolder(QString(), p, false));
    EXPECT_EQ(p, QDir::cleanPath(documents));

    // Ignoring the control, the root is taken as chosen; cancel answers false.
    sink.clear();
    // The policy value is still 1 here, so it is the last argument alone that suppresses the
    // question.
    chooser.folders = {QStringLiteral("C:\\")};
    EXPECT_TRUE(SelectFolder(QString(), p, true));
    EXPECT_EQ(p, QStringLiteral("C:\\"));
    chooser.folders = {QString()};
    EXPECT_FALSE(SelectFolder(QString(), p, false));
    EXPECT_EQ(p, QStringLiteral("C:\\"));
    EXPECT_EQ(sink.count(), 0);
}

TEST_F(FolderUtilsTest, SelectComputerAsksUntilANameOrCancel)
{
    QString name;
    // QString("") is empty but not null: the fake returns it as a confirmed blank name, and
    // SelectComputer asks again. Two blanks and one name make three asks.
    chooser.computers = {QString(""), QString(""), QStringLiteral("SERVER01")};
    EXPECT_TRUE(SelectComputer(QStringLiteral("サーバー"), name));
    EXPECT_EQ(name, QStringLiteral("SERVER01"));
    EXPECT_EQ(chooser.computerAsks, 3);

    // The null entry cancels after one blank, and the name from the first call is kept.
    chooser.computers = {QString(""), QString()};
    EXPECT_FALSE(SelectComputer(QStringLiteral("サーバー"), name));
    EXPECT_EQ(name, QStringLiteral("SERVER01"));
}

} // namespace
