// The read through the data set's procedures against the computation from
// the balance tables on the same data: the same account lines in the same
// key order, and debits equal to credits in every cell; then the prior years
// and budgets of the same lines, through the prior-year and budget
// procedures and their readers against the computation from tables.
#include "ComparisonRead.h"
#include "TableTestBase.h"

#include "trialbalance/KGroupCodeTable.h"
#include "trialbalance/SisanhyoRead.h"

#include <algorithm>

namespace {

using tvtest::BalanceFixture;

class SisanhyoAgreementTest : public TableTestBase {
protected:
    struct Lines {
        TBalanceRecs lines;
        TBalanceSortRecs sort;
        int last = 0;
        int first = 51;
        // The account lines in key order.
        QList<const TBALANCE *> ordered() const
        {
            QList<TQSORT> keys;
            for (const TQSORT &s : sort)
                if (s.Rec >= first && s.Rec <= last)
                    keys << s;
            std::stable_sort(keys.begin(), keys.end(), [](const TQSORT &a, const TQSORT &b) { return a.Key < b.Key; });
            QList<const TBALANCE *> out;
            for (const TQSORT &s : keys)
                out << &lines.at(s.Rec);
            return out;
        }
    };

    bool medical() const { return m_acc.DATATYPE == 3; }

    Lines viaProcedures(const QString &s, const QString &b, int zei, int type, int paper, int jigyo = 0)
    {
        Lines r;
        const int size = medical() ? BalanceRecMaxMedical : BalanceRecMaxStandard;
        r.lines = TBalanceRecs(size);
        r.sort = TBalanceSortRecs(size);
        r.first = medical() ? KGroupLineCount_Medical : KGroupLineCount;
        TFbSisanhyoRunner runner(*m_snapshot, m_acc);
        TSisanhyoReadEnv env{runner, m_acc};
        const bool ok = medical()
                            ? GetSisanhyo_Medical(r.lines, r.sort, s, b, zei, type, paper, 0, 0, jigyo, env)
                            : GetSisanhyo_Standard(r.lines, r.sort, s, b, zei, type, paper, 0, 0, 0, env);
        EXPECT_TRUE(ok);
        // The last line: the highest line holding an account.
        r.last = r.first - 1;
        for (int i = r.first; i < r.lines.size(); ++i)
            if (!r.lines.at(i).KAMOKU.KCODE.isEmpty())
                r.last = i;
        return r;
    }

    Lines viaTables(TCalcSisanhyoSettingRec setting)
    {
        Lines r;
        const int size = medical() ? BalanceRecMaxMedical : BalanceRecMaxStandard;
        r.lines = TBalanceRecs(size);
        r.sort = TBalanceSortRecs(size);
        r.first = medical() ? KGroupLineCount_Medical : KGroupLineCount;
        ClearBalanceRecs(r.lines, r.sort);
        r.last = CalcSisanhyoByTable(r.lines, r.sort, setting, true, ctx());
        return r;
    }

    static void expectSameAmounts(const TBALANCE &p, const TBALANCE &t)
    {
        EXPECT_EQ(p.KAISIZAN, t.KAISIZAN);
        EXPECT_EQ(p.TOUKI_KISHU, t.TOUKI_KISHU);
        EXPECT_EQ(p.KAISIZAN_A[0], t.KAISIZAN_A[0]);
        for (int c = 0; c <= 16; ++c) {
            EXPECT_EQ(p.KARSUM[c], t.KARSUM[c]) << c;
            EXPECT_EQ(p.KASSUM[c], t.KASSUM[c]) << c;
            EXPECT_EQ(p.EZANDAKA[c], t.EZANDAKA[c]) << c;
            EXPECT_EQ(p.TZANDAKA[c], t.TZANDAKA[c]) << c;
        }
    }

