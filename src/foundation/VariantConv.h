#pragma once
// Values of database fields and settings (variants) read as texts and numbers
// with a default for blank or unreadable values.
#include "platform/rtl/Currency.h"

#include <QString>
#include <QVariant>

// Blank: no value, a database null, or an empty text.
bool IsBlankVariant(const QVariant &v);

// Default when v is blank, else v as text.
QString VariantToStr(const QVariant &v, const QString &def);
// v as text read as a decimal integer; Default when that text is empty or no number.
int VariantToInt(const QVariant &v, int def);
// v as text read as an amount (see TextToCurr); Default when empty or no number.
Currency VariantToCurr(const QVariant &v, Currency def);
// v as text read as a floating-point number; Default when empty or no number.
double VariantToFloat(const QVariant &v, double def);
