/*
 * Computes one period column of the total lines and the composition ratios that depend on it.
 * Opening fields are reset, account lines are added into their total line by code, fixed formulas
 * build the higher totals in dependency order, and each ratio is then taken against its section
 * total. One balance-sheet line is computed as the difference between the two sides, which makes
 * both sides agree. The medical routine zeroes its total columns first and can be repeated for a
 * period; the standard one adds onto what is there.
 */
#include "trialbalance/GoukeiZandaka.h"

#include "trialbalance/BalanceIndex.h"
#include "trialbalance/KGroupCodeTable.h"

#include <initializer_list>
#include <string>
#include <utility>

namespace {

void checkPeriod(int p)
{
    if (!TPeriodAmounts::inRange(p))
        throw std::out_of_range("period index " + std::to_string(p) + " outside -32..19");
}

// Adds an account line into a total line by the account's side.
void addInto(TBALANCE &total, const TBALANCE &acct, int p)
{
    // The side is copied even when the account's DAC leads to no addition, so a total line ends up
    // with the DAC of the last account handed to it.
    total.KAMOKU.DAC = acct.KAMOKU.DAC;
    int sign = 0;
    if (acct.KAMOKU.DAC == 1 || acct.KAMOKU.DAC == 3)
        sign = 1;
    else if (acct.KAMOKU.DAC == 2 || acct.KAMOKU.DAC == 4)
        sign = -1;
    if (sign == 0)
        return;
    auto add = [sign](Currency &to, Currency v) { to = sign > 0 ? to + v : to - v; };
    add(total.TZANDAKA[p], acct.TZANDAKA[p]);
    add(total.EZANDAKA[p], acct.EZANDAKA[p]);
    // This opening is a single amount without a period, so it grows on every call whatever p is.
    // The calculations below reset it at their start, which leaves it holding the sum of the
    // latest pass.
    add(total.TOUKI_KISHU, acct.TOUKI_KISHU);
    // The yearly openings are summed in the pass for column 16 alone, matching the condition under
    // which they are cleared; other passes leave them untouched.
    if (p == 16)
        for (int y = 0; y <= 2; ++y)
            add(total.KAISIZAN_A[y], acct.KAISIZAN_A[y]);
}

// dst := sum of signed terms, on the balance and the movement of column p.
struct TColumn {
    TBalanceRecs &b;
    int p;
    void set(int dst, std::initializer_list<std::pair<int, int>> terms) // (sign, line)
    {
        Currency t, e;
        for (const auto &[sign, line] : terms) {
            const TBALANCE &l = lineAt(b, line);
            t = sign > 0 ? t + l.TZANDAKA[p] : t - l.TZANDAKA[p];
            e = sign > 0 ? e + l.EZANDAKA[p] : e - l.EZANDAKA[p];
        }
        TBALANCE &d = lineAt(b, dst);
        d.TZANDAKA[p] = t;
        d.EZANDAKA[p] = e;
    }
};

// Text that is not a number gives 0, which lies in no section, so such a line gets no ratio.
int groupInt(const QString &text)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok ? v : 0;
}

} // namespace

Currency LimitKouseiHi_Medical(Currency AValue)
{
    // The bounds themselves pass: 9999 % is kept and 9999.1 % becomes 0, where the standard layout
    // would hold it at 9999 %.
    if (AValue > Currency::fromUnits(9999) || AValue < Currency::fromUnits(-999))
        return Currency();
    return AValue;
}

Currency LimitKouseiHi_Standard(Currency AValue)
{
    if (AValue > Currency::fromUnits(9999))
        return Currency::fromUnits(9999);
    if (AValue < Currency::fromUnits(-999))
        return Currency::fromUnits(-999);
    return AValue;
}

