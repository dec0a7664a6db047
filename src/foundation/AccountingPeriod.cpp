/*
 * Converts between dates, closing periods and the sixteen cells of a fiscal year, keeping no
 * state. IncMonthKeepDay steps the months, GetSimeDate turns such a step into a closing date, and
 * the period starts, month distances and cell dates rest on that. Cell numbers come from a month
 * distance plus one for each quarter cell passed. Dates outside years 1 to 9999 throw, while month
 * and cell arguments out of range get fixed answers.
 */
#include "foundation/AccountingPeriod.h"

#include <algorithm>
#include <stdexcept>

namespace {

QDate decode(TDateTime date)
{
    const QDate d = date.toDate();
    if (!d.isValid() || d.year() < 1 || d.year() > 9999)
        throw std::overflow_error("date out of range");
    return d;
}

int monthLength(int year, int month)
{
    static constexpr int Lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && IsLeapYearSafe(year))
        return 29;
    return Lengths[month - 1];
}

bool validSime(int sime)
{
    return (sime >= 1 && sime <= 28) || sime == SimeMonthEnd;
}

} // namespace

int MonthIdxToKikanNo(int monthIdx)
{
    if (monthIdx < 0 || monthIdx > 11)
        return -1;
    // monthIdx / 3 counts the quarter cells already passed: index 7 gives 7 + 2 + 1 = 10.
    return monthIdx + monthIdx / 3 + 1;
}

int MonthNoToKikanIdx(int monthNo)
{
    if (monthNo < 1 || monthNo > 12)
        return 0;
    return (monthNo - 1) + (monthNo - 1) / 3;
}

bool IsLeapYearSafe(int year)
{
    if (year < 0 || year > 65535)
        return false;
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

TDateTime IncDays(int days, TDateTime date)
{
    return TDateTime(date.value() + days);
}

int GetDateDay(TDateTime date)
{
    return decode(date).day();
}

TDateTime IncMonthKeepDay(int n, TDateTime date)
{
    const QDate d = decode(date);
    // One running month count lets n be negative or span years. December leaves remainder 0 and a
    // year one too high: 2023-12 with n = 0 gives 24288, so 2024 and 0, which is turned into 2023
    // and 12.
    const qint64 total = qint64(d.year()) * 12 + d.month() + n;
    qint64 year = total / 12;
    int month = int(total % 12);
    if (month == 0) {
        month = 12;
        --year;
    }
    // Must come before monthLength, which indexes its table with month - 1; a negative total can
    // leave a remainder below 1.
    if (year < 1 || year > 9999 || month < 1)
        throw std::overflow_error("month step out of range");
    const int day = std::min(d.day(), monthLength(int(year), month));
    return TDateTime::encode(int(year), month, day);
}

TDateTime GetSimeDate(int n, int sime, TDateTime date)
{
    if (!validSime(sime))
        return date;
    // The closing date of the date's own month has passed: the next one is a month on.
    if (sime != SimeMonthEnd && sime < GetDateDay(date))
        ++n;
    const QDate moved = IncMonthKeepDay(n, date).toDate();
    // Only the month of moved counts; its day is replaced. With sime 20 and n = 0, 25 April moves
    // to 25 May and gives 20 May.
    const int day = sime == SimeMonthEnd ? monthLength(moved.year(), moved.month()) : sime;
    return TDateTime::encode(moved.year(), moved.month(), day);
}

TDateTime GetSimeStartDate(int n, int sime, TDateTime date)
{
    return IncDays(1, GetSimeDate(n - 1, sime, date));
}

int GetSimeMonthDiff(int sime, TDateTime fromDate, TDateTime toDate)
{
    const QDate f = GetSimeDate(0, sime, fromDate).toDate();
    const QDate t = GetSimeDate(0, sime, toDate).toDate();
    return (t.year() - f.year()) * 12 + (t.month() - f.month());
}

int GetSimeKikanNo(int sime, TDateTime fromDate, TDateTime toDate)
{
    // The second range holds four months (3..6): six months land on the quarter cell 8,
    // nine on 12 and twelve on the settlement cell 16.
    const int e = GetSimeMonthDiff(sime, fromDate, toDate);
    if (e >= 0 && e <= 2)
        return e + 1;
    if (e >= 3 && e <= 6)
        return e + 2;
    if (e >= 7 && e <= 9)
        return e + 3;
    if (e >= 10 && e <= 12)
        return e + 4;
    return -1;
}

int DateToKikanNo(int sime, int quarterFlag, TDateTime yearStart, TDateTime dateA, TDateTime dateB)
{
    const int e = std::min(GetSimeMonthDiff(sime, yearStart, dateA), GetSimeMonthDiff(sime, yearStart, dateB));
    int flag = 0;
    if (quarterFlag == 1) {
        if (dateA == dateB)
            return 16;
        if (e == 2 || e == 5 || e == 8 || e == 11)
            flag = 1;
    }
    // The ranges below test e, not h: e = 5 with the flag gives h = 6 and cell 8, whereas testing
    // h would answer 9.
    const int h = e + flag;
    if (e >= 0 && e <= 2)
        return h + 1;
    if (e >= 3 && e <= 5)
        return h + 2;
    if (e >= 6 && e <= 8)
        return h + 3;
    if (e >= 9 && e <= 11)
        return h + 4;
    return -1;
}

TDateTime GetKikanStartDate(int cellIdx, int sime, bool clamp, TDateTime yearStart, TDateTime upper)
{
    // Months after the first of the fiscal year; a quarter cell and the settlement cell
    // share the month before them.
    static constexpr int MonthOffset[16] = {0, 1, 2, 2, 3, 4, 5, 5, 6, 7, 8, 8, 9, 10, 11, 11};
    TDateTime result = yearStart;
    // Index 0 and indexes out of range keep yearStart itself. Index 4 has offset 3: from 1 April
    // with month-end closing it starts on 1 July.
    if (cellIdx >= 1 && cellIdx <= 15)
        result = GetSimeStartDate(MonthOffset[cellIdx], sime, yearStart);
    if (clamp && result > upper)
        result = upper;
    return result;
}

TDateTime GetKikanEndDate(int cellIdx, int sime, bool clamp, TDateTime yearStart, TDateTime upper)
{
    // The start may already be clamped to upper, and its closing date can still lie later, hence
    // the second clamp. A cell wholly after upper begins and ends on upper.
    TDateTime result = GetSimeDate(0, sime, GetKikanStartDate(cellIdx, sime, clamp, yearStart, upper));
    if (clamp && result > upper)
        result = upper;
    return result;
}
