#pragma once
// The sequences of the data selection dialog that overwrite or remove whole
// data sets: paste a copied data set onto a row, back a data set up, restore
// a backup onto a row, delete a data set or its branch data sets. The dialog
// asks and shows; everything that touches folders, databases and list rows
// runs here, in an order that never costs the operator a data set:
//
// - every check runs before anything is changed;
// - a paste copies into the stage of a replacement beside the destination
//   (foundation/FileReplace.h; a branch: its database only), prepares the
//   copy there, writes the list rows in one transaction, commits the stage
//   and then the rows; any failure leaves the destination folder, its branch
//   data sets and the list rows as they were;
// - a backup or restore never deletes the earlier file or database first:
//   the worker's work-name swap keeps them when it fails, and old branch
//   data sets go only once the new data is in place;
// - a folder is deleted only when it lies below the data root (or a data
//   place) and holds the data set; a failed deletion stops before the row.
//
// Working statuses (4 saving, 5 restoring, 7 pasting) go back to 1 on every
// ending, exceptions included. A backup, restore or paste of a stand-alone
// installation also marks its folder while it runs (TWorkMark), so that what a
// killed one left can be told from one that runs in another program; one that
// cannot set its status back (a full disk) leaves its mark as a killed one
// does. A failure for lack of room is told with the folder's free space.
#include "datasets/DataListRecords.h"
#include "datasets/DataSetMaintenanceRules.h"
#include "database/DataSetStatus.h"
#include "foundation/AccEnums.h"

#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class TDM;
class TDataSentakuListCtl;
class TBackupRestoreThread;
class TFileLock;
class TReplaceStage;

inline const QString DataSetDbFileName = QStringLiteral("tvacc2.fdb");
inline const QString DataSetBackupFileName = QStringLiteral("tvacc2.fbk");
inline const QString DataSetIniFileName = QStringLiteral("tvacc2.ini");

// Copies one file (local paths); false when it did not arrive whole.
using TFileCopyProc = std::function<bool(const QString &AFrom, const QString &ATo)>;
// Copies a folder tree (local paths) into a folder that does not exist yet,
// one file at a time through AFileCopy (plain copy when empty). ASkipWork:
// nothing whose name (or a folder's on its way) starts with "~", the marks,
// stages and parts of jobs that work in the source. False on the first
// failure; the caller removes the partial target.
bool CopyFolderTree(const QString &AFrom, const QString &ATo, const TFileCopyProc &AFileCopy = {},
                    bool ASkipWork = false);

// What a look at a work mark found; neither: free (or, from Take, taken).
struct TWorkMarkState {
    bool Held = false; // the job that set it runs
    QString Error;     // it could not be looked at: its file and the system's error
    bool Free() const { return !Held && Error.isEmpty(); }
};

// The mark of a job on its data folder: a lock the process holds on
// "~tvacc2.rs_.lock" (restore), "~tvacc2.fb_.lock" (backup), "~tvacc2.ps_.lock"
// (a paste onto the folder) or "~tvacc2.cs_.lock" (the folder marked as a
// copy's source) there from before it sets its working status (5, 4, 7, 6)
// until the status is back. The kernel drops the lock when the process ends,
// so a mark that is there but not held is what a killed job left. Only a
// plain file at the name is a mark: a link there is never followed. A rebuild
// holds the restore's and the backup's, and besides them "~tvacc2.rb_.lock"
// (Rebuild) while its status (5) is set, which tells its restore from a
// restore of a backup.
class TWorkMark {
public:
    enum Kind { Restore, Backup, Paste, Copy, Rebuild };
    TWorkMark(Kind AKind, const QString &AFolder);
    ~TWorkMark();
    // Local path of the mark of a folder (Windows form or local).
    static QString FileName(Kind AKind, const QString &AFolder);
    TWorkMarkState Take();
    // The mark goes, then the lock.
    void Release();
    // The lock goes, the mark stays: what a killed job leaves.
    void Leave();
    // The folder that holds the mark was renamed to AFolder (a replacement
    // put it in place): the lock is held on the mark there now.
    void Moved(const QString &AFolder);
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
    std::unique_ptr<TFileLock> m_lock;
};

