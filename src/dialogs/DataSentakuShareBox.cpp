// The selection dialog's shared-server data ("共有取得", "共有保管", the
// automation box, F4 release), the data lock column "鍵", F3 take-out and
// bring-back, "ﾃﾞｰﾀ移行", "情報", "ｸﾗｳﾄﾞ" and F8 print. The window-less
// parts live in src/datasets (DataSentakuShareServices.h, TakeOutBringBack.h,
// DataConvertRun.h, PrDataList.h).
#include "dialogs/DataListGrid.h"
#include "dialogs/DataSentakuBox.h"

#include "controls/AnimeProgressDialog.h"
#include "controls/WorkRunner.h"
#include "database/AccessGates.h"
#include "database/DataInfomation.h"
#include "database/DataModule.h"
#include "database/SysDefSettings.h"
#include "datasets/DataConvertRun.h"
#include "datasets/DataSentakuShareServices.h"
#include "datasets/DataSetMaintenance.h"
#include "datasets/PrDataList.h"
#include "datasets/TakeOutBringBack.h"
#include "dialogs/ConvertProgress.h"
#include "dialogs/DataMochidashiBox.h"
#include "dialogs/DataSentakuModel.h"
#include "dialogs/DataSentakuPrintDlg.h"
#include "dialogs/DataSentakuShareHooks.h"
#include "dialogs/DataSyosaiInfoBox.h"
#include "dialogs/PrDataListPrinter.h"
#include "foundation/AppInfo.h"
#include "foundation/FolderUtils.h"
#include "foundation/GlobalRecords.h"
#include "foundation/MessageSink.h"
#include "foundation/RegIniValues.h"
#include "foundation/TextUtils.h"
#include "foundation/VersionRec.h"
#include "platform/os/PathMap.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableView>

#include <utility>

namespace {

IKyoyuAreaChooser *g_areaChooser = nullptr;
IDataSentakuCloud *g_cloud = nullptr;
TConvertRunProc g_convertRun;

QString noDelim(const QString &APath) { return ExcludePathDelimiter(APath); }

// The progress window of one step, hidden on every way out.
class StepProgress {
public:
    StepProgress(QWidget *AOwner, const QString &ACaption, const QString &AInfo) : m_dlg(AOwner)
    {
        m_dlg.SetCaption(ACaption);
        m_dlg.SetInfoLabel(AInfo);
        m_dlg.SetCancelBtnShow(false);
        m_dlg.Execute(AOwner);
    }
    ~StepProgress() { m_dlg.Hide(); }

private:
    TxAnimeProgressDialog m_dlg;
};

// Swallows key and mouse-button input of one window while it is installed.
class InputBlocker : public QObject {
public:
    explicit InputBlocker(QWidget *AWindow) : QObject(AWindow), m_window(AWindow) {}
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override
    {
        switch (AEvent->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            if (auto *w = qobject_cast<QWidget *>(AWatched); w && w->window() == m_window)
                return true;
            break;
        default:
            break;
        }
        return false;
    }

private:
    QWidget *m_window;
};

QString lockLine(const QString &AText) { return QStringLiteral("　") + AText; }

TListMessage lockedByOtherMessage(const QString &AFolder, int AOpCode, const QString &AOpName)
{
    TListMessage m;
    m.Title = QStringLiteral("ロックデータの状態");
    m.Caption = QStringLiteral("このデータは違うオペレータによりロックされているため解除は行えません。");
    const int group = SystemDef.GROUPID * 10000;
    m.Lines << QStringLiteral("【データフォルダ】") << lockLine(AFolder) << QString() << QStringLiteral("【オペレータ】")
            << lockLine(QString::number(group > 0 ? AOpCode % group : AOpCode)) << QString()
            << QStringLiteral("【オペレータ名】") << lockLine(AOpName);
    return m;
}

} // namespace

IKyoyuAreaChooser *SetKyoyuAreaChooser(IKyoyuAreaChooser *AChooser) { return std::exchange(g_areaChooser, AChooser); }
IKyoyuAreaChooser *KyoyuAreaChooser() { return g_areaChooser; }
IDataSentakuCloud *SetDataSentakuCloud(IDataSentakuCloud *ACloud) { return std::exchange(g_cloud, ACloud); }
IDataSentakuCloud *DataSentakuCloud() { return g_cloud; }
void SetConverterRunForTests(TConvertRunProc AProc) { g_convertRun = std::move(AProc); }

// ----------------------------------------------------------------- wiring

