/*
 * Checks the text logic behind date and number edits without creating a widget. Tests walk a local
 * table of inputs and expected results, with further single calls for the smaller helpers. In the
 * date tables an invalid QDate stands for an expected std::nullopt, so it marks input that must be
 * refused. The tests share no state and can run in any order.
 */
#include "controls/TavrelEditLogic.h"
#include "controls/xDateEditLogic.h"

#include <gtest/gtest.h>

TEST(xDateEditLogicTest, ParseTable)
{
    // The YY rows pin the century switch: 50 gives 2050, but 51 gives 1951. An empty year counts
    // as 0, which YY turns into 2000.
    struct Case {
        const char *text;
        TDateFmt fmt;
        QDate expect; // invalid: a read error
    } cases[] = {
        {"2023/04/03", YYYY, QDate(2023, 4, 3)},
        {"2023/  /03", YYYY, QDate(2023, 4, 3)}, // an empty month is April
        {"2023/05/  ", YYYY, QDate(2023, 5, 1)}, // an empty day is the 1st
        {"    /05/07", YYYY, QDate()},           // year 0 does not exist
        {"2023/13/01", YYYY, QDate()},
        {"2023/02/30", YYYY, QDate()},
        {"49/12/31", YY, QDate(2049, 12, 31)},
        {"51/01/01", YY, QDate(1951, 1, 1)},
        {"50/06/15", YY, QDate(2050, 6, 15)},
        {"  /06/15", YY, QDate(2000, 6, 15)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const auto got = DateEditParse(QString::fromLatin1(c.text), c.fmt);
        if (c.expect.isValid())
            EXPECT_EQ(got, c.expect);
        else
            EXPECT_EQ(got, std::nullopt);
    }
    EXPECT_EQ(DateEditText(QDate(2023, 4, 3), YYYY), "2023/04/03");
    EXPECT_EQ(DateEditText(QDate(2005, 4, 3), YY), "05/04/03");
    // Year 999 is padded to four places in both texts, with a zero here and a space in
    // DateEditText.
    EXPECT_EQ(DateEditErrorText(QDate(999, 4, 3), YYYY), "0999/04/03");
    EXPECT_EQ(DateEditText(QDate(999, 4, 3), YYYY), " 999/04/03");
}

TEST(xDateEditLogicTest, PartsAndSpin)
{
    EXPECT_EQ(DatePartAt(0, YYYY), Year);
    // Position 4 is the slash after the year and still counts as Year.
    EXPECT_EQ(DatePartAt(4, YYYY), Year);
    EXPECT_EQ(DatePartAt(5, YYYY), Month);
    EXPECT_EQ(DatePartAt(8, YYYY), Day);
    EXPECT_EQ(DatePartAt(3, YY), Month);
    EXPECT_EQ(DatePartAt(6, YY), Day);

    const QDate lo(2000, 1, 1), hi(2050, 12, 31);
    // A day missing from the target month is cut to its last day, so 31 January plus one month
    // gives 28 February. A step that leaves lo..hi yields no date instead of stopping at the
    // limit.
    struct Case {
        QDate from;
        TSelPnt part;
        int step;
        QDate expect;
    } cases[] = {
        {QDate(2024, 2, 29), Year, 1, QDate(2025, 2, 28)},
        {QDate(2023, 1, 31), Month, 1, QDate(2023, 2, 28)},
        {QDate(2023, 12, 31), Day, 1, QDate(2024, 1, 1)},
        {QDate(2050, 12, 31), Day, 1, QDate()},
        {QDate(2050, 6, 1), Year, 1, QDate()},
        {QDate(2000, 1, 1), Month, -1, QDate()},
        {QDate(2000, 3, 1), Day, -1, QDate(2000, 2, 29)},
    };
    for (const Case &c : cases) {
        const auto got = DateEditSpin(c.from, c.part, c.step, lo, hi);
        if (c.expect.isValid())
            EXPECT_EQ(got, c.expect);
        else
            EXPECT_EQ(got, std::nullopt);
    }
}

TEST(TavrelEditLogicTest, FormatsAndValues)
{
    // Semicolons split a format into positive, negative and zero sections, so -5 with
    // "#,##0;(#,##0)" gives "(5)" without a minus sign.
    struct Case {
        const char *format;
        double value;
        const char *expect;
    } cases[] = {
        {"#,##0", 1234567, "1,234,567"}, {"#,##0", -1234, "-1,234"},  {"#,##0", 0, "0"},
        {"#,##0", 999.5, "1,000"},       {"0.0", 12.3, "12.3"},       {"#,##0.00", 1234.5, "1,234.50"},
        {"#,##0.##", 1234.5, "1,234.5"}, {"#,###", 0, ""},            {"0000", 42, "0042"},
        {"#,##0;(#,##0)", -5, "(5)"},    {"#,##0;-#,##0;ゼロ", 0, "ゼロ"}, {"¥#,##0円", 1500, "¥1,500円"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(FormatFloatText(QString::fromUtf8(c.format), c.value), QString::fromUtf8(c.expect));
    }
    EXPECT_EQ(FormatDecimals("#,##0.0"), 1);
    EXPECT_EQ(FormatDecimals("#,##0"), 0);
    EXPECT_DOUBLE_EQ(TextToNumber("1,234,567"), 1234567);
    EXPECT_DOUBLE_EQ(TextToNumber("abc"), 0);
    EXPECT_EQ(SeparatorCount("1,234,567"), 2);

    // Reformatting rounds down to the format's decimals.
    EXPECT_EQ(FormatEditText("12.39", esFloat, "0.0", false), "12.3");
    // Down means toward minus infinity, so -2.35 becomes -2.4, not -2.3.
    EXPECT_EQ(FormatEditText("-2.35", esFloatMinus, "0.0", false), "-2.4");
    EXPECT_EQ(FormatEditText("1234567", esNumeric, "#,##0", false), "1,234,567");
    // For empty text the last argument decides: false gives a formatted 0, true leaves it empty.
    EXPECT_EQ(FormatEditText("", esNumeric, "#,##0", false), "0");
    EXPECT_EQ(FormatEditText("", esNumeric, "#,##0", true), "");
    EXPECT_EQ(FormatEditText("abc", esNone, "#,##0", false), "abc");
}
