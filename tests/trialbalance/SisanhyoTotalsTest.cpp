// Totals of a trial balance read through the procedures, on a balanced data
// set whose credit-natured accounts count plus in their sections: every total
// line is the signed sum of its accounts, and the balancing line moves from
// the opening by exactly the profit of the period; the same for the columns
// of the prior year and the year before last read through the prior-year
// procedures.
#include "ComparisonRead.h"
#include "TableTestBase.h"

#include "trialbalance/GoukeiZandaka.h"
#include "trialbalance/KGroupCodeTable.h"
#include "trialbalance/SisanhyoRead.h"

namespace {

using tvtest::BalanceFixture;

// Cash of facility 02 opens the past years without a counterpart, so their
// retained earnings open at 7,000 and 9,000.
const Currency PastRetained[3] = {Currency(), tvtest::yen(7000), tvtest::yen(9000)};

void addPastRetainedEarnings(BalanceFixture &f)
{
    for (int y = 1; y <= 2; ++y)
        f.past.append({y, QStringLiteral("02"), QStringLiteral("00"), QStringLiteral("1110"), QStringLiteral(" "),
                       PastRetained[y]});
}

BalanceFixture balancedStandard()
{
    BalanceFixture f = BalanceFixture::standard();
    for (tvtest::FxAccount &a : f.accounts) {
        if (a.dac == 2)
            a.dac = 3; // liabilities, capital and income count plus in their totals
        if (a.kcode == QLatin1String("7120"))
            a.groupm2 = QStringLiteral("7200"); // a loss, apart from the income
    }
    tvtest::FxAccount retained;
    retained.kcode = QStringLiteral("3340");
    retained.kname = QStringLiteral("繰越利益剰余金");
    retained.groupm1 = QStringLiteral("3300");
    retained.groupm2 = QStringLiteral("3340");
    retained.dac = 3;
    f.accounts.append(retained);
    f.openings.append({QStringLiteral("01"), QStringLiteral("00"), QStringLiteral("1110"), QStringLiteral(" "),
                       QStringLiteral("3340"), QStringLiteral(" "), tvtest::yen(50000)});
    addPastRetainedEarnings(f);
    return f;
}

class SisanhyoTotalsTest : public TableTestBase {
protected:
    // The current year read through the procedures, then (whole scope) the
    // prior years and budgets through theirs into the freed cells.
    void readWithPastYears(TBalanceRecs &b, TBalanceSortRecs &s, int zei)
    {
        const bool med = m_acc.DATATYPE == 3;
        b = TBalanceRecs(med ? BalanceRecMaxMedical : BalanceRecMaxStandard);
        s = TBalanceSortRecs(b.size());
        TFbSisanhyoRunner runner(*m_snapshot, m_acc);
        TSisanhyoReadEnv env{runner, m_acc};
        ASSERT_TRUE(med ? GetSisanhyo_Medical(b, s, QString(), QString(), zei, 0, 0, 0, 0, 0, env)
                        : GetSisanhyo_Standard(b, s, QString(), QString(), zei, 0, 0, 0, 0, 0, env));
        FreeComparisonCells(b, m_acc);
        ASSERT_EQ(ReadComparisonByProcedures(*m_snapshot, m_acc, b, QString(), QString(), zei, 0, 0, 0), 1);
    }
};

const TBALANCE &accountLine(const TBalanceRecs &b, const char *kcode)
{
    const int first = b.size() == BalanceRecMaxMedical ? KGroupLineCount_Medical : KGroupLineCount;
    for (int i = first; i < b.size(); ++i)
        if (b.at(i).KAMOKU.KCODE == QLatin1String(kcode))
            return b.at(i);
    ADD_FAILURE() << "no line " << kcode;
    return b.at(0);
}

Currency sumOf(const TBalanceRecs &b, int p, std::initializer_list<const char *> codes)
{
    Currency t;
    for (const char *k : codes)
        t += accountLine(b, k).TZANDAKA[p];
    return t;
}

// Each standard total line of column p: the accounts the balanced fixture
// puts under it. Answers the profit of the column.
Currency expectStandardTotals(const TBalanceRecs &b, int p)
{
    auto R = [](int pos) { return int(KGroupRowTable[pos]); };
    EXPECT_EQ(b[R(2)].TZANDAKA[p], sumOf(b, p, {"1110", "1130"}));
    EXPECT_EQ(b[R(6)].TZANDAKA[p], sumOf(b, p, {"1210"}));
    EXPECT_EQ(b[R(12)].TZANDAKA[p], sumOf(b, p, {"1510"}));
    EXPECT_EQ(b[R(22)].TZANDAKA[p], sumOf(b, p, {"1110", "1130", "1210", "1510"}));
    EXPECT_EQ(b[R(24)].TZANDAKA[p], sumOf(b, p, {"2110", "2150"}));
    EXPECT_EQ(b[R(32)].TZANDAKA[p], sumOf(b, p, {"3110"}));
    EXPECT_EQ(b[R(66)].TZANDAKA[p], sumOf(b, p, {"4110"}));
    EXPECT_EQ(b[R(70)].TZANDAKA[p], sumOf(b, p, {"5310"}));
    EXPECT_EQ(b[R(84)].TZANDAKA[p], sumOf(b, p, {"6110", "6120"}));
    EXPECT_EQ(b[R(97)].TZANDAKA[p], sumOf(b, p, {"7110"}));
    EXPECT_EQ(b[R(99)].TZANDAKA[p], sumOf(b, p, {"7120"}));
    const Currency profit = sumOf(b, p, {"4110", "7110"}) - sumOf(b, p, {"5310", "6110", "6120", "7120"});
    EXPECT_EQ(b[R(110)].TZANDAKA[p], profit);
    return profit;
}

// Each medical total line of column p, as above.
Currency expectMedicalTotals(const TBalanceRecs &b, int p)
{
    EXPECT_EQ(b[1].TZANDAKA[p], sumOf(b, p, {"1110", "1130"}));
    EXPECT_EQ(b[3].TZANDAKA[p], sumOf(b, p, {"1210"}));
    EXPECT_EQ(b[6].TZANDAKA[p], sumOf(b, p, {"1510"}));
    EXPECT_EQ(b[11].TZANDAKA[p], sumOf(b, p, {"1110", "1130", "1210", "1510"}));
    EXPECT_EQ(b[14].TZANDAKA[p], sumOf(b, p, {"2110", "2150"}));
    EXPECT_EQ(b[15].TZANDAKA[p], sumOf(b, p, {"3110"}));
    EXPECT_EQ(b[32].TZANDAKA[p], sumOf(b, p, {"4110", "7110"}));
    EXPECT_EQ(b[41].TZANDAKA[p], sumOf(b, p, {"5310", "6110", "6120", "7120"}));
    EXPECT_EQ(b[24].TZANDAKA[p], b[11].TZANDAKA[p]); // both sides of the balance sheet
    const Currency profit = sumOf(b, p, {"4110", "7110"}) - sumOf(b, p, {"5310", "6110", "6120", "7120"});
    EXPECT_EQ(b[49].TZANDAKA[p], profit);
    EXPECT_EQ(b[20].TZANDAKA[p], profit);
    return profit;
}

// The year a past column belongs to (1 the prior year, 2 the one before).
int yearOf(int p)
{
    return p <= -16 ? 2 : 1;
}

TEST_F(SisanhyoTotalsTest, StandardTotalsAndTheBalancingLine)
{
    load(balancedStandard());
    SetKGroupCodeTable(false);
    auto R = [](int pos) { return int(KGroupRowTable[pos]); };
    for (int zei : {0, 1}) {
        SCOPED_TRACE(zei);
        TBalanceRecs b(BalanceRecMaxStandard);
        TBalanceSortRecs s(BalanceRecMaxStandard);
        TFbSisanhyoRunner runner(*m_snapshot, m_acc);
        TSisanhyoReadEnv env{runner, m_acc};
        ASSERT_TRUE(GetSisanhyo_Standard(b, s, QString(), QString(), zei, 0, 0, 0, 0, 0, env));
        auto line = [&](const char *kcode) -> const TBALANCE & {
            for (int i = KGroupLineCount; i < b.size(); ++i)
                if (b.at(i).KAMOKU.KCODE == QLatin1String(kcode))
                    return b.at(i);
            ADD_FAILURE() << "no line " << kcode;
            return b.at(0);
        };
        // Openings before the balancing line is overwritten.
        const Currency retainedOpening = line("3340").TZANDAKA[0];
        EXPECT_EQ(retainedOpening, tvtest::yen(50000));
        int line3340 = 0, sagaku = 0;
        Currency balance0;
        for (int p = 0; p <= 16; ++p) {
            SCOPED_TRACE(p);
            CalcGoukeiZandaka_Standard(b, p, m_acc, line3340, sagaku);
            // Each total line: the accounts the fixture puts under it.
            const Currency profit = expectStandardTotals(b, p);
            // The balancing line: the opening retained earnings plus the profit.
            ASSERT_GE(line3340, KGroupLineCount);
            const Currency balancing = b[line3340].TZANDAKA[p];
            if (p == 0)
                balance0 = balancing;
            EXPECT_EQ(balancing - balance0, profit);
            EXPECT_EQ(balance0, retainedOpening);
        }
        // The year has a profit to show.
        EXPECT_NE(b[R(110)].TZANDAKA[16], Currency());
    }
}

TEST_F(SisanhyoTotalsTest, StandardTotalsOfThePastYearColumns)
{
    load(balancedStandard());
    SetKGroupCodeTable(false);
    auto R = [](int pos) { return int(KGroupRowTable[pos]); };
    for (int zei : {0, 1}) {
        SCOPED_TRACE(zei);
        TBalanceRecs b;
        TBalanceSortRecs s;
        readWithPastYears(b, s, zei);
        int line3340 = 0, sagaku = 0;
        for (int p = -32; p <= 0; ++p) {
            SCOPED_TRACE(p);
            CalcGoukeiZandaka_Standard(b, p, m_acc, line3340, sagaku);
            const Currency profit = expectStandardTotals(b, p);
            // The balancing line: the year's opening retained earnings plus
            // the profit up to the column (none in the opening column -32).
            ASSERT_GE(line3340, KGroupLineCount);
            EXPECT_EQ(b[line3340].TZANDAKA[p] - profit, PastRetained[yearOf(p)]);
        }
        // Both years move and have a profit to show.
        for (int p : {-16, 0}) {
            EXPECT_NE(b[R(110)].TZANDAKA[p], Currency()) << p;
            EXPECT_NE(b[R(24)].TZANDAKA[p], b[R(24)].TZANDAKA[p - 15]) << p;
        }
    }
}

} // namespace

