/*
 * Builds the wizard window that prepares link data and steers its run from the first page to
 * closing. The constructor lays out the pages and connects the signals, but the window can't
 * advance until Begin has created the TLinkWizard, which holds the working logic. A press of Next
 * first goes to Wizard1NextClicking, where the current page's entries are handed to that logic and
 * may be refused. On the last page Wizard1NextClick calls Finish and closes the window on success.
 * Every way out ends in closeEvent, which settles the end state, closes the connections and then
 * emits closed.
 */
#include "app/MainForm.h"

#include "controls/AnimeProgressDialog.h"
#include "controls/FileDialogLocale.h"
#include "controls/KikanPanel16.h"
#include "controls/ReadOnlyMemo.h"
#include "controls/Wizard.h"
#include "controls/WorkRunner.h"
#include "database/DataModule.h"
#include "database/JournalChecks.h"
#include "export/ComDataExport.h"
#include "export/LinkExportPrepare.h"
#include "export/SyohizeiDataExport.h"
#include "foundation/GlobalRecords.h"
#include "foundation/ScreenThread.h"
#include "foundation/ShellHooks.h"
#include "platform/os/PathMap.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTableWidget>
#include <QTreeView>
#include <QVBoxLayout>

namespace MainFormTexts {

// With a caller the sentence speaks of passing data on directly, without one of creating an
// intermediate file. Both names go into a single arg call, which replaces %1 and %2 in one pass,
// so a "%2" inside a program name would not be taken for a placeholder.
QString Page1Memo(bool AHasCaller, const QString &APgName, const QString &ARendoSakiApp)
{
    return AHasCaller ? QStringLiteral("『%1』から『%2』へデータの連動を行います。").arg(APgName, ARendoSakiApp)
                      : QStringLiteral("『%1』から『%2』へデータを連動させるための中間ファイルを作成します。")
                            .arg(APgName, ARendoSakiApp);
}

// Gives seven entries, five of them empty. The constructor joins them with line feeds, so the
// empty ones become blank lines that push the "click Next" sentence towards the bottom of the
// memo.
QStringList Page1Memo2(const QString &APgName)
{
    return {QStringLiteral("『%1』が起動している場合は終了してください。").arg(APgName), QString(), QString(), QString(),
            QString(), QString(), QStringLiteral("作成を始めるには[次へ]をクリックしてください。")};
}

QString Page4Heading(const QString &ARendoSakiApp)
{
    return QStringLiteral("連動先となる『%1』で使用する中間ファイルを指定します。").arg(ARendoSakiApp);
}

} // namespace MainFormTexts

namespace {

// The output-file dialog: room for the side bar and the name, size, type and
// date columns, within the screen.
QSize BrowseDialogSize(const QWidget &ADialog)
{
    const QFontMetrics fm(ADialog.font());
    QSize size(fm.averageCharWidth() * 130, fm.height() * 28);
    // The order matters: the size is first raised to what the dialog itself asks for and then cut
    // to the free screen area, so the screen limit wins when the two conflict.
    size = size.expandedTo(ADialog.sizeHint());
    if (const QScreen *screen = ADialog.screen())
        size = size.boundedTo(screen->availableGeometry().size());
    return size;
}

// Returns a memo without a parent; the page layout it is added to gives it one. It takes no focus,
// so Tab passes over it, and its viewport paints no background of its own.
QPlainTextEdit *memo()
{
    auto *m = new QPlainTextEdit;
    m->setReadOnly(true);
    m->setFrameShape(QFrame::NoFrame);
    m->setFocusPolicy(Qt::NoFocus);
    m->viewport()->setAutoFillBackground(false);
    return m;
}

// The object name is the page's identity: the Next checks, the focus rule and Page() look pages up
// by it and not by index, because the index of the last page depends on whether page 4 exists. The
// layout is a QVBoxLayout, which the static_casts in the constructor rely on. A heading passed in
// becomes owned by the page.
QWidget *page(const QString &AName, QLabel *AHeading = nullptr)
{
    auto *w = new QWidget;
    w->setObjectName(AName);
    auto *l = new QVBoxLayout(w);
    if (AHeading) {
        AHeading->setWordWrap(true);
        l->addWidget(AHeading);
    }
    return w;
}

} // namespace

