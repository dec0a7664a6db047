#pragma once
// The end of a process that has the engine loaded. The engine's libraries,
// loaded at the first attach, register exit handlers of their own; one of
// them gives back what is still attached in a loop that reads errno instead
// of its call's answer, so an exit() with errno at EINTR (left by a signal
// that interrupted the caller) never ends. This layer registers a handler of
// its own after every attach that loaded a library, so that it runs before
// theirs: it runs the program's exit step (once, on the thread that called
// exit()) and leaves errno clear. The exit step runs after the objects of
// that thread (thread_local) and every static made since the handler was
// registered are gone: it should do little beyond giving the attachments back.
#include <functional>

namespace fb {

// The program's own end for an exit() that does not come back through its
// usual way out (a display plugin ends the process when its display goes
// away); it gets the status given to exit(). Empty: none. Answers the step
// set before.
using TExitStep = std::function<void(int AStatus)>;
TExitStep setExitStep(TExitStep AStep);

// An exit step for the length of a scope; the one before comes back after it.
class ScopedExitStep {
public:
    explicit ScopedExitStep(TExitStep AStep) : m_previous(setExitStep(std::move(AStep))) {}
    ~ScopedExitStep() { setExitStep(std::move(m_previous)); }
    ScopedExitStep(const ScopedExitStep &) = delete;
    ScopedExitStep &operator=(const ScopedExitStep &) = delete;

private:
    TExitStep m_previous;
};

} // namespace fb
