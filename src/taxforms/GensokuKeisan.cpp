#include "taxforms/GensokuKeisan.h"

#include "tax/TaxArithmetic.h"
#include "taxforms/SinkokusyoTail.h"
#include "taxforms/TaxFormTerms.h"

#include <initializer_list>

namespace {

// The two rate columns of these forms. A tax-included amount holds 3/103
// (column A) or 4/105 (column B, national part) of tax; a separately booked
// 5 % tax counts at 0.8 for its national 4 %.
struct RateColumn {
    int column;
    bool isA;

    // The tax-excluded part of a gross amount, cut to whole yen.
    Currency netOfGross(Currency k) const { return MulDivTrunc(k, 100, isA ? 103 : 105); }
    // Tax of a gross and a booked amount, each part cut on its own.
    Currency taxEachCut(Currency k, Currency t) const
    {
        // Column B with 1,022 gross and 49 booked tax gives 38 + 39 = 77, as both fractions are
        // dropped before adding.
        return isA ? t + MulDivTrunc(k, 3, 103) : MulDivTrunc(t, 4, 5) + MulDivTrunc(k, 4, 105);
    }
    // The same, one cut over the sum of both exact shares.
    Currency taxOneCut(Currency k, Currency t) const
    {
        // 84/105 is the 0.8 for booked tax on the same denominator as 4/105. The figures 1,022 and
        // 49 give 8,204/105, cut to 78, one yen more than with separate cuts, so the two methods
        // are not interchangeable.
        return isA ? MulDivTrunc(t * 103 + k * 3, 1, 103) : MulDivTrunc(t * 84 + k * 4, 1, 105);
    }
};

const RateColumn ColA{0, true};
const RateColumn ColB{1, false};

bool isFullDeduction(const TTaxRunContext &ctx, Currency taxableSales, Currency ratio)
{
    const TTAXPAR &tp = ctx.TaxPar;
    // The ratio arrives as a whole percent already cut down, so 94.9 % comes in as 94 and fails.
    const bool ratio95 = ratio >= Currency::fromUnits(95);
    if (!IsKazeiUri95Rule(ctx, tp.KazeiKikanTokurei, tp.KAISI, tp.OWARI))
        return ratio95;
    // Where the 95 % rule is restricted, a high ratio alone is not enough; the taxable sales must
    // pass their own test too.
    return ratio95 && IsKazeiUriage5OkuIka(ctx, taxableSales);
}

// One column (A or B) of attached form 2-2: pointers to its fields.
struct Fuhyou22Column {
    // The pointers refer into the caller's form and own nothing, so writing through them changes
    // the form directly.
    Currency *l01, *l02, *l03, *l06, *l08, *l09, *l10, *l11, *l12, *l13, *l14, *l15, *l16, *l17, *l18, *l19,
        *l20, *l21, *l22, *l23;
};

Fuhyou22Column columnOf(TFUHYOU22 &f, bool isA)
{
    // The entries are matched by position to the members of Fuhyou22Column. They all have the same
    // type, so a swapped pair would still compile and would write to the wrong lines.
    if (isA)
        return {&f._01a, &f._02a, &f._03a, &f._06a, &f._08a, &f._09a, &f._10a, &f._11a, &f._12a, &f._13a,
                &f._14a, &f._15a, &f._16a, &f._17a, &f._18a, &f._19a, &f._20a, &f._21a, &f._22a, &f._23a};
    return {&f._01b, &f._02b, &f._03b, &f._06b, &f._08b, &f._09b, &f._10b, &f._11b, &f._12b, &f._13b,
            &f._14b, &f._15b, &f._16b, &f._17b, &f._18b, &f._19b, &f._20b, &f._21b, &f._22b, &f._23b};
}

void salesLines(const TTAXPAR &tp, const RateColumn &rc, Fuhyou22Column &c, bool hand)
{
    const TTaxColumnSums s(tp, rc.column);
    const std::initializer_list<int> Sales = {110, 111, 112, 113, 114, 115, 610, 611, 612, 613, 614, 615};
    const std::initializer_list<int> Returns = {310, 311, 312, 313, 314, 315, 630, 631, 632, 633, 634, 635};
    if (!hand) {
        *c.l01 = s.N(Sales) - s.N(Returns) + rc.netOfGross(s.K(Sales) - s.K(Returns));
        *c.l02 = s.K({120, 220}) + s.N({120, 220}) - s.K({320, 420}) - s.N({320, 420});
        *c.l03 = s.K({150, 250}) + s.N({150, 250}) - s.K({350, 450}) - s.N({350, 450});
    } else if (rc.isA) {
        *c.l02 = Currency();
        *c.l03 = Currency();
    }
}

// Non-taxable sales; securities count at 5 %: one cut of x + y/20 + z/20.
void nonTaxableLine(const TTAXPAR &tp, const RateColumn &rc, Fuhyou22Column &c, bool hand)
{
    if (hand) {
        if (rc.isA)
            *c.l06 = Currency();
        return;
    }
    const TTaxColumnSums s(tp, rc.column);
    // Only x counts in full. With x = 100 and y = z = 30 the single cut gives 2,060/20 = 103,
    // whereas cutting y/20 and z/20 apart would lose a yen and give 102.
    const Currency x = s.K({130, 230}) - s.K({330, 430}) + s.N({130, 230}) - s.N({330, 430});
    const Currency y = s.K({140}) - s.K({340}) + s.N({140}) - s.N({340});
    const Currency z = s.K({240}) - s.K({440}) + s.N({240}) - s.N({440});
    *c.l06 = MulDivTrunc(x * 20 + y + z, 1, 20);
}

void purchaseLines(const TTAXPAR &tp, const RateColumn &rc, Fuhyou22Column &c)
{
    const TTaxColumnSums s(tp, rc.column);
    const std::initializer_list<int> P = {511, 512, 513, 711, 712, 713};
    const std::initializer_list<int> PR = {561, 562, 563, 761, 762, 763};
    const std::initializer_list<int> I = {521, 522, 523, 721, 722, 723};
    const std::initializer_list<int> IR = {571, 572, 573, 771, 772, 773};
    const std::initializer_list<int> E = {531, 532, 533, 731, 732, 733};
    // Adds gross, net and booked tax, which together make up the amount paid whichever way it was
    // booked.
    auto all = [&](std::initializer_list<int> codes) { return s.K(codes) + s.N(codes) + s.T(codes); };

    *c.l08 = all(P) - all(PR);
    *c.l09 = rc.taxOneCut(s.K(P) - s.K(PR), s.T(P) - s.T(PR));
    *c.l10 = all(I) - all(IR);
    *c.l11 = rc.taxEachCut(s.K(I), s.T(I)) - rc.taxEachCut(s.K(IR), s.T(IR)) + s.T({724, 725, 726})
        - s.T({774, 775, 776});
    *c.l12 = rc.taxEachCut(s.K(E), s.T(E));
}

// Itemised lines 15 and 16: the purchases netted of their returns, then converted.
Currency kobetuLine(const TTAXPAR &tp, const RateColumn &rc, std::initializer_list<int> codes,
                    std::initializer_list<int> returns, int direct, int directReturn)
{
    const TTaxColumnSums s(tp, rc.column);
    // The direct codes are added in full, without the 0.8 factor applied to other booked tax in
    // column B.
    return rc.taxEachCut(s.K(codes) - s.K(returns), s.T(codes) - s.T(returns)) + s.T({direct})
        - s.T({directReturn});
}

void deductionColumn(TTaxRunContext &ctx, const RateColumn &rc, bool full, bool hand)
{
    const TTAXPAR &tp = ctx.TaxPar;
    TFUHYOU22 &f = ctx.Fuhyou22;
    Fuhyou22Column c = columnOf(f, rc.isA);
    // Three ways lead to the base: full deduction, itemised when KOUJ is 0, and proportional
    // otherwise. Both columns use the same ratio, taken from the combined sales of the form.
    const Currency zero;

    Currency base;
    if (full) {
        *c.l14 = *c.l13;
        base = *c.l14;
    } else if (tp.KOUJ == 0) {
        if (!hand) {
            *c.l15 = kobetuLine(tp, rc, {511, 711, 521, 721, 531, 731}, {561, 761, 571, 771}, 724, 774);
            *c.l16 = kobetuLine(tp, rc, {512, 712, 522, 722, 532, 732}, {562, 762, 572, 772}, 725, 775);
        }
        if (tp.KOBE == 0)
            *c.l17 = f._07c > zero ? MulDivTrunc(*c.l16, f._04c, f._07c) + *c.l15 : *c.l15;
        else
            *c.l17 = *c.l15 + MulDivTrunc(*c.l16, tp.jWARIAI, Currency::fromUnits(100));
        base = *c.l17;
    } else {
        *c.l18 = f._07c > zero ? MulDivTrunc(*c.l13, f._04c, f._07c) : zero;
        base = *c.l18;
    }

    const Currency s = base + *c.l19 + *c.l20;
    if (s >= zero)
        *c.l21 = s;
    else
        *c.l22 = -s;
}

} // namespace