void CalcGoukeiZandaka_Medical(TBalanceRecs &B, int p, int AJigyoKbn)
{
    checkPeriod(p);
    const int high = int(B.size()) - 1;
    lineAt(B, 60);
    for (int i = 0; i <= 60; ++i) {
        B[i].TOUKI_KISHU = Currency();
        if (p == 16)
            B[i].KAISIZAN_A.clear();
    }
    // Zeroing these columns is what allows a period to be computed again without doubling its
    // totals.
    for (int i = 0; i <= 53; ++i) {
        B[i].TZANDAKA[p] = Currency();
        B[i].EZANDAKA[p] = Currency();
    }
    const bool byR = AJigyoKbn == 2 || AJigyoKbn == 4;
    // The field is chosen once per call, so that an account and the upper bound it is tested
    // against come from the same code set.
    auto g = [&](int j) -> const QString & { return byR ? B[j].KAMOKU.GROUPR1 : B[j].KAMOKU.GROUPM1; };
    QString prev = QStringLiteral("1000");
    for (int i = 1; i <= 53; ++i) {
        // Lines without a GROUPM1 code are skipped and prev stays, so the following window starts
        // at the last code seen.
        if (B[i].KAMOKU.GROUPM1.isEmpty())
            continue;
        const QString &upper = g(i);
        for (int j = KGroupLineCount_Medical; j <= high; ++j)
            if (prev < g(j) && g(j) < upper)
                addInto(B[i], B[j], p);
        prev = B[i].KAMOKU.GROUPM1;
    }
    TColumn c{B, p};
    c.set(2, {{1, 2}, {1, 1}});
    c.set(5, {{1, 2}, {1, 3}, {1, 4}});
    c.set(9, {{1, 6}, {1, 7}, {1, 8}});
    c.set(11, {{1, 5}, {1, 9}, {1, 10}});
    c.set(14, {{1, 12}, {1, 13}});
    c.set(19, {{1, 11}, {-1, 14}, {-1, 15}, {-1, 16}, {-1, 17}, {-1, 18}, {-1, 22}});
    c.set(21, {{1, 17}, {1, 18}, {1, 19}});
    c.set(23, {{1, 15}, {1, 16}, {1, 21}, {1, 22}});
    c.set(24, {{1, 14}, {1, 23}});
    c.set(26, {{1, 25}, {1, 26}});
    c.set(28, {{1, 27}, {1, 28}});
    c.set(30, {{1, 29}, {1, 30}});
    c.set(32, {{1, 26}, {1, 28}, {1, 30}, {1, 31}});
    c.set(41, {{1, 33}, {1, 34}, {1, 35}, {1, 36}, {1, 37}, {1, 38}, {1, 39}, {1, 40}});
    c.set(42, {{1, 32}, {-1, 41}});
    c.set(45, {{1, 42}, {1, 43}, {-1, 44}});
    c.set(48, {{1, 45}, {1, 46}, {-1, 47}});
    c.set(49, {{1, 48}, {-1, 49}});
    c.set(50, {{1, 49}, {1, 50}});
    c.set(53, {{1, 50}, {1, 51}, {-1, 52}});
    c.set(20, {{1, 49}});
    for (int k = 0; k <= high; ++k) {
        const int gv = groupInt(B[k].KAMOKU.GROUPM1);
        int d = -1;
        if (gv >= 1000 && gv <= 1900)
            d = 11;
        else if (gv >= 2000 && gv <= 3900)
            d = 24;
        else if (gv >= 4000 && gv <= 9500)
            d = 32;
        // With a section total of zero the ratio is not computed and KOUSEI keeps its earlier
        // value.
        if (d < 0 || B[d].TZANDAKA[p].isZero())
            continue;
        B[k].KOUSEI[p] = LimitKouseiHi_Medical(CalcHirituPercent(B[k].TZANDAKA[p], B[d].TZANDAKA[p]));
    }
}

void AddGoukeiZandaka_Standard(TBalanceRecs &B, int ATotal, int ALine, int p)
{
    addInto(lineAt(B, ATotal), lineAt(B, ALine), p);
}

