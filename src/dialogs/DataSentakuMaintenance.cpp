// The maintenance keys of the data selection dialog (F2 copy and paste, F3
// new data and branch data, F4 data area, F5 delete, F6 backup, F7 restore).
// The dialog asks and shows; the sequences run in TDataSetMaintenance.
#include "dialogs/DataSentakuBox.h"

#include "controls/AnimeProgressDialog.h"
#include "controls/InputDlg.h"
#include "database/AccessGates.h"
#include "database/DataInfomation.h"
#include "database/DataModule.h"
#include "datasets/CloudShareIO.h"
#include "datasets/CloudShareService.h"
#include "datasets/DataSetMaintenance.h"
#include "datasets/GassanDataCtl.h"
#include "dialogs/DataSentakuModel.h"
#include "dialogs/FileOperationBox.h"
#include "foundation/DateTexts.h"
#include "foundation/FolderUtils.h"
#include "foundation/FormClassRegistry.h"
#include "foundation/GlobalRecords.h"
#include "foundation/MessageSink.h"
#include "foundation/ProcessLauncher.h"
#include "foundation/ShellHooks.h"
#include "foundation/TextUtils.h"
#include "platform/os/PathMap.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QTableView>

namespace {

TDataSentakuBox::TPasteCopyProc g_pasteCopy;
TDataSentakuBox::TNewDataCreator g_newDataCreator;

QString noDelim(const QString &APath) { return ExcludePathDelimiter(APath); }


const QString BrokenBranch2 = QStringLiteral("データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。");
const QString BrokenBranch3 = QStringLiteral("ご不明な点がございましたら、お問い合わせ先をご確認の上ご連絡下さい。");

// The progress window of one operation, hidden on every way out.
class Progress {
public:
    Progress(QWidget *AOwner, const QString &ACaption, const QString &AInfo) : m_dlg(AOwner)
    {
        m_dlg.SetCaption(ACaption);
        m_dlg.SetInfoLabel(AInfo);
        m_dlg.SetCancelBtnShow(false);
        m_dlg.Execute(AOwner);
    }
    ~Progress() { m_dlg.Hide(); }
    void info(const QString &AText) { m_dlg.SetInfoLabel(AText); }
    void hide() { m_dlg.Hide(); }
    void attach(TDataSetMaintenance &AM)
    {
        AM.setInfoProc([this](const QString &t) { info(t); });
        AM.setHideProgressProc([this] { hide(); });
    }

private:
    TxAnimeProgressDialog m_dlg;
};

// Disables widgets for the length of a scope and gives each its earlier state back.
class WidgetsOff {
public:
    explicit WidgetsOff(std::initializer_list<QWidget *> AWidgets)
    {
        for (QWidget *w : AWidgets)
            if (w) {
                m_widgets.append({QPointer<QWidget>(w), w->isEnabled()});
                w->setEnabled(false);
            }
    }
    ~WidgetsOff()
    {
        for (const auto &w : m_widgets)
            if (w.first)
                w.first->setEnabled(w.second);
    }

private:
    QList<QPair<QPointer<QWidget>, bool>> m_widgets;
};

const QString CloudNoReceive =
    QStringLiteral("このデータはクラウド共有されていますが、このプログラムではクラウド共有データの受信を行えません。");
const QString CloudNoSend =
    QStringLiteral("このデータはクラウド共有されていますが、このプログラムではクラウド共有データの送信を行えません。");

// The operator's code as a lock holder in the list.
int lockCode() { return SystemDef.GROUPID > 0 ? SystemDef.OPCODE % (SystemDef.GROUPID * 10000) : SystemDef.OPCODE; }

} // namespace

void TDataSentakuBox::setPasteCopyProcForTests(TPasteCopyProc AProc) { g_pasteCopy = std::move(AProc); }
void TDataSentakuBox::setNewDataCreatorForTests(TNewDataCreator AProc) { g_newDataCreator = std::move(AProc); }

std::unique_ptr<TDataSetMaintenance> TDataSentakuBox::maintenance()
{
    auto m = std::make_unique<TDataSetMaintenance>(m_dm, *FDataSentakuList, AppType);
    m->EraForm = IsEraDisplay();
    if (g_pasteCopy)
        m->setFileCopyProc(g_pasteCopy);
    return m;
}

