#pragma once
// The data-set list control: the one class through which the system reads
// and writes the data-set lists of the system database (DATALIST or, while a
// data place is chosen in a server installation, DATALIST_EX; CHILD_DATALIST
// for the branch data sets of a merged data set), mirrors the data areas of
// shared-server drives (SERVERDATALIST, CHILD_SERVERDATALIST), and moves a
// shared data set to and from its local working copy.
//
// Every user creates its own instance and sets AppType from the global
// AppType right after creation. All statements run on the system database's
// transaction DM->IBTransactionDEF: a read starts it when it is not active
// and commits only what it started.
//
// Rows belong to an operator group (SystemDef.GROUPID): every read, update,
// delete and renumbering touches only the rows of the own group (and of the
// chosen data place).
#include "datasets/DataListRecords.h"
#include "database/DataSetStatus.h"
#include "foundation/AccEnums.h"

#include <QString>
#include <QStringList>

#include <cstdint>

class TDM;

class TDataSentakuListCtl {
public:
    // Works on ADM, or on the application's data module DM when null.
    explicit TDataSentakuListCtl(TDM *ADM = nullptr);
    ~TDataSentakuListCtl();
    TDataSentakuListCtl(const TDataSentakuListCtl &) = delete;
    TDataSentakuListCtl &operator=(const TDataSentakuListCtl &) = delete;

    // ------------------------------------------------------------ properties
    TVqAppType AppType() const { return FAppType; }
    void setAppType(TVqAppType AValue) { FAppType = AValue; }
    // vqdlKyoyuList turns every data-set-list operation into a no-op and
    // enables ServerExecute.
    TVqDataListMode DataListMode() const { return FDataListMode; }
    void setDataListMode(TVqDataListMode AValue) { FDataListMode = AValue; }
    TVqSelectType SelectType() const { return FSelectType; }
    void setSelectType(TVqSelectType AValue) { FSelectType = AValue; }
    int SelectNendo() const { return FSelectNendo; }
    void setSelectNendo(int AValue) { FSelectNendo = AValue; }
    QString SelectShogo() const { return FSelectShogo; }
    void setSelectShogo(const QString &AValue) { FSelectShogo = AValue; }

    int ItemCount() const { return FItemCount; }
    int ItemChildCount() const { return FItemChildCount; }
    TDataSentakuRecArray &ItemList() { return FItemList; }
    const TDataSentakuRecArray &ItemList() const { return FItemList; }
    TDataListArray &ItemChildList() { return FItemChildList; }
    const TDataListArray &ItemChildList() const { return FItemChildList; }

    int DataPlaceRec() const { return FDataPlaceRec; }
    // Keeps the data place only for the server installation types and a value
    // above 0, which switches the list table to DATALIST_EX.
    void SetDataPlaceRec(int Value);
    QString DataListTableName() const { return FDataListTableNM; }
    // Whether the system database carries CLOUD (from 11.0.1) and READ_ONLY
    // (from 12.0.0); decided at construction from SystemDef.SystemDBVer*.
    bool HasCloudColumn() const { return FDB_V1101_CloudShare; }
    bool HasReadOnlyColumn() const { return FDB_V1200_ReadOnly; }

    // Lines of the last state message of a download or upload.
    const QStringList &MessageList() const { return FMessageList; }
    // Folder list of the folder look-ups.
    const QStringList &DirList() const { return FDirList; }

    // --------------------------------------------------- records and arrays
    // Clears a row for ADataPath (Nendo 1, the own group).
    void InitDataListRecord(TDataListRec &AData, const QString &ADataPath) const;
    // Takes a data folder's information into a row; keeps Rec, RowNo,
    // NetDrive, DataPath and GassanDataKbn of AData.
    void DataInfoRecToDataListRec(const TDataInfomationRec &AInfoRec, TDataListRec &AData) const;
    // The local-path rule applied to entry ARow of ItemList; empty outside.
    QString GetListItemLocalPath(int ARow) const;
    // "%.2d " and the list name for each branch row of the entry.
    static void SetChildData_DisplayDataListName(PDataSentakuRec AData);
    // Removes branch row ACIndex of the entry.
    static void DeleteChildData(PDataSentakuRec AData, int ACIndex);
    void Clear();
    // Copy of an entry / branch row; AResult stays as passed outside the range.
    void GetItem(int AIndex, TDataSentakuRec &AResult) const;
    void GetItemChild(int AIndex, TDataListRec &AResult) const;
    // Number of read branch rows whose Rec is ARec.
    int GetGassanChildCount(int ARec) const;