void CalcGoukeiZandaka_Standard(TBalanceRecs &B, int p, const TACCINF &accInf, int &ALine3340, int &ASagakuLine)
{
    checkPeriod(p);
    const int high = int(B.size()) - 1;
    lineAt(B, 50);
    for (int i = 0; i <= 50; ++i) {
        B[i].TOUKI_KISHU = Currency();
        if (p == 16)
            B[i].KAISIZAN_A.clear();
    }
    ALine3340 = 0;
    for (int j = KGroupLineCount; j <= high; ++j)
        if (B[j].KAMOKU.GROUPM2 == QLatin1String("3340")) {
            // With several lines of this group the last one is returned, but the work amounts are
            // cleared on each of them.
            ALine3340 = j;
            B[j].WNUM1 = B[j].WNUM2 = B[j].WNUM3 = B[j].WNUM4 = Currency();
        }
    struct TRange {
        const char *lower;
        const char *upper;
        int pos; // KGroupRowTable position; 0 for line 46
    };
    // No range covers 3330 to 3380, so an account of group 3340 is not added to a total here. The
    // first match wins where ranges overlap: 5810 goes to position 78.
    static const TRange ranges[] = {
        {"1000", "1120", 2},   {"1120", "1180", 4},   {"1180", "1280", 6},   {"1280", "1380", 8},
        {"1380", "1390", 10},  {"1390", "1580", 12},  {"1580", "1680", 14},  {"1680", "1780", 16},
        {"1780", "1790", 18},  {"1790", "1880", 20},  {"1880", "1900", 22},  {"1900", "2180", 24},
        {"2180", "2280", 26},  {"2280", "2380", 28},  {"2380", "2800", 30},  {"2800", "3180", 32},
        {"3180", "3210", 34},  {"3210", "3270", 36},  {"3270", "3280", 38},  {"3280", "3310", 40},
        {"3310", "3330", 42},  {"3380", "3480", 49},  {"3480", "3580", 51},  {"3580", "3680", 53},
        {"3680", "3800", 55},  {"3800", "3900", 57},  {"3900", "4800", 66},  {"4800", "5250", 68},
        {"5250", "5400", 70},  {"5400", "5580", 72},  {"5580", "5680", 74},  {"5680", "5688", 0},
        {"5688", "5780", 76},  {"5780", "5830", 78},  {"5800", "5900", 82},  {"5900", "6180", 84},
        {"6180", "6200", 86},  {"6200", "7180", 97},  {"7180", "7280", 99},  {"7280", "7300", 101},
        {"7300", "8180", 103}, {"8180", "8280", 105}, {"8280", "8290", 107}, {"8290", "8400", 110},
    };
    for (int j = KGroupLineCount; j <= high; ++j) {
        const QString &g = B[j].KAMOKU.GROUPM2;
        for (const TRange &r : ranges)
            if (QLatin1String(r.lower) < g && g < QLatin1String(r.upper)) {
                AddGoukeiZandaka_Standard(B, r.pos == 0 ? 46 : int(KGroupRowTable[r.pos]), j, p);
                break;
            }
    }
    auto R = [](int pos) { return int(KGroupRowTable[pos]); };
    TColumn c{B, p};
    c.set(R(4), {{1, R(4)}, {1, R(2)}});
    c.set(R(10), {{1, R(4)}, {1, R(6)}, {1, R(8)}});
    c.set(R(18), {{1, R(12)}, {1, R(14)}, {1, R(16)}});
    c.set(R(22), {{1, R(10)}, {1, R(18)}, {1, R(20)}});
    c.set(R(30), {{1, R(24)}, {1, R(26)}, {1, R(28)}});
    c.set(R(38), {{1, R(34)}, {1, R(36)}});
    if (accInf.DATATYPE == 1) {
        c.set(ALine3340, {{1, R(22)}, {-1, R(30)}, {-1, R(32)}, {-1, R(38)}, {-1, R(40)}, {-1, R(42)},
                          {-1, R(49)}, {-1, R(51)}, {-1, R(53)}});
        c.set(R(42), {{1, R(42)}, {1, ALine3340}});
        c.set(R(44), {{1, R(40)}, {1, R(42)}});
        c.set(R(49), {{1, R(49)}, {1, R(32)}, {1, R(38)}, {1, R(44)}});
        c.set(R(55), {{1, R(49)}, {1, R(51)}, {1, R(53)}});
    } else {
        c.set(R(44), {{1, R(40)}, {1, R(42)}});
        ASagakuLine = R(49);
        // Here position 49 is the balancing figure itself, so 44 has to be complete first. Adding
        // 30, 32, 38, 44 and 49 gives position 57 the same amount as 22.
        c.set(R(49), {{1, R(22)}, {-1, R(30)}, {-1, R(32)}, {-1, R(38)}, {-1, R(44)}});
        c.set(R(55), {{1, R(32)}, {1, R(38)}, {1, R(44)}, {1, R(49)}});
    }
    c.set(R(57), {{1, R(30)}, {1, R(55)}});
    c.set(R(80), {{1, R(72)}, {1, R(74)}, {1, 46}, {1, R(76)}, {1, R(78)}});
    // Position 70 reads 68 before the next step replaces it with 80; swapping the two would lose
    // the accounts gathered in 68.
    c.set(R(70), {{1, R(68)}, {1, R(80)}, {1, R(70)}});
    c.set(R(68), {{1, R(80)}});
    c.set(R(82), {{1, R(66)}, {-1, R(70)}});
    c.set(R(86), {{1, R(82)}, {-1, R(84)}});
    c.set(R(101), {{1, R(86)}, {1, R(97)}, {-1, R(99)}});
    c.set(R(107), {{1, R(101)}, {1, R(103)}, {-1, R(105)}});
    c.set(R(110), {{1, R(107)}, {-1, R(110)}});
    for (int k = 0; k <= high; ++k) {
        const QString &g = B[k].KAMOKU.GROUPM2;
        int d = -1;
        // Bounds are compared as text and are exclusive, unlike the numeric, inclusive sections of
        // the medical layout.
        if (QLatin1String("1000") < g && g < QLatin1String("1900"))
            d = R(22);
        else if (QLatin1String("2000") < g && g < QLatin1String("3900"))
            d = R(57);
        else if (QLatin1String("4000") < g && g < QLatin1String("8400"))
            d = R(66);
        // The checked access covers the unchecked use of the same line below. A zero section total
        // leaves KOUSEI as it was.
        if (d < 0 || lineAt(B, d).TZANDAKA[p].isZero())
            continue;
        B[k].KOUSEI[p] = LimitKouseiHi_Standard(CalcHirituPercent(B[k].TZANDAKA[p], B[d].TZANDAKA[p]));
    }
}