QStringList TDataSentakuBox::dataRoots() const
{
    QStringList roots{noDelim(SystemDef.IBPATHDEF)};
    if (!FDataPlacePath.isEmpty())
        roots << noDelim(FDataPlacePath);
    return roots;
}

void TDataSentakuBox::SetDataStatus(const QString &AFolder, int AStatus)
{
    try {
        TDataInfomation info(&m_dm);
        info.setAppType(AppType);
        info.WriteIniFileDataStatus(AFolder, TVqDataStatus(AStatus));
    } catch (const std::exception &) {
        // A folder that is gone has no status to set back.
    }
}

bool TDataSentakuBox::hasDamagedBranch(int AListIndex) const
{
    if (AListIndex < 0 || AListIndex >= FDataList.size() || !IsGassanParent(FDataList[AListIndex].Data.GassanDataKbn))
        return false;
    for (const TDataListRec &c : FDataList[AListIndex].ChildData)
        if (c.Data_Status == vqdbHason)
            return true;
    return false;
}

void TDataSentakuBox::endCopy()
{
    if (FCopy && !FCopyDataPath.isEmpty())
        SetDataStatus(FCopyDataPath, 1);
    FCopy = false;
    FCopyDataPath.clear();
    raise();
    activateWindow();
    UpdateFunctionKeys();
}

void TDataSentakuBox::reloadAndLocate(const QString &AFolder)
{
    LoadDataList();
    DisplayDataList(-1);
    for (int r = 0; r < m_model->rowCount(); ++r)
        if (GetLocalDataPath(r).compare(noDelim(AFolder), Qt::CaseInsensitive) == 0) {
            FocusRow(r);
            break;
        }
    m_grid->setFocus();
}

// A fetched shared data set that a paste or restore overwrote goes back to
// its shared area at once and stays fetched by this operator.
void TDataSentakuBox::putBackFetched(int ARow)
{
    if (ARow < 0 || ARow >= m_model->rowCount())
        return;
    const int li = m_model->row(ARow).ParentIndex;
    if (li < 0 || li >= FDataList.size() || FDataList[li].Data.NetDrive != 1 || FDataList[li].Data.KyoyuLock != 1)
        return;
    FocusRow(ARow);
    if (KyoyuDataPut(1) <= 0)
        return;
    SetKyoyuLock(1, FDataList[li]);
    DisplayDataList(rowToOutputIndex(ARow));
    FocusRow(ARow);
}

// ------------------------------------------------------------ cloud steps

bool TDataSentakuBox::cloudBringUpToDate(int ARow, const QString &AFolder)
{
    if (GetRowRec(ARow).CloudShare != vqcsUse || !IsCloudShare(false))
        return true;
    if (AppType != vqatSA) {
        int exists = -1;
        try {
            exists = CheckDataExists(AFolder);
        } catch (const std::exception &) {
            exists = -1;
        }
        if (exists != 1) {
            RefreshRow(ARow);
            return false;
        }
    }
    ICloudShareService *cloud = cloudShareService();
    if (!cloud) {
        // Working on a copy that may be behind its area would lose the newer data.
        ShowMessageBox(CloudNoReceive, MsgType::Information);
        RefreshRow(ARow);
        return false;
    }
    const TDataSentakuRow gridRow = m_model->row(ARow);
    TDataSentakuRec &entry = FDataList[gridRow.ParentIndex];
    TDataListRec &row = gridRow.Branch && gridRow.ChildIndex < entry.ChildData.size() ? entry.ChildData[gridRow.ChildIndex]
                                                                                      : entry.Data;
    int result = 1;
    {
        WidgetsOff off{m_grid, m_bottom, m_pnlDataMan, m_btnKyoyuDown, m_btnInfo, m_btnListUpdate, m_btnKyoyuUp,
                       m_btnSearchCancel, m_btnSearch, m_btnCloud, m_btnConvert};
        UpdateFunctionKeys();
        const bool server = AppType != vqatSA;
        try {
            if (server) {
                row.DataLock = lockCode();
                WriteListRow(row);
            }
            result = cloud->ReceiveLatest(AFolder);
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
                WriteListRow(row);
            } catch (const std::exception &e) {
                ShowMessageBox(QStringLiteral("データリストの更新に失敗しました。\r") + QString::fromUtf8(e.what()), MsgType::Error);
            }
        }
    }
    UpdateFunctionKeys();
    if (result >= 1 && result <= 9) {
        RefreshRow(ARow);
        return false;
    }
    return true;
}

