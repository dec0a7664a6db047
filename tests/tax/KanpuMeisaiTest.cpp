// Refund-statement details: placement of journal lines by account group,
// posting of debit and credit lines, the stored refund data with its row
// limits, and the finish after a general-method calculation.
#include "TaxDataSetFixture.h"
#include "tax/KanpuMeisai.h"
#include "tax/TaxPassError.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

// Found by the test framework through the type's namespace.
void PrintTo(const TKanpuPlacement &p, std::ostream *os)
{
    // Indexed by the numeric value of the block, so the names must stand in the order of the
    // enumerators; a new block needs its name here too.
    static const char *names[] = {"None", "PL", "Sisan", "Jigyo", "Fudosan"};
    *os << names[p.block] << " " << p.row << (p.asset ? " asset" : "");
}

namespace {

using B = TKanpuPlacement;

// One lookup: the data type, code type and group passed to GetKanpuPlacement, the group code
// layout to set beforehand, and the cell it must answer.
struct PlacementCase {
    int dataType;
    int codeType;
    bool medicalLayout;
    const char *group;
    TKanpuPlacement expected;
};

class KanpuPlacementTest : public ::testing::TestWithParam<PlacementCase> {
protected:
    // The layout is process-wide, so a medical case would otherwise change the group ranges seen
    // by the tests after it.
    void TearDown() override { SetKGroupCodeTable(false); }
};

TEST_P(KanpuPlacementTest, GroupGoesToItsBlockAndRow)
{
    const PlacementCase &c = GetParam();
    // The layout has to be chosen before the lookup, because the answer depends on it: data type 3
    // gets no cell for group 6120 in the standard layout but PL row 2 for 6110 in the medical one.
    SetKGroupCodeTable(c.medicalLayout);
    EXPECT_EQ(GetKanpuPlacement(c.dataType, c.codeType, QString::fromLatin1(c.group)), c.expected)
        << "data type " << c.dataType << " code type " << c.codeType << " group " << c.group;
}

// A default-constructed placement stands for a group that has no cell in the statement.
const TKanpuPlacement kNone;
// Keeps the table below short; the asset flag is given only for the fixed-asset rows and is false
// otherwise.
TKanpuPlacement at(TKanpuPlacement::Block b, int row, bool asset = false)
{
    return TKanpuPlacement{b, row, asset};
}

// The groups are mostly picked at the edges of a range, where a wrong bound shows. For a
// corporation 1680 still belongs to Sisan row 1, 1690 belongs nowhere, and 1800 starts row 2. In
// the medical layout 7205 is outside and 7210 inside, while the standard layout already accepts
// 7205 for a corporation.
INSTANTIATE_TEST_SUITE_P(
    Groups, KanpuPlacementTest,
    ::testing::Values(
        // Corporation, standard layout.
        PlacementCase{1, 1, false, "1400", at(B::Sisan, 1, true)}, PlacementCase{1, 1, false, "1680", at(B::Sisan, 1, true)},
        PlacementCase{1, 1, false, "1690", kNone}, PlacementCase{1, 1, false, "1800", at(B::Sisan, 2, true)},
        PlacementCase{1, 1, false, "1880", at(B::Sisan, 2, true)}, PlacementCase{1, 1, false, "5100", kNone},
        PlacementCase{1, 1, false, "5210", at(B::PL, 1)}, PlacementCase{1, 1, false, "5300", kNone},
        PlacementCase{1, 1, false, "5400", at(B::PL, 1)}, PlacementCase{1, 1, false, "5510", kNone},
        PlacementCase{1, 1, false, "5530", kNone}, PlacementCase{1, 1, false, "5810", kNone},
        PlacementCase{1, 1, false, "5820", kNone}, PlacementCase{1, 1, false, "5880", at(B::PL, 1)},
        PlacementCase{1, 1, false, "6100", at(B::PL, 2)}, PlacementCase{1, 1, false, "6180", at(B::PL, 2)},
        PlacementCase{1, 1, false, "6190", kNone}, PlacementCase{1, 1, false, "7205", at(B::PL, 3)},
        PlacementCase{1, 1, false, "7280", at(B::PL, 3)}, PlacementCase{1, 1, false, "8200", at(B::PL, 4)},
        PlacementCase{1, 1, false, "4110", kNone},
        // A corporation keeps its expense range in the medical layout.
        PlacementCase{1, 1, true, "6120", at(B::PL, 2)},
        // Medical corporation: its expense range exists only in its own layout.
        PlacementCase{3, 1, false, "6120", kNone}, PlacementCase{3, 1, true, "6110", at(B::PL, 2)},
        PlacementCase{3, 1, true, "6880", at(B::PL, 2)}, PlacementCase{3, 1, true, "6100", kNone},
        PlacementCase{3, 1, true, "7205", kNone}, PlacementCase{3, 1, true, "7210", at(B::PL, 3)},
        PlacementCase{3, 1, true, "8205", kNone}, PlacementCase{3, 1, true, "8210", at(B::PL, 4)},
        // Individuals by code type.
        PlacementCase{2, 1, false, "1430", at(B::Jigyo, 3, true)}, PlacementCase{2, 1, false, "5210", at(B::Jigyo, 1)},
        PlacementCase{2, 1, false, "5300", kNone}, PlacementCase{2, 1, false, "6120", at(B::Jigyo, 2)},
        PlacementCase{2, 1, false, "1800", kNone}, PlacementCase{2, 1, false, "7210", kNone},
        PlacementCase{2, 3, false, "5210", at(B::Jigyo, 1)}, PlacementCase{2, 2, false, "1430", at(B::Fudosan, 2, true)},
        PlacementCase{2, 2, false, "6120", at(B::Fudosan, 1)}, PlacementCase{2, 2, false, "5210", kNone},
        PlacementCase{2, 4, false, "1430", at(B::Jigyo, 3, true)}, PlacementCase{2, 4, false, "6120", at(B::Jigyo, 2)},
        PlacementCase{2, 4, false, "5210", kNone}, PlacementCase{2, 5, false, "6120", kNone},
        // Other data types have no statement.
        PlacementCase{4, 1, false, "6120", kNone}));

// ------------------------------------------------------------ posting

struct Posted {
    // A cell that the line must change, with the signed amount it holds afterwards; cells that are
    // not listed must stay as they were in a new context.
    TKanpuPlacement::Block block;
    int row;
    int column;
    Currency amount;
};

// The defaults describe a plain debit of a corporation's expense: group 6120, tax code 511, net
// 1,000 and tax 100 under the general method. A case sets only the fields it is about, so changing
// a default here changes the meaning of many cases. In taishaku 1 is the debit and 2 the credit.
struct PostingCase {
    const char *name;
    int dataType = 1;
    int codeType = 1;
    int syukeiZeiKbn = 0;
    int kaze = 0;
    int counterIsTaxAccount = 0;
    int taishaku = 1;
    const char *group = "6120";
    int kdac = 4;
    int taxCode = 511;
    Currency nuk = yen(1000);
    Currency zei = yen(100);
    int linkKbn = 0;
    std::vector<Posted> expected;
};

class KanpuPostingTest : public ::testing::TestWithParam<PostingCase> {};

TEST_P(KanpuPostingTest, LinePostsToItsColumns)
{
    const PostingCase &c = GetParam();
    SetKGroupCodeTable(false);
    TACCINF acc = SeedCompany();
    // The types are set before the context is constructed from acc; they decide which record and
    // block the line goes to.
    acc.DATATYPE = c.dataType;
    acc.CODETYPE = c.codeType;
    TTaxRunContext ctx(acc);
    ctx.TaxPar.KAZE = c.kaze;
    // Both records get the setting, so a case need not say which of them its data type uses.
    ctx.KanpuMeisai_Hojin.SyukeiZeiKbn = c.syukeiZeiKbn;
    ctx.KanpuMeisai_Kojin.SyukeiZeiKbn = c.syukeiZeiKbn;

    // The fixed 10 is the tax rate of the line; net and tax arrive as separate amounts, and the
    // posting decides whether to add them.
    AddKanpuMeisai(ctx, c.counterIsTaxAccount, c.taishaku, QString::fromLatin1(c.group), c.kdac, c.taxCode, yen(10),
                   c.nuk, c.zei, c.linkKbn);

    // The expected state starts from a second context of the same company with the same tax
    // setting, so the only differences left are the cells written below.
    TTaxRunContext expected(acc);
    expected.KanpuMeisai_Hojin.SyukeiZeiKbn = c.syukeiZeiKbn;
    expected.KanpuMeisai_Kojin.SyukeiZeiKbn = c.syukeiZeiKbn;
    // Amounts are assigned, not added: two entries for one cell would not sum up, so a case lists
    // the final amount of a cell once.
    for (const Posted &p : c.expected) {
        switch (p.block) {
        case B::PL: expected.KanpuMeisai_Hojin.SiireMeisaiPL[p.row][p.column] = p.amount; break;
        case B::Sisan: expected.KanpuMeisai_Hojin.SiireMeisaiSisan[p.row][p.column] = p.amount; break;
        case B::Jigyo: expected.KanpuMeisai_Kojin.SiireMeisaiJigyo[p.row][p.column] = p.amount; break;
        case B::Fudosan: expected.KanpuMeisai_Kojin.SiireMeisaiFudosan[p.row][p.column] = p.amount; break;
        case B::None: break;
        }
    }
    // Comparing both records catches a line posted to the wrong one as well as a wrong amount.
    EXPECT_TRUE(ctx.KanpuMeisai_Hojin == expected.KanpuMeisai_Hojin);
    EXPECT_TRUE(ctx.KanpuMeisai_Kojin == expected.KanpuMeisai_Kojin);
    // Repeats the PL block cell by cell only to name the row and column that differ, which the
    // comparison of whole records cannot do.
    for (int row = 1; row <= 5; ++row)
        for (int col = 1; col <= 4; ++col)
            EXPECT_EQ(ctx.KanpuMeisai_Hojin.SiireMeisaiPL[row][col], expected.KanpuMeisai_Hojin.SiireMeisaiPL[row][col])
                << "PL " << row << "/" << col;
}

// Takes the two things that a case must state, its name and its cells, and leaves the other fields
// at their defaults for the caller to change.
PostingCase posting(const char *name, std::vector<Posted> expected)
{
    PostingCase c;
    c.name = name;
    c.expected = std::move(expected);
    return c;
}

// Builds the cases one after another; the braces let each of them use the name c for its own copy,
// which is changed before it is stored.
std::vector<PostingCase> postingCases()
{
    std::vector<PostingCase> v;
    // With tax included, the cell takes net plus tax: 1,000 + 100 = 1,100 in column 1.
    v.push_back(posting("DebitExpenseAddsGross", {{B::PL, 2, 1, yen(1100)}}));
    {
        auto c = posting("CreditExpenseSubtracts", {{B::PL, 2, 1, yen(-1100)}});
        c.taishaku = 2;
        v.push_back(c);
    }
    {
        // With SyukeiZeiKbn 1 the tax of 100 is not added, so column 1 takes the net 1,000 alone.
        auto c = posting("TaxExcludedAddsNet", {{B::PL, 2, 1, yen(1000)}});
        c.syukeiZeiKbn = 1;
        v.push_back(c);
    }
    {
        // Link kind 9 marks the closing entry; it is dropped only together with tax-excluded sums,
        // as the next case shows by posting the same kind in full.
        auto c = posting("TaxExcludedClosingEntryIsLeftOut", {});
        c.syukeiZeiKbn = 1;
        c.linkKbn = 9;
        v.push_back(c);
    }
    {
        auto c = posting("ClosingKindCountsWhenTaxIncluded", {{B::PL, 2, 1, yen(1100)}});
        c.linkKbn = 9;
        v.push_back(c);
    }
    {
        // Group 1430 is a fixed asset. Its credit posts nothing unless the other side of the line
        // is a tax account; the next case differs only in that flag and posts -1,100.
        auto c = posting("CreditOnFixedAssetWithoutTaxAccountIsLeftOut", {});
        c.taishaku = 2;
        c.group = "1430";
        c.kdac = 1;
        v.push_back(c);
    }
    {
        auto c = posting("CreditOnFixedAssetAgainstTaxAccount", {{B::Sisan, 1, 1, yen(-1100)}});
        c.taishaku = 2;
        c.group = "1430";
        c.kdac = 1;
        c.counterIsTaxAccount = 1;
        v.push_back(c);
    }
    {
        // Code 810 puts the amount in column 1 and again in column 2, the part that is not
        // taxable. The tax is zero, so both hold the net 5,000.
        auto c = posting("OutOfScopeDebitAlsoNotTaxable", {{B::PL, 2, 1, yen(5000)}, {B::PL, 2, 2, yen(5000)}});
        c.taxCode = 810;
        c.nuk = yen(5000);
        c.zei = yen(0);
        v.push_back(c);
    }
    {
        // The same line against a tax account keeps column 1 but stays out of column 2.
        auto c = posting("OutOfScopeAgainstTaxAccountOnlyBookAmount", {{B::PL, 2, 1, yen(5000)}});
        c.taxCode = 810;
        c.nuk = yen(5000);
        c.zei = yen(0);
        c.counterIsTaxAccount = 1;
        v.push_back(c);
    }
    {
        // A credit takes the amount back from both columns, so a debit and a credit of 3,000 under
        // code 540 would cancel out in each.
        auto c = posting("NonTaxableCreditOnExpense", {{B::PL, 2, 1, yen(-3000)}, {B::PL, 2, 2, yen(-3000)}});
        c.taishaku = 2;
        c.taxCode = 540;
        c.nuk = yen(3000);
        c.zei = yen(0);
        v.push_back(c);
    }
    {
        // The rule for credits on fixed assets comes before the tax code: without a tax account
        // opposite, neither column 1 nor column 2 changes.
        auto c = posting("NonTaxableCreditOnAssetIsLeftOut", {});
        c.taishaku = 2;
        c.group = "1430";
        c.kdac = 1;
        c.taxCode = 540;
        v.push_back(c);
    }
    {
        // Under the general method, KAZE 0, a specific purchase is posted to column 3 as well as
        // column 1, with the tax-included 1,100 in both.
        auto c = posting("SpecificPurchaseUnderGeneralMethod", {{B::PL, 2, 1, yen(1100)}, {B::PL, 2, 3, yen(1100)}});
        c.taxCode = 551;
        v.push_back(c);
    }
    {
        auto c = posting("SpecificPurchaseUnderSimplifiedMethod", {{B::PL, 2, 1, yen(1100)}});
        // With KAZE 1 nothing goes to column 3, and the line is posted as an ordinary purchase.
        c.taxCode = 583;
        c.kaze = 1;
        v.push_back(c);
    }
    {
        // The tax account opposite lets the asset credit into column 1 as -1,100, but column 3
        // takes no credit of an asset.
        auto c = posting("SpecificPurchaseCreditOnAssetNotInColumn3", {{B::Sisan, 1, 1, yen(-1100)}});
        c.taxCode = 552;
        c.taishaku = 2;
        c.group = "1430";
        c.kdac = 1;
        c.counterIsTaxAccount = 1;
        v.push_back(c);
    }
    // Account kinds 0 and 5 lie on either side of the kinds that are posted here. Code 810 would
    // fill two columns for kind 4, so an empty result shows that the kind is checked for both.
    for (int kdac : {0, 5}) {
        auto c = posting(kdac == 0 ? "AccountKindZeroPostsNothing" : "AccountKindFivePostsNothing", {});
        c.kdac = kdac;
        c.taxCode = 810;
        v.push_back(c);
    }
    {
        // Code type 1 sends an individual's purchase group 5210 to Jigyo row 1, as in the
        // placement table above.
        auto c = posting("IndividualPurchase", {{B::Jigyo, 1, 1, yen(1100)}});
        c.dataType = 2;
        c.group = "5210";
        v.push_back(c);
    }
    {
        // The default group 6120 moves to the real-estate block through code type 2 alone.
        auto c = posting("IndividualRealEstateExpense", {{B::Fudosan, 1, 1, yen(1100)}});
        c.dataType = 2;
        c.codeType = 2;
        v.push_back(c);
    }
    {
        auto c = posting("OtherDataTypeFillsNeither", {});
        c.dataType = 4;
        v.push_back(c);
    }
    return v;
}

// The framework builds the test names from these strings, so they must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Lines, KanpuPostingTest, ::testing::ValuesIn(postingCases()),
                         [](const ::testing::TestParamInfo<PostingCase> &info) { return std::string(info.param.name); });

