#include "tax/SiwakeSyuukei.h"

#include "database/DataModule.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "tax/KanpuMeisai.h"
#include "tax/TaxArithmetic.h"
#include "tax/TaxKbn.h"
#include "tax/TaxPassError.h"
#include "tax/TokureiKeisan.h"
#include "tax/ZeiCodeRow.h"
#include "tax/ZeiRitu.h"

#include <QDate>
#include <QLoggingCategory>

#include <algorithm>
#include <atomic>
#include <utility>

Q_LOGGING_CATEGORY(lcSiwakeSyuukei, "tv.tax.syuukei")

namespace {

const QString kContext = QStringLiteral("ReadSiwakeSyuukei");
const QString kNl = QStringLiteral("\n");

TDateTime day(int y, int m, int d)
{
    return TDateTime::encode(y, m, d);
}

// The day the invoice rules began: lines from then on follow the sales and
// purchase settings instead of the accumulation flag.
TDateTime invoiceStart()
{
    static const TDateTime d = day(2023, 10, 1);
    return d;
}

bool startedBy(const QString &startDate, TDateTime date)
{
    const QDate start = QDate::fromString(startDate, QStringLiteral("yyyy/MM/dd"));
    return start.isValid() && TDateTime::fromDate(start) <= date.datePart();
}

int classOf(int taxCode)
{
    TTaxKbnRec rec;
    GetTaxKbnRec(taxCode, rec);
    return rec.ClassKbn;
}

// Atomic: the export may aggregate on a worker while the screen thread asks.
std::atomic<bool> running{false};

// Marks an aggregation as running for its lifetime.
class RunningGuard {
public:
    RunningGuard()
    {
        if (running.exchange(true))
            throw ETaxPassBusy(QStringLiteral("消費税の集計処理を実行中です。処理が終わってから実行してください。"),
                               kContext);
    }
    ~RunningGuard() { running = false; }
    RunningGuard(const RunningGuard &) = delete;
    RunningGuard &operator=(const RunningGuard &) = delete;
};

bool isTaxAccount(const TACCINF &accInf, const QString &kcode)
{
    if (kcode.isEmpty())
        return false;
    return kcode == accInf.KARIHARAIZ || kcode == accInf.KARIUKEZ;
}

} // namespace

int GetSinkokuKbnBySiwake(int AOldRate, int ASinkokuYousikiKbn, Currency ARate, TDateTime ADate)
{
    if (ASinkokuYousikiKbn >= 4) {
        if (ZeiRituList.isEmpty())
            InitZeiRituList();
        const int key = ARate.isZero() ? 0 : AOldRate;
        for (const TZeiRituRec &r : std::as_const(ZeiRituList)) {
            if (r.RateKbn == key)
                return r.SinkokuKbn;
        }
        for (const TZeiRituRec &r : std::as_const(ZeiRituList)) {
            if (startedBy(r.StartDate, ADate))
                return r.SinkokuKbn;
        }
        return 0;
    }

    // The three columns of the older forms.
    if (ADate.datePart() < day(2014, 4, 1))
        return (ARate != Currency::fromUnits(3) && ADate.datePart() >= day(1997, 4, 1)) ? 1 : 0;
    struct OldRate {
        int ritu;
        int rateKbn;
        const char *start;
    };
    static constexpr OldRate oldRates[] = {{8, 0, "2014/04/01"}, {5, 2, "1997/04/01"}, {3, 1, "1989/04/01"}};
    for (const OldRate &r : oldRates) {
        if (ARate == Currency::fromUnits(r.ritu))
            return r.rateKbn;
    }
    for (const OldRate &r : oldRates) {
        if (startedBy(QString::fromLatin1(r.start), ADate))
            return r.rateKbn;
    }
    return 0;
}

bool IsTokuteiZeiCode(int c)
{
    return (c >= 521 && c <= 523) || (c >= 551 && c <= 553) || (c >= 571 && c <= 573) || (c >= 581 && c <= 583)
        || (c >= 721 && c <= 726) || (c >= 771 && c <= 776);
}

