/*
 * Copies the open data set into an export object and decides whether it may be exported.
 * PrepareLinkExport reads the global AccInf, so a data set must be open first; LinkExportRefusal
 * then judges only what the object holds and the version passed in. It returns text lines, which
 * EnsureLinkExportAllowed turns into an exception. The cell helpers translate period cells into
 * dates for the limit check.
 */
#include "export/LinkExportPrepare.h"

#include "export/ComDataExport.h"
#include "export/DataExportError.h"
#include "foundation/AccountingPeriod.h"
#include "foundation/GlobalRecords.h"
#include "foundation/VersionRec.h"

namespace {

// Both tables are indexed by cell and must stay in step. A total cell repeats the month before it:
// cells 6 and 7 both give month 6, cell 8 gives 7.
constexpr int CellMonth[16] = {1, 2, 3, 3, 4, 5, 6, 6, 7, 8, 9, 9, 10, 11, 12, 12};
constexpr int CellTotal[16] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};

bool validCell(int ACell)
{
    return ACell >= 0 && ACell <= 15;
}

} // namespace

namespace LinkExportTexts {

QString VersionRequired(const QString &AVersion)
{
    return QStringLiteral("データバージョン:") + AVersion + QStringLiteral("以降のデータを選択して下さい。");
}

QString PeriodLimitNote(const QString &AGyoumuPrefix)
{
    if (AGyoumuPrefix == QLatin1String("SY31"))
        return QStringLiteral("※本連動コンポーネントは令和元年度以降の申告書に対応しています");
    return QStringLiteral("※本連動コンポーネントは令和5年10月改正の申告書に対応しています");
}

} // namespace LinkExportTexts

void PrepareLinkExport(TComDataExport &AExport, const QString &ADataFolder)
{
    AExport.DataFilePath = ADataFolder;
    // Replaces the name restored from the ini file, so the next WriteRendoIni saves this one.
    AExport.KOMONSAKI = AccInf.SHOUGOU;
    AExport.KAIKEINENDO = AccInf.NENDO;
    AExport.JIGYONENDOFROM = AccInf.KISHU;
    AExport.JIGYONENDOTO = AccInf.KIMATU;
    AExport.SIME = AccInf.SIME;
    AExport.KikanFrom = AccInf.StartMNum;
    AExport.KikanTo = AccInf.EndMNum;
    AExport.LastNo = AccInf.EndMNum;
    AExport.TaxUH = AccInf.TAXDEFUH;
    AExport.TaxKAZEI = AccInf.TAXKANNI;
    AExport.TaxJIGYOU = AccInf.TAXJIGYOU;
    AExport.TaxKEISAN = 0;
    AExport.Tax2wariTokurei = false;
    AExport.DataKUB1 = AccInf.DATATYPE;
    AExport.DataKUB2 = AccInf.CODETYPE;
    AExport.SYOTOKUSYURUI = 0;
    // For DataKUB1 2, a DataKUB2 of 2 gives 3, 4 gives 4 and another value 1.
    if (AExport.DataKUB1 == 2)
        AExport.SYOTOKUSYURUI = AExport.DataKUB2 == 2 ? 3 : AExport.DataKUB2 == 4 ? 4 : 1;
}

int KikanCellMonth(int ACell)
{
    return validCell(ACell) ? CellMonth[ACell] : 0;
}

bool IsKikanTotalCell(int ACell)
{
    return validCell(ACell) && CellTotal[ACell] == 1;
}

TDateTime LinkKikanDate(bool AEnd, int ACell, int ALastNo, int ASime, TDateTime AKishu)
{
    if (!validCell(ACell))
        return TDateTime();
    int month = CellMonth[ACell];
    // An end at cell 7 with ALastNo 7 takes cell 6, still month 6; at cell 8 with ALastNo 8 it
    // takes cell 7, so month 6 and not 7. The test for ACell above 0 keeps the index from becoming
    // -1.
    if (AEnd && ALastNo != 15 && ALastNo == ACell && ACell > 0)
        month = CellMonth[ACell - 1];
    // GetSimeDate is given the month counted from 0, so the first fiscal month goes in as 0.
    return GetSimeDate(month - 1, ASime, AKishu);
}

TDateTime LinkPeriodLimit(const QString &AGyoumuPrefix)
{
    if (AGyoumuPrefix == QLatin1String("SY35"))
        return TDateTime::encode(2023, 10, 1);
    if (AGyoumuPrefix == QLatin1String("SY31"))
        return TDateTime::encode(2019, 10, 1);
    return TDateTime();
}

QStringList LinkExportRefusal(const TComDataExport &AExport, const QString &ADataVersion)
{
    if (ADataVersion.trimmed().isEmpty() || !IsVersionGreaterEqual(ADataVersion, LinkDataVersionRequired))
        return {LinkExportTexts::VersionTooLow, LinkExportTexts::VersionRequired(LinkDataVersionRequired)};
    const TDateTime from = AExport.JIGYONENDOFROM;
    const TDateTime to = AExport.JIGYONENDOTO;
    // Checked before the period limit, because from is the base date for LinkKikanDate.
    if (from.isZero() || to.isZero() || !from.isValid() || !to.isValid() || to < from)
        return {LinkExportTexts::NoFiscalYear};
    if (!validCell(AExport.KikanFrom) || !validCell(AExport.KikanTo) || AExport.KikanFrom > AExport.KikanTo)
        return {LinkExportTexts::StartAfterEnd};
    const TDateTime limit = LinkPeriodLimit(AExport.GYOUMUPREFIX);
    if (!limit.isZero()) {
        const TDateTime end = LinkKikanDate(true, AExport.KikanTo, AExport.LastNo, AExport.SIME, from);
        // The limit day itself passes: for SY35 an end on 2023-10-01 is accepted, 2023-09-30 is
        // refused.
        if (end < limit)
            return {LinkExportTexts::PeriodOutOfRange, LinkExportTexts::PeriodLimitNote(AExport.GYOUMUPREFIX)};
    }
    return {};
}

void EnsureLinkExportAllowed(const TComDataExport &AExport, const QString &ADataVersion)
{
    const QStringList lines = LinkExportRefusal(AExport, ADataVersion);
    if (!lines.isEmpty())
        throw EDataExportError(lines.join(QLatin1Char('\r')), QStringLiteral("連動条件の確認"), 256);
}
