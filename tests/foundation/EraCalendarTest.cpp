/*
 * Checks the conversion of western dates to Japanese era dates and the lists of era names and
 * signs. The table runs from the newest era to the oldest, and DateToWareki walks it in that order
 * until an era has begun by the given date; the era year is the western year minus YearOffSet plus
 * 1. Most tests pass the built-in table explicitly, while calls without a table use the global
 * GengoTable. A test that changes that global must use the fixture, which saves and restores it.
 */
#include "foundation/EraCalendar.h"
#include "../support/TestValues.h"

#include <gtest/gtest.h>

namespace {

using tvtest::D;

// Tests that replace the era table put the built-in one back.
class EraTableTest : public ::testing::Test {
protected:
    void SetUp() override { saved = GengoTable; }
    // Runs even when an ASSERT ends the test early, so a replaced table cannot leak into later
    // tests.
    void TearDown() override { GengoTable = saved; }
    TGengoArray saved;
};

} // namespace

TEST(EraCalendar, BuiltinTableTakesYearOffsetsFromStartDates)
{
    const TGengoArray t = BuiltinGengoTable();
    // Fatal on a mismatch, because the loop below indexes five entries.
    ASSERT_EQ(t.size(), 5);
    struct Row { const char16_t *name; const char16_t *sign; QDate start; };
    const Row rows[] = {
        {u"令和", u"R", QDate(2019, 5, 1)},  {u"平成", u"H", QDate(1989, 1, 8)},
        {u"昭和", u"S", QDate(1926, 12, 25)}, {u"大正", u"T", QDate(1912, 7, 30)},
        {u"明治", u"M", QDate(1868, 9, 8)},
    };
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(t[i].Name, QString::fromUtf16(rows[i].name));
        EXPECT_EQ(t[i].Sign, QString::fromUtf16(rows[i].sign));
        EXPECT_EQ(t[i].StartDate.toDate(), rows[i].start);
        // The offset is the start year itself, so the first year counts as 1: 2024 - 2019 + 1 = 6.
        EXPECT_EQ(t[i].YearOffSet, rows[i].start.year());
    }
}

TEST(EraCalendar, EraBoundaries)
{
    struct Case { TDateTime date; const char16_t *era; const char16_t *sign; int ee; int mm; int dd; };
    // The dates come in pairs around each start: 1989-01-08 is year 1989 - 1989 + 1 = 1 of the new
    // era, and the day before is 1989 - 1926 + 1 = 64 of the old one. For 1866 the oldest era
    // would give -1, and the result has no era and keeps the western year.
    const Case cases[] = {
        {D(2024, 3, 5), u"令和", u"R", 6, 3, 5},
        {D(2019, 5, 1), u"令和", u"R", 1, 5, 1},
        {D(2019, 4, 30), u"平成", u"H", 31, 4, 30},
        // Early in the first year of an era the walk meets it first and falls through.
        {D(2019, 1, 15), u"平成", u"H", 31, 1, 15},
        {D(1989, 1, 8), u"平成", u"H", 1, 1, 8},
        {D(1989, 1, 7), u"昭和", u"S", 64, 1, 7},
        {D(1926, 12, 25), u"昭和", u"S", 1, 12, 25},
        {D(1926, 12, 24), u"大正", u"T", 15, 12, 24},
        {D(1912, 7, 30), u"大正", u"T", 1, 7, 30},
        {D(1912, 7, 29), u"明治", u"M", 45, 7, 29},
        {D(1868, 9, 8), u"明治", u"M", 1, 9, 8},
        // Before the oldest era: its era year 1 in its first year, 0 the year before.
        {D(1868, 1, 1), u"明治", u"M", 1, 1, 1},
        {D(1867, 12, 31), u"明治", u"M", 0, 12, 31},
        {D(1866, 12, 31), u"", u"", 1866, 12, 31},
        // The time of day counts: the last minute of an era stays in it.
        {TDateTime::fromDateTime(QDate(2019, 4, 30), QTime(23, 59)), u"平成", u"H", 31, 4, 30},
        // Date 0 is the empty date: no era, the era year is the western year. The
        // days before it are ordinary Meiji dates.
        {TDateTime(0), u"", u"", 1899, 12, 30},
        {TDateTime(-1), u"明治", u"M", 32, 12, 29},
        {TDateTime(1), u"明治", u"M", 32, 12, 31},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.date.toDate().toString(Qt::ISODate).toStdString());
        TWarekiRec w;
        // Dates without an era must overwrite this too, so a reused record never shows an earlier
        // result.
        w.Gengo = QStringLiteral("stale");
        DateToWareki(c.date, w, BuiltinGengoTable());
        EXPECT_EQ(w.Gengo, QString::fromUtf16(c.era));
        EXPECT_EQ(w.GengoSign, QString::fromUtf16(c.sign));
        EXPECT_EQ(w.ee, c.ee);
        EXPECT_EQ(w.mm, c.mm);
        EXPECT_EQ(w.dd, c.dd);
    }
}

