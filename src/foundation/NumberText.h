#pragma once
// Numbers and flags as texts: amounts typed with "△" and separators, the
// thousands-separated display form, and the "TRUE"/"FALSE" flag texts.
// The process number format is the Japanese one: "." decimal, "," thousands.
#include "platform/rtl/Currency.h"

#include <QString>
#include <optional>

// "△" becomes "-"; every "," and "\" is removed.
QString CleanNumText(const QString &text);

// The cleaned text read as an amount and rounded down (toward minus infinity)
// to whole units: "△1,234.56" gives -1235. 0 when the text is no number.
Currency NumTextToCurr(const QString &text);

// Thousands-separated decimal text, format "#,##0": 1234567 gives "1,234,567".
QString IntToCommaStr(qint64 value);

int BoolToInt(bool flag);
bool IntToBool(int value);
QString BoolToText(bool flag);
// False only for "FALSE" in any letter case; anything else, the empty text
// included, is True.
bool TextToBool(const QString &text);

// A plain number text read as an amount: blanks around it, an optional sign,
// digits with an optional fraction after the process decimal separator (".")
// and an optional exponent ("1.5E3").
// More than four decimals round half to even; no thousands separators.
// Empty when the text is no number or out of the currency range.
std::optional<Currency> TryTextToCurr(const QString &text);
// As above, 0 when not a number.
Currency TextToCurr(const QString &text);
