/*
 * Reads and writes settings kept as database rows: SYSREG and SISETREG hold one value per row as
 * text with a type, SYSTEMINI, TUSIN_ID and ACCDEF1 hold fixed columns. The first and SYSTEMINI go
 * through IBTransactionDEF, the others through IBTransactionDAT, with a guard that commits only a
 * transaction it started itself. The typed settings report an error and carry on, the SYSTEMINI
 * pair hand it to a caller whose transaction was open, and the relay server and XSTR functions
 * catch nothing. SystemDef supplies the default operator, and AccInf receives the relay server
 * values.
 */
#include "database/TypedSettingRows.h"

#include "database/DataModule.h"
#include "foundation/GlobalRecords.h"
#include "foundation/IBErrorProc.h"
#include "foundation/SettingText.h"
#include "platform/fb/TransactionGuard.h"

#include <exception>
#include <utility>

namespace {

const QString kNl = QStringLiteral("\n");

// Runs body in an own transaction and reports an error with msg (database
// errors through IBErrorProc); false after an error. With toCaller an error
// in a transaction the caller had open goes to the caller unreported.
template <class Body>
bool reportedOwn(fb::Transaction &tr, const QString &context, const QString &msg, Body &&body, bool toCaller = false)
{
    // Has to be read before the guard exists: once the guard has started a transaction,
    // inTransaction() could no longer tell whose it is.
    const bool callerActive = tr.inTransaction();
    try {
        fb::OwnTransaction own(tr);
        body();
        own.commit();
        return true;
    } catch (const std::exception &e) {
        // The caller has to learn that its own transaction met an error, since it alone decides
        // between commit and rollback there.
        if (toCaller && callerActive)
            throw;
        // The guard went out of scope before this handler was entered, so a transaction started
        // here has ended by the time the error is reported.
        ReportError(e, context, msg);
    }
    return false;
}

// For operations that may be one step of a larger transaction: with one already open the error is
// thrown on, otherwise it is reported and the result is false.
template <class Body>
bool reportedUnlessShared(fb::Transaction &tr, const QString &context, const QString &msg, Body &&body)
{
    return reportedOwn(tr, context, msg, std::forward<Body>(body), true);
}

// A writer in an own transaction: the guard rolls back on an error.
template <class Body>
void writeInOwn(fb::Transaction &tr, Body &&body)
{
    fb::OwnTransaction own(tr);
    body();
    own.commit();
}

// Bounds check against the size of WEB_HOLDER2; the callers use the same index for PASWORD2 as
// well. With a size of 3, the indexes 0 to 2 pass and -1 and 3 do not.
bool validRelayIndex(int index)
{
    return index >= 0 && index < int(AccInf.WEB_HOLDER2.size());
}

} // namespace

// Looks up the text by operator and code and converts it according to the type passed in; the
// STYPE column isn't read. Without a row, a default of "5" is inserted as STEXT "5" and then
// converted just as a stored "5" would be. An invalid QVariant means that the read or the insert
// failed, so callers can tell an error from an empty setting.
QVariant funcGetSysReg(TDM &ADM, const QString &_Field, const QString &_TYPE, const QString &_Val, int AOPCODE)
{
    QString text;
    const bool ok = reportedOwn(
        ADM.IBTransactionDEF, QStringLiteral("TDM.funcGetSysReg"), QStringLiteral("システム共通変数の取得に失敗しました。"),
        [&] {
            fb::Query &q = ADM.QueryDef;
            q.setSql(QStringLiteral("SELECT STEXT FROM SYSREG WHERE OPCODE=:OPCODE AND SCODE=:SCODE "));
            q.paramByName(QStringLiteral("OPCODE")).setInt(AOPCODE);
            q.paramByName(QStringLiteral("SCODE")).setString(_Field);
            q.open();
            if (!q.eof()) {
                text = q.fieldByName(QStringLiteral("STEXT")).asString();
            } else {
                // The first read stores the default.
                text = _Val;
                q.setSql(QStringLiteral(
                    "INSERT INTO SYSREG(OPCODE,SCODE,STYPE,STEXT) VALUES(:OPCODE,:SCODE,:STYPE,:STEXT )"));
                q.paramByName(QStringLiteral("OPCODE")).setInt(AOPCODE);
                q.paramByName(QStringLiteral("SCODE")).setString(_Field);
                q.paramByName(QStringLiteral("STYPE")).setString(_TYPE);
                q.paramByName(QStringLiteral("STEXT")).setString(_Val);
                q.execute();
            }
            q.close();
        });
    if (!ok)
        return QVariant();
    return SettingTextToValue(TSettingTable::SysReg, _TYPE, text);
}

