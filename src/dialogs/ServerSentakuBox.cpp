/*
 * Lets the user pick a shared data area on a network drive, and also copy, paste, add, delete,
 * search, sort and print the areas. A read fills three lists together, DisplayDataList turns them
 * into grid rows, and a row leads back to its record through its parent and child index. Work on
 * the list follows one pattern: change the stored list, read it again, rebuild the grid, then set
 * the focus. UpdateFunctionKeys derives the key captions from the focused row, and those captions
 * in turn decide which keys act. The dialog is created once and reused, so setPrepare must run
 * before it is shown again.
 */
#include "dialogs/ServerSentakuBox.h"

#include "dialogs/DataListGrid.h"

#include "controls/AnimeProgressDialog.h"
#include "controls/CalloutPopup.h"
#include "controls/InputDlg.h"
#include "controls/WorkRunner.h"
#include "database/AccessGates.h"
#include "database/DataInfomation.h"
#include "database/DataModule.h"
#include "datasets/DataSentakuShareServices.h"
#include "datasets/CloudShareService.h"
#include "datasets/DataSetMaintenance.h"
#include "datasets/PrDataList.h"
#include "datasets/ServerAreaList.h"
#include "datasets/ServerAreaPaste.h"
#include "dialogs/DataListKensakuBox.h"
#include "dialogs/DataSentakuPrintDlg.h"
#include "dialogs/DataSyosaiInfoBox.h"
#include "dialogs/PrDataListPrinter.h"
#include "foundation/AppInfo.h"
#include "foundation/DateFormat.h"
#include "foundation/FileReplace.h"
#include "foundation/GlobalRecords.h"
#include "foundation/GridStyles.h"
#include "foundation/MessageSink.h"
#include "foundation/ShellFileOps.h"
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
#include <QPushButton>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QString shareDir() { return AppInfo.ShareDir.isEmpty() ? QStringLiteral("zovizavidiv2") : AppInfo.ShareDir; }
QString serverNoDelim(const QString &APath) { return winpath::ExcludeTrailingPathDelimiter(APath); }
bool folderExists(const QString &AFolder)
{
    // The blank test comes first, so a name made of half-width or full-width blanks counts as no
    // folder and is not mapped to a local path.
    return !TrimZenHan(AFolder).isEmpty() && QFileInfo(PathMap::toLocal(AFolder)).isDir();
}


// Damaged rows take the damaged style's colours, update-locked rows the
// prohibited style's text colour, drawn disabled; a branch's "No" stays empty.
class TServerSentakuDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void initStyleOption(QStyleOptionViewItem *AOption, const QModelIndex &AIndex) const override
    {
        // The base class fills the option from the model first; the row colours and the emptied
        // text would be overwritten if this call came later.
        QStyledItemDelegate::initStyleOption(AOption, AIndex);
        const QAbstractItemModel *m = AIndex.model();
        // Both flags are read from their own columns of the same row, whatever column is being
        // painted, so the whole row gets one look.
        const bool damaged = m->index(AIndex.row(), dscol::DataStatus).data(Qt::EditRole).toInt() == 1;
        const bool locked = m->index(AIndex.row(), dscol::UpdateLock).data(Qt::EditRole).toInt() == 1;
        StyleDataListRow(AOption, damaged, locked);
        if (AIndex.column() == dscol::No && AOption->text == QStringLiteral("0"))
            AOption->text.clear();
    }
};

// Holds the chooser created by InstallServerSentakuChooser and owns it. It stays null when another
// chooser was registered before, so that one is not deleted here.
IKyoyuAreaChooser *g_installedChooser = nullptr;
// Null means the real printing; a set function receives the finished print job and the mode
// instead.
TServerSentakuBox::TPrintOutProc g_printOut;
TServerSentakuBox::TPasteSetup g_pasteSetup;

} // namespace

// =================================================================== model

TServerSentakuModel::TServerSentakuModel(QObject *AParent) : QAbstractTableModel(AParent) {}

// The reset makes the view drop its current cell and selection. DisplayDataList therefore sets the
// focus again after calling this.
void TServerSentakuModel::setRows(QList<TServerSentakuRow> ARows)
{
    beginResetModel();
    m_rows = std::move(ARows);
    endResetModel();
}

void TServerSentakuModel::setSortMark(int ACol, int ASortType)
{
    m_sortCol = ACol;
    m_sortType = ASortType;
    // The whole header is announced as changed, because the mark disappears from one column and
    // appears in another.
    emit headerDataChanged(Qt::Horizontal, 0, dscol::Count - 1);
}

// A table has no child rows, so a valid parent gives 0 here and in columnCount.
int TServerSentakuModel::rowCount(const QModelIndex &AParent) const { return AParent.isValid() ? 0 : int(m_rows.size()); }
int TServerSentakuModel::columnCount(const QModelIndex &AParent) const { return AParent.isValid() ? 0 : dscol::Count; }

