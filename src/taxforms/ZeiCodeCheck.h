#pragma once
// The step of a calculation pass after the journal aggregation: tax-code rows
// that the taxation method cannot take are folded into rows it can, the
// return and the summaries are reset, and the calculator of the form
// generation and taxation method runs.
#include "tax/TaxRunContext.h"
#include "taxforms/TaxPassSteps.h"

#include <QString>
#include <QStringList>

enum class TTaxCalcResult {
    Calculated,
    // The simplified method of the 2014 forms (generations 1 to 3) is not
    // computed by this system yet; nothing was calculated.
    GenerationNotBuilt,
};

// What a caller shows for GenerationNotBuilt.
inline const QString TaxCalcGenerationNotBuiltMessage =
    QStringLiteral("この申告書様式（平成26年4月1日以後、令和元年10月1日より前の様式）の簡易課税の計算にはまだ対応していません。");

// Names of the business types 1..6 in the notices.
QString JigyoKbnName(int jigyoKbn);

// Folds every code group (110, 310, 610, 630 with their business-type codes)
// into the code of business type jigyoKbn (1..6), in every rate column of
// NUK, TAX and KOM.
void YomikaeZeiCode(TTaxRunContext &ctx, int jigyoKbn);

// Checks and folds the code rows, resets the records and runs KeisanFuhyo.
// showMessage shows the notices of the folds to the user; notices, when
// given, receives what the check decided on its own.
TTaxCalcResult CheckZeiCodeAndKeisan(TTaxRunContext &ctx, bool showMessage, ITaxPassSteps &steps,
                                     QStringList *notices = nullptr);

// Runs the calculator of TaxPar's form generation and taxation method; after
// a general-method calculation also sets the purchase tax of the refund
// statement.
TTaxCalcResult KeisanFuhyo(TTaxRunContext &ctx, ITaxPassSteps &steps);