// Takes the operator from SystemDef at the moment of the call, so SystemDef.OPCODE must already be
// set.
QVariant funcGetSysReg(TDM &ADM, const QString &_Field, const QString &_TYPE, const QString &_Val)
{
    return funcGetSysReg(ADM, _Field, _TYPE, _Val, SystemDef.OPCODE);
}

// Updates the operator's row or inserts it when there is none. An error is reported but not
// returned, so the caller can't see from the call whether the value was stored.
void funcPutSysReg(TDM &ADM, const QString &_Field, const QString &_Type, const QVariant &_Val, int AOPCODE)
{
    reportedOwn(ADM.IBTransactionDEF, QStringLiteral("TDM.funcPutSysReg"),
                QStringLiteral("システム共通変数の保存に失敗しました。"), [&] {
                    fb::Query &q = ADM.QueryDef;
                    q.setSql(QStringLiteral(
                        "SELECT COUNT(OPCODE) AS RECCNT FROM SYSREG WHERE OPCODE=:OPCODE AND SCODE=:SCODE"));
                    q.paramByName(QStringLiteral("OPCODE")).setInt(AOPCODE);
                    q.paramByName(QStringLiteral("SCODE")).setString(_Field);
                    q.open();
                    // COUNT without GROUP BY yields one row even when nothing matches, so the
                    // field can be read without testing eof() first.
                    const bool exists = q.fieldByName(QStringLiteral("RECCNT")).asInt64() != 0;
                    q.close();
                    if (exists) {
                        q.setSql(QStringLiteral(
                            "UPDATE SYSREG SET STEXT=:STEXT WHERE OPCODE=:OPCODE AND SCODE=:SCODE "));
                    } else {
                        q.setSql(QStringLiteral(
                            "INSERT INTO SYSREG(OPCODE,SCODE,STYPE,STEXT) VALUES(:OPCODE,:SCODE,:STYPE,:STEXT )"));
                        // Bound only here because the UPDATE has no STYPE parameter; an existing
                        // row therefore keeps the type it was inserted with.
                        q.paramByName(QStringLiteral("STYPE")).setString(_Type);
                    }
                    // These three parameters occur in both statements, so they are bound once
                    // after the choice.
                    q.paramByName(QStringLiteral("OPCODE")).setInt(AOPCODE);
                    q.paramByName(QStringLiteral("SCODE")).setString(_Field);
                    BindSettingText(q.paramByName(QStringLiteral("STEXT")),
                                     SettingValueToText(TSettingTable::SysReg, _Type, _Val));
                    q.execute();
                });
}

void funcPutSysReg(TDM &ADM, const QString &_Field, const QString &_Type, const QVariant &_Val)
{
    funcPutSysReg(ADM, _Field, _Type, _Val, SystemDef.OPCODE);
}

