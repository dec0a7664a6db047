// The data selection dialog: its grid, keys and wiring. What the keys and
// buttons do runs in the sequence classes of src/datasets over the session.
#include "dialogs/DataSentakuBox.h"

#include "dialogs/DataListGrid.h"

#include "controls/CalloutPopup.h"
#include "database/AccessGates.h"
#include "database/DataModule.h"
#include "database/SysDefSettings.h"
#include "datasets/DataSentakuBackupRestore.h"
#include "datasets/DataSentakuChoice.h"
#include "datasets/DataSentakuCloud.h"
#include "datasets/DataSentakuCopyPaste.h"
#include "datasets/DataSentakuCreate.h"
#include "datasets/DataSentakuDelete.h"
#include "datasets/DataSentakuDetail.h"
#include "datasets/DataSentakuListUpdate.h"
#include "datasets/DataSentakuMigration.h"
#include "datasets/DataSentakuSharedData.h"
#include "datasets/DataSentakuTakeOut.h"
#include "datasets/PrDataList.h"
#include "dialogs/DataListKensakuBox.h"
#include "dialogs/DataPlaceBox.h"
#include "dialogs/DataSentakuBoxLayout.h"
#include "dialogs/DataSentakuBoxUi.h"
#include "dialogs/DataSentakuModel.h"
#include "dialogs/DataSentakuPrintDlg.h"
#include "dialogs/PrDataListPrinter.h"
#include "foundation/DateTexts.h"
#include "foundation/GlobalRecords.h"
#include "foundation/GridStyles.h"
#include "foundation/MessageSink.h"
#include "platform/os/PathMap.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <iterator>

namespace {

// Not owned here. While it is null, rowOf blocks no row on account of its version.
IDbUpdateGate *g_updateGate = nullptr;

// Registers the dialog class during static initialisation, before anything asks for it by its
// process name. Further calls do nothing, as the function keeps its result in a static.
const bool g_sentakuBoxRegistered = RegisterDataSentakuBox();

QString sentakuBoxNoDelim(const QString &APath) { return winpath::ExcludeTrailingPathDelimiter(APath); }

// A slot running AProc; what it throws is shown instead of leaving the event loop.
template <typename F>
auto dataSentakuGuarded(F AProc)
{
    // The procedure is captured by copy because the returned slot lives on in the connection after
    // this function has ended. Exceptions derived from std::exception end in a message box.
    return [AProc] {
        try {
            AProc();
        } catch (const std::exception &ex) {
            ShowMessageBox(QString::fromUtf8(ex.what()), MsgType::Error);
        }
    };
}

} // namespace

// Hands back the previous gate so that the caller can put it back later. Rows already in the grid
// keep their state until they are built again.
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

void TDataSentakuBox::setServerExistsForTests(TDataSentakuChecks::TServerExists AProc)
{
    SetDataSentakuServerExists(std::move(AProc));
}
void TDataSentakuBox::setPasteCopyProcForTests(TPasteCopyProc AProc) { SetDataSentakuPasteCopy(std::move(AProc)); }
void TDataSentakuBox::setNewDataCreatorForTests(TNewDataCreator AProc) { SetDataSentakuNewDataCreator(std::move(AProc)); }

// Dereferences the global data module, so DM must be set before the dialog is created this way.
TDataSentakuBox::TDataSentakuBox(QWidget *AParent) : TDataSentakuBox(*DM, AParent) {}

TDataSentakuBox::TDataSentakuBox(TDM &ADM, QWidget *AParent)
    : TBSDI(AParent, TBSDIBorder::Sizeable), m_dm(ADM)
{
    (void)g_sentakuBoxRegistered;
    setObjectName(QStringLiteral("TDataSentakuBox"));
    MenuMin = MultiShow = FormSize = Zoom = false;
    HelpFile = QStringLiteral("file01.html");
    // The order counts from here on. Session and Ui come first and are linked by plain pointers;
    // the two child dialogs follow; build() then connects widgets to all of them, and
    // applyLayout() needs the finished widgets.
    m_s = std::make_unique<TDataSentakuSession>(m_dm, AppType);
    m_s->View = this;
    m_ui = std::make_unique<TDataSentakuBoxUi>(m_dm, this);
    m_s->Ui = m_ui.get();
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
    BuildDataSentakuWidgets(this, m_w, [this](int AKey) { FKeyClick(AKey); });
    HintObject = m_w.HintArea;
    connect(m_w.Grid->horizontalHeader(), &QHeaderView::sectionClicked, this, &TDataSentakuBox::ColumnHeaderClick);
    // The connection belongs to the selection model the grid has now. Giving the grid another
    // model would create a new selection model, and the keys would stop following the row.
    connect(m_w.Grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { UpdateFunctionKeys(); });
    connect(m_w.IncTimer, &QTimer::timeout, this, &TDataSentakuBox::IncSerchTimerTimer);

    connect(m_w.Search, &QPushButton::clicked, this, &TDataSentakuBox::searchClick);
    connect(m_w.SearchCancel, &QPushButton::clicked, this, &TDataSentakuBox::searchCancelClick);
    connect(m_w.ListUpdate, &QPushButton::clicked, this, [this] { TDataSentakuListUpdate(*m_s).AskAndRun(); });
    connect(m_w.DataMan, &QPushButton::clicked, this, &TDataSentakuBox::dataPlaceSettings);
    // "activated" is emitted for a choice by the user and not for setCurrentIndex, so
    // fillDataPlaces can set the box without starting a load from here.
    connect(m_w.CmbDataMan, &QComboBox::activated, this, [this] {
        // Search and grid are switched off while the list of the new place is loaded;
        // dataPlaceChosen() switches them on again.
        m_w.Search->setEnabled(false);
        m_w.SearchCancel->setEnabled(false);
        m_w.Grid->setEnabled(false);
        dataPlaceChosen();
    });
    // The signal covers the whole application, so followFocus filters by window. It must run
    // before UpdateFunctionKeys, which reads the flag it maintains.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *AOld, QWidget *ANow) {
        followFocus(AOld, ANow);
        if (isVisible())
            UpdateFunctionKeys();
    });
    connectButtons();
}

