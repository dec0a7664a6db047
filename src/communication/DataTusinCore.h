#pragma once
// The widget-free core of the communication form: the member-server control
// requests and their answers, the area information of the last
// server-information answer, the package databases (backup for a send,
// checked restore of a receive), the comparison of data sets, the cloud
// records of a data set and the data-set list rows of the communication.
// The form wraps one instance and shows what it asks through the message
// sink and the hooks below.
//
// A receive is restored, checked as every restore, into a stage of its own
// beside the data set's database and put in place last by the stage's one
// commit once nobody is attached; the data set is only read until then.
#include "communication/TusinChannel.h"
#include "communication/TusinRequest.h"
#include "communication/TusinSettings.h"
#include "database/DataInfomation.h"
#include "database/DataSetStatus.h"
#include "datasets/DataListRecords.h"
#include "platform/rtl/DateTime.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>

class TDM;
class TBackupRestoreThread;
class IMyNumberStore;
class TWorkPlace;
struct TRestoreJob;

using TAreaTexts = std::array<QString, 10>;
// Texts of the area grid: ten rows, columns 0 "No." to 7 "バージョン".
using TAreaGrid = std::array<std::array<QString, 8>, 10>;

// How a step line of the progress window looks.
enum class TTusinStepState {
    Running, // blue, ticked, focused
    Waiting, // black
    Done,    // grey
};

// What the core asks of its window; every hook may stay empty.
struct TDataTusinHooks {
    // Hides the progress window before a failure message.
    std::function<void()> HideProgress;
    // Shows a line on the progress window.
    std::function<void(const QString &)> ProgressLine;
    // The agree dialog of the comparison: title, red heading, lines, agree
    // caption; true when the user agreed and pressed OK. Empty: refused.
    std::function<bool(const QString &ATitle, const QString &AHeading, const QStringList &ALines,
                       const QString &AAgree)>
        Agree;
    // Lets the user interface run while the worker is busy (every 300 ms);
    // empty: the core spins the Qt event loop itself.
    std::function<void(int AMs)> Wait;
    // A line of the step window: line 1..4, its text and state; line 0 is
    // the one line of the check window before a cloud receive.
    std::function<void(int ALine, const QString &AText, TTusinStepState AState)> StepLine;
    // Progress of a streaming step; answering false cancels the step (a
    // failure without a message of its own).
    std::function<bool(qint64 ADone, qint64 ATotal)> Progress;
};

class TDataTusinCore {
public:
    // Works on ADM, or on the application's data module DM when null.
    explicit TDataTusinCore(TDM *ADM = nullptr);
    ~TDataTusinCore();
    TDataTusinCore(const TDataTusinCore &) = delete;
    TDataTusinCore &operator=(const TDataTusinCore &) = delete;

    // ------------------------------------------------------------- state
    int FProcType = 0;       // below 20 relay, 20 and above cloud
    TTusinSettings Settings; // read at construction
    QString Sserial;         // from the settings
    QString Sfolder;
    QString fOpName, fPcName;   // Base64 parameters of operator and computer
    QString fOpNameM, fPcNameM; // the plain texts
    bool bRendou = false;
    QString Ftp_Add, Ftp_Pass;
    QString HIBPATHDAT; // data folder of a cloud process
    TAreaTexts Fol_Name, Data_Name, Kaikei_Nend, Sta_Kikan, Sta_Kikan2, End_Kikan, End_Kikan2, Up_Day,
        Up_Day2, Wp_Day, Dn_Day, Dn_Day2, Pas_Word, Data_Ver, Data_Share, Op_Name, Pc_Name;
    bool F5Enabled = true, F12Enabled = true;
    // The area grid of the relay dialogs and its focused row (0 to 9).
    TAreaGrid GridCells;
    int FocusedRow = 0;
    // 1: a relay send is followed by the management-compass step.
    int clsousin = 0;
    // The folder "receive" that the last receive for copying (kind 22)
    // filled in its own place in the work folder (SystemDef.APPTEMP); the
    // place stays until the next receive or the core's end. Empty: nothing
    // received.
    QString FJDPath;
    // Operator code right-justified in four characters.
    QString fOpCode;
    // The data set is to be disconnected when the form closes.
    bool DisConectyoyaku = false;
    bool FDatConnected = false;
    // Server time of the last stamp.
    QString sHizuke, sWHizuke;
    TDateTime tHizuke;
    // Merge settings, data version of the data set.
    QString gassanKb, gassanSu;
    int itDataVerMajor = 0, itDataVerMinor1 = 0, itDataVerMinor2 = 0;
    QStringList FMessageList;
    bool RestoreSW = false;
    // Entry name of the data set the process was started on.
    QString HENTTEXT;
    // Data-set list rows (the receive refreshes entry 0).
    TDataSentakuRecArray FAllSentakuListRec;
    int FSortType = 0, FSortRow = -1;
    int SyoriG = 0;
    TDataTusinHooks Hooks;
    // Makes the transport of a request (tests use the fake server's).
    std::function<std::unique_ptr<ITusinChannel>(const TTusinSettings &)> ChannelFactory;

