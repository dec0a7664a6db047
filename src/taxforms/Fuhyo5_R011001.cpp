#include "taxforms/Fuhyo5_R011001.h"

#include "foundation/Rounding.h"
#include "tax/TaxArithmetic.h"
#include "taxforms/TaxFormTerms.h"

#include <array>
#include <stdexcept>

namespace {

using F5 = TFuhyou5_H260401;
using Field = Currency F5::*;

// Index 0 is the total field, 1..6 the business types.
const std::array<Field, 7> Uriage = {&F5::_KazeiUriageGokei, &F5::_KazeiUriage1, &F5::_KazeiUriage2,
                                     &F5::_KazeiUriage3,     &F5::_KazeiUriage4, &F5::_KazeiUriage5,
                                     &F5::_KazeiUriage6};
const std::array<Field, 7> Zettai = {&F5::_KazeiUriageZettaiGokei, &F5::_KazeiUriageZettai1,
                                     &F5::_KazeiUriageZettai2,     &F5::_KazeiUriageZettai3,
                                     &F5::_KazeiUriageZettai4,     &F5::_KazeiUriageZettai5,
                                     &F5::_KazeiUriageZettai6};
const std::array<Field, 7> Wariai = {nullptr,             &F5::_UriageWariai1, &F5::_UriageWariai2,
                                     &F5::_UriageWariai3, &F5::_UriageWariai4, &F5::_UriageWariai5,
                                     &F5::_UriageWariai6};
const std::array<Field, 7> Zeigaku = {&F5::_UriageZeigakuGokei, &F5::_UriageZeigaku1, &F5::_UriageZeigaku2,
                                      &F5::_UriageZeigaku3,     &F5::_UriageZeigaku4, &F5::_UriageZeigaku5,
                                      &F5::_UriageZeigaku6};
const std::array<Field, 7> Mae = {&F5::_UriageZeigakuMaeGokei, &F5::_UriageZeigakuMae1,
                                  &F5::_UriageZeigakuMae2,     &F5::_UriageZeigakuMae3,
                                  &F5::_UriageZeigakuMae4,     &F5::_UriageZeigakuMae5,
                                  &F5::_UriageZeigakuMae6};

struct TypePair {
    int j;
    int k;
    Field field;
};

// In the order the candidates are weighed.
const std::array<TypePair, 15> Pairs = {{
    {1, 2, &F5::_Tokurei2KoujyoZeigaku12},
    {1, 3, &F5::_Tokurei2KoujyoZeigaku13},
    {1, 4, &F5::_Tokurei2KoujyoZeigaku14},
    {1, 5, &F5::_Tokurei2KoujyoZeigaku15},
    {1, 6, &F5::_Tokurei2KoujyoZeigaku16},
    {2, 3, &F5::_Tokurei2KoujyoZeigaku23},
    {2, 4, &F5::_Tokurei2KoujyoZeigaku24},
    {2, 5, &F5::_Tokurei2KoujyoZeigaku25},
    {2, 6, &F5::_Tokurei2KoujyoZeigaku26},
    {3, 4, &F5::_Tokurei2KoujyoZeigaku34},
    {3, 5, &F5::_Tokurei2KoujyoZeigaku35},
    {3, 6, &F5::_Tokurei2KoujyoZeigaku36},
    {4, 5, &F5::_Tokurei2KoujyoZeigaku45},
    {4, 6, &F5::_Tokurei2KoujyoZeigaku46},
    {5, 6, &F5::_Tokurei2KoujyoZeigaku56},
}};

Currency &at(F5 &col, const std::array<Field, 7> &fields, int k)
{
    return col.*fields[static_cast<std::size_t>(k)];
}

Currency at(const F5 &col, const std::array<Field, 7> &fields, int k)
{
    return col.*fields[static_cast<std::size_t>(k)];
}

// Deemed purchase rate of a business type as a fraction; 0 for "none".
Currency rate(const TTAXPAR &tp, int type)
{
    switch (type) {
    case 1: return tp.SIR_RATE1;
    case 2: return tp.SIR_RATE2;
    case 3: return tp.SIR_RATE3;
    case 4: return tp.SIR_RATE4;
    case 5: return tp.SIR_RATE5;
    case 6: return tp.SIR_RATE6;
    default: return Currency();
    }
}

// Fields 40..56: the general formula, the one-type rule and the pairs.
void clearAmounts(F5 &col)
{
    col._GensokuKoujyoZeigaku = Currency();
    col._Tokurei1KoujyoZeigaku = Currency();
    for (const TypePair &p : Pairs)
        col.*p.field = Currency();
}

void addAmounts(F5 &to, const F5 &from)
{
    to._GensokuKoujyoZeigaku += from._GensokuKoujyoZeigaku;
    to._Tokurei1KoujyoZeigaku += from._Tokurei1KoujyoZeigaku;
    for (const TypePair &p : Pairs)
        to.*p.field += from.*p.field;
}

// Two types reach 75 % together when their joint share of the sales does.
bool pairQualifies(const F5 &shares, const TypePair &p)
{
    const Currency zero;
    return at(shares, Zettai, p.j) > zero && at(shares, Zettai, p.k) > zero
        && ShareAtLeast(at(shares, Uriage, p.j) + at(shares, Uriage, p.k), at(shares, Uriage, 0), 75);
}

// The pair's taxes at their rates: the first type's own tax, every other
// type's tax at the second type's rate.
Currency pairTax(const TTAXPAR &tp, const F5 &col, const TypePair &p)
{
    return MulRateTrunc(at(col, Zeigaku, p.j), rate(tp, p.j))
        + MulRateTrunc(at(col, Zeigaku, 0) - at(col, Zeigaku, p.j), rate(tp, p.k));
}

Currency thousandsRounded(Currency amount)
{
    return KingakuHasuuSyori(1, TTaxShare(amount, {1, 1000}).toCurrency());
}

Currency &salesLine(TSinkokusyo &s, int k)
{
    static const std::array<Currency TSinkokusyo::*, 6> lines = {
        &TSinkokusyo::_JigyoKubunUriage1, &TSinkokusyo::_JigyoKubunUriage2, &TSinkokusyo::_JigyoKubunUriage3,
        &TSinkokusyo::_JigyoKubunUriage4, &TSinkokusyo::_JigyoKubunUriage5, &TSinkokusyo::_JigyoKubunUriage6};
    return s.*lines[static_cast<std::size_t>(k - 1)];
}

Currency &shareLine(TSinkokusyo &s, int k)
{
    static const std::array<Currency TSinkokusyo::*, 6> lines = {
        &TSinkokusyo::_JigyoKubunWariai1, &TSinkokusyo::_JigyoKubunWariai2, &TSinkokusyo::_JigyoKubunWariai3,
        &TSinkokusyo::_JigyoKubunWariai4, &TSinkokusyo::_JigyoKubunWariai5, &TSinkokusyo::_JigyoKubunWariai6};
    return s.*lines[static_cast<std::size_t>(k - 1)];
}

// Sales, returns and tax of the business types in one single-rate column.
void computeBusinessTypes(const TTAXPAR &tp, int c, F5 &col)
{
    const TTaxColumnSums s(tp, c);
    if (!IsHandWritten(tp)) {
        Currency komSales, nukSales, komReturns, nukReturns;
        for (int k = 1; k <= 6; ++k) {
            const std::initializer_list<int> sales = {110 + k, 610 + k};
            const std::initializer_list<int> returns = {310 + k, 630 + k};
            komSales += s.K(sales);
            nukSales += s.N(sales);
            komReturns += s.K(returns);
            nukReturns += s.N(returns);
            at(col, Uriage, k) = s.IntZ(ZeigakuKeyKomi2Nuki, s.K(sales)) + s.N(sales)
                - (s.IntZ(ZeigakuKeyKomi2Nuki, s.K(returns)) + s.N(returns));
            const Currency tax = s.IntZ(ZeigakuKeyKomiKokuzei, s.K(sales))
                + s.IntZ(ZeigakuKeyTaxKokuzei, s.T(sales))
                - (s.IntZ(ZeigakuKeyTaxKokuzei, s.T(returns)) + s.IntZ(ZeigakuKeyKomiKokuzei, s.K(returns)));
            at(col, Mae, k) = tax;
            at(col, Zeigaku, k) = NotBelowZero(tax);
        }
        // Converted once over all types, so it may differ by a few yen from the type sum.
        at(col, Uriage, 0) = s.IntZ(ZeigakuKeyKomi2Nuki, komSales) + nukSales
            - (s.IntZ(ZeigakuKeyKomi2Nuki, komReturns) + nukReturns);
    } else {
        for (int k = 1; k <= 6; ++k) {
            const Currency tax = s.IntZ(ZeigakuKeyTaxZeiritu, at(col, Uriage, k));
            at(col, Mae, k) = tax;
            at(col, Zeigaku, k) = NotBelowZero(tax);
        }
    }
}

void floorTaxes(F5 &col)
{
    Currency total;
    for (int k = 1; k <= 6; ++k) {
        at(col, Zeigaku, k) = NotBelowZero(at(col, Zeigaku, k));
        total += at(col, Zeigaku, k);
    }
    at(col, Zeigaku, 0) = total;
}

// The choice among the general formula and the special rules, over the
// total and every single-rate column.
void chooseMethod(TTaxRunContext &ctx, int typesWithSales)
{
    TTAXPAR &tp = ctx.TaxPar;
    auto &f5 = ctx.Fuhyou5_R011001;
    static constexpr int summed[] = {-1, 0, 1, 2, 3, 4};
    const auto sumOf = [&](Field f) {
        Currency s;
        for (int c : summed)
            s += f5[c].*f;
        return s;
    };
    const auto choose = [&](Field f) {
        for (int c = -3; c <= 4; ++c)
            f5[c]._SentakuKoujyoZeigaku = f5[c].*f;
    };

    choose(&F5::_GensokuKoujyoZeigaku);
    Currency best = sumOf(&F5::_GensokuKoujyoZeigaku);
    tp.TOKUREI = false;
    tp.TokureiSyurui = 0;

    struct Candidate {
        Field field;
        int kind;
    };
    std::array<Candidate, 16> candidates{};
    candidates[0] = {&F5::_Tokurei1KoujyoZeigaku, 1};
    for (std::size_t i = 0; i < Pairs.size(); ++i)
        candidates[i + 1] = {Pairs[i].field, 2};
    for (const Candidate &cand : candidates) {
        const Currency sum = sumOf(cand.field);
        if (sum > best) { // a tie keeps the earlier choice
            best = sum;
            tp.TOKUREI = true;
            tp.KANKEISAN = 1;
            tp.TokureiSyurui = cand.kind;
            choose(cand.field);
        }
    }
    for (int c = -3; c <= 4; ++c)
        f5[c]._SengyoKoujyoZeigaku = Currency();
    if (typesWithSales <= 2) {
        for (int c = -3; c <= 4; ++c) {
            for (const TypePair &p : Pairs)
                f5[c].*p.field = Currency();
        }
    }
}

void postResults(TTaxRunContext &ctx)
{
    auto &f5 = ctx.Fuhyou5_R011001;
    auto &f4 = ctx.Fuhyou4_R011001;
    TSinkokusyo &s = ctx.Sinkokusyo;
    const F5 &total = f5[-1];
    const int only = total._SengyoJigyoKbn;

    for (int c = -3; c <= 4; ++c) {
        if (c == -2)
            continue;
        f4[c]._KoujyoTaisyouSiireZeigaku = only > 0 ? f5[c]._SengyoKoujyoZeigaku : f5[c]._SentakuKoujyoZeigaku;
    }
    f4[-2]._KoujyoTaisyouSiireZeigaku = Currency();

    if (only > 0) {
        for (int k = 1; k <= 6; ++k) {
            salesLine(s, k) = Currency();
            shareLine(s, k) = Currency();
        }
        salesLine(s, only) = thousandsRounded(total._SengyoUriagegaku);
        shareLine(s, only) = Currency::fromUnits(100);
        s._JigyoKubunUriageGokei = salesLine(s, only);
    } else {
        Currency sum;
        for (int k = 1; k <= 6; ++k) {
            salesLine(s, k) = thousandsRounded(at(total, Uriage, k));
            shareLine(s, k) = at(total, Wariai, k);
            sum += at(total, Uriage, k);
        }
        s._JigyoKubunUriageGokei = thousandsRounded(sum);
    }
}

} // namespace

