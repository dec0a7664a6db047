/*
 * Carries out paste, backup, restore and delete on data set folders and keeps the list rows in
 * step with them. A stand-alone paste prepares the new data in a TPasteReplacement stage, writes
 * the rows into an open batch, holds the destination, swaps the stage in and then commits the
 * rows. A server paste, a backup and a restore leave the copying to a TBackupRestoreThread. The
 * stand-alone forms of these jobs take a work mark, then set a working status; the status is set
 * back before the mark goes, which rests on the mark being declared before its StatusGuard.
 */
#include "datasets/DataSetMaintenance.h"

#include "database/BackupRestoreThread.h"
#include "database/DataInfomation.h"
#include "database/DataModule.h"
#include "database/DataSetHold.h"
#include "database/DatabaseServices.h"
#include "database/LiveCopy.h"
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
#include "platform/os/PathMap.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <system_error>
#include <utility>

namespace {

QString noDelim(const QString &APath) { return ExcludePathDelimiter(APath); }
QString join(const QString &AFolder, const QString &AName) { return IncludePathDelimiter(AFolder) + AName; }
QString loc(const QString &APath) { return PathMap::toLocal(APath); }

// Sets a working status back when the scope ends, whatever happens. A status
// that cannot be set back (a full disk) keeps the job's mark: ALeave leaves it,
// and the next look at the folder then takes it as what a killed job left.
class StatusGuard {
public:
    StatusGuard(TDataSetMaintenance &AOwner, QString AFolder, std::function<void()> ALeave = {})
        : m_owner(AOwner), m_folder(std::move(AFolder)), m_leave(std::move(ALeave))
    {
    }
    // Keeps a plain pointer to the mark, so the mark has to outlive the guard.
    StatusGuard(TDataSetMaintenance &AOwner, QString AFolder, TWorkMark *AMark)
        : StatusGuard(AOwner, std::move(AFolder), [AMark] { AMark->Leave(); })
    {
    }
    ~StatusGuard()
    {
        // A destructor that lets an exception out ends the program, so a failed write is swallowed
        // here. By then setBack has already left the mark, so the next look at the folder still
        // learns of it.
        try {
            setBack();
        } catch (...) {
        }
    }
    void setFolder(const QString &AFolder) { m_folder = AFolder; }
    // Sets it back now, once; raises what the write raised.
    void setBack()
    {
        // The folder is emptied before the write, which makes this run once: after an explicit
        // setBack, as in Backup, the destructor finds an empty folder and returns, also when the
        // first write raised.
        const QString folder = std::exchange(m_folder, QString());
        // A folder that is gone has no status to write; that counts as done, and the mark is not
        // left for it.
        if (folder.isEmpty() || !QFileInfo(loc(folder)).isDir())
            return;
        try {
            m_owner.SetDataStatus(folder, 1);
        } catch (...) {
            // Leaving the mark comes before the rethrow, because the caller or the destructor may
            // swallow the exception.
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
    // With AServer false the object does nothing at all, so Restore can declare it for both kinds
    // of program. It keeps references to the list and the row, and both must outlive it.
    RowLock(TDataSentakuListCtl &AList, TDataListRec &ARow, bool ABranch, bool AServer)
        : m_list(AList), m_row(ARow), m_branch(ABranch), m_on(AServer)
    {
        if (!m_on)
            return;
        // Takes the group's part off the operator code: with GROUPID 3 and OPCODE 30025, 30025 %
        // 30000 gives 25. Without a group the code is used as it is, which also avoids a division
        // by zero.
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
        // Switched off before the write, so a release that raises is not tried again by the
        // destructor, and an explicit release is not followed by a second one.
        m_on = false;
        m_row.DataLock = 0;
        write();
    }

private:
    void write()
    {
        // A branch's row and a data set's own row are written through different calls. The last
        // argument is true here, while the writes inside pasteStandAlone's batch pass false.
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

// Turns what a backup file's trailer says into the record that the comparison works on. The
// version arrives as text and goes to VerText alone; VerMajor, VerMinor and VerRevision keep their
// defaults, so this does not undo trailerFromInfo for the version.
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
    // The version text is put together from its numbers without padding: 4, 2 and 10 give
    // "4.2.10". VerText is not consulted.
    z.DataVersion = QStringLiteral("%1.%2.%3").arg(AInfo.VerMajor).arg(AInfo.VerMinor).arg(AInfo.VerRevision);
    z.GassanKbn = AInfo.GassanDataKbn;
    z.UseMyNumberKbn = AInfo.UseMyNumberKbn;
    return z;
}

// Joins the worker's two messages with "\r", leaving out an empty one so that the box shows no
// blank line.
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

// Copies one file of a data set. The database goes through the engine where the local engine can
// do that, because a plain file copy of a database being written could mix old and new pages;
// other files are copied as they are. AError is passed to the engine's copy alone, so a failed
// plain copy leaves it as it was.
bool CopyDataSetFile(const QString &AFrom, const QString &ATo, QString *AError)
{
    if (QFileInfo(AFrom).fileName().compare(DataSetDbFileName, Qt::CaseInsensitive) == 0
        && LocalEngineCopiesDataSets()) {
        const TEngineTarget engine{QString(), SystemDef.IBUSER, SystemDef.PASWORD};
        // Copied and Failed end the function here. Another result would leave the switch and go on
        // to the plain copy below.
        switch (CopyLiveDataBase(engine, AFrom, ATo, AError)) {
        case TLiveCopyResult::Copied: return true;
        case TLiveCopyResult::Failed:
            return false;
        }
    }
    // QFile::copy does not replace a file that is there, so an existing target makes this fail.
    // The sizes are compared to notice a copy that came out short.
    return QFile::copy(AFrom, ATo) && QFileInfo(ATo).size() == QFileInfo(AFrom).size();
}

// Lists the whole source first, then makes the folders, then copies the files, and stops at the
// first failure. What was copied until then stays in ATo, so the caller has to clear it;
// pasteStandAlone does so by discarding its stage.
bool CopyFolderTree(const QString &AFrom, const QString &ATo, const TFileCopyProc &AFileCopy, bool ASkipWork)
{
    if (!QFileInfo(AFrom).isDir() || !QDir().mkpath(ATo))
        return false;
    // Hidden entries are asked for by name, since the iterator would otherwise pass over them and
    // the copy would lack them without an error.
    QDirIterator it(AFrom, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    QStringList dirs, files;
    while (it.hasNext()) {
        it.next();
        const QFileInfo fi = it.fileInfo();
        if (fi.isSymLink())
            continue; // never follow a link out of the data set
        // Nothing of a job that works in the source (marks, stages, work
        // places, the delta file of a copy that has the source locked).
        const QString rel = QDir(AFrom).relativeFilePath(fi.filePath());
        // With ASkipWork, "~rcv/tvacc2.fdb" is dropped by its first character and "01/~x" by the
        // "/~" in it, while "01/a~b" is copied, as its tilde does not begin a name.
        if (ASkipWork
            && (rel.startsWith(QLatin1Char('~')) || rel.contains(QStringLiteral("/~")) || IsCopyLockDelta(rel)))
            continue;
        (fi.isDir() ? dirs : files) << rel;
    }
    // Sorting puts a folder before what lies in it ("01" before "01/a") and gives the copy the
    // same order on each run.
    dirs.sort();
    files.sort();
    for (const QString &d : dirs)
        if (!QDir(ATo).mkpath(d))
            return false;
    for (const QString &f : files) {
        const QString from = QDir(AFrom).filePath(f);
        const QString to = QDir(ATo).filePath(f);
        // A caller's own copy routine is taken at its word; the size check belongs to the plain
        // copy.
        const bool ok = AFileCopy ? AFileCopy(from, to)
                                  : QFile::copy(from, to) && QFileInfo(to).size() == QFileInfo(from).size();
        if (!ok)
            return false;
    }
    return true;
}

// Answers true only when the error was a full disk in the stand-alone program and the operator has
// been told. On false nothing was shown, and the caller still has to deal with the error.
bool ToldRoomRunOut(TVqAppType AAppType, const QString &AFolder, const std::exception &AError,
                    const std::function<QString()> &AText, const std::function<void()> &AHide)
{
    if (AAppType != vqatSA || !RoomRanOut(AFolder, AError))
        return false;
    if (AHide)
        AHide();
    // The text is asked for only now, so a text that depends on the state of the disk describes it
    // after the failure.
    ShowMessageBox(AText() + EngineErrorDetail(AError), MsgType::Warning);
    return true;
}

// Runs a write with three possible ends: true when it went through, false when the disk was full
// and the operator was told, and the exception itself for any other failure. A caller that gets
// false must stop without a message of its own.
bool WroteOrToldRoom(TVqAppType AAppType, const QString &AFolder, const std::function<void()> &AWrite,
                     const std::function<QString()> &AText, const std::function<void()> &AHide, TWorkMark *ALeave)
{
    try {
        AWrite();
        return true;
    } catch (const std::exception &e) {
        // The mark is left before it is known whether the error is told or raised again, so it
        // stays in both cases.
        if (ALeave)
            ALeave->Leave();
        if (!ToldRoomRunOut(AAppType, AFolder, e, AText, AHide))
            throw;
        return false;
    }
}

TPasteReplacement::TPasteReplacement(TDM &ADM, TVqAppType AAppType, const QString &ADestFolder, bool ABranch,
                                     TPasteMark *AMark)
    : m_dm(ADM), m_appType(AAppType), m_dest(noDelim(ADestFolder)), m_branch(ABranch), m_mark(AMark)
{
    // The stage lies in the folder that holds the thing to be replaced, so the swap can be a
    // rename. For a data set C:\data\0001 that is C:\data with the item "0001"; for a branch
    // C:\data\0001\02 it is the branch folder itself with the database file as the item.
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

// The folder in which the new database lies before the swap. For a branch the item is the database
// file, so its folder is the stage; for a whole data set the item is itself the folder.
QString TPasteReplacement::Folder() const
{
    return m_branch ? m_stage->Folder() : Item();
}

// ABefore chooses between a program that was connected before the paste began and one that came
// during it. Both wordings promise an unchanged destination, so this text fits only where nothing
// was swapped or the swap did not take place.
QString PasteOtherProgramText(bool ABefore)
{
    return (ABefore ? QStringLiteral("貼り付けの前から他のプログラムがデータに接続していたため、")
                    : QStringLiteral("貼り付け中に他のプログラムがデータに接続したため、"))
           + QStringLiteral("貼り付けは行いませんでした。\r貼り付け先のデータは変更されていません。");
}

QString PasteRowsFailedText()
{
    // Ends with "\r" so that callers can append the exception's text as a line of its own.
    return QStringLiteral("データリストの更新に失敗しました。\r貼り付け先のデータは変更されていません。\r");
}

// Notes the state of the destination before any copying; the same TJobStart has to reach
// HoldDestination later, where the hold is taken against it. An answer with text is a refusal to
// show, and no value means go on.
std::optional<QString> TPasteReplacement::StartOn(const QString &ADestDb, TJobStart *AStart)
{
    const TEngineTarget engine{QString(), SystemDef.IBUSER, SystemDef.PASWORD};
    *AStart = TDataSetHold::Start(engine, ADestDb);
    if (AStart->otherProgram())
        return PasteOtherProgramText(true);
    return std::nullopt;
}

// Takes the destination for the swap. ADestDb and ALocalDb are the same database, once in the form
// the engine gets and once as a local path for the file check. AHold must live until Commit is
// through, because Commit works with it.
std::optional<QString> TPasteReplacement::HoldDestination(TDataSetHold &AHold, const QString &ADestDb,
                                                         const QString &ALocalDb, const TJobStart &AStart)
{
    // A destination without a database has nothing to shut down, so Commit then swaps without a
    // hold.
    if (!QFileInfo(ALocalDb).isFile())
        return std::nullopt;
    const TEngineTarget engine{QString(), SystemDef.IBUSER, SystemDef.PASWORD};
    const TDataSetHold::Result held = AHold.Take(engine, ADestDb, AStart);
    if (held == TDataSetHold::Result::InUse)
        return PasteOtherProgramText(AHold.Came() == TDataSetHold::Visitor::Before);
    // A result that is neither InUse nor Held is not refused: no hold is set, and Commit replaces
    // the file directly.
    if (held == TDataSetHold::Result::Held)
        HoldWith(&AHold);
    return std::nullopt;
}

// Swaps the stage in and commits the rows, or brings both back. No value means success; an empty
// string means that the paste has ended and the operator was already told; other text is for the
// caller to show. The rows must be written but uncommitted on entry, and each failing way out
// rolls them back here.
std::optional<QString> TPasteReplacement::Commit(const std::function<void()> &ACommitRows,
                                                 const std::function<void()> &ARollbackRows,
                                                 const std::function<void()> &AHide)
{
    // A whole data set's mark lies in the folder that is about to be replaced, so the new folder
    // gets a mark of its own before the swap. A branch paste replaces just the database, and the
    // mark in its folder stays where it is.
    if (!m_branch && m_mark) {
        m_newMark = std::make_unique<TPasteMark>(Item());
        if (!m_newMark->Take(m_dm, m_appType, AHide)) {
            ARollbackRows();
            Discard();
            return QString();
        }
    }
    // The old data stays in the stage until the rows are committed; a held
    // destination is shut down by the engine meanwhile.
    const bool held = m_hold && m_hold->Held();
    const int placed = held ? m_hold->Place([this] { return m_stage->CommitKeepingOld(); }) : m_stage->CommitKeepingOld();
    if (placed != 0) {
        m_newMark.reset();
        ARollbackRows();
        // Comes before the other texts, because those say that the destination is unchanged, and
        // that cannot be promised while the swap is left for the next look to settle.
        if (m_stage->CommitLeftToLook())
            return CommitLeftText(m_dest);
        // EBUSY alone is not blamed on another program; the hold must also have seen a visitor.
        if (held && placed == EBUSY && m_hold->Came() != TDataSetHold::Visitor::None)
            return PasteOtherProgramText(m_hold->Came() == TDataSetHold::Visitor::Before);
        return QStringLiteral(
            "貼り付け先のデータを置き換えられませんでした。\r貼り付け先のデータは変更されていません。");
    }
    try {
        // Rows are committed after the swap because the swap can still be undone from the old data
        // in the stage, while a committed transaction cannot be taken back.
        ACommitRows();
    } catch (const std::exception &e) {
        ARollbackRows();
        // The old data back; should that fail, the stage stays with its mark
        // as an undo, which the next look finishes and the refresh of the row
        // then shows.
        if (m_stage->Undo() != 0) {
            // The old file comes back shut down with the look's undo: its
            // mark stays for that look to bring it online.
            if (held)
                m_hold->KeepShutdownMark();
            m_newMark.reset();
            m_stage->Finish();
        } else if (held) {
            // Shut down for the swap; nobody would open it again.
            m_hold->BringBackOnline();
        }
        return PasteRowsFailedText() + QString::fromUtf8(e.what());
    }
    if (m_newMark) {
        // The new folder's mark is the destination's now; the old one goes
        // with the old folder.
        m_newMark->Moved(m_dest);
        // The caller's mark object takes over the new folder's mark. Leave has to come before the
        // reset, or dropping the second object would take the mark away while the paste still
        // needs it.
        m_mark->Adopt(*m_newMark);
        m_newMark->Leave();
        m_newMark.reset();
    }
    // Up to here Undo could bring the old data back; this gives it up.
    m_stage->Finish();
    return std::nullopt;
}

void TPasteReplacement::Discard()
{
    m_newMark.reset();
    m_stage->Discard();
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

// Gives a function rather than a text, with its arguments captured by value, so it can be made
// before the job and called after the failure. AInPlace chooses the wording for a disk that filled
// once the job's data was already whole.
std::function<QString()> TDataSetMaintenance::roomText(const QString &AFolder, bool ARestore, bool AInPlace)
{
    return [AFolder, ARestore, AInPlace] {
        return AInPlace ? RoomRunOutAfterText(AFolder, ARestore) : RoomRunOutText(AFolder, ARestore);
    };
}

// A set m_workerRun replaces the plain run. Callers read Result() on the next line, so it must not
// return before the worker has ended.
void TDataSetMaintenance::runWorker(TBackupRestoreThread &AWorker)
{
    if (m_workerRun) {
        m_workerRun(AWorker);
        return;
    }
    AWorker.RunToEnd();
}

// Writes a status number to the folder's information file. The jobs here use 4 for a backup, 5 for
// a restore and 7 for a paste, and StatusGuard writes 1 afterwards. Failures are raised, not
// returned.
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
    // A missing destination is created and accepted, since there is nothing in it to compare with.
    // A folder without a database passes below for the same reason.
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
    // The information file may lack the fields that the comparison needs; the database is then
    // asked. It is read into a copy, so a failed read does not spoil what the file gave.
    if (dest.Shougou.isEmpty() || dest.Kishu.isEmpty()) {
        TDataInfomationRec fromDb = dest;
        if (info.GetDataInfoRec(ADestPath, fromDb) == 1)
            dest = fromDb;
    }
    // Some pairs of merge kinds are refused outright, before the operator is asked about mere
    // differences.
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
    // Checks the source first, then the destination; the first invalid record ends the comparison
    // with a warning, and no question about differences follows.
    for (const bool source : {true, false}) {
        const QString msg = DataInfoInvalidMessage(AOperation, source ? ASource : ADest, source);
        if (!msg.isEmpty()) {
            hideProgress();
            ShowMessageBox(msg, MsgType::Warning);
            return false;
        }
    }
    // The operation is recognised by its word, so the note appears only if the caller passes
    // exactly this text. Restore passes another word and gets no note.
    const bool note = AMergedDest && m_appType == vqatSA && AOperation == QStringLiteral("貼り付け");
    const QStringList lines = CompareDataInfoLines(AOperation, ASource, ADest, note, EraForm);
    // Without differences the operator is not asked; otherwise the answer to the list of
    // differences decides.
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
    // No settings to write counts as success, so true does not tell whether anything was written.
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
    // Branch rows are carried over only from one merged parent to another; other pairs give an
    // empty list.
    if (!IsGassanParent(ADest.GassanDataKbn) || !IsGassanParent(ASource.Data.GassanDataKbn))
        return out;
    for (const TDataListRec &c : ASource.ChildData) {
        TDataListRec b = c;
        b.Rec = ADest.Rec;
        b.Group = ADest.Group;
        QString path = c.DataPath;
        // Moves the path to the new parent: with source C:\d\0001 and destination C:\d\0007,
        // C:\d\0001\02 becomes C:\d\0007\02. Both folders lose their trailing delimiter first, so
        // one given with it and one without still match. Case is ignored, as in Windows paths.
        path.replace(noDelim(ASourceFolder), noDelim(ADestFolder), Qt::CaseInsensitive);
        b.DataPath = path;
        // The source row's local path would still point at the source's branch.
        b.LocalPath.clear();
        out << b;
    }
    return out;
}

// ------------------------------------------------------------------ paste

int TDataSetMaintenance::Paste(TPasteJob &AJob)
{
    // Paste answers 1 when done, 0 when it was refused or cancelled before it began, and -1 when
    // it failed after the status was set.
    if (!AJob.DestEntry)
        return 0;
    // Copying a folder onto itself or into its own inside would read and replace the same data.
    if (IsSameOrInsidePath(AJob.SourcePath, AJob.DestPath)) {
        hideProgress();
        ShowMessageBox(QStringLiteral("貼付先にコピー元のパスが含まれています。処理を中断します。"), MsgType::Warning);
        return 0;
    }
    // Another program's paste, restore, rebuild, backup or copy of the
    // destination keeps it; this paste's mark keeps theirs out until its
    // status is back (the guard goes first). With the mark held, what a
    // killed job left there is finished, so that the data set compared below
    // is the one that is whole there.
    if (!m_dm.AccDirectoryExists(AJob.DestPath, m_appType))
        m_dm.AccMakeDirectory(AJob.DestPath, m_appType);
    TPasteMark mark(AJob.DestPath);
    // The look runs only once the mark is held, by the order of the two conditions. On a server no
    // mark is taken; pasteServer locks the list row instead.
    if (m_appType == vqatSA
        && (!mark.Take(m_dm, m_appType, [this] { hideProgress(); })
            || !LookWithMarks(m_dm, m_appType, {&mark.Mark()}, AJob.DestPath, [this] { hideProgress(); })))
        return 0;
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
        // The connection to the damaged destination is closed before the question, so that this
        // program does not keep the file open while it is replaced.
        m_dm.fnAccDatDisConnected(AJob.DestPath);
        hideProgress();
        if (ShowMessageBox(QStringLiteral("このデータは破損データのため、データ間の照合チェックは行わずに貼り付けを行います。\rよろしいですか？"),
                           MsgType::Confirmation, MsgButtons::OkCancel)
            != mrOk)
            return 0;
    } else if (!CheckGassanKbn(QStringLiteral("貼り付け"), source, AJob.DestPath)) {
        return 0;
    }
    // Set up before the status is written, so a write that fails halfway is set back as well. If
    // setting back fails, the mark stays.
    StatusGuard guard(*this, AJob.DestPath, [&mark] { mark.Leave(); });
    SetDataStatus(AJob.DestPath, 7);
    return m_appType == vqatSA ? pasteStandAlone(AJob, source, &mark) : pasteServer(AJob);
}

int TDataSetMaintenance::pasteStandAlone(TPasteJob &AJob, const TDataInfomationRec &ASourceInfo, TPasteMark *AMark)
{
    Q_UNUSED(ASourceInfo);
    const bool branchDest = AJob.DestBranch != nullptr;
    const QString destW = noDelim(AJob.DestPath);
    // The paste's start on the destination: another program there now
    // refuses it, one there at the swap or one that wrote meanwhile too.
    // Nothing of the paste attaches to the destination until its swap.
    const QString destDb = join(destW, DataSetDbFileName);
    TJobStart started;
    // Runs before the stage is made, so a refusal here leaves nothing to clean up.
    if (const std::optional<QString> refused = TPasteReplacement::StartOn(destDb, &started)) {
        hideProgress();
        ShowMessageBox(*refused, MsgType::Warning);
        return -1;
    }
    const QString srcL = loc(noDelim(AJob.SourcePath));
    // The new data set is made beside the destination under this job's own
    // name and put in place in one step; the destination is only read until then.
    TPasteReplacement stage(m_dm, m_appType, destW, branchDest, AMark);
    // Discards the stage before showing the message, so the half-made copy does not lie on the
    // disk while the box waits. It returns -1 so that callers can write "return fail(...)".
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
    // The source's databases by the engine: another program may write them.
    QString words;
    // The default copy puts the engine's words into the variable above through a reference. A copy
    // routine set from outside has no access to it, so its failure shows the general text alone.
    const TFileCopyProc fileCopy =
        m_fileCopy ? m_fileCopy : [&words](const QString &AFrom, const QString &ATo) { return CopyDataSetFile(AFrom, ATo, &words); };
    if (branchDest) {
        // Pasting onto a branch takes just the source's database; other files of the source are
        // not copied.
        copied = fileCopy(QDir(srcL).filePath(DataSetDbFileName), newL);
    } else if (m_treeCopy) {
        copied = m_treeCopy(srcL, newL);
    } else {
        copied = CopyFolderTree(srcL, newL, fileCopy, true);
    }
    if (!copied)
        return fail(words.isEmpty() ? copyFailed : copyFailed + QStringLiteral("\r[詳細]\r") + words);

    // Prepare the copy in the stage.
    const QString prepW = stage.Folder();
    // A reference to the caller's row, which must keep its old values until the commit. The
    // changes therefore go into the separate newRow and are assigned at the end.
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
        // The information is read back from the prepared copy and not taken from the source, so
        // the list rows show the merge settings written just above.
        if (infoObj.GetDataInfoRec(prepW, fresh) != 1) {
            // The engine's connection to the staged copy is closed on each way out of this block,
            // here, after success and in the handler, because the file is about to be moved or
            // deleted.
            m_dm.fnAccDatDisConnected(prepW);
            return fail(QStringLiteral("貼り付けたデータを読み込めませんでした。\r貼り付け先のデータは変更されていません。"));
        }
        // These three values come from the source's list row and are written into the new
        // database, overriding what was read from it.
        fresh.DataListName = AJob.Source.Data.DataListName;
        fresh.UpdateLock = AJob.Source.Data.UpdateLock;
        fresh.ReadOnly = AJob.Source.Data.ReadOnly;
        infoObj.UpdateDataInfomation(SystemDef.SERVERNAME, prepW, &fresh);
        // For a branch only the database file leaves the stage, so an information file written
        // beside it would not reach the destination.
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
    // The destination's kind before the paste, kept because newRow gets a new one below.
    const std::uint8_t kind = destRow.GassanDataKbn;
    m_list.DataInfoRecToDataListRec(fresh, newRow);
    newRow.GassanDataKbn = branchDest ? GassanBranch : fresh.GassanDataKbn;
    if (!branchDest && !IsGassanParent(newRow.GassanDataKbn) && IsGassanParent(kind))
        newRow.GassanDataKbn = fresh.GassanDataKbn;
    newRow.Data_Status = vqdbOK;
    // A branch shows its number first: RowNo 3 with the name ABC gives "03 ABC".
    newRow.Display_DataListName = branchDest ? QStringLiteral("%1 %2").arg(newRow.RowNo, 2, 10, QLatin1Char('0')).arg(newRow.DataListName)
                                             : newRow.DataListName;
    const QList<TDataListRec> branches = branchDest ? QList<TDataListRec>()
                                                    : CopyBranchRows(AJob.Source, AJob.SourcePath, newRow, destW);
    // Counts the row writes for m_listWrite, which is called before each one. A branch paste has
    // one step; a whole data set with two branches has four: the delete, the data set's row and
    // two branch rows.
    int step = 0;
    auto before = [&] {
        if (m_listWrite)
            m_listWrite(++step);
    };
    try {
        // From here the row writes stay uncommitted until Commit calls CommitBatch. Each way out
        // before that has to roll the batch back, or it would stay open.
        m_list.BeginBatch();
        if (branchDest) {
            before();
            m_list.UpdateDataListChildRecord(newRow, 1, false);
        } else {
            TDataListRec all = AJob.DestEntry->Data;
            all.GassanDataKbn = GassanNormal; // every branch row of the entry
            before();
            // The old branch rows go before the new ones are written; the other way round, the
            // delete would take the new rows with it.
            m_list.DeleteDataListChildRecord(all, false);
            before();
            m_list.UpdateDataListRecord(newRow, 1, false);
            for (const TDataListRec &b : branches) {
                before();
                m_list.UpdateDataListChildRecord(b, 1, false);
            }
        }
    } catch (const std::exception &e) {
        // Nothing has been swapped yet, so rolling back the rows and discarding the stage restores
        // the earlier state.
        m_list.RollbackBatch();
        return fail(PasteRowsFailedText() + QString::fromUtf8(e.what()));
    }

    // Another program on the destination would go on writing into the old
    // data after the paste: the destination is held for the swap, which puts
    // the new one in place with the old one shut down (its writes before are
    // what the paste replaces). One the engine cannot open (damaged) is
    // replaced as before.
    TDataSetHold hold;
    // The hold is taken as late as possible, after the long copy and the row writes. Both it and
    // the stage are locals here, so they last through Commit.
    if (const std::optional<QString> refused = stage.HoldDestination(hold, destDb, loc(destDb), started)) {
        m_list.RollbackBatch();
        return fail(*refused);
    }

    // The new data in place, then the rows.
    if (const std::optional<QString> failed = stage.Commit(
            [this] { m_list.CommitBatch(); }, [this] { m_list.RollbackBatch(); }, [this] { hideProgress(); }))
        return failed->isEmpty() ? -1 : fail(*failed);

    // The list in memory follows only after a successful commit; after a failure the caller's
    // entry still matches the old rows.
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
    // Locks the row for the length of the copy. It is released explicitly below, and by its
    // destructor if something raises before that.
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
    // The operator code in the name keeps two operators' copies apart in the shared folder: code
    // 25 works with "tvacc2.25".
    worker.FileName = join(SystemDef.SERVER_TEMP, QStringLiteral("tvacc2.%1").arg(SystemDef.OPCODE));
    worker.RestoreIndex = true;
    // The work file is a whole copy of the books in a shared folder: it goes
    // whatever ends the copy.
    struct WorkFile {
        TDM &dm;
        // Refers to the worker's own file name, which is valid in the destructor because the
        // worker is declared earlier and so destroyed later.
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
    // Released before the result is looked at, so success and failure both unlock the row, and the
    // row write at the end already carries DataLock 0.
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
        // The copy itself succeeded but its information cannot be read, so the row is listed with
        // the status vqdbHason and the function still answers 1.
        destRow.Data_Status = vqdbHason;
    }
    m_list.UpdateDataListRecord(destRow, 1, true);
    return 1;
}

// ----------------------------------------------------------------- backup

int TDataSetMaintenance::Backup(const QString &ASourcePath, const QString &ADestFolder, bool AAskOverwrite)
{
    // Backup answers 1 when the file is written, 0 when the operator declines to overwrite, and -1
    // on failure.
    QString dest = noDelim(ADestFolder);
    const QString destL = loc(dest);
    if (!QFileInfo(destL).isDir()) {
        // A bare drive root is made; any other folder must exist.
        const bool root = dest.size() <= 2 && dest.endsWith(QLatin1Char(':'));
        // "E:" has two characters and ends in a colon, so it counts as a root and is made; a
        // missing "E:\books" is refused with the message.
        if (!root || !QDir().mkpath(destL)) {
            ShowMessageBox(QStringLiteral("バックアップフォルダの作成に失敗しました。"), MsgType::Warning);
            return -1;
        }
    }
    const QString file = join(dest, DataSetBackupFileName);
    // Asked before the mark and the status are set, so a Cancel leaves nothing to put back.
    if (AAskOverwrite && QFileInfo(loc(file)).exists()
        && ShowMessageBox(QStringLiteral("この場所には、同じ名前のバックアップファイルが既に存在します。\r上書きしますか？"),
                          MsgType::Confirmation, MsgButtons::OkCancel)
               != mrOk)
        return 0;
    // Another program's backup of the data set keeps it; this one's mark is
    // released only after the status is back (the guard goes first).
    TWorkMark mark(TWorkMark::Backup, ASourcePath);
    if (m_appType == vqatSA && !TakeWorkMarkAndLook(m_dm, m_appType, mark, ASourcePath, vqdsBack, m_hideProgress))
        return -1;
    StatusGuard guard(*this, ASourcePath, &mark);
    // A full disk at this first write is told as such and the backup does not start; other errors
    // are raised. In both cases the guard tries to set the status back.
    if (!WroteOrToldRoom(
            m_appType, ASourcePath, [&] { SetDataStatus(ASourcePath, 4); }, roomText(ASourcePath, false, false),
            m_hideProgress))
        return -1;
    TDataInfomation infoObj(&m_dm);
    infoObj.setAppType(m_appType);
    TDataInfomationRec src;
    // The information file fills the record first and the database is then read into the same
    // record. The second answer is not checked, so the backup goes on with what was read.
    infoObj.ReadIniFile(ASourcePath, src);
    infoObj.GetDataInfoRec(ASourcePath, src);
    TBackupRestoreThread worker(m_dm);
    worker.SenderName = QStringLiteral("データ選択");
    worker.ProcType = 0;
    // The stand-alone program and the server use different tools for the backup file. Restore has
    // to choose in the matching way.
    worker.ToolType = m_appType == vqatSA ? vqttIBComp : vqttGBak;
    worker.ServerName = SystemDef.SERVERNAME;
    worker.DataBaseName = join(ASourcePath, DataSetDbFileName);
    worker.FileName = file;
    worker.RestoreIndex = true;
    worker.ZaimuInfClear();
    // The data set's information travels in the backup's trailer, from which Restore can compare
    // data sets without unpacking the file.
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
        // Called here and not left to the destructor, which would swallow a full disk without a
        // word.
        guard.setBack();
    } catch (const std::exception &e) {
        // An error other than a full disk is passed over: the backup file is good, so the answer
        // stays 1, and the guard has already left the mark.
        if (ToldRoomRunOut(m_appType, ASourcePath, e, roomText(ASourcePath, false, true), m_hideProgress))
            return -1;
    }
    return 1;
}

// ---------------------------------------------------------------- restore

int TDataSetMaintenance::Restore(TRestoreJob &AJob)
{
    // Cleared first, so that a restore that ends early does not leave the previous one's source
    // information in the member.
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
    // Acts only on a server; the stand-alone program relies on the work mark taken further down.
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
        // Empty until a restore from the server sets it; the destructor then has nothing to
        // remove.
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
        // The work folder goes on the backup's own drive, taken from the first two characters: for
        // D:\bk and operator 25 it is D: followed by ServerTempDir and \25.
        serverWork.folder = source.left(2) + ProductConst.ServerTempDir + QStringLiteral("\\%1").arg(SystemDef.OPCODE);
        if (!m_dm.AccDirectoryExists(serverWork.folder, m_appType))
            m_dm.AccMakeDirectory(serverWork.folder, m_appType);
    } else if (int err = place.Make(); err || (err = CopyFileReplacing(loc(srcFile), loc(workFile = place.File(DataSetBackupFileName))))) {
        // Reached when either making the work place or copying the file failed; err holds the
        // first error. A full disk gets its own text, other errors the system's words. The
        // destination has not been touched yet.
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
    // The trailer is read from the local work copy, so a backup read on the server counts as one
    // without a trailer.
    const bool hasTrailer = !fromServer && GetZaimuInfFromBackupFile(loc(workFile), trailer, true) == 1;
    TDataInfomation infoObj(&m_dm);
    infoObj.setAppType(m_appType);
    TDataInfomationRec before;
    // Read before the restore overwrites it, because the decision to drop the old branches
    // compares the old Shougou with the restored one.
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
            // Without a trailer the backup is first unpacked into the work folder, just to read
            // its information. This costs a whole extra restore but lets the comparison run before
            // the destination changes.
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
            // Filled in so that the real restore below gets the same information as it would from
            // a trailer.
            trailer = trailerFromInfo(m_restoreSource);
        }
        if (!CheckGassanKbn(QStringLiteral("復元"), m_restoreSource, AJob.DestPath))
            return -1;
    } else if (hasTrailer) {
        // With no database at the destination there is nothing to compare; the source's
        // information is still kept.
        m_restoreSource = infoFromTrailer(trailer);
    }

    if (!m_dm.AccDirectoryExists(AJob.DestPath, m_appType))
        m_dm.AccMakeDirectory(AJob.DestPath, m_appType);
    // Another program's restore into the folder keeps it; this one's mark is
    // released only after the status is back (the guard goes first).
    TWorkMark mark(TWorkMark::Restore, AJob.DestPath);
    if (m_appType == vqatSA
        && !TakeWorkMarkAndLook(m_dm, m_appType, mark, AJob.DestPath, vqdsRest, m_hideProgress))
        return -1;
    // Set up before the status is written, so every return from here on sets the status back, or
    // leaves the mark if that fails.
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
    // A restore from the server's own file uses the same tool as the stand-alone program; a local
    // file restored to a server uses the other one, matching Backup.
    worker.ToolType = m_appType == vqatSA || fromServer ? vqttIBComp : vqttGBak;
    worker.ServerName = SystemDef.SERVERNAME;
    worker.DataBaseName = join(AJob.DestPath, DataSetDbFileName);
    worker.FileName = workFile;
    worker.RestoreIndex = true;
    // Stays unset when neither a trailer nor a scratch restore gave information, as for a server
    // file restored into an empty folder.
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
    // This flag and the one above are set inside the lambda and used after it, so they must be
    // declared outside it.
    bool read = false;
    TDataInfomationRec fresh;
    const auto writeInformation = [&] {
        const std::uint8_t sourceKind = std::uint8_t(trailer.GassanKbn);
        // The branch count is read at this moment: if the old branches were dropped just above, it
        // is already 0.
        WriteGassanSettings(AJob.DestPath, sourceKind, destRow.GassanDataKbn, entry.ChildDataCnt);
        TCloudShareIO cloudIO(&m_dm);
        // Lets a full disk reach WroteOrToldRoom as an exception. It is asked for only in the
        // stand-alone program, the one for which that function tells the operator.
        cloudIO.RaiseRoomRunOut = m_appType == vqatSA;
        // The line is cleared in any case and written again only for a positive CloudLine, so the
        // row is shown as shared only when that second write succeeded.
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
        // As in Backup, an error other than a full disk does not undo the success, since the data
        // is already in place.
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
    // Ends the operator's lock before the last row write, so the destructor does not write the row
    // again after it.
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
    // Shows the message and answers false, so each refusal is a single return.
    auto refuse = [] {
        ShowMessageBox(QStringLiteral("データの削除に失敗しました。"), MsgType::Warning);
        return false;
    };
    // Checked before anything is touched, because the delete takes the whole folder: the path must
    // pass as a deletable folder under the given roots.
    if (!IsDeletableDataFolder(AFolder, ARoots))
        return refuse();
    if (m_appType != vqatSA)
        return m_dm.AccDeleteDirectory(AFolder, m_appType, false) ? true : refuse();
    const QString local = loc(noDelim(AFolder));
    // A folder that is already gone counts as deleted, so the caller can go on as after a normal
    // delete.
    if (!QFileInfo(local).isDir())
        return true; // nothing left to delete
    const QDir dir(local);
    // Either of the two files is enough to show a data set. A damaged one that has lost its
    // database but kept its information file can therefore still be deleted.
    if (!dir.exists(DataSetDbFileName) && !dir.exists(DataSetIniFileName))
        return refuse(); // not a data set's folder
    m_dm.AccDeleteDirectory(AFolder, vqatSA, false);
    // The folder's absence decides, not the delete's own answer, so a folder removed only in part
    // is reported as a failure.
    if (QFileInfo::exists(local))
        return refuse();
    return true;
}

bool TDataSetMaintenance::DeleteBranchFolder(const QString &AParent, const QString &AFolder)
{
    // The branch must pass as a folder of this parent; otherwise a wrong path in a row could
    // remove another data set.
    if (!IsDeletableBranchFolder(AParent, AFolder)) {
        ShowMessageBox(QStringLiteral("データの削除に失敗しました。"), MsgType::Warning);
        return false;
    }
    const QString local = loc(noDelim(AFolder));
    if (!QFileInfo(local).isDir())
        return true;
    m_dm.AccDeleteDirectory(AFolder, m_appType, false);
    // Whether the folder is really gone is checked only in the stand-alone program; on a server
    // the delete's answer is not looked at and the result is true.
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
        // With GassanNormal in this copy the delete takes every branch row of the entry, as in
        // pasteStandAlone; the entry's own kind is unchanged.
        all.GassanDataKbn = GassanNormal;
        m_list.DeleteDataListChildRecord(all, true);
        QStringList dirs;
        // The folders are gathered from the entry, so this must run before its branch list is
        // cleared at the end.
        m_list.DirChildDataList(&AEntry, dirs);
        // Each folder is checked against the parent on its own; one that does not pass is skipped
        // and the others still go.
        for (const QString &d : dirs)
            if (IsDeletableBranchFolder(AEntry.Data.DataPath, d))
                m_dm.AccDeleteDirectory(d, m_appType, false);
        // For an entry with both values at 1, the branch folders are also looked up by local path
        // and deleted as stand-alone folders, checked against the parent's local path.
        if (AEntry.Data.NetDrive == 1 && AEntry.Data.KyoyuLock == 1) {
            QStringList local;
            m_list.DirChildDataList_Local(&AEntry, local);
            const QString parent = DataListRecToLocalPath(AEntry.Data);
            for (const QString &d : local)
                if (IsDeletableBranchFolder(parent, d))
                    m_dm.AccDeleteDirectory(d, vqatSA, false);
        }
    }
    // The list in memory is emptied for entries of every kind, also when nothing was deleted
    // above.
    AEntry.ChildData.clear();
    AEntry.ChildDataCnt = 0;
}
