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

#include "foundation/GlobalRecords.h"
#include "platform/fb/Database.h"

#include <QDate>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <utility>

#include <unistd.h>

// Warnings only unless asked for (QT_LOGGING_RULES="tv.tax.syuukei.debug=true"):
// the debug line comes with every read.
Q_LOGGING_CATEGORY(lcSiwakeSyuukei, "tv.tax.syuukei", QtWarningMsg)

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

bool IsOldRateYunyuZeiCode(int c)
{
    return (c >= 521 && c <= 523) || (c >= 571 && c <= 573) || (c >= 721 && c <= 723) || (c >= 771 && c <= 773);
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
    m_sums.clear();
    m_koujyo50Lines.clear();
    m_unknownDcLines.clear();
    m_unknownDcKinds.clear();
}

bool TSiwakeSyuukei::SumKey::operator<(const SumKey &o) const
{
    if (cell != o.cell)
        return std::less<const Currency *>()(cell, o.cell);
    return std::tie(taxCode, rate) < std::tie(o.taxCode, o.rate);
}

void TSiwakeSyuukei::post(Currency &cell, CurrencySum amount, const TSiwakeRec &line)
{
    m_sums[SumKey{&cell, line.TAXCODE, line.RIT.raw()}] += amount;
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
//   aggregate or a refund cell (GetKanpuPosting posts nuk + zei or nuk with
//   + or -), so the sum over the lines equals the same step on the sums;
// - nothing rounds, compares or bounds an amount per line: the sums are
//   exact and only a cell's total is bounded, in finish;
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

    int sign = 0;
    if ((line.TAISHAKU == 1 && line.TAXDC == 1) || (line.TAISHAKU == 2 && line.TAXDC == 3))
        sign = 1;
    else if ((line.TAISHAKU == 1 && line.TAXDC == 3) || (line.TAISHAKU == 2 && line.TAXDC == 1))
        sign = -1;
    else if (k != 0 && GetZeiCodeRowKbn(k) != 0) {
        // A sales or purchase code whose nature is neither debit nor credit
        // adds nothing; say so instead of losing the amount unnoticed.
        m_unknownDcLines[line.TAXCODE] += line.LINES;
        // Name the column at fault: the line's own side first, else the
        // debit/credit kind of its tax code.
        const bool sideKnown = line.TAISHAKU == 1 || line.TAISHAKU == 2;
        const QString fault = sideKnown ? QStringLiteral("TAXDC=%1").arg(line.TAXDC)
                                        : QStringLiteral("TAISHAKU=%1").arg(line.TAISHAKU);
        QStringList &kinds = m_unknownDcKinds[line.TAXCODE];
        if (!kinds.contains(fault))
            kinds.append(fault);
    }

    if (sign != 0) {
        const CurrencySum nuk = sign > 0 ? CurrencySum(line.NUK) : -CurrencySum(line.NUK);
        const CurrencySum zei = sign > 0 ? CurrencySum(line.ZEI) : -CurrencySum(line.ZEI);
        const bool taxAccount = isTaxAccount(accInf, line.KCODE);
        if (line.HIZUKE.datePart() < invoiceStart()) {
            if (m == 1 && line.AUTCALCU == 0) {
                post(tp.NUK[r][k], nuk, line);
                post(tp.TAX[r][k], zei, line);
            } else if (m == 1 && taxAccount) {
                post(tp.TAX[r][k], nuk, line);
            } else if (m == 1 && line.zeiIsZero()) {
                post(tp.NUK[r][k], nuk, line);
            } else if (m == 1) {
                post(tp.KOM[r][k], nuk + zei, line);
            } else if (m == 0) {
                post(tp.KOM[r][k], nuk + zei, line);
            }
        } else {
            if (m == 1 && taxAccount) {
                post(tp.TAX[r][k], nuk, line);
            } else if (m == 1) {
                post(tp.NUK[r][k], nuk, line);
                post(tp.TAX[r][k], zei, line);
            } else if (m == 0) {
                post(tp.KOM[r][k], nuk + zei, line);
            }
        }
    }

    setKazeiYunyuZeigakuAri(tp, line.TAXCODE, line.zeiIsZero());
    const TKanpuPosting refund =
        GetKanpuPosting(m_ctx, isTaxAccount(accInf, line.R_KCODE) ? 1 : 0, line.TAISHAKU, line.KGROUP, line.KDAC,
                        line.TAXCODE, line.NUK, line.ZEI, line.LINKKBN);
    if (refund.row) {
        for (int column = 1; column <= 3; ++column) {
            if (refund.sign[column] != 0)
                post((*refund.row)[column], refund.sign[column] > 0 ? refund.amount : -refund.amount, line);
        }
    }
}

// Each cell gets the total of its lines, whatever order they came in. A
// total past the range names, of the codes and rates summed into the cell,
// the one whose own sum reaches furthest in the direction of the overflow.
void TSiwakeSyuukei::takeSums()
{
    for (auto first = m_sums.cbegin(); first != m_sums.cend();) {
        Currency &cell = *first->first.cell;
        CurrencySum total(cell);
        auto end = first;
        for (; end != m_sums.cend() && end->first.cell == &cell; ++end)
            total += end->second;
        try {
            cell = total.value();
        } catch (const ECurrencyOverflow &e) {
            auto named = first;
            for (auto it = first; it != end; ++it) {
                if (total.isNegative() ? it->second < named->second : named->second < it->second)
                    named = it;
            }
            throw TaxSumOverflowError(named->first.taxCode, Currency::fromRaw(named->first.rate), e);
        }
        first = end;
    }
    m_sums.clear();
}

