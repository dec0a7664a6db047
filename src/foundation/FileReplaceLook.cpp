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

namespace filereplace {
namespace {

// What a look did with a stage whose job no longer runs.
enum class TStageEnd {
    Gone, // finished or undecided: the stage went, the mark may go
    Left, // every item in place, but something of the stage stayed: the next look removes it
    Kept, // a record it could not finish: the stage and the mark stay whole
};

// An older program's record: each item told by the device and inode numbers
// it had at that commit. Only what is found by them is put in place; an item
// found at neither name (the folder mounted again, another computer, a copy)
// keeps the stage.
bool finishLegacy(const QString &AFolder, const QString &AStage, const QList<TRecordItem> &AItems)
{
    for (const TRecordItem &item : AItems) {
        TItemId now;
        bool isDir = false;
        const TItemNames names = itemNames(AFolder, AStage, item.Name, false, false);
        if (idOf(names.Target, &now) && now == item.Id)
            continue;
        if (!idOf(names.Fresh, &now, &isDir) || !(now == item.Id))
            return false;
        ::mkdir(enc(AStage + QLatin1Char('/') + StageOldFolder).constData(), 0777);
        int err = 0;
        if (isDir ? moveIn(names) != 0 : putInPlace(names, &err) == TItemPut::Failed)
            return false;
        if (!idOf(names.Target, &now) || !(now == item.Id))
            return false;
    }
    return true;
}

// Finishes what the record of a killed job says: the new items in place
// (Commit) or the old ones back (Undo); the stage goes only once every item
// was found where it belongs.
TStageEnd finishRecorded(const QString &AFolder, const QString &AStage, const TRecord &ARecord)
{
    bool done = true;
    int err = 0;
    switch (ARecord.Kind) {
    case TRecord::Kind::Nothing:
        // Nothing decided: the stage holds only new items.
        return RemoveOwnWorkFolder(AStage) ? TStageEnd::Gone : TStageEnd::Left;
    case TRecord::Kind::Unclear:
        return TStageEnd::Kept;
    case TRecord::Kind::Legacy:
        done = finishLegacy(AFolder, AStage, ARecord.Items);
        break;
    case TRecord::Kind::Commit:
        for (const TRecordItem &item : ARecord.Items)
            if (putInPlace(itemNames(AFolder, AStage, item.Name, item.Folder, item.HadOld), &err) == TItemPut::Failed)
                done = false;
        break;
    case TRecord::Kind::Undo:
        for (qsizetype i = ARecord.Items.size() - 1; i >= 0; --i) {
            const TRecordItem &item = ARecord.Items[i];
            if (putBack(itemNames(AFolder, AStage, item.Name, item.Folder, item.HadOld), &err) == TItemPut::Failed)
                done = false;
        }
        break;
    }
    syncFolderOf(AFolder + QLatin1Char('/'));
    if (!done)
        return TStageEnd::Kept;
    return dropStage(AFolder, AStage, ARecord.Kind == TRecord::Kind::Legacy ? QList<TRecordItem>() : ARecord.Items)
               ? TStageEnd::Gone
               : TStageEnd::Left;
}

// Whether a stage without its mark holds an old item (the mark removed by
// hand, or lost in a copy): then nothing tells what it was for.
bool holdsOldItems(const QString &AStage)
{
    return !QDir(AStage + QLatin1Char('/') + StageOldFolder)
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                .isEmpty();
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
} // namespace filereplace

// ------------------------------------------------------------- the look

QStringList FinishLeftReplacements(const QString &AFolder, const QString &AItem)
{
    using namespace filereplace;
    QStringList kept;
    QString folder;
    if (!toLocal(AFolder, &folder))
        return kept;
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
        switch (finishRecorded(folder, folder + QLatin1Char('/') + stageName, readRecord(lock.path()))) {
        case TStageEnd::Gone:
            lock.release(true);
            break;
        case TStageEnd::Left:
            break;
        case TStageEnd::Kept:
            kept << joinIn(AFolder, stageName);
            break;
        }
    }
    // A stage whose mark is gone holds nothing decided, unless an old item
    // waits in it: then it stays, as nothing tells where that belongs.
    for (const QString &name : names) {
        if (!isStageName(name) || (!AItem.isEmpty() && itemOf(name) != AItem)
            || QFileInfo::exists(dir.filePath(name + StageLockSuffix)))
            continue;
        if (holdsOldItems(dir.filePath(name)))
            kept << joinIn(AFolder, name);
        else
            RemoveOwnWorkFolder(dir.filePath(name));
    }
    return kept;
}

QString KeptReplacementsText(const QStringList &AStages)
{
    using namespace filereplace;
    if (AStages.isEmpty())
        return QString();
    return QStringLiteral("中断されたデータの置き換えを完了できませんでした。\r"
                          "元のデータと新しいデータは次のフォルダに残っています。\r")
           + AStages.join(QLatin1Char('\r'));
}

QString CommitLeftText(const QString &AFolder)
{
    return QStringLiteral("データの置き換えを最後まで行えず、元のデータにも戻せませんでした。\r"
                          "置き換えは記録されており、次にこのデータを扱うときに完了します。\r")
           + AFolder;
}

bool IsWorkFolderName(const QString &AName)
{
    using namespace filereplace;
    if (AName.startsWith(QLatin1Char('~')))
        return true;
    for (const char *legacy : {".cp_", ".ol_", ".bad"})
        if (AName.size() > 4 && AName.endsWith(QLatin1String(legacy), Qt::CaseInsensitive))
            return true;
    return false;
}

bool IsReplaceWorkName(const QString &AName)
{
    using namespace filereplace;
    for (const QString &suffix : {StageLockSuffix, TokenSuffix})
        if (AName.endsWith(suffix) && isStageName(AName.chopped(suffix.size())))
            return true;
    return isStageName(AName) || isPartName(AName);
}
