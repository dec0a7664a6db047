/*
 * Runs Firebird transactions on one attachment, or on several through the distributed transaction
 * coordinator. The object registers itself with its databases, and m_handle decides whether a
 * transaction counts as active. start() turns the kind, the read-only state and the reserved
 * tables into one parameter block; commit() and rollback() close the cursors of the registered
 * queries before they end the transaction.
 */
#include "platform/fb/Transaction.h"

#include "platform/fb/Database.h"
#include "platform/fb/FbApi.h"
#include "platform/fb/Query.h"

#include <ibase.h>

namespace fb {

using detail::Status;

Transaction::Transaction(Database &db, TransactionKind kind)
    : Transaction(QList<Database *>{&db}, kind)
{
}

Transaction::Transaction(const QList<Database *> &databases, TransactionKind kind)
    : m_databases(databases), m_kind(kind)
{
    // Checked before registering: a constructor that throws runs no destructor, so an entry
    // already added to a database would be left pointing at a dead object.
    if (m_databases.isEmpty() || m_databases.contains(nullptr))
        throw Error::usage(QStringLiteral("a transaction needs at least one database"));
    for (Database *db : std::as_const(m_databases))
        db->m_transactions.append(this);
}

Transaction::~Transaction()
{
    // The rollback comes first because it closes cursors through m_queries; only then are the
    // queries and databases told to drop this object.
    if (m_handle) {
        try {
            rollback();
        } catch (const Error &) {
            // Nothing more can be done for a transaction that is going away.
        }
    }
    for (Query *q : std::as_const(m_queries))
        q->forgetTransaction(this);
    for (Database *db : std::as_const(m_databases))
        db->m_transactions.removeAll(this);
}

bool Transaction::startsReadOnly() const
{
    if (m_readOnly)
        return true;
    // One read-only database is enough, since start() hands the same parameter block to every
    // database.
    for (const Database *db : m_databases) {
        if (db->isReadOnly())
            return true;
    }
    return false;
}

QByteArray Transaction::parameterBlock() const
{
    detail::Xpb tpb(Firebird::IXpbBuilder::TPB);
    switch (m_kind) {
    case TransactionKind::ReadCommitted:
        tpb.tag(isc_tpb_read_committed).tag(isc_tpb_rec_version).tag(isc_tpb_nowait);
        break;
    case TransactionKind::Snapshot:
        tpb.tag(isc_tpb_concurrency).tag(isc_tpb_nowait);
        break;
    case TransactionKind::TableStability:
        tpb.tag(isc_tpb_consistency).tag(isc_tpb_wait);
        break;
    }
    tpb.tag(startsReadOnly() ? isc_tpb_read : isc_tpb_write);
    for (const QString &table : m_reserved) {
        tpb.string(isc_tpb_lock_read, table.toUtf8());
        tpb.tag(isc_tpb_protected);
    }
    const unsigned n = tpb.length();
    return QByteArray(reinterpret_cast<const char *>(tpb.buffer()), qsizetype(n));
}

void Transaction::start()
{
    if (m_handle)
        throw Error::usage(QStringLiteral("transaction is already active"));
    if (m_databases.isEmpty())
        throw Error::usage(QStringLiteral("the transaction's database no longer exists"));
    for (Database *db : std::as_const(m_databases)) {
        if (!db->isConnected())
            throw Error::usage(QStringLiteral("database is not connected"));
    }
    const QByteArray tpb = parameterBlock();
    const auto *tpbBytes = reinterpret_cast<const unsigned char *>(tpb.constData());
    Status st;
    if (m_databases.size() == 1) {
        m_handle = m_databases.first()->attachment()->startTransaction(&st, unsigned(tpb.size()), tpbBytes);
        st.check();
        return;
    }
    Firebird::IDtcStart *builder = detail::master()->getDtc()->startBuilder(&st);
    st.check();
    for (Database *db : std::as_const(m_databases)) {
        builder->addWithTpb(&st, db->attachment(), unsigned(tpb.size()), tpbBytes);
        // Tested by hand before check() throws, so that the builder is disposed of on this path
        // too.
        if (st.failed()) {
            builder->dispose();
            st.check();
        }
    }
    // start() consumes the builder whether it succeeds or not.
    m_handle = builder->start(&st);
    st.check();
}

void Transaction::requireActive(const char *what) const
{
    if (!m_handle)
        throw Error::usage(QStringLiteral("cannot %1: transaction is not active").arg(QLatin1String(what)));
}

void Transaction::commit()
{
    requireActive("commit");
    // Closed before the commit is tried, so the cursors stay closed even when the commit fails and
    // the transaction remains active.
    closeCursors();
    Status st;
    m_handle->commit(&st);
    st.check(); // on failure the transaction stays active and can be rolled back
    m_handle = nullptr;
}

void Transaction::rollback()
{
    requireActive("roll back");
    closeCursors();
    Status st;
    m_handle->rollback(&st);
    if (st.failed()) {
        // A transaction that cannot be rolled back (lost connection) is gone.
        m_handle->release();
        // Cleared before check() throws, so after a failed rollback inTransaction() is false and
        // start() can be used again.
        m_handle = nullptr;
        st.check();
    }
    m_handle = nullptr;
}

void Transaction::commitRetaining()
{
    // The retaining forms keep m_handle and the open cursors; work goes on in the same object
    // without another start().
    requireActive("commit");
    Status st;
    m_handle->commitRetaining(&st);
    st.check();
}

void Transaction::rollbackRetaining()
{
    requireActive("roll back");
    Status st;
    m_handle->rollbackRetaining(&st);
    st.check();
}

void Transaction::closeCursors()
{
    for (Query *q : std::as_const(m_queries))
        q->close();
}

void Transaction::databaseClosing()
{
    if (!m_handle)
        return;
    try {
        rollback();
    } catch (const Error &) {
        // rollback() has already dropped the handle.
    }
}

void Transaction::forgetDatabase(Database *db)
{
    // With the last database gone the list is empty, and the next start() throws instead of using
    // a dead pointer.
    m_databases.removeAll(db);
}

} // namespace fb
