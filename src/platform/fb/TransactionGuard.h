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
#include "platform/fb/Transaction.h"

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

} // namespace fb