// Keeps a reference to AExport, so the export object must outlive the form. AHasCaller decides
// here, once, whether page 4 exists; m_hasCaller later tells the Next check which page comes
// before the summary. No data is touched yet: m_logic stays empty until Begin.
TSeisyouForm::TSeisyouForm(TComDataExport &AExport, bool AHasCaller, QWidget *AParent)
    : QWidget(AParent), m_export(AExport), m_hasCaller(AHasCaller)
{
    setWindowTitle(AExport.RENDOCAPTION);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    auto *top = new QVBoxLayout(this);
    lblHeader = new QLabel;
    QFont bold = lblHeader->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    lblHeader->setFont(bold);
    lblInfo = new QLabel;
    lblInfo->setWordWrap(true);
    top->addWidget(lblHeader);
    top->addWidget(lblInfo);
    m_wizard = new TxWizard;
    top->addWidget(m_wizard, 1);

    // Page 1: what the run does.
    QWidget *p1 = page(QStringLiteral("page1"));
    Memo1 = memo();
    Memo2 = memo();
    Memo1->setPlainText(MainFormTexts::Page1Memo(AHasCaller, AExport.PGNAME, AExport.RENDOSAKIAPP));
    Memo2->setPlainText(MainFormTexts::Page1Memo2(AExport.PGNAME).join(QLatin1Char('\n')));
    p1->layout()->addWidget(Memo1);
    p1->layout()->addWidget(Memo2);
    m_wizard->addWidget(p1);

    // Page 2: the data set.
    // The page headings are shown by the information line above the pages.
    lblPage2 = new QLabel(MainFormTexts::Page2Heading);
    QWidget *p2 = page(QStringLiteral("page2"), lblPage2);
    lblPage2->hide();
    auto *l2 = static_cast<QVBoxLayout *>(p2->layout());
    listDataInfo = new QTableWidget(0, 2);
    listDataInfo->setObjectName(QStringLiteral("listDataInfo"));
    listDataInfo->setHorizontalHeaderLabels({QStringLiteral("項目"), QStringLiteral("内容")});
    listDataInfo->verticalHeader()->hide();
    listDataInfo->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    listDataInfo->horizontalHeader()->setStretchLastSection(true);
    listDataInfo->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listDataInfo->setSelectionMode(QAbstractItemView::NoSelection);
    listDataInfo->setFocusPolicy(Qt::NoFocus);
    btnDataSentaku = new QPushButton(QStringLiteral("データ選択を開く"));
    btnDataSentaku->setObjectName(QStringLiteral("btnDataSentaku"));
    auto *row2 = new QHBoxLayout;
    row2->addWidget(btnDataSentaku);
    row2->addStretch();
    l2->addWidget(listDataInfo, 1);
    l2->addLayout(row2);
    auto *line2 = new QLabel(QStringLiteral("対象のデータが正しく指定されているか確認し、[次へ]をクリックしてください。"));
    line2->setWordWrap(true);
    l2->addWidget(line2);
    m_wizard->addWidget(p2);

    // Page 3: the period.
    QWidget *p3 = page(QStringLiteral("page3"), new QLabel(QStringLiteral("計算条件を指定してください。")));
    auto *l3 = static_cast<QVBoxLayout *>(p3->layout());
    auto *grpKikan = new QGroupBox(QStringLiteral("計算対象期間"));
    auto *gk = new QHBoxLayout(grpKikan);
    xKikanPanel3a = new TxKikanPanel16;
    xKikanPanel3a->setObjectName(QStringLiteral("xKikanPanel3a"));
    // Wide enough that the two-digit months 10, 11 and 12 keep a gap between them.
    const int monthCell = xKikanPanel3a->fontMetrics().horizontalAdvance(QStringLiteral("12")) + 8;
    // The panel gets room for 16 cells. If "12" is 14 pixels wide, a cell takes 22 and the panel
    // at least 16 * 22 + 8 = 360 pixels; a larger size hint wins.
    xKikanPanel3a->setFixedWidth(qMax(xKikanPanel3a->sizeHint().width(), 16 * monthCell + 8));
    gk->addWidget(xKikanPanel3a);
    gk->addStretch();
    l3->addWidget(grpKikan);
    grpZei = new QGroupBox(QStringLiteral("消費税計算区分"));
    auto *gz = new QHBoxLayout(grpZei);
    rbZeikomi = new QRadioButton(QStringLiteral("税込み"));
    rbZeinuki = new QRadioButton(QStringLiteral("税抜き"));
    // The choice stays in use although its group is hidden below: leaving page 2 sets it from the
    // data set's tax setting, and fillSummary passes it on.
    rbZeikomi->setChecked(true);
    gz->addWidget(rbZeikomi);
    gz->addWidget(rbZeinuki);
    gz->addStretch();
    l3->addWidget(grpZei);
    grpZei->hide(); // not asked for this link
    l3->addStretch();
    auto *line3 = new QLabel(QStringLiteral("計算条件が正しく指定されているか確認し、[次へ]をクリックしてください。"));
    line3->setWordWrap(true);
    l3->addWidget(line3);
    m_wizard->addWidget(p3);

    // Page 4 (output file) only when no calling program names the file.
    lblPage4 = new QLabel(MainFormTexts::Page4Heading(AExport.RENDOSAKIAPP));
    // Created with or without page 4, since fillSummary reads the path from this field in both
    // cases. With a caller it simply keeps the path that AExport came with.
    txtExpFilePath = new QLineEdit(AExport.ExpFilePath);
    txtExpFilePath->setObjectName(QStringLiteral("Edit4a"));
    BitBtn4a = new QPushButton(QStringLiteral("参照"));
    BitBtn4a->setObjectName(QStringLiteral("BitBtn4a"));
    if (!AHasCaller) {
        QWidget *p4 = page(QStringLiteral("page4"), lblPage4);
        lblPage4->hide();
        auto *l4 = static_cast<QVBoxLayout *>(p4->layout());
        auto *grpFile = new QGroupBox(QStringLiteral("中間ﾌｧｲﾙ"));
        auto *gf = new QHBoxLayout(grpFile);
        gf->addWidget(txtExpFilePath, 1);
        gf->addWidget(BitBtn4a);
        l4->addWidget(grpFile);
        l4->addStretch();
        auto *line4 = new QLabel(QStringLiteral("中間ファイル名が正しく指定されているか確認し、[次へ]をクリックしてください。"));
        line4->setWordWrap(true);
        l4->addWidget(line4);
        m_wizard->addWidget(p4);
    } else {
        // Without page 4 no layout adopts these three, so the form becomes their parent: it
        // deletes them with itself, and hiding them keeps them from appearing over the wizard.
        for (QWidget *w : std::initializer_list<QWidget *>{lblPage4, txtExpFilePath, BitBtn4a}) {
            w->setParent(this);
            w->hide();
        }
    }

    // Page 5: the summary.
    QWidget *p5 = page(QStringLiteral("page5"), new QLabel(QStringLiteral("以上で設定が完了しました。")));
    auto *l5 = static_cast<QVBoxLayout *>(p5->layout());
    l5->addWidget(new QLabel(QStringLiteral("内容を確認し、よろしければ[完了]をクリックしてください。")));
    Memo5b = new TxReadOnlyMemo;
    Memo5b->setObjectName(QStringLiteral("Memo5b"));
    Memo5b->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo5b->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont fixed(QStringLiteral("ＭＳ ゴシック"));
    fixed.setStyleHint(QFont::Monospace);
    fixed.setFamilies({QStringLiteral("ＭＳ ゴシック"), QStringLiteral("Noto Sans Mono CJK JP"),
                       QStringLiteral("IPAGothic"), QStringLiteral("monospace")});
    fixed.setPointSize(10);
    Memo5b->setFont(fixed);
    l5->addWidget(Memo5b, 1);
    m_wizard->addWidget(p5);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    btnBack = new QPushButton;
    btnNext = new QPushButton;
    btnCancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"));
    btnNext->setDefault(true);
    buttons->addWidget(btnBack);
    buttons->addWidget(btnNext);
    buttons->addSpacing(12);
    buttons->addWidget(btnCancel);
    top->addLayout(buttons);
    m_wizard->SetLblHeader(lblHeader);
    m_wizard->SetLblInfo(lblInfo);
    // Headers and infos run parallel to the pages and must be changed together with them: four
    // entries with a caller, five without, where the entry for page 4 goes in before the
    // summary's.
    QStringList headers{QStringLiteral("連動データの作成"), QStringLiteral("対象データの選択"),
                        QStringLiteral("対象期間の指定")};
    QStringList infos{QString(), MainFormTexts::Page2Heading, QString()};
    if (!AHasCaller) {
        headers << QStringLiteral("中間ファイルの指定");
        infos << MainFormTexts::Page4Heading(AExport.RENDOSAKIAPP);
    }
    headers << QStringLiteral("作成内容の確認");
    infos << QString();
    m_wizard->SetHeaderCaption(headers);
    m_wizard->SetInfoCaption(infos);
    m_wizard->SetBackButton(btnBack);
    m_wizard->SetNextButton(btnNext);
    m_wizard->setCurrentIndex(0);
    // The first page became current when it was added, before the wizard was given these labels,
    // so its texts are put in directly.
    lblHeader->setText(headers.first());
    lblInfo->setText(infos.first());

    connect(btnCancel, &QPushButton::clicked, this, &TSeisyouForm::btnCancelClick);
    connect(btnDataSentaku, &QPushButton::clicked, this, &TSeisyouForm::btnDataSentakuClick);
    connect(BitBtn4a, &QPushButton::clicked, this, &TSeisyouForm::BitBtn4aClick);
    // The answer travels back through the bool reference, so this has to stay a direct connection;
    // a queued one would deliver it after the wizard had already gone on.
    connect(m_wizard, &TxWizard::nextClicking, this,
            [this](QObject *, bool AFinal, bool &AAllow) { Wizard1NextClicking(AFinal, AAllow); });
    connect(m_wizard, &TxWizard::nextClicked, this, [this](QObject *, bool AFinal) { Wizard1NextClick(AFinal); });
    // Page 2 without a chosen data set: the button; page 4: the name. Every
    // other page gives the focus to Next.
    m_wizard->SetFirstField([this](QWidget *APage) -> QWidget * {
        const QString name = APage->objectName();
        if (name == QLatin1String("page2") && listDataInfo->rowCount() == 0)
            return btnDataSentaku;
        if (name == QLatin1String("page4"))
            return txtExpFilePath;
        return nullptr;
    });
    connect(m_wizard, &QStackedWidget::currentChanged, this, [this](int AIndex) {
        // Page 4: the name is selected, so typing replaces it.
        if (m_wizard->widget(AIndex)->objectName() == QLatin1String("page4"))
            txtExpFilePath->selectAll();
    });
    // Enter in the period panel moves the focus on to Next; Tab keeps the
    // buttons in the order they stand.
    xKikanPanel3a->setEnterFocus(btnNext);
    connect(xKikanPanel3a, &TxKikanPanelBase::OnMouseUp, this, [this](Qt::MouseButton, Qt::KeyboardModifiers, QPoint) {
        // A start on a total cell moves one cell back at once.
        if (IsKikanTotalCell(xKikanPanel3a->Stno()) && xKikanPanel3a->Stno() > 0)
            xKikanPanel3a->setStno(xKikanPanel3a->Stno() - 1);
    });
    setFixedSize(771, 543);
}

