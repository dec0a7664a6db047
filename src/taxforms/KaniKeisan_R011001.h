#pragma once
// The simplified-method return of the current forms: attached form 4 per
// rate column (TTaxRunContext::Fuhyou4_R011001), the hand-over to attached
// form 5 for the deductible purchase tax, the per-rate summary and the lines
// of the return.
#include "tax/TaxRunContext.h"

// The whole simplified-method calculation.
bool KeisanKani_R011001(TTaxRunContext &ctx);
// Attached form 4 (and 5) for column a (-3 first, then -1).
bool KeisanFuhyo4(TTaxRunContext &ctx, int a);
void ClearFuhyo4Column(TTaxRunContext &ctx, int a);
// Sums lines 7 to 15 of the single-rate columns into column a (or, when the
// total is computed by the formulas, settles it on its own lines).
void SumFuhyo4Column(TTaxRunContext &ctx, int a);
// Whether the old-rate subtotal holds any amount in lines 1 to 13.
bool HasOldRateFuhyo4(const TTaxRunContext &ctx);
