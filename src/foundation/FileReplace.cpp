#include "foundation/FileReplace.h"

#include "foundation/PosixFd.h"
#include "foundation/ShellFileOps.h"
#include "platform/os/InstanceLock.h"
#include "platform/os/PathMap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

const QString ReplaceCopySuffix = QStringLiteral(".~cp_");

namespace {

// A stage "~<item>.~sw_<tail>" and its mark "<stage>.lock".
const QString StageInfix = QStringLiteral(".~sw_");
const QString StageLockSuffix = QStringLiteral(".lock");
// Inside a stage: where the old items wait for the stage to go.
const QString StageOldFolder = QStringLiteral("~old");
// The last line of a whole record.
const QByteArray RecordEnd = QByteArrayLiteral("end\n");

std::function<int(TFileReplaceStep, const QString &)> &replaceHook()
{
    static std::function<int(TFileReplaceStep, const QString &)> hook;
    return hook;
}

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

// The local form of a path; false when it names no place on this computer.
bool toLocal(const QString &APath, QString *ALocal)
{
    *ALocal = QDir::cleanPath(PathMap::toLocal(APath));
    return QDir::isAbsolutePath(*ALocal);
}

// The folder of a path in its own spelling (Windows form or local).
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

void syncFolderOf(const QString &ALocal)
{
    const TFd fd(::open(enc(QFileInfo(ALocal).absolutePath()).constData(), O_RDONLY | O_CLOEXEC | O_DIRECTORY));
    if (fd.get() >= 0)
        ::fsync(fd.get());
}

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
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(AOut, buffer.data() + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
                return errno;
            done += w;
        }
        if (const int err = replaceStep(TFileReplaceStep::Written, APart))
            return err;
    }
}

// A part of this copy alone beside ATarget, made exclusively and locked until
// it is closed, so that a look removes only a part whose copy was killed. Its
// name ("~tvacc2.fdb.~cp_…") matches no pattern of a data set's files.
int openPart(const QString &ATarget, QString *APart)
{
    const QFileInfo target(ATarget);
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString part =
            target.absolutePath() + QStringLiteral("/~") + target.fileName() + ReplaceCopySuffix + randomTail();
        const QByteArray name = enc(part);
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno != EEXIST)
                return -1;
            continue;
        }
        // A look may have taken the new name before the lock: then it is gone.
        struct stat had {}, there {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &had) == 0 && ::lstat(name.constData(), &there) == 0
            && had.st_dev == there.st_dev && had.st_ino == there.st_ino) {
            *APart = part;
            return fd;
        }
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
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
    if (struct stat to {}; ::stat(enc(ATo).constData(), &to) == 0 && to.st_dev == st.st_dev && to.st_ino == st.st_ino)
        return EINVAL;
    QString part;
    const TFd out(openPart(ATo, &part));
    if (out.get() < 0)
        return errno;
    const QByteArray partName = enc(part);
    int err = ::fchmod(out.get(), st.st_mode & 07777) == 0 ? 0 : errno;
    if (!err)
        err = copyContent(in.get(), out.get(), part);
    if (!err)
        err = syncFd(out.get());
    // Renamed while still locked: a look never sees it unlocked under its name.
    if (!err && ::rename(partName.constData(), enc(ATo).constData()) != 0)
        err = errno;
    if (err) {
        ::unlink(partName.constData());
        return err;
    }
    syncFolderOf(ATo);
    return 0;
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

// ------------------------------------------------------------- the stage

struct TItemId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const TItemId &) const = default;
};

bool idOf(const QString &ALocal, TItemId *AId, bool *AIsDir = nullptr)
{
    struct stat st {};
    if (::lstat(enc(ALocal).constData(), &st) != 0)
        return false;
    *AId = {st.st_dev, st.st_ino};
    if (AIsDir)
        *AIsDir = S_ISDIR(st.st_mode);
    return true;
}

bool renamePlain(const QString &AFrom, const QString &ATo)
{
    return ::rename(enc(AFrom).constData(), enc(ATo).constData()) == 0;
}

