/*
 * Writes the "DATA" element from the two finished breakdown tables and the run context, and
 * answers the element names used in it. Static tables give each item its label, name parts,
 * amounts, rates and index in a breakdown table; the group table ties them to a method and a group
 * code. The writer walks the groups in table order, and for the groups and items of those tables
 * it takes names from the same public naming functions that outside callers use. The refund
 * details of the company type come last, with leaf names given in place. Nothing here calculates
 * tax, so the tables and the context must be filled before the call.
 */
#include "export/SyohizeiDataNode.h"

#include "export/LinkAmountText.h"
#include "tax/TaxRunContext.h"

#include <array>
#include <span>

namespace {

// Amounts of a triple that a row writes.
enum : unsigned {
    // One bit per amount, matched against the kinds table in writeRateGroup. AmtGakuKomi is 2 | 4
    // = 6, so such a row gives a tax leaf and a tax-inclusive leaf but none for the amount without
    // tax.
    AmtNuki = 1u << 0,
    AmtGaku = 1u << 1,
    AmtKomi = 1u << 2,
    AmtGakuKomi = AmtGaku | AmtKomi,
    AmtAll = AmtNuki | AmtGaku | AmtKomi,
};

// Rate blocks at which a row is written (bit = rate block).
enum : unsigned {
    // Five bits for rate blocks 0 to 4, the indexes GetZeirituNodeText knows. Another block would
    // need a bit here, a text there and a digit in rateDigit.
    RatesAll = 0x1Fu,
    RatesTokutei = (1u << 2) | (1u << 4),             // 8 %, 10 %
    RatesYunyu = (1u << 2) | (1u << 3) | (1u << 4),   // 8 %, reduced 8 %, 10 %
};

// One item of a group. Its leaf name is base, kind code, rate text and suffix in that order, so
// KAZEIURIAGE with the tax-free kind at 10 % and Tsumiage gives KAZEIURIAGEZEINUKI10_TSUMIAGE. The
// label is the lookup key and must be unique within its group, since findRow takes the first
// match.
struct TItemRow {
    const char16_t *label;
    const char16_t *base;
    bool kindCode;          // the kind code of the amount follows the base
    const char16_t *suffix; // after the rate text
    unsigned amounts;       // 0: a name the writer never asks for
    int item;               // item of the breakdown table
    unsigned rates = RatesAll;
    bool rateText = true;   // the name carries the rate text
};

// Suffixes bring their own underscore, because GetItemNodeName joins the parts without a
// separator. Rows without one use the empty text, not a null pointer.
constexpr const char16_t *NoSuffix = u"";
constexpr const char16_t *Tsumiage = u"_TSUMIAGE";
constexpr const char16_t *Warimodoshi = u"_WARIMODOSHI";
constexpr const char16_t *InvGensoku = u"_INVOICEIGAI_TSUMIAGE_GENSOKU";
constexpr const char16_t *InvKanben = u"_INVOICEIGAI_TSUMIAGE_KANBEN";
constexpr const char16_t *InvWari80 = u"_INVOICEIGAI_WARIMODOSHI80";
constexpr const char16_t *InvWari50 = u"_INVOICEIGAI_WARIMODOSHI50";

// Where the base already ends in ZEINUKI, kindCode is false and only AmtNuki may be set:
// GetItemNodeName answers an empty name for such a base with another kind. The item numbers run on
// from 0 to 70 through the four rate tables of the general method and must match the layout of its
// breakdown table.
const TItemRow GensokuUriage[] = {
    {u"課税売上・積上", u"KAZEIURIAGE", true, Tsumiage, AmtAll, 0},
    {u"課税売上・割戻", u"KAZEIURIAGE", true, Warimodoshi, AmtAll, 1},
    {u"免税売上（輸出取引等）", u"MENZEIURIAGEZEINUKI", false, NoSuffix, AmtNuki, 2},
    {u"非課税売上・有価証券", u"HIKAZEIURIAGEYUUKAZEINUKI", false, NoSuffix, AmtNuki, 3},
    {u"非課税売上・有価証券以外", u"HIKAZEIURIAGEYUUKAIGAIZEINUKI", false, NoSuffix, AmtNuki, 4},
    {u"非課税資産の輸出等", u"HIKAZEISHISANYUSHUTSUZEINUKI", false, NoSuffix, AmtNuki, 5},
    {u"課税売上に係る対価の返還・積上", u"KAZEIURIAGEHENKAN", true, Tsumiage, AmtAll, 6},
    {u"課税売上に係る対価の返還・割戻", u"KAZEIURIAGEHENKAN", true, Warimodoshi, AmtAll, 7},
    {u"免税売上に係る対価の返還", u"MENZEIURIAGEHENKANZEINUKI", false, NoSuffix, AmtNuki, 8},
    {u"非課税売上に係る対価の返還", u"HIKAZEIURIAGEHENKANZEINUKI", false, NoSuffix, AmtNuki, 9},
    {u"非課税資産の輸出等の返還", u"HIKAZEISHISANHENKANZEINUKI", false, NoSuffix, AmtNuki, 10},
};

// Several rows share a base and differ only in the suffix: SHIIREKAZEI stands for items 11, 14,
// 17, 20, 23 and 26. A wrong suffix would therefore give two leaves of one element the same name.
// Rows with RatesTokutei or RatesYunyu leave no leaf at the other rates.
const TItemRow GensokuSiire[] = {
    {u"仕入・積上＿課税", u"SHIIREKAZEI", true, Tsumiage, AmtAll, 11},
    {u"仕入・積上＿非課税", u"SHIIREHIKAZEI", true, Tsumiage, AmtAll, 12},
    {u"仕入・積上＿共通", u"SHIIREKYOTUU", true, Tsumiage, AmtAll, 13},
    {u"仕入・割戻＿課税", u"SHIIREKAZEI", true, Warimodoshi, AmtAll, 14},
    {u"仕入・割戻＿非課税", u"SHIIREHIKAZEI", true, Warimodoshi, AmtAll, 15},
    {u"仕入・割戻＿共通", u"SHIIREKYOTUU", true, Warimodoshi, AmtAll, 16},
    {u"仕入(適格請求書発行事業者以外)・積上(原則)＿課税", u"SHIIREKAZEI", true, InvGensoku, AmtGakuKomi, 17},
    {u"仕入(適格請求書発行事業者以外)・積上(原則)＿非課税", u"SHIIREHIKAZEI", true, InvGensoku, AmtGakuKomi, 18},
    {u"仕入(適格請求書発行事業者以外)・積上(原則)＿共通", u"SHIIREKYOTUU", true, InvGensoku, AmtGakuKomi, 19},
    {u"仕入(適格請求書発行事業者以外)・積上(簡便)＿課税", u"SHIIREKAZEI", true, InvKanben, AmtGakuKomi, 20},
    {u"仕入(適格請求書発行事業者以外)・積上(簡便)＿非課税", u"SHIIREHIKAZEI", true, InvKanben, AmtGakuKomi, 21},
    {u"仕入(適格請求書発行事業者以外)・積上(簡便)＿共通", u"SHIIREKYOTUU", true, InvKanben, AmtGakuKomi, 22},
    {u"仕入(適格請求書発行事業者以外)・割戻・80%控除分＿課税", u"SHIIREKAZEI", true, InvWari80, AmtAll, 23},
    {u"仕入(適格請求書発行事業者以外)・割戻・80%控除分＿非課税", u"SHIIREHIKAZEI", true, InvWari80, AmtAll, 24},
    {u"仕入(適格請求書発行事業者以外)・割戻・80%控除分＿共通", u"SHIIREKYOTUU", true, InvWari80, AmtAll, 25},
    {u"仕入(適格請求書発行事業者以外)・割戻・50%控除分＿課税", u"SHIIREKAZEI", true, InvWari50, AmtAll, 26},
    {u"仕入(適格請求書発行事業者以外)・割戻・50%控除分＿非課税", u"SHIIREHIKAZEI", true, InvWari50, AmtAll, 27},
    {u"仕入(適格請求書発行事業者以外)・割戻・50%控除分＿共通", u"SHIIREKYOTUU", true, InvWari50, AmtAll, 28},
    {u"特定仕入＿課税", u"TOKUTEISHIIREKAZEI", true, NoSuffix, AmtNuki, 29, RatesTokutei},
    {u"特定仕入＿非課税", u"TOKUTEISHIIREHIKAZEI", true, NoSuffix, AmtNuki, 30, RatesTokutei},
    {u"特定仕入＿共通", u"TOKUTEISHIIREKYOTUU", true, NoSuffix, AmtNuki, 31, RatesTokutei},
    {u"輸入仕入＿課税", u"YUNYUSHIIREKAZEI", true, NoSuffix, AmtGaku, 32, RatesYunyu},
    {u"輸入仕入＿非課税", u"YUNYUSHIIREHIKAZEI", true, NoSuffix, AmtGaku, 33, RatesYunyu},
    {u"輸入仕入＿共通", u"YUNYUSHIIREKYOTUU", true, NoSuffix, AmtGaku, 34, RatesYunyu},
    {u"輸入仕入＿地方消費税", u"YUNYUSHIIRETIHO", false, NoSuffix, AmtGaku, 35, RatesYunyu},
    {u"仕入返還・積上＿課税", u"SHIIREHENKANKAZEI", true, Tsumiage, AmtAll, 36},
    {u"仕入返還・積上＿非課税", u"SHIIREHENKANHIKAZEI", true, Tsumiage, AmtAll, 37},
    {u"仕入返還・積上＿共通", u"SHIIREHENKANKYOTUU", true, Tsumiage, AmtAll, 38},
    {u"仕入返還・割戻＿課税", u"SHIIREHENKANKAZEI", true, Warimodoshi, AmtAll, 39},
    {u"仕入返還・割戻＿非課税", u"SHIIREHENKANHIKAZEI", true, Warimodoshi, AmtAll, 40},
    {u"仕入返還・割戻＿共通", u"SHIIREHENKANKYOTUU", true, Warimodoshi, AmtAll, 41},
    {u"仕入返還(適格請求書発行事業者以外)・積上(原則)＿課税", u"SHIIREHENKANKAZEI", true, InvGensoku, AmtGakuKomi, 42},
    {u"仕入返還(適格請求書発行事業者以外)・積上(原則)＿非課税", u"SHIIREHENKANHIKAZEI", true, InvGensoku, AmtGakuKomi, 43},
    {u"仕入返還(適格請求書発行事業者以外)・積上(原則)＿共通", u"SHIIREHENKANKYOTUU", true, InvGensoku, AmtGakuKomi, 44},
    {u"仕入返還(適格請求書発行事業者以外)・積上(簡便)＿課税", u"SHIIREHENKANKAZEI", true, InvKanben, AmtGakuKomi, 45},
    {u"仕入返還(適格請求書発行事業者以外)・積上(簡便)＿非課税", u"SHIIREHENKANHIKAZEI", true, InvKanben, AmtGakuKomi, 46},
    {u"仕入返還(適格請求書発行事業者以外)・積上(簡便)＿共通", u"SHIIREHENKANKYOTUU", true, InvKanben, AmtGakuKomi, 47},
    {u"仕入返還(適格請求書発行事業者以外)・割戻・80%控除分＿課税", u"SHIIREHENKANKAZEI", true, InvWari80, AmtAll, 48},
    {u"仕入返還(適格請求書発行事業者以外)・割戻・80%控除分＿非課税", u"SHIIREHENKANHIKAZEI", true, InvWari80, AmtAll, 49},
    {u"仕入返還(適格請求書発行事業者以外)・割戻・80%控除分＿共通", u"SHIIREHENKANKYOTUU", true, InvWari80, AmtAll, 50},
    {u"仕入返還(適格請求書発行事業者以外)・割戻・50%控除分＿課税", u"SHIIREHENKANKAZEI", true, InvWari50, AmtAll, 51},
    {u"仕入返還(適格請求書発行事業者以外)・割戻・50%控除分＿非課税", u"SHIIREHENKANHIKAZEI", true, InvWari50, AmtAll, 52},
    {u"仕入返還(適格請求書発行事業者以外)・割戻・50%控除分＿共通", u"SHIIREHENKANKYOTUU", true, InvWari50, AmtAll, 53},
    {u"特定仕入返還＿課税", u"TOKUTEISHIIREHENKANKAZEI", true, NoSuffix, AmtNuki, 54, RatesTokutei},
    {u"特定仕入返還＿非課税", u"TOKUTEISHIIREHENKANHIKAZEI", true, NoSuffix, AmtNuki, 55, RatesTokutei},
    {u"特定仕入返還＿共通", u"TOKUTEISHIIREHENKANKYOTUU", true, NoSuffix, AmtNuki, 56, RatesTokutei},
    {u"輸入仕入返還＿課税", u"YUNYUHENKANKAZEI", true, NoSuffix, AmtGaku, 57, RatesYunyu},
    {u"輸入仕入返還＿非課税", u"YUNYUHENKANHIKAZEI", true, NoSuffix, AmtGaku, 58, RatesYunyu},
    {u"輸入仕入返還＿共通", u"YUNYUHENKANKYOTUU", true, NoSuffix, AmtGaku, 59, RatesYunyu},
    {u"輸入仕入返還＿地方消費税", u"YUNYUHENKANTIHO", false, NoSuffix, AmtGaku, 60, RatesYunyu},
};

// Labels and name parts equal those of KaniKasidaore; only the group code around them and the item
// numbers (61 to 64 here, 30 to 33 there) tell the two methods apart.
const TItemRow GensokuKasidaore[] = {
    {u"貸倒れ額・積上", u"KASHIDAORE", true, Tsumiage, AmtAll, 61},
    {u"貸倒れ額・割戻", u"KASHIDAORE", true, Warimodoshi, AmtAll, 62},
    {u"貸倒回収金額・積上", u"KASHIDAOREKAISHU", true, Tsumiage, AmtAll, 63},
    {u"貸倒回収金額・割戻", u"KASHIDAOREKAISHU", true, Warimodoshi, AmtAll, 64},
};

// These rows carry a tax amount only, and their names do not say so: kindCode is false, so the
// first one at 10 % is simply GIMUMENJOKAZEI10.
const TItemRow GensokuChousei[] = {
    {u"納税義務の免除を受けない(受ける)こととなった場合における消費税額の調整額＿課税", u"GIMUMENJOKAZEI", false,
     NoSuffix, AmtGaku, 65},
    {u"納税義務の免除を受けない(受ける)こととなった場合における消費税額の調整額＿非課税", u"GIMUMENJOHIKAZEI", false,
     NoSuffix, AmtGaku, 66},
    {u"納税義務の免除を受けない(受ける)こととなった場合における消費税額の調整額＿共通", u"GIMUMENJOKYOTUU", false,
     NoSuffix, AmtGaku, 67},
    {u"課税売上割合変動時の調整対象固定資産に係る消費税額の調整額", u"KAZEIURIAGEWARIAIHENDO", false, NoSuffix, AmtGaku,
     68},
    {u"調整対象固定資産を課税業務用(非課税業務用)に転用した場合の調整額", u"KAZEIGYOMUYOTENYO", false, NoSuffix,
     AmtGaku, 69},
    {u"居住用賃貸建物を課税用賃貸に供した(譲渡した)場合の加算額", u"KYOJUYOCHINTAI", false, NoSuffix, AmtGaku, 70},
};

// The one item of the tax-exempt period; its amount comes from TaxPar.
const TItemRow MenzeiKikan[] = {
    {u"免税期間分の課税売上高", u"MENZEIKIKANKAZEIURIAGE", false, NoSuffix, AmtNuki, -1, RatesAll, false},
};

// Item numbers are not row positions: they go from 11 to 14 here. The last two rows have no
// amounts and item -1, so they can be named but must never reach recOf, which would index the
// table with -1.
const TItemRow KaniUriage[] = {
    {u"第一種事業・積上", u"KAZEIURIAGE1SHU", true, Tsumiage, AmtAll, 0},
    {u"第一種事業・割戻", u"KAZEIURIAGE1SHU", true, Warimodoshi, AmtAll, 1},
    {u"第二種事業・積上", u"KAZEIURIAGE2SHU", true, Tsumiage, AmtAll, 2},
    {u"第二種事業・割戻", u"KAZEIURIAGE2SHU", true, Warimodoshi, AmtAll, 3},
    {u"第三種事業・積上", u"KAZEIURIAGE3SHU", true, Tsumiage, AmtAll, 4},
    {u"第三種事業・割戻", u"KAZEIURIAGE3SHU", true, Warimodoshi, AmtAll, 5},
    {u"第四種事業・積上", u"KAZEIURIAGE4SHU", true, Tsumiage, AmtAll, 6},
    {u"第四種事業・割戻", u"KAZEIURIAGE4SHU", true, Warimodoshi, AmtAll, 7},
    {u"第五種事業・積上", u"KAZEIURIAGE5SHU", true, Tsumiage, AmtAll, 8},
    {u"第五種事業・割戻", u"KAZEIURIAGE5SHU", true, Warimodoshi, AmtAll, 9},
    {u"第六種事業・積上", u"KAZEIURIAGE6SHU", true, Tsumiage, AmtAll, 10},
    {u"第六種事業・割戻", u"KAZEIURIAGE6SHU", true, Warimodoshi, AmtAll, 11},
    {u"免税売上（輸出取引等）", u"MENZEIURIAGE", true, NoSuffix, AmtNuki, 14},
    // Known to the naming for sales without a business type; never written.
    {u"事業区分「0」・積上", u"KAZEIURIAGEZERO", true, Tsumiage, 0, -1},
    {u"事業区分「0」・割戻", u"KAZEIURIAGEZERO", true, Warimodoshi, 0, -1},
};

// Uses the same labels as KaniUriage, so a label finds the right base only together with its
// group: the first label gives KAZEIURIAGE1SHU there and KAZEIHENKAN1SHU here. Items continue in
// the same breakdown table from 15.
const TItemRow KaniUriageHenkan[] = {
    {u"第一種事業・積上", u"KAZEIHENKAN1SHU", true, Tsumiage, AmtAll, 15},
    {u"第一種事業・割戻", u"KAZEIHENKAN1SHU", true, Warimodoshi, AmtAll, 16},
    {u"第二種事業・積上", u"KAZEIHENKAN2SHU", true, Tsumiage, AmtAll, 17},
    {u"第二種事業・割戻", u"KAZEIHENKAN2SHU", true, Warimodoshi, AmtAll, 18},
    {u"第三種事業・積上", u"KAZEIHENKAN3SHU", true, Tsumiage, AmtAll, 19},
    {u"第三種事業・割戻", u"KAZEIHENKAN3SHU", true, Warimodoshi, AmtAll, 20},
    {u"第四種事業・積上", u"KAZEIHENKAN4SHU", true, Tsumiage, AmtAll, 21},
    {u"第四種事業・割戻", u"KAZEIHENKAN4SHU", true, Warimodoshi, AmtAll, 22},
    {u"第五種事業・積上", u"KAZEIHENKAN5SHU", true, Tsumiage, AmtAll, 23},
    {u"第五種事業・割戻", u"KAZEIHENKAN5SHU", true, Warimodoshi, AmtAll, 24},
    {u"第六種事業・積上", u"KAZEIHENKAN6SHU", true, Tsumiage, AmtAll, 25},
    {u"第六種事業・割戻", u"KAZEIHENKAN6SHU", true, Warimodoshi, AmtAll, 26},
    {u"免税売上（輸出取引等）", u"MENZEIURIAGEHENKAN", true, NoSuffix, AmtNuki, 29},
    {u"事業区分「0」・積上", u"KAZEIHENKANZERO", true, Tsumiage, 0, -1},
    {u"事業区分「0」・割戻", u"KAZEIHENKANZERO", true, Warimodoshi, 0, -1},
};

// Continues the numbering of the simplified table after item 29; these indexes are not valid for
// the general table, where 30 to 33 are purchase items.
const TItemRow KaniKasidaore[] = {
    {u"貸倒れ額・積上", u"KASHIDAORE", true, Tsumiage, AmtAll, 30},
    {u"貸倒れ額・割戻", u"KASHIDAORE", true, Warimodoshi, AmtAll, 31},
    {u"貸倒回収金額・積上", u"KASHIDAOREKAISHU", true, Tsumiage, AmtAll, 32},
    {u"貸倒回収金額・割戻", u"KASHIDAOREKAISHU", true, Warimodoshi, AmtAll, 33},
};

// Ties a method and a group label to an element code and its rows. The label is a reference and
// the rows are a span, so both must refer to objects that live as long as the table.
struct TGroupDef {
    int method;
    const QString &label;
    const char16_t *code;
    bool byRate; // one element per rate block, its name ending in the rate's digit
    std::span<const TItemRow> rows;
};

// Every group of the two methods, in the order the writer emits them.
const std::array<TGroupDef, 9> &groupDefs()
{
    // Built once, on the first call. The order here is the order of the elements in the document,
    // so moving an entry changes the output. Both methods share the MenzeiKikan rows and differ
    // only in the code, D02300 or D02400.
    static const std::array<TGroupDef, 9> defs = {{
        {SyohizeiMethodGensoku, SyohizeiGroupUriage, u"D02011", true, GensokuUriage},
        {SyohizeiMethodGensoku, SyohizeiGroupSiire, u"D02012", true, GensokuSiire},
        {SyohizeiMethodGensoku, SyohizeiGroupKasidaore, u"D02013", true, GensokuKasidaore},
        {SyohizeiMethodGensoku, SyohizeiGroupChousei, u"D0220", true, GensokuChousei},
        {SyohizeiMethodGensoku, SyohizeiGroupMenzeiKikan, u"D02300", false, MenzeiKikan},
        {SyohizeiMethodKani, SyohizeiGroupUriage, u"D02021", true, KaniUriage},
        {SyohizeiMethodKani, SyohizeiGroupUriageHenkan, u"D02022", true, KaniUriageHenkan},
        {SyohizeiMethodKani, SyohizeiGroupKasidaore, u"D02023", true, KaniKasidaore},
        {SyohizeiMethodKani, SyohizeiGroupMenzeiKikan, u"D02400", false, MenzeiKikan},
    }};
    return defs;
}

// The method is part of the key because labels repeat across methods: SyohizeiGroupUriage is
// D02011 under the general method and D02021 under the simplified one. The refund groups are not
// in the table, so they give nullptr.
const TGroupDef *findGroup(int method, const QString &label)
{
    for (const TGroupDef &g : groupDefs())
        if (g.method == method && g.label == label)
            return &g;
    return nullptr;
}

// Compares the whole label exactly, so full-width signs and brackets count. The answer points into
// a static table and stays valid; nullptr means the group has no such item.
const TItemRow *findRow(const TGroupDef &group, const QString &label)
{
    for (const TItemRow &row : group.rows)
        if (QStringView(row.label) == label)
            return &row;
    return nullptr;
}

// The group suffix digit of a rate text; empty for an unknown text.
QString rateDigit(const QString &rate)
{
    // The digit is not the rate block index: "8" is block 2 but digit 0, and "3" is block 0 but
    // digit 2. Only 10 %, reduced 8 % and 5 % have the same number in both.
    static const struct {
        const char16_t *text;
        const char16_t *digit;
    } digits[] = {{u"10", u"4"}, {u"8K", u"3"}, {u"8", u"0"}, {u"5", u"1"}, {u"3", u"2"}};
    for (const auto &d : digits)
        if (QStringView(d.text) == rate)
            return QString::fromUtf16(d.digit);
    return QString();
}

// The two overloads let writeRateGroup work on either table. They do not check indexes, so rate
// must be a valid block and item must come from a row of the same method.
const TSyohizeiUtiwakeRec &recOf(const TSyohizeiUtiwakeGensoku &t, int rate, int item)
{
    return t[rate][item];
}

const TSyohizeiUtiwakeRec &recOf(const TSyohizeiUtiwakeKani &t, int rate, int item)
{
    return t[rate][item];
}

// The group elements of one method's rate groups (10 %, reduced 8 %, 8 %,
// 5 %, 3 %), each with its leaves.
template <typename Table>
void writeRateGroup(TXmlSaveDoc &doc, TXmlNode data, const TGroupDef &group, const Table &table)
{
    // The order here is the order of an item's leaves. Each entry joins the amount bit, the label
    // that becomes the kind code and the record field, so the name and the value of a leaf cannot
    // drift apart.
    static const struct {
        unsigned bit;
        const QString &label;
        Currency TSyohizeiUtiwakeRec::*field;
    } kinds[] = {
        {AmtNuki, SyohizeiKindZeinuki, &TSyohizeiUtiwakeRec::Zeinuki},
        {AmtGaku, SyohizeiKindZeigaku, &TSyohizeiUtiwakeRec::Zeigaku},
        {AmtKomi, SyohizeiKindZeikomi, &TSyohizeiUtiwakeRec::Zeikomi},
    };
    // Counts down so that the highest rate comes first. Each block gets its own group element: for
    // D02011 they are D020114, D020113, D020110, D020111 and D020112.
    for (int rate = UtiwakeRateBlockHigh; rate >= UtiwakeRateBlockLow; --rate) {
        const QString rateText = GetZeirituNodeText(rate);
        const TXmlNode node =
            doc.fnXmlNewChildNode(data, GetGroupNodeCode(group.method, group.label, rateText));
        // The amounts test must come before recOf, as rows without amounts hold item -1. The rate
        // test leaves out rows not used at this block: RatesTokutei is binary 10100, so it passes
        // blocks 2 and 4 and fails block 3.
        for (const TItemRow &row : group.rows) {
            if (row.amounts == 0 || (row.rates & (1u << rate)) == 0)
                continue;
            const TSyohizeiUtiwakeRec &rec = recOf(table, rate, row.item);
            const QString itemLabel = QString::fromUtf16(row.label);
            for (const auto &kind : kinds) {
                if ((row.amounts & kind.bit) == 0)
                    continue;
                // The amount itself is not tested, so an item of zero still gets its leaf and the
                // set of leaves depends on the row tables alone.
                doc.fnXmlNewChildBottomNode(node,
                                            GetItemNodeName(group.method, group.label, itemLabel, rateText, kind.label),
                                            CurrToLinkText(rec.*(kind.field)));
            }
        }
    }
}

// The group label serves as the item label too, so the row in MenzeiKikan must carry exactly that
// text, or findRow misses it and the leaf name is empty. Rate and kind are left empty because this
// row's name uses neither.
void writeMenzeiKikan(TXmlSaveDoc &doc, TXmlNode data, int method, Currency amount)
{
    const TXmlNode node = doc.fnXmlNewChildNode(data, GetGroupNodeCode(method, SyohizeiGroupMenzeiKikan, QString()));
    doc.fnXmlNewChildBottomNode(
        node, GetItemNodeName(method, SyohizeiGroupMenzeiKikan, SyohizeiGroupMenzeiKikan, QString(), QString()),
        CurrToLinkText(amount));
}

// "2" when the declaration is made on amounts without tax, else "1".
QString kanpuZeiKubun(int outputZeiKbn)
{
    int kubun = 1;
    if (outputZeiKbn == 1)
        kubun = 2;
    return QString::number(kubun);
}

// Amounts 1 and 2 of a purchase-detail row as two leaves "<name>1", "<name>2".
template <int Rows>
void writeSiirePair(TXmlSaveDoc &doc, TXmlNode node, const char16_t *name, const TKanpuSiireBlock<Rows> &block,
                    int row, std::int64_t factor)
{
    // Row and column numbers are taken from 1; column 0 is not written. With factor 1000 an amount
    // of 250 goes out as 250000. The row is not checked against the block's size, so the caller
    // must name one that exists.
    const QString base = QString::fromUtf16(name);
    doc.fnXmlNewChildBottomNode(node, base + u'1', CurrToLinkText0(block[row][1] * factor));
    doc.fnXmlNewChildBottomNode(node, base + u'2', CurrToLinkText0(block[row][2] * factor));
}

void writeKanpuHojin(TXmlSaveDoc &doc, TXmlNode data, const TKanpuMeisai_Hojin &k)
{
    // The corporate purchase details are kept in thousands of yen.
    constexpr std::int64_t Sen = 1000;
    // Worked out once and written twice, ahead of the profit-and-loss rows and ahead of the asset
    // rows, so both sections state the same kind.
    const QString kubun = kanpuZeiKubun(k.OutputZeiKbn);
    const TXmlNode node =
        doc.fnXmlNewChildNode(data, GetGroupNodeCode(SyohizeiMethodKanpu, SyohizeiGroupKanpuHojin, QString()));
    doc.fnXmlNewChildBottomNode(node, QStringLiteral("KESSANZEIKUBUN"), kubun);
    writeSiirePair(doc, node, u"SHOHINSHIIRE", k.SiireMeisaiPL, 1, Sen);
    writeSiirePair(doc, node, u"HANBAIIPPAN", k.SiireMeisaiPL, 2, Sen);
    writeSiirePair(doc, node, u"EIGYOGAIHIYOU", k.SiireMeisaiPL, 3, Sen);
    writeSiirePair(doc, node, u"SONOTASONEKI", k.SiireMeisaiPL, 4, Sen);
    doc.fnXmlNewChildBottomNode(node, QStringLiteral("SHISANZEIKUBUN"), kubun);
    writeSiirePair(doc, node, u"KOTEISHISAN", k.SiireMeisaiSisan, 1, Sen);
    writeSiirePair(doc, node, u"KURINOBESHISAN", k.SiireMeisaiSisan, 2, Sen);
    writeSiirePair(doc, node, u"SONOTASISAN", k.SiireMeisaiSisan, 3, Sen);
}

// Unlike the corporate details, these amounts go out as they are held, with factor 1, and the tax
// kind is written once for all three blocks. The block for SiireMeisaiFudosan gives two rows, the
// other two give three each.
void writeKanpuKojin(TXmlSaveDoc &doc, TXmlNode data, const TKanpuMeisai_Kojin &k)
{
    const TXmlNode node =
        doc.fnXmlNewChildNode(data, GetGroupNodeCode(SyohizeiMethodKanpu, SyohizeiGroupKanpuKojin, QString()));
    doc.fnXmlNewChildBottomNode(node, QStringLiteral("KESSANZEIKUBUN"), kanpuZeiKubun(k.OutputZeiKbn));
    writeSiirePair(doc, node, u"JIGYOSHIIRE", k.SiireMeisaiJigyo, 1, 1);
    writeSiirePair(doc, node, u"JIGYOHITSUYOU", k.SiireMeisaiJigyo, 2, 1);
    writeSiirePair(doc, node, u"JIGYOKOTEISHISAN", k.SiireMeisaiJigyo, 3, 1);
    writeSiirePair(doc, node, u"FUDOUSANHITSUYOU", k.SiireMeisaiFudosan, 1, 1);
    writeSiirePair(doc, node, u"FUDOUSANKOTEISHISAN", k.SiireMeisaiFudosan, 2, 1);
    writeSiirePair(doc, node, u"SONOTASHIIRE", k.SiireMeisaiOther, 1, 1);
    writeSiirePair(doc, node, u"SONOTAHITSUYOU", k.SiireMeisaiOther, 2, 1);
    writeSiirePair(doc, node, u"SONOTAKOTEISHISAN", k.SiireMeisaiOther, 3, 1);
}

} // namespace

