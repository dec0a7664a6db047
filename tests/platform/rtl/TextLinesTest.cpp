#include "platform/rtl/TextLines.h"

#include <gtest/gtest.h>

namespace {

struct SplitCase {
    const char *text;
    QStringList lines;
};

TEST(TextLinesTest, SplitsAtEveryBreakKindWithoutATrailingEmptyLine)
{
    const SplitCase cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb", {"a", "b"}},
        {"a\rb\nc", {"a", "b", "c"}},
        {"a\r\n", {"a"}},
        {"a\n\n", {"a", ""}},
        {"\r\n", {""}},
        {"a\n\rb", {"a", "", "b"}}, // LF CR is two breaks
        {"a\r\r\nb", {"a", "", "b"}},
    };
    for (const SplitCase &c : cases)
        EXPECT_EQ(textlines::split(QString::fromLatin1(c.text)), c.lines) << c.text;
}

TEST(TextLinesTest, JoinEndsEveryLineWithCrLfAndRoundTrips)
{
    EXPECT_EQ(textlines::join({}), QString());
    EXPECT_EQ(textlines::join({"a", "", "b"}), QStringLiteral("a\r\n\r\nb\r\n"));
    // Mixed breaks come back as CR LF; the final break is kept once.
    EXPECT_EQ(textlines::join(textlines::split(QStringLiteral("x\ny\rz"))), QStringLiteral("x\r\ny\r\nz\r\n"));
}

} // namespace
