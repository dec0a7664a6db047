#pragma once
// Attached form 1 (general method) and attached form 4 (simplified method)
// of the current forms share lines 1 to 16 but for line 3, and work out the
// deductions, the refund, the net tax and the local tax alike. Both forms'
// column records name these lines the same, so one template serves either;
// line 3 is passed as the form's own member.
#include "tax/TaxArithmetic.h"
#include "tax/TaxRunContext.h"
#include "taxforms/TaxFormTerms.h"

#include <array>
#include <type_traits>

// Lines 8 to 16 of a column.
template <class F>
inline const std::array<Currency F::*, 9> RefundAndLocalLines = {
    &F::_KoujyoHusokuKanpuZeigaku,      &F::_SasihikiZeigaku,      &F::_GoukeiSasihikiZeigaku,
    &F::_TihouKoujyoHusokuKanpuZeigaku, &F::_TihouSasihikiZeigaku, &F::_TihouGoukeiSasihikiZeigaku,
    &F::_JyoutoWariKanpugaku,           &F::_JyoutoWariNouzeigaku, &F::_GoukeiSasihikiJyoutoWari,
};

// Lines 7, 8 and 9 of a column (9 in whole hundreds when asked).
template <class F>
void SettleColumn(F &col, Currency F::*line3, bool netInHundreds)
{
    col._KoujyoZeigakuSyoukei = col._KoujyoTaisyouSiireZeigaku + col._HenkanTouTaikaZeigaku + col._KasidaoreZeigaku;
    col._KoujyoHusokuKanpuZeigaku = NotBelowZero(col._KoujyoZeigakuSyoukei - col._Syohizeigaku - col.*line3);
    const Currency net = col._Syohizeigaku + col.*line3 - col._KoujyoZeigakuSyoukei;
    col._SasihikiZeigaku = NotBelowZero(netInHundreds ? Trunc100(net) : net);
}

// Whether a column holds any amount in lines 1 to 13.
template <class F>
bool HasAnyLine1To13(const F &col, Currency F::*line3)
{
    const std::array<Currency, 13> lines = {
        col._KazeiHyoujungaku,      col._Syohizeigaku,
        col.*line3,                 col._KoujyoTaisyouSiireZeigaku,
        col._HenkanTouTaikaZeigaku, col._KasidaoreZeigaku,
        col._KoujyoZeigakuSyoukei,  col._KoujyoHusokuKanpuZeigaku,
        col._SasihikiZeigaku,       col._GoukeiSasihikiZeigaku,
        col._TihouKoujyoHusokuKanpuZeigaku, col._TihouSasihikiZeigaku,
        col._TihouGoukeiSasihikiZeigaku,
    };
    for (Currency v : lines) {
        if (!v.isZero())
            return true;
    }
    return false;
}

// The local-tax base of rate column c (1, 2 or 4): the 3 % and the 6.24 %
// columns carry no local tax of their own, and the 6.24 % part (column 3)
// shares the base of the 7.8 % column.
template <class Columns>
void SetLocalTaxBase(Columns &cols, int c)
{
    auto &col = cols[c];
    col._TihouKoujyoHusokuKanpuZeigaku = col._KoujyoHusokuKanpuZeigaku;
    col._TihouSasihikiZeigaku = col._SasihikiZeigaku;
    if (c == 4) {
        col._TihouKoujyoHusokuKanpuZeigaku += cols[3]._KoujyoHusokuKanpuZeigaku;
        col._TihouSasihikiZeigaku += cols[3]._SasihikiZeigaku;
    }
    col._TihouGoukeiSasihikiZeigaku = col._TihouSasihikiZeigaku - col._TihouKoujyoHusokuKanpuZeigaku;
}

// A period with only the new rates is settled once on the total column, in
// whole hundreds (settle(total, true) gives its lines 7 to 9), and the 10 %
// column shows the same lines 8 to 16; the other rate columns show none.
template <class Columns, class Settle>
void SettleNewRateTotal(Columns &cols, const TTAXPAR &tp, Settle &&settle)
{
    using F = std::remove_reference_t<decltype(cols[-1])>;
    for (int c = 0; c <= 4; ++c) {
        for (Currency F::*f : RefundAndLocalLines<F>)
            cols[c].*f = Currency();
    }
    F &total = cols[-1];
    settle(total, true);
    total._TihouKoujyoHusokuKanpuZeigaku = total._KoujyoHusokuKanpuZeigaku;
    total._TihouSasihikiZeigaku = total._SasihikiZeigaku;
    const TTaxColumnSums s10(tp, 4);
    total._JyoutoWariKanpugaku = s10.IntZ(ZeigakuKeyJyotowari, total._TihouKoujyoHusokuKanpuZeigaku);
    total._JyoutoWariNouzeigaku = Trunc100(s10.Z(ZeigakuKeyJyotowari, total._TihouSasihikiZeigaku));
    total._GoukeiSasihikiZeigaku = total._SasihikiZeigaku - total._KoujyoHusokuKanpuZeigaku;
    total._TihouGoukeiSasihikiZeigaku = total._TihouSasihikiZeigaku - total._TihouKoujyoHusokuKanpuZeigaku;
    total._GoukeiSasihikiJyoutoWari = total._JyoutoWariNouzeigaku - total._JyoutoWariKanpugaku;
    for (Currency F::*f : RefundAndLocalLines<F>)
        cols[4].*f = total.*f;
}

