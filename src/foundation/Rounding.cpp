#include "foundation/Rounding.h"

#include <cmath>
#include <limits>

namespace {

Currency wholeUnits(std::int64_t units)
{
    constexpr std::int64_t maxUnits = std::numeric_limits<std::int64_t>::max() / Currency::Scale;
    if (units > maxUnits)
        units = maxUnits;
    else if (units < -maxUnits)
        units = -maxUnits;
    return Currency::fromUnits(units);
}

} // namespace

Currency KingakuHasuuSyori(int mode, Currency amount)
{
    // Work on quotient and remainder so no intermediate sum can overflow.
    const std::int64_t raw = amount.raw();
    std::int64_t units = raw / Currency::Scale;   // truncated toward zero
    const std::int64_t frac = raw % Currency::Scale; // same sign as raw
    const std::int64_t away = raw < 0 ? -1 : 1;

    switch (mode) {
    case HasuuKirisute:
        break;
    case HasuuKiriage:
        if (frac != 0)
            units += away;
        break;
    default:
        if (frac >= Currency::Scale / 2 || frac <= -Currency::Scale / 2)
            units += away;
        break;
    }
    return wholeUnits(units);
}

Currency HasuuSyori(int mode, Currency amount)
{
    return KingakuHasuuSyori(mode, amount);
}

double RoundDownAt(int n, double x)
{
    const double scale = std::pow(10.0, n - 1);
    const double s = x * scale;
    const double f = s + 0.000001;
    double r = 0.0;
    if (s > 0)
        r = std::trunc(f);
    else if (s < 0)
        r = std::trunc(f) - 1.0;
    // r * 10^(1-n): dividing by the exact power of ten gives the nearest double
    // (3 / 10 is 0.3, where 3 * 0.1 would be 0.30000000000000004).
    return r / scale;
}
