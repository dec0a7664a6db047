#pragma once
// Special folders of the platform as local paths without a trailing
// separator. The answers are fit for PathMap::toLocal(), also after
// appending Windows-form parts ("\zembra\app").
//
// The common application-data root can be moved with env TV_COMMON_APPDATA
// (tests and the demo run in a temp folder); the others fall back to
// QStandardPaths. Env TV_USER_APPDATA, TV_DOCUMENTS, TV_DESKTOP,
// TV_PROGRAM_FILES, TV_SYSTEM_DIR and TV_PROGRAM_DIR override their folders
// the same way.
#include <QString>

namespace SpecialFolders {

// Folder shared by all users for application data (the "data root" parent).
QString commonAppData();
// The user's own application-data folder.
QString userAppData();
QString documents();
QString desktop();
// This user's own folder for temporary files, as every user has one on the
// system the program comes from. The shared one (env TEMP when it names an
// existing folder, else $TMPDIR, else /tmp) is taken as it is only when this
// user owns it and nobody else may enter it; otherwise "seisyou-UID" in it,
// made 0700, never a link or a folder another user owns or may write into
// (then a fresh "seisyou-UID-XXXXXX" for the process). Empty when none can be
// made.
QString temp();
// Where programs are installed ("/opt" by default).
QString programFiles();
// Stand-in for the Windows system folder ("/usr" by default): a folder that
// shell operations must never delete or write into.
QString system();
// Folder of the running program (env TV_PROGRAM_DIR overrides it).
QString programDir();
// Full path of the running program.
QString programFile();

} // namespace SpecialFolders
