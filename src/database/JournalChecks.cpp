/*
 * Answers yes/no questions about journal rows in the data set, and changes two kinds of stored
 * data. The checks each build a query of their own and run it through quietRead(), so a database
 * error reads as "no". DeleteOpInf() and UpdateSiwakeNippouLinkKey() instead work on the data
 * module's shared queries inside an OwnTransaction and roll back on error; the first passes the
 * error on, the second answers false.
 */
#include "database/JournalChecks.h"

#include "database/DataModule.h"
#include "database/SqlLike.h"
#include "foundation/GlobalRecords.h"
#include "platform/fb/TransactionGuard.h"

#include <QStringList>

#include <exception>

namespace {

// Runs a reader in an own transaction and swallows every error after
// committing what was started here; false after an error.
template <class Body>
bool quietRead(fb::Transaction &tr, Body &&body)
{
    try {
        fb::readInOwn(tr, body);
        return true;
    } catch (const std::exception &) {
        // The callers ignore this result and rely on the count of 0 or the false they set
        // beforehand, which an error leaves in place.
        return false;
    }
}

// The statement and its parameters must be set before the call.
int countOf(fb::Query &q, const char *AField)
{
    q.open();
    const int n = q.eof() ? 0 : q.fieldByName(QString::fromLatin1(AField)).asInt();
    q.close();
    return n;
}

} // namespace

void DeleteOpInf(TDM &ADM)
{
    fb::Query &q = ADM.IBQACC1;
    fb::OwnTransaction own(ADM.IBTransactionDAT);
    try {
        q.setSql(QStringLiteral("DELETE FROM OPINF"));
        q.execute();
        own.commit();
    } catch (...) {
        // The shared query outlives this call, so it is closed before its transaction is undone;
        // the caller then gets the error.
        q.close();
        own.rollback();
        throw;
    }
}

bool IsKimatuZeinukiSeiseiZumi(TDM &ADM, int AType, int ASiwakeTable)
{
    QString sql;
    // The table number only picks the view; the filter added below is the same for all three. An
    // unknown number answers false without touching the database.
    switch (ASiwakeTable) {
    case 0:
        sql = QStringLiteral("SELECT COUNT(SWKREC) AS RECCNT FROM SIWAKE_VIEW\n");
        break;
    case 1:
        sql = QStringLiteral("SELECT COUNT(SWKREC) AS RECCNT FROM KAKOSIWAKE1_VIEW\n");
        break;
    case 2:
        sql = QStringLiteral("SELECT COUNT(SWKREC) AS RECCNT FROM KAKOSIWAKE2_VIEW\n");
        break;
    default:
        return false;
    }
    sql += QStringLiteral("WHERE (DELFLG=0) AND (TAISHAKU=1) AND (LINKKUB=:LINKKUB)");
    // Type 1 narrows the search: table 1 with type 1 counts the rows of KAKOSIWAKE1_VIEW that have
    // LINKKUB 9 and also MNUM 16. One such row is enough for true.
    if (AType == 1)
        sql += QStringLiteral("\nAND (MNUM=16)");

    int count = 0;
    quietRead(ADM.IBTransactionDAT, [&] {
        fb::Query q(ADM.IBDatabaseDAT, ADM.IBTransactionDAT);
        q.setSql(sql);
        q.paramByName(QStringLiteral("LINKKUB")).setInt(9);
        count = countOf(q, "RECCNT");
    });
    return count > 0;
}

int GetSyuukeiZeikbn(int AZeikbn, int /*AType*/, int /*ASiwakeTable*/)
{
    return AZeikbn;
}

int GetOutputZeikbn(int AZeikbn, int /*AType*/, int /*ASiwakeTable*/)
{
    return AZeikbn;
}

int GetOutputZeikbn_TaxSinkokusyo(TDM &ADM, int AZeikbn, int AType, int ASiwakeTable)
{
    // Only code 0 can change, and testing it first spares other codes the query. Code 0 becomes 1
    // when a matching row exists and stays 0 when none does or the read fails; code 2 stays 2.
    if (AZeikbn == 0 && IsKimatuZeinukiSeiseiZumi(ADM, AType, ASiwakeTable))
        return 1;
    return AZeikbn;
}

