// The jobs' places in the shared work folder: what the clean-up at a job's
// start takes and what it leaves, and places made at the same time.
#include "foundation/WorkPlace.h"
#include "foundation/GlobalRecords.h"
#include "platform/os/InstanceLock.h"
#include "platform/os/PathMap.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

class WorkPlaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        resetGlobals();
        PathMap::clear();
        // As the program sees it: the installation's work folder on a mapped drive.
        PathMap::setMapping(QStringLiteral("W:"), m_dir.path());
        SystemDef.APPTEMP = Work;
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("temp")));
    }
    void TearDown() override
    {
        resetGlobals();
        PathMap::clear();
    }

    QString local(const QString &AName) const { return m_dir.filePath(QStringLiteral("temp/") + AName); }
    void write(const QString &AName) const
    {
        QDir().mkpath(QFileInfo(local(AName)).absolutePath());
        QFile f(local(AName));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("job");
    }
    // Everything below AName (itself last) last written ADays ago.
    void age(const QString &AName, int ADays) const
    {
        const QString top = local(AName);
        QStringList paths;
        QDirIterator it(top, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            paths.prepend(it.next()); // inner ones first: their change would touch their folder
        paths << top;
        const time_t when = QDateTime::currentDateTime().addDays(-ADays).toSecsSinceEpoch();
        for (const QString &p : paths) {
            const struct timespec times[2] = {{when, 0}, {when, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(p).constData(), times, AT_SYMLINK_NOFOLLOW), 0)
                << p.toStdString();
        }
    }
    bool there(const QString &AName) const
    {
        const QFileInfo fi(local(AName));
        return fi.exists() || fi.isSymLink();
    }

    static inline const QString Work = QStringLiteral("W:\\temp");
    QTemporaryDir m_dir;
};

// The name of a place in the work folder's own form, as it is in the folder.
QString placeName(const TWorkPlace &APlace)
{
    return APlace.Folder().section(QLatin1Char('\\'), -1);
}

} // namespace

