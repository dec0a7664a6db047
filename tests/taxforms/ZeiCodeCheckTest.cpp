/*
 * Calls CheckZeiCodeAndKeisan directly on a context, without the surrounding pass, and checks its
 * effects from code folding to the refund statement. The tests set the method, business type and
 * form generation in TaxPar and book amounts by code; the call then merges codes the method cannot
 * take, clears old form results, calculates, and under the general method may write the purchase
 * tax of the refund statement. Reset replaces the context between cases, so settings and bookings
 * must come after it, while changes to acc must come before it. User messages go to a recording
 * sink, so that silence can be checked as well as text.
 */
#include "TaxFormsTestSupport.h"

#include "foundation/MessageSink.h"
#include "taxforms/ZeiCodeCheck.h"

#include <vector>

namespace {

// Names one of the three aggregates in a case table; cell turns it into the matching member of
// TaxPar.
enum Agg { NUK, TAX, KOM };

struct Amount {
    Agg agg;
    int column;
    int code;
    std::int64_t yen;
};

struct FoldCase {
    const char *name;
    int kaze;
    int selJigyoKbn;
    int generation;
    int niwari;
    std::vector<Amount> booked;
    std::vector<Amount> expected; // every booked code and these codes are checked
};

class ZeiCodeCheckTest : public TaxFormsTest {
protected:
    // Returns a reference, so the same helper books an amount before the call and reads it
    // afterwards. A code unknown to GetZeiCodeRow lands on row 0, so mistyped codes would share
    // one cell without an error.
    Currency &cell(Agg agg, int column, int code)
    {
        TTaxAggregate &a = agg == NUK ? tp().NUK : agg == TAX ? tp().TAX : tp().KOM;
        return a[column][GetZeiCodeRow(code)];
    }

