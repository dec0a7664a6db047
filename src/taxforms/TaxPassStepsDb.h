#pragma once
// The steps of a calculation pass on the open data set: the tax-method
// settings store, the old-rate import check, the journal aggregation and the
// finish of the refund statement's purchase details.
//
// The settings are narrowed for the period the export computes (given here),
// never for whatever period an earlier pass left in a record. What the
// aggregation reports besides the figures (warnings about lines it could not
// sum) is kept for the caller in LastSyuukei().
//
// One object serves the passes of one run (an export's simplified and general
// passes): the journal is read once, by the old-rate import check or by the
// first aggregation, and later passes over the same period and facility
// aggregate the rows kept from that read. Make a new object
// for a new run, so no pass sees a journal older than its run. A caller that
// wants to look at the journal of the run too (say its year-end entries)
// hands in the cache to keep it in; it then clears it per run.
#include "platform/rtl/DateTime.h"
#include "tax/SiwakeSyuukei.h"
#include "taxforms/TaxPassSteps.h"

class TDM;

class TTaxPassStepsDb : public ITaxPassSteps {
public:
    // dataAccessKbn 1: the data set may only be read (the settings are then
    // not created in it). progress is handed to every aggregation.
    TTaxPassStepsDb(TDM &dm, int dataAccessKbn, TDateTime runKaisi, TDateTime runOwari,
                    TSiwakeSyuukeiProgress progress = {}, TSiwakeRowCache *journal = nullptr);

    void ReadTaxSettings(TTaxRunContext &ctx) override;
    bool IsOldRateYunyuSiwake(int generation, const TTAXPAR &taxPar) override;
    // Raises ETaxPassError when the period holds lines the link file cannot
    // carry, ETaxPassCancelled or ETaxPassBusy as the aggregation does.
    void ReadSiwakeSyuukei(TTaxRunContext &ctx) override;
    void KeisanKanpuSiireMeisai(TTaxRunContext &ctx) override;

    const TSiwakeSyuukeiResult &LastSyuukei() const { return m_lastSyuukei; }
    QStringList SyuukeiWarnings() const override { return m_lastSyuukei.warnings; }

private:
    TDM &m_dm;
    int m_dataAccessKbn;
    TDateTime m_runKaisi;
    TDateTime m_runOwari;
    TSiwakeSyuukeiProgress m_progress;
    TSiwakeSyuukeiResult m_lastSyuukei;
    TSiwakeRowCache m_ownJournal;
    TSiwakeRowCache &m_journal;
};