QVariant TServerSentakuModel::data(const QModelIndex &AIndex, int ARole) const
{
    if (!AIndex.isValid() || AIndex.row() >= m_rows.size())
        return {};
    const TServerSentakuRow &r = m_rows.at(AIndex.row());
    const int c = AIndex.column();
    switch (ARole) {
    case Qt::DisplayRole:
        // Display and edit roles differ for these two columns: the display role gives a mark or a
        // word, the edit role gives the value behind it. Code that compares values, such as the
        // delegate, asks with the edit role.
        if (c == dscol::Cloud)
            return r.Data.CloudShare == vqcsUse ? QStringLiteral("●") : QString();
        if (c == dscol::Kyoyu)
            return r.InUse == 1 ? QStringLiteral("使用中") : QString();
        return ServerSentakuColumnValue(r, c);
    case Qt::EditRole:
        return ServerSentakuColumnValue(r, c);
    case Qt::TextAlignmentRole:
        if (c == dscol::No)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (c == dscol::Cloud || c == dscol::Kyoyu)
            return int(Qt::AlignCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant TServerSentakuModel::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const
{
    if (AOrientation != Qt::Horizontal || ARole != Qt::DisplayRole)
        return QAbstractTableModel::headerData(ASection, AOrientation, ARole);
    QString caption = ServerSentakuColumnCaption(ASection);
    // The arrow is added when the caption is asked for and is not stored. With descending order
    // the caption ends in ▼, with another sort type in ▲.
    if (ASection == m_sortCol)
        caption += m_sortType == vqstDesc ? QStringLiteral("▼") : QStringLiteral("▲");
    return caption;
}

// ================================================================== dialog

TServerSentakuBox::TServerSentakuBox(TDM &ADM, QWidget *AParent) : TBSDI(AParent, TBSDIBorder::Dialog), m_dm(ADM)
{
    setObjectName(QStringLiteral("TServerSentakuBox"));
    MenuMin = MultiShow = FormSize = Zoom = false;
    // Created once by its caller and only hidden on close.
    ManualFree = true;
    HelpFile = QStringLiteral("kyoyudata.html");
    setWindowTitle(QStringLiteral("共有データの選択"));
    // The list control is made before the services, since they are given a reference to it.
    FDataSentakuList = std::make_unique<TDataSentakuListCtl>(&m_dm);
    FDataSentakuList->setAppType(AppType);
    FDataSentakuList->setDataListMode(vqdlKyoyuList);
    m_services = std::make_unique<TServerSentakuServices>(m_dm, *FDataSentakuList, AppType);
    FDataInfomation = std::make_unique<TDataInfomation>(&m_dm);
    FDataInfomation->setAppType(AppType);
    FDataInfomationRec = std::make_unique<TDataInfomationRec>();
    FDataListKensakuBox = new TDataListKensakuBox(m_dm, this);
    FDataListKensakuBox->setProcType(1);
    FDataSyosaiInfoBox = new TDataSyosaiInfoBox(m_dm, this);
    build();
    InitFlg = true;
}

TServerSentakuBox::~TServerSentakuBox() { StopFocusTracking(); }

void TServerSentakuBox::build()
{
    // Tab reaches the controls over the list; a click leaves the focus where it is.
    auto button = [this](const QString &text, QWidget *parent) {
        auto *b = new QPushButton(text, parent);
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::TabFocus);
        return b;
    };
    m_top = new QWidget(this);
    auto *top = new QHBoxLayout(m_top);
    top->setContentsMargins(0, 0, 0, 0);
    m_cmbDrive = new QComboBox(m_top);
    m_cmbDrive->setObjectName(QStringLiteral("cmbDrive"));
    m_cmbDrive->setFixedWidth(300);
    m_cmbDrive->setMaxVisibleItems(10);
    auto *driveLabel = new QLabel(QStringLiteral("共有ドライブ:"), m_top);
    driveLabel->setBuddy(m_cmbDrive);
    m_cboxDataListUpdate = new QCheckBox(QStringLiteral("データリストを自動更新する"), m_top);
    m_cboxDataListUpdate->setFocusPolicy(Qt::TabFocus);
    m_btnMount = button(QStringLiteral("共有割当"), m_top);
    m_btnSearchCancel = button(QStringLiteral("検索解除"), m_top);
    m_btnSearchCancel->setEnabled(false);
    m_btnSearch = button(QStringLiteral("検索"), m_top);
    m_btnDataInfo = button(QStringLiteral("情報"), m_top);
    m_btnListUpdate = button(QStringLiteral("更新"), m_top);
    top->addWidget(driveLabel);
    top->addWidget(m_cmbDrive);
    top->addWidget(m_cboxDataListUpdate);
    top->addStretch();
    for (QPushButton *b : {m_btnMount, m_btnSearchCancel, m_btnSearch, m_btnDataInfo, m_btnListUpdate})
        top->addWidget(b);

    m_model = new TServerSentakuModel(this);
    m_grid = NewDataListGrid(this, m_model);
    m_grid->setItemDelegate(new TServerSentakuDelegate(m_grid));
    // Hiding a column concerns the view alone. The model still answers for it, which the delegate
    // needs when it reads the status and lock of a row.
    for (int c = 0; c < dscol::Count; ++c) {
        if (c < dscol::No || c == dscol::Key)
            m_grid->setColumnHidden(c, true);
        else
            m_grid->setColumnWidth(c, ServerSentakuColumnWidth(c));
    }
    // Without cloud sharing the name column takes over the width of the hidden cloud column, so
    // the total stays the same: widths of 200 and 40 would give a name column of 240.
    if (!IsCloudShare(false)) {
        m_grid->setColumnHidden(dscol::Cloud, true);
        m_grid->setColumnWidth(dscol::Name, ServerSentakuColumnWidth(dscol::Name) + ServerSentakuColumnWidth(dscol::Cloud));
    }
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this, &TServerSentakuBox::ColumnHeaderClick);

    // A default key input gives the captions at the start. The call also fills the hint area and
    // the key buttons, which UpdateFunctionKeys uses later, so it must run before that method is
    // called.
    m_bottom = NewDataListBottom(this, DecideServerSentakuKeys({}).Captions, m_hintArea, m_keys,
                                 [this](int AKey) { FKeyClick(AKey); });
    HintObject = m_hintArea;

    auto *lay = new QVBoxLayout(this);
    lay->addWidget(m_top);
    lay->addWidget(m_grid, 1);
    lay->addWidget(m_bottom);
    resize(992, 566);

    // Incremental search: a read-only edit in a callout at the grid.
    m_txtIncSerch = NewIncSearchEdit();
    m_callout = new TxCalloutPopup(this);
    m_callout->SetContent(m_txtIncSerch);
    m_incTimer = new QTimer(this);
    m_incTimer->setSingleShot(true);
    m_incTimer->setInterval(0);
    connect(m_incTimer, &QTimer::timeout, this, &TServerSentakuBox::IncSerchTimerTimer);

    connect(m_cmbDrive, &QComboBox::currentIndexChanged, this, GuardedSlot(this, &TServerSentakuBox::cmbDriveChange));
    connect(m_btnSearch, &QPushButton::clicked, this, GuardedSlot(this, &TServerSentakuBox::searchClick));
    connect(m_btnSearchCancel, &QPushButton::clicked, this, GuardedSlot(this, &TServerSentakuBox::SearchCancel));
    connect(m_btnListUpdate, &QPushButton::clicked, this, GuardedSlot(this, &TServerSentakuBox::listUpdateButton));
    connect(m_btnMount, &QPushButton::clicked, this, GuardedSlot(this, &TServerSentakuBox::btnMountClick));
    connect(m_btnDataInfo, &QPushButton::clicked, this, GuardedSlot(this, &TServerSentakuBox::btnDataInfoClick));
    // Uses clicked and not toggled: setChecked in PrepareDisplay does not emit clicked, so showing
    // the stored setting does not write it back.
    connect(m_cboxDataListUpdate, &QCheckBox::clicked, this,
            [this](bool AChecked) { SystemDef.KyoyuListKousin = AChecked ? 1 : 0; });
    // The selection model belongs to the model set in the grid. If the grid were given another
    // model, this connection would have to be made again.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { UpdateFunctionKeys(); });
    // The signal comes for the whole application, and the dialog lives on hidden after closing, so
    // a hidden dialog ignores it.
    connect(qApp, &QApplication::focusChanged, this, [this] {
        if (isVisible())
            UpdateFunctionKeys();
    });
}

// ------------------------------------------------------------- start

void TServerSentakuBox::setPrepare(bool AValue)
{
    // True builds the list for a new showing; false stores the flag without touching the list.
    FPrepare = AValue;
    if (AValue)
        PrepareDisplay();
    FirstTimeFlg = false;
}

void TServerSentakuBox::SetHints()
{
    QString drive = QStringLiteral(
        "ﾘｽﾄからﾃﾞｰﾀを管理しているﾄﾞﾗｲﾌﾞを選択します。|ﾘｽﾄからﾃﾞｰﾀを管理しているﾄﾞﾗｲﾌﾞを選択します。\r\n"
        "ﾏｲｺﾝﾋﾟｭｰﾀに表示されるﾄﾞﾗｲﾌﾞの中からﾄﾞﾗｲﾌﾞ直下に“zovizavidiv2”ﾌｫﾙﾀﾞのあるﾄﾞﾗｲﾌﾞのみを表示しています。");
    // For these two flag values the folder name inside the hint is replaced by the one really
    // searched, so that hint and drive list agree.
    if (MervaDataFlg == 1 || MervaDataFlg == 2)
        drive.replace(QStringLiteral("zovizavidiv2"), shareDir());
    m_cmbDrive->setToolTip(drive);
    m_btnMount->setToolTip(QStringLiteral("ネットワーク上の共有フォルダをドライブに割り当てます。|"));
    m_btnSearchCancel->setToolTip(QStringLiteral("検索状態を解除します。|"));
    m_btnSearch->setToolTip(
        QStringLiteral("［検索条件の設定］画面を開きます。一定条件に該当するﾃﾞｰﾀを抽出表示する場合に使用します。|"));
    m_btnDataInfo->setToolTip(QStringLiteral(
        "「ﾃﾞｰﾀの詳細情報」画面を開きます。選択ﾃﾞｰﾀの基本情報を表示します。ﾃﾞｰﾀの表示名を変更できます。|"));
    m_btnListUpdate->setToolTip(
        QStringLiteral("ﾃﾞｰﾀﾘｽﾄを更新します。ﾌﾟﾛｸﾞﾗﾑの機能を使わずに移行したﾃﾞｰﾀを表示できます。|"));
    m_gridHint = ServerSentakuSelectHint();
    m_grid->setToolTip(m_gridHint);
}

// Brings a reused dialog back to its start: the results of the last choice and the copy state go
// first, then the conditions are loaded, because the list read further down depends on them. The
// drive list follows, since it settles which folder is read.
void TServerSentakuBox::PrepareDisplay()
{
    SetHints();
    FDataPath.clear();
    FDataName.clear();
    FCopyDataPath.clear();
    FKyoyuDataPath.clear();
    FCopy = false;
    loadConditions();
    MakeDriveList();
    m_cboxDataListUpdate->setChecked(SystemDef.KyoyuListKousin != 0);
    // With no drive there is nothing to read. The lists and the grid are emptied by hand, or the
    // rows of an earlier showing would remain.
    if (FDrive.isEmpty()) {
        FDataList.clear();
        FChildList.clear();
        FOutputDataList.clear();
        m_model->setRows({});
        UpdateFunctionKeys();
        return;
    }
    // The stored list is shown first because it needs no folder scan. The scan follows when
    // automatic update is on, or when the stored list gave no rows.
    LoadDataList(vqrmDataBase);
    DisplayDataList(-1);
    if (SystemDef.KyoyuListKousin == 1 || m_model->rowCount() == 0)
        RefreshDataList();
    UpdateFunctionKeys();
}

void TServerSentakuBox::loadConditions()
{
    FDataListKensakuBox->setProcType(1);
    // Two records are kept: index 0 holds the conditions as stored and as offered in the search
    // dialog, index 1 those applied to the list. With JyokenUse at 0 just the second is cleared,
    // so the stored conditions are still there to be offered.
    FDataListKensakuBox->SelectRecord(&FDataKensakuRec[0]);
    FDataKensakuRec[1] = FDataKensakuRec[0];
    if (FDataKensakuRec[1].JyokenUse == 0)
        ClearServerKensaku(FDataKensakuRec[1]);
    m_btnSearchCancel->setEnabled(FDataKensakuRec[1].JyokenUse == 1);
    // The dialog's own order applies; a stored order is only written back.
    FDataKensakuRec[1].SortCol = FSortCol;
    FDataKensakuRec[1].SortType = FSortType;
}

void TServerSentakuBox::MakeDriveList()
{
    // Filling the combo box changes its index. Without the blocker cmbDriveChange would run in the
    // middle and read a letter list that is only half built.
    const QSignalBlocker block(m_cmbDrive);
    m_cmbDrive->clear();
    FDriveList.clear();
    const QList<TShareDrive> drives = FindShareDrives(shareDir());
    for (const TShareDrive &d : drives) {
        m_cmbDrive->addItem(d.Text);
        // FDriveList runs parallel to the combo box items; the index of one is used for the other.
        FDriveList << d.Letter;
    }
    if (!drives.isEmpty()) {
        // The drive used before is kept if it is still present, otherwise the first one is taken.
        // With letters F and S and a drive "s:", the left character becomes "S" and index 1 is
        // selected; with "T" the result is index 0, drive F.
        int index = FDriveList.indexOf(FDrive.left(1).toUpper());
        if (index < 0) {
            index = 0;
            FDrive = FDriveList.first();
        } else {
            FDrive = FDriveList[index];
        }
        m_cmbDrive->setCurrentIndex(index);
        FKyoyuDataPath = ShareFolderOf(FDrive, shareDir());
    } else {
        m_cmbDrive->addItem(NoShareDriveText(shareDir()));
        // The "no drive" text is an item too, so it gets an empty letter as its partner. Selecting
        // it gives an empty drive instead of an index beyond the list.
        FDriveList << QString();
        m_cmbDrive->setCurrentIndex(0);
        FDrive.clear();
        FKyoyuDataPath.clear();
    }
}

void TServerSentakuBox::cmbDriveChange()
{
    const int index = m_cmbDrive->currentIndex();
    const QString letter = index >= 0 && index < FDriveList.size() ? FDriveList[index] : QString();
    // Selecting the drive already in use reads nothing again. Otherwise the folder is derived from
    // the new letter before the read, since the read takes its path from FKyoyuDataPath.
    if (letter != FDrive) {
        FDataRead = false;
        FDrive = letter;
        FKyoyuDataPath = ShareFolderOf(FDrive, shareDir());
        LoadDataList(vqrmDataBase);
        DisplayDataList(-1);
        if (!FDrive.isEmpty() && (SystemDef.KyoyuListKousin == 1 || m_model->rowCount() == 0))
            RefreshDataList();
    }
    UpdateFunctionKeys();
}

void TServerSentakuBox::showEvent(QShowEvent *e)
{
    TBSDI::showEvent(e);
    // The focus goes to the grid first, because the key state depends on whether the grid has it.
    m_grid->setFocus();
    UpdateFunctionKeys();
}

// -------------------------------------------------------------- list

int TServerSentakuBox::LoadDataList(TVqKyoyuReadMode AReadMode)
{
    // The return value counts entries of FDataList. It can differ from the number of grid rows,
    // which also include branches and leave some entries out.
    assignList(ReadServerAreaList(m_dm, AReadMode, listReadArgs()));
    return int(FDataList.size());
}

TServerListReadArgs TServerSentakuBox::listReadArgs() const
{
    // Reads take the applied conditions (index 1) and the dialog's own sort order. A change to
    // either shows after the next read and display.
    return TServerListReadArgs{FKyoyuDataPath, ServerSentakuSortField(FSortCol), TVqSortType(FSortType),
                               FDataKensakuRec[1]};
}

void TServerSentakuBox::assignList(TServerListRead ARead)
{
    // The three lists are replaced together. The output list refers to FDataList by index, so a
    // new one beside an old one would point at wrong entries.
    FDataList = std::move(ARead.DataList);
    FChildList = std::move(ARead.ChildList);
    FOutputDataList = std::move(ARead.OutputDataList);
}

void TServerSentakuBox::RefreshDataList()
{
    // Without a visible dialog both reads run right here and no progress window is opened. The
    // first read takes in the folders and updates the stored list, the second gets the result in
    // the wanted order.
    if (!isVisible()) { // while the dialog is being prepared
        LoadDataList(vqrmDir);
        LoadDataList(vqrmDataBase);
        DisplayDataList(-1);
        return;
    }
    // The folder scan and the list writes run on a worker behind the
    // progress window; the grid is rebuilt here afterwards.
    TxAnimeProgressDialog progress(this);
    progress.SetCaption(QStringLiteral("更新中"));
    progress.SetInfoLabel(QStringLiteral("データリストの更新中…"));
    progress.SetCancelBtnShow(false);
    // The worker builds into its own values; the focus and key handlers go
    // on reading the dialog's list until it is replaced here.
    const TServerListReadArgs args = listReadArgs();
    TServerListRead read;
    TDM &dm = m_dm;
    // The work uses local variables by reference, and its result is moved into the dialog right
    // after this call. That requires RunWithProgress to return only when the work has ended.
    RunWithProgress(progress, this, [&read, &dm, &args] {
        // The result of the folder read is dropped; the list shown comes from the database read
        // after it.
        ReadServerAreaList(dm, vqrmDir, args);
        read = ReadServerAreaList(dm, vqrmDataBase, args);
    });
    assignList(std::move(read));
    DisplayDataList(-1);
}

void TServerSentakuBox::InfoRecToListRec(TDataListRec &ARec, bool AClear)
{
    FillServerAreaListRec(*FDataInfomationRec, ARec, AClear);
}

void TServerSentakuBox::WriteListRow(TDataListRec &ARec)
{
    WriteServerAreaListRow(*FDataSentakuList, ARec);
}

TServerSentakuRow TServerSentakuBox::rowOf(const TDataListRec &AData, int AParent, int AChild, bool ABranch, int AGridNo)
{
    // The row holds a copy of the record together with the indexes that lead back to the original.
    // Changes to the copy do not reach FDataList; GetRowData gives the original.
    TServerSentakuRow r;
    r.Data = AData;
    r.ParentIndex = AParent;
    r.ChildIndex = AChild;
    r.Branch = ABranch;
    r.GridNo = AGridNo;
    // The use state is asked once while the row is built, so it can be out of date later. F12Click
    // asks again before it accepts an area.
    r.InUse = m_services->GetKyouyuStatus(AData.DataPath) == vqksExec ? 1 : 0;
    return r;
}

void TServerSentakuBox::DisplayDataList(int AIndex)
{
    Q_UNUSED(AIndex); // the whole grid is rebuilt in one model reset
    QList<TServerSentakuRow> rows;
    for (const TDataSentakuRecDisp &d : FOutputDataList) {
        // An output entry with an index outside FDataList is skipped instead of being read.
        if (d.Index < 0 || d.Index >= FDataList.size())
            continue;
        TDataSentakuRec &e = FDataList[d.Index];
        // Entries whose kind lies above GassanMergedBranches get no row of their own.
        if (e.Data.GassanDataKbn > GassanMergedBranches)
            continue;
        // Numbers run on over parents and branches: a parent with two branches takes 1, 2 and 3,
        // and the next parent gets 4. The second argument is the place in FDataList, not the grid
        // row.
        rows.append(rowOf(e.Data, d.Index, 0, false, int(rows.size()) + 1));
        if (IsGassanParent(e.Data.GassanDataKbn)) {
            // Must run before the branch rows are made, since each of them copies its record with
            // the display name in it.
            TDataSentakuListCtl::SetChildData_DisplayDataListName(&e);
            for (int j = 0; j < e.ChildData.size(); ++j)
                rows.append(rowOf(e.ChildData[j], d.Index, j, true, int(rows.size()) + 1));
        }
    }
    m_model->setRows(std::move(rows));
    m_model->setSortMark(FSortCol, FSortType);
    // The first row gets the focus after a rebuild. A caller that wants another row sets it after
    // this method returns.
    if (m_model->rowCount() > 0)
        FocusRow(0);
}

int TServerSentakuBox::FocusedRow() const
{
    const QModelIndex i = m_grid->currentIndex();
    return i.isValid() ? i.row() : -1;
}

void TServerSentakuBox::FocusRow(int ARow, int ACol)
{
    // Numbers outside the grid are ignored, so callers may pass the -1 of a search that found
    // nothing.
    if (ARow < 0 || ARow >= m_model->rowCount())
        return;
    const QModelIndex i = m_model->index(ARow, ACol);
    m_grid->setCurrentIndex(i);
    m_grid->scrollTo(i);
}

// Gives a pointer into FDataList or its branches, so writing through it changes the list itself.
// The pointer is valid until the list is read again; afterwards it must be fetched anew. Null
// stands for no such row, or for a row whose entry is gone.
TDataListRec *TServerSentakuBox::GetRowData(int ARow)
{
    if (ARow < 0 || ARow >= m_model->rowCount())
        return nullptr;
    const TServerSentakuRow &r = m_model->row(ARow);
    if (r.ParentIndex < 0 || r.ParentIndex >= FDataList.size())
        return nullptr;
    TDataSentakuRec &e = FDataList[r.ParentIndex];
    if (!r.Branch)
        return &e.Data;
    return r.ChildIndex < e.ChildData.size() ? &e.ChildData[r.ChildIndex] : nullptr;
}

int TServerSentakuBox::GetParentRow(int ARow) const
{
    // A row that is not a branch, or is outside the grid, comes back unchanged. For a branch the
    // row with the same parent index is looked up, since list index and grid row differ as soon as
    // branches are shown.
    if (ARow < 0 || ARow >= m_model->rowCount() || !m_model->row(ARow).Branch)
        return ARow;
    const int parent = m_model->row(ARow).ParentIndex;
    for (int r = 0; r < m_model->rowCount(); ++r)
        if (!m_model->row(r).Branch && m_model->row(r).ParentIndex == parent)
            return r;
    return ARow;
}

// ------------------------------------------------------------ status

int TServerSentakuBox::CheckDataStatus(const QString &AFolder, bool AWarnNoData, bool AShowState)
{
    // What killed jobs left in the area goes before it is looked at.
    QStringList noAnswer;
    // The warning about kept files does not stop the check and does not depend on AShowState; an
    // entry in noAnswer does end it.
    if (const QStringList kept = FinishLeftWork(AFolder, false, &noAnswer); !kept.isEmpty())
        ShowMessageBox(KeptReplacementsText(kept), MsgType::Warning);
    // Its data set left shut down with the engine stuck on it: not opened.
    if (!noAnswer.isEmpty()) {
        ShowMessageBox(noAnswer.join(QStringLiteral("\r\r")), MsgType::Warning);
        return vqdsError;
    }
    const QString file = ServerAreaDataFile(AFolder);
    if (!QFileInfo::exists(PathMap::toLocal(file))) {
        // The record is emptied when the data file is missing, so callers do not see the details
        // of the area looked at before. Whether this counts as an error depends on AWarnNoData: a
        // copy source needs data, while a paste target or an area to delete may be empty.
        TDataInfomation::InitRecord(*FDataInfomationRec);
        if (AWarnNoData) {
            ShowMessageBox(QStringLiteral("このフォルダには財務データがありません。\r"), MsgType::Warning);
            return vqdsError;
        }
        return vqdsNone;
    }
    QString error;
    const TVqDataStatus status = LookAtServerArea(m_dm, *FDataInfomation, *FDataInfomationRec, AFolder, &error);
    if (!error.isEmpty()) {
        if (AShowState)
            ShowMessageBox(error, MsgType::Warning);
        return vqdsError;
    }
    // Damaged areas come back without a message, because deleting and pasting accept that state.
    // The caller has to test for it itself.
    if (!AShowState || status == vqdsNone || status == vqdsHason)
        return status;
    TListMessage m;
    m.Title = QStringLiteral("選択データの状態");
    m.Caption = QStringLiteral("このデータは%1のため処理が行えません。").arg(GetDataStatusName(int(status)));
    const int base = SystemDef.GROUPID * 10000;
    // The group part is taken off the operator code: with GROUPID 3 the base is 30000, and code
    // 30012 is shown as 12. A base of 0 leaves the code as it is, which also avoids a division by
    // zero.
    const int op = base > 0 ? FDataInfomationRec->OpCode % base : FDataInfomationRec->OpCode;
    const QString blank = QStringLiteral("　");
    m.Lines = {QStringLiteral("【データフォルダ】"), blank + AFolder, QString(), QStringLiteral("【オペレータ】"),
               blank + QString::number(op), QString(), QStringLiteral("【オペレータ名】"), blank + FDataInfomationRec->OpName};
    ShowListMessage(m);
    return status;
}

void TServerSentakuBox::SetDataStatus(const QString &AFolder, TVqDataStatus AStatus)
{
    // The trailing delimiter is removed, so the same area gives the same path whichever way the
    // caller wrote it.
    FDataInfomation->WriteIniFileDataStatus(serverNoDelim(AFolder), AStatus);
}

// -------------------------------------------------------------- keys

void TServerSentakuBox::UpdateFunctionKeys()
{
    TServerKeyInput in;
    QWidget *focus = focusWidget();
    in.GridActive = focus == m_grid;
    in.GridHasRows = m_model->rowCount() > 0;
    in.GridEnabled = m_grid->isEnabled();
    in.BottomEnabled = m_bottom->isEnabled();
    in.Copy = FCopy;
    in.HasDrive = !FKyoyuDataPath.isEmpty();
    in.ListEmpty = FDataList.isEmpty();
    const int row = FocusedRow();
    // The record comes from the list, the use state from the row, as it was asked while the grid
    // was built. Without a record the input keeps its defaults.
    if (TDataListRec *d = GetRowData(row)) {
        in.HasRow = true;
        in.Cloud = d->CloudShare;
        in.Gassan = d->GassanDataKbn;
        in.NoData = IsAreaWithoutData(*d);
        in.InUse = m_model->row(row).InUse == 1;
        in.Damaged = d->Data_Status == vqdbHason;
    }
    m_keyState = DecideServerSentakuKeys(in);
    FFuncMode = m_keyState.FuncMode;
    // An empty hint leaves the present tool tip of the grid in place.
    if (!m_keyState.GridHint.isEmpty())
        m_grid->setToolTip(m_keyState.GridHint);
    // Setting the captions is more than display: FKeyClick, F12Click and EscClick read them back
    // to decide whether a key may act.
    for (int k = 0; k < dskCount; ++k)
        m_keys[std::size_t(k)]->setText(m_keyState.Captions[std::size_t(k)]);
    m_keys[dskF12]->setEnabled(m_keyState.F12Enabled);
    if (focus == m_grid) {
        m_hintArea->setText(DataListLongHint(m_grid->toolTip()));
    }
}

void TServerSentakuBox::FKeyClick(int AKey)
{
    // Keyboard and buttons both come through here, so the caption test holds for both.
    if (!DataSentakuKeyActive(m_keys[std::size_t(AKey)]->text(), AKey))
        return;
    // Esc and F12 leave early because they can close the dialog; the focus and caption update at
    // the end is meant for keys that keep it open.
    if (AKey == dskEsc) {
        EscClick();
        return;
    }
    if (AKey == dskF12) {
        F12Click();
        return;
    }
    try {
        switch (AKey) {
        case dskF1: ShowHtmlHelp(); break;
        case dskF2:
            // FCopy tells CopyPasteData which half to run. For a paste it is switched off before
            // the call, while the source path and the mark are dropped after it, because the paste
            // still needs them.
            if (FFuncMode == 1) {
                FCopy = true;
                CopyPasteData();
            } else if (FFuncMode == 2) {
                FCopy = false;
                CopyPasteData();
                FCopyDataPath.clear();
                FCopyMark.reset();
            }
            break;
        case dskF4: AddArea(); break;
        case dskF5: DeleteData(true); break;
        case dskF8: PrintDataList(); break;
        default: break; // F3, F6 and F7 have no operation
        }
    } catch (const std::exception &ex) {
        ShowMessageBox(QString::fromUtf8(ex.what()), MsgType::Error);
    }
    m_grid->setFocus();
    UpdateFunctionKeys();
}

void TServerSentakuBox::routeKey(int AKey)
{
    // A running incremental search takes the first Escape for itself; another one is needed to
    // cancel the copy or close the dialog.
    if (AKey == Qt::Key_Escape && EscapeEndsIncSearch(FKensakuKey, m_txtIncSerch, m_callout, m_incTimer)) {
        UpdateFunctionKeys();
        return;
    }
    const int button = FunctionKeyButton(AKey);
    // Keys without a button give a negative number, which must not be used as an index into
    // m_keys.
    if (button >= 0)
        FKeyClick(button);
}

bool TServerSentakuBox::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    auto *w = qobject_cast<QWidget *>(AWatched);
    // The window test lets events of other windows pass, among them the search and information
    // dialogs opened from here.
    if (w && w->window() == this && isVisible()) {
        // Function keys act on release. The event is swallowed so that the focused control does
        // not handle the same key again.
        if (AEvent->type() == QEvent::KeyRelease) {
            auto *k = static_cast<QKeyEvent *>(AEvent);
            if (IsFunctionKeyRelease(k)) {
                routeKey(k->key());
                return true;
            }
        } else if (AEvent->type() == QEvent::KeyPress) {
            auto *k = static_cast<QKeyEvent *>(AEvent);
            // The incremental search looks at every key press first and may give a row to go to.
            // The Escape and grid handling below then work with the search as it stands after
            // that.
            FocusRow(IncSearchKeyTime(k, FKensakuKey, m_txtIncSerch, m_incTimer, [this] { IncSerchTimerTimer(); }));
            if (EscapePressEndsIncSearch(k, FKensakuKey, m_txtIncSerch, m_callout, m_incTimer)) {
                UpdateFunctionKeys();
                return true;
            }
            // Escape closes the dialog through the key-up route only.
            if (k->key() == Qt::Key_Escape)
                return true;
            if (w == m_grid || w == m_txtIncSerch) {
                bool handled = false;
                gridKeyPress(k, handled);
                if (handled)
                    return true;
            }
        } else if (AEvent->type() == QEvent::MouseButtonDblClick && w == m_grid->viewport()) {
            auto *m = static_cast<QMouseEvent *>(AEvent);
            const QModelIndex at = m_grid->indexAt(m->position().toPoint());
            if (m->button() == Qt::LeftButton && at.isValid()) {
                // The row under the mouse is focused first, since F12Click works on the focused
                // row and not on the mouse position.
                FocusRow(at.row());
                F12Click();
                return true;
            }
        }
    }
    return TBSDI::eventFilter(AWatched, AEvent);
}

