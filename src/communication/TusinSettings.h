#pragma once
// Settings of the member-server link, kept in the registry store beside the
// database administrator's password (HKEY_LOCAL_MACHINE, the product key).
// Every value falls back to the default the member server expects. The
// package-password prefix is a secret: it is never logged or shown.
#include <QString>

enum class TTusinFtpTls {
    Try,      // explicit TLS when the server offers it (verified then)
    Required, // no transfer without TLS
};

struct TTusinSettings {
    QString Host;          // member server; empty: no request is made
    int Port = 443;
    QString Sserial;       // member serial
    QString Sfolder;       // member folder
    QString CaFile;        // extra CA bundle; empty: the system's
    int FtpPort = 21;
    TTusinFtpTls FtpTls = TTusinFtpTls::Try;
    int ConnectTimeoutMs = 100000;
    int ReadTimeoutMs = 500000;
    QString PackagePrefix;  // the fixed first part of a package password
    int StepPauseMs = 480;  // pause between the lines of a send or receive
};

// Registry value names.
namespace TusinSettingNames {
inline const QString Host = QStringLiteral("TusinHost");
inline const QString Port = QStringLiteral("TusinPort");
inline const QString Sserial = QStringLiteral("TusinSerial");
inline const QString Sfolder = QStringLiteral("TusinFolder");
inline const QString CaFile = QStringLiteral("TusinCaFile");
inline const QString FtpPort = QStringLiteral("TusinFtpPort");
inline const QString FtpTls = QStringLiteral("TusinFtpTls"); // "try" or "required"
inline const QString ConnectTimeout = QStringLiteral("TusinConnectTimeout");
inline const QString ReadTimeout = QStringLiteral("TusinReadTimeout");
inline const QString PackagePrefix = QStringLiteral("TusinPackagePrefix");
inline const QString StepPause = QStringLiteral("TusinStepPause");
} // namespace TusinSettingNames

// The prefix every installation uses unless a setting names another.
QString DefaultPackagePrefix();

// Reads the settings; missing or invalid values take their defaults.
TTusinSettings ReadTusinSettings();
// Writes every value (installers and tests).
bool WriteTusinSettings(const TTusinSettings &ASettings);
