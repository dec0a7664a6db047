// Small lookups of the data module: schema objects and generators of the open
// data set, facilities, account codes, operators and jobs, and the data
// version. Codes and names are always bound as parameters; a generator name,
// which SQL cannot take as a parameter, must be a plain identifier.
#include "database/DataModule.h"

#include "foundation/GlobalRecords.h"
#include "foundation/IBErrorProc.h"
#include "platform/fb/TransactionGuard.h"
#include "platform/rtl/TextLines.h"

#include <QRegularExpression>

#include <exception>
#include <optional>

namespace {

// The class library's data sets start their transaction when it is not
// active and leave it running; statements that have no transaction rule of
// their own do the same.
void ensureActive(fb::Transaction &tr)
{
    if (!tr.inTransaction())
        tr.start();
}

// Keeps the prepared statement when the text is unchanged and only closes the cursor, so that new
// values can be bound. IBQACC1 is shared by most lookups here, so this saves a prepare only when
// calls with the same text follow one another.
void setSqlKeep(fb::Query &q, const QString &sql)
{
    if (q.sql() != sql)
        q.setSql(sql);
    else
        q.close();
}

// A text parameter compared with a short code column. Firebird gives the
// parameter the column's length and rejects a longer value with a truncation
// error; widened, a longer value simply matches nothing, as a code that is
// not there should.
QString boundText(const char *name)
{
    // boundText("SCODE") gives "CAST(:SCODE AS VARCHAR(1000))"; the value is still bound under the
    // plain name SCODE.
    return QStringLiteral("CAST(:%1 AS VARCHAR(1000))").arg(QLatin1String(name));
}

// Letters, digits and "_", starting with a letter; at most 31 characters.
bool isGeneratorName(const QString &name)
{
    // One letter plus up to 30 further characters makes the 31. An empty name does not match.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9_]{0,30}$"));
    return re.match(name).hasMatch();
}

// Throws before a transaction or query is touched, so the generator methods call it first and have
// nothing to undo.
void requireGeneratorName(const QString &name)
{
    if (!isGeneratorName(name))
        throw fb::Error::usage(QStringLiteral("invalid generator name: %1").arg(name));
}

// Ends an own transaction that was started (when it was) without letting a
// second error hide the first one.
void endOwn(std::optional<fb::OwnTransaction> &own, bool commit)
{
    // Empty when starting the transaction itself failed, in which case there is nothing to end.
    if (!own)
        return;
    try {
        if (commit)
            own->commit();
        else
            own->rollback();
    } catch (const std::exception &) {
        // The guard rolls back what it started when it goes.
    }
}

// Runs a count query on the data set with one bound name.
struct ExistenceCheck {
    // Bare method name; runExistence puts "TDM." before it for the error report.
    const char *routine;
    QString sql;
    QString message;
};

} // namespace

// Shared by the fnExistence methods. A database error is reported and answered with false, so
// false can also mean that the query failed; any other exception closes the query and goes on to
// the caller. The transaction is left running in either case.
static bool runExistence(TDM &dm, const ExistenceCheck &check, const QList<QPair<QString, QString>> &params)
{
    fb::Query &q = dm.IBQACC1;
    try {
        ensureActive(dm.IBTransactionDAT);
        setSqlKeep(q, check.sql);
        if (!q.isPrepared())
            q.prepare();
        // Each name must match a placeholder in check.sql.
        for (const auto &p : params)
            q.paramByName(p.first).setString(p.second);
        q.open();
        // Read by position, because the count column has no alias in these statements.
        const bool result = !q.eof() && q.field(0).asInt64() > 0;
        q.close();
        return result;
    } catch (const fb::Error &e) {
        IBErrorProc(e, QStringLiteral("TDM.") + QLatin1String(check.routine), check.message, false);
        q.close();
        return false;
    } catch (...) {
        q.close();
        throw;
    }
}

// Counts the columns of the relation, and Firebird lists those of views in the same system table,
// so a view's name gives true as well. Names are compared as given, and Firebird stores unquoted
// names in upper case: a lower-case spelling of such a name is not found.
bool TDM::fnExistence_Table(const QString &__TableName)
{
    return runExistence(
        *this,
        {"fnExistence_Table",
         QStringLiteral("SELECT Count(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME=:Table_NAME"),
         QStringLiteral("テーブルの存在情報の取得に失敗しました。")},
        {{QStringLiteral("Table_NAME"), __TableName}});
}