namespace {

TEST_F(SisanhyoTotalsTest, A4NameBlankingChangesExactlyTheRowsItsRuleNames)
{
    BalanceFixture f = BalanceFixture::standard();
    for (tvtest::FxAccount &a : f.accounts)
        if (a.kcode == QLatin1String("1130"))
            a.use = 0; // line 1 keeps one account in use
    f.a4[0].kname1 = QStringLiteral("現金");         // shared line, one in use, an in-use name: emptied
    f.a4[7].kname1 = QStringLiteral("期首棚卸");     // single line, a name of no account: kept
    f.a4[9].kname1 = QStringLiteral("雑収入");       // shared line, both in use: kept
    load(f);
    SetKGroupCodeTable(false);
    TBalanceRecs b(BalanceRecMaxStandard);
    TBalanceSortRecs s(BalanceRecMaxStandard);
    TFbSisanhyoRunner runner(*m_snapshot, m_acc);
    TSisanhyoReadEnv env{runner, m_acc};
    ASSERT_TRUE(GetSisanhyo_Standard(b, s, QString(), QString(), 0, 0, 1, 0, 0, 0, env));

    auto names = [&](const char *table) {
        QStringList out;
        fb::Transaction tr(m_db);
        tr.start();
        fb::Query q(tr);
        q.setSql(QStringLiteral("SELECT KNAME1 FROM %1 ORDER BY REC").arg(QLatin1String(table)));
        for (q.open(); !q.eof(); q.next())
            out << q.field(0).asString();
        tr.commit();
        return out;
    };
    const QStringList expected = {QString(), QString(), QString(), QString(), QString(), QString(), QString(),
                                  QStringLiteral("期首棚卸"), QStringLiteral("販売費及び一般管理費"),
                                  QStringLiteral("雑収入"), QString()};
    EXPECT_EQ(names("EXTERA4"), expected);
    // The A3 lines are another layout's: untouched.
    QStringList a3;
    for (const tvtest::FxLayoutLine &l : f.a3)
        a3 << l.kname1;
    EXPECT_EQ(names("EXTERA3"), a3);
}

} // namespace