TSiwakeSyuukeiResult TSiwakeSyuukei::finish()
{
    takeSums();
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
        QStringList kinds = m_unknownDcKinds.value(it.key());
        kinds.sort();
        const QString warning =
            QStringLiteral("消費税コード%1の仕訳%2件は、貸借（%3）が借方・貸方のどちらでもないため"
                           "集計していません。")
                .arg(it.key())
                .arg(it.value())
                .arg(kinds.join(QStringLiteral("、")));
        qCWarning(lcSiwakeSyuukei).noquote() << warning;
        m_result.warnings << warning;
    }
    return m_result;
}

// ------------------------------------------------------------ the journal

bool TSiwakeJournal::Key::operator==(const Key &o) const
{
    return std::memcmp(this, &o, sizeof(Key)) == 0;
}

qint64 TSiwakeJournal::lines() const
{
    qint64 n = 0;
    for (const Group &g : m_groups)
        n += g.lines;
    return n;
}

void TSiwakeJournal::forEach(const std::function<void(const TSiwakeRec &)> &f) const
{
    TSiwakeRec rec;
    for (const Group &g : m_groups) {
        const Key &k = g.key;
        const Account &account = m_accounts[size_t(k.account)];
        rec.HIZUKE = TDateTime(k.hizuke);
        rec.TAISHAKU = k.taishaku;
        rec.KCODE = m_texts[size_t(k.kcode)];
        rec.TAXCODE = k.taxcode;
        rec.TAXDC = k.taxdc;
        rec.NUK = g.nuk;
        rec.ZEI = g.zei;
        rec.RIT = Currency::fromRaw(k.rit);
        rec.AUTCALCU = k.autcalcu;
        rec.OLDRATE = k.oldrate;
        rec.KGROUP = account.group;
        rec.R_KCODE = m_texts[size_t(k.rkcode)];
        rec.KBLDAC = account.bldac;
        rec.KDAC = account.dac;
        rec.LINKKBN = k.linkkbn;
        rec.LINES = g.lines;
        rec.ZEIARI = k.zeiari;
        f(rec);
    }
}

// ------------------------------------------------------------ the cache

const TSiwakeJournal *TSiwakeRowCache::rowsFor(TDateTime kaisi, TDateTime owari, const QString &scode) const
{
    if (m_filled && m_kaisi == kaisi && m_owari == owari && m_scode == scode)
        return &m_journal;
    return nullptr;
}

void TSiwakeRowCache::keep(TDateTime kaisi, TDateTime owari, const QString &scode, TSiwakeJournal journal)
{
    m_kaisi = kaisi;
    m_owari = owari;
    m_scode = scode;
    m_journal = std::move(journal);
    m_filled = true;
}

void TSiwakeRowCache::clear()
{
    m_filled = false;
    m_journal = TSiwakeJournal();
}

// ------------------------------------------------------------ the query

namespace {

// The engine compares texts as if the shorter were padded with blanks.
QByteArrayView withoutTrailingBlanks(QByteArrayView bytes)
{
    qsizetype n = bytes.size();
    while (n > 0 && bytes[n - 1] == ' ')
        --n;
    return bytes.first(n);
}

struct BytesHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

std::string_view view(QByteArrayView bytes)
{
    return std::string_view(bytes.data(), size_t(bytes.size()));
}

// A range of line numbers (REC), both ends included; the whole journal
// when open at both ends.
struct RecRange {
    std::int32_t first = std::numeric_limits<std::int32_t>::min();
    std::int32_t last = std::numeric_limits<std::int32_t>::max();
    bool whole() const
    {
        return first == std::numeric_limits<std::int32_t>::min() && last == std::numeric_limits<std::int32_t>::max();
    }
};

// The days on which a rule the aggregation applies to a line's date changes:
// the rate starts, the special-calculation windows and the invoice rules.
// Two days between the same two of them (or both before the first) take
// every decision alike, so lines group by that span, not by their day.
class RuleDates {
public:
    RuleDates()
    {
        for (const QDate d : {QDate(1989, 4, 1), QDate(1997, 4, 1), QDate(2014, 4, 1), QDate(2019, 10, 1),
                              QDate(2020, 10, 1), QDate(2023, 10, 1)})
            m_days.push_back(TDateTime::fromDate(d).value());
        if (ZeiRituList.isEmpty())
            InitZeiRituList();
        for (const TZeiRituRec &r : std::as_const(ZeiRituList)) {
            const QDate start = QDate::fromString(r.StartDate, QStringLiteral("yyyy/MM/dd"));
            if (start.isValid())
                m_days.push_back(TDateTime::fromDate(start).value());
        }
        std::sort(m_days.begin(), m_days.end());
        m_days.erase(std::unique(m_days.begin(), m_days.end()), m_days.end());
    }

