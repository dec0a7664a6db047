/*
 * Checks the parsing of dotted version texts and their comparison. StrToVersionRec fills a
 * TVersionRec, and VersionCompareKey folds major, minor and revision into one number that orders
 * the versions; the build takes no part in it.
 */
#include "foundation/VersionRec.h"

#include <gtest/gtest.h>

namespace {

TEST(VersionRecTest, ParsesDottedParts)
{
    // A part that is empty, negative, not a number or above 4294967295 becomes 0 but keeps its
    // place, so "1..3" has revision 3. Missing parts are 0 and a fifth part is ignored.
    struct Case {
        QString text;
        quint32 major, minor, revision, build;
    } cases[] = {
        {"17.0.0", 17, 0, 0, 0},
        {"17.x.0", 17, 0, 0, 0},
        {"", 0, 0, 0, 0},
        {"17", 17, 0, 0, 0},
        {"17.2.1.305", 17, 2, 1, 305},
        {"17.2.1.305.9", 17, 2, 1, 305},
        {"1..3", 1, 0, 3, 0},
        {"-1.2", 0, 2, 0, 0},
        {"4294967295.1", 4294967295u, 1, 0, 0},
        {"4294967296.1", 0, 1, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        TVersionRec v;
        v.Build = 77; // earlier contents never survive a parse
        StrToVersionRec(c.text, v);
        EXPECT_EQ(v.Major, c.major);
        EXPECT_EQ(v.Minor, c.minor);
        EXPECT_EQ(v.Revision, c.revision);
        EXPECT_EQ(v.Build, c.build);
        EXPECT_EQ(v.StringVersion, c.text);
    }
}

TEST(VersionRecTest, ComparesMajorMinorRevisionOnly)
{
    // Each place weighs 256 times the next, so 16.256.0 gives 16 * 65536 + 256 * 256, the same key
    // as 17.0.0, and the two count as equal.
    struct Case {
        QString a, b;
        bool greater, greaterEqual;
    } cases[] = {
        {"17.0.0", "17.0.0", false, true},
        {"16.9.99", "17.0.0", false, false},
        {"17.0.0.5", "17.0.0", false, true},   // the build is ignored
        {"17.0.1", "17.0.0", true, true},
        {"17.1", "17.0.9", true, true},
        {"18", "17.255.255", true, true},
        {"", "0.0.0", false, true},
        // Minor and revision above 255 carry into the next place.
        {"16.256.0", "17.0.0", false, true},
        {"0.0.256", "0.1.0", false, true},
        {"16.255.256", "17.0.0", false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.a.toStdString() + " vs " + c.b.toStdString());
        EXPECT_EQ(IsVersionGreater(c.a, c.b), c.greater);
        EXPECT_EQ(IsVersionGreaterEqual(c.a, c.b), c.greaterEqual);
    }
}

TEST(VersionRecTest, HugeMajorNumbersCompareWithoutOverflow)
{
    // In 32 bits 16777216.0.0 would wrap to 0 and fall below every version.
    const QString ordered[] = {"17.0.0", "16777215.255.255", "16777216.0.0", "4294967295.0.0",
                               "4294967295.255.255"};
    // Neighbours are checked in both directions. 16777215.255.255 and 16777216.0.0 have keys that
    // differ by just 1.
    for (size_t i = 0; i + 1 < std::size(ordered); ++i) {
        SCOPED_TRACE(ordered[i + 1].toStdString() + " > " + ordered[i].toStdString());
        EXPECT_TRUE(IsVersionGreater(ordered[i + 1], ordered[i]));
        EXPECT_FALSE(IsVersionGreaterEqual(ordered[i], ordered[i + 1]));
    }
    // All three places at their largest give a key a little above 2 to the power of 48, the
    // highest one possible.
    EXPECT_TRUE(IsVersionGreaterEqual("4294967295.4294967295.4294967295", "4294967295.4294967295.4294967295"));
    EXPECT_GT(VersionCompareKey(StrToVersionRec("16777216.0.0")), VersionCompareKey(StrToVersionRec("17.0.0")));
}

} // namespace