// A difference of the total column on the return: a negative one is a refund
// of its size, a positive one is due in whole hundreds; zero sets neither.
inline void PostRefundOrDue(Currency net, Currency &refund, Currency &due)
{
    if (net < Currency())
        refund = -net;
    else if (net > Currency())
        due = Trunc100(net);
}

// Lines 1 to 9 of the return from the total column of form 1 or 4; the
// local-tax lines 17 to 20 start cleared.
template <class F>
void PostReturnLines1To9(TSinkokusyo &s, const F &total, Currency F::*line3)
{
    s._KazeiHyoujungaku = total._KazeiHyoujungaku;
    s._Syohizeigaku = total._Syohizeigaku;
    s._KoujyoKadaiChouseiZeigaku = total.*line3;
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
    PostRefundOrDue(total._GoukeiSasihikiZeigaku, s._KoujyoHusokuKanpuZeigaku, s._SasihikiZeigaku);
}

// The summary lines and lines 1 to 9 of the return that both methods take
// from their form alike; the form's own summary lines (specific purchases,
// sales returns) and the local-tax lines are the caller's.
template <class Columns, class F>
void PostTotalColumn(TFuhyouSyuukei_R011001 &sum, TSinkokusyo &s, const Columns &cols, Currency F::*line3)
{
    const F &total = cols[-1];
    sum._KazeiHyoujungaku = total._KazeiHyoujungaku;
    for (int k = -1; k <= 4; ++k) {
        sum._KazeiSisanJyoutoTaikagaku[k] = cols[k]._KazeiSisanJyoutoTaikagaku;
        sum._Syohizeigaku[k] = cols[k]._Syohizeigaku;
        sum._TihouSyohizeigaku[k] = cols[k]._TihouGoukeiSasihikiZeigaku;
    }
    sum._HenkanTouTaikaZeigaku = total._HenkanTouTaikaZeigaku;
    sum._TihouSyohizeigaku[0] = Currency();
    sum._TihouSyohizeigaku[3] = Currency();

    PostReturnLines1To9(s, total, line3);
}

// Lines 1 to 3, 5 and 6 of the simplified form 4's rate columns 0..last from
// the aggregates (the taxable transfers too when asked; the 2014 forms leave
// them out), unless hand-written, and their sums into column a, line 1 cut
// to thousands after each addition.
template <class Columns>
void SumSalesSideLines(Columns &f4, const TTAXPAR &tp, int a, int last, bool withTransfers)
{
    if (!IsHandWritten(tp)) {
        for (int c = 0; c <= last; ++c) {
            auto &col = f4[c];
            const TSalesSideTax t = SalesSideTax(TTaxColumnSums(tp, c));
            if (withTransfers)
                col._KazeiSisanJyoutoTaikagaku = t.Taikagaku;
            col._KazeiHyoujungaku = t.Hyoujungaku;
            col._Syohizeigaku = t.Syohizeigaku;
            col._KasidaoreKaisyuSyohizeigaku = t.KasidaoreKaisyuZeigaku;
            col._HenkanTouTaikaZeigaku = t.HenkanZeigaku;
            col._KasidaoreZeigaku = t.KasidaoreZeigaku;
        }
    }
    auto &A = f4[a];
    for (int c = 0; c <= last; ++c) {
        const auto &col = f4[c];
        A._KazeiHyoujungaku = Trunc1000(A._KazeiHyoujungaku + col._KazeiHyoujungaku);
        A._KazeiSisanJyoutoTaikagaku += col._KazeiSisanJyoutoTaikagaku;
        A._Syohizeigaku += col._Syohizeigaku;
        A._KasidaoreKaisyuSyohizeigaku += col._KasidaoreKaisyuSyohizeigaku;
        A._HenkanTouTaikaZeigaku += col._HenkanTouTaikaZeigaku;
        A._KasidaoreZeigaku += col._KasidaoreZeigaku;
    }
    A._KoujyoTaisyouSiireZeigaku = Currency();
}

