#pragma once
// What the selection dialog does with shared-server data and row locks
// without a window: the three services of the shared-area list (a row and
// its information-file keys, the share status of a shared folder), the lock
// of a client/server row as one conditional update, the decision of a click
// on the lock cell, the check that blocks the put-back of a merged data set
// with a damaged part, and the guard of the folder an assignment release
// deletes.
#include "database/DataSetStatus.h"
#include "datasets/DataListRecords.h"
#include "foundation/AccEnums.h"

#include <QString>
#include <QStringList>

#include <functional>

class TDM;
class TDataSentakuListCtl;

// ----------------------------------------------------- shared-area list

class TServerSentakuServices {
public:
    TServerSentakuServices(TDM &ADM, TDataSentakuListCtl &AList, TVqAppType AAppType);

    // Writes the shared-area row of AData (entry or branch) and, when that
    // succeeded and the folder holds the data set, its list name, update lock
    // and read-only flag into the folder's information file.
    bool UpdateSereverDataListRecord(const TDataListRec &AData);
    // The share status of a shared folder's information file.
    TVqKyoyuStatus GetKyouyuStatus(const QString &AKyoyuPath);
    // Writes vqksExec or vqksNone unless the file holds it already: 1 written,
    // 0 not (also for vqksError).
    int SetKyouyuStatus(const QString &AKyoyuPath, TVqKyoyuStatus AKyoyuStatus);

private:
    TDM &m_dm;
    TDataSentakuListCtl &m_list;
    TVqAppType m_appType;
};

// ------------------------------------------------------------ row lock

// The log-on code stored as a lock owner: the full operator code without
// its group part.
int LogonCode(int AOpCode, int AGroupId);

// Locks the own group's row REC of ATable for ALogonCode only while nobody
// holds it (DATALOCK=0 in the condition): true when this call took the lock.
// Two operators racing for one row: exactly one of them gets it. Database
// errors propagate.
bool LockDataListRow(TDM &ADM, const QString &ATable, int ARec, int ADataPlaceRec, int AGroupId, int ALogonCode);
// Releases the row when ALogonCode holds it (any holder with AForce); true
// when the row was changed.
bool UnlockDataListRow(TDM &ADM, const QString &ATable, int ARec, int ADataPlaceRec, int AGroupId, int ALogonCode,
                       bool AForce = false);
// The current holder (log-on code, 0 free; -1 no such row).
int DataListRowLock(TDM &ADM, const QString &ATable, int ARec, int ADataPlaceRec, int AGroupId);

// What a click on the lock cell does.
enum class TDataLockClick {
    Nothing,     // status 0: no data set
    Release,     // status 3 held by this operator
    RefuseOther, // status 3 held by another operator: the lock box
    Keep,        // a locked row whose status is 1 or 2: cells kept
    Lock,        // an unlocked row of status 1 to 3
    StatusBox,   // status above 3: the status box
};
// AStatus the folder's status, ACellLock the lock cell (column 20), AHolder
// the full operator code recorded with the status, AOwnCode SystemDef.OPCODE.
TDataLockClick DecideDataLockClick(int AStatus, int ACellLock, int AHolder, int AOwnCode);

// ------------------------------------------------------------ put-back

// Validates the local database of a folder: true when sound.
using TValidateProc = std::function<bool(const QString &ALocalFolder)>;

// Whether the put-back of AEntry must stop because a part is damaged: the
// entry's own database, then for a merged entry each branch (one already
// marked counts as broken without a check). Marks what it finds damaged.
struct TPutBackCheck {
    bool OwnDamaged = false;     // the entry's database failed
    bool BranchDamaged = false;  // a part of a merged entry is broken
    QList<int> NewlyDamaged;     // branch indexes marked by this check
    bool Blocked() const { return OwnDamaged || BranchDamaged; }
};
TPutBackCheck CheckPutBack(TDataSentakuRec &AEntry, const TValidateProc &AValidate);

// The lines of the put-back refusal of a merged data set with a damaged part.
QStringList PutBackBrokenLines();

// --------------------------------------------------------- release guard

// Whether the local working folder of a shared entry may be deleted by an
// assignment release: it must be the entry's own working folder ("%.4d" of
// Rec directly under the data root) and lie strictly below that root.
bool IsReleasableWorkFolder(const QString &AFolder, const TDataListRec &AEntry, const QString &ADataRoot);
