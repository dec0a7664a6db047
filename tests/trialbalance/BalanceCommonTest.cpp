/*
 * Checks the month-count table, the work-array size, the clearing of balance lines and sort keys,
 * the ratio-to-percent conversion and the index limits of the period arrays. The two tests that
 * clear full lines start from filledLine, whose fields hold values a fresh line would not have, so
 * a field wrongly kept or wrongly emptied shows up. Each test builds its own data, so the tests
 * can run in any order. Expected amounts are written as text and parsed into Currency, which
 * avoids comparing floating-point values.
 */
#include "trialbalance/BalanceCommon.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

namespace {

Currency cur(const char *text)
{
    // The parse result is dereferenced without a check, so the text must be a plain amount such as
    // "12.5" or "-3".
    return *Currency::parse(QString::fromLatin1(text));
}

// A line with every field filled, the ones the clear keeps included.
TBALANCE filledLine()
{
    TBALANCE b;
    // The values go in by position, so reordering the members of this struct would shift them; the
    // clear test expects the 2 in ACCCLAS and the 3 in SUBCLAS.
    b.SISETU = {QStringLiteral("01"), QStringLiteral("本社"), 1, QStringLiteral("cls"), 2, 3,
                QStringLiteral("addr"), QStringLiteral("no"), true};
    b.BUMON.BCODE = QStringLiteral("B1");
    b.BUMON.BNAME = QStringLiteral("営業");
    b.BUMON.ACCCLAS = 4;
    b.BUMON.HAIBUNRITU[19] = cur("0.5");
    TKMKREC &k = b.KAMOKU;
    k.KCODE = QStringLiteral("1110");
    k.USERCODE = QStringLiteral("111");
    k.REC = 7;
    k.GROUPM1 = k.GROUPM2 = k.GROUPR1 = k.GROUPR2 = QStringLiteral("1100");
    k.KKANA = QStringLiteral("ｹﾞﾝｷﾝ");
    k.KNAME = QStringLiteral("現金");
    k.USE = k.BLDAC = k.DAC = k.DELFLG = 1;
    k.TAX_LCODE = k.TAX_RCODE = k.TAX_NUM = k.FUN_LCODE = k.FUN_RCODE = 2;
    k.HOJOSW = QStringLiteral("1");
    k.BPFLG = QStringLiteral("B");
    k.KEIHKUBU = QStringLiteral("x");
    k.EXT1_KS = k.EXT1_A4 = k.EXT1_A3 = k.USEDEF = 3;
    k.ACCCLAS = 5;
    k.CLASLOCK = 6;
    k.CFCODE = 7;
    k.EXT2_A4 = k.EXT4_A3 = 8;
    k.EXTER1 = k.EXTER4 = 9;
    k.HOJBAN = 10;
    k.ZEIRITUKBN = 11;
    // Also filled by position. The last value, 8, lands in ZEIRITUKBN, the one HOJO field the
    // clear test expects to survive.
    b.HOJO = {QStringLiteral("1110"), QStringLiteral("01"), QStringLiteral("ｶﾅ"), QStringLiteral("補助"),
              5, 6, 7, 8};
    b.KAISIZAN = b.KKousei = b.TOUKI_KISHU = cur("10");
    b.HOJONUM = 2;
    // One default entry is enough, because the clear test checks that the list itself is kept.
    b.HOJOUTIWAKE.append(THOJOUTIWAKE{});
    b.WMSTREC = 12;
    b.WSUBREC = 13;
    b.WCNT = 14;
    b.WFLG = 15;
    b.WNUM1 = b.WNUM5 = cur("1.5");
    b.ZENKI = cur("100");
    b.ZENKI_KOUSEI = cur("12.5");
    b.SAGAKU = cur("-3");
    b.ZENKIHI = cur("99.9");
    // Covers the whole index range of these arrays, -32 to 19, which is 52 cells; the bounds test
    // below expects an exception at -33 and at 20.
    for (int i = -32; i <= 19; ++i) {
        b.KARSUM[i] = b.KASSUM[i] = b.EZANDAKA[i] = b.TZANDAKA[i] = b.KOUSEI[i] = cur("1");
    }
    b.YOSAN[19] = b.YKOUSEI[0] = cur("2");
    // The last cell of both dimensions, so a clear that stops one row or one cell short leaves a 3
    // behind.
    b.PROYOSAN[2][15] = cur("3");
    b.PROJISSEKI[15] = cur("4");
    b.PROJISSEKIKBN[0] = 5;
    b.REFER = 42;
    b.KAISIZAN_A[2] = cur("6");
    return b;
}

} // namespace

