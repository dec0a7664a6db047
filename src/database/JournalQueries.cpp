/*
 * Counts journal entries, tests whether entries or balances exist for a site, business kind or
 * code, and takes and compares snapshots of the master data; one routine deletes flagged journal
 * rows. A public routine typically assembles its statement in TSqlText, adds a TEntryScope and the
 * code conditions, and reads one value through openInt or openCurrency. The statements all run on
 * the shared query IBQACC1, so one must be closed before the next is set. Errors take one of three
 * ways: raising logs and passes them on, quiet leaves the caller's starting value, and the
 * remaining routines report them and return a fallback.
 */
#include "database/JournalQueries.h"

#include "database/DataModule.h"
#include "foundation/GlobalRecords.h"
#include "foundation/IBErrorProc.h"
#include "foundation/MessageSink.h"
#include "platform/fb/TransactionGuard.h"

#include <QList>
#include <QStringList>

#include <exception>
#include <utility>

namespace {

// SQL lines with the values of their parameters, bound together.
class TSqlText {
public:
    // Adds text that needs no binding here. It may still name a parameter, which the caller then
    // has to set on the query after prepare.
    void line(const QString &ALine) { m_lines << ALine; }
    // A line with one text parameter.
    void line(const QString &ALine, const QString &AName, const QString &AValue)
    {
        m_lines << ALine;
        m_texts.append({AName, AValue});
    }
    void lineInt(const QString &ALine, const QString &AName, int AValue)
    {
        m_lines << ALine;
        m_ints.append({AName, AValue});
    }
    // Sets the joined text before binding, because the parameters are looked up by name in the
    // statement just set. Nothing is opened or executed; that stays with the caller.
    void prepare(fb::Query &q) const
    {
        q.setSql(m_lines.join(QLatin1Char('\n')));
        for (const auto &p : m_texts)
            q.paramByName(p.first).setString(p.second);
        for (const auto &p : m_ints)
            q.paramByName(p.first).setInt(p.second);
    }

private:
    QStringList m_lines;
    QList<std::pair<QString, QString>> m_texts;
    QList<std::pair<QString, int>> m_ints;
};

// The condition lines of the balance checks: the first begins with
// "WHERE ", each further one with "AND   ".
class TCondLines {
public:
    // Keeps a reference to the text, so the TSqlText must outlive this object. The text should
    // hold no WHERE yet, since the first condition added here brings it.
    explicit TCondLines(TSqlText &ASql) : m_sql(ASql) {}
    void add(const QString &ACond, const QString &AName, const QString &AValue)
    {
        m_sql.line(prefix() + ACond, AName, AValue);
    }
    void addInt(const QString &ACond, const QString &AName, int AValue)
    {
        m_sql.lineInt(prefix() + ACond, AName, AValue);
    }

private:
    // Changes state on each call, so it may be called just once per line. A site and an account
    // give "WHERE (SCODE=:SCODE)" and then "AND   (KCODE=:KCODE)"; without the site, the account
    // line gets the WHERE.
    QString prefix()
    {
        const QString p = m_first ? QStringLiteral("WHERE ") : QStringLiteral("AND   ");
        m_first = false;
        return p;
    }
    TSqlText &m_sql;
    bool m_first = true;
};

// Own transaction; a database error is logged under AContext (only when the
// transaction is this routine's own, with AOnlyOwn), the own transaction
// committed and the error raised again.
template <class Body>
void raising(TDM &ADM, const QString &AContext, bool AOnlyOwn, Body &&body)
{
    fb::OwnTransaction own(ADM.IBTransactionDAT);
    try {
        body();
    } catch (const fb::Error &e) {
        // The shared query is closed before the transaction ends, so that no cursor stays open for
        // the next user of IBQACC1.
        ADM.IBQACC1.close();
        // Routines built on this can be nested. With AOnlyOwn, an inner one running in its
        // caller's transaction stays silent and leaves the logging to the level that owns it, so
        // one error is not logged at each level.
        if (!AOnlyOwn || own.started())
            IBErrorProc(e, AContext, QString());
        fb::commitQuietly(own);
        throw;
    } catch (...) {
        ADM.IBQACC1.close();
        fb::commitQuietly(own);
        throw;
    }
    own.commit();
}

// Own transaction; every error is swallowed after committing it.
template <class Body>
void quiet(TDM &ADM, Body &&body)
{
    // The outer try also covers the start and the final commit of the transaction. Callers set
    // their result to zero beforehand, so a failure before the value is assigned reads as "none
    // found".
    try {
        fb::OwnTransaction own(ADM.IBTransactionDAT);
        try {
            body();
        } catch (...) {
            ADM.IBQACC1.close();
            fb::commitQuietly(own);
            throw;
        }
        own.commit();
    } catch (const std::exception &) {
    }
}

// Reads one value from the first row and closes the query again. No row counts as 0, so callers
// cannot tell it from a stored 0.
int openInt(fb::Query &q, int AIndex = 0)
{
    q.open();
    const int n = q.eof() ? 0 : q.field(AIndex).asInt();
    q.close();
    return n;
}

// Counterpart of openInt for amounts: no row gives a zero amount, and callers compare with
// Currency() to see whether anything is there.
Currency openCurrency(fb::Query &q)
{
    q.open();
    const Currency c = q.eof() ? Currency() : q.field(0).asCurrency();
    q.close();
    return c;
}

// Tests for emptiness alone: a code made of blanks counts as given and becomes a condition.
// Routines that should treat such a code as "all sites" use presentTrimmed.
bool present(const QString &ACode)
{
    return !ACode.isEmpty();
}

bool presentTrimmed(const QString &ACode)
{
    return !ACode.trimmed().isEmpty();
}

// The name is joined into the SQL text, since a table name cannot be a bound parameter; it
// therefore comes from this fixed list. An empty result means an unknown year number, which
// callers must sort out before building a statement.
QString journalTable(int ANendo)
{
    switch (ANendo) {
    case 0:
        return QStringLiteral("SIWAKE");
    case 1:
        return QStringLiteral("KAKOSIWAKE1");
    case 2:
        return QStringLiteral("KAKOSIWAKE2");
    default:
        return QString();
    }
}

bool isBusinessKind(int AJigyo)
{
    return AJigyo == 1 || AJigyo == 2 || AJigyo == 4 || AJigyo == 8;
}

// Reaches the business kind through the site master, because the condition is applied to tables by
// their SCODE. It carries its own parentheses and no leading keyword, so it fits behind both "AND
// " and the prefix of TCondLines.
const QString kJigyoCond = QStringLiteral("(SCODE IN (SELECT SCODE FROM SISETUMST WHERE JK_JIGYOU=:JK_JIGYOU))");

// The account, sub-account and department lines of the journal and
// movement checks ("AND (...)").
void addCodeLines(TSqlText &sql, const QString &AKCODE, const QString &AHCODE, const QString &ABCODE)
{
    // Each line starts with AND, so the text must already contain a WHERE condition. An empty code
    // adds nothing and so matches every value.
    if (present(AKCODE))
        sql.line(QStringLiteral("AND (KCODE=:KCODE)"), QStringLiteral("KCODE"), AKCODE);
    if (present(AHCODE))
        sql.line(QStringLiteral("AND (HCODE=:HCODE)"), QStringLiteral("HCODE"), AHCODE);
    if (present(ABCODE))
        sql.line(QStringLiteral("AND (BCODE=:BCODE)"), QStringLiteral("BCODE"), ABCODE);
}

// The KAMOKU_SZ condition lines for account, sub-account, department and,
// with ARetained, the exclusion of the brought-forward retained earnings.
void addBalanceCodeLines(TCondLines &cond, const QString &AKCODE, const QString &AHCODE, const QString &ABCODE,
                         bool ARetained)
{
    if (present(AKCODE))
        cond.add(QStringLiteral("(KCODE=:KCODE)"), QStringLiteral("KCODE"), AKCODE);
    if (present(AHCODE))
        cond.add(QStringLiteral("(HCODE=:HCODE)"), QStringLiteral("HCODE"), AHCODE);
    if (present(ABCODE))
        cond.add(QStringLiteral("(BCODE=:BCODE)"), QStringLiteral("BCODE"), ABCODE);
    // The exclusion applies just when no account was asked for. With AKCODE given the sum is
    // limited to that account, and excluding the retained earnings as well would make a question
    // about that very account come out as zero.
    if (ARetained && AccInf.DATATYPE == 1 && !present(AKCODE))
        cond.add(QStringLiteral("(KCODE<>:RIEKIJYOYOKIN)"), QStringLiteral("RIEKIJYOYOKIN"), AccInf.ZENKIKURIKOSI);
}

// Which rows an entry check looks at: those of one site (every site when the
// code is empty) or of one business kind (every kind unless 1, 2, 4 or 8).
struct TEntryScope {
    // Selects which of the two members below counts: jigyo when true, scode when false. The other
    // one is ignored.
    bool byKind = false;
    QString scode;
    int jigyo = 0;

