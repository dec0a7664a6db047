// Old-rate import check, the special-calculation worksheets and the old-rate
// flag of a pass.
#include "TaxDataSetFixture.h"
#include "tax/TokureiKeisan.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// ------------------------------------------------------------ old-rate imports

struct ImportLineCase {
    // Becomes part of the generated test name, so it must be unique in the list and made of
    // letters and digits.
    const char *name;
    // Generations 4 and 7 search the journal, while 3 gives false even for a line that would
    // match.
    int generation;
    int taishaku;
    // 1 stands for 3 %, 2 for 5 % and 3 for 8 %; only the first two count as old here.
    int oldrate;
    // Codes 722 and 571 count as imports in these cases, 511 and 724 do not.
    int taxcode;
    int delflg;
    TDateTime date;
    bool found;
};

// Joins the fixture with the database to the parameter interface, so each case runs in a test of
// its own and sees only the line it books.
class OldRateImportTest : public TaxDataSetTest, public ::testing::WithParamInterface<ImportLineCase> {};

TEST_P(OldRateImportTest, OnlyLiveDebitImportLinesAtOldRatesInThePeriodCount)
{
    const ImportLineCase &c = GetParam();
    JournalLine l;
    l.kcode = QStringLiteral("5210");
    l.taishaku = c.taishaku;
    l.taxdc = 1;
    l.oldrate = c.oldrate;
    l.taxcode = c.taxcode;
    l.delflg = c.delflg;
    l.hizuke = c.date;
    l.rit = yen(5);
    // The line must be in the database before the check, which reads the journal through DM and
    // not through l.
    book(l);
    TTAXPAR tp;
    // Both ends of the period matter: a line dated on the last day, 2025-03-31, is found, while
    // one dated the day before the start is not.
    tp.KAISI = ymd(2024, 4, 1);
    tp.OWARI = ymd(2025, 3, 31);
    EXPECT_EQ(IsOldRateYunyuSiwake(*DM, c.generation, tp), c.found);
    // The check must leave no transaction open, whether it found a line or not.
    EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());
}

// Each case that expects false changes exactly one property of the first case, so a failure points
// directly to the condition that broke.
INSTANTIATE_TEST_SUITE_P(
    Lines, OldRateImportTest,
    ::testing::Values(ImportLineCase{"DebitAtFivePercent", 7, 1, 2, 722, 0, ymd(2024, 6, 1), true},
                      ImportLineCase{"DebitAtThreePercentOnLastDay", 4, 1, 1, 571, 0, ymd(2025, 3, 31), true},
                      ImportLineCase{"OlderGenerationNeverLooks", 3, 1, 2, 722, 0, ymd(2024, 6, 1), false},
                      ImportLineCase{"CreditLine", 7, 2, 2, 722, 0, ymd(2024, 6, 1), false},
                      ImportLineCase{"DeletedLine", 7, 1, 2, 722, 1, ymd(2024, 6, 1), false},
                      ImportLineCase{"BeforeThePeriod", 7, 1, 2, 722, 0, ymd(2024, 3, 31), false},
                      ImportLineCase{"EightPercent", 7, 1, 3, 722, 0, ymd(2024, 6, 1), false},
                      ImportLineCase{"NotAnImport", 7, 1, 2, 511, 0, ymd(2024, 6, 1), false},
                      ImportLineCase{"NationalTaxImportCode", 7, 1, 2, 724, 0, ymd(2024, 6, 1), false}),
    [](const ::testing::TestParamInfo<ImportLineCase> &info) { return std::string(info.param.name); });

// ------------------------------------------------------------ worksheets

class TokureiReadTest : public TaxDataSetTest {
protected:
    void SetUp() override
    {
        // The base setup comes first, since the context is then built on acc from the fixture.
        TaxDataSetTest::SetUp();
        ctx = std::make_unique<TTaxRunContext>(acc);
        ctx->TaxPar.SinkokuYousikiKbn = 7;
    }
    void TearDown() override
    {
        // The hook outlives a test and may hold references to that test's local variables. Left in
        // place, it would run in the next test with dangling references.
        SetTokureiAfterCountHook({});
        TaxDataSetTest::TearDown();
    }

