#pragma once
// Guarded file operations on Windows-form (or local) paths: deleting, copying
// and moving files and folder trees the way the desktop shell does it,
// without asking, but never on a drive root or the system folder.
#include <QString>
#include <QStringList>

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

// Whole folders are deleted only below the installation's data folders: the
// data root (SystemDef.ROOT), the system's temporary folder, the local folders
// of the path mappings and the folders given here (Windows form or local).
// The check resolves links and never lets a root, or a folder holding one, go.
void SetDeletableRoots(const QStringList &AFolders);
bool IsDeletableFolder(const QString &ALocalFolder);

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

// Copies one file, replacing an existing target; true on success, nothing shown.
bool CopyFileOverwrite(const QString &AFromFile, const QString &AToFile);
