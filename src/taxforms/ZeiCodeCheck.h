#pragma once
// The step of a calculation pass after the journal aggregation: tax-code rows
// that the taxation method cannot take are folded into rows it can, the
// return and the summaries are reset, and the calculator of the form
// generation and taxation method runs.
#include "tax/TaxRunContext.h"
#include "taxforms/TaxPassSteps.h"

#include <QString>
#include <QStringList>

// Names of the business types 1..6 in the notices.
QString JigyoKbnName(int jigyoKbn);

// Folds every code group (110, 310, 610, 630 with their business-type codes)
// into the code of business type jigyoKbn (1..6), in every rate column of
// NUK, TAX and KOM.
void YomikaeZeiCode(TTaxRunContext &ctx, int jigyoKbn);

// Checks and folds the code rows, resets the records and runs KeisanFuhyo.
// showMessage shows the notices of the folds to the user; notices, when
// given, receives what the check decided on its own.
void CheckZeiCodeAndKeisan(TTaxRunContext &ctx, bool showMessage, ITaxPassSteps &steps,
                           QStringList *notices = nullptr);

// Runs the calculator of TaxPar's form generation and taxation method; after
// a general-method calculation also sets the purchase tax of the refund
// statement.
void KeisanFuhyo(TTaxRunContext &ctx, ITaxPassSteps &steps);
