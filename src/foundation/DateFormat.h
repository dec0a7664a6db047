#pragma once
// Formatting and reading of date-time texts by format letters and format settings.
//
// Format letters (case does not matter):
//   y, yy       two-digit year          yyy, yyyy   four-digit year
//   m, mm       month (minutes right after an h or hh), mmm / mmmm month names
//   d, dd       day                     ddd / dddd  day names
//   ddddd       short date format       dddddd      long date format
//   h, hh       hours                   n, nn       minutes
//   s, ss       seconds                 z, zzz      milliseconds
//   t / tt      short / long time format
//   c           short date format, then the long time format when the time is not 0
//   am/pm, a/p, ampm   12-hour clock markers
//   g / gg      era initial / era name  e / ee      era year (by GengoTable)
//   /  :        the date and time separators of the settings
//   '...' "..." quoted literal text; any other character is copied.
#include "foundation/FormatSettings.h"
#include "platform/rtl/DateTime.h"

#include <QString>

// The date by the format and settings. A date outside the calendar's range gives an
// empty text; formatting never throws.
QString FormatDateTime(const QString &format, TDateTime date, const TFormatSettings &settings);
// ... with the process-wide settings.
QString FormatDateTime(const QString &format, TDateTime date);

// Reads a date ("yyyy/mm/dd", "yy/m/d", or month and day of the current year, in the
// order of the settings' short date format and with its separator).
bool TryStrToDate(const QString &text, TDateTime &value, const TFormatSettings &settings);
// Reads a time "h[:n[:s[.z]]]" with an optional AM/PM marker.
bool TryStrToTime(const QString &text, TDateTime &value, const TFormatSettings &settings);
// Reads a date, a time, or a date followed by a time.
bool TryStrToDateTime(const QString &text, TDateTime &value, const TFormatSettings &settings);
