// Budget totals of a budget period for both layouts.
#include "trialbalance/GoukeiYosan.h"
#include "BalanceFixture.h"
#include "trialbalance/KGroupCodeTable.h"

#include <gtest/gtest.h>

namespace {

using tvtest::yen;

// Every budget figure of period p set to v (series k adds k, the result 7).
void budget(TBALANCE &l, int p, qint64 v)
{
    l.YOSAN[p] = yen(v);
    for (int k = 0; k <= 2; ++k)
        l.PROYOSAN[k][p] = yen(v + k);
    l.PROJISSEKI[p] = yen(v + 7);
}

// The five figures of period p of a line, for comparison.
QList<Currency> figures(const TBALANCE &l, int p)
{
    return {l.YOSAN[p], l.PROYOSAN[0][p], l.PROYOSAN[1][p], l.PROYOSAN[2][p], l.PROJISSEKI[p]};
}

QList<Currency> scaled(qint64 sign, qint64 v, int terms = 1)
{
    return {yen(sign * v * terms), yen(sign * (v * terms)), yen(sign * (v + 1) * terms), yen(sign * (v + 2) * terms),
            yen(sign * (v + 7) * terms)};
}

TEST(GoukeiYosanTest, StandardRangesAndProfitFormulas)
{
    SetKGroupCodeTable(false);
    auto R = [](int pos) { return int(KGroupRowTable[pos]); };
    TBalanceRecs b(80);
    struct Acct {
        const char *g2;
        int dac;
        qint64 v;
    };
    const Acct accounts[] = {
        {"1500", 1, 1000}, // balance sheet: no budget total
        {"4100", 3, 100},  // sales
        {"5685", 1, 10},   // line 46
        {"5300", 2, 5},    // DAC 2: subtracted
        {"6100", 4, 20},   // DAC 4: subtracted
        {"7100", 0, 99},   // DAC 0: skipped
    };
    int j = KGroupLineCount;
    for (const Acct &a : accounts) {
        b[j].KAMOKU.GROUPM2 = QString::fromLatin1(a.g2);
        b[j].KAMOKU.DAC = a.dac;
        budget(b[j], 3, a.v);
        ++j;
    }
    b[R(66)].KAMOKU.DAC = 9;
    CalcGoukeiYosan_Standard(b, 3);
    EXPECT_EQ(figures(b[R(66)], 3), scaled(1, 100));
    EXPECT_EQ(b[R(66)].KAMOKU.DAC, 9); // the budget pass keeps the DAC
    EXPECT_EQ(figures(b[46], 3), scaled(1, 10));
    // R[80] = R[72] + R[74] + L46 + R[76] + R[78]; R[70] = R[68] + R[80] + R[70];
    // R[68] := R[80]; R[82] = R[66] - R[70]; R[86] = R[82] - R[84].
    EXPECT_EQ(figures(b[R(80)], 3), scaled(1, 10));
    EXPECT_EQ(figures(b[R(68)], 3), scaled(1, 10));
    QList<Currency> r70;
    for (int f = 0; f < 5; ++f)
        r70 << figures(b[R(80)], 3)[f] - figures(b[R(68)], 3)[f] + figures(b[R(80)], 3)[f] - scaled(1, 5)[f];
    EXPECT_EQ(figures(b[R(70)], 3), r70);
    EXPECT_EQ(figures(b[R(84)], 3), scaled(-1, 20));
    for (int f = 0; f < 5; ++f) {
        EXPECT_EQ(figures(b[R(82)], 3)[f], figures(b[R(66)], 3)[f] - figures(b[R(70)], 3)[f]);
        EXPECT_EQ(figures(b[R(86)], 3)[f], figures(b[R(82)], 3)[f] - figures(b[R(84)], 3)[f]);
        EXPECT_EQ(figures(b[R(110)], 3)[f], figures(b[R(107)], 3)[f]);
    }
    // No balance-sheet total and no other period is touched.
    for (int t = 1; t <= 27; ++t)
        EXPECT_EQ(figures(b[t], 3), scaled(0, 0)) << t;
    EXPECT_EQ(figures(b[R(66)], 2), scaled(0, 0));
    EXPECT_THROW(CalcGoukeiYosan_Standard(b, 16), std::out_of_range);
}

TEST(GoukeiYosanTest, MedicalWindowsSetTheDacAndOnlyProfitFormulasRun)
{
    TBalanceRecs b(70);
    const std::pair<int, const char *> totals[] = {{1, "1200"}, {24, "3900"}, {25, "4200"}, {33, "5200"}};
    for (const auto &[n, code] : totals)
        b[n].KAMOKU.GROUPM1 = QString::fromLatin1(code);
    struct Acct {
        const char *m1;
        int dac;
        qint64 v;
    };
    const Acct accounts[] = {{"1100", 1, 50}, {"4100", 3, 100}, {"5100", 2, 30}, {"5110", 0, 99}};
    int j = KGroupLineCount_Medical;
    for (const Acct &a : accounts) {
        b[j].KAMOKU.GROUPM1 = QString::fromLatin1(a.m1);
        b[j].KAMOKU.DAC = a.dac;
        budget(b[j], 15, a.v);
        ++j;
    }
    budget(b[1], 15, 1); // totals are added onto, not cleared
    CalcGoukeiYosan_Medical(b, 15);
    // Total lines 1 to 24 collect their windows, no formula combines them.
    EXPECT_EQ(figures(b[1], 15), (QList<Currency>{yen(51), yen(51), yen(53), yen(55), yen(65)}));
    EXPECT_EQ(figures(b[2], 15), scaled(0, 0));
    EXPECT_EQ(figures(b[25], 15), scaled(1, 100));
    // L26 := L25 + L26; L32 := L26 + L28 + L30 + L31.
    EXPECT_EQ(figures(b[26], 15), scaled(1, 100));
    EXPECT_EQ(figures(b[32], 15), scaled(1, 100));
    // The last account of the window passes its DAC (0), its figures do not count.
    EXPECT_EQ(b[33].KAMOKU.DAC, 0);
    EXPECT_EQ(figures(b[33], 15), scaled(-1, 30));
    EXPECT_EQ(figures(b[41], 15), scaled(-1, 30));
    for (int f = 0; f < 5; ++f) {
        EXPECT_EQ(figures(b[42], 15)[f], figures(b[32], 15)[f] - figures(b[41], 15)[f]);
        EXPECT_EQ(figures(b[53], 15)[f], figures(b[50], 15)[f]);
    }
}

} // namespace
