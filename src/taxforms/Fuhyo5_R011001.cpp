/*
 * Computes the deductible tax of five rate columns and of two summary columns: -3 over columns 0
 * to 2, and -1 over all five. A run rebuilds the rate columns, sums them into working column -2,
 * derives the deductions from it and copies it to the requested summary column. The run for -1
 * also updates -3 and makes the final choice between one-type and mixed treatment, so a run for -3
 * has to come first to give that column its base figures. Only the run for -1 posts results to
 * form 4 and the return.
 */
#include "taxforms/Fuhyo5_R011001.h"

#include "tax/TaxArithmetic.h"
#include "taxforms/Fuhyo5Terms.h"
#include "taxforms/TaxFormTerms.h"

#include <span>

using namespace Fuhyo5Terms;

namespace {

// Line 6 of a rate column converted once over the sales of all business
// types, so it may differ by a few yen from the sum of lines 7 to 12.
void convertSalesOnce(const TTAXPAR &tp, int c, F5 &col)
{
    // Hand-written figures stay as entered; there are no ledger sums to replace them with.
    if (IsHandWritten(tp))
        return;
    const TTaxColumnSums s(tp, c);
    const std::initializer_list<int> sales = {111, 112, 113, 114, 115, 116, 611, 612, 613, 614, 615, 616};
    const std::initializer_list<int> returns = {311, 312, 313, 314, 315, 316, 631, 632, 633, 634, 635, 636};
    at(col, Uriage, 0) = s.IntZ(ZeigakuKeyKomi2Nuki, s.K(sales)) + s.N(sales)
        - (s.IntZ(ZeigakuKeyKomi2Nuki, s.K(returns)) + s.N(returns));
}

std::span<const F5> rateColumns(const TFuhyou5Columns_R011001 &f5, int last)
{
    return {&f5[0], static_cast<std::size_t>(last + 1)};
}

void postResults(TTaxRunContext &ctx)
{
    auto &f5 = ctx.Fuhyou5_R011001;
    auto &f4 = ctx.Fuhyou4_R011001;
    const F5 &total = f5[-1];
    const int only = total._SengyoJigyoKbn;

    for (int c = -3; c <= 4; ++c) {
        // Column -2 is only a working sum, so it is left out here and its slot in form 4 is set to
        // zero below.
        if (c == -2)
            continue;
        // The total alone decides which field is posted for each column, because in the one-type
        // case KeisanFuhyo5Main clears the chosen amounts.
        f4[c]._KoujyoTaisyouSiireZeigaku = only > 0 ? f5[c]._SengyoKoujyoZeigaku : f5[c]._SentakuKoujyoZeigaku;
    }
    f4[-2]._KoujyoTaisyouSiireZeigaku = Currency();
    PostJigyoKubunTable(ctx.Sinkokusyo, total);
}

} // namespace

void ClearFuhyo5Column(TTaxRunContext &ctx, int column)
{
    ctx.Fuhyou5_R011001[column] = F5{};
}

bool IsFuhyo5Kanben(const TTaxRunContext &ctx, int column)
{
    const auto &f5 = ctx.Fuhyou5_R011001;
    if ((column >= 0 && column <= 4) || column == -1)
        return KanbenAllowed(f5[column]);
    if (column == -2)
        return KanbenAllowedForAll(rateColumns(f5, 4));
    // Column -3 ends up here and passes without a test of its own. In a run for -1 its flag is
    // overwritten with that of the total.
    return true;
}

void KeisanFuhyo5Koujyo(TTaxRunContext &ctx, int column)
{
    auto &f5 = ctx.Fuhyou5_R011001;
    ComputeDeductionLines(ctx.TaxPar, f5[column], f5[-2]);
}

void KeisanFuhyo5Kanben(TTaxRunContext &ctx, int column, bool fromTotal)
{
    auto &f5 = ctx.Fuhyou5_R011001;
    // With fromTotal set, even a summary column takes the shares of -2, which in a run for -1
    // cover all five rate columns.
    const int shareColumn = (!fromTotal && (column == -1 || column == -3)) ? column : -2;
    ComputeKanbenLines(ctx.TaxPar, f5[column], f5[shareColumn]);
}

void SumFuhyo5Koujyo(TTaxRunContext &ctx, int column, int last)
{
    auto &f5 = ctx.Fuhyou5_R011001;
    // Column -3 ignores the caller's last: a call with 4 still sums columns 0 to 2.
    SumDeductionLines(f5[column], rateColumns(f5, column == -3 ? 2 : last));
}