bool IsKoujyo50ZeiCode(int c)
{
    return (c >= 517 && c <= 519) || (c >= 567 && c <= 569) || (c >= 717 && c <= 719) || (c >= 767 && c <= 769);
}

int GetSiwakeKeisanHousiki(const TTAXPAR &taxPar, const TSiwakeRec &line)
{
    if (line.HIZUKE.datePart() < invoiceStart())
        return (taxPar.TUMIAGE || IsTokuteiZeiCode(line.TAXCODE)) ? 1 : 0;
    if (IsTokuteiZeiCode(line.TAXCODE))
        return 1;
    switch (classOf(line.TAXCODE)) {
    case 1:
        return taxPar.UriageKeisan;
    case 2:
        return taxPar.SiireKeisan;
    default:
        return 0;
    }
}

bool IsTokureiKikanSiwake(const TTAXPAR &taxPar, const TSiwakeRec &line)
{
    if (taxPar.TokureiKesanHaneiKbn == 0)
        return false;
    if (line.OLDRATE == 1 || line.OLDRATE == 2 || line.OLDRATE == 3)
        return false;
    const TDateTime d = line.HIZUKE.datePart();
    const TDateTime windowStart = day(2019, 10, 1);
    switch (classOf(line.TAXCODE)) {
    case 1:
        if (taxPar.TokureiKeisanUriage010 == 1 || taxPar.TokureiKeisanUriage020 == 1)
            return windowStart <= d && d <= day(2023, 9, 30);
        return false;
    case 2:
        if (taxPar.TokureiKeisanSiire010 == 1) {
            TDateTime windowEnd = day(2020, 9, 30);
            if (taxPar.KAISI <= windowEnd && windowEnd <= taxPar.OWARI)
                windowEnd = taxPar.OWARI;
            return windowStart <= d && d <= windowEnd;
        }
        return false;
    default:
        return false;
    }
}

namespace {

bool setKazeiYunyuZeigakuAri(TTAXPAR &taxPar, int c, bool taxIsZero)
{
    bool result = false;
    if ((c >= 521 && c <= 523) || (c >= 571 && c <= 573))
        result = !taxIsZero;
    else if ((c >= 721 && c <= 723) || (c >= 771 && c <= 773))
        result = true;
    if (result && taxPar.KazeiYunyuZeigakuAriKbn == 0)
        taxPar.KazeiYunyuZeigakuAriKbn = 1;
    return result;
}

} // namespace

bool SetKazeiYunyuZeigakuAri(TTAXPAR &taxPar, int c, Currency /*net*/, Currency tax)
{
    return setKazeiYunyuZeigakuAri(taxPar, c, tax.isZero());
}

// ------------------------------------------------------------ TSiwakeSyuukei

TSiwakeSyuukei::TSiwakeSyuukei(TTaxRunContext &ctx) : m_ctx(ctx)
{
}

void TSiwakeSyuukei::begin()
{
    TTAXPAR &tp = m_ctx.TaxPar;
    tp.NUK = TTaxAggregate();
    tp.TAX = TTaxAggregate();
    tp.KOM = TTaxAggregate();
    tp.KazeiYunyuZeigakuAriKbn = 0;
    ClearKanpuSiireMeisai(m_ctx);
    if (ZeiRituList.isEmpty())
        InitZeiRituList(m_ctx.accInf());
    m_result = TSiwakeSyuukeiResult();
    m_koujyo50Lines.clear();
    m_unknownDcLines.clear();
    m_unknownDcKinds.clear();
}

