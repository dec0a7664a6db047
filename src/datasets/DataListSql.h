#pragma once
// Shared pieces of the data-set list control's statements (internal to the
// datasets library): the gated CLOUD and READ_ONLY columns, binding a row's
// values, reading a row, placing branch rows, the write-transaction rule, the
// writers' error trap and the helpers for LIKE prefixes and key collisions.
#include "datasets/DataListRecords.h"
#include "foundation/IBErrorProc.h"
#include "platform/fb/Error.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/fb/TransactionGuard.h"

#include <QString>

#include <exception>

namespace datalistsql {

// Read lines: ",CLOUD" or ",0 AS CLOUD", then ",READ_ONLY" or ",0 AS READ_ONLY".
QString readGatedColumns(bool ACloud, bool AReadOnly);
// Write lines: ",CLOUD" / ",READ_ONLY" only for the columns present.
QString writeGatedColumns(bool ACloud, bool AReadOnly);
QString writeGatedParams(bool ACloud, bool AReadOnly);
QString setGatedLines(bool ACloud, bool AReadOnly);

// Binds every parameter of the statement that names a list column, from the
// row (GROUPID := SystemDef.GROUPID, PASNAME := DataPath, ENTTEXT :=
// DataListName, DATATYPE := DataKbn, ...). Parameters the statement does not
// have are skipped; other parameters are left to the caller.
void bindRow(fb::Query &AQuery, const TDataListRec &AData);
void bindGroup(fb::Query &AQuery);

// Fills a row from the current record (the columns present in the select):
// Group := SystemDef.GROUPID, DataPath := PASNAME (with "/" turned into "\"
// when ASlashToBackslash), Kikan from the dates, LocalPath by the local-path
// rule, TempKey and TempWords cleared.
void readRow(fb::Query &AQuery, TDataListRec &AData, bool ASlashToBackslash);

// The number a working-copy folder is named with; 0 for any other name.
int folderNumber(const QString &AName);

// Adds a branch row to the entry of its parent (same REC); a branch without
// a parent entry is left out.
void attachChild(TDataSentakuRecArray &AItems, const TDataListRec &AChild);

// Own transaction of the list writers (fb::OwnTransaction): starts the
// transaction when it is not active; finish() commits a transaction started
// here (or, with ARetaining, commits an already active one retaining its
// context); a guard left without finish() rolls back only what it started.
class WriteTransaction {
public:
    explicit WriteTransaction(fb::Transaction &ATr) : m_own(ATr) {}
    void finish(bool ARetaining)
    {
        fb::Transaction &tr = m_own.transaction();
        if (!m_own.started() && ARetaining && tr.inTransaction())
            tr.commitRetaining();
        m_own.commit();
    }
    void rollback() { m_own.rollback(); }

private:
    fb::OwnTransaction m_own;
};

// The same for readers: finish() commits only what it started; a guard left
// without finish() commits too (readers never roll back).
class ReadTransaction {
public:
    explicit ReadTransaction(fb::Transaction &ATr) : m_own(ATr) {}
    ~ReadTransaction() { fb::commitQuietly(m_own); }
    ReadTransaction(const ReadTransaction &) = delete;
    ReadTransaction &operator=(const ReadTransaction &) = delete;
    void finish() { m_own.commit(); }
    void rollback() { m_own.rollback(); }

private:
    fb::OwnTransaction m_own;
};

// The escape clause that goes with LikePrefixPattern (database/SqlLike.h).
inline const QString LikeEscape = QStringLiteral(" ESCAPE '\\'");

// A collision of a new key with a row stored (or being stored) by another
// client: a unique-key violation or a lock conflict on it.
bool isKeyCollision(const fb::Error &E);
// How often a writer takes the next number after a collision.
inline constexpr int KeyCollisionRetries = 20;

// Runs a list writer. With AErrorTrap an error is reported (database errors
// through the central handler, others with their text) and the answer is
// false; without it the error goes on to the caller.
template <typename Body>
bool runWriter(bool AErrorTrap, const QString &AContext, const QString &AMessage, Body &&body)
{
    try {
        return body();
    } catch (const std::exception &e) {
        if (!AErrorTrap)
            throw;
        ReportError(e, AContext, AMessage);
    }
    return false;
}

} // namespace datalistsql
