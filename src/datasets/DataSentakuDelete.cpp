/*
 * Removes a data set in a fixed order: guards, the operator's agreement, the work mark, the
 * folder, then the list row. Damaged and intact rows take different guards and meet again at the
 * agreement. The maintenance object deletes folders, while the session's list control deletes
 * rows. Because the row goes last, a folder that could not be removed stays visible in the list.
 * The merge controller corrects the parent's branch count when a branch goes under vqatSA.
 */
#include "datasets/DataSentakuDelete.h"

#include "database/AccessGates.h"
#include "database/DataInfomation.h"
#include "database/DataModule.h"
#include "datasets/DataSetMaintenance.h"
#include "datasets/GassanDataCtl.h"
#include "foundation/FolderUtils.h"
#include "foundation/GlobalRecords.h"
#include "foundation/MessageSink.h"
#include "platform/os/PathMap.h"

#include <QFileInfo>

#include <algorithm>

namespace {

QString deleteNoDelim(const QString &APath) { return ExcludePathDelimiter(APath); }

const QString DeleteBroken2 = QStringLiteral("データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。");
const QString DeleteBroken3 = QStringLiteral("ご不明な点がございましたら、お問い合わせ先をご確認の上ご連絡下さい。");

} // namespace

bool TDataSentakuDelete::Run(bool AShowError)
{
    const int row = S.View->FocusedRow();
    if (row < 0)
        return false;
    const TDataSentakuRow gridRow = S.View->Row(row);
    const TDataListRec rec = S.GetRowRec(row);
    const QString folder = S.GetLocalDataPath(row);
    // Either the grid's mark or the stored status is enough. Such a row skips ValidateLocal, which
    // would otherwise refuse the very data the operator wants to remove.
    bool damaged = gridRow.Damaged == 1 || rec.Data_Status == vqdbHason;
    if (damaged) {
        // Not even a damaged data set goes while another program restores
        // or backs it up, or a mark cannot be looked at; the status check
        // shows which.
        if (S.AppType == vqatSA) {
            const TFolderWork work = ClearKilledWork(S.DM, folder);
            if (work.Running != vqdsNone || !work.Errors.isEmpty()) {
                S.CheckDataStatus(folder, false, true);
                return false;
            }
        }
        // An open connection would keep the database file in use and hinder the folder's removal.
        S.DM.fnAccDatDisConnected(folder);
    } else {
        if (!S.ValidateLocal(folder)) {
            S.View->SetDamaged(row, 1);
            S.View->UpdateFunctionKeys();
            return false;
        }
        // A main row takes its branches with it, so one damaged branch stops the deletion; a copy
        // in progress is ended as well.
        if (!gridRow.Branch && S.HasDamagedBranch(gridRow.ParentIndex)) {
            ShowMessageBox(QStringLiteral("合算・分散データに破損したデータが存在するため、データの削除を中止します。\r") + DeleteBroken2
                               + QStringLiteral("\r") + DeleteBroken3,
                           MsgType::Warning);
            S.EndCopy();
            return false;
        }
        if (rec.NetDrive == 1 && rec.GassanDataKbn <= GassanMergedBranches) {
            ShowMessageBox(QStringLiteral("共有データの削除は行えません。\r[F4:割当解除]後に「共有データの選択」ウィンドウを表示して削除を行って下さい。"),
                           MsgType::Information);
            return false;
        }
        if (rec.CloudShare == vqcsUse && IsCloudShare(false)) {
            ShowMessageBox(QStringLiteral("クラウドシェアデータのため削除処理は行えません。"), MsgType::Information);
            return false;
        }
        // The folder opened last, or open now when called from the year update, is protected; only
        // the wording differs between the two.
        if (folder.compare(deleteNoDelim(SystemDef.IBPATHDAT), Qt::CaseInsensitive) == 0) {
            ShowMessageBox(S.FProcType == dsptNendoKosinCall ? QStringLiteral("このデータは現在選択中のデータのため削除は行えません。")
                                                           : QStringLiteral("このデータは前回起動データのため削除は行えません。"),
                           MsgType::Information);
            return false;
        }
        const int st = S.CheckDataStatus(folder, true, true);
        if (S.AppType != vqatSA && st == 2) {
            ShowMessageBox(QStringLiteral("このデータは他のオペレータが使用中のため削除は行えません。"), MsgType::Information);
            return false;
        }
        TDataInfomation info(&S.DM);
        info.setAppType(S.AppType);
        // Anything but status 1 ends here without a further message, and so does an operator
        // lacking the right to use the data.
        if (st != 1 || !info.IsDataSiyouKengen(folder))
            return false;
    }
    TListMessage ask;
    ask.Title = QStringLiteral("データの削除");
    ask.Caption = QStringLiteral("選択したデータを削除します。");
    ask.Lines = {QStringLiteral("【データ名】"), QStringLiteral("　") + rec.Display_DataListName, QString(),
                 QStringLiteral("【会計期間】"), QStringLiteral("　") + rec.Kikan, QString(), QStringLiteral("【データフォルダ】"),
                 QStringLiteral("　") + DataSentakuFolderText(folder, SystemDef.APPDATA)};
    ask.Agree = QStringLiteral("データの削除に同意します");
    if (!AskListMessage(ask))
        return false;

    // Nothing starts on the data set while it goes: the restore's mark, which
    // every job that reads or replaces it meets, then the look under it.
    TWorkMark mark(TWorkMark::Restore, folder);
    // Without a folder there is nothing to mark, yet the run goes on so that a row whose folder is
    // missing can still be deleted. The mark object lives until the end of Run.
    if (S.AppType == vqatSA && QFileInfo(PathMap::toLocal(folder)).isDir()
        && !TakeWorkMarkAndLook(S.DM, S.AppType, mark, folder, vqdsRest))
        return false;
    auto m = S.Maintenance();
    // Refers into S.FDataList, so it must not be used once the list has been reloaded at the end.
    TDataSentakuRec &entry = S.FDataList[gridRow.ParentIndex];
    S.View->SetDamaged(row, 0);
    if (S.AppType == vqatSA) {
        // A branch folder is deleted relative to its parent, a main folder against the allowed
        // data roots.
        const bool ok = gridRow.Branch ? m->DeleteBranchFolder(DataListRecToLocalPath(entry.Data), folder)
                                       : m->DeleteDataFolder(folder, S.DataRoots());
        if (!ok)
            return false; // the folder stays: so does its row
        if (gridRow.Branch && IsGassanParent(entry.Data.GassanDataKbn)) {
            TGassanDataCtl ctl(&S.DM);
            ctl.setParentAccDataPath(DataListRecToLocalPath(entry.Data));
            ctl.setParentDataRec(entry.Data.Rec);
            ctl.setPrepare(true);
            // The list still counts the branch being deleted: 3 is passed on as 2, and 0 stays 0
            // instead of turning negative.
            ctl.SetGassanDataKbn(entry.Data.GassanDataKbn, std::max(0, entry.ChildDataCnt - 1));
        }
    } else {
        // The database is dropped before its folder is deleted; a damaged one is not dropped, only
        // its folder goes.
        if (!damaged)
            S.DM.AccDatDropDatabase(SystemDef.SERVERNAME, folder);
        if (!m->DeleteDataFolder(folder, S.DataRoots()))
            return false;
    }
    bool deleted = false;
    if (gridRow.Branch) {
        deleted = S.FDataSentakuList->DeleteDataListChildRecord(rec, true);
        // The stored row and the copy in memory are removed separately; the child index was taken
        // before either changed.
        TDataSentakuListCtl::DeleteChildData(&entry, gridRow.ChildIndex);
    } else {
        // For a merged parent the branches' own entries are cleared away after the main row.
        deleted = S.FDataSentakuList->DeleteDataListRecord(rec, true);
        if (IsGassanParent(entry.Data.GassanDataKbn))
            m->DeleteAllBranches(entry);
        // A fixed row of the server's list stays: it must no longer name (or
        // mark damaged) the data set that is gone.
        if (deleted && S.AppType != vqatSA && S.FDataSentakuList->IsExistDataPath(entry.Data.DataPath)) {
            S.InfoRecToListRec(entry.Data, TDataInfomationRec(), true);
            S.WriteListRow(entry.Data);
        }
    }
    // With AShowError false, a row that could not be removed also takes this path: the list is
    // refreshed and false returned without a message.
    if (deleted || !AShowError) {
        // Deleting a branch, or a row outside vqatSA, can change more than the focused row, so the
        // whole list is reloaded and the parent located by its path.
        if (gridRow.Branch || S.AppType != vqatSA) {
            S.ReloadAndLocate(DataListRecToLocalPath(entry.Data));
        } else {
            S.RefreshRow(row);
            S.View->FocusGrid();
        }
        S.View->UpdateFunctionKeys();
        return deleted;
    }
    ShowMessageBox(QStringLiteral("データの削除に失敗しました。"), MsgType::Warning);
    S.RefreshRow(row);
    return false;
}

// ---------------------------------------------------- F6 / F7: choosers