void ClearFuhyo5Column(TTaxRunContext &ctx, int column)
{
    ctx.Fuhyou5_R011001[column] = F5{};
}

bool IsFuhyo5Kanben(const TTaxRunContext &ctx, int column)
{
    const auto &f5 = ctx.Fuhyou5_R011001;
    const Currency zero;
    const auto noNegativeTax = [&](const F5 &col) {
        for (int k = 1; k <= 6; ++k) {
            if (at(col, Mae, k) < zero)
                return false;
        }
        return true;
    };
    if ((column >= 0 && column <= 4) || column == -1) {
        const F5 &col = f5[column];
        if (col._KasidaoreKaisyuSyohizeigaku > zero)
            return false;
        return !(col._UriageHenkanSyohizeigaku > zero) || noNegativeTax(col);
    }
    if (column == -2) {
        // Every single-rate column counts here, with or without returns.
        for (int c = 0; c <= 4; ++c) {
            if (f5[c]._KasidaoreKaisyuSyohizeigaku > zero || !noNegativeTax(f5[c]))
                return false;
        }
        return true;
    }
    return true;
}

void KeisanFuhyo5Koujyo(TTaxRunContext &ctx, int column)
{
    const TTAXPAR &tp = ctx.TaxPar;
    auto &f5 = ctx.Fuhyou5_R011001;
    F5 &col = f5[column];
    F5 &work = f5[-2];
    const Currency zero;

    col._SengyoKoujyoZeigaku = Currency();
    clearAmounts(col);

    if (work._SengyoJigyoKbn > 0) {
        work._SengyoUriagegaku = work._KazeiUriageGokei;
        col._SengyoKoujyoZeigaku = DownMulRate(col._KoujyoKisoSyohizeigaku, rate(tp, work._SengyoJigyoKbn));
        return;
    }

    if (col._UriageZeigakuGokei > zero) {
        Currency weighted;
        for (int k = 1; k <= 6; ++k)
            weighted += MulRateTrunc(at(col, Zeigaku, k), rate(tp, k));
        col._GensokuKoujyoZeigaku = DownMulDiv(col._KoujyoKisoSyohizeigaku, weighted, col._UriageZeigakuGokei);
    }

    work._Tokurei75JigyoKbn = 0;
    const Currency share75 = Currency::fromUnits(75);
    for (int k = 1; k <= 6; ++k) {
        if (at(work, Wariai, k) >= share75) {
            work._Tokurei75JigyoKbn = k;
            break;
        }
    }
    col._Tokurei1KoujyoZeigaku = DownMulRate(col._KoujyoKisoSyohizeigaku, rate(tp, work._Tokurei75JigyoKbn));

    for (const TypePair &p : Pairs) {
        if (!pairQualifies(work, p) || col._UriageZeigakuGokei.isZero())
            continue;
        try {
            col.*p.field = DownMulDiv(col._KoujyoKisoSyohizeigaku, pairTax(tp, col, p), col._UriageZeigakuGokei);
        } catch (const std::exception &) {
            // An amount that cannot be computed leaves the pair out; the others go on.
            col.*p.field = Currency();
        }
    }
}

