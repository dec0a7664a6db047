/*
 * Checks the text helpers for trimming, padding, aligning, splitting and reversing. They count in
 * different ways, which matters when they are combined: the justify functions take a surrogate
 * pair as one character, while ReverseText and the lead tests work on single UTF-16 units. Column
 * and part numbers start at 1, but GetDelimitField counts its fields from 0. Positions out of
 * range mostly give an empty text and not an error.
 */
#include "foundation/TextUtils.h"

#include <gtest/gtest.h>

namespace {

// A character outside the basic plane: two UTF-16 units.
const QString kPair = QStringLiteral("😀");
// Both halves are read from kPair, which must stay defined above them, because globals of one
// source file are set up in the order they are written.
const QChar kHigh = kPair[0];
const QChar kLow = kPair[1];

struct TextCase {
    QString input;
    QString expected;
};

TEST(TextUtilsTest, TrimmingAndRemovingBlanks)
{
    // The full-width blank. TrimZenHan takes it and the ordinary blank in any mixture from both
    // ends, but leaves the ones inside the text.
    const QString z = QString(QChar(0x3000));
    EXPECT_EQ(TrimZenHan(z + "ab c" + z + " "), "ab c");
    // Only the two blanks are trimmed, not tabs or line breaks.
    EXPECT_EQ(TrimZenHan("\tab\r\n"), "\tab\r\n");
    EXPECT_EQ(TrimZenHan(z + " " + z), "");
    EXPECT_EQ(DeleteSpaces(" a" + z + "b c "), "abc");
    EXPECT_EQ(DeleteTabCrLf("a\tb\r\nc d"), "abc d");
    // The platform trim takes every code up to U+0020, and nothing full-width.
    EXPECT_EQ(TrimText("\t\r\n a b \x01"), "a b");
    // TrimText must not be swapped for TrimZenHan: it leaves full-width blanks in place.
    EXPECT_EQ(TrimText(z + "a" + z), z + "a" + z);
}

TEST(TextUtilsTest, BlankTextStopsAbove510)
{
    EXPECT_EQ(BlankText(0), "");
    EXPECT_EQ(BlankText(-3), "");
    EXPECT_EQ(BlankText(3), "   ");
    // 510 is the last length that is filled; one more gives an empty text, not a shortened one.
    EXPECT_EQ(BlankText(510), QString(510, QLatin1Char(' ')));
    EXPECT_EQ(BlankText(511), "");
}

TEST(TextUtilsTest, LeftAndRightJustifyCountSurrogatePairsAsOneCharacter)
{
    // Short texts are padded and long ones cut, on the right for left and on the left for right.
    // Trimming comes last, so with trim set the padding goes again: " ab " at 6 ends as "ab" and
    // not as six characters. Cutting "a", pair, "b" to 2 leaves three units, because the pair is
    // not split.
    struct Case {
        QString text;
        int n;
        int trim;
        QString left;
        QString right;
    } cases[] = {
        {"abc", 5, 0, "abc  ", "  abc"},
        {"abcdef", 3, 0, "abc", "def"},
        {" ab ", 4, 1, "ab", "ab"},
        {" ab ", 6, 1, "ab", "ab"},
        {"a" + kPair + "b", 2, 0, "a" + kPair, kPair + "b"},
        {kPair + kPair, 1, 0, kPair, kPair},
        {kPair, 3, 0, kPair + "  ", "  " + kPair},
        {"abc", 0, 0, "", ""},
        // Above 510 characters there is no padding to take.
        {"ab", 600, 0, "ab", "ab"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " n=" + std::to_string(c.n));
        EXPECT_EQ(LeftJustify(c.text, c.n, c.trim), c.left);
        EXPECT_EQ(RightJustify(c.text, c.n, c.trim), c.right);
    }
    EXPECT_EQ(LeftJustifyTrim("  a b  "), "a b");
    EXPECT_EQ(LeftJustifyTrim(kPair + " "), kPair);
}

TEST(TextUtilsTest, AlignText)
{
    // Centring "ab" in 5 first makes it "ab " and then puts one blank on each side; "abc" in 6
    // becomes " abc" and then the same. A text that is too long stays whole when centred, keeps
    // its end with R and its start with L. Another letter, also a small c, returns the text
    // without padding.
    struct Case {
        QString text;
        int width;
        QString align;
        QString expected;
    } cases[] = {
        // Centred: a blank behind at an even length, in front at an odd one.
        {"ab", 5, "C", " ab  "},
        {"abc", 6, "C", "  abc "},
        {"", 3, "C", " " " " " "},
        {"abcdef", 3, "C", "abcdef"},
        {"ab", 4, "R", "  ab"},
        {"abcdef", 3, "R", "def"},
        {"ab", 4, "L", "ab  "},
        {"abcdef", 3, "L", "abc"},
        {" ab", 4, "L", " ab "},
        {"ab", 4, "c", "ab"},
        {"ab", 4, "", "ab"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString() + "/" + c.align.toStdString());
        EXPECT_EQ(AlignText(c.text, c.width, c.align), c.expected);
    }
}

TEST(TextUtilsTest, ZeroPadLeftAndCopyByColumn)
{
    EXPECT_EQ(ZeroPadLeft("123", 5), "00123");
    // A longer text loses its leading digits, so the width must be large enough for the number.
    EXPECT_EQ(ZeroPadLeft("123456", 5), "23456");
    EXPECT_EQ(ZeroPadLeft("", 2), "00");
    EXPECT_EQ(ZeroPadLeft("7", 0), "");

    // Both ends are included. A start below 1 is moved to 1 and an end beyond the text to its last
    // character, so -5 to 1 gives "a"; a start behind the end or behind the text gives nothing.
    struct Case {
        int from;
        int to;
        QString expected;
    } cases[] = {
        {2, 4, "bcd"}, {1, 6, "abcdef"}, {0, 2, "ab"}, {-5, 1, "a"}, {5, 10, "ef"},
        {4, 3, ""}, {7, 9, ""}, {3, 3, "c"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + ".." + std::to_string(c.to));
        EXPECT_EQ(CopyByColumn("abcdef", c.from, c.to), c.expected);
    }
}

TEST(TextUtilsTest, GetTextPartSplitsAtSeparatorAndLineBreaks)
{
    // CR LF counts as one break, so "b" is part 2 of the first such case. An empty separator does
    // not split. An empty part and a part that does not exist give the same result.
    struct Case {
        QString text;
        QString sep;
        int n;
        QString expected;
    } cases[] = {
        {"a,b,c", ",", 1, "a"},
        {"a,b,c", ",", 2, "b"},
        {"a,b,c", ",", 3, "c"},
        {"a,b,c", ",", 4, ""},
        {"a,b,c", ",", 0, ""},
        {"a,,c", ",", 2, ""},
        {"a,,c", ",", 3, "c"},
        // Line breaks already in the text split too: CR, LF and CR LF.
        {"a\r\nb,c", ",", 2, "b"},
        {"a\rb\nc", ",", 3, "c"},
        {"x::y", "::", 2, "y"},
        {"", ",", 1, ""},
        {"abc", "", 1, "abc"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " #" + std::to_string(c.n));
        EXPECT_EQ(GetTextPart(c.text, c.sep, c.n), c.expected);
    }
}

TEST(TextUtilsTest, SplitTextCutsCommentAndCountsDelimiters)
{
    QStringList parts;
    // The return value is the number of delimiters used, one less than the number of parts. It is
    // 0 both for an empty text and for one without delimiters, so callers must look at parts to
    // tell them apart.
    EXPECT_EQ(SplitText(",x", ",", parts, 10), 1);
    EXPECT_EQ(parts, QStringList({"", "x"}));

    // Everything from the two slashes on is cut before splitting, so the comma in the comment does
    // not count. Blanks around the parts stay.
    EXPECT_EQ(SplitText("a, b // c, d", ",", parts, 10), 1);
    EXPECT_EQ(parts, QStringList({"a", " b "}));

    EXPECT_EQ(SplitText("a,b,", ",", parts, 10), 2);
    EXPECT_EQ(parts, QStringList({"a", "b", ""}));

    parts = QStringList({"stale"});
    EXPECT_EQ(SplitText("", ",", parts, 10), 0);
    EXPECT_TRUE(parts.isEmpty());
    EXPECT_EQ(SplitText("// only a comment", ",", parts, 10), 0);
    EXPECT_TRUE(parts.isEmpty());

    EXPECT_EQ(SplitText("no delimiter", ",", parts, 10), 0);
    EXPECT_EQ(parts, QStringList({"no delimiter"}));

    // More delimiters than the capacity: the last slot keeps the remainder.
    EXPECT_EQ(SplitText("a,b,c,d", ",", parts, 2), 1);
    EXPECT_EQ(parts, QStringList({"a", "b,c,d"}));
}

TEST(TextUtilsTest, GetDelimitFieldTrimsAndStopsAtTheLastField)
{
    const QString text = "a, b // c, d";
    EXPECT_EQ(GetDelimitField(text, ",", 0), "a");
    EXPECT_EQ(GetDelimitField(text, ",", 1), "b");
    // The comment is cut first, so fields 0 and 1 are all there is. A missing field gives an empty
    // text, as a negative index does.
    EXPECT_EQ(GetDelimitField(text, ",", 2), "");
    EXPECT_EQ(GetDelimitField(text, ",", -1), "");
    EXPECT_EQ(GetDelimitField("", ",", 0), "");

    // Room for 101 fields: field 100 is still reachable.
    QStringList many;
    for (int i = 0; i <= 100; ++i)
        many << QString::number(i);
    EXPECT_EQ(GetDelimitField(many.join(","), ",", 100), "100");
    EXPECT_EQ(GetDelimitField(many.join(","), ",", 99), "99");
}

TEST(TextUtilsTest, IsLeadCharRanges)
{
    // The ranges 129 to 159 and 224 to 252 are the Shift_JIS lead bytes, applied here to the value
    // of a UTF-16 unit. High surrogates count as leads as well, low ones do not.
    struct Case {
        char16_t unit;
        bool lead;
    } cases[] = {
        {kHigh.unicode(), true}, {kLow.unicode(), false}, {u'A', false}, {128, false},
        {129, true}, {159, true}, {160, false}, {223, false}, {224, true}, {252, true},
        {253, false}, {u'漢', false}, {0xFF71, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.unit));
        EXPECT_EQ(IsLeadChar(QChar(c.unit)), c.lead);
    }
}