TEST(BalanceCommonTest, MNum16To12GivesTheMonthCountOfEveryCell)
{
    // Sixteen cells map to twelve months: cells 3, 7, 11 and 15 repeat the count of the cell
    // before them. Cell 2 and cell 3, for example, both give 3, and cell 4 goes on with 4.
    const int expected[16] = {1, 2, 3, 3, 4, 5, 6, 6, 7, 8, 9, 9, 10, 11, 12, 12};
    for (int cell = 0; cell < 16; ++cell)
        EXPECT_EQ(MNum16To12[cell], expected[cell]) << "cell " << cell;
    // The cells just outside both ends must throw, so a wrong cell number is reported instead of
    // yielding a month count.
    EXPECT_THROW(MNum16To12[-1], std::out_of_range);
    EXPECT_THROW(MNum16To12[16], std::out_of_range);
}

TEST(BalanceCommonTest, WorkArraySizeFollowsTheLayout)
{
    TACCINF acc;
    // DATATYPE and CODETYPE are not set yet, so the 700 here follows from ZaimuDataType.
    acc.ZaimuDataType = vqztJorvaKesh;
    EXPECT_EQ(GetBalanceRecMax(acc), 700);
    acc.ZaimuDataType = vqztBasic;
    EXPECT_EQ(GetBalanceRecMax(acc), 500);
    // A medical corporation on another code type keeps the standard layout.
    acc.DATATYPE = 3;
    // ZaimuDataType is still vqztBasic from above, so this shows that DATATYPE 3 alone does not
    // switch to the larger size.
    acc.CODETYPE = 2;
    EXPECT_EQ(GetBalanceRecMax(acc), 500);
}

