#pragma once
// Guarded file operations on Windows-form (or local) paths: deleting, copying
// and moving files and folder trees the way the desktop shell does it,
// without asking, but never on a drive root or the system folder.
#include "foundation/FileReplace.h"

#include <QString>
#include <QStringList>

#include <functional>

// Shell operation codes.
enum TShFileOperation : int {
    shfoMove = 1,
    shfoCopy = 2,
    shfoDelete = 3,
    shfoRename = 4,
};

// False for a blank path, the system folder (any letter case) and a bare
// drive root ("X:" or "X:\" for every letter, the local root "/" too).
bool IsOperablePath(const QString &APath);

// Whole folders are deleted only inside the installation's data folders:
// the data root (the common application-data folder plus the product's home
// folder, and SystemDef.APPDATA), the system database's folder
// (SystemDef.IBPATHDEF), the program's temporary and work folders
// (SystemDef.APPTEMP, TempWorkFolder's "ComS" and "ComR", the user's product folder
// SystemDef.USER), the shared-server areas of every mapped drive (the share,
// server data and server temporary folders below it) and the folders given to
// SetDeletableRoots (Windows form or local). Both sides are compared after
// mapping and resolving links and "..": a root itself, or a folder holding
// one, never goes.
void SetDeletableRoots(const QStringList &AFolders);
QStringList DeletableRoots(); // the real local paths of the roots that exist
bool IsDeletableFolder(const QString &AFolder);

// The one way the program removes a folder with everything in it (Windows
// form or local). Nothing there, or a file or a link (removed alone), is no
// folder tree. A folder outside the data folders is refused: the refusal is
// written to the log "FileOperation.log" and, with AShowRefusal, shown as
// "データの保存先の外にあるフォルダは削除できません。<%s> ". A name whose local
// form is not absolute (a drive without a mapping, a relative name) is refused
// the same way whether or not anything is there; a blank name is refused with
// the log line alone. True when nothing is left under the name.
// The folder deleted is the one checked: it is opened from the root without
// following a link and must still be the same folder; below it nothing is
// reached through a link, and a link found in place of a folder goes alone.
bool RemoveFolderTree(const QString &AFolder, bool AShowRefusal = true);
// Tests: called with a folder's local path after the check and before the
// folder is opened to be emptied (the top folder, then each folder in it);
// an empty function turns it off.
void SetRemoveFolderTreeHookForTests(std::function<void(const QString &AFolder)> AHook);
// Removes a folder a replacement made for itself under a work name of its own
// (IsReplaceWorkName; any other name is refused) in the same way, wherever it
// lies: such a folder may stand beside any file that is replaced. ALocal is a
// local path. True when nothing is left under the name.
bool RemoveOwnWorkFolder(const QString &ALocal);

// Moves the file or folder ALocal (an absolute local path) into the user's
// trash: the freedesktop one of the user's data folder ($XDG_DATA_HOME/Trash,
// else ~/.local/share/Trash), made with its "files" and "info" when missing,
// with the ".trashinfo" that lets the desktop's trash list it and put it
// back. False, and nothing moved, when that trash cannot be made or the file
// lies on another file system: the caller then deletes as where there is no
// recycle bin. The one road of every delete to the recycle bin.
bool MoveToRecycleBin(const QString &ALocal);

// Deletes a file, a folder with everything in it, or the matches of a wildcard
// ("folder\*.tmp") without asking; to the recycle bin when AToRecycleBin (a
// plain delete where there is none). Only shfoDelete and shfoRename are
// accepted; a rename has no target here and so never succeeds. A refused path
// shows "ルート・システムディレクトリは、削除できません。<%s> " (or
// "...変更できません。...") and answers false. Failures are shown only with
// AShowErrors; a folder outside the data folders is refused with
// "データの保存先の外にあるフォルダは削除できません。<%s> " in any case. True when
// the operation succeeded.
bool SHFileDelete(const QString &APath, int AOperation, bool AToRecycleBin, bool AShowErrors);

// Copies (shfoCopy) or moves (shfoMove) a file, a folder, or the matches of a
// wildcard ("folder\*") without asking, replacing what is there and creating
// missing folders. Into an existing folder the source goes in under its own
// name; otherwise a single source takes the target's name, and wildcard
// matches go into the target folder (created when missing). A refused path
// shows "指定ディレクトリ[%s->%s]の複写・移動はできません。 "; any failure is
// shown in an error box. True when everything was copied or moved.
bool SHFileCopyMove(const QString &AFromPath, const QString &AToPath, int AOperation);