// A cell the line would carry past the currency range stops the pass as the
// aggregation's other overflows do, naming the code and rate, and the row
// keeps what it held; net plus tax is summed exactly, so a line that posts
// nowhere, or whose sum lands back in the range, goes through.
TEST(KanpuPostingOverflowTest, ACellPastTheRangeStopsThePassNamingTheCode)
{
    SetKGroupCodeTable(false);
    // The raw limits of the 64-bit value behind Currency; a raw step is the smallest fraction, far
    // less than one yen.
    const Currency max = Currency::fromRaw(std::numeric_limits<std::int64_t>::max());
    const Currency min = Currency::fromRaw(std::numeric_limits<std::int64_t>::min());
    struct Case {
        const char *name;
        int taishaku;
        const char *group;
        int taxCode;
        Currency nuk;
        Currency zei;
        Currency before;   // PL row 2, column 1
        const char *names; // nullptr: posted
        Currency after;
    };
    // In the third case, max plus one raw step is 2^63, which does not fit by itself, but its
    // negative, -2^63, is exactly min and is posted. In the second, max - 4 yen plus 5 yen passes
    // the top by one yen. Group 4110 of the last case has no cell, so its sum is never stored.
    const Case cases[] = {
        {"NetPlusTaxPastTheTop", 1, "6120", 511, max, yen(1), Currency(), "消費税コード511（税率8%）", Currency()},
        // Column 2 alone would fit: nothing of the line is posted.
        {"OntoAFullCell", 1, "6120", 540, yen(5), Currency(), max - yen(4), "消費税コード540（税率8%）", max - yen(4)},
        {"CreditOfNetPlusTaxDownToTheBottom", 2, "6120", 511, max, Currency::fromRaw(1), Currency(), nullptr, min},
        {"PostsNowhere", 1, "4110", 511, max, yen(1), Currency(), nullptr, Currency()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TACCINF acc = SeedCompany();
        TTaxRunContext ctx(acc);
        ctx.KanpuMeisai_Hojin.SiireMeisaiPL[2][1] = c.before;
        // Copied after the starting amount is set, so the expected record differs from the real
        // one in the single cell written next.
        TKanpuMeisai_Hojin expected = ctx.KanpuMeisai_Hojin;
        expected.SiireMeisaiPL[2][1] = c.after;
        try {
            // The rate 8 is passed here because the error message has to repeat it beside the tax
            // code.
            AddKanpuMeisai(ctx, 0, c.taishaku, QString::fromLatin1(c.group), 4, c.taxCode, yen(8), c.nuk, c.zei, 0);
            // Reached only when nothing was thrown, which is right just for the cases without a
            // text to look for.
            EXPECT_EQ(c.names, nullptr) << "the sum past the range was posted";
        } catch (const ETaxPassError &e) {
            // An error in a case that should have been posted ends the test and shows the message.
            ASSERT_NE(c.names, nullptr) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("消費税の集計処理に失敗しました。\r")))
                << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.names))) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QStringLiteral("[詳細情報]"))) << e.Message().toStdString();
            // The error names the aggregation pass as its context, even though the posting is
            // called directly here.
            EXPECT_EQ(e.Context(), QStringLiteral("ReadSiwakeSyuukei"));
        }
        // The whole record is compared because a line refused in column 1 must not have reached
        // column 2 either; the next check prints the cell itself.
        EXPECT_TRUE(ctx.KanpuMeisai_Hojin == expected);
        EXPECT_EQ(ctx.KanpuMeisai_Hojin.SiireMeisaiPL[2][1], c.after);
    }
}

