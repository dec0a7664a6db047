/*
 * Resets the result records of a run context so that a calculation does not add to or show old
 * figures. Some records are replaced whole, while others go through helpers that carry chosen
 * fields over. TaxPar is only read, and its deduction adjustments and period end flow into the
 * cleared records, so it has to be filled before ClearFuhyoRecs is called.
 */
#include "tax/TaxRunContext.h"

#include "foundation/EraCalendar.h"

// Only the addresses are kept, so both objects must outlive the context. zeiKbnSource may be null.
TTaxRunContext::TTaxRunContext(const TACCINF &accInf, const ITaxZeiKbnSource *zeiKbnSource)
    : m_accInf(&accInf), m_zeiKbnSource(zeiKbnSource)
{
}

namespace {

void clearSinkokusyo(TSinkokusyo &s)
{
    TSinkokusyo kept;
    kept._KazeiHyoujungaku63 = s._KazeiHyoujungaku63;
    kept._Syohizeigaku63 = s._Syohizeigaku63;
    kept._TihouSyohizeigaku4 = s._TihouSyohizeigaku4;
    kept._TihouSyohizeigaku63 = s._TihouSyohizeigaku63;
    s = kept;
}

void clearFuhyou22(TFUHYOU22 &f, const TTAXPAR &taxPar)
{
    TFUHYOU22 cleared;
    // These four start from the user's adjustments instead of zero, so a change in TaxPar reaches
    // the form only after another clear. The two method fields below keep what the form already
    // held.
    cleared._19a = taxPar.Adjust19a;
    cleared._19b = taxPar.Adjust19b;
    cleared._20a = taxPar.Adjust20a;
    cleared._20b = taxPar.Adjust20b;
    cleared._Kouj_Str = f._Kouj_Str;
    cleared._KojoZeigakuKeisanHouhou = f._KojoZeigakuKeisanHouhou;
    f = cleared;
}

template <typename Lines>
void clearAssetLines(Lines &lines)
{
    // Each line is emptied except for its registration number, which stays at the same position in
    // the array.
    for (TKanpuSisan &line : lines) {
        TKanpuSisan cleared;
        cleared.TorokuNo = line.TorokuNo;
        line = cleared;
    }
}

template <typename Block>
void clearBlock(Block &block)
{
    // The block is an array of rows, so clearing goes row by row and works for any number of rows.
    for (auto &row : block)
        row.clear();
}

// The head both refund records share.
template <typename Rec>
void clearKanpuHead(Rec &r, const TTaxRunContext &ctx)
{
    // The fields are set one at a time because replacing the whole record would lose the
    // registration numbers. A new field shared by both refund records needs its own line here.
    const int zeiKbn = ctx.accInf().TAXDEFUH;
    const ITaxZeiKbnSource *source = ctx.zeiKbnSource();
    r.ZeiKbn = zeiKbn;
    // Without a source the stored kind serves unchanged for both aggregation and output.
    r.SyukeiZeiKbn = source ? source->GetSyuukeiZeikbn(zeiKbn, 0, 0) : zeiKbn;
    r.OutputZeiKbn = source ? source->GetOutputZeikbn_TaxSinkokusyo(zeiKbn, 0, 0) : zeiKbn;
    // The first refund reason starts at 1, unlike the other two, which start at 0.
    r.KanpuRiyuu01 = 1;
    r.KanpuRiyuu02 = 0;
    r.KanpuRiyuuOther = 0;
    r.KanpuRiyuuOtherText.clear();
    clearAssetLines(r.KazeiSisanMeisai);
    r.YusyutuMeisai.clear();
    r.YusyutuKinyuKikan.clear();
    r.YusyutuKinyuKikanKbn = 0;
    r.YusyutuKinyuMise.clear();
    r.YusyutuKinyuMiseKbn = 0;
    r.YusyutuKinyuKozaKbn = 0;
    r.YusyutuKinyuKozaNo.clear();
    r.YusyutuTukanSimei.clear();
    r.YusyutuTukanJyusyo.clear();
    r.SiireMeisaiZeigaku = Currency();
    r.SiireMeisaiZeigaku_Syusei = Currency();
    clearAssetLines(r.TanaSisanMeisai);
    clearAssetLines(r.KoteiSisanMeisai);
    r.TokusyuJijyoText.clear();
}

void clearKanpuHojin(TKanpuMeisai_Hojin &r, const TTaxRunContext &ctx)
{
    // The head covers what both record types have in common; the purchase blocks follow here
    // because their names and row counts differ. The _Syusei blocks are cleared with the plain
    // ones.
    clearKanpuHead(r, ctx);
    clearBlock(r.SiireMeisaiPL);
    clearBlock(r.SiireMeisaiSisan);
    clearBlock(r.SiireMeisaiPL_Syusei);
    clearBlock(r.SiireMeisaiSisan_Syusei);
}

// Reads the period end from TaxPar, so a later change of OWARI leaves the era year as it was until
// the next clear.
void clearKanpuKojin(TKanpuMeisai_Kojin &r, const TTaxRunContext &ctx)
{
    clearKanpuHead(r, ctx);
    r.SiireMeisaiOtherName.clear();
    clearBlock(r.SiireMeisaiJigyo);
    clearBlock(r.SiireMeisaiFudosan);
    clearBlock(r.SiireMeisaiOther);
    clearBlock(r.SiireMeisaiJigyo_Syusei);
    clearBlock(r.SiireMeisaiFudosan_Syusei);
    clearBlock(r.SiireMeisaiOther_Syusei);
    r.SiireMeisaiGokei = Currency();
    r.SiireMeisaiGokei_Syusei = Currency();
    // The era year of the period end; no era gives 0.
    const TWarekiRec era = DateToWareki(ctx.TaxPar.OWARI);
    r.TokusyuJijyo_ee = era.Gengo.isEmpty() ? 0 : era.ee;
}

void clearColumn(TFuhyou1_H260401 &c)
{
    // This form carries nothing over, unlike the three overloads below.
    c = TFuhyou1_H260401();
}

void clearColumn(TFuhyou2_H260401 &c)
{
    // The method text and flag and the non-qualified purchases are assigned
    // by the calculator itself.
    TFuhyou2_H260401 cleared;
    cleared._KoujyoText = c._KoujyoText;
    cleared._KoujyoZeigakuKeisanHouhou = c._KoujyoZeigakuKeisanHouhou;
    cleared._TekikakuIgaiKazeiSiireSiharaiTaikagaku = c._TekikakuIgaiKazeiSiireSiharaiTaikagaku;
    cleared._TekikakuIgaiKazeiSiireShohizeigaku = c._TekikakuIgaiKazeiSiireShohizeigaku;
    c = cleared;
}

void clearColumn(TFuhyou4_H260401 &c)
{
    TFuhyou4_H260401 cleared;
    // The one amount kept here passes through the clear unchanged, so whoever fills it may do so
    // before or after.
    cleared._KazeiSisanJyoutoTaikagaku = c._KazeiSisanJyoutoTaikagaku;
    c = cleared;
}

void clearColumn(TFuhyou5_H260401 &c)
{
    // Fields 13..19 and 33..39 are assigned by the calculator itself.
    TFuhyou5_H260401 cleared;
    // Two groups survive, each a total followed by business types 1 to 6. All fields not copied
    // are zeroed.
    cleared._KazeiUriageZettaiGokei = c._KazeiUriageZettaiGokei;
    cleared._KazeiUriageZettai1 = c._KazeiUriageZettai1;
    cleared._KazeiUriageZettai2 = c._KazeiUriageZettai2;
    cleared._KazeiUriageZettai3 = c._KazeiUriageZettai3;
    cleared._KazeiUriageZettai4 = c._KazeiUriageZettai4;
    cleared._KazeiUriageZettai5 = c._KazeiUriageZettai5;
    cleared._KazeiUriageZettai6 = c._KazeiUriageZettai6;
    cleared._UriageZeigakuMaeGokei = c._UriageZeigakuMaeGokei;
    cleared._UriageZeigakuMae1 = c._UriageZeigakuMae1;
    cleared._UriageZeigakuMae2 = c._UriageZeigakuMae2;
    cleared._UriageZeigakuMae3 = c._UriageZeigakuMae3;
    cleared._UriageZeigakuMae4 = c._UriageZeigakuMae4;
    cleared._UriageZeigakuMae5 = c._UriageZeigakuMae5;
    cleared._UriageZeigakuMae6 = c._UriageZeigakuMae6;
    c = cleared;
}

template <typename Columns>
void clearColumns(Columns &columns)
{
    // Overload resolution picks the clearColumn for the element type, so each form applies its own
    // rule about what is kept.
    for (auto &c : columns)
        clearColumn(c);
}

} // namespace