// Lines 7 to 16 of column a as the sums of rate columns 0..last, or, when
// the total is computed by the formulas, lines 7 to 9 on its own lines; then
// the differences of lines 10, 13 and 16.
template <class Columns, class F>
void SumNetTaxLines(Columns &cols, int a, int last, Currency F::*line3, bool byFormula)
{
    F &col = cols[a];
    for (Currency F::*f : RefundAndLocalLines<F>)
        col.*f = Currency();
    col._KoujyoZeigakuSyoukei = Currency();
    for (int c = 0; c <= last; ++c) {
        const F &from = cols[c];
        col._KoujyoZeigakuSyoukei += from._KoujyoZeigakuSyoukei;
        col._KoujyoHusokuKanpuZeigaku += from._KoujyoHusokuKanpuZeigaku;
        col._SasihikiZeigaku += from._SasihikiZeigaku;
        col._TihouKoujyoHusokuKanpuZeigaku += from._TihouKoujyoHusokuKanpuZeigaku;
        col._TihouSasihikiZeigaku += from._TihouSasihikiZeigaku;
        col._JyoutoWariKanpugaku += from._JyoutoWariKanpugaku;
        col._JyoutoWariNouzeigaku += from._JyoutoWariNouzeigaku;
    }
    if (byFormula)
        SettleColumn(col, line3, false);
    col._GoukeiSasihikiZeigaku = col._SasihikiZeigaku - col._KoujyoHusokuKanpuZeigaku;
    col._TihouGoukeiSasihikiZeigaku = col._TihouSasihikiZeigaku - col._TihouKoujyoHusokuKanpuZeigaku;
    col._GoukeiSasihikiJyoutoWari = col._JyoutoWariNouzeigaku - col._JyoutoWariKanpugaku;
}

// The rate breakdown of the 2014 forms' return (columns 0 = 3 %, 1 = 5 %,
// 2 = 8 %) and KeikaSotiKbn. With only the 8 % column in use the local tax is
// taken once on the return's totals, not summed from the columns.
template <class Columns>
void PostRateBreakdown_H260401(TTaxRunContext &ctx, const Columns &cols)
{
    TTAXPAR &tp = ctx.TaxPar;
    TSinkokusyo &sin = ctx.Sinkokusyo;
    const auto localTax = [&](int c) { return cols[c]._TihouSasihikiZeigaku - cols[c]._TihouKoujyoHusokuKanpuZeigaku; };
    sin._KazeiHyoujungaku3 = MulDivTrunc(cols[0]._KazeiHyoujungaku, 1, 1000);
    sin._KazeiHyoujungaku4 = MulDivTrunc(cols[1]._KazeiHyoujungaku, 1, 1000);
    sin._KazeiHyoujungaku63 = MulDivTrunc(cols[2]._KazeiHyoujungaku, 1, 1000);
    sin._Syohizeigaku3 = cols[0]._Syohizeigaku;
    sin._Syohizeigaku4 = cols[1]._Syohizeigaku;
    sin._Syohizeigaku63 = cols[2]._Syohizeigaku;
    sin._TihouSyohizeigaku4 = localTax(1);
    sin._TihouSyohizeigaku63 = localTax(2);

    tp.KeikaSotiKbn = GetKeikaSotiKbn(ctx, 1);
    if (tp.KeikaSotiKbn < 2)
        return;
    const TTaxColumnSums s(tp, tp.KeikaSotiKbn);
    const Currency zero;
    sin._TihouSyohizeigaku4 = zero;
    sin._TihouSyohizeigaku63 = zero;
    if (sin._TihouKoujyoHusokuKanpuZeigaku > zero) {
        sin._JyoutoWariKanpugaku = s.IntZ(ZeigakuKeyJyotowari, sin._TihouKoujyoHusokuKanpuZeigaku);
        if (tp.KeikaSotiKbn == 2)
            sin._TihouSyohizeigaku63 = localTax(2);
    } else if (sin._TihouSasihikiZeigaku > zero) {
        sin._JyoutoWariNouzeigaku = Trunc100(s.IntZ(ZeigakuKeyJyotowari, sin._TihouSasihikiZeigaku));
        if (tp.KeikaSotiKbn == 2)
            sin._TihouSyohizeigaku63 = Trunc100(localTax(2));
    }
}