// ------------------------------------------------------------ the finish

class KanpuFinishTest : public ::testing::Test {
protected:
    // Prepares journal sums whose digits show the rounding: 999 yen becomes 0 thousand and
    // 2,000,999 becomes 2,000. One test calls this again to start from fresh sums.
    void SetUp() override
    {
        acc = SeedCompany();
        ctx = std::make_unique<TTaxRunContext>(acc);
        // Form kind 7 makes the finish take the taxable-sales ratio from Fuhyou2_R011001, the
        // table that ratio() writes; kind 3 reads another one.
        ctx->TaxPar.SinkokuYousikiKbn = 7;
        TKanpuMeisai_Hojin &h = ctx->KanpuMeisai_Hojin;
        h.SiireMeisaiPL[1][1] = yen(1234567);
        h.SiireMeisaiPL[2][1] = dec("1234999.9999");
        h.SiireMeisaiPL[2][2] = yen(100000);
        h.SiireMeisaiPL[2][3] = yen(50500);
        h.SiireMeisaiPL[3][1] = yen(999);
        h.SiireMeisaiSisan[1][1] = yen(2000999);
        h.SiireMeisaiSisan[1][3] = yen(7000);
        // A leftover tax amount that the finish has to clear.
        h.SiireMeisaiZeigaku = yen(77);
        // What a previous finish may have left in the total row.
        h.SiireMeisaiPL[5][1] = yen(42);
        h.SiireMeisaiPL[1][4] = yen(13);
    }
    // Sets the ratio in element -1, the one the finish reads for the current form.
    void ratio(const char *percent) { ctx->Fuhyou2_R011001[-1]._KazeiUriageWariai = dec(percent); }

