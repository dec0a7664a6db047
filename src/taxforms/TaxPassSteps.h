#pragma once
#include <QStringList>
// The steps of a calculation pass that read the data set: the tax-method
// settings, the old-rate import check, the journal aggregation and the
// finishing of the refund statement's purchase details. The pass and the
// calculators call them through this interface so that they never touch the
// database themselves; the data maker hands in the implementation.
#include "tax/TaxRunContext.h"

class ITaxPassSteps {
public:
    virtual ~ITaxPassSteps() = default;
    // Reads the data set's tax-method settings into ctx.TaxPar, replacing it
    // as a whole.
    virtual void ReadTaxSettings(TTaxRunContext &ctx) = 0;
    // True when the period of taxPar holds live journal lines of taxable
    // imports at the old 3 % or 5 % rates (form generation 4 and later).
    virtual bool IsOldRateYunyuSiwake(int generation, const TTAXPAR &taxPar) = 0;
    // Aggregates the period's journal lines into ctx.TaxPar (and collects the
    // refund statement's purchase details).
    virtual void ReadSiwakeSyuukei(TTaxRunContext &ctx) = 0;
    // What the last aggregation left out and why, for the user.
    virtual QStringList SyuukeiWarnings() const { return {}; }
    // Finishes the refund statement's purchase details after a general-method
    // calculation.
    virtual void KeisanKanpuSiireMeisai(TTaxRunContext &ctx) = 0;
};