void TDataSentakuBox::connectShareButtons()
{
    connect(m_btnKyoyuDown, &QPushButton::clicked, this, GuardedSlot(this, &TDataSentakuBox::btnKyoyuDataDownClick));
    connect(m_btnKyoyuUp, &QPushButton::clicked, this, GuardedSlot(this, &TDataSentakuBox::btnKyoyuDataUpClick));
    connect(m_btnInfo, &QPushButton::clicked, this, GuardedSlot(this, &TDataSentakuBox::btnDataInfoClick));
    connect(m_btnCloud, &QPushButton::clicked, this, GuardedSlot(this, &TDataSentakuBox::btnCloudShareClick));
    connect(m_btnConvert, &QPushButton::clicked, this, GuardedSlot(this, &TDataSentakuBox::btnDataConvertClick));
    connect(m_cboxAuto, &QCheckBox::clicked, this, GuardedSlot(this, &TDataSentakuBox::cboxKyoyuDataAutoClick));
    connect(m_grid, &QTableView::clicked, this, [this](const QModelIndex &AIndex) {
        if (AIndex.column() != dscol::Key)
            return;
        try {
            DataLockCellClick(AIndex.row());
        } catch (const std::exception &ex) {
            ShowMessageBox(QString::fromUtf8(ex.what()), MsgType::Error);
        }
    });
}

TDataSentakuRec *TDataSentakuBox::rowEntry(int ARow, int *AEntryRow)
{
    if (ARow < 0 || ARow >= m_model->rowCount())
        return nullptr;
    const int li = m_model->row(ARow).ParentIndex;
    if (li < 0 || li >= FDataList.size())
        return nullptr;
    if (AEntryRow)
        *AEntryRow = m_model->entryRow(li);
    return &FDataList[li];
}

void TDataSentakuBox::markDamaged(int ARow)
{
    TDataSentakuRec *e = rowEntry(ARow);
    if (!e)
        return;
    const TDataSentakuRow &r = m_model->row(ARow);
    TDataListRec &d = r.Branch && r.ChildIndex < e->ChildData.size() ? e->ChildData[r.ChildIndex] : e->Data;
    d.Data_Status = vqdbHason;
    m_model->setDamaged(ARow, 1);
}

bool TDataSentakuBox::validateLocal(const QString &AFolder)
{
    return m_dm.ValidateFbDataBase(SystemDef.SERVERNAME, AFolder, 1, 0) == 1;
}

// ------------------------------------------------------------ shared data

int TDataSentakuBox::KyoyuDataGet(int ASilent)
{
    const int row = FocusedRow();
    int entryRow = -1;
    TDataSentakuRec *e = rowEntry(row, &entryRow);
    if (!e)
        return 0;
    if (ASilent != 1
        && ShowMessageBox(QStringLiteral("共有データの取得を行います。よろしいですか？"), MsgType::Confirmation,
                          MsgButtons::YesNo)
               != mrYes)
        return 0;
    e->Data.LocalPath = DataListRecToLocalPath(e->Data);
    const QString local = e->Data.LocalPath;
    int result = 0;
    {
        StepProgress progress(this, QStringLiteral("共有データ受信中"), QStringLiteral("共有データから受信中…"));
        result = FDataSentakuList->DataDownLoad(*e, ASilent);
    }
    if (result != 1) {
        TDataInfomation info(&m_dm);
        info.setAppType(AppType);
        if (QFileInfo(PathMap::toLocal(local)).isDir())
            info.WriteIniFileKyoyuDataStatus(local, vqksNone);
    }
    DisplayDataList(rowToOutputIndex(entryRow));
    FocusRow(m_model->entryRow(int(e - FDataList.data())));
    raise();
    activateWindow();
    m_grid->setFocus();
    return result;
}

int TDataSentakuBox::KyoyuDataPut(int ASilent)
{
    const int row = FocusedRow();
    int entryRow = -1;
    TDataSentakuRec *e = rowEntry(row, &entryRow);
    if (!e)
        return 0;
    const int li = int(e - FDataList.data());
    const TPutBackCheck check = CheckPutBack(*e, [this](const QString &f) { return validateLocal(f); });
    if (check.Blocked()) {
        DisplayDataList(rowToOutputIndex(entryRow));
        if (!check.OwnDamaged && ASilent != 1)
            ShowMessageBox(PutBackBrokenLines().join(QLatin1Char('\r')), MsgType::Warning);
        UpdateFunctionKeys();
        return 0;
    }
    if (ASilent != 1
        && ShowMessageBox(QStringLiteral("共有データの保管を行います。よろしいですか？"), MsgType::Confirmation,
                          MsgButtons::YesNo)
               != mrYes)
        return 0;
    e->Data.LocalPath = DataListRecToLocalPath(e->Data);
    int result = 0;
    {
        StepProgress progress(this, QStringLiteral("共有データ送信中"), QStringLiteral("共有データへ送信中…"));
        result = FDataSentakuList->DataUpLoad(*e, ASilent);
    }
    DisplayDataList(rowToOutputIndex(entryRow));
    FocusRow(m_model->entryRow(li));
    raise();
    activateWindow();
    m_grid->setFocus();
    return result;
}

