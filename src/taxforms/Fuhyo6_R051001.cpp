/*
 * Computes a deduction of 80 % of the sales tax per rate column, adds the columns up and, for the
 * total column, overwrites the main lines of the return. Input is either ledger sums or, for
 * hand-written forms, the lines already standing in form 4, which must then be filled beforehand.
 * Summing clears the target column first, so the net line of the total is set only afterwards.
 * Whether the return shows a refund or tax due is decided from its own lines and not from the
 * form's net.
 */
#include "taxforms/Fuhyo6_R051001.h"

#include "tax/TaxArithmetic.h"
#include "taxforms/TaxFormTerms.h"

namespace {

using F6 = TFuhyou6_R051001;

// Eighty per cent of the base, cut to whole yen.
Currency specialDeduction(Currency base)
{
    // A base of 12,347 gives 9,877.6 and therefore 9,877.
    return MulDivTrunc(base, 80, 100);
}

} // namespace

void ClearFuhyo6Column(TTaxRunContext &ctx, int a)
{
    ctx.Fuhyou6_R051001[a] = F6{};
}

void SumFuhyo6Column(TTaxRunContext &ctx, int a)
{
    auto &f6 = ctx.Fuhyou6_R051001;
    // The loop adds onto the column, so without this reset a second run would double every sum.
    ClearFuhyo6Column(ctx, a);
    F6 &col = f6[a];
    const int last = a == -3 ? 2 : 4;
    for (int c = 0; c <= last; ++c) {
        const F6 &from = f6[c];
        col._KazeiSisanJyoutoTaikagaku += from._KazeiSisanJyoutoTaikagaku;
        col._KazeiHyoujungaku += from._KazeiHyoujungaku;
        col._Syohizeigaku += from._Syohizeigaku;
        col._KasidaoreKaisyuSyohizeigaku += from._KasidaoreKaisyuSyohizeigaku;
        col._UriageHenkanSyohizeigaku += from._UriageHenkanSyohizeigaku;
        col._KoujyoKisoSyohizeigaku += from._KoujyoKisoSyohizeigaku;
        col._TokubetuKoujyoZeigaku += from._TokubetuKoujyoZeigaku;
        col._KasidaoreZeigaku += from._KasidaoreZeigaku;
    }
    // Each rate column was floored at zero on its own, so the total is netted afresh. With tax of
    // 5,000 in one column and returns of 1,000 in another, the summed bases give 5,000 and a
    // deduction of 4,000; the recomputed base is 4,000 and the deduction 3,200. Column -3 keeps
    // the plain sums.
    if (a == -1) {
        col._KoujyoKisoSyohizeigaku =
            col._Syohizeigaku + col._KasidaoreKaisyuSyohizeigaku - col._UriageHenkanSyohizeigaku;
        if (col._KoujyoKisoSyohizeigaku < Currency()) {
            col._KoujyoKisoSyohizeigaku = Currency();
            col._TokubetuKoujyoZeigaku = Currency();
        } else {
            col._TokubetuKoujyoZeigaku = specialDeduction(col._KoujyoKisoSyohizeigaku);
        }
    }
}