    // The "AND (...)" line after the journal's month condition.
    void addLine(TSqlText &sql) const
    {
        // A kind outside the known four adds no line instead of matching nothing: kind 3 looks at
        // all rows, while kind 4 restricts them to sites whose JK_JIGYOU is 4.
        if (byKind) {
            if (isBusinessKind(jigyo))
                sql.lineInt(QStringLiteral("AND ") + kJigyoCond, QStringLiteral("JK_JIGYOU"), jigyo);
        } else if (present(scode)) {
            sql.line(QStringLiteral("AND (SCODE=:SCODE)"), QStringLiteral("SCODE"), scode);
        }
    }
    // The first condition of a balance check.
    void addCond(TCondLines &cond) const
    {
        // Same choice as addLine, but the condition goes through TCondLines, because the balance
        // selects have no fixed WHERE line in front.
        if (byKind) {
            if (isBusinessKind(jigyo))
                cond.addInt(kJigyoCond, QStringLiteral("JK_JIGYOU"), jigyo);
        } else if (present(scode)) {
            cond.add(QStringLiteral("(SCODE=:SCODE)"), QStringLiteral("SCODE"), scode);
        }
    }
};

TEntryScope siteScope(const QString &ASCODE)
{
    return TEntryScope{false, ASCODE, 0};
}

TEntryScope kindScope(int AJigyo)
{
    return TEntryScope{true, QString(), AJigyo};
}

// Prepares on IBQACC1 a select over the months 1 to 19 of the scope and the
// codes.
void prepareMonthsSelect(TDM &ADM, const QString &ASelect, const TEntryScope &AScope, const QString &AKCODE,
                         const QString &AHCODE, const QString &ABCODE)
{
    // The fixed month condition comes first because it supplies the WHERE that the scope and code
    // lines continue with AND. The query is left prepared but not opened; the caller reads it with
    // openInt or openCurrency.
    TSqlText sql;
    sql.line(ASelect);
    sql.line(QStringLiteral("WHERE (MNUM>=1 AND MNUM<=19)"));
    AScope.addLine(sql);
    addCodeLines(sql, AKCODE, AHCODE, ABCODE);
    sql.prepare(ADM.IBQACC1);
}

// The sum a KAMOKU_SZ balance select gives over the scope and the codes; with
// ARetained without the brought-forward retained earnings.
Currency balanceSum(TDM &ADM, const QString &ASelect, const TEntryScope &AScope, const QString &AKCODE,
                    const QString &AHCODE, const QString &ABCODE, bool ARetained)
{
    TSqlText sql;
    sql.line(ASelect);
    // With neither scope nor codes no condition is added, the statement ends without a WHERE, and
    // the sum runs over the whole table.
    TCondLines cond(sql);
    AScope.addCond(cond);
    addBalanceCodeLines(cond, AKCODE, AHCODE, ABCODE, ARetained);
    sql.prepare(ADM.IBQACC1);
    return openCurrency(ADM.IBQACC1);
}

// Amounts are made absolute before they are summed. Otherwise +500 on one row and -500 on another
// would give 0 and look like no balance at all.
const QString kTounendoZanSelect =
    QStringLiteral("SELECT SUM(F_Doubleabs(KAR_NUK)+F_Doubleabs(KAS_NUK)) AS ITEMSUM FROM KAMOKU_MS");
const QString kKanendoZanSelect = QStringLiteral("SELECT SUM(F_Doubleabs(KAKOZAN)) AS ITEMSUM FROM KAMOKU_SZ");
const QString kKaisiZanSelect =
    QStringLiteral("SELECT SUM(F_Doubleabs(KISHU_KOMI))+SUM(F_Doubleabs(KISHU_NUKI)) AS ITEMSUM FROM KAMOKU_SZ");

// The sum of the KOMIZAN and NUKIZAN columns of the cells before the start
// month; empty when the year starts with its first month.
QString kanendZanSum()
{
    // With start month 4 this takes the last cell of month 3, which is 4, and the sum runs from
    // KOMIZAN_1+NUKIZAN_1 to KOMIZAN_4+NUKIZAN_4. Start month 1 asks for month 0, gets 0 and
    // returns an empty text, which callers must check before building the select.
    const int n = LastKikanNoOfMonth(AccInf.KAISINO - 1);
    if (n <= 0)
        return QString();
    QString cols;
    for (int i = 1; i <= n; ++i)
        cols += QStringLiteral("KOMIZAN_%1+NUKIZAN_%1+").arg(i);
    // Removes the plus sign left behind the last column; the loop ran at least once, so there is
    // one.
    cols.chop(1);
    return QStringLiteral("SUM(") + cols + QStringLiteral(") AS SUMVALUE");
}

template <class Body>
bool kanendZanRead(TDM &ADM, const QString &AContext, Body &&body)
{
    // Unlike quiet, this rolls back and shows the user a message. The return value lets the caller
    // tell a failed read from a zero balance.
    try {
        fb::OwnTransaction own(ADM.IBTransactionDAT);
        try {
            body();
        } catch (...) {
            ADM.IBQACC1.close();
            own.rollback();
            throw;
        }
        own.commit();
        return true;
    } catch (const std::exception &e) {
        ReportError(e, AContext, QStringLiteral("過年度残高のチェックに失敗しました。"));
        return false;
    }
}

} // namespace