    TACCINF acc;
    std::unique_ptr<TTaxRunContext> ctx;
};

// The finish first folds column 3 into column 2, then drops the fractions of a thousand, and takes
// column 4 as column 1 less column 2. Working on rounded figures keeps the printed rows
// consistent: 1,235 - 150 = 1,085.
TEST_F(KanpuFinishTest, CorporationAtNinetyFivePercentFoldsColumn3AndCountsInThousands)
{
    ratio("95.0");
    KeisanKanpuSiireMeisai(*ctx);
    const TKanpuMeisai_Hojin &h = ctx->KanpuMeisai_Hojin;
    EXPECT_EQ(h.SiireMeisaiPL[1][1], yen(1234));
    // Row 1 has nothing in column 2, so column 4 equals column 1 and the old 13 is overwritten.
    EXPECT_EQ(h.SiireMeisaiPL[1][4], yen(1234));
    // 1,234,999.9999 / 1000 is held as 1235.0000 before the fraction is dropped.
    EXPECT_EQ(h.SiireMeisaiPL[2][1], yen(1235));
    EXPECT_EQ(h.SiireMeisaiPL[2][2], yen(150)); // (100,000 + 50,500) / 1000
    EXPECT_EQ(h.SiireMeisaiPL[2][3], yen(50500)); // column 3 stays in yen
    EXPECT_EQ(h.SiireMeisaiPL[2][4], yen(1085));
    EXPECT_EQ(h.SiireMeisaiPL[3][1], yen(0));
    // The total row is summed anew from the rounded rows, 1,234 + 1,235 = 2,469; the 42 left there
    // does not count.
    EXPECT_EQ(h.SiireMeisaiPL[5][1], yen(1234 + 1235));
    EXPECT_EQ(h.SiireMeisaiPL[5][2], yen(150));
    EXPECT_EQ(h.SiireMeisaiPL[5][4], yen(1234 + 1085));
    // Column 3 keeps yen while the others are in thousands, so it gets no total.
    EXPECT_EQ(h.SiireMeisaiPL[5][3], yen(0));
    EXPECT_EQ(h.SiireMeisaiSisan[1][1], yen(2000));
    // Fixed assets follow the same steps: 7,000 of column 3 folds into an empty column 2 as 7, and
    // 2,000 - 7 = 1,993, which row 4 repeats as the total.
    EXPECT_EQ(h.SiireMeisaiSisan[1][2], yen(7));
    EXPECT_EQ(h.SiireMeisaiSisan[1][4], yen(1993));
    EXPECT_EQ(h.SiireMeisaiSisan[4][4], yen(1993));
    EXPECT_EQ(h.SiireMeisaiZeigaku, Currency());
}

