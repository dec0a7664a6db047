/*
 * Checks the group code variables and the row table that SetKGroupCodeTable() switches between the
 * standard and medical layouts. Both are global, so a layout chosen in one test stays in force for
 * the next. The first test therefore needs the untouched starting state, while the others choose a
 * layout before they look. Expected values come partly from hand-written cases and partly from the
 * macro lists that define the variables.
 */
#include "trialbalance/KGroupCodeTable.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

namespace {

// Every assignable code variable with its standard and medical value.
struct CodeCase {
    const char *name;
    // A pointer, so that each check reads the variable's value after the latest switch; a copied
    // string would keep the value from when the list was built.
    const QString *variable;
    const char *standard;
    const char *medical;
};

std::vector<CodeCase> layoutDependentCodes()
{
    // "****" stands in a medical-only variable while the standard layout is on. Different
    // variables may share a code in the medical layout: KGroupCode8400 becomes "9280", the same as
    // KGroupCodeJk9280.
    std::vector<CodeCase> cases = {
        {"KGroupCode6200", &KGroupCode6200, "6200", "6950"},
        {"KGroupCode7100", &KGroupCode7100, "7100", "7110"},
        {"KGroupCode7200", &KGroupCode7200, "7200", "7210"},
        {"KGroupCode8100", &KGroupCode8100, "8100", "8110"},
        {"KGroupCode8200", &KGroupCode8200, "8200", "8210"},
        {"KGroupCode8290", &KGroupCode8290, "8290", "8300"},
        {"KGroupCode8400", &KGroupCode8400, "8400", "9280"},
        // A sample of the medical-only groups, the duplicated codes included.
        {"KGroupCodeJk3450", &KGroupCodeJk3450, "****", "3450"},
        {"KGroupCodeJk4480", &KGroupCodeJk4480, "****", "4480"},
        {"KGroupCodeJk6110_1", &KGroupCodeJk6110_1, "****", "6110"},
        {"KGroupCodeJk6110_2", &KGroupCodeJk6110_2, "****", "6110"},
        {"KGroupCodeJk6880_1", &KGroupCodeJk6880_1, "****", "6880"},
        {"KGroupCodeJk6880_2", &KGroupCodeJk6880_2, "****", "6880"},
        {"KGroupCodeJk6950", &KGroupCodeJk6950, "****", "6950"},
        {"KGroupCodeJk8300", &KGroupCodeJk8300, "****", "8300"},
        {"KGroupCodeJk9280", &KGroupCodeJk9280, "****", "9280"},
        {"KGroupCodeJk9600", &KGroupCodeJk9600, "****", "9600"},
        // The codes the refund statement uses as range bounds, both layouts.
        {"KGroupCode1400", &KGroupCode1400, "1400", "1400"},
        {"KGroupCode1680", &KGroupCode1680, "1680", "1680"},
        {"KGroupCode1800", &KGroupCode1800, "1800", "1800"},
        {"KGroupCode1880", &KGroupCode1880, "1880", "1880"},
        {"KGroupCode5100", &KGroupCode5100, "5100", "5100"},
        {"KGroupCode5300", &KGroupCode5300, "5300", "5300"},
        {"KGroupCode5510", &KGroupCode5510, "5510", "5510"},
        {"KGroupCode5530", &KGroupCode5530, "5530", "5530"},
        {"KGroupCode5810", &KGroupCode5810, "5810", "5810"},
        {"KGroupCode5820", &KGroupCode5820, "5820", "5820"},
        {"KGroupCode5880", &KGroupCode5880, "5880", "5880"},
        {"KGroupCode6100", &KGroupCode6100, "6100", "6100"},
        {"KGroupCode6180", &KGroupCode6180, "6180", "6180"},
        {"KGroupCode7280", &KGroupCode7280, "7280", "7280"},
        {"KGroupCode8280", &KGroupCode8280, "8280", "8280"},
        {"KGroupCode3340", &KGroupCode3340, "3340", "3340"},
        {"KGroupCode4100", &KGroupCode4100, "4100", "4100"},
    };
    return cases;
}

// Compares without switching; the caller must have set the same layout just before.
void expectLayout(bool medical)
{
    for (const CodeCase &c : layoutDependentCodes()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(*c.variable, QString::fromLatin1(medical ? c.medical : c.standard));
    }
}

// Variables of each group, counted through the same lists the table is built from.
#define TV_COUNT_SAME(n) +1
#define TV_COUNT_MEDICAL(s, n) +1
// Each list entry expands to +1, so three entries would give 0 +1 +1 +1, which is 3. The leading 0
// keeps the expression valid for an empty list.
constexpr int SameCodeCount = 0 TV_KGROUP_SAME_CODES(TV_COUNT_SAME);
constexpr int MedicalCodeCount = 0 TV_KGROUP_MEDICAL_CODES(TV_COUNT_MEDICAL);
#undef TV_COUNT_SAME
#undef TV_COUNT_MEDICAL

} // namespace

// Has to run before any switch in the process, which its place at the top of the file gives in the
// default order.
TEST(KGroupCodeTableTest, StartsInTheStandardLayoutWithMedicalCodesPreset)
{
    // Nothing in this process has chosen a layout yet.
    EXPECT_EQ(KGroupCode8400, QStringLiteral("8400"));
    // Holds before the first switch only: choosing the standard layout explicitly sets this
    // variable to "****".
    EXPECT_EQ(KGroupCodeJk3450, QStringLiteral("3450"));
    EXPECT_EQ(KGroupCode6200, QStringLiteral("6200"));
    // Position 45 tells the layouts apart, being 0 in the standard one and 18 in the medical one.
    EXPECT_EQ(KGroupRowTable[45], 0);
    EXPECT_EQ(KGroupRowTable[2], 1);
}

