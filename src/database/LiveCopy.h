#pragma once
// The copy of a data set's database that another program may be writing
// meanwhile (an engine set for several programs lets it): a file copy would
// take pages of different moments and may come out damaged. The engine's
// backup reads one snapshot, so every transaction committed before it began
// is in the copy and none that was not; the backup is restored into the new
// file, which is fully validated and given the source's page buffers and
// write mode (page size and dialect travel with the backup).
#include "database/BackupEngine.h"

#include <QString>

#include <functional>

enum class TLiveCopyResult {
    Copied,
    NoDatabase, // AFrom holds no database this engine knows: nothing was done
    Failed,     // AError has the engine's words; ATo is not there
};

// Copies the database AFrom into ATo, a new file (local or Windows-form
// names; the engine of this computer, logged on as ATarget says). The
// backup lies beside ATo ("~<name>.lc_") while the copy runs: ATo is a
// job's own item in its stage, whose end or look removes what a kill leaves.
TLiveCopyResult CopyLiveDataBase(const TEngineTarget &ATarget, const QString &AFrom, const QString &ATo,
                                 QString *AError = nullptr);

// Tests: called while the backup reads its snapshot ("backup").
using TLiveCopyStepHook = std::function<void(const char *AStep)>;
void SetLiveCopyStepHookForTests(TLiveCopyStepHook AHook);
