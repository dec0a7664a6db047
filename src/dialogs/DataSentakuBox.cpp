#include "dialogs/DataSentakuBox.h"

#include "dialogs/DataListGrid.h"

#include "controls/AnimeProgressDialog.h"
#include "controls/CalloutPopup.h"
#include "database/AccessGates.h"
#include "database/DataInfomation.h"
#include "database/DataModule.h"
#include "database/SysDefSettings.h"
#include "dialogs/DataListKensakuBox.h"
#include "dialogs/DataPlaceBox.h"
#include "dialogs/DataSentakuModel.h"
#include "foundation/GlobalRecords.h"
#include "foundation/GridStyles.h"
#include "foundation/MessageSink.h"
#include "foundation/TextUtils.h"
#include "platform/os/PathMap.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

IDbUpdateGate *g_updateGate = nullptr;
TDataSentakuChecks::TServerExists g_serverExists;

const bool g_registered = RegisterDataSentakuBox();

// Damaged rows take the damaged style's colours; rows that must run the data
// update first are drawn in the blocked style's text colour, disabled.
class TDataSentakuDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void initStyleOption(QStyleOptionViewItem *AOption, const QModelIndex &AIndex) const override
    {
        QStyledItemDelegate::initStyleOption(AOption, AIndex);
        StyleDataListRow(AOption, AIndex.data(TDataSentakuModel::DamagedRole).toBool(),
                         AIndex.data(TDataSentakuModel::BlockedRole).toBool());
    }
};

QString noDelim(const QString &APath) { return winpath::ExcludeTrailingPathDelimiter(APath); }

} // namespace

IDbUpdateGate *SetDbUpdateGate(IDbUpdateGate *AGate)
{
    IDbUpdateGate *old = g_updateGate;
    g_updateGate = AGate;
    return old;
}

bool RegisterDataSentakuBox()
{
    static const bool done = RegisterSyoriClass<TDataSentakuBox>(DataSentakuProcessName);
    return done;
}

void TDataSentakuBox::setServerExistsForTests(TDataSentakuChecks::TServerExists AProc) { g_serverExists = std::move(AProc); }

TDataSentakuBox::TDataSentakuBox(QWidget *AParent) : TDataSentakuBox(*DM, AParent) {}

TDataSentakuBox::TDataSentakuBox(TDM &ADM, QWidget *AParent)
    : TBSDI(AParent, TBSDIBorder::Sizeable), m_dm(ADM)
{
    (void)g_registered;
    setObjectName(QStringLiteral("TDataSentakuBox"));
    MenuMin = MultiShow = FormSize = Zoom = false;
    HelpFile = QStringLiteral("file01.html");
    FDataPlaceRec = SystemDef.DataPlaceRec;
    FDataPlacePath = SystemDef.IBPATHDEF;
    FDataSentakuList = std::make_unique<TDataSentakuListCtl>(&m_dm);
    FDataSentakuList->setAppType(AppType);
    FDataListKensakuBox = new TDataListKensakuBox(m_dm, this);
    FDataListKensakuBox->setProcType(0);
    FDataPlaceBox = new TDataPlaceBox(m_dm, this);
    build();
    applyLayout();
    InitFlg = true;
}

TDataSentakuBox::~TDataSentakuBox()
{
    StopFocusTracking();
}

void TDataSentakuBox::build()
{
    auto button = [this](const char *text) {
        auto *b = new QPushButton(QString::fromUtf8(text), this);
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    m_btnKyoyuDown = button("共有取得");
    m_btnInfo = button("情報");
    m_btnListUpdate = button("更新");
    m_btnKyoyuUp = button("共有保管");
    m_btnSearchCancel = button("検索解除");
    m_btnSearch = button("検索");
    m_btnCloud = button("ｸﾗｳﾄﾞ");
    m_btnConvert = button("ﾃﾞｰﾀ移行");

    m_pnlDataMan = new QWidget(this);
    auto *place = new QHBoxLayout(m_pnlDataMan);
    place->setContentsMargins(0, 0, 0, 0);
    m_cmbDataMan = new QComboBox(m_pnlDataMan);
    m_cmbDataMan->setMinimumWidth(200);
    auto *placeLabel = new QLabel(QStringLiteral("データの場所:"), m_pnlDataMan);
    placeLabel->setBuddy(m_cmbDataMan);
    m_btnDataMan = new QPushButton(QStringLiteral("設定"), m_pnlDataMan);
    m_btnDataMan->setAutoDefault(false);
    place->addWidget(placeLabel);
    place->addWidget(m_cmbDataMan);
    place->addWidget(m_btnDataMan);

    m_cboxAuto = new QCheckBox(QStringLiteral("共有データの取得と保管を自動化する"), this);
    m_cboxAuto->setFocusPolicy(Qt::NoFocus);

    auto *top = new QHBoxLayout;
    top->addWidget(m_pnlDataMan);
    top->addStretch();
    for (QPushButton *b : {m_btnKyoyuDown, m_btnInfo, m_btnListUpdate, m_btnKyoyuUp, m_btnSearchCancel, m_btnSearch,
                           m_btnCloud, m_btnConvert})
        top->addWidget(b);
    auto *autoRow = new QHBoxLayout;
    autoRow->addStretch();
    autoRow->addWidget(m_cboxAuto);

    m_model = new TDataSentakuModel(this);
    m_model->setAppData(SystemDef.APPDATA);
    m_grid = NewDataListGrid(this, m_model);
    m_grid->setItemDelegate(new TDataSentakuDelegate(m_grid));
    for (int c = 0; c < dscol::Count; ++c) {
        if (c < dscol::No)
            m_grid->setColumnHidden(c, true);
        else
            m_grid->setColumnWidth(c, DataSentakuColumnWidth(c));
    }
    // Wide enough for every shown column without scrolling.
    m_grid->setMinimumSize(960, 320);
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this, &TDataSentakuBox::ColumnHeaderClick);
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { UpdateFunctionKeys(); });

    const std::array<QString, dskCount> captions = {
        QStringLiteral("ESC:ｷｬﾝｾﾙ"), QStringLiteral("F1:ヘルプ"), QStringLiteral("F2:"), QStringLiteral("F3:"),
        QStringLiteral("F4:"),       QStringLiteral("F5:"),       QStringLiteral("F6:"), QStringLiteral("F7:"),
        QStringLiteral("F8:印刷"),   QStringLiteral("F12:選択")};
    m_bottom = NewDataListBottom(this, captions, m_hintArea, m_keys, [this](int AKey) { FKeyClick(AKey); });
    HintObject = m_hintArea;

    auto *lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addLayout(autoRow);
    lay->addWidget(m_grid, 1);
    lay->addWidget(m_bottom);

    // Incremental search: a read-only edit in a callout at the grid.
    m_txtIncSerch = NewIncSearchEdit();
    m_callout = new TxCalloutPopup(this);
    m_callout->SetContent(m_txtIncSerch);
    m_incTimer = new QTimer(this);
    m_incTimer->setSingleShot(true);
    m_incTimer->setInterval(0);
    connect(m_incTimer, &QTimer::timeout, this, &TDataSentakuBox::IncSerchTimerTimer);

    connect(m_btnSearch, &QPushButton::clicked, this, &TDataSentakuBox::searchClick);
    connect(m_btnSearchCancel, &QPushButton::clicked, this, &TDataSentakuBox::searchCancelClick);
    connect(m_btnListUpdate, &QPushButton::clicked, this, &TDataSentakuBox::listUpdateButton);
    connect(m_btnDataMan, &QPushButton::clicked, this, &TDataSentakuBox::dataPlaceSettings);
    connect(m_cmbDataMan, &QComboBox::activated, this, [this] {
        m_btnSearch->setEnabled(false);
        m_btnSearchCancel->setEnabled(false);
        m_grid->setEnabled(false);
        dataPlaceChosen();
    });
    connect(qApp, &QApplication::focusChanged, this, [this] {
        if (isVisible())
            UpdateFunctionKeys();
    });
    connectShareButtons();
}

