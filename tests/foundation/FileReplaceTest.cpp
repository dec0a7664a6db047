// The replacement of files and folders through a stage beside them, and the
// look that finishes what a killed one left.
#include "foundation/FileReplace.h"
#include "foundation/GlobalRecords.h"
#include "platform/os/PathMap.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class FileReplaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        PathMap::clear();
    }
    void TearDown() override { SetFileReplaceHookForTests({}); }

    QString path(const QString &ARel) const { return m_dir.filePath(ARel); }
    void write(const QString &AFile, const QByteArray &AContent) const
    {
        QDir().mkpath(QFileInfo(AFile).absolutePath());
        QFile f(AFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(AContent);
    }
    static QByteArray read(const QString &AFile)
    {
        QFile f(AFile);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }
    // Every name below the folder, sorted.
    QStringList tree(const QString &ARel = QStringLiteral("d")) const
    {
        QStringList out;
        QDirIterator it(path(ARel), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            out << QDir(path(ARel)).relativeFilePath(it.next());
        out.sort();
        return out;
    }
    // The old set: a data set's database and information file, a folder with
    // a file, and a file nobody replaces.
    void old()
    {
        write(path("d/tvacc2.fdb"), "old db");
        write(path("d/tvacc2.ini"), "old ini");
        write(path("d/0002/tvacc2.fdb"), "old folder");
        write(path("d/other"), "stays");
    }
    // Builds the new items of AItems in the stage.
    void build(TReplaceStage &AStage, const QStringList &AItems)
    {
        for (const QString &item : AItems) {
            if (item == QLatin1String("0002"))
                write(AStage.Item(item) + QStringLiteral("/tvacc2.fdb"), "new folder");
            else
                write(AStage.Item(item), "new " + item.toUtf8());
        }
    }
    QByteArray contentOf(const QString &AItem) const
    {
        return AItem == QLatin1String("0002") ? read(path("d/0002/tvacc2.fdb")) : read(path("d/" + AItem));
    }
    static QByteArray newOf(const QString &AItem)
    {
        return AItem == QLatin1String("0002") ? QByteArray("new folder") : "new " + AItem.toUtf8();
    }
    QByteArray oldOf(const QString &AItem) const
    {
        return AItem == QLatin1String("0002") ? QByteArray("old folder")
               : AItem == QLatin1String("tvacc2.fdb") ? QByteArray("old db")
               : AItem == QLatin1String("tvacc2.ini") ? QByteArray("old ini")
                                                      : QByteArray("<none>");
    }
    QStringList oldTree() const
    {
        return {"0002", "0002/tvacc2.fdb", "other", "tvacc2.fdb", "tvacc2.ini"};
    }

    QTemporaryDir m_dir;
};

struct ItemsCase {
    const char *name;
    QStringList items;
    bool exchangeRefused; // the file system cannot exchange two names
};

const ItemsCase ItemCases[] = {
    {"a file", {"tvacc2.fdb"}, false},
    {"a file where there is none", {"fresh.fdb"}, false},
    {"a folder", {"0002"}, false},
    {"a folder, no exchange", {"0002"}, true},
    {"a folder where there is none", {"0003"}, false},
    {"two files", {"tvacc2.fdb", "tvacc2.ini"}, false},
    {"a file and a folder, no exchange", {"tvacc2.ini", "0002"}, true},
};

void refuseExchange(bool ARefused)
{
    SetFileReplaceHookForTests([ARefused](TFileReplaceStep AStep, const QString &) {
        return ARefused && AStep == TFileReplaceStep::Exchange ? EINVAL : 0;
    });
}

// A commit puts every item in place, and nothing of the stage is left; until
// then the old items are untouched.
TEST_F(FileReplaceTest, ACommitPutsEveryItemInPlaceAndLeavesNothing)
{
    for (const ItemsCase &c : ItemCases) {
        SCOPED_TRACE(c.name);
        QDir(path("d")).removeRecursively();
        old();
        refuseExchange(c.exchangeRefused);
        TReplaceStage stage(path("d"), c.items);
        ASSERT_EQ(stage.Make(), 0);
        build(stage, c.items);
        for (const QString &item : c.items)
            EXPECT_EQ(contentOf(item), oldOf(item)) << item.toStdString();
        ASSERT_EQ(stage.Commit(), 0);
        for (const QString &item : c.items)
            EXPECT_EQ(contentOf(item), newOf(item)) << item.toStdString();
        EXPECT_EQ(read(path("d/other")), "stays");
        EXPECT_TRUE(QDir(path("d")).entryList({QStringLiteral("~*")}, QDir::AllEntries | QDir::Hidden).isEmpty())
            << tree().join(QLatin1Char(' ')).toStdString();
    }
}

// A later item that cannot be put in place puts the earlier ones back; a
// missing item fails before anything is touched; the job's last word, asked
// with every new item in place, refuses them. Discarded, nothing stays.
TEST_F(FileReplaceTest, AFailedCommitLeavesTheOldItems)
{
    struct Case {
        const char *name;
        QStringList items;
        bool exchangeRefused;
        int failAt;      // the item whose swap fails (1-based); 0: none
        QString missing; // an item not built in the stage
        bool refused = false; // the job refuses once every item is in place
    };
    const Case cases[] = {
        {"second of two files", {"tvacc2.fdb", "tvacc2.ini"}, false, 2, {}},
        {"folder after a file", {"tvacc2.ini", "0002"}, false, 2, {}},
        {"folder after a file, no exchange", {"tvacc2.ini", "0002"}, true, 2, {}},
        {"file after a folder", {"0002", "tvacc2.fdb"}, false, 2, {}},
        {"new name after a file", {"tvacc2.fdb", "fresh.fdb"}, false, 2, {}},
        {"an item missing", {"tvacc2.fdb", "tvacc2.ini"}, false, 0, QStringLiteral("tvacc2.ini")},
        {"a file, refused in place", {"tvacc2.fdb"}, false, 0, {}, true},
        {"a file and a folder, refused in place", {"tvacc2.ini", "0002"}, false, 0, {}, true},
        {"a file and a folder, no exchange, refused in place", {"tvacc2.ini", "0002"}, true, 0, {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(path("d")).removeRecursively();
        old();
        int swaps = 0;
        SetFileReplaceHookForTests([&](TFileReplaceStep AStep, const QString &) {
            if (AStep == TFileReplaceStep::Exchange && c.exchangeRefused)
                return EINVAL;
            return AStep == TFileReplaceStep::Place && ++swaps == c.failAt ? EIO : 0;
        });
        {
            TReplaceStage stage(path("d"), c.items);
            ASSERT_EQ(stage.Make(), 0);
            QStringList built = c.items;
            built.removeAll(c.missing);
            build(stage, built);
            int asked = 0;
            const auto keep = [&] {
                ++asked;
                for (const QString &item : c.items)
                    EXPECT_EQ(contentOf(item), newOf(item)) << item.toStdString();
                return false;
            };
            if (c.refused)
                EXPECT_EQ(stage.Commit(keep), EBUSY);
            else
                EXPECT_NE(stage.Commit(), 0);
            EXPECT_EQ(asked, c.refused ? 1 : 0);
            EXPECT_FALSE(stage.Committed());
        }
        EXPECT_EQ(tree(), oldTree());
        for (const QString &item : c.items)
            EXPECT_EQ(contentOf(item), oldOf(item)) << item.toStdString();
        // Nothing decided is left for a look to finish either.
        FinishLeftReplacements(path("d"));
        EXPECT_EQ(tree(), oldTree());
    }
}

// A commit that keeps the old items (a job's list rows are committed after
// it): Finish() then lets them go, or Undo() puts them back; a job killed in
// between is finished by the look, as after a commit.
TEST_F(FileReplaceTest, ACommitKeepingTheOldItemsIsFinishedUndoneOrLookedAt)
{
    enum class Then { Finish, Undo, Killed };
    for (const ItemsCase &c : ItemCases) {
        for (const Then then : {Then::Finish, Then::Undo, Then::Killed}) {
            SCOPED_TRACE(std::string(c.name) + (then == Then::Finish ? ", finished" : then == Then::Undo ? ", undone" : ", killed"));
            QDir(path("d")).removeRecursively();
            old();
            const QStringList before = tree();
            const pid_t child = then == Then::Killed ? ::fork() : 0;
            ASSERT_GE(child, 0);
            if (then != Then::Killed || child == 0) {
                refuseExchange(c.exchangeRefused);
                TReplaceStage stage(path("d"), c.items);
                ASSERT_EQ(stage.Make(), 0);
                build(stage, c.items);
                ASSERT_EQ(stage.CommitKeepingOld(), 0);
                if (then == Then::Killed)
                    ::_exit(0); // nothing of the job's endings runs
                EXPECT_TRUE(stage.Committed());
                for (const QString &item : c.items)
                    EXPECT_EQ(contentOf(item), newOf(item)) << item.toStdString();
                if (then == Then::Undo) {
                    ASSERT_EQ(stage.Undo(), 0);
                    EXPECT_FALSE(stage.Committed());
                    for (const QString &item : c.items)
                        EXPECT_EQ(contentOf(item), oldOf(item)) << item.toStdString();
                } else {
                    stage.Finish();
                }
            } else {
                int status = 0;
                ASSERT_EQ(::waitpid(child, &status, 0), child);
                ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
                EXPECT_FALSE(QDir(path("d")).entryList({QStringLiteral("~*")}, QDir::AllEntries | QDir::Hidden).isEmpty());
            }
            FinishLeftReplacements(path("d"));
            for (const QString &item : c.items)
                EXPECT_EQ(contentOf(item), then == Then::Undo ? oldOf(item) : newOf(item)) << item.toStdString();
            EXPECT_EQ(read(path("d/other")), "stays");
            if (then == Then::Undo) {
                EXPECT_EQ(tree(), before);
            }
            EXPECT_TRUE(QDir(path("d")).entryList({QStringLiteral("~*")}, QDir::AllEntries | QDir::Hidden).isEmpty())
                << tree().join(QLatin1Char(' ')).toStdString();
        }
    }
}

// A job killed at any point of its commit: the look finds the old items when
// the record was not written yet, the new ones once it was, and nothing of the
// job beside them. A job that runs is left alone.
TEST_F(FileReplaceTest, TheLookFinishesWhatAKilledReplacementLeft)
{
    struct Case {
        const char *name;
        QStringList items;
        bool exchangeRefused;
        int killBeforeSwap; // killed before the swap of this item (1-based); 0: before the commit
        bool fresh;         // the look finds the new items
    };
    const Case cases[] = {
        {"before the commit", {"tvacc2.fdb", "tvacc2.ini"}, false, 0, false},
        {"before the first swap", {"tvacc2.fdb", "tvacc2.ini"}, false, 1, true},
        {"between two files", {"tvacc2.fdb", "tvacc2.ini"}, false, 2, true},
        {"between a file and a folder", {"tvacc2.ini", "0002"}, false, 2, true},
        {"between a file and a folder, no exchange", {"tvacc2.ini", "0002"}, true, 2, true},
        {"after a folder, no exchange", {"0002", "tvacc2.fdb"}, true, 2, true},
        {"a new name, before its swap", {"fresh.fdb"}, false, 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(path("d")).removeRecursively();
        old();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int swaps = 0;
            SetFileReplaceHookForTests([&](TFileReplaceStep AStep, const QString &) {
                if (AStep == TFileReplaceStep::Exchange && c.exchangeRefused)
                    return EINVAL;
                if (AStep == TFileReplaceStep::Place && ++swaps == c.killBeforeSwap)
                    ::_exit(0);
                return 0;
            });
            TReplaceStage stage(path("d"), c.items);
            if (stage.Make() != 0)
                ::_exit(2);
            build(stage, c.items);
            if (c.killBeforeSwap == 0)
                ::_exit(0);
            stage.Commit();
            ::_exit(3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_FALSE(QDir(path("d")).entryList({QStringLiteral("~*")}, QDir::AllEntries | QDir::Hidden).isEmpty())
            << "the killed job left its stage";
        // A look at another item leaves it.
        FinishLeftReplacements(path("d"), QStringLiteral("unrelated"));
        EXPECT_FALSE(QDir(path("d")).entryList({QStringLiteral("~*")}, QDir::AllEntries | QDir::Hidden).isEmpty());
        FinishLeftReplacements(path("d"));
        for (const QString &item : c.items)
            EXPECT_EQ(contentOf(item), c.fresh ? newOf(item) : oldOf(item)) << item.toStdString();
        EXPECT_EQ(read(path("d/other")), "stays");
        EXPECT_TRUE(QDir(path("d")).entryList({QStringLiteral("~*")}, QDir::AllEntries | QDir::Hidden).isEmpty())
            << tree().join(QLatin1Char(' ')).toStdString();
    }
    // A running job's stage is its own.
    QDir(path("d")).removeRecursively();
    old();
    TReplaceStage running(path("d"), {QStringLiteral("tvacc2.fdb")});
    ASSERT_EQ(running.Make(), 0);
    build(running, {QStringLiteral("tvacc2.fdb")});
    FinishLeftReplacements(path("d"));
    EXPECT_EQ(read(running.Item(QStringLiteral("tvacc2.fdb"))), "new tvacc2.fdb");
    ASSERT_EQ(running.Commit(), 0);
    EXPECT_EQ(read(path("d/tvacc2.fdb")), "new tvacc2.fdb");
}

// A copy's part goes at the next look only when no copy writes it.
TEST_F(FileReplaceTest, TheLookRemovesOnlyPartsNobodyWrites)
{
    old();
    const QString dead = path("d/~tvacc2.fdb.~cp_dead1");
    const QString live = path("d/~tvacc2.fdb.~cp_live1");
    const QString lookalike = path("d/~tvacc2.fdb.~cp_"); // no tail: no part of ours
    write(dead, "half");
    write(live, "half");
    write(lookalike, "keep");
    QFile held(live);
    ASSERT_TRUE(held.open(QIODevice::ReadOnly));
    ASSERT_EQ(::flock(held.handle(), LOCK_EX | LOCK_NB), 0);
    FinishLeftReplacements(path("d"), QStringLiteral("other"));
    EXPECT_TRUE(QFileInfo::exists(dead)) << "a part of another item";
    FinishLeftReplacements(path("d"));
    EXPECT_FALSE(QFileInfo::exists(dead));
    EXPECT_TRUE(QFileInfo::exists(live));
    EXPECT_TRUE(QFileInfo::exists(lookalike));
    held.close();
    FinishLeftReplacements(path("d"));
    EXPECT_FALSE(QFileInfo::exists(live));
}

TEST_F(FileReplaceTest, WorkNamesAreNeverDataNames)
{
    struct Case {
        const char *name;
        bool work;
    };
    const Case cases[] = {
        {"~tvacc2.fdb.~sw_1x2y", true},  {"~0002.~sw_abc", true},      {"~0002.~sw_abc.lock", true},
        {"~tvacc2.fdb.~sw_", true},      {"~tvacc2.fdb.~cp_9z", true}, {"0002", false},
        {"tvacc2.fdb", false},           {"0002.cp_", false},          {"~tvacc2.rs_.lock", false},
        {"tvacc2.fdb.~sw_1", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsReplaceWorkName(QString::fromLatin1(c.name)), c.work) << c.name;
}

// The folders no scan takes for a data set, a branch or an area: every work
// name of this program, and the copies an older one kept beside a data set.
TEST_F(FileReplaceTest, WorkFoldersAreNeverDataSets)
{
    struct Case {
        const char *name;
        bool work;
    };
    const Case cases[] = {
        {"~0002.~sw_abc", true}, {"~wp_1x2y", true},  {"~rcv", true},      {"0002.cp_", true},
        {"0002.ol_", true},      {"sv0005.bad", true}, {"0002", false},    {"sv0005", false},
        {"001", false},          {".cp_", false},      {"a.cp_x", false},  {"TAVRELZAIMU_BACKUP", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsWorkFolderName(QString::fromLatin1(c.name)), c.work) << c.name;
}

// A copy onto a file others share keeps that file's mode and group (a copy
// of a data set's file onto the group's one); onto a new name it has the
// source's mode. WriteFileReplacing goes the same way, Windows form mapped.
TEST_F(FileReplaceTest, ACopyKeepsTheModeAndGroupOfTheFileItReplaces)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "files of other groups need root";
    const gid_t shared = 65531;
    const auto statOf = [](const QString &APath) {
        struct stat st {};
        ::stat(QFile::encodeName(APath).constData(), &st);
        return std::make_pair(st.st_gid, int(st.st_mode & 07777));
    };
    write(path("src/tvacc2.fdb"), "new db");
    ASSERT_EQ(::chmod(QFile::encodeName(path("src/tvacc2.fdb")).constData(), 0600), 0);
    write(path("d/tvacc2.fdb"), "old db");
    ASSERT_EQ(::chown(QFile::encodeName(path("d/tvacc2.fdb")).constData(), uid_t(-1), shared), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path("d/tvacc2.fdb")).constData(), 0660), 0);
    EXPECT_EQ(CopyFileReplacing(path("src/tvacc2.fdb"), path("d/tvacc2.fdb")), 0);
    EXPECT_EQ(read(path("d/tvacc2.fdb")), QByteArray("new db"));
    EXPECT_EQ(statOf(path("d/tvacc2.fdb")), std::make_pair(shared, 0660));
    EXPECT_EQ(CopyFileReplacing(path("src/tvacc2.fdb"), path("d/new.fdb")), 0);
    EXPECT_EQ(statOf(path("d/new.fdb")), std::make_pair(::getegid(), 0600));

    PathMap::setMapping(QStringLiteral("X:"), path("d"));
    EXPECT_EQ(WriteFileReplacing(QStringLiteral("X:\\tvacc2.fdb"), "written"), 0);
    EXPECT_EQ(read(path("d/tvacc2.fdb")), QByteArray("written"));
    EXPECT_EQ(statOf(path("d/tvacc2.fdb")), std::make_pair(shared, 0660));
    EXPECT_EQ(tree(), (QStringList{"new.fdb", "tvacc2.fdb"}));
}

} // namespace
