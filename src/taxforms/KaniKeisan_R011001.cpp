#include "taxforms/KaniKeisan_R011001.h"

#include "tax/TaxArithmetic.h"
#include "taxforms/Fuhyo5_R011001.h"
#include "taxforms/SinkokusyoTail.h"
#include "taxforms/TaxFormTerms.h"

#include <array>

namespace {

using F4 = TFuhyou4_H260401;
using Field = Currency F4::*;

// Lines ⑧ to ⑯.
const std::array<Field, 9> RefundAndLocalLines = {
    &F4::_KoujyoHusokuKanpuZeigaku,      &F4::_SasihikiZeigaku,      &F4::_GoukeiSasihikiZeigaku,
    &F4::_TihouKoujyoHusokuKanpuZeigaku, &F4::_TihouSasihikiZeigaku, &F4::_TihouGoukeiSasihikiZeigaku,
    &F4::_JyoutoWariKanpugaku,           &F4::_JyoutoWariNouzeigaku, &F4::_GoukeiSasihikiJyoutoWari,
};

void settle(F4 &col, bool netInHundreds)
{
    col._KoujyoZeigakuSyoukei = col._KoujyoTaisyouSiireZeigaku + col._HenkanTouTaikaZeigaku + col._KasidaoreZeigaku;
    col._KoujyoHusokuKanpuZeigaku =
        NotBelowZero(col._KoujyoZeigakuSyoukei - col._Syohizeigaku - col._KasidaoreKaisyuSyohizeigaku);
    const Currency net = col._Syohizeigaku + col._KasidaoreKaisyuSyohizeigaku - col._KoujyoZeigakuSyoukei;
    col._SasihikiZeigaku = NotBelowZero(netInHundreds ? Trunc100(net) : net);
}

// Taxable sales of the period for the return (line 15): sales less returns,
// plus exempt sales and non-taxable exports.
Currency periodTaxableSales(const TTAXPAR &tp)
{
    Currency total;
    for (int c = 0; c <= 4; ++c) {
        const TTaxColumnSums s(tp, c);
        const Currency sales = s.N(TaxCodes::Sales) + s.IntZ(ZeigakuKeyKomi2Nuki, s.K(TaxCodes::Sales));
        const Currency returns =
            s.N(TaxCodes::SalesReturns) + s.IntZ(ZeigakuKeyKomi2Nuki, s.K(TaxCodes::SalesReturns));
        const Currency other = s.K({120, 220, 150, 250}) + s.N({120, 220, 150, 250})
            - (s.K({320, 420, 350, 450}) + s.N({320, 420, 350, 450}));
        total += sales - returns + other;
    }
    if (tp.SinkokuYousikiKbn >= 7)
        total += tp.MenzeiUriagegaku;
    return total;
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
    auto &f4 = ctx.Fuhyou4_R011001;
    F4 &col = f4[a];
    for (Field f : RefundAndLocalLines)
        col.*f = Currency();
    col._KoujyoZeigakuSyoukei = Currency();
    const int last = a == -3 ? 2 : 4;
    for (int c = 0; c <= last; ++c) {
        const F4 &from = f4[c];
        col._KoujyoZeigakuSyoukei += from._KoujyoZeigakuSyoukei;
        col._KoujyoHusokuKanpuZeigaku += from._KoujyoHusokuKanpuZeigaku;
        col._SasihikiZeigaku += from._SasihikiZeigaku;
        col._TihouKoujyoHusokuKanpuZeigaku += from._TihouKoujyoHusokuKanpuZeigaku;
        col._TihouSasihikiZeigaku += from._TihouSasihikiZeigaku;
        col._JyoutoWariKanpugaku += from._JyoutoWariKanpugaku;
        col._JyoutoWariNouzeigaku += from._JyoutoWariNouzeigaku;
    }
    if (ctx.TaxPar.KaniFuhyoGokeiKeisanKbnA == 1)
        settle(col, false);
    col._GoukeiSasihikiZeigaku = col._SasihikiZeigaku - col._KoujyoHusokuKanpuZeigaku;
    col._TihouGoukeiSasihikiZeigaku = col._TihouSasihikiZeigaku - col._TihouKoujyoHusokuKanpuZeigaku;
    col._GoukeiSasihikiJyoutoWari = col._JyoutoWariNouzeigaku - col._JyoutoWariKanpugaku;
}

bool HasOldRateFuhyo4(const TTaxRunContext &ctx)
{
    const F4 &col = ctx.Fuhyou4_R011001[-3];
    const std::array<Currency, 13> lines = {
        col._KazeiHyoujungaku,         col._Syohizeigaku,
        col._KasidaoreKaisyuSyohizeigaku, col._KoujyoTaisyouSiireZeigaku,
        col._HenkanTouTaikaZeigaku,    col._KasidaoreZeigaku,
        col._KoujyoZeigakuSyoukei,     col._KoujyoHusokuKanpuZeigaku,
        col._SasihikiZeigaku,          col._GoukeiSasihikiZeigaku,
        col._TihouKoujyoHusokuKanpuZeigaku, col._TihouSasihikiZeigaku,
        col._TihouGoukeiSasihikiZeigaku,
    };
    for (Currency v : lines) {
        if (!v.isZero())
            return true;
    }
    return false;
}

bool KeisanFuhyo4(TTaxRunContext &ctx, int a)
{
    TTAXPAR &tp = ctx.TaxPar;
    auto &f4 = ctx.Fuhyou4_R011001;
    auto &f5 = ctx.Fuhyou5_R011001;
    const int last = a == -3 ? 2 : 4;

    ClearFuhyo4Column(ctx, a);
    if (!IsHandWritten(tp)) {
        for (int c = 0; c <= last; ++c) {
            F4 &col = f4[c];
            const TTaxColumnSums s(tp, c);
            col._KazeiSisanJyoutoTaikagaku =
                s.N(TaxCodes::Sales) + s.IntZ(ZeigakuKeyKomi2Nuki, s.K(TaxCodes::Sales));
            col._KazeiHyoujungaku = Trunc1000(col._KazeiSisanJyoutoTaikagaku);
            col._Syohizeigaku =
                s.IntZ(ZeigakuKeyTaxZeiritu, Trunc1000(s.Z(ZeigakuKeyKomi2Nuki, s.K(TaxCodes::Sales))))
                + s.IntZ(ZeigakuKeyTaxKokuzei, s.T(TaxCodes::Sales));
            col._KasidaoreKaisyuSyohizeigaku = s.IntZ(ZeigakuKeyKomiKokuzei, s.K(TaxCodes::CollectedBadDebts))
                + s.IntZ(ZeigakuKeyTaxKokuzei, s.T(TaxCodes::CollectedBadDebts));
            col._HenkanTouTaikaZeigaku = s.IntZ(ZeigakuKeyKomiKokuzei, s.K(TaxCodes::SalesReturns))
                + s.IntZ(ZeigakuKeyTaxKokuzei, s.T(TaxCodes::SalesReturns));
            col._KasidaoreZeigaku = s.IntZ(ZeigakuKeyKomiKokuzei, s.K(TaxCodes::BadDebts))
                + s.IntZ(ZeigakuKeyTaxKokuzei, s.T(TaxCodes::BadDebts));
        }
    }

    F4 &A = f4[a];
    for (int c = 0; c <= last; ++c) {
        const F4 &col = f4[c];
        A._KazeiHyoujungaku = Trunc1000(A._KazeiHyoujungaku + col._KazeiHyoujungaku);
        A._KazeiSisanJyoutoTaikagaku += col._KazeiSisanJyoutoTaikagaku;
        A._Syohizeigaku += col._Syohizeigaku;
        A._KasidaoreKaisyuSyohizeigaku += col._KasidaoreKaisyuSyohizeigaku;
        A._HenkanTouTaikaZeigaku += col._HenkanTouTaikaZeigaku;
        A._KasidaoreZeigaku += col._KasidaoreZeigaku;
    }
    A._KoujyoTaisyouSiireZeigaku = Currency();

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
        settle(f4[c], false);
    // The 6.24 % part shares the local-tax base of the 7.8 % column.
    for (int c : {1, 2, 4}) {
        F4 &col = f4[c];
        col._TihouKoujyoHusokuKanpuZeigaku = col._KoujyoHusokuKanpuZeigaku;
        col._TihouSasihikiZeigaku = col._SasihikiZeigaku;
        if (c == 4) {
            col._TihouKoujyoHusokuKanpuZeigaku += f4[3]._KoujyoHusokuKanpuZeigaku;
            col._TihouSasihikiZeigaku += f4[3]._SasihikiZeigaku;
        }
        col._TihouGoukeiSasihikiZeigaku = col._TihouSasihikiZeigaku - col._TihouKoujyoHusokuKanpuZeigaku;
    }
    for (int c = 1; c <= 4; ++c) {
        F4 &col = f4[c];
        const TTaxColumnSums s(tp, c);
        col._JyoutoWariKanpugaku = s.IntZ(ZeigakuKeyJyotowari, col._TihouKoujyoHusokuKanpuZeigaku);
        col._JyoutoWariNouzeigaku = s.IntZ(ZeigakuKeyJyotowari, col._TihouSasihikiZeigaku);
    }

    SumFuhyo4Column(ctx, a);
    if (a != -1)
        return true;

    SumFuhyo4Column(ctx, -3);
    if (!HasOldRateFuhyo4(ctx)) {
        for (int c = 0; c <= 4; ++c) {
            for (Field f : RefundAndLocalLines)
                f4[c].*f = Currency();
        }
        F4 &total = f4[-1];
        settle(total, true);
        total._TihouKoujyoHusokuKanpuZeigaku = total._KoujyoHusokuKanpuZeigaku;
        total._TihouSasihikiZeigaku = total._SasihikiZeigaku;
        const TTaxColumnSums s10(tp, 4);
        total._JyoutoWariKanpugaku = s10.IntZ(ZeigakuKeyJyotowari, total._TihouKoujyoHusokuKanpuZeigaku);
        total._JyoutoWariNouzeigaku = Trunc100(s10.Z(ZeigakuKeyJyotowari, total._TihouSasihikiZeigaku));
        total._GoukeiSasihikiZeigaku = total._SasihikiZeigaku - total._KoujyoHusokuKanpuZeigaku;
        total._TihouGoukeiSasihikiZeigaku = total._TihouSasihikiZeigaku - total._TihouKoujyoHusokuKanpuZeigaku;
        total._GoukeiSasihikiJyoutoWari = total._JyoutoWariNouzeigaku - total._JyoutoWariKanpugaku;
        for (Field f : RefundAndLocalLines)
            f4[4].*f = total.*f;
    }

    // Posting to the summary and the return.
    TFuhyouSyuukei_R011001 &sum = ctx.FuhyouSyuukei_R011001;
    TSinkokusyo &s = ctx.Sinkokusyo;
    const F4 &total = f4[-1];
    sum._KazeiHyoujungaku = total._KazeiHyoujungaku;
    for (int k = -1; k <= 4; ++k) {
        sum._KazeiSisanJyoutoTaikagaku[k] = f4[k]._KazeiSisanJyoutoTaikagaku;
        sum._TokuteiKazeiSiireTaikagaku[k] = Currency();
        sum._Syohizeigaku[k] = f4[k]._Syohizeigaku;
        sum._TihouSyohizeigaku[k] = f4[k]._TihouGoukeiSasihikiZeigaku;
    }
    sum._HenkanTouTaikaZeigaku = total._HenkanTouTaikaZeigaku;
    sum._UriageHenkanZeigaku = total._HenkanTouTaikaZeigaku;
    sum._TokuteiSiireHenkanZeigaku = Currency();
    sum._TihouSyohizeigaku[0] = Currency();
    sum._TihouSyohizeigaku[3] = Currency();

    s._KazeiHyoujungaku = total._KazeiHyoujungaku;
    s._Syohizeigaku = total._Syohizeigaku;
    s._KoujyoKadaiChouseiZeigaku = total._KasidaoreKaisyuSyohizeigaku;
    s._KoujyoTaisyouSiireZeigaku = total._KoujyoTaisyouSiireZeigaku;
    s._HenkanTouTaikaZeigaku = total._HenkanTouTaikaZeigaku;
    s._KasidaoreZeigaku = total._KasidaoreZeigaku;
    s._KoujyoZeigakuSyoukei = total._KoujyoZeigakuSyoukei;
    s._KoujyoHusokuKanpuZeigaku = Currency();
    s._SasihikiZeigaku = Currency();
    s._TihouKoujyoHusokuKanpuZeigaku = Currency();
    s._TihouSasihikiZeigaku = Currency();
    s._JyoutoWariKanpugaku = Currency();
    s._JyoutoWariNouzeigaku = Currency();
    const Currency zero;
    if (total._GoukeiSasihikiZeigaku < zero)
        s._KoujyoHusokuKanpuZeigaku = -total._GoukeiSasihikiZeigaku;
    else if (total._GoukeiSasihikiZeigaku > zero)
        s._SasihikiZeigaku = Trunc100(total._GoukeiSasihikiZeigaku);
    if (!IsHandWritten(tp))
        s._KazeiSisanTaikagaku = periodTaxableSales(tp);
    if (!total._TihouGoukeiSasihikiZeigaku.isZero()) {
        if (total._TihouGoukeiSasihikiZeigaku < zero)
            s._TihouKoujyoHusokuKanpuZeigaku = -total._TihouGoukeiSasihikiZeigaku;
        else
            s._TihouSasihikiZeigaku = Trunc100(total._TihouGoukeiSasihikiZeigaku);
        s._TihouSyohizeigaku4 = absolute(f4[1]._TihouKoujyoHusokuKanpuZeigaku);
        s._TihouSyohizeigaku63 = absolute(f4[2]._TihouKoujyoHusokuKanpuZeigaku);
    }
    if (total._GoukeiSasihikiJyoutoWari < zero)
        s._JyoutoWariKanpugaku = -total._GoukeiSasihikiJyoutoWari;
    else if (total._GoukeiSasihikiJyoutoWari > zero)
        s._JyoutoWariNouzeigaku = Trunc100(total._GoukeiSasihikiJyoutoWari);

    tp.KeikaSotiKbn = GetKeikaSotiKbn(ctx, 1);
    return true;
}

bool KeisanKani_R011001(TTaxRunContext &ctx)
{
    KeisanFuhyo4(ctx, -3);
    KeisanFuhyo4(ctx, -1);
    KeisanNiwariTokurei(ctx);
    KeisanSinkokusyoTail(ctx, true);
    return true;
}