bool TDataSentakuBox::cloudSendBack(int ARow, const QString &AFolder)
{
    if (GetRowRec(ARow).CloudShare != vqcsUse || !IsCloudShare(false))
        return true;
    ICloudShareService *cloud = cloudShareService();
    if (!cloud) {
        ShowMessageBox(CloudNoSend, MsgType::Information);
        return false;
    }
    int result = 1;
    {
        WidgetsOff off{m_grid, m_bottom, m_pnlDataMan, m_btnKyoyuDown, m_btnInfo, m_btnListUpdate, m_btnKyoyuUp,
                       m_btnSearchCancel, m_btnSearch, m_btnCloud, m_btnConvert};
        UpdateFunctionKeys();
        try {
            result = cloud->SendBack(AFolder);
        } catch (const std::exception &e) {
            ShowMessageBox(QStringLiteral("クラウドシェアデータ送信処理中にエラーになりました。\r") + QString::fromUtf8(e.what()),
                           MsgType::Error);
            result = 1;
        }
    }
    UpdateFunctionKeys();
    return !(result >= 1 && result <= 9);
}

// ------------------------------------------------------------ F2: copy

bool TDataSentakuBox::CopyPasteData()
{
    const int row = FocusedRow();
    if (row < 0)
        return false;
    const TDataSentakuRow gridRow = m_model->row(row);
    const QString folder = GetLocalDataPath(row);
    if (!FCopy) {
        // Marking the source.
        if (!cloudBringUpToDate(row, folder))
            return false;
        const TDataListRec rec = GetRowRec(row);
        if (m_dm.ValidateFbDataBase(SystemDef.SERVERNAME, folder, 1, 0) != 1) {
            m_model->setDamaged(row, 1);
            UpdateFunctionKeys();
            return false;
        }
        if (!gridRow.Branch && hasDamagedBranch(gridRow.ParentIndex)) {
            ShowMessageBox(QStringLiteral("合算・分散データに破損したデータが存在するため、データのコピーを中止します。\r") + BrokenBranch2
                               + QStringLiteral("\r") + BrokenBranch3,
                           MsgType::Warning);
            return false;
        }
        const int st = CheckDataStatus(folder, true, true);
        if (!(st == 1 || (AppType != vqatSA && st == 2))) {
            RefreshRow(row);
            return false;
        }
        TDataInfomation info(&m_dm);
        info.setAppType(AppType);
        if (!info.IsDataSiyouKengen(folder)) {
            RefreshRow(row);
            return false;
        }
        if (st == 2 && ShowMessageBox(QStringLiteral("このデータは他のオペレータが使用中です。コピーしますか？"), MsgType::Confirmation,
                                      MsgButtons::OkCancel)
                           != mrOk)
            return false;
        FCopyDataPath = folder;
        FCopyData = gridRow.ParentIndex < FDataList.size() ? FDataList[gridRow.ParentIndex] : TDataSentakuRec();
        if (gridRow.Branch) {
            FCopyData.Data = rec;
            FCopyData.ChildData.clear();
            FCopyData.ChildDataCnt = 0;
        }
        FCopyData.Data.DataListName = CopyDataListName(rec.DataListName);
        FCopyData.Data.Display_DataListName = FCopyData.Data.DataListName;
        FCopyData.Data.TempKey = gridRow.ParentIndex;
        SetDataStatus(folder, 6);
        FCopy = true;
        UpdateFunctionKeys();
        return true;
    }

    // Pasting onto the focused row; every ending sets the source back.
    struct EndCopy {
        TDataSentakuBox *box;
        ~EndCopy() { box->endCopy(); }
    } end{this};
    if (folder.compare(FCopyDataPath, Qt::CaseInsensitive) == 0)
        return false;
    const TDataListRec dest = GetRowRec(row);
    if (dest.CloudShare == vqcsUse && IsCloudShare(false)) {
        ShowMessageBox(QStringLiteral("クラウドシェアデータのため貼り付け処理は行えません。"), MsgType::Information);
        return false;
    }
    if (FCopyData.Data.GassanDataKbn == GassanBranch && FCopyData.Data.Rec == dest.Rec) {
        ShowMessageBox(QStringLiteral("同ブロックの分散入力データからの貼り付けは行えません。"), MsgType::Information);
        return false;
    }
    const int st = CheckDataStatus(folder, false, true);
    if (AppType != vqatSA && st == 2) {
        ShowMessageBox(QStringLiteral("このデータは他のオペレータが使用中のため貼り付けは行えません。"), MsgType::Information);
        return false;
    }
    if (st != 1 && st != 10)
        return false;
    const bool damaged = st == 10 || gridRow.Damaged == 1;
    if (!damaged && QFileInfo(PathMap::toLocal(DataSentakuDbFile(folder))).isFile()) {
        TDataInfomation info(&m_dm);
        info.setAppType(AppType);
        if (!info.IsDataSiyouKengen(folder))
            return false;
    }
    int result = 0;
    try {
        Progress progress(this, QStringLiteral("コピー中"), QStringLiteral("データのコピー中…"));
        auto m = maintenance();
        progress.attach(*m);
        TDataSetMaintenance::TPasteJob job;
        job.SourcePath = FCopyDataPath;
        job.Source = FCopyData;
        job.DestPath = folder;
        TDataSentakuRec &entry = FDataList[gridRow.ParentIndex];
        job.DestEntry = &entry;
        if (gridRow.Branch && gridRow.ChildIndex < entry.ChildData.size())
            job.DestBranch = &entry.ChildData[gridRow.ChildIndex];
        job.DestDamaged = damaged;
        result = m->Paste(job);
    } catch (const std::exception &e) {
        ShowMessageBox(QStringLiteral("データの貼り付けに失敗しました。\r") + QString::fromUtf8(e.what()), MsgType::Error);
        result = -1;
    }
    SetDataStatus(folder, 1);
    if (result == 1) {
        DisplayDataList(rowToOutputIndex(row));
        FocusRow(row);
        putBackFetched(row);
    }
    return result == 1;
}

