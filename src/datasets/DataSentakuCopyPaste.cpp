/*
 * Copies a data set in two presses, told apart by S.FCopy. The first press checks the focused row
 * and stores its folder, list entry and work mark in the session, where they outlive this object.
 * The second press checks the target row, builds a paste job from the stored source and hands it
 * to the maintenance object. Whatever its outcome, the second press ends the copy, so another
 * paste needs the source marked again.
 */
#include "datasets/DataSentakuCopyPaste.h"

#include "database/AccessGates.h"
#include "database/DataInfomation.h"
#include "database/DataModule.h"
#include "datasets/DataSentakuCloud.h"
#include "datasets/DataSentakuSharedData.h"
#include "datasets/DataSetMaintenance.h"
#include "foundation/GlobalRecords.h"
#include "foundation/MessageSink.h"
#include "platform/os/PathMap.h"

#include <QFileInfo>

namespace {

const QString CopyPasteBroken2 = QStringLiteral("データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。");
const QString CopyPasteBroken3 = QStringLiteral("ご不明な点がございましたら、お問い合わせ先をご確認の上ご連絡下さい。");

} // namespace

bool TDataSentakuCopyPaste::Run()
{
    const int row = S.View->FocusedRow();
    if (row < 0)
        return false;
    const TDataSentakuRow gridRow = S.View->Row(row);
    const QString folder = S.GetLocalDataPath(row);
    // The cloud receive comes before the validation and status checks, so these judge the data
    // that will really be copied.
    if (!S.FCopy) {
        // Marking the source.
        if (!TDataSentakuCloud(S).BringUpToDate(row, folder))
            return false;
        const TDataListRec rec = S.GetRowRec(row);
        if (!S.ValidateLocal(folder)) {
            S.View->SetDamaged(row, 1);
            S.View->UpdateFunctionKeys();
            return false;
        }
        // Only a main row is checked for damaged branches, because it is copied together with
        // them; a branch row is copied alone.
        if (!gridRow.Branch && S.HasDamagedBranch(gridRow.ParentIndex)) {
            ShowMessageBox(QStringLiteral("合算・分散データに破損したデータが存在するため、データのコピーを中止します。\r") + CopyPasteBroken2
                               + QStringLiteral("\r") + CopyPasteBroken3,
                           MsgType::Warning);
            return false;
        }
        const int st = S.CheckDataStatus(folder, true, true);
        // Status 1 is free. Status 2, in use by another operator, is let through only outside
        // vqatSA, and then needs the confirmation below.
        if (!(st == 1 || (S.AppType != vqatSA && st == 2))) {
            S.RefreshRow(row);
            return false;
        }
        if (!S.HasRight(folder)) {
            S.RefreshRow(row);
            return false;
        }
        if (st == 2 && ShowMessageBox(QStringLiteral("このデータは他のオペレータが使用中です。コピーしますか？"), MsgType::Confirmation,
                                      MsgButtons::OkCancel)
                           != mrOk)
            return false;
        // The source's mark tells this copy from the status a killed program
        // left; another program's copy or paste of it refuses this one. The
        // look follows with it held.
        std::unique_ptr<TWorkMark> mark;
        // The mark stays local until all checks are passed; a return before the move to
        // S.FCopyMark destroys it with the pointer.
        if (S.AppType == vqatSA) {
            mark = std::make_unique<TWorkMark>(TWorkMark::Copy, folder);
            if (!TakeWorkMarkAndLook(S.DM, S.AppType, *mark, folder, vqdsCopy))
                return false;
        }
        S.FCopyDataPath = folder;
        S.FCopyData = gridRow.ParentIndex < S.FDataList.size() ? S.FDataList[gridRow.ParentIndex] : TDataSentakuRec();
        // A branch becomes a data set of its own: its record takes the place of the parent's, and
        // the copied child list is emptied so that no sibling comes along.
        if (gridRow.Branch) {
            S.FCopyData.Data = rec;
            S.FCopyData.ChildData.clear();
            S.FCopyData.ChildDataCnt = 0;
        }
        S.FCopyData.Data.DataListName = CopyDataListName(rec.DataListName);
        S.FCopyData.Data.Display_DataListName = S.FCopyData.Data.DataListName;
        S.FCopyData.Data.TempKey = gridRow.ParentIndex;
        // Status 6 marks the source as being copied from here until S.EndCopy; FCopy is set last,
        // once everything the paste reads is in place.
        S.SetDataStatus(folder, 6);
        S.FCopyMark = std::move(mark);
        S.FCopy = true;
        S.View->UpdateFunctionKeys();
        return true;
    }

    // Pasting onto the focused row; every ending sets the source back.
    struct EndCopy {
        TDataSentakuSession &s;
        ~EndCopy() { s.EndCopy(); }
    } end{S};
    // Pressing the key again on the source itself cancels the copy without a message.
    if (folder.compare(S.FCopyDataPath, Qt::CaseInsensitive) == 0)
        return false;
    const TDataListRec dest = S.GetRowRec(row);
    if (dest.CloudShare == vqcsUse && IsCloudShare(false)) {
        ShowMessageBox(QStringLiteral("クラウドシェアデータのため貼り付け処理は行えません。"), MsgType::Information);
        return false;
    }
    if (S.FCopyData.Data.GassanDataKbn == GassanBranch && S.FCopyData.Data.Rec == dest.Rec) {
        ShowMessageBox(QStringLiteral("同ブロックの分散入力データからの貼り付けは行えません。"), MsgType::Information);
        return false;
    }
    const int st = S.CheckDataStatus(folder, false, true);
    if (S.AppType != vqatSA && st == 2) {
        ShowMessageBox(QStringLiteral("このデータは他のオペレータが使用中のため貼り付けは行えません。"), MsgType::Information);
        return false;
    }
    if (st != 1 && st != 10)
        return false;
    // Status 10 is accepted as a damaged target, as is a row the grid has marked; pasting replaces
    // such data, and the job is told so.
    const bool damaged = st == 10 || gridRow.Damaged == 1;
    // The right is asked only where a database file exists: an empty row or a damaged target has
    // no usable data to ask about.
    if (!damaged && QFileInfo(PathMap::toLocal(DataSentakuDbFile(folder))).isFile()) {
        if (!S.HasRight(folder))
            return false;
    }
    int result = 0;
    try {
        const auto progress = S.Ui->Progress(QStringLiteral("コピー中"), QStringLiteral("データのコピー中…"));
        auto m = S.Maintenance();
        DataSentakuAttachProgress(*m, *progress);
        TDataSetMaintenance::TPasteJob job;
        job.SourcePath = S.FCopyDataPath;
        job.Source = S.FCopyData;
        S.AimJobAt(job, folder, gridRow, damaged);
        result = m->Paste(job);
    } catch (const std::exception &e) {
        ShowMessageBox(QStringLiteral("データの貼り付けに失敗しました。\r") + QString::fromUtf8(e.what()), MsgType::Error);
        result = -1;
    }
    // Runs after a failed or throwing paste too, so the target does not keep a working status. The
    // refusals above return before this.
    S.SetDataStatus(folder, 1);
    if (result == 1) {
        S.View->DisplayDataList(S.RowToOutputIndex(row));
        S.View->FocusRow(row);
        TDataSentakuSharedData(S).PutBackFetched(row);
    }
    return result == 1;
}

// ------------------------------------------------------- F3: new data
