#pragma once
// Small shared routines of the consumption-tax calculation: the tax share of
// an amount by rate index and key, the form generation, the 95 % rule and
// 500-million-yen tests, the transitional-measure kind, the side of an
// aggregate row and the set of attached forms to submit.
#include "foundation/AccInfRec.h"
#include "platform/rtl/Currency.h"
#include "platform/rtl/DateTime.h"
#include "tax/TaxRecords.h"
#include "tax/TaxRounding.h"

#include <QString>

#include <cstdint>

class TTaxRunContext;

// Keys of CalcZeigaku.
inline const QString ZeigakuKeyKomi2Nuki = QStringLiteral("KOMI2NUKI");      // gross to net
inline const QString ZeigakuKeyKomiKokuzei = QStringLiteral("KOMI_KOKUZEI"); // national tax in a gross amount
inline const QString ZeigakuKeyNukiKokuzei = QStringLiteral("NUKI_KOKUZEI"); // national tax of a net amount
inline const QString ZeigakuKeyNukiZeigaku = QStringLiteral("NUKI_ZEIGAKU"); // whole tax of a net amount
inline const QString ZeigakuKeyTaxKokuzei = QStringLiteral("TAX_KOKUZEI");   // national part of a tax amount
inline const QString ZeigakuKeyTaxZeiritu = QStringLiteral("TAX_ZEIRITU");   // national rate applied
inline const QString ZeigakuKeyJyotowari = QStringLiteral("JYOTOWARI");      // local tax from the national tax

// The ratio of a rate index (0 = 3 %, 1 = 5 %, 2 = 8 %, 3 = reduced 8 %,
// 4 = 10 %) and key (compared exactly) under a form generation; 0/1 for an
// unknown key or index, and for indexes 3 and 4 below generation 4.
TTaxRatio GetZeigakuRatio(int sinkokuYousikiKbn, int rateIdx, const QString &key);

// The amount times that ratio, exact; the caller rounds it (TTaxShare).
TTaxShare CalcZeigaku(const TTAXPAR &taxPar, int rateIdx, const QString &key, Currency amount);
TTaxShare CalcZeigaku(const TTaxRunContext &ctx, int rateIdx, const QString &key, Currency amount);

// The form generation the export computes: 7, the forms valid from
// 2023-10-01, whatever the period (1 should the choice ever give 0).
int GetNewSinkokuYousiki(const TTAXPAR &taxPar);

// Whether the revised 95 % rule applies: both dates on or after 2012-04-01;
// unless byPeriod is set, decided by the fiscal-year start instead
// (corporations from 2012-04-01, individuals from 2013-01-01, other data
// types always).
bool IsKazeiUri95Rule(const TACCINF &accInf, int byPeriod, TDateTime from, TDateTime to);
bool IsKazeiUri95Rule(const TTaxRunContext &ctx, int byPeriod, TDateTime from, TDateTime to);

// Whether the taxable sales (plus the exempt-period sales from generation 7)
// are at most 500 million yen; a period of one to eleven months is
// annualised first (the yearly amount rounded to the ten-thousandth, then
// cut to whole yen).
bool IsKazeiUriage5OkuIka(const TACCINF &accInf, const TTAXPAR &taxPar, Currency taxableSales);
bool IsKazeiUriage5OkuIka(const TTaxRunContext &ctx, Currency taxableSales);

// Finds which rate columns hold amounts - in the calculated attached forms
// (fromFuhyo 1) or in the journal aggregates (positive sums only) - and sets
// and returns TaxPar.KeikaSotiKbn: 4 when only the reduced 8 % and 10 %
// columns do, else -1 (generation 4 and later; OldZeirituTorihiki becomes 1
// when an old-rate column does). Older generations give 2 when only the 8 %
// column of their three does, else -1.
int GetKeikaSotiKbn(TTaxRunContext &ctx, std::uint8_t fromFuhyo);

// Side of an aggregate row: 1 sales, 2 purchases, 0 neither.
int GetZeiCodeRowKbn(int row);

// Sets TeisyutuFuhyo: under the two-tenths rule 2 (old-rate transactions) or
// 4; else general method 0 or 1; simplified method 2 or 3; otherwise -1.
void SetTeisyutuFuhyo(TTAXPAR &taxPar, int oldRate);
