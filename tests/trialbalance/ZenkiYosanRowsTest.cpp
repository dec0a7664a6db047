// The prior-year and budget row readers on rows held in memory.
#include "SisanhyoRecorder.h"
#include "BalanceFixture.h"

#include "trialbalance/KGroupCodeTable.h"
#include "trialbalance/ZenkiYosanRows.h"

#include <QDate>

#include <gtest/gtest.h>

namespace {

using tvtest::yen;

// Builds a prior-year row whose values are strings. KGROUP and SUBREC match the line that make()
// prepares; nendo is 0 for the current year, 1 for the prior year and 2 for the year before last.
TMemoryRow zenki(const char *kcode, const char *hcode, int nendo, qint64 kishu, QList<qint64> zan)
{
    TMemoryRow r{{QStringLiteral("KCODE"), QString::fromLatin1(kcode)},
                 {QStringLiteral("HCODE"), QString::fromLatin1(hcode)},
                 {QStringLiteral("KGROUP"), QStringLiteral("1100")},
                 {QStringLiteral("SUBREC"), QStringLiteral("2")},
                 {QStringLiteral("NENDO"), QString::number(nendo)},
                 {QStringLiteral("KISHU"), QString::number(kishu)}};
    // Columns count from 1 and the list from 0; {10, 5} gives ZAN01=10 and ZAN02=5, and ZAN03 to
    // ZAN16 become 0.
    for (int m = 1; m <= 16; ++m)
        r.insert(QString::asprintf("ZAN%02d", m), QString::number(m <= zan.size() ? zan.at(m - 1) : 0));
    return r;
}

// Builds a budget row. The three budget series are 10, 20 and 30 times the month number, so an
// expected amount tells which column it came from: 40 in month 2 is YOSAN202.
TMemoryRow yosan(const char *kcode, const char *hcode, QList<std::pair<int, qint64>> jisseki = {},
                 QList<std::pair<int, int>> flags = {})
{
    TMemoryRow r{{QStringLiteral("KCODE"), QString::fromLatin1(kcode)},
                 {QStringLiteral("HCODE"), QString::fromLatin1(hcode)},
                 {QStringLiteral("KGROUP"), QStringLiteral("1100")},
                 {QStringLiteral("SUBREC"), QStringLiteral("2")}};
    for (int i = 1; i <= 15; ++i) {
        r.insert(QString::asprintf("YOSAN%02d", i), QString::number(10 * i));
        r.insert(QString::asprintf("YOSAN2%02d", i), QString::number(20 * i));
        r.insert(QString::asprintf("YOSAN3%02d", i), QString::number(30 * i));
    }
    for (int i = 1; i <= 16; ++i) {
        r.insert(QString::asprintf("JISSEKI%02d", i), QStringLiteral("0"));
        r.insert(QString::asprintf("JKUBUN%02d", i), QStringLiteral("0"));
    }
    // Written after the zeros so that the given results and flags replace them.
    for (const auto &[i, v] : jisseki)
        r.insert(QString::asprintf("JISSEKI%02d", i), QString::number(v));
    for (const auto &[i, f] : flags)
        r.insert(QString::asprintf("JKUBUN%02d", i), QString::number(f));
    return r;
}

class ZenkiYosanRowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The default period: three fiscal years that start in April, a year apart, with data from
        // the first month.
        acc.KAISINO = 1;
        acc.SIME = 99;
        acc.KISHU = TDateTime::fromDate(QDate(2024, 4, 1));
        acc.zKISHU = TDateTime::fromDate(QDate(2023, 4, 1));
        acc.zzKISHU = TDateTime::fromDate(QDate(2022, 4, 1));
        make(false);
    }
    // Replaces the lines with empty ones and prepares a single account line. The medical layout
    // has its own line count, so tests must address the line through first. Call it again to drop
    // the amounts of earlier reads.
    void make(bool medical)
    {
        first = medical ? KGroupLineCount_Medical : KGroupLineCount;
        lines = TBalanceRecs(first + 3);
        lines[first].KAMOKU.KCODE = QStringLiteral("9301");
        lines[first].KAMOKU.GROUPM2 = QStringLiteral("1100");
        lines[first].KAMOKU.GROUPR2 = QStringLiteral("R100");
        lines[first].WSUBREC = 2;
        lines[first].HOJOUTIWAKE.resize(2);
        // Entry 0, with the blank code, takes rows without a sub-account; entry 1 takes those for
        // 001.
        lines[first].HOJOUTIWAKE[0].HCODE = QStringLiteral(" ");
        lines[first].HOJOUTIWAKE[1].HCODE = QStringLiteral("001");
        lines[first].HOJONUM = 2;
    }
    // Reads the rows into lines. Amounts add to those of earlier calls until make() starts afresh.
    void readZenki(bool medical, QList<TMemoryRow> rows, int paper = 0)
    {
        TMemoryRowSource source(std::move(rows));
        TZenkiReadContext ctx{lines, acc, paper, 0};
        medical ? ReadZenkiRows_Medical(ctx, source) : ReadZenkiRows_Standard(ctx, source);
    }
    void readYosan(bool medical, QList<TMemoryRow> rows, int paper = 0)
    {
        TMemoryRowSource source(std::move(rows));
        TZenkiReadContext ctx{lines, acc, paper, 0};
        medical ? ReadYosanRows_Medical(ctx, source) : ReadYosanRows_Standard(ctx, source);
    }

    int first = 51;
    TBalanceRecs lines;
    TACCINF acc;
};