bool KeisanFUHYOU22(TTaxRunContext &ctx)
{
    const TTAXPAR &tp = ctx.TaxPar;
    TFUHYOU22 &f = ctx.Fuhyou22;
    TFUHYOU1 &f1 = ctx.Fuhyou1;
    const bool hand = IsHandWritten(tp);
    const Currency zero;

    // Sales of both columns must be complete before the combined total, and that total before the
    // ratio, which is why the columns are walked through several times.
    for (const RateColumn &rc : {ColA, ColB}) {
        Fuhyou22Column c = columnOf(f, rc.isA);
        salesLines(tp, rc, c, hand);
    }
    f._04c = f._01a + f._01b + f._02a + f._02b + f._03a + f._03b;
    f._05c = f._04c;
    for (const RateColumn &rc : {ColA, ColB}) {
        Fuhyou22Column c = columnOf(f, rc.isA);
        nonTaxableLine(tp, rc, c, hand);
    }
    f._07c = f._05c + f._06a + f._06b;
    // A whole percent cut down, decided on the exact quotient.
    f._07d = f._04c > zero && f._07c > zero ? Currency::fromUnits(PermilleTrunc(f._04c, f._07c) / 10) : zero;

    for (const RateColumn &rc : {ColA, ColB}) {
        Fuhyou22Column c = columnOf(f, rc.isA);
        if (!hand)
            purchaseLines(tp, rc, c);
        *c.l13 = *c.l09 + *c.l11 + *c.l12;
    }

    const bool full = isFullDeduction(ctx, f._01a + f._01b + f._02a + f._02b, f._07d);
    f._KojoZeigakuKeisanHouhou = full ? 1 : 0;
    for (const RateColumn &rc : {ColA, ColB})
        deductionColumn(ctx, rc, full, hand);

    f1._04a = f._21a;
    f1._04b = f._21b;
    f1._03a = f._22a;
    f1._03b = f._22b;

    // Tax on bad debts collected after their write-off.
    if (!hand) {
        const TTaxColumnSums a(tp, 0);
        const TTaxColumnSums b(tp, 1);
        f._23a = ColA.taxEachCut(a.K({210, 620}), a.T({210, 620}));
        f._23b = ColB.taxOneCut(b.K({210, 620}), b.T({210, 620}));
    }
    f1._03a += f._23a;
    f1._03b += f._23b;
    return true;
}

