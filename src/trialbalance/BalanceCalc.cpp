/*
 * Fills in the work figures of a trial balance held in one array: opening, debits, credits,
 * closing, share and prior-year amount. Account lines come first in time: their figures are
 * cleared, opened, summed over a range of period cells and closed. They are then gathered into the
 * total lines at the front of the array by comparing group codes, and fixed formulas turn those
 * gathered amounts into subtotals and results. The formulas overwrite the lines they read, so
 * their order is part of the calculation. The standard layout finds its totals through a table,
 * the medical one uses array positions directly. Result names and shares come after the formulas
 * because both depend on final closing amounts.
 */
#include "trialbalance/BalanceCalc.h"

#include "database/DataModule.h"
#include "foundation/AccountingPeriod.h"
#include "foundation/GlobalRecords.h"
#include "foundation/IBErrorProc.h"
#include "platform/fb/Query.h"
#include "platform/fb/TransactionGuard.h"
#include "trialbalance/BalanceIndex.h"
#include "trialbalance/GoukeiZandaka.h"
#include "trialbalance/KGroupCodeTable.h"

#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

THOJOUTIWAKE &entryAt(TBALANCE &line, int k)
{
    // HOJONUM and the container size are separate counts, and the loops in this code run to
    // HOJONUM. With HOJONUM 3 and two entries present, k = 2 throws here instead of reading past
    // the end.
    if (k < 0 || k >= line.HOJOUTIWAKE.size())
        throw std::out_of_range("sub-account entry " + std::to_string(k) + " of " + std::to_string(line.HOJONUM)
                                + " beyond the " + std::to_string(line.HOJOUTIWAKE.size()) + " present");
    return line.HOJOUTIWAKE[k];
}

// +1 for DAC 1 and 3, -1 for 2 and 4, 0 otherwise: how a line counts in a total.
int totalSign(int dac)
{
    if (dac == 1 || dac == 3)
        return 1;
    if (dac == 2 || dac == 4)
        return -1;
    return 0;
}

// A sign of 0 returns the amount unchanged. An account whose DAC is outside 1..4 therefore adds
// nothing to a total's opening or closing, although its debits and credits are still added.
Currency signedAdd(Currency to, Currency v, int sign)
{
    return sign > 0 ? to + v : (sign < 0 ? to - v : to);
}

void showPeriodMessage(int AStartNo, int AEndNo)
{
    ShowCommaMessage(QStringLiteral("期間番号は「1～16」です。 [%1-%2]").arg(AStartNo).arg(AEndNo), MsgType::Error);
}

// Codes 1..4 select blocks of four cells, and 5 and 6 the two halves of eight; code 3 gives 9..12.
// For other codes, such as -1, 0 and 7, the caller's range stays as passed in.
void kikanCells(int AKikan, int &AStartNo, int &AEndNo)
{
    static const int cells[6][2] = {{1, 4}, {5, 8}, {9, 12}, {13, 16}, {1, 8}, {9, 16}};
    if (AKikan >= 1 && AKikan <= 6) {
        AStartNo = cells[AKikan - 1][0];
        AEndNo = cells[AKikan - 1][1];
    }
}

// Steps shared by both layouts: clearing, openings, range sums, the
// prior-year figure (of the lines from `first`).
void clearWork(TBalanceRecs &B, bool clearCounts)
{
    for (TBALANCE &l : B) {
        l.WNUM1 = l.WNUM2 = l.WNUM3 = l.WNUM4 = l.WNUM5 = l.ZENKI = Currency();
        if (clearCounts)
            l.WCNT = 0;
        for (int k = 0; k < l.HOJONUM; ++k) {
            THOJOUTIWAKE &e = entryAt(l, k);
            e.WNUM1 = e.WNUM2 = e.WNUM3 = e.WNUM4 = Currency();
        }
    }
}

