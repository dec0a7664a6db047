/*
 * Turns the journal aggregates into whole-yen figures for the forms. TTaxColumnSums adds up the
 * rows of one rate column and hands amounts to CalcZeigaku for exact shares; SalesSideTax and
 * PeriodTaxableSales are built on those sums. The functions that return a product or quotient in
 * yen multiply the raw values first, divide once and pass through narrowUnits, so there is a
 * single cut at the end and a result out of range throws instead of wrapping.
 */
#include "taxforms/TaxFormTerms.h"

#include "tax/ZeiCodeRow.h"

#include <limits>
#include <stdexcept>

namespace {

using Wide = __int128;

// Signed 128-bit overflow is undefined in C++, so the builtin detects it and the product is
// refused with an exception; add works the same way.
Wide mul(Wide a, Wide b)
{
    Wide r = 0;
    if (__builtin_mul_overflow(a, b, &r))
        throw std::overflow_error("tax amount out of range");
    return r;
}

Wide add(Wide a, Wide b)
{
    Wide r = 0;
    if (__builtin_add_overflow(a, b, &r))
        throw std::overflow_error("tax amount out of range");
    return r;
}

std::int64_t narrowUnits(Wide units)
{
    // A currency holds yen times Currency::Scale in 64 bits, so the limit is taken before that
    // multiplication, and is the same on both sides of zero.
    constexpr Wide maxUnits = std::numeric_limits<std::int64_t>::max() / Currency::Scale;
    if (units > maxUnits || units < -maxUnits)
        throw std::overflow_error("tax amount out of range");
    return static_cast<std::int64_t>(units);
}

// n / d rounded toward minus infinity (d > 0).
Wide floorDiv(Wide n, Wide d)
{
    // C++ division cuts toward zero, which leaves a negative quotient with a remainder one too
    // high: -7 / 2 gives -3 and is lowered to -4.
    Wide q = n / d;
    if (n % d != 0 && n < 0)
        q -= 1;
    return q;
}

// The largest whole number not above n / d + 0.000001 (d > 0).
Wide downWithTolerance(Wide n, Wide d)
{
    constexpr Wide million = 1'000'000;
    // n / d and the tolerance are put over one denominator, so nothing is rounded before the
    // floor: 2.999999 becomes 3, 2.999998 stays 2.
    return floorDiv(add(mul(n, million), d), mul(d, million));
}

// A value of n / d ten-thousandths cut to whole multiples of step yen.
Currency truncShare(Wide n, Wide d, std::int64_t step)
{
    // Scale and step go into one divisor, so there is one cut toward zero: 12,345.9 yen with step
    // 100 gives q = 123, hence 12,300 yen.
    const Wide q = n / mul(d, Wide(Currency::Scale) * step);
    return Currency::fromUnits(narrowUnits(q * step));
}

} // namespace

bool IsHandWritten(const TTAXPAR &taxPar)
{
    return taxPar.ST == TaxHandWrittenMark;
}

// A code listed twice is counted twice, and an empty list gives zero.
Currency TTaxColumnSums::sum(const TTaxAggregate &agg, std::initializer_list<int> codes) const
{
    Currency total;
    for (int code : codes)
        total += agg[m_column][GetZeiCodeRow(code)];
    return total;
}

Currency TTaxColumnSums::N(std::initializer_list<int> codes) const
{
    return sum(m_tp.NUK, codes);
}

Currency TTaxColumnSums::T(std::initializer_list<int> codes) const
{
    return sum(m_tp.TAX, codes);
}

Currency TTaxColumnSums::K(std::initializer_list<int> codes) const
{
    return sum(m_tp.KOM, codes);
}

TTaxShare TTaxColumnSums::Z(const QString &key, Currency amount) const
{
    return CalcZeigaku(m_tp, m_column, key, amount);
}

TSalesSideTax SalesSideTax(const TTaxColumnSums &s)
{
    TSalesSideTax t;
    t.Taikagaku = s.N(TaxCodes::Sales) + s.IntZ(ZeigakuKeyKomi2Nuki, s.K(TaxCodes::Sales));
    t.Hyoujungaku = Trunc1000(t.Taikagaku);
    // The tax-included part is cut to whole thousands on its own, from the exact share, and booked
    // tax is added separately. The result can therefore differ from the tax on Hyoujungaku, which
    // cuts the combined sales.
    t.Syohizeigaku = s.IntZ(ZeigakuKeyTaxZeiritu, Trunc1000(s.Z(ZeigakuKeyKomi2Nuki, s.K(TaxCodes::Sales))))
        + s.IntZ(ZeigakuKeyTaxKokuzei, s.T(TaxCodes::Sales));
    t.KasidaoreKaisyuZeigaku = s.IntZ(ZeigakuKeyKomiKokuzei, s.K(TaxCodes::CollectedBadDebts))
        + s.IntZ(ZeigakuKeyTaxKokuzei, s.T(TaxCodes::CollectedBadDebts));
    t.HenkanZeigaku = s.IntZ(ZeigakuKeyKomiKokuzei, s.K(TaxCodes::SalesReturns))
        + s.IntZ(ZeigakuKeyTaxKokuzei, s.T(TaxCodes::SalesReturns));
    t.KasidaoreZeigaku = s.IntZ(ZeigakuKeyKomiKokuzei, s.K(TaxCodes::BadDebts))
        + s.IntZ(ZeigakuKeyTaxKokuzei, s.T(TaxCodes::BadDebts));
    return t;
}