bool TDataSentakuBox::RefreshKyoyuData()
{
    if (AppType != vqatSA)
        return true;
    const TDataListRec rec = GetRowRec(FocusedRow());
    if (rec.NetDrive != 1 || rec.KyoyuLock == 1)
        return true;
    if (KyoyuDataGet(1) <= 0)
        return false;
    return KyoyuDataPut(1) > 0;
}

void TDataSentakuBox::SetKyoyuLock(int AFetched, TDataSentakuRec &AEntry)
{
    TDataInfomation info(&m_dm);
    info.setAppType(AppType);
    TServerSentakuServices server(m_dm, *FDataSentakuList, AppType);
    const TVqKyoyuStatus status = AFetched == 1 ? vqksExec : vqksNone;
    auto mark = [&](TDataListRec &d) {
        d.KyoyuLock = AFetched;
        WriteListRow(d);
        const QString local = DataListRecToLocalPath(d);
        if (QFileInfo(PathMap::toLocal(local)).isDir())
            info.WriteIniFileKyoyuDataStatus(local, status);
        if (d.NetDrive == 1)
            server.SetKyouyuStatus(d.DataPath, status);
    };
    mark(AEntry.Data);
    if (IsGassanParent(AEntry.Data.GassanDataKbn))
        for (TDataListRec &b : AEntry.ChildData)
            mark(b);
}

bool TDataSentakuBox::ReleaseKyoyuData()
{
    const int row = FocusedRow();
    int entryRow = -1;
    TDataSentakuRec *e = rowEntry(row, &entryRow);
    if (!e || e->Data.NetDrive != 1)
        return false;
    TDataListRec &d = e->Data;
    TListMessage ask;
    ask.Title = QStringLiteral("共有データの割当解除");
    ask.Caption = QStringLiteral("選択した共有データの割り当てを解除します。\rよろしいですか？");
    ask.Lines << QStringLiteral("【データ名】") << lockLine(d.Display_DataListName) << QString() << QStringLiteral("【会計期間】")
              << lockLine(d.Kikan) << QString() << QStringLiteral("【共有データフォルダ】")
              << lockLine(DataSentakuFolderText(d.DataPath, SystemDef.APPDATA));
    if (!AskListMessage(ask))
        return false;
    const QString local = DataListRecToLocalPath(d);
    const QString root = noDelim(SystemDef.IBPATHDEF);
    // Only the row's own working folder under the data root goes, whatever
    // the row names.
    if (!IsReleasableWorkFolder(local, d, root)) {
        ShowMessageBox(QStringLiteral("共有データの作業フォルダではないため、割り当ての解除は行えません。\r") + local,
                       MsgType::Warning);
        return false;
    }
    bool deleted = true;
    if (QFileInfo(PathMap::toLocal(local)).isDir())
        deleted = maintenance()->DeleteDataFolder(local, {root});
    if (!deleted)
        return false; // the working copy and the row stay as they were
    const bool wasFetched = d.KyoyuLock == 1;
    const QString shared = d.DataPath;
    d.DataPath = local;
    d.NetDrive = 0;
    d.KyoyuLock = 0;
    d.LocalPath = local;
    WriteListRow(d);
    if (wasFetched) {
        TServerSentakuServices server(m_dm, *FDataSentakuList, AppType);
        server.SetKyouyuStatus(shared, vqksNone);
    }
    RefreshRow(entryRow);
    UpdateFunctionKeys();
    return true;
}

