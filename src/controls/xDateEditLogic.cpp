/*
 * Turns dates into fixed-width text and back, without any widget. DatePartPositions is the common
 * layout: reading and locating a part cut the text by its offsets, and the writers pad each part
 * to match. Failures are answered as nothing, leaving the reaction to the caller.
 */
#include "controls/xDateEditLogic.h"

TDatePartPos DatePartPositions(TDateFmt fmt)
{
    if (fmt == YYYY)
        return {0, 4, 5, 7, 8, 10};
    return {0, 2, 3, 5, 6, 8};
}

QString DateEditText(const QDate &date, TDateFmt fmt)
{
    const QString m = QStringLiteral("%1").arg(date.month(), 2, 10, QChar(u'0'));
    const QString d = QStringLiteral("%1").arg(date.day(), 2, 10, QChar(u'0'));
    // The year is padded with blanks, so 987 becomes " 987" and the month still starts at 5;
    // DateEditErrorText writes "0987".
    if (fmt == YYYY)
        return QStringLiteral("%1/%2/%3").arg(date.year(), 4, 10, QChar(u' ')).arg(m, d);
    return QStringLiteral("%1/%2/%3").arg(date.year() % 100, 2, 10, QChar(u'0')).arg(m, d);
}

QString DateEditErrorText(const QDate &date, TDateFmt fmt)
{
    const QString m = QStringLiteral("%1").arg(date.month(), 2, 10, QChar(u'0'));
    const QString d = QStringLiteral("%1").arg(date.day(), 2, 10, QChar(u'0'));
    if (fmt == YYYY)
        return QStringLiteral("%1/%2/%3").arg(date.year(), 4, 10, QChar(u'0')).arg(m, d);
    return QStringLiteral("%1/%2/%3").arg(date.year() % 100, 2, 10, QChar(u'0')).arg(m, d);
}

std::optional<QDate> DateEditParse(const QString &text, TDateFmt fmt)
{
    const TDatePartPos p = DatePartPositions(fmt);
    auto part = [&](int start, int end, int fallback) {
        bool ok = false;
        // "2024/  /  " reads as 2024-04-01, since blank parts take their fallbacks.
        const int v = text.mid(start, end - start).trimmed().toInt(&ok);
        return ok ? v : fallback;
    };
    const int yearLen = fmt == YYYY ? 4 : 2;
    int year = part(p.ys, p.ys + yearLen, 0);
    const int month = part(p.ms, p.ms + 2, 4);
    const int day = part(p.ds, p.ds + 2, 1);
    // 50 becomes 2050 and 51 becomes 1951; a blank YY year reads as 2000.
    if (fmt == YY)
        year += year < 51 ? 2000 : 1900;
    const QDate date(year, month, day);
    // A blank four-digit year is 0 and fails here.
    if (!date.isValid() || year < 1)
        return std::nullopt;
    return date;
}

TSelPnt DatePartAt(int position, TDateFmt fmt)
{
    const TDatePartPos p = DatePartPositions(fmt);
    // A separator counts to the part before it: in YYYY, position 4 is Year and 5 is Month.
    if (position < p.ms)
        return Year;
    if (position < p.ds)
        return Month;
    return Day;
}

std::optional<QDate> DateEditSpin(const QDate &date, TSelPnt part, int step, const QDate &minDate,
                                  const QDate &maxDate)
{
    QDate next;
    switch (part) {
    case Year:
        // addMonths shortens the day where needed: 2024-02-29 plus 12 months is 2025-02-28. A day
        // step carries over instead, from 01/31 to 02/01.
        next = date.addMonths(12 * step);
        break;
    case Month:
        next = date.addMonths(step);
        break;
    case Day:
        next = date.addDays(step);
        break;
    }
    if (!next.isValid() || next < minDate || next > maxDate)
        return std::nullopt;
    return next;
}
