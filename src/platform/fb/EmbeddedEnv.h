#pragma once
// The embedded engine keeps its lock tables and sort files in folders named by
// the environment (FIREBIRD_LOCK, FIREBIRD_TMP) and reads its settings from
// firebird.conf in its root folder (FIREBIRD). Tests and the demo point the
// folders at a private place so they neither need the system's lock folder nor
// clash with a server or another process. The program and the tests give the
// engine a root of their own whose firebird.conf takes the installed settings
// and adds the program's memory limit; the installed files stay untouched.
// The program's root is "seisyou/firebird" in the user's cache folder
// (app/SeisyouMain.cpp), kept when FIREBIRD names one already.
// Everything here must run before the first Firebird call of the process.
#include <QString>

namespace fb {

// In-memory share of the engine's sorts (the index builds of a restore, large
// ORDER BY and GROUP BY); the rest goes to files in FIREBIRD_TMP. The engine's
// own default, 64 MiB, would be held by this process on top of its page cache.
inline constexpr qint64 EngineTempCacheLimit = 16 * 1024 * 1024;

// Page cache of a database without its own setting, in the private
// environment below.
inline constexpr int ShortLivedEngineCachePages = 256;

// The installed engine's root folder (the one holding its firebird.conf), as
// found when the program was built.
QString installedEngineRoot();

// Makes dir the engine's root for this process and the tools it starts
// (FIREBIRD): its firebird.conf includes the installed one and adds
// TempCacheLimit unless the installed file sets it, then moreSettings (whole
// lines); the other files of the installed root are linked into dir. Nothing
// is done, and true answered, when FIREBIRD is set already (a root the administrator chose). False, with
// FIREBIRD left unset, when installedRoot holds no firebird.conf or dir cannot
// be prepared.
bool useEngineRoot(const QString &dir, const QString &installedRoot = installedEngineRoot(),
                   const QByteArray &moreSettings = {});

// Creates "lock" and "tmp" under dir and sets FIREBIRD_LOCK and FIREBIRD_TMP to
// them; "root" under dir becomes the engine's root (useEngineRoot). Returns
// false when the lock or tmp folder cannot be made.
bool useEmbeddedTempEnvironment(const QString &dir);

} // namespace fb
