#include "datasets/SiwakeWrite.h"

#include "database/SqlLike.h"
#include "foundation/GlobalRecords.h"
#include "foundation/IBErrorProc.h"
#include "foundation/TextUtils.h"
#include "foundation/VersionRec.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/fb/TransactionGuard.h"
#include "tax/SiwakeTaxCode.h"
#include "tax/ZeiRitu.h"

#include <algorithm>
#include <stdexcept>

namespace {

const QString Blank = QStringLiteral(" ");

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
    TransScope(TSiwakeWrite &w, bool writing, bool alwaysStart = false)
        : m_w(w), m_writing(writing), m_own(w.TransStart)
    {
        if (!m_w.FIBTransaction)
            throw std::logic_error("TSiwakeWrite: no transaction set");
        if ((m_own || alwaysStart) && !m_w.FIBTransaction->inTransaction())
            m_w.FIBTransaction->start();
    }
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
    bool m_own;
    bool m_done = false;
};

TSiwakeWrite::TSiwakeWrite()
{
    InitSiwakeTestItem(&SiwakeTestItem);
}

TSiwakeWrite::~TSiwakeWrite() = default;

void TSiwakeWrite::SetIBTransaction(fb::Transaction *Value)
{
    if (Value == FIBTransaction)
        return;
    FQGroupColumn.clear();
    for (auto *slot : {&FQNextGroup, &FQNextDenpyou, &FQWorkAdd, &FQWorkDel, &FQCount, &FQRows, &FQRec, &FQRecB, &FQStatus, &FQStatusAll, &FQHojo, &FQBumon,
                       &FQKobCount, &FQKobRows})
        slot->reset();
    FIBTransaction = Value;
}

void TSiwakeWrite::InitSiwakeTestItem(PSiwakeTestItem AItemRec)
{
    *AItemRec = TSiwakeTestItem{};
}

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

bool TSiwakeWrite::rateKindColumns() const
{
    const QString ver = QStringLiteral("%1.%2.%3")
                            .arg(AccInf.DataVerMajor)
                            .arg(AccInf.DataVerMinor)
                            .arg(AccInf.DataVerRev);
    return IsVersionGreaterEqual(ver, QStringLiteral("11.1.0"));
}

QString TSiwakeWrite::kamokuSelect(const QString &where) const
{
    QString sql = KamokuColumns;
    if (rateKindColumns())
        sql += QStringLiteral(",KM.ZEIRITUKBN,HM.ZEIRITUKBN AS H_ZEIRITUKBN");
    return sql + u'\n' + KamokuJoins + where;
}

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
    h.KCODE = k.KCODE;
    h.HCODE = str(q, "HCODE");
    h.HNAME = str(q, "HNAME");
    h.REC = num(q, "H_REC");
    h.TAX_LCODE = num(q, "H_TAX_LCODE");
    h.TAX_RCODE = num(q, "H_TAX_RCODE");
    h.ZEIRITUKBN = rates ? num(q, "H_ZEIRITUKBN") : 0;
}

void TSiwakeWrite::ExecuteKamokuList(const QString &ASCODE)
{
    SCODE = ASCODE;
    GetKamokuArray(SCODE);
}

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
            for (; !q.eof() && i < count; q.next(), ++i) {
                TKamokuRec &r = FKAMOKUREC[i];
                const QString user = str(q, "USERCODE");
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
                hojo = hojo || r.HOJO.HCODE != Blank;
                bumon = bumon || r.BUMON.BCODE != Blank;
            }
            q.close();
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

TKamokuRec TSiwakeWrite::GetKamokuRecArr(int AIndex) const
{
    if (AIndex < 0 || AIndex >= FKAMOKUREC.size())
        throw std::out_of_range("TSiwakeWrite::GetKamokuRecArr");
    return FKAMOKUREC.at(AIndex);
}

