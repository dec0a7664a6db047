/*
 * Looks up account masters, tests journal entries against them, and writes, deletes, restores and
 * reads those entries through Firebird statements. The usual path of an entry is InitSiwakeRec,
 * then TestSiwake, which completes both sides from the masters, then PutSiwake, which hands the
 * record to a stored procedure. SetIBTransaction must come first, and TransStart, set before a
 * call, makes that call end the transaction itself. The in-memory finders work on the list
 * GetKamokuArray loaded and move KamokuIndex, while GetKamokuRec asks the database and leaves its
 * answer in FKMKREC. Statements stay prepared in member slots bound to the current transaction.
 */
#include "datasets/SiwakeWrite.h"

#include "database/JournalChecks.h"
#include "database/SqlLike.h"
#include "foundation/AccountingPeriod.h"
#include "foundation/GlobalRecords.h"
#include "foundation/IBErrorProc.h"
#include "foundation/TextUtils.h"
#include "foundation/VersionRec.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/fb/TransactionGuard.h"
#include "tax/SiwakeTaxCode.h"
#include "tax/TaxKbn.h"
#include "tax/ZeiRitu.h"

#include <algorithm>
#include <stdexcept>

namespace {

// The masters hold one space, not an empty text, as the code of "no sub-account" or "no
// department". Comparisons against stored codes have to use this value unless both sides are
// trimmed.
const QString Blank = QStringLiteral(" ");

// Inner joins throughout: a combination in KAMOKU_SZ that lacks its facility, department, account
// or sub-account master drops out. The count and the row select of GetKamokuArray share this text
// so that both see the same set of rows.
const QString KamokuJoins = QStringLiteral(
    "FROM KAMOKU_SZ SZ\n"
    "INNER JOIN SISETUMST SI ON (SZ.SCODE = SI.SCODE)\n"
    "INNER JOIN BUMONMST  BU ON (SZ.BCODE = BU.BCODE)\n"
    "INNER JOIN KAMOKUMST KM ON (SZ.KCODE = KM.KCODE)\n"
    "INNER JOIN HOJOMST   HM ON (SZ.KCODE = HM.KCODE AND SZ.HCODE=HM.HCODE)\n");

// Second columns of a shared name get aliases so that the first one is read by name.
const QString KamokuColumns = QStringLiteral(
    "SELECT SZ.SCODE, SZ.KCODE, SZ.HCODE, SZ.BCODE, SI.SNAME, KM.KCODE AS KM_KCODE, KM.USERCODE, KM.REC,"
    " KM.GROUPM1, KM.GROUPM2, KM.KNAME, KM.BLDAC, KM.DAC, KM.DELFLG, KM.TAX_LCODE, KM.TAX_RCODE,"
    " KM.FUN_LCODE, KM.FUN_RCODE, KM.HOJOSW, KM.BPFLG, KM.KEIHKUBU, KM.EXT1_A4, KM.EXT1_A3, KM.EXT1_KS,"
    " HM.HNAME, HM.REC as H_REC, HM.TAX_LCODE as H_TAX_LCODE, HM.TAX_RCODE as H_TAX_RCODE,"
    " HM.BPFLG AS H_BPFLG, HM.SIME, HM.SAITO, HM.CoDATE, HM.GENDO, HM.WARIAISW, HM.WARI1, HM.WARI2,"
    " HM.WARI3, HM.TEGATA, HM.YOKKMK, HM.YOKHOJ, HM.ADDRESS, HM.KOUZA, HM.BANK, HM.SITEN, HM.KANKEI,"
    " HM.TORIHIK, HM.RIRITU, HM.RIYUU, HM.TANPO, HM.YOUTO, HM.FURIKOMI, HM.KARINAME, HM.KARIDADD,"
    " BU.BNAME");

QString str(fb::Query &q, const char *name)
{
    return q.fieldByName(QString::fromLatin1(name)).asString();
}

int num(fb::Query &q, const char *name)
{
    return q.fieldByName(QString::fromLatin1(name)).asInt();
}

} // namespace

// The transaction rule of every operation: with TransStart on, the operation
// starts the transaction when needed and ends it; reads commit also after an
// error, writes roll back on one. With the flag off the caller's transaction
// is left alone. The flag is consumed either way.
class TSiwakeWrite::TransScope {
public:
    // With the flag on and a transaction already running, nothing is started here, yet the scope
    // still ends that transaction. alwaysStart covers callers that need a running transaction even
    // with the flag off; one started that way stays open after the call.
    TransScope(TSiwakeWrite &w, bool writing, bool alwaysStart = false)
        : m_w(w), m_writing(writing), m_own(w.TransStart)
    {
        if (!m_w.FIBTransaction)
            throw std::logic_error("TSiwakeWrite: no transaction set");
        if ((m_own || alwaysStart) && !m_w.FIBTransaction->inTransaction())
            m_w.FIBTransaction->start();
    }
    // Does its work only when success() was not reached, which normally means an exception is
    // passing through. The quiet calls are used because a second exception thrown during unwinding
    // would end the program.
    ~TransScope()
    {
        if (m_done)
            return;
        if (m_own) {
            m_w.TransStart = false;
            if (m_writing)
                fb::rollbackQuietly(*m_w.FIBTransaction);
            else
                fb::endQuietly(*m_w.FIBTransaction);
        }
    }
    // Must be called on each regular way out, refusals and "not found" included; otherwise the
    // destructor treats the call as failed. The flag is cleared before the commit, so it is
    // consumed even when the commit raises.
    void success()
    {
        m_done = true;
        if (m_own) {
            m_w.TransStart = false;
            if (m_w.FIBTransaction->inTransaction())
                m_w.FIBTransaction->commit();
        }
    }

private:
    TSiwakeWrite &m_w;
    bool m_writing;
    // The flag as it stood on entry. TestSiwake turns TransStart off right after building its
    // scope, and this copy is what still lets the scope end the transaction.
    bool m_own;
    bool m_done = false;
};

TSiwakeWrite::TSiwakeWrite()
{
    InitSiwakeTestItem(&SiwakeTestItem);
}

// Defaulted here because the unique_ptr slots need the complete fb::Query type to destroy what
// they hold.
TSiwakeWrite::~TSiwakeWrite() = default;

// Setting the same transaction again keeps the prepared statements and kept answers. A different
// one drops both, since they belong to the old transaction's data set. Null is accepted here; a
// later operation that needs the transaction then raises logic_error.
void TSiwakeWrite::SetIBTransaction(fb::Transaction *Value)
{
    if (Value == FIBTransaction)
        return;
    FQGroupColumn.clear();
    // Each query was built on the old transaction, so a new slot member has to be added to this
    // list as well. Otherwise it would go on working on the transaction that was replaced.
    for (auto *slot : {&FQNextGroup, &FQNextDenpyou, &FQWorkAdd, &FQWorkDel, &FQCount, &FQRows, &FQRec, &FQRecB, &FQStatus, &FQStatusAll, &FQHojo, &FQBumon,
                       &FQKobCount, &FQKobRows, &FQStored, &FQNeedHojo, &FQNeedBumon, &FQIns, &FQUpd, &FQDel,
                       &FQRestHead, &FQRestMax, &FQRestUpd, &FQGet, &FQYuukou, &FQLinkKub})
        slot->reset();
    FIBTransaction = Value;
    FKeptKamokuRec.clear();
    FKeptCombinations.clear();
}

// Turns the keeping of look-up answers on or off for GetKamokuRec and countCombinations. Both
// directions empty the stores, so a run starts without leftovers. While a run is on, a changed
// master is not noticed for parameters already asked.
void TSiwakeWrite::SetLookupRun(bool AOn)
{
    FLookupRun = AOn;
    FKeptKamokuRec.clear();
    FKeptCombinations.clear();
}

void TSiwakeWrite::InitSiwakeTestItem(PSiwakeTestItem AItemRec)
{
    *AItemRec = TSiwakeTestItem{};
}

// Gives the slot's query ready for binding, creating it on first use. The text is set again only
// when it differs, so a repeated call can reuse the prepared statement. An open cursor is closed
// first, therefore one slot cannot serve two loops at the same time. The reference holds until
// SetIBTransaction resets the slot.
fb::Query &TSiwakeWrite::query(std::unique_ptr<fb::Query> &slot, const QString &sql)
{
    if (!slot) {
        slot = std::make_unique<fb::Query>(*FIBTransaction);
        slot->setSql(sql);
    } else if (slot->sql() != sql) {
        slot->setSql(sql);
    }
    if (slot->isOpen())
        slot->close();
    return *slot;
}

// Tells whether the data set is of version 11.1.0 or later, the condition for naming the
// ZEIRITUKBN columns in a statement. For earlier data kamokuSelect leaves them out and fillKamoku
// puts 0 in their place.
bool TSiwakeWrite::rateKindColumns() const
{
    const QString ver = QStringLiteral("%1.%2.%3")
                            .arg(AccInf.DataVerMajor)
                            .arg(AccInf.DataVerMinor)
                            .arg(AccInf.DataVerRev);
    return IsVersionGreaterEqual(ver, QStringLiteral("11.1.0"));
}

// Joins columns, tables and the caller's condition into one statement. The condition has to use
// the aliases SZ, SI, BU, KM and HM and may carry an ORDER BY, since it comes last.
QString TSiwakeWrite::kamokuSelect(const QString &where) const
{
    QString sql = KamokuColumns;
    if (rateKindColumns())
        sql += QStringLiteral(",KM.ZEIRITUKBN,HM.ZEIRITUKBN AS H_ZEIRITUKBN");
    return sql + u'\n' + KamokuJoins + where;
}

// Copies the account and sub-account columns of the current row. rates must equal what
// rateKindColumns() answered when the statement was built, because the two rate columns exist in
// the result only then. The user code and the department are not set here; callers fill them.
void TSiwakeWrite::fillKamoku(fb::Query &q, TKMKREC &k, THOJREC &h, bool rates) const
{
    k.KCODE = str(q, "KCODE");
    k.REC = num(q, "REC");
    k.GROUPM1 = str(q, "GROUPM1");
    k.GROUPM2 = str(q, "GROUPM2");
    k.KNAME = str(q, "KNAME");
    k.BLDAC = num(q, "BLDAC");
    k.DAC = num(q, "DAC");
    k.DELFLG = num(q, "DELFLG");
    k.TAX_LCODE = num(q, "TAX_LCODE");
    k.TAX_RCODE = num(q, "TAX_RCODE");
    k.FUN_LCODE = num(q, "FUN_LCODE");
    k.FUN_RCODE = num(q, "FUN_RCODE");
    k.HOJOSW = str(q, "HOJOSW").trimmed();
    k.BPFLG = str(q, "BPFLG");
    k.KEIHKUBU = str(q, "KEIHKUBU").trimmed();
    k.EXT1_A4 = num(q, "EXT1_A4");
    k.EXT1_A3 = num(q, "EXT1_A3");
    k.EXT1_KS = num(q, "EXT1_KS");
    k.ZEIRITUKBN = rates ? num(q, "ZEIRITUKBN") : 0;
    // This is the internal key of the account, not the code the user types. GetKamokuRec therefore
    // reads into a separate sub-account record and does not take this field over.
    h.KCODE = k.KCODE;
    h.HCODE = str(q, "HCODE");
    h.HNAME = str(q, "HNAME");
    h.REC = num(q, "H_REC");
    h.TAX_LCODE = num(q, "H_TAX_LCODE");
    h.TAX_RCODE = num(q, "H_TAX_RCODE");
    h.ZEIRITUKBN = rates ? num(q, "H_ZEIRITUKBN") : 0;
}

