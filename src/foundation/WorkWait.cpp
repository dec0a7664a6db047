#include "foundation/WorkWait.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace {

IWorkWaiter *g_workWaiter = nullptr;

// Runs on and a pending end of the program, shared by every thread.
std::mutex g_runMutex;
int g_runs = 0;
bool g_exitPending = false;
// Workers on, under g_runMutex.
int g_workers = 0;
std::atomic<bool> g_programEnding{false};
// Held by a step that must not happen once the end has begun, and by the end
// while it marks itself.
std::mutex g_endStepMutex;

void queueApplicationExit()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

// The done state shared by a blocked worker and the main thread.
struct WorkWaitState {
    std::mutex mutex;
    std::condition_variable cond;
    bool done = false;
    std::exception_ptr error; // of the start itself
};

} // namespace

IWorkWaiter *workWaiter() { return g_workWaiter; }

IWorkWaiter *setWorkWaiter(IWorkWaiter *AWaiter)
{
    IWorkWaiter *previous = g_workWaiter;
    g_workWaiter = AWaiter;
    return previous;
}

ScopedWorkRun::ScopedWorkRun()
{
    const std::lock_guard<std::mutex> lock(g_runMutex);
    ++g_runs;
}

ScopedWorkRun::~ScopedWorkRun()
{
    bool exitNow = false;
    {
        const std::lock_guard<std::mutex> lock(g_runMutex);
        if (--g_runs == 0 && g_exitPending) {
            g_exitPending = false;
            exitNow = true;
        }
    }
    if (exitNow)
        queueApplicationExit();
}

void ExitApplicationAfterWork()
{
    {
        const std::lock_guard<std::mutex> lock(g_runMutex);
        if (g_runs > 0) {
            g_exitPending = true;
            return;
        }
    }
    queueApplicationExit();
}

ScopedWorker::ScopedWorker()
{
    const std::lock_guard<std::mutex> lock(g_runMutex);
    ++g_workers;
}

ScopedWorker::~ScopedWorker()
{
    const std::lock_guard<std::mutex> lock(g_runMutex);
    --g_workers;
}

bool EndWorkers()
{
    {
        const std::lock_guard<std::mutex> step(g_endStepMutex);
        g_programEnding = true;
    }
    const std::lock_guard<std::mutex> lock(g_runMutex);
    return g_workers == 0;
}

bool RunUnlessProgramEnding(const std::function<void()> &AStep)
{
    const std::lock_guard<std::mutex> step(g_endStepMutex);
    if (g_programEnding)
        return false;
    AStep();
    return true;
}

bool ProgramEnding()
{
    return g_programEnding;
}

void WaitForWork(const TWorkStart &AStart)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        if (!g_workWaiter)
            throw std::logic_error("no work waiter is installed on the main thread");
        g_workWaiter->WaitFor(AStart);
        return;
    }
    auto state = std::make_shared<WorkWaitState>();
    const TWorkDone done = [state] {
        const std::lock_guard<std::mutex> lock(state->mutex);
        state->done = true;
        state->cond.notify_all();
    };
    QMetaObject::invokeMethod(
        app,
        [AStart, done, state] {
            try {
                AStart(done);
            } catch (...) {
                // A start that fails has nothing running to wait for; its
                // error goes to the waiting worker.
                {
                    const std::lock_guard<std::mutex> lock(state->mutex);
                    state->error = std::current_exception();
                }
                done();
            }
        },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(state->mutex);
    state->cond.wait(lock, [&state] { return state->done; });
    if (state->error)
        std::rethrow_exception(state->error);
}
