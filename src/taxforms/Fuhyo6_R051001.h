#pragma once
// Attached form 6 of the two-tenths special rule: a small business deducts
// 80 % of the tax on its sales. Computed per rate column
// (TTaxRunContext::Fuhyou6_R051001); the total column rewrites return lines
// 1 to 9 and 17 to 20 and the per-rate summary.
#include "tax/TaxRunContext.h"

// Column a is -1 from both drivers.
bool KeisanFuhyo6(TTaxRunContext &ctx, int a);
void ClearFuhyo6Column(TTaxRunContext &ctx, int a);
// Sums lines 1 to 8 of the single-rate columns into column a; the total
// column settles lines 6 and 7 on its own sums.
void SumFuhyo6Column(TTaxRunContext &ctx, int a);
