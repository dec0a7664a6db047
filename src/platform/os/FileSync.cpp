#include "platform/os/FileSync.h"

#include <unistd.h>

namespace filesync {
namespace {
std::function<int(int)> &hook()
{
    static std::function<int(int)> h;
    return h;
}
} // namespace

bool syncData(int fd)
{
    if (hook())
        return hook()(fd) == 0;
    return ::fdatasync(fd) == 0;
}

void setSyncHookForTests(std::function<int(int)> h)
{
    hook() = std::move(h);
}

} // namespace filesync