// ---------------------------------------------------------- choosing

void TServerSentakuBox::F12Click()
{
    // Clears the result at the start, so a refused choice does not leave an earlier one standing.
    setResult(0);
    if (!DataSentakuKeyActive(m_keys[dskF12]->text(), dskF12))
        return;
    const int row = FocusedRow();
    // Branches cannot be chosen by themselves; the parent row stands for them.
    if (row < 0 || m_model->row(row).Branch)
        return;
    const int parentRow = GetParentRow(row);
    TDataListRec *d = GetRowData(parentRow);
    if (!d)
        return;
    // The path and name are set before the checks that follow. They count as chosen only when the
    // dialog ends with mrOk, which is how the chooser treats them.
    FDataPath = d->DataPath;
    FDataName = d->DataListName;
    // An area in use that still carries the free-area name may be in the middle of being created;
    // both conditions are needed to refuse it. The use state is asked afresh, as the row's own may
    // be old.
    if (m_services->GetKyouyuStatus(FDataPath) == vqksExec && IsFreeAreaName(FDataName)) {
        ShowMessageBox(QStringLiteral("この領域は、現在データが作成されている可能性があるため選択できません。"),
                       MsgType::Information);
        return;
    }
    if (!folderExists(FDataPath)) {
        ShowMessageBox(QStringLiteral("共有サーバーが起動していない、接続が切断されている または 共有サーバー上のデータ領域が削除された可能性があります。\r"
                                      "共有サーバーが起動している場合は [更新]ボタンを押しデータリストの再作成を行って下さい。"),
                       MsgType::Information);
        return;
    }
    // One damaged branch is enough to refuse the whole combined area. The first one found is named
    // in the message.
    if (IsGassanParent(d->GassanDataKbn)) {
        const TDataSentakuRec &e = FDataList[m_model->row(parentRow).ParentIndex];
        for (const TDataListRec &b : e.ChildData) {
            if (b.Data_Status != vqdbHason)
                continue;
            TListMessage m;
            m.Title = QStringLiteral("選択データの状態");
            m.Caption = QStringLiteral("共有サーバー上のデータが破損しているため、共有データの取得を中止します。\r"
                                       "データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。");
            m.Lines = {QStringLiteral("【データフォルダ】"), QStringLiteral("　") + b.DataPath, QString(),
                       QStringLiteral("【オペレータ】"), QString(), QStringLiteral("【オペレータ名】"), QString()};
            ShowListMessage(m);
            return;
        }
    }
    done(mrOk);
}