    // ----------------------------------------------------------------- reads
    // Reads the whole list into ItemList and the branch rows into
    // ItemChildList and each entry's ChildData. AKyoyuNozoku 1 (stand-alone
    // only) hides data sets taken into a local copy. AOrderText (vqsfCustom)
    // is an "ORDER BY" of list columns; anything else orders by REC.
    void Execute(int AKyoyuNozoku, TVqSortField ASortField, TVqSortType ASortType,
                 const QString &AOrderText = QString());
    // One row by Rec (and RowNo for a branch) or by DataPath; the caller sets
    // GassanDataKbn first (10 reads CHILD_DATALIST). By path a stand-alone
    // working copy resolves to the row of its shared path.
    void GetDataListRecord(TVqReadKey AReadKey, TDataListRec &AData, bool AErrorTrap);
    // Working-copy resolution used by the read by path.
    bool GetLocalPathToData(const QString &ALocalPath, TDataListRec &AData);
    // Reads the branch rows of one entry (stand-alone, merged kinds).
    void GetDataListChildRecord(TDataSentakuRec &ASelData, bool AErrorTrap);
    bool IsExistDataPath(const QString &APath);
    // REC of the own group's row with exactly that path; 0 when none.
    int GetRecNo(const QString &ADataPath);
    // True while no data set of any group is registered.
    bool IsDataListNameMitouroku();
    void LocalPathToDataListRecNo(const QString &ALocalPath, int &ARec);
    // Splits at "\" and finds the first part "DATA" or "CB_DATA" (any case):
    // the part after it is the data folder, the one after that a branch folder.
    static void LocalPathToDataDirName(const QString &ALocalPath, QString &ADirName, QString &AChildDirName);
    // Sub-folders (full paths) of the entry's DataPath / LocalPath.
    void DirChildDataList(PDataSentakuRec AData, QStringList &ADirList);
    void DirChildDataList_Local(PDataSentakuRec AData, QStringList &ADirList);

    // ---------------------------------------------------------------- writes
    // Client/server: adds AData as a new row and gives it its REC (kept even
    // when the insert fails).
    bool InsertDataListRecord(TDataListRec &AData, bool AErrorTrap);
    bool UpdateDataListRecord(const TDataListRec &AData, int AKyoyuDataNameUpdate, bool AErrorTrap);
    bool DeleteDataListRecord(const TDataListRec &AData, bool AErrorTrap);
    bool CopyDataListRecord(const QString &ACopyMotoPath, const QString &ACopySakiPath, int AKyoyu);
    // Client/server: closes the gaps in the own group's record numbers above
    // the data-list count, in one transaction; raises on error.
    void RestoreDataRecNo();
    // Highest REC of the group (and data place) plus AInc; 0 on error.
    int GetRecMax(int AInc);
    bool UpdateDataListChildRecord(const TDataListRec &AData, int AKyoyuDataNameUpdate, bool AErrorTrap);
    bool DeleteDataListChildRecord(const TDataListRec &AData, bool AErrorTrap);

    // Several list writes as one: while a batch is open the writers above
    // neither commit nor retain; CommitBatch makes all of them durable at
    // once, RollbackBatch undoes all of them. A transaction already running
    // is committed when the batch begins.
    void BeginBatch();
    void CommitBatch();
    void RollbackBatch();
    bool InBatch() const { return FBatch; }

    // ------------------------------------------------- shared-server lists
    void ServerExecute(TVqKyoyuReadMode AReadMode, const QString &AKyoyuPath, TVqSortField ASortField,
                       TVqSortType ASortType, const QString &AOrderText = QString());
    bool UpdateServerDataListRecord(TDataListRec &AData, int AKyoyuDataNameUpdate, bool AErrorTrap);
    bool UpdateServerDataListChildRecord(TDataListRec &AData, int AKyoyuDataNameUpdate, bool AErrorTrap);
    bool DeleteServerDataListChildRecord(const TDataListRec &AData, bool AErrorTrap);
    // "sv%.4d" after the highest area folder of the drive (and after any
    // folder of that name already on the drive); "sv0001" on any error.
    QString GetServerMaxDirName(const QString &APath, int AInc);

    // ----------------------------------------------- shared data transfer
    bool ConvLocalPathToSharePath(const QString &ALocalPath, QString &AKyoyuPath, int &ANetDrive,
                                  int &AKyoyuLock);
    bool GetLocalPathToDataListRec(const QString &ALocalPath, TDataSentakuRec &ADataList);
    void GetSharePathToLocalPath(const QString &AKyoyuPath, std::uint8_t AGassanDataKbn, QString &ALocalPath);
    // 1 done, 0 not done, -1 refused (in use by another operator, or damaged).
    int DataDownLoad(TDataSentakuRec &AData, int ASilent);
    int DataUpLoad(TDataSentakuRec &AData, int ASilent);

    TDM &dataModule() const { return FDM; }

private:
    // The state message of a download or upload (and of an unreachable server).
    void showStateMessage(const TDataSentakuRec &AData, const TDataInfomationRec &AInfo, const QString &ACaption);
    void showServerUnreachable(const TDataSentakuRec &AData);
    bool downloadBranches(TDataSentakuRec &AData, int ASilent);
    bool uploadBranches(TDataSentakuRec &AData);

    TDM &FDM;
    TVqAppType FAppType = vqatSA;
    TVqDataListMode FDataListMode = vqdlDataList;
    QStringList FMessageList;
    int FItemCount = 0;
    TDataSentakuRecArray FItemList;
    int FItemChildCount = 0;
    TDataListArray FItemChildList;
    TVqSelectType FSelectType = vqstAll;
    int FSelectNendo = 0;
    QString FSelectShogo;
    QStringList FDirList;
    int FDataPlaceRec = 0;
    QString FDataListTableNM;
    bool FDB_V1101_CloudShare = false;
    bool FDB_V1200_ReadOnly = false;
    bool FBatch = false;
};
