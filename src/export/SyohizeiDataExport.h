#pragma once
// The consumption-tax exporter: the export base whose "DATA" comes from the
// consumption-tax data maker, after which three leaves of "BASIC" are
// corrected with what the run found (the taxation method of the settings,
// the transitional measure, the two-tenths special rule).
//
// A run that does not end in success never lets the export go on: every
// result code of the maker other than "DATA written" becomes an
// EDataExportError, so the caller does not save the document.
#include "export/ComDataExport.h"
#include "tax/SiwakeSyuukei.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <utility>

class TDM;
class TSyohizeiDataMake;

class TSyohizeiDataExport : public TComDataExport {
public:
    using TComDataExport::TComDataExport;

    // Runs the data maker over the data module's open data set (DM, AccInf)
    // for KikanFrom..KikanTo and completes "BASIC" (which SetBasicNode must
    // have written). Raises EDataExportError:
    //   result 5:  "消費税の集計処理に失敗しました。", code 1
    //   result 6:  "決算書項目で空の印刷名称が存在します。", code 2
    //   result 8:  "PEwSolNi.DLLのﾛｰﾄﾞに失敗しました。", code 5
    //   result 17: "計算対象外のデータ　または　計算条件が選択されました。", code 17
    //   any other result but 1: "消費税の集計処理に失敗しました。", code 1, the
    //     result code named in the context;
    // a pass the aggregation stopped gives its own message and context with
    // code 1 (code 16, a stop, when the operator cancelled it). Other errors
    // pass on. The maker is released in every case.
    void SetDataNode(TXmlSaveDoc &_XmlSaveDoc) override;

    // The data module the next runs read from (nullptr: DM) and the callback
    // their aggregation reports to; a callback that answers false stops the
    // run with code 16. A worker gives its own data module here.
    void SetRunDataModule(TDM *ADM) { m_runDm = ADM; }
    void SetProgress(TSiwakeSyuukeiProgress AProgress) { m_progress = std::move(AProgress); }

    // What the last run decided on its own (for the summary and the log).
    const QStringList &Notices() const { return m_notices; }

    // The error for a maker result other than 1; a result of 1 raises nothing.
    static void RaiseOnMakeResult(int AResult);

protected:
    // The maker of one run; the standard one works on the run data module
    // (DM unless set) and AccInf, hands it the progress callback, and raises
    // std::logic_error when no data set is open.
    virtual std::unique_ptr<TSyohizeiDataMake> CreateDataMake();

private:
    QStringList m_notices;
    TDM *m_runDm = nullptr;
    TSiwakeSyuukeiProgress m_progress;
};
