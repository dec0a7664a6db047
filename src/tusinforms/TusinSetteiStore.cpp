/*
 * Reads and writes the communication ID and password in row 1, and converts the ID between its
 * stored form and the form with hyphens that the edit shows. AProcType picks the table: 2 means
 * TUSIN_ID, other values ACCDEF1. Reading and writing each use a transaction of their own; an
 * fb::Error is rolled back, reported through IBErrorProc and answered with false. Both write
 * functions go through writeRow and copy the values into the caller's TACCINF after the commit, so
 * memory does not run ahead of the database. The approval check at the end opens another data
 * folder over a separate connection.
 */
#include "tusinforms/TusinSetteiStore.h"

#include "database/DataModule.h"
#include "foundation/AccInfRec.h"
#include "foundation/GlobalRecords.h"
#include "foundation/ProductConstants.h"
#include "foundation/IBErrorProc.h"
#include "platform/fb/Database.h"
#include "platform/fb/Error.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"

namespace {

const QString Nl = QStringLiteral("\n");

// Removes half-width and full-width (U+3000) blanks at any position, not just at the ends. The
// parameter is a copy, so the caller's text stays as it is.
QString withoutBlanks(QString AText)
{
    AText.remove(QLatin1Char(' '));
    AText.remove(QChar(0x3000));
    return AText;
}

} // namespace

QString TusinIdForDisplay(const QString &AStored)
{
    const QString id = withoutBlanks(AStored);
    if (id.size() != 12)
        return QString();
    // Characters 0-3, 4-7 and 8-11 form the groups: "abcd12345678" becomes "abcd-1234-5678".
    return id.left(4) + QLatin1Char('-') + id.mid(4, 4) + QLatin1Char('-') + id.mid(8, 4);
}

QString TusinIdForStore(const QString &AMaskText, int AProcType)
{
    QString id = AMaskText;
    id.remove(QLatin1Char('-'));
    // Trimming touches the ends alone, so a blank inside the ID stays for kind 2 as well. Other
    // kinds keep their outer blanks too.
    return AProcType == 2 ? id.trimmed() : id;
}

bool TusinIdComplete(const QString &AMaskText)
{
    // Twelve characters and two hyphens make 14. One unfilled place fails: "abcd-12 4-5678" counts
    // 13.
    return withoutBlanks(AMaskText).size() == 14;
}

bool ReadTusinSettei(TDM &ADM, int AProcType, QString &APassword, QString &AStoredId)
{
    fb::Transaction tr(ADM.IBDatabaseDAT);
    try {
        tr.start();
        fb::Query q(tr);
        // Both statements select the password first and the ID second, so the field indexes below
        // fit either table.
        q.setSql(AProcType == 2 ? QStringLiteral("SELECT PASWORD,HOLDER FROM TUSIN_ID  WHERE REC=:REC ")
                                : QStringLiteral("SELECT PASWORD,WEB_HOLDER FROM ACCDEF1  WHERE REC=:REC "));
        q.paramByName(QStringLiteral("REC")).setInt(1);
        q.open();
        const bool found = !q.eof();
        // Without a row the caller's two strings keep the values they came with.
        if (found) {
            APassword = q.field(0).asString();
            AStoredId = q.field(1).asString();
        }
        q.close();
        tr.commit();
        return found;
    } catch (const fb::Error &e) {
        // An exception from the rollback is swallowed here, so that the first error still reaches
        // IBErrorProc.
        try {
            if (tr.inTransaction())
                tr.rollback();
        } catch (const std::exception &) {
        }
        IBErrorProc(e, QStringLiteral("TUSIN_ID"), QStringLiteral("通信設定"), true);
    }
    return false;
}

namespace {

// ASql and the arguments must agree: ATusinId decides whether :HOLDER or :WEB_HOLDER is bound, and
// ACloudLine must hold a value exactly when the statement has :CLOUD_LINE.
bool writeRow(TDM &ADM, const QString &ASql, const QString &APassword, const QString &AStoredId,
              std::optional<int> ACloudLine, bool ATusinId, const QString &AErrorText)
{
    fb::Transaction tr(ADM.IBDatabaseDAT);
    try {
        tr.start();
        fb::Query q(tr);
        q.setSql(ASql);
        q.paramByName(QStringLiteral("PASWORD")).setString(APassword);
        q.paramByName(ATusinId ? QStringLiteral("HOLDER") : QStringLiteral("WEB_HOLDER")).setString(AStoredId);
        if (ACloudLine)
            q.paramByName(QStringLiteral("CLOUD_LINE")).setInt(*ACloudLine);
        q.paramByName(QStringLiteral("REC")).setInt(1);
        q.execute();
        tr.commit();
        return true;
    } catch (const fb::Error &e) {
        try {
            if (tr.inTransaction())
                tr.rollback();
        } catch (const std::exception &) {
        }
        IBErrorProc(e, QStringLiteral("TUSIN_ID"), AErrorText, true);
    }
    return false;
}

} // namespace