// ------------------------------------------------------- F3: new data

bool TDataSentakuBox::NewData()
{
    const int row = FocusedRow();
    if (row < 0)
        return false;
    const QString folder = GetLocalDataPath(row);
    if (CheckDataStatus(folder, false, true) != 1)
        return false;
    const QString creator = QStringLiteral("ZoDaverIzo");
    // Nothing is made when the creating program is not there.
    if (!g_newDataCreator && SyoriClassList().IndexOfName(creator) < 0) {
        ShowMessageBox(QStringLiteral("データの新規作成を行うプログラム(%1)が見つかりません。").arg(creator), MsgType::Error);
        return false;
    }
    const bool made = !m_dm.AccDirectoryExists(folder, AppType);
    if (made && !m_dm.AccMakeDirectory(folder, AppType)) {
        ShowMessageBox(QStringLiteral("データフォルダの作成に失敗しました。"), MsgType::Error);
        return false;
    }
    TDataInfomation info(&m_dm);
    info.setAppType(AppType);
    TDataInfomationRec rec;
    rec.Status = TVqDataStatus(9);
    rec.OpCode = SystemDef.OPCODE;
    rec.OpName = SystemDef.OPNAME;
    info.WriteIniFile(folder, DataIniSectionStatus, rec);
    const int li = m_model->row(row).ParentIndex;
    TDataSentakuRec &e = FDataList[li];
    const bool server = AppType != vqatSA;
    if (server) {
        e.Data.DataLock = lockCode();
        WriteListRow(e.Data);
    }
    const QString options =
        QStringLiteral("DataPath=%1\rDataListRec=%2\rPHandle=%3").arg(folder).arg(e.Data.Rec).arg(quintptr(winId()));
    int r = -1;
    try {
        r = g_newDataCreator ? g_newDataCreator(creator, 1, options)
            : SyoriKidouProc ? SyoriKidouProc(creator, 1, options)
                             : SyoriKidou(creator, 1, options);
    } catch (const std::exception &ex) {
        ShowMessageBox(QString::fromUtf8(ex.what()), MsgType::Error);
        r = -1;
    }
    if (r == 1) {
        // The creating program wrote the row and any branches: take them as they are now.
        try {
            FDataSentakuList->GetDataListRecord(vqrkRec, e.Data, true);
            FDataSentakuList->GetDataListChildRecord(e, true);
            if (e.Data.NetDrive == 1) {
                const QString local = DataListRecToLocalPath(e.Data);
                for (TDataListRec &b : e.ChildData) {
                    b.NetDrive = 1;
                    b.DataPath.replace(noDelim(local), noDelim(e.Data.DataPath), Qt::CaseInsensitive);
                    FDataSentakuList->UpdateDataListChildRecord(b, 1, true);
                }
            }
        } catch (const std::exception &ex) {
            ShowMessageBox(QStringLiteral("データリストの更新に失敗しました。\r") + QString::fromUtf8(ex.what()), MsgType::Error);
        }
        SetDataStatus(folder, 1);
    } else if (made) {
        // A failed or abandoned creation takes away what this call made.
        m_dm.AccDeleteDirectory(folder, AppType, false);
    } else {
        SetDataStatus(folder, 1);
    }
    if (server) {
        e.Data.DataLock = 0;
        WriteListRow(e.Data);
    }
    DisplayDataList(rowToOutputIndex(row));
    FocusRow(m_model->entryRow(li));
    RefreshRow(m_model->entryRow(li));
    if (e.Data.NetDrive == 1 && e.Data.KyoyuLock == 1) {
        if (r == 1)
            putBackFetched(m_model->entryRow(li));
        else if (r > 0)
            SetKyoyuLock(1, e);
    }
    return r == 1;
}

