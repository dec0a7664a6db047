#pragma once
// The shared-server data areas dialog without widgets: the shared drives of
// the path mapping, the values of the area grid's 21 columns, the filter of
// the area list (search conditions of list type 1), the function keys of the
// focused row, and the guards on area names and on the folders an area
// operation may create, delete or paste into.
#include "datasets/DataKensaku.h"
#include "datasets/DataListRecords.h"
#include "datasets/DataSentakuLogic.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <cstdint>

// ---------------------------------------------------------------- drives

struct TShareDrive {
    QString Letter; // one letter, no colon
    QString Text;   // the drive box's item
    bool operator==(const TShareDrive &) const = default;
};
// The mapped drives whose folder "%s:\%s" (letter, AShareDir) exists, in
// letter order.
QList<TShareDrive> FindShareDrives(const QString &AShareDir);
// The share folder of a drive: "%s:\%s"; empty without a letter.
QString ShareFolderOf(const QString &ALetter, const QString &AShareDir);
// The drive box's single item when no shared drive was found.
QString NoShareDriveText(const QString &AShareDir);

// ------------------------------------------------------------ grid rows

// An area without data: its list name, trimmed, is empty or a free-area name.
bool IsAreaWithoutData(const TDataListRec &AData);

// One grid row: an entry or one of its branches. InUse is the folder's share
// status (1 while another installation has taken it).
struct TServerSentakuRow {
    TDataListRec Data;
    int ParentIndex = 0;
    int ChildIndex = 0;
    bool Branch = false;
    int GridNo = 0; // grid row + 1
    int InUse = 0;
};
// The value of a column (dscol numbering); the folder is shown as stored.
QVariant ServerSentakuColumnValue(const TServerSentakuRow &ARow, int ACol);
// Captions without the sort mark ("データ名  " keeps its two blanks) and the
// widths set at creation (0: the column keeps the view's default).
QString ServerSentakuColumnCaption(int ACol);
int ServerSentakuColumnWidth(int ACol);
// Sort field of a column tag; anything else sorts by record.
TVqSortField ServerSentakuSortField(int ACol);
// Whether a header click on the column sorts: code and name to version.
bool ServerSentakuSortable(int ACol);

// ---------------------------------------------------------------- filter

// The conditions in force with everything but key and sort emptied.
void ClearServerKensaku(TDataKensakuRec &ARec);
bool ServerSentakuFilterPass(const TDataKensakuRec &AJyoken, const TDataListRec &AEntry);
TDataSentakuRecDispArray ServerSentakuFilter(const TDataSentakuRecArray &AList, const TDataKensakuRec &AJyoken);

// --------------------------------------------------------- function keys

struct TServerKeyInput {
    bool GridActive = false;
    bool GridHasRows = false;
    bool GridEnabled = true;
    bool BottomEnabled = true;
    bool Copy = false;        // a copy source is marked
    bool HasDrive = false;    // a share folder is in use
    bool ListEmpty = true;    // the drive lists no area
    bool HasRow = false;      // a row is focused
    TVqCloudShare Cloud = vqcsUnUse;
    std::uint8_t Gassan = 0;
    bool NoData = false;      // an area without data
    bool InUse = false;       // column 5
    bool Damaged = false;
};

struct TServerKeyState {
    std::array<QString, dskCount> Captions;
    int FuncMode = 0;
    bool F12Enabled = true;
    QString GridHint; // empty: the grid keeps its hint
};

QString ServerSentakuSelectHint();
TServerKeyState DecideServerSentakuKeys(const TServerKeyInput &AIn);

// ----------------------------------------------------- names and folders

inline constexpr int ServerAreaNameMaxLength = 10;
inline constexpr int ServerAreaMax = 2000;
// The refusal text of a new area folder name (empty when fine): the name
// must be at most ten characters, not "." or "..", without separators or
// the characters an input of type 40 refuses.
QString CheckServerAreaName(const QString &AName);
// Whether AFolder is a folder directly under the share folder (the only
// folders an area deletion may remove).
bool IsServerAreaFolder(const QString &AShareFolder, const QString &AFolder);
