/*
 * Calculates attached form 2: the taxable-sales ratio, the purchase tax and the deduction that
 * follows from them. Columns 0 to 4 hold one rate each, -3 sums the old rates 0 to 2 and -1 sums
 * all five. KeisanFuhyo2Main works in a fixed order because each step feeds the next: sales give
 * the ratio, the ratio decides which purchases count and which deduction method applies, and the
 * adjustments go on top. Figures come from the journal aggregates in TaxPar, but a hand-written
 * return keeps its entered ones. KeisanFuhyo2 wraps this and passes the ratio's terms to the
 * return.
 */
#include "taxforms/Fuhyo2_R011001.h"

#include "tax/TaxArithmetic.h"
#include "taxforms/TaxFormTerms.h"

#include <array>

namespace {

using Col = TFuhyou2_H260401;
using ColField = Currency Col::*;

// The highest single-rate column summed into column a.
int lastColumn(int a)
{
    // The old-rate subtotal -3 stops at column 2; another value of a takes in the reduced 8 % and
    // the 10 % as well.
    return a == -3 ? 2 : 4;
}

// Tax codes of one line of individual correspondence.
struct KobetuCodes {
    std::initializer_list<int> purchases; // purchases, imports, exemption adjustments
    std::initializer_list<int> returns;
    int directImport;       // import tax booked on its own
    int directImportReturn;
    int tokutei;            // specific taxable purchase
    int tokuteiReturn;
    std::initializer_list<int> nonQualified; // purchases from non-qualified issuers
    std::initializer_list<int> nonQualifiedReturns;
};

// The third code of each run, such as 513, 523 or 553, is in neither this table nor the next.
// Purchases booked there enter the totals of computePurchases but get no deduction under
// individual correspondence.
const KobetuCodes KobetuKazeiUriage{{511, 711, 521, 721, 531, 731}, {561, 761, 571, 771}, 724, 774, 551, 581,
                                    {514, 714}, {564, 764}};
const KobetuCodes KobetuKazeiHikazei{{512, 712, 522, 722, 532, 732}, {562, 762, 572, 772}, 725, 775, 552, 582,
                                     {515, 715}, {565, 765}};

// Works out the tax of one line for one rate column: purchases less returns, from tax-included
// amounts (K) and from separately booked tax (T). Import tax booked on its own is added as it
// stands, without a rate conversion.
Currency kobetuLine(const TTAXPAR &tp, int c, const KobetuCodes &codes, bool below95)
{
    const TTaxColumnSums s(tp, c);
    Currency v = s.IntZ(ZeigakuKeyKomiKokuzei, s.K(codes.purchases))
        - s.IntZ(ZeigakuKeyKomiKokuzei, s.K(codes.returns))
        + s.IntZ(ZeigakuKeyTaxKokuzei, s.T(codes.purchases))
        - s.IntZ(ZeigakuKeyTaxKokuzei, s.T(codes.returns))
        + s.T({codes.directImport}) - s.T({codes.directImportReturn});
    // At 95 % or more KeisanFuhyo2Main also zeroes the specific purchases, so both places must
    // follow the same threshold.
    if (below95) {
        // The difference of the two shares is cut once.
        v += s.IntZ(ZeigakuKeyNukiKokuzei, s.N({codes.tokutei}) - s.N({codes.tokuteiReturn}));
    }
    if (tp.SinkokuYousikiKbn > 6) {
        // Only 80 percent of the tax worked out from tax-included amounts counts, cut separately
        // for purchases and returns: 1,001 gives 800. Tax from separately booked amounts is added
        // without that factor.
        v += MulDivTrunc(s.HZ(ZeigakuKeyKomiKokuzei, s.K(codes.nonQualified)), 80, 100)
            - MulDivTrunc(s.HZ(ZeigakuKeyKomiKokuzei, s.K(codes.nonQualifiedReturns)), 80, 100)
            + s.HZ(ZeigakuKeyTaxKokuzei, s.T(codes.nonQualified))
            - s.HZ(ZeigakuKeyTaxKokuzei, s.T(codes.nonQualifiedReturns));
    }
    return v;
}

void computeSales(const TTAXPAR &tp, int c, Col &col)
{
    const TTaxColumnSums s(tp, c);
    // Net amounts (N) enter as booked; tax-included ones (K) are converted first, sales and
    // returns each on their own.
    col._KazeiUriagegaku = s.N(TaxCodes::Sales) - s.N(TaxCodes::SalesReturns)
        + s.IntZ(ZeigakuKeyKomi2Nuki, s.K(TaxCodes::Sales))
        - s.IntZ(ZeigakuKeyKomi2Nuki, s.K(TaxCodes::SalesReturns));
    col._MenzeiUriagedaka = s.K({120}) - s.K({320}) + s.N({120}) - s.N({320});
    col._HikazeiSisanYusyutugaku = s.K({150}) - s.K({350}) + s.N({150}) - s.N({350});
}

// Non-taxable sales; securities (code 140) count at 5 %.
Currency nonTaxableSales(const TTAXPAR &tp, int c)
{
    const TTaxColumnSums s(tp, c);
    const Currency x = s.K({130}) - s.K({330}) + s.N({130}) - s.N({330});
    const Currency y = s.K({140}) - s.K({340}) + s.N({140}) - s.N({340});
    // Both kinds are weighted in hundredths and cut together: 1,000,000 ordinary and 2,000,000 of
    // securities give 110,000,000 / 100 = 1,100,000.
    return MulDivTrunc(x * 100 + y * 5, 1, 100);
}

void computePurchases(const TTAXPAR &tp, int c, Col &col)
{
    const TTaxColumnSums s(tp, c);
    const std::initializer_list<int> P = {511, 512, 513, 711, 712, 713};
    const std::initializer_list<int> PR = {561, 562, 563, 761, 762, 763};
    const std::initializer_list<int> Q = {514, 515, 516, 714, 715, 716};
    const std::initializer_list<int> QR = {564, 565, 566, 764, 765, 766};
    const std::initializer_list<int> Imports = {521, 522, 523, 721, 722, 723};
    const std::initializer_list<int> ImportReturns = {571, 572, 573, 771, 772, 773};
    const std::initializer_list<int> Exemption = {531, 532, 533, 731, 732, 733};

    // The tax-included consideration: net amounts plus separately booked tax, and amounts that
    // already include it.
    col._KazeiSiireTaikagaku = s.N(P) + s.K(P) + s.T(P) - s.N(PR) - s.K(PR) - s.T(PR);
    col._KazeiSiireSyohizeigaku = s.IntZ(ZeigakuKeyKomiKokuzei, s.K(P)) - s.IntZ(ZeigakuKeyKomiKokuzei, s.K(PR))
        + s.IntZ(ZeigakuKeyTaxKokuzei, s.T(P)) - s.IntZ(ZeigakuKeyTaxKokuzei, s.T(PR));

    // Needed because ClearFuhyo2Column empties only the summing column; a rate column could
    // otherwise keep earlier figures when the form generation does not use these fields.
    col._TekikakuIgaiKazeiSiireSiharaiTaikagaku = Currency();
    col._TekikakuIgaiKazeiSiireShohizeigaku = Currency();
    if (tp.SinkokuYousikiKbn > 6) {
        // Only the 51x codes carry tax-excluded purchases from non-qualified issuers.
        col._TekikakuIgaiKazeiSiireSiharaiTaikagaku = s.N({514, 515, 516}) - s.N({564, 565, 566}) + s.K(Q)
            - s.K(QR) + s.T(Q) - s.T(QR);
        col._TekikakuIgaiKazeiSiireShohizeigaku = MulDivTrunc(s.HZ(ZeigakuKeyKomiKokuzei, s.K(Q)), 80, 100)
            - MulDivTrunc(s.HZ(ZeigakuKeyKomiKokuzei, s.K(QR)), 80, 100)
            + s.IntZ(ZeigakuKeyTaxKokuzei, s.T(Q)) - s.IntZ(ZeigakuKeyTaxKokuzei, s.T(QR));
    }

    col._TokuteiKazeiSiireSiharaiTaikagaku = s.N({551, 552, 553}) - s.N({581, 582, 583});
    col._TokuteiKazeiSiireShohizeigaku = s.IntZ(ZeigakuKeyNukiKokuzei, s.N({551, 552, 553}))
        - s.IntZ(ZeigakuKeyNukiKokuzei, s.N({581, 582, 583}));

    col._KazeiKamotuSyohizeigaku = s.IntZ(ZeigakuKeyKomiKokuzei, s.K(Imports))
        + s.IntZ(ZeigakuKeyTaxKokuzei, s.T(Imports)) - s.IntZ(ZeigakuKeyKomiKokuzei, s.K(ImportReturns))
        - s.IntZ(ZeigakuKeyTaxKokuzei, s.T(ImportReturns)) + s.T({724, 725, 726}) - s.T({774, 775, 776});

    col._NouzeigimuSyohizeiChoseigaku = s.IntZ(ZeigakuKeyKomiKokuzei, s.K(Exemption))
        + s.IntZ(ZeigakuKeyTaxKokuzei, s.T(Exemption));
}

// SumFuhyo2Siire totals exactly these fields. A purchase field added to the column has to be
// listed here too, or its sums stay at zero.
const std::array<ColField, 9> PurchaseFields = {
    &Col::_KazeiSiireTaikagaku,
    &Col::_KazeiSiireSyohizeigaku,
    &Col::_TekikakuIgaiKazeiSiireSiharaiTaikagaku,
    &Col::_TekikakuIgaiKazeiSiireShohizeigaku,
    &Col::_TokuteiKazeiSiireSiharaiTaikagaku,
    &Col::_TokuteiKazeiSiireShohizeigaku,
    &Col::_KazeiKamotuSyohizeigaku,
    &Col::_NouzeigimuSyohizeiChoseigaku,
    &Col::_KazeiSiireZeigakuGoukeigaku,
};

} // namespace

