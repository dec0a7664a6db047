#pragma once
// The look's engine calls on a data set a killed job left shut down
// (BringKilledShutdownsOnline) or locked for a copy's physical backup
// (EndKilledCopyBackups), bounded in time. A job killed while another
// program attached, under an engine set for several programs at once, can
// leave the engine's lock table of the file stuck: every later attachment to
// it, a bring-online among them, then waits for good, and nothing cancels such
// a call in the process that made it. So the call runs in the restore helper
// (RestoreHelperPath, "--online" or "--end-backup"), which is killed at the
// time limit: the data set is left for the next look, and the programs that
// have the file or its lock table open are named for the user to close.
#include "database/BackupEngine.h"

#include <QList>
#include <QString>

// The time limit of one engine call of the look: the registry value
// "EngineLookSeconds" (HKEY_LOCAL_MACHINE, the key of DbAdminSettingsKey(); a
// number or a text of one, 1 to 3600 seconds), else 5 seconds.
int EngineLookTimeoutMs();
// Tests: a time limit of their own (0: the setting again).
void SetEngineLookTimeoutForTests(int AMs);

struct TEngineLookAnswer {
    enum class Kind {
        Done,     // online now
        Failed,   // the engine refused it (Codes and Words); one online already among these
        NoAnswer, // no answer within the time limit: the helper was killed
    };
    Kind Result = Kind::Done;
    QList<int> Codes;
    QString Words;
};
// Brings the local database ALocalDb online through the engine of ATarget
// (this computer's) within EngineLookTimeoutMs(). Without a helper, or when
// the helper finds the file kept open by another instance of the engine (the
// engine as installed opens a file for one process: this one may be it), the
// call is made in this process.
TEngineLookAnswer BringOnlineWithinTime(const TEngineTarget &ATarget, const QString &ALocalDb);
// Ends the lock for a physical backup that a killed copy left on the local
// database ALocalDb (fb::EndLeftBackupLock: the attachment, the look at its
// header and files list, the end) the same way: in the helper
// ("--end-backup") within the time limit, else in this process. Done also
// when it was not locked.
TEngineLookAnswer EndBackupLockWithinTime(const TEngineTarget &ATarget, const QString &ALocalDb);

// A process that has a database file open.
struct TProgramOnFile {
    qint64 Pid = 0;
    QString Name;
    bool operator==(const TProgramOnFile &) const = default;
};
// The processes of this computer other than this one that have the local
// database file ALocalDb, or the engine's lock table of it ("fb_lock_" and the
// file's identity), open, as far as this user may see them (/proc).
QList<TProgramOnFile> ProgramsOnDataBase(const QString &ALocalDb);
// The words that tell the user that the engine did not answer for the
// database ADb and which programs to close.
QString EngineNoAnswerText(const QString &ADb, const QList<TProgramOnFile> &APrograms);

// Whether the local database file ALocalDb is shut down, as its header on the
// disk says (the engine is not asked: it may be stuck on the file). A look
// does not attach to such a file at all.
bool LeftShutDown(const QString &ALocalDb);

// Whether a replacement in the local folder ALocalFolder that is not finished
// (its stage "~<item>.~sw_…" or the stage's mark still there) names the item
// AName: as its first item, or holding an item of that name, new or old.
bool PendingReplacementNames(const QString &ALocalFolder, const QString &AName);
