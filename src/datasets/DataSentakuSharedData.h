#pragma once
// The selection window's shared-server data: fetch ("共有取得") and put back
// ("共有保管") of a shared data set, assigning a shared area to an empty row,
// the release of an assignment (F4), the fetched mark, and the data lock
// column "鍵" of a client-server list. Runs on the session; asks and reports
// through the message sink.
#include "datasets/DataSentakuSession.h"

class TDataSentakuSharedData {
public:
    explicit TDataSentakuSharedData(TDataSentakuSession &ASession) : S(ASession) {}

    // Fetch and put back of the focused entry (ASilent 1: without asking);
    // the list control's result (1 done).
    int Get(int ASilent);
    int Put(int ASilent);
    // A shared data set not fetched here is fetched and put back, so its
    // working folder is up to date; false when that failed.
    bool RefreshFetched();
    // Marks the entry and its branches fetched (1) or not (0).
    void SetLock(int AFetched, TDataSentakuRec &AEntry);
    // F4: removes the working folder and the assignment of the focused shared row.
    bool Release();
    // "共有取得": fetches a shared row, or assigns a shared area to an empty row.
    void DownClick();
    // "共有保管".
    void UpClick();
    // A fetched shared data set that a paste or restore overwrote goes back
    // to its shared area at once and stays fetched by this operator.
    void PutBackFetched(int ARow);

    // The lock column: false when the row could not be locked.
    bool SetDataLockCell(int ARow, int ALock, int AUser);
    void DataLockCellClick(int ARow);

private:
    // The download (AUp false) or upload of list entry AListIndex behind the
    // progress window; the list control's result.
    int runTransfer(int AListIndex, int ASilent, bool AUp);

    TDataSentakuSession &S;
};
