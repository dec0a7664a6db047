// The comparison trial balance on a recording runner: which prior-year and
// budget statements it reads for each layout and scope, with which bound
// values, the tax kind from KURIKOSI1, the cells it frees before reading, and
// its stop after a failed current-year read.
#include "trialbalance/HikakuSisanhyo.h"
#include "BalanceFixture.h"
#include "trialbalance/KGroupCodeTable.h"

#include "SisanhyoRecorder.h"
#include "foundation/MessageSink.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using tvtest::yen;

// One read of a comparison statement: the procedure and its bound values.
struct Read {
    // Holds the name as the statement spells it. Comparison is case-sensitive, so
    // SP_KANENDO_ZANDAKA and SP_Kanendo_BumonGokei must be written in the tables below exactly as
    // they are sent.
    QString proc;
    QStringList params; // NAME=value in binding order
    // Memberwise comparison, so the order of the parameters counts as well: TAX before BCODE is
    // not equal to BCODE before TAX.
    bool operator==(const Read &) const = default;
};

// Lets gtest print a differing read as NAME(TAX=1,BCODE=10) instead of raw bytes. It has to stay
// in the namespace of Read to be found by argument-dependent lookup.
std::ostream &operator<<(std::ostream &os, const Read &r)
{
    return os << r.proc.toStdString() << "(" << r.params.join(u',').toStdString() << ")";
}

// Filters the recorded selects down to prior-year and budget procedures and keeps their order of
// execution. Other selects, such as the current year, the department list and KURIKOSI1, drop out,
// so the expected lists need not mention them.
QList<Read> comparisonReads(const TRecordingRunner &runner)
{
    // Case is ignored because the standard layout sends some names in mixed case. The trailing \w*
    // takes the whole name with suffixes such as _A4 and stops at the first space or bracket.
    static const QRegularExpression proc(QStringLiteral("SP_(KANENDO|YOSAN)\\w*"),
                                         QRegularExpression::CaseInsensitiveOption);
    QList<Read> out;
    for (const auto &c : runner.selects) {
        const auto m = proc.match(c.sql);
        if (!m.hasMatch())
            continue;
        Read r{m.captured(0), {}};
        // An empty value still leaves its name, as in "SCODE=". A parameter bound empty therefore
        // differs from one that is not bound at all.
        for (const auto &p : c.params)
            r.params << p.first + u'=' + p.second.toString();
        out << r;
    }
    return out;
}

// Builds an expected read in the same form as comparisonReads, with each parameter written as
// NAME=value. Without a second argument the statement is expected to bind nothing, as
// SP_YOSAN_KESSAN does for scope 0.
Read R(const char *proc, std::initializer_list<const char *> params = {})
{
    Read r{QString::fromLatin1(proc), {}};
    for (const char *p : params)
        r.params << QString::fromLatin1(p);
    return r;
}

// One combination of layout and scope with the reads it must cause. The fields stand as paper,
// type, but the tested functions take the type before the paper, so the calls below swap them.
struct ChoiceCase {
    int paper;
    int type;
    // A department code, or a group code such as "G1" for scope 4. A single blank counts as no
    // department: the medical case with " " expects the whole-company statements.
    const char *bcode;
    // In order of execution. An empty list means that nothing is read for the comparison while the
    // call still succeeds.
    QList<Read> reads;
};

// Departments of group "G1": 10 and 20 (none with `departments` false);
// KURIKOSI1 as given, no ACCDEF1 row for null.
void answerLists(TRecordingRunner &runner, const char *kurikosi = "0", bool departments = true)
{
    // Answers by words found in the SQL text; any select not recognised here gets no rows. The
    // lambda keeps the kurikosi pointer itself, not a copy of the text, so callers must pass
    // something that lives as long as the runner, such as a literal.
    runner.answer = [kurikosi, departments](const QString &sql, const TSqlParams &) -> QList<TMemoryRow> {
        if (sql.contains(QLatin1String("FROM GROUPLIST")) && departments)
            return {{{QStringLiteral("BCODE"), QStringLiteral("10")}}, {{QStringLiteral("BCODE"), QStringLiteral("20")}}};
        // The null check is what makes a missing row possible: with a null pointer the statement
        // falls through to the empty answer.
        if (sql.contains(QLatin1String("KURIKOSI1")) && kurikosi)
            return {{{QStringLiteral("KURIKOSI1"), QString::fromLatin1(kurikosi)}}};
        return {};
    };
}

