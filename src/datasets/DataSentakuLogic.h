#pragma once
// The data-selection dialog without widgets: its start options, the filter of
// the list by search conditions, the function-key captions and button states
// of the focused entry, the incremental search by code, the values of the
// grid's 21 columns and the two checks that decide whether a folder holds a
// usable data set.
#include "datasets/DataKensaku.h"
#include "datasets/DataListRecords.h"
#include "foundation/AccEnums.h"
#include "foundation/ListMessage.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class TDM;
struct TDataInfomationRec;

// Processing type ("SyoriType").
enum TdsProcType : std::uint8_t {
    dsptStartCall,
    dsptMainCall,
    dsptNendoKosinCall,
    dsptSeisyouCall,
    dsptConvertCall,
    dsptOnlySACall,
};

// --------------------------------------------------------------- options

class EDataSentakuError : public std::runtime_error {
public:
    explicit EDataSentakuError(const QString &AMessage) : std::runtime_error(AMessage.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

struct TDataSentakuOptions {
    TdsProcType ProcType = dsptStartCall;
    int FormStyle = 0;
    TDataKensakuRec OutKensaku; // JyokenUse 1 when "JyokenSet" was given
    bool ManualFree = false;
    int OnlySA_Syori = 0;       // 0 backup, 1 restore
    QString OnlySA_BackupPath;
};

// Reads the option lines into AOptions (ProcType kept when "SyoriType" is
// absent or not a number). AKensakuDefaults is what "JyokenSet" starts from.
// Raises EDataSentakuError for a processing type above 5.
void ParseDataSentakuOptions(const QStringList &ALines, const TDataKensakuRec &AKensakuDefaults,
                             TDataSentakuOptions &AOptions);

// Whether a form style keeps the dialog on top of other windows (0 to 2 are
// ordinary windows here).
constexpr bool DataSentakuStaysOnTop(int AFormStyle) { return AFormStyle < 0 || AFormStyle > 2; }

// ---------------------------------------------------------------- filter

// Whether an entry passes the search conditions' data kind, name, person,
// version and code.
bool DataSentakuFilterPass(const TDataKensakuRec &AJyoken, const TDataListRec &AEntry);
TDataSentakuRecDispArray FilterDataList(const TDataSentakuRecArray &AList, const TDataKensakuRec &AJyoken);

// Sort field of a grid column; any other column sorts by REC.
TVqSortField DataSentakuSortField(int ACol);

// ------------------------------------------------------------- grid rows

namespace dscol {
enum : int {
    Rec = 0, Gassan, ParentIndex, ChildIndex, DataVer, KyoyuLock, DataLockUser, UpdateLock, DataStatus, ReadOnly,
    NameBlank, No, Code, Cloud, Name, Nendo, Kikan, Folder, Version, Kyoyu, Key,
    Count
};
}

// One grid row: an entry or one of its branches.
struct TDataSentakuRow {
    TDataListRec Data;
    int ParentIndex = 0; // index into the entry list
    int ChildIndex = 0;  // index into the entry's branches; 0 for entries
    bool Branch = false;
    int UpdateBlocked = 0; // column 7: update lock, or 1 when a data update must run first
    int Damaged = 0;       // column 8
};

// Column captions (without the sort mark) and widths.
QString DataSentakuColumnCaption(int ACol);
int DataSentakuColumnWidth(int ACol);
// The value of a column; APPDATA is replaced by "~" in the folder.
QVariant DataSentakuColumnValue(const TDataSentakuRow &ARow, int ACol, const QString &AAppData);
// The folder as the grid shows it.
QString DataSentakuFolderText(const QString &APath, const QString &AAppData);
// 0 not shared, 1 shared and not fetched, 2 shared and fetched.
int DataSentakuKyoyuState(const TDataListRec &AData);

// --------------------------------------------------------- function keys

enum TdsKey : int { dskEsc, dskF1, dskF2, dskF3, dskF4, dskF5, dskF6, dskF7, dskF8, dskF12, dskCount };

struct TFuncKeyInput {
    TVqAppType AppType = vqatSA;
    TdsProcType ProcType = dsptStartCall;
    int SeihinKbn = 0;
    bool GridActive = false;   // the grid holds the focus
    // The focus went from the grid to the buttons over it by Tab and stays
    // among them: the buttons that act on the row stay as the grid has them.
    bool RowButtonFocused = false;
    bool GridHasRows = false;
    bool GridEnabled = true;
    bool BottomEnabled = true;
    bool Copy = false;         // a copy source is marked
    bool HasEntry = false;     // a row is focused
    TDataListRec Entry;        // its entry (a branch row: the branch)
    std::uint8_t ParentGassan = 0; // merge kind of a branch's data set
    bool Damaged = false;      // column 8 of the row
    bool CloudShareApplies = false;
    bool AutoBoxVisible = true;
    int KyoyuDataAutoCopy = 0;
    bool JyokenInUse = false;  // search conditions in force
};

struct TFuncKeyState {
    std::array<QString, dskCount> Captions;
    int FuncMode = 0;
    bool KyoyuDown = false; // "共有取得"
    bool KyoyuUp = false;   // "共有保管"
    bool Cloud = false;     // "ｸﾗｳﾄﾞ"
    bool Convert = false;   // "ﾃﾞｰﾀ移行"
    bool Search = true;     // "検索"
    bool SearchCancel = false; // "検索解除"
    bool PasteHint = false; // the grid hint asks for the paste target
};

// The bare prefix of a key ("ESC:", "F1:" .. "F12:").
QString DataSentakuKeyPrefix(int AKey);
// Whether a caption offers an operation.
bool DataSentakuKeyActive(const QString &ACaption, int AKey);
TFuncKeyState DecideDataSentakuKeys(const TFuncKeyInput &AIn);

// The grid's hint for an installation and processing type (empty for type 5).
QString DataSentakuGridHint(TVqAppType AAppType, TdsProcType AProcType, int ASeihinKbn = 0);

// ------------------------------------------------------ incremental search

class TIncSearchKey {
public:
    static constexpr int MaxLength = 8;
    // Takes a key press: AKey the Qt key, AText what it types, AKeypad
    // whether it came from the numeric pad. True when the key belongs to the
    // search (it is swallowed even when the key is already full).
    bool Press(int AKey, const QString &AText, bool AKeypad);
    const QString &Key() const { return m_key; }
    bool Empty() const { return m_key.isEmpty(); }
    void Clear()
    {
        m_key.clear();
        m_waitEnd = 0;
    }
    // Interval of the wait after a character: the first 500 ms, later ones 1000 ms.
    static int NextInterval(int ACurrent);

    // The search ends by what the operator did first, a key or the end of
    // the wait, in the keys' own times (QInputEvent::timestamp, 0 when a key
    // has none), however late the program gets to either.
    // A character pressed at ATime starts a wait of AInterval ms.
    void StartWait(quint64 ATime, int AInterval);
    // Whether the wait was over by ATime, the time of a later key.
    bool WaitOverAt(quint64 ATime) const { return m_waitEnd != 0 && ATime >= m_waitEnd; }
    // The wait ran out (its timer) with ARow focused before its jump and a
    // wait of AInterval ms: kept for a key pressed before that end.
    void WaitRanOut(int ARow, int AInterval);
    struct TTakenBack {
        int Row;      // focused before the wait's jump
        int Interval; // of the wait that ran out
    };
    // For the first key after the wait ran out, pressed at ATime: when it was
    // pressed before the wait's end, the search is open again with the key it
    // had; nothing when it came later or has no time. Either way the ended
    // wait is forgotten.
    std::optional<TTakenBack> TakeBackEnd(quint64 ATime);

private:
    QString m_key;
    quint64 m_waitStart = 0, m_waitEnd = 0; // of the running wait, 0 without one
    struct TRanOut {
        QString Key;
        int Row;
        int Interval;
        quint64 Start, End;
    };
    std::optional<TRanOut> m_ranOut;
};

// The row to focus for a key: from the row after AFocused to the last, then
// from the top to AFocused; -1 when no code starts with the key.
int FindCodeRow(const QStringList &ACodes, int AFocused, const QString &AKey);

// ------------------------------------------------------------ the checks

// The refused-status box of a data folder; "in use" carries the hint how to
// recover it. ARebuild: the status is a rebuild's, which has no value of its
// own in the information file (it sets the restore's), and the box says so.
inline const QString DataStatusRecoverHint =
    QStringLiteral("\r前回、異常終了した場合は情報ボタンを押してデータの状態を回復して下さい。");
TListMessage DataStatusMessage(const QString &APath, const TDataInfomationRec &AInfo, int AGroupId,
                               bool ARebuild = false);

class TDataSentakuChecks {
public:
    using TServerExists = std::function<bool(const QString &AFile)>;
    TDataSentakuChecks(TDM &ADM, TVqAppType AAppType, TdsProcType AProcType);

    // Server stand-in for tests; the data module's "FExist" otherwise.
    void setServerExists(TServerExists AProc) { m_serverExists = std::move(AProc); }

    // Status of the folder's information file (0 for a folder without
    // database in a stand-alone installation when ANeedData).
    int CheckDataStatus(const QString &APath, bool ANeedData, bool AShowMessage);
    // 1 there, 0 not there, -1 not usable, -2 empty path, -3 damaged.
    int CheckDataExists(const QString &APath);
    const TDataInfomationRec &InfoRec() const;

private:
    bool serverExists(const QString &AFile) const;
    TDM &m_dm;
    TVqAppType m_appType;
    TdsProcType m_procType;
    TServerExists m_serverExists;
    std::unique_ptr<TDataInfomationRec> m_info;
};

// The database file of a data folder.
QString DataSentakuDbFile(const QString &APath);
