/*
 * Works out form 4 in two passes over shared rate columns: columns 0 to 2 into subtotal -3, then
 * columns 0 to 4 into total -1. Each pass sends its sales-side tax through form 5, settles the
 * rate columns and sums them; only the second posts to the summary and the return. The two-tenths
 * rule and the closing lines then work on that posted return.
 */
#include "taxforms/KaniKeisan_R011001.h"

#include "tax/TaxArithmetic.h"
#include "taxforms/Fuhyo5_R011001.h"
#include "taxforms/NetTaxLines.h"
#include "taxforms/SinkokusyoTail.h"
#include "taxforms/TaxFormTerms.h"

#include <array>

namespace {

using F4 = TFuhyou4_H260401;

// Line 3 of form 4 is the tax on collected bad debts.
void settleF4(F4 &col, bool netInHundreds)
{
    SettleColumn(col, &F4::_KasidaoreKaisyuSyohizeigaku, netInHundreds);
}

Currency absolute(Currency v)
{
    return v < Currency() ? -v : v;
}

} // namespace

void ClearFuhyo4Column(TTaxRunContext &ctx, int a)
{
    ctx.Fuhyou4_R011001[a] = F4{};
}

void SumFuhyo4Column(TTaxRunContext &ctx, int a)
{
    SumNetTaxLines(ctx.Fuhyou4_R011001, a, a == -3 ? 2 : 4, &F4::_KasidaoreKaisyuSyohizeigaku,
                   ctx.TaxPar.KaniFuhyoGokeiKeisanKbnA == 1);
}

// The test is for non-zero, so a negative amount also counts as old-rate use.
bool HasOldRateFuhyo4(const TTaxRunContext &ctx)
{
    return HasAnyLine1To13(ctx.Fuhyou4_R011001[-3], &F4::_KasidaoreKaisyuSyohizeigaku);
}

bool KeisanFuhyo4(TTaxRunContext &ctx, int a)
{
    TTAXPAR &tp = ctx.TaxPar;
    auto &f4 = ctx.Fuhyou4_R011001;
    auto &f5 = ctx.Fuhyou5_R011001;
    const int last = a == -3 ? 2 : 4;

    ClearFuhyo4Column(ctx, a);
    SumSalesSideLines(f4, tp, a, last, true);

    // Attached form 5 starts from the sales-side tax of these columns.
    const auto handOver = [&](int k) {
        f5[k]._KazeiHyojunSyohizeigaku = f4[k]._Syohizeigaku;
        f5[k]._KasidaoreKaisyuSyohizeigaku = f4[k]._KasidaoreKaisyuSyohizeigaku;
        f5[k]._UriageHenkanSyohizeigaku = f4[k]._HenkanTouTaikaZeigaku;
    };
    handOver(-1);
    for (int c = 0; c <= last; ++c)
        handOver(c);
    KeisanFuhyo5(ctx, a);

    for (int c = 0; c <= 4; ++c)
        settleF4(f4[c], false);
    // Column 4 takes in column 3, so the columns must be settled first. With 30 net in column 3
    // and 70 in column 4, the local base of column 4 becomes 100.
    for (int c : {1, 2, 4})
        SetLocalTaxBase(f4, c);
    for (int c = 1; c <= 4; ++c) {
        F4 &col = f4[c];
        const TTaxColumnSums s(tp, c);
        col._JyoutoWariKanpugaku = s.IntZ(ZeigakuKeyJyotowari, col._TihouKoujyoHusokuKanpuZeigaku);
        col._JyoutoWariNouzeigaku = s.IntZ(ZeigakuKeyJyotowari, col._TihouSasihikiZeigaku);
    }

    SumFuhyo4Column(ctx, a);
    if (a != -1)
        return true;

    // This pass has settled columns 0 to 2 again, so the subtotal is renewed before it is tested.
    SumFuhyo4Column(ctx, -3);
    // Without old-rate amounts the sums in the total are replaced by a single settlement: a net
    // tax of 12,345 becomes 12,300 before the local tax is taken from it.
    if (!HasOldRateFuhyo4(ctx))
        SettleNewRateTotal(f4, tp, settleF4);

    // Posting to the summary and the return.
    TFuhyouSyuukei_R011001 &sum = ctx.FuhyouSyuukei_R011001;
    TSinkokusyo &s = ctx.Sinkokusyo;
    const F4 &total = f4[-1];
    // Line 3 of form 4 stands in for the return's adjustment line; the
    // simplified method has no specific purchases.
    PostTotalColumn(sum, s, f4, &F4::_KasidaoreKaisyuSyohizeigaku);
    for (int k = -1; k <= 4; ++k)
        sum._TokuteiKazeiSiireTaikagaku[k] = Currency();
    sum._UriageHenkanZeigaku = total._HenkanTouTaikaZeigaku;
    sum._TokuteiSiireHenkanZeigaku = Currency();
    if (!IsHandWritten(tp))
        s._KazeiSisanTaikagaku = PeriodTaxableSales(tp, 4);
    // A zero difference leaves the refund and due lines as PostTotalColumn cleared them.
    if (!total._TihouGoukeiSasihikiZeigaku.isZero()) {
        PostRefundOrDue(total._TihouGoukeiSasihikiZeigaku, s._TihouKoujyoHusokuKanpuZeigaku, s._TihouSasihikiZeigaku);
        s._TihouSyohizeigaku4 = absolute(f4[1]._TihouKoujyoHusokuKanpuZeigaku);
        s._TihouSyohizeigaku63 = absolute(f4[2]._TihouKoujyoHusokuKanpuZeigaku);
    }
    PostRefundOrDue(total._GoukeiSasihikiJyoutoWari, s._JyoutoWariKanpugaku, s._JyoutoWariNouzeigaku);

    tp.KeikaSotiKbn = GetKeikaSotiKbn(ctx, 1);
    return true;
}

bool KeisanKani_R011001(TTaxRunContext &ctx)
{
    KeisanFuhyo4(ctx, -3);
    KeisanFuhyo4(ctx, -1);
    // Must precede the tail, which sets the interim payments against whatever tax the return then
    // holds.
    KeisanNiwariTokurei(ctx);
    KeisanSinkokusyoTail(ctx, true);
    return true;
}
