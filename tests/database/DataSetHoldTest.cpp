// The hold on a live data set while a job makes its replacement: others read
// and never write, the job's backup still reads, a write pending or another
// program's engine keeps it from being had, and the attachments it tells.
#include "DataModuleFixture.h"
#include "OtherWriter.h"
#include "SecondProgram.h"
#include "StuckEngine.h"

#include "database/BackupEngine.h"
#include "database/DataSetHold.h"
#include "database/DbAdminSettings.h"
#include "database/ShutdownLook.h"
#include "platform/fb/DatabaseHeader.h"
#include "platform/fb/Services.h"
#include "platform/os/InstanceLock.h"
#include "platform/os/RegistryStore.h"

#include <QElapsedTimer>
#include <QProcess>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

const TEngineTarget HoldEngine{QString(), QStringLiteral("SYSDBA"), QStringLiteral("masterkey")};
// Set in the second program: the data set it keeps open until its input ends,
// or the one it holds and places until it is killed once shut down.
const char *HoldOtherProgram = "TV_HOLD_OTHER_PROGRAM";
const char *HoldPlacing = "TV_HOLD_PLACING";

// Writes one row in an attachment of its own (as AUser); the engine's error,
// empty when committed.
QString holdWrite(const QString &ADb, const QString &AText, const QString &AUser = QStringLiteral("SYSDBA"))
{
    try {
        fb::Database db;
        db.connect({ADb, AUser, QStringLiteral("masterkey")});
        tvtest::execSql(
            db, QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('hold', :T, '文字', :T)"),
            [&](fb::Query &q) { q.paramByName(QStringLiteral("T")).setString(AText); });
        return QString();
    } catch (const fb::Error &e) {
        return e.message();
    }
}

// ADb shut down to everyone, as a job does for its swap.
void shutToEveryone(const QString &ADb)
{
    fb::Services services;
    services.attach(HoldEngine.serviceName(), HoldEngine.User, HoldEngine.Password);
    services.shutdown(ADb, fb::Services::Shutdown::Full);
    services.detach();
}

fb::DatabaseHeader::Shutdown shutdownOf(const QString &ADb)
{
    const std::optional<fb::DatabaseHeader> header = fb::ReadDatabaseHeader(ADb);
    return header ? header->shutdown : fb::DatabaseHeader::Shutdown::None;
}

void leaveMark(const QString &ADb)
{
    QFile f(ShutdownMarkOf(ADb));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

// The hold taken as a job takes it at its start.
TDataSetHold::Result takeAtStart(TDataSetHold &AHold, const QString &ADb, QString *AError)
{
    return AHold.Take(HoldEngine, ADb, TDataSetHold::Start(HoldEngine, ADb), AError);
}

} // namespace

class DataSetHoldTest : public TSecondProgramFixture<DataModuleTest> {
protected:
    const char *secondProgramVariable() const override
    {
        return qEnvironmentVariableIsEmpty(HoldPlacing) ? HoldOtherProgram : HoldPlacing;
    }
    void SetUp() override
    {
        TSecondProgramFixture<DataModuleTest>::SetUp();
        if (!IsSkipped())
            m_db = copyDb("tvacc2", "dat");
    }
    QStringList written() const { return rows(m_db, QStringLiteral("SELECT ACODE FROM ACCREG WHERE AGROUP='hold'")); }
    QString m_db;
};

