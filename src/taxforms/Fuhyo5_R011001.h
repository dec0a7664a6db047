#pragma once
// Attached form 5 of the simplified method (current forms): the deductible
// purchase tax deemed from the tax on the sales of each business type, by
// the general formula, by the rule for one business type of 75 % or more
// and by the rule for each pair of business types of 75 % or more together,
// and the choice among them (a later candidate wins only when strictly
// greater). Works on TTaxRunContext::Fuhyou5_R011001; column -2 is the
// working sum of the single-rate columns of the call.
//
// Shares are cut to one decimal and the 75 % tests are decided exactly, so a
// share a hair below 75 % never qualifies.
#include "tax/TaxRunContext.h"

// Runs the computation for column -3 or -1; after the total column it also
// posts the deductible purchase tax to attached form 4 and the business-type
// table of the return (lines 36 to 48).
bool KeisanFuhyo5(TTaxRunContext &ctx, int column);
bool KeisanFuhyo5Main(TTaxRunContext &ctx, int column);

// The amounts of one column by the formulas on its base tax, with the shares
// of working column -2.
void KeisanFuhyo5Koujyo(TTaxRunContext &ctx, int column);
// The simplified formula (without the base-tax factor) where it is allowed.
void KeisanFuhyo5Kanben(TTaxRunContext &ctx, int column, bool fromTotal);
// Whether a column may use the simplified formula.
bool IsFuhyo5Kanben(const TTaxRunContext &ctx, int column);
void ClearFuhyo5Column(TTaxRunContext &ctx, int column);
// Sums the amounts of the single-rate columns 0..last (0..2 for column -3).
void SumFuhyo5Koujyo(TTaxRunContext &ctx, int column, int last);
