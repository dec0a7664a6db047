/*
 * Checks how tax codes are classified by number and looked up in the shared list TaxKbnList. A
 * lookup on an empty list first calls the installed loader, then takes the first entry with the
 * code. On a miss both lookup functions return false and overwrite their outputs. List and loader
 * outlive a single test, so the fixture resets both.
 */
#include "tax/TaxKbn.h"

#include <gtest/gtest.h>

namespace {

// Builds a list entry whose class is derived from its code, as the lookup tests expect.
TTaxKbnRec code(int c, const char *tname, const char *gname, int sinkoku, int uh, int dac)
{
    TTaxKbnRec r;
    r.TCODE = c;
    r.TNAME = QString::fromUtf8(tname);
    r.GNAME = QString::fromUtf8(gname);
    r.SinkokuKbn = sinkoku;
    r.KariukeKaribaraiKbn = uh;
    r.TaishakuKbn = dac;
    r.ClassKbn = TaxCodeClassKbn(c);
    return r;
}

class TaxKbnTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TaxKbnList.clear();
        SetTaxKbnListLoader({});
    }
    void TearDown() override
    {
        // Also needed after the test: a loader may hold a reference to a local variable of the
        // test body.
        TaxKbnList.clear();
        SetTaxKbnListLoader({});
    }
};

} // namespace

TEST_F(TaxKbnTest, ClassOfACode)
{
    // The values sit on the edges of the bands: 100 to 499 and 600 to 699 give 1, 500 to 599 and
    // 700 to 799 give 2, and the rest 0.
    const struct {
        int code;
        int cls;
    } cases[] = {{99, 0},  {100, 1}, {110, 1}, {499, 1}, {500, 2}, {599, 2}, {600, 1},
                 {699, 1}, {700, 2}, {799, 2}, {800, 0}, {810, 0}, {910, 0}, {0, 0}, {-110, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(TaxCodeClassKbn(c.code), c.cls) << c.code;
}

TEST_F(TaxKbnTest, KnownAndUnknownCodes)
{
    TaxKbnList = {code(110, "課税売上", "売上", 1, 1, 3), code(511, "課税仕入", "仕入", 2, 2, 1),
                  code(511, "duplicate", "dup", 7, 7, 7)};
    const struct {
        int code;
        bool found;
        const char *gname;
        const char *tname;
        int sinkoku, uh, dac, cls;
    } cases[] = {
        {110, true, "売上", "課税売上", 1, 1, 3, 1},
        {511, true, "仕入", "課税仕入", 2, 2, 1, 2}, // the first entry of a code wins
        {999, false, "Error", "", 9, 0, 0, 0},
        {0, false, "Error", "", 9, 0, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        // Filled with junk so that a miss must visibly replace it: the short name becomes "Error"
        // and the declaration kind 9.
        QString g = QStringLiteral("x"), t = QStringLiteral("y");
        int sk = -1, uh = -1, dac = -1;
        EXPECT_EQ(GetTaxKbnInfo(c.code, g, t, sk, uh, dac), c.found);
        EXPECT_EQ(g, QString::fromUtf8(c.gname));
        EXPECT_EQ(t, QString::fromUtf8(c.tname));
        EXPECT_EQ(sk, c.sinkoku);
        EXPECT_EQ(uh, c.uh);
        EXPECT_EQ(dac, c.dac);

        // A stale record must be reset as well. Here a miss leaves GNAME empty instead of "Error",
        // but keeps the code asked for.
        TTaxKbnRec rec = code(1, "stale", "stale", 1, 1, 1);
        EXPECT_EQ(GetTaxKbnRec(c.code, rec), c.found);
        EXPECT_EQ(rec.TCODE, c.code);
        EXPECT_EQ(rec.TNAME, c.found ? QString::fromUtf8(c.tname) : QString());
        EXPECT_EQ(rec.GNAME, c.found ? QString::fromUtf8(c.gname) : QString());
        EXPECT_EQ(rec.SinkokuKbn, c.sinkoku);
        EXPECT_EQ(rec.KariukeKaribaraiKbn, c.uh);
        EXPECT_EQ(rec.TaishakuKbn, c.dac);
        EXPECT_EQ(rec.ClassKbn, c.cls);
    }
}

TEST_F(TaxKbnTest, AnEmptyListIsLoadedOnceThroughTheLoader)
{
    int calls = 0;
    SetTaxKbnListLoader([&calls](TTaxKbnList &list) {
        ++calls;
        list.append(code(610, "仮受", "売上", 1, 1, 3));
        return true;
    });
    TTaxKbnRec rec;
    EXPECT_TRUE(GetTaxKbnRec(610, rec));
    EXPECT_EQ(rec.TNAME, QStringLiteral("仮受"));
    // A miss on a filled list must not call the loader.
    EXPECT_FALSE(GetTaxKbnRec(611, rec));
    EXPECT_EQ(calls, 1); // a filled list is not loaded again
}

TEST_F(TaxKbnTest, AFailingOrMissingLoaderFindsNothing)
{
    TTaxKbnRec rec;
    EXPECT_FALSE(GetTaxKbnRec(110, rec)); // no loader
    // A loader that reports failure counts as a miss, and the list stays empty.
    SetTaxKbnListLoader([](TTaxKbnList &) { return false; });
    QString g, t;
    int sk = 0, uh = 0, dac = 0;
    EXPECT_FALSE(GetTaxKbnInfo(110, g, t, sk, uh, dac));
    EXPECT_EQ(g, QStringLiteral("Error"));
    EXPECT_EQ(sk, 9);
    EXPECT_TRUE(TaxKbnList.isEmpty());
}