void TDataSentakuBox::applyLayout()
{
    const bool sa = AppType == vqatSA;
    setWindowTitle(AppType == vqatCS ? QStringLiteral("データ選択（サーバー）") : QStringLiteral("データ選択"));
    m_pnlDataMan->setVisible(!sa);
    m_btnKyoyuDown->setVisible(sa);
    m_btnKyoyuUp->setVisible(sa);
    m_cboxAuto->setVisible(sa);
    if (sa && SeihinKbn == 2)
        m_btnConvert->setVisible(false);
    if (sa && !IsCloudShare(false)) {
        m_btnCloud->setVisible(false);
        m_grid->setColumnHidden(dscol::Cloud, true);
        m_grid->setColumnWidth(dscol::Name, DataSentakuColumnWidth(dscol::Name) + DataSentakuColumnWidth(dscol::Cloud));
    }
    m_grid->setColumnHidden(sa ? dscol::Key : dscol::Kyoyu, true);
}

// ------------------------------------------------------------- start

void TDataSentakuBox::SetOptions(const QStringList &AOptions)
{
    TDataKensakuRec defaults;
    FDataListKensakuBox->InitRecord(&defaults);
    m_options.ProcType = FProcType;
    ParseDataSentakuOptions(AOptions, defaults, m_options);
    FProcType = m_options.ProcType;
    if (m_options.ManualFree)
        ManualFree = true;
    setWindowFlag(Qt::WindowStaysOnTopHint, DataSentakuStaysOnTop(m_options.FormStyle));
}

int TDataSentakuBox::ShowDisplay(TIShowType AShowType)
{
    if (AShowType == istShowModal)
        return RunShowDisplay(AShowType, [this] { setPrepare(true); });
    const int r = RunShowDisplay(AShowType, nullptr);
    if (r == 1 && !FPrepare)
        setPrepare(true);
    return r;
}

void TDataSentakuBox::setPrepare(bool AValue)
{
    FPrepare = AValue;
    if (!AValue)
        return;
    switch (FProcType) {
    case dsptNendoKosinCall:
        SystemDef.OneTimeDataPath.clear();
        MenuMin = false;
        m_btnCloud->setVisible(false);
        m_btnConvert->setVisible(false);
        break;
    case dsptSeisyouCall:
    case dsptConvertCall:
        m_btnCloud->setVisible(false);
        m_btnConvert->setVisible(false);
        break;
    case dsptOnlySACall:
        SystemDef.OneTimeDataPath.clear();
        MenuMin = false;
        break;
    default:
        break;
    }
    PrepareDisplay();
    FirstTimeFlg = false;
}

void TDataSentakuBox::SetHints()
{
    m_cboxAuto->setToolTip(QStringLiteral("ﾁｪｯｸを入れると取得・保管ﾎﾞﾀﾝを使わずに共有ﾃﾞｰﾀを処理できます。空白行に共有ﾃﾞｰﾀを割り当てる場合やLANから切り離してﾃﾞｰﾀ持ち出す場合はﾁｪｯｸを外してください。|"));
    m_btnKyoyuUp->setToolTip(QStringLiteral("選択した共有ﾃﾞｰﾀを他のPCで使用可能にします。保管を行うと［共有］欄にｱｲｺﾝが付きます。|"));
    m_btnKyoyuDown->setToolTip(QStringLiteral("空白行を選択してｸﾘｯｸすると［共有ﾃﾞｰﾀの選択］画面が開きます。共有ﾃﾞｰﾀ行を選択してｸﾘｯｸすると選択可能になります。（［共有］欄のｱｲｺﾝが外れます。）|"));
    m_btnSearchCancel->setToolTip(QStringLiteral("検索状態を解除します。|"));
    m_btnSearch->setToolTip(QStringLiteral("［検索条件の設定］画面を開きます。一定条件に該当するﾃﾞｰﾀを抽出表示する場合に使用します。|"));
    m_btnInfo->setToolTip(QStringLiteral("「ﾃﾞｰﾀの詳細情報」画面を開きます。入力済み仕訳件数や部門・本支店の設定状況など、選択ﾃﾞｰﾀの基本情報を表示します。|「ﾃﾞｰﾀの詳細情報」画面を開きます。入力済み仕訳件数や部門・本支店の設定状況など、選択ﾃﾞｰﾀの基本情報を表示します。\r\nﾃﾞｰﾀ選択画面におけるﾃﾞｰﾀの表示名を変更することも可能です。"));
    m_btnListUpdate->setToolTip(QStringLiteral("ﾃﾞｰﾀﾘｽﾄを更新します。［F5：ﾃﾞｰﾀ削除］や［F7：復元］などの機能を使わずに移行したﾃﾞｰﾀを再表示します。|ﾃﾞｰﾀﾘｽﾄを更新します。入力済み仕訳件数や部門・本支店の設定状況など、選択ﾃﾞｰﾀの基本情報を表示します。\r\nﾃﾞｰﾀ選択画面におけるﾃﾞｰﾀの表示名を変更することも可能です。"));
    m_cmbDataMan->setToolTip(QStringLiteral("データの場所を選択します。|データの場所をドロップダウンリストより選択します。選択された場所のデータリストが表示されます。"));
    m_btnDataMan->setToolTip(QStringLiteral("データの場所を設定します。|データの場所を設定する画面が開きます。"));
    m_gridHint = DataSentakuGridHint(AppType, FProcType, SeihinKbn);
    m_grid->setToolTip(m_gridHint);
}

