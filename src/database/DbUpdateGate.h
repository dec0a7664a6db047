#pragma once
// The data-version gate: compares a database's version with the versions this
// program knows, says whether it can be used as it is (1), is a newer
// revision of the newest known one (2) or is too new (0), and runs pending
// update steps behind a safety backup.
//
// A data set is updated as every road replaces one: the safety backup is
// restored into a copy beside it, the steps run on that copy, which is then
// validated and put in place in one step; until then the data set is only
// read, so a failed or killed update leaves it whole at its old version. The
// system database is updated in place (on a server its files are replaced
// through procedures that run in the system database itself, and every
// program attaches it at its start): a failed step is undone from the safety
// backup, and the next update first restores the safety copy a killed one
// left. From the moment it is whole the safety backup's place outlives a kill
// (TWorkPlace::KeepIfKilled); the update removes it when it ends, unless a
// failure box names it.
//
// TDbUpdateGate is the whole behaviour of the update form without widgets:
// the form shows its rows and texts and forwards its buttons. A run is
// asynchronous (the backup and restore run on the backup worker); finished()
// reports its end.
#include "foundation/AccMiscRecs.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class TDM;
class TDataSetHold;
class TWorkPlace;

struct TDbVersion3 {
    int Major = 0;
    int Minor = 0;
    int Rev = 0;

    QString text() const { return QStringLiteral("%1.%2.%3").arg(Major).arg(Minor).arg(Rev); }
    bool operator==(const TDbVersion3 &) const = default;
};
inline constexpr TDbVersion3 NewestKnownDbVersion{17, 0, 0};

// "a.b.c": exactly three parts (a part that is no number counts 0); any
// other count gives 0.0.0.
TDbVersion3 ParseDbVersionText(const QString &AText);
// Version order by major, minor and revision.
int CompareDbVersion(const TDbVersion3 &A, const TDbVersion3 &B);
// The verdict: always 1 for the system database (type 0). For a data set 1
// when its major is lower than the newest's; with the same major 1 when its
// minor is not higher, but 2 when the minors are equal and its revision is
// higher; 0 otherwise.
int DbUpdateVerdict(int ADbType, const TDbVersion3 &ADb, const TDbVersion3 &ANewest);

// One update step: the version it brings the database to and what it does
// (1 success, 18 files missing, anything else failure; a step that throws
// has failed). A data set's step works through the data module's data-set
// connection (IBDatabaseDAT), which is then connected to the copy being
// updated; a system database's step works on the database in place.
struct TDbUpdateListRec {
    int Major = 0;
    int Minor = 0;
    int Rev = 0;
    std::function<int()> UpdateFunc{};
    int DbHenko = 0; // the step changes the database: a safety backup is taken
    QString Comment1{};
    QString Comment2{};
};
using TArrayDbUpdateListRec = QList<TDbUpdateListRec>;

// Index of the first step newer than ADb, -1 when none.
int FirstPendingStep(const TArrayDbUpdateListRec &AList, const TDbVersion3 &ADb);

// Takes the safety backup of ADataBase into AFile (process type 0) or
// restores AFile over ADataBase (1) the one way a database is replaced (into a
// copy beside it, validated, put in place in one step). For a data set AOnCopy,
// when given, runs on the main thread with the data module connected to that
// copy before it is validated; its false drops the copy. ADone runs on the
// main thread with the outcome.
class IDbSafetyCopy {
public:
    virtual ~IDbSafetyCopy() = default;
    virtual void start(int AProcType, int ADbType, const QString &ADataBase, const QString &AFile,
                       std::function<bool()> AOnCopy,
                       std::function<void(bool AOk, const TErrInfomation &AErr)> ADone) = 0;
    // The hold on the data set through which the next restores put their
    // copy in place (nullptr: none).
    virtual void holdWith(TDataSetHold *) {}
};
// The backup worker as safety copy.
std::unique_ptr<IDbSafetyCopy> MakeWorkerSafetyCopy(TDM &ADM);

// The program's start (stand-alone): the safety copies killed data-set updates
// kept in AWorkFolder go where the data set is whole at a newer version than
// the copy's and is the one that update made (its update is in place: the
// data set holds the token of the copy's record), or is still the one that
// update began from (its file made at the moment the record names, holding
// the token it held then: killed before its copy was put in place). A data
// set replaced from elsewhere meanwhile keeps the copy, which may be the only
// one left of what the update began from, as does a copy a failure box named.
// A successful update lets the copies of its database go itself, a data set's
// only where it began from the data set the killed update made (the same
// token) or began from (the same moment and token); the system database's stays for
// its next update, which puts it back first. The data set is read through an attachment of its
// own: no box, the data module's connection untouched.
void RemoveSafetyCopiesOfUpdated(TDM &ADM, const QString &AWorkFolder);
// The same for the data set of the data folder AFolder (Windows form or
// local) alone, through the work folder SystemDef.APPTEMP: every look at the
// folder (stand-alone), once what killed jobs left there is finished.
void RemoveSafetyCopiesOfDataSet(const QString &AFolder);

// One row of the form's list.
struct TDbUpdateRow {
    QString Version;  // "%d.%d.%d"
    QString Comment1;
    QString Status;   // "", "完了", "失敗", "ﾌｧｲﾙ不足"
    int Image = -1;   // -1 none, 0 done, 1 failed
};

class TDbUpdateGate : public QObject {
    Q_OBJECT
public:
    // ASafety: the safety copy (default: the backup worker).
    explicit TDbUpdateGate(TDM &ADM, std::unique_ptr<IDbSafetyCopy> ASafety = nullptr, QObject *AParent = nullptr);
    ~TDbUpdateGate() override;

