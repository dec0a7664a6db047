/*
 * Computes the general-method return over five rate columns, indexes 0 to 4, with the old-rate
 * subtotal of columns 0 to 2 at -3 and the grand total at -1. KeisanGensoku_R011001 runs
 * KeisanFuhyo1 for the subtotal and then for the total; both passes compute attached form 2 first,
 * fill the single-rate columns and sum them. Only the total pass goes on to post the summary and
 * the return. The special rule and the tail then work on what was posted, so the order of these
 * calls matters.
 */
#include "taxforms/GensokuKeisan_R011001.h"

#include "tax/TaxArithmetic.h"
#include "taxforms/Fuhyo2_R011001.h"
#include "taxforms/NetTaxLines.h"
#include "taxforms/SinkokusyoTail.h"
#include "taxforms/TaxFormTerms.h"

#include <array>

namespace {

using F1 = TFuhyou1_H260401;
using F1Field = Currency F1::*;

// Every line that a summed column adds up; ⑩, ⑬ and ⑯ are differences.
const std::array<F1Field, 17> SummedFields = {
    &F1::_KazeiHyoujungaku,
    &F1::_Syohizeigaku,
    &F1::_KoujyoKadaiChouseiZeigaku,
    &F1::_KoujyoTaisyouSiireZeigaku,
    &F1::_HenkanTouTaikaZeigaku,
    &F1::_KasidaoreZeigaku,
    &F1::_KoujyoZeigakuSyoukei,
    &F1::_KoujyoHusokuKanpuZeigaku,
    &F1::_SasihikiZeigaku,
    &F1::_TihouKoujyoHusokuKanpuZeigaku,
    &F1::_TihouSasihikiZeigaku,
    &F1::_JyoutoWariKanpugaku,
    &F1::_JyoutoWariNouzeigaku,
    &F1::_KazeiSisanJyoutoTaikagaku,
    &F1::_TokuteiKazeiSiireTaikagaku,
    &F1::_UriageHenkanZeigaku,
    &F1::_TokuteiSiireHenkanZeigaku,
};

// ⑦, ⑧ and ⑨ of a column (⑨ in whole hundreds for the total of a period
// without old rates).
void settle(F1 &col, bool netInHundreds)
{
    SettleColumn(col, &F1::_KoujyoKadaiChouseiZeigaku, netInHundreds);
}

} // namespace

// Starts from an empty record, so it can be repeated freely once the single-rate columns are
// filled. Differences are taken after the sums; the subtotal gets only the local one.
void SumFuhyo1Column(TTaxRunContext &ctx, int a)
{
    auto &f1 = ctx.Fuhyou1_R011001;
    F1 &col = f1[a];
    col = F1{};
    const int last = a == -3 ? 2 : 4;
    for (int c = 0; c <= last; ++c) {
        for (F1Field f : SummedFields)
            col.*f += f1[c].*f;
    }
    if (a == -1) {
        col._GoukeiSasihikiZeigaku = col._SasihikiZeigaku - col._KoujyoHusokuKanpuZeigaku;
        col._GoukeiSasihikiJyoutoWari = col._JyoutoWariNouzeigaku - col._JyoutoWariKanpugaku;
    }
    col._TihouGoukeiSasihikiZeigaku = col._TihouSasihikiZeigaku - col._TihouKoujyoHusokuKanpuZeigaku;
}

// Reads the subtotal, so column -3 must have been summed after the last change to columns 0 to 2.
bool HasOldRateFuhyo1(const TTaxRunContext &ctx)
{
    return HasAnyLine1To13(ctx.Fuhyou1_R011001[-3], &F1::_KoujyoKadaiChouseiZeigaku);
}

// The first column with a positive amount decides, as the ratio is common to the whole return.
// Needs attached forms 1 and 2 to be filled in.
bool HasTokuteiKazeiSiire(const TTaxRunContext &ctx, int mode)
{
    (void)mode; // only the current forms' mode exists
    if (ctx.TaxPar.KAZE != 0)
        return false;
    const Currency zero;
    for (int c = 0; c <= 4; ++c) {
        const F1 &col = ctx.Fuhyou1_R011001[c];
        if (col._TokuteiKazeiSiireTaikagaku > zero || col._TokuteiSiireHenkanZeigaku > zero)
            return ctx.Fuhyou2_R011001[-1]._KazeiUriageWariai < KazeiUriageWariai95;
    }
    return false;
}