void accountFigures(TBALANCE &l, int ASyuukeiKbn, int AStartNo, int AEndNo, bool zenkiByBalance)
{
    const bool debit = debitSide(l.KAMOKU.DAC);
    auto carry = [debit](Currency &to, const TPeriodAmounts &kar, const TPeriodAmounts &kas, int c) {
        to = debit ? to + kar[c] - kas[c] : to + kas[c] - kar[c];
    };
    // Mode 1 starts from zero, so the closing shows the movement of the range alone. Otherwise the
    // stored opening is rolled forward through the cells before AStartNo: a debit-side account
    // opening at 100, with debits 50 and credits 30 in cells 1..4, opens at 120 when AStartNo is
    // 5.
    if (ASyuukeiKbn == 1) {
        l.WNUM1 = Currency();
        for (int k = 0; k < l.HOJONUM; ++k)
            entryAt(l, k).WNUM1 = Currency();
    } else {
        l.WNUM1 = l.KAISIZAN;
        for (int k = 0; k < l.HOJONUM; ++k)
            entryAt(l, k).WNUM1 = entryAt(l, k).KAISIZAN;
        // With AStartNo 1 this loop does not run, and the opening stays at KAISIZAN.
        for (int c = 1; c <= AStartNo - 1; ++c) {
            carry(l.WNUM1, l.KARSUM, l.KASSUM, c);
            for (int k = 0; k < l.HOJONUM; ++k) {
                THOJOUTIWAKE &e = entryAt(l, k);
                carry(e.WNUM1, e.KARSUM, e.KASSUM, c);
            }
        }
    }
    // These sums add to what is already there, so clearWork must have run first.
    for (int c = AStartNo; c <= AEndNo; ++c) {
        l.WNUM2 += l.KARSUM[c];
        l.WNUM3 += l.KASSUM[c];
        for (int k = 0; k < l.HOJONUM; ++k) {
            THOJOUTIWAKE &e = entryAt(l, k);
            e.WNUM2 += e.KARSUM[c];
            e.WNUM3 += e.KASSUM[c];
        }
    }
    // Prior-year amounts sit at index cell - 16, so cells 1..16 map to -15..0. Accounts not
    // flagged P take the single balance at the last cell. P accounts do so only with
    // zenkiByBalance; otherwise they add up the cells of the range, so that earlier cells stay
    // out.
    if (zenkiByBalance || l.KAMOKU.BPFLG != QLatin1String("P")) {
        l.ZENKI = l.TZANDAKA[AEndNo - 16];
    } else {
        Currency z;
        for (int c = AStartNo; c <= AEndNo; ++c)
            z += l.EZANDAKA[c - 16];
        l.ZENKI = z;
    }
}

// Closing balances of a line and its entries, and each entry's share of the line.
void closings(TBALANCE &l)
{
    const bool debit = debitSide(l.KAMOKU.DAC);
    // The opening must be final by now. A debit-side line with opening 120, debits 50 and credits
    // 20 closes at 150; on the credit side the same figures give 90.
    l.WNUM4 = debit ? l.WNUM1 + l.WNUM2 - l.WNUM3 : l.WNUM1 + l.WNUM3 - l.WNUM2;
    for (int k = 0; k < l.HOJONUM; ++k) {
        THOJOUTIWAKE &e = entryAt(l, k);
        e.WNUM4 = debit ? e.WNUM1 + e.WNUM2 - e.WNUM3 : e.WNUM1 + e.WNUM3 - e.WNUM2;
        // A line closing at zero gives its entries a zero share, which avoids dividing by zero.
        e.WNUM5 = l.WNUM4.isZero() ? Currency() : LimitKouseiHi_Standard(CalcHirituPercent(e.WNUM4, l.WNUM4));
    }
}

// The work figures of a line, for the fixed total-line formulas.
enum Fig { F1, F2, F3, F4, FZ };

// Returns a reference, so the same selector serves for reading a term and for writing a result. FZ
// leaves the switch and reaches the final return.
Currency &fig(TBALANCE &l, Fig f)
{
    switch (f) {
    case F1: return l.WNUM1;
    case F2: return l.WNUM2;
    case F3: return l.WNUM3;
    case F4: return l.WNUM4;
    case FZ: break;
    }
    return l.ZENKI;
}

using Terms = std::initializer_list<std::pair<int, int>>; // (sign, line)

// Starts from zero, so the old value of a destination line counts only if that line is listed
// among the terms.
Currency sumOf(TBalanceRecs &B, Fig f, Terms terms)
{
    Currency t;
    for (const auto &[sign, line] : terms)
        t = signedAdd(t, fig(lineAt(B, line), f), sign);
    return t;
}

// dst := terms on each of the figures given.
void sumAssign(TBalanceRecs &B, int dst, std::initializer_list<Fig> figs, Terms terms)
{
    Currency v[5];
    int i = 0;
    for (Fig f : figs)
        v[i++] = sumOf(B, f, terms);
    i = 0;
    TBALANCE &d = lineAt(B, dst);
    for (Fig f : figs)
        fig(d, f) = v[i++];
}

// dst's opening and closing (and prior-year figure when asked) by the terms;
// no debits; the credits the movement of the range.
void resultAssign(TBalanceRecs &B, int dst, bool withZenki, Terms terms)
{
    // The sums are taken before anything is written because dst can be one of its own terms, as
    // when a gathered amount is subtracted and then replaced by the result.
    const Currency w1 = sumOf(B, F1, terms);
    const Currency w4 = sumOf(B, F4, terms);
    const Currency z = withZenki ? sumOf(B, FZ, terms) : Currency();
    TBALANCE &d = lineAt(B, dst);
    d.WNUM1 = w1;
    d.WNUM4 = w4;
    if (withZenki)
        d.ZENKI = z;
    d.WNUM2 = Currency();
    // Credits are derived, not summed: opening 100 and closing 130 give 30, and a falling result
    // gives a negative amount.
    d.WNUM3 = d.WNUM4 - d.WNUM1;
}

// ------------------------------------------------------------- standard

// Total line n of the standard layout as a KGroupRowTable position.
int totalPos(int n)
{
    // Totals 1..22 sit at every second position, 2 to 44. From 23 on the spacing is irregular and
    // comes from this list: 23 gives 49, 29 gives 68 and 45 gives 110.
    static const int tail[] = {49, 51, 53, 55, 57, 66, 68, 70, 72, 74, 76, 78, 80, 82, 84, 86,
                               97, 99, 101, 103, 105, 107, 110};
    if (n >= 1 && n <= 22)
        return 2 * n;
    if (n >= 23 && n <= 45)
        return tail[n - 23];
    throw std::out_of_range("standard total line " + std::to_string(n));
}

