/*
 * Runs the whole tax calculation pass against a fake set of steps and checks the forms it leaves
 * in the context. The fake hands out a settings template and books a table of amounts; the pass
 * lays the request's method and period over those settings, may stop at the old-rate import check,
 * and otherwise aggregates, folds codes and calculates. Tests therefore change steps.settings and
 * steps.bookings rather than the context's TaxPar, which the settings read overwrites. The fake's
 * counters add up over the passes of one test, so later expectations include earlier calls.
 */
#include "TaxFormsTestSupport.h"

#include "taxforms/TaxPass.h"

namespace {

class TaxPassTest : public TaxFormsTest {
protected:
    TaxPassTest()
    {
        SetDefaultSettings(steps.settings);
        steps.settings.KAISI = TDateTime(); // the pass sets the period
        steps.settings.OWARI = TDateTime();
        // Generation 0 and the set flag are values the pass has to replace: the tests expect
        // generation 7, and the flag cleared for a period that starts in April 2024.
        steps.settings.SinkokuYousikiKbn = 0;
        steps.settings.TUMIAGE = true;
        // 10 %: type 1 sales of 1,000,000 net, booked on the general-method code.
        steps.bookings = {{Col10, 110, 0, 0, 1100000}, {Col10, 511, 0, 0, 330000}};
    }

    // Leaves SinkokuYousikiKbn at its default, with which the pass picks generation 7; a test of
    // older forms sets the field itself.
    TTaxPassRequest request(int kaze, bool checkImports) const
    {
        TTaxPassRequest r;
        r.Kaze = kaze;
        r.Kaisi = TDateTime::encode(2024, 4, 1);
        r.Owari = TDateTime::encode(2025, 3, 31);
        r.CheckOldRateImports = checkImports;
        return r;
    }

