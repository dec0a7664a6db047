#pragma once
// Exact money amount: a signed 64-bit count of ten-thousandths, like the
// accounting product stores in NUMERIC(18,4) columns.
#include <QString>
#include <QStringView>
#include <compare>
#include <cstdint>
#include <optional>
#include <stdexcept>

// An amount whose result does not fit the 64-bit range. Raised instead of
// wrapping, so a sum too large for a currency value stops the work that made it.
class ECurrencyOverflow : public std::overflow_error {
public:
    explicit ECurrencyOverflow(const char *what) : std::overflow_error(what) {}
};

class Currency {
public:
    static constexpr std::int64_t Scale = 10000;

    constexpr Currency() = default;
    static constexpr Currency fromRaw(std::int64_t raw) { Currency c; c.m_raw = raw; return c; }
    static constexpr Currency fromUnits(std::int64_t units) { return fromRaw(checkedMul(units, Scale)); }
    // A floating value stored into a currency rounds half to even at four decimals.
    static Currency fromDouble(double value);
    // Plain decimal text: optional sign, digits, optional "." and up to four decimals.
    static std::optional<Currency> parse(QStringView text);

    constexpr std::int64_t raw() const { return m_raw; }
    double toDouble() const { return static_cast<double>(m_raw) / Scale; }
    // Whole units, the fraction cut toward zero.
    constexpr std::int64_t truncUnits() const { return m_raw / Scale; }
    constexpr bool hasFraction() const { return m_raw % Scale != 0; }
    constexpr bool isZero() const { return m_raw == 0; }

    // Shortest text: "1234", "-0.5", "12.3456"; no separators.
    QString toString() const;

    constexpr Currency operator-() const { return fromRaw(checkedSub(0, m_raw)); }
    constexpr Currency operator+(Currency o) const { return fromRaw(checkedAdd(m_raw, o.m_raw)); }
    constexpr Currency operator-(Currency o) const { return fromRaw(checkedSub(m_raw, o.m_raw)); }
    constexpr Currency &operator+=(Currency o) { m_raw = checkedAdd(m_raw, o.m_raw); return *this; }
    constexpr Currency &operator-=(Currency o) { m_raw = checkedSub(m_raw, o.m_raw); return *this; }
    constexpr Currency operator*(std::int64_t k) const { return fromRaw(checkedMul(m_raw, k)); }
    constexpr auto operator<=>(const Currency &) const = default;

private:
    static constexpr std::int64_t checkedAdd(std::int64_t a, std::int64_t b)
    {
        std::int64_t r = 0;
        if (__builtin_add_overflow(a, b, &r))
            throw ECurrencyOverflow("currency addition out of range");
        return r;
    }
    static constexpr std::int64_t checkedSub(std::int64_t a, std::int64_t b)
    {
        std::int64_t r = 0;
        if (__builtin_sub_overflow(a, b, &r))
            throw ECurrencyOverflow("currency subtraction out of range");
        return r;
    }
    static constexpr std::int64_t checkedMul(std::int64_t a, std::int64_t b)
    {
        std::int64_t r = 0;
        if (__builtin_mul_overflow(a, b, &r))
            throw ECurrencyOverflow("currency multiplication out of range");
        return r;
    }

    std::int64_t m_raw = 0;
};

// An exact sum of currency values, held in 128 bits: no run of fewer than
// 2^64 terms can leave its range, so the order of the terms changes neither
// the sum nor whether it fits a currency value, which value() checks once.
class CurrencySum {
public:
    constexpr CurrencySum() = default;
    constexpr explicit CurrencySum(Currency c) : m_raw(c.raw()) {}

    constexpr CurrencySum &operator+=(CurrencySum o) { m_raw += o.m_raw; return *this; }
    constexpr CurrencySum operator+(CurrencySum o) const { return CurrencySum(*this) += o; }
    constexpr CurrencySum operator-() const { CurrencySum s; s.m_raw = -m_raw; return s; }
    constexpr auto operator<=>(const CurrencySum &) const = default;

    constexpr bool fits() const { return m_raw == static_cast<std::int64_t>(m_raw); }
    constexpr bool isNegative() const { return m_raw < 0; }
    // The sum as a currency value; ECurrencyOverflow when it does not fit.
    constexpr Currency value() const
    {
        if (!fits())
            throw ECurrencyOverflow("currency addition out of range");
        return Currency::fromRaw(static_cast<std::int64_t>(m_raw));
    }

private:
    __int128 m_raw = 0;
};
