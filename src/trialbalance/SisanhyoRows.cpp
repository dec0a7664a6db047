/*
 * Turns the account rows of a trial balance statement into lines of a work array with period
 * balances and sort keys, and can then net two notes accounts into a third. Statements go through
 * a runner bound to one transaction, and rows come back through a forward-only source backed by a
 * query or by memory, so one reading loop serves both. The readers add to what a line already
 * holds, so a fresh read needs zeroed lines. Lines of the notes accounts noted while reading
 * travel in the read context to the netting, which runs after the last row because it changes
 * finished balances.
 */
#include "trialbalance/SisanhyoRows.h"

#include "foundation/TextUtils.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/fb/TransactionGuard.h"
#include "trialbalance/BalanceIndex.h"
#include "trialbalance/KGroupCodeTable.h"
#include "trialbalance/TableBalance.h"

#include <string>

// ------------------------------------------------------------------ errors and rows

ESisanhyoReadError::ESisanhyoReadError(const QString &text)
    : std::runtime_error(text.toStdString()), m_text(text)
{
}

TFbRowSource::TFbRowSource(fb::Query &query) : m_query(query) {}

// m_owned is declared before m_query, so it is filled first and the reference can bind to the
// query it holds. Swapping the two members in the class would bind the reference through a pointer
// that is not yet set.
TFbRowSource::TFbRowSource(std::unique_ptr<fb::Query> query) : m_owned(std::move(query)), m_query(*m_owned) {}

// Defined here because the header only forward-declares fb::Query, and destroying the unique_ptr
// needs the full type.
TFbRowSource::~TFbRowSource() = default;

void TFbRowSource::open()
{
    if (!m_query.isPrepared())
        m_query.prepare();
    m_query.open();
}

bool TFbRowSource::eof() const
{
    return m_query.eof();
}

void TFbRowSource::next()
{
    m_query.next();
}

void TFbRowSource::close()
{
    m_query.close();
}

QString TFbRowSource::asString(const QString &column)
{
    return m_query.fieldByName(column).asString();
}

int TFbRowSource::asInt(const QString &column)
{
    return m_query.fieldByName(column).asInt();
}

Currency TFbRowSource::asCurrency(const QString &column)
{
    return m_query.fieldByName(column).asCurrency();
}

TMemoryRowSource::TMemoryRowSource(QList<TMemoryRow> rows) : m_rows(std::move(rows))
{
    // Collects the column names of all rows in upper case before reading starts. With this set
    // value() can tell a column that is unknown to the whole statement from one that merely has no
    // entry in the current row.
    for (const TMemoryRow &r : m_rows)
        for (auto it = r.cbegin(); it != r.cend(); ++it)
            m_known.insert(it.key().toUpper(), true);
}

void TMemoryRowSource::open()
{
    m_open = true;
    m_pos = 0;
}

bool TMemoryRowSource::eof() const
{
    return !m_open || m_pos >= m_rows.size();
}

void TMemoryRowSource::next()
{
    if (!eof())
        ++m_pos;
}

void TMemoryRowSource::close()
{
    m_open = false;
}

QString TMemoryRowSource::value(const QString &column) const
{
    if (!m_known.contains(column.toUpper()))
        throw fb::Error::usage(QStringLiteral("Field %1 not found").arg(column));
    if (eof())
        throw fb::Error::usage(QStringLiteral("No current row for field %1").arg(column));
    const TMemoryRow &r = m_rows.at(m_pos);
    // The hash keys keep their own spelling, so a direct lookup would miss "kcode" for "KCODE";
    // the row is searched without regard to case instead.
    for (auto it = r.cbegin(); it != r.cend(); ++it)
        if (it.key().compare(column, Qt::CaseInsensitive) == 0)
            return it.value();
    return QString();
}

QString TMemoryRowSource::asString(const QString &column)
{
    return value(column);
}

int TMemoryRowSource::asInt(const QString &column)
{
    // Text that is no whole number, such as an empty cell or "12.5", gives 0 here without an
    // error, whereas asCurrency throws on text it cannot parse.
    return value(column).trimmed().toInt();
}

Currency TMemoryRowSource::asCurrency(const QString &column)
{
    const QString v = value(column).trimmed();
    if (v.isEmpty())
        return Currency();
    const auto c = Currency::parse(v);
    if (!c)
        throw fb::Error(fb::Error::ConversionError, -413, QStringLiteral("conversion error from string \"%1\"").arg(v));
    return *c;
}

