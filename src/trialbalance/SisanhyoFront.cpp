/*
 * Routes trial-balance reads, statements, comparisons and total-line calculations to the medical
 * or the standard routines, chosen by the ZaimuDataType of the account data. The free functions
 * come in two sets: one works on a TSisanhyoVariants passed in, the other builds one from the open
 * data set and forwards to the first. TFbSisanhyoVariants then packs its transactions, account
 * data and settings into the environment each routine expects. Reads run on the snapshot
 * transaction, while the calculations look up total names on the main one.
 */
#include "trialbalance/SisanhyoFront.h"

#include "database/DataModule.h"
#include "database/MsdHoukoku.h"
#include "database/QueryFactory.h"
#include "foundation/GlobalRecords.h"
#include "trialbalance/BalanceCalc.h"
#include "trialbalance/HikakuSisanhyo.h"
#include "trialbalance/SisanhyoRead.h"

TFbSisanhyoVariants::TFbSisanhyoVariants(fb::Transaction &snapshot, fb::Transaction &main, const TACCINF &acc,
                                         TSisanhyoSettings settings)
    : m_snapshot(snapshot), m_main(main), m_acc(acc), m_settings(settings)
{
}

bool TFbSisanhyoVariants::sisanhyoMedical(TBalanceRecs &lines, TBalanceSortRecs &sort, const QString &ASCODE,
                                          const QString &ABCODE, int AZeiKbn, int ABalanceType, int APaperKbn,
                                          int AYousikiKbn, int AHaifu, int AJigyoKbn)
{
    // The runner is a local that env passes on to the read, so both last for this one call. The
    // env fields are filled by position: zaidanHojin and kikinAri sit side by side, and swapping
    // them would still compile.
    TFbSisanhyoRunner runner(m_snapshot, m_acc);
    TSisanhyoReadEnv env{runner, m_acc, m_settings.zaidanHojin, m_settings.kikinAri, m_settings.tegataSosai};
    return GetSisanhyo_Medical(lines, sort, ASCODE, ABCODE, AZeiKbn, ABalanceType, APaperKbn, AYousikiKbn, AHaifu,
                               AJigyoKbn, env);
}

bool TFbSisanhyoVariants::sisanhyoStandard(TBalanceRecs &lines, TBalanceSortRecs &sort, const QString &ASCODE,
                                           const QString &ABCODE, int AZeiKbn, int ABalanceType, int APaperKbn,
                                           int AYousikiKbn, int AHaifu, int AZenkiZeiAtukai)
{
    TFbSisanhyoRunner runner(m_snapshot, m_acc);
    // The two medical answers are fixed to false here, whatever m_settings holds; only tegataSosai
    // is taken from the settings.
    TSisanhyoReadEnv env{runner, m_acc, false, false, m_settings.tegataSosai};
    return GetSisanhyo_Standard(lines, sort, ASCODE, ABCODE, AZeiKbn, ABalanceType, APaperKbn, AYousikiKbn, AHaifu,
                                AZenkiZeiAtukai, env);
}

bool TFbSisanhyoVariants::hikakuMedical(TBalanceRecs &lines, TBalanceSortRecs &sort, const QString &ASCODE,
                                        const QString &ABCODE, int AZeiKbn, int ABalanceType, int APaperKbn,
                                        int AHaifu, int AJigyoKbn, int AYousikiKbn, int AZenkiZeiAtukai)
{
    TFbSisanhyoRunner runner(m_snapshot, m_acc);
    TSisanhyoReadEnv env{runner, m_acc, m_settings.zaidanHojin, m_settings.kikinAri, m_settings.tegataSosai};
    // The comparison takes AHaifu and AJigyoKbn before AYousikiKbn, whereas GetSisanhyo_Medical
    // takes AYousikiKbn first. All are int, so the compiler does not catch a wrong order.
    return GetHikakuSisanhyo_Medical(lines, sort, ASCODE, ABCODE, AZeiKbn, ABalanceType, APaperKbn, AHaifu, AJigyoKbn,
                                     AYousikiKbn, AZenkiZeiAtukai, env);
}

bool TFbSisanhyoVariants::hikakuStandard(TBalanceRecs &lines, TBalanceSortRecs &sort, const QString &ASCODE,
                                         const QString &ABCODE, int AZeiKbn, int ABalanceType, int APaperKbn,
                                         int AHaifu, int AHikakuYousiki)
{
    TFbSisanhyoRunner runner(m_snapshot, m_acc);
    TSisanhyoReadEnv env{runner, m_acc, false, false, m_settings.tegataSosai};
    return GetHikakuSisanhyo_Standard(lines, sort, ASCODE, ABCODE, AZeiKbn, ABalanceType, APaperKbn, AHaifu,
                                      AHikakuYousiki, env);
}