// ------------------------------------------------------------ counting

int fnGetSiwakeCount(TDM &ADM, int Mode, const QString &Scode, const QString &KCODE, const QString &HCODE)
{
    // An empty Scode means all sites and selects the statement without the SCODE condition. The
    // same flag decides on the binding further down, so statement and parameters stay in step.
    const bool bySite = present(Scode);
    QString sql;
    switch (Mode) {
    case 1:
    case 2:
    case 3: {
        // Modes 1 and 2 are the DELFLG values themselves, while mode 3 stands for DELFLG 0. The
        // three count rows with TAISHAKU=1 only.
        const int delflg = Mode == 3 ? 0 : Mode;
        sql = bySite ? QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE (SCODE=:SCODE) AND (DELFLG=%1) AND (TAISHAKU=1) ")
                     : QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE (DELFLG=%1) AND (TAISHAKU=1) ");
        sql = sql.arg(delflg);
        break;
    }
    case 4:
        sql = bySite ? QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE (SCODE=:SCODE) AND (DELFLG=0) AND ( MNUM>16 ) ")
                     : QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE (DELFLG=0) AND ( MNUM>16 ) ");
        break;
    case 5:
        sql = bySite ? QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE (SCODE=:SCODE) AND (KCODE=:KCODE) AND "
                                      "(HCODE=:HCODE) AND (DELFLG=0) ")
                     : QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE (KCODE=:KCODE) AND (HCODE=:HCODE) AND (DELFLG=0) ");
        break;
    // Any other mode returns the highest SWKREC, not a number of rows.
    default:
        sql = bySite ? QStringLiteral("SELECT MAX(SWKREC) FROM SIWAKE WHERE (SCODE=:SCODE)")
                     : QStringLiteral("SELECT MAX(SWKREC) FROM SIWAKE ");
        break;
    }

    fb::Query &q = ADM.IBQACC1;
    try {
        fb::SharedTransaction tr(ADM.IBTransactionDAT, true);
        try {
            q.setSql(sql);
            if (bySite)
                q.paramByName(QStringLiteral("SCODE")).setString(Scode);
            // The account parameters occur in the text of mode 5 alone, so they are bound just
            // there. Both are bound even when empty.
            if (Mode == 5) {
                q.paramByName(QStringLiteral("KCODE")).setString(KCODE);
                q.paramByName(QStringLiteral("HCODE")).setString(HCODE);
            }
            const int n = openInt(q);
            tr.commit();
            return n;
        } catch (...) {
            q.close();
            tr.rollback();
            throw;
        }
    } catch (const std::exception &e) {
        ReportError(e, QStringLiteral("TDM.GetSiwakeCount"), QStringLiteral("仕訳の現在件数の取得に失敗しました。"));
    }
    // Reached only after a reported error; -1 keeps a failure apart from a count of 0.
    return -1;
}