TEST_F(WorkPlaceTest, TheCleanUpTakesOnlyWhatEndedJobsLeft)
{
    // What each case leaves in the work folder (the names it made there).
    struct Case {
        const char *name;
        std::function<QStringList()> make;
        bool stays;
        bool running = false; // a job holds it: it goes once the job ended
    };
    std::vector<std::unique_ptr<TWorkPlace>> running;
    std::vector<std::unique_ptr<TFileLock>> holders;
    // A place whose mark a lock other than the cleaner's holds: another
    // program's (flock locks belong to an open file, so one here conflicts).
    const auto heldPlace = [&](const QString &AName, int ADays) {
        write(AName + QStringLiteral("/tvacc2.fb_"));
        holders.push_back(std::make_unique<TFileLock>(local(AName + QStringLiteral(".lock"))));
        EXPECT_EQ(holders.back()->acquire(TFileLock::Open::New), TFileLock::Result::Taken);
        age(AName, ADays);
        return QStringList{AName, AName + QStringLiteral(".lock")};
    };
    const auto endedPlace = [&](const QString &AName, int ADays) {
        write(AName + QStringLiteral("/tvacc2.fdb"));
        write(AName + QStringLiteral(".lock"));
        age(AName, ADays);
        return QStringList{AName, AName + QStringLiteral(".lock")};
    };
    const auto keptPlace = [&](int ADays, bool AFreshFile) {
        auto place = std::make_unique<TWorkPlace>(Work);
        EXPECT_EQ(place->Make(), 0);
        const QString name = placeName(*place);
        write(name + QStringLiteral("/dataup.fbk"));
        place->Keep();
        age(name, ADays);
        if (AFreshFile)
            write(name + QStringLiteral("/dataup.fbk"));
        return QStringList{name};
    };
    // What a job killed after KeepIfKilled leaves: its record in the place,
    // its mark free.
    const auto killedKept = [&](const QString &AName, int ADays) {
        write(AName + QStringLiteral("/dataup.fbk"));
        write(AName + QStringLiteral("/~kept"));
        write(AName + QStringLiteral(".lock"));
        age(AName, ADays);
        return QStringList{AName, AName + QStringLiteral(".lock"), AName + QStringLiteral("/dataup.fbk")};
    };
    const auto legacy = [&](const QString &AName, int ADays) {
        write(AName);
        age(AName, ADays);
        return QStringList{AName};
    };
    const QList<Case> cases = {
        {"a running job's place, two days old",
         [&] {
             running.push_back(std::make_unique<TWorkPlace>(Work));
             EXPECT_EQ(running.back()->Make(), 0);
             const QString name = placeName(*running.back());
             write(name + QStringLiteral("/tvacc2.fbk"));
             age(name, 2);
             return QStringList{name, name + QStringLiteral(".lock"), name + QStringLiteral("/tvacc2.fbk")};
         },
         true, true},
        {"a place whose mark another program holds", [&] { return heldPlace(QStringLiteral("~wp_held"), 2); }, true,
         true},
        {"an ended job's place", [&] { return endedPlace(QStringLiteral("~wp_ended"), 0); }, false},
        {"a mark whose folder is gone", [&] { return legacy(QStringLiteral("~wp_nofolder.lock"), 0); }, false},
        {"a kept place, fresh", [&] { return keptPlace(0, false); }, true},
        {"a kept place, a day old", [&] { return keptPlace(2, false); }, true},
        {"a kept place with a fresh file in it", [&] { return keptPlace(2, true); }, true},
        {"a killed job's place with its record", [&] { return killedKept(QStringLiteral("~wp_killedkept"), 0); }, true},
        {"a killed job's place with its record, a day old",
         [&] { return killedKept(QStringLiteral("~wp_killedold"), 2); }, true},
        {"an earlier program's restore place, ended", [&] { return endedPlace(QStringLiteral("~rs_ended"), 0); },
         false},
        {"an earlier program's restore place, running", [&] { return heldPlace(QStringLiteral("~rs_held"), 2); }, true,
         true},
        {"tvacc2.fbk of an older program, fresh", [&] { return legacy(QStringLiteral("tvacc2.fbk"), 0); }, true},
        {"tvacc2.fdb of an older program, fresh", [&] { return legacy(QStringLiteral("tvacc2.fdb"), 0); }, true},
        {"tvacc2.ini of an older program, a day old", [&] { return legacy(QStringLiteral("tvacc2.ini"), 2); }, false},
        {"tvacc2.fb_ of an older program, fresh", [&] { return legacy(QStringLiteral("tvacc2.fb_"), 0); }, true},
        {"dataup.fbk of an older program, a day old", [&] { return legacy(QStringLiteral("dataup.fbk"), 2); }, true},
        {"cpacc.fbk3 of an older cloud receive, a day old", [&] { return legacy(QStringLiteral("cpacc.fbk3"), 2); },
         false},
        {"the receive folder, a day old",
         [&] {
             write(QStringLiteral("receive/tvacc2.fbk"));
             age(QStringLiteral("receive"), 2);
             return QStringList{QStringLiteral("receive")};
         },
         false},
        {"what no job of the program names", [&] { return legacy(QStringLiteral("notes.txt"), 2); }, true},
    };
    QList<QStringList> made;
    for (const Case &c : cases)
        made << c.make();
    ASSERT_FALSE(HasFailure());

    RemoveLeftWorkPlaces(Work);
    for (int i = 0; i < cases.size(); ++i)
        for (const QString &name : made[i])
            EXPECT_EQ(there(name), cases[i].stays) << cases[i].name << ": " << name.toStdString();

    // A receive folder written today stays while the day-old one went.
    write(QStringLiteral("receive/tvacc2.fbk"));
    RemoveLeftWorkPlaces(Work);
    EXPECT_TRUE(there(QStringLiteral("receive/tvacc2.fbk")));

    // The running jobs end: the places of those that did not take theirs along go next.
    running.clear();
    holders.clear();
    RemoveLeftWorkPlaces(Work);
    for (int i = 0; i < cases.size(); ++i) {
        if (!cases[i].running)
            continue;
        for (const QString &name : made[i])
            EXPECT_FALSE(there(name)) << cases[i].name << ": " << name.toStdString();
    }
}

