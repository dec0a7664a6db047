/*
 * Shows the ten areas of the relay server or the cloud share in a grid and lets the operator send,
 * receive, delete, release or choose one. TDataTusinCore holds the area lists, grid cells, focused
 * row and hooks and carries out the requests; form, model and delegate work on that same state, so
 * a change to the cells needs Model->Refresh(). ShowDisplay enters by process kind, Cloud_Sentaku
 * and Cloud_Sentaku2 for choosing a cloud area. While m_busy is set, keys and closing are refused,
 * because requests let the event loop run.
 */
#include "tusinforms/DataTusin.h"

#include "database/DataModule.h"
#include "foundation/AccInfRec.h"
#include "foundation/DateTexts.h"
#include "foundation/GlobalRecords.h"
#include "foundation/HtmlHelp.h"
#include "foundation/MessageSink.h"
#include "foundation/ShellHooks.h"
#include "tusinforms/TusinSettei.h"
#include "tusinforms/TusinSettiPas.h"
#include "communication/TusinRequest.h"
#include "controls/GridRoutines.h"
#include "controls/WindowUtils.h"
#include "database/AccReg.h"
#include "database/AccessGates.h"
#include "foundation/ScreenCursor.h"
#include "tusinforms/HikakuMess2.h"
#include "tusinforms/TusinText.h"
#include "tusinforms/WaitMess.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>


namespace {

// Registers the form class while the program's statics are initialised. The constructor mentions
// the variable so that it does not count as unused.
const bool g_registered = RegisterDataTusin();

// Column order of the grid. The width tables in SetGridLayout and the cells of TAreaGrid are
// indexed by it, so a new column has to be entered there too.
enum Col { cNo, cCs, cName, cYear, cPeriod, cSend, cRecv, cVer, cCount };

const QString Unused = QStringLiteral("未使用");
const QString InUse = QStringLiteral("使用中");

// A static inside the function exists from the first call on, so the setup can be installed even
// during static initialisation.
std::function<void(TDataTusinCore &)> &coreSetup()
{
    static std::function<void(TDataTusinCore &)> setup;
    return setup;
}

TDataTusinMenuNotices &menuNotices()
{
    static TDataTusinMenuNotices notices;
    return notices;
}

const QString MsgNoId = QStringLiteral("　\r\n通信IDが設定されてません。通信設定で設定して下さい。\r\n ");
const QString MsgNoPassword = QStringLiteral("　\r\nパスワードが設定されてません。通信設定で設定して下さい。\r\n ");

QString ymd(TDateTime ADate)
{
    return ADate.toDate().toString(QStringLiteral("yyyy/MM/dd"));
}

// Keeps the first ten characters of each value, so a time behind a yyyy/MM/dd date is cut off.
QString period(const QString &AStart, const QString &AEnd)
{
    return AStart.left(10) + QStringLiteral(" ～ ") + AEnd.left(10);
}

// The first and last two characters are read as two numbers: "0312" gives 3 and 12. A blank
// version stays blank.
QString verText(const QString &AVer)
{
    const QString v = AVer.trimmed();
    if (v.isEmpty())
        return QString();
    return TDataTusinCore::GetDataVerText(v.left(2).toInt(), v.right(2).toInt());
}

} // namespace

bool RegisterDataTusin()
{
    static const bool done = RegisterSyoriClass<TfmDataTusin>(DataTusinProcessName);
    return done;
}

void SetDataTusinCoreSetup(std::function<void(TDataTusinCore &)> ASetup)
{
    coreSetup() = std::move(ASetup);
}

void SetDataTusinMenuNotices(TDataTusinMenuNotices ANotices)
{
    menuNotices() = std::move(ANotices);
}

void InstallDataTusinAreaChooser()
{
    // Each request gets a form of its own, and its three result fields are copied out after the
    // dialog has ended, before the form is destroyed. Kind 6 is the one that takes the
    // Cloud_Sentaku2 route.
    SetTusinSetteiAreaChooser([](int AKind, const QString &APath) {
        TfmDataTusin f(*DM, QApplication::activeWindow());
        if (AKind == 6)
            f.Cloud_Sentaku2(APath);
        else
            f.Cloud_Sentaku(APath);
        return TCloudAreaChoice{f.FSentaku, f.FiLine, f.FShogou};
    });
}

// ------------------------------------------------------------------ model

TDataTusinAreaModel::TDataTusinAreaModel(TAreaGrid &ACells, QObject *AParent)
    : QAbstractTableModel(AParent), m_cells(ACells)
{
}

// A valid parent has no rows, as a flat table model must answer; the top level always has ten,
// used or not.
int TDataTusinAreaModel::rowCount(const QModelIndex &AParent) const
{
    return AParent.isValid() ? 0 : 10;
}

int TDataTusinAreaModel::columnCount(const QModelIndex &AParent) const
{
    return AParent.isValid() ? 0 : cCount;
}

