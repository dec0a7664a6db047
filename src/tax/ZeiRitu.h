#pragma once
// The consumption-tax rates the open data set knows, newest first. Data sets
// of data version 11.1.0 and later know five rates (10 %, reduced 8 %, 8 %,
// 5 %, 3 %); older ones three (8 %, 5 %, 3 %), their 8 % being the standard
// rate kind 0. The list is rebuilt when the company information is read and
// built on first use by every rate routine.
#include "foundation/AccInfRec.h"
#include "platform/rtl/Currency.h"
#include "platform/rtl/DateTime.h"

#include <QList>
#include <QString>

struct TZeiRituRec {
    QString Name;          // "10%", "8*%", ...
    Currency Ritu;         // percent
    int RateKbn = 0;       // rate kind stored in journal lines (OLDRATE)
    int SinkokuKbn = 0;    // rate column of the aggregates
    QString StartDate;     // "yyyy/mm/dd"
    int VerMajor = 0;      // first data version that knows the rate
    int VerMinor = 0;
    bool GenkouKbn = false;  // current rate
    bool HyoujunKbn = false; // standard (not reduced) rate
    int ZeirituIdx = 0;
    bool UseKbn = false;

    bool operator==(const TZeiRituRec &) const = default;
};

using TZeiRituList = QList<TZeiRituRec>;

extern TZeiRituList ZeiRituList;
// Lowest and highest rate index of the list: 0..4 or 0..2.
extern int ZeirituIdxMin;
extern int ZeirituIdxMax;

// The first data version that knows five rates.
inline const QString ZeiRitu5DataVersion = QStringLiteral("11.1.0");

// Rebuilds the list for the data version of the given company information.
void InitZeiRituList(const TACCINF &accInf);
// ... of the open data set (AccInf).
void InitZeiRituList();

// The rate of a rate kind; the first entry's rate when no entry has the kind.
Currency GetZeiRitu(int rateKbn);

// The rate kind a journal line of that kind takes on a date: a reduced rate
// keeps its kind; any other kind whose rate has not started by the date
// gives way to the newest rate in force then.
int GetZeiRituKbnByDate(int rateKbn, TDateTime date);

// The rate's name without "%" ("10", "8*", "8", "5", "3") when the amount is
// not 0 and the kind is known; otherwise empty.
void GetZeiRituText(int rateKbn, QString &text, Currency amount);
