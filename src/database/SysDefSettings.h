#pragma once
// The operator's system settings: one SYSDEF row and a set of typed SYSREG
// settings per operator, loaded into SystemDef after the log-on and written
// back by the dialogs that change them; and the small operator-bound
// operations on the system database (operator check, log-on and form-size
// rows, saved key values of STYLECOLOR, the system database's version).
//
// Transactions (IBTransactionDEF):
//   fnGetSYSDEF, fnPutSysdef, fnGetMessage     shared: start when inactive,
//       commit at the end, roll back on an error
//   the others                                  own: start only when none is
//       active, commit or roll back only what was started here
#include "foundation/SystemDefRec.h"

#include <QString>

#include <functional>

class TDM;

// Loads the operator's (SystemDef.OPCODE) settings into SystemDef; a new
// operator gets the default row and input settings first. Applies the font
// and colours to the grid styles and reads the system database's version.
// False after a reported error (the caller ends the program).
bool fnGetSYSDEF(TDM &ADM);
// Writes SystemDef back into the operator's row and typed settings.
bool fnPutSysdef(TDM &ADM);
// Writes only the three dictionary columns.
bool fnPutSysdefJisyoField(TDM &ADM);
// The operator's SSTR column (also stored in SystemDef.SSTR); empty without a row.
QString fnGetMessage(TDM &ADM);
// Deletes the operator's row of the log-on list.
void DeleteLogonInfo(TDM &ADM);
// Deletes the operator's saved form sizes.
void DeleteFormSizeInfo(TDM &ADM);
// The newest row of VERSION into SystemDef.SystemDBVer*; unchanged without a
// row. Errors pass to the caller.
void SetSystemDBVersion(TDM &ADM);
// Checks a combined operator number (group * 10000 + operator code) and its
// numeric password; on success fills OPLevel, OPAccount and OPNAME. Errors
// give false.
bool IsOpCode(TDM &ADM, int AOPCODE, int APassword);
// The value last saved for the operator under the key (STYLECOLOR); empty
// when none or on an error.
QString ZenkaiKeyValue(TDM &ADM, int AOPCODE, const QString &AKey);
// Saves a value for the operator under the key; errors are not reported.
void KeyValueHozon(TDM &ADM, int AOPCODE, const QString &AKey, const QString &AValue);

// The operator switches packed into Reserve2 and Reserve4 (bit n counted from
// 1 as the lowest): unpacked into their fields, and packed back from zero.
void UnpackSysDefFlags(TSystemDef &ASystemDef);
void PackSysDefFlags(TSystemDef &ASystemDef);

// Whether a font family is installed for the screen. The default asks the
// font database of a running GUI application (false without one); tests and
// other hosts may replace it. Answers the check installed before.
using TInstalledFontCheck = std::function<bool(const QString &AFontName)>;
TInstalledFontCheck SetInstalledFontCheck(TInstalledFontCheck ACheck);