// Converts a total number into an array line. The plain numbers 46 to 49 used elsewhere in the
// standard layout are array lines already and must not go through T.
int T(int n)
{
    return int(KGroupRowTable[totalPos(n)]);
}

struct TCodeRange {
    const char *lower;
    const char *upper;
    int total; // total line number; 0 for line 46
};

// Code ranges of the accumulation (bounds excluded; the first match wins).
const TCodeRange StandardRanges[] = {
    {"1000", "1120", 1},  {"1120", "1180", 2},  {"1180", "1280", 3},  {"1280", "1380", 4},  {"1380", "1390", 5},
    {"1390", "1580", 6},  {"1580", "1680", 7},  {"1680", "1780", 8},  {"1780", "1790", 9},  {"1790", "1880", 10},
    {"1880", "1900", 11}, {"1900", "2180", 12}, {"2180", "2280", 13}, {"2280", "2380", 14}, {"2380", "2800", 15},
    {"2800", "3180", 16}, {"3180", "3210", 17}, {"3210", "3270", 18}, {"3270", "3280", 19}, {"3280", "3310", 20},
    {"3310", "3330", 21}, {"3380", "3480", 23}, {"3480", "3580", 24}, {"3580", "3680", 25}, {"3680", "3800", 26},
    {"3800", "3900", 27}, {"3900", "4800", 28}, {"4800", "5250", 29}, {"5250", "5400", 30}, {"5400", "5580", 31},
    {"5580", "5680", 32}, {"5680", "5688", 0},  {"5688", "5780", 33}, {"5790", "5830", 34}, {"5800", "5900", 36},
    {"5900", "6180", 37}, {"6180", "6200", 38}, {"6200", "7180", 39}, {"7180", "7280", 40}, {"7280", "7300", 41},
    {"7300", "8180", 42}, {"8180", "8280", 43}, {"8280", "8290", 44}, {"8290", "8400", 45},
};

// Mid-year start: the line whose opening a balance-sheet account joins.
const TCodeRange OpeningRanges[] = {
    {"1000", "1900", 11}, {"1900", "2800", 15}, {"2800", "3180", 16}, {"3180", "3210", 17},
    {"3210", "3270", 18}, {"3270", "3280", 19}, {"3280", "3310", 20}, {"3310", "3330", 21},
    {"3380", "3480", 23}, {"3480", "3580", 24}, {"3580", "3680", 25}, {"3680", "3800", 26},
};

bool inside(const QString &g, const char *lower, const char *upper)
{
    // The comparison is on text, which orders four-digit codes as numbers. Both bounds are
    // excluded, so code 1120 belongs to neither 1000-1120 nor 1120-1180.
    return QLatin1String(lower) < g && g < QLatin1String(upper);
}

// The account must already be closed, since its WNUM4 is added here. Debits and credits are added
// without sign, while opening, closing and prior year follow DAC: closings of 500 with DAC 3 and
// 120 with DAC 4 leave 380. The total keeps the DAC of the account added last.
void AddToTotalLine(TBalanceRecs &B, int ATotal, int ALine)
{
    const TBALANCE &L = lineAt(B, ALine);
    TBALANCE &t = lineAt(B, ATotal);
    t.WCNT += 1;
    t.WNUM2 += L.WNUM2;
    t.WNUM3 += L.WNUM3;
    t.KAMOKU.DAC = L.KAMOKU.DAC;
    const int sign = totalSign(L.KAMOKU.DAC);
    t.WNUM1 = signedAdd(t.WNUM1, L.WNUM1, sign);
    t.WNUM4 = signedAdd(t.WNUM4, L.WNUM4, sign);
    t.ZENKI = signedAdd(t.ZENKI, L.ZENKI, sign);
}

const std::initializer_list<Fig> AllFigs = {F1, F2, F3, F4, FZ};

