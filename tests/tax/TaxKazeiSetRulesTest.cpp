/*
 * Tests the rules behind the tax settings form as plain functions: which controls are enabled, how
 * typed text is turned into rates and amounts, how the input is checked, how period cells map to
 * dates, and which caption applies. Values go in and results come out, so no window is needed. The
 * shared header supplies ymd, but the tests do not derive from its fixture and open no data set.
 */
#include "tax/TaxKazeiSetRules.h"
#include "TaxDataSetFixture.h"

#include <gtest/gtest.h>


// All eight combinations of the three switches are listed. gensoku alone decides between the
// simplified and the general controls. anbun also needs kobetu, and junzuruRit needs all three, so
// a switch left on from another choice enables nothing by itself.
TEST(TaxKazeiSetRulesTest, EnabledStatesByMethodAndDeduction)
{
    const struct {
        bool gensoku, kobetu, junzuru;
        bool simplifiedOnly, generalOnly, anbun, rit;
    } cases[] = {
        {true, true, true, false, true, true, true},     {true, true, false, false, true, true, false},
        {true, false, true, false, true, false, false},  {true, false, false, false, true, false, false},
        {false, true, true, true, false, false, false},  {false, true, false, true, false, false, false},
        {false, false, true, true, false, false, false}, {false, false, false, true, false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.gensoku << c.kobetu << c.junzuru);
        const TTaxKazeiEnables e = TaxKazeiEnables(c.gensoku, c.kobetu, c.junzuru);
        EXPECT_EQ(e.minasi, c.simplifiedOnly);
        EXPECT_EQ(e.kanben, c.simplifiedOnly);
        EXPECT_EQ(e.kaniFuhyoGokei, c.simplifiedOnly);
        EXPECT_EQ(e.kazeiUri95, c.generalOnly);
        EXPECT_EQ(e.koujyoChousei, c.generalOnly);
        EXPECT_EQ(e.siireMethod, c.generalOnly);
        EXPECT_EQ(e.tokureiUriage2, c.generalOnly);
        EXPECT_EQ(e.tokureiSiire, c.generalOnly);
        EXPECT_EQ(e.anbun, c.anbun);
        EXPECT_EQ(e.junzuruRit, c.rit);
        // The sales method stays available under both methods, so it has no column in the table.
        EXPECT_TRUE(e.uriageMethod);
    }
}

