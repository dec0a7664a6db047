#pragma once
// Questions about the journal entries of the open data set, and two bulk
// changes: have the year-end tax-exclusion entries been generated, which
// tax-inclusion kind an aggregation or output uses, does a date lie in the
// audited part of the year, are there approved, transfer or sundry-account
// entries, the change of a department code inside the daily-report link
// keys, and the clearing of the job history after a restore.
//
// Every value goes to the database as a bound parameter; a caller's
// conditions come as a typed filter, never as SQL text.
#include "foundation/KansaZumi.h"
#include "platform/rtl/DateTime.h"

#include <QDate>
#include <QString>

#include <optional>

class TDM;

// Clears the job history (OPINF) in an own transaction; an error rolls back
// what was started here and passes to the caller.
void DeleteOpInf(TDM &ADM);

// Whether the year-end tax-exclusion entries (link kind 9) exist in the
// journal of ASiwakeTable (0 this year, 1 and 2 the previous years); with
// AType 1 only those of the settlement cell. Another table number, or an
// error, answers false.
bool IsKimatuZeinukiSeiseiZumi(TDM &ADM, int AType, int ASiwakeTable);

// Tax-inclusion kind for the aggregation and for output: AZeikbn.
int GetSyuukeiZeikbn(int AZeikbn, int AType, int ASiwakeTable);
int GetOutputZeikbn(int AZeikbn, int AType, int ASiwakeTable);
// For the tax return: 1 (without tax) when AZeikbn is 0 and the year-end
// tax-exclusion entries exist, else AZeikbn.
int GetOutputZeikbn_TaxSinkokusyo(TDM &ADM, int AZeikbn, int AType, int ASiwakeTable);

// Further conditions on the current journal (SIWAKE_VIEW); an empty member
// adds none.
struct TSiwakeJyoken {
    std::optional<int> SwkRec;
    QDate HizukeFrom; // entry date on or after
    QDate HizukeTo;   // entry date on or before
    int MnumFrom = 0; // period cell at least (0: any)
    int MnumTo = 0;   // period cell at most (0: any)
    QString SCODE;    // facility
    QString KCODE;    // account of either side
};

// Whether approved entries (matching AJyoken) exist; errors answer false.
bool IsSyouninZumiSiwake(TDM &ADM, const TSiwakeJyoken &AJyoken = {});
// Whether transfer entries (link kinds 12, 13, 14) exist; errors answer false.
bool IsFurikaeSiwake(TDM &ADM);
// Whether the sundry account (AccInf.SHOKUTI) has sub-accounts; errors
// answer false.
bool IsSyokuchiHojoAri(TDM &ADM);

// Replaces the department code AOLDBCODE by ANEWBCODE in the link keys
// ("code;code;...") of the daily-report entries (link kind 7) whose key
// begins with the old code. Only whole codes are replaced. False after an
// error, which rolls back what was started here.
bool UpdateSiwakeNippouLinkKey(TDM &ADM, const QString &AOLDBCODE, const QString &ANEWBCODE);
// The link key with every whole code AOld replaced by ANew.
QString ReplaceLinkKeyCode(const QString &ALinkKey, const QString &AOld, const QString &ANew);
