/*
 * Supplies the groundwork of the trial-balance computations: the line count a work array needs,
 * the emptying of lines and their sort keys, a month-count table, and percentages rounded to one
 * decimal. Emptying matters because total lines are partly built by adding onto what they already
 * hold. The two percentage routines both round half away from zero but treat overflow differently:
 * the one on a double throws, the one on two amounts stays in integers and saturates.
 */
#include "trialbalance/BalanceCommon.h"

#include "foundation/GlobalRecords.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

TRangeArray<int, 0, 15> makeMonthCounts()
{
    // Cells 3, 7, 11 and 15 repeat the count of the cell before them: index 2 and index 3 both
    // give 3, and index 4 goes on with 4.
    constexpr int counts[16] = {1, 2, 3, 3, 4, 5, 6, 6, 7, 8, 9, 9, 10, 11, 12, 12};
    TRangeArray<int, 0, 15> table;
    for (int i = 0; i < 16; ++i)
        table[i] = counts[i];
    return table;
}

} // namespace

const TRangeArray<int, 0, 15> MNum16To12 = makeMonthCounts();

int GetBalanceRecMax(const TACCINF &accInf)
{
    return accInf.ZaimuDataType == vqztJorvaKesh ? BalanceRecMaxMedical : BalanceRecMaxStandard;
}

int GetBalanceRecMax()
{
    return GetBalanceRecMax(AccInf);
}

void ClearBalanceRec(TBALANCE &line)
{
    TSISREC &s = line.SISETU;
    s.SCODE.clear();
    s.SNAME.clear();
    s.BUMEX = 0;

    TBUMREC &b = line.BUMON;
    b.BCODE.clear();
    b.BNAME.clear();
    b.HAIBUNRITU.clear();

    TKMKREC &k = line.KAMOKU;
    k.KCODE.clear();
    k.USERCODE.clear();
    k.GROUPM1.clear();
    k.GROUPM2.clear();
    k.GROUPR1.clear();
    k.GROUPR2.clear();
    k.KKANA.clear();
    k.KNAME.clear();
    k.HOJOSW.clear();
    k.BPFLG.clear();
    k.KEIHKUBU.clear();
    k.REC = 0;
    k.USE = 0;
    k.BLDAC = 0;
    k.DAC = 0;
    k.DELFLG = 0;
    k.TAX_LCODE = 0;
    k.TAX_RCODE = 0;
    k.TAX_NUM = 0;
    k.FUN_LCODE = 0;
    k.FUN_RCODE = 0;
    k.EXT1_KS = 0;
    k.EXT1_A4 = 0;
    k.EXT1_A3 = 0;
    k.USEDEF = 0;

    THOJREC &h = line.HOJO;
    h.KCODE.clear();
    h.HCODE.clear();
    h.HKANA.clear();
    h.HNAME.clear();
    h.REC = 0;
    h.TAX_LCODE = 0;
    h.TAX_RCODE = 0;

    line.KAISIZAN = Currency();
    line.KKousei = Currency();
    line.HOJONUM = 0;
    line.WFLG = 0;
    line.WNUM1 = Currency();
    line.WNUM2 = Currency();
    line.WNUM3 = Currency();
    line.WNUM4 = Currency();
    line.WNUM5 = Currency();
    line.TOUKI_KISHU = Currency();
    line.KAISIZAN_A.clear();
    line.KARSUM.clear();
    line.KASSUM.clear();
    line.EZANDAKA.clear();
    line.TZANDAKA.clear();
    line.KOUSEI.clear();
    line.YOSAN.clear();
    line.YKOUSEI.clear();
    for (TCellAmounts &series : line.PROYOSAN)
        series.clear();
    line.PROJISSEKI.clear();
    line.PROJISSEKIKBN.clear();
}

void ClearBalanceRecs(TBalanceRecs &lines, TBalanceSortRecs &sort)
{
    // Tested before the loop, so a throw leaves both arrays as they were. A longer sort array is
    // accepted, and its surplus entries keep their old keys.
    if (sort.size() < lines.size())
        throw std::out_of_range("sort-key array of " + std::to_string(sort.size())
                                + " entries is shorter than the " + std::to_string(lines.size())
                                + " trial-balance lines");
    for (qsizetype i = 0; i < lines.size(); ++i) {
        ClearBalanceRec(lines[i]);
        sort[i].Key = BalanceHiddenSortKey;
        // Rec keeps the line number, so an entry still leads back to its line after the keys have
        // been sorted.
        sort[i].Rec = static_cast<int>(i);
    }
}

Currency CalcHirituPercent(double ratio)
{
    // Extended precision as the percentage was always computed; the result
    // is a whole number of tenths of a percent.
    const long double scaled = static_cast<long double>(ratio) * 1000.0L;
    // Half a unit is pushed away from zero here and the truncation below drops the rest: 0.12355
    // becomes 123.55, then 124.05, then 124 tenths.
    const long double shifted = ratio >= 0 ? scaled + 0.5L : scaled - 0.5L;
    // The range is tested before the cast, because converting a floating value that does not fit
    // 64 bits is undefined. NaN and infinity are caught by the same test.
    constexpr long double limit = static_cast<long double>(std::numeric_limits<std::int64_t>::max() / 1000);
    if (!std::isfinite(shifted) || std::fabs(shifted) >= limit)
        throw std::range_error("ratio " + std::to_string(ratio) + " has no percentage amount");
    const auto tenths = static_cast<std::int64_t>(std::trunc(shifted));
    return Currency::fromRaw(tenths * (Currency::Scale / 10));
}

Currency CalcHirituPercent(Currency part, Currency whole)
{
    if (whole.isZero())
        return Currency();
    // The product is formed in 128 bits, since a raw amount times 1000 can exceed 64. The raw
    // scale of both amounts cancels out in the division.
    const __int128 num = static_cast<__int128>(part.raw()) * 1000;
    const __int128 den = whole.raw();
    __int128 q = num / den;
    const __int128 r = num % den;
    const __int128 ar = r < 0 ? -r : r;
    const __int128 ad = den < 0 ? -den : den;
    // Doubling the remainder finds a half without fractions: 2 of 3 gives 666 with a remainder
    // above half, so 667, or 66.7 %. The direction comes from the operands' signs because q may be
    // 0 and carry none: -1 of 2000 gives -0.1 %.
    if (ar * 2 >= ad)
        q += (num < 0) != (den < 0) ? -1 : 1;
    // The largest count of tenths whose raw amount still fits 64 bits, so the multiplication at
    // the end cannot overflow.
    constexpr __int128 limit = std::numeric_limits<std::int64_t>::max() / (Currency::Scale / 10);
    if (q > limit)
        q = limit;
    if (q < -limit)
        q = -limit;
    return Currency::fromRaw(static_cast<std::int64_t>(q) * (Currency::Scale / 10));
}