    void expectAgree(const Lines &proc, const Lines &table, bool breakdowns = true)
    {
        const auto p = proc.ordered();
        const auto t = table.ordered();
        ASSERT_EQ(p.size(), t.size());
        ASSERT_GT(p.size(), 3);
        bool moved = false, broken = false;
        for (int i = 0; i < p.size(); ++i) {
            const TBALANCE &a = *p.at(i);
            const TBALANCE &b = *t.at(i);
            SCOPED_TRACE(b.KAMOKU.KCODE.toStdString() + " " + b.KAMOKU.GROUPM2.toStdString());
            EXPECT_EQ(a.KAMOKU.GROUPM1, b.KAMOKU.GROUPM1);
            EXPECT_EQ(a.KAMOKU.GROUPM2, b.KAMOKU.GROUPM2);
            EXPECT_EQ(a.KAMOKU.KCODE, b.KAMOKU.KCODE);
            EXPECT_EQ(a.KAMOKU.USERCODE, b.KAMOKU.USERCODE);
            EXPECT_EQ(a.KAMOKU.KNAME, b.KAMOKU.KNAME);
            EXPECT_EQ(a.KAMOKU.BPFLG, b.KAMOKU.BPFLG);
            EXPECT_EQ(a.KAMOKU.DAC, b.KAMOKU.DAC);
            EXPECT_EQ(a.WMSTREC, b.WMSTREC);
            EXPECT_EQ(a.WSUBREC, b.WSUBREC);
            expectSameAmounts(a, b);
            moved = moved || !a.TZANDAKA[16].isZero();
            broken = broken || a.HOJONUM > 0;
            if (!breakdowns)
                continue;
            ASSERT_EQ(a.HOJONUM, b.HOJONUM);
            for (int e = 0; e < a.HOJONUM; ++e) {
                const THOJOUTIWAKE &x = a.HOJOUTIWAKE.at(e);
                const THOJOUTIWAKE &y = b.HOJOUTIWAKE.at(e);
                SCOPED_TRACE(y.HCODE.toStdString());
                EXPECT_EQ(x.HCODE, y.HCODE);
                EXPECT_EQ(x.HNAME, y.HNAME);
                EXPECT_EQ(x.KAISIZAN, y.KAISIZAN);
                for (int c = 0; c <= 16; ++c) {
                    EXPECT_EQ(x.KARSUM[c], y.KARSUM[c]) << c;
                    EXPECT_EQ(x.KASSUM[c], y.KASSUM[c]) << c;
                    EXPECT_EQ(x.EZANDAKA[c], y.EZANDAKA[c]) << c;
                    EXPECT_EQ(x.TZANDAKA[c], y.TZANDAKA[c]) << c;
                }
            }
        }
        // The data moves, and the account layout has breakdowns to compare.
        EXPECT_TRUE(moved);
        EXPECT_EQ(broken, breakdowns);
        // Debits equal credits in every cell of the procedures' lines.
        for (int c = 1; c <= 16; ++c) {
            Currency dr, cr;
            for (const TBALANCE *l : p) {
                dr += l->KARSUM[c];
                cr += l->KASSUM[c];
            }
            EXPECT_EQ(dr, cr) << "cell " << c;
        }
    }

    // The prior-year and budget fields of a line or breakdown entry.
    // Without a budget statement (A3 of the whole and a facility) the
    // readers leave the budget fields as they were, while the computation
    // from tables fills them in every layout.
    template <typename L>
    static void expectSamePast(const L &p, const L &t, bool openings, bool budget)
    {
        if (openings) {
            for (int y = 0; y <= 2; ++y)
                EXPECT_EQ(p.KAISIZAN_A[y], t.KAISIZAN_A[y]) << "opening of year " << y;
            EXPECT_EQ(p.TOUKI_KISHU, t.TOUKI_KISHU);
        }
        for (int c = -32; c <= 0; ++c) {
            EXPECT_EQ(p.TZANDAKA[c], t.TZANDAKA[c]) << c;
            EXPECT_EQ(p.EZANDAKA[c], t.EZANDAKA[c]) << c;
        }
        if (!budget) {
            for (int c = 1; c <= 15; ++c)
                EXPECT_TRUE(p.YOSAN[c].isZero() && p.PROJISSEKI[c].isZero()) << c;
            return;
        }
        // The readers take budget cells 1 to 15 only.
        for (int c = 1; c <= 15; ++c) {
            EXPECT_EQ(p.YOSAN[c], t.YOSAN[c]) << c;
            for (int k = 0; k <= 2; ++k)
                EXPECT_EQ(p.PROYOSAN[k][c], t.PROYOSAN[k][c]) << k << "/" << c;
            EXPECT_EQ(p.PROJISSEKI[c], t.PROJISSEKI[c]) << c;
            EXPECT_EQ(p.PROJISSEKIKBN[c], t.PROJISSEKIKBN[c]) << c;
        }
    }

    struct PastSeen {
        bool past = false;
        bool budget = false;
    };