bool KeisanFuhyo5Main(TTaxRunContext &ctx, int column)
{
    TTAXPAR &tp = ctx.TaxPar;
    auto &f5 = ctx.Fuhyou5_R011001;
    const int last = column == -3 ? 2 : 4;

    // Column -3 is not cleared in a run for -1, since its base figures from the earlier run are
    // still needed.
    ClearFuhyo5Column(ctx, column);
    ClearFuhyo5Column(ctx, -2);
    tp.TOKUREI = false;
    tp.TokureiSyurui = 0;

    // Base tax and the business-type lines of the single-rate columns.
    for (int c = 0; c <= last; ++c) {
        F5 &col = f5[c];
        ComputeBusinessTypes(tp, c, col);
        convertSalesOnce(tp, c, col);
        SettleRateColumn(col);
    }

    // Working column -2: the sum of the processed columns.
    F5 &work = f5[-2];
    SumWorkColumn(work, rateColumns(f5, last));

    for (int c = 0; c <= last; ++c)
        f5[c]._KanbenKeisan = IsFuhyo5Kanben(ctx, c);
    work._KanbenKeisan = IsFuhyo5Kanben(ctx, -2);

    tp.KaniFuhyoGokeiKeisanKbnA = tp.KaniFuhyoGokeiKeisanKbn;
    if (tp.KaniFuhyoGokeiKeisanKbnA == 0 && !work._KanbenKeisan)
        tp.KaniFuhyoGokeiKeisanKbnA = 1;

    work._SengyoJigyoKbn = 0;
    work._SengyoUriagegaku = Currency();
    work._Tokurei75JigyoKbn = 0;
    int onlyType = 0;
    const int typesWithSales = CountTypesWithSales(work, onlyType);
    if (typesWithSales == 1)
        work._SengyoJigyoKbn = onlyType;

    for (int c = 0; c <= last; ++c) {
        KeisanFuhyo5Koujyo(ctx, c);
        KeisanFuhyo5Kanben(ctx, c, false);
    }
    SumFuhyo5Koujyo(ctx, -2, last);

    // The copy overwrites the whole column, so the flag has to be set after it.
    f5[column] = work;
    f5[column]._KanbenKeisan = IsFuhyo5Kanben(ctx, column);

    if (tp.KaniFuhyoGokeiKeisanKbnA == 1) {
        // The total column by the formulas on its own totals.
        F5 &col = f5[column];
        col._KoujyoKisoSyohizeigaku =
            NotBelowZero(col._KazeiHyojunSyohizeigaku + col._KasidaoreKaisyuSyohizeigaku - col._UriageHenkanSyohizeigaku);
        if (column == -1) {
            f5[-3]._KanbenKeisan = f5[-1]._KanbenKeisan;
            KeisanFuhyo5Koujyo(ctx, -3);
            KeisanFuhyo5Kanben(ctx, -3, true);
        }
        KeisanFuhyo5Koujyo(ctx, column);
        KeisanFuhyo5Kanben(ctx, column, false);
    } else if (column == -1) {
        // In summing mode -3 takes over the one-type result of the total, and its amounts are
        // added up again from the recomputed columns 0 to 2.
        f5[-3]._SengyoJigyoKbn = f5[-1]._SengyoJigyoKbn;
        SumFuhyo5Koujyo(ctx, -3, last);
    }

    if (column == -1) {
        if (f5[-1]._SengyoJigyoKbn > 0) {
            for (int c = -3; c <= 4; ++c) {
                F5 &col = f5[c];
                col._SengyoUriagegaku = col._KazeiUriageGokei;
                for (int k = 1; k <= 6; ++k)
                    at(col, Wariai, k) = Currency();
                for (int k = 0; k <= 6; ++k)
                    at(col, Zeigaku, k) = Currency();
                ClearDeductionLines(col);
                col._SentakuKoujyoZeigaku = Currency();
            }
        } else {
            ChooseDeduction(tp, {f5.begin(), f5.end()}, {&f5[-1], &f5[0], &f5[1], &f5[2], &f5[3], &f5[4]},
                            typesWithSales);
        }
        // Floored after the choice, so the deduction steps work on signed sales.
        for (int k = 0; k <= 6; ++k)
            at(f5[-1], Uriage, k) = NotBelowZero(at(f5[-1], Uriage, k));
    }
    for (int c = -3; c <= last; ++c)
        FloorTaxes(f5[c]);
    return true;
}

bool KeisanFuhyo5(TTaxRunContext &ctx, int column)
{
    KeisanFuhyo5Main(ctx, column);
    if (column == -1)
        postResults(ctx);
    return true;
}