// ------------------------------------------------------------------ runner

namespace {

// Binds by name and passes over names the statement does not contain, so one parameter list can
// serve statements that use only part of it. Only a QVariant of type int is bound as a number; a
// value of another type, for example a 64-bit integer, goes in as text.
void bindParams(fb::Query &q, const TSqlParams &params)
{
    for (const auto &[name, value] : params) {
        if (!q.hasParam(name))
            continue;
        if (value.typeId() == QMetaType::Int)
            q.paramByName(name).setInt(value.toInt());
        else
            q.paramByName(name).setString(value.toString());
    }
}

} // namespace

TFbSisanhyoRunner::TFbSisanhyoRunner(fb::Transaction &transaction, const TACCINF &accInf)
    : m_tr(transaction), m_acc(accInf)
{
}

void TFbSisanhyoRunner::startRead()
{
    // A snapshot keeps the view it had at its start, so a transaction left active would show the
    // next read old data. It is ended first, then a new one begins.
    if (m_tr.inTransaction())
        m_tr.commit();
    m_tr.start();
}

void TFbSisanhyoRunner::commit()
{
    if (m_tr.inTransaction())
        m_tr.commit();
}

void TFbSisanhyoRunner::rollback()
{
    fb::rollbackQuietly(m_tr);
}

std::unique_ptr<TSisanhyoRowSource> TFbSisanhyoRunner::select(const QString &sql, const TSqlParams &params)
{
    auto q = std::make_unique<fb::Query>(m_tr);
    q->setSql(sql);
    q->prepare();
    bindParams(*q, params);
    return std::make_unique<TFbRowSource>(std::move(q));
}

void TFbSisanhyoRunner::execute(const QString &sql, const TSqlParams &params)
{
    fb::Query q(m_tr);
    q.setSql(sql);
    bindParams(q, params);
    q.execute();
}

int TFbSisanhyoRunner::byTable(TBalanceRecs &lines, TBalanceSortRecs &sort, const TCalcSisanhyoSettingRec &setting)
{
    return GetSisanhyoByTable(lines, sort, setting, TTableCalcContext{m_tr, m_acc});
}

void TFbSisanhyoRunner::zenkiByTable(TBalanceRecs &lines, TBalanceSortRecs &sort,
                                     const TCalcSisanhyoSettingRec &setting)
{
    GetZenkiByTable(lines, sort, setting, TTableCalcContext{m_tr, m_acc});
}

// ------------------------------------------------------------------ readers

int MonthNoToKikanCount(int AMonthNo)
{
    // The cells of a year run month, month, month, quarter, four times over, so a month is
    // preceded by its earlier months and by one more cell for each full quarter. Month 2 gives 1 +
    // 0 = 1, month 4 gives 3 + 1 = 4 and month 12 gives 11 + 3 = 14. Month 1 has nothing before it
    // and shares the 0 with values out of range.
    if (AMonthNo < 2 || AMonthNo > 12)
        return 0;
    return (AMonthNo - 1) + (AMonthNo - 1) / 3;
}