bool KeisanFuhyo1(TTaxRunContext &ctx, int a)
{
    TTAXPAR &tp = ctx.TaxPar;
    auto &f1 = ctx.Fuhyou1_R011001;
    const auto &f2 = ctx.Fuhyou2_R011001;
    const bool hand = IsHandWritten(tp);
    const int last = a == -3 ? 2 : 4;

    KeisanFuhyo2(ctx, a);
    // Specific taxable purchases leave the return at a ratio of 95 % or more.
    const bool ratio95 = f2[-1]._KazeiUriageWariai >= KazeiUriageWariai95;

    for (int c = 0; c <= last; ++c) {
        F1 &col = f1[c];
        const TTaxColumnSums s(tp, c);
        if (!hand) {
            const Currency grossNet = s.IntZ(ZeigakuKeyKomi2Nuki, s.K(TaxCodes::Sales));
            col._KazeiSisanJyoutoTaikagaku = s.N(TaxCodes::Sales) + grossNet;
            col._TokuteiKazeiSiireTaikagaku = ratio95 ? Currency() : s.N({551, 552, 553});
            col._KazeiHyoujungaku = Trunc1000(col._KazeiSisanJyoutoTaikagaku + col._TokuteiKazeiSiireTaikagaku);
            // Only gross-booked sales and specific purchases are taxed through a base cut to
            // thousands. Net-booked sales bring their own booked tax, so including them in the
            // base would tax them twice.
            col._Syohizeigaku =
                s.IntZ(ZeigakuKeyTaxZeiritu, Trunc1000(grossNet + col._TokuteiKazeiSiireTaikagaku))
                + s.IntZ(ZeigakuKeyTaxKokuzei, s.T(TaxCodes::Sales));
        } else {
            if (ratio95)
                col._TokuteiKazeiSiireTaikagaku = Currency();
            // A handwritten return enters the parts; base and tax are always derived again from
            // them.
            col._KazeiHyoujungaku = Trunc1000(col._KazeiSisanJyoutoTaikagaku + col._TokuteiKazeiSiireTaikagaku);
            col._Syohizeigaku = s.IntZ(ZeigakuKeyTaxZeiritu, col._KazeiHyoujungaku);
        }

        col._KoujyoKadaiChouseiZeigaku = f2[c]._Sabiki_KadaiChoseiZeigaku + f2[c]._KasidaoreSyohizeigaku;
        col._KoujyoTaisyouSiireZeigaku = f2[c]._Sabiki_KoujyoSiireZeigaku;

        if (!hand) {
            col._UriageHenkanZeigaku = s.IntZ(ZeigakuKeyTaxKokuzei, s.T(TaxCodes::SalesReturns))
                + s.IntZ(ZeigakuKeyKomiKokuzei, s.K(TaxCodes::SalesReturns));
            col._TokuteiSiireHenkanZeigaku =
                ratio95 ? Currency() : s.IntZ(ZeigakuKeyNukiKokuzei, s.N({581, 582, 583}));
            col._KasidaoreZeigaku = s.IntZ(ZeigakuKeyKomiKokuzei, s.K(TaxCodes::BadDebts))
                + s.IntZ(ZeigakuKeyTaxKokuzei, s.T(TaxCodes::BadDebts));
        } else if (ratio95) {
            col._TokuteiSiireHenkanZeigaku = Currency();
        }
        col._HenkanTouTaikaZeigaku = col._UriageHenkanZeigaku + col._TokuteiSiireHenkanZeigaku;

        settle(col, false);

        // No local tax is computed here for columns 0 and 3. The base is set from the array just
        // settled, so it must follow settle.
        if (c == 1 || c == 2 || c == 4) {
            SetLocalTaxBase(f1, c);
            col._JyoutoWariKanpugaku = s.IntZ(ZeigakuKeyJyotowari, col._TihouKoujyoHusokuKanpuZeigaku);
            col._JyoutoWariNouzeigaku = s.IntZ(ZeigakuKeyJyotowari, col._TihouSasihikiZeigaku);
        }
    }

    SumFuhyo1Column(ctx, a);
    if (a != -1)
        return true;

    // Columns 0 to 2 were just computed again, so the subtotal is renewed before it is tested for
    // old rates.
    SumFuhyo1Column(ctx, -3);
    if (!HasOldRateFuhyo1(ctx))
        SettleNewRateTotal(f1, tp, settle);

    // Posting to the summary and the return.
    TSinkokusyo &s = ctx.Sinkokusyo;
    TFuhyouSyuukei_R011001 &sum = ctx.FuhyouSyuukei_R011001;
    const F1 &total = f1[-1];
    s._TokuteiKazeiSiireAri = HasTokuteiKazeiSiire(ctx, 1);

    PostTotalColumn(sum, s, f1, &F1::_KoujyoKadaiChouseiZeigaku);
    for (int k = -1; k <= 4; ++k)
        sum._TokuteiKazeiSiireTaikagaku[k] = f1[k]._TokuteiKazeiSiireTaikagaku;
    sum._UriageHenkanZeigaku = total._UriageHenkanZeigaku;
    sum._TokuteiSiireHenkanZeigaku = total._TokuteiSiireHenkanZeigaku;
    PostRefundOrDue(total._TihouGoukeiSasihikiZeigaku, s._TihouKoujyoHusokuKanpuZeigaku, s._TihouSasihikiZeigaku);
    PostRefundOrDue(total._GoukeiSasihikiJyoutoWari, s._JyoutoWariKanpugaku, s._JyoutoWariNouzeigaku);

    tp.KeikaSotiKbn = GetKeikaSotiKbn(ctx, 1);
    return true;
}

// The return values are not examined; the routines pass their results on through the context.
bool KeisanGensoku_R011001(TTaxRunContext &ctx)
{
    KeisanFuhyo1(ctx, -3);
    KeisanFuhyo1(ctx, -1);
    KeisanNiwariTokurei(ctx);
    KeisanSinkokusyoTail(ctx, false);
    return true;
}