void standardFormulas(TBalanceRecs &B, int line3340, const TACCINF &acc)
{
    auto sum = [&](int dst, Terms terms) { sumAssign(B, dst, AllFigs, terms); };
    // T(2) absorbs T(1) here, so later sums list T(2) alone; listing T(1) as well would count it
    // twice.
    sum(T(2), {{1, T(2)}, {1, T(1)}});
    sum(T(5), {{1, T(2)}, {1, T(3)}, {1, T(4)}});
    sum(T(9), {{1, T(6)}, {1, T(7)}, {1, T(8)}});
    sum(T(11), {{1, T(5)}, {1, T(9)}, {1, T(10)}});
    sum(T(15), {{1, T(12)}, {1, T(13)}, {1, T(14)}});
    sum(T(19), {{1, T(17)}, {1, T(18)}});
    if (acc.DATATYPE == 1) {
        TBALANCE &b = lineAt(B, line3340);
        const Terms others = {{1, T(11)}, {-1, T(15)}, {-1, T(16)}, {-1, T(19)}, {-1, T(20)},
                              {-1, T(21)}, {-1, T(23)}, {-1, T(24)}, {-1, T(25)}};
        const Currency w1 = sumOf(B, F1, others), w4 = sumOf(B, F4, others), z = sumOf(B, FZ, others);
        b.WNUM1 = w1;
        b.WNUM4 = w4;
        b.ZENKI = z;
        // Chosen so that opening plus credits less debits gives the closing: opening 100, debits
        // 20 and closing 150 need credits of 70.
        b.WNUM3 = b.WNUM4 - b.WNUM1 + b.WNUM2;
        sum(T(21), {{1, T(21)}, {1, line3340}});
        sum(T(22), {{1, T(20)}, {1, T(21)}});
        sum(T(23), {{1, T(23)}, {1, T(16)}, {1, T(19)}, {1, T(22)}});
        sum(T(26), {{1, T(23)}, {1, T(24)}, {1, T(25)}});
    } else {
        sum(T(22), {{1, T(20)}, {1, T(21)}});
        // Here the balancing amount goes to T(23) itself, replacing whatever was gathered there.
        resultAssign(B, T(23), true, {{1, T(11)}, {-1, T(15)}, {-1, T(16)}, {-1, T(19)}, {-1, T(22)}});
        sum(T(26), {{1, T(16)}, {1, T(19)}, {1, T(22)}, {1, T(23)}});
    }
    // Either branch makes T(27) equal to T(11) in opening, closing and prior year, because the
    // balancing line was derived from T(11). With T(11) 1000 and T(15) 400, T(26) is 600 and T(27)
    // is 1000. Changing the terms of one step without the others breaks this equality.
    sum(T(27), {{1, T(15)}, {1, T(26)}});
    sum(47, {{1, T(31)}, {1, T(32)}, {1, 46}, {1, T(33)}});
    sum(T(35), {{1, T(31)}, {1, T(32)}, {1, 46}, {1, T(33)}, {1, T(34)}});
    // T(30) needs the gathered T(29), which the next step replaces with T(35). Swapping the two
    // would count T(35) twice and lose the original T(29).
    sum(T(30), {{1, T(29)}, {1, T(35)}, {1, T(30)}});
    sum(T(29), {{1, T(35)}});
    // From here each result feeds the next, so the order is fixed. The last step subtracts the
    // amount gathered in T(45) and then stores the final result in that same line.
    resultAssign(B, T(36), true, {{1, T(28)}, {-1, T(30)}});
    resultAssign(B, T(38), true, {{1, T(36)}, {-1, T(37)}});
    resultAssign(B, T(41), true, {{1, T(38)}, {1, T(39)}, {-1, T(40)}});
    resultAssign(B, T(44), true, {{1, T(41)}, {1, T(42)}, {-1, T(43)}});
    resultAssign(B, T(45), true, {{1, T(44)}, {-1, T(45)}});
}

void standardRatios(TBalanceRecs &B)
{
    const int high = int(B.size()) - 1;
    const int d11 = T(11), d27 = T(27), d28 = T(28);
    lineAt(B, d11);
    lineAt(B, d27);
    lineAt(B, d28);
    for (int k = 0; k <= high; ++k) {
        const QString &g = B[k].KAMOKU.GROUPM2;
        int d = -1;
        // Each group of codes is measured against its own base: T(11), T(27) or T(28). Unlike the
        // other bounds, 8400 is included.
        if (inside(g, "1000", "1900"))
            d = d11;
        else if (inside(g, "2000", "3900"))
            d = d27;
        else if (QLatin1String("4000") < g && g <= QLatin1String("8400"))
            d = d28;
        // Lines without a base, or with a base closing at zero, keep the zero share set by
        // clearWork.
        if (d < 0 || B[d].WNUM4.isZero())
            continue;
        B[k].WNUM5 = LimitKouseiHi_Standard(CalcHirituPercent(B[k].WNUM4, B[d].WNUM4));
    }
    // Set outright, so the base lines show 100 even when their closing is zero.
    for (int d : {d11, d27, d28})
        B[d].WNUM5 = Currency::fromUnits(100);
}