TEST(TextUtilsTest, IsLeadCharPosWalksFromTheStart)
{
    const QString pairFirst = kPair + "a";
    EXPECT_TRUE(IsLeadCharPos(pairFirst, 1));
    EXPECT_FALSE(IsLeadCharPos(pairFirst, 2));
    EXPECT_FALSE(IsLeadCharPos(pairFirst, 3));

    // Three lead-range units: lead, trail, lead. A unit after a lead is always a trail.
    const QString leads = QString(3, QChar(0x81));
    // The same unit gives different answers by position, so IsLeadChar on a single unit cannot
    // replace the walk.
    EXPECT_TRUE(IsLeadCharPos(leads, 1));
    EXPECT_FALSE(IsLeadCharPos(leads, 2));
    EXPECT_TRUE(IsLeadCharPos(leads, 3));

    // Position 0 or beyond the text answers for the last unit.
    EXPECT_TRUE(IsLeadCharPos("a" + QString(QChar(0x81)), 0));
    EXPECT_FALSE(IsLeadCharPos(kPair, 0));
    EXPECT_FALSE(IsLeadCharPos(kPair, 9));
    // An empty text has no last unit to fall back on and answers false.
    EXPECT_FALSE(IsLeadCharPos("", 1));
}

TEST(TextUtilsTest, ZenkakuAlphaUpperAndReverse)
{
    // Only full-width small letters change; the ASCII letter and the kanji stay as they are.
    EXPECT_EQ(ZenkakuAlphaUpper(QStringLiteral("ａｚＡａa漢")), QStringLiteral("ＡＺＡＡa漢"));
    EXPECT_EQ(ReverseText("abc"), "cba");
    EXPECT_EQ(ReverseText(""), "");
    // Units, not characters: a pair comes out with its halves swapped.
    const QString reversed = ReverseText(kPair);
    // Stops the test before the two units are read by index.
    ASSERT_EQ(reversed.size(), 2);
    EXPECT_EQ(reversed[0], kLow);
    EXPECT_EQ(reversed[1], kHigh);
}

} // namespace
