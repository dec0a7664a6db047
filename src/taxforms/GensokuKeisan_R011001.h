#pragma once
// The general-method return of the current forms: attached form 1 per rate
// column (TTaxRunContext::Fuhyou1_R011001, with attached form 2 computed
// first in each column pass), the per-rate summary FuhyouSyuukei_R011001 and
// the lines of the return.
#include "tax/TaxRunContext.h"

// The whole general-method calculation: attached forms 2 and 1 for the
// old-rate subtotal and the total, the two-tenths special rule and the tail
// of the return.
bool KeisanGensoku_R011001(TTaxRunContext &ctx);
// Attached form 1 for column a (-3 first, then -1); the total column posts
// the summary and return lines 1 to 9 and 17 to 20.
bool KeisanFuhyo1(TTaxRunContext &ctx, int a);
// Clears column a and sums the single-rate columns into it.
void SumFuhyo1Column(TTaxRunContext &ctx, int a);
// Whether the old-rate subtotal holds any amount in lines 1 to 13.
bool HasOldRateFuhyo1(const TTaxRunContext &ctx);
// Whether specific taxable purchases are declared (general method, ratio
// below 95 %).
bool HasTokuteiKazeiSiire(const TTaxRunContext &ctx, int mode);
