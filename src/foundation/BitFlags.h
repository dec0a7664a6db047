#pragma once
// Bit flags packed into integers (operator settings, level numbers).
#include <QtGlobal>

// Sets bit n - 1 for n in 1..24; any other n changes nothing.
void SetBitOn(int &flags, int n);
// Bit n - 1 of the flags as 0 or 1 (0 for n outside 1..32).
int IsBitOn(int flags, int n);
// b + a * c in unsigned 16 bits (wrapping), the level number of a data type and a level.
quint16 MakeLevelNo(int a, int b, int c);
