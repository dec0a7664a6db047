#pragma once
// The part a new file is written into before it takes the place of a file
// that other programs (other users of the installation) read: made beside the
// target under a name of this writer alone ("~<target name>.~cp_" and a
// random tail), locked (flock) while it is written, so that a look removes
// only a part whose writer is gone, written to the disk and renamed over the
// target in one step, the folder then synced. Until the rename the target is
// untouched. The new file keeps the mode and group of the file it replaces
// (a group this user is no member of stays the folder's); a new file gets the
// folder's group, with or without the set-group-id bit on the folder, and the
// mode asked for. foundation/FileReplace.h builds its copies
// on it; everything rewritten in place (settings, information files, the
// link file) is written through it. Local paths.
#include <QByteArray>
#include <QString>

namespace replacepart {

// What follows the target's name in a part ("~tvacc2.ini.~cp_1x2y3z").
inline constexpr char PartInfix[] = ".~cp_";

// How the new file's mode is had.
struct TMode {
    // A file made where there was none: this mode, less the umask.
    int newFile = 0666;
    // Exactly newFile (no umask), whatever the replaced file had, with the
    // folder's group.
    bool exact = false;
};

class TPart {
public:
    // Makes the part beside ATarget (a link there is replaced, not followed).
    // ok() tells, else error().
    explicit TPart(const QString &ATarget, TMode AMode = {});
    // Not put in place: the part goes.
    ~TPart();
    TPart(const TPart &) = delete;
    TPart &operator=(const TPart &) = delete;

    bool ok() const { return m_fd >= 0; }
    int error() const { return m_error; }
    int fd() const { return m_fd; }
    const QString &path() const { return m_part; }
    const QString &target() const { return m_target; }

    // Writes all of ABytes; 0 or the system's error.
    int write(const QByteArray &ABytes);
    // The bytes and the mode on the disk; 0 or the system's error.
    int sync();
    // Renames the part over the target, still locked, then syncs the folder.
    // 0 or the system's error (the part stays for the destructor).
    int putInPlace();

private:
    QString m_target;
    QString m_part;
    int m_fd = -1;
    int m_error = 0;
    bool m_placed = false;
};

// The whole of AContent as the file ATarget (through a link to the file it
// names): 0, or the system's error, the
// target then as it was and no part left. A target this user may not write
// is refused (EACCES), as its owner meant it.
int WriteReplacing(const QString &ATarget, const QByteArray &AContent, TMode AMode = {});

// Whether AName is a part's name ("~<name>.~cp_<tail>").
bool IsPartName(const QString &AName);

// The program's end from under its loop: the names of the parts this process
// is writing go (a writer still on fails at its rename). Callable once the
// steps that put files in place can no longer run.
void RemovePartsOfThisProcess();

} // namespace replacepart
