// Totals of a trial balance read through the procedures, on a balanced data
// set whose credit-natured accounts count plus in their sections: every total
// line is the signed sum of its accounts, and the balancing line moves from
// the opening by exactly the profit of the period.
#include "TableTestBase.h"

#include "trialbalance/GoukeiZandaka.h"
#include "trialbalance/KGroupCodeTable.h"
#include "trialbalance/SisanhyoRead.h"

namespace {

using tvtest::BalanceFixture;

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
    return f;
}

class SisanhyoTotalsTest : public TableTestBase {};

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
            auto sum = [&](std::initializer_list<const char *> codes) {
                Currency t;
                for (const char *k : codes)
                    t += line(k).TZANDAKA[p];
                return t;
            };
            // Each total line: the accounts the fixture puts under it.
            EXPECT_EQ(b[R(2)].TZANDAKA[p], sum({"1110", "1130"}));
            EXPECT_EQ(b[R(6)].TZANDAKA[p], sum({"1210"}));
            EXPECT_EQ(b[R(12)].TZANDAKA[p], sum({"1510"}));
            EXPECT_EQ(b[R(22)].TZANDAKA[p], sum({"1110", "1130", "1210", "1510"}));
            EXPECT_EQ(b[R(24)].TZANDAKA[p], sum({"2110", "2150"}));
            EXPECT_EQ(b[R(32)].TZANDAKA[p], sum({"3110"}));
            EXPECT_EQ(b[R(66)].TZANDAKA[p], sum({"4110"}));
            EXPECT_EQ(b[R(70)].TZANDAKA[p], sum({"5310"}));
            EXPECT_EQ(b[R(84)].TZANDAKA[p], sum({"6110", "6120"}));
            EXPECT_EQ(b[R(97)].TZANDAKA[p], sum({"7110"}));
            EXPECT_EQ(b[R(99)].TZANDAKA[p], sum({"7120"}));
            const Currency profit = sum({"4110", "7110"}) - sum({"5310", "6110", "6120", "7120"});
            EXPECT_EQ(b[R(110)].TZANDAKA[p], profit);
            // The balancing line: the opening retained earnings plus the profit.
            ASSERT_GE(line3340, KGroupLineCount);
            const Currency balancing = b[line3340].TZANDAKA[p];
            if (p == 0)
                balance0 = balancing;
            EXPECT_EQ(balancing - balance0, b[R(110)].TZANDAKA[p]);
            EXPECT_EQ(balance0, retainedOpening);
        }
        // The year has a profit to show.
        EXPECT_NE(b[R(110)].TZANDAKA[16], Currency());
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
        auto line = [&](const char *kcode) -> const TBALANCE & {
            for (int i = KGroupLineCount_Medical; i < b.size(); ++i)
                if (b.at(i).KAMOKU.KCODE == QLatin1String(kcode))
                    return b.at(i);
            ADD_FAILURE() << "no line " << kcode;
            return b.at(0);
        };
        Currency balance0;
        for (int p = 0; p <= 16; ++p) {
            SCOPED_TRACE(p);
            CalcGoukeiZandaka_Medical(b, p, 0);
            auto sum = [&](std::initializer_list<const char *> codes) {
                Currency t;
                for (const char *k : codes)
                    t += line(k).TZANDAKA[p];
                return t;
            };
            EXPECT_EQ(b[1].TZANDAKA[p], sum({"1110", "1130"}));
            EXPECT_EQ(b[3].TZANDAKA[p], sum({"1210"}));
            EXPECT_EQ(b[6].TZANDAKA[p], sum({"1510"}));
            EXPECT_EQ(b[11].TZANDAKA[p], sum({"1110", "1130", "1210", "1510"}));
            EXPECT_EQ(b[14].TZANDAKA[p], sum({"2110", "2150"}));
            EXPECT_EQ(b[15].TZANDAKA[p], sum({"3110"}));
            EXPECT_EQ(b[32].TZANDAKA[p], sum({"4110", "7110"}));
            EXPECT_EQ(b[41].TZANDAKA[p], sum({"5310", "6110", "6120", "7120"}));
            EXPECT_EQ(b[24].TZANDAKA[p], b[11].TZANDAKA[p]); // both sides of the balance sheet
            const Currency profit = sum({"4110", "7110"}) - sum({"5310", "6110", "6120", "7120"});
            EXPECT_EQ(b[49].TZANDAKA[p], profit);
            EXPECT_EQ(b[20].TZANDAKA[p], profit);
            if (p == 0)
                balance0 = b[19].TZANDAKA[0];
            EXPECT_EQ(b[19].TZANDAKA[p] - balance0, b[49].TZANDAKA[p]);
        }
        EXPECT_NE(b[49].TZANDAKA[16], Currency());
    }
    SetKGroupCodeTable(false);
}

} // namespace
