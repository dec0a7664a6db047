/*
 * Resolves a host and tries its addresses one after another with non-blocking connects, all
 * against one deadline. TcpPortReachable starts this work on a detached thread and waits on a
 * condition variable. The two sides meet only in a shared TcpReachState, whose flags are read and
 * written under its mutex.
 */
#include "database/TcpReach.h"

#include <QDeadlineTimer>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The answer the reach thread leaves for the waiting caller.
struct TcpReachState {
    std::mutex mutex;
    std::condition_variable cond;
    bool over = false;
    bool reached = false;
};

// Connects to one address, waiting no longer than ADeadline.
bool tcpReachAddress(const addrinfo &AAddr, const QDeadlineTimer &ADeadline)
{
    const int fd = ::socket(AAddr.ai_family, AAddr.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, AAddr.ai_protocol);
    if (fd < 0)
        return false;
    bool reached = false;
    if (::connect(fd, AAddr.ai_addr, AAddr.ai_addrlen) == 0) {
        reached = true;
    } else if (errno == EINPROGRESS) {
        // The socket turns writable when the connect ends, whether it succeeded or failed, so
        // SO_ERROR has to tell which.
        pollfd p{fd, POLLOUT, 0};
        int ready = 0;
        do {
            // Worked out anew after an EINTR so that signals don't lengthen the wait; a negative
            // value means a deadline that never expires, which poll takes as -1.
            const qint64 left = ADeadline.remainingTime();
            ready = ::poll(&p, 1, left < 0 ? -1 : int(left));
        } while (ready < 0 && errno == EINTR);
        if (ready > 0) {
            int error = 0;
            socklen_t length = sizeof error;
            reached = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
        }
    }
    ::close(fd);
    return reached;
}

bool tcpReachHost(const QByteArray &AHost, quint16 APort, const QDeadlineTimer &ADeadline)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *list = nullptr;
    const QByteArray port = QByteArray::number(APort);
    if (::getaddrinfo(AHost.constData(), port.constData(), &hints, &list) != 0 || !list)
        return false;
    bool reached = false;
    for (const addrinfo *a = list; a && !reached && !ADeadline.hasExpired(); a = a->ai_next)
        reached = tcpReachAddress(*a, ADeadline);
    ::freeaddrinfo(list);
    return reached;
}

} // namespace

bool TcpPortReachable(const QString &AHost, quint16 APort, int ATimeoutMs)
{
    const QDeadlineTimer deadline(ATimeoutMs);
    // Held by both sides through the shared pointer, because the thread may still be in
    // getaddrinfo after the caller has timed out and returned.
    auto state = std::make_shared<TcpReachState>();
    const QByteArray host = AHost.toUtf8();
    std::thread([state, host, APort, deadline] {
        const bool reached = tcpReachHost(host, APort, deadline);
        const std::lock_guard<std::mutex> lock(state->mutex);
        state->reached = reached;
        state->over = true;
        state->cond.notify_all();
    }).detach();
    std::unique_lock<std::mutex> lock(state->mutex);
    // The predicate also covers an answer that came before the wait began.
    state->cond.wait_for(lock, std::chrono::milliseconds(qMax(0, ATimeoutMs)), [&state] { return state->over; });
    return state->over && state->reached;
}