// Replaces openings after all other figures are complete. The closings used for the shares are not
// changed here, so the shares stay valid.
void standardMidYearStart(TBalanceRecs &B, int line3340, const TACCINF &acc)
{
    const int high = int(B.size()) - 1;
    // These totals still hold openings from the formulas, and the loop below adds the new ones
    // from zero. T(22) is not listed because the DATATYPE 1 branch assigns it from its parts.
    for (int n : {11, 15, 16, 17, 18, 19, 20, 21, 23, 24, 25, 26, 27})
        lineAt(B, T(n)).WNUM1 = Currency();
    int drawings = 0, borrowings = 0, capital = 0;
    for (int j = KGroupLineCount; j <= high; ++j) {
        TBALANCE &l = B[j];
        if (!inside(l.KAMOKU.GROUPM2, "1000", "3800"))
            continue;
        // KKousei supplies the opening for this case, replacing the one rolled forward from
        // KAISIZAN.
        l.WNUM1 = l.KKousei;
        // The three lines are found by group code and WSUBREC, and the last match wins. Their
        // positions are needed after the loop, once all total openings are known.
        if (acc.DATATYPE == 2) {
            if (l.KAMOKU.GROUPM1 == QLatin1String("1100") && l.WSUBREC == 24)
                drawings = j;
            if (l.KAMOKU.GROUPM1 == QLatin1String("2100") && l.WSUBREC == 22)
                borrowings = j;
            if (l.KAMOKU.GROUPM1 == QLatin1String("2100") && l.WSUBREC == 23)
                capital = j;
        }
        int target = 0;
        for (const TCodeRange &r : OpeningRanges)
            if (inside(l.KAMOKU.GROUPM2, r.lower, r.upper)) {
                target = T(r.total);
                break;
            }
        TBALANCE &t = lineAt(B, target);
        t.WNUM1 = signedAdd(t.WNUM1, l.KKousei, totalSign(l.KAMOKU.DAC));
    }
    if (acc.DATATYPE == 2) {
        // The difference between T(11) and T(15) plus T(16) moves into the capital line along with
        // the other two balances. With d 500, borrowings 50, drawings 30 and capital 200, capital
        // becomes 720. The other two are zeroed only afterwards, since the sum reads them.
        const Currency d = B[T(11)].WNUM1 - (B[T(15)].WNUM1 + B[T(16)].WNUM1);
        TBALANCE &cap = lineAt(B, capital);
        cap.WNUM1 = lineAt(B, borrowings).WNUM1 - lineAt(B, drawings).WNUM1 + cap.WNUM1 + d;
        lineAt(B, drawings).WNUM1 = Currency();
        lineAt(B, borrowings).WNUM1 = Currency();
    } else if (acc.DATATYPE == 1) {
        // Repeats the DATATYPE 1 chain of standardFormulas for openings alone, because the account
        // openings underneath have changed. Debits, closings and prior-year amounts keep their
        // values.
        auto w1 = [&](int dst, Terms terms) { sumAssign(B, dst, {F1}, terms); };
        w1(T(19), {{1, T(17)}, {1, T(18)}});
        w1(line3340, {{1, T(11)}, {-1, T(15)}, {-1, T(16)}, {-1, T(19)}, {-1, T(20)}, {-1, T(21)}, {-1, T(23)},
                      {-1, T(24)}, {-1, T(25)}});
        w1(T(21), {{1, T(21)}, {1, line3340}});
        w1(T(22), {{1, T(20)}, {1, T(21)}});
        w1(T(23), {{1, T(23)}, {1, T(16)}, {1, T(19)}, {1, T(22)}});
        w1(T(26), {{1, T(23)}, {1, T(24)}, {1, T(25)}});
        lineAt(B, T(45)).WNUM3 = lineAt(B, line3340).WNUM4 - lineAt(B, line3340).WNUM1;
    }
}

// ------------------------------------------------------------- medical

const char *const MedicalResultGroups[] = {"3480", "6950", "7300", "8300", "9280", "9380", "9600"};

// Empty or non-numeric text gives 0, which lies below every share range and so leaves the line
// without a base.
int codeNumber(const QString &text)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok ? v : 0;
}

void medicalFormulas(TBalanceRecs &B)
{
    // The prior-year figure is left out here and in the results below, so total lines keep the
    // prior-year amounts gathered from accounts.
    const std::initializer_list<Fig> w = {F1, F2, F3, F4};
    auto sum = [&](int dst, Terms terms) { sumAssign(B, dst, w, terms); };
    auto result = [&](int dst, Terms terms) { resultAssign(B, dst, false, terms); };
    sum(2, {{1, 2}, {1, 1}});
    sum(5, {{1, 2}, {1, 3}, {1, 4}});
    sum(9, {{1, 6}, {1, 7}, {1, 8}});
    sum(11, {{1, 5}, {1, 9}, {1, 10}});
    sum(14, {{1, 12}, {1, 13}});
    result(19, {{1, 11}, {-1, 14}, {-1, 15}, {-1, 16}, {-1, 17}, {-1, 18}, {-1, 22}});
    sum(21, {{1, 17}, {1, 18}, {1, 19}});
    sum(23, {{1, 15}, {1, 16}, {1, 21}, {1, 22}});
    sum(24, {{1, 14}, {1, 23}});
    // The sums do not touch WCNT, so the counts of these three pairs are joined separately.
    lineAt(B, 26).WCNT += lineAt(B, 25).WCNT;
    lineAt(B, 28).WCNT += lineAt(B, 27).WCNT;
    lineAt(B, 30).WCNT += lineAt(B, 29).WCNT;
    sum(26, {{1, 25}, {1, 26}});
    sum(28, {{1, 27}, {1, 28}});
    sum(30, {{1, 29}, {1, 30}});
    sum(32, {{1, 26}, {1, 28}, {1, 30}, {1, 31}});
    sum(41, {{1, 33}, {1, 34}, {1, 35}, {1, 36}, {1, 37}, {1, 38}, {1, 39}, {1, 40}});
    result(42, {{1, 32}, {-1, 41}});
    result(45, {{1, 42}, {1, 43}, {-1, 44}});
    result(48, {{1, 45}, {1, 46}, {-1, 47}});
    result(49, {{1, 48}, {-1, 49}});
    result(50, {{1, 49}, {1, 50}});
    result(53, {{1, 50}, {1, 51}, {-1, 52}});
    sum(20, {{1, 49}});
    lineAt(B, 54).WNUM4 = sumOf(B, F4, {{1, 49}, {-1, 45}, {-1, 46}});
}

} // namespace

