#pragma once
// The data-set detail information without widgets: what the detail dialog
// shows and allows for one data set (a pure decision over the data set's
// information, its list row and the installation), the data lock of its list
// row, and the rebuild of its database (backup and restore through the
// database services).
//
// The rebuild replaces the data set as the restore of the selection dialog
// does: it holds the restore's, the backup's and its own marks on the data
// folder (TWorkMark) and sets the restore's status with its operator, restores
// into a stage of its own beside the data set (TReplaceStage), validates the
// result and commits the stage; until then the data set is only read, so a
// rebuild killed at any point leaves the old or the rebuilt data set whole,
// and the next look clears what it left as a killed restore's. On a
// stand-alone installation it holds the data set from before its backup until
// after the commit (TDataSetHold): no other program writes into it meanwhile,
// and one still attached at the commit keeps the old data set in place; one
// that has it open or writes into it refuses the rebuild at its start. While
// it runs, a refusal of the data set says "再構築中" with its operator, and
// the row refresh shows the row locked by that operator without opening the
// data set.
//
// The rebuild's backup, restore and validation is a job (IRebuildJob) that
// runs off the user-interface thread; TRebuildTask runs one on a thread of
// its own and reports back on the thread that started it.
#include "database/DataSetHold.h"
#include "database/DataSetStatus.h"
#include "database/DatabaseServices.h"
#include "datasets/DataListRecords.h"
#include "datasets/DataSetMaintenance.h"
#include "foundation/AccEnums.h"
#include "foundation/WorkPlace.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <thread>

class TDM;

// Data-kind text of the basic information ("設定なし" for other pairs).
QString SyosaiDataKbnText(int ADataKbn, int ACodeKbn);

struct TSyosaiInfoInput {
    TVqAppType AppType = vqatSA;
    int ProcType = 0;          // 0 local list row, 1 shared-server list row
    bool FormEnabled = true;   // as the caller set it
    QString DataPath;          // as the caller passed it (upper-cased)
    QString ListName;
    int UpdateLock = 0;
    int ReadOnly = 0;
    TDataListRec ListRow;
    TDataInfomationRec Info;
    int OpCode = 0;            // SystemDef.OPCODE
    int GroupId = 0;           // SystemDef.GROUPID
    bool AccessUnrestricted = false; // IsDataAccessSeigenNasi()
    int DataSeigenNasi = 0;    // SystemDef.DataSeigenNasi
    int SeihinKbn = 0;
    QString AppDataFolder;     // SystemDef.APPDATA
    QString AppTitle;          // AppInfo.AppTitle
    bool ImeOff = true;        // input method of the list-name edit
};

struct TSyosaiInfoDisplay {
    bool FormEnabled = true;
    bool StatusClearShow = false; // the reset box is offered
    bool SaikotikuFlg = false;    // F7 rebuild is offered
    QString StatusText;
    QString DataPathText;
    QString DataPathHint;
    bool UpdateLockChecked = false;
    bool ReadOnlyChecked = false;
    bool UpdateLockEnabled = true;
    bool ReadOnlyEnabled = true;
    bool SeigenNoticeVisible = false;
    QString Code, DataKbn, Name, Kana, Nendo, Kikan, Tanto, BumonKanri, SitenKanri, SiwakeKensu;
    QString ListNameText;
    bool ListNameEnabled = true;  // false when the data kind is unknown
    bool ListNameReadOnly = false;
    bool OkVisible = true;
    bool StatusClearVisible = false;
    QString F7Caption = QStringLiteral("F7:");
    bool operator==(const TSyosaiInfoDisplay &) const = default;
};

TSyosaiInfoDisplay DecideSyosaiInfoDisplay(const TSyosaiInfoInput &AIn);

// The folder to open for a data path given upper-cased: the list row's own
// spelling when it is the same folder (compared without regard to case).
QString SyosaiDataFolder(const QString &ADataPath, const TDataListRec &ARow);

// Sets (ALock) or clears the data lock of the own group's list row in a
// server installation (DATALIST_EX of the chosen place while one is chosen);
// nothing when the row already carries a lock or in a stand-alone
// installation. Database errors pass on.
void SetDataLock(TDM &ADM, TVqAppType AAppType, const TDataListRec &ARow, int ADataPlaceRec, bool ALock);

// What a rebuild job is given.
struct TRebuildRequest {
    QString ServerName;  // empty: the engine of this process
    bool Server = false; // names are server paths
    QString Database;    // as the engine that runs the services sees it
    QString BackupFile;
    QString RestoreTo;   // the rebuilt database, a new file in an empty folder
};

class IRebuildJob {
public:
    virtual ~IRebuildJob() = default;
    // Backs the database up and restores the backup into RestoreTo, checked
    // as a restore's result is; the database itself is only read. Runs on a
    // thread of its own; false (with a reason) or an exception is a failure.
    virtual bool run(const TRebuildRequest &ARequest, QString &AError) = 0;
};

