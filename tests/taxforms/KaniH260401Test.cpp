#include "TaxFormsTestSupport.h"

#include "taxforms/Fuhyo5_H260401.h"
#include "taxforms/KaniKeisan_H260401.h"

namespace {

// Deemed rates 90, 80, 70, 60, 50, 40 % (types 1 to 6).
class KaniH260401Test : public TaxFormsTest {
protected:
    KaniH260401Test() { ResetTo(2); }
    void ResetTo(int generation)
    {
        Reset();
        tp().SinkokuYousikiKbn = generation;
        tp().KAZE = 1;
    }
    TFuhyou4_H260401 &f4(int c) { return ctx->Fuhyou4_H260401[c]; }
    TFuhyou5_H260401 &f5(int c) { return ctx->Fuhyou5_H260401[c]; }
    // Net 5 % sales of a business type with their booked tax (4/5 national).
    void sale5(int type, std::int64_t net, std::int64_t booked)
    {
        nuk(Col5, 110 + type, net);
        tax(Col5, 110 + type, booked);
    }
};

TEST_F(KaniH260401Test, EightPercentOnlyWithOneTypeAtExactlySeventyFivePercent)
{
    // 1,000,000 net at 8 %: 63,000 national tax, 47,250 of type 1, 15,750 of type 4.
    kom(Col8, 111, 810000);
    kom(Col8, 114, 270000);
    KeisanKani_H260401(*ctx);

    EXPECT_EQ(f4(2)._KazeiHyoujungaku, yen(1000000));
    EXPECT_EQ(f4(2)._Syohizeigaku, yen(63000));
    EXPECT_EQ(f5(2)._KoujyoKisoSyohizeigaku, yen(63000));
    EXPECT_EQ(f5(-2)._UriageWariai1, yen(75));
    EXPECT_EQ(f5(-2)._Tokurei75JigyoKbn, 1);
    // 42,525 + 9,450 against 63,000 x 90 %.
    EXPECT_EQ(f5(-1)._GensokuKoujyoZeigaku, yen(51975));
    EXPECT_EQ(f5(-1)._Tokurei1KoujyoZeigaku, yen(56700));
    EXPECT_EQ(f5(-1)._Tokurei2KoujyoZeigaku14, yen(0)); // two types: the pairs are cleared
    EXPECT_EQ(f5(-1)._SentakuKoujyoZeigaku, yen(56700));
    EXPECT_EQ(f5(2)._SentakuKoujyoZeigaku, yen(56700));
    EXPECT_TRUE(tp().TOKUREI);
    EXPECT_EQ(tp().TokureiSyurui, 1);
    EXPECT_EQ(tp().KANKEISAN, 1);
    EXPECT_EQ(f4(-1)._KoujyoTaisyouSiireZeigaku, yen(56700));

    // 6,300 due; the local tax on the total at 17/63.
    EXPECT_EQ(tp().KeikaSotiKbn, 2);
    EXPECT_EQ(sin()._KoujyoTaisyouSiireZeigaku, yen(56700));
    EXPECT_EQ(sin()._SasihikiZeigaku, yen(6300));
    EXPECT_EQ(sin()._TihouSasihikiZeigaku, yen(6300));
    EXPECT_EQ(sin()._JyoutoWariNouzeigaku, yen(1700));
    EXPECT_EQ(sin()._TihouSyohizeigaku4, yen(0));
    EXPECT_EQ(sin()._TihouSyohizeigaku63, yen(6300));
    EXPECT_EQ(sin()._KazeiHyoujungaku63, yen(1000));
    EXPECT_EQ(sin()._Syohizeigaku63, yen(63000));
    EXPECT_EQ(sin()._GoukeiZeigaku, yen(8000));
    EXPECT_EQ(sin()._JigyoKubunUriage1, yen(750));
    EXPECT_EQ(sin()._JigyoKubunUriage4, yen(250));
    EXPECT_EQ(sin()._JigyoKubunWariai1, yen(75));
    EXPECT_EQ(sin()._JigyoKubunWariai4, yen(25));
    EXPECT_EQ(sin()._JigyoKubunUriageGokei, yen(1000));
}

TEST_F(KaniH260401Test, OneBusinessTypeOverTheOldRateColumns)
{
    tp().KIJUNURI = yen(5000000);
    kom(Col3, 113, 103000); // 100,000 net in each column: 3,000 / 4,000 / 6,300
    kom(Col5, 113, 105000);
    kom(Col8, 113, 108000);
    nuk(Col5, 120, 3000); // exports booked without tax
    KeisanKani_H260401(*ctx);

    // Line 4 x 70 % in each column; the total is their sum.
    EXPECT_EQ(f5(0)._SengyoKoujyoZeigaku, yen(2100));
    EXPECT_EQ(f5(1)._SengyoKoujyoZeigaku, yen(2800));
    EXPECT_EQ(f5(2)._SengyoKoujyoZeigaku, yen(4410));
    EXPECT_EQ(f5(-1)._SengyoKoujyoZeigaku, yen(9310));
    EXPECT_EQ(f5(-1)._SengyoJigyoKbn, 3);
    EXPECT_EQ(tp().KaniFuhyoGokeiKeisanKbnA, 0);
    for (int c = -2; c <= 2; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(f5(c)._SengyoUriagegaku, yen(c < 0 ? 300000 : 100000));
        EXPECT_EQ(f5(c)._KazeiUriageGokei, yen(0));
        EXPECT_EQ(f5(c)._KazeiUriage3, yen(0));
        EXPECT_EQ(f5(c)._UriageWariai3, yen(0));
        EXPECT_EQ(f5(c)._UriageZeigakuGokei, yen(0));
        EXPECT_EQ(f5(c)._GensokuKoujyoZeigaku, yen(0));
        EXPECT_EQ(f5(c)._SentakuKoujyoZeigaku, yen(0));
    }
    EXPECT_FALSE(tp().TOKUREI);
    EXPECT_EQ(tp().TokureiSyurui, 0);
    EXPECT_EQ(f4(-1)._KoujyoTaisyouSiireZeigaku, yen(9310));
    EXPECT_EQ(f4(1)._KoujyoTaisyouSiireZeigaku, yen(2800));

    // The 3 % column has no local tax; 1,200 / 4 + 1,890 x 17 / 63.
    for (Currency TFuhyou4_H260401::*line :
         {&TFuhyou4_H260401::_TihouSasihikiZeigaku, &TFuhyou4_H260401::_JyoutoWariNouzeigaku})
        EXPECT_EQ(f4(0).*line, yen(0));
    EXPECT_EQ(f4(0)._SasihikiZeigaku, yen(900));
    EXPECT_EQ(f4(1)._JyoutoWariNouzeigaku, yen(300));
    EXPECT_EQ(f4(2)._JyoutoWariNouzeigaku, yen(510));
    EXPECT_EQ(f4(-1)._GoukeiSasihikiZeigaku, yen(3990));
    EXPECT_EQ(tp().KeikaSotiKbn, -1);
    EXPECT_EQ(sin()._SasihikiZeigaku, yen(3900));
    EXPECT_EQ(sin()._TihouSasihikiZeigaku, yen(3000));
    EXPECT_EQ(sin()._JyoutoWariNouzeigaku, yen(800));
    EXPECT_EQ(sin()._TihouSyohizeigaku4, yen(1200));
    EXPECT_EQ(sin()._TihouSyohizeigaku63, yen(1890));
    EXPECT_EQ(sin()._Syohizeigaku3, yen(3000));
    EXPECT_EQ(sin()._GoukeiZeigaku, yen(4700));
    EXPECT_EQ(sin()._SisanJyoutoTaikagaku, yen(5000000));
    // Exports count however they were booked.
    EXPECT_EQ(sin()._KazeiSisanTaikagaku, yen(303000));
    // The return's table: the one type at 100 %.
    EXPECT_EQ(sin()._JigyoKubunUriage3, yen(300));
    EXPECT_EQ(sin()._JigyoKubunWariai3, yen(100));
    EXPECT_EQ(sin()._JigyoKubunUriage1, yen(0));
    EXPECT_EQ(sin()._JigyoKubunUriageGokei, yen(300));
}

struct PairCase {
    const char *name;
    std::int64_t net2, booked2, net3, booked3;
    int kanben;
    std::int64_t line13, line20, line22, chosen;
    bool tokurei;
};

TEST_F(KaniH260401Test, PairOfTypesDecidedExactly)
{
    // 5 % sales of 2,500,000: type 1 1,000,000 (40,000 national tax), types
    // 2 and 3 the rest. Line 4 equals line 13, so line 20 = 36,000 + tax 2 x
    // 0.8 + tax 3 x 0.7 and the pair 1-2 = 36,000 + (line 13 - 40,000) x 0.8.
    const PairCase cases[] = {
        {"exactly 75 %", 875000, 43750, 625000, 31250, 0, 100000, 81500, 84000, 84000, true},
        {"exactly 75 %, simplified procedure", 875000, 43750, 625000, 31250, 1, 100000, 81500, 84000, 84000, true},
        // 1,874,999 / 2,500,000 = 74.99996 %: not 75 %, however it is held.
        {"74.99996 %", 874999, 43749, 625001, 31250, 0, 99999, 81499, 0, 81499, false},
        {"74.99996 %, simplified procedure", 874999, 43749, 625001, 31250, 1, 99999, 81499, 0, 81499, false},
    };
    for (const PairCase &c : cases) {
        SCOPED_TRACE(c.name);
        ResetTo(2);
        tp().IsKanbenKeisanKbn = c.kanben;
        sale5(1, 1000000, 50000);
        sale5(2, c.net2, c.booked2);
        sale5(3, c.net3, c.booked3);
        KeisanKani_H260401(*ctx);
        EXPECT_EQ(f5(1)._KoujyoKisoSyohizeigaku, yen(c.line13));
        EXPECT_EQ(f5(1)._UriageZeigakuGokei, yen(c.line13));
        EXPECT_EQ(f5(-1)._GensokuKoujyoZeigaku, yen(c.line20));
        EXPECT_EQ(f5(-1)._Tokurei2KoujyoZeigaku12, yen(c.line22));
        EXPECT_EQ(f5(1)._Tokurei2KoujyoZeigaku12, yen(c.line22));
        EXPECT_EQ(f5(-1)._Tokurei2KoujyoZeigaku13, yen(0)); // 65 %
        EXPECT_EQ(f5(-1)._SentakuKoujyoZeigaku, yen(c.chosen));
        EXPECT_EQ(tp().TOKUREI, c.tokurei);
        EXPECT_EQ(tp().TokureiSyurui, c.tokurei ? 2 : 0);
        EXPECT_EQ(tp().KanbenKeisanKbn, c.kanben);
        EXPECT_EQ(sin()._KoujyoTaisyouSiireZeigaku, yen(c.chosen));
    }
}

TEST_F(KaniH260401Test, TypeSoldAndReturnedAcrossColumnsIsPresent)
{
    // Type 3 sells 100,000 at 5 %; type 1 sells 10,000 at 5 % and takes
    // 10,000 back at 8 %, whose return tax leaves that column negative, so
    // the total is computed by the formulas.
    kom(Col5, 113, 105000);
    kom(Col5, 111, 10500);
    kom(Col8, 311, 10800);
    KeisanKani_H260401(*ctx);

    EXPECT_EQ(f5(-2)._KazeiUriage1, yen(0));
    EXPECT_EQ(f5(-2)._UriageZeigakuMae1, yen(-230)); // 400 - 630
    EXPECT_EQ(f5(-2)._SengyoJigyoKbn, 0);
    EXPECT_EQ(f5(-2)._UriageWariai3, yen(100));
    EXPECT_FALSE(f5(2)._KanbenKeisan);
    EXPECT_EQ(tp().KaniFuhyoGokeiKeisanKbnA, 1);
    // 5 % column: line 4 = 4,400 = line 13; 360 + 2,800 both ways.
    EXPECT_EQ(f5(1)._GensokuKoujyoZeigaku, yen(3160));
    EXPECT_EQ(f5(1)._Tokurei1KoujyoZeigaku, yen(3080));
    EXPECT_EQ(f5(2)._KoujyoKisoSyohizeigaku, yen(0));
    // Total: line 4 = 4,400 - 630 = 3,770; tax 4,000 all of type 3.
    EXPECT_EQ(f5(-1)._KoujyoKisoSyohizeigaku, yen(3770));
    EXPECT_EQ(f5(-1)._GensokuKoujyoZeigaku, yen(2639));
    EXPECT_EQ(f5(-1)._Tokurei1KoujyoZeigaku, yen(2639));
    // Line 20 (5,799 over the columns) ties with the pair 1-3 and stays.
    EXPECT_FALSE(tp().TOKUREI);
    EXPECT_EQ(f5(-1)._Tokurei2KoujyoZeigaku13, yen(0));
    EXPECT_EQ(f5(-1)._SentakuKoujyoZeigaku, yen(2639));
    EXPECT_EQ(f5(1)._SentakuKoujyoZeigaku, yen(3160));

    // Form 4: the total's lines 7 to 9 on its own figures, not the columns'.
    EXPECT_EQ(f4(2)._KoujyoHusokuKanpuZeigaku, yen(630));
    EXPECT_EQ(f4(-1)._KoujyoZeigakuSyoukei, yen(3269));
    EXPECT_EQ(f4(-1)._KoujyoHusokuKanpuZeigaku, yen(0));
    EXPECT_EQ(f4(-1)._SasihikiZeigaku, yen(1131));
    EXPECT_EQ(sin()._SasihikiZeigaku, yen(1100));
    EXPECT_EQ(sin()._TihouSasihikiZeigaku, yen(600)); // 1,240 - 630
    EXPECT_EQ(sin()._JyoutoWariNouzeigaku, yen(100)); // 310 - 170
    EXPECT_EQ(sin()._JigyoKubunUriage1, yen(0));
    EXPECT_EQ(sin()._JigyoKubunUriage3, yen(100));
    EXPECT_EQ(sin()._JigyoKubunWariai3, yen(100));
}

TEST_F(KaniH260401Test, SharesCappedAndDivisionsGuarded)
{
    // Type 1 only returns 10,000: line 6 is 90,000 and type 3's 100,000 is
    // capped at 100.0 %.
    kom(Col5, 113, 105000);
    kom(Col5, 311, 10500);
    KeisanFuhyou4_H260401(*ctx);
    EXPECT_EQ(f5(-2)._KazeiUriageGokei, yen(90000));
    EXPECT_EQ(f5(-2)._UriageWariai3, yen(100));
    EXPECT_EQ(f5(-1)._KazeiUriage1, yen(0));

    // No tax by type: nothing to deem from.
    ResetTo(1);
    nuk(Col5, 111, 1000);
    nuk(Col5, 112, 1000);
    KeisanFuhyou4_H260401(*ctx);
    EXPECT_EQ(f5(-1)._UriageZeigakuGokei, yen(0));
    EXPECT_EQ(f5(-1)._GensokuKoujyoZeigaku, yen(0));
    EXPECT_EQ(f5(-1)._SentakuKoujyoZeigaku, yen(0));
    EXPECT_EQ(f4(-1)._KoujyoTaisyouSiireZeigaku, yen(0));

    // Types 1 and 2 sell 1,000 each and type 3 returns 2,000: line 6 is 0
    // while line 13 is 80. No type or pair reaches 75 % of nothing.
    ResetTo(3);
    sale5(1, 1000, 50);
    sale5(2, 1000, 50);
    nuk(Col5, 313, 2000);
    KeisanFuhyou4_H260401(*ctx);
    EXPECT_EQ(f5(-1)._KazeiUriageGokei, yen(0));
    EXPECT_EQ(f5(-1)._UriageZeigakuGokei, yen(80));
    EXPECT_EQ(f5(-1)._GensokuKoujyoZeigaku, yen(68)); // 36 + 32
    EXPECT_EQ(f5(-1)._Tokurei1KoujyoZeigaku, yen(0));
    EXPECT_EQ(f5(-1)._Tokurei2KoujyoZeigaku12, yen(0));
    EXPECT_EQ(f5(-1)._SentakuKoujyoZeigaku, yen(68));
    EXPECT_EQ(sin()._JigyoKubunWariai1, yen(0));
}

struct TotalModeCase {
    const char *name;
    int mode;
    bool collected;
    int modeA;
    std::int64_t line4, line8, line9, returnLine8;
    int kanbenKbn; // the simplified procedure's flag of the last column run
};

TEST_F(KaniH260401Test, TotalColumnSummedOrComputed)
{
    // Type 1 alone: 100,000 at 5 % pays 400 (4,000 less 3,600); 50,000 at
    // 8 % with 6,300 of tax on bad debts refunds 5,985 (2,835 + 6,300 -
    // 3,150). A collected bad debt adds 80 of tax at 5 %.
    const TotalModeCase cases[] = {
        {"mode 0", 0, false, 0, 6435, 5985, 400, 5585, 1},
        // (7,150 x 90 % + 6,300) - 7,150 on the total's own lines.
        {"mode 1 nets the total", 1, false, 1, 6435, 5585, 0, 5585, 1},
        {"other mode sums", 2, false, 2, 6435, 5985, 400, 5585, 1},
        // 7,230 x 90 % = 6,507; 6,507 + 6,300 - 7,230 = 5,577. The total,
        // run last, may not use the simplified procedure.
        {"mode 0 with a collected bad debt", 0, true, 1, 6507, 5577, 0, 5577, 0},
        // 4,080 x 90 % = 3,672 + 2,835; the 5 % column pays 408; the 8 %
        // column, run last, may use the simplified procedure.
        {"other mode with a collected bad debt", 2, true, 2, 6507, 5985, 408, 5577, 1},
    };
    for (const TotalModeCase &c : cases) {
        SCOPED_TRACE(c.name);
        ResetTo(3);
        tp().KaniFuhyoGokeiKeisanKbn = c.mode;
        tp().IsKanbenKeisanKbn = 1;
        kom(Col5, 111, 105000);
        kom(Col8, 111, 54000);
        kom(Col8, 410, 108000);
        if (c.collected)
            tax(Col5, 210, 100);
        KeisanKani_H260401(*ctx);
        EXPECT_EQ(tp().KaniFuhyoGokeiKeisanKbnA, c.modeA);
        EXPECT_EQ(f4(-1)._KoujyoTaisyouSiireZeigaku, yen(c.line4));
        EXPECT_EQ(f4(-1)._KoujyoHusokuKanpuZeigaku, yen(c.line8));
        EXPECT_EQ(f4(-1)._SasihikiZeigaku, yen(c.line9));
        EXPECT_EQ(sin()._KoujyoHusokuKanpuZeigaku, yen(c.returnLine8));
        EXPECT_EQ(sin()._SasihikiZeigaku, yen(0));
        EXPECT_EQ(f5(1)._KanbenKeisan, !c.collected);
        EXPECT_TRUE(f5(2)._KanbenKeisan);
        EXPECT_EQ(f5(-2)._KanbenKeisan, !c.collected);
        EXPECT_EQ(tp().KanbenKeisanKbn, c.kanbenKbn);
    }
}

TEST_F(KaniH260401Test, HandWrittenAmendedReturn)
{
    tp().ST = QStringLiteral("手書");
    tp().SINKOKU_NAM = QStringLiteral("修正");
    f4(1)._KazeiHyoujungaku = yen(100000);
    f4(1)._Syohizeigaku = yen(4000);
    f5(1)._KazeiUriage2 = yen(100000);
    sin()._KazeiSisanTaikagaku = yen(123);
    sin()._KikakuteiZeigaku = yen(500);
    KeisanKani_H260401(*ctx);

    EXPECT_EQ(f5(1)._SengyoKoujyoZeigaku, yen(3200)); // 4,000 x 80 %
    EXPECT_EQ(f4(-1)._KazeiHyoujungaku, yen(100000));
    EXPECT_EQ(sin()._SasihikiZeigaku, yen(800));
    EXPECT_EQ(sin()._JyoutoWariNouzeigaku, yen(200));
    EXPECT_EQ(sin()._KazeiSisanTaikagaku, yen(123));
    EXPECT_EQ(sin()._SasihikiNoufuZeigaku, yen(300));      // 800 - 500
    EXPECT_EQ(sin()._SasihikiNoufuJyoutoWari, yen(200));
    EXPECT_EQ(sin()._GoukeiZeigaku, yen(500));
    EXPECT_EQ(sin()._JigyoKubunUriage2, yen(100));
}

} // namespace