// ---------------------------------------------------------------- names

TFbTotalNameSource::TFbTotalNameSource(fb::Transaction &transaction) : m_tr(transaction) {}

namespace {

std::optional<TTotalNameRow> firstRow(fb::Transaction &tr, const QString &sql,
                                      const std::function<void(fb::Query &)> &bind)
{
    // The inner block ends the query's lifetime before the commit. A missing row comes back as an
    // empty optional, and an error skips the commit and passes to the caller.
    fb::OwnTransaction own(tr);
    std::optional<TTotalNameRow> row;
    {
        fb::Query q(tr);
        q.setSql(sql);
        bind(q);
        q.open();
        if (!q.eof())
            row = TTotalNameRow{q.fieldByName(QStringLiteral("PLUSNAME")).asString(),
                                q.fieldByName(QStringLiteral("MINUSNAME")).asString(),
                                q.fieldByName(QStringLiteral("MODIFY")).asInt()};
        q.close();
    }
    own.commit();
    return row;
}

} // namespace

std::optional<TTotalNameRow> TFbTotalNameSource::standardRow(const QString &AKGroup)
{
    return firstRow(m_tr, QStringLiteral("SELECT PLUSNAME,MINUSNAME,MODIFY FROM ACCTOTALNAME WHERE (KGROUP=:KGROUP)"),
                    [&](fb::Query &q) { q.paramByName(QStringLiteral("KGROUP")).setString(AKGroup); });
}

std::optional<TTotalNameRow> TFbTotalNameSource::medicalRow(const QString &AKGroup, int AJigyoKbn)
{
    // The row must have every bit of the requested type set: type 4 matches JK_JIGYOU 12 but not
    // 3, and type 0 matches any non-null value. If several rows match, the first one fetched is
    // used.
    return firstRow(m_tr,
                    QStringLiteral("SELECT PLUSNAME,MINUSNAME,MODIFY FROM ACCTOTALNAME WHERE "
                                   "(BIN_AND( JK_JIGYOU,:JIGYOU)=:JIGYOU ) AND (KGROUP=:KGROUP)"),
                    [&](fb::Query &q) {
                        q.paramByName(QStringLiteral("JIGYOU")).setInt(AJigyoKbn);
                        q.paramByName(QStringLiteral("KGROUP")).setString(AKGroup);
                    });
}

void GetTotalName_Standard(const QString &AKGroup, const QString &ADefault, QString &AName, Currency AAmount,
                           TTotalNameSource &names, int kingakuPlus)
{
    AName = ADefault;
    const QString suffix = kingakuPlus == 1 ? QStringLiteral("金額") : QString();
    if (const auto row = names.standardRow(AKGroup)) {
        // Only MODIFY 1 looks at the amount, with zero counted as plus, and only then is the
        // suffix added. Without a row the default name stays; database errors go to the caller.
        if (row->MODIFY == 1)
            AName = (AAmount >= Currency() ? row->PLUSNAME : row->MINUSNAME) + suffix;
        else
            AName = row->PLUSNAME;
    }
}

void GetTotalName_Medical(const QString &AKGroup, const QString &ADefault, QString &AName, Currency AAmount,
                          int AJigyoKbn, TTotalNameSource &names)
{
    AName = ADefault;
    bool result = false;
    for (const char *g : MedicalResultGroups)
        result = result || AKGroup == QLatin1String(g);
    // Other groups keep their default name without a database query, which matters because the
    // caller runs this for every line.
    if (!result)
        return;
    try {
        if (const auto row = names.medicalRow(AKGroup, AJigyoKbn)) {
            if (row->MODIFY == 1) {
                AName = AAmount >= Currency() ? row->PLUSNAME : row->MINUSNAME;
                if (AJigyoKbn == 0 || AJigyoKbn == 255)
                    AName.replace(QStringLiteral("医業"), QStringLiteral("事業"));
            } else {
                AName = row->PLUSNAME;
            }
        }
    } catch (const fb::Error &e) {
        // A failed lookup is shown and the default name restored, so the medical calculation goes
        // on. The standard one stops at such an error.
        AName = ADefault;
        ShowFbError(e, QStringLiteral("合計名称読込"), false);
    }
}

// Searches account lines only and returns the first match. Since 0 is not an account position, it
// stands for not found.
int FindKCodeLine(const TBalanceRecs &ABalance, const QString &AKCode)
{
    for (int i = KGroupLineCount_Medical; i < ABalance.size(); ++i)
        if (ABalance.at(i).KAMOKU.KCODE == AKCode)
            return i;
    return 0;
}

// ------------------------------------------------------------ standard