// A record may stand for a group of lines, so everything here must give for
// the group what the lines give one by one:
// - every decision (special window, 50 % code, rate column r, row k, method
//   m, sign, tax account of KCODE and R_KCODE, refund placement by group,
//   kind and link kind, import test) reads only HIZUKE, TAISHAKU, KCODE,
//   TAXCODE, TAXDC, RIT, AUTCALCU, OLDRATE, R_KCODE, KGROUP, KDAC, LINKKBN,
//   the run's settings, and whether ZEI is zero (zeiIsZero), all of which are
//   equal within a group;
// - every amount is NUK or ZEI times the sign, or their sum, added into an
//   aggregate or a refund cell (AddKanpuMeisai posts nuk + zei or nuk with
//   + or -), so the sum over the lines equals the same step on the sums;
// - nothing rounds, compares or bounds an amount per line;
// - the counts grow by LINES.
void TSiwakeSyuukei::add(const TSiwakeRec &line)
{
    TTAXPAR &tp = m_ctx.TaxPar;
    const TACCINF &accInf = m_ctx.accInf();
    if (IsTokureiKikanSiwake(tp, line)) {
        m_result.linesInWindows += line.LINES;
        return;
    }
    if (IsKoujyo50ZeiCode(line.TAXCODE)) {
        m_koujyo50Lines[line.TAXCODE] += line.LINES;
        return;
    }

    const int r = GetSinkokuKbnBySiwake(line.OLDRATE, tp.SinkokuYousikiKbn, line.RIT, line.HIZUKE);
    const int k = GetZeiCodeRow(line.TAXCODE);
    const int m = GetSiwakeKeisanHousiki(tp, line);

    std::int64_t sign = 0;
    if ((line.TAISHAKU == 1 && line.TAXDC == 1) || (line.TAISHAKU == 2 && line.TAXDC == 3))
        sign = 1;
    else if ((line.TAISHAKU == 1 && line.TAXDC == 3) || (line.TAISHAKU == 2 && line.TAXDC == 1))
        sign = -1;
    else if (k != 0 && GetZeiCodeRowKbn(k) != 0) {
        // A sales or purchase code whose nature is neither debit nor credit
        // adds nothing; say so instead of losing the amount unnoticed.
        m_unknownDcLines[line.TAXCODE] += line.LINES;
        QList<int> &kinds = m_unknownDcKinds[line.TAXCODE];
        if (!kinds.contains(line.TAXDC))
            kinds.append(line.TAXDC);
    }

    if (sign != 0) {
        const Currency nuk = line.NUK * sign;
        const Currency zei = line.ZEI * sign;
        const bool taxAccount = isTaxAccount(accInf, line.KCODE);
        if (line.HIZUKE.datePart() < invoiceStart()) {
            if (m == 1 && line.AUTCALCU == 0) {
                tp.NUK[r][k] += nuk;
                tp.TAX[r][k] += zei;
            } else if (m == 1 && taxAccount) {
                tp.TAX[r][k] += nuk;
            } else if (m == 1 && line.zeiIsZero()) {
                tp.NUK[r][k] += nuk;
            } else if (m == 1) {
                tp.KOM[r][k] += nuk + zei;
            } else if (m == 0) {
                tp.KOM[r][k] += nuk + zei;
            }
        } else {
            if (m == 1 && taxAccount) {
                tp.TAX[r][k] += nuk;
            } else if (m == 1) {
                tp.NUK[r][k] += nuk;
                tp.TAX[r][k] += zei;
            } else if (m == 0) {
                tp.KOM[r][k] += nuk + zei;
            }
        }
    }

    setKazeiYunyuZeigakuAri(tp, line.TAXCODE, line.zeiIsZero());
    AddKanpuMeisai(m_ctx, isTaxAccount(accInf, line.R_KCODE) ? 1 : 0, line.TAISHAKU, line.KGROUP, line.KDAC,
                   line.TAXCODE, line.NUK, line.ZEI, line.LINKKBN);
}