// Remembers the facility in SCODE before loading, so the member names the requested facility even
// if the load raises.
void TSiwakeWrite::ExecuteKamokuList(const QString &ASCODE)
{
    SCODE = ASCODE;
    GetKamokuArray(SCODE);
}

// Loads the account, sub-account and department combinations of one facility. The sort keeps the
// rows of an account together, and the first row of each account carries HojoUmu and BumonUmu for
// the whole account. For rows with sub-accounts " " and "10" and no department, the first row gets
// HojoUmu true and BumonUmu false. FKamokuIndexList leads from the upper-case user code to that
// first row.
bool TSiwakeWrite::GetKamokuArray(const QString &ASCODE)
{
    TransScope scope(*this, false);
    try {
        fb::Query &qc = query(FQCount, QStringLiteral("SELECT COUNT(SZ.SCODE) AS RECCNT ") + KamokuJoins
                                           + QStringLiteral("WHERE SZ.SCODE=:SCODE"));
        qc.paramByName(QStringLiteral("SCODE")).setString(ASCODE);
        qc.open();
        const int count = qc.eof() ? 0 : num(qc, "RECCNT");
        qc.close();
        FKamokuCount = count;
        FKAMOKUREC = QList<TKamokuRec>(count);
        FKamokuIndexList.clear();
        if (count > 0) {
            const bool rates = rateKindColumns();
            fb::Query &q = query(FQRows, kamokuSelect(QStringLiteral(
                                             "WHERE SZ.SCODE=:SCODE\n"
                                             "ORDER BY SZ.SCODE,SZ.KCODE,SZ.HCODE,SZ.BCODE")));
            q.paramByName(QStringLiteral("SCODE")).setString(ASCODE);
            q.open();
            int i = 0, first = -1;
            bool hojo = false, bumon = false;
            QString prev;
            // The list was sized from the separate count, so the bound on i keeps rows that
            // appeared between the two statements from running past its end.
            for (; !q.eof() && i < count; q.next(), ++i) {
                TKamokuRec &r = FKAMOKUREC[i];
                const QString user = str(q, "USERCODE");
                // A change of user code closes the previous account: its collected flags go back
                // to its first row, and collecting starts anew for the current one.
                if (first < 0 || user != prev) {
                    if (first >= 0) {
                        FKAMOKUREC[first].HojoUmu = hojo;
                        FKAMOKUREC[first].BumonUmu = bumon;
                    }
                    first = i;
                    hojo = bumon = false;
                    FKamokuIndexList.insert(user.toUpper(), i);
                    prev = user;
                }
                fillKamoku(q, r.KAMOKU, r.HOJO, rates);
                r.KAMOKU.USERCODE = user;
                r.BUMON.BCODE = str(q, "BCODE");
                r.BUMON.BNAME = str(q, "BNAME");
                // One row with a real code is enough for the whole account, so the flag stays on
                // for the rest of the group.
                hojo = hojo || r.HOJO.HCODE != Blank;
                bumon = bumon || r.BUMON.BCODE != Blank;
            }
            q.close();
            // The last account has no following row to close it, so its flags are written after
            // the loop. With no row read, first is still -1 and nothing is touched.
            if (first >= 0) {
                FKAMOKUREC[first].HojoUmu = hojo;
                FKAMOKUREC[first].BumonUmu = bumon;
            }
        }
    } catch (const fb::Error &e) {
        IBErrorProc(e, QStringLiteral("TSiwakeWrite.GetKamokuArray"), QString(), true);
        throw;
    }
    scope.success();
    return true;
}

// Returns a copy of a loaded row, usually the one at KamokuIndex after a successful find. An index
// outside the list raises out_of_range.
TKamokuRec TSiwakeWrite::GetKamokuRecArr(int AIndex) const
{
    if (AIndex < 0 || AIndex >= FKAMOKUREC.size())
        throw std::out_of_range("TSiwakeWrite::GetKamokuRecArr");
    return FKAMOKUREC.at(AIndex);
}

// Turns the internal account key into the user code by walking the loaded list. The result is
// empty for an account that is not in the facility loaded last.
QString TSiwakeWrite::KCodeToUserCode(const QString &AKCODE) const
{
    for (const TKamokuRec &r : FKAMOKUREC)
        if (r.KAMOKU.KCODE == AKCODE)
            return r.KAMOKU.USERCODE;
    return {};
}

// Gives the index of the account's first row, or -1 for an unknown code or when nothing is loaded.
// Both storing and searching use upper case, so "a10" finds "A10".
int TSiwakeWrite::findAccount(const QString &AUC_KCODE) const
{
    if (FKamokuCount == 0)
        return -1;
    return FKamokuIndexList.value(AUC_KCODE.toUpper(), -1);
}

// Moves KamokuIndex to the account's first row. After a miss the index is 0, which is also a valid
// row, so the return value has to be tested before the index is used.
bool TSiwakeWrite::GetFindKCODE(const QString &AUC_KCODE)
{
    KamokuIndex = 0;
    const int first = findAccount(AUC_KCODE);
    if (first < 0)
        return false;
    KamokuIndex = first;
    return true;
}

namespace {
// Tries the rows of one account, from its first row until the user code changes, which relies on
// the order GetKamokuArray loaded them in. index changes only on a match. first is taken by value
// because the callers pass KamokuIndex for both arguments.
template <class Match>
bool scanAccount(const QList<TKamokuRec> &rows, int first, int &index, Match match)
{
    const QString user = rows.at(first).KAMOKU.USERCODE;
    for (int i = first; i < rows.size() && rows.at(i).KAMOKU.USERCODE == user; ++i) {
        if (match(rows.at(i))) {
            index = i;
            return true;
        }
    }
    return false;
}
} // namespace

// Compares the sub-account code exactly as stored, so "no sub-account" has to be given as one
// space. When the account exists but the code does not, KamokuIndex stays on the account's first
// row.
bool TSiwakeWrite::GetFindHCODE(const QString &AUC_KCODE, const QString &AHCODE)
{
    if (!GetFindKCODE(AUC_KCODE))
        return false;
    return scanAccount(FKAMOKUREC, KamokuIndex, KamokuIndex,
                       [&](const TKamokuRec &r) { return r.HOJO.HCODE == AHCODE; });
}

// Takes the first row of the account with this department, whatever its sub-account. The
// department code is compared untrimmed, as in GetFindHCODE.
bool TSiwakeWrite::GetFindBCODE(const QString &AUC_KCODE, const QString &ABCODE)
{
    if (!GetFindKCODE(AUC_KCODE))
        return false;
    return scanAccount(FKAMOKUREC, KamokuIndex, KamokuIndex,
                       [&](const TKamokuRec &r) { return r.BUMON.BCODE == ABCODE; });
}

// Unlike the two finders above, this one compares trimmed codes. An empty department accepts
// whichever comes first, while an empty sub-account matches only rows without one. With rows (" ",
// " ") and ("10", "01"), the codes "10" and "" lead to the second row.
bool TSiwakeWrite::GetFindKamoku(const QString &AUC_KCODE, const QString &AHCODE, const QString &ABCODE)
{
    if (!GetFindKCODE(AUC_KCODE))
        return false;
    const QString h = AHCODE.trimmed();
    const QString b = ABCODE.trimmed();
    return scanAccount(FKAMOKUREC, KamokuIndex, KamokuIndex, [&](const TKamokuRec &r) {
        return r.HOJO.HCODE.trimmed() == h && (b.isEmpty() || r.BUMON.BCODE.trimmed() == b);
    });
}

// Answers from the flags on the account's first row, so the list must be loaded. niNone stands
// both for an account that needs neither code and for an unknown account.
TNeedItem TSiwakeWrite::GetNeedItem(const QString &AUC_KCODE) const
{
    const int first = findAccount(AUC_KCODE);
    if (first < 0)
        return niNone;
    const TKamokuRec &r = FKAMOKUREC.at(first);
    if (r.HojoUmu && r.BumonUmu)
        return niHojoBumon;
    if (r.HojoUmu)
        return niHojo;
    if (r.BumonUmu)
        return niBumon;
    return niNone;
}

// Finds the tax-rate kind of an account for a date. The search kind "KAMOKU" drops the
// sub-account, so the account's row without sub-account decides. Without a matching row the kind
// for master value 0 on that date is used. The search goes through GetFindKamoku and so moves
// KamokuIndex.
int TSiwakeWrite::masterZeirituKbn(const QString &AUC_KCODE, const QString &AHCODE, TDateTime ABaseHizuke,
                                   const QString &ASerchKbn)
{
    const QString hcode = ASerchKbn == QStringLiteral("KAMOKU") ? QString() : AHCODE;
    int kind = GetZeiRituKbnByDate(0, ABaseHizuke);
    if (GetFindKamoku(AUC_KCODE, hcode, QString()))
        kind = GetZeiRituKbnByDate(FKAMOKUREC.at(KamokuIndex).HOJO.ZEIRITUKBN, ABaseHizuke);
    return kind;
}

// Sets the rate kind and rate of one side, 1 for debit and 2 for credit; another value changes
// nothing. OLDRATE belongs to the whole entry, so the side set last decides it. The rate is zero
// when GetTaxTaishakuKbn gives 0 for the side's tax code, and testSiwake leaves such a side out of
// its rate comparison.
void TSiwakeWrite::SetMasterZeirituKbn(TSWKREC &ASWKREC, TDateTime ABaseHizuke, int ALRKbn,
                                       const QString &ASerchKbn)
{
    if (ALRKbn != 1 && ALRKbn != 2)
        return;
    TSwkBalance &side = ALRKbn == 1 ? ASWKREC.LK : ASWKREC.RK;
    const int kind = masterZeirituKbn(side.KCODE, side.HCODE, ABaseHizuke, ASerchKbn);
    side.ZEIRITUKBN = kind;
    ASWKREC.OLDRATE = kind;
    side.RIT = GetTaxTaishakuKbn(side.TAXCODE) == 0 ? Currency() : GetZeiRitu(kind);
}

