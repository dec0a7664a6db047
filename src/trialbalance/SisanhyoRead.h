#pragma once
// A trial balance of one scope and layout read into a work array: the total
// lines of the layout, then the account lines from the data set's procedure
// (or, for scope 6, computed from the balance tables), sorted by their keys.
//
// A database error rolls the snapshot transaction back, is shown under
// "試算表読込" and answers false; so does a read that cannot fit the work
// array. Any other error rolls back and passes on.
#include "trialbalance/SisanhyoRows.h"

#include <QStringList>

// What a read needs besides its arguments.
struct TSisanhyoReadEnv {
    TSisanhyoRunner &runner;
    const TACCINF &acc;
    bool zaidanHojin = false;
    bool kikinAri = false;
    int tegataSosai = 0;
};

bool GetSisanhyo_Medical(TBalanceRecs &ABalanceRec, TBalanceSortRecs &ASortRec, const QString &ASCODE,
                         const QString &ABCODE, int AZeiKbn, int ABalanceType, int APaperKbn, int AYousikiKbn,
                         int AHaifu, int AJigyoKbn, TSisanhyoReadEnv &env);
bool GetSisanhyo_Standard(TBalanceRecs &ABalanceRec, TBalanceSortRecs &ASortRec, const QString &ASCODE,
                          const QString &ABCODE, int AZeiKbn, int ABalanceType, int APaperKbn, int AYousikiKbn,
                          int AHaifu, int AZenkiZeiAtukai, TSisanhyoReadEnv &env);

// The same on the open data set (its snapshot transaction, AccInf, the
// corporation's overview answers and the notes setting).
bool GetSisanhyo_Medical(TBalanceRecs &ABalanceRec, TBalanceSortRecs &ASortRec, const QString &ASCODE,
                         const QString &ABCODE, int AZeiKbn, int ABalanceType, int APaperKbn, int AYousikiKbn,
                         int AHaifu, int AJigyoKbn);
bool GetSisanhyo_Standard(TBalanceRecs &ABalanceRec, TBalanceSortRecs &ASortRec, const QString &ASCODE,
                          const QString &ABCODE, int AZeiKbn, int ABalanceType, int APaperKbn, int AYousikiKbn,
                          int AHaifu, int AZenkiZeiAtukai);

// The departments of group AGCODE that facility ASCODE has, in result order.
void GetGroupBumonList_Medical(QStringList &AList, const QString &ASCODE, const QString &AGCODE,
                               TSisanhyoRunner &runner);
// The departments of group AGCODE.
void GetGroupBumonList_Standard(QStringList &AList, const QString &AGCODE, TSisanhyoRunner &runner);
// JK_JIGYOU of a facility, 0 when there is none.
int GetSisetuJigyou(const QString &ASCODE, TSisanhyoRunner &runner);
// AKey when some facility (of group AGCODE) has category AJigyou, else the hidden key.
QString CheckJigyouSisetuKey(int AJigyou, const QString &AKey, TSisanhyoRunner &runner);
QString CheckJigyouGroupSisetuKey(int AJigyou, const QString &AGCODE, const QString &AKey, TSisanhyoRunner &runner);
// The key of line 32 when at least two of lines 26, 28, 30, 31 are shown.
QString CheckJigyouGokeiKey(const TBalanceSortRecs &ASortRec);
