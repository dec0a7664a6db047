#pragma once
// Amount texts of the link file, as the standard currency formatting writes
// them with the patterns "#" and "#0": the amount rounded to whole units
// (half away from zero), no separators, no decimals, "-" in front of a
// negative amount. The two patterns differ only for an amount that rounds to
// zero: "#" writes nothing, "#0" writes "0" (never "-0").
#include "platform/rtl/Currency.h"

#include <QString>

// Pattern "#": empty for zero.
QString CurrToLinkText(Currency AValue);
// Pattern "#0": "0" for zero.
QString CurrToLinkText0(Currency AValue);
