// The read by scope with its statements recorded: which statement each layout
// and scope runs with which parameters, the department runs, the visibility
// of the medical category lines, and the failures.
#include "SisanhyoRecorder.h"
#include "BalanceFixture.h"

#include "foundation/GlobalRecords.h"
#include "foundation/MessageSink.h"
#include "trialbalance/KGroupCodeTable.h"
#include "trialbalance/SisanhyoRead.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using tvtest::yen;

// Stands in the result of reads() for a computation from tables, which has no procedure text to
// compare.
const QString Table = QStringLiteral("<table>");

// Holds the line and sort arrays, the recording runner and the message sink. medical() and
// standard() prepare them and run one read, and the tests then inspect what was recorded.
class SisanhyoReadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The sink is global, so the earlier one is kept and put back in TearDown. Otherwise the
        // global would point to a member of a destroyed fixture.
        m_previous = setMessageSink(&sink);
        SystemDef.ROOT = m_dir.path();
    }
    void TearDown() override
    {
        setMessageSink(m_previous);
        SystemDef.ROOT.clear();
        // The group code table is global too, and a medical run leaves it switched over. Resetting
        // it keeps the result of later tests independent of the order they run in.
        SetKGroupCodeTable(false);
    }

    // Runs one medical read on new arrays. The group code table must be switched first, since it
    // belongs to the layout being read. The number 1 before jigyo is the value later expected
    // under HAIBUN and BumonHaifu.
    bool medical(const QString &s, const QString &b, int type, int paper, int jigyo = 0, int zei = 1)
    {
        SetKGroupCodeTable(true);
        fresh(BalanceRecMaxMedical);
        TSisanhyoReadEnv env{runner, acc};
        return GetSisanhyo_Medical(lines, sort, s, b, zei, type, paper, 0, 1, jigyo, env);
    }
    // The standard counterpart, with the tax argument fixed at 1. zenki takes the place that jigyo
    // has in the medical read.
    bool standard(const QString &s, const QString &b, int type, int paper, int zenki = 0, int yousiki = 0)
    {
        SetKGroupCodeTable(false);
        fresh(BalanceRecMaxStandard);
        TSisanhyoReadEnv env{runner, acc};
        return GetSisanhyo_Standard(lines, sort, s, b, 1, type, paper, yousiki, 1, zenki, env);
    }
    // Gives each read empty arrays of its layout's size and clears the recorded calls, so counts
    // and positions such as at(0) refer to one read. The scripted answers, failOn and the table
    // function of the runner are kept; a test that needs those gone must reset them itself.
    void fresh(int size)
    {
        lines = TBalanceRecs(size);
        sort = TBalanceSortRecs(size);
        runner.selects.clear();
        runner.executes.clear();
        runner.tableCalls.clear();
        runner.events.clear();
    }
    // The procedure texts read, or "<table>" for the computation from tables.
    QStringList reads() const
    {
        QStringList out;
        for (const auto &c : runner.procedureReads())
            out << c.sql;
        for (int i = 0; i < runner.tableCalls.size(); ++i)
            out << Table;
        return out;
    }

    QTemporaryDir m_dir;
    IMessageSink *m_previous = nullptr;
    RecordingMessageSink sink;
    TBalanceRecs lines;
    TBalanceSortRecs sort;
    TRecordingRunner runner;
    TACCINF acc;
};

// One row of the statement tables: the layout, the scope and the department code go in, and the
// exact text comes out. Spaces count, including those at the end.
struct StatementCase {
    int paper;
    int type;
    const char *bcode;
    const char *sql; // "" reads nothing
};