TEST(HikakuChoiceTest, MedicalStatementsByLayoutAndScope)
{
    // The choice of code table outlives the call, so it must be made before the arrays are
    // computed and must match the layout under test.
    SetKGroupCodeTable(true);
    // The tax argument of the call is 1 while answerLists supplies KURIKOSI1 "0". TAX=1 in these
    // reads therefore shows that the argument is passed through when the prior-year tax mode is 0.
    const QList<ChoiceCase> cases = {
        {0, 0, "10", {R("SP_KANENDO_BUMONGOKEI", {"TAX=1", "BCODE=10"}), R("SP_YOSAN_BUMONGOKEI", {"TAX=1", "BCODE=10"})}},
        {0, 0, " ", {R("SP_KANENDO_ZANDAKA", {"TAX=1"}), R("SP_YOSAN", {"TAX=1"})}},
        {0, 1, "10",
         {R("SP_KANENDO_BUMONGOKEI", {"TAX=1", "BCODE=10", "JIGYOU=2"}),
          R("SP_YOSAN_BUMONGOKEI", {"TAX=1", "BCODE=10", "JIGYOU=2"})}},
        {0, 1, "", {R("SP_KANENDO_ZANDAKA", {"TAX=1", "JIGYOU=2"}), R("SP_YOSAN", {"TAX=1", "JIGYOU=2"})}},
        {0, 2, "", {R("SP_KANENDO_ZANDAK_SISETU", {"TAX=1", "SCODE=01"}), R("SP_YOSAN_SISETU", {"TAX=1", "SCODE=01"})}},
        {0, 3, "10",
         {R("SP_KANENDO_BUMON_ZANDAKA", {"TAX=1", "SCODE=01", "BCODE=10", "HAIBUN=1"}),
          R("SP_YOSAN_BUMON", {"TAX=1", "SCODE=01", "BCODE=10", "HAIBUN=1"})}},
        {0, 4, "G1",
         {R("SP_KANENDO_BUMON_ZANDAKA", {"TAX=1", "SCODE=01", "BCODE=10", "HAIBUN=1"}),
          R("SP_YOSAN_BUMON", {"TAX=1", "SCODE=01", "BCODE=10", "HAIBUN=1"}),
          R("SP_KANENDO_BUMON_ZANDAKA", {"TAX=1", "SCODE=01", "BCODE=20", "HAIBUN=1"}),
          R("SP_YOSAN_BUMON", {"TAX=1", "SCODE=01", "BCODE=20", "HAIBUN=1"})}},
        {0, 5, "", {R("SP_KANENDO_ZANDAKA_GROUP", {"TAX=1", "GCODE=01"}), R("SP_YOSAN_GROUP", {"TAX=1", "GCODE=01"})}},
        {1, 0, "", {}},
        {1, 1, "10",
         {R("SP_KANENDO_JIGYOBETUBUMON_A4", {"TAX=1", "BCODE=10", "JIGYOU=2"}),
          R("SP_YOSAN_JIGYOBETUBUMON_A4", {"BCODE=10", "JIGYOU=2"})}},
        {1, 1, "", {R("SP_KANENDO_ZANDAKA_A4", {"TAX=1", "JIGYOU=2"}), R("SP_YOSAN_A4", {"JIGYOU=2"})}},
        {1, 2, "", {R("SP_KANENDO_ZANDAKA_A4", {"TAX=1", "SCODE=01"}), R("SP_YOSAN_A4", {"SCODE=01"})}},
        {1, 3, "10",
         {R("SP_KANENDO_BUMON_ZANDAKA_A4", {"TAX=1", "SCODE=01", "BCODE=10", "HAIBUN=1"}),
          R("SP_YOSAN_BUMON_A4", {"SCODE=01", "BCODE=10", "HAIBUN=1"})}},
        {1, 4, "G1",
         {R("SP_KANENDO_BUMON_ZANDAKA_A4", {"TAX=1", "SCODE=01", "BCODE=10", "HAIBUN=1"}),
          R("SP_YOSAN_BUMON_A4", {"SCODE=01", "BCODE=10", "HAIBUN=1"}),
          R("SP_KANENDO_BUMON_ZANDAKA_A4", {"TAX=1", "SCODE=01", "BCODE=20", "HAIBUN=1"}),
          R("SP_YOSAN_BUMON_A4", {"SCODE=01", "BCODE=20", "HAIBUN=1"})}},
        {1, 5, "", {}},
        {2, 0, "", {R("SP_KANENDO_ZANDAKA_A3", {"TAX=1", "SCODE="})}},
        {2, 1, "", {R("SP_KANENDO_JIGYOBETU_A3", {"TAX=1", "JIGYOU=2"})}},
        {2, 2, "", {R("SP_KANENDO_ZANDAKA_A3", {"TAX=1", "SCODE=01"})}},
        {2, 3, "10", {}},
        {2, 5, "", {}},
        {3, 0, "10",
         {R("SP_KANENDO_BUMONGOKEI_KS", {"TAX=1", "BCODE=10", "JIGYOU=2"}), R("SP_YOSAN_BUMONGOKEI_KS", {"BCODE=10"})}},
        {3, 0, "", {R("SP_KANENDO_ZANDAKA_KESSAN", {"TAX=1"}), R("SP_YOSAN_KESSAN", {})}},
        {3, 1, "", {R("SP_KANENDO_ZANDAKA_KESSAN", {"TAX=1", "JIGYOU=2"}), R("SP_YOSAN_KESSAN", {"JIGYOU=2"})}},
        {4, 2, "", {R("SP_KANENDO_ZANDAKA_KESSAN", {"TAX=1", "SCODE=01"}), R("SP_YOSAN_KESSAN", {"SCODE=01"})}},
        {3, 3, "10", {}},
        {4, 4, "G1", {}},
        {4, 5, "", {R("SP_KANENDO_ZANDAKA_KESSAN", {"TAX=1", "GCODE=01"}), R("SP_YOSAN_KESSAN", {"GCODE=01"})}},
        {5, 0, "", {}},
        {0, 7, "", {}},
    };
    for (const ChoiceCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.paper) + "/" + std::to_string(c.type) + "/" + c.bcode);
        TRecordingRunner runner;
        answerLists(runner);
        TACCINF acc;
        acc.KAISINO = 1;
        TSisanhyoReadEnv env{runner, acc};
        TBalanceRecs b(BalanceRecMaxMedical);
        TBalanceSortRecs s(BalanceRecMaxMedical);
        // Must be true for unlisted combinations too, such as paper 5 or scope 7: having nothing
        // to compare is a normal end, not a failure.
        ASSERT_TRUE(GetHikakuSisanhyo_Medical(b, s, QStringLiteral("01"), QString::fromLatin1(c.bcode), 1, c.type,
                                              c.paper, 1, 2, 2, 0, env));
        // Order matters for scope 4: the medical layout reads prior year and budget of department
        // 10, then both of department 20. The standard layout groups them differently.
        EXPECT_EQ(comparisonReads(runner), c.reads);
        // The computation from tables belongs to scope 6, so no scope in this table may start it.
        EXPECT_TRUE(runner.zenkiTableCalls.isEmpty());
        EXPECT_EQ(runner.events.last(), QStringLiteral("commit"));
    }
    // Scope 6: the computation from tables with the settings of the layout.
    for (int paper : {0, 2, 3, 4}) {
        SCOPED_TRACE(paper);
        TRecordingRunner runner;
        answerLists(runner, "1");
        TACCINF acc;
        TSisanhyoReadEnv env{runner, acc};
        TBalanceRecs b(BalanceRecMaxMedical);
        TBalanceSortRecs s(BalanceRecMaxMedical);
        // The tax argument is 0 and the prior-year tax mode is 1, so the ZeiKbn of 1 expected
        // below can come only from KURIKOSI1 and not from the argument.
        ASSERT_TRUE(GetHikakuSisanhyo_Medical(b, s, QStringLiteral("01"), QStringLiteral("10"), 0, 6, paper, 1, 2, 2,
                                              1, env));
        EXPECT_TRUE(comparisonReads(runner).isEmpty());
        ASSERT_EQ(runner.zenkiTableCalls.size(), 1);
        TCalcSisanhyoSettingRec want;
        want.BCODE = QStringLiteral("10");
        want.BalanceType = 6;
        want.ZeiKbn = 1; // KURIKOSI1 with the prior year's tax treatment
        want.BumonHaifu = 1;
        want.LayoutKbn = paper;
        // Papers 3 and 4 give form kind 1 and prior-year tax treatment 1; papers 0 and 2 give 2
        // and -1. The mode passed in is 1 for each of them, so the -1 shows that it is not handed
        // on for the latter.
        want.YousikiKbn = paper >= 3 ? 1 : 2;
        want.ZenkiZeiAtukai = paper >= 3 ? 1 : -1;
        EXPECT_EQ(runner.zenkiTableCalls.first(), want);
    }
}

