/*
 * Turns amounts into exact tax shares through a ratio table and decides which period rules, rate
 * columns and forms apply. An amount goes through CalcZeigaku to GetZeigakuRatio and comes back as
 * an unrounded TTaxShare, which leaves the rounding to the caller. Most decisions rest on
 * SinkokuYousikiKbn and KAZE in TTAXPAR, so these must be set before the calls that read them.
 * GetKeikaSotiKbn and SetTeisyutuFuhyo also write their answers back into that record.
 */
#include "tax/TaxArithmetic.h"

#include "foundation/AccountingPeriod.h"
#include "tax/TaxRunContext.h"

#include <array>
#include <initializer_list>
#include <stdexcept>

namespace {

// One table row. The position in byIdx is the rate index itself, so a rate put in the middle would
// shift the ratios of those after it.
struct KeyRatios {
    const QString *key;
    std::array<TTaxRatio, 5> byIdx; // rate index 0..4
};

// A valid ratio with a nonzero denominator: an unsupported key or index gives a share of zero,
// which a caller cannot tell from a real zero.
constexpr TTaxRatio none{0, 1};

// National tax 7.8 % of 10 %, 6.24 % of the reduced 8 %, 6.3 % of the old
// 8 %, 4 % of 5 %; the 3 % rate was national tax only.
const std::array<KeyRatios, 7> &ratioTable()
{
    // Integer pairs keep the shares exact until the caller rounds. A gross 10,800 at index 2 under
    // KOMI_KOKUZEI gives 10,800 x 63 / 1080 = 630; a national tax of 780 at index 4 under
    // JYOTOWARI gives 780 x 22 / 78 = 220.
    static const std::array<KeyRatios, 7> table = {{
        {&ZeigakuKeyKomi2Nuki, {{{100, 103}, {100, 105}, {100, 108}, {100, 108}, {100, 110}}}},
        {&ZeigakuKeyKomiKokuzei, {{{3, 103}, {4, 105}, {63, 1080}, {624, 10800}, {78, 1100}}}},
        {&ZeigakuKeyNukiKokuzei, {{none, {4, 100}, {63, 1000}, {624, 10000}, {78, 1000}}}},
        {&ZeigakuKeyNukiZeigaku, {{{3, 100}, {5, 100}, {8, 100}, {8, 100}, {10, 100}}}},
        {&ZeigakuKeyTaxKokuzei, {{{1, 1}, {4, 5}, {63, 80}, {624, 800}, {78, 100}}}},
        {&ZeigakuKeyTaxZeiritu, {{{3, 100}, {4, 100}, {63, 1000}, {624, 10000}, {78, 1000}}}},
        {&ZeigakuKeyJyotowari, {{none, {25, 100}, {17, 63}, none, {22, 78}}}},
    }};
    return table;
}

// The generation the period's forms belong to; the export's forms since
// 2023-10-01 are the only ones it produces.
int GetSinkokuYousikiByKikan(const TTAXPAR &)
{
    return 7;
}

// Negative amounts count too, unlike in aggregateColumnHasAmounts, where a sum must be above zero.
bool anyNonZero(std::initializer_list<Currency> amounts)
{
    for (Currency a : amounts) {
        if (!a.isZero())
            return true;
    }
    return false;
}

// Whether the calculated forms of one column hold an amount.
template <typename F1, typename F2, typename F4, typename F5>
bool formColumnHasAmounts(const TTAXPAR &tp, const F1 &f1, const F2 &f2, const F4 &f4, const F5 &f5)
{
    // KAZE picks the forms to look at: 1 and 2 for the general method, 4 and 5 for the simplified
    // one. The template lets both form families, which share these field names, use one test.
    if (tp.KAZE == 0) {
        if (anyNonZero({f1._KasidaoreZeigaku, f2._KazeiUriagegaku, f2._KasidaoreSyohizeigaku}))
            return true;
        // Under the two-tenths rule the purchase fields do not count, so a column with purchases
        // alone is taken as unused.
        if (tp.ZeigakuKoujyo2WariTokurei == 1)
            return false;
        return anyNonZero({f2._KazeiSiireTaikagaku, f2._KazeiSiireSyohizeigaku,
                           f2._TekikakuIgaiKazeiSiireSiharaiTaikagaku,
                           f2._TekikakuIgaiKazeiSiireShohizeigaku, f2._KazeiKamotuSyohizeigaku,
                           f2._NouzeigimuSyohizeiChoseigaku, f2._Koujyo_KazeiUriageHendouChoseigaku,
                           f2._Koujyo_ChoseiKoteisisanChoseigaku,
                           f2._Koujyo_KazeiTintaiTatemonoKasangaku,
                           f2._TokuteiKazeiSiireSiharaiTaikagaku, f2._TokuteiKazeiSiireShohizeigaku});
    }
    if (tp.KAZE == 1) {
        return anyNonZero({f4._KasidaoreZeigaku, f5._KazeiHyojunSyohizeigaku,
                           f5._KasidaoreKaisyuSyohizeigaku, f5._UriageHenkanSyohizeigaku,
                           f5._KazeiUriageZettai1, f5._KazeiUriageZettai2, f5._KazeiUriageZettai3,
                           f5._KazeiUriageZettai4, f5._KazeiUriageZettai5, f5._KazeiUriageZettai6});
    }
    return false;
}

// Whether a rate column of the journal aggregates holds a positive sum.
bool aggregateColumnHasAmounts(const TTAXPAR &tp, int column)
{
    const Currency zero;
    // One positive gross, net or tax sum in any row marks the column as used; negative sums are
    // passed over.
    for (int row = TaxCodeRowLow; row <= TaxCodeRowHigh; ++row) {
        if (tp.KOM[column][row] > zero || tp.NUK[column][row] > zero || tp.TAX[column][row] > zero)
            return true;
    }
    return false;
}

} // namespace