    FakePassSteps steps;
    RecordingMessageSink sink;
    // Declared after sink so that it is destroyed first, while the sink it points to still exists.
    ScopedMessageSink scopedSink{&sink};
};

TEST_F(ZeiCodeCheckTest, FoldsCodesTheTaxationMethodCannotTake)
{
    // The target code keeps its group and takes the business type as last digit. With type 3, 110,
    // 112 and 113 all end on 113: 100 + 20 + 3 = 123, so amounts of other types move too once a
    // general code has triggered the fold. The two-tenths rule uses type 2 whatever SelJigyoKbn
    // says, and under the general method as well: 100 + 10 = 110 on 112. Generation 1 has no type
    // 6, so 30 joins the 1 already on 115.
    const FoldCase cases[] = {
        {"general codes fold into the business type", 1, 3, 7, 0,
         {{NUK, Col10, 110, 100}, {NUK, Col10, 112, 20}, {NUK, Col10, 113, 3}, {TAX, Col10, 112, 5}, {KOM, ColK8, 110, 11}},
         {{NUK, Col10, 110, 0}, {NUK, Col10, 112, 0}, {NUK, Col10, 113, 123}, {TAX, Col10, 112, 0}, {TAX, Col10, 113, 5},
          {KOM, ColK8, 110, 0}, {KOM, ColK8, 113, 11}}},
        {"every group folds", 1, 5, 7, 0,
         {{NUK, Col10, 310, 7}, {KOM, Col8, 610, 8}, {TAX, Col10, 630, 9}, {NUK, Col10, 311, 1}},
         {{NUK, Col10, 310, 0}, {NUK, Col10, 311, 0}, {NUK, Col10, 315, 8}, {KOM, Col8, 610, 0}, {KOM, Col8, 615, 8},
          {TAX, Col10, 630, 0}, {TAX, Col10, 635, 9}}},
        // 100 in 110 and -100 in 310 sum to exactly 0: nothing is folded.
        {"cancelling general codes stay", 1, 3, 7, 0,
         {{NUK, Col10, 110, 100}, {NUK, Col10, 310, -100}, {NUK, Col10, 112, 50}},
         {{NUK, Col10, 110, 100}, {NUK, Col10, 310, -100}, {NUK, Col10, 112, 50}, {NUK, Col10, 113, 0}}},
        {"business types without general codes stay", 1, 3, 7, 0,
         {{NUK, Col10, 111, 10}, {KOM, Col10, 614, 20}},
         {{NUK, Col10, 111, 10}, {KOM, Col10, 614, 20}, {NUK, Col10, 113, 0}}},
        {"the general method keeps business-type codes", 0, 3, 7, 0,
         {{NUK, Col10, 110, 10}, {NUK, Col10, 111, 10}},
         {{NUK, Col10, 110, 10}, {NUK, Col10, 111, 10}}},
        {"generation 1 moves type 6 into type 5", 1, 3, 1, 0,
         {{NUK, Col10, 116, 30}, {KOM, Col10, 316, 7}, {NUK, Col10, 115, 1}},
         {{NUK, Col10, 116, 0}, {NUK, Col10, 115, 31}, {KOM, Col10, 316, 0}, {KOM, Col10, 315, 7}}},
        {"generation 7 keeps type 6", 1, 3, 7, 0,
         {{NUK, Col10, 116, 30}},
         {{NUK, Col10, 116, 30}, {NUK, Col10, 115, 0}}},
        {"two-tenths rule, simplified pass", 1, 5, 7, 1,
         {{NUK, Col10, 110, 100}, {NUK, Col10, 115, 10}, {KOM, Col10, 614, 7}},
         {{NUK, Col10, 110, 0}, {NUK, Col10, 115, 0}, {NUK, Col10, 112, 110}, {KOM, Col10, 614, 0},
          {KOM, Col10, 612, 7}}},
        {"two-tenths rule, general pass", 0, 5, 7, 1,
         {{NUK, Col10, 110, 100}, {TAX, Col10, 310, 5}, {KOM, Col3, 630, 2}},
         {{NUK, Col10, 110, 0}, {NUK, Col10, 112, 100}, {TAX, Col10, 310, 0}, {TAX, Col10, 312, 5},
          {KOM, Col3, 630, 0}, {KOM, Col3, 632, 2}}},
    };
    for (const FoldCase &c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        tp().KAZE = c.kaze;
        tp().SelJigyoKbn = c.selJigyoKbn;
        tp().SinkokuYousikiKbn = c.generation;
        tp().ZeigakuKoujyo2WariTokurei = c.niwari;
        for (const Amount &a : c.booked)
            cell(a.agg, a.column, a.code) += yen(a.yen);

        CheckZeiCodeAndKeisan(*ctx, false, steps);

        // Compares the cells listed in expected, so a code that must be emptied needs its own
        // entry with 0 there.
        for (const Amount &a : c.expected)
            EXPECT_EQ(cell(a.agg, a.column, a.code), yen(a.yen)) << "code " << a.code << " column " << a.column;
    }
    EXPECT_EQ(sink.count(), 0); // the data maker's call shows nothing
}

TEST_F(ZeiCodeCheckTest, NoticesOfTheFoldsWhenAsked)
{
    tp().KAZE = 1;
    tp().SelJigyoKbn = 3;
    // A general code has to be booked, since without one nothing is folded under the simplified
    // method.
    nuk(Col10, 110, 100);
    CheckZeiCodeAndKeisan(*ctx, true, steps);
    ASSERT_EQ(sink.count(), 1);
    EXPECT_EQ(sink.last().type, MsgType::Warning);
    EXPECT_TRUE(sink.last().text.contains(QStringLiteral("消費税コードを第三種事業へ読み替えて集計を行います。")));
    EXPECT_TRUE(sink.last().text.contains(QStringLiteral("    110～116 ---> 113\r")));
    EXPECT_TRUE(sink.last().text.endsWith(QStringLiteral("    630～636 ---> 633\r")));

    sink.clear();
    // The new context drops the booked 100 and the simplified method, so the one message counted
    // next belongs to the import notice.
    Reset();
    tp().KAZE = 0;
    tp().KazeiYunyuZeigakuAriKbn = 1;
    CheckZeiCodeAndKeisan(*ctx, true, steps);
    ASSERT_EQ(sink.count(), 1);
    EXPECT_TRUE(sink.last().text.startsWith(QStringLiteral("課税輸入に関する消費税区分として以下が入力されてるため")));

    sink.clear();
    CheckZeiCodeAndKeisan(*ctx, false, steps);
    EXPECT_EQ(sink.count(), 0);
}

TEST_F(ZeiCodeCheckTest, MissingBusinessTypeFoldsIntoTypeFourAndSaysSo)
{
    tp().KAZE = 1;
    tp().SelJigyoKbn = 0;
    nuk(Col10, 110, 100);
    QStringList notices;
    // The list receives the notice although false switches the messages off; the two channels are
    // independent. The replacement type 4 is also written back to SelJigyoKbn.
    CheckZeiCodeAndKeisan(*ctx, false, steps, &notices);
    EXPECT_EQ(tp().SelJigyoKbn, 4);
    EXPECT_EQ(nukAt(Col10, 114), yen(100));
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices.first().contains(QStringLiteral("第四種事業")));
}

