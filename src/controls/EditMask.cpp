/*
 * Translates the forms' edit masks into Qt's inputMask and strips the literals from a shown text
 * when the mask says so. EditMaskStoredText converts the mask again and walks the Qt form beside
 * the text, so the letters ConvertEditMask emits and the input letters listed there must stay in
 * step.
 */
#include "controls/EditMask.h"

#include <QStringList>

namespace {

// Characters with a meaning in Qt's inputMask: a literal among them needs a '\'.
bool isQtMaskMeta(QChar c)
{
    static const QString meta = QStringLiteral("AaNnXx90DdHhBb#><!\\[]{}");
    return meta.contains(c);
}

void appendLiteral(QString &out, QChar c)
{
    if (isQtMaskMeta(c))
        out += QLatin1Char('\\');
    out += c;
}

// The mask part: everything before the first ';' that is not escaped.
qsizetype maskPartEnd(const QString &editMask)
{
    for (qsizetype i = 0; i < editMask.size(); ++i) {
        // Steps over the escaped character, so in "00\;00;0;_" the mask ends at index 6 and not at
        // the escaped semicolon at 3.
        if (editMask.at(i) == QLatin1Char('\\'))
            ++i;
        else if (editMask.at(i) == QLatin1Char(';'))
            return i;
    }
    return editMask.size();
}

} // namespace

// For example "0000/00/00;0;_" becomes "9999/99/99;_" with keepLiterals false.
TQtEditMask ConvertEditMask(const QString &editMask)
{
    TQtEditMask result;
    const qsizetype end = maskPartEnd(editMask);
    const QString mask = editMask.left(end);
    const QStringList fields = editMask.mid(end + 1).split(QLatin1Char(';'));
    if (end < editMask.size()) {
        // An empty or absent field leaves the default, true; only "0" switches the literals off.
        if (!fields.value(0).isEmpty())
            result.keepLiterals = fields.value(0) != QLatin1String("0");
        if (fields.size() > 1 && !fields.at(1).isEmpty())
            result.blank = fields.at(1).at(0);
    }
    if (mask.isEmpty())
        return result;

    QString out;
    for (qsizetype i = 0; i < mask.size(); ++i) {
        const QChar c = mask.at(i);
        switch (c.unicode()) {
        case '0': out += QLatin1Char('9'); break;
        case '9': out += QLatin1Char('0'); break;
        case '#': out += QLatin1Char('#'); break;
        case 'L': out += QLatin1Char('A'); break;
        case 'l': out += QLatin1Char('a'); break;
        case 'A': out += QLatin1Char('N'); break;
        case 'a': out += QLatin1Char('n'); break;
        case 'C': out += QLatin1Char('X'); break;
        case 'c': out += QLatin1Char('x'); break;
        case '>': out += QLatin1Char('>'); break;
        case '!': break; // leading blanks: no Qt counterpart
        case '_': out += QLatin1Char(' '); break;
        case '<':
            // Both characters are taken together; left alone, the '>' would switch to upper case
            // on the next turn.
            if (i + 1 < mask.size() && mask.at(i + 1) == QLatin1Char('>')) {
                out += QLatin1Char('!');
                ++i;
            } else {
                out += QLatin1Char('<');
            }
            break;
        case '\\':
            // A backslash at the very end has nothing to escape and is dropped.
            if (i + 1 < mask.size())
                appendLiteral(out, mask.at(++i));
            break;
        default: appendLiteral(out, c); break;
        }
    }
    result.inputMask = out + QLatin1Char(';') + result.blank;
    return result;
}

QString EditMaskStoredText(const QString &editMask, const QString &text)
{
    const TQtEditMask qt = ConvertEditMask(editMask);
    if (qt.inputMask.isEmpty() || qt.keepLiterals)
        return text;
    // Walk the Qt mask: literal positions are dropped from the text.
    const QString mask = qt.inputMask.left(qt.inputMask.lastIndexOf(QLatin1Char(';')));
    // The blank that '_' turns into is not among these, so it is dropped like any other literal.
    // With mask "99/99" the text "12/34" gives "1234".
    static const QString inputChars = QStringLiteral("AaNnXx90DdHhBb#");
    QString out;
    qsizetype pos = 0;
    for (qsizetype i = 0; i < mask.size() && pos < text.size(); ++i) {
        const QChar m = mask.at(i);
        // Case switches take no place in the text, so pos must stand still here.
        if (m == QLatin1Char('>') || m == QLatin1Char('<') || m == QLatin1Char('!'))
            continue;
        // Two mask characters stand for one character of text.
        if (m == QLatin1Char('\\')) {
            ++i; // an escaped literal
            ++pos;
            continue;
        }
        if (inputChars.contains(m))
            out += text.at(pos);
        ++pos;
    }
    return out;
}