// A job's start tells who has the data set: nobody (with its transaction
// count), another attachment, another program's engine that keeps the file
// to itself, a file shut down by a job that runs: another program, never a
// damaged file; a file shut down by a killed job is brought back online and
// free; no file, or one that is no database: none to hold.
TEST_F(DataSetHoldTest, TheStartTellsWhoHasTheDataSet)
{
    using State = TJobStart::State;
    struct Case {
        const char *name;
        std::function<void()> before; // sets the data set up
        State state;
        QString db = {};               // empty: m_db
    };
    std::unique_ptr<fb::Database> attached;
    QProcess other;
    std::unique_ptr<TFileLock> running;
    const auto shutDown = [this] {
        fb::Services services;
        services.attach(HoldEngine.serviceName(), HoldEngine.User, HoldEngine.Password);
        services.shutdown(m_db, fb::Services::Shutdown::Full);
    };
    {
        QFile junk(local("dat/junk.fdb"));
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(8192, 'x'));
    }
    const QList<Case> cases = {
        {"nobody", {}, State::Free},
        {"attached",
         [&] {
             attached = std::make_unique<fb::Database>();
             attached->connect({m_db, QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
         },
         State::OtherProgram},
        {"another program's engine keeps it",
         [&] {
             StartSecondProgram(other, QStringLiteral("DataSetHoldTest.SecondProgram"),
                                {{QString::fromLatin1(HoldOtherProgram), m_db}});
             QString out;
             WaitForSecondProgram(other, QStringLiteral("@attached"), &out);
         },
         State::OtherProgram},
        {"shut down by a job that runs",
         [&] {
             running = std::make_unique<TFileLock>(ShutdownMarkOf(m_db));
             ASSERT_EQ(running->acquire(), TFileLock::Result::Taken);
             shutDown();
         },
         State::OtherProgram},
        {"shut down by a killed job",
         [&] {
             {
                 QFile mark(ShutdownMarkOf(m_db));
                 ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
             }
             shutDown();
         },
         State::Free},
        {"no file", {}, State::NoDatabase, local("dat/missing.fdb")},
        {"no database", {}, State::NoDatabase, local("dat/junk.fdb")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.before) {
            ASSERT_NO_FATAL_FAILURE(c.before());
        }
        const TJobStart start = TDataSetHold::Start(HoldEngine, c.db.isEmpty() ? m_db : c.db);
        EXPECT_EQ(int(start.state), int(c.state)) << start.error.toStdString();
        EXPECT_TRUE(start.time.isValid());
        EXPECT_EQ(start.transaction > 0, c.state == State::Free) << start.transaction;
        if (c.state == State::OtherProgram) {
            EXPECT_FALSE(start.error.isEmpty());
        }
        attached.reset();
        if (other.state() != QProcess::NotRunning) {
            ASSERT_NO_FATAL_FAILURE(ExpectSecondProgramPassed(other));
        }
        if (running) {
            running->release(true);
            running.reset();
            fb::Services services;
            services.attach(HoldEngine.serviceName(), HoldEngine.User, HoldEngine.Password);
            services.bringOnline(m_db);
        }
        // Whatever it found, the data set is online and free again.
        EXPECT_EQ(holdWrite(m_db, QString::fromLatin1(c.name)), QString());
        EXPECT_FALSE(QFileInfo::exists(ShutdownMarkOf(m_db)));
    }
}

// What the swap compares is the job's start: a program that had the data set
// then refuses it though it went meanwhile, one that wrote and went since
// the start is seen by the transaction count, and nobody lets it be held.
TEST_F(DataSetHoldTest, TheHoldComparesTheJobsStart)
{
    struct Case {
        const char *name;
        std::function<void()> atStart;   // while the start is read
        std::function<void()> meanwhile; // between the start and the hold
        TDataSetHold::Result result;
        TDataSetHold::Visitor came;
    };
    std::unique_ptr<fb::Database> attached;
    QProcess other;
    const QList<Case> cases = {
        {"nobody", {}, {}, TDataSetHold::Result::Held, TDataSetHold::Visitor::None},
        {"wrote and went meanwhile", {}, [&] { ASSERT_EQ(holdWrite(m_db, QStringLiteral("meanwhile")), QString()); },
         TDataSetHold::Result::InUse, TDataSetHold::Visitor::During},
        {"another program's engine had it at the start, gone since",
         [&] {
             StartSecondProgram(other, QStringLiteral("DataSetHoldTest.SecondProgram"),
                                {{QString::fromLatin1(HoldOtherProgram), m_db}});
             QString out;
             WaitForSecondProgram(other, QStringLiteral("@attached"), &out);
         },
         [&] {
             ExpectSecondProgramPassed(other);
             ASSERT_EQ(holdWrite(m_db, QStringLiteral("gone")), QString());
         },
         TDataSetHold::Result::InUse, TDataSetHold::Visitor::Before},
        {"attached at the start, gone since",
         [&] {
             attached = std::make_unique<fb::Database>();
             attached->connect({m_db, QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
         },
         [&] { attached.reset(); }, TDataSetHold::Result::InUse, TDataSetHold::Visitor::Before},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.atStart) {
            ASSERT_NO_FATAL_FAILURE(c.atStart());
        }
        const TJobStart start = TDataSetHold::Start(HoldEngine, m_db);
        if (c.meanwhile) {
            ASSERT_NO_FATAL_FAILURE(c.meanwhile());
        }
        TDataSetHold hold;
        QString error;
        EXPECT_EQ(hold.Take(HoldEngine, m_db, start, &error), c.result) << error.toStdString();
        EXPECT_EQ(hold.Came(), c.came);
        EXPECT_EQ(hold.Held(), c.result == TDataSetHold::Result::Held);
        hold.Release();
        EXPECT_EQ(holdWrite(m_db, QString::fromLatin1(c.name)), QString());
    }
}

// Held, others read but cannot write, the job's backup still reads, and the
// attachments other than the hold's are told afresh each time.
TEST_F(DataSetHoldTest, OthersReadButNeverWriteAndTheBackupReads)
{
    TDataSetHold hold;
    QString error;
    ASSERT_EQ(takeAtStart(hold, m_db, &error), TDataSetHold::Result::Held) << error.toStdString();
    EXPECT_TRUE(hold.Held());
    EXPECT_EQ(hold.OthersAttached(), 0);
    {
        fb::Database reader;
        reader.connect({m_db, QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
        EXPECT_EQ(hold.OthersAttached(), 1);
        EXPECT_EQ(tvtest::selectRows(reader, QStringLiteral("SELECT REC FROM ACCDEF1 WHERE REC=1")), QStringList{"1"});
    }
    EXPECT_EQ(hold.OthersAttached(), 0);
    EXPECT_FALSE(holdWrite(m_db, QStringLiteral("held")).isEmpty());

    const QString backup = local("dat/held.fbk");
    EXPECT_NO_THROW(EngineBackup(HoldEngine, m_db, backup));
    EXPECT_GT(QFileInfo(backup).size(), 0);

    hold.Release();
    EXPECT_FALSE(hold.Held());
    EXPECT_EQ(hold.OthersAttached(), -1);
    EXPECT_EQ(holdWrite(m_db, QStringLiteral("released")), QString());
    EXPECT_EQ(written(), QStringList{"released"});
}

// A write pending in another attachment keeps the hold from being had; once it
// is committed the hold is had and the write is in the data set.
TEST_F(DataSetHoldTest, AWritePendingKeepsItFromBeingHad)
{
    fb::Database writer;
    writer.connect({m_db, QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
    fb::Transaction tr(writer);
    tr.start();
    fb::Query q(writer, tr);
    q.setSql(
        QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('hold', 'pending', '文字', 'x')"));
    q.execute();

    TDataSetHold hold;
    QString error;
    EXPECT_EQ(takeAtStart(hold, m_db, &error), TDataSetHold::Result::InUse);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(hold.Held());

    tr.commit();
    // Attached without writes pending, it would write into the old file once
    // the job had put its replacement in place.
    EXPECT_EQ(takeAtStart(hold, m_db, &error), TDataSetHold::Result::InUse);
    EXPECT_EQ(hold.Came(), TDataSetHold::Visitor::Before);
    writer.disconnect();
    EXPECT_EQ(takeAtStart(hold, m_db, &error), TDataSetHold::Result::Held) << error.toStdString();
    hold.Release();
    EXPECT_EQ(written(), QStringList{"pending"});
}

TEST_F(DataSetHoldTest, AFileThatIsNoDatabaseFails)
{
    QFile junk(local("dat/junk.fdb"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(8192, 'x'));
    junk.close();
    TDataSetHold hold;
    QString error;
    EXPECT_EQ(takeAtStart(hold, local("dat/junk.fdb"), &error), TDataSetHold::Result::Failed);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(takeAtStart(hold, local("dat/missing.fdb"), &error), TDataSetHold::Result::Failed);
}

// The second program: keeps the data set open until its input ends, or holds
// it and places a replacement, waiting once the old file is shut down.
TEST_F(DataSetHoldTest, SecondProgram)
{
    if (qEnvironmentVariableIsEmpty(HoldPlacing)) {
        KeepDatabaseOpenUntilInputEnds(qEnvironmentVariable(HoldOtherProgram));
        return;
    }
    const QString db = qEnvironmentVariable(HoldPlacing);
    TDataSetHold hold;
    QString error;
    ASSERT_EQ(takeAtStart(hold, db, &error), TDataSetHold::Result::Held) << error.toStdString();
    TDataSetHold::SetStepHookForTests([](const char *AStep) {
        if (QByteArray(AStep) == "shut")
            tvtest::OwStep(AStep);
    });
    EXPECT_EQ(hold.Place([] { return ENOSPC; }), ENOSPC);
    TDataSetHold::SetStepHookForTests({});
}

// Another program that has the data set open: its engine keeps the file to
// itself, so the hold is in use; once that program has ended it is had.
TEST_F(DataSetHoldTest, AnotherProgramsAttachmentKeepsItFromBeingHad)
{
    QProcess other;
    StartSecondProgram(other, QStringLiteral("DataSetHoldTest.SecondProgram"),
                       {{QString::fromLatin1(HoldOtherProgram), m_db}});
    QString out;
    ASSERT_NO_FATAL_FAILURE(WaitForSecondProgram(other, QStringLiteral("@attached"), &out));
    TDataSetHold hold;
    QString error;
    EXPECT_EQ(takeAtStart(hold, m_db, &error), TDataSetHold::Result::InUse) << error.toStdString();
    ASSERT_NO_FATAL_FAILURE(ExpectSecondProgramPassed(other, out));
    EXPECT_EQ(takeAtStart(hold, m_db, &error), TDataSetHold::Result::Held) << error.toStdString();
}

// The replacement put in place with the old file shut down: with nobody else
// there it goes in place; an attachment made after the hold's last look, a
// transaction or a sequence value taken then by one that went again, keeps
// the old file in place, online, and says it came during the job; so does a
// failed placing, with its own error.
TEST_F(DataSetHoldTest, PlacedOnlyWhenNobodyCameSinceTheLastLook)
{
    struct Case {
        const char *name;
        std::function<void(std::unique_ptr<fb::Database> &)> atLastLook; // an attachment of another program's
        int placeError;
        int result;
    };
    const auto attach = [this](std::unique_ptr<fb::Database> &ADb) {
        ADb = std::make_unique<fb::Database>();
        ADb->connect({m_db, QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
    };
    const QList<Case> cases = {
        {"nobody", {}, 0, 0},
        {"attached", attach, 0, EBUSY},
        {"a transaction, then gone",
         [&](std::unique_ptr<fb::Database> &ADb) {
             attach(ADb);
             EXPECT_EQ(tvtest::selectRows(*ADb, QStringLiteral("SELECT 1 FROM RDB$DATABASE")), QStringList{"1"});
             ADb.reset();
         },
         0, EBUSY},
        {"a sequence value, then gone",
         [&](std::unique_ptr<fb::Database> &ADb) {
             attach(ADb);
             tvtest::selectRows(*ADb, QStringLiteral("SELECT NEXT VALUE FOR SIWAKE_REC_GEN FROM RDB$DATABASE"));
             ADb.reset();
         },
         0, EBUSY},
        {"placing fails", {}, ENOSPC, ENOSPC},
    };
    const QString fresh = local("dat/fresh.fdb");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(fresh);
        ASSERT_TRUE(QFile::copy(m_db, fresh));
        exec(fresh, QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('hold', 'fresh', '文字', 'x')"));
        TDataSetHold hold;
        QString error;
        ASSERT_EQ(takeAtStart(hold, m_db, &error), TDataSetHold::Result::Held) << error.toStdString();
        std::unique_ptr<fb::Database> other;
        TDataSetHold::SetStepHookForTests([&](const char *AStep) {
            if (QByteArray(AStep) == "looked" && c.atLastLook)
                c.atLastLook(other);
        });
        bool placed = false;
        const QString mark = ShutdownMarkOf(m_db);
        const int result = hold.Place([&] {
            placed = true;
            // Shut down with its mark held: a look leaves both, nobody attaches.
            EXPECT_EQ(BringKilledShutdownsOnline(local("dat")), QStringList());
            EXPECT_TRUE(QFileInfo::exists(mark));
            EXPECT_FALSE(holdWrite(m_db, QStringLiteral("meanwhile")).isEmpty());
            if (c.placeError)
                return c.placeError;
            return ::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(m_db).constData()) == 0 ? 0 : errno;
        });
        TDataSetHold::SetStepHookForTests({});
        other.reset();
        EXPECT_EQ(result, c.result) << hold.Error().toStdString();
        EXPECT_FALSE(hold.Held());
        EXPECT_EQ(hold.Came(), c.result == EBUSY ? TDataSetHold::Visitor::During : TDataSetHold::Visitor::None);
        EXPECT_EQ(placed, c.result != EBUSY);
        // Online either way, the new file or the old one.
        EXPECT_EQ(written(), c.result == 0 ? QStringList{"fresh"} : QStringList());
        EXPECT_EQ(holdWrite(m_db, QString::fromLatin1(c.name)), QString());
        // Kept while the job may still put the old file back, gone with the hold.
        EXPECT_EQ(QFileInfo::exists(mark), c.result == 0);
        hold.Release();
        EXPECT_FALSE(QFileInfo::exists(mark));
        exec(m_db, QStringLiteral("DELETE FROM ACCREG WHERE AGROUP = 'hold'"));
    }
}

// The swap's last look is one snapshot: a program that attaches once the
// attachments were counted and begins its transaction before the look ends,
// then writes and goes once the hold is released, is seen when the file is
// shut, and the old file with its row stays.
TEST_F(DataSetHoldTest, ATransactionBegunDuringTheLastLookIsSeen)
{
    const QString fresh = local("dat/fresh.fdb");
    ASSERT_TRUE(QFile::copy(m_db, fresh));
    TDataSetHold hold;
    QString error;
    ASSERT_EQ(takeAtStart(hold, m_db, &error), TDataSetHold::Result::Held) << error.toStdString();
    std::unique_ptr<fb::Database> other;
    std::unique_ptr<fb::Transaction> tr;
    QStringList steps;
    TDataSetHold::SetStepHookForTests([&](const char *AStep) {
        steps << QString::fromLatin1(AStep);
        if (QByteArray(AStep) == "looking") {
            other = std::make_unique<fb::Database>();
            other->connect({m_db, QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
            tr = std::make_unique<fb::Transaction>(*other);
            tr->start();
        } else if (QByteArray(AStep) == "released" && tr) {
            // The reservation went with the hold: the write goes through.
            fb::Query q(*tr);
            q.setSql(QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('hold', 'late', '文字', 'x')"));
            q.execute();
            q.close();
            tr->commit();
            tr.reset();
            other.reset();
        }
    });
    bool placed = false;
    const int result = hold.Place([&] {
        placed = true;
        return ::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(m_db).constData()) == 0 ? 0 : errno;
    });
    TDataSetHold::SetStepHookForTests({});
    EXPECT_TRUE(steps.contains(QStringLiteral("looking"))) << steps.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(result, EBUSY) << hold.Error().toStdString();
    EXPECT_EQ(hold.Came(), TDataSetHold::Visitor::During);
    EXPECT_FALSE(placed);
    hold.Release();
    EXPECT_FALSE(QFileInfo::exists(ShutdownMarkOf(m_db)));
    EXPECT_EQ(written(), QStringList{"late"});
    EXPECT_EQ(holdWrite(m_db, QStringLiteral("after")), QString());
    QFile::remove(fresh);
}

// Once the old file is shut for the swap nobody attaches to it, whoever logs
// on: the administrator, the database's owner (a user of its own, as whom an
// installation's programs may log on) or anyone else; the swap then goes
// ahead.
TEST_F(DataSetHoldTest, NobodyAttachesOnceTheOldFileIsShut)
{
    ASSERT_NO_FATAL_FAILURE(tvtest::GiveDataSetTo(m_db, tvtest::WriterOwner));
    const QString owner = rows(m_db, QStringLiteral("SELECT TRIM(MON$OWNER) FROM MON$DATABASE")).value(0);
    ASSERT_EQ(owner, tvtest::WriterOwner);
    const QString fresh = local("dat/fresh.fdb");
    ASSERT_TRUE(QFile::copy(m_db, fresh));
    TDataSetHold hold;
    QString error;
    ASSERT_EQ(takeAtStart(hold, m_db, &error), TDataSetHold::Result::Held) << error.toStdString();
    QStringList tried;
    TDataSetHold::SetStepHookForTests([&](const char *AStep) {
        if (QByteArray(AStep) != "shut")
            return;
        for (const QString &user : {QStringLiteral("SYSDBA"), owner, QStringLiteral("TVOTHER")}) {
            fb::Database db;
            try {
                db.connect({m_db, user, QStringLiteral("masterkey")});
                ADD_FAILURE() << user.toStdString() << " attached to a file shut for the swap";
                db.disconnect();
            } catch (const fb::Error &) {
                tried << user;
            }
        }
    });
    const int result = hold.Place(
        [&] { return ::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(m_db).constData()) == 0 ? 0 : errno; });
    TDataSetHold::SetStepHookForTests({});
    EXPECT_EQ(tried.size(), 3);
    EXPECT_EQ(result, 0) << hold.Error().toStdString();
    hold.Release();
    EXPECT_FALSE(QFileInfo::exists(ShutdownMarkOf(m_db)));
    EXPECT_EQ(holdWrite(m_db, QStringLiteral("placed")), QString());
}

// The shutdown mark goes only with the shutdown: after a placed swap whose
// job then put the old file back (still shut down) without bringing it
// online, or that could not put it back yet and said so, the mark stays
// beside the data set, and the look that finds the old file at its name
// brings it back online.
TEST_F(DataSetHoldTest, TheMarkStaysWhileTheOldFileMayComeBackShutDown)
{
    struct Case {
        const char *name;
        bool putBackNow; // the undo ran in the job; else the look finishes it
    };
    const QList<Case> cases = {{"put back shut down", true}, {"its undo left for the look", false}};
    const QString fresh = local("dat/fresh.fdb");
    const QString old = local("dat/old.fdb");
    const QString mark = ShutdownMarkOf(m_db);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(fresh);
        ASSERT_TRUE(QFile::copy(m_db, fresh));
        exec(m_db, QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('hold', 'old', '文字', 'x')"));
        TDataSetHold hold;
        QString error;
        ASSERT_EQ(takeAtStart(hold, m_db, &error), TDataSetHold::Result::Held) << error.toStdString();
        const auto mv = [](const QString &AFrom, const QString &ATo) {
            return ::rename(QFile::encodeName(AFrom).constData(), QFile::encodeName(ATo).constData()) == 0 ? 0 : errno;
        };
        ASSERT_EQ(hold.Place([&] {
            if (const int e = mv(m_db, old))
                return e;
            return mv(fresh, m_db);
        }),
                  0)
            << hold.Error().toStdString();
        if (c.putBackNow) {
            ASSERT_EQ(mv(old, m_db), 0);
        } else {
            hold.KeepShutdownMark();
        }
        hold.Release();
        EXPECT_TRUE(QFileInfo::exists(mark));
        if (!c.putBackNow) {
            // The look's undo comes first, then the look at the marks.
            ASSERT_EQ(mv(old, m_db), 0);
        }
        EXPECT_FALSE(holdWrite(m_db, QStringLiteral("shut")).isEmpty());
        EXPECT_EQ(BringKilledShutdownsOnline(local("dat")), QStringList());
        EXPECT_FALSE(QFileInfo::exists(mark));
        EXPECT_EQ(written(), QStringList{"old"});
        EXPECT_EQ(holdWrite(m_db, QStringLiteral("online")), QString());
        exec(m_db, QStringLiteral("DELETE FROM ACCREG WHERE AGROUP = 'hold'"));
        QFile::remove(old);
    }
}

// What a job killed during its swap leaves beside the data set, and the next
// look: a file left shut down is brought back online, one the job had already
// replaced only loses the mark, and so does a data set missing at its name; a
// mark some job holds stays with the file as it is.
TEST_F(DataSetHoldTest, TheLookBringsBackOnlineWhatAKilledSwapLeftShutDown)
{
    struct Case {
        const char *name;
        bool shutDown;
        bool markHeld;
        bool dbThere;
    };
    const QList<Case> cases = {
        {"killed with the old file shut down", true, false, true},
        {"killed once the new file was in place", false, false, true},
        {"its job still runs", true, true, true},
        {"the data set missing at its name", false, false, false},
    };
    const QString mark = ShutdownMarkOf(m_db);
    EXPECT_EQ(QFileInfo(mark).fileName(), QStringLiteral("~tvacc2.fdb.sd_.lock"));
    const QString aside = local("dat/aside.fdb");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Shut down as a swap shuts it: to everyone.
        if (c.shutDown) {
            fb::Services services;
            services.attach(HoldEngine.serviceName(), HoldEngine.User, HoldEngine.Password);
            services.shutdown(m_db, fb::Services::Shutdown::Full);
        }
        {
            QFile f(mark);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        TFileLock job(mark);
        if (c.markHeld) {
            ASSERT_EQ(job.acquire(), TFileLock::Result::Taken);
        }
        if (!c.dbThere) {
            ASSERT_TRUE(QFile::rename(m_db, aside));
        }
        const QStringList stays = BringKilledShutdownsOnline(local("dat"));
        EXPECT_EQ(stays, QStringList()) << stays.join(QLatin1Char('|')).toStdString();
        const bool acted = !c.markHeld && c.dbThere;
        EXPECT_EQ(QFileInfo::exists(mark), c.markHeld);
        if (!c.dbThere) {
            ASSERT_TRUE(QFile::rename(aside, m_db));
        }
        EXPECT_EQ(holdWrite(m_db, QString::fromLatin1(c.name)).isEmpty(), acted || !c.shutDown);
        // Online for good: a later attachment writes too.
        if (acted) {
            EXPECT_EQ(holdWrite(m_db, QString::fromLatin1(c.name) + QStringLiteral(", later")), QString());
        }
        job.release(true);
        if (c.shutDown && !acted) {
            fb::Services services;
            services.attach(HoldEngine.serviceName(), HoldEngine.User, HoldEngine.Password);
            services.bringOnline(m_db);
        }
        QFile::remove(mark);
    }
}

// A job killed once its old file is shut down for the swap: until the next
// look nobody attaches to the file, neither SYSDBA nor the data set's owner,
// as whom the programs of an installation log on; the look brings it back
// online, whole and with what it held.
TEST_F(DataSetHoldTest, AKilledSwapLeavesItShutToEveryoneUntilTheLook)
{
    ASSERT_NO_FATAL_FAILURE(tvtest::GiveDataSetTo(m_db, tvtest::WriterOwner));
    ASSERT_EQ(holdWrite(m_db, QStringLiteral("before")), QString());
    QProcess job;
    job.setProcessChannelMode(QProcess::SeparateChannels);
    StartSecondProgram(job, QStringLiteral("DataSetHoldTest.SecondProgram"),
                       {{QString::fromLatin1(HoldPlacing), m_db}});
    QString out;
    ASSERT_NO_FATAL_FAILURE(WaitForSecondProgram(job, QStringLiteral("@step shut"), &out));
    job.kill();
    ASSERT_TRUE(job.waitForFinished());
    EXPECT_TRUE(QFileInfo::exists(ShutdownMarkOf(m_db)));
    for (const QString &user : {QStringLiteral("SYSDBA"), tvtest::WriterOwner}) {
        SCOPED_TRACE(user.toStdString());
        EXPECT_FALSE(holdWrite(m_db, user, user).isEmpty());
    }
    EXPECT_EQ(BringKilledShutdownsOnline(local("dat")), QStringList());
    EXPECT_FALSE(QFileInfo::exists(ShutdownMarkOf(m_db)));
    for (const QString &user : {QStringLiteral("SYSDBA"), tvtest::WriterOwner}) {
        SCOPED_TRACE(user.toStdString());
        EXPECT_EQ(holdWrite(m_db, user, user), QString());
    }
    QStringList kept = written();
    kept.sort();
    EXPECT_EQ(kept, (QStringList{"SYSDBA", tvtest::WriterOwner, "before"}));
    EXPECT_EQ(EngineValidate(HoldEngine, m_db), TValidateVerdict::Sound);
}

// A mark with no shut database at its name goes with the look, so that it
// does not bring online a data set shut down on purpose later at that name;
// one whose old file a replacement the look kept may still put back shut
// down stays, and a data set its killed job shut down to everyone still
// comes back online.
TEST_F(DataSetHoldTest, AMarkWithNoShutDatabaseAtItsNameGoes)
{
    enum class At { Nothing, NoDatabase, InAKeptReplacement, ShutByItsJob };
    struct Case {
        const char *name;
        At at;
        bool markGoes;
    };
    const QList<Case> cases = {
        {"no file at its name", At::Nothing, true},
        {"a file that holds no database", At::NoDatabase, true},
        {"its old file shut down in a replacement the look kept", At::InAKeptReplacement, false},
        {"a data set its killed job shut down to everyone", At::ShutByItsJob, true},
    };
    const QString mark = ShutdownMarkOf(m_db);
    const QString aside = local("dat/aside.fdb");
    const QString stage = local("dat/~tvacc2.fdb.~sw_k3pt");
    const QString keptOld = stage + QStringLiteral("/~old/tvacc2.fdb");
    const QByteArray junk(8192, 'x');
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(leaveMark(m_db));
        switch (c.at) {
        case At::Nothing:
            ASSERT_TRUE(QFile::rename(m_db, aside));
            break;
        case At::NoDatabase: {
            ASSERT_TRUE(QFile::rename(m_db, aside));
            QFile f(m_db);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(junk);
            break;
        }
        case At::InAKeptReplacement:
            shutToEveryone(m_db);
            ASSERT_TRUE(QDir().mkpath(stage + QStringLiteral("/~old")));
            ASSERT_TRUE(QFile::rename(m_db, keptOld));
            break;
        case At::ShutByItsJob:
            shutToEveryone(m_db);
            ASSERT_EQ(shutdownOf(m_db), fb::DatabaseHeader::Shutdown::Full);
            break;
        }
        const QStringList stays = BringKilledShutdownsOnline(local("dat"));
        EXPECT_EQ(stays, QStringList()) << stays.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(QFileInfo::exists(mark), !c.markGoes);
        switch (c.at) {
        case At::NoDatabase: {
            QFile f(m_db);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), junk);
            f.close();
            ASSERT_TRUE(QFile::remove(m_db));
        }
            [[fallthrough]];
        case At::Nothing:
            // A data set shut down on purpose at that name since stays shut.
            ASSERT_TRUE(QFile::rename(aside, m_db));
            shutToEveryone(m_db);
            EXPECT_EQ(BringKilledShutdownsOnline(local("dat")), QStringList());
            EXPECT_EQ(shutdownOf(m_db), fb::DatabaseHeader::Shutdown::Full);
            {
                fb::Services services;
                services.attach(HoldEngine.serviceName(), HoldEngine.User, HoldEngine.Password);
                services.bringOnline(m_db);
            }
            break;
        case At::InAKeptReplacement:
            // Put back as its undo does: the look that follows brings it online.
            ASSERT_TRUE(QFile::rename(keptOld, m_db));
            ASSERT_TRUE(QDir(stage).removeRecursively());
            EXPECT_EQ(BringKilledShutdownsOnline(local("dat")), QStringList());
            EXPECT_FALSE(QFileInfo::exists(mark));
            break;
        case At::ShutByItsJob:
            break;
        }
        EXPECT_EQ(shutdownOf(m_db), fb::DatabaseHeader::Shutdown::None);
        EXPECT_EQ(holdWrite(m_db, QString::fromLatin1(c.name)), QString());
        QFile::remove(mark);
    }
    EXPECT_EQ(written().size(), cases.size());
}

// The look's call on the engine that does not answer (a killed job can leave
// the engine's lock of the file stuck, and every attachment to it then waits
// for good) is given up at its time limit: the look goes on, the data set
// stays shut down with its mark for the next look, and the words name it and
// the programs that keep its file open, for the user to close them.
TEST_F(DataSetHoldTest, ALookWhoseEngineDoesNotAnswerGoesOnAndNamesTheProgramsToClose)
{
    shutToEveryone(m_db);
    ASSERT_NO_FATAL_FAILURE(leaveMark(m_db));
    tvtest::TFileHolder holder(m_db);
    ASSERT_TRUE(holder.Holds());
    tvtest::TStuckEngineLook stuck(local("stuck/seisyou-restore"), 400);
    ASSERT_TRUE(stuck.Ready());
    QStringList noAnswer;
    QElapsedTimer took;
    took.start();
    const QStringList stays = BringKilledShutdownsOnline(local("dat"), &noAnswer);
    const qint64 ms = took.elapsed();
    stuck.End();
    EXPECT_LT(ms, 4000);
    ASSERT_EQ(noAnswer.size(), 1);
    EXPECT_TRUE(noAnswer.first().contains(QDir::toNativeSeparators(m_db))) << noAnswer.first().toStdString();
    EXPECT_TRUE(noAnswer.first().contains(holder.Named())) << noAnswer.first().toStdString();
    EXPECT_EQ(stays.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(ShutdownMarkOf(m_db)));
    EXPECT_EQ(shutdownOf(m_db), fb::DatabaseHeader::Shutdown::Full);
    holder.End();

    // The next look, with an engine that answers, brings it online.
    EXPECT_EQ(BringKilledShutdownsOnline(local("dat")), QStringList());
    EXPECT_FALSE(QFileInfo::exists(ShutdownMarkOf(m_db)));
    EXPECT_EQ(holdWrite(m_db, QStringLiteral("online")), QString());
}

// The programs the words name are those that have the data set's file open:
// another program attached to it, on the engine as installed and on one set
// for several programs at once (which also keeps the engine's lock table of
// the file open), and never this program itself.
TEST_F(DataSetHoldTest, TheProgramsNamedAreThoseThatHaveTheFileOpen)
{
    tvtest::TClassicEngineRoot classic;
    ASSERT_FALSE(classic.root().isEmpty());
    {
        fb::Database own;
        own.connect({m_db, QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
        EXPECT_EQ(ProgramsOnDataBase(m_db), QList<TProgramOnFile>());
    }
    for (const bool several : {false, true}) {
        SCOPED_TRACE(several ? "several programs" : "as installed");
        QProcess other;
        QList<std::pair<QString, QString>> env{{QString::fromLatin1(HoldOtherProgram), m_db}};
        if (several)
            env += tvtest::EngineEnv(classic.root());
        StartSecondProgram(other, QStringLiteral("DataSetHoldTest.SecondProgram"), env);
        QString out;
        ASSERT_NO_FATAL_FAILURE(WaitForSecondProgram(other, QStringLiteral("@attached"), &out));
        EXPECT_EQ(ProgramsOnDataBase(m_db),
                  (QList<TProgramOnFile>{{other.processId(), QFileInfo(other.program()).fileName()}}));
        ASSERT_NO_FATAL_FAILURE(ExpectSecondProgramPassed(other, out));
        EXPECT_EQ(ProgramsOnDataBase(m_db), QList<TProgramOnFile>());
    }
}

// The time limit of the look's engine call: 5 seconds, the installation's
// registry value "EngineLookSeconds" when it is a sensible number of seconds.
TEST(EngineLookTimeout, FiveSecondsUnlessTheInstallationSetsIt)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    qputenv("TV_REGISTRY", QDir(tmp.path()).filePath(QStringLiteral("registry.ini")).toLocal8Bit());
    resetGlobals();
    EXPECT_EQ(EngineLookTimeoutMs(), 5000);
    RegistryStore reg(RegistryStore::Root::LocalMachine);
    ASSERT_TRUE(reg.openKey(DbAdminSettingsKey(), true));
    const struct {
        const char *value;
        int ms;
    } cases[] = {{"12", 12000}, {"1", 1000}, {"0", 5000}, {"-3", 5000}, {"ten", 5000}, {"86400", 5000}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        ASSERT_TRUE(reg.writeString(QStringLiteral("EngineLookSeconds"), QString::fromLatin1(c.value)));
        EXPECT_EQ(EngineLookTimeoutMs(), c.ms);
    }
    ASSERT_TRUE(reg.writeInteger(QStringLiteral("EngineLookSeconds"), 7));
    EXPECT_EQ(EngineLookTimeoutMs(), 7000);
    SetEngineLookTimeoutForTests(250);
    EXPECT_EQ(EngineLookTimeoutMs(), 250);
    SetEngineLookTimeoutForTests(0);
    EXPECT_EQ(EngineLookTimeoutMs(), 7000);
    qunsetenv("TV_REGISTRY");
}