TEST_F(KanpuFinishTest, FoldOnlyFromNinetyFivePercentUnderTheGeneralMethod)
{
    struct Case {
        const char *ratio;
        int kaze;
        Currency column2;
    };
    for (const Case &c : {Case{"95.0", 0, yen(150)}, Case{"94.9", 0, yen(100)}, Case{"100.0", 0, yen(150)},
                          Case{"95.0", 1, yen(100)}}) {
        // The finish rewrites the sums in place, so a second run on the same context would divide
        // by 1000 twice; each case therefore starts from new ones.
        SetUp();
        ratio(c.ratio);
        ctx->TaxPar.KAZE = c.kaze;
        KeisanKanpuSiireMeisai(*ctx);
        EXPECT_EQ(ctx->KanpuMeisai_Hojin.SiireMeisaiPL[2][2], c.column2) << c.ratio << " method " << c.kaze;
    }
}

TEST_F(KanpuFinishTest, OlderFormsTakeTheirOwnRatio)
{
    ctx->TaxPar.SinkokuYousikiKbn = 3;
    ctx->Fuhyou2_H260401[-1]._KazeiUriageWariai = dec("96.0");
    ratio("50.0");
    KeisanKanpuSiireMeisai(*ctx);
    EXPECT_EQ(ctx->KanpuMeisai_Hojin.SiireMeisaiPL[2][2], yen(150));
}