void ClearFuhyo2Column(TTaxRunContext &ctx, int a)
{
    Col &col = ctx.Fuhyou2_R011001[a];
    // Starts from an empty column and copies back what must survive: the method text and code and,
    // for a hand-written return, the three sales figures entered in the summing column, which no
    // later step recomputes.
    Col cleared;
    cleared._KoujyoText = col._KoujyoText;
    cleared._KoujyoZeigakuKeisanHouhou = col._KoujyoZeigakuKeisanHouhou;
    if (IsHandWritten(ctx.TaxPar)) {
        cleared._MenzeiUriagedaka = col._MenzeiUriagedaka;
        cleared._HikazeiSisanYusyutugaku = col._HikazeiSisanYusyutugaku;
        cleared._HikazeiUriagegaku = col._HikazeiUriagegaku;
    }
    col = cleared;
}

// Zeroes before adding, so repeated calls give the same result. The column a must not be one of
// the summed columns, because its own figure would be lost.
void SumFuhyo2Siire(TTaxRunContext &ctx, int a)
{
    auto &f2 = ctx.Fuhyou2_R011001;
    for (ColField f : PurchaseFields) {
        f2[a].*f = Currency();
        for (int c = 0; c <= lastColumn(a); ++c)
            f2[a].*f += f2[c].*f;
    }
}

