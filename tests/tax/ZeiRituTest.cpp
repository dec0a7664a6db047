/*
 * Checks the table of consumption tax rates and the lookups on it by kind and by date. The table
 * is a global list that InitZeiRituList builds from a data version, with three rates for older
 * data and five for newer, and it sets the index limits as well. The fixture builds the five-rate
 * list before each test and empties it afterwards, because the lookups read that shared state.
 */
#include "tax/ZeiRitu.h"

#include "foundation/GlobalRecords.h"

#include <gtest/gtest.h>

namespace {

TACCINF version(int major, int minor, int rev)
{
    TACCINF acc;
    acc.DataVerMajor = major;
    acc.DataVerMinor = minor;
    acc.DataVerRev = rev;
    return acc;
}

QStringList names()
{
    QStringList out;
    for (const TZeiRituRec &r : std::as_const(ZeiRituList))
        out << r.Name;
    return out;
}

class ZeiRituTest : public ::testing::Test {
protected:
    void SetUp() override { InitZeiRituList(version(17, 0, 0)); }
    // An empty list makes the next lookup build it anew, so a table chosen by one test cannot leak
    // into another.
    void TearDown() override { ZeiRituList.clear(); }
};

} // namespace

TEST_F(ZeiRituTest, DataVersionChoosesThreeOrFiveRates)
{
    const struct {
        int major, minor, rev;
        int count;
        int highest;
    } cases[] = {
        {0, 0, 0, 3, 2},  {6, 1, 0, 3, 2},  {10, 9, 99, 3, 2}, {11, 0, 9, 3, 2}, {11, 0, 255, 3, 2},
        {11, 1, 0, 5, 4}, {11, 1, 1, 5, 4}, {11, 2, 0, 5, 4},  {12, 0, 0, 5, 4}, {17, 0, 0, 5, 4},
    };
    // The switch lies at 11.1: the revision has no influence, since 11.0.255 still gives three
    // rates and 11.1.0 gives five. The minor number matters only together with the major one, as
    // 10.9.99 stays with three.
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1.%2.%3").arg(c.major).arg(c.minor).arg(c.rev).toStdString());
        InitZeiRituList(version(c.major, c.minor, c.rev));
        EXPECT_EQ(ZeiRituList.size(), c.count);
        EXPECT_EQ(ZeirituIdxMin, 0);
        EXPECT_EQ(ZeirituIdxMax, c.highest);
    }
}

TEST_F(ZeiRituTest, FiveRateListHoldsTheRatesNewestFirst)
{
    // Stops the test on a wrong list, because the loop below indexes five entries.
    ASSERT_EQ(names(), QStringList({"10%", "8*%", "8%", "5%", "3%"}));
    const struct {
        int ritu, rateKbn, sinkokuKbn;
        const char *start;
        int verMajor, verMinor;
        bool genkou, hyoujun;
        int idx;
    } expected[] = {
        {10, 0, 4, "2019/10/01", 11, 1, true, true, 4},
        {8, 4, 3, "2019/10/01", 11, 1, true, false, 3},
        {8, 3, 2, "2014/04/01", 6, 1, false, true, 2},
        {5, 2, 1, "1997/04/01", 1, 0, false, true, 1},
        {3, 1, 0, "1989/04/01", 1, 0, false, true, 0},
    };
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const TZeiRituRec &r = ZeiRituList[i];
        EXPECT_EQ(r.Ritu, Currency::fromUnits(expected[i].ritu));
        EXPECT_EQ(r.RateKbn, expected[i].rateKbn);
        EXPECT_EQ(r.SinkokuKbn, expected[i].sinkokuKbn);
        EXPECT_EQ(r.StartDate, QString::fromLatin1(expected[i].start));
        EXPECT_EQ(r.VerMajor, expected[i].verMajor);
        EXPECT_EQ(r.VerMinor, expected[i].verMinor);
        EXPECT_EQ(r.GenkouKbn, expected[i].genkou);
        EXPECT_EQ(r.HyoujunKbn, expected[i].hyoujun);
        // This index runs against the list position, from 4 for the newest rate down to 0 for 3 %.
        // It is also not the kind: 10 % has kind 0 but index 4.
        EXPECT_EQ(r.ZeirituIdx, expected[i].idx);
        EXPECT_TRUE(r.UseKbn);
    }
}

