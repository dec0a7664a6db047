/*
 * Rounds amounts to whole yen and works out exact shares of them in integers. A share stays a
 * 128-bit fraction in ten-thousandths until one of its conversions rounds it, so rounding happens
 * once and at the end.
 */
#include "tax/TaxRounding.h"

#include <limits>
#include <stdexcept>

Currency TaxHasuuSyori(int mode, Currency amount)
{
    const std::int64_t raw = amount.raw();
    std::int64_t units = raw / Currency::Scale;      // truncated toward zero
    const std::int64_t frac = raw % Currency::Scale; // same sign as raw
    switch (mode) {
    case 0:
        break;
    case 2:
        // 1.2 gives 2, and -0.3 gives 1.
        if (frac != 0)
            units += 1;
        break;
    default:
        if (frac >= Currency::Scale / 2)
            units += 1;
        else if (frac <= -Currency::Scale / 2)
            units -= 1;
        break;
    }
    // A step beyond the largest whole amount stays on it.
    constexpr std::int64_t maxUnits = std::numeric_limits<std::int64_t>::max() / Currency::Scale;
    // Rounding 922337203685477.5807 steps to ...478, which would overflow when scaled back to 64
    // bits.
    if (units > maxUnits)
        units = maxUnits;
    else if (units < -maxUnits)
        units = -maxUnits;
    return Currency::fromUnits(units);
}

TTaxShare::TTaxShare(Currency amount, TTaxRatio ratio)
{
    // With a positive denominator the sign lives in the numerator alone, which toCurrency relies
    // on.
    if (ratio.den <= 0)
        throw std::invalid_argument("a tax ratio needs a positive denominator");
    // Widened before multiplying, because two 64-bit factors can need up to 127 bits.
    m_num = static_cast<__int128>(amount.raw()) * ratio.num;
    m_den = ratio.den;
}

double TTaxShare::toDouble() const
{
    return static_cast<double>(static_cast<long double>(m_num) / static_cast<long double>(m_den))
        / Currency::Scale;
}

namespace {

std::int64_t narrow(__int128 v)
{
    if (v > std::numeric_limits<std::int64_t>::max() || v < std::numeric_limits<std::int64_t>::min())
        throw std::overflow_error("tax share does not fit a currency amount");
    return static_cast<std::int64_t>(v);
}

} // namespace

Currency TTaxShare::toCurrency() const
{
    __int128 q = m_num / m_den; // toward zero
    const __int128 r = m_num % m_den;
    const __int128 twice = (r < 0 ? -r : r) * 2;
    // The sign comes from m_num because q may be 0: -2/3 has to become -1.
    const __int128 away = m_num < 0 ? -1 : 1;
    // A tie moves only an odd quotient: 5/2 stays 2, 7/2 becomes 4.
    if (twice > m_den || (twice == m_den && (q % 2) != 0))
        q += away;
    return Currency::fromRaw(narrow(q));
}

Currency TTaxShare::truncYen() const
{
    // Going through toCurrency first could round up: 0.99999 yen would become 1, while this gives
    // 0.
    const __int128 scaledDen = m_den * Currency::Scale;
    return Currency::fromUnits(narrow(m_num / scaledDen));
}
