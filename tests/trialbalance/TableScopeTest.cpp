/*
 * Tests how facility and department settings become SQL conditions and what those conditions
 * select. Settings go through make, which resolves group codes against the loaded data; conditions
 * built by hand are compared as rendered text; whole table reads then show, by their amounts,
 * which rows a code with a quote reaches. The data set is the medical fixture plus one facility
 * and one entry, loaded anew before each test.
 */
#include "TableTestBase.h"

#include "trialbalance/TableScope.h"

namespace {

class TableScopeTest : public TableTestBase {
protected:
    void SetUp() override
    {
        TableTestBase::SetUp();
        tvtest::BalanceFixture f = tvtest::BalanceFixture::medical();
        // A facility whose code holds a quote, without departments.
        f.facilities.append({QStringLiteral("9'"), QStringLiteral("引用符"), 0, 8});
        // The single amount of this facility: 777 debited to 1110 and credited to 4110 in cell 3,
        // so a nonzero value in another cell would have to come from another facility.
        f.entries.append({QStringLiteral("9'"), QStringLiteral(" "), 3, QStringLiteral("1110"), QStringLiteral(" "),
                          QStringLiteral("4110"), QStringLiteral(" "), tvtest::yen(777), Currency(), tvtest::FxTax::None});
        load(f);
    }

    // Group members are looked up inside a transaction opened and committed here. The condition is
    // returned by value after the commit, so the tests examine it with no transaction open.
    TScopeCondition make(const QString &field, const TCalcSisanhyoSettingRec &s)
    {
        m_snapshot->start();
        fb::Query q(*m_snapshot);
        TScopeCondition c = MakeScopeCondition(field, s, m_acc, q);
        m_snapshot->commit();
        return c;
    }
};

TEST_F(TableScopeTest, SettingsBecomeConditionValues)
{
    struct Case {
        const char *name;
        QString field;
        TCalcSisanhyoSettingRec s;
        TScopeCondition::Kind kind;
        QStringList codes;
    };
    // A group flag of 1 makes the code a single facility or department, 0 makes it the code of a
    // group.
    auto st = [](QString sc, int sg, QString bc, int bg, int type = 0, int jigyo = 0) {
        TCalcSisanhyoSettingRec s;
        s.SCODE = sc;
        s.SGROUP = sg;
        s.BCODE = bc;
        s.BGROUP = bg;
        s.BalanceType = type;
        s.JigyoKbn = jigyo;
        return s;
    };
    using K = TScopeCondition::Kind;
    // With balance type 1, category 4 overrides the group: SG1 would give 01 and 02, but the
    // result is 03. Category 16 leaves the choice to the group again.
    const Case cases[] = {
        {"single facility", "SCODE", st("01", 1, "", 1), K::One, {"01"}},
        {"single facility kept untrimmed", "SCODE", st("01 ", 1, "", 1), K::One, {"01 "}},
        {"blank single facility", "SCODE", st("  ", 1, "", 1), K::None, {}},
        {"facility group", "SCODE", st("SG1", 0, "", 1), K::List, {"01", "02"}},
        {"no such facility group", "SCODE", st("ZZ", 0, "", 1), K::None, {}},
        {"business category 4", "SCODE", st("SG1", 0, "", 1, 1, 4), K::List, {"03"}},
        {"category 16 uses the group", "SCODE", st("SG1", 0, "", 1, 1, 16), K::List, {"01", "02"}},
        {"balance type 2 ignores the category", "SCODE", st("SG2", 0, "", 1, 2, 4), K::List, {"03"}},
        {"single department", "BCODE", st("", 1, "10", 1), K::One, {"10"}},
        {"blank single department", "BCODE", st("", 1, " ", 1), K::None, {}},
        {"department group", "BCODE", st("", 1, "G1", 0), K::List, {"10", "20", "30"}},
        {"department group without members", "BCODE", st("", 1, "G9", 0), K::None, {}},
        {"other field", "KCODE", st("01", 1, "10", 1), K::None, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TScopeCondition got = make(c.field, c.s);
        EXPECT_EQ(got.kind(), c.kind);
        // Members of a group may come in any order, so they are sorted before the comparison.
        QStringList codes = got.codes();
        codes.sort();
        EXPECT_EQ(codes, c.codes);
    }
}

TEST_F(TableScopeTest, RendersPlaceholdersWithThePrefixNeverTheCodes)
{
    // The placeholder name is built from the field and the position in the list, so the quote in
    // the code cannot reach the statement text.
    const TScopeCondition one = TScopeCondition::one(QStringLiteral("SCODE"), QStringLiteral("0'1"));
    EXPECT_EQ(one.sql(), QStringLiteral("(SCODE=:SCOPE_SCODE_0)"));
    EXPECT_EQ(one.sql(QStringLiteral("MAIN.")), QStringLiteral("(MAIN.SCODE=:SCOPE_SCODE_0)"));
    const TScopeCondition list =
        TScopeCondition::list(QStringLiteral("BCODE"), {QStringLiteral("10"), QStringLiteral("20")});
    EXPECT_EQ(list.sql(QStringLiteral("MS.")), QStringLiteral("(MS.BCODE IN (:SCOPE_BCODE_0,:SCOPE_BCODE_1))"));
    EXPECT_TRUE(TScopeCondition::list(QStringLiteral("BCODE"), {}).isEmpty());
    EXPECT_TRUE(TScopeCondition::none(QStringLiteral("BCODE")).sql().isEmpty());
    TTableScope both{one, list};
    EXPECT_EQ(both.sql(), QStringLiteral("(SCODE=:SCOPE_SCODE_0) AND (BCODE IN (:SCOPE_BCODE_0,:SCOPE_BCODE_1))"));
    // An empty condition must drop out of the join without leaving a stray AND behind.
    EXPECT_EQ((TTableScope{TScopeCondition(), list}.sql()), list.sql());
}

// Codes were pasted between quotes: a quote in a code broke the statement or
// widened it. Bound, the code selects exactly its own rows.
TEST_F(TableScopeTest, CodeWithAQuoteSelectsExactlyItsOwnRows)
{
    auto s = scope(QStringLiteral("9'"), QStringLiteral(" "));
    const Result r = sisanhyo(s);
    const TBALANCE *cash = r.byCode(QStringLiteral("1110"));
    const TBALANCE *sales = r.byCode(QStringLiteral("4110"));
    ASSERT_NE(cash, nullptr);
    ASSERT_NE(sales, nullptr);
    EXPECT_EQ(cash->KARSUM[3], tvtest::yen(777));
    EXPECT_EQ(sales->KASSUM[3], tvtest::yen(777));
    EXPECT_EQ(cash->KAISIZAN, Currency());
    for (int m = 1; m <= 16; ++m)
        if (m != 3) {
            EXPECT_EQ(cash->KARSUM[m], Currency()) << m;
            EXPECT_EQ(cash->KASSUM[m], Currency()) << m;
        }
    // A department code with a quote matches nothing rather than everything.
    const Result none = sisanhyo(scope(QStringLiteral("01"), QStringLiteral("1'--")));
    // The account keeps its line although no row matches; only its amounts are zero.
    const TBALANCE *c2 = none.byCode(QStringLiteral("1110"));
    ASSERT_NE(c2, nullptr);
    EXPECT_EQ(c2->KAISIZAN, Currency());
    EXPECT_EQ(c2->TZANDAKA[16], Currency());
}

} // namespace
