/*
 * Carries out the fetch, put-back, assignment and release of shared data sets and the clicks on
 * the lock column, all on the window's session S. A transfer starts at the focused row, finds its
 * entry in S.FDataList, runs on a copy through runTransfer and ends with a redraw. Put checks for
 * damage before it sends anything, and the other put-back paths go through it. SetLock and Release
 * keep the list row and the shared folder's status in step. Pointers and indexes into S.FDataList
 * are held across these steps, so the list must keep its entries in place meanwhile.
 */
#include "datasets/DataSentakuSharedData.h"

#include "database/AccessGates.h"
#include "database/DataInfomation.h"
#include "database/DataModule.h"
#include "database/SysDefSettings.h"
#include "datasets/DataSentakuShareServices.h"
#include "datasets/DataSetMaintenance.h"
#include "foundation/FolderUtils.h"
#include "foundation/GlobalRecords.h"
#include "foundation/MessageSink.h"
#include "foundation/TextUtils.h"
#include "platform/os/PathMap.h"

#include <QFileInfo>
#include <QScopeGuard>

namespace {

QString sharedDataNoDelim(const QString &APath) { return ExcludePathDelimiter(APath); }

// The full-width space indents a value below its heading in the message.
QString sharedDataLine(const QString &AText) { return QStringLiteral("　") + AText; }

TListMessage sharedDataLockedByOther(const QString &AFolder, int AOpCode, const QString &AOpName)
{
    TListMessage m;
    m.Title = QStringLiteral("ロックデータの状態");
    m.Caption = QStringLiteral("このデータは違うオペレータによりロックされているため解除は行えません。");
    // The same cut as in LogonCode: with group 3, code 30012 is shown as 12; with group 0 the code
    // is shown whole.
    const int group = SystemDef.GROUPID * 10000;
    m.Lines << QStringLiteral("【データフォルダ】") << sharedDataLine(AFolder) << QString() << QStringLiteral("【オペレータ】")
            << sharedDataLine(QString::number(group > 0 ? AOpCode % group : AOpCode)) << QString()
            << QStringLiteral("【オペレータ名】") << sharedDataLine(AOpName);
    return m;
}

} // namespace

// The copy of a fetch or put-back runs on a worker behind the progress
// window, on its own copy of the entry and its own list control; the list
// takes the entry back here, on the screen thread, also when the transfer
// raised.
int TDataSentakuSharedData::runTransfer(int AListIndex, int ASilent, bool AUp)
{
    TDataSentakuRec entry = S.FDataList[AListIndex];
    TDataSentakuListCtl ctl(&S.DM);
    ctl.setAppType(S.AppType);
    ctl.SetDataPlaceRec(S.FDataPlaceRec);
    // Stays 0 if the work never sets it, which the callers treat as not done.
    int result = 0;
    // The lambda holds references to locals of this function, so RunWork must not return before
    // the work has ended.
    const auto work = [&ctl, &entry, &result, ASilent, AUp] {
        result = AUp ? ctl.DataUpLoad(entry, ASilent) : ctl.DataDownLoad(entry, ASilent);
    };
    try {
        if (AUp)
            S.Ui->RunWork(QStringLiteral("共有データ送信中"), QStringLiteral("共有データへ送信中…"), work);
        else
            S.Ui->RunWork(QStringLiteral("共有データ受信中"), QStringLiteral("共有データから受信中…"), work);
    } catch (...) {
        // What the transfer wrote to the list before it raised is shown.
        S.FDataList[AListIndex] = entry;
        S.View->DisplayDataList(S.RowToOutputIndex(S.View->EntryRow(AListIndex)));
        // The caller still receives the exception, so its own steps after the transfer are
        // skipped.
        throw;
    }
    S.FDataList[AListIndex] = entry;
    return result;
}

