#pragma once
// The front through which the figure loader asks for trial-balance figures
// without knowing the chart layout: each operation picks the
// medical-corporation or the standard routine by the layout switch of the
// company information and passes its arguments on. Reads answer false for a
// failure their routine has reported.
#include "foundation/AccInfRec.h"
#include "trialbalance/BalanceCommon.h"

#include <QString>

#include <memory>

namespace fb {
class Transaction;
}

// The routines the front chooses between, on one data set.
class TSisanhyoVariants {
public:
    virtual ~TSisanhyoVariants() = default;
    // The company information (layout switch, opening month).
    virtual const TACCINF &acc() const = 0;
    virtual bool sisanhyoMedical(TBalanceRecs &lines, TBalanceSortRecs &sort, const QString &ASCODE,
                                 const QString &ABCODE, int AZeiKbn, int ABalanceType, int APaperKbn, int AYousikiKbn,
                                 int AHaifu, int AJigyoKbn) = 0;
    virtual bool sisanhyoStandard(TBalanceRecs &lines, TBalanceSortRecs &sort, const QString &ASCODE,
                                  const QString &ABCODE, int AZeiKbn, int ABalanceType, int APaperKbn, int AYousikiKbn,
                                  int AHaifu, int AZenkiZeiAtukai) = 0;
    virtual bool hikakuMedical(TBalanceRecs &lines, TBalanceSortRecs &sort, const QString &ASCODE,
                               const QString &ABCODE, int AZeiKbn, int ABalanceType, int APaperKbn, int AHaifu,
                               int AJigyoKbn, int AYousikiKbn, int AZenkiZeiAtukai) = 0;
    virtual bool hikakuStandard(TBalanceRecs &lines, TBalanceSortRecs &sort, const QString &ASCODE,
                                const QString &ABCODE, int AZeiKbn, int ABalanceType, int APaperKbn, int AHaifu,
                                int AHikakuYousiki) = 0;
    virtual void balanceMedical(TBalanceRecs &lines, int ASyuukeiKbn, int AKikan, int AStartNo, int AEndNo,
                                int AJigyoKbn) = 0;
    virtual void balanceStandard(TBalanceRecs &lines, int ASyuukeiKbn, int AKikan, int AStartNo, int AEndNo) = 0;
};

// Settings of the routines that the company information does not hold.
struct TSisanhyoSettings {
    bool zaidanHojin = false; // medical: a foundation, or a social or specified corporation
    bool kikinAri = false;    // medical: the corporation has a fund
    int tegataSosai = 0;      // SystemDef.KessansyoTegataSosai
    int kingakuPlus = 0;      // SystemDef.KingakuPlus
};

// The routines on a data set's transactions: reads on the snapshot one,
// result-line names on the default one.
class TFbSisanhyoVariants : public TSisanhyoVariants {
public:
    TFbSisanhyoVariants(fb::Transaction &snapshot, fb::Transaction &main, const TACCINF &acc,
                        TSisanhyoSettings settings);
    const TACCINF &acc() const override { return m_acc; }
    bool sisanhyoMedical(TBalanceRecs &lines, TBalanceSortRecs &sort, const QString &ASCODE, const QString &ABCODE,
                         int AZeiKbn, int ABalanceType, int APaperKbn, int AYousikiKbn, int AHaifu,
                         int AJigyoKbn) override;
    bool sisanhyoStandard(TBalanceRecs &lines, TBalanceSortRecs &sort, const QString &ASCODE, const QString &ABCODE,
                          int AZeiKbn, int ABalanceType, int APaperKbn, int AYousikiKbn, int AHaifu,
                          int AZenkiZeiAtukai) override;
    bool hikakuMedical(TBalanceRecs &lines, TBalanceSortRecs &sort, const QString &ASCODE, const QString &ABCODE,
                       int AZeiKbn, int ABalanceType, int APaperKbn, int AHaifu, int AJigyoKbn, int AYousikiKbn,
                       int AZenkiZeiAtukai) override;
    bool hikakuStandard(TBalanceRecs &lines, TBalanceSortRecs &sort, const QString &ASCODE, const QString &ABCODE,
                        int AZeiKbn, int ABalanceType, int APaperKbn, int AHaifu, int AHikakuYousiki) override;
    void balanceMedical(TBalanceRecs &lines, int ASyuukeiKbn, int AKikan, int AStartNo, int AEndNo,
                        int AJigyoKbn) override;
    void balanceStandard(TBalanceRecs &lines, int ASyuukeiKbn, int AKikan, int AStartNo, int AEndNo) override;

private:
    fb::Transaction &m_snapshot;
    fb::Transaction &m_main;
    const TACCINF &m_acc;
    TSisanhyoSettings m_settings;
};

// The routines of the open data set (CurrentDataModule(), AccInf, SystemDef);
// throws fb::Error without a data module.
std::unique_ptr<TSisanhyoVariants> DataSetSisanhyoVariants();

bool GetSisanhyo(TSisanhyoVariants &v, TBalanceRecs &ABalanceRec, TBalanceSortRecs &ASortRec, const QString &ASCODE,
                 const QString &ABCODE, int AZeiKbn, int ABalanceType, int APaperKbn, int AYousikiKbn, int AHaifu,
                 int AJigyoKbn, int AZenkiZeiAtukai);
// The statements of the year: standard kind AKind x 10 of the settlement
// layout, medical the facility comparison over all facilities.
bool GetKessansyo(TSisanhyoVariants &v, TBalanceRecs &ABalanceRec, TBalanceSortRecs &ASortRec, int AKind,
                  int AZeiKbn, int AJigyoKbn, int AZenkiZeiAtukai);
// AHikakuYousiki goes to the standard comparison; AYousikiKbn and
// AZenkiZeiAtukai to the medical one.
bool GetHikakuSisanhyo(TSisanhyoVariants &v, TBalanceRecs &ABalanceRec, TBalanceSortRecs &ASortRec,
                       const QString &ASCODE, const QString &ABCODE, int AZeiKbn, int ABalanceType, int APaperKbn,
                       int AHaifu, int AJigyoKbn, int AHikakuYousiki, int AYousikiKbn, int AZenkiZeiAtukai);
void CalcSisanhyoBalance(TSisanhyoVariants &v, TBalanceRecs &ABalanceRec, int ASyuukeiKbn, int AKikan, int AStartNo,
                         int AEndNo, int AJigyoKbn);

// The same on the open data set.
bool GetSisanhyo(TBalanceRecs &ABalanceRec, TBalanceSortRecs &ASortRec, const QString &ASCODE, const QString &ABCODE,
                 int AZeiKbn, int ABalanceType, int APaperKbn, int AYousikiKbn, int AHaifu, int AJigyoKbn,
                 int AZenkiZeiAtukai);
bool GetKessansyo(TBalanceRecs &ABalanceRec, TBalanceSortRecs &ASortRec, int AKind, int AZeiKbn, int AJigyoKbn,
                  int AZenkiZeiAtukai);
bool GetHikakuSisanhyo(TBalanceRecs &ABalanceRec, TBalanceSortRecs &ASortRec, const QString &ASCODE,
                       const QString &ABCODE, int AZeiKbn, int ABalanceType, int APaperKbn, int AHaifu, int AJigyoKbn,
                       int AHikakuYousiki, int AYousikiKbn, int AZenkiZeiAtukai);
void CalcSisanhyoBalance(TBalanceRecs &ABalanceRec, int ASyuukeiKbn, int AKikan, int AStartNo, int AEndNo,
                         int AJigyoKbn);