QVariant TDataTusinAreaModel::data(const QModelIndex &AIndex, int ARole) const
{
    if (!AIndex.isValid() || AIndex.row() >= 10 || AIndex.column() >= cCount)
        return {};
    if (ARole == Qt::DisplayRole)
        return m_cells[AIndex.row()][AIndex.column()];
    if (ARole == Qt::TextAlignmentRole)
        return int((AIndex.column() == cName ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter);
    return {};
}

QVariant TDataTusinAreaModel::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const
{
    if (AOrientation != Qt::Horizontal || ARole != Qt::DisplayRole)
        return {};
    switch (ASection) {
    case cNo: return QStringLiteral("No.");
    case cCs: return QStringLiteral("状況");
    case cName: return QStringLiteral("データ名");
    case cYear: return m_cloud ? QStringLiteral("年度") : QStringLiteral("会計年度");
    case cPeriod: return QStringLiteral("会計期間");
    case cSend: return m_cloud ? QStringLiteral("使用開始日時") : QStringLiteral("送信日時");
    case cRecv: return m_cloud ? QStringLiteral("最終更新日時") : QStringLiteral("受信日時");
    case cVer: return QStringLiteral("バージョン");
    }
    return {};
}

// The year and time headings depend on the layout, so the view has to be told that the whole
// header changed.
void TDataTusinAreaModel::SetCloudLayout(bool ACloud)
{
    m_cloud = ACloud;
    emit headerDataChanged(Qt::Horizontal, 0, cCount - 1);
}

// The cells are written directly by the form and the core, past the model, so the view learns of
// changes only through this call.
void TDataTusinAreaModel::Refresh()
{
    emit dataChanged(index(0, 0), index(9, cCount - 1));
}

// --------------------------------------------------------------- delegate

TDataTusinAreaDelegate::TDataTusinAreaDelegate(std::function<int()> AProcType, std::function<int()> AFocusedRow,
                                               QObject *AParent)
    : QStyledItemDelegate(AParent), m_procType(std::move(AProcType)), m_focusedRow(std::move(AFocusedRow))
{
}

QColor TDataTusinAreaDelegate::OddRowColor(int AProcType)
{
    if (AProcType == 1)
        return QColor(255, 240, 225);
    if (AProcType == 2)
        return QColor(187, 217, 255);
    return QColor(Qt::white);
}

QColor TDataTusinAreaDelegate::FrameColor(int AProcType)
{
    return AProcType == 2 ? QColor(0, 64, 128) : QColor(255, 128, 0);
}

QColor TDataTusinAreaDelegate::TextColor(bool AFocused)
{
    return AFocused ? QColor(255, 128, 0) : QColor(Qt::black);
}

// Paints the cell wholly by itself, without the base class, so the style's own selection look does
// not appear; the focused row is marked by text colour and frame instead.
void TDataTusinAreaDelegate::paint(QPainter *P, const QStyleOptionViewItem &AOption, const QModelIndex &AIndex) const
{
    const int kind = m_procType();
    const bool focused = AIndex.row() == m_focusedRow();
    const QRect r = AOption.rect;
    P->save();
    // Rows 2, 4, 6 ... carry the colour of the kind.
    P->fillRect(r, AIndex.row() % 2 == 1 ? OddRowColor(kind) : QColor(Qt::white));
    P->setFont(AOption.font);
    P->setPen(TextColor(focused));
    const QString text = AIndex.data(Qt::DisplayRole).toString();
    if (AIndex.column() == cName)
        P->drawText(r.adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    else
        P->drawText(r, Qt::AlignHCenter | Qt::AlignVCenter, text);
    if (focused) {
        const QColor c = FrameColor(kind);
        // Each cell draws its piece of one frame around the row: bands above and below everywhere,
        // the left edge in the first column and the right edge in the last. In a 22-pixel row
        // starting at 0, bottom() is 21 and the lower band covers 18 to 21.
        P->fillRect(QRect(r.left(), r.top(), r.width(), 4), c);
        P->fillRect(QRect(r.left(), r.bottom() - 3, r.width(), 4), c);
        if (AIndex.column() == cNo)
            P->fillRect(QRect(r.left(), r.top(), 4, r.height()), c);
        if (AIndex.column() == cVer)
            P->fillRect(QRect(r.right() - 3, r.top(), 4, r.height()), c);
    }
    P->restore();
}

// ------------------------------------------------------------------- form

TfmDataTusin::TfmDataTusin(QWidget *AParent) : TfmDataTusin(*DM, AParent) {}

// Order matters here: the core must exist before build() hands its cells to the model, and InitFlg
// is set last because showRelayDialog refuses to open a form without it.
TfmDataTusin::TfmDataTusin(TDM &ADM, QWidget *AParent)
    : TBSDI(AParent, TBSDIBorder::Dialog), m_dm(ADM), m_core(std::make_unique<TDataTusinCore>(&ADM))
{
    (void)g_registered;
    setObjectName(QStringLiteral("fmDataTusin"));
    setWindowTitle(q("データ通信"));
    HistAdd = true;
    MenuMin = false;
    MultiShow = false;
    FormSize = false;
    Zoom = false;
    if (coreSetup())
        coreSetup()(*m_core);
    build();
    SetGridLayout(false);
    SetFKeyCaptions();
    InitFlg = true;
}

TfmDataTusin::~TfmDataTusin()
{
    StopFocusTracking();
}

void TfmDataTusin::build()
{
    Label1 = new QLabel(q("中継サーバー情報"), this);
    Model = new TDataTusinAreaModel(m_core->GridCells, this);
    cxgDt1 = new QTableView(this);
    cxgDt1->setObjectName(QStringLiteral("cxgDt1"));
    cxgDt1->setModel(Model);
    // The delegate gets two functions instead of values, so each paint sees the current kind and
    // row without being told of a change.
    Delegate = new TDataTusinAreaDelegate([this] { return ProcType(); }, [this] { return m_core->FocusedRow; }, this);
    cxgDt1->setItemDelegate(Delegate);
    cxgDt1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SetGridSelection(cxgDt1, false);
    cxgDt1->verticalHeader()->hide();
    cxgDt1->horizontalHeader()->setHighlightSections(false);
    cxgDt1->setCornerButtonEnabled(false);
    // Ignores the change from or to no row. The first positioning has no previous row, which is
    // why SetFocusedRow calls followRow itself.
    connect(cxgDt1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &ACur, const QModelIndex &APrev) {
                if (ACur.isValid() && APrev.isValid())
                    followRow(ACur.row());
            });
    HintArea = new QPlainTextEdit(this);
    HintArea->setObjectName(QStringLiteral("HintArea"));
    HintArea->setReadOnly(true);
    HintArea->setFocusPolicy(Qt::NoFocus);

    auto *keys = new QHBoxLayout;
    auto key = [&](const char *name) {
        auto *b = new QPushButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        // The buttons take no focus, so a click on one leaves the keyboard with the grid.
        b->setFocusPolicy(Qt::NoFocus);
        keys->addWidget(b);
        return b;
    };
    ESC = key("ESC");
    F1 = key("F1");
    F2 = key("F2");
    F3 = key("F3");
    F4 = key("F4");
    F5 = key("F5");
    F6 = key("F6");
    F7 = key("F7");
    F8 = key("F8");
    keys->addStretch();
    F12 = key("F12");
    for (QPushButton *b : {F6, F7, F8})
        b->hide();
    connect(ESC, &QPushButton::clicked, this, [this] { escClick(); });
    // These keys share one handler that tells them apart by pointer; keyPressEvent passes the same
    // pointers, so mouse and keyboard run the same code.
    for (QPushButton *b : {F1, F2, F3, F4, F5, F6, F7, F8, F12})
        connect(b, &QPushButton::clicked, this, [this, b] { f1Click(b); });

    auto *v = new QVBoxLayout(this);
    v->addWidget(Label1);
    v->addWidget(cxgDt1, 1);
    v->addWidget(HintArea);
    v->addLayout(keys);
    // Sizes are meant for 96 dpi and scaled from there: at 120 dpi the factor is 1.25 and a width
    // of 989 becomes 1236.
    const double f = logicalDpiX() / 96.0;
    resize(int(989 * f), int(397 * f));
    cxgDt1->verticalHeader()->setDefaultSectionSize(int(22 * f));
    cxgDt1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    cxgDt1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    cxgDt1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // All ten rows show without scrolling.
    cxgDt1->setMinimumHeight(cxgDt1->horizontalHeader()->sizeHint().height() + 10 * int(22 * f) +
                             2 * cxgDt1->frameWidth() + 2);
    HintArea->setFixedHeight(HintArea->fontMetrics().lineSpacing() * 4 + 14);
    HintArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    HintArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (int r = 0; r < 10; ++r)
        m_core->GridCells[r][cNo] = QString::number(r + 1);
}

// Switches columns and headings between relay and cloud. The visible widths add up to 953 for the
// relay, whose status column is hidden, and 950 for the cloud, so both fit the window of 989 that
// has no scroll bar.
void TfmDataTusin::SetGridLayout(bool ACloud)
{
    const double f = logicalDpiX() / 96.0;
    static const int relay[cCount] = {40, 75, 300, 80, 180, 134, 134, 85};
    static const int cloud[cCount] = {40, 75, 266, 53, 175, 128, 128, 85};
    const int *w = ACloud ? cloud : relay;
    for (int c = 0; c < cCount; ++c)
        cxgDt1->setColumnWidth(c, int(w[c] * f));
    cxgDt1->setColumnHidden(cCs, !ACloud);
    Model->SetCloudLayout(ACloud);
    for (int r = 0; r < 10; ++r)
        m_core->GridCells[r][cNo] = QString::number(r + 1);
    Model->Refresh();
}

// Reads lines of the form name=value and skips those without "=". "SyoriType=2" sets kind 2; a
// negative or unreadable number leaves the kind as it is.
void TfmDataTusin::SetOptions(const QStringList &AOptions)
{
    FOptions = AOptions;
    for (const QString &line : AOptions) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString name = line.left(eq).trimmed();
        bool ok = false;
        const int value = line.mid(eq + 1).trimmed().toInt(&ok);
        if (name.compare(QLatin1String("SyoriType"), Qt::CaseInsensitive) == 0 && ok && value >= 0)
            m_core->FProcType = value;
        // There are no MDI windows: 0 to 2 give a normal window, others stay on top.
        if (name.compare(QLatin1String("FormStyle"), Qt::CaseInsensitive) == 0)
            setWindowFlag(Qt::WindowStaysOnTopHint, !(ok && value >= 0 && value <= 2));
    }
    SetFKeyCaptions();
}

