#pragma once
// The consumption-tax data maker of one link: for the period the exporter
// sets, it reads the data set's tax-method settings, refuses a period that
// holds taxable-import journals at the old 3 % or 5 % rates, runs the
// aggregation and form calculation twice (first under the simplified, then
// under the general method), condenses each pass into its breakdown table
// and writes the "DATA" element into a document that already holds "SYSTEM"
// and "BASIC".
//
// All figures of the run live in the maker's own run context. After a
// completed run its TaxPar holds the general pass, with KAZE set back to the
// data set's own taxation method and KeikaSotiKbn set to the transitional
// kind found in the pass of that method; the exporter completes "BASIC" from
// there.
#include "export/SyohizeiUtiwake.h"
#include "export/XmlSaveDoc.h"
#include "platform/rtl/DateTime.h"
#include "tax/SiwakeSyuukei.h"
#include "tax/TaxRunContext.h"
#include "trialbalance/ZaimuDataLoad.h"

#include <QHash>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TDM;
class ITaxPassSteps;

// Result codes of fnSyohizaiXmlDataNodeSakusei.
inline constexpr int SyohizeiMakeDone = 1;           // "DATA" was written
inline constexpr int SyohizeiMakeStarted = 3;        // set when a run starts; no completed run returns it
inline constexpr int SyohizeiMakeCalcFailed = 5;     // the calculation could not be made
inline constexpr int SyohizeiMakeOldRateImports = 17; // stopped: taxable imports at the old rates

// The information box of the old-rate stop.
inline const QString SyohizeiOldRateTitle = QStringLiteral("情報");
inline const QString SyohizeiOldRateCaption1 =
    QStringLiteral("指定した集計期間内に旧税率（3% 又は 5%）の課税貨物に係る仕訳が存在するため");
inline const QString SyohizeiOldRateCaption2 = QStringLiteral("連動ファイルは作成できません。");

// Makes the data-set steps of one run for the period it computes.
using TTaxPassStepsFactory =
    std::function<std::unique_ptr<ITaxPassSteps>(TDateTime runKaisi, TDateTime runOwari)>;

class TSyohizeiDataMake : public TZaimuDataLoad {
public:
    // dm's open data set and its company information accInf; both must
    // outlive the maker. stepsFactory makes the reads of the data set a run
    // needs; empty takes the standard ones on dm (with DataAccessKbn), whose
    // aggregation reports to progress (which may stop it).
    TSyohizeiDataMake(TDM &dm, const TACCINF &accInf, TTaxPassStepsFactory stepsFactory = {},
                      TSiwakeSyuukeiProgress progress = {});
    ~TSyohizeiDataMake() override;

    // Runs one export into the document and answers the result code:
    // SyohizeiMakeDone once "DATA" is written; SyohizeiMakeOldRateImports
    // after the information box of the old-rate stop (nothing aggregated,
    // no "DATA"); SyohizeiMakeCalcFailed when the form generation has no
    // calculator (FailureText() says why). Errors of the settings, the
    // aggregation and the writer pass on, leaving "DATA" missing or partly
    // written. Virtual so that an exporter can be tried against a scripted
    // run.
    virtual int fnSyohizaiXmlDataNodeSakusei(TXmlSaveDoc &_XmlSaveDoc);

    // Transitional-measure kind found in the pass of the data set's own
    // taxation method; -1 until such a pass has run.
    int Shohizei_Keikasoti_KazeisisanJyoto = -1;

    // The records of the run.
    TTaxRunContext &TaxRun() { return m_ctx; }
    const TTaxRunContext &TaxRun() const { return m_ctx; }
    const TSyohizeiUtiwakeGensoku &UtiwakeGensoku() const { return FSyohizeiUtiwakeGensoku; }
    const TSyohizeiUtiwakeKani &UtiwakeKani() const { return FSyohizeiUtiwakeKani; }

    // The aggregation period of the last run.
    TDateTime RunKaisi() const { return m_runKaisi; }
    TDateTime RunOwari() const { return m_runOwari; }
    // What the passes decided on their own, for the summary and the log.
    const QStringList &Notices() const { return m_notices; }
    // Why the last run answered SyohizeiMakeCalcFailed.
    const QString &FailureText() const { return m_failureText; }

private:
    // The tax-inclusion kinds of the aggregation and of the return, as the
    // data module answers them for the open data set.
    class TDmZeiKbnSource : public ITaxZeiKbnSource {
    public:
        TDmZeiKbnSource(TDM &dm, const TSiwakeRowCache &journal) : m_dm(dm), m_journal(journal) {}
        int GetSyuukeiZeikbn(int zeiKbn, int type, int siwakeTable) const override;
        int GetOutputZeikbn_TaxSinkokusyo(int zeiKbn, int type, int siwakeTable) const override;
        // Forgets the answers of an earlier run.
        void NewRun() { m_outputZeikbn.clear(); }

    private:
        TDM &m_dm;
        // The journal the run's passes read, once read: it answers the
        // year-end question of the current journal without another scan.
        const TSiwakeRowCache &m_journal;
        // The output kind asks the journal; one run asks it once per case.
        mutable QHash<QPair<int, QPair<int, int>>, int> m_outputZeikbn;
    };

    // The first and last day of the period of StartMNum..EndMNum.
    void computePeriod();

    int prErrCode = SyohizeiMakeStarted;
    TSyohizeiUtiwakeGensoku FSyohizeiUtiwakeGensoku;
    TSyohizeiUtiwakeKani FSyohizeiUtiwakeKani;

    // The journal of the current run, kept by the standard steps.
    TSiwakeRowCache m_journal;
    TDmZeiKbnSource m_zeiKbnSource; // before the context, which points at it
    TTaxRunContext m_ctx;
    TTaxPassStepsFactory m_stepsFactory;
    TDateTime m_runKaisi;
    TDateTime m_runOwari;
    QStringList m_notices;
    QString m_failureText;
};