// Chooses the source by SeihinKbn: below 3 the counter kept in the site master, at 3 a count over
// the journal, and above 3 the answer is -1 without touching the database.
int GetYukouSiwakeCount(TDM &ADM, const QString &ASCODE)
{
    if (SeihinKbn > 3)
        return -1;
    const bool bySite = presentTrimmed(ASCODE);
    int result = 0;
    raising(ADM, QStringLiteral("TDM.GetYukouSiwakeCount"), true, [&] {
        fb::Query &q = ADM.IBQACC1;
        TSqlText sql;
        if (SeihinKbn < 3) {
            if (bySite) {
                // Reads the stored SIWAKECOUNT instead of counting journal rows, so the answer is
                // as current as that column.
                sql.line(QStringLiteral("SELECT SIWAKECOUNT AS SWKCNT FROM SISETUMST"));
                sql.line(QStringLiteral("WHERE (SCODE=:SCODE)"), QStringLiteral("SCODE"), ASCODE);
            } else {
                sql.line(QStringLiteral("SELECT SUM(SIWAKECOUNT) AS SWKCNT FROM SISETUMST"));
            }
            sql.prepare(q);
            result = openInt(q);
            return;
        }
        // The cash book: entries on the cash account, less half of those
        // with cash on both sides (counted twice).
        TSqlText a;
        a.line(QStringLiteral("SELECT COUNT(REC) AS SWKCNT FROM SIWAKE"));
        a.line(QStringLiteral("WHERE (DELFLG=0) AND (KCODE=:KCODE)"), QStringLiteral("KCODE"), AccInf.GENKIN);
        if (bySite)
            a.line(QStringLiteral("AND (SCODE=:SCODE)"), QStringLiteral("SCODE"), ASCODE);
        a.prepare(q);
        const int countA = openInt(q);

        TSqlText b;
        b.line(QStringLiteral("SELECT COUNT(REC) AS SWKCNT FROM SIWAKE"));
        b.line(QStringLiteral("WHERE (DELFLG=0) AND ((KCODE=:KCODE) AND ((R_KCODE=:R_KCODE)))"), QStringLiteral("KCODE"),
               AccInf.GENKIN);
        if (bySite)
            b.line(QStringLiteral("AND (SCODE=:SCODE)"), QStringLiteral("SCODE"), ASCODE);
        b.prepare(q);
        // The line above binds just one parameter, so the second is set here. It has to come after
        // prepare, which sets the statement.
        q.paramByName(QStringLiteral("R_KCODE")).setString(AccInf.GENKIN);
        // With 10 rows on the cash account, 3 of them with cash on both sides, the result is (20 -
        // 3) / 2 = 8, that is 8.5 cut off. Doubling first keeps the half until the single
        // division.
        const int countB = openInt(q);
        // a - b / 2 with the fraction cut off.
        result = (2 * countA - countB) / 2;
    });
    return result;
}

// Counts rows with DELFLG 1 or 2, limited to TAISHAKU=1. A blank site code counts over all sites.
int GetUpDelSiwakeCount(TDM &ADM, const QString &ASCODE)
{
    int result = 0;
    raising(ADM, QStringLiteral("TDM.GetUpDelSiwakeCount"), true, [&] {
        TSqlText sql;
        sql.line(QStringLiteral("SELECT COUNT(REC) AS SWKCNT FROM SIWAKE"));
        sql.line(QStringLiteral("WHERE (DELFLG IN (1,2) AND TAISHAKU=1)"));
        if (presentTrimmed(ASCODE))
            sql.line(QStringLiteral("AND (SCODE=:SCODE)"), QStringLiteral("SCODE"), ASCODE);
        sql.prepare(ADM.IBQACC1);
        result = openInt(ADM.IBQACC1);
    });
    return result;
}