void TFbSisanhyoVariants::balanceMedical(TBalanceRecs &lines, int ASyuukeiKbn, int AKikan, int AStartNo, int AEndNo,
                                         int AJigyoKbn)
{
    // Names are read through m_main rather than the snapshot used by the reads. There is no result
    // to test: the calculation works on the caller's lines in place.
    TFbTotalNameSource names(m_main);
    TBalanceCalcEnv env{m_acc, names, m_settings.kingakuPlus, m_settings.tegataSosai};
    pcBalanceSheet_Calcu_Medical(lines, ASyuukeiKbn, AKikan, AStartNo, AEndNo, AJigyoKbn, env);
}

void TFbSisanhyoVariants::balanceStandard(TBalanceRecs &lines, int ASyuukeiKbn, int AKikan, int AStartNo, int AEndNo)
{
    TFbTotalNameSource names(m_main);
    TBalanceCalcEnv env{m_acc, names, m_settings.kingakuPlus, m_settings.tegataSosai};
    pcBalanceSheet_Calcu(lines, ASyuukeiKbn, AKikan, AStartNo, AEndNo, env);
}

std::unique_ptr<TSisanhyoVariants> DataSetSisanhyoVariants()
{
    TDM &dm = CurrentDataModule();
    // The settings are taken from the globals at this moment, so a later change to SystemDef does
    // not reach an object already built.
    TSisanhyoSettings s;
    s.tegataSosai = SystemDef.KessansyoTegataSosai;
    s.kingakuPlus = SystemDef.KingakuPlus;
    // The overview answers are read only where the medical total lines use them.
    if (AccInf.ZaimuDataType == vqztJorvaKesh) {
        s.zaidanHojin = IsZaidanHojin();
        // The second question is asked only when the first answer is no, so the two flags are
        // never both true: with zaidanHojin true, kikinAri is false without a call.
        s.kikinAri = !s.zaidanHojin && IsKikinAri();
    }
    return std::make_unique<TFbSisanhyoVariants>(dm.IBTransactionDATSS, dm.IBTransactionDAT, AccInf, s);
}

namespace {

// Decides the layout anew on each call from the account data of v, not from its class, so another
// TSisanhyoVariants is routed the same way. The test must match the one in
// DataSetSisanhyoVariants, or the medical routines would run with both medical flags left false.
bool medical(const TSisanhyoVariants &v)
{
    return v.acc().ZaimuDataType == vqztJorvaKesh;
}

} // namespace

bool GetSisanhyo(TSisanhyoVariants &v, TBalanceRecs &ABalanceRec, TBalanceSortRecs &ASortRec, const QString &ASCODE,
                 const QString &ABCODE, int AZeiKbn, int ABalanceType, int APaperKbn, int AYousikiKbn, int AHaifu,
                 int AJigyoKbn, int AZenkiZeiAtukai)
{
    // Each layout drops one argument: the medical read gets no AZenkiZeiAtukai, the standard read
    // no AJigyoKbn.
    if (medical(v))
        return v.sisanhyoMedical(ABalanceRec, ASortRec, ASCODE, ABCODE, AZeiKbn, ABalanceType, APaperKbn, AYousikiKbn,
                                 AHaifu, AJigyoKbn);
    return v.sisanhyoStandard(ABalanceRec, ASortRec, ASCODE, ABCODE, AZeiKbn, ABalanceType, APaperKbn, AYousikiKbn,
                              AHaifu, AZenkiZeiAtukai);
}

// A statement is a trial-balance read with fixed arguments: layout 1 and AHaifu 0 in both charts,
// with paper kind 3 for medical and 4 for standard. In the medical chart AKind and AZenkiZeiAtukai
// have no effect, since zeros are passed in their place.
bool GetKessansyo(TSisanhyoVariants &v, TBalanceRecs &ABalanceRec, TBalanceSortRecs &ASortRec, int AKind,
                  int AZeiKbn, int AJigyoKbn, int AZenkiZeiAtukai)
{
    if (medical(v))
        return GetSisanhyo(v, ABalanceRec, ASortRec, QString(), QString(), AZeiKbn, 0, 3, 1, 0, AJigyoKbn, 0);
    // AKind is scaled into the balance type, so kind 2 reads with ABalanceType 20. AJigyoKbn is
    // passed along, but GetSisanhyo drops it for this layout.
    return GetSisanhyo(v, ABalanceRec, ASortRec, QStringLiteral("dummy"), QStringLiteral("dummy"), AZeiKbn, AKind * 10,
                       4, 1, 0, AJigyoKbn, AZenkiZeiAtukai);
}

