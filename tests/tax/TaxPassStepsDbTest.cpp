// A whole calculation pass with the database steps on a copy of the test
// data set: settings, aggregation and the refund statement's finish.
#include "TaxDataSetFixture.h"
#include "tax/TaxPassError.h"
#include "tax/TokureiKeisan.h"
#include "taxforms/TaxPass.h"
#include "taxforms/TaxPassStepsDb.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

class TaxPassStepsDbTest : public TaxDataSetTest {
protected:
    void SetUp() override
    {
        TaxDataSetTest::SetUp();
        JournalLine sale;
        sale.nuk = yen(1000000);
        sale.zei = yen(100000);
        book(sale);
        JournalLine purchase;
        purchase.kcode = QStringLiteral("5210");
        purchase.taishaku = 1;
        purchase.taxcode = 511;
        purchase.taxdc = 1;
        purchase.nuk = yen(400000);
        purchase.zei = yen(40000);
        book(purchase);
    }

    TTaxPassRequest request(int kaze) const
    {
        TTaxPassRequest r;
        r.Kaze = kaze;
        r.Kaisi = ymd(2024, 4, 1);
        r.Owari = ymd(2025, 3, 31);
        r.CheckOldRateImports = true;
        return r;
    }
};

TEST_F(TaxPassStepsDbTest, GeneralPassReadsSettingsAggregatesAndFinishesTheRefundDetails)
{
    TTaxRunContext ctx(acc);
    TTaxPassStepsDb steps(*DM, 0, ymd(2024, 4, 1), ymd(2025, 3, 31));
    const TTaxPassResult result = RunTaxCalculationPass(ctx, steps, request(0));
    EXPECT_EQ(result.Status, TTaxPassStatus::Calculated);
    // The settings were created with their defaults: sales computed back
    // from gross amounts, purchases accumulated.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM TAX_KAZEIHOUSIKI")), QStringLiteral("1"));
    EXPECT_EQ(ctx.TaxPar.KOM[Col10][1], yen(1100000));
    EXPECT_EQ(ctx.TaxPar.NUK[Col10][31], yen(400000));
    EXPECT_EQ(ctx.TaxPar.TAX[Col10][31], yen(40000));
    // The purchase details in thousands of yen with their total.
    EXPECT_EQ(ctx.KanpuMeisai_Hojin.SiireMeisaiPL[1][1], yen(440));
    EXPECT_EQ(ctx.KanpuMeisai_Hojin.SiireMeisaiPL[1][4], yen(440));
    EXPECT_EQ(ctx.KanpuMeisai_Hojin.SiireMeisaiPL[5][4], yen(440));
    EXPECT_EQ(steps.LastSyuukei().linesRead, 2);
}

TEST_F(TaxPassStepsDbTest, SimplifiedPassLeavesTheRefundDetailsInYen)
{
    TTaxRunContext ctx(acc);
    TTaxPassStepsDb steps(*DM, 0, ymd(2024, 4, 1), ymd(2025, 3, 31));
    RunTaxCalculationPass(ctx, steps, request(1));
    EXPECT_EQ(ctx.KanpuMeisai_Hojin.SiireMeisaiPL[1][1], yen(440000));
    EXPECT_EQ(ctx.KanpuMeisai_Hojin.SiireMeisaiPL[5][4], Currency());
}

TEST_F(TaxPassStepsDbTest, FiftyPercentCreditLinesStopThePass)
{
    JournalLine fifty;
    fifty.kcode = QStringLiteral("6150");
    fifty.taishaku = 1;
    fifty.taxcode = 718;
    fifty.taxdc = 1;
    book(fifty);
    TTaxRunContext ctx(acc);
    TTaxPassStepsDb steps(*DM, 0, ymd(2024, 4, 1), ymd(2025, 3, 31));
    EXPECT_THROW(RunTaxCalculationPass(ctx, steps, request(0)), ETaxPassError);
}

// One steps object reads the journal once for the passes of its run; a new
// object (a new run) reads it afresh.
TEST_F(TaxPassStepsDbTest, TheJournalIsReadOncePerRun)
{
    TTaxPassRequest general = request(0);
    general.CheckOldRateImports = false;
    TTaxRunContext ctx(acc);
    TTaxPassStepsDb steps(*DM, 0, ymd(2024, 4, 1), ymd(2025, 3, 31));
    ASSERT_EQ(RunTaxCalculationPass(ctx, steps, general).Status, TTaxPassStatus::Calculated);
    const TTAXPAR first = ctx.TaxPar;
    EXPECT_EQ(ctx.TaxPar.KOM[Col10][1], yen(1100000));

    JournalLine late;
    late.nuk = yen(7000);
    late.zei = yen(700);
    book(late);

    ASSERT_EQ(RunTaxCalculationPass(ctx, steps, general).Status, TTaxPassStatus::Calculated);
    EXPECT_EQ(steps.LastSyuukei().linesRead, 2);
    EXPECT_TRUE(ctx.TaxPar.NUK == first.NUK);
    EXPECT_TRUE(ctx.TaxPar.TAX == first.TAX);
    EXPECT_TRUE(ctx.TaxPar.KOM == first.KOM);
    EXPECT_EQ(ctx.TaxPar.KOM[Col10][1], yen(1100000));

    TTaxRunContext next(acc);
    TTaxPassStepsDb nextRun(*DM, 0, ymd(2024, 4, 1), ymd(2025, 3, 31));
    ASSERT_EQ(RunTaxCalculationPass(next, nextRun, general).Status, TTaxPassStatus::Calculated);
    EXPECT_EQ(nextRun.LastSyuukei().linesRead, 3);
    EXPECT_EQ(next.TaxPar.KOM[Col10][1], yen(1107700));
}

