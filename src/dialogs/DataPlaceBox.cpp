/*
 * Shows the data places in a grid and turns buttons and keys into operations on m_man, which holds
 * the list. The grid model has its own copy, so after an operation refresh() copies the list
 * again, puts the focus on a sensible row and updates the buttons. Rows are addressed by position,
 * which works because grid and list keep the same order between refreshes. Callers run
 * setPrepar(true) before exec() to read the list.
 */
#include "dialogs/DataPlaceBox.h"

#include "controls/GridRoutines.h"
#include "controls/InputDlg.h"
#include "controls/InputDlgPrompt.h"
#include "database/DataModule.h"
#include "foundation/GlobalRecords.h"
#include "foundation/IBErrorProc.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>

// ------------------------------------------------------------------ model

void TDataPlaceModel::setList(const TDataPlaceList &AList)
{
    // The reset tells the view that its indexes are no longer valid, so the current row is lost;
    // refresh() selects one again afterwards.
    beginResetModel();
    m_list = AList;
    endResetModel();
}

// The model is a flat table: a valid parent would be a cell, and cells have no children.
int TDataPlaceModel::rowCount(const QModelIndex &AParent) const { return AParent.isValid() ? 0 : int(m_list.size()); }

int TDataPlaceModel::columnCount(const QModelIndex &AParent) const { return AParent.isValid() ? 0 : ColumnCount; }

QVariant TDataPlaceModel::data(const QModelIndex &AIndex, int ARole) const
{
    if (!AIndex.isValid() || AIndex.row() >= m_list.size())
        return {};
    const TDataPlaceRec &r = m_list[AIndex.row()];
    if (ARole == Qt::DisplayRole) {
        switch (AIndex.column()) {
        case ColRec: return r.Rec;
        case ColOrder: return r.Order;
        // The number is the position counted from 1 and is not stored in the record, so it follows
        // by itself when places are reordered.
        case ColNo: return AIndex.row() + 1;
        case ColName: return r.Name;
        case ColPath: return r.DataPath;
        default: return {};
        }
    }
    // The flags are converted to int because the alignment role is passed on as a plain number
    // inside the QVariant.
    if (ARole == Qt::TextAlignmentRole)
        return int(Qt::AlignVCenter | (AIndex.column() == ColNo ? Qt::AlignRight : Qt::AlignLeft));
    return {};
}

QVariant TDataPlaceModel::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const
{
    if (AOrientation != Qt::Horizontal) // the row indicator carries no text
        return ARole == Qt::DisplayRole ? QVariant(QString()) : QVariant();
    if (ARole == Qt::DisplayRole) {
        static const char *const names[] = {"REC", "オーダー", "No", "名称", "データフォルダ"};
        return ASection >= 0 && ASection < ColumnCount ? QString::fromUtf8(names[ASection]) : QVariant();
    }
    if (ARole == Qt::TextAlignmentRole)
        return int(Qt::AlignVCenter | (ASection == ColNo ? Qt::AlignRight : Qt::AlignLeft));
    return {};
}

// ------------------------------------------------------------------ dialog

