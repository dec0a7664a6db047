#pragma once
// One backup, restore, copy or rebuild of the system database or of a data
// set's database, with the My Number handling of a data set and the trailer
// block of a finished backup.
//
// Only the long database action (the services' backup, restore and
// validation, or the backup tool) runs on a thread of its own, with its own
// services attachment; every other step, the data module, messages and
// dialogs stay on the main thread. The caller sets the properties, calls
// Start() and goes on handling events (or calls RunToEnd()); finished() tells the run is over
// (TerminatedFlg() is then true) and Result() / ErrInfomation() hold the
// outcome.
//
// Cancel() frees the caller at once: the run ends with the error record of a
// stopped backup ("100") or restore ("200"). A running services action cannot
// be stopped: it runs to its end on its thread, after which its work file is
// removed; the backup tool and the restore helper of the local engine are
// killed. A run that fails for a full disk says so (RoomRunOutText). A later run on the same database waits
// until that has happened. Nothing of a cancelled run reaches the database or
// the backup file.
#include "database/BackupEngine.h"
#include "database/BackupTrailer.h"
#include "database/DatabaseServices.h"
#include "database/MyNumberStore.h"
#include "foundation/AccMiscRecs.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class TDM;

enum TVqToolType : int {
    vqttIBComp = 0, // the database services
    vqttGBak = 1,   // the file-manager transfer, or the backup tool without it
};

// Where a run stands, for a progress display.
struct TBackupRestoreProgress {
    QString Step;       // the run's step in words
    QString Table;      // the table the database action is on
    qint64 Records = 0; // records of that table so far
};

class TBackupRestoreThread : public QObject {
    Q_OBJECT
public:
    // AStore: the My Number store (default: the installed one).
    explicit TBackupRestoreThread(TDM &ADM, IMyNumberStore *AStore = nullptr, QObject *AParent = nullptr);
    ~TBackupRestoreThread() override;

    // ------------------------------------------------------------ settings
    int ProcType = 0;  // 0 backup, 1 restore, 2 copy, 3 rebuild
    TVqToolType ToolType = vqttIBComp;
    int DataBaseType = 1; // 0 system database, 1 data set (My Number steps)
    QString ServerName;   // empty or "127.0.0.1": the local engine
    QString DataBaseName;
    QString RecvDataBaseName; // receiving database of a copy
    QString FileName;         // the backup file
    bool RestoreIndex = true;
    bool AddZaimuInf = false;
    bool MyNumberKakunin = false; // ask whether the values go into the backup
    bool MyNumberLogAdd = false;  // write an audit entry
    bool MyNumberClear = false;   // the backup goes without the values
    QString SenderName;           // the calling product, for the audit log
    TZaimuInf Inf;                // trailer values (Inf.UseMyNumberKbn also of a backup being restored)
    // A backup: its work file is written beside FileName (in a place of the
    // job's own) instead of beside the database, where another job's may lie.
    bool WorkBesideFile = false;
    // A data set's restore: runs on the main thread with the data module
    // connected to the restored copy, before the copy is validated and put in
    // place; false drops the copy (the run then fails as a restore that could
    // not finish).
    std::function<bool()> OnRestoredCopy;
    // A data set's restore over a held data set: the copy goes in place
    // through the hold (DataSetHold.h), which keeps other programs out.
    TDataSetHold *Hold = nullptr;
    // A data set's restore without one: the file it put in place stays
    // attached by this program until ReleasePlaced() or the worker goes, so
    // that the caller connects it again before another program opens it.
    void ReleasePlaced() { m_placed.reset(); }

    void ZaimuInfClear() { Inf = TZaimuInf(); }
    bool AddZaimuInfToBackupFile(const QString &ABackupFile) { return ::AddZaimuInfToBackupFile(ABackupFile, Inf); }
    int GetZaimuInfFromBackupFile(const QString &ABackupFile, bool AFileUpdateFlg = false)
    {
        return ::GetZaimuInfFromBackupFile(ABackupFile, Inf, AFileUpdateFlg);
    }

    // ---------------------------------------------------------------- run
    void Start();
    // Start() and back once the run is over, through WaitForWork
    // (foundation/WorkWait.h): no event loop of its own. On a worker thread the
    // run goes on the main thread meanwhile and comes back to the caller's
    // thread at its end.
    void RunToEnd();
    void Cancel();
    bool TerminatedFlg() const { return m_terminated; }
    bool Result() const { return m_result; }
    const TErrInfomation &ErrInfomation() const { return m_err; }
    // The audit-log state of this run: 0, 6 or 7.
    int MyNumberLogKbn() const { return m_logKbn; }

    // Whether a run's database action on ADataBaseName is still going (also
    // after its run was cancelled).
    static bool IsBusy(const QString &ADataBaseName);
    // Calls AProc once no action on ADataBaseName is going (at once when none is).
    static void WhenIdle(const QString &ADataBaseName, std::function<void()> AProc);

signals:
    void progress(const TBackupRestoreProgress &AProgress);
    void finished();

private:
    struct Run;
    using Next = std::function<void()>;

    void begin();
    void finish(bool AResult);
    void fail(const QString &ANo, const QString &AMessage1, const QString &AMessage2 = QString());
    void failBackup();
    void failRestore();
    bool cancelled() const;
    // Runs AJob on its own thread, then ANext on the main thread (unless the
    // run was cancelled meanwhile: then ACleanup runs instead, also when the
    // worker is gone). AJob's exception goes to AOnError.
    void engine(std::function<void(const std::atomic_bool &)> AJob, std::function<void()> ACleanup, Next ANext,
                std::function<void(const std::exception &)> AOnError);
    void stepText(const QString &AStep);

    bool checkMyNumberUse(bool ABackup);
    void runBackup(bool AStrip, Next AThen);
    void runRestore(const QString &ATarget, bool AMyNumber, Next AThen);
    void backupDatabase();
    void restoreDatabase();
    void copyDatabase();

    enum class Route { Services, Tool, Transfer };
    Route route(bool AAllowTransfer);
    bool localServer() const;
    int protocol() const;
    using Action = std::function<void(const std::atomic_bool &)>;
    Action backupAction(bool ATool, const QString &ADataBase, const QString &AFile);
    Action restoreAction(bool ATool, const TRestoreJob &AJob, const QString &AFile);
    std::function<void(const TEngineProgress &)> progressRelay();
    bool transferDown(const QString &AServerFile, const QString &ALocalFile);
    bool transferUp(const QString &ALocalFile, const QString &AServerFile);
    QString serverTransferFile();
    void afterBackup(const TBackupJob &AFileJob, Next AThen);

    TDM &m_dm;
    IMyNumberStore *m_store;
    std::shared_ptr<Run> m_run;
    bool m_terminated = false;
    bool m_started = false;
    bool m_result = false;
    bool m_inRestore = false;
    std::shared_ptr<TDataSetHold> m_placed; // the placed data set (ReleasePlaced)
    int m_logKbn = 0;
    TErrInfomation m_err;
    TMyNumberLog m_heldLog;
};

Q_DECLARE_METATYPE(TBackupRestoreProgress)
