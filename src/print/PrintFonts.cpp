/*
 * Chooses and sizes fonts for printing and places text with them. A face name first goes through
 * the substitution table, then V64MakeFont adds the pixel height and the style bits of the option.
 * V64AlignedTextX measures with a font made the same way, so the widths it works with belong to
 * the substituted family and not to the name the caller gave.
 */
#include "print/PrintFonts.h"
#include "print/PrintHelpers.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QStringList>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

struct FontSubst {
    const char16_t *face;
    const char *family;
    const char *fallback;
};
// Faces are compared exactly, full-width letters and the space included; a name spelled otherwise
// passes through unchanged.
constexpr FontSubst kSubst[] = {
    {u"ＭＳ 明朝", "IPAMincho", "Noto Serif CJK JP"},
    {u"ＭＳ ゴシック", "IPAGothic", "Noto Sans CJK JP"},
    {u"ＭＳ Ｐ明朝", "IPAPMincho", "Noto Serif CJK JP"},
    {u"ＭＳ Ｐゴシック", "IPAPGothic", "Noto Sans CJK JP"},
};

bool familyInstalled(const QString &family)
{
    return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

} // namespace

QString V64FontFamily(const QString &faceName)
{
    const QString face = faceName.isEmpty() ? QStringLiteral("ＭＳ 明朝") : faceName;
    for (const FontSubst &s : kSubst) {
        if (face == QString::fromUtf16(s.face)) {
            const QString family = QString::fromLatin1(s.family);
            // The fallback is returned without a look whether it is installed, which is why
            // V64FontInstalled checks the resulting name again.
            return familyInstalled(family) ? family : QString::fromLatin1(s.fallback);
        }
    }
    return face;
}

bool V64FontInstalled(const QString &faceName)
{
    return familyInstalled(V64FontFamily(faceName));
}

int V64FontStyleOf(const QString &option, bool *condensed)
{
    QString o = option;
    // "C" is taken out wherever it stands, so "BC" and "CB" are both looked up as "B".
    const bool c = o.contains(u'C');
    o.remove(u'C');
    if (condensed)
        *condensed = c;
    static const struct {
        const char *text;
        int bits;
    } kStyles[] = {{"BIU", 7}, {"BIS", 11}, {"BI", 3}, {"IU", 6}, {"IS", 10}, {"BU", 5},
                   {"BS", 9},  {"B", 1},    {"I", 2},  {"U", 4},  {"S", 8},   {"DU", 4}};
    // The whole remaining option must match an entry, so the order of letters counts: "BU" gives
    // 5, but "UB" is not in the table and gives 0.
    for (const auto &s : kStyles) {
        if (o == QLatin1String(s.text))
            return s.bits;
    }
    return 0;
}

QFont V64MakeFont(const QString &faceName, int sizePt, const QString &option, int dpi)
{
    QFont font(V64FontFamily(faceName));
    font.setStyleStrategy(QFont::PreferOutline);
    // MulDiv: the product over 72, rounded half away from zero.
    const qint64 num = qint64(sizePt) * dpi;
    // 10 points at 300 dpi are 3000 / 72 = 41.67; adding 36 before the whole-number division gives
    // 42.
    const int px = int((num >= 0 ? num + 36 : num - 36) / 72);
    // Qt takes only pixel sizes above zero, so a zero or negative size becomes one pixel.
    font.setPixelSize(qMax(1, px));
    const int style = V64FontStyleOf(option);
    font.setBold(style & 1);
    font.setItalic(style & 2);
    font.setUnderline(style & 4);
    font.setStrikeOut(style & 8);
    return font;
}

int V64AlignOf(const QString &align)
{
    if (align == QLatin1String("RIGHT") || align == QLatin1String("2") || align == QLatin1String("BOTTOM"))
        return 2;
    if (align == QLatin1String("CENTER") || align == QLatin1String("1"))
        return 1;
    return 0;
}


int V64AlignedTextX(QPaintDevice *device, int dpi, int x, const QString &text, const QString &faceName,
                    const QString &align, const QString &option, int sizePt)
{
    const QFont font = V64MakeFont(faceName, sizePt, option, dpi);
    const QFontMetricsF fm(font, device);
    // An inch is 254 tenths of a millimetre, so f is the dots in 0.1 mm. At 508 dpi f is 2: x 100
    // is dot 200, and a text 50 dots wide set to the right starts at dot 150, returned as 75.
    const double f = dpi / 254.0;
    const int xDots = roundEven(x * f);
    const int width = roundEven(fm.horizontalAdvance(text));
    int left = xDots;
    switch (V64AlignOf(align)) {
    case 2:
        left = xDots - width;
        break;
    case 1:
        left = xDots - roundEven(width / 2.0);
        break;
    default:
        break;
    }
    return roundEven(left / f);
}

QString V64ResolveOcrFont()
{
    if (familyInstalled(QStringLiteral("OCR-B")))
        return QStringLiteral("OCR-B");
    if (familyInstalled(QStringLiteral("OCRB")))
        return QStringLiteral("OCRB");
    // This is a face name still to be substituted, as V64MakeFont does, not an installed family.
    return QStringLiteral("ＭＳ ゴシック");
}