    // The day that stands for day's span: the last rule date on or before
    // it, or the day before the first rule date.
    double classOf(double day) const
    {
        const auto it = std::upper_bound(m_days.begin(), m_days.end(), day);
        return it == m_days.begin() ? m_days.front() - 1 : *(it - 1);
    }

private:
    std::vector<double> m_days;
};

// The period and facility a read keeps.
struct ReadScope {
    RuleDates dates;
    double firstDay = 0;
    double lastDay = 0;
    QDate kaisi;
    QDate owari;
    bool byFacility = false;
    QByteArray facility; // without trailing blanks
};

// Thrown inside a reader when the read as a whole stops.
struct ReadStopped {};

std::atomic<int> lastReaders{0};

std::function<void()> &readStartHook()
{
    static std::function<void()> hook;
    return hook;
}

TSiwakeReadParallelism &parallelism()
{
    static TSiwakeReadParallelism p;
    return p;
}

// The readers of a read in parts: as set, or (0) one per core that is free
// for this process now: of the cores it may run on (its affinity, which
// QThread::idealThreadCount reads), no more than the machine's cores leave
// over its run queue (the one-minute load average, this thread's own share
// included), at most 4. On busy cores each further reader costs work and
// gains no time: the readers only wait on each other in the engine.
int siwakeReadersFor(const TSiwakeReadParallelism &p)
{
    if (p.readers > 0)
        return p.readers;
    int cores = QThread::idealThreadCount();
    double load[1] = {0};
    if (getloadavg(load, 1) == 1) {
        const double online = double(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
        cores = std::min(cores, int(online - load[0] + 1.0));
    }
    return std::clamp(cores, 1, 4);
}

} // namespace

// SIWAKE2 as the journal read joins it: which line numbers have a row and
// its link kind, as runs of consecutive numbers with one link kind. Its size
// follows the runs, not the lines.
class TSiwake2Runs {
public:
    // A range of one run is found by a plain aggregate. Otherwise the
    // database walks SIWAKE2 of the range in the order it stores it and
    // hands over only where a run ends, so a table of a million rows with one
    // link kind is a row or a few. (Walking it by its key costs more; runs
    // met out of order are sorted here.)
    void read(fb::Transaction &tr, RecRange range)
    {
        m_runs.clear();
        m_hit = 0;
        if (readOneRun(tr, range))
            return;
        fb::Query q(tr);
        q.setParamCheck(false);
        const QString body = QStringLiteral(
            "RETURNS (FIRSTREC INTEGER, LASTREC INTEGER, LINKKUB INTEGER) AS\n"
            "DECLARE R INTEGER;\n"
            "DECLARE L INTEGER;\n"
            "BEGIN\n"
            "  FOR SELECT REC, COALESCE(LINKKUB, 0) FROM SIWAKE2 %1\n"
            "      INTO :R, :L DO\n"
            "  BEGIN\n"
            "    IF (FIRSTREC IS NOT NULL AND L = LINKKUB AND R = LASTREC + 1) THEN\n"
            "      LASTREC = R;\n"
            "    ELSE\n"
            "    BEGIN\n"
            "      IF (FIRSTREC IS NOT NULL) THEN SUSPEND;\n"
            "      FIRSTREC = R;\n"
            "      LASTREC = R;\n"
            "      LINKKUB = L;\n"
            "    END\n"
            "  END\n"
            "  IF (FIRSTREC IS NOT NULL) THEN SUSPEND;\n"
            "END");
        if (range.whole()) {
            q.setSql(QStringLiteral("EXECUTE BLOCK\n") + body.arg(QString()));
        } else {
            q.setSql(QStringLiteral("EXECUTE BLOCK (REC1 INTEGER = ?, REC2 INTEGER = ?)\n")
                     + body.arg(QStringLiteral("WHERE REC BETWEEN :REC1 AND :REC2")));
            q.setMarkerNames({QStringLiteral("REC1"), QStringLiteral("REC2")});
            q.paramByName(QStringLiteral("REC1")).setInt(range.first);
            q.paramByName(QStringLiteral("REC2")).setInt(range.last);
        }
        m_runs.clear();
        for (q.open(); !q.eof(); q.next())
            m_runs.push_back({q.field(0).asInt(), q.field(1).asInt(), q.field(2).asInt()});
        q.close();
        std::sort(m_runs.begin(), m_runs.end(), [](const Run &a, const Run &b) { return a.first < b.first; });
        m_hit = 0;
    }

    // A range whose rows have consecutive numbers and one link kind (what
    // a journal mostly is) is one run: a plain count, lowest and highest
    // tells, without a procedure step per row. False when it is not.
    bool readOneRun(fb::Transaction &tr, RecRange range)
    {
        fb::Query q(tr);
        q.setSql(Siwake2RunCheckSql() + (range.whole() ? QString() : QStringLiteral(" WHERE REC BETWEEN :REC1 AND :REC2")));
        if (!range.whole()) {
            q.paramByName(QStringLiteral("REC1")).setInt(range.first);
            q.paramByName(QStringLiteral("REC2")).setInt(range.last);
        }
        q.open();
        const qint64 count = q.field(0).asInt64();
        bool one = count == 0;
        if (!one && q.field(3).asInt() == q.field(4).asInt()
            && qint64(q.field(2).asInt()) - qint64(q.field(1).asInt()) + 1 == count) {
            m_runs.push_back({q.field(1).asInt(), q.field(2).asInt(), q.field(3).asInt()});
            one = true;
        }
        q.close();
        return one;
    }