// Runs each combination with facility code 01 and category 2, then checks the text, the bound
// values and the closing commit.
TEST_F(SisanhyoReadTest, MedicalStatementsByLayoutAndScope)
{
    // A department code of one blank counts as none: layout 0, scope 0 with " " reads SP_SISANHYO,
    // with "10" SP_SISANHYO_BUMONGOKEI. Scope 6 is computed from tables in layouts 0, 2 and 4,
    // with or without a department. Layout 4 binds the first code as SCODE even in scopes 1 and 5,
    // where the procedure takes it as its second argument.
    const StatementCase cases[] = {
        {0, 0, "10", "SELECT * FROM SP_SISANHYO_BUMONGOKEI( :TAX, :BCODE, 0 ) "},
        {0, 0, " ", "SELECT * From SP_SISANHYO( '' ,:TAX,0 ) "},
        {0, 1, "10", "SELECT * FROM SP_SISANHYO_BUMONGOKEI( :TAX, :BCODE, :JIGYOU ) "},
        {0, 1, "", "SELECT * From SP_SISANHYO( '' ,:TAX ,:JIGYOU ) "},
        {0, 2, "", "SELECT * From SP_SISANHYO_SISETU( :SCODE, :TAX ) "},
        {0, 3, "10", "SELECT * From SP_SISANHYO_BUMON( :SCODE, :BCODE ,:TAX, :HAIBUN ) "},
        {0, 5, "", "SELECT * FROM SP_SISANHYO_GROUP( :GCODE ,:TAX) "},
        {1, 1, "10", "SELECT * FROM SP_SISANHYO_JIGYOBETUBUMON_A4( :TAX, :BCODE, :JIGYOU ) "},
        {1, 1, "", "SELECT * From SP_SISANHYO_A4( '' , :TAX, :JIGYOU ) "},
        {1, 2, "", "SELECT * From SP_SISANHYO_A4( :SCODE, :TAX ,0 ) "},
        {1, 3, "10", "SELECT * From SP_SISANHYO_BUMON_A4( :SCODE, :BCODE ,:TAX, :HAIBUN ) "},
        {2, 1, "10", "SELECT * FROM SP_SISANHYO_JIGYOBETUBUMON_A3( :TAX, :BCODE, :JIGYOU )"},
        {2, 1, "", "SELECT * From SP_SISANHYO_A3( '' ,:TAX,:JIGYOU  ) "},
        {2, 2, "", "SELECT * From SP_SISANHYO_A3( :SCODE, :TAX, 0 ) "},
        {2, 3, "10", "SELECT * From SP_SISANHYO_BUMON_A3( :SCODE, :BCODE ,:TAX, :HAIBUN) "},
        {3, 0, "10", "SELECT * FROM SP_SISANHYO_BUMONGOKEI_KS( :TAX ,:BCODE )"},
        {3, 0, "", "SELECT * FROM SP_SISETUHIKAKU_SISANHYO( '','' ,:TAX , 0, 0)"},
        {3, 1, "", "SELECT * FROM SP_SISETUHIKAKU_SISANHYO( '','' ,:TAX ,:JIGYOU, 0) "},
        {3, 2, "", "SELECT * FROM SP_SISETUHIKAKU_SISANHYO( :SCODE, '', :TAX ,0, 0) "},
        {3, 5, "", "SELECT * FROM SP_SISETUHIKAKU_SISANHYO( '', :GCODE ,:TAX ,0, 0) "},
        {4, 0, "", "SELECT * FROM SP_SISETUHIKAKU_SISANHYO( '','',:TAX ,0 ,0 )"},
        {4, 1, "", "SELECT * FROM SP_SISETUHIKAKU_SISANHYO( '', :SCODE,:TAX ,:JIGYOU , 1 ) "},
        {4, 2, "", "SELECT * FROM SP_SISETUHIKAKU_SISANHYO( :SCODE,'' ,:TAX ,0, 1 ) "},
        {4, 5, "", "SELECT * FROM SP_SISETUHIKAKU_SISANHYO( '', :SCODE ,:TAX ,0, 1) "},
        {0, 6, "", "<table>"}, {2, 6, "10", "<table>"}, {4, 6, "", "<table>"},
        // Combinations that read nothing.
        {1, 0, "", ""}, {1, 5, "", ""}, {2, 0, "10", ""}, {3, 3, "10", ""}, {3, 4, "10", ""},
        {4, 3, "10", ""}, {4, 4, "10", ""}, {0, 7, "", ""}, {5, 0, "", ""},
    };
    for (const StatementCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.paper) + "/" + std::to_string(c.type) + "/" + c.bcode);
        // A combination that reads nothing still answers true; false is kept for errors.
        EXPECT_TRUE(medical(QStringLiteral("01"), QString::fromLatin1(c.bcode), c.type, c.paper, 2));
        const QString expected = QString::fromLatin1(c.sql);
        EXPECT_EQ(reads(), expected.isEmpty() ? QStringList() : QStringList{expected});
        if (expected.isEmpty() || expected == Table) {
            if (expected == Table) {
                // The settings given to the table computation. The facility code 01 is not passed
                // on, so SCODE must be empty, and the medical layout always sends -1 as
                // ZenkiZeiAtukai here.
                const TCalcSisanhyoSettingRec &s = runner.tableCalls.at(0);
                EXPECT_EQ(s.BCODE, QString::fromLatin1(c.bcode));
                EXPECT_EQ(s.BalanceType, 6);
                EXPECT_EQ(s.LayoutKbn, c.paper);
                EXPECT_EQ(s.ZeiKbn, 1);
                EXPECT_EQ(s.BumonHaifu, 1);
                EXPECT_EQ(s.ZenkiZeiAtukai, -1);
                EXPECT_EQ(s.SCODE, QString());
            }
            // There is no procedure read to look at in these cases, so at(0) below would be out of
            // range.
            continue;
        }
        // Parameters bound by name, exactly those the text names.
        const auto call = runner.procedureReads().at(0);
        // Each bound name must occur in the text. The checks after it go the other way for TAX,
        // SCODE, JIGYOU and HAIBUN: if the text names one, its value must be right.
        for (const auto &[name, value] : call.params)
            EXPECT_TRUE(expected.contains(u':' + name)) << name.toStdString();
        if (expected.contains(QLatin1String(":TAX"))) {
            EXPECT_EQ(call.param(QStringLiteral("TAX")).toInt(), 1);
        }
        if (expected.contains(QLatin1String(":SCODE"))) {
            EXPECT_EQ(call.param(QStringLiteral("SCODE")).toString(), QStringLiteral("01"));
        }
        if (expected.contains(QLatin1String(":JIGYOU"))) {
            EXPECT_EQ(call.param(QStringLiteral("JIGYOU")).toInt(), 2);
        }
        if (expected.contains(QLatin1String(":HAIBUN"))) {
            EXPECT_EQ(call.param(QStringLiteral("HAIBUN")).toInt(), 1);
        }
        EXPECT_EQ(runner.events.last(), QStringLiteral("commit"));
    }
}

