/*
 * Checks what ClearFuhyoRecs resets, keeps and presets when a new tax pass starts on a used
 * TTaxRunContext. The helper dirty fills the records with marks, the clear runs, and each record
 * is compared with a default one to which only the expected survivors and presets were added. A
 * field that is wrongly kept or wrongly wiped therefore fails the comparison. DATATYPE in the
 * company settings decides which refund record is reset, and the settings object is shared by
 * reference between contexts.
 */
#include "tax/TaxRunContext.h"
#include "support/TestValues.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using tvtest::cur;

// Answers as a data set whose closing tax-exclusion entries were generated.
class ExcludedAtClosing : public ITaxZeiKbnSource {
public:
    // The aggregation code passes through unchanged, so in these tests only the output code can
    // differ from the company's own setting.
    int GetSyuukeiZeikbn(int zeiKbn, int, int) const override { return zeiKbn; }
    int GetOutputZeikbn_TaxSinkokusyo(int zeiKbn, int, int) const override
    {
        // Code 0 is reported as 1 and other codes stay, which lets a tax-included company come out
        // with output code 1.
        return zeiKbn == 0 ? 1 : zeiKbn;
    }
};

// Every field gets a value, so a comparison after the clear shows which ones survive. Only the
// registration number varies, to tell the lines apart.
TKanpuSisan assetLine(const char *torokuNo)
{
    TKanpuSisan s;
    s.Syurui = QStringLiteral("建物");
    s.Keizoku = 1;
    s.Hizuke = TDateTime::encode(2024, 5, 1);
    s.Kingaku = cur("1000000");
    s.Simei = QStringLiteral("売主");
    s.Jyusyo = QStringLiteral("東京都");
    s.TorokuNo = QString::fromLatin1(torokuNo);
    return s;
}

