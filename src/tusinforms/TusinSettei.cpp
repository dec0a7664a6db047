/*
 * Edits the communication ID and password of a data set and, for the cloud kinds 5 and 6, its
 * shared area. ShowDisplay sets up title and help by kind, and SetDisplay loads the stored values
 * and remembers them for undo and for detecting a changed ID. Buttons, keys and the close box then
 * lead to escClick, which restores the loaded values, or to closeWithSave, which stores the
 * current ones. Cloud_Set and Cloud_Set2 wrap this path: they preset the area numbers before the
 * dialog runs and afterwards turn bCanselB and iSentakugyou into the result.
 */
#include "tusinforms/TusinSettei.h"

#include "database/AccReg.h"
#include "database/AccessGates.h"
#include "database/CompanyInfo.h"
#include "database/DataModule.h"
#include "foundation/AccInfRec.h"
#include "foundation/GlobalRecords.h"
#include "foundation/HtmlHelp.h"
#include "foundation/MessageSink.h"
#include "tusinforms/TusinSettiPas.h"
#include "tusinforms/TusinSetteiStore.h"
#include "tusinforms/TusinText.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The chooser is created on first use, so it can be installed even while other files are still
// initialising their globals.
TCloudAreaChooser &areaChooser()
{
    static TCloudAreaChooser chooser;
    return chooser;
}

const bool g_tusinSetteiRegistered = RegisterTusinSettei();

const QString AreaNone = QStringLiteral("領域選択：　　 No. --");
const QString IdIncomplete = QStringLiteral("通信ＩＤを設定する場合はスペース無しの英数12桁で入力して下さい。(-を含めると14桁)");

} // namespace

void SetTusinSetteiAreaChooser(TCloudAreaChooser AChooser)
{
    areaChooser() = std::move(AChooser);
}

bool RegisterTusinSettei()
{
    // The static makes repeated calls harmless: registration runs once and later calls return its
    // first result.
    static const bool done = RegisterSyoriClass<TfrmTusinSettei>(TusinSetteiProcessName);
    return done;
}

// ACloudLine and AKara are written just for result 0; after 1 or 9 they keep what the caller put
// in.
int RunCloudSet(QWidget *AParent, const QString &AFolder, int &ACloudLine, bool &AKara)
{
    TfrmTusinSettei d(*DM, AParent);
    const int r = d.Cloud_Set(AFolder);
    if (r == 0) {
        ACloudLine = d.CLOUD_LINE();
        AKara = d.Kara();
    }
    return r;
}

TfrmTusinSettei::TfrmTusinSettei(QWidget *AParent) : TfrmTusinSettei(*DM, AParent) {}

TfrmTusinSettei::TfrmTusinSettei(TDM &ADM, QWidget *AParent) : TBSDI(AParent, TBSDIBorder::Dialog), m_dm(ADM)
{
    (void)g_tusinSetteiRegistered;
    setObjectName(QStringLiteral("frmTusinSettei"));
    setWindowTitle(q("通信設定"));
    HistAdd = true;
    MenuMin = true;
    MultiShow = false;
    FormSize = false;
    Zoom = false;
    AccDefRead = true;
    build();
    InitFlg = true;
}

TfrmTusinSettei::~TfrmTusinSettei()
{
    StopFocusTracking();
}

