// The consumption-tax breakdown tables: which aggregates of which tax codes
// land in which item, by the computation settings and the business type.
// Every case checks the whole table, so an amount in a wrong item, a wrong
// rate block or a wrong field fails as well as a missing one.
#include "export/SyohizeiUtiwake.h"
#include "tax/ZeiCodeRow.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace {

// Takes a double so that the tables below can use part-yen literals such as 2.5 or -0.08. Inputs
// and expected values both go through this conversion, and the comparisons are then made between
// Currency values, not doubles.
Currency yen(double v)
{
    return Currency::fromDouble(v);
}

// One aggregate: net, tax and gross of a tax code in a rate column.
struct Agg {
    int code;
    // Column index from 0 to 4. The adjustment cases further down show the rates behind it: 0 is 3
    // %, 1 is 5 %, 2 is 8 %, 3 is the reduced 8 % and 4 is 10 %.
    int rate;
    double n;
    double t;
    double k;
};

// One expected triple.
struct Cell {
    int rate;
    // Index within the rate block. The same number means different things in the two tables, so a
    // cell list fits only the table it was written for: bad debts at item 61 in the general one
    // are at item 30 in the simplified one.
    int item;
    double nuki;
    double gaku;
    double komi;
};

// Adds to the aggregates rather than setting them, so a case may list one code twice: 531 with
// gross 600 and again with tax 105 leaves both amounts in the same row. It has to return void
// because ASSERT_NE leaves the function with a plain return.
void putAgg(TTAXPAR &tp, const Agg &a)
{
    const int row = GetZeiCodeRow(a.code);
    // Row 0 is the answer for a code without a row. The assertion ends only this call; the caller
    // goes on with its remaining aggregates, so a mistyped code shows up here first and then
    // usually as a table mismatch.
    ASSERT_NE(row, 0) << "code " << a.code << " has no aggregate row";
    tp.NUK[a.rate][row] += yen(a.n);
    tp.TAX[a.rate][row] += yen(a.t);
    tp.KOM[a.rate][row] += yen(a.k);
}

// Builds the input record shared by both methods' tests. The two computation settings take 1 for
// accumulated and 0 for back from totals; the cases also pass other values such as 2, to show
// which items depend on the setting and which ignore it.
TTAXPAR taxParWith(int uriage, int siire, int kaze, std::initializer_list<Agg> aggs)
{
    TTAXPAR tp;
    tp.SinkokuYousikiKbn = 7; // the generation the export always computes
    tp.UriageKeisan = uriage;
    tp.SiireKeisan = siire;
    tp.KAZE = kaze;
    for (const Agg &a : aggs)
        putAgg(tp, a);
    return tp;
}

// Only serves the failure message, where it prints net, tax and gross in the order in which the
// expected cells are written.
std::string show(const TSyohizeiUtiwakeRec &r)
{
    return "(" + r.Zeinuki.toString().toStdString() + ", " + r.Zeigaku.toString().toStdString() + ", "
           + r.Zeikomi.toString().toStdString() + ")";
}

// Compares a whole table with the expected cells; every other triple must be
// zero.
template <typename Table, int ItemHigh>
void expectTable(const Table &table, const std::vector<Cell> &cells, const std::string &what)
{
    // Keyed by rate and item, so listing the same cell twice in a case would keep only the last
    // one, not their sum. Amounts that share an item must be added up by hand in the expected
    // list.
    std::map<std::pair<int, int>, TSyohizeiUtiwakeRec> expected;
    for (const Cell &c : cells)
        expected[{c.rate, c.item}] = {yen(c.nuki), yen(c.gaku), yen(c.komi)};
    for (int rate = 0; rate <= 4; ++rate) {
        for (int item = 0; item <= ItemHigh; ++item) {
            const auto it = expected.find({rate, item});
            // A cell that the case does not list is expected to be an all-zero triple. This is
            // what makes an empty list a real check: it demands that the whole table is zero.
            const TSyohizeiUtiwakeRec want = it == expected.end() ? TSyohizeiUtiwakeRec{} : it->second;
            // EXPECT rather than ASSERT, so one run reports every wrong cell. An amount that
            // landed in the wrong item then shows as two failures, the item it is missing from and
            // the item it reached.
            EXPECT_EQ(table[rate][item], want) << what << ": rate " << rate << " item " << item << " is "
                                               << show(table[rate][item]) << ", expected " << show(want);
        }
    }
}

