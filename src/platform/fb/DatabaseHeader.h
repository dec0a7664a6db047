#pragma once
// The header page of a database file read straight from the disk, for a file
// the engine admits nobody to (shut down to everyone): what its transactions
// and attachments came to, and its shutdown state. Valid only while no engine
// holds the file open with pages of its own not yet written.
#include <QString>

#include <optional>

namespace fb {

struct DatabaseHeader {
    enum class Shutdown { None, Multi, Single, Full };
    // The physical backup's state: Stalled while the main file is locked for
    // a copy (changes go to the delta file beside it), Merge while the delta
    // is written back.
    enum class Backup { Normal, Stalled, Merge };
    int pageSize = 0;
    int odsMajor = 0;
    qint64 nextTransaction = 0; // the number the last transaction was given
    qint64 nextAttachment = 0;
    Shutdown shutdown = Shutdown::None;
    int pageBuffers = 0;       // the cache it asks for when opened (0: the engine's default)
    bool forcedWrites = false; // every page written through to the disk
    int dialect = 1;           // SQL dialect of the database
    bool readOnly = false;
    Backup backup = Backup::Normal;
    // The moment the file was made (ten-thousandths of a second since the
    // engine's day zero, 1858-11-17): a copy of the file keeps it, a restore
    // makes a new one.
    qint64 created = 0;
};

// Empty (with AError) when the file cannot be read or holds no header of a
// database this engine knows.
std::optional<DatabaseHeader> ReadDatabaseHeader(const QString &ALocalFile, QString *AError = nullptr);

// A copy of a database's file made while the engine had its source locked
// for a physical backup carries the locked state in its header: this sets
// it back to normal (as the engine's own restore of a level-0 backup does)
// and writes the file through to the disk. Only for a file no engine has
// open. False, with AError, when the file is no such copy or cannot be
// written.
bool FinishPhysicalCopy(const QString &ALocalFile, QString *AError = nullptr);

} // namespace fb