struct TumiageCase {
    int generation;
    TDateTime kaisi;
    bool tumiageAfter;
};

TEST_F(ZeiCodeCheckTest, AccumulationFlagClearedForPeriodsFromOctober2023)
{
    // Clearing takes both conditions: generation 7 and a start on or after 2023-10-01. The second
    // case misses the date by one day, the third has the date but the older generation.
    const TumiageCase cases[] = {
        {7, TDateTime::encode(2023, 10, 1), false},
        {7, TDateTime::encode(2023, 9, 30), true},
        {6, TDateTime::encode(2023, 10, 1), true},
    };
    for (const TumiageCase &c : cases) {
        SCOPED_TRACE(c.generation);
        Reset();
        tp().SinkokuYousikiKbn = c.generation;
        tp().KAISI = c.kaisi;
        tp().TUMIAGE = true;
        CheckZeiCodeAndKeisan(*ctx, false, steps);
        EXPECT_EQ(tp().TUMIAGE, c.tumiageAfter);
    }
}

TEST_F(ZeiCodeCheckTest, EveryFormGenerationCalculates)
{
    for (int kaze : {0, 1}) {
        for (int generation = 0; generation <= 7; ++generation) {
            SCOPED_TRACE(testing::Message() << "kaze " << kaze << " generation " << generation);
            Reset();
            tp().KAZE = kaze;
            tp().SelJigyoKbn = 1;
            tp().SinkokuYousikiKbn = generation;
            tp().TUMIAGE = true;
            // 100,000 net of type 1 sales in the 5 % column of the older forms
            // and in the 10 % column of the current ones.
            kom(generation <= 3 ? Col5 : Col10, 111, generation <= 3 ? 105000 : 110000);
            CheckZeiCodeAndKeisan(*ctx, false, steps);
            // 105,000 x 100 / 105 and 110,000 x 100 / 110 both give 100,000. With kaze 0 the
            // amount stays on code 111 and still counts as sales.
            EXPECT_EQ(sin()._KazeiHyoujungaku, yen(100000));
            // The older forms keep the accumulation flag as it is.
            if (generation <= 3) {
                // The context's period starts in April 2024 here too, so it is the generation and
                // not the date that keeps the flag.
                EXPECT_TRUE(tp().TUMIAGE);
            }
        }
    }
}

// A negative nonTaxable selects the 5 % bookings without a sales ratio. The expected -1 in hojin
// or kojin means that the statement was not written.
struct OldRefundCase {
    const char *name;
    int generation;
    int kaze;
    int dataType;
    std::int64_t nonTaxable; // of 10,000 sales: 504 gives 94.9 %, 500 gives 95.0 %
    const char *hojin;
    const char *kojin;
    int finishes;
};

