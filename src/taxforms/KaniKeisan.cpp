#include "taxforms/KaniKeisan.h"

#include "foundation/Rounding.h"
#include "tax/TaxArithmetic.h"
#include "taxforms/SinkokusyoTail.h"
#include "taxforms/TaxFormTerms.h"

#include <array>

namespace {

using K5 = TFUHYOU5;
using K5Field = Currency K5::*;

// Lines 1..30 of attached form 5, column C and column B (index 0 unused).
const std::array<K5Field, 31> C = {nullptr,  &K5::_01, &K5::_02, &K5::_03, &K5::_04, &K5::_05, &K5::_06, &K5::_07,
                                 &K5::_08, &K5::_09, &K5::_10, &K5::_11, &K5::_12, &K5::_13, &K5::_14, &K5::_15,
                                 &K5::_16, &K5::_17, &K5::_18, &K5::_19, &K5::_20, &K5::_21, &K5::_22, &K5::_23,
                                 &K5::_24, &K5::_25, &K5::_26, &K5::_27, &K5::_28, &K5::_29, &K5::_30};
const std::array<K5Field, 31> B = {nullptr,   &K5::_01b, &K5::_02b, &K5::_03b, &K5::_04b, &K5::_05b, &K5::_06b,
                                 &K5::_07b, &K5::_08b, &K5::_09b, &K5::_10b, &K5::_11b, &K5::_12b, &K5::_13b,
                                 &K5::_14b, &K5::_15b, &K5::_16b, &K5::_17b, &K5::_18b, &K5::_19b, &K5::_20b,
                                 &K5::_21b, &K5::_22b, &K5::_23b, &K5::_24b, &K5::_25b, &K5::_26b, &K5::_27b,
                                 &K5::_28b, &K5::_29b, &K5::_30b};

// The pairs of business types of lines 20 to 29, in the order of the form.
const std::array<std::pair<int, int>, 10> Pairs = {
    {{1, 2}, {1, 3}, {1, 4}, {1, 5}, {2, 3}, {2, 4}, {2, 5}, {3, 4}, {3, 5}, {4, 5}}};

const std::initializer_list<int> Sales = {110, 111, 112, 113, 114, 115, 610, 611, 612, 613, 614, 615};
const std::initializer_list<int> Returns = {310, 311, 312, 313, 314, 315, 630, 631, 632, 633, 634, 635};
const std::initializer_list<int> Recovered = {210, 620};
const std::initializer_list<int> Bad = {410, 640};

// Expects k from 1 to 5 and does not check it; the callers' loops and Pairs keep to that range.
Currency rateOf(const TTAXPAR &tp, int k)
{
    const std::array<Currency, 6> rates = {tp.SIR_RATE1, tp.SIR_RATE2, tp.SIR_RATE3, tp.SIR_RATE4, tp.SIR_RATE5};
    return rates[static_cast<std::size_t>(k - 1)];
}

// Tax in a 3 % gross amount plus its booked tax; 4/105 of a 5 % gross amount
// plus 0.8 of its booked tax (the national part). Each part cut on its own.
Currency taxA(const TTaxColumnSums &a, std::initializer_list<int> codes)
{
    return MulDivTrunc(a.K(codes), 3, 103) + a.T(codes);
}
Currency taxB(const TTaxColumnSums &b, std::initializer_list<int> codes)
{
    // Cutting each part can matter: booked tax of 3 gives 2.4 and a gross amount of 20 gives 0.76,
    // which come to 2 + 0 = 2, not 3.
    return MulDivTrunc(b.T(codes), 4, 5) + MulDivTrunc(b.K(codes), 4, 105);
}

using Agg = Currency (TTaxColumnSums::*)(std::initializer_list<int>) const;

// An aggregate of business type k over its sales (base 110) or return (base
// 310) codes: the code and its twin 500 above.
Currency ofType(const TTaxColumnSums &s, Agg agg, int base, int k)
{
    // Sales code 111 goes with 611 and return code 311 with 631. A base other than 110 is treated
    // as a return.
    const int twin = base == 110 ? 610 : 630;
    return (s.*agg)({base + k}) + (s.*agg)({twin + k});
}

// The deduction of the general formula and of the pairs for one column of
// attached form 5 (L = C or B), scaled by line 4 / line 12 or not.
Currency generalLine(const TTAXPAR &tp, const K5 &f, const std::array<K5Field, 31> &L, bool scaled)
{
    Currency sum;
    for (int k = 1; k <= 5; ++k)
        sum += MulRateTrunc(f.*L[12 + k], rateOf(tp, k));
    return scaled ? MulDivTrunc(sum, f.*L[4], f.*L[12]) : sum;
}

// Lines 20 to 29: a pair qualifies when both types sold and together make
// 75 % of line 6, decided exactly; no sales in line 6 qualify no pair.
void pairLines(const TTAXPAR &tp, K5 &f, const std::array<K5Field, 31> &L, bool scaled)
{
    const Currency zero;
    for (std::size_t p = 0; p < Pairs.size(); ++p) {
        const auto [a, b] = Pairs[p];
        const Currency sa = f.*L[6 + a];
        const Currency sb = f.*L[6 + b];
        // The test is on sales, not tax: 40 and 35 out of 100 qualify, 40 and 34 do not. Both
        // types need positive sales, so a type without any cannot form a pair.
        if (!(sa > zero && sb > zero && ShareAtLeast(sa + sb, f.*L[6], 75)))
            continue;
        const Currency q = MulRateTrunc(f.*L[12 + a], rateOf(tp, a))
            + MulRateTrunc(f.*L[12] - f.*L[12 + a], rateOf(tp, b));
        f.*L[20 + static_cast<int>(p)] = scaled ? MulDivTrunc(q, f.*L[4], f.*L[12]) : q;
    }
}

// The largest of lines 18 to 29 into line 30; a tie keeps the earlier line.
int choose(K5 &f, const std::array<K5Field, 31> &L, TTAXPAR *flags)
{
    f.*L[30] = f.*L[18];
    int chosen = 18;
    if (flags) {
        flags->TOKUREI = false;
        flags->TokureiSyurui = 0;
    }
    for (int n = 19; n <= 29; ++n) {
        if (f.*L[n] > f.*L[30]) {
            f.*L[30] = f.*L[n];
            chosen = n;
            if (flags) {
                flags->KANKEISAN = 1;
                flags->TOKUREI = true;
            }
        }
    }
    return chosen;
}

} // namespace