// The standard layout with 3 as the prior-year argument. Here too a combination without a
// statement succeeds.
TEST_F(SisanhyoReadTest, StandardStatementsByLayoutAndScope)
{
    acc.SEIZOGENKA_USE = 0;
    // Scope 1 binds the first code as SITENGROUP rather than SCODE. In layout 4 the types 10, 20
    // and 6 share one statement, so scope 6 leads to the table computation in layouts 0 to 2 but
    // not in 4.
    const StatementCase cases[] = {
        {0, 0, "10", "SELECT * FROM SP_SISANHYO_BUMONGOKEI( :TAX, :BCODE ) "},
        {0, 0, "", "SELECT * From SP_SISANHYO( :TAX, '' ,'' ) "},
        {0, 1, "", "SELECT * From SP_SISANHYO( :TAX, '' , :SITENGROUP ) "},
        {0, 2, "", "SELECT * From SP_SISANHYO( :TAX, :SCODE ,''  ) "},
        {0, 3, "10", "SELECT * From SP_SISANHYO_BUMON(  :TAX, :HAIBUN,  :SCODE, :BCODE ) "},
        {1, 0, "10", "SELECT * From SP_Sisanhyo_BumonGokei_A4( :TAX, :BCODE ) "},
        {1, 0, "", "SELECT * From SP_SISANHYO_A4( :TAX, '' , '' ) "},
        {1, 1, "", "SELECT * From SP_SISANHYO_A4( :TAX, '' ,:SITENGROUP ) "},
        {1, 2, "", "SELECT * From SP_SISANHYO_A4( :TAX, :SCODE , '' ) "},
        {1, 3, "10", "SELECT * From SP_SISANHYO_BUMON_A4( :TAX, :HAIBUN, :SCODE, :BCODE ) "},
        {2, 0, "10", "SELECT * From SP_Sisanhyo_BumonGokei_A3( :TAX, :BCODE ) "},
        {2, 0, "", "SELECT * From SP_SISANHYO_A3(:TAX, '', '' ) "},
        {2, 1, "", "SELECT * From SP_SISANHYO_A3(:TAX, '', :SITENGROUP) "},
        {2, 2, "", "SELECT * From SP_SISANHYO_A3(:TAX, :SCODE , '' ) "},
        {2, 3, "10", "SELECT * From SP_SISANHYO_BUMON_A3( :TAX, :HAIBUN, :SCODE, :BCODE ) "},
        {4, 10, "", "SELECT * FROM SP_SISANHYO_KESSAN( :TAX , :ZENTAX ) "},
        {4, 20, "", "SELECT * FROM SP_SISANHYO_KESSAN( :TAX , :ZENTAX ) "},
        {4, 6, "", "SELECT * FROM SP_SISANHYO_KESSAN( :TAX , :ZENTAX ) "},
        {0, 6, "", "<table>"}, {1, 6, "10", "<table>"}, {2, 6, "", "<table>"},
        {0, 5, "", ""}, {1, 5, "", ""}, {2, 5, "10", ""}, {3, 0, "", ""}, {3, 6, "", ""}, {0, 7, "", ""},
        {5, 0, "", ""},
    };
    for (const StatementCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.paper) + "/" + std::to_string(c.type) + "/" + c.bcode);
        EXPECT_TRUE(standard(QStringLiteral("01"), QString::fromLatin1(c.bcode), c.type, c.paper, 3));
        const QString expected = QString::fromLatin1(c.sql);
        EXPECT_EQ(reads(), expected.isEmpty() ? QStringList() : QStringList{expected});
        if (expected.contains(QLatin1String(":SITENGROUP"))) {
            EXPECT_EQ(runner.procedureReads().at(0).param(QStringLiteral("SITENGROUP")).toString(), QStringLiteral("01"));
        }
        if (expected == Table) {
            // Unlike the medical layout, the standard one hands the prior-year argument on
            // unchanged.
            EXPECT_EQ(runner.tableCalls.at(0).ZenkiZeiAtukai, 3);
        }
        // The A4 and A3 layouts empty the stored report-line names first.
        const int updates = c.paper == 1 || c.paper == 2 ? 2 : 0;
        ASSERT_EQ(runner.executes.size(), updates);
        for (const auto &e : runner.executes) {
            EXPECT_TRUE(e.sql.startsWith(c.paper == 1 ? QStringLiteral("UPDATE \"EXTERA4\" SET KNAME1='' ")
                                                      : QStringLiteral("UPDATE \"EXTERA3\" SET KNAME1='' ")));
            EXPECT_TRUE(e.params.isEmpty());
        }
        // Keys of the ordinary layout.
        if (c.paper == 0) {
            // Looked up by value, because sorting moves the entries. It must hold for each layout
            // 0 case, including scopes 5 and 7, so the group keys do not depend on figures having
            // been read.
            EXPECT_EQ(sort.indexOf(TQSORT{QStringLiteral("5882"), KGroupRowTable[70]}) >= 0, true);
        }
    }
    // The prior-year tax treatment of the settlement statements.
    for (const auto &[zenki, zentax] : {std::pair{0, -1}, std::pair{1, 1}, std::pair{2, 1}, std::pair{-1, -1}}) {
        standard(QString(), QString(), 10, 4, zenki);
        EXPECT_EQ(runner.procedureReads().at(0).param(QStringLiteral("ZENTAX")).toInt(), zentax) << zenki;
    }
}

