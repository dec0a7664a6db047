#pragma once
// The platform's locale text mapping (Japanese locale) for the flags the
// program uses: width of Latin letters, digits, signs and katakana, hiragana
// and katakana, letter case. Other flag bits are ignored.
#include <QString>

enum : quint32 {
    LCMAP_LOWERCASE = 0x00000100,
    LCMAP_UPPERCASE = 0x00000200,
    LCMAP_HIRAGANA = 0x00100000,
    LCMAP_KATAKANA = 0x00200000,
    LCMAP_HALFWIDTH = 0x00400000,
    LCMAP_FULLWIDTH = 0x00800000,
};

// The text mapped by the flags; the result is cut to 256 units (never inside a
// surrogate pair). Full width turns U+0021..U+007E into U+FF01..U+FF5E, the
// blank into U+3000 and half-width katakana into full-width ones, a following
// voiced or semi-voiced mark merged ("ｶﾞ" gives "ガ"); half width is the reverse.
// With full width the widening comes before the kana change, with half width
// the narrowing after it, so KATAKANA | HALFWIDTH turns hiragana into
// half-width katakana.
QString LCMapText(quint32 flags, const QString &text);
