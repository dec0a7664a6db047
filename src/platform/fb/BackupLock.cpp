/*
 * Attaches to the database, then decides from the header on disk and, when that reads normal, from
 * the flags in RDB$FILES whether a backup lock was left behind. A lock found is ended with ALTER
 * DATABASE END BACKUP in a second, writing transaction.
 */
#include "platform/fb/BackupLock.h"

#include "platform/fb/DatabaseHeader.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"

namespace fb {

namespace {

// The flag of a files-list row that marks the database locked for backup.
constexpr int BlFileBackingUp = 0x40;

} // namespace

bool EndLeftBackupLock(const ConnectParams &AParams, const QString &ALocalFile)
{
    Database db;
    db.connect(AParams);
    const std::optional<DatabaseHeader> header = ReadDatabaseHeader(ALocalFile);
    // A header that cannot be read counts as locked, so the files list is asked only after a
    // header that reads normal.
    bool locked = !header || header->backup != DatabaseHeader::Backup::Normal;
    if (!locked) {
        Transaction tr(db, TransactionKind::ReadCommitted);
        tr.setReadOnly(true);
        tr.start();
        Query q(db, tr);
        q.setSql(QStringLiteral("SELECT COUNT(*) AS N FROM RDB$FILES WHERE BIN_AND(RDB$FILE_FLAGS, :F) <> 0"));
        q.paramByName(QStringLiteral("F")).setInt(BlFileBackingUp);
        q.open();
        locked = q.fieldByName(QStringLiteral("N")).asInt() > 0;
        q.close();
        tr.commit();
    }
    if (locked) {
        Transaction tr(db);
        tr.start();
        Query q(db, tr);
        q.setSql(QStringLiteral("ALTER DATABASE END BACKUP"));
        q.executeImmediate();
        q.close();
        tr.commit();
    }
    db.disconnect();
    return locked;
}

} // namespace fb