// A department group is first resolved into its departments, then the department procedure runs
// for each of them and adds to the lines already there.
TEST_F(SisanhyoReadTest, DepartmentGroupRunsOncePerDepartmentIntoTheSameLines)
{
    // Answers the look-up with departments 10, 20 and 30. The procedure returns one row of the
    // same account each time, with the department code as its amounts, so each run adds a
    // different, known sum.
    runner.answer = [](const QString &sql, const TSqlParams &p) -> QList<TMemoryRow> {
        if (sql.startsWith(QLatin1String("SELECT BCODE FROM GROUPLIST")))
            return {{{QStringLiteral("BCODE"), QStringLiteral("10")}},
                    {{QStringLiteral("BCODE"), QStringLiteral("20")}},
                    {{QStringLiteral("BCODE"), QStringLiteral("30")}}};
        if (sql.contains(QLatin1String("SP_SISANHYO_BUMON"))) {
            QString dept;
            for (const auto &[name, value] : p)
                if (name == QLatin1String("BCODE"))
                    dept = value.toString();
            return {accountRow("1110", "1110", "1100", "1100", 1, dept, dept, "0")};
        }
        return {};
    };
    for (bool med : {false, true}) {
        SCOPED_TRACE(med);
        // The second code is the group G1 here, not a department; scope 4 makes the difference.
        med ? medical(QStringLiteral("01"), QStringLiteral("G1"), 4, 0, 1)
            : standard(QStringLiteral("01"), QStringLiteral("G1"), 4, 0);
        const auto calls = runner.procedureReads();
        ASSERT_EQ(calls.size(), 3);
        QStringList departments;
        for (const auto &c : calls)
            departments << c.param(QStringLiteral("BCODE")).toString();
        // The order must follow the look-up, and G1 itself must never reach the procedure.
        EXPECT_EQ(departments, (QStringList{QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("30")}));
        // The group look-up binds both codes.
        int looks = 0;
        for (const auto &look : runner.selects)
            if (look.sql.startsWith(QLatin1String("SELECT BCODE FROM GROUPLIST WHERE GCODE=:GCODE"))) {
                ++looks;
                EXPECT_EQ(look.param(QStringLiteral("GCODE")).toString(), QStringLiteral("G1"));
                if (med) {
                    EXPECT_EQ(look.param(QStringLiteral("SCODE")).toString(), QStringLiteral("01"));
                }
            }
        EXPECT_EQ(looks, 1);
        // Account lines start right after the group lines, so the group line count of the layout
        // is the index of the first account.
        const int first = med ? KGroupLineCount_Medical : KGroupLineCount;
        // 10 + 20 + 30 = 60. The three rows share one line because their account is the same,
        // which is why the next line has to stay empty.
        EXPECT_EQ(lines[first].KAISIZAN, yen(60));
        EXPECT_EQ(lines[first].KARSUM[1], yen(60));
        EXPECT_EQ(lines[first + 1].KAMOKU.KCODE, QString());
    }
}

