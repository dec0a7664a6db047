#include "foundation/FileReplacePrivate.h"

#include "foundation/PosixFd.h"
#include "foundation/ShellFileOps.h"
#include "platform/os/InstanceLock.h"
#include "platform/os/ReplacePart.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace filereplace;

namespace {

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

// A copy's part: the one way of replacing a file makes it.
bool isPartName(const QString &AName)
{
    return replacepart::IsPartName(AName);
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
