#pragma once
// The head of total lines of a work array, copied from the data set's table
// ACCTOTALNAME: codes, names and, for the totals the form kind shows, their
// sort keys.
#include "trialbalance/SisanhyoRows.h"

// Medical-corporation layout: the rows of one business category (1, 2, 4, 8;
// any other value the rows of bit 16). AKessanKbn is the form kind compared
// with KESKUBUN (2 also hides line 1); AClearExtra empties lines 46 to 53.
// A row whose ARRAYNUM lies outside the arrays fails the read
// (ESisanhyoReadError naming the row).
void ReadTotalLines_Medical(TBalanceRecs &ABal, TBalanceSortRecs &ASort, TSisanhyoRunner &runner,
                            int AJigyoKbn, int AKessanKbn, bool AClearExtra, bool zaidanHojin, bool kikinAri);

// Standard layout, on the read's arrays with its form kind (yousikiKbn) and
// scope (balanceType: 10 and 30 use the settlement texts). ABumonCheck hides
// the balance-sheet totals of a data set that keeps departments.
void ReadTotalLines_Standard(TSisanhyoReadContext &ctx, bool ABumonCheck);