// Clears what a restore killed in AFolder left (a mark nobody holds): its work
// copy, its mark and its status 5 go. Held when a restore runs there now.
// AAnyMark (the operator's recovery): anything else at the mark's name that
// is no lock (a link, a folder) goes too instead of being an error; a plain
// file there that cannot be looked at (another user's) stays an error.
TWorkMarkState ClearKilledRestore(TDM &ADM, const QString &AFolder, bool AAnyMark = false);
// The same for a backup of the data set in AFolder: its half work file
// "tvacc2.fb_" beside the database, the work copy "tvacc2.mn_" of a backup
// without the personal numbers (it still holds them), its mark and its status
// 4 go; a finished backup file stays.
TWorkMarkState ClearKilledBackup(TDM &ADM, const QString &AFolder, bool AAnyMark = false);

// The same for a paste onto the folder (its status 7) and for the folder
// marked as a copy's source (its status 6).
TWorkMarkState ClearKilledPaste(TDM &ADM, const QString &AFolder, bool AAnyMark = false);
TWorkMarkState ClearKilledCopy(TDM &ADM, const QString &AFolder, bool AAnyMark = false);

// The mark a paste holds on its destination from before its status 7 until
// the status is back. Every job that would read or replace the data set
// meanwhile (a restore or rebuild, a backup, the folder marked as a copy's
// source) takes its own mark and then looks at this one, as the paste looks at
// theirs after taking it: of two that meet, the one that took its mark second
// gives way, so none of them starts there while a paste runs.
class TPasteMark {
public:
    explicit TPasteMark(const QString &AFolder);
    // Takes the mark; false (the refusal shown, AHide first) when another
    // paste holds it, another job's mark is held or a mark cannot be looked at.
    bool Take(TDM &ADM, TVqAppType AAppType, const std::function<void()> &AHide = {});
    void Release();
    void Leave();
    // The folder was renamed to AFolder with the mark in it.
    void Moved(const QString &AFolder);
    // Takes over AOther's lock and folder, AOther this one's (a replacement
    // put AOther's folder in this one's place).
    void Adopt(TPasteMark &AOther);

private:
    QString m_folder;
    std::unique_ptr<TWorkMark> m_mark;
};

// The one replacement of a paste's destination, shared by the paste onto a
// data set (its folder), onto a branch (its database alone) and onto a shared
// area: the new one is built in a stage beside the destination
// (foundation/FileReplace.h), then Commit() puts it in place and commits the
// list rows; rows that cannot be committed put the old one back. A new folder
// carries the destination's mark (AMark, when held) in with it, so that a
// look tells the running paste from a killed one all along.
// The words of a paste whose list rows could not be written (the error follows).
QString PasteRowsFailedText();

class TPasteReplacement {
public:
    TPasteReplacement(TDM &ADM, TVqAppType AAppType, const QString &ADestFolder, bool ABranch, TPasteMark *AMark);
    ~TPasteReplacement();
    // 0, or the system's error when no stage could be made.
    int Make();
    // Where the new data set's folder (a branch: its database) is built.
    QString Item() const;
    // The folder of the new data set (the stage itself for a branch).
    QString Folder() const;
    // Puts the new data in place with the list's rows (ACommitRows); on any
    // failure the rows roll back (ARollbackRows) and the answer is the words
    // to show: empty when the mark of the new folder could not be taken
    // (shown already, AHide first; the stage is gone), else the destination
    // stays as it was, or its old data is back when ACommitRows raised.
    // Nothing: done.
    std::optional<QString> Commit(const std::function<void()> &ACommitRows, const std::function<void()> &ARollbackRows,
                                  const std::function<void()> &AHide = {});
    // The stage goes (nothing was put in place).
    void Discard();

private:
    TDM &m_dm;
    TVqAppType m_appType;
    QString m_dest;
    bool m_branch;
    TPasteMark *m_mark;
    std::unique_ptr<TReplaceStage> m_stage;
    std::unique_ptr<TPasteMark> m_newMark;
};

// The next look at the data folder AFolder (Windows form or local) finishes
// what killed jobs left there: the replacements of its files, of its branch
// folders and of the folder itself (foundation/FileReplace.h) whose jobs no
// longer run, the parts an older program's data-set copy left
// (RemoveLeftCopyParts), an older program's receive folder "~rcv" (a database
// missing at its name comes back from it, "tvacc2.prev" first; the folder goes
// once the data set is whole at its name), what an older program's paste kept
// (a data set missing beside its "<folder>.ol_" or "<folder>.bad", a branch's
// "tvacc2.fdb" missing beside its "tvacc2.ol_", all put back; those copies and
// the half copy "<folder>.cp_" then go, never the only whole copy; the status
// 7 of a folder where such a paste was killed goes back), and the half writes
// of its information file. ClearKilledWork runs it first; it also runs for a
// folder that is missing, whose data set it may put back. The answer: the
// stages of replacements it could not finish, kept whole (KeptReplacementsText).
QStringList FinishLeftWork(const QString &AFolder);

