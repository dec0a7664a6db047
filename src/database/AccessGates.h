#pragma once
// The questions asked of the data module before a data set is worked on:
// may this program version handle the data kind, has the operator entered
// the data set's own password, is the operator's data access restricted,
// may the operator's job level use a menu, which facility does the operator
// normally use, may the operator use every facility, is another operator
// running a year-end job, and does the cloud share apply.
//
// A gate that cannot get its answer (a database error, a data set that is
// not there, no password dialog to ask with) answers "not allowed".
#include "foundation/AccInfRec.h"
#include "foundation/PasswordPrompt.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

class TDM;

// --------------------------------------------------------------- gates

// Whether the installed program version (SystemDef.AppVerMajor/Minor/Rev)
// handles data kind ADataType with code kind ACodeType; a refusal with
// AMessageOut shows a warning.
bool IsConnectDataType(int ADataType, int ACodeType, bool AMessageOut);

// True when the data set needs no password (product kinds 1 and 3, or no
// password set) or the operator types it within three attempts. A cancelled
// dialog, three wrong entries or no dialog to ask with give false. AHandle
// takes no part.
bool IsDataPassword(int AHandle);

// Unrestricted data access: the system setting, an accountant, or job level 9.
bool IsDataAccessSeigenNasi();

// True when data access is unrestricted or the operator has a default
// facility among the facilities licensed to him. An error is logged and
// answers false.
bool fnGetExistsOpeDefSisetu(TDM &ADM);

// The operator's default facility: sets SystemDef.DEFOPSCODE, OPSCODE,
// ACCCLAS and OPSitenColor and answers the facility's name (empty when none
// or on an error, which is reported).
QString GetOpeDefSisetu(TDM &ADM);

// True when the data set manages no facilities or operator AOPCODE may use
// every facility. An error (reported by the facility list) answers false.
bool IsAuthSitenZentai(TDM &ADM, int AOPCODE);

// The value of AKey (upper-cased) in name=value lines: for "COLOR" an
// integer, 16756608 ($FFAF80) when it is missing, not a number or not
// positive; for any other key the text.
QVariant GetSitenExInfoValue(const QString &AKeyValueList, const QString &AKey);
// The colour the facility lists use when a facility has none of its own.
inline constexpr int DefaultSitenColor = 0xFFAF80;

// Whether the operator's job level (data type * 1000 + OPLevel) may use the
// menu AMenuID (with an option containing AOption when that is not blank).
// A level without rows in JOBCONTROL2 may use every menu. Errors are
// reported and answer false.
bool IsUseMenu(TDM &ADM, const QString &AMenuID, const QString &AOption);

// False when another operator has a year-end job open (AType 1 in a shared
// installation); true otherwise. An error answers false.
bool IsOpenLimitDialog_ConnectData(TDM &ADM, int AType);

// True only for a partner-edition test data set ("Beta" serial) and an
// empty AVerTest.
bool IsBetaTestData(const QString &AVerTest);

// Whether the cloud share applies to this installation ...
bool IsCloudShare(bool AMorlidex_StartControl);
// ... and to the data set AACCINF (never to a merged one or one without a
// cloud area).
bool IsCloudShare(const TACCINF &AACCINF, bool AMorlidex_StartControl);
