#pragma once
// Japanese era calendar: the era table (newest era first) and the era form of a date.
// The table is built in and may be replaced by the rows of the system database after
// the log-on; InitGengoTable puts the built-in eras back.
#include "platform/rtl/DateTime.h"

#include <QList>
#include <QString>

struct TGengoRec {
    QString Name;          // era name, e.g. "令和"
    QString Sign;          // one Latin capital, e.g. "R"
    TDateTime StartDate;   // first day of the era
    int YearOffSet = 0;    // western year of StartDate: era year = year - YearOffSet + 1
};

using TGengoArray = QList<TGengoRec>;

struct TWarekiRec {
    QString Gengo;         // era name (empty when the date has no era)
    QString GengoSign;     // era sign
    quint16 ee = 0;        // era year (the western year when there is no era)
    quint16 mm = 0;
    quint16 dd = 0;
};

// The process-wide era table, index 0 = newest era. Starts with the built-in eras.
extern TGengoArray GengoTable;

// The five built-in eras, newest first.
TGengoArray BuiltinGengoTable();

// Sets GengoTable to the built-in eras.
void InitGengoTable();

// The era form of a date by the given table (entries newest first). Date 0 has no era
// (its era year is the western year); a date before the oldest era's start keeps the
// oldest era (era year 0 in the year before its first year); a date in a year before
// that has no era.
void DateToWareki(TDateTime date, TWarekiRec &w, const TGengoArray &table);
// ... by GengoTable.
void DateToWareki(TDateTime date, TWarekiRec &w);
TWarekiRec DateToWareki(TDateTime date);

// All era names (kind 0) or signs (kind 1), newest first, each followed by "\r";
// any other kind gives an empty text.
void GetGengoList(int kind, QString &list, const TGengoArray &table);
void GetGengoList(int kind, QString &list);

// As GetGengoList, but only from the newest era down to the era that holds the date.
// Date 0 (or below), or a date outside every era's range, lists all eras.
void GetGengoListByDate(int kind, QString &list, TDateTime date, const TGengoArray &table);
void GetGengoListByDate(int kind, QString &list, TDateTime date);
