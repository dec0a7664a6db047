// A data set a killed job left shut down while the engine does not answer
// for its file (a killed program can leave the engine's lock of the file
// stuck, and every attachment to it then waits for good): the program's
// start, the list and the keys go on, and tell which program to close.
#include "DataSentakuSeqFixture.h"
#include "StuckEngine.h"

#include "database/DataSetHold.h"
#include "platform/fb/DatabaseHeader.h"
#include "platform/fb/Services.h"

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
