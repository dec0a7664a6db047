#pragma once
// The connection settings file of the data root (SystemDef.APPINI): where the
// system database lives and how to log on to it, one section per connection
// type ("LOCAL", "SERVER", "SBC"), and the type last chosen at log-on. UTF-16
// little-endian with a byte-order mark. Every user of the installation's
// group reads and writes it and nobody else (mode 0660, the group of the
// folder), since it holds the database password; it is written only when a
// setting changes, or anew as it is when it is found with another mode or
// group (readable by others, as an installer may leave it).
#include "foundation/AccEnums.h"
#include <QString>

namespace AppIniSettings {

// Section of a connection type: 0 "LOCAL", 1 "SERVER", 2 "SBC", else "LOCAL".
QString SectionName(int AConType);

// The database user and password used when nothing else says otherwise:
// "AppInfo.ini" [Database] User / Password beside the program, defaults
// "TAVREL" / "wendor".
QString DefaultDbUser(const QString &AAppInfoFolder = QString());
QString DefaultDbPassword(const QString &AAppInfoFolder = QString());

// AInit 1: writes the defaults (APPLICATION, LOCAL from SystemDef, an empty
// SERVER; the old DATABASE and MAINFORM sections go). Otherwise writes the
// section of AppType from SystemDef. Raises EIniFileException when the file
// cannot be written.
bool MakeLocalIniFile(int AInit);
// Reads the section of AConType into SystemDef; answers 1.
int GetDataBaseInfoIniFile(int AConType);
// CONNECT of APPLICATION (0 when missing or not a number; 0 unless SeihinKbn is 0).
int GetConStateIniFile();
// Writes CONNECT for 0, 1 or 2 (SeihinKbn 0 only); anything else writes nothing.
void SetConStateIniFile(int AValue);

// Start-up: gives a file found readable by others or not the group's to write
// the group's mode and group (written anew, as it is), writes the defaults
// when the file is missing or "LOCAL" is empty, then reads "LOCAL" by the
// start-up rules (GOGLOBAL/GROUP "yes" in any case,
// SYSDIR with "/" turned into "\", values kept as written) and sets the
// stand-alone values (no host, GROUPID 10000). Raises EIniFileException when
// the file is there but cannot be read, or cannot be written.
void ReadStartupSettings();

} // namespace AppIniSettings
