#pragma once
// The budget figures of the profit-and-loss total lines for one budget period
// (YOSAN, the three PROYOSAN series and PROJISSEKI of period p): account lines
// added into their total lines by code, the higher totals by fixed formulas.
// The totals are added onto what the lines hold, so each period is built once
// per filled array. A line or period outside the arrays throws
// std::out_of_range before anything is written there.
#include "trialbalance/BalanceCommon.h"

// Medical-corporation layout: the code windows of total lines 1 to 53 by
// GROUPM1; each total line takes the DAC of the last account of its window.
void CalcGoukeiYosan_Medical(TBalanceRecs &ABalanceRec, int AKikanNo);
// Standard layout: the profit-and-loss code ranges by GROUPM2; total lines
// keep their DAC.
void CalcGoukeiYosan_Standard(TBalanceRecs &ABalanceRec, int AKikanNo);
void AddGoukeiYosan_Standard(TBalanceRecs &ABalanceRec, int ATotal, int ALine, int AKikanNo);
