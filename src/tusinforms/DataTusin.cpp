#include "tusinforms/DataTusin.h"

#include "database/DataModule.h"
#include "foundation/AccInfRec.h"
#include "foundation/GlobalRecords.h"
#include "foundation/HtmlHelp.h"
#include "foundation/MessageSink.h"
#include "foundation/ShellHooks.h"
#include "tusinforms/TusinSettei.h"
#include "tusinforms/TusinSettiPas.h"
#include "communication/TusinRequest.h"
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

#include <typeinfo>

namespace {

QString q(const char *AText)
{
    return QString::fromUtf8(AText);
}

const bool g_registered = RegisterDataTusin();

enum Col { cNo, cCs, cName, cYear, cPeriod, cSend, cRecv, cVer, cCount };

const QString Unused = QStringLiteral("未使用");
const QString InUse = QStringLiteral("使用中");

std::function<void(TDataTusinCore &)> &coreSetup()
{
    static std::function<void(TDataTusinCore &)> setup;
    return setup;
}

QString period(const QString &AStart, const QString &AEnd)
{
    return AStart.left(10) + QStringLiteral(" ～ ") + AEnd.left(10);
}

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

void InstallDataTusinAreaChooser()
{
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

void TDataTusinAreaModel::SetCloudLayout(bool ACloud)
{
    m_cloud = ACloud;
    emit headerDataChanged(Qt::Horizontal, 0, cCount - 1);
}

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
    Delegate = new TDataTusinAreaDelegate([this] { return ProcType(); }, [this] { return m_core->FocusedRow; }, this);
    cxgDt1->setItemDelegate(Delegate);
    cxgDt1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxgDt1->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxgDt1->setSelectionMode(QAbstractItemView::SingleSelection);
    cxgDt1->verticalHeader()->hide();
    cxgDt1->horizontalHeader()->setHighlightSections(false);
    cxgDt1->setCornerButtonEnabled(false);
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
    for (QPushButton *b : {F1, F2, F3, F4, F5, F6, F7, F8, F12})
        connect(b, &QPushButton::clicked, this, [this, b] { f1Click(b); });

    auto *v = new QVBoxLayout(this);
    v->addWidget(Label1);
    v->addWidget(cxgDt1, 1);
    v->addWidget(HintArea);
    v->addLayout(keys);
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
    if (kind != 1 && kind != 2 && kind != 25)
        DispServerList();
    FirstTimeFlg = false;
}

int TfmDataTusin::ShowDisplay(TIShowType)
{
    if (ProcType() == 1 || ProcType() == 2 || ProcType() == 25)
        syokisw = true;
    return exec();
}

void TfmDataTusin::showEvent(QShowEvent *AEvent)
{
    TBSDI::showEvent(AEvent);
    if (syokisw && (ProcType() == 1 || ProcType() == 2 || ProcType() == 25))
        fnServerInfoDisp();
    SetFocusedRow(m_core->FocusedRow);
    if (cxgDt1->isEnabled())
        cxgDt1->setFocus();
}

void TfmDataTusin::closeEvent(QCloseEvent *AEvent)
{
    if (m_core->DisConectyoyaku && m_dm.IBDatabaseDAT.isConnected())
        m_core->fnDatDisConnect();
    QApplication::restoreOverrideCursor();
    TBSDI::closeEvent(AEvent);
}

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

void TfmDataTusin::SetFocusedRow(int ARow)
{
    ARow = qBound(0, ARow, 9);
    cxgDt1->setCurrentIndex(Model->index(ARow, cName));
    followRow(ARow);
}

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
        F5->setEnabled(m_core->F5Enabled);
    }
    SetFKeyCaptions();
    cxgDt1->viewport()->update();
}

int TfmDataTusin::fnServerInfoDisp()
{
    const int kind = ProcType();
    if (kind != 1 && kind != 2 && kind != 25 && kind != 26)
        return 0;
    syokisw = false;
    int result = -1;
    const bool cloud = kind >= 25;
    if (MenuHostProc && MenuHostProc(10, QString()) > 0) {
        ShowMessageBox(q("　\r\n現在メニュー以外の画面を表示中なので、") + windowTitle() + q("処理は行えません。") +
                           QStringLiteral("\r\n "),
                       MsgType::Warning);
        return -1;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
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
        TDataTusinHooks saved = m_core->Hooks;
        m_core->Hooks.HideProgress = [&wait] { wait.hide(); };
        if (!m_core->fnServerInfo())
            result = 0;
        m_core->Hooks = saved;
    }
    wait.close();
    QApplication::restoreOverrideCursor();
    DispServerList();
    return result;
}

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
            if (share != QLatin1String("1") && share != QLatin1String("2")) {
                g[i][cCs].clear();
                continue;
            }
            const bool used = share == QLatin1String("2");
            g[i][cCs] = used ? InUse : Unused;
            g[i][cName] = c.Data_Name[i];
            g[i][cYear] = c.Kaikei_Nend[i] + QStringLiteral("期");
            g[i][cPeriod] = period(c.Sta_Kikan2[i], c.End_Kikan2[i]);
            g[i][cSend] = used ? c.Dn_Day2[i] : QStringLiteral("-");
            g[i][cRecv] = used ? QStringLiteral("-") : c.Up_Day2[i];
            if (!c.Data_Ver[i].trimmed().isEmpty())
                g[i][cVer] = verText(c.Data_Ver[i]);
        }
        Model->Refresh();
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
        syokisw = false;
        fnServerInfoDisp();
        exec();
    } catch (const std::exception &e) {
        ShowMessageBox(q("クラウドシェアデータ処理中にエラーになりました。\r\n") + QString::fromLatin1(typeid(e).name()) +
                           q(" error , with message : ") + QString::fromUtf8(e.what()),
                       MsgType::Error);
    }
    result = 0;
    QApplication::restoreOverrideCursor();
    return result;
}

void TfmDataTusin::keyPressEvent(QKeyEvent *AEvent)
{
    QPushButton *b = nullptr;
    switch (AEvent->key()) {
    case Qt::Key_Escape: escClick(); AEvent->accept(); return;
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

void TfmDataTusin::f1Click(QPushButton *AButton)
{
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
    }
    SetFKeyCaptions();
}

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
        ok = m_core->fnCloudJyoutai(AIndex + 1, 1);
    } catch (const std::exception &e) {
        ShowMessageBox(QString::fromUtf8(e.what()), MsgType::Error);
    }
    if (!ok)
        return;
    row[cCs] = Unused;
    row[cSend] = QStringLiteral("-");
    row[cRecv] = m_core->Up_Day[AIndex];
    m_core->Data_Share[AIndex] = QStringLiteral("1");
    Model->Refresh();
    F4->setEnabled(false);
    F5->setEnabled(true);
    ShowMessageBox(q("使用中を解除しました。"), MsgType::Information, MsgButtons::Yes);
}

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

void TfmDataTusin::f12Choose(int AIndex)
{
    const auto &row = m_core->GridCells[AIndex];
    FShogou = row[cName].trimmed();
    FSKubun = row[cCs].trimmed();
    FiLine = AIndex + 1;
    if (!FShogou.isEmpty() && m_core->Pas_Word[AIndex] != AccInf.PASWORD) {
        ShowMessageBox(q("クラウド領域のデータと現在選択中のデータのパスワードが一致しません。"), MsgType::Warning,
                       MsgButtons::Yes);
        return;
    }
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
