/*
 * Runs the consumption-tax calculation through a TSyohizeiDataMake object and puts its outcome
 * into the document. SetDataNode hands over the period and tax settings, lets the maker do its
 * work, translates failures into EDataExportError and finally replaces leaves of BASIC that were
 * written before the calculation. BASIC therefore has to be in the document when it starts.
 */
#include "export/SyohizeiDataExport.h"

#include "database/DataModule.h"
#include "export/DataExportError.h"
#include "export/SyohizeiDataMake.h"
#include "export/XmlSaveDoc.h"
#include "foundation/GlobalRecords.h"
#include "tax/TaxPassError.h"

#include <stdexcept>

namespace {

// Error codes the wizard knows: 16 reports a stop in an information box,
// every other code a failure.
constexpr int ErrCodeSyuukei = 1;
constexpr int ErrCodeStopped = 16;

QString syohizeiFlag12(bool first)
{
    return first ? QStringLiteral("1") : QStringLiteral("2");
}

} // namespace

// Returns only for SyohizeiMakeDone. The result is not the error code: 6 is reported as 2 and 8 as
// 5, while SyohizeiMakeOldRateImports is passed on unchanged.
void TSyohizeiDataExport::RaiseOnMakeResult(int AResult)
{
    switch (AResult) {
    case SyohizeiMakeDone:
        return;
    case SyohizeiMakeCalcFailed:
        throw EDataExportError(QStringLiteral("消費税の集計処理に失敗しました。"), QString(), ErrCodeSyuukei);
    case 6:
        throw EDataExportError(QStringLiteral("決算書項目で空の印刷名称が存在します。"), QString(), 2);
    case 8:
        throw EDataExportError(QStringLiteral("PEwSolNi.DLLのﾛｰﾄﾞに失敗しました。"), QString(), 5);
    case SyohizeiMakeOldRateImports:
        throw EDataExportError(QStringLiteral("計算対象外のデータ　または　計算条件が選択されました。"), QString(),
                               SyohizeiMakeOldRateImports);
    default:
        // A run that did not say it wrote "DATA" must not be saved as if it had.
        throw EDataExportError(QStringLiteral("消費税の集計処理に失敗しました。"),
                               QStringLiteral("結果コード：%1").arg(AResult), ErrCodeSyuukei);
    }
}

std::unique_ptr<TSyohizeiDataMake> TSyohizeiDataExport::CreateDataMake()
{
    // A data module set on this object takes precedence over the global DM.
    TDM *dm = m_runDm ? m_runDm : DM;
    if (!dm || !dm->IBDatabaseDAT.isConnected())
        throw std::logic_error("consumption-tax export without an open data set");
    return std::make_unique<TSyohizeiDataMake>(*dm, AccInf, TTaxPassStepsFactory(), m_progress);
}

void TSyohizeiDataExport::SetDataNode(TXmlSaveDoc &_XmlSaveDoc)
{
    // Cleared first, so a run that throws leaves no notices of an earlier one.
    m_notices.clear();
    const std::unique_ptr<TSyohizeiDataMake> make = CreateDataMake();

    make->SetStartMNum(KikanFrom);
    make->SetEndMNum(KikanTo);
    make->SetLastMNum(LastNo);
    make->SetZeiKbn(TaxUH);
    // The method the run's record holds before the run, not this object's
    // TaxKAZEI; the maker reads neither.
    make->SetTaxKAZEI(make->TaxRun().TaxPar.KAZE);
    make->SetTaxJIGYOU(TaxJIGYOU);
    make->SetTaxKEISAN(TaxKEISAN);

    int result = 0;
    try {
        result = make->fnSyohizaiXmlDataNodeSakusei(_XmlSaveDoc);
    } catch (const ETaxPassCancelled &e) {
        // A cancelled run carries 16, so the wizard reports a stop and not a failure.
        throw EDataExportError(e.Message(), e.Context(), ErrCodeStopped);
    } catch (const ETaxPassError &e) {
        throw EDataExportError(e.Message(), e.Context(), ErrCodeSyuukei);
    }
    // Taken before the result is checked, so the notices are kept even when RaiseOnMakeResult
    // throws.
    m_notices = make->Notices();
    RaiseOnMakeResult(result);

    // tp refers into the record held by make, so make must live until the last change below.
    const TTAXPAR &tp = make->TaxRun().TaxPar;
    const TXmlNode basic = _XmlSaveDoc.fnXmlGetNode(nullptr, QStringLiteral("BASIC"));
    // The state after the run counts here: KAZE 0 gives 1, another value 2.
    _XmlSaveDoc.fnXmlNodeValueChange(basic, QStringLiteral("KAZEIKUBUN"), syohizeiFlag12(tp.KAZE == 0));
    _XmlSaveDoc.fnXmlNodeValueChange(basic, QStringLiteral("KEIKASHOCHIKAZEISHISAN"),
                                     syohizeiFlag12(tp.KeikaSotiKbn == -1));
    _XmlSaveDoc.fnXmlNodeValueChange(basic, QStringLiteral("NIWARITOKUREI"),
                                     syohizeiFlag12(tp.ZeigakuKoujyo2WariTokurei == 1));
}
