#include "TableTestBase.h"

#include "platform/rtl/DateTime.h"

namespace {

using tvtest::BalanceFixture;
using tvtest::pct;
using tvtest::yen;

class TableZenkiTest : public TableTestBase {
protected:
    // The current year of the scope, then its past years, budgets and results.
    Result withPast(const TCalcSisanhyoSettingRec &s)
    {
        Result r;
        fresh(r.lines, r.sort);
        r.last = GetSisanhyoByTable(r.lines, r.sort, s, ctx());
        GetZenkiByTable(r.lines, r.sort, s, ctx());
        return r;
    }

    void setYears(const QDate &prior, const QDate &beforeLast)
    {
        m_acc.KISHU_A[1] = TDateTime::fromDate(prior);
        m_acc.KISHU_A[2] = TDateTime::fromDate(beforeLast);
    }
};

// Past rows of the fixture: cash and sales in (01,10), (01,00) and (03),
// cell n of year y tax-included 100n + 10y + 10, tax-excluded 100n + 10y;
// cash opens year y with 1,000 (y + 1).
Currency pastCell(int n, int y, bool nuki = false)
{
    return yen(100 * n + 10 * y + (nuki ? 0 : 10));
}

TEST_F(TableZenkiTest, MonthsBeforeTheStartFollowTheStartingMonth)
{
    struct Case {
        int kaisino;
        int cells; // year-0 cells filled
    };
    for (const Case c : {Case{1, 0}, Case{4, 4}, Case{10, 12}}) {
        SCOPED_TRACE(c.kaisino);
        BalanceFixture f = BalanceFixture::standard();
        f.kaisino = c.kaisino;
        load(f);
        const auto s = scope(QString(), QString());
        Result before;
        fresh(before.lines, before.sort);
        before.last = GetSisanhyoByTable(before.lines, before.sort, s, ctx());
        Result after = before;
        GetZenkiByTable(after.lines, after.sort, s, ctx());
        const TBALANCE *b = before.byCode(QStringLiteral("1110"));
        const TBALANCE *a = after.byCode(QStringLiteral("1110"));
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->KAISIZAN_A[0] - b->KAISIZAN_A[0], yen(3000));
        EXPECT_EQ(a->TOUKI_KISHU, c.kaisino > 1 ? yen(3000) : b->TOUKI_KISHU + yen(3000));
        for (int cell = 1; cell <= 16; ++cell)
            EXPECT_EQ(a->EZANDAKA[cell] - b->EZANDAKA[cell],
                      cell <= c.cells ? Currency() + pastCell(cell, 0) * 3 : Currency())
                << cell;
        if (c.cells > 0) {
            EXPECT_EQ(a->TZANDAKA[2], a->TZANDAKA[1] + a->EZANDAKA[2]);
        }
    }
}

