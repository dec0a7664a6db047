#pragma once
// Branch data sets of a merged data set: emptied copies of the merged data
// set kept in its sub-folders ("%.3d" without branch management, the branch
// code "%.2d" with it) and listed in CHILD_DATALIST under the merged data
// set's row. TGassanDataCtl reads the merge information, makes and removes
// branch data sets, brings them in line with the branch master and records
// the merge kind and count in the merged data set. Stand-alone installations
// only (local folders).
//
// The open data-set connection of the data module is borrowed for the parent
// and each branch; whatever data set was open before (and AccInf with it) is
// put back at the end of every operation. A database file is copied only
// while no connection of this process is attached to it.
#include "datasets/DataListRecords.h"
#include "database/DataSetStatus.h"
#include "foundation/AccEnums.h"
#include "foundation/AccMiscRecs.h"

#include <QList>
#include <QPair>
#include <QStringList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class TDM;
class TDataSentakuListCtl;
class TDataInfomation;
class QTemporaryDir;
namespace fb {
class Database;
class Transaction;
}

// The kind of a merge run: a structure check (masters only), a full merge,
// or a merge of the current year without past balances.
enum TVqGassanKbn : std::uint8_t { vqgkDataCheck, vqgkDataGassan, vqgkDataGassanTouki };

struct TGassanDataRec {
    int RecNo = 0;
    int RowNo = 0;
    QString DataPath;
    int SitenKanri = 0;
    int SitenCount = 0;
    bool operator==(const TGassanDataRec &) const = default;
};

struct TGassanChildDataRec {
    int RecNo = 0;
    int RowNo = 0;
    QString SCODE;
    QString DataPath;
    bool operator==(const TGassanChildDataRec &) const = default;
};
using TGassanChildDataArray = QList<TGassanChildDataRec>;

// Raised when no further branch folder number is free.
class EGassanFolderLimit : public std::runtime_error {
public:
    EGassanFolderLimit();
};

class TGassanDataCtl {
public:
    // Works on ADM, or on the application's data module DM when null.
    explicit TGassanDataCtl(TDM *ADM = nullptr);
    ~TGassanDataCtl();
    TGassanDataCtl(const TGassanDataCtl &) = delete;
    TGassanDataCtl &operator=(const TGassanDataCtl &) = delete;

    QString ParentAccDataPath() const { return FParentAccDataPath; }
    void setParentAccDataPath(const QString &AValue);
    int ParentDataRec() const { return FParentDataRec; }
    void setParentDataRec(int AValue);
    bool Prepare() const { return FPrepare; }
    // True reads the merge information again (also when it already was True).
    void setPrepare(bool AValue);

    const TGassanDataRec &GassanData() const { return FGassanData; }
    const TGassanChildDataArray &GassanChildData() const { return FGassanChildData; }
    const TGassanChildDataArray &GassanChildMaster() const { return FGassanChildMaster; }

    // Where the steps write their information line (the progress window).
    using TProgressProc = std::function<void(const QString &AText)>;
    void setProgressBox(TProgressProc AProc) { FProgressBox = std::move(AProc); }
    // Called before each clearing step with its number (tests inject faults).
    using TStepProc = std::function<void(int AStep)>;
    void setClearingStepProc(TStepProc AProc) { FClearingStepProc = std::move(AProc); }
    // Copies the parent's database file (default: the engine's copy, CopyLiveDataBase).
    using TCopyProc = std::function<bool(const QString &AFrom, const QString &ATo)>;
    void setCopyProc(TCopyProc AProc) { FCopyProc = std::move(AProc); }

    // Runs the statements on the open data set in another of its transactions
    // (null: the data module's IBTransactionDAT).
    void SetTransaction(fb::Transaction *ATransaction) { FTransaction = ATransaction; }

    bool GetChildDataList(const QString &ALocalPath, TDataListArray &AChildData);
    void SetGassanDataKbn(std::uint8_t AGassanDataKbn, int ACount);
    // Empties the branch data set at AChildPath (AddChildData's own step);
    // raises after reporting. On failure nothing of the clearing remains.
    void AccDataSyokika(const QString &AChildPath, const QString &AChildSCODE);
    bool ChildDataSaisakusei();
    bool ChildDataZenSakujyo();
    // Makes the branch in AFolder (or the next free number): the merged data
    // set's file copied and emptied in a stage beside the branch's folder
    // (foundation/FileReplace.h), which replaces the folder in one step, then
    // its list row; a row that cannot be written puts the folder back. The
    // folder-limit error passes on to the caller.
    bool AddChildData(const QString &AFolder);
    // Only a direct sub-folder of the parent named as a branch (two or three
    // digits) is ever deleted.
    bool DeleteChildData(const QString &AFolder);