// Works like funcGetSysReg, but on SISETREG, where the three parts SCODE, RGROUP and RCODE
// together name the row. A missing row is created with the default, so this read can write and
// needs a transaction that allows it. An invalid QVariant stands for a reported error.
QVariant fnGetSisetuItem(TDM &ADM, const QString &_SCODE, const QString &_GROUP, const QString &_Field,
                         const QString &_Type, const QVariant &_Val)
{
    QString text;
    const bool ok = reportedOwn(
        ADM.IBTransactionDAT, QStringLiteral("TDM.fnGetSisetuItem"), QStringLiteral("施設別保存項目の参照に失敗しました。"),
        [&] {
            fb::Query &q = ADM.IBQACC1;
            q.setSql(QStringLiteral("SELECT RTEXT FROM SISETREG") + kNl
                     + QStringLiteral("WHERE SCODE=:SCODE AND RGROUP=:RGROUP AND RCODE=:RCODE"));
            q.paramByName(QStringLiteral("SCODE")).setString(_SCODE);
            q.paramByName(QStringLiteral("RGROUP")).setString(_GROUP);
            q.paramByName(QStringLiteral("RCODE")).setString(_Field);
            q.open();
            if (!q.eof()) {
                text = q.fieldByName(QStringLiteral("RTEXT")).asString();
            } else {
                // The default is turned into text first and goes through the same conversion at
                // the end as a stored value, so the first read and later ones take one path.
                text = VariantToText(_Val);
                // Ends the SELECT before the same query object is given the INSERT.
                q.close();
                q.setSql(QStringLiteral("INSERT INTO SISETREG(SCODE,RGROUP,RCODE,RTYPE,RTEXT)") + kNl
                         + QStringLiteral("VALUES(:SCODE,:RGROUP,:RCODE,:RTYPE,:RTEXT)"));
                q.paramByName(QStringLiteral("SCODE")).setString(_SCODE);
                q.paramByName(QStringLiteral("RGROUP")).setString(_GROUP);
                q.paramByName(QStringLiteral("RCODE")).setString(_Field);
                q.paramByName(QStringLiteral("RTYPE")).setString(_Type);
                q.paramByName(QStringLiteral("RTEXT")).setString(text);
                q.execute();
            }
            q.close();
        });
    if (!ok)
        return QVariant();
    return SettingTextToValue(TSettingTable::SisetReg, _Type, text);
}

// Only updates: when no row has these three keys, the statement matches nothing, stores nothing
// and raises no error. fnGetSisetuItem creates the row on its first read, so an item has to be
// read once before it can be saved here.
void pcPutSisetuItem(TDM &ADM, const QString &_SCODE, const QString &_GROUP, const QString &_Field,
                     const QString &_Type, const QVariant &_Val)
{
    reportedOwn(ADM.IBTransactionDAT, QStringLiteral("TDM.pcPutSisetuItem"),
                QStringLiteral("施設別保存項目の登録に失敗しました。"), [&] {
                    fb::Query &q = ADM.IBQACC1;
                    q.setSql(QStringLiteral("UPDATE SISETREG SET RTEXT=:RTEXT ") + kNl
                             + QStringLiteral("WHERE SCODE=:SCODE AND RGROUP=:RGROUP AND RCODE=:RCODE"));
                    BindSettingText(q.paramByName(QStringLiteral("RTEXT")),
                                     SettingValueToText(TSettingTable::SisetReg, _Type, _Val));
                    q.paramByName(QStringLiteral("SCODE")).setString(_SCODE);
                    q.paramByName(QStringLiteral("RGROUP")).setString(_GROUP);
                    q.paramByName(QStringLiteral("RCODE")).setString(_Field);
                    q.execute();
                });
}

// ASysIni.Rec is the input and selects the record; the other fields are output. True means only
// that no error occurred: without a matching row the result is still true, with zeros and an empty
// text.
bool GetSysIni(TDM &ADM, TSystemIniRec &ASysIni)
{
    // Cleared before the query so that a missing row, several rows or an error can't leave the
    // values of an earlier read behind.
    ASysIni.Info1 = ASysIni.Info2 = ASysIni.Info3 = ASysIni.Info4 = ASysIni.Info5 = 0;
    ASysIni.InfoText.clear();
    return reportedUnlessShared(
        ADM.IBTransactionDEF, QStringLiteral("TDM.GetSysIni"),
        QStringLiteral("システム情報の取得に失敗しました。\rアプリケーションを終了します。"), [&] {
            fb::Query &q = ADM.IBQSysDefGet;
            q.setSql(QStringLiteral("SELECT RESERVE1,RESERVE2,RESERVE3,RESERVE4,RESERVE5,SSTR FROM SYSTEMINI") + kNl
                     + QStringLiteral("WHERE REC=:REC"));
            q.paramByName(QStringLiteral("REC")).setInt(ASysIni.Rec);
            q.open();
            if (!q.eof()) {
                // Filled as a copy, which keeps Rec, and handed over only once next() has shown
                // that no second row follows. With two rows for one number, ASysIni stays at its
                // cleared values.
                TSystemIniRec row = ASysIni;
                row.Info1 = q.fieldByName(QStringLiteral("RESERVE1")).asInt();
                row.Info2 = q.fieldByName(QStringLiteral("RESERVE2")).asInt();
                row.Info3 = q.fieldByName(QStringLiteral("RESERVE3")).asInt();
                row.Info4 = q.fieldByName(QStringLiteral("RESERVE4")).asInt();
                row.Info5 = q.fieldByName(QStringLiteral("RESERVE5")).asInt();
                row.InfoText = q.fieldByName(QStringLiteral("SSTR")).asString();
                // Taken only when the record number names exactly one row.
                if (!q.next())
                    ASysIni = row;
            }
            q.close();
        });
}