    FakePassSteps steps;
};

TEST_F(TaxPassTest, SimplifiedPassRunsEveryStepOnTheContext)
{
    steps.settings.KAZE = 0; // the data set's own method
    steps.settings.SelJigyoKbn = 1;
    sin()._KazeiHyoujungaku63 = yen(77); // kept by the reset before aggregation

    const TTaxPassResult r = RunTaxCalculationPass(*ctx, steps, request(1, true));

    EXPECT_EQ(r.Status, TTaxPassStatus::Calculated);
    // OwnKaze reports the method found in the settings, 0, while KAZE in the context holds the
    // requested 1.
    EXPECT_EQ(r.OwnKaze, 0);
    EXPECT_TRUE(r.Notices.isEmpty());
    EXPECT_EQ(steps.settingsReads, 1);
    EXPECT_EQ(steps.oldRateChecks, 1);
    EXPECT_EQ(steps.checkedGeneration, 7);
    EXPECT_EQ(steps.aggregations, 1);
    EXPECT_EQ(steps.refundFinishes, 0);
    EXPECT_EQ(tp().KAZE, 1);
    EXPECT_FALSE(tp().TUMIAGE);
    EXPECT_EQ(tp().SinkokuYousikiKbn, 7);
    EXPECT_EQ(tp().KAISI, TDateTime::encode(2024, 4, 1));
    EXPECT_EQ(tp().OWARI, TDateTime::encode(2025, 3, 31));
    // The general-method code went to type 1: 78,000 x 90 %.
    EXPECT_EQ(komAt(Col10, 110), yen(0));
    EXPECT_EQ(komAt(Col10, 111), yen(1100000));
    // 1,100,000 x 100 / 110 is 1,000,000 net, and 7.8 % of that is 78,000; deducting 90 % leaves
    // 7,800. The 330,000 of purchases on code 511 do not enter the simplified deduction.
    EXPECT_EQ(sin()._KoujyoTaisyouSiireZeigaku, yen(70200));
    EXPECT_EQ(sin()._SasihikiZeigaku, yen(7800));
}

TEST_F(TaxPassTest, OldRateImportsStopThePassBeforeAnythingIsAggregated)
{
    steps.oldRateImports = true;
    ctx->Fuhyou1_R011001[-1]._KazeiHyoujungaku = yen(5); // left as it was

    const TTaxPassResult r = RunTaxCalculationPass(*ctx, steps, request(1, true));

    EXPECT_EQ(r.Status, TTaxPassStatus::OldRateImports);
    EXPECT_EQ(steps.aggregations, 0);
    EXPECT_EQ(ctx->Fuhyou1_R011001[-1]._KazeiHyoujungaku, yen(5));
    // The requested method is already in the context when the pass stops, so a stopped pass does
    // not leave TaxPar as it was.
    EXPECT_EQ(tp().KAZE, 1);

    // The general pass does not ask.
    const TTaxPassResult g = RunTaxCalculationPass(*ctx, steps, request(0, false));
    EXPECT_EQ(g.Status, TTaxPassStatus::Calculated);
    EXPECT_EQ(steps.oldRateChecks, 1);
    EXPECT_EQ(steps.refundFinishes, 1);
}

struct JigyoCase {
    const char *name;
    int ownKaze;
    int taxJigyou;
    int passKaze;
    bool notice;
};

TEST_F(TaxPassTest, SimplifiedCompanyWithoutBusinessTypeIsToldOfTypeFour)
{
    const JigyoCase cases[] = {
        {"simplified company, no type", 1, 0, 1, true},
        {"its general pass", 1, 0, 0, false},
        {"simplified company with a type", 1, 3, 1, false},
        {"general company, no type", 0, 0, 1, false},
    };
    for (const JigyoCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Has to precede Reset, which builds the context from acc. SelJigyoKbn is 4 in the first
        // case and in the last, so it cannot decide the notice: that takes an unset TAXJIGYOU, the
        // company's own method 1 and a simplified pass together.
        acc.TAXJIGYOU = c.taxJigyou;
        Reset();
        steps.settings.KAZE = c.ownKaze;
        steps.settings.SelJigyoKbn = c.taxJigyou == 0 ? 4 : c.taxJigyou; // as the settings store gives it
        const TTaxPassResult r = RunTaxCalculationPass(*ctx, steps, request(c.passKaze, false));
        EXPECT_EQ(r.Notices.contains(TaxNoticeJigyoKbnUnset), c.notice);
        if (c.notice) {
            EXPECT_EQ(komAt(Col10, 114), yen(1100000));
        }
    }
}

TEST_F(TaxPassTest, SecondPassOnTheSameContextMatchesAFreshOne)
{
    steps.settings.ZeigakuKoujyo2WariTokurei = 1;
    steps.bookings.append({Col8, 113, 0, 0, 108000}); // an old rate: simplified forms under the rule
    // This pass leaves folded amounts and simplified forms in the context. The next one has to
    // read the settings and book the amounts anew, and end with the same forms as a context that
    // has run nothing before.
    RunTaxCalculationPass(*ctx, steps, request(1, true));
    const TTaxPassResult second = RunTaxCalculationPass(*ctx, steps, request(0, false));

    TTaxRunContext fresh(acc);
    FakePassSteps freshSteps;
    freshSteps.settings = steps.settings;
    freshSteps.bookings = steps.bookings;
    const TTaxPassResult only = RunTaxCalculationPass(fresh, freshSteps, request(0, false));

    EXPECT_EQ(second.Status, only.Status);
    EXPECT_EQ(ctx->Sinkokusyo, fresh.Sinkokusyo);
    EXPECT_EQ(ctx->FuhyouSyuukei_R011001, fresh.FuhyouSyuukei_R011001);
    EXPECT_EQ(ctx->Fuhyou4_R011001[-1], fresh.Fuhyou4_R011001[-1]);
    EXPECT_EQ(ctx->TaxPar.SIR_RATE2, dec("0.8"));
    EXPECT_EQ(ctx->TaxPar.TeisyutuFuhyo, 2);
}

} // namespace