TEST(BalanceCommonTest, ClearBalanceRecEmptiesTheFigureFieldsAndKeepsTheOthers)
{
    TBALANCE line = filledLine();
    // The clear works in place, so the copy has to be taken first; the kept fields are compared
    // with it.
    const TBALANCE before = line;
    ClearBalanceRec(line);

    // Kept.
    EXPECT_EQ(line.SISETU.SCLASNAME, before.SISETU.SCLASNAME);
    EXPECT_EQ(line.SISETU.ACCCLAS, 2);
    EXPECT_EQ(line.SISETU.SUBCLAS, 3);
    EXPECT_EQ(line.SISETU.SADD, before.SISETU.SADD);
    EXPECT_EQ(line.SISETU.SNUMBER, before.SISETU.SNUMBER);
    EXPECT_TRUE(line.SISETU.CLASBOOL);
    EXPECT_EQ(line.BUMON.ACCCLAS, 4);
    EXPECT_EQ(line.KAMOKU.ACCCLAS, 5);
    EXPECT_EQ(line.KAMOKU.CLASLOCK, 6);
    EXPECT_EQ(line.KAMOKU.CFCODE, 7);
    EXPECT_EQ(line.KAMOKU.EXT2_A4, 8);
    EXPECT_EQ(line.KAMOKU.EXT4_A3, 8);
    EXPECT_EQ(line.KAMOKU.EXTER1, 9);
    EXPECT_EQ(line.KAMOKU.EXTER4, 9);
    EXPECT_EQ(line.KAMOKU.HOJBAN, 10);
    EXPECT_EQ(line.KAMOKU.ZEIRITUKBN, 11);
    EXPECT_EQ(line.HOJO.ZEIRITUKBN, 8);
    EXPECT_EQ(line.HOJOUTIWAKE.size(), 1);
    EXPECT_EQ(line.WMSTREC, 12);
    EXPECT_EQ(line.WSUBREC, 13);
    EXPECT_EQ(line.WCNT, 14);
    EXPECT_EQ(line.ZENKI, before.ZENKI);
    EXPECT_EQ(line.ZENKI_KOUSEI, before.ZENKI_KOUSEI);
    EXPECT_EQ(line.SAGAKU, before.SAGAKU);
    EXPECT_EQ(line.ZENKIHI, before.ZENKIHI);
    EXPECT_EQ(line.REFER, 42);

    // Everything else is back to the value of a fresh line: make a fresh line
    // carrying only the kept fields and compare whole records.
    TBALANCE expected;
    // A field that becomes one of the kept ones needs a value in filledLine and a line here;
    // otherwise the whole-record comparison below fails or proves nothing about it.
    expected.SISETU.SCLASNAME = before.SISETU.SCLASNAME;
    expected.SISETU.ACCCLAS = 2;
    expected.SISETU.SUBCLAS = 3;
    expected.SISETU.SADD = before.SISETU.SADD;
    expected.SISETU.SNUMBER = before.SISETU.SNUMBER;
    expected.SISETU.CLASBOOL = true;
    expected.BUMON.ACCCLAS = 4;
    expected.KAMOKU.ACCCLAS = 5;
    expected.KAMOKU.CLASLOCK = 6;
    expected.KAMOKU.CFCODE = 7;
    expected.KAMOKU.EXT2_A4 = 8;
    expected.KAMOKU.EXT4_A3 = 8;
    expected.KAMOKU.EXTER1 = 9;
    expected.KAMOKU.EXTER4 = 9;
    expected.KAMOKU.HOJBAN = 10;
    expected.KAMOKU.ZEIRITUKBN = 11;
    expected.HOJO.ZEIRITUKBN = 8;
    expected.HOJOUTIWAKE = before.HOJOUTIWAKE;
    expected.WMSTREC = 12;
    expected.WSUBREC = 13;
    expected.WCNT = 14;
    expected.ZENKI = before.ZENKI;
    expected.ZENKI_KOUSEI = before.ZENKI_KOUSEI;
    expected.SAGAKU = before.SAGAKU;
    expected.ZENKIHI = before.ZENKIHI;
    expected.REFER = 42;
    EXPECT_TRUE(line == expected);
    // These cells are read directly as well, at the far ends of their arrays, so the result does
    // not rest on the record's equality operator alone.
    EXPECT_EQ(line.PROYOSAN[2][15], Currency());
    EXPECT_EQ(line.KARSUM[-32], Currency());
    EXPECT_EQ(line.KARSUM[19], Currency());
}

TEST(BalanceCommonTest, ClearBalanceRecsPointsEveryKeyAtItsLineWithTheHiddenKey)
{
    TBalanceRecs lines(500, filledLine());
    // Every key starts with the same wrong text and Rec 77. Entry 77 already has the right Rec,
    // but its Key is still wrong, so a skipped entry is noticed there too.
    TBalanceSortRecs sort(500, TQSORT{QStringLiteral("0001"), 77});
    ClearBalanceRecs(lines, sort);
    for (int i = 0; i < 500; ++i) {
        // ASSERT ends the test at the first bad entry, which avoids up to 500 repeats of the same
        // failure.
        ASSERT_EQ(sort[i].Key, QStringLiteral("\uFF9F")) << i;
        ASSERT_EQ(sort[i].Rec, i);
        ASSERT_TRUE(lines[i].KAMOKU.KCODE.isEmpty()) << i;
        ASSERT_EQ(lines[i].ZENKI, cur("100")) << i;
        ASSERT_EQ(lines[i].REFER, 42) << i;
    }
    // The hidden key sorts after digits and letters.
    EXPECT_LT(QStringLiteral("9999"), BalanceHiddenSortKey);
    EXPECT_LT(QStringLiteral("ZZZZ"), BalanceHiddenSortKey);
    // QString compares by UTF-16 code unit: the half-width ｱ is U+FF71, below the hidden key's
    // U+FF9F, so keys in half-width kana also come before hidden lines.
    EXPECT_LT(QStringLiteral("ｱｲｳ"), BalanceHiddenSortKey);
}