void TDataSentakuBox::fillDataPlaces()
{
    m_cmbDataMan->clear();
    const QStringList names = FDataPlaceBox->GetItemList().split(QLatin1Char('\r'), Qt::SkipEmptyParts);
    m_cmbDataMan->addItems(names);
    int index = FDataPlaceBox->RecToIndex(FDataPlaceRec);
    if (index < 0 || index >= m_cmbDataMan->count())
        index = FDataPlaceBox->RecToIndex(0); // the place is gone: the first slot
    m_cmbDataMan->setCurrentIndex(std::max(index, 0));
    FDataPlaceRec = FDataPlaceBox->SelectRec(m_cmbDataMan->currentIndex());
    FDataPlacePath = FDataPlaceBox->SelectPath(m_cmbDataMan->currentIndex());
}

void TDataSentakuBox::PrepareDisplay()
{
    SetHints();
    if (AppType != vqatSA)
        fillDataPlaces();
    FDataListKensakuBox->SelectRecord(&FDataKensakuRec[0]);
    FDataKensakuRec[1] = FDataKensakuRec[0];
    TDataKensakuRec &k = FDataKensakuRec[1];
    if (k.JyokenUse != 1) {
        k.DataType = k.CodeType = k.Tanto = 0;
        k.DataCode.clear();
        k.DataName.clear();
        k.DataVer.clear();
        k.Seihin.clear();
    }
    if (m_options.OutKensaku.JyokenUse == 1) {
        const int col = k.SortCol, type = k.SortType;
        k = m_options.OutKensaku;
        k.SortCol = col;
        k.SortType = type;
        m_btnSearch->setProperty("tag", 1);
    } else {
        m_btnSearch->setProperty("tag", 0);
    }
    m_btnSearchCancel->setEnabled(k.JyokenUse == 1);
    FSortCol = k.SortCol;
    FSortType = k.SortType;
    if (LoadDataList() > 0) {
        DisplayDataList(-1);
        if (AppType == vqatSA && FProcType == dsptStartCall && FDataSentakuList->IsDataListNameMitouroku())
            RefreshRow(-1);
    } else {
        m_model->setRows({});
    }
    m_cboxAuto->blockSignals(true);
    m_cboxAuto->setChecked(SystemDef.KyoyuDataAutoCopy == 1);
    m_cboxAuto->blockSignals(false);
    FZenkaiDataPath = SystemDef.IBPATHDAT;
    FEscCloseFlg = false;
    UpdateFunctionKeys();
}

// -------------------------------------------------------------- list

int TDataSentakuBox::LoadDataList()
{
    FDataSentakuList->SetDataPlaceRec(FDataPlaceRec);
    const int col = FSortCol == 0 ? dscol::No : FSortCol;
    FDataSentakuList->Execute(0, DataSentakuSortField(col), TVqSortType(FSortType));
    FDataList = FDataSentakuList->ItemList();
    FChildList = FDataSentakuList->ItemChildList();
    FOutputDataList = FilterDataList(FDataList, FDataKensakuRec[1]);
    return int(FDataList.size());
}

TDataSentakuRow TDataSentakuBox::rowOf(const TDataListRec &AData, int AParent, int AChild, bool ABranch)
{
    TDataSentakuRow r;
    r.Data = AData;
    r.ParentIndex = AParent;
    r.ChildIndex = AChild;
    r.Branch = ABranch;
    r.Damaged = AData.Data_Status == vqdbHason ? 1 : 0;
    r.UpdateBlocked = AData.UpdateLock;
    if (AData.UpdateLock == 1 && !AData.VerText.isEmpty()) {
        const QString version = DataSentakuColumnValue(r, dscol::DataVer, QString()).toString();
        r.UpdateBlocked = g_updateGate && g_updateGate->NeedsUpdate(version) ? 1 : 0;
    }
    return r;
}

QList<TDataSentakuRow> TDataSentakuBox::entryRows(int AListIndex)
{
    QList<TDataSentakuRow> rows;
    if (AListIndex < 0 || AListIndex >= FDataList.size())
        return rows;
    TDataSentakuRec &e = FDataList[AListIndex];
    if (e.Data.GassanDataKbn > GassanMergedBranches)
        return rows;
    rows.append(rowOf(e.Data, AListIndex, 0, false));
    if (IsGassanParent(e.Data.GassanDataKbn)) {
        TDataSentakuListCtl::SetChildData_DisplayDataListName(&e);
        for (int c = 0; c < e.ChildData.size(); ++c)
            rows.append(rowOf(e.ChildData[c], AListIndex, c, true));
    }
    return rows;
}

void TDataSentakuBox::DisplayDataList(int AIndex)
{
    if (AIndex < 0) {
        QList<TDataSentakuRow> rows;
        for (const TDataSentakuRecDisp &d : FOutputDataList)
            rows.append(entryRows(d.Index));
        m_model->setRows(std::move(rows));
        m_model->setSortMark(FSortCol, FSortType);
        if (m_model->rowCount() > 0)
            FocusRow(0);
        return;
    }
    if (AIndex >= FOutputDataList.size())
        return;
    const int li = FOutputDataList[AIndex].Index;
    const int focused = FocusedRow();
    m_model->replaceEntryRows(li, entryRows(li));
    FSelRow = m_model->entryRow(li);
    if (focused >= 0 && focused < m_model->rowCount())
        FocusRow(focused);
}

int TDataSentakuBox::FocusedRow() const
{
    const QModelIndex i = m_grid->currentIndex();
    return i.isValid() ? i.row() : -1;
}