void TDataSentakuBox::btnKyoyuDataDownClick()
{
    const int row = FocusedRow();
    if (row < 0)
        return;
    const int offset = row - m_grid->rowAt(0);
    const TDataListRec rec = GetRowRec(row);
    if (rec.NetDrive == 1) {
        KyoyuDataGet(0);
    } else if (!TrimZenHan(rec.Display_DataListName).isEmpty() && !IsFreeAreaName(rec.DataListName)) {
        ShowMessageBox(QStringLiteral("選択したフォルダには既にデータが登録されています。"), MsgType::Information);
    } else if (g_areaChooser) {
        QString drive = SystemDef.ZenkaiDrive.trimmed(), path, name;
        hide();
        const bool chosen = g_areaChooser->Choose(this, drive, path, name);
        if (chosen) {
            int entryRow = -1;
            TDataSentakuRec *e = rowEntry(row, &entryRow);
            if (e) {
                StepProgress progress(this, QStringLiteral("共有データ受信中"), QStringLiteral("共有データから受信中…"));
                SystemDef.ZenkaiDrive = drive;
                fnPutSysdef(m_dm);
                TDataListRec &d = e->Data;
                d.NetDrive = 1;
                d.DataPath = noDelim(path);
                d.DataListName = name;
                d.Display_DataListName = name;
                d.LocalPath = DataListRecToLocalPath(d);
                WriteListRow(d);
                const int r = FDataSentakuList->DataDownLoad(*e, 0);
                if (r == 0) {
                    TServerSentakuServices server(m_dm, *FDataSentakuList, AppType);
                    server.SetKyouyuStatus(d.DataPath, vqksNone);
                }
                // The row as the lists now hold it; the downloaded entry when
                // the working copy cannot be resolved.
                TDataSentakuRec mapped = *e;
                if (FDataSentakuList->GetLocalPathToDataListRec(d.LocalPath, mapped)
                    && mapped.Data.GassanDataKbn <= GassanMergedBranches)
                    *e = mapped;
                DisplayDataList(rowToOutputIndex(entryRow));
            }
        }
        setUpdatesEnabled(false);
        show();
        setUpdatesEnabled(true);
        FZenkaiDataLocateFlg = false;
        const int target = qMin(row, m_model->rowCount() - 1);
        FocusRow(target);
        if (target - offset >= 0)
            m_grid->scrollTo(m_model->index(target - offset, dscol::No), QAbstractItemView::PositionAtTop);
    }
    raise();
    activateWindow();
    UpdateFunctionKeys();
}

void TDataSentakuBox::btnKyoyuDataUpClick()
{
    const TDataListRec rec = GetRowRec(FocusedRow());
    if (FProcType == dsptNendoKosinCall && AppType == vqatSA
        && noDelim(rec.DataPath).compare(noDelim(SystemDef.IBPATHDAT_Kyoyu), Qt::CaseInsensitive) == 0) {
        ShowMessageBox(QStringLiteral("このデータは自分で使用中の為、共有保管は行えません。"), MsgType::Information);
    } else {
        KyoyuDataPut(0);
    }
    raise();
    activateWindow();
    UpdateFunctionKeys();
}

void TDataSentakuBox::cboxKyoyuDataAutoClick()
{
    SystemDef.KyoyuDataAutoCopy = m_cboxAuto->isChecked() ? 1 : 0;
    m_grid->setFocus();
    UpdateFunctionKeys();
}

// -------------------------------------------------------------- data lock

bool TDataSentakuBox::SetDataLockCell(int ARow, int ALock, int AUser)
{
    TDataSentakuRec *e = rowEntry(ARow);
    if (!e)
        return false;
    int user = AUser;
    if (ALock == 0)
        user = 0;
    else if (user == 0)
        user = SystemDef.OPCODE2 != 0 ? SystemDef.OPCODE2 : LogonCode(SystemDef.OPCODE, SystemDef.GROUPID);
    const QString table = FDataSentakuList->DataListTableName();
    bool done = true;
    if (ALock == 0) {
        UnlockDataListRow(m_dm, table, e->Data.Rec, FDataPlaceRec, SystemDef.GROUPID, 0, true);
    } else if (!LockDataListRow(m_dm, table, e->Data.Rec, FDataPlaceRec, SystemDef.GROUPID, user)) {
        // Someone holds it already: the row shows that holder.
        const int wanted = user;
        user = DataListRowLock(m_dm, table, e->Data.Rec, FDataPlaceRec, SystemDef.GROUPID);
        done = user == wanted;
    }
    e->Data.DataLock = qMax(0, user);
    DisplayDataList(rowToOutputIndex(ARow));
    return done;
}