    // Adds one business to the ten-business-day worksheet. a is the sales amount to split, e the
    // sales of the ten days and ek their reduced-rate part, so the share is ek / e. With fifty set
    // to 1, half is used instead. The ten-day dates are the same for each row.
    void salesRow(int rec, int fifty, std::int64_t a, std::int64_t e, std::int64_t ek)
    {
        exec(QStringLiteral("INSERT INTO TAX_TOKUREI_URIAGE_10EIGYOUBI (FREC, FJIGYOUNAME, FWARIAI50, FKOMOKU010, "
                            "FKOMOKU020, FKOMOKU021, FKOMOKU030, FKOMOKU040) VALUES (:FREC, :NAME, :W, :A, "
                            "'2019-10-01', '2019-10-14', :E, :EK)"),
             [&](fb::Query &q) {
                 q.paramByName(QStringLiteral("FREC")).setInt(rec);
                 q.paramByName(QStringLiteral("NAME")).setString(QStringLiteral("事業%1").arg(rec));
                 q.paramByName(QStringLiteral("W")).setInt(fifty);
                 q.paramByName(QStringLiteral("A")).setCurrency(yen(a));
                 q.paramByName(QStringLiteral("E")).setCurrency(yen(e));
                 q.paramByName(QStringLiteral("EK")).setCurrency(yen(ek));
             });
    }
    // Adds one business to the purchase worksheet: sk / s is the reduced-rate share of sales, and
    // it is applied to purchases plus cargo.
    void siireRow(int rec, int fifty, std::int64_t s, std::int64_t sk, std::int64_t purchases, std::int64_t cargo)
    {
        exec(QStringLiteral("INSERT INTO TAX_TOKUREI_SIIRE_URIAGEWARIAI (FREC, FJIGYOUNAME, FWARIAI50, FKOMOKU010, "
                            "FKOMOKU020, FKOMOKU030, FKOMOKU040) VALUES (:FREC, '小売', :W, :S, :SK, :P, :C)"),
             [&](fb::Query &q) {
                 q.paramByName(QStringLiteral("FREC")).setInt(rec);
                 q.paramByName(QStringLiteral("W")).setInt(fifty);
                 q.paramByName(QStringLiteral("S")).setCurrency(yen(s));
                 q.paramByName(QStringLiteral("SK")).setCurrency(yen(sk));
                 q.paramByName(QStringLiteral("P")).setCurrency(yen(purchases));
                 q.paramByName(QStringLiteral("C")).setCurrency(yen(cargo));
             });
    }

    std::unique_ptr<TTaxRunContext> ctx;
};