TEST(HikakuChoiceTest, StandardStatementsAreBoundAndUnlistedCombinationsReadNothing)
{
    SetKGroupCodeTable(false);
    // Two patterns to keep when adding cases: the budget statements of paper 0 bind TAX and the
    // _A4 budgets do not, and paper 2 reads no budget except in scope 1, which uses the _A4
    // statements.
    const QList<ChoiceCase> cases = {
        {0, 0, "10", {R("SP_Kanendo_BumonGokei", {"TAX=1", "BCODE=10"}), R("SP_Yosan_BumonGokei", {"TAX=1", "BCODE=10"})}},
        // A quote in a code is a value like any other.
        {1, 0, "1'0",
         {R("SP_Kanendo_BumonGokei_A4", {"TAX=1", "BCODE=1'0"}), R("SP_Yosan_BumonGokei_A4", {"BCODE=1'0"})}},
        {2, 0, "10", {}},
        {4, 0, "10", {}},
        {0, 0, "", {R("SP_KANENDO_ZANDAKA", {"TAX=1"}), R("SP_YOSAN", {"TAX=1"})}},
        {1, 0, "", {R("SP_KANENDO_ZANDAKA_A4", {"TAX=1"}), R("SP_YOSAN_A4", {})}},
        {2, 0, "", {R("SP_KANENDO_ZANDAKA_A3", {"TAX=1"})}},
        {3, 0, "", {}},
        {0, 1, "", {R("SP_KANENDO_GROUPZANDAKA", {"TAX=1", "SCODE=S'1"}), R("SP_YOSAN_GROUP", {"TAX=1", "SCODE=S'1"})}},
        {2, 1, "", {R("SP_KANENDO_GROUPZANDAKA_A4", {"TAX=1", "SCODE=S'1"}), R("SP_YOSAN_GROUP_A4", {"SCODE=S'1"})}},
        {0, 2, "", {R("SP_KANENDO_ZANDAKA", {"TAX=1", "SCODE=S'1"}), R("SP_YOSAN", {"TAX=1", "SCODE=S'1"})}},
        {1, 2, "", {R("SP_KANENDO_ZANDAKA_A4", {"TAX=1", "SCODE=S'1"}), R("SP_YOSAN_A4", {"SCODE=S'1"})}},
        {2, 2, "", {R("SP_KANENDO_ZANDAKA_A3", {"TAX=1", "SCODE=S'1"})}},
        {4, 2, "", {}},
        {0, 3, "10",
         {R("SP_KANENDO_BUMON_ZANDAKA", {"TAX=1", "SCODE=S'1", "BCODE=10", "HAIBUN=1"}),
          R("SP_YOSAN_BUMON", {"TAX=1", "SCODE=S'1", "BCODE=10", "HAIBUN=1"})}},
        {1, 3, "10",
         {R("SP_KANENDO_BUMON_ZANDAKA_A4", {"TAX=1", "SCODE=S'1", "BCODE=10", "HAIBUN=1"}),
          R("SP_YOSAN_BUMON_A4", {"SCODE=S'1", "BCODE=10", "HAIBUN=1"})}},
        // The group's prior years first, then its budgets.
        {0, 4, "G1",
         {R("SP_KANENDO_BUMON_ZANDAKA", {"TAX=1", "SCODE=S'1", "BCODE=10", "HAIBUN=1"}),
          R("SP_KANENDO_BUMON_ZANDAKA", {"TAX=1", "SCODE=S'1", "BCODE=20", "HAIBUN=1"}),
          R("SP_YOSAN_BUMON", {"TAX=1", "SCODE=S'1", "BCODE=10", "HAIBUN=1"}),
          R("SP_YOSAN_BUMON", {"TAX=1", "SCODE=S'1", "BCODE=20", "HAIBUN=1"})}},
        {0, 5, "", {}},
        {0, 7, "", {}},
    };
    for (const ChoiceCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.paper) + "/" + std::to_string(c.type) + "/" + c.bcode);
        TRecordingRunner runner;
        answerLists(runner);
        TACCINF acc;
        acc.KAISINO = 1;
        acc.DATATYPE = 1;
        TSisanhyoReadEnv env{runner, acc};
        TBalanceRecs b(BalanceRecMaxStandard);
        TBalanceSortRecs s(BalanceRecMaxStandard);
        // The facility code contains a quote, so a statement that pasted it into its text instead
        // of binding it would not yield the expected SCODE=S'1.
        ASSERT_TRUE(GetHikakuSisanhyo_Standard(b, s, QStringLiteral("S'1"), QString::fromLatin1(c.bcode), 1, c.type,
                                               c.paper, 1, 0, env));
        const QList<Read> reads = comparisonReads(runner);
        EXPECT_EQ(reads, c.reads);
        // Looks through all recorded selects, not just the comparison reads, for the code written
        // as a literal, for example '10. Cases with an empty code are left out, since the search
        // text would then be a lone quote, which an ordinary literal may contain.
        for (const auto &call : runner.selects)
            EXPECT_FALSE(call.sql.contains(u'\'' + QString::fromLatin1(c.bcode)) && *c.bcode)
                << call.sql.toStdString();
    }
    // Scope 6 of the standard layout. The tax argument is 1 here, so the expected ZeiKbn of 0
    // proves that KURIKOSI1 replaces it in mode 1.
    TRecordingRunner runner;
    answerLists(runner, "2");
    TACCINF acc;
    TSisanhyoReadEnv env{runner, acc};
    TBalanceRecs b(BalanceRecMaxStandard);
    TBalanceSortRecs s(BalanceRecMaxStandard);
    ASSERT_TRUE(GetHikakuSisanhyo_Standard(b, s, QString(), QStringLiteral("10"), 1, 6, 1, 1, 1, env));
    // Has to stop the test on a wrong count, because first() on an empty list is not allowed.
    ASSERT_EQ(runner.zenkiTableCalls.size(), 1);
    EXPECT_EQ(runner.zenkiTableCalls.first().ZeiKbn, 0); // KURIKOSI1 2 is not 1
    EXPECT_EQ(runner.zenkiTableCalls.first().YousikiKbn, 2);
    EXPECT_EQ(runner.zenkiTableCalls.first().ZenkiZeiAtukai, -1);
    EXPECT_EQ(runner.tableCalls.value(0).YousikiKbn, 3); // the current year in form kind 3
}