    // Lines of the same keys after both comparisons. With several department
    // reads the readers set an entry's openings to the last department's
    // (the computation adds them): those are left to their own tests, as
    // with a late start (entryOpenings false).
    PastSeen expectPastAgree(const Lines &proc, const Lines &table, bool entryOpenings, bool budget = true)
    {
        PastSeen seen;
        {
            SCOPED_TRACE("line 0, where rows without a line go");
            expectSamePast(proc.lines.at(0), table.lines.at(0), true, true);
        }
        const auto p = proc.ordered();
        const auto t = table.ordered();
        EXPECT_EQ(p.size(), t.size());
        for (int i = 0; i < p.size() && i < t.size(); ++i) {
            const TBALANCE &a = *p.at(i);
            const TBALANCE &b = *t.at(i);
            SCOPED_TRACE(b.KAMOKU.KCODE.toStdString() + " " + b.KAMOKU.GROUPM2.toStdString() + " past");
            expectSamePast(a, b, true, budget);
            for (int c = -31; c <= 0; ++c)
                seen.past = seen.past || !a.EZANDAKA[c].isZero();
            for (int c = 1; c <= 15; ++c)
                seen.budget = seen.budget || !a.YOSAN[c].isZero();
            EXPECT_EQ(a.HOJONUM, b.HOJONUM);
            for (int e = 0; e < a.HOJONUM && e < b.HOJONUM; ++e) {
                SCOPED_TRACE(b.HOJOUTIWAKE.at(e).HCODE.toStdString());
                expectSamePast(a.HOJOUTIWAKE.at(e), b.HOJOUTIWAKE.at(e), entryOpenings, budget);
            }
        }
        return seen;
    }

    struct Scope {
        const char *name;
        const char *scode;
        const char *bcode;
        int type;   // of the read
        int jigyo;  // of the read (medical)
        // the table's settings
        const char *tScode;
        const char *tBcode;
        int sgroup;
        int bgroup;
        int tType;
        int tJigyo;
    };

    // Each scope of each layout and tax kind: the current year, then the
    // prior years and budgets added into the same lines by both roads.
    void runScopes(const QList<Scope> &scopes, const QList<int> &layouts)
    {
        bool budgets = false, budgetStatements = false;
        for (int paper : layouts)
            for (int zei : {0, 1})
                for (const Scope &sc : scopes) {
                    SCOPED_TRACE(std::string(sc.name) + " layout " + std::to_string(paper) + " tax "
                                 + std::to_string(zei));
                    const QString scode = QString::fromLatin1(sc.scode), bcode = QString::fromLatin1(sc.bcode);
                    Lines proc = viaProcedures(scode, bcode, zei, sc.type, paper, sc.jigyo);
                    TCalcSisanhyoSettingRec st = scope(QString::fromLatin1(sc.tScode), QString::fromLatin1(sc.tBcode),
                                                       zei, paper, sc.sgroup, sc.bgroup);
                    st.BalanceType = sc.tType;
                    st.JigyoKbn = sc.tJigyo;
                    Lines table = viaTables(st);
                    expectAgree(proc, table, paper == 0);

                    FreeComparisonCells(proc.lines, m_acc);
                    FreeComparisonCells(table.lines, m_acc);
                    const int reads = ReadComparisonByProcedures(*m_snapshot, m_acc, proc.lines, scode, bcode, zei,
                                                                 sc.type, paper, sc.jigyo);
                    ASSERT_GT(reads, 0) << "no prior-year statement";
                    GetZenkiByTable(table.lines, table.sort, st, ctx());
                    const bool blankB = bcode.trimmed().isEmpty();
                    const bool budget = !(medical() ? ComparisonStatements_Medical(paper, sc.type, blankB)
                                                    : ComparisonStatements_Standard(paper, sc.type, blankB))
                                             .yosan.isEmpty();
                    budgetStatements = budgetStatements || budget;
                    const PastSeen seen = expectPastAgree(proc, table, reads == 1, budget);
                    EXPECT_TRUE(seen.past) << "the scope has past years to compare";
                    budgets = budgets || seen.budget;
                }
        EXPECT_EQ(budgets, budgetStatements) << "some scope has budgets to compare";
    }
};

TEST_F(SisanhyoAgreementTest, StandardProceduresAgreeWithTheTablesInEveryScope)
{
    load(BalanceFixture::standard());
    SetKGroupCodeTable(false);
    const QList<Scope> scopes = {
        {"whole", "", "", 0, 0, "", "", 1, 1, 0, 0},
        {"facility 01", "01", "", 2, 0, "01", "", 1, 1, 2, 0},
        {"facility 03", "03", "", 2, 0, "03", "", 1, 1, 2, 0},
        {"department 01/10", "01", "10", 3, 0, "01", "10", 1, 1, 3, 0},
        {"department 02/00", "02", "00", 3, 0, "02", "00", 1, 1, 3, 0},
        {"department total 10", "", "10", 0, 0, "", "10", 1, 1, 0, 0},
        {"facility group SG1", "SG1", "", 1, 0, "SG1", "", 0, 1, 1, 0},
        // One read per department of the group, into the same lines.
        {"department group G1 of 01", "01", "G1", 4, 0, "01", "G1", 1, 0, 4, 0},
    };
    runScopes(scopes, {0, 1});
    // A3: the scopes with a prior-year statement (the group and department
    // ones read the A4 procedures, whose lines the fixture's A3 shares).
    const QList<Scope> a3 = {
        {"whole", "", "", 0, 0, "", "", 1, 1, 0, 0},
        {"facility 01", "01", "", 2, 0, "01", "", 1, 1, 2, 0},
        {"facility group SG1", "SG1", "", 1, 0, "SG1", "", 0, 1, 1, 0},
        {"department 01/10", "01", "10", 3, 0, "01", "10", 1, 1, 3, 0},
    };
    runScopes(a3, {2});
}

TEST_F(SisanhyoAgreementTest, MedicalProceduresAgreeWithTheTablesInEveryScope)
{
    load(BalanceFixture::medical());
    SetKGroupCodeTable(true);
    const QList<Scope> account = {
        {"whole", "", "", 0, 0, "", "", 1, 1, 0, 0},
        {"department total 20", "", "20", 0, 0, "", "20", 1, 1, 0, 0},
        {"category 1", "", "", 1, 1, "", "", 0, 1, 1, 1},
        {"category 2", "", "", 1, 2, "", "", 0, 1, 1, 2},
        {"category 4", "", "", 1, 4, "", "", 0, 1, 1, 4},
        // A facility read takes the facility's own business category.
        {"facility 02", "02", "", 2, 0, "02", "", 1, 1, 2, 2},
        {"department 01/10", "01", "10", 3, 0, "01", "10", 1, 1, 3, 1},
        {"facility group SG1", "SG1", "", 5, 0, "SG1", "", 0, 1, 5, 0},
        {"department group G1 of 01", "01", "G1", 4, 0, "01", "G1", 1, 0, 4, 1},
    };
    runScopes(account, {0});
    const QList<Scope> report = {
        {"category 1", "", "", 1, 1, "", "", 0, 1, 1, 1},
        {"facility 03", "03", "", 2, 0, "03", "", 1, 1, 2, 4},
        {"department 02/10", "02", "10", 3, 0, "02", "10", 1, 1, 3, 2},
        {"department group G1 of 02", "02", "G1", 4, 0, "02", "G1", 1, 0, 4, 2},
    };
    runScopes(report, {1});
    const QList<Scope> a3 = {
        {"category 1", "", "", 1, 1, "", "", 0, 1, 1, 1},
        {"facility 03", "03", "", 2, 0, "03", "", 1, 1, 2, 4},
    };
    runScopes(a3, {2});
    SetKGroupCodeTable(false);
}

} // namespace