void expectGensoku(const TSyohizeiUtiwakeGensoku &t, const std::vector<Cell> &cells, const std::string &what)
{
    // The upper item bound is a template argument that cannot be deduced from the call, so both
    // arguments are spelled out. The bound must belong to the same table type, since the loop
    // indexes up to and including it.
    expectTable<TSyohizeiUtiwakeGensoku, UtiwakeGensokuItemHigh>(t, cells, what);
}

void expectKani(const TSyohizeiUtiwakeKani &t, const std::vector<Cell> &cells, const std::string &what)
{
    expectTable<TSyohizeiUtiwakeKani, UtiwakeKaniItemHigh>(t, cells, what);
}

// Uses a negative and a fractional amount beside a plain one, so that each field starts from a
// different non-zero value.
TEST(SyohizeiUtiwakeRec, ClearSetsAllThreeToZero)
{
    TSyohizeiUtiwakeRec rec{yen(1), yen(-2), yen(3.5)};
    ClearUtiwakeRec(rec);
    EXPECT_EQ(rec, TSyohizeiUtiwakeRec{});
}

// ---------------------------------------------------------------------------
// General method.

struct GensokuCase {
    const char *name;
    // Selects the item of a pair for sales, sales returns and bad debts; the next field does so
    // for purchases and purchase returns. Several cases give the two opposite values, so reading
    // the wrong one would move the amounts to the other item of the pair.
    int uriage;
    int siire;
    std::vector<Agg> aggs;
    std::vector<Cell> expected;
};