    bool IsCloud() const { return FProcType >= 20; }
    // Folder the process works on: HIBPATHDAT (cloud) or SystemDef.IBPATHDAT.
    QString DataFolder() const;
    // The package password: the prefix of the settings and APassword.
    QString PackagePassword(const QString &APassword) const;

    // ------------------------------------------------- control requests
    // Fills fOpName/fPcName (and the plain texts) from the operator text and
    // the computer name.
    void SetIdentity(const QString &AOpText, const QString &APcName);
    // Sends ARequest. Raises ETusinConnectError (also for a value the wire
    // may not carry: nothing is sent then) or ETusinIoError.
    TTusinAnswer Request(const TTusinRequest &ARequest);
    // The information request of the process kind; fills Ftp_Add, Ftp_Pass
    // and the area arrays; true with result "000".
    bool fnServerInfo();
    // Parses a server-information answer into the fields (raises
    // ETusinIoError on a short answer; values read so far stay).
    QString ReadServerInfo(const TTusinAnswer &AAnswer);
    // Request 1731; connection failures are raised to the caller.
    bool fnCloudJyoutai(int AArea, int AShare);
    // The use stamp 1834 of the data set's area with the server time written
    // into CLOUD_TIME. False on any failure; the area is then released.
    bool fnJyusinKanryou();
    // Reads the server time of a 1834 answer (line 5) into sHizuke,
    // sWHizuke and tHizuke; false when it is not a valid time.
    bool ReadStampTime(const TTusinAnswer &AAnswer);

    // ------------------------------------------------- send and receive
    // Receives the package of an area over the data set: the focused relay
    // area (kinds below 20) or the data set's cloud area (21; 22 into the
    // receive folder). True: refused or failed (its message shown); the data
    // set is replaced only when it answers false. Raises the error of a
    // release request that cannot reach the server.
    bool fnDataJyusin();
    // Sends the data set's package into the focused relay area (kinds below
    // 20) or its cloud area. True: refused or failed (its message shown). A
    // cloud area stays in use by this computer until the server holds the
    // new package whole.
    bool fnDataSousin();
    // Sends the data set to the fixed relay folder of the process kind (7, 9:
    // "/01"; 3: "/02"; 5: "/03") under the second communication ID. True:
    // delivered and the completion accepted (the reverse of fnDataSousin).
    bool fnDataSousin2();
    // ---------------------------------------------- cloud-share operations
    // Results: 0 done, 1 not done (its message shown), 5 the area is in use
    // and the data set must first be sent back.
    int Cloud_Jyusin(const QString &APath, int ANinsyou, int ACopy);
    // Receives the area's data set into FJDPath for copying; 0 received,
    // 1 not (a failed receive leaves no half-received folder).
    int Cloud_Jyusin2(const QString &APath, int ANinsyou);
    int Cloud_Sousin(const QString &APath, const QString &ACaption, int ANinsyou);
    int Cloud_Kousin(const QString &APath);  // area state "1"
    int Cloud_Kousin2(const QString &APath); // area state "2"
    // Operator text and computer name of this workstation into the request
    // parameters.
    bool fnOpPcNameGet();
    // Connects the data set of the process and reads its company values.
    bool fnDatConnect();
    bool fnDatDisConnect();
    QString HCAPTION;
    // The computer name the requests carry (empty: the host name).
    QString ComputerName;

