/*
 * Computes byte lengths, rounded-down numbers and date mask strings from the arguments alone,
 * keeping no state between calls. RoundDownDigits takes its scale from PowerOf, and the date mask
 * functions branch on the style number and give an empty string for one they do not know.
 * DateMaskNormalise works on its own copy of the settings and returns it corrected.
 */
#include "controls/TavrelEditLib.h"

#include "platform/os/Cp932.h"

#include <algorithm>
#include <cmath>

int AnsiByteLength(const QString &s)
{
    return cp932::byteLength(s);
}

double PowerOf(double base, double exponent)
{
    // The logarithm of 0 is minus infinity, so a zero base is answered here, with 0 even for
    // exponent 0.
    if (base == 0.0)
        return 0.0;
    return std::exp(exponent * std::log(base));
}

double RoundDownDigits(double value, int digits)
{
    const double s = PowerOf(10.0, digits - 1);
    // The addend saves a product that lands just under a whole number: 0.29 * 100 gives
    // 28.999999999999996 and would floor to 28. With digits 3, 1.239 becomes 123.9, then 123, then
    // 1.23.
    return std::floor(value * s + 0.000001) / s;
}

bool DateMaskStyleSupported(int style)
{
    return style == dmsYearMonthDay || style == dmsYearMonth;
}

QString DateMaskStyleUnsupportedText()
{
    return QStringLiteral("現在、年月日・年月スタイルの入力形式のみ対応しています。");
}

QString DateMaskEditMask(int style, bool fourDigitYear)
{
    const QString y = fourDigitYear ? QStringLiteral("0000") : QStringLiteral("00");
    switch (style) {
    case dmsYearMonthDay:
        return y + QStringLiteral("/99/99;1; ");
    case dmsYearMonth:
        return y + QStringLiteral("/99;1; ");
    case dmsYear:
        return y + QStringLiteral(";1; ");
    case dmsMonthDay:
        return QStringLiteral("99/99;1; ");
    case dmsMonth:
    case dmsDay:
        return QStringLiteral("99;1; ");
    default:
        return QString();
    }
}

QString DateMaskDisplayFormat(bool fourDigitYear)
{
    return fourDigitYear ? QStringLiteral("YYYY/MM/DD") : QStringLiteral("YY/MM/DD");
}

QString DateMaskText(int style, bool fourDigitYear, int year, int month, int day)
{
    // The second modulo keeps the two-digit year in 00 to 99 for negative years too: -1 gives 99,
    // 2005 gives 05.
    const QString y = fourDigitYear ? QStringLiteral("%1").arg(year, 4, 10, QChar(u'0'))
                                    : QStringLiteral("%1").arg(((year % 100) + 100) % 100, 2, 10, QChar(u'0'));
    const QString m = QStringLiteral("%1").arg(month, 2, 10, QChar(u'0'));
    const QString d = QStringLiteral("%1").arg(day, 2, 10, QChar(u'0'));
    switch (style) {
    case dmsYearMonthDay:
        return y + u'/' + m + u'/' + d;
    case dmsYearMonth:
        return y + u'/' + m;
    case dmsYear:
        return y;
    case dmsMonthDay:
        return m + u'/' + d;
    case dmsMonth:
        return m;
    case dmsDay:
        return d;
    default:
        return QString();
    }
}

TDateMaskSetup DateMaskNormalise(TDateMaskSetup s)
{
    if (s.eraMode)
        s.fourDigitYear = false;
    const bool hasYear = s.style == dmsYearMonthDay || s.style == dmsYearMonth || s.style == dmsYear;
    const bool hasMonth = s.style != dmsYear && s.style != dmsDay;
    const bool hasDay = s.style == dmsYearMonthDay || s.style == dmsMonthDay || s.style == dmsDay;
    if (s.eraMode && !hasYear && !s.lower.isZero() && !s.upper.isZero()) {
        // A lower bound of 2024-04-01 gives the limit 2025-03-31. Only the date part of the upper
        // bound is compared with it.
        const QDate lower = s.lower.toDate();
        const TDateTime limit = TDateTime::fromDate(lower.addMonths(12).addDays(-1));
        if (s.upper.datePart() > limit)
            s.upper = limit;
    }
    const bool shown[3] = {hasYear, hasMonth, hasDay};
    if (s.selPart < 0 || s.selPart > 2 || !shown[s.selPart]) {
        // The nearest part the style shows, looking right first.
        int part = std::clamp(s.selPart, 0, 2);
        // For dmsDay part 0 climbs to 2. For dmsYear part 1 runs up to 2, which is not shown
        // either, and the second loop brings it down to 0.
        while (part < 2 && !shown[part])
            ++part;
        while (part > 0 && !shown[part])
            --part;
        s.selPart = part;
    }
    return s;
}
