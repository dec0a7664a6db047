#include "platform/os/InstanceLock.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace InstanceLock {

QString runtimeFolder()
{
    for (const char *var : {"TV_RUNTIME_DIR", "XDG_RUNTIME_DIR"}) {
        const QString dir = qEnvironmentVariable(var);
        if (!dir.isEmpty() && QDir(dir).exists()) return QDir::cleanPath(dir);
    }
    return QDir::cleanPath(QDir::tempPath());
}

QString lockPath(const QString &AName)
{
    return runtimeFolder() + QLatin1Char('/') + AName + QStringLiteral(".lock");
}

bool isHeld(const QString &AName)
{
    const QByteArray path = QFile::encodeName(lockPath(AName));
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false; // no file: nobody ever held it
    bool held = false;
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0) held = (errno == EWOULDBLOCK);
    ::close(fd); // closing drops a shared lock we may have taken
    return held;
}

} // namespace InstanceLock

TNamedLock::TNamedLock(const QString &AName) : m_lock(InstanceLock::lockPath(AName), 0600) {}

TFileLock::TFileLock(QString APath, int AMode) : m_path(std::move(APath)), m_mode(AMode) {}

TFileLock::~TFileLock() { release(); }

namespace {

TFileLockFault &fileLockFault()
{
    static TFileLockFault fault;
    return fault;
}

int injectedFault(const char *AStep, const QString &APath)
{
    return fileLockFault() ? fileLockFault()(AStep, APath) : 0;
}

} // namespace

void SetFileLockFaultForTests(TFileLockFault AFault)
{
    fileLockFault() = std::move(AFault);
}

TFileLock::Result TFileLock::acquire(Open AOpen)
{
    const bool isNew = AOpen == Open::New;
    if (m_fd >= 0) return Result::Taken;
    m_error = 0;
    const QByteArray path = QFile::encodeName(m_path);
    const auto failed = [this](int AError) {
        m_error = AError;
        return Result::Failed;
    };
    // A holder that removes the file on release may do so between our open
    // and our flock: the lock then sits on a file nobody sees, so try the new one.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // No link is followed: one planted at the path would have us make and
        // lock a file anywhere. O_NONBLOCK: a fifo there must not hang the open.
        constexpr int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
        // The file is made only where none is, so that a failure below knows
        // whether the file is its own to remove.
        bool made = false;
        int fd = -1;
        if (const int fault = injectedFault("open", m_path)) {
            errno = fault;
        } else {
            if (!isNew) {
                fd = ::open(path.constData(), O_RDWR | flags);
                // Another user's file is locked through a read-only descriptor.
                if (fd < 0 && errno == EACCES)
                    fd = ::open(path.constData(), O_RDONLY | flags);
            }
            if (fd < 0 && (isNew || (errno == ENOENT && AOpen == Open::Any))) {
                fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | flags, mode_t(m_mode));
                made = fd >= 0;
                if (fd < 0 && errno == EEXIST) {
                    if (isNew)
                        return Result::Held;
                    continue; // made by someone else meanwhile: open theirs
                }
            }
        }
        if (fd < 0) return failed(errno);
        struct stat had {}, there {};
        int err = ::fstat(fd, &had) != 0 ? errno : S_ISDIR(had.st_mode) ? EISDIR : S_ISREG(had.st_mode) ? 0 : EINVAL;
        if (err == 0 && (err = injectedFault("lock", m_path)) == 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0)
            err = errno;
        if (err != 0) {
            // Our own new file goes again (unless someone locked it meanwhile:
            // theirs to remove), and only while it is still the one at the path.
            if (made && err != EWOULDBLOCK && ::lstat(path.constData(), &there) == 0 && had.st_dev == there.st_dev
                && had.st_ino == there.st_ino)
                ::unlink(path.constData());
            ::close(fd);
            return err == EWOULDBLOCK ? Result::Held : failed(err);
        }
        if (::lstat(path.constData(), &there) == 0 && had.st_dev == there.st_dev && had.st_ino == there.st_ino) {
            m_fd = fd;
            return Result::Taken;
        }
        ::close(fd);
        if (isNew)
            return Result::Held; // taken away before the lock: the name is someone else's now
    }
    // Replaced under us each time: another holder keeps it.
    return Result::Held;
}

bool TFileLock::heldAtPath() const
{
    struct stat had {}, there {};
    return m_fd >= 0 && ::fstat(m_fd, &had) == 0 && ::lstat(QFile::encodeName(m_path).constData(), &there) == 0
           && had.st_dev == there.st_dev && had.st_ino == there.st_ino;
}

void TFileLock::release(bool ARemove)
{
    if (m_fd < 0) return;
    if (ARemove) ::unlink(QFile::encodeName(m_path).constData());
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
}

TCallerLink::TCallerLink(int AHandle, int ATimeoutMs) : m_handle(AHandle), m_timeoutMs(ATimeoutMs) {}

QString TCallerLink::socketPath(int AHandle)
{
    return InstanceLock::runtimeFolder() + QStringLiteral("/seisyou-caller-") + QString::number(AHandle);
}

QString TCallerLink::socketPath() const { return socketPath(m_handle); }

namespace {

// Waits until fd is ready for events or the time-out passes.
bool waitFor(int fd, short events, int timeoutMs)
{
    pollfd p{fd, events, 0};
    for (;;) {
        const int r = ::poll(&p, 1, timeoutMs);
        if (r < 0 && errno == EINTR) continue;
        return r > 0 && (p.revents & events);
    }
}

} // namespace

bool TCallerLink::send(const QString &ALine) const
{
    if (m_handle == 0) return false;
    const QByteArray path = QFile::encodeName(socketPath());
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof(addr.sun_path)) return false;
    std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool ok = false;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0
        || ((errno == EINPROGRESS || errno == EAGAIN) && waitFor(fd, POLLOUT, m_timeoutMs))) {
        const QByteArray data = ALine.toUtf8() + '\n';
        qsizetype sent = 0;
        while (sent < data.size()) {
            const ssize_t n = ::send(fd, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
            if (n > 0) { sent += n; continue; }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN && waitFor(fd, POLLOUT, m_timeoutMs)) continue;
            break;
        }
        ok = sent == data.size();
    }
    ::close(fd);
    return ok;
}
