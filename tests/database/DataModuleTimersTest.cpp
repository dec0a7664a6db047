#include "DataModuleFixture.h"

#include "database/DataModuleTimers.h"
#include "foundation/ShellHooks.h"

#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <tuple>

namespace {

// Stands for a dialog: counts the close requests it receives.
class FakeForm : public QObject {
    Q_OBJECT
public:
    int closes = 0;
    // Invokable so that it can be called by name on an object known only as a QObject.
    Q_INVOKABLE bool close()
    {
        ++closes;
        return true;
    }
};

using Start = std::tuple<QString, int, QString>;

class DataModuleTimersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Timers and event loops need an application object.
        ensureCoreApp();
        ClearShellHooks();
        DestroyDataModuleTimers();
    }
    void TearDown() override
    {
        // The recording hook captures this fixture, so it must not outlive the test.
        ClearShellHooks();
        DestroyDataModuleTimers();
    }

    // Runs the event loop long enough for a 100 ms timer to fire.
    static void runEvents(int ms = 400)
    {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }

    void recordStarts()
    {
        SyoriKidouProc = [this](const QString &name, int showType, const QString &options) {
            m_starts << Start{name, showType, options};
            return 1;
        };
    }

    QList<Start> m_starts;
};

TEST_F(DataModuleTimersTest, DeferredStartRunsOnceAfterTheCurrentEvent)
{
    recordStarts();
    TDataModuleTimers &t = DataModuleTimers();
    t.SetTimerSyoriKidou(QStringLiteral("VqTaxKazeiSet"), 1, QStringLiteral("A=1"));
    // A second request before the timer fires replaces the first.
    t.SetTimerSyoriKidou(QStringLiteral("VaZizeViderov"), 0, QStringLiteral("SyoriType=3"));
    EXPECT_TRUE(t.TimerSyoriKidou.isActive());
    EXPECT_TRUE(m_starts.isEmpty()) << "started within the asking event";

    runEvents();
    EXPECT_EQ(m_starts, (QList<Start>{{QStringLiteral("VaZizeViderov"), 0, QStringLiteral("SyoriType=3")}}));
    EXPECT_FALSE(t.TimerSyoriKidou.isActive());
    EXPECT_TRUE(t.FSyoriID.isEmpty());
    EXPECT_TRUE(t.FSyoriOption.isEmpty());
    EXPECT_EQ(t.FSyoriFormStyle, 0);

    // Waits longer than the 100 ms interval again; a repeating timer would start the program
    // twice.
    runEvents(200);
    EXPECT_EQ(m_starts.size(), 1) << "single shot";
}

TEST_F(DataModuleTimersTest, EmptyNameOrNoLauncherStartsNothing)
{
    recordStarts();
    TDataModuleTimers &t = DataModuleTimers();
    // Without a name the options are stored but the timer stays off.
    t.SetTimerSyoriKidou(QString(), 1, QStringLiteral("x=1"));
    EXPECT_FALSE(t.TimerSyoriKidou.isActive());
    EXPECT_EQ(t.FSyoriOption, QStringLiteral("x=1"));
    runEvents(200);
    EXPECT_TRUE(m_starts.isEmpty());

    // With no launcher the timer still fires, and the request is dropped rather than kept for
    // later.
    SyoriKidouProc = nullptr;
    t.SetTimerSyoriKidou(QStringLiteral("VqDataTusin"), 1, QStringLiteral("x=2"));
    runEvents();
    EXPECT_FALSE(t.TimerSyoriKidou.isActive());
    EXPECT_TRUE(t.FSyoriID.isEmpty());
}

TEST_F(DataModuleTimersTest, FailedDialogIsClosedAfterItsStartReturned)
{
    TDataModuleTimers &t = DataModuleTimers();
    FakeForm first;
    FakeForm second;
    t.StartFormClose(&first);
    // A second failure within the 100 ms replaces the first.
    t.StartFormClose(&second);
    EXPECT_EQ(second.closes, 0);
    runEvents();
    EXPECT_EQ(first.closes, 0);
    EXPECT_EQ(second.closes, 1);
    EXPECT_TRUE(t.FormCloseTag.isNull());
    EXPECT_FALSE(t.TimerFormClose.isActive());

    // A dialog that is gone by then is simply forgotten.
    auto *gone = new FakeForm;
    // Deleted while the timer is pending: FormCloseTag must turn null by itself, or the timer
    // would call a destroyed object.
    t.StartFormClose(gone);
    delete gone;
    runEvents();
    EXPECT_TRUE(t.FormCloseTag.isNull());
    EXPECT_EQ(second.closes, 1);
}

} // namespace

#include "DataModuleTimersTest.moc"