void TDataSentakuBox::DataLockCellClick(int ARow)
{
    if (AppType == vqatSA || m_inputBlock)
        return;
    int entryRow = -1;
    TDataSentakuRec *e = rowEntry(ARow, &entryRow);
    if (!e)
        return;
    const QString folder = DataListRecToLocalPath(e->Data);
    auto c = checks();
    const int status = c->CheckDataStatus(folder, true, false);
    const TDataInfomationRec info = c->InfoRec();
    const QString table = FDataSentakuList->DataListTableName();
    const int own = LogonCode(SystemDef.OPCODE, SystemDef.GROUPID);
    switch (DecideDataLockClick(status, e->Data.DataLock, info.OpCode, SystemDef.OPCODE)) {
    case TDataLockClick::Nothing:
    case TDataLockClick::Keep:
        return;
    case TDataLockClick::Release:
        if (UnlockDataListRow(m_dm, table, e->Data.Rec, FDataPlaceRec, SystemDef.GROUPID, own))
            e->Data.DataLock = 0;
        SetDataStatus(folder, vqdsNone);
        break;
    case TDataLockClick::RefuseOther:
        ShowListMessage(lockedByOtherMessage(folder, info.OpCode, info.OpName));
        return;
    case TDataLockClick::Lock:
        if (LockDataListRow(m_dm, table, e->Data.Rec, FDataPlaceRec, SystemDef.GROUPID, own)) {
            e->Data.DataLock = own;
            SetDataStatus(folder, vqdsLock);
        } else {
            // Another operator was quicker: show who holds it now.
            auto again = checks();
            again->CheckDataStatus(folder, true, false);
            e->Data.DataLock = qMax(0, DataListRowLock(m_dm, table, e->Data.Rec, FDataPlaceRec, SystemDef.GROUPID));
            DisplayDataList(rowToOutputIndex(entryRow));
            ShowListMessage(lockedByOtherMessage(folder, again->InfoRec().OpCode, again->InfoRec().OpName));
            return;
        }
        break;
    case TDataLockClick::StatusBox:
        ShowListMessage(DataStatusMessage(folder, info, SystemDef.GROUPID));
        return;
    }
    DisplayDataList(rowToOutputIndex(entryRow));
    UpdateFunctionKeys();
}

// ------------------------------------------------------ take-out, bring-back

bool TDataSentakuBox::TakeOutBringBack()
{
    const int row = FocusedRow();
    if (row < 0 || AppType != vqatCS)
        return false;
    const TDataListRec rec = GetRowRec(row);
    if (rec.CloudShare == vqcsUse && IsCloudShare(false)) {
        ShowMessageBox(TakeOutTexts::CloudRefused, MsgType::Information);
        return false;
    }
    auto *box = new TDataMochidashiBox(this);
    box->ManualFree = true;
    std::unique_ptr<TDataMochidashiBox> owner(box);
    box->setProcType(0);
    box->setDataSyoriKbn(0);
    box->setDataLockKbn(rec.DataLock != 0 ? 1 : 0);
    box->setPrepar(true);
    if (box->exec() != mrOk)
        return false;
    const int kind = box->DataSyoriKbn();
    owner.reset();

    const QString folder = GetLocalDataPath(row);
    TTakeOutBringBack t(m_dm);
    t.Backup = [this](const QString &f) { return BackupData(f); };
    t.Restore = [this](const QString &f) { return RestoreData(f, false); };
    t.SetLock = [this, row](bool ALock, int AUser) { return SetDataLockCell(row, ALock ? 1 : 0, AUser); };
    t.HasRight = [this, folder] {
        TDataInfomation info(&m_dm);
        info.setAppType(AppType);
        return info.IsDataSiyouKengen(folder);
    };
    const int r = kind == 0 ? t.TakeOut() : t.BringBack(rec.DataLock != 0, rec.DataLock);
    RefreshRow(row);
    FocusRow(row);
    UpdateFunctionKeys();
    return r == 1;
}

// -------------------------------------------------------------- migration