void TDataSentakuBox::FocusRow(int ARow)
{
    if (ARow < 0 || ARow >= m_model->rowCount())
        return;
    const QModelIndex i = m_model->index(ARow, dscol::No);
    m_grid->setCurrentIndex(i);
    m_grid->scrollTo(i);
}

TDataListRec TDataSentakuBox::GetRowRec(int ARow) const
{
    if (ARow < 0 || ARow >= m_model->rowCount())
        return {};
    const TDataSentakuRow &r = m_model->row(ARow);
    if (r.ParentIndex < 0 || r.ParentIndex >= FDataList.size())
        return r.Data;
    const TDataSentakuRec &e = FDataList[r.ParentIndex];
    if (!r.Branch)
        return e.Data;
    return r.ChildIndex < e.ChildData.size() ? e.ChildData[r.ChildIndex] : r.Data;
}

QString TDataSentakuBox::GetLocalDataPath(int ARow) const { return DataListRecToLocalPath(GetRowRec(ARow)); }

int TDataSentakuBox::rowToOutputIndex(int ARow) const
{
    const int li = ARow >= 0 && ARow < m_model->rowCount() ? m_model->row(ARow).ParentIndex : -1;
    for (int i = 0; i < FOutputDataList.size(); ++i)
        if (FOutputDataList[i].Index == li)
            return i;
    return 0;
}

void TDataSentakuBox::LocateLastData()
{
    if (!FZenkaiDataLocateFlg)
        return;
    FZenkaiDataPath = SystemDef.IBPATHDAT;
    int found = 0;
    for (int r = 0; r < m_model->rowCount(); ++r)
        if (!FZenkaiDataPath.isEmpty() && GetLocalDataPath(r).compare(noDelim(FZenkaiDataPath), Qt::CaseInsensitive) == 0)
            found = r;
    FocusRow(found);
    FZenkaiDataLocateFlg = true;
}

void TDataSentakuBox::showEvent(QShowEvent *e)
{
    TBSDI::showEvent(e);
    LocateLastData();
    m_grid->setFocus();
    UpdateFunctionKeys();
}

// -------------------------------------------------------------- keys

void TDataSentakuBox::UpdateFunctionKeys()
{
    TFuncKeyInput in;
    in.AppType = AppType;
    in.ProcType = FProcType;
    in.SeihinKbn = SeihinKbn;
    // The dialog's own focus child, also while another window is active.
    QWidget *focus = focusWidget();
    in.GridActive = focus == m_grid;
    in.GridHasRows = m_model->rowCount() > 0;
    in.GridEnabled = m_grid->isEnabled();
    in.BottomEnabled = m_bottom->isEnabled();
    in.Copy = FCopy;
    const int row = FocusedRow();
    in.HasEntry = row >= 0;
    if (in.HasEntry) {
        in.Entry = GetRowRec(row);
        const TDataSentakuRow &r = m_model->row(row);
        in.Damaged = r.Damaged == 1;
        if (r.Branch && r.ParentIndex < FDataList.size())
            in.ParentGassan = FDataList[r.ParentIndex].Data.GassanDataKbn;
    }
    in.CloudShareApplies = IsCloudShare(false);
    in.AutoBoxVisible = m_cboxAuto->isVisibleTo(this);
    in.KyoyuDataAutoCopy = SystemDef.KyoyuDataAutoCopy;
    in.JyokenInUse = FDataKensakuRec[1].JyokenUse == 1;
    m_keyState = DecideDataSentakuKeys(in);
    FFuncMode = m_keyState.FuncMode;
    for (int k = 0; k < dskCount; ++k)
        m_keys[std::size_t(k)]->setText(m_keyState.Captions[std::size_t(k)]);
    m_btnKyoyuDown->setEnabled(m_keyState.KyoyuDown);
    m_btnKyoyuUp->setEnabled(m_keyState.KyoyuUp);
    m_btnCloud->setEnabled(m_keyState.Cloud);
    m_btnConvert->setEnabled(m_keyState.Convert);
    m_btnSearch->setEnabled(m_keyState.Search);
    m_btnSearchCancel->setEnabled(m_keyState.SearchCancel);
    if (m_keyState.PasteHint)
        m_grid->setToolTip(QStringLiteral("貼り付け先を選択して［F2］を押します。|貼り付け先を選択して［F2］を押します。\r\nｺﾋﾟｰ処理を中断する場合は［ESC］を押します。"));
    else
        m_grid->setToolTip(m_gridHint);
    if (focus == m_grid) {
        m_hintArea->setText(DataListLongHint(m_grid->toolTip()));
    }
}

void TDataSentakuBox::FKeyClick(int AKey)
{
    if (!DataSentakuKeyActive(m_keys[std::size_t(AKey)]->text(), AKey))
        return;
    switch (AKey) {
    case dskEsc:
        EscClick();
        return;
    case dskF12:
        F12Click();
        return;
    case dskF1:
        ShowHtmlHelp();
        UpdateFunctionKeys();
        return;
    default:
        break;
    }
    const QString caption = m_keys[std::size_t(AKey)]->text();
    try {
        switch (AKey) {
        case dskF2: CopyPasteData(); break;
        case dskF3:
            if (caption == QStringLiteral("F3:新規作成"))
                NewData();
            else if (caption == QStringLiteral("F3:分散追加"))
                AddBranchData();
            else if (caption == QStringLiteral("F3:持ち出し"))
                TakeOutBringBack();
            break;
        case dskF4:
            if (caption == QStringLiteral("F4:領域追加"))
                AddArea();
            else if (caption == QStringLiteral("F4:割当解除"))
                ReleaseKyoyuData();
            break;
        case dskF5: DeleteData(true); break;
        case dskF6: BackupData(QString()); break;
        case dskF7: RestoreData(QString(), false); break;
        case dskF8: PrintDataList(); break;
        default: break;
        }
    } catch (const std::exception &ex) {
        ShowMessageBox(QString::fromUtf8(ex.what()), MsgType::Error);
    }
    m_grid->setFocus();
    UpdateFunctionKeys();
}

void TDataSentakuBox::routeKey(int AKey)
{
    const int button = FunctionKeyButton(AKey);
    if (button >= 0)
        FKeyClick(button);
}

void TDataSentakuBox::EscClick()
{
    if (!m_bottom->isEnabled())
        return;
    if (FCopy) {
        endCopy();
        return;
    }
    FEscCloseFlg = true;
    done(mrCancel);
}