// The same for the input record, whose sides are array elements: index 1 for ALRKbn 2, index 0 for
// every other value. The tax code arrives as text, and one that is not a number counts as 0. The
// rate is handed back as text too.
void TSiwakeWrite::SetMasterZeirituKbn(TInSWKREC &AInSWKREC, TDateTime ABaseHizuke, int ALRKbn,
                                       const QString &ASerchKbn)
{
    const std::size_t i = ALRKbn == 2 ? 1 : 0;
    const int kind = masterZeirituKbn(AInSWKREC.KCODE[i], AInSWKREC.HCODE[i], ABaseHizuke, ASerchKbn);
    AInSWKREC.OldRate = kind;
    const Currency rate = GetTaxTaishakuKbn(AInSWKREC.TCODE[i].trimmed().toInt()) == 0 ? Currency() : GetZeiRitu(kind);
    AInSWKREC.ZEIRITU[i] = rate.toString();
}

// Reads one combination from the database into FKMKREC, taking the user code of the account. After
// a miss FKMKREC still holds the codes asked for, with empty names, so the return value decides
// whether its content can be used. An empty department leaves that condition out of the statement.
bool TSiwakeWrite::GetKamokuRec(const QString &ASCODE, const QString &ABCODE, const QString &AUC_KCODE,
                                const QString &AHCODE)
{
    TransScope scope(*this, false);
    // A code of more than 6 characters is answered with false without a query: "123456" is looked
    // up, "1234567" is not. FKMKREC keeps its previous content in this case.
    if (ASCODE.size() > 6 || ABCODE.size() > 6 || AUC_KCODE.size() > 6 || AHCODE.size() > 6) {
        scope.success();
        return false;
    }
    // In a run the same parameters give the same answer: the record as it was
    // filled then (the user code it kept from the call before included).
    QString keptKey;
    if (FLookupRun) {
        // The zero characters keep the parts apart; without them the codes "1" and "23" would give
        // the same key as "12" and "3".
        keptKey = ASCODE + QChar(0) + ABCODE + QChar(0) + AUC_KCODE + QChar(0) + AHCODE + QChar(0)
                  + FKMKREC.KAMOKU.USERCODE;
        const auto it = FKeptKamokuRec.constFind(keptKey);
        if (it != FKeptKamokuRec.constEnd()) {
            // The parts a look-up sets, as it set them.
            FKMKREC.SISETU.SCODE = ASCODE;
            FKMKREC.SISETU.SNAME = it->sname;
            FKMKREC.BUMON.BCODE = ABCODE;
            FKMKREC.BUMON.BNAME = it->bname;
            FKMKREC.KAMOKU = it->kamoku;
            FKMKREC.HOJO = it->hojo;
            scope.success();
            return it->found;
        }
    }
    TBALANCE &b = FKMKREC;
    // The user code outlives the clearing and is replaced only when a row is found. After a miss
    // the record thus shows the code of an earlier call, which is why that code is part of the key
    // above.
    const QString user = b.KAMOKU.USERCODE;
    b.SISETU.SCODE.clear();
    b.SISETU.SNAME.clear();
    b.BUMON.BCODE.clear();
    b.BUMON.BNAME.clear();
    b.KAMOKU = TKMKREC{};
    b.KAMOKU.USERCODE = user;
    b.HOJO = THOJREC{};
    const QString hcode = AHCODE.isEmpty() ? Blank : AHCODE;
    const bool withBumon = !ABCODE.isEmpty();
    QString where = QStringLiteral("WHERE SZ.SCODE=:SCODE AND KM.USERCODE=:USERCODE AND SZ.HCODE=:HCODE");
    if (withBumon)
        where += QStringLiteral(" AND SZ.BCODE=:BCODE");
    // The statement with a department condition has a slot of its own, so alternating calls do not
    // keep replacing each other's text.
    fb::Query &q = query(withBumon ? FQRecB : FQRec, kamokuSelect(where));
    q.paramByName(QStringLiteral("SCODE")).setString(ASCODE);
    q.paramByName(QStringLiteral("USERCODE")).setString(AUC_KCODE);
    q.paramByName(QStringLiteral("HCODE")).setString(hcode);
    if (withBumon)
        q.paramByName(QStringLiteral("BCODE")).setString(ABCODE);
    q.open();
    b.SISETU.SCODE = ASCODE;
    b.BUMON.BCODE = ABCODE;
    // Until a row is found, the user code stands in for the internal account key. fillKamoku then
    // overwrites it in KAMOKU, while HOJO.KCODE keeps the user code.
    b.KAMOKU.KCODE = AUC_KCODE;
    b.HOJO.KCODE = AUC_KCODE;
    b.HOJO.HCODE = hcode;
    const bool found = !q.eof();
    if (found) {
        b.SISETU.SNAME = str(q, "SNAME");
        b.BUMON.BNAME = str(q, "BNAME");
        // A separate record takes the sub-account columns, so that the codes set from the
        // parameters stay in place and only name, record number and tax fields are carried over.
        THOJREC h;
        fillKamoku(q, b.KAMOKU, h, rateKindColumns());
        b.KAMOKU.USERCODE = AUC_KCODE;
        b.HOJO.HNAME = h.HNAME;
        b.HOJO.REC = h.REC;
        b.HOJO.TAX_LCODE = h.TAX_LCODE;
        b.HOJO.TAX_RCODE = h.TAX_RCODE;
        b.HOJO.ZEIRITUKBN = h.ZEIRITUKBN;
    }
    q.close();
    // Misses are kept as well, so a wrong code repeated on many lines of an import costs one
    // query.
    if (FLookupRun)
        FKeptKamokuRec.insert(keptKey, {found, b.SISETU.SNAME, b.BUMON.BNAME, b.KAMOKU, b.HOJO});
    scope.success();
    return found;
}

// Asks the database which codes an account uses, without needing the loaded list. An empty
// facility code looks across all facilities. HCODE and BCODE count when something is left after
// TrimZenHan.
TNeedItem TSiwakeWrite::GetStatusHojoOrBumon(const QString &ASCODE, const QString &AUC_KCODE)
{
    TransScope scope(*this, false);
    int bits = 0;
    try {
        const bool all = ASCODE.isEmpty();
        fb::Query &q = all ? query(FQStatusAll, QStringLiteral("SELECT SCODE,BCODE,KCODE,HCODE FROM KAMOKU_VIEW\n"
                                                               "WHERE USERCODE=:USERCODE"))
                           : query(FQStatus, QStringLiteral("SELECT SCODE,BCODE,KCODE,HCODE FROM KAMOKU_VIEW\n"
                                                            "WHERE SCODE=:SCODE AND USERCODE=:USERCODE"));
        if (!all)
            q.paramByName(QStringLiteral("SCODE")).setString(ASCODE);
        q.paramByName(QStringLiteral("USERCODE")).setString(AUC_KCODE);
        for (q.open(); !q.eof(); q.next()) {
            if (!TrimZenHan(str(q, "HCODE")).isEmpty())
                bits |= 1;
            if (!TrimZenHan(str(q, "BCODE")).isEmpty())
                bits |= 2;
        }
        q.close();
    } catch (const fb::Error &e) {
        IBErrorProc(e, QStringLiteral("TSiwakeWrite.GetStatusHojoOrBumon"), QString(), true);
        throw;
    }
    scope.success();
    // The order follows the bits: 1 for a sub-account, 2 for a department. An account that has
    // both ends with 1 | 2 = 3 and gives niHojoBumon.
    static const TNeedItem kinds[] = {niNone, niHojo, niBumon, niHojoBumon};
    return kinds[bits];
}

// Tests whether the account has this sub-account in the facility. The last condition keeps the
// blank code out, so one space gives false even though such rows exist.
bool TSiwakeWrite::IsHojo(const QString &ASCODE, const QString &AUC_KCODE, const QString &AHCODE)
{
    TransScope scope(*this, false);
    fb::Query &q = query(FQHojo, QStringLiteral("SELECT COUNT(SCODE) AS RECCNT FROM KAMOKU_VIEW\n"
                                                "WHERE (SCODE=:SCODE AND USERCODE=:USERCODE AND HCODE=:HCODE)\n"
                                                "AND (HCODE<>' ')"));
    q.paramByName(QStringLiteral("SCODE")).setString(ASCODE);
    q.paramByName(QStringLiteral("USERCODE")).setString(AUC_KCODE);
    q.paramByName(QStringLiteral("HCODE")).setString(AHCODE);
    q.open();
    const bool found = !q.eof() && num(q, "RECCNT") > 0;
    q.close();
    scope.success();
    return found;
}

// The department counterpart of IsHojo, with the blank department excluded in the same way.
bool TSiwakeWrite::IsBumon(const QString &ASCODE, const QString &AUC_KCODE, const QString &ABCODE)
{
    TransScope scope(*this, false);
    fb::Query &q = query(FQBumon, QStringLiteral("SELECT COUNT(SCODE) AS RECCNT FROM KAMOKU_VIEW\n"
                                                 "WHERE (SCODE=:SCODE AND USERCODE=:USERCODE AND BCODE=:BCODE)\n"
                                                 "AND (BCODE<>' ')"));
    q.paramByName(QStringLiteral("SCODE")).setString(ASCODE);
    q.paramByName(QStringLiteral("USERCODE")).setString(AUC_KCODE);
    q.paramByName(QStringLiteral("BCODE")).setString(ABCODE);
    q.open();
    const bool found = !q.eof() && num(q, "RECCNT") > 0;
    q.close();
    scope.success();
    return found;
}

// Loads the KOBETU codes in code order for IsKobetuGenkaCode and GetKobetuGenkaRec. It returns
// false when the settings have the feature off, and true after a load even if the table is empty.
bool TSiwakeWrite::GetKobetuGenkaList()
{
    FKobetuGenkaCount = 0;
    FKobetuGenkaList.clear();
    if (AccInf.KobetuGenka_Use == 0) {
        // No TransScope exists yet on this path, so the flag is cleared by hand. Left on, it would
        // make a later call end a transaction its caller meant to keep.
        TransStart = false;
        return false;
    }
    TransScope scope(*this, false);
    try {
        fb::Query &qc = query(FQKobCount, QStringLiteral("SELECT COUNT(KOBETUCODESTR) AS RECCNT FROM KOBETU"));
        qc.open();
        const int count = qc.eof() ? 0 : num(qc, "RECCNT");
        qc.close();
        FKobetuGenkaCount = count;
        FKobetuGenkaList = QList<TComListRec_s>(count);
        if (count > 0) {
            fb::Query &q = query(FQKobRows, QStringLiteral("SELECT KOBETUCODESTR,KOBETUNAME FROM KOBETU\n"
                                                           "ORDER BY KOBETUCODESTR"));
            int i = 0;
            // The list has the size of the earlier count; the bound on i stops rows added since
            // then from being written past its end.
            for (q.open(); !q.eof() && i < count; q.next(), ++i) {
                FKobetuGenkaList[i].Key = str(q, "KOBETUCODESTR");
                FKobetuGenkaList[i].Value = str(q, "KOBETUNAME");
            }
            q.close();
        }
    } catch (const fb::Error &e) {
        IBErrorProc(e, QStringLiteral("TSiwakeWrite.GetKobetuGenkaList"), QString(), true);
        throw;
    }
    scope.success();
    return true;
}

