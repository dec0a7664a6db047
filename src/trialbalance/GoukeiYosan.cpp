/*
 * Builds the budget figures of the profit-and-loss total lines for one period. Account lines are
 * first added into the total line whose code window holds them, signed by their DAC; fixed
 * formulas then combine the total lines. Several formulas overwrite a line that also appears among
 * their own terms, so their order matters and a second run for the same period would count amounts
 * twice. The medical layout takes its windows from the codes of the total lines themselves, the
 * standard layout from a fixed range table.
 */
#include "trialbalance/GoukeiYosan.h"

#include "trialbalance/BalanceIndex.h"
#include "trialbalance/KGroupCodeTable.h"

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

void checkBudgetPeriod(int p)
{
    if (!TCellAmounts::inRange(p))
        throw std::out_of_range("budget period " + std::to_string(p) + " outside 0..15");
}

// The five budget figures of period p of a line.
constexpr int FigureCount = 5;

// The default branch serves figure 4, so callers keep f below FigureCount; the loops below do.
Currency &figure(TBALANCE &l, int f, int p)
{
    switch (f) {
    case 0: return l.YOSAN[p];
    case 1: return l.PROYOSAN[0][p];
    case 2: return l.PROYOSAN[1][p];
    case 3: return l.PROYOSAN[2][p];
    default: return l.PROJISSEKI[p];
    }
}

// DAC 1 and 3 add, 2 and 4 subtract, and another value leaves the total alone: a budget of 100 on
// a DAC 2 account lowers the total by 100.
void addBudget(TBALANCE &total, TBALANCE &acct, int p)
{
    const int dac = acct.KAMOKU.DAC;
    const int sign = (dac == 1 || dac == 3) ? 1 : ((dac == 2 || dac == 4) ? -1 : 0);
    if (sign == 0)
        return;
    for (int f = 0; f < FigureCount; ++f)
        figure(total, f, p) = sign > 0 ? figure(total, f, p) + figure(acct, f, p)
                                       : figure(total, f, p) - figure(acct, f, p);
}

using Terms = std::initializer_list<std::pair<int, int>>; // (sign, line)

void assign(TBalanceRecs &B, int p, int dst, Terms terms)
{
    for (int f = 0; f < FigureCount; ++f) {
        Currency v;
        for (const auto &[sign, line] : terms)
            v = sign > 0 ? v + figure(lineAt(B, line), f, p) : v - figure(lineAt(B, line), f, p);
        figure(lineAt(B, dst), f, p) = v;
    }
}

} // namespace

void CalcGoukeiYosan_Medical(TBalanceRecs &B, int p)
{
    checkBudgetPeriod(p);
    // Called just for its range check: it throws on a short array before the unchecked indexing
    // below starts.
    lineAt(B, 53);
    const int high = int(B.size()) - 1;
    QString prev = QStringLiteral("1000");
    for (int i = 1; i <= 53; ++i) {
        TBALANCE &total = B[i];
        // A total line without a code is passed over and prev stays, so the next window reaches
        // back to the last code seen.
        if (total.KAMOKU.GROUPM1.isEmpty())
            continue;
        for (int j = KGroupLineCount_Medical; j <= high; ++j) {
            TBALANCE &acct = B[j];
            // Codes compare as text and both bounds are exclusive; an account carrying exactly a
            // total line's code enters neither the window ending there nor the one starting there.
            if (prev < acct.KAMOKU.GROUPM1 && acct.KAMOKU.GROUPM1 < total.KAMOKU.GROUPM1) {
                total.KAMOKU.DAC = acct.KAMOKU.DAC;
                addBudget(total, acct, p);
            }
        }
        prev = total.KAMOKU.GROUPM1;
    }
    assign(B, p, 26, {{1, 25}, {1, 26}});
    assign(B, p, 28, {{1, 27}, {1, 28}});
    assign(B, p, 30, {{1, 29}, {1, 30}});
    assign(B, p, 32, {{1, 26}, {1, 28}, {1, 30}, {1, 31}});
    assign(B, p, 41, {{1, 33}, {1, 34}, {1, 35}, {1, 36}, {1, 37}, {1, 38}, {1, 39}, {1, 40}});
    assign(B, p, 42, {{1, 32}, {-1, 41}});
    assign(B, p, 45, {{1, 42}, {1, 43}, {-1, 44}});
    assign(B, p, 48, {{1, 45}, {1, 46}, {-1, 47}});
    assign(B, p, 49, {{1, 48}, {-1, 49}});
    assign(B, p, 50, {{1, 49}, {1, 50}});
    assign(B, p, 53, {{1, 50}, {1, 51}, {-1, 52}});
}

void AddGoukeiYosan_Standard(TBalanceRecs &B, int ATotal, int ALine, int p)
{
    checkBudgetPeriod(p);
    addBudget(lineAt(B, ATotal), lineAt(B, ALine), p);
}

void CalcGoukeiYosan_Standard(TBalanceRecs &B, int p)
{
    checkBudgetPeriod(p);
    struct TRange {
        const char *lower;
        const char *upper;
        int pos; // KGroupRowTable position; 0 for line 46
    };
    // The first matching range wins where two overlap: 5810 goes to position 78, while 5830 is no
    // longer below that upper bound and goes to 82.
    static const TRange ranges[] = {
        {"3900", "4800", 66},  {"4800", "5250", 68},  {"5250", "5400", 70},  {"5400", "5580", 72},
        {"5580", "5680", 74},  {"5680", "5688", 0},   {"5688", "5780", 76},  {"5780", "5830", 78},
        {"5800", "5900", 82},  {"5900", "6180", 84},  {"6180", "6200", 86},  {"6200", "7180", 97},
        {"7180", "7280", 99},  {"7280", "7300", 101}, {"7300", "8180", 103}, {"8180", "8280", 105},
        {"8280", "8290", 107}, {"8290", "8400", 110},
    };
    auto R = [](int pos) { return int(KGroupRowTable[pos]); };
    const int high = int(B.size()) - 1;
    for (int j = KGroupLineCount; j <= high; ++j) {
        const QString &g = B[j].KAMOKU.GROUPM2;
        for (const TRange &r : ranges)
            if (QLatin1String(r.lower) < g && g < QLatin1String(r.upper)) {
                AddGoukeiYosan_Standard(B, r.pos == 0 ? 46 : R(r.pos), j, p);
                break;
            }
    }
    assign(B, p, R(80), {{1, R(72)}, {1, R(74)}, {1, 46}, {1, R(76)}, {1, R(78)}});
    // Position 70 must be built while 68 still holds its own accounts, because the next step
    // replaces 68 with 80. With 68 at 10, 80 at 50 and 70 at 8, position 70 becomes 68 and
    // position 68 becomes 50.
    assign(B, p, R(70), {{1, R(68)}, {1, R(80)}, {1, R(70)}});
    assign(B, p, R(68), {{1, R(80)}});
    assign(B, p, R(82), {{1, R(66)}, {-1, R(70)}});
    assign(B, p, R(86), {{1, R(82)}, {-1, R(84)}});
    assign(B, p, R(101), {{1, R(86)}, {1, R(97)}, {-1, R(99)}});
    assign(B, p, R(107), {{1, R(101)}, {1, R(103)}, {-1, R(105)}});
    assign(B, p, R(110), {{1, R(107)}, {-1, R(110)}});
}