namespace {

// The wizard's progress window: its caption, its line and the turning
// picture, without Cancel.
void setUpProgress(TxAnimeProgressDialog &ADialog, const QString &ACaption, const QString &AInfo)
{
    ADialog.SetCaption(ACaption);
    ADialog.SetInfoLabel(AInfo);
    ADialog.SetAviFile(SystemDef.EXEPATH + QStringLiteral("\\progress.avi"));
    ADialog.SetCancelBtnShow(false);
}

} // namespace

// Creates the logic on the first call and returns the same object afterwards, in which case ADM is
// ignored. The form owns it, so the pointer is valid only as long as the form. The hooks set here
// capture this and decide how each kind of step runs: RunBusy on the calling thread, the others
// through RunWithProgress.
TLinkWizard *TSeisyouForm::Begin(TDM &ADM)
{
    if (!m_logic) {
        m_logic = std::make_unique<TLinkWizard>(m_export, ADM, m_hasCaller);
        m_logic->RunBusy = [this](const QString &ACaption, const QString &AInfo, const std::function<void()> &AWork) {
            runBusy(ACaption, AInfo, AWork);
        };
        // The window stays painted and takes no key while the data set opens
        // and while the shared data is fetched or put back.
        m_logic->RunConnect = [this](const QString &ACaption, const QString &AInfo, const std::function<void()> &AWork) {
            runOnWorker(ACaption, AInfo, AWork);
        };
        m_logic->RunCopy = [this](const QString &ACaption, const QString &AInfo, const std::function<void()> &AWork) {
            runOnWorker(ACaption, AInfo, AWork);
        };
        // The link file is written on a worker behind "連動データの作成中".
        m_logic->RunProgress = [this](const QString &ACaption, const QString &AInfo,
                                      const std::function<void(IWorkProgress &)> &AWork) {
            TxAnimeProgressDialog dialog;
            setUpProgress(dialog, ACaption, AInfo);
            RunWithProgress(dialog, this, AWork);
        };
    }
    return m_logic.get();
}

