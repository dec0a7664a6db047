// Period-column totals and composition ratios of both layouts.
#include "trialbalance/GoukeiZandaka.h"
#include "support/TestValues.h"
#include "BalanceFixture.h"
#include "trialbalance/KGroupCodeTable.h"

#include <gtest/gtest.h>

namespace {

using tvtest::yen;

using tvtest::tenths;

TEST(GoukeiZandakaTest, RatiosAreExactQuotientsRoundedOnceAndLimited)
{
    struct Case {
        Currency part, whole, percent;
    };
    const Case cases[] = {
        {yen(1), yen(16), tenths(63)},          // 6.25 half away from zero
        {yen(-1), yen(16), tenths(-63)},
        {yen(1), yen(-16), tenths(-63)},
        {yen(1234), yen(10000), tenths(123)},   // 12.34
        {yen(10), yen(10), tenths(1000)},
        {Currency::fromRaw(1), yen(3), tenths(0)},
        {yen(0), yen(7), tenths(0)},
        {yen(5), yen(0), tenths(0)},            // no whole, no ratio
    };
    for (const Case &c : cases)
        EXPECT_EQ(CalcHirituPercent(c.part, c.whole), c.percent) << c.part.toString().toStdString() << "/"
                                                                   << c.whole.toString().toStdString();
    // An extreme quotient gives its limit instead of an error.
    const Currency huge = CalcHirituPercent(Currency::fromUnits(900000000000), Currency::fromRaw(1));
    EXPECT_EQ(LimitKouseiHi_Medical(huge), Currency());
    EXPECT_EQ(LimitKouseiHi_Standard(huge), yen(9999));
    EXPECT_EQ(LimitKouseiHi_Standard(CalcHirituPercent(-Currency::fromUnits(900000000000), Currency::fromRaw(1))),
              yen(-999));
    // Both bounds are kept.
    for (const Currency v : {yen(9999), yen(-999), tenths(99995)})
        EXPECT_EQ(LimitKouseiHi_Standard(v), v <= yen(9999) ? v : yen(9999));
    EXPECT_EQ(LimitKouseiHi_Medical(yen(9999)), yen(9999));
    EXPECT_EQ(LimitKouseiHi_Medical(yen(-999)), yen(-999));
    EXPECT_EQ(LimitKouseiHi_Medical(tenths(-9991)), Currency());
}

TBalanceRecs medicalArray()
{
    TBalanceRecs b(70);
    return b;
}

void account(TBALANCE &l, const char *m1, const char *r1, int dac, qint64 balance, qint64 move = 0)
{
    l.KAMOKU.GROUPM1 = QString::fromLatin1(m1);
    l.KAMOKU.GROUPR1 = QString::fromLatin1(r1);
    l.KAMOKU.DAC = dac;
    for (int p : {5, 16}) {
        l.TZANDAKA[p] = yen(balance);
        l.EZANDAKA[p] = yen(move);
    }
    l.TOUKI_KISHU = yen(balance);
    l.KAISIZAN_A[0] = yen(balance);
}

TEST(GoukeiZandakaTest, MedicalCodeWindowFormulasAndRatios)
{
    TBalanceRecs b = medicalArray();
    b[1].KAMOKU.GROUPM1 = QStringLiteral("1100");
    b[3].KAMOKU.GROUPM1 = QStringLiteral("1300");
    // line 4 empty: skipped without moving the window
    b[6].KAMOKU.GROUPM1 = QStringLiteral("1800");
    b[11].KAMOKU.GROUPM1 = QStringLiteral("1900");
    b[25].KAMOKU.GROUPM1 = QStringLiteral("4300");
    account(b[61], "1050", "1050", 1, 100, 10);  // -> L1
    account(b[62], "1100", "1100", 1, 999);      // equal to L1's code: no total
    account(b[63], "1200", "1200", 1, 50, 5);    // -> L3
    account(b[64], "1500", "1500", 4, 20);       // -> L6, minus
    account(b[65], "4200", "4200", 2, 400);      // -> L25, minus
    account(b[66], "9999", "9999", 1, 1);        // above every total
    for (int p : {5, 16})
        CalcGoukeiZandaka_Medical(b, p, 0);
    EXPECT_EQ(b[1].TZANDAKA[5], yen(100));
    EXPECT_EQ(b[1].EZANDAKA[5], yen(10));
    EXPECT_EQ(b[3].TZANDAKA[5], yen(50));
    EXPECT_EQ(b[6].TZANDAKA[5], yen(-20));
    EXPECT_EQ(b[2].TZANDAKA[5], yen(100));           // L2 := L2 + L1
    EXPECT_EQ(b[5].TZANDAKA[5], yen(150));           // L2 + L3 + L4
    EXPECT_EQ(b[11].TZANDAKA[5], yen(150 - 20));     // L5 + L9 + L10
    EXPECT_EQ(b[19].TZANDAKA[5], yen(130));          // L11 - ...
    EXPECT_EQ(b[20].TZANDAKA[5], b[49].TZANDAKA[5]); // copy
    EXPECT_EQ(b[26].TZANDAKA[5], yen(-400));
    EXPECT_EQ(b[32].TZANDAKA[5], yen(-400));
    EXPECT_EQ(b[1].TOUKI_KISHU, yen(100));
    EXPECT_EQ(b[1].KAISIZAN_A[0], yen(100)); // p = 16 totals the openings too
    // Ratios: L11 against itself 100.0, bounds inclusive ("1900" and "3900").
    EXPECT_EQ(b[61].KOUSEI[5], tenths(769));  // 100 / 130
    EXPECT_EQ(b[11].KOUSEI[5], tenths(1000));
    EXPECT_EQ(b[65].KOUSEI[5], tenths(-1000)); // 400 of L32, which counts it minus
    EXPECT_EQ(b[66].KOUSEI[5], Currency());   // above 9500: no ratio
    // A second call for the same column gives the same totals.
    CalcGoukeiZandaka_Medical(b, 5, 0);
    EXPECT_EQ(b[2].TZANDAKA[5], yen(100));

    // Category 4 places accounts by GROUPR1; the window still moves by GROUPM1.
    TBalanceRecs r = medicalArray();
    r[1].KAMOKU.GROUPM1 = QStringLiteral("1100");
    r[1].KAMOKU.GROUPR1 = QStringLiteral("1100");
    r[3].KAMOKU.GROUPM1 = QStringLiteral("1300");
    r[3].KAMOKU.GROUPR1 = QStringLiteral("1300");
    account(r[61], "1050", "1200", 1, 7);
    CalcGoukeiZandaka_Medical(r, 16, 4);
    EXPECT_EQ(r[1].TZANDAKA[16], Currency());
    EXPECT_EQ(r[3].TZANDAKA[16], yen(7));

    // p = 15 leaves the openings; a period outside -32..19 is refused.
    TBalanceRecs q = medicalArray();
    q[1].KAMOKU.GROUPM1 = QStringLiteral("1100");
    q[1].KAISIZAN_A[1] = yen(3);
    account(q[61], "1050", "1050", 1, 7);
    CalcGoukeiZandaka_Medical(q, 15, 0);
    EXPECT_EQ(q[1].KAISIZAN_A[1], yen(3));
    EXPECT_THROW(CalcGoukeiZandaka_Medical(q, 20, 0), std::out_of_range);
}

TEST(GoukeiZandakaTest, StandardRangesBalancingLineAndExclusiveRatioBounds)
{
    SetKGroupCodeTable(false);
    auto R = [](int pos) { return int(KGroupRowTable[pos]); };
    for (int dataType : {1, 2}) {
        SCOPED_TRACE(dataType);
        TBalanceRecs b(60);
        auto acct = [&](int i, const char *g2, int dac, qint64 v) {
            b[i].KAMOKU.GROUPM2 = QString::fromLatin1(g2);
            b[i].KAMOKU.DAC = dac;
            b[i].TZANDAKA[16] = yen(v);
            b[i].EZANDAKA[16] = yen(v);
        };
        acct(51, "1100", 1, 1000);  // R[2]
        acct(52, "1900", 1, 55);    // no range ("1880".."1900" excludes it)
        acct(53, "5810", 1, 30);    // R[78]
        acct(54, "5850", 1, 20);    // R[82]
        acct(55, "3350", 2, 77);    // no range
        acct(56, "4100", 2, 500);   // R[66], minus
        acct(57, "3200", 2, 400);   // R[34], minus
        TACCINF acc;
        acc.DATATYPE = dataType;
        int line3340 = -1, sagaku = -1;
        CalcGoukeiZandaka_Standard(b, 16, acc, line3340, sagaku);
        EXPECT_EQ(line3340, 0);
        EXPECT_EQ(b[R(2)].TZANDAKA[16], yen(1000));
        EXPECT_EQ(b[R(78)].TZANDAKA[16], yen(30));
        EXPECT_EQ(b[R(22)].TZANDAKA[16], yen(1000));
        EXPECT_EQ(b[R(66)].TZANDAKA[16], yen(-500));
        if (dataType == 1) {
            // No "3340" account: the balancing figure goes to line 0 and into R[42].
            EXPECT_EQ(sagaku, -1);
            EXPECT_EQ(b[0].TZANDAKA[16], yen(1000 + 400));
            EXPECT_EQ(b[R(42)].TZANDAKA[16], yen(1400));
        } else {
            EXPECT_EQ(sagaku, R(49));
            EXPECT_EQ(b[R(49)].TZANDAKA[16], yen(1000 + 400)); // R[22] - (R[30] + R[32] + R[38] + R[44])
        }
        // Ratios: exclusive bounds, "1900" gets none.
        EXPECT_EQ(b[51].KOUSEI[16], tenths(1000));
        EXPECT_EQ(b[52].KOUSEI[16], Currency());
        EXPECT_EQ(b[56].KOUSEI[16], tenths(-1000)); // 500 of R[66], which counts it minus
    }
}

} // namespace