namespace {

// The amounts are named after form lines and compared with five fields of Sinkokusyo. In each row
// line26 is line9 plus line20, for example 1,300 + 200 = 1,500.
struct GenerationPassCase {
    int generation;
    int kaze;
    std::int64_t line1, line4, line9, line20, line26;
};

TEST_F(TaxPassTest, WholePassOnAnOlderFormGeneration)
{
    // Type 1 sales of 100,000 net at 3 %, 5 % and 8 %; purchases with 2,000
    // yen of national tax at 5 %.
    steps.settings.SelJigyoKbn = 1;
    steps.bookings = {{Col3, 111, 0, 0, 103000},
                      {Col5, 111, 0, 0, 105000},
                      {Col8, 111, 0, 0, 108000},
                      {Col5, 511, 0, 0, 52500}};
    // Generation 0 leaves the 8 % column out, hence 200,000 and not 300,000. The purchases of
    // 52,500 are 50,000 net, which gives 2,000 at 4 %. In the simplified rows of generations 1 to
    // 3, 13,300 less 11,970 is 1,330, cut to 1,300.
    const GenerationPassCase cases[] = {
        // 3,000 + 4,000 less 2,000; local 25 % of the 5 % part's 2,000.
        {0, 0, 200000, 2000, 5000, 500, 5500},
        // 3,000 + 4,000 + 6,300 less 2,000; local 500 + 6,300 x 17 / 63.
        {1, 0, 300000, 2000, 11300, 2200, 13500},
        {2, 0, 300000, 2000, 11300, 2200, 13500},
        {3, 0, 300000, 2000, 11300, 2200, 13500},
        // One business type: 7,000 x 90 %; local on the 5 % part, 400 x 25 %.
        {0, 1, 200000, 6300, 700, 100, 800},
        // One business type, each column at 90 %: 2,700 + 3,600 + 5,670 of
        // 13,300; local on the 5 % and 8 % parts, 400 x 25 % + 630 x 17 / 63
        // = 270, due in hundreds.
        {1, 1, 300000, 11970, 1300, 200, 1500},
        {2, 1, 300000, 11970, 1300, 200, 1500},
        {3, 1, 300000, 11970, 1300, 200, 1500},
    };
    for (const GenerationPassCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "generation " << c.generation << " kaze " << c.kaze);
        Reset();
        TTaxPassRequest r = request(c.kaze, false);
        r.SinkokuYousikiKbn = c.generation;
        const TTaxPassResult result = RunTaxCalculationPass(*ctx, steps, r);
        EXPECT_EQ(result.Status, TTaxPassStatus::Calculated);
        EXPECT_EQ(tp().SinkokuYousikiKbn, c.generation);
        EXPECT_EQ(sin()._KazeiHyoujungaku, yen(c.line1));
        EXPECT_EQ(sin()._KoujyoTaisyouSiireZeigaku, yen(c.line4));
        EXPECT_EQ(sin()._SasihikiZeigaku, yen(c.line9));
        EXPECT_EQ(sin()._JyoutoWariNouzeigaku, yen(c.line20));
        EXPECT_EQ(sin()._GoukeiZeigaku, yen(c.line26));
    }

    // Without a generation a 2015 period still runs the current forms.
    Reset();
    TTaxPassRequest r = request(0, false);
    r.Kaisi = TDateTime::encode(2015, 4, 1);
    r.Owari = TDateTime::encode(2016, 3, 31);
    EXPECT_EQ(RunTaxCalculationPass(*ctx, steps, r).Status, TTaxPassStatus::Calculated);
    // The settings template holds 0 and the request names no generation, so the 7 is the pass's
    // own choice.
    EXPECT_EQ(tp().SinkokuYousikiKbn, 7);
}

} // namespace