// The old-rate import check of a run is answered from the journal read the
// aggregation then uses: the same answer as the check on the database
// (every live debit line of the period, of any facility, whether or not the
// chart or SIWAKE2 holds it), and the journal is not read again.
TEST_F(TaxPassStepsDbTest, TheOldRateCheckReadsTheJournalTheAggregationUses)
{
    struct Case {
        const char *name;
        std::function<void(JournalLine &)> change;
        int generation;
        bool found;
        bool aggregated; // whether the aggregation reads the import line
    };
    const Case cases[] = {
        {"import at 5 %", [](JournalLine &) {}, 7, true, true},
        {"import at 3 %, code 771", [](JournalLine &l) { l.oldrate = 1; l.taxcode = 771; }, 7, true, true},
        {"credit side", [](JournalLine &l) { l.taishaku = 2; }, 7, false, true},
        {"8 % is no old rate here", [](JournalLine &l) { l.oldrate = 3; }, 7, false, true},
        {"no import code", [](JournalLine &l) { l.taxcode = 511; }, 7, false, true},
        {"another facility", [](JournalLine &l) { l.scode = QStringLiteral("02"); }, 7, true, true},
        {"account not in the chart", [](JournalLine &l) { l.kcode = QStringLiteral("X999"); }, 7, true, false},
        {"without SIWAKE2", [](JournalLine &l) { l.withSiwake2 = false; }, 7, true, false},
        {"deleted", [](JournalLine &l) { l.delflg = 1; }, 7, false, false},
        {"after the period", [](JournalLine &l) { l.hizuke = ymd(2025, 4, 1); }, 7, false, false},
        {"older forms", [](JournalLine &) {}, 3, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        exec(QStringLiteral("DELETE FROM SIWAKE2"));
        exec(QStringLiteral("DELETE FROM SIWAKE"));
        book(JournalLine());
        JournalLine import;
        import.kcode = QStringLiteral("5210");
        import.taishaku = 1;
        import.taxcode = 521;
        import.taxdc = 1;
        import.oldrate = 2;
        import.rit = yen(5);
        c.change(import);
        book(import);

        TTaxRunContext ctx(acc);
        TTaxPassStepsDb steps(*DM, 0, ymd(2024, 4, 1), ymd(2025, 3, 31));
        steps.ReadTaxSettings(ctx);
        ctx.TaxPar.KAISI = ymd(2024, 4, 1);
        ctx.TaxPar.OWARI = ymd(2025, 3, 31);
        ASSERT_TRUE(ctx.TaxPar.SCODE.trimmed().isEmpty());
        EXPECT_EQ(steps.IsOldRateYunyuSiwake(c.generation, ctx.TaxPar), c.found);
        EXPECT_EQ(IsOldRateYunyuSiwake(*DM, c.generation, ctx.TaxPar), c.found);

        // A line booked after the check is not seen by the aggregation of
        // the same run when the check read the journal (current forms).
        JournalLine late;
        late.nuk = yen(7000);
        book(late);
        ctx.TaxPar.KAZE = 0;
        ctx.TaxPar.SinkokuYousikiKbn = 7;
        steps.ReadSiwakeSyuukei(ctx);
        const int afterCheck = c.generation >= 4 ? 0 : 1;
        EXPECT_EQ(steps.LastSyuukei().linesRead, 1 + (c.aggregated ? 1 : 0) + afterCheck);
    }
}

TEST_F(TaxPassStepsDbTest, SettingsAreNarrowedForTheRunPeriodAndNotCreatedInAReadOnlyDataSet)
{
    acc.KISHU = acc.KAISI = ymd(2020, 4, 1);
    acc.KIMATU = ymd(2021, 3, 31);
    exec(QStringLiteral("INSERT INTO ACCREG(AGROUP,ACODE,ATYPE,ATEXT) VALUES('消費税設定','税額特計＿仕＿区分１','整数','1')"));

    TTaxRunContext ctx(acc);
    TTaxPassStepsDb late(*DM, 1, ymd(2020, 10, 1), ymd(2021, 3, 31));
    late.ReadTaxSettings(ctx);
    EXPECT_EQ(ctx.TaxPar.TokureiKeisanSiireHizuke[0], ymd(2020, 4, 1));
    EXPECT_EQ(ctx.TaxPar.TokureiKeisanSiireHizuke[1], ymd(2020, 9, 30));

    TTaxPassStepsDb whole(*DM, 1, ymd(2020, 4, 1), ymd(2021, 3, 31));
    whole.ReadTaxSettings(ctx);
    EXPECT_EQ(ctx.TaxPar.TokureiKeisanSiireHizuke[1], ymd(2021, 3, 31));

    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM TAX_KAZEIHOUSIKI")), QStringLiteral("0"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM ACCREG")), QStringLiteral("1"));
}

} // namespace