Currency PeriodTaxableSales(const TTAXPAR &tp, int lastColumn)
{
    Currency total;
    for (int c = 0; c <= lastColumn; ++c) {
        const TTaxColumnSums s(tp, c);
        const Currency sales = s.N(TaxCodes::Sales) + s.IntZ(ZeigakuKeyKomi2Nuki, s.K(TaxCodes::Sales));
        const Currency returns =
            s.N(TaxCodes::SalesReturns) + s.IntZ(ZeigakuKeyKomi2Nuki, s.K(TaxCodes::SalesReturns));
        // These amounts enter as booked, without the Komi2Nuki conversion used for the taxable
        // sales above.
        const Currency other = s.K({120, 220, 150, 250}) + s.N({120, 220, 150, 250})
            - (s.K({320, 420, 350, 450}) + s.N({320, 420, 350, 450}));
        total += sales - returns + other;
    }
    // Added after the loop because it is one figure for the period, not one per rate column.
    if (tp.SinkokuYousikiKbn >= 7)
        total += tp.MenzeiUriagegaku;
    return total;
}

Currency TruncYen(Currency amount)
{
    return Currency::fromUnits(amount.truncUnits());
}

Currency Trunc100(Currency amount)
{
    return Currency::fromUnits(amount.truncUnits() / 100 * 100);
}

Currency Trunc1000(Currency amount)
{
    return Currency::fromUnits(amount.truncUnits() / 1000 * 1000);
}

Currency Trunc100(const TTaxShare &share)
{
    return truncShare(share.numerator(), share.denominator(), 100);
}

Currency Trunc1000(const TTaxShare &share)
{
    return truncShare(share.numerator(), share.denominator(), 1000);
}

// The product carries the scale twice and den once, so the divisor takes it once more: 1,000 × 2 /
// 3 is 10,000,000 × 20,000 / (30,000 × 10,000), cut to 666.
Currency MulDivTrunc(Currency amount, Currency num, Currency den)
{
    if (den.isZero())
        throw std::domain_error("division of a tax amount by zero");
    // raw(a) * raw(n) / raw(d) is the result in ten-thousandths.
    const Wide q = mul(amount.raw(), num.raw()) / mul(den.raw(), Currency::Scale);
    return Currency::fromUnits(narrowUnits(q));
}

Currency MulDivTrunc(Currency amount, std::int64_t factor, std::int64_t divisor)
{
    if (divisor == 0)
        throw std::domain_error("division of a tax amount by zero");
    const Wide q = mul(amount.raw(), factor) / mul(divisor, Currency::Scale);
    return Currency::fromUnits(narrowUnits(q));
}

Currency MulRateTrunc(Currency amount, Currency rate)
{
    const Wide q = mul(amount.raw(), rate.raw()) / (Wide(Currency::Scale) * Currency::Scale);
    return Currency::fromUnits(narrowUnits(q));
}

// Unlike MulDivTrunc, a negative result goes down, -0.5 to -1. floorDiv relies on a positive
// divisor, so zero and negative values of c are refused.
Currency DownMulDiv(Currency a, Currency b, Currency c)
{
    if (c <= Currency())
        throw std::domain_error("round down of a share needs a positive divisor");
    return Currency::fromUnits(narrowUnits(downWithTolerance(mul(a.raw(), b.raw()), mul(c.raw(), Currency::Scale))));
}

Currency DownMulRate(Currency amount, Currency rate)
{
    return Currency::fromUnits(narrowUnits(
        downWithTolerance(mul(amount.raw(), rate.raw()), Wide(Currency::Scale) * Currency::Scale)));
}

std::int64_t PermilleTrunc(Currency part, Currency whole)
{
    if (whole <= Currency())
        throw std::domain_error("a share needs a positive whole");
    // Both raw values carry the same scale, so it cancels out.
    return static_cast<std::int64_t>(mul(part.raw(), 1000) / whole.raw());
}

Currency PermilleToPercent(std::int64_t permille)
{
    return Currency::fromRaw(permille * (Currency::Scale / 10));
}

bool ShareAtLeast(Currency part, Currency whole, int percent)
{
    if (whole.isZero())
        return false;
    // Multiplying crosswise avoids a rounded quotient: 949,999 of 1,000,000 at 95 percent compares
    // 94,999,900 with 95,000,000, scale aside, and fails.
    const Wide lhs = mul(part.raw(), 100);
    const Wide rhs = mul(whole.raw(), percent);
    // Dividing by a negative whole turns the comparison round.
    return whole > Currency() ? lhs >= rhs : lhs <= rhs;
}
