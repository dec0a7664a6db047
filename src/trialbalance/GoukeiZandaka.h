#pragma once
// One period column of the total lines: account lines added into the total
// line of their code range, the higher totals by fixed formulas, and the
// composition ratio of every line against its section total.
#include "foundation/AccInfRec.h"
#include "trialbalance/BalanceCommon.h"

// A ratio outside -999.0..9999.0 %: 0 (medical) or the nearer bound (standard).
Currency LimitKouseiHi_Medical(Currency AValue);
Currency LimitKouseiHi_Standard(Currency AValue);

// Medical-corporation layout, period index AKikanNo (-32..19); business
// categories 2 and 4 place accounts by GROUPR1.
void CalcGoukeiZandaka_Medical(TBalanceRecs &ABalanceRec, int AKikanNo, int AJigyoKbn);

// Standard layout: adds onto what the total lines hold (each column once per
// filled array). ALine3340 gets the last account line of group "3340" (0
// none); ASagakuLine the line of the balancing figure when DATATYPE is not 1.
void CalcGoukeiZandaka_Standard(TBalanceRecs &ABalanceRec, int AKikanNo, const TACCINF &accInf, int &ALine3340,
                                int &ASagakuLine);
// Adds account line ALine into total line ATotal for period p.
void AddGoukeiZandaka_Standard(TBalanceRecs &ABalanceRec, int ATotal, int ALine, int p);