bool KeisanFuhyo6(TTaxRunContext &ctx, int a)
{
    const TTAXPAR &tp = ctx.TaxPar;
    auto &f6 = ctx.Fuhyou6_R051001;
    const auto &f4 = ctx.Fuhyou4_R011001;
    const int last = a == -3 ? 2 : 4;

    for (int c = 0; c <= last; ++c) {
        F6 &col = f6[c];
        const TTaxColumnSums s(tp, c);
        if (!IsHandWritten(tp)) {
            const TSalesSideTax t = SalesSideTax(s);
            col._KazeiSisanJyoutoTaikagaku = t.Taikagaku;
            col._KazeiHyoujungaku = t.Hyoujungaku;
            col._Syohizeigaku = t.Syohizeigaku;
            col._KasidaoreKaisyuSyohizeigaku = t.KasidaoreKaisyuZeigaku;
            col._UriageHenkanSyohizeigaku = t.HenkanZeigaku;
            col._KasidaoreZeigaku = t.KasidaoreZeigaku;
        } else {
            col._KazeiSisanJyoutoTaikagaku = f4[c]._KazeiSisanJyoutoTaikagaku;
            col._KazeiHyoujungaku = Trunc1000(col._KazeiSisanJyoutoTaikagaku);
            col._Syohizeigaku = s.IntZ(ZeigakuKeyTaxZeiritu, col._KazeiSisanJyoutoTaikagaku);
            col._KasidaoreKaisyuSyohizeigaku = f4[c]._KasidaoreKaisyuSyohizeigaku;
            col._UriageHenkanSyohizeigaku = f4[c]._HenkanTouTaikaZeigaku;
            col._KasidaoreZeigaku = f4[c]._KasidaoreZeigaku;
        }
        // Returns above the tax leave a base of zero, and with it no deduction, rather than a
        // negative one.
        col._KoujyoKisoSyohizeigaku =
            NotBelowZero(col._Syohizeigaku + col._KasidaoreKaisyuSyohizeigaku - col._UriageHenkanSyohizeigaku);
        col._TokubetuKoujyoZeigaku = specialDeduction(col._KoujyoKisoSyohizeigaku);
    }

    SumFuhyo6Column(ctx, a);
    // Any other column ends here, leaving the return and the summary untouched.
    if (a != -1)
        return true;

    F6 &total = f6[-1];
    total._SasihikiZeigaku = total._KoujyoKisoSyohizeigaku - total._TokubetuKoujyoZeigaku - total._KasidaoreZeigaku;

    TSinkokusyo &s = ctx.Sinkokusyo;
    s._TokuteiKazeiSiireAri = false;

    TFuhyouSyuukei_R011001 &sum = ctx.FuhyouSyuukei_R011001;
    sum._KazeiHyoujungaku = total._KazeiHyoujungaku;
    for (int k = -1; k <= 4; ++k) {
        sum._KazeiSisanJyoutoTaikagaku[k] = f6[k]._KazeiSisanJyoutoTaikagaku;
        sum._TokuteiKazeiSiireTaikagaku[k] = Currency();
        sum._Syohizeigaku[k] = f6[k]._Syohizeigaku;
        // Cleared for all columns, because further down only the total and column 4 receive the
        // net amount.
        sum._TihouSyohizeigaku[k] = Currency();
    }
    sum._HenkanTouTaikaZeigaku = total._UriageHenkanSyohizeigaku;
    sum._UriageHenkanZeigaku = total._UriageHenkanSyohizeigaku;
    sum._TokuteiSiireHenkanZeigaku = Currency();

    s._KazeiHyoujungaku = total._KazeiHyoujungaku;
    s._Syohizeigaku = total._Syohizeigaku;
    s._KoujyoKadaiChouseiZeigaku = total._KasidaoreKaisyuSyohizeigaku;
    // The 80 % amount takes the place of the purchase tax on the return.
    s._KoujyoTaisyouSiireZeigaku = total._TokubetuKoujyoZeigaku;
    s._HenkanTouTaikaZeigaku = total._UriageHenkanSyohizeigaku;
    s._KasidaoreZeigaku = total._KasidaoreZeigaku;
    s._KoujyoZeigakuSyoukei = s._KoujyoTaisyouSiireZeigaku + s._HenkanTouTaikaZeigaku + s._KasidaoreZeigaku;
    // Both results start at zero, so at most one is filled and a net of exactly zero leaves
    // neither.
    s._KoujyoHusokuKanpuZeigaku = Currency();
    s._SasihikiZeigaku = Currency();

    // Refund or tax due follows the lines themselves. The form's own net
    // (line 6 less lines 7 and 8) floors the deduction base at zero, so
    // returns above the sales tax would otherwise lose their refund.
    const Currency net = s._Syohizeigaku + s._KoujyoKadaiChouseiZeigaku - s._KoujyoZeigakuSyoukei;
    const Currency zero;
    if (net < zero) {
        s._KoujyoHusokuKanpuZeigaku = -net;
        // A refund enters the summary as a negative amount, uncut.
        sum._TihouSyohizeigaku[-1] = -s._KoujyoHusokuKanpuZeigaku;
        sum._TihouSyohizeigaku[4] = -s._KoujyoHusokuKanpuZeigaku;
    } else if (net > zero) {
        // Tax due is cut to whole hundreds before it is passed on: 12,345 is posted as 12,300 in
        // all three places.
        s._SasihikiZeigaku = Trunc100(net);
        sum._TihouSyohizeigaku[-1] = s._SasihikiZeigaku;
        sum._TihouSyohizeigaku[4] = s._SasihikiZeigaku;
    }
    s._TihouKoujyoHusokuKanpuZeigaku = Currency();
    s._TihouSasihikiZeigaku = Currency();
    s._JyoutoWariKanpugaku = Currency();
    s._JyoutoWariNouzeigaku = Currency();
    return true;
}
