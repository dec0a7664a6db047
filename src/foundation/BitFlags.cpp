/*
 * Sets and tests flags counted from 1: setting 3 in 0 gives 4, and flag 32 reads the sign bit.
 */
#include "foundation/BitFlags.h"

void SetBitOn(int &flags, int n)
{
    if (n >= 1 && n <= 24)
        flags |= 1 << (n - 1);
}

int IsBitOn(int flags, int n)
{
    if (n < 1 || n > 32)
        return 0;
    return int((quint32(flags) >> (n - 1)) & 1u);
}

quint16 MakeLevelNo(int a, int b, int c)
{
    // Word arithmetic: the sum is taken modulo 65536.
    return quint16(quint32(b) + quint32(a) * quint32(c));
}