// The text has two uses: it becomes part of the leaf names and it is the key rateDigit looks up.
// "8K" keeps the reduced rate apart from the standard 8 %, whose names would otherwise be the
// same. An index outside 0 to 4 gives an empty text.
QString GetZeirituNodeText(int ARateIdx)
{
    switch (ARateIdx) {
    case 0:
        return QStringLiteral("3");
    case 1:
        return QStringLiteral("5");
    case 2:
        return QStringLiteral("8");
    case 3:
        return QStringLiteral("8K");
    case 4:
        return QStringLiteral("10");
    default:
        return QString();
    }
}

// Answers the part of a leaf name that tells the amounts of one item apart; an unknown label gives
// an empty text.
QString GetZeiKindCode(const QString &AKind)
{
    if (AKind == SyohizeiKindZeinuki)
        return QStringLiteral("ZEINUKI");
    if (AKind == SyohizeiKindZeigaku)
        return QStringLiteral("ZEIGAKU");
    if (AKind == SyohizeiKindZeikomi)
        return QStringLiteral("ZEIKOMI");
    return QString();
}

// Methods other than the general and the simplified one are answered by the group label alone, and
// the rate is ignored for them. An empty answer means that no such element exists.
QString GetGroupNodeCode(int AMethod, const QString &AGroup, const QString &ARate)
{
    if (AMethod != SyohizeiMethodGensoku && AMethod != SyohizeiMethodKani) {
        if (AGroup == SyohizeiGroupKanpuHojin)
            return QStringLiteral("KANPUH");
        if (AGroup == SyohizeiGroupKanpuKojin)
            return QStringLiteral("KANPUK");
        return QString();
    }
    const TGroupDef *group = findGroup(AMethod, AGroup);
    if (!group)
        return QString();
    const QString code = QString::fromUtf16(group->code);
    if (!group->byRate)
        return code;
    // An unknown rate gives an empty code rather than the bare prefix, so D02011 without its digit
    // is never answered as if it were an element.
    const QString digit = rateDigit(ARate);
    return digit.isEmpty() ? QString() : code + digit;
}

