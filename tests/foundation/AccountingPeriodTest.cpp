/*
 * Checks the date arithmetic of a fiscal year that is divided into sixteen cells: twelve months,
 * with a quarter cell after every third one. Cells are numbered from 1 to 16 but indexed from 0 to
 * 15, and the tests cover conversions in both directions. A closing day decides where a month
 * ends: 99 is the end of the calendar month, and a day such as 20 makes months run from the 21st
 * to the 20th. The tests go from month numbers and plain date shifts to closing dates, then to the
 * cell of a date and the dates of a cell.
 */
#include "foundation/AccountingPeriod.h"
#include "../support/TestValues.h"

#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>

namespace {

using tvtest::D;

std::string iso(TDateTime t)
{
    return t.toDate().toString(Qt::ISODate).toStdString();
}

// One cell of a fiscal year: its first and last day.
struct CellDates {
    // Counted from 0, one less than the cell number that DateToKikanNo returns.
    int idx;
    QDate start;
    QDate end;
};

// Asks for the start and the end of each cell with the same arguments. upper is the last day of
// the year and matters when clamp is set.
void expectCells(int sime, bool clamp, TDateTime yearStart, TDateTime upper, std::initializer_list<CellDates> cells)
{
    for (const CellDates &c : cells) {
        SCOPED_TRACE("cell index " + std::to_string(c.idx));
        EXPECT_EQ(GetKikanStartDate(c.idx, sime, clamp, yearStart, upper).toDate(), c.start);
        EXPECT_EQ(GetKikanEndDate(c.idx, sime, clamp, yearStart, upper).toDate(), c.end);
    }
}

} // namespace

TEST(AccountingPeriod, MonthAndCellNumbers)
{
    // A month index from 0 to 11 skips one number for each finished quarter: index 3 gives 3 + 1 +
    // 1 = 5, because cell 4 is the first quarter. Outside that range the answer is -1.
    const std::pair<int, int> idxToNo[] = {{-1, -1}, {0, 1},  {2, 3},   {3, 5},   {5, 7},
                                           {6, 9},   {8, 11}, {9, 13},  {11, 15}, {12, -1}};
    for (auto [idx, no] : idxToNo)
        EXPECT_EQ(MonthIdxToKikanNo(idx), no) << idx;
    // The other direction of counting: month 7 gives index 6 + 2 = 8. Here a month outside 1 to 12
    // gives 0, which is also the answer for month 1, so callers cannot detect a bad month from the
    // result.
    const std::pair<int, int> noToIdx[] = {{0, 0}, {1, 0},  {3, 2},   {4, 4},   {6, 6},  {7, 8},
                                           {9, 10}, {10, 12}, {12, 14}, {13, 0}, {-5, 0}};
    for (auto [no, idx] : noToIdx)
        EXPECT_EQ(MonthNoToKikanIdx(no), idx) << no;
    // The two numberings agree on every fiscal month.
    for (int month = 1; month <= 12; ++month)
        EXPECT_EQ(MonthIdxToKikanNo(month - 1), MonthNoToKikanIdx(month) + 1) << month;
}

TEST(AccountingPeriod, LeapYearsAndDays)
{
    // Year 0 follows the rule of 400 and counts as leap. The years -4 and 70000 are answered with
    // false although they divide evenly, so the function has limits on both sides.
    const std::pair<int, bool> years[] = {{2024, true}, {2023, false}, {1900, false}, {2000, true},
                                          {0, true},    {-4, false},   {70000, false}};
    for (auto [year, leap] : years)
        EXPECT_EQ(IsLeapYearSafe(year), leap) << year;
    // Noon is used to show that the time of day survives. 2024 is a leap year, so two days after
    // February 28 is March 1, and 59 days before it is the last day of 2023.
    const TDateTime noon = TDateTime::fromDateTime(QDate(2024, 2, 28), QTime(12, 0));
    EXPECT_EQ(IncDays(2, noon).toDateTime(), QDateTime(QDate(2024, 3, 1), QTime(12, 0)));
    EXPECT_EQ(IncDays(-59, noon).toDate(), QDate(2023, 12, 31));
    EXPECT_EQ(GetDateDay(noon), 28);
}