// Searches the loaded list for an exact text match and sets FKobetuGenkaIndex. The index is 0
// after a miss as well as for the first code, so only the return value tells them apart. Without
// GetKobetuGenkaList before it, no code is found.
bool TSiwakeWrite::IsKobetuGenkaCode(const QString &AKobetuGenkaCode)
{
    FKobetuGenkaIndex = 0;
    for (int i = 0; i < FKobetuGenkaList.size(); ++i) {
        if (FKobetuGenkaList.at(i).Key == AKobetuGenkaCode) {
            FKobetuGenkaIndex = i;
            return true;
        }
    }
    return false;
}

// An empty list gives a blank record instead of raising, because index 0 is what a failed search
// leaves behind. With a filled list, an index outside it raises out_of_range.
TComListRec_s TSiwakeWrite::GetKobetuGenkaRec(int AIndex) const
{
    if (FKobetuGenkaList.isEmpty())
        return {};
    if (AIndex < 0 || AIndex >= FKobetuGenkaList.size())
        throw std::out_of_range("TSiwakeWrite::GetKobetuGenkaRec");
    return FKobetuGenkaList.at(AIndex);
}

// Decides whether an entry may carry a KOBETU number and sets SNUM to 0 when it may not, so the
// record can change. One side with its account group inside the range is enough. The bounds are
// compared as text, which agrees with number order for four-digit groups: "5200" passes when the
// range starts at "4100" but not when it starts at "5510".
bool TSiwakeWrite::IsYuukoKobetuGenkaSiwake(TSWKREC &ASWKREC) const
{
    if (AccInf.KobetuGenka_Use == 0 || (AccInf.KobetuGenka_Use == 1 && ASWKREC.SNUM == 0))
        return true;
    const QString from = (MervaDataFlg == 1 || MervaDataFlg == 2) ? QStringLiteral("5510") : QStringLiteral("4100");
    const QString to = QStringLiteral("5880");
    const auto inside = [&](const QString &g) { return from <= g && g <= to; };
    if (inside(ASWKREC.LK.KGROUP) || inside(ASWKREC.RK.KGROUP))
        return true;
    ASWKREC.SNUM = 0;
    return false;
}

// Returns the first item with this name, name included: from "LRKBN=1,ROW=3" the name "row" gives
// "ROW=3". Blanks around an item are not removed, so " ROW=3" would not match.
QString TSiwakeWrite::GetLinkKeyOfKeyName(const QString &ALinkKey, const QString &AKeyName)
{
    const QStringList items = ALinkKey.split(u',');
    for (const QString &item : items) {
        const int eq = item.indexOf(u'=');
        const QString name = eq < 0 ? item : item.left(eq);
        if (name.compare(AKeyName, Qt::CaseInsensitive) == 0)
            return item;
    }
    return {};
}

// Returns the part after the first "=", so "ROW=3" gives "3". A missing item and an item without
// "=" both give an empty text.
QString TSiwakeWrite::GetLinkKeyOfValue(const QString &ALinkKey, const QString &AKeyName)
{
    const QString item = GetLinkKeyOfKeyName(ALinkKey, AKeyName);
    const int eq = item.indexOf(u'=');
    return eq < 0 ? QString() : item.mid(eq + 1);
}

// Proposes the next DNUM, one above the highest stored. A transaction is started even with
// TransStart off, and then stays open for the caller.
int TSiwakeWrite::GetNextGroupNumber()
{
    TransScope scope(*this, false, true);
    int next = 1;
    try {
        fb::Query &q = query(FQNextGroup, QStringLiteral("SELECT MAX(DNUM) AS MAXNUM FROM SIWAKE"));
        q.open();
        if (!q.eof())
            next = num(q, "MAXNUM") + 1;
        q.close();
    } catch (const fb::Error &e) {
        IBErrorProc(e, QStringLiteral("TSiwakeWrite.GetNextGroupNumber"), QString(), true);
        throw;
    }
    scope.success();
    // Numbers handed out but not yet written are missing from the table, so the last one is
    // remembered. With 10 stored, the first call gives 11 and the second max(11, 12) = 12. This
    // covers this object only; nothing is reserved in the database.
    next = std::max(next, FLastGroupNumber + 1);
    FLastGroupNumber = next;
    return next;
}

// Proposes the next voucher number for one link kind, which counts independently of the other
// kinds. It works as GetNextGroupNumber does, with the last number handed out kept per kind.
int TSiwakeWrite::GetNextDenpyouNumber(int ADataLinkKbn)
{
    TransScope scope(*this, false, true);
    int next = 1;
    try {
        fb::Query &q = query(FQNextDenpyou, QStringLiteral("SELECT MAX(LINKREC) AS MAXNUM FROM SIWAKE_VIEW\n"
                                                           "WHERE LINKKUB=:LINKKUB"));
        q.paramByName(QStringLiteral("LINKKUB")).setInt(ADataLinkKbn);
        q.open();
        if (!q.eof())
            next = num(q, "MAXNUM") + 1;
        q.close();
    } catch (const fb::Error &e) {
        IBErrorProc(e, QStringLiteral("TSiwakeWrite.GetNextFurikaeDenpyouNumber"), QString(), true);
        throw;
    }
    scope.success();
    next = std::max(next, FLastDenpyouNumber.value(ADataLinkKbn) + 1);
    FLastDenpyouNumber.insert(ADataLinkKbn, next);
    return next;
}

// Sets one column for an entry, or for every entry of the same voucher row when the entry came
// from a voucher. The result tells which way was taken, not how many rows changed: 0 for no entry
// number, 1 for the single entry, 2 for the voucher row.
int TSiwakeWrite::putGroupColumn(const char *op, int ASwkRec, int ALinkKbn, int ALinkRec, const QString &ALinkKey,
                                 const QString &column, const QString &param,
                                 const std::function<void(fb::Query &)> &bind)
{
    if (ASwkRec == 0)
        return 0;
    // Vouchers are the link kinds 12, 13 and 14. A link key containing "LRKBN=-" is treated like
    // an ordinary entry and updates only its own SWKREC.
    const bool voucherRow = (ALinkKbn == 12 || ALinkKbn == 13 || ALinkKbn == 14)
                            && !ALinkKey.contains(QStringLiteral("LRKBN=-"));
    TransScope scope(*this, true);
    try {
        // A column name cannot be bound as a parameter, so it is put into the text. The two
        // callers pass fixed names; the value itself goes through bind.
        QString sql = QStringLiteral("UPDATE SIWAKE\nSET %1=:%2\n").arg(column, param);
        if (voucherRow)
            sql += QStringLiteral("WHERE SWKREC IN\n(\nSELECT DISTINCT SWKREC FROM SIWAKE2\n"
                                  "WHERE (LINKKUB=:LINKKUB) AND (LINKREC=:LINKREC) AND "
                                  "(LINKKEY LIKE :LINKKEY ESCAPE '\\')\n)");
        else
            sql += QStringLiteral("WHERE SWKREC=:SWKREC");
        // One query per statement text: flag and memo updates, each with either condition, keep
        // their own prepared statement.
        auto &slot = FQGroupColumn[sql];
        if (!slot)
            slot = std::make_shared<fb::Query>(*FIBTransaction);
        fb::Query &q = *slot;
        if (q.sql() != sql)
            q.setSql(sql);
        bind(q);
        if (voucherRow) {
            // For the key "LRKBN=1,ROW=3" the pattern becomes "%ROW=3". It finds link keys that
            // end with the row item, so a key ending in "ROW=31" stays out.
            q.paramByName(QStringLiteral("LINKKUB")).setInt(ALinkKbn);
            q.paramByName(QStringLiteral("LINKREC")).setInt(ALinkRec);
            // The key's row item matches itself only: its "%" and "_" are escaped.
            q.paramByName(QStringLiteral("LINKKEY"))
                .setString(QStringLiteral("%") + EscapeLikeText(GetLinkKeyOfKeyName(ALinkKey, QStringLiteral("ROW"))));
        } else {
            q.paramByName(QStringLiteral("SWKREC")).setInt(ASwkRec);
        }
        q.execute();
    } catch (const fb::Error &e) {
        IBErrorProc(e, QStringLiteral("TSiwakeWrite.") + QString::fromLatin1(op), QString(), true);
        throw;
    }
    scope.success();
    return voucherRow ? 2 : 1;
}

// AKbn 0 writes FUSEN1, another value FUSEN2. The result is that of putGroupColumn.
int TSiwakeWrite::PutSiwakeFusenInfo(int ASwkRec, int ALinkKbn, int ALinkRec, const QString &ALinkKey, int AKbn,
                                     int AFusen)
{
    return putGroupColumn("PutSiwakeFusenInfo", ASwkRec, ALinkKbn, ALinkRec, ALinkKey,
                          AKbn != 0 ? QStringLiteral("FUSEN2") : QStringLiteral("FUSEN1"), QStringLiteral("FUSEN"),
                          [&](fb::Query &q) { q.paramByName(QStringLiteral("FUSEN")).setInt(AFusen); });
}

// AKbn 0 writes COMMENT, another value AO_COMMENT. The parameter is called COMMENT in both cases,
// so one binder serves either column.
int TSiwakeWrite::PutSiwakeMemoInfo(int ASwkRec, int ALinkKbn, int ALinkRec, const QString &ALinkKey, int AKbn,
                                    const QString &AMemo)
{
    return putGroupColumn("PutSiwakeMemoInfo", ASwkRec, ALinkKbn, ALinkRec, ALinkKey,
                          AKbn != 0 ? QStringLiteral("AO_COMMENT") : QStringLiteral("COMMENT"),
                          QStringLiteral("COMMENT"),
                          [&](fb::Query &q) { q.paramByName(QStringLiteral("COMMENT")).setString(AMemo); });
}