    // False when the line has no SIWAKE2 row.
    bool find(std::int32_t rec, std::int32_t &linkkub)
    {
        if (m_hit < m_runs.size() && m_runs[m_hit].first <= rec && rec <= m_runs[m_hit].last) {
            linkkub = m_runs[m_hit].linkkub;
            return true;
        }
        auto it = std::upper_bound(m_runs.begin(), m_runs.end(), rec,
                                   [](std::int32_t r, const Run &run) { return r < run.first; });
        if (it == m_runs.begin())
            return false;
        --it;
        if (rec > it->last)
            return false;
        m_hit = size_t(it - m_runs.begin());
        linkkub = it->linkkub;
        return true;
    }

private:
    struct Run {
        std::int32_t first, last, linkkub;
    };
    std::vector<Run> m_runs;
    size_t m_hit = 0;
};

// Reads the period's lines and sums them into a TSiwakeJournal: the whole
// journal in one range, or ranges of line numbers read at once by several
// threads (each on a transaction of its own) into the same groups. The
// database only scans: SIWAKE of the range once, SIWAKE2 and the account
// master once each; the joins and the facility filter are done here, so no
// line is looked up by key and nothing is sorted.
class TSiwakeJournalReader {
    static std::size_t hash(const TSiwakeJournal::Key &k)
    {
        static_assert(sizeof(TSiwakeJournal::Key) == 64, "the key has no padding");
        std::uint64_t w[8];
        std::memcpy(w, &k, sizeof w);
        std::uint64_t h = 0x9e3779b97f4a7c15ULL;
        for (std::uint64_t x : w) {
            h ^= x;
            h *= 0xff51afd7ed558ccdULL;
            h ^= h >> 32;
        }
        return std::size_t(h);
    }

    struct KeyHash {
        std::size_t operator()(const TSiwakeJournal::Key &k) const { return hash(k); }
    };

public:
    // Groups by key. Each reader sums its lines into a set of its own, and
    // the sets are added up once the ranges are read: most lines fall in a
    // few groups, so a set shared under locks would have the readers wait on
    // each other at nearly every line.
    struct GroupSet {
        std::vector<TSiwakeJournal::Group> groups;
        std::unordered_map<TSiwakeJournal::Key, std::uint32_t, KeyHash> index;

        // Adds lines into the group of key. When a sum of the group would
        // leave the currency range, the key goes on in a group of its own:
        // every group stays exact, and the pass, which sums each of its
        // cells exactly, finds whether a cell's total leaves the range
        // (a key whose lines reach no cell adds nothing there, as its lines
        // one by one would not).
        void add(const TSiwakeJournal::Key &key, Currency nuk, Currency zei, qint64 lines)
        {
            const auto [it, fresh] = index.try_emplace(key, std::uint32_t(groups.size()));
            if (!fresh) {
                TSiwakeJournal::Group &g = groups[it->second];
                Currency n = g.nuk;
                Currency z = g.zei;
                bool fits = true;
                try {
                    n += nuk;
                    z += zei;
                } catch (const ECurrencyOverflow &) {
                    fits = false;
                }
                if (fits) {
                    g.nuk = n;
                    g.zei = z;
                    g.lines += lines;
                    return;
                }
                it->second = std::uint32_t(groups.size());
            }
            groups.push_back({key, nuk, zei, lines});
        }
    };

    // What one thread keeps while it reads its ranges.
    struct Local {
        struct Text {
            std::int32_t id = 0;      // in the journal
            std::int32_t account = 0; // master entry, -1 none
        };
        std::unordered_map<std::string, Text, BytesHash, std::equal_to<>> texts;
        GroupSet groups;
        qint64 oldRateImports = 0;
        qint64 yearEndExclusions = 0;
    };

    // The whole master is small; the journal refers to it by code. Read in
    // the snapshot of the ranges, before any range.
    void readAccounts(fb::Transaction &tr)
    {
        fb::Query q(tr);
        q.setSql(QStringLiteral("SELECT KCODE,GROUPM0,BLDAC,DAC FROM KAMOKUMST"));
        for (q.open(); !q.eof(); q.next()) {
            const QByteArray code = q.field(0).asString().toUtf8();
            m_masterCodes.emplace(std::string(view(withoutTrailingBlanks(code))), int(m_accounts.size()));
            m_accounts.push_back({q.field(1).asString(), q.field(2).asInt(), q.field(3).asInt()});
        }
        q.close();
    }

    // Adds the lines of one range. Several threads may read ranges at once,
    // each with its own Local and transaction.
    void readRange(Local &local, fb::Transaction &tr, const ReadScope &scope, RecRange range,
                   const std::function<void()> &onLine)
    {
        TSiwake2Runs siwake2;
        siwake2.read(tr, range);

        // The live lines of the range. What a column costs the engine to
        // hand over outweighs a condition on the row, so the deleted lines
        // stay in the engine; the lines of other periods (few) are left out
        // here. Live debit lines of any date that are year-end
        // tax-exclusion entries (link kind 9 of the line itself, with an
        // entry number) are counted on the way: the output kind of the
        // return asks for them over the whole journal. The two columns that
        // answer it come as one: the link kind, NULL without an entry number.
        QString sql = SiwakeJournalLinesSql(scope.byFacility);
        if (!range.whole())
            sql += QStringLiteral(" AND S.REC BETWEEN :REC1 AND :REC2");
        fb::Query q(tr);
        q.setSql(sql);
        if (!range.whole()) {
            q.paramByName(QStringLiteral("REC1")).setInt(range.first);
            q.paramByName(QStringLiteral("REC2")).setInt(range.last);
        }

        for (q.open(); !q.eof(); q.next()) {
            TSiwakeJournal::Key key;
            key.taishaku = q.field(1).asInt();
            if (key.taishaku == 1) {
                const fb::Field yearEnd = q.field(12);
                if (!yearEnd.isNull() && yearEnd.asInt() == 9)
                    ++local.yearEndExclusions;
            }
            const fb::Field date = q.field(0);
            if (date.isNull())
                continue;
            const double hizuke = date.asDateTime().value();
            if (hizuke < scope.firstDay || hizuke > scope.lastDay)
                continue;
            // Lines between the same two rule dates group together.
            key.hizuke = scope.dates.classOf(hizuke);
            key.taxcode = q.field(3).asInt();
            key.oldrate = q.field(11).asInt();
            // Taxable imports at the old rates, over every facility and
            // whatever the joins keep.
            if (key.taishaku == 1 && (key.oldrate == 1 || key.oldrate == 2) && IsOldRateYunyuZeiCode(key.taxcode))
                ++local.oldRateImports;

            if (scope.byFacility) {
                const fb::Field f = q.field(13);
                if (f.isNull())
                    continue;
                QByteArrayView bytes;
                QByteArray copy;
                if (!f.textBytes(bytes)) {
                    copy = f.asString().toUtf8();
                    bytes = copy;
                }
                if (withoutTrailingBlanks(bytes) != QByteArrayView(scope.facility))
                    continue;
            }
            const Local::Text *kcode = text(local, q.field(2));
            // The inner joins with the account master and SIWAKE2: a line
            // without either is no line of the journal read.
            if (!kcode || kcode->account < 0 || !siwake2.find(q.field(10).asInt(), key.linkkbn))
                continue;
            key.kcode = kcode->id;
            key.account = kcode->account;
            key.taxdc = q.field(4).asInt();
            const Currency nuk = q.field(5).asCurrency();
            const Currency zei = q.field(6).asCurrency();
            key.rit = q.field(7).asCurrency().raw();
            key.autcalcu = q.field(8).asInt();
            const Local::Text *rkcode = text(local, q.field(9));
            key.rkcode = rkcode ? rkcode->id : text(local, std::string_view())->id;
            key.zeiari = zei.isZero() ? 0 : 1;

            local.groups.add(key, nuk, zei, 1);
            onLine();
        }
        q.close();
    }

