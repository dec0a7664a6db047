#pragma once
// The simplified-method return of the oldest forms (3 % and 5 % columns):
// attached form 4 (Fuhyou4), attached form 5 (Fuhyou5, column C the total,
// column B the 5 % part) and the return lines with the business-type table.
#include "tax/TaxRunContext.h"

// Attached form 4 and return lines 1 to 9, 15, 17 and 18; runs attached form 5.
bool KeisanFUHYOU4(TTaxRunContext &ctx);
// Attached form 5 (runs KeisanFUHYOU5Goukei).
bool KeisanFUHYOU5(TTaxRunContext &ctx);
// Column C of attached form 5, the business-type table of the return and
// the choice of the deduction; runs column B and the simplified procedure.
bool KeisanFUHYOU5Goukei(TTaxRunContext &ctx);
// Column B of attached form 5 (the 5 % part).
void KeisanFUHYOU5B(TTaxRunContext &ctx);
// The simplified procedure: the deductions without the base-tax factor.
void KeisanFUHYOU5Kanben(TTaxRunContext &ctx);
// The whole calculation: attached form 4, then return lines 10 to 26 and
// the rate breakdown.
bool KeisanKani(TTaxRunContext &ctx);