bool TDM::fnExistence_Field(const QString &__TableName, const QString &__FieldName)
{
    return runExistence(*this,
                        {"fnExistence_Field",
                         QStringLiteral("SELECT count(*) FROM RDB$RELATION_FIELDS WHERE (RDB$RELATION_NAME=:TABLE_NAME) "
                                        "AND (RDB$FIELD_NAME=:FIELD_NAME )"),
                         QStringLiteral("テーブル項目の存在情報の取得に失敗しました。")},
                        {{QStringLiteral("TABLE_NAME"), __TableName}, {QStringLiteral("FIELD_NAME"), __FieldName}});
}

// This system table has a row for each relation a view draws on, so a view joining two tables
// counts 2. That is why the test is "more than 0" and not "equal to 1".
bool TDM::fnExistence_VIEW(const QString &__VIEWName)
{
    return runExistence(*this,
                        {"fnExistence_VIEW",
                         QStringLiteral("SELECT Count(*) FROM RDB$VIEW_RELATIONS WHERE( RDB$VIEW_NAME= :VIEW_NAME )"),
                         QStringLiteral("ビューの存在情報の取得に失敗しました。")},
                        {{QStringLiteral("VIEW_NAME"), __VIEWName}});
}

bool TDM::fnExistence_Procedure(const QString &__ProcName)
{
    return runExistence(
        *this,
        {"fnExistence_Procedure",
         QStringLiteral("SELECT Count(*) FROM RDB$PROCEDURES WHERE (RDB$PROCEDURE_NAME= :PROCEDURE_NAME) "),
         QStringLiteral("ストアドプロシジャーの存在情報の取得に失敗しました。")},
        {{QStringLiteral("PROCEDURE_NAME"), __ProcName}});
}

// Inactive triggers are listed here too, so true does not mean that the trigger fires.
bool TDM::fnExistence_Trigger(const QString &__TriggerName)
{
    return runExistence(*this,
                        {"fnExistence_Trigger",
                         QStringLiteral("SELECT Count(*) FROM RDB$TRIGGERS WHERE (RDB$TRIGGER_NAME= :TRIGGER_NAME) "),
                         QStringLiteral("トリガーの存在情報の取得に失敗しました。")},
                        {{QStringLiteral("TRIGGER_NAME"), __TriggerName}});
}

// ---------------------------------------------------------------- generators

void TDM::SetGeneratorValue(const QString &AGenName, qint64 AValue)
{
    requireGeneratorName(AGenName);
    // Declared outside the try block so that the handler can still end the transaction; it stays
    // empty if the start throws.
    std::optional<fb::OwnTransaction> own;
    try {
        own.emplace(IBTransactionDAT);
        // DDL takes no parameters: the name is a checked identifier and the
        // value a number formatted here.
        IBQACC1.setSql(QStringLiteral("SET GENERATOR %1 TO %2").arg(AGenName).arg(AValue));
        IBQACC1.execute();
        own->commit();
    } catch (const std::exception &e) {
        // Only database errors are reported here, but every standard exception is rethrown, so the
        // caller must be ready for one even after the report.
        if (const auto *dbError = dynamic_cast<const fb::Error *>(&e))
            IBErrorProc(*dbError, QStringLiteral("TDM.SetGeneratorValue"), QString(), false);
        endOwn(own, false);
        IBQACC1.close();
        throw;
    }
}

qint64 TDM::GetGeneratorValue(const QString &AGenName)
{
    requireGeneratorName(AGenName);
    std::optional<fb::OwnTransaction> own;
    try {
        own.emplace(IBTransactionDAT);
        // An increment of 0 reads the generator without advancing it. RDB$DATABASE has exactly one
        // row, so the result is read without an eof test.
        IBQACC1.setSql(QStringLiteral("SELECT GEN_ID(%1, 0) AS GENID FROM RDB$DATABASE").arg(AGenName));
        IBQACC1.open();
        const qint64 result = IBQACC1.fieldByName(QStringLiteral("GENID")).asInt64();
        IBQACC1.close();
        own->commit();
        return result;
    } catch (const std::exception &e) {
        if (const auto *dbError = dynamic_cast<const fb::Error *>(&e))
            IBErrorProc(*dbError, QStringLiteral("TDM.GetGeneratorValue"), QString(), false);
        IBQACC1.close();
        // Committing after an error is harmless here, as the transaction only read;
        // SetGeneratorValue rolls back instead.
        endOwn(own, true);
        throw;
    }
}

