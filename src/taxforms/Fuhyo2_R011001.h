#pragma once
// Attached form 2 of the general method (current forms): the taxable-sales
// ratio and the deductible purchase tax by full deduction, individual
// correspondence or proportional allocation, per rate column of
// TTaxRunContext::Fuhyou2_R011001.
//
// The ratio is the share of taxable transfers in all transfers in percent,
// cut (not rounded) to one decimal, computed exactly: 94.99999 % is 94.9 and
// stays below the 95 % line that allows full deduction.
#include "platform/rtl/Currency.h"
#include "tax/TaxRunContext.h"

#include <QString>

inline constexpr Currency KazeiUriageWariai95 = Currency::fromUnits(95);
inline const QString KoujyoTextZengaku = QStringLiteral("全額控除");
inline const QString KoujyoTextHirei = QStringLiteral("比例配分");
inline const QString KoujyoTextKobetu = QStringLiteral("個別対応");

// Computes column a (-3 old-rate subtotal, then -1 total); after the total
// also posts the ratio's numerator and denominator to return lines 15, 16.
bool KeisanFuhyo2(TTaxRunContext &ctx, int a);
// The computation of column a and of the single-rate columns it sums.
bool KeisanFuhyo2Main(TTaxRunContext &ctx, int a);
// Zeroes every amount of column a; in hand-written mode the entered exempt
// sales, non-taxable exports and non-taxable sales stay.
void ClearFuhyo2Column(TTaxRunContext &ctx, int a);
// Sums the purchase lines of the single-rate columns into column a.
void SumFuhyo2Siire(TTaxRunContext &ctx, int a);