void TServerSentakuBox::EscClick()
{
    if (!m_bottom->isEnabled() || !DataSentakuKeyActive(m_keys[dskEsc]->text(), dskEsc))
        return;
    // While a copy is pending, Esc cancels just that and the dialog stays open. The source gets
    // its free status back and the mark is released.
    if (FCopy) {
        FCopy = false;
        UpdateFunctionKeys();
        SetDataStatus(FCopyDataPath, vqdsNone);
        FCopyDataPath.clear();
        FCopyMark.reset();
        return;
    }
    done(mrCancel);
}

void TServerSentakuBox::done(int r)
{
    // The accept and reject of a QDialog end in done as well, so a pending copy is given up here
    // for those ways of closing too. Without it the source area would stay marked as being copied.
    if (FCopy) {
        FCopy = false;
        SetDataStatus(FCopyDataPath, vqdsNone);
        FCopyDataPath.clear();
    }
    FCopyMark.reset();
    if (m_incTimer->isActive())
        m_incTimer->stop();
    m_callout->ClosePopup();
    // The order last used is written to the stored conditions before the base class ends the
    // dialog.
    FDataKensakuRec[1].SortCol = FSortCol;
    FDataKensakuRec[1].SortType = FSortType;
    FDataListKensakuBox->UpdateRecordSortField(&FDataKensakuRec[1]);
    TBSDI::done(r);
}