// Fills every record with values a previous pass could have left.
void dirty(TTaxRunContext &ctx)
{
    // These four adjustments are input to the clear: it copies them into _19a to _20b of Fuhyou22.
    // The negative 19b shows that the sign is carried over.
    ctx.TaxPar.Adjust19a = cur("19");
    ctx.TaxPar.Adjust19b = cur("-20");
    ctx.TaxPar.Adjust20a = cur("21");
    ctx.TaxPar.Adjust20b = cur("22");
    ctx.TaxPar.OWARI = TDateTime::encode(2025, 3, 31);

    ctx.Sinkokusyo._KazeiHyoujungaku = cur("1");
    ctx.Sinkokusyo._Line31 = cur("31");
    // This field and the next three survive the clear; the other marks set on the return must
    // vanish.
    ctx.Sinkokusyo._KazeiHyoujungaku63 = cur("32");
    ctx.Sinkokusyo._Syohizeigaku63 = cur("33");
    ctx.Sinkokusyo._TihouSyohizeigaku4 = cur("34");
    ctx.Sinkokusyo._TihouSyohizeigaku63 = cur("35");
    ctx.Sinkokusyo._JigyoKubunUriage1 = cur("36");
    ctx.Sinkokusyo._JigyoKubunUriageGokei = cur("48");
    ctx.Sinkokusyo._TokuteiKazeiSiireAri = true;

    // The array is indexed from -1, so the mark sits in its first column.
    ctx.FuhyouSyuukei_H260401._TaikagakuGokei[-1] = cur("5");
    ctx.Fuhyou1._10 = cur("1");
    ctx.Fuhyou22._01 = cur("1");
    ctx.Fuhyou22._19 = cur("19");
    ctx.Fuhyou22._20 = cur("20");
    ctx.Fuhyou22._23b = cur("23");
    // Differs from Adjust19a on purpose: after the clear the field must hold 19, which proves it
    // was overwritten and not just left alone.
    ctx.Fuhyou22._19a = cur("999");
    ctx.Fuhyou22._Kouj_Str = QStringLiteral("比例配分");
    ctx.Fuhyou22._KojoZeigakuKeisanHouhou = 1;
    ctx.Fuhyou4._10b = cur("1");
    ctx.Fuhyou5._30b = cur("1");
    ctx.Fuhyou5._KeisanSikiNo2 = cur("18");

    // The index ranges differ between the forms: -1 to 2 here, -2 to 2 for Fuhyou5_H260401 and -3
    // to 4 for the R011001 columns. The checks further down use the same bounds.
    for (int i = -1; i <= 2; ++i) {
        ctx.Fuhyou1_H260401[i]._TokuteiSiireHenkanZeigaku = cur("1");
        ctx.Fuhyou2_H260401[i]._KazeiUriagegaku = cur("1");
        ctx.Fuhyou4_H260401[i]._GoukeiSasihikiJyoutoWari = cur("1");
    }
    for (int i = -2; i <= 2; ++i)
        ctx.Fuhyou5_H260401[i]._KanbenKeisan = true;
    for (int i = -3; i <= 4; ++i) {
        TFuhyou2_H260401 &f2 = ctx.Fuhyou2_R011001[i];
        f2._KazeiUriagegaku = cur("1");
        f2._KasidaoreSyohizeigaku = cur("2");
        f2._TokuteiKazeiSiireSiharaiTaikagaku = cur("3");
        f2._TokuteiKazeiSiireShohizeigaku = cur("4");
        // From here to 196 the four values outlive the clear, while the four amounts above go back
        // to zero.
        f2._KoujyoText = QStringLiteral("全額控除");
        f2._KoujyoZeigakuKeisanHouhou = 1;
        f2._TekikakuIgaiKazeiSiireSiharaiTaikagaku = cur("5");
        f2._TekikakuIgaiKazeiSiireShohizeigaku = cur("6");
        ctx.Fuhyou1_R011001[i]._KazeiHyoujungaku = cur("1000");
        ctx.Fuhyou4_R011001[i]._KazeiHyoujungaku = cur("1");
        // The one field of this form that is kept; its neighbours are reset.
        ctx.Fuhyou4_R011001[i]._KazeiSisanJyoutoTaikagaku = cur("2");
        ctx.Fuhyou4_R011001[i]._GoukeiSasihikiJyoutoWari = cur("3");
        // Of the marks below, only 13, 19, 33 and 39 remain after the clear. The distinct numbers
        // make a mix-up of fields visible.
        TFuhyou5_H260401 &f5 = ctx.Fuhyou5_R011001[i];
        f5._KazeiHyojunSyohizeigaku = cur("1");
        f5._KazeiUriage6 = cur("12");
        f5._KazeiUriageZettaiGokei = cur("13");
        f5._KazeiUriageZettai6 = cur("19");
        f5._UriageWariai1 = cur("20");
        f5._UriageZeigaku6 = cur("32");
        f5._UriageZeigakuMaeGokei = cur("33");
        f5._UriageZeigakuMae6 = cur("39");
        f5._GensokuKoujyoZeigaku = cur("40");
        f5._SentakuKoujyoZeigaku = cur("57");
        f5._SengyoJigyoKbn = 58;
        f5._SengyoUriagegaku = cur("59");
        f5._Tokurei75JigyoKbn = 60;
        f5._KanbenKeisan = true;
        ctx.Fuhyou6_R051001[i]._SasihikiZeigaku = cur("7");
    }
    ctx.FuhyouSyuukei_R011001._Syohizeigaku[4] = cur("9");

    TKanpuMeisai_Hojin &h = ctx.KanpuMeisai_Hojin;
    // 7 is neither of the codes 0 and 1 that the tests expect as a preset, so finding it later
    // proves that the record was not touched.
    h.ZeiKbn = h.SyukeiZeiKbn = h.OutputZeiKbn = 7;
    // Set opposite to the preset: the clear must turn reason 01 on and the other reasons off.
    h.KanpuRiyuu01 = 0;
    h.KanpuRiyuu02 = h.KanpuRiyuuOther = 1;
    h.KanpuRiyuuOtherText[3] = QStringLiteral("理由");
    // One line in each of three lists, at different positions, to check that the registration
    // number is kept in all of them.
    h.KazeiSisanMeisai[1] = assetLine("T1");
    h.KoteiSisanMeisai[10] = assetLine("T10");
    h.TanaSisanMeisai[5] = assetLine("T5");
    h.YusyutuMeisai[10].Kingaku = cur("100");
    h.YusyutuKinyuKikan = QStringLiteral("銀行");
    h.YusyutuKinyuKozaKbn = 2;
    h.YusyutuTukanJyusyo = QStringLiteral("税関");
    h.SiireMeisaiPL[5][4] = cur("1");
    h.SiireMeisaiSisan_Syusei[4][4] = cur("2");
    h.SiireMeisaiZeigaku = cur("3");
    h.SiireMeisaiZeigaku_Syusei = cur("4");
    h.TokusyuJijyoText[1] = QStringLiteral("事情");

    TKanpuMeisai_Kojin &k = ctx.KanpuMeisai_Kojin;
    k.ZeiKbn = 7;
    k.KazeiSisanMeisai[5] = assetLine("K5");
    k.SiireMeisaiOtherName = QStringLiteral("雑所得");
    k.SiireMeisaiFudosan[3][4] = cur("1");
    k.SiireMeisaiOther_Syusei[4][1] = cur("2");
    k.SiireMeisaiGokei = cur("3");
    k.SiireMeisaiGokei_Syusei = cur("4");
    // A value that none of the expected era years has, so the year must really be written.
    k.TokusyuJijyo_ee = 99;
}

