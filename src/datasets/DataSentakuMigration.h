#pragma once
// "ﾃﾞｰﾀ移行" of the selection window: the checks before the migration of the
// focused data set and its run (TDataConvertSequence) with the window's
// converter run, status, lock column and shared put-back.
#include "datasets/DataSentakuSession.h"

class TDataSentakuMigration {
public:
    explicit TDataSentakuMigration(TDataSentakuSession &ASession) : S(ASession) {}
    void Run();

private:
    TDataSentakuSession &S;
};
