#include "taxforms/TaxPassStepsDb.h"

#include "tax/KanpuMeisai.h"
#include "tax/TaxKazeiSetStore.h"
#include "tax/TokureiKeisan.h"

#include <utility>

TTaxPassStepsDb::TTaxPassStepsDb(TDM &dm, int dataAccessKbn, TDateTime runKaisi, TDateTime runOwari,
                                 TSiwakeSyuukeiProgress progress, TSiwakeRowCache *journal)
    : m_dm(dm), m_dataAccessKbn(dataAccessKbn), m_runKaisi(runKaisi), m_runOwari(runOwari),
      m_progress(std::move(progress)), m_journal(journal ? *journal : m_ownJournal)
{
}

void TTaxPassStepsDb::ReadTaxSettings(TTaxRunContext &ctx)
{
    // A fresh store per pass, as each pass starts from the stored settings.
    TTaxKazeiSetStore store(m_dm, ctx.accInf(), m_dataAccessKbn);
    ctx.TaxPar = store.GetKazeiSetRec(m_runKaisi, m_runOwari);
}

bool TTaxPassStepsDb::IsOldRateYunyuSiwake(int generation, const TTAXPAR &taxPar)
{
    if (generation < 4)
        return false;
    // Answered from the journal the aggregation reads next, so the run scans
    // the journal once.
    return ReadSiwakeJournal(m_dm, taxPar.KAISI, taxPar.OWARI, taxPar.SCODE, m_journal, m_progress)
               .oldRateImports()
        > 0;
}

void TTaxPassStepsDb::ReadSiwakeSyuukei(TTaxRunContext &ctx)
{
    m_lastSyuukei = TSiwakeSyuukeiResult();
    m_lastSyuukei = ::ReadSiwakeSyuukei(ctx, m_dm, m_progress, &m_journal);
}

void TTaxPassStepsDb::KeisanKanpuSiireMeisai(TTaxRunContext &ctx)
{
    ::KeisanKanpuSiireMeisai(ctx);
}