// Checks which category total lines are visible, depending on which categories have a facility,
// for the whole, a facility group and a single facility.
TEST_F(SisanhyoReadTest, MedicalCategoryLinesAndLine17)
{
    // Categories with a facility: 1 and 4 (count of 8 and 2 is 0).
    auto answerCounts = [&](QList<int> withFacility) {
        runner.answer = [withFacility](const QString &sql, const TSqlParams &p) -> QList<TMemoryRow> {
            if (sql.startsWith(QLatin1String("SELECT * FROM ACCTOTALNAME"))) {
                QList<TMemoryRow> rows;
                // The line number of each total: 26, 28, 30 and 31 belong to single categories, 32
                // to their sum, and 17 is the line treated separately.
                for (const auto &[code, n] : {std::pair{"4100", 17}, std::pair{"4400", 26}, std::pair{"4500", 28},
                                              std::pair{"4600", 30}, std::pair{"4700", 31}, std::pair{"4800", 32}})
                    rows << TMemoryRow{{QStringLiteral("KGROUP"), QString::fromLatin1(code)},
                                       {QStringLiteral("ARRAYNUM"), QString::number(n)},
                                       {QStringLiteral("PLUSNAME"), QStringLiteral("計")},
                                       {QStringLiteral("KESKUBUN"), QStringLiteral("0")}};
                return rows;
            }
            if (sql.startsWith(QLatin1String("SELECT COUNT(*) FROM SISETUMST"))) {
                // The category is taken from the first bound parameter. With nothing bound,
                // value(0) gives an empty pair, which becomes category 0 and counts as having no
                // facility.
                const int jigyou = p.value(0).second.toInt();
                return {{{QStringLiteral("COUNT"), withFacility.contains(jigyou) ? QStringLiteral("1")
                                                                                 : QStringLiteral("0")}}};
            }
            if (sql.startsWith(QLatin1String("SELECT JK_JIGYOU")))
                return {{{QStringLiteral("JK_JIGYOU"), QStringLiteral("4")}}};
            return {};
        };
    };
    // Sorting has moved the entries, so the line is searched by Rec instead of used as an index. A
    // line counts as shown if its key is not the hidden key; one without an entry counts as not
    // shown.
    auto shown = [&](int line) {
        for (const TQSORT &s : sort)
            if (s.Rec == line)
                return s.Key != BalanceHiddenSortKey;
        return false;
    };
    answerCounts({1, 4});
    ASSERT_TRUE(medical(QString(), QString(), 0, 0));
    EXPECT_FALSE(shown(26)); // 8
    EXPECT_TRUE(shown(28));  // 4
    EXPECT_FALSE(shown(30)); // 2
    EXPECT_TRUE(shown(31));  // 1
    EXPECT_TRUE(shown(32));  // two shown
    EXPECT_FALSE(shown(17));
    // The category counts are bound, never pasted.
    for (const auto &c : runner.selects)
        if (c.sql.startsWith(QLatin1String("SELECT COUNT(*)"))) {
            EXPECT_TRUE(c.sql.contains(QLatin1String(":JIGYOU")));
        }

    answerCounts({4});
    ASSERT_TRUE(medical(QString(), QString(), 0, 0));
    EXPECT_TRUE(shown(28));
    EXPECT_FALSE(shown(32)); // only one shown

    // A facility group counts its own facilities, with the group bound.
    answerCounts({1, 2});
    ASSERT_TRUE(medical(QStringLiteral("S'G"), QString(), 5, 0));
    EXPECT_TRUE(shown(30));
    // Starts false, so a run without a group statement fails as well. The code holds a quote,
    // which lets the test tell a bound value from one written into the text.
    bool groupBound = false;
    for (const auto &c : runner.selects)
        if (c.sql.contains(QLatin1String("SISETUGROUPLIST")))
            groupBound = c.param(QStringLiteral("GCODE")).toString() == QStringLiteral("S'G")
                         && !c.sql.contains(QLatin1String("S'G"));
    EXPECT_TRUE(groupBound);

    // A4 of a category-4 facility: total lines of category 4, line 17 shown.
    answerCounts({});
    ASSERT_TRUE(medical(QStringLiteral("03"), QString(), 2, 1, 0));
    // The category argument is 0, so the 4 in this statement can come only from the answer to the
    // JK_JIGYOU look-up. The fixed position also demands that exactly one statement precedes it.
    EXPECT_TRUE(runner.selects.at(1).sql.contains(QLatin1String("4=BIN_AND")));
    EXPECT_TRUE(shown(17));
    EXPECT_EQ(runner.procedureReads().at(0).param(QStringLiteral("TAX")).toInt(), 1);
}