bool KeisanFuhyo2Main(TTaxRunContext &ctx, int a)
{
    const TTAXPAR &tp = ctx.TaxPar;
    auto &f2 = ctx.Fuhyou2_R011001;
    const bool hand = IsHandWritten(tp);
    const int last = lastColumn(a);

    ClearFuhyo2Column(ctx, a);
    Col &A = f2[a];

    // Adjustments entered in the settings, by rate column.
    const std::array<Currency, 5> hendou = {tp.Adjust19a, tp.Adjust19b, tp.Adjust18c,
                                            tp.KoujyoZeigakuChousei1_D, tp.KoujyoZeigakuChousei1_E};
    const std::array<Currency, 5> kotei = {tp.Adjust20a, tp.Adjust20b, tp.Adjust19c,
                                           tp.KoujyoZeigakuChousei2_D, tp.KoujyoZeigakuChousei2_E};
    // The residential-rental-building addition exists for periods ending from 2020-10-01.
    const bool tintaiInForce = tp.OWARI >= TDateTime::encode(2020, 10, 1);
    const std::array<Currency, 5> tintai = {tp.KoujyoZeigakuChousei3_A, tp.KoujyoZeigakuChousei3_B,
                                            tp.KoujyoZeigakuChousei3_C, tp.KoujyoZeigakuChousei3_D,
                                            tp.KoujyoZeigakuChousei3_E};
    // All five rate columns are filled even when a is -3; only the sums below stop at last.
    for (int c = 0; c <= 4; ++c) {
        const auto i = static_cast<std::size_t>(c);
        f2[c]._Koujyo_KazeiUriageHendouChoseigaku = hendou[i];
        f2[c]._Koujyo_ChoseiKoteisisanChoseigaku = kotei[i];
        f2[c]._Koujyo_KazeiTintaiTatemonoKasangaku = tintaiInForce ? tintai[i] : Currency();
    }
    for (int c = 0; c <= last; ++c) {
        A._Koujyo_KazeiUriageHendouChoseigaku += f2[c]._Koujyo_KazeiUriageHendouChoseigaku;
        A._Koujyo_ChoseiKoteisisanChoseigaku += f2[c]._Koujyo_ChoseiKoteisisanChoseigaku;
        A._Koujyo_KazeiTintaiTatemonoKasangaku += f2[c]._Koujyo_KazeiTintaiTatemonoKasangaku;
    }

    // Sales; exempt sales and non-taxable exports are shown in the summed column only.
    if (!hand) {
        for (int c = 0; c <= 4; ++c)
            computeSales(tp, c, f2[c]);
        for (int c = 0; c <= last; ++c) {
            A._MenzeiUriagedaka += f2[c]._MenzeiUriagedaka;
            A._HikazeiSisanYusyutugaku += f2[c]._HikazeiSisanYusyutugaku;
            f2[c]._MenzeiUriagedaka = Currency();
            f2[c]._HikazeiSisanYusyutugaku = Currency();
        }
    } else {
        // The entered amounts stand in column a, where ClearFuhyo2Column kept them, so only the
        // rate columns are emptied.
        for (int c = 0; c <= 4; ++c) {
            f2[c]._MenzeiUriagedaka = Currency();
            f2[c]._HikazeiSisanYusyutugaku = Currency();
        }
    }
    for (int c = 0; c <= last; ++c)
        A._KazeiUriagegaku += f2[c]._KazeiUriagegaku;

    A._KazeiSisanTaikagaku = A._KazeiUriagegaku + A._MenzeiUriagedaka + A._HikazeiSisanYusyutugaku;
    // The sum has to be saved before the next line floors it, since the denominator is built from
    // it: taxable -300 and non-taxable 1,000 give a numerator of 0 but a denominator of 700.
    A._KazeiSisanTaikagaku2 = A._KazeiSisanTaikagaku;
    A._KazeiSisanTaikagaku = NotBelowZero(A._KazeiSisanTaikagaku);

    if (!hand) {
        for (int c = 0; c <= last; ++c) {
            A._HikazeiUriagegaku += nonTaxableSales(tp, c);
            f2[c]._HikazeiUriagegaku = Currency();
        }
    }
    A._SisanJyoutoTaikagaku = NotBelowZero(A._KazeiSisanTaikagaku2 + A._HikazeiUriagegaku);

    // The taxable-sales ratio, cut exactly to one decimal.
    const Currency n = A._KazeiSisanTaikagaku;
    const Currency d = A._SisanJyoutoTaikagaku;
    const Currency zero;
    // 949,990 of 1,000,000 cuts to 949 and gives 94.9, not 95. The cap at 1000 matters when
    // negative non-taxable sales make n larger than d. Where neither branch applies, the ratio
    // stays at the zero left by the clear.
    if (n > zero && d > zero)
        A._KazeiUriageWariai = PermilleToPercent(std::min<std::int64_t>(PermilleTrunc(n, d), 1000));
    else if (d.isZero() && n > zero)
        A._KazeiUriageWariai = PermilleToPercent(1000);
    const bool ratio95 = A._KazeiUriageWariai >= KazeiUriageWariai95;
    const bool ratioPositive = A._KazeiUriageWariai > zero;
    // A share at the ratio. A zero denominator with taxable transfers is the
    // 100 % ratio above, so the whole amount counts instead of a division by zero.
    const auto atRatio = [&](Currency amount) {
        // Uses the exact fraction and not the one-decimal ratio shown on the form: with 2 of 3,
        // 10,000 becomes 6,666, where 66.6 % would give 6,660.
        return d.isZero() ? TruncYen(amount) : MulDivTrunc(amount, n, d);
    };

    if (!hand) {
        for (int c = 0; c <= last; ++c)
            computePurchases(tp, c, f2[c]);
    }
    // Has to come after computePurchases and before the totals, so that specific purchases drop
    // out of both the sums and the deduction.
    if (ratio95) {
        for (int c = 0; c <= last; ++c) {
            f2[c]._TokuteiKazeiSiireSiharaiTaikagaku = Currency();
            f2[c]._TokuteiKazeiSiireShohizeigaku = Currency();
        }
    }
    for (int c = 0; c <= last; ++c) {
        Col &col = f2[c];
        col._KazeiSiireZeigakuGoukeigaku = col._KazeiSiireSyohizeigaku + col._TekikakuIgaiKazeiSiireShohizeigaku
            + col._TokuteiKazeiSiireShohizeigaku + col._KazeiKamotuSyohizeigaku
            + col._NouzeigimuSyohizeiChoseigaku;
    }
    SumFuhyo2Siire(ctx, a);
    // The total pass refreshes the old-rate purchase subtotal too, because the steps above may
    // have changed its columns.
    if (a == -1)
        SumFuhyo2Siire(ctx, -3);

    // The method: full deduction at 95 % or more (and, under the revised rule,
    // taxable sales of at most 500 million yen).
    bool full = ratio95;
    // Under this rule a high ratio alone is not enough. The size test takes taxable plus exempt
    // sales, without the non-taxable exports that the ratio includes.
    if (IsKazeiUri95Rule(ctx, tp.KazeiKikanTokurei, tp.KAISI, tp.OWARI))
        full = ratio95 && IsKazeiUriage5OkuIka(ctx, A._KazeiUriagegaku + A._MenzeiUriagedaka);
    A._KoujyoZeigakuKeisanHouhou = full ? 1 : 0;
    // Clears -1 and -3 whichever column is being calculated. A pass for -3 therefore wipes these
    // totals in column -1, so when both are run the -1 pass has to come last.
    for (int c = -3; c <= 4; ++c) {
        f2[c]._Sabiki_KoujyoSiireZeigaku = Currency();
        f2[c]._Sabiki_KadaiChoseiZeigaku = Currency();
    }

    // Adds a single column's line to column a and, in the total pass, the
    // old-rate columns to the old-rate subtotal as well.
    const auto addUp = [&](ColField f, int c) {
        // In a pass for -3, A already is that column; the test on a keeps the amount from being
        // counted twice.
        A.*f += f2[c].*f;
        if (a == -1 && c <= 2)
            f2[-3].*f += f2[c].*f;
    };
    // Removes figures left by another deduction method; without it, a change of method would leave
    // both on the form.
    const auto zeroAll = [&](std::initializer_list<ColField> fields) {
        for (int c = -3; c <= 4; ++c) {
            for (ColField f : fields)
                f2[c].*f = Currency();
        }
    };

    // The deduction of each rate column before adjustments. Whichever method branch runs fills it
    // for the common step further down.
    std::array<Currency, 5> base{};
    if (full) {
        A._KoujyoText = KoujyoTextZengaku;
        f2[-1]._KazeiUriage5_Wariai95 = Currency();
        f2[-3]._KazeiUriage5_Wariai95 = Currency();
        for (int c = 0; c <= last; ++c) {
            f2[c]._KazeiUriage5_Wariai95 = f2[c]._KazeiSiireZeigakuGoukeigaku;
            addUp(&Col::_KazeiUriage5_Wariai95, c);
            base[static_cast<std::size_t>(c)] = f2[c]._KazeiUriage5_Wariai95;
        }
        if (a == -1) {
            zeroAll({&Col::_Kobetu_KazeiUriage, &Col::_Kobetu_KazeiHikazei, &Col::_Kobetu_KazeiSiireZeigaku,
                     &Col::_Ikkatu_KazeiSiireZeigaku});
        }
    } else if (tp.KOUJ != 0) {
        A._KoujyoText = KoujyoTextHirei;
        f2[-1]._Ikkatu_KazeiSiireZeigaku = Currency();
        f2[-3]._Ikkatu_KazeiSiireZeigaku = Currency();
        for (int c = 0; c <= last; ++c) {
            // Each rate column is cut alone and the total adds the cut amounts: 101 and 101 at one
            // half give 50 + 50 = 100, not 101.
            f2[c]._Ikkatu_KazeiSiireZeigaku = ratioPositive ? atRatio(f2[c]._KazeiSiireZeigakuGoukeigaku) : Currency();
            addUp(&Col::_Ikkatu_KazeiSiireZeigaku, c);
            base[static_cast<std::size_t>(c)] = f2[c]._Ikkatu_KazeiSiireZeigaku;
        }
        if (a == -1) {
            zeroAll({&Col::_KazeiUriage5_Wariai95, &Col::_Kobetu_KazeiUriage, &Col::_Kobetu_KazeiHikazei,
                     &Col::_Kobetu_KazeiSiireZeigaku});
        }
    } else {
        A._KoujyoText = KoujyoTextKobetu;
        if (!hand) {
            for (int c = 0; c <= last; ++c) {
                f2[c]._Kobetu_KazeiUriage = kobetuLine(tp, c, KobetuKazeiUriage, !ratio95);
                f2[c]._Kobetu_KazeiHikazei = kobetuLine(tp, c, KobetuKazeiHikazei, !ratio95);
            }
        }
        for (int t : {-1, -3}) {
            f2[t]._Kobetu_KazeiUriage = Currency();
            f2[t]._Kobetu_KazeiHikazei = Currency();
            f2[t]._Kobetu_KazeiSiireZeigaku = Currency();
        }
        for (int c = 0; c <= last; ++c) {
            addUp(&Col::_Kobetu_KazeiUriage, c);
            addUp(&Col::_Kobetu_KazeiHikazei, c);
        }
        for (int c = 0; c <= last; ++c) {
            Col &col = f2[c];
            // With KOBE set, the percentage in jWARIAI replaces the sales ratio: 1,000 for taxable
            // sales and 500 common at 60 give 1,300. Otherwise a ratio of zero leaves only the
            // first part.
            if (tp.KOBE != 0)
                col._Kobetu_KazeiSiireZeigaku = col._Kobetu_KazeiUriage
                    + MulDivTrunc(col._Kobetu_KazeiHikazei, tp.jWARIAI, Currency::fromUnits(100));
            else if (ratioPositive)
                col._Kobetu_KazeiSiireZeigaku = col._Kobetu_KazeiUriage + atRatio(col._Kobetu_KazeiHikazei);
            else
                col._Kobetu_KazeiSiireZeigaku = col._Kobetu_KazeiUriage;
            addUp(&Col::_Kobetu_KazeiSiireZeigaku, c);
            base[static_cast<std::size_t>(c)] = col._Kobetu_KazeiSiireZeigaku;
        }
        if (a == -1)
            zeroAll({&Col::_KazeiUriage5_Wariai95, &Col::_Ikkatu_KazeiSiireZeigaku});
    }

    // The adjustments go on top; what they take beyond the deduction becomes
    // the excess-deduction adjustment.
    for (int c = 0; c <= last; ++c) {
        Col &col = f2[c];
        const Currency s = base[static_cast<std::size_t>(c)] + col._Koujyo_KazeiUriageHendouChoseigaku
            + col._Koujyo_ChoseiKoteisisanChoseigaku + col._Koujyo_KazeiTintaiTatemonoKasangaku;
        // Decided per rate column without offsetting: a base of 100 with adjustments of -150 gives
        // a deduction of 0 and an excess of 50, even if another rate has deduction left.
        if (s >= zero)
            col._Sabiki_KoujyoSiireZeigaku = s;
        else
            col._Sabiki_KadaiChoseiZeigaku = -s;
        addUp(&Col::_Sabiki_KoujyoSiireZeigaku, c);
        addUp(&Col::_Sabiki_KadaiChoseiZeigaku, c);
    }

    // Tax on bad debts collected after their write-off.
    for (int c = 0; c <= last; ++c) {
        // For a hand-written return the entered rate-column amounts stay and are only summed.
        if (!hand) {
            const TTaxColumnSums s(tp, c);
            f2[c]._KasidaoreSyohizeigaku = s.IntZ(ZeigakuKeyKomiKokuzei, s.K(TaxCodes::CollectedBadDebts))
                + s.IntZ(ZeigakuKeyTaxKokuzei, s.T(TaxCodes::CollectedBadDebts));
        }
        A._KasidaoreSyohizeigaku += f2[c]._KasidaoreSyohizeigaku;
    }

    // The old-rate subtotal shows the ratio of the whole period.
    if (a == -1) {
        f2[-3]._KazeiSisanTaikagaku = A._KazeiSisanTaikagaku;
        f2[-3]._SisanJyoutoTaikagaku = A._SisanJyoutoTaikagaku;
        f2[-3]._KazeiUriageWariai = A._KazeiUriageWariai;
    }
    return true;
}

bool KeisanFuhyo2(TTaxRunContext &ctx, int a)
{
    KeisanFuhyo2Main(ctx, a);
    // Limited to the total pass, so that a subtotal pass cannot overwrite the return's
    // whole-period terms.
    if (a == -1) {
        ctx.Sinkokusyo._KazeiSisanTaikagaku = ctx.Fuhyou2_R011001[-1]._KazeiSisanTaikagaku;
        ctx.Sinkokusyo._SisanJyoutoTaikagaku = ctx.Fuhyou2_R011001[-1]._SisanJyoutoTaikagaku;
    }
    return true;
}