// The calls below pass 3 as the tax argument, a value no KURIKOSI1 here has. TAX=3 therefore means
// that the argument was used, and any other number that the row, or its absence, decided.
TEST(HikakuChoiceTest, TaxKindFromKurikosi1)
{
    struct Case {
        bool medical;
        const char *kurikosi;
        int mode; // AZenkiZeiAtukai (medical) or AHikakuYousiki (standard)
        int tax;
    };
    // With mode 1 the layouts differ: medical takes KURIKOSI1 as it stands, so "2" gives 2, while
    // standard knows just 1 or not 1, so "2" gives 0.
    const Case cases[] = {
        {true, "2", 1, 2}, {true, "2", 0, 3}, {false, "2", 1, 0}, {false, "1", 1, 1}, {false, "1", 0, 3},
        // No ACCDEF1 row: tax kind 0.
        {true, nullptr, 1, 0}, {false, nullptr, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.medical ? "medical " : "standard ") + (c.kurikosi ? c.kurikosi : "no row") + " "
                     + std::to_string(c.mode));
        SetKGroupCodeTable(c.medical);
        TRecordingRunner runner;
        answerLists(runner, c.kurikosi);
        TACCINF acc;
        TSisanhyoReadEnv env{runner, acc};
        const int size = c.medical ? BalanceRecMaxMedical : BalanceRecMaxStandard;
        TBalanceRecs b(size);
        TBalanceSortRecs s(size);
        if (c.medical)
            ASSERT_TRUE(GetHikakuSisanhyo_Medical(b, s, QString(), QString(), 3, 0, 0, 0, 0, 2, c.mode, env));
        else
            ASSERT_TRUE(GetHikakuSisanhyo_Standard(b, s, QString(), QString(), 3, 0, 0, 0, c.mode, env));
        const QList<Read> reads = comparisonReads(runner);
        // Scope 0 on paper 0 without a department reads one prior-year and one budget statement.
        // The count is asserted first because first() below needs an entry.
        ASSERT_EQ(reads.size(), 2);
        // TAX is the first parameter bound by these statements, hence index 0. Of the two reads,
        // the prior-year one is checked.
        EXPECT_EQ(reads.first().params.value(0), QStringLiteral("TAX=%1").arg(c.tax));
    }
    // Puts the standard table back, so the medical choice does not leak into tests that run later
    // in the same process.
    SetKGroupCodeTable(false);
}

