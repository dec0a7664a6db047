#pragma once
// The long database actions of backup and restore, in a form that may run on
// a thread of its own: every call makes its own services attachment (or child
// process) and touches neither the data module nor the user interface. The
// data module's routines and the backup worker put them together.
//
// A database or backup path is given as the engine that runs the action sees
// it: with an empty server name a Windows-form or local path of this
// computer (mapped through PathMap), otherwise a path on that server.
#include <QString>
#include <QStringList>

#include "foundation/WorkPlace.h"

class QProcess;

#include <atomic>
#include <functional>

namespace fb {
struct ConnectParams;
}

// Where an action runs and how it logs in.
struct TEngineTarget {
    QString ServerName; // empty: the engine of this process
    QString User;
    QString Password;

    // "service_mgr" or "host/port:service_mgr".
    QString serviceName() const;
    // A database or backup file as the services see it: the local file, or
    // the server's path as given (the services run inside the server). A
    // local name that is not an absolute path without ':' (the engine would
    // dial a server for it) raises fb::Error.
    QString serviceFileName(const QString &APath) const;
    // A database as a client names it: the local file or "host/port:path".
    QString connectName(const QString &APath) const;
    // What the job's own attachment to the database APath connects with:
    // this target's user, and for a local target no name the client library
    // would dial a server for.
    fb::ConnectParams connectParams(const QString &APath) const;
    bool isLocal() const { return ServerName.isEmpty(); }
};

// What the verbose output of an action tells about its progress.
struct TEngineProgress {
    QString Step;     // "バックアップ", "リストア", "索引" ...: the phase in words
    QString Table;    // table being written or restored
    qint64 Records = 0; // records of that table so far

    bool operator==(const TEngineProgress &) const = default;
};
using TEngineProgressProc = std::function<void(const TEngineProgress &)>;

// Reads one verbose line of a backup or restore ("gbak:writing table X",
// "gbak:   20000 records restored", ...) into AProgress; true when it changed.
bool ParseEngineLine(const QString &ALine, TEngineProgress &AProgress);

// Backs ADataBase up into AFile (replacing it) with the backup options of the
// system. Throws fb::Error.
void EngineBackup(const TEngineTarget &ATarget, const QString &ADataBase, const QString &AFile,
                  const TEngineProgressProc &AProgress = {});
// Restores AFile into ADataBase, which must not exist (a new file is
// created, never an existing one overwritten). Page size 16384; indexes
// deactivated unless ARestoreIndex. The restore and whatever reads the whole
// file after it (the validation) run with a small cache: the restored file
// asks for 1024 page buffers until EngineSetDataSetBuffers. Throws fb::Error.
// The engine of this computer restores in the helper process
// (RestoreHelperPath), which has the file attached until it ends: a full disk
// can make the engine abort its process, and that must not be the program.
// ACancel, when set, kills the helper (a server's restore runs to its end).
// APageSize: the restored file's page size instead (a copy keeps its source's).
void EngineRestore(const TEngineTarget &ATarget, const QString &AFile, const QString &ADataBase,
                   bool ARestoreIndex, const TEngineProgressProc &AProgress = {},
                   const std::atomic_bool *ACancel = nullptr, int APageSize = 16384);
// The restore helper "seisyou-restore": the file named by $TV_RESTORE_HELPER,
// else the one beside the running program, else in the program folder
// (SystemDef.EXEPATH). Empty when none is found.
QString RestoreHelperPath();
// For tests: a fixed helper (empty: back to the search above).
void SetRestoreHelperPath(const QString &APath);
// Sets AProcess up to run the restore helper for ATarget: the engine's root,
// lock and temp folders come along in the environment, so do user and
// password (never on the command line); no standard input; tied to this
// program.
void PrepareRestoreHelper(QProcess &AProcess, const TEngineTarget &ATarget);
// Gives a restored database the page buffers of a data set (4096), which it
// asks for whenever it is opened. Throws fb::Error.
void EngineSetDataSetBuffers(const TEngineTarget &ATarget, const QString &ADataBase);

enum class TValidateVerdict {
    Sound,        // the full validation found nothing
    Damaged,      // it found problems, or the database could not be read as one
    NotValidated, // it could not run: no such file, no access (nothing is known)
};
// Full validation ignoring checksums. ALines gets the service's output.
TValidateVerdict EngineValidate(const TEngineTarget &ATarget, const QString &ADataBase,
                                QStringList *ALines = nullptr);
// Firebird codes after which a validation says nothing about the database:
// bad attach parameters and an input/output error on the file.
bool IsNotValidatedCode(int AFbCode);

// ------------------------------------------------------------- backup tool
// The backup tool of the Firebird utilities: the file named by $TV_GBAK,
// else "gbak" in the program folder (SystemDef.EXEPATH), else on the PATH.
// Empty when none is found.
QString GbakToolPath();
// For tests: a fixed tool (empty: back to the search above).
void SetGbakToolPath(const QString &APath);

struct TGbakResult {
    bool Started = false;
    bool Cancelled = false;
    int ExitCode = -1;
    QString Log; // the tool's log file, read after it ended
    bool ok() const;
};
// Runs the tool with AArgs (the password goes into its environment as
// ISC_PASSWORD, never onto the command line; its standard input is closed so
// that a question such as the next volume ends it instead of waiting). The
// log is the file named after "-y" in AArgs (ALogFile). ACancel, when set, kills the child.
TGbakResult RunGbak(const QStringList &AArgs, const QString &APassword, const QString &ALogFile,
                    const std::atomic_bool *ACancel = nullptr);
// The log "gbak.log" of one run of the tool, in a place of that run alone in
// the temporary folder's "ComS" (TempWorkFolder; made when missing, what ended
// runs and jobs left there removed first): two runs at once never share a log.
// The place goes with this object.
class TGbakLog {
public:
    explicit TGbakLog(const QString &ATempFolder = TempWorkFolder(QStringLiteral("ComS")));
    bool Made() const { return m_place.Made(); }
    // The log's local name (empty when no place could be made).
    const QString &File() const { return m_file; }

private:
    TWorkPlace m_place;
    QString m_file;
};
// The tool's arguments, the database already in its engine form.
QStringList GbakBackupArgs(const QString &AUser, const QString &ALogFile, const QString &ADataBase,
                           const QString &AFile);
QStringList GbakRestoreArgs(const QString &AUser, const QString &ALogFile, const QString &AFile,
                            const QString &ADataBase);
