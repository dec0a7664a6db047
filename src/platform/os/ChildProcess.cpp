#include "platform/os/ChildProcess.h"

#include <QProcess>

#include <csignal>
#include <fcntl.h>
#include <linux/close_range.h>
#include <mutex>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Async-signal-safe: runs in a child between its fork and its exec.
void emptySignalMask()
{
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

} // namespace

void tieToProgram(QProcess &AProcess)
{
    const pid_t program = ::getpid();
    AProcess.setChildProcessModifier([program] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The program may have ended before the signal was asked for.
        if (::getppid() != program)
            ::_exit(127);
        emptySignalMask();
        // Marked, not closed: the process object's own pipe reports the
        // start through its close on exec.
        if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
            rlimit limit{};
            const int last = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                                 ? int(limit.rlim_cur)
                                 : 65536;
            for (int fd = 3; fd < last; ++fd) {
                const int flags = ::fcntl(fd, F_GETFD);
                if (flags >= 0)
                    ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
            }
        }
    });
}

void emptySignalMaskInForkedChildren()
{
    static std::once_flag once;
    std::call_once(once, [] { ::pthread_atfork(nullptr, nullptr, &emptySignalMask); });
}