TEST(BalanceCommonTest, ClearBalanceRecsRefusesAShorterSortArray)
{
    TBalanceRecs lines(3);
    TBalanceSortRecs sort(2);
    // Three lines against two keys: the third line would have no key to point at it, so the call
    // throws.
    EXPECT_THROW(ClearBalanceRecs(lines, sort), std::out_of_range);
    // A longer sort array is fine; the extra keys are left alone.
    TBalanceSortRecs longer(4, TQSORT{QStringLiteral("x"), 9});
    ClearBalanceRecs(lines, longer);
    // Index 2 is the last of the three lines and index 3 is the first key beyond them, so the two
    // checks pin down where the clear stops.
    EXPECT_EQ(longer[2].Rec, 2);
    EXPECT_EQ(longer[3].Key, QStringLiteral("x"));
}

TEST(BalanceCommonTest, CalcHirituPercentRoundsHalfAwayFromZeroToTenths)
{
    // The ratio is multiplied by 100 and then rounded to one decimal. 0.12355 becomes 12.355 and
    // gives 12.4; 0.0005 becomes 0.05, exactly half a tenth, and moves away from zero to 0.1,
    // while 0.00049 becomes 0.049 and gives 0. -9.9999 carries over to -1000.
    const struct {
        double ratio;
        const char *percent;
    } cases[] = {
        {0.12345, "12.3"}, {0.12355, "12.4"}, {-0.12355, "-12.4"}, {0.0005, "0.1"},
        {0.00049, "0"},    {-0.0005, "-0.1"}, {-0.00049, "0"},     {1.0, "100"},
        {0.0, "0"},        {99.99, "9999"},   {-9.9999, "-1000"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CalcHirituPercent(c.ratio), cur(c.percent)) << c.ratio;
    EXPECT_THROW(CalcHirituPercent(std::numeric_limits<double>::infinity()), std::range_error);
    EXPECT_THROW(CalcHirituPercent(std::numeric_limits<double>::quiet_NaN()), std::range_error);
    // A finite ratio can be refused as well: the percent here would be 1e20.
    EXPECT_THROW(CalcHirituPercent(1e18), std::range_error);
}

TEST(BalanceCommonTest, LinePeriodArraysSpanThreeYearsAndRefuseOtherIndexes)
{
    TBALANCE line;
    line.KARSUM[-32] = cur("1"); // opening of the year before last
    line.KARSUM[19] = cur("2");
    line.TZANDAKA[0] = cur("3"); // prior year's settlement = current opening
    line.PROYOSAN[2][15] = cur("4");
    // The four amounts differ, so if two indexes led to the same cell, the later write would
    // replace the earlier one and the sum would miss 10. With KARSUM[-32] and KARSUM[19] sharing a
    // cell it would be 11.
    EXPECT_EQ(line.KARSUM[-32] + line.KARSUM[19] + line.TZANDAKA[0] + line.PROYOSAN[2][15], cur("10"));
    EXPECT_THROW(line.KARSUM[20], std::out_of_range);
    EXPECT_THROW(line.KASSUM[-33], std::out_of_range);
    EXPECT_THROW(line.YOSAN[20], std::out_of_range);
    // The outer index is checked on its own, before an inner cell is chosen.
    EXPECT_THROW(line.PROYOSAN[3], std::out_of_range);
    EXPECT_THROW(line.PROYOSAN[2][16], std::out_of_range);
    EXPECT_THROW(line.PROJISSEKIKBN[16], std::out_of_range);
}