int GetSiwakeCount(TDM &ADM, const QString &ASCODE, int &AYukouSiwake, int &AUpDelSiwake)
{
    // The outer transaction encloses both counts, and the inner calls run within it. Both output
    // values are assigned only when both calls succeed; an error passes to the caller.
    raising(ADM, QStringLiteral("TDM.GetSiwakeCount"), true, [&] {
        AYukouSiwake = GetYukouSiwakeCount(ADM, ASCODE);
        AUpDelSiwake = GetUpDelSiwakeCount(ADM, ASCODE);
    });
    return AYukouSiwake + AUpDelSiwake;
}

int GetSiwakeCount(TDM &ADM, const QString &ASCODE)
{
    int yukou = 0;
    int upDel = 0;
    return GetSiwakeCount(ADM, ASCODE, yukou, upDel);
}

// Year 0 goes to the current-year count, whose errors reach the caller. For years 1 and 2 an error
// gives 0 instead, and all rows of the past table count, whatever their DELFLG. Other year numbers
// give 0 without a query.
int GetSiwakeCount(TDM &ADM, int ANendo, const QString &ASCODE)
{
    if (ANendo == 0)
        return GetSiwakeCount(ADM, ASCODE);
    if (ANendo != 1 && ANendo != 2)
        return 0;
    int result = 0;
    quiet(ADM, [&] {
        TSqlText sql;
        sql.line(QStringLiteral("SELECT COUNT(REC) AS SWKCNT FROM ") + journalTable(ANendo));
        if (presentTrimmed(ASCODE))
            sql.line(QStringLiteral("WHERE (SCODE=:SCODE)"), QStringLiteral("SCODE"), ASCODE);
        sql.prepare(ADM.IBQACC1);
        result = openInt(ADM.IBQACC1);
    });
    return result;
}

int fnGetKamokuCount(TDM &ADM)
{
    // Shared by both handlers below: the inner one covers the query, the outer one the start of
    // the transaction. The inner handler does not throw again, so an error in the query is
    // reported once before -1 is returned.
    const auto report = [](const std::exception &e) {
        ReportError(e, QStringLiteral("TDM.fnGetKamokuCount"),
                    QStringLiteral("処理施設の使用科目設定状態の取得に失敗しました。"));
    };
    fb::Query &q = ADM.IBQACC1;
    try {
        fb::SharedTransaction tr(ADM.IBTransactionDAT, true);
        try {
            q.setSql(QStringLiteral("SELECT COUNT(*) FROM KAMOKU_SZ WHERE SCODE=:SCODE "));
            q.paramByName(QStringLiteral("SCODE")).setString(SystemDef.OPSCODE);
            const int n = openInt(q);
            tr.commit();
            return n;
        } catch (const std::exception &e) {
            q.close();
            report(e);
            fb::commitQuietly(tr);
        }
    } catch (const std::exception &e) {
        report(e);
    }
    return -1;
}

// Two ways of use: without KCODE, Mode picks the DELFLG value to delete within one site; with
// KCODE, the account decides and Mode and Scode have no effect. Each statement carries a DELFLG
// condition that spares rows with DELFLG 0. Errors end in a message, so the caller gets no sign of
// failure.
void pcSiwakeDEL(TDM &ADM, int Mode, const QString &Scode, const QString &KCODE, const QString &HCODE)
{
    static const QString msg = QStringLiteral("仕訳の削除に失敗しました。");
    TSqlText sql;
    if (!present(KCODE)) {
        if (Mode == 1)
            sql.line(QStringLiteral("DELETE FROM SIWAKE WHERE (SCODE=:SCODE) AND (DELFLG=1) "), QStringLiteral("SCODE"),
                     Scode.trimmed());
        else if (Mode == 2)
            sql.line(QStringLiteral("DELETE FROM SIWAKE WHERE (SCODE=:SCODE) AND (DELFLG=2) "), QStringLiteral("SCODE"),
                     Scode.trimmed());
        else
            return;
    } else if (present(HCODE)) {
        // Matches the account pair on either side of the row, KCODE with HCODE or R_KCODE with
        // R_HCODE. The outer parentheses keep the DELFLG condition in force for both halves of the
        // OR.
        sql.line(QStringLiteral("DELETE FROM SIWAKE WHERE (DELFLG<>0) AND( ((KCODE=:KCODE) AND (HCODE=:HCODE)) OR "
                                "((R_KCODE=:R_KCODE) AND (R_HCODE=:R_HCODE)) ) "),
                 QStringLiteral("KCODE"), KCODE);
    } else {
        sql.line(QStringLiteral("DELETE FROM SIWAKE WHERE (DELFLG<>0) AND ((KCODE=:KCODE) OR (R_KCODE=:R_KCODE)) "),
                 QStringLiteral("KCODE"), KCODE);
    }

    fb::Query &q = ADM.IBQACC1;
    try {
        fb::SharedTransaction tr(ADM.IBTransactionDAT, true);
        try {
            sql.prepare(q);
            // These conditions mirror the branches above: R_KCODE occurs whenever an account is
            // given, HCODE and R_HCODE only together with a sub-account. KCODE itself was already
            // bound by prepare.
            if (present(KCODE))
                q.paramByName(QStringLiteral("R_KCODE")).setString(KCODE);
            if (present(KCODE) && present(HCODE)) {
                q.paramByName(QStringLiteral("HCODE")).setString(HCODE);
                q.paramByName(QStringLiteral("R_HCODE")).setString(HCODE);
            }
            q.execute();
            tr.commit();
        } catch (...) {
            q.close();
            tr.rollback();
            throw;
        }
    } catch (const fb::Error &e) {
        IBErrorProc(e, QStringLiteral("TDM.pcSiwakeDEL"), QString());
        ShowMessageBox(msg, MsgType::Error, MsgButtons::Ok);
    } catch (const std::exception &e) {
        ShowDetailMessage(msg, QString::fromUtf8(e.what()));
    }
}

