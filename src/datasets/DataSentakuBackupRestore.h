#pragma once
// F6 and F7 of the selection window: saves the focused data set into a
// folder, or restores a saved data set onto the focused row (the work runs in
// TDataSetMaintenance). A shared data set is brought up to date first; a
// cloud-shared one is received before a save and sent back after a restore.
#include "datasets/DataSentakuSession.h"

class TDataSentakuBackupRestore {
public:
    explicit TDataSentakuBackupRestore(TDataSentakuSession &ASession) : S(ASession) {}
    // An empty folder asks with the chooser: 1 done, -1 failed or refused,
    // 0 nothing done.
    int Backup(const QString &AFolder);
    int Restore(const QString &AFolder, bool ACloudRestore);

private:
    TDataSentakuSession &S;
};
