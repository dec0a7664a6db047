#pragma once
// The main thread's waiter of the engine's long work in tests without screens
// (foundation/WorkWait.h): the test's own event loop runs until the work is
// over, as the screens' waiter does in the program.
#include "foundation/WorkWait.h"

namespace tvtest {

class LoopWorkWaiter : public IWorkWaiter {
public:
    void WaitFor(const TWorkStart &AStart) override;
};

// Installs one process-wide LoopWorkWaiter unless a waiter is installed;
// TestDatabases::useEmbeddedEnvironment() calls it.
void installTestWorkWaiter();

} // namespace tvtest
