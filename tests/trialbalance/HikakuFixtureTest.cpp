// The comparison trial balance on both fixtures: through the prior-year and
// budget procedures against the computation from tables (prior-year cells,
// openings, budgets and results, total lines included), the opening formulas
// of the fixed total lines, the budget totals, and a department code holding
// a quote.
#include "TableTestBase.h"

#include "trialbalance/HikakuSisanhyo.h"
#include "trialbalance/KGroupCodeTable.h"

#include <algorithm>

namespace {

using tvtest::BalanceFixture;

// Runs the same comparison read along two roads and compares the resulting lines, or checks one
// road by the arithmetic between its lines. Each test calls load() first, then chooses the code
// layout, then calls compare(), which takes the layout as it finds it.
class HikakuFixtureTest : public TableTestBase {
protected:
    // Swaps the total names for ten rows tying a group code to a total line. Both medical users
    // call it between load() and compare(), so the read finds these rows.
    void medicalChart()
    {
        execSql(QStringLiteral("DELETE FROM ACCTOTALNAME"));
        const std::pair<const char *, int> totals[] = {{"1101", 1},  {"1201", 3},  {"1501", 6},  {"2101", 12},
                                                       {"3101", 15}, {"4101", 26}, {"4201", 28}, {"5301", 33},
                                                       {"6101", 34}, {"7101", 35}};
        for (const auto &[code, n] : totals)
            execSql(QStringLiteral(
                        "INSERT INTO ACCTOTALNAME (KGROUP,ARRAYNUM,PLUSNAME,JK_JIGYOU) VALUES ('%1',%2,'計',16)")
                        .arg(QLatin1String(code))
                        .arg(n));
    }

    // One read's result. accounts() and line() hand out addresses inside lines, so the Run has to
    // outlive whatever they return.
    struct Run {
        TBalanceRecs lines;
        TBalanceSortRecs sort;
        bool ok = false;
        QList<const TBALANCE *> accounts(int first) const
        {
            QList<TQSORT> keys;
            // Total lines lie below first and unused lines have no code; both are dropped, leaving
            // the account lines alone.
            for (const TQSORT &s : sort)
                if (s.Rec >= first && !lines.at(s.Rec).KAMOKU.KCODE.isEmpty())
                    keys << s;
            // Stable, so entries with equal keys keep their order in sort and two runs can be
            // compared position by position.
            std::stable_sort(keys.begin(), keys.end(), [](const TQSORT &a, const TQSORT &b) { return a.Key < b.Key; });
            QList<const TBALANCE *> out;
            for (const TQSORT &k : keys)
                out << &lines.at(k.Rec);
            return out;
        }
        const TBALANCE &line(const char *kcode, int first) const
        {
            for (int i = first; i < lines.size(); ++i)
                if (lines.at(i).KAMOKU.KCODE == QLatin1String(kcode))
                    return lines.at(i);
            ADD_FAILURE() << "no line " << kcode;
            return lines.at(0);
        }
    };

    // The tests pass type 0 for the procedures and type 6 for the computation from tables. The
    // medical flag picks array size and entry point but does not switch the code table, so the
    // caller must have done that to match.
    Run compare(bool medical, const QString &scode, const QString &bcode, int type, int paper = 0)
    {
        Run r;
        const int size = medical ? BalanceRecMaxMedical : BalanceRecMaxStandard;
        r.lines = TBalanceRecs(size);
        r.sort = TBalanceSortRecs(size);
        TFbSisanhyoRunner runner(*m_snapshot, m_acc);
        TSisanhyoReadEnv env{runner, m_acc};
        r.ok = medical ? GetHikakuSisanhyo_Medical(r.lines, r.sort, scode, bcode, 0, type, paper, 0, 0, 2, 0, env)
                       : GetHikakuSisanhyo_Standard(r.lines, r.sort, scode, bcode, 0, type, paper, 0, 0, env);
        EXPECT_TRUE(r.ok);
        // The read has to finish its own transaction, as the next compare() uses the same
        // snapshot.
        EXPECT_FALSE(m_snapshot->inTransaction());
        return r;
    }

