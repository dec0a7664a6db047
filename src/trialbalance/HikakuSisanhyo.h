#pragma once
// The comparison trial balance: the current year of a scope read into the
// work array, then the prior year, the year before last, the openings and the
// budgets of the same scope from the data set's procedures (or, for scope 6,
// from the balance tables), and the total lines of every period column and
// budget period.
//
// A current-year read that fails (already reported by the read) ends the
// comparison with false and reads nothing more. Combinations of layout and
// scope without a statement read nothing. Every code is a bound parameter.
// Database and range errors after the current-year read pass to the caller
// once the snapshot transaction has been committed; the array keeps what was
// filled until then.
#include "trialbalance/SisanhyoRead.h"

bool GetHikakuSisanhyo_Medical(TBalanceRecs &ABalanceRec, TBalanceSortRecs &ASortRec, const QString &ASCODE,
                               const QString &ABCODE, int AZeiKbn, int ABalanceType, int APaperKbn, int AHaifu,
                               int AJigyoKbn, int AYousikiKbn, int AZenkiZeiAtukai, TSisanhyoReadEnv &env);
bool GetHikakuSisanhyo_Standard(TBalanceRecs &ABalanceRec, TBalanceSortRecs &ASortRec, const QString &ASCODE,
                                const QString &ABCODE, int AZeiKbn, int ABalanceType, int APaperKbn, int AHaifu,
                                int AHikakuYousiki, TSisanhyoReadEnv &env);

// The same on the open data set.
bool GetHikakuSisanhyo_Medical(TBalanceRecs &ABalanceRec, TBalanceSortRecs &ASortRec, const QString &ASCODE,
                               const QString &ABCODE, int AZeiKbn, int ABalanceType, int APaperKbn, int AHaifu,
                               int AJigyoKbn, int AYousikiKbn, int AZenkiZeiAtukai);
bool GetHikakuSisanhyo_Standard(TBalanceRecs &ABalanceRec, TBalanceSortRecs &ASortRec, const QString &ASCODE,
                                const QString &ABCODE, int AZeiKbn, int ABalanceType, int APaperKbn, int AHaifu,
                                int AHikakuYousiki);

// The openings of the fixed total lines (TOUKI_KISHU, then KAISIZAN_A[0..2]).
void CalcHikakuKisyu_Medical(TBalanceRecs &ABalanceRec);
void CalcHikakuKisyu_Standard(TBalanceRecs &ABalanceRec, int ALine3340, int ASagakuLine, const TACCINF &acc);