    // The journal of the ranges read: the groups and counts of every Local
    // added up (the Locals are emptied).
    TSiwakeJournal take(std::vector<Local> &locals, int readers)
    {
        TSiwakeJournal journal;
        journal.m_accounts = std::move(m_accounts);
        journal.m_readers = readers;
        GroupSet all;
        for (Local &local : locals) {
            journal.m_oldRateImports += local.oldRateImports;
            journal.m_yearEndExclusions += local.yearEndExclusions;
            if (all.groups.empty()) {
                all = std::move(local.groups);
            } else {
                for (const TSiwakeJournal::Group &g : local.groups.groups)
                    all.add(g.key, g.nuk, g.zei, g.lines);
            }
            local.groups = {};
        }
        journal.m_groups = std::move(all.groups);
        journal.m_texts.reserve(m_texts.size());
        for (const std::string &t : m_texts)
            journal.m_texts.push_back(QString::fromUtf8(t));
        return journal;
    }

private:
    // A text field's value as the journal numbers it, with its master
    // entry; nullptr for NULL.
    const Local::Text *text(Local &local, const fb::Field &f)
    {
        if (f.isNull())
            return nullptr;
        QByteArrayView bytes;
        if (f.textBytes(bytes))
            return text(local, view(bytes));
        const QByteArray copy = f.asString().toUtf8();
        return text(local, view(copy));
    }

    const Local::Text *text(Local &local, std::string_view bytes)
    {
        const auto it = local.texts.find(bytes);
        if (it != local.texts.end())
            return &it->second;
        Local::Text t;
        {
            const std::lock_guard<std::mutex> lock(m_textsMutex);
            const auto known = m_textIds.find(bytes);
            if (known != m_textIds.end()) {
                t.id = known->second;
            } else {
                t.id = std::int32_t(m_texts.size());
                m_texts.emplace_back(bytes);
                m_textIds.emplace(std::string(bytes), t.id);
            }
        }
        const auto master = m_masterCodes.find(view(withoutTrailingBlanks(QByteArrayView(bytes.data(), qsizetype(bytes.size())))));
        t.account = master == m_masterCodes.end() ? -1 : master->second;
        return &local.texts.emplace(std::string(bytes), t).first->second;
    }

