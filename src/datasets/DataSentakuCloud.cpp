/*
 * Keeps a cloud-shared data set in step with its area and lets the operator switch the sharing on
 * or off. The session S holds the list, the grid view and the window callbacks that the three
 * operations use. BringUpToDate has to run before local data is read or copied, SendBack after it
 * was changed; both pass rows without cloud share straight through. SettingsClick runs a chain of
 * refusals first, then loops over the settings form until it is left, switched off, or switched on
 * with any first send done. Service and send results from 1 to 9 count as failure throughout.
 */
#include "datasets/DataSentakuCloud.h"

#include "database/AccessGates.h"
#include "database/DataInfomation.h"
#include "database/DataModule.h"
#include "datasets/CloudShareService.h"
#include "datasets/DataSentakuSharedData.h"
#include "foundation/GlobalRecords.h"
#include "foundation/MessageSink.h"
#include "foundation/VersionRec.h"

namespace {

const QString CloudStepNoReceive =
    QStringLiteral("このデータはクラウド共有されていますが、このプログラムではクラウド共有データの受信を行えません。");
const QString CloudStepNoSend =
    QStringLiteral("このデータはクラウド共有されていますが、このプログラムではクラウド共有データの送信を行えません。");

// The window's controls off for the length of a scope.
class TCloudStepBusy {
public:
    // The flag is kept so that the destructor releases the same set of controls that was switched
    // off, on an exception too.
    TCloudStepBusy(IDataSentakuUi &AUi, bool AListOnly) : m_ui(AUi), m_listOnly(AListOnly) { m_ui.SetBusy(true, m_listOnly); }
    ~TCloudStepBusy() { m_ui.SetBusy(false, m_listOnly); }
    // A copy would run the destructor twice and switch the controls back on while the work still
    // runs.
    TCloudStepBusy(const TCloudStepBusy &) = delete;
    TCloudStepBusy &operator=(const TCloudStepBusy &) = delete;

private:
    IDataSentakuUi &m_ui;
    bool m_listOnly;
};

} // namespace

// Returns true both for "nothing to do" and "received", so a caller only has to stop on false.
// Refusals after the first check refresh the row.
bool TDataSentakuCloud::BringUpToDate(int ARow, const QString &AFolder)
{
    if (S.GetRowRec(ARow).CloudShare != vqcsUse || !IsCloudShare(false))
        return true;
    // Outside vqatSA the folder is checked first; a failed check counts like a missing data set,
    // as only the answer 1 goes on.
    if (S.AppType != vqatSA) {
        int exists = -1;
        try {
            exists = S.CheckDataExists(AFolder);
        } catch (const std::exception &) {
            exists = -1;
        }
        if (exists != 1) {
            S.RefreshRow(ARow);
            return false;
        }
    }
    ICloudShareService *cloud = cloudShareService();
    if (!cloud) {
        // Working on a copy that may be behind its area would lose the newer data.
        ShowMessageBox(CloudStepNoReceive, MsgType::Information);
        S.RefreshRow(ARow);
        return false;
    }
    const TDataSentakuRow gridRow = S.View->Row(ARow);
    // The row refers into S.FDataList itself, so the lock code set and cleared below lands in the
    // shared list. Nothing may reload that list before the lock is cleared.
    TDataSentakuRec &entry = S.FDataList[gridRow.ParentIndex];
    TDataListRec &row = gridRow.Branch && gridRow.ChildIndex < entry.ChildData.size() ? entry.ChildData[gridRow.ChildIndex]
                                                                                      : entry.Data;
    int result = 1;
    {
        TCloudStepBusy off(*S.Ui, false);
        S.View->UpdateFunctionKeys();
        const bool server = S.AppType != vqatSA;
        try {
            // The lock is written to the list before the receive starts, and taken back after the
            // try block, so a receive that throws does not leave it standing.
            if (server) {
                row.DataLock = DataSentakuLockCode();
                S.WriteListRow(row);
            }
            result = cloud->ReceiveLatest(AFolder);
            // The area is released only after a receive that returned 0. The release's own result
            // then replaces it and decides whether the caller goes on.
            if (result == 0 && SeihinKbn == 0)
                result = cloud->ReleaseArea(AFolder);
        } catch (const std::exception &e) {
            ShowMessageBox(QStringLiteral("クラウドシェアデータ受信処理中にエラーになりました。\r") + QString::fromUtf8(e.what()),
                           MsgType::Error);
            result = 1;
        }
        if (server) {
            row.DataLock = 0;
            try {
                S.WriteListRow(row);
            } catch (const std::exception &e) {
                ShowMessageBox(QStringLiteral("データリストの更新に失敗しました。\r") + QString::fromUtf8(e.what()), MsgType::Error);
            }
        }
    }
    S.View->UpdateFunctionKeys();
    // Only 1 to 9 stop the caller: 0 goes on, and so does 10 or a negative result. The exception
    // path sets 1 for that reason.
    if (result >= 1 && result <= 9) {
        S.RefreshRow(ARow);
        return false;
    }
    return true;
}

