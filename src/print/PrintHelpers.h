#pragma once
// Helper routines of the print library: display width and fitting of texts,
// the amount formatter of structured print-outs, splitting of delimited
// lines, a safe number reading, the user's special folders and the chart hooks.
#include <QString>
#include <QStringList>

#include <functional>

class QPainter;
class QRect;

// 1 for a half-width character (U+0020..U+007E, U+FF61..U+FF9F), 2 otherwise;
// a high surrogate counts 2, a low one 0.
// v rounded to the nearest integer, halves to even; throws std::range_error
// outside the int range.
int roundEven(double v);
int CharDispWidth(QChar c);
int TextDispWidth(const QString &text);

// How many leading (trailing) UTF-16 units of the text fit into width columns.
// A full-width character that would cross the width is not counted, and a
// surrogate pair is never split.
int FitCountLeft(const QString &text, int width);
int FitCountRight(const QString &text, int width);

// N half-width blanks; empty for N < 1 or N > 510.
QString BlankString(int n);
// The text left-aligned (right-aligned) in width columns: padded with blanks or
// cut, a full-width character never crossing the width; the result always
// takes exactly width columns (width < 1 gives an empty text).
QString FitLeft(const QString &text, int width);
QString FitRight(const QString &text, int width);

// The amount of a "KIN" print field: with MAXLEN and UW both non-zero a number
// with thousands separators and UW (at most 8) decimals, trailing zeros kept
// with ZeroFormat; otherwise a 64-bit integer with thousands separators, zero
// shown as "0" with ZeroFormat and empty without. Never throws: "Err".
QString FormatKingaku(const QString &text, int maxLen, int uw, bool zeroFormat);

// The number the text spells (blanks around it allowed); 0 when it spells none.
double StrToFloatZero(const QString &text);
// The text read as a 64-bit integer; 0 when it is none.
qint64 StrToInt64Zero(const QString &text);
// A number by a format of "0" and "#" digit places, "," (thousands
// separators), "." (decimal point) and literal text around them; decimals
// beyond the format's places are rounded half away from zero.
QString FormatFloat(const QString &format, double value);

// Splitting at a delimiter is foundation's SplitText (TextUtils.h).
// Part index (from 0) of the text split at the delimiter, blanks trimmed at
// both ends; empty beyond the last part (room for 101 parts).
QString GetTextField(const QString &text, const QString &delimiter, int index);

// Special-folder codes the library asks for.
inline constexpr int CSIDL_PERSONAL = 5;
// The folder of a special-folder code without a trailing separator and
// without creating it; empty when there is none. Code 5 is the documents folder.
QString SpecialFolderPath(int code);
// Tests point the documents folder elsewhere; an empty path restores the
// system's folder.
void SetV64DocumentsFolder(const QString &path);

// Charts: there is no chart package in this program. ChartHolder stays an
// empty hook that the host may set; painting and saving report an error.
class IV64ChartHolder {
public:
    virtual ~IV64ChartHolder() = default;
    // Paints chart num (0..9) into the rectangle of the painter.
    virtual void PaintChart(QPainter &painter, const QRect &rect, int num) = 0;
};
extern IV64ChartHolder *ChartHolder;
// Chart num of ChartHolder paints into the rectangle; a number outside 0..9
// throws std::out_of_range. Without a holder nothing is painted.
void ChartPartialPaint(QPainter &painter, const QRect &rect, int num);
// No metafile can be made here: writes an error-log line and answers false.
bool SaveChartMetafile(const QString &fileName);
// Asked about the file of a "CHART" line before it is painted: true.
bool FileCheck(const QString &fileName);