TEST_F(ZenkiYosanRowsTest, PriorYearCellsOpeningsAndTheMedical9301Rule)
{
    for (bool medical : {false, true}) {
        SCOPED_TRACE(medical);
        make(medical);
        readZenki(medical, {zenki("9301", "001", 1, 100, {10, 5})});
        const TBALANCE &l = lines[first];
        // Month m of the prior year lies at index m - 16, so month 1 is -15. TZANDAKA is the
        // running balance, 100 + 10 = 110, and EZANDAKA the month's own amount; for 9301 the
        // medical reader includes the opening there.
        EXPECT_EQ(l.TZANDAKA[-15], yen(110));
        EXPECT_EQ(l.EZANDAKA[-15], medical ? yen(110) : yen(10));
        EXPECT_EQ(l.TZANDAKA[-14], yen(115));
        EXPECT_EQ(l.EZANDAKA[-14], yen(5));
        EXPECT_EQ(l.KAISIZAN_A[1], yen(100));
        // The entry: no 9301 rule.
        const THOJOUTIWAKE &e = l.HOJOUTIWAKE[1];
        EXPECT_EQ(e.EZANDAKA[-15], yen(10));
        EXPECT_EQ(e.TZANDAKA[-14], yen(115));
        EXPECT_EQ(e.KAISIZAN_A[1], yen(100));

        // A second row of the line adds; the later balances are rebuilt.
        readZenki(medical, {zenki("9301", " ", 1, 50, {1, 2})});
        // Opening 100 + 50 = 150 plus month 1 of 10 + 1 gives 161; month 2 adds 5 + 2 and gives
        // 168.
        EXPECT_EQ(l.TZANDAKA[-15], yen(161));
        EXPECT_EQ(l.EZANDAKA[-14], yen(7));
        EXPECT_EQ(l.TZANDAKA[-14], yen(168));
        EXPECT_EQ(l.KAISIZAN_A[1], yen(150));

        // The year before last keeps its opening at -32.
        readZenki(medical, {zenki("9301", " ", 2, 40, {4})});
        // This year is shifted by 32 cells: opening 40 at -32, and 40 + 4 = 44 in month 1 at -31.
        EXPECT_EQ(l.TZANDAKA[-32], yen(40));
        EXPECT_EQ(l.TZANDAKA[-31], yen(44));
        EXPECT_EQ(l.HOJOUTIWAKE[0].TZANDAKA[-32], yen(40));

        // A row matching no line gathers in line 0.
        readZenki(medical, {zenki("7777", " ", 1, 9, {})});
        EXPECT_EQ(lines[0].KAISIZAN_A[1], yen(9));
    }
}