// Each case fills a fresh record and table and compares the result whole. The sales list gives net
// 100 + 200 + 1 = 301, tax 10 + 20 + 5 + 1 = 36 and gross 110 + 220 + 7 + 2 = 339; the 6xx codes
// carry only tax and gross here.
TEST(SyohizeiUtiwakeGensoku, FillCases)
{
    // Sales with their booked tax, spread over several codes of a range.
    const std::vector<Agg> sales = {
        {110, 4, 100, 10, 110}, {113, 4, 200, 20, 220}, {116, 4, 1, 0, 0}, {610, 4, 0, 5, 7}, {616, 4, 0, 1, 2},
    };
    // Returns are booked as negative amounts and stay negative in the table: tax -4 - 0.8 - 1 - 2
    // = -7.8, gross -54 - 10.8 - 1 - 3 = -68.8.
    const std::vector<Agg> salesReturns = {
        {310, 3, -50, -4, -54}, {316, 3, -10, -0.8, -10.8}, {630, 3, 0, -1, -1}, {636, 3, 0, -2, -3},
    };
    // Purchases taxable (511/711), non-taxable (513/713), common (512/712).
    const std::vector<Agg> purchases = {
        {511, 4, 1000, 100, 1100}, {711, 4, 0, 1, 2}, {513, 4, 20, 2, 22},
        {512, 4, 30, 3, 33},       {712, 4, 0, 4, 5},
    };
    // The items follow the order taxable, non-taxable, common, whereas the codes run 561, 563, 562
    // in that order. The purchases above have the same twist: 513 goes to item 12 and 512 to item
    // 13.
    const std::vector<Agg> purchaseReturns = {
        {561, 2, -100, -8, -108}, {761, 2, 0, -1, -1}, {563, 2, -9, 0, -9}, {562, 2, -7, -0.5, -7.5}, {762, 2, 0, -3, 0},
    };
    // Two kinds that must stay apart: 410 with 640 goes to item 61 or 62, and 210 with 620 to item
    // 63 or 64. The sales setting picks within each pair.
    const std::vector<Agg> badDebts = {
        {410, 4, 100, 10, 110}, {640, 4, 0, 1, 1}, {210, 1, 50, 2.5, 52.5}, {620, 1, 0, 2, 0},
    };

    // Some items fold several aggregates into one field. Exempt sales put net plus gross into the
    // net field: code 120 gives 50 + 5 = 55. Item 3 also subtracts code 340 from code 140: (100 +
    // 10) - (300 + 20) = -210. Taxable imports put net, tax and gross into the tax field: code 724
    // gives 1 + 2 + 4 = 7. The items without invoice come in pairs, the tax with a gross rebuilt
    // from net plus tax in 20 to 22, and the plain gross sum in 23 to 25.
    const std::vector<GensokuCase> cases = {
        {"sales accumulated", 1, 1, sales, {{4, 0, 301, 36, 339}}},
        {"sales back from totals", 0, 1, sales, {{4, 1, 301, 36, 339}}},
        {"sales under an unknown computation", 2, 1, sales, {}},
        {"sales returns accumulated", 1, 0, salesReturns, {{3, 6, -60, -7.8, -68.8}}},
        {"sales returns back from totals", 0, 0, salesReturns, {{3, 7, -60, -7.8, -68.8}}},
        {"sales returns under an unknown computation", 5, 0, salesReturns, {}},
        {"exempt and non-taxable sales and their returns, whatever the computation",
         2,
         2,
         {{120, 2, 50, 0, 5},
          {140, 2, 100, 0, 10},
          {340, 2, 300, 0, 20},
          {130, 2, 7, 0, 0},
          {150, 0, 0, 0, 9},
          {320, 1, 3, 0, 4},
          {330, 4, 1, 0, 0},
          {350, 4, 0, 0, 2}},
         {{2, 2, 55, 0, 0},
          {2, 3, -210, 0, 0},
          {2, 4, 7, 0, 0},
          {0, 5, 9, 0, 0},
          {1, 8, 7, 0, 0},
          {4, 9, 1, 0, 0},
          {4, 10, 2, 0, 0}}},
        {"purchases accumulated", 1, 1, purchases, {{4, 11, 1000, 101, 1102}, {4, 12, 20, 2, 22}, {4, 13, 30, 7, 38}}},
        {"purchases back from totals", 1, 0, purchases, {{4, 14, 1000, 101, 1102}, {4, 15, 20, 2, 22}, {4, 16, 30, 7, 38}}},
        {"purchases under an unknown computation", 1, 2, purchases, {}},
        {"purchase returns accumulated",
         0,
         1,
         purchaseReturns,
         {{2, 36, -100, -9, -109}, {2, 37, -9, 0, -9}, {2, 38, -7, -3.5, -7.5}}},
        {"purchase returns back from totals",
         0,
         0,
         purchaseReturns,
         {{2, 39, -100, -9, -109}, {2, 40, -9, 0, -9}, {2, 41, -7, -3.5, -7.5}}},
        {"purchases without invoice: tax accumulated and 80 % share, whatever the computation",
         2,
         2,
         {{514, 3, 100, 8, 108}, {714, 3, 0, 1, 3}, {516, 3, 50, 4, 54}, {515, 3, 10, 0, 10}, {715, 3, 0, 2, 0}},
         // Item 20's gross is the net plus its tax (109), not the gross sum (111).
         {{3, 20, 0, 9, 109},
          {3, 23, 0, 0, 111},
          {3, 21, 0, 4, 54},
          {3, 24, 0, 0, 54},
          {3, 22, 0, 2, 12},
          {3, 25, 0, 0, 10}}},
        {"purchase returns without invoice",
         1,
         1,
         {{564, 4, -100, -8, -108}, {764, 4, 0, -1, -3}, {566, 4, -50, -4, -54}, {565, 4, -10, 0, -10}, {765, 4, 0, -2, 0}},
         {{4, 45, 0, -9, -109},
          {4, 48, 0, 0, -111},
          {4, 46, 0, -4, -54},
          {4, 49, 0, 0, -54},
          {4, 47, 0, -2, -12},
          {4, 50, 0, 0, -10}}},
        {"specified purchases and taxable imports with their returns",
         1,
         1,
         {{551, 4, 500, 0, 1},
          {553, 2, 60, 0, 0},
          {552, 4, 0, 0, 70},
          {724, 4, 1, 2, 4},
          {726, 3, 0, 9, 0},
          {725, 1, 5, 0, 3},
          {581, 4, -5, 0, -1},
          {583, 4, -6, 0, 0},
          {582, 2, 0, 0, -7},
          {774, 4, -1, -2, -4},
          {776, 0, 0, -9, 0},
          {775, 3, -5, 0, -3}},
         {{4, 29, 501, 0, 0},
          {2, 30, 60, 0, 0},
          {4, 31, 70, 0, 0},
          {4, 32, 0, 7, 0},
          {3, 33, 0, 9, 0},
          {1, 34, 0, 8, 0},
          {4, 54, -6, 0, 0},
          {4, 55, -6, 0, 0},
          {2, 56, -7, 0, 0},
          {4, 57, 0, -7, 0},
          {0, 58, 0, -9, 0},
          {3, 59, 0, -8, 0}}},
        {"bad debts accumulated", 1, 0, badDebts, {{4, 61, 100, 11, 111}, {1, 63, 50, 4.5, 52.5}}},
        {"bad debts back from totals", 0, 1, badDebts, {{4, 62, 100, 11, 111}, {1, 64, 50, 4.5, 52.5}}},
        {"bad debts under an unknown computation", 2, 1, badDebts, {}},
        {"codes no item takes",
         1,
         1,
         {{810, 4, 1, 1, 1}, {910, 4, 1, 1, 1}, {540, 4, 1, 1, 1}, {230, 4, 1, 1, 1}, {240, 4, 1, 1, 1},
          {521, 4, 1, 1, 1}, {571, 4, 1, 1, 1}, {721, 4, 1, 1, 1}, {430, 4, 1, 1, 1}, {440, 4, 1, 1, 1}},
         {}},
    };

    for (const GensokuCase &c : cases) {
        // The aggregates are added one by one because a case holds a vector, which cannot be
        // passed as the helper's initializer list.
        TTAXPAR tp = taxParWith(c.uriage, c.siire, 0, {});
        for (const Agg &a : c.aggs)
            putAgg(tp, a);
        TSyohizeiUtiwakeGensoku table;
        MakeUtiwakeGensoku(tp, table);
        expectGensoku(table, c.expected, c.name);
    }
}

