#pragma once
// Checked indexing of the trial-balance work arrays and the debit-side test of
// a line's DAC, shared by the computations of this folder.
#include "trialbalance/BalanceCommon.h"

#include <stdexcept>
#include <string>

// The line at index i; an index outside the array throws std::out_of_range.
inline TBALANCE &lineAt(TBalanceRecs &lines, int i)
{
    if (i < 0 || i >= lines.size())
        throw std::out_of_range("trial-balance line " + std::to_string(i) + " outside 0.."
                                + std::to_string(lines.size() - 1));
    return lines[i];
}

// The sort key at index i; an index outside the array throws std::out_of_range.
inline TQSORT &keyAt(TBalanceSortRecs &sort, int i)
{
    if (i < 0 || i >= sort.size())
        throw std::out_of_range("sort key " + std::to_string(i) + " outside 0.." + std::to_string(sort.size() - 1));
    return sort[i];
}

// DAC 1 and 4 are kept on the debit side.
inline bool debitSide(int dac)
{
    return dac == 1 || dac == 4;
}