// Covers the text shown on entering and leaving an edit field. Leaving normalises whatever was
// typed, and text that is not a number ends as zero without an error.
TEST(TaxKazeiSetRulesTest, EditFilters)
{
    const struct {
        // The two rates are limited differently. minasi keeps its decimals but stops at 99, so
        // 99.99 becomes 99. ratio is cut, not rounded, to one decimal and stops at 100.0, so 12.39
        // becomes 12.3 and 99.99 becomes 99.9.
        const char *typed, *minasi, *ratio;
    } rates[] = {
        {"", "0", "0.0"},        {"0", "0", "0.0"},        {"abc", "0", "0.0"},   {"-5", "0", "0.0"},
        {"5", "5", "5.0"},       {"90", "90", "90.0"},     {"98", "98", "98.0"}, {"99", "99", "99.0"},
        {"12.34", "12.34", "12.3"}, {"12.39", "12.39", "12.3"}, {"100.5", "99", "100.0"},
        {"100", "99", "100.0"},  {"0.05", "0", "0.0"},     {"99.99", "99", "99.9"},
    };
    for (const auto &c : rates) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(MinasiRitExitText(QString::fromUtf8(c.typed)), QString::fromUtf8(c.minasi));
        EXPECT_EQ(JunzuruRitExitText(QString::fromUtf8(c.typed)), QString::fromUtf8(c.ratio));
    }

    const struct {
        // Entering removes the separators and turns a leading ▲ into a minus sign, but leaves
        // unreadable text such as abc for the user to correct. Leaving formats the number, with 0
        // for unreadable text. The last row exceeds 32 bits.
        const char *typed, *entered, *left;
        std::int64_t amount;
    } amounts[] = {
        {"1234567", "1234567", "1,234,567", 1234567}, {"1,234,567", "1234567", "1,234,567", 1234567},
        {"", "", "0", 0},                             {"abc", "abc", "0", 0},
        {"▲1,000", "-1000", "-1,000", -1000},          {"-1000", "-1000", "-1,000", -1000},
        {"0", "0", "0", 0},                           {"99999999999", "99999999999", "99,999,999,999", 99999999999},
    };
    for (const auto &c : amounts) {
        SCOPED_TRACE(c.typed);
        const QString typed = QString::fromUtf8(c.typed);
        EXPECT_EQ(KingakuEnterText(typed), QString::fromUtf8(c.entered));
        EXPECT_EQ(KingakuExitText(typed), QString::fromUtf8(c.left));
        EXPECT_EQ(KingakuOfText(KingakuExitText(typed)), Currency::fromUnits(c.amount));
        // Going back into a field after leaving it must show the same number: ▲1,000 leaves as
        // -1,000 and is entered again as -1000.
        EXPECT_EQ(KingakuEnterText(KingakuExitText(typed)), KingakuEnterText(KingakuText(Currency::fromUnits(c.amount))));
    }
    // fromRaw counts ten-thousandths, so 12345 is 1.2345 and 15000 is 1.5, which shows as 2.
    EXPECT_EQ(KingakuText(Currency::fromRaw(12345)), QStringLiteral("1"));
    EXPECT_EQ(KingakuText(Currency::fromRaw(15000)), QStringLiteral("2"));
    EXPECT_EQ(RitText(Currency::fromRaw(123456)), QStringLiteral("12.3"));
    EXPECT_EQ(RitText(Currency::fromRaw(125000)), QStringLiteral("12.5"));
    // Showing a stored rate rounds, so 12.95 becomes 13.0, whereas leaving the edit field would
    // cut it to 12.9.
    EXPECT_EQ(RitText(Currency::fromRaw(129500)), QStringLiteral("13.0"));
    EXPECT_EQ(RitText(Currency()), QStringLiteral("0.0"));
    EXPECT_EQ(RitOfText(QStringLiteral("12.3")), Currency::fromRaw(123000));

    // The two parts have fixed widths of five and eight characters, padded with blanks on the
    // right or cut, which keeps the hyphen in the same position.
    EXPECT_EQ(ChokinNoText(QStringLiteral("123"), QStringLiteral("4567")), QStringLiteral("123  -4567    "));
    EXPECT_EQ(ChokinNoText(QStringLiteral("1234567"), QStringLiteral("123456789")), QStringLiteral("12345-12345678"));
    QString a, b;
    SplitChokinNo(QStringLiteral("12345-12345678"), a, b);
    EXPECT_EQ(a, QStringLiteral("12345"));
    EXPECT_EQ(b, QStringLiteral("12345678"));
}