namespace {

QString cellColumn(const char *prefix, int c)
{
    return QString::fromLatin1(prefix) + QString::asprintf("%2.2d", c);
}

// Adds the current row's opening and its debit and credit sums to a line or to a sub-account
// entry. Amounts are accumulated, not assigned, so what the target held before stays in them. The
// two copies of the opening are set afterwards and therefore carry the accumulated value.
template <typename L>
void addAmounts(L &l, TSisanhyoRowSource &rows)
{
    l.KAISIZAN += rows.asCurrency(QStringLiteral("KAISIZAN"));
    l.TOUKI_KISHU = l.KAISIZAN;
    l.KAISIZAN_A[0] = l.KAISIZAN;
    for (int c = 1; c <= 16; ++c) {
        l.KARSUM[c] += rows.asCurrency(cellColumn("KAR", c));
        l.KASSUM[c] += rows.asCurrency(cellColumn("KAS", c));
    }
}

// Cell 0 holds the opening; each later cell gets its own movement in EZANDAKA and the running
// balance in TZANDAKA. On a debit-side line an opening of 100 with debit 30 and credit 10 in cell
// 1 gives 20 and 120; on the other side it gives -20 and 80.
template <typename L>
void balances(L &l, int dac)
{
    l.EZANDAKA[0] = l.KAISIZAN;
    l.TZANDAKA[0] = l.KAISIZAN;
    for (int c = 1; c <= 16; ++c) {
        l.EZANDAKA[c] = debitSide(dac) ? l.KARSUM[c] - l.KASSUM[c] : l.KASSUM[c] - l.KARSUM[c];
        l.TZANDAKA[c] = l.TZANDAKA[c - 1] + l.EZANDAKA[c];
    }
}

void zeroEntry(THOJOUTIWAKE &e)
{
    e.KAISIZAN = Currency();
    e.KAISIZAN_A[0] = Currency();
    for (int c = -32; c <= 16; ++c) {
        e.KARSUM[c] = Currency();
        e.KASSUM[c] = Currency();
        e.EZANDAKA[c] = Currency();
        e.TZANDAKA[c] = Currency();
    }
}

void cutBreakdown(TBALANCE &l, int count)
{
    l.HOJONUM = qMax(count, 0);
    l.HOJOUTIWAKE.resize(l.HOJONUM);
}

// The sub-account rows that follow an account row (the current row is the
// first of them); leaves the rows on the next account row or at their end.
void readBreakdown(TBALANCE &l, int n, TSisanhyoRowSource &rows)
{
    if (l.HOJONUM == 0) {
        if (rows.eof()) {
            cutBreakdown(l, 0);
            return;
        }
        // The expected count leaves out the blank sub-account. When the rows begin with it, one
        // more entry is needed: a count of 3 with a blank first row makes 4 entries.
        if (TrimText(rows.asString(QStringLiteral("HCODE"))).isEmpty())
            ++n;
        l.HOJONUM = n;
        l.HOJOUTIWAKE.resize(n);
        for (THOJOUTIWAKE &e : l.HOJOUTIWAKE)
            zeroEntry(e);
    }
    for (int k = 0; k < l.HOJONUM; ++k) {
        if (rows.eof()) {
            // The rows ended inside the breakdown: keep what was read.
            cutBreakdown(l, k);
            return;
        }
        if (rows.asString(QStringLiteral("KCODE")) != l.KAMOKU.KCODE) {
            cutBreakdown(l, qMin(n - 1, l.HOJONUM));
            return;
        }
        THOJOUTIWAKE &e = l.HOJOUTIWAKE[k];
        e.HCODE = rows.asString(QStringLiteral("HCODE"));
        e.HNAME = rows.asString(QStringLiteral("HNAME"));
        addAmounts(e, rows);
        balances(e, l.KAMOKU.DAC);
        rows.next();
    }
}

void overflow(const TSisanhyoReadContext &ctx, TSisanhyoRowSource &rows)
{
    throw ESisanhyoReadError(QStringLiteral("試算表の行数 %1 を超える科目があります（科目コード %2）")
                                 .arg(ctx.lines.size())
                                 .arg(rows.asString(QStringLiteral("KCODE"))));
}

// Standard settlement statements: the earlier columns of kind 30 and the
// columns of the months before the data set's own books.
void settlementColumns(TSisanhyoReadContext &ctx, TBALANCE &l, TSisanhyoRowSource &rows)
{
    // Kind 30 fills cells -15 to 0 from ZANM15 down to ZANM00, with KISHU1 added once at the
    // start: KISHU1 100, ZANM15 20 and ZANM14 5 give balances of 120 and 125.
    if (ctx.balanceType == 30) {
        const Currency k1 = rows.asCurrency(QStringLiteral("KISHU1"));
        for (int c = -15; c <= 0; ++c) {
            const Currency v = rows.asCurrency(cellColumn("ZANM", -c));
            l.TZANDAKA[c] = c == -15 ? v + k1 : v + l.TZANDAKA[c - 1];
            l.EZANDAKA[c] = v;
        }
    }
    // Books that start after fiscal month 1 take the cells before that month from the ZANP
    // columns. A start in month 4 makes m 4, so cells 1 to 4 come from ZANP01 to ZANP04, with
    // KISHU0 added once in cell 1.
    if (ctx.acc.KAISINO > 1) {
        const int m = MonthNoToKikanCount(ctx.acc.KAISINO);
        const Currency k0 = rows.asCurrency(QStringLiteral("KISHU0"));
        l.KKousei = k0;
        for (int c = 1; c <= m; ++c) {
            const Currency v = rows.asCurrency(cellColumn("ZANP", c));
            l.TZANDAKA[c] = c == 1 ? v + k0 : v + l.TZANDAKA[c - 1];
            l.EZANDAKA[c] = v;
        }
    }
}

// Moves a line between groups 4100 and 7100 and between 6100 and 7200 by its MSTREC, with limits
// chosen by CODETYPE; a limit of 0 means no such move. Paired limits differ by one, so a line
// moved up is not moved back by the later tests: under code type 1 a 4100 line with 98 becomes
// 7100, and 98 < 98 is false.
void groupMoves(const TACCINF &acc, TKMKREC &k, int m)
{
    int up41 = 0, up61 = 0, down71 = 0, down72 = 0;
    switch (acc.CODETYPE) {
    case 1: up41 = 97; up61 = 97; down71 = 98; down72 = 98; break;
    case 2: up61 = 63; down72 = 64; break;
    case 4: up41 = 78; up61 = 78; down71 = 79; down72 = 79; break;
    default: return;
    }
    if (up41 && k.GROUPM1 == QLatin1String("4100") && m > up41)
        k.GROUPM1 = QStringLiteral("7100");
    if (up61 && k.GROUPM1 == QLatin1String("6100") && m > up61)
        k.GROUPM1 = QStringLiteral("7200");
    if (down71 && k.GROUPM1 == QLatin1String("7100") && m < down71)
        k.GROUPM1 = QStringLiteral("4100");
    if (down72 && k.GROUPM1 == QLatin1String("7200") && m < down72)
        k.GROUPM1 = QStringLiteral("6100");
}

// One turn of the loop handles one account: group codes, names, amounts, sort key, then the
// sub-account rows behind it. The order matters, because the balances need the DAC read before
// them and the key must be built after groupMoves may have changed GROUPM1.
int readRows(TSisanhyoReadContext &ctx, TSisanhyoRowSource &rows, bool medical, bool kessan)
{
    const int first = medical ? KGroupLineCount_Medical : KGroupLineCount;
    const int high = int(qMin(ctx.lines.size(), ctx.sort.size())) - 1;
    const int paper = ctx.paperKbn;
    rows.open();
    int i = first - 1;
    while (!rows.eof()) {
        if (!medical && rows.asString(QStringLiteral("GROUPM1")) == QLatin1String("9900")) {
            rows.next();
            continue;
        }
        ++i;
        if (i > high)
            overflow(ctx, rows);
        TBALANCE &l = lineAt(ctx.lines, i);
        TKMKREC &k = l.KAMOKU;
        if (!medical) {
            k.GROUPM1 = rows.asString(QStringLiteral("GROUPM1"));
            k.GROUPM2 = rows.asString(QStringLiteral("GROUPM2"));
        } else if (paper == 3 || paper == 4) {
            const QString g = rows.asString(QStringLiteral("GROUPM3"));
            k.GROUPM1 = k.GROUPM2 = k.GROUPR1 = k.GROUPR2 = g;
        } else if (ctx.jigyoKbn == 0 || ctx.jigyoKbn == 1 || ctx.jigyoKbn == 8 || ctx.jigyoKbn == 16
                   || ctx.jigyoKbn == 255) {
            k.GROUPM1 = k.GROUPR1 = rows.asString(QStringLiteral("GROUPM1"));
            k.GROUPM2 = k.GROUPR2 = rows.asString(QStringLiteral("GROUPM2"));
        } else if (ctx.jigyoKbn == 2 || ctx.jigyoKbn == 4) {
            k.GROUPM1 = k.GROUPR1 = rows.asString(QStringLiteral("GROUPR1"));
            k.GROUPM2 = k.GROUPR2 = rows.asString(QStringLiteral("GROUPR2"));
        }
        k.USERCODE = rows.asString(QStringLiteral("USERCODE"));
        k.KCODE = rows.asString(QStringLiteral("KCODE"));
        k.KNAME = rows.asString(QStringLiteral("KNAME"));
        k.BPFLG = rows.asString(QStringLiteral("BSPL"));
        k.DAC = rows.asInt(QStringLiteral("TAISHAKU"));
        if (medical && k.GROUPM1 == QLatin1String("3110") && !ctx.zaidanHojin
            && k.KNAME == QStringLiteral("資本金"))
            k.KNAME = ctx.kikinAri ? QStringLiteral("基金") : QStringLiteral("出資金");

        int n = 0;
        int subrec = 0;
        if (paper == 0) {
            n = rows.asInt(QStringLiteral("HOJCNT"));
        } else if (!medical ? (paper == 1 || paper == 2 || kessan) : (paper >= 1 && paper <= 4)) {
            l.WMSTREC = rows.asInt(QStringLiteral("MSTREC"));
            l.WSUBREC = rows.asInt(QStringLiteral("SUBREC"));
            if (!medical) {
                if (k.KCODE == ctx.acc.UKETORI_TEGATA)
                    ctx.uketoriLine = i;
                if (k.KCODE == ctx.acc.WARIBIKI_TEGATA)
                    ctx.waribikiLine = i;
                if (k.KCODE == ctx.acc.URAGAKI_TEGATA)
                    ctx.uragakiLine = i;
            }
        }
        if (!medical && paper != 0)
            subrec = rows.asInt(QStringLiteral("SUBREC"));

        addAmounts(l, rows);
        balances(l, k.DAC);
        // Runs after balances(), which writes cells 0 to 16 and would overwrite these columns.
        if (!medical && kessan)
            settlementColumns(ctx, l, rows);

        TQSORT &s = keyAt(ctx.sort, i);
        s.Rec = i;
        if (!medical) {
            if (paper == 4 && ctx.acc.DATATYPE == 2)
                groupMoves(ctx.acc, k, rows.asInt(QStringLiteral("MSTREC")));
            if (paper == 0) {
                const QString user = LeftJustify(k.USERCODE, 4, 0);
                if (k.GROUPM1 == QLatin1String("5300"))
                    s.Key = QStringLiteral("5881") + user;
                else
                    s.Key = (kessan ? k.GROUPM1 : k.GROUPM2) + user;
            } else if (paper == 4) {
                // groupMoves may have changed GROUPM1 but leaves GROUPM2 alone, so kind 4 has to
                // sort by the first. The number is padded so that text order equals number order:
                // 7 becomes 07 and stays ahead of 12.
                s.Key = k.GROUPM1 + QString::asprintf("%2.2d", subrec);
            } else {
                s.Key = k.GROUPM2 + QString::asprintf("%2.2d", subrec);
            }
        } else if (paper == 0) {
            s.Key = k.GROUPM1 + LeftJustify(k.USERCODE, 4, 0);
        } else if (paper >= 1 && paper <= 4) {
            s.Key = k.GROUPM2 + QString::asprintf("%2.2d", l.WSUBREC);
        }

        // Steps past the account row first, because readBreakdown expects to stand on the first
        // sub-account row. It stops on the next account row, so the loop needs no further step.
        rows.next();
        if (paper == 0 && n > 0)
            readBreakdown(l, n, rows);
    }
    rows.close();
    return i;
}

} // namespace

