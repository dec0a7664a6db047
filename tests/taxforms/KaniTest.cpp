#include "TaxFormsTestSupport.h"

#include "taxforms/Fuhyo5_R011001.h"
#include "taxforms/KaniKeisan_R011001.h"

#include <array>
#include <utility>
#include <vector>

namespace {

class KaniTest : public TaxFormsTest {
protected:
    KaniTest() { tp().KAZE = 1; }

    const TFuhyou5_H260401 &f5(int c) { return ctx->Fuhyou5_R011001[c]; }
    const TFuhyou4_H260401 &f4(int c) { return ctx->Fuhyou4_R011001[c]; }

    // Tax-included sales at 10 % of a business type with the given net amount.
    void sales(int type, std::int64_t net) { kom(Col10, 110 + type, net * 11 / 10); }

    std::array<Currency, 6> salesLines()
    {
        const TSinkokusyo &s = sin();
        return {s._JigyoKubunUriage1, s._JigyoKubunUriage2, s._JigyoKubunUriage3,
                s._JigyoKubunUriage4, s._JigyoKubunUriage5, s._JigyoKubunUriage6};
    }
    std::array<Currency, 6> shareLines()
    {
        const TSinkokusyo &s = sin();
        return {s._JigyoKubunWariai1, s._JigyoKubunWariai2, s._JigyoKubunWariai3,
                s._JigyoKubunWariai4, s._JigyoKubunWariai5, s._JigyoKubunWariai6};
    }
};

std::array<Currency, 6> amounts(std::array<std::int64_t, 6> units)
{
    std::array<Currency, 6> r;
    for (std::size_t i = 0; i < 6; ++i)
        r[i] = yen(units[i]);
    return r;
}

std::array<Currency, 6> shares(std::array<const char *, 6> texts)
{
    std::array<Currency, 6> r;
    for (std::size_t i = 0; i < 6; ++i)
        r[i] = dec(texts[i]);
    return r;
}

struct ChoiceCase {
    const char *name;
    std::vector<std::pair<int, std::int64_t>> sales; // business type, net sales at 10 %
    int onlyType;
    std::int64_t general;   // field 40 of the total
    std::int64_t oneType;   // field 41
    int type75;             // field 60
    std::int64_t pair12;
    std::int64_t pair13;
    std::int64_t chosen;    // field 57
    bool tokurei;
    int syurui;
    std::int64_t deduction; // attached form 4, line 4
    std::array<std::int64_t, 6> salesThousands;
    std::array<const char *, 6> shareTexts;
    std::int64_t totalThousands;
};

// Deemed rates 90, 80, 70, 60, 50, 40 %; every case has 1,000,000 yen of net
// sales and so 78,000 yen of tax on the taxable base.
TEST_F(KaniTest, ChoiceAmongTheGeneralFormulaAndTheSeventyFivePercentRules)
{
    const ChoiceCase cases[] = {
        {"no sales", {}, 0, 0, 0, 0, 0, 0, 0, false, 0, 0, {0, 0, 0, 0, 0, 0}, {"0", "0", "0", "0", "0", "0"}, 0},
        // 78,000 x 70 %.
        {"one business type", {{3, 1000000}}, 3, 0, 0, 0, 0, 0, 0, false, 0, 54600,
         {0, 0, 1000, 0, 0, 0}, {"0", "0", "100", "0", "0", "0"}, 1000},
        // General: 62,400 x 0.9 + 15,600 x 0.8 = 68,640; type 1 at 80 %: 78,000 x 0.9.
        // With two types the pair amounts take part and are then cleared.
        {"two types, one of 75 % or more", {{1, 800000}, {2, 200000}}, 0, 68640, 70200, 1, 0, 0, 70200, true, 1,
         70200, {800, 200, 0, 0, 0, 0}, {"80", "20", "0", "0", "0", "0"}, 1000},
        // General 54,600 x 0.9 + 23,400 x 0.5 = 60,840 equals pair 15: the tie keeps the general formula.
        {"two types below 75 %, a tie", {{1, 700000}, {5, 300000}}, 0, 60840, 0, 0, 0, 0, 60840, false, 0, 60840,
         {700, 0, 0, 0, 300, 0}, {"70", "0", "0", "0", "30", "0"}, 1000},
        // Taxes 59,280 / 10,920 / 7,800. Pair 12: 53,352 + 18,720 x 0.8; pair 13: 53,352 + 18,720 x 0.7.
        {"three types, one-type winner", {{1, 760000}, {2, 140000}, {3, 100000}}, 0, 67548, 70200, 1, 68328, 66456,
         70200, true, 1, 70200, {760, 140, 100, 0, 0, 0}, {"76", "14", "10", "0", "0", "0"}, 1000},
        // Taxes 39,000 / 23,400 / 15,600. Pair 12 (80 %): 35,100 + 39,000 x 0.8.
        {"three types, pair winner", {{1, 500000}, {2, 300000}, {5, 200000}}, 0, 61620, 0, 0, 66300, 0, 66300, true,
         2, 66300, {500, 300, 0, 0, 200, 0}, {"50", "30", "0", "0", "20", "0"}, 1000},
        // Exactly 75.0 % qualifies for the one-type rule.
        {"exactly 75 %", {{1, 750000}, {4, 250000}}, 0, 64350, 70200, 1, 0, 0, 70200, true, 1, 70200,
         {750, 0, 0, 250, 0, 0}, {"75", "0", "0", "25", "0", "0"}, 1000},
        // 74.96 % is cut to 74.9 % and does not.
        {"74.96 %", {{1, 749600}, {4, 250400}}, 0, 64339, 0, 0, 0, 0, 64339, false, 0, 64339,
         {750, 0, 0, 250, 0, 0}, {"74.9", "0", "0", "25", "0", "0"}, 1000},
    };
    for (const ChoiceCase &c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        tp().KAZE = 1;
        for (const auto &[type, net] : c.sales)
            sales(type, net);

        KeisanKani_R011001(*ctx);

        const TFuhyou5_H260401 &total = f5(-1);
        EXPECT_EQ(total._SengyoJigyoKbn, c.onlyType);
        EXPECT_EQ(total._GensokuKoujyoZeigaku, yen(c.general));
        EXPECT_EQ(total._Tokurei1KoujyoZeigaku, yen(c.oneType));
        EXPECT_EQ(total._Tokurei75JigyoKbn, c.type75);
        EXPECT_EQ(total._Tokurei2KoujyoZeigaku12, yen(c.pair12));
        EXPECT_EQ(total._Tokurei2KoujyoZeigaku13, yen(c.pair13));
        EXPECT_EQ(total._SentakuKoujyoZeigaku, yen(c.chosen));
        EXPECT_EQ(f5(4)._SentakuKoujyoZeigaku, yen(c.chosen));
        EXPECT_EQ(tp().TOKUREI, c.tokurei);
        EXPECT_EQ(tp().TokureiSyurui, c.syurui);
        EXPECT_EQ(f4(-1)._KoujyoTaisyouSiireZeigaku, yen(c.deduction));
        EXPECT_EQ(f4(4)._KoujyoTaisyouSiireZeigaku, yen(c.deduction));
        EXPECT_EQ(sin()._KoujyoTaisyouSiireZeigaku, yen(c.deduction));
        EXPECT_EQ(salesLines(), amounts(c.salesThousands));
        EXPECT_EQ(shareLines(), shares(c.shareTexts));
        EXPECT_EQ(sin()._JigyoKubunUriageGokei, yen(c.totalThousands));
    }
}

// Pair 12 reaches 74.99998 % together: a share rounded to four decimals
// would pass (75.0000), the exact share does not. Pair 13 holds 99.99998 %.
TEST_F(KaniTest, PairShareJustBelowSeventyFivePercentDoesNotQualify)
{
    nuk(Col10, 111, 3749998);
    tax(Col10, 111, 374999);
    nuk(Col10, 112, 1);
    nuk(Col10, 113, 1250001);
    tax(Col10, 113, 125000);
    for (int kanben : {0, 1}) {
        SCOPED_TRACE(kanben);
        tp().IsKanbenKeisanKbn = kanben;
        KeisanKani_R011001(*ctx);
        EXPECT_EQ(f5(-2)._UriageWariai1, dec("74.9"));
        EXPECT_EQ(f5(-1)._Tokurei1KoujyoZeigaku, yen(0));
        EXPECT_EQ(f5(4)._Tokurei2KoujyoZeigaku12, yen(0));
        EXPECT_EQ(f5(-1)._Tokurei2KoujyoZeigaku12, yen(0));
        EXPECT_GT(f5(4)._Tokurei2KoujyoZeigaku13, yen(0));
    }
}

TEST_F(KaniTest, ReturnsAboveATypesSalesMakeTheTotalUseItsOwnFormulas)
{
    sales(1, 1000000);                // tax 78,000
    sales(2, 100000);                 // tax 7,800
    kom(Col10, 312, 220000);          // returns 200,000 net, 15,600 tax
    KeisanKani_R011001(*ctx);

    EXPECT_EQ(f5(4)._KazeiUriage2, yen(-100000));
    EXPECT_EQ(f5(4)._UriageZeigakuMae2, yen(-7800));
    EXPECT_EQ(f5(4)._UriageZeigaku2, yen(0));
    EXPECT_FALSE(f5(4)._KanbenKeisan);
    EXPECT_EQ(tp().KaniFuhyoGokeiKeisanKbnA, 1);
    EXPECT_EQ(f5(-1)._KazeiUriage2, yen(0));
    EXPECT_EQ(f5(-1)._KazeiUriageGokei, yen(900000));
    EXPECT_EQ(f5(-1)._UriageWariai1, dec("100")); // 1,000,000 of 900,000, capped
    // Base tax 85,800 - 15,600 = 70,200; general formula 70,200 x 70,200 / 78,000.
    EXPECT_EQ(f5(-1)._KoujyoKisoSyohizeigaku, yen(70200));
    EXPECT_EQ(f5(-1)._GensokuKoujyoZeigaku, yen(63180));
    EXPECT_EQ(f5(-1)._Tokurei1KoujyoZeigaku, yen(63180));
    EXPECT_FALSE(tp().TOKUREI); // equal sums keep the general formula
    EXPECT_EQ(f4(-1)._KoujyoTaisyouSiireZeigaku, yen(63180));
    // 85,800 - (63,180 + 15,600) = 7,020, in hundreds.
    EXPECT_EQ(sin()._SasihikiZeigaku, yen(7000));
    EXPECT_EQ(sin()._JigyoKubunUriage1, yen(1000));
    EXPECT_EQ(sin()._JigyoKubunUriage2, yen(0));
}

TEST_F(KaniTest, SimplifiedFormulaDropsTheBaseTaxFactorWhereAllowed)
{
    // Sales returns in the 10 % column make the base tax 78,000 - 7,800.
    sales(1, 800000);
    sales(2, 200000);
    kom(Col10, 311, 110000); // 100,000 net returns of type 1, 7,800 tax
    for (int kanben : {0, 1}) {
        SCOPED_TRACE(kanben);
        tp().IsKanbenKeisanKbn = kanben;
        KeisanKani_R011001(*ctx);
        // Type taxes 62,400 - 7,800 = 54,600 and 15,600: 49,140 + 12,480 = 61,620.
        // With the factor: 70,200 x 61,620 / 70,200.
        EXPECT_EQ(f5(4)._GensokuKoujyoZeigaku, yen(61620));
        EXPECT_EQ(tp().KanbenKeisanKbn, kanben);
    }
}

TEST_F(KaniTest, OnlyNewRatesSettleTheTotalAndRefundsFillTheLocalLines)
{
    tp().KIJUNURI = yen(12345678);
    sales(3, 1000000); // tax 78,000, deduction 54,600
    KeisanKani_R011001(*ctx);
    EXPECT_EQ(f4(-1)._SasihikiZeigaku, yen(23400));
    EXPECT_EQ(f4(4)._SasihikiZeigaku, yen(23400));
    EXPECT_EQ(f4(4)._JyoutoWariNouzeigaku, yen(6600)); // 23,400 x 22 / 78
    EXPECT_EQ(f4(3)._SasihikiZeigaku, yen(0));
    EXPECT_EQ(sin()._SasihikiZeigaku, yen(23400));
    EXPECT_EQ(sin()._JyoutoWariNouzeigaku, yen(6600));
    EXPECT_EQ(sin()._KazeiSisanTaikagaku, yen(1000000));
    EXPECT_EQ(sin()._SisanJyoutoTaikagaku, yen(12345678));
    EXPECT_EQ(tp().KeikaSotiKbn, 4);

    // A refund of old-rate tax: bad debts at 8 % above its sales tax.
    Reset();
    tp().KAZE = 1;
    sales(3, 1000000);
    kom(Col8, 113, 108000);  // 100,000 net at 8 %: 6,300 tax, 4,410 deduction
    kom(Col8, 410, 216000);  // bad debts: 12,600 tax
    KeisanKani_R011001(*ctx);
    // 8 % column: 4,410 + 12,600 - 6,300 = 10,710 refund; 10 % column 23,400 due.
    EXPECT_EQ(f4(2)._KoujyoHusokuKanpuZeigaku, yen(10710));
    EXPECT_EQ(f4(2)._JyoutoWariKanpugaku, yen(2890)); // 10,710 x 17 / 63
    EXPECT_EQ(f4(-1)._GoukeiSasihikiZeigaku, yen(12690));
    EXPECT_EQ(sin()._SasihikiZeigaku, yen(12600));
    EXPECT_EQ(sin()._TihouSasihikiZeigaku, yen(12600));
    EXPECT_EQ(sin()._TihouSyohizeigaku63, yen(10710));
    EXPECT_EQ(sin()._TihouSyohizeigaku4, yen(0));
    EXPECT_EQ(tp().KeikaSotiKbn, -1);
}

TEST_F(KaniTest, TwoTenthsRuleWithOldRatesRecomputesWithEightyPercent)
{
    tp().ZeigakuKoujyo2WariTokurei = 1;
    tp().SIR_RATE2 = dec("0.5"); // replaced by the rule's 80 %
    sales(2, 1000000);           // 78,000 tax at 7.8 %
    kom(Col8, 112, 108000);      // 100,000 net: 6,300 tax at 6.3 %
    sin()._JigyoKubunUriage2 = yen(999);
    KeisanKani_R011001(*ctx);

    EXPECT_EQ(tp().TeisyutuFuhyo, 2);
    EXPECT_EQ(tp().SIR_RATE2, dec("0.8"));
    EXPECT_EQ(f5(4)._SengyoKoujyoZeigaku, yen(62400));
    EXPECT_EQ(f5(2)._SengyoKoujyoZeigaku, yen(5040));
    EXPECT_EQ(f4(-1)._KoujyoTaisyouSiireZeigaku, yen(67440));
    // 8 %: 1,260 net tax, 340 local; 10 %: 15,600 and 4,400.
    EXPECT_EQ(sin()._SasihikiZeigaku, yen(16800));
    EXPECT_EQ(sin()._TihouSasihikiZeigaku, yen(16800));
    EXPECT_EQ(sin()._JyoutoWariNouzeigaku, yen(4700));
    // The rule's return shows no taxable sales and no business-type table.
    EXPECT_EQ(sin()._KazeiSisanTaikagaku, yen(0));
    EXPECT_EQ(sin()._JigyoKubunUriage2, yen(0));
    EXPECT_EQ(sin()._JigyoKubunWariai2, yen(0));
}

// A tax on collected bad debts in a rate column fails the simplified-formula
// test for that column and the working column: the general formula keeps the
// base-tax factor even where the simplified formula is allowed.
TEST_F(KaniTest, CollectedBadDebtsKeepTheBaseTaxFactor)
{
    struct Case {
        const char *name;
        std::int64_t badDebtsGross; // code 210 in the 10 % column
        std::int64_t general;       // field 40 of the 10 % column
        int kanbenUsed;
    };
    const Case cases[] = {
        // Type taxes 62,400 and 15,600: 56,160 + 12,480 with no factor.
        {"no bad debts", 0, 68640, 1},
        // 22,001 x 7.8 / 110 = 1,560: base tax 79,560; 79,560 x 68,640 / 78,000.
        {"collected bad debts", 22001, 70012, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        tp().KAZE = 1;
        tp().IsKanbenKeisanKbn = 1;
        sales(1, 800000);
        sales(2, 200000);
        if (c.badDebtsGross)
            kom(Col10, 210, c.badDebtsGross);
        KeisanKani_R011001(*ctx);
        EXPECT_EQ(f5(4)._KasidaoreKaisyuSyohizeigaku, yen(c.badDebtsGross ? 1560 : 0));
        EXPECT_EQ(f5(4)._KanbenKeisan, c.kanbenUsed == 1);
        EXPECT_EQ(f5(-2)._KanbenKeisan, c.kanbenUsed == 1);
        EXPECT_EQ(f5(4)._GensokuKoujyoZeigaku, yen(c.general));
        EXPECT_EQ(f5(-1)._GensokuKoujyoZeigaku, yen(c.general));
        EXPECT_EQ(tp().KanbenKeisanKbn, c.kanbenUsed);
    }
}

// The call for the old-rate subtotal alone computes columns 0 to 2 and the
// subtotal, and leaves the total, the new-rate columns, attached form 4, the
// declaration and the choice of the method as they were.
TEST_F(KaniTest, ACallForTheOldRateSubtotalTouchesNothingElse)
{
    // 8 % sales: types 1 and 2, national taxes 50,400 and 12,600.
    kom(Col8, 111, 864000);
    kom(Col8, 112, 216000);
    sales(3, 1000000);
    ctx->Fuhyou5_R011001[2]._KazeiHyojunSyohizeigaku = yen(63000);
    const Currency sentinel = yen(4242);
    for (int c = -3; c <= 4; ++c)
        ctx->Fuhyou4_R011001[c]._KoujyoTaisyouSiireZeigaku = sentinel;
    ctx->Fuhyou5_R011001[-1]._GensokuKoujyoZeigaku = sentinel;
    ctx->Fuhyou5_R011001[4]._GensokuKoujyoZeigaku = sentinel;
    sin()._JigyoKubunUriage1 = sentinel;
    sin()._JigyoKubunWariai1 = sentinel;

    EXPECT_TRUE(KeisanFuhyo5(*ctx, -3));

    // 45,360 + 10,080 by the general formula; type 1 holds 80 %: 63,000 x 90 %.
    EXPECT_EQ(f5(2)._UriageZeigaku1, yen(50400));
    EXPECT_EQ(f5(-3)._GensokuKoujyoZeigaku, yen(55440));
    EXPECT_EQ(f5(-3)._Tokurei1KoujyoZeigaku, yen(56700));
    EXPECT_EQ(f5(-3)._UriageWariai1, dec("80"));
    EXPECT_EQ(f5(-3)._SentakuKoujyoZeigaku, yen(0));
    EXPECT_FALSE(tp().TOKUREI);
    EXPECT_EQ(tp().TokureiSyurui, 0);
    // Columns 3 and 4 are not processed: the 10 % sales stay out.
    EXPECT_EQ(f5(4)._KazeiUriage3, yen(0));
    EXPECT_EQ(f5(4)._GensokuKoujyoZeigaku, sentinel);
    EXPECT_EQ(f5(-1)._GensokuKoujyoZeigaku, sentinel);
    for (int c = -3; c <= 4; ++c)
        EXPECT_EQ(f4(c)._KoujyoTaisyouSiireZeigaku, sentinel) << c;
    EXPECT_EQ(sin()._JigyoKubunUriage1, sentinel);
    EXPECT_EQ(sin()._JigyoKubunWariai1, sentinel);
}

// Hand-written mode takes the sales that stand in the columns and computes
// the taxes from them; the journal aggregates are not read.
TEST_F(KaniTest, HandWrittenModeTakesTheSalesThatStandInTheColumn)
{
    kom(Col10, 111, 2200000); // ignored in this mode
    tp().ST = QStringLiteral("手書");
    TFuhyou5_H260401 &col = ctx->Fuhyou5_R011001[4];
    col._KazeiHyojunSyohizeigaku = yen(117000);
    col._KazeiUriageGokei = yen(1500000);
    col._KazeiUriage1 = yen(1000000);
    col._KazeiUriage3 = yen(500000);

    KeisanFuhyo5(*ctx, -1);

    EXPECT_EQ(f5(4)._KazeiUriage1, yen(1000000));
    EXPECT_EQ(f5(4)._UriageZeigaku1, yen(78000)); // 1,000,000 x 7.8 %
    EXPECT_EQ(f5(4)._UriageZeigaku3, yen(39000));
    EXPECT_EQ(f5(-1)._UriageWariai1, dec("66.6"));
    EXPECT_EQ(f5(-1)._UriageWariai3, dec("33.3"));
    // 70,200 + 27,300 on a base tax of 117,000 = the taxes' total.
    EXPECT_EQ(f5(-1)._GensokuKoujyoZeigaku, yen(97500));
    EXPECT_EQ(f4(-1)._KoujyoTaisyouSiireZeigaku, yen(97500));
}

// The sales of all types are converted once from their summed gross
// amounts, so the total may differ by a few yen from the sum of the types;
// both stand as computed.
TEST_F(KaniTest, TotalSalesAreConvertedOnceNotSummedFromTheTypes)
{
    for (int type = 1; type <= 6; ++type)
        kom(Col10, 110 + type, 1000001);
    KeisanKani_R011001(*ctx);
    Currency sum;
    for (Currency type : {f5(4)._KazeiUriage1, f5(4)._KazeiUriage2, f5(4)._KazeiUriage3, f5(4)._KazeiUriage4,
                          f5(4)._KazeiUriage5, f5(4)._KazeiUriage6}) {
        EXPECT_EQ(type, yen(909091)); // 1,000,001 x 100 / 110, cut
        sum += type;
    }
    EXPECT_EQ(sum, yen(5454546));
    EXPECT_EQ(f5(4)._KazeiUriageGokei, yen(5454550)); // 6,000,006 x 100 / 110, cut
    EXPECT_EQ(f5(-1)._KazeiUriageGokei, yen(5454550));
}

// Shares are cut to one decimal each; what the cuts leave over is not
// handed to any type, so the shares may add up to less than 100.
TEST_F(KaniTest, SharesAreCutAndTheRemainderIsNotHandedOut)
{
    sales(1, 1000000);
    sales(2, 1000000);
    sales(3, 1000000);
    KeisanKani_R011001(*ctx);
    EXPECT_EQ(shareLines(), shares({"33.3", "33.3", "33.3", "0", "0", "0"}));
    EXPECT_EQ(f5(-1)._UriageWariai1 + f5(-1)._UriageWariai2 + f5(-1)._UriageWariai3, dec("99.9"));
    EXPECT_EQ(salesLines(), amounts({1000, 1000, 1000, 0, 0, 0}));
    EXPECT_EQ(sin()._JigyoKubunUriageGokei, yen(3000));
}

} // namespace
