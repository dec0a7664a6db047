// The trial-balance front and the figure loader's reads on recording fakes of
// both layouts: every forwarding rule, the period handling of the reads, an
// invalid period and a failed read.
#include "trialbalance/SisanhyoFront.h"
#include "trialbalance/ZaimuDataLoad.h"

#include "TestDatabases.h"
#include "platform/fb/Database.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Records each call as "name(arguments)" and answers `result`; a balance
// call notes the array size it received.
class RecordingVariants : public TSisanhyoVariants {
public:
    // Handed out by acc(). The tests set its ZaimuDataType to choose between the medical and the
    // standard calls, and its KAISINO to vary the settlement read.
    TACCINF account;
    // Passed back through note() as the answer of the four reads. The two balance calls return
    // nothing, so this value has no effect there.
    bool result = true;
    QStringList calls;
    // Set by the four reads and left alone by the balance calls. It stays at -1 until a read
    // arrives, which no real array size can equal.
    qsizetype arraySize = -1;

    const TACCINF &acc() const override { return account; }
    // The texts come first in the record, then the numbers in parameter order. The last field is
    // jigyo here but zenki in sisanhyoStandard, so the expected strings of the two layouts differ
    // in that place.
    bool sisanhyoMedical(TBalanceRecs &l, TBalanceSortRecs &, const QString &s, const QString &b, int zei, int type,
                         int paper, int yousiki, int haifu, int jigyo) override
    {
        arraySize = l.size();
        return note("sisanhyoMedical", {s, b}, {zei, type, paper, yousiki, haifu, jigyo});
    }
    bool sisanhyoStandard(TBalanceRecs &l, TBalanceSortRecs &, const QString &s, const QString &b, int zei, int type,
                          int paper, int yousiki, int haifu, int zenki) override
    {
        arraySize = l.size();
        return note("sisanhyoStandard", {s, b}, {zei, type, paper, yousiki, haifu, zenki});
    }
    // Here jigyo stands before yousiki and zenki, unlike in sisanhyoMedical, and the record keeps
    // that order.
    bool hikakuMedical(TBalanceRecs &l, TBalanceSortRecs &, const QString &s, const QString &b, int zei, int type,
                       int paper, int haifu, int jigyo, int yousiki, int zenki) override
    {
        arraySize = l.size();
        return note("hikakuMedical", {s, b}, {zei, type, paper, haifu, jigyo, yousiki, zenki});
    }
    bool hikakuStandard(TBalanceRecs &l, TBalanceSortRecs &, const QString &s, const QString &b, int zei, int type,
                        int paper, int haifu, int hikaku) override
    {
        arraySize = l.size();
        return note("hikakuStandard", {s, b}, {zei, type, paper, haifu, hikaku});
    }
    void balanceMedical(TBalanceRecs &, int syuukei, int kikan, int start, int end, int jigyo) override
    {
        note("balanceMedical", {}, {syuukei, kikan, start, end, jigyo});
    }
    void balanceStandard(TBalanceRecs &, int syuukei, int kikan, int start, int end) override
    {
        note("balanceStandard", {}, {syuukei, kikan, start, end});
    }

private:
    // Both argument kinds end up in one comma-separated list. An empty text keeps its place, so
    // two empty codes followed by 1 and 0 begin as "(,,1,0".
    bool note(const char *name, QStringList texts, std::initializer_list<int> ints)
    {
        for (int v : ints)
            texts << QString::number(v);
        calls << QString::fromLatin1(name) + u'(' + texts.join(u',') + u')';
        return result;
    }
};