// A place kept while a clean-up runs: the clean-up saw the mark, and the job
// keeps its place (the mark goes) before the clean-up opens it. The kept
// folder holds the only copy of a data set and stays; no mark comes back.
TEST_F(WorkPlaceTest, APlaceKeptWhileACleanUpLooksAtItStays)
{
    struct Case {
        const char *name;
        const char *step; // the clean-up's step on the mark just before which the job keeps its place
    };
    const QList<Case> cases = {
        {"kept before the clean-up opens the mark", "open"},
        {"kept between the clean-up's open and its lock", "lock"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TWorkPlace place(Work);
        ASSERT_EQ(place.Make(), 0);
        const QString name = placeName(place);
        write(name + QStringLiteral("/dataup.fbk"));
        const QString mark = local(name + QStringLiteral(".lock"));
        bool kept = false;
        SetFileLockFaultForTests([&](const char *AStep, const QString &APath) {
            if (!kept && QByteArray(AStep) == c.step && APath == mark) {
                kept = true;
                place.Keep();
            }
            return 0;
        });
        RemoveLeftWorkPlaces(Work);
        SetFileLockFaultForTests({});
        EXPECT_TRUE(kept);
        EXPECT_TRUE(QFileInfo(local(name + QStringLiteral("/dataup.fbk"))).isFile());
        EXPECT_FALSE(there(name + QStringLiteral(".lock")));
        // A later clean-up leaves it too.
        RemoveLeftWorkPlaces(Work);
        EXPECT_TRUE(QFileInfo(local(name + QStringLiteral("/dataup.fbk"))).isFile());
    }
}

TEST_F(WorkPlaceTest, PlacesMadeAtOnceAreApartAndGoWithTheirJobs)
{
    constexpr int Jobs = 8;
    std::vector<std::unique_ptr<TWorkPlace>> places;
    for (int i = 0; i < Jobs; ++i)
        places.push_back(std::make_unique<TWorkPlace>(Work));
    std::vector<int> results(Jobs, -1);
    {
        std::vector<std::thread> threads;
        for (int i = 0; i < Jobs; ++i)
            threads.emplace_back([&, i] { results[i] = places[i]->Make(); });
        for (std::thread &t : threads)
            t.join();
    }
    QStringList names;
    for (int i = 0; i < Jobs; ++i) {
        ASSERT_EQ(results[i], 0) << i;
        ASSERT_TRUE(places[i]->Made());
        const QString name = placeName(*places[i]);
        EXPECT_TRUE(name.startsWith(QStringLiteral("~wp_"))) << name.toStdString();
        EXPECT_EQ(places[i]->File(QStringLiteral("tvacc2.fb_")),
                  Work + QLatin1Char('\\') + name + QStringLiteral("\\tvacc2.fb_"));
        EXPECT_TRUE(QFileInfo(local(name)).isDir());
        EXPECT_TRUE(QFileInfo(local(name + QStringLiteral(".lock"))).isFile());
        names << name;
    }
    names.removeDuplicates();
    EXPECT_EQ(names.size(), Jobs);

    // Another job's start leaves every running place; each goes with its job.
    RemoveLeftWorkPlaces(Work);
    for (const QString &name : names)
        EXPECT_TRUE(QFileInfo(local(name)).isDir()) << name.toStdString();
    for (int i = 0; i < Jobs; ++i) {
        write(names[i] + QStringLiteral("/tvacc2.fbk"));
        places[i].reset();
        EXPECT_FALSE(there(names[i])) << names[i].toStdString();
        EXPECT_FALSE(there(names[i] + QStringLiteral(".lock"))) << names[i].toStdString();
    }
    EXPECT_TRUE(QDir(local(QString())).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));

    // A work folder that is not there yet is made with the place.
    {
        TWorkPlace first(QStringLiteral("W:\\missing\\temp"));
        ASSERT_EQ(first.Make(), 0);
        EXPECT_TRUE(QFileInfo(PathMap::toLocal(first.Folder())).isDir());
    }
    EXPECT_TRUE(QFileInfo(m_dir.filePath(QStringLiteral("missing/temp"))).isDir());

    // A drive without a mapping: refused, and nothing made under the working folder.
    const QString cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
    TWorkPlace nowhere(QStringLiteral("X:\\temp"));
    const int err = nowhere.Make();
    QDir::setCurrent(cwd);
    EXPECT_EQ(err, ENOENT);
    EXPECT_FALSE(nowhere.Made());
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("X:"))));
}

