#include "taxforms/TaxPass.h"

#include "tax/TaxArithmetic.h"
#include "taxforms/TaxFormsLog.h"
#include "taxforms/ZeiCodeCheck.h"

TTaxPassResult RunTaxCalculationPass(TTaxRunContext &ctx, ITaxPassSteps &steps, const TTaxPassRequest &request)
{
    TTaxPassResult result;
    TTAXPAR &tp = ctx.TaxPar;

    steps.ReadTaxSettings(ctx);
    result.OwnKaze = tp.KAZE;

    tp.KAISI = request.Kaisi;
    tp.OWARI = request.Owari;
    tp.KAZE = request.Kaze;
    tp.TUMIAGE = false;
    tp.SinkokuYousikiKbn = request.SinkokuYousikiKbn.value_or(GetNewSinkokuYousiki(tp));

    if (request.CheckOldRateImports && steps.IsOldRateYunyuSiwake(tp.SinkokuYousikiKbn, tp)) {
        result.Status = TTaxPassStatus::OldRateImports;
        return result;
    }

    ClearFuhyoRecs(ctx);
    steps.ReadSiwakeSyuukei(ctx);

    // The settings compute a simplified company without a business type as
    // type 4; its return depends on that, so the user is told.
    if (request.Kaze == 1 && result.OwnKaze == 1 && ctx.accInf().TAXJIGYOU == 0) {
        qCWarning(lcTaxForms) << "simplified method without a business type: computed as business type"
                              << tp.SelJigyoKbn;
        result.Notices.append(TaxNoticeJigyoKbnUnset);
    }

    if (CheckZeiCodeAndKeisan(ctx, false, steps, &result.Notices) == TTaxCalcResult::GenerationNotBuilt) {
        result.Status = TTaxPassStatus::GenerationNotBuilt;
        result.Message = TaxCalcGenerationNotBuiltMessage;
    }
    return result;
}