// Runs each front function once per layout and compares the whole call list, so a wrong target, a
// swapped argument or an additional call fails the test.
TEST(SisanhyoFrontTest, EveryOperationForwardsByLayout)
{
    using Op = std::function<void(TSisanhyoVariants &, TBalanceRecs &, TBalanceSortRecs &)>;
    struct Case {
        const char *name;
        Op op;
        const char *medical;
        const char *standard;
    };
    // The numbers in a call mostly differ from each other, which makes a shifted argument visible.
    // GetSisanhyo gets 1 to 7: the medical call takes 6 and drops 7, the standard call takes 7 and
    // drops 6. GetKessansyo turns kind 2 into type 20 for the standard layout, while the medical
    // layout always gets type 0 in these cases. CalcSisanhyoBalance loses its fifth number in the
    // standard layout.
    const Case cases[] = {
        {"GetSisanhyo",
         [](auto &v, auto &l, auto &s) { GetSisanhyo(v, l, s, "S", "B", 1, 2, 3, 4, 5, 6, 7); },
         "sisanhyoMedical(S,B,1,2,3,4,5,6)", "sisanhyoStandard(S,B,1,2,3,4,5,7)"},
        {"GetKessansyo kind 2",
         [](auto &v, auto &l, auto &s) { GetKessansyo(v, l, s, 2, 1, 8, 1); },
         "sisanhyoMedical(,,1,0,3,1,0,8)", "sisanhyoStandard(dummy,dummy,1,20,4,1,0,1)"},
        {"GetKessansyo kind 3",
         [](auto &v, auto &l, auto &s) { GetKessansyo(v, l, s, 3, 0, 4, 0); },
         "sisanhyoMedical(,,0,0,3,1,0,4)", "sisanhyoStandard(dummy,dummy,0,30,4,1,0,0)"},
        {"GetHikakuSisanhyo",
         [](auto &v, auto &l, auto &s) { GetHikakuSisanhyo(v, l, s, "S", "B", 1, 2, 3, 4, 5, 6, 7, 8); },
         "hikakuMedical(S,B,1,2,3,4,5,7,8)", "hikakuStandard(S,B,1,2,3,4,6)"},
        {"CalcSisanhyoBalance",
         [](auto &v, auto &l, auto &) { CalcSisanhyoBalance(v, l, 1, 2, 3, 4, 5); },
         "balanceMedical(1,2,3,4,5)", "balanceStandard(1,2,3,4)"},
    };
    for (const Case &c : cases)
        for (bool medical : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (medical ? " medical" : " standard"));
            RecordingVariants v;
            // This field alone decides the layout; the call in the case is the same for both.
            v.account.ZaimuDataType = medical ? vqztJorvaKesh : vqztBasic;
            TBalanceRecs l(3);
            TBalanceSortRecs s(3);
            c.op(v, l, s);
            EXPECT_EQ(v.calls, QStringList{QString::fromLatin1(medical ? c.medical : c.standard)});
        }
    // A failure reaches the caller.
    RecordingVariants v;
    // From here the fake refuses each read. CalcSisanhyoBalance is not tried, because it has no
    // result to pass on.
    v.result = false;
    TBalanceRecs l;
    TBalanceSortRecs s;
    EXPECT_FALSE(GetSisanhyo(v, l, s, "", "", 0, 0, 0, 0, 0, 0, 0));
    EXPECT_FALSE(GetKessansyo(v, l, s, 1, 0, 0, 0));
    EXPECT_FALSE(GetHikakuSisanhyo(v, l, s, "", "", 0, 0, 0, 0, 0, 0, 0, 0));
}

