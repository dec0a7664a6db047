// The data-set list control: construction, table choice and the operations on
// records and item arrays that touch no database.
#include "datasets/DataSentakuListCtl.h"

#include "database/DataModule.h"
#include "foundation/DateFormat.h"
#include "foundation/DateTexts.h"
#include "foundation/FolderUtils.h"
#include "foundation/GlobalRecords.h"
#include "foundation/VersionRec.h"
#include "platform/fb/Error.h"

namespace {

// An explicit module wins over the global DM. With neither, it throws, because FDM is a reference
// and must be bound in the initializer list before the constructor body runs.
TDM &dataModuleOf(TDM *ADM)
{
    if (ADM)
        return *ADM;
    if (!DM)
        throw fb::Error::usage(QStringLiteral("TDataSentakuListCtl: there is no data module"));
    return *DM;
}

// Blank or unreadable text gives a default TDateTime instead of an error, so one bad date does not
// stop the rest of the information from being taken over.
TDateTime infoDate(const QString &AText)
{
    TDateTime value;
    if (AText.trimmed().isEmpty() || !TryStrToDate(AText.trimmed(), value, JpFormatSettings))
        return TDateTime();
    return value;
}

} // namespace

TDataSentakuListCtl::TDataSentakuListCtl(TDM *ADM) : FDM(dataModuleOf(ADM))
{
    // FAppType is still vqatSA here, so this selects DATALIST. setAppType does not choose the
    // table again: a server caller sets the type first and then calls SetDataPlaceRec.
    SetDataPlaceRec(0);
    const QString version = QStringLiteral("%1.%2.%3")
                                .arg(SystemDef.SystemDBVerMajor)
                                .arg(SystemDef.SystemDBVerMinor)
                                .arg(SystemDef.SystemDBVerRev);
    // Both flags are fixed for the life of the instance. A database at 11.0.1 gets the first but
    // not the second, and the reads then leave the read-only column out of their SELECT.
    FDB_V1101_CloudShare = IsVersionGreaterEqual(version, QStringLiteral("11.0.1"));
    FDB_V1200_ReadOnly = IsVersionGreaterEqual(version, QStringLiteral("12.0.0"));
}

TDataSentakuListCtl::~TDataSentakuListCtl() = default;

void TDataSentakuListCtl::SetDataPlaceRec(int Value)
{
    // An unusable value becomes 0 instead of being refused. The number and the table name change
    // together because the reads add their DATAPLACEREC condition whenever the number is above 0.
    FDataPlaceRec = ((FAppType == vqatCS || FAppType == vqatSBC) && Value > 0) ? Value : 0;
    FDataListTableNM = FDataPlaceRec > 0 ? QStringLiteral("DATALIST_EX") : QStringLiteral("DATALIST");
}

void TDataSentakuListCtl::InitDataListRecord(TDataListRec &AData, const QString &ADataPath) const
{
    AData = TDataListRec();
    AData.Group = SystemDef.GROUPID;
    AData.Nendo = 1;
    AData.DataPath = ADataPath;
    AData.LocalPath = DataListRecToLocalPath(AData);
}