void KeisanFuhyo5Kanben(TTaxRunContext &ctx, int column, bool fromTotal)
{
    TTAXPAR &tp = ctx.TaxPar;
    auto &f5 = ctx.Fuhyou5_R011001;
    F5 &col = f5[column];

    tp.KanbenKeisanKbn = 0;
    if (tp.IsKanbenKeisanKbn == 0 || !col._KanbenKeisan)
        return;
    tp.KanbenKeisanKbn = 1;

    const int shareColumn = (!fromTotal && (column == -1 || column == -3)) ? column : -2;
    const F5 &shares = f5[shareColumn];
    if (!shares._KazeiUriageZettaiGokei.isZero()) {
        Currency weighted;
        for (int k = 1; k <= 6; ++k)
            weighted += MulRateTrunc(at(col, Zeigaku, k), rate(tp, k));
        col._GensokuKoujyoZeigaku = weighted;
    }
    for (const TypePair &p : Pairs) {
        if (pairQualifies(shares, p))
            col.*p.field = pairTax(tp, col, p);
    }
}

void SumFuhyo5Koujyo(TTaxRunContext &ctx, int column, int last)
{
    auto &f5 = ctx.Fuhyou5_R011001;
    F5 &col = f5[column];
    col._SengyoKoujyoZeigaku = Currency();
    clearAmounts(col);
    const int upper = column == -3 ? 2 : last;
    for (int i = 0; i <= upper; ++i) {
        col._SengyoKoujyoZeigaku += f5[i]._SengyoKoujyoZeigaku;
        if (!(col._SengyoJigyoKbn > 0))
            addAmounts(col, f5[i]);
    }
}

