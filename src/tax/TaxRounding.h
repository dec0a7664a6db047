#pragma once
// Rounding of the tax units, and exact shares of an amount.
//
// The tax units round with their own routine. It agrees with the common
// KingakuHasuuSyori (foundation/Rounding.h) in modes 0 and 1, but its mode 2
// adds one yen to the truncated value whenever a fraction remains, whatever
// the sign: -1.5 becomes 0, where the common routine moves it away from zero
// to -2. Every tax formula that names the rounding of the tax units goes
// through TaxHasuuSyori so that both behaviours stay where they belong.
#include "platform/rtl/Currency.h"

#include <cstdint>

// Mode 0: toward zero. Mode 2: the truncated value plus one yen when a
// fraction remains. Any other mode: half away from zero (0.5 yen added to a
// non-negative amount, subtracted from a negative one, then truncated).
Currency TaxHasuuSyori(int mode, Currency amount);

// A ratio num/den of whole numbers (den > 0); 0/1 stands for "no share".
struct TTaxRatio {
    std::int64_t num = 0;
    std::int64_t den = 1;

    bool isZero() const { return num == 0; }
    bool operator==(const TTaxRatio &) const = default;
};

// amount × num / den, kept exact until the caller rounds it. The share of an
// amount that fits a currency value at a ratio of at most 1 always fits too.
class TTaxShare {
public:
    TTaxShare() = default;
    TTaxShare(Currency amount, TTaxRatio ratio);

    bool isZero() const { return m_num == 0; }
    // The value as a floating number (for display and comparisons only).
    double toDouble() const;
    // The value stored into a currency: the nearest ten-thousandth, ties to
    // the even one, as a floating result stored into a currency rounds.
    Currency toCurrency() const;
    // Whole yen toward zero, straight from the exact value.
    Currency truncYen() const;
    // TaxHasuuSyori of the stored value.
    Currency hasuu(int mode) const { return TaxHasuuSyori(mode, toCurrency()); }

    // The exact value in ten-thousandths: numerator / denominator.
    __int128 numerator() const { return m_num; }
    __int128 denominator() const { return m_den; }

private:
    __int128 m_num = 0; // in ten-thousandths of a yen
    __int128 m_den = 1;
};
