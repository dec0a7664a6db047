/*
 * Shows the steps of a database update, lets the user start it and follows its progress.
 * TDbUpdateGate holds the rows and does the work; the box turns clicks into calls of the gate and
 * the gate's signals into list, bar and waiting window. DbUpdateInit has to come before the box is
 * shown, and a started update ends with the gate's finished signal, which closes the box with the
 * result it carries. The last part uses a gate without the box to answer whether a data set's
 * version needs an update, and installs that check for the program.
 */
#include "dialogs/DbUpdateBox.h"

#include "controls/AnimeProgressDialog.h"
#include "controls/xControls.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The form's pictures: a red disc for the system database, a green one for a
// data set; in the list a tick for a done step and a cross for a failed one.
QPixmap discPicture(const QColor &AColor)
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AColor.darker(140), 2));
    p.setBrush(AColor);
    // 26 wide with 3 left on each side fills the 32 pixels and leaves room for the 2 pixel
    // outline.
    p.drawEllipse(QRectF(3, 3, 26, 26));
    // The short line and the dot below it form a white exclamation mark on the disc.
    p.setPen(QPen(Qt::white, 3));
    p.drawLine(QPointF(16, 9), QPointF(16, 18));
    p.drawPoint(QPointF(16, 23));
    return pm;
}

// 0 draws the tick and any other number the cross; refreshRow keeps negative numbers, which mean
// no picture, away from here.
QIcon stepIcon(int AImage)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (AImage == 0) {
        p.setPen(QPen(QColor(0, 128, 0), 2.5));
        p.drawPolyline(QPolygonF({QPointF(3, 8), QPointF(7, 12), QPointF(13, 4)}));
    } else {
        p.setPen(QPen(QColor(192, 0, 0), 2.5));
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
    }
    return QIcon(pm);
}

// The check created by InstallDbUpdateGate, owned here; null while none is installed.
IDbUpdateGate *g_installed = nullptr;

} // namespace

