/*
 * Pins down a fixed-point amount held as a signed 64-bit count of ten-thousandths, so one unit is
 * raw 10000. The tests go from text and doubles to raw values, then through the operators, and
 * finally to a wider running sum. Text that cannot be represented gives an empty optional, while
 * arithmetic that leaves the range throws ECurrencyOverflow. The sum differs from the operators in
 * that its range is checked when the value is read, not at each addition.
 */
#include "platform/rtl/Currency.h"

#include <climits>
#include <functional>
#include <initializer_list>
#include <optional>

#include <gtest/gtest.h>

TEST(Currency, ParseAndPrintRoundTrip)
{
    struct Case { const char16_t *text; std::int64_t raw; const char16_t *printed; };
    // The printed form is the shortest one: "+7.10" becomes raw 71000 and prints as "7.1", losing
    // the plus sign and the trailing zero, and the blanks around 42 disappear.
    const Case cases[] = {
        {u"0", 0, u"0"},
        {u"1234", 12340000, u"1234"},
        {u"-0.5", -5000, u"-0.5"},
        {u"12.3456", 123456, u"12.3456"},
        {u"+7.10", 71000, u"7.1"},
        {u" 42 ", 420000, u"42"},
        {u"922337203685477.5807", INT64_MAX, u"922337203685477.5807"},
    };
    for (const auto &c : cases) {
        auto v = Currency::parse(QStringView(c.text));
        // Stops the test here, because the lines below dereference the optional.
        ASSERT_TRUE(v.has_value()) << QString::fromUtf16(c.text).toStdString();
        EXPECT_EQ(v->raw(), c.raw);
        EXPECT_EQ(v->toString(), QString::fromUtf16(c.printed));
    }
    // The lowest value has no positive counterpart in 64 bits, so printing cannot simply negate it
    // and add a minus sign.
    EXPECT_EQ(Currency::fromRaw(INT64_MIN).toString(), QStringLiteral("-922337203685477.5808"));
}

TEST(Currency, ParseRejects)
{
    // A fifth decimal is refused, not rounded. 922337203685478 would be raw 9223372036854780000,
    // past the maximum of 9223372036854775807.
    for (const char16_t *bad : {u"", u"-", u".", u"1.23456", u"1,000", u"abc", u"1.2.3", u"922337203685478"})
        EXPECT_FALSE(Currency::parse(QStringView(bad)).has_value()) << QString::fromUtf16(bad).toStdString();
}