// The gross part and the tax part are each cut before they are added. The negative case gives -70
// and -81, so -151; rounding down instead would give -71 and -82, so -153. Codes 531 and 731 share
// item 65, 533 and 733 item 66, 532 and 732 item 67, and only the tax field is filled.
TEST(SyohizeiUtiwakeGensoku, ExemptionAdjustmentCutsEachNationalTaxPartToWholeYen)
{
    const struct {
        const char *name;
        std::vector<Agg> aggs;
        std::vector<Cell> expected;
    } cases[] = {
        // 1100 × 7.8 / 110 = 78 and 100 × 7.8 / 10 = 78.
        {"10 %, whole parts", {{531, 4, 0, 0, 1100}, {731, 4, 0, 100, 0}}, {{4, 65, 0, 156, 0}}},
        // 1000 × 7.8 / 110 = 70.909.. and 105 × 7.8 / 10 = 81.9: 70 + 81, not 152.
        {"10 %, parts with fractions", {{531, 4, 0, 0, 600}, {731, 4, 0, 0, 400}, {531, 4, 0, 105, 0}},
         {{4, 65, 0, 151, 0}}},
        {"10 %, negative parts cut toward zero", {{532, 4, 0, -105, -1000}}, {{4, 67, 0, -151, 0}}},
        // 1080 × 6.24 / 108 = 62.4 and 80 × 6.24 / 8 = 62.4.
        {"reduced 8 %", {{533, 3, 0, 80, 1080}}, {{3, 66, 0, 124, 0}}},
        // 1080 × 6.3 / 108 = 63 and 80 × 6.3 / 8 = 63.
        {"8 %", {{733, 2, 0, 80, 1080}}, {{2, 66, 0, 126, 0}}},
        // 1050 × 4 / 105 = 40 and 50 × 4 / 5 = 40.
        {"5 %", {{532, 1, 0, 0, 1050}, {732, 1, 0, 50, 0}}, {{1, 67, 0, 80, 0}}},
        // 1030 × 3 / 103 = 30 and the tax itself at 3 %.
        {"3 %", {{531, 0, 0, 31, 1030}}, {{0, 65, 0, 61, 0}}},
        // The net aggregates take no part.
        {"net amounts ignored", {{531, 4, 5000, 0, 0}, {731, 4, 7000, 0, 0}}, {}},
    };
    for (const auto &c : cases) {
        // Both settings are 2, which leaves the ordinary sales and purchase items empty. That
        // these items are still filled shows that they do not depend on either setting.
        TTAXPAR tp = taxParWith(2, 2, 0, {});
        for (const Agg &a : c.aggs)
            putAgg(tp, a);
        TSyohizeiUtiwakeGensoku table;
        MakeUtiwakeGensoku(tp, table);
        expectGensoku(table, c.expected, c.name);
    }
}