// ------------------------------------------------------ list buttons

void TServerSentakuBox::listUpdateButton()
{
    if (FDrive.isEmpty())
        return;
    QString text = QStringLiteral("データリストの更新を行います。");
    // The enabled state of the cancel button serves as the sign that a search is applied;
    // ListUpdate tests the same.
    if (m_btnSearchCancel->isEnabled())
        text += QStringLiteral("検索実行中のため検索は解除されます。");
    if (ShowMessageBox(text + QStringLiteral("\rよろしいですか？"), MsgType::Confirmation, MsgButtons::YesNo) != mrYes) {
        UpdateFunctionKeys();
        return;
    }
    ListUpdate();
}

void TServerSentakuBox::ListUpdate()
{
    // The conditions are cleared before the refresh, because the refresh passes them on to its
    // reads.
    if (m_btnSearchCancel->isEnabled())
        SearchCancel();
    RefreshDataList();
    raise();
    activateWindow();
    UpdateFunctionKeys();
}

void TServerSentakuBox::btnMountClick()
{
    // There is no system dialog that maps a network share here.
    ShowMessageBox(QStringLiteral("ネットワークドライブの割り当てAPIの呼び出しに失敗しました。\rOSの機能からネットワークドライブの割り当てを行って下さい。"),
                   MsgType::Information);
    // The drives are looked up again, so one assigned through the system shows up. MakeDriveList
    // blocks the combo box signal, and the list therefore has to be read explicitly.
    MakeDriveList();
    LoadDataList(vqrmDataBase);
    DisplayDataList(-1);
    raise();
    UpdateFunctionKeys();
}