int TDataSentakuSharedData::Get(int ASilent)
{
    const int row = S.View->FocusedRow();
    int entryRow = -1;
    TDataSentakuRec *e = S.RowEntry(row, &entryRow);
    if (!e)
        return 0;
    // Only the value 1 suppresses the question. A refusal returns 0, the same as a row without an
    // entry.
    if (ASilent != 1
        && ShowMessageBox(QStringLiteral("共有データの取得を行います。よろしいですか？"), MsgType::Confirmation,
                          MsgButtons::YesNo)
               != mrYes)
        return 0;
    // Set in the list entry before runTransfer copies it, so the worker sees the path too.
    e->Data.LocalPath = DataListRecToLocalPath(e->Data);
    const QString local = e->Data.LocalPath;
    // The subtraction is valid only because e points into S.FDataList. The index serves
    // runTransfer and finds the row again after the redraw.
    const int li = int(e - S.FDataList.data());
    const int result = runTransfer(li, ASilent, false);
    // Any result but 1 takes the fetched mark back from the working folder. The folder test avoids
    // writing a status for a folder that does not exist.
    if (result != 1) {
        TDataInfomation info(&S.DM);
        info.setAppType(S.AppType);
        if (QFileInfo(PathMap::toLocal(local)).isDir())
            info.WriteIniFileKyoyuDataStatus(local, vqksNone);
    }
    S.View->DisplayDataList(S.RowToOutputIndex(entryRow));
    // The row is looked up again by list index, since the redraw may have moved the entry.
    S.View->FocusRow(S.View->EntryRow(li));
    S.View->BringToFront();
    S.View->FocusGrid();
    return result;
}

int TDataSentakuSharedData::Put(int ASilent)
{
    const int row = S.View->FocusedRow();
    int entryRow = -1;
    TDataSentakuRec *e = S.RowEntry(row, &entryRow);
    if (!e)
        return 0;
    const int li = int(e - S.FDataList.data());
    // The check comes before the question, so nobody is asked to confirm a transfer that cannot
    // run. It writes its damage marks into the list entry itself, hence the redraw on refusal.
    const TPutBackCheck check = CheckPutBack(*e, [this](const QString &f) { return S.ValidateLocal(f); });
    if (check.Blocked()) {
        S.View->DisplayDataList(S.RowToOutputIndex(entryRow));
        // The text speaks of merged data, so it is left out when the entry's own database failed.
        if (!check.OwnDamaged && ASilent != 1)
            ShowMessageBox(PutBackBrokenLines().join(QLatin1Char('\r')), MsgType::Warning);
        S.View->UpdateFunctionKeys();
        return 0;
    }
    if (ASilent != 1
        && ShowMessageBox(QStringLiteral("共有データの保管を行います。よろしいですか？"), MsgType::Confirmation,
                          MsgButtons::YesNo)
               != mrYes)
        return 0;
    e->Data.LocalPath = DataListRecToLocalPath(e->Data);
    const int result = runTransfer(li, ASilent, true);
    S.View->DisplayDataList(S.RowToOutputIndex(entryRow));
    S.View->FocusRow(S.View->EntryRow(li));
    S.View->BringToFront();
    S.View->FocusGrid();
    return result;
}

bool TDataSentakuSharedData::RefreshFetched()
{
    // True here means that nothing needs refreshing, not that a transfer ran.
    if (S.AppType != vqatSA)
        return true;
    const TDataListRec rec = S.GetRowRec(S.View->FocusedRow());
    if (rec.NetDrive != 1 || rec.KyoyuLock == 1)
        return true;
    // Both transfers run without asking. Put acts on the row that Get leaves focused, and it runs
    // only after a positive result, so a failed fetch is not sent back.
    if (Get(1) <= 0)
        return false;
    return Put(1) > 0;
}

void TDataSentakuSharedData::SetLock(int AFetched, TDataSentakuRec &AEntry)
{
    TDataInfomation info(&S.DM);
    info.setAppType(S.AppType);
    TServerSentakuServices server(S.DM, *S.FDataSentakuList, S.AppType);
    const TVqKyoyuStatus status = AFetched == 1 ? vqksExec : vqksNone;
    // Handles one record in three places: the list row, the information file of an existing
    // working folder, and the shared folder's status. DataPath is used as the shared folder only
    // while NetDrive is 1.
    auto mark = [&](TDataListRec &d) {
        d.KyoyuLock = AFetched;
        S.WriteListRow(d);
        const QString local = DataListRecToLocalPath(d);
        if (QFileInfo(PathMap::toLocal(local)).isDir())
            info.WriteIniFileKyoyuDataStatus(local, status);
        if (d.NetDrive == 1)
            server.SetKyouyuStatus(d.DataPath, status);
    };
    mark(AEntry.Data);
    // ChildData counts only for a merged parent; for other kinds the entry alone is marked.
    if (IsGassanParent(AEntry.Data.GassanDataKbn))
        for (TDataListRec &b : AEntry.ChildData)
            mark(b);
}