void TfmDataTusin::SetPrepare(bool AValue)
{
    FPrepare = AValue;
    const int kind = ProcType();
    if (kind == 2) {
        MenuMin = false;
        SystemDef.OneTimeDataPath.clear();
    }
    // Kinds 1, 2 and 25 get their list from fnServerInfoDisp, which contacts the server first, so
    // it is not shown from here.
    if (kind != 1 && kind != 2 && kind != 25)
        DispServerList();
    FirstTimeFlg = false;
}

// Checks what the kind needs, then opens the dialog or runs the relay process. The result is -1
// for a refusal; a modal dialog of kind 1 or 2 answers 1 when the core has set RestoreSW and 0
// otherwise, and a window that is not modal answers 0 at once.
int TfmDataTusin::ShowDisplay(TIShowType AShowType)
{
    TDataTusinCore &c = *m_core;
    const int kind = ProcType();
    ScreenCursor::setShape(Qt::ArrowCursor);
    c.clsousin = 0;
    int result = -1;
    m_shown = false;
    if (kind == 2 && AccInf.CLOUD_LINE != 0 && AppType != vqatSBC) {
        ShowMessageBox(q("クラウドシェアデータでデータ受信は実行できません。"), MsgType::Information, MsgButtons::Ok);
    } else {
        try {
            QVariant v;
            ReadAccReg(q("通信設定"), q("クラウド区分"), q("整数"), QStringLiteral("0"), v);
            c.clsousin = v.toInt();
        } catch (const std::exception &) {
            // No data set open: the default.
        }
        // Arms the server read that showEvent starts for kinds 1, 2 and 25; fnServerInfoDisp
        // clears the flag, so it happens once.
        syokisw = true;
        syorimei = MervaDataFlg == 1 || MervaDataFlg == 2 ? q("データ送受信") : q("データ通信");
        if (kind == 1 || kind == 2) {
            if (AccInf.WEB_HOLDER.trimmed().isEmpty())
                ShowMessageBox(MsgNoId, MsgType::Warning, MsgButtons::Ok);
            else if (AccInf.PASWORD.trimmed().isEmpty())
                ShowMessageBox(MsgNoPassword, MsgType::Warning, MsgButtons::Ok);
            else
                result = showRelayDialog(AShowType);
        } else if (kind >= 3 && kind <= 10) {
            result = runRelayProcess();
            // 1: kind 8 read the server and shows its list.
            if (kind == 8 && result == 1)
                result = showRelayDialog(AShowType);
        } else {
            result = showRelayDialog(AShowType);
        }
    }
    // A form that never showed is not closed by anyone: it goes now.
    if (!m_shown && !ManualFree)
        deleteLater();
    return result;
}

int TfmDataTusin::showRelayDialog(TIShowType AShowType)
{
    const int kind = ProcType();
    if (AShowType != istShowModal) {
        // Set before the window appears, so that ShowDisplay does not delete a form that is on
        // screen.
        m_shown = true;
        show();
        return 0;
    }
    if (!MultiShow && MenuHostProc && MenuHostProc(10, QString()) > 0) {
        ShowMessageBox(q("メニュー以外の処理が開いています。\r全ての処理を閉じてから処理を実行してください。"),
                       MsgType::Warning, MsgButtons::Yes);
        return -1;
    }
    if (!InitFlg) {
        ShowMessageBox(q("%1画面の初期化に失敗しました。\r処理を終了します。").arg(windowTitle()), MsgType::Error,
                       MsgButtons::Yes);
        return -1;
    }
    SetDaialogShowPlace(0, 0, 0, 0, dsScreenCenter);
    SetPrepare(true);
    setKindCaption();
    // Cleared before the dialog runs, since its value afterwards decides the result for kinds 1
    // and 2.
    m_core->RestoreSW = false;
    m_shown = true;
    exec();
    if (kind == 1 || kind == 2)
        return m_core->RestoreSW ? 1 : 0;
    return -1;
}

