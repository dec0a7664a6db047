#include "export/SyohizeiDataMake.h"

#include "database/DataModule.h"
#include "database/JournalChecks.h"
#include "export/SyohizeiDataNode.h"
#include "foundation/AccountingPeriod.h"
#include "foundation/GlobalRecords.h"
#include "foundation/MessageSink.h"
#include "tax/TokureiKeisan.h"
#include "taxforms/TaxPass.h"
#include "taxforms/TaxPassStepsDb.h"

#include <QLoggingCategory>

#include <utility>

// Warnings only unless asked for (QT_LOGGING_RULES).
Q_LOGGING_CATEGORY(lcSyohizeiDataMake, "tv.export.datamake", QtWarningMsg)

namespace {

// The cell of the settlement: a period that ends in another last cell ends on
// the last day of the fiscal year.
constexpr int KessanCell = 15;

TTaxPassStepsFactory standardSteps(TDM &dm, TSiwakeSyuukeiProgress progress, TSiwakeRowCache &journal)
{
    return [&dm, progress = std::move(progress), &journal](TDateTime runKaisi,
                                                           TDateTime runOwari) -> std::unique_ptr<ITaxPassSteps> {
        return std::make_unique<TTaxPassStepsDb>(dm, DataAccessKbn, runKaisi, runOwari, progress, &journal);
    };
}

} // namespace

TSyohizeiDataMake::TSyohizeiDataMake(TDM &dm, const TACCINF &accInf, TTaxPassStepsFactory stepsFactory,
                                     TSiwakeSyuukeiProgress progress)
    : TZaimuDataLoad(dm.IBDatabaseDAT), m_zeiKbnSource(dm, m_journal), m_ctx(accInf, &m_zeiKbnSource),
      m_stepsFactory(stepsFactory ? std::move(stepsFactory) : standardSteps(dm, std::move(progress), m_journal))
{
    Shohizei_Keikasoti_KazeisisanJyoto = -1;
}

TSyohizeiDataMake::~TSyohizeiDataMake() = default;

int TSyohizeiDataMake::TDmZeiKbnSource::GetSyuukeiZeikbn(int zeiKbn, int type, int siwakeTable) const
{
    return ::GetSyuukeiZeikbn(zeiKbn, type, siwakeTable);
}

int TSyohizeiDataMake::TDmZeiKbnSource::GetOutputZeikbn_TaxSinkokusyo(int zeiKbn, int type, int siwakeTable) const
{
    // Year-end tax-exclusion entries of the current journal: the journal
    // read of the run counts them (every live debit line, of any date and
    // facility), so the question needs no scan of its own.
    if (zeiKbn == 0 && type == 0 && siwakeTable == 0) {
        if (const TSiwakeJournal *journal = m_journal.kept())
            return journal->yearEndExclusions() > 0 ? 1 : 0;
    }
    const QPair<int, QPair<int, int>> key(zeiKbn, {type, siwakeTable});
    const auto it = m_outputZeikbn.constFind(key);
    if (it != m_outputZeikbn.cend())
        return it.value();
    const int kbn = ::GetOutputZeikbn_TaxSinkokusyo(m_dm, zeiKbn, type, siwakeTable);
    m_outputZeikbn.insert(key, kbn);
    return kbn;
}

void TSyohizeiDataMake::computePeriod()
{
    const TACCINF &acc = m_ctx.accInf();
    m_runKaisi = GetKikanStartDate(StartMNum(), acc.SIME, true, acc.KISHU, acc.KIMATU);
    m_runOwari = GetKikanEndDate(EndMNum(), acc.SIME, true, acc.KISHU, acc.KIMATU);
    if (LastMNum() != KessanCell && EndMNum() == LastMNum())
        m_runOwari = acc.KIMATU;
}

int TSyohizeiDataMake::fnSyohizaiXmlDataNodeSakusei(TXmlSaveDoc &_XmlSaveDoc)
{
    prErrCode = SyohizeiMakeStarted;
    m_notices.clear();
    m_failureText.clear();

    computePeriod();
    // Nothing of an earlier run answers for this one.
    m_journal.clear();
    m_zeiKbnSource.NewRun();
    const std::unique_ptr<ITaxPassSteps> steps = m_stepsFactory(m_runKaisi, m_runOwari);

    // Simplified pass. It alone looks for taxable imports at the old rates,
    // before anything is aggregated.
    TTaxPassRequest request;
    request.Kaze = 1;
    request.Kaisi = m_runKaisi;
    request.Owari = m_runOwari;
    request.CheckOldRateImports = true;
    const TTaxPassResult kani = RunTaxCalculationPass(m_ctx, *steps, request);
    // The data set's own method, as its settings stood when the run began.
    const int ownKaze = kani.OwnKaze;
    m_notices += kani.Notices;
    if (kani.Status == TTaxPassStatus::OldRateImports) {
        prErrCode = SyohizeiMakeOldRateImports;
        qCInfo(lcSyohizeiDataMake) << "old-rate taxable imports in" << m_runKaisi.toDate() << "to"
                                   << m_runOwari.toDate() << "- no link data";
        ShowMessageBox(SyohizeiOldRateCaption1 + QLatin1Char('\r') + SyohizeiOldRateCaption2, MsgType::Information,
                       MsgButtons::Yes, SyohizeiOldRateTitle);
        return prErrCode;
    }
    if (kani.Status != TTaxPassStatus::Calculated) {
        prErrCode = SyohizeiMakeCalcFailed;
        m_failureText = kani.Message;
        return prErrCode;
    }
    MakeUtiwakeKani(m_ctx.TaxPar, TaxJIGYOU(), FSyohizeiUtiwakeKani);
    prErrCode = SyohizeiMakeDone;
    if (ownKaze == 1)
        Shohizei_Keikasoti_KazeisisanJyoto = SetOldZeirituTorihiki(m_ctx);

    // General pass, from freshly read settings.
    request.Kaze = 0;
    request.CheckOldRateImports = false;
    const TTaxPassResult gensoku = RunTaxCalculationPass(m_ctx, *steps, request);
    m_notices += gensoku.Notices;
    if (gensoku.Status != TTaxPassStatus::Calculated) {
        prErrCode = SyohizeiMakeCalcFailed;
        m_failureText = gensoku.Message;
        return prErrCode;
    }
    MakeUtiwakeGensoku(m_ctx.TaxPar, FSyohizeiUtiwakeGensoku);
    prErrCode = SyohizeiMakeDone;
    if (ownKaze == 0)
        Shohizei_Keikasoti_KazeisisanJyoto = SetOldZeirituTorihiki(m_ctx);

    // Both passes read one journal: its notices would otherwise stand twice.
    m_notices.removeDuplicates();
    m_ctx.TaxPar.KAZE = ownKaze;
    m_ctx.TaxPar.KeikaSotiKbn = Shohizei_Keikasoti_KazeisisanJyoto;

    WriteSyohizeiDataNode(_XmlSaveDoc, nullptr, m_ctx, FSyohizeiUtiwakeGensoku, FSyohizeiUtiwakeKani);
    return prErrCode;
}
