#include "datasets/DataSetMaintenance.h"

#include "database/BackupRestoreThread.h"
#include "database/DataIniFile.h"
#include "database/DataInfomation.h"
#include "database/DataModule.h"
#include "database/DatabaseServices.h"
#include "datasets/CloudShareIO.h"
#include "datasets/DataSentakuListCtl.h"
#include "datasets/GassanDataCtl.h"
#include "foundation/FileReplace.h"
#include "foundation/FolderUtils.h"
#include "foundation/GlobalRecords.h"
#include "foundation/MessageSink.h"
#include "foundation/ProductConstants.h"
#include "foundation/ShellFileOps.h"
#include "foundation/TextUtils.h"
#include "foundation/WorkPlace.h"
#include "platform/os/InstanceLock.h"
#include "platform/os/PathMap.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace {

QString noDelim(const QString &APath) { return ExcludePathDelimiter(APath); }
QString join(const QString &AFolder, const QString &AName) { return IncludePathDelimiter(AFolder) + AName; }
QString loc(const QString &APath) { return PathMap::toLocal(APath); }

// Renames in one step, replacing a file that is there (rename(2)).
bool renameOver(const QString &AFrom, const QString &ATo)
{
    return std::rename(QFile::encodeName(AFrom).constData(), QFile::encodeName(ATo).constData()) == 0;
}

// Sets a working status back when the scope ends, whatever happens. A status
// that cannot be set back (a full disk) keeps the job's mark: ALeave leaves it,
// and the next look at the folder then takes it as what a killed job left.
class StatusGuard {
public:
    StatusGuard(TDataSetMaintenance &AOwner, QString AFolder, std::function<void()> ALeave = {})
        : m_owner(AOwner), m_folder(std::move(AFolder)), m_leave(std::move(ALeave))
    {
    }
    StatusGuard(TDataSetMaintenance &AOwner, QString AFolder, TWorkMark *AMark)
        : StatusGuard(AOwner, std::move(AFolder), [AMark] { AMark->Leave(); })
    {
    }
    ~StatusGuard()
    {
        try {
            setBack();
        } catch (...) {
        }
    }
    void setFolder(const QString &AFolder) { m_folder = AFolder; }
    // Sets it back now, once; raises what the write raised.
    void setBack()
    {
        const QString folder = std::exchange(m_folder, QString());
        if (folder.isEmpty() || !QFileInfo(loc(folder)).isDir())
            return;
        try {
            m_owner.SetDataStatus(folder, 1);
        } catch (...) {
            if (m_leave)
                m_leave();
            throw;
        }
    }

private:
    TDataSetMaintenance &m_owner;
    QString m_folder;
    std::function<void()> m_leave;
};

// The operator's lock on a server's list row while a copy or restore writes
// into its data set; cleared and written on every way out.
class RowLock {
public:
    RowLock(TDataSentakuListCtl &AList, TDataListRec &ARow, bool ABranch, bool AServer)
        : m_list(AList), m_row(ARow), m_branch(ABranch), m_on(AServer)
    {
        if (!m_on)
            return;
        m_row.DataLock = SystemDef.GROUPID > 0 ? SystemDef.OPCODE % (SystemDef.GROUPID * 10000) : SystemDef.OPCODE;
        write();
    }
    ~RowLock()
    {
        try {
            release();
        } catch (...) {
        }
    }
    void release()
    {
        if (!m_on)
            return;
        m_on = false;
        m_row.DataLock = 0;
        write();
    }

private:
    void write()
    {
        if (m_branch)
            m_list.UpdateDataListChildRecord(m_row, 1, true);
        else
            m_list.UpdateDataListRecord(m_row, 1, true);
    }
    TDataSentakuListCtl &m_list;
    TDataListRec &m_row;
    bool m_branch;
    bool m_on;
};

TDataInfomationRec infoFromTrailer(const TZaimuInf &AInf)
{
    TDataInfomationRec r;
    r.Shougou = AInf.Shougou;
    r.Kishu = AInf.Kishu;
    r.Kimatu = AInf.Kimatu;
    r.Siwake = AInf.SiwakeCnt;
    r.TotalSiwake = AInf.TotalSiwakeCnt;
    r.VerText = AInf.DataVersion;
    r.GassanDataKbn = std::uint8_t(AInf.GassanKbn);
    r.UseMyNumberKbn = AInf.UseMyNumberKbn;
    return r;
}

TZaimuInf trailerFromInfo(const TDataInfomationRec &AInfo)
{
    TZaimuInf z;
    z.Shougou = AInfo.Shougou;
    z.Kishu = AInfo.Kishu;
    z.Kimatu = AInfo.Kimatu;
    z.SiwakeCnt = AInfo.Siwake;
    z.TotalSiwakeCnt = AInfo.TotalSiwake;
    z.DataVersion = QStringLiteral("%1.%2.%3").arg(AInfo.VerMajor).arg(AInfo.VerMinor).arg(AInfo.VerRevision);
    z.GassanKbn = AInfo.GassanDataKbn;
    z.UseMyNumberKbn = AInfo.UseMyNumberKbn;
    return z;
}

void showWorkerError(const TBackupRestoreThread &AWorker)
{
    const TErrInfomation &e = AWorker.ErrInfomation();
    QStringList lines;
    for (const QString &l : {e.ErrMessage1, e.ErrMessage2})
        if (!l.isEmpty())
            lines << l;
    ShowMessageBox(lines.join(QStringLiteral("\r")), MsgType::Warning);
}

} // namespace

