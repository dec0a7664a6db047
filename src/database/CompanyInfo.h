#pragma once
// Company information of the open data set: the ACCDEF1 row, its typed basic
// settings and a few counts, read into AccInf after a connection; the names
// of the data kind and code kind; the accounting data type (standard or
// medical-corporation layout); the total names of ACCTOTALNAME.
//
// Secrets: AccInf.DataPassword holds the data set's own password decoded, for
// the password gate, and is never shown or logged. The My Number values stay
// in AccInf as stored (encrypted); a caller that needs them decrypts them
// with DecryptMyNumberPassWord / DecryptMyNumber and drops the result after
// use. A stored value the cipher cannot read is "not available", and the data
// set opens all the same.
#include "foundation/AccEnums.h"
#include "foundation/AccInfRec.h"
#include "foundation/StringCrypt.h"

#include <QString>

#include <stdexcept>

class TDM;

// A data kind or code kind this program cannot handle; what() is the UTF-8
// message shown to the user.
class TDataKindError : public std::runtime_error {
public:
    explicit TDataKindError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// Reads the company information of the open data set into AccInf. Runs in
// IBTransactionDAT and commits it only when it started it. Errors are
// reported ("基本情報の取得に失敗しました。") and give false; the fields read
// so far stay in AccInf.
bool fnGetAccInfo(TDM &ADM);

// The column AField of ACCTOTALNAME for the account group (last row found;
// empty when none). AField must be a column of ACCTOTALNAME: any other text
// is refused as an error. Errors are reported and give an empty text.
QString fnGetAccTotalName(TDM &ADM, const QString &AKGroup, const QString &AField);
// Sets the column AField (a column of ACCTOTALNAME, as above) of the account
// group. Errors are reported and give false.
bool fnPutAccTotalName(TDM &ADM, const QString &AKGroup, const QString &AField, const QString &AValue);

// The layout of a data kind and code kind: medical corporation for kind 3 with
// code kind 1, else standard. Every call sets the account-group code tables
// (through the data-set hooks) and the cash-flow item table of that layout.
TVqZaimuDataType GetZaimuDataType(int ADataType, int ACodeType);
// ... of the open data set (AccInf.DATATYPE, AccInf.CODETYPE).
TVqZaimuDataType GetZaimuDataType();

// "法人", "個人" or "医療法人"; TDataKindError for any other kind.
QString fnGetDataTypeName(int ADataType);
// The code-kind name; with AMerge the data-kind name, "／" and the code-kind
// name (only the data-kind name when the code-kind name is empty).
// TDataKindError for a kind outside the table.
QString fnGetCodeTypeName(int ADataType, int ACodeType, bool AMerge);

// 1 when the open data set may only be read, else 0.
int GetDataAccessKbn();

// The My Number management password and the My Number of the open data set,
// decrypted on request; not available when none is stored or the cipher
// cannot read it.
StringCryptResult DecryptMyNumberPassWord(const TACCINF &AAccInf);
StringCryptResult DecryptMyNumber(const TACCINF &AAccInf);