bool KeisanFUHYOU22Goukei(TTaxRunContext &ctx)
{
    KeisanFUHYOU22(ctx);
    const TTAXPAR &tp = ctx.TaxPar;
    TFUHYOU22 &f = ctx.Fuhyou22;
    TSinkokusyo &s = ctx.Sinkokusyo;
    const Currency zero;

    // Totals are sums of the columns as already cut, not fresh conversions, so the form adds up
    // across.
    f._01 = f._01a + f._01b;
    f._02 = f._02a + f._02b;
    f._03 = f._03a + f._03b;
    f._06 = f._06a + f._06b;
    f._08 = f._08a + f._08b;
    f._09 = f._09a + f._09b;
    f._10 = f._10a + f._10b;
    f._11 = f._11a + f._11b;
    f._12 = f._12a + f._12b;
    f._13 = f._13a + f._13b;
    f._19 = f._19a + f._19b;
    f._20 = f._20a + f._20b;
    f._04 = f._04c;
    f._05 = f._04;
    f._07 = f._07c;
    s._KazeiSisanTaikagaku = f._04;
    s._SisanJyoutoTaikagaku = f._07;
    // Only the lines of the method in use are filled below; the reset removes the totals of a
    // different method from an earlier run.
    f._14 = f._15 = f._16 = f._17 = f._18 = zero;

    Currency sum;
    // The arguments equal those in KeisanFUHYOU22, so the total column follows the same method as
    // its two parts.
    if (isFullDeduction(ctx, f._01 + f._02, f._07d)) {
        f._14 = f._13;
        f._Kouj_Str = QStringLiteral("全額控除");
        sum = f._14 + f._19 + f._20;
    } else {
        if (tp.KOUJ == 0)
            f._Kouj_Str = QStringLiteral("個別対応");
        else if (tp.KOUJ == 1)
            f._Kouj_Str = QStringLiteral("比例配分");
        if (tp.KOUJ == 0) {
            f._15 = f._15a + f._15b;
            f._16 = f._16a + f._16b;
            f._17 = f._17a + f._17b;
            sum = f._17 + f._19 + f._20;
        } else {
            f._18 = f._18a + f._18b;
            sum = f._18 + f._19 + f._20;
        }
    }
    if (sum >= zero)
        f._21 = sum;
    else
        f._22 = -sum;
    f._23 = f._23a + f._23b;
    return true;
}

