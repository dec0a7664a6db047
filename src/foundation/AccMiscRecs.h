#pragma once
// Small records shared across the system: master counts, rows of the system
// settings table, the error record of a backup or restore run, processing-log
// entries and key/value pairs.
#include "foundation/AccEnums.h"
#include "platform/rtl/Currency.h"
#include "platform/rtl/DateTime.h"

#include <QList>
#include <QString>

struct TSavedMasterInfoRec {
    int NowSiwakeCnt = 0;
    int NowYukouSiwakeCnt = 0;
    int NowUpDelSiwakeCnt = 0;
    int NowUseKamokuCnt = 0;
    Currency NowKaisizanSum;
    TDateTime FinalKamokuDate;
    TDateTime FinalHojoDate;

    bool operator==(const TSavedMasterInfoRec &) const = default;
};

// One row of the system-settings table of records.
struct TSystemIniRec {
    int Rec = 0;
    int Info1 = 0;
    int Info2 = 0;
    int Info3 = 0;
    int Info4 = 0;
    int Info5 = 0;
    QString InfoText;

    bool operator==(const TSystemIniRec &) const = default;
};

// Outcome of a backup or restore run; the two messages are shown joined by "\r".
struct TErrInfomation {
    bool ErrResult = false; // the run failed
    QString ErrProc;
    QString ErrNo;
    QString ErrMessage1;
    QString ErrMessage2;

    bool operator==(const TErrInfomation &) const = default;
};

// One entry of a processing log.
struct TCorvaneSyoriInfo {
    QString ID;
    TVqStatusType StatusType = vqstNone;
    int StatusCode = 0;
    QString Text;

    bool operator==(const TCorvaneSyoriInfo &) const = default;
};
using TCorvaneSyoriLog = QList<TCorvaneSyoriInfo>;

struct TComListRec_s {
    QString Key;
    QString Value;

    bool operator==(const TComListRec_s &) const = default;
};
