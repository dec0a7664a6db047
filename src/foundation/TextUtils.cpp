/*
 * Trims, pads, cuts and splits text without changing the caller's string or keeping state between
 * calls. The justify routines add a run of blanks first and cut to the width afterwards, counting
 * a surrogate pair as one character, while centring, zero padding and column cuts count plain
 * UTF-16 units. Field lookup splits the whole text anew on each call and trims the one field it
 * returns.
 */
#include "foundation/TextUtils.h"

#include "platform/rtl/TextLines.h"

#include <algorithm>

namespace {

constexpr QChar kBlank(0x0020);
constexpr QChar kZenBlank(0x3000);

bool isZenHanBlank(QChar c)
{
    return c == kBlank || c == kZenBlank;
}

// Length in units of the first n characters of s, reading a high surrogate
// followed by a low one as a single character.
qsizetype unitsOfLeadingChars(const QString &s, int n)
{
    qsizetype i = 0;
    // Stops early when s runs out, and n below 1 gives 0. For "A", a surrogate pair and "B", n = 2
    // gives 3 units.
    for (int taken = 0; taken < n && i < s.size(); ++taken) {
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
            i += 2;
        else
            i += 1;
    }
    return i;
}

// Length in units of the last n characters of s, with the same pairing.
qsizetype unitsOfTrailingChars(const QString &s, int n)
{
    qsizetype i = s.size();
    for (int taken = 0; taken < n && i > 0; ++taken) {
        if (s[i - 1].isLowSurrogate() && i >= 2 && s[i - 2].isHighSurrogate())
            i -= 2;
        else
            i -= 1;
    }
    return s.size() - i;
}

} // namespace

QString TrimText(const QString &text)
{
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && text[b].unicode() <= 0x20)
        ++b;
    while (e > b && text[e - 1].unicode() <= 0x20)
        --e;
    return text.mid(b, e - b);
}

QString TrimZenHan(const QString &text)
{
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && isZenHanBlank(text[b]))
        ++b;
    while (e > b && isZenHanBlank(text[e - 1]))
        --e;
    return text.mid(b, e - b);
}

QString DeleteSpaces(const QString &text)
{
    QString s = text;
    s.removeIf(isZenHanBlank);
    return s;
}

QString DeleteTabCrLf(const QString &text)
{
    QString s = text;
    s.removeIf([](QChar c) { return c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'); });
    return s;
}

QString BlankText(int n)
{
    if (n < 1 || n > MaxBlankText)
        return QString();
    return QString(n, kBlank);
}

QString LeftJustify(const QString &text, int n, int trimFlag)
{
    // Padding before cutting lets one cut serve short and long texts: "AB" with n = 4 becomes "AB"
    // and four blanks, then keeps its first 4 characters.
    const QString s = text + BlankText(n);
    QString result = s.left(unitsOfLeadingChars(s, n));
    return trimFlag == 1 ? TrimText(result) : result;
}

QString RightJustify(const QString &text, int n, int trimFlag)
{
    const QString s = BlankText(n) + text;
    // Cutting from the right drops the front of a long text: "12345" with n = 3 gives "345".
    QString result = s.right(unitsOfTrailingChars(s, n));
    return trimFlag == 1 ? TrimText(result) : result;
}

QString LeftJustifyTrim(const QString &text)
{
    return LeftJustify(text, int(text.size()), 1);
}

QString AlignText(const QString &text, int width, const QString &align)
{
    if (align == QLatin1String("R"))
        return RightJustify(text, width, 0);
    if (align == QLatin1String("L"))
        return LeftJustify(text, width, 0);
    if (align == QLatin1String("C")) {
        QString s = text;
        // The parity of the current length picks the side: "ABC" in width 6 gets a blank in front,
        // one behind, then one in front. A text already wider than width is returned whole, unlike
        // with "L" and "R".
        while (s.size() < width) {
            if (s.size() % 2 == 1)
                s.prepend(kBlank);
            else
                s.append(kBlank);
        }
        return s;
    }
    return text;
}

QString ZeroPadLeft(const QString &text, int n)
{
    if (n < 1)
        return QString();
    // "7" with n = 3 becomes "0007" and then "007"; a longer text loses its leading units.
    return (QString(n, QLatin1Char('0')) + text).right(n);
}

QString CopyByColumn(const QString &text, int fromCol, int toCol)
{
    if (toCol < fromCol)
        return QString();
    const qsizetype from = qMax<qsizetype>(fromCol, 1);
    const qsizetype to = qMin<qsizetype>(toCol, text.size());
    // Still possible after clamping, when the text is empty or fromCol lies beyond its end.
    if (to < from)
        return QString();
    return text.mid(from - 1, to - from + 1);
}

QString GetTextPart(const QString &text, const QString &separator, int n)
{
    QString s = text;
    if (!separator.isEmpty())
        s.replace(separator, QStringLiteral("\n"));
    // Lines as a string list reads them.
    return textlines::split(s).value(qsizetype(n) - 1);
}

int SplitText(const QString &text, const QString &delimiter, QStringList &parts, int capacity)
{
    parts.clear();
    QString rest = text;
    // The comment is cut before splitting, so a "//" inside a field also ends the text there.
    const qsizetype comment = rest.indexOf(QLatin1String("//"));
    if (comment >= 0)
        rest.truncate(comment);
    if (rest.isEmpty())
        return 0;
    if (capacity < 1)
        capacity = 1;
    if (!delimiter.isEmpty()) {
        qsizetype at;
        // One slot stays reserved for the remainder: "a,b,c" with capacity 2 gives "a" and "b,c"
        // and answers 1. A single field answers 0 just as an empty text does; only the size of
        // parts tells them apart.
        while (parts.size() < capacity - 1 && (at = rest.indexOf(delimiter)) >= 0) {
            parts.append(rest.left(at));
            rest.remove(0, at + delimiter.size());
        }
    }
    parts.append(rest);
    return int(parts.size() - 1);
}

QString GetDelimitField(const QString &text, const QString &delimiter, int index)
{
    QStringList parts;
    // Index 100 is the last one available, and that field holds any further delimiters unsplit.
    SplitText(text, delimiter, parts, 101);
    if (index < 0 || index >= parts.size())
        return QString();
    return TrimText(parts.at(index));
}

bool IsLeadChar(QChar c)
{
    const char16_t u = c.unicode();
    return c.isHighSurrogate() || (u >= 129 && u <= 159) || (u >= 224 && u <= 252);
}

bool IsLeadCharPos(const QString &text, int pos)
{
    const qsizetype stop = (pos < 1 || pos > text.size()) ? text.size() : pos;
    bool lead = false;
    bool previousWasLead = false;
    // The walk must begin at the first unit, because a trail unit may itself lie in a lead range.
    // With three lead-range units in a row, positions 1 and 3 answer true and position 2 false.
    for (qsizetype i = 0; i < stop; ++i) {
        if (previousWasLead) {
            lead = false; // a trail unit
            previousWasLead = false;
        } else {
            lead = IsLeadChar(text[i]);
            previousWasLead = lead;
        }
    }
    return lead;
}

QString ZenkakuAlphaUpper(const QString &text)
{
    QString s = text;
    for (QChar &c : s) {
        if (c.unicode() >= 0xFF41 && c.unicode() <= 0xFF5A)
            c = QChar(char16_t(c.unicode() - 0x20));
    }
    return s;
}

QString ReverseText(const QString &text)
{
    QString s = text;
    // Units are reversed singly, so a surrogate pair comes out with its low half first.
    std::reverse(s.begin(), s.end());
    return s;
}
