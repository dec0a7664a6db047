#pragma once
// Named single-instance locks and the link to a calling program, as files in
// the runtime folder ($TV_RUNTIME_DIR, else $XDG_RUNTIME_DIR, else the temp
// folder), and the same kind of lock on a file of any path.
//
// A lock is an exclusive, non-blocking flock on "<name>.lock": taking it is
// one atomic step, so two starts at once cannot both win, and the kernel
// drops it when the process dies.
#include <QString>

#include <functional>

namespace InstanceLock {

QString runtimeFolder();
// Path of the lock file of a name.
QString lockPath(const QString &AName);
// True when another process holds the lock of AName (tested without keeping it).
bool isHeld(const QString &AName);

} // namespace InstanceLock

// An exclusive, non-blocking flock on a file of any path (made when missing),
// held until release() or the object goes; the kernel drops it when the
// process dies. A lock had on a file that another holder removed meanwhile is
// given up: the lock is only ever held on the file that is at the path. A link
// at the path is never followed: only a plain file there is locked. A file
// made for a lock that then failed is removed again.
class TFileLock {
public:
    // AMode: the permissions of a file made here.
    explicit TFileLock(QString APath, int AMode = 0666);
    ~TFileLock();
    TFileLock(const TFileLock &) = delete;
    TFileLock &operator=(const TFileLock &) = delete;
    // Taken; Held: someone else holds it; Failed: the file could not be
    // opened or locked (a link or a folder at the path, no flock there), its
    // system error in error().
    enum class Result { Taken, Held, Failed };
    // How the file is had: made when missing; New: made exclusively, so a
    // file there answers Held, as its name belongs to someone else; Existing:
    // never made, so a missing file fails with ENOENT (a mark that went must
    // not come back through a look at it).
    enum class Open { Any, New, Existing };
    Result acquire(Open AOpen = Open::Any);
    // Takes the lock; false when someone else holds it (or the file fails).
    bool tryAcquire() { return acquire() == Result::Taken; }
    // errno of the last Failed acquire().
    int error() const { return m_error; }
    bool held() const { return m_fd >= 0; }
    // Held, and on the file that is at the path now (not one a rename of its
    // folder took away).
    bool heldAtPath() const;
    // ARemove: the file goes first, while the lock is still held.
    void release(bool ARemove = false);
    const QString &path() const { return m_path; }
    // The held file was renamed with its folder: APath is its name now.
    void moved(const QString &APath) { m_path = APath; }

private:
    QString m_path;
    int m_mode;
    int m_fd = -1;
    int m_error = 0;
};

// For tests: asked before each open ("open") and lock ("lock") of a
// TFileLock's file with its path; an answer other than 0 fails that step with
// it as the system's error. Empty: off.
using TFileLockFault = std::function<int(const char *AStep, const QString &APath)>;
void SetFileLockFaultForTests(TFileLockFault AFault);

// Holds one named lock (the file lockPath(AName), private to the user) for
// its lifetime.
class TNamedLock {
public:
    explicit TNamedLock(const QString &AName);
    // Takes the lock; false when someone else holds it (or the file fails).
    bool tryAcquire() { return m_lock.tryAcquire(); }
    bool held() const { return m_lock.held(); }
    void release() { m_lock.release(); }

private:
    TFileLock m_lock;
};

// The link to the program that started this one: a Unix-domain socket
// "seisyou-caller-<handle>" in the runtime folder, served by the caller. Each
// line goes over its own connection; sending never waits longer than the
// time-out and failures are dropped (the caller may be gone). Handle 0 is the
// null link: nothing is sent.
class TCallerLink {
public:
    explicit TCallerLink(int AHandle, int ATimeoutMs = 500);
    int handle() const { return m_handle; }
    QString socketPath() const;
    static QString socketPath(int AHandle);
    // True when the line was handed to the caller.
    bool send(const QString &ALine) const;

private:
    int m_handle;
    int m_timeoutMs;
};
