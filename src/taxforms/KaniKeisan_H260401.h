#pragma once
// The simplified-method return of the 2014 forms (generations 1 to 3, with
// 3 %, 5 % and 8 % columns): attached form 4 (Fuhyou4_H260401), the
// hand-over to attached form 5 (Fuhyou5_H260401) and back, and the lines of
// the return with their rate breakdown and business-type table. Each routine
// runs the one below it.
#include "tax/TaxRunContext.h"

// Attached form 5, then its deduction into line 4 of attached form 4 and its
// business-type figures into the return.
bool KeisanFuhyou5Kekka_H260401(TTaxRunContext &ctx);
// Attached form 4, return lines 1 to 9, 15 and 17 to 20, the rate breakdown
// and KeikaSotiKbn.
bool KeisanFuhyou4_H260401(TTaxRunContext &ctx);
// The whole calculation: the above, then return lines 10 to 14, 16, 18 and
// 21 to 26.
bool KeisanKani_H260401(TTaxRunContext &ctx);