void KeisanFUHYOU5B(TTaxRunContext &ctx)
{
    const TTAXPAR &tp = ctx.TaxPar;
    K5 &f = ctx.Fuhyou5;
    const bool hand = IsHandWritten(tp);
    const TTaxColumnSums b(tp, 1);

    f._06b = Currency();
    for (int k = 1; k <= 5; ++k) {
        const Currency net = ofType(b, &TTaxColumnSums::N, 110, k) - ofType(b, &TTaxColumnSums::N, 310, k);
        if (!hand) {
            f.*B[6 + k] = MulDivTrunc(ofType(b, &TTaxColumnSums::K, 110, k) - ofType(b, &TTaxColumnSums::K, 310, k),
                                      100, 105)
                + net;
        } else if (f.*B[6 + k] > f.*C[6 + k]) {
            // Column B is part of column C, so a typed B is limited to C. This also keeps C minus
            // B, the 3 % share used by KeisanFUHYOU5Goukei, from going negative.
            f.*B[6 + k] = f.*C[6 + k];
        }
        f._06b += f.*B[6 + k];
    }
    f._12b = Currency();
    for (int k = 1; k <= 5; ++k) {
        if (!hand) {
            const Currency booked = ofType(b, &TTaxColumnSums::T, 110, k) - ofType(b, &TTaxColumnSums::T, 310, k);
            const Currency net = ofType(b, &TTaxColumnSums::N, 110, k) - ofType(b, &TTaxColumnSums::N, 310, k);
            f.*B[12 + k] = MulDivTrunc(booked, 4, 5) + MulDivTrunc(f.*B[6 + k] - net, 4, 100);
        } else {
            f.*B[12 + k] = MulDivTrunc(f.*B[6 + k], 4, 100);
        }
        f._12b += f.*B[12 + k];
    }

    // One business type in the 5 % column.
    for (int k = 1; k <= 5; ++k) {
        bool only;
        if (!hand) {
            const std::initializer_list<int> all = {111, 112, 113, 114, 115, 611, 612, 613, 614, 615};
            const Currency total = b.K(all) + b.N(all) + b.T(all);
            const Currency mine = ofType(b, &TTaxColumnSums::K, 110, k) + ofType(b, &TTaxColumnSums::N, 110, k)
                + ofType(b, &TTaxColumnSums::T, 110, k);
            // Compares sales before returns, including tax. With no sales at all zero equals zero,
            // so the loop already stops at type 1.
            only = mine == total;
        } else {
            only = f.*B[6 + k] + f.*B[12 + k] == f._06b + f._12b;
        }
        if (only) {
            f._05b = MulRateTrunc(f._04b, rateOf(tp, k));
            ctx.Fuhyou4._04b = f._05b;
            return;
        }
    }
    if (f._12b.isZero())
        return;

    f._18b = generalLine(tp, f, B, true);
    for (int k = 1; k <= 5; ++k) {
        if (ShareAtLeast(f.*B[6 + k], f._06b, 75)) {
            f._19b = MulRateTrunc(f._04b, rateOf(tp, k));
            break;
        }
    }
    pairLines(tp, f, B, true);
    f._KeisanSikiNob = Currency::fromUnits(choose(f, B, nullptr));
    ctx.Fuhyou4._04b = f._30b;
}