bool KeisanFUHYOU1(TTaxRunContext &ctx)
{
    KeisanFUHYOU22Goukei(ctx);
    const TTAXPAR &tp = ctx.TaxPar;
    TFUHYOU1 &f = ctx.Fuhyou1;
    TSinkokusyo &s = ctx.Sinkokusyo;
    const bool hand = IsHandWritten(tp);
    const Currency zero;
    const TTaxColumnSums a(tp, 0);
    const TTaxColumnSums b(tp, 1);
    const std::initializer_list<int> Sales = {110, 111, 112, 113, 114, 115, 610, 611, 612, 613, 614, 615};
    const std::initializer_list<int> Returns = {310, 311, 312, 313, 314, 315, 630, 631, 632, 633, 634, 635};

    // Taxable base; returns enter line 5, not here.
    if (!hand) {
        // One cut covers net and converted gross sales, followed by the cut to thousands: 600 net
        // and 1,050 gross give 1,600 and a base of 1,000.
        f._KazeiHyoujungakuB = Trunc1000(MulDivTrunc(b.N(Sales) * 105 + b.K(Sales) * 100, 1, 105));
        f._KazeiHyoujungakuA = Trunc1000(MulDivTrunc(a.N(Sales) * 103 + a.K(Sales) * 100, 1, 103));
    }
    f._01b = f._KazeiHyoujungakuB;
    f._01a = f._KazeiHyoujungakuA;
    f._01 = f._01a + f._01b;
    s._KazeiHyoujungaku = f._01;

    if (!hand) {
        // Booked tax and tax on gross sales are found apart. Booked tax of 500 counts as 400;
        // gross sales of 105,500 give 100,476 net, cut to 100,000, and 4,000 of tax, so the line
        // reads 4,400.
        f._SyohizeigakuB = MulDivTrunc(b.T(Sales), 4, 5)
            + MulDivTrunc(Trunc1000(ColB.netOfGross(b.K(Sales))), 4, 100);
        f._SyohizeigakuA = a.T(Sales) + MulDivTrunc(Trunc1000(ColA.netOfGross(a.K(Sales))), 3, 100);
    } else {
        f._SyohizeigakuB = MulDivTrunc(f._KazeiHyoujungakuB, 4, 100);
        f._SyohizeigakuA = MulDivTrunc(f._KazeiHyoujungakuA, 3, 100);
    }
    f._02b = f._SyohizeigakuB;
    f._02a = f._SyohizeigakuA;
    f._02 = f._02a + f._02b;
    s._Syohizeigaku = f._02;

    f._03 = f._03a + f._03b;
    s._KoujyoKadaiChouseiZeigaku = f._03;
    f._04 = f._04a + f._04b;
    s._KoujyoTaisyouSiireZeigaku = f._04;

    if (!hand) {
        f._05a = ColA.taxEachCut(a.K(Returns), a.T(Returns));
        f._05b = ColB.taxEachCut(b.K(Returns), b.T(Returns));
    }
    f._05 = f._05a + f._05b;
    s._HenkanTouTaikaZeigaku = f._05;

    if (!hand) {
        f._06a = ColA.taxEachCut(a.K({410, 640}), a.T({410, 640}));
        f._06b = ColB.taxEachCut(b.K({410, 640}), b.T({410, 640}));
    }
    f._06 = f._06a + f._06b;
    s._KasidaoreZeigaku = f._06;

    f._07a = f._04a + f._05a + f._06a;
    f._07b = f._04b + f._05b + f._06b;
    f._07 = f._07a + f._07b;
    s._KoujyoZeigakuSyoukei = f._07;

    f._08a = NotBelowZero(f._07a - f._02a - f._03a);
    f._08b = NotBelowZero(f._07b - f._02b - f._03b);
    f._08 = NotBelowZero(f._08a + f._08b);
    s._TihouKoujyoHusokuKanpuZeigaku = f._08b;

    // Only column B carries local consumption tax.
    f._09a = NotBelowZero(f._02a + f._03a - f._07a);
    f._09b = NotBelowZero(f._02b + f._03b - f._07b);
    f._09 = NotBelowZero(f._09a + f._09b);
    s._TihouSasihikiZeigaku = f._09b;

    // With 300 to refund in A and 1,050 due in B the net is 750, posted as 700. The local tax line
    // still shows the full 1,050 of B.
    f._10 = f._09 - f._08;
    s._KoujyoHusokuKanpuZeigaku = zero;
    s._SasihikiZeigaku = zero;
    if (f._10 < zero)
        s._KoujyoHusokuKanpuZeigaku = -f._10;
    else
        s._SasihikiZeigaku = Trunc100(f._10);
    return true;
}

bool KeisanGensoku(TTaxRunContext &ctx)
{
    // The tail and the rate breakdown are handed the return and form 1 that this call fills, so it
    // has to come first.
    KeisanFUHYOU1(ctx);
    KeisanOldSinkokusyoTail(ctx, false);
    PostRateBreakdown0(ctx.Sinkokusyo, ctx.Fuhyou1);
    return true;
}
