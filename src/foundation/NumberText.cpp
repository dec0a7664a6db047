/*
 * Turns typed amounts into Currency values, and integers and flags into text. NumTextToCurr strips
 * the input marks with CleanNumText, then TextToCurr hands the rest to TryTextToCurr, the one real
 * parser. That parser works on decimal digits and a 64-bit count of ten-thousandths, without
 * floating point, so its rounding is exact. Only the later step to whole units in NumTextToCurr
 * goes through a double.
 */
#include "foundation/NumberText.h"

#include "foundation/FormatSettings.h"
#include "foundation/Rounding.h"

#include <limits>

QString CleanNumText(const QString &text)
{
    QString s = text;
    s.replace(QChar(0x25B3), QLatin1Char('-')); // "△" marks a negative amount
    s.remove(QLatin1Char(','));
    s.remove(QLatin1Char('\\'));
    return s;
}

Currency NumTextToCurr(const QString &text)
{
    const Currency value = TextToCurr(CleanNumText(text));
    return Currency::fromDouble(RoundDownAt(1, value.toDouble()));
}

QString IntToCommaStr(qint64 value)
{
    // Digits of the magnitude, built in unsigned space so the minimum value works.
    quint64 magnitude = value < 0 ? 0 - quint64(value) : quint64(value);
    QString digits = QString::number(magnitude);
    // Going from the right keeps the earlier positions valid: 1234567 becomes "1234,567" at 4,
    // then "1,234,567" at 1.
    for (qsizetype pos = digits.size() - 3; pos > 0; pos -= 3)
        digits.insert(pos, QLatin1Char(','));
    if (value < 0)
        digits.prepend(QLatin1Char('-'));
    return digits;
}

int BoolToInt(bool flag)
{
    return flag ? 1 : 0;
}

bool IntToBool(int value)
{
    return value != 0;
}

QString BoolToText(bool flag)
{
    return flag ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}

bool TextToBool(const QString &text)
{
    return text.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) != 0;
}

namespace {

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// value * 10 + digit within int64, false on overflow.
bool pushDigit(std::int64_t &value, int digit)
{
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    // Tested before multiplying, because signed overflow is undefined. A value of
    // 922337203685477580 still takes 7 but not 8.
    if (value > (max - digit) / 10)
        return false;
    value = value * 10 + digit;
    return true;
}

} // namespace

std::optional<Currency> TryTextToCurr(const QString &text)
{
    const QString s = text.trimmed();
    qsizetype i = 0;
    const qsizetype n = s.size();
    bool negative = false;
    if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) {
        negative = s[i] == QLatin1Char('-');
        ++i;
    }

    // Significant digits of the mantissa and where its decimal point falls.
    QString digits;
    qsizetype intDigits = 0;
    bool anyDigit = false;
    while (i < n && isDigit(s[i])) {
        anyDigit = true;
        if (!digits.isEmpty() || s[i] != QLatin1Char('0')) {
            digits += s[i];
            ++intDigits;
        }
        ++i;
    }
    qsizetype leadingFractionZeros = 0;
    if (i < n && s[i] == FormatSettings.DecimalSeparator) {
        ++i;
        while (i < n && isDigit(s[i])) {
            anyDigit = true;
            // Zeros straight after the point are counted, not stored, while no digit is kept:
            // "0.0012" gives digits "12" and a count of 2.
            if (digits.isEmpty() && s[i] == QLatin1Char('0'))
                ++leadingFractionZeros;
            else
                digits += s[i];
            ++i;
        }
    }
    if (!anyDigit)
        return std::nullopt;

    std::int64_t exponent = 0;
    if (i < n && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
        ++i;
        bool expNegative = false;
        if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) {
            expNegative = s[i] == QLatin1Char('-');
            ++i;
        }
        if (i >= n || !isDigit(s[i]))
            return std::nullopt;
        while (i < n && isDigit(s[i])) {
            // Further exponent digits are read but ignored once the value reaches 100000, which
            // keeps the exponent itself from overflowing.
            if (exponent < 100000)
                exponent = exponent * 10 + (s[i].unicode() - '0');
            ++i;
        }
        if (expNegative)
            exponent = -exponent;
    }
    if (i != n)
        return std::nullopt;
    // Zero is answered before the range test, so "0E99" is 0 and not out of range.
    if (digits.isEmpty())
        return Currency();

    // value = 0.digits * 10^point; in ten-thousandths the point moves four places on.
    const std::int64_t point = std::int64_t(intDigits) - leadingFractionZeros + exponent;
    const std::int64_t keep = point + 4; // digits that stay left of the rounding place
    // The largest int64 has 19 digits and the first stored digit is not zero, so 20 kept digits
    // cannot fit.
    if (keep > 19)
        return std::nullopt;

    std::int64_t raw = 0;
    for (std::int64_t k = 0; k < keep; ++k) {
        // Places past the stored digits count as zeros: "1.5E3" has keep 8 and gives raw 15000000.
        const int d = k < digits.size() ? digits[k].unicode() - '0' : 0;
        if (!pushDigit(raw, d))
            return std::nullopt;
    }
    if (keep < digits.size()) {
        // Half to even on the dropped digits.
        const qsizetype first = keep < 0 ? 0 : qsizetype(keep);
        int firstDropped = 0;
        bool restNonZero = false;
        if (keep >= 0) {
            firstDropped = digits[first].unicode() - '0';
            for (qsizetype k = first + 1; k < digits.size(); ++k)
                restNonZero = restNonZero || digits[k] != QLatin1Char('0');
        } else {
            // Every significant digit lies below the half place: less than half.
            restNonZero = true;
        }
        // "1.23455" leaves raw 12345 with a dropped 5 and nothing after it; 12345 is odd, so it
        // becomes 12346. "1.23445" stays at 12344.
        const bool up = firstDropped > 5 || (firstDropped == 5 && (restNonZero || (raw % 2) != 0));
        if (up) {
            if (raw == std::numeric_limits<std::int64_t>::max())
                return std::nullopt;
            ++raw;
        }
    }
    // The sign comes last, so negative amounts round exactly like positive ones.
    return Currency::fromRaw(negative ? -raw : raw);
}

Currency TextToCurr(const QString &text)
{
    return TryTextToCurr(text).value_or(Currency());
}