// ----------------------------------------------------- search and sort

void TServerSentakuBox::searchClick()
{
    FDataListKensakuBox->setProcType(1);
    // The dialog starts from the stored conditions, so they are offered again even after the
    // search was cancelled.
    FDataListKensakuBox->setDataKensakuRec(FDataKensakuRec[0]);
    FDataListKensakuBox->setPrepar(true);
    if (FDataListKensakuBox->exec() == QDialog::Accepted)
        SearchOk(FDataListKensakuBox->DataKensakuRec());
    UpdateFunctionKeys();
}

void TServerSentakuBox::SearchOk(const TDataKensakuRec &AConditions)
{
    FDataKensakuRec[0] = AConditions;
    FDataListKensakuBox->UpdateRecord(&FDataKensakuRec[0]);
    // The accepted conditions become the applied ones. The sort fields are then set from the
    // dialog, so a search does not change the order of the list.
    FDataKensakuRec[1] = FDataKensakuRec[0];
    FDataKensakuRec[1].SortCol = FSortCol;
    FDataKensakuRec[1].SortType = FSortType;
    LoadDataList(vqrmDataBase);
    DisplayDataList(-1);
    m_btnSearchCancel->setEnabled(true);
    UpdateFunctionKeys();
}

void TServerSentakuBox::SearchCancel()
{
    // Clears the applied conditions alone; the stored ones at index 0 remain for the next search.
    ClearServerKensaku(FDataKensakuRec[1]);
    LoadDataList(vqrmDataBase);
    DisplayDataList(-1);
    m_btnSearchCancel->setEnabled(false);
    UpdateFunctionKeys();
}

void TServerSentakuBox::ColumnHeaderClick(int ACol)
{
    if (!ServerSentakuSortable(ACol))
        return;
    // A click on the sorted column turns ascending into descending and back; a click on another
    // column starts ascending. Two clicks on a new column thus end in descending order.
    if (ACol == FSortCol && FSortType == vqstAsc)
        FSortType = vqstDesc;
    else
        FSortType = vqstAsc;
    FSortCol = ACol;
    const int row = FocusedRow();
    // Number and folder are noted before the read, because the rows are replaced by it and the old
    // row number then means another record.
    QString no, folder;
    if (row >= 0) {
        no = m_model->data(m_model->index(row, dscol::No), Qt::EditRole).toString();
        folder = m_model->row(row).Data.DataPath;
    }
    LoadDataList(vqrmDataBase);
    DisplayDataList(-1);
    if (row < 0)
        return;
    // Both paths go through the same change before they are compared, so letter case makes no
    // difference.
    auto shown = [](QString APath) {
        if (!SystemDef.APPDATA.isEmpty())
            APath.replace(SystemDef.APPDATA, QStringLiteral("~"), Qt::CaseInsensitive);
        return APath.toUpper();
    };
    for (int r = 0; r < m_model->rowCount(); ++r) {
        if (m_model->data(m_model->index(r, dscol::No), Qt::EditRole).toString().toUpper() == no.toUpper()
            && shown(m_model->row(r).Data.DataPath) == shown(folder)) {
            FocusRow(r);
            break;
        }
    }
    UpdateFunctionKeys();
}

// ------------------------------------------------ incremental search

