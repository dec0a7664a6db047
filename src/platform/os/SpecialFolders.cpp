#include "platform/os/SpecialFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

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
    const QString p = fromEnv("TEMP");
    if (!p.isEmpty() && QFileInfo(p).isDir())
        return p;
    return clean(QDir::tempPath());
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