void TDataSentakuBox::btnDataConvertClick()
{
    const int row = FocusedRow();
    TDataSentakuRec *e = rowEntry(row);
    if (!e || m_inputBlock)
        return;
    const QString converter = SystemDef.ROOT + QLatin1Char('\\') + ConverterFolderName + QLatin1Char('\\') + ConverterFileName;
    if (!QFileInfo(PathMap::toLocal(converter)).isFile()) {
        ShowMessageBox(QStringLiteral("「データ移行」に必要なファイルが見つかりません。"), MsgType::Information);
        return;
    }
    QString version = ReadRegValue(RegistryStore::Root::LocalMachine,
                                   AppInfo.ComRegKey + QLatin1Char('\\') + AppInfo.RegKey + QStringLiteral("160"),
                                   QStringLiteral("Version"))
                          .toString();
    if (version.isEmpty())
        version = QStringLiteral("0");
    if (version == QLatin1String("0")) {
        ShowMessageBox(QStringLiteral("このコンピューターには２４版がインストールされていませんので「データ移行」が開けません。"),
                       MsgType::Information);
        return;
    }
    const QString folder = GetLocalDataPath(row);
    if (CheckDataStatus(folder, false, true) != 1)
        return;

    TDataConvertSequence s;
    s.Program = PathMap::toLocal(converter);
    s.Handle = qint64(winId());
    s.Rec = e->Data.Rec;
    s.DataFolder = e->Data.DataPath.isEmpty() ? folder : noDelim(e->Data.DataPath);
    s.LocalFolder = folder;
    s.AppType = int(AppType);
    s.Fb15Folder = SystemDef.USER + QStringLiteral("\\convert_fb15");
    s.SharedEntry = e->Data.NetDrive == 1;
    s.Run = g_convertRun ? g_convertRun : [this](const QString &AProgram, const QStringList &AArgs) {
        TxAnimeProgressDialog progress(this);
        progress.SetCaption(QStringLiteral("データ移行"));
        progress.SetInfoLabel(QStringLiteral("データ移行中…"));
        progress.SetCancelBtnShow(true);
        TConverterProcess proc;
        TConvertRunResult result;
        progress.ExecuteUntilFinished(this, [&] {
            QObject::connect(&proc, &TConverterProcess::finished, progress.Form(), [&] {
                result = proc.Result();
                progress.Finish();
            });
            QObject::connect(progress.Form(), &TxProgressForm::cancelRequested, &proc, [&] { proc.Cancel(); });
            if (!proc.Start(AProgram, AArgs)) {
                result = proc.Result();
                progress.Finish();
            }
        });
        progress.Hide();
        return result;
    };
    s.Convert = [this](const TConvertFb30Rec &ARec) {
        TxAnimeProgressDialog progress(this);
        progress.SetCaption(QStringLiteral("データ移行"));
        progress.SetInfoLabel(QStringLiteral("準備中…"));
        progress.SetCancelBtnShow(false);
        TConvertProgressDialog view(progress);
        bool ok = false;
        // On a worker behind the window, which stays painted meanwhile.
        RunWithProgress(progress, this, [&] {
            view.BringToFront();
            ok = DataConvertFb30(m_dm, ARec, &view);
        });
        raise();
        activateWindow();
        return ok;
    };
    s.InputBlock = [this](bool AOn) {
        static QPointer<InputBlocker> blocker;
        m_inputBlock = AOn;
        if (AOn && !blocker) {
            blocker = new InputBlocker(this);
            qApp->installEventFilter(blocker);
        } else if (!AOn && blocker) {
            qApp->removeEventFilter(blocker);
            delete blocker;
        }
    };
    if (AppType != vqatSA)
        s.RowLock = [this, row](bool ALock) { SetDataLockCell(row, ALock ? 1 : 0, 0); };
    s.SetStatus = [this](const QString &AFolder, int AStatus) {
        if (AStatus == vqdsInit)
            m_dm.AccMakeDirectory(AFolder, AppType);
        SetDataStatus(AFolder, AStatus);
    };
    s.RemoveFolder = [this](const QString &AFolder) {
        // Only a folder under a data root goes; a failed migration has
        // already removed its own, and a missing folder is no second error.
        if (IsDeletableDataFolder(AFolder, dataRoots()) && m_dm.AccDirectoryExists(AFolder, AppType))
            m_dm.AccDeleteDirectory(AFolder, AppType, false);
    };
    const TDataConvertSequence::TOutcome outcome = s.Execute();
    if (outcome == TDataConvertSequence::Migrated) {
        RefreshRow(row);
        int entryRow = -1;
        TDataSentakuRec *now = rowEntry(row, &entryRow);
        if (now && now->Data.NetDrive == 1 && now->Data.KyoyuLock == 1) {
            FocusRow(entryRow);
            if (KyoyuDataPut(1) == 1)
                SetKyoyuLock(1, *now);
        }
    } else {
        RefreshRow(row);
    }
    FocusRow(row);
    UpdateFunctionKeys();
}

// ----------------------------------------------------------------- detail

TDataSyosaiInfoBox *TDataSentakuBox::DataSyosaiInfoBox()
{
    if (!FDataSyosaiInfoBox) {
        FDataSyosaiInfoBox = new TDataSyosaiInfoBox(m_dm, this);
        FDataSyosaiInfoBox->ManualFree = true;
    }
    return FDataSyosaiInfoBox;
}