bool TDataSentakuBox::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    auto *w = qobject_cast<QWidget *>(AWatched);
    if (w && w->window() == this && isVisible()) {
        if (AEvent->type() == QEvent::KeyRelease) {
            auto *k = static_cast<QKeyEvent *>(AEvent);
            if (IsFunctionKeyRelease(k)) {
                routeKey(k->key());
                return true;
            }
        } else if (AEvent->type() == QEvent::MouseButtonDblClick && w == m_grid->viewport()) {
            auto *m = static_cast<QMouseEvent *>(AEvent);
            if (m->button() == Qt::LeftButton && m_grid->indexAt(m->position().toPoint()).isValid()) {
                FocusRow(m_grid->indexAt(m->position().toPoint()).row());
                F12Click();
                return true;
            }
        } else if (AEvent->type() == QEvent::KeyPress && (w == m_grid || w == m_txtIncSerch)) {
            bool handled = false;
            gridKeyPress(static_cast<QKeyEvent *>(AEvent), handled);
            if (handled)
                return true;
        }
    }
    return TBSDI::eventFilter(AWatched, AEvent);
}

void TDataSentakuBox::gridKeyPress(QKeyEvent *e, bool &AHandled)
{
    if (m_model->rowCount() == 0)
        return;
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        AHandled = true;
        F12Click();
        return;
    }
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return;
    if (!FKensakuKey.Press(e->key(), e->text(), e->modifiers() & Qt::KeypadModifier))
        return;
    AHandled = true;
    if (FKensakuKey.Key().size() > TIncSearchKey::MaxLength || m_txtIncSerch->text() == FKensakuKey.Key())
        return; // a full key neither grows nor restarts the wait
    ShowIncSearchKey(FKensakuKey, m_txtIncSerch, m_callout, m_grid, m_incTimer);
}

void TDataSentakuBox::IncSerchTimerTimer()
{
    if (m_grid->isEnabled() && !FKensakuKey.Empty()) {
        QStringList codes;
        for (int r = 0; r < m_model->rowCount(); ++r)
            codes << m_model->row(r).Data.DataCode;
        const int row = FindCodeRow(codes, FocusedRow(), FKensakuKey.Key());
        if (row >= 0)
            FocusRow(row);
    }
    EndIncSearch(FKensakuKey, m_txtIncSerch, m_callout, m_incTimer);
    UpdateFunctionKeys();
}

// -------------------------------------------------------------- sort

void TDataSentakuBox::locateFolder(const QString &AFolderText)
{
    for (int r = 0; r < m_model->rowCount(); ++r) {
        if (DataSentakuColumnValue(m_model->row(r), dscol::Folder, SystemDef.APPDATA)
                .toString()
                .compare(AFolderText, Qt::CaseInsensitive)
            == 0) {
            FocusRow(r);
            return;
        }
    }
}

void TDataSentakuBox::ColumnHeaderClick(int ACol)
{
    if (ACol != dscol::No && ACol != dscol::Code && (ACol < dscol::Name || ACol > dscol::Version))
        return;
    const int current = FSortCol == 0 ? dscol::No : FSortCol;
    if (ACol == current && FSortType == 0)
        FSortType = 1;
    else
        FSortType = 0;
    FSortCol = ACol;
    const int row = FocusedRow();
    const QString folder =
        row >= 0 ? DataSentakuColumnValue(m_model->row(row), dscol::Folder, SystemDef.APPDATA).toString() : QString();
    LoadDataList();
    DisplayDataList(-1);
    if (!folder.isEmpty())
        locateFolder(folder);
    UpdateFunctionKeys();
}

// ------------------------------------------------------ search buttons

void TDataSentakuBox::searchCancelClick()
{
    TDataKensakuRec &k = FDataKensakuRec[1];
    k.JyokenUse = 0;
    k.DataType = k.CodeType = k.Tanto = 0;
    k.DataCode.clear();
    k.DataName.clear();
    k.DataVer.clear();
    k.Seihin.clear();
    LoadDataList();
    DisplayDataList(-1);
    m_btnSearchCancel->setEnabled(false);
    m_btnSearch->setProperty("tag", 0);
    UpdateFunctionKeys();
}

void TDataSentakuBox::searchClick()
{
    FDataListKensakuBox->setProcType(0);
    FDataListKensakuBox->setDataKensakuRec(FDataKensakuRec[0]);
    FDataListKensakuBox->setPrepar(true);
    if (FDataListKensakuBox->exec() == QDialog::Accepted) {
        FDataKensakuRec[0] = FDataListKensakuBox->DataKensakuRec();
        FDataListKensakuBox->UpdateRecord(&FDataKensakuRec[0]);
        FDataKensakuRec[1] = FDataKensakuRec[0];
        FDataKensakuRec[1].JyokenUse = 1;
        LoadDataList();
        DisplayDataList(-1);
        m_btnSearchCancel->setEnabled(true);
        m_btnSearch->setProperty("tag", 1);
    }
    UpdateFunctionKeys();
}

// ------------------------------------------------------- data places

void TDataSentakuBox::dataPlaceChosen()
{
    const int i = m_cmbDataMan->currentIndex();
    FDataPlaceRec = FDataPlaceBox->SelectRec(i);
    FDataPlacePath = FDataPlaceBox->SelectPath(i);
    m_btnSearch->setEnabled(FProcType != dsptSeisyouCall);
    m_btnSearchCancel->setEnabled(FProcType != dsptSeisyouCall && FDataKensakuRec[1].JyokenUse == 1);
    m_grid->setEnabled(true);
    LoadDataList();
    DisplayDataList(-1);
    m_grid->setFocus();
    UpdateFunctionKeys();
}

void TDataSentakuBox::dataPlaceSettings()
{
    FDataPlaceBox->setProcType(0);
    FDataPlaceBox->setPrepar(true);
    if (FDataPlaceBox->exec() != QDialog::Accepted)
        return;
    fillDataPlaces();
    dataPlaceChosen();
}

// ------------------------------------------------------------ refresh

std::unique_ptr<TDataSentakuChecks> TDataSentakuBox::checks()
{
    auto c = std::make_unique<TDataSentakuChecks>(m_dm, AppType, FProcType);
    if (g_serverExists)
        c->setServerExists(g_serverExists);
    return c;
}