TEST(Currency, FromDoubleRoundsHalfToEvenAtFourDecimals)
{
    // Values whose scaled product is an exact tie in binary (n + 0.5 ten-thousandths).
    struct Case { double value; std::int64_t raw; };
    // Ties go to the even neighbour: 2.5 gives 2 where rounding half up would give 3, and 3.5
    // gives 4. The last row lies just below the tie 1.5, which would go to 2, so it must come out
    // as 1.
    const Case cases[] = {
        {0.5 / 10000, 0}, {2.5 / 10000, 2}, {3.5 / 10000, 4}, {-2.5 / 10000, -2}, {-3.5 / 10000, -4},
        {1.4999999999999998 / 10000, 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Currency::fromDouble(c.value).raw(), c.raw) << c.value;
    // 123.4567 has no exact binary form, so the scaled product has to be rounded; cutting it off
    // could lose the last digit.
    EXPECT_EQ(Currency::fromDouble(123.4567).raw(), 1234567);
}

TEST(Currency, Arithmetic)
{
    const Currency a = Currency::fromUnits(100), b = Currency::fromRaw(2500);
    EXPECT_EQ((a + b).raw(), 1002500);
    EXPECT_EQ((a - b).raw(), 997500);
    EXPECT_EQ((-b).raw(), -2500);
    EXPECT_EQ((b * 3).raw(), 7500);
    EXPECT_TRUE(b < a);
    // Raw -12345 is -1.2345 and is cut towards zero; rounding down would give -2.
    EXPECT_EQ(Currency::fromRaw(-12345).truncUnits(), -1);
    EXPECT_TRUE(Currency::fromRaw(-12345).hasFraction());
}

// Every operator refuses a result outside the 64-bit range instead of wrapping;
// results exactly at the limits still come out exact.
TEST(Currency, ArithmeticAtTheLimitsIsCheckedNotWrapped)
{
    constexpr std::int64_t Max = INT64_MAX, Min = INT64_MIN;
    const Currency max = Currency::fromRaw(Max), min = Currency::fromRaw(Min), one = Currency::fromRaw(1);
    struct Case {
        const char *name;
        // Held as a callable so that an overflow is thrown inside the check below and not while
        // the table is being built.
        std::function<Currency()> op;
        std::optional<std::int64_t> raw; // empty: must overflow
    };
    // The range is lopsided: -min would be one more than Max, so negating it, multiplying it by -1
    // and subtracting it from zero all overflow. Max is odd, so halving and doubling it gives Max
    // - 1.
    const Case cases[] = {
        {"max + 0", [&] { return max + Currency(); }, Max},
        {"max + 1", [&] { return max + one; }, std::nullopt},
        {"min - 1", [&] { return min - one; }, std::nullopt},
        {"min + max", [&] { return min + max; }, -1},
        {"max - max", [&] { return max - max; }, 0},
        {"0 - min", [&] { return Currency() - min; }, std::nullopt},
        {"-min", [&] { return -min; }, std::nullopt},
        {"-max", [&] { return -max; }, -Max},
        {"max * 1", [&] { return max * 1; }, Max},
        {"max * 2", [&] { return max * 2; }, std::nullopt},
        {"min * -1", [&] { return min * -1; }, std::nullopt},
        {"(max/2) * 2", [&] { return Currency::fromRaw(Max / 2) * 2; }, Max - 1},
        {"+= past max", [&] { Currency c = max; c += one; return c; }, std::nullopt},
        {"-= past min", [&] { Currency c = min; c -= one; return c; }, std::nullopt},
        {"+= to max", [&] { Currency c = Currency::fromRaw(Max - 1); c += one; return c; }, Max},
        {"units of 922337203685477", [&] { return Currency::fromUnits(922337203685477); }, 9223372036854770000},
        {"units of 922337203685478", [&] { return Currency::fromUnits(922337203685478); }, std::nullopt},
    };
    for (const auto &c : cases) {
        if (c.raw) {
            EXPECT_EQ(c.op().raw(), *c.raw) << c.name;
        } else {
            EXPECT_THROW(c.op(), ECurrencyOverflow) << c.name;
        }
    }
}

// A wide sum passes the range on the way without harm; only its value is
// bounded, exactly at the limits.
TEST(CurrencySum, OnlyTheValueIsCheckedAtTheLimits)
{
    constexpr std::int64_t Max = INT64_MAX, Min = INT64_MIN;
    const Currency max = Currency::fromRaw(Max), min = Currency::fromRaw(Min), one = Currency::fromRaw(1);
    // Converts a term to CurrencySum before adding it, so the running total is never a Currency
    // and may leave the 64-bit range.
    auto sum = [](std::initializer_list<Currency> terms) {
        CurrencySum s;
        for (Currency c : terms)
            s += CurrencySum(c);
        return s;
    };
    struct Case {
        const char *name;
        CurrencySum sum;
        std::optional<std::int64_t> raw; // empty: does not fit
    };
    // Terms like -max are negated as Currency while the table is built. That would throw for min,
    // so the "-min" rows negate the sum instead; it then holds Max + 1, and adding -1 brings it
    // back to Max.
    const Case cases[] = {
        {"max", sum({max}), Max},
        {"max + 1", sum({max, one}), std::nullopt},
        {"max + max - max", sum({max, max, -max}), Max},
        {"max + 1 - 1", sum({max, one, -one}), Max},
        {"min", sum({min}), Min},
        {"min - 1", sum({min, -one}), std::nullopt},
        {"min + min + max + 1", sum({min, min, max, one}), Min},
        {"-min", -sum({min}), std::nullopt},
        {"-min - 1", -sum({min}) + CurrencySum(-one), Max},
    };
    for (const auto &c : cases) {
        // fits() has to agree with value(): true where a value comes back, false where it throws.
        EXPECT_EQ(c.sum.fits(), c.raw.has_value()) << c.name;
        if (c.raw) {
            EXPECT_EQ(c.sum.value().raw(), *c.raw) << c.name;
        } else {
            EXPECT_THROW(c.sum.value(), ECurrencyOverflow) << c.name;
        }
    }
}
