#pragma once
// Backup, restore and validation of the system database and of a data set's
// database, by the database services or by the backup tool, and the whole-file
// copies of a data set. Main thread; each routine runs its database action on
// the calling thread until it ends (the backup worker runs the same actions
// on a thread of its own, see BackupRestoreThread.h).
//
// Nothing here ever overwrites a database or a backup file in place: a backup
// is written under a work name and renamed over the old file only when it is
// complete; a restore goes into a work copy beside the target, which is
// emptied of operators at work, checked by a full validation and only then
// renamed over the target. Any failure leaves the earlier file as it was and
// removes the work file.
//
// AProtocl: 0 TCP (AServerName names the server), 3 local (the engine of this
// process); 1 and 2 count as TCP.
#include "database/BackupEngine.h"
#include "database/DataSetHold.h"
#include "foundation/AccEnums.h"

#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

class TDM;
class TReplaceStage;

inline constexpr int ProtoTcp = 0;
inline constexpr int ProtoLocal = 3;

// A failure of the backup tool, raised by BackupFDB_GBak.
class EBackupToolError : public std::runtime_error {
public:
    explicit EBackupToolError(const QString &AMessage)
        : std::runtime_error(AMessage.toStdString()), m_message(AMessage) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// Joins a folder and a name in the folder's own spelling: a POSIX path
// ("/srv/data") keeps "/", a Windows-form one gets "\".
QString JoinDbPath(const QString &AFolder, const QString &AName);

// Which database a path names: 0 the system database, 1 a data set, -1 neither.
int DbFileKind(const QString &ADataBaseName);

// ------------------------------------------------------------ backup steps
struct TBackupJob {
    TEngineTarget Target;
    QString DataBaseName;
    QString File;     // the finished backup
    QString WorkFile; // written first, renamed to File when complete
};
// The work name: "tvacc2.fb_" beside the database (ADirect false), else
// AFile with the extension ".fb_" (the server writes it there).
TBackupJob PlanBackup(int AProtocl, const QString &AServerName, const QString &ADataBaseName,
                      const QString &AFile, bool ADirect);
// Removes a leftover work file of an earlier run; false when it stays.
bool BeginBackupWork(TDM &ADM, const TBackupJob &AJob);
// Puts the complete work file in place of File (an existing File is replaced
// in one step; onto another file system through a whole copy beside it);
// false when that failed, the work file then removed and ASysError given the
// system's error of a local file.
bool CommitBackupWork(TDM &ADM, const TBackupJob &AJob, int *ASysError = nullptr);
// What a failed CommitBackupWork says, with the system's words for its error.
QString CommitFailureText(int ASysError);
void DiscardBackupWork(TDM &ADM, const TBackupJob &AJob);

// ----------------------------------------------------------- restore steps
struct TRestoreJob {
    TEngineTarget Target;
    QString Host;         // host for the data module's connections
    int Kind = -1;        // DbFileKind of the target
    QString DataBaseName; // the target
    QString Folder;       // its folder
    QString File;         // the backup
    bool RestoreIndex = true;
    // Where the restore writes, set by BeginRestoreWork: a stage of this job
    // beside the target ("~tvacc2.fdb.~sw_…", see foundation/FileReplace.h).
    // A folder set before (a scratch restore that is never swapped in) is
    // used as it is.
    QString WorkFolder;
    QString WorkDataBase; // WorkFolder + the target's file name
    std::shared_ptr<TReplaceStage> Stage; // a local target's replacement
    int StageError = 0; // the system's error when its stage could not be made
    // The target's start (MarkRestoreStart), which its swap compares; none
    // read: NoDatabase.
    TJobStart Start;
};
TRestoreJob PlanRestore(int AProtocl, const QString &AServerName, const QString &ADataBaseName,
                        const QString &AFile, bool ARestoreIndex);
// The work folder of a backup that leaves the personal-number values out
// (restored there, stripped, backed up again): "<name>.mn_" beside the database.
QString StripWorkFolder(const QString &ADataBaseName);
// Makes the job's stage beside the target (or empties a scratch folder set
// before) and sets the work names; false on failure.
bool BeginRestoreWork(TDM &ADM, TRestoreJob &AJob);
// The job's start, for a live data set of this computer's engine: its transaction
// count, against which the swap sees a write another program made and took
// away meanwhile. False: another program has the data set now (the job is
// refused as one whose data set is in use). The data module's own connection
// to the target goes first, as it would at the swap; nothing of the job may
// attach to the target from here until its swap.
bool MarkRestoreStart(TDM &ADM, TRestoreJob &AJob);
// Whether the stage of a local target failed (its making, its commit) for
// lack of room there: ENOSPC, EDQUOT, or a disk all but full.
bool StageRoomRanOut(const TRestoreJob &AJob);
// The system's words for that error, under "[詳細]".
QString StageErrorDetail(const TRestoreJob &AJob);
// Before a restore: the text that refuses it when the target's disk has less
// room than the backup takes (the restored database is seldom smaller, and
// the old one stays until the new one is complete); empty otherwise, and for
// a server's target. No estimate promises the disk holds out: a restore that
// fills it fails with RoomRunOutText.
QString RestoreRoomShortage(const TRestoreJob &AJob);
// After a restore or backup writing into AFolder failed with AError: whether
// the folder's disk ran out of room under it (the engine says so, or next to
// nothing is left). Asked before the failed run's work is removed; false for
// a server's folder.
bool RoomRanOut(const TEngineTarget &ATarget, const QString &AFolder, const std::exception &AError);
// The same for any write into the local folder AFolder (Windows form or
// local) that failed with AError: a file's EIniFileException with the
// system's error, the engine's, or next to nothing left there.
bool RoomRanOut(const QString &AFolder, const std::exception &AError);
// ... or with the system's error ASysError.
bool RoomRanOut(const QString &AFolder, int ASysError);
// The text of such a failure, naming the folder and the room it has now.
QString RoomRunOutText(const QString &AFolder, bool ARestore);
// The same for a disk that ran out of room once the job's data was in place
// (the restored data set swapped in, the backup file renamed): the data is
// there, its information (information file, list row, status) is not.
QString RoomRunOutAfterText(const QString &AFolder, bool ARestore);
// The same for the working status a restore or backup left in its data folder
// AFolder, which a later look cannot set back: whether the job got its data
// in place is not known there.
QString RoomRunOutStatusText(const QString &AFolder, bool ARestore);
// The same for the information file of the data set in AFolder, which a look
// at its row could not bring up to date.
QString RoomRunOutInfoText(const QString &AFolder);
// What a box of a failed backup or restore shows under its text: "[詳細]"
// and the engine's code and text, the tool's log or the error's own words (the
// system's words for a file that could not be written, when it gives them).
QString EngineErrorDetail(const std::exception &AError);
// Called with the data module connected to the restored work copy of a data set.
using TRestoredWorkProc = std::function<bool(TDM &ADM, const TRestoreJob &AJob)>;
// For a data set: connects the work copy, empties OPINF, runs AExtra, and
// disconnects. False (reported) when any of it failed.
bool PrepareRestoredWork(TDM &ADM, const TRestoreJob &AJob, const TRestoredWorkProc &AExtra = {});
// Left: the stage's commit failed half way and could not be undone; it stays
// recorded and the next look puts the work copy in place
// (TReplaceStage::CommitLeftToLook()): the data set is no longer the old one.
enum class TSwapResult { Done, InUse, Failed, Left };
// Closes the data module's data-set connection, checks that nobody is attached
// to the target and puts the work copy in its place: a local target through
// its stage's commit (one rename), a server's as described at
// ReplaceServerFile. AHold: the job's hold on a local target (DataSetHold.h),
// which puts the work copy in place with the old file shut down (Place): a
// program attached to it, or one that came and went meanwhile, keeps the old
// one in place (InUse; the hold's Came() tells whether it was there before).
// Without one a local data set is held from the swap on the same way, and a
// transaction begun in it since the job's MarkRestoreStart also answers InUse.
// APlaced: given, that hold of the swap's own stays attached to the placed file
// from its rename on; the caller lets it go once it has connected the data set
// again (another program opening the new file first would keep it out).
TSwapResult SwapRestoredWork(TDM &ADM, const TRestoreJob &AJob, TDataSetHold *AHold = nullptr,
                             std::shared_ptr<TDataSetHold> *APlaced = nullptr);
// The refusal at the swap of a job that refused a data set in use at its
// start (a restore, a copy, a receive): the other program came during it.
QString RestoreCameDuringText();
void DiscardRestoreWork(TDM &ADM, const TRestoreJob &AJob);

// A server's files (reached through the server's file procedures: copy, delete,
// make and remove a folder, no rename, no listing, no lock) are replaced with
// a stage of a fixed name beside the target, "~<file name>.~sw_": the new file
// is copied whole into it, then the old one, then the folder "~decided" is
// made there, and only then is the new file copied over the target; the stage
// goes, "~decided" first. A kill before "~decided" leaves the target as it
// was; after it, the next look (FinishServerReplacement, which every swap onto
// the target runs first) copies the new file over the target again. An older
// program's "<name>.ol_" beside a missing target is put back, never deleted.
// The server may have the target live: before its old file is read or written
// the folder "~shut" is made in the stage and the server's engine shuts the
// target down to everyone (the swap is refused while anybody is attached);
// the stage's end, and the look that finishes or removes a killed one, bring
// the target back online before "~shut" goes.
QString ServerStageFolder(const QString &ATarget);
// Tests: the server's shutdown (AShut) of a target and its return online in
// place of its services; true when done. Answers the one before.
using TServerHoldProc = std::function<bool(bool AShut, const QString &ATarget)>;
TServerHoldProc SetServerHoldProcForTests(TServerHoldProc AProc);
bool ReplaceServerFile(TDM &ADM, const QString &AFrom, const QString &ATo, TVqAppType AType);
bool FinishServerReplacement(TDM &ADM, const QString &ATarget, TVqAppType AType);

// ------------------------------------------------------------------ routines
// Backs the database up into AFile. Failures are reported; false.
bool BackupFDB(TDM &ADM, int AProtocl, const QString &AServerName, const QString &ADataBaseName,
               const QString &AFile, bool ADirect);
// Restores AFile over the database as described above. Failures are
// reported; false. The data-set connection is closed afterwards.
bool RestoreFDB(TDM &ADM, int AProtocl, const QString &AServerName, const QString &ADataBaseName,
                const QString &AFile, bool ARestoreIndex);
// The same through the backup tool; with the server name "127.0.0.1" the
// services of the local engine are used instead. BackupFDB_GBak raises
// EBackupToolError when the tool cannot start or fails.
bool BackupFDB_GBak(TDM &ADM, int AProtocl, const QString &AServerName, const QString &ADataBaseName,
                    const QString &AFile, bool ADirect);
bool RestoreFDB_GBak(TDM &ADM, int AProtocl, const QString &AServerName, const QString &ADataBaseName,
                     const QString &AFile, bool ARestoreIndex);

// 1 sound, 0 problems found. A database that could not be validated at all
// (missing file, refused attach) answers 1: the validation hook marks only
// what it has found damaged. Nothing is shown. The data-set connection is
// closed for the validation and reopened when it was open.
int ValidateFDB(TDM &ADM, int AProtocl, const QString &AServerName, const QString &ADataBaseName);
// The three-way answer for callers that must know the database is sound.
TValidateVerdict ValidateFDBEx(TDM &ADM, int AProtocl, const QString &AServerName, const QString &ADataBaseName);

// The database server's installation folder; empty on failure (reported).
QString InstallFDB(TDM &ADM, int AProtocl, const QString &AServerName);