bool TDataSentakuBox::AddBranchData()
{
    const int row = FocusedRow();
    if (row < 0)
        return false;
    const int li = m_model->row(row).ParentIndex;
    TDataSentakuRec &e = FDataList[li];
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
        Progress progress(this, QStringLiteral("分散データの追加"), QStringLiteral("分散データの作成中…"));
        TGassanDataCtl ctl(&m_dm);
        ctl.setParentAccDataPath(parent);
        ctl.setParentDataRec(e.Data.Rec);
        ctl.setPrepare(true);
        added = ctl.AddChildData(QString());
        if (added)
            ctl.SetGassanDataKbn(e.Data.GassanDataKbn, e.ChildDataCnt + 1);
    } catch (const std::exception &ex) {
        ShowMessageBox(QStringLiteral("分散データの追加に失敗しました。\r") + QString::fromUtf8(ex.what()), MsgType::Error);
        added = false;
    }
    FDataSentakuList->GetDataListChildRecord(e, true);
    m_dm.fnAccDatDisConnected(parent);
    DisplayDataList(rowToOutputIndex(row));
    FocusRow(m_model->entryRow(li));
    raise();
    activateWindow();
    return added;
}

TInputDlgBox *TDataSentakuBox::InputDlg()
{
    if (!FInputDlg)
        FInputDlg = new TInputDlgBox(this);
    return FInputDlg;
}

bool TDataSentakuBox::AddArea()
{
    if (FDataList.size() >= 2000) {
        ShowMessageBox(QStringLiteral("これ以上の領域追加は行えません。(最大%1件)").arg(2000), MsgType::Information);
        return false;
    }
    TInputDlgBox *dlg = InputDlg();
    dlg->WindowTitle = QStringLiteral("データの領域追加");
    dlg->MainCaption = QStringLiteral("新しく作成するフォルダ名を入力して下さい。");
    dlg->MainCaptionColor = palette().color(QPalette::WindowText);
    dlg->InputHint = QStringLiteral("新しく作成するフォルダ名を入力します。");
    dlg->InputText = QStringLiteral("%1").arg(FDataSentakuList->GetRecMax(1), 4, 10, QLatin1Char('0'));
    dlg->InputMaxLength = AreaNameMaxLength;
    dlg->InputImeOff = true;
    dlg->InputType = 40;
    dlg->SetPrepare(true);
    if (dlg->exec() != QDialog::Accepted)
        return false;
    const QString name = TrimZenHan(dlg->InputText);
    if (name.isEmpty())
        return false;
    const QString bad = CheckAreaFolderName(name);
    const QString place = noDelim(FDataPlacePath);
    const QString area = place + QStringLiteral("\\") + name;
    if (!bad.isEmpty() || !IsDirectChildPath(place, area)) {
        ShowMessageBox(bad.isEmpty() ? QStringLiteral("フォルダ名に使用できない名前です。") : bad, MsgType::Information);
        return false;
    }
    if (FDataSentakuList->IsExistDataPath(area)) {
        ShowMessageBox(QStringLiteral("\"%1\"は既にデータリスト上に作成されています。").arg(area), MsgType::Information);
        return false;
    }
    if (m_dm.AccDirectoryExists(area, AppType)) {
        ShowMessageBox(QStringLiteral("\"%1\"に会計データが作成されています。").arg(area), MsgType::Information);
        return false;
    }
    TDataListRec rec;
    FDataSentakuList->InitDataListRecord(rec, area);
    if (!FDataSentakuList->InsertDataListRecord(rec, true))
        return false;
    reloadAndLocate(area);
    return true;
}