    // ---------------------------------------------------------- merge back
    // Empties the open (merged) data set, or only branch ASCODE of it, before
    // a merge of kind AGassanKbn. Runs in the data set's transaction; starts
    // and commits it only when none is active. On failure it rolls back what
    // it started, puts the journal generators back, logs -101 and raises.
    bool DataGassanClear(const QString &ASCODE, TVqGassanKbn AGassanKbn);
    // Merges (or, with vqgkDataCheck, checks) the branch data set in folder
    // AAccPath under branch code ASCODE; ADataName names it in the log. True
    // when the run ended with status 1. Starts the data set's transaction
    // unless one is active and then commits only a run that ended with 1,
    // else rolls it back and puts the journal generators back; in a caller's
    // transaction it never ends it. The branch is always closed at the end.
    // An exception is logged (-120) after that and passes on.
    bool DataGassan(const QString &ASCODE, const QString &ADataName, const QString &AAccPath, TVqGassanKbn AGassanKbn);
    // Where the journal transfer shows its messages.
    void setMessageCtl(TProgressProc AProc) { FMessageCtl = std::move(AProc); }
    // Puts back the journal generators as the last clear found them; for a
    // caller that rolls back its own transaction after a clear.
    void RestoreGeneratorValues();
    int GassanStatus() const { return FStatus; }
    void setGassanStatus(int AValue) { FStatus = AValue; }
    const TCorvaneSyoriInfo &GassanInfo() const { return FSyoriInfo; }
    const TCorvaneSyoriLog &GassanLog() const { return FSyoriLog; }
    void ClearGassanLog();

    // The run's branch connection (read only; on a copy of the branch's file
    // when the engine is local) and its checks, each adding its
    // findings to the log and answering the status.
    void ConnectBranch(const QString &AAccPath);
    void DisconnectBranch();
    bool BranchConnected() const;
    int CheckDataVersion();
    int CheckDataTaikei();
    int ReadSitenList();
    const QStringList &GassanSitenList() const { return FGassanSitenList; }
    int GassanSitenKbn() const { return FGassanSitenKbn; }
    int GassanBumonKbn() const { return FGassanBumonKbn; }
    int GassanJigyoKbn() const { return FGassanJigyoKbn; }

    // "%.3d" of the highest numbered sub-folder plus AInc; empty when APath
    // does not exist. Raises EGassanFolderLimit above 999.
    static QString GetChildDirName(const QString &APath, int AInc);
    // Whether AName may name a branch folder.
    static bool IsBranchFolderName(const QString &AName);

private:
    void AddGassanLog();
    int GetGassanStatus() const;
    void logEntry(TVqStatusType AType, int ACode, const QString &AText);
    void ReadGassanData();
    void readChildRows(int ARec, std::uint8_t AKind, TDataSentakuRec &ASel);
    int IndexOfChildData(const QString &APath) const;
    int GetNextRowNo(int AInc) const;
    void progress(const QString &AText) const;
    void runClearing();
    int GassanBumon();
    int GassanKamoku();
    int GassanZandaka();
    int GassanKobetuGenka();
    int GassanSiwake();
    void warnDropped(const QString &AWhat, const QString &AUserCode, const QString &AHCODE, const QString &ABCODE,
                     const QString &AAmount);
    fb::Transaction &datTransaction() const;

    TDM &FDM;
    std::unique_ptr<TDataSentakuListCtl> FDataList;
    std::unique_ptr<TDataInfomation> FDataInfomation;
    bool FPrepare = false;
    QString FParentAccDataPath;
    QString FChildAccDataPath;
    QString FChildSCODE;
    int FKyoyuKbn = 0;
    QString FKyoyuParentAccDataPath;
    int FParentDataRec = 0;
    TVqZaimuDataType FParentZaimuDataType = vqztBasic;
    TGassanDataRec FGassanData;
    TGassanChildDataArray FGassanChildData;
    TGassanChildDataArray FGassanChildMaster;
    TDataListRec FSelData;
    TDataInfomationRec FSelDataInfo;
    TProgressProc FProgressBox;
    TStepProc FClearingStepProc;
    TCopyProc FCopyProc;
    TProgressProc FMessageCtl;
    fb::Transaction *FTransaction = nullptr;

    // Merge back.
    std::unique_ptr<fb::Database> FBunsanIBDatabase;
    std::unique_ptr<fb::Transaction> FBunsanIBTransaction;
    std::unique_ptr<QTemporaryDir> FWorkDir;
    QString FGassanAccPath;
    QString FGassanSCODE;
    TVqGassanKbn FGassanKbn = vqgkDataCheck;
    int FStatus = 0;
    TCorvaneSyoriInfo FSyoriInfo;
    TCorvaneSyoriLog FSyoriLog;
    int FGassanSitenKbn = 0;
    int FGassanBumonKbn = 0;
    int FGassanJigyoKbn = 0;
    QStringList FGassanSitenList;
    // Generator name and value before the last clear set it to 0.
    QList<QPair<QString, qint64>> FSavedGenerators;
};

// 0 "使用しない", 1 "損益科目", 2 "全科目", otherwise empty.
QString GetBumonKanriName(int AKbn);