// The second switch overwrites the medical-only codes with "****", so the third proves they are
// set anew and not merely left over from the start.
TEST(KGroupCodeTableTest, EachLayoutGivesItsCodesAndSwitchingBackRestoresThem)
{
    SetKGroupCodeTable(true);
    expectLayout(true);
    SetKGroupCodeTable(false);
    expectLayout(false);
    SetKGroupCodeTable(true);
    expectLayout(true);
}

TEST(KGroupCodeTableTest, EveryGroupVariableHasItsCodeAndTheListsHaveTheirSizes)
{
    // Adding or removing a list entry changes these counts, so the numbers here must move with the
    // lists.
    EXPECT_EQ(SameCodeCount, 78);
    EXPECT_EQ(MedicalCodeCount, 54);
    for (bool medical : {true, false}) {
        SetKGroupCodeTable(medical);
#define TV_CHECK_SAME(n) EXPECT_EQ(KGroupCode##n, QStringLiteral(#n)) << #n;
// The medical list gives the variable's suffix and its code separately, because a suffix can
// differ from the code: Jk6110_1 holds "6110".
#define TV_CHECK_MEDICAL(s, n)                                                                    \
    EXPECT_EQ(KGroupCode##s, medical ? QStringLiteral(#n) : QStringLiteral("****")) << #s;
        TV_KGROUP_SAME_CODES(TV_CHECK_SAME)
        TV_KGROUP_MEDICAL_CODES(TV_CHECK_MEDICAL)
#undef TV_CHECK_SAME
#undef TV_CHECK_MEDICAL
        EXPECT_EQ(KGroupCode5790, QStringLiteral("5790"));
        EXPECT_EQ(KGroupCode5685, QStringLiteral("5685"));
        EXPECT_EQ(KGroupCode5688, QStringLiteral("5688"));
        // The line counts must not depend on the layout, hence the check inside the loop.
        EXPECT_EQ(KGroupLineCount, 51);
        EXPECT_EQ(KGroupLineCount_Medical, 61);
    }
}

TEST(KGroupCodeTableTest, RowTableFollowsTheLayout)
{
    struct RowCase {
        int position;
        int standard;
        int medical;
    };
    const RowCase cases[] = {
        {1, 1, 1},    {27, 14, 0},  {29, 15, 14}, {44, 22, 17}, {45, 0, 18},  {47, 0, 20},
        {48, 23, 21}, {56, 27, 24}, {58, 0, 25},  {61, 0, 28},  {65, 28, 32}, {82, 36, 32},
        {86, 38, 42}, {96, 39, 43}, {102, 42, 46}, {106, 44, 0}, {108, 0, 48}, {109, 45, 0},
        {111, 0, 49}, {115, 0, 53},
    };
    SetKGroupCodeTable(true);
    for (const RowCase &c : cases)
        EXPECT_EQ(KGroupRowTable[c.position], c.medical) << "position " << c.position;
    SetKGroupCodeTable(false);
    for (const RowCase &c : cases)
        EXPECT_EQ(KGroupRowTable[c.position], c.standard) << "position " << c.position;

    // Positions run from 1 to 115; the neighbours on both sides must throw instead of giving a
    // line number.
    EXPECT_THROW(KGroupRowTable[0], std::out_of_range);
    EXPECT_THROW(KGroupRowTable[116], std::out_of_range);
}

TEST(KGroupCodeTableTest, StandardRowsComeInEqualPairsWhereTheLinesAreLookedUp)
{
    SetKGroupCodeTable(false);
    // Pair ranges of the standard layout: positions lo..hi hold (odd, even) pairs.
    const std::pair<int, int> pairRanges[] = {{1, 44}, {65, 86}, {96, 107}, {109, 110}};
    for (const auto &[lo, hi] : pairRanges) {
        // Steps over whole pairs: {109, 110} gives one step, comparing 109 with 110. With p below
        // hi, p + 1 stays inside the range.
        for (int p = lo; p < hi; p += 2) {
            EXPECT_EQ(KGroupRowTable[p], KGroupRowTable[p + 1]) << "position " << p;
            EXPECT_GT(KGroupRowTable[p], 0) << "position " << p;
        }
    }
    // 48..57 pair from an even start.
    for (int p = 48; p < 57; p += 2)
        EXPECT_EQ(KGroupRowTable[p], KGroupRowTable[p + 1]) << "position " << p;
    // Line numbers rise with the positions and stay below the first account line.
    int last = 0;
    for (int p = 1; p <= 115; ++p) {
        const int line = KGroupRowTable[p];
        // Zeros are gaps, not a fall in the order: positions 44, 45 and 48 give 22, 0 and 23, and
        // last stays 22 across the gap.
        if (line == 0)
            continue;
        // Equality is allowed because both positions of a pair give the same line.
        EXPECT_GE(line, last) << "position " << p;
        // A total line at or beyond KGroupLineCount would fall among the account lines.
        EXPECT_LT(line, KGroupLineCount) << "position " << p;
        last = line;
    }
}