TEST(HikakuChoiceTest, AFailedCurrentYearReadStopsTheComparison)
{
    // Declared before the scoped guard, so it is destroyed after it and the installed pointer
    // stays valid throughout. It also sits outside the loop and collects the messages of both
    // layouts.
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    for (bool medical : {true, false}) {
        SCOPED_TRACE(medical);
        SetKGroupCodeTable(medical);
        TRecordingRunner runner;
        runner.failOn = QStringLiteral("SP_SISANHYO");
        TACCINF acc;
        TSisanhyoReadEnv env{runner, acc};
        const int size = medical ? BalanceRecMaxMedical : BalanceRecMaxStandard;
        TBalanceRecs b(size);
        TBalanceSortRecs s(size);
        // A failure in the current year comes back as false and not as an exception, unlike a
        // failure in the prior year.
        const bool ok = medical ? GetHikakuSisanhyo_Medical(b, s, QString(), QString(), 0, 0, 0, 0, 0, 2, 0, env)
                                : GetHikakuSisanhyo_Standard(b, s, QString(), QString(), 0, 0, 0, 0, 0, env);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(comparisonReads(runner).isEmpty());
        EXPECT_EQ(runner.events.last(), QStringLiteral("rollback"));
    }
    // One message for each layout: the failure is reported once per call.
    EXPECT_EQ(sink.count(), 2);
    SetKGroupCodeTable(false);
}

