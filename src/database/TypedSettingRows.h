#pragma once
// Small typed setting rows kept by the data module besides the settings store:
//
//   SYSREG    (system database)  per-operator system variables
//   SISETREG  (data set)         per-facility items
//   SYSTEMINI (system database)  numbered system information rows
//   TUSIN_ID  (data set)         relay-server accounts, kept in AccInf
//   ACCDEF1.XSTR (data set)      one free text of the company record
//
// Texts are read and written by type name as SettingText.h describes
// (TSettingTable::SysReg and ::SisetReg).
//
// Transactions: each routine starts the transaction of its database
// (IBTransactionDEF or IBTransactionDAT) only when it is not active and
// commits or rolls back only what it started. Errors are handled per
// routine as each comment says.
#include "foundation/AccMiscRecs.h"

#include <QString>
#include <QVariant>

class TDM;

// The variable of the operator; a missing row is created with _Val and
// _TYPE on its first read. Errors are reported (IBErrorProc / detail
// message) and give an invalid QVariant.
QVariant funcGetSysReg(TDM &ADM, const QString &_Field, const QString &_TYPE, const QString &_Val, int AOPCODE);
// ... of the logged-on operator (SystemDef.OPCODE).
QVariant funcGetSysReg(TDM &ADM, const QString &_Field, const QString &_TYPE, const QString &_Val);
// Writes the variable; a new row gets _Type, an existing row keeps its type.
// Errors are reported and swallowed.
void funcPutSysReg(TDM &ADM, const QString &_Field, const QString &_Type, const QVariant &_Val, int AOPCODE);
void funcPutSysReg(TDM &ADM, const QString &_Field, const QString &_Type, const QVariant &_Val);

// The facility's item; a missing row is created with _Val (as text) and
// _Type on its first read. Errors are reported and give an invalid QVariant.
QVariant fnGetSisetuItem(TDM &ADM, const QString &_SCODE, const QString &_GROUP, const QString &_Field,
                         const QString &_Type, const QVariant &_Val);
// Changes an existing item; a missing one stays missing (the first read
// creates it). Errors are reported and swallowed.
void pcPutSisetuItem(TDM &ADM, const QString &_SCODE, const QString &_GROUP, const QString &_Field,
                     const QString &_Type, const QVariant &_Val);

// Reads the row ASysIni.Rec into ASysIni (zeros and an empty text without
// a row) and answers true. On an error: when the caller had the transaction
// open the error passes to the caller unreported; otherwise it is reported
// and the answer is false.
bool GetSysIni(TDM &ADM, TSystemIniRec &ASysIni);
// Inserts or updates the row ASysIni.Rec; errors as GetSysIni.
bool SetSysIni(TDM &ADM, const TSystemIniRec &ASysIni);

// Relay-server account AIndex (0..5) of AccInf from row ARec of TUSIN_ID:
// emptied first, left empty without the row or the table. An index outside
// 0..5 changes nothing. Errors pass to the caller.
void SetRelayServerInfo(TDM &ADM, int ARec, int AIndex);
// Writes AccInf's account AIndex into row ARec (inserted when missing).
void UpdateRelayServerInfo(TDM &ADM, int ARec, int AIndex);
void UpdateRelayServerInfo(TDM &ADM, int ARec, const QString &AWeb_Holder, const QString &APassword);

// The free text of the company record (REC 1); errors pass to the caller.
void GetAccInfoXStrField(TDM &ADM, QString &AValue);
void SetAccInfoXStrField(TDM &ADM, const QString &AValue);