// Only names the leaf: the row's amounts and rates are not looked at, so a name does not mean that
// the writer emits it. KAZEIURIAGEZERO, for example, gets a name but no leaf. ARate goes in as
// given and should be a text of GetZeirituNodeText.
QString GetItemNodeName(int AMethod, const QString &AGroup, const QString &AItem, const QString &ARate,
                        const QString &AKind)
{
    const TGroupDef *group = findGroup(AMethod, AGroup);
    if (!group)
        return QString();
    const TItemRow *row = findRow(*group, AItem);
    if (!row)
        return QString();
    const QString base = QString::fromUtf16(row->base);
    if (!row->rateText)
        return base;
    const QString suffix = QString::fromUtf16(row->suffix);
    if (row->kindCode)
        return base + GetZeiKindCode(AKind) + ARate + suffix;
    // These bases already name the amount without tax.
    if (base.endsWith(QLatin1String("ZEINUKI")) && AKind != SyohizeiKindZeinuki)
        return QString();
    return base + ARate + suffix;
}

// Both methods are written in every call, whichever one the data set uses. The tax-exempt period
// amount is read once from the context, so D02300 and D02400 carry the same figure. The refund
// details are likewise taken as the context holds them at this moment. Returns the new "DATA"
// node.
TXmlNode WriteSyohizeiDataNode(TXmlSaveDoc &AXmlSaveDoc, TXmlNode AParent, const TTaxRunContext &ACtx,
                               const TSyohizeiUtiwakeGensoku &AGensoku, const TSyohizeiUtiwakeKani &AKani)
{
    const TXmlNode data = AXmlSaveDoc.fnXmlNewChildNode(AParent, QStringLiteral("DATA"));
    const Currency menzei = ACtx.TaxPar.MenzeiUriagegaku;

    // A group that is not by rate is taken to be the tax-exempt period, which holds for the two
    // such entries of the table. Another group without rates would need its own branch here. The
    // method picks the breakdown table, as item numbers mean different things in each.
    for (const TGroupDef &group : groupDefs()) {
        if (!group.byRate) {
            writeMenzeiKikan(AXmlSaveDoc, data, group.method, menzei);
        } else if (group.method == SyohizeiMethodGensoku) {
            writeRateGroup(AXmlSaveDoc, data, group, AGensoku);
        } else {
            writeRateGroup(AXmlSaveDoc, data, group, AKani);
        }
    }

    // At most one refund element follows the groups: corporate details for data types 1 and 3,
    // individual ones for 2. With another type "DATA" ends after D02400.
    switch (ACtx.accInf().DATATYPE) {
    case 1:
    case 3:
        writeKanpuHojin(AXmlSaveDoc, data, ACtx.KanpuMeisai_Hojin);
        break;
    case 2:
        writeKanpuKojin(AXmlSaveDoc, data, ACtx.KanpuMeisai_Kojin);
        break;
    default:
        break;
    }
    return data;
}