TSiwakeSyuukeiResult TSiwakeSyuukei::finish()
{
    if (!m_koujyo50Lines.isEmpty()) {
        qint64 total = 0;
        QStringList parts;
        for (auto it = m_koujyo50Lines.cbegin(); it != m_koujyo50Lines.cend(); ++it) {
            total += it.value();
            parts << QStringLiteral("%1（%2件）").arg(it.key()).arg(it.value());
        }
        const QString message =
            QStringLiteral("集計期間に、連動データに出力できない消費税コード（仕入税額の50%控除の経過措置）の"
                           "仕訳が%1件あります。\r消費税コード：%2\r連動先にこの消費税コードの項目がないため、"
                           "連動データを作成できません。")
                .arg(total)
                .arg(parts.join(QStringLiteral("、")));
        qCWarning(lcSiwakeSyuukei).noquote() << message;
        throw ETaxPassError(message, kContext);
    }
    for (auto it = m_unknownDcLines.cbegin(); it != m_unknownDcLines.cend(); ++it) {
        // In ascending order, so the text does not depend on the order the
        // lines were read in.
        QList<int> sortedKinds = m_unknownDcKinds.value(it.key());
        std::sort(sortedKinds.begin(), sortedKinds.end());
        QStringList kinds;
        for (int kind : std::as_const(sortedKinds))
            kinds << QString::number(kind);
        const QString warning =
            QStringLiteral("消費税コード%1の仕訳%2件は、貸借区分(%3)が借方・貸方のどちらでもないため"
                           "集計していません。")
                .arg(it.key())
                .arg(it.value())
                .arg(kinds.join(QStringLiteral(",")));
        qCWarning(lcSiwakeSyuukei).noquote() << warning;
        m_result.warnings << warning;
    }
    return m_result;
}

// ------------------------------------------------------------ the cache

const std::vector<TSiwakeRec> *TSiwakeRowCache::rowsFor(TDateTime kaisi, TDateTime owari,
                                                        const QString &scode) const
{
    if (m_filled && m_kaisi == kaisi && m_owari == owari && m_scode == scode)
        return &m_rows;
    return nullptr;
}

void TSiwakeRowCache::keep(TDateTime kaisi, TDateTime owari, const QString &scode, std::vector<TSiwakeRec> rows)
{
    m_kaisi = kaisi;
    m_owari = owari;
    m_scode = scode;
    m_rows = std::move(rows);
    m_filled = true;
}

void TSiwakeRowCache::clear()
{
    m_filled = false;
    m_rows.clear();
    m_rows.shrink_to_fit();
}

// ------------------------------------------------------------ the query

