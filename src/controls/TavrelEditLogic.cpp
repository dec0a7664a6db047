/*
 * Turns the text of an edit into a number and writes it back through a number format.
 * FormatEditText drives the chain: TextToNumber drops the commas and parses, RoundDownDigits cuts
 * to the decimals of the format, and FormatFloatText picks a section by sign and has formatSection
 * build the digits. Nothing is stored, so a result depends on the arguments alone.
 */
#include "controls/TavrelEditLogic.h"

#include "controls/TavrelEditLib.h"

#include <QStringList>

#include <cmath>

bool IsNumericStyle(TEditStyle style)
{
    return style != esNone;
}

bool StyleHasDot(TEditStyle style)
{
    return style == esFloat || style == esFloatMinus;
}

bool StyleHasMinus(TEditStyle style)
{
    return style == esNumericMinus || style == esFloatMinus;
}

int FormatDecimals(const QString &format)
{
    // The first section alone decides the decimals, so it also sets the rounding of negative and
    // zero values.
    const QString first = format.section(u';', 0, 0);
    const int dot = int(first.indexOf(u'.'));
    return dot < 0 ? 0 : int(first.size()) - dot - 1;
}

namespace {

QString formatSection(const QString &section, double absValue)
{
    // Split into prefix, digit pattern and suffix.
    int first = -1, last = -1;
    for (int i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        if (c == u'0' || c == u'#' || c == u',' || c == u'.') {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    // A section without a placeholder is plain text and is written as it stands, whatever the
    // value.
    if (first < 0)
        return section;
    const QString prefix = section.left(first);
    const QString pattern = section.mid(first, last - first + 1);
    const QString suffix = section.mid(last + 1);

    const int dot = int(pattern.indexOf(u'.'));
    const QString intPat = dot < 0 ? pattern : pattern.left(dot);
    const QString fracPat = dot < 0 ? QString() : pattern.mid(dot + 1);
    const bool thousands = intPat.contains(u',');
    const int minInt = int(intPat.count(u'0'));
    const int fracRequired = int(fracPat.count(u'0'));
    const int fracDigits = int(fracPat.count(u'0') + fracPat.count(u'#'));

    QString digits = QString::number(absValue, 'f', fracDigits);
    QString intPart = digits.section(u'.', 0, 0);
    QString fracPart = fracDigits > 0 ? digits.section(u'.', 1, 1) : QString();
    // Optional decimals are dropped only while they are trailing zeros: 1234.5 in "#,##0.0#" is
    // first 1234.50 and ends as 1,234.5.
    while (fracPart.size() > fracRequired && fracPart.endsWith(u'0'))
        fracPart.chop(1);
    if (intPart == u"0" && minInt == 0)
        intPart.clear();
    // Zeros are padded before the commas go in, so 12 in "0,000" becomes 0012 and then 0,012.
    while (intPart.size() < minInt)
        intPart.prepend(u'0');
    if (thousands) {
        for (int i = int(intPart.size()) - 3; i > 0; i -= 3)
            intPart.insert(i, u',');
    }
    QString out = prefix + intPart;
    if (!fracPart.isEmpty())
        out += u'.' + fracPart;
    return out + suffix;
}

} // namespace

QString FormatFloatText(const QString &format, double value)
{
    const QStringList sections = format.split(u';');
    const int decimals = FormatDecimals(format);
    const double scale = std::pow(10.0, decimals);
    // Rounding comes before the choice of section, so -0.3 in a format without decimals counts as
    // zero, not as negative.
    const double rounded = std::round(value * scale) / scale; // half away from zero
    if (rounded == 0.0 && sections.size() >= 3 && !sections[2].isEmpty())
        return formatSection(sections[2], 0.0);
    if (rounded < 0.0) {
        if (sections.size() >= 2 && !sections[1].isEmpty())
            return formatSection(sections[1], -rounded);
        return u'-' + formatSection(sections[0], -rounded);
    }
    return formatSection(sections[0], rounded);
}

QString StripSeparators(const QString &text)
{
    QString out = text;
    out.remove(u',');
    return out;
}

int SeparatorCount(const QString &text)
{
    return int(text.count(u','));
}

double TextToNumber(const QString &text)
{
    bool ok = false;
    const double v = StripSeparators(text).trimmed().toDouble(&ok);
    return ok ? v : 0.0;
}

QString FormatEditText(const QString &text, TEditStyle style, const QString &outputFormat, bool allowBlank)
{
    if (!IsNumericStyle(style) || outputFormat.isEmpty())
        return text;
    if (allowBlank && text.isEmpty())
        return text;
    // "1,234.567" in "#,##0.0" has one decimal, so digits is 2 and the value is cut to 1234.5. The
    // rounding in FormatFloatText then finds nothing left to raise.
    const double value = RoundDownDigits(TextToNumber(text), FormatDecimals(outputFormat) + 1);
    return FormatFloatText(outputFormat, value);
}