bool TDataSentakuSharedData::Release()
{
    const int row = S.View->FocusedRow();
    int entryRow = -1;
    TDataSentakuRec *e = S.RowEntry(row, &entryRow);
    if (!e || e->Data.NetDrive != 1)
        return false;
    TDataListRec &d = e->Data;
    TListMessage ask;
    ask.Title = QStringLiteral("共有データの割当解除");
    ask.Caption = QStringLiteral("選択した共有データの割り当てを解除します。\rよろしいですか？");
    ask.Lines << QStringLiteral("【データ名】") << sharedDataLine(d.Display_DataListName) << QString() << QStringLiteral("【会計期間】")
              << sharedDataLine(d.Kikan) << QString() << QStringLiteral("【共有データフォルダ】")
              << sharedDataLine(DataSentakuFolderText(d.DataPath, SystemDef.APPDATA));
    if (!AskListMessage(ask))
        return false;
    const QString local = DataListRecToLocalPath(d);
    const QString root = sharedDataNoDelim(SystemDef.IBPATHDEF);
    // Only the row's own working folder under the data root goes, whatever
    // the row names.
    if (!IsReleasableWorkFolder(local, d, root)) {
        ShowMessageBox(QStringLiteral("共有データの作業フォルダではないため、割り当ての解除は行えません。\r") + local,
                       MsgType::Warning);
        return false;
    }
    // Starts as true so that a row whose working folder does not exist can still lose its
    // assignment.
    bool deleted = true;
    if (QFileInfo(PathMap::toLocal(local)).isDir())
        deleted = S.Maintenance()->DeleteDataFolder(local, {root});
    if (!deleted)
        return false; // the working copy and the row stay as they were
    // Both values are saved before the row is overwritten. DataPath is about to become the local
    // folder, and the shared path is still needed to reset the status there.
    const bool wasFetched = d.KyoyuLock == 1;
    const QString shared = d.DataPath;
    d.DataPath = local;
    d.NetDrive = 0;
    d.KyoyuLock = 0;
    d.LocalPath = local;
    // From here on the row is a local one: its path is the working folder and NetDrive is 0.
    S.WriteListRow(d);
    // A row not fetched here leaves the shared status alone, because another operator may have set
    // it.
    if (wasFetched) {
        TServerSentakuServices server(S.DM, *S.FDataSentakuList, S.AppType);
        server.SetKyouyuStatus(shared, vqksNone);
    }
    S.RefreshRow(entryRow);
    S.View->UpdateFunctionKeys();
    return true;
}

