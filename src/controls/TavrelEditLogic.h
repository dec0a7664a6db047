#pragma once
// Number rules of the numeric edit: the output format (a number format such as
// "#,##0" or "0.0"), thousands separators, the value of a text and the key sets
// of the edit styles.
#include <QString>

enum TEditStyle { esNone, esNumeric, esFloat, esNumericMinus, esFloatMinus };

bool IsNumericStyle(TEditStyle style);
bool StyleHasDot(TEditStyle style);
bool StyleHasMinus(TEditStyle style);

// A number written by a format: "0" a digit always written, "#" a digit written when
// it counts, "," thousands separators in the integer part, "." the decimal point; any
// other character is copied. Sections split by ";" give positive;negative;zero.
// The value is rounded half away from zero to the format's decimals.
QString FormatFloatText(const QString &format, double value);

// Number of characters after the "." of a format (0 without one).
int FormatDecimals(const QString &format);

// The text without thousands separators.
QString StripSeparators(const QString &text);
int SeparatorCount(const QString &text);

// The number a text holds (separators ignored); 0 when it is no number.
double TextToNumber(const QString &text);

// Reformats an edit's text: separators removed, the number rounded down to the
// format's decimals and written by the format. An empty text stays empty with
// allowBlank; styles without a number or an empty format leave the text alone.
QString FormatEditText(const QString &text, TEditStyle style, const QString &outputFormat, bool allowBlank);