// Unlike runBusy, this hands AWork to RunWithProgress instead of calling it here, so AWork must
// not touch widgets. The dialog is a local variable and must not be needed any more once
// RunWithProgress returns.
void TSeisyouForm::runOnWorker(const QString &ACaption, const QString &AInfo, const std::function<void()> &AWork)
{
    TxAnimeProgressDialog dialog;
    setUpProgress(dialog, ACaption, AInfo);
    RunWithProgress(dialog, this, AWork);
}

// Runs AWork on the calling thread with the progress window open, so the step may itself ask
// questions. While it runs, the global HideAnimeDialogProc points to this window; the former hook
// is kept and put back afterwards, which lets such calls nest.
void TSeisyouForm::runBusy(const QString &ACaption, const QString &AInfo, const std::function<void()> &AWork)
{
    TxAnimeProgressDialog dialog;
    setUpProgress(dialog, ACaption, AInfo);
    dialog.Execute(this);
    // A question asked in the middle of the step is not covered by the window.
    const auto oldHide = HideAnimeDialogProc;
    // The hook refers to a local dialog, so it must not remain set after this method ends. It also
    // insists on the screen thread, as it works on a widget.
    HideAnimeDialogProc = [&dialog] {
        RequireScreenThread("hiding the progress window");
        dialog.Hide();
    };
    // Puts the old hook back and hides the window on every way out, including an exception from
    // AWork. Being declared after dialog, it is destroyed first, so the dialog still exists when
    // the destructor uses it.
    struct Restore {
        std::function<void()> old;
        TxAnimeProgressDialog &d;
        ~Restore()
        {
            HideAnimeDialogProc = old;
            d.Hide();
        }
    } restore{oldHide, dialog};
    AWork();
}