    std::vector<TSiwakeJournal::Account> m_accounts;
    std::unordered_map<std::string, int, BytesHash, std::equal_to<>> m_masterCodes;
    std::mutex m_textsMutex;
    std::vector<std::string> m_texts;
    std::unordered_map<std::string, std::int32_t, BytesHash, std::equal_to<>> m_textIds;
};

namespace {

QString facilityOf(const QString &scode)
{
    return scode.trimmed().isEmpty() ? QString() : scode;
}

ReadScope scopeOf(TDateTime kaisi, TDateTime owari, const QString &scode)
{
    ReadScope s;
    s.firstDay = kaisi.datePart().value();
    s.lastDay = owari.datePart().value();
    s.kaisi = kaisi.toDate();
    s.owari = owari.toDate();
    s.byFacility = !scode.trimmed().isEmpty();
    s.facility = withoutTrailingBlanks(scode.toUtf8()).toByteArray();
    return s;
}

// Counts the lines read for the progress callback, which may cancel.
std::function<void()> lineCounter(qint64 &lines, const TSiwakeSyuukeiProgress &progress)
{
    return [&lines, &progress] {
        ++lines;
        if (progress && !progress(lines))
            throw ETaxPassCancelled(QStringLiteral("消費税の集計を中止しました。"), kContext);
    };
}

[[noreturn]] void throwCancelled()
{
    throw ETaxPassCancelled(QStringLiteral("消費税の集計を中止しました。"), kContext);
}

// What the engine's monitoring tables say about the transactions of the
// data set at one moment.
struct TransactionsSeen {
    std::int64_t self = 0;                // the transaction that looked
    std::vector<std::int64_t> active;     // active transactions of others
    bool othersHaveChanges = false;       // one of them has written
};

// The journal read in ranges of line numbers by several attachments at once.
// Firebird 3 cannot share a snapshot between attachments, and reserving the
// journal tables while the snapshots start would make a write of another
// program fail on the spot. So the snapshots (the caller's lead transaction
// and the readers') are started one after the other and then checked to see
// the same data: no transaction of another attachment may have ended between
// a look at the monitoring tables before the first start and a look after the
// last one. Otherwise they are started again, and after a few tries the
// journal is read in the lead transaction alone.
class TParallelJournalRead {
public:
    // Starts lead and the readers' snapshots when the journal spans enough
    // line numbers for the parallelism set. False, with every reader closed,
    // when it does not, an attachment fails, the monitoring tables do not
    // show every attachment, another transaction has changes pending, or the
    // snapshots did not agree; lead may then have started or not, and the
    // caller reads in lead alone.
    bool begin(TDM &dm, fb::Transaction &lead)
    {
        const TSiwakeReadParallelism set = parallelism();
        const TSiwakeReadParallelism p{siwakeReadersFor(set), set.minLines};
        if (p.readers < 2)
            return false;
        std::int32_t lo = 0;
        std::int32_t hi = 0;
        try {
            if (!recSpan(dm, lo, hi) || qint64(hi) - qint64(lo) + 1 < p.minLines)
                return false;
            fb::ConnectParams params(dm.IBDatabaseDAT.name(), SystemDef.IBUSER, SystemDef.PASWORD);
            params.charSet = DbCharSet;
            for (int i = 0; i < p.readers; ++i) {
                auto r = std::make_unique<Reader>();
                r->db.connect(params);
                r->tr = std::make_unique<fb::Transaction>(r->db, fb::TransactionKind::Snapshot);
                r->tr->setReadOnly(true);
                m_attachments.push_back(attachmentId(r->db));
                m_readers.push_back(std::move(r));
            }
            if (!monitorSeesEveryone(m_readers.front()->db)) {
                qCInfo(lcSiwakeSyuukei) << "journal read in one part: the monitoring tables show only some attachments";
                m_readers.clear();
                return false;
            }
            bool agreed = false;
            for (int attempt = 0; attempt < SnapshotAttempts && !agreed; ++attempt) {
                if (attempt > 0) {
                    for (auto &r : m_readers)
                        r->tr->commit();
                    lead.commit();
                }
                const TransactionsSeen before = look();
                if (before.othersHaveChanges) {
                    // A writer with changes pending may commit at any moment.
                    qCInfo(lcSiwakeSyuukei) << "journal read in one part: another transaction has changes pending";
                    m_readers.clear();
                    return false;
                }
                if (!lead.inTransaction())
                    lead.start();
                if (const auto &hook = readStartHook())
                    hook();
                for (auto &r : m_readers)
                    r->tr->start();
                agreed = agree(before, look());
            }
            if (!agreed) {
                qCInfo(lcSiwakeSyuukei) << "journal read in one part: other transactions ended while the snapshots started";
                m_readers.clear();
                return false;
            }
        } catch (const fb::Error &e) {
            qCInfo(lcSiwakeSyuukei).noquote() << "journal read in one part:" << e.what();
            m_readers.clear();
            return false;
        }
        // More ranges than readers, so a reader that is slowed down holds up
        // no more than a small range.
        const int chunks = p.readers * 4;
        const qint64 span = qint64(hi) - qint64(lo) + 1;
        RecRange range;
        for (int i = 1; i < chunks; ++i) {
            range.last = std::int32_t(qint64(lo) + span * i / chunks - 1);
            m_ranges.push_back(range);
            range.first = range.last + 1;
        }
        range.last = std::numeric_limits<std::int32_t>::max();
        m_ranges.push_back(range);
        return true;
    }

    // Reads the parts on threads of their own; the calling thread reports
    // the lines read to progress while they run and stops them when it
    // answers false.
    TSiwakeJournal read(TSiwakeJournalReader &reader, const ReadScope &scope, qint64 &lines,
                        const TSiwakeSyuukeiProgress &progress)
    {
        std::vector<TSiwakeJournalReader::Local> locals(m_readers.size());
        std::atomic<size_t> next{0};
        std::atomic<qint64> counted{0};
        std::atomic<bool> stop{false};
        std::mutex mutex;
        std::condition_variable ended;
        size_t running = m_readers.size();
        std::exception_ptr error;

        auto work = [&](fb::Transaction &tr, TSiwakeJournalReader::Local &local) {
            qint64 pending = 0;
            const std::function<void()> onLine = [&] {
                if (++pending == 512) {
                    counted += pending;
                    pending = 0;
                    if (stop)
                        throw ReadStopped();
                }
            };
            try {
                for (size_t i = next++; i < m_ranges.size() && !stop; i = next++) {
                    reader.readRange(local, tr, scope, m_ranges[i], onLine);
                    counted += pending;
                    pending = 0;
                }
            } catch (const ReadStopped &) {
            } catch (...) {
                const std::lock_guard<std::mutex> lock(mutex);
                if (!error)
                    error = std::current_exception();
                stop = true;
            }
            const std::lock_guard<std::mutex> lock(mutex);
            --running;
            ended.notify_all();
        };

        std::vector<std::thread> threads;
        // Whatever ends the wait, no thread outlives its attachment.
        const auto joinAll = qScopeGuard([&] {
            stop = true;
            for (std::thread &t : threads)
                t.join();
        });
        for (size_t i = 0; i < m_readers.size(); ++i)
            threads.emplace_back(work, std::ref(*m_readers[i]->tr), std::ref(locals[i]));

        qint64 reported = 0;
        bool cancelled = false;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                if (ended.wait_for(lock, std::chrono::milliseconds(40), [&] { return running == 0; }))
                    break;
            }
            const qint64 n = counted;
            if (progress && n != reported && !cancelled) {
                reported = n;
                if (!progress(n)) {
                    cancelled = true;
                    stop = true;
                }
            }
        }
        if (error)
            std::rethrow_exception(error);
        if (cancelled)
            throwCancelled();
        for (auto &r : m_readers)
            r->tr->commit();
        lines = counted;
        if (progress && lines != reported && !progress(lines))
            throwCancelled();
        return reader.take(locals, int(m_readers.size()));
    }

private:
    struct Reader {
        fb::Database db;
        std::unique_ptr<fb::Transaction> tr;
    };

