/*
 * Converts Japanese text between full and half width, katakana and hiragana, and upper and lower
 * case, as the flags ask. LCMapText runs the chosen conversions one after another on the same
 * string, so their order affects the result. One kana table serves both width directions: widening
 * indexes it directly, narrowing looks characters up in a hash built from it. Characters without a
 * mapping pass through unchanged.
 */
#include "foundation/LCMapText.h"

#include <QHash>

namespace {

constexpr int kMaxResult = 256;

// Full-width forms of U+FF61..U+FF9F in order.
constexpr char16_t kWideKana[] = {
    0x3002, 0x300C, 0x300D, 0x3001, 0x30FB, 0x30F2, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30E3,
    0x30E5, 0x30E7, 0x30C3, 0x30FC, 0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA, 0x30AB, 0x30AD, 0x30AF,
    0x30B1, 0x30B3, 0x30B5, 0x30B7, 0x30B9, 0x30BB, 0x30BD, 0x30BF, 0x30C1, 0x30C4, 0x30C6, 0x30C8,
    0x30CA, 0x30CB, 0x30CC, 0x30CD, 0x30CE, 0x30CF, 0x30D2, 0x30D5, 0x30D8, 0x30DB, 0x30DE, 0x30DF,
    0x30E0, 0x30E1, 0x30E2, 0x30E4, 0x30E6, 0x30E8, 0x30E9, 0x30EA, 0x30EB, 0x30EC, 0x30ED, 0x30EF,
    0x30F3, 0x309B, 0x309C,
};
constexpr char16_t kHalfFirst = 0xFF61;
constexpr char16_t kHalfVoiced = 0xFF9E;
constexpr char16_t kHalfSemiVoiced = 0xFF9F;

// Tells which kana combine with a following voiced mark. From U+30AB to U+30C1 plain and voiced
// forms alternate, so the odd codes are the plain ones. The small U+30C3 breaks that rhythm, hence
// the three even codes listed singly.
bool takesVoicedMark(char16_t wide)
{
    return (wide >= 0x30AB && wide <= 0x30C2 && (wide % 2) == 1) // カ..チ
        || wide == 0x30C4 || wide == 0x30C6 || wide == 0x30C8   // ツ テ ト
        || (wide >= 0x30CF && wide <= 0x30DB && (wide - 0x30CF) % 3 == 0) // ハ..ホ
        || wide == 0x30A6;                                       // ウ
}

bool takesSemiVoicedMark(char16_t wide)
{
    // This row runs in threes: plain, voiced, semi-voiced. U+30CF is therefore followed by U+30D0
    // and U+30D1, which is why callers add 2.
    return wide >= 0x30CF && wide <= 0x30DB && (wide - 0x30CF) % 3 == 0;
}

char16_t voiced(char16_t wide)
{
    // U+30A6 is the exception, as its voiced form does not follow it directly.
    return wide == 0x30A6 ? char16_t(0x30F4) : char16_t(wide + 1);
}

QString toFullWidth(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u == 0x20) {
            out += QChar(0x3000);
        } else if (u >= 0x21 && u <= 0x7E) {
            out += QChar(char16_t(u - 0x21 + 0xFF01));
        } else if (u >= kHalfFirst && u <= kHalfSemiVoiced) {
            char16_t wide = kWideKana[u - kHalfFirst];
            // A half-width voiced kana is two characters but one when wide: U+FF76 U+FF9E becomes
            // U+30AC, and the extra step of i consumes the mark. A mark that cannot combine is
            // converted by itself on the next pass. The 0 stands for the end of the text and
            // matches neither mark.
            const char16_t next = i + 1 < text.size() ? text[i + 1].unicode() : 0;
            if (next == kHalfVoiced && takesVoicedMark(wide)) {
                wide = voiced(wide);
                ++i;
            } else if (next == kHalfSemiVoiced && takesSemiVoicedMark(wide)) {
                wide = char16_t(wide + 2);
                ++i;
            }
            out += QChar(wide);
        } else {
            out += text[i];
        }
    }
    return out;
}

const QHash<char16_t, QString> &narrowTable()
{
    // Built once, on first use. Composed kana get two-character values, so U+30D1 narrows to
    // U+FF8A U+FF9F and the result can be longer than the input.
    static const QHash<char16_t, QString> table = [] {
        QHash<char16_t, QString> t;
        for (char16_t h = kHalfFirst; h <= kHalfSemiVoiced; ++h) {
            const char16_t wide = kWideKana[h - kHalfFirst];
            t.insert(wide, QString(QChar(h)));
            if (takesVoicedMark(wide))
                t.insert(voiced(wide), QString(QChar(h)) + QChar(kHalfVoiced));
            if (takesSemiVoicedMark(wide))
                t.insert(char16_t(wide + 2), QString(QChar(h)) + QChar(kHalfSemiVoiced));
        }
        return t;
    }();
    return table;
}

QString toHalfWidth(const QString &text)
{
    const auto &table = narrowTable();
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == 0x3000) {
            out += QLatin1Char(' ');
        } else if (u >= 0xFF01 && u <= 0xFF5E) {
            out += QChar(char16_t(u - 0xFF01 + 0x21));
        } else if (auto it = table.constFind(u); it != table.constEnd()) {
            out += *it;
        } else {
            out += c;
        }
    }
    return out;
}

QString toKatakana(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        // The two syllabaries lie 0x60 apart; the iteration marks U+309D and U+309E follow the
        // same offset.
        if ((u >= 0x3041 && u <= 0x3096) || u == 0x309D || u == 0x309E)
            c = QChar(char16_t(u + 0x60));
    }
    return out;
}

QString toHiragana(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        if ((u >= 0x30A1 && u <= 0x30F6) || u == 0x30FD || u == 0x30FE)
            c = QChar(char16_t(u - 0x60));
    }
    return out;
}

} // namespace

QString LCMapText(quint32 flags, const QString &text)
{
    QString s = text;
    // Widening comes first so that half-width kana reach the kana steps in the full-width form
    // these recognise.
    if (flags & LCMAP_FULLWIDTH)
        s = toFullWidth(s);
    if (flags & LCMAP_KATAKANA)
        s = toKatakana(s);
    else if (flags & LCMAP_HIRAGANA)
        s = toHiragana(s);
    // Narrowing follows the kana step because its table holds no hiragana. Full width wins when
    // both width flags are set, as katakana does over hiragana and upper case over lower.
    if ((flags & LCMAP_HALFWIDTH) && !(flags & LCMAP_FULLWIDTH))
        s = toHalfWidth(s);
    if (flags & LCMAP_UPPERCASE)
        s = s.toUpper();
    else if (flags & LCMAP_LOWERCASE)
        s = s.toLower();
    if (s.size() > kMaxResult) {
        // The limit counts UTF-16 units and is applied last, since earlier steps can lengthen the
        // text. If the cut splits a surrogate pair, the orphaned first half goes too, leaving 255
        // units.
        s.truncate(kMaxResult);
        if (s.back().isHighSurrogate())
            s.chop(1);
    }
    return s;
}