    // Notes which kinds of figures were nonzero at least once, since two reads full of zeros would
    // agree as well.
    struct Seen {
        bool past = false, opening = false, budget = false, result = false;
    };

    // Prior years, openings, budgets 1 to 15, results and the current year
    // of one line.
    static void expectSameComparison(const TBALANCE &p, const TBALANCE &t, Seen &seen)
    {
        for (int y = 0; y <= 2; ++y) {
            EXPECT_EQ(p.KAISIZAN_A[y], t.KAISIZAN_A[y]) << "opening " << y;
            // Year 0 does not count here: an opening is noted as seen only for years 1 and 2.
            seen.opening = seen.opening || (y > 0 && !p.KAISIZAN_A[y].isZero());
        }
        EXPECT_EQ(p.TOUKI_KISHU, t.TOUKI_KISHU);
        // These arrays are indexed from -32; the cells below zero hold the past, and a nonzero one
        // among them sets the flag.
        for (int c = -32; c <= 16; ++c) {
            EXPECT_EQ(p.TZANDAKA[c], t.TZANDAKA[c]) << c;
            EXPECT_EQ(p.EZANDAKA[c], t.EZANDAKA[c]) << c;
            EXPECT_EQ(p.KOUSEI[c], t.KOUSEI[c]) << c;
            seen.past = seen.past || (c < 0 && !p.EZANDAKA[c].isZero());
        }
        for (int c = 1; c <= 15; ++c) {
            EXPECT_EQ(p.YOSAN[c], t.YOSAN[c]) << c;
            for (int k = 0; k <= 2; ++k)
                EXPECT_EQ(p.PROYOSAN[k][c], t.PROYOSAN[k][c]) << k << "/" << c;
            EXPECT_EQ(p.PROJISSEKI[c], t.PROJISSEKI[c]) << c;
            EXPECT_EQ(p.PROJISSEKIKBN[c], t.PROJISSEKIKBN[c]) << c;
            seen.budget = seen.budget || !p.YOSAN[c].isZero();
            seen.result = seen.result || !p.PROJISSEKI[c].isZero();
        }
    }