void KeisanFUHYOU5Kanben(TTaxRunContext &ctx)
{
    TTAXPAR &tp = ctx.TaxPar;
    K5 &f = ctx.Fuhyou5;
    const Currency zero;
    tp.KanbenKeisanKbn = 0;
    if (tp.IsKanbenKeisanKbn == 0 || f._02 > zero)
        return;
    if (f._03 > zero) {
        for (int k = 1; k <= 5; ++k) {
            if (f.*C[12 + k] < zero)
                return;
        }
    }
    tp.KanbenKeisanKbn = 1;

    if (!f._12.isZero())
        f._18 = generalLine(tp, f, C, false);
    pairLines(tp, f, C, false);
    const int chosen = choose(f, C, &tp);
    f._KeisanSikiNo = f._KeisanSikiNo2 = Currency::fromUnits(chosen);
    ctx.Fuhyou4._04 = f._30;

    if (!f._12b.isZero())
        f._18b = generalLine(tp, f, B, false);
    pairLines(tp, f, B, false);
    f._KeisanSikiNob = Currency::fromUnits(choose(f, B, nullptr));
    ctx.Fuhyou4._04b = f._30b;
}

bool KeisanFUHYOU5Goukei(TTaxRunContext &ctx)
{
    TTAXPAR &tp = ctx.TaxPar;
    K5 &f = ctx.Fuhyou5;
    TFUHYOU4 &f4 = ctx.Fuhyou4;
    TSinkokusyo &sin = ctx.Sinkokusyo;
    const bool hand = IsHandWritten(tp);
    const TTaxColumnSums a(tp, 0);
    const TTaxColumnSums b(tp, 1);
    const Currency zero;

    tp.TOKUREI = false;
    tp.TokureiSyurui = 0;
    if (!hand) {
        f4._05a = taxA(a, Returns);
        f4._05b = taxB(b, Returns);
    }
    f._03 = f4._05a + f4._05b;
    f._03b = f4._05b;
    f._04 = f._01 + f._02 - f._03;
    f._04b = f._01b + f._02b - f._03b;

    KeisanFUHYOU5B(ctx);

    for (int k = 1; k <= 5; ++k) {
        if (!hand) {
            const Currency gross = ofType(a, &TTaxColumnSums::K, 110, k) - ofType(a, &TTaxColumnSums::K, 310, k);
            f.*C[6 + k] = MulDivTrunc(gross, 100, 103) + ofType(a, &TTaxColumnSums::N, 110, k)
                - ofType(a, &TTaxColumnSums::N, 310, k) + f.*B[6 + k];
        }
    }
    f._06 = f._07 + f._08 + f._09 + f._10 + f._11;
    for (int k = 1; k <= 5; ++k) {
        if (!hand) {
            const Currency gross = ofType(a, &TTaxColumnSums::K, 110, k) - ofType(a, &TTaxColumnSums::K, 310, k);
            // The base is cut before the 3 % is taken: gross 10,350 gives 10,048 and then 301. The
            // B line is added whole, as its tax is already final.
            f.*C[12 + k] = MulDivTrunc(MulDivTrunc(gross, 100, 103), 3, 100) + f.*B[12 + k]
                + ofType(a, &TTaxColumnSums::T, 110, k) - ofType(a, &TTaxColumnSums::T, 310, k);
        } else {
            // In a handwritten return the 3 % share is what remains of C after B, which is why B
            // was limited to C beforehand.
            f.*C[12 + k] = MulDivTrunc(f.*C[6 + k] - f.*B[6 + k], 3, 100) + f.*B[12 + k];
        }
    }
    f._12 = f._13 + f._14 + f._15 + f._16 + f._17;

    // The business-type table of the return: thousands rounded, shares in
    // tenths of a percent cut down.
    const std::array<Currency TSinkokusyo::*, 5> uriage = {&TSinkokusyo::_JigyoKubunUriage1,
        &TSinkokusyo::_JigyoKubunUriage2, &TSinkokusyo::_JigyoKubunUriage3, &TSinkokusyo::_JigyoKubunUriage4,
        &TSinkokusyo::_JigyoKubunUriage5};
    const std::array<Currency TSinkokusyo::*, 5> wariai = {&TSinkokusyo::_JigyoKubunWariai1,
        &TSinkokusyo::_JigyoKubunWariai2, &TSinkokusyo::_JigyoKubunWariai3, &TSinkokusyo::_JigyoKubunWariai4,
        &TSinkokusyo::_JigyoKubunWariai5};
    auto thousands = [](Currency v) { return KingakuHasuuSyori(1, TTaxShare(v, {1, 1000}).toCurrency()); };
    for (int k = 1; k <= 5; ++k) {
        const auto i = static_cast<std::size_t>(k - 1);
        sin.*uriage[i] = thousands(f.*C[6 + k]);
        if (!f._06.isZero()) {
            // Works in permille and divides the raw value by ten to get percent with one decimal:
            // 2 out of 3 gives 666, shown as 66.6.
            const Currency permille = MulDivTrunc(Currency::fromUnits(1000), f.*C[6 + k], f._06);
            sin.*wariai[i] = Currency::fromRaw(permille.raw() / 10);
        }
    }
    sin._JigyoKubunUriageGokei = thousands(f._07 + f._08 + f._09 + f._10 + f._11);

    // One business type: its sales (gross, net and tax) are all the sales.
    f._SengyoJigyoKbn = f._SengyoJigyoKbn2 = zero;
    const std::initializer_list<int> all = {111, 112, 113, 114, 115, 611, 612, 613, 614, 615};
    for (int k = 1; k <= 5; ++k) {
        bool only;
        if (!hand) {
            // Both columns are compared together, so a type that made all the 5 % sales but not
            // all the 3 % sales does not count as the only one.
            const Currency total = a.K(all) + a.N(all) + a.T(all) + b.K(all) + b.N(all) + b.T(all);
            Currency mine;
            for (const TTaxColumnSums *s : {&a, &b})
                mine += ofType(*s, &TTaxColumnSums::K, 110, k) + ofType(*s, &TTaxColumnSums::N, 110, k)
                    + ofType(*s, &TTaxColumnSums::T, 110, k);
            only = mine == total;
        } else {
            only = f.*C[6 + k] + f.*C[12 + k] == f._06 + f._12;
        }
        if (only) {
            f._SengyoJigyoKbn = f._SengyoJigyoKbn2 = Currency::fromUnits(k);
            f._05 = MulRateTrunc(f._04, rateOf(tp, k));
            f4._04 = f._05;
            for (int n = 6; n <= 17; ++n) {
                f.*C[n] = zero;
                f.*B[n] = zero;
            }
            return true;
        }
    }

    f._JigyoSyuruiKbn = f._JigyoSyuruiKbn2 = Currency::fromUnits(2);
    f._05 = zero;
    f._05b = zero;
    if (f._12.isZero())
        return true;

    f._18 = generalLine(tp, f, C, true);
    for (int k = 1; k <= 5; ++k) {
        // No sales in line 6 qualify no type.
        if (ShareAtLeast(f.*C[6 + k], f._06, 75)) {
            f._19 = MulRateTrunc(f._04, rateOf(tp, k));
            // Shows the percentage belonging to the type, 90 for type 1 down to 50 for type 5. The
            // deduction itself uses the rate from the parameters.
            f._Tokurei75MinasiRitu = Currency::fromUnits(100 - 10 * k);
            break;
        }
    }
    pairLines(tp, f, C, true);
    const int chosen = choose(f, C, &tp);
    f._KeisanSikiNo = f._KeisanSikiNo2 = Currency::fromUnits(chosen);
    f4._04 = f._30;
    KeisanFUHYOU5Kanben(ctx);
    return true;
}