bool GetHikakuSisanhyo(TSisanhyoVariants &v, TBalanceRecs &ABalanceRec, TBalanceSortRecs &ASortRec,
                       const QString &ASCODE, const QString &ABCODE, int AZeiKbn, int ABalanceType, int APaperKbn,
                       int AHaifu, int AJigyoKbn, int AHikakuYousiki, int AYousikiKbn, int AZenkiZeiAtukai)
{
    // AHikakuYousiki counts only in the standard comparison; AJigyoKbn, AYousikiKbn and
    // AZenkiZeiAtukai count only in the medical one.
    if (medical(v))
        return v.hikakuMedical(ABalanceRec, ASortRec, ASCODE, ABCODE, AZeiKbn, ABalanceType, APaperKbn, AHaifu,
                               AJigyoKbn, AYousikiKbn, AZenkiZeiAtukai);
    return v.hikakuStandard(ABalanceRec, ASortRec, ASCODE, ABCODE, AZeiKbn, ABalanceType, APaperKbn, AHaifu,
                            AHikakuYousiki);
}

void CalcSisanhyoBalance(TSisanhyoVariants &v, TBalanceRecs &ABalanceRec, int ASyuukeiKbn, int AKikan, int AStartNo,
                         int AEndNo, int AJigyoKbn)
{
    if (medical(v))
        v.balanceMedical(ABalanceRec, ASyuukeiKbn, AKikan, AStartNo, AEndNo, AJigyoKbn);
    else
        v.balanceStandard(ABalanceRec, ASyuukeiKbn, AKikan, AStartNo, AEndNo);
}

bool GetSisanhyo(TBalanceRecs &ABalanceRec, TBalanceSortRecs &ASortRec, const QString &ASCODE, const QString &ABCODE,
                 int AZeiKbn, int ABalanceType, int APaperKbn, int AYousikiKbn, int AHaifu, int AJigyoKbn,
                 int AZenkiZeiAtukai)
{
    // The temporary pointer lives until the end of the full expression, so the variants object
    // outlasts the read and is freed just after it. The result of the read is returned unchanged.
    return GetSisanhyo(*DataSetSisanhyoVariants(), ABalanceRec, ASortRec, ASCODE, ABCODE, AZeiKbn, ABalanceType,
                       APaperKbn, AYousikiKbn, AHaifu, AJigyoKbn, AZenkiZeiAtukai);
}

bool GetKessansyo(TBalanceRecs &ABalanceRec, TBalanceSortRecs &ASortRec, int AKind, int AZeiKbn, int AJigyoKbn,
                  int AZenkiZeiAtukai)
{
    return GetKessansyo(*DataSetSisanhyoVariants(), ABalanceRec, ASortRec, AKind, AZeiKbn, AJigyoKbn, AZenkiZeiAtukai);
}

bool GetHikakuSisanhyo(TBalanceRecs &ABalanceRec, TBalanceSortRecs &ASortRec, const QString &ASCODE,
                       const QString &ABCODE, int AZeiKbn, int ABalanceType, int APaperKbn, int AHaifu, int AJigyoKbn,
                       int AHikakuYousiki, int AYousikiKbn, int AZenkiZeiAtukai)
{
    return GetHikakuSisanhyo(*DataSetSisanhyoVariants(), ABalanceRec, ASortRec, ASCODE, ABCODE, AZeiKbn, ABalanceType,
                             APaperKbn, AHaifu, AJigyoKbn, AHikakuYousiki, AYousikiKbn, AZenkiZeiAtukai);
}

void CalcSisanhyoBalance(TBalanceRecs &ABalanceRec, int ASyuukeiKbn, int AKikan, int AStartNo, int AEndNo,
                         int AJigyoKbn)
{
    // Builds a new variants object per call, which for a medical data set asks the overview
    // questions again although the calculation does not use the answers. Code that calculates many
    // ranges can build one object and call the overload that takes it.
    CalcSisanhyoBalance(*DataSetSisanhyoVariants(), ABalanceRec, ASyuukeiKbn, AKikan, AStartNo, AEndNo, AJigyoKbn);
}