TEST_F(ZenkiYosanRowsTest, MonthsBeforeTheDataStart)
{
    acc.KAISINO = 4;
    // Expecting 100 afterwards, not 1099, shows that the field is replaced before the row is
    // added.
    lines[first].TOUKI_KISHU = yen(999); // cleared on every call
    readZenki(false, {zenki("9301", " ", 0, 100, {1, 2, 3, 4, 5})});
    const TBALANCE &l = lines[first];
    EXPECT_EQ(l.TOUKI_KISHU, yen(100));
    EXPECT_EQ(l.KAISIZAN_A[0], yen(100));
    EXPECT_EQ(l.TZANDAKA[1], yen(101));
    // 100 + 1 + 2 + 3 + 4 = 110. With KAISINO 4 the fifth value of the row is not taken over.
    EXPECT_EQ(l.TZANDAKA[4], yen(110));
    EXPECT_EQ(l.TZANDAKA[5], Currency());
    EXPECT_EQ(l.HOJOUTIWAKE[0].TOUKI_KISHU, yen(100));

    make(false);
    // With data from the first month the opening is still read, but no month cell is filled.
    acc.KAISINO = 1;
    readZenki(false, {zenki("9301", " ", 0, 100, {1, 2})});
    EXPECT_EQ(lines[first].TOUKI_KISHU, yen(100));
    EXPECT_EQ(lines[first].TZANDAKA[1], Currency());

    // A year number the readers do not know is an index error.
    EXPECT_THROW(readZenki(false, {zenki("9301", " ", 3, 1, {})}), std::out_of_range);
}

TEST_F(ZenkiYosanRowsTest, ShortYearsFoldIntoTheirSettlementCell)
{
    struct Case {
        int months;   // of the prior year
        int cut;      // first cell emptied
    };
    for (const Case c : {Case{6, 8}, Case{3, 5}, Case{9, 12}, Case{7, 10}, Case{12, 16}}) {
        SCOPED_TRACE(c.months);
        make(false);
        // The current year stays fixed while the prior year's start moves back: six months gives 1
        // October 2023. The year before last keeps twelve months.
        acc.zKISHU = TDateTime::fromDate(QDate(2024, 4, 1).addMonths(-c.months));
        acc.zzKISHU = TDateTime::fromDate(QDate(2024, 4, 1).addMonths(-c.months - 12));
        QList<qint64> zan;
        for (int m = 1; m <= 16; ++m)
            zan << m;
        readZenki(false, {zenki("9301", " ", 1, 1000, zan)});
        const TBALANCE &l = lines[first];
        // Cells 1 to 15 lie at indexes -15 to -1. For six months, cells 1 to 7 keep their amounts
        // and 8 to 15 are emptied.
        for (int cell = 1; cell <= 15; ++cell)
            EXPECT_EQ(l.EZANDAKA[cell - 16].isZero(), cell >= c.cut) << cell;
        // Cell 16, at index 0, then holds the change since the last kept cell. With a cut of 8
        // that cell is 7, at index 8 - 17 = -9.
        if (c.cut < 16)
            EXPECT_EQ(l.EZANDAKA[0], l.TZANDAKA[0] - l.TZANDAKA[c.cut - 17]);
        else
            EXPECT_EQ(l.EZANDAKA[0], yen(16));
    }
    // A year before last of six months.
    make(false);
    // The prior year has twelve months here and the year before last runs from October to March,
    // so the same cut at cell 8 is expected, now at index 8 - 32 = -24.
    acc.zKISHU = TDateTime::fromDate(QDate(2023, 4, 1));
    acc.zzKISHU = TDateTime::fromDate(QDate(2022, 10, 1));
    QList<qint64> zan;
    for (int m = 1; m <= 16; ++m)
        zan << m;
    readZenki(false, {zenki("9301", " ", 2, 1000, zan)});
    EXPECT_EQ(lines[first].EZANDAKA[-24], Currency());
    EXPECT_EQ(lines[first].EZANDAKA[-25], yen(7));
    EXPECT_EQ(lines[first].EZANDAKA[-16], lines[first].TZANDAKA[-16] - lines[first].TZANDAKA[-25]);
}

