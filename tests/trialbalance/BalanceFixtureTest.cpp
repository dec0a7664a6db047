// Balances through the front on both fixtures, after a read through the
// procedures and one from the balance tables: debits equal credits, total
// lines are the signed sums of their accounts, the balancing line moves by the
// result, and both roads give the same lines. Then the result-line names on
// the data set's own transaction.
#include "TableTestBase.h"

#include "platform/fb/Query.h"
#include "trialbalance/BalanceCalc.h"
#include "trialbalance/KGroupCodeTable.h"
#include "trialbalance/SisanhyoFront.h"

#include <algorithm>

namespace {

using tvtest::BalanceFixture;

// Credit-natured accounts count plus in their sections, as the chart's
// total lines expect; a retained-earnings line balances the standard sheet.
BalanceFixture balanced(bool medical)
{
    BalanceFixture f = medical ? BalanceFixture::medical() : BalanceFixture::standard();
    for (tvtest::FxAccount &a : f.accounts) {
        if (a.dac == 2)
            a.dac = 3;
        if (!medical && a.kcode == QLatin1String("7120"))
            a.groupm2 = QStringLiteral("7200"); // a loss, apart from the income
        if (medical && a.kcode == QLatin1String("7110"))
            a.groupm1 = QStringLiteral("4200"); // other income, among the revenues
    }
    if (!medical) {
        // The added account has GROUPM2 3340, and the standard test recognises the balancing line
        // by that code, so the two must change together.
        tvtest::FxAccount retained;
        retained.kcode = QStringLiteral("3340");
        retained.kname = QStringLiteral("繰越利益剰余金");
        retained.groupm1 = QStringLiteral("3300");
        retained.groupm2 = QStringLiteral("3340");
        retained.dac = 3;
        f.accounts.append(retained);
        // The new account gets its opening of 50,000 yen from an entry that also names 1110, so it
        // does not start from zero.
        f.openings.append({QStringLiteral("01"), QStringLiteral("00"), QStringLiteral("1110"), QStringLiteral(" "),
                           QStringLiteral("3340"), QStringLiteral(" "), tvtest::yen(50000)});
    }
    return f;
}

class BalanceFixtureTest : public TableTestBase {
protected:
    // Total lines of the whole corporation, each closing a code window.
    void medicalChart()
    {
        // Rows already in the table would mix with the ten below, so it is emptied first.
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

    // Keeps the lines and the sort keys of one read together, because a key finds its line by
    // index. The pointers handed out by the two methods point into lines, so the Run must outlive
    // them and lines must not be resized meanwhile.
    struct Run {
        TBalanceRecs lines;
        TBalanceSortRecs sort;
        // Searches from first, the index after the total lines, and answers the first match or
        // null. The tests dereference the result directly, so the codes they pass must be in the
        // fixture's chart.
        const TBALANCE *line(const char *kcode, int first) const
        {
            for (int i = first; i < lines.size(); ++i)
                if (lines.at(i).KAMOKU.KCODE == QLatin1String(kcode))
                    return &lines.at(i);
            return nullptr;
        }
        // Account lines in key order.
        QList<const TBALANCE *> accounts(int first) const
        {
            // Works on a copy of the keys, so sort stays as the read left it. Keys of total lines
            // (Rec below first) and of lines without an account code are left out.
            QList<TQSORT> keys;
            for (const TQSORT &s : sort)
                if (s.Rec >= first && !lines.at(s.Rec).KAMOKU.KCODE.isEmpty())
                    keys << s;
            // A stable sort keeps lines with equal keys in the order of the sort array, so the
            // result is the same on every run.
            std::stable_sort(keys.begin(), keys.end(), [](const TQSORT &a, const TQSORT &b) { return a.Key < b.Key; });
            QList<const TBALANCE *> out;
            for (const TQSORT &k : keys)
                out << &lines.at(k.Rec);
            return out;
        }
    };

    // Reads one set of balances and computes its totals. The scope goes to the read alone, and the
    // four period values go to the computation alone, so each period starts from a new read with
    // fresh arrays.
    Run run(bool medical, int scope, int syuukei, int kikan, int start, int end)
    {
        Run r;
        const int size = medical ? BalanceRecMaxMedical : BalanceRecMaxStandard;
        r.lines = TBalanceRecs(size);
        r.sort = TBalanceSortRecs(size);
        fb::Transaction main(m_db);
        TFbSisanhyoVariants v(*m_snapshot, main, m_acc, {});
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. After a failed read the computation still runs, so later failures may
        // only be consequences of this one.
        EXPECT_TRUE(GetSisanhyo(v, r.lines, r.sort, QString(), QString(), 0, scope, 0, 2, 0, 0, 0));
        CalcSisanhyoBalance(v, r.lines, syuukei, kikan, start, end, 0);
        // The transaction was not started here, and neither the read nor the computation may leave
        // it open.
        EXPECT_FALSE(main.inTransaction());
        return r;
    }

    struct Period {
        const char *name;
        int syuukei, kikan, start, end;
    };
    // The entries vary few values at a time: the second differs from the first only in kikan, and
    // the last differs from the third only in syuukei, so a failing name points to the setting
    // behind it.
    const QList<Period> periods = {
        {"full year", 0, 0, 1, 16},
        {"second quarter", 0, 2, 1, 16},
        {"later cells", 0, 0, 6, 11},
        {"later cells without openings", 1, 0, 6, 11},
    };

    // Uses EXPECT throughout, so one differing line reports every field that differs. The caller
    // names the line with SCOPED_TRACE, since the fields alone do not tell where it stood.
    static void expectSameLine(const TBALANCE &a, const TBALANCE &b)
    {
        EXPECT_EQ(a.KAMOKU.KCODE, b.KAMOKU.KCODE);
        EXPECT_EQ(a.KAMOKU.KNAME, b.KAMOKU.KNAME);
        EXPECT_EQ(a.WNUM1, b.WNUM1);
        EXPECT_EQ(a.WNUM2, b.WNUM2);
        EXPECT_EQ(a.WNUM3, b.WNUM3);
        EXPECT_EQ(a.WNUM4, b.WNUM4);
        EXPECT_EQ(a.WNUM5, b.WNUM5);
        EXPECT_EQ(a.ZENKI, b.ZENKI);
        EXPECT_EQ(a.WCNT, b.WCNT);
    }
};

TEST_F(BalanceFixtureTest, StandardBalancesAgreeAndBalance)
{
    load(balanced(false));
    // The code table is shared state outside the fixture, so it must be set before the computation
    // and before T reads rows from it.
    SetKGroupCodeTable(false);
    // Turns a position in the group table into the index of its total line, so the checks below do
    // not depend on where the lines are placed in the array.
    auto T = [](int pos) { return int(KGroupRowTable[pos]); };
    const int first = KGroupLineCount;
    for (const Period &p : periods) {
        SCOPED_TRACE(p.name);
        // Scope 0 reads through the procedures and scope 6 from the balance tables; the period
        // values are the same, so a difference can only come from the read.
        const Run proc = run(false, 0, p.syuukei, p.kikan, p.start, p.end);
        const Run table = run(false, 6, p.syuukei, p.kikan, p.start, p.end);
        // Both roads, line for line.
        for (int i = 1; i < first; ++i) {
            SCOPED_TRACE(i);
            expectSameLine(proc.lines.at(i), table.lines.at(i));
        }
        const auto pa = proc.accounts(first), ta = table.accounts(first);
        // Must be fatal, because the loop below uses one index for both lists.
        ASSERT_EQ(pa.size(), ta.size());
        for (int i = 0; i < pa.size(); ++i) {
            SCOPED_TRACE(pa.at(i)->KAMOKU.KCODE.toStdString());
            expectSameLine(*pa.at(i), *ta.at(i));
        }
        const TBalanceRecs &b = proc.lines;
        // Debits equal credits over the range (the balancing line's credits
        // are its computed movement).
        Currency dr, cr;
        for (const TBALANCE *l : pa) {
            dr += l->WNUM2;
            cr += l->KAMOKU.GROUPM2 == QLatin1String("3340") ? Currency() : l->WNUM3;
        }
        EXPECT_EQ(dr, cr);
        // Without this the equality above would also hold for a read that brought no movements at
        // all.
        EXPECT_NE(dr, Currency());
        // Adds WNUM4 without changing signs, since the accounts were set up to count plus in their
        // sections. The accounts come from the same run as the totals they are compared with.
        auto w4 = [&](std::initializer_list<const char *> codes) {
            Currency t;
            for (const char *k : codes)
                t += proc.line(k, first)->WNUM4;
            return t;
        };
        EXPECT_EQ(b[T(2)].WNUM4, w4({"1110", "1130"}));
        EXPECT_EQ(b[T(6)].WNUM4, w4({"1210"}));
        EXPECT_EQ(b[T(12)].WNUM4, w4({"1510"}));
        // This total spans the three sections checked just above: 1110 and 1130, then 1210, then
        // 1510.
        EXPECT_EQ(b[T(22)].WNUM4, w4({"1110", "1130", "1210", "1510"}));
        EXPECT_EQ(b[T(24)].WNUM4, w4({"2110", "2150"}));
        EXPECT_EQ(b[T(32)].WNUM4, w4({"3110"}));
        EXPECT_EQ(b[T(66)].WNUM4, w4({"4110"}));
        EXPECT_EQ(b[T(84)].WNUM4, w4({"6110", "6120"}));
        // The balancing line moves by the period's result: total line 45.
        const TBALANCE &balancing = *proc.line("3340", first);
        // Taking WNUM4 less WNUM1 on both sides leaves out what each line started with, such as
        // the retained earnings' own opening, and compares the movements alone.
        EXPECT_EQ(balancing.WNUM4 - balancing.WNUM1, b[T(110)].WNUM4 - b[T(110)].WNUM1);
        EXPECT_EQ(b[T(57)].WNUM4, b[T(22)].WNUM4);
        // A zero result would make the balancing check above pass without testing anything.
        EXPECT_NE(b[T(110)].WNUM4, Currency());
    }
}

TEST_F(BalanceFixtureTest, MedicalBalancesAgreeAndBalance)
{
    load(balanced(true));
    // Has to follow load, because it replaces the total names in the data set that load prepares.
    medicalChart();
    SetKGroupCodeTable(true);
    const int first = KGroupLineCount_Medical;
    for (const Period &p : periods) {
        SCOPED_TRACE(p.name);
        const Run proc = run(true, 0, p.syuukei, p.kikan, p.start, p.end);
        const Run table = run(true, 6, p.syuukei, p.kikan, p.start, p.end);
        // Lines 46 to 53 are emptied for the computation from tables.
        for (int i = 1; i <= 45; ++i) {
            SCOPED_TRACE(i);
            expectSameLine(proc.lines.at(i), table.lines.at(i));
        }
        const auto pa = proc.accounts(first), ta = table.accounts(first);
        ASSERT_EQ(pa.size(), ta.size());
        for (int i = 0; i < pa.size(); ++i) {
            SCOPED_TRACE(pa.at(i)->KAMOKU.KCODE.toStdString());
            expectSameLine(*pa.at(i), *ta.at(i));
        }
        const TBalanceRecs &b = proc.lines;
        Currency dr, cr;
        for (const TBALANCE *l : pa) {
            dr += l->WNUM2;
            // No account is left out here: the retained-earnings line is added to the standard
            // fixture only, so the credits of every account count as they are.
            cr += l->WNUM3;
        }
        EXPECT_EQ(dr, cr);
        auto w4 = [&](std::initializer_list<const char *> codes) {
            Currency t;
            for (const char *k : codes)
                t += proc.line(k, first)->WNUM4;
            return t;
        };
        EXPECT_EQ(b[1].WNUM4, w4({"1110", "1130"}));
        EXPECT_EQ(b[3].WNUM4, w4({"1210"}));
        EXPECT_EQ(b[11].WNUM4, w4({"1110", "1130", "1210", "1510"}));
        EXPECT_EQ(b[12].WNUM4, w4({"2110", "2150"}));
        EXPECT_EQ(b[15].WNUM4, w4({"3110"}));
        EXPECT_EQ(b[32].WNUM4, w4({"4110", "7110"}));
        EXPECT_EQ(b[41].WNUM4, w4({"5310", "6110", "6120", "7120"}));
        EXPECT_EQ(b[24].WNUM4, b[11].WNUM4);
        // L19 moves by the period's result L49.
        EXPECT_EQ(b[19].WNUM4 - b[19].WNUM1, b[49].WNUM4 - b[49].WNUM1);
        EXPECT_NE(b[49].WNUM4, Currency());
    }
    // Puts the shared table back to the standard layout, so a later test does not inherit the
    // medical one.
    SetKGroupCodeTable(false);
}

TEST_F(BalanceFixtureTest, MedicalNamesByCategoryMaskAndTheCallersTransaction)
{
    load(BalanceFixture::medical());
    execSql(QStringLiteral("INSERT INTO ACCTOTALNAME (KGROUP,ARRAYNUM,PLUSNAME,MINUSNAME,MODIFY,JK_JIGYOU) "
                           "VALUES ('9600',0,'医業利益','医業損失',0,4)"));
    execSql(QStringLiteral("INSERT INTO ACCTOTALNAME (KGROUP,ARRAYNUM,PLUSNAME,MINUSNAME,MODIFY,JK_JIGYOU) "
                           "VALUES ('9380',0,'医業全体利益','医業全体損失',1,255)"));
    fb::Transaction dat(m_db);
    TFbTotalNameSource names(dat);
    struct Case {
        const char *code;
        int jigyo;
        qint64 amount;
        const char *expected;
    };
    // The 9600 row carries 4 in JK_JIGYOU, so it answers for category 4 and for 0, but 8 and 255
    // get the default name. The 9380 row carries 255 and is found in all three cases; for 255 and
    // 0 its name comes back with 事業 in place of 医業. With MODIFY 1, an amount of -1 selects the
    // loss name.
    const Case cases[] = {
        {"9600", 4, 1, "医業利益"},      {"9600", 0, 1, "医業利益"},       {"9600", 255, 1, "既定"},
        {"9600", 8, 1, "既定"},          {"9380", 4, -1, "医業全体損失"}, {"9380", 255, -1, "事業全体損失"},
        {"9380", 0, 5, "事業全体利益"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + std::to_string(c.jigyo));
        // Declared inside the loop, so a name left from the previous case cannot satisfy this one.
        QString out;
        GetTotalName_Medical(QString::fromLatin1(c.code), QStringLiteral("既定"), out, Currency::fromUnits(c.amount),
                             c.jigyo, names);
        EXPECT_EQ(out, QString::fromUtf8(c.expected));
        // A lookup on an idle transaction must leave it idle again; the part below checks the
        // opposite case, where the caller has already started it.
        EXPECT_FALSE(dat.inTransaction());
    }

    // A caller's uncommitted change on the transaction stays uncommitted.
    dat.start();
    {
        // The inner block ends the query before the transaction is used further and rolled back.
        fb::Query q(dat);
        q.setSql(QStringLiteral("UPDATE ACCTOTALNAME SET PLUSNAME='変更中' WHERE KGROUP='9600'"));
        q.execute();
    }
    TBalanceRecs b(70);
    b[49].KAMOKU.GROUPM1 = QStringLiteral("9600");
    TACCINF acc = m_acc;
    TBalanceCalcEnv env{acc, names};
    pcBalanceSheet_Calcu_Medical(b, 0, 0, 1, 16, 4, env);
    EXPECT_EQ(b[49].KAMOKU.KNAME, QStringLiteral("変更中")); // read inside the caller's transaction
    // Fatal, because the rest of the test is about a transaction that is still open.
    ASSERT_TRUE(dat.inTransaction());
    // Reads the name through a second transaction, which cannot see uncommitted changes. It would
    // return 変更中 only if the computation had committed the caller's work.
    auto committedName = [&] {
        fb::Transaction other(m_db);
        other.start();
        fb::Query q(other);
        q.setSql(QStringLiteral("SELECT PLUSNAME FROM ACCTOTALNAME WHERE KGROUP='9600'"));
        q.open();
        const QString n = q.field(0).asString();
        q.close();
        other.commit();
        return n;
    };
    EXPECT_EQ(committedName(), QStringLiteral("医業利益"));
    dat.rollback();
    // The same name as before the rollback, so the change was neither committed by the lookup nor
    // left behind by the rollback.
    EXPECT_EQ(committedName(), QStringLiteral("医業利益"));
}

TEST_F(BalanceFixtureTest, StandardNamesOnTheDataSetWithAndWithoutSuffix)
{
    load(BalanceFixture::standard());
    execSql(QStringLiteral("INSERT INTO ACCTOTALNAME (KGROUP,ARRAYNUM,PLUSNAME,MINUSNAME,MODIFY) "
                           "VALUES ('6200',0,'営業利益','営業損失',1)"));
    execSql(QStringLiteral("INSERT INTO ACCTOTALNAME (KGROUP,ARRAYNUM,PLUSNAME,MINUSNAME,MODIFY) "
                           "VALUES ('6201',0,'経常利益','経常損失',0)"));
    // A code holding a quote is a value, not SQL.
    execSql(QStringLiteral("INSERT INTO ACCTOTALNAME (KGROUP,ARRAYNUM,PLUSNAME,MINUSNAME,MODIFY) "
                           "VALUES ('6''0',0,'引用利益','引用損失',1)"));
    fb::Transaction dat(m_db);
    TFbTotalNameSource names(dat);
    struct Case {
        const char *code;
        int kingaku;
        qint64 amount;
        const char *expected;
    };
    // With kingaku 1 the 6200 names get 金額 appended, and an amount of 0 still counts as a profit.
    // The 6201 row has MODIFY 0: its profit name comes back for -1 too, without the suffix. 6202
    // has no row and gives the default unchanged.
    const Case cases[] = {
        {"6200", 1, 0, "営業利益金額"}, {"6200", 1, -1, "営業損失金額"}, {"6200", 0, -1, "営業損失"},
        {"6201", 1, -1, "経常利益"},    {"6202", 1, -1, "既定"},     {"6'0", 0, -1, "引用損失"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        QString out;
        GetTotalName_Standard(QString::fromLatin1(c.code), QStringLiteral("既定"), out, Currency::fromUnits(c.amount),
                              names, c.kingaku);
        EXPECT_EQ(out, QString::fromUtf8(c.expected));
        EXPECT_FALSE(dat.inTransaction());
    }
}

} // namespace