// ---------------------------------------------------------------- facilities

int TDM::fnGetJigyoukubun(const QString &pSCODE)
{
    // -1 means that the facility was not found or the query failed; only the second case is
    // reported.
    int result = -1;
    std::optional<fb::OwnTransaction> own;
    try {
        own.emplace(IBTransactionDAT);
        IBQACC1.setSql(QStringLiteral("SELECT JK_JIGYOU FROM SISETUMST WHERE (SCODE=") + boundText("SCODE") + QStringLiteral(")"));
        IBQACC1.paramByName(QStringLiteral("SCODE")).setString(pSCODE);
        IBQACC1.open();
        if (!IBQACC1.eof())
            result = IBQACC1.fieldByName(QStringLiteral("JK_JIGYOU")).asInt();
        IBQACC1.close();
        own->commit();
    } catch (const std::exception &e) {
        ReportError(e, QStringLiteral("TDM.fnGetJigyoukubun"), QStringLiteral("事業区分の取得に失敗しました。"));
        IBQACC1.close();
        endOwn(own, true);
        // Needed because the commit can fail after the value has been read.
        result = -1;
    }
    return result;
}

QString TDM::fnGetSisetumei(const QString &pSCODE)
{
    QString result;
    std::optional<fb::OwnTransaction> own;
    try {
        own.emplace(IBTransactionDAT);
        // COUNT(SNAME) skips NULLs, so a facility that exists without a name counts 0 and is
        // treated as unknown.
        QString sql = QStringLiteral("SELECT COUNT(SNAME) AS RECCNT FROM SISETUMST WHERE (SCODE=") + boundText("SCODE") + QStringLiteral(")");
        // In this mode a blank code never counts as found, even if a row with a blank code exists,
        // and so leads to the operator's own facility.
        if (AccInf.SITEN_KANRI == 1)
            sql += QStringLiteral(" AND (SCODE<>'')");
        IBQACC1.setSql(sql);
        IBQACC1.paramByName(QStringLiteral("SCODE")).setString(pSCODE);
        IBQACC1.open();
        const int count = IBQACC1.eof() ? 0 : IBQACC1.fieldByName(QStringLiteral("RECCNT")).asInt();
        // The count must be read and the cursor closed before the same query object takes the
        // second statement.
        IBQACC1.close();
        // An unknown facility stands for the operator's own.
        const QString code = count == 0 ? SystemDef.OPSCODE : pSCODE;
        IBQACC1.setSql(QStringLiteral("SELECT SNAME FROM SISETUMST WHERE SCODE=") + boundText("SCODE"));
        IBQACC1.paramByName(QStringLiteral("SCODE")).setString(code);
        IBQACC1.open();
        // If the operator's own facility has no row either, the name stays empty.
        if (!IBQACC1.eof())
            result = IBQACC1.fieldByName(QStringLiteral("SNAME")).asString();
        IBQACC1.close();
        own->commit();
    } catch (const std::exception &e) {
        ReportError(e, QStringLiteral("TDM.fnGetSisetumei"), QStringLiteral("本・支店名の取得に失敗しました。"));
        IBQACC1.close();
        endOwn(own, true);
        result.clear();
    }
    return result;
}

int TDM::fnGetBumEX(const QString &pSCODE)
{
    ensureActive(IBTransactionDAT);
    IBQACC1.setSql(QStringLiteral("SELECT BUMEX FROM SISETUMST WHERE SCODE=") + boundText("SCODE"));
    IBQACC1.paramByName(QStringLiteral("SCODE")).setString(pSCODE);
    IBQACC1.open();
    // A missing facility counts as 1 here, whereas fnBumonTest answers false when there is no row.
    // Errors are not caught, so they reach the caller unreported by this method.
    const int result = IBQACC1.eof() ? 1 : IBQACC1.fieldByName(QStringLiteral("BUMEX")).asInt();
    IBQACC1.close();
    return result;
}

// Asks about the operator's own facility, SystemDef.OPSCODE. Only a BUMEX of exactly 1 gives true;
// a database error is reported and gives false.
bool TDM::fnBumonTest()
{
    try {
        ensureActive(IBTransactionDAT);
        IBQACC1.setSql(QStringLiteral("SELECT BUMEX FROM SISETUMST WHERE SCODE=") + boundText("SCODE"));
        IBQACC1.paramByName(QStringLiteral("SCODE")).setString(SystemDef.OPSCODE);
        IBQACC1.open();
        const bool result = !IBQACC1.eof() && IBQACC1.fieldByName(QStringLiteral("BUMEX")).asInt() == 1;
        IBQACC1.close();
        return result;
    } catch (const fb::Error &e) {
        IBErrorProc(e, QStringLiteral("TDM.fnBumonTest"), QStringLiteral("支店別の部門有無のチェックに失敗しました。"),
                    false);
        IBQACC1.close();
        return false;
    }
}