// A kind missing from the table keeps its present caption and help page.
void TfmDataTusin::setKindCaption()
{
    static const struct {
        int kind;
        const char *caption;
        const char *help;
    } kinds[] = {
        {1, "データ送信", "tsusin01.html"},     {2, "データ受信", "tsusin02.html"},
        {3, "現金出納帳送信", "tsusin06.html"}, {4, "現金出納帳受信", "tsusin07.html"},
        {5, "マスター送信", "tsusin10.html"},   {8, "サーバー確認", "tsusin09.html"},
    };
    for (const auto &k : kinds) {
        if (k.kind == ProcType()) {
            setWindowTitle(q(k.caption));
            FHelpFile = QString::fromLatin1(k.help);
        }
    }
}

// Runs kinds 3 to 10 behind a wait window: checks first, then the operator's consent, then the
// request. It answers 1 only for kind 8 after a successful request, on which ShowDisplay opens the
// list.
int TfmDataTusin::runRelayProcess()
{
    TDataTusinCore &c = *m_core;
    const int kind = ProcType();
    if (kind != 7 && MenuHostProc && MenuHostProc(10, QString()) > 0) {
        ShowMessageBox(q("　\r\n現在メニュー以外の画面を表示中なので、") + syorimei + q("処理は行えません。") +
                           QStringLiteral("\r\n "),
                       MsgType::Warning, MsgButtons::Ok);
        return -1;
    }
    // The cash-book link's own ID and password.
    const int stopped = kind == 6 ? 0 : -1;
    if (AccInf.WEB_HOLDER2[1].trimmed().isEmpty()) {
        ShowMessageBox(MsgNoId, MsgType::Warning, MsgButtons::Ok);
        return stopped;
    }
    if (AccInf.PASWORD2[1].trimmed().isEmpty()) {
        ShowMessageBox(MsgNoPassword, MsgType::Warning, MsgButtons::Ok);
        return stopped;
    }

    // From here every end resets the cursor, drops the wait window, sets the
    // caption of the kind and closes the job history of kinds 3 to 5.
    const bool history = kind >= 3 && kind <= 5;
    std::unique_ptr<TfmWaitMess> wait;
    bool historyStarted = false;
    // Each return after the cursor change below must go through finish. The history is closed only
    // if it was opened, so an early refusal leaves no closing record without an opening one.
    auto finish = [&](int AResult) {
        ScreenCursor::setShape(Qt::ArrowCursor);
        wait.reset();
        setKindCaption();
        if (history && historyStarted)
            PutProcRirekiInfo(1);
        return AResult;
    };
    ScreenCursor::setShape(Qt::WaitCursor);
    if ((kind == 3 || kind == 4 || kind == 5 || kind == 8) && c.fnSyouninUmu()) {
        ShowMessageBox(q("現在ご利用中のデータは承認済み仕訳が含まれます。\r\n現金出納帳通信処理は行えません。"),
                       MsgType::Warning, MsgButtons::Ok);
        return finish(-1);
    }
    const bool merged = AccInf.GassanDataKbn == 1 || AccInf.GassanDataKbn == 2;
    if ((kind == 3 || kind == 5) && merged) {
        ShowMessageBox(q("現在選択中のデータは合算データのため、現金出納帳の送信処理は行えません。\r\n "),
                       MsgType::Warning, MsgButtons::Ok);
        return finish(-1);
    }
    if (kind == 3 || kind == 5 || kind == 7 || kind == 9) {
        // The cash book's own update is running: nothing is said.
        if (FindWindowByName(QString(), q("現金出納帳バージョンアップ")))
            return finish(-1);
        if (ShowMessageBox(q("  \r\n中継サーバーにデータを送信します。\r\n "), MsgType::Confirmation,
                           MsgButtons::YesNo) != mrYes)
            return finish(-1);
    }
    if (kind == 4 && merged) {
        ShowMessageBox(q("現在選択中のデータは合算データのため、現金出納帳の受信処理は行えません。\r\n "),
                       MsgType::Warning, MsgButtons::Ok);
        return finish(-1);
    }

    const double f = logicalDpiX() / 96.0;
    wait = std::make_unique<TfmWaitMess>(this);
    wait->resize(int(435 * f), int(194 * f));
    for (int n : {1, 4, 5})
        wait->CheckBox(n)->hide();
    wait->SetStep(2, q("認証チェック　実行中"), TTusinStepState::Running);
    wait->SetStep(3, q("中継サーバー情報確認"), TTusinStepState::Waiting);
    wait->show();
    c.Pause();
    setKindCaption();
    if (history) {
        PutProcRirekiInfo(0);
        historyStarted = true;
    }
    if (kind == 8) {
        HintArea->setFixedWidth(int(822 * f));
        resize(int(863 * f), height());
    }
    if (AppType != vqatSA && m_dm.AccDatInConnection(1, SystemDef.SERVERNAME, SystemDef.IBPATHDAT, false)) {
        // The wait window is hidden while the question is open and comes back only after a yes.
        wait->hide();
        if (ShowMessageBox(q("　\r\nこのデータは他のオペレータが使用中です。") + windowTitle() + q("を開始しますか？") +
                               QStringLiteral("\r\n "),
                           MsgType::Confirmation, MsgButtons::YesNo) != mrYes)
            return finish(-1);
        wait->show();
    }
    wait->SetStep(2, q("認証チェック　終了"), TTusinStepState::Done);
    wait->SetStep(3, q("中継サーバー情報確認　実行中"), TTusinStepState::Running);
    c.Pause();
    // The hook set here points to the wait window, so the old hooks must be back before finish or
    // the reset destroys that window.
    const TDataTusinHooks saved = c.Hooks;
    TfmWaitMess *w = wait.get();
    c.Hooks.HideProgress = [w] { w->hide(); };
    const bool read = c.fnServerInfo();
    c.Hooks = saved;
    if (!read)
        return finish(0);
    wait.reset();
    zendatasw = false;
    // These kinds have no information request of their own, so the request
    // above never succeeds for them; kind 8 would show its list.
    return finish(kind == 8 ? 1 : 0);
}