void pcBalanceSheet_Calcu(TBalanceRecs &B, int ASyuukeiKbn, int AKikan, int AStartNo, int AEndNo,
                          TBalanceCalcEnv &env)
{
    const TACCINF &acc = env.acc;
    const int high = int(B.size()) - 1;
    if (AStartNo < 1 && AKikan == 0)
        showPeriodMessage(AStartNo, AEndNo);
    kikanCells(AKikan, AStartNo, AEndNo);

    // The counts go with the work amounts, so a second computation on the
    // same array counts afresh.
    clearWork(B, true);

    const bool zenkiByBalance = AKikan == -1 || AKikan == 0 || AKikan == 1 || AKikan == 5;
    for (int j = KGroupLineCount; j <= high; ++j)
        accountFigures(B[j], ASyuukeiKbn, AStartNo, AEndNo, zenkiByBalance);

    // P accounts do not carry earlier cells into these periods; for period 7 this holds only when
    // the range starts after KAISINO. It must happen before closings: with the opening dropped,
    // debits 50 and credits 20 close at 30 on the debit side.
    if (AKikan == 2 || AKikan == 3 || AKikan == 4 || AKikan == 6 || AKikan == 7)
        for (int j = KGroupLineCount; j <= high; ++j)
            if (B[j].KAMOKU.BPFLG == QLatin1String("P") && (AKikan != 7 || AStartNo > acc.KAISINO))
                B[j].WNUM1 = Currency();

    for (int j = KGroupLineCount; j <= high; ++j)
        closings(B[j]);

    int line3340 = 0;
    for (int j = KGroupLineCount; j <= high; ++j)
        if (B[j].KAMOKU.GROUPM2 == QLatin1String("3340")) {
            line3340 = j;
            // The debits and credits are kept, because standardFormulas needs the debits when it
            // derives this line for DATATYPE 1.
            B[j].WNUM1 = B[j].WNUM4 = B[j].ZENKI = Currency();
        }

    for (int j = KGroupLineCount; j <= high; ++j) {
        const QString &g = B[j].KAMOKU.GROUPM2;
        // Ranges can overlap, so the break matters: 5810 lies in both 5790-5830 and 5800-5900 and
        // counts only in the first. Code 3340 falls in the gap between 3330 and 3380 and is not
        // gathered.
        for (const TCodeRange &r : StandardRanges)
            if (inside(g, r.lower, r.upper)) {
                AddToTotalLine(B, r.total == 0 ? 46 : T(r.total), j);
                break;
            }
    }

    if (env.tegataSosai == 1)
        for (int n : {48, 49})
            lineAt(B, n).WNUM4 = lineAt(B, n).TZANDAKA[AEndNo];

    standardFormulas(B, line3340, acc);

    // The sign of the final closing selects the name, so this follows the formulas.
    for (int n : {36, 38, 41, 44, 45}) {
        TBALANCE &l = lineAt(B, T(n));
        try {
            QString name;
            GetTotalName_Standard(l.KAMOKU.GROUPM2, l.KAMOKU.KNAME, name, l.WNUM4, env.names, env.kingakuPlus);
            l.KAMOKU.KNAME = name;
        } catch (const fb::Error &e) {
            IBErrorProc(e, QStringLiteral("pcBalanceSheet_Calcu"), QString(), true);
            throw;
        }
    }

    standardRatios(B);

    if (acc.KAISINO > 1 && (AKikan == 7 || AKikan == -1))
        standardMidYearStart(B, line3340, acc);
}

// ------------------------------------------------------------- medical