namespace {

TEST_F(SisanhyoTotalsTest, MedicalTotalsAndTheBalancingLine)
{
    BalanceFixture f = BalanceFixture::medical();
    for (tvtest::FxAccount &a : f.accounts) {
        if (a.dac == 2)
            a.dac = 3;
        if (a.kcode == QLatin1String("7110"))
            a.groupm1 = QStringLiteral("4200"); // other income, among the revenues
    }
    addPastRetainedEarnings(f);
    load(f);
    // Total lines of the whole corporation (bit 16), each closing a code window.
    execSql(QStringLiteral("DELETE FROM ACCTOTALNAME"));
    const std::pair<const char *, int> totals[] = {{"1101", 1},  {"1201", 3},  {"1501", 6},  {"2101", 12},
                                                   {"3101", 15}, {"4101", 26}, {"4201", 28}, {"5301", 33},
                                                   {"6101", 34}, {"7101", 35}};
    for (const auto &[code, n] : totals)
        execSql(QStringLiteral("INSERT INTO ACCTOTALNAME (KGROUP,ARRAYNUM,PLUSNAME,JK_JIGYOU) VALUES ('%1',%2,'計',16)")
                    .arg(QLatin1String(code))
                    .arg(n));
    SetKGroupCodeTable(true);
    for (int zei : {0, 1}) {
        SCOPED_TRACE(zei);
        TBalanceRecs b(BalanceRecMaxMedical);
        TBalanceSortRecs s(BalanceRecMaxMedical);
        TFbSisanhyoRunner runner(*m_snapshot, m_acc);
        TSisanhyoReadEnv env{runner, m_acc};
        ASSERT_TRUE(GetSisanhyo_Medical(b, s, QString(), QString(), zei, 0, 0, 0, 0, 0, env));
        EXPECT_EQ(b[26].KAMOKU.GROUPM1, QStringLiteral("4101"));
        Currency balance0;
        for (int p = 0; p <= 16; ++p) {
            SCOPED_TRACE(p);
            CalcGoukeiZandaka_Medical(b, p, 0);
            const Currency profit = expectMedicalTotals(b, p);
            if (p == 0)
                balance0 = b[19].TZANDAKA[0];
            EXPECT_EQ(b[19].TZANDAKA[p] - balance0, profit);
        }
        EXPECT_NE(b[49].TZANDAKA[16], Currency());

        // The past columns, read through the prior-year procedures.
        readWithPastYears(b, s, zei);
        for (int p = -32; p <= 0; ++p) {
            SCOPED_TRACE(p);
            CalcGoukeiZandaka_Medical(b, p, 0);
            const Currency profit = expectMedicalTotals(b, p);
            EXPECT_EQ(b[19].TZANDAKA[p] - profit, PastRetained[yearOf(p)]);
        }
        for (int p : {-16, 0}) {
            EXPECT_NE(b[49].TZANDAKA[p], Currency()) << p;
            EXPECT_NE(b[14].TZANDAKA[p], b[14].TZANDAKA[p - 15]) << p;
        }
    }
    SetKGroupCodeTable(false);
}

} // namespace
