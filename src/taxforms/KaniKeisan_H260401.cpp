#include "taxforms/KaniKeisan_H260401.h"

#include "tax/TaxArithmetic.h"
#include "taxforms/Fuhyo5Terms.h"
#include "taxforms/Fuhyo5_H260401.h"
#include "taxforms/NetTaxLines.h"
#include "taxforms/SinkokusyoTail.h"
#include "taxforms/TaxFormTerms.h"

namespace {

using F4 = TFuhyou4_H260401;

} // namespace

bool KeisanFuhyou5Kekka_H260401(TTaxRunContext &ctx)
{
    KeisanFuhyo5_H260401(ctx);
    auto &f4 = ctx.Fuhyou4_H260401;
    const auto &f5 = ctx.Fuhyou5_H260401;
    const bool single = f5[-1]._SengyoJigyoKbn > 0;
    for (int c = -1; c <= 2; ++c)
        f4[c]._KoujyoTaisyouSiireZeigaku = single ? f5[c]._SengyoKoujyoZeigaku : f5[c]._SentakuKoujyoZeigaku;
    Fuhyo5Terms::PostJigyoKubunTable(ctx.Sinkokusyo, f5[-1]);
    return true;
}

bool KeisanFuhyou4_H260401(TTaxRunContext &ctx)
{
    TTAXPAR &tp = ctx.TaxPar;
    auto &f4 = ctx.Fuhyou4_H260401;
    auto &f5 = ctx.Fuhyou5_H260401;
    TSinkokusyo &s = ctx.Sinkokusyo;

    // SumSalesSideLines adds onto column -1, so a total left from an earlier run would be counted
    // twice. Columns 0 to 2 are kept because hand-written amounts may stand there.
    f4[-1] = F4{};
    SumSalesSideLines(f4, tp, -1, 2, false);
    for (int c = -1; c <= 2; ++c) {
        f5[c]._KazeiHyojunSyohizeigaku = f4[c]._Syohizeigaku;
        f5[c]._KasidaoreKaisyuSyohizeigaku = f4[c]._KasidaoreKaisyuSyohizeigaku;
        f5[c]._UriageHenkanSyohizeigaku = f4[c]._HenkanTouTaikaZeigaku;
    }
    KeisanFuhyou5Kekka_H260401(ctx);

    for (int c = 0; c <= 2; ++c)
        SettleColumn(f4[c], &F4::_KasidaoreKaisyuSyohizeigaku, false);
    // The 3 % column carries no local consumption tax.
    for (int c = 1; c <= 2; ++c) {
        F4 &col = f4[c];
        const TTaxColumnSums sums(tp, c);
        col._TihouKoujyoHusokuKanpuZeigaku = col._KoujyoHusokuKanpuZeigaku;
        col._TihouSasihikiZeigaku = col._SasihikiZeigaku;
        col._JyoutoWariKanpugaku = sums.IntZ(ZeigakuKeyJyotowari, col._TihouKoujyoHusokuKanpuZeigaku);
        col._JyoutoWariNouzeigaku = sums.IntZ(ZeigakuKeyJyotowari, col._TihouSasihikiZeigaku);
    }
    // With 50 due in one column and a refund of 30 in another, the sums keep both figures, while
    // the formula on the total leaves 20 due and no refund.
    SumNetTaxLines(f4, -1, 2, &F4::_KasidaoreKaisyuSyohizeigaku, tp.KaniFuhyoGokeiKeisanKbnA == 1);

    const F4 &total = f4[-1];
    PostReturnLines1To9(s, total, &F4::_KasidaoreKaisyuSyohizeigaku);
    if (!IsHandWritten(tp))
        s._KazeiSisanTaikagaku = PeriodTaxableSales(tp, 2);
    PostRefundOrDue(total._TihouGoukeiSasihikiZeigaku, s._TihouKoujyoHusokuKanpuZeigaku, s._TihouSasihikiZeigaku);
    PostRefundOrDue(total._GoukeiSasihikiJyoutoWari, s._JyoutoWariKanpugaku, s._JyoutoWariNouzeigaku);

    // Comes after the local lines are posted, because the breakdown reads them and may replace the
    // split made above.
    PostRateBreakdown_H260401(ctx, f4);
    return true;
}

bool KeisanKani_H260401(TTaxRunContext &ctx)
{
    KeisanFuhyou4_H260401(ctx);
    KeisanOldSinkokusyoTail(ctx, true);
    return true;
}
