#include "TaxFormsTestSupport.h"

#include "taxforms/GensokuKeisan_R011001.h"
#include "taxforms/KaniKeisan_R011001.h"

namespace {

class Fuhyo6Test : public TaxFormsTest {
protected:
    const TFuhyou6_R051001 &f6(int c) { return ctx->Fuhyou6_R051001[c]; }
};

struct Fuhyo6Case {
    const char *name;
    std::int64_t salesTax;     // booked tax of taxable sales, 10 %
    std::int64_t returnsTax;   // booked tax of sales returns
    std::int64_t badDebtTax;   // booked tax of bad debts
    std::int64_t collectedTax; // booked tax of collected bad debts
    // Attached form 6, total column.
    std::int64_t base;         // line 6
    std::int64_t deduction;    // line 7
    std::int64_t net;          // line 6 - 7 - 8
    // The return.
    std::int64_t line3, line4, line5, line6, line7, line8, line9;
    std::int64_t line17, line18, line19, line20, line26;
    std::int64_t localBase;    // per-rate summary, total and 10 % elements
};

// The national tax of booked tax is 7.8 / 10 of it.
TEST_F(Fuhyo6Test, TwoTenthsRuleReturn)
{
    const Fuhyo6Case cases[] = {
        // 78,000 of sales tax, 62,400 deducted.
        {"tax due", 100000, 0, 0, 0, 78000, 62400, 15600, 0, 62400, 0, 0, 62400, 0, 15600, 0, 15600, 0, 4400, 20000,
         15600},
        // 1,284 x 0.78 = 1,001.52: a base of 1,001 gives 800.
        {"eighty percent cut to yen", 1284, 0, 0, 0, 1001, 800, 201, 0, 800, 0, 0, 800, 0, 200, 0, 200, 0, 0, 200, 200},
        // 79,135 x 0.78 = 61,725.3; 61,725 - 49,380 = 12,345.
        {"net in hundreds", 79135, 0, 0, 0, 61725, 49380, 12345, 0, 49380, 0, 0, 49380, 0, 12300, 0, 12300, 0, 3400,
         15700, 12300},
        // Collected bad debts add to the base: 7,800 + 780.
        {"collected bad debts", 10000, 0, 0, 1000, 8580, 6864, 1716, 780, 6864, 0, 0, 6864, 0, 1700, 0, 1700, 0, 400,
         2100, 1700},
        // Returns of 15,600 above 7,800 of sales tax: the base floors at 0,
        // yet the return refunds the 7,800 (and 2,200 of local tax).
        {"returns above the sales tax", 10000, 20000, 0, 0, 0, 0, 0, 0, 0, 15600, 0, 15600, 7800, 0, 7800, 0, 2200, 0,
         -10000, -7800},
        // With bad debts too: 15,600 + 780 - 7,800.
        {"returns and bad debts", 10000, 20000, 1000, 0, 0, 0, -780, 0, 0, 15600, 780, 16380, 8580, 0, 8580, 0, 2420,
         0, -11000, -8580},
    };
    for (int kaze : {0, 1}) {
        for (const Fuhyo6Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (kaze == 0 ? " (general)" : " (simplified)"));
            Reset();
            tp().KAZE = kaze;
            tp().ZeigakuKoujyo2WariTokurei = 1;
            tp().KIJUNURI = yen(4000000);
            nuk(Col10, 112, c.salesTax * 10);
            tax(Col10, 112, c.salesTax);
            tax(Col10, 312, c.returnsTax);
            tax(Col10, 410, c.badDebtTax);
            tax(Col10, 210, c.collectedTax);

            if (kaze == 0)
                KeisanGensoku_R011001(*ctx);
            else
                KeisanKani_R011001(*ctx);

            ASSERT_EQ(tp().TeisyutuFuhyo, 4);
            EXPECT_EQ(f6(-1)._KoujyoKisoSyohizeigaku, yen(c.base));
            EXPECT_EQ(f6(-1)._TokubetuKoujyoZeigaku, yen(c.deduction));
            EXPECT_EQ(f6(-1)._SasihikiZeigaku, yen(c.net));
            EXPECT_EQ(f6(4)._TokubetuKoujyoZeigaku, yen(c.deduction));
            EXPECT_EQ(sin()._Syohizeigaku, yen(c.salesTax * 78 / 100));
            EXPECT_EQ(sin()._KoujyoKadaiChouseiZeigaku, yen(c.line3));
            EXPECT_EQ(sin()._KoujyoTaisyouSiireZeigaku, yen(c.line4));
            EXPECT_EQ(sin()._HenkanTouTaikaZeigaku, yen(c.line5));
            EXPECT_EQ(sin()._KasidaoreZeigaku, yen(c.line6));
            EXPECT_EQ(sin()._KoujyoZeigakuSyoukei, yen(c.line7));
            EXPECT_EQ(sin()._KoujyoHusokuKanpuZeigaku, yen(c.line8));
            EXPECT_EQ(sin()._SasihikiZeigaku, yen(c.line9));
            EXPECT_EQ(sin()._TihouKoujyoHusokuKanpuZeigaku, yen(c.line17));
            EXPECT_EQ(sin()._TihouSasihikiZeigaku, yen(c.line18));
            EXPECT_EQ(sin()._JyoutoWariKanpugaku, yen(c.line19));
            EXPECT_EQ(sin()._JyoutoWariNouzeigaku, yen(c.line20));
            EXPECT_EQ(sin()._GoukeiZeigaku, yen(c.line26));
            EXPECT_EQ(ctx->FuhyouSyuukei_R011001._TihouSyohizeigaku[-1], yen(c.localBase));
            EXPECT_EQ(ctx->FuhyouSyuukei_R011001._TihouSyohizeigaku[4], yen(c.localBase));
            EXPECT_EQ(ctx->FuhyouSyuukei_R011001._TihouSyohizeigaku[3], yen(0));
            EXPECT_FALSE(sin()._TokuteiKazeiSiireAri);
            EXPECT_EQ(sin()._KazeiSisanTaikagaku, yen(0));
            // The simplified return keeps the base period's sales.
            EXPECT_EQ(sin()._SisanJyoutoTaikagaku, kaze == 1 ? yen(4000000) : yen(0));
        }
    }
}

} // namespace
