/*
 * Writes a whole buffer to a descriptor and flushes descriptors to disk, with one process-wide
 * hook that tests can set in place of fdatasync.
 */
#include "platform/os/FileSync.h"

#include <cerrno>

#include <unistd.h>

namespace filesync {
namespace {
std::function<int(int)> &hook()
{
    static std::function<int(int)> h;
    return h;
}
} // namespace

int writeAll(int fd, const char *AData, std::size_t ASize)
{
    for (std::size_t done = 0; done < ASize;) {
        const ssize_t n = ::write(fd, AData + done, ASize - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        // A short write is no error; the loop goes on with the rest.
        done += std::size_t(n);
    }
    return 0;
}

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
