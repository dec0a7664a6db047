#pragma once
// Accounting-period arithmetic. A fiscal year has sixteen cells: twelve month cells,
// a quarter cell after months 3, 6 and 9 and the settlement cell after month 12:
//
//   cells  1  2  3 | 4  | 5  6  7 | 8  | 9 10 11 | 12 | 13 14 15 | 16
//   month  1  2  3 | Q1 | 4  5  6 | Q2 | 7  8  9 | Q3 | 10 11 12 | settlement
//
// A fiscal month runs from the day after one closing date to the next closing date.
// The closing day (Sime) is 1..28 (that day of each month) or 99 (the month's last day).
// All routines are pure functions of their arguments; the callers pass the values of
// the open data set (AccInf.SIME, KISHU, KIMATU). Cell numbers are 1-based, cell
// indexes 0-based.
//
// A month step that leaves the calendar (years 1..9999) throws std::overflow_error.
#include "platform/rtl/DateTime.h"

inline constexpr int SimeMonthEnd = 99;

// 0-based month of the fiscal year -> 1-based cell: 0..2 -> 1..3, 3..5 -> 5..7,
// 6..8 -> 9..11, 9..11 -> 13..15; anything else -1.
int MonthIdxToKikanNo(int monthIdx);
// Fiscal month 1..12 -> 0-based cell index: 1..3 -> 0..2, 4..6 -> 4..6, 7..9 -> 8..10,
// 10..12 -> 12..14; anything else 0.
int MonthNoToKikanIdx(int monthNo);

// Gregorian leap-year test; False for a year that is no calendar year (below 0 or
// above 65535) instead of an error.
bool IsLeapYearSafe(int year);
TDateTime IncDays(int days, TDateTime date);
int GetDateDay(TDateTime date);
// The date moved by n months; a day beyond the end of the new month becomes its last day.
TDateTime IncMonthKeepDay(int n, TDateTime date);

// The first closing date on or after the date, moved on by n closing periods. A closing
// day other than 1..28 and 99 gives the date unchanged.
TDateTime GetSimeDate(int n, int sime, TDateTime date);
// GetSimeDate(n - 1, ...) + 1 day: the first day of the period that closes on
// GetSimeDate(n, ...).
TDateTime GetSimeStartDate(int n, int sime, TDateTime date);
// Months from the closing month of fromDate to the closing month of toDate.
int GetSimeMonthDiff(int sime, TDateTime fromDate, TDateTime toDate);
// The cell reached after the months between two closing dates: 0..2 -> 1..3,
// 3..6 -> 5..8, 7..9 -> 10..12, 10..12 -> 14..16; anything else -1.
int GetSimeKikanNo(int sime, TDateTime fromDate, TDateTime toDate);
// The cell of a date in the fiscal year starting at yearStart: the smaller month distance
// of dateA and dateB (e.g. the period end and an entry date) decides the month. With quarterFlag 1, equal dates answer the settlement cell
// 16 and a quarter's last month answers its quarter cell (4, 8, 12, 16).
int DateToKikanNo(int sime, int quarterFlag, TDateTime yearStart, TDateTime dateA, TDateTime dateB);
// First and last day of the 0-based cell of the fiscal year starting at yearStart; with
// clamp never later than upper.
TDateTime GetKikanStartDate(int cellIdx, int sime, bool clamp, TDateTime yearStart, TDateTime upper);
TDateTime GetKikanEndDate(int cellIdx, int sime, bool clamp, TDateTime yearStart, TDateTime upper);
