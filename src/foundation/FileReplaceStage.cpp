#include "foundation/FileReplacePrivate.h"

#include "foundation/PosixFd.h"
#include "foundation/ShellFileOps.h"
#include "platform/os/InstanceLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace filereplace {

const QString StageInfix = QStringLiteral(".~sw_");
const QString StageLockSuffix = QStringLiteral(".lock");
const QString StageOldFolder = QStringLiteral("~old");

namespace {

// The last line of a whole record.
const QByteArray RecordEnd = QByteArrayLiteral("end\n");

} // namespace

bool idOf(const QString &ALocal, TItemId *AId, bool *AIsDir)
{
    struct stat st {};
    if (::lstat(enc(ALocal).constData(), &st) != 0)
        return false;
    *AId = {st.st_dev, st.st_ino};
    if (AIsDir)
        *AIsDir = S_ISDIR(st.st_mode);
    return true;
}

namespace {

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

} // namespace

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

namespace {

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

} // namespace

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

} // namespace filereplace

using namespace filereplace;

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
        err = replaceStep(TFileReplaceStep::Place, target);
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
