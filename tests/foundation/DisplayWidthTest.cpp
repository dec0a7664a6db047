/*
 * Checks text measured in columns, where a half-width character takes one and a full-width one
 * takes two. GetDispWidth gives the width of a text, LeftJustifyWidth cuts or pads its head to a
 * number of columns, and RightJustifyWidth takes its tail. Cuts fall between whole characters, so
 * a result can be one column short, and a surrogate pair is kept or dropped as a unit.
 */
#include "foundation/DisplayWidth.h"

#include <gtest/gtest.h>

namespace {

// One character made of two UTF-16 units: kPair[0] is the high surrogate, kPair[1] the low one.
const QString kPair = QStringLiteral("😀");

TEST(DisplayWidthTest, CharacterWidths)
{
    // The high surrogate carries both columns and the low one none, so adding up the units gives 2
    // for a pair.
    struct Case {
        char16_t unit;
        int width;
    } cases[] = {
        {u' ', 1}, {u'A', 1}, {u'~', 1},
        {0x7F, 2}, {u'\t', 2}, {0x00E9, 2},                 // outside the printable ASCII range
        {0xFF60, 2}, {0xFF61, 1}, {0xFF71, 1}, {0xFF9F, 1}, {0xFFA0, 2}, // around half-width katakana
        {u'漢', 2}, {0x3000, 2}, {0xFF21, 2},
        {kPair[0].unicode(), 2}, {kPair[1].unicode(), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.unit));
        EXPECT_EQ(GetCharDispWidth(QChar(c.unit)), c.width);
    }
    // 1 + 1 + 2 columns.
    EXPECT_EQ(GetDispWidth(QStringLiteral("ｱA漢")), 4);
    EXPECT_EQ(GetDispWidth(kPair), 2);
    EXPECT_EQ(GetDispWidth(""), 0);
}

TEST(DisplayWidthTest, LeftJustifyWidthCutsAndPads)
{
    // Padding is added when the whole text fits, not after a cut: 漢字 in 3 columns gives 漢 without
    // a blank, in 5 columns it gets one. Trimming comes after the padding, so " 漢 " in 6 columns
    // ends up as 漢 alone.
    struct Case {
        QString text;
        int width;
        int trim;
        QString expected;
    } cases[] = {
        {QStringLiteral("漢字"), 3, 0, QStringLiteral("漢")},   // the second kanji would cross column 3
        {QStringLiteral("漢字"), 4, 0, QStringLiteral("漢字")},
        {QStringLiteral("漢字"), 5, 0, QStringLiteral("漢字 ")},
        {QStringLiteral("ｱｲｳ"), 2, 0, QStringLiteral("ｱｲ")},
        {"ab" + kPair, 3, 0, "ab"},                            // never half a pair
        {"ab" + kPair, 4, 0, "ab" + kPair},
        {"ab" + kPair, 6, 0, "ab" + kPair + "  "},
        {"a", 0, 0, ""},
        {"a", -2, 0, ""},
        {QStringLiteral(" 漢 "), 6, 1, QStringLiteral("漢")},
        {QString(kPair[1]) + "a", 2, 0, "a "},                  // a lone low surrogate is dropped
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " w=" + std::to_string(c.width));
        EXPECT_EQ(LeftJustifyWidth(c.text, c.width, c.trim), c.expected);
    }
}

TEST(DisplayWidthTest, LeftJustifyWidthNeverSplitsAndStaysWithinOneColumn)
{
    const QString texts[] = {
        QStringLiteral("漢ｱ字A") + kPair + QStringLiteral("ﾃﾞ漢"),
        kPair + kPair + "x",
        QStringLiteral("全角だけの文"),
    };
    for (const QString &text : texts) {
        // Runs 3 columns past the text so that padding is covered as well as cutting.
        for (int width = 0; width <= GetDispWidth(text) + 3; ++width) {
            SCOPED_TRACE(text.toStdString() + " w=" + std::to_string(width));
            const QString cut = LeftJustifyWidth(text, width);
            const int w = GetDispWidth(cut);
            EXPECT_LE(w, width);
            // The widest character takes 2 columns, so a cut can leave at most one column unused.
            EXPECT_GE(w, width - 1);
            if (!cut.isEmpty()) {
                // A high surrogate at the end would mean that its pair was split.
                EXPECT_FALSE(cut.back().isHighSurrogate());
            }
            // The padding has to go before the comparison, as it isn't part of the text.
            EXPECT_TRUE(text.startsWith(cut.trimmed()) || cut.trimmed().isEmpty());
        }
    }
}

TEST(DisplayWidthTest, RightJustifyWidthTakesTheTail)
{
    // Characters are taken from the end while they fit: 字 fills 2 of 3 columns and 漢 would need 4.
    // One column can't hold the pair, so nothing is left.
    struct Case {
        QString text;
        int width;
        int trim;
        QString expected;
    } cases[] = {
        {QStringLiteral("漢字"), 3, 0, QStringLiteral("字")},
        {QStringLiteral("ab漢"), 3, 0, QStringLiteral("b漢")},
        {"a" + kPair, 2, 0, kPair},
        {"a" + kPair, 1, 0, ""},
        {"abc", 10, 0, "abc"},                                 // no padding
        {QStringLiteral("漢 "), 3, 1, QStringLiteral("漢")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " w=" + std::to_string(c.width));
        EXPECT_EQ(RightJustifyWidth(c.text, c.width, c.trim), c.expected);
    }

    // What follows the first columns of a text: head and tail put back together.
    const QString text = QStringLiteral("ABC漢字ｶﾅ") + kPair;
    // These heads end on character boundaries: ABC takes 3 columns, 漢 ends at 5 and 字 at 7. The
    // text is 11 columns wide, so the tails get 11, 8, 6 and 4. A head of 4 would fall inside 漢,
    // and both parts would leave it out.
    for (int head : {0, 3, 5, 7}) {
        SCOPED_TRACE(head);
        const QString tail = RightJustifyWidth(text, GetDispWidth(text) - head);
        EXPECT_EQ(LeftJustifyWidth(text, head) + tail, text);
    }
}

} // namespace
