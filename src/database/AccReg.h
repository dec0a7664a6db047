#pragma once
// The typed settings store of the open data set.
//
// ACCREG keeps one text per group and code with a type name that says how to
// read it (see SettingText.h); ACCREG_BLOB_BINARY keeps pictures and memo
// texts per group and key. Each caller picks its own group and code texts.
//
// Transactions: every routine works in the data set's main transaction
// (DM->IBTransactionDAT). It starts the transaction only when none is active
// and then commits it at the end; a transaction the caller had started is
// left open and in the caller's hands. On an error only a transaction started
// here is rolled back, and the error (fb::Error for the database, a
// std::runtime_error for a picture file that cannot be read or written)
// passes to the caller.
#include <QString>
#include <QVariant>

namespace fb {
class Transaction;
}

namespace accregblob {
inline const QString Bitmap = QStringLiteral("画像"); // a bitmap picture
inline const QString Jpeg = QStringLiteral("画Ｊ");   // a JPEG picture, read back as "画像"
inline const QString Memo = QStringLiteral("メモ");   // a memo text
} // namespace accregblob

// Reads the setting. A missing row is first inserted with the requested type
// name and ADefault, so the default is what is read. The stored type name is
// not consulted: the text is read by ATypeName.
void ReadAccReg(const QString &AGroup, const QString &ACode, const QString &ATypeName, const QString &ADefault,
                QVariant &AValue);
// Writes the setting as text by ATypeName. An existing row keeps its type
// name; a new row gets ATypeName.
void WriteAccReg(const QString &AGroup, const QString &ACode, const QString &ATypeName, const QVariant &AValue);
void DeleteAccReg(const QString &AGroup, const QString &ACode);

// The same row work inside ATransaction (on its database), which the caller
// has started and ends; nothing is started, committed or rolled back here.
// Without AMayCreate a missing row is not inserted; its default is read all
// the same.
QVariant ReadAccRegIn(fb::Transaction &ATransaction, const QString &AGroup, const QString &ACode,
                      const QString &ATypeName, const QString &ADefault, bool AMayCreate = true);
void WriteAccRegIn(fb::Transaction &ATransaction, const QString &AGroup, const QString &ACode,
                   const QString &ATypeName, const QVariant &AValue);

// Reads a blob setting. Without a row ATypeName and AValue stay as they were.
// A picture is written to a new owner-only file "accreg-<random>.bmp" (or
// ".jpg") in SystemDef.TEMP (the user's own temporary folder when that is
// not set) and AValue is its name (Windows form, like the
// folder; the caller deletes the file); a JPEG answers the type name "画像".
// A memo answers its text, every line ending in CR LF. Another type name
// leaves AValue unchanged.
void ReadAccRegBlob(const QString &AGroup, const QString &AKey, QString &ATypeName, QVariant &AValue);
// Writes a blob setting: for a picture AValue is the name of the file to
// store, for a memo the text (stored in code page 932 with CR LF line ends).
// Another type name stores no value.
void WriteAccRegBlob(const QString &AGroup, const QString &AKey, const QString &ATypeName, const QVariant &AValue);

// Which blob rows of a group DeleteAccRegBlob removes.
enum class TAccRegKeyMatch {
    Equal,      // the one key
    StartsWith, // every key that starts with the given text
    AnyKey,     // every key of the group (the key is ignored)
};
void DeleteAccRegBlob(const QString &AGroup, const QString &AKey, TAccRegKeyMatch AMatch = TAccRegKeyMatch::Equal);