// ---------------------------------------------- entries and balances

bool GetSiwakeEntry(TDM &ADM, int ANendo, const QString &ASCODE, const QString &AKCODE, const QString &AHCODE,
                    const QString &ABCODE)
{
    // An unknown year number is answered before a transaction is started. Database errors, in
    // contrast, are logged and raised, so a false from here means that no row was found.
    const QString table = journalTable(ANendo);
    if (table.isEmpty())
        return false;
    int count = 0;
    raising(ADM, QStringLiteral("TDM.GetSiwakeEntry"), false, [&] {
        prepareMonthsSelect(ADM, QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM ") + table, siteScope(ASCODE), AKCODE,
                            AHCODE, ABCODE);
        count = openInt(ADM.IBQACC1);
    });
    return count > 0;
}

bool GetTounendoSiwakeEntry(TDM &ADM, const QString &ASCODE, const QString &AKCODE, const QString &AHCODE,
                            const QString &ABCODE)
{
    return GetSiwakeEntry(ADM, 0, ASCODE, AKCODE, AHCODE, ABCODE);
}

// Looks for movement in the months 1 to 19 of KAMOKU_MS. Since absolute amounts are summed, a zero
// sum means that no row in scope has an amount other than zero.
bool GetTounendoZanEntry(TDM &ADM, const QString &ASCODE, const QString &AKCODE, const QString &AHCODE,
                         const QString &ABCODE)
{
    Currency sum;
    raising(ADM, QStringLiteral("TDM.GetTounendoZanEntry"), false, [&] {
        prepareMonthsSelect(ADM, kTounendoZanSelect, siteScope(ASCODE), AKCODE, AHCODE, ABCODE);
        sum = openCurrency(ADM.IBQACC1);
    });
    return sum != Currency();
}

bool GetKanendoZanEntry(TDM &ADM, const QString &ASCODE, const QString &AKCODE, const QString &AHCODE,
                        const QString &ABCODE)
{
    Currency sum;
    raising(ADM, QStringLiteral("TDM.GetKanendoZanEntry"), false, [&] {
        // Passes true for ARetained, so without an account code the brought-forward retained
        // earnings can be left out. Otherwise they alone could make every site look as if it had a
        // previous-year balance.
        sum = balanceSum(ADM, kKanendoZanSelect, siteScope(ASCODE), AKCODE, AHCODE, ABCODE, true);
    });
    return sum != Currency();
}

bool GetKaisiZanEntry(TDM &ADM, const QString &ASCODE, const QString &AKCODE, const QString &AHCODE,
                      const QString &ABCODE)
{
    Currency sum;
    raising(ADM, QStringLiteral("TDM.GetKaisiZanEntry"), false, [&] {
        // Passes false for ARetained: opening balances count for all accounts, the retained
        // earnings included.
        sum = balanceSum(ADM, kKaisiZanSelect, siteScope(ASCODE), AKCODE, AHCODE, ABCODE, false);
    });
    return sum != Currency();
}

// Looks for rows in KS_SISAN by site and account, where an empty code leaves out its condition. An
// error is swallowed and answers false.
bool GetGenkaSyokyakuEntry(TDM &ADM, const QString &ASCODE, const QString &AKCODE)
{
    int count = 0;
    quiet(ADM, [&] {
        TSqlText sql;
        sql.line(QStringLiteral("SELECT COUNT(REC) AS REC_CNT FROM KS_SISAN"));
        QStringList conds;
        if (present(ASCODE))
            conds << QStringLiteral("(SCODE=:SCODE)");
        if (present(AKCODE))
            conds << QStringLiteral("(KCODE=:KCODE)");
        // The conditions are joined by a bare AND without blanks; their parentheses separate the
        // words, as in "(SCODE=:SCODE)AND(KCODE=:KCODE)". They were collected without values, so
        // the same two tests are repeated below for the binding.
        if (!conds.isEmpty())
            sql.line(QStringLiteral("WHERE ") + conds.join(QStringLiteral("AND")));
        sql.prepare(ADM.IBQACC1);
        if (present(ASCODE))
            ADM.IBQACC1.paramByName(QStringLiteral("SCODE")).setString(ASCODE);
        if (present(AKCODE))
            ADM.IBQACC1.paramByName(QStringLiteral("KCODE")).setString(AKCODE);
        count = openInt(ADM.IBQACC1);
    });
    return count > 0;
}