// Rebuilds the table from the logic's rows; before Begin it ends up empty. The row count serves as
// the sign that a data set is chosen, both for the focus on page 2 and after the selection button.
// The table owns the items and deletes those it replaces.
void TSeisyouForm::fillDataInfo()
{
    const QList<TDataInfoRow> rows = m_logic ? m_logic->DataInfoRows() : QList<TDataInfoRow>{};
    listDataInfo->setRowCount(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        listDataInfo->setItem(i, 0, new QTableWidgetItem(rows.at(i).first));
        listDataInfo->setItem(i, 1, new QTableWidgetItem(rows.at(i).second));
    }
}

void TSeisyouForm::btnDataSentakuClick()
{
    if (!m_logic) return;
    try {
        m_logic->DataSentakuClick();
    } catch (const std::exception &e) {
        ShowMessageBox(QString::fromUtf8(e.what()), MsgType::Error);
    }
    // Runs after an error too, so the table shows what the logic holds now and not what it held
    // before the attempt.
    fillDataInfo();
    // A chosen data set: Enter goes on to the next page.
    if (listDataInfo->rowCount() > 0)
        m_wizard->FocusField(btnNext);
}

// Escape comes here as well, while the close box goes straight to closeEvent and is not asked. Any
// answer but Yes leaves everything as it was. The end state is set before close(), and
// m_endDecided tells closeEvent that nothing is left to decide.
void TSeisyouForm::btnCancelClick()
{
    if (ShowMessageBox(WizardTexts::CancelQuestion, MsgType::Information, MsgButtons::YesNo) != mrYes) return;
    if (m_logic) m_logic->SetEndState(1);
    m_endDecided = true;
    close();
}

