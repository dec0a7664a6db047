/*
 * Checks how the general-method calculation turns bookings into the deductible purchase tax of the
 * attached forms and carries it on to the return. Bookings and settings go in through the
 * fixture's helpers, one calculation call fills the shared ctx, and the assertions read the
 * columns back: -1 is the total, -3 a subtotal, 4 the 10 % column and 0 the 3 % column.
 * Table-driven tests run their cases on a single fixture object, so a case starts with Reset(),
 * then writes its settings and bookings, and calculates last.
 */
#include "TaxFormsTestSupport.h"

#include "taxforms/Fuhyo2_R011001.h"
#include "taxforms/GensokuKeisan_R011001.h"
#include "taxforms/ZeiCodeCheck.h"

namespace {

class Fuhyo2Test : public TaxFormsTest {
protected:
    // Both accessors hand out const references: the tests here feed the calculation through
    // settings and bookings, not by writing to the forms. The element types are the H260401
    // structs, so a change to those reaches the tests of both generations.
    const TFuhyou2_H260401 &f2(int c) { return ctx->Fuhyou2_R011001[c]; }
    const TFuhyou1_H260401 &f1(int c) { return ctx->Fuhyou1_R011001[c]; }
};

// The displayed ratio and the deduction are separate expectations because only the display is cut.
// 9,499 / 10,000 shows 94.9, yet the allocation uses the uncut fraction: 7,800 x 0.9499 =
// 7,409.22, so 7,409. Using the displayed figure would give 7,402.
struct RatioCase {
    const char *name;
    std::int64_t sales;        // tax-excluded taxable sales (10 %)
    std::int64_t salesReturns; // tax-excluded returns
    std::int64_t nonTaxable;   // non-taxable sales (negative: their returns)
    const char *ratio;
    std::int64_t numerator;    // line 15
    std::int64_t denominator;  // line 16
    // False does not imply a smaller deduction. Above 500 million yen the method is refused, but a
    // ratio of 100 % still allocates the whole 7,800.
    bool full;
    std::int64_t deduction;    // deductible purchase tax of the total column
    const char *method;
};

// Taxable purchases carry 7,800 yen of national tax; proportional allocation
// is chosen for a ratio below 95 %.
TEST_F(Fuhyo2Test, RatioIsCutToOneDecimalAndDecidesFullDeduction)
{
    const RatioCase cases[] = {
        {"95.349 %", 95349, 0, 4651, "95.3", 95349, 100000, true, 7800, "全額控除"},
        {"94.99 %", 9499, 0, 501, "94.9", 9499, 10000, false, 7409, "比例配分"},
        {"exactly 95 %", 95, 0, 5, "95", 95, 100, true, 7800, "全額控除"},
        // A four-decimal rounding of 949.99999 would give 95.0 and full deduction.
        {"94.999999 %", 94999999, 0, 5000001, "94.9", 94999999, 100000000, false, 7409, "比例配分"},
        {"only taxable sales", 1000, 0, 0, "100", 1000, 1000, true, 7800, "全額控除"},
        {"no sales", 0, 0, 0, "0", 0, 0, false, 0, "比例配分"},
        {"returns above sales", 100, 200, 1000, "0", 0, 900, false, 0, "比例配分"},
        // Above 500 million yen full deduction is gone even at 100 %.
        {"sales above 500 million", 600000000, 0, 0, "100", 600000000, 600000000, false, 7800, "比例配分"},
        // Non-taxable returns wipe out the denominator: the ratio counts as
        // 100 % and the allocation takes the whole tax instead of dividing by 0.
        {"denominator zero", 600000000, 0, -600000000, "100", 600000000, 0, false, 7800, "比例配分"},
    };
    for (const RatioCase &c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        // Asks for proportional allocation, which takes effect only once full deduction is
        // refused: the rows at 95 % and above still expect full deduction with this setting.
        tp().KOUJ = 1;
        nuk(Col10, 110, c.sales);
        nuk(Col10, 310, c.salesReturns);
        // The sign of the table value picks the account: sales go to 130, returns to 330 as a
        // positive amount. The row with -600,000,000 thus books 600,000,000 of returns, which
        // cancel the taxable sales in the denominator.
        if (c.nonTaxable >= 0)
            nuk(Col10, 130, c.nonTaxable);
        else
            nuk(Col10, 330, -c.nonTaxable);
        // Booked with the tax included: 110,000 x 7.8 / 110 = 7,800 of national tax, the amount
        // each expected deduction starts from.
        kom(Col10, 511, 110000);

        KeisanGensoku_R011001(*ctx);

        EXPECT_EQ(f2(-1)._KazeiUriageWariai, dec(c.ratio));
        EXPECT_EQ(f2(-3)._KazeiUriageWariai, dec(c.ratio)); // the subtotal shows the period's ratio
        EXPECT_EQ(sin()._KazeiSisanTaikagaku, yen(c.numerator));
        EXPECT_EQ(sin()._SisanJyoutoTaikagaku, yen(c.denominator));
        EXPECT_EQ(f2(-1)._KoujyoZeigakuKeisanHouhou, c.full ? 1 : 0);
        EXPECT_EQ(f2(-1)._KoujyoText, QString::fromUtf8(c.method));
        // The form's total and the return are compared with the same number, so a deduction that
        // is right on the form but lost on the way to the return fails here.
        EXPECT_EQ(f2(-1)._Sabiki_KoujyoSiireZeigaku, yen(c.deduction));
        EXPECT_EQ(sin()._KoujyoTaisyouSiireZeigaku, yen(c.deduction));
    }
}

// Sales of 100 less returns of 200 give -100. The numerator shown is floored to 0, while the
// second field keeps -100 and the denominator is built from that: -100 + 1,000 = 900. Building it
// from the floored value would give 1,000.
TEST_F(Fuhyo2Test, TaxableTransfersBeforeTheFloorStayInTheDenominator)
{
    nuk(Col10, 110, 100);
    nuk(Col10, 310, 200);
    nuk(Col10, 130, 1000);
    KeisanGensoku_R011001(*ctx);
    EXPECT_EQ(f2(-1)._KazeiSisanTaikagaku, yen(0));
    EXPECT_EQ(f2(-1)._KazeiSisanTaikagaku2, yen(-100));
    EXPECT_EQ(f2(-1)._SisanJyoutoTaikagaku, yen(900));
}

TEST_F(Fuhyo2Test, BeforeTheRevisedRuleFullDeductionIgnoresTheSalesLimit)
{
    // The start of the business year selects the rule. The same 600 million yen of sales that
    // loses full deduction in the ratio table keeps it here, even though proportional allocation
    // is requested.
    acc.KISHU = TDateTime::encode(2011, 4, 1); // a corporation's year before 2012-04-01
    tp().KOUJ = 1;
    nuk(Col10, 110, 600000000);
    kom(Col10, 511, 110000);
    KeisanGensoku_R011001(*ctx);
    EXPECT_EQ(f2(-1)._KoujyoText, QStringLiteral("全額控除"));
    EXPECT_EQ(f2(-1)._KazeiUriage5_Wariai95, yen(7800));
}

// Each method has its own result fields, and the fields of the methods not used must stay 0. The
// deduction repeats the result of the one method that applied.
struct MethodCase {
    const char *name;
    std::int64_t nonTaxable; // of 10,000 yen of sales
    int kouj;
    int kobe;
    // A percentage, not a fraction: "50" means half of the common tax. It counts only in the row
    // where kobe is 1; the other rows leave it at 0 and use the sales ratio where they need one.
    const char *jWariai;
    const char *method;
    int flag;
    std::int64_t wariai95;
    std::int64_t ikkatu;
    std::int64_t kobetuUriage;
    // Common purchase tax before apportionment. It stays 3,900 in both individual rows, and the
    // ratio shows only in kobetu: 7,800 + 3,704.61 is cut once to 11,504.
    std::int64_t kobetuHikazei;
    std::int64_t kobetu;
    std::int64_t deduction;
};

// Purchases for taxable sales only carry 7,800 yen of tax, purchases common
// to taxable and non-taxable sales 3,900 yen: 11,700 together.
TEST_F(Fuhyo2Test, DeductionMethods)
{
    const MethodCase cases[] = {
        // 9,500 of 10,000: 95.0 %.
        {"full deduction", 500, 0, 0, "0", "全額控除", 1, 11700, 0, 0, 0, 0, 11700},
        // 9,499 of 10,000: 94.9 %, 11,700 x 0.9499 = 11,113.83.
        {"proportional allocation", 501, 1, 0, "0", "比例配分", 0, 0, 11113, 0, 0, 0, 11113},
        // 7,800 + 3,900 x 0.9499 (3,704.61).
        {"individual correspondence", 501, 0, 0, "0", "個別対応", 0, 0, 0, 7800, 3900, 11504, 11504},
        // 7,800 + 3,900 x 50 %.
        {"individual, substitute ratio", 501, 0, 1, "50", "個別対応", 0, 0, 0, 7800, 3900, 9750, 9750},
    };
    for (const MethodCase &c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        tp().KOUJ = c.kouj;
        tp().KOBE = c.kobe;
        tp().jWARIAI = dec(c.jWariai);
        nuk(Col10, 110, 10000 - c.nonTaxable);
        nuk(Col10, 130, c.nonTaxable);
        kom(Col10, 511, 110000);
        kom(Col10, 512, 55000);

        KeisanGensoku_R011001(*ctx);

        // With bookings in the 10 % column alone, the total must equal that column, so one set of
        // expectations serves both.
        for (int col : {-1, 4}) {
            SCOPED_TRACE(col);
            EXPECT_EQ(f2(col)._KazeiSiireZeigakuGoukeigaku, yen(11700));
            EXPECT_EQ(f2(col)._KazeiUriage5_Wariai95, yen(c.wariai95));
            EXPECT_EQ(f2(col)._Ikkatu_KazeiSiireZeigaku, yen(c.ikkatu));
            EXPECT_EQ(f2(col)._Kobetu_KazeiUriage, yen(c.kobetuUriage));
            EXPECT_EQ(f2(col)._Kobetu_KazeiHikazei, yen(c.kobetuHikazei));
            EXPECT_EQ(f2(col)._Kobetu_KazeiSiireZeigaku, yen(c.kobetu));
            EXPECT_EQ(f2(col)._Sabiki_KoujyoSiireZeigaku, yen(c.deduction));
            EXPECT_EQ(f1(col)._KoujyoTaisyouSiireZeigaku, yen(c.deduction));
        }
        EXPECT_EQ(f2(-1)._KoujyoText, QString::fromUtf8(c.method));
        EXPECT_EQ(f2(-1)._KoujyoZeigakuKeisanHouhou, c.flag);
    }
}

// Adjustments are signed and entered per rate column. A column whose deduction would fall below 0
// shows 0 and moves the rest to its excess line: 7,800 - 10,000 gives a deduction of 0 and an
// excess of 2,200.
struct AdjustmentCase {
    const char *name;
    const char *hendouE;  // ratio change of fixed assets, 10 % column
    const char *koteiE;   // change of use of fixed assets, 10 % column
    const char *tintaiE;  // residential rental buildings, 10 % column
    const char *hendou3;  // ratio change, 3 % column
    bool periodBefore202010;
    std::int64_t deduction10;
    std::int64_t excess10;
    std::int64_t excess3;
    std::int64_t line3;
    std::int64_t line4;
};

// Full deduction of 7,800 yen in the 10 % column, then the adjustments.
TEST_F(Fuhyo2Test, AdjustmentsNetAgainstTheDeductionAndOverflowIntoTheExcessLine)
{
    const AdjustmentCase cases[] = {
        {"none", "0", "0", "0", "0", false, 7800, 0, 0, 0, 7800},
        {"decrease beyond the deduction", "-10000", "0", "0", "0", false, 0, 2200, 0, 2200, 0},
        {"increase", "0", "1000", "0", "0", false, 8800, 0, 0, 0, 8800},
        {"rental buildings", "0", "0", "500", "0", false, 8300, 0, 0, 0, 8300},
        {"rental buildings before 2020-10", "0", "0", "500", "0", true, 7800, 0, 0, 0, 7800},
        {"old-rate column", "0", "0", "0", "-100", false, 7800, 0, 100, 100, 7800},
    };
    for (const AdjustmentCase &c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        // A period ending on 2020-09-30 ignores the rental building adjustment: the 500 yen that
        // raise the deduction to 8,300 in the row before leave it at 7,800.
        if (c.periodBefore202010) {
            tp().KAISI = TDateTime::encode(2019, 10, 1);
            tp().OWARI = TDateTime::encode(2020, 9, 30);
        }
        tp().KoujyoZeigakuChousei1_E = dec(c.hendouE);
        tp().KoujyoZeigakuChousei2_E = dec(c.koteiE);
        tp().KoujyoZeigakuChousei3_E = dec(c.tintaiE);
        tp().Adjust19a = dec(c.hendou3);
        // Taxable sales alone make the ratio 100 %, so the adjustments start from a full
        // deduction. Without sales the ratio would be 0 and the 7,800 would no longer be certain.
        nuk(Col10, 110, 100000);
        kom(Col10, 511, 110000);

        KeisanGensoku_R011001(*ctx);

        EXPECT_EQ(f2(4)._Sabiki_KoujyoSiireZeigaku, yen(c.deduction10));
        EXPECT_EQ(f2(4)._Sabiki_KadaiChoseiZeigaku, yen(c.excess10));
        EXPECT_EQ(f2(0)._Sabiki_KadaiChoseiZeigaku, yen(c.excess3));
        EXPECT_EQ(f2(-3)._Sabiki_KadaiChoseiZeigaku, yen(c.excess3));
        EXPECT_EQ(f2(-1)._Sabiki_KadaiChoseiZeigaku, yen(c.excess10 + c.excess3));
        EXPECT_EQ(sin()._KoujyoKadaiChouseiZeigaku, yen(c.line3));
        EXPECT_EQ(sin()._KoujyoTaisyouSiireZeigaku, yen(c.line4));
    }
}

// Below 95 % the specific purchases count twice: as a tax base with output tax, and as purchases
// with deductible tax. At 95 % they vanish from both sides, although the bookings are the same.
struct SpecificCase {
    const char *name;
    std::int64_t nonTaxable;
    const char *ratio;
    std::int64_t taikagaku;   // line 1-2 of the 10 % column
    std::int64_t henkan;      // line 5-2
    std::int64_t siharai;     // specific purchases less returns
    std::int64_t shohizei;    // their national tax
    bool declared;
    std::int64_t line1;
    std::int64_t line2;
    std::int64_t line4;
    // In thousands of yen with the remainder dropped: 7,020 becomes 7.
    std::int64_t refundThousands;
};

// Taxable sales of 950,000 yen with 95,000 yen of booked tax; specific
// taxable purchases of 100,000 yen and returns of 10,000 yen.
TEST_F(Fuhyo2Test, SpecificTaxablePurchasesLeaveTheReturnAtNinetyFivePercent)
{
    const SpecificCase cases[] = {
        {"exactly 95 %", 50000, "95", 0, 0, 0, 0, false, 950000, 74100, 0, 0},
        // 950,000 / 1,000,001 = 94.9999 %.
        {"just below 95 %", 50001, "94.9", 100000, 780, 90000, 7020, true, 1050000, 81900, 7020, 7},
    };
    for (const SpecificCase &c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        tp().KAZE = 0;
        nuk(Col10, 110, 950000);
        tax(Col10, 110, 95000);
        nuk(Col10, 130, c.nonTaxable);
        nuk(Col10, 551, 100000);
        nuk(Col10, 581, 10000);
        // This test enters through KeisanFuhyo instead of the calculation itself, because it also
        // checks the refund details. The fake counts the calls to the finishing step, which must
        // run once per case, even when the refund figure is 0.
        FakePassSteps steps;

        KeisanFuhyo(*ctx, steps);

        EXPECT_EQ(f2(-1)._KazeiUriageWariai, dec(c.ratio));
        EXPECT_EQ(f1(4)._TokuteiKazeiSiireTaikagaku, yen(c.taikagaku));
        EXPECT_EQ(f1(4)._TokuteiSiireHenkanZeigaku, yen(c.henkan));
        EXPECT_EQ(f2(4)._TokuteiKazeiSiireSiharaiTaikagaku, yen(c.siharai));
        EXPECT_EQ(f2(4)._TokuteiKazeiSiireShohizeigaku, yen(c.shohizei));
        EXPECT_EQ(f2(-1)._TokuteiKazeiSiireShohizeigaku, yen(c.shohizei));
        EXPECT_EQ(sin()._TokuteiKazeiSiireAri, c.declared);
        EXPECT_EQ(sin()._KazeiHyoujungaku, yen(c.line1));
        EXPECT_EQ(sin()._Syohizeigaku, yen(c.line2));
        EXPECT_EQ(sin()._KoujyoTaisyouSiireZeigaku, yen(c.line4));
        EXPECT_EQ(sin()._HenkanTouTaikaZeigaku, yen(c.henkan));
        EXPECT_EQ(ctx->FuhyouSyuukei_R011001._TokuteiKazeiSiireTaikagaku[-1], yen(c.taikagaku));
        EXPECT_EQ(ctx->KanpuMeisai_Hojin.SiireMeisaiZeigaku, yen(c.refundThousands));
        EXPECT_EQ(steps.refundFinishes, 1);
    }
}

} // namespace