void TDataSentakuBox::InfoRecToListRec(TDataListRec &ARec, const TDataInfomationRec &AInfo, bool AClear)
{
    if (AClear) {
        const QString path = ARec.DataPath;
        const int rec = ARec.Rec, net = ARec.NetDrive;
        ARec = TDataListRec();
        ARec.Rec = rec;
        ARec.NetDrive = net;
        ARec.DataPath = path;
        ARec.Group = SystemDef.GROUPID;
        ARec.Nendo = 1;
        if (net == 1) {
            ARec.DataListName = FreeAreaName;
            ARec.KyoyuLock = 1;
        }
        ARec.Display_DataListName = ARec.DataListName;
        ARec.LocalPath = DataListRecToLocalPath(ARec);
        return;
    }
    const std::uint8_t kind = ARec.GassanDataKbn == GassanBranch ? GassanBranch : AInfo.GassanDataKbn;
    FDataSentakuList->DataInfoRecToDataListRec(AInfo, ARec);
    ARec.GassanDataKbn = kind;
}

void TDataSentakuBox::WriteListRow(const TDataListRec &ARec)
{
    if (TrimZenHan(ARec.DataPath).isEmpty())
        throw EDataSentakuError(QStringLiteral("データフォルダパスが不正です。\r処理を中止します。"));
    if (ARec.GassanDataKbn == GassanBranch)
        FDataSentakuList->UpdateDataListChildRecord(ARec, 1, false);
    else
        FDataSentakuList->UpdateDataListRecord(ARec, 1, false);
}

void TDataSentakuBox::RebuildBranchRows(int AListIndex)
{
    TDataSentakuRec &e = FDataList[AListIndex];
    if (e.Data.NetDrive == 1 && e.Data.KyoyuLock != 1)
        return;
    for (const TDataListRec &c : e.ChildData)
        if (c.Data_Status == vqdbHason)
            return;
    for (const TDataListRec &c : e.ChildData)
        FDataSentakuList->DeleteDataListChildRecord(c, true);
    e.ChildData.clear();
    e.ChildDataCnt = 0;
    if (!IsGassanParent(e.Data.GassanDataKbn))
        return;
    const QString local = DataListRecToLocalPath(e.Data);
    QStringList dirs = QDir(PathMap::toLocal(local)).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    TDataInfomation info(&m_dm);
    info.setAppType(AppType);
    for (int i = 0; i < dirs.size(); ++i) {
        const QString folder = local + QLatin1Char('\\') + dirs[i];
        if (!QFileInfo(PathMap::toLocal(DataSentakuDbFile(folder))).isFile())
            continue;
        TDataListRec b;
        FDataSentakuList->InitDataListRecord(b, winpath::ExtractFileDir(e.Data.DataPath).isEmpty()
                                                    ? folder
                                                    : noDelim(e.Data.DataPath) + QLatin1Char('\\') + dirs[i]);
        b.Rec = e.Data.Rec;
        b.RowNo = i + 1;
        b.NetDrive = e.Data.NetDrive;
        b.KyoyuLock = e.Data.KyoyuLock;
        b.GassanDataKbn = GassanBranch;
        TDataInfomationRec rec;
        if (info.GetDataInfoRec(folder, rec) == 1) {
            FDataSentakuList->DataInfoRecToDataListRec(rec, b);
            info.WriteIniFileKeepShare(folder, rec);
        } else {
            TDataInfomationRec fromIni;
            info.ReadIniFile(folder, fromIni);
            FDataSentakuList->DataInfoRecToDataListRec(fromIni, b);
            if (fromIni.DataListName.isEmpty()) {
                b.DataListName = QStringLiteral("破損データ");
                b.Display_DataListName = b.DataListName;
                b.Shougou = e.Data.Shougou;
                b.Nendo = e.Data.Nendo;
                b.Kishu = e.Data.Kishu;
                b.Kimatu = e.Data.Kimatu;
                b.Kikan = e.Data.Kikan;
                b.DataKbn = e.Data.DataKbn;
                b.CodeKbn = e.Data.CodeKbn;
                b.Tanto = e.Data.Tanto;
                b.VerMajor = e.Data.VerMajor;
                b.VerMinor = e.Data.VerMinor;
                b.VerRevision = e.Data.VerRevision;
                b.VerText = e.Data.VerText;
            }
            b.Data_Status = vqdbHason;
        }
        b.GassanDataKbn = GassanBranch;
        FDataSentakuList->UpdateDataListChildRecord(b, 1, false);
        e.ChildData.append(b);
    }
    e.ChildDataCnt = int(e.ChildData.size());
}

void TDataSentakuBox::refreshOne(int ARow)
{
    if (ARow < 0 || ARow >= m_model->rowCount())
        return;
    const TDataSentakuRow row = m_model->row(ARow);
    if (row.Damaged == 1) {
        m_model->setDamaged(ARow, 1);
        return;
    }
    const int li = row.ParentIndex;
    if (li < 0 || li >= FDataList.size())
        return;
    TDataSentakuRec &e = FDataList[li];
    TDataListRec &d = row.Branch ? e.ChildData[row.ChildIndex] : e.Data;
    const QString local = DataListRecToLocalPath(d);
    const QString db = DataSentakuDbFile(local);
    FSelRow = m_model->entryRow(li);
    FSelOutIndex = rowToOutputIndex(ARow);
    TDataInfomation info(&m_dm);
    info.setAppType(AppType);
    if (AppType != vqatSA) {
        const bool exists = g_serverExists ? g_serverExists(db)
                                           : m_dm.ServerFileOperation(QStringLiteral("FExist"), db, QString());
        if (exists) {
            TDataInfomationRec rec;
            // A row another operator holds keeps its name and the lock: the
            // lock record carries no information of the data set.
            if (info.ReadIniFile(local, rec) == 0 && rec.Status == vqdsLock) {
                DisplayDataList(FSelOutIndex);
                return;
            }
            InfoRecToListRec(d, rec, false);
            WriteListRow(d);
        } else if (!d.DataListName.isEmpty()) {
            InfoRecToListRec(d, TDataInfomationRec(), true);
            WriteListRow(d);
        }
    } else if (QFileInfo(PathMap::toLocal(db)).isFile()) {
        TDataInfomationRec rec;
        info.ReadIniFile(local, rec);
        TDataInfomationRec fromDb = rec;
        if (info.GetDataInfoRec(local, fromDb) == 1) {
            info.WriteIniValue(local, DataIniSectionStatus, QStringLiteral("UPDATE_LOCK"), fromDb.UpdateLock, false);
            info.WriteIniValue(local, DataIniSectionStatus, QStringLiteral("READ_ONLY"), fromDb.ReadOnly, false);
            info.WriteIniFile(local, DataIniSectionInfo, fromDb);
            InfoRecToListRec(d, fromDb, false);
            WriteListRow(d);
            if (!row.Branch)
                RebuildBranchRows(li);
        } else if (SystemDef.DataHasonFlg == 1) {
            d.Data_Status = vqdbHason;
        }
    } else {
        if (d.NetDrive == 0)
            QFile::remove(PathMap::toLocal(winpath::IncludeTrailingPathDelimiter(local) + QStringLiteral("tvacc2.ini")));
        if (!d.DataListName.isEmpty()) {
            if (!row.Branch) {
                InfoRecToListRec(d, TDataInfomationRec(), true);
                e.ChildData.clear();
                e.ChildDataCnt = 0;
                WriteListRow(d);
            } else {
                FDataSentakuList->DeleteDataListChildRecord(d, true);
                TDataSentakuListCtl::DeleteChildData(&e, row.ChildIndex);
            }
        }
    }
    if (d.NetDrive == 1 && d.KyoyuLock == 1) {
        try {
            TDataListRec copy = d;
            FDataSentakuList->UpdateServerDataListRecord(copy, 1, true);
        } catch (...) {
        }
    }
    DisplayDataList(FSelOutIndex);
}

