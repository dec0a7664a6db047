/*
 * Connects the data module's service interfaces to the objects that do the work on the information
 * file and the list row. Installing registers one shared information service and a factory that
 * makes a new list control per call. Each service call builds its worker on the global DM and
 * returns false without one. The information service also turns standard exceptions into false,
 * while the list update lets them through to its caller.
 */
#include "datasets/DataSetStatusServices.h"

#include "database/DataInfomation.h"
#include "database/DataModule.h"
#include "datasets/DataSentakuListCtl.h"
#include "foundation/DateTexts.h"
#include "foundation/GlobalRecords.h"
#include "platform/os/IniFile.h"

namespace {

TDataSetInfoService &infoService()
{
    static TDataSetInfoService service;
    return service;
}

TDateTime toDateTime(const QDate &ADate)
{
    return ADate.isValid() ? TDateTime::fromDate(ADate) : TDateTime();
}

} // namespace

void InstallDataSetStatusServices()
{
    setDataSetInfoService(&infoService());
    setDataListCtlFactory([] { return std::unique_ptr<IDataListCtl>(new TDataListCtlService); });
}

void UninstallDataSetStatusServices()
{
    // Another service registered since the install stays in place; the list-control factory is
    // emptied in either case.
    if (dataSetInfoService() == &infoService())
        setDataSetInfoService(nullptr);
    setDataListCtlFactory({});
}

bool TDataSetInfoService::ReadOpenDataInfo(TDataInfomationRec &ARec)
{
    if (!DM)
        return false;
    try {
        TDataInfomation info(DM);
        info.setAppType(AppType);
        // Any result other than 1 counts as not read, so the caller must not use ARec then.
        return info.GetDataInfoRec(ARec) == 1;
    } catch (const std::exception &) {
        // A data set whose information cannot be read gets nothing written.
        return false;
    }
}

bool TDataSetInfoService::WriteIniFile(const QString &ADataPath, const TDataInfomationRec &ARec)
{
    if (!DM)
        return false;
    try {
        TDataInfomation info(DM);
        info.setAppType(AppType);
        info.WriteIniFileKeepShare(ADataPath, ARec);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

bool TDataListCtlService::UpdateDataListRow(const QString &ADataPath, const TDataListRowUpdate &AUpdate)
{
    if (!DM)
        return false;
    TDataSentakuListCtl ctl(DM);
    ctl.setAppType(m_appType);
    ctl.SetDataPlaceRec(m_dataPlaceRec);
    TDataListRec row;
    ctl.InitDataListRecord(row, ADataPath);
    // Set before the lookup, which receives this row, and again below with the other new values.
    row.GassanDataKbn = AUpdate.GassanDataKbn;
    ctl.GetDataListRecord(vqrkPath, row, true);
    if (row.Rec == 0)
        return false; // the folder has no row in the list
    row.Group = AUpdate.Group;
    row.DataCode = AUpdate.DataCode;
    // Without ReplaceListName the row keeps the list name it was looked up with.
    if (AUpdate.ReplaceListName)
        row.DataListName = AUpdate.DataListName;
    row.Shougou = AUpdate.Shougou;
    row.Nendo = AUpdate.Nendo;
    row.Kishu = toDateTime(AUpdate.Kishu);
    row.Kimatu = toDateTime(AUpdate.Kimatu);
    // Built from the two converted dates, so it must follow them.
    row.Kikan = KikanToStr(row.Kishu, row.Kimatu);
    row.DataKbn = AUpdate.DataKbn;
    row.CodeKbn = AUpdate.CodeKbn;
    row.Tanto = AUpdate.Tanto;
    row.VerMajor = AUpdate.VerMajor;
    row.VerMinor = AUpdate.VerMinor;
    row.VerRevision = AUpdate.VerRevision;
    row.VerText = AUpdate.VerText;
    row.GassanDataKbn = AUpdate.GassanDataKbn;
    row.CloudShare = AUpdate.CloudShare;
    return ctl.UpdateDataListRecord(row, 0, true);
}
