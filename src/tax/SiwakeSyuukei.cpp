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
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

Q_LOGGING_CATEGORY(lcSiwakeSyuukei, "tv.tax.syuukei")

namespace {

const QString kContext = QStringLiteral("ReadSiwakeSyuukei");
const QString kNl = QStringLiteral("\n");

// What overflowed, for the user: the tax code and rate whose amounts no
// longer fit a currency value.
QString sumOverflowText(int taxCode, Currency rate)
{
    return QStringLiteral("消費税コード%1（税率%2%）の仕訳の金額の合計が、計算できる範囲を超えています。")
        .arg(taxCode)
        .arg(rate.toString());
}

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
        // Name the column at fault: the line's own side first, else the
        // debit/credit kind of its tax code.
        const bool sideKnown = line.TAISHAKU == 1 || line.TAISHAKU == 2;
        const QString fault = sideKnown ? QStringLiteral("TAXDC=%1").arg(line.TAXDC)
                                        : QStringLiteral("TAISHAKU=%1").arg(line.TAISHAKU);
        QStringList &kinds = m_unknownDcKinds[line.TAXCODE];
        if (!kinds.contains(fault))
            kinds.append(fault);
    }

    if (sign != 0) try {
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
    } catch (const ECurrencyOverflow &e) {
        throw ETaxPassError(TaxPassFailureText(sumOverflowText(line.TAXCODE, line.RIT), QString::fromUtf8(e.what())),
                            kContext);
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
        rec.ZEIRITUNO = k.zeirituno;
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

} // namespace

