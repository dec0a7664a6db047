/*
 * Adds prior-year and budget rows to a work array whose account lines already exist. Each row is
 * matched to a line, and in the layout with paperKbn 0 also to a breakdown entry, before its
 * amounts are added; running the budget reader twice would therefore double the line budgets.
 * Month cells lie on one axis: the current year starts at 1, the prior year at -15 and the year
 * before that at -31, so the balance arrays must accept negative indexes. The Medical and Standard
 * functions share the same bodies and differ in the first line searched and a few rules.
 */
#include "trialbalance/ZenkiYosanRows.h"

#include "foundation/AccountingPeriod.h"
#include "trialbalance/KGroupCodeTable.h"

#include <string>

namespace {

// 0 can stand for no match because the search starts behind the total lines, so no hit ever has
// that index.
int findKamoku(const TBalanceRecs &lines, int first, const QString &code)
{
    for (int i = first; i < lines.size(); ++i)
        if (lines.at(i).KAMOKU.KCODE == code)
            return i;
    return 0;
}

// The group code alone does not decide: WSUBREC must agree as well, so lines of one group are told
// apart by their sub-record.
int findGroup(const TBalanceRecs &lines, int first, const QString &kgroup, int subrec, bool byR)
{
    for (int i = first; i < lines.size(); ++i) {
        const TBALANCE &l = lines.at(i);
        if ((byR ? l.KAMOKU.GROUPR2 : l.KAMOKU.GROUPM2) == kgroup && l.WSUBREC == subrec)
            return i;
    }
    return 0;
}

int findHojo(const TBalanceRecs &lines, int line, const QString &hcode)
{
    if (line < 0 || line >= lines.size())
        throw std::out_of_range("trial-balance line " + std::to_string(line) + " outside the work array");
    const TBALANCE &l = lines.at(line);
    for (int k = 0; k < l.HOJOUTIWAKE.size(); ++k)
        if (l.HOJOUTIWAKE.at(k).HCODE == hcode)
            return k;
    return -1;
}

TBALANCE &zenkiLineAt(TBalanceRecs &lines, int i)
{
    if (i < 0 || i >= lines.size())
        throw std::out_of_range("trial-balance line " + std::to_string(i) + " outside the work array");
    return lines[i];
}

// Pads the number to two digits, so col("ZAN", 1) is ZAN01 and col("ZAN", 16) is ZAN16.
QString col(const char *prefix, int c)
{
    return QString::fromLatin1(prefix) + QString::asprintf("%2.2d", c);
}

// Result of a row's look-up. An entry of -1 means that amounts go to the line alone.
struct TLocated {
    int line = 0;
    int entry = -1;
};

TLocated locate(TZenkiReadContext &ctx, TSisanhyoRowSource &rows, bool medical)
{
    TLocated at;
    const int first = medical ? KGroupLineCount_Medical : KGroupLineCount;
    if (ctx.paperKbn == 0) {
        at.line = findKamoku(ctx.lines, first, rows.asString(QStringLiteral("KCODE")));
        at.entry = findHojo(ctx.lines, at.line, rows.asString(QStringLiteral("HCODE")));
    } else {
        // In the group layout entry stays -1, so breakdowns are left alone; categories 2 and 4 are
        // matched on GROUPR2 instead of GROUPM2.
        const bool byR = medical && (ctx.jigyoKbn == 2 || ctx.jigyoKbn == 4);
        at.line = findGroup(ctx.lines, first, rows.asString(QStringLiteral("KGROUP")),
                            rows.asInt(QStringLiteral("SUBREC")), byR);
    }
    return at;
}

void shortYears(TZenkiReadContext &ctx)
{
    const TACCINF &acc = ctx.acc;
    // A year start that is not recorded is taken as twelve months before the start of the year
    // after it, so d1 must be known before d2.
    const TDateTime d1 = !acc.zKISHU.isZero() ? acc.zKISHU : IncMonthKeepDay(-12, acc.KISHU);
    const TDateTime d2 = !acc.zzKISHU.isZero() ? acc.zzKISHU : IncMonthKeepDay(-12, d1);
    auto shorten = [&](int c, int offset) {
        // offset -16 for the prior year, -32 for the year before last
        if (c <= 0 || c >= 16)
            return;
        for (TBALANCE &l : ctx.lines) {
            // Example for the prior year with c = 10: cells -6 to -1 are zeroed, and the movement
            // of cell 0 becomes its balance less that of cell -7, the last month kept. Breakdown
            // entries are not changed.
            for (int p = c + offset; p <= offset + 15; ++p) {
                l.TZANDAKA[p] = Currency();
                l.EZANDAKA[p] = Currency();
            }
            l.EZANDAKA[offset + 16] = l.TZANDAKA[offset + 16] - l.TZANDAKA[c + offset - 1];
        }
    };
    shorten(GetSimeKikanNo(acc.SIME, d2, d1), -32);
    shorten(GetSimeKikanNo(acc.SIME, d1, acc.KISHU), -16);
}

void readZenki(TZenkiReadContext &ctx, TSisanhyoRowSource &rows, bool medical)
{
    rows.open();
    // The opening balance is rebuilt from the rows of year 0 below, so the value from the earlier
    // read has to go first.
    if (ctx.acc.KAISINO > 1)
        for (TBALANCE &l : ctx.lines)
            l.TOUKI_KISHU = Currency();
    for (; !rows.eof(); rows.next()) {
        const TLocated at = locate(ctx, rows, medical);
        TBALANCE &l = zenkiLineAt(ctx.lines, at.line);
        THOJOUTIWAKE *e = at.entry >= 0 ? &l.HOJOUTIWAKE[at.entry] : nullptr;
        const int nendo = rows.asInt(QStringLiteral("NENDO"));
        const Currency kishu = rows.asCurrency(QStringLiteral("KISHU"));
        Currency z[17];
        for (int m = 1; m <= 16; ++m)
            z[m] = rows.asCurrency(col("ZAN", m));
        int k0 = 0, n = 0;
        switch (nendo) {
        // Year 0 fills just the cells before the opening month. When n comes out below 1 no month
        // is touched, but the opening balance is still added.
        case 0:
            k0 = 1;
            n = MonthIdxToKikanNo(ctx.acc.KAISINO - 1) - 1;
            l.TOUKI_KISHU += kishu;
            if (e)
                e->TOUKI_KISHU = kishu;
            break;
        case 1:
            // k0 and n span one year: year 1 covers cells -15 to 0 and year 2 cells -31 to -16,
            // with its opening balance in -32.
            k0 = -15;
            n = 16;
            break;
        case 2:
            k0 = -31;
            n = 16;
            l.TZANDAKA[-32] += kishu;
            break;
        default:
            throw std::out_of_range("prior-year row of year " + std::to_string(nendo));
        }
        // The line sums the rows that fall on it, while an entry takes the value of its own row.
        l.KAISIZAN_A[nendo] += kishu;
        if (e)
            e->KAISIZAN_A[nendo] = kishu;
        for (int m = 1; m <= n; ++m) {
            const int k = k0 + m - 1;
            // The first cell takes in the opening balance and the others build on it. On an empty
            // line, an opening of 100 with movements 20 and 5 gives balances 120 and 125.
            if (m == 1) {
                l.TZANDAKA[k] += kishu + z[1];
                if (medical && l.KAMOKU.KCODE == QLatin1String("9301"))
                    l.EZANDAKA[k] += z[1] + kishu;
                else
                    l.EZANDAKA[k] += z[1];
                if (e) {
                    if (nendo == 2)
                        e->TZANDAKA[-32] += kishu;
                    e->TZANDAKA[k] += kishu + z[1];
                    e->EZANDAKA[k] += z[1];
                }
            } else {
                l.EZANDAKA[k] += z[m];
                // Assigned, not added: the previous cell and the movement already contain the
                // earlier rows of this line, and adding would count them twice.
                l.TZANDAKA[k] = l.TZANDAKA[k - 1] + l.EZANDAKA[k];
                if (e) {
                    e->EZANDAKA[k] += z[m];
                    e->TZANDAKA[k] = e->TZANDAKA[k - 1] + e->EZANDAKA[k];
                }
            }
        }
    }
    rows.close();
    // Needs the finished balances of the lines, so it cannot move into the loop.
    shortYears(ctx);
}

// Adds actual i to cell j. When the two differ, the amount counts only while cell j has flag 0:
// with flag 0 in cell 3, amounts 50 and 7 of cells 3 and 4 give 57; with flag 1 the cell stays at
// 50.
template <typename L>
void addJisseki(L &t, int i, int j, Currency jv, int fv)
{
    if (i == j || t.PROJISSEKIKBN[j] == 0) {
        t.PROJISSEKI[j] += jv;
        t.PROJISSEKIKBN[j] += fv;
    }
}

void readYosan(TZenkiReadContext &ctx, TSisanhyoRowSource &rows, bool medical)
{
    for (rows.open(); !rows.eof(); rows.next()) {
        const TLocated at = locate(ctx, rows, medical);
        TBALANCE &l = zenkiLineAt(ctx.lines, at.line);
        THOJOUTIWAKE *e = at.entry >= 0 ? &l.HOJOUTIWAKE[at.entry] : nullptr;
        Currency y1[16], y2[16], y3[16];
        for (int i = 1; i <= 15; ++i) {
            y1[i] = rows.asCurrency(col("YOSAN", i));
            l.YOSAN[i] += y1[i];
            // A medical entry is overwritten by its row, a standard entry sums the rows; the line
            // above sums in both layouts.
            if (e)
                e->YOSAN[i] = medical ? y1[i] : e->YOSAN[i] + y1[i];
        }
        if (ctx.paperKbn != 0)
            continue;
        for (int i = 1; i <= 15; ++i) {
            y2[i] = rows.asCurrency(col("YOSAN2", i));
            y3[i] = rows.asCurrency(col("YOSAN3", i));
            l.PROYOSAN[0][i] += y1[i];
            l.PROYOSAN[1][i] += y2[i];
            l.PROYOSAN[2][i] += y3[i];
            if (e) {
                e->PROYOSAN[0][i] += y1[i];
                e->PROYOSAN[1][i] += y2[i];
                e->PROYOSAN[2][i] += y3[i];
            }
        }
        for (int i = 1; i <= 16; ++i) {
            // Cells 4, 8, 12 and 16 are folded into the cell before them. Going upward matters,
            // because addJisseki must see the flag of cell 3 before it decides on cell 4.
            const int j = (i == 4 || i == 8 || i == 12 || i == 16) ? i - 1 : i;
            const Currency jv = rows.asCurrency(col("JISSEKI", i));
            const int fv = rows.asInt(col("JKUBUN", i));
            addJisseki(l, i, j, jv, fv);
            if (e)
                addJisseki(*e, i, j, jv, fv);
        }
    }
    rows.close();
}

} // namespace