// After the current year a failing prior-year statement ends the comparison:
// the error reaches the caller once the snapshot transaction is committed.
TEST(HikakuChoiceTest, AFailingPriorYearStatementPassesOnAfterTheCommit)
{
    for (bool medical : {true, false}) {
        SCOPED_TRACE(medical);
        SetKGroupCodeTable(medical);
        TRecordingRunner runner;
        answerLists(runner);
        // Matches the prior-year procedures but not SP_SISANHYO, so the current year is read
        // successfully and the error arises afterwards.
        runner.failOn = QStringLiteral("KANENDO");
        TACCINF acc;
        TSisanhyoReadEnv env{runner, acc};
        const int size = medical ? BalanceRecMaxMedical : BalanceRecMaxStandard;
        TBalanceRecs b(size);
        TBalanceSortRecs s(size);
        if (medical)
            EXPECT_THROW(GetHikakuSisanhyo_Medical(b, s, QString(), QString(), 0, 0, 0, 0, 0, 2, 0, env), fb::Error);
        else
            EXPECT_THROW(GetHikakuSisanhyo_Standard(b, s, QString(), QString(), 0, 0, 0, 0, 0, env), fb::Error);
        // The runner records a select even when it fails, so the one entry is the failed
        // prior-year statement. A second entry would mean that the budget was still read after the
        // error.
        ASSERT_EQ(comparisonReads(runner).size(), 1);
        EXPECT_EQ(runner.events.last(), QStringLiteral("commit"));
        EXPECT_FALSE(runner.events.contains(QStringLiteral("rollback")));
    }
    SetKGroupCodeTable(false);
}

// A department group without a department in the facility reads no
// prior-year or budget statement and ends normally.
TEST(HikakuChoiceTest, AnEmptyDepartmentGroupReadsNothing)
{
    SetKGroupCodeTable(true);
    // Both papers do read department statements for scope 4 when the group has departments, so the
    // empty result here is due to the empty group and not to the layout.
    for (int paper : {0, 1}) {
        SCOPED_TRACE(paper);
        TRecordingRunner runner;
        answerLists(runner, "0", false);
        TACCINF acc;
        TSisanhyoReadEnv env{runner, acc};
        TBalanceRecs b(BalanceRecMaxMedical);
        TBalanceSortRecs s(BalanceRecMaxMedical);
        ASSERT_TRUE(GetHikakuSisanhyo_Medical(b, s, QStringLiteral("01"), QStringLiteral("G1"), 0, 4, paper, 0, 0, 2,
                                              0, env));
        EXPECT_TRUE(comparisonReads(runner).isEmpty());
        EXPECT_EQ(runner.events.last(), QStringLiteral("commit"));
    }
    SetKGroupCodeTable(false);
}

