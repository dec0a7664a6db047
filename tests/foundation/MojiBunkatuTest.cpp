/*
 * Checks the splitting of a text into items, either at a delimiter or into pieces of a fixed
 * length. Execute fills the list, and the tests read it back through ItemCount and Item. The
 * delimiter cases run once for each of the two list kinds, while the separate test on control
 * characters holds what differs between them.
 */
#include "foundation/MojiBunkatu.h"

#include <gtest/gtest.h>

namespace {

// One character made of two QChars, which a cut by length could split.
const QString kPair = QStringLiteral("😀");

QStringList itemsOf(const TMojiBunkatu &m)
{
    QStringList items;
    for (int i = 0; i < m.ItemCount(); ++i)
        items << m.Item(i);
    return items;
}

// Texts both list kinds read alike.
struct DelimCase {
    QChar delimiter;
    QString text;
    QStringList expected;
};

// The parameter is handed to setUseStringList2, so each case runs with both list kinds.
class MojiBunkatuDelimiterTest : public ::testing::TestWithParam<bool> {};

TEST_P(MojiBunkatuDelimiterTest, SplitsAtTheDelimiter)
{
    // Quotes hide a delimiter and a doubled quote stands for one. Blanks stay in the item and do
    // not split. A trailing delimiter adds an empty item, and an empty text gives one empty item,
    // not none.
    const DelimCase cases[] = {
        {',', "a,b,c", {"a", "b", "c"}},
        {',', "a,,b", {"a", "", "b"}},
        {',', "a,b,", {"a", "b", ""}},
        {',', "\"x,y\",z", {"x,y", "z"}},
        {',', "\"a\"\"b\",c", {"a\"b", "c"}},
        {',', " a , b", {" a ", " b"}},
        {',', "", {""}},
        {'.', "17.2.0", {"17", "2", "0"}},
        {'.', "17.2.0.", {"17", "2", "0", ""}},
        {'\t', "a\tb c", {"a", "b c"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        TMojiBunkatu m;
        m.setUseStringList2(GetParam());
        m.setDelimiter(c.delimiter);
        m.Execute(c.text);
        EXPECT_EQ(itemsOf(m), c.expected);
        EXPECT_EQ(m.ItemCount(), c.expected.size());
    }
}

INSTANTIATE_TEST_SUITE_P(BothLists, MojiBunkatuDelimiterTest, ::testing::Bool());

TEST(MojiBunkatuTest, ListKindsDifferOnControlCharacters)
{
    TMojiBunkatu plain;
    plain.Execute("a\r\nb,c");
    EXPECT_EQ(itemsOf(plain), QStringList({"a\r\nb", "c"}));

    TMojiBunkatu enhanced;
    enhanced.setUseStringList2(true);
    // CR LF counts as one break: no empty item appears between "a" and "b".
    enhanced.Execute("a\r\nb,c");
    EXPECT_EQ(itemsOf(enhanced), QStringList({"a", "b", "c"}));
}

TEST(MojiBunkatuTest, StartsEmptyAndGuardsTheIndex)
{
    // Before the first Execute there are no items at all, unlike after an Execute with an empty
    // text.
    TMojiBunkatu m;
    EXPECT_EQ(m.Delimiter(), QLatin1Char(','));
    EXPECT_EQ(m.ItemCount(), 0);
    EXPECT_FALSE(m.UseStringList2());
    m.Execute("a,b");
    EXPECT_EQ(m.ItemGetter(1), "b");
    // One past the end and -1 both give an empty text and no failure.
    EXPECT_EQ(m.ItemGetter(m.ItemCount()), "");
    EXPECT_EQ(m.ItemGetter(-1), "");
    m.Execute("z");
    EXPECT_EQ(itemsOf(m), QStringList({"z"}));   // an Execute starts afresh
    m.Clear();
    EXPECT_EQ(m.ItemCount(), 0);
    EXPECT_EQ(m.ItemGetter(0), "");
}

TEST(MojiBunkatuTest, FixedLengthPieces)
{
    // Length counts QChars. In the third case the piece of 3 would end inside the pair, so it
    // stops at "ab"; the pair and "c" then fill the next 3. Length 0 gives a single empty item.
    struct Case {
        QString text;
        int length;
        QStringList expected;
    } cases[] = {
        {"abcdef", 4, {"abcd", "ef"}},
        {"abcdef", 3, {"abc", "def"}},
        {"ab" + kPair + "cd", 3, {"ab", kPair + "c", "d"}},   // the pair is never cut
        {kPair + kPair, 3, {kPair, kPair}},
        {kPair, 1, {kPair}},                                   // a piece never shrinks to nothing
        {"", 4, {""}},
        {"abc", 0, {""}},
        {QStringLiteral("漢字かな"), 2, {QStringLiteral("漢字"), QStringLiteral("かな")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " /" + std::to_string(c.length));
        TMojiBunkatu m;
        m.Execute(c.text, c.length);
        EXPECT_EQ(itemsOf(m), c.expected);
        // Joined pieces must give back the whole text. Length 0 drops it, so that case is left
        // out.
        if (c.length >= 1) {
            EXPECT_EQ(itemsOf(m).join(""), c.text);
        }
    }
}

} // namespace
