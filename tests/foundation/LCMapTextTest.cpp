/*
 * Exercises LCMapText, which maps a string between full and half width, hiragana and katakana, and
 * upper and lower case according to the flags, and limits the result to 256 UTF-16 units. A table
 * covers single and combined flags, followed by a round trip, a name search that chains the
 * mapping with ZenkakuAlphaUpper, and the cut at the limit.
 */
#include "foundation/LCMapText.h"

#include "foundation/TextUtils.h"

#include <gtest/gtest.h>

namespace {

TEST(LCMapTextTest, MapsWidthKanaAndCase)
{
    // Lengths may change: a half-width kana and its voicing mark merge into one unit when widened
    // and split again when narrowed, so "がっこう" grows from 4 units to 5. Combined flags act
    // together, and 0 returns the text as it is.
    struct Case {
        quint32 flags;
        QString text;
        QString expected;
    } cases[] = {
        {LCMAP_FULLWIDTH, "abc", QStringLiteral("ａｂｃ")},
        {LCMAP_FULLWIDTH, "A 1~!", QStringLiteral("Ａ　１～！")},
        {LCMAP_FULLWIDTH, QStringLiteral("ｶﾞｷﾞﾊﾟｳﾞﾎﾟ"), QStringLiteral("ガギパヴポ")},
        {LCMAP_FULLWIDTH, QStringLiteral("ｱﾞｶﾟﾞ"), QStringLiteral("ア゛カ゜゛")}, // marks that do not merge
        {LCMAP_FULLWIDTH, QStringLiteral("｡｢ｰ｣ｯ"), QStringLiteral("。「ー」ッ")},
        {LCMAP_FULLWIDTH, QStringLiteral("漢字ア"), QStringLiteral("漢字ア")},
        {LCMAP_HALFWIDTH, QStringLiteral("ＡＢＣ　１"), "ABC 1"},
        {LCMAP_HALFWIDTH, QStringLiteral("ガパヴッー"), QStringLiteral("ｶﾞﾊﾟｳﾞｯｰ")},
        {LCMAP_HALFWIDTH, QStringLiteral("ひら漢"), QStringLiteral("ひら漢")},
        {LCMAP_KATAKANA, QStringLiteral("ひらがなゔ"), QStringLiteral("ヒラガナヴ")},
        {LCMAP_KATAKANA | LCMAP_HALFWIDTH, QStringLiteral("がっこう"), QStringLiteral("ｶﾞｯｺｳ")},
        {LCMAP_HIRAGANA, QStringLiteral("カタカナ"), QStringLiteral("かたかな")},
        {LCMAP_HIRAGANA | LCMAP_FULLWIDTH, QStringLiteral("ｶﾀｶﾅ"), QStringLiteral("かたかな")},
        {LCMAP_UPPERCASE, QStringLiteral("abcａ"), QStringLiteral("ABCＡ")},
        {LCMAP_LOWERCASE, "ABC", "abc"},
        {0, "as is", "as is"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(LCMapText(c.flags, c.text), c.expected);
    }
}

TEST(LCMapTextTest, HalfWidthUndoesFullWidth)
{
    QString all;
    for (char16_t u = 0x20; u <= 0x7E; ++u)
        all += QChar(u);
    // This run ends with the two voicing marks after ﾝ, which cannot merge with it, so they must
    // survive the round trip as separate characters.
    for (char16_t u = 0xFF61; u <= 0xFF9F; ++u)
        all += QChar(u);
    // Adds pairs that do merge. The string is now 95 + 63 + 12 = 170 units long, so one part of
    // 200 holds it all.
    all += QStringLiteral("ｶﾞｻﾞﾀﾞﾊﾞﾊﾟｳﾞ");
    // Cut in 256-unit parts: the result is limited to that.
    for (qsizetype at = 0; at < all.size(); at += 200) {
        const QString part = all.mid(at, 200);
        EXPECT_EQ(LCMapText(LCMAP_HALFWIDTH, LCMapText(LCMAP_FULLWIDTH, part)), part);
    }
}

TEST(LCMapTextTest, SearchNamesCompareAfterWideningAndCapitals)
{
    const QString name = ZenkakuAlphaUpper(LCMapText(LCMAP_FULLWIDTH, QStringLiteral("Abc ｶﾌﾞｼｷ")));
    const QString query = ZenkakuAlphaUpper(LCMapText(LCMAP_FULLWIDTH, QStringLiteral("bC")));
    EXPECT_TRUE(name.contains(query));
    EXPECT_TRUE(name.contains(QStringLiteral("カブシキ")));
}

TEST(LCMapTextTest, ResultIsCutTo256UnitsBetweenCharacters)
{
    EXPECT_EQ(LCMapText(LCMAP_FULLWIDTH, QString(300, QLatin1Char('a'))).size(), 256);
    // The emoji takes two units, making 257. A cut at 256 would keep only its high surrogate, so
    // the whole character is dropped and 255 remain.
    const QString pairAtTheEdge = QString(255, QLatin1Char('a')) + QStringLiteral("😀");
    const QString cut = LCMapText(0, pairAtTheEdge);
    EXPECT_EQ(cut.size(), 255);
    EXPECT_FALSE(cut.back().isHighSurrogate());
}

} // namespace