void TfrmTusinSettei::build()
{
    txtConID = new QLineEdit(this);
    txtConID->setObjectName(QStringLiteral("txtConID"));
    // Twelve letters or digits in three groups; the hyphens are not stored.
    txtConID->setInputMask(QStringLiteral("nnnn-nnnn-nnnn;_"));
    txtConID->setAttribute(Qt::WA_InputMethodEnabled, false);
    txtConPasswd = new QLineEdit(this);
    txtConPasswd->setObjectName(QStringLiteral("txtConPasswd"));
    txtConPasswd->setMaxLength(6);
    txtConPasswd->setEchoMode(QLineEdit::Password);
    txtConPasswd->setAttribute(Qt::WA_InputMethodEnabled, false);
    InstallTusinPasswordFilter(txtConPasswd);
    RadioButton1 = new QRadioButton(q("クラウドシェアを利用する"), this);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton2 = new QRadioButton(q("クラウドシェアを利用しない"), this);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    RadioButton2->setChecked(true);
    Label5 = new QLabel(AreaNone, this);
    Label5->setObjectName(QStringLiteral("Label5"));
    btnKyouyu = new QPushButton(q("クラウドシェア領域を選択"), this);
    btnKyouyu->setObjectName(QStringLiteral("btnKyouyu"));
    CheckBox1 = new QCheckBox(q("タヴレルモルリデクス（クラウド）へ送信する"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    // The login page of the management service has no address here.
    xURLButton = new QPushButton(q("ログイン画面を表示"), this);
    xURLButton->setObjectName(QStringLiteral("xURLButton"));
    ESC = new QPushButton(q("ESC:ｷｬﾝｾﾙ"), this);
    ESC->setObjectName(QStringLiteral("ESC"));
    F1 = new QPushButton(q("F1:ヘルプ"), this);
    F1->setObjectName(QStringLiteral("F1"));
    F12 = new QPushButton(q("F12:閉じる"), this);
    F12->setObjectName(QStringLiteral("F12"));
    // In a dialog, Enter in a text field would otherwise press an auto-default button, for
    // instance the area choice or F12.
    for (QPushButton *b : {btnKyouyu, xURLButton, ESC, F1, F12})
        b->setAutoDefault(false);
    HintArea = new QPlainTextEdit(this);
    HintArea->setObjectName(QStringLiteral("HintArea"));
    HintArea->setReadOnly(true);
    HintArea->setFocusPolicy(Qt::NoFocus);
    HintArea->setFixedHeight(52);
    HintArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMinimumWidth(480);
    Child_OKButton = F12;

    auto *outer = new QVBoxLayout(this);
    auto *radios = new QHBoxLayout;
    radios->addWidget(RadioButton1);
    radios->addWidget(RadioButton2);
    radios->addStretch();
    outer->addLayout(radios);
    auto *grid = new QGridLayout;
    auto *idLabel = new QLabel(q("通信ID:"), this);
    idLabel->setBuddy(txtConID);
    grid->addWidget(idLabel, 0, 0);
    grid->addWidget(txtConID, 0, 1);
    grid->addWidget(new QLabel(q("（英数半角１２桁）"), this), 0, 2);
    grid->addWidget(new QLabel(q("例： abcd-1234-5678"), this), 1, 1, 1, 2);
    auto *pwLabel = new QLabel(q("パスワード:"), this);
    pwLabel->setBuddy(txtConPasswd);
    grid->addWidget(pwLabel, 2, 0);
    grid->addWidget(txtConPasswd, 2, 1);
    grid->addWidget(new QLabel(q("（英数半角６桁以内）"), this), 2, 2);
    grid->addWidget(new QLabel(q("例： ab12cd"), this), 3, 1, 1, 2);
    grid->setColumnStretch(2, 1);
    outer->addLayout(grid);
    auto *area = new QHBoxLayout;
    area->addWidget(Label5);
    area->addWidget(btnKyouyu);
    area->addStretch();
    outer->addLayout(area);
    outer->addWidget(CheckBox1);
    outer->addWidget(xURLButton, 0, Qt::AlignLeft);
    auto *keys = new QHBoxLayout;
    keys->addWidget(ESC);
    keys->addWidget(F1);
    keys->addStretch();
    keys->addWidget(F12);
    outer->addLayout(keys);
    outer->addWidget(HintArea);

    connect(ESC, &QPushButton::clicked, this, &TfrmTusinSettei::escClick);
    connect(F1, &QPushButton::clicked, this, [this] { ShowHtmlHelp(); });
    connect(F12, &QPushButton::clicked, this, &TfrmTusinSettei::f12Click);
    connect(btnKyouyu, &QPushButton::clicked, this, &TfrmTusinSettei::kyouyuClick);
    // A changed ID no longer belongs to the chosen area.
    connect(txtConID, &QLineEdit::editingFinished, this, [this] {
        if (txtConID->text() != LoadTusinID)
            setArea(0);
    });
}

QString TfrmTusinSettei::maskText() const
{
    // With the input mask, text() drops the blanks but keeps the hyphens: an empty field gives
    // "--", a full one 14 characters. TusinIdForStore converts this form before it is written.
    return txtConID->text();
}

// Keeps the label and the number that save stores in step; 0 means no area. FCLOUD_LINE, the
// result for the caller, is not touched here.
void TfrmTusinSettei::setArea(int ALine)
{
    iSentakugyou = ALine;
    Label5->setText(ALine ? q("領域選択：　　 No. ") + QString::number(ALine) : AreaNone);
}

// Reads lines of the form name=integer and skips the rest. Names ignore case, so "syoritype = 2"
// selects kind 2, while "SyoriType=-1" changes nothing. FormStyle 0 to 2 clears stay-on-top and
// other numbers set it; setWindowFlag hides a visible window, so options belong before showing.
void TfrmTusinSettei::SetOptions(const QStringList &AOptions)
{
    FOptions = AOptions;
    for (const QString &line : AOptions) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString name = line.left(eq).trimmed();
        bool ok = false;
        const int value = line.mid(eq + 1).trimmed().toInt(&ok);
        if (!ok)
            continue;
        if (name.compare(QLatin1String("SyoriType"), Qt::CaseInsensitive) == 0 && value >= 0)
            FProcType = value;
        else if (name.compare(QLatin1String("FormStyle"), Qt::CaseInsensitive) == 0)
            setWindowFlag(Qt::WindowStaysOnTopHint, value < 0 || value > 2);
    }
}

void TfrmTusinSettei::SetPrepare(bool AValue)
{
    FPrepare = AValue;
    SetDisplay();
    FirstTimeFlg = false;
}

int TfrmTusinSettei::ShowDisplay(TIShowType AShowType)
{
    CheckBox1->hide();
    xURLButton->hide();
    // Just announces the lock; the dialog still opens. SetDisplay disables both fields under the
    // same condition, so the two tests must change together.
    if (FProcType == 1 && AppType != vqatSBC && AccInf.CLOUD_LINE != 0)
        ShowMessageBox(q("クラウドシェアデータでは、通信ID及びパスワードは変更できません。"), MsgType::Information);
    if (FProcType == 2) {
        setWindowTitle(q("現金出納帳通信設定"));
        HelpFile = QStringLiteral("tsusin08.html");
    } else if (isCloudKind()) {
        setWindowTitle(q("クラウドシェア設定"));
        HelpFile = QStringLiteral("cloudshare.html");
    } else {
        setWindowTitle(q("通信設定"));
        HelpFile = QStringLiteral("tsusin05.html");
    }
    if (FProcType == 2) {
        // Approved entries rule out the cash-book exchange, so kind 2 ends with -1 before the
        // dialog is shown.
        if (fnSyouninKakunin()) {
            ShowMessageBox(q("現在ご利用中のデータは承認済み仕訳が含まれます。\r\n現金出納帳通信処理は行えません。"),
                           MsgType::Warning);
            return -1;
        }
        HintArea->setPlainText(q("現金出納帳用の通信ＩＤとパスワードをセットします。\nこの設定は、現在利用中のデータのみ有効となります。"));
    }
    return RunShowDisplay(AShowType, [this] { SetPrepare(true); });
}

void TfrmTusinSettei::SetDisplay()
{
    QString pass, stored;
    ReadTusinSettei(m_dm, FProcType, pass, stored);
    txtConPasswd->setText(pass);
    LoadTusinPass = pass;
    txtConID->setText(TusinIdForDisplay(stored));
    // The ID is read back from the field, not taken from the stored text, so that later
    // comparisons see it in the mask's form and differ just when the ID was edited.
    LoadTusinID = sHTusinID = txtConID->text();

    const bool cloud = isCloudKind();
    RadioButton1->setVisible(cloud);
    RadioButton2->setVisible(cloud);
    Label5->setVisible(cloud);
    btnKyouyu->setVisible(cloud);
    CheckBox1->hide();
    xURLButton->hide();
    if (FProcType == 1 || FProcType == 3 || FProcType == 4) {
        QVariant v;
        ReadAccReg(q("通信設定"), q("クラウド区分"), q("整数"), QStringLiteral("0"), v);
        CloudKubun = v.toInt();
        // The box is hidden, yet save writes its state back for kind 1, so it must be loaded here
        // or saving would reset the value to 0. Any nonzero number counts as on: a stored 2 is
        // saved as 1.
        CheckBox1->setChecked(CloudKubun != 0);
        if (FProcType == 1 && AccInf.CLOUD_LINE != 0 && AppType != vqatSBC) {
            txtConID->setEnabled(false);
            txtConPasswd->setEnabled(false);
        }
    }
    if (cloud) {
        // Shows the area that Cloud_Set or Cloud_Set2 preset. In kind 5 area 3 opens on "use" and
        // area 0 on "do not use"; kind 6 opens on "use" even with area 0.
        setArea(iSentakugyou);
        (iSentakugyou != 0 || FProcType == 6 ? RadioButton1 : RadioButton2)->setChecked(true);
        HintArea->setPlainText(q("クラウドシェアを利用する場合は「利用する」を選び、通信IDとパスワードを設定してクラウドシェア領域を選択します。"));
    }
}

bool TfrmTusinSettei::fnSyouninKakunin() const
{
    return SyouninKakunin(SystemDef.IBPATHDAT);
}

// Chooses an area in fixed steps: sharing must be switched on, then ID and password must be
// present, then both are stored and the chooser runs. A chosen area goes straight on to f12Click,
// which saves and closes without another key press.
void TfrmTusinSettei::kyouyuClick()
{
    if (!RadioButton1->isChecked()) {
        ShowMessageBox(q("「クラウドシェアを利用する」を選択してください。"), MsgType::Information);
        return;
    }
    if (!TusinIdComplete(maskText())) {
        ShowMessageBox(IdIncomplete, MsgType::Information);
        txtConID->setFocus();
        return;
    }
    if (txtConPasswd->text().trimmed().isEmpty()) {
        ShowMessageBox(q("「パスワード」が入力されていません。"), MsgType::Information, MsgButtons::Yes);
        txtConPasswd->setFocus();
        return;
    }
    // The chooser is given just the kind and the folder, not the ID typed here, so ID and password
    // are stored first; if that fails it is not opened.
    if (!WriteTusinIdOnly(m_dm, txtConPasswd->text(), TusinIdForStore(maskText(), FProcType), AccInf))
        return;
    // Tells f12Click that the edited ID is already stored. Without it, an ID changed before
    // choosing area 4 would make f12Click reset the area to 0.
    bSettei = true;
    // With no chooser installed the default answer has Chosen false, so no area is set and the
    // dialog stays open.
    const TCloudAreaChoice choice = areaChooser() ? areaChooser()(FProcType, HIBPATHDAT) : TCloudAreaChoice{};
    // An area without a company name counts as empty.
    FKara = choice.Shougou.trimmed().isEmpty();
    if (choice.Chosen) {
        setArea(choice.Line);
        FCLOUD_LINE = choice.Line;
        f12Click();
    }
}

// In the relay and cash-book kinds this merely undoes the edits and leaves the dialog open; the
// cloud kinds also close as cancelled.
void TfrmTusinSettei::escClick()
{
    txtConPasswd->setText(LoadTusinPass);
    txtConID->setText(LoadTusinID);
    if (isCloudKind()) {
        bCanselB = true;
        m_closing = true;
        TBSDI::done(Rejected);
    }
}

void TfrmTusinSettei::f12Click()
{
    if (isCloudKind()) {
        // Must be cleared before closeWithSave, which skips saving in the cloud kinds while it is
        // set.
        bCanselB = false;
        // hSentakugyou is the area at opening, so the release question appears just when there is
        // something to release. With 3 at opening and "do not use" selected, a yes sets the area
        // to 0; any other answer keeps the dialog open.
        if (hSentakugyou != 0 && RadioButton2->isChecked()) {
            if (ShowMessageBox(q("クラウドシェアを解除します。よろしいですか？"), MsgType::Confirmation, MsgButtons::YesNo)
                != mrYes) {
                RadioButton2->setFocus();
                return;
            }
            setArea(0);
            FCLOUD_LINE = 0;
        }
        // The F12 key leaves the focus in the ID field, so editingFinished may not have run yet;
        // the area of a changed ID is dropped here as well.
        if (!bSettei && maskText() != LoadTusinID)
            setArea(0);
    }
    closeWithSave();
}

bool TfrmTusinSettei::save()
{
    // Kind 5 without sharing stores area 0 and reports it as empty, whichever area was shown
    // before. This has to precede the write, which takes iSentakugyou.
    if (FProcType == 5 && !RadioButton1->isChecked()) {
        setArea(0);
        FCLOUD_LINE = 0;
        FKara = true;
    }
    const bool ok = WriteTusinSettei(m_dm, FProcType, txtConPasswd->text(), TusinIdForStore(maskText(), FProcType),
                                     iSentakugyou, AccInf, q("クラウドシェア通信設定"));
    // The cloud flag belongs to kind 1 and follows just a successful write of the settings.
    if (ok && FProcType == 1 && MervaDataFlg == 0)
        WriteAccReg(q("通信設定"), q("クラウド区分"), q("整数"), CheckBox1->isChecked() ? 1 : 0);
    return ok;
}

// Saves first and asks afterwards, so a refused question keeps the dialog open with the values
// already stored; the next F12 stores them again.
bool TfrmTusinSettei::closeWithSave()
{
    if (!(isCloudKind() && bCanselB))
        save();
    // Kind 6 is meant to end with an area, so leaving with 0 needs a yes.
    if (FProcType == 6 && iSentakugyou == 0
        && ShowMessageBox(q("クラウドシェア領域を選択してください。\r\n選択せずに、画面を閉じますか？"),
                          MsgType::Confirmation, MsgButtons::YesNo)
               != mrYes)
        return false;
    if (!TusinIdComplete(maskText())
        && ShowMessageBox(IdIncomplete + q("\r\n通信ＩＤが設定されていないため中継サーバーを使ったデータの送受信はできません。\r\n通信設定を終了しますか？"),
                          MsgType::Confirmation, MsgButtons::YesNo)
               != mrYes)
        return false;
    // Set before done so that a close event raised by the closing passes through closeEvent
    // instead of starting this path again.
    m_closing = true;
    TBSDI::done(Accepted);
    return true;
}

// Escape of the base and the window's close request: the kinds' ESC and close.
void TfrmTusinSettei::reject()
{
    escClick();
}

void TfrmTusinSettei::closeEvent(QCloseEvent *AEvent)
{
    if (m_closing) {
        TBSDI::closeEvent(AEvent);
        return;
    }
    // The request itself is refused; the dialog closes through done in the handlers below, so it
    // can stay open when a question is answered with no.
    AEvent->ignore();
    // The cloud kinds were not confirmed: closing cancels them. The others
    // save as F12 does.
    if (isCloudKind())
        escClick();
    else
        closeWithSave();
}

// ESC, F1 and F12 act on their release, ahead of the base's own handling of
// the keys (which would close the dialog on Escape in every kind).
bool TfrmTusinSettei::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    if (AEvent->type() == QEvent::KeyRelease && isVisible()) {
        auto *k = static_cast<QKeyEvent *>(AEvent);
        auto *w = qobject_cast<QWidget *>(AWatched);
        const bool plain =
            (k->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0;
        // Acts just for this dialog and its child widgets, so keys released in a message box above
        // it are left alone. Auto-repeat is skipped so that a held F12 saves once, and
        // combinations with Shift, Ctrl, Alt or Meta go to the base.
        if (w && (w == this || isAncestorOf(w)) && !k->isAutoRepeat() && plain) {
            switch (k->key()) {
            case Qt::Key_Escape:
                escClick();
                return true;
            case Qt::Key_F1:
                ShowHtmlHelp();
                return true;
            case Qt::Key_F12:
                f12Click();
                return true;
            default:
                break;
            }
        }
    }
    return TBSDI::eventFilter(AWatched, AEvent);
}

bool TfrmTusinSettei::fnCloudDatConnect()
{
    // FDatConnected stays false here, so fnCloudDatDisConnect will not close a connection that was
    // already open before this dialog.
    if (m_dm.IBDatabaseDAT.isConnected())
        return true;
    FDatConnected = m_dm.fnAccDatConnected(SystemDef.SERVERNAME, HIBPATHDAT);
    if (!FDatConnected || !fnGetAccInfo(m_dm)) {
        ShowMessageBox(q("　\r\nデータの接続に失敗したため、データ選択画面を開きます。\r\n "), MsgType::Warning);
        SystemDef.IBPATHDAT.clear();
        return false;
    }
    // Restricted access without a default facility: the data set is not for
    // this operator.
    if (!fnGetExistsOpeDefSisetu(m_dm)) {
        DisConectyoyaku = true;
        // Cloud_Set returns at once when connecting fails, so the connection opened above has to
        // be closed here.
        fnCloudDatDisConnect();
        return false;
    }
    return true;
}

void TfrmTusinSettei::fnCloudDatDisConnect()
{
    // A standard exception while disconnecting ends here, so Cloud_Set can still return the
    // operator's answer.
    try {
        if (FDatConnected && m_dm.IBDatabaseDAT.isConnected())
            m_dm.fnAccDatDisConnected(HIBPATHDAT, false, false);
        FDatConnected = false;
    } catch (const std::exception &) {
    }
}

int TfrmTusinSettei::Cloud_Set(const QString &ASdataPath)
{
    if (ASdataPath.isEmpty())
        return 1;
    // The caller reads the results after the dialog closed.
    ManualFree = true;
    // Starts as cancelled; f12Click is the one place that clears it, so any other way out makes
    // the result 9.
    bCanselB = true;
    bSettei = false;
    HIBPATHDAT = ASdataPath;
    if (AppType != vqatSA && m_dm.AccDatInConnection(1, SystemDef.SERVERNAME, ASdataPath, true)) {
        ShowMessageBox(q("このデータは他のオペレータが使用中です。 "), MsgType::Information);
        return 9;
    }
    if (!fnCloudDatConnect()) {
        ShowMessageBox(q("データに接続できません。"), MsgType::Warning);
        return 9;
    }
    // Three copies with separate roles: the area at opening, the one being edited and the result.
    // Releasing area 3 leaves them at 3, 0 and 0, and the function returns 0. They must be set
    // before ShowDisplay, since SetDisplay reads iSentakugyou.
    hSentakugyou = iSentakugyou = FCLOUD_LINE = AccInf.CLOUD_LINE;
    FProcType = 5;
    FKara = false;
    ShowDisplay(istShowModal);
    FCLOUD_LINE = iSentakugyou;
    // Comes after the dialog has ended, because saving writes through the same data module.
    fnCloudDatDisConnect();
    return bCanselB ? 9 : 0;
}

// Works like Cloud_Set but neither connects nor disconnects, since the data set belongs to the
// caller.
int TfrmTusinSettei::Cloud_Set2(const QString &ASdataPath)
{
    if (ASdataPath.isEmpty())
        return 1;
    // The caller reads the results after the dialog closed.
    ManualFree = true;
    bCanselB = true;
    bSettei = false;
    HIBPATHDAT = ASdataPath;
    if (AppType != vqatSA && m_dm.AccDatInConnection(1, SystemDef.SERVERNAME, ASdataPath, true)) {
        ShowMessageBox(q("このデータは他のオペレータが使用中です。 "), MsgType::Information);
        return 9;
    }
    // Starts without an area so that one has to be picked, while hSentakugyou still holds the
    // current one for the release question. Closing by F12 without a choice, once confirmed,
    // returns 0 with CLOUD_LINE() 0.
    iSentakugyou = 0;
    hSentakugyou = FCLOUD_LINE = AccInf.CLOUD_LINE;
    FProcType = 6;
    FKara = false;
    ShowDisplay(istShowModal);
    FCLOUD_LINE = iSentakugyou;
    return bCanselB ? 9 : 0;
}