// With this mark the finish changes nothing, although a ratio of 99.0 would otherwise fold column
// 3; even the leftover total and tax amount stay.
TEST_F(KanpuFinishTest, HandWrittenDeclarationKeepsTheJournalSums)
{
    ratio("99.0");
    ctx->TaxPar.ST = QStringLiteral("手書");
    const TKanpuMeisai_Hojin before = ctx->KanpuMeisai_Hojin;
    KeisanKanpuSiireMeisai(*ctx);
    EXPECT_TRUE(ctx->KanpuMeisai_Hojin == before);
}

TEST_F(KanpuFinishTest, IndividualStaysInYenWithTotals)
{
    // The data type has to change before the context is rebuilt, and k may be bound only
    // afterwards, since the old context is destroyed. The form kind set in SetUp is gone with it.
    acc.DATATYPE = 2;
    ctx = std::make_unique<TTaxRunContext>(acc);
    TKanpuMeisai_Kojin &k = ctx->KanpuMeisai_Kojin;
    k.SiireMeisaiJigyo[1][1] = yen(300000);
    k.SiireMeisaiJigyo[2][1] = yen(200000);
    k.SiireMeisaiJigyo[2][2] = yen(50000);
    k.SiireMeisaiJigyo[2][3] = yen(10000);
    k.SiireMeisaiFudosan[1][1] = yen(80000);
    k.SiireMeisaiOther[3][1] = yen(7000);
    k.SiireMeisaiZeigaku = yen(5);
    ratio("95.0");
    KeisanKanpuSiireMeisai(*ctx);
    // The fold works as for a corporation, 50,000 + 10,000, but nothing is divided by 1000; column
    // 4 is then 200,000 - 60,000 = 140,000.
    EXPECT_EQ(k.SiireMeisaiJigyo[2][2], yen(60000));
    EXPECT_EQ(k.SiireMeisaiJigyo[2][4], yen(140000));
    EXPECT_EQ(k.SiireMeisaiJigyo[4][1], yen(500000));
    // Row 4 totals the business rows: 300,000 + 140,000. Real estate keeps its total in row 3
    // instead, having one row less.
    EXPECT_EQ(k.SiireMeisaiJigyo[4][4], yen(440000));
    EXPECT_EQ(k.SiireMeisaiFudosan[3][4], yen(80000));
    EXPECT_EQ(k.SiireMeisaiOther[4][4], yen(7000));
    // The grand total adds the column 4 totals of the three blocks: 440,000 + 80,000 + 7,000 =
    // 527,000.
    EXPECT_EQ(k.SiireMeisaiGokei, yen(527000));
    EXPECT_EQ(k.SiireMeisaiZeigaku, Currency());
    // The corporation's record is not an individual's business.
    EXPECT_EQ(ctx->KanpuMeisai_Hojin.SiireMeisaiPL[5][1], Currency());
}

// ------------------------------------------------------------ stored data