void TDataSentakuSharedData::DownClick()
{
    const int row = S.View->FocusedRow();
    if (row < 0)
        return;
    // Remembers how far below the top of the grid the row stood, so the view can be restored after
    // the window was hidden.
    const int offset = row - S.View->TopRow();
    const TDataListRec rec = S.GetRowRec(row);
    if (rec.NetDrive == 1) {
        // An already assigned row is simply fetched, with the question. The branches below refuse
        // a row that holds a data set and offer the chooser only for an empty one.
        Get(0);
    } else if (!TrimZenHan(rec.Display_DataListName).isEmpty() && !IsFreeAreaName(rec.DataListName)) {
        ShowMessageBox(QStringLiteral("選択したフォルダには既にデータが登録されています。"), MsgType::Information);
    } else if (S.Ui->HasKyoyuAreaChooser()) {
        // The chooser starts from the drive stored last; its changes are saved only after an area
        // was chosen.
        QString drive = SystemDef.ZenkaiDrive.trimmed(), path, name;
        S.View->HideWindow();
        // The window comes back also when the transfer raised.
        auto back = qScopeGuard([this] { S.View->ShowWindow(); });
        const bool chosen = S.Ui->ChooseKyoyuArea(drive, path, name);
        if (chosen) {
            int entryRow = -1;
            TDataSentakuRec *e = S.RowEntry(row, &entryRow);
            if (e) {
                SystemDef.ZenkaiDrive = drive;
                fnPutSysdef(S.DM);
                TDataListRec &d = e->Data;
                d.NetDrive = 1;
                d.DataPath = sharedDataNoDelim(path);
                d.DataListName = name;
                d.Display_DataListName = name;
                d.LocalPath = DataListRecToLocalPath(d);
                // The assignment is stored before the download starts, and a failed download does
                // not take it back here.
                S.WriteListRow(d);
                const int li = int(e - S.FDataList.data());
                const int r = runTransfer(li, 0, false);
                // Only 0 resets the shared folder's status; other results leave it as the transfer
                // set it.
                if (r == 0) {
                    TServerSentakuServices server(S.DM, *S.FDataSentakuList, S.AppType);
                    server.SetKyouyuStatus(d.DataPath, vqksNone);
                }
                // The row as the lists now hold it; the downloaded entry when
                // the working copy cannot be resolved.
                TDataSentakuRec mapped = *e;
                if (S.FDataSentakuList->GetLocalPathToDataListRec(d.LocalPath, mapped)
                    && mapped.Data.GassanDataKbn <= GassanMergedBranches)
                    *e = mapped;
                S.View->DisplayDataList(S.RowToOutputIndex(entryRow));
            }
        }
        // The guard is for exceptions. On the normal path the window is shown by hand, because it
        // has to be back before the focus and scroll position are set.
        back.dismiss();
        S.View->ShowWindow();
        // The list may be shorter now. Row 25 with top row 20 gives offset 5; if 22 rows remain,
        // the target is 21 and the top row 16. A negative top row is not scrolled to.
        const int target = qMin(row, S.View->RowCount() - 1);
        S.View->FocusRow(target);
        if (target - offset >= 0)
            S.View->ScrollToTop(target - offset);
    }
    S.View->BringToFront();
    S.View->UpdateFunctionKeys();
}

void TDataSentakuSharedData::UpClick()
{
    const TDataListRec rec = S.GetRowRec(S.View->FocusedRow());
    // Refuses to put back the data set this operator is working in. Trailing delimiters and letter
    // case are ignored, so two spellings of one folder still match.
    if (S.FProcType == dsptNendoKosinCall && S.AppType == vqatSA
        && sharedDataNoDelim(rec.DataPath).compare(sharedDataNoDelim(SystemDef.IBPATHDAT_Kyoyu), Qt::CaseInsensitive) == 0) {
        ShowMessageBox(QStringLiteral("このデータは自分で使用中の為、共有保管は行えません。"), MsgType::Information);
    } else {
        Put(0);
    }
    S.View->BringToFront();
    S.View->UpdateFunctionKeys();
}

// ---------------------------------------------------------------- lock column

bool TDataSentakuSharedData::SetDataLockCell(int ARow, int ALock, int AUser)
{
    TDataSentakuRec *e = S.RowEntry(ARow);
    if (!e)
        return false;
    // A user of 0 asks for the current operator: OPCODE2 when it is set, otherwise the short code
    // cut from OPCODE. Unlocking always stores 0.
    int user = AUser;
    if (ALock == 0)
        user = 0;
    else if (user == 0)
        user = SystemDef.OPCODE2 != 0 ? SystemDef.OPCODE2 : LogonCode(SystemDef.OPCODE, SystemDef.GROUPID);
    const QString table = S.FDataSentakuList->DataListTableName();
    bool done = true;
    if (ALock == 0) {
        // Forced, so the code 0 passed before it is not used. The result is ignored because a row
        // that was already free is just as good.
        UnlockDataListRow(S.DM, table, e->Data.Rec, S.FDataPlaceRec, SystemDef.GROUPID, 0, true);
    } else if (!LockDataListRow(S.DM, table, e->Data.Rec, S.FDataPlaceRec, SystemDef.GROUPID, user)) {
        // Someone holds it already: the row shows that holder.
        const int wanted = user;
        user = DataListRowLock(S.DM, table, e->Data.Rec, S.FDataPlaceRec, SystemDef.GROUPID);
        // A row already held by the wanted user counts as success: user 12 finding 12 returns
        // true, while finding 15 returns false and shows 15.
        done = user == wanted;
    }
    // A missing row is reported as -1 and shown as 0; the result is still false, as -1 differs
    // from the wanted code.
    e->Data.DataLock = qMax(0, user);
    S.View->DisplayDataList(S.RowToOutputIndex(ARow));
    return done;
}