// The fifteen settings amounts go to items 68 to 70 of the five rate blocks, suffix a to e
// matching rate 0 to 4, and only into the tax field. They need no aggregates at all.
TEST(SyohizeiUtiwakeGensoku, WithoutJournalsOnlyTheSettingsAdjustmentsRemain)
{
    TTAXPAR tp = taxParWith(1, 1, 0, {});
    // Distinct amounts so that a field copied into the wrong block shows.
    tp.Adjust19a = yen(1);
    tp.Adjust20a = yen(2);
    tp.KoujyoZeigakuChousei3_A = yen(3);
    tp.Adjust19b = yen(4);
    tp.Adjust20b = yen(5);
    tp.KoujyoZeigakuChousei3_B = yen(6);
    // The numbers in the field names do not give the item: this one fills item 68 of its block, as
    // Adjust19a does in block 0, and Adjust19c fills item 69.
    tp.Adjust18c = yen(7);
    tp.Adjust19c = yen(8);
    tp.KoujyoZeigakuChousei3_C = yen(9);
    tp.KoujyoZeigakuChousei1_D = yen(10);
    tp.KoujyoZeigakuChousei2_D = yen(11);
    tp.KoujyoZeigakuChousei3_D = yen(12);
    // A negative amount and, on the next line, one with half a yen: both must arrive unchanged,
    // without the cut to whole yen that items 65 to 67 get.
    tp.KoujyoZeigakuChousei1_E = yen(-13);
    tp.KoujyoZeigakuChousei2_E = yen(14.5);
    tp.KoujyoZeigakuChousei3_E = yen(15);

    TSyohizeiUtiwakeGensoku table;
    MakeUtiwakeGensoku(tp, table);
    expectGensoku(table,
                  {{0, 68, 0, 1, 0},
                   {0, 69, 0, 2, 0},
                   {0, 70, 0, 3, 0},
                   {1, 68, 0, 4, 0},
                   {1, 69, 0, 5, 0},
                   {1, 70, 0, 6, 0},
                   {2, 68, 0, 7, 0},
                   {2, 69, 0, 8, 0},
                   {2, 70, 0, 9, 0},
                   {3, 68, 0, 10, 0},
                   {3, 69, 0, 11, 0},
                   {3, 70, 0, 12, 0},
                   {4, 68, 0, -13, 0},
                   {4, 69, 0, 14.5, 0},
                   {4, 70, 0, 15, 0}},
                  "no journals");
}

