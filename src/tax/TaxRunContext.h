#pragma once
// Everything one consumption-tax run works on: the parameters and
// aggregates, the return, every attached form, the special-calculation
// worksheets and the refund-statement details, together with the company
// information of the data set the run reads. The data maker owns one context
// per export and passes it to every routine, so two runs can never mix their
// figures. The records keep the names they have throughout the tax units.
#include "foundation/AccInfRec.h"
#include "tax/FuhyoRecords.h"
#include "tax/TaxRecords.h"

// What the data module answers about the data set's tax-inclusion kinds.
class ITaxZeiKbnSource {
public:
    virtual ~ITaxZeiKbnSource() = default;
    // The kind the aggregation works with.
    virtual int GetSyuukeiZeikbn(int zeiKbn, int type, int siwakeTable) const = 0;
    // The kind the return is declared with (1 once the closing tax-exclusion
    // entries of a tax-included data set have been generated).
    virtual int GetOutputZeikbn_TaxSinkokusyo(int zeiKbn, int type, int siwakeTable) const = 0;
};

class TTaxRunContext {
public:
    // The company information must outlive the context; so must the source,
    // which may be null (both kinds are then the stored kind).
    explicit TTaxRunContext(const TACCINF &accInf, const ITaxZeiKbnSource *zeiKbnSource = nullptr);
    TTaxRunContext(const TTaxRunContext &) = delete;
    TTaxRunContext &operator=(const TTaxRunContext &) = delete;

    const TACCINF &accInf() const { return *m_accInf; }
    const ITaxZeiKbnSource *zeiKbnSource() const { return m_zeiKbnSource; }

    TTAXPAR TaxPar;
    TSinkokusyo Sinkokusyo;

    // Generation 0.
    TFUHYOU1 Fuhyou1;
    TFUHYOU22 Fuhyou22;
    TFUHYOU4 Fuhyou4;
    TFUHYOU5 Fuhyou5;

    // The 2014 forms.
    TFuhyou1Columns_H260401 Fuhyou1_H260401;
    TFuhyou2Columns_H260401 Fuhyou2_H260401;
    TFuhyou4Columns_H260401 Fuhyou4_H260401;
    TFuhyou5Columns_H260401 Fuhyou5_H260401;
    TFuhyouSyuukei_H260401 FuhyouSyuukei_H260401;

    // The current forms.
    TFuhyou1Columns_R011001 Fuhyou1_R011001;
    TFuhyou2Columns_R011001 Fuhyou2_R011001;
    TFuhyou4Columns_R011001 Fuhyou4_R011001;
    TFuhyou5Columns_R011001 Fuhyou5_R011001;
    TFuhyou6Columns_R051001 Fuhyou6_R051001;
    TFuhyouSyuukei_R011001 FuhyouSyuukei_R011001;

    // Special calculations of the reduced rate.
    TTokureiKeisan_Uriage010_R011001 TokureiKeisan_Uriage010;
    TTokureiKeisan_Uriage020_R011001 TokureiKeisan_Uriage020;
    TTokureiKeisan_Siire010_R011001 TokureiKeisan_Siire010;

    // Refund-statement details by data type.
    TKanpuMeisai_Hojin KanpuMeisai_Hojin;
    TKanpuMeisai_Kojin KanpuMeisai_Kojin;

private:
    const TACCINF *m_accInf;
    const ITaxZeiKbnSource *m_zeiKbnSource;
};

// Resets the attached-form records for a new calculation pass (run after the
// settings are in TaxPar and before the journal is aggregated):
// - the return: lines 1..31 and 36..48 and the flag; lines 32..35 are kept;
// - the 2014 summary, Fuhyou1, Fuhyou4 and Fuhyou5 (Fuhyou5's two business
//   kind fields start at 1);
// - Fuhyou22 with its fixed-asset adjustments taken from TaxPar, its method
//   text and flag kept;
// - the refund details of the company's data type (1 and 3 corporations,
//   2 individuals), the other record untouched;
// - every column of the 2014 and current forms 1, 2, 4 and 5, keeping the
//   fields the calculators assign themselves.
// The current-form summary and attached form 6 are left to their calculators.
void ClearFuhyoRecs(TTaxRunContext &ctx);
