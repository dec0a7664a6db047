#pragma once
// Records of the data-set lists of the system database (DATALIST,
// DATALIST_EX, CHILD_DATALIST, SERVERDATALIST, CHILD_SERVERDATALIST): one row
// (TDataListRec), a selectable entry with its branch rows (TDataSentakuRec),
// the display order of a grid, the enumerations of the lists, and the texts of
// the data-set states.
#include "database/DataSetStatus.h"
#include "foundation/AccEnums.h"
#include "platform/rtl/DateTime.h"

#include <QList>
#include <QString>

#include <cstdint>

// Sort key of a list read.
enum TVqSortField : std::uint8_t {
    vqsfCustom,   // the caller's own ORDER BY
    vqsfRec,
    vqsfName,
    vqsfNendo,
    vqsfKikan,
    vqsfPath,
    vqsfDataVer,
    vqsfDataCode,
};

// Which rows a list read returns.
enum TVqSelectType : std::uint8_t { vqstAll, vqstData, vqstNonData };

// Key of a single-row read.
enum TVqReadKey : std::uint8_t { vqrkRec, vqrkPath };

// A shared-server list from the stored rows or rebuilt from the drive's folders.
enum TVqKyoyuReadMode : std::uint8_t { vqrmDataBase, vqrmDir };

// What the list control works on.
enum TVqDataListMode : std::uint8_t { vqdlDataList, vqdlKyoyuList };

// DATA_STATUS of a list row: the database state, not the data-set state.
enum TVqDBStatus : std::uint8_t { vqdbOK, vqdbHason };

// Merge kinds (GASSAN).
inline constexpr std::uint8_t GassanNormal = 0;
inline constexpr std::uint8_t GassanMerged = 1;
inline constexpr std::uint8_t GassanMergedBranches = 2;
inline constexpr std::uint8_t GassanBranch = 10;
// True for the kinds that own branch data sets.
constexpr bool IsGassanParent(std::uint8_t AKind)
{
    return AKind == GassanMerged || AKind == GassanMergedBranches;
}

// List names of a shared-server area that holds no data set.
inline const QString FreeAreaName = QStringLiteral("空き領域");
inline const QString NewAreaName = QStringLiteral("新しい領域");
bool IsFreeAreaName(const QString &AName);

// One row of a data-set list.
struct TDataListRec {
    int Rec = 0;               // REC; in a stand-alone installation also the folder "%.4d"
    int RowNo = 0;             // ROWNO of a branch row; 0 in the main list
    int Group = 0;             // GROUPID
    QString DataCode;          // DATACODE
    QString DataListName;      // ENTTEXT; empty marks a free row
    QString Shougou;           // SHOUGOU
    int Nendo = 0;             // NENDO
    QString Kikan;             // period text of Kishu and Kimatu; never stored
    TDateTime Kishu;           // KISHU
    TDateTime Kimatu;          // KIMATU
    int NetDrive = 0;          // NETDRIVE: 1 when DataPath is a shared-server path
    QString DataPath;          // PASNAME
    QString LocalPath;         // local working-copy folder; never stored
    int DataKbn = 0;           // DATATYPE
    int CodeKbn = 0;           // CODETYPE
    int DataLock = 0;          // DATALOCK: log-on code of the lock holder
    int KyoyuLock = 0;         // KYOYULOCK: 1 while taken into a local working copy
    int Tanto = 0;             // TANTOU
    int VerMajor = 0;          // VER_MAJOR
    int VerMinor = 0;          // VER_MINOR1
    int VerRevision = 0;       // VER_MINOR2
    QString VerText;           // VER_TEXT
    int UpdateLock = 0;        // UPDATE_LOCK
    std::uint8_t GassanDataKbn = 0; // GASSAN
    QString Display_DataListName;
    TVqDBStatus Data_Status = vqdbOK; // DATA_STATUS
    QString Yobi1;
    QString Yobi2;
    QString Yobi3;
    int TempKey = 0;           // caller's work value
    QString TempWords;         // caller's work text
    TVqCloudShare CloudShare = vqcsUnUse; // CLOUD
    int ReadOnly = 0;          // READ_ONLY

    bool operator==(const TDataListRec &) const = default;
};

using TDataListArray = QList<TDataListRec>;
using PDataListRec = TDataListRec *;

// A selectable entry: its own row and its branch rows in the order read.
// ChildDataCnt always equals ChildData.size().
struct TDataSentakuRec {
    TDataListRec Data;
    int ChildDataCnt = 0;
    TDataListArray ChildData;

    bool operator==(const TDataSentakuRec &) const = default;
};

using TDataSentakuRecArray = QList<TDataSentakuRec>;
using PDataSentakuRec = TDataSentakuRec *;

// Position of an entry in the entry array: an array of these is the display
// order of a grid or of the list print.
struct TDataSentakuRecDisp {
    int Index = 0;
    bool operator==(const TDataSentakuRecDisp &) const = default;
};
using TDataSentakuRecDispArray = QList<TDataSentakuRecDisp>;

// The local working-copy folder of a row: DataPath without a trailing
// delimiter; for a shared row (NetDrive 1) the folder "%.4d" of Rec under the
// system-database folder, and for a branch its own folder name inside that.
// With ARequirePath an empty DataPath keeps the plain rule.
QString DataListRecToLocalPath(const TDataListRec &AData, bool ARequirePath = true);

// Display text of a data-set state (TVqDataStatus ordinal).
void GetDataStatusName(int AStatus, QString &AName);
QString GetDataStatusName(int AStatus);