// The check stops at the first fault: start date, end date, calculation methods, trade name,
// representative. Several rows contain more than one fault, so they fail if the order changes; the
// row without a start date also lacks an end date and a trade name.
TEST(TaxKazeiSetRulesTest, ChecksInTheirOrder)
{
    TTaxKazeiCheckInput ok;
    ok.from = ymd(2024, 4, 1);
    ok.to = ymd(2025, 3, 31);
    ok.gensoku = true;
    ok.dataType = 1;
    ok.yagou = QStringLiteral("株式会社デモ");
    ok.daihyo = QStringLiteral("山田");

    // Each case changes its own copy of the valid input, so no change leaks into another row.
    const auto with = [&](auto change) {
        TTaxKazeiCheckInput in = ok;
        change(in);
        return TaxKazeiInputCheck(in);
    };
    // Contains a full-width space between ordinary ones. A name made up of such blanks counts as
    // missing.
    const QString blanks = QStringLiteral(" \u3000 ");
    const struct {
        const char *name;
        TTaxKazeiCheckResult r;
        TTaxKazeiFault fault;
        // kind 3 belongs to the missing representative, whose message goes on to ask a question;
        // the other faults use 2. page is 0 for the period and method faults and 1 for the names.
        int kind, page;
        const char *first;
    } cases[] = {
        {"all fine", TaxKazeiInputCheck(ok), TTaxKazeiFault::None, 0, 0, nullptr},
        {"no start", with([](auto &in) { in.from = TDateTime(); in.to = TDateTime(); in.yagou.clear(); }),
         TTaxKazeiFault::KikanFrom, 2, 0, "集計期間（自）の値が適正ではありません。"},
        {"no end", with([](auto &in) { in.to = TDateTime(); in.siireWarimodoshi = in.uriageTsumiage = true; }),
         TTaxKazeiFault::KikanTo, 2, 0, "集計期間（至）の値が適正ではありません。"},
        {"sales accumulated, purchases allocated",
         with([&](auto &in) { in.uriageTsumiage = in.siireWarimodoshi = true; in.yagou = blanks; }),
         TTaxKazeiFault::KeisanHousiki, 2, 0, "売上計算方式に積上方式を選択すると仕入計算方式に割戻方式は選択できません。"},
        {"the same under the simplified method",
         with([](auto &in) { in.gensoku = false; in.uriageTsumiage = in.siireWarimodoshi = true; }),
         TTaxKazeiFault::None, 0, 0, nullptr},
        {"corporation without trade name", with([&](auto &in) { in.yagou = blanks; }), TTaxKazeiFault::Yagou, 2, 1,
         "名称または屋号が登録されていません。"},
        {"other without trade name", with([&](auto &in) { in.dataType = 3; in.yagou.clear(); }),
         TTaxKazeiFault::Yagou, 2, 1, "名称または屋号が登録されていません。"},
        {"individual without trade name", with([&](auto &in) { in.dataType = 2; in.yagou.clear(); }),
         TTaxKazeiFault::None, 0, 0, nullptr},
        {"individual without representative", with([&](auto &in) { in.dataType = 2; in.daihyo = blanks; }),
         TTaxKazeiFault::Daihyo, 3, 1, "代表者氏名が入力されていません。"},
        {"corporation without representative", with([&](auto &in) { in.daihyo.clear(); }), TTaxKazeiFault::None, 0,
         0, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.r.fault, c.fault);
        // A passed check has no message lines and its first is null, so the row ends here before
        // either is read.
        if (c.fault == TTaxKazeiFault::None) {
            EXPECT_TRUE(c.r.lines.isEmpty());
            continue;
        }
        EXPECT_EQ(c.r.boxKind, c.kind);
        EXPECT_EQ(c.r.page, c.page);
        // Has to stop the test, because first() must not be called on an empty list.
        ASSERT_FALSE(c.r.lines.isEmpty());
        EXPECT_EQ(c.r.lines.first(), QString::fromUtf8(c.first));
    }
    // value(1) gives an empty string when there is no second line, so a missing question fails the
    // comparison instead of reading past the end.
    EXPECT_EQ(with([](auto &in) { in.dataType = 2; in.daihyo.clear(); }).lines.value(1),
              QStringLiteral("基本設定の[氏名]を[代表者氏名]として登録しますか？"));

    // Reversed dates are put in order without a box.
    const TTaxKazeiCheckResult swapped = with([](auto &in) {
        in.from = ymd(2024, 3, 31);
        in.to = ymd(2023, 4, 1);
    });
    EXPECT_EQ(swapped.fault, TTaxKazeiFault::None);
    EXPECT_TRUE(swapped.swapped);
    EXPECT_EQ(swapped.from, ymd(2023, 4, 1));
    EXPECT_EQ(swapped.to, ymd(2024, 3, 31));
    EXPECT_FALSE(TaxKazeiInputCheck(ok).swapped);
}