// Compares the open data set with the area about to be overwritten. It answers 2 when password,
// name and start date all agree, 1 when the operator accepts the differences and -1 when not.
int TfmDataTusin::fnSousinHikaku(int AIndex)
{
    const TDataTusinCore &c = *m_core;
    const int i = qBound(0, AIndex, 9);
    const QString start = ymd(AccInf.KISHU);
    const bool password = AccInf.PASWORD2[1] != c.Pas_Word[i];
    const bool name = AccInf.SHOUGOU != c.Data_Name[i];
    // Only the date part is compared: ymd gives ten characters, and the server's value is cut to
    // the same length.
    const bool kikan = start != c.Sta_Kikan[i].left(10);
    if (!password && !name && !kikan)
        return 2;
    if (!name && !kikan)
        return ShowMessageBox(q("中継サーバーに下記相違点のあるデータが存在します。このまま送信して上書きしてもいいですか？\r\n\r\nパスワードが違います。"),
                              MsgType::Confirmation, MsgButtons::YesNo) == mrYes
                   ? 1
                   : -1;
    // A difference in the password alone was settled by the simple question above; here the dialog
    // shows just the lines whose values differ.
    TfmHikakuMess2 w(this);
    w.Label3->setVisible(password);
    w.Label4->setVisible(name);
    w.Label5->setVisible(name);
    w.Label6->setVisible(name);
    w.Label5->setText(q("現在利用中の商号　：　") + AccInf.SHOUGOU);
    w.Label6->setText(q("中継サーバーの商号：　") + c.Data_Name[i]);
    w.Label7->setVisible(kikan);
    w.Label8->setVisible(kikan);
    w.Label9->setVisible(kikan);
    QString own = start + q(" ～ ") + ymd(AccInf.KIMATU);
    QString area = period(c.Sta_Kikan[i], c.End_Kikan[i]);
    // Both periods are replaced together, so the operator compares two dates in the same calendar.
    if (IsEraDisplay()) {
        own = HizukeToStr(QStringLiteral("yy/mm/dd"), 2, AccInf.KISHU) + q(" ～ ") +
              HizukeToStr(QStringLiteral("yy/mm/dd"), 2, AccInf.KIMATU);
        area = c.Sta_Kikan2[i] + q(" ～ ") + c.End_Kikan2[i];
    }
    w.Label8->setText(q("現在利用中の会計期間　：　") + own);
    w.Label9->setText(q("中継サーバーの会計期間：　") + area);
    w.exec();
    // The answer is taken from HikakuYesNo, not from the result of exec().
    return HikakuYesNo ? 1 : -1;
}

void TfmDataTusin::closeEvent(QCloseEvent *AEvent)
{
    // The close box waits for a running send or receive.
    if (m_busy) {
        AEvent->ignore();
        return;
    }
    TBSDI::closeEvent(AEvent);
}

// accept() and reject() both end here, so the close query runs for either. m_busy has to be
// cleared before the form is closed by code, or the call returns without effect. m_closeQueried
// keeps the query from running a second time if done is entered again meanwhile.
void TfmDataTusin::done(int r)
{
    if (m_busy)
        return;
    if (!m_closeQueried) {
        m_closeQueried = true;
        FormCloseQuery();
    }
    TBSDI::done(r);
    m_closeQueried = false;
}

// Connects the data set again if it is disconnected when the form closes, tells the menu about it
// and commits an open transaction on the definition database.
void TfmDataTusin::FormCloseQuery()
{
    TDataTusinCore &c = *m_core;
    if (!m_dm.IBDatabaseDAT.isConnected()) {
        const bool before = c.DisConectyoyaku;
        // Cleared first so that its value after fnDatConnect shows whether that call set it. The
        // earlier request is then merged back: true before and false after still ends as true.
        c.DisConectyoyaku = false;
        const bool connected = c.fnDatConnect();
        // A failed facility check leaves the data set to be disconnected;
        // any other failure has shown its warning and forgets the folder.
        const bool facility = !connected && c.DisConectyoyaku;
        c.DisConectyoyaku = before || facility;
        if (!connected && !facility)
            SystemDef.IBPATHDAT.clear();
        const TDataTusinMenuNotices &n = menuNotices();
        if (connected) {
            if (n.Company)
                n.Company(AccInf.SHOUGOU, ymd(AccInf.KISHU) + q(" ～ ") + ymd(AccInf.KIMATU));
            if (n.Facility)
                n.Facility(GetOpeDefSisetu(m_dm));
            if (n.Refresh) {
                n.Refresh();
                n.Refresh();
            }
        }
    }
    // A commit that fails is swallowed, so it cannot keep the form from closing.
    try {
        if (m_dm.IBTransactionDEF.inTransaction())
            m_dm.IBTransactionDEF.commit();
    } catch (const std::exception &) {
        // Nothing of this form waits in it.
    }
}

void TfmDataTusin::showEvent(QShowEvent *AEvent)
{
    TBSDI::showEvent(AEvent);
    // The server is asked once the form is being shown. runSentaku clears syokisw and reads the
    // list before exec(), so the request is not repeated here.
    if (syokisw && (ProcType() == 1 || ProcType() == 2 || ProcType() == 25))
        fnServerInfoDisp();
    SetFocusedRow(m_core->FocusedRow);
    if (cxgDt1->isEnabled())
        cxgDt1->setFocus();
}

void TfmDataTusin::onClose()
{
    // Disconnects only when this was asked for earlier and the connection still exists.
    if (m_core->DisConectyoyaku && m_dm.IBDatabaseDAT.isConnected())
        m_core->fnDatDisConnect();
    ScreenCursor::setShape(Qt::ArrowCursor);
}

// The captions also steer the keys: escClick and f1Click do nothing when the text is just "ESC:"
// or "F1:", so shortening one of these texts switches its key off.
void TfmDataTusin::SetFKeyCaptions()
{
    const bool area = isAreaDialog();
    ESC->setText(q("ESC:ｷｬﾝｾﾙ"));
    F1->setText(q("F1:ヘルプ"));
    F2->setText(q("F2:"));
    F3->setText(q("F3:"));
    F4->setText(area ? q("F4: 解除") : q("F4:"));
    F5->setText(area ? q("F5: 削除") : q("F5:ﾃﾞｰﾀ削除"));
    F6->setText(q("F6:"));
    F7->setText(q("F7:"));
    F8->setText(q("F8:"));
    F12->setText(area ? q("F12: 選択") : q("F12:実  行"));
}

// Forces the row into 0 to 9 and calls followRow directly, because the selection signal stays
// silent when the row does not change.
void TfmDataTusin::SetFocusedRow(int ARow)
{
    ARow = qBound(0, ARow, 9);
    cxgDt1->setCurrentIndex(Model->index(ARow, cName));
    followRow(ARow);
}