bool IsSyouninZumiSiwake(TDM &ADM, const TSiwakeJyoken &AJyoken)
{
    QString sql = QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM SIWAKE_VIEW\n"
                                 "WHERE (DELFLG=0)\n"
                                 "AND (SHONIN_HIZUKE IS NOT NULL)");
    // SwkRec is tested for presence, so a given 0 still filters. For the MNUM bounds 0 means no
    // limit: from 4 and to 0 gives only MNUM>=4. Both ends of the date and number ranges are
    // inclusive.
    if (AJyoken.SwkRec)
        sql += QStringLiteral("\nAND (SWKREC=:SWKREC)");
    if (AJyoken.HizukeFrom.isValid())
        sql += QStringLiteral("\nAND (HIZUKE>=:HIZUKE_FROM)");
    if (AJyoken.HizukeTo.isValid())
        sql += QStringLiteral("\nAND (HIZUKE<=:HIZUKE_TO)");
    if (AJyoken.MnumFrom > 0)
        sql += QStringLiteral("\nAND (MNUM>=:MNUM_FROM)");
    if (AJyoken.MnumTo > 0)
        sql += QStringLiteral("\nAND (MNUM<=:MNUM_TO)");
    if (!AJyoken.SCODE.isEmpty())
        sql += QStringLiteral("\nAND (SCODE=:SCODE)");
    // The code matches on either side of the entry, KCODE or R_KCODE.
    if (!AJyoken.KCODE.isEmpty())
        sql += QStringLiteral("\nAND ((KCODE=:KCODE) OR (R_KCODE=:KCODE))");

    int count = 0;
    quietRead(ADM.IBTransactionDAT, [&] {
        fb::Query q(ADM.IBDatabaseDAT, ADM.IBTransactionDAT);
        q.setSql(sql);
        // These tests must stay the same as those that built the text above, so that each
        // placeholder gets its value. An error from a mismatch would be swallowed by quietRead()
        // and read as "not found".
        if (AJyoken.SwkRec)
            q.paramByName(QStringLiteral("SWKREC")).setInt(*AJyoken.SwkRec);
        if (AJyoken.HizukeFrom.isValid())
            q.paramByName(QStringLiteral("HIZUKE_FROM")).setDate(AJyoken.HizukeFrom);
        if (AJyoken.HizukeTo.isValid())
            q.paramByName(QStringLiteral("HIZUKE_TO")).setDate(AJyoken.HizukeTo);
        if (AJyoken.MnumFrom > 0)
            q.paramByName(QStringLiteral("MNUM_FROM")).setInt(AJyoken.MnumFrom);
        if (AJyoken.MnumTo > 0)
            q.paramByName(QStringLiteral("MNUM_TO")).setInt(AJyoken.MnumTo);
        if (!AJyoken.SCODE.isEmpty())
            q.paramByName(QStringLiteral("SCODE")).setString(AJyoken.SCODE);
        if (!AJyoken.KCODE.isEmpty())
            q.paramByName(QStringLiteral("KCODE")).setString(AJyoken.KCODE);
        count = countOf(q, "RECCNT");
    });
    return count > 0;
}

bool IsFurikaeSiwake(TDM &ADM)
{
    int count = 0;
    quietRead(ADM.IBTransactionDAT, [&] {
        fb::Query q(ADM.IBDatabaseDAT, ADM.IBTransactionDAT);
        // One row with LINKKUB 12, 13 or 14 is enough, whatever its DELFLG.
        q.setSql(QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM SIWAKE_VIEW\n"
                                "WHERE (LINKKUB IN (:LINKKUB1,:LINKKUB2,:LINKKUB3))"));
        q.paramByName(QStringLiteral("LINKKUB1")).setInt(12);
        q.paramByName(QStringLiteral("LINKKUB2")).setInt(13);
        q.paramByName(QStringLiteral("LINKKUB3")).setInt(14);
        count = countOf(q, "RECCNT");
    });
    return count > 0;
}

