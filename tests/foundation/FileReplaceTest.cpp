// The replacement of files and folders through a stage beside them, and the
// look that finishes what a killed one left.
#include "CrashSteps.h"

#include "foundation/FileReplace.h"
#include "foundation/GlobalRecords.h"
#include "platform/os/PathMap.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <sys/file.h>
#include <sys/resource.h>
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

    QString path(const QString &ARel) const { return QDir(m_base).filePath(ARel); }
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
    // An item named with a digit first is a folder (a data set's), else a file.
    static bool isFolder(const QString &AItem) { return AItem.at(0).isDigit(); }
    // Builds the new items of AItems in the stage.
    void build(TReplaceStage &AStage, const QStringList &AItems)
    {
        for (const QString &item : AItems) {
            if (isFolder(item))
                write(AStage.Item(item) + QStringLiteral("/tvacc2.fdb"), "new folder");
            else
                write(AStage.Item(item), "new " + item.toUtf8());
        }
    }
    QByteArray contentOf(const QString &AItem) const
    {
        return isFolder(AItem) ? read(path("d/" + AItem + "/tvacc2.fdb")) : read(path("d/" + AItem));
    }
    static QByteArray newOf(const QString &AItem)
    {
        return isFolder(AItem) ? QByteArray("new folder") : "new " + AItem.toUtf8();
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

    // The items all old or all new, each whole; true when new.
    bool expectOldOrNew(const QStringList &AItems) const
    {
        const bool fresh = contentOf(AItems.first()) == newOf(AItems.first());
        for (const QString &item : AItems)
            EXPECT_EQ(contentOf(item), fresh ? newOf(item) : oldOf(item)) << item.toStdString();
        EXPECT_EQ(read(path("d/other")), "stays");
        return fresh;
    }
    // Nothing of a job in the folder: no stage, mark, part, nor token.
    void expectNothingLeft() const
    {
        for (const QString &name : tree())
            EXPECT_FALSE(name.contains(QLatin1Char('~'))) << name.toStdString() << " left";
    }

    QTemporaryDir m_dir;
    QString m_base = m_dir.path();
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
            EXPECT_FALSE(stage.CommitLeftToLook()) << "undone, yet said to be finished later";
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
        {"tvacc2.fdb.~sw_1", false},     {"~0002.~sw_abc.new", true},  {"0002.~sw_abc.new", false},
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

// ------------------------------------------------- a kill at any file step

// Set in a child: the folder it works in ("d" in it), its job and its items.
const char *FrDir = "TV_FILEREPLACE_DIR";
const char *FrJob = "TV_FILEREPLACE_JOB";
const char *FrItems = "TV_FILEREPLACE_ITEMS";
// The child makes this file when its undo is about to begin: a kill at the
// step after it meets the undo (recorded in between).
const char *FrUndoBegins = "undo-begins";

// The job, killed by the crash-step library where its case says: "commit",
// "undo" (after a commit that kept the old items), "refused" (the job's last
// word refuses the new items) or "failed" (the last item cannot be put in place).
TEST_F(FileReplaceTest, KilledJobChild)
{
    TV_CRASHSTEP_CHILD_ONLY();
    m_base = qEnvironmentVariable(FrDir);
    const QString job = qEnvironmentVariable(FrJob);
    const QStringList items = qEnvironmentVariable(FrItems).split(QLatin1Char(','));
    const auto undoBegins = [&] { write(path(FrUndoBegins), ""); };
    int places = 0;
    TFileReplaceHookForTests hook([&](TFileReplaceStep AStep, const QString &) {
        if (job == QLatin1String("failed") && AStep == TFileReplaceStep::Place && ++places == items.size()) {
            undoBegins();
            return EIO;
        }
        return 0;
    });
    TReplaceStage stage(path("d"), items);
    ASSERT_EQ(stage.Make(), 0);
    build(stage, items);
    if (job == QLatin1String("commit")) {
        ASSERT_EQ(stage.Commit(), 0);
    } else if (job == QLatin1String("refused")) {
        ASSERT_EQ(stage.Commit([&] {
            undoBegins();
            return false;
        }),
                  EBUSY);
    } else if (job == QLatin1String("undo")) {
        ASSERT_EQ(stage.CommitKeepingOld(), 0);
        undoBegins();
        ASSERT_EQ(stage.Undo(), 0);
    } else {
        ASSERT_EQ(stage.Commit(), EIO);
    }
}

// A job killed right before and right after each of its file steps, on a
// file system that can exchange two names and make a second name of a file
// and on one that cannot (a network share): the look, run on a copy of the
// folder (other inode numbers, as after a remount or on another computer),
// finds every item old or every item new, each whole, and nothing of the job
// beside them; once the undo has begun, the old ones.
TEST_F(FileReplaceTest, AKillAtAnyStepLeavesTheOldOrTheNewItemsWholeWhereverTheLookRuns)
{
    struct Case {
        const char *job;
        QStringList items;
    };
    const Case cases[] = {
        {"commit", {"tvacc2.ini", "0002"}}, {"commit", {"0003", "fresh.fdb"}}, {"undo", {"tvacc2.ini", "0002"}},
        {"undo", {"0003", "fresh.fdb"}},    {"refused", {"0002"}},            {"failed", {"tvacc2.ini", "0002"}},
    };
    for (const bool plain : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.job) + " " + c.items.join(QLatin1Char(',')).toStdString()
                         + (plain ? ", no exchange, no links" : ""));
            QTemporaryDir places(CrashPlacesBase() + QStringLiteral("/file-replace-XXXXXX"));
            ASSERT_TRUE(places.isValid());
            const auto prepared = [&](const QString &AName) {
                m_base = places.filePath(AName);
                old();
                return m_base;
            };
            const auto childIn = [&](const QString &ADir) {
                TCrashChild child{QStringLiteral("FileReplaceTest.KilledJobChild"),
                                  {ADir},
                                  {{QString::fromLatin1(FrDir), ADir},
                                   {QString::fromLatin1(FrJob), QString::fromLatin1(c.job)},
                                   {QString::fromLatin1(FrItems), c.items.join(QLatin1Char(','))}}};
                child.PlainFs = plain;
                return child;
            };
            const QList<TCrashStep> steps = CrashStepsOf(childIn(prepared(QStringLiteral("ref"))));
            ASSERT_FALSE(steps.isEmpty());
            int undoStep = 0;
            for (const TCrashStep &step : steps)
                if (step.Op == QLatin1String("create") && step.Path.endsWith(QLatin1String(FrUndoBegins)))
                    undoStep = step.Number;
            ASSERT_EQ(undoStep != 0, QLatin1String(c.job) != QLatin1String("commit"));
            // Under CI the places at the commit's first step (it makes the
            // token in a new folder, or the old folder in the stage; before
            // it the stage alone changes) and at each rename and link after.
            int commitStep = 0;
            for (const TCrashStep &step : steps)
                if (!commitStep && (step.Path.endsWith(QStringLiteral(".new")) || step.Path.endsWith(QStringLiteral("/~old"))))
                    commitStep = step.Number;
            ASSERT_NE(commitStep, 0);
            QList<TCrashPoint> points = CrashPoints(steps);
            if (!CrashEveryPlace())
                points.removeIf([&](const TCrashPoint &p) {
                    const QString &op = steps.at(p.Step - 1).Op;
                    return p.Step < commitStep
                           || (p.Step > commitStep && op != QLatin1String("rename") && op != QLatin1String("link"));
                });
            QList<TCrashChild> children;
            for (const TCrashPoint &p : points)
                children << childIn(prepared(p.Name())).killedAt(p);
            const QList<TCrashRun> runs = RunCrashChildren(children);
            for (qsizetype i = 0; i < runs.size(); ++i) {
                SCOPED_TRACE(runs[i].Child.pointText(steps).toStdString());
                ExpectKilledAt(runs[i], steps);
                const QString killed = places.filePath(points[i].Name());
                const QString moved = killed + QStringLiteral("-moved");
                ASSERT_TRUE(CopyAsMounted(killed, moved));
                m_base = moved;
                EXPECT_EQ(FinishLeftReplacements(path("d")), QStringList());
                const bool fresh = expectOldOrNew(c.items);
                if (undoStep && points[i].Step > undoStep) {
                    EXPECT_FALSE(fresh) << "an undo finished as a commit";
                }
                expectNothingLeft();
            }
        }
    }
}

