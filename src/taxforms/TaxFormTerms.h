#pragma once
// The terms every form calculator is written in: sums of the journal
// aggregates over lists of tax codes, shares by rate column cut to whole yen,
// whole hundreds and thousands, and exact ratios.
//
// Money stays exact throughout: shares are rationals (TTaxShare) and every
// product or quotient of two amounts is taken in 128-bit integers, so a
// threshold such as 95 % or 75 % is decided on the true value, never on a
// rounded one.
#include "platform/rtl/Currency.h"
#include "tax/TaxArithmetic.h"
#include "tax/TaxRecords.h"
#include "tax/TaxRounding.h"

#include <QString>

#include <initializer_list>

// Code lists shared by the forms.
namespace TaxCodes {
// Taxable sales (general-method code and business types 1..6) and their returns.
inline constexpr std::initializer_list<int> Sales = {110, 111, 112, 113, 114, 115, 116,
                                                     610, 611, 612, 613, 614, 615, 616};
inline constexpr std::initializer_list<int> SalesReturns = {310, 311, 312, 313, 314, 315, 316,
                                                            630, 631, 632, 633, 634, 635, 636};
inline constexpr std::initializer_list<int> CollectedBadDebts = {210, 620};
inline constexpr std::initializer_list<int> BadDebts = {410, 640};
} // namespace TaxCodes

// The text of TTAXPAR::ST that selects the hand-written figures.
inline const QString TaxHandWrittenMark = QStringLiteral("手書");
bool IsHandWritten(const TTAXPAR &taxPar);

// Sums of one rate column of the aggregates over tax codes.
class TTaxColumnSums {
public:
    TTaxColumnSums(const TTAXPAR &taxPar, int column) : m_tp(taxPar), m_column(column) {}

    Currency N(std::initializer_list<int> codes) const; // tax-excluded amounts
    Currency T(std::initializer_list<int> codes) const; // booked tax
    Currency K(std::initializer_list<int> codes) const; // tax-included amounts

    // CalcZeigaku of this column, exact.
    TTaxShare Z(const QString &key, Currency amount) const;
    // ... cut to whole yen toward zero.
    Currency IntZ(const QString &key, Currency amount) const { return Z(key, amount).truncYen(); }
    // ... stored into a currency and then cut to whole yen.
    Currency HZ(const QString &key, Currency amount) const { return Z(key, amount).hasuu(0); }

    int column() const { return m_column; }

private:
    Currency sum(const TTaxAggregate &agg, std::initializer_list<int> codes) const;

    const TTAXPAR &m_tp;
    int m_column;
};

// The sales side of a rate column as the simplified-method forms take it
// from the aggregates: taxable sales (tax excluded), the taxable base in
// whole thousands, the tax on it, and the tax on collected bad debts, on
// sales returns and on bad debts.
struct TSalesSideTax {
    Currency Taikagaku;
    Currency Hyoujungaku;
    Currency Syohizeigaku;
    Currency KasidaoreKaisyuZeigaku;
    Currency HenkanZeigaku;
    Currency KasidaoreZeigaku;
};
TSalesSideTax SalesSideTax(const TTaxColumnSums &s);

// Taxable sales of the period for the simplified-method return over rate
// columns 0..lastColumn: sales less returns, tax excluded, plus exempt sales
// and non-taxable exports however they were booked (and, on the forms of
// 2023-10-01, the exempt sales of the settings).
Currency PeriodTaxableSales(const TTAXPAR &tp, int lastColumn);

// Whole yen, hundreds and thousands, cut toward zero.
Currency TruncYen(Currency amount);
Currency Trunc100(Currency amount);
Currency Trunc1000(Currency amount);
Currency Trunc100(const TTaxShare &share);
Currency Trunc1000(const TTaxShare &share);

// max(amount, 0).
inline Currency NotBelowZero(Currency amount) { return amount < Currency() ? Currency() : amount; }

// amount × num / den cut to whole yen toward zero (den not 0).
Currency MulDivTrunc(Currency amount, Currency num, Currency den);
// amount × factor / divisor with integer factors, cut to whole yen.
Currency MulDivTrunc(Currency amount, std::int64_t factor, std::int64_t divisor);
// amount × rate (a fraction held in a currency, 0.9 for 90 %) cut to whole yen.
Currency MulRateTrunc(Currency amount, Currency rate);

// The largest whole yen not above a × b / c + 0.000001 (c > 0): the round
// down of the simplified-method deductions, taken on the exact quotient.
// Throws std::overflow_error when the value leaves the currency range.
Currency DownMulDiv(Currency a, Currency b, Currency c);
// The same of a × rate.
Currency DownMulRate(Currency amount, Currency rate);

// A share part / whole (whole > 0) in tenths of a percent, cut toward zero:
// 95.349 % gives 953. Exact, so 94.99999 % gives 949.
std::int64_t PermilleTrunc(Currency part, Currency whole);
// A percentage with one decimal held in a currency (953 -> 95.3).
Currency PermilleToPercent(std::int64_t permille);

// Whether part / whole >= percent / 100, decided exactly; false when whole is 0.
bool ShareAtLeast(Currency part, Currency whole, int percent);
