#pragma once
// A transaction on one database, or on two or more at once (a multi-database
// transaction with two-phase commit). Its kind sets the parameters it starts
// with:
//   ReadCommitted  - read_committed, rec_version, nowait (the default)
//   Snapshot       - concurrency, nowait
//   TableStability - consistency, write (waits for locks)
// setReadOnly(true) makes any kind read-only. reserveForReading() names
// tables no other transaction may write while this one runs. Ending a transaction (commit or
// rollback, not the retaining forms) closes the open cursors of its queries.
// Destroying an active transaction rolls it back.
#include "platform/fb/Error.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace Firebird {
class ITransaction;
}

namespace fb {

class Database;
class Query;

enum class TransactionKind { ReadCommitted, Snapshot, TableStability };

class Transaction {
public:
    explicit Transaction(Database &db, TransactionKind kind = TransactionKind::ReadCommitted);
    explicit Transaction(const QList<Database *> &databases,
                         TransactionKind kind = TransactionKind::ReadCommitted);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    // Take effect at the next start.
    void setKind(TransactionKind kind) { m_kind = kind; }
    TransactionKind kind() const { return m_kind; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool isReadOnly() const { return m_readOnly; }
    // Tables reserved at the next start for protected reading: while this
    // transaction runs no other may change them, so transactions started in
    // the meantime see them as this one does. The start fails (nowait kinds at
    // once) while another transaction has changes to one of them pending.
    void reserveForReading(const QStringList &tables) { m_reserved = tables; }
    // Whether it starts read-only: set so, or on a database in read-only mode.
    bool startsReadOnly() const;

    // All throw fb::Error; start on an active transaction, or commit and
    // rollback on an inactive one, are errors of the caller.
    void start();
    void commit();
    void rollback();
    void commitRetaining();
    void rollbackRetaining();
    bool inTransaction() const { return m_handle != nullptr; }

    const QList<Database *> &databases() const { return m_databases; }
    // The only database, or the first of a multi-database transaction.
    Database *database() const { return m_databases.isEmpty() ? nullptr : m_databases.first(); }

    Firebird::ITransaction *handle() const { return m_handle; }

private:
    friend class Database;
    friend class Query;

    QByteArray parameterBlock() const;
    void requireActive(const char *what) const;
    void closeCursors();
    void databaseClosing();
    void forgetDatabase(Database *db);

    QList<Database *> m_databases;
    QList<Query *> m_queries;
    TransactionKind m_kind;
    bool m_readOnly = false;
    QStringList m_reserved;
    Firebird::ITransaction *m_handle = nullptr;
};

} // namespace fb