class KanpuSinkokuReadTest : public TaxDataSetTest {
protected:
    // Stores one transaction line. REC selects the section, 10 to 40 in the tests, and ROWNO its
    // order there. The amount is the row number times 1,000, so a line read into the wrong place
    // is recognised by its amount.
    void torihiki(int rec, int rowNo, const QString &simei, const QString &toroku = QStringLiteral("T123"))
    {
        exec(QStringLiteral("INSERT INTO KANPU_SINKOKU_TORIHIKI (REC, ROWNO, SYURUI, KEIZOKU, HIZUKE, KINGAKU, "
                            "SIMEI, JYUSYO, SHOHIN, ZEIKAN, TOROKUNO) VALUES (:REC, :ROWNO, '建物', 1, "
                            "'2024-06-01', :KINGAKU, :SIMEI, '東京都', '機械', '東京税関', :TOROKUNO)"),
             [&](fb::Query &q) {
                 q.paramByName(QStringLiteral("REC")).setInt(rec);
                 q.paramByName(QStringLiteral("ROWNO")).setInt(rowNo);
                 q.paramByName(QStringLiteral("KINGAKU")).setCurrency(yen(rowNo * 1000));
                 q.paramByName(QStringLiteral("SIMEI")).setString(simei);
                 q.paramByName(QStringLiteral("TOROKUNO")).setString(toroku);
             });
    }
    // Stores one corrected purchase row; the three amounts are read into columns 1, 2 and 4 in
    // this order. There is none for column 3.
    void siirekin(int rec, int rowNo, std::int64_t kessan, std::int64_t notKazei, std::int64_t kazei)
    {
        exec(QStringLiteral("INSERT INTO KANPU_SINKOKU_SIIREKIN (REC, ROWNO, KESSANKIN, NOTKAZEISIIREKIN, "
                            "KAZEISIIREKIN) VALUES (:REC, :ROWNO, :A, :B, :C)"),
             [&](fb::Query &q) {
                 q.paramByName(QStringLiteral("REC")).setInt(rec);
                 q.paramByName(QStringLiteral("ROWNO")).setInt(rowNo);
                 q.paramByName(QStringLiteral("A")).setCurrency(yen(kessan));
                 q.paramByName(QStringLiteral("B")).setCurrency(yen(notKazei));
                 q.paramByName(QStringLiteral("C")).setCurrency(yen(kazei));
             });
    }
    // Stores the single head record, with fields of both kinds of taxpayer, so that a test can
    // check which of them its data type reads.
    void head()
    {
        exec(QStringLiteral(
            "INSERT INTO KANPU_SINKOKU (REC, ZEIKBN, KANPURIYUU01, KANPURIYUU02, KANPURIYUUOTHER, "
            "KANPURIYUUOTHERTEXT01, YUSYUTU_KINYUKIKAN, YUSYUTU_KINYUKIKANKBN, YUSYUTU_KINYUKOZANO, "
            "YUSYUTU_TUKANSIMEI, SIIREKIN_ZEIGAKU, SIIREKIN_OTHERSYOTOKU_NAME, TOKUSYUJIJYO_NEN, "
            "TOKUSYUJIJYOTEXT03) VALUES (1, 1, 0, 1, 1, '設備投資', 'デモ銀行', 2, '1234567', '通関業者', "
            "123456, '雑所得', 6, '特殊事情')"));
    }
};

TEST_F(KanpuSinkokuReadTest, CorporationTakesTenLinesPerSectionAndSkipsTheRest)
{
    head();
    // One line more than a section holds; the eleventh has to be passed over without disturbing
    // the sections that follow.
    for (int i = 1; i <= 11; ++i)
        torihiki(10, i, QStringLiteral("譲渡先%1").arg(i));
    torihiki(20, 1, QStringLiteral("輸出先1"));
    torihiki(20, 2, QStringLiteral("輸出先2"));
    torihiki(30, 1, QStringLiteral("棚卸1"), QStringLiteral("T300"));
    torihiki(40, 7, QStringLiteral("固定1"), QStringLiteral("T400"));
    // Section 50 belongs to none of the lists and must not stop the reading.
    torihiki(50, 1, QStringLiteral("不明"));
    TTaxRunContext ctx(acc);
    ReadKanpuSinkoku(ctx, *DM);
    const TKanpuMeisai_Hojin &h = ctx.KanpuMeisai_Hojin;
    EXPECT_EQ(h.ZeiKbn, 1);
    EXPECT_EQ(h.KanpuRiyuu01, 0);
    EXPECT_EQ(h.KanpuRiyuu02, 1);
    EXPECT_EQ(h.KanpuRiyuuOtherText[1], QStringLiteral("設備投資"));
    EXPECT_EQ(h.YusyutuKinyuKikan, QStringLiteral("デモ銀行"));
    EXPECT_EQ(h.YusyutuKinyuKikanKbn, 2);
    EXPECT_EQ(h.YusyutuKinyuKozaNo, QStringLiteral("1234567"));
    EXPECT_EQ(h.SiireMeisaiZeigaku, yen(123456));
    EXPECT_EQ(h.TokusyuJijyoText[3], QStringLiteral("特殊事情"));

    EXPECT_EQ(h.KazeiSisanMeisai[1].Simei, QStringLiteral("譲渡先1"));
    EXPECT_EQ(h.KazeiSisanMeisai[10].Simei, QStringLiteral("譲渡先10"));
    // Row 10 was stored with 10 x 1,000, so element 10 holds that very line.
    EXPECT_EQ(h.KazeiSisanMeisai[10].Kingaku, yen(10000));
    EXPECT_EQ(h.KazeiSisanMeisai[10].Hizuke, ymd(2024, 6, 1));
    // Asset transfers never carry a registration number.
    EXPECT_EQ(h.KazeiSisanMeisai[1].TorokuNo, QString());
    EXPECT_EQ(h.YusyutuMeisai[1].Simei, QStringLiteral("輸出先1"));
    EXPECT_EQ(h.YusyutuMeisai[2].Zeikan, QStringLiteral("東京税関"));
    // Only two lines were stored for this section, and the elements after them stay empty.
    EXPECT_EQ(h.YusyutuMeisai[3].Simei, QString());
    EXPECT_EQ(h.TanaSisanMeisai[1].TorokuNo, QStringLiteral("T300"));
    // Row numbers only order the lines: the first line fills element 1.
    EXPECT_EQ(h.KoteiSisanMeisai[1].Simei, QStringLiteral("固定1"));
    EXPECT_EQ(h.KoteiSisanMeisai[1].TorokuNo, QStringLiteral("T400"));
    // The individual's record is left alone.
    EXPECT_EQ(ctx.KanpuMeisai_Kojin.ZeiKbn, 0);
}

