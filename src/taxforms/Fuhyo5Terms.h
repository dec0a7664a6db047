#pragma once
// The steps of attached form 5 (simplified method) that the current forms
// and the 2014 forms compute alike: the business-type lines of a rate
// column, the working sum of the rate columns with the shares, the column
// formulas, the simplified procedure, the choice among the candidates and the
// business-type table of the return. Both generations keep their columns in
// TFuhyou5_H260401; which columns a step covers is the caller's.
//
// Shares are cut to one decimal and the 75 % tests are decided exactly, so a
// share a hair below 75 % never qualifies.
#include "tax/TaxRunContext.h"

#include <array>
#include <initializer_list>
#include <span>

namespace Fuhyo5Terms {

using F5 = TFuhyou5_H260401;
using Field = Currency F5::*;

// Index 0 is the total field, 1..6 the business types (Wariai has no total).
extern const std::array<Field, 7> Uriage;
extern const std::array<Field, 7> Zettai;
extern const std::array<Field, 7> Wariai;
extern const std::array<Field, 7> Zeigaku;
extern const std::array<Field, 7> Mae;

inline Currency &at(F5 &col, const std::array<Field, 7> &fields, int k)
{
    return col.*fields[static_cast<std::size_t>(k)];
}
inline Currency at(const F5 &col, const std::array<Field, 7> &fields, int k)
{
    return col.*fields[static_cast<std::size_t>(k)];
}

struct TypePair {
    int j;
    int k;
    Field field;
};
// The fifteen pairs in the order of the form, which is the order of the choice.
extern const std::array<TypePair, 15> Pairs;

// Deemed purchase rate of a business type as a fraction; 0 for "none".
Currency DeemedRate(const TTAXPAR &tp, int type);

// The general formula, the one-type rule and the pairs: cleared, summed.
void ClearDeductionLines(F5 &col);
void AddDeductionLines(F5 &to, const F5 &from);

// Sales, sales returns and tax of business types 1..6 in rate column c (the
// hand-written mode keeps the entered sales); the tax before and after its
// floor at zero.
void ComputeBusinessTypes(const TTAXPAR &tp, int c, F5 &col);
// Line 4 of a rate column from lines 1 to 3, the absolute sales by type and
// the sums of the absolute sales, of the tax and of the tax before its floor.
void SettleRateColumn(F5 &col);
// The working column: the sums of the rate columns, the sales floored, the
// shares cut to one decimal (at most 100.0) and the taxes by type taken
// before their floor, so that the returns of one rate offset another.
void SumWorkColumn(F5 &work, std::span<const F5> rateColumns);
// Each tax by type floored at zero and line 13 their sum.
void FloorTaxes(F5 &col);

// Whether a column may use the simplified procedure: no tax on collected bad
// debts and, with sales returns, no negative tax of a business type.
bool KanbenAllowed(const F5 &col);
// Whether every rate column has no collected bad debts and no negative tax.
bool KanbenAllowedForAll(std::span<const F5> rateColumns);

// The business types present in the working column (absolute sales not 0);
// only receives the last of them.
int CountTypesWithSales(const F5 &work, int &only);

// Lines 5 and 20 to 36 of a column from its line 4, with the single type,
// the shares and the pairs decided on the working column.
void ComputeDeductionLines(const TTAXPAR &tp, F5 &col, F5 &work);
// The simplified procedure where it is switched on and allowed: line 20 and
// the qualifying pairs without the factor of line 4; the pairs qualify on
// the figures of shares. Sets KanbenKeisanKbn.
void ComputeKanbenLines(TTAXPAR &tp, F5 &col, const F5 &shares);
// Line 5 and, without a single type, lines 20 to 36 of col as the sums of
// the rate columns.
void SumDeductionLines(F5 &col, std::span<const F5> rateColumns);

// The choice among line 20 and the special rules: each candidate summed over
// summed, a later candidate winning only when strictly greater; line 37 of
// every column takes the winner; line 5 is cleared and, with two business
// types or fewer, the pair lines too. Sets TOKUREI, TokureiSyurui, KANKEISAN.
void ChooseDeduction(TTAXPAR &tp, std::span<F5> columns, std::initializer_list<const F5 *> summed,
                     int typesWithSales);

// The business-type table of the return (lines 36 to 48) from the total
// column: thousands of yen rounded, the shares, or the single type at 100 %.
void PostJigyoKubunTable(TSinkokusyo &s, const F5 &total);

} // namespace Fuhyo5Terms
