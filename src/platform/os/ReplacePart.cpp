#include "platform/os/ReplacePart.h"

#include "platform/os/FileSync.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <vector>

namespace replacepart {

namespace {

QByteArray enc(const QString &APath)
{
    return QFile::encodeName(APath);
}

// The parts this process has open, for the program's end. Never destroyed:
// the end's own exit handler may run after the statics made since it came.
std::mutex &partsMutex()
{
    static auto *m = new std::mutex;
    return *m;
}

std::vector<QByteArray> &partsInFlight()
{
    static auto *parts = new std::vector<QByteArray>;
    return *parts;
}

void noteInFlight(const QByteArray &APart)
{
    const std::lock_guard<std::mutex> lock(partsMutex());
    partsInFlight().push_back(APart);
}

void forgetInFlight(const QByteArray &APart)
{
    const std::lock_guard<std::mutex> lock(partsMutex());
    auto &parts = partsInFlight();
    parts.erase(std::remove(parts.begin(), parts.end(), APart), parts.end());
}

int syncFolderOf(const QString &ALocal)
{
    const int fd = ::open(enc(QFileInfo(ALocal).absolutePath()).constData(), O_RDONLY | O_CLOEXEC | O_DIRECTORY);
    if (fd < 0)
        return errno;
    const int err = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return err;
}

// Writes through symbolic links to the file they name.
QString resolved(const QString &APath)
{
    QFileInfo fi(APath);
    int depth = 40;
    while (fi.isSymLink() && --depth > 0)
        fi.setFile(fi.symLinkTarget());
    return depth > 0 ? fi.filePath() : APath;
}

} // namespace

TPart::TPart(const QString &ATarget, TMode AMode)
    : m_target(ATarget)
{
    const QFileInfo target(ATarget);
    struct stat old {};
    const bool replaces = ::stat(enc(ATarget).constData(), &old) == 0 && S_ISREG(old.st_mode);
    // The part is its writer's alone until it has its final mode.
    const int createMode = replaces || AMode.exact ? 0600 : AMode.newFile;
    for (int attempt = 0; attempt < 16 && m_fd < 0; ++attempt) {
        const QString part = target.absolutePath() + QStringLiteral("/~") + target.fileName()
                             + QLatin1String(PartInfix)
                             + QString::number(QRandomGenerator::system()->generate64(), 36);
        const QByteArray name = enc(part);
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, createMode);
        if (fd < 0) {
            m_error = errno;
            if (m_error != EEXIST)
                return;
            continue;
        }
        // A look may have taken the new name before the lock: then it is gone.
        struct stat had {}, there {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &had) == 0 && ::lstat(name.constData(), &there) == 0
            && had.st_dev == there.st_dev && had.st_ino == there.st_ino) {
            m_fd = fd;
            m_part = part;
            noteInFlight(name);
        } else {
            m_error = EEXIST;
            ::close(fd);
        }
    }
    if (m_fd < 0)
        return;
    // The group first: a change of group drops the set-id bits. A replaced
    // file keeps its group, a new or exact one gets the folder's, whether or
    // not the folder has the set-group-id bit (without it the system gives
    // the writer's own group, which the next user of the group is no member
    // of). A group this user is no member of cannot be given: what the
    // system gave stays.
    int err = 0;
    struct stat folder {}, now {};
    const bool folderKnown = ::stat(enc(target.absolutePath()).constData(), &folder) == 0;
    const bool keepsOld = replaces && !AMode.exact;
    if (::fstat(m_fd, &now) != 0) {
        err = errno;
    } else if (keepsOld || folderKnown) {
        const gid_t group = keepsOld ? old.st_gid : folder.st_gid;
        if (now.st_gid != group && ::fchown(m_fd, uid_t(-1), group) != 0 && errno != EPERM)
            err = errno;
    }
    if (!err && AMode.exact)
        err = ::fchmod(m_fd, mode_t(AMode.newFile) & 07777) == 0 ? 0 : errno;
    else if (!err && keepsOld)
        err = ::fchmod(m_fd, old.st_mode & 07777) == 0 ? 0 : errno;
    if (err) {
        m_error = err;
        ::unlink(enc(m_part).constData());
        forgetInFlight(enc(m_part));
        ::close(m_fd);
        m_fd = -1;
        m_part.clear();
    }
}

TPart::~TPart()
{
    if (m_fd < 0)
        return;
    const QByteArray name = enc(m_part);
    if (!m_placed)
        ::unlink(name.constData());
    forgetInFlight(name);
    ::close(m_fd);
}

int TPart::write(const QByteArray &ABytes)
{
    if (m_fd < 0)
        return m_error ? m_error : EBADF;
    return filesync::writeAll(m_fd, ABytes.constData(), size_t(ABytes.size()));
}

int TPart::sync()
{
    if (m_fd < 0)
        return m_error ? m_error : EBADF;
    if (!filesync::syncData(m_fd))
        return errno ? errno : EIO;
    // The mode and group too.
    return ::fsync(m_fd) == 0 ? 0 : errno;
}

int TPart::putInPlace()
{
    if (m_fd < 0)
        return m_error ? m_error : EBADF;
    // Renamed while still locked: a look never sees it unlocked under its name.
    if (::rename(enc(m_part).constData(), enc(m_target).constData()) != 0)
        return errno;
    m_placed = true;
    forgetInFlight(enc(m_part));
    syncFolderOf(m_target);
    return 0;
}

int WriteReplacing(const QString &ATarget, const QByteArray &AContent, TMode AMode)
{
    const QString target = resolved(ATarget);
    struct stat st {};
    if (::stat(enc(target).constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return EISDIR;
        if (::access(enc(target).constData(), W_OK) != 0)
            return errno;
    }
    TPart part(target, AMode);
    if (!part.ok())
        return part.error();
    if (const int err = part.write(AContent))
        return err;
    if (const int err = part.sync())
        return err;
    return part.putInPlace();
}

bool IsPartName(const QString &AName)
{
    static const QRegularExpression re(QStringLiteral("^~.+\\.~cp_[0-9a-z]+$"));
    return re.match(AName).hasMatch();
}

void RemovePartsOfThisProcess()
{
    const std::lock_guard<std::mutex> lock(partsMutex());
    for (const QByteArray &part : partsInFlight())
        ::unlink(part.constData());
    partsInFlight().clear();
}

} // namespace replacepart