// Same check as GetTounendoSiwakeEntry, by business kind instead of site. It differs on failure
// too: an error answers false here, where the site variant raises it. The balance checks by kind
// below behave likewise.
bool GetJigyobetuTounendoSiwakeEntry(TDM &ADM, int AJigyo, const QString &AKCODE, const QString &AHCODE,
                                     const QString &ABCODE)
{
    int count = 0;
    quiet(ADM, [&] {
        prepareMonthsSelect(ADM, QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM SIWAKE"), kindScope(AJigyo), AKCODE,
                            AHCODE, ABCODE);
        count = openInt(ADM.IBQACC1);
    });
    return count > 0;
}

bool GetJigyobetuTounendoZanEntry(TDM &ADM, int AJigyo, const QString &AKCODE, const QString &AHCODE,
                                  const QString &ABCODE)
{
    Currency sum;
    quiet(ADM, [&] {
        prepareMonthsSelect(ADM, kTounendoZanSelect, kindScope(AJigyo), AKCODE, AHCODE, ABCODE);
        sum = openCurrency(ADM.IBQACC1);
    });
    return sum != Currency();
}

bool GetJigyobetuKanendoZanEntry(TDM &ADM, int AJigyo, const QString &AKCODE, const QString &AHCODE,
                                 const QString &ABCODE)
{
    Currency sum;
    quiet(ADM, [&] { sum = balanceSum(ADM, kKanendoZanSelect, kindScope(AJigyo), AKCODE, AHCODE, ABCODE, true); });
    return sum != Currency();
}

bool GetJigyobetuKaisiZanEntry(TDM &ADM, int AJigyo, const QString &AKCODE, const QString &AHCODE,
                               const QString &ABCODE)
{
    Currency sum;
    quiet(ADM, [&] { sum = balanceSum(ADM, kKaisiZanSelect, kindScope(AJigyo), AKCODE, AHCODE, ABCODE, false); });
    return sum != Currency();
}

bool GetJigyobetuGenkaSyokyakuEntry(TDM &ADM, int AJigyo, const QString &AKCODE)
{
    int count = 0;
    quiet(ADM, [&] {
        TSqlText sql;
        sql.line(QStringLiteral("SELECT COUNT(REC) AS REC_CNT FROM KS_SISAN"));
        // The select has no fixed condition, so TCondLines decides whether the kind or the account
        // opens the WHERE. With an unknown kind and no account the whole table is counted.
        TCondLines cond(sql);
        if (isBusinessKind(AJigyo))
            cond.addInt(kJigyoCond, QStringLiteral("JK_JIGYOU"), AJigyo);
        if (present(AKCODE))
            cond.add(QStringLiteral("(KCODE=:KCODE)"), QStringLiteral("KCODE"), AKCODE);
        sql.prepare(ADM.IBQACC1);
        count = openInt(ADM.IBQACC1);
    });
    return count > 0;
}

// ------------------------------------------- balances before the start

int LastKikanNoOfMonth(int AMonth)
{
    // Last period cell of each month, indexed by month - 1. Cells 3, 7, 11 and 15 are no month's
    // last cell: month 2 ends at 2 and month 3 at 4, so a sum up to month 3 takes cell 3 along.
    static constexpr int cells[12] = {1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 16};
    // The 0 is part of the contract: kanendZanSum passes month 0 for a year starting in month 1
    // and reads the 0 as "nothing before the start".
    if (AMonth < 1 || AMonth > 12)
        return 0;
    return cells[AMonth - 1];
}

Currency fnKanendZan(TDM &ADM, const QString &pSCODE)
{
    // An empty column list would leave an invalid select, so a year starting in month 1 returns
    // zero here without a query.
    const QString sum = kanendZanSum();
    if (sum.isEmpty())
        return Currency();
    Currency result;
    const bool ok = kanendZanRead(ADM, QStringLiteral("TDM.fnKanendZan"), [&] {
        TSqlText sql;
        sql.line(QStringLiteral("SELECT ") + sum + QStringLiteral(" FROM KAKOZAN"));
        sql.line(QStringLiteral("WHERE (NENDO=0) AND (SCODE=:SCODE) AND (BCODE<>'')"), QStringLiteral("SCODE"), pSCODE);
        sql.prepare(ADM.IBQACC1);
        result = openCurrency(ADM.IBQACC1);
    });
    // After a failed read the caller gets zero, the same value as for no balance; only the message
    // shown by kanendZanRead marks the difference.
    return ok ? result : Currency();
}

bool fnSisetuKmk_KanendZan(TDM &ADM, const QString &pSCODE, const QString &pKCODE)
{
    const QString sum = kanendZanSum();
    if (sum.isEmpty())
        return false;
    Currency result;
    const bool ok = kanendZanRead(ADM, QStringLiteral("TDM.fnSisetuKmk_KanendZan"), [&] {
        TSqlText sql;
        sql.line(QStringLiteral("SELECT ") + sum + QStringLiteral(" FROM KAKOZAN"));
        sql.line(QStringLiteral("WHERE (NENDO=0) AND (SCODE=:SCODE) AND (KCODE=:KCODE)"), QStringLiteral("SCODE"), pSCODE);
        sql.prepare(ADM.IBQACC1);
        ADM.IBQACC1.paramByName(QStringLiteral("KCODE")).setString(pKCODE);
        result = openCurrency(ADM.IBQACC1);
    });
    // True needs both a successful read and a sum other than zero; a failed read answers false
    // after its message.
    return ok && result != Currency();
}

