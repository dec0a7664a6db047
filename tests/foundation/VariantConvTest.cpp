/*
 * Checks the conversion of database values to text, whole numbers, currency and floating point.
 * Each function returns the caller's default when IsBlankVariant holds for the value or when its
 * text cannot be read as the wanted type, so a caller cannot tell a bad value from a missing one.
 */
#include "foundation/VariantConv.h"

#include <gtest/gtest.h>

namespace {

// A database null of a typed field.
QVariant nullOf(QMetaType type)
{
    // Gives a variant that knows its type but is null, unlike QVariant(), which has no type.
    return QVariant(type);
}

TEST(VariantConvTest, BlankValuesGiveTheDefault)
{
    const QVariant blanks[] = {QVariant(), nullOf(QMetaType::fromType<int>()),
                               nullOf(QMetaType::fromType<QString>()), QVariant(QString()),
                               QVariant(QStringLiteral(""))};
    for (const QVariant &v : blanks) {
        SCOPED_TRACE(v.typeName() ? v.typeName() : "invalid");
        EXPECT_TRUE(IsBlankVariant(v));
        EXPECT_EQ(VariantToStr(v, "def"), "def");
        EXPECT_EQ(VariantToInt(v, -7), -7);
        EXPECT_EQ(VariantToCurr(v, Currency::fromUnits(9)), Currency::fromUnits(9));
        EXPECT_DOUBLE_EQ(VariantToFloat(v, 1.5), 1.5);
    }
    // A single blank and the number 0 are real values and do not give way to the default.
    EXPECT_FALSE(IsBlankVariant(QVariant(QStringLiteral(" "))));
    EXPECT_FALSE(IsBlankVariant(QVariant(0)));
}

TEST(VariantConvTest, ValuesReadThroughTheirText)
{
    EXPECT_EQ(VariantToStr(QVariant(5), "d"), "5");
    EXPECT_EQ(VariantToStr(QVariant(QStringLiteral(" ")), "d"), " ");

    // Fractions are not rounded, and a number too large for int is not cut: both give the default
    // of -1.
    struct IntCase {
        QVariant v;
        int expected;
    } ints[] = {
        {QVariant(42), 42}, {QVariant(QStringLiteral("12")), 12}, {QVariant(QStringLiteral("-3")), -3},
        {QVariant(QStringLiteral("1.5")), -1}, {QVariant(QStringLiteral("abc")), -1}, {QVariant(2.5), -1},
        {QVariant(QStringLiteral("99999999999")), -1},
    };
    for (const auto &c : ints) {
        SCOPED_TRACE(c.v.toString().toStdString());
        EXPECT_EQ(VariantToInt(c.v, -1), c.expected);
    }

    // Raw currency units are ten-thousandths, so 12.5 becomes 125000. A text with a thousands
    // comma is refused as a whole.
    EXPECT_EQ(VariantToCurr(QVariant(QStringLiteral("12.5")), Currency()), Currency::fromRaw(125000));
    EXPECT_EQ(VariantToCurr(QVariant(2.25), Currency()), Currency::fromRaw(22500));
    EXPECT_EQ(VariantToCurr(QVariant(QStringLiteral("1,000")), Currency::fromUnits(1)), Currency::fromUnits(1));
    EXPECT_DOUBLE_EQ(VariantToFloat(QVariant(QStringLiteral("1.25")), 0), 1.25);
    EXPECT_DOUBLE_EQ(VariantToFloat(QVariant(QStringLiteral("1,000")), -1), -1);
    EXPECT_DOUBLE_EQ(VariantToFloat(QVariant(7), 0), 7);
}

} // namespace