// Every row of every rate column holds amounts: the items that nothing
// feeds, and the fields that stay unset in the items that are fed, remain zero.
TEST(SyohizeiUtiwakeGensoku, NeverFilledItemsAndFieldsStayZeroWhateverTheJournalsHold)
{
    // Both settings are needed, because each fills only one item of a pair; a single run would
    // leave the other branch untried.
    for (int keisan : {0, 1}) {
        TTAXPAR tp = taxParWith(keisan, keisan, 0, {});
        for (int rate = 0; rate <= 4; ++rate) {
            for (int row = TaxCodeRowLow; row <= TaxCodeRowHigh; ++row) {
                // All amounts are positive and differ by row, so sums of them cannot cancel to
                // zero. That is what lets the checks below read zero as "nothing was written here"
                // and non-zero as "something was".
                tp.NUK[rate][row] = yen(1000 + row);
                tp.TAX[rate][row] = yen(100 + row);
                tp.KOM[rate][row] = yen(1100 + row);
            }
        }
        TSyohizeiUtiwakeGensoku table;
        MakeUtiwakeGensoku(tp, table);
        for (int rate = 0; rate <= 4; ++rate) {
            // Gaps in the numbering that no aggregate feeds. The lists after it group the fed
            // items by the fields they use: tax and gross, gross alone, net alone, tax alone. An
            // item whose fields change has to move to another list.
            for (int item : {17, 18, 19, 26, 27, 28, 35, 42, 43, 44, 51, 52, 53, 60})
                EXPECT_EQ(table[rate][item], TSyohizeiUtiwakeRec{}) << "rate " << rate << " item " << item;
            for (int item : {20, 21, 22, 45, 46, 47}) {
                EXPECT_TRUE(table[rate][item].Zeinuki.isZero()) << "rate " << rate << " item " << item;
                EXPECT_FALSE(table[rate][item].Zeigaku.isZero()) << "rate " << rate << " item " << item;
            }
            for (int item : {23, 24, 25, 48, 49, 50}) {
                EXPECT_TRUE(table[rate][item].Zeinuki.isZero()) << "rate " << rate << " item " << item;
                EXPECT_TRUE(table[rate][item].Zeigaku.isZero()) << "rate " << rate << " item " << item;
                EXPECT_FALSE(table[rate][item].Zeikomi.isZero()) << "rate " << rate << " item " << item;
            }
            for (int item : {2, 3, 4, 5, 8, 9, 10, 29, 30, 31, 54, 55, 56}) {
                EXPECT_TRUE(table[rate][item].Zeigaku.isZero()) << "rate " << rate << " item " << item;
                EXPECT_TRUE(table[rate][item].Zeikomi.isZero()) << "rate " << rate << " item " << item;
            }
            for (int item : {32, 33, 34, 57, 58, 59}) {
                EXPECT_TRUE(table[rate][item].Zeinuki.isZero()) << "rate " << rate << " item " << item;
                EXPECT_TRUE(table[rate][item].Zeikomi.isZero()) << "rate " << rate << " item " << item;
            }
        }
    }
}

TEST(SyohizeiUtiwakeGensoku, EachFillStartsFromAClearTable)
{
    TSyohizeiUtiwakeGensoku table;
    // Fills every triple with 9 beforehand. A fill that only added to the table would leave 19
    // instead of 10 as the net of item 0 at rate 4, and 9 in the cells that this input does not
    // touch.
    for (auto &block : table)
        for (auto &rec : block)
            rec = {yen(9), yen(9), yen(9)};
    MakeUtiwakeGensoku(taxParWith(1, 1, 0, {{110, 4, 10, 1, 11}}), table);
    expectGensoku(table, {{4, 0, 10, 1, 11}}, "refill");
}

// ---------------------------------------------------------------------------
// Simplified method.

struct KaniCase {
    const char *name;
    int kaze;
    int uriage;
    // Passed as an argument of its own, not through the tax record. It is the main business type,
    // which receives the sales booked without a type.
    int taxJigyou;
    std::vector<Agg> aggs;
    std::vector<Cell> expected;
};

