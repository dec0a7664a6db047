#pragma once
// The services the data module calls when it opens and closes a data set: the
// data-set information object (the status record and the data folder's
// information file) and the data-set list control (the list row). The
// program installs them once at start-up, after it has created the data
// module.
#include "database/DataSetStatus.h"

// Registers the information service and the list-control factory with the
// data module's interfaces (replacing what was registered).
void InstallDataSetStatusServices();
// Removes them again.
void UninstallDataSetStatusServices();

// The information service as the data module sees it.
class TDataSetInfoService : public IDataSetInfoService {
public:
    bool ReadOpenDataInfo(TDataInfomationRec &ARec) override;
    // Writes both sections of the information file; the share state the file
    // holds is kept (the data set itself knows nothing of it).
    bool WriteIniFile(const QString &ADataPath, const TDataInfomationRec &ARec) override;
};

// The list row update of the data module through a TDataSentakuListCtl.
class TDataListCtlService : public IDataListCtl {
public:
    void SetAppType(TVqAppType AAppType) override { m_appType = AAppType; }
    void SetDataPlaceRec(int ADataPlaceRec) override { m_dataPlaceRec = ADataPlaceRec; }
    bool UpdateDataListRow(const QString &ADataPath, const TDataListRowUpdate &AUpdate) override;

private:
    TVqAppType m_appType = vqatSA;
    int m_dataPlaceRec = 0;
};
