#pragma once
// The embedded engine keeps its lock tables and sort files in folders named by
// the environment (FIREBIRD_LOCK, FIREBIRD_TMP). Tests and the demo point them
// at a private folder so they neither need the system's lock folder nor clash
// with a server or another process. Must run before the first Firebird call.
#include <QString>

namespace fb {

// Creates "lock" and "tmp" under dir and sets FIREBIRD_LOCK and FIREBIRD_TMP to
// them. Returns false when a folder cannot be made.
bool useEmbeddedTempEnvironment(const QString &dir);

} // namespace fb