namespace {

// The journal lines of the period summed by every attribute the rules read.
// The zero-tax flag keeps lines with and without tax apart; the lengths keep
// texts apart that the engine's comparison takes as equal (trailing blanks),
// as the rules compare them exactly.
std::vector<TSiwakeRec> readGroups(fb::Transaction &tr, const TTAXPAR &tp,
                                   const std::function<void(const TSiwakeRec &)> &onRow)
{
    const bool byFacility = !tp.SCODE.trimmed().isEmpty();
    const QString zeiAri = QStringLiteral("CASE WHEN COALESCE(S.ZEI,0)=0 THEN 0 ELSE 1 END");
    const QString keys = QStringLiteral("S.HIZUKE,S.TAISHAKU,S.KCODE,S.TAXCODE,S.TAXDC,S.RIT,S.AUTCALCU,S.ZEIRITUNO,"
                                        "S.R_KCODE,KM.GROUPM0,KM.BLDAC,KM.DAC,S2.LINKKUB,S.OLDRATE");
    QString sql = QStringLiteral("SELECT ") + keys + QStringLiteral(",") + kNl + zeiAri
        + QStringLiteral(" AS ZEIARI,SUM(S.NUK) AS NUK,SUM(S.ZEI) AS ZEI,COUNT(*) AS LINES") + kNl
        + QStringLiteral("FROM SIWAKE S") + kNl + QStringLiteral("INNER JOIN KAMOKUMST KM ON (S.KCODE=KM.KCODE)")
        + kNl + QStringLiteral("INNER JOIN SIWAKE2   S2 ON (S.REC=S2.REC)") + kNl + QStringLiteral("WHERE (S.DELFLG=0)")
        + kNl + QStringLiteral("AND (S.HIZUKE>=:DT1) AND (S.HIZUKE<=:DT2)");
    if (byFacility)
        sql += kNl + QStringLiteral("AND (S.SCODE=:SCODE)");
    sql += kNl + QStringLiteral("GROUP BY ") + keys + QStringLiteral(",") + kNl + zeiAri
        + QStringLiteral(",OCTET_LENGTH(S.KCODE),OCTET_LENGTH(S.R_KCODE),OCTET_LENGTH(KM.GROUPM0)");

    fb::Query q(tr);
    q.setSql(sql);
    q.paramByName(QStringLiteral("DT1")).setDate(tp.KAISI.toDate());
    q.paramByName(QStringLiteral("DT2")).setDate(tp.OWARI.toDate());
    if (byFacility)
        q.paramByName(QStringLiteral("SCODE")).setString(tp.SCODE);

    std::vector<TSiwakeRec> rows;
    // Fields by position, in the order of the select list.
    for (q.open(); !q.eof(); q.next()) {
        TSiwakeRec line;
        line.HIZUKE = q.field(0).asDateTime();
        line.TAISHAKU = q.field(1).asInt();
        line.KCODE = q.field(2).asString();
        line.TAXCODE = q.field(3).asInt();
        line.TAXDC = q.field(4).asInt();
        line.RIT = q.field(5).asCurrency();
        line.AUTCALCU = q.field(6).asInt();
        line.ZEIRITUNO = q.field(7).asInt();
        line.R_KCODE = q.field(8).asString();
        line.KGROUP = q.field(9).asString();
        line.KBLDAC = q.field(10).asInt();
        line.KDAC = q.field(11).asInt();
        line.LINKKBN = q.field(12).asInt();
        line.OLDRATE = q.field(13).asInt();
        line.ZEIARI = q.field(14).asInt();
        line.NUK = q.field(15).asCurrency();
        line.ZEI = q.field(16).asCurrency();
        line.LINES = q.field(17).asInt64();
        rows.push_back(line);
        onRow(rows.back());
    }
    q.close();
    return rows;
}

} // namespace

TSiwakeSyuukeiResult ReadSiwakeSyuukei(TTaxRunContext &ctx, TDM &dm, const TSiwakeSyuukeiProgress &progress,
                                       TSiwakeRowCache *cache)
{
    RunningGuard guard;
    TSiwakeSyuukei syuukei(ctx);
    syuukei.begin();

    // A snapshot of its own: the refund tables, the worksheets and the
    // journal are read as of one moment, and nothing the caller has pending
    // on the data module's transactions is committed or rolled back here.
    fb::Transaction tr(dm.IBDatabaseDAT, fb::TransactionKind::Snapshot);
    tr.setReadOnly(true);
    tr.start();

    ReadKanpuSinkoku(ctx, tr);
    ReadTokureiKeisan(ctx, tr);

    const TTAXPAR &tp = ctx.TaxPar;
    const QString scode = tp.SCODE.trimmed().isEmpty() ? QString() : tp.SCODE;
    qint64 lines = 0;
    // Progress stays by journal line: a group reports each of its lines.
    auto addRow = [&](const TSiwakeRec &row) {
        syuukei.add(row);
        if (!progress) {
            lines += row.LINES;
            return;
        }
        for (qint64 i = 0; i < row.LINES; ++i) {
            if (!progress(++lines))
                throw ETaxPassCancelled(QStringLiteral("消費税の集計を中止しました。"), kContext);
        }
    };

    if (const std::vector<TSiwakeRec> *kept = cache ? cache->rowsFor(tp.KAISI, tp.OWARI, scode) : nullptr) {
        for (const TSiwakeRec &row : *kept)
            addRow(row);
    } else {
        std::vector<TSiwakeRec> rows = readGroups(tr, tp, addRow);
        if (cache)
            cache->keep(tp.KAISI, tp.OWARI, scode, std::move(rows));
    }
    tr.commit();

    TSiwakeSyuukeiResult result = syuukei.finish();
    result.linesRead = lines;
    return result;
}

bool IsSiwakeSyuukeiRunning()
{
    return running;
}