bool WriteTusinSettei(TDM &ADM, int AProcType, const QString &APassword, const QString &AStoredId,
                      std::optional<int> ACloudLine, TACCINF &AAccInf, const QString &AErrorText)
{
    QString sql;
    if (AProcType == 2)
        sql = QStringLiteral("UPDATE TUSIN_ID SET PASWORD=:PASWORD,HOLDER=:HOLDER WHERE REC=:REC ");
    else if (AProcType == 5)
        sql = QStringLiteral("UPDATE ACCDEF1 SET PASWORD=:PASWORD,WEB_HOLDER=:WEB_HOLDER,CLOUD_LINE=:CLOUD_LINE WHERE REC=:REC ");
    else
        sql = QStringLiteral("UPDATE ACCDEF1 SET PASWORD=:PASWORD,WEB_HOLDER=:WEB_HOLDER WHERE REC=:REC ");
    // Kind 5 has :CLOUD_LINE in its statement, so a missing value is written as 0. For other kinds
    // a value passed in is dropped, because their statement has no place for it.
    const std::optional<int> line = AProcType == 5 ? std::optional<int>(ACloudLine.value_or(0)) : std::nullopt;
    if (!writeRow(ADM, sql, APassword, AStoredId, line, AProcType == 2, AErrorText))
        return false;
    // Reached after a successful commit; a failed write leaves AAccInf unchanged.
    if (AProcType == 2) {
        AAccInf.PASWORD2[1] = APassword;
        AAccInf.WEB_HOLDER2[1] = AStoredId;
    } else {
        AAccInf.PASWORD = APassword;
        AAccInf.WEB_HOLDER = AStoredId;
        if (line)
            AAccInf.CLOUD_LINE = *line;
    }
    return true;
}

// CLOUD_LINE is neither in the statement nor copied, so an area stored earlier survives this save.
bool WriteTusinIdOnly(TDM &ADM, const QString &APassword, const QString &AStoredId, TACCINF &AAccInf)
{
    if (!writeRow(ADM, QStringLiteral("UPDATE ACCDEF1 SET PASWORD=:PASWORD,WEB_HOLDER=:WEB_HOLDER WHERE REC=:REC "),
                  APassword, AStoredId, std::nullopt, false, QStringLiteral("クラウドシェア通信ID")))
        return false;
    AAccInf.PASWORD = APassword;
    AAccInf.WEB_HOLDER = AStoredId;
    return true;
}

QString SyouninKakuninDatabase(const QString &AFolder)
{
    const QString host = SystemDef.SERVERNAME;
    return TDM::EngineDatabaseName(TDM::UseServerName(AppType, host), host, AFolder, ProductConst.DataFile);
}

bool SyouninKakunin(const QString &AFolder)
{
    fb::Database db;
    // Declared after db and therefore destroyed before it, while the connection object still
    // exists.
    fb::Transaction tr(db);
    bool result = false;
    try {
        fb::ConnectParams p;
        p.database = SyouninKakuninDatabase(AFolder);
        // The negated form of the test that SyouninKakuninDatabase uses for the name, so the name
        // and the connection mode agree.
        p.localOnly = !TDM::UseServerName(AppType, SystemDef.SERVERNAME);
        p.user = SystemDef.IBUSER;
        p.password = SystemDef.PASWORD;
        p.charSet = DbCharSet;
        p.dialect = 3;
        db.connect(p);
        tr.start();
        fb::Query q(tr);
        q.setSql(QStringLiteral("SELECT COUNT(*) FROM SIWAKE_VIEW WHERE (SHONIN_OPCODE <> 0) "));
        q.open();
        // An error before this point leaves result false, so false can also mean that the check
        // failed and was reported.
        result = !q.eof() && q.field(0).asInt() > 0;
        q.close();
        tr.commit();
        db.disconnect();
    } catch (const fb::Error &e) {
        IBErrorProc(e, QStringLiteral("SIWAKE_VIEW"), QStringLiteral("基本情報の取得に失敗しました。\r"), true);
    }
    return result;
}