namespace {

// A department group is read once per department into the same lines: the
// lines add every department, as the computation from tables does, while a
// breakdown entry's openings are set by each read, so the last department's
// stand (the computation adds them up).
TEST_F(SisanhyoAgreementTest, DepartmentGroupReadsEveryDepartmentIntoTheSameLines)
{
    for (const bool med : {false, true}) {
        SCOPED_TRACE(med ? "medical" : "standard");
        load(med ? BalanceFixture::medical() : BalanceFixture::standard());
        SetKGroupCodeTable(med);
        const QString s = QStringLiteral("01"), g = QStringLiteral("G1");
        Lines proc = viaProcedures(s, g, 0, 4, 0);
        TCalcSisanhyoSettingRec st = scope(s, g, 0, 0, 1, 0);
        st.BalanceType = 4;
        st.JigyoKbn = med ? 1 : 0;
        Lines table = viaTables(st);
        FreeComparisonCells(proc.lines, m_acc);
        FreeComparisonCells(table.lines, m_acc);
        EXPECT_EQ(ReadComparisonByProcedures(*m_snapshot, m_acc, proc.lines, s, g, 0, 4, 0, 0), 3);
        GetZenkiByTable(table.lines, table.sort, st, ctx());

        QStringList departments;
        {
            TFbSisanhyoRunner runner(*m_snapshot, m_acc);
            runner.startRead();
            med ? GetGroupBumonList_Medical(departments, s, g, runner) : GetGroupBumonList_Standard(departments, g, runner);
            runner.commit();
        }
        ASSERT_EQ(departments.size(), 3);
        // Bank sub-account 002 opens the prior year in 01/20 and 01/30 only.
        Currency sum, last;
        for (const tvtest::FxPast &p : BalanceFixture::standard().past)
            if (p.nendo == 1 && p.scode == s && p.kcode == QLatin1String("1130") && p.hcode == QLatin1String("002")
                && departments.contains(p.bcode)) {
                sum += p.kishu;
                if (p.bcode == departments.last())
                    last = p.kishu;
            }
        ASSERT_FALSE(last.isZero());
        ASSERT_NE(sum, last);
        auto bank = [](const Lines &l) -> const TBALANCE * {
            for (const TBALANCE *line : l.ordered())
                if (line->KAMOKU.KCODE == QLatin1String("1130"))
                    return line;
            return nullptr;
        };
        const TBALANCE *p = bank(proc), *t = bank(table);
        ASSERT_TRUE(p && t);
        EXPECT_EQ(p->KAISIZAN_A[1], sum);
        EXPECT_EQ(t->KAISIZAN_A[1], sum);
        auto entry = [](const TBALANCE *l) -> const THOJOUTIWAKE * {
            for (int e = 0; e < l->HOJONUM; ++e)
                if (l->HOJOUTIWAKE.at(e).HCODE == QLatin1String("002"))
                    return &l->HOJOUTIWAKE.at(e);
            return nullptr;
        };
        const THOJOUTIWAKE *pe = entry(p), *te = entry(t);
        ASSERT_TRUE(pe && te);
        EXPECT_EQ(pe->KAISIZAN_A[1], last);
        EXPECT_EQ(te->KAISIZAN_A[1], sum);
        // The cells add up on both roads.
        for (int c = -15; c <= 0; ++c)
            EXPECT_EQ(pe->TZANDAKA[c], te->TZANDAKA[c]) << c;
        EXPECT_EQ(pe->TZANDAKA[-15], te->KAISIZAN_A[1] + pe->EZANDAKA[-15]);
    }
    SetKGroupCodeTable(false);
}

} // namespace