int FindKamokuLine_Medical(const TBalanceRecs &lines, const QString &AKCode)
{
    return findKamoku(lines, KGroupLineCount_Medical, AKCode);
}

int FindKamokuLine_Standard(const TBalanceRecs &lines, const QString &AKCode)
{
    return findKamoku(lines, KGroupLineCount, AKCode);
}

int FindGroupLine_Medical(const TBalanceRecs &lines, const QString &AKGroup, int ASubRec, int AJigyoKbn)
{
    return findGroup(lines, KGroupLineCount_Medical, AKGroup, ASubRec, AJigyoKbn == 2 || AJigyoKbn == 4);
}

int FindGroupLine_Standard(const TBalanceRecs &lines, const QString &AKGroup, int ASubRec)
{
    return findGroup(lines, KGroupLineCount, AKGroup, ASubRec, false);
}

int FindHojoIndex_Medical(const TBalanceRecs &lines, int ALine, const QString &AHCode)
{
    return findHojo(lines, ALine, AHCode);
}

int FindHojoIndex_Standard(const TBalanceRecs &lines, int ALine, const QString &AHCode)
{
    return findHojo(lines, ALine, AHCode);
}

void ReadZenkiRows_Medical(TZenkiReadContext &ctx, TSisanhyoRowSource &rows)
{
    readZenki(ctx, rows, true);
}

void ReadZenkiRows_Standard(TZenkiReadContext &ctx, TSisanhyoRowSource &rows)
{
    readZenki(ctx, rows, false);
}

void ReadYosanRows_Medical(TZenkiReadContext &ctx, TSisanhyoRowSource &rows)
{
    readYosan(ctx, rows, true);
}

void ReadYosanRows_Standard(TZenkiReadContext &ctx, TSisanhyoRowSource &rows)
{
    readYosan(ctx, rows, false);
}
