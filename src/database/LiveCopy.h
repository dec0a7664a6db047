#pragma once
// The copy of a data set's database that another program may be writing
// meanwhile (an engine set for several programs lets it): a file copy would
// take pages of different moments and may come out damaged. The engine locks
// the source's file for a physical backup (its changes go to a delta file
// beside it meanwhile), so the file copied then holds one moment of the
// database, every transaction committed before the lock and none after; the
// lock ends and the copy's header is set back to normal, as the engine's
// own restore of a level-0 backup does. Page size, cache, write mode and the
// database's owner travel with the pages. The copy is checked by its header
// and an attachment, not by a full validation (which would take many times
// the copy). While the file is locked the copy holds the mark
// "~<file>.nb_.lock" beside it; a copy killed meanwhile leaves the file locked
// and the mark unheld, and the next look ends the lock (EndKilledCopyBackups).
// A source the engine cannot lock so (read-only, or a folder where no mark can
// be made) is backed up logically and restored, fully validated; so is one of
// a server (ATarget names it), by the server's engine, which alone opens its
// files: this computer's engine never attaches to them through a share.
#include "database/BackupEngine.h"

#include <QString>
#include <QStringList>

#include <functional>

enum class TLiveCopyResult {
    Copied,
    Failed, // AError has the engine's words; ATo is not there
};

// Copies the database AFrom into ATo, a new file (local or Windows-form
// names; the engine of this computer, or the server ATarget names, whose
// engine takes the names as given), logged on as ATarget says. A file
// whose header cannot be read (no database, another on-disk structure, a
// damaged first page) fails with the header reader's words, as does a disk
// without the room for the copy. The logical way's backup lies beside ATo
// ("~<name>.lc_") while it runs: ATo is a job's own item in its stage, whose
// end or look removes what a kill leaves.
TLiveCopyResult CopyLiveDataBase(const TEngineTarget &ATarget, const QString &AFrom, const QString &ATo,
                                 QString *AError = nullptr);

// Whether this computer's engine takes a data set's database for a copy of
// its files (CopyDataSetFiles, the pastes): only on a stand-alone
// installation. Elsewhere the data sets are reached through a share and
// another computer's engine may have them open, and two engines on one file
// damage it: there the file is copied as before, under the jobs' marks.
bool LocalEngineCopiesDataSets();

// Whether AName is the delta file the engine keeps beside a database while a
// copy has it locked ("<file>.delta"): part of that copy's work, never a file
// of the data set to copy.
bool IsCopyLockDelta(const QString &AName);

// The mark beside the local database file ALocalDb while a copy has it
// locked for its physical backup.
QString CopyBackupMarkOf(const QString &ALocalDb);

// The look at a data folder (Windows form or local): each database there
// whose copy mark nobody holds (its copy was killed with the file locked for
// backup) is set back to normal use, and the mark goes. The engine's call is
// bounded in time (EndBackupLockWithinTime); a file left shut down is not
// attached. The answer: the file and the engine's words of each that stays
// locked (its mark stays for the next look); ANoAnswer gets the words for the
// user (EngineNoAnswerText) of each whose engine did not answer.
QStringList EndKilledCopyBackups(const QString &AFolder, QStringList *ANoAnswer = nullptr);

// Tests: called once the copy reads its snapshot ("backup").
using TLiveCopyStepHook = std::function<void(const char *AStep)>;
void SetLiveCopyStepHookForTests(TLiveCopyStepHook AHook);