void TSeisyouForm::BitBtn4aClick()
{
    QFileDialog dialog(this, QStringLiteral("中間ﾌｧｲﾙの指定"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({QStringLiteral("中間ﾌｧｲﾙ (*.xml)"), QStringLiteral("すべてのﾌｧｲﾙ(*.*)")});
    dialog.setDefaultSuffix(QStringLiteral("xml"));
    // Qt's own dialog is required: the column widths below are set on its QTreeView, which a
    // native dialog does not have.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    ShowFileDetailsInDefaultLocale(dialog);
    dialog.setViewMode(QFileDialog::Detail);
    // Wider than the wizard; size, type and date as wide as their contents,
    // the name takes the rest, so that no column is cut.
    dialog.resize(BrowseDialogSize(dialog));
    if (auto *view = dialog.findChild<QTreeView *>()) {
        QHeaderView *header = view->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(QHeaderView::ResizeToContents);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
    }
    const QString text = txtExpFilePath->text().trimmed();
    const QFileInfo field(PathMap::toLocal(text));
    QString folder = m_logic ? m_logic->MyDoc() : QDir::homePath();
    // The field's folder is used only if it exists and the text contains a slash or backslash. A
    // bare "out.xml" would resolve against the current directory, which normally exists, and the
    // dialog would open there; the separator test keeps it in the default folder instead.
    if (!text.isEmpty() && field.absoluteDir().exists() && text.contains(QRegularExpression(QStringLiteral("[/\\\\]"))))
        folder = field.absolutePath();
    dialog.setDirectory(folder);
    // Only an existing file is preselected; a name not yet on disk is not carried into the dialog.
    if (!text.isEmpty() && field.exists()) dialog.selectFile(field.fileName());
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        txtExpFilePath->setText(QDir::toNativeSeparators(dialog.selectedFiles().first()));
}

// Uses m_logic without a check, as Wizard1NextClicking, its caller, has already returned when
// there is none. It must run after the period check, which may have moved the start, and after the
// file name is accepted if there is a page 4.
void TSeisyouForm::fillSummary()
{
    const QStringList lines = m_logic->FillSummary(xKikanPanel3a->Stno(), xKikanPanel3a->Edno(),
                                                   xKikanPanel3a->LastNo(), rbZeikomi->isChecked(),
                                                   txtExpFilePath->text().trimmed());
    Memo5b->setPlainText(lines.join(QLatin1Char('\n')));
}

void TSeisyouForm::Wizard1NextClicking(bool, bool &AAllowChange)
{
    // Refusal is the default: every early return below keeps the current page, and only reaching
    // the end of the method lets the wizard go on. Pages 1 and 5 have no check of their own and
    // pass as soon as the logic exists.
    AAllowChange = false;
    if (!m_logic) return;
    const QString name = m_wizard->currentWidget()->objectName();
    try {
        if (name == QLatin1String("page2")) {
            if (!m_logic->CommitDataSettings()) {
                m_wizard->FocusField(btnDataSentaku);
                return;
            }
            // AccInf is read only after CommitDataSettings has succeeded. The panel first gets the
            // data set's period and then the start and end marks within it. Coming back to page 2
            // and pressing Next again therefore resets a period chosen earlier on page 3.
            xKikanPanel3a->SetKikan(AccInf.KISHU, AccInf.KIMATU, AccInf.KAISI, AccInf.SIME);
            xKikanPanel3a->setStno(AccInf.StartMNum);
            xKikanPanel3a->setEdno(AccInf.EndMNum);
            // A result of 1 selects tax-excluded, any other value tax-included. The group is
            // hidden, so this is what decides the tax choice in the summary.
            if (GetOutputZeikbn(AccInf.TAXDEFUH, 0, 0) == 1)
                rbZeinuki->setChecked(true);
            else
                rbZeikomi->setChecked(true);
        } else if (name == QLatin1String("page3")) {
            int start = xKikanPanel3a->Stno();
            const bool ok = m_logic->CheckPeriod(start, xKikanPanel3a->Edno(), xKikanPanel3a->LastNo());
            // Written back even when the check fails, so that a start changed by CheckPeriod shows
            // in the panel and is the one the summary uses.
            xKikanPanel3a->setStno(start);
            if (!ok) return;
            // With a caller page 3 leads directly to the summary, so it has to be filled here;
            // otherwise this is left to page 4, where the file name is settled.
            if (m_hasCaller) fillSummary();
        } else if (name == QLatin1String("page4")) {
            if (!m_logic->CheckOutputFile(txtExpFilePath->text())) {
                btnNext->setText(m_wizard->NextButtonCap());
                txtExpFilePath->setFocus();
                return;
            }
            fillSummary();
        }
    } catch (const std::exception &e) {
        // An exception counts as a refusal: after the message the page stays, because AAllowChange
        // is still false.
        ShowMessageBox(QString::fromUtf8(e.what()), MsgType::Error);
        return;
    }
    AAllowChange = true;
}

// Does nothing on the pages before the last. When Finish answers false the window stays open on
// the summary; on true m_endDecided is set before close(), since closeEvent would otherwise record
// the run as cancelled.
void TSeisyouForm::Wizard1NextClick(bool AFinalState)
{
    if (!AFinalState || !m_logic) return;
    if (m_logic->Finish()) {
        m_endDecided = true;
        close();
    }
}

// Names in wizard order: page1, page2, page3, page5 with a caller, and page4 before page5 without
// one.
QStringList TSeisyouForm::PageNames() const
{
    QStringList names;
    for (int i = 0; i < m_wizard->count(); ++i) names << m_wizard->widget(i)->objectName();
    return names;
}

// Answers null for a name that is not there, such as "page4" when a caller supplied the file. The
// page still belongs to the wizard.
QWidget *TSeisyouForm::Page(const QString &AName) const
{
    for (int i = 0; i < m_wizard->count(); ++i)
        if (m_wizard->widget(i)->objectName() == AName) return m_wizard->widget(i);
    return nullptr;
}

void TSeisyouForm::keyPressEvent(QKeyEvent *AEvent)
{
    // The form is a window, not a dialog: its keys are given here the meaning
    // a dialog's default and cancel buttons would have.
    const Qt::KeyboardModifiers mods = AEvent->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::NoModifier && AEvent->key() == Qt::Key_Escape) {
        AEvent->accept();
        btnCancelClick();
        return;
    }
    if (mods == Qt::NoModifier && (AEvent->key() == Qt::Key_Return || AEvent->key() == Qt::Key_Enter)) {
        AEvent->accept();
        // A focused push button is the one pressed, so Enter on Cancel cancels. With the focus
        // anywhere else, for example in the file name field or on a radio button, Next is pressed,
        // unless it is hidden or disabled.
        auto *button = qobject_cast<QPushButton *>(focusWidget());
        if (!button || !button->isVisible())
            button = btnNext;
        if (button->isVisible() && button->isEnabled())
            button->click();
        return;
    }
    QWidget::keyPressEvent(AEvent);
}

void TSeisyouForm::closeEvent(QCloseEvent *AEvent)
{
    // A repeated close goes straight to the base class, so the connections are closed and closed()
    // is emitted only once.
    if (m_closed) {
        QWidget::closeEvent(AEvent);
        return;
    }
    // The close box (or a signal) counts as cancelled; closing is never refused.
    if (!m_endDecided && m_logic) m_logic->SetEndState(1);
    m_endDecided = true;
    // Set before the connections are closed: a second close request arriving while the error box
    // below is open then takes the short way out above.
    m_closed = true;
    if (m_logic) {
        try {
            // A failure here is shown but does not keep the window open.
            m_logic->CloseConnections();
        } catch (const std::exception &e) {
            ShowMessageBox(QString::fromUtf8(e.what()), MsgType::Error);
        }
    }
    QWidget::closeEvent(AEvent);
    // Emitted last, so a receiver finds the end state settled and the attempt to close the
    // connections already made.
    emit closed();
}
