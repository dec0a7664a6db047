/*
 * Converts between Qt's dates and times and a single day count with the time as its fraction.
 * Building and reading treat the two parts separately, because before the epoch the fraction
 * counts away from zero. Both directions must keep to that rule, or negative values no longer read
 * back as they were made.
 */
#include "DateTime.h"

#include <cmath>

namespace {
constexpr qint64 MsPerDay = 86400000;
}

const QDate &TDateTime::epoch()
{
    static const QDate e(1899, 12, 30);
    return e;
}

TDateTime TDateTime::fromDate(const QDate &date)
{
    if (!date.isValid())
        return TDateTime();
    return TDateTime(double(epoch().daysTo(date)));
}

TDateTime TDateTime::fromDateTime(const QDate &date, const QTime &time)
{
    const double d = date.isValid() ? double(epoch().daysTo(date)) : 0.0;
    const double t = time.isValid() ? double(time.msecsSinceStartOfDay()) / MsPerDay : 0.0;
    // 1899-12-29 06:00 is day -1 and a quarter, so -1.25; adding would give -0.75, which reads
    // back as 1899-12-30 18:00.
    return TDateTime(d < 0 ? d - t : d + t);
}

TDateTime TDateTime::fromDateTime(const QDateTime &dt)
{
    return fromDateTime(dt.date(), dt.time());
}

TDateTime TDateTime::now()
{
    return fromDateTime(QDateTime::currentDateTime());
}

TDateTime TDateTime::today()
{
    return fromDate(QDate::currentDate());
}

int TDateTime::days() const
{
    if (!isValid())
        return 0;
    return static_cast<int>(std::trunc(m_value));
}

QDate TDateTime::toDate() const
{
    if (!isValid())
        return QDate();
    return epoch().addDays(days());
}

QTime TDateTime::toTime() const
{
    if (!isValid())
        return QTime();
    const double frac = std::fabs(m_value - std::trunc(m_value));
    qint64 ms = std::llround(frac * MsPerDay);
    // A fraction just short of a full day can round up to 86400000, which is no time of day; it is
    // held at 23:59:59.999.
    if (ms >= MsPerDay)
        ms = MsPerDay - 1;
    return QTime::fromMSecsSinceStartOfDay(int(ms));
}

QDateTime TDateTime::toDateTime() const
{
    return QDateTime(toDate(), toTime());
}
