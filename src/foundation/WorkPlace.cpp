#include "foundation/WorkPlace.h"

#include "foundation/FileReplace.h"
#include "foundation/FolderUtils.h"
#include "foundation/GlobalRecords.h"
#include "foundation/PosixFd.h"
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
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString PlacePrefix = QStringLiteral("~wp_");
const QString LockSuffix = QStringLiteral(".lock");
// In a place: the record that it outlives its job, and the part it is written
// under before it is put in place.
const QString KeptRecord = QStringLiteral("~kept");
const QString KeptRecordPart = QStringLiteral("~kept.part");
// A record is a few lines; anything larger at its name is none of ours.
constexpr qint64 KeptRecordLimit = 64 * 1024;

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

// Whether the place (local path) carries the record that it is kept; a link
// at the record's name is none.
bool recordIn(const QString &ALocalPlace)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(ALocalPlace + QLatin1Char('/') + KeptRecord).constData(), &st) == 0
           && S_ISREG(st.st_mode);
}

QByteArray readRecord(const QString &ALocalPlace)
{
    QFile f(ALocalPlace + QLatin1Char('/') + KeptRecord);
    if (!recordIn(ALocalPlace) || !f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.read(KeptRecordLimit);
}

// Writes AData into a new file (local path) and to the disk. 0, or the
// system's error; a failed file is removed again.
int writeNewFile(const QString &ALocal, const QByteArray &AData)
{
    const QByteArray path = QFile::encodeName(ALocal);
    TFd fd(::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (fd.get() < 0)
        return errno;
    qint64 done = 0;
    int err = 0;
    while (done < AData.size() && !err) {
        const ssize_t n = ::write(fd.get(), AData.constData() + done, size_t(AData.size() - done));
        if (n < 0 && errno != EINTR)
            err = errno;
        else if (n > 0)
            done += n;
    }
    if (!err && ::fsync(fd.get()) != 0)
        err = errno;
    if (err)
        ::unlink(path.constData());
    return err;
}

} // namespace

TWorkPlace::TWorkPlace(const QString &AWorkFolder) : m_workFolder(ExcludePathDelimiter(AWorkFolder)) {}

TWorkPlace::~TWorkPlace()
{
    if (!m_lock)
        return;
    // The record goes first: a kill after it leaves a place any clean-up
    // takes. The mark goes last: until then no other program takes the folder.
    if (m_recorded)
        ::unlink(QFile::encodeName(localOf(File(KeptRecord))).constData());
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

int TWorkPlace::KeepIfKilled(const QByteArray &ARecord)
{
    if (!m_lock)
        return EINVAL;
    const QString place = localOf(m_folder);
    const QString part = place + QLatin1Char('/') + KeptRecordPart;
    if (const int err = writeNewFile(part, ARecord))
        return err;
    // What the record keeps is whole on the disk before the record is there.
    int err = SyncToDisk(place);
    if (!err && ::rename(QFile::encodeName(part).constData(),
                         QFile::encodeName(place + QLatin1Char('/') + KeptRecord).constData()) != 0)
        err = errno;
    if (err) {
        ::unlink(QFile::encodeName(part).constData());
        return err;
    }
    m_recorded = true;
    return SyncToDisk(place);
}

int TWorkPlace::Adopt(const QString &AFolder)
{
    if (m_lock)
        return EINVAL;
    const QString name = QFileInfo(localOf(AFolder)).fileName();
    if (!name.startsWith(PlacePrefix) || name.contains(QLatin1Char('.')))
        return ENOENT;
    const QString folder = joinName(m_workFolder, name);
    auto lock = std::make_unique<TFileLock>(localOf(joinName(m_workFolder, name + LockSuffix)));
    switch (lock->acquire(TFileLock::Open::Existing)) {
    case TFileLock::Result::Held:
        return EBUSY;
    case TFileLock::Result::Failed:
        return lock->error() ? lock->error() : EIO;
    case TFileLock::Result::Taken:
        break;
    }
    // Its record went with an adopter that ended after it: an ended job's place.
    if (!recordIn(localOf(folder)))
        return ENOENT;
    m_folder = folder;
    m_lock = std::move(lock);
    m_recorded = true;
    return 0;
}

QList<TKeptPlace> KeptPlacesOfKilledJobs(const QString &AWorkFolder)
{
    const QString work = ExcludePathDelimiter(AWorkFolder);
    const QDir dir(localOf(work));
    QList<TKeptPlace> kept;
    if (!QDir::isAbsolutePath(dir.path()) || !dir.exists())
        return kept;
    for (const QString &name : dir.entryList({PlacePrefix + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks)) {
        if (name.contains(QLatin1Char('.')) || !recordIn(dir.filePath(name)))
            continue;
        // Held: its job runs. Failed: kept for a box (no mark), which the
        // operator was told of.
        TFileLock lock(dir.filePath(name + LockSuffix));
        if (lock.acquire(TFileLock::Open::Existing) != TFileLock::Result::Taken)
            continue;
        lock.release(false);
        kept << TKeptPlace{joinName(work, name), readRecord(dir.filePath(name))};
    }
    return kept;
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
        // A record in it: a killed job's place that outlives it.
        TFileLock lock(dir.filePath(name + LockSuffix));
        if (lock.acquire(TFileLock::Open::Existing) == TFileLock::Result::Taken && !recordIn(dir.filePath(name))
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
