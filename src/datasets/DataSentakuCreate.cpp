/*
 * Makes new entries for the data list in three ways. NewData prepares the folder and its status,
 * starts the creating program and then takes over the list row which that program wrote.
 * AddBranchData has the merge controller add a branch below the focused entry and rereads the
 * children. AddArea inserts a list row for a folder name typed by the operator, after checking it
 * against the list and the disk. All of them work on the session's list and redisplay it
 * afterwards, since row numbers can shift.
 */
#include "datasets/DataSentakuCreate.h"

#include "database/DataInfomation.h"
#include "database/DataModule.h"
#include "datasets/DataSentakuSharedData.h"
#include "datasets/DataSetMaintenanceRules.h"
#include "datasets/GassanDataCtl.h"
#include "foundation/FolderUtils.h"
#include "foundation/FormClassRegistry.h"
#include "foundation/GlobalRecords.h"
#include "foundation/MessageSink.h"
#include "foundation/ProcessLauncher.h"
#include "foundation/ShellHooks.h"
#include "foundation/TextUtils.h"

namespace {

// Without the trailing delimiter, paths can be joined with a single backslash and replaced as
// prefixes.
QString createNoDelim(const QString &APath) { return ExcludePathDelimiter(APath); }

} // namespace

bool TDataSentakuCreate::NewData()
{
    const int row = S.View->FocusedRow();
    if (row < 0)
        return false;
    const QString folder = S.GetLocalDataPath(row);
    if (S.CheckDataStatus(folder, false, true) != 1)
        return false;
    const QString creator = CreatorName();
    const TDataSentakuNewDataCreator &testCreator = DataSentakuNewDataCreator();
    // Nothing is made when the creating program is not there.
    if (!testCreator && SyoriClassList().IndexOfName(creator) < 0) {
        ShowMessageBox(QStringLiteral("データの新規作成を行うプログラム(%1)が見つかりません。").arg(creator), MsgType::Error);
        return false;
    }
    // Remembers whether this call made the folder, because only then may a failed creation delete
    // it. A folder that was there before is kept.
    const bool made = !S.DM.AccDirectoryExists(folder, S.AppType);
    if (made && !S.DM.AccMakeDirectory(folder, S.AppType)) {
        ShowMessageBox(QStringLiteral("データフォルダの作成に失敗しました。"), MsgType::Error);
        return false;
    }
    TDataInfomation info(&S.DM);
    info.setAppType(S.AppType);
    TDataInfomationRec rec;
    // Status 9 and the operator are written before the program starts, so others meet the folder
    // as occupied during the creation.
    rec.Status = TVqDataStatus(9);
    rec.OpCode = SystemDef.OPCODE;
    rec.OpName = SystemDef.OPNAME;
    info.WriteIniFile(folder, DataIniSectionStatus, rec);
    const int li = S.View->Row(row).ParentIndex;
    TDataSentakuRec &e = S.FDataList[li];
    const bool server = S.AppType != vqatSA;
    if (server) {
        e.Data.DataLock = DataSentakuLockCode();
        S.WriteListRow(e.Data);
    }
    // The options are name=value pairs separated by carriage returns. Rec 12 gives
    // "DataListRec=12" as the second pair, and the window handle names the parent window.
    const QString options =
        QStringLiteral("DataPath=%1\rDataListRec=%2\rPHandle=%3").arg(folder).arg(e.Data.Rec).arg(S.Ui->WindowHandle());
    int r = -1;
    try {
        // The hook wins over SyoriKidouProc, and that over the direct call. Only 1 means a data
        // set was made; an exception counts as -1.
        r = testCreator ? testCreator(creator, 1, options)
            : SyoriKidouProc ? SyoriKidouProc(creator, 1, options)
                             : SyoriKidou(creator, 1, options);
    } catch (const std::exception &ex) {
        ShowMessageBox(QString::fromUtf8(ex.what()), MsgType::Error);
        r = -1;
    }
    if (r == 1) {
        // The creating program wrote the row and any branches: take them as they are now.
        try {
            S.FDataSentakuList->GetDataListRecord(vqrkRec, e.Data, true);
            S.FDataSentakuList->GetDataListChildRecord(e, true);
            if (e.Data.NetDrive == 1) {
                const QString local = DataListRecToLocalPath(e.Data);
                // The branches were written with local paths and are moved below the shared path.
                // With local C:\D\0003 and shared \\srv\d\0003, C:\D\0003\001 becomes
                // \\srv\d\0003\001.
                for (TDataListRec &b : e.ChildData) {
                    b.NetDrive = 1;
                    b.DataPath.replace(createNoDelim(local), createNoDelim(e.Data.DataPath), Qt::CaseInsensitive);
                    S.FDataSentakuList->UpdateDataListChildRecord(b, 1, true);
                }
            }
        } catch (const std::exception &ex) {
            ShowMessageBox(QStringLiteral("データリストの更新に失敗しました。\r") + QString::fromUtf8(ex.what()), MsgType::Error);
        }
        S.SetDataStatus(folder, 1);
    } else if (made) {
        // A failed or abandoned creation takes away what this call made.
        S.DM.AccDeleteDirectory(folder, S.AppType, false);
    } else {
        S.SetDataStatus(folder, 1);
    }
    // The lock is cleared after the reread above, so that e.Data already carries what the creating
    // program stored when it is written back.
    if (server) {
        e.Data.DataLock = 0;
        S.WriteListRow(e.Data);
    }
    S.View->DisplayDataList(S.RowToOutputIndex(row));
    S.View->FocusRow(S.View->EntryRow(li));
    S.RefreshRow(S.View->EntryRow(li));
    // A fetched shared data set is put back only when it was created. Another positive result just
    // sets the lock again, and zero or less does neither.
    if (e.Data.NetDrive == 1 && e.Data.KyoyuLock == 1) {
        if (r == 1)
            TDataSentakuSharedData(S).PutBackFetched(S.View->EntryRow(li));
        else if (r > 0)
            TDataSentakuSharedData(S).SetLock(1, e);
    }
    return r == 1;
}

