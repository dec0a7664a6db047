#pragma once
// Records of the trial-balance computation: one line with its period arrays,
// its sort key and the per-sub-account breakdown, and the settings of a
// computation from tables.
//
// Period index c (1..16) is cell c of the current fiscal year (a quarter cell
// after every third month, 16 the settlement); c - 16 is the same cell of the
// prior year and c - 32 that of the year before last; 17..19 are only cleared.
#include "foundation/MasterRecs.h"
#include "foundation/RangeArray.h"
#include "platform/rtl/Currency.h"

#include <QList>
#include <QString>

using TPeriodAmounts = TRangeArray<Currency, -32, 19>;
using TBudgetAmounts = TRangeArray<Currency, 0, 19>;
using TCellAmounts = TRangeArray<Currency, 0, 15>;
using TCellKinds = TRangeArray<int, 0, 15>;
using TBudgetSeries = TRangeArray<TCellAmounts, 0, 2>; // budget series 1, 2 and 3
using TYearOpenings = TRangeArray<Currency, 0, 2>;     // current, prior, year before last

// Sort key of a line; the printed order is the order of the sorted keys.
struct TQSORT {
    QString Key;
    int Rec = 0; // index of the line

    bool operator==(const TQSORT &) const = default;
};

// One sub-account of a line's breakdown.
struct THOJOUTIWAKE {
    QString HCODE;
    QString HNAME;
    int WFLG = 0;
    Currency WNUM1;
    Currency WNUM2;
    Currency WNUM3;
    Currency WNUM4;
    Currency WNUM5;
    Currency KAISIZAN;
    TPeriodAmounts KARSUM;
    TPeriodAmounts KASSUM;
    TPeriodAmounts EZANDAKA;
    TPeriodAmounts TZANDAKA;
    TBudgetAmounts YOSAN;
    TBudgetSeries PROYOSAN;
    TCellAmounts PROJISSEKI;
    TCellKinds PROJISSEKIKBN;
    Currency ZENKI;
    Currency ZENKI_KOUSEI;
    Currency SAGAKU;
    Currency ZENKIHI;
    Currency TOUKI_KISHU;
    TYearOpenings KAISIZAN_A;

    bool operator==(const THOJOUTIWAKE &) const = default;
};

// One trial-balance line.
struct TBALANCE {
    TSISREC SISETU;
    TBUMREC BUMON;
    TKMKREC KAMOKU;
    THOJREC HOJO;
    Currency KAISIZAN;
    Currency KKousei;
    int HOJONUM = 0; // entries of HOJOUTIWAKE in use
    QList<THOJOUTIWAKE> HOJOUTIWAKE;
    int WMSTREC = 0;
    int WSUBREC = 0;
    int WCNT = 0;
    int WFLG = 0;
    Currency WNUM1;
    Currency WNUM2;
    Currency WNUM3;
    Currency WNUM4;
    Currency WNUM5;
    Currency ZENKI;
    Currency ZENKI_KOUSEI;
    Currency SAGAKU;
    Currency ZENKIHI;
    TPeriodAmounts KARSUM;
    TPeriodAmounts KASSUM;
    TPeriodAmounts EZANDAKA;
    TPeriodAmounts TZANDAKA;
    TPeriodAmounts KOUSEI;
    TBudgetAmounts YOSAN;
    TBudgetAmounts YKOUSEI;
    TBudgetSeries PROYOSAN;
    TCellAmounts PROJISSEKI;
    TCellKinds PROJISSEKIKBN;
    int REFER = 0;
    Currency TOUKI_KISHU;
    TYearOpenings KAISIZAN_A;

    bool operator==(const TBALANCE &) const = default;
};

struct TCalcSisanhyoSettingRec {
    QString SCODE;
    int SGROUP = 0;
    QString BCODE;
    int BGROUP = 0;
    int BalanceType = 0;
    int ZeiKbn = 0;
    int BumonHaifu = 0;
    int LayoutKbn = 0;
    int YousikiKbn = 0;
    int ZenkiZeiAtukai = 0;
    int JigyoKbn = 0;

    bool operator==(const TCalcSisanhyoSettingRec &) const = default;
};