TEST_F(KanpuSinkokuReadTest, IndividualTakesFiveLinesAndItsOwnFields)
{
    // Set before the context is built, so that the reader fills the individual's record instead of
    // the corporation's.
    acc.DATATYPE = 2;
    head();
    // An individual's section ends at five lines; the sixth is there to be skipped.
    for (int i = 1; i <= 6; ++i)
        torihiki(30, i, QStringLiteral("棚卸%1").arg(i));
    TTaxRunContext ctx(acc);
    ReadKanpuSinkoku(ctx, *DM);
    const TKanpuMeisai_Kojin &k = ctx.KanpuMeisai_Kojin;
    EXPECT_EQ(k.TanaSisanMeisai[5].Simei, QStringLiteral("棚卸5"));
    // This name and the year below come from the same head record the corporation test stores.
    EXPECT_EQ(k.SiireMeisaiOtherName, QStringLiteral("雑所得"));
    EXPECT_EQ(k.TokusyuJijyo_ee, 6);
    EXPECT_EQ(ctx.KanpuMeisai_Hojin.ZeiKbn, 0);
}

TEST_F(KanpuSinkokuReadTest, CorrectedPurchasesFillRowsAndTotalsWithinLimits)
{
    // Row i holds i x 1,000, i x 100 and i x 900, so the row number can be read from the amounts.
    // The corporation's PL block takes four rows, and the fifth stored one must not overwrite the
    // total in row 5.
    for (int i = 1; i <= 5; ++i)
        siirekin(10, i, i * 1000, i * 100, i * 900);
    siirekin(20, 1, 50000, 0, 50000);
    siirekin(20, 2, 7000, 7000, 0);
    siirekin(30, 1, 999, 9, 990);
    TTaxRunContext ctx(acc);
    ReadKanpuSinkoku(ctx, *DM);
    const TKanpuMeisai_Hojin &h = ctx.KanpuMeisai_Hojin;
    EXPECT_EQ(h.SiireMeisaiPL_Syusei[4][1], yen(4000));
    EXPECT_EQ(h.SiireMeisaiPL_Syusei[4][2], yen(400));
    EXPECT_EQ(h.SiireMeisaiPL_Syusei[4][4], yen(3600));
    EXPECT_EQ(h.SiireMeisaiPL_Syusei[4][3], Currency());
    // Row 5 is the total of rows 1..4; the fifth stored row does not fit.
    EXPECT_EQ(h.SiireMeisaiPL_Syusei[5][1], yen(10000));
    EXPECT_EQ(h.SiireMeisaiPL_Syusei[5][2], yen(1000));
    EXPECT_EQ(h.SiireMeisaiPL_Syusei[5][4], yen(9000));
    EXPECT_EQ(h.SiireMeisaiSisan_Syusei[2][1], yen(7000));
    // Row 4 totals the asset rows, 50,000 + 7,000; the row of section 30 adds nothing to it.
    EXPECT_EQ(h.SiireMeisaiSisan_Syusei[4][1], yen(57000));
    EXPECT_EQ(h.SiireMeisaiSisan_Syusei[4][4], yen(50000));
}

TEST_F(KanpuSinkokuReadTest, IndividualCorrectedTotalSumsTheThreeBlocks)
{
    acc.DATATYPE = 2;
    // One row too many for the business block, which takes three: 3 x 900 = 2,700. The real-estate
    // block below takes two of its three rows, 2 x 5,000 = 10,000.
    for (int i = 1; i <= 4; ++i)
        siirekin(10, i, 1000, 100, 900);
    siirekin(20, 1, 5000, 0, 5000);
    siirekin(20, 2, 5000, 0, 5000);
    siirekin(20, 3, 5000, 0, 5000);
    siirekin(30, 1, 300, 0, 300);
    TTaxRunContext ctx(acc);
    ReadKanpuSinkoku(ctx, *DM);
    const TKanpuMeisai_Kojin &k = ctx.KanpuMeisai_Kojin;
    EXPECT_EQ(k.SiireMeisaiJigyo_Syusei[4][4], yen(2700));
    EXPECT_EQ(k.SiireMeisaiFudosan_Syusei[3][4], yen(10000));
    EXPECT_EQ(k.SiireMeisaiOther_Syusei[4][4], yen(300));
    // The sum of the three totals above: 2,700 + 10,000 + 300 = 13,000.
    EXPECT_EQ(k.SiireMeisaiGokei_Syusei, yen(13000));
}

// The reader ends a transaction that it started itself, but leaves one that was already running to
// its caller, who may have more to do in it.
TEST_F(KanpuSinkokuReadTest, StartsTheSecondTransactionOnlyWhenIdle)
{
    TTaxRunContext ctx(acc);
    ReadKanpuSinkoku(ctx, *DM);
    EXPECT_FALSE(DM->IBTransactionDATSS.inTransaction());
    DM->IBTransactionDATSS.start();
    ReadKanpuSinkoku(ctx, *DM);
    EXPECT_TRUE(DM->IBTransactionDATSS.inTransaction());
    // The test started this transaction, so it also has to end it.
    DM->IBTransactionDATSS.commit();
}

} // namespace