// Makes the row the one the keys act on and sets F4 and F5 for it. In the cloud layout, a named
// area marked 使用中 with share "2" allows F4 but not F5, one with share "1" and 未使用 the reverse, and
// a row without a name neither.
void TfmDataTusin::followRow(int ARow)
{
    m_core->FocusedRow = ARow;
    const auto &row = m_core->GridCells[ARow];
    if (m_core->IsCloud()) {
        const bool named = !row[cName].trimmed().isEmpty();
        // Release only an area in use, delete only a free one.
        F4->setEnabled(named && row[cCs].trimmed() == InUse);
        F5->setEnabled(named && m_core->Data_Share[ARow] == QLatin1String("1"));
    } else {
        F4->setEnabled(true);
        // Takes the relay state from the core, so moving to another row does not enable F5 again
        // after it was switched off.
        F5->setEnabled(m_core->F5Enabled);
    }
    SetFKeyCaptions();
    cxgDt1->viewport()->update();
}

// Asks the server for the area list behind a wait window and then fills the grid. It answers 0 for
// other kinds and for a failed request, otherwise -1, also when the operator declined; the callers
// here do not use the value.
int TfmDataTusin::fnServerInfoDisp()
{
    const int kind = ProcType();
    if (kind != 1 && kind != 2 && kind != 25 && kind != 26)
        return 0;
    syokisw = false;
    int result = -1;
    const bool cloud = kind >= 25;
    if (MenuHostProc && MenuHostProc(10, QString()) > 0) {
        ShowMessageBox(q("　\r\n現在メニュー以外の画面を表示中なので、") + (syorimei.isEmpty() ? windowTitle() : syorimei) +
                           q("処理は行えません。") +
                           QStringLiteral("\r\n "),
                       MsgType::Warning);
        return -1;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The request lets the event loop run: the keys and the close box wait
    // until the list is read.
    const bool wasBusy = m_busy;
    m_busy = true;
    TfmWaitMess wait(this);
    for (int n : {1, 4, 5})
        wait.CheckBox(n)->hide();
    const QString infoLine = cloud ? q("クラウドシェア情報確認") : q("中継サーバー情報確認");
    wait.SetStep(2, q("認証チェック　実行中"), TTusinStepState::Running);
    wait.SetStep(3, infoLine, TTusinStepState::Waiting);
    wait.show();
    m_core->Pause();
    if (kind == 1) {
        setWindowTitle(q("データ送信"));
        FHelpFile = QStringLiteral("tsusin01.html");
    } else if (kind == 2) {
        setWindowTitle(q("データ受信"));
        FHelpFile = QStringLiteral("tsusin02.html");
    }
    bool read = true;
    m_listBlocked = false;
    // Another operator on the same data set stops the cloud kinds outright, while the relay kinds
    // may go on after a yes. A no switches off F5 and F12 in the core as well as on the buttons,
    // since followRow sets F5 from the core.
    if (AppType != vqatSA && m_dm.AccDatInConnection(1, SystemDef.SERVERNAME, m_core->DataFolder(), false)) {
        if (cloud) {
            wait.hide();
            ShowMessageBox(q("このデータは他のオペレータが使用中です。 "), MsgType::Warning);
            m_listBlocked = true;
            read = false;
        } else {
            wait.hide();
            if (ShowMessageBox(q("　\r\nこのデータは他のオペレータが使用中です。") + windowTitle() + q("を開始しますか？") +
                                   QStringLiteral("\r\n "),
                               MsgType::Confirmation, MsgButtons::YesNo) != mrYes) {
                m_core->F5Enabled = m_core->F12Enabled = false;
                F5->setEnabled(false);
                F12->setEnabled(false);
                read = false;
            } else {
                wait.show();
            }
        }
    }
    if (read) {
        wait.SetStep(2, q("認証チェック　終了"), TTusinStepState::Done);
        wait.SetStep(3, infoLine + q("　実行中"), TTusinStepState::Running);
        m_core->Pause();
        // HideProgress refers to the local wait window, so the former hooks have to return before
        // this function ends.
        TDataTusinHooks saved = m_core->Hooks;
        m_core->Hooks.HideProgress = [&wait] { wait.hide(); };
        if (!m_core->fnServerInfo())
            result = 0;
        m_core->Hooks = saved;
    }
    wait.close();
    m_busy = wasBusy;
    QApplication::restoreOverrideCursor();
    // Called after the cursor is restored because it sets a wait cursor of its own; it runs even
    // when the request failed or was declined.
    DispServerList();
    return result;
}

// Writes the core's lists into the grid, with texts for the kind. When fnReadDataList gives 0 or
// less, caption, hint and cells all stay as they were.
void TfmDataTusin::DispServerList()
{
    if (m_core->fnReadDataList() <= 0)
        return;
    const int kind = ProcType();
    switch (kind) {
    case 1:
        setWindowTitle(q("データ送信"));
        HintArea->setPlainText(q("［F12］を押すと現在利用中のデータが中継先サーバーの選択したフォルダに送信されます。\r\n\r\n［F5］を押すと中継先サーバーのデータが削除されます。"));
        break;
    case 2:
        setWindowTitle(q("データ受信"));
        HintArea->setPlainText(q("［F12］を押すと選択したデータを受信して、現在利用中のデータに上書きします。\r\n\r\n［F5］を押すと中継先サーバーのデータが削除されます。"));
        break;
    case 8:
        setWindowTitle(q("サーバー確認"));
        F12->hide();
        HintArea->setPlainText(q("１行目は現金出納帳から送信されたデータです。　　　２行目はタヴレル財務が送信したデータです。\r\n３行目はタヴレル財務が送信したマスターデータです。\r\n\r\n［F5］を押すと中継先サーバーのデータが削除されます。"));
        break;
    case 25:
        setWindowTitle(q("クラウドシェア領域を選択"));
        HintArea->setPlainText(q("どの行でクラウドシェアするかを選んで［F12：選択］を押します。\r\nこれからクラウドシェアを始める場合は空白行を、クラウドシェアがスタートしている場合は該当行を選択します。\r\n［F4：解除］は誰も使用してない筈なのに「使用中」のままになってしまった場合に使用します。\r\n［F5：削除］は既にクラウドシェアを止めたデータがリストに残っている場合に使用します。"));
        break;
    default:
        break;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TDataTusinCore &c = *m_core;
    auto &g = c.GridCells;
    // Kinds below 19 fill the relay columns, the others the cloud columns. An area without a name
    // is skipped in both, and its cells are not cleared here.
    if (kind < 19) {
        for (int i = 0; i < 10; ++i) {
            if (c.Data_Name[i].trimmed().isEmpty())
                continue;
            g[i][cName] = c.Data_Name[i];
            g[i][cYear] = c.Kaikei_Nend[i] + QStringLiteral("期");
            g[i][cPeriod] = period(c.Sta_Kikan2[i], c.End_Kikan2[i]);
            g[i][cSend] = c.Up_Day2[i];
            g[i][cRecv] = c.Dn_Day2[i];
            if (!c.Data_Ver[i].trimmed().isEmpty())
                g[i][cVer] = verText(c.Data_Ver[i]);
        }
    } else {
        FHelpFile = QStringLiteral("cloudshare_sel.html");
        const int line = AccInf.CLOUD_LINE;
        FShogou = line >= 1 && line <= 10 ? c.Data_Name[line - 1].trimmed() : QString();
        // The list stays empty while another connection holds the data set.
        for (int i = 0; i < 10 && !m_listBlocked; ++i) {
            if (c.Data_Name[i].trimmed().isEmpty())
                continue;
            const QString &share = c.Data_Share[i];
            // Any other share value clears just the status cell; the rest of the row is left as it
            // is.
            if (share != QLatin1String("1") && share != QLatin1String("2")) {
                g[i][cCs].clear();
                continue;
            }
            const bool used = share == QLatin1String("2");
            g[i][cCs] = used ? InUse : Unused;
            g[i][cName] = c.Data_Name[i];
            g[i][cYear] = c.Kaikei_Nend[i] + QStringLiteral("期");
            g[i][cPeriod] = period(c.Sta_Kikan2[i], c.End_Kikan2[i]);
            // The two time columns exclude each other: an area in use shows when its use started
            // and "-" for the last update, a free one "-" and its last update.
            g[i][cSend] = used ? c.Dn_Day2[i] : QStringLiteral("-");
            g[i][cRecv] = used ? QStringLiteral("-") : c.Up_Day2[i];
            if (!c.Data_Ver[i].trimmed().isEmpty())
                g[i][cVer] = verText(c.Data_Ver[i]);
        }
        Model->Refresh();
        // Has to follow the filling of the rows, since followRow reads the new cells to decide on
        // F4 and F5.
        SetFocusedRow(line >= 1 && line <= 10 ? line - 1 : 0);
    }
    Model->Refresh();
    QApplication::restoreOverrideCursor();
}

int TfmDataTusin::Cloud_Sentaku(const QString &APath)
{
    return runSentaku(25, APath);
}

int TfmDataTusin::Cloud_Sentaku2(const QString &APath)
{
    return runSentaku(26, APath);
}

// Runs the form as a cloud area chooser for the data set at APath. It answers 1 only when the
// first request of kind 26 fails; 0 says nothing about a choice, because cancelling and a reported
// error give it too, so callers look at FSentaku.
int TfmDataTusin::runSentaku(int AKind, const QString &APath)
{
    int result = 1;
    m_core->FProcType = AKind;
    SetGridLayout(true);
    SetFKeyCaptions();
    m_core->HIBPATHDAT = APath;
    m_core->bRendou = false;
    if (AKind == 26 && !m_core->fnServerInfo()) {
        QApplication::restoreOverrideCursor();
        return 1;
    }
    try {
        // Cleared so that the show event inside exec() does not read the server again.
        syokisw = false;
        fnServerInfoDisp();
        exec();
    } catch (const std::exception &e) {
        ShowMessageBox(FailureMessage(q("クラウドシェアデータ処理中にエラーになりました。"), e), MsgType::Error);
    }
    result = 0;
    QApplication::restoreOverrideCursor();
    return result;
}

// Handles the function keys for the whole form. A key whose button is disabled is still accepted,
// so it goes no further, and Escape during a request is swallowed the same way.
void TfmDataTusin::keyPressEvent(QKeyEvent *AEvent)
{
    QPushButton *b = nullptr;
    switch (AEvent->key()) {
    case Qt::Key_Escape:
        if (!m_busy)
            escClick();
        AEvent->accept();
        return;
    case Qt::Key_F1: b = F1; break;
    case Qt::Key_F2: b = F2; break;
    case Qt::Key_F3: b = F3; break;
    case Qt::Key_F4: b = F4; break;
    case Qt::Key_F5: b = F5; break;
    case Qt::Key_F6: b = F6; break;
    case Qt::Key_F7: b = F7; break;
    case Qt::Key_F8: b = F8; break;
    case Qt::Key_F12: b = F12; break;
    default: break;
    }
    if (b) {
        if (b->isEnabled())
            f1Click(b);
        AEvent->accept();
        return;
    }
    TBSDI::keyPressEvent(AEvent);
}

void TfmDataTusin::escClick()
{
    if (ESC->text() != QLatin1String("ESC:"))
        reject();
}

// Entry for clicks and keys alike. A click does not pass through keyPressEvent, so the busy test
// has to stand here as well.
void TfmDataTusin::f1Click(QPushButton *AButton)
{
    if (m_busy)
        return;
    const int index = m_core->FocusedRow;
    if (AButton == F1) {
        if (F1->text() != QLatin1String("F1:"))
            OpenHtmlHelp(FHelpFile);
    } else if (AButton == F4) {
        if (isAreaDialog())
            f4Release(index);
    } else if (AButton == F5) {
        const int k = ProcType();
        if ((k == 1 || k == 2 || k == 25 || k == 26) && F5->isEnabled())
            fnServerDataDelete();
    } else if (AButton == F12) {
        if (isAreaDialog())
            f12Choose(index);
        else if (ProcType() != 8)
            f12Transfer();
    }
    SetFKeyCaptions();
}

// F12 of the relay dialogs: kind 1 sends the data set into the focused
// area, the others receive the focused area over it. Stopped or failed, the
// form stays for another try; done, it closes.
void TfmDataTusin::f12Transfer()
{
    TDataTusinCore &c = *m_core;
    const bool send = ProcType() == 1;
    const double f = logicalDpiX() / 96.0;
    TfmWaitMess wait(this);
    wait.resize(int(435 * f), int(194 * f));
    const TDataTusinHooks saved = c.Hooks;
    wait.Attach(c.Hooks);
    // The window comes up with the first step, after the question.
    const auto step = c.Hooks.StepLine;
    c.Hooks.StepLine = [&wait, step](int ALine, const QString &AText, TTusinStepState AState) {
        if (!wait.isVisible())
            wait.show();
        step(ALine, AText, AState);
    };
    // The core lets the event loop run: no other key is taken meanwhile.
    cxgDt1->setEnabled(false);
    for (QPushButton *b : {ESC, F1, F4, F5, F12})
        b->setEnabled(false);
    m_busy = true;
    // Starts as true so that an exception, which skips the assignment, does not look like a
    // finished transfer.
    bool failed = true;
    QString error;
    try {
        failed = send ? c.fnDataSousin() : c.fnDataJyusin();
    } catch (const std::exception &e) {
        error = FailureMessage(send ? q("送信処理中にエラーになりました。") : q("受信処理中にエラーになりました。"), e);
    }
    // Must be cleared before accept() below, because done() refuses to close a busy form.
    m_busy = false;
    c.Hooks = saved;
    wait.hide();
    cxgDt1->setEnabled(true);
    for (QPushButton *b : {ESC, F1, F4})
        b->setEnabled(true);
    // After an exception both keys are enabled whatever the core says; otherwise its flags decide,
    // and they may have changed during the transfer.
    F5->setEnabled(c.F5Enabled || !error.isEmpty());
    F12->setEnabled(c.F12Enabled || !error.isEmpty());
    Model->Refresh();
    // An exception closes the form after its message, while a transfer that merely answers failed
    // leaves it open.
    if (!error.isEmpty()) {
        ShowMessageBox(error, MsgType::Error, MsgButtons::Ok);
        accept();
    } else if (!failed) {
        accept();
    }
}

// Frees an area that is marked as in use, after the operator has entered the area's password. Rows
// without a name or in another state are left without a message.
void TfmDataTusin::f4Release(int AIndex)
{
    auto &row = m_core->GridCells[AIndex];
    if (row[cName].trimmed().isEmpty() || row[cCs].trimmed() != InUse)
        return;
    TfmTusinSettiPas pas(this);
    pas.SetAction(q("解除"), q("解除処理を実行します"), q("「解除処理を実行します」をチェックして、パスワードを入力します。"));
    pas.SetExpectedPassword(m_core->Pas_Word[AIndex]);
    if (pas.exec() != QDialog::Accepted)
        return;
    bool ok = false;
    try {
        // The request counts areas from 1, so row 0 is area 1. If it answers false or throws, the
        // grid and the lists stay unchanged.
        ok = m_core->fnCloudJyoutai(AIndex + 1, 1);
    } catch (const std::exception &e) {
        ShowMessageBox(FailureMessage(q("使用状態の解除に失敗しました。"), e), MsgType::Error);
    }
    if (!ok)
        return;
    // The status text and Data_Share must change together: followRow tests the first for F4 and
    // the second for F5. The two buttons are then set here, as the focus does not move.
    row[cCs] = Unused;
    row[cSend] = QStringLiteral("-");
    row[cRecv] = m_core->Up_Day[AIndex];
    m_core->Data_Share[AIndex] = QStringLiteral("1");
    Model->Refresh();
    F4->setEnabled(false);
    F5->setEnabled(true);
    ShowMessageBox(q("使用中を解除しました。"), MsgType::Information, MsgButtons::Yes);
}

// Deletes the focused area on the server after a password (cloud) or a plain question (relay). The
// result is true on each path, so it does not tell whether anything was deleted.
bool TfmDataTusin::fnServerDataDelete()
{
    const int index = m_core->FocusedRow;
    auto &row = m_core->GridCells[index];
    if (row[cName].trimmed().isEmpty()) {
        ShowMessageBox(q("  \r\n選択したフォルダには、データは存在しません。\r\n "), MsgType::Information, MsgButtons::Yes);
        return true;
    }
    const bool cloud = m_core->IsCloud();
    if (cloud) {
        TfmTusinSettiPas pas(this);
        pas.SetExpectedPassword(m_core->Pas_Word[index]);
        if (pas.exec() != QDialog::Accepted)
            return true;
    } else if (ShowMessageBox(q("　\r\n選択した中継サーバーのデータを削除します。実行しますか？\r\n "), MsgType::Confirmation,
                              MsgButtons::YesNo) != mrYes) {
        return true;
    }
    TfmWaitMess2 wait(this);
    wait.setWindowTitle(q("削除中"));
    wait.SetStep(1, q("データ削除中…"), TTusinStepState::Running);
    wait.show();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString code;
    bool reached = true;
    try {
        // Field 5 of the answer is the result code, and "000" means done. An exception counts as a
        // server that could not be reached, with a message of its own.
        code = m_core->Request(AreaDeleteRequest(cloud, m_core->Sserial, AccInf.WEB_HOLDER, index + 1)).result(5);
    } catch (const std::exception &) {
        reached = false;
    }
    wait.hide();
    QApplication::restoreOverrideCursor();
    if (!reached) {
        ShowMessageBox(q("　\r\nサーバーに接続出来ません。\r\n "), MsgType::Error);
    } else if (code != QLatin1String("000")) {
        ShowMessageBox(q("　\r\nサーバーエラー(") + code + q(")\r\n "), MsgType::Error);
    } else {
        // Starts at cCs so that the row keeps its number. The core's name and share entries are
        // emptied with the cells, so that the lists and the grid agree.
        for (int c = cCs; c < cCount; ++c)
            row[c].clear();
        m_core->Data_Name[index].clear();
        m_core->Data_Share[index].clear();
        Model->Refresh();
        activateWindow();
        if (cloud) {
            F5->setEnabled(false);
            F4->setEnabled(false);
            ShowMessageBox(q("　\r\nクラウドシェアのデータを削除しました。\r\n "), MsgType::Information, MsgButtons::Yes);
        } else {
            ShowMessageBox(q("　\r\n中継サーバーのデータを削除しました。\r\n "), MsgType::Information, MsgButtons::Yes);
        }
    }
    return true;
}

// Takes over the focused area as the choice. The fields are set before the checks, so after a
// refusal they still hold the row last tried; FSentaku alone marks an accepted choice.
void TfmDataTusin::f12Choose(int AIndex)
{
    const auto &row = m_core->GridCells[AIndex];
    FShogou = row[cName].trimmed();
    FSKubun = row[cCs].trimmed();
    FiLine = AIndex + 1;
    // An area that already holds data must have the password of the open data set; an empty one
    // has nothing to compare.
    if (!FShogou.isEmpty() && m_core->Pas_Word[AIndex] != AccInf.PASWORD) {
        ShowMessageBox(q("クラウド領域のデータと現在選択中のデータのパスワードが一致しません。"), MsgType::Warning,
                       MsgButtons::Yes);
        return;
    }
    // Kind 26 accepts just an empty row, whereas the other kind may take an occupied one or begin
    // sharing in an empty one, which the message announces.
    if (ProcType() == 26) {
        if (!FShogou.isEmpty()) {
            ShowMessageBox(q("翌年度更新処理中の場合は、空白行を選択してください。"), MsgType::Information, MsgButtons::Yes);
            return;
        }
    } else if (FShogou.isEmpty()) {
        ShowMessageBox(q("お手元のデータをアップロードしてクラウドシェアを開始します。"), MsgType::Information);
    }
    FSentaku = true;
    accept();
}