// The loader on a copy of the company template (its constructor needs a
// database; the reads go to the fakes).
class LoaderReadTest : public ::testing::Test {
protected:
    // Runs once, before the first SetUp, so the embedded environment is set before a connection is
    // opened.
    static void SetUpTestSuite() { tvtest::TestDatabases::useEmbeddedEnvironment(); }
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Each test gets its own copy in its own directory, so tests cannot affect each other
        // through the database.
        const QString path = tvtest::TestDatabases::copyTo(QStringLiteral("tvacc2"), QDir(m_dir.path()));
        m_db.connect(fb::ConnectParams{path, QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
    }
    void TearDown() override { m_db.disconnect(); }

    // Declared before m_db on purpose of lifetime: members are destroyed in reverse order, so the
    // connection object goes before the directory holding its file is removed.
    QTemporaryDir m_dir;
    fb::Database m_db;
};

// Opens the loader's inherited fields to the tests: setSelection() fills those the reads pass on,
// and kikan() shows the one ReadKessansyo sets.
class Loader : public TZaimuDataLoad {
public:
    using TZaimuDataLoad::TZaimuDataLoad;
    void setSelection(const QString &s, const QString &b, int type, int paper, int haifu, int syuukei)
    {
        FSCODE = s;
        FBCODE = b;
        FBalanceType = type;
        FPaperKbn = paper;
        FHaifu = haifu;
        FSyuukeiKbn = syuukei;
    }
    int kikan() const { return FKikan; }
};

// Follows one ReadSisanhyo from the selected period to the recorded calls, then checks the period
// and array sizes left in the loader.
TEST_F(LoaderReadTest, ReadSisanhyoPeriodsAndComparison)
{
    struct Case {
        const char *name;
        bool medical;
        // start, end and last are zero-based cells, while the balance calls get them plus one:
        // cells 0 to 7 become 1 and 8. tegata 1 selects the comparison read, which is followed by
        // no balance call.
        int start, end, last, tegata;
        const char *read;
        const char *balance; // empty: none
        // An end equal to last is moved to 15, so 10 of 10 becomes 15 and the balance runs to 16.
        // selEnd12 still follows the end as selected: 10 gives 8, whereas a selected 15 gives 12.
        int endAfter, selEnd12;
    };
    const Case cases[] = {
        {"cell 7 of a full year", false, 0, 7, 15, 0, "sisanhyoStandard(S,B,1,2,0,2,3,0)", "balanceStandard(4,0,1,8)", 7, 6},
        {"to the end of a short year", false, 2, 10, 10, 0, "sisanhyoStandard(S,B,1,2,0,2,3,0)",
         "balanceStandard(4,0,3,16)", 15, 8},
        {"medical settlement", true, 0, 15, 15, 0, "sisanhyoMedical(S,B,1,2,0,2,3,9)", "balanceMedical(4,0,1,16,9)", 15,
         12},
        {"comparison", false, 0, 10, 10, 1, "hikakuStandard(S,B,1,2,0,3,1)", "", 15, 8},
        {"medical comparison", true, 0, 11, 15, 1, "hikakuMedical(S,B,1,2,0,3,9,2,0)", "", 11, 9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingVariants v;
        v.account.ZaimuDataType = c.medical ? vqztJorvaKesh : vqztBasic;
        Loader load(m_db);
        load.setSelection("S", "B", 2, 0, 3, 4);
        load.SetZeiKbn(1);
        load.SetJigyoKbn(9);
        load.SetStartMNum(c.start);
        load.SetEndMNum(c.end);
        load.SetLastMNum(c.last);
        load.SetTegataSosaiKbn(c.tegata);
        ASSERT_TRUE(load.ReadSisanhyo(v));
        QStringList want{QString::fromLatin1(c.read)};
        if (*c.balance)
            want << QString::fromLatin1(c.balance);
        EXPECT_EQ(v.calls, want);
        EXPECT_EQ(load.EndMNum(), c.endAfter);
        EXPECT_EQ(load.SelEndNum12(), c.selEnd12);
        EXPECT_EQ(load.FRecMax, c.medical ? 700 : 500);
        // The fake saw this size during the call, so the arrays must be sized for the layout
        // before the read starts, not afterwards.
        EXPECT_EQ(v.arraySize, load.FRecMax);
        EXPECT_EQ(load.FBalanceRec.size(), load.FRecMax);
        EXPECT_EQ(load.FBalanceSortRec.size(), load.FRecMax);
    }
}

// ReadKessansyo adjusts both ends of the period. An end of 11 in a year of 15 becomes cells 0 to
// 7. A full year keeps start 3 when KAISINO is 1 but goes back to 0 when it is 4.
TEST_F(LoaderReadTest, ReadKessansyoHalfAndFullYear)
{
    struct Case {
        const char *name;
        bool medical;
        int kaisino, start, end, last;
        const char *read;
        const char *balance;
        int startAfter, endAfter;
    };
    const Case cases[] = {
        {"half year", false, 1, 3, 11, 15, "sisanhyoStandard(dummy,dummy,1,10,4,1,0,0)", "balanceStandard(0,7,1,8)", 0, 7},
        {"full year", false, 1, 3, 15, 15, "sisanhyoStandard(dummy,dummy,1,10,4,1,0,0)", "balanceStandard(0,7,4,16)", 3,
         15},
        {"full year, later opening month", true, 4, 3, 15, 15, "sisanhyoMedical(,,1,0,3,1,0,9)",
         "balanceMedical(0,7,1,16,9)", 0, 15},
        {"to the end of a short year", false, 1, 2, 10, 10, "sisanhyoStandard(dummy,dummy,1,10,4,1,0,0)",
         "balanceStandard(0,7,3,16)", 2, 15},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingVariants v;
        v.account.ZaimuDataType = c.medical ? vqztJorvaKesh : vqztBasic;
        v.account.KAISINO = c.kaisino;
        Loader load(m_db);
        load.SetZeiKbn(1);
        load.SetJigyoKbn(9);
        load.SetStartMNum(c.start);
        load.SetEndMNum(c.end);
        load.SetLastMNum(c.last);
        ASSERT_TRUE(load.ReadKessansyo(v));
        // The order counts: the figures must be read before the balances are computed from them.
        EXPECT_EQ(v.calls, (QStringList{QString::fromLatin1(c.read), QString::fromLatin1(c.balance)}));
        EXPECT_EQ(load.StartMNum(), c.startAfter);
        EXPECT_EQ(load.EndMNum(), c.endAfter);
        EXPECT_EQ(load.kikan(), 7);
    }
}

TEST_F(LoaderReadTest, AnInvalidPeriodChangesNothingAndFailuresReachTheCaller)
{
    struct Case {
        int end, last;
    };
    // Pairs of end and last that both reads refuse: either value above 15 or below 0, and both at
    // zero.
    const Case invalid[] = {{16, 15}, {-1, 15}, {3, 16}, {3, -1}, {0, 0}};
    for (const Case &c : invalid)
        for (bool kessan : {false, true}) {
            SCOPED_TRACE(std::to_string(c.end) + "/" + std::to_string(c.last) + (kessan ? " statements" : ""));
            RecordingVariants v;
            Loader load(m_db);
            // Marker values that no successful read leaves behind, as a read would set 500 or 700
            // lines. If they survive, the period was checked before anything was changed.
            load.FRecMax = 7;
            load.FBalanceRec = TBalanceRecs(2);
            load.SetEndMNum(c.end);
            load.SetLastMNum(c.last);
            load.SetStartMNum(1);
            load.SetSelEndNum12(5);
            EXPECT_FALSE(kessan ? load.ReadKessansyo(v) : load.ReadSisanhyo(v));
            EXPECT_TRUE(v.calls.isEmpty());
            EXPECT_EQ(load.FRecMax, 7);
            EXPECT_EQ(load.FBalanceRec.size(), 2);
            EXPECT_EQ(load.EndMNum(), c.end);
            EXPECT_EQ(load.StartMNum(), 1);
            EXPECT_EQ(load.SelEndNum12(), 5);
        }
    // A read the front reports as failed: no balances, false to the caller.
    for (int tegata : {0, 1}) {
        RecordingVariants v;
        v.result = false;
        Loader load(m_db);
        load.SetTegataSosaiKbn(tegata);
        EXPECT_FALSE(load.ReadSisanhyo(v));
        // One call means the read itself. On the ordinary path a second one would be a balance run
        // over figures that were never read.
        EXPECT_EQ(v.calls.size(), 1);
    }
    RecordingVariants v;
    v.result = false;
    Loader load(m_db);
    EXPECT_FALSE(load.ReadKessansyo(v));
    EXPECT_EQ(v.calls.size(), 1);
}

} // namespace
