#pragma once
// The consumption-tax breakdown tables of the link file: after each
// calculation pass the data maker condenses the journal aggregates of TaxPar
// into amount triples per rate block and per item of the return, one table
// for the general method and one for the simplified method. The "DATA"
// element is written from these two tables.
//
// Rate blocks follow the rate columns of the aggregates: 0 = 3 %, 1 = 5 %,
// 2 = 8 %, 3 = reduced 8 %, 4 = 10 %.
#include "foundation/RangeArray.h"
#include "platform/rtl/Currency.h"
#include "tax/TaxRecords.h"

// One amount triple.
struct TSyohizeiUtiwakeRec {
    Currency Zeinuki; // amount without tax
    Currency Zeigaku; // tax amount
    Currency Zeikomi; // amount including tax

    bool operator==(const TSyohizeiUtiwakeRec &) const = default;
};

inline constexpr int UtiwakeRateBlockLow = 0;
inline constexpr int UtiwakeRateBlockHigh = 4;
inline constexpr int UtiwakeGensokuItemHigh = 70; // items 0..70
inline constexpr int UtiwakeKaniItemHigh = 33;    // items 0..33

// General method: [rate block 0..4][item 0..70].
using TSyohizeiUtiwakeGensokuBlock = TRangeArray<TSyohizeiUtiwakeRec, 0, UtiwakeGensokuItemHigh>;
using TSyohizeiUtiwakeGensoku =
    TRangeArray<TSyohizeiUtiwakeGensokuBlock, UtiwakeRateBlockLow, UtiwakeRateBlockHigh>;

// Simplified method: [rate block 0..4][item 0..33].
using TSyohizeiUtiwakeKaniBlock = TRangeArray<TSyohizeiUtiwakeRec, 0, UtiwakeKaniItemHigh>;
using TSyohizeiUtiwakeKani = TRangeArray<TSyohizeiUtiwakeKaniBlock, UtiwakeRateBlockLow, UtiwakeRateBlockHigh>;

// Sets the three amounts to zero.
void ClearUtiwakeRec(TSyohizeiUtiwakeRec &ARec);

// Clears the whole general table and fills it from the aggregates and
// settings of a general-method pass. UriageKeisan and SiireKeisan (1
// accumulation, 0 back from totals) choose which item of each "・積上" /
// "・割戻" pair receives the amounts; any other value fills neither. Reads
// TaxPar only; the caller records its success code.
void MakeUtiwakeGensoku(const TTAXPAR &ATaxPar, TSyohizeiUtiwakeGensoku &AUtiwake);

// Clears the whole simplified table and fills it from the aggregates of a
// simplified-method pass; ATaxJIGYOU is the main business type (1..6; 0 or
// less counts as type 4), which also receives the sales of codes 110 and 310.
// Reads TaxPar only; the caller records its success code.
void MakeUtiwakeKani(const TTAXPAR &ATaxPar, int ATaxJIGYOU, TSyohizeiUtiwakeKani &AUtiwake);