    // Pairs total lines by index and account lines by key order, because an account's index may
    // differ between the roads. One Seen gathers both parts, so a figure found in either is
    // enough.
    void expectAgree(bool medical, const Run &proc, const Run &table, int lastTotal)
    {
        const int first = medical ? KGroupLineCount_Medical : KGroupLineCount;
        Seen seen;
        for (int i = 1; i <= lastTotal; ++i) {
            SCOPED_TRACE("total line " + std::to_string(i));
            expectSameComparison(proc.lines.at(i), table.lines.at(i), seen);
        }
        const auto pa = proc.accounts(first), ta = table.accounts(first);
        // Must stop here on a difference: the loop below indexes both lists by the size of the
        // first.
        ASSERT_EQ(pa.size(), ta.size());
        ASSERT_GT(pa.size(), 5);
        for (int i = 0; i < pa.size(); ++i) {
            SCOPED_TRACE(pa.at(i)->KAMOKU.KCODE.toStdString());
            // Equal sizes do not prove equal accounts, so the code is checked before the amounts
            // at the same position.
            EXPECT_EQ(pa.at(i)->KAMOKU.KCODE, ta.at(i)->KAMOKU.KCODE);
            expectSameComparison(*pa.at(i), *ta.at(i), seen);
        }
        EXPECT_TRUE(seen.past);
        EXPECT_TRUE(seen.opening);
        EXPECT_TRUE(seen.budget);
        EXPECT_TRUE(seen.result);
    }
};

// Total lines run from 1 to 50, as account lines start at KGroupLineCount, which is 51.
TEST_F(HikakuFixtureTest, StandardProceduresAgreeWithTheTables)
{
    load(BalanceFixture::standard());
    SetKGroupCodeTable(false);
    const Run proc = compare(false, QString(), QString(), 0);
    const Run table = compare(false, QString(), QString(), 6);
    expectAgree(false, proc, table, 50);
}

TEST_F(HikakuFixtureTest, MedicalProceduresAgreeWithTheTables)
{
    load(BalanceFixture::medical());
    medicalChart();
    SetKGroupCodeTable(true);
    const Run proc = compare(true, QString(), QString(), 0);
    const Run table = compare(true, QString(), QString(), 6);
    // Lines 46 to 53 are emptied for the computation from tables.
    expectAgree(true, proc, table, 45);
    // The code table is global and would stay medical for later tests. A failed ASSERT inside
    // expectAgree() leaves that helper only, so this line is still reached.
    SetKGroupCodeTable(false);
}

// Reads through the procedures alone and checks relations between lines, with the expected totals
// built from account lines of the same read.
TEST_F(HikakuFixtureTest, OpeningFormulasAndBudgetTotalsOnTheFixtures)
{
    {
        SCOPED_TRACE("standard");
        load(BalanceFixture::standard());
        SetKGroupCodeTable(false);
        // Turns a table position into a line number of the layout in force at the call: in the
        // standard layout R(82) is 36 and R(86) is 38.
        auto R = [](int pos) { return int(KGroupRowTable[pos]); };
        const Run r = compare(false, QString(), QString(), 0);
        const TBalanceRecs &b = r.lines;
        // Assets: cash, bank, receivables, tax paid.
        for (int y = 0; y <= 2; ++y) {
            SCOPED_TRACE(y);
            Currency assets;
            for (const char *k : {"1110", "1130", "1210", "1510"})
                assets += r.line(k, KGroupLineCount).KAISIZAN_A[y];
            EXPECT_EQ(b[R(22)].KAISIZAN_A[y], assets);
            // Without this, a read that left every opening at zero would satisfy the equations
            // around it.
            EXPECT_NE(assets, Currency());
            // The balancing figure makes both sides equal.
            EXPECT_EQ(b[R(57)].KAISIZAN_A[y], b[R(22)].KAISIZAN_A[y]);
            // The two liability accounts carry the opposite sign to their total, hence the minus
            // on both.
            EXPECT_EQ(b[R(30)].KAISIZAN_A[y], -r.line("2110", KGroupLineCount).KAISIZAN_A[y]
                                                  - r.line("2150", KGroupLineCount).KAISIZAN_A[y]);
        }
        // Sales (DAC 2) count minus in their budget total; salaries in
        // facility 02 (DAC 1) plus.
        const TBALANCE &sales = r.line("4110", KGroupLineCount);
        const TBALANCE &salary = r.line("6110", KGroupLineCount);
        // Samples the first and last budget cells and one between them.
        for (int p : {1, 4, 15}) {
            SCOPED_TRACE(p);
            EXPECT_NE(sales.YOSAN[p], Currency());
            EXPECT_EQ(b[R(66)].YOSAN[p], -sales.YOSAN[p]);
            EXPECT_EQ(b[R(66)].PROYOSAN[1][p], -sales.PROYOSAN[1][p]);
            EXPECT_EQ(b[R(84)].YOSAN[p], salary.YOSAN[p] + r.line("6120", KGroupLineCount).YOSAN[p]);
            // The results chain: line R(82) is R(66) less R(70), and R(86) takes R(84) off that,
            // so a wrong sign in one total carries on into the next.
            EXPECT_EQ(b[R(82)].YOSAN[p], b[R(66)].YOSAN[p] - b[R(70)].YOSAN[p]);
            EXPECT_EQ(b[R(86)].PROJISSEKI[p], b[R(82)].PROJISSEKI[p] - b[R(84)].PROJISSEKI[p]);
        }
        // Budgets fill cells 1 to 15, so the total's cell 16 stays zero.
        EXPECT_EQ(b[R(66)].YOSAN[16], Currency());
    }
    {
        SCOPED_TRACE("medical");
        load(BalanceFixture::medical());
        medicalChart();
        SetKGroupCodeTable(true);
        const Run r = compare(true, QString(), QString(), 0);
        // From here the indexes are medical line numbers themselves, not positions passed through
        // the row table.
        const TBalanceRecs &b = r.lines;
        for (int y = 0; y <= 2; ++y) {
            SCOPED_TRACE(y);
            Currency assets;
            for (const char *k : {"1110", "1130", "1210", "1510"})
                assets += r.line(k, KGroupLineCount_Medical).KAISIZAN_A[y];
            EXPECT_EQ(b[11].KAISIZAN_A[y], assets);
            EXPECT_NE(assets, Currency());
            EXPECT_EQ(b[24].KAISIZAN_A[y], b[11].KAISIZAN_A[y]);
            EXPECT_EQ(b[19].KAISIZAN_A[y], b[11].KAISIZAN_A[y] - b[14].KAISIZAN_A[y] - b[15].KAISIZAN_A[y]
                                               - b[16].KAISIZAN_A[y] - b[17].KAISIZAN_A[y] - b[18].KAISIZAN_A[y]
                                               - b[22].KAISIZAN_A[y]);
        }
        const TBALANCE &sales = r.line("4110", KGroupLineCount_Medical);
        for (int p : {1, 4, 15}) {
            SCOPED_TRACE(p);
            EXPECT_NE(sales.YOSAN[p], Currency());
            EXPECT_EQ(b[26].YOSAN[p], -sales.YOSAN[p]); // DAC 2 subtracted in its window
            // The total line takes over the DAC of its account.
            EXPECT_EQ(b[26].KAMOKU.DAC, sales.KAMOKU.DAC);
            EXPECT_EQ(b[32].YOSAN[p], b[26].YOSAN[p] + b[28].YOSAN[p] + b[30].YOSAN[p] + b[31].YOSAN[p]);
            EXPECT_EQ(b[42].YOSAN[p], b[32].YOSAN[p] - b[41].YOSAN[p]);
        }
        SetKGroupCodeTable(false);
    }
}

// A quote pasted into SQL text would end the literal early; the read must succeed and find the
// department's entry.
TEST_F(HikakuFixtureTest, DepartmentCodesHoldingAQuoteAreValues)
{
    BalanceFixture f = BalanceFixture::standard();
    f.departments.append({QStringLiteral("4'"), QStringLiteral("引用符")});
    // Debits 6110 and credits 1110 with 777 in month 3 of facility 01, an amount the check on cell
    // 3 below looks for.
    f.entries.append({QStringLiteral("01"), QStringLiteral("4'"), 3, QStringLiteral("6110"), QStringLiteral(" "),
                      QStringLiteral("1110"), QStringLiteral(" "), tvtest::yen(777), Currency(), tvtest::FxTax::None});
    load(f);
    SetKGroupCodeTable(false);
    for (int paper : {0, 1}) {
        SCOPED_TRACE(paper);
        const Run r = compare(false, QString(), QStringLiteral("4'"), 0, paper);
        ASSERT_TRUE(r.ok);
        // The amount is checked in layout 0 alone; for layout 1 success of the read is enough.
        if (paper == 0) {
            EXPECT_EQ(r.line("6110", KGroupLineCount).TZANDAKA[3], tvtest::yen(777));
        }
        // Type 3 reads the department within facility 01, where the read above took it across
        // facilities, so the quoted code passes through both scopes.
        const Run s = compare(false, QStringLiteral("01"), QStringLiteral("4'"), 3, paper);
        ASSERT_TRUE(s.ok);
    }
    SetKGroupCodeTable(false);
}

} // namespace