// Layout 4 adds up its total lines for periods 0 to 16, and does so whether or not the scope has
// supplied any figures.
TEST_F(SisanhyoReadTest, MedicalLayout4TotalsEveryPeriodAlsoWhenNothingIsRead)
{
    runner.answer = [](const QString &sql, const TSqlParams &) -> QList<TMemoryRow> {
        if (sql.startsWith(QLatin1String("SELECT * FROM ACCTOTALNAME")))
            return {{{QStringLiteral("KGROUP"), QStringLiteral("1100")},
                     {QStringLiteral("ARRAYNUM"), QStringLiteral("1")},
                     {QStringLiteral("PLUSNAME"), QStringLiteral("計")},
                     {QStringLiteral("KESKUBUN"), QStringLiteral("0")}}};
        return {};
    };
    // Scope 6 fills an account line; the totals of every period 0..16 follow.
    runner.table = [](TBalanceRecs &b, TBalanceSortRecs &s, const TCalcSisanhyoSettingRec &) {
        TBALANCE &l = b[61];
        l.KAMOKU.GROUPM1 = QStringLiteral("1050");
        l.KAMOKU.KCODE = QStringLiteral("1050");
        l.KAMOKU.DAC = 1;
        for (int p = 0; p <= 16; ++p)
            l.TZANDAKA[p] = Currency::fromUnits(p + 1);
        s[61].Key = QStringLiteral("105000");
        return 61;
    };
    ASSERT_TRUE(medical(QString(), QString(), 6, 4));
    for (int p = 0; p <= 16; ++p) {
        EXPECT_EQ(lines[1].TZANDAKA[p], yen(p + 1)) << p;
        EXPECT_EQ(lines[11].TZANDAKA[p], yen(p + 1)) << p;
    }
    // Scope 3 reads nothing but the totals run all the same.
    runner.table = nullptr;
    ASSERT_TRUE(medical(QString(), QString(), 3, 4));
    EXPECT_TRUE(reads().isEmpty());
    // The code on the total line proves that the totals ran, although there was nothing to add and
    // the amounts stay zero.
    EXPECT_EQ(lines[1].KAMOKU.GROUPM1, QStringLiteral("1100"));
    EXPECT_EQ(lines[2].TZANDAKA[16], Currency());
}

