// The export unit's splitter (non-strict delimiter), used for version texts.
#include "export/ExportMojiBunkatu.h"

#include <gtest/gtest.h>

namespace {

// Reads the result back through the public count and getter, so one list comparison checks the
// number, order and text of the items together.
QStringList items(const ComDataExp::TMojiBunkatu &m)
{
    QStringList out;
    for (int i = 0; i < m.ItemCount(); ++i)
        out.append(m.ItemGetter(i));
    return out;
}

// Blanks beside a delimiter add no empty items, so " 17 . 1 " gives two; neighbouring delimiters
// and one at the end do, so "a,,b" gives three and "17." two. Inside quotes a comma is plain text
// and a doubled quote stands for one.
TEST(ExportMojiBunkatu, SplitsAtTheDelimiterBlanksAndQuotes)
{
    const struct {
        char delimiter;
        const char16_t *text;
        QStringList expected;
    } cases[] = {
        {'.', u"17.0.0", {"17", "0", "0"}},
        {'.', u"17.2", {"17", "2"}},
        {'.', u"", {""}},
        {'.', u"17.", {"17", ""}},
        {'.', u" 17 . 1 ", {"17", "1"}},
        {',', u"a,,b", {"a", "", "b"}},
        {',', u"a b,c", {"a", "b", "c"}},
        {',', u"a\tb", {"a", "b"}},
        {',', u"\"x,y\",z", {"x,y", "z"}},
        {',', u"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {',', u"\"open", {"open"}},
        {',', u"\"ab\"cd,e", {"ab", "cd", "e"}},
        {',', u"帳簿,会計", {"帳簿", "会計"}},
    };
    for (const auto &c : cases) {
        ComDataExp::TMojiBunkatu m;
        m.setDelimiter(QLatin1Char(c.delimiter));
        m.Execute(QString::fromUtf16(c.text));
        EXPECT_EQ(items(m), c.expected) << QString::fromUtf16(c.text).toStdString();
        EXPECT_EQ(m.ItemCount(), c.expected.size());
    }
}

TEST(ExportMojiBunkatu, DefaultsAndIndexOutsideTheItems)
{
    ComDataExp::TMojiBunkatu m;
    EXPECT_EQ(m.ItemCount(), 0);
    // A null QString equals an empty one, so this cannot tell a missing item from an empty item;
    // the count does.
    EXPECT_EQ(m.ItemGetter(0), QString());
    m.Execute(QStringLiteral("a,b"));  // ',' after construction
    EXPECT_EQ(m.ItemCount(), 2);
    EXPECT_EQ(m.ItemGetter(2), QString());
    EXPECT_EQ(m.ItemGetter(-1), QString());
    m.Clear();
    EXPECT_EQ(m.ItemCount(), 0);
}

// The length counts UTF-16 units, and 𠮷 takes two. Cutting "ab𠮷" at 3 would halve the pair, so the
// first piece stops after "ab".
TEST(ExportMojiBunkatu, CutsByLengthWithoutSplittingTwoUnitCharacters)
{
    const struct {
        const char16_t *text;
        int length;
        QStringList expected;
    } cases[] = {
        {u"abcdef", 4, {"abcd", "ef"}},
        {u"a𠮷b", 2, {"a", "𠮷", "b"}},
        {u"ab𠮷", 3, {"ab", "𠮷"}},
        {u"", 3, {""}},
    };
    for (const auto &c : cases) {
        ComDataExp::TMojiBunkatu m;
        m.Execute(QString::fromUtf16(c.text), c.length);
        EXPECT_EQ(items(m), c.expected) << QString::fromUtf16(c.text).toStdString();
    }
}

} // namespace