TDataPlaceBox::TDataPlaceBox(TDM &ADM, QWidget *AParent) : TBSDI(AParent, TBSDIBorder::Dialog), m_man(ADM, AppType)
{
    setObjectName(QStringLiteral("TDataPlaceBox"));
    setWindowTitle(QStringLiteral("データの場所の設定"));
    ManualFree = true;
    MenuMin = MultiShow = FormSize = Zoom = false;
    setFixedSize(691, 437);

    m_model = new TDataPlaceModel(this);
    m_grid = new QTableView(this);
    m_grid->setModel(m_model);
    SetGridSelection(m_grid, false);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setAlternatingRowColors(true);
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 6);
    m_grid->verticalHeader()->setFixedWidth(12); // the row indicator
    m_grid->setColumnHidden(TDataPlaceModel::ColRec, true);
    m_grid->setColumnHidden(TDataPlaceModel::ColOrder, true);
    m_grid->setColumnWidth(TDataPlaceModel::ColNo, 40);
    m_grid->setColumnWidth(TDataPlaceModel::ColName, 230);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setToolTip(TDataPlaceMan::GridHint());

    auto button = [this](const QString &text) {
        auto *b = new QPushButton(text, this);
        // Push buttons in a dialog are auto-default, so Enter could press one of them while the
        // grid has the focus. Switching this off prevents an unintended operation.
        b->setAutoDefault(false);
        b->setMinimumWidth(110);
        return b;
    };
    m_f2 = button(QStringLiteral("F2:新規作成"));
    m_f3 = button(QStringLiteral("F3:名称変更"));
    m_f5 = button(QStringLiteral("F5:削除"));
    m_f6 = button(QStringLiteral("上へ"));
    m_f7 = button(QStringLiteral("下へ"));
    m_f1 = button(QStringLiteral("F1:ヘルプ"));
    // The button is a child of the dialog but joins no layout, so without hiding it would appear
    // in the top left corner. The same holds for the cancel button below.
    m_f1->hide();
    m_btnOK = button(QStringLiteral("閉じる"));
    m_btnCancel = button(QStringLiteral("キャンセル"));
    m_btnCancel->hide();
    m_btnOK->setToolTip(QStringLiteral("内容を登録して画面を閉じます。|内容を登録して画面を閉じます。"));
    m_btnCancel->setToolTip(QStringLiteral("画面を閉じます。|画面を閉じます。"));
    Child_OKButton = m_btnOK;

    auto *side = new QVBoxLayout;
    for (QPushButton *b : {m_f2, m_f3, m_f5})
        side->addWidget(b);
    side->addSpacing(16);
    side->addWidget(m_f6);
    side->addWidget(m_f7);
    side->addStretch();
    auto *top = new QHBoxLayout;
    top->addWidget(m_grid, 1);
    top->addLayout(side);

    m_hintArea = new QLabel(this);
    m_hintArea->setWordWrap(true);
    m_hintArea->setFrameShape(QFrame::StyledPanel);
    m_hintArea->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_hintArea->setMinimumHeight(52);
    HintObject = m_hintArea;
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_hintArea, 1);
    bottom->addWidget(m_btnOK, 0, Qt::AlignBottom);

    auto *lay = new QVBoxLayout(this);
    lay->addLayout(top, 1);
    lay->addLayout(bottom);

    connect(m_f2, &QPushButton::clicked, this, &TDataPlaceBox::F2Click);
    connect(m_f3, &QPushButton::clicked, this, &TDataPlaceBox::F3Click);
    connect(m_f5, &QPushButton::clicked, this, &TDataPlaceBox::F5Click);
    connect(m_f6, &QPushButton::clicked, this, [this] { move(-1); });
    connect(m_f7, &QPushButton::clicked, this, [this] { move(+1); });
    // Closing counts as accepted, and the selection dialog reloads its own list of places on that
    // result.
    connect(m_btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    m_inputDlg = std::make_unique<TInputDlgPrompt>(this);
    // The operations call the prompt through this function object, so setNamePrompt can replace
    // the input dialog without touching them. It uses m_inputDlg, which therefore has to exist for
    // as long as the function does.
    m_prompt = [this](const TInputDlgRequest &r, QString &t) { return m_inputDlg->execute(r, t); };
    InitFlg = true;
}

TDataPlaceBox::~TDataPlaceBox() = default;

int TDataPlaceBox::focusedRow() const
{
    const QModelIndex i = m_grid->currentIndex();
    return i.isValid() ? i.row() : -1;
}

void TDataPlaceBox::setPrepar(bool AValue)
{
    if (!AValue)
        return;
    // Reads the list again on each preparation, then starts at the first row.
    m_man.ReadDataPlaceList(false);
    refresh(0);
    FirstTimeFlg = false;
}

void TDataPlaceBox::refresh(int AFocusRow)
{
    // Cuts the link before the list is replaced, so the handler does not run halfway through the
    // change. It also keeps the connection below from piling up with every refresh.
    disconnect(m_grid->selectionModel(), nullptr, this, nullptr);
    m_model->setList(m_man.List());
    if (m_model->rowCount() > 0) {
        // Keeps the wanted row inside the new list. After removing the last of five rows, position
        // 4 becomes 3; a position of -1 becomes 0. The check for rows above is needed because
        // std::clamp requires an upper limit not below the lower one.
        const int row = std::clamp(AFocusRow, 0, m_model->rowCount() - 1);
        m_grid->setCurrentIndex(m_model->index(row, TDataPlaceModel::ColNo));
        m_grid->scrollTo(m_grid->currentIndex());
    }
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        // Takes the text after the first "|", which is the long part of the hint.
        m_hintArea->setText(TDataPlaceMan::GridHint().section(QLatin1Char('|'), 1));
        UpdateFunctionKeys();
    });
    // Called directly because the selection made above happened while the handler was
    // disconnected.
    UpdateFunctionKeys();
}

