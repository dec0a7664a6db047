#pragma once
// F3 of a client-server selection window: take-out and bring-back of the
// focused data set (TTakeOutBringBack) with the window's save, restore and
// lock column.
#include "datasets/DataSentakuSession.h"

class TDataSentakuTakeOut {
public:
    explicit TDataSentakuTakeOut(TDataSentakuSession &ASession) : S(ASession) {}
    bool Run();

private:
    TDataSentakuSession &S;
};
