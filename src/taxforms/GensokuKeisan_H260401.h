#pragma once
// The general-method return of the 2014 forms (generations 1 to 3, with
// 3 %, 5 % and 8 % columns): attached form 2 (Fuhyou2_H260401), attached
// form 1 (Fuhyou1_H260401), the return lines with their rate breakdown and,
// for generation 3, the specific-purchase flag and FuhyouSyuukei_H260401.
// Each routine runs the one below it first.
#include "tax/TaxRunContext.h"

// Attached form 2 and lines 3 and 4 of attached form 1.
bool KeisanFuhyou2Main_H260401(TTaxRunContext &ctx);
// ... then return lines 15 and 16.
bool KeisanFuhyou2_H260401(TTaxRunContext &ctx);
// ... then attached form 1, return lines 1 to 9 and 17 to 20, the rate
// breakdown, KeikaSotiKbn and the generation-3 summary.
bool KeisanFuhyou1_H260401(TTaxRunContext &ctx);
// The whole calculation: the above, then return lines 10 to 14, 18 and 21 to 26.
bool KeisanGensoku_H260401(TTaxRunContext &ctx);
// Whether specific taxable purchases are declared (general method, a column
// holding them, ratio below 95 %).
bool IsTokuteiKazeiSiireAri(const TTaxRunContext &ctx);
