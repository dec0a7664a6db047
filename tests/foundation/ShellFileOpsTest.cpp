// Guarded delete, copy and move.
#include "foundation/GlobalRecords.h"
#include "foundation/MessageSink.h"
#include "foundation/ShellFileOps.h"
#include "platform/os/PathMap.h"
#include "support/ScopedEnv.h"
#include "support/TrashChecks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <sys/stat.h>

namespace {

class ShellFileOpsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        PathMap::clear();
        // A comma in the name shows how refusals are split into lines.
        systemDir = dir.filePath(QStringLiteral("Windows,NT/System32"));
        QDir().mkpath(systemDir);
        qputenv("TV_SYSTEM_DIR", systemDir.toUtf8());
        // The installation's data root, as start-up sets it: the folders the
        // tests delete lie below it.
        resetGlobals();
        savedCommon = qgetenv("TV_COMMON_APPDATA");
        qunsetenv("TV_COMMON_APPDATA");
        SystemDef.APPDATA = dir.path();
        SetDeletableRoots({});
    }
    void TearDown() override
    {
        qunsetenv("TV_SYSTEM_DIR");
        if (savedCommon.isNull())
            qunsetenv("TV_COMMON_APPDATA");
        else
            qputenv("TV_COMMON_APPDATA", savedCommon);
        SetDeletableRoots({});
        resetGlobals();
        PathMap::clear();
    }

    QString path(const QString &rel) const { return dir.filePath(rel); }

    void make(const QString &rel, const QByteArray &content = QByteArray("x")) const
    {
        const QString file = path(rel);
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    QByteArray content(const QString &rel) const
    {
        QFile f(path(rel));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    bool exists(const QString &rel) const { return QFileInfo::exists(path(rel)); }
    // Also a link, whether or not what it points to is there.
    bool existsEntry(const QString &rel) const
    {
        const QFileInfo fi(path(rel));
        return fi.exists() || fi.isSymLink();
    }

    QTemporaryDir dir;
    QString systemDir;
    QByteArray savedCommon;
    RecordingMessageSink sink;
    ScopedMessageSink installSink{&sink};
};

TEST_F(ShellFileOpsTest, RootsBlankPathsAndTheSystemFolderAreNotOperable)
{
    PathMap::setMapping(QStringLiteral("E:"), path(QStringLiteral("edrive")));
    const struct {
        QString path;
        bool operable;
    } cases[] = {
        {QString(), false},
        {QStringLiteral("   "), false},
        {QStringLiteral("D:"), false},
        {QStringLiteral("d:\\"), false},
        {QStringLiteral("z:/"), false},
        {QStringLiteral("/"), false},
        {path(QStringLiteral("edrive")), false}, // the local place of a mapped drive root
        {systemDir, false},
        {systemDir.toUpper(), false},
        {systemDir.toLower() + QLatin1Char('/'), false},
        {QStringLiteral("D:\\data"), true},
        {QStringLiteral("E:\\data"), true},
        {path(QStringLiteral("Windows,NT")), true},
        {systemDir + QStringLiteral("/drivers"), true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsOperablePath(c.path), c.operable) << qPrintable(c.path);
}

TEST_F(ShellFileOpsTest, DeleteRefusesRootsWithItsMessage)
{
    EXPECT_FALSE(SHFileDelete(QStringLiteral("C:\\"), shfoDelete, false, false));
    ASSERT_EQ(sink.count(), 1);
    EXPECT_EQ(sink.last().text, QStringLiteral("ルート・システムディレクトリは、削除できません。<C:\\> \r"));
    EXPECT_EQ(sink.last().type, MsgType::Error);
    EXPECT_EQ(sink.last().buttons, MsgButtons::Ok);

    // The refusal is shown a comma-separated part per line.
    EXPECT_FALSE(SHFileDelete(systemDir, shfoRename, false, false));
    QString shownSystemDir = systemDir;
    shownSystemDir.replace(QLatin1Char(','), QLatin1Char('\r'));
    EXPECT_EQ(sink.last().text, QStringLiteral("ルート・システムディレクトリは、変更できません。<%1> \r").arg(shownSystemDir));
    EXPECT_TRUE(QFileInfo(systemDir).isDir());

    EXPECT_FALSE(SHFileDelete(QStringLiteral("/"), shfoDelete, false, true));
    EXPECT_EQ(sink.last().text, QStringLiteral("ルート・システムディレクトリは、削除できません。</> \r"));

    // Operations other than delete and rename do nothing at all.
    make(QStringLiteral("keep.txt"));
    sink.clear();
    for (int op : {0, int(shfoMove), int(shfoCopy), 5})
        EXPECT_FALSE(SHFileDelete(path(QStringLiteral("keep.txt")), op, false, true));
    EXPECT_TRUE(exists(QStringLiteral("keep.txt")));
    EXPECT_EQ(sink.count(), 0);
}

TEST_F(ShellFileOpsTest, DeleteRemovesFilesTreesAndWildcardMatches)
{
    make(QStringLiteral("data/0001/tvacc2.fdb"));
    make(QStringLiteral("data/0001/sub/deep.txt"));
    make(QStringLiteral("data/0002/tvacc2.fdb"));
    make(QStringLiteral("data/0002/tvacc2.ini"));
    make(QStringLiteral("data/0002/other.txt"));
    make(QStringLiteral("single.txt"));

    EXPECT_TRUE(SHFileDelete(path(QStringLiteral("single.txt")), shfoDelete, false, true));
    EXPECT_FALSE(exists(QStringLiteral("single.txt")));

    EXPECT_TRUE(SHFileDelete(path(QStringLiteral("data/0001")), shfoDelete, false, true));
    EXPECT_FALSE(exists(QStringLiteral("data/0001")));

    PathMap::setMapping(QStringLiteral("X:"), path(QStringLiteral("data")));
    EXPECT_TRUE(SHFileDelete(QStringLiteral("X:\\0002\\TVACC2.*"), shfoDelete, false, true));
    EXPECT_FALSE(exists(QStringLiteral("data/0002/tvacc2.fdb")));
    EXPECT_FALSE(exists(QStringLiteral("data/0002/tvacc2.ini")));
    EXPECT_TRUE(exists(QStringLiteral("data/0002/other.txt")));
    EXPECT_EQ(sink.count(), 0);
}

TEST_F(ShellFileOpsTest, DeleteFailuresAreShownOnlyWhenAsked)
{
    EXPECT_FALSE(SHFileDelete(path(QStringLiteral("nothing")), shfoDelete, false, false));
    EXPECT_EQ(sink.count(), 0);
    EXPECT_FALSE(SHFileDelete(path(QStringLiteral("nothing")), shfoDelete, false, true));
    ASSERT_EQ(sink.count(), 1);
    EXPECT_EQ(sink.last().type, MsgType::Error);
    EXPECT_TRUE(sink.last().text.contains(path(QStringLiteral("nothing"))));

    // A rename needs a target, which this routine never has.
    make(QStringLiteral("r.txt"));
    EXPECT_FALSE(SHFileDelete(path(QStringLiteral("r.txt")), shfoRename, false, false));
    EXPECT_TRUE(exists(QStringLiteral("r.txt")));
}

// A delete to the recycle bin lands in the user's trash of the data folder,
// made when missing (a home without ~/.local/share, a data folder not made
// yet), with an information file the desktop's trash reads; a second of the
// same name keeps the first. Never in the current folder. A file on another
// file system than the trash is deleted for good, as where there is none.
TEST_F(ShellFileOpsTest, DeleteToTheRecycleBinLandsInTheUsersTrash)
{
    struct Case {
        const char *name;
        const char *dataHome; // XDG_DATA_HOME below the test folder; null: unset, the home's
        const char *item;     // deleted from "bin"
        bool folder;
        const char *entry; // its name in the trash
    };
    const QList<Case> cases = {
        {"a home without .local/share", nullptr, "古い 帳簿.txt", false, "古い 帳簿.txt"},
        {"the same name again", nullptr, "古い 帳簿.txt", false, "古い 帳簿.txt.2"},
        {"a folder with its files", nullptr, "0003", true, "0003"},
        {"a data folder that is not made yet", "data/new", "old.txt", false, "old.txt"},
    };
    const QString home = path(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(home));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("cwd"))));
    ScopedEnv homeEnv("HOME", QFile::encodeName(home));
    ScopedCurrentFolder cwd(path(QStringLiteral("cwd")));
    ASSERT_TRUE(cwd.set());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv dataHome("XDG_DATA_HOME", c.dataHome ? QFile::encodeName(path(QString::fromUtf8(c.dataHome))) : QByteArray());
        const QString trash = c.dataHome ? path(QString::fromUtf8(c.dataHome) + QStringLiteral("/Trash"))
                                         : home + QStringLiteral("/.local/share/Trash");
        const QString rel = QStringLiteral("bin/") + QString::fromUtf8(c.item);
        make(c.folder ? rel + QStringLiteral("/tvacc2.fdb") : rel, "recycled");

        EXPECT_TRUE(SHFileDelete(path(rel), shfoDelete, true, true));

        EXPECT_FALSE(existsEntry(rel));
        ASSERT_NO_FATAL_FAILURE(ExpectInTrash(trash, QString::fromUtf8(c.entry), path(rel)));
        const QString kept = trash + QStringLiteral("/files/") + QString::fromUtf8(c.entry);
        QFile f(c.folder ? kept + QStringLiteral("/tvacc2.fdb") : kept);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("recycled"));
        EXPECT_TRUE(QDir(path(QStringLiteral("cwd"))).isEmpty());
    }
    EXPECT_EQ(sink.count(), 0);

    // A trash on another file system than the file.
    QTemporaryDir other(QStringLiteral("/dev/shm/trash-XXXXXX"));
    struct stat a {}, b {};
    if (!other.isValid() || ::stat(QFile::encodeName(other.path()).constData(), &a) != 0
        || ::stat(QFile::encodeName(path(QStringLiteral("bin"))).constData(), &b) != 0 || a.st_dev == b.st_dev)
        return; // no second file system here: the cases above hold what is shown
    ScopedEnv dataHome("XDG_DATA_HOME", QFile::encodeName(other.path()));
    make(QStringLiteral("bin/far.txt"));
    EXPECT_TRUE(SHFileDelete(path(QStringLiteral("bin/far.txt")), shfoDelete, true, true));
    EXPECT_FALSE(exists(QStringLiteral("bin/far.txt")));
    EXPECT_TRUE(QDir(other.path() + QStringLiteral("/Trash/files")).isEmpty());
    EXPECT_TRUE(QDir(other.path() + QStringLiteral("/Trash/info")).isEmpty());
}

