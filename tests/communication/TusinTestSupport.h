#pragma once
// Shared set-up of the communication tests: settings that point at the fake
// member server, a data module free core with a recorded message sink.
#include "FakeMemberServer.h"
#include "communication/TusinSettings.h"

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