// Writes the whole record, so a caller that wants to change one value should fill the others from
// GetSysIni first. False follows a reported error; inside a transaction of the caller the error is
// thrown instead.
bool SetSysIni(TDM &ADM, const TSystemIniRec &ASysIni)
{
    return reportedUnlessShared(
        ADM.IBTransactionDEF, QStringLiteral("TDM.SetSysIni"),
        QStringLiteral("システム情報の書き込みに失敗しました。\r現在のシステム設定は保存されません。"), [&] {
            fb::Query &q = ADM.IBQSysDefPut;
            q.setSql(QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM SYSTEMINI") + kNl + QStringLiteral("WHERE REC=:REC"));
            q.paramByName(QStringLiteral("REC")).setInt(ASysIni.Rec);
            q.open();
            const bool exists = q.fieldByName(QStringLiteral("RECCNT")).asInt64() != 0;
            q.close();
            if (exists)
                q.setSql(QStringLiteral("UPDATE SYSTEMINI SET RESERVE1=:RESERVE1,RESERVE2=:RESERVE2,RESERVE3=:RESERVE3,"
                                        "RESERVE4=:RESERVE4,RESERVE5=:RESERVE5,SSTR=:SSTR")
                         + kNl + QStringLiteral("WHERE REC=:REC"));
            else
                q.setSql(QStringLiteral("INSERT INTO SYSTEMINI(REC,RESERVE1,RESERVE2,RESERVE3,RESERVE4,RESERVE5,SSTR)")
                         + kNl + QStringLiteral("VALUES(:REC,:RESERVE1,:RESERVE2,:RESERVE3,:RESERVE4,:RESERVE5,:SSTR)"));
            // The UPDATE and the INSERT use the same seven parameter names, so one set of bindings
            // serves both; a column added to one statement has to be added to the other.
            q.paramByName(QStringLiteral("REC")).setInt(ASysIni.Rec);
            q.paramByName(QStringLiteral("RESERVE1")).setInt(ASysIni.Info1);
            q.paramByName(QStringLiteral("RESERVE2")).setInt(ASysIni.Info2);
            q.paramByName(QStringLiteral("RESERVE3")).setInt(ASysIni.Info3);
            q.paramByName(QStringLiteral("RESERVE4")).setInt(ASysIni.Info4);
            q.paramByName(QStringLiteral("RESERVE5")).setInt(ASysIni.Info5);
            q.paramByName(QStringLiteral("SSTR")).setString(ASysIni.InfoText);
            q.execute();
        });
}

// Loads row ARec of TUSIN_ID into slot AIndex of AccInf; the two numbers are independent of each
// other. An index out of range changes nothing. Errors aren't caught here.
void SetRelayServerInfo(TDM &ADM, int ARec, int AIndex)
{
    if (!validRelayIndex(AIndex))
        return;
    // Emptied first, so that a missing table or row leaves an empty slot and not the previous
    // entry.
    AccInf.WEB_HOLDER2[AIndex].clear();
    AccInf.PASWORD2[AIndex].clear();
    // The existence check runs inside the own transaction: it has no
    // transaction handling of its own and would leave one open.
    fb::readInOwn(ADM.IBTransactionDAT, [&] {
        // Databases without this table are accepted; the return leaves only the lambda, and the
        // slot stays empty.
        if (!ADM.fnExistence_Table(QStringLiteral("TUSIN_ID")))
            return;
        fb::Query q(ADM.IBDatabaseDAT, ADM.IBTransactionDAT);
        q.setSql(QStringLiteral("SELECT REC,HOLDER,PASWORD FROM TUSIN_ID") + kNl + QStringLiteral("WHERE REC=:REC"));
        q.paramByName(QStringLiteral("REC")).setInt(ARec);
        // Should several rows carry the same REC, the last one fetched stays in the slot.
        for (q.open(); !q.eof(); q.next()) {
            AccInf.WEB_HOLDER2[AIndex] = q.fieldByName(QStringLiteral("HOLDER")).asString();
            AccInf.PASWORD2[AIndex] = q.fieldByName(QStringLiteral("PASWORD")).asString();
        }
    });
}

// Saves what the slot in AccInf holds now, so the new values must be put there before the call; an
// index out of range writes nothing.
void UpdateRelayServerInfo(TDM &ADM, int ARec, int AIndex)
{
    if (!validRelayIndex(AIndex))
        return;
    UpdateRelayServerInfo(ADM, ARec, AccInf.WEB_HOLDER2[AIndex], AccInf.PASWORD2[AIndex]);
}

// Writes the given values without touching AccInf. The lookup and the write share one transaction,
// and an error reaches the caller unreported.
void UpdateRelayServerInfo(TDM &ADM, int ARec, const QString &AWeb_Holder, const QString &APassword)
{
    writeInOwn(ADM.IBTransactionDAT, [&] {
        fb::Query q(ADM.IBDatabaseDAT, ADM.IBTransactionDAT);
        // Despite its alias, the column returns the record number itself and not a count.
        q.setSql(QStringLiteral("SELECT REC AS RECCNT FROM TUSIN_ID") + kNl + QStringLiteral("WHERE REC=:REC"));
        q.paramByName(QStringLiteral("REC")).setInt(ARec);
        q.open();
        // Whether the row exists decides, so that record number 0 is updated
        // like any other instead of being inserted a second time.
        const bool exists = !q.eof();
        q.close();
        if (exists)
            q.setSql(QStringLiteral("UPDATE TUSIN_ID SET HOLDER=:HOLDER,PASWORD=:PASWORD") + kNl
                     + QStringLiteral("WHERE REC=:REC"));
        else
            q.setSql(QStringLiteral("INSERT INTO TUSIN_ID(REC,HOLDER,PASWORD)") + kNl
                     + QStringLiteral("VALUES(:REC,:HOLDER,:PASWORD)"));
        q.paramByName(QStringLiteral("REC")).setInt(ARec);
        q.paramByName(QStringLiteral("HOLDER")).setString(AWeb_Holder);
        q.paramByName(QStringLiteral("PASWORD")).setString(APassword);
        q.execute();
    });
}

// Reads from the fixed record 1 of ACCDEF1. AValue is emptied beforehand, so it comes back empty
// when that record doesn't exist.
void GetAccInfoXStrField(TDM &ADM, QString &AValue)
{
    AValue.clear();
    fb::readInOwn(ADM.IBTransactionDAT, [&] {
        fb::Query q(ADM.IBDatabaseDAT, ADM.IBTransactionDAT);
        q.setSql(QStringLiteral("SELECT XSTR FROM ACCDEF1") + kNl + QStringLiteral("WHERE REC=1"));
        q.open();
        if (!q.eof())
            AValue = q.fieldByName(QStringLiteral("XSTR")).asString();
    });
}

// Counterpart of GetAccInfoXStrField. It updates record 1 and never inserts it, so the record must
// already exist for the value to be kept; an error goes to the caller.
void SetAccInfoXStrField(TDM &ADM, const QString &AValue)
{
    writeInOwn(ADM.IBTransactionDAT, [&] {
        fb::Query q(ADM.IBDatabaseDAT, ADM.IBTransactionDAT);
        q.setSql(QStringLiteral("UPDATE ACCDEF1 SET XSTR=:XSTR") + kNl + QStringLiteral("WHERE REC=1"));
        q.paramByName(QStringLiteral("XSTR")).setString(AValue);
        q.execute();
    });
}
