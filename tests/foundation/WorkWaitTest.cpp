// The engine's wait for work that goes on from events of the main thread: on
// the main thread through the installed waiter (none: refused), on a worker
// the work is started on the main thread and the worker blocks, without any
// event loop of its own, until the work says it is over; an error of the
// start reaches the worker.
#include "foundation/WorkWait.h"

#include "GuiTestApp.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace {

QCoreApplication *workWaitApp()
{
    QCoreApplication *app = guiTestApp();
    EXPECT_NE(app, nullptr);
    return app;
}

// Records the waits it is asked for and runs the start at once.
class CountingWaiter : public IWorkWaiter {
public:
    void WaitFor(const TWorkStart &AStart) override
    {
        ++waits;
        bool over = false;
        AStart([&over] { over = true; });
        EXPECT_TRUE(over);
    }
    int waits = 0;
};

// Runs AWork on a worker while the main thread handles events; answers the
// worker's error text (empty: none).
std::string runOnWorker(const std::function<void()> &AWork)
{
    std::string error;
    std::atomic<bool> over{false};
    std::thread worker([&] {
        try {
            AWork();
        } catch (const std::exception &e) {
            error = e.what();
        }
        over = true;
    });
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (over)
            loop.quit();
    });
    poll.start(5);
    loop.exec();
    worker.join();
    return error;
}

TEST(WorkWait, MainThreadGoesThroughTheInstalledWaiter)
{
    workWaitApp();
    ASSERT_EQ(workWaiter(), nullptr);
    EXPECT_THROW(WaitForWork([](const TWorkDone &ADone) { ADone(); }), std::logic_error);

    CountingWaiter waiter;
    {
        ScopedWorkWaiter scoped(&waiter);
        int started = 0;
        WaitForWork([&](const TWorkDone &ADone) {
            ++started;
            ADone();
        });
        EXPECT_EQ(started, 1);
        EXPECT_EQ(waiter.waits, 1);
    }
    EXPECT_EQ(workWaiter(), nullptr);
}

TEST(WorkWait, WorkerBlocksUntilTheWorkOnTheMainThreadIsOver)
{
    QCoreApplication *app = workWaitApp();
    CountingWaiter waiter;
    ScopedWorkWaiter scoped(&waiter); // never asked from a worker

    QThread *startedOn = nullptr;
    std::atomic<bool> doneCalled{false};
    bool returnedAfterDone = false;
    const std::string error = runOnWorker([&] {
        WaitForWork([&](const TWorkDone &ADone) {
            startedOn = QThread::currentThread();
            // The work ends later, from an event of the main thread.
            QTimer::singleShot(50, app, [&, ADone] {
                doneCalled = true;
                ADone();
                ADone(); // a second call changes nothing
            });
        });
        returnedAfterDone = doneCalled.load();
    });
    EXPECT_EQ(error, "");
    EXPECT_EQ(startedOn, app->thread());
    EXPECT_TRUE(returnedAfterDone);
    EXPECT_EQ(waiter.waits, 0);

    const std::string startError =
        runOnWorker([] { WaitForWork([](const TWorkDone &) { throw std::runtime_error("no start"); }); });
    EXPECT_EQ(startError, "no start");
}

} // namespace
