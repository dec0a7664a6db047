#pragma once
// F2 of the selection window: the first press marks the focused data set as
// the copy source, the next pastes it onto the focused row (the copy itself
// runs in TDataSetMaintenance). Every ending of a paste gives the source its
// status back.
#include "datasets/DataSentakuSession.h"

class TDataSentakuCopyPaste {
public:
    explicit TDataSentakuCopyPaste(TDataSentakuSession &ASession) : S(ASession) {}
    // True when the source was marked or the paste done.
    bool Run();

private:
    TDataSentakuSession &S;
};