// Adds one work row from the record, which must not be null. A later DeleteSiwakeChushutuWork with
// the same RecType and OPCODE removes it.
int TSiwakeWrite::AddSiwakeChushutuWork(PSiwakeChushutuWorkRec AWKRec)
{
    // Work rows are scratch data: a self-managed transaction commits also after an error.
    TransScope scope(*this, false);
    fb::Query &q = query(FQWorkAdd, QStringLiteral("INSERT INTO WK_SIWAKE_CHUSHUTU(RECTYPE,OPCODE,SWKREC,MEMO)\n"
                                                   "VALUES(:RECTYPE,:OPCODE,:SWKREC,:MEMO)"));
    q.paramByName(QStringLiteral("RECTYPE")).setInt(AWKRec->RecType);
    q.paramByName(QStringLiteral("OPCODE")).setInt(AWKRec->OPCODE);
    q.paramByName(QStringLiteral("SWKREC")).setInt(AWKRec->SwkRec);
    q.paramByName(QStringLiteral("MEMO")).setString(AWKRec->Memo);
    q.execute();
    scope.success();
    return 1;
}

// Removes the whole set of work rows of one RecType and operator; SwkRec and Memo of the record
// play no part. The 1 returned says that the statement ran, also when there was nothing to delete.
int TSiwakeWrite::DeleteSiwakeChushutuWork(PSiwakeChushutuWorkRec AWKRec)
{
    TransScope scope(*this, false);
    fb::Query &q = query(FQWorkDel, QStringLiteral("DELETE FROM WK_SIWAKE_CHUSHUTU\n"
                                                   "WHERE (RECTYPE=:RECTYPE AND OPCODE=:OPCODE)"));
    q.paramByName(QStringLiteral("RECTYPE")).setInt(AWKRec->RecType);
    q.paramByName(QStringLiteral("OPCODE")).setInt(AWKRec->OPCODE);
    q.execute();
    scope.success();
    return 1;
}

namespace {

// Refusal messages: the input wording and the import wording.
enum SwkMsgId {
    // Each value is the index of its text pair in SwkMsgs, so the two lists must keep the same
    // order. mKingakuZero, for example, is 13 and picks the fourteenth pair.
    mHizuke, mKansaSiwake, mKansaHizuke, mKobetu, mSiten,
    mLKamoku, mLHojo, mLBumon, mLTax, mRKamoku, mRHojo, mRBumon, mRTax,
    mKingakuZero, mKingakuMinus, mKingakuOver, mSyounin, mRitu, mWariai
};

// Both texts are UTF-8 and are decoded by message(), which takes kousin for the write type
// wtKousin and input for the others.
struct SwkMsg {
    const char *input;
    const char *kousin;
};

const SwkMsg SwkMsgs[] = {
    {"日付が会計期間外または、決算区分の指定が不正です。", "日付が会計期間外または、決算区分の設定が不正です。"},
    {"監査済みの仕訳は訂正できません。", "監査済みの仕訳が設定されました。"},
    {"監査済みの日付は入力できません。", "日付に監査済みの日付が設定されました。"},
    {"個別原価コードが見つかりません。", "個別原価コードの設定が不正です。"},
    {"本・支店コードが不正です。データを選択し直してください。", "本・支店コードが不正です。"},
    {"借方の科目コードが見つかりません。", "借方の科目コードの設定が不正です。"},
    {"借方の補助コードを入力してください。", "借方の補助コードの設定が不正です。"},
    {"借方の部門コードが見つかりません。", "借方の部門コードの設定が不正です。"},
    {"借方の消費税コードを確認してください。", "借方の消費税コードの設定が不正です。"},
    {"貸方の科目コードが見つかりません。", "貸方の科目コードの設定が不正です。"},
    {"貸方の補助コードを入力してください。", "貸方の補助コードの設定が不正です。"},
    {"貸方の部門コードが見つかりません。", "貸方の部門コードの設定が不正です。"},
    {"貸方の消費税コードを確認してください。", "貸方の消費税コードの設定が不正です。"},
    {"金額を入力してください。", "金額の設定が不正です。（０円 または null）"},
    {"マイナス金額は入力できません。", "金額にマイナス値が設定されました。"},
    {"金額桁数がオーバーしています。", "金額の設定が不正です。（桁数オーバー）"},
    {"承認済みの仕訳は訂正できません。", "承認済みの仕訳が設定されました。"},
    {"借方と貸方の消費税率が違います。", "借方と貸方の消費税率が違います。"},
    {"借方・貸方消費税コードで仕入税額控除の割合が違います。", "借方・貸方消費税コードで仕入税額控除の割合が違います。"},
};
// Catches a pair added or lost, but not two pairs swapped; the order has to be compared with
// SwkMsgId by eye.
static_assert(sizeof(SwkMsgs) / sizeof(SwkMsgs[0]) == 19);

// A row held by another transaction: Firebird 3 reports it on a no-wait
// transaction as an update conflict as well as a lock conflict.
constexpr int LockConflict = 335544345;
constexpr int UpdateConflict = 335544451;

} // namespace

QString TSiwakeWrite::message(int id) const
{
    const SwkMsg &m = SwkMsgs[id];
    return QString::fromUtf8(WriteType == wtKousin ? m.kousin : m.input);
}

// Counts the combinations of an account that meet a condition. The condition must use :SCODE and
// :USERCODE, as both are bound here. Its text is part of the key for kept answers, so the
// sub-account and department counts of the same account do not mix.
int TSiwakeWrite::countCombinations(std::unique_ptr<fb::Query> &slot, const QString &where, const QString &ASCODE,
                                    const QString &AUC_KCODE)
{
    QString keptKey;
    if (FLookupRun) {
        keptKey = where + QChar(0) + ASCODE + QChar(0) + AUC_KCODE;
        const auto it = FKeptCombinations.constFind(keptKey);
        if (it != FKeptCombinations.constEnd())
            return *it;
    }
    fb::Query &q = query(slot, QStringLiteral("SELECT COUNT(K.SCODE) FROM KAMOKU_SZ K\n"
                                              "INNER JOIN KAMOKUMST KM ON (K.KCODE=KM.KCODE)\n")
                                   + where);
    q.paramByName(QStringLiteral("SCODE")).setString(ASCODE);
    q.paramByName(QStringLiteral("USERCODE")).setString(AUC_KCODE);
    q.open();
    const int n = q.eof() ? 0 : q.field(0).asInt();
    q.close();
    if (FLookupRun)
        FKeptCombinations.insert(keptKey, n);
    return n;
}

// Tests the account, sub-account and department of one side and completes the side from the
// master: group, fund code, codes and names. stored is null for a new entry and holds the saved
// codes and names for a correction. Each refusal here has number 11 for debit or 21 for credit;
// the message tells them apart.
bool TSiwakeWrite::testSide(TSWKREC &S, bool debit, const StoredSide *stored, int &AErrNo, QString &AErrMsg)
{
    TSwkBalance &side = debit ? S.LK : S.RK;
    const int no = debit ? 11 : 21;
    const auto refuse = [&](int id) {
        AErrNo = no;
        AErrMsg = message(id);
        return false;
    };
    // Has to come first, because the rest of the method reads what this call leaves in FKMKREC. An
    // empty sub-account code comes back from there as one space, the form the masters use.
    if (!GetKamokuRec(S.SCODE, side.BCODE, side.KCODE, side.HCODE))
        return refuse(debit ? mLKamoku : mRKamoku);
    const TBALANCE &m = FKMKREC;
    side.KGROUP = m.KAMOKU.GROUPM1;
    side.SIKIN = debit ? m.KAMOKU.FUN_LCODE : m.KAMOKU.FUN_RCODE;
    side.HCODE = m.HOJO.HCODE;
    side.BCODE = m.BUMON.BCODE;
    if (!stored) {
        side.KNAME = m.KAMOKU.KNAME;
        side.HNAME = m.HOJO.HNAME;
        side.BNAME = m.BUMON.BNAME;
    } else {
        // A correction keeps its stored names unless the code or the master name changed.
        const bool userChanged = side.KCODE != stored->user;
        if (m.KAMOKU.KNAME != stored->kname || userChanged)
            side.KNAME = m.KAMOKU.KNAME;
        if (m.HOJO.HNAME != stored->hname || userChanged || side.HCODE != stored->hcode)
            side.HNAME = m.HOJO.HNAME;
        if (m.BUMON.BNAME != stored->bname || side.BCODE != stored->bcode)
            side.BNAME = m.BUMON.BNAME;
    }
    // A blank sub-account is refused when the account has others to choose from. The count takes
    // in the blank combination itself: 1 means there is nothing but that one, 2 means at least one
    // real sub-account exists.
    if (side.HCODE.trimmed().isEmpty()
        && countCombinations(FQNeedHojo, QStringLiteral("WHERE (K.SCODE=:SCODE) AND (KM.USERCODE=:USERCODE) AND (K.BCODE=' ')"),
                             S.SCODE, side.KCODE)
               > 1)
        return refuse(debit ? mLHojo : mRHojo);
    // The condition already leaves out the blank department, so here a single hit is enough to
    // require a department.
    if (side.BCODE.trimmed().isEmpty()
        && countCombinations(FQNeedBumon,
                             QStringLiteral("WHERE (K.SCODE=:SCODE) AND (KM.USERCODE=:USERCODE) AND (K.HCODE=' ') "
                                            "AND (K.BCODE<>' ')"),
                             S.SCODE, side.KCODE)
               > 0)
        return refuse(debit ? mLBumon : mRBumon);
    return true;
}

// Tests the tax code of one side and fills its TAXUH and TAXDC. An unknown code gives number 12 or
// 22. Of the four checks after that, the first to fail decides the number, 13 to 16 for debit and
// 23 to 26 for credit, and supplies its own message.
bool TSiwakeWrite::testTax(TSWKREC &S, bool debit, int &AErrNo, QString &AErrMsg)
{
    TSwkBalance &side = debit ? S.LK : S.RK;
    TSwkBalance &other = debit ? S.RK : S.LK;
    const int base = debit ? 10 : 20;
    // Comes before the look-up and the checks because it may replace the side's tax code, and they
    // have to see the code that will be stored.
    ConvTaxCodeByKazei(side.TAXCODE);
    QString gname, tname;
    int sinkoku = 0;
    if (!GetTaxKbnInfo(side.TAXCODE, gname, tname, sinkoku, side.TAXUH, side.TAXDC)) {
        AErrNo = base + 2;
        AErrMsg = message(debit ? mLTax : mRTax);
        return false;
    }
    QString msg;
    int no = 0;
    if (!CheckKariZeiTaxCode(msg, side.KCODE, side.TAXCODE))
        no = 3;
    else if (!CheckAiteTaxCode(msg, side.KCODE, other.TAXCODE))
        no = 4;
    else if (!CheckSyokuchiTaxCode(msg, side.KCODE, side.TAXCODE))
        no = 5;
    else if (!CheckTokuteiSiireTaxCode(msg, side.TAXCODE, S.OLDRATE, S.HIZUKE))
        no = 6;
    if (no == 0)
        return true;
    AErrNo = base + no;
    AErrMsg = msg;
    return false;
}

