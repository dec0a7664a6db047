#pragma once
// The end of the engine's lock of a database for a physical backup that a
// killed copy left behind. The same call runs in the program and in the
// restore helper (the look's bounded call, "--end-backup").
#include "platform/fb/Database.h"

#include <QString>

namespace fb {

// Attaches to the local database ALocalFile as AParams say and ends its lock
// for backup when its header or its files list (a kill while the end
// commits leaves the header back to normal and the list still locked) still
// has it. True when it was locked. Throws fb::Error.
bool EndLeftBackupLock(const ConnectParams &AParams, const QString &ALocalFile);

} // namespace fb