// The context refers to acc and does not copy it, so the caller's acc has to live as long as the
// returned context.
std::unique_ptr<TTaxRunContext> clearedContext(const TACCINF &acc, const ITaxZeiKbnSource *source = nullptr)
{
    auto ctx = std::make_unique<TTaxRunContext>(acc, source);
    dirty(*ctx);
    ClearFuhyoRecs(*ctx);
    return ctx;
}

} // namespace

TEST(ClearFuhyoRecsTest, ReturnKeepsOnlyTheLinesOfThe2014Breakdown)
{
    TACCINF acc;
    acc.DATATYPE = 1;
    const auto ctx = clearedContext(acc);
    // Starts from a default return, so every field not listed below is required to be empty, among
    // them the marks 1, 31, 36 and 48 and the flag for specified purchases.
    TSinkokusyo expected;
    expected._KazeiHyoujungaku63 = cur("32");
    expected._Syohizeigaku63 = cur("33");
    expected._TihouSyohizeigaku4 = cur("34");
    expected._TihouSyohizeigaku63 = cur("35");
    EXPECT_TRUE(ctx->Sinkokusyo == expected);
}

TEST(ClearFuhyoRecsTest, GenerationZeroFormsStartFromTheSettings)
{
    TACCINF acc;
    acc.DATATYPE = 1;
    const auto ctx = clearedContext(acc);
    EXPECT_TRUE(ctx->Fuhyou1 == TFUHYOU1());
    EXPECT_TRUE(ctx->Fuhyou4 == TFUHYOU4());
    EXPECT_TRUE(ctx->FuhyouSyuukei_H260401 == TFuhyouSyuukei_H260401());

    TFUHYOU22 f22;
    // 19 comes from Adjust19a and replaces the 999 left in the form. The marks in _01, _19, _20
    // and _23b are not set here, so they must be gone.
    f22._19a = cur("19");
    f22._19b = cur("-20");
    f22._20a = cur("21");
    f22._20b = cur("22");
    f22._Kouj_Str = QStringLiteral("比例配分");
    f22._KojoZeigakuKeisanHouhou = 1;
    EXPECT_TRUE(ctx->Fuhyou22 == f22);

    TFUHYOU5 f5;
    // The two business kinds are preset to 1 and not to zero, while the marks in _30b and
    // _KeisanSikiNo2 are wiped.
    f5._JigyoSyuruiKbn = cur("1");
    f5._JigyoSyuruiKbn2 = cur("1");
    EXPECT_TRUE(ctx->Fuhyou5 == f5);
}

