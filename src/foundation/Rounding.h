#pragma once
// Rounding of amounts to whole units (yen) by the data set's rounding mode,
// and the floating-point round-down used on values read from texts.
#include "platform/rtl/Currency.h"

// Rounding modes of the data set's settings.
enum : int {
    HasuuKirisute = 0,   // toward zero
    HasuuSisyagonyu = 1, // half away from zero (also any mode other than 0 and 2)
    HasuuKiriage = 2,    // away from zero when a fraction remains
};

// Rounds an amount to whole units. Mode 0 cuts the fraction toward zero;
// mode 2 moves a value with a fraction one unit away from zero; every other
// mode rounds half away from zero (exactly 0.5 moves away). Exact on the
// ten-thousandths; a result beyond the currency range saturates at the
// largest whole amount of that sign.
Currency KingakuHasuuSyori(int mode, Currency amount);

// The same routine under the name the tax units use.
Currency HasuuSyori(int mode, Currency amount);

// x rounded toward minus infinity at the n-th decimal place (n = 1 whole units,
// n = 2 one decimal), with a tolerance of 0.000001 at that scale so that values
// a hair below the next step (2.9999995) reach it. Floating point on purpose.
double RoundDownAt(int n, double x);
