#include "platform/os/SpecialFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace SpecialFolders {
namespace {

QString clean(const QString &path)
{
    if (path.isEmpty())
        return path;
    QString p = QDir::cleanPath(QDir::fromNativeSeparators(path));
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p;
}

// A non-empty environment value, cleaned.
QString fromEnv(const char *name)
{
    return clean(qEnvironmentVariable(name));
}

QString standard(QStandardPaths::StandardLocation location)
{
    return clean(QStandardPaths::writableLocation(location));
}

// A folder (a link is taken as it is named) that this user owns and nobody
// else may enter.
bool userAlone(const QString &APath)
{
    struct stat st {};
    return ::stat(QFile::encodeName(APath).constData(), &st) == 0 && S_ISDIR(st.st_mode)
           && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// APath as this user's own folder: made 0700 when missing; never through a
// link at its name, never one another user owns or may write into; one only
// others may read is closed to them.
bool ownFolderAt(const QString &APath)
{
    const QByteArray path = QFile::encodeName(APath);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    const bool ok = ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0
                    && ((st.st_mode & 077) == 0 || ::fchmod(fd, 0700) == 0);
    ::close(fd);
    return ok;
}

// This user's folder in the shared temporary folder ABase. Where its name is
// taken (another user's folder, a link), a fresh one of this process, made
// once and kept for the process's life.
QString userTempIn(const QString &ABase)
{
    const QString name = QDir(ABase).filePath(QStringLiteral("seisyou-") + QString::number(::geteuid()));
    if (ownFolderAt(name))
        return name;
    static std::mutex mutex;
    static QHash<QString, QString> fresh;
    const std::lock_guard<std::mutex> lock(mutex);
    const QString made = fresh.value(name);
    if (!made.isEmpty() && ownFolderAt(made))
        return made;
    QByteArray pattern = QFile::encodeName(name + QStringLiteral("-XXXXXX"));
    if (!::mkdtemp(pattern.data()))
        return QString();
    fresh.insert(name, QFile::decodeName(pattern));
    return fresh.value(name);
}

} // namespace

QString commonAppData()
{
    QString p = fromEnv("TV_COMMON_APPDATA");
    if (p.isEmpty())
        p = standard(QStandardPaths::GenericDataLocation);
    return p.isEmpty() ? programDir() : p;
}

QString userAppData()
{
    QString p = fromEnv("TV_USER_APPDATA");
    if (p.isEmpty())
        p = standard(QStandardPaths::GenericConfigLocation);
    return p.isEmpty() ? programDir() : p;
}

QString documents()
{
    QString p = fromEnv("TV_DOCUMENTS");
    if (p.isEmpty())
        p = standard(QStandardPaths::DocumentsLocation);
    return p.isEmpty() ? programDir() : p;
}

QString desktop()
{
    QString p = fromEnv("TV_DESKTOP");
    if (p.isEmpty())
        p = standard(QStandardPaths::DesktopLocation);
    return p.isEmpty() ? programDir() : p;
}

QString temp()
{
    QString base = fromEnv("TEMP");
    if (base.isEmpty() || !QFileInfo(base).isDir())
        base = clean(QDir::tempPath());
    if (!QDir::isAbsolutePath(base))
        return QString();
    return userAlone(base) ? base : userTempIn(base);
}

QString programFiles()
{
    const QString p = fromEnv("TV_PROGRAM_FILES");
    return p.isEmpty() ? QStringLiteral("/opt") : p;
}

QString system()
{
    const QString p = fromEnv("TV_SYSTEM_DIR");
    return p.isEmpty() ? QStringLiteral("/usr") : p;
}

QString programFile()
{
    if (QCoreApplication::instance())
        return clean(QCoreApplication::applicationFilePath());
    return clean(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath());
}

QString programDir()
{
    const QString p = fromEnv("TV_PROGRAM_DIR");
    if (!p.isEmpty())
        return p;
    const QString file = programFile();
    return file.isEmpty() ? clean(QDir::currentPath()) : clean(QFileInfo(file).absolutePath());
}

} // namespace SpecialFolders
