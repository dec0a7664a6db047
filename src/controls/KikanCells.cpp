/*
 * Finds the cell a date belongs to and divides a panel's width among its cells. A failed month
 * calculation becomes an offset of -1, which the cell functions send to their last cell. Layout
 * and snapped width share the same margin and division, so a snapped width leaves no spare pixels.
 */
#include "controls/KikanCells.h"

#include "foundation/AccountingPeriod.h"

#include <algorithm>
#include <stdexcept>

bool KikanSimeValid(int sime)
{
    return (sime >= 1 && sime <= 28) || sime == SimeMonthEnd;
}

TDateTime KikanSimeDate(int n, int sime, TDateTime kishu)
{
    try {
        return GetSimeDate(n, sime, kishu);
    } catch (const std::exception &) {
        return kishu;
    }
}

int KikanMonthOffset(int sime, TDateTime kishu, TDateTime date)
{
    try {
        return GetSimeMonthDiff(sime, kishu, date);
    } catch (const std::exception &) {
        return -1;
    }
}

int KikanCell16(int sime, TDateTime kishu, TDateTime date)
{
    const int e = KikanMonthOffset(sime, kishu, date);
    if (e < 0 || e > 11)
        return 15;
    // One cell is skipped after every three months: offset 2 gives 2, 3 gives 4 and 11 gives 14.
    return e + e / 3;
}

int KikanCell12(int sime, TDateTime kishu, TDateTime date)
{
    const int e = KikanMonthOffset(sime, kishu, date);
    if (e < 0 || e > 11)
        return 11;
    return e;
}

QList<TKikanCellGeometry> KikanCellLayout(int panelWidth, int cellCount)
{
    QList<TKikanCellGeometry> cells;
    if (cellCount <= 0)
        return cells;
    // Width 242 with 12 cells gives w 19 and extra 6, so the first six cells are 20 wide and the
    // seventh starts at 124.
    const int w = std::max(0, (panelWidth - 8) / cellCount);
    int extra = std::max(0, panelWidth - cellCount * w - 8);
    int shift = 0;
    for (int j = 0; j < cellCount; ++j) {
        TKikanCellGeometry g;
        g.left = w * j + 4 + shift;
        g.width = w;
        if (extra > 0) {
            ++g.width;
            --extra;
            ++shift;
        }
        cells.append(g);
    }
    return cells;
}

int KikanSnappedWidth(int panelWidth, int cellCount)
{
    if (cellCount <= 0)
        return panelWidth;
    return std::max(0, (panelWidth - 8) / cellCount) * cellCount + 8;
}