// Exchanges two names in one step; false with errno when the file system
// cannot (EINVAL, ENOSYS) or either is missing.
bool exchange(const QString &A, const QString &B)
{
    if (const int refused = replaceStep(TFileReplaceStep::Exchange, B)) {
        errno = refused;
        return false;
    }
    return ::renameat2(AT_FDCWD, enc(A).constData(), AT_FDCWD, enc(B).constData(), RENAME_EXCHANGE) == 0;
}

// How one item was put in place, for putting it back.
enum class TPlaced { New, Linked, Exchanged, Moved };

// Puts the new item ANew in place of ATarget; the old one, when there, goes
// to AOld (a file: a second name; a folder: exchanged, or moved there first).
// 0 or the system's error, the target then as it was.
int putInPlace(const QString &ANew, const QString &ATarget, const QString &AOld, bool AIsDir, TPlaced *AHow)
{
    struct stat st {};
    if (::lstat(enc(ATarget).constData(), &st) != 0) {
        if (errno != ENOENT)
            return errno;
        *AHow = TPlaced::New;
        return renamePlain(ANew, ATarget) ? 0 : errno;
    }
    if (!AIsDir && !S_ISDIR(st.st_mode)) {
        // The old file keeps a second name until the stage goes; a file
        // system without such names has it moved there.
        if (::link(enc(ATarget).constData(), enc(AOld).constData()) == 0) {
            *AHow = TPlaced::Linked;
            if (renamePlain(ANew, ATarget))
                return 0;
            const int err = errno;
            ::unlink(enc(AOld).constData());
            return err;
        }
    } else if (exchange(ANew, ATarget)) {
        *AHow = TPlaced::Exchanged;
        return 0;
    }
    if (!renamePlain(ATarget, AOld))
        return errno;
    *AHow = TPlaced::Moved;
    if (renamePlain(ANew, ATarget))
        return 0;
    const int err = errno;
    renamePlain(AOld, ATarget);
    return err;
}

// Undoes putInPlace; false with errno when a name could not go back.
bool putBack(const QString &ANew, const QString &ATarget, const QString &AOld, TPlaced AHow)
{
    switch (AHow) {
    case TPlaced::New:
        return renamePlain(ATarget, ANew);
    case TPlaced::Linked:
        return renamePlain(AOld, ATarget);
    case TPlaced::Exchanged:
        return exchange(ANew, ATarget);
    case TPlaced::Moved:
        return renamePlain(ATarget, ANew) && renamePlain(AOld, ATarget);
    }
    return false;
}

