#include "foundation/FileReplacePrivate.h"

#include "foundation/PosixFd.h"
#include "foundation/ShellFileOps.h"
#include "platform/os/FileSync.h"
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
const QString TokenSuffix = QStringLiteral(".new");

namespace {

// The record: a line "replace\t2", a line "<item>\t<d|f>\t<1|0>" for each
// item (a folder or a file; something at its target or not), then "end". An
// undo appends a line before its first step: whatever follows "end" makes
// the record an undo. An older program wrote "<item>\t<dev>\t<ino>" lines.
const QByteArray RecordHead = QByteArrayLiteral("replace\t2");
const QByteArray RecordEnd = QByteArrayLiteral("end");
const QByteArray RecordUndo = QByteArrayLiteral("undo\n");

bool there(const QString &APath, bool *AIsDir = nullptr)
{
    struct stat st {};
    if (::lstat(enc(APath).constData(), &st) != 0)
        return false;
    if (AIsDir)
        *AIsDir = S_ISDIR(st.st_mode);
    return true;
}

int renameStep(const QString &AFrom, const QString &ATo)
{
    return ::rename(enc(AFrom).constData(), enc(ATo).constData()) == 0 ? 0 : errno;
}

TItemPut failed(int AErr, int *AOut)
{
    *AOut = AErr ? AErr : EIO;
    return TItemPut::Failed;
}

// Whether the folder at APath is the new one: it holds the token.
bool isNew(const TItemNames &AItem, const QString &APath)
{
    bool dir = false;
    return there(APath, &dir) && dir && there(APath + QLatin1Char('/') + AItem.Token);
}

// Where the new and the old folder of an item are now (empty: nowhere). Two
// with the token, or two without it, cannot be told apart.
struct TFound {
    QString Fresh;
    QString Old;
    bool Unclear = false;
};

TFound findFolders(const TItemNames &AItem)
{
    TFound f;
    for (const QString &name : {AItem.Target, AItem.Fresh, AItem.Old}) {
        if (!there(name))
            continue;
        QString &slot = isNew(AItem, name) ? f.Fresh : f.Old;
        if (!slot.isEmpty())
            f.Unclear = true;
        slot = name;
    }
    return f;
}

// Moves the folder AFrom (a name in the stage) to the target and what is
// there to the other name of the stage: by one exchange of the two names
// where the file system can, else by two renames (the one at the target back
// when the other cannot follow). 0 or the system's error.
int swapIn(const TItemNames &AItem, const QString &AFrom)
{
    if (!there(AItem.Target))
        return renameStep(AFrom, AItem.Target);
    if (replaceStep(TFileReplaceStep::Exchange, AItem.Target) == 0
        && ::renameat2(AT_FDCWD, enc(AFrom).constData(), AT_FDCWD, enc(AItem.Target).constData(), RENAME_EXCHANGE)
               == 0)
        return 0;
    const QString aside = AFrom == AItem.Fresh ? AItem.Old : AItem.Fresh;
    if (there(aside))
        return EEXIST;
    if (const int err = renameStep(AItem.Target, aside))
        return err;
    if (const int err = renameStep(AFrom, AItem.Target)) {
        renameStep(aside, AItem.Target);
        return err;
    }
    return 0;
}

TItemPut folderInPlace(const TItemNames &AItem, int *AErr)
{
    const TFound f = findFolders(AItem);
    if (f.Unclear)
        return failed(EEXIST, AErr);
    if (f.Fresh == AItem.Target)
        return TItemPut::Already;
    if (f.Fresh.isEmpty()) {
        // The tokens go only after the stage: the new folder was in place.
        if (f.Old == AItem.Target && !there(AItem.Fresh) && !there(AItem.Old))
            return TItemPut::Already;
        return failed(ENOENT, AErr);
    }
    if (const int err = replaceStep(TFileReplaceStep::Place, AItem.Target))
        return failed(err, AErr);
    if (const int err = swapIn(AItem, f.Fresh))
        return failed(err, AErr);
    return isNew(AItem, AItem.Target) ? TItemPut::InPlace : failed(EIO, AErr);
}

TItemPut folderBack(const TItemNames &AItem, int *AErr)
{
    const TFound f = findFolders(AItem);
    if (f.Unclear)
        return failed(EEXIST, AErr);
    if (f.Old == AItem.Target)
        return TItemPut::Already;
    if (f.Old.isEmpty() && AItem.HadOld)
        return failed(ENOENT, AErr); // the old folder is nowhere: what is there stays
    if (f.Old.isEmpty() && f.Fresh != AItem.Target)
        return TItemPut::Already; // there was none, and nothing is there
    if (const int err = replaceStep(TFileReplaceStep::PutBack, AItem.Target))
        return failed(err, AErr);
    const int err = !f.Old.isEmpty() ? swapIn(AItem, f.Old)
                                     : renameStep(AItem.Target, there(AItem.Fresh) ? AItem.Old : AItem.Fresh);
    if (err)
        return failed(err, AErr);
    const bool back = f.Old.isEmpty() ? !there(AItem.Target) : there(AItem.Target) && !isNew(AItem, AItem.Target);
    return back ? TItemPut::InPlace : failed(EIO, AErr);
}

// A file is told by its names alone: the new one leaves the stage in one
// rename, and the old one is in the stage only once it is replaced.
TItemPut fileInPlace(const TItemNames &AItem, int *AErr)
{
    if (!there(AItem.Fresh))
        return there(AItem.Target) ? TItemPut::Already : failed(ENOENT, AErr);
    if (const int err = replaceStep(TFileReplaceStep::Place, AItem.Target))
        return failed(err, AErr);
    if (there(AItem.Target) && !there(AItem.Old)) {
        // The old file keeps a second name in the stage until the stage goes;
        // where there are no such names (a network share) it moves there.
        int err = replaceStep(TFileReplaceStep::Link, AItem.Target);
        if (!err && ::link(enc(AItem.Target).constData(), enc(AItem.Old).constData()) != 0)
            err = errno;
        if (err) {
            if (const int moved = renameStep(AItem.Target, AItem.Old))
                return failed(moved, AErr);
        }
    }
    if (const int err = renameStep(AItem.Fresh, AItem.Target)) {
        if (!there(AItem.Target) && there(AItem.Old))
            renameStep(AItem.Old, AItem.Target);
        return failed(err, AErr);
    }
    return !there(AItem.Fresh) && there(AItem.Target) ? TItemPut::InPlace : failed(EIO, AErr);
}

TItemPut fileBack(const TItemNames &AItem, int *AErr)
{
    if (AItem.HadOld) {
        // Not in the stage: never moved there, or back already.
        if (!there(AItem.Old))
            return there(AItem.Target) ? TItemPut::Already : failed(ENOENT, AErr);
        if (const int err = replaceStep(TFileReplaceStep::PutBack, AItem.Target))
            return failed(err, AErr);
        if (const int err = renameStep(AItem.Old, AItem.Target))
            return failed(err, AErr);
        return there(AItem.Target) ? TItemPut::InPlace : failed(EIO, AErr);
    }
    if (!there(AItem.Target) || there(AItem.Fresh))
        return TItemPut::Already;
    if (const int err = replaceStep(TFileReplaceStep::PutBack, AItem.Target))
        return failed(err, AErr);
    if (const int err = renameStep(AItem.Target, AItem.Fresh))
        return failed(err, AErr);
    return there(AItem.Target) ? failed(EIO, AErr) : TItemPut::InPlace;
}

int writeAll(int AFd, const QByteArray &AText)
{
    if (const int err = filesync::writeAll(AFd, AText.constData(), size_t(AText.size())))
        return err;
    return syncFd(AFd);
}

// Writes the record of AItems into the mark: 0 or the system's error (a full
// disk's among them).
int writeRecord(const QString &AMark, const QList<TRecordItem> &AItems)
{
    if (const int refused = replaceStep(TFileReplaceStep::Record, AMark))
        return refused;
    QByteArray text = RecordHead + '\n';
    for (const TRecordItem &item : AItems)
        text += item.Name.toUtf8() + (item.Folder ? "\td\t" : "\tf\t") + (item.HadOld ? "1\n" : "0\n");
    text += RecordEnd + '\n';
    const TFd fd(::open(enc(AMark).constData(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC));
    return fd.get() < 0 ? errno : writeAll(fd.get(), text);
}

// An undo from here on: a few bytes within the record's own block. 0, or
// the system's error with the record as it was (a line half written is cut
// off again): a kill must never find an undo begun under a commit's record.
int recordUndo(const QString &AMark)
{
    if (const int refused = replaceStep(TFileReplaceStep::Record, AMark))
        return refused;
    const TFd fd(::open(enc(AMark).constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0)
        return errno;
    const int err = writeAll(fd.get(), RecordUndo);
    if (err && ::ftruncate(fd.get(), st.st_size) == 0)
        syncFd(fd.get());
    return err;
}

// Nothing decided any more.
void clearRecord(const QString &AMark)
{
    const TFd fd(::open(enc(AMark).constData(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() >= 0)
        syncFd(fd.get());
}

TRecordItem recordLine(const QByteArray &ALine, bool ALegacy, bool *AOk)
{
    const QList<QByteArray> f = ALine.split('\t');
    TRecordItem item;
    if (f.size() != 3 || f[0].isEmpty()) {
        *AOk = false;
        return item;
    }
    item.Name = QString::fromUtf8(f[0]);
    if (ALegacy) {
        bool dev = false, ino = false;
        item.Id = {dev_t(f[1].toULongLong(&dev)), ino_t(f[2].toULongLong(&ino))};
        *AOk = *AOk && dev && ino;
        return item;
    }
    *AOk = *AOk && (f[1] == "d" || f[1] == "f") && (f[2] == "0" || f[2] == "1");
    item.Folder = f[1] == "d";
    item.HadOld = f[2] == "1";
    return item;
}

constexpr int ItemFolder = 1;
constexpr int ItemHadOld = 2;

// The record of the items as the commit found them.
QList<TRecordItem> recordOf(const QStringList &AItems, const QList<int> &AFound)
{
    using namespace filereplace;
    QList<TRecordItem> items;
    for (qsizetype i = 0; i < AItems.size() && i < AFound.size(); ++i)
        items << TRecordItem{AItems[i], (AFound[i] & ItemFolder) != 0, (AFound[i] & ItemHadOld) != 0, {}};
    return items;
}

} // namespace

TItemNames itemNames(const QString &AFolder, const QString &AStage, const QString &AItem, bool AFolderItem,
                     bool AHadOld)
{
    TItemNames n;
    n.Target = AFolder + QLatin1Char('/') + AItem;
    n.Fresh = AStage + QLatin1Char('/') + AItem;
    n.Old = AStage + QLatin1Char('/') + StageOldFolder + QLatin1Char('/') + AItem;
    n.Token = QFileInfo(AStage).fileName() + TokenSuffix;
    n.Folder = AFolderItem;
    n.HadOld = AHadOld;
    return n;
}

TItemPut putInPlace(const TItemNames &AItem, int *AErr)
{
    return AItem.Folder ? folderInPlace(AItem, AErr) : fileInPlace(AItem, AErr);
}

TItemPut putBack(const TItemNames &AItem, int *AErr)
{
    return AItem.Folder ? folderBack(AItem, AErr) : fileBack(AItem, AErr);
}

int moveIn(const TItemNames &AItem)
{
    return swapIn(AItem, AItem.Fresh);
}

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

TRecord readRecord(const QString &AMark)
{
    TRecord record;
    QFile f(AMark);
    if (!f.open(QIODevice::ReadOnly))
        return record;
    const QList<QByteArray> lines = f.readAll().split('\n');
    const qsizetype end = lines.indexOf(RecordEnd);
    // Cut short (a job killed while it wrote it) or cleared: nothing decided.
    if (end < 0 || (end == lines.size() - 1))
        return record;
    const bool legacy = lines.first() != RecordHead;
    bool ok = true;
    for (qsizetype i = legacy ? 0 : 1; i < end; ++i)
        record.Items << recordLine(lines[i], legacy, &ok);
    QByteArray after;
    for (qsizetype i = end + 1; i < lines.size(); ++i)
        after += lines[i];
    if (!ok || (legacy && !after.isEmpty()))
        record.Kind = TRecord::Kind::Unclear;
    else if (record.Items.isEmpty())
        record.Kind = TRecord::Kind::Nothing;
    else
        record.Kind = legacy ? TRecord::Kind::Legacy : after.isEmpty() ? TRecord::Kind::Commit : TRecord::Kind::Undo;
    return record;
}

bool dropStage(const QString &AFolder, const QString &AStage, const QList<TRecordItem> &AItems)
{
    if (!RemoveOwnWorkFolder(AStage))
        return false;
    bool gone = true;
    const QString token = QFileInfo(AStage).fileName() + TokenSuffix;
    for (const TRecordItem &item : AItems) {
        const QByteArray path = enc(AFolder + QLatin1Char('/') + item.Name + QLatin1Char('/') + token);
        if (item.Folder && ::unlink(path.constData()) != 0 && errno != ENOENT)
            gone = false;
    }
    return gone;
}

} // namespace filereplace

// ------------------------------------------------------------ TReplaceStage

TReplaceStage::TReplaceStage(const QString &AFolder, const QStringList &AItems)
    : m_folder(AFolder), m_items(AItems)
{
    using namespace filereplace;
    while (m_folder.size() > 1 && (m_folder.endsWith(QLatin1Char('/')) || m_folder.endsWith(QLatin1Char('\\'))))
        m_folder.chop(1);
}

TReplaceStage::~TReplaceStage()
{
    using namespace filereplace;
    if (m_committed)
        Finish();
    else
        Discard();
}

int TReplaceStage::Make()
{
    const int err = make();
    if (err)
        m_error = err;
    return err;
}

int TReplaceStage::make()
{
    using namespace filereplace;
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
    using namespace filereplace;
    return joinIn(m_stage, AName);
}

QString TReplaceStage::Target(const QString &AName) const
{
    using namespace filereplace;
    return joinIn(m_folder, AName);
}

int TReplaceStage::Commit(const std::function<bool()> &AKeep)
{
    using namespace filereplace;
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
    using namespace filereplace;
    return commit(true);
}

int TReplaceStage::commit(bool AKeepOld)
{
    const int err = commitSteps(AKeepOld);
    if (err)
        m_error = err;
    return err;
}

int TReplaceStage::commitSteps(bool AKeepOld)
{
    using namespace filereplace;
    if (!m_lock)
        return EINVAL;
    if (m_committed)
        return 0;
    QString folder, stage;
    if (!toLocal(m_folder, &folder) || !toLocal(m_stage, &stage))
        return ENOENT;
    // Every new item whole and on the disk before anything is decided, each
    // new folder with the token that tells it from the old one.
    const QString token = QFileInfo(stage).fileName() + TokenSuffix;
    m_placed.clear();
    for (const QString &item : m_items) {
        bool isDir = false;
        if (!there(stage + QLatin1Char('/') + item, &isDir))
            return errno;
        const bool hadOld = there(folder + QLatin1Char('/') + item);
        if (!hadOld && errno != ENOENT)
            return errno;
        if (isDir) {
            const TFd fd(::open(enc(stage + QLatin1Char('/') + item + QLatin1Char('/') + token).constData(),
                                O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
            if (fd.get() < 0)
                return errno;
        }
        m_placed << ((isDir ? ItemFolder : 0) | (hadOld ? ItemHadOld : 0));
    }
    if (const int err = SyncToDisk(stage))
        return err;
    if (::mkdir(enc(stage + QLatin1Char('/') + StageOldFolder).constData(), 0777) != 0 && errno != EEXIST)
        return errno;
    // The record, and the folder that names it and the stage, on the disk
    // before a target changes: from here on the replacement is decided.
    int err = writeRecord(m_lock->path(), recordOf(m_items, m_placed));
    if (!err)
        err = syncFolderOf(m_lock->path());
    if (err) {
        clearRecord(m_lock->path());
        return err;
    }
    for (qsizetype i = 0; i < m_items.size() && !err; ++i) {
        const TItemNames names = itemNames(folder, stage, m_items[i], m_placed[i] & ItemFolder, m_placed[i] & ItemHadOld);
        putInPlace(names, &err);
    }
    if (err) {
        // The earlier items go back, as an undo a kill leaves to the next look.
        putAllBack();
        return err;
    }
    syncFolderOf(folder + QLatin1Char('/'));
    m_committed = true;
    if (!AKeepOld)
        Finish();
    return 0;
}

int TReplaceStage::putAllBack()
{
    using namespace filereplace;
    QString folder, stage;
    if (!toLocal(m_folder, &folder) || !toLocal(m_stage, &stage))
        return ENOENT;
    // An undo that cannot be recorded does not begin: the stage and its mark
    // stay as recorded, a commit, for the next look to finish.
    if (const int err = recordUndo(m_lock->path())) {
        m_lock->release(false);
        m_lock.reset();
        m_committed = false;
        m_leftToLook = true;
        return err;
    }
    int first = 0;
    for (qsizetype i = m_items.size() - 1; i >= 0; --i) {
        const TItemNames names = itemNames(folder, stage, m_items[i], m_placed[i] & ItemFolder, m_placed[i] & ItemHadOld);
        int err = 0;
        if (putBack(names, &err) == TItemPut::Failed && !first)
            first = err;
    }
    syncFolderOf(folder + QLatin1Char('/'));
    if (first) {
        // What may be the only copy of an old item stays with the mark that
        // says where it belongs, for the next look.
        m_lock->release(false);
        m_lock.reset();
        m_committed = false;
        return first;
    }
    clearRecord(m_lock->path());
    m_committed = false;
    return 0;
}

int TReplaceStage::Undo()
{
    if (!m_lock || !m_committed)
        return EINVAL;
    const int err = putAllBack();
    if (err)
        m_error = err;
    return err;
}

void TReplaceStage::Finish()
{
    using namespace filereplace;
    if (!m_lock || !m_committed)
        return;
    QString folder, stage;
    const bool gone = toLocal(m_folder, &folder) && toLocal(m_stage, &stage) && dropStage(folder, stage, recordOf(m_items, m_placed));
    m_lock->release(gone); // else decided: a later look removes what stays
    m_lock.reset();
}

void TReplaceStage::Discard()
{
    using namespace filereplace;
    if (!m_lock)
        return;
    if (m_committed) {
        Finish();
        return;
    }
    QString stage;
    if (toLocal(m_stage, &stage) && RemoveOwnWorkFolder(stage))
        m_lock->release(true);
    else
        m_lock->release(false); // a later look removes what stays
    m_lock.reset();
}
