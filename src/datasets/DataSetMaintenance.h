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
// installation also marks its folder while it runs (DataSetMarks.h), so that
// what a killed one left can be told from one that runs in another program;
// one that cannot set its status back (a full disk) leaves its mark as a
// killed one does. The status check every key makes and the row refresh clear
// what a killed one left (ClearKilledWork) and refuse a folder another program
// works in; the communication send's backup holds the same mark. A failure for
// lack of room is told with the folder's free space.
#include "database/DataSetHold.h"
#include "database/DataSetStatus.h"
#include "datasets/DataListRecords.h"
#include "datasets/DataSetLeftWork.h"
#include "datasets/DataSetMaintenanceRules.h"
#include "datasets/DataSetMarks.h"
#include "foundation/AccEnums.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class TDM;
class TDataSentakuListCtl;
class TBackupRestoreThread;
class TReplaceStage;

// Copies one file (local paths); false when it did not arrive whole.
using TFileCopyProc = std::function<bool(const QString &AFrom, const QString &ATo)>;
// One file of a data set that another program may write meanwhile (local
// paths): its database (DataSetDbFileName) copied by the engine
// (database/LiveCopy.h; a file there whose header cannot be read fails), every
// other file as it is. Not on an installation with a server, whose data sets
// are reached through a share (LocalEngineCopiesDataSets): there every file is
// copied as it is. False when it did not arrive whole; AError then has the
// engine's words, when it gave any.
bool CopyDataSetFile(const QString &AFrom, const QString &ATo, QString *AError = nullptr);
// Copies a folder tree (local paths) into a folder that does not exist yet,
// one file at a time through AFileCopy (a plain copy of the same size when
// empty). ASkipWork:
// nothing whose name (or a folder's on its way) starts with "~", the marks,
// stages and parts of jobs that work in the source. False on the first
// failure; the caller removes the partial target.
bool CopyFolderTree(const QString &AFrom, const QString &ATo, const TFileCopyProc &AFileCopy = {},
                    bool ASkipWork = false);

// The words of a paste whose list rows could not be written (the error follows).
QString PasteRowsFailedText();
// The words of a paste refused because another program was on the destination
// before it (ABefore) or came while it ran.
QString PasteOtherProgramText(bool ABefore);

// The one replacement of a paste's destination, shared by the paste onto a
// data set (its folder), onto a branch (its database alone) and onto a shared
// area: the new one is built in a stage beside the destination
// (foundation/FileReplace.h), then Commit() puts it in place and commits the
// list rows; rows that cannot be committed put the old one back. A new folder
// carries the destination's mark (AMark, when held) in with it, so that a
// look tells the running paste from a killed one all along.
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
    // The hold on the destination's data set (DataSetHold.h) through which
    // Commit() puts the new data in place: another program on it refuses the
    // paste, with words that say whether it was there before the paste.
    void HoldWith(TDataSetHold *AHold) { m_hold = AHold; }
    // The paste's start on the destination's database ADestDb (DataSetHold.h),
    // read before its first step; the refusal's words when another program
    // has the data set then.
    static std::optional<QString> StartOn(const QString &ADestDb, TJobStart *AStart);
    // Takes AHold on the destination's database ADestDb (ALocalDb: its local
    // file) when it is a live data set of this computer's engine and holds
    // the commit with it; one that holds no database is replaced as before.
    // The refusal's words when another program was there at AStart or came
    // since (a write made and gone meanwhile too).
    std::optional<QString> HoldDestination(TDataSetHold &AHold, const QString &ADestDb, const QString &ALocalDb,
                                           const TJobStart &AStart);

private:
    TDM &m_dm;
    TVqAppType m_appType;
    QString m_dest;
    bool m_branch;
    TPasteMark *m_mark;
    TDataSetHold *m_hold = nullptr;
    std::unique_ptr<TReplaceStage> m_stage;
    std::unique_ptr<TPasteMark> m_newMark;
};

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
