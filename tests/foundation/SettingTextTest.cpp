/*
 * Checks the conversion between typed setting values and the text they are stored as, in both
 * directions. The result depends on the Japanese type name and on the table, since the four tables
 * differ in the types they know and in how they read flags and empty text. Tables of cases fix
 * reading and writing separately, a round trip then feeds the written text back into the reader,
 * and a last test counts the type names known to each table.
 */
#include "foundation/SettingText.h"

#include "VariantAssert.h"
#include "foundation/GlobalRecords.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>

namespace {

using T = TSettingTable;

// Without a time the result is midnight, so the same helper serves the date type and the
// date-and-time type.
QVariant dt(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0)
{
    return QVariant::fromValue(TDateTime::fromDateTime(QDate(y, m, d), QTime(hh, mm, ss)));
}
// Raw amounts count ten-thousandths: 12345000 is 1234.5, and -1 is -0.0001, the smallest step
// below zero.
QVariant money(qint64 raw) { return QVariant::fromValue(Currency::fromRaw(raw)); }
// Expected integers are built as 64-bit values because settings such as 5000000000 do not fit in
// an int.
QVariant i64(qint64 v) { return QVariant::fromValue<qlonglong>(v); }
// The default TDateTime is date 0, which the reader gives for an empty or unreadable date and the
// writer stores as an empty text.
QVariant zeroDate() { return QVariant::fromValue(TDateTime()); }
QVariant text(const char *s) { return QString::fromUtf8(s); }
// The expected answer when a table does not know the type name; unreadable content of a known type
// gives a zero value or false instead.
const QVariant kTypeError = SettingDataTypeError;

const char *tableName(T t)
{
    // There is no default branch, so a compiler can warn when a table is added to the enumeration
    // but not here. The names are used only in trace messages.
    switch (t) {
    case T::AccReg: return "ACCREG";
    case T::MsdHoukoku: return "MSD_HOUKOKU";
    case T::SysReg: return "SYSREG";
    case T::SisetReg: return "SISETREG";
    }
    return "?";
}

class SettingTextTest : public ::testing::Test {
protected:
    void SetUp() override { resetGlobals(); }
    void TearDown() override { resetGlobals(); }
};

// type and stored are UTF-8 literals, so they must go through fromUtf8 before the call or the
// Japanese type names would not match.
struct ReadCase {
    T table;
    const char *type;
    const char *stored;
    QVariant expected;
};

TEST_F(SettingTextTest, ReadsStoredTextByTypeNameAndTable)
{
    // The flag rows are the easiest to break. ACCREG reads both true and TRUE as set, and other
    // text such as yes as not set. SYSREG accepts TRUE but not true. SISETREG works the other way
    // round: even the empty text counts as set, and False turns it off.
    const ReadCase cases[] = {
        // Text; the empty text is one blank everywhere but in SISETREG.
        {T::AccReg, "文字", "abc", text("abc")},
        {T::AccReg, "文字", "", text(" ")},
        {T::MsdHoukoku, "文字", "", text(" ")},
        {T::SysReg, "文字", "", text(" ")},
        {T::SisetReg, "文字", "", text("")},
        // Flags differ per table.
        {T::AccReg, "論理", "true", true},
        {T::AccReg, "論理", "TRUE", true},
        {T::AccReg, "論理", "yes", false},
        {T::AccReg, "論理", "", false},
        {T::MsdHoukoku, "論理", "True", true},
        {T::SysReg, "論理", "TRUE", true},
        {T::SysReg, "論理", "true", false},
        {T::SisetReg, "論理", "true", true},
        {T::SisetReg, "論理", "anything", true},
        {T::SisetReg, "論理", "", true},
        {T::SisetReg, "論理", "False", false},
        // Dates: 0 when not a date.
        {T::AccReg, "日付", "2024/04/01", dt(2024, 4, 1)},
        {T::SysReg, "日付", "2023/10/01", dt(2023, 10, 1)},
        {T::AccReg, "日付", "", zeroDate()},
        {T::SisetReg, "日付", "not a date", zeroDate()},
        // Integers, 64-bit, 0 when not a number.
        {T::AccReg, "整数", "123", i64(123)},
        {T::AccReg, "整数", "-7", i64(-7)},
        {T::AccReg, "整数", "5000000000", i64(5000000000LL)},
        {T::AccReg, "整数", "", i64(0)},
        {T::SysReg, "整数", "12x", i64(0)},
        {T::SisetReg, "整数", "", i64(0)},
        // Amounts, exact to four decimals.
        {T::AccReg, "金額", "1234.5", money(12345000)},
        {T::MsdHoukoku, "金額", "-0.0001", money(-1)},
        {T::SysReg, "金額", "", money(0)},
        {T::SisetReg, "金額", "abc", money(0)},
        // Floating point only in ACCREG.
        {T::AccReg, "実数", "1.25", 1.25},
        {T::AccReg, "実数", "abc", 0.0},
        {T::MsdHoukoku, "実数", "1.25", kTypeError},
        {T::SysReg, "実数", "1.25", kTypeError},
        {T::SisetReg, "実数", "1.25", kTypeError},
        // Date and time in ACCREG and SISETREG only.
        {T::AccReg, "日時", "2024/04/01 13:05:09", dt(2024, 4, 1, 13, 5, 9)},
        {T::SisetReg, "日時", "2024/04/01 13:05:09", dt(2024, 4, 1, 13, 5, 9)},
        {T::AccReg, "日時", "", zeroDate()},
        {T::MsdHoukoku, "日時", "2024/04/01 13:05:09", kTypeError},
        {T::SysReg, "日時", "2024/04/01 13:05:09", kTypeError},
        // Unknown type names in every table.
        {T::AccReg, "画像", "x", kTypeError},
        {T::MsdHoukoku, "", "x", kTypeError},
        {T::SysReg, "文", "x", kTypeError},
        {T::SisetReg, "string", "x", kTypeError},
    };
    for (const ReadCase &c : cases) {
        // The stored text is quoted in the trace so that a failing case with an empty text can be
        // recognised.
        SCOPED_TRACE(std::string(tableName(c.table)) + " " + c.type + " \"" + c.stored + "\"");
        EXPECT_TRUE(sameSettingValue(
            SettingTextToValue(c.table, QString::fromUtf8(c.type), QString::fromUtf8(c.stored)), c.expected));
    }
}

// expected separates two outcomes: nullopt means that no text is produced because the table does
// not know the type, while an empty QString is a real text, as stored for date 0.
struct WriteCase {
    T table;
    const char *type;
    QVariant value;
    std::optional<QString> expected;
};

TEST_F(SettingTextTest, WritesValueAsStoredText)
{
    // The value need not have the natural type of the setting. An amount can be written as 文字, an
    // int or a text as 金額, and a QDate or the text 2024/4/1 as 日付; the last one comes out with
    // padded month and day.
    const WriteCase cases[] = {
        {T::AccReg, "文字", text("abc"), QStringLiteral("abc")},
        {T::AccReg, "文字", money(12345000), QStringLiteral("1234.5")},
        {T::AccReg, "論理", true, QStringLiteral("TRUE")},
        {T::SysReg, "論理", false, QStringLiteral("FALSE")},
        {T::SisetReg, "論理", text("False"), QStringLiteral("FALSE")},
        // Date 0 is stored as an empty text; the time of day is dropped.
        {T::AccReg, "日付", zeroDate(), QString()},
        {T::AccReg, "日付", dt(2024, 4, 1, 10, 30), QStringLiteral("2024/04/01")},
        {T::SysReg, "日付", QDate(2023, 10, 1), QStringLiteral("2023/10/01")},
        {T::SisetReg, "日付", text("2024/4/1"), QStringLiteral("2024/04/01")},
        {T::AccReg, "整数", i64(5000000000LL), QStringLiteral("5000000000")},
        {T::SysReg, "整数", 42, QStringLiteral("42")},
        {T::AccReg, "整数", money(25000), QStringLiteral("2")},  // 2.5 to even
        {T::AccReg, "整数", money(35000), QStringLiteral("4")},  // 3.5 to even
        {T::AccReg, "金額", money(12345000), QStringLiteral("1234.5")},
        {T::SysReg, "金額", 7, QStringLiteral("7")},
        {T::SisetReg, "金額", text("-12.25"), QStringLiteral("-12.25")},
        {T::AccReg, "実数", 0.1, QStringLiteral("0.1")},
        {T::AccReg, "日時", dt(2024, 4, 1, 13, 5, 9), QStringLiteral("2024/04/01 13:05:09")},
        {T::SisetReg, "日時", QDateTime(QDate(2024, 4, 1), QTime(8, 0, 0)), QStringLiteral("2024/04/01 08:00:00")},
        // Type names the table does not know store no text at all.
        {T::MsdHoukoku, "実数", 0.1, std::nullopt},
        {T::SysReg, "日時", dt(2024, 4, 1), std::nullopt},
        {T::AccReg, "謎", text("abc"), std::nullopt},
    };
    for (const WriteCase &c : cases) {
        SCOPED_TRACE(std::string(tableName(c.table)) + " " + c.type + " " +
                     describeSettingValue(c.value).toStdString());
        const std::optional<QString> actual = SettingValueToText(c.table, QString::fromUtf8(c.type), c.value);
        // Must come before the comparison: once both sides agree on having a text, testing actual
        // alone is enough to dereference both. A mismatch ends the test here.
        ASSERT_EQ(actual.has_value(), c.expected.has_value());
        if (actual) {
            EXPECT_EQ(*actual, *c.expected);
        }
    }
}

TEST_F(SettingTextTest, EveryKnownTypeRoundTripsThroughItsText)
{
    struct Case {
        T table;
        const char *type;
        QVariant value;
    };
    // The values sit at edges: an integer beyond 32 bits, an amount of 0.0005, a leap day one
    // second after midnight, and a text with a trailing blank that must not be trimmed. An empty
    // text in ACCREG is no candidate, because it reads back as one blank.
    const Case cases[] = {
        {T::AccReg, "文字", text("設定値 with blanks ")},
        {T::AccReg, "論理", true},
        {T::AccReg, "論理", false},
        {T::AccReg, "日付", dt(1999, 12, 31)},
        {T::AccReg, "日付", zeroDate()},
        {T::AccReg, "整数", i64(-9000000000LL)},
        {T::AccReg, "金額", money(-123456789)},
        {T::AccReg, "実数", 3.141592653589},
        {T::AccReg, "日時", dt(2030, 1, 2, 23, 59, 58)},
        {T::SysReg, "論理", true},
        {T::SysReg, "金額", money(5)},
        {T::SisetReg, "日時", dt(2024, 2, 29, 0, 0, 1)},
        {T::SisetReg, "論理", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(tableName(c.table)) + " " + c.type);
        const QString type = QString::fromUtf8(c.type);
        const std::optional<QString> stored = SettingValueToText(c.table, type, c.value);
        // stored is dereferenced on the next line, so an unknown type must stop the test first.
        ASSERT_TRUE(stored.has_value());
        // The same table and type must be used both ways; TRUE and FALSE, for example, are read by
        // different rules in each table.
        EXPECT_TRUE(sameSettingValue(SettingTextToValue(c.table, type, *stored), c.value));
    }
}

TEST_F(SettingTextTest, KnownTypeNamesPerTable)
{
    // These names come from the settingtype constants, while the other tests spell the Japanese
    // names out.
    const QStringList all = {settingtype::Text,    settingtype::Bool,  settingtype::Date,    settingtype::Integer,
                             settingtype::Money, settingtype::Float, settingtype::DateTime};
    // The count and the two flags together pin the whole set. A count of 5 with both flags false
    // leaves exactly the five common types; SISETREG adds date and time to reach 6, and ACCREG
    // adds floating point as well to reach 7.
    const struct {
        T table;
        int knownCount;
        // The trailing underscore is needed because float is a keyword.
        bool float_;
        bool dateTime;
    } cases[] = {
        {T::AccReg, 7, true, true},
        {T::MsdHoukoku, 5, false, false},
        {T::SysReg, 5, false, false},
        {T::SisetReg, 6, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(tableName(c.table));
        int known = 0;
        for (const QString &type : all)
            known += IsSettingTypeKnown(c.table, type) ? 1 : 0;
        EXPECT_EQ(known, c.knownCount);
        EXPECT_EQ(IsSettingTypeKnown(c.table, settingtype::Float), c.float_);
        EXPECT_EQ(IsSettingTypeKnown(c.table, settingtype::DateTime), c.dateTime);
        EXPECT_FALSE(IsSettingTypeKnown(c.table, QStringLiteral("画像")));
    }
}

} // namespace