// ------------------------------------------------------------- account codes

void TDM::SetSystemCode(const QString &AName, QString &AKCODE, QString &AUSERCODE)
{
    std::optional<fb::OwnTransaction> own;
    try {
        own.emplace(IBTransactionDAT);
        // Cleared before the query, so a name that is not found leaves both codes empty instead of
        // keeping the caller's old values. If starting the transaction throws, they are still
        // unchanged.
        AKCODE.clear();
        AUSERCODE.clear();
        // The inner join needs both rows: a name whose KCODE is absent from KAMOKUMST gives two
        // empty codes, not just an empty user code.
        IBQACC1.setSql(QStringLiteral("SELECT A.KCODE,K.USERCODE FROM ACCDEF2 A\n"
                                      "INNER JOIN KAMOKUMST K ON (A.KCODE=K.KCODE)\n"
                                      "WHERE A.KNAME=") + boundText("NAME"));
        IBQACC1.paramByName(QStringLiteral("NAME")).setString(AName);
        IBQACC1.open();
        if (!IBQACC1.eof()) {
            AKCODE = IBQACC1.fieldByName(QStringLiteral("KCODE")).asString();
            AUSERCODE = IBQACC1.fieldByName(QStringLiteral("USERCODE")).asString();
        }
        IBQACC1.close();
        own->commit();
    } catch (const std::exception &e) {
        if (const auto *dbError = dynamic_cast<const fb::Error *>(&e))
            IBErrorProc(*dbError, QStringLiteral("TDM.SetSystemCode"), QString(), false);
        IBQACC1.close();
        endOwn(own, false);
        throw;
    }
}

// Looks up one column by the value of another for the two conversions below. The statement stays
// prepared, so a run of conversions in one direction prepares once, while alternating directions
// changes the text each time. An unknown code gives an empty string; errors are rethrown without a
// report.
static QString convertCode(TDM &dm, const QString &sql, const QString &param, const QString &value,
                           const QString &resultField)
{
    std::optional<fb::OwnTransaction> own;
    try {
        own.emplace(dm.IBTransactionDAT);
        setSqlKeep(dm.IBQACC1, sql);
        if (!dm.IBQACC1.isPrepared())
            dm.IBQACC1.prepare();
        dm.IBQACC1.paramByName(param).setString(value);
        dm.IBQACC1.open();
        // Copied out before the query is closed, since the row is gone afterwards.
        const QString result = dm.IBQACC1.eof() ? QString() : dm.IBQACC1.fieldByName(resultField).asString();
        dm.IBQACC1.close();
        own->commit();
        return result;
    } catch (...) {
        dm.IBQACC1.close();
        endOwn(own, true);
        throw;
    }
}

QString TDM::UserKcodeToKCode(const QString &AUKCode)
{
    // SQL comparison ignores trailing blanks, so without this test a blank code could match an
    // account that has no user code. KCodeToUserKcode has no such test and does query for a blank
    // code.
    if (AUKCode.trimmed().isEmpty())
        return QString();
    return convertCode(*this, QStringLiteral("SELECT KCODE FROM KAMOKUMST\nWHERE USERCODE=") + boundText("USERCODE"),
                       QStringLiteral("USERCODE"), AUKCode, QStringLiteral("KCODE"));
}

QString TDM::KCodeToUserKcode(const QString &AKCode)
{
    return convertCode(*this, QStringLiteral("SELECT USERCODE FROM KAMOKUMST\nWHERE KCODE=") + boundText("KCODE"),
                       QStringLiteral("KCODE"), AKCode, QStringLiteral("USERCODE"));
}

// ------------------------------------------------------- operators and jobs

