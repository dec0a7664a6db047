/*
 * Checks how TStringList2 writes its items as one delimited text and reads such a text back.
 * Writing goes through DelimitedText2 and CommaText2, reading through setDelimitedText2 and
 * setCommaText2, which replace the list's contents. Delimiter and QuoteChar steer both directions,
 * while ItemTrim and BlankSeparates change only how the tests read a text.
 */
#include "foundation/StringList2.h"

#include <gtest/gtest.h>

namespace {

TEST(StringList2Test, DelimitedTextQuotesOnlyWhatNeedsIt)
{
    // An item is quoted when it holds the delimiter, a quote or a control character, and quotes
    // inside it are doubled. A single empty item is written as two quotes, since otherwise it
    // would look like an empty list; next to other items it stays bare.
    struct Case {
        QStringList items;
        QString expected;
    } cases[] = {
        {{"a b", "c,d", ""}, "a b,\"c,d\","},
        {{""}, "\"\""},
        {{}, ""},
        {{"say \"hi\"", "x"}, "\"say \"\"hi\"\"\",x"},
        {{"tab\there", "cr\rx"}, "\"tab\there\",\"cr\rx\""},
        {{" lead", "trail "}, " lead,trail "},                    // blanks never quote
        {{QStringLiteral("漢字"), "", "z"}, QStringLiteral("漢字,,z")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        TStringList2 list(c.items);
        EXPECT_EQ(list.DelimitedText2(), c.expected);
        EXPECT_EQ(list.CommaText2(), c.expected);
    }
}

TEST(StringList2Test, CharactersAbove255NeverCauseQuoting)
{
    TStringList2 list({QStringLiteral("a、b"), "c"});
    list.Delimiter = QChar(0x3001); // "、"
    EXPECT_EQ(list.DelimitedText2(), QStringLiteral("a、b、c"));
    list.Delimiter = QLatin1Char(';');
    list.QuoteChar = QLatin1Char('\'');
    // This item holds both the quote and the delimiter now in force, so it is wrapped and its
    // apostrophe doubled.
    list[0] = "it's;";
    EXPECT_EQ(list.DelimitedText2(), "'it''s;';c");
}

TEST(StringList2Test, ReadingDelimitedText)
{
    // CR LF ends one item without leaving an empty one between. A delimiter adds a final empty
    // item only as the very last character, and a quote that is not closed takes the rest of the
    // text, delimiters included.
    struct Case {
        QString text;
        bool trim;
        QStringList expected;
    } cases[] = {
        {"x,y,", false, {"x", "y", ""}},
        {",a", false, {"", "a"}},
        {"a,,b", false, {"a", "", "b"}},
        {"\"a,b\",c", false, {"a,b", "c"}},
        {"\"say \"\"hi\"\"\",z", false, {"say \"hi\"", "z"}},
        {"\"\"", false, {""}},
        {" a , b ", false, {" a ", " b "}},
        {" a , b ", true, {"a", "b"}},
        {"a\r\nb", false, {"a", "b"}},                 // control characters end an item
        {"\t\ta,b", false, {"a", "b"}},
        {"a,\r\n", false, {"a"}},                      // the delimiter is not the last character
        {"", false, {}},
        {QString("a") + QChar(0) + "b,c", false, {"a"}}, // the text ends at a NUL
        {"\"open,end", false, {"open,end"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // The old item must be gone after reading, even when the text is empty.
        TStringList2 list({"old"});
        list.ItemTrim = c.trim;
        list.setDelimitedText2(c.text);
        EXPECT_EQ(QStringList(list), c.expected);
    }
}

TEST(StringList2Test, BlanksSeparateOnlyWhenAsked)
{
    // With strict reading an item may begin right behind a closing quote, so its leading blank
    // belongs to it. With loose reading runs of blanks are skipped, and quoted blanks still stay
    // inside their item.
    struct Case {
        QString text;
        QStringList strict;
        QStringList loose;
    } cases[] = {
        {"a b,c", {"a b", "c"}, {"a", "b", "c"}},
        {" 17 . 1 ", {" 17 . 1 "}, {"17", ".", "1"}},
        {"\"a b\" c", {"a b", " c"}, {"a b", "c"}},
        {"x, ", {"x", " "}, {"x"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        TStringList2 list;
        list.setDelimitedText2(c.text);
        EXPECT_EQ(QStringList(list), c.strict);
        list.BlankSeparates = true;
        list.setDelimitedText2(c.text);
        EXPECT_EQ(QStringList(list), c.loose);
    }
}

TEST(StringList2Test, RoundTripAndCommaTextSettings)
{
    TStringList2 list({"plain", "with,comma", "with \"quote\"", "", QStringLiteral("全角 blank")});
    const QString text = list.DelimitedText2();
    TStringList2 back;
    back.setDelimitedText2(text);
    EXPECT_EQ(QStringList(back), QStringList(list));

    TStringList2 semi;
    semi.Delimiter = QLatin1Char(';');
    semi.QuoteChar = QLatin1Char('\'');
    // Reading comma text sets delimiter and quote to the comma and the double quote and leaves
    // them so. The apostrophes are then plain characters, and the text splits at both commas into
    // three items.
    semi.setCommaText2("'a,b',c");
    EXPECT_EQ(semi.Delimiter, QLatin1Char(','));
    EXPECT_EQ(semi.QuoteChar, QLatin1Char('"'));
    EXPECT_EQ(QStringList(semi), QStringList({"'a", "b'", "c"}));
}

} // namespace