// What cannot be put back stays whole in the stage with its mark, whether
// the commit's failure path, Undo() or a look meets it: the look keeps it and
// names it while it cannot finish, and finishes the undo once it can.
TEST_F(FileReplaceTest, WhatCannotGoBackStaysWithItsMarkUntilALookPutsItBack)
{
    struct Case {
        const char *name;
        QStringList items;
        bool plain;  // no exchange, no second names
        bool undo;   // Undo() after a commit that kept the old items; else a later item fails
    };
    const Case cases[] = {
        {"a file, then a folder that fails", {"tvacc2.ini", "0002"}, false, false},
        {"a file, then a folder that fails, no exchange, no links", {"tvacc2.ini", "0002"}, true, false},
        {"a folder, then a file that fails, no exchange, no links", {"0002", "tvacc2.fdb"}, true, false},
        {"a file and a folder undone", {"tvacc2.ini", "0002"}, false, true},
        {"a new folder and a file undone, no exchange, no links", {"0003", "tvacc2.fdb"}, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(path("d")).removeRecursively();
        old();
        bool refuseBack = true;
        int places = 0;
        TFileReplaceHookForTests hook([&](TFileReplaceStep AStep, const QString &) {
            if (c.plain && (AStep == TFileReplaceStep::Exchange || AStep == TFileReplaceStep::Link))
                return AStep == TFileReplaceStep::Link ? EPERM : EINVAL;
            if (AStep == TFileReplaceStep::Place && !c.undo && ++places == c.items.size())
                return EIO;
            return AStep == TFileReplaceStep::PutBack && refuseBack ? EACCES : 0;
        });
        {
            TReplaceStage stage(path("d"), c.items);
            ASSERT_EQ(stage.Make(), 0);
            build(stage, c.items);
            if (c.undo) {
                ASSERT_EQ(stage.CommitKeepingOld(), 0);
                EXPECT_EQ(stage.Undo(), EACCES);
            } else {
                EXPECT_EQ(stage.Commit(), EIO);
            }
            EXPECT_FALSE(stage.Made());
            // Recorded as an undo: the look puts the old items back.
            EXPECT_FALSE(stage.CommitLeftToLook());
        }
        const QStringList stages = QDir(path("d")).entryList({QStringLiteral("~*")}, QDir::AllEntries | QDir::Hidden);
        ASSERT_EQ(stages.size(), 2) << tree().join(QLatin1Char(' ')).toStdString();
        const QString kept = path("d/") + stages.first();
        EXPECT_EQ(kept + QStringLiteral(".lock"), path("d/") + stages.last());
        // The look keeps it whole, and says where, while nothing can go back.
        const QStringList before = tree();
        EXPECT_EQ(FinishLeftReplacements(path("d")), QStringList{kept});
        EXPECT_EQ(tree(), before);
        EXPECT_NE(KeptReplacementsText({kept}).indexOf(kept), -1);
        refuseBack = false;
        EXPECT_EQ(FinishLeftReplacements(path("d")), QStringList());
        for (const QString &item : c.items)
            EXPECT_EQ(contentOf(item), oldOf(item)) << item.toStdString();
        EXPECT_EQ(read(path("d/other")), "stays");
        expectNothingLeft();
    }
}

// A look that cannot finish a decided replacement (an item it cannot put in
// place, a record it cannot tell by) keeps the stage and its mark whole and
// names it; an older program's record is finished where its numbers still
// name the new items, and kept where they do not.
TEST_F(FileReplaceTest, TheLookKeepsWhatItCannotFinishAndSaysWhere)
{
    enum class Record { Killed, LegacyMatching, LegacyStale, Unreadable };
    for (const Record r : {Record::Killed, Record::LegacyMatching, Record::LegacyStale, Record::Unreadable}) {
        SCOPED_TRACE(int(r));
        QDir(path("d")).removeRecursively();
        old();
        const QStringList items{QStringLiteral("tvacc2.ini"), QStringLiteral("0002")};
        QString stage;
        if (r == Record::Killed) {
            // Killed before its second item went in place.
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                int places = 0;
                SetFileReplaceHookForTests([&](TFileReplaceStep AStep, const QString &) {
                    if (AStep == TFileReplaceStep::Place && ++places == 2)
                        ::_exit(0);
                    return 0;
                });
                TReplaceStage s(path("d"), items);
                if (s.Make() != 0)
                    ::_exit(2);
                build(s, items);
                s.Commit();
                ::_exit(3);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            stage = path("d/") + QDir(path("d")).entryList({QStringLiteral("~*.~sw_*")}, QDir::Dirs | QDir::Hidden).value(0);
        } else {
            // A stage as an older program left it (killed after its record),
            // the record naming the new items by the numbers they had (or a
            // text nothing can read).
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                TReplaceStage s(path("d"), items);
                if (s.Make() != 0)
                    ::_exit(2);
                build(s, items);
                ::_exit(0);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            stage = path("d/") + QDir(path("d")).entryList({QStringLiteral("~*.~sw_*")}, QDir::Dirs | QDir::Hidden).value(0);
            QByteArray text;
            for (const QString &item : items) {
                struct stat st {};
                ASSERT_EQ(::lstat(QFile::encodeName(stage + QLatin1Char('/') + item).constData(), &st), 0);
                text += item.toUtf8() + '\t' + QByteArray::number(quint64(st.st_dev) + (r == Record::LegacyStale ? 1 : 0))
                        + '\t' + QByteArray::number(quint64(st.st_ino)) + '\n';
            }
            if (r == Record::Unreadable)
                text = "tvacc2.ini\tx\n";
            write(stage + QStringLiteral(".lock"), text + "end\n");
        }
        ASSERT_TRUE(QFileInfo(stage).isDir());
        bool refusePlace = r == Record::Killed;
        TFileReplaceHookForTests hook([&](TFileReplaceStep AStep, const QString &) {
            return AStep == TFileReplaceStep::Place && refusePlace ? EACCES : 0;
        });
        const QStringList before = tree();
        if (r == Record::LegacyMatching) {
            EXPECT_EQ(FinishLeftReplacements(path("d")), QStringList());
            for (const QString &item : items)
                EXPECT_EQ(contentOf(item), newOf(item)) << item.toStdString();
            expectNothingLeft();
            continue;
        }
        EXPECT_EQ(FinishLeftReplacements(path("d")), QStringList{stage});
        EXPECT_EQ(tree(), before);
        if (r != Record::Killed)
            continue;
        refusePlace = false;
        EXPECT_EQ(FinishLeftReplacements(path("d")), QStringList());
        for (const QString &item : items)
            EXPECT_EQ(contentOf(item), newOf(item)) << item.toStdString();
        expectNothingLeft();
    }
}

// An undo whose line cannot be written to the record (a file-size limit at
// the mark stands for a full disk; the line not written at all, or half) does
// not begin: the caller is told, the new items stay in place, the record is
// as it was and stays with its stage, and the next look finishes the commit.
// Undone all the same, a kill during the undo would have the look finish a
// half undone replacement as a commit.
TEST_F(FileReplaceTest, AnUndoWhoseLineCannotBeWrittenDoesNotBegin)
{
    enum class Road { Undo, Refused, LaterItemFails };
    const struct {
        const char *name;
        Road road;
        int room; // bytes the mark may still grow by
    } cases[] = {
        {"Undo() after a commit that kept the old items", Road::Undo, 0},
        {"Undo(), half the line written", Road::Undo, 2},
        {"a commit refused once every item is in place", Road::Refused, 0},
        {"a later item that cannot go in place", Road::LaterItemFails, 0},
    };
    const QStringList items{QStringLiteral("tvacc2.ini"), QStringLiteral("0002")};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(path("d")).removeRecursively();
        old();
        QString mark;
        QByteArray record;
        struct rlimit unlimited {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &unlimited), 0);
        std::signal(SIGXFSZ, SIG_IGN);
        // From here the mark cannot grow beyond c.room bytes.
        const auto fillDisk = [&] {
            record = read(mark);
            struct rlimit limited = unlimited;
            limited.rlim_cur = rlim_t(record.size() + c.room);
            ::setrlimit(RLIMIT_FSIZE, &limited);
        };
        int places = 0;
        TFileReplaceHookForTests hook([&](TFileReplaceStep AStep, const QString &) {
            if (c.road == Road::LaterItemFails && AStep == TFileReplaceStep::Place && ++places == 2) {
                fillDisk();
                return EIO;
            }
            return 0;
        });
        int err = 0;
        {
            TReplaceStage stage(path("d"), items);
            ASSERT_EQ(stage.Make(), 0);
            mark = path("d/") + QFileInfo(stage.Folder()).fileName() + QStringLiteral(".lock");
            build(stage, items);
            switch (c.road) {
            case Road::Undo:
                ASSERT_EQ(stage.CommitKeepingOld(), 0);
                fillDisk();
                err = stage.Undo();
                break;
            case Road::Refused:
                err = stage.Commit([&] {
                    fillDisk();
                    return false;
                });
                break;
            case Road::LaterItemFails:
                err = stage.Commit();
                break;
            }
            ::setrlimit(RLIMIT_FSIZE, &unlimited);
            EXPECT_FALSE(stage.Made());
            // The caller is told: the look completes the commit.
            EXPECT_TRUE(stage.CommitLeftToLook());
        }
        std::signal(SIGXFSZ, SIG_DFL);
        EXPECT_EQ(err, c.road == Road::LaterItemFails ? EIO : EFBIG);
        ASSERT_FALSE(record.isEmpty());
        EXPECT_EQ(read(mark), record) << "the record changed";
        EXPECT_EQ(contentOf(items.first()), newOf(items.first())) << "the undo began";
        if (c.road != Road::LaterItemFails) {
            EXPECT_EQ(contentOf(items.last()), newOf(items.last())) << "the undo began";
        }
        EXPECT_EQ(FinishLeftReplacements(path("d")), QStringList());
        EXPECT_TRUE(expectOldOrNew(items)) << "the look undid a recorded commit";
        expectNothingLeft();
    }
}

// A record that does not fit on the disk fails the commit with the disk's
// error before anything is decided: the targets as they were, nothing left.
TEST_F(FileReplaceTest, ARecordThatDoesNotFitFailsTheCommitWithTheDisksError)
{
    for (const int err : {ENOSPC, EDQUOT}) {
        QDir(path("d")).removeRecursively();
        old();
        TFileReplaceHookForTests hook(
            [err](TFileReplaceStep AStep, const QString &) { return AStep == TFileReplaceStep::Record ? err : 0; });
        {
            TReplaceStage stage(path("d"), {QStringLiteral("tvacc2.fdb"), QStringLiteral("0002")});
            ASSERT_EQ(stage.Make(), 0);
            build(stage, {QStringLiteral("tvacc2.fdb"), QStringLiteral("0002")});
            EXPECT_EQ(stage.Commit(), err);
        }
        EXPECT_EQ(tree(), oldTree());
        EXPECT_EQ(FinishLeftReplacements(path("d")), QStringList());
        EXPECT_EQ(tree(), oldTree());
    }
}

} // namespace
