/*
 * Checks the conversions between texts and numbers, amounts and flags. Amounts are read in two
 * ways: NumTextToCurr takes formatted texts and rounds down to whole units, while TryTextToCurr
 * and TextToCurr take plain numbers and keep four decimals. The rest covers comma grouping and the
 * reading and writing of flags.
 */
#include "foundation/NumberText.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(NumberTextTest, CleanNumText)
{
    // The triangle becomes a minus, while commas and backslashes are dropped wherever they stand.
    // The point stays.
    EXPECT_EQ(CleanNumText(QStringLiteral("△1,234\\5")), "-12345");
    EXPECT_EQ(CleanNumText(QStringLiteral("\\1,000,000")), "1000000");
    EXPECT_EQ(CleanNumText("12.5"), "12.5");
}

TEST(NumberTextTest, NumTextToCurrRoundsDownToWholeUnits)
{
    // Down means towards minus infinity: -1234.56 gives -1235 and -0.5 gives -1, while 1234.56
    // gives 1234. A text that holds no number gives 0.
    struct Case {
        QString text;
        std::int64_t units;
    } cases[] = {
        {QStringLiteral("△1,234.56"), -1235},
        {QStringLiteral("\\1,000"), 1000},
        {QStringLiteral("1,234.56"), 1234},
        {QStringLiteral("△0.5"), -1},
        {QStringLiteral("△1,000"), -1000},
        {"12.9999995", 13},       // read to four decimals first: 13.0000
        {"1e3", 1000},
        {"abc", 0},
        {"", 0},
        {QStringLiteral("△"), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(NumTextToCurr(c.text), Currency::fromUnits(c.units));
    }
}

TEST(NumberTextTest, TextToCurrReadsPlainNumbers)
{
    // raw is the amount times 10000. Ties go to the even neighbour: 1.00005 is 10000.5 and gives
    // 10000, 1.00015 is 10001.5 and gives 10002. 1.000051 is past the tie and rounds up. The
    // largest amount is the 64-bit maximum; one step more gives no value.
    struct Case {
        QString text;
        std::optional<std::int64_t> raw;
    } cases[] = {
        {"12.3456", 123456},
        {" 1.5 ", 15000},
        {"+2", 20000},
        {"-0.25", -2500},
        {".5", 5000},
        {"5.", 50000},
        {"007", 70000},
        {"1.00005", 10000},       // half to even at the fifth decimal
        {"1.00015", 10002},
        {"1.000051", 10001},
        {"-0.00015", -2},
        {"0.00005", 0},
        {"0.000001", 0},
        {"1.5E2", 1500000},
        {"25e-1", 25000},
        {"922337203685477.5807", std::numeric_limits<std::int64_t>::max()},
        {"922337203685477.5808", std::nullopt},
        {"1e20", std::nullopt},
        {"1,000", std::nullopt},  // no thousands separators
        {"1e", std::nullopt},
        {".", std::nullopt},
        {"-", std::nullopt},
        {"", std::nullopt},
        {"12a", std::nullopt},
        {"1 2", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto value = TryTextToCurr(c.text);
        // Has to be an ASSERT, as value is dereferenced below.
        ASSERT_EQ(value.has_value(), c.raw.has_value());
        if (c.raw) {
            EXPECT_EQ(value->raw(), *c.raw);
            EXPECT_EQ(TextToCurr(c.text).raw(), *c.raw);
        } else {
            // TextToCurr turns a failure into zero; only TryTextToCurr can tell that from a real
            // 0.
            EXPECT_EQ(TextToCurr(c.text), Currency());
        }
    }
}

TEST(NumberTextTest, IntToCommaStr)
{
    // The sign takes no place in a group, so -999 has no comma. The smallest value is included
    // because its positive counterpart does not fit into qint64.
    struct Case {
        qint64 value;
        QString expected;
    } cases[] = {
        {1234567, "1,234,567"}, {0, "0"}, {999, "999"}, {1000, "1,000"}, {-1234, "-1,234"},
        {-999, "-999"}, {100000, "100,000"},
        {std::numeric_limits<qint64>::min(), "-9,223,372,036,854,775,808"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(IntToCommaStr(c.value), c.expected);
    }
}

TEST(NumberTextTest, FlagsAsNumbersAndTexts)
{
    EXPECT_EQ(BoolToInt(true), 1);
    EXPECT_EQ(BoolToInt(false), 0);
    EXPECT_TRUE(IntToBool(-1));
    EXPECT_TRUE(IntToBool(2));
    EXPECT_FALSE(IntToBool(0));
    EXPECT_EQ(BoolToText(true), "TRUE");
    EXPECT_EQ(BoolToText(false), "FALSE");

    // Only the word FALSE, in whatever case, reads as false. A leading blank spoils the match, and
    // an empty text, "0" and "no" all read as true.
    struct Case {
        QString text;
        bool value;
    } cases[] = {
        {"", true}, {"FALSE", false}, {"false", false}, {"False", false}, {"TRUE", true},
        {"0", true}, {" FALSE", true}, {"no", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(TextToBool(c.text), c.value);
    }
}

} // namespace