// The record: a line "<item>\t<dev>\t<ino>" for each new item, then "end".
bool writeRecord(const QString &AMark, const QStringList &AItems, const QList<TItemId> &AIds)
{
    QByteArray text;
    for (int i = 0; i < AItems.size(); ++i)
        text += AItems[i].toUtf8() + '\t' + QByteArray::number(quint64(AIds[i].dev)) + '\t'
                + QByteArray::number(quint64(AIds[i].ino)) + '\n';
    text += RecordEnd;
    const TFd fd(::open(enc(AMark).constData(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0)
        return false;
    for (qsizetype done = 0; done < text.size();) {
        const ssize_t w = ::write(fd.get(), text.constData() + done, size_t(text.size() - done));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        done += w;
    }
    return syncFd(fd.get()) == 0;
}

void clearRecord(const QString &AMark)
{
    const TFd fd(::open(enc(AMark).constData(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() >= 0)
        syncFd(fd.get());
}

// A whole record, or nothing (a job killed before or while writing it).
bool readRecord(const QString &AMark, QStringList *AItems, QList<TItemId> *AIds)
{
    QFile f(AMark);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = f.readAll();
    if (!text.endsWith(RecordEnd) || !(text.size() == RecordEnd.size() || text.endsWith('\n' + RecordEnd)))
        return false;
    const QList<QByteArray> lines = text.chopped(RecordEnd.size()).split('\n');
    for (const QByteArray &line : lines) {
        if (line.isEmpty())
            continue;
        const QList<QByteArray> f3 = line.split('\t');
        if (f3.size() != 3)
            return false;
        AItems->append(QString::fromUtf8(f3[0]));
        AIds->append({dev_t(f3[1].toULongLong()), ino_t(f3[2].toULongLong())});
    }
    return !AItems->isEmpty();
}

// Finishes a decided replacement whose job was killed: every item not in
// place yet is put there from the stage.
void finishRecorded(const QString &AFolder, const QString &AStage, const QStringList &AItems,
                    const QList<TItemId> &AIds)
{
    const QString oldFolder = AStage + QLatin1Char('/') + StageOldFolder;
    for (int i = 0; i < AItems.size(); ++i) {
        const QString target = AFolder + QLatin1Char('/') + AItems[i];
        TItemId now;
        if (idOf(target, &now) && now == AIds[i])
            continue;
        const QString fresh = AStage + QLatin1Char('/') + AItems[i];
        bool isDir = false;
        if (!idOf(fresh, &now, &isDir) || !(now == AIds[i]))
            continue; // neither here nor there: nothing of ours to put in place
        ::mkdir(enc(oldFolder).constData(), 0777);
        TPlaced how;
        putInPlace(fresh, target, oldFolder + QLatin1Char('/') + AItems[i], isDir, &how);
    }
    syncFolderOf(AFolder + QLatin1Char('/'));
}

bool isStageName(const QString &AName)
{
    static const QRegularExpression re(QStringLiteral("^~.+\\.~sw_[0-9a-z]*$"));
    return re.match(AName).hasMatch();
}

bool isPartName(const QString &AName)
{
    static const QRegularExpression re(QStringLiteral("^~.+\\.~cp_[0-9a-z]+$"));
    return re.match(AName).hasMatch();
}

// The item a work name belongs to: "~<item>.~sw_…" / "~<item>.~cp_…".
QString itemOf(const QString &AName)
{
    const qsizetype at = AName.lastIndexOf(QStringLiteral(".~"));
    return at > 1 ? AName.mid(1, at - 1) : QString();
}

// Removes a part a killed copy left: a plain file of this user nobody holds.
void removeDeadPart(const QString &AFolder, const QString &AName)
{
    const QByteArray path = enc(AFolder + QLatin1Char('/') + AName);
    const TFd fd(::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        return;
    struct stat there {};
    if (::lstat(path.constData(), &there) == 0 && there.st_dev == st.st_dev && there.st_ino == st.st_ino)
        ::unlink(path.constData());
}

} // namespace

int SyncToDisk(const QString &ALocal)
{
    const TFd fd(::open(enc(ALocal).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0)
        return errno;
    return S_ISDIR(st.st_mode) ? syncTreeAt(fd.get()) : syncFd(fd.get());
}

int CopyFileReplacing(const QString &AFromFile, const QString &AToFile)
{
    QString from;
    QString to;
    if (!toLocal(AFromFile, &from) || !toLocal(AToFile, &to))
        return ENOENT;
    return copyReplacingLocal(from, to);
}

int MoveFileReplacing(const QString &AFromFile, const QString &AToFile)
{
    QString from;
    QString to;
    if (!toLocal(AFromFile, &from) || !toLocal(AToFile, &to))
        return ENOENT;
    return moveReplacingLocal(from, to);
}

void SetFileReplaceHookForTests(std::function<int(TFileReplaceStep AStep, const QString &APath)> AHook)
{
    replaceHook() = std::move(AHook);
}

// ------------------------------------------------------------ TReplaceStage

TReplaceStage::TReplaceStage(const QString &AFolder, const QStringList &AItems)
    : m_folder(AFolder), m_items(AItems)
{
    while (m_folder.size() > 1 && (m_folder.endsWith(QLatin1Char('/')) || m_folder.endsWith(QLatin1Char('\\'))))
        m_folder.chop(1);
}

TReplaceStage::~TReplaceStage()
{
    if (m_committed)
        Finish();
    else
        Discard();
}

int TReplaceStage::Make()
{
    if (m_lock)
        return 0;
    if (m_items.isEmpty())
        return EINVAL;
    QString folder;
    if (!toLocal(m_folder, &folder))
        return ENOENT;
    // A target whose folder is not there yet (a new row) gets it.
    errno = 0;
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        return errno ? errno : EACCES;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString name = QLatin1Char('~') + m_items.first() + StageInfix + randomTail();
        auto lock = std::make_unique<TFileLock>(folder + QLatin1Char('/') + name + StageLockSuffix);
        switch (lock->acquire(TFileLock::Open::New)) {
        case TFileLock::Result::Held:
            continue;
        case TFileLock::Result::Failed:
            return lock->error() ? lock->error() : EIO;
        case TFileLock::Result::Taken:
            break;
        }
        if (::mkdir(enc(folder + QLatin1Char('/') + name).constData(), 0777) != 0) {
            const int err = errno;
            lock->release(true);
            if (err == EEXIST)
                continue;
            return err;
        }
        m_stage = joinIn(m_folder, name);
        m_lock = std::move(lock);
        return 0;
    }
    return EEXIST;
}

QString TReplaceStage::Item(const QString &AName) const
{
    return joinIn(m_stage, AName);
}

QString TReplaceStage::Target(const QString &AName) const
{
    return joinIn(m_folder, AName);
}

int TReplaceStage::Commit(const std::function<bool()> &AKeep)
{
    if (!AKeep)
        return commit(false);
    if (const int err = commit(true))
        return err;
    if (AKeep()) {
        Finish();
        return 0;
    }
    if (const int err = Undo())
        return err;
    return EBUSY;
}

int TReplaceStage::CommitKeepingOld()
{
    return commit(true);
}

int TReplaceStage::commit(bool AKeepOld)
{
    if (!m_lock)
        return EINVAL;
    if (m_committed)
        return 0;
    QString folder, stage;
    if (!toLocal(m_folder, &folder) || !toLocal(m_stage, &stage))
        return ENOENT;
    // Every new item whole and on the disk before anything is decided.
    QList<TItemId> ids;
    QList<bool> dirs;
    for (const QString &item : m_items) {
        TItemId id;
        bool isDir = false;
        if (!idOf(stage + QLatin1Char('/') + item, &id, &isDir))
            return errno;
        ids << id;
        dirs << isDir;
    }
    if (const int err = SyncToDisk(stage))
        return err;
    const QString oldFolder = stage + QLatin1Char('/') + StageOldFolder;
    if (::mkdir(enc(oldFolder).constData(), 0777) != 0 && errno != EEXIST)
        return errno;
    if (!writeRecord(m_lock->path(), m_items, ids))
        return errno ? errno : EIO;
    QList<TPlaced> done;
    int err = 0;
    for (int i = 0; i < m_items.size() && !err; ++i) {
        const QString target = folder + QLatin1Char('/') + m_items[i];
        TPlaced how;
        err = replaceStep(TFileReplaceStep::Swap, target);
        if (!err)
            err = putInPlace(stage + QLatin1Char('/') + m_items[i], target, oldFolder + QLatin1Char('/') + m_items[i],
                             dirs[i], &how);
        if (!err)
            done << how;
    }
    if (err) {
        // The earlier items go back; then nothing is decided any more.
        for (qsizetype i = done.size() - 1; i >= 0; --i)
            putBack(stage + QLatin1Char('/') + m_items[i], folder + QLatin1Char('/') + m_items[i],
                    oldFolder + QLatin1Char('/') + m_items[i], done[i]);
        syncFolderOf(folder + QLatin1Char('/'));
        clearRecord(m_lock->path());
        return err;
    }
    syncFolderOf(folder + QLatin1Char('/'));
    m_committed = true;
    if (AKeepOld) {
        m_placed.clear();
        for (const TPlaced how : done)
            m_placed << int(how);
        return 0;
    }
    // The old items go with the stage, the mark last.
    RemoveOwnWorkFolder(stage);
    m_lock->release(true);
    m_lock.reset();
    return 0;
}

int TReplaceStage::Undo()
{
    if (!m_lock || !m_committed || m_placed.size() != m_items.size())
        return EINVAL;
    QString folder, stage;
    if (!toLocal(m_folder, &folder) || !toLocal(m_stage, &stage))
        return ENOENT;
    const QString oldFolder = stage + QLatin1Char('/') + StageOldFolder;
    int err = 0;
    for (qsizetype i = m_placed.size() - 1; i >= 0; --i) {
        const QString target = folder + QLatin1Char('/') + m_items[i];
        const QString fresh = stage + QLatin1Char('/') + m_items[i];
        if (!putBack(fresh, target, oldFolder + QLatin1Char('/') + m_items[i], TPlaced(m_placed[i])) && !err)
            err = errno ? errno : EIO;
    }
    syncFolderOf(folder + QLatin1Char('/'));
    if (err)
        return err; // the record still says decided: the next look finishes it
    clearRecord(m_lock->path());
    m_committed = false;
    m_placed.clear();
    return 0;
}

void TReplaceStage::Finish()
{
    if (!m_lock || !m_committed)
        return;
    QString stage;
    if (toLocal(m_stage, &stage) && RemoveOwnWorkFolder(stage))
        m_lock->release(true);
    else
        m_lock->release(false); // decided: a later look removes what stays
    m_lock.reset();
    m_placed.clear();
}

void TReplaceStage::Discard()
{
    if (!m_lock)
        return;
    QString stage;
    if (toLocal(m_stage, &stage) && RemoveOwnWorkFolder(stage))
        m_lock->release(true);
    else
        m_lock->release(false); // a later look removes what stays
    m_lock.reset();
}

// ------------------------------------------------------------- the look

void FinishLeftReplacements(const QString &AFolder, const QString &AItem)
{
    QString folder;
    if (!toLocal(AFolder, &folder))
        return;
    const QDir dir(folder);
    const QStringList names = dir.entryList({QStringLiteral("~*")}, QDir::AllEntries | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        if (isPartName(name) && (AItem.isEmpty() || itemOf(name) == AItem)) {
            removeDeadPart(folder, name);
            continue;
        }
        if (!name.endsWith(StageLockSuffix))
            continue;
        const QString stageName = name.chopped(StageLockSuffix.size());
        if (!isStageName(stageName) || (!AItem.isEmpty() && itemOf(stageName) != AItem))
            continue;
        // Held: its job runs. Failed: nothing to tell it by; it stays.
        TFileLock lock(folder + QLatin1Char('/') + name);
        if (lock.acquire(TFileLock::Open::Existing) != TFileLock::Result::Taken)
            continue;
        const QString stage = folder + QLatin1Char('/') + stageName;
        QStringList items;
        QList<TItemId> ids;
        if (readRecord(lock.path(), &items, &ids))
            finishRecorded(folder, stage, items, ids);
        if (RemoveOwnWorkFolder(stage))
            lock.release(true);
    }
    // A stage whose mark is gone (removed by hand) holds nothing decided.
    for (const QString &name : names) {
        if (isStageName(name) && (AItem.isEmpty() || itemOf(name) == AItem)
            && !QFileInfo::exists(dir.filePath(name + StageLockSuffix)))
            RemoveOwnWorkFolder(dir.filePath(name));
    }
}

bool IsWorkFolderName(const QString &AName)
{
    if (AName.startsWith(QLatin1Char('~')))
        return true;
    for (const char *legacy : {".cp_", ".ol_", ".bad"})
        if (AName.size() > 4 && AName.endsWith(QLatin1String(legacy), Qt::CaseInsensitive))
            return true;
    return false;
}

bool IsReplaceWorkName(const QString &AName)
{
    return isStageName(AName) || isPartName(AName) || (AName.endsWith(StageLockSuffix) && isStageName(AName.chopped(StageLockSuffix.size())));
}
