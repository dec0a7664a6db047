/*
 * Lets the operator choose a folder, or a folder and a file name, keeps the accepted folders as a
 * history in an INI section and hands back the full path. The caller fills the public fields first
 * and then calls setPrepare(true), which copies them into the widgets and reads the history;
 * captions and hints changed later show only after another such call. OK goes through baseOk,
 * which checks the input, builds the result and stores the history before the dialog closes. The
 * Ex1 box adds two radio buttons around the path fields, and its second choice closes without
 * using those fields.
 */
#include "dialogs/FileOperationBox.h"

#include "controls/FileDialogLocale.h"
#include "datasets/DataSetMaintenanceRules.h"
#include "foundation/FolderUtils.h"
#include "foundation/GlobalRecords.h"
#include "foundation/MessageSink.h"
#include "foundation/RegIniValues.h"
#include "foundation/TextUtils.h"
#include "platform/os/PathMap.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {
// A hint has the form "short|long"; without a bar the whole text serves as both. "Save|Saves the
// data" gives "Save" here and "Saves the data" from longHint.
QString shortHint(const QString &AHint)
{
    const qsizetype bar = AHint.indexOf(QLatin1Char('|'));
    return bar < 0 ? AHint : AHint.left(bar);
}
QString longHint(const QString &AHint)
{
    const qsizetype bar = AHint.indexOf(QLatin1Char('|'));
    return QString(bar < 0 ? AHint : AHint.mid(bar + 1)).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QString standardFileDialog(int AProcType, const QString &ATitle, const QString &AStartFile, const QStringList &AFilters,
                           const QString &ADefaultExt)
{
    QFileDialog dlg(QApplication::activeWindow(), ATitle, AStartFile);
    dlg.setAcceptMode(AProcType == 1 ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    ShowFileDetailsInDefaultLocale(dlg);
    // Saving may name a file that does not exist yet, while opening accepts only one existing
    // file.
    dlg.setFileMode(AProcType == 1 ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dlg.setNameFilters(AFilters);
    dlg.setDefaultSuffix(ADefaultExt);
    if (!AStartFile.isEmpty())
        dlg.selectFile(QFileInfo(AStartFile).fileName());
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return QString();
    return dlg.selectedFiles().first();
}

// Shared by all boxes of the process. While it is empty, btnSansyoClick uses standardFileDialog,
// so setting an empty function brings the system's dialog back.
TFileOperationBox::TFileDialogProc g_fileDialog;

} // namespace

void TFileOperationBox::setFileDialogProc(TFileDialogProc AProc) { g_fileDialog = std::move(AProc); }

QStringList TFileOperationBox::FileFilters() const
{
    QStringList filters;
    // Needs both the name of the kind and the extension: "Backup" with "dat" gives "Backup (*.dat
    // *.DAT)". The multi-argument arg() fills all places in one pass, so a "%1" inside the name is
    // not replaced again.
    if (!DefaultFileFilter.isEmpty() && !DefaultExt.isEmpty())
        filters << QStringLiteral("%1 (*.%2 *.%3)").arg(DefaultFileFilter, DefaultExt.toLower(), DefaultExt.toUpper());
    filters << QStringLiteral("すべてのﾌｧｲﾙ (*)");
    return filters;
}

TFileOperationBox::~TFileOperationBox()
{
    StopFocusTracking();
}

TFileOperationBox::TFileOperationBox(QWidget *AParent) : TBSDI(AParent)
{
    setObjectName(QStringLiteral("TFileOperationBox"));
    MenuMin = MultiShow = FormSize = Zoom = false;
    IniFolder = SystemDef.INI;
    // Gives the main caption the normal text colour unless the caller sets another one before
    // setPrepare.
    MainCaptionColor = palette().color(QPalette::WindowText);

    m_lblMain = new QLabel(this);
    m_lblMain->setWordWrap(true);
    m_lblMain->setMinimumWidth(420);
    m_lblFileSelect = new QLabel(QStringLiteral("保存先の場所:"), this);
    m_cmbFileSelect = new QComboBox(this);
    m_cmbFileSelect->setEditable(true);
    m_cmbFileSelect->setMinimumWidth(320);
    m_lblFileSelect->setBuddy(m_cmbFileSelect);
    m_btnSansyo = new QPushButton(QStringLiteral("参照"), this);
    m_btnHistDelete = new QPushButton(QStringLiteral("履歴削除"), this);
    m_lblFileName = new QLabel(QStringLiteral("ファイル名:"), this);
    m_txtFileName = new QLineEdit(this);
    m_lblFileName->setBuddy(m_txtFileName);
    m_hint = new QLabel(this);
    m_hint->setWordWrap(true);
    m_hint->setFrameShape(QFrame::StyledPanel);
    m_hint->setMinimumHeight(m_hint->fontMetrics().height() * 4);
    m_hint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_btnOK = new QPushButton(QStringLiteral("OK"), this);
    m_btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    m_btnOK->setDefault(true);

    // Empty holders above and below the path fields, hidden at the end of the layout so that they
    // take no room. TFileOperationBoxEx1 puts its radio buttons into them and shows them.
    m_top = new QWidget(this);
    m_bottomChoice = new QWidget(this);
    auto *grid = new QGridLayout;
    grid->addWidget(m_lblFileSelect, 0, 0);
    grid->addWidget(m_cmbFileSelect, 0, 1);
    grid->addWidget(m_btnSansyo, 0, 2);
    grid->addWidget(m_btnHistDelete, 0, 3);
    grid->addWidget(m_lblFileName, 1, 0);
    grid->addWidget(m_txtFileName, 1, 1, 1, 3);
    grid->setColumnStretch(1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_btnOK);
    buttons->addWidget(m_btnCancel);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(m_top);
    lay->addWidget(m_lblMain);
    lay->addLayout(grid);
    lay->addWidget(m_bottomChoice);
    lay->addWidget(m_hint);
    lay->addLayout(buttons);
    m_top->hide();
    m_bottomChoice->hide();

    // btnOKClick is virtual and is called at click time, so a derived box's version runs even
    // though the connection is made in this constructor.
    connect(m_btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(m_btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(m_btnSansyo, &QPushButton::clicked, this, [this] { btnSansyoClick(); });
    connect(m_btnHistDelete, &QPushButton::clicked, this, [this] { btnHistDeleteClick(); });
    for (QWidget *w : {static_cast<QWidget *>(m_cmbFileSelect), static_cast<QWidget *>(m_btnSansyo),
                       static_cast<QWidget *>(m_btnHistDelete), static_cast<QWidget *>(m_txtFileName),
                       static_cast<QWidget *>(m_btnOK), static_cast<QWidget *>(m_btnCancel)})
        w->installEventFilter(this);
    // focusChanged reports moves across the whole application, so a move to another window is
    // ignored and the last hint stays. A widget of this box without a "fullHint" property clears
    // the hint area.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (now && now->window() == this)
            m_hint->setText(longHint(now->property("fullHint").toString()));
    });
    InitFlg = true;
}

void TFileOperationBox::setPrepare(bool AValue)
{
    if (!AValue)
        return;
    // InitDisplay is virtual, and Ex1's version tests FirstTimeFlg to size the form once, so the
    // flag may be cleared only afterwards.
    InitDisplay();
    FirstTimeFlg = false;
}

// An empty answer means that no place for the history was given; the callers then neither read nor
// write it, and the list lives in memory only.
QString TFileOperationBox::iniFullPath() const
{
    if (IniFolder.isEmpty() || IniFile.isEmpty() || IniSection.isEmpty())
        return QString();
    return IncludePathDelimiter(IniFolder) + IniFile;
}

void TFileOperationBox::setHintOf(QWidget *AWidget, const QString &AHint)
{
    // The tool tip shows the short hint, the hint area the long one.
    AWidget->setProperty("fullHint", AHint);
    AWidget->setToolTip(shortHint(AHint));
}

void TFileOperationBox::InitHints()
{
    setHintOf(m_cmbFileSelect, FolderHint);
    setHintOf(m_btnSansyo, FolderHint);
    setHintOf(m_btnHistDelete, QStringLiteral("履歴を削除します。|履歴を削除します。"));
    setHintOf(m_txtFileName, FileHint);
    setHintOf(m_btnOK, QStringLiteral("処理を確定します。"));
    setHintOf(m_btnCancel, QStringLiteral("処理をキャンセルします。"));
}

void TFileOperationBox::InitDisplay()
{
    InitHints();
    const bool fileMode = ProcType == 0 || ProcType == 1;
    m_lblFileName->setVisible(fileMode);
    m_txtFileName->setVisible(fileMode);
    m_txtFileName->setText(fileMode ? DefaultFile : QString());
    m_btnHistDelete->setVisible(IniWrite);
    setWindowTitle(WindowTitle);
    m_lblMain->setText(QString(MainCaption).replace(QLatin1Char('\r'), QLatin1Char('\n')));
    QPalette p = m_lblMain->palette();
    p.setColor(QPalette::WindowText, MainCaptionColor);
    m_lblMain->setPalette(p);
    if (!FileCaption.isEmpty())
        m_lblFileSelect->setText(FileCaption);
    FHistoryName.clear();
    const QString ini = iniFullPath();
    if (!ini.isEmpty())
        FHistoryName = FolderHistoryFromSection(ReadIniSectionText(ini, IniSection));
    // The default folder joins only the displayed list, at its end, and enters the history when it
    // is accepted with OK. With the history A, B and the default C the drop-down shows A, B, C and
    // starts on A; C starts selected only when the history is empty.
    QStringList shown = FHistoryName;
    if (!DefaultFolder.isEmpty() && !shown.contains(DefaultFolder, Qt::CaseInsensitive))
        shown << DefaultFolder;
    m_cmbFileSelect->clear();
    m_cmbFileSelect->addItems(shown);
    m_cmbFileSelect->setCurrentIndex(shown.isEmpty() ? -1 : 0);
    m_hint->setText(longHint(FolderHint));
}

void TFileOperationBox::showEvent(QShowEvent *e)
{
    TBSDI::showEvent(e);
    // The file name field is hidden in the folder modes and disabled under Ex1's second choice,
    // and could not take the focus then.
    if (m_txtFileName->isVisible() && m_txtFileName->isEnabled())
        m_txtFileName->setFocus();
    else
        m_cmbFileSelect->setFocus();
}

void TFileOperationBox::selectFolder(const QString &AFolder)
{
    // MatchFixedString ignores case, so "d:\backup" selects a listed "D:\Backup" instead of adding
    // a second entry. A new folder goes on top of the drop-down only; FHistoryName changes when OK
    // is accepted.
    const int i = m_cmbFileSelect->findText(AFolder, Qt::MatchFixedString);
    if (i >= 0) {
        m_cmbFileSelect->setCurrentIndex(i);
        return;
    }
    m_cmbFileSelect->insertItem(0, AFolder);
    m_cmbFileSelect->setCurrentIndex(0);
}

void TFileOperationBox::btnSansyoClick()
{
    if (ProcType == 0 || ProcType == 1) {
        // The open dialog starts at the listed folder (the default one when it
        // is gone), the save dialog in the default folder.
        QString folder = ExcludePathDelimiter(m_cmbFileSelect->currentText());
        if (ProcType == 1 || folder.isEmpty() || !QFileInfo(PathMap::toLocal(folder)).isDir())
            folder = DefaultFolder;
        QString name = TrimZenHan(m_txtFileName->text());
        if (name.isEmpty())
            name = DefaultFile;
        // The file dialog works on local paths while the drop-down holds the form
        // PathMap::fromLocal gives, so the path is converted here on the way in and again on the
        // way out.
        const QString localFolder = PathMap::toLocal(ExcludePathDelimiter(folder));
        const QString start = name.isEmpty() ? localFolder : QDir(localFolder).filePath(name);
        const QString chosen = (g_fileDialog ? g_fileDialog : standardFileDialog)(
            ProcType, QStringLiteral("ファイルの選択"), start, FileFilters(), DefaultExt);
        if (chosen.isEmpty())
            return;
        const QFileInfo fi(chosen);
        selectFolder(ExcludePathDelimiter(PathMap::fromLocal(fi.path())));
        m_txtFileName->setText(fi.fileName());
        return;
    }
    QString start = ExcludePathDelimiter(m_cmbFileSelect->currentText());
    if (start.isEmpty())
        start = DefaultFolder;
    // start goes in as the folder to begin at and comes back as the chosen one; without a choice
    // the drop-down stays as it was.
    if (SelectFolder(QStringLiteral("フォルダの選択"), start, false))
        selectFolder(ExcludePathDelimiter(start));
}

void TFileOperationBox::btnHistDeleteClick()
{
    if (ShowMessageBox(QStringLiteral("履歴を削除します。よろしいですか？"), MsgType::Confirmation, MsgButtons::YesNo) != mrYes)
        return;
    // The folder now showing survives as the only entry of the drop-down and of the INI section.
    // It has to be read before clear(), which also empties the edit text.
    const QString current = m_cmbFileSelect->currentText();
    m_cmbFileSelect->clear();
    if (!current.isEmpty())
        m_cmbFileSelect->addItem(current);
    m_cmbFileSelect->setCurrentIndex(current.isEmpty() ? -1 : 0);
    // The history in memory restarts empty, so with IniWrite set the next accepted OK builds it up
    // from the folder chosen then.
    FHistoryName.clear();
    const QString ini = iniFullPath();
    if (!ini.isEmpty())
        WriteIniSectionList(ini, IniSection, FolderHistoryLines(current.isEmpty() ? QStringList() : QStringList{current}));
}

// Answers true only after the result path is stored. On false the dialog stays open, and
// ResultFilePath and the history keep their earlier values.
bool TFileOperationBox::baseOk()
{
    const bool fileMode = ProcType == 0 || ProcType == 1;
    const QString name = TrimZenHan(m_txtFileName->text());
    if (fileMode && name.isEmpty()) {
        ShowMessageBox(QStringLiteral("ファイル名を入力または[参照]ボタンより選択して下さい。\r"), MsgType::Information);
        return false;
    }
    QString folder = ExcludePathDelimiter(TrimZenHan(m_cmbFileSelect->currentText()));
    if (folder.isEmpty()) {
        ShowMessageBox(QStringLiteral("場所を選択して下さい。"), MsgType::Information);
        return false;
    }
    // Runs before CheckSaveFolder and before the history is written, so a refused folder is never
    // recorded. Empty entries are skipped.
    for (const QString &refused : RefusedFolders) {
        if (!refused.isEmpty() && IsSameOrInsidePath(refused, folder)) {
            ShowMessageBox(QStringLiteral("このフォルダは選択出来ません。他の場所を選んで下さい。"), MsgType::Information);
            return false;
        }
    }
    // Kept apart because CheckSaveFolder may change folder: the history records what the operator
    // chose, the result is built from what the check leaves.
    const QString chosen = folder;
    if (!CheckSaveFolder(folder))
        return false;
    folder = ExcludePathDelimiter(folder);
    // "D:\Bak\" with "a.dat" gives "D:\Bak\a.dat": the trailing delimiter was cut off above, so
    // joining does not double it. In the folder modes the folder alone is the result.
    FResultFilePath = fileMode ? folder + QStringLiteral("\\") + name : folder;
    if (IniWrite) {
        FHistoryName = FolderHistoryPush(FHistoryName, chosen);
        const QString ini = iniFullPath();
        if (!ini.isEmpty())
            WriteIniSectionList(ini, IniSection, FolderHistoryLines(FHistoryName));
    }
    return true;
}

void TFileOperationBox::btnOKClick()
{
    if (baseOk())
        done(mrOk);
}

// ------------------------------------------------------------------ Ex1

TFileOperationBoxEx1::TFileOperationBoxEx1(QWidget *AParent) : TFileOperationBox(AParent)
{
    setObjectName(QStringLiteral("TFileOperationBoxEx1"));
    m_btnSelect1 = new QRadioButton(BtnCaption1, m_top);
    m_btnSelect2 = new QRadioButton(BtnCaption2, m_bottomChoice);
    (new QVBoxLayout(m_top))->addWidget(m_btnSelect1);
    (new QVBoxLayout(m_bottomChoice))->addWidget(m_btnSelect2);
    m_top->layout()->setContentsMargins(0, 0, 0, 0);
    m_bottomChoice->layout()->setContentsMargins(0, 0, 0, 0);
    m_top->show();
    m_bottomChoice->show();
    // The two choices sit in different rows of the layout: one group keeps
    // them exclusive.
    auto *group = new QButtonGroup(this);
    group->addButton(m_btnSelect1, 1);
    group->addButton(m_btnSelect2, 2);
    // Checked before the toggled connections exist, so applyEnabling does not run yet; setPrepare
    // calls it later.
    m_btnSelect1->setChecked(true);
    connect(m_btnSelect1, &QRadioButton::toggled, this, [this] { applyEnabling(); });
    connect(m_btnSelect2, &QRadioButton::toggled, this, [this] { applyEnabling(); });
    // The radio buttons were created last and would come last in the tab order; these calls make
    // the order follow the layout, from the first choice through the path fields to the second
    // choice and OK.
    QWidget::setTabOrder(m_btnSelect1, m_cmbFileSelect);
    QWidget::setTabOrder(m_txtFileName, m_btnSelect2);
    QWidget::setTabOrder(m_btnSelect2, m_btnOK);
}

// Takes 1 or 2; another value leaves the choice as it is. Only the radio buttons change here, and
// CheckedBtn() follows when OK is pressed.
void TFileOperationBoxEx1::setCheckedBtn(int AValue)
{
    if (AValue == 1)
        m_btnSelect1->setChecked(true);
    else if (AValue == 2)
        m_btnSelect2->setChecked(true);
    applyEnabling();
}

// Makes the path fields usable only under the first choice. A change of choice toggles both
// buttons and calls this twice, which does no harm because it reads the state afresh.
void TFileOperationBoxEx1::applyEnabling()
{
    const bool first = m_btnSelect1->isChecked();
    for (QWidget *w : {static_cast<QWidget *>(m_lblFileSelect), static_cast<QWidget *>(m_cmbFileSelect),
                       static_cast<QWidget *>(m_btnSansyo), static_cast<QWidget *>(m_btnHistDelete),
                       static_cast<QWidget *>(m_lblFileName), static_cast<QWidget *>(m_txtFileName)})
        w->setEnabled(first);
}

void TFileOperationBoxEx1::setPrepare(bool AValue)
{
    if (!AValue)
        return;
    // The constructor used the default captions; the caller may have replaced them since, so they
    // are copied again here.
    m_btnSelect1->setText(BtnCaption1);
    m_btnSelect2->setText(BtnCaption2);
    TFileOperationBox::setPrepare(AValue);
    applyEnabling();
}

void TFileOperationBoxEx1::InitDisplay()
{
    TFileOperationBox::InitDisplay();
    // Grows the form to at least 360 units at 96 dpi, which is 540 pixels at 144 dpi. Later calls
    // of setPrepare leave the height alone.
    if (FirstTimeFlg)
        resize(width(), std::max(height(), 360 * logicalDpiY() / 96));
}

void TFileOperationBoxEx1::InitHints()
{
    TFileOperationBox::InitHints();
    setHintOf(m_btnSelect1, QStringLiteral("保存したデータの場所を選択して復元します。|保存したデータの場所を選択して復元します。"));
    setHintOf(m_btnSelect2, QStringLiteral("仕訳の削除や取り込みの前にシステムが自動で保存したデータを復元します。|仕訳の削除や取り込みの前にシステムが自動で保存したデータを復元します。"));
}

void TFileOperationBoxEx1::btnOKClick()
{
    if (m_btnSelect1->isChecked()) {
        FCheckedBtn = 1;
        if (baseOk())
            done(mrOk);
        return;
    }
    // The path fields are not checked here, and ResultFilePath and the history stay untouched, so
    // the caller has to look at CheckedBtn() before using the path.
    FCheckedBtn = 2;
    done(mrOk);
}