TEST_F(ShellFileOpsTest, CopyAndMoveRefuseRootsOnEitherSide)
{
    make(QStringLiteral("a.txt"));
    EXPECT_FALSE(SHFileCopyMove(path(QStringLiteral("a.txt")), QStringLiteral("D:\\"), shfoCopy));
    ASSERT_EQ(sink.count(), 1);
    EXPECT_EQ(sink.last().text,
              QStringLiteral("指定ディレクトリ[%1->D:\\]の複写・移動はできません。 ").arg(path(QStringLiteral("a.txt"))));
    EXPECT_EQ(sink.last().type, MsgType::Error);

    EXPECT_FALSE(SHFileCopyMove(systemDir, path(QStringLiteral("copy")), shfoMove));
    EXPECT_EQ(sink.last().text,
              QStringLiteral("指定ディレクトリ[%1->%2]の複写・移動はできません。 ").arg(systemDir, path(QStringLiteral("copy"))));
    EXPECT_TRUE(QFileInfo(systemDir).isDir());
    EXPECT_FALSE(exists(QStringLiteral("copy")));

    sink.clear();
    EXPECT_FALSE(SHFileCopyMove(path(QStringLiteral("a.txt")), path(QStringLiteral("b.txt")), shfoDelete));
    EXPECT_FALSE(exists(QStringLiteral("b.txt")));
    EXPECT_EQ(sink.count(), 0);
}