TEST_F(TokureiReadTest, TenBusinessDaySalesAreSplitByShare)
{
    // FKEISANHYOU 1 marks the common row of the ten-business-day sheet, and 2 that of the
    // purchase-ratio sheet. The four small totals differ, so swapped columns would show.
    exec(QStringLiteral("INSERT INTO TAX_TOKUREI_URIAGE_COMMON (FKEISANHYOU, FTAISYOUKIKAN_START, FTAISYOUKIKAN_END, "
                        "FGOKEI_K8, FGOKEI_10, FKOMOKU010_K8, FKOMOKU010_10) VALUES (1, '2019-10-01', '2020-03-31', "
                        "11, 22, 33, 44)"));
    salesRow(1, 1, 1080000, 0, 0);
    salesRow(2, 0, 1000000, 300000, 100000);
    salesRow(3, 0, 500000, 0, 0);
    ReadTokureiKeisan(*ctx, *DM);

    const TTokureiKeisan_Uriage010_R011001 &r = ctx->TokureiKeisan_Uriage010;
    EXPECT_EQ(r.TekiyoHizuke_Start, ymd(2019, 10, 1));
    EXPECT_EQ(r.TekiyoHizuke_End, ymd(2020, 3, 31));
    // In the two-element arrays, index 0 is the reduced 8 % and index 1 is 10 %.
    EXPECT_EQ(r.KazeiSisanJyoutoGokei_ZenJigyo[0], yen(11));
    EXPECT_EQ(r.KazeiSisanJyoutoGokei_ZenJigyo[1], yen(22));
    EXPECT_EQ(r.KazeiSisanJyoutoGokei_KbnKeiriKanou[0], yen(33));
    EXPECT_EQ(r.KazeiSisanJyoutoGokei_KbnKeiriKanou[1], yen(44));
    ASSERT_EQ(r.JigyoKeisanList.size(), 3);

    // Half and half: 540,000 each, tax-excluded at 8 % and 10 %.
    EXPECT_DOUBLE_EQ(r.JigyoKeisanList[0].KeigenWariai, 50.0);
    // 540,000 × 100/108 is exactly 500,000, and 540,000 × 100/110 = 490,909.09 is cut to whole
    // yen.
    EXPECT_EQ(r.JigyoKeisanList[0].KazeiSisanJyoutogaku_K8, yen(500000));
    EXPECT_EQ(r.JigyoKeisanList[0].KazeiSisanJyoutogaku_10, yen(490909));
    EXPECT_EQ(r.JigyoKeisanList[0].EigyoHizuke_End, ymd(2019, 10, 14));
    // One third: 333,333.3333 and 666,666.6667 before the conversion.
    EXPECT_DOUBLE_EQ(r.JigyoKeisanList[1].KeigenWariai, 33.3);
    EXPECT_EQ(r.JigyoKeisanList[1].KazeiSisanJyoutogaku_K8, yen(308641));
    EXPECT_EQ(r.JigyoKeisanList[1].KazeiSisanJyoutogaku_10, yen(606060));
    // No sales in the ten days: no split, but the business is listed.
    EXPECT_DOUBLE_EQ(r.JigyoKeisanList[2].KeigenWariai, 0.0);
    EXPECT_EQ(r.JigyoKeisanList[2].KazeiSisanJyoutogaku_K8, Currency());
    EXPECT_EQ(r.JigyoKeisanList[2].KazeiSisanJyoutogaku_10, Currency());
    EXPECT_EQ(r.JigyoKeisanList[2].JigyoName, QStringLiteral("事業3"));

    // The totals add the rows after each was cut to yen: 500,000 + 308,641 and 490,909 + 606,060.
    EXPECT_EQ(r.KazeiSisanJyoutoGokei_KbnKeiriKonnan[0], yen(808641));
    EXPECT_EQ(r.KazeiSisanJyoutoGokei_KbnKeiriKonnan[1], yen(1096969));

    // No purchase-ratio worksheet: zero dates and totals.
    EXPECT_TRUE(ctx->TokureiKeisan_Uriage020 == TTokureiKeisan_Uriage020_R011001());
}

TEST_F(TokureiReadTest, PurchaseRatioSalesSumAllThreePurchaseAmounts)
{
    exec(QStringLiteral("INSERT INTO TAX_TOKUREI_URIAGE_COMMON (FKEISANHYOU, FTAISYOUKIKAN_START, FTAISYOUKIKAN_END) "
                        "VALUES (2, '2019-10-01', '2020-09-30')"));
    exec(QStringLiteral("INSERT INTO TAX_TOKUREI_URIAGE_SIIREWARIAI (FREC, FJIGYOUNAME, FWARIAI50, FKOMOKU010, "
                        "FKOMOKU020, FKOMOKU030, FKOMOKU040, FKOMOKU050) VALUES (1, '卸売', 0, 100000, 50000, "
                        "50000, 50000, 1100000)"));
    ReadTokureiKeisan(*ctx, *DM);
    const TTokureiKeisan_Uriage020_R011001 &r = ctx->TokureiKeisan_Uriage020;
    EXPECT_EQ(r.TekiyoHizuke_End, ymd(2020, 9, 30));
    ASSERT_EQ(r.JigyoKeisanList.size(), 1);
    // The purchases are 100,000 + 50,000 + 50,000. The reduced-rate part of 50,000 is 25 % of
    // that, which splits the sales of 1,100,000 into 275,000 and 825,000.
    EXPECT_EQ(r.JigyoKeisanList[0].KazeisiireSiharaitaikagakuGokei, yen(200000));
    EXPECT_DOUBLE_EQ(r.JigyoKeisanList[0].KeigenWariai, 25.0);
    EXPECT_EQ(r.JigyoKeisanList[0].KazeiSisanJyoutogaku_K8, yen(254629)); // 275,000 × 100/108
    EXPECT_EQ(r.JigyoKeisanList[0].KazeiSisanJyoutogaku_10, yen(750000)); // 825,000 × 100/110
    EXPECT_EQ(r.KazeiSisanJyoutoGokei_KbnKeiriKonnan[0], yen(254629));
    EXPECT_EQ(r.KazeiSisanJyoutoGokei_KbnKeiriKonnan[1], yen(750000));
    // The ten-business-day worksheet has no row.
    EXPECT_EQ(ctx->TokureiKeisan_Uriage010.TekiyoHizuke_Start, TDateTime());
}

