#include "taxforms/GensokuKeisan_H260401.h"

#include "tax/TaxArithmetic.h"
#include "taxforms/NetTaxLines.h"
#include "taxforms/SinkokusyoTail.h"
#include "taxforms/TaxFormTerms.h"

#include <algorithm>
#include <array>

namespace {

using F2 = TFuhyou2_H260401;
using F1 = TFuhyou1_H260401;
using Field2 = Currency F2::*;

// Reads the ratio of the total column, so it has a meaning only after KeisanFuhyou2Main_H260401
// has set it. The stored ratio is already cut to tenths: 94.9 fails and 95.0 passes.
bool ratio95(const TTaxRunContext &ctx)
{
    return ctx.Fuhyou2_H260401[-1]._KazeiUriageWariai >= Currency::fromUnits(95);
}

// The total column is built by adding to it, so it must start from zero or a second run would
// double it. Exempt, export and non-taxable sales are kept in a handwritten return because they
// stand only in the total column and are not computed again there.
void clearTotal(F2 &t, bool hand)
{
    const std::array<Field2, 22> fields = {
        &F2::_KazeiUriagegaku, &F2::_KazeiSisanTaikagaku, &F2::_KazeiSisanTaikagaku2,
        &F2::_SisanJyoutoTaikagaku, &F2::_KazeiUriageWariai, &F2::_KazeiSiireTaikagaku,
        &F2::_KazeiSiireSyohizeigaku, &F2::_KazeiKamotuSyohizeigaku, &F2::_NouzeigimuSyohizeiChoseigaku,
        &F2::_KazeiSiireZeigakuGoukeigaku, &F2::_KazeiUriage5_Wariai95, &F2::_Kobetu_KazeiUriage,
        &F2::_Kobetu_KazeiHikazei, &F2::_Kobetu_KazeiSiireZeigaku, &F2::_Ikkatu_KazeiSiireZeigaku,
        &F2::_Koujyo_KazeiUriageHendouChoseigaku, &F2::_Koujyo_ChoseiKoteisisanChoseigaku,
        &F2::_Sabiki_KoujyoSiireZeigaku, &F2::_Sabiki_KadaiChoseiZeigaku, &F2::_KasidaoreSyohizeigaku,
        &F2::_TokuteiKazeiSiireSiharaiTaikagaku, &F2::_TokuteiKazeiSiireShohizeigaku,
    };
    for (Field2 f : fields)
        t.*f = Currency();
    if (!hand) {
        t._MenzeiUriagedaka = Currency();
        t._HikazeiSisanYusyutugaku = Currency();
        t._HikazeiUriagegaku = Currency();
    }
}

// Adds without clearing first: the total must have been emptied by clearTotal, and a field may be
// passed only once per run.
void addToTotal(TFuhyou2Columns_H260401 &f2, Field2 f)
{
    for (int k = 0; k <= 2; ++k)
        f2[-1].*f += f2[k].*f;
}

// amount × KST / SJT cut to whole yen; with no denominator the ratio is the
// full 100 % and the whole amount counts.
Currency atRatio(Currency amount, Currency kst, Currency sjt)
{
    // Multiplying before dividing applies the exact ratio, not the one shown on the form: 10,000
    // at 2/3 gives 6,666, where 66.6 % would give 6,660.
    return sjt.isZero() ? amount : MulDivTrunc(amount, kst, sjt);
}

// National tax on the purchases of one use in one column. Gross amounts and booked tax are netted
// with their returns before conversion, so each group is cut once. The booked tax of the direct
// codes is added as it stands, and the tax on the tokutei codes is derived from their net amount.
Currency kobetuLine(const TTaxColumnSums &s, std::initializer_list<int> codes, std::initializer_list<int> returns,
                    int direct, int directReturn, int tokutei, int tokuteiReturn, bool below95)
{
    Currency v = s.IntZ(ZeigakuKeyKomiKokuzei, s.K(codes) - s.K(returns))
        + s.IntZ(ZeigakuKeyTaxKokuzei, s.T(codes) - s.T(returns)) + s.T({direct}) - s.T({directReturn});
    if (below95) {
        // The shares are linear: the difference of the two, cut once.
        v += s.IntZ(ZeigakuKeyNukiKokuzei, s.N({tokutei}) - s.N({tokuteiReturn}));
    }
    return v;
}

} // namespace

