#pragma once
// The corporate-overview answers of the open data set (table MSD_HOUKOKU),
// read like the typed settings store: a missing row is inserted with its
// default on the first read. The table knows the type names "文字", "論理",
// "日付", "整数" and "金額"; any other reads as "Data Type Error".
//
// The read works in the data set's main transaction and ends only a
// transaction it started itself: a transaction the caller had open stays
// open, uncommitted, in the caller's hands.
#include <QString>
#include <QVariant>

inline const QString MsdGroupHoujinGaiyou = QStringLiteral("法人概要");

void ReadMsdHoukoku(const QString &AGroup, const QString &ACode, const QString &ATypeName, const QString &ADefault,
                    QVariant &AValue);

// A foundation or association: the overview answers "財団" to "財団社団", or
// "社会" or "特定" to "医療法人".
bool IsZaidanHojin();
// The overview answers "有" to "基金" (default "無").
bool IsKikinAri();