TEST_F(ZenkiYosanRowsTest, BudgetsResultsAndTheirFlags)
{
    for (bool medical : {false, true}) {
        SCOPED_TRACE(medical);
        make(medical);
        // Flag of month 3 set: cell 4's result stays out of month 3.
        readYosan(medical, {yosan("9301", "001", {{3, 7}, {4, 50}, {6, 1}, {8, 2}}, {{3, 1}})});
        const TBALANCE &l = lines[first];
        EXPECT_EQ(l.YOSAN[1], yen(10));
        // The first index picks the series: 1 is YOSAN2 with 20 * 2 = 40, and 2 is YOSAN3 with 30
        // * 15 = 450.
        EXPECT_EQ(l.PROYOSAN[1][2], yen(40));
        EXPECT_EQ(l.PROYOSAN[2][15], yen(450));
        EXPECT_EQ(l.PROJISSEKI[3], yen(7));
        EXPECT_EQ(l.PROJISSEKIKBN[3], 1);
        EXPECT_EQ(l.PROJISSEKI[7], yen(2)); // flag of month 7 is 0: cell 8 goes there
        EXPECT_EQ(l.PROJISSEKI[6], yen(1));
        EXPECT_EQ(l.HOJOUTIWAKE[1].PROJISSEKI[3], yen(7));

        // The same sub-account from a second department statement.
        readYosan(medical, {yosan("9301", "001")});
        EXPECT_EQ(l.YOSAN[1], yen(20));
        // The line adds both rows in either layout, 10 + 10 = 20, but the medical reader does not
        // add the second row to the entry.
        EXPECT_EQ(l.HOJOUTIWAKE[1].YOSAN[1], medical ? yen(10) : yen(20));
    }
    // Flag 0: cell 4 adds into month 3.
    make(false);
    readYosan(false, {yosan("9301", " ", {{3, 7}, {4, 50}})});
    EXPECT_EQ(lines[first].PROJISSEKI[3], yen(57));

    // A report-line layout fills only YOSAN, found by group and sub-line.
    make(false);
    // The account code x matches no line; with paper 1 the row is found by KGROUP 1100 and SUBREC
    // 2 instead.
    readYosan(false, {yosan("x", " ", {{3, 7}})}, 1);
    EXPECT_EQ(lines[first].YOSAN[2], yen(20));
    EXPECT_EQ(lines[first].PROYOSAN[0][2], Currency());
    EXPECT_EQ(lines[first].PROJISSEKI[3], Currency());
    make(true);
    // The last argument chooses which group code is compared: R100, stored in GROUPR2, is found
    // with 4 but not with 1.
    EXPECT_EQ(FindGroupLine_Medical(lines, QStringLiteral("R100"), 2, 4), first);
    EXPECT_EQ(FindKamokuLine_Medical(lines, QStringLiteral("9301")), first);
    EXPECT_EQ(FindKamokuLine_Standard(lines, QStringLiteral("9302")), 0);
    EXPECT_EQ(FindGroupLine_Medical(lines, QStringLiteral("R100"), 2, 1), 0);
    EXPECT_EQ(FindHojoIndex_Standard(lines, first, QStringLiteral("002")), -1);
}

} // namespace