    // The update steps known for the system database and for data sets
    // (both empty in this program).
    void SetUpdateLists(TArrayDbUpdateListRec ADefList, TArrayDbUpdateListRec AUserList);

    // Prepares for a database type (0 system, 1 data set) and version text;
    // an empty text reads the version from the database. A safety copy of the
    // system database that a killed update left gives the version instead:
    // the update restores it first.
    void DbUpdateInit(int ADbType, const QString &AVersionText);
    void DbUpdateInit(int ADbType) { DbUpdateInit(ADbType, QString()); }

    bool DataUpdateJikkoFlg() const { return m_jikko; }
    bool DataUpdateKekkaFlg() const { return m_kekka; }
    int DataConnectFlg() const { return m_verdict; }
    QString DBVersion() const { return m_version.text(); }
    int DbMajor() const { return m_version.Major; }
    int DbMinor() const { return m_version.Minor; }
    int DbRev() const { return m_version.Rev; }
    int DbType() const { return m_dbType; }
    TDbVersion3 NewestVersion() const { return m_newest; }

    // The form's texts for the type.
    QString Title() const;
    bool AgreeVisible() const { return m_dbType == 1; }
    const QList<TDbUpdateRow> &Rows() const { return m_rows; }
    // Comment2 of a row.
    QString Detail(int ARow) const;
    // Whether OK may be pressed: with the agree box (data set) only when ticked.
    bool OkEnabled(bool AAgreed) const { return !AgreeVisible() || AAgreed; }

    // The OK button: closes the connection, refuses while others use the
    // database, runs the update and reconnects. finished(modal result: 1 OK
    // on success, 4 retry otherwise). A second call while running does nothing.
    void Run();
    bool Running() const { return m_running; }
    // Whether the form may close now (not while a run goes).
    bool CanClose() const { return !m_running; }

    // The update itself (also without the form): finished run result 1 all
    // steps done, 0 a step failed and the database is as before, -1 nothing
    // done, or the backup, the restore or the put in place of the updated
    // copy failed; jikkouFinished(result).
    void DbUpdateJikkou();
    // Runs no step: for the system database makes sure it is connected and
    // answers 1, otherwise -1.
    int DbSilentUpdateJikkou();

    // The safety backup of the last run, in the run's own place in the work
    // folder (SystemDef.APPTEMP); kept there only when the restore from it or
    // the put in place of the updated copy failed.
    QString BackupFilePath() const { return m_backupFile; }
    const TErrInfomation &BackupRestoreErrInfo() const { return m_err; }
    // The failure message of the last run; names the safety backup when it
    // was kept because the restore from it failed.
    QString FailureText() const;
    bool BackupKept() const { return m_backupKept; }

    // Called as a run connects the database again after its end, for tests
    // that make that connect throw.
    static void SetReconnectHookForTests(std::function<void()> AHook);

signals:
    // A long step begins ("データ更新の準備中", "準備中、しばらくお待ちください…") or
    // ends (both empty).
    void busy(const QString &ACaption, const QString &AText);
    void rowChanged(int ARow);
    void stepProgress(int ADone, int ATotal);
    void jikkouFinished(int AResult);
    void finished(int AModalResult);

private:
    void readDbVersion();
    QString dbPath() const;
    void restoreLeftCopy();
    // Puts the safety copy back into the database, then AThen; a failure ends
    // the run, naming the copy when it is still on disk.
    void restoreSafetyCopy(std::function<void()> AThen);
    void beginSteps();
    void takeBackup();
    void updateOnCopy();
    void stepsInPlace();
    bool runSteps();
    void failPlace(const QString &AWork, int AError);
    bool takeHold();
    void endJikkou(int AResult);
    void afterRun(int AResult);
    void reconnect();

    TDM &m_dm;
    std::unique_ptr<IDbSafetyCopy> m_safety;
    TArrayDbUpdateListRec m_defList;
    TArrayDbUpdateListRec m_userList;
    int m_dbType = 0;
    bool m_jikko = false;
    bool m_kekka = false;
    int m_verdict = 0;
    TDbVersion3 m_version;
    TDbVersion3 m_newest = NewestKnownDbVersion;
    int m_start = -1;
    int m_end = -1;
    int m_backupSum = 0;
    QList<TDbUpdateRow> m_rows;
    bool m_running = false;
    bool m_inJikkou = false;
    bool m_backupKept = false;
    bool m_stepFailed = false;
    int m_lastResult = 0;
    QString m_backupFile;
    // The token of this run's safety record, written into the updated copy.
    QString m_updateToken;
    // The token of the data set this run began from (a data set's run on its
    // copy): the killed update's copies it drops are those of that update.
    QString m_beganFromToken;
    // The data set this run began from, read while held before its safety
    // copy is kept (a data set's run of a stand-alone installation): the
    // moment its file was made and the token it held. A killed update's copy
    // that began from the same one goes after this run too.
    QString m_beganFromCreated;
    QString m_beganFromHeld;
    // The run's place of its own for the safety backup (or the left place of
    // a killed update it restores first).
    std::unique_ptr<TWorkPlace> m_place;
    // The place of the system database's safety copy a killed update left.
    QString m_leftPlace;
    // A data set held from before its safety backup until its copy is in
    // place: another program neither writes into it nor is on it at the swap;
    // in the form's run until it is connected again (KeepPlacedAttached).
    std::unique_ptr<TDataSetHold> m_hold;
    TErrInfomation m_err;
};