int ReadSisanhyoRows_Standard(TSisanhyoReadContext &ctx, TSisanhyoRowSource &rows, bool AKessan, bool AFindByKCode)
{
    ctx.uketoriLine = ctx.waribikiLine = ctx.uragakiLine = 0;
    const int last = readRows(ctx, rows, false, AKessan);
    if (AKessan || AFindByKCode)
        SosaiTegata(ctx, AKessan, AFindByKCode);
    return last;
}

int ReadSisanhyoRows_Medical(TSisanhyoReadContext &ctx, TSisanhyoRowSource &rows)
{
    return readRows(ctx, rows, true, false);
}

// ------------------------------------------------------------------ notes netting

void SosaiTegata(TSisanhyoReadContext &ctx, bool AKessan, bool AFindByKCode)
{
    if (!(AKessan || AFindByKCode) || ctx.acc.DATATYPE != 1 || ctx.tegataSosai != 1)
        return;
    if (ctx.uketoriLine == 0)
        ctx.uketoriLine = FindTokuteiKamokuLine(ctx, ctx.acc.UKETORI_TEGATA, AFindByKCode);
    if (ctx.waribikiLine == 0)
        ctx.waribikiLine = FindTokuteiKamokuLine(ctx, ctx.acc.WARIBIKI_TEGATA, AFindByKCode);
    if (ctx.uragakiLine == 0)
        ctx.uragakiLine = FindTokuteiKamokuLine(ctx, ctx.acc.URAGAKI_TEGATA, AFindByKCode);
    if (ctx.waribikiLine == ctx.uragakiLine)
        ctx.uragakiLine = 0;
    if (ctx.uketoriLine == 0)
        return;
    if (ctx.waribikiLine != 0)
        SosaiTegataLine(ctx.lines, ctx.sort, ctx.uketoriLine, ctx.waribikiLine, 48);
    if (ctx.uragakiLine != 0)
        SosaiTegataLine(ctx.lines, ctx.sort, ctx.uketoriLine, ctx.uragakiLine, 49);
}

