#include "platform/fb/ProgramExit.h"

#include "platform/fb/FbApi.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <link.h>
#include <mutex>

namespace fb {

namespace {

// Never destroyed: the handler runs after the static objects of the
// program may have gone.
std::mutex &exitStepMutex()
{
    static auto *m = new std::mutex;
    return *m;
}

TExitStep &exitStepSlot()
{
    static auto *s = new TExitStep;
    return *s;
}

void runExitStep(int AStatus, void *)
{
    errno = 0;
    TExitStep step;
    {
        const std::lock_guard lock(exitStepMutex());
        step = std::exchange(exitStepSlot(), {});
    }
    if (step) {
        try {
            step(AStatus);
        } catch (...) {
            // The end goes on whatever the step met.
        }
    }
    // What runs next is the engine's own handler.
    errno = 0;
}

int loadsSoFar(dl_phdr_info *AInfo, size_t ASize, void *AData)
{
    if (ASize >= offsetof(dl_phdr_info, dlpi_adds) + sizeof AInfo->dlpi_adds)
        *static_cast<unsigned long long *>(AData) = AInfo->dlpi_adds;
    return 1; // the first object answers for all
}

} // namespace

TExitStep setExitStep(TExitStep AStep)
{
    const std::lock_guard lock(exitStepMutex());
    return std::exchange(exitStepSlot(), std::move(AStep));
}

namespace detail {

void armExitHandler()
{
    // Handlers run in the reverse order of their registration; a library
    // loaded since the last registration (a plugin of the engine) registered
    // its own after ours.
    static std::atomic<unsigned long long> armedAt{~0ULL};
    unsigned long long loads = 0;
    ::dl_iterate_phdr(loadsSoFar, &loads);
    if (armedAt.exchange(loads) != loads)
        ::on_exit(runExitStep, nullptr);
}

} // namespace detail

} // namespace fb