// The four above on one folder, after FinishLeftWork, and the mark a killed
// rebuild left (its status goes with its restore's). A replacement the look
// kept is among the errors, with the folder where it is.
struct TFolderWork {
    TVqDataStatus Running = vqdsNone; // vqdsPaste, vqdsRest, vqdsBack or vqdsCopy while that job holds its mark
    bool Rebuild = false;             // the restore that runs is a rebuild's
    QStringList Errors;               // the marks that could not be looked at
    QString ErrorText() const { return Errors.join(QLatin1Char('\r')); }
};
TFolderWork ClearKilledWork(TDM &ADM, const QString &AFolder, bool AAnyMark = false);
// The same without FinishLeftWork: the marks alone.
TFolderWork ClearKilledMarks(TDM &ADM, const QString &AFolder, bool AAnyMark = false);

// Whether a rebuild of the data set in AFolder runs now (its mark is held).
bool RebuildRunsIn(const QString &AFolder);

// Shows why a job's mark could not be taken: the running job's status
// (ARunning; a rebuild's, when one runs there) or the mark's error.
void ShowWorkMarkRefusal(TDM &ADM, TVqAppType AAppType, const TWorkMarkState &AState, const QString &AFolder,
                         TVqDataStatus ARunning);
// Takes AMark on AFolder for a job that runs there with the status ARunning:
// true when taken. Refused when another job of that kind runs there, a paste
// onto the folder holds its mark (TPasteMark) or the mark cannot be looked
// at: AHide (the progress) goes and the refusal shows.
bool TakeWorkMarkOrRefuse(TDM &ADM, TVqAppType AAppType, TWorkMark &AMark, const QString &AFolder,
                          TVqDataStatus ARunning, const std::function<void()> &AHide = {});

// Tells AError, a failed write into AFolder, when it failed for lack of room
// there on a stand-alone installation: AHide (the progress) goes and a warning
// shows AText (the job's words, naming the folder and its room) over the
// error's detail. False, nothing shown, for any other failure.
bool ToldRoomRunOut(TVqAppType AAppType, const QString &AFolder, const std::exception &AError,
                    const std::function<QString()> &AText, const std::function<void()> &AHide = {});
// Runs AWrite, a write into AFolder: false when it failed for lack of room
// there (told as above), any other failure raised on. On any failure ALeave
// (the job's mark, when the folder may hold a working status now) stays as a
// killed job leaves it, so that the next look at the folder sets the status back.
bool WroteOrToldRoom(TVqAppType AAppType, const QString &AFolder, const std::function<void()> &AWrite,
                     const std::function<QString()> &AText, const std::function<void()> &AHide = {},
                     TWorkMark *ALeave = nullptr);

class TDataSetMaintenance {
public:
    TDataSetMaintenance(TDM &ADM, TDataSentakuListCtl &AList, TVqAppType AAppType);
    ~TDataSetMaintenance();

    // ------------------------------------------------------------- hooks
    // One file of a paste's copy (tests fail it after the n-th file).
    void setFileCopyProc(TFileCopyProc AProc) { m_fileCopy = std::move(AProc); }
    // The whole copy of a paste into the staging folder (default: CopyFolderTree
    // with the file hook); tests run it in a child process.
    using TTreeCopyProc = std::function<bool(const QString &AFrom, const QString &ATo)>;
    void setTreeCopyProc(TTreeCopyProc AProc) { m_treeCopy = std::move(AProc); }
    // Starts the worker and returns once it has ended (default: its RunToEnd,
    // the installed work waiter of foundation/WorkWait.h).
    using TWorkerRun = std::function<void(TBackupRestoreThread &AWorker)>;
    void setWorkerRun(TWorkerRun AProc) { m_workerRun = std::move(AProc); }
    // Called before each list write of a paste's batch with its number (tests
    // inject faults).
    using TStepProc = std::function<void(int AStep)>;
    void setListWriteProc(TStepProc AProc) { m_listWrite = std::move(AProc); }
    // The progress window's information line.
    using TInfoProc = std::function<void(const QString &AText)>;
    void setInfoProc(TInfoProc AProc) { m_info = std::move(AProc); }
    // Hides the progress window before a box is shown.
    void setHideProgressProc(std::function<void()> AProc) { m_hideProgress = std::move(AProc); }
    bool EraForm = false;