// Runs the whole test in one transaction. False means a refusal with number and message; database
// errors raise instead. The record is completed as the tests go along, so it can be partly changed
// after a refusal, and the caller should write it only after true.
bool TSiwakeWrite::TestSiwake(TSWKREC &ASWKREC, int &AErrNo, QString &AErrMsg)
{
    AErrNo = 0;
    AErrMsg.clear();
    TransScope scope(*this, false);
    // The lookups below run inside this call's transaction, not one of their own.
    TransStart = false;
    bool ok = false;
    try {
        ok = testSiwake(ASWKREC, AErrNo, AErrMsg);
    } catch (const fb::Error &e) {
        IBErrorProc(e, QStringLiteral("TSiwakeWrite.TestSiwake"), QString(), true);
        throw;
    }
    // A refused entry is still a finished test, so the scope ends as a success; ok carries the
    // verdict.
    scope.success();
    return ok;
}

// Runs the tests in a fixed order and stops at the first refusal. Numbers 1 to 5 concern the head
// of the entry, 11 to 16 the debit side, 21 to 26 the credit side, 31 the amount, 40 the approval,
// 41 and 42 the two sides compared. SiwakeTestItem switches several of them off one by one.
bool TSiwakeWrite::testSiwake(TSWKREC &S, int &AErrNo, QString &AErrMsg)
{
    const auto refuse = [&](int no, const QString &msg) {
        AErrNo = no;
        AErrMsg = msg;
        return false;
    };
    StoredSide storedL, storedR;
    // A record number other than 0 marks a correction. The saved codes and names are read first,
    // so that testSide can tell which names have to be refreshed.
    const bool correction = S.REC != 0;
    if (correction) {
        fb::Query &q = query(FQStored, QStringLiteral(
                                           "SELECT KCODE,USERCODE,HCODE,BCODE,KNAME,HNAME,BNAME,R_KCODE,R_USERCODE,"
                                           "R_HCODE,R_BCODE,R_KNAME,R_HNAME,R_BNAME FROM SIWAKE_VIEW\n"
                                           "WHERE REC=:REC"));
        q.paramByName(QStringLiteral("REC")).setInt(S.REC);
        q.open();
        if (!q.eof()) {
            storedL = {str(q, "USERCODE"), str(q, "HCODE"), str(q, "BCODE"),
                       str(q, "KNAME"), str(q, "HNAME"), str(q, "BNAME")};
            storedR = {str(q, "R_USERCODE"), str(q, "R_HCODE"), str(q, "R_BCODE"),
                       str(q, "R_KNAME"), str(q, "R_HNAME"), str(q, "R_BNAME")};
        }
        q.close();
    }

    // Finds the period number that goes into MNUM. With ACCTIME above 0 the number moves up by 16,
    // so 3 becomes 19. Otherwise a KESSAN 1 entry dated on the last day of the year is put at 16.
    int cell = DateToKikanNo(AccInf.SIME, S.KESSAN, AccInf.KISHU, AccInf.KIMATU, S.HIZUKE);
    if (SystemDef.ACCTIME > 0)
        cell += 16;
    else if (S.KESSAN == 1 && S.HIZUKE == AccInf.KIMATU)
        cell = 16;
    // Both ends of the accounting year are allowed dates.
    if (cell == -1 || S.HIZUKE < AccInf.KAISI || S.HIZUKE > AccInf.KIMATU)
        return refuse(1, message(mHizuke));
    S.MNUM = cell;

    if (AccInf.KANSA_LOCK == 1) {
        // An entry that already carries a CTIME is closed to ordinary operators; OPAccount or
        // level 9 lifts this. The date test that follows makes no such exception.
        if (!SystemDef.OPAccount && SystemDef.OPLevel != 9 && S.CTIME.value() > 0)
            return refuse(2, message(mKansaSiwake));
        if (IsKansaZumiHizuke(S.HIZUKE, S.KESSAN))
            return refuse(3, message(mKansaHizuke));
    }
    if (SiwakeTestItem.Syounin && S.SYOUNIN_HIZUKE.value() > 0)
        return refuse(40, message(mSyounin));

    if (AccInf.KobetuGenka_Use == 1 && SiwakeTestItem.KobetuGenka && S.SNUM != 0) {
        // The number is compared as zero-padded text, so its width must match the codes in the
        // list: with length mode 0 the number 7 becomes "007", with 1 "0007". GetKobetuGenkaList
        // has to have filled the list before.
        const int width = 3 + int(AccInf.KobetuGenkaLenMode);
        if (!IsKobetuGenkaCode(ZeroPadLeft(QString::number(S.SNUM), width))) {
            QString msg = message(mKobetu);
            // The data set may have its own name for this term; only the message text is changed.
            if (!AccInf.KobetuGenkaAlias.isEmpty())
                msg.replace(QStringLiteral("個別原価"), AccInf.KobetuGenkaAlias);
            return refuse(4, msg);
        }
    }
    if (AccInf.SITEN_KANRI == 1 && S.SCODE.trimmed().isEmpty()) {
        QString msg = message(mSiten);
        if (AccInf.DATATYPE == 3)
            msg.replace(QStringLiteral("本・支店"), QStringLiteral("施設"));
        return refuse(5, msg);
    }

    // Debit goes before credit and the account before the tax code, so when several things are
    // wrong the user is told about them in this order, one per call.
    if (SiwakeTestItem.Kamoku && !testSide(S, true, correction ? &storedL : nullptr, AErrNo, AErrMsg))
        return false;
    if (SiwakeTestItem.TaxKbn && !testTax(S, true, AErrNo, AErrMsg))
        return false;
    if (SiwakeTestItem.Kamoku && !testSide(S, false, correction ? &storedR : nullptr, AErrNo, AErrMsg))
        return false;
    if (SiwakeTestItem.TaxKbn && !testTax(S, false, AErrNo, AErrMsg))
        return false;

    const Currency zero;
    // Only two sides that both carry a rate are compared. A taxed debit against an untaxed credit
    // passes, whatever the two kinds say.
    if (S.LK.RIT > zero && S.RK.RIT > zero && S.LK.ZEIRITUKBN != S.RK.ZEIRITUKBN)
        return refuse(41, message(mRitu));
    if (!IsSameKoujyoWariai(S.LK.TAXCODE, S.RK.TAXCODE))
        return refuse(42, message(mWariai));
    // With no rate on either side, the rate kind given says nothing about the entry and is
    // replaced by the default for its date.
    if (S.LK.RIT.isZero() && S.RK.RIT.isZero())
        S.OLDRATE = GetZeiRituKbnByDate(0, S.HIZUKE);

    // Accepts 1 to 9999999999, ten digits. The three refusals share number 31. An amount from 0 up
    // to but not including 1 gets the "zero" text, a negative one the "minus" text.
    if (SiwakeTestItem.Kingaku) {
        if (S.KINGAKU < Currency::fromUnits(1))
            return refuse(31, message(S.KINGAKU < zero ? mKingakuMinus : mKingakuZero));
        if (S.KINGAKU > Currency::fromUnits(9999999999LL))
            return refuse(31, message(mKingakuOver));
    }
    if (SiwakeTestItem.Tekiyo) {
        // Tabs and line ends are removed from the caller's record without a refusal.
        S.TEKTEXT = DeleteTabCrLf(S.TEKTEXT);
        S.TORTEXT = DeleteTabCrLf(S.TORTEXT);
    }
    return true;
}

// Builds a fresh entry for a date, with tax code 910 and the date's default rate kind on both
// sides. It is assigned as a whole at the end, so nothing of the old content survives.
void TSiwakeWrite::InitSiwakeRec(TSWKREC &ASWKREC, int AKessan, TDateTime ADt)
{
    TSWKREC r;
    r.PCNAME = SystemDef.PCNAME;
    r.TAISHAKU = 1;
    r.HIZUKE = ADt;
    r.KESSAN = AKessan;
    r.LK.TAXCODE = 910;
    r.RK.TAXCODE = 910;
    r.RTIME = TDateTime::now();
    r.OPCODE = SystemDef.OPCODE;
    r.OLDRATE = GetZeiRituKbnByDate(0, r.HIZUKE);
    r.LK.ZEIRITUKBN = r.OLDRATE;
    r.RK.ZEIRITUKBN = r.OLDRATE;
    ASWKREC = r;
}

namespace {

// The 61 parameters of the insert and correction procedures, in their order.
const QString SiwakeParams = QStringLiteral(
    ":HIZUKE,:MNUM,:KESSAN,:SDAYNUM,:MDAYNUM,:DNUM,:SNUM,:SCODE,:L_KGROUP,:L_KCODE,:L_HCODE,:L_BCODE,:L_KNAME,"
    ":L_HNAME,:L_BNAME,:L_TAXCODE,:L_TAXUH,:L_TAXDC,:L_NUK,:L_ZEI,:L_RIT,:L_SIKIN,:R_KGROUP,:R_KCODE,:R_HCODE,"
    ":R_BCODE,:R_KNAME,:R_HNAME,:R_BNAME,:R_TAXCODE,:R_TAXUH,:R_TAXDC,:R_NUK,:R_ZEI,:R_RIT,:R_SIKIN,:KINGAKU,"
    ":ZEIGAKU,:ZEIRITUNO,:AUTCALCU,:TAXCALCU,:OLDRATE,:TEKCODE,:TEKTEXT,:TORCODE,:TORTEXT, :FUSEN1,:FUSEN2,"
    ":FUSEN3,:FUSEN4,:FUSEN5,:CTIME,:COMMENT,:AO_COMMENT,:LINKKEY,:LINKKUB,:LINKREC,:LOCALFLG,:Reserve1,"
    ":Reserve2,:OPNCODE ");

// Binds the fields of one side; the prefix "L_" or "R_" turns "KCODE" into the parameter "L_KCODE"
// or "R_KCODE". KCODE of a side holds the user code, as readSide fills it.
void bindSide(fb::Query &q, const QString &p, const TSwkBalance &b)
{
    const auto P = [&](const char *n) { return q.paramByName(p + QString::fromLatin1(n)); };
    P("KGROUP").setString(b.KGROUP);
    P("KCODE").setString(b.KCODE);
    P("HCODE").setString(b.HCODE);
    P("BCODE").setString(b.BCODE);
    P("KNAME").setString(b.KNAME);
    P("HNAME").setString(b.HNAME);
    P("BNAME").setString(b.BNAME);
    P("TAXCODE").setInt(b.TAXCODE);
    P("TAXUH").setInt(b.TAXUH);
    P("TAXDC").setInt(b.TAXDC);
    P("NUK").setCurrency(b.NUK);
    P("ZEI").setCurrency(b.ZEI);
    P("RIT").setCurrency(b.RIT);
    P("SIKIN").setInt(b.SIKIN);
}

// Reads one side of an entry. Debit columns have no prefix and credit columns have "R_". The
// account code is taken from the user-code column, because the tests and look-ups of this class
// work with user codes, not with the internal key.
void readSide(fb::Query &q, const QString &p, const QString &userColumn, TSwkBalance &b)
{
    const auto F = [&](const char *n) { return q.fieldByName(p + QString::fromLatin1(n)); };
    b.KGROUP = F("KGROUP").asString();
    b.KCODE = q.fieldByName(userColumn).asString();
    b.HCODE = F("HCODE").asString();
    b.BCODE = F("BCODE").asString();
    b.KNAME = F("KNAME").asString();
    b.HNAME = F("HNAME").asString();
    b.BNAME = F("BNAME").asString();
    b.TAXCODE = F("TAXCODE").asInt();
    b.TAXUH = F("TAXUH").asInt();
    b.TAXDC = F("TAXDC").asInt();
    b.NUK = F("NUK").asCurrency();
    b.ZEI = F("ZEI").asCurrency();
    b.RIT = F("RIT").asCurrency();
    b.SIKIN = F("SIKIN").asInt();
}

} // namespace