// Each failure must give one error message, end in a rollback with no commit, and answer false.
TEST_F(SisanhyoReadTest, FailuresAreReportedRolledBackAndAnswerFalse)
{
    struct Case {
        const char *name;
        bool med;
        std::function<void(TRecordingRunner &)> setup;
        const char *message; // part of the message shown
    };
    // The errors come from different steps: a failing procedure, too many lines, a total with an
    // impossible line number and a row lacking a column. Each message must name the cause, such as
    // the line limit or the column.
    const Case cases[] = {
        {"procedure error (standard)", false,
         [](TRecordingRunner &r) { r.failOn = QStringLiteral("SP_SISANHYO"); }, "procedure unknown"},
        {"procedure error (medical)", true,
         [](TRecordingRunner &r) { r.failOn = QStringLiteral("SP_SISANHYO"); }, "procedure unknown"},
        {"overflow", false,
         [](TRecordingRunner &r) {
             r.answer = [](const QString &sql, const TSqlParams &) -> QList<TMemoryRow> {
                 if (!sql.contains(QLatin1String("SP_SISANHYO")))
                     return {};
                 QList<TMemoryRow> rows;
                 // 460 different accounts would fit into 500 lines by themselves, but the group
                 // lines take up the start of the array, so the rows run past its end.
                 for (int k = 0; k < 460; ++k)
                     rows << accountRow(QString::number(1000 + k), "1", "1100", "1100", 1);
                 return rows;
             };
         },
         "試算表の行数 500"},
        {"bad ARRAYNUM", true,
         [](TRecordingRunner &r) {
             r.answer = [](const QString &sql, const TSqlParams &) -> QList<TMemoryRow> {
                 if (!sql.startsWith(QLatin1String("SELECT * FROM ACCTOTALNAME")))
                     return {};
                 return {{{QStringLiteral("KGROUP"), QStringLiteral("3900")},
                          {QStringLiteral("ARRAYNUM"), QStringLiteral("9999")},
                          {QStringLiteral("PLUSNAME"), QStringLiteral("計")},
                          {QStringLiteral("KESKUBUN"), QStringLiteral("0")}}};
             };
         },
         "合計科目 3900 の行番号 9999"},
        {"missing column", false,
         [](TRecordingRunner &r) {
             r.answer = [](const QString &sql, const TSqlParams &) -> QList<TMemoryRow> {
                 if (!sql.contains(QLatin1String("SP_SISANHYO")))
                     return {};
                 TMemoryRow row = accountRow("1110", "1110", "1100", "1100", 1);
                 // The row is complete except for KAS16. A missing column must stop the read
                 // instead of being taken as zero.
                 row.remove(QStringLiteral("KAS16"));
                 return {row};
             };
         },
         "KAS16"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new runner drops the answers and the failOn text of the case before, which fresh()
        // would leave in place.
        runner = TRecordingRunner();
        c.setup(runner);
        sink.clear();
        const bool ok = c.med ? medical(QString(), QString(), 0, 0) : standard(QString(), QString(), 0, 0);
        EXPECT_FALSE(ok);
        // The sink is cleared before each case, so this counts the messages of one read: the error
        // is shown once, not again at each level it passes.
        ASSERT_EQ(sink.count(), 1);
        EXPECT_EQ(sink.last().type, MsgType::Error);
        EXPECT_TRUE(sink.last().text.contains(QStringLiteral("試算表読込"))) << sink.last().text.toStdString();
        EXPECT_TRUE(sink.last().text.contains(QString::fromUtf8(c.message))) << sink.last().text.toStdString();
        EXPECT_EQ(runner.events.last(), QStringLiteral("rollback"));
        EXPECT_FALSE(runner.events.contains(QStringLiteral("commit")));
    }
    // The keys stay unsorted after a failure: entry i still belongs to line i.
    for (int i = 0; i < sort.size(); ++i)
        ASSERT_EQ(sort[i].Rec, i);
}

// Collects the statements of five reads with a code that contains quotes, across both layouts and
// several scopes, and looks for the code in texts and parameters.
TEST_F(SisanhyoReadTest, CodesHoldingAQuoteAreBoundNeverPasted)
{
    const QString quoted = QStringLiteral("1' OR '1'='1");
    // No rows come back, so the look-ups find nothing and the reads must still succeed.
    runner.answer = [](const QString &, const TSqlParams &) { return QList<TMemoryRow>(); };
    QList<TRecordingRunner::Call> all;
    ASSERT_TRUE(medical(quoted, quoted, 4, 0));
    // Gathered after each read, because the next one clears the recorded statements.
    all += runner.selects;
    ASSERT_TRUE(medical(quoted, QString(), 2, 1, 0));
    all += runner.selects;
    ASSERT_TRUE(medical(quoted, QString(), 5, 0));
    all += runner.selects;
    ASSERT_TRUE(standard(quoted, quoted, 4, 0));
    all += runner.selects;
    ASSERT_TRUE(standard(quoted, QString(), 1, 0));
    all += runner.selects;
    // Keeps the loop below from passing merely because hardly anything was recorded.
    ASSERT_GT(all.size(), 10);
    for (const auto &c : all)
        EXPECT_FALSE(c.sql.contains(QLatin1String("OR '1'"))) << c.sql.toStdString();
    // Counts the parameters equal to the whole code. Five reads must bring at least five, which
    // shows that the code arrived unchanged and was not just left out of the texts.
    int bound = 0;
    for (const auto &c : all)
        for (const auto &[name, value] : c.params)
            bound += value.toString() == quoted ? 1 : 0;
    EXPECT_GE(bound, 5);
}

} // namespace
