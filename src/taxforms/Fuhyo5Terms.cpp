/*
 * Turns the sales and taxes of six business types into deduction candidates per tax-rate column,
 * picks the largest and fills the return's table. ComputeBusinessTypes and SettleRateColumn
 * prepare a rate column, and SumWorkColumn merges the rate columns into a working column whose
 * shares decide which rules apply. ComputeDeductionLines then writes the candidate amounts, and
 * ComputeKanbenLines may overwrite some of them. ChooseDeduction compares the candidates last,
 * because it also clears lines it has read. Member-pointer tables let the same loops address the
 * numbered fields of the form.
 */
#include "taxforms/Fuhyo5Terms.h"

#include "foundation/Rounding.h"
#include "tax/TaxArithmetic.h"
#include "taxforms/TaxFormTerms.h"

#include <algorithm>
#include <stdexcept>

namespace Fuhyo5Terms {

const std::array<Field, 7> Uriage = {&F5::_KazeiUriageGokei, &F5::_KazeiUriage1, &F5::_KazeiUriage2,
                                     &F5::_KazeiUriage3,     &F5::_KazeiUriage4, &F5::_KazeiUriage5,
                                     &F5::_KazeiUriage6};
const std::array<Field, 7> Zettai = {&F5::_KazeiUriageZettaiGokei, &F5::_KazeiUriageZettai1,
                                     &F5::_KazeiUriageZettai2,     &F5::_KazeiUriageZettai3,
                                     &F5::_KazeiUriageZettai4,     &F5::_KazeiUriageZettai5,
                                     &F5::_KazeiUriageZettai6};
// Index 0 is a null member pointer, so loops over the shares have to start at 1; reading share 0
// would be undefined behaviour.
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

// ChooseDeduction copies this order into its candidate list, so reordering the rows changes which
// pair wins a tie.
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

namespace {

// Two types reach 75 % together when their joint share of the sales does.
bool pairQualifies(const F5 &shares, const TypePair &p)
{
    // Presence is tested on absolute sales, so a type whose net sales are negative still counts as
    // present, while the joint share uses the signed or floored sales.
    const Currency zero;
    return at(shares, Zettai, p.j) > zero && at(shares, Zettai, p.k) > zero
        && ShareAtLeast(at(shares, Uriage, p.j) + at(shares, Uriage, p.k), at(shares, Uriage, 0), 75);
}

// The pair's taxes at their rates: the first type's own tax, every other
// type's tax at the second type's rate.
Currency pairTax(const TTAXPAR &tp, const F5 &col, const TypePair &p)
{
    // With 600 of 1,000 tax in the first type and rates of 0.9 and 0.8, the result is 540 + 320 =
    // 860. Swapping the two types would change it, because the remainder takes the second rate.
    return MulRateTrunc(at(col, Zeigaku, p.j), DeemedRate(tp, p.j))
        + MulRateTrunc(at(col, Zeigaku, 0) - at(col, Zeigaku, p.j), DeemedRate(tp, p.k));
}

// Each type's tax at its deemed rate, cut to whole yen type by type.
Currency weightedTax(const TTAXPAR &tp, const F5 &col)
{
    Currency weighted;
    for (int k = 1; k <= 6; ++k)
        weighted += MulRateTrunc(at(col, Zeigaku, k), DeemedRate(tp, k));
    return weighted;
}

Currency thousandsRounded(Currency amount)
{
    return KingakuHasuuSyori(1, TTaxShare(amount, {1, 1000}).toCurrency());
}

Currency &salesLine(TSinkokusyo &s, int k)
{
    // The table starts at type 1, hence the k - 1; a k outside 1 to 6 would index past the array.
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

} // namespace

Currency DeemedRate(const TTAXPAR &tp, int type)
{
    switch (type) {
    case 1: return tp.SIR_RATE1;
    case 2: return tp.SIR_RATE2;
    case 3: return tp.SIR_RATE3;
    case 4: return tp.SIR_RATE4;
    case 5: return tp.SIR_RATE5;
    case 6: return tp.SIR_RATE6;
    // The zero rate makes the one-type line come out as zero when no type reached 75 %, so callers
    // need no separate test.
    default: return Currency();
    }
}

void ClearDeductionLines(F5 &col)
{
    col._GensokuKoujyoZeigaku = Currency();
    col._Tokurei1KoujyoZeigaku = Currency();
    for (const TypePair &p : Pairs)
        col.*p.field = Currency();
}

void AddDeductionLines(F5 &to, const F5 &from)
{
    to._GensokuKoujyoZeigaku += from._GensokuKoujyoZeigaku;
    to._Tokurei1KoujyoZeigaku += from._Tokurei1KoujyoZeigaku;
    for (const TypePair &p : Pairs)
        to.*p.field += from.*p.field;
}

void ComputeBusinessTypes(const TTAXPAR &tp, int c, F5 &col)
{
    const TTaxColumnSums s(tp, c);
    const bool hand = IsHandWritten(tp);
    // For type 1 the sales codes are 111 and 611, and the return codes 311 and 631; the same
    // offsets serve the other types.
    for (int k = 1; k <= 6; ++k) {
        Currency tax;
        if (!hand) {
            const std::initializer_list<int> sales = {110 + k, 610 + k};
            const std::initializer_list<int> returns = {310 + k, 630 + k};
            at(col, Uriage, k) = s.IntZ(ZeigakuKeyKomi2Nuki, s.K(sales)) + s.N(sales)
                - (s.IntZ(ZeigakuKeyKomi2Nuki, s.K(returns)) + s.N(returns));
            tax = s.IntZ(ZeigakuKeyKomiKokuzei, s.K(sales)) + s.IntZ(ZeigakuKeyTaxKokuzei, s.T(sales))
                - (s.IntZ(ZeigakuKeyTaxKokuzei, s.T(returns)) + s.IntZ(ZeigakuKeyKomiKokuzei, s.K(returns)));
        } else {
            // The entered sales are an input here, so they must be in the column before the call;
            // they are read and left unchanged.
            tax = s.IntZ(ZeigakuKeyTaxZeiritu, at(col, Uriage, k));
        }
        // The signed tax is kept beside the floored one: SumWorkColumn needs it to offset rates,
        // and the simplified-procedure checks need it to see a negative type.
        at(col, Mae, k) = tax;
        at(col, Zeigaku, k) = NotBelowZero(tax);
    }
}

void SettleRateColumn(F5 &col)
{
    const Currency zero;
    // For example, 1,000 + 50 - 1,200 gives -150, which becomes 0, so no deduction is computed
    // from a negative base.
    col._KoujyoKisoSyohizeigaku =
        NotBelowZero(col._KazeiHyojunSyohizeigaku + col._KasidaoreKaisyuSyohizeigaku - col._UriageHenkanSyohizeigaku);
    Currency absTotal, taxTotal;
    for (int k = 1; k <= 6; ++k) {
        const Currency sales = at(col, Uriage, k);
        // Sales of 500 and -200 give an absolute total of 700. The ordinary sales total is not set
        // here and has to be filled separately, since SumWorkColumn divides by it.
        at(col, Zettai, k) = sales < zero ? -sales : sales;
        absTotal += at(col, Zettai, k);
        taxTotal += at(col, Zeigaku, k);
    }
    at(col, Zettai, 0) = absTotal;
    at(col, Zeigaku, 0) = taxTotal;
    at(col, Mae, 0) = taxTotal;
}

void SumWorkColumn(F5 &work, std::span<const F5> rateColumns)
{
    const Currency zero;
    // The reset also wipes the single-type and 75 % type numbers, so these have to be set after
    // this call.
    work = F5{};
    for (const F5 &col : rateColumns) {
        work._KazeiHyojunSyohizeigaku += col._KazeiHyojunSyohizeigaku;
        work._KasidaoreKaisyuSyohizeigaku += col._KasidaoreKaisyuSyohizeigaku;
        work._UriageHenkanSyohizeigaku += col._UriageHenkanSyohizeigaku;
        work._KoujyoKisoSyohizeigaku += col._KoujyoKisoSyohizeigaku;
        for (int k = 0; k <= 6; ++k) {
            at(work, Uriage, k) += at(col, Uriage, k);
            // Absolute sales are added per rate: +500 in one column and -500 in another give
            // 1,000, so the type still counts as present although its net sales are 0.
            at(work, Zettai, k) += at(col, Zettai, k);
            // A type with -30 at one rate and 100 at another gets 70 here; adding the floored
            // taxes would give 100.
            at(work, Zeigaku, k) += at(col, Mae, k);
        }
    }
    for (int k = 0; k <= 6; ++k)
        at(work, Uriage, k) = NotBelowZero(at(work, Uriage, k));

    // Cut exactly: 74.99999 % is 74.9.
    if (work._KazeiUriageGokei > zero) {
        for (int k = 1; k <= 6; ++k) {
            if (at(work, Uriage, k) > zero) {
                // The cap matters when another type is negative: sales of 1,000 and -200 total
                // 800, so the first type's share would be 125 %.
                const std::int64_t permille =
                    std::min<std::int64_t>(PermilleTrunc(at(work, Uriage, k), work._KazeiUriageGokei), 1000);
                at(work, Wariai, k) = PermilleToPercent(permille);
            }
        }
    }

    // The signed taxes must be copied before FloorTaxes overwrites them. Taxes of 70 and -20 leave
    // a total of 50 before the floor and 70 after it.
    Currency maeTotal;
    for (int k = 1; k <= 6; ++k) {
        at(work, Mae, k) = at(work, Zeigaku, k);
        maeTotal += at(work, Mae, k);
    }
    FloorTaxes(work);
    work._UriageZeigakuMaeGokei = maeTotal;
}

void FloorTaxes(F5 &col)
{
    Currency total;
    for (int k = 1; k <= 6; ++k) {
        at(col, Zeigaku, k) = NotBelowZero(at(col, Zeigaku, k));
        total += at(col, Zeigaku, k);
    }
    // The total is rebuilt from the floored taxes, because a total taken earlier could still
    // contain negative amounts.
    at(col, Zeigaku, 0) = total;
}

namespace {

bool noNegativeTax(const F5 &col)
{
    // Tests the tax before its floor, as the floored amounts could not reveal a negative type.
    for (int k = 1; k <= 6; ++k) {
        if (at(col, Mae, k) < Currency())
            return false;
    }
    return true;
}

} // namespace

bool KanbenAllowed(const F5 &col)
{
    const Currency zero;
    if (col._KasidaoreKaisyuSyohizeigaku > zero)
        return false;
    // Negative tax is tolerated when the column has no sales returns; KanbenAllowedForAll is
    // stricter and rejects it either way.
    return !(col._UriageHenkanSyohizeigaku > zero) || noNegativeTax(col);
}

bool KanbenAllowedForAll(std::span<const F5> rateColumns)
{
    // Every rate column counts here, with or without returns.
    for (const F5 &col : rateColumns) {
        if (col._KasidaoreKaisyuSyohizeigaku > Currency() || !noNegativeTax(col))
            return false;
    }
    return true;
}

int CountTypesWithSales(const F5 &work, int &only)
{
    int count = 0;
    // The number identifies a single type when the count is 1. For types 2 and 5 the result is 2
    // with only = 5, and without sales both are 0.
    only = 0;
    for (int k = 1; k <= 6; ++k) {
        if (at(work, Zettai, k) > Currency()) {
            ++count;
            only = k;
        }
    }
    return count;
}

void ComputeDeductionLines(const TTAXPAR &tp, F5 &col, F5 &work)
{
    const Currency zero;
    col._SengyoKoujyoZeigaku = Currency();
    ClearDeductionLines(col);

    if (work._SengyoJigyoKbn > 0) {
        work._SengyoUriagegaku = work._KazeiUriageGokei;
        col._SengyoKoujyoZeigaku = DownMulRate(col._KoujyoKisoSyohizeigaku, DeemedRate(tp, work._SengyoJigyoKbn));
        return;
    }

    if (col._UriageZeigakuGokei > zero)
        col._GensokuKoujyoZeigaku = DownMulDiv(col._KoujyoKisoSyohizeigaku, weightedTax(tp, col), col._UriageZeigakuGokei);

    work._Tokurei75JigyoKbn = 0;
    const Currency share75 = Currency::fromUnits(75);
    // The shares are already cut, so 74.9 fails and 75.0 passes; the lowest-numbered type that
    // qualifies is taken.
    for (int k = 1; k <= 6; ++k) {
        if (at(work, Wariai, k) >= share75) {
            work._Tokurei75JigyoKbn = k;
            break;
        }
    }
    col._Tokurei1KoujyoZeigaku = DownMulRate(col._KoujyoKisoSyohizeigaku, DeemedRate(tp, work._Tokurei75JigyoKbn));

    // Qualification comes from the working column, but the amounts come from this column's own
    // taxes, so a pair can qualify here even if it is weak at this rate.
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

void ComputeKanbenLines(TTAXPAR &tp, F5 &col, const F5 &shares)
{
    // Cleared on each call, so the flag describes the column handled last.
    tp.KanbenKeisanKbn = 0;
    if (tp.IsKanbenKeisanKbn == 0 || !col._KanbenKeisan)
        return;
    tp.KanbenKeisanKbn = 1;

    if (!shares._KazeiUriageZettaiGokei.isZero())
        col._GensokuKoujyoZeigaku = weightedTax(tp, col);
    for (const TypePair &p : Pairs) {
        if (pairQualifies(shares, p))
            col.*p.field = pairTax(tp, col, p);
    }
}

void SumDeductionLines(F5 &col, std::span<const F5> rateColumns)
{
    // Clearing comes first, so col must not be one of the summed columns, and its single-type
    // number must already be set because it decides what is added.
    col._SengyoKoujyoZeigaku = Currency();
    ClearDeductionLines(col);
    for (const F5 &from : rateColumns) {
        col._SengyoKoujyoZeigaku += from._SengyoKoujyoZeigaku;
        if (!(col._SengyoJigyoKbn > 0))
            AddDeductionLines(col, from);
    }
}

void ChooseDeduction(TTAXPAR &tp, std::span<F5> columns, std::initializer_list<const F5 *> summed,
                     int typesWithSales)
{
    const auto sumOf = [&](Field f) {
        Currency s;
        for (const F5 *c : summed)
            s += c->*f;
        return s;
    };
    const auto choose = [&](Field f) {
        for (F5 &c : columns)
            c._SentakuKoujyoZeigaku = c.*f;
    };

    // The general formula is the starting choice, so it stands when no special rule exceeds it;
    // KANKEISAN then keeps its previous value.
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
    // The comparison uses sums, so every column follows one rule even where another suits it
    // better: general 100 + 50 loses to special 90 + 70, and the first column takes 90.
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
    // Clearing must wait until the choice is made, since choose copies the winning amounts out of
    // these same fields.
    for (F5 &c : columns)
        c._SengyoKoujyoZeigaku = Currency();
    if (typesWithSales <= 2) {
        for (F5 &c : columns) {
            for (const TypePair &p : Pairs)
                c.*p.field = Currency();
        }
    }
}

void PostJigyoKubunTable(TSinkokusyo &s, const F5 &total)
{
    const int only = total._SengyoJigyoKbn;
    if (only > 0) {
        // All six rows are reset so that figures from an earlier run do not remain beside the
        // single type.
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
        // Rounding the exact sum can differ from adding the rounded rows: two types of 1,400 yen
        // show 1 and 1, but the total shows 3.
        s._JigyoKubunUriageGokei = thousandsRounded(sum);
    }
}

} // namespace Fuhyo5Terms