void TDataSentakuBox::connectButtons()
{
    // Each operation object lives for one click. What has to last between clicks, such as the
    // lists or a pending copy, sits in the session it works on.
    connect(m_w.KyoyuDown, &QPushButton::clicked, this, dataSentakuGuarded([this] { TDataSentakuSharedData(*m_s).DownClick(); }));
    connect(m_w.KyoyuUp, &QPushButton::clicked, this, dataSentakuGuarded([this] { TDataSentakuSharedData(*m_s).UpClick(); }));
    connect(m_w.Info, &QPushButton::clicked, this, dataSentakuGuarded([this] { TDataSentakuDetail(*m_s).Run(); }));
    connect(m_w.Cloud, &QPushButton::clicked, this, dataSentakuGuarded([this] { TDataSentakuCloud(*m_s).SettingsClick(); }));
    connect(m_w.Convert, &QPushButton::clicked, this, dataSentakuGuarded([this] { TDataSentakuMigration(*m_s).Run(); }));
    connect(m_w.CboxAuto, &QCheckBox::clicked, this, GuardedSlot(this, &TDataSentakuBox::cboxKyoyuDataAutoClick));
    // A click in the key column acts on the lock of that row; clicks in other columns end here and
    // just move the focus.
    connect(m_w.Grid, &QTableView::clicked, this, [this](const QModelIndex &AIndex) {
        if (AIndex.column() != dscol::Key)
            return;
        try {
            TDataSentakuSharedData(*m_s).DataLockCellClick(AIndex.row());
        } catch (const std::exception &ex) {
            ShowMessageBox(QString::fromUtf8(ex.what()), MsgType::Error);
        }
    });
    // What a cloud transfer switches off: every control, or the list and its keys.
    m_ui->setBusyWidgets({m_w.Grid, m_w.Bottom, m_w.PnlDataMan, m_w.KyoyuDown, m_w.Info, m_w.ListUpdate, m_w.KyoyuUp,
                          m_w.SearchCancel, m_w.Search, m_w.Cloud, m_w.Convert},
                         {m_w.Grid, m_w.Bottom});
}

void TDataSentakuBox::applyLayout()
{
    // Splits the dialog in two variants: the stand-alone one shows the shared-data buttons, the
    // others show the choice of data places instead.
    const bool sa = AppType == vqatSA;
    setWindowTitle(AppType == vqatCS ? QStringLiteral("データ選択（サーバー）") : QStringLiteral("データ選択"));
    m_w.PnlDataMan->setVisible(!sa);
    m_w.KyoyuDown->setVisible(sa);
    m_w.KyoyuUp->setVisible(sa);
    m_w.CboxAuto->setVisible(sa);
    if (sa && SeihinKbn == 2)
        m_w.Convert->setVisible(false);
    // Without cloud sharing the column disappears and its width is added to the name column, so
    // the total width of the grid stays the same.
    if (sa && !IsCloudShare(false)) {
        m_w.Cloud->setVisible(false);
        m_w.Grid->setColumnHidden(dscol::Cloud, true);
        m_w.Grid->setColumnWidth(dscol::Name, DataSentakuColumnWidth(dscol::Name) + DataSentakuColumnWidth(dscol::Cloud));
    }
    // One of the two columns is hidden in either variant: the key column when stand-alone, the
    // shared-data column otherwise.
    m_w.Grid->setColumnHidden(sa ? dscol::Key : dscol::Kyoyu, true);
}

// ------------------------------------------------------------- start

void TDataSentakuBox::SetOptions(const QStringList &AOptions)
{
    TDataKensakuRec defaults;
    FDataListKensakuBox->InitRecord(&defaults);
    // The present process type goes in before parsing and the result is copied back after it, so
    // the session and the options agree.
    m_options.ProcType = m_s->FProcType;
    ParseDataSentakuOptions(AOptions, defaults, m_options);
    m_s->FProcType = m_options.ProcType;
    if (m_options.ManualFree)
        ManualFree = true;
    // Changing a window flag makes Qt hide a visible window, so the options belong before the
    // dialog is shown.
    setWindowFlag(Qt::WindowStaysOnTopHint, DataSentakuStaysOnTop(m_options.FormStyle));
}

