#pragma once
// Small routines shared by the numeric edit and the date edits: the byte length
// of a text in the Japanese ANSI code page, rounding down to a number of digits,
// and the masks and texts of a date mask edit by its date style.
#include "platform/rtl/DateTime.h"

#include <QString>

// Length of the text in CP932 bytes (a Japanese character counts 2, a half-width
// katakana 1).
int AnsiByteLength(const QString &s);

// base ** exponent as exp(exponent * ln base); 0 when base is 0.
double PowerOf(double base, double exponent);

// floor(value * s + 0.000001) / s with s = 10 ** (digits - 1): digits 1 keeps whole
// numbers, 2 one decimal, and so on. Negative values go down too (-2.5 -> -3).
double RoundDownDigits(double value, int digits);

// Date styles of a date mask edit.
enum TDateMaskStyle {
    dmsYearMonthDay = 0,
    dmsYearMonth = 1,
    dmsYear = 2,
    dmsMonthDay = 3,
    dmsMonth = 4,
    dmsDay = 5,
};

// Only year-month-day and year-month are taken by the date mask edits.
bool DateMaskStyleSupported(int style);
// The text shown when another style is chosen.
QString DateMaskStyleUnsupportedText();

// The edit mask of a style: "0000/99/99;1; " (four-digit year) or "00/99/99;1; ".
QString DateMaskEditMask(int style, bool fourDigitYear);
// The display date format: "YYYY/MM/DD", or "YY/MM/DD" with two-digit years.
QString DateMaskDisplayFormat(bool fourDigitYear);
// The text of a date in a style ("%4.4d/%2.2d/%2.2d" and so on; the year is
// shown modulo 100 with two digits).
QString DateMaskText(int style, bool fourDigitYear, int year, int month, int day);

// The settings of a date mask edit as the dialog base fixes them.
struct TDateMaskSetup {
    int style = dmsYearMonthDay;
    bool eraMode = false;       // the year is shown as an era year
    bool fourDigitYear = true;  // era mode forces two digits
    TDateTime lower;            // 0: none
    TDateTime upper;            // 0: none
    int selPart = 0;            // part selected on entry: 0 year, 1 month, 2 day
};

// Applies the rules: era mode forces two-digit years; a style without a year pulls
// an upper bound later than twelve months after the lower one back to lower + 12
// months - 1 day (era mode); the part selected on entry is one the style shows.
TDateMaskSetup DateMaskNormalise(TDateMaskSetup setup);