TEST_F(TableZenkiTest, PriorYearsAndShortYearsFoldIntoTheSettlementCell)
{
    load(BalanceFixture::standard());
    struct Case {
        const char *what;
        QDate prior, beforeLast;
        int firstZeroPrior;     // first prior-year cell cleared (0: none)
        Currency priorSettlement;
        int firstZeroBeforeLast;
        Currency beforeLastSettlement;
    };
    // Cash: the prior year opens with 6,000 and moves 3 (100n + 20) in cell
    // n, so it closes at 47,760; the year before last 9,000 / 3 (100n + 30)
    // / 51,240. The prior year's settlement cell is index 0, which already
    // holds the current year's opening of 530,000.
    const Case cases[] = {
        {"twelve months each", QDate(2023, 4, 1), QDate(2022, 4, 1), 0, yen(530000) + pastCell(16, 1) * 3, 0,
         pastCell(16, 2) * 3},
        {"prior year of six months", QDate(2023, 10, 1), QDate(2022, 10, 1), 8, yen(530000 + 47760 - 14820), 0,
         pastCell(16, 2) * 3},
        {"prior year of three months", QDate(2024, 1, 1), QDate(2023, 1, 1), 5, yen(530000 + 47760 - 9240), 0,
         pastCell(16, 2) * 3},
        {"short year before last", QDate(2023, 4, 1), QDate(2023, 1, 1), 0, yen(530000) + pastCell(16, 1) * 3, 5,
         yen(51240 - 12360)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        setYears(c.prior, c.beforeLast);
        const Result r = withPast(scope(QString(), QString()));
        const TBALANCE *cash = r.byCode(QStringLiteral("1110"));
        ASSERT_NE(cash, nullptr);
        EXPECT_EQ(cash->KAISIZAN_A[1], yen(6000));
        EXPECT_EQ(cash->KAISIZAN_A[2], yen(9000));
        EXPECT_EQ(cash->TZANDAKA[-32], yen(9000));
        EXPECT_EQ(cash->TZANDAKA[0], yen(530000 + 47760));
        EXPECT_EQ(cash->TZANDAKA[-16], yen(51240));
        EXPECT_EQ(cash->TZANDAKA[-15], yen(6000) + pastCell(1, 1) * 3);
        EXPECT_EQ(cash->EZANDAKA[0], c.priorSettlement);
        EXPECT_EQ(cash->EZANDAKA[-16], c.beforeLastSettlement);
        for (int cell = 1; cell <= 15; ++cell) {
            const bool zero = c.firstZeroPrior && cell >= c.firstZeroPrior;
            EXPECT_EQ(cash->EZANDAKA[cell - 16], zero ? Currency() : pastCell(cell, 1) * 3) << cell;
            const bool zero2 = c.firstZeroBeforeLast && cell >= c.firstZeroBeforeLast;
            EXPECT_EQ(cash->EZANDAKA[cell - 32], zero2 ? Currency() : pastCell(cell, 2) * 3) << cell;
        }
        // Capital opens the same years on the other side: the years balance.
        const TBALANCE *capital = r.byCode(QStringLiteral("3110"));
        ASSERT_NE(capital, nullptr);
        EXPECT_EQ(capital->KAISIZAN_A[1], cash->KAISIZAN_A[1]);
    }
}

TEST_F(TableZenkiTest, BudgetsAndResultsOfProfitAndLossAccounts)
{
    load(BalanceFixture::standard());
    const Result r = withPast(scope(QString(), QString()));
    const TBALANCE *sales = r.byCode(QStringLiteral("4110"));
    const TBALANCE *cash = r.byCode(QStringLiteral("1110"));
    ASSERT_TRUE(sales && cash);
    for (int m = 1; m <= 16; ++m)
        EXPECT_EQ(sales->YOSAN[m], yen(100000)) << m;
    for (int m = 1; m <= 15; ++m) {
        EXPECT_EQ(sales->PROYOSAN[0][m], yen(100000)) << m;
        EXPECT_EQ(sales->PROYOSAN[1][m], yen(110000)) << m;
        EXPECT_EQ(sales->PROYOSAN[2][m], yen(90000)) << m;
    }
    EXPECT_EQ(sales->PROYOSAN[0][0], Currency());
    EXPECT_EQ(cash->YOSAN[1], Currency());
    // Cell 1: the entered figures (110,000 in (01,10)); cell 2: the manual
    // 7,000 of (01,10) in place of its 11,000, plus 55,000 and 22,000 of the
    // other places; the quarter cell's manual 5,000 goes to month 3.
    EXPECT_EQ(sales->PROJISSEKI[1], yen(110000));
    EXPECT_EQ(sales->PROJISSEKI[2], yen(84000));
    EXPECT_EQ(sales->PROJISSEKIKBN[2], 1);
    EXPECT_EQ(sales->PROJISSEKI[3], yen(5000));
    EXPECT_EQ(sales->PROJISSEKIKBN[3], 1);
    EXPECT_EQ(sales->PROJISSEKI[4], Currency());
    EXPECT_EQ(sales->PROJISSEKI[7], yen(88000));
}

TEST_F(TableZenkiTest, PriorYearTaxTreatmentOfTheKsLayout)
{
    BalanceFixture f = BalanceFixture::standard();
    f.priorTaxDefUh = 1;
    load(f);
    struct Case {
        int layout;
        int zenkiZei;
        bool nuki;
    };
    for (const Case c : {Case{3, 0, true}, Case{3, -1, false}, Case{1, 0, false}}) {
        SCOPED_TRACE(c.layout * 10 + c.zenkiZei);
        auto s = scope(QString(), QString(), 0, c.layout);
        s.ZenkiZeiAtukai = c.zenkiZei;
        const Result r = withPast(s);
        const TBALANCE *sales = r.byKey(QStringLiteral("410001"));
        ASSERT_NE(sales, nullptr);
        EXPECT_EQ(sales->EZANDAKA[-15], pastCell(1, 1, c.nuki) * 3);
    }
}

TEST_F(TableZenkiTest, EntryWithoutPassesLeavesOneComputation)
{
    load(BalanceFixture::standard());
    auto s = scope(QString(), QStringLiteral("G1"), 0, 0, 1, 0);
    s.BumonHaifu = 1; // without balance type 6: no passes, nothing cleared
    const Result r = withPast(s);
    const TBALANCE *cash = r.byCode(QStringLiteral("1110"));
    ASSERT_NE(cash, nullptr);
    // Department 10's own 2,000; without ratio rows the shares of "00" are 0.
    EXPECT_EQ(cash->KAISIZAN_A[1], yen(2000));
    EXPECT_FALSE(m_snapshot->inTransaction());
}

// The passes added into past cells that still held the whole-scope figures,
// while the openings were cleared first: the cells came out as the whole
// scope plus every pass.
TEST_F(TableZenkiTest, ApportionmentPassesRebuildThePastCellsFromZero)
{
    BalanceFixture f = BalanceFixture::standard();
    for (tvtest::FxPast &p : f.past)
        if (p.scode == QLatin1String("01") && p.bcode == QLatin1String("10"))
            p.haibun = tvtest::cellsOf(pct("50"));
    load(f);
    auto s = scope(QString(), QStringLiteral("G1"), 0, 0, 1, 0);
    s.BumonHaifu = 1;
    s.BalanceType = 6;
    const Result r = withPast(s);
    const TBALANCE *cash = r.byCode(QStringLiteral("1110"));
    ASSERT_NE(cash, nullptr);
    // Only the pass (01,10) finds past rows: own plus half of "00".
    const Currency k1 = yen(2000) + TableShare(yen(2000), pct("50"));
    EXPECT_EQ(cash->KAISIZAN_A[1], k1);
    for (int cell = 1; cell <= 16; ++cell) {
        const Currency z = pastCell(cell, 1) + TableShare(pastCell(cell, 1), pct("50"));
        EXPECT_EQ(cash->EZANDAKA[cell - 16], z) << cell;
    }
    EXPECT_EQ(cash->TZANDAKA[-15], k1 + pastCell(1, 1) + TableShare(pastCell(1, 1), pct("50")));
    const Currency k2 = yen(3000) + TableShare(yen(3000), pct("50"));
    EXPECT_EQ(cash->TZANDAKA[-32], k2);
    EXPECT_EQ(cash->EZANDAKA[-31], pastCell(1, 2) + TableShare(pastCell(1, 2), pct("50")));
}

} // namespace
