#pragma once
// Small services of the data module that other parts call by name: the era
// table of the system database, the data-list numbers of a local data folder,
// name=value lines of an extra field, the server's current time, the voucher
// column titles, the partner edition's default codes, the warm-up of the
// balance tables and a few fixed lookups.
#include "platform/rtl/DateTime.h"

#include <QString>

class TDM;

// Replaces GengoTable with the rows of GENGO (newest era first, by year
// offset); an empty table keeps the built-in eras. The era editor item lists
// the signs. Errors pass to the caller, with GengoTable unchanged.
void SetGengoRecord(TDM &ADM);

// The data-set folder and branch folder of a local path: the parts after the
// first "DATA" or "CB_DATA" part (any case), blanks removed; empty when absent.
void LocalPathToDataDirName(const QString &ALocalPath, QString &ADirName, QString &AChildDirName);
// The data-list record numbers of a local data folder: stand-alone from the
// folder names, otherwise the DATALIST row of the path (errors give 0).
void LocalPathToDataListRecNo(TDM &ADM, const QString &ALocalPath, int &ARec, int &AChildRec);

// Lines "name=value" of an extra field; names compare without regard to case.
QString GetExField_Value(const QString &AExField, const QString &AKey);
// Removes the line of AKey and appends "AKey=AValue"; every line ends in CR LF.
void SetExField_Value(QString &AExField, const QString &AKey, const QString &AValue);
void DeleteExField_Key(QString &AExField, const QString &AKey);

// The current time: the database server's in a client/server installation
// (when ACCDEF1 has its row), else this computer's. Errors pass to the caller.
TDateTime GetDBServerNow(TDM &ADM);

// The title of the voucher column for an output kind (settings and the open
// data set decide which of the kind's three titles).
QString GetShouhyouTitle(int AOutKbn);

// Default sub-account and department codes of the partner edition; empty in
// every other edition.
QString MervaDefaultHCode();
QString MervaDefaultBCode();

// Touches the balance tables once so that later reads are quick (-1: marks
// both as done and deletes the operator's input histories instead).
void GetZandakaCash(TDM &ADM, int AValue);

// Department codes "80" to "99" belong to cost accounting.
bool IsGenkaKeisanBCODE(const QString &ABCODE);
// The flag value of a medical business kind name; -1 for an unknown name.
int GetIryoHojin_JigyoKbn(const QString &AJigyomei);
// The account-use marks of the open data set's layout.
QString GetKamokuUseKbnHyoukimei(int AValue);
// Whether the office name print item (1..) is switched on.
bool IsJimushoNamePrintItem(int AValue);