bool KeisanFuhyou2Main_H260401(TTaxRunContext &ctx)
{
    const TTAXPAR &tp = ctx.TaxPar;
    auto &f2 = ctx.Fuhyou2_H260401;
    auto &f1 = ctx.Fuhyou1_H260401;
    const bool hand = IsHandWritten(tp);
    const Currency zero;
    F2 &A = f2[-1];

    clearTotal(A, hand);

    // Both adjustments come from the parameters even in a handwritten return, one value per
    // column. They may be negative, which the settling loop further down provides for.
    const std::array<Currency, 3> hendou = {tp.Adjust19a, tp.Adjust19b, tp.Adjust18c};
    const std::array<Currency, 3> kotei = {tp.Adjust20a, tp.Adjust20b, tp.Adjust19c};
    for (int k = 0; k <= 2; ++k) {
        f2[k]._Koujyo_KazeiUriageHendouChoseigaku = hendou[static_cast<std::size_t>(k)];
        f2[k]._Koujyo_ChoseiKoteisisanChoseigaku = kotei[static_cast<std::size_t>(k)];
    }
    addToTotal(f2, &F2::_Koujyo_KazeiUriageHendouChoseigaku);
    addToTotal(f2, &F2::_Koujyo_ChoseiKoteisisanChoseigaku);

    // Sales; exports are shown in the total column only.
    for (int k = 0; k <= 2; ++k) {
        F2 &c = f2[k];
        if (!hand) {
            const TTaxColumnSums s(tp, k);
            // Sales and returns are converted from gross to net in separate calls and the amounts
            // booked net are added unchanged. In a handwritten return the column keeps its entry
            // and only the total is formed.
            c._KazeiUriagegaku = s.IntZ(ZeigakuKeyKomi2Nuki, s.K(TaxCodes::Sales))
                - s.IntZ(ZeigakuKeyKomi2Nuki, s.K(TaxCodes::SalesReturns)) + s.N(TaxCodes::Sales)
                - s.N(TaxCodes::SalesReturns);
            A._MenzeiUriagedaka += s.K({120, 220}) + s.N({120, 220}) - s.K({320}) - s.N({320});
            A._HikazeiSisanYusyutugaku += s.K({150, 250}) + s.N({150, 250}) - s.K({350}) - s.N({350});
        }
        c._MenzeiUriagedaka = zero;
        c._HikazeiSisanYusyutugaku = zero;
    }
    addToTotal(f2, &F2::_KazeiUriagegaku);
    // The signed sum is kept beside the floored one because the denominator needs the sign. With a
    // sum of -50 and non-taxable sales of 80, the numerator becomes 0 but the denominator 30, not
    // 80.
    A._KazeiSisanTaikagaku2 = A._KazeiUriagegaku + A._MenzeiUriagedaka + A._HikazeiSisanYusyutugaku;
    A._KazeiSisanTaikagaku = NotBelowZero(A._KazeiSisanTaikagaku2);

    // Non-taxable sales; securities count at 5 %: one cut of x + y/20 + z/20.
    if (!hand) {
        for (int k = 0; k <= 2; ++k) {
            const TTaxColumnSums s(tp, k);
            const Currency x = s.K({130, 230}) - s.K({330}) + s.N({130, 230}) - s.N({330});
            const Currency y = s.K({140}) - s.K({340}) + s.N({140}) - s.N({340});
            const Currency z = s.K({240}) + s.N({240});
            // Scaling x by 20 lets one division serve the three parts. With x = 100, y = 30 and z
            // = 10 it is 2,040 / 20 = 102; cutting y/20 and z/20 separately would give 101.
            A._HikazeiUriagegaku += MulDivTrunc(x * 20 + y + z, 1, 20);
            f2[k]._HikazeiUriagegaku = zero;
        }
    }
    A._SisanJyoutoTaikagaku = NotBelowZero(A._KazeiSisanTaikagaku2 + A._HikazeiUriagegaku);

    // The ratio in tenths of a percent, cut down on the exact quotient, so
    // 94.99999 % stays 94.9.
    const Currency kst = A._KazeiSisanTaikagaku;
    const Currency sjt = A._SisanJyoutoTaikagaku;
    // The cap at 1000 is needed when returns make non-taxable sales negative, since the numerator
    // then exceeds the denominator. A positive numerator over a zero denominator counts as 100 %.
    // In the remaining cases the ratio stays at the zero set by clearTotal.
    if (kst > zero && sjt > zero)
        A._KazeiUriageWariai = PermilleToPercent(std::min<std::int64_t>(PermilleTrunc(kst, sjt), 1000));
    else if (sjt.isZero() && kst > zero)
        A._KazeiUriageWariai = PermilleToPercent(1000);
    // Must be read after the ratio is stored and before the purchases, which depend on it. It
    // stays fixed from here on, while the later full also takes the size of the sales into
    // account.
    const bool full95 = ratio95(ctx);
    const bool ratioPositive = A._KazeiUriageWariai > zero;

    // Purchases.
    const std::initializer_list<int> P = {511, 512, 513, 711, 712, 713};
    const std::initializer_list<int> PR = {561, 562, 563, 761, 762, 763};
    const std::initializer_list<int> I = {521, 522, 523, 721, 722, 723};
    const std::initializer_list<int> IR = {571, 572, 573, 771, 772, 773};
    const std::initializer_list<int> E = {531, 532, 533, 731, 732, 733};
    for (int k = 0; k <= 2; ++k) {
        F2 &c = f2[k];
        if (!hand) {
            const TTaxColumnSums s(tp, k);
            // Gives an amount including tax: K is booked gross, while N is net and has its tax
            // held apart in T.
            auto all = [&](std::initializer_list<int> codes) { return s.K(codes) + s.N(codes) + s.T(codes); };
            c._KazeiSiireTaikagaku = all(P) - all(PR);
            // Purchases and returns are converted separately here, whereas kobetuLine nets them
            // first, so the two can differ slightly through cutting.
            c._KazeiSiireSyohizeigaku = s.IntZ(ZeigakuKeyKomiKokuzei, s.K(P)) + s.IntZ(ZeigakuKeyTaxKokuzei, s.T(P))
                - s.IntZ(ZeigakuKeyKomiKokuzei, s.K(PR)) - s.IntZ(ZeigakuKeyTaxKokuzei, s.T(PR));
            c._KazeiKamotuSyohizeigaku = s.IntZ(ZeigakuKeyKomiKokuzei, s.K(I)) + s.IntZ(ZeigakuKeyTaxKokuzei, s.T(I))
                - s.IntZ(ZeigakuKeyKomiKokuzei, s.K(IR)) - s.IntZ(ZeigakuKeyTaxKokuzei, s.T(IR))
                + s.T({724, 725, 726}) - s.T({774, 775, 776});
            c._NouzeigimuSyohizeiChoseigaku =
                s.IntZ(ZeigakuKeyKomiKokuzei, s.K(E)) + s.IntZ(ZeigakuKeyTaxKokuzei, s.T(E));
            c._TokuteiKazeiSiireSiharaiTaikagaku = s.N({551, 552, 553}) - s.N({581, 582, 583});
            c._TokuteiKazeiSiireShohizeigaku =
                s.IntZ(ZeigakuKeyNukiKokuzei, s.N({551, 552, 553}) - s.N({581, 582, 583}));
        }
        // Stands outside the test for a handwritten return on purpose of effect: typed specific
        // purchases are dropped as well once the ratio reaches 95 %.
        if (full95) {
            c._TokuteiKazeiSiireSiharaiTaikagaku = zero;
            c._TokuteiKazeiSiireShohizeigaku = zero;
        }
    }
    for (Field2 f : {&F2::_KazeiSiireTaikagaku, &F2::_KazeiSiireSyohizeigaku, &F2::_KazeiKamotuSyohizeigaku,
                     &F2::_NouzeigimuSyohizeiChoseigaku, &F2::_TokuteiKazeiSiireSiharaiTaikagaku,
                     &F2::_TokuteiKazeiSiireShohizeigaku})
        addToTotal(f2, f);
    for (int k = 0; k <= 2; ++k) {
        F2 &c = f2[k];
        // Has to follow the clearing above, or specific purchases dropped at 95 % would still
        // enter the deductible tax.
        c._KazeiSiireZeigakuGoukeigaku = c._KazeiSiireSyohizeigaku + c._KazeiKamotuSyohizeigaku
            + c._NouzeigimuSyohizeiChoseigaku + c._TokuteiKazeiSiireShohizeigaku;
    }
    addToTotal(f2, &F2::_KazeiSiireZeigakuGoukeigaku);

    // A ratio of 95 % is enough for full deduction unless IsKazeiUri95Rule holds for the period;
    // then the sales must also pass IsKazeiUriage5OkuIka. The amount tested is taxable plus exempt
    // sales, without the export amount that is part of the ratio.
    bool full = full95;
    if (IsKazeiUri95Rule(ctx, tp.KazeiKikanTokurei, tp.KAISI, tp.OWARI))
        full = full95 && IsKazeiUriage5OkuIka(ctx, A._KazeiUriagegaku + A._MenzeiUriagedaka);
    A._KoujyoZeigakuKeisanHouhou = full ? 1 : 0;
    // The settling loop writes only one of these two lines per column, so both are emptied first;
    // otherwise the other one could keep the amount of an earlier run.
    for (int k = 0; k <= 2; ++k) {
        f2[k]._Sabiki_KoujyoSiireZeigaku = zero;
        f2[k]._Sabiki_KadaiChoseiZeigaku = zero;
    }

    // Takes the deductible tax per column from whichever of the three methods applies, so that the
    // adjustments below are written once for them all.
    std::array<Currency, 3> base{};
    if (full) {
        A._KoujyoText = QStringLiteral("全額控除");
        for (int k = 0; k <= 2; ++k) {
            f2[k]._KazeiUriage5_Wariai95 = f2[k]._KazeiSiireZeigakuGoukeigaku;
            base[static_cast<std::size_t>(k)] = f2[k]._KazeiUriage5_Wariai95;
        }
        addToTotal(f2, &F2::_KazeiUriage5_Wariai95);
    } else if (tp.KOUJ == 0) {
        A._KoujyoText = QStringLiteral("個別対応");
        if (!hand) {
            for (int k = 0; k <= 2; ++k) {
                const TTaxColumnSums s(tp, k);
                // Specific purchases follow !full95, not !full: with a ratio of 95 % or more they
                // stay out even when the sales test has denied full deduction.
                f2[k]._Kobetu_KazeiUriage = kobetuLine(s, {511, 711, 521, 721, 531, 731}, {561, 761, 571, 771},
                                                       724, 774, 551, 581, !full95);
                f2[k]._Kobetu_KazeiHikazei = kobetuLine(s, {512, 712, 522, 722, 532, 732}, {562, 762, 572, 772},
                                                        725, 775, 552, 582, !full95);
            }
        }
        addToTotal(f2, &F2::_Kobetu_KazeiUriage);
        addToTotal(f2, &F2::_Kobetu_KazeiHikazei);
        for (int k = 0; k <= 2; ++k) {
            F2 &c = f2[k];
            // Tax tied to taxable sales counts in full and only the common part is shared out.
            // With 500 direct, 1,000 common and a jWARIAI of 80 the column gets 800 + 500 = 1,300.
            // Without KOBE the exact sales ratio replaces jWARIAI, and a zero ratio leaves the
            // direct part alone.
            if (tp.KOBE != 0)
                c._Kobetu_KazeiSiireZeigaku =
                    MulDivTrunc(c._Kobetu_KazeiHikazei, tp.jWARIAI, Currency::fromUnits(100)) + c._Kobetu_KazeiUriage;
            else if (ratioPositive)
                c._Kobetu_KazeiSiireZeigaku = atRatio(c._Kobetu_KazeiHikazei, kst, sjt) + c._Kobetu_KazeiUriage;
            else
                c._Kobetu_KazeiSiireZeigaku = c._Kobetu_KazeiUriage;
            base[static_cast<std::size_t>(k)] = c._Kobetu_KazeiSiireZeigaku;
        }
        addToTotal(f2, &F2::_Kobetu_KazeiSiireZeigaku);
    } else {
        A._KoujyoText = QStringLiteral("比例配分");
        for (int k = 0; k <= 2; ++k) {
            F2 &c = f2[k];
            // The whole purchase tax is shared out here, with no part exempt from the ratio. The
            // test uses the ratio after cutting: sales of 1 out of 2,000 come to 0.0 % and deduct
            // nothing.
            c._Ikkatu_KazeiSiireZeigaku = ratioPositive ? atRatio(c._KazeiSiireZeigakuGoukeigaku, kst, sjt) : zero;
            base[static_cast<std::size_t>(k)] = c._Ikkatu_KazeiSiireZeigaku;
        }
        addToTotal(f2, &F2::_Ikkatu_KazeiSiireZeigaku);
    }

    for (int k = 0; k <= 2; ++k) {
        F2 &c = f2[k];
        // Adjustments can turn the deduction negative. A base of 100 with adjustments of -150
        // gives -50, which is shown as a positive 50 on the other line. Columns are not offset
        // against each other, so the total column may hold amounts on both lines.
        const Currency s = base[static_cast<std::size_t>(k)] + c._Koujyo_KazeiUriageHendouChoseigaku
            + c._Koujyo_ChoseiKoteisisanChoseigaku;
        if (s >= zero)
            c._Sabiki_KoujyoSiireZeigaku = s;
        else
            c._Sabiki_KadaiChoseiZeigaku = -s;
    }
    addToTotal(f2, &F2::_Sabiki_KoujyoSiireZeigaku);
    addToTotal(f2, &F2::_Sabiki_KadaiChoseiZeigaku);

    for (int k = 0; k <= 2; ++k) {
        F2 &c = f2[k];
        if (!hand) {
            const TTaxColumnSums s(tp, k);
            c._KasidaoreSyohizeigaku =
                s.IntZ(ZeigakuKeyKomiKokuzei, s.K({210, 620})) + s.IntZ(ZeigakuKeyTaxKokuzei, s.T({210, 620}));
        }
    }
    addToTotal(f2, &F2::_KasidaoreSyohizeigaku);

    for (int k = 0; k <= 2; ++k) {
        f1[k]._KoujyoTaisyouSiireZeigaku = f2[k]._Sabiki_KoujyoSiireZeigaku;
        f1[k]._KoujyoKadaiChouseiZeigaku = f2[k]._Sabiki_KadaiChoseiZeigaku + f2[k]._KasidaoreSyohizeigaku;
    }
    return true;
}