// Type n goes to item 2(n - 1) when accumulated and to the next item when computed back from
// totals, so type 3 fills item 4 or 5. Returns follow the same step from items 15 and 16, so type
// 3 accumulated is item 19.
TEST(SyohizeiUtiwakeKani, FillCases)
{
    // One sale per business type with distinct amounts, the booked tax of
    // type 1 (611), and a sale without business type (110 with 610).
    const std::vector<Agg> typedSales = {
        {111, 4, 100, 10, 110}, {611, 4, 0, 1, 2}, {112, 4, 200, 20, 220}, {113, 4, 300, 30, 330},
        {114, 4, 400, 40, 440}, {115, 4, 500, 50, 550}, {116, 4, 600, 60, 660},
    };
    // Lands in the main type's item, on top of that type's own sales. With main type 2 the net is
    // 200 + 1000 = 1200, the tax 20 + 100 + 3 = 123 and the gross 220 + 1100 + 4 = 1324.
    const std::vector<Agg> untypedSales = {{110, 4, 1000, 100, 1100}, {610, 4, 0, 3, 4}};
    // Types 1 and 6 and the returns without type, so that the first and last typed items and the
    // main type's item are all tried. Type 1 adds up to tax -0.08 - 1 = -1.08 and gross -1.08 - 1
    // = -2.08.
    const std::vector<Agg> returns = {
        {311, 3, -1, -0.08, -1.08}, {631, 3, 0, -1, -1}, {316, 3, -6, 0, -6}, {310, 3, -10, -0.8, -10.8}, {630, 3, 0, -2, -2},
    };
    // Takes the first list by value, so the lists it joins stay unchanged for the other cases.
    auto plus = [](std::vector<Agg> a, const std::vector<Agg> &b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<Agg> allSales = plus(typedSales, untypedSales);

    // The method decides whether sales are split at all. Method 1 splits them by type; method 0
    // with main type 0 puts everything under type 4, net 2100 + 1000 = 3100; method 0 with a type,
    // or method 2, fills no sales. Exempt sales ignore method and computation and add net and
    // gross: 1 + 2 + 3 + 4 + 5 = 15 in item 14, with code 130 left out. Bad debts ignore the
    // method but follow the computation.
    const std::vector<KaniCase> cases = {
        {"typed sales accumulated; untyped ones to the main type 2",
         1,
         1,
         2,
         allSales,
         {{4, 0, 100, 11, 112},
          {4, 2, 1200, 123, 1324},
          {4, 4, 300, 30, 330},
          {4, 6, 400, 40, 440},
          {4, 8, 500, 50, 550},
          {4, 10, 600, 60, 660}}},
        {"typed sales back from totals",
         1,
         0,
         2,
         allSales,
         {{4, 1, 100, 11, 112},
          {4, 3, 1200, 123, 1324},
          {4, 5, 300, 30, 330},
          {4, 7, 400, 40, 440},
          {4, 9, 500, 50, 550},
          {4, 11, 600, 60, 660}}},
        {"sales under an unknown computation", 1, 3, 2, allSales, {}},
        {"main type 0 counts as type 4", 1, 1, 0, untypedSales, {{4, 6, 1000, 103, 1104}}},
        {"main type below 0 counts as type 4", 1, 0, -2, untypedSales, {{4, 7, 1000, 103, 1104}}},
        {"main type 3", 1, 1, 3, untypedSales, {{4, 4, 1000, 103, 1104}}},
        {"main type 6", 1, 0, 6, untypedSales, {{4, 11, 1000, 103, 1104}}},
        {"main type 7 takes no untyped sales", 1, 1, 7, allSales,
         {{4, 0, 100, 11, 112},
          {4, 2, 200, 20, 220},
          {4, 4, 300, 30, 330},
          {4, 6, 400, 40, 440},
          {4, 8, 500, 50, 550},
          {4, 10, 600, 60, 660}}},
        {"sales returns accumulated, main type 3",
         1,
         1,
         3,
         returns,
         {{3, 15, -1, -1.08, -2.08}, {3, 19, -10, -2.8, -12.8}, {3, 25, -6, 0, -6}}},
        {"sales returns back from totals, main type 0",
         1,
         0,
         0,
         returns,
         {{3, 16, -1, -1.08, -2.08}, {3, 22, -10, -2.8, -12.8}, {3, 26, -6, 0, -6}}},
        {"general method without business type: everything is type 4, accumulated",
         0,
         1,
         0,
         plus(allSales, returns),
         {{4, 6, 3100, 314, 3416}, {3, 21, -17, -3.88, -20.88}}},
        {"general method without business type: everything is type 4, back from totals",
         0,
         0,
         0,
         plus(allSales, returns),
         {{4, 7, 3100, 314, 3416}, {3, 22, -17, -3.88, -20.88}}},
        {"general method with a business type fills no sales", 0, 1, 2, plus(allSales, returns), {}},
        {"an unknown method fills no sales", 2, 1, 2, plus(allSales, returns), {}},
        {"exempt sales and their returns, whatever method and computation",
         2,
         2,
         1,
         {{120, 4, 1, 0, 2},
          {150, 4, 3, 0, 0},
          {220, 4, 0, 0, 4},
          {250, 4, 5, 0, 0},
          {130, 4, 100, 0, 100},
          {320, 0, 1, 0, 0},
          {350, 0, 0, 0, 2},
          {420, 0, 3, 0, 0},
          {450, 0, 4, 0, 0},
          {330, 0, 100, 0, 0}},
         {{4, 14, 15, 0, 0}, {0, 29, 10, 0, 0}}},
        {"bad debts accumulated",
         2,
         1,
         1,
         {{410, 4, 100, 10, 110}, {640, 4, 0, 1, 1}, {210, 2, 50, 4, 54}, {620, 2, 0, 2, 2}},
         {{4, 30, 100, 11, 111}, {2, 32, 50, 6, 56}}},
        {"bad debts back from totals",
         1,
         0,
         1,
         {{410, 4, 100, 10, 110}, {640, 4, 0, 1, 1}, {210, 2, 50, 4, 54}, {620, 2, 0, 2, 2}},
         {{4, 31, 100, 11, 111}, {2, 33, 50, 6, 56}}},
    };

    for (const KaniCase &c : cases) {
        // The purchase setting stays at 1 throughout, as these cases hold only sales, returns and
        // bad debts.
        TTAXPAR tp = taxParWith(c.uriage, 1, c.kaze, {});
        for (const Agg &a : c.aggs)
            putAgg(tp, a);
        TSyohizeiUtiwakeKani table;
        MakeUtiwakeKani(tp, c.taxJigyou, table);
        expectKani(table, c.expected, c.name);
    }
}

// Combines two checks: the table starts full of 9s and every row of the input holds an amount, so
// a zero in the items below means that they were cleared and then not fed.
TEST(SyohizeiUtiwakeKani, UnusedItemsStayZeroAndEachFillStartsClear)
{
    TTAXPAR tp = taxParWith(1, 1, 1, {});
    for (int rate = 0; rate <= 4; ++rate) {
        for (int row = TaxCodeRowLow; row <= TaxCodeRowHigh; ++row) {
            tp.NUK[rate][row] = yen(1000 + row);
            tp.TAX[rate][row] = yen(100 + row);
            tp.KOM[rate][row] = yen(1100 + row);
        }
    }
    TSyohizeiUtiwakeKani table;
    for (auto &block : table)
        for (auto &rec : block)
            rec = {yen(9), yen(9), yen(9)};
    MakeUtiwakeKani(tp, 1, table);
    for (int rate = 0; rate <= 4; ++rate) {
        // Items between the typed sales, the exempt sales and the returns that nothing fills under
        // this method and setting.
        for (int item : {12, 13, 27, 28})
            EXPECT_EQ(table[rate][item], TSyohizeiUtiwakeRec{}) << "rate " << rate << " item " << item;
        // With accumulation the back-from-totals items stay clear.
        for (int item : {1, 3, 5, 7, 9, 11, 16, 18, 20, 22, 24, 26, 31, 33})
            EXPECT_EQ(table[rate][item], TSyohizeiUtiwakeRec{}) << "rate " << rate << " item " << item;
        // Guards against an empty pass: without it, a fill that merely cleared the table would
        // satisfy all the zero checks above.
        EXPECT_FALSE(table[rate][0].Zeinuki.isZero()) << "rate " << rate;
    }
}

} // namespace