void TDataSentakuSharedData::DataLockCellClick(int ARow)
{
    if (S.AppType == vqatSA || S.Ui->InputBlocked())
        return;
    int entryRow = -1;
    TDataSentakuRec *e = S.RowEntry(ARow, &entryRow);
    if (!e)
        return;
    const QString folder = DataListRecToLocalPath(e->Data);
    auto c = S.Checks();
    const int status = c->CheckDataStatus(folder, true, false);
    // Belongs to the check just made, so it is read from the same object after CheckDataStatus.
    const TDataInfomationRec info = c->InfoRec();
    const QString table = S.FDataSentakuList->DataListTableName();
    // The short code is what the table stores; the decision below compares the full OPCODE with
    // the one in the information file.
    const int own = LogonCode(SystemDef.OPCODE, SystemDef.GROUPID);
    switch (DecideDataLockClick(status, e->Data.DataLock, info.OpCode, SystemDef.OPCODE)) {
    case TDataLockClick::Nothing:
    case TDataLockClick::Keep:
        return;
    case TDataLockClick::Release:
        // The cell is emptied only when the table row was really released under this code.
        if (UnlockDataListRow(S.DM, table, e->Data.Rec, S.FDataPlaceRec, SystemDef.GROUPID, own))
            e->Data.DataLock = 0;
        S.SetDataStatus(folder, vqdsNone);
        break;
    case TDataLockClick::RefuseOther:
        ShowListMessage(sharedDataLockedByOther(folder, info.OpCode, info.OpName));
        return;
    case TDataLockClick::Lock:
        // The table comes first because its conditional update settles a race; only the winner
        // marks the folder as locked.
        if (LockDataListRow(S.DM, table, e->Data.Rec, S.FDataPlaceRec, SystemDef.GROUPID, own)) {
            e->Data.DataLock = own;
            S.SetDataStatus(folder, vqdsLock);
        } else {
            // Another operator was quicker: show who holds it now.
            auto again = S.Checks();
            // A fresh check is needed: the first one was made before the other operator's lock and
            // would name the wrong holder.
            again->CheckDataStatus(folder, true, false);
            e->Data.DataLock = qMax(0, DataListRowLock(S.DM, table, e->Data.Rec, S.FDataPlaceRec, SystemDef.GROUPID));
            S.View->DisplayDataList(S.RowToOutputIndex(entryRow));
            ShowListMessage(sharedDataLockedByOther(folder, again->InfoRec().OpCode, again->InfoRec().OpName));
            return;
        }
        break;
    case TDataLockClick::StatusBox:
        ShowListMessage(DataStatusMessage(folder, info, SystemDef.GROUPID));
        return;
    }
    // Reached only after a release or a successful lock; the other cases have returned.
    S.View->DisplayDataList(S.RowToOutputIndex(entryRow));
    S.View->UpdateFunctionKeys();
}

// ------------------------------------------------------ take-out, bring-back

// A fetched shared data set that a paste or restore overwrote goes back to
// its shared area at once and stays fetched by this operator.
void TDataSentakuSharedData::PutBackFetched(int ARow)
{
    if (ARow < 0 || ARow >= S.View->RowCount())
        return;
    // Translates the grid row into the index of its list entry; the range test must precede the
    // access to the list.
    const int li = S.View->Row(ARow).ParentIndex;
    if (li < 0 || li >= S.FDataList.size() || S.FDataList[li].Data.NetDrive != 1 || S.FDataList[li].Data.KyoyuLock != 1)
        return;
    // Put works on the focused row, so the focus has to move first.
    S.View->FocusRow(ARow);
    if (Put(1) <= 0)
        return;
    // Sets the fetched mark again on the entry, its branches and the shared folders, but only
    // after the upload succeeded.
    SetLock(1, S.FDataList[li]);
    S.View->DisplayDataList(S.RowToOutputIndex(ARow));
    S.View->FocusRow(ARow);
}

// ------------------------------------------------------------ cloud steps
