#pragma once
// The backup worker's My Number store, kept by TMyNumberIO: encrypted values
// in the data set's settings, the audit log in MYNUMBER_LOG. The program
// installs one instance with setMyNumberStore.
#include "database/MyNumberStore.h"

class TDM;

class TMyNumberIOStore : public IMyNumberStore {
public:
    TMyNumberIOStore();
    explicit TMyNumberIOStore(TDM &ADM);

    // The password is handed over for the password question only; the
    // number itself is never read out.
    bool ReadInfo(const QString &AHostName, const QString &ADataPath, int &AUseKbn, QString &APassword) override;
    bool IsPasswordAuth(const QString &APassword) override;
    bool AddLog(const QString &AHostName, const QString &ADataPath, int AState, const QString &ASenderName) override;
    bool ReadLog(const QString &AHostName, const QString &ADataPath, TMyNumberLog &ALog) override;
    bool StripValues(const QString &AHostName, const QString &ADataPath, const QString &ASenderName) override;
    bool MergeLog(const QString &AHostName, const QString &ADataPath, const TMyNumberLog &ALog) override;

private:
    TDM &FDM;
};
