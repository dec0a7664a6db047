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
    int pageSize = 0;
    int odsMajor = 0;
    qint64 nextTransaction = 0; // the number the last transaction was given
    qint64 nextAttachment = 0;
    Shutdown shutdown = Shutdown::None;
    int pageBuffers = 0;       // the cache it asks for when opened (0: the engine's default)
    bool forcedWrites = false; // every page written through to the disk
    int dialect = 1;           // SQL dialect of the database
    // The moment the file was made (ten-thousandths of a second since the
    // engine's day zero, 1858-11-17): a copy of the file keeps it, a restore
    // makes a new one.
    qint64 created = 0;
};

// Empty (with AError) when the file cannot be read or holds no header of a
// database this engine knows.
std::optional<DatabaseHeader> ReadDatabaseHeader(const QString &ALocalFile, QString *AError = nullptr);

} // namespace fb
