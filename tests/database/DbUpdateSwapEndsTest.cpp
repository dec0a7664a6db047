// How a data update's swap ends when something fails around it: a program
// that attaches while the old file is being shut down ("shutdown in
// progress"), and a connect after the swap that throws.
#include "DbUpdateGateFixture.h"

#include "database/DataSetHold.h"
#include "foundation/MessageSink.h"
#include "platform/fb/Error.h"

#include <stdexcept>

namespace {

constexpr int ShutInProgressCode = 335544506; // isc_shutinprog

const QString SeDuring = QStringLiteral("更新中に他のプログラムがデータに接続したため、更新したデータは"
                                        "配置しませんでした。\r元のデータはそのまま残っています。");
// The line of a failure that kept the safety copy.
const QString SeKept = QStringLiteral("更新前のデータは次のファイルに残っています。");

} // namespace

class DbUpdateSwapEndsTest : public DbUpdateGateTest {
protected:
    void TearDown() override
    {
        TDataSetHold::SetStepHookForTests({});
        TDbUpdateGate::SetReconnectHookForTests({});
        DbUpdateGateTest::TearDown();
    }
};

// The engine's services fail the shutdown with "shutdown in progress": the
// update says another program came during it, not its generic failure, and
// the old data set stays whole, online and as it was.
TEST_F(DbUpdateSwapEndsTest, AShutdownInProgressIsAProgramThatCameDuring)
{
    int shutdowns = 0;
    TDataSetHold::SetStepHookForTests([&](const char *AStep) {
        if (QByteArray(AStep) != "shutting")
            return;
        ++shutdowns;
        throw fb::Error(ShutInProgressCode, -902, QStringLiteral("database shutdown in progress"),
                        {ShutInProgressCode});
    });
    TDbUpdateGate gate(*DM);
    setChangingSteps(gate, 1);
    gate.DbUpdateInit(1, QStringLiteral("17.0.0"));
    const int modal = runGate(gate);
    TDataSetHold::SetStepHookForTests({});
    EXPECT_EQ(shutdowns, 1);
    EXPECT_EQ(modal, 4);
    const QString text = gate.FailureText();
    EXPECT_TRUE(text.contains(SeDuring)) << text.toStdString();
    EXPECT_FALSE(text.contains(SeKept)) << text.toStdString();
    // Connected again by the run; the validation wants the data set alone.
    EXPECT_TRUE(DM->IBDatabaseDAT.isConnected());
    DM->fnAccDatDisConnected(SystemDef.IBPATHDAT, false, false, false);
    EXPECT_TRUE(whole(1));
    EXPECT_EQ(textOf(1), QStringLiteral("元の値"));
    EXPECT_FALSE(QFileInfo::exists(ShutdownMarkOf(dbFile(1))));
    EXPECT_EQ(workLeft(), QStringList());
}

// The connect after the placed swap throws: the attachment that kept the
// placed data set goes with it, so another program's job finds nobody on the
// data set while the update's object still lives, and the run ends with the
// connect's failure said in a box, not an exception through the event loop.
TEST_F(DbUpdateSwapEndsTest, AConnectThatThrowsLetsThePlacedDataSetGo)
{
    int reconnects = 0;
    TDbUpdateGate::SetReconnectHookForTests([&] {
        ++reconnects;
        // The placed data set is still kept here.
        const TJobStart kept = TDataSetHold::Start(
            TEngineTarget{QString(), QStringLiteral("SYSDBA"), QStringLiteral("masterkey")}, dbFile(1));
        EXPECT_TRUE(kept.otherProgram()) << kept.error.toStdString();
        throw std::runtime_error("the connect failed");
    });
    TDbUpdateGate gate(*DM);
    setChangingSteps(gate, 1);
    gate.DbUpdateInit(1, QStringLiteral("17.0.0"));
    // The slot reports it and the run ends: nothing crosses the event loop.
    RecordingMessageSink sink;
    int modal = -1;
    {
        ScopedMessageSink scoped(&sink);
        EXPECT_NO_THROW(modal = runGate(gate));
    }
    TDbUpdateGate::SetReconnectHookForTests({});
    EXPECT_EQ(reconnects, 1);
    EXPECT_EQ(modal, 1);
    EXPECT_FALSE(gate.Running());
    ASSERT_GT(sink.count(), 0);
    EXPECT_TRUE(sink.last().text.contains(QStringLiteral("ユーザーデータベースの接続処理に失敗しました。")))
        << sink.last().text.toStdString();
    const TJobStart start =
        TDataSetHold::Start(TEngineTarget{QString(), QStringLiteral("SYSDBA"), QStringLiteral("masterkey")}, dbFile(1));
    EXPECT_EQ(start.state, TJobStart::State::Free) << start.error.toStdString();
    // The update itself is in place.
    EXPECT_EQ(textOf(1), QStringLiteral("元の値12"));
}