bool TDataSentakuCloud::SendBack(int ARow, const QString &AFolder)
{
    if (S.GetRowRec(ARow).CloudShare != vqcsUse || !IsCloudShare(false))
        return true;
    ICloudShareService *cloud = cloudShareService();
    if (!cloud) {
        ShowMessageBox(CloudStepNoSend, MsgType::Information);
        return false;
    }
    int result = 1;
    {
        TCloudStepBusy off(*S.Ui, false);
        S.View->UpdateFunctionKeys();
        try {
            // Unlike the receive, the send sets no DataLock on the list row; only the window's
            // controls are held off meanwhile.
            result = cloud->SendBack(AFolder);
        } catch (const std::exception &e) {
            ShowMessageBox(QStringLiteral("クラウドシェアデータ送信処理中にエラーになりました。\r") + QString::fromUtf8(e.what()),
                           MsgType::Error);
            result = 1;
        }
    }
    S.View->UpdateFunctionKeys();
    return !(result >= 1 && result <= 9);
}

// ------------------------------------------------------------ F2: copy

void TDataSentakuCloud::SettingsClick()
{
    if (!IsCloudShare(false))
        return;
    const int row = S.View->FocusedRow();
    TDataSentakuRec *e = S.RowEntry(row);
    if (!e)
        return;
    // The index is kept instead of the pointer, because the list may be displayed anew below and
    // the row is looked up again through EntryRow(li).
    const int li = int(e - S.FDataList.data());
    const QString folder = S.GetLocalDataPath(row);
    // Declared before the refusals so that each return below gives the focus back to the grid and
    // refreshes the function keys.
    struct Finally {
        TDataSentakuSession &s;
        int row;
        ~Finally()
        {
            s.View->FocusRow(row);
            s.View->FocusGrid();
            s.View->UpdateFunctionKeys();
        }
    } finally{S, row};

    if (S.AppType != vqatSA) {
        int exists = -1;
        try {
            exists = S.CheckDataExists(folder);
        } catch (const std::exception &) {
            exists = -1;
        }
        if (exists != 1) {
            S.RefreshRow(row);
            return;
        }
    }
    const TDataListRec rec = S.GetRowRec(row);
    // The comparison is "greater than 11.0.0", so 11.0.0 itself is refused and 11.0.1 is the first
    // version let through, as the message says.
    if (!IsVersionGreater(QStringLiteral("%1.%2.%3").arg(rec.VerMajor).arg(rec.VerMinor).arg(rec.VerRevision),
                          QStringLiteral("11.0.0"))) {
        ShowMessageBox(QStringLiteral("データバージョンが \"Ver11.0.1\" に達していないため、クラウドシェアはご利用できません。\r"
                                      "クラウドシェアを利用するには、データを選択しデータ更新をおこなってください。"),
                       MsgType::Information);
        return;
    }
    if (IsGassanParent(rec.GassanDataKbn) || rec.GassanDataKbn == GassanBranch) {
        ShowMessageBox(QStringLiteral("合算・分散データはクラウドシェアの設定はおこなえません。"), MsgType::Information);
        return;
    }
    // Shared data is accepted only while it is fetched (KyoyuLock 1), since the settings and the
    // send work on the local folder.
    if (rec.NetDrive == 1 && rec.KyoyuLock != 1) {
        ShowMessageBox(QStringLiteral("共有保管データはクラウドシェアの設定はおこなえません。\r"
                                      "[共有取得]ボタンを押してデータを取得してください。\r"
                                      "※[共有データの取得と保管を自動化する]にチェックがある場合は、チェックを外すと[共有取得]ボタンが有効になります。"),
                       MsgType::Information);
        return;
    }
    // The fetched copy is refreshed before ValidateLocal, so the check sees the data that the
    // settings will apply to.
    if (S.AppType == vqatSA && rec.NetDrive == 1 && !TDataSentakuSharedData(S).RefreshFetched())
        return;
    if (!S.ValidateLocal(folder)) {
        S.MarkDamaged(row);
        S.View->DisplayDataList(S.RowToOutputIndex(row));
        return;
    }
    if (SeihinKbn == 0) {
        if (!IsUseMenu(S.DM, QStringLiteral("VqTusinSettei"), QStringLiteral("SyoriType=1"))) {
            ShowMessageBox(QStringLiteral("ログインしたオペレータの処理レベルでは起動が認められていません。\r"
                                          "一度、データを選択し、「拡張機能」＞「オペレータ登録」より「処理レベル設定」を開き、\r"
                                          "当該レベルの「通信設定」メニューの起動を許可してください。"),
                           MsgType::Information);
            return;
        }
        TDataInfomation info(&S.DM);
        info.setAppType(S.AppType);
        if (!info.IsDataPasswordAuth(int(S.Ui->WindowHandle()), folder) || !info.IsDataSiyouKengen(folder))
            return;
    }
    if (!S.Ui->HasCloud()) {
        ShowMessageBox(QStringLiteral("通信設定画面を開けません。"), MsgType::Error);
        return;
    }
    // Stores the new state in the list row and, for vqatSA, in the data set's own ini. Writing to
    // the entry's main record is enough, as branches were refused above.
    auto setCloud = [&](int AOn) {
        TDataListRec &d = S.FDataList[li].Data;
        d.CloudShare = AOn == 1 ? vqcsUse : vqcsUnUse;
        TDataInfomation info(&S.DM);
        info.setAppType(S.AppType);
        if (S.AppType == vqatSA)
            info.WriteIniValue(folder, DataIniSectionInfo, QStringLiteral("CLOUD_SHARE"), AOn, false);
        S.WriteListRow(d);
        S.View->DisplayDataList(S.RowToOutputIndex(row));
        if (d.NetDrive == 1 && d.KyoyuLock == 1) {
            S.View->FocusRow(S.View->EntryRow(li));
            TDataSentakuSharedData shared(S);
            // The fetched copy is put back so that the shared place gets the new setting; the lock
            // is set again only when that worked.
            if (shared.Put(1) == 1)
                shared.SetLock(1, S.FDataList[li]);
        }
    };
    for (;;) {
        int line = 0;
        bool kara = false;
        // A non-zero answer leaves the stored share state as it was.
        if (S.Ui->CloudSet(folder, line, kara) != 0)
            break;
        if (line <= 0) {
            setCloud(0);
            break;
        }
        if (SeihinKbn != 0 || !kara) {
            setCloud(1);
            break;
        }
        int sent = 0;
        {
            TCloudStepBusy off(*S.Ui, true);
            sent = S.Ui->CloudSend(folder);
        }
        if (sent >= 1 && sent <= 9) {
            ShowMessageBox(QStringLiteral("クラウドシェア送信処理でエラーが発生しました。設定画面を開きます。"), MsgType::Error);
            continue;
        }
        setCloud(1);
        break;
    }
    S.RefreshRow(S.View->EntryRow(li));
}

// ------------------------------------------------------------------ print
