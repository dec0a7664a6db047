#include "datasets/DataSetLeftWork.h"

#include "database/DataSetHold.h"
#include "database/DbUpdateGate.h"
#include "database/LiveCopy.h"

#include "database/DataIniFile.h"
#include "database/DataInfomation.h"
#include "datasets/DataSetMarks.h"
#include "foundation/FileReplace.h"
#include "foundation/FolderUtils.h"
#include "foundation/ShellFileOps.h"
#include "foundation/TextUtils.h"
#include "platform/os/InstanceLock.h"
#include "platform/os/PathMap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// Renames in one step, replacing a file that is there (rename(2)).
bool leftRenameOver(const QString &AFrom, const QString &ATo)
{
    return std::rename(QFile::encodeName(AFrom).constData(), QFile::encodeName(ATo).constData()) == 0;
}

bool leftIsPlainFile(const QString &APath)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(APath).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

bool leftHoldsDataSet(const QString &ALocalFolder)
{
    const QFileInfo folder(ALocalFolder);
    return folder.isDir() && !folder.isSymLink() && QFileInfo(QDir(ALocalFolder).filePath(DataSetDbFileName)).isFile();
}

bool leftIsPlainFolder(const QString &ALocal)
{
    const QFileInfo f(ALocal);
    return f.isDir() && !f.isSymLink();
}

// The status 7 of an older program's paste that was killed (it kept no mark
// to tell it by; its copies beside the folder do) goes back.
void setBackOlderPaste(const QString &ALocalFolder)
{
    if (!leftIsPlainFolder(ALocalFolder))
        return;
    try {
        TDataInfomation info;
        info.setAppType(vqatSA);
        TDataInfomationRec rec;
        info.ReadIniFile(ALocalFolder, rec);
        if (rec.Status == vqdsPaste)
            info.WriteIniFileDataStatus(ALocalFolder, vqdsNone);
    } catch (const std::exception &) {
        // A status that cannot be written stays for the detail window.
    }
}

// What an older program's paste left beside the folder AName of AParent
// (local): it renamed the folder to "<name>.ol_" and its copy "<name>.cp_"
// to the folder's name, and when it put the old one back, the copy went to
// "<name>.bad" first. A folder missing at its name comes back from the copy
// it kept (a data set taking the place of a folder without one); the half
// copy goes, and the kept ones once they are no data set the folder lacks.
void finishOlderPaste(const QString &AParent, const QString &AName)
{
    const QString here = QDir(AParent).filePath(AName);
    const QString kept = here + QStringLiteral(".ol_"), bad = here + QStringLiteral(".bad");
    const QString part = here + QStringLiteral(".cp_");
    if (!leftIsPlainFolder(kept) && !leftIsPlainFolder(bad) && !leftIsPlainFolder(part))
        return;
    if (!leftHoldsDataSet(here)) {
        const QString back = leftHoldsDataSet(kept) || (!QFileInfo::exists(here) && leftIsPlainFolder(kept)) ? kept
                             : leftHoldsDataSet(bad)                                                   ? bad
                                                                                                  : QString();
        if (!back.isEmpty()) {
            // A folder at the name without its data set (made since) gives way.
            if (QFileInfo::exists(here) && (!leftIsPlainFolder(here) || !RemoveFolderTree(here, false)))
                return;
            if (!leftRenameOver(back, here))
                return;
            SyncToDisk(AParent);
        }
    }
    // The half copy goes in any case: the source it came from is still there.
    if (leftIsPlainFolder(part))
        RemoveFolderTree(part, false);
    for (const QString &left : {kept, bad})
        if (leftIsPlainFolder(left) && (!leftHoldsDataSet(left) || leftHoldsDataSet(here)))
            RemoveFolderTree(left, false);
    setBackOlderPaste(here);
}

// The same for an older program's paste onto a branch (local folder), which
// kept the branch's database as "tvacc2.ol_" while it renamed the copy in.
void finishOlderBranchPaste(const QString &AFolder)
{
    const QDir dir(AFolder);
    const QString kept = dir.filePath(QStringLiteral("tvacc2.ol_"));
    const QFileInfo keptInfo(kept);
    if (!keptInfo.isFile() || keptInfo.isSymLink())
        return;
    const QString db = dir.filePath(DataSetDbFileName);
    if (QFileInfo(db).isFile())
        QFile::remove(kept);
    else if (!QFileInfo::exists(db) && leftRenameOver(kept, db))
        SyncToDisk(AFolder);
    setBackOlderPaste(AFolder);
}

