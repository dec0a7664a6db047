#include "foundation/WorkPlace.h"

#include "foundation/FolderUtils.h"
#include "foundation/GlobalRecords.h"
#include "foundation/ShellFileOps.h"
#include "platform/os/InstanceLock.h"
#include "platform/os/PathMap.h"
#include "platform/os/SpecialFolders.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>

#include <cerrno>
#include <sys/stat.h>

namespace {

const QString PlacePrefix = QStringLiteral("~wp_");
const QString LockSuffix = QStringLiteral(".lock");

QString joinName(const QString &AFolder, const QString &AName)
{
    return IncludePathDelimiter(AFolder) + AName;
}
QString localOf(const QString &APath)
{
    return PathMap::toLocal(APath);
}

// The latest write below APath (itself included); links are not followed.
QDateTime newestWrite(const QString &APath)
{
    const QFileInfo top(APath);
    QDateTime newest = top.lastModified();
    if (!top.isDir() || top.isSymLink())
        return newest;
    QDirIterator it(APath, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QDateTime t = it.fileInfo().lastModified();
        if (t > newest)
            newest = t;
    }
    return newest;
}

bool settled(const QString &APath)
{
    return newestWrite(APath) < QDateTime::currentDateTime().addDays(-1);
}

} // namespace

TWorkPlace::TWorkPlace(const QString &AWorkFolder) : m_workFolder(ExcludePathDelimiter(AWorkFolder)) {}

TWorkPlace::~TWorkPlace()
{
    if (!m_lock)
        return;
    // The mark goes last: until then no other program takes the folder.
    if (RemoveFolderTree(m_folder, false))
        m_lock->release(true);
}

int TWorkPlace::Make()
{
    // A drive without a mapping would put the place into the working folder.
    const QString local = localOf(m_workFolder);
    if (!QDir::isAbsolutePath(local))
        return ENOENT;
    errno = 0;
    if (!QDir().mkpath(local))
        return errno ? errno : EACCES;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString name = PlacePrefix + QString::number(QRandomGenerator::system()->generate64(), 36);
        auto lock = std::make_unique<TFileLock>(localOf(joinName(m_workFolder, name + LockSuffix)));
        switch (lock->acquire(TFileLock::Open::New)) {
        case TFileLock::Result::Held:
            continue; // the name is another job's
        case TFileLock::Result::Failed:
            return lock->error() ? lock->error() : EIO;
        case TFileLock::Result::Taken:
            break;
        }
        const QString folder = joinName(m_workFolder, name);
        if (::mkdir(QFile::encodeName(localOf(folder)).constData(), 0777) != 0) {
            const int err = errno;
            lock->release(true);
            if (err == EEXIST)
                continue; // a kept place has the name: it is the operator's
            return err;
        }
        m_folder = folder;
        m_lock = std::move(lock);
        return 0;
    }
    return EEXIST;
}

QString TWorkPlace::File(const QString &AName) const
{
    return joinName(m_folder, AName);
}

void TWorkPlace::Keep()
{
    // Without its mark the place is one that is kept: no clean-up takes it.
    if (m_lock)
        m_lock->release(true);
    m_lock.reset();
}

void RemoveLeftWorkPlaces(const QString &AWorkFolder)
{
    const QString work = ExcludePathDelimiter(AWorkFolder);
    const QDir dir(localOf(work));
    if (!dir.exists())
        return;
    const QDir::Filters all = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    // "~rs_": the places of restores of the program before this one.
    QStringList names;
    for (const QString &entry : dir.entryList({PlacePrefix + QLatin1Char('*'), QStringLiteral("~rs_*")}, all)) {
        const QString name = entry.endsWith(LockSuffix) ? entry.chopped(LockSuffix.size()) : entry;
        if (!names.contains(name))
            names << name;
    }
    for (const QString &name : names) {
        // Held: its job runs. Failed: no mark (a place kept for a box, which
        // holds the only copy of a data set, also one kept since the look
        // above) or one that cannot be told: it stays. The mark is only ever
        // opened, never made here, or a kept place would get one back.
        TFileLock lock(dir.filePath(name + LockSuffix));
        if (lock.acquire(TFileLock::Open::Existing) == TFileLock::Result::Taken
            && RemoveFolderTree(joinName(work, name), false))
            lock.release(true);
    }
    // The fixed names carry no mark: a job of an older program may still use them.
    for (const QString &n : {QStringLiteral("tvacc2.fbk"), QStringLiteral("tvacc2.fdb"), QStringLiteral("tvacc2.ini"),
                             QStringLiteral("tvacc2.fb_"), QStringLiteral("cpacc.fbk3")}) {
        const QFileInfo fi(dir.filePath(n));
        if (fi.isFile() && !fi.isSymLink() && settled(fi.filePath()))
            QFile::remove(fi.filePath());
    }
    const QFileInfo receive(dir.filePath(QStringLiteral("receive")));
    if (receive.isDir() && !receive.isSymLink() && settled(receive.filePath()))
        RemoveFolderTree(joinName(work, QStringLiteral("receive")), false);
}

QString LocalTempFolder()
{
    const QString temp = SystemDef.TEMP.trimmed();
    return temp.isEmpty() ? SpecialFolders::temp() : localOf(temp);
}

QString TempWorkFolder(const QString &ASub)
{
    QString temp = SystemDef.TEMP.trimmed();
    if (temp.isEmpty())
        temp = SpecialFolders::temp();
    // No folder: never a name the working folder would resolve.
    return temp.isEmpty() ? QString() : joinName(temp, ASub);
}