    // --------------------------------------------------- check and compare
    // The merge-kind check and the comparison of the data set that comes with
    // the one in ADestPath; a missing destination folder is created. Shows
    // its refusal or asks for agreement; true to go on.
    bool CheckGassanKbn(const QString &AOperation, const TDataInfomationRec &ASource, const QString &ADestPath);
    bool CompareDataInfo(const QString &AOperation, const TDataInfomationRec &ASource, const TDataInfomationRec &ADest,
                         bool AMergedDest);

    // ---------------------------------------------------------------- paste
    struct TPasteJob {
        QString SourcePath;       // local folder of the marked source
        TDataSentakuRec Source;   // the source entry (new list name, its branches)
        QString DestPath;         // local folder of the destination row
        TDataSentakuRec *DestEntry = nullptr; // the destination's entry (written)
        TDataListRec *DestBranch = nullptr;   // set when the destination is a branch row
        bool DestDamaged = false;
    };
    // 1 pasted, 0 refused (nothing changed), -1 failed (nothing changed,
    // reported). The destination's status is 1 afterwards.
    int Paste(TPasteJob &AJob);

    // --------------------------------------------------------------- backup
    // Backs the data set in ASourcePath up into ADestFolder; 1 done, 0 nothing
    // done, -1 failed (reported; an earlier backup file stays), also when the
    // data folder filled under a whole backup and kept its status (told as a
    // backup that is done).
    int Backup(const QString &ASourcePath, const QString &ADestFolder, bool AAskOverwrite = true);

    // -------------------------------------------------------------- restore
    struct TRestoreJob {
        QString SourceFolder;    // holds tvacc2.fbk
        QString DestPath;        // local folder of the destination row
        TDataSentakuRec *DestEntry = nullptr;
        TDataListRec *DestBranch = nullptr; // set when the destination is a branch row
        bool DestDamaged = false;
        QString WorkFolder;      // the local work folder (SystemDef.APPTEMP)
        bool FromServer = false; // SourceFolder is a folder of the server (its file is read there)
        int CloudLine = 0;       // cloud-share line written back after the restore
    };
    // 1 restored, 0 nothing done, -1 refused or failed (reported; the old
    // database stays, unless the disk filled after the restored one was in
    // place: that one stays whole, for the next refresh to list, and the box
    // tells a restore that is done).
    int Restore(TRestoreJob &AJob);
    // Information of the last restore's source (trailer or scratch restore).
    const TDataInfomationRec &RestoreSourceInfo() const { return m_restoreSource; }

    // --------------------------------------------------------------- delete
    // Deletes the folder of a data set (AFolder) after the guards; the roots
    // are the folders a data set may lie in. False (reported) when refused or
    // when the folder stays.
    bool DeleteDataFolder(const QString &AFolder, const QStringList &ARoots);
    // Deletes a branch folder of a merged data set after its guard.
    bool DeleteBranchFolder(const QString &AParent, const QString &AFolder);
    // Removes every branch of the entry: its list rows and the branch folders
    // the list control finds below its folder. Folders named otherwise stay.
    void DeleteAllBranches(TDataSentakuRec &AEntry);

    // Writes the merge settings into the data set in ADestPath; false when it
    // could not be connected.
    bool WriteGassanSettings(const QString &ADestPath, std::uint8_t ASourceKind, std::uint8_t ADestKind, int ADestCount);
    // The destination's branch rows from the source's: rows of the
    // destination's Rec, folders moved from the source folder to the destination.
    static QList<TDataListRec> CopyBranchRows(const TDataSentakuRec &ASource, const QString &ASourceFolder,
                                              const TDataListRec &ADest, const QString &ADestFolder);

    void SetDataStatus(const QString &AFolder, int AStatus);

private:
    void info(const QString &AText) const;
    void hideProgress() const;
    void runWorker(TBackupRestoreThread &AWorker);
    // The words of those: the job's, or (AInPlace) that its data is in place.
    static std::function<QString()> roomText(const QString &AFolder, bool ARestore, bool AInPlace);
    int pasteStandAlone(TPasteJob &AJob, const TDataInfomationRec &ASourceInfo, TPasteMark *AMark);
    int pasteServer(TPasteJob &AJob);
    bool writePasteRows(TPasteJob &AJob, const TDataInfomationRec &ANew, const QList<TDataListRec> &ABranches);

    TDM &m_dm;
    TDataSentakuListCtl &m_list;
    TVqAppType m_appType;
    TFileCopyProc m_fileCopy;
    TTreeCopyProc m_treeCopy;
    TWorkerRun m_workerRun;
    TStepProc m_listWrite;
    TInfoProc m_info;
    std::function<void()> m_hideProgress;
    TDataInfomationRec m_restoreSource;
};