// ----------------------------------------------------------- F5: delete

bool TDataSentakuBox::DeleteData(bool AShowError)
{
    const int row = FocusedRow();
    if (row < 0)
        return false;
    const TDataSentakuRow gridRow = m_model->row(row);
    const TDataListRec rec = GetRowRec(row);
    const QString folder = GetLocalDataPath(row);
    bool damaged = gridRow.Damaged == 1 || rec.Data_Status == vqdbHason;
    if (damaged) {
        m_dm.fnAccDatDisConnected(folder);
    } else {
        if (m_dm.ValidateFbDataBase(SystemDef.SERVERNAME, folder, 1, 0) != 1) {
            m_model->setDamaged(row, 1);
            UpdateFunctionKeys();
            return false;
        }
        if (!gridRow.Branch && hasDamagedBranch(gridRow.ParentIndex)) {
            ShowMessageBox(QStringLiteral("合算・分散データに破損したデータが存在するため、データの削除を中止します。\r") + BrokenBranch2
                               + QStringLiteral("\r") + BrokenBranch3,
                           MsgType::Warning);
            endCopy();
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
        if (folder.compare(noDelim(SystemDef.IBPATHDAT), Qt::CaseInsensitive) == 0) {
            ShowMessageBox(FProcType == dsptNendoKosinCall ? QStringLiteral("このデータは現在選択中のデータのため削除は行えません。")
                                                           : QStringLiteral("このデータは前回起動データのため削除は行えません。"),
                           MsgType::Information);
            return false;
        }
        const int st = CheckDataStatus(folder, true, true);
        if (AppType != vqatSA && st == 2) {
            ShowMessageBox(QStringLiteral("このデータは他のオペレータが使用中のため削除は行えません。"), MsgType::Information);
            return false;
        }
        TDataInfomation info(&m_dm);
        info.setAppType(AppType);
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

    auto m = maintenance();
    TDataSentakuRec &entry = FDataList[gridRow.ParentIndex];
    m_model->setDamaged(row, 0);
    if (AppType == vqatSA) {
        const bool ok = gridRow.Branch ? m->DeleteBranchFolder(DataListRecToLocalPath(entry.Data), folder)
                                       : m->DeleteDataFolder(folder, dataRoots());
        if (!ok)
            return false; // the folder stays: so does its row
        if (gridRow.Branch && IsGassanParent(entry.Data.GassanDataKbn)) {
            TGassanDataCtl ctl(&m_dm);
            ctl.setParentAccDataPath(DataListRecToLocalPath(entry.Data));
            ctl.setParentDataRec(entry.Data.Rec);
            ctl.setPrepare(true);
            ctl.SetGassanDataKbn(entry.Data.GassanDataKbn, std::max(0, entry.ChildDataCnt - 1));
        }
    } else {
        if (!damaged)
            m_dm.AccDatDropDatabase(SystemDef.SERVERNAME, folder);
        if (!m->DeleteDataFolder(folder, dataRoots()))
            return false;
    }
    bool deleted = false;
    if (gridRow.Branch) {
        deleted = FDataSentakuList->DeleteDataListChildRecord(rec, true);
        TDataSentakuListCtl::DeleteChildData(&entry, gridRow.ChildIndex);
    } else {
        deleted = FDataSentakuList->DeleteDataListRecord(rec, true);
        if (IsGassanParent(entry.Data.GassanDataKbn))
            m->DeleteAllBranches(entry);
        // A fixed row of the server's list stays: it must no longer name (or
        // mark damaged) the data set that is gone.
        if (deleted && AppType != vqatSA && FDataSentakuList->IsExistDataPath(entry.Data.DataPath)) {
            InfoRecToListRec(entry.Data, TDataInfomationRec(), true);
            WriteListRow(entry.Data);
        }
    }
    if (deleted || !AShowError) {
        if (gridRow.Branch || AppType != vqatSA) {
            reloadAndLocate(DataListRecToLocalPath(entry.Data));
        } else {
            RefreshRow(row);
            m_grid->setFocus();
        }
        UpdateFunctionKeys();
        return deleted;
    }
    ShowMessageBox(QStringLiteral("データの削除に失敗しました。"), MsgType::Warning);
    RefreshRow(row);
    return false;
}

// ---------------------------------------------------- F6 / F7: choosers

TFileOperationBox *TDataSentakuBox::FileOperationBox()
{
    if (!FFileOperationBox)
        FFileOperationBox = new TFileOperationBox(this);
    return FFileOperationBox;
}

TFileOperationBoxEx1 *TDataSentakuBox::FileOperationBoxEx1()
{
    if (!FFileOperationBoxEx1)
        FFileOperationBoxEx1 = new TFileOperationBoxEx1(this);
    return FFileOperationBoxEx1;
}

namespace {
const QString HintTail = QStringLiteral("変更する場合は［参照］を押してください。|");
const QString HintLong = QStringLiteral("\r\n前回保存又は復元を行った場所を初期値として表示しています。それ以前の場所もリストから選択できます。その他の場所を指定する場合は［参照］を押してください。\r\n［OK］を押すと処理を実行します。");

void prepareChooser(TFileOperationBox &ABox, int AProcType, const QString &ATitle, const QString &ACaption, const QString &AHintHead)
{
    ABox.ProcType = AProcType;
    ABox.IniRead = true;
    ABox.IniWrite = true;
    ABox.IniFolder = SystemDef.INI;
    ABox.IniFile = QStringLiteral("history.ini");
    ABox.IniSection = QStringLiteral("DataBackFolder");
    ABox.WindowTitle = ATitle;
    ABox.MainCaption = ACaption;
    ABox.MainCaptionColor = QColor(Qt::red);
    ABox.FileCaption = QStringLiteral("保存先の場所:");
    ABox.DefaultFolder = SystemDef.USER;
    ABox.DefaultFile.clear();
    ABox.FolderHint = AHintHead + HintTail + AHintHead + HintLong;
    ABox.RefusedFolders = {noDelim(SystemDef.APPTEMP)};
}
} // namespace

int TDataSentakuBox::BackupData(const QString &AFolder)
{
    const int row = FocusedRow();
    if (row < 0)
        return 0;
    const QString folder = GetLocalDataPath(row);
    // A shared data set not fetched here is brought up to date in its working folder first.
    if (!RefreshKyoyuData())
        return 0;
    if (!cloudBringUpToDate(row, folder))
        return 0;
    if (m_dm.ValidateFbDataBase(SystemDef.SERVERNAME, folder, 1, 0) != 1) {
        m_model->setDamaged(row, 1);
        RefreshRow(row);
        return -1;
    }
    const int st = CheckDataStatus(folder, true, true);
    if (st == 2 && AppType != vqatSA) {
        if (ShowMessageBox(QStringLiteral("このデータは他のオペレータが使用中です。保存しますか？"), MsgType::Confirmation, MsgButtons::OkCancel)
            != mrOk)
            return 0;
    } else if (st != 1) {
        return 0;
    }
    TDataInfomation info(&m_dm);
    info.setAppType(AppType);
    if (!info.IsDataSiyouKengen(folder)) {
        RefreshRow(row);
        return 0;
    }
    QString dest = AFolder;
    if (dest.isEmpty()) {
        TFileOperationBox *box = FileOperationBox();
        prepareChooser(*box, 3, QStringLiteral("データの保存"), QStringLiteral("選択中のデータを保存します。"),
                       QStringLiteral("ﾃﾞｰﾀを保存する場所を選択します。"));
        box->setPrepare(true);
        if (box->exec() != mrOk)
            return 0;
        dest = noDelim(box->ResultFilePath());
    }
    int result = 0;
    {
        Progress progress(this, QStringLiteral("保存中"), QStringLiteral("保存中、しばらくお待ちください…"));
        auto m = maintenance();
        progress.attach(*m);
        try {
            result = m->Backup(folder, dest, AFolder.isEmpty());
        } catch (const std::exception &e) {
            ShowMessageBox(QString::fromUtf8(e.what()), MsgType::Warning);
            result = -1;
        }
    }
    SetDataStatus(folder, 1);
    raise();
    activateWindow();
    FocusRow(row);
    return result;
}

int TDataSentakuBox::RestoreData(const QString &AFolder, bool ACloudRestore)
{
    const int row = FocusedRow();
    if (row < 0)
        return 0;
    const TDataSentakuRow gridRow = m_model->row(row);
    const TDataListRec rec = GetRowRec(row);
    const QString folder = GetLocalDataPath(row);
    bool damaged = gridRow.Damaged == 1 || rec.Data_Status == vqdbHason;
    if (!damaged && (rec.Kishu.value() != 0 || rec.Kimatu.value() != 0)
        && QFileInfo(PathMap::toLocal(DataSentakuDbFile(folder))).isFile()
        && m_dm.ValidateFbDataBase(SystemDef.SERVERNAME, folder, 1, 0) != 1) {
        m_model->setDamaged(row, 1);
        damaged = true;
    }
    int cloudLine = 0;
    if (!damaged) {
        if (rec.CloudShare == vqcsUse && IsCloudShare(false)) {
            if (!ACloudRestore) {
                ShowMessageBox(QStringLiteral("クラウドシェアデータのため復元処理は行えません。"), MsgType::Information);
                return -1;
            }
            cloudLine = TCloudShareIO(&m_dm).GetCloudShareLine(SystemDef.SERVERNAME, folder);
        }
        const int st = CheckDataStatus(folder, false, true);
        if (AppType != vqatSA && st == 2) {
            ShowMessageBox(QStringLiteral("このデータは他のオペレータが使用中のため復元処理は行えません。"), MsgType::Information);
            return -1;
        }
        if (st != 1 && st != 10)
            return -1;
    }
    QString source = AFolder;
    bool fromServer = false; // the program's own place on a server: read there
    if (source.isEmpty()) {
        TFileOperationBoxEx1 *box = FileOperationBoxEx1();
        prepareChooser(*box, 2, QStringLiteral("データの復元"),
                       QStringLiteral("指定された保存先の場所にバックアップファイルがある場合は、商号、会計期間および仕訳数をチェックし、条件が満たされれば復元されます。"),
                       QStringLiteral("ﾃﾞｰﾀが保存されている場所を選択します。"));
        box->BtnCaption1 = QStringLiteral("保存先の場所を選択して復元する");
        box->BtnCaption2 = QStringLiteral("プログラムの既定の保存先の場所より復元する");
        box->setCheckedBtn(1);
        box->setPrepare(true);
        if (box->exec() != mrOk)
            return 0;
        source = box->CheckedBtn() == 2 ? folder : noDelim(box->ResultFilePath());
        fromServer = box->CheckedBtn() == 2 && AppType != vqatSA;
    }
    int result = -1;
    {
        Progress progress(this, QStringLiteral("復元中"), QStringLiteral("復元中、しばらくお待ちください…"));
        auto m = maintenance();
        progress.attach(*m);
        TDataSetMaintenance::TRestoreJob job;
        job.SourceFolder = source;
        job.DestPath = folder;
        TDataSentakuRec &entry = FDataList[gridRow.ParentIndex];
        job.DestEntry = &entry;
        if (gridRow.Branch && gridRow.ChildIndex < entry.ChildData.size())
            job.DestBranch = &entry.ChildData[gridRow.ChildIndex];
        job.DestDamaged = damaged;
        job.WorkFolder = SystemDef.APPTEMP;
        job.FromServer = fromServer;
        job.CloudLine = ACloudRestore ? cloudLine : 0;
        try {
            result = m->Restore(job);
        } catch (const std::exception &e) {
            ShowMessageBox(QString::fromUtf8(e.what()), MsgType::Warning);
            result = -1;
        }
    }
    if (QFileInfo(PathMap::toLocal(folder)).isDir())
        SetDataStatus(folder, 1);
    if (result == 1)
        m_model->setDamaged(row, 0);
    DisplayDataList(rowToOutputIndex(row));
    FocusRow(row);
    // A cloud-shared data set goes back to its area at once; a failed send
    // has been shown and the restored data stays.
    if (result == 1 && cloudSendBack(row, folder))
        putBackFetched(row);
    raise();
    activateWindow();
    return result;
}
