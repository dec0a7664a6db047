#include "datasets/DataSentakuDetail.h"

#include "database/AccessGates.h"
#include "database/DataInfomation.h"
#include "database/DataModule.h"
#include "database/DatabaseServices.h"
#include "datasets/DataSentakuShareServices.h"
#include "datasets/DataSetMaintenance.h"
#include "foundation/FolderUtils.h"
#include "foundation/GlobalRecords.h"
#include "foundation/MessageSink.h"

namespace {

QString detailNoDelim(const QString &APath) { return ExcludePathDelimiter(APath); }

// Before a working status is recovered, what killed jobs left in the folder
// goes, marks that are no lock included; a job that runs keeps its status
// (its refusal shown), and a mark that stays is reported.
bool recoverWorkMarks(TDataSentakuSession &S, const QString &AFolder)
{
    // A server's files carry no marks: the operator's word that the job has
    // ended lets its swap be finished or undone.
    if (S.AppType != vqatSA)
        return FinishServerReplacement(S.DM, DataSentakuDbFile(AFolder), S.AppType);
    const TFolderWork work = ClearKilledWork(S.DM, AFolder, true);
    if (!work.Errors.isEmpty()) {
        ShowMessageBox(work.ErrorText(), MsgType::Warning);
        return false;
    }
    if (work.Running != vqdsNone) {
        S.CheckDataStatus(AFolder, false, true);
        return false;
    }
    return true;
}

} // namespace

void TDataSentakuDetail::Run()
{
    if (!S.View->GridEnabled()) {
        ShowMessageBox(QStringLiteral("データリストが応答状態ではないので処理は行えません。"), MsgType::Information);
        return;
    }
    const int row = S.View->FocusedRow();
    // The window shows the data set as the row's refresh leaves it: what a
    // killed job left is finished first, and no status of it is offered for
    // recovery. A mark that cannot be looked at is the window's recovery's.
    const bool looked = row < 0 || S.AppType != vqatSA
                        || ClearKilledWork(S.DM, S.GetLocalDataPath(row)).Errors.isEmpty();
    if (row >= 0 && looked) {
        try {
            S.RefreshOne(row);
        } catch (const std::exception &ex) {
            ShowMessageBox(QStringLiteral("データリストの更新に失敗しました。\r") + QString::fromUtf8(ex.what()),
                           MsgType::Error);
        }
    }
    TDataSentakuRec *e = S.RowEntry(row);
    if (!e)
        return;
    const int li = int(e - S.FDataList.data());
    const TDataSentakuRow gridRow = S.View->Row(row);
    const bool branch = gridRow.Branch && gridRow.ChildIndex < e->ChildData.size();
    auto record = [this, li, branch, &gridRow]() -> TDataListRec & {
        TDataSentakuRec &x = S.FDataList[li];
        return branch ? x.ChildData[gridRow.ChildIndex] : x.Data;
    };
    const QString folder = S.GetLocalDataPath(row);
    {
        TDataListRec &d = record();
        if ((!d.Kishu.isZero() || !d.Kimatu.isZero()) && d.Data_Status != vqdbHason && gridRow.Damaged != 1
            && !S.ValidateLocal(folder)) {
            S.MarkDamaged(row);
            S.View->DisplayDataList(S.RowToOutputIndex(row));
            S.View->FocusRow(row);
        }
    }
    TDataListRec &d = record();
    TDataSentakuDetailEdit edit;
    edit.Rec = &d;
    edit.Folder = folder;
    edit.Enabled = !(d.NetDrive == 1 && d.KyoyuLock != 1);
    S.Ui->ShowDetail(edit);
    if (edit.Accepted) {
        const int status = S.CheckDataStatus(folder, true, false);
        const bool allowed = S.AppType == vqatSA ? status == vqdsNone : (status == vqdsNone || status == vqdsExec);
        if (allowed) {
            TDataInfomationRec upd;
            upd.DataListName = edit.ListName;
            upd.UpdateLock = edit.UpdateLock;
            upd.ReadOnly = edit.ReadOnly;
            TDataInfomation info(&S.DM);
            info.setAppType(S.AppType);
            info.UpdateDataInfomation(SystemDef.SERVERNAME, folder, &upd);
            d.DataListName = upd.DataListName;
            d.Display_DataListName = upd.DataListName;
            d.UpdateLock = upd.UpdateLock;
            d.ReadOnly = upd.ReadOnly;
            TDataSentakuListCtl::SetChildData_DisplayDataListName(&S.FDataList[li]);
            info.WriteIniValue(folder, DataIniSectionInfo, QStringLiteral("DATALISTNAME"), upd.DataListName, false);
            info.WriteIniValue(folder, DataIniSectionStatus, QStringLiteral("UPDATE_LOCK"), upd.UpdateLock, false);
            info.WriteIniValue(folder, DataIniSectionStatus, QStringLiteral("READ_ONLY"), upd.ReadOnly, false);
            if (d.NetDrive == 1) {
                TServerSentakuServices server(S.DM, *S.FDataSentakuList, S.AppType);
                server.UpdateSereverDataListRecord(d);
            }
        }
        if (edit.StatusClear && !recoverWorkMarks(S, folder))
            edit.StatusClear = false;
        if (edit.StatusClear) {
            S.SetDataStatus(folder, vqdsNone);
            if (S.FCopy && detailNoDelim(S.FCopyDataPath).compare(folder, Qt::CaseInsensitive) == 0)
                S.EndCopy();
            if (S.AppType != vqatSA && !branch)
                UnlockDataListRow(S.DM, S.FDataSentakuList->DataListTableName(), d.Rec, S.FDataPlaceRec, SystemDef.GROUPID, 0,
                                  true);
            d.DataLock = 0;
        }
        S.WriteListRow(d);
        S.View->DisplayDataList(S.RowToOutputIndex(row));
        S.View->FocusRow(row);
    }
    if (edit.Rebuilt) {
        TDataListRec &now = record();
        now.Data_Status = vqdbOK;
        S.WriteListRow(now);
        S.View->DisplayDataList(S.RowToOutputIndex(row));
        S.View->FocusRow(row);
    }
    S.View->UpdateFunctionKeys();
}

// ------------------------------------------------------------------ cloud
