/*
 * Builds the area list of a shared drive, from the stored rows alone or after a look at each
 * area's folder. In a scan, a folder's information is read into a record, the list columns are
 * filled from it, and the row is stored, parents before their branches. One record serves all
 * folders in turn, so it has to be read or reset before every fill. The search filter comes last
 * and works on the finished list.
 */
#include "datasets/ServerAreaList.h"

#include "database/DataInfomation.h"
#include "datasets/DataSentakuListCtl.h"
#include "datasets/DataSetMaintenance.h"
#include "datasets/ServerAreaPaste.h"
#include "datasets/ServerSentakuLogic.h"
#include "foundation/AppInfo.h"
#include "foundation/DateFormat.h"
#include "foundation/GlobalRecords.h"
#include "platform/os/PathMap.h"

#include <QFileInfo>

QString ServerAreaDataFile(const QString &AFolder)
{
    return winpath::ExcludeTrailingPathDelimiter(AFolder) + QLatin1Char('\\')
           + (AppInfo.DataFile.isEmpty() ? QStringLiteral("tvacc2.fdb") : AppInfo.DataFile);
}

TVqDataStatus ReadServerAreaInfo(TDataInfomation &AInfo, TDataInfomationRec &ARec, const QString &AFolder)
{
    const QString file = ServerAreaDataFile(AFolder);
    // The information file is looked for under the data file's name, so tvacc2.fdb goes with
    // tvacc2.ini.
    if (!QFileInfo::exists(PathMap::toLocal(winpath::ChangeFileExt(file, QStringLiteral(".ini")))))
        AInfo.InitIniFile(winpath::ExcludeTrailingPathDelimiter(AFolder), QString());
    AInfo.ReadIniFile(winpath::ExcludeTrailingPathDelimiter(AFolder), ARec);
    return ARec.Status;
}

TVqDataStatus LookAtServerArea(TDM &ADM, TDataInfomation &AInfo, TDataInfomationRec &ARec, const QString &AFolder,
                               QString *AError)
{
    const TFolderWork work = ClearKilledMarks(ADM, AFolder);
    ClearLeftStatusLock(AFolder);
    // Read even when the look at the marks failed: the caller then gets vqdsError, while ARec
    // holds the area's information with the status as read.
    ReadServerAreaInfo(AInfo, ARec, AFolder);
    if (!work.Errors.isEmpty()) {
        if (AError)
            *AError = work.ErrorText();
        return vqdsError;
    }
    // The running job's status goes into the record too, because FillServerAreaListRec works out
    // DataLock from it.
    if (work.Running != vqdsNone)
        ARec.Status = work.Running;
    return ARec.Status;
}

void FillServerAreaListRec(const TDataInfomationRec &i, TDataListRec &ARec, bool AClear)
{
    // This resets the whole row, Rec, RowNo and DataPath included, so a caller that needs them has
    // to set them again. The normal fill below leaves those three and Data_Status as they were.
    if (AClear) {
        ARec = TDataListRec();
        ARec.Group = SystemDef.GROUPID;
        ARec.DataListName = FreeAreaName;
        ARec.Kikan = QStringLiteral("～");
        ARec.NetDrive = 1;
        ARec.Display_DataListName = ARec.DataListName;
        return;
    }
    ARec.Group = SystemDef.GROUPID;
    ARec.DataCode = i.Code;
    ARec.DataListName = i.DataListName;
    ARec.Shougou = i.Shougou;
    if (ARec.DataListName.isEmpty() || IsFreeAreaName(ARec.DataListName))
        ARec.Shougou.clear();
    if (ARec.DataListName.isEmpty())
        ARec.DataListName = FreeAreaName;
    ARec.Nendo = i.Nendo;
    // Uses the texts as they stand, so one that cannot be read as a date still shows in Kikan,
    // while its date field gets the default TDateTime.
    ARec.Kikan = QStringLiteral("%1 ～ %2").arg(i.Kishu, i.Kimatu);
    auto date = [](const QString &AText) {
        TDateTime value;
        if (AText.trimmed().isEmpty() || !TryStrToDate(AText.trimmed(), value, JpFormatSettings))
            return TDateTime();
        return value;
    };
    ARec.Kishu = date(i.Kishu);
    ARec.Kimatu = date(i.Kimatu);
    ARec.DataKbn = i.DataKbn;
    ARec.CodeKbn = i.CodeKbn;
    ARec.Tanto = i.Tanto;
    // Both conditions are needed: a vqdsLock status with OpCode 0 leaves the row unlocked.
    ARec.DataLock = i.Status == vqdsLock && i.OpCode != 0 ? 1 : 0;
    ARec.VerMajor = i.VerMajor;
    ARec.VerMinor = i.VerMinor;
    ARec.VerRevision = i.VerRevision;
    ARec.VerText = i.VerText;
    ARec.UpdateLock = i.UpdateLock;
    ARec.GassanDataKbn = i.GassanDataKbn;
    ARec.Display_DataListName = ARec.DataListName;
    ARec.CloudShare = i.CloudShare;
    ARec.ReadOnly = i.ReadOnly;
}