int FindTokuteiKamokuLine(TSisanhyoReadContext &ctx, const QString &ACode, bool AFindByKCode)
{
    // An account the data set does not name would match every empty line.
    if (ACode.isEmpty())
        return 0;
    const int high = int(ctx.lines.size()) - 1;
    if (AFindByKCode) {
        for (int l = KGroupLineCount; l <= high; ++l)
            if (ctx.lines.at(l).KAMOKU.KCODE == ACode)
                return l;
        return 0;
    }
    // The lines of this layout are known by report line number, not by account code, so the code
    // is first translated to its EXT1_KS. An account that is absent or not in use gives 0.
    auto rows = ctx.runner.select(QStringLiteral("SELECT EXT1_KS FROM KAMOKUMST WHERE KCODE=:TOKUTEI AND USE>0 "),
                                  {{QStringLiteral("TOKUTEI"), ACode}});
    rows->open();
    if (rows->eof()) {
        rows->close();
        return 0;
    }
    const int ks = rows->asInt(QStringLiteral("EXT1_KS"));
    rows->close();
    for (int l = KGroupLineCount; l <= high; ++l)
        if (ctx.lines.at(l).WMSTREC == ks)
            return l;
    return 0;
}

// For each cell from -15 to 16 the note line's amounts go into the receiving line and, from cell 1
// on, into the fixed line before they are emptied. The cells must run upward, because each running
// balance of the receiving line builds on the cell before it, and cell 1 on the already netted
// cell 0.
void SosaiTegataLine(TBalanceRecs &lines, TBalanceSortRecs &sort, int ARecvLine, int ANoteLine, int AFixedLine)
{
    TBALANCE &a = lineAt(lines, ARecvLine);
    TBALANCE &b = lineAt(lines, ANoteLine);
    TBALANCE &c = lineAt(lines, AFixedLine);
    TQSORT &bKey = keyAt(sort, ANoteLine);
    c.KAMOKU.GROUPM1 = b.KAMOKU.GROUPM1;
    c.KAMOKU.GROUPM2 = b.KAMOKU.GROUPM2;
    c.KAMOKU.USERCODE = b.KAMOKU.USERCODE;
    c.KAMOKU.KCODE = b.KAMOKU.KCODE;
    c.KAMOKU.KNAME = b.KAMOKU.KNAME;
    c.KAMOKU.BPFLG = b.KAMOKU.BPFLG;
    c.KAMOKU.DAC = b.KAMOKU.DAC;
    c.KAISIZAN = b.KAISIZAN;
    a.KAISIZAN = b.KAMOKU.DAC == 3 ? a.KAISIZAN - b.KAISIZAN : a.KAISIZAN + b.KAISIZAN;
    const bool aDebit = debitSide(a.KAMOKU.DAC);
    for (int x = -15; x <= 16; ++x) {
        if (x <= 0) {
            if (aDebit) {
                a.TZANDAKA[x] -= b.TZANDAKA[x];
                a.EZANDAKA[x] -= b.EZANDAKA[x];
            } else {
                a.TZANDAKA[x] += b.TZANDAKA[x];
                a.EZANDAKA[x] += b.EZANDAKA[x];
            }
        } else {
            a.KARSUM[x] += b.KARSUM[x];
            a.KASSUM[x] += b.KASSUM[x];
            // Recomputed from the joined sums rather than from the two balances, so the receiving
            // line's own side decides the sign. Debit 100 + 20 and credit 30 + 50 give 40 on a
            // debit line.
            a.EZANDAKA[x] = aDebit ? a.KARSUM[x] - a.KASSUM[x] : a.KASSUM[x] - a.KARSUM[x];
            a.TZANDAKA[x] = a.TZANDAKA[x - 1] + a.EZANDAKA[x];
            c.KARSUM[x] = b.KARSUM[x];
            c.KASSUM[x] = b.KASSUM[x];
            c.EZANDAKA[x] = b.EZANDAKA[x];
            c.TZANDAKA[x] = b.TZANDAKA[x];
            b.KARSUM[x] = Currency();
            b.KASSUM[x] = Currency();
        }
        b.EZANDAKA[x] = Currency();
        b.TZANDAKA[x] = Currency();
    }
    b.KAISIZAN = Currency();
    bKey.Key = BalanceHiddenSortKey;
}