TEST_F(TokureiReadTest, PurchaseSpecialRuleSplitsBySalesRatio)
{
    // The common row carries nearly all different amounts, so each total below can be traced to
    // its columns. The 5 and 6 of item 010 are read but do not enter the sums.
    exec(QStringLiteral("INSERT INTO TAX_TOKUREI_SIIRE_COMMON (FKEISANHYOU, FTAISYOUKIKAN_START, FTAISYOUKIKAN_END, "
                        "FGOKEI_K8, FGOKEI_10, FKOMOKU010_K8, FKOMOKU010_10, FKOMOKU020_K8, FKOMOKU020_10, "
                        "FKOMOKU030_K8, FKOMOKU030_10, FKOMOKU040_K8, FKOMOKU040_10, FKOMOKU050_K8, FKOMOKU050_10) "
                        "VALUES (1, '2019-10-01', '2020-09-30', 7, 8, 5, 6, 108000, 110000, 999, 10000, 100, 200, "
                        "1, 2)"));
    siireRow(1, 0, 1000000, 250000, 216000, 0);
    siireRow(2, 1, 300000, 100000, 108000, 0); // the fifty-percent mark changes nothing here
    siireRow(3, 0, 500000, 500000, 100000, 10000);
    siireRow(4, 0, 0, 0, 50000, 0);
    ReadTokureiKeisan(*ctx, *DM);
    const TTokureiKeisan_Siire010_R011001 &r = ctx->TokureiKeisan_Siire010;
    EXPECT_EQ(r.JigyoKeisanNouzeiMenjyoSyohizeigakuChosei[1], yen(6));
    EXPECT_EQ(r.KazeisiireSiharaitaikagaku[0], yen(108000));
    EXPECT_EQ(r.KazeisiireSyohizeigaku[0], yen(6240)); // 108,000 × 6.24/108
    EXPECT_EQ(r.KazeisiireSyohizeigaku[1], yen(7800)); // 110,000 × 7.8/110
    // The 999 in the reduced-rate column is ignored: specified purchases count only at 10 %, and
    // the total for 8 % below does not contain their tax either.
    EXPECT_EQ(r.TokuteiKazeisiireSiharaitaikagaku[0], Currency());
    EXPECT_EQ(r.TokuteiKazeisiireSiharaitaikagaku[1], yen(10000));
    // The tax is 10,000 × 7.8/100, because this amount contains no tax. Taking 7.8/110, as for the
    // ordinary purchases, would give 709.
    EXPECT_EQ(r.TokuteiKazeisiireSyohizeigaku[1], yen(780));
    // The sum is the computed tax plus items 040 and 050; for 10 % the 780 on specified purchases
    // comes on top.
    EXPECT_EQ(r.KazeiSiireZeigakuGokei_KbnKeiriKanou[0], yen(6240 + 100 + 1));
    EXPECT_EQ(r.KazeiSiireZeigakuGokei_KbnKeiriKanou[1], yen(7800 + 780 + 200 + 2));
    EXPECT_EQ(r.KazeiSiireZeigakuGokei_ZenJigyo[1], yen(8));

    ASSERT_EQ(r.JigyoKeisanList.size(), 4);
    EXPECT_DOUBLE_EQ(r.JigyoKeisanList[0].KeigenWariai, 25.0);
    // A quarter of 216,000 is 54,000 at the reduced rate, and the other 162,000 goes to 10 %. Each
    // tax is cut to whole yen.
    EXPECT_EQ(r.JigyoKeisanList[0].KazeisiireZeigaku_K8, yen(3120));  // 54,000 × 6.24/108
    EXPECT_EQ(r.JigyoKeisanList[0].KazeisiireZeigaku_10, yen(11487)); // 162,000 × 7.8/110
    EXPECT_DOUBLE_EQ(r.JigyoKeisanList[1].KeigenWariai, 33.3);
    // One third of 108,000 is 36,000, giving 2,080, and the remaining 72,000 gives 5,105. Half and
    // half would have given 3,120 for the reduced rate.
    EXPECT_EQ(r.JigyoKeisanList[1].KazeisiireZeigaku_K8, yen(2080));
    EXPECT_EQ(r.JigyoKeisanList[1].KazeisiireZeigaku_10, yen(5105));
    // Goods taken from a bonded area count with the purchases.
    EXPECT_EQ(r.JigyoKeisanList[2].KazeisiireSiharaitaikagakuGokei, yen(110000));
    EXPECT_EQ(r.JigyoKeisanList[2].KazeisiireZeigaku_K8, yen(6355)); // 110,000 × 6.24/108
    // All sales of this business are at the reduced rate, so nothing is left for the 10 % side.
    EXPECT_EQ(r.JigyoKeisanList[2].KazeisiireZeigaku_10, Currency());
    // No sales: no split.
    EXPECT_EQ(r.JigyoKeisanList[3].KazeisiireZeigaku_K8, Currency());
    EXPECT_EQ(r.JigyoKeisanList[3].KazeisiireZeigaku_10, Currency());
    EXPECT_EQ(r.KazeiSiireZeigakuGokei_KbnKeiriKonnan[0], yen(3120 + 2080 + 6355));
    EXPECT_EQ(r.KazeiSiireZeigakuGokei_KbnKeiriKonnan[1], yen(11487 + 5105));
}

