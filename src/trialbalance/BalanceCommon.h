#pragma once
// Routines every trial-balance computation shares: the work-array size of the
// open data set's layout, the clearing of work arrays, the ratio as a rounded
// percentage and the sixteen-cell to month-count table.
#include "foundation/AccInfRec.h"
#include "foundation/BalanceRecs.h"
#include "foundation/RangeArray.h"
#include "platform/rtl/Currency.h"

#include <QList>
#include <QString>

using TBalanceRecs = QList<TBALANCE>;
using TBalanceSortRecs = QList<TQSORT>;

// Work-array capacity by layout.
inline constexpr int BalanceRecMaxMedical = 700;
inline constexpr int BalanceRecMaxStandard = 500;

// The sort key of a line that is not shown: "ﾟ" (U+FF9F) sorts after every
// key made of digits and letters.
inline const QString BalanceHiddenSortKey = QStringLiteral("\uFF9F");

// Month count of a zero-based sixteen-cell index: a quarter cell and the
// settlement cell give the count of the month cell before them. An index
// outside 0..15 throws std::out_of_range.
extern const TRangeArray<int, 0, 15> MNum16To12;

// 700 lines for the medical-corporation layout, 500 otherwise.
int GetBalanceRecMax(const TACCINF &accInf);
int GetBalanceRecMax(); // of the open data set (AccInf)

// Empties the identifying texts, codes and every amount of one line; the
// fields that the readers never fill again (report lines, class settings,
// the breakdown, the comparison amounts, REFER) are kept.
void ClearBalanceRec(TBALANCE &line);

// Clears every line and points sort key i at line i with the hidden key.
// A sort array shorter than the line array throws std::out_of_range.
void ClearBalanceRecs(TBalanceRecs &lines, TBalanceSortRecs &sort);

// The ratio as a percentage with one decimal, half away from zero
// (0.12355 gives 12.4, -0.0005 gives -0.1). A ratio whose percentage does
// not fit a currency amount throws std::range_error.
Currency CalcHirituPercent(double ratio);
// The share of part in whole as a percentage with one decimal: the exact
// quotient times 1000 rounded once half away from zero, in tenths. A whole of
// zero gives 0; a percentage beyond what a currency amount holds saturates at
// the largest amount of its sign, so that a limit applied to it holds.
Currency CalcHirituPercent(Currency part, Currency whole);