TDbUpdateBox::TDbUpdateBox(TDM &ADM, std::unique_ptr<IDbSafetyCopy> ASafety, QWidget *AParent)
    : TBSDI(AParent, TBSDIBorder::Dialog),
      m_gate(std::make_unique<TDbUpdateGate>(ADM, std::move(ASafety))),
      m_anime(std::make_unique<TxAnimeProgressDialog>())
{
    setWindowTitle(QStringLiteral("データベースの更新"));
    setObjectName(QStringLiteral("DbUpdateBox"));
    ManualFree = true;
    // Only a title bar is asked for, without a close button, so the box is left through its own
    // buttons or the keyboard.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(472, 520);

    m_picture = new QLabel(this);
    m_picture->setFixedSize(32, 32);
    m_title1 = new QLabel(QStringLiteral("データの更新を行います。"), this);
    m_title1->setObjectName(QStringLiteral("lblTitle1"));

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("ListView1"));
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setHeaderLabels({QStringLiteral("Ver."), QStringLiteral("説明"), QStringLiteral("状況")});
    m_list->setAlternatingRowColors(true);

    m_detail = new QTextEdit(this);
    m_detail->setObjectName(QStringLiteral("RichEdit1"));
    m_detail->setReadOnly(true);
    m_detail->setFixedHeight(120);

    m_agree = new TxCheckBox(QStringLiteral("データの更新に同意します。"), this);
    m_agree->setObjectName(QStringLiteral("cboxAgree"));
    m_title2 = new QLabel(this);
    m_title2->setObjectName(QStringLiteral("lblTitle2"));
    m_title3 = new QLabel(this);
    m_title3->setObjectName(QStringLiteral("lblTitle3"));
    for (QLabel *l : {m_title2, m_title3}) {
        l->setWordWrap(true);
        l->setStyleSheet(QStringLiteral("color: red;"));
    }

    m_progressPanel = new QWidget(this);
    m_progressPanel->setObjectName(QStringLiteral("pnlProgress"));
    auto *pl = new QVBoxLayout(m_progressPanel);
    pl->setContentsMargins(0, 0, 0, 0);
    pl->addWidget(new QLabel(QStringLiteral("データの更新中です…"), m_progressPanel));
    m_bar = new QProgressBar(m_progressPanel);
    m_bar->setObjectName(QStringLiteral("ProgressBar1"));
    m_bar->setTextVisible(false);
    pl->addWidget(m_bar);
    m_progressPanel->hide();

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("btnOk"));
    m_cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    for (QPushButton *b : {m_ok, m_cancel}) {
        // Keeps QDialog from making one of these the button that Enter presses, as an update
        // should start only on purpose.
        b->setAutoDefault(false);
        b->setFixedSize(80, 25);
    }
    Child_OKButton = m_ok;

    auto *top = new QHBoxLayout;
    top->addWidget(m_picture);
    top->addWidget(m_title1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(12, 12, 12, 12);
    main->addLayout(top);
    main->addWidget(m_list, 1);
    main->addWidget(m_detail);
    main->addWidget(m_agree);
    main->addWidget(m_title2);
    main->addWidget(m_title3);
    main->addWidget(m_progressPanel);
    main->addLayout(buttons);

    connect(m_agree, &QCheckBox::toggled, this, &TDbUpdateBox::cboxAgreeClick);
    connect(m_ok, &QPushButton::clicked, this, &TDbUpdateBox::btnOkClick);
    connect(m_cancel, &QPushButton::clicked, this, &TDbUpdateBox::reject);
    connect(m_list, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *AItem) {
        // The row's position is the index into the gate's rows, so the list must keep their order
        // and must not be sorted. Clearing the list gives a null item, which empties the text.
        m_detail->setPlainText(AItem ? m_gate->Detail(m_list->indexOfTopLevelItem(AItem)) : QString());
    });
    connect(m_gate.get(), &TDbUpdateGate::busy, this, &TDbUpdateBox::onBusy);
    connect(m_gate.get(), &TDbUpdateGate::rowChanged, this, &TDbUpdateBox::refreshRow);
    connect(m_gate.get(), &TDbUpdateGate::stepProgress, this, [this](int ADone, int ATotal) {
        // The range is set each time because the total may differ between steps: 3 of 10 fills 30
        // percent. A total of 0 makes Qt show a moving bar without a value.
        m_bar->setRange(0, ATotal);
        m_bar->setValue(ADone);
    });
    connect(m_gate.get(), &TDbUpdateGate::finished, this, [this](int AModal) {
        m_ok->setProperty("Tag", 0);
        // Closes through done() directly, because reject() refuses while the gate is running.
        done(AModal);
    });

    InitFlg = true;
}

TDbUpdateBox::~TDbUpdateBox() = default;

// Can be called again for another database, since each part is set anew. AgreeVisible() also tells
// the two cases apart: a data set gets the green disc, the backup warnings, the agreement and
// Cancel, the system database the red disc and none of these.
void TDbUpdateBox::DbUpdateInit(int ADbType, const QString &AVersionText)
{
    m_gate->DbUpdateInit(ADbType, AVersionText);
    const bool dataSet = m_gate->AgreeVisible();
    m_picture->setPixmap(discPicture(dataSet ? QColor(0, 160, 60) : QColor(210, 30, 30)));
    m_title1->setText(m_gate->Title());
    m_title2->setText(dataSet ? QStringLiteral("バックアップを取得せずに、この処理を行うと元に戻すことが出来ません。") : QString());
    m_title3->setText(dataSet ? QStringLiteral("必ずバックアップを取得後に実行することを強く推奨します。") : QString());
    m_title2->setVisible(dataSet);
    m_title3->setVisible(dataSet);
    m_agree->setVisible(dataSet);
    m_agree->setChecked(false);
    m_cancel->setVisible(dataSet);
    // Called directly because unchecking a box that is already unchecked sends no signal, and OK
    // would keep its old state.
    cboxAgreeClick();
    fillList();
}