// The current year from a table hook: one account line with cells, openings
// of three years and a breakdown entry.
void fillYear(TBalanceRecs &lines, int first, const char *kcode)
{
    TBALANCE &l = lines[first];
    l.KAMOKU.KCODE = QString::fromLatin1(kcode);
    // Both group codes are set so that the same line serves the medical layout, which places
    // accounts by GROUPM1, and the standard one, which uses GROUPM2.
    l.KAMOKU.GROUPM1 = l.KAMOKU.GROUPM2 = QStringLiteral("1100");
    l.KAMOKU.DAC = 1;
    // Figures differ from period to period, so a shifted cell shows up: period -5 has balance 95
    // and movement -5, period 16 has 116 and 16. The movement of period 0 is zero anyway, so there
    // only the balance can show that the cell was freed.
    for (int p = -5; p <= 16; ++p) {
        l.TZANDAKA[p] = yen(100 + p);
        l.EZANDAKA[p] = yen(p);
    }
    for (int y = 0; y <= 2; ++y)
        l.KAISIZAN_A[y] = yen(10 * (y + 1));
    l.HOJONUM = 1;
    l.HOJOUTIWAKE.resize(1);
    // Copies the line's figures, which must therefore be filled first. Line and breakdown then
    // start out equal, and any later difference comes from the code under test.
    l.HOJOUTIWAKE[0].TZANDAKA = l.TZANDAKA;
    l.HOJOUTIWAKE[0].EZANDAKA = l.EZANDAKA;
    l.HOJOUTIWAKE[0].KAISIZAN_A = l.KAISIZAN_A;
}

TEST(HikakuChoiceTest, CellsAndOpeningsFreedBeforeThePriorYear)
{
    struct Case {
        bool medical;
        int kaisino;
        const char *kcode;
        int freed;          // cells 0 .. freed-1 are zero
        bool opening0Kept;  // KAISIZAN_A[0]
        bool openings12Kept;
        bool rule9301;
    };
    // Opening month 1 frees cell 0 alone, month 4 frees cells 0 to 4. Medical keeps all three
    // openings; standard always drops years 1 and 2 and keeps year 0 just for month 1. The 9301
    // rule shows in medical with month 1, not with month 4, where period 1 is itself freed.
    const Case cases[] = {
        {true, 1, "9301", 1, true, true, true},
        {true, 1, "1110", 1, true, true, false},
        {true, 4, "9301", 5, true, true, false},
        {false, 1, "9301", 1, true, false, false},
        {false, 4, "1110", 5, false, false, false},
        {false, 13, "1110", 0, false, false, false}, // no such month: nothing freed
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.medical ? "medical " : "standard ") + std::to_string(c.kaisino) + " " + c.kcode);
        SetKGroupCodeTable(c.medical);
        // The total lines come first in the array, so this index is the first one free for an
        // account.
        const int first = c.medical ? KGroupLineCount_Medical : KGroupLineCount;
        TRecordingRunner runner;
        // Stands in for the current year computed from tables, which is why the calls below use
        // scope 6. It captures by reference, which is fine because the runner does not outlive
        // this pass of the loop.
        runner.table = [&](TBalanceRecs &lines, TBalanceSortRecs &, const TCalcSisanhyoSettingRec &) {
            fillYear(lines, first, c.kcode);
            return first;
        };
        TACCINF acc;
        acc.KAISINO = c.kaisino;
        acc.DATATYPE = 1;
        TSisanhyoReadEnv env{runner, acc};
        const int size = c.medical ? BalanceRecMaxMedical : BalanceRecMaxStandard;
        TBalanceRecs b(size);
        TBalanceSortRecs s(size);
        if (c.medical)
            ASSERT_TRUE(GetHikakuSisanhyo_Medical(b, s, QString(), QString(), 0, 6, 0, 0, 0, 2, 0, env));
        else
            ASSERT_TRUE(GetHikakuSisanhyo_Standard(b, s, QString(), QString(), 0, 6, 0, 0, 0, env));
        const TBALANCE &l = b[first];
        for (int p = -5; p <= 16; ++p) {
            SCOPED_TRACE(p);
            // Negative periods, which hold earlier columns, and periods from c.freed upwards must
            // keep their figures.
            const bool freed = p >= 0 && p < c.freed;
            EXPECT_EQ(l.TZANDAKA[p], freed ? Currency() : yen(100 + p));
            EXPECT_EQ(l.HOJOUTIWAKE[0].TZANDAKA[p], freed ? Currency() : yen(100 + p));
            Currency e = freed ? Currency() : yen(p);
            // For 9301 the movement of period 1 becomes 101 instead of the filled 1. This applies
            // to the account line; its breakdown entry keeps 1, as the check after it shows.
            if (p == 1 && c.rule9301)
                e = yen(101);
            EXPECT_EQ(l.EZANDAKA[p], e);
            EXPECT_EQ(l.HOJOUTIWAKE[0].EZANDAKA[p], freed ? Currency() : yen(p));
        }
        for (const TYearOpenings *o : {&l.KAISIZAN_A, &l.HOJOUTIWAKE[0].KAISIZAN_A}) {
            EXPECT_EQ((*o)[0], c.opening0Kept ? yen(10) : Currency());
            EXPECT_EQ((*o)[1], c.openings12Kept ? yen(20) : Currency());
            EXPECT_EQ((*o)[2], c.openings12Kept ? yen(30) : Currency());
        }
    }
    SetKGroupCodeTable(false);
}

} // namespace