TTaxRatio GetZeigakuRatio(int sinkokuYousikiKbn, int rateIdx, const QString &key)
{
    // Generations below 4 know three rates only. The range test must precede the cast to size_t
    // below, as a negative index would become a huge one.
    const int highestIdx = sinkokuYousikiKbn < 4 ? 2 : 4;
    if (rateIdx < 0 || rateIdx > highestIdx)
        return none;
    for (const KeyRatios &k : ratioTable()) {
        if (*k.key == key)
            return k.byIdx[static_cast<std::size_t>(rateIdx)];
    }
    return none;
}

// Reads the form generation from taxPar. For example, 1,234 at index 4 under NUKI_ZEIGAKU in
// generation 7 is 1,234 x 10 / 100 = 123.4, still with its fraction.
TTaxShare CalcZeigaku(const TTAXPAR &taxPar, int rateIdx, const QString &key, Currency amount)
{
    return TTaxShare(amount, GetZeigakuRatio(taxPar.SinkokuYousikiKbn, rateIdx, key));
}

TTaxShare CalcZeigaku(const TTaxRunContext &ctx, int rateIdx, const QString &key, Currency amount)
{
    return CalcZeigaku(ctx.TaxPar, rateIdx, key, amount);
}

int GetNewSinkokuYousiki(const TTAXPAR &taxPar)
{
    const int generation = GetSinkokuYousikiByKikan(taxPar);
    return generation == 0 ? 1 : generation;
}

bool IsKazeiUri95Rule(const TACCINF &accInf, int byPeriod, TDateTime from, TDateTime to)
{
    const TDateTime revised = TDateTime::encode(2012, 4, 1);
    // Both ends must reach the revision date; a period that straddles it answers false when
    // byPeriod is set.
    const bool result = from >= revised && to >= revised;
    if (byPeriod != 0)
        return result;
    switch (accInf.DATATYPE) {
    case 1:
    case 3:
        return accInf.KISHU >= revised;
    case 2:
        return accInf.KISHU >= TDateTime::encode(2013, 1, 1);
    default:
        return true;
    }
}

bool IsKazeiUri95Rule(const TTaxRunContext &ctx, int byPeriod, TDateTime from, TDateTime to)
{
    return IsKazeiUri95Rule(ctx.accInf(), byPeriod, from, to);
}

