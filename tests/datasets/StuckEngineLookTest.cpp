// A data set a killed job left shut down while the engine does not answer
// for its file (a killed program can leave the engine's lock of the file
// stuck, and every attachment to it then waits for good): the program's
// start, the list and the keys go on, and tell which program to close.
#include "DataSentakuSeqFixture.h"
#include "StuckEngine.h"

#include "database/DataSetHold.h"
#include "database/LiveCopy.h"
#include "datasets/DataSetLeftWork.h"
#include "platform/fb/Database.h"
#include "platform/fb/DatabaseHeader.h"
#include "platform/fb/Query.h"
#include "platform/fb/Services.h"
#include "platform/fb/Transaction.h"

#include <QElapsedTimer>
#include <QFile>

namespace {

void selShutToEveryone(const QString &ADb)
{
    fb::Services services;
    services.attach(QStringLiteral("service_mgr"), QStringLiteral("SYSDBA"), QStringLiteral("masterkey"));
    services.shutdown(ADb, fb::Services::Shutdown::Full);
    services.detach();
}

fb::DatabaseHeader::Shutdown selShutdownOf(const QString &ADb)
{
    const std::optional<fb::DatabaseHeader> header = fb::ReadDatabaseHeader(ADb);
    return header ? header->shutdown : fb::DatabaseHeader::Shutdown::None;
}

// What a copy killed while it had ADb locked for its physical backup leaves:
// the engine's lock (its delta file beside) and the copy's mark, unheld.
void selLeaveCopyLock(const QString &ADb)
{
    fb::Database db;
    db.connect(fb::ConnectParams(ADb, QStringLiteral("SYSDBA"), QStringLiteral("masterkey")));
    fb::Transaction tr(db);
    tr.start();
    fb::Query q(db, tr);
    q.setSql(QStringLiteral("ALTER DATABASE BEGIN BACKUP"));
    q.executeImmediate();
    q.close();
    tr.commit();
    db.disconnect();
    QFile mark(CopyBackupMarkOf(ADb));
    ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
}

fb::DatabaseHeader::Backup selBackupOf(const QString &ADb)
{
    const std::optional<fb::DatabaseHeader> header = fb::ReadDatabaseHeader(ADb);
    return header ? header->backup : fb::DatabaseHeader::Backup::Normal;
}

} // namespace

class StuckEngineLookTest : public DataSentakuSeqTest {};

// Two data sets a killed job left shut down, the engine stuck on one of them
// (its call never answers; another program keeps the file open), that one
// with the mark and status of a paste killed there: the start
// brings the other one back online and says once which program to close, the
// list shows both rows, a key on the stuck one stops with the same words, and
// once the engine answers again the next look brings it online.
TEST_F(StuckEngineLookTest, TheStartTheListAndAKeyGoOnAndNameTheProgramToClose)
{
    ASSERT_NO_FATAL_FAILURE(dataSet(1, "山田商事"));
    ASSERT_NO_FATAL_FAILURE(dataSet(2, "鈴木工業"));
    const QString stuck = local("DATA/0001/tvacc2.fdb");
    const QString other = local("DATA/0002/tvacc2.fdb");
    for (const QString &db : {stuck, other}) {
        selShutToEveryone(db);
        QFile mark(ShutdownMarkOf(db));
        ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
    }
    // What a paste killed once the old file was shut leaves besides: its mark
    // and its status.
    {
        QFile paste(TWorkMark::FileName(TWorkMark::Paste, local("DATA/0001")));
        ASSERT_TRUE(paste.open(QIODevice::WriteOnly));
        TDataInfomation().WriteIniFileDataStatus(folder(1), vqdsPaste);
    }
    tvtest::TFileHolder holder(stuck);
    ASSERT_TRUE(holder.Holds());
    // The engine's call on the stuck file never answers; on the other it is
    // the real helper's, with time enough on a busy machine.
    tvtest::TStuckEngineLook engine(local("stuck/seisyou-restore"), 1500, stuck);
    ASSERT_TRUE(engine.Ready());
    const QString named = holder.Named();

    QElapsedTimer took;
    took.start();
    ClearKilledWorkBelow(*DM, QStringLiteral("X:\\DATA"));
    EXPECT_LT(took.elapsed(), 10000);
    ASSERT_EQ(sink.count(), 1) << texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(sink.last().text.contains(stuck)) << sink.last().text.toStdString();
    EXPECT_TRUE(sink.last().text.contains(named)) << sink.last().text.toStdString();
    EXPECT_EQ(selShutdownOf(other), fb::DatabaseHeader::Shutdown::None);
    EXPECT_FALSE(QFileInfo::exists(ShutdownMarkOf(other)));
    EXPECT_EQ(selShutdownOf(stuck), fb::DatabaseHeader::Shutdown::Full);
    EXPECT_TRUE(QFileInfo::exists(ShutdownMarkOf(stuck)));
    EXPECT_EQ(status(folder(1)), int(vqdsNone));

    sink.clear();
    open();
    EXPECT_GE(view->rowOf(folder(1)), 0);
    EXPECT_GE(view->rowOf(folder(2)), 0);
    sink.clear();
    EXPECT_EQ(session->CheckDataStatus(folder(1), true, true), int(vqdsError));
    ASSERT_EQ(sink.count(), 1) << texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(sink.last().text.contains(named)) << sink.last().text.toStdString();

    holder.End();
    engine.End();
    sink.clear();
    EXPECT_EQ(session->CheckDataStatus(folder(1), true, true), 1) << texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(selShutdownOf(stuck), fb::DatabaseHeader::Shutdown::None);
    EXPECT_FALSE(QFileInfo::exists(ShutdownMarkOf(stuck)));
}

