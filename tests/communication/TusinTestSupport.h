#pragma once
// Shared set-up of the communication tests: settings that point at the fake
// member server, a data module free core with a recorded message sink.
#include "FakeMemberServer.h"
#include "communication/TusinSettings.h"
#include "database/MyNumberStore.h"

inline TTusinSettings FakeSettings(const tvtest::FakeMemberServer &AServer)
{
    TTusinSettings s;
    s.Host = AServer.host();
    s.Port = AServer.httpPort();
    s.Sserial = QStringLiteral("S1234");
    s.CaFile = AServer.caFile();
    s.FtpPort = AServer.ftpPort();
    s.ConnectTimeoutMs = 5000;
    s.ReadTimeoutMs = 3000;
    s.PackagePrefix = QStringLiteral("Pc0Xy9");
    return s;
}

// A data set without My Number values.
class NoMyNumberStore : public IMyNumberStore {
public:
    bool ReadInfo(const QString &, const QString &, int &AUseKbn, QString &APassword) override
    {
        AUseKbn = 0;
        APassword.clear();
        return true;
    }
    bool IsPasswordAuth(const QString &) override { return true; }
    bool AddLog(const QString &, const QString &, int, const QString &) override { return true; }
    bool ReadLog(const QString &, const QString &, TMyNumberLog &) override { return true; }
    bool StripValues(const QString &, const QString &, const QString &) override { return true; }
    bool MergeLog(const QString &, const QString &, const TMyNumberLog &) override { return true; }
};