    // The lowest and highest line number, from the key's index (the highest
    // found by probing, as the index only ascends). False when there is no line.
    static bool recSpan(TDM &dm, std::int32_t &lo, std::int32_t &hi)
    {
        fb::Transaction tr(dm.IBDatabaseDAT);
        tr.setReadOnly(true);
        tr.start();
        fb::Query q(tr);
        q.setSql(QStringLiteral("SELECT FIRST 1 REC FROM SIWAKE WHERE REC>=:REC ORDER BY REC"));
        auto firstFrom = [&q](qint64 from, std::int32_t &rec) {
            q.paramByName(QStringLiteral("REC")).setInt(std::int32_t(from));
            q.open();
            const bool found = !q.eof();
            if (found)
                rec = q.field(0).asInt();
            q.close();
            return found;
        };
        if (!firstFrom(std::numeric_limits<std::int32_t>::min(), lo)) {
            tr.commit();
            return false;
        }
        qint64 low = lo;
        qint64 high = std::numeric_limits<std::int32_t>::max();
        while (low < high) {
            const qint64 mid = low + (high - low + 1) / 2;
            std::int32_t rec = 0;
            if (firstFrom(mid, rec))
                low = rec;
            else
                high = mid - 1;
        }
        hi = std::int32_t(low);
        tr.commit();
        return true;
    }

    static constexpr int SnapshotAttempts = 3;

    static std::int64_t attachmentId(fb::Database &db)
    {
        fb::Transaction tr(db);
        tr.setReadOnly(true);
        tr.start();
        fb::Query q(tr);
        q.setSql(QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE"));
        q.open();
        const std::int64_t id = q.field(0).asInt64();
        q.close();
        tr.commit();
        return id;
    }

    // Only the owner of the data set, SYSDBA and its administrators see the
    // attachments of every user in the monitoring tables.
    static bool monitorSeesEveryone(fb::Database &db)
    {
        fb::Transaction tr(db);
        tr.setReadOnly(true);
        tr.start();
        fb::Query q(tr);
        q.setSql(QStringLiteral("SELECT COUNT(*) FROM RDB$DATABASE WHERE CURRENT_USER = 'SYSDBA' "
                                "OR CURRENT_ROLE = 'RDB$ADMIN' OR CURRENT_USER = (SELECT RDB$OWNER_NAME "
                                "FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'RDB$DATABASE')"));
        q.open();
        const bool all = q.field(0).asInt() > 0;
        q.close();
        tr.commit();
        return all;
    }

    // The active transactions of other attachments than the readers', in a
    // transaction of its own (each transaction takes one picture of the
    // monitoring tables, at its first look).
    TransactionsSeen look()
    {
        fb::Transaction tr(m_readers.front()->db);
        tr.setReadOnly(true);
        tr.start();
        fb::Query q(tr);
        q.setSql(QStringLiteral(
            "SELECT T.MON$TRANSACTION_ID, T.MON$ATTACHMENT_ID, CURRENT_TRANSACTION, "
            "COALESCE(R.MON$RECORD_INSERTS, 0) + COALESCE(R.MON$RECORD_UPDATES, 0) "
            "+ COALESCE(R.MON$RECORD_DELETES, 0) "
            "FROM MON$TRANSACTIONS T LEFT JOIN MON$RECORD_STATS R ON R.MON$STAT_ID = T.MON$STAT_ID"));
        TransactionsSeen seen;
        for (q.open(); !q.eof(); q.next()) {
            seen.self = q.field(2).asInt64();
            if (std::find(m_attachments.begin(), m_attachments.end(), q.field(1).asInt64()) != m_attachments.end())
                continue;
            seen.active.push_back(q.field(0).asInt64());
            if (q.field(3).asInt64() > 0)
                seen.othersHaveChanges = true;
        }
        q.close();
        tr.commit();
        std::sort(seen.active.begin(), seen.active.end());
        return seen;
    }

    // Whether the snapshots started between the two looks see the same
    // data: every other transaction active at the first look is still active
    // at the second, and every number handed out between the two looks
    // belongs to a reader (their attachments are left out of the looks) or
    // a transaction still active (the lead among them). A transaction that
    // ended before the first look ended before every start; one still active
    // at the second is seen by none of them.
    bool agree(const TransactionsSeen &before, const TransactionsSeen &after) const
    {
        for (std::int64_t id : before.active) {
            if (!std::binary_search(after.active.begin(), after.active.end(), id))
                return false;
        }
        std::int64_t accounted = std::int64_t(m_readers.size());
        for (std::int64_t id : after.active) {
            if (id > before.self && id < after.self)
                ++accounted;
        }
        return after.self - before.self - 1 == accounted;
    }

    std::vector<std::unique_ptr<Reader>> m_readers;
    std::vector<std::int64_t> m_attachments;
    std::vector<RecRange> m_ranges;
};

// One read of the journal, with the snapshot lead of the caller: the
// constructor starts lead, and with it the readers of the parts when the
// journal is large enough; otherwise lead alone reads it.
class TJournalRead {
public:
    TJournalRead(TDM &dm, fb::Transaction &lead, bool readsJournal) : m_lead(lead)
    {
        m_inParts = readsJournal && m_parallel.begin(dm, lead);
        if (!lead.inTransaction())
            lead.start();
    }

