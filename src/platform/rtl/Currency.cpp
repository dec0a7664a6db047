/*
 * Turns amounts into and out of floating values and decimal text, with the count of
 * ten-thousandths as the common form. Reading text collects the whole units and the decimals apart
 * and joins them at the end, the sign last; writing splits the magnitude the same way. The text
 * paths never pass through a double, so no binary rounding enters there.
 */
#include "Currency.h"

#include <cmath>

Currency Currency::fromDouble(double value)
{
    // nearbyint follows the default rounding mode: to nearest, ties to even.
    return fromRaw(static_cast<std::int64_t>(std::nearbyint(value * Scale)));
}

std::optional<Currency> Currency::parse(QStringView text)
{
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    bool negative = false;
    qsizetype i = 0;
    if (text[0] == u'-' || text[0] == u'+') {
        negative = text[0] == u'-';
        ++i;
    }
    std::int64_t whole = 0;
    std::int64_t frac = 0;
    int fracDigits = 0;
    bool anyDigit = false;
    bool inFraction = false;
    for (; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (ch == u'.' && !inFraction) {
            inFraction = true;
            continue;
        }
        if (ch < u'0' || ch > u'9')
            return std::nullopt;
        anyDigit = true;
        const int d = ch.unicode() - u'0';
        if (inFraction) {
            // A fifth decimal is refused rather than rounded, even when it is a zero.
            if (fracDigits == 4)
                return std::nullopt;
            frac = frac * 10 + d;
            ++fracDigits;
        } else {
            if (whole > (INT64_MAX / Scale - d) / 10)
                return std::nullopt;
            whole = whole * 10 + d;
        }
    }
    // A sign or a point alone is no number, while "5." and ".5" both pass.
    if (!anyDigit)
        return std::nullopt;
    // Brings a short fraction to ten-thousandths: "1.5" has frac 5 after one digit, becomes 5000
    // and gives raw 15000.
    while (fracDigits < 4) {
        frac *= 10;
        ++fracDigits;
    }
    const std::int64_t raw = whole * Scale + frac;
    return fromRaw(negative ? -raw : raw);
}

QString Currency::toString() const
{
    const bool negative = m_raw < 0;
    // Work in unsigned to keep INT64_MIN intact.
    const std::uint64_t mag = negative ? std::uint64_t(0) - std::uint64_t(m_raw) : std::uint64_t(m_raw);
    QString s = QString::number(mag / Scale);
    std::uint64_t frac = mag % Scale;
    if (frac != 0) {
        // The zeros on the left hold the place value: raw 10500 leaves 500, padded to "0500" and
        // cut to "05", so the text is "1.05".
        QString f = QString::number(frac).rightJustified(4, u'0');
        while (f.endsWith(u'0'))
            f.chop(1);
        s += u'.' + f;
    }
    return negative ? u'-' + s : s;
}
