/*
 * Fills the sales, shares and deductible tax by business type for three rate columns, a working
 * sum and a total, all held in the run context. The rate columns are settled first and summed into
 * column -2, which must be ready before any deduction is computed because the deductions of
 * columns 0 to 2 draw on it. The total starts as a copy of that sum and is then either kept or
 * recomputed from its own figures, depending on a mode in the tax parameters. Flooring comes last.
 */
#include "taxforms/Fuhyo5_H260401.h"

#include "taxforms/Fuhyo5Terms.h"
#include "taxforms/TaxFormTerms.h"

#include <span>

using namespace Fuhyo5Terms;

namespace {

std::span<const F5> rateColumns(const TFuhyou5Columns_H260401 &f5)
{
    // Relies on columns 0, 1 and 2 lying next to each other in memory, since the span starts at
    // column 0 and runs on for three.
    return {&f5[0], 3};
}

} // namespace

bool IsFuhyo5Kanben_H260401(const TTaxRunContext &ctx, int column)
{
    const auto &f5 = ctx.Fuhyou5_H260401;
    if ((column >= 0 && column <= 2) || column == -1)
        return KanbenAllowed(f5[column]);
    if (column == -2)
        return KanbenAllowedForAll(rateColumns(f5));
    return true;
}

void KeisanFuhyo5Koujyo_H260401(TTaxRunContext &ctx, int column)
{
    auto &f5 = ctx.Fuhyou5_H260401;
    ComputeDeductionLines(ctx.TaxPar, f5[column], f5[-2]);
}

void KeisanFuhyo5Kanben_H260401(TTaxRunContext &ctx, int column)
{
    auto &f5 = ctx.Fuhyou5_H260401;
    // The total column supplies its own shares; a rate column borrows those of the working sum.
    ComputeKanbenLines(ctx.TaxPar, f5[column], f5[column == -1 ? -1 : -2]);
}

bool KeisanFuhyo5_H260401(TTaxRunContext &ctx)
{
    TTAXPAR &tp = ctx.TaxPar;
    auto &f5 = ctx.Fuhyou5_H260401;
    tp.TOKUREI = false;
    tp.TokureiSyurui = 0;

    // Line 6 here is the sum of the business types, in either mode.
    for (int c = 0; c <= 2; ++c) {
        F5 &col = f5[c];
        ComputeBusinessTypes(tp, c, col);
        Currency sales;
        for (int k = 1; k <= 6; ++k)
            sales += at(col, Uriage, k);
        col._KazeiUriageGokei = sales;
        SettleRateColumn(col);
    }
    F5 &work = f5[-2];
    SumWorkColumn(work, rateColumns(f5));

    for (int c = 0; c <= 2; ++c)
        f5[c]._KanbenKeisan = IsFuhyo5Kanben_H260401(ctx, c);
    work._KanbenKeisan = IsFuhyo5Kanben_H260401(ctx, -2);

    // With bad debts collected or a negative tax by type in some column the
    // total is computed by the formulas, not summed.
    tp.KaniFuhyoGokeiKeisanKbnA = tp.KaniFuhyoGokeiKeisanKbn;
    // Mode 0 keeps the summed total, but only while the three rate columns together pass the test;
    // otherwise it becomes 1. Only the working copy changes, so the setting itself stays as given.
    if (tp.KaniFuhyoGokeiKeisanKbnA == 0 && !work._KanbenKeisan)
        tp.KaniFuhyoGokeiKeisanKbnA = 1;

    int onlyType = 0;
    const int typesWithSales = CountTypesWithSales(work, onlyType);
    // The type counts only when it is the sole one with sales; 0 marks a mix and leads to
    // ChooseDeduction at the end.
    work._SengyoJigyoKbn = typesWithSales == 1 ? onlyType : 0;
    work._SengyoUriagegaku = Currency();
    work._Tokurei75JigyoKbn = 0;

    for (int c = 0; c <= 2; ++c) {
        KeisanFuhyo5Koujyo_H260401(ctx, c);
        KeisanFuhyo5Kanben_H260401(ctx, c);
    }
    SumDeductionLines(work, rateColumns(f5));

    F5 &total = f5[-1];
    total = work;
    total._KanbenKeisan = IsFuhyo5Kanben_H260401(ctx, -1);
    if (tp.KaniFuhyoGokeiKeisanKbnA == 1) {
        // Netting on the totals lets returns in one column reduce tax in another: tax of 5,000 in
        // one and returns of 1,000 in another leave a base of 4,000.
        total._KoujyoKisoSyohizeigaku = NotBelowZero(total._KazeiHyojunSyohizeigaku
                                                     + total._KasidaoreKaisyuSyohizeigaku
                                                     - total._UriageHenkanSyohizeigaku);
        KeisanFuhyo5Koujyo_H260401(ctx, -1);
        KeisanFuhyo5Kanben_H260401(ctx, -1);
    }

    if (total._SengyoJigyoKbn > 0) {
        // One business type: line 5 stands; the lines by type are cleared
        // once their sales are kept.
        for (F5 &col : f5) {
            col._SengyoUriagegaku = col._KazeiUriageGokei;
            for (int k = 0; k <= 6; ++k) {
                at(col, Uriage, k) = Currency();
                at(col, Zeigaku, k) = Currency();
                if (k > 0)
                    at(col, Wariai, k) = Currency();
            }
            ClearDeductionLines(col);
            col._SentakuKoujyoZeigaku = Currency();
        }
    } else {
        ChooseDeduction(tp, {f5.begin(), f5.end()}, {&f5[-1], &f5[0], &f5[1], &f5[2]}, typesWithSales);
    }

    // Negative sales are zeroed only now and only in the total, so the steps above still see
    // signed sums.
    for (int k = 0; k <= 6; ++k)
        at(total, Uriage, k) = NotBelowZero(at(total, Uriage, k));
    for (F5 &col : f5)
        FloorTaxes(col);
    return true;
}