    // Receive step of a relay processing group: nothing to do.
    static bool fnGroupJyusin(int) { return false; }
    // The pause between the step lines (keeps the event loop running).
    void Pause();

    // ---------------------------------------------------- comparison
    bool fnDataSyougou(const QString &AProcName, const TDataInfomationRec &ASource, const TDataInfomationRec &ADest);
    bool fnDataSyougouPath(const QString &AProcName, const QString &AServerName, const QString &ADestPath,
                           const QString &ASourcePath);
    bool fnDataSyougouRec(const QString &AProcName, const TDataInfomationRec &ASource, const QString &ADestPath);
    static QString GetDataVerText(int AMajor, int AMinor);

    // ------------------------------------------- records of the data set
    bool fnGassanKbnRead();
    bool fnGassanKbnWrite();
    bool fnSyouninUmu();
    bool fnDataVerCloudLine(bool AReadVer);
    bool fnCloudTimeWrite(TDateTime ATime);
    static bool fnAtoSyori(int) { return true; }
    static bool fnSousinMaeCheck() { return true; }

    // ---------------------------------------------- package databases
    void WriteDataStatus(const QString &ADataPath, TVqDataStatus AStatus);
    // Backs the data set of the process up into ABackupFile (a file in the
    // send's own place in TEMP's "ComS").
    bool fnSousinBackup(bool AShowError, const QString &ABackupFile);
    // Checks the received backup ABackupFile (unpacked in the receive's own
    // place in TEMP's "ComR") and restores it, checked as every restore is,
    // into a stage of this receive beside the data set's database (the
    // restore's work copy, foundation/FileReplace.h); the data set itself is
    // only read until fnJyusinCommit. What killed jobs left in the data folder
    // is finished first. Process 22 restores into the fresh receive folder.
    bool fnJyusinRestore(bool AShowError, const QString &ABackupFile);
    // Puts the received database of a successful fnJyusinRestore in place of
    // the data set's in one step (refused while anybody is attached to it),
    // then brings its INI and list row up to date. Called last by the receive.
    bool fnJyusinCommit();
    // Drops a received database that was not committed, with its stage.
    void fnJyusinDiscard();
    QString BackupFileName() const;
    // Test hook: runs after the restore into the stage, before the commit
    // may run; returning false fails the restore.
    std::function<bool()> RestoreFault;
    // The My Number store the backup worker uses (null: the installed one).
    IMyNumberStore *MyNumberStore = nullptr;

    // ------------------------------------------------ data-set list rows
    int fnReadDataList();
    void UpdateDataListRecord(int AIndex);

private:
    int cloudState(const QString &APath, int AShare);
    // Ends an active transaction of the system database.
    void endDefTransaction();
    // The one line of the check window (line 0 of the step lines).
    void checkLine(bool ARunning);
    void refuseInUse(int AArea);
    std::unique_ptr<ITusinChannel> channel();
    bool runWorker(TBackupRestoreThread &AWorker);
    QString dataDatabaseName(const QString &AFolder) const;
    // The folder of the received database waiting for its commit; empty when
    // none waits.
    QString receivedFolder() const;

    // The place of the last receive in the work folder and the end of it:
    // its folder goes and FJDPath is cleared.
    void dropReceivePlace();

    // Lets a receive write into its received database before the commit.
    QString FWorkFolder;
    // The receive's place of its own in the work folder: the backup's copy
    // and, for kinds 4, 6, 10 and 22, the restored data set.
    std::unique_ptr<TWorkPlace> FReceivePlace;
    TDM &FDM;
    TDataInfomation FDataInfomation;
    // The received database waiting for its commit: the restore job over
    // the data set's database, whose stage holds it.
    std::unique_ptr<TRestoreJob> FCommit;
    QString FCommitTarget; // the data folder
    bool FCommitListRow = false;
};