TEST(ClearFuhyoRecsTest, ColumnsKeepTheFieldsTheirCalculatorsAssign)
{
    TACCINF acc;
    acc.DATATYPE = 1;
    const auto ctx = clearedContext(acc);
    for (int i = -1; i <= 2; ++i) {
        EXPECT_TRUE(ctx->Fuhyou1_H260401[i] == TFuhyou1_H260401()) << i;
        EXPECT_TRUE(ctx->Fuhyou2_H260401[i] == TFuhyou2_H260401()) << i;
        EXPECT_TRUE(ctx->Fuhyou4_H260401[i] == TFuhyou4_H260401()) << i;
    }
    for (int i = -2; i <= 2; ++i)
        EXPECT_FALSE(ctx->Fuhyou5_H260401[i]._KanbenKeisan) << i;

    for (int i = -3; i <= 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(ctx->Fuhyou1_R011001[i] == TFuhyou1_H260401());

        // Expected values are built per column from a default record, so the amounts 1 to 4 from
        // dirty must be zero again while 5 and 6 stay.
        TFuhyou2_H260401 f2;
        f2._KoujyoText = QStringLiteral("全額控除");
        f2._KoujyoZeigakuKeisanHouhou = 1;
        f2._TekikakuIgaiKazeiSiireSiharaiTaikagaku = cur("5");
        f2._TekikakuIgaiKazeiSiireShohizeigaku = cur("6");
        EXPECT_TRUE(ctx->Fuhyou2_R011001[i] == f2);

        TFuhyou4_H260401 f4;
        f4._KazeiSisanJyoutoTaikagaku = cur("2");
        EXPECT_TRUE(ctx->Fuhyou4_R011001[i] == f4);

        TFuhyou5_H260401 f5;
        // Only the absolute sales and the tax before adjustment are carried over. The ratios, the
        // tax amounts, the chosen business kinds and the simplified-calculation flag start empty.
        f5._KazeiUriageZettaiGokei = cur("13");
        f5._KazeiUriageZettai6 = cur("19");
        f5._UriageZeigakuMaeGokei = cur("33");
        f5._UriageZeigakuMae6 = cur("39");
        EXPECT_TRUE(ctx->Fuhyou5_R011001[i] == f5);

        // Attached form 6 belongs to its calculator.
        EXPECT_EQ(ctx->Fuhyou6_R051001[i]._SasihikiZeigaku, cur("7"));
    }
    // The aggregate of this generation is left as it was, unlike FuhyouSyuukei_H260401, which is
    // emptied.
    EXPECT_EQ(ctx->FuhyouSyuukei_R011001._Syohizeigaku[4], cur("9"));
}

TEST(ClearFuhyoRecsTest, RefundDetailsOfTheDataTypeArePreset)
{
    const ExcludedAtClosing source;
    const struct {
        const char *what;
        int dataType;
        int taxDefUh;
        const ITaxZeiKbnSource *source;
        int outputZeiKbn;
    } cases[] = {
        {"corporation, tax included", 1, 0, nullptr, 0},
        {"medical corporation, excluded at closing", 3, 0, &source, 1},
        {"corporation, tax excluded", 1, 1, &source, 1},
    };
    // Data types 1 and 3 both use the corporation's record. Without a source the output code
    // equals the company setting; with one, setting 0 becomes output 1 in the second case, and
    // setting 1 stays 1 in the third.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TACCINF acc;
        acc.DATATYPE = c.dataType;
        acc.TAXDEFUH = c.taxDefUh;
        const auto ctx = clearedContext(acc, c.source);

        TKanpuMeisai_Hojin expected;
        expected.ZeiKbn = c.taxDefUh;
        expected.SyukeiZeiKbn = c.taxDefUh;
        // Only this code comes from the table separately, because the source changes it while the
        // aggregation code follows TAXDEFUH.
        expected.OutputZeiKbn = c.outputZeiKbn;
        expected.KanpuRiyuu01 = 1;
        // Asset lines keep only their registration number.
        expected.KazeiSisanMeisai[1].TorokuNo = QStringLiteral("T1");
        expected.KoteiSisanMeisai[10].TorokuNo = QStringLiteral("T10");
        expected.TanaSisanMeisai[5].TorokuNo = QStringLiteral("T5");
        // Comparing the whole record also proves that the export lines, bank details, purchase
        // tables and texts from dirty are gone.
        EXPECT_TRUE(ctx->KanpuMeisai_Hojin == expected);
        // The individual's record is not touched.
        EXPECT_EQ(ctx->KanpuMeisai_Kojin.ZeiKbn, 7);
        EXPECT_EQ(ctx->KanpuMeisai_Kojin.SiireMeisaiGokei, cur("3"));
        EXPECT_EQ(ctx->KanpuMeisai_Kojin.KazeiSisanMeisai[5].Simei, QStringLiteral("売主"));
    }
}

