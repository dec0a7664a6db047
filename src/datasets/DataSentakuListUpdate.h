#pragma once
// "更新" of the selection window: every row read again from its folder, one
// row per step of a cancellable progress window (a client-server list is
// read from the server first).
#include "datasets/DataSentakuSession.h"

class TDataSentakuListUpdate {
public:
    explicit TDataSentakuListUpdate(TDataSentakuSession &ASession) : S(ASession) {}
    // The button: asks first (refused while the list does not answer).
    void AskAndRun();
    void Run();

private:
    TDataSentakuSession &S;
};