bool KeisanFUHYOU5(TTaxRunContext &ctx)
{
    return KeisanFUHYOU5Goukei(ctx);
}

// Its first half prepares the input of attached form 5 and its second half uses the deduction that
// comes back, so the call in the middle cannot be moved. In a handwritten return the entered
// amounts stand and only sums and differences are formed.
bool KeisanFUHYOU4(TTaxRunContext &ctx)
{
    const TTAXPAR &tp = ctx.TaxPar;
    TFUHYOU4 &f = ctx.Fuhyou4;
    TFUHYOU5 &f5 = ctx.Fuhyou5;
    TSinkokusyo &sin = ctx.Sinkokusyo;
    const bool hand = IsHandWritten(tp);
    const TTaxColumnSums a(tp, 0);
    const TTaxColumnSums b(tp, 1);
    const Currency zero;

    if (!hand) {
        // Bringing net sales to the same denominator allows one cut before the thousands are
        // taken. Gross 105,100 and net 900 give 100,995 and so a base of 100,000.
        f._KazeiHyoujungakuB = Trunc1000(MulDivTrunc(b.K(Sales) * 100 + b.N(Sales) * 105, 1, 105));
        f._KazeiHyoujungakuA = Trunc1000(MulDivTrunc(a.K(Sales) * 100 + a.N(Sales) * 103, 1, 103));
    }
    f._01a = f._KazeiHyoujungakuA;
    f._01b = f._KazeiHyoujungakuB;
    f._01 = f._01a + f._01b;
    sin._KazeiHyoujungaku = f._01;

    // Gross-booked sales are taxed on their base cut to thousands; booked tax
    // counts as booked (3 %) or at its national 80 % (5 %).
    if (!hand) {
        // Gross 105,900 gives 100,857, cut to 100,000 and taxed at 4,000; booked tax of 1,001 adds
        // 800, making 4,800.
        f._SyohizeigakuB = MulDivTrunc(b.T(Sales), 4, 5)
            + MulDivTrunc(Trunc1000(MulDivTrunc(b.K(Sales), 100, 105)), 4, 100);
        f._SyohizeigakuA = MulDivTrunc(Trunc1000(MulDivTrunc(a.K(Sales), 100, 103)), 3, 100) + a.T(Sales);
    }
    f._02a = f._SyohizeigakuA;
    f._02b = f._SyohizeigakuB;
    f._02 = f._02a + f._02b;
    sin._Syohizeigaku = f._02;
    f5._01 = f._02;
    f5._01b = f._02b;

    if (!hand) {
        f._03a = taxA(a, Recovered);
        f._03b = taxB(b, Recovered);
    }
    f._03 = f._03a + f._03b;
    sin._KoujyoKadaiChouseiZeigaku = f._03;
    f5._02 = f._03;
    f5._02b = f._03b;

    KeisanFUHYOU5(ctx);
    sin._KoujyoTaisyouSiireZeigaku = f._04;

    f._05 = f._05a + f._05b;
    sin._HenkanTouTaikaZeigaku = f._05;
    if (!hand) {
        f._06a = taxA(a, Bad);
        f._06b = taxB(b, Bad);
    }
    f._06 = f._06a + f._06b;
    sin._KasidaoreZeigaku = f._06;

    f._07b = f._04b + f._05b + f._06b;
    f._07 = f._04 + f._05 + f._06;
    sin._KoujyoZeigakuSyoukei = f._07;
    f._08b = NotBelowZero(f._07b - f._02b - f._03b);
    // The total is settled from the summed lines, not by adding up columns, so a surplus in one
    // rate offsets tax due in the other.
    f._08 = NotBelowZero(f._07 - f._02 - f._03);
    sin._TihouKoujyoHusokuKanpuZeigaku = f._08b;
    // The local tax is based on column B alone.
    f._09b = NotBelowZero(f._02b + f._03b - f._07b);
    f._09 = NotBelowZero(f._02 + f._03 - f._07);
    sin._TihouSasihikiZeigaku = f._09b;
    f._10 = f._09 - f._08;
    f._10b = f._09b - f._08b;

    // Both lines are emptied first because only one is written. Tax due is cut to hundreds, a
    // refund is paid to the yen: 12,345 due becomes 12,300, while 345 to be refunded stays 345.
    sin._KoujyoHusokuKanpuZeigaku = zero;
    sin._SasihikiZeigaku = zero;
    if (f._10 >= zero)
        sin._SasihikiZeigaku = Trunc100(f._10);
    else
        sin._KoujyoHusokuKanpuZeigaku = -f._10;

    if (!hand) {
        // Exempt sales and exports, booked with or without tax.
        auto other = [](const TTaxColumnSums &s) {
            // Gross and net bookings are added without conversion, as no tax is contained in these
            // sales.
            return s.K({120, 220, 150, 250}) + s.N({120, 220, 150, 250})
                - (s.K({320, 420, 350, 450}) + s.N({320, 420, 350, 450}));
        };
        sin._KazeiSisanTaikagaku = MulDivTrunc(b.K(Sales) - b.K(Returns), 100, 105)
            + MulDivTrunc(a.K(Sales) - a.K(Returns), 100, 103) + a.N(Sales) - a.N(Returns) + b.N(Sales)
            - b.N(Returns) + other(a) + other(b);
    }
    return true;
}

// The breakdown reads attached form 4 and so needs it finished. The true passed to the tail marks
// the simplified method.
bool KeisanKani(TTaxRunContext &ctx)
{
    KeisanFUHYOU4(ctx);
    KeisanOldSinkokusyoTail(ctx, true);
    PostRateBreakdown0(ctx.Sinkokusyo, ctx.Fuhyou4);
    return true;
}
