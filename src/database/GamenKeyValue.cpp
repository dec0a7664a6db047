/*
 * Each read, save and delete runs its SQL on the one held query inside guarded(), which decides
 * who owns the transaction. Reading and saving first turn the caller's id into a row key with
 * RecordId() and find the row by operator and key through kWhere. The query and FTransaction must
 * always belong together, so SetTransaction() replaces both.
 */
#include "database/GamenKeyValue.h"

#include "database/DataModule.h"
#include "database/QueryFactory.h"
#include "foundation/GlobalRecords.h"
#include "foundation/IBErrorProc.h"
#include "foundation/TextUtils.h"
#include "platform/fb/TransactionGuard.h"

#include <exception>

namespace {

const QString kPrefix = QStringLiteral("020-");
const QString kWhere = QStringLiteral("WHERE OPCODE=:OPCODE AND STYLENAME=:STYLENAME");

} // namespace

TGamenKeyValue::TGamenKeyValue() : TGamenKeyValue(CurrentDataModule()) {}

// The operator is copied here, so a later change of SystemDef.OPCODE reaches this object only
// through setOPCODE().
TGamenKeyValue::TGamenKeyValue(TDM &ADM)
    : FTransaction(&ADM.IBTransactionDEF),
      FIBSQL(std::make_unique<fb::Query>(ADM.IBDatabaseDEF, ADM.IBTransactionDEF)),
      FOPCODE(SystemDef.OPCODE)
{
}

TGamenKeyValue::~TGamenKeyValue() = default;

void TGamenKeyValue::SetTransaction(fb::Transaction &AIBTransaction)
{
    // AIBTransaction is kept by address and must outlive the later calls.
    FIBSQL = std::make_unique<fb::Query>(AIBTransaction);
    FTransaction = &AIBTransaction;
}

QString TGamenKeyValue::RecordId(const QString &ARecordID)
{
    // The prefix counts towards the 40, so at most 36 characters of the caller's id take part:
    // "main" gives "020-MAIN".
    return LeftJustify((kPrefix + ARecordID).toUpper(), MaxRecordIdLength, 1);
}

template <class Body>
void TGamenKeyValue::guarded(const QString &AContext, const QString &AMessage, Body &&ABody)
{
    fb::Transaction &tr = *FTransaction;
    // A transaction that is already open belongs to the caller and is neither committed nor ended
    // here.
    const bool started = !tr.inTransaction();
    try {
        if (started)
            tr.start();
        ABody();
        if (started)
            tr.commit();
    } catch (const std::exception &e) {
        if (started) {
            ReportError(e, AContext, AMessage, true);
            // Left open, this transaction would look like the caller's to the next call, which
            // would then not commit its work.
            fb::endQuietly(tr);
        }
    }
}

QString TGamenKeyValue::ValueFukugen(const QString &ARecordID)
{
    FItemValue.clear();
    QString result;
    if (FOPCODE == 0 || ARecordID.isEmpty())
        return result;
    FRecordID = RecordId(ARecordID);
    guarded(QStringLiteral("TGamenValue.FukugenValue"), QStringLiteral("前回の画面値の取得に失敗しました。"), [&] {
        fb::Query &q = *FIBSQL;
        q.setSql(QStringLiteral("SELECT SSTR FROM STYLECOLOR\n") + kWhere);
        q.paramByName(QStringLiteral("OPCODE")).setInt(FOPCODE);
        q.paramByName(QStringLiteral("STYLENAME")).setString(FRecordID);
        // No matching row leaves the result empty; with several the last one read wins.
        for (q.open(); !q.eof(); q.next())
            result = q.fieldByName(QStringLiteral("SSTR")).asString();
        q.close();
    });
    return result;
}

void TGamenKeyValue::ValueHozon(const QString &ARecordID, const QString &AValue)
{
    if (FOPCODE == 0 || ARecordID.isEmpty())
        return;
    FRecordID = RecordId(ARecordID);
    // Trimmed before measuring, so outer blanks do not use up the limit, and again after the cut,
    // which may end on a blank.
    QString value = TrimZenHan(AValue);
    if (value.size() > MaxValueLength)
        value = TrimZenHan(LeftJustify(value, MaxValueLength));
    // Set before the database work, so ItemValue() gives this text even when the save fails.
    FItemValue = value;
    guarded(QStringLiteral("TGamenValue.HozonValue"), QStringLiteral("画面値の保存に失敗しました。"), [&] {
        fb::Query &q = *FIBSQL;
        q.setSql(QStringLiteral("SELECT COUNT(OPCODE) AS RECCNT FROM STYLECOLOR\n") + kWhere);
        q.paramByName(QStringLiteral("OPCODE")).setInt(FOPCODE);
        q.paramByName(QStringLiteral("STYLENAME")).setString(FRecordID);
        q.open();
        // COUNT without grouping yields one row even when nothing matches, so no eof test is
        // needed.
        const bool exists = q.fieldByName(QStringLiteral("RECCNT")).asInt64() != 0;
        q.close();
        if (exists)
            q.setSql(QStringLiteral("UPDATE STYLECOLOR SET OPCODE=:OPCODE,STYLENAME=:STYLENAME,LINECOLOR1=:LINECOLOR1,"
                                    "LINECOLOR2=:LINECOLOR2,LINECOLOR3=:LINECOLOR3,LINECOLOR4=:LINECOLOR4,"
                                    "LINECOLOR5=:LINECOLOR5,NETCOLOR1=:NETCOLOR1,NETCOLOR2=:NETCOLOR2,SSTR=:SSTR\n")
                     + kWhere);
        else
            q.setSql(QStringLiteral("INSERT INTO STYLECOLOR(OPCODE,STYLENAME,LINECOLOR1,LINECOLOR2,LINECOLOR3,"
                                    "LINECOLOR4,LINECOLOR5,NETCOLOR1,NETCOLOR2,SSTR)\n"
                                    "VALUES(:OPCODE,:STYLENAME,:LINECOLOR1,:LINECOLOR2,:LINECOLOR3,:LINECOLOR4,"
                                    ":LINECOLOR5,:NETCOLOR1,:NETCOLOR2,:SSTR)"));
        // Both statements use the same parameter names, so this one block serves either. In the
        // UPDATE, OPCODE and STYLENAME stand in SET and in WHERE.
        q.paramByName(QStringLiteral("OPCODE")).setInt(FOPCODE);
        q.paramByName(QStringLiteral("STYLENAME")).setString(FRecordID);
        for (const char *colour : {"LINECOLOR1", "LINECOLOR2", "LINECOLOR3", "LINECOLOR4", "LINECOLOR5", "NETCOLOR1",
                                   "NETCOLOR2"})
            q.paramByName(QString::fromLatin1(colour)).setInt(-1);
        q.paramByName(QStringLiteral("SSTR")).setString(FItemValue);
        q.execute();
    });
}

void TGamenKeyValue::ClearRecord()
{
    guarded(QStringLiteral("TGamenValue.ClearRecord"), QStringLiteral("画面値のレコード削除に失敗しました。"), [&] {
        fb::Query &q = *FIBSQL;
        // Without kWhere this takes the rows of all operators, those with display colours
        // included.
        q.setSql(QStringLiteral("DELETE FROM STYLECOLOR"));
        q.execute();
    });
}