TEST(ClearFuhyoRecsTest, IndividualGetsTheEraYearOfThePeriodEnd)
{
    const struct {
        TDateTime owari;
        int eraYear;
    } cases[] = {
        {TDateTime::encode(2025, 3, 31), 7},  // Reiwa 7
        {TDateTime::encode(2019, 4, 30), 31}, // Heisei 31
        {TDateTime::encode(2019, 5, 1), 1},   // Reiwa 1
    };
    // The year is counted within the era valid on the last day of the period: 2025 - 2018 = 7 for
    // Reiwa, 2019 - 1988 = 31 for Heisei. The last two cases lie one day apart, on either side of
    // the change.
    for (const auto &c : cases) {
        TACCINF acc;
        acc.DATATYPE = 2;
        acc.TAXDEFUH = 1;
        auto ctx = std::make_unique<TTaxRunContext>(acc);
        dirty(*ctx);
        // The period end must be set after dirty, which writes its own date, and before the clear,
        // which reads it. That is why clearedContext is not used here.
        ctx->TaxPar.OWARI = c.owari;
        ClearFuhyoRecs(*ctx);

        TKanpuMeisai_Kojin expected;
        // With no source given, all three codes take TAXDEFUH.
        expected.ZeiKbn = expected.SyukeiZeiKbn = expected.OutputZeiKbn = 1;
        expected.KanpuRiyuu01 = 1;
        expected.KazeiSisanMeisai[5].TorokuNo = QStringLiteral("K5");
        expected.TokusyuJijyo_ee = c.eraYear;
        EXPECT_TRUE(ctx->KanpuMeisai_Kojin == expected) << c.eraYear;
        EXPECT_EQ(ctx->KanpuMeisai_Kojin.TokusyuJijyo_ee, c.eraYear);
        // The corporation's record is not touched.
        EXPECT_EQ(ctx->KanpuMeisai_Hojin.ZeiKbn, 7);
        EXPECT_EQ(ctx->KanpuMeisai_Hojin.SiireMeisaiZeigaku, cur("3"));
    }
}

TEST(ClearFuhyoRecsTest, OtherDataTypesLeaveBothRefundRecords)
{
    TACCINF acc;
    acc.DATATYPE = 0;
    const auto ctx = clearedContext(acc);
    // Data type 0 selects neither record, so both keep the mark 7 and not even the presets are
    // written.
    EXPECT_EQ(ctx->KanpuMeisai_Hojin.ZeiKbn, 7);
    EXPECT_EQ(ctx->KanpuMeisai_Kojin.ZeiKbn, 7);
}

TEST(ClearFuhyoRecsTest, TwoContextsDoNotShareFigures)
{
    TACCINF acc;
    acc.DATATYPE = 1;
    // Only the second context is dirtied and only the first is cleared. If records were shared,
    // the marks 1 and 999 would be lost.
    TTaxRunContext first(acc);
    auto second = std::make_unique<TTaxRunContext>(acc);
    dirty(*second);
    ClearFuhyoRecs(first);
    EXPECT_EQ(second->Fuhyou1._10, cur("1"));
    EXPECT_EQ(second->Fuhyou22._19a, cur("999"));
    // The settings, in contrast, are the same object: both contexts point to the caller's acc.
    EXPECT_EQ(&first.accInf(), &second->accInf());
}
