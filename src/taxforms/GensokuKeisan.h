#pragma once
// The general-method return of the oldest forms (3 % and 5 % columns):
// attached form 2-2 (Fuhyou22), attached form 1 (Fuhyou1) and the return
// lines with their rate breakdown. Each routine runs the one below it first.
#include "tax/TaxRunContext.h"

// Attached form 2-2, columns A (3 %) and B (5 %), and lines 3 and 4 of
// attached form 1 in those columns.
bool KeisanFUHYOU22(TTaxRunContext &ctx);
// ... then column C, the method text and return lines 15 and 16.
bool KeisanFUHYOU22Goukei(TTaxRunContext &ctx);
// ... then attached form 1 and return lines 1 to 9, 17 and 18.
bool KeisanFUHYOU1(TTaxRunContext &ctx);
// The whole calculation: the above, then return lines 10 to 14, 18 to 26
// and the rate breakdown.
bool KeisanGensoku(TTaxRunContext &ctx);
