/*
 * Checks the general-method calculation for the H260401 forms, from bookings at 3, 5 and 8 %
 * through the per-rate columns to the return. Columns 0, 1 and 2 hold those rates and -1 the
 * totals. National and local tax are worked out per column and again on the return from rounded
 * totals, so the two levels can differ. A test chooses the form generation first, then books or
 * enters figures, and calculates last, since the calculation reads all of them from ctx.
 */
#include "TaxFormsTestSupport.h"

#include "taxforms/GensokuKeisan_H260401.h"

namespace {

class GensokuH260401Test : public TaxFormsTest {
protected:
    GensokuH260401Test() { tp().SinkokuYousikiKbn = 2; }
    // Repeats the constructor's setting after Reset(), so that a case never depends on the
    // generation Reset() leaves behind. Cases that need another generation, such as 3 for specific
    // purchases, pass it here.
    void ResetTo(int generation)
    {
        Reset();
        tp().SinkokuYousikiKbn = generation;
    }
    // Not const, because the amended-return test enters figures on the forms before calculating.
    TFuhyou2_H260401 &f2(int c) { return ctx->Fuhyou2_H260401[c]; }
    TFuhyou1_H260401 &f1(int c) { return ctx->Fuhyou1_H260401[c]; }
};

// The column works to the yen: 63,000 - 25,901 = 37,099. The return cuts this to 37,000 before
// taking local tax and then cuts the local tax to hundreds as well, so the total is 37,000 + 9,900
// = 46,900.
TEST_F(GensokuH260401Test, EightPercentOnlyTakesLocalTaxOnTheTotals)
{
    kom(Col8, 110, 1080000); // 1,000,000 net, 63,000 national tax
    kom(Col8, 511, 444018);  // 25,901.05 national tax
    KeisanGensoku_H260401(*ctx);

    EXPECT_EQ(f2(-1)._KazeiUriageWariai, yen(100));
    EXPECT_EQ(f2(-1)._KoujyoZeigakuKeisanHouhou, 1);
    EXPECT_EQ(f2(-1)._KoujyoText, QStringLiteral("全額控除"));
    EXPECT_EQ(f2(2)._KazeiSiireSyohizeigaku, yen(25901));
    EXPECT_EQ(f1(2)._KazeiHyoujungaku, yen(1000000));
    EXPECT_EQ(f1(2)._Syohizeigaku, yen(63000));
    EXPECT_EQ(f1(2)._SasihikiZeigaku, yen(37099));
    EXPECT_EQ(f1(2)._JyoutoWariNouzeigaku, yen(10010)); // 37,099 x 17 / 63
    EXPECT_EQ(f1(-1)._GoukeiSasihikiJyoutoWari, yen(10010));

    EXPECT_EQ(tp().KeikaSotiKbn, 2);
    EXPECT_EQ(sin()._SasihikiZeigaku, yen(37000));
    EXPECT_EQ(sin()._TihouSasihikiZeigaku, yen(37000));
    // 37,000 x 17 / 63 = 9,984.1, not the columns' 10,010.
    EXPECT_EQ(sin()._JyoutoWariNouzeigaku, yen(9900));
    EXPECT_EQ(sin()._TihouSyohizeigaku4, yen(0));
    EXPECT_EQ(sin()._TihouSyohizeigaku63, yen(37000));
    // In thousands of yen, unlike the tax in the next assertion, which is in yen: the base of
    // 1,000,000 appears as 1,000.
    EXPECT_EQ(sin()._KazeiHyoujungaku63, yen(1000));
    EXPECT_EQ(sin()._Syohizeigaku63, yen(63000));
    EXPECT_EQ(sin()._GoukeiZeigaku, yen(46900));
    EXPECT_EQ(sin()._KazeiSisanTaikagaku, yen(1000000));
}

TEST_F(GensokuH260401Test, OldRatesSumTheColumnsAndTheThreePercentHasNoLocalTax)
{
    // Only tax is booked, with no sales amount. The 3,000 therefore reach the national tax, but
    // not the ratio's numerator, which is 100,000 + 3,000 of exports.
    tax(Col3, 110, 3000);   // booked 3 % tax
    kom(Col5, 110, 105000); // 100,000 net, 4,000 national
    nuk(Col5, 120, 3000);   // exports
    KeisanGensoku_H260401(*ctx);

    // Exports booked at 5 % are shown in the total column only, so the rate column must stay at 0.
    EXPECT_EQ(f2(1)._MenzeiUriagedaka, yen(0));
    EXPECT_EQ(f2(-1)._MenzeiUriagedaka, yen(3000));
    EXPECT_EQ(f2(-1)._KazeiSisanTaikagaku, yen(103000));
    EXPECT_EQ(f1(0)._SasihikiZeigaku, yen(3000));
    EXPECT_EQ(f1(0)._TihouSasihikiZeigaku, yen(0));
    EXPECT_EQ(f1(0)._JyoutoWariNouzeigaku, yen(0));
    EXPECT_EQ(f1(1)._JyoutoWariNouzeigaku, yen(1000)); // 4,000 x 25 %
    EXPECT_EQ(tp().KeikaSotiKbn, -1);
    EXPECT_EQ(sin()._SasihikiZeigaku, yen(7000));
    // The 3 % column is left out of the local tax base: 7,000 of national tax, but only 4,000 x 25
    // % = 1,000 of local tax.
    EXPECT_EQ(sin()._TihouSasihikiZeigaku, yen(4000));
    EXPECT_EQ(sin()._JyoutoWariNouzeigaku, yen(1000));
    EXPECT_EQ(sin()._TihouSyohizeigaku4, yen(4000));
    EXPECT_EQ(sin()._Syohizeigaku3, yen(3000));
    EXPECT_EQ(sin()._Syohizeigaku4, yen(4000));
}

struct H26RatioCase {
    const char *name;
    std::int64_t taxable, nonTaxable, returned;
    // Expected ratio in tenths of a percent, so 949 stands for 94.9 %. The deduction uses the
    // uncut fraction: 630 + 6,300 x 0.94999996 = 6,614.99, cut to 6,614.
    std::int64_t permille;
    int full;
    std::int64_t deduction; // line 4 of the return
};

TEST_F(GensokuH260401Test, RatioIsDecidedExactlyInTenthsOfAPercent)
{
    // Purchases at 8 %: 630 yen taxable-only, 6,300 common national tax.
    const H26RatioCase cases[] = {
        // 630 + 6,300 x 9,496 / 10,000 = 6,612.48
        {"94.96 is 94.9", 9496, 504, 0, 949, 0, 6612},
        {"95.0 passes", 9500, 500, 0, 950, 1, 6930},
        // 23,749,999 / 25,000,000 = 94.999996 %: still 94.9.
        {"94.999996 is 94.9", 23749999, 1250001, 0, 949, 0, 6614},
        // Non-taxable returns bring all sales to 0: 100.0, and over 500
        // million yen no full deduction; the common tax then counts whole.
        {"no denominator", 600000000, 0, 600000000, 1000, 0, 6930},
    };
    for (const H26RatioCase &c : cases) {
        SCOPED_TRACE(c.name);
        ResetTo(2);
        nuk(Col8, 110, c.taxable);
        nuk(Col8, 130, c.nonTaxable);
        nuk(Col8, 330, c.returned);
        tax(Col8, 511, 800);
        tax(Col8, 512, 8000);
        KeisanGensoku_H260401(*ctx);
        // A raw Currency unit is a ten-thousandth, so a tenth of a percent is 1,000 units: 949 x
        // 1,000 is 94.9. An integer comparison leaves no rounding to hide a wrong cut.
        EXPECT_EQ(f2(-1)._KazeiUriageWariai, Currency::fromRaw(c.permille * 1000));
        EXPECT_EQ(f2(-1)._KoujyoZeigakuKeisanHouhou, c.full);
        EXPECT_EQ(sin()._KoujyoTaisyouSiireZeigaku, yen(c.deduction));
    }
}

// Without sales the ratio is 0 and the method decides the result. Proportional allocation
// multiplies all the tax by 0, while individual correspondence still deducts the 630 yen of
// taxable-only purchases and drops just the common 6,300.
TEST_F(GensokuH260401Test, ProportionalMethodAndNoSales)
{
    tp().KOUJ = 1;
    tax(Col8, 511, 800);
    tax(Col8, 512, 8000);
    KeisanGensoku_H260401(*ctx);
    EXPECT_EQ(f2(-1)._KazeiUriageWariai, yen(0));
    EXPECT_EQ(f2(-1)._KoujyoText, QStringLiteral("比例配分"));
    EXPECT_EQ(sin()._KoujyoTaisyouSiireZeigaku, yen(0));
    EXPECT_EQ(sin()._KoujyoHusokuKanpuZeigaku, yen(0));

    // The second half relies on the reset to withdraw the proportional setting; otherwise the
    // method text below would not change.
    ResetTo(2);
    tax(Col8, 511, 800);
    tax(Col8, 512, 8000);
    KeisanGensoku_H260401(*ctx);
    EXPECT_EQ(f2(-1)._KoujyoText, QStringLiteral("個別対応"));
    EXPECT_EQ(sin()._KoujyoTaisyouSiireZeigaku, yen(630));
    EXPECT_EQ(sin()._KoujyoHusokuKanpuZeigaku, yen(630));
}

// The field base is cut to thousands: 9,496 + 100,000 = 109,496 becomes 109,000. The ordinary
// sales are booked without tax, so salesTax comes from the specific purchases alone.
struct TokuteiCase {
    const char *name;
    std::int64_t taxable, nonTaxable;
    std::int64_t payments, tax, base, salesTax, returnsTax;
    bool flagged;
};

TEST_F(GensokuH260401Test, SpecificPurchasesOnlyBelowNinetyFivePercent)
{
    const TokuteiCase cases[] = {
        // 100,000 paid, 10,000 returned: 6.3 % of 90,000 = 5,670; the base
        // takes 9,496 + 100,000, its tax 6.3 % of 100,000.
        {"94.9", 9496, 504, 100000, 5670, 109000, 6300, 630, true},
        {"95.0", 9500, 500, 0, 0, 9000, 0, 0, false},
    };
    for (const TokuteiCase &c : cases) {
        SCOPED_TRACE(c.name);
        ResetTo(3);
        nuk(Col8, 110, c.taxable);
        nuk(Col8, 130, c.nonTaxable);
        nuk(Col8, 551, 100000);
        nuk(Col8, 581, 10000);
        KeisanGensoku_H260401(*ctx);
        EXPECT_EQ(f2(2)._TokuteiKazeiSiireShohizeigaku, yen(c.tax));
        EXPECT_EQ(f2(-1)._TokuteiKazeiSiireShohizeigaku, yen(c.tax));
        EXPECT_EQ(f1(2)._TokuteiKazeiSiireTaikagaku, yen(c.payments));
        EXPECT_EQ(f1(2)._KazeiHyoujungaku, yen(c.base));
        EXPECT_EQ(f1(2)._Syohizeigaku, yen(c.salesTax));
        EXPECT_EQ(f1(2)._TokuteiSiireHenkanZeigaku, yen(c.returnsTax));
        EXPECT_EQ(sin()._TokuteiKazeiSiireAri, c.flagged);
        EXPECT_EQ(ctx->FuhyouSyuukei_H260401._TokuteiKazeiSiireTaikagaku[-1], yen(c.payments));
        // The summary keeps the amount before the cut to thousands, 109,496 in the first row, and
        // adds nothing for specific purchases at 95 %.
        EXPECT_EQ(ctx->FuhyouSyuukei_H260401._TaikagakuGokei[2], yen(c.taxable + c.payments));
    }
}

// Three returns in turn. The first refunds 12,344 of national tax, the 5,000 paid in the interim
// and 3,086 of local tax, together 20,430, shown as a negative total.
TEST_F(GensokuH260401Test, RefundInterimAndAmendedReturn)
{
    tp().NOUFU1 = yen(5000);
    tax(Col5, 511, 15431); // 12,344.8 national -> 12,344
    KeisanGensoku_H260401(*ctx);
    EXPECT_EQ(sin()._KoujyoHusokuKanpuZeigaku, yen(12344));
    EXPECT_EQ(sin()._SasihikiZeigaku, yen(0));
    EXPECT_EQ(sin()._TyuukanNoufuKanpuZeigaku, yen(5000));
    EXPECT_EQ(sin()._JyoutoWariKanpugaku, yen(3086)); // 12,344 / 4
    EXPECT_EQ(sin()._GoukeiZeigaku, yen(-20430));

    // With SINKOKU_KUB at 1 the total stops at 0, although 12,344 + 3,086 would otherwise be
    // refunded.
    ResetTo(1);
    tp().SINKOKU_KUB = 1;
    tax(Col5, 511, 15431);
    KeisanGensoku_H260401(*ctx);
    EXPECT_EQ(sin()._GoukeiZeigaku, yen(0));

    // Hand-written amended return with a refund: the entered base stays.
    ResetTo(2);
    tp().ST = QStringLiteral("手書");
    tp().SINKOKU_NAM = QStringLiteral("修正");
    // Entered after the reset and before the calculation, which derives the tax from this base
    // instead of from bookings. 4,000 less the entered 10,000 leaves a refund of 6,000, and the
    // 1,000 already fixed makes the difference -7,000.
    f1(1)._KazeiHyoujungaku = yen(100000); // 4,000 national
    f2(1)._Kobetu_KazeiUriage = yen(10000);
    sin()._KikakuteiZeigaku = yen(1000);
    KeisanGensoku_H260401(*ctx);
    EXPECT_EQ(f1(1)._Syohizeigaku, yen(4000));
    EXPECT_EQ(sin()._KoujyoHusokuKanpuZeigaku, yen(6000));
    EXPECT_EQ(sin()._SasihikiNoufuZeigaku, yen(-7000));
    // Local: -(0 + 1,500 + 0) to hundreds.
    EXPECT_EQ(sin()._SasihikiNoufuJyoutoWari, yen(-1500));
    EXPECT_EQ(sin()._GoukeiZeigaku, yen(-8500));
}

} // namespace