bool CopyFolderTree(const QString &AFrom, const QString &ATo, const TFileCopyProc &AFileCopy, bool ASkipWork)
{
    if (!QFileInfo(AFrom).isDir() || !QDir().mkpath(ATo))
        return false;
    QDirIterator it(AFrom, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    QStringList dirs, files;
    while (it.hasNext()) {
        it.next();
        const QFileInfo fi = it.fileInfo();
        if (fi.isSymLink())
            continue; // never follow a link out of the data set
        // Nothing of a job that works in the source (marks, stages, work places).
        const QString rel = QDir(AFrom).relativeFilePath(fi.filePath());
        if (ASkipWork && (rel.startsWith(QLatin1Char('~')) || rel.contains(QStringLiteral("/~"))))
            continue;
        (fi.isDir() ? dirs : files) << rel;
    }
    dirs.sort();
    files.sort();
    for (const QString &d : dirs)
        if (!QDir(ATo).mkpath(d))
            return false;
    for (const QString &f : files) {
        const QString from = QDir(AFrom).filePath(f);
        const QString to = QDir(ATo).filePath(f);
        const bool ok = AFileCopy ? AFileCopy(from, to) : QFile::copy(from, to);
        if (!ok || QFileInfo(to).size() != QFileInfo(from).size())
            return false;
    }
    return true;
}

// -------------------------------------------------------------- work marks

namespace {

QString workMarkError(const QString &APath, int AError)
{
    return QStringLiteral("作業中を示すファイルを確認できませんでした。\r%1\r%2").arg(APath, qt_error_string(AError));
}

// Removes what is at a mark's name without following it: a link or a file
// goes, a folder only when it is empty. 0 or the system's error.
int removeAtMarkName(const QString &APath)
{
    const QByteArray path = QFile::encodeName(APath);
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return errno == ENOENT ? 0 : errno;
    if ((S_ISDIR(st.st_mode) ? ::rmdir(path.constData()) : ::unlink(path.constData())) == 0 || errno == ENOENT)
        return 0;
    return errno;
}

bool isPlainFile(const QString &APath)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(APath).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// Takes the mark of AFolder when nobody holds it and runs AClear while it is
// held, so that no job of its kind starts there meanwhile.
TWorkMarkState clearKilledJob(TWorkMark::Kind AKind, const QString &AFolder, bool AAnyMark,
                              const std::function<void()> &AClear)
{
    if (TrimZenHan(AFolder).isEmpty())
        return {};
    const QString file = TWorkMark::FileName(AKind, AFolder);
    const QFileInfo there(file);
    if (!there.exists() && !there.isSymLink())
        return {};
    TWorkMark mark(AKind, AFolder);
    TWorkMarkState taken = mark.Take();
    if (AAnyMark && !taken.Error.isEmpty()) {
        // A plain file there is a mark, whoever made it: one that cannot be
        // looked at (another user's) may be held by a job that runs.
        if (isPlainFile(file))
            return taken;
        if (const int err = removeAtMarkName(file))
            return {false, workMarkError(file, err)};
        taken = mark.Take();
    }
    if (!taken.Free())
        return taken;
    try {
        AClear();
    } catch (const std::exception &e) {
        // The status stays (a full disk): so does the mark, for the next look.
        mark.Leave();
        if (RoomRanOut(AFolder, e))
            return {false, RoomRunOutStatusText(AFolder, AKind == TWorkMark::Restore) + EngineErrorDetail(e)};
        return {false, QString::fromUtf8(e.what())};
    }
    return {};
}

// Sets a working status back to 1 when it is still AStatus.
void resetStatus(TDM &ADM, const QString &AFolder, TVqDataStatus AStatus)
{
    TDataInfomation info(&ADM);
    info.setAppType(vqatSA);
    TDataInfomationRec rec;
    info.ReadIniFile(AFolder, rec);
    if (rec.Status == AStatus)
        info.WriteIniFileDataStatus(AFolder, vqdsNone);
}

} // namespace

TWorkMark::TWorkMark(Kind AKind, const QString &AFolder)
    : m_kind(AKind), m_lock(std::make_unique<TFileLock>(FileName(AKind, AFolder)))
{
}

TWorkMark::~TWorkMark() { Release(); }

QString TWorkMark::FileName(Kind AKind, const QString &AFolder)
{
    QString name;
    switch (AKind) {
    case Restore: name = QStringLiteral("~tvacc2.rs_.lock"); break;
    case Backup: name = QStringLiteral("~tvacc2.fb_.lock"); break;
    case Paste: name = QStringLiteral("~tvacc2.ps_.lock"); break;
    case Copy: name = QStringLiteral("~tvacc2.cs_.lock"); break;
    case Rebuild: name = QStringLiteral("~tvacc2.rb_.lock"); break;
    }
    return QDir(loc(noDelim(AFolder))).filePath(name);
}

TWorkMarkState TWorkMark::Take()
{
    switch (m_lock->acquire()) {
    case TFileLock::Result::Taken: return {};
    case TFileLock::Result::Held: return {true, QString()};
    case TFileLock::Result::Failed: break;
    }
    return {false, workMarkError(m_lock->path(), m_lock->error())};
}

void TWorkMark::Release() { m_lock->release(true); }

void TWorkMark::Leave()
{
    m_lock->release(false);
}

void TWorkMark::Moved(const QString &AFolder)
{
    m_lock->moved(FileName(m_kind, AFolder));
}

namespace {

// Whether a job holds AKind's mark on AFolder (looked at without making it).
bool workMarkHeld(TWorkMark::Kind AKind, const QString &AFolder)
{
    TFileLock probe(TWorkMark::FileName(AKind, AFolder));
    const TFileLock::Result r = probe.acquire(TFileLock::Open::Existing);
    probe.release(false);
    return r == TFileLock::Result::Held;
}

} // namespace

void ShowWorkMarkRefusal(TDM &ADM, TVqAppType AAppType, const TWorkMarkState &AState, const QString &AFolder,
                         TVqDataStatus ARunning)
{
    if (!AState.Held) {
        ShowMessageBox(AState.Error, MsgType::Warning);
        return;
    }
    TDataInfomation info(&ADM);
    info.setAppType(AAppType);
    TDataInfomationRec running;
    info.ReadIniFile(AFolder, running);
    // A paste holds the marks of the jobs it keeps out as well: it is named.
    const bool paste = workMarkHeld(TWorkMark::Paste, AFolder);
    const bool rebuild = !paste && AAppType == vqatSA && RebuildRunsIn(AFolder);
    running.Status = paste ? vqdsPaste : rebuild ? vqdsRest : ARunning;
    ShowListMessage(DataStatusMessage(AFolder, running, SystemDef.GROUPID, rebuild));
}

bool TakeWorkMarkOrRefuse(TDM &ADM, TVqAppType AAppType, TWorkMark &AMark, const QString &AFolder,
                          TVqDataStatus ARunning, const std::function<void()> &AHide)
{
    TWorkMarkState taken = AMark.Take();
    // A paste onto the folder keeps every other job out: whichever of the two
    // took its mark second gives way (the paste looks at the others' too).
    if (taken.Free() && AMark.kind() != TWorkMark::Paste && workMarkHeld(TWorkMark::Paste, AFolder)) {
        AMark.Release();
        taken = {true, QString()};
    }
    if (taken.Free())
        return true;
    if (AHide)
        AHide();
    ShowWorkMarkRefusal(ADM, AAppType, taken, AFolder, ARunning);
    return false;
}

bool ToldRoomRunOut(TVqAppType AAppType, const QString &AFolder, const std::exception &AError,
                    const std::function<QString()> &AText, const std::function<void()> &AHide)
{
    if (AAppType != vqatSA || !RoomRanOut(AFolder, AError))
        return false;
    if (AHide)
        AHide();
    ShowMessageBox(AText() + EngineErrorDetail(AError), MsgType::Warning);
    return true;
}

bool WroteOrToldRoom(TVqAppType AAppType, const QString &AFolder, const std::function<void()> &AWrite,
                     const std::function<QString()> &AText, const std::function<void()> &AHide, TWorkMark *ALeave)
{
    try {
        AWrite();
        return true;
    } catch (const std::exception &e) {
        if (ALeave)
            ALeave->Leave();
        if (!ToldRoomRunOut(AAppType, AFolder, e, AText, AHide))
            throw;
        return false;
    }
}

TWorkMarkState ClearKilledRestore(TDM &ADM, const QString &AFolder, bool AAnyMark)
{
    return clearKilledJob(TWorkMark::Restore, AFolder, AAnyMark, [&] {
        // The fixed work folder of an older program's restore.
        RemoveFolderTree(join(AFolder, QStringLiteral("tvacc2.rs_")), false);
        resetStatus(ADM, AFolder, vqdsRest);
    });
}

TWorkMarkState ClearKilledBackup(TDM &ADM, const QString &AFolder, bool AAnyMark)
{
    return clearKilledJob(TWorkMark::Backup, AFolder, AAnyMark, [&] {
        // The work name of a backup written beside the database: never the
        // finished file, which only a complete run puts in place.
        const QString db = join(AFolder, DataSetDbFileName);
        QFile::remove(loc(PlanBackup(ProtoLocal, QString(), db, join(AFolder, DataSetBackupFileName), false).WorkFile));
        RemoveFolderTree(StripWorkFolder(db), false);
        resetStatus(ADM, AFolder, vqdsBack);
    });
}

TWorkMarkState ClearKilledPaste(TDM &ADM, const QString &AFolder, bool AAnyMark)
{
    return clearKilledJob(TWorkMark::Paste, AFolder, AAnyMark, [&] { resetStatus(ADM, AFolder, vqdsPaste); });
}

TWorkMarkState ClearKilledCopy(TDM &ADM, const QString &AFolder, bool AAnyMark)
{
    return clearKilledJob(TWorkMark::Copy, AFolder, AAnyMark, [&] { resetStatus(ADM, AFolder, vqdsCopy); });
}

TPasteMark::TPasteMark(const QString &AFolder)
    : m_folder(AFolder), m_mark(std::make_unique<TWorkMark>(TWorkMark::Paste, AFolder))
{
}

bool TPasteMark::Take(TDM &ADM, TVqAppType AAppType, const std::function<void()> &AHide)
{
    if (!TakeWorkMarkOrRefuse(ADM, AAppType, *m_mark, m_folder, vqdsPaste, AHide))
        return false;
    // The jobs the paste keeps out, which look at its mark after taking theirs.
    const struct {
        TWorkMark::Kind kind;
        TVqDataStatus running;
    } others[] = {{TWorkMark::Restore, vqdsRest}, {TWorkMark::Backup, vqdsBack}, {TWorkMark::Copy, vqdsCopy}};
    for (const auto &o : others) {
        if (!workMarkHeld(o.kind, m_folder))
            continue;
        m_mark->Release();
        if (AHide)
            AHide();
        ShowWorkMarkRefusal(ADM, AAppType, {true, QString()}, m_folder, o.running);
        return false;
    }
    return true;
}

void TPasteMark::Release() { m_mark->Release(); }

void TPasteMark::Leave() { m_mark->Leave(); }

void TPasteMark::Adopt(TPasteMark &AOther)
{
    std::swap(m_folder, AOther.m_folder);
    std::swap(m_mark, AOther.m_mark);
}

void TPasteMark::Moved(const QString &AFolder)
{
    m_folder = AFolder;
    m_mark->Moved(AFolder);
}

TPasteReplacement::TPasteReplacement(TDM &ADM, TVqAppType AAppType, const QString &ADestFolder, bool ABranch,
                                     TPasteMark *AMark)
    : m_dm(ADM), m_appType(AAppType), m_dest(noDelim(ADestFolder)), m_branch(ABranch), m_mark(AMark)
{
    m_stage = std::make_unique<TReplaceStage>(m_branch ? m_dest : winpath::ExtractFileDir(m_dest),
                                              QStringList{m_branch ? DataSetDbFileName : winpath::ExtractFileName(m_dest)});
}

TPasteReplacement::~TPasteReplacement()
{
    // The new folder's mark goes before its stage does.
    m_newMark.reset();
    m_stage.reset();
}

int TPasteReplacement::Make()
{
    return m_stage->Make();
}

QString TPasteReplacement::Item() const
{
    return m_stage->Item(m_branch ? DataSetDbFileName : winpath::ExtractFileName(m_dest));
}

QString TPasteReplacement::Folder() const
{
    return m_branch ? m_stage->Folder() : Item();
}

QString PasteRowsFailedText()
{
    return QStringLiteral("データリストの更新に失敗しました。\r貼り付け先のデータは変更されていません。\r");
}

std::optional<QString> TPasteReplacement::Commit(const std::function<void()> &ACommitRows,
                                                 const std::function<void()> &ARollbackRows,
                                                 const std::function<void()> &AHide)
{
    if (!m_branch && m_mark) {
        m_newMark = std::make_unique<TPasteMark>(Item());
        if (!m_newMark->Take(m_dm, m_appType, AHide)) {
            ARollbackRows();
            Discard();
            return QString();
        }
    }
    // The old data stays in the stage until the rows are committed.
    if (m_stage->CommitKeepingOld() != 0) {
        m_newMark.reset();
        ARollbackRows();
        return QStringLiteral(
            "貼り付け先のデータを置き換えられませんでした。\r貼り付け先のデータは変更されていません。");
    }
    try {
        ACommitRows();
    } catch (const std::exception &e) {
        ARollbackRows();
        // The old data back; should that fail, the stage stays with its mark
        // as an undo, which the next look finishes and the refresh of the row
        // then shows.
        if (m_stage->Undo() != 0) {
            m_newMark.reset();
            m_stage->Finish();
        }
        return PasteRowsFailedText() + QString::fromUtf8(e.what());
    }
    if (m_newMark) {
        // The new folder's mark is the destination's now; the old one goes
        // with the old folder.
        m_newMark->Moved(m_dest);
        m_mark->Adopt(*m_newMark);
        m_newMark->Leave();
        m_newMark.reset();
    }
    m_stage->Finish();
    return std::nullopt;
}

void TPasteReplacement::Discard()
{
    m_newMark.reset();
    m_stage->Discard();
}

namespace {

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
            if (!renameOver(back, here))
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
    else if (!QFileInfo::exists(db) && renameOver(kept, db))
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
void finishOlderReceive(const QString &ALocal)
{
    const QDir dir(ALocal);
    const QString scratch = dir.filePath(QStringLiteral("~rcv"));
    const QFileInfo there(scratch);
    if (!there.isDir() || there.isSymLink())
        return;
    // A mark that is there stays (a killed restore's status goes with it at
    // the look after this); one made here goes again.
    const QString markFile = TWorkMark::FileName(TWorkMark::Restore, ALocal);
    const bool marked = QFileInfo::exists(markFile) || QFileInfo(markFile).isSymLink();
    TFileLock mark(markFile);
    if (mark.acquire(marked ? TFileLock::Open::Existing : TFileLock::Open::New) != TFileLock::Result::Taken)
        return;
    const QString db = dir.filePath(DataSetDbFileName);
    if (!QFileInfo::exists(db) && !QFileInfo(db).isSymLink()) {
        for (const QString &name : {QStringLiteral("tvacc2.prev"), DataSetDbFileName}) {
            const QString copy = scratch + QLatin1Char('/') + name;
            if (isPlainFile(copy) && renameNoReplace(copy, db) == 0) {
                SyncToDisk(ALocal);
                break;
            }
        }
    }
    if (isPlainFile(db))
        RemoveFolderTree(scratch, false);
    mark.release(!marked);
}

} // namespace

QStringList FinishLeftWork(const QString &AFolder)
{
    QStringList kept;
    if (TrimZenHan(AFolder).isEmpty())
        return kept;
    const QString local = QDir::cleanPath(loc(noDelim(AFolder)));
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
    RemoveLeftCopyParts(local);
    finishOlderReceive(local);
    finishOlderBranchPaste(local);
    // Its branch folders (a share's areas): the replacements of their
    // databases, their information files' half writes, and the copies an
    // older program kept beside them.
    const QDir dir(local);
    for (const QString &name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (!IsWorkFolderName(name)) {
            kept << FinishLeftReplacements(dir.filePath(name));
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

bool RebuildRunsIn(const QString &AFolder)
{
    if (TrimZenHan(AFolder).isEmpty())
        return false;
    // Only looked at: a mark nobody holds goes with the next ClearKilledWork.
    TFileLock look(TWorkMark::FileName(TWorkMark::Rebuild, AFolder));
    return look.acquire(TFileLock::Open::Existing) == TFileLock::Result::Held;
}

TFolderWork ClearKilledWork(TDM &ADM, const QString &AFolder, bool AAnyMark)
{
    const QStringList kept = FinishLeftWork(AFolder);
    TFolderWork work = ClearKilledMarks(ADM, AFolder, AAnyMark);
    if (!kept.isEmpty())
        work.Errors << KeptReplacementsText(kept);
    return work;
}

TFolderWork ClearKilledMarks(TDM &ADM, const QString &AFolder, bool AAnyMark)
{
    TFolderWork out;
    const TWorkMarkState paste = ClearKilledPaste(ADM, AFolder, AAnyMark);
    const TWorkMarkState restore = ClearKilledRestore(ADM, AFolder, AAnyMark);
    const TWorkMarkState backup = ClearKilledBackup(ADM, AFolder, AAnyMark);
    const TWorkMarkState copy = ClearKilledCopy(ADM, AFolder, AAnyMark);
    // A rebuild's status goes with its restore's mark; its own mark has
    // nothing else to clear.
    const TWorkMarkState rebuild = clearKilledJob(TWorkMark::Rebuild, AFolder, AAnyMark, [] {});
    for (const TWorkMarkState *m : {&paste, &restore, &backup, &copy, &rebuild})
        if (!m->Error.isEmpty())
            out.Errors << m->Error;
    out.Rebuild = rebuild.Held;
    // A paste holds the others' marks too: it comes first.
    out.Running = paste.Held                    ? vqdsPaste
                  : restore.Held || rebuild.Held ? vqdsRest
                  : backup.Held                 ? vqdsBack
                  : copy.Held                   ? vqdsCopy
                                                : vqdsNone;
    return out;
}

TDataSetMaintenance::TDataSetMaintenance(TDM &ADM, TDataSentakuListCtl &AList, TVqAppType AAppType)
    : m_dm(ADM), m_list(AList), m_appType(AAppType)
{
}

TDataSetMaintenance::~TDataSetMaintenance() = default;

void TDataSetMaintenance::info(const QString &AText) const
{
    if (m_info)
        m_info(AText);
}

void TDataSetMaintenance::hideProgress() const
{
    if (m_hideProgress)
        m_hideProgress();
}

std::function<QString()> TDataSetMaintenance::roomText(const QString &AFolder, bool ARestore, bool AInPlace)
{
    return [AFolder, ARestore, AInPlace] {
        return AInPlace ? RoomRunOutAfterText(AFolder, ARestore) : RoomRunOutText(AFolder, ARestore);
    };
}

void TDataSetMaintenance::runWorker(TBackupRestoreThread &AWorker)
{
    if (m_workerRun) {
        m_workerRun(AWorker);
        return;
    }
    AWorker.RunToEnd();
}

void TDataSetMaintenance::SetDataStatus(const QString &AFolder, int AStatus)
{
    TDataInfomation info(&m_dm);
    info.setAppType(m_appType);
    info.WriteIniFileDataStatus(AFolder, TVqDataStatus(AStatus));
}

// ------------------------------------------------------ check and compare

bool TDataSetMaintenance::CheckGassanKbn(const QString &AOperation, const TDataInfomationRec &ASource,
                                         const QString &ADestPath)
{
    if (TrimZenHan(ADestPath).isEmpty()) {
        hideProgress();
        ShowMessageBox(QStringLiteral("%1先のデータパスが不正です。").arg(AOperation), MsgType::Warning);
        return false;
    }
    if (!m_dm.AccDirectoryExists(ADestPath, m_appType)) {
        m_dm.AccMakeDirectory(ADestPath, m_appType);
        return true;
    }
    if (!m_dm.AccFileExists(join(ADestPath, DataSetDbFileName), m_appType))
        return true;
    TDataInfomation info(&m_dm);
    info.setAppType(m_appType);
    TDataInfomationRec dest;
    info.ReadIniFile(ADestPath, dest);
    if (dest.Shougou.isEmpty() || dest.Kishu.isEmpty()) {
        TDataInfomationRec fromDb = dest;
        if (info.GetDataInfoRec(ADestPath, fromDb) == 1)
            dest = fromDb;
    }
    if (IsForbiddenGassanCombination(ASource.GassanDataKbn, dest.GassanDataKbn)) {
        hideProgress();
        ShowListMessage(GassanKbnWarning(AOperation));
        return false;
    }
    return CompareDataInfo(AOperation, ASource, dest, IsGassanParent(dest.GassanDataKbn));
}

bool TDataSetMaintenance::CompareDataInfo(const QString &AOperation, const TDataInfomationRec &ASource,
                                          const TDataInfomationRec &ADest, bool AMergedDest)
{
    for (const bool source : {true, false}) {
        const QString msg = DataInfoInvalidMessage(AOperation, source ? ASource : ADest, source);
        if (!msg.isEmpty()) {
            hideProgress();
            ShowMessageBox(msg, MsgType::Warning);
            return false;
        }
    }
    const bool note = AMergedDest && m_appType == vqatSA && AOperation == QStringLiteral("貼り付け");
    const QStringList lines = CompareDataInfoLines(AOperation, ASource, ADest, note, EraForm);
    if (lines.isEmpty())
        return true;
    hideProgress();
    return AskListMessage(CompareDataInfoMessage(AOperation, lines));
}

// ---------------------------------------------------------- merge settings

bool TDataSetMaintenance::WriteGassanSettings(const QString &ADestPath, std::uint8_t ASourceKind, std::uint8_t ADestKind,
                                              int ADestCount)
{
    const std::optional<TGassanSettings> s = DecideGassanSettings(m_appType, ASourceKind, ADestKind, ADestCount);
    if (!s)
        return true;
    TGassanDataCtl ctl(&m_dm);
    ctl.setParentAccDataPath(ADestPath);
    ctl.SetGassanDataKbn(s->Kind, s->Count);
    return true;
}

QList<TDataListRec> TDataSetMaintenance::CopyBranchRows(const TDataSentakuRec &ASource, const QString &ASourceFolder,
                                                        const TDataListRec &ADest, const QString &ADestFolder)
{
    QList<TDataListRec> out;
    if (!IsGassanParent(ADest.GassanDataKbn) || !IsGassanParent(ASource.Data.GassanDataKbn))
        return out;
    for (const TDataListRec &c : ASource.ChildData) {
        TDataListRec b = c;
        b.Rec = ADest.Rec;
        b.Group = ADest.Group;
        QString path = c.DataPath;
        path.replace(noDelim(ASourceFolder), noDelim(ADestFolder), Qt::CaseInsensitive);
        b.DataPath = path;
        b.LocalPath.clear();
        out << b;
    }
    return out;
}

// ------------------------------------------------------------------ paste

int TDataSetMaintenance::Paste(TPasteJob &AJob)
{
    if (!AJob.DestEntry)
        return 0;
    if (IsSameOrInsidePath(AJob.SourcePath, AJob.DestPath)) {
        hideProgress();
        ShowMessageBox(QStringLiteral("貼付先にコピー元のパスが含まれています。処理を中断します。"), MsgType::Warning);
        return 0;
    }
    // What a killed job left at the destination is finished first, so that
    // the data set compared below is the one that is whole there; another
    // program's job there keeps it.
    if (m_appType == vqatSA) {
        const TFolderWork left = ClearKilledWork(m_dm, AJob.DestPath);
        if (!left.Errors.isEmpty()) {
            hideProgress();
            ShowMessageBox(left.ErrorText(), MsgType::Warning);
            return 0;
        }
        if (left.Running != vqdsNone) {
            hideProgress();
            ShowWorkMarkRefusal(m_dm, m_appType, {true, QString()}, AJob.DestPath, left.Running);
            return 0;
        }
    }
    TDataInfomation info(&m_dm);
    info.setAppType(m_appType);
    TDataInfomationRec source;
    info.ReadIniFile(AJob.SourcePath, source);
    if (source.Shougou.isEmpty() || source.Kishu.isEmpty()) {
        TDataInfomationRec fromDb = source;
        if (info.GetDataInfoRec(AJob.SourcePath, fromDb) == 1)
            source = fromDb;
    }
    if (AJob.DestDamaged) {
        m_dm.fnAccDatDisConnected(AJob.DestPath);
        hideProgress();
        if (ShowMessageBox(QStringLiteral("このデータは破損データのため、データ間の照合チェックは行わずに貼り付けを行います。\rよろしいですか？"),
                           MsgType::Confirmation, MsgButtons::OkCancel)
            != mrOk)
            return 0;
    } else if (!CheckGassanKbn(QStringLiteral("貼り付け"), source, AJob.DestPath)) {
        return 0;
    }
    if (!m_dm.AccDirectoryExists(AJob.DestPath, m_appType))
        m_dm.AccMakeDirectory(AJob.DestPath, m_appType);
    // Another program's paste, restore, rebuild, backup or copy of the
    // destination keeps it; this paste's mark keeps theirs out until its
    // status is back (the guard goes first).
    TPasteMark mark(AJob.DestPath);
    if (m_appType == vqatSA && !mark.Take(m_dm, m_appType, [this] { hideProgress(); }))
        return 0;
    StatusGuard guard(*this, AJob.DestPath, [&mark] { mark.Leave(); });
    SetDataStatus(AJob.DestPath, 7);
    return m_appType == vqatSA ? pasteStandAlone(AJob, source, &mark) : pasteServer(AJob);
}

int TDataSetMaintenance::pasteStandAlone(TPasteJob &AJob, const TDataInfomationRec &ASourceInfo, TPasteMark *AMark)
{
    Q_UNUSED(ASourceInfo);
    const bool branchDest = AJob.DestBranch != nullptr;
    const QString destW = noDelim(AJob.DestPath);
    const QString srcL = loc(noDelim(AJob.SourcePath));
    // The new data set is made beside the destination under this job's own
    // name and put in place in one step; the destination is only read until then.
    TPasteReplacement stage(m_dm, m_appType, destW, branchDest, AMark);
    auto fail = [&](const QString &AMessage) {
        stage.Discard();
        hideProgress();
        ShowMessageBox(AMessage, MsgType::Warning);
        return -1;
    };
    const QString copyFailed = QStringLiteral("データのコピーに失敗しました。\r貼り付け先のデータは変更されていません。");
    if (stage.Make() != 0)
        return fail(copyFailed);

    info(QStringLiteral("データをコピー中…"));
    const QString newL = loc(stage.Item());
    bool copied = false;
    if (branchDest) {
        const QString from = QDir(srcL).filePath(DataSetDbFileName);
        copied = m_fileCopy ? m_fileCopy(from, newL) : CopyFileReplacing(from, newL) == 0;
        if (copied)
            copied = QFileInfo(newL).size() == QFileInfo(from).size();
    } else if (m_treeCopy) {
        copied = m_treeCopy(srcL, newL);
    } else {
        copied = CopyFolderTree(srcL, newL, m_fileCopy, true);
    }
    if (!copied)
        return fail(copyFailed);

    // Prepare the copy in the stage.
    const QString prepW = stage.Folder();
    TDataListRec &destRow = branchDest ? *AJob.DestBranch : AJob.DestEntry->Data;
    TDataInfomation infoObj(&m_dm);
    infoObj.setAppType(m_appType);
    TDataInfomationRec fresh;
    try {
        // The new folder shows the paste until it is done, as the old one does.
        if (!branchDest)
            SetDataStatus(prepW, 7);
        WriteGassanSettings(prepW, AJob.Source.Data.GassanDataKbn, destRow.GassanDataKbn,
                            AJob.DestEntry->ChildDataCnt);
        TCloudShareIO(&m_dm).ClearCloudShareLine(SystemDef.SERVERNAME, prepW);
        if (infoObj.GetDataInfoRec(prepW, fresh) != 1) {
            m_dm.fnAccDatDisConnected(prepW);
            return fail(QStringLiteral("貼り付けたデータを読み込めませんでした。\r貼り付け先のデータは変更されていません。"));
        }
        fresh.DataListName = AJob.Source.Data.DataListName;
        fresh.UpdateLock = AJob.Source.Data.UpdateLock;
        fresh.ReadOnly = AJob.Source.Data.ReadOnly;
        infoObj.UpdateDataInfomation(SystemDef.SERVERNAME, prepW, &fresh);
        if (!branchDest)
            infoObj.WriteIniFile(prepW, DataIniSectionInfo, fresh);
        m_dm.fnAccDatDisConnected(prepW);
    } catch (const std::exception &e) {
        m_dm.fnAccDatDisConnected(prepW);
        return fail(QStringLiteral("データの貼り付けに失敗しました。\r") + QString::fromUtf8(e.what()));
    }

    // The rows as they will be; written in one transaction, committed only
    // once the new data is in place.
    TDataListRec newRow = destRow;
    const std::uint8_t kind = destRow.GassanDataKbn;
    m_list.DataInfoRecToDataListRec(fresh, newRow);
    newRow.GassanDataKbn = branchDest ? GassanBranch : fresh.GassanDataKbn;
    if (!branchDest && !IsGassanParent(newRow.GassanDataKbn) && IsGassanParent(kind))
        newRow.GassanDataKbn = fresh.GassanDataKbn;
    newRow.Data_Status = vqdbOK;
    newRow.Display_DataListName = branchDest ? QStringLiteral("%1 %2").arg(newRow.RowNo, 2, 10, QLatin1Char('0')).arg(newRow.DataListName)
                                             : newRow.DataListName;
    const QList<TDataListRec> branches = branchDest ? QList<TDataListRec>()
                                                    : CopyBranchRows(AJob.Source, AJob.SourcePath, newRow, destW);
    int step = 0;
    auto before = [&] {
        if (m_listWrite)
            m_listWrite(++step);
    };
    try {
        m_list.BeginBatch();
        if (branchDest) {
            before();
            m_list.UpdateDataListChildRecord(newRow, 1, false);
        } else {
            TDataListRec all = AJob.DestEntry->Data;
            all.GassanDataKbn = GassanNormal; // every branch row of the entry
            before();
            m_list.DeleteDataListChildRecord(all, false);
            before();
            m_list.UpdateDataListRecord(newRow, 1, false);
            for (const TDataListRec &b : branches) {
                before();
                m_list.UpdateDataListChildRecord(b, 1, false);
            }
        }
    } catch (const std::exception &e) {
        m_list.RollbackBatch();
        return fail(PasteRowsFailedText() + QString::fromUtf8(e.what()));
    }

    // The new data in place, then the rows.
    if (const std::optional<QString> failed = stage.Commit(
            [this] { m_list.CommitBatch(); }, [this] { m_list.RollbackBatch(); }, [this] { hideProgress(); }))
        return failed->isEmpty() ? -1 : fail(*failed);

    destRow = newRow;
    if (!branchDest) {
        AJob.DestEntry->ChildData = branches;
        AJob.DestEntry->ChildDataCnt = int(branches.size());
        TDataSentakuListCtl::SetChildData_DisplayDataListName(AJob.DestEntry);
    }
    return 1;
}

int TDataSetMaintenance::pasteServer(TPasteJob &AJob)
{
    info(QStringLiteral("データをコピー中…"));
    TDataListRec &destRow = AJob.DestBranch ? *AJob.DestBranch : AJob.DestEntry->Data;
    RowLock lock(m_list, destRow, AJob.DestBranch != nullptr, true);
    if (!SystemDef.SERVER_TEMP.isEmpty() && !m_dm.AccDirectoryExists(SystemDef.SERVER_TEMP, m_appType))
        m_dm.AccMakeDirectory(SystemDef.SERVER_TEMP, m_appType);
    RemoveLeftWorkPlaces(SystemDef.APPTEMP);
    TBackupRestoreThread worker(m_dm);
    worker.SenderName = QStringLiteral("データ選択");
    worker.ProcType = 2;
    worker.ToolType = vqttIBComp;
    worker.ServerName = SystemDef.SERVERNAME;
    worker.DataBaseName = join(AJob.SourcePath, DataSetDbFileName);
    worker.RecvDataBaseName = join(AJob.DestPath, DataSetDbFileName);
    worker.FileName = join(SystemDef.SERVER_TEMP, QStringLiteral("tvacc2.%1").arg(SystemDef.OPCODE));
    worker.RestoreIndex = true;
    // The work file is a whole copy of the books in a shared folder: it goes
    // whatever ends the copy.
    struct WorkFile {
        TDM &dm;
        const QString &file;
        TVqAppType type;
        ~WorkFile()
        {
            try {
                if (dm.AccFileExists(file, type))
                    dm.AccDeleteFile(file, type, false);
            } catch (...) {
            }
        }
    } workFile{m_dm, worker.FileName, m_appType};
    runWorker(worker);
    lock.release();
    if (!worker.Result()) {
        hideProgress();
        showWorkerError(worker);
        return -1;
    }
    TDataInfomation infoObj(&m_dm);
    infoObj.setAppType(m_appType);
    TDataInfomationRec fresh;
    WriteGassanSettings(AJob.DestPath, AJob.Source.Data.GassanDataKbn, destRow.GassanDataKbn, 0);
    TCloudShareIO(&m_dm).ClearCloudShareLine(SystemDef.SERVERNAME, AJob.DestPath);
    if (infoObj.GetDataInfoRec(AJob.DestPath, fresh) == 1) {
        fresh.DataListName = AJob.Source.Data.DataListName;
        fresh.UpdateLock = AJob.Source.Data.UpdateLock;
        fresh.ReadOnly = AJob.Source.Data.ReadOnly;
        infoObj.UpdateDataInfomation(SystemDef.SERVERNAME, AJob.DestPath, &fresh);
        m_list.DataInfoRecToDataListRec(fresh, destRow);
        destRow.GassanDataKbn = fresh.GassanDataKbn;
        destRow.Data_Status = vqdbOK;
    } else {
        destRow.Data_Status = vqdbHason;
    }
    m_list.UpdateDataListRecord(destRow, 1, true);
    return 1;
}

// ----------------------------------------------------------------- backup

int TDataSetMaintenance::Backup(const QString &ASourcePath, const QString &ADestFolder, bool AAskOverwrite)
{
    QString dest = noDelim(ADestFolder);
    const QString destL = loc(dest);
    if (!QFileInfo(destL).isDir()) {
        // A bare drive root is made; any other folder must exist.
        const bool root = dest.size() <= 2 && dest.endsWith(QLatin1Char(':'));
        if (!root || !QDir().mkpath(destL)) {
            ShowMessageBox(QStringLiteral("バックアップフォルダの作成に失敗しました。"), MsgType::Warning);
            return -1;
        }
    }
    const QString file = join(dest, DataSetBackupFileName);
    if (AAskOverwrite && QFileInfo(loc(file)).exists()
        && ShowMessageBox(QStringLiteral("この場所には、同じ名前のバックアップファイルが既に存在します。\r上書きしますか？"),
                          MsgType::Confirmation, MsgButtons::OkCancel)
               != mrOk)
        return 0;
    // Another program's backup of the data set keeps it; this one's mark is
    // released only after the status is back (the guard goes first).
    TWorkMark mark(TWorkMark::Backup, ASourcePath);
    if (m_appType == vqatSA && !TakeWorkMarkOrRefuse(m_dm, m_appType, mark, ASourcePath, vqdsBack, m_hideProgress))
        return -1;
    StatusGuard guard(*this, ASourcePath, &mark);
    if (!WroteOrToldRoom(
            m_appType, ASourcePath, [&] { SetDataStatus(ASourcePath, 4); }, roomText(ASourcePath, false, false),
            m_hideProgress))
        return -1;
    TDataInfomation infoObj(&m_dm);
    infoObj.setAppType(m_appType);
    TDataInfomationRec src;
    infoObj.ReadIniFile(ASourcePath, src);
    infoObj.GetDataInfoRec(ASourcePath, src);
    TBackupRestoreThread worker(m_dm);
    worker.SenderName = QStringLiteral("データ選択");
    worker.ProcType = 0;
    worker.ToolType = m_appType == vqatSA ? vqttIBComp : vqttGBak;
    worker.ServerName = SystemDef.SERVERNAME;
    worker.DataBaseName = join(ASourcePath, DataSetDbFileName);
    worker.FileName = file;
    worker.RestoreIndex = true;
    worker.ZaimuInfClear();
    worker.Inf = trailerFromInfo(src);
    worker.AddZaimuInf = true;
    worker.MyNumberKakunin = true;
    worker.MyNumberLogAdd = true;
    runWorker(worker);
    if (!worker.Result()) {
        hideProgress();
        showWorkerError(worker);
        return -1;
    }
    // The file is whole; a data folder that filled meanwhile keeps the status,
    // which the next look at the folder sets back.
    try {
        guard.setBack();
    } catch (const std::exception &e) {
        if (ToldRoomRunOut(m_appType, ASourcePath, e, roomText(ASourcePath, false, true), m_hideProgress))
            return -1;
    }
    return 1;
}

// ---------------------------------------------------------------- restore

int TDataSetMaintenance::Restore(TRestoreJob &AJob)
{
    m_restoreSource = TDataInfomationRec();
    if (!AJob.DestEntry)
        return 0;
    const QString source = noDelim(AJob.SourceFolder);
    const QString srcFile = join(source, DataSetBackupFileName);
    // A backup on the server is read there: no copy comes to this computer.
    const bool fromServer = AJob.FromServer && m_appType != vqatSA;
    if (!(fromServer ? m_dm.AccFileExists(srcFile, m_appType) : QFileInfo(loc(srcFile)).isFile())) {
        hideProgress();
        ShowMessageBox(QStringLiteral("この場所には、バックアップファイル(%1)がありませんでした。").arg(DataSetBackupFileName),
                       MsgType::Information);
        return -1;
    }
    TDataSentakuRec &entry = *AJob.DestEntry;
    const bool branchDest = AJob.DestBranch != nullptr;
    TDataListRec &destRow = branchDest ? *AJob.DestBranch : entry.Data;
    RowLock lock(m_list, destRow, branchDest, m_appType != vqatSA);
    const QString work = noDelim(AJob.WorkFolder);
    QDir().mkpath(loc(work));
    RemoveLeftWorkPlaces(work);
    // A whole copy of the books, under a name of this restore alone: other
    // programs' restores and starts leave it, and it goes whatever ends this one.
    TWorkPlace place(work);
    // The server's work folder of this operator, removed on every way out.
    struct ServerWork {
        TDM &dm;
        QString folder;
        TVqAppType type;
        ~ServerWork()
        {
            try {
                if (!folder.isEmpty() && dm.AccDirectoryExists(folder, type))
                    dm.AccDeleteDirectory(folder, type, false);
            } catch (...) {
            }
        }
    } serverWork{m_dm, QString(), m_appType};
    QString workFile;
    if (fromServer) {
        workFile = srcFile;
        serverWork.folder = source.left(2) + ProductConst.ServerTempDir + QStringLiteral("\\%1").arg(SystemDef.OPCODE);
        if (!m_dm.AccDirectoryExists(serverWork.folder, m_appType))
            m_dm.AccMakeDirectory(serverWork.folder, m_appType);
    } else if (int err = place.Make(); err || (err = CopyFileReplacing(loc(srcFile), loc(workFile = place.File(DataSetBackupFileName))))) {
        hideProgress();
        const std::system_error why(err, std::generic_category());
        ShowMessageBox(RoomRanOut(work, err)
                           ? RoomRunOutText(work, true) + EngineErrorDetail(why)
                           : QStringLiteral("ワーク領域にファイルをコピー出来なかったため、復元処理は失敗しました。\n")
                                 + qt_error_string(err),
                       MsgType::Warning);
        return -1;
    }
    TZaimuInf trailer;
    const bool hasTrailer = !fromServer && GetZaimuInfFromBackupFile(loc(workFile), trailer, true) == 1;
    TDataInfomation infoObj(&m_dm);
    infoObj.setAppType(m_appType);
    TDataInfomationRec before;
    infoObj.ReadIniFile(AJob.DestPath, before);
    const bool destHasDb = m_dm.AccFileExists(join(AJob.DestPath, DataSetDbFileName), m_appType);
    if (AJob.DestDamaged) {
        m_dm.fnAccDatDisConnected(AJob.DestPath);
        hideProgress();
        if (ShowMessageBox(QStringLiteral("このデータは破損データのため、データ間の照合チェックは行わずに復元を行います。\rよろしいですか？"),
                           MsgType::Confirmation, MsgButtons::OkCancel)
            != mrOk)
            return -1;
        if (hasTrailer)
            m_restoreSource = infoFromTrailer(trailer);
    } else if (destHasDb) {
        info(QStringLiteral("照合チェック中、しばらくお待ちください…"));
        if (hasTrailer) {
            m_restoreSource = infoFromTrailer(trailer);
        } else {
            TBackupRestoreThread scratch(m_dm);
            scratch.SenderName = QStringLiteral("データ選択");
            scratch.ProcType = 1;
            scratch.ToolType = vqttIBComp;
            const QString scratchFolder = fromServer ? serverWork.folder : place.Folder();
            scratch.ServerName = fromServer ? SystemDef.SERVERNAME : QString();
            scratch.DataBaseName = join(scratchFolder, DataSetDbFileName);
            scratch.FileName = workFile;
            scratch.RestoreIndex = false;
            runWorker(scratch);
            if (!scratch.Result()) {
                hideProgress();
                showWorkerError(scratch);
                return -1;
            }
            infoObj.GetDataInfoRec(scratchFolder, m_restoreSource);
            trailer = trailerFromInfo(m_restoreSource);
        }
        if (!CheckGassanKbn(QStringLiteral("復元"), m_restoreSource, AJob.DestPath))
            return -1;
    } else if (hasTrailer) {
        m_restoreSource = infoFromTrailer(trailer);
    }

    if (!m_dm.AccDirectoryExists(AJob.DestPath, m_appType))
        m_dm.AccMakeDirectory(AJob.DestPath, m_appType);
    // Another program's restore into the folder keeps it; this one's mark is
    // released only after the status is back (the guard goes first).
    TWorkMark mark(TWorkMark::Restore, AJob.DestPath);
    if (m_appType == vqatSA && !TakeWorkMarkOrRefuse(m_dm, m_appType, mark, AJob.DestPath, vqdsRest, m_hideProgress))
        return -1;
    StatusGuard guard(*this, AJob.DestPath, &mark);
    if (!WroteOrToldRoom(
            m_appType, AJob.DestPath, [&] { SetDataStatus(AJob.DestPath, 5); }, roomText(AJob.DestPath, true, false),
            m_hideProgress))
        return -1;
    // A branch row is the destination itself: its merged data set keeps its other branches.
    const bool dropBranches = !branchDest && m_appType == vqatSA && IsGassanParent(entry.Data.GassanDataKbn) && destHasDb
                              && !m_restoreSource.Shougou.isEmpty() && m_restoreSource.Shougou != before.Shougou;
    TBackupRestoreThread worker(m_dm);
    worker.SenderName = QStringLiteral("データ選択");
    worker.ProcType = 1;
    worker.ToolType = m_appType == vqatSA || fromServer ? vqttIBComp : vqttGBak;
    worker.ServerName = SystemDef.SERVERNAME;
    worker.DataBaseName = join(AJob.DestPath, DataSetDbFileName);
    worker.FileName = workFile;
    worker.RestoreIndex = true;
    if (!trailer.Shougou.isEmpty())
        worker.Inf = trailer;
    worker.MyNumberKakunin = true;
    worker.MyNumberLogAdd = true;
    runWorker(worker);
    if (!worker.Result()) {
        hideProgress();
        showWorkerError(worker);
        return -1;
    }
    // The new data is in place: only now do the old branches go.
    if (dropBranches)
        DeleteAllBranches(entry);
    // A disk that fills under what follows is told with its room, as a restore
    // that is done. The data set stays whole; its status and mark stay too, so
    // that the next look at the folder lists it as a restore killed after its swap.
    bool cloud = false;
    bool read = false;
    TDataInfomationRec fresh;
    const auto writeInformation = [&] {
        const std::uint8_t sourceKind = std::uint8_t(trailer.GassanKbn);
        WriteGassanSettings(AJob.DestPath, sourceKind, destRow.GassanDataKbn, entry.ChildDataCnt);
        TCloudShareIO cloudIO(&m_dm);
        cloudIO.RaiseRoomRunOut = m_appType == vqatSA;
        cloudIO.ClearCloudShareLine(SystemDef.SERVERNAME, AJob.DestPath);
        cloud = AJob.CloudLine > 0 && cloudIO.UpdateCloudShareLine(SystemDef.SERVERNAME, AJob.DestPath, AJob.CloudLine);
        read = infoObj.GetDataInfoRec(AJob.DestPath, fresh) == 1;
        if (read) {
            infoObj.UpdateDataInfomation(SystemDef.SERVERNAME, AJob.DestPath, &fresh);
            infoObj.WriteIniFile(AJob.DestPath, DataIniSectionInfo, fresh);
        }
    };
    if (!WroteOrToldRoom(m_appType, AJob.DestPath, writeInformation, roomText(AJob.DestPath, true, true),
                         m_hideProgress))
        return -1;
    try {
        guard.setBack();
    } catch (const std::exception &e) {
        if (ToldRoomRunOut(m_appType, AJob.DestPath, e, roomText(AJob.DestPath, true, true), m_hideProgress))
            return -1;
    }
    if (read) {
        m_list.DataInfoRecToDataListRec(fresh, destRow);
        destRow.GassanDataKbn = branchDest ? GassanBranch : fresh.GassanDataKbn;
        destRow.Display_DataListName =
            branchDest ? QStringLiteral("%1 %2").arg(destRow.RowNo, 2, 10, QLatin1Char('0')).arg(destRow.DataListName)
                       : destRow.DataListName;
    }
    destRow.CloudShare = cloud ? vqcsUse : vqcsUnUse;
    destRow.Data_Status = vqdbOK;
    destRow.DataLock = 0;
    lock.release();
    if (branchDest)
        m_list.UpdateDataListChildRecord(destRow, 1, true);
    else
        m_list.UpdateDataListRecord(destRow, 1, true);
    return 1;
}

// ----------------------------------------------------------------- delete

bool TDataSetMaintenance::DeleteDataFolder(const QString &AFolder, const QStringList &ARoots)
{
    auto refuse = [] {
        ShowMessageBox(QStringLiteral("データの削除に失敗しました。"), MsgType::Warning);
        return false;
    };
    if (!IsDeletableDataFolder(AFolder, ARoots))
        return refuse();
    if (m_appType != vqatSA)
        return m_dm.AccDeleteDirectory(AFolder, m_appType, false) ? true : refuse();
    const QString local = loc(noDelim(AFolder));
    if (!QFileInfo(local).isDir())
        return true; // nothing left to delete
    const QDir dir(local);
    if (!dir.exists(DataSetDbFileName) && !dir.exists(DataSetIniFileName))
        return refuse(); // not a data set's folder
    m_dm.AccDeleteDirectory(AFolder, vqatSA, false);
    if (QFileInfo::exists(local))
        return refuse();
    return true;
}

bool TDataSetMaintenance::DeleteBranchFolder(const QString &AParent, const QString &AFolder)
{
    if (!IsDeletableBranchFolder(AParent, AFolder)) {
        ShowMessageBox(QStringLiteral("データの削除に失敗しました。"), MsgType::Warning);
        return false;
    }
    const QString local = loc(noDelim(AFolder));
    if (!QFileInfo(local).isDir())
        return true;
    m_dm.AccDeleteDirectory(AFolder, m_appType, false);
    if (m_appType == vqatSA && QFileInfo::exists(local)) {
        ShowMessageBox(QStringLiteral("データの削除に失敗しました。"), MsgType::Warning);
        return false;
    }
    return true;
}

void TDataSetMaintenance::DeleteAllBranches(TDataSentakuRec &AEntry)
{
    if (IsGassanParent(AEntry.Data.GassanDataKbn)) {
        TDataListRec all = AEntry.Data;
        all.GassanDataKbn = GassanNormal;
        m_list.DeleteDataListChildRecord(all, true);
        QStringList dirs;
        m_list.DirChildDataList(&AEntry, dirs);
        for (const QString &d : dirs)
            if (IsDeletableBranchFolder(AEntry.Data.DataPath, d))
                m_dm.AccDeleteDirectory(d, m_appType, false);
        if (AEntry.Data.NetDrive == 1 && AEntry.Data.KyoyuLock == 1) {
            QStringList local;
            m_list.DirChildDataList_Local(&AEntry, local);
            const QString parent = DataListRecToLocalPath(AEntry.Data);
            for (const QString &d : local)
                if (IsDeletableBranchFolder(parent, d))
                    m_dm.AccDeleteDirectory(d, vqatSA, false);
        }
    }
    AEntry.ChildData.clear();
    AEntry.ChildDataCnt = 0;
}
