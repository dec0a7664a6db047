#pragma once
// How engine code waits for work that goes on from events of the program's
// main thread (a backup or restore run whose steps continue from queued
// signals). The engine never runs an event loop of its own.
//
// Called on a worker thread (the screens run long engine steps behind their
// progress window on a worker), the work is started on the main thread and
// the caller blocks until the work calls its done function; the main thread's
// own loop (the progress window's) carries the work meanwhile. Called on the
// main thread, the installed waiter does the waiting: the screens install one
// that keeps the windows painted, tests and tools without screens their own.
#include <functional>

// Called once the work is over; may be called more than once.
using TWorkDone = std::function<void()>;
// Starts the work on the main thread; it calls ADone when it is over (also
// at once, when it ended already).
using TWorkStart = std::function<void(const TWorkDone &ADone)>;

class IWorkWaiter {
public:
    virtual ~IWorkWaiter() = default;
    // Runs AStart on the main thread and returns once it called its done function.
    virtual void WaitFor(const TWorkStart &AStart) = 0;
};

// The waiter in use on the main thread; null when none is installed.
IWorkWaiter *workWaiter();
// Installs a waiter (not owned); answers the one installed before.
IWorkWaiter *setWorkWaiter(IWorkWaiter *AWaiter);

// Waits for the work AStart starts, as described above. Raises
// std::logic_error on the main thread when no waiter is installed.
void WaitForWork(const TWorkStart &AStart);

// While long work runs (behind a progress window, or waited for on the main
// thread), the program must not end under it: the work may still need the
// main thread for its boxes and steps. A run marks itself for its scope; a
// request to end the program made meanwhile (after a fatal database error) is
// carried out once the last run is over. Callable from any thread.
class ScopedWorkRun {
public:
    ScopedWorkRun();
    ~ScopedWorkRun();
    ScopedWorkRun(const ScopedWorkRun &) = delete;
    ScopedWorkRun &operator=(const ScopedWorkRun &) = delete;
};
// Ends the application's event loop (QCoreApplication::exit(0), queued to
// the main thread) now, or once no run is on.
void ExitApplicationAfterWork();

// A worker thread's work, marked from before its thread starts until it has
// ended (the runner's worker): the end of the program from under its loop
// must not give back a connection the worker still uses.
class ScopedWorker {
public:
    ScopedWorker();
    ~ScopedWorker();
    ScopedWorker(const ScopedWorker &) = delete;
    ScopedWorker &operator=(const ScopedWorker &) = delete;
};
// The end of the program from under its loop (an exit() on the main thread,
// whose events never run again): from now on the program is ending, so the
// work is asked to stop and its requests to the screen are answered without
// windows. It is not waited for. True when no marked worker is on.
bool EndWorkers();
// True once EndWorkers was called.
bool ProgramEnding();
// A step of work that the program's answer at its end must match (a new file
// put in place): runs AStep unless EndWorkers was called, and EndWorkers
// waits for a step under way, so that once EndWorkers has returned the step
// is either done or never done. True when AStep ran. AStep must be short and
// must not wait for the main thread. Callable from any thread.
bool RunUnlessProgramEnding(const std::function<void()> &AStep);

// Installs a waiter for the length of a scope.
class ScopedWorkWaiter {
public:
    explicit ScopedWorkWaiter(IWorkWaiter *AWaiter) : m_previous(setWorkWaiter(AWaiter)) {}
    ~ScopedWorkWaiter() { setWorkWaiter(m_previous); }
    ScopedWorkWaiter(const ScopedWorkWaiter &) = delete;
    ScopedWorkWaiter &operator=(const ScopedWorkWaiter &) = delete;

private:
    IWorkWaiter *m_previous;
};