void ClearFuhyoRecs(TTaxRunContext &ctx)
{
    clearSinkokusyo(ctx.Sinkokusyo);
    ctx.FuhyouSyuukei_H260401 = TFuhyouSyuukei_H260401();
    ctx.Fuhyou1 = TFUHYOU1();
    clearFuhyou22(ctx.Fuhyou22, ctx.TaxPar);
    ctx.Fuhyou4 = TFUHYOU4();
    ctx.Fuhyou5 = TFUHYOU5();
    // Set after the reset above, which would otherwise wipe them. fromUnits(1) is a whole 1, not
    // one ten-thousandth.
    ctx.Fuhyou5._JigyoSyuruiKbn = Currency::fromUnits(1);
    ctx.Fuhyou5._JigyoSyuruiKbn2 = Currency::fromUnits(1);

    // Only the refund record that fits the data type is cleared: 1 and 3 use the corporate one, 2
    // the individual one. The record not chosen keeps its contents, and with any other type both
    // do.
    switch (ctx.accInf().DATATYPE) {
    case 1:
    case 3:
        clearKanpuHojin(ctx.KanpuMeisai_Hojin, ctx);
        break;
    case 2:
        clearKanpuKojin(ctx.KanpuMeisai_Kojin, ctx);
        break;
    default:
        break;
    }

    clearColumns(ctx.Fuhyou1_H260401);
    clearColumns(ctx.Fuhyou2_H260401);
    clearColumns(ctx.Fuhyou4_H260401);
    clearColumns(ctx.Fuhyou5_H260401);
    // The R011001 columns pass through the same overloads as the H260401 ones, so a change to what
    // a clearColumn keeps affects both sets.
    clearColumns(ctx.Fuhyou1_R011001);
    clearColumns(ctx.Fuhyou2_R011001);
    clearColumns(ctx.Fuhyou4_R011001);
    clearColumns(ctx.Fuhyou5_R011001);
}
