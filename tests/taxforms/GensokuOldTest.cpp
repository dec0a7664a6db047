/*
 * Checks the older two-column general-method calculation, where suffix a is the 3 % column and b
 * the 5 % column of one form struct. Bookings, or figures entered by hand, go into ctx;
 * KeisanGensoku fills the purchase form, then the per-rate form, then the return. The deduction
 * can be followed through all three. The tests also fix where amounts are cut: to the yen in the
 * columns, to hundreds for tax due on the return, and not at all for a refund.
 */
#include "TaxFormsTestSupport.h"

#include "taxforms/GensokuKeisan.h"

namespace {

class GensokuOldTest : public TaxFormsTest {
protected:
    GensokuOldTest() { tp().SinkokuYousikiKbn = 0; }
    // Writable references, since two tests place figures directly on the form. Those must be set
    // before KeisanGensoku and after the last Reset().
    TFUHYOU22 &f22() { return ctx->Fuhyou22; }
    TFUHYOU1 &f1() { return ctx->Fuhyou1; }
};

TEST_F(GensokuOldTest, BothColumnsFromGrossAndNetBookings)
{
    kom(Col3, 110, 103500);  // 100,485.43 net, base 100,000, tax 3,000
    kom(Col5, 110, 1050000); // 1,000,000 net, national tax 40,000
    kom(Col5, 511, 525000);  // 20,000 of national purchase tax
    // One cut over 100 x 4/105 + 1 x 0.8 = 4.61; cut apart it would be 3.
    kom(Col5, 512, 100);
    tax(Col5, 512, 1);
    // Imports cut each part: 3 + 0.
    kom(Col5, 521, 100);
    tax(Col5, 521, 1);
    KeisanGensoku(*ctx);

    EXPECT_EQ(f22()._01a, yen(100485));
    EXPECT_EQ(f22()._01b, yen(1000000));
    EXPECT_EQ(f22()._04c, yen(1100485));
    EXPECT_EQ(f22()._07d, yen(100));
    EXPECT_EQ(f22()._09b, yen(20004));
    EXPECT_EQ(f22()._11b, yen(3));
    // 20,004 of domestic purchases plus 3 of imports. This total passes unchanged to the
    // deduction, as the ratio of 100 % allows full deduction.
    EXPECT_EQ(f22()._13b, yen(20007));
    EXPECT_EQ(f22()._KojoZeigakuKeisanHouhou, 1);
    EXPECT_EQ(f22()._Kouj_Str, QStringLiteral("全額控除"));
    EXPECT_EQ(f22()._14, yen(20007));
    EXPECT_EQ(f22()._21, yen(20007));

    EXPECT_EQ(f1()._KazeiHyoujungakuA, yen(100000));
    EXPECT_EQ(f1()._SyohizeigakuA, yen(3000));
    EXPECT_EQ(f1()._SyohizeigakuB, yen(40000));
    EXPECT_EQ(f1()._04b, yen(20007));
    EXPECT_EQ(f1()._09a, yen(3000));
    // 40,000 - 20,007. The return adds both columns, 3,000 + 19,993 = 22,993, before cutting to
    // hundreds; cutting each column first would give the same 22,900 here, but not in general.
    EXPECT_EQ(f1()._09b, yen(19993));

    EXPECT_EQ(sin()._KazeiHyoujungaku, yen(1100000));
    EXPECT_EQ(sin()._Syohizeigaku, yen(43000));
    EXPECT_EQ(sin()._KoujyoTaisyouSiireZeigaku, yen(20007));
    EXPECT_EQ(sin()._SasihikiZeigaku, yen(22900)); // 22,993 to hundreds
    EXPECT_EQ(sin()._KazeiSisanTaikagaku, yen(1100485));
    EXPECT_EQ(sin()._SisanJyoutoTaikagaku, yen(1100485));
    // Local tax on column B only: 19,900 x 25 %.
    EXPECT_EQ(sin()._TihouSasihikiZeigaku, yen(19900));
    EXPECT_EQ(sin()._JyoutoWariNouzeigaku, yen(4900)); // 4,975 to hundreds
    EXPECT_EQ(sin()._GoukeiZeigaku, yen(27800));
    // The bases by rate are in thousands of yen, the taxes below them in yen.
    EXPECT_EQ(sin()._KazeiHyoujungaku4, yen(1000));
    EXPECT_EQ(sin()._KazeiHyoujungaku3, yen(100));
    EXPECT_EQ(sin()._Syohizeigaku4, yen(40000));
    EXPECT_EQ(sin()._Syohizeigaku3, yen(3000));
}

struct OldRatioCase {
    const char *name;
    std::int64_t taxable;
    std::int64_t nonTaxable;
    int kouj;
    // Whole percent, with the fraction dropped: 94.99 shows as 94. The deduction does not use this
    // figure, since 2,000 x 94 % would give 2,880 in total instead of 2,899.
    std::int64_t ratio;
    int full;
    std::int64_t deduction; // line 4 of the return
};

TEST_F(GensokuOldTest, RatioIsCutToWholePercentAndDecidesFullDeduction)
{
    // Purchases: 1,000 taxable-only and 2,000 common tax at 3 %.
    const OldRatioCase cases[] = {
        // 9,499 / 10,000 = 94.99 % -> 94: itemised 1,000 + 2,000 x 94.99 % = 2,899.
        {"94.99 fails", 9499, 501, 0, 94, 0, 2899},
        {"95.0 passes", 9500, 500, 0, 95, 1, 3000},
        // Proportional: 3,000 x 94.99 % = 2,849.7.
        {"94.99 proportional", 9499, 501, 1, 94, 0, 2849},
        // Over 500 million yen of taxable sales: no full deduction at 100 %.
        {"over 500 million", 600000000, 0, 0, 100, 0, 3000},
        // No sales: itemised deducts the taxable-only tax, proportional nothing.
        {"no sales itemised", 0, 0, 0, 0, 0, 1000},
        {"no sales proportional", 0, 0, 1, 0, 0, 0},
    };
    for (const OldRatioCase &c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        // Set again after Reset(), so that the case does not depend on the value Reset() leaves
        // there.
        tp().SinkokuYousikiKbn = 0;
        tp().KOUJ = c.kouj;
        nuk(Col3, 110, c.taxable);
        nuk(Col3, 130, c.nonTaxable);
        tax(Col3, 511, 1000);
        tax(Col3, 512, 2000);
        KeisanGensoku(*ctx);
        EXPECT_EQ(f22()._07d, yen(c.ratio));
        EXPECT_EQ(f22()._KojoZeigakuKeisanHouhou, c.full);
        EXPECT_EQ(sin()._KoujyoTaisyouSiireZeigaku, yen(c.deduction));
    }
}

// An adjustment larger than the deduction must not leave a negative deduction: 1,000 - 5,000 =
// -4,000 becomes 0 in the deduction and 4,000 in the excess line. That excess then travels through
// the per-rate form to the return.
TEST_F(GensokuOldTest, NegativeBaseWithAdjustmentsBecomesExcessDeduction)
{
    tax(Col3, 511, 1000);
    f22()._19a = yen(-5000); // as the reset takes it from the settings
    KeisanGensoku(*ctx);
    EXPECT_EQ(f22()._21a, yen(0));
    EXPECT_EQ(f22()._22a, yen(4000));
    EXPECT_EQ(f1()._03a, yen(4000));
    EXPECT_EQ(f1()._04a, yen(0));
    EXPECT_EQ(sin()._KoujyoKadaiChouseiZeigaku, yen(4000));
    EXPECT_EQ(f22()._22, yen(4000));
}

struct OldSettleCase {
    const char *name;
    // A value of -1 here is a marker, not an amount: the case then books 5 % sales and purchases
    // with tax included, and purchaseTax is not read.
    std::int64_t salesTax;
    std::int64_t purchaseTax;
    std::int64_t noufu1, noufu4;
    int kub;
    std::int64_t line8, line9, line11, line12, line22, line23, line26;
};

TEST_F(GensokuOldTest, NetTaxInterimPaymentsAndTotal)
{
    const OldSettleCase cases[] = {
        {"refund", 0, 12345, 0, 0, 0, 12345, 0, 0, 0, 0, 0, -12345},
        {"due", 12345, 0, 0, 0, 0, 0, 12300, 12300, 0, 0, 0, 12300},
        // 5 %, national 4 %: 1,000,000 base 40,000; purchases 20,000 -> 20,000 due,
        // local 5,000; interim 30,000 and 8,000 paid.
        {"interim above the tax", -1, -1, 30000, 8000, 0, 0, 20000, 0, 10000, 0, 3000, -13000},
        {"interim return floors line 26", -1, -1, 30000, 8000, 1, 0, 20000, 0, 10000, 0, 3000, 0},
    };
    for (const OldSettleCase &c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        tp().SinkokuYousikiKbn = 0;
        tp().NOUFU1 = yen(c.noufu1);
        tp().NOUFU4 = yen(c.noufu4);
        tp().SINKOKU_KUB = c.kub;
        if (c.salesTax < 0) {
            kom(Col5, 110, 1050000);
            kom(Col5, 511, 525000);
        } else {
            tax(Col3, 110, c.salesTax);
            tax(Col3, 511, c.purchaseTax);
        }
        KeisanGensoku(*ctx);
        EXPECT_EQ(sin()._KoujyoHusokuKanpuZeigaku, yen(c.line8));
        EXPECT_EQ(sin()._SasihikiZeigaku, yen(c.line9));
        EXPECT_EQ(sin()._NoufuZeigaku, yen(c.line11));
        EXPECT_EQ(sin()._TyuukanNoufuKanpuZeigaku, yen(c.line12));
        EXPECT_EQ(sin()._NoufuJyoutoWari, yen(c.line22));
        EXPECT_EQ(sin()._TyuukanNoufuKanpuJyoutoWari, yen(c.line23));
        EXPECT_EQ(sin()._GoukeiZeigaku, yen(c.line26));
    }
}

// In this mode the form is input as well as output. The calculation keeps some entered fields,
// clears others and ignores the booking, so the base of 1,000,000 gives 30,000 of tax against an
// entered deduction of 50,000: a refund of 20,000.
TEST_F(GensokuOldTest, HandWrittenAmendedRefundKeepsEnteredFigures)
{
    tp().ST = QStringLiteral("手書");
    tp().SINKOKU_NAM = QStringLiteral("修正");
    tp().NOUFU1 = yen(1000);
    kom(Col3, 110, 999999); // ignored: the figures are entered
    f1()._KazeiHyoujungakuA = yen(1000000);
    f22()._01b = yen(777);
    // Entered only to prove that the calculation clears it; the values in _01b and _06b must
    // survive instead.
    f22()._02a = yen(999);
    f22()._06a = yen(999);
    f22()._06b = yen(333);
    f22()._15a = yen(50000);
    sin()._KikakuteiZeigaku = yen(5000);
    KeisanGensoku(*ctx);

    EXPECT_EQ(f22()._01b, yen(777));
    EXPECT_EQ(f22()._02a, yen(0));
    EXPECT_EQ(f22()._06a, yen(0));
    EXPECT_EQ(f22()._06b, yen(333));
    EXPECT_EQ(f22()._01a, yen(0));
    EXPECT_EQ(f1()._SyohizeigakuA, yen(30000));
    EXPECT_EQ(f1()._04a, yen(50000));
    EXPECT_EQ(sin()._KazeiHyoujungaku, yen(1000000));
    EXPECT_EQ(sin()._KoujyoHusokuKanpuZeigaku, yen(20000));
    // -(5,000 + 20,000 + 1,000)
    EXPECT_EQ(sin()._SasihikiNoufuZeigaku, yen(-26000));
    // Equal to the national difference, because the entered figures are all in the 3 % column,
    // which carries no local tax.
    EXPECT_EQ(sin()._GoukeiZeigaku, yen(-26000));
}

} // namespace