bool IsSyokuchiHojoAri(TDM &ADM)
{
    bool result = false;
    quietRead(ADM.IBTransactionDAT, [&] {
        fb::Query q(ADM.IBDatabaseDAT, ADM.IBTransactionDAT);
        q.setSql(QStringLiteral("SELECT HOJOSW FROM KAMOKUMST\n"
                                "WHERE KCODE=:KCODE"));
        q.paramByName(QStringLiteral("KCODE")).setString(AccInf.SHOKUTI);
        q.open();
        // The eof test comes first because the field can be read only on a row; an account code
        // that is not in KAMOKUMST therefore gives false.
        result = !q.eof() && q.fieldByName(QStringLiteral("HOJOSW")).asString() == QStringLiteral("○");
        q.close();
    });
    return result;
}

QString ReplaceLinkKeyCode(const QString &ALinkKey, const QString &AOld, const QString &ANew)
{
    // The key is a list of codes each ended by ";": only whole codes match,
    // so changing "1" leaves "11" alone.
    QStringList codes = ALinkKey.split(u';');
    // The piece after the last ";" is not a finished code, so the loop stops before it. "1;11;"
    // splits into "1", "11" and an empty piece; changing "1" to "5" gives "5;11;", the empty piece
    // restoring the closing ";".
    for (qsizetype i = 0; i + 1 < codes.size(); ++i)
        if (codes[i] == AOld)
            codes[i] = ANew;
    return codes.join(u';');
}

bool UpdateSiwakeNippouLinkKey(TDM &ADM, const QString &AOLDBCODE, const QString &ANEWBCODE)
{
    const QString oldCode = AOLDBCODE.trimmed();
    const QString newCode = ANEWBCODE.trimmed();
    // Compared after trimming, so codes that differ only in outer blanks count as unchanged and
    // succeed without a transaction.
    if (oldCode == newCode)
        return true;

    fb::Query &read = ADM.IBQACC2;
    fb::Query &write = ADM.IBQACC1;
    try {
        // Created inside the outer try, so a failure to start the transaction also ends in false
        // instead of reaching the caller.
        fb::OwnTransaction own(ADM.IBTransactionDAT);
        try {
            read.setSql(QStringLiteral("SELECT SWKREC,LINKKEY FROM SIWAKE_VIEW\n"
                                       "WHERE (TAISHAKU=1) AND (LINKKUB=7) AND (LINKKEY LIKE :LINKKEY ESCAPE '\\')\n"
                                       "ORDER BY SWKREC"));
            // The ";" belongs to the prefix, so code "1" finds keys beginning with "1;" but not
            // those beginning with "11;".
            read.paramByName(QStringLiteral("LINKKEY")).setString(LikePrefixPattern(oldCode + QLatin1Char(';')));
            write.setSql(QStringLiteral("UPDATE SIWAKE2 SET LINKKEY=:LINKKEY\n"
                                        "WHERE (SWKREC=:SWKREC)"));
            // The read cursor stays open while rows are updated, which is why two query objects
            // are needed. The UPDATE text is set once, and only its parameters change from row to
            // row.
            for (read.open(); !read.eof(); read.next()) {
                const QString key = read.fieldByName(QStringLiteral("LINKKEY")).asString();
                write.paramByName(QStringLiteral("LINKKEY")).setString(ReplaceLinkKeyCode(key, oldCode, newCode));
                write.paramByName(QStringLiteral("SWKREC")).setInt(read.fieldByName(QStringLiteral("SWKREC")).asInt());
                write.execute();
            }
            read.close();
            write.close();
            own.commit();
        } catch (...) {
            read.close();
            write.close();
            // Undoes the rows already rewritten, so either all selected keys change or none do.
            // The rethrown error becomes false in the outer catch.
            own.rollback();
            throw;
        }
    } catch (const std::exception &) {
        return false;
    }
    return true;
}
