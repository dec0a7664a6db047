#pragma once
// Windows live on the screen thread. Each screen service that builds one (a
// message box, a list box, a folder or password dialog, the shared progress
// window) checks here first. A worker reaches those services only through the
// routes the runner installs for its run (controls/WorkRunner.h); asked for
// directly on a worker, a window is refused with EOffScreenThread instead of
// being built on a thread where it cannot live.
#include <stdexcept>

class EOffScreenThread : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// True on the application's main thread, and when there is no application.
bool OnScreenThread();
// Raises EOffScreenThread naming AWhat unless called on the screen thread.
void RequireScreenThread(const char *AWhat);
