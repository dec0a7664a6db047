#pragma once
// What every road to a link file does between "a data set is open" and "the
// file is written": the export object is filled from the open data set
// (AccInf) as the wizard fills it when its data page is left, and the
// wizard's refusals are applied to what was filled, so no road (the wizard's
// Finish, the command-line driver) writes a file the wizard would refuse.
#include "platform/rtl/DateTime.h"

#include <QString>
#include <QStringList>

class TComDataExport;

namespace LinkExportTexts {
inline const QString VersionTooLow = QStringLiteral("このプログラムで処理できるデータバージョンに達していません。");
// Line 2 of the version refusal with the required version.
QString VersionRequired(const QString &AVersion);
inline const QString PeriodOutOfRange = QStringLiteral("指定した集計期間は本連動コンポーネントの対象外の期間です。");
// Line 2 of the period refusal (shown in red) for the business prefix.
QString PeriodLimitNote(const QString &AGyoumuPrefix);
inline const QString NoFiscalYear =
    QStringLiteral("会計データの期首・期末が正しく設定されていないため、中間ファイルを作成できません。");
inline const QString StartAfterEnd =
    QStringLiteral("計算対象期間の開始が終了より後になっているため、中間ファイルを作成できません。");
} // namespace LinkExportTexts

// The data version the wizard requires of a data set.
inline const QString LinkDataVersionRequired = QStringLiteral("17.0.0");

// Copies the open data set's values into AExport: folder, company, fiscal
// year, closing day, the data set's own period cells, tax settings, data kind
// and income kind.
void PrepareLinkExport(TComDataExport &AExport, const QString &ADataFolder);

// Period cells 0..15: the fiscal month a cell stands for (1..12) and whether
// it is a total cell (quarters 3, 7, 11 and the settlement 15).
int KikanCellMonth(int ACell);
bool IsKikanTotalCell(int ACell);
// The closing date of the month of ACell in the fiscal year starting AKishu
// (the start or, AEnd, the end of a period); an end on the panel's last cell
// (ALastNo, when it is not the settlement cell) takes the month of the cell
// before it.
TDateTime LinkKikanDate(bool AEnd, int ACell, int ALastNo, int ASime, TDateTime AKishu);
// The first period end the link target accepts (2023-10-01 for "SY35",
// 2019-10-01 for "SY31"); a zero date for a prefix without a limit.
TDateTime LinkPeriodLimit(const QString &AGyoumuPrefix);

// The wizard's refusals of what AExport holds, checked in this order: data
// version (ADataVersion) below LinkDataVersionRequired, no usable fiscal year,
// a start cell after the end cell, a period ending before the target's limit.
// Empty when the export may run; else the lines of the refusal.
QStringList LinkExportRefusal(const TComDataExport &AExport, const QString &ADataVersion);
// The same, raised as EDataExportError (code 256, the lines joined by "\r").
void EnsureLinkExportAllowed(const TComDataExport &AExport, const QString &ADataVersion);