void pcBalanceSheet_Calcu_Medical(TBalanceRecs &B, int ASyuukeiKbn, int AKikan, int AStartNo, int AEndNo,
                                  int AJigyoKbn, TBalanceCalcEnv &env)
{
    const TACCINF &acc = env.acc;
    const int high = int(B.size()) - 1;
    bool byR = false;
    // Types 2 and 4 group accounts by GROUPR1, the others by GROUPM1. An unlisted type shows the
    // message and continues with GROUPM1.
    switch (AJigyoKbn) {
    case 0: case 1: case 8: case 16: case 255:
        break;
    case 2: case 4:
        byR = true;
        break;
    default:
        ShowCommaMessage(QStringLiteral("事業区分の設定が必要です。"), MsgType::Error);
        break;
    }
    auto g = [byR](const TBALANCE &l) -> const QString & { return byR ? l.KAMOKU.GROUPR1 : l.KAMOKU.GROUPM1; };

    if (AStartNo < 1 && AKikan == 0)
        showPeriodMessage(AStartNo, AEndNo);
    kikanCells(AKikan, AStartNo, AEndNo);
    if (AKikan > 0) {
        // A range reaching past the cell of the year's last month is extended to cell 16. If that
        // month is cell 10, period 3 runs over 9..16 instead of 9..12.
        const int lastCell = MonthIdxToKikanNo(GetSimeMonthDiff(acc.SIME, acc.KISHU, acc.KIMATU));
        if (lastCell < AEndNo)
            AEndNo = 16;
    }

    clearWork(B, false);

    const bool zenkiByBalance = AKikan == 0 || AKikan == 1 || AKikan == 5;
    for (int j = KGroupLineCount_Medical; j <= high; ++j)
        accountFigures(B[j], ASyuukeiKbn, AStartNo, AEndNo, zenkiByBalance);

    if (AKikan == 2 || AKikan == 3 || AKikan == 4 || AKikan == 6 || AKikan == 7) {
        // Openings are totalled before any P opening is cleared, and the difference becomes the
        // opening of the ZENKIKURIKOSI account: 1000 against 700 gives 300. This must precede
        // closings so that the amount reaches the closing too.
        Currency assets, liabilities;
        for (int j = KGroupLineCount_Medical; j <= high; ++j) {
            TBALANCE &l = B[j];
            const int dac = l.KAMOKU.DAC;
            if (l.KAMOKU.GROUPM1 < QLatin1String("2000"))
                assets = signedAdd(assets, l.WNUM1, debitSide(dac) ? 1 : -1);
            else if (l.KAMOKU.GROUPM1 < QLatin1String("4000"))
                liabilities = signedAdd(liabilities, l.WNUM1, (dac == 2 || dac == 3) ? 1 : -1);
            if (l.KAMOKU.BPFLG == QLatin1String("P") && (AKikan != 7 || acc.KAISINO < AStartNo))
                l.WNUM1 = Currency();
        }
        lineAt(B, FindKCodeLine(B, acc.ZENKIKURIKOSI)).WNUM1 = assets - liabilities;
    }

    for (int j = KGroupLineCount_Medical; j <= high; ++j)
        closings(B[j]);

    lineAt(B, 54);
    // The total lines supply the bounds themselves: each takes the accounts strictly between the
    // last GROUPM1 seen on a total and its own code. A total with an empty GROUPM1 is skipped and
    // leaves the lower bound where it was, so the array order of the totals matters.
    QString lower = QStringLiteral("1000");
    for (int t = 1; t <= 53; ++t) {
        TBALANCE &tot = B[t];
        tot.WCNT = 0;
        if (tot.KAMOKU.GROUPM1.isEmpty())
            continue;
        const QString &upper = g(tot);
        for (int j = KGroupLineCount_Medical; j <= high; ++j) {
            const TBALANCE &J = B[j];
            if (!(lower < g(J) && g(J) < upper))
                continue;
            tot.WCNT += 1;
            tot.WNUM2 += J.WNUM2;
            tot.WNUM3 += J.WNUM3;
            tot.KAMOKU.DAC = J.KAMOKU.DAC;
            const int dac = J.KAMOKU.DAC;
            tot.ZENKI = (dac == 2 || dac == 4) ? tot.ZENKI - J.ZENKI : tot.ZENKI + J.ZENKI;
            const int sign = totalSign(dac);
            tot.WNUM1 = signedAdd(tot.WNUM1, J.WNUM1, sign);
            tot.WNUM4 = signedAdd(tot.WNUM4, J.WNUM4, sign);
        }
        lower = tot.KAMOKU.GROUPM1;
    }

    medicalFormulas(B);

    for (int k = 0; k <= high; ++k) {
        TBALANCE &l = B[k];
        // A separate variable is needed because the default is passed by reference to KNAME, and
        // the function writes its output before it has finished with the default.
        QString name;
        GetTotalName_Medical(l.KAMOKU.GROUPM1, l.KAMOKU.KNAME, name, l.WNUM4, AJigyoKbn, env.names);
        l.KAMOKU.KNAME = name;
        const int code = codeNumber(g(l));
        int d = -1;
        if (code >= 1000 && code <= 1900)
            d = 11;
        else if (code >= 2000 && code <= 3900)
            d = 24;
        else if (code >= 4000 && code <= 9500)
            d = 32;
        if (d < 0 || B[d].WNUM4.isZero())
            continue;
        l.WNUM5 = LimitKouseiHi_Standard(CalcHirituPercent(l.WNUM4, B[d].WNUM4));
    }
}

// ------------------------------------------------------------ open data set

void pcBalanceSheet_Calcu(TBalanceRecs &ABalance, int ASyuukeiKbn, int AKikan, int AStartNo, int AEndNo)
{
    // Checked before the transaction is taken from DM, so a call without an open data set fails
    // with a clear exception.
    if (!DM)
        throw std::logic_error("no data module");
    TFbTotalNameSource names(DM->IBTransactionDAT);
    TBalanceCalcEnv env{AccInf, names, SystemDef.KingakuPlus, SystemDef.KessansyoTegataSosai};
    pcBalanceSheet_Calcu(ABalance, ASyuukeiKbn, AKikan, AStartNo, AEndNo, env);
}

void pcBalanceSheet_Calcu_Medical(TBalanceRecs &ABalance, int ASyuukeiKbn, int AKikan, int AStartNo, int AEndNo,
                                  int AJigyoKbn)
{
    if (!DM)
        throw std::logic_error("no data module");
    TFbTotalNameSource names(DM->IBTransactionDAT);
    TBalanceCalcEnv env{AccInf, names, SystemDef.KingakuPlus, SystemDef.KessansyoTegataSosai};
    pcBalanceSheet_Calcu_Medical(ABalance, ASyuukeiKbn, AKikan, AStartNo, AEndNo, AJigyoKbn, env);
}