QString TDM::GetOperatorList(QStringList &AOperatorList, int AGroup, const QString &ATopItem)
{
    // The codes and the display lines are filled in step, so the position of a line in the
    // returned text is also the index of its code. With the top item "All" and one operator 10,
    // the list holds "" and "10", and the text has the lines "All" and "10:" plus the name.
    // Anything added to one must be added to the other.
    AOperatorList.clear();
    QStringList display;
    if (!ATopItem.isEmpty()) {
        AOperatorList << QString();
        display << ATopItem;
    }
    std::optional<fb::OwnTransaction> own;
    try {
        own.emplace(IBTransactionDEF);
        // There is no ORDER BY, so the order of the operators is up to the server. Codes below 10
        // are left out.
        IBSQLDEF.setSql(QStringLiteral("SELECT OPCODE,OPNAME FROM OPERATOR\n"
                                       "WHERE GROUPID=:GROUPID AND OPCODE>=10"));
        IBSQLDEF.paramByName(QStringLiteral("GROUPID")).setInt(AGroup);
        for (IBSQLDEF.open(); !IBSQLDEF.eof(); IBSQLDEF.next()) {
            const QString code = IBSQLDEF.fieldByName(QStringLiteral("OPCODE")).asString();
            AOperatorList << code;
            // The width of -2 pads on the right to two characters, which changes nothing for codes
            // of two digits or more.
            display << QStringLiteral("%1:%2").arg(code, -2).arg(IBSQLDEF.fieldByName(QStringLiteral("OPNAME")).asString());
        }
        IBSQLDEF.close();
        own->commit();
    } catch (...) {
        // The exception goes on to the caller, whose list may by then hold only part of the codes.
        endOwn(own, true);
        IBSQLDEF.close();
        throw;
    }
    return textlines::join(display);
}

bool TDM::fnJobRestrict()
{
    ensureActive(IBTransactionDEF);
    QueryDef.setSql(QStringLiteral(
        "SELECT count(*) FROM JOBCONTROL WHERE LEVELNO=:LEVELNO AND ( MENUNO=201 OR MENUNO=211 )"));
    QueryDef.paramByName(QStringLiteral("LEVELNO")).setInt(SystemDef.OPLevel);
    QueryDef.open();
    const qint64 count = QueryDef.eof() ? 0 : QueryDef.field(0).asInt64();
    QueryDef.close();
    // Ends the transaction even when it was already running on entry, so other work pending on
    // IBTransactionDEF is committed along with it.
    IBTransactionDEF.commit();
    // With no row or one row for the level the answer is true; with one row for each of the two
    // menus the count is 2 and the answer false.
    return count < 2;
}

// --------------------------------------------------------------- data version

QString TDM::fnGetDataBaseVer()
{
    const QString sql = QStringLiteral("SELECT MAJOR,MINOR1,MINOR2 FROM ACCVERSION WHERE REC=1");
    const QString message = QStringLiteral("データベースのバージョンの取得に失敗しました。");
    // Also the answer when the version row is missing, so a caller cannot tell that case from an
    // error by the value.
    QString result = QStringLiteral("0.0.0");
    try {
        // A fresh transaction sees the version as it is now.
        if (IBTransactionDAT.inTransaction())
            IBTransactionDAT.commit();
        IBTransactionDAT.start();
        setSqlKeep(IBQACC1, sql);
        if (!IBQACC1.isPrepared())
            IBQACC1.prepare();
        IBQACC1.open();
        if (!IBQACC1.eof()) {
            // The numbers are not padded: 5, 2 and 10 give "5.2.10". Compared as text, "5.10.0"
            // would sort before "5.9.0", so compare the parts as numbers.
            result = QStringLiteral("%1.%2.%3")
                         .arg(IBQACC1.fieldByName(QStringLiteral("MAJOR")).asInt())
                         .arg(IBQACC1.fieldByName(QStringLiteral("MINOR1")).asInt())
                         .arg(IBQACC1.fieldByName(QStringLiteral("MINOR2")).asInt());
        }
        IBQACC1.close();
        IBTransactionDAT.commit();
    } catch (const std::exception &e) {
        ReportError(e, QStringLiteral("TDM.fnGetDataBaseVer"), message);
        IBQACC1.close();
        fb::rollbackQuietly(IBTransactionDAT);
        // The version may already have been read when the commit fails, so it is set back to match
        // the reported error.
        result = QStringLiteral("0.0.0");
    }
    return result;
}

// Passes straight to the given transaction without testing whether it is active; an exception
// reaches the caller. SendRollBack behaves the same way.
void TDM::SendCommit(fb::Transaction &AIBTransaction)
{
    AIBTransaction.commit();
}

void TDM::SendRollBack(fb::Transaction &AIBTransaction)
{
    AIBTransaction.rollback();
}
