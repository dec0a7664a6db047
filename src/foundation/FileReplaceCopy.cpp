#include "foundation/FileReplacePrivate.h"

#include "foundation/PosixFd.h"
#include "platform/os/FileSync.h"
#include "platform/os/PathMap.h"
#include "platform/os/ReplacePart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

const QString ReplaceCopySuffix = QString::fromLatin1(replacepart::PartInfix);

namespace filereplace {

namespace {

std::function<int(TFileReplaceStep, const QString &)> &replaceHook()
{
    static std::function<int(TFileReplaceStep, const QString &)> hook;
    return hook;
}

} // namespace

int replaceStep(TFileReplaceStep AStep, const QString &APath)
{
    return replaceHook() ? replaceHook()(AStep, APath) : 0;
}

QByteArray enc(const QString &APath)
{
    return QFile::encodeName(APath);
}

QString randomTail()
{
    return QString::number(QRandomGenerator::system()->generate64(), 36);
}

bool toLocal(const QString &APath, QString *ALocal)
{
    *ALocal = QDir::cleanPath(PathMap::toLocal(APath));
    return QDir::isAbsolutePath(*ALocal);
}

QString joinIn(const QString &AFolder, const QString &AName)
{
    if (AFolder.contains(QLatin1Char('\\')) || (AFolder.size() >= 2 && AFolder.at(1) == QLatin1Char(':')))
        return (AFolder.endsWith(QLatin1Char('\\')) ? AFolder : AFolder + QLatin1Char('\\')) + AName;
    return (AFolder.endsWith(QLatin1Char('/')) ? AFolder : AFolder + QLatin1Char('/')) + AName;
}

int syncFd(int AFd)
{
    return ::fsync(AFd) == 0 ? 0 : errno;
}

int syncFolderOf(const QString &ALocal)
{
    const TFd fd(::open(enc(QFileInfo(ALocal).absolutePath()).constData(), O_RDONLY | O_CLOEXEC | O_DIRECTORY));
    return fd.get() >= 0 ? syncFd(fd.get()) : errno;
}

namespace {

// Writes what is open as ADir and everything below it to the disk, files
// before the folders that name them; nothing is reached through a link.
int syncTreeAt(int ADir)
{
    const int listFd = ::dup(ADir);
    DIR *dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        const int err = errno;
        if (listFd >= 0)
            ::close(listFd);
        return err;
    }
    int err = 0;
    while (const dirent *e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name == "." || name == "..")
            continue;
        const TFd fd(::openat(ADir, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st {};
        if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
            if (errno != ELOOP && !err) // a link is no content of ours
                err = errno;
            continue;
        }
        const int sub = S_ISDIR(st.st_mode) ? syncTreeAt(fd.get()) : S_ISREG(st.st_mode) ? syncFd(fd.get()) : 0;
        if (sub && !err)
            err = sub;
    }
    ::closedir(dir);
    const int own = syncFd(ADir);
    return err ? err : own;
}

// Copies what AIn holds into AOut, whole; 0 or the system's error.
int copyContent(int AIn, int AOut, const QString &APart)
{
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t n = ::read(AIn, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return 0;
        if (const int err = filesync::writeAll(AOut, buffer.data(), size_t(n)))
            return err;
        if (const int err = replaceStep(TFileReplaceStep::Written, APart))
            return err;
    }
}

int copyReplacingLocal(const QString &AFrom, const QString &ATo)
{
    const TFd in(::open(enc(AFrom).constData(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (in.get() < 0 || ::fstat(in.get(), &st) != 0)
        return errno;
    if (S_ISDIR(st.st_mode))
        return EISDIR;
    // Never onto itself: the target's copy would be read as it is replaced.
    struct stat to {};
    const bool replaces = ::stat(enc(ATo).constData(), &to) == 0;
    if (replaces && to.st_dev == st.st_dev && to.st_ino == st.st_ino)
        return EINVAL;
    // The part of the one way of replacing a file, locked until it is renamed
    // or gone: a file others share keeps its mode and group; a new one has the
    // source's mode.
    replacepart::TPart part(ATo);
    if (!part.ok())
        return part.error();
    int err = replaces || ::fchmod(part.fd(), st.st_mode & 07777) == 0 ? 0 : errno;
    if (!err)
        err = copyContent(in.get(), part.fd(), part.path());
    if (!err)
        err = syncFd(part.fd());
    return err ? err : part.putInPlace();
}

int moveReplacingLocal(const QString &AFrom, const QString &ATo)
{
    // The content is on the disk before the name takes the target's place
    // (a source this program cannot read is renamed all the same).
    if (const TFd src(::open(enc(AFrom).constData(), O_RDONLY | O_CLOEXEC)); src.get() >= 0 && syncFd(src.get()) != 0)
        return errno;
    int err = replaceStep(TFileReplaceStep::Rename, AFrom);
    if (!err && ::rename(enc(AFrom).constData(), enc(ATo).constData()) != 0)
        err = errno;
    if (err == EXDEV) {
        // Another file system: a whole copy first; the source goes only then.
        if (const int copyErr = copyReplacingLocal(AFrom, ATo))
            return copyErr;
        if (::unlink(enc(AFrom).constData()) != 0)
            return errno;
        return 0;
    }
    if (err)
        return err;
    syncFolderOf(ATo);
    return 0;
}

} // namespace

} // namespace filereplace

int SyncToDisk(const QString &ALocal)
{
    using namespace filereplace;
    const TFd fd(::open(enc(ALocal).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0)
        return errno;
    return S_ISDIR(st.st_mode) ? syncTreeAt(fd.get()) : syncFd(fd.get());
}

int CopyFileReplacing(const QString &AFromFile, const QString &AToFile)
{
    using namespace filereplace;
    QString from;
    QString to;
    if (!toLocal(AFromFile, &from) || !toLocal(AToFile, &to))
        return ENOENT;
    return copyReplacingLocal(from, to);
}

int WriteFileReplacing(const QString &AFile, const QByteArray &AContent, replacepart::TMode AMode)
{
    QString to;
    if (!filereplace::toLocal(AFile, &to))
        return ENOENT;
    return replacepart::WriteReplacing(to, AContent, AMode);
}

int MoveFileReplacing(const QString &AFromFile, const QString &AToFile)
{
    using namespace filereplace;
    QString from;
    QString to;
    if (!toLocal(AFromFile, &from) || !toLocal(AToFile, &to))
        return ENOENT;
    return moveReplacingLocal(from, to);
}

void SetFileReplaceHookForTests(std::function<int(TFileReplaceStep AStep, const QString &APath)> AHook)
{
    using namespace filereplace;
    replaceHook() = std::move(AHook);
}