Currency GetMotoirekinKaisizan(TDM &ADM, int ANendo, const QString &ASCODE, const QString &ABCODE)
{
    // Other data types return zero at once, without reading AccInf.MOTOIREKIN or the table.
    if (AccInf.DATATYPE != 2)
        return Currency();
    Currency result;
    quiet(ADM, [&] {
        TSqlText sql;
        sql.line(QStringLiteral("SELECT SUM(KISHU)AS ZANDAKA FROM KAKOZAN"));
        sql.lineInt(QStringLiteral("WHERE (NENDO=:NENDO) AND (KCODE=:KCODE)"), QStringLiteral("NENDO"), ANendo);
        // Site and department are optional, and blanks count as not given. The same presentTrimmed
        // tests must guard the binding below, or a parameter would be set that the text does not
        // contain.
        QString extra;
        if (presentTrimmed(ASCODE))
            extra += QStringLiteral("AND (SCODE =:SCODE)");
        if (presentTrimmed(ABCODE))
            extra += QStringLiteral("AND (BCODE =:BCODE)");
        sql.line(extra);
        sql.prepare(ADM.IBQACC1);
        fb::Query &q = ADM.IBQACC1;
        q.paramByName(QStringLiteral("KCODE")).setString(AccInf.MOTOIREKIN);
        if (presentTrimmed(ASCODE))
            q.paramByName(QStringLiteral("SCODE")).setString(ASCODE);
        if (presentTrimmed(ABCODE))
            q.paramByName(QStringLiteral("BCODE")).setString(ABCODE);
        result = openCurrency(q);
    });
    return result;
}

// ------------------------------------------------------ master snapshot

int GetNowMasterInfo(TDM &ADM, TSavedMasterInfoRec &ASavedMasterInfoRec)
{
    // One transaction spans all parts of the snapshot. If a later step fails, the error is raised
    // and the record keeps the fields filled so far, so it should not be used after an exception.
    raising(ADM, QStringLiteral("TDM.GetNowMasterInfo"), false, [&] {
        // Runs before q is touched, because the count routines use the same IBQACC1 and would
        // replace a statement already open on it.
        ASavedMasterInfoRec.NowSiwakeCnt = GetSiwakeCount(ADM, QString(), ASavedMasterInfoRec.NowYukouSiwakeCnt,
                                                          ASavedMasterInfoRec.NowUpDelSiwakeCnt);
        fb::Query &q = ADM.IBQACC1;
        q.setSql(QStringLiteral("SELECT COUNT(SCODE) AS RECCNT,SUM(F_Doubleabs(KISHU_KOMI))+SUM(F_Doubleabs(KISHU_NUKI)) "
                                "AS KAISISUM FROM KAMOKU_SZ"));
        // An aggregate select without GROUP BY returns exactly one row even for an empty table, so
        // the fields here and in the two selects below are read without an eof test.
        q.open();
        ASavedMasterInfoRec.NowUseKamokuCnt = q.fieldByName(QStringLiteral("RECCNT")).asInt();
        ASavedMasterInfoRec.NowKaisizanSum = q.fieldByName(QStringLiteral("KAISISUM")).asCurrency();
        q.close();
        q.setSql(QStringLiteral("SELECT MAX(RTIME) AS KTIME FROM KAMOKUMST"));
        q.open();
        ASavedMasterInfoRec.FinalKamokuDate = q.fieldByName(QStringLiteral("KTIME")).asDateTime();
        q.close();
        q.setSql(QStringLiteral("SELECT MAX(RTIME) AS HTIME FROM HOJOMST"));
        q.open();
        ASavedMasterInfoRec.FinalHojoDate = q.fieldByName(QStringLiteral("HTIME")).asDateTime();
        q.close();
    });
    // The 0 carries no information; failure shows as an exception.
    return 0;
}

// Returns the weightiest difference: 2 for accounts, opening balances or master times, 1 for
// journal counts alone, 0 for none. The tests must stay in this order: if both the opening sum and
// the entry count changed, the answer is 2.
int MasterInfoHikaku(const TSavedMasterInfoRec &AMasterInfoRecA, const TSavedMasterInfoRec &AMasterInfoRecB)
{
    if (AMasterInfoRecA.NowUseKamokuCnt != AMasterInfoRecB.NowUseKamokuCnt ||
        AMasterInfoRecA.NowKaisizanSum != AMasterInfoRecB.NowKaisizanSum ||
        AMasterInfoRecA.FinalKamokuDate != AMasterInfoRecB.FinalKamokuDate ||
        AMasterInfoRecA.FinalHojoDate != AMasterInfoRecB.FinalHojoDate)
        return 2;
    if (AMasterInfoRecA.NowSiwakeCnt != AMasterInfoRecB.NowSiwakeCnt ||
        AMasterInfoRecA.NowYukouSiwakeCnt != AMasterInfoRecB.NowYukouSiwakeCnt ||
        AMasterInfoRecA.NowUpDelSiwakeCnt != AMasterInfoRecB.NowUpDelSiwakeCnt)
        return 1;
    return 0;
}