// A place kept if its job is killed: its record makes every clean-up leave it
// once the mark is free; the job's own end takes it all; another job takes
// over only such a place, one at a time, and its end takes it too.
TEST_F(WorkPlaceTest, APlaceKeptIfKilledOutlivesOnlyAKilledJob)
{
    auto place = std::make_unique<TWorkPlace>(Work);
    ASSERT_EQ(place->Make(), 0);
    const QString name = placeName(*place);
    write(name + QStringLiteral("/dataup.fbk"));
    ASSERT_EQ(place->KeepIfKilled("record\n"), 0);
    EXPECT_EQ(QDir(local(name)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{"dataup.fbk", "~kept"}));
    EXPECT_TRUE(KeptPlacesOfKilledJobs(Work).isEmpty()) << "its job runs";
    // The job ends: all of it goes.
    place.reset();
    EXPECT_FALSE(there(name));
    EXPECT_FALSE(there(name + QStringLiteral(".lock")));

    // A killed job's: its mark free, the record in it.
    const QString killed = QStringLiteral("~wp_killed");
    write(killed + QStringLiteral("/dataup.fbk"));
    QFile record(local(killed + QStringLiteral("/~kept")));
    ASSERT_TRUE(record.open(QIODevice::WriteOnly));
    record.write("the record");
    record.close();
    write(killed + QStringLiteral(".lock"));
    // Neither an ended job's place without a record nor one kept for a box.
    write(QStringLiteral("~wp_ended/dataup.fbk"));
    write(QStringLiteral("~wp_ended.lock"));
    write(QStringLiteral("~wp_box/dataup.fbk"));
    write(QStringLiteral("~wp_box/~kept"));
    RemoveLeftWorkPlaces(Work);
    EXPECT_TRUE(there(killed + QStringLiteral("/dataup.fbk")));
    EXPECT_FALSE(there(QStringLiteral("~wp_ended")));
    const QList<TKeptPlace> kept = KeptPlacesOfKilledJobs(Work);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0].Folder, Work + QLatin1Char('\\') + killed);
    EXPECT_EQ(kept[0].Record, QByteArray("the record"));

    TWorkPlace box(Work);
    EXPECT_EQ(box.Adopt(Work + QStringLiteral("\\~wp_box")), ENOENT);
    auto adopter = std::make_unique<TWorkPlace>(Work);
    ASSERT_EQ(adopter->Adopt(kept[0].Folder), 0);
    EXPECT_EQ(adopter->File(QStringLiteral("dataup.fbk")), kept[0].Folder + QStringLiteral("\\dataup.fbk"));
    TWorkPlace second(Work);
    EXPECT_EQ(second.Adopt(kept[0].Folder), EBUSY);
    EXPECT_TRUE(KeptPlacesOfKilledJobs(Work).isEmpty()) << "taken over";
    RemoveLeftWorkPlaces(Work);
    EXPECT_TRUE(there(killed + QStringLiteral("/dataup.fbk")));
    adopter.reset();
    EXPECT_FALSE(there(killed));
    EXPECT_FALSE(there(killed + QStringLiteral(".lock")));
    EXPECT_TRUE(there(QStringLiteral("~wp_box/dataup.fbk")));
}
