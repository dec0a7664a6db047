#pragma once
// "情報" of the selection window: the detail window of the focused row, and
// what its answers change: the display name, update lock and read-only mark
// in the data set, its information file and the list (the shared list as
// well), the cleared working status, and a rebuilt data set's row.
#include "datasets/DataSentakuSession.h"

class TDataSentakuDetail {
public:
    explicit TDataSentakuDetail(TDataSentakuSession &ASession) : S(ASession) {}
    void Run();

private:
    TDataSentakuSession &S;
};
