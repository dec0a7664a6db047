#pragma once
// Conversion between the stored text of a typed setting row and its value.
//
// Every typed settings table keeps a value as text together with a type name
// ("文字", "論理", "日付", "整数", "金額", "実数", "日時"). The tables grew up
// separately, so they differ in which type names they know, how a flag text
// is read and whether an empty text is read as one blank:
//
//   table        type names known                  "論理" is true for       empty text
//   ACCREG       all seven                          "TRUE" in any case      " "
//   MSD_HOUKOKU  文字 論理 日付 整数 金額           "TRUE" in any case      " "
//   SYSREG       文字 論理 日付 整数 金額           exactly "TRUE"          " "
//   SISETREG     文字 論理 日付 整数 金額 日時      anything but "FALSE"    stays empty
//
// A type name a table does not know reads as the text "Data Type Error" and
// writes no text at all (the column is left NULL).
//
// Values travel as QVariant:
//   文字 QString, 論理 bool, 日付 and 日時 TDateTime, 整数 qint64 (qlonglong),
//   金額 Currency, 実数 double.
// Writers also take the neighbouring forms callers have at hand: a QDate or
// QDateTime or a date text for a date, an int, double or text for an amount,
// and so on.
#include "platform/rtl/Currency.h"
#include "platform/rtl/DateTime.h"

#include <QString>
#include <QVariant>

#include <optional>

namespace fb {
class Param;
}

enum class TSettingTable {
    AccReg,     // ACCREG of the data set
    MsdHoukoku, // MSD_HOUKOKU of the data set
    SysReg,     // SYSREG of the system database
    SisetReg,   // SISETREG of the data set
};

namespace settingtype {
inline const QString Text = QStringLiteral("文字");
inline const QString Bool = QStringLiteral("論理");
inline const QString Date = QStringLiteral("日付");
inline const QString Integer = QStringLiteral("整数");
inline const QString Money = QStringLiteral("金額");
inline const QString Float = QStringLiteral("実数");
inline const QString DateTime = QStringLiteral("日時");
} // namespace settingtype

// The value read for a type name the table does not know.
inline const QString SettingDataTypeError = QStringLiteral("Data Type Error");

// Whether the table knows the type name.
bool IsSettingTypeKnown(TSettingTable ATable, const QString &ATypeName);

// The stored text read as a value of the type. A text that cannot be read
// gives 0, false or the zero date; never an error.
QVariant SettingTextToValue(TSettingTable ATable, const QString &ATypeName, const QString &AText);

// The value written as stored text; no text (store NULL) for a type name the
// table does not know.
std::optional<QString> SettingValueToText(TSettingTable ATable, const QString &ATypeName,
                                          const QVariant &AValue);

// Binds a written text, or NULL when there is none.
void BindSettingText(fb::Param AParam, const std::optional<QString> &AText);

// Value helpers, also for callers that read the variants.
// Any value as plain text: an amount as its shortest decimal text, a date
// (with its time when it has one) by the process date format, a flag as
// "True" or "False", anything else as QVariant gives it.
QString VariantToText(const QVariant &AValue);
TDateTime VariantToDateTime(const QVariant &AValue);
Currency VariantToCurrency(const QVariant &AValue);
qint64 VariantToInt64(const QVariant &AValue);
