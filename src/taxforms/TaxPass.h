#pragma once
// One consumption-tax calculation pass as the data maker runs it: the
// settings, the form generation, the stop on old-rate imports, the reset of
// the forms, the journal aggregation, the tax-code check with its folds and
// the calculation. All state lives in the run context handed in.
#include "platform/rtl/DateTime.h"
#include "tax/TaxRunContext.h"
#include "taxforms/TaxPassSteps.h"

#include <QString>
#include <QStringList>

#include <optional>

struct TTaxPassRequest {
    int Kaze = 0;     // taxation method of the pass: 0 general, 1 simplified
    TDateTime Kaisi;  // the period aggregated
    TDateTime Owari;
    // Whether the pass stops when the period holds taxable imports at the old
    // rates (the data maker asks it of its first pass).
    bool CheckOldRateImports = false;
    // The form generation computed; unset, the one the export computes.
    std::optional<int> SinkokuYousikiKbn;
};

enum class TTaxPassStatus {
    Calculated,
    OldRateImports, // stopped before anything was aggregated
};

struct TTaxPassResult {
    TTaxPassStatus Status = TTaxPassStatus::Calculated;
    int OwnKaze = 0;      // the data set's own taxation method, from its settings
    QString Message;      // why the pass stopped, when it did
    QStringList Notices;  // what the pass decided on its own, for the summary
};

// The notice of a simplified-method company without a business type.
inline const QString TaxNoticeJigyoKbnUnset =
    QStringLiteral("簡易課税の事業区分が設定されていないため、第四種事業として計算しました。");

TTaxPassResult RunTaxCalculationPass(TTaxRunContext &ctx, ITaxPassSteps &steps, const TTaxPassRequest &request);