// The order matters: Kikan needs both dates, the display name needs the fallback to Shougou to be
// settled, and LocalPath is derived from the filled record, so it comes last.
void TDataSentakuListCtl::DataInfoRecToDataListRec(const TDataInfomationRec &AInfoRec, TDataListRec &AData) const
{
    AData.Group = SystemDef.GROUPID;
    AData.DataCode = AInfoRec.Code;
    AData.DataListName = AInfoRec.DataListName;
    AData.Shougou = AInfoRec.Shougou;
    AData.Nendo = AInfoRec.Nendo;
    AData.Kishu = infoDate(AInfoRec.Kishu);
    AData.Kimatu = infoDate(AInfoRec.Kimatu);
    AData.Kikan = KikanToStr(AData.Kishu, AData.Kimatu);
    AData.DataKbn = AInfoRec.DataKbn;
    AData.CodeKbn = AInfoRec.CodeKbn;
    AData.Tanto = AInfoRec.Tanto;
    AData.VerMajor = AInfoRec.VerMajor;
    AData.VerMinor = AInfoRec.VerMinor;
    AData.VerRevision = AInfoRec.VerRevision;
    AData.VerText = AInfoRec.VerText;
    AData.UpdateLock = AInfoRec.UpdateLock;
    AData.CloudShare = AInfoRec.CloudShare;
    AData.ReadOnly = AInfoRec.ReadOnly;
    // The lock is cleared first and set again only for a lock status with an operator. KyoyuLock
    // differs: it is only ever raised to 1 below, so a value already in the row survives.
    AData.DataLock = 0;
    if (AData.RowNo > 0)
        AData.GassanDataKbn = GassanBranch;
    // An operator code is the group times 10000 plus the log-on code; the
    // list keeps the log-on code.
    if (AInfoRec.Status == vqdsLock && AInfoRec.OpCode != 0) {
        // For group 3 the base is 30000, so operator code 30012 gives 12. Group 0 would make the
        // base 0, and the test avoids a division by zero.
        const int base = SystemDef.GROUPID * 10000;
        AData.DataLock = base != 0 ? AInfoRec.OpCode % base : AInfoRec.OpCode;
    }
    if (AInfoRec.KyoyuStatus == vqksExec && AInfoRec.KyoyuOpCode == SystemDef.OPCODE)
        AData.KyoyuLock = 1;
    if (AData.NetDrive != 0) {
        if (AData.DataListName.isEmpty() || IsFreeAreaName(AData.DataListName))
            AData.DataListName = AData.Shougou;
    } else if (AData.DataListName.isEmpty()) {
        AData.DataListName = AData.Shougou;
    }
    AData.Display_DataListName = AData.DataListName;
    AData.LocalPath = DataListRecToLocalPath(AData);
}

QString TDataSentakuListCtl::GetListItemLocalPath(int ARow) const
{
    if (ARow < 0 || ARow >= FItemList.size())
        return QString();
    return DataListRecToLocalPath(FItemList.at(ARow).Data, false);
}

void TDataSentakuListCtl::SetChildData_DisplayDataListName(PDataSentakuRec AData)
{
    if (!AData)
        return;
    for (int i = 0; i < AData->ChildData.size(); ++i) {
        TDataListRec &child = AData->ChildData[i];
        // The third branch named "ABC" shows as "03 ABC". The text is built from DataListName, so
        // repeated calls do not pile up prefixes. The number is the position, so it must be
        // rebuilt after a branch is removed.
        child.Display_DataListName =
            QStringLiteral("%1 ").arg(i + 1, 2, 10, QLatin1Char('0')) + child.DataListName;
    }
}

void TDataSentakuListCtl::DeleteChildData(PDataSentakuRec AData, int ACIndex)
{
    if (!AData)
        return;
    // An index outside the rows removes nothing.
    if (ACIndex >= 0 && ACIndex < AData->ChildData.size())
        AData->ChildData.removeAt(ACIndex);
    // The count is taken from the array even when nothing was removed, which keeps the two equal.
    AData->ChildDataCnt = int(AData->ChildData.size());
}

void TDataSentakuListCtl::Clear()
{
    FItemCount = 0;
    FItemChildCount = 0;
    FItemList.clear();
    FItemChildList.clear();
}

void TDataSentakuListCtl::GetItem(int AIndex, TDataSentakuRec &AResult) const
{
    if (AIndex >= 0 && AIndex < FItemList.size())
        AResult = FItemList.at(AIndex);
}

void TDataSentakuListCtl::GetItemChild(int AIndex, TDataListRec &AResult) const
{
    if (AIndex >= 0 && AIndex < FItemChildList.size())
        AResult = FItemChildList.at(AIndex);
}

// Counts in the flat list left by the last Execute, so a branch removed from an entry with
// DeleteChildData is still counted here.
int TDataSentakuListCtl::GetGassanChildCount(int ARec) const
{
    int count = 0;
    for (const TDataListRec &child : FItemChildList) {
        if (child.Rec == ARec)
            ++count;
    }
    return count;
}