TEST_F(TokureiReadTest, EachReadStartsFromEmptyRecords)
{
    // Leftovers in two different records. The tables hold no rows, so nothing but the reset at the
    // start of the read can remove them.
    ctx->TokureiKeisan_Uriage010.TekiyoHizuke_Start = ymd(2020, 1, 1);
    ctx->TokureiKeisan_Uriage010.JigyoKeisanList.resize(2);
    ctx->TokureiKeisan_Siire010.KazeikamotuSyohizeigaku[1] = yen(9);
    // Empty worksheets are a normal result: the read still returns true.
    EXPECT_TRUE(ReadTokureiKeisan(*ctx, *DM));
    EXPECT_TRUE(ctx->TokureiKeisan_Uriage010 == TTokureiKeisan_Uriage010_R011001());
    EXPECT_TRUE(ctx->TokureiKeisan_Siire010 == TTokureiKeisan_Siire010_R011001());
    EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());
}

TEST_F(TokureiReadTest, AWorksheetThatGrowsAfterItsCountIsReadWhole)
{
    salesRow(1, 1, 1080000, 0, 0);
    // A second connection to the same file plays the other workstation, with transactions
    // independent of DM.
    fb::Database other;
    other.connect({m_file, QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
    QStringList counted;
    // The hook is called once per worksheet, after its rows were counted and before they are read,
    // so a row added here makes the count too small by one.
    SetTokureiAfterCountHook([&](const QString &table) {
        counted << table;
        // Without this test the insert would run for all three worksheets and add business 2
        // again.
        if (table != QStringLiteral("TAX_TOKUREI_URIAGE_10EIGYOUBI"))
            return;
        // Another workstation saves a second business in between.
        fb::Transaction tr(other);
        tr.start();
        fb::Query q(tr);
        q.setSql(QStringLiteral("INSERT INTO TAX_TOKUREI_URIAGE_10EIGYOUBI (FREC, FJIGYOUNAME, FWARIAI50, "
                                "FKOMOKU010) VALUES (2, '追加', 1, 2160000)"));
        q.execute();
        // Only a committed row is visible to the other connection, so the commit has to happen
        // inside the hook, before the read goes on.
        tr.commit();
    });
    ASSERT_NO_THROW(ReadTokureiKeisan(*ctx, *DM));
    // The list also fixes the order of the reads, and shows that worksheets without rows are
    // counted too.
    EXPECT_EQ(counted, (QStringList{QStringLiteral("TAX_TOKUREI_URIAGE_10EIGYOUBI"),
                                    QStringLiteral("TAX_TOKUREI_URIAGE_SIIREWARIAI"),
                                    QStringLiteral("TAX_TOKUREI_SIIRE_URIAGEWARIAI")}));
    const TTokureiKeisan_Uriage010_R011001 &r = ctx->TokureiKeisan_Uriage010;
    // The count was 1 and two rows were there to read, so the list must follow the rows and not
    // the count.
    ASSERT_EQ(r.JigyoKeisanList.size(), 2);
    EXPECT_EQ(r.JigyoKeisanList[1].JigyoName, QStringLiteral("追加"));
    // Half of 2,160,000 is 1,080,000, which is 1,000,000 without 8 % tax. The late row therefore
    // also reaches the total.
    EXPECT_EQ(r.KazeiSisanJyoutoGokei_KbnKeiriKonnan[0], yen(500000 + 1000000));
    other.disconnect();
}

// ------------------------------------------------------------ the old-rate flag

struct OldRateFlagCase {
    const char *name;
    // 1 is the simplified method and 0 the general one. It decides which rows of KOM are examined.
    int kaze;
    int column;
    int row;
    Currency amount;
    // In these cases it is -1 when an old-rate amount was found and 4 when none was, always
    // opposite to the flag below.
    int keikaSotiKbn;
    int oldZeirituTorihiki;
};

class OldZeirituFlagTest : public ::testing::TestWithParam<OldRateFlagCase> {};

TEST_P(OldZeirituFlagTest, FlagsFollowThePositiveOldRateAmounts)
{
    const OldRateFlagCase &c = GetParam();
    // acc is declared before the context, which refers to it, so it is destroyed after it.
    const TACCINF acc = SeedCompany();
    TTaxRunContext ctx(acc);
    ctx.TaxPar.KAZE = c.kaze;
    // 99 and 7 are results no case expects, so both fields have to be written even when there is
    // nothing to flag.
    ctx.TaxPar.KeikaSotiKbn = 99;
    ctx.TaxPar.OldZeirituTorihiki = 7;
    // Current-rate sales are present in every case and must not raise the flag on their own.
    ctx.TaxPar.NUK[Col10][1] = yen(100000); // sales at 10 %
    ctx.TaxPar.KOM[c.column][c.row] = c.amount;
    // The function returns the same value that it stores in KeikaSotiKbn, so both are compared
    // with one expectation.
    EXPECT_EQ(SetOldZeirituTorihiki(ctx), c.keikaSotiKbn);
    EXPECT_EQ(ctx.TaxPar.KeikaSotiKbn, c.keikaSotiKbn);
    EXPECT_EQ(ctx.TaxPar.OldZeirituTorihiki, c.oldZeirituTorihiki);
}

// The first two cases differ only in the method: 500 in row 31 counts under the general method and
// not under the simplified one. Row 0 behaves the same way, and there a single yen is enough.
// Sales in row 1 count under the simplified method too. Amounts below zero and the reduced-rate
// column do not raise the flag.
INSTANTIATE_TEST_SUITE_P(
    Cases, OldZeirituFlagTest,
    ::testing::Values(OldRateFlagCase{"SimplifiedIgnoresOldRatePurchases", 1, Col8, 31, yen(500), 4, 0},
                      OldRateFlagCase{"GeneralCountsOldRatePurchases", 0, Col8, 31, yen(500), -1, 1},
                      OldRateFlagCase{"SimplifiedCountsOldRateSales", 1, Col5, 1, yen(500), -1, 1},
                      OldRateFlagCase{"NegativeOldRateAmountsDoNotCount", 0, Col3, 1, yen(-500), 4, 0},
                      OldRateFlagCase{"RowZeroCountsUnderTheGeneralMethod", 0, Col8, 0, yen(1), -1, 1},
                      OldRateFlagCase{"RowZeroIsNoSalesRow", 1, Col8, 0, yen(1), 4, 0},
                      OldRateFlagCase{"ReducedRateIsNoOldRate", 0, ColK8, 1, yen(500), 4, 0}),
    [](const ::testing::TestParamInfo<OldRateFlagCase> &info) { return std::string(info.param.name); });

} // namespace
