#pragma once
// The selection window's cloud share: the receive of a cloud-shared data set
// before it is copied or saved, the send back after a restore, and the
// settings button "ｸﾗｳﾄﾞ". Runs on the session; the settings form and its
// send are the window's (IDataSentakuUi).
#include "datasets/DataSentakuSession.h"

class TDataSentakuCloud {
public:
    explicit TDataSentakuCloud(TDataSentakuSession &ASession) : S(ASession) {}

    // A cloud-shared row brought up to date from its area; false: the
    // operation ends (shown).
    bool BringUpToDate(int ARow, const QString &AFolder);
    // A cloud-shared row sent back to its area; false when that failed (shown).
    bool SendBack(int ARow, const QString &AFolder);
    // "ｸﾗｳﾄﾞ": the settings form of the focused data set.
    void SettingsClick();

private:
    TDataSentakuSession &S;
};