namespace {

// A data set that starts in the fourth month: the months before come from the
// prior-year statement's year-0 rows into cells 1 to 4 on both roads. The
// readers clear the current opening amount of the lines only, the computation
// that of the breakdown entries too.
TEST_F(SisanhyoAgreementTest, MonthsBeforeALateStartAgreeInTheAccountLayout)
{
    for (const bool med : {false, true}) {
        SCOPED_TRACE(med ? "medical" : "standard");
        BalanceFixture f = med ? BalanceFixture::medical() : BalanceFixture::standard();
        f.kaisino = 4;
        load(f);
        SetKGroupCodeTable(med);
        for (int zei : {0, 1}) {
            SCOPED_TRACE(zei);
            Lines proc = viaProcedures(QString(), QString(), zei, 0, 0);
            TCalcSisanhyoSettingRec st = scope(QString(), QString(), zei);
            Lines table = viaTables(st);
            FreeComparisonCells(proc.lines, m_acc);
            FreeComparisonCells(table.lines, m_acc);
            ASSERT_EQ(ReadComparisonByProcedures(*m_snapshot, m_acc, proc.lines, QString(), QString(), zei, 0, 0, 0), 1);
            GetZenkiByTable(table.lines, table.sort, st, ctx());
            EXPECT_TRUE(expectPastAgree(proc, table, false).past);
            int entries = 0;
            for (const TBALANCE *l : proc.ordered())
                for (int e = 0; e < l->HOJONUM; ++e, ++entries)
                    EXPECT_EQ(l->HOJOUTIWAKE.at(e).TOUKI_KISHU, l->HOJOUTIWAKE.at(e).KAISIZAN) << l->KAMOKU.KCODE.toStdString();
            for (const TBALANCE *l : table.ordered())
                for (int e = 0; e < l->HOJONUM; ++e)
                    EXPECT_EQ(l->HOJOUTIWAKE.at(e).TOUKI_KISHU, Currency()) << l->KAMOKU.KCODE.toStdString();
            EXPECT_GT(entries, 0);
            // Cash moved in the three months and the quarter cell before the start.
            const TBALANCE *cash = nullptr;
            for (const TBALANCE *l : proc.ordered())
                if (l->KAMOKU.KCODE == QLatin1String("1110"))
                    cash = l;
            ASSERT_NE(cash, nullptr);
            for (int c = 1; c <= 4; ++c)
                EXPECT_FALSE(cash->EZANDAKA[c].isZero()) << c;
            EXPECT_EQ(cash->TOUKI_KISHU, cash->KAISIZAN_A[0]);
            EXPECT_FALSE(cash->TOUKI_KISHU.isZero());
        }
    }
    SetKGroupCodeTable(false);
}

} // namespace