// Posts numerator and denominator of the ratio to the return, both already floored at zero.
bool KeisanFuhyou2_H260401(TTaxRunContext &ctx)
{
    KeisanFuhyou2Main_H260401(ctx);
    ctx.Sinkokusyo._KazeiSisanTaikagaku = ctx.Fuhyou2_H260401[-1]._KazeiSisanTaikagaku;
    ctx.Sinkokusyo._SisanJyoutoTaikagaku = ctx.Fuhyou2_H260401[-1]._SisanJyoutoTaikagaku;
    return true;
}

// The first column with a positive amount settles the answer, because the ratio is the same for
// the whole return. Attached form 1 must be filled in before the call; amounts that are zero or
// negative do not count.
bool IsTokuteiKazeiSiireAri(const TTaxRunContext &ctx)
{
    if (ctx.TaxPar.KAZE != 0)
        return false;
    const Currency zero;
    for (int k = 0; k <= 2; ++k) {
        const F1 &c = ctx.Fuhyou1_H260401[k];
        if (c._TokuteiKazeiSiireTaikagaku > zero || c._TokuteiSiireHenkanZeigaku > zero)
            return !ratio95(ctx);
    }
    return false;
}

bool KeisanFuhyou1_H260401(TTaxRunContext &ctx)
{
    KeisanFuhyou2_H260401(ctx);
    TTAXPAR &tp = ctx.TaxPar;
    auto &f1 = ctx.Fuhyou1_H260401;
    TSinkokusyo &sin = ctx.Sinkokusyo;
    const bool hand = IsHandWritten(tp);
    const bool gen3 = tp.SinkokuYousikiKbn == 3;
    const bool full95 = ratio95(ctx);
    const Currency zero;

    for (int k = 0; k <= 2; ++k) {
        F1 &c = f1[k];
        const TTaxColumnSums s(tp, k);
        const std::initializer_list<int> S = {110, 111, 112, 113, 114, 115, 116, 610, 611, 612, 613, 614, 615, 616};
        // The national tax of a base in whole thousands is exact.
        auto zeiritu = [&](Currency base) { return s.IntZ(ZeigakuKeyTaxZeiritu, base); };
        if (!gen3) {
            if (!hand) {
                // Amounts booked net carry their tax in T, so only the gross-booked part is taxed
                // through its base. With 900 net and 100,462 from gross sales, the base shown is
                // 101,000 while tax is computed on 100,000, and the booked tax is added to that.
                const Currency net = s.IntZ(ZeigakuKeyKomi2Nuki, s.K(S));
                c._KazeiHyoujungaku = Trunc1000(s.N(S) + net);
                c._Syohizeigaku = zeiritu(Trunc1000(net)) + s.IntZ(ZeigakuKeyTaxKokuzei, s.T(S));
            } else {
                // The handwritten base is used as entered; there is no booked tax to add.
                c._Syohizeigaku = zeiritu(c._KazeiHyoujungaku);
            }
        } else {
            if (!hand) {
                const Currency net = s.IntZ(ZeigakuKeyKomi2Nuki, s.K(S));
                c._KazeiSisanJyoutoTaikagaku = s.N(S) + net;
                c._TokuteiKazeiSiireTaikagaku = full95 ? zero : s.N({551, 552, 553});
                c._KazeiHyoujungaku = Trunc1000(c._KazeiSisanJyoutoTaikagaku + c._TokuteiKazeiSiireTaikagaku);
                // Specific purchases join the taxed base here because they are read only as net
                // amounts, with no booked tax that could be added afterwards.
                c._Syohizeigaku = zeiritu(Trunc1000(net + c._TokuteiKazeiSiireTaikagaku))
                    + s.IntZ(ZeigakuKeyTaxKokuzei, s.T(S));
            } else {
                if (full95)
                    c._TokuteiKazeiSiireTaikagaku = zero;
                // In a handwritten generation-3 return the two parts are the entries and the base
                // is derived from them, so a typed base is replaced.
                c._KazeiHyoujungaku = Trunc1000(c._KazeiSisanJyoutoTaikagaku + c._TokuteiKazeiSiireTaikagaku);
                c._Syohizeigaku = zeiritu(c._KazeiHyoujungaku);
            }
        }

        const Currency salesReturns = s.IntZ(ZeigakuKeyKomiKokuzei, s.K(TaxCodes::SalesReturns))
            + s.IntZ(ZeigakuKeyTaxKokuzei, s.T(TaxCodes::SalesReturns));
        const Currency badDebts = s.IntZ(ZeigakuKeyKomiKokuzei, s.K(TaxCodes::BadDebts))
            + s.IntZ(ZeigakuKeyTaxKokuzei, s.T(TaxCodes::BadDebts));
        // Before generation 3 the line for returns is an entry of its own. From generation 3 it is
        // the sum of two parts and is formed again even when handwritten, after the specific part
        // has been dropped at 95 %.
        if (!gen3) {
            if (!hand) {
                c._HenkanTouTaikaZeigaku = salesReturns;
                c._KasidaoreZeigaku = badDebts;
            }
        } else {
            if (!hand) {
                c._UriageHenkanZeigaku = salesReturns;
                c._TokuteiSiireHenkanZeigaku = full95 ? zero : s.IntZ(ZeigakuKeyNukiKokuzei, s.N({581, 582, 583}));
                c._HenkanTouTaikaZeigaku = c._UriageHenkanZeigaku + c._TokuteiSiireHenkanZeigaku;
                c._KasidaoreZeigaku = badDebts;
            } else {
                if (full95)
                    c._TokuteiSiireHenkanZeigaku = zero;
                c._HenkanTouTaikaZeigaku = c._UriageHenkanZeigaku + c._TokuteiSiireHenkanZeigaku;
            }
        }

        c._KoujyoZeigakuSyoukei = c._KoujyoTaisyouSiireZeigaku + c._HenkanTouTaikaZeigaku + c._KasidaoreZeigaku;
        c._KoujyoHusokuKanpuZeigaku = NotBelowZero(c._KoujyoZeigakuSyoukei - c._Syohizeigaku - c._KoujyoKadaiChouseiZeigaku);
        c._SasihikiZeigaku = NotBelowZero(c._Syohizeigaku + c._KoujyoKadaiChouseiZeigaku - c._KoujyoZeigakuSyoukei);
        // The 3 % column carries no local consumption tax.
        if (k >= 1) {
            c._TihouKoujyoHusokuKanpuZeigaku = c._KoujyoHusokuKanpuZeigaku;
            c._TihouSasihikiZeigaku = c._SasihikiZeigaku;
            // Local tax is worked out from the national result of the same column, so it must come
            // after refund and due are settled.
            c._JyoutoWariKanpugaku = s.IntZ(ZeigakuKeyJyotowari, c._TihouKoujyoHusokuKanpuZeigaku);
            c._JyoutoWariNouzeigaku = s.IntZ(ZeigakuKeyJyotowari, c._TihouSasihikiZeigaku);
        }
    }

    // Emptying the whole record also resets the three difference fields, which are not in the list
    // below and are set after the sums.
    F1 &T = f1[-1];
    T = F1{};
    const std::array<Currency F1::*, 17> summed = {
        &F1::_KazeiHyoujungaku, &F1::_Syohizeigaku, &F1::_KoujyoKadaiChouseiZeigaku,
        &F1::_KoujyoTaisyouSiireZeigaku, &F1::_HenkanTouTaikaZeigaku, &F1::_KasidaoreZeigaku,
        &F1::_KoujyoZeigakuSyoukei, &F1::_KoujyoHusokuKanpuZeigaku, &F1::_SasihikiZeigaku,
        &F1::_TihouKoujyoHusokuKanpuZeigaku, &F1::_TihouSasihikiZeigaku, &F1::_JyoutoWariKanpugaku,
        &F1::_JyoutoWariNouzeigaku, &F1::_KazeiSisanJyoutoTaikagaku, &F1::_TokuteiKazeiSiireTaikagaku,
        &F1::_UriageHenkanZeigaku, &F1::_TokuteiSiireHenkanZeigaku,
    };
    for (auto f : summed)
        for (int k = 0; k <= 2; ++k)
            T.*f += f1[k].*f;
    // The sums keep refund and due apart, so this is where columns offset each other: 300 due in
    // one and 100 refunded in another leave 200.
    T._GoukeiSasihikiZeigaku = T._SasihikiZeigaku - T._KoujyoHusokuKanpuZeigaku;
    T._TihouGoukeiSasihikiZeigaku = T._TihouSasihikiZeigaku - T._TihouKoujyoHusokuKanpuZeigaku;
    T._GoukeiSasihikiJyoutoWari = T._JyoutoWariNouzeigaku - T._JyoutoWariKanpugaku;

    PostReturnLines1To9(sin, T, &F1::_KoujyoKadaiChouseiZeigaku);
    PostRefundOrDue(T._TihouGoukeiSasihikiZeigaku, sin._TihouKoujyoHusokuKanpuZeigaku, sin._TihouSasihikiZeigaku);
    PostRefundOrDue(T._GoukeiSasihikiJyoutoWari, sin._JyoutoWariKanpugaku, sin._JyoutoWariNouzeigaku);

    PostRateBreakdown_H260401(ctx, f1);

    if (gen3) {
        // Needs the finished columns of attached form 1, so it cannot move ahead of the column
        // loop.
        sin._TokuteiKazeiSiireAri = IsTokuteiKazeiSiireAri(ctx);
        TFuhyouSyuukei_H260401 &sum = ctx.FuhyouSyuukei_H260401;
        sum._KazeiHyoujungaku = T._KazeiHyoujungaku;
        for (int k = -1; k <= 2; ++k) {
            sum._KazeiSisanJyoutoTaikagaku[k] = f1[k]._KazeiSisanJyoutoTaikagaku;
            sum._TokuteiKazeiSiireTaikagaku[k] = f1[k]._TokuteiKazeiSiireTaikagaku;
            sum._TaikagakuGokei[k] = f1[k]._KazeiSisanJyoutoTaikagaku + f1[k]._TokuteiKazeiSiireTaikagaku;
        }
        sum._HenkanTouTaikaZeigaku = T._HenkanTouTaikaZeigaku;
        sum._UriageHenkanZeigaku = T._UriageHenkanZeigaku;
        sum._TokuteiSiireHenkanZeigaku = T._TokuteiSiireHenkanZeigaku;
    }
    return true;
}

// The tail works on lines the earlier stages have posted and so comes last. The false marks the
// general method; KeisanKani passes true.
bool KeisanGensoku_H260401(TTaxRunContext &ctx)
{
    KeisanFuhyou1_H260401(ctx);
    KeisanOldSinkokusyoTail(ctx, false);
    return true;
}
