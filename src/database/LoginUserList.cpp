/*
 * Holds a snapshot of logged-on operators and answers lookups from it without going back to the
 * database. Execute empties the old snapshot, runs one query and appends to the record list and
 * the text list in step, so one index addresses both. The item count is set only after the last
 * row, and the item getters check their index against it. The base class keeps the snapshot, and
 * TLoginUserListOnDef supplies the query and its transaction.
 */
#include "database/LoginUserList.h"

#include "database/DataModule.h"
#include "database/QueryFactory.h"
#include "foundation/IBErrorProc.h"
#include "platform/fb/TransactionGuard.h"
#include "platform/rtl/TextLines.h"

#include <exception>

TLoginUserList::~TLoginUserList() = default;

// Execute calls this first, so a failed run does not leave the previous list behind. FGroupID and
// FMySelf keep their values here; Execute sets them right afterwards.
void TLoginUserList::Clear()
{
    FLoginUserListRec.clear();
    FItemString.clear();
    FItemCount = 0;
    FOpCode = 0;
}

int TLoginUserList::GetListIndex(int AOpCode) const
{
    for (int i = 0; i < FLoginUserListRec.size(); ++i)
        if (FLoginUserListRec.at(i).CODE == AOpCode)
            return i;
    return -1;
}

QString TLoginUserList::ItemGetter(int AIndex) const
{
    return AIndex >= 0 && AIndex < FItemCount && AIndex < FItemString.size() ? FItemString.at(AIndex) : QString();
}

int TLoginUserList::ItemGetterCode(int AIndex) const
{
    return AIndex >= 0 && AIndex < FItemCount && AIndex < FLoginUserListRec.size() ? FLoginUserListRec.at(AIndex).CODE
                                                                                    : 0;
}

QString TLoginUserList::ItemGetterName(int AIndex) const
{
    return AIndex >= 0 && AIndex < FItemCount && AIndex < FLoginUserListRec.size() ? FLoginUserListRec.at(AIndex).NAME
                                                                                    : QString();
}

QString TLoginUserList::ItemStrings() const
{
    return textlines::join(FItemString);
}

TLoginUserListOnDef::TLoginUserListOnDef() : TLoginUserListOnDef(CurrentDataModule()) {}

TLoginUserListOnDef::TLoginUserListOnDef(TDM &ADM)
{
    FIBSQL1 = std::make_unique<fb::Query>(ADM.IBDatabaseDEF, ADM.IBTransactionDEF);
}

// Replaces the query object, so the next Execute takes its transaction from the new one through
// q.transaction(). AIBTransaction must outlive this use.
void TLoginUserListOnDef::SetTransaction(fb::Transaction &AIBTransaction)
{
    FIBSQL1 = std::make_unique<fb::Query>(AIBTransaction);
}

void TLoginUserListOnDef::Execute(int AGroupID, int AOpCode, bool AMySelf)
{
    const QString context = QStringLiteral("TLoginUserListOnDef.Execute");
    const QString message = QStringLiteral("ログインユーザーリストの取得に失敗しました。");

    Clear();
    FGroupID = AGroupID;
    FOpCode = AOpCode;
    FMySelf = AMySelf;

    fb::Query &q = *FIBSQL1;
    fb::Transaction &tr = *q.transaction();
    // Decides who ends the transaction: one that was already running stays open for its owner,
    // whether the read succeeds or fails.
    const bool started = !tr.inTransaction();
    try {
        if (started)
            tr.start();
        QString sql = QStringLiteral("SELECT L.OPERATORCODE,L.PCNAME,O.OPNAME FROM LOGONUSERLIST L\n"
                                     "INNER JOIN OPERATOR O ON(L.GROUPID=O.GROUPID AND L.OPERATORCODE=O.OPCODE)\n"
                                     "WHERE L.GROUPID=:GROUPID\n");
        if (!AMySelf)
            sql += QStringLiteral("AND L.OPCODE<>:OPCODE\n");
        // Rows that agree in operator, computer and name fold into one item, as when two programs
        // run on one computer.
        sql += QStringLiteral("GROUP BY L.OPERATORCODE,L.PCNAME,O.OPNAME\n"
                              "ORDER BY L.OPERATORCODE");
        q.setSql(sql);
        q.paramByName(QStringLiteral("GROUPID")).setInt(AGroupID);
        // The parameter exists only when the OPCODE condition was added above, that is, without
        // AMySelf.
        if (q.hasParam(QStringLiteral("OPCODE")))
            q.paramByName(QStringLiteral("OPCODE")).setInt(AOpCode);
        for (q.open(); !q.eof(); q.next()) {
            TLoginUserListRec rec;
            rec.CODE = q.fieldByName(QStringLiteral("OPERATORCODE")).asInt();
            rec.NAME = q.fieldByName(QStringLiteral("OPNAME")).asString();
            rec.PCNAME = q.fieldByName(QStringLiteral("PCNAME")).asString();
            FLoginUserListRec.append(rec);
            // Code 12 with name A gives "12:A". The name is filled in last, so a percent sign in
            // it is not taken for a place marker.
            FItemString.append(QStringLiteral("%1:%2").arg(rec.CODE).arg(rec.NAME));
        }
        q.close();
        // Set only after the whole read: if a row fails midway the count stays 0 and the item
        // getters answer empty.
        FItemCount = int(FItemString.size());
        if (started)
            tr.commit();
    } catch (const std::exception &e) {
        // Inside a caller's transaction nothing is reported or ended here; the caller gets the
        // exception and decides.
        if (started) {
            ReportError(e, context, message, true);
            fb::endQuietly(tr);
        }
        throw;
    }
}