TEST_F(ZeiCodeCheckTest, PurchaseTaxOfTheRefundStatementForOlderForms)
{
    // In generation 0, 1,050,000 and 105,000 are 1,000,000 and 100,000 net, which at 4 % give
    // 40,000 + 4,000, stated as 44 thousand. In generation 2, 504 of 10,000 leaves 94.96 %, cut to
    // 94.9 %, and the specific purchases count: 6,300 + 6,300 = 12,600, stated as 12. At exactly
    // 95.0 % they drop out and 6,300 becomes 6. The individual's statement keeps the full 12,600
    // yen.
    const OldRefundCase cases[] = {
        // 40,000 + 4,000 of attached form 2-2 lines 9 and 11, no finishing call.
        {"generation 0", 0, 0, 1, -1, "44", "-1", 0},
        // 6,300 of purchase tax plus 6,300 of specific purchases at 94.9 %.
        {"generation 2 at 94.9 %", 2, 0, 1, 504, "12", "-1", 1},
        {"generation 2 at 95.0 %", 2, 0, 1, 500, "6", "-1", 1},
        {"generation 3 individual", 3, 0, 2, 504, "-1", "12600", 1},
        {"generation 0 simplified leaves it", 0, 1, 1, -1, "-1", "-1", 0},
        {"generation 1 simplified leaves it", 1, 1, 1, -1, "-1", "-1", 0},
    };
    for (const OldRefundCase &c : cases) {
        SCOPED_TRACE(c.name);
        acc.DATATYPE = c.dataType;
        Reset();
        // A fake of its own for each case starts the finishing count at zero; the fixture's steps
        // would carry it over.
        FakePassSteps fresh;
        tp().KAZE = c.kaze;
        tp().SelJigyoKbn = 1;
        tp().SinkokuYousikiKbn = c.generation;
        if (c.nonTaxable < 0) {
            kom(Col5, 511, 1050000);
            kom(Col5, 521, 105000);
        } else {
            // The two sales amounts add up to 10,000, so nonTaxable alone sets the taxable sales
            // ratio.
            nuk(Col8, 110, 10000 - c.nonTaxable);
            nuk(Col8, 130, c.nonTaxable);
            nuk(Col8, 551, 100000);
            kom(Col8, 511, 108000);
        }
        // A computed amount here is not negative, so -1 tells a field left alone from one set to
        // zero. It has to be planted after Reset, which replaces the context.
        ctx->KanpuMeisai_Hojin.SiireMeisaiZeigaku = yen(-1);
        ctx->KanpuMeisai_Hojin.SiireMeisaiZeigaku_Syusei = yen(-1);
        ctx->KanpuMeisai_Kojin.SiireMeisaiZeigaku = yen(-1);
        ctx->KanpuMeisai_Kojin.SiireMeisaiZeigaku_Syusei = yen(-1);

        CheckZeiCodeAndKeisan(*ctx, false, fresh);

        EXPECT_EQ(ctx->KanpuMeisai_Hojin.SiireMeisaiZeigaku, dec(c.hojin));
        EXPECT_EQ(ctx->KanpuMeisai_Hojin.SiireMeisaiZeigaku_Syusei, dec(c.hojin));
        EXPECT_EQ(ctx->KanpuMeisai_Kojin.SiireMeisaiZeigaku, dec(c.kojin));
        EXPECT_EQ(ctx->KanpuMeisai_Kojin.SiireMeisaiZeigaku_Syusei, dec(c.kojin));
        EXPECT_EQ(fresh.refundFinishes, c.finishes);
    }
}

struct RefundCase {
    const char *name;
    int dataType;
    int kaze;
    const char *hojin;
    const char *kojin;
    int finishes;
};