void TDataSentakuBox::btnDataInfoClick()
{
    if (!m_grid->isEnabled()) {
        ShowMessageBox(QStringLiteral("データリストが応答状態ではないので処理は行えません。"), MsgType::Information);
        return;
    }
    const int row = FocusedRow();
    int entryRow = -1;
    TDataSentakuRec *e = rowEntry(row, &entryRow);
    if (!e)
        return;
    const int li = int(e - FDataList.data());
    const TDataSentakuRow gridRow = m_model->row(row);
    const bool branch = gridRow.Branch && gridRow.ChildIndex < e->ChildData.size();
    auto record = [this, li, branch, &gridRow]() -> TDataListRec & {
        TDataSentakuRec &x = FDataList[li];
        return branch ? x.ChildData[gridRow.ChildIndex] : x.Data;
    };
    const QString folder = GetLocalDataPath(row);
    {
        TDataListRec &d = record();
        if ((!d.Kishu.isZero() || !d.Kimatu.isZero()) && d.Data_Status != vqdbHason && gridRow.Damaged != 1
            && !validateLocal(folder)) {
            markDamaged(row);
            DisplayDataList(rowToOutputIndex(row));
            FocusRow(row);
        }
    }
    TDataListRec &d = record();
    TDataSyosaiInfoBox *box = DataSyosaiInfoBox();
    box->setProcType(0);
    box->setDataListRec(&d);
    box->setDataPath(folder);
    box->setData_UpdateLock(d.UpdateLock);
    box->setData_ReadOnly(d.ReadOnly);
    box->setListName(d.DataListName);
    box->setFormEnabled(!(d.NetDrive == 1 && d.KyoyuLock != 1));
    box->setPrepar(true);
    const int r = box->exec();
    if (r == mrOk || r == QDialog::Accepted) {
        const int status = CheckDataStatus(folder, true, false);
        const bool allowed = AppType == vqatSA ? status == vqdsNone : (status == vqdsNone || status == vqdsExec);
        if (allowed) {
            TDataInfomationRec upd;
            upd.DataListName = box->ListName();
            upd.UpdateLock = box->Data_UpdateLock();
            upd.ReadOnly = box->Data_ReadOnly();
            TDataInfomation info(&m_dm);
            info.setAppType(AppType);
            info.UpdateDataInfomation(SystemDef.SERVERNAME, folder, &upd);
            d.DataListName = upd.DataListName;
            d.Display_DataListName = upd.DataListName;
            d.UpdateLock = upd.UpdateLock;
            d.ReadOnly = upd.ReadOnly;
            TDataSentakuListCtl::SetChildData_DisplayDataListName(&FDataList[li]);
            info.WriteIniValue(folder, DataIniSectionInfo, QStringLiteral("DATALISTNAME"), upd.DataListName, false);
            info.WriteIniValue(folder, DataIniSectionStatus, QStringLiteral("UPDATE_LOCK"), upd.UpdateLock, false);
            info.WriteIniValue(folder, DataIniSectionStatus, QStringLiteral("READ_ONLY"), upd.ReadOnly, false);
            if (d.NetDrive == 1) {
                TServerSentakuServices server(m_dm, *FDataSentakuList, AppType);
                server.UpdateSereverDataListRecord(d);
            }
        }
        if (box->StatusClear()) {
            SetDataStatus(folder, vqdsNone);
            if (FCopy && noDelim(FCopyDataPath).compare(folder, Qt::CaseInsensitive) == 0)
                endCopy();
            if (AppType != vqatSA && !branch)
                UnlockDataListRow(m_dm, FDataSentakuList->DataListTableName(), d.Rec, FDataPlaceRec, SystemDef.GROUPID, 0,
                                  true);
            d.DataLock = 0;
        }
        WriteListRow(d);
        DisplayDataList(rowToOutputIndex(row));
        FocusRow(row);
    }
    if (box->SaikotikuZumi()) {
        TDataListRec &now = record();
        now.Data_Status = vqdbOK;
        WriteListRow(now);
        DisplayDataList(rowToOutputIndex(row));
        FocusRow(row);
    }
    UpdateFunctionKeys();
}

// ------------------------------------------------------------------ cloud