bool TDataSentakuCreate::AddBranchData()
{
    const int row = S.View->FocusedRow();
    if (row < 0)
        return false;
    const int li = S.View->Row(row).ParentIndex;
    TDataSentakuRec &e = S.FDataList[li];
    // 98 branches still allow one more; at 99 the operator is refused before being asked.
    if (e.ChildDataCnt >= 99) {
        ShowMessageBox(QStringLiteral("これ以上の分散データの追加は行えません。(最大99件)"), MsgType::Information);
        return false;
    }
    if (ShowMessageBox(QStringLiteral("分散入力用のデータを追加します。\rよろしいですか？"), MsgType::Confirmation, MsgButtons::YesNo)
        != mrYes)
        return false;
    bool added = false;
    const QString parent = DataListRecToLocalPath(e.Data);
    try {
        const auto progress = S.Ui->Progress(QStringLiteral("分散データの追加"), QStringLiteral("分散データの作成中…"));
        TGassanDataCtl ctl(&S.DM);
        // Parent folder, parent record and prepare flag must be set before AddChildData, which
        // takes only an empty argument here.
        ctl.setParentAccDataPath(parent);
        ctl.setParentDataRec(e.Data.Rec);
        ctl.setPrepare(true);
        added = ctl.AddChildData(QString());
        // ChildDataCnt still holds the old number, as the reread comes later: with 3 branches
        // before, 4 is passed on.
        if (added)
            ctl.SetGassanDataKbn(e.Data.GassanDataKbn, e.ChildDataCnt + 1);
    } catch (const std::exception &ex) {
        ShowMessageBox(QStringLiteral("分散データの追加に失敗しました。\r") + QString::fromUtf8(ex.what()), MsgType::Error);
        added = false;
    }
    // Reread after a failure too, so the list shows what is really stored; then the connection to
    // the parent's database is closed.
    S.FDataSentakuList->GetDataListChildRecord(e, true);
    S.DM.fnAccDatDisConnected(parent);
    S.View->DisplayDataList(S.RowToOutputIndex(row));
    S.View->FocusRow(S.View->EntryRow(li));
    S.View->BringToFront();
    return added;
}

bool TDataSentakuCreate::AddArea()
{
    if (S.FDataList.size() >= 2000) {
        ShowMessageBox(QStringLiteral("これ以上の領域追加は行えません。(最大%1件)").arg(2000), MsgType::Information);
        return false;
    }
    // The suggested name is the number padded to four digits, so 12 is offered as "0012". The
    // operator may overwrite it.
    QString typed = QStringLiteral("%1").arg(S.FDataSentakuList->GetRecMax(1), 4, 10, QLatin1Char('0'));
    if (!S.Ui->AskAreaName(typed))
        return false;
    const QString name = TrimZenHan(typed);
    if (name.isEmpty())
        return false;
    const QString bad = CheckAreaFolderName(name);
    const QString place = createNoDelim(S.FDataPlacePath);
    const QString area = place + QStringLiteral("\\") + name;
    // Besides the name rules, the joined path must lie directly in the data place, so a name
    // cannot lead to another folder level.
    if (!bad.isEmpty() || !IsDirectChildPath(place, area)) {
        ShowMessageBox(bad.isEmpty() ? QStringLiteral("フォルダ名に使用できない名前です。") : bad, MsgType::Information);
        return false;
    }
    if (S.FDataSentakuList->IsExistDataPath(area)) {
        ShowMessageBox(QStringLiteral("\"%1\"は既にデータリスト上に作成されています。").arg(area), MsgType::Information);
        return false;
    }
    // A folder can exist without a list row; taking its name would tie the new row to data already
    // there.
    if (S.DM.AccDirectoryExists(area, S.AppType)) {
        ShowMessageBox(QStringLiteral("\"%1\"に会計データが作成されています。").arg(area), MsgType::Information);
        return false;
    }
    TDataListRec rec;
    S.FDataSentakuList->InitDataListRecord(rec, area);
    if (!S.FDataSentakuList->InsertDataListRecord(rec, true))
        return false;
    S.ReloadAndLocate(area);
    return true;
}

// ----------------------------------------------------------- F5: delete