// 1,234,999.9 yen of import tax booked directly (code 724).
TEST_F(ZeiCodeCheckTest, PurchaseTaxOfTheRefundStatement)
{
    // Data types 1 and 3 fill the corporate statement in thousands, 1,234,999.9 becoming 1,234;
    // type 2 fills the individual one and keeps the fraction. Type 0 writes neither, yet the
    // finishing step still runs, so that call depends on the method and not on a statement having
    // been written.
    const RefundCase cases[] = {
        {"corporation: thousands, fraction dropped", 1, 0, "1234", "-1", 1},
        {"medical corporation", 3, 0, "1234", "-1", 1},
        {"individual: yen", 2, 0, "-1", "1234999.9", 1},
        {"other data type", 0, 0, "-1", "-1", 1},
        {"simplified pass leaves it", 1, 1, "-1", "-1", 0},
    };
    for (const RefundCase &c : cases) {
        SCOPED_TRACE(c.name);
        acc.DATATYPE = c.dataType;
        Reset();
        FakePassSteps fresh;
        tp().KAZE = c.kaze;
        // Assigned directly because the tax helper takes whole yen and could not carry the .9.
        tp().TAX[Col10][GetZeiCodeRow(724)] = dec("1234999.9");
        ctx->KanpuMeisai_Hojin.SiireMeisaiZeigaku = yen(-1);
        ctx->KanpuMeisai_Hojin.SiireMeisaiZeigaku_Syusei = yen(-1);
        ctx->KanpuMeisai_Kojin.SiireMeisaiZeigaku = yen(-1);
        ctx->KanpuMeisai_Kojin.SiireMeisaiZeigaku_Syusei = yen(-1);

        CheckZeiCodeAndKeisan(*ctx, false, fresh);

        EXPECT_EQ(ctx->KanpuMeisai_Hojin.SiireMeisaiZeigaku, dec(c.hojin));
        EXPECT_EQ(ctx->KanpuMeisai_Hojin.SiireMeisaiZeigaku_Syusei, dec(c.hojin));
        EXPECT_EQ(ctx->KanpuMeisai_Kojin.SiireMeisaiZeigaku, dec(c.kojin));
        EXPECT_EQ(ctx->KanpuMeisai_Kojin.SiireMeisaiZeigaku_Syusei, dec(c.kojin));
        EXPECT_EQ(fresh.refundFinishes, c.finishes);
    }
}

TEST_F(ZeiCodeCheckTest, ResetKeepsOnlyTheSixthBusinessTypeLinesAndTheOldFormAdjustments)
{
    // Nothing is booked, so the calculation yields zeros and a planted value that survives was
    // spared by the reset.
    tp().KAZE = 0;
    tp().Adjust19a = yen(11);
    tp().Adjust20b = yen(22);
    sin()._JigyoKubunUriage6 = yen(5);
    sin()._JigyoKubunWariai6 = yen(6);
    sin()._JigyoKubunUriage5 = yen(7);
    sin()._KazeiHyoujungaku63 = yen(9);
    sin()._KikakuteiZeigaku = yen(10);
    ctx->Fuhyou1._01 = yen(1);
    ctx->FuhyouSyuukei_H260401._KazeiHyoujungaku = yen(3);

    CheckZeiCodeAndKeisan(*ctx, false, steps);

    EXPECT_EQ(sin()._JigyoKubunUriage6, yen(5));
    EXPECT_EQ(sin()._JigyoKubunWariai6, yen(6));
    EXPECT_EQ(sin()._JigyoKubunUriage5, yen(0));
    EXPECT_EQ(sin()._KazeiHyoujungaku63, yen(0));
    EXPECT_EQ(sin()._KikakuteiZeigaku, yen(0));
    EXPECT_EQ(ctx->Fuhyou1._01, yen(0));
    EXPECT_EQ(ctx->FuhyouSyuukei_H260401._KazeiHyoujungaku, yen(0));
    // The adjustments are inputs in TaxPar, not form results: they are copied into the form after
    // it has been cleared.
    EXPECT_EQ(ctx->Fuhyou22._19a, yen(11));
    EXPECT_EQ(ctx->Fuhyou22._20b, yen(22));
    // Both come out as 1 although SelJigyoKbn is 4 by default and the pass is a general one, so
    // the 1 is not the selected business type.
    EXPECT_EQ(ctx->Fuhyou5._JigyoSyuruiKbn, yen(1));
    EXPECT_EQ(ctx->Fuhyou5._JigyoSyuruiKbn2, yen(1));
}

} // namespace