int TDataSentakuBox::ShowDisplay(TIShowType AShowType)
{
    // A modal show does not return until the dialog is closed, so the preparation is passed in as
    // a callback. Otherwise it is done after the show, and skipped if the window had been prepared
    // before.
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
    // Adapts the dialog to the kind of caller before the list is loaded. Buttons hidden here stay
    // hidden, because UpdateFunctionKeys changes whether they are enabled but not whether they are
    // visible.
    switch (m_s->FProcType) {
    case dsptNendoKosinCall:
        SystemDef.OneTimeDataPath.clear();
        MenuMin = false;
        m_w.Cloud->setVisible(false);
        m_w.Convert->setVisible(false);
        break;
    case dsptSeisyouCall:
    case dsptConvertCall:
        m_w.Cloud->setVisible(false);
        m_w.Convert->setVisible(false);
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
    SetDataSentakuHints(m_w);
    // Kept in a member because UpdateFunctionKeys replaces the grid's tool tip while a copy waits
    // for its target, and needs this text to restore it.
    m_gridHint = DataSentakuGridHint(AppType, m_s->FProcType, SeihinKbn);
    m_w.Grid->setToolTip(m_gridHint);
}

void TDataSentakuBox::fillDataPlaces()
{
    m_w.CmbDataMan->clear();
    const QStringList names = FDataPlaceBox->GetItemList().split(QLatin1Char('\r'), Qt::SkipEmptyParts);
    m_w.CmbDataMan->addItems(names);
    int index = FDataPlaceBox->RecToIndex(m_s->FDataPlaceRec);
    // The slot remembered in the session may have been released since. The fallback is slot 0, and
    // if that is not found either, std::max turns the -1 into the first entry.
    if (index < 0 || index >= m_w.CmbDataMan->count())
        index = FDataPlaceBox->RecToIndex(0); // the place is gone: the first slot
    m_w.CmbDataMan->setCurrentIndex(std::max(index, 0));
    // Written back from the box, so that after a fallback the session names the place that is
    // really shown.
    m_s->FDataPlaceRec = FDataPlaceBox->SelectRec(m_w.CmbDataMan->currentIndex());
    m_s->FDataPlacePath = FDataPlaceBox->SelectPath(m_w.CmbDataMan->currentIndex());
}

void TDataSentakuBox::PrepareDisplay()
{
    SetHints();
    if (AppType != vqatSA)
        fillDataPlaces();
    // Element 0 holds the conditions as stored, element 1 the ones in force for this list. Later
    // code changes element 1 freely and saves element 0.
    FDataListKensakuBox->SelectRecord(&m_s->FDataKensakuRec[0]);
    m_s->FDataKensakuRec[1] = m_s->FDataKensakuRec[0];
    TDataKensakuRec &k = m_s->FDataKensakuRec[1];
    // Stored conditions that are not switched on are cleared from the working copy, but the sort
    // column and direction stay. Element 0 keeps them too, so the search dialog can offer them
    // again.
    if (k.JyokenUse != 1) {
        k.DataType = k.CodeType = k.Tanto = 0;
        k.DataCode.clear();
        k.DataName.clear();
        k.DataVer.clear();
        k.Seihin.clear();
    }
    // Conditions passed in by the caller replace the stored ones as a whole, except for the sort
    // order, which is saved first and put back.
    if (m_options.OutKensaku.JyokenUse == 1) {
        const int col = k.SortCol, type = k.SortType;
        k = m_options.OutKensaku;
        k.SortCol = col;
        k.SortType = type;
        m_w.Search->setProperty("tag", 1);
    } else {
        m_w.Search->setProperty("tag", 0);
    }
    m_w.SearchCancel->setEnabled(k.JyokenUse == 1);
    // Set before the list is loaded, the same order that ColumnHeaderClick follows when the sort
    // changes.
    m_s->FSortCol = k.SortCol;
    m_s->FSortType = k.SortType;
    if (LoadDataList() > 0) {
        DisplayDataList(-1);
        if (AppType == vqatSA && m_s->FProcType == dsptStartCall && m_s->FDataSentakuList->IsDataListNameMitouroku())
            RefreshRow(-1);
    } else {
        // Empties the grid, so no rows of an earlier load stay behind when nothing is found.
        m_w.Model->setRows({});
    }
    m_w.CboxAuto->blockSignals(true);
    m_w.CboxAuto->setChecked(SystemDef.KyoyuDataAutoCopy == 1);
    m_w.CboxAuto->blockSignals(false);
    m_s->FZenkaiDataPath = SystemDef.IBPATHDAT;
    FEscCloseFlg = false;
    UpdateFunctionKeys();
}

// -------------------------------------------------------------- list

int TDataSentakuBox::LoadDataList() { return m_s->LoadDataList(true); }

TDataSentakuRow TDataSentakuBox::rowOf(const TDataListRec &AData, int AParent, int AChild, bool ABranch)
{
    TDataSentakuRow r;
    r.Data = AData;
    r.ParentIndex = AParent;
    r.ChildIndex = AChild;
    r.Branch = ABranch;
    r.Damaged = AData.Data_Status == vqdbHason ? 1 : 0;
    r.UpdateBlocked = AData.UpdateLock;
    // A lock value of 1 with a version text is decided anew by the gate, and becomes 0 if there is
    // no gate. With an empty version text the lock value stands as it is.
    if (AData.UpdateLock == 1 && !AData.VerText.isEmpty()) {
        // Reads the version through the same function that supplies column values, so r.Data must
        // be filled before this point.
        const QString version = DataSentakuColumnValue(r, dscol::DataVer, QString()).toString();
        r.UpdateBlocked = g_updateGate && g_updateGate->NeedsUpdate(version) ? 1 : 0;
    }
    return r;
}

QList<TDataSentakuRow> TDataSentakuBox::entryRows(int AListIndex)
{
    QList<TDataSentakuRow> rows;
    if (AListIndex < 0 || AListIndex >= m_s->FDataList.size())
        return rows;
    TDataSentakuRec &e = m_s->FDataList[AListIndex];
    // Kinds above this limit get no row of their own, so the entry yields an empty list.
    if (e.Data.GassanDataKbn > GassanMergedBranches)
        return rows;
    rows.append(rowOf(e.Data, AListIndex, 0, false));
    // A parent is followed by its branches: with three branches the result is four rows. The
    // parent and the first branch both carry child index 0, so the Branch flag has to tell them
    // apart.
    if (IsGassanParent(e.Data.GassanDataKbn)) {
        // Changes the session's entry in place and has to come before the loop, because the rows
        // take over the data as it is at that moment.
        TDataSentakuListCtl::SetChildData_DisplayDataListName(&e);
        for (int c = 0; c < e.ChildData.size(); ++c)
            rows.append(rowOf(e.ChildData[c], AListIndex, c, true));
    }
    return rows;
}

void TDataSentakuBox::DisplayDataList(int AIndex)
{
    // A negative index rebuilds the whole grid in the order of the output list and focuses the
    // first row. Otherwise the index is a position in the output list, and just the rows of that
    // entry are replaced.
    if (AIndex < 0) {
        QList<TDataSentakuRow> rows;
        for (const TDataSentakuRecDisp &d : m_s->FOutputDataList)
            rows.append(entryRows(d.Index));
        m_w.Model->setRows(std::move(rows));
        m_w.Model->setSortMark(m_s->FSortCol, m_s->FSortType);
        if (m_w.Model->rowCount() > 0)
            FocusRow(0);
        return;
    }
    if (AIndex >= m_s->FOutputDataList.size())
        return;
    // Translates the output position into a position in FDataList, which is what the rows store as
    // ParentIndex.
    const int li = m_s->FOutputDataList[AIndex].Index;
    const int focused = FocusedRow();
    m_w.Model->replaceEntryRows(li, entryRows(li));
    // The same row number gets the focus again, provided the grid still has that many rows after
    // the replacement.
    if (focused >= 0 && focused < m_w.Model->rowCount())
        FocusRow(focused);
}

int TDataSentakuBox::FocusedRow() const
{
    const QModelIndex i = m_w.Grid->currentIndex();
    return i.isValid() ? i.row() : -1;
}

void TDataSentakuBox::FocusRow(int ARow)
{
    // Rows out of range are ignored, so callers may pass a -1 that means "nothing found" without
    // testing it.
    if (ARow < 0 || ARow >= m_w.Model->rowCount())
        return;
    const QModelIndex i = m_w.Model->index(ARow, dscol::No);
    m_w.Grid->setCurrentIndex(i);
    m_w.Grid->scrollTo(i);
}

int TDataSentakuBox::rowToOutputIndex(int ARow) const
{
    // Branch rows carry the index of their parent, so a branch leads to the output position of its
    // parent. A row outside the grid matches no entry and ends in the 0 below.
    const int li = ARow >= 0 && ARow < m_w.Model->rowCount() ? m_w.Model->row(ARow).ParentIndex : -1;
    for (int i = 0; i < m_s->FOutputDataList.size(); ++i)
        if (m_s->FOutputDataList[i].Index == li)
            return i;
    return 0;
}

void TDataSentakuBox::LocateLastData()
{
    if (!FZenkaiDataLocateFlg)
        return;
    m_s->FZenkaiDataPath = SystemDef.IBPATHDAT;
    // Starts at row 0, which stays the choice when no path matches or the last path is empty. The
    // loop runs to the end, so of several matches the last one wins.
    int found = 0;
    // The trailing delimiter is removed from the stored path and case is ignored, so two spellings
    // of one folder still match.
    for (int r = 0; r < m_w.Model->rowCount(); ++r)
        if (!m_s->FZenkaiDataPath.isEmpty() && GetLocalDataPath(r).compare(sentakuBoxNoDelim(m_s->FZenkaiDataPath), Qt::CaseInsensitive) == 0)
            found = r;
    FocusRow(found);
    FZenkaiDataLocateFlg = true;
}

void TDataSentakuBox::showEvent(QShowEvent *e)
{
    TBSDI::showEvent(e);
    // The row is placed first, because the key captions set at the end depend on the row in focus.
    LocateLastData();
    m_w.Grid->setFocus();
    UpdateFunctionKeys();
}

// -------------------------------------------------------------- keys

void TDataSentakuBox::UpdateFunctionKeys()
{
    // Gathers the present state into one input and lets DecideDataSentakuKeys decide on it.
    // Nothing is remembered between calls except the focus flag, so code that changes the rows,
    // the focus, the conditions or a pending copy has to call this again.
    TFuncKeyInput in;
    in.AppType = AppType;
    in.ProcType = m_s->FProcType;
    in.SeihinKbn = SeihinKbn;
    // The dialog's own focus child, also while another window is active.
    QWidget *focus = focusWidget();
    in.GridActive = focus == m_w.Grid;
    in.RowButtonFocused = m_rowButtonFocus && focus != m_w.Grid;
    in.GridHasRows = m_w.Model->rowCount() > 0;
    in.GridEnabled = m_w.Grid->isEnabled();
    in.BottomEnabled = m_w.Bottom->isEnabled();
    in.Copy = m_s->FCopy;
    const int row = FocusedRow();
    in.HasEntry = row >= 0;
    if (in.HasEntry) {
        in.Entry = GetRowRec(row);
        const TDataSentakuRow &r = m_w.Model->row(row);
        in.Damaged = r.Damaged == 1;
        // A branch row is also judged by the kind of its parent. The index is tested because the
        // rows in the grid may be older than the list in the session.
        if (r.Branch && r.ParentIndex < m_s->FDataList.size())
            in.ParentGassan = m_s->FDataList[r.ParentIndex].Data.GassanDataKbn;
    }
    in.CloudShareApplies = IsCloudShare(false);
    // isVisibleTo asks whether the box would show once the dialog does, so the answer is also
    // right before the dialog is on the screen.
    in.AutoBoxVisible = m_w.CboxAuto->isVisibleTo(this);
    in.KyoyuDataAutoCopy = SystemDef.KyoyuDataAutoCopy;
    in.JyokenInUse = m_s->FDataKensakuRec[1].JyokenUse == 1;
    m_keyState = DecideDataSentakuKeys(in);
    FFuncMode = m_keyState.FuncMode;
    // The captions carry meaning: FKeyClick reads them back to learn whether a key is active and
    // which operation it stands for.
    for (int k = 0; k < dskCount; ++k)
        m_w.Keys[std::size_t(k)]->setText(m_keyState.Captions[std::size_t(k)]);
    m_w.KyoyuDown->setEnabled(m_keyState.KyoyuDown);
    m_w.KyoyuUp->setEnabled(m_keyState.KyoyuUp);
    m_w.Cloud->setEnabled(m_keyState.Cloud);
    m_w.Convert->setEnabled(m_keyState.Convert);
    m_w.Search->setEnabled(m_keyState.Search);
    m_w.SearchCancel->setEnabled(m_keyState.SearchCancel);
    if (m_keyState.PasteHint)
        m_w.Grid->setToolTip(QStringLiteral("貼り付け先を選択して［F2］を押します。|貼り付け先を選択して［F2］を押します。\r\nｺﾋﾟｰ処理を中断する場合は［ESC］を押します。"));
    else
        m_w.Grid->setToolTip(m_gridHint);
    // The hint area follows the grid's tool tip only while the grid has the focus; otherwise the
    // text there is left alone.
    if (focus == m_w.Grid) {
        m_w.HintArea->setText(DataListLongHint(m_w.Grid->toolTip()));
    }
}

// Tab from the list to the controls over it keeps the buttons of the list's
// row as the row has them while the focus goes on among those controls; a
// window opened in between (a box, a chooser) changes nothing.
void TDataSentakuBox::followFocus(QWidget *AOld, QWidget *ANow)
{
    // A null widget means the focus left the application. That and a move to another window leave
    // the flag as it is.
    if (!ANow || ANow->window() != this)
        return;
    const QWidget *const bar[] = {m_w.KyoyuDown, m_w.Info,  m_w.ListUpdate, m_w.KyoyuUp, m_w.SearchCancel,
                                  m_w.Search,    m_w.Cloud, m_w.Convert,    m_w.CboxAuto};
    const auto overList = [&bar](const QWidget *AWidget) {
        return std::find(std::begin(bar), std::end(bar), AWidget) != std::end(bar);
    };
    // From the grid to Info the flag becomes true, and from Info on to Cloud it stays true. Going
    // through the box of data places, which is not in the bar, clears it, and a later step from
    // there to Info leaves it false. Coming back from another window to a bar button changes
    // nothing.
    if (!overList(ANow))
        m_rowButtonFocus = false;
    else if (AOld && AOld->window() == this)
        m_rowButtonFocus = AOld == m_w.Grid || (m_rowButtonFocus && overList(AOld));
}

void TDataSentakuBox::FKeyClick(int AKey)
{
    // A key whose caption shows no operation is ignored, whether it was pressed on the keyboard or
    // clicked.
    if (!DataSentakuKeyActive(m_w.Keys[std::size_t(AKey)]->text(), AKey))
        return;
    // These three leave before the common ending below: Esc and F12 may close the dialog, and help
    // should not move the focus to the grid.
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
    // Copied before the operation starts, since an operation may refresh the captions while it
    // runs.
    const QString caption = m_w.Keys[std::size_t(AKey)]->text();
    try {
        switch (AKey) {
        case dskF2: TDataSentakuCopyPaste(*m_s).Run(); break;
        case dskF3:
            // The caption selects the operation, so these texts must match those from
            // DecideDataSentakuKeys character for character. After a change on one side alone the
            // key would quietly do nothing.
            if (caption == QStringLiteral("F3:新規作成"))
                TDataSentakuCreate(*m_s).NewData();
            else if (caption == QStringLiteral("F3:分散追加"))
                TDataSentakuCreate(*m_s).AddBranchData();
            else if (caption == QStringLiteral("F3:持ち出し"))
                TDataSentakuTakeOut(*m_s).Run();
            break;
        case dskF4:
            if (caption == QStringLiteral("F4:領域追加"))
                TDataSentakuCreate(*m_s).AddArea();
            else if (caption == QStringLiteral("F4:割当解除"))
                TDataSentakuSharedData(*m_s).Release();
            break;
        case dskF5: TDataSentakuDelete(*m_s).Run(true); break;
        case dskF6: TDataSentakuBackupRestore(*m_s).Backup(QString()); break;
        case dskF7: TDataSentakuBackupRestore(*m_s).Restore(QString(), false); break;
        case dskF8: PrintDataList(); break;
        default: break;
        }
    } catch (const std::exception &ex) {
        ShowMessageBox(QString::fromUtf8(ex.what()), MsgType::Error);
    }
    // Reached after a failure too, so the focus and the key states are brought up to date either
    // way.
    m_w.Grid->setFocus();
    UpdateFunctionKeys();
}

void TDataSentakuBox::routeKey(int AKey)
{
    // Esc first ends a running incremental search. Only when there is none does it go on to the
    // Esc button.
    if (AKey == Qt::Key_Escape && EscapeEndsIncSearch(FKensakuKey, m_w.TxtIncSerch, m_w.Callout, m_w.IncTimer)) {
        UpdateFunctionKeys();
        return;
    }
    const int button = FunctionKeyButton(AKey);
    if (button >= 0)
        FKeyClick(button);
}

void TDataSentakuBox::EscClick()
{
    if (!m_w.Bottom->isEnabled())
        return;
    // With a copy pending, Esc gives up the copy and the dialog stays open; the next Esc closes
    // it.
    if (m_s->FCopy) {
        m_s->EndCopy();
        return;
    }
    // Set before done(), which passes the flag to CloseQuery.
    FEscCloseFlg = true;
    done(mrCancel);
}

bool TDataSentakuBox::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    auto *w = qobject_cast<QWidget *>(AWatched);
    // Limits the handling to widgets of this dialog while it is on the screen, so the two child
    // dialogs get their keys untouched.
    if (w && w->window() == this && isVisible()) {
        // Runs on key presses before the checks below, so that an expired search can move the
        // focus first. FocusRow ignores the result if it is not a valid row.
        if (AEvent->type() == QEvent::KeyPress)
            FocusRow(IncSearchKeyTime(static_cast<QKeyEvent *>(AEvent), FKensakuKey, m_w.TxtIncSerch, m_w.IncTimer,
                                      [this] { IncSerchTimerTimer(); }));
        if (AEvent->type() == QEvent::KeyRelease) {
            auto *k = static_cast<QKeyEvent *>(AEvent);
            // Function keys act on release, and the release is swallowed so that the base does not
            // handle the same key again.
            if (IsFunctionKeyRelease(k)) {
                routeKey(k->key());
                return true;
            }
        } else if (AEvent->type() == QEvent::MouseButtonDblClick && w == m_w.Grid->viewport()) {
            auto *m = static_cast<QMouseEvent *>(AEvent);
            // Mouse events of an item view arrive at its viewport, whose coordinates indexAt
            // expects. A double click below the last row gives an invalid index and does nothing.
            if (m->button() == Qt::LeftButton && m_w.Grid->indexAt(m->position().toPoint()).isValid()) {
                // The row has to be in focus before F12Click, which acts on the focused row.
                FocusRow(m_w.Grid->indexAt(m->position().toPoint()).row());
                F12Click();
                return true;
            }
        } else if (AEvent->type() == QEvent::KeyPress
                   && EscapePressEndsIncSearch(static_cast<QKeyEvent *>(AEvent), FKensakuKey, m_w.TxtIncSerch,
                                               m_w.Callout, m_w.IncTimer)) {
            UpdateFunctionKeys();
            return true;
        } else if (AEvent->type() == QEvent::KeyPress && (w == m_w.Grid || w == m_w.TxtIncSerch)) {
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
    if (m_w.Model->rowCount() == 0)
        return;
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        AHandled = true;
        F12Click();
        return;
    }
    // Combinations with Ctrl or Alt are left to others and do not add to the search key.
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return;
    if (!FKensakuKey.Press(e->key(), e->text(), e->modifiers() & Qt::KeypadModifier))
        return;
    // Marked as handled before the length test, so that a character the key no longer accepts does
    // not fall through to the grid's own keyboard search.
    AHandled = true;
    if (FKensakuKey.Key().size() > TIncSearchKey::MaxLength || m_w.TxtIncSerch->text() == FKensakuKey.Key())
        return; // a full key neither grows nor restarts the wait
    ShowIncSearchKey(FKensakuKey, m_w.TxtIncSerch, m_w.Callout, m_w.Grid, m_w.IncTimer, e->timestamp());
}

void TDataSentakuBox::IncSerchTimerTimer()
{
    FKensakuKey.WaitRanOut(FocusedRow(), m_w.IncTimer->interval());
    if (m_w.Grid->isEnabled() && !FKensakuKey.Empty()) {
        // The codes are collected in row order, so the position FindCodeRow returns can be used
        // directly as a grid row.
        QStringList codes;
        for (int r = 0; r < m_w.Model->rowCount(); ++r)
            codes << m_w.Model->row(r).Data.DataCode;
        const int row = FindCodeRow(codes, FocusedRow(), FKensakuKey.Key());
        // Without a match the focus stays where it was; the search is ended in both cases.
        if (row >= 0)
            FocusRow(row);
    }
    EndIncSearch(FKensakuKey, m_w.TxtIncSerch, m_w.Callout, m_w.IncTimer);
    UpdateFunctionKeys();
}

// -------------------------------------------------------------- sort

void TDataSentakuBox::locateFolder(const QString &AFolderText)
{
    // Compares the folder as the grid shows it, ignoring case, and stops at the first match. If
    // the entry is no longer listed, the focus stays as DisplayDataList left it.
    for (int r = 0; r < m_w.Model->rowCount(); ++r) {
        if (DataSentakuColumnValue(m_w.Model->row(r), dscol::Folder, SystemDef.APPDATA)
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
    // Clicks on other columns are ignored. The range test relies on the sortable columns from Name
    // to Version having consecutive numbers.
    if (ACol != dscol::No && ACol != dscol::Code && (ACol < dscol::Name || ACol > dscol::Version))
        return;
    // A stored column of 0 stands for the number column. So with column 0 and type 0, a click on
    // No gives type 1, the next click gives type 0 again, and a click on Code starts with type 0.
    const int current = m_s->FSortCol == 0 ? dscol::No : m_s->FSortCol;
    if (ACol == current && m_s->FSortType == 0)
        m_s->FSortType = 1;
    else
        m_s->FSortType = 0;
    m_s->FSortCol = ACol;
    // The folder is read before the reload, because the row number means a different entry once
    // the order has changed.
    const int row = FocusedRow();
    const QString folder =
        row >= 0 ? DataSentakuColumnValue(m_w.Model->row(row), dscol::Folder, SystemDef.APPDATA).toString() : QString();
    LoadDataList();
    DisplayDataList(-1);
    if (!folder.isEmpty())
        locateFolder(folder);
    UpdateFunctionKeys();
}

// ------------------------------------------------------ search buttons

void TDataSentakuBox::searchCancelClick()
{
    // Clears the working conditions alone. The stored ones in element 0 remain, so the search
    // dialog opens with them next time, and the sort order is kept as well.
    TDataKensakuRec &k = m_s->FDataKensakuRec[1];
    k.JyokenUse = 0;
    k.DataType = k.CodeType = k.Tanto = 0;
    k.DataCode.clear();
    k.DataName.clear();
    k.DataVer.clear();
    k.Seihin.clear();
    LoadDataList();
    DisplayDataList(-1);
    m_w.SearchCancel->setEnabled(false);
    m_w.Search->setProperty("tag", 0);
    UpdateFunctionKeys();
}

void TDataSentakuBox::searchClick()
{
    FDataListKensakuBox->setProcType(0);
    // The dialog edits the stored conditions, not the working copy, so it shows the last entry
    // even after the search was cancelled.
    FDataListKensakuBox->setDataKensakuRec(m_s->FDataKensakuRec[0]);
    FDataListKensakuBox->setPrepar(true);
    if (FDataListKensakuBox->exec() == QDialog::Accepted) {
        m_s->FDataKensakuRec[0] = FDataListKensakuBox->DataKensakuRec();
        // Saved before the copy is made, so element 1 starts from the same record that went to the
        // table.
        FDataListKensakuBox->UpdateRecord(&m_s->FDataKensakuRec[0]);
        m_s->FDataKensakuRec[1] = m_s->FDataKensakuRec[0];
        // Applies the search now even if the user did not ask for it to be used every time.
        // Element 0 keeps its own value, which PrepareDisplay looks at on the next opening.
        m_s->FDataKensakuRec[1].JyokenUse = 1;
        LoadDataList();
        DisplayDataList(-1);
        m_w.SearchCancel->setEnabled(true);
        m_w.Search->setProperty("tag", 1);
    }
    UpdateFunctionKeys();
}

// ------------------------------------------------------- data places

void TDataSentakuBox::dataPlaceChosen()
{
    const int i = m_w.CmbDataMan->currentIndex();
    m_s->FDataPlaceRec = FDataPlaceBox->SelectRec(i);
    m_s->FDataPlacePath = FDataPlaceBox->SelectPath(i);
    // Switches on again what the handler of the box switched off, except for dsptSeisyouCall,
    // where searching stays unavailable. The grid must be enabled before it is given the focus
    // further down.
    m_w.Search->setEnabled(m_s->FProcType != dsptSeisyouCall);
    m_w.SearchCancel->setEnabled(m_s->FProcType != dsptSeisyouCall && m_s->FDataKensakuRec[1].JyokenUse == 1);
    m_w.Grid->setEnabled(true);
    LoadDataList();
    DisplayDataList(-1);
    m_w.Grid->setFocus();
    UpdateFunctionKeys();
}

void TDataSentakuBox::dataPlaceSettings()
{
    FDataPlaceBox->setProcType(0);
    FDataPlaceBox->setPrepar(true);
    if (FDataPlaceBox->exec() != QDialog::Accepted)
        return;
    // Names, order and folders may all have changed, so the box is filled again. Setting its index
    // from code does not emit "activated", hence the direct call that loads the list.
    fillDataPlaces();
    dataPlaceChosen();
}

// ------------------------------------------------------------ refresh

void TDataSentakuBox::ListUpdateClick() { TDataSentakuListUpdate(*m_s).Run(); }

// ------------------------------------------------------------ choice

int TDataSentakuBox::CheckDataStatus(const QString &APath, bool ANeedData, bool AShowMessage)
{
    return m_s->CheckDataStatus(APath, ANeedData, AShowMessage);
}

int TDataSentakuBox::CheckDataExists(const QString &APath) { return m_s->CheckDataExists(APath); }

void TDataSentakuBox::F12Click()
{
    setResult(mrNone);
    SystemDef.DataHasonFlg = 0;
    // Double click and Enter come here without passing FKeyClick, so the state of the F12 key is
    // tested again, together with there being a focused row.
    if (!DataSentakuKeyActive(m_w.Keys[dskF12]->text(), dskF12) || FocusedRow() < 0)
        return;
    // A choice that fails or is declined returns false and leaves the dialog open.
    if (TDataSentakuChoice(*m_s, m_options).Choose())
        done(mrOk);
}

// ------------------------------------------------------------- close

void TDataSentakuBox::FormClose()
{
    m_s->ReleaseCopySource();
    // The sort order goes into the stored record, not the working one, so a search of this session
    // is not saved with it. Column 0 is written as the number column it stands for.
    m_s->FDataKensakuRec[0].SortCol = m_s->FSortCol == 0 ? dscol::No : m_s->FSortCol;
    m_s->FDataKensakuRec[0].SortType = m_s->FSortType;
    try {
        FDataListKensakuBox->UpdateRecordSortField(&m_s->FDataKensakuRec[0]);
    } catch (const std::exception &) {
        // The order is a convenience; failing to keep it does not stop the close.
    }
    // For dsptOnlySACall the system settings are left untouched. For dsptNendoKosinCall the place
    // is set in memory, but the settings are not written from here.
    if (m_s->FProcType == dsptOnlySACall)
        return;
    SystemDef.DataPlaceRec = AppType != vqatSA ? m_s->FDataPlaceRec : 0;
    if (m_s->FProcType == dsptNendoKosinCall)
        return;
    try {
        fnPutSysdef(m_dm);
    } catch (const std::exception &) {
    }
}

void TDataSentakuBox::done(int r)
{
    // reject() and the window's close button arrive as QDialog::Rejected and are turned into
    // mrCancel, so the code below sees one value for a cancel.
    int result = r == QDialog::Rejected ? int(mrCancel) : r;
    if (!TDataSentakuChoice(*m_s, m_options).CloseQuery(result, FEscCloseFlg)) {
        // The close was refused, so the flag is taken back; a later attempt by another route must
        // not look like an Esc.
        FEscCloseFlg = false;
        return;
    }
    // Stops the search timer and its callout first, so the timer cannot fire and move the focus in
    // a dialog that is already closed.
    m_w.IncTimer->stop();
    m_w.Callout->ClosePopup();
    FormClose();
    TBSDI::done(result);
}

// ------------------------------------------------------------ the grid

int TDataSentakuBox::RowCount() const { return m_w.Model->rowCount(); }
TDataSentakuRow TDataSentakuBox::Row(int ARow) const { return m_w.Model->row(ARow); }
int TDataSentakuBox::EntryRow(int AListIndex) const { return m_w.Model->entryRow(AListIndex); }
void TDataSentakuBox::SetDamaged(int ARow, int AValue) { m_w.Model->setDamaged(ARow, AValue); }
// Asks for the row at the upper edge of the visible area; the result is -1 when there is none.
int TDataSentakuBox::TopRow() const { return m_w.Grid->rowAt(0); }
void TDataSentakuBox::FocusGrid() { m_w.Grid->setFocus(); }

void TDataSentakuBox::BringToFront()
{
    raise();
    activateWindow();
}

bool TDataSentakuBox::GridEnabled() const { return m_w.Grid->isEnabled(); }
void TDataSentakuBox::HideWindow() { hide(); }

// Back on the screen without locating the last used data set again.
void TDataSentakuBox::ShowWindow()
{
    setUpdatesEnabled(false);
    show();
    setUpdatesEnabled(true);
    FZenkaiDataLocateFlg = false;
}

void TDataSentakuBox::ScrollToTop(int ARow)
{
    // Scrolls without changing the current row, unlike FocusRow.
    m_w.Grid->scrollTo(m_w.Model->index(ARow, dscol::No), QAbstractItemView::PositionAtTop);
}

TDataListRec TDataSentakuBox::GetRowRec(int ARow) const { return m_s->GetRowRec(ARow); }
QString TDataSentakuBox::GetLocalDataPath(int ARow) const { return m_s->GetLocalDataPath(ARow); }
void TDataSentakuBox::RefreshRow(int ARow) { m_s->RefreshRow(ARow); }

// ---------------------------------------------------- keys and buttons

void TDataSentakuBox::cboxKyoyuDataAutoClick()
{
    // Updates the setting in memory before the keys are refreshed, because UpdateFunctionKeys
    // passes it on to the key decision.
    SystemDef.KyoyuDataAutoCopy = m_w.CboxAuto->isChecked() ? 1 : 0;
    m_w.Grid->setFocus();
    UpdateFunctionKeys();
}

void TDataSentakuBox::PrintDataList()
{
    if (m_w.Model->rowCount() == 0) {
        ShowMessageBox(QStringLiteral("データリストが絞り込みにより表示されていません。"), MsgType::Information);
        return;
    }
    TDefaultPrintRec rec;
    const std::optional<TDataListPrintChoice> chosen = AskDataListPrint(
        this, &m_dm, rec, QStringLiteral("データリストの印刷"), QStringLiteral("データリストを印刷します。"));
    // An empty result means the user cancelled the print dialog.
    if (!chosen)
        return;
    // Receives the entries together with the output list, which holds the filtered selection and
    // its order. The record is the one handed to the print dialog just before.
    TPrDataList pr = DataListPrintJob(rec, 0, chosen->YousiHoukou, m_s->FDataList, m_s->FOutputDataList);
    PrintDataListOut(pr, chosen->Result == vqprPreview ? 0 : 1, this);
}
