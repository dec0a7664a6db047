#pragma once
// Scope guards for the two transaction rules of the database routines.
//
// OwnTransaction: start the transaction only when none is active; commit at
// the end; on error roll back only a transaction it started. commit() and
// rollback() act only when this guard started the transaction, so a caller's
// open transaction is left as it was. Leaving the scope without commit() or
// rollback() rolls back, again only what the guard started.
//
// SharedTransaction: start the transaction when it is not active; commit at
// the end; on error roll back unconditionally (also a transaction that was
// already running). With commitActiveFirst an active transaction is committed
// first and a fresh one started.
//
// The helpers below end a transaction on an error path, where the first
// error is the one to pass on and a failing end must not replace it.
#include "platform/fb/Transaction.h"

#include <exception>

namespace fb {

class OwnTransaction {
public:
    explicit OwnTransaction(Transaction &tr);
    ~OwnTransaction();
    OwnTransaction(const OwnTransaction &) = delete;
    OwnTransaction &operator=(const OwnTransaction &) = delete;

    // True when this guard started the transaction.
    bool started() const { return m_started; }
    void commit();
    void rollback();
    Transaction &transaction() const { return m_tr; }

private:
    Transaction &m_tr;
    bool m_started = false;
    bool m_done = false;
};

class SharedTransaction {
public:
    explicit SharedTransaction(Transaction &tr, bool commitActiveFirst = false);
    ~SharedTransaction();
    SharedTransaction(const SharedTransaction &) = delete;
    SharedTransaction &operator=(const SharedTransaction &) = delete;

    void commit();
    void rollback();
    Transaction &transaction() const { return m_tr; }

private:
    Transaction &m_tr;
    bool m_done = false;
};

// Commits through a guard and swallows a failure: the guard then rolls back
// what it started when it goes.
template <class Guard>
void commitQuietly(Guard &guard)
{
    try {
        guard.commit();
    } catch (const std::exception &) {
    }
}

// Ends an active transaction after an error: commits, or rolls back when the
// commit fails; raises nothing.
void endQuietly(Transaction &tr);

// Rolls back an active transaction after an error; raises nothing.
void rollbackQuietly(Transaction &tr);

// Runs a reader in an own transaction. On an error the own transaction is
// committed (a reader wrote nothing) and the error passes on.
template <class Body>
void readInOwn(Transaction &tr, Body &&body)
{
    OwnTransaction own(tr);
    try {
        body();
    } catch (...) {
        commitQuietly(own);
        throw;
    }
    own.commit();
}

} // namespace fb