// SIWAKE2 as the journal read joins it: which line numbers have a row and
// its link kind, as runs of consecutive numbers with one link kind. Its size
// follows the runs, not the lines.
class TSiwake2Runs {
public:
    // The database walks SIWAKE2 by its key and hands over only where a run
    // ends, so a table of a million rows with one link kind is one row.
    void read(fb::Transaction &tr)
    {
        fb::Query q(tr);
        q.setParamCheck(false);
        q.setSql(QStringLiteral(
            "EXECUTE BLOCK RETURNS (FIRSTREC INTEGER, LASTREC INTEGER, LINKKUB INTEGER) AS\n"
            "DECLARE R INTEGER;\n"
            "DECLARE L INTEGER;\n"
            "BEGIN\n"
            "  FOR SELECT REC, COALESCE(LINKKUB, 0) FROM SIWAKE2 ORDER BY REC INTO :R, :L DO\n"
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
            "END"));
        m_runs.clear();
        for (q.open(); !q.eof(); q.next())
            m_runs.push_back({q.field(0).asInt(), q.field(1).asInt(), q.field(2).asInt()});
        q.close();
        m_hit = 0;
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

// Reads the period's lines in one pass and sums them into a TSiwakeJournal.
// The database only scans: SIWAKE of the period once, SIWAKE2 and the account
// master once each; the joins and the facility filter are done here, so no
// line is looked up by key and nothing is sorted.
class TSiwakeJournalReader {
public:
    TSiwakeJournalReader(fb::Transaction &tr) : m_tr(tr) {}

    TSiwakeJournal read(TDateTime kaisi, TDateTime owari, const QString &scode, const std::function<void()> &onLine)
    {
        readAccounts();
        readSiwake2();
        const bool byFacility = !scode.trimmed().isEmpty();
        const QByteArray facility = scode.toUtf8();
        const QByteArrayView facilityKey = withoutTrailingBlanks(facility);

        fb::Query q(m_tr);
        q.setSql(QStringLiteral("SELECT S.HIZUKE,S.TAISHAKU,S.KCODE,S.TAXCODE,S.TAXDC,S.NUK,S.ZEI,S.RIT,S.AUTCALCU,"
                                "S.ZEIRITUNO,S.R_KCODE,S.REC,S.OLDRATE,S.SCODE")
                 + kNl + QStringLiteral("FROM SIWAKE S") + kNl + QStringLiteral("WHERE (S.DELFLG=0)") + kNl
                 + QStringLiteral("AND (S.HIZUKE>=:DT1) AND (S.HIZUKE<=:DT2)"));
        q.paramByName(QStringLiteral("DT1")).setDate(kaisi.toDate());
        q.paramByName(QStringLiteral("DT2")).setDate(owari.toDate());

        std::unordered_map<TSiwakeJournal::Key, std::uint32_t, KeyHash> index;
        for (q.open(); !q.eof(); q.next()) {
            TSiwakeJournal::Key key;
            key.taishaku = q.field(1).asInt();
            key.taxcode = q.field(3).asInt();
            key.oldrate = q.field(12).asInt();
            // Taxable imports at the old rates, over every facility and
            // whatever the joins keep.
            if (key.taishaku == 1 && (key.oldrate == 1 || key.oldrate == 2) && IsOldRateYunyuZeiCode(key.taxcode))
                ++m_journal.m_oldRateImports;

            if (byFacility) {
                const fb::Field f = q.field(13);
                if (f.isNull())
                    continue;
                QByteArrayView bytes;
                QByteArray copy;
                if (!f.textBytes(bytes)) {
                    copy = f.asString().toUtf8();
                    bytes = copy;
                }
                if (withoutTrailingBlanks(bytes) != facilityKey)
                    continue;
            }
            key.kcode = textId(q.field(2));
            // The inner joins with the account master and SIWAKE2: a line
            // without either is no line of the journal read.
            key.account = key.kcode < 0 ? -1 : accountOf(key.kcode);
            if (key.account < 0 || !m_siwake2.find(q.field(11).asInt(), key.linkkbn))
                continue;
            key.hizuke = q.field(0).asDateTime().value();
            key.taxdc = q.field(4).asInt();
            const Currency nuk = q.field(5).asCurrency();
            const Currency zei = q.field(6).asCurrency();
            key.rit = q.field(7).asCurrency().raw();
            key.autcalcu = q.field(8).asInt();
            key.zeirituno = q.field(9).asInt();
            key.rkcode = textId(q.field(10));
            if (key.rkcode < 0)
                key.rkcode = textId(QByteArrayView());
            key.zeiari = zei.isZero() ? 0 : 1;

            const auto [it, fresh] = index.try_emplace(key, std::uint32_t(m_journal.m_groups.size()));
            if (fresh)
                m_journal.m_groups.push_back({key, Currency(), Currency(), 0});
            TSiwakeJournal::Group &g = m_journal.m_groups[it->second];
            try {
                g.nuk += nuk;
                g.zei += zei;
            } catch (const ECurrencyOverflow &e) {
                throw ETaxPassError(TaxPassFailureText(sumOverflowText(key.taxcode, Currency::fromRaw(key.rit)),
                                                       QString::fromUtf8(e.what())),
                                    kContext);
            }
            ++g.lines;
            onLine();
        }
        q.close();
        m_journal.m_groups.shrink_to_fit();
        return std::move(m_journal);
    }

private:
    struct KeyHash {
        std::size_t operator()(const TSiwakeJournal::Key &k) const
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
    };

    void readSiwake2() { m_siwake2.read(m_tr); }

    // The whole master is small; the journal refers to it by code.
    void readAccounts()
    {
        fb::Query q(m_tr);
        q.setSql(QStringLiteral("SELECT KCODE,GROUPM0,BLDAC,DAC FROM KAMOKUMST"));
        for (q.open(); !q.eof(); q.next()) {
            const QByteArray code = q.field(0).asString().toUtf8();
            m_masterCodes.emplace(std::string(view(withoutTrailingBlanks(code))), int(m_journal.m_accounts.size()));
            m_journal.m_accounts.push_back({q.field(1).asString(), q.field(2).asInt(), q.field(3).asInt()});
        }
        q.close();
    }

    // The id of a text field's value, -1 for NULL.
    std::int32_t textId(const fb::Field &f)
    {
        if (f.isNull())
            return -1;
        QByteArrayView bytes;
        if (f.textBytes(bytes))
            return textId(bytes);
        const QByteArray copy = f.asString().toUtf8();
        return textId(QByteArrayView(copy));
    }

    std::int32_t textId(QByteArrayView bytes)
    {
        const auto it = m_textIds.find(view(bytes));
        if (it != m_textIds.end())
            return it->second;
        const std::int32_t id = std::int32_t(m_journal.m_texts.size());
        m_journal.m_texts.push_back(QString::fromUtf8(bytes));
        m_textAccounts.push_back(Unresolved);
        m_textIds.emplace(std::string(view(bytes)), id);
        return id;
    }

    std::int32_t accountOf(std::int32_t textId)
    {
        std::int32_t &account = m_textAccounts[size_t(textId)];
        if (account == Unresolved) {
            const QByteArray code = m_journal.m_texts[size_t(textId)].toUtf8();
            const auto it = m_masterCodes.find(view(withoutTrailingBlanks(code)));
            account = it == m_masterCodes.end() ? -1 : it->second;
        }
        return account;
    }

    static constexpr std::int32_t Unresolved = -2;
    fb::Transaction &m_tr;
    TSiwakeJournal m_journal;
    TSiwake2Runs m_siwake2;
    std::unordered_map<std::string, std::int32_t, BytesHash, std::equal_to<>> m_textIds;
    std::vector<std::int32_t> m_textAccounts;
    std::unordered_map<std::string, int, BytesHash, std::equal_to<>> m_masterCodes;
};

namespace {

QString facilityOf(const QString &scode)
{
    return scode.trimmed().isEmpty() ? QString() : scode;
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

} // namespace

const TSiwakeJournal &ReadSiwakeJournal(TDM &dm, TDateTime kaisi, TDateTime owari, const QString &scode,
                                        TSiwakeRowCache &cache, const TSiwakeSyuukeiProgress &progress)
{
    const QString facility = facilityOf(scode);
    if (const TSiwakeJournal *kept = cache.rowsFor(kaisi, owari, facility))
        return *kept;
    fb::Transaction tr(dm.IBDatabaseDAT, fb::TransactionKind::Snapshot);
    tr.setReadOnly(true);
    tr.start();
    qint64 lines = 0;
    TSiwakeJournal journal = TSiwakeJournalReader(tr).read(kaisi, owari, facility, lineCounter(lines, progress));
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

    // A snapshot of its own: the refund tables, the worksheets and the
    // journal are read as of one moment, and nothing the caller has pending
    // on the data module's transactions is committed or rolled back here.
    // (A journal kept from an earlier pass of the same run was read in that
    // pass's snapshot.)
    fb::Transaction tr(dm.IBDatabaseDAT, fb::TransactionKind::Snapshot);
    tr.setReadOnly(true);
    tr.start();

    ReadKanpuSinkoku(ctx, tr);
    ReadTokureiKeisan(ctx, tr);

    const TTAXPAR &tp = ctx.TaxPar;
    const QString scode = facilityOf(tp.SCODE);
    qint64 lines = 0;
    const std::function<void()> line = lineCounter(lines, progress);

    const TSiwakeJournal *kept = cache ? cache->rowsFor(tp.KAISI, tp.OWARI, scode) : nullptr;
    TSiwakeJournal read;
    if (kept) {
        // Progress stays by journal line: a group reports each of its lines.
        kept->forEach([&](const TSiwakeRec &row) {
            for (qint64 i = 0; i < row.LINES; ++i)
                line();
        });
    } else {
        read = TSiwakeJournalReader(tr).read(tp.KAISI, tp.OWARI, scode, line);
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