void TServerSentakuBox::gridKeyPress(QKeyEvent *e, bool &AHandled)
{
    // Enter chooses the row even in the middle of an incremental search; it is tested before the
    // search sees the key.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        AHandled = true;
        F12Click();
        return;
    }
    if (m_model->rowCount() == 0 || (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return;
    // The length is taken before the key is added. Otherwise the key that just fills the search
    // text could not be told from one typed when it was already full.
    const qsizetype before = FKensakuKey.Key().size();
    if (!FKensakuKey.Press(e->key(), e->text(), e->modifiers() & Qt::KeypadModifier))
        return;
    AHandled = true;
    if (before >= TIncSearchKey::MaxLength)
        return; // a full key neither grows the callout nor restarts the wait
    ShowIncSearchKey(FKensakuKey, m_txtIncSerch, m_callout, m_grid, m_incTimer, e->timestamp());
}

void TServerSentakuBox::IncSerchTimerTimer()
{
    FKensakuKey.WaitRanOut(FocusedRow(), m_incTimer->interval());
    // The dialog's own focus child, also while another window is active.
    if (focusWidget() == m_grid && !FKensakuKey.Empty()) {
        QStringList codes;
        // One code per grid row, in grid order, so the index found is the row to focus.
        for (int r = 0; r < m_model->rowCount(); ++r)
            codes << m_model->row(r).Data.DataCode;
        const int row = FindCodeRow(codes, FocusedRow(), FKensakuKey.Key());
        if (row >= 0)
            FocusRow(row);
    }
    // The search ends whether or not a row was found: the text, the callout and the timer start
    // anew with the next key.
    EndIncSearch(FKensakuKey, m_txtIncSerch, m_callout, m_incTimer);
    UpdateFunctionKeys();
}

// ------------------------------------------------------- add, delete

TInputDlgBox *TServerSentakuBox::InputDlg()
{
    // Created at the first use and then kept; as a child of the dialog it is deleted with it.
    if (!FInputDlgBox)
        FInputDlgBox = new TInputDlgBox(this);
    return FInputDlgBox;
}

bool TServerSentakuBox::AddArea()
{
    // Counts the entries of FDataList, without their branches. The test comes before the input, so
    // no name is asked for in vain. The method returns true on its refusals too, so the result
    // does not tell whether an area was added.
    if (FDataList.size() >= ServerAreaMax) {
        ShowMessageBox(QStringLiteral("これ以上の領域追加は行えません。(最大%1件)").arg(ServerAreaMax), MsgType::Warning);
        return true;
    }
    TInputDlgBox *dlg = InputDlg();
    dlg->ProcType = 0;
    dlg->WindowTitle = QStringLiteral("データの領域追加");
    dlg->MainCaption = QStringLiteral("新しく作成するフォルダ名を入力して下さい。");
    dlg->MainCaptionColor = palette().color(QPalette::WindowText);
    dlg->InputText = FDataSentakuList->GetServerMaxDirName(FKyoyuDataPath, 1);
    dlg->InputMaxLength = ServerAreaNameMaxLength;
    dlg->InputImeOff = true;
    dlg->InputHint = QStringLiteral("ﾌｫﾙﾀﾞ名を指定して［OK］するとﾃﾞｰﾀ領域が追加されます。|ﾌｫﾙﾀﾞ名を指定して［OK］するとﾃﾞｰﾀ領域が追加されます。");
    dlg->InputType = 40;
    dlg->SetPrepare(true);
    if (dlg->exec() != QDialog::Accepted)
        return true;
    // The name is brought to lower case and trimmed before the checks, so what is checked is
    // exactly what gets created.
    const QString name = TrimZenHan(dlg->InputText.toLower());
    if (name.isEmpty())
        return true;
    const QString folder = serverNoDelim(FKyoyuDataPath) + QLatin1Char('\\') + name;
    // The input filters typed keys only: the final name is checked again.
    const QString bad = CheckServerAreaName(name);
    // Two tests: the name itself, and whether the full path is an area folder of this share. If
    // just the second fails there is no text from the first, and a general message is shown.
    if (!bad.isEmpty() || !IsServerAreaFolder(FKyoyuDataPath, folder)) {
        ShowMessageBox(bad.isEmpty() ? QStringLiteral("フォルダ名に使用できない名前です。") : bad, MsgType::Warning);
        return true;
    }
    // mkpath also succeeds for a folder that already exists. Without this test an existing folder
    // would be entered as a new area.
    if (QFileInfo::exists(PathMap::toLocal(folder))) {
        ShowMessageBox(QStringLiteral("\"%1\"は既に作成されています。").arg(folder), MsgType::Warning);
        return true;
    }
    if (!QDir().mkpath(PathMap::toLocal(folder))) {
        ShowMessageBox(QStringLiteral("\"%1\"の作成に失敗しました。").arg(folder), MsgType::Warning);
        return true;
    }
    TDataSentakuRec entry;
    InfoRecToListRec(entry.Data, true);
    entry.Data.DataListName = NewAreaName;
    entry.Data.Display_DataListName = NewAreaName;
    entry.Data.DataPath = folder;
    // The entry is put into the list and written from there. The read that follows replaces the
    // list, and the new area is then found again by its folder.
    FDataList.append(entry);
    WriteListRow(FDataList.last().Data);
    LoadDataList(vqrmDataBase);
    DisplayDataList(-1);
    for (int r = 0; r < m_model->rowCount(); ++r) {
        if (m_model->row(r).Data.DataPath.toLower() == folder.toLower()) {
            FocusRow(r, dscol::Code);
            break;
        }
    }
    m_grid->setFocus();
    return true;
}

bool TServerSentakuBox::DeleteData(bool AShowError)
{
    const int row = FocusedRow();
    if (row < 0 || m_model->row(row).Branch)
        return false;
    TDataListRec *d = GetRowData(row);
    if (!d)
        return false;
    if (IsCloudShare(false) && d->CloudShare == vqcsUse) {
        ShowMessageBox(QStringLiteral("クラウドシェアデータのため削除処理は行えません。"), MsgType::Information);
        return false;
    }
    const QString folder = d->DataPath;
    // Free and damaged areas may be deleted; other states have already been reported by the check.
    const int status = CheckDataStatus(folder, false, true);
    if (status != vqdsNone && status != vqdsHason)
        return false;
    TListMessage m;
    m.Title = QStringLiteral("データの削除");
    m.Caption = QStringLiteral("選択中のデータを削除します。");
    const QString blank = QStringLiteral("　");
    m.Lines = {QStringLiteral("【データ名】"), blank + d->Display_DataListName, QString(),
               QStringLiteral("【会計期間】"), blank + ServerSentakuColumnValue(m_model->row(row), dscol::Kikan).toString(),
               QString(), QStringLiteral("【データフォルダ】"), blank + folder};
    m.Agree = QStringLiteral("データの削除に同意します");
    // Without the agreement nothing is touched. The folder is removed after this point and not
    // before.
    if (!AskListMessage(m))
        return false;
    // Only an area folder directly under the drive's share folder is removed.
    bool ok = false;
    if (IsServerAreaFolder(FKyoyuDataPath, folder)) {
        const QString local = PathMap::toLocal(serverNoDelim(folder));
        if (QFileInfo(local).isDir()) {
            ok = IsDeletableFolder(local) && MoveToRecycleBin(local);
            if (!ok)
                ok = RemoveFolderTree(local);
        }
    }
    // The list is refreshed after a failure too, so it shows what is left on the drive before the
    // message appears.
    RefreshDataList();
    if (!ok && AShowError)
        ShowMessageBox(QStringLiteral("データの削除に失敗しました。\r削除処理を中止しました。"), MsgType::Error);
    return ok;
}

// ------------------------------------------------------ info, print

void TServerSentakuBox::btnDataInfoClick()
{
    const int row = FocusedRow();
    TDataListRec *d = GetRowData(row);
    if (!d)
        return;
    TDataSyosaiInfoBox *box = FDataSyosaiInfoBox;
    box->setProcType(1);
    // The information dialog gets the list's own record and not the row's copy.
    box->setDataListRec(d);
    box->setDataPath(d->DataPath);
    box->setData_UpdateLock(d->UpdateLock);
    box->setData_ReadOnly(d->ReadOnly);
    box->setListName(d->DataListName);
    box->setFormEnabled(false);
    box->setPrepar(true);
    const int result = box->exec();
    // The list may have been read anew meanwhile: find the record again.
    d = GetRowData(row);
    if (d && result == mrOk) {
        // The clearing goes to both places, the record in the list and the status file of the
        // area.
        if (box->StatusClear()) {
            d->DataLock = 0;
            SetDataStatus(d->DataPath, vqdsNone);
        }
        FDataSentakuList->UpdateServerDataListRecord(*d, 1, true);
    }
    // A finished rebuild counts whatever result the dialog ended with, and it needs a full
    // refresh. A plain OK just rebuilds the grid and returns to the same row, which is possible
    // because the list has not been read again.
    if (d && box->SaikotikuZumi()) {
        SetDataStatus(d->DataPath, vqdsNone);
        d->Data_Status = vqdbOK;
        FDataSentakuList->UpdateServerDataListRecord(*d, 1, true);
        RefreshDataList();
    } else if (d && result == mrOk) {
        DisplayDataList(-1);
        FocusRow(row);
    }
    UpdateFunctionKeys();
}

void TServerSentakuBox::PrintDataList()
{
    if (m_model->rowCount() == 0) {
        ShowMessageBox(QStringLiteral("共有データリストが表示されていません。"), MsgType::Information);
        return;
    }
    TDefaultPrintRec rec;
    const std::optional<TDataListPrintChoice> chosen = AskDataListPrint(
        this, &m_dm, rec, QStringLiteral("共有データリストの印刷"), QStringLiteral("共有データリストを印刷します。"));
    if (!chosen)
        return;
    const TVqPrintModalResult what = chosen->Result;
    if (what != vqprPrint && what != vqprPreview)
        return;
    // The print follows the output list, so it has the conditions and the order of the screen.
    TPrDataList pr = DataListPrintJob(rec, 1, chosen->YousiHoukou, FDataList, FOutputDataList);
    if (g_printOut)
        g_printOut(pr, what == vqprPreview ? 0 : 1);
    else
        PrintDataListOut(pr, what == vqprPreview ? 0 : 1, this);
}

void TServerSentakuBox::setPasteSetupForTests(TPasteSetup AProc) { g_pasteSetup = std::move(AProc); }

// ------------------------------------------------------- copy, paste

bool TServerSentakuBox::CopyPasteData()
{
    const int row = FocusedRow();
    TDataListRec *d = GetRowData(row);
    // Without a record there is nothing to copy. FCopy was set by the caller and is taken back, or
    // the keys would offer a paste without a source.
    if (!d) {
        if (FCopy) {
            FCopy = false;
            UpdateFunctionKeys();
        }
        return false;
    }
    const int entry = m_model->row(row).ParentIndex;
    if (FCopy) {
        // Cloud data is fetched before the status check; when that fails, no mark has been set yet
        // and leaving copy mode is enough.
        if (IsCloudShare(false) && d->CloudShare == vqcsUse && !cloudReceive(*d)) {
            FCopy = false;
            UpdateFunctionKeys();
            return false;
        }
        const QString source = serverNoDelim(d->DataPath);
        // Marked only while the folder is free: another installation may be
        // marking or writing it at the same moment.
        bool marked = CheckDataStatus(source, true, true) == vqdsNone;
        auto mark = std::make_unique<TWorkMark>(TWorkMark::Copy, source);
        // Three steps must succeed in turn: the area is found free, the work mark is taken, and
        // the copy status is claimed. If one fails, the local mark is destroyed on return and copy
        // mode ends.
        if (marked && !TakeWorkMarkAndLook(m_dm, AppType, *mark, source, vqdsCopy))
            marked = false;
        else if (marked && !ClaimDataStatus(m_dm, AppType, source, vqdsCopy, false)) {
            CheckDataStatus(source, false, true); // the state set meanwhile
            marked = false;
        }
        // Moving the mark into the member keeps it beyond this call, until the paste, Esc or the
        // closing of the dialog resets it.
        if (marked)
            FCopyMark = std::move(mark);
        if (!marked) {
            FCopy = false;
            UpdateFunctionKeys();
            return false;
        }
        FCopyDataPath = source;
        // The record is kept as a copy, because the list can be read again before the paste and a
        // pointer would then be invalid. TempKey takes the index of the list entry; for a branch
        // that is its parent's.
        FCopyData = *d;
        FCopyData.DataListName = ServerCopyListName(d->DataListName);
        FCopyData.Display_DataListName = FCopyData.DataListName;
        FCopyData.TempKey = entry;
        return true;
    }

    const QString source = FCopyDataPath;
    const QString dest = serverNoDelim(d->DataPath);
    if (m_model->row(row).Branch) { // F2 is not offered on a branch row
        if (!source.isEmpty())
            SetDataStatus(source, vqdsNone);
        return false;
    }
    // The refusals below use this to free the source, which was marked when the copy began. An
    // empty source path means there is nothing to free.
    auto release = [&] {
        if (!source.isEmpty())
            SetDataStatus(source, vqdsNone);
    };
    // An area is not pasted onto itself. The compare ignores case, so another spelling of the same
    // folder is caught.
    if (dest.compare(source, Qt::CaseInsensitive) == 0) {
        release();
        return false;
    }
    if (IsCloudShare(false) && d->CloudShare == vqcsUse) {
        release();
        ShowMessageBox(QStringLiteral("クラウドシェアデータのため貼り付け処理は行えません。"), MsgType::Information);
        return false;
    }
    const int status = CheckDataStatus(dest, false, true);
    // A damaged target is accepted, since the paste replaces its data; DestDamaged tells the paste
    // about it.
    if (status != vqdsNone && status != vqdsHason) {
        release();
        return false;
    }
    const int sourceIndex = FCopyData.TempKey;
    TServerAreaPaste paste(m_dm, *FDataSentakuList, AppType);
    // The file copy runs on a worker behind the progress window, so the
    // screen stays painted while a large data set is copied.
    TxAnimeProgressDialog progress(this);
    progress.SetCaption(QStringLiteral("コピー中"));
    progress.SetInfoLabel(QStringLiteral("データのコピー中…"));
    progress.SetCancelBtnShow(false);
    // The paste decides when the copying happens and this runner decides where. It waits for the
    // worker and hands back its result, so to the paste it looks like a direct call.
    paste.setCopyRunner([this, &progress](const std::function<bool()> &ACopy) {
        bool copied = false;
        RunWithProgress(progress, this, [&copied, &ACopy] { copied = ACopy(); });
        return copied;
    });
    if (g_pasteSetup)
        g_pasteSetup(paste);
    TServerAreaPaste::TJob job;
    job.SourcePath = source;
    // The range test protects against an index that no longer fits the list; the job then goes
    // without a source entry.
    if (sourceIndex >= 0 && sourceIndex < FDataList.size())
        job.SourceEntry = FDataList[sourceIndex];
    job.CopyData = FCopyData;
    job.DestPath = dest;
    // Points into FDataList, so the list must not be replaced while the paste runs. The read
    // follows after it.
    job.DestEntry = &FDataList[entry];
    job.DestDamaged = status == vqdsHason;
    if (IsCloudShare(false) && FCopyData.CloudShare == vqcsUse)
        job.CloudWorkCopy = FCopyData.LocalPath;
    const int result = paste.Paste(job);
    raise();
    // A result of 1 stands for a finished paste. With other values the list and the focus stay as
    // they were.
    if (result != 1)
        return false;
    LoadDataList(vqrmDataBase);
    DisplayDataList(-1);
    for (int r = 0; r < m_model->rowCount(); ++r) {
        if (!m_model->row(r).Branch && m_model->row(r).Data.DataPath.compare(dest, Qt::CaseInsensitive) == 0) {
            FocusRow(r, dscol::Code);
            break;
        }
    }
    return true;
}

bool TServerSentakuBox::cloudReceive(TDataListRec &AData)
{
    // The panels stay off while the member server is asked.
    m_top->setEnabled(false);
    m_bottom->setEnabled(false);
    struct PanelsOn {
        QWidget *a, *b;
        ~PanelsOn()
        {
            a->setEnabled(true);
            b->setEnabled(true);
        }
    } on{m_top, m_bottom};
    QString local;
    FDataSentakuList->GetSharePathToLocalPath(AData.DataPath, AData.GassanDataKbn, local);
    AData.LocalPath = local;
    // Starts as a failure, so a missing local path or a missing cloud service refuses the copy.
    int result = 1;
    if (!local.isEmpty()) {
        if (ICloudShareService *cloud = cloudShareService()) {
            try {
                result = cloud->ReceiveLatest(local);
                // The area is released when the receive gave 0; the release result then replaces
                // it. Receive 0 and release 0 succeed, while a receive of 3 skips the release and
                // fails.
                if (result == 0)
                    result = cloud->ReleaseArea(local);
            } catch (const std::exception &e) {
                ShowMessageBox(QStringLiteral("クラウドシェアデータ受信処理中にエラーになりました。\r") + QString::fromUtf8(e.what()),
                               MsgType::Error);
                result = 1;
            }
        }
    }
    // Values from 1 to 9 count as failures. 0 passes, and so does a value such as 10.
    return !(result >= 1 && result <= 9);
}

void TServerSentakuBox::setPrintOutForTests(TPrintOutProc AProc) { g_printOut = std::move(AProc); }

// ================================================================= chooser

TServerSentakuChooser::~TServerSentakuChooser() { delete m_box.data(); }

bool TServerSentakuChooser::Choose(QWidget *AParent, QString &ADrive, QString &ADataPath, QString &ADataName)
{
    // The box is made at the first choice and used again afterwards; while it exists, the parent
    // of a later call has no effect.
    if (!m_box)
        m_box = new TServerSentakuBox(m_dm, AParent);
    // The drive is set before the preparation, which looks for it among the drives found and reads
    // its list.
    m_box->setDrive(ADrive);
    m_box->setPrepare(true);
    if (m_box->exec() != mrOk)
        return false;
    // The caller's strings are changed on OK alone; after a cancel they keep their values. The
    // drive may differ from the one passed in.
    ADrive = m_box->Drive();
    ADataPath = m_box->DataPath();
    ADataName = m_box->DataName();
    return true;
}

void InstallServerSentakuChooser(TDM &ADM)
{
    // A chooser already registered stays, so a second call creates nothing.
    if (KyoyuAreaChooser())
        return;
    g_installedChooser = new TServerSentakuChooser(ADM);
    SetKyoyuAreaChooser(g_installedChooser);
}

void RemoveServerSentakuChooser()
{
    if (!g_installedChooser)
        return;
    // Unregistered before it is deleted, so no pointer to a deleted chooser remains. Another
    // chooser registered meanwhile is left in place.
    if (KyoyuAreaChooser() == g_installedChooser)
        SetKyoyuAreaChooser(nullptr);
    delete g_installedChooser;
    g_installedChooser = nullptr;
}
