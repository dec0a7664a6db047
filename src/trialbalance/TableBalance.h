#pragma once
// The trial balance computed from the balance tables of the open data set
// (opening balances and apportionment ratios of KAMOKU_SZ, monthly sums of
// KAMOKU_MS, tax sums of KAMOKU_TAX), and the prior years, budgets and
// results from KAKOZAN and KAMOKU_MS, for any facility and department scope.
// The common department "00" is apportioned by ratio on request.
//
// Every statement runs on the snapshot transaction of the context: started
// when it is inactive and then committed by the same call on normal
// completion only. Database and range errors pass to the caller.
#include "foundation/AccInfRec.h"
#include "foundation/BalanceRecs.h"
#include "trialbalance/BalanceCommon.h"

#include <QString>

namespace fb {
class Transaction;
}

// Where a computation reads: the snapshot transaction on the open data set
// and the company information of that data set.
struct TTableCalcContext {
    fb::Transaction &transaction;
    const TACCINF &accInf;
};

// DM->IBTransactionDATSS and AccInf; throws std::logic_error without a data module.
TTableCalcContext OpenDataSetTableContext();

// share(a, r) of an apportionment: amount times a percentage given as a
// currency value (33.33 % is 33.33), exact in 128-bit integers, rounded once
// to the ten-thousandth (ties to even), then cut to whole yen toward zero.
Currency TableShare(Currency amount, Currency percent);

// Creates (first) or adds into (not first) the lines of one scope; lines
// start after the total lines (51, or 61 for medical-corporation data).
// Returns the last line made (first) or found (not first).
int CalcSisanhyoByTable(TBalanceRecs &balance, TBalanceSortRecs &sort,
                        TCalcSisanhyoSettingRec setting, bool first,
                        const TTableCalcContext &ctx);
int CalcSisanhyoByTable(TBalanceRecs &balance, TBalanceSortRecs &sort,
                        TCalcSisanhyoSettingRec setting, bool first);

// Adds the past years, the months before the data set's start, the budgets
// and the results into existing lines; then folds short prior years into
// their settlement cell. Leaves the sort keys unchanged.
void CalcZenkiYosanByTable(TBalanceRecs &balance, TBalanceSortRecs &sort,
                           TCalcSisanhyoSettingRec setting, const TTableCalcContext &ctx);
void CalcZenkiYosanByTable(TBalanceRecs &balance, TBalanceSortRecs &sort,
                           TCalcSisanhyoSettingRec setting);

// Entries: one computation of the asked scope; with BumonHaifu 1 and
// BalanceType 6 the recomputed amounts are cleared and one pass per facility
// with departments and department of the asked group (facility-major) adds
// into the lines. All passes read one snapshot.
int GetSisanhyoByTable(TBalanceRecs &balance, TBalanceSortRecs &sort,
                       TCalcSisanhyoSettingRec setting, const TTableCalcContext &ctx);
int GetSisanhyoByTable(TBalanceRecs &balance, TBalanceSortRecs &sort,
                       TCalcSisanhyoSettingRec setting);
void GetZenkiByTable(TBalanceRecs &balance, TBalanceSortRecs &sort,
                     TCalcSisanhyoSettingRec setting, const TTableCalcContext &ctx);
void GetZenkiByTable(TBalanceRecs &balance, TBalanceSortRecs &sort,
                     TCalcSisanhyoSettingRec setting);