// A copy killed with the data set's file locked for its physical backup,
// while the engine does not answer for that file (its call never ends;
// another program keeps the file open): the look goes on at the time limit,
// keeps the copy's mark and the lock for the next look and names the program
// to close. A file a killed job also left shut down is not attached at all:
// one call, the bring-online's, waits. Once the engine answers again the next
// look ends the lock and removes the mark and the delta file.
TEST_F(StuckEngineLookTest, ALookAtAKilledCopysLockGoesOnAndNamesTheProgramToClose)
{
    const struct {
        const char *name;
        bool shutDown;
    } cases[] = {
        {"online", false},
        {"also shut down", true},
    };
    int rec = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ++rec;
        ASSERT_NO_FATAL_FAILURE(dataSet(rec, "山田商事"));
        const QString db = local(QStringLiteral("DATA/%1/tvacc2.fdb").arg(rec, 4, 10, QLatin1Char('0')));
        if (c.shutDown) {
            // A job's hold: shut down for the owner alone, who then copies.
            fb::Services services;
            services.attach(QStringLiteral("service_mgr"), QStringLiteral("SYSDBA"), QStringLiteral("masterkey"));
            services.shutdown(db, fb::Services::Shutdown::Single);
            services.detach();
            QFile mark(ShutdownMarkOf(db));
            ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
        }
        ASSERT_NO_FATAL_FAILURE(selLeaveCopyLock(db));
        ASSERT_NE(selBackupOf(db), fb::DatabaseHeader::Backup::Normal);
        ASSERT_TRUE(QFileInfo::exists(db + QStringLiteral(".delta")));
        ASSERT_EQ(selShutdownOf(db) != fb::DatabaseHeader::Shutdown::None, c.shutDown);
        {
            tvtest::TFileHolder holder(db);
            ASSERT_TRUE(holder.Holds());
            tvtest::TStuckEngineLook engine(local("stuck/seisyou-restore"), 400);
            ASSERT_TRUE(engine.Ready());
            QStringList noAnswer;
            QElapsedTimer took;
            took.start();
            FinishLeftWork(folder(rec), false, &noAnswer);
            EXPECT_LT(took.elapsed(), 4000);
            ASSERT_EQ(noAnswer.size(), 1) << noAnswer.join(QLatin1Char('|')).toStdString();
            EXPECT_TRUE(noAnswer.first().contains(db)) << noAnswer.first().toStdString();
            EXPECT_TRUE(noAnswer.first().contains(holder.Named())) << noAnswer.first().toStdString();
            EXPECT_TRUE(QFileInfo::exists(CopyBackupMarkOf(db)));
            EXPECT_NE(selBackupOf(db), fb::DatabaseHeader::Backup::Normal);
        }

        QStringList noAnswer;
        FinishLeftWork(folder(rec), false, &noAnswer);
        EXPECT_EQ(noAnswer, QStringList());
        EXPECT_EQ(selShutdownOf(db), fb::DatabaseHeader::Shutdown::None);
        EXPECT_EQ(selBackupOf(db), fb::DatabaseHeader::Backup::Normal);
        EXPECT_FALSE(QFileInfo::exists(CopyBackupMarkOf(db)));
        EXPECT_FALSE(QFileInfo::exists(ShutdownMarkOf(db)));
        EXPECT_FALSE(QFileInfo::exists(db + QStringLiteral(".delta")));
    }
}