QString TSiwakeWrite::KCodeToUserCode(const QString &AKCODE) const
{
    for (const TKamokuRec &r : FKAMOKUREC)
        if (r.KAMOKU.KCODE == AKCODE)
            return r.KAMOKU.USERCODE;
    return {};
}

int TSiwakeWrite::findAccount(const QString &AUC_KCODE) const
{
    if (FKamokuCount == 0)
        return -1;
    return FKamokuIndexList.value(AUC_KCODE.toUpper(), -1);
}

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

bool TSiwakeWrite::GetFindHCODE(const QString &AUC_KCODE, const QString &AHCODE)
{
    if (!GetFindKCODE(AUC_KCODE))
        return false;
    return scanAccount(FKAMOKUREC, KamokuIndex, KamokuIndex,
                       [&](const TKamokuRec &r) { return r.HOJO.HCODE == AHCODE; });
}

bool TSiwakeWrite::GetFindBCODE(const QString &AUC_KCODE, const QString &ABCODE)
{
    if (!GetFindKCODE(AUC_KCODE))
        return false;
    return scanAccount(FKAMOKUREC, KamokuIndex, KamokuIndex,
                       [&](const TKamokuRec &r) { return r.BUMON.BCODE == ABCODE; });
}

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

int TSiwakeWrite::masterZeirituKbn(const QString &AUC_KCODE, const QString &AHCODE, TDateTime ABaseHizuke,
                                   const QString &ASerchKbn)
{
    const QString hcode = ASerchKbn == QStringLiteral("KAMOKU") ? QString() : AHCODE;
    int kind = GetZeiRituKbnByDate(0, ABaseHizuke);
    if (GetFindKamoku(AUC_KCODE, hcode, QString()))
        kind = GetZeiRituKbnByDate(FKAMOKUREC.at(KamokuIndex).HOJO.ZEIRITUKBN, ABaseHizuke);
    return kind;
}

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

void TSiwakeWrite::SetMasterZeirituKbn(TInSWKREC &AInSWKREC, TDateTime ABaseHizuke, int ALRKbn,
                                       const QString &ASerchKbn)
{
    const std::size_t i = ALRKbn == 2 ? 1 : 0;
    const int kind = masterZeirituKbn(AInSWKREC.KCODE[i], AInSWKREC.HCODE[i], ABaseHizuke, ASerchKbn);
    AInSWKREC.OldRate = kind;
    const Currency rate = GetTaxTaishakuKbn(AInSWKREC.TCODE[i].trimmed().toInt()) == 0 ? Currency() : GetZeiRitu(kind);
    AInSWKREC.ZEIRITU[i] = rate.toString();
}

bool TSiwakeWrite::GetKamokuRec(const QString &ASCODE, const QString &ABCODE, const QString &AUC_KCODE,
                                const QString &AHCODE)
{
    TransScope scope(*this, false);
    if (ASCODE.size() > 6 || ABCODE.size() > 6 || AUC_KCODE.size() > 6 || AHCODE.size() > 6) {
        scope.success();
        return false;
    }
    TBALANCE &b = FKMKREC;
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
    fb::Query &q = query(withBumon ? FQRecB : FQRec, kamokuSelect(where));
    q.paramByName(QStringLiteral("SCODE")).setString(ASCODE);
    q.paramByName(QStringLiteral("USERCODE")).setString(AUC_KCODE);
    q.paramByName(QStringLiteral("HCODE")).setString(hcode);
    if (withBumon)
        q.paramByName(QStringLiteral("BCODE")).setString(ABCODE);
    q.open();
    b.SISETU.SCODE = ASCODE;
    b.BUMON.BCODE = ABCODE;
    b.KAMOKU.KCODE = AUC_KCODE;
    b.HOJO.KCODE = AUC_KCODE;
    b.HOJO.HCODE = hcode;
    const bool found = !q.eof();
    if (found) {
        b.SISETU.SNAME = str(q, "SNAME");
        b.BUMON.BNAME = str(q, "BNAME");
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
    scope.success();
    return found;
}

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
    static const TNeedItem kinds[] = {niNone, niHojo, niBumon, niHojoBumon};
    return kinds[bits];
}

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

