#pragma once
// Date and date-time texts read with the program's Japanese format settings
// (JpFormatSettings: "/" and ":" separators, year/month/day order), as the
// settings store writes them: "2024/04/01" and "2024/04/01 13:05:09".
#include "platform/rtl/DateTime.h"

#include <QString>

// The date of the text; 0 when it is not a date.
TDateTime TextToDate(const QString &text);
// A date, a date followed by a time, or a time alone; 0 when not readable.
TDateTime TextToDateTime(const QString &text);
