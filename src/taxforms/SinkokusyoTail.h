#pragma once
// What both drivers of the current forms do after their attached forms: the
// two-tenths special rule and the tail of the return (interim payments,
// local tax, amended and interim returns).
#include "tax/TaxRunContext.h"
#include "taxforms/TaxFormTerms.h"

// The two-tenths special rule is in force (forms of 2023-10-01, flag set).
bool IsNiwariTokurei(const TTAXPAR &taxPar);

// Under the two-tenths special rule: with old-rate transactions the
// simplified forms are recomputed with an 80 % deemed rate for business
// type 2; without them attached form 6 rewrites the return.
void KeisanNiwariTokurei(TTaxRunContext &ctx);

// Lines 10 to 26 of the return. The simplified method also sets line 16 to
// the base period's taxable sales and, under the two-tenths rule, clears the
// business-type table (lines 36 to 47) instead of line 16.
void KeisanSinkokusyoTail(TTaxRunContext &ctx, bool kani);

// Lines 10 to 14 and 16 to 26 of the return of the forms before the current
// ones (generations 0 to 3): the oldest forms work out the local tax here as
// a quarter of its base, and an amended return is the hand-written one
// named "修正". The simplified method also sets line 16.
void KeisanOldSinkokusyoTail(TTaxRunContext &ctx, bool kani);

// The rate breakdown of the oldest forms' return from attached form 1 or 4,
// whose columns A (3 %) and B (5 %) stand side by side.
template <class F>
void PostRateBreakdown0(TSinkokusyo &s, const F &f)
{
    s._KazeiHyoujungaku4 = MulDivTrunc(f._KazeiHyoujungakuB, 1, 1000);
    s._KazeiHyoujungaku3 = MulDivTrunc(f._KazeiHyoujungakuA, 1, 1000);
    s._Syohizeigaku4 = f._SyohizeigakuB;
    s._Syohizeigaku3 = f._SyohizeigakuA;
}