bool TSiwakeWrite::GetKobetuGenkaList()
{
    FKobetuGenkaCount = 0;
    FKobetuGenkaList.clear();
    if (AccInf.KobetuGenka_Use == 0) {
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

TComListRec_s TSiwakeWrite::GetKobetuGenkaRec(int AIndex) const
{
    if (FKobetuGenkaList.isEmpty())
        return {};
    if (AIndex < 0 || AIndex >= FKobetuGenkaList.size())
        throw std::out_of_range("TSiwakeWrite::GetKobetuGenkaRec");
    return FKobetuGenkaList.at(AIndex);
}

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

QString TSiwakeWrite::GetLinkKeyOfValue(const QString &ALinkKey, const QString &AKeyName)
{
    const QString item = GetLinkKeyOfKeyName(ALinkKey, AKeyName);
    const int eq = item.indexOf(u'=');
    return eq < 0 ? QString() : item.mid(eq + 1);
}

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
    next = std::max(next, FLastGroupNumber + 1);
    FLastGroupNumber = next;
    return next;
}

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

int TSiwakeWrite::putGroupColumn(const char *op, int ASwkRec, int ALinkKbn, int ALinkRec, const QString &ALinkKey,
                                 const QString &column, const QString &param,
                                 const std::function<void(fb::Query &)> &bind)
{
    if (ASwkRec == 0)
        return 0;
    const bool voucherRow = (ALinkKbn == 12 || ALinkKbn == 13 || ALinkKbn == 14)
                            && !ALinkKey.contains(QStringLiteral("LRKBN=-"));
    TransScope scope(*this, true);
    try {
        QString sql = QStringLiteral("UPDATE SIWAKE\nSET %1=:%2\n").arg(column, param);
        if (voucherRow)
            sql += QStringLiteral("WHERE SWKREC IN\n(\nSELECT DISTINCT SWKREC FROM SIWAKE2\n"
                                  "WHERE (LINKKUB=:LINKKUB) AND (LINKREC=:LINKREC) AND "
                                  "(LINKKEY LIKE :LINKKEY ESCAPE '\\')\n)");
        else
            sql += QStringLiteral("WHERE SWKREC=:SWKREC");
        auto &slot = FQGroupColumn[sql];
        if (!slot)
            slot = std::make_shared<fb::Query>(*FIBTransaction);
        fb::Query &q = *slot;
        if (q.sql() != sql)
            q.setSql(sql);
        bind(q);
        if (voucherRow) {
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

int TSiwakeWrite::PutSiwakeFusenInfo(int ASwkRec, int ALinkKbn, int ALinkRec, const QString &ALinkKey, int AKbn,
                                     int AFusen)
{
    return putGroupColumn("PutSiwakeFusenInfo", ASwkRec, ALinkKbn, ALinkRec, ALinkKey,
                          AKbn != 0 ? QStringLiteral("FUSEN2") : QStringLiteral("FUSEN1"), QStringLiteral("FUSEN"),
                          [&](fb::Query &q) { q.paramByName(QStringLiteral("FUSEN")).setInt(AFusen); });
}

int TSiwakeWrite::PutSiwakeMemoInfo(int ASwkRec, int ALinkKbn, int ALinkRec, const QString &ALinkKey, int AKbn,
                                    const QString &AMemo)
{
    return putGroupColumn("PutSiwakeMemoInfo", ASwkRec, ALinkKbn, ALinkRec, ALinkKey,
                          AKbn != 0 ? QStringLiteral("AO_COMMENT") : QStringLiteral("COMMENT"),
                          QStringLiteral("COMMENT"),
                          [&](fb::Query &q) { q.paramByName(QStringLiteral("COMMENT")).setString(AMemo); });
}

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
