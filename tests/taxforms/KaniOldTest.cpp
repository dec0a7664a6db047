#include "TaxFormsTestSupport.h"

#include "taxforms/KaniKeisan.h"

namespace {

class KaniOldTest : public TaxFormsTest {
protected:
    KaniOldTest() { ResetTo0(); }
    void ResetTo0()
    {
        Reset();
        tp().SinkokuYousikiKbn = 0;
        tp().KAZE = 1;
    }
    TFUHYOU4 &f4() { return ctx->Fuhyou4; }
    TFUHYOU5 &f5() { return ctx->Fuhyou5; }
    // Net 5 % sales of a business type with their booked tax.
    void sale(int type, std::int64_t net, std::int64_t booked)
    {
        nuk(Col5, 110 + type, net);
        tax(Col5, 110 + type, booked);
    }
};

TEST_F(KaniOldTest, OneBusinessTypeTakesItsDeemedRate)
{
    kom(Col5, 111, 1050000); // 1,000,000 net, 40,000 national tax
    KeisanKani(*ctx);

    EXPECT_EQ(f4()._KazeiHyoujungakuB, yen(1000000));
    EXPECT_EQ(f4()._SyohizeigakuB, yen(40000));
    EXPECT_EQ(f5()._SengyoJigyoKbn, yen(1));
    EXPECT_EQ(f5()._05, yen(36000)); // 40,000 x 90 %
    EXPECT_EQ(f5()._05b, yen(36000));
    EXPECT_EQ(f5()._07, yen(0));
    EXPECT_EQ(f5()._13b, yen(0));
    EXPECT_EQ(f4()._04, yen(36000));
    EXPECT_EQ(sin()._KoujyoTaisyouSiireZeigaku, yen(36000));
    EXPECT_EQ(sin()._SasihikiZeigaku, yen(4000));
    EXPECT_EQ(sin()._TihouSasihikiZeigaku, yen(4000));
    EXPECT_EQ(sin()._JyoutoWariNouzeigaku, yen(1000));
    EXPECT_EQ(sin()._GoukeiZeigaku, yen(5000));
    // The table is filled before the lines are cleared.
    EXPECT_EQ(sin()._JigyoKubunUriage1, yen(1000));
    EXPECT_EQ(sin()._JigyoKubunWariai1, yen(100));
    EXPECT_EQ(sin()._JigyoKubunUriageGokei, yen(1000));
    EXPECT_EQ(sin()._KazeiSisanTaikagaku, yen(1000000));
}

TEST_F(KaniOldTest, ExportsCountInTaxableSalesHoweverBooked)
{
    kom(Col5, 111, 1050000); // 1,000,000 net
    nuk(Col5, 120, 3000);    // exports of a tax-excluded book
    kom(Col3, 150, 2000);    // non-taxable exports of a tax-included book
    nuk(Col3, 350, 500);     // ... less a return
    KeisanKani(*ctx);
    EXPECT_EQ(sin()._KazeiSisanTaikagaku, yen(1004500));
}

struct OldChoiceCase {
    const char *name;
    std::int64_t net1, net2, net3;
    std::int64_t rate2Permille; // deemed rate of type 2
    std::int64_t line18, line19, line20, line30;
    int chosen;
    bool tokurei;
};

TEST_F(KaniOldTest, SpecialRulesAtSeventyFivePercentAndTheChoice)
{
    // Booked tax 2,000 / 1,750 / 1,250: national 1,600 / 1,400 / 1,000 of 4,000.
    const OldChoiceCase cases[] = {
        // 1,440 + 1,120 + 700; types 1 and 2 make exactly 75 %: 1,440 + 2,400 x 0.8.
        {"pair at exactly 75 %", 40000, 35000, 25000, 800, 3260, 0, 3360, 3360, 20, true},
        {"pair at 74.999 %", 40000, 34999, 25001, 800, 3260, 0, 0, 3260, 18, false},
        // Type 1 alone 75 %: 4,000 x 0.9.
        {"one type at exactly 75 %", 75000, 25000, 0, 800, 3260, 3600, 3360, 3600, 19, true},
        // Rates 0.9 and 0.9: 1,440 + 1,260 + 700 = 3,400 against 1,440 + 2,400 x 0.9.
        {"pair wins over the general line", 40000, 35000, 25000, 900, 3400, 0, 3600, 3600, 20, true},
    };
    for (const OldChoiceCase &c : cases) {
        SCOPED_TRACE(c.name);
        ResetTo0();
        tp().SIR_RATE2 = Currency::fromRaw(c.rate2Permille * 10);
        sale(1, c.net1, 2000);
        sale(2, c.net2, 1750);
        sale(3, c.net3, 1250);
        KeisanKani(*ctx);
        EXPECT_EQ(f5()._JigyoSyuruiKbn, yen(2));
        EXPECT_EQ(f5()._12, yen(4000));
        EXPECT_EQ(f5()._18, yen(c.line18));
        EXPECT_EQ(f5()._19, yen(c.line19));
        EXPECT_EQ(f5()._20, yen(c.line20));
        EXPECT_EQ(f5()._30, yen(c.line30));
        EXPECT_EQ(f5()._KeisanSikiNo, yen(c.chosen));
        EXPECT_EQ(f5()._30b, yen(c.line30)); // everything is in the 5 % column
        EXPECT_EQ(tp().TOKUREI, c.tokurei);
        EXPECT_EQ(tp().KANKEISAN, c.tokurei ? 1 : 0);
        EXPECT_EQ(f4()._04, yen(c.line30));
        EXPECT_EQ(sin()._KoujyoTaisyouSiireZeigaku, yen(c.line30));
    }
}

TEST_F(KaniOldTest, TiesKeepTheEarlierLine)
{
    // Types 1 and 2 both at 80 %: lines 18, 19 and 20 are all 3,200.
    tp().SIR_RATE1 = dec("0.8");
    sale(1, 80000, 4000);
    sale(2, 20000, 1000);
    KeisanKani(*ctx);
    EXPECT_EQ(f5()._18, yen(3200));
    EXPECT_EQ(f5()._19, yen(3200));
    EXPECT_EQ(f5()._20, yen(3200));
    EXPECT_EQ(f5()._KeisanSikiNo, yen(18));
    EXPECT_FALSE(tp().TOKUREI);
}

TEST_F(KaniOldTest, NoTaxByTypeAndNoSalesInLineSix)
{
    // Two types without tax: nothing to deem from.
    nuk(Col5, 111, 1000);
    nuk(Col5, 112, 1000);
    KeisanKani(*ctx);
    EXPECT_EQ(f5()._12, yen(0));
    EXPECT_EQ(f5()._18, yen(0));
    EXPECT_EQ(f5()._30, yen(0));
    EXPECT_EQ(f4()._04, yen(0));

    // Types 1 and 2 sell 1,000 each, type 3 returns 2,000: line 6 is 0 while
    // line 12 is 80. No type or pair reaches 75 % of nothing.
    ResetTo0();
    sale(1, 1000, 50);
    sale(2, 1000, 50);
    nuk(Col5, 313, 2000);
    KeisanKani(*ctx);
    EXPECT_EQ(f5()._06, yen(0));
    EXPECT_EQ(f5()._12, yen(80));
    EXPECT_EQ(f5()._18, yen(68)); // 36 + 32
    for (Currency TFUHYOU5::*line : {&TFUHYOU5::_19, &TFUHYOU5::_20, &TFUHYOU5::_21, &TFUHYOU5::_29,
                                     &TFUHYOU5::_19b, &TFUHYOU5::_20b})
        EXPECT_EQ(f5().*line, yen(0));
    EXPECT_EQ(f5()._30, yen(68));
    EXPECT_EQ(sin()._JigyoKubunWariai1, yen(0));
}

TEST_F(KaniOldTest, SimplifiedProcedureAllowedAndRefused)
{
    // General-code sales raise line 4 to 4,400 against 4,000 of tax by type,
    // so the scaled lines are 10 % above the plain ones.
    auto book = [&](bool collected) {
        ResetTo0();
        tp().IsKanbenKeisanKbn = 1;
        sale(1, 40000, 2000);
        sale(2, 35000, 1750);
        sale(3, 25000, 1250);
        nuk(Col5, 110, 10000);
        tax(Col5, 110, 500);
        if (collected)
            tax(Col5, 210, 100); // 80 of national tax on a collected bad debt
        KeisanKani(*ctx);
    };

    book(false);
    EXPECT_EQ(tp().KanbenKeisanKbn, 1);
    EXPECT_EQ(f5()._04, yen(4400));
    EXPECT_EQ(f5()._18, yen(3260));
    EXPECT_EQ(f5()._20, yen(3360));
    EXPECT_EQ(f5()._30, yen(3360));
    EXPECT_EQ(f4()._04, yen(3360));

    book(true);
    EXPECT_EQ(tp().KanbenKeisanKbn, 0);
    EXPECT_EQ(f5()._04, yen(4480));
    EXPECT_EQ(f5()._18, yen(3651)); // 3,260 x 4,480 / 4,000 = 3,651.2
    EXPECT_EQ(f5()._20, yen(3763)); // 3,360 x 1.12
    EXPECT_EQ(f4()._04, yen(3763));
}

TEST_F(KaniOldTest, NetTaxOfTheReturn)
{
    // 3 % sales with booked tax 12,345 and no deduction (one type, rate 0).
    tp().SIR_RATE1 = Currency();
    nuk(Col3, 111, 100000);
    tax(Col3, 111, 12345);
    KeisanKani(*ctx);
    EXPECT_EQ(f4()._10, yen(12345));
    EXPECT_EQ(sin()._SasihikiZeigaku, yen(12300));
    EXPECT_EQ(sin()._TihouSasihikiZeigaku, yen(0)); // the 3 % part has no local tax
    EXPECT_EQ(sin()._Syohizeigaku3, yen(12345));

    ResetTo0();
    tp().SIR_RATE1 = Currency();
    tp().SINKOKU_KUB = 1;
    nuk(Col3, 111, 100000);
    tax(Col3, 111, 1000);
    nuk(Col3, 311, 100000);
    tax(Col3, 311, 13345); // returns 12,345 above the sales tax
    KeisanKani(*ctx);
    EXPECT_EQ(sin()._KoujyoHusokuKanpuZeigaku, yen(12345));
    EXPECT_EQ(sin()._SasihikiZeigaku, yen(0));
    EXPECT_EQ(sin()._GoukeiZeigaku, yen(0)); // interim return
}

} // namespace