bool IsKazeiUriage5OkuIka(const TACCINF &accInf, const TTAXPAR &taxPar, Currency taxableSales)
{
    Currency amount = taxableSales;
    // The exempt-period sales join before the annualising, so they are scaled up with the rest.
    if (taxPar.SinkokuYousikiKbn >= 7)
        amount += taxPar.MenzeiUriagegaku;
    // The difference plus one counts both end months. Counts outside 1 to 11 leave the amount as
    // it is, which also keeps a zero or negative count out of the denominator.
    const int months = GetSimeMonthDiff(accInf.SIME, taxPar.KAISI, taxPar.OWARI) + 1;
    if (months >= 1 && months <= 11) {
        try {
            // The cut to whole yen can decide the answer: 291,666,667 over 7 months is
            // 500,000,000.57 a year, cut to 500,000,000 and still within the limit.
            amount = TaxHasuuSyori(0, TTaxShare(amount, {12, months}).toCurrency());
        } catch (const std::overflow_error &) {
            // A yearly amount beyond any currency value is far from the limit.
            return amount < Currency();
        }
    }
    return amount <= Currency::fromUnits(500'000'000);
}

bool IsKazeiUriage5OkuIka(const TTaxRunContext &ctx, Currency taxableSales)
{
    return IsKazeiUriage5OkuIka(ctx.accInf(), ctx.TaxPar, taxableSales);
}

int GetKeikaSotiKbn(TTaxRunContext &ctx, std::uint8_t fromFuhyo)
{
    TTAXPAR &tp = ctx.TaxPar;
    // Reset first, so an earlier run's kind cannot survive when no case below matches.
    tp.KeikaSotiKbn = -1;
    if (tp.SinkokuYousikiKbn >= 4) {
        tp.OldZeirituTorihiki = 0;
        std::array<bool, 5> used{};
        // Any fromFuhyo other than 1 reads the journal aggregates. With 1 the attached forms must
        // already be calculated, as their fields are what is tested.
        for (int i = 0; i <= 4; ++i) {
            used[static_cast<std::size_t>(i)] = fromFuhyo == 1
                ? formColumnHasAmounts(tp, ctx.Fuhyou1_R011001[i], ctx.Fuhyou2_R011001[i],
                                       ctx.Fuhyou4_R011001[i], ctx.Fuhyou5_R011001[i])
                : aggregateColumnHasAmounts(tp, i);
        }
        // The old 8 % column counts as an old rate here. Amounts in columns 2 and 4 give -1 with
        // OldZeirituTorihiki 1; no amounts at all also give -1, but with OldZeirituTorihiki 0.
        const bool oldRates = used[0] || used[1] || used[2];
        if (!oldRates && (used[3] || used[4]))
            tp.KeikaSotiKbn = 4;
        if (oldRates)
            tp.OldZeirituTorihiki = 1;
        return tp.KeikaSotiKbn;
    }

    // The older forms have three columns, and this branch leaves OldZeirituTorihiki as it was.
    std::array<bool, 3> used{};
    for (int i = 0; i <= 2; ++i) {
        used[static_cast<std::size_t>(i)] = fromFuhyo == 1
            ? formColumnHasAmounts(tp, ctx.Fuhyou1_H260401[i], ctx.Fuhyou2_H260401[i],
                                   ctx.Fuhyou4_H260401[i], ctx.Fuhyou5_H260401[i])
            : aggregateColumnHasAmounts(tp, i);
    }
    if (!used[0] && !used[1] && used[2])
        tp.KeikaSotiKbn = 2;
    return tp.KeikaSotiKbn;
}

// The sales and purchase rows interleave, so the ranges must stay disjoint. Rows 76 and 77 and
// those outside 1 to 105 belong to neither side.
int GetZeiCodeRowKbn(int row)
{
    const auto in = [row](int lo, int hi) { return row >= lo && row <= hi; };
    if (in(1, 30) || in(47, 60) || in(84, 87))
        return 1;
    if (in(31, 46) || in(61, 75) || in(78, 83) || in(88, 105))
        return 2;
    return 0;
}

void SetTeisyutuFuhyo(TTAXPAR &taxPar, int oldRate)
{
    const bool old = oldRate != 0;
    taxPar.TeisyutuFuhyo = -1;
    // The two-tenths rule is tested first and overrides KAZE. A KAZE other than 0 or 1 without
    // that rule keeps the -1 set above.
    if (taxPar.ZeigakuKoujyo2WariTokurei != 0)
        taxPar.TeisyutuFuhyo = old ? 2 : 4;
    else if (taxPar.KAZE == 0)
        taxPar.TeisyutuFuhyo = old ? 0 : 1;
    else if (taxPar.KAZE == 1)
        taxPar.TeisyutuFuhyo = old ? 2 : 3;
}
