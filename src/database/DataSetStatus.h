#pragma once
// What the data module needs of the data-set information object and of the
// data-set list when it connects and disconnects a data set. Both live in
// higher layers that themselves use the data module, so the data module only
// knows these interfaces; the application registers the real ones at start-up
// (and tests register recorders). Without a registered service the data
// module skips the step that needs it.
#include "foundation/AccEnums.h"

#include <QDate>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

// Status of a data set: the STATUS key of the data folder's information file
// and DATA_STATUS of the data-set lists.
enum TVqDataStatus : int {
    vqdsError,
    vqdsNone,  // free
    vqdsExec,  // in use
    vqdsLock,
    vqdsBack,
    vqdsRest,
    vqdsCopy,
    vqdsPaste,
    vqdsDelete,
    vqdsInit,
    vqdsHason, // damaged
};

// Share state of a shared-server copy.
enum TVqKyoyuStatus : int { vqksError, vqksNone, vqksExec };

// Status and identity of one data set, as the information object keeps them.
struct TDataInfomationRec {
    TVqDataStatus Status = vqdsNone;
    int OpCode = 0;
    QString OpName;
    TVqKyoyuStatus KyoyuStatus = vqksNone;
    int KyoyuOpCode = 0;
    QString KyoyuOpName;
    int UpdateLock = 0;
    int ReadOnly = 0;
    QString DataListName;
    QString Code;
    int DataKbn = 0;
    int CodeKbn = 0;
    QString Shougou;
    QString Kana;
    int Nendo = 0;
    QString Kishu;  // "yyyy/mm/dd"
    QString Kimatu; // "yyyy/mm/dd"
    int Tanto = 0;
    int SitenKanri = 0;
    int SitenCnt = 0;
    int BumonKanri = 0;
    int BumonCnt = 0;
    int Siwake = 0;
    int TotalSiwake = 0;
    int VerMajor = 0;
    int VerMinor = 0;
    int VerRevision = 0;
    QString VerText;
    std::uint8_t GassanDataKbn = 0;
    int UseMyNumberKbn = 0;
    TVqCloudShare CloudShare = vqcsUnUse;

    bool operator==(const TDataInfomationRec &) const = default;
};

// The part of the information object the data module calls.
class IDataSetInfoService {
public:
    virtual ~IDataSetInfoService() = default;
    // Fills ARec from the data set open in the data module (cleared first);
    // false when it cannot be read.
    virtual bool ReadOpenDataInfo(TDataInfomationRec &ARec) = 0;
    // Writes ARec into the information file of the data folder ADataPath
    // (stand-alone installations only).
    virtual bool WriteIniFile(const QString &ADataPath, const TDataInfomationRec &ARec) = 0;
};

// The fields of a data-set list row that the data module brings up to date
// when it disconnects a data set.
struct TDataListRowUpdate {
    int Group = 0;
    QString DataCode;
    bool ReplaceListName = false; // DataListName is written only when set
    QString DataListName;
    QString Shougou;
    int Nendo = 0;
    QDate Kishu;
    QDate Kimatu;
    int DataKbn = 0;
    int CodeKbn = 0;
    int Tanto = 0;
    int VerMajor = 0;
    int VerMinor = 0;
    int VerRevision = 0;
    QString VerText;
    std::uint8_t GassanDataKbn = 0;
    TVqCloudShare CloudShare = vqcsUnUse;

    bool operator==(const TDataListRowUpdate &) const = default;
};

// The data-set list control, one per use.
class IDataListCtl {
public:
    virtual ~IDataListCtl() = default;
    virtual void SetAppType(TVqAppType AAppType) = 0;
    virtual void SetDataPlaceRec(int ADataPlaceRec) = 0;
    // Reads the row of ADataPath (the merge kind selects the list table),
    // overwrites the fields of AUpdate and writes it back; errors are shown
    // by the control. True when the row was written.
    virtual bool UpdateDataListRow(const QString &ADataPath, const TDataListRowUpdate &AUpdate) = 0;
};

using TDataListCtlFactory = std::function<std::unique_ptr<IDataListCtl>()>;

// The registered information service (not owned); nullptr when none.
IDataSetInfoService *dataSetInfoService();
// Registers a service (nullptr removes it); answers the previous one.
IDataSetInfoService *setDataSetInfoService(IDataSetInfoService *AService);

// The registered list-control factory; empty when none.
const TDataListCtlFactory &dataListCtlFactory();
void setDataListCtlFactory(TDataListCtlFactory AFactory);

// "yyyy/mm/dd" (or "yyyy/m/d") to a date; an invalid date for anything else.
QDate DataInfoDateToDate(const QString &AText);