void TDbUpdateBox::fillList()
{
    m_list->clear();
    // The widths are meant for 96 dpi and grow with the screen: at 144 dpi the factor is 1.5 and
    // the columns become 90, 420 and 120.
    const double scale = logicalDpiX() / 96.0;
    m_list->setColumnWidth(0, qRound(60 * scale));
    m_list->setColumnWidth(1, qRound(280 * scale));
    m_list->setColumnWidth(2, qRound(80 * scale));
    for (const TDbUpdateRow &r : m_gate->Rows())
        m_list->addTopLevelItem(new QTreeWidgetItem(QStringList{r.Version, r.Comment1, r.Status}));
    // Choosing the first row also fills the detail text through currentItemChanged. An empty list
    // has no row to choose, so the text is cleared by hand.
    if (m_list->topLevelItemCount() > 0)
        m_list->setCurrentItem(m_list->topLevelItem(0));
    else
        m_detail->clear();
    m_progressPanel->hide();
    m_bar->setValue(0);
}

void TDbUpdateBox::refreshRow(int ARow)
{
    QTreeWidgetItem *item = m_list->topLevelItem(ARow);
    // Rows that are not in the list or no longer known to the gate are ignored; topLevelItem gives
    // null for a negative or too large number.
    if (!item || ARow >= m_gate->Rows().size())
        return;
    const TDbUpdateRow &r = m_gate->Rows()[ARow];
    item->setText(2, r.Status);
    item->setIcon(0, r.Image < 0 ? QIcon() : stepIcon(r.Image));
    // The panel appears with the first row that changes and stays until fillList hides it.
    m_progressPanel->show();
}

void TDbUpdateBox::cboxAgreeClick()
{
    // The gate decides whether OK is allowed; the box only tells it the state of the check box.
    m_ok->setEnabled(m_gate->OkEnabled(m_agree->isChecked()));
}

void TDbUpdateBox::btnOkClick()
{
    // A second click during the update must not start it again.
    if (m_gate->Running())
        return;
    // Tag is 1 from here until the finished signal. Tag and the interim result 4 are set before
    // Run(), because a finished signal sent inside Run() would otherwise have its result
    // overwritten.
    m_ok->setProperty("Tag", 1);
    setResult(4);
    m_gate->Run();
}

void TDbUpdateBox::onBusy(const QString &ACaption, const QString &AText)
{
    // An empty caption means the busy phase is over: the waiting window goes and this box returns
    // to the front. Otherwise the window is shown with the new texts.
    if (ACaption.isEmpty()) {
        m_anime->Hide();
        raise();
        activateWindow();
        return;
    }
    m_anime->SetCaption(ACaption);
    m_anime->SetInfoLabel(AText);
    m_anime->SetCancelBtnShow(false);
    m_anime->Execute(this);
}

// Cancel and Esc both end here. While the update runs they are ignored, so the box cannot
// disappear in the middle of it; before that it closes with result 2.
void TDbUpdateBox::reject()
{
    if (m_gate->Running())
        return;
    done(2);
}

// ------------------------------------------------------------ the check

TDbUpdateGateCheck::TDbUpdateGateCheck(TDM &ADM) : m_gate(std::make_unique<TDbUpdateGate>(ADM)) {}

TDbUpdateGateCheck::~TDbUpdateGateCheck() = default;

bool TDbUpdateGateCheck::NeedsUpdate(const QString &AVersion)
{
    // An empty text would make the gate read the open data set's version.
    if (AVersion.trimmed().isEmpty())
        return false;
    // Sets the gate up anew for each question, so the answer depends on AVersion and not on an
    // earlier call.
    m_gate->DbUpdateInit(1, AVersion);
    return m_gate->DataUpdateJikkoFlg();
}

void InstallDbUpdateGate(TDM &ADM)
{
    // Makes a repeated call replace the earlier check instead of leaving it behind.
    RemoveDbUpdateGate();
    g_installed = new TDbUpdateGateCheck(ADM);
    SetDbUpdateGate(g_installed);
}

void RemoveDbUpdateGate()
{
    if (!g_installed)
        return;
    // The setter hands back the gate in use, so setting null is how the current one is found out.
    // By the delete below, the program no longer points to the check.
    IDbUpdateGate *current = SetDbUpdateGate(nullptr);
    if (current != g_installed)
        SetDbUpdateGate(current); // someone else's gate stays
    delete g_installed;
    // Back to null, so a further call returns at the top and nothing is deleted twice.
    g_installed = nullptr;
}