void TDataPlaceBox::UpdateFunctionKeys()
{
    // The manager decides captions and move states for the row, with -1 standing for no row. The
    // captions matter beyond display: F2Click, F3Click and F5Click treat a bare "F2:", "F3:" or
    // "F5:" as switched off.
    const TDataPlaceKeys k = m_man.Keys(focusedRow());
    m_f2->setText(k.F2);
    m_f3->setText(k.F3);
    m_f5->setText(k.F5);
    m_f6->setEnabled(k.UpEnabled);
    m_f7->setEnabled(k.DownEnabled);
}

void TDataPlaceBox::showEvent(QShowEvent *e)
{
    TBSDI::showEvent(e);
    m_grid->setFocus();
    m_hintArea->setText(TDataPlaceMan::GridHint().section(QLatin1Char('|'), 1));
}

void TDataPlaceBox::keyReleaseEvent(QKeyEvent *e)
{
    switch (e->key()) {
    // Goes through click() so that a key and the mouse share one path, including that a disabled
    // button does nothing.
    case Qt::Key_F2: m_f2->click(); return;
    case Qt::Key_F3: m_f3->click(); return;
    case Qt::Key_F5: m_f5->click(); return;
    // These keys are swallowed here. The up and down buttons are held in m_f6 and m_f7, yet F6 and
    // F7 do not trigger them.
    case Qt::Key_F1:
    case Qt::Key_F4:
    case Qt::Key_F6:
    case Qt::Key_F7:
    case Qt::Key_F8:
        return;
    default: TBSDI::keyReleaseEvent(e);
    }
}

void TDataPlaceBox::guarded(const std::function<void()> &AOperation)
{
    // The row is remembered first, as refresh() resets the model and with it the current index.
    const int row = focusedRow();
    try {
        AOperation();
    } catch (const std::exception &e) {
        ReportError(e, QStringLiteral("TDataPlaceBox.SaveDataPlaceList"), QStringLiteral("データの場所の登録に失敗しました。"));
    }
    // Runs after a failure too, so the grid shows what the manager holds by then and not what the
    // user had expected.
    refresh(row);
    m_grid->setFocus();
}

void TDataPlaceBox::F2Click()
{
    const int row = focusedRow();
    // A bare caption means the operation is not offered for this row. The row check covers an
    // empty grid.
    if (m_f2->text() == QStringLiteral("F2:") || row < 0)
        return;
    TInputDlgRequest r;
    r.WindowTitle = QStringLiteral("新規作成");
    r.MainCaption = QStringLiteral("新しく作成するデータ管理フォルダの名称を入力して下さい。");
    r.InputMaxLength = 40;
    r.InputCheck = true;
    r.InputHint = QStringLiteral("新しく作成するデータ管理フォルダの名称を入力します。");
    QString name;
    // A cancelled prompt leaves the list alone; just the focus returns to the grid.
    if (!m_prompt(r, name)) {
        m_grid->setFocus();
        return;
    }
    guarded([&] { m_man.NewPlace(row, name); });
}

void TDataPlaceBox::F3Click()
{
    const int row = focusedRow();
    if (m_f3->text() == QStringLiteral("F3:") || row < 0)
        return;
    TInputDlgRequest r;
    r.WindowTitle = QStringLiteral("名称の変更");
    r.MainCaption = QStringLiteral("データ管理フォルダの名称を入力して下さい。");
    // Offers the present name for editing. The row is a valid list position because the grid was
    // filled from this same list.
    r.InputText = m_man.List().at(row).Name;
    r.InputMaxLength = 40;
    r.InputCheck = true;
    r.InputHint = QStringLiteral("データ管理フォルダの管理名称を変更します。");
    QString name;
    if (!m_prompt(r, name)) {
        m_grid->setFocus();
        return;
    }
    guarded([&] { m_man.RenamePlace(row, name); });
}

void TDataPlaceBox::F5Click()
{
    const int row = focusedRow();
    if (m_f5->text() == QStringLiteral("F5:") || row < 0)
        return;
    guarded([&] { m_man.ReleasePlace(row); });
}

void TDataPlaceBox::move(int ADelta)
{
    // Does not use guarded(), because it needs the new position from MovePlace so that the focus
    // travels with the moved place. If the call throws, "moved" still holds the old row. The name
    // hides QWidget::move inside this class, so positioning the window from here would need the
    // qualified name.
    const int row = focusedRow();
    int moved = row;
    try {
        moved = m_man.MovePlace(row, ADelta);
    } catch (const std::exception &e) {
        ReportError(e, QStringLiteral("TDataPlaceBox.SaveDataPlaceList"), QStringLiteral("データの場所の登録に失敗しました。"));
    }
    refresh(moved);
    m_grid->setFocus();
}