// Renames AFrom to ATo unless something is at ATo; 0 or the system's error.
int renameNoReplace(const QString &AFrom, const QString &ATo)
{
    const QByteArray from = QFile::encodeName(AFrom);
    const QByteArray to = QFile::encodeName(ATo);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the flag: a link fails as well on a name taken.
    if (::link(from.constData(), to.constData()) != 0)
        return errno;
    ::unlink(from.constData());
    return 0;
}

// An older program's receive moved the data set's database aside to
// "~rcv/tvacc2.prev" and then the received one, "~rcv/tvacc2.fdb", to its
// name, under the restore's mark. A database missing at its name comes back
// from there, the old one first; the folder goes only once the data set is
// whole at its name. Nothing is touched while a restore holds the mark.
void finishOlderReceive(const QString &ALocal, bool ARestoreMarkHeld)
{
    const QDir dir(ALocal);
    const QString scratch = dir.filePath(QStringLiteral("~rcv"));
    const QFileInfo there(scratch);
    if (!there.isDir() || there.isSymLink())
        return;
    // A mark that is there stays (a killed restore's status goes with it at
    // the look after this); one made here goes again.
    const QString markFile = TWorkMark::FileName(TWorkMark::Restore, ALocal);
    const bool marked = ARestoreMarkHeld || QFileInfo::exists(markFile) || QFileInfo(markFile).isSymLink();
    TFileLock mark(markFile);
    if (!ARestoreMarkHeld
        && mark.acquire(marked ? TFileLock::Open::Existing : TFileLock::Open::New) != TFileLock::Result::Taken)
        return;
    const QString db = dir.filePath(DataSetDbFileName);
    if (!QFileInfo::exists(db) && !QFileInfo(db).isSymLink()) {
        for (const QString &name : {QStringLiteral("tvacc2.prev"), DataSetDbFileName}) {
            const QString copy = scratch + QLatin1Char('/') + name;
            if (leftIsPlainFile(copy) && renameNoReplace(copy, db) == 0) {
                SyncToDisk(ALocal);
                break;
            }
        }
    }
    if (leftIsPlainFile(db))
        RemoveFolderTree(scratch, false);
    mark.release(!marked);
}

} // namespace

namespace {

std::function<void(const QString &)> &leftWorkHook()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

} // namespace

void SetLeftWorkHookForTests(std::function<void(const QString &AFolder)> AHook) { leftWorkHook() = std::move(AHook); }

QStringList FinishLeftWork(const QString &AFolder, bool ARestoreMarkHeld, QStringList *ANoAnswer)
{
    QStringList kept;
    if (leftWorkHook())
        leftWorkHook()(AFolder);
    if (TrimZenHan(AFolder).isEmpty())
        return kept;
    const QString local = QDir::cleanPath(PathMap::toLocal(ExcludePathDelimiter(AFolder)));
    if (!QDir::isAbsolutePath(local))
        return kept;
    const QFileInfo self(local);
    if (QFileInfo(self.absolutePath()).isDir() && self.fileName() != QStringLiteral("..")) {
        // Also for a folder that is missing: a replacement of the folder or an
        // older program's paste may have been killed between its renames.
        kept << FinishLeftReplacements(self.absolutePath(), self.fileName());
        finishOlderPaste(self.absolutePath(), self.fileName());
    }
    if (!leftIsPlainFolder(local))
        return kept;
    kept << FinishLeftReplacements(local);
    // Once the replacements are finished or put back: a data set a killed
    // job had shut down for its swap is online again. One that cannot be
    // keeps its mark for the next look.
    BringKilledShutdownsOnline(local, ANoAnswer);
    // A copy killed with its source locked for its physical backup.
    EndKilledCopyBackups(local, ANoAnswer);
    // A data update killed once its copy was in place: its safety copy has
    // done its work.
    RemoveSafetyCopiesOfDataSet(local);
    RemoveLeftCopyParts(local);
    finishOlderReceive(local, ARestoreMarkHeld);
    finishOlderBranchPaste(local);
    // Its branch folders (a share's areas): the replacements of their
    // databases, their information files' half writes, and the copies an
    // older program kept beside them.
    const QDir dir(local);
    for (const QString &name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (!IsWorkFolderName(name)) {
            kept << FinishLeftReplacements(dir.filePath(name));
            BringKilledShutdownsOnline(dir.filePath(name), ANoAnswer);
            EndKilledCopyBackups(dir.filePath(name), ANoAnswer);
            finishOlderBranchPaste(dir.filePath(name));
            TDataIniFile(dir.filePath(name)).removeLeftWrites();
            continue;
        }
        for (const char *older : {".ol_", ".bad", ".cp_"})
            if (name.endsWith(QLatin1String(older)) && name.size() > 4)
                finishOlderPaste(local, name.chopped(4));
    }
    TDataIniFile(local).removeLeftWrites();
    return kept;
}
