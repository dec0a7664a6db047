#pragma once
// Fonts of the print library: one substitution table from the face names that
// forms and callers use to the faces installed here, used for measuring and
// drawing alike, and the font set-up of a text command.
#include <QFont>
#include <QString>

class QPaintDevice;

// The installed family for a face name: "ＭＳ 明朝" -> IPAMincho,
// "ＭＳ ゴシック" -> IPAGothic, "ＭＳ Ｐ明朝" -> IPAPMincho, "ＭＳ Ｐゴシック" ->
// IPAPGothic (their widths follow the originals'), Noto CJK JP when those are
// missing; an empty name is "ＭＳ 明朝"; any other name is kept.
QString V64FontFamily(const QString &faceName);
// True when a family of that name (after substitution) is installed.
bool V64FontInstalled(const QString &faceName);

// Style bits of a font option (bold 1, italic 2, underline 4, strike-out 8);
// condensed is set when the option holds "C".
int V64FontStyleOf(const QString &option, bool *condensed = nullptr);

// The font of a text command for a device of dpi dots per inch: pixel height
// MulDiv(size, dpi, 72), style by the option.
QFont V64MakeFont(const QString &faceName, int sizePt, const QString &option, int dpi);

// Alignment code of an alignment text: "RIGHT", "2", "BOTTOM" 2; "CENTER", "1"
// 1; anything else 0.
int V64AlignOf(const QString &align);

// Where, in 0.1 mm, the left edge of text falls when it is placed at x with
// align, measured on the device at dpi dots per inch; halves round to even.
// Throws std::range_error beyond the 32-bit range.
int V64AlignedTextX(QPaintDevice *device, int dpi, int x, const QString &text, const QString &faceName,
                    const QString &align, const QString &option, int sizePt);

// The OCR font: "OCR-B" when installed, else "OCRB", else "ＭＳ ゴシック".
QString V64ResolveOcrFont();
