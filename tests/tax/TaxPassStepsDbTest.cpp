// A whole calculation pass with the database steps on a copy of the test
// data set: settings, aggregation and the refund statement's finish.
#include "TaxDataSetFixture.h"
#include "tax/TaxPassError.h"
#include "taxforms/TaxPass.h"
#include "taxforms/TaxPassStepsDb.h"

#include <gtest/gtest.h>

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