// The procedures take their arguments by position, so the order in SiwakeParams is fixed; a
// correction puts four more in front. For data up to version 6.0 the insert gives a constant 0 as
// NEWSITREC, which lets putSiwakeOnce read the same columns for every version.
QString TSiwakeWrite::PutSiwakeSql(bool AInsert)
{
    if (!AInsert)
        return QStringLiteral("SELECT NEWREC,NEWSWKREC,NEWSWKNO,UPREC,NEWSDAYNUM FROM SP_SIWAKE_UPD(")
               + QStringLiteral(":REC,:SWKREC,:SWKNO,:DELFLG,") + SiwakeParams + u')';
    const bool older = AccInf.DataVerMajor < 6 || (AccInf.DataVerMajor == 6 && AccInf.DataVerMinor == 0);
    return (older ? QStringLiteral("SELECT NEWREC,NEWSWKREC,NEWSDAYNUM,0 AS NEWSITREC FROM SP_SIWAKE_INS(")
                  : QStringLiteral("SELECT NEWREC,NEWSWKREC,NEWSDAYNUM,NEWSITREC FROM SP_SIWAKE_INS("))
           + SiwakeParams + u')';
}

// Binds the parameters that insert and correction share. REC, SWKREC, SWKNO and DELFLG exist only
// in the correction and are bound by putSiwakeOnce.
void TSiwakeWrite::BindPutSiwakeParams(fb::Query &q, const TSWKREC &S)
{
    const auto P = [&](const char *n) { return q.paramByName(QString::fromLatin1(n)); };
    P("HIZUKE").setDateTime(S.HIZUKE);
    P("MNUM").setInt(S.MNUM);
    P("KESSAN").setInt(S.KESSAN);
    P("SDAYNUM").setInt(S.SDAYNUM);
    P("MDAYNUM").setInt(S.MDAYNUM);
    P("DNUM").setInt(S.DNUM);
    P("SNUM").setInt(S.SNUM);
    P("SCODE").setString(S.SCODE);
    bindSide(q, QStringLiteral("L_"), S.LK);
    bindSide(q, QStringLiteral("R_"), S.RK);
    P("KINGAKU").setCurrency(S.KINGAKU);
    P("ZEIGAKU").setCurrency(S.ZEIGAKU);
    P("ZEIRITUNO").setInt(S.ZEIRITUNO);
    P("AUTCALCU").setInt(S.AUTCALCU);
    P("TAXCALCU").setInt(S.TAXCALCU);
    P("OLDRATE").setInt(S.OLDRATE);
    P("TEKCODE").setInt(S.TEKCODE);
    P("TEKTEXT").setString(S.TEKTEXT);
    P("TORCODE").setInt(S.TORCODE);
    P("TORTEXT").setString(S.TORTEXT);
    P("FUSEN1").setInt(S.FUSEN1);
    P("FUSEN2").setInt(S.FUSEN2);
    P("FUSEN3").setInt(S.FUSEN3);
    P("FUSEN4").setInt(S.FUSEN4);
    P("FUSEN5").setInt(S.FUSEN5);
    // An unset CTIME goes in as NULL; bound as a value, the zero would be stored as a real date.
    if (S.CTIME.isZero())
        P("CTIME").setNull();
    else
        P("CTIME").setDateTime(S.CTIME);
    P("COMMENT").setString(S.COMMENT);
    P("AO_COMMENT").setString(S.AO_COMMENT);
    P("LINKKEY").setString(S.LINKKEY);
    P("LINKKUB").setInt(S.LINKKUB);
    P("LINKREC").setInt(S.LINKREC);
    P("LOCALFLG").setInt(S.LOCALFLG);
    P("Reserve1").setInt(S.RESERVE1);
    P("Reserve2").setInt(S.RESERVE2);
    // The operator written is the one logged in now, not the OPCODE the record was read with.
    P("OPNCODE").setInt(SystemDef.OPCODE);
}

// Makes one attempt at writing. For an insert the result is the new record number; for a
// correction it is 0 on success, or the -1 or -2 the procedure reports in UPREC. S is changed on
// the way, so PutSiwake passes a copy.
int TSiwakeWrite::putSiwakeOnce(TSWKREC &S)
{
    const bool insert = S.REC == 0;
    fb::Query &q = query(insert ? FQIns : FQUpd, PutSiwakeSql(insert));
    if (!insert) {
        q.paramByName(QStringLiteral("REC")).setInt(S.REC);
        q.paramByName(QStringLiteral("SWKREC")).setInt(S.SWKREC);
        q.paramByName(QStringLiteral("SWKNO")).setInt(S.SWKNO);
        q.paramByName(QStringLiteral("DELFLG")).setInt(S.DELFLG);
    }
    BindPutSiwakeParams(q, S);
    q.open();
    // Without a row there are no numbers to take over, so this raises rather than passing for a
    // written entry.
    if (q.eof())
        throw fb::Error::usage(QStringLiteral("TSiwakeWrite.PutSiwake: no result row"));
    int result = 0;
    if (insert) {
        S.REC = num(q, "NEWREC");
        S.SWKREC = num(q, "NEWSWKREC");
        S.SDAYNUM = num(q, "NEWSDAYNUM");
        // The number of a new entry series is its own SWKREC; a correction takes SWKNO from the
        // procedure instead.
        S.SWKNO = S.SWKREC;
        S.SITREC = num(q, "NEWSITREC");
        S.RTIME = TDateTime::now();
        result = S.REC;
    } else {
        const int uprec = num(q, "UPREC");
        // With -2 only the record number is taken over, the remaining fields stay as given. With
        // -1 nothing in the record changes.
        if (uprec == -2) {
            S.REC = num(q, "NEWREC");
            result = -2;
        } else if (uprec == -1) {
            result = -1;
        } else {
            S.REC = num(q, "NEWREC");
            S.SWKREC = num(q, "NEWSWKREC");
            S.SWKNO = num(q, "NEWSWKNO");
            S.SDAYNUM = num(q, "NEWSDAYNUM");
            S.RTIME = TDateTime::now();
        }
    }
    q.close();
    return result;
}

// Writes an entry, inserting when REC is 0 and correcting otherwise, and tries again after a row
// conflict. It handles the transaction itself instead of through TransScope, because each new
// attempt of its own needs a new transaction. The result is that of putSiwakeOnce.
int TSiwakeWrite::PutSiwake(TSWKREC &ASWKREC)
{
    if (!FIBTransaction)
        throw std::logic_error("TSiwakeWrite: no transaction set");
    // Read once for all attempts: if the commit fails with a conflict, TransStart is already off,
    // and this copy still makes the next attempt start and commit.
    const bool own = TransStart;
    const auto giveUp = [&] {
        if (own) {
            TransStart = false;
            fb::rollbackQuietly(*FIBTransaction);
        }
    };
    for (int attempt = 1;; ++attempt) {
        try {
            if (own && !FIBTransaction->inTransaction())
                FIBTransaction->start();
            // The record changes only after the procedure answered.
            TSWKREC work = ASWKREC;
            const int result = putSiwakeOnce(work);
            if (own) {
                TransStart = false;
                FIBTransaction->commit();
            }
            // Reached only after the commit of an own transaction went through. A failed insert
            // therefore leaves REC at 0, and the next attempt inserts again instead of correcting
            // a record that was rolled back.
            ASWKREC = work;
            return result;
        } catch (const fb::Error &e) {
            IBErrorProc(e, QStringLiteral("TSiwakeWrite.PutSiwake"), QString(), true);
            // LockRetryLimit counts attempts, not repeats: with 3, a conflict in the third attempt
            // is raised to the caller. Values below 1 count as 1, which means no second attempt.
            if ((e.hasCode(LockConflict) || e.hasCode(UpdateConflict)) && attempt < std::max(1, LockRetryLimit)) {
                // Start again: a transaction of our own afresh, else only the statement.
                if (own)
                    fb::rollbackQuietly(*FIBTransaction);
                // A failed attempt can leave its cursor open; it is closed before the pause so
                // that nothing stays open while waiting.
                for (auto *slot : {&FQIns, &FQUpd})
                    if (*slot && (*slot)->isOpen())
                        (*slot)->close();
                // The pause is optional and is told the number of the attempt that failed. Without
                // it the next attempt follows at once.
                if (LockRetryPause)
                    LockRetryPause(attempt);
                continue;
            }
            giveUp();
            throw;
        } catch (...) {
            giveUp();
            throw;
        }
    }
}

// Deletes an entry by its SWKREC, not its REC. The result is the procedure's RESULT plus 1, so a
// RESULT of 0 arrives as 1, and 0 is also the answer when no row comes back.
int TSiwakeWrite::DeleteSiwake(int ASwkRec)
{
    TransScope scope(*this, true);
    int res = 0;
    try {
        fb::Query &q = query(FQDel, QStringLiteral("SELECT RESULT+1 AS RES FROM SP_SIWAKE_DEL(:SWKREC,:OPCODE)"));
        q.paramByName(QStringLiteral("SWKREC")).setInt(ASwkRec);
        q.paramByName(QStringLiteral("OPCODE")).setInt(SystemDef.OPCODE);
        q.open();
        if (!q.eof())
            res = num(q, "RES");
        q.close();
    } catch (const fb::Error &e) {
        IBErrorProc(e, QStringLiteral("TSiwakeWrite.DeleteSiwake"), QString(), true);
        throw;
    }
    scope.success();
    return res;
}