// Cells are the months of the fiscal year counted from KISHU, not from KAISI: the data set starts
// in July, which is cell 3 and not cell 0.
TEST(TaxKazeiSetRulesTest, PeriodCellsAndDates)
{
    TACCINF acc;
    acc.KISHU = ymd(2024, 4, 1);
    acc.KIMATU = ymd(2025, 3, 31);
    acc.KAISI = ymd(2024, 7, 1); // the data set starts in the fourth month
    acc.SIME = 99;
    const struct {
        int cell;
        TDateTime start, end;
    } cases[] = {
        {0, ymd(2024, 4, 1), ymd(2024, 4, 30)}, {3, ymd(2024, 7, 1), ymd(2024, 7, 31)},
        {5, ymd(2024, 9, 1), ymd(2024, 9, 30)}, {10, ymd(2025, 2, 1), ymd(2025, 2, 28)},
        {11, ymd(2025, 3, 1), ymd(2025, 3, 31)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cell);
        EXPECT_EQ(TaxKazeiCellStart(acc, c.cell), c.start);
        EXPECT_EQ(TaxKazeiCellEnd(acc, c.cell), c.end);
        // Both ends of a month must lead back to its cell, which catches an error of one day at
        // either edge.
        EXPECT_EQ(TaxKazeiDateCell(acc, c.start), c.cell);
        EXPECT_EQ(TaxKazeiDateCell(acc, c.end), c.cell);
    }
    // Outside the year: the data set's start and the year's end.
    EXPECT_EQ(TaxKazeiCellStart(acc, 12), acc.KAISI);
    EXPECT_EQ(TaxKazeiCellEnd(acc, 12), acc.KIMATU);

    // Closing day 20: cell 0 ends on 2024-04-20.
    acc.SIME = 20;
    // With this closing day a cell no longer matches a calendar month, and the next one has to
    // begin the day after, on 2024-04-21, without a gap or an overlap.
    EXPECT_EQ(TaxKazeiCellEnd(acc, 0), ymd(2024, 4, 20));
    EXPECT_EQ(TaxKazeiCellStart(acc, 1), ymd(2024, 4, 21));
}

// The flag chooses between the wording with the 500-million-yen condition and the older one
// without it. The longer label takes two lines and so sits higher, at 96 instead of 106.
TEST(TaxKazeiSetRulesTest, NinetyFivePercentCaption)
{
    const TKazeiUri95Caption rule = KazeiUri95Caption(true);
    EXPECT_EQ(rule.label, QStringLiteral("課税売上高が５億円超 又は\r課税売上割合が95%未満の場合の控除税額計算方法:"));
    EXPECT_EQ(rule.top, 96);
    EXPECT_TRUE(rule.hintKobetu.startsWith(QStringLiteral(
        "仕入控除税額を計算方式を選択します。|課税売上高が５億円超 又は 課税売上割合が95％未満の場合に個別対応方式で")));
    EXPECT_TRUE(rule.hintIkkatu.endsWith(QStringLiteral("\r\n仕入税額に課税売上割合を乗じた額が控除対象仕入税額になります。")));
    const TKazeiUri95Caption old = KazeiUri95Caption(false);
    EXPECT_EQ(old.label, QStringLiteral("課税売上割合が95%未満の場合の控除税額計算方法:"));
    EXPECT_EQ(old.top, 106);
    EXPECT_EQ(old.hintIkkatu,
              QStringLiteral("仕入控除税額を計算方式を選択します。|課税売上割合が95％未満の場合に一括比例配分方式で控除税額を"
                             "計算する場合に選択します。\r\n仕入税額に課税売上割合を乗じた額が控除対象仕入税額になります。"));
}