TEST(EraCalendar, WalkStopsAtAnEmptyEraName)
{
    TGengoArray t = BuiltinGengoTable();
    t.insert(1, TGengoRec{}); // hides every era older than the newest
    TWarekiRec w;
    // The newest era starts in 2019, so the walk moves on to the blank entry, stops and leaves the
    // western year. The 2020 date below matches before the blank is reached.
    DateToWareki(D(2000, 1, 1), w, t);
    EXPECT_TRUE(w.Gengo.isEmpty());
    EXPECT_EQ(w.ee, 2000);
    DateToWareki(D(2020, 1, 1), w, t);
    EXPECT_EQ(w.Gengo, QStringLiteral("令和"));
    EXPECT_EQ(w.ee, 2);
}

TEST_F(EraTableTest, GlobalTableIsReplaceableAndResets)
{
    TGengoRec future;
    future.Name = QStringLiteral("新元");
    future.Sign = QStringLiteral("N");
    future.StartDate = D(2040, 4, 1);
    future.YearOffSet = 2040;
    // A newer era has to go in front: behind 令和, which has also begun by 2041, it would not be
    // reached.
    GengoTable.prepend(future);

    EXPECT_EQ(DateToWareki(D(2041, 1, 1)).Gengo, QStringLiteral("新元"));
    EXPECT_EQ(DateToWareki(D(2041, 1, 1)).ee, 2);
    EXPECT_EQ(DateToWareki(D(2040, 3, 31)).Gengo, QStringLiteral("令和"));
    QString list;
    GetGengoList(1, list);
    // Every entry ends with a carriage return, the last one included, so splitting the list leaves
    // an empty tail.
    EXPECT_EQ(list, QStringLiteral("N\rR\rH\rS\rT\rM\r"));

    // Rebuilds the global table and drops the added era, so 2041 counts from 2019 again: 2041 -
    // 2019 + 1 = 23.
    InitGengoTable();
    ASSERT_EQ(GengoTable.size(), 5);
    EXPECT_EQ(DateToWareki(D(2041, 1, 1)).Gengo, QStringLiteral("令和"));
    EXPECT_EQ(DateToWareki(D(2041, 1, 1)).ee, 23);
}

TEST(EraCalendar, EraLists)
{
    const TGengoArray t = BuiltinGengoTable();
    const QString allNames = QStringLiteral("令和\r平成\r昭和\r大正\r明治\r");
    const QString allSigns = QStringLiteral("R\rH\rS\rT\rM\r");
    // The list is replaced, not appended to. Kind 0 gives names and kind 1 signs; another kind
    // empties it.
    QString list = QStringLiteral("stale");
    GetGengoList(0, list, t);
    EXPECT_EQ(list, allNames);
    GetGengoList(1, list, t);
    EXPECT_EQ(list, allSigns);
    GetGengoList(2, list, t);
    EXPECT_TRUE(list.isEmpty());

    struct Case { int kind; TDateTime date; QString expected; };
    // For a date in range the list runs from the newest era down to the one holding the date:
    // 1989-01-07 is still 昭和, hence R, H, S. The range closes after 2100-12-31, and a date beyond
    // it gets the full list instead of an empty one.
    const Case cases[] = {
        {0, D(2000, 1, 1), QStringLiteral("令和\r平成\r")},
        {1, D(2019, 4, 30), QStringLiteral("R\rH\r")},
        {1, D(2019, 5, 1), QStringLiteral("R\r")},
        {1, D(2100, 12, 31), QStringLiteral("R\r")},
        {1, D(1989, 1, 7), QStringLiteral("R\rH\rS\r")},
        {1, D(1868, 9, 8), allSigns},
        // Outside every range, and date 0, list every era.
        {1, D(2101, 1, 1), allSigns},
        {1, D(1868, 9, 7), allSigns},
        {1, TDateTime(0), allSigns},
        {0, TDateTime(0), allNames},
        {-1, D(2000, 1, 1), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.date.toDate().toString(Qt::ISODate).toStdString());
        GetGengoListByDate(c.kind, list, c.date, t);
        EXPECT_EQ(list, c.expected);
    }
}