// Makes a deleted entry valid again and gives it a new day number behind the valid entries of its
// date. The 1 returned says that the statements ran, not that an entry with this number was found.
int TSiwakeWrite::RestoreSiwake(int ASwkRec)
{
    TransScope scope(*this, true);
    try {
        fb::Query &h = query(FQRestHead, QStringLiteral("SELECT HIZUKE,SDAYNUM FROM SIWAKE\n"
                                                        "WHERE (SWKREC=:SWKREC) AND (TAISHAKU=1)"));
        h.paramByName(QStringLiteral("SWKREC")).setInt(ASwkRec);
        TDateTime hizuke;
        for (h.open(); !h.eof(); h.next())
            hizuke = h.fieldByName(QStringLiteral("HIZUKE")).asDateTime();
        h.close();
        // Read before the update, while the deleted entry still has its DELFLG, so its own old
        // number does not count towards the highest.
        fb::Query &m = query(FQRestMax, QStringLiteral("SELECT MAX(SDAYNUM) AS MAX_SDAYNUM FROM SIWAKE\n"
                                                       "WHERE (HIZUKE=:HIZUKE) AND (DELFLG=0)"));
        m.paramByName(QStringLiteral("HIZUKE")).setDateTime(hizuke);
        m.open();
        const int max = m.eof() ? 0 : num(m, "MAX_SDAYNUM");
        m.close();
        // With 7 as the highest number the entry gets 8. When the highest is 0, the day has no
        // numbering to continue and the entry gets 0 too.
        const int sdaynum = max > 0 ? max + 1 : 0;
        fb::Query &u = query(FQRestUpd, QStringLiteral("UPDATE SIWAKE SET DELFLG=0,OPCODE=:OPCODE,RTIME=:RTIME,"
                                                       "SDAYNUM=:SDAYNUM\nWHERE SWKREC=:SWKREC"));
        u.paramByName(QStringLiteral("OPCODE")).setInt(SystemDef.OPCODE);
        u.paramByName(QStringLiteral("RTIME")).setDateTime(TDateTime::now());
        u.paramByName(QStringLiteral("SDAYNUM")).setInt(sdaynum);
        u.paramByName(QStringLiteral("SWKREC")).setInt(ASwkRec);
        u.execute();
    } catch (const fb::Error &e) {
        IBErrorProc(e, QStringLiteral("TSiwakeWrite.RestoreSiwake"), QString(), true);
        throw;
    }
    scope.success();
    return 1;
}

// Reads one line by its REC. When the number is not found nothing is raised and the record stays
// as InitSiwakeRec made it for today, so callers have to look at REC. Nendo picks the current year
// (0) or one of the two past-year views; another value raises.
void TSiwakeWrite::GetSiwake(TSWKREC &ASWKREC, int ARec, int AReadSiwakeView)
{
    InitSiwakeRec(ASWKREC, 0, TDateTime::today());
    TransScope scope(*this, false);
    try {
        QString sql;
        if (Nendo == 1)
            sql = QStringLiteral("SELECT * FROM KAKOSIWAKE1_VIEW WHERE REC=:REC");
        else if (Nendo == 2)
            sql = QStringLiteral("SELECT * FROM KAKOSIWAKE2_VIEW WHERE REC=:REC");
        else if (Nendo == 0 && AReadSiwakeView != 0)
            sql = QStringLiteral("SELECT * FROM SIWAKE_VIEW WHERE REC=:REC");
        else if (Nendo == 0)
            sql = QStringLiteral(
                "SELECT S.REC,S.SWKREC,S.SWKNO,S.DELFLG,S.TAISHAKU,S.HIZUKE,S.MNUM,S.KESSAN,S.DNUM,S.SNUM,S.SDAYNUM,"
                "S.MDAYNUM,S.SCODE,S.SITREC,\n"
                "S.KGROUP,S.KCODE,K1.USERCODE,S.HCODE,S.BCODE,S.KNAME,S.HNAME,S.BNAME,S.TAXCODE,S.TAXUH,S.TAXDC,"
                "S.NUK,S.ZEI,S.RIT,S.SIKIN,\n"
                "S.R_KGROUP,S.R_KCODE,K2.USERCODE AS R_USERCODE,S.R_HCODE,S.R_BCODE,S.R_KNAME,S.R_HNAME,S.R_BNAME,"
                "S.R_TAXCODE,S.R_TAXUH,S.R_TAXDC,S.R_NUK,S.R_ZEI,S.R_RIT,S.R_SIKIN,\n"
                "S.KINGAKU,S.ZEIGAKU,S.ZEIRITUNO,S.AUTCALCU,S.TAXCALCU,S.OLDRATE,S.TEKCODE,S.TEKTEXT,S.TORCODE,"
                "S.TORTEXT,S.FUSEN1,S.FUSEN2,S.FUSEN3,S.FUSEN4,S.FUSEN5,S.CTIME,S.COMMENT,S.AO_COMMENT,\n"
                "S.LINKKEY,S.LINKKUB,S.LINKREC,S.LOCALFLG,S.RESERVE1,S.RESERVE2,S.RTIME,S.OPCODE,\n"
                "NULL AS SHONIN_HIZUKE,0 AS SHONIN_OPCODE, '' AS SHONIN_NAME\n"
                "FROM SIWAKE S\n"
                "INNER JOIN KAMOKUMST K1 ON (S.KCODE = K1.KCODE)\n"
                "INNER JOIN KAMOKUMST K2 ON (S.R_KCODE = K2.KCODE)\n"
                "WHERE S.REC=:REC");
        else
            throw fb::Error::usage(QStringLiteral("TSiwakeWrite.GetSiwake: no year %1").arg(Nendo));
        // The year and view variants share one slot; query() puts in the new text when the variant
        // changes. The direct select on SIWAKE supplies constant approval columns, so the reading
        // below fits each variant.
        fb::Query &q = query(FQGet, sql);
        q.paramByName(QStringLiteral("REC")).setInt(ARec);
        q.open();
        if (!q.eof()) {
            TSWKREC &S = ASWKREC;
            S.REC = num(q, "REC");
            S.SWKREC = num(q, "SWKREC");
            S.SWKNO = num(q, "SWKNO");
            S.DELFLG = num(q, "DELFLG");
            S.TAISHAKU = num(q, "TAISHAKU");
            S.HIZUKE = q.fieldByName(QStringLiteral("HIZUKE")).asDateTime();
            S.MNUM = num(q, "MNUM");
            S.KESSAN = num(q, "KESSAN");
            S.SDAYNUM = num(q, "SDAYNUM");
            S.MDAYNUM = num(q, "MDAYNUM");
            S.DNUM = num(q, "DNUM");
            S.SNUM = num(q, "SNUM");
            S.SCODE = str(q, "SCODE");
            S.SITREC = num(q, "SITREC");
            readSide(q, QString(), QStringLiteral("USERCODE"), S.LK);
            readSide(q, QStringLiteral("R_"), QStringLiteral("R_USERCODE"), S.RK);
            S.KINGAKU = q.fieldByName(QStringLiteral("KINGAKU")).asCurrency();
            S.ZEIGAKU = q.fieldByName(QStringLiteral("ZEIGAKU")).asCurrency();
            S.ZEIRITUNO = num(q, "ZEIRITUNO");
            S.AUTCALCU = num(q, "AUTCALCU");
            S.TAXCALCU = num(q, "TAXCALCU");
            S.OLDRATE = num(q, "OLDRATE");
            S.TEKCODE = num(q, "TEKCODE");
            S.TEKTEXT = str(q, "TEKTEXT");
            S.TORCODE = num(q, "TORCODE");
            S.TORTEXT = str(q, "TORTEXT");
            S.FUSEN1 = num(q, "FUSEN1");
            S.FUSEN2 = num(q, "FUSEN2");
            S.FUSEN3 = num(q, "FUSEN3");
            S.FUSEN4 = num(q, "FUSEN4");
            S.FUSEN5 = num(q, "FUSEN5");
            S.CTIME = q.fieldByName(QStringLiteral("CTIME")).asDateTime();
            S.COMMENT = str(q, "COMMENT");
            S.AO_COMMENT = str(q, "AO_COMMENT");
            S.LINKKEY = str(q, "LINKKEY");
            S.LINKKUB = num(q, "LINKKUB");
            S.LINKREC = num(q, "LINKREC");
            S.LOCALFLG = num(q, "LOCALFLG");
            S.RESERVE1 = num(q, "RESERVE1");
            S.RESERVE2 = num(q, "RESERVE2");
            S.RTIME = q.fieldByName(QStringLiteral("RTIME")).asDateTime();
            S.OPCODE = num(q, "OPCODE");
            S.SYOUNIN_HIZUKE = q.fieldByName(QStringLiteral("SHONIN_HIZUKE")).asDateTime();
            S.SYOUNIN_OPCODE = num(q, "SHONIN_OPCODE");
            S.SYOUNIN_OPNAME = str(q, "SHONIN_NAME");
            // The line has one rate kind, OLDRATE, and readSide sets none, so both sides take it.
            // Two taxed sides of an unchanged entry then agree in testSiwake's rate comparison.
            S.LK.ZEIRITUKBN = S.OLDRATE;
            S.RK.ZEIRITUKBN = S.OLDRATE;
        }
        q.close();
    } catch (const fb::Error &e) {
        IBErrorProc(e, QStringLiteral("TSiwakeWrite.GetSiwake"), QString(), true);
        throw;
    }
    scope.success();
}

// Tells the state of a line by its REC: 1 for valid, -1 for deleted (DELFLG above 0), 0 when there
// is no such line.
int TSiwakeWrite::IsYuukouSiwake(int ARec)
{
    TransScope scope(*this, false);
    int result = 0;
    try {
        fb::Query &q = query(FQYuukou, QStringLiteral("SELECT REC,DELFLG FROM SIWAKE\nWHERE (REC=:REC)"));
        q.paramByName(QStringLiteral("REC")).setInt(ARec);
        q.open();
        if (!q.eof())
            result = num(q, "DELFLG") > 0 ? -1 : 1;
        q.close();
    } catch (const fb::Error &e) {
        // A failed probe must not read as "no such line".
        IBErrorProc(e, QStringLiteral("TSiwakeWrite.IsYuukouSiwake"), QString(), true);
        throw;
    }
    scope.success();
    return result;
}

// Gives the link kind of a line from SIWAKE2, or 0 when it has no row there; with several rows the
// last one read counts. The scope is opened as a writing one, so with TransStart on a failure
// rolls the transaction back.
int TSiwakeWrite::GetSiwakeLinkKubun(int ARec)
{
    TransScope scope(*this, true);
    int result = 0;
    try {
        fb::Query &q = query(FQLinkKub, QStringLiteral("SELECT LINKKUB FROM SIWAKE2\nWHERE REC=:REC"));
        q.paramByName(QStringLiteral("REC")).setInt(ARec);
        for (q.open(); !q.eof(); q.next())
            result = num(q, "LINKKUB");
        q.close();
    } catch (const fb::Error &e) {
        IBErrorProc(e, QStringLiteral("TSiwakeWrite.GetSiwakeLinkKubun"), QString(), true);
        throw;
    }
    scope.success();
    return result;
}