TEST_F(ZeiRituTest, ThreeRateListMakesEightPercentTheStandardKind)
{
    InitZeiRituList(version(11, 0, 9));
    ASSERT_EQ(names(), QStringList({"8%", "5%", "3%"}));
    // In the old list 8 % takes kind 0, whereas in the five-rate list the same rate has kind 3. A
    // stored kind therefore means something only together with the data version.
    EXPECT_EQ(ZeiRituList[0].RateKbn, 0);
    EXPECT_EQ(ZeiRituList[0].SinkokuKbn, 2);
    EXPECT_TRUE(ZeiRituList[0].GenkouKbn);
    EXPECT_EQ(ZeiRituList[1].RateKbn, 2);
    EXPECT_EQ(ZeiRituList[2].RateKbn, 1);
    EXPECT_EQ(GetZeiRitu(0), Currency::fromUnits(8));
    // A kind the old list does not know falls back to the first rate.
    EXPECT_EQ(GetZeiRitu(4), Currency::fromUnits(8));
}

TEST_F(ZeiRituTest, RateAndTextByKind)
{
    const struct {
        int kind;
        int ritu;
        const char *text;
    } cases[] = {{0, 10, "10"}, {4, 8, "8*"}, {3, 8, "8"}, {2, 5, "5"}, {1, 3, "3"}, {9, 10, ""}};
    // Kind 9 is unknown: the rate falls back to 10 %, but the text stays empty, so the two lookups
    // differ there.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(GetZeiRitu(c.kind), Currency::fromUnits(c.ritu));
        // The text starts with a leftover, so even the empty result for the unknown kind has to be
        // written.
        QString text = QStringLiteral("stale");
        GetZeiRituText(c.kind, text, Currency::fromUnits(100));
        EXPECT_EQ(text, QString::fromLatin1(c.text));
        // A zero amount suppresses the rate text for every kind, including those that have one.
        GetZeiRituText(c.kind, text, Currency());
        EXPECT_TRUE(text.isEmpty());
    }
}

TEST_F(ZeiRituTest, RateKindByDate)
{
    const struct {
        int kind;
        QDate date;
        int expected;
    } cases[] = {
        {4, {2015, 1, 1}, 4},  // a reduced rate keeps its kind
        {0, {2020, 1, 1}, 0},  // 10 % in force
        {0, {2019, 9, 30}, 3}, // before 10 %: the 8 % then in force
        {0, {2000, 1, 1}, 2},
        {3, {2020, 1, 1}, 3},  // 8 % had started: kept
        {3, {2010, 1, 1}, 2},  // 8 % not yet: the 5 % then in force
        {2, {1997, 4, 1}, 2},
        {2, {1997, 3, 31}, 1},
        {1, {1988, 1, 1}, 1},  // before every rate: unchanged
        {7, {2020, 1, 1}, 0},  // unknown kind: the rate in force
    };
    // A kind is kept if its rate had started by the date; otherwise the rate then in force is
    // taken. Kind 2 on 1997-04-01 stays 2 because the first day counts, and one day earlier it
    // becomes 1.
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + c.date.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(GetZeiRituKbnByDate(c.kind, TDateTime::fromDate(c.date)), c.expected);
    }
}

TEST_F(ZeiRituTest, AnEmptyListIsBuiltFromTheOpenDataSet)
{
    // AccInf is global, so it is saved here and put back at the end for the tests that follow.
    const TACCINF saved = AccInf;
    AccInf = version(11, 0, 0);
    ZeiRituList.clear();
    // The lookup itself fills the empty list from AccInf: version 11.0.0 gives three rates, with 8
    // % as kind 0.
    EXPECT_EQ(GetZeiRitu(0), Currency::fromUnits(8));
    EXPECT_EQ(ZeiRituList.size(), 3);
    AccInf = version(17, 0, 0);
    // Without an argument the version comes from AccInf, and the list of three is replaced, not
    // extended, giving five entries and not eight.
    InitZeiRituList();
    EXPECT_EQ(ZeiRituList.size(), 5);
    AccInf = saved;
}