void TDataSentakuBox::btnCloudShareClick()
{
    if (!IsCloudShare(false))
        return;
    const int row = FocusedRow();
    int entryRow = -1;
    TDataSentakuRec *e = rowEntry(row, &entryRow);
    if (!e)
        return;
    const int li = int(e - FDataList.data());
    const QString folder = GetLocalDataPath(row);
    struct Finally {
        TDataSentakuBox &box;
        int row;
        ~Finally()
        {
            box.FocusRow(row);
            box.m_grid->setFocus();
            box.UpdateFunctionKeys();
        }
    } finally{*this, row};

    if (AppType != vqatSA) {
        int exists = -1;
        try {
            exists = CheckDataExists(folder);
        } catch (const std::exception &) {
            exists = -1;
        }
        if (exists != 1) {
            RefreshRow(row);
            return;
        }
    }
    const TDataListRec rec = GetRowRec(row);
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
    if (rec.NetDrive == 1 && rec.KyoyuLock != 1) {
        ShowMessageBox(QStringLiteral("共有保管データはクラウドシェアの設定はおこなえません。\r"
                                      "[共有取得]ボタンを押してデータを取得してください。\r"
                                      "※[共有データの取得と保管を自動化する]にチェックがある場合は、チェックを外すと[共有取得]ボタンが有効になります。"),
                       MsgType::Information);
        return;
    }
    if (AppType == vqatSA && rec.NetDrive == 1 && !RefreshKyoyuData())
        return;
    if (!validateLocal(folder)) {
        markDamaged(row);
        DisplayDataList(rowToOutputIndex(row));
        return;
    }
    if (SeihinKbn == 0) {
        if (!IsUseMenu(m_dm, QStringLiteral("VqTusinSettei"), QStringLiteral("SyoriType=1"))) {
            ShowMessageBox(QStringLiteral("ログインしたオペレータの処理レベルでは起動が認められていません。\r"
                                          "一度、データを選択し、「拡張機能」＞「オペレータ登録」より「処理レベル設定」を開き、\r"
                                          "当該レベルの「通信設定」メニューの起動を許可してください。"),
                           MsgType::Information);
            return;
        }
        TDataInfomation info(&m_dm);
        info.setAppType(AppType);
        if (!info.IsDataPasswordAuth(int(winId()), folder) || !info.IsDataSiyouKengen(folder))
            return;
    }
    if (!g_cloud) {
        ShowMessageBox(QStringLiteral("通信設定画面を開けません。"), MsgType::Error);
        return;
    }
    auto setCloud = [&](int AOn) {
        TDataListRec &d = FDataList[li].Data;
        d.CloudShare = AOn == 1 ? vqcsUse : vqcsUnUse;
        TDataInfomation info(&m_dm);
        info.setAppType(AppType);
        if (AppType == vqatSA)
            info.WriteIniValue(folder, DataIniSectionInfo, QStringLiteral("CLOUD_SHARE"), AOn, false);
        WriteListRow(d);
        DisplayDataList(rowToOutputIndex(row));
        if (d.NetDrive == 1 && d.KyoyuLock == 1) {
            FocusRow(m_model->entryRow(li));
            if (KyoyuDataPut(1) == 1)
                SetKyoyuLock(1, FDataList[li]);
        }
    };
    for (;;) {
        int line = 0;
        bool kara = false;
        if (g_cloud->CloudSet(this, folder, line, kara) != 0)
            break;
        if (line <= 0) {
            setCloud(0);
            break;
        }
        if (SeihinKbn != 0 || !kara) {
            setCloud(1);
            break;
        }
        m_grid->setEnabled(false);
        m_bottom->setEnabled(false);
        const int sent = g_cloud->CloudSend(this, folder);
        m_grid->setEnabled(true);
        m_bottom->setEnabled(true);
        if (sent >= 1 && sent <= 9) {
            ShowMessageBox(QStringLiteral("クラウドシェア送信処理でエラーが発生しました。設定画面を開きます。"), MsgType::Error);
            continue;
        }
        setCloud(1);
        break;
    }
    RefreshRow(m_model->entryRow(li));
}

// ------------------------------------------------------------------ print

void TDataSentakuBox::PrintDataList()
{
    if (m_model->rowCount() == 0) {
        ShowMessageBox(QStringLiteral("データリストが絞り込みにより表示されていません。"), MsgType::Information);
        return;
    }
    TDefaultPrintRec rec;
    const std::optional<TDataListPrintChoice> chosen = AskDataListPrint(
        this, &m_dm, rec, QStringLiteral("データリストの印刷"), QStringLiteral("データリストを印刷します。"));
    if (!chosen)
        return;
    TPrDataList pr = DataListPrintJob(rec, 0, chosen->YousiHoukou, FDataList, FOutputDataList);
    PrintDataListOut(pr, chosen->Result == vqprPreview ? 0 : 1, this);
}
