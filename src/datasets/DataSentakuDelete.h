#pragma once
// F5 of the selection window: deletes the focused data set (or branch data
// set) after the guards and the operator's agreement; the folder goes first
// and the row only when the folder is gone (TDataSetMaintenance).
#include "datasets/DataSentakuSession.h"

class TDataSentakuDelete {
public:
    explicit TDataSentakuDelete(TDataSentakuSession &ASession) : S(ASession) {}
    // AShowError: a row that could not be removed is reported.
    bool Run(bool AShowError);

private:
    TDataSentakuSession &S;
};
