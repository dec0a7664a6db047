#pragma once
// Widget-free arithmetic of the period panels: which cell a date falls in, the
// caption of a month cell, and how the cells share the panel's width.
#include "platform/rtl/DateTime.h"

#include <QList>

// True for a closing day the panels accept: 1..28 or 99 (month end).
bool KikanSimeValid(int sime);

// Closing date of fiscal month n (0-based) of the fiscal year starting at kishu.
// A closing day that is not valid gives kishu itself; so does a date outside the
// calendar.
TDateTime KikanSimeDate(int n, int sime, TDateTime kishu);

// Calendar months from the closing of fiscal month 0 to the closing that ends the
// fiscal month of date; -1 for a date the calendar cannot step through.
int KikanMonthOffset(int sime, TDateTime kishu, TDateTime date);

// Sixteen-cell index of a date: month offset e in 0..11 -> e + e / 3, anything else 15.
int KikanCell16(int sime, TDateTime kishu, TDateTime date);

// Twelve-cell index of a date: the month offset, 11 when outside 0..11.
int KikanCell12(int sime, TDateTime kishu, TDateTime date);

// Cell geometry in a panel of the given size: cells start at x 4, top 3, height
// height - 6; each is trunc((width - 8) / n) wide, the remainder going one pixel
// at a time to the first cells.
struct TKikanCellGeometry {
    int left = 0;
    int width = 0;
};
QList<TKikanCellGeometry> KikanCellLayout(int panelWidth, int cellCount);

// Width at which every cell is equally wide: trunc((width - 8) / n) * n + 8.
int KikanSnappedWidth(int panelWidth, int cellCount);