bool KeisanFuhyo5Main(TTaxRunContext &ctx, int column)
{
    TTAXPAR &tp = ctx.TaxPar;
    auto &f5 = ctx.Fuhyou5_R011001;
    const int last = column == -3 ? 2 : 4;
    const Currency zero;

    ClearFuhyo5Column(ctx, column);
    ClearFuhyo5Column(ctx, -2);
    tp.TOKUREI = false;
    tp.TokureiSyurui = 0;

    // Base tax and the business-type lines of the single-rate columns.
    for (int c = 0; c <= last; ++c) {
        F5 &col = f5[c];
        col._KoujyoKisoSyohizeigaku =
            NotBelowZero(col._KazeiHyojunSyohizeigaku + col._KasidaoreKaisyuSyohizeigaku - col._UriageHenkanSyohizeigaku);
        computeBusinessTypes(tp, c, col);
        Currency absTotal, taxTotal;
        for (int k = 1; k <= 6; ++k) {
            const Currency sales = at(col, Uriage, k);
            at(col, Zettai, k) = sales < zero ? -sales : sales;
            absTotal += at(col, Zettai, k);
            taxTotal += at(col, Zeigaku, k);
        }
        at(col, Zettai, 0) = absTotal;
        at(col, Zeigaku, 0) = taxTotal;
        at(col, Mae, 0) = taxTotal;
    }

    // Working column -2: the sum of the processed columns.
    F5 &work = f5[-2];
    for (int c = 0; c <= last; ++c) {
        const F5 &col = f5[c];
        work._KazeiHyojunSyohizeigaku += col._KazeiHyojunSyohizeigaku;
        work._KasidaoreKaisyuSyohizeigaku += col._KasidaoreKaisyuSyohizeigaku;
        work._UriageHenkanSyohizeigaku += col._UriageHenkanSyohizeigaku;
        work._KoujyoKisoSyohizeigaku += col._KoujyoKisoSyohizeigaku;
        for (int k = 0; k <= 6; ++k) {
            at(work, Uriage, k) += at(col, Uriage, k);
            at(work, Zettai, k) += at(col, Zettai, k);
            // The taxes before their floor, so that returns of one rate offset another.
            at(work, Zeigaku, k) += at(col, Mae, k);
        }
    }
    for (int k = 0; k <= 6; ++k)
        at(work, Uriage, k) = NotBelowZero(at(work, Uriage, k));

    // Shares of the business types, cut exactly to one decimal.
    if (work._KazeiUriageGokei > zero) {
        for (int k = 1; k <= 6; ++k) {
            if (at(work, Uriage, k) > zero) {
                const std::int64_t permille =
                    std::min<std::int64_t>(PermilleTrunc(at(work, Uriage, k), work._KazeiUriageGokei), 1000);
                at(work, Wariai, k) = PermilleToPercent(permille);
            }
        }
    }

    Currency maeTotal;
    for (int k = 1; k <= 6; ++k) {
        at(work, Mae, k) = at(work, Zeigaku, k);
        maeTotal += at(work, Mae, k);
    }
    floorTaxes(work);
    work._UriageZeigakuMaeGokei = maeTotal;

    for (int c = 0; c <= last; ++c)
        f5[c]._KanbenKeisan = IsFuhyo5Kanben(ctx, c);
    work._KanbenKeisan = IsFuhyo5Kanben(ctx, -2);

    tp.KaniFuhyoGokeiKeisanKbnA = tp.KaniFuhyoGokeiKeisanKbn;
    if (tp.KaniFuhyoGokeiKeisanKbnA == 0 && !work._KanbenKeisan)
        tp.KaniFuhyoGokeiKeisanKbnA = 1;

    work._SengyoJigyoKbn = 0;
    work._SengyoUriagegaku = Currency();
    work._Tokurei75JigyoKbn = 0;
    int typesWithSales = 0;
    int onlyType = 0;
    for (int k = 1; k <= 6; ++k) {
        if (at(work, Zettai, k) > zero) {
            ++typesWithSales;
            onlyType = k;
        }
    }
    if (typesWithSales == 1)
        work._SengyoJigyoKbn = onlyType;

    for (int c = 0; c <= last; ++c) {
        KeisanFuhyo5Koujyo(ctx, c);
        KeisanFuhyo5Kanben(ctx, c, false);
    }
    SumFuhyo5Koujyo(ctx, -2, last);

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
                clearAmounts(col);
                col._SentakuKoujyoZeigaku = Currency();
            }
        } else {
            chooseMethod(ctx, typesWithSales);
        }
        for (int k = 0; k <= 6; ++k)
            at(f5[-1], Uriage, k) = NotBelowZero(at(f5[-1], Uriage, k));
    }
    for (int c = -3; c <= last; ++c)
        floorTaxes(f5[c]);
    return true;
}

bool KeisanFuhyo5(TTaxRunContext &ctx, int column)
{
    KeisanFuhyo5Main(ctx, column);
    if (column == -1)
        postResults(ctx);
    return true;
}
