#pragma once
// Attached form 5 of the simplified method, 2014 forms (generations 1 to 3):
// the deductible purchase tax deemed from the tax on the sales of each
// business type in the 3 %, 5 % and 8 % columns and in total, by the general
// formula, the one-type and the two-type 75 % rules, and the choice among
// them. Works on TTaxRunContext::Fuhyou5_H260401; column -2 is the working
// sum of the rate columns, -1 the total column of the form. Lines 1 to 3 of
// the rate columns are the caller's.
#include "tax/TaxRunContext.h"

// The whole form in one call; always true.
bool KeisanFuhyo5_H260401(TTaxRunContext &ctx);
// Lines 5 and 20 to 36 of one column by the formulas on its line 4.
void KeisanFuhyo5Koujyo_H260401(TTaxRunContext &ctx, int column);
// The simplified procedure for one column where it is switched on and allowed.
void KeisanFuhyo5Kanben_H260401(TTaxRunContext &ctx, int column);
// Whether a column may use the simplified procedure; -2 asks for the three
// rate columns together.
bool IsFuhyo5Kanben_H260401(const TTaxRunContext &ctx, int column);
