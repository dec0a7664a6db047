/*
 * Books journal amounts per tax rate, runs the calculation for consumption tax by the general
 * method over the shared context, and compares the rate columns, the summary form and the
 * declaration with figures worked out by hand. The calculation writes its results into the same
 * context that holds its input, so every test books first, calculates next and only then reads.
 * Tests that walk a table of cases reset the context for each row and book again. The figures
 * follow the order of the calculation: tax per column, the settled national tax, the local tax
 * taken from it, and finally the declaration with its interim payments.
 */
#include "TaxFormsTestSupport.h"

#include "taxforms/GensokuKeisan_R011001.h"

namespace {

class GensokuTest : public TaxFormsTest {
protected:
    // The index picks a column: 2 is the old 8 % rate, 3 the reduced rate (6.24 % national), 4 the
    // 10 % rate (7.8 % national), -1 the total and -3 the old-rate subtotal.
    const TFuhyou1_H260401 &f1(int c) { return ctx->Fuhyou1_R011001[c]; }
    const TFuhyouSyuukei_R011001 &sum() { return ctx->FuhyouSyuukei_R011001; }

    // 10 %: 1,234,567 yen tax included (1,122,333 net); reduced 8 %: 540,000
    // (500,000 net); purchases with 23,400 and 6,240 yen of national tax.
    void bookNewRates()
    {
        // Code 110 books sales and 511 purchases, both tax included. The amount does not divide
        // evenly: 1,234,567 x 100 / 110 = 1,122,333.6, so the cut to whole yen is exercised too.
        kom(Col10, 110, 1234567);
        kom(ColK8, 110, 540000);
        kom(Col10, 511, 330000);
        kom(ColK8, 511, 108000);
    }
};

TEST_F(GensokuTest, OnlyNewRatesSettleOnTheTotalInWholeHundreds)
{
    bookNewRates();
    KeisanGensoku_R011001(*ctx);

    // Per column: taxable base to 1,000 yen, then 7.8 % and 6.24 %.
    EXPECT_EQ(f1(4)._KazeiSisanJyoutoTaikagaku, yen(1122333));
    EXPECT_EQ(f1(4)._KazeiHyoujungaku, yen(1122000));
    EXPECT_EQ(f1(4)._Syohizeigaku, yen(87516));
    EXPECT_EQ(f1(3)._KazeiHyoujungaku, yen(500000));
    EXPECT_EQ(f1(3)._Syohizeigaku, yen(31200));
    EXPECT_EQ(f1(4)._KoujyoTaisyouSiireZeigaku, yen(23400));
    EXPECT_EQ(f1(3)._KoujyoTaisyouSiireZeigaku, yen(6240));

    // The single columns lose lines 8 to 16; the total (89,076 yen net) is
    // settled in hundreds and copied to the 10 % column.
    const TFuhyou1_H260401 &total = f1(-1);
    EXPECT_EQ(total._Syohizeigaku, yen(118716));
    EXPECT_EQ(total._KoujyoZeigakuSyoukei, yen(29640));
    EXPECT_EQ(total._SasihikiZeigaku, yen(89000));
    EXPECT_EQ(total._TihouSasihikiZeigaku, yen(89000));
    EXPECT_EQ(total._JyoutoWariNouzeigaku, yen(25100)); // 89,000 x 22 / 78 = 25,102.56
    EXPECT_EQ(total._GoukeiSasihikiJyoutoWari, yen(25100));
    // Column 3 is the telling one: its own net tax would be 31,200 - 6,240 = 24,960, yet it must
    // read 0 because the total has taken it over.
    for (int c = 0; c <= 3; ++c) {
        EXPECT_EQ(f1(c)._SasihikiZeigaku, yen(0)) << c;
        EXPECT_EQ(f1(c)._TihouSasihikiZeigaku, yen(0)) << c;
    }
    EXPECT_EQ(f1(4)._SasihikiZeigaku, yen(89000));
    EXPECT_EQ(f1(4)._JyoutoWariNouzeigaku, yen(25100));

    EXPECT_EQ(sin()._KazeiHyoujungaku, yen(1622000));
    EXPECT_EQ(sin()._Syohizeigaku, yen(118716));
    EXPECT_EQ(sin()._KoujyoTaisyouSiireZeigaku, yen(29640));
    EXPECT_EQ(sin()._KoujyoZeigakuSyoukei, yen(29640));
    EXPECT_EQ(sin()._KoujyoHusokuKanpuZeigaku, yen(0));
    EXPECT_EQ(sin()._SasihikiZeigaku, yen(89000));
    // These two lines keep the uncut net sales, 1,122,333 + 500,000, while the taxable base above
    // adds the columns already cut to 1,000 yen.
    EXPECT_EQ(sin()._KazeiSisanTaikagaku, yen(1622333));
    EXPECT_EQ(sin()._SisanJyoutoTaikagaku, yen(1622333));
    EXPECT_EQ(sin()._TihouSasihikiZeigaku, yen(89000));
    EXPECT_EQ(sin()._JyoutoWariNouzeigaku, yen(25100));
    EXPECT_EQ(sin()._GoukeiZeigaku, yen(114100));

    EXPECT_EQ(sum()._KazeiHyoujungaku, yen(1622000));
    EXPECT_EQ(sum()._KazeiSisanJyoutoTaikagaku[4], yen(1122333));
    EXPECT_EQ(sum()._Syohizeigaku[3], yen(31200));
    EXPECT_EQ(sum()._Syohizeigaku[-1], yen(118716));
    EXPECT_EQ(sum()._TihouSyohizeigaku[-1], yen(89000));
    EXPECT_EQ(sum()._TihouSyohizeigaku[4], yen(89000));
    EXPECT_EQ(sum()._TihouSyohizeigaku[3], yen(0));

    // With new rates only the code is 4; a single old-rate sale turns it into -1, as the next test
    // shows.
    EXPECT_EQ(tp().KeikaSotiKbn, 4);
    EXPECT_EQ(tp().OldZeirituTorihiki, 0);
}

// One old-rate sale changes the whole settlement: columns keep their own net tax in single yen,
// and the cut to hundreds moves to the declaration.
TEST_F(GensokuTest, OldRatesKeepTheirColumnsAndShareTheLocalBase)
{
    bookNewRates();
    kom(Col8, 110, 216000); // 200,000 net at 8 % (6.3 % national)
    KeisanGensoku_R011001(*ctx);

    EXPECT_EQ(f1(2)._Syohizeigaku, yen(12600));
    EXPECT_EQ(f1(2)._SasihikiZeigaku, yen(12600));
    EXPECT_EQ(f1(2)._TihouSasihikiZeigaku, yen(12600));
    EXPECT_EQ(f1(2)._JyoutoWariNouzeigaku, yen(3400)); // 12,600 x 17 / 63
    // The 6.24 % column has no local base of its own: its 24,960 yen of net
    // tax join the 64,116 of the 7.8 % column.
    EXPECT_EQ(f1(3)._SasihikiZeigaku, yen(24960));
    EXPECT_EQ(f1(3)._TihouSasihikiZeigaku, yen(0));
    EXPECT_EQ(f1(4)._SasihikiZeigaku, yen(64116));
    EXPECT_EQ(f1(4)._TihouSasihikiZeigaku, yen(89076));
    EXPECT_EQ(f1(4)._JyoutoWariNouzeigaku, yen(25124)); // 25,124.46

    EXPECT_EQ(f1(-3)._KazeiHyoujungaku, yen(200000));
    EXPECT_EQ(f1(-3)._TihouGoukeiSasihikiZeigaku, yen(12600));
    // 12,600 + 24,960 + 64,116, not yet cut to hundreds.
    EXPECT_EQ(f1(-1)._SasihikiZeigaku, yen(101676));
    EXPECT_EQ(f1(-1)._GoukeiSasihikiZeigaku, yen(101676));
    EXPECT_EQ(f1(-1)._TihouSasihikiZeigaku, yen(101676));
    // The local tax is the sum of the columns, 3,400 + 25,124. It cannot be derived from the
    // total's base, since the columns use different ratios (17 / 63 and 22 / 78).
    EXPECT_EQ(f1(-1)._JyoutoWariNouzeigaku, yen(28524));

    EXPECT_EQ(sin()._KazeiHyoujungaku, yen(1822000));
    EXPECT_EQ(sin()._Syohizeigaku, yen(131316));
    // Only here is 101,676 cut to hundreds; the local tax is likewise cut from 28,524 to 28,500.
    EXPECT_EQ(sin()._SasihikiZeigaku, yen(101600));
    EXPECT_EQ(sin()._TihouSasihikiZeigaku, yen(101600));
    EXPECT_EQ(sin()._JyoutoWariNouzeigaku, yen(28500));
    EXPECT_EQ(sin()._GoukeiZeigaku, yen(130100));
    EXPECT_EQ(sum()._TihouSyohizeigaku[-1], yen(101676));
    EXPECT_EQ(sum()._TihouSyohizeigaku[2], yen(12600));
    EXPECT_EQ(sum()._TihouSyohizeigaku[4], yen(89076));

    EXPECT_EQ(tp().KeikaSotiKbn, -1);
    EXPECT_EQ(tp().OldZeirituTorihiki, 1);
}

struct SettleCase {
    const char *name;
    std::int64_t salesTax;      // booked with tax-excluded sales, 10 %
    std::int64_t purchasesKom;  // tax-included purchases, 10 %
    std::int64_t line8;
    std::int64_t line9;
    std::int64_t line17;
    std::int64_t line19;
    std::int64_t line26;
};

TEST_F(GensokuTest, NetTaxOrRefundOfTheReturn)
{
    const SettleCase cases[] = {
        // 7,800 of sales tax against 78,000 of purchase tax.
        {"refund", 10000, 1100000, 70200, 0, 70200, 19800, -90000},
        {"nothing due", 10000, 110000, 0, 0, 0, 0, 0},
        // 78,000 - 60,330 = 17,670, shown as 17,600; local 17,600 x 22 / 78 = 4,964.1.
        {"tax due", 100000, 850810, 0, 17600, 0, 0, 17600 + 4900},
    };
    for (const SettleCase &c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        // At 10 % the net sales are ten times the booked tax. That tax includes the local part, so
        // 10,000 booked gives 7,800 of national tax.
        nuk(Col10, 110, c.salesTax * 10);
        tax(Col10, 110, c.salesTax);
        kom(Col10, 511, c.purchasesKom);
        KeisanGensoku_R011001(*ctx);
        EXPECT_EQ(sin()._KoujyoHusokuKanpuZeigaku, yen(c.line8));
        EXPECT_EQ(sin()._SasihikiZeigaku, yen(c.line9));
        EXPECT_EQ(sin()._TihouKoujyoHusokuKanpuZeigaku, yen(c.line17));
        EXPECT_EQ(sin()._JyoutoWariKanpugaku, yen(c.line19));
        EXPECT_EQ(sin()._GoukeiZeigaku, yen(c.line26));
    }
}

struct InterimCase {
    const char *name;
    std::int64_t noufu1;
    std::int64_t noufu4;
    int sinkokuKub;
    std::int64_t line10, line11, line12, line21, line22, line23, line26;
};

// Net tax 89,000 and local tax 25,100 (the new-rate return above).
TEST_F(GensokuTest, InterimPaymentsInWholeHundreds)
{
    const InterimCase cases[] = {
        {"none", 0, 0, 0, 0, 89000, 0, 0, 25100, 0, 114100},
        {"part paid", 30050, 8480, 0, 30000, 59000, 0, 8400, 16700, 0, 75700},
        {"overpaid", 100000, 30000, 0, 100000, 0, 11000, 30000, 0, 4900, -15900},
        {"overpaid, interim return", 100000, 30000, 1, 100000, 0, 11000, 30000, 0, 4900, 0},
    };
    for (const InterimCase &c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        bookNewRates();
        // The payments are set after Reset and before the calculation, which reads them from the
        // context.
        tp().NOUFU1 = yen(c.noufu1);
        tp().NOUFU4 = yen(c.noufu4);
        tp().SINKOKU_KUB = c.sinkokuKub;
        KeisanGensoku_R011001(*ctx);
        EXPECT_EQ(sin()._TyuukanNoufuZeigaku, yen(c.line10));
        EXPECT_EQ(sin()._NoufuZeigaku, yen(c.line11));
        EXPECT_EQ(sin()._TyuukanNoufuKanpuZeigaku, yen(c.line12));
        EXPECT_EQ(sin()._TyuukanNoufuJyoutoWari, yen(c.line21));
        EXPECT_EQ(sin()._NoufuJyoutoWari, yen(c.line22));
        EXPECT_EQ(sin()._TyuukanNoufuKanpuJyoutoWari, yen(c.line23));
        EXPECT_EQ(sin()._GoukeiZeigaku, yen(c.line26));
        // Interim payments leave this line at 0 in each row, even when too much was paid.
        EXPECT_EQ(sin()._SasihikiNoufuZeigaku, yen(0));
    }
}

// Hand-written figures stand in place of the aggregates.
TEST_F(GensokuTest, HandWrittenFiguresAreKeptInsteadOfTheAggregates)
{
    // This text switches the calculation to the figures already standing in the forms, so they
    // have to be filled in before the call.
    tp().ST = QStringLiteral("手書");
    nuk(Col10, 110, 5); // not read in this mode
    ctx->Fuhyou2_R011001[4]._KazeiUriagegaku = yen(950000);
    ctx->Fuhyou2_R011001[-1]._HikazeiUriagegaku = yen(50000);
    ctx->Fuhyou1_R011001[4]._KazeiSisanJyoutoTaikagaku = yen(950000);
    ctx->Fuhyou1_R011001[4]._UriageHenkanZeigaku = yen(300);
    KeisanGensoku_R011001(*ctx);

    // 950,000 / (950,000 + 50,000) = 95 %. The taxable sales were entered only in column 4, so the
    // total column has to collect them itself.
    EXPECT_EQ(ctx->Fuhyou2_R011001[-1]._KazeiUriageWariai, dec("95"));
    EXPECT_EQ(ctx->Fuhyou2_R011001[-1]._HikazeiUriagegaku, yen(50000));
    EXPECT_EQ(f1(4)._KazeiHyoujungaku, yen(950000));
    EXPECT_EQ(f1(4)._Syohizeigaku, yen(74100));
    EXPECT_EQ(f1(4)._HenkanTouTaikaZeigaku, yen(300));
    // 74,100 of sales tax less the 300 entered for returns; no purchase tax was entered, and the
    // result is already in whole hundreds.
    EXPECT_EQ(sin()._SasihikiZeigaku, yen(73800));
}

} // namespace