namespace {

// The openings of the standard fixed total lines: corporation data balance
// through the "3340" line (line 0 without one), which joins total line 21;
// other data through the balancing line the period totals named. Each of the
// four opening fields on its own figures.
TEST(HikakuChoiceTest, StandardOpeningFormulasBalanceBothSides)
{
    SetKGroupCodeTable(false);
    auto R = [](int pos) { return int(KGroupRowTable[pos]); };
    struct Case {
        const char *name;
        int dataType;
        int balancingLine; // -1: none given (line 0)
        qint64 balancing;  // the balancing figure, times the field's factor
    };
    // Worked out for factor 1: corporation data gives 1000 - 860 = 140. Individual data leaves out
    // the 7 and 3 and gives 1000 - 850 = 150. The -2 marks the case whose balancing line is R(49).
    const Case cases[] = {
        {"corporation", 1, 60, 1000 - (300 + 500 + 20 + 30 + 7 + 3)},
        {"corporation without 3340", 1, -1, 1000 - (300 + 500 + 20 + 30 + 7 + 3)},
        {"individual", 2, -2, 1000 - (300 + 500 + 20 + 30)},
    };
    using Field = Currency &(*)(TBALANCE &);
    // Each entry returns a reference, so the same list serves to write the input and to read the
    // result.
    const Field fields[] = {
        [](TBALANCE &l) -> Currency & { return l.TOUKI_KISHU; },
        [](TBALANCE &l) -> Currency & { return l.KAISIZAN_A[0]; },
        [](TBALANCE &l) -> Currency & { return l.KAISIZAN_A[1]; },
        [](TBALANCE &l) -> Currency & { return l.KAISIZAN_A[2]; },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TBalanceRecs b(BalanceRecMaxStandard);
        for (int f = 0; f < 4; ++f) {
            // Factors 1 to 4 keep the fields apart: the first line holds 1000, 2000, 3000 and
            // 4000, so a formula that mixed two openings would give a wrong figure.
            const qint64 k = f + 1;
            const std::pair<int, qint64> figures[] = {{R(2), 1000}, {R(24), 300}, {R(32), 500}, {R(40), 20},
                                                      {R(42), 30},  {R(51), 7},   {R(53), 3}};
            for (const auto &[line, v] : figures)
                fields[f](b[line]) = yen(k * v);
        }
        const int line3340 = c.balancingLine > 0 ? c.balancingLine : 0;
        const int sagaku = c.balancingLine == -2 ? R(49) : 0;
        TACCINF acc;
        acc.DATATYPE = c.dataType;
        CalcHikakuKisyu_Standard(b, line3340, sagaku, acc);
        for (int f = 0; f < 4; ++f) {
            SCOPED_TRACE(f);
            const qint64 k = f + 1;
            const int balancing = c.dataType == 1 ? line3340 : sagaku;
            EXPECT_EQ(fields[f](b[balancing]), yen(k * c.balancing));
            // Of the filled lines only R(2) goes into this total, so it stays at 1000 times the
            // factor whatever the balancing figure is.
            EXPECT_EQ(fields[f](b[R(22)]), yen(k * 1000));
            EXPECT_EQ(fields[f](b[R(57)]), fields[f](b[R(22)]));
            if (c.dataType == 1) {
                // For factor 1 the balancing 140 joins the 30 already there and gives 170. The
                // next total is then 500 + 20 + 170 = 690, and with 300, 7 and 3 this side reaches
                // the 1000 of the other.
                EXPECT_EQ(fields[f](b[R(42)]), yen(k * (30 + c.balancing)));
                EXPECT_EQ(fields[f](b[R(49)]), yen(k * (500 + 20 + 30 + c.balancing)));
            } else {
                // Total lines 24 and 25 are left out of the other branch.
                EXPECT_EQ(fields[f](b[R(55)]), yen(k * (500 + 20 + 30 + c.balancing)));
            }
        }
    }
}

} // namespace
