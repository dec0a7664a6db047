#pragma once
// Rules of the western date edit (year/month/day with four or two year digits):
// reading the masked text, writing it, and spinning one part with the arrow keys.
#include <QDate>
#include <QString>

#include <optional>

enum TDateFmt { YYYY, YY };
enum TSelPnt { Year, Month, Day };

// Where the parts start and end in the text: YYYY 0-4, 5-7, 8-10; YY 0-2, 3-5, 6-8.
struct TDatePartPos {
    int ys, ye, ms, me, ds, de;
};
TDatePartPos DatePartPositions(TDateFmt fmt);

// The text: "%4d/%.2d/%.2d", or "%.2d/%.2d/%.2d" with the year modulo 100.
QString DateEditText(const QDate &date, TDateFmt fmt);
// The same after a failed read ("%4.4d/%2.2d/%2.2d" or "%2.2d/%2.2d/%2.2d").
QString DateEditErrorText(const QDate &date, TDateFmt fmt);

// Reads the text: each part trimmed; a part that is no number counts as 0 for the
// year, 4 for the month and 1 for the day; YY years below 51 are 20xx, the others
// 19xx. An impossible date answers nothing.
std::optional<QDate> DateEditParse(const QString &text, TDateFmt fmt);

// The part that holds a character position.
TSelPnt DatePartAt(int position, TDateFmt fmt);

// One spin step of a part (year: 12 months, month: 1 month, day: 1 day; the day is
// kept within the target month). Nothing when the result leaves [minDate, maxDate].
std::optional<QDate> DateEditSpin(const QDate &date, TSelPnt part, int step, const QDate &minDate,
                                  const QDate &maxDate);