TEST(AccountingPeriod, IncMonthKeepDay)
{
    // The day is kept where the target month has it and otherwise cut to that month's last day:
    // January 31 plus one month is February 29 in 2024 and February 28 in 2023.
    struct Case { int n; TDateTime date; QDate expected; };
    const Case cases[] = {
        {1, D(2024, 1, 31), QDate(2024, 2, 29)},
        {1, D(2023, 1, 31), QDate(2023, 2, 28)},
        {-1, D(2024, 3, 31), QDate(2024, 2, 29)},
        {11, D(2024, 2, 15), QDate(2025, 1, 15)},
        {12, D(2024, 2, 29), QDate(2025, 2, 28)},
        {1, D(2024, 3, 31), QDate(2024, 4, 30)},
        {-1, D(2024, 1, 10), QDate(2023, 12, 10)},
        {-13, D(2024, 1, 15), QDate(2022, 12, 15)},
        {0, D(2024, 5, 31), QDate(2024, 5, 31)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(iso(c.date) + " + " + std::to_string(c.n));
        EXPECT_EQ(IncMonthKeepDay(c.n, c.date).toDate(), c.expected);
    }
    // Both ends raise instead of wrapping round. The second call goes back 2024 years from 2024
    // and would land in year 0.
    EXPECT_THROW(IncMonthKeepDay(INT_MAX, D(2024, 1, 1)), std::overflow_error);
    EXPECT_THROW(IncMonthKeepDay(-12 * 2024, D(2024, 1, 1)), std::overflow_error);
}

TEST(AccountingPeriod, ClosingDates)
{
    // The date first moves to the closing date of its own period, and then n months are added.
    // With closing day 20, January 25 belongs to the period closing on February 20, so n = 1 gives
    // March 20.
    struct Case { int n; int sime; TDateTime date; QDate expected; };
    const Case cases[] = {
        {0, 99, D(2024, 2, 10), QDate(2024, 2, 29)},
        {0, 99, D(2023, 2, 10), QDate(2023, 2, 28)},
        {0, 99, D(2024, 1, 31), QDate(2024, 1, 31)},
        {1, 99, D(2024, 1, 31), QDate(2024, 2, 29)},
        {-1, 99, D(2024, 3, 15), QDate(2024, 2, 29)},
        {11, 99, D(2024, 4, 1), QDate(2025, 3, 31)},
        // Past the closing day of its month: the next month's closing date.
        {0, 20, D(2024, 1, 25), QDate(2024, 2, 20)},
        {0, 20, D(2024, 1, 20), QDate(2024, 1, 20)},
        {0, 20, D(2024, 1, 1), QDate(2024, 1, 20)},
        {1, 20, D(2024, 1, 25), QDate(2024, 3, 20)},
        {0, 20, D(2024, 12, 25), QDate(2025, 1, 20)},
        {0, 28, D(2024, 2, 29), QDate(2024, 3, 28)},
        {0, 1, D(2024, 1, 2), QDate(2024, 2, 1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(iso(c.date) + " sime " + std::to_string(c.sime) + " n " + std::to_string(c.n));
        EXPECT_EQ(GetSimeDate(c.n, c.sime, c.date).toDate(), c.expected);
    }
    // A closing day that is none gives the date back as it is, time of day included.
    const TDateTime t = TDateTime::fromDateTime(QDate(2024, 2, 10), QTime(9, 30));
    // Closing days are 1 to 28 and 99. For the others n is ignored as well, as the call with 3
    // shows.
    for (int sime : {0, 29, 30, 31, 98, 100, -1}) {
        EXPECT_EQ(GetSimeDate(0, sime, t), t) << sime;
        EXPECT_EQ(GetSimeDate(3, sime, t), t) << sime;
    }
}

TEST(AccountingPeriod, PeriodStartsAndMonthDistances)
{
    // A period starts on the day after the previous closing date. With closing day 20, January 21
    // is itself a start, and the next one is February 21.
    EXPECT_EQ(GetSimeStartDate(0, 99, D(2024, 4, 10)).toDate(), QDate(2024, 4, 1));
    EXPECT_EQ(GetSimeStartDate(1, 99, D(2024, 4, 1)).toDate(), QDate(2024, 5, 1));
    EXPECT_EQ(GetSimeStartDate(0, 20, D(2024, 1, 21)).toDate(), QDate(2024, 1, 21));
    EXPECT_EQ(GetSimeStartDate(1, 20, D(2024, 1, 21)).toDate(), QDate(2024, 2, 21));

    // Distances count closing periods, not elapsed days. With closing day 20, January 21 to
    // February 20 lies in one period and gives 0, while a single day more gives 1. Swapping the
    // dates changes the sign.
    struct Case { int sime; TDateTime from, to; int months; };
    const Case cases[] = {
        {99, D(2024, 4, 1), D(2025, 3, 31), 11},
        {99, D(2025, 3, 31), D(2024, 4, 1), -11},
        {99, D(2024, 4, 1), D(2024, 4, 30), 0},
        {20, D(2024, 1, 21), D(2025, 1, 20), 11},
        {20, D(2024, 1, 21), D(2024, 2, 20), 0},
        {20, D(2024, 1, 21), D(2024, 2, 21), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(iso(c.from) + " .. " + iso(c.to));
        EXPECT_EQ(GetSimeMonthDiff(c.sime, c.from, c.to), c.months);
    }
}

TEST(AccountingPeriod, CellAfterMonthsBetweenClosingDates)
{
    const TDateTime start = D(2024, 4, 1);
    // This is not the numbering of MonthIdxToKikanNo: distances of 6, 9 and 12 months give the
    // quarter cells 8, 12 and 16, where that function gives 9, 13 and -1. Negative distances and
    // those above 12 give -1.
    const std::pair<int, int> cases[] = {{0, 1},  {2, 3},   {3, 5},   {6, 8},   {7, 10},  {9, 12},
                                         {10, 14}, {12, 16}, {13, -1}, {-1, -1}, {24, -1}};
    for (auto [months, cell] : cases) {
        SCOPED_TRACE(months);
        EXPECT_EQ(GetSimeKikanNo(99, start, IncMonthKeepDay(months, start)), cell);
    }
}

TEST(AccountingPeriod, CellOfADate)
{
    // Flag 1 changes the answer only in the last month of a quarter, where the quarter cell
    // replaces the month's: June 30 is cell 3 without it and cell 4 with it, while May 10 stays in
    // cell 2.
    const TDateTime kishu = D(2024, 4, 1), kimatu = D(2025, 3, 31);
    struct Case { int flag; TDateTime date; int cell; };
    const Case cases[] = {
        {0, D(2024, 4, 15), 1},
        {0, D(2024, 6, 30), 3},
        {0, D(2024, 7, 1), 5},
        {0, D(2024, 12, 31), 11},
        {0, D(2025, 3, 31), 15},
        // Later than the period end counts as its month.
        {0, D(2025, 5, 1), 15},
        {0, D(2024, 3, 15), -1},
        {1, D(2024, 5, 10), 2},
        {1, D(2024, 6, 30), 4},
        {1, D(2024, 9, 1), 8},
        {1, D(2024, 12, 31), 12},
        {1, D(2025, 3, 15), 16},
        {1, kimatu, 16},
        // Only 1 is the quarter flag.
        {2, D(2024, 6, 30), 3},
        {-1, D(2025, 3, 15), 15},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(iso(c.date) + " flag " + std::to_string(c.flag));
        EXPECT_EQ(DateToKikanNo(99, c.flag, kishu, kimatu, c.date), c.cell);
    }
    // Equal dates answer the settlement cell with the flag, whatever their month.
    EXPECT_EQ(DateToKikanNo(99, 1, kishu, D(2024, 5, 1), D(2024, 5, 1)), 16);
    EXPECT_EQ(DateToKikanNo(99, 0, kishu, D(2024, 5, 1), D(2024, 5, 1)), 2);
    // Closing day 20: the fiscal months run from the 21st to the 20th.
    const TDateTime start20 = D(2024, 1, 21), end20 = D(2025, 1, 20);
    // February 20 still closes the first fiscal month, and the 21st opens the second. April 20
    // ends the third month, so the flag turns it into quarter cell 4.
    EXPECT_EQ(DateToKikanNo(20, 0, start20, end20, D(2024, 2, 20)), 1);
    EXPECT_EQ(DateToKikanNo(20, 0, start20, end20, D(2024, 2, 21)), 2);
    EXPECT_EQ(DateToKikanNo(20, 1, start20, end20, D(2024, 4, 20)), 4);
}

TEST(AccountingPeriod, CellDatesMonthEndClosingYearFromApril)
{
    const TDateTime start = D(2024, 4, 1), end = D(2025, 3, 31);
    // Indexes 3, 7, 11 and 15 are the quarter cells. They repeat the dates of the month before
    // them and do not span the three months.
    expectCells(99, false, start, end,
                {{0, {2024, 4, 1}, {2024, 4, 30}},  {1, {2024, 5, 1}, {2024, 5, 31}},
                 {2, {2024, 6, 1}, {2024, 6, 30}},  {3, {2024, 6, 1}, {2024, 6, 30}},
                 {4, {2024, 7, 1}, {2024, 7, 31}},  {5, {2024, 8, 1}, {2024, 8, 31}},
                 {6, {2024, 9, 1}, {2024, 9, 30}},  {7, {2024, 9, 1}, {2024, 9, 30}},
                 {8, {2024, 10, 1}, {2024, 10, 31}}, {9, {2024, 11, 1}, {2024, 11, 30}},
                 {10, {2024, 12, 1}, {2024, 12, 31}}, {11, {2024, 12, 1}, {2024, 12, 31}},
                 {12, {2025, 1, 1}, {2025, 1, 31}}, {13, {2025, 2, 1}, {2025, 2, 28}},
                 {14, {2025, 3, 1}, {2025, 3, 31}}, {15, {2025, 3, 1}, {2025, 3, 31}},
                 // Indexes outside the year give the year start and its month.
                 {-1, {2024, 4, 1}, {2024, 4, 30}}, {16, {2024, 4, 1}, {2024, 4, 30}}});
}

TEST(AccountingPeriod, CellDatesLeapFebruary)
{
    // A year from March: its last month is a leap February.
    expectCells(99, true, D(2023, 3, 1), D(2024, 2, 29),
                {{12, {2023, 12, 1}, {2023, 12, 31}}, {13, {2024, 1, 1}, {2024, 1, 31}},
                 {14, {2024, 2, 1}, {2024, 2, 29}}, {15, {2024, 2, 1}, {2024, 2, 29}}});
    // The same leap February as the second month of a calendar year, at index 1.
    expectCells(99, true, D(2024, 1, 1), D(2024, 12, 31), {{1, {2024, 2, 1}, {2024, 2, 29}}});
}

TEST(AccountingPeriod, CellDatesClosingDay20)
{
    // Index 13 is the eleventh month, since three quarter cells come before it: it runs from
    // November 21 to December 20. Index 3 repeats the third month, March 21 to April 20.
    expectCells(20, true, D(2024, 1, 21), D(2025, 1, 20),
                {{0, {2024, 1, 21}, {2024, 2, 20}},  {1, {2024, 2, 21}, {2024, 3, 20}},
                 {3, {2024, 3, 21}, {2024, 4, 20}},  {4, {2024, 4, 21}, {2024, 5, 20}},
                 {13, {2024, 11, 21}, {2024, 12, 20}}, {14, {2024, 12, 21}, {2025, 1, 20}},
                 {15, {2024, 12, 21}, {2025, 1, 20}}});
}

TEST(AccountingPeriod, CellDatesShortFiscalYear)
{
    // Six months: cells after the year end collapse onto the end date when clamped.
    const TDateTime start = D(2024, 4, 1), end = D(2024, 9, 30);
    // Index 8 would be October, after the end of the year, so both its dates become September 30.
    // Index 6 lies inside the year and keeps its own.
    expectCells(99, true, start, end,
                {{6, {2024, 9, 1}, {2024, 9, 30}}, {8, {2024, 9, 30}, {2024, 9, 30}},
                 {15, {2024, 9, 30}, {2024, 9, 30}}});
    // Without clamping the year end is ignored, and index 15 gives March 2025 as in a full year.
    expectCells(99, false, start, end, {{15, {2025, 3, 1}, {2025, 3, 31}}});
    // A year that ends before a closing date: the last month ends on the year end.
    expectCells(99, true, start, D(2024, 9, 15),
                {{6, {2024, 9, 1}, {2024, 9, 15}}, {7, {2024, 9, 1}, {2024, 9, 15}},
                 {12, {2024, 9, 15}, {2024, 9, 15}}});
    // A first year that starts mid-month.
    expectCells(99, true, D(2024, 4, 15), D(2025, 3, 31),
                {{0, {2024, 4, 15}, {2024, 4, 30}}, {1, {2024, 5, 1}, {2024, 5, 31}}});
}