// The job on the Firebird services.
class TFbRebuildJob : public IRebuildJob {
public:
    TFbRebuildJob(QString AUser, QString APassword) : m_user(std::move(AUser)), m_password(std::move(APassword)) {}
    bool run(const TRebuildRequest &ARequest, QString &AError) override;
    // Called on the job's thread once the backup is written, before the
    // restore reads it (tests order two programs' steps with it).
    void setAfterBackup(std::function<void()> AHook) { m_afterBackup = std::move(AHook); }
    // Called on the job's thread with each progress line of the restore
    // (tests stop the program inside the engine's restore).
    void setRestoreProgress(TEngineProgressProc AHook) { m_restoreProgress = std::move(AHook); }

private:
    QString m_user;
    QString m_password;
    std::function<void()> m_afterBackup;
    TEngineProgressProc m_restoreProgress;
};

// Runs a job on a thread and emits finished on the thread that started it.
class TRebuildTask : public QObject {
    Q_OBJECT
public:
    explicit TRebuildTask(QObject *AParent = nullptr);
    ~TRebuildTask() override;
    // False while a job is running.
    bool start(std::shared_ptr<IRebuildJob> AJob, const TRebuildRequest &ARequest);
    bool running() const { return m_running; }

signals:
    // AThrew: the job ended with an exception (its text in AError).
    void finished(bool AOk, const QString &AError, bool AThrew);

private:
    std::thread m_thread;
    bool m_running = false;
};

// The steps of one rebuild around the job.
class TSaikotikuRun {
public:
    struct Params {
        TVqAppType AppType = vqatSA;
        int ProcType = 0;
        bool SaikotikuFlg = false;
        QString DataFolder;      // the data set's folder (its real spelling)
        TDataListRec ListRow;
        int Status = vqdsNone;   // the data set's status
        int DataPlaceRec = 0;
        QString TempFolder;      // SystemDef.APPTEMP
        QString ServerName;      // SystemDef.SERVERNAME
    };
    TSaikotikuRun(TDM &ADM, Params AParams);

    // Steps 1 and 2: other users attached (server types) and the question.
    bool Confirm();
    // Steps 4 to 7: data lock, the restore's, the backup's and the rebuild's
    // marks on the data folder (refused as they refuse while another job holds
    // one), what a killed job left, the rebuild's status and the hold on the
    // data set (refused while another program has it open or writes into it),
    // the stages; false (after telling the user and cleaning up) when the
    // rebuild cannot start. What goes into the shared work folder (the backup
    // of a rebuild on this computer, the work copy of a shared-server row) lies
    // in a work place of this run's own; only the places of ended jobs are
    // removed there. The data set is only read.
    bool Begin(TRebuildRequest &ARequest);
    // Steps 9 to 11 with the job's outcome: the rebuilt database (on a
    // shared-server row first copied beside the data set and synced) goes in
    // place with the stage's commit, refused while another program is
    // attached to the data set. On any failure the data set stays as it was
    // and its status is set back; true after a rebuild.
    bool Finish(bool AJobOk, const QString &AError);

    QString SourceFile() const { return m_source; }
    QString WorkFile() const { return m_work; }
    QString BackupFile() const { return m_backup; }

    // Tests: called at the steps of Finish ("copied": a shared-server row's
    // rebuilt database copied beside the data set; "rename": before the
    // commit puts the rebuilt database in place).
    using TStepHook = std::function<void(const char *AStep)>;
    static void SetStepHookForTests(TStepHook AHook);

private:
    void cleanUp();
    bool takeMarks();
    bool setStatus();
    void setStatusBack();
    bool takeHold();
    bool copyBeside();
    // The engine rebuilds a copy of the data set in the work place (a
    // shared-server row), not the data set beside its folder.
    bool onWorkCopy() const { return m_p.ProcType == 1 && m_p.SaikotikuFlg; }
    bool serverType() const { return m_p.AppType == vqatCS || m_p.AppType == vqatSBC; }

    TDM &m_dm;
    Params m_p;
    QString m_source;
    QString m_work;
    QString m_backup;
    TRestoreJob m_replacement; // the stage beside the data set whose commit puts the rebuilt one in place
    TRestoreJob m_workRestore; // on a work copy: the stage in the work place the engine restores into
    bool m_replacementBegun = false;
    std::unique_ptr<TWorkPlace> m_place;
    std::unique_ptr<TWorkMark> m_restoreMark;
    std::unique_ptr<TWorkMark> m_backupMark;
    std::unique_ptr<TWorkMark> m_rebuildMark;
    TDataSetHold m_hold;
    bool m_placedKept = false; // the rebuilt data set placed: the hold goes with the run
    TDataInfomationRec m_statusBefore; // the status section the rebuild's status replaced
    bool m_statusSet = false;
    bool m_locked = false;
};
