/*
 * Feeds SQL text to fb::parseNamedParams and compares the rewritten text and the collected names;
 * no database is involved. Real :name markers become ? and their names come back in upper case,
 * one per marker. Colons inside literals, quoted identifiers and comments, or before a digit, must
 * stay as they are.
 */
#include "platform/fb/NamedParams.h"

#include <gtest/gtest.h>

namespace {

struct ParseCase {
    const char *label;
    QString sql;
    QString expectedSql;
    QStringList expectedNames;
};

// GoogleTest prints a failing case through this, showing the label instead of raw bytes.
void PrintTo(const ParseCase &c, std::ostream *os)
{
    *os << c.label;
}

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

class NamedParamsParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(NamedParamsParse, ReplacesOnlyRealMarkers)
{
    const ParseCase &c = GetParam();
    const fb::NamedParamSql parsed = fb::parseNamedParams(c.sql);
    EXPECT_EQ(parsed.sql, c.expectedSql);
    EXPECT_EQ(parsed.names, c.expectedNames);
}

// A literal or comment that never closes runs to the end of the text, so in SELECT :A, 'open :B
// only A is a marker.
const ParseCase parseCases[] = {
    {"plain", "SELECT * FROM T WHERE A=:A AND B=:b", "SELECT * FROM T WHERE A=? AND B=?", {"A", "B"}},
    {"repeated", "WHERE A=:X OR B=:x", "WHERE A=? OR B=?", {"X", "X"}},
    {"literal", "WHERE S=':NOT' AND A=:A", "WHERE S=':NOT' AND A=?", {"A"}},
    {"doubledQuote", "WHERE S='it''s :no' AND A=:A", "WHERE S='it''s :no' AND A=?", {"A"}},
    {"quotedIdent", "SELECT \"A:B\" FROM T WHERE X=:X", "SELECT \"A:B\" FROM T WHERE X=?", {"X"}},
    {"lineComment", "SELECT 1 -- :C\nFROM T WHERE X=:X", "SELECT 1 -- :C\nFROM T WHERE X=?", {"X"}},
    {"blockComment", "/* :C\n:D */ SELECT :X FROM T", "/* :C\n:D */ SELECT ? FROM T", {"X"}},
    {"qString", "SELECT q'{a:b'}' , :P FROM T", "SELECT q'{a:b'}' , ? FROM T", {"P"}},
    {"timeLiteral", "WHERE T='10:30' AND U=:U", "WHERE T='10:30' AND U=?", {"U"}},
    {"colonNotName", "SELECT A :1, ':' || B FROM T", "SELECT A :1, ':' || B FROM T", {}},
    {"nameChars", "VALUES (:P_1$, :_Q)", "VALUES (?, ?)", {"P_1$", "_Q"}},
    {"adjacent", "SELECT :A||:B FROM T", "SELECT ?||? FROM T", {"A", "B"}},
    {"unterminatedLiteral", "SELECT :A, 'open :B", "SELECT ?, 'open :B", {"A"}},
    {"unterminatedComment", "SELECT :A /* :B", "SELECT ? /* :B", {"A"}},
    {"japaneseLiteral", "WHERE N='髙㈱：:X' AND K=:K", "WHERE N='髙㈱：:X' AND K=?", {"K"}},
};

// The label becomes part of the test name, so it must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, NamedParamsParse, ::testing::ValuesIn(parseCases),
                         [](const auto &info) { return std::string(info.param.label); });

TEST(NamedParams, DistinctNamesKeepFirstAppearanceOrder)
{
    const fb::NamedParamSql parsed = fb::parseNamedParams("SELECT :B, :a, :b, :C, :A FROM T");
    // Five markers give five names, repeats included, so that each ? has its own entry.
    EXPECT_EQ(parsed.names, (QStringList{"B", "A", "B", "C", "A"}));
    EXPECT_EQ(parsed.distinct, (QStringList{"B", "A", "C"}));
}

} // namespace