TEST_F(ShellFileOpsTest, CopyPlacesSourcesLikeTheShell)
{
    make(QStringLiteral("src/tvacc2.fdb"), "db");
    make(QStringLiteral("src/tvacc2.ini"), "ini");
    make(QStringLiteral("src/sub/note.txt"), "note");
    make(QStringLiteral("existing/tvacc2.fdb"), "old");

    // A file into an existing folder keeps its name and replaces what is there.
    EXPECT_TRUE(SHFileCopyMove(path(QStringLiteral("src/tvacc2.fdb")), path(QStringLiteral("existing")), shfoCopy));
    EXPECT_EQ(content(QStringLiteral("existing/tvacc2.fdb")), "db");

    // A file to a name that is not a folder takes that name; parents are made.
    EXPECT_TRUE(SHFileCopyMove(path(QStringLiteral("src/tvacc2.ini")), path(QStringLiteral("new/dir/copy.ini")), shfoCopy));
    EXPECT_EQ(content(QStringLiteral("new/dir/copy.ini")), "ini");

    // A folder into an existing folder goes in under its own name ...
    EXPECT_TRUE(SHFileCopyMove(path(QStringLiteral("src")), path(QStringLiteral("existing")), shfoCopy));
    EXPECT_EQ(content(QStringLiteral("existing/src/sub/note.txt")), "note");
    // ... and to a missing name becomes that folder.
    EXPECT_TRUE(SHFileCopyMove(path(QStringLiteral("src")), path(QStringLiteral("clone")), shfoCopy));
    EXPECT_EQ(content(QStringLiteral("clone/sub/note.txt")), "note");
    EXPECT_EQ(content(QStringLiteral("clone/tvacc2.fdb")), "db");

    // Wildcard matches go into the target folder, which is created.
    PathMap::setMapping(QStringLiteral("X:"), dir.path());
    EXPECT_TRUE(SHFileCopyMove(QStringLiteral("X:\\src\\*"), QStringLiteral("X:\\pasted\\0003"), shfoCopy));
    EXPECT_EQ(QDir(path(QStringLiteral("pasted/0003"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{QStringLiteral("sub"), QStringLiteral("tvacc2.fdb"), QStringLiteral("tvacc2.ini")}));
    EXPECT_TRUE(SHFileCopyMove(QStringLiteral("X:\\src\\tvacc2.*"), QStringLiteral("X:\\only"), shfoCopy));
    EXPECT_EQ(QDir(path(QStringLiteral("only"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{QStringLiteral("tvacc2.fdb"), QStringLiteral("tvacc2.ini")}));

    EXPECT_TRUE(exists(QStringLiteral("src/tvacc2.fdb")));
    EXPECT_EQ(sink.count(), 0);
}

TEST_F(ShellFileOpsTest, MoveTakesTheSourceAwayAndMergesIntoExistingFolders)
{
    make(QStringLiteral("from/a.txt"), "a");
    make(QStringLiteral("from/sub/b.txt"), "b");
    make(QStringLiteral("to/from/a.txt"), "older");
    make(QStringLiteral("to/from/keep.txt"), "keep");

    EXPECT_TRUE(SHFileCopyMove(path(QStringLiteral("from")), path(QStringLiteral("to")), shfoMove));
    EXPECT_FALSE(exists(QStringLiteral("from")));
    EXPECT_EQ(content(QStringLiteral("to/from/a.txt")), "a");
    EXPECT_EQ(content(QStringLiteral("to/from/sub/b.txt")), "b");
    EXPECT_EQ(content(QStringLiteral("to/from/keep.txt")), "keep");

    make(QStringLiteral("f.txt"), "f");
    EXPECT_TRUE(SHFileCopyMove(path(QStringLiteral("f.txt")), path(QStringLiteral("renamed.txt")), shfoMove));
    EXPECT_FALSE(exists(QStringLiteral("f.txt")));
    EXPECT_EQ(content(QStringLiteral("renamed.txt")), "f");
    EXPECT_EQ(sink.count(), 0);
}

TEST_F(ShellFileOpsTest, FailedCopiesAreShownAndAnswerFalse)
{
    make(QStringLiteral("tree/x.txt"));
    // Into its own sub-folder.
    EXPECT_FALSE(SHFileCopyMove(path(QStringLiteral("tree")), path(QStringLiteral("tree/inner")), shfoCopy));
    ASSERT_EQ(sink.count(), 1);
    EXPECT_EQ(sink.last().type, MsgType::Error);
    EXPECT_FALSE(exists(QStringLiteral("tree/inner/tree")));

    // A missing source, and a drive that does not exist here.
    EXPECT_FALSE(SHFileCopyMove(path(QStringLiteral("missing")), path(QStringLiteral("t")), shfoCopy));
    EXPECT_FALSE(SHFileCopyMove(QStringLiteral("Q:\\data\\x.txt"), path(QStringLiteral("t")), shfoCopy));
    EXPECT_EQ(sink.count(), 3);
    EXPECT_FALSE(exists(QStringLiteral("t")));
}

TEST_F(ShellFileOpsTest, CopyFileReplacingReplacesTheTargetQuietly)
{
    make(QStringLiteral("p/tvacc2.fdb"), "new");
    make(QStringLiteral("p/n/tvacc2.fdb"), "old");
    EXPECT_EQ(CopyFileReplacing(path(QStringLiteral("p/tvacc2.fdb")), path(QStringLiteral("p/n/tvacc2.fdb"))), 0);
    EXPECT_EQ(content(QStringLiteral("p/n/tvacc2.fdb")), "new");
    EXPECT_EQ(CopyFileReplacing(path(QStringLiteral("p/tvacc2.fdb")), path(QStringLiteral("p/fresh.fdb"))), 0);
    EXPECT_EQ(content(QStringLiteral("p/fresh.fdb")), "new");

    EXPECT_NE(CopyFileReplacing(path(QStringLiteral("p/missing.fdb")), path(QStringLiteral("p/n/tvacc2.fdb"))), 0);
    EXPECT_EQ(content(QStringLiteral("p/n/tvacc2.fdb")), "new");
    // Onto itself: refused, and the file is still there.
    EXPECT_NE(CopyFileReplacing(path(QStringLiteral("p/tvacc2.fdb")), path(QStringLiteral("p/tvacc2.fdb"))), 0);
    EXPECT_EQ(content(QStringLiteral("p/tvacc2.fdb")), "new");
    EXPECT_EQ(sink.count(), 0);
}

// Every road that puts a file in place of another: a failure half-way (the
// disk full after the first block of the copy) leaves the old file whole and no partial
// file; a copy that gets through gives the new content.
TEST_F(ShellFileOpsTest, AFileIsReplacedOnlyByAWholeCopy)
{
    using Road = std::function<bool(const QString &AFrom, const QString &ATo)>;
    struct Case {
        const char *name;
        Road run;
        bool move;
        bool otherFileSystem; // the move's rename answers EXDEV
    };
    const Case cases[] = {
        {"copy", [](const QString &f, const QString &t) { return SHFileCopyMove(f, t, shfoCopy); }, false, false},
        {"copy into the folder", [](const QString &f, const QString &t) {
             return SHFileCopyMove(f, QFileInfo(t).absolutePath(), shfoCopy);
         }, false, false},
        {"wildcard copy", [](const QString &f, const QString &t) {
             return SHFileCopyMove(QFileInfo(f).absolutePath() + QStringLiteral("/*.fdb"), QFileInfo(t).absolutePath(),
                                   shfoCopy);
         }, false, false},
        {"copy replacing", [](const QString &f, const QString &t) { return CopyFileReplacing(f, t) == 0; }, false, false},
        {"move across file systems", [](const QString &f, const QString &t) { return SHFileCopyMove(f, t, shfoMove); },
         true, true},
        {"move on one file system", [](const QString &f, const QString &t) { return SHFileCopyMove(f, t, shfoMove); },
         true, false},
        {"move replacing across file systems",
         [](const QString &f, const QString &t) { return MoveFileReplacing(f, t) == 0; }, true, true},
    };
    // More than one block, so that the failure comes with a part written.
    const QByteArray fresh = QByteArray(3 * 1024 * 1024 + 17, 'n');
    for (const Case &c : cases) {
        for (const bool fail : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (fail ? " failing" : " whole"));
            QDir(path(QStringLiteral("src"))).removeRecursively();
            QDir(path(QStringLiteral("dst"))).removeRecursively();
            make(QStringLiteral("src/tvacc2.fdb"), fresh);
            make(QStringLiteral("dst/tvacc2.fdb"), "old");
            const QString from = path(QStringLiteral("src/tvacc2.fdb"));
            const QString to = path(QStringLiteral("dst/tvacc2.fdb"));
            int blocks = 0;
            QString partSeen;
            SetFileReplaceHookForTests([&](TFileReplaceStep AStep, const QString &APath) {
                // A move on one file system fails in its rename.
                if (AStep == TFileReplaceStep::Rename)
                    return c.otherFileSystem ? EXDEV : fail ? EIO : 0;
                partSeen = APath;
                // The target is untouched while the copy is being written.
                EXPECT_EQ(content(QStringLiteral("dst/tvacc2.fdb")), "old");
                return fail && ++blocks == 1 ? ENOSPC : 0;
            });
            const bool ok = c.run(from, to);
            SetFileReplaceHookForTests({});
            EXPECT_EQ(ok, !fail);
            EXPECT_EQ(content(QStringLiteral("dst/tvacc2.fdb")), fail ? QByteArray("old") : fresh);
            EXPECT_EQ(QDir(path(QStringLiteral("dst"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                      QStringList{QStringLiteral("tvacc2.fdb")});
            // A copy writes a part of its own beside the target; a rename none.
            EXPECT_EQ(partSeen.isEmpty(), c.move && !c.otherFileSystem);
            if (!partSeen.isEmpty()) {
                EXPECT_EQ(QFileInfo(partSeen).absolutePath(), QFileInfo(to).absolutePath());
                EXPECT_TRUE(QFileInfo(partSeen).fileName().startsWith(QStringLiteral("~tvacc2.fdb") + ReplaceCopySuffix));
            }
            EXPECT_EQ(exists(QStringLiteral("src/tvacc2.fdb")), !c.move || fail);
            if (exists(QStringLiteral("src/tvacc2.fdb"))) {
                EXPECT_EQ(content(QStringLiteral("src/tvacc2.fdb")), fresh);
            }
        }
    }
}

} // namespace

namespace {

// Whole folders go only below the data folders: the data root's parent, a
// folder reached through a link that leads out, and a folder named by a list
// row outside every data folder are refused with a message and kept.
TEST_F(ShellFileOpsTest, FoldersOutsideTheDataFoldersAreNeverDeleted)
{
    SystemDef.APPDATA = path(QStringLiteral("inst/root"));
    make(QStringLiteral("inst/tmp/keep"));
    make(QStringLiteral("inst/root/data/01/tvacc2.fdb"));
    make(QStringLiteral("inst/root/data/02/tvacc2.fdb"));
    make(QStringLiteral("outside/01/tvacc2.fdb"));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("outside")), path(QStringLiteral("inst/root/data/link"))));

    const struct {
        const char *label;
        QString target;
        bool deleted;
        QString survivor; // what must still exist afterwards
    } cases[] = {
        {"parent of the data root", path(QStringLiteral("inst")), false, QStringLiteral("inst/root/data/01/tvacc2.fdb")},
        {"the data root itself", path(QStringLiteral("inst/root")), false, QStringLiteral("inst/root/data/01/tvacc2.fdb")},
        {"through a link out", path(QStringLiteral("inst/root/data/link/01")), false, QStringLiteral("outside/01/tvacc2.fdb")},
        {"row path outside", path(QStringLiteral("outside/01")), false, QStringLiteral("outside/01/tvacc2.fdb")},
        {"temporary folder beside the root", path(QStringLiteral("inst/tmp")), false, QStringLiteral("inst/tmp/keep")},
        {"data set folder", path(QStringLiteral("inst/root/data/02")), true, QStringLiteral("inst/root/data/01/tvacc2.fdb")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const int before = sink.count();
        EXPECT_EQ(SHFileDelete(c.target, shfoDelete, false, false), c.deleted);
        EXPECT_EQ(QFileInfo::exists(c.target), !c.deleted);
        EXPECT_TRUE(exists(c.survivor));
        if (!c.deleted) {
            ASSERT_EQ(sink.count(), before + 1);
            EXPECT_TRUE(sink.last().text.contains(QStringLiteral("データの保存先の外にあるフォルダは削除できません。")));
        }
    }
    // A file (not a folder) is still deleted where it stands; so is the link itself.
    EXPECT_TRUE(SHFileDelete(path(QStringLiteral("inst/root/data/link")), shfoDelete, false, false));
    EXPECT_TRUE(exists(QStringLiteral("outside/01/tvacc2.fdb")));
}

// The one guard of every recursive delete: hostile spellings are resolved
// before the comparison, the roots and their parents never go, and each
// refusal is shown in Japanese and written to the operation log.
TEST_F(ShellFileOpsTest, RemoveFolderTreeTakesOnlyFoldersInsideTheInstallationFolders)
{
    // The installation: data root, system database folder, program temp and
    // the user's folder as start-up names them, a shared-server area on a
    // mapped drive, and a data place given to the guard.
    SystemDef.APPDATA = path(QStringLiteral("common/zembra/zovizavidiv2"));
    SystemDef.IBPATHDEF = QStringLiteral("D:\\sys");
    SystemDef.APPTEMP = SystemDef.APPDATA + QStringLiteral("/temp");
    SystemDef.USER = path(QStringLiteral("docs/zembra/zovizavidiv2"));
    SystemDef.LOG = path(QStringLiteral("log"));
    PathMap::setMapping(QStringLiteral("D:"), path(QStringLiteral("ddrive")));
    PathMap::setMapping(QStringLiteral("S:"), path(QStringLiteral("share")));
    SetDeletableRoots({path(QStringLiteral("place"))});
    QDir().mkpath(SystemDef.LOG);
    for (const char *f : {"common/zembra/zovizavidiv2/data/0001/tvacc2.fdb", "common/zembra/zovizavidiv2/temp/receive/x",
                          "docs/zembra/zovizavidiv2/old/x", "ddrive/sys/tvacc2.rs_/tvacc2.fdb", "ddrive/other/x",
                          "share/" "zovizavidiv2/sv0001/tvacc2.fdb", "share/elsewhere/x", "place/0001/tvacc2.fdb",
                          "home/user/keep.txt"})
        make(QString::fromLatin1(f));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("home")), path(QStringLiteral("common/zembra/zovizavidiv2/data/out"))));

    const struct {
        const char *label;
        QString target;
        bool removed;
        QString survivor; // still there afterwards
    } cases[] = {
        {"dot-dot out of the data root", SystemDef.APPDATA + QStringLiteral("/data/../../../../home/user"), false,
         QStringLiteral("home/user/keep.txt")},
        {"link pointing outside", SystemDef.APPDATA + QStringLiteral("/data/out/user"), false,
         QStringLiteral("home/user/keep.txt")},
        {"the data root itself", SystemDef.APPDATA, false, QStringLiteral("common/zembra/zovizavidiv2/data/0001/tvacc2.fdb")},
        {"the data root spelled with dot-dot", SystemDef.APPDATA + QStringLiteral("/data/.."), false,
         QStringLiteral("common/zembra/zovizavidiv2/data/0001/tvacc2.fdb")},
        {"a parent of a root", path(QStringLiteral("common/zembra")), false,
         QStringLiteral("common/zembra/zovizavidiv2/data/0001/tvacc2.fdb")},
        {"a folder holding every root", dir.path(), false, QStringLiteral("home/user/keep.txt")},
        {"an unrelated folder", path(QStringLiteral("home/user")), false, QStringLiteral("home/user/keep.txt")},
        {"database row beside the system folder", QStringLiteral("D:\\other"), false, QStringLiteral("ddrive/other/x")},
        {"database row climbing out of an area", QStringLiteral("S:\\zovizavidiv2\\..\\elsewhere"), false,
         QStringLiteral("share/elsewhere/x")},
        {"a shared-server area root", QStringLiteral("S:\\zovizavidiv2"), false,
         QStringLiteral("share/zovizavidiv2/sv0001/tvacc2.fdb")},
        {"data set folder", SystemDef.APPDATA + QStringLiteral("/data/0001"), true, QString()},
        {"program temp folder", SystemDef.APPTEMP + QStringLiteral("/receive"), true, QString()},
        {"user folder", SystemDef.USER + QStringLiteral("/old"), true, QString()},
        {"restore work folder by database row", QStringLiteral("D:\\sys\\tvacc2.rs_"), true, QString()},
        {"shared-server area", QStringLiteral("S:\\zovizavidiv2\\sv0001"), true, QString()},
        {"data place", path(QStringLiteral("place/0001")), true, QString()},
    };
    int refusals = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const int before = sink.count();
        EXPECT_EQ(RemoveFolderTree(c.target), c.removed);
        EXPECT_EQ(QFileInfo::exists(PathMap::toLocal(c.target)), !c.removed);
        if (!c.survivor.isEmpty()) {
            EXPECT_TRUE(exists(c.survivor));
        }
        if (c.removed) {
            EXPECT_EQ(sink.count(), before);
        } else {
            ++refusals;
            ASSERT_EQ(sink.count(), before + 1);
            EXPECT_EQ(sink.last().text,
                      QStringLiteral("データの保存先の外にあるフォルダは削除できません。<%1> ").arg(c.target));
            EXPECT_EQ(sink.last().type, MsgType::Error);
        }
    }
    // Every refusal left a line with the path in the operation log.
    QFile log(path(QStringLiteral("log/FileOperation.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray logged = log.readAll();
    EXPECT_EQ(logged.count("Refused=RemoveFolderTree,"), refusals);
    EXPECT_TRUE(logged.contains("D:\\other"));

    // Nothing there is nothing to do; a link is removed alone, never its target.
    EXPECT_TRUE(RemoveFolderTree(SystemDef.APPDATA + QStringLiteral("/data/none")));
    EXPECT_TRUE(RemoveFolderTree(SystemDef.APPDATA + QStringLiteral("/data/out")));
    EXPECT_FALSE(QFileInfo(SystemDef.APPDATA + QStringLiteral("/data/out")).isSymLink());
    EXPECT_TRUE(exists(QStringLiteral("home/user/keep.txt")));
    // A refusal can stay silent, but is still refused.
    const int before = sink.count();
    EXPECT_FALSE(RemoveFolderTree(path(QStringLiteral("home")), false));
    EXPECT_EQ(sink.count(), before);
    EXPECT_TRUE(exists(QStringLiteral("home/user/keep.txt")));
}

// Between the check and the delete a folder of the tree, or the tree itself,
// is put aside and something else takes its name. The delete goes on with the
// folders it checked and opened: what came in their place, and what a link
// there points to, stays.
TEST_F(ShellFileOpsTest, RemoveFolderTreeDeletesWhatItCheckedNotWhatTookItsName)
{
    struct Unhook {
        ~Unhook() { SetRemoveFolderTreeHookForTests({}); }
    } unhook;
    const auto swapForLink = [this](const QString &rel, const QString &target) {
        ASSERT_TRUE(QDir().rename(path(rel), path(QStringLiteral("aside"))));
        ASSERT_TRUE(QFile::link(path(target), path(rel)));
    };
    const struct {
        const char *label;
        QString trigger; // the folder about to be opened when the swap is made
        std::function<void()> swap;
        bool removed;
        QStringList survivors;
    } cases[] = {
        {"the tree swapped for a link",
         QStringLiteral("inst/data/0001"),
         [&] { swapForLink(QStringLiteral("inst/data/0001"), QStringLiteral("outside")); },
         false,
         {QStringLiteral("outside/keep.txt"), QStringLiteral("outside/inner/keep.txt"),
          QStringLiteral("aside/sub/deeper/x")}},
        {"a folder in the tree swapped for a link",
         QStringLiteral("inst/data/0001/sub"),
         [&] { swapForLink(QStringLiteral("inst/data/0001/sub"), QStringLiteral("outside")); },
         true,
         {QStringLiteral("outside/keep.txt"), QStringLiteral("outside/inner/keep.txt"),
          QStringLiteral("aside/deeper/x")}},
        {"a folder further down swapped for a link",
         QStringLiteral("inst/data/0001/sub/deeper"),
         [&] { swapForLink(QStringLiteral("inst/data/0001/sub/deeper"), QStringLiteral("outside/inner")); },
         true,
         {QStringLiteral("outside/inner/keep.txt"), QStringLiteral("aside/x")}},
        {"a folder above the tree swapped for a link",
         QStringLiteral("inst/data/0001"),
         [&] { swapForLink(QStringLiteral("inst/data"), QStringLiteral("decoy")); },
         false,
         {QStringLiteral("decoy/0001/keep.txt"), QStringLiteral("aside/0001/sub/deeper/x")}},
        {"another folder moved into the tree's place",
         QStringLiteral("inst/data/0001"),
         [&] {
             ASSERT_TRUE(QDir().rename(path(QStringLiteral("inst/data/0001")), path(QStringLiteral("aside"))));
             ASSERT_TRUE(QDir().rename(path(QStringLiteral("outside")), path(QStringLiteral("inst/data/0001"))));
         },
         false,
         {QStringLiteral("inst/data/0001/keep.txt"), QStringLiteral("inst/data/0001/inner/keep.txt")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        for (const char *d : {"inst", "outside", "decoy", "aside"})
            ASSERT_TRUE(QDir(path(QString::fromLatin1(d))).removeRecursively());
        for (const char *f : {"inst/data/0001/tvacc2.fdb", "inst/data/0001/sub/y", "inst/data/0001/sub/deeper/x",
                              "outside/keep.txt", "outside/inner/keep.txt", "decoy/0001/keep.txt"})
            make(QString::fromLatin1(f));
        SystemDef.APPDATA = path(QStringLiteral("inst"));
        const QString trigger = QFileInfo(path(c.trigger)).canonicalFilePath();
        int swaps = 0;
        SetRemoveFolderTreeHookForTests([&](const QString &folder) {
            if (folder == trigger && swaps++ == 0)
                c.swap();
        });

        EXPECT_EQ(RemoveFolderTree(path(QStringLiteral("inst/data/0001"))), c.removed);
        EXPECT_EQ(swaps, 1);
        for (const QString &survivor : c.survivors)
            EXPECT_EQ(content(survivor).toStdString(), "x") << qPrintable(survivor);
        EXPECT_EQ(existsEntry(QStringLiteral("inst/data/0001")), !c.removed);
        EXPECT_EQ(sink.count(), 0);
    }
}

} // namespace

namespace {

// Restores the working folder when the test leaves.
struct TWorkingFolder {
    explicit TWorkingFolder(const QString &AFolder) : m_saved(QDir::currentPath()) { QDir::setCurrent(AFolder); }
    ~TWorkingFolder() { QDir::setCurrent(m_saved); }
    QString m_saved;
};

// A name whose local form is not absolute would be taken from the working
// folder, here a data set folder with every such name present under it: the
// check refuses it and the delete must refuse it too, with its log line,
// leaving the folder alone. Absolute names are answered alike by both.
TEST_F(ShellFileOpsTest, TheCheckAndTheDeleteAgreeOnEveryName)
{
    SystemDef.APPDATA = path(QStringLiteral("root"));
    SystemDef.LOG = path(QStringLiteral("log"));
    PathMap::setMapping(QStringLiteral("D:"), path(QStringLiteral("root")));
    QDir().mkpath(SystemDef.LOG);
    for (const char *f : {"root/data/0001/Q:/DATA/0003/tvacc2.fdb", "root/data/0001/bare/x", "root/data/0001/x/y",
                          "root/data/0001/tvacc2.fdb", "root/data/0002/tvacc2.fdb", "outside/0003/tvacc2.fdb"})
        make(QString::fromLatin1(f));
    const TWorkingFolder cwd(path(QStringLiteral("root/data/0001")));

    const struct {
        const char *label;
        QString name;
        bool deletable;
        bool shown; // the refusal is shown as well as logged
        QString keep; // still there afterwards (relative to the test folder)
    } cases[] = {
        {"an unmapped drive", QStringLiteral("Q:\\DATA\\0003"), false, true,
         QStringLiteral("root/data/0001/Q:/DATA/0003/tvacc2.fdb")},
        {"a bare relative name", QStringLiteral("bare"), false, true, QStringLiteral("root/data/0001/bare/x")},
        {"dot slash", QStringLiteral("./x"), false, true, QStringLiteral("root/data/0001/x/y")},
        {"dot-dot", QStringLiteral(".."), false, true, QStringLiteral("root/data/0001/tvacc2.fdb")},
        {"a relative name with nothing there", QStringLiteral("none"), false, true, QString()},
        {"an empty name", QString(), false, false, QString()},
        {"absolute outside the installation", path(QStringLiteral("outside/0003")), false, true,
         QStringLiteral("outside/0003/tvacc2.fdb")},
        {"a mapped data set folder", QStringLiteral("D:\\data\\0002"), true, false, QString()},
    };
    QFile log(path(QStringLiteral("log/FileOperation.log")));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const int shownBefore = sink.count();
        const QByteArray logBefore = log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
        log.close();

        EXPECT_EQ(IsDeletableFolder(c.name), c.deletable);
        EXPECT_EQ(RemoveFolderTree(c.name), c.deletable);

        if (!c.keep.isEmpty()) {
            EXPECT_TRUE(exists(c.keep));
        }
        EXPECT_EQ(sink.count(), shownBefore + (c.shown ? 1 : 0));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        const QByteArray added = log.readAll().mid(logBefore.size());
        log.close();
        EXPECT_EQ(added.count("Refused=RemoveFolderTree,"), c.deletable ? 0 : 1);
    }
    EXPECT_FALSE(exists(QStringLiteral("root/data/0002")));
    EXPECT_TRUE(exists(QStringLiteral("root/data/0001/tvacc2.fdb")));
}

} // namespace