    TSiwakeJournal read(const ReadScope &scope, qint64 &lines, const TSiwakeSyuukeiProgress &progress)
    {
        TSiwakeJournalReader reader;
        reader.readAccounts(m_lead);
        TSiwakeJournal journal;
        if (m_inParts) {
            journal = m_parallel.read(reader, scope, lines, progress);
        } else {
            std::vector<TSiwakeJournalReader::Local> locals(1);
            reader.readRange(locals.front(), m_lead, scope, RecRange(), lineCounter(lines, progress));
            journal = reader.take(locals, 1);
        }
        lastReaders = journal.readers();
        qCDebug(lcSiwakeSyuukei) << "journal read:" << lines << "lines," << journal.size() << "groups,"
                                 << journal.readers() << "readers";
        return journal;
    }

private:
    fb::Transaction &m_lead;
    TParallelJournalRead m_parallel;
    bool m_inParts = false;
};

} // namespace

TSiwakeReadParallelism SetSiwakeReadParallelism(TSiwakeReadParallelism p)
{
    return std::exchange(parallelism(), p);
}

std::function<void()> SetSiwakeReadStartHook(std::function<void()> hook)
{
    return std::exchange(readStartHook(), std::move(hook));
}

int LastSiwakeJournalReaders()
{
    return lastReaders;
}

QString SiwakeJournalLinesSql(bool byFacility)
{
    return QStringLiteral("SELECT S.HIZUKE,S.TAISHAKU,S.KCODE,S.TAXCODE,S.TAXDC,S.NUK,S.ZEI,S.RIT,S.AUTCALCU,"
                          "S.R_KCODE,S.REC,S.OLDRATE,IIF(S.SWKREC IS NULL, NULL, S.LINKKUB)")
           + (byFacility ? QStringLiteral(",S.SCODE") : QString()) + kNl + QStringLiteral("FROM SIWAKE S") + kNl
           + QStringLiteral("WHERE S.DELFLG = 0");
}

QString Siwake2RunCheckSql()
{
    return QStringLiteral("SELECT COUNT(*), MIN(REC), MAX(REC), MIN(COALESCE(LINKKUB, 0)), "
                          "MAX(COALESCE(LINKKUB, 0)) FROM SIWAKE2");
}

const TSiwakeJournal &ReadSiwakeJournal(TDM &dm, TDateTime kaisi, TDateTime owari, const QString &scode,
                                        TSiwakeRowCache &cache, const TSiwakeSyuukeiProgress &progress)
{
    const QString facility = facilityOf(scode);
    if (const TSiwakeJournal *kept = cache.rowsFor(kaisi, owari, facility))
        return *kept;
    fb::Transaction tr(dm.IBDatabaseDAT, fb::TransactionKind::Snapshot);
    tr.setReadOnly(true);
    qint64 lines = 0;
    TSiwakeJournal journal = TJournalRead(dm, tr, true).read(scopeOf(kaisi, owari, facility), lines, progress);
    tr.commit();
    cache.keep(kaisi, owari, facility, std::move(journal));
    return *cache.rowsFor(kaisi, owari, facility);
}

TSiwakeSyuukeiResult ReadSiwakeSyuukei(TTaxRunContext &ctx, TDM &dm, const TSiwakeSyuukeiProgress &progress,
                                       TSiwakeRowCache *cache)
{
    RunningGuard guard;
    TSiwakeSyuukei syuukei(ctx);
    syuukei.begin();

    const TTAXPAR &tp = ctx.TaxPar;
    const QString scode = facilityOf(tp.SCODE);
    qint64 lines = 0;
    const TSiwakeJournal *kept = cache ? cache->rowsFor(tp.KAISI, tp.OWARI, scode) : nullptr;

    // A snapshot of its own: the refund tables, the worksheets and the
    // journal are read as of one moment (the journal's readers start with
    // it), and nothing the caller has pending on the data module's
    // transactions is committed or rolled back here. (A journal kept from an
    // earlier pass of the same run was read in that pass's snapshot.)
    fb::Transaction tr(dm.IBDatabaseDAT, fb::TransactionKind::Snapshot);
    tr.setReadOnly(true);
    TJournalRead journal(dm, tr, !kept);

    ReadKanpuSinkoku(ctx, tr);
    ReadTokureiKeisan(ctx, tr);

    TSiwakeJournal read;
    if (kept) {
        // Progress stays by journal line: a group reports each of its lines.
        const std::function<void()> line = lineCounter(lines, progress);
        kept->forEach([&](const TSiwakeRec &row) {
            for (qint64 i = 0; i < row.LINES; ++i)
                line();
        });
    } else {
        read = journal.read(scopeOf(tp.KAISI, tp.OWARI, scode), lines, progress);
        kept = &read;
    }
    tr.commit();
    kept->forEach([&](const TSiwakeRec &row) { syuukei.add(row); });
    if (kept == &read && cache)
        cache->keep(tp.KAISI, tp.OWARI, scode, std::move(read));

    TSiwakeSyuukeiResult result = syuukei.finish();
    result.linesRead = lines;
    return result;
}

bool IsSiwakeSyuukeiRunning()
{
    return running;
}