void TDataSentakuBox::RefreshRow(int ARow)
{
    if (ARow >= 0) {
        refreshOne(ARow);
        return;
    }
    if (AppType != vqatSA) {
        try {
            FDataSentakuList->RestoreDataRecNo();
            LoadDataList();
            DisplayDataList(-1);
        } catch (const std::exception &ex) {
            ShowMessageBox(QStringLiteral("データリストの更新に失敗しました。\r") + QString::fromUtf8(ex.what()), MsgType::Error);
        }
    }
    for (int r = 0; r < m_model->rowCount(); ++r) {
        try {
            refreshOne(r);
        } catch (const std::exception &ex) {
            ShowMessageBox(QStringLiteral("データリストの更新に失敗しました。\r") + QString::fromUtf8(ex.what()), MsgType::Error);
        }
    }
}

void TDataSentakuBox::listUpdateButton()
{
    if (!m_grid->isEnabled()) {
        ShowMessageBox(QStringLiteral("データリストが応答状態ではないので処理は行えません。"), MsgType::Information);
        return;
    }
    if (ShowMessageBox(QStringLiteral("データリストの更新を行います。\rよろしいですか？"), MsgType::Confirmation,
                       MsgButtons::YesNo)
        != mrYes)
        return;
    ListUpdateClick();
}

void TDataSentakuBox::ListUpdateClick()
{
    TxAnimeProgressDialog progress(this);
    progress.SetCaption(QStringLiteral("更新中"));
    progress.SetInfoLabel(QStringLiteral("データリストの更新中…"));
    progress.SetCancelBtnShow(true);
    int row = 0;
    bool first = true;
    // One row per turn of the progress window's loop, so Cancel is seen.
    std::function<void()> step = [&] {
        try {
            if (first) {
                first = false;
                if (AppType != vqatSA) {
                    FDataSentakuList->RestoreDataRecNo();
                    LoadDataList();
                    DisplayDataList(-1);
                }
            }
            if (progress.Cancel() || row >= m_model->rowCount()) {
                progress.Finish();
                return;
            }
            if (row % 5 == 0)
                progress.SetProgressText(QStringLiteral("データリスト（%1行目）の更新中…").arg(row + 1));
            refreshOne(row);
        } catch (const std::exception &ex) {
            ShowMessageBox(QStringLiteral("データリストの更新に失敗しました。\r") + QString::fromUtf8(ex.what()), MsgType::Error);
        }
        ++row;
        QTimer::singleShot(0, progress.Form(), step);
    };
    try {
        progress.ExecuteUntilFinished(this, step);
    } catch (const std::exception &ex) {
        ShowMessageBox(QStringLiteral("データリストの更新に失敗しました。\r") + QString::fromUtf8(ex.what()), MsgType::Error);
    }
    progress.Hide();
    raise();
    activateWindow();
    UpdateFunctionKeys();
}

// ------------------------------------------------------------ choice

int TDataSentakuBox::CheckDataStatus(const QString &APath, bool ANeedData, bool AShowMessage)
{
    return checks()->CheckDataStatus(APath, ANeedData, AShowMessage);
}

int TDataSentakuBox::CheckDataExists(const QString &APath) { return checks()->CheckDataExists(APath); }

