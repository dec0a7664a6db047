#pragma once
// Date-time as the accounting product keeps it: days since 1899-12-30 with the
// time of day as the fraction. For values before the epoch the integer part is
// the day and the absolute fraction the time.
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <compare>

class TDateTime {
public:
    constexpr TDateTime() = default;
    constexpr explicit TDateTime(double value) : m_value(value) {}

    static TDateTime fromDate(const QDate &date);
    static TDateTime fromDateTime(const QDateTime &dt);
    static TDateTime fromDateTime(const QDate &date, const QTime &time);
    static TDateTime encode(int year, int month, int day) { return fromDate(QDate(year, month, day)); }
    static TDateTime now();
    static TDateTime today();

    constexpr double value() const { return m_value; }
    constexpr bool isZero() const { return m_value == 0.0; }
    // Days from 0001-01-01 to 9999-12-31; anything else (NaN, infinities, huge
    // values read from damaged data) is no date at all.
    static constexpr double MinValue = -693593.0;
    static constexpr double MaxValue = 2958466.0;
    constexpr bool isValid() const { return m_value >= MinValue && m_value < MaxValue; }
    // Whole days since the epoch (the date part); 0 for an invalid value, whose
    // toDate() is an invalid QDate.
    int days() const;
    QDate toDate() const;
    QTime toTime() const;
    QDateTime toDateTime() const;
    TDateTime datePart() const { return TDateTime(double(days())); }

    TDateTime addDays(int n) const { return TDateTime(m_value + n); }
    constexpr auto operator<=>(const TDateTime &) const = default;

    static const QDate &epoch();

private:
    double m_value = 0.0;
};
