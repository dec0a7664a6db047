/*
 * Drives one calculation from the stored settings to the finished forms. The request's period and
 * method are laid over the settings before anything is aggregated, since the later steps read them
 * from ctx.TaxPar. Overflows in the aggregation or the calculation, and database errors while
 * reading the journal, leave as ETaxPassError with the name of the step that failed.
 */
#include "taxforms/TaxPass.h"

#include "platform/fb/Error.h"
#include "tax/TaxArithmetic.h"
#include "tax/TaxPassError.h"
#include "taxforms/TaxFormsLog.h"
#include "taxforms/ZeiCodeCheck.h"

TTaxPassResult RunTaxCalculationPass(TTaxRunContext &ctx, ITaxPassSteps &steps, const TTaxPassRequest &request)
{
    TTaxPassResult result;
    TTAXPAR &tp = ctx.TaxPar;

    steps.ReadTaxSettings(ctx);
    // Has to be taken here, before the request overwrites KAZE.
    result.OwnKaze = tp.KAZE;

    tp.KAISI = request.Kaisi;
    tp.OWARI = request.Owari;
    tp.KAZE = request.Kaze;
    tp.TUMIAGE = false;
    // The default generation is worked out from tp, so the period and method must already be set.
    tp.SinkokuYousikiKbn = request.SinkokuYousikiKbn.value_or(GetNewSinkokuYousiki(tp));

    if (request.CheckOldRateImports && steps.IsOldRateYunyuSiwake(tp.SinkokuYousikiKbn, tp)) {
        result.Status = TTaxPassStatus::OldRateImports;
        return result;
    }

    // The stop above comes before this reset, so a stopped pass leaves the forms as they were,
    // though TaxPar has already changed.
    ClearFuhyoRecs(ctx);
    try {
        steps.ReadSiwakeSyuukei(ctx);
    } catch (const std::overflow_error &e) {
        throw ETaxPassError(
            TaxPassFailureText(QStringLiteral("仕訳の集計で、金額が計算できる範囲を超えました。"), QString::fromUtf8(e.what())),
            QStringLiteral("ReadSiwakeSyuukei"));
    } catch (const fb::Error &e) {
        throw ETaxPassError(
            TaxPassFailureText(QStringLiteral("仕訳の読み込みで、データベースのエラーが発生しました。"),
                               QStringLiteral("%1 (%2)").arg(e.message()).arg(e.code())),
            QStringLiteral("ReadSiwakeSyuukei"));
    }

    result.Notices += steps.SyuukeiWarnings();

    // The settings compute a simplified company without a business type as
    // type 4; its return depends on that, so the user is told.
    if (request.Kaze == 1 && result.OwnKaze == 1 && ctx.accInf().TAXJIGYOU == 0) {
        // A simplified pass over a data set whose own method is general does not get here.
        qCWarning(lcTaxForms) << "simplified method without a business type: computed as business type"
                              << tp.SelJigyoKbn;
        result.Notices.append(TaxNoticeJigyoKbnUnset);
    }

    try {
        // With false no message box appears; a corrected business type is still reported through
        // the notices.
        CheckZeiCodeAndKeisan(ctx, false, steps, &result.Notices);
    } catch (const std::overflow_error &e) {
        // A figure of the attached forms no longer fits a currency value.
        throw ETaxPassError(TaxPassFailureText(QStringLiteral("%1の計算で、金額が計算できる範囲を超えました。")
                                                   .arg(request.Kaze == 1 ? QStringLiteral("簡易課税")
                                                                          : QStringLiteral("原則課税")),
                                               QString::fromUtf8(e.what())),
                            QStringLiteral("CheckZeiCodeAndKeisan"));
    }
    return result;
}