void TDataSentakuBox::F12Click()
{
    setResult(mrNone);
    SystemDef.DataHasonFlg = 0;
    const int row = FocusedRow();
    if (!DataSentakuKeyActive(m_keys[dskF12]->text(), dskF12) || row < 0)
        return;
    const TDataListRec rec = GetRowRec(row);
    const bool branch = m_model->row(row).Branch;
    FDataPath = GetLocalDataPath(row);
    FKyoyuDataPath = noDelim(rec.DataPath);
    auto refuse = [&] {
        FDataPath.clear();
        FKyoyuDataPath.clear();
    };
    auto accept = [&] {
        SystemDef.IBPATHDAT = FDataPath;
        SystemDef.IBPATHDAT_Kyoyu = FKyoyuDataPath;
        done(mrOk);
    };
    auto check = [&] {
        try {
            return CheckDataExists(FDataPath);
        } catch (const std::exception &ex) {
            ShowMessageBox(QString::fromUtf8(ex.what()), MsgType::Error);
            return m_dm.ValidateFbDataBase(SystemDef.SERVERNAME, FDataPath, 1, 1) == 1 ? -1 : -3;
        }
    };
    auto refreshRefused = [&](int r) {
        refuse();
        RefreshRow(row);
        if (branch)
            FocusRow(row);
        if (r == -3) {
            const int now = FocusedRow() >= 0 ? FocusedRow() : row;
            m_model->setDamaged(now, 1);
            UpdateFunctionKeys();
        }
    };

    if (FProcType == dsptNendoKosinCall || FProcType == dsptConvertCall) {
        if (FDataPath.compare(noDelim(SystemDef.IBPATHDAT), Qt::CaseInsensitive) == 0) {
            ShowMessageBox(QStringLiteral("このデータは現在選択中のデータです。\r他の場所を選んで下さい。"), MsgType::Information);
            refuse();
            return;
        }
        const int r = check();
        if (r == 1) {
            ShowMessageBox(QStringLiteral("選択したパスには既にデータが存在します。\r他の場所を選んで下さい。"), MsgType::Information);
            refuse();
            return;
        }
        if (r < 0) {
            refreshRefused(r);
            return;
        }
        if (FProcType == dsptNendoKosinCall && AppType == vqatSA
            && SystemDef.IBPATHDAT.compare(SystemDef.IBPATHDAT_Kyoyu, Qt::CaseInsensitive) != 0
            && FDataPath.compare(FKyoyuDataPath, Qt::CaseInsensitive) == 0) {
            if (ShowMessageBox(QStringLiteral("更新前データは共有データ領域で管理されています。\r今回指定した保存先では他のオペレータとデータが共有できません。\r共有の必要がなければこのメッセージを[OK]してください。\r共有する必要がある場合は[キャンセル]し、データ選択画面右上の「共有取得」ボタン\rより、共有データ領域をお選びください。"),
                               MsgType::Confirmation, MsgButtons::OkCancel)
                != mrOk)
                return;
        }
        SystemDef.OneTimeDataPath = QStringLiteral("PATH1=%1").arg(FDataPath) + QStringLiteral("\r")
                                    + QStringLiteral("PATH2=%1").arg(FKyoyuDataPath);
        done(mrOk);
        return;
    }

    if (DataSentakuKyoyuState(rec) == 1 && SystemDef.KyoyuDataAutoCopy == 0) {
        ShowMessageBox(QStringLiteral("このデータは共有サーバーに保管されています。\r共有取得を実行してから選択して下さい。"),
                       MsgType::Information);
        return;
    }
    const int r = check();
    if (r == 1) {
        if ((FProcType == dsptStartCall || FProcType == dsptMainCall) && m_model->row(row).UpdateBlocked == 1) {
            ShowMessageBox(QStringLiteral("このデータは「データの更新」処理を行うことが禁止されています。\r"
                                          "データの詳細情報で「データの更新」の禁止を解除するか、以前のプログラムをご使用下さい。"),
                           MsgType::Warning);
            return;
        }
        if (FProcType == dsptOnlySACall && rec.CloudShare == vqcsUse && IsCloudShare(false)) {
            ShowMessageBox(QStringLiteral("クラウドシェアデータのため選択できません。他の場所を選んで下さい。"), MsgType::Information);
            refuse();
            return;
        }
        accept();
        return;
    }
    if (r == 0) {
        if (FProcType == dsptOnlySACall) {
            if (m_options.OnlySA_Syori == 0) {
                ShowMessageBox(QStringLiteral("この場所にはデータがありません。他の場所を選んで下さい。"), MsgType::Information);
                refuse();
                return;
            }
            accept();
            return;
        }
        // Making a new data set is an operation of its own; without it the
        // empty folder cannot be chosen.
        ShowMessageBox(QStringLiteral("選択したパスにはデータが存在しません。\r新規にデータを作成しますか？"),
                       MsgType::Confirmation, MsgButtons::YesNo);
        refuse();
        return;
    }
    refreshRefused(r);
}

// ------------------------------------------------------------- close

bool TDataSentakuBox::FormCloseQuery(int &AResult)
{
    if (AResult == mrOk)
        return true;
    if (FProcType == dsptMainCall && AResult == mrCancel && !FEscCloseFlg) {
        if (ShowMessageBox(SystemDef.AppName + QStringLiteral("を終了します。よろしいですか？"), MsgType::Confirmation,
                           MsgButtons::OkCancel)
            != mrOk) {
            FEscCloseFlg = false;
            return false;
        }
        AResult = 3; // mrAbort
        return true;
    }
    if (FProcType == dsptMainCall || FProcType == dsptSeisyouCall) {
        FDataPath = noDelim(FZenkaiDataPath);
        FKyoyuDataPath.clear();
        int r = -2;
        if (!TrimZenHan(FDataPath).isEmpty()) {
            // A folder whose database is gone counts as deleted, before its
            // status is looked at.
            const QString db = DataSentakuDbFile(FDataPath);
            const bool exists = AppType == vqatSA ? QFileInfo(PathMap::toLocal(db)).isFile()
                                                  : (g_serverExists ? g_serverExists(db)
                                                                    : m_dm.ServerFileOperation(QStringLiteral("FExist"), db, QString()));
            try {
                r = exists ? CheckDataExists(FDataPath) : 0;
            } catch (const std::exception &) {
                r = -1;
            }
        }
        if (r == 1) {
            SystemDef.IBPATHDAT = FDataPath;
            SystemDef.IBPATHDAT_Kyoyu.clear();
        } else {
            if (r == 0)
                ShowMessageBox(QStringLiteral("前回選択したデータが削除されています。"), MsgType::Information);
            FDataPath.clear();
            if (FProcType == dsptMainCall) {
                FEscCloseFlg = false;
                return false;
            }
        }
        return true;
    }
    if (FProcType == dsptNendoKosinCall && !m_dm.IBDatabaseDAT.isConnected())
        m_dm.fnAccDatConnected(SystemDef.SERVERNAME, SystemDef.IBPATHDAT);
    return true;
}

void TDataSentakuBox::FormClose()
{
    if (FCopy)
        SetDataStatus(FCopyDataPath, 1);
    FCopy = false;
    FDataKensakuRec[0].SortCol = FSortCol == 0 ? dscol::No : FSortCol;
    FDataKensakuRec[0].SortType = FSortType;
    try {
        FDataListKensakuBox->UpdateRecordSortField(&FDataKensakuRec[0]);
    } catch (const std::exception &) {
        // The order is a convenience; failing to keep it does not stop the close.
    }
    if (FProcType == dsptOnlySACall)
        return;
    SystemDef.DataPlaceRec = AppType != vqatSA ? FDataPlaceRec : 0;
    if (FProcType == dsptNendoKosinCall)
        return;
    try {
        fnPutSysdef(m_dm);
    } catch (const std::exception &) {
    }
}

void TDataSentakuBox::done(int r)
{
    int result = r == QDialog::Rejected ? int(mrCancel) : r;
    if (!FormCloseQuery(result)) {
        FEscCloseFlg = false;
        return;
    }
    m_incTimer->stop();
    m_callout->ClosePopup();
    FormClose();
    TBSDI::done(result);
}
