#pragma once
// The database administrator account that the in-use test of the data module
// logs on to the server's services with. The password is a setting of the
// installation (registry value "DbAdminPassword" under the maker's key of the
// product, HKEY_LOCAL_MACHINE) and falls back to the server installation's
// default. It is never written to a log, a message or a command line.
#include <QString>

inline const QString DbAdminUser = QStringLiteral("SYSDBA");
// The password a server installation of the product is set up with.
inline const QString DefaultDbAdminPassword = QStringLiteral("ravolunti");
// Name of the registry value that overrides the default.
inline const QString DbAdminPasswordValue = QStringLiteral("DbAdminPassword");

// The registry key of the setting: AppInfo.ComRegKey + "\" + AppInfo.RegKey.
QString DbAdminSettingsKey();
// The configured password, or DefaultDbAdminPassword when none is set.
QString DbAdminPassword();
