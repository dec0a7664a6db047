/*
 * Ties the end of a transaction to a scope through two guards and adds two helpers for error
 * paths. Both guards take the current state from Transaction::inTransaction() and use m_done so
 * that a successful commit() or any rollback() makes later calls and the destructor do nothing;
 * OwnTransaction also needs m_started before it acts.
 */
#include "platform/fb/TransactionGuard.h"

#include "platform/fb/Error.h"

namespace fb {

OwnTransaction::OwnTransaction(Transaction &tr) : m_tr(tr)
{
    if (!m_tr.inTransaction()) {
        m_tr.start();
        m_started = true;
    }
}

OwnTransaction::~OwnTransaction()
{
    if (m_started && !m_done && m_tr.inTransaction()) {
        try {
            m_tr.rollback();
        } catch (const Error &) {
            // A destructor cannot report; the transaction is gone either way.
        }
    }
}

void OwnTransaction::commit()
{
    if (m_done)
        return;
    // A failed commit leaves the guard armed, so leaving the scope rolls back.
    if (m_started && m_tr.inTransaction())
        m_tr.commit();
    m_done = true;
}

void OwnTransaction::rollback()
{
    if (m_done)
        return;
    // Set before the attempt, unlike in commit(): a rollback that throws is not tried again by the
    // destructor.
    m_done = true;
    if (m_started && m_tr.inTransaction())
        m_tr.rollback();
}

SharedTransaction::SharedTransaction(Transaction &tr, bool commitActiveFirst) : m_tr(tr)
{
    // If this commit throws, the guard was never completed and its destructor does not run, so the
    // caller still holds the active transaction.
    if (commitActiveFirst && m_tr.inTransaction())
        m_tr.commit();
    if (!m_tr.inTransaction())
        m_tr.start();
}

SharedTransaction::~SharedTransaction()
{
    if (!m_done && m_tr.inTransaction()) {
        try {
            m_tr.rollback();
        } catch (const Error &) {
        }
    }
}

void SharedTransaction::commit()
{
    if (m_done)
        return;
    if (m_tr.inTransaction())
        m_tr.commit();
    m_done = true;
}

void SharedTransaction::rollback()
{
    if (m_done)
        return;
    m_done = true;
    if (m_tr.inTransaction())
        m_tr.rollback();
}

void endQuietly(Transaction &tr)
{
    if (!tr.inTransaction())
        return;
    try {
        tr.commit();
    } catch (const std::exception &) {
        // Transaction::commit() keeps the handle when it fails, so there is still something to
        // roll back.
        try {
            tr.rollback();
        } catch (const std::exception &) {
        }
    }
}

void rollbackQuietly(Transaction &tr)
{
    try {
        if (tr.inTransaction())
            tr.rollback();
    } catch (const std::exception &) {
    }
}

} // namespace fb