void WriteServerAreaListRow(TDataSentakuListCtl &AList, TDataListRec &ARec)
{
    if (QFileInfo::exists(PathMap::toLocal(ServerAreaDataFile(ARec.DataPath)))) {
        AList.UpdateServerDataListRecord(ARec, 1, true);
        return;
    }
    if (ARec.DataListName.isEmpty())
        return;
    // Starting from a cleared row keeps columns of a data set no longer there out of the table.
    // Only the position, name, path and GassanDataKbn are carried over.
    TDataListRec empty;
    FillServerAreaListRec(TDataInfomationRec(), empty, true);
    empty.Rec = ARec.Rec;
    empty.RowNo = ARec.RowNo;
    empty.GassanDataKbn = ARec.GassanDataKbn;
    empty.DataListName = ARec.DataListName;
    empty.Display_DataListName = ARec.DataListName;
    empty.DataPath = ARec.DataPath;
    AList.UpdateServerDataListRecord(empty, 1, true);
    // ARec takes the Rec that empty holds after the store, since the scan passes it on to the
    // area's branch rows.
    ARec.Rec = empty.Rec;
}

TServerListRead ReadServerAreaList(TDM &ADM, TVqKyoyuReadMode AReadMode, const TServerListReadArgs &AArgs)
{
    TServerListRead read;
    if (AArgs.KyoyuDataPath.isEmpty())
        return read;
    // The share's folders as killed jobs left them are finished before they
    // are scanned: an area a paste had moved aside is back at its name.
    if (AReadMode == vqrmDir)
        FinishLeftWork(AArgs.KyoyuDataPath);
    TDataSentakuListCtl list(&ADM);
    list.setAppType(AppType);
    list.setDataListMode(vqdlKyoyuList);
    list.ServerExecute(AReadMode, AArgs.KyoyuDataPath, AArgs.SortField, AArgs.SortType, QString());
    read.DataList = list.ItemList();
    read.ChildList = list.ItemChildList();
    if (AReadMode == vqrmDir) {
        TDataInfomation info(&ADM);
        info.setAppType(AppType);
        TDataInfomationRec rec;
        // The status of a folder with a data set, after the look at it; none without one.
        const auto status = [&](const QString &AFolder) {
            if (QFileInfo::exists(PathMap::toLocal(ServerAreaDataFile(AFolder))))
                return LookAtServerArea(ADM, info, rec, AFolder);
            // Without this reset, a folder with no data set would be listed with the columns of
            // the folder looked at before it.
            TDataInfomation::InitRecord(rec);
            return vqdsNone;
        };
        // Collected anew below, because the branch rows change during the scan and the list must
        // hold their final values.
        read.ChildList.clear();
        for (TDataSentakuRec &e : read.DataList) {
            // status() has to run before the fill, as it loads rec. Only a damaged data set
            // changes Data_Status; otherwise the value from the list stays.
            if (status(e.Data.DataPath) == vqdsHason)
                e.Data.Data_Status = vqdbHason;
            FillServerAreaListRec(rec, e.Data, false);
            WriteServerAreaListRow(list, e.Data);
            for (int k = 0; k < e.ChildData.size(); ++k) {
                TDataListRec &b = e.ChildData[k];
                if (status(b.DataPath) == vqdsHason)
                    b.Data_Status = vqdbHason;
                FillServerAreaListRec(rec, b, false);
                // The parent has been stored by now, so its Rec is final. RowNo starts at 1, and
                // GassanDataKbn is set after the fill because the fill has just written the
                // folder's own value there.
                b.Rec = e.Data.Rec;
                b.RowNo = k + 1;
                b.GassanDataKbn = GassanBranch;
                WriteServerAreaListRow(list, b);
                read.ChildList.append(b);
            }
        }
    }
    // Filtering after the scan lets the search conditions meet the refreshed columns.
    read.OutputDataList = ServerSentakuFilter(read.DataList, AArgs.Jyoken);
    return read;
}
