/*
 * Builds the log-on dialog in code and hands what the user enters to LogonLogic, which does the
 * checks and shows their messages. The product kind settles the mode at construction: code,
 * password and connection type, or a password alone. The connection choice is written to the
 * global AppType, which LogonLogic reads during the check, so it must be set before OK is handled.
 * For kinds 2 and 3 the stored password is looked up just after the first show, and OK stays
 * disabled while there is none. The outcome of a check then closes the dialog or moves the focus.
 */
#include "app/LogonBox.h"

#include "app/AppIniCreateBox.h"
#include "app/AppIniSettings.h"
#include "app/LogonLogic.h"
#include "app/UpPasswordBox.h"
#include "controls/xControls.h"
#include "controls/xEdit.h"
#include "controls/xPlButton.h"
#include "foundation/GlobalRecords.h"
#include "foundation/MessageSink.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

namespace {

TxPlButton *makeButton(QWidget *AParent, const QString &AName, const QString &ACaption, int AWidth)
{
    auto *b = new TxPlButton(AParent);
    b->setObjectName(AName);
    b->CaptionA().setCaption(ACaption);
    b->setFixedSize(AWidth, 28);
    return b;
}

} // namespace

TLogonBox::TLogonBox(TDM &ADM, QWidget *AParent) : TBSDI(AParent, TBSDIBorder::Dialog), m_dm(ADM)
{
    setObjectName(QStringLiteral("TLogonBox"));
    ManualFree = true;
    MenuMin = MultiShow = FormSize = Zoom = false;
    // Both values come from the product kind and must be set before the widgets, whose texts and
    // visibility depend on them. Kind 0 gives false and 0, kind 2 gives true and 1.
    m_passwordOnly = LogonLogic::PasswordOnly(SeihinKbn);
    m_systemLoginCode = LogonLogic::SystemLoginCode(SeihinKbn);
    setWindowTitle(m_passwordOnly ? QStringLiteral("パスワードの確認") : QStringLiteral("ログイン"));
    QFont big = font();
    big.setPointSize(12);
    setFont(big);

    auto *top = new QVBoxLayout(this);
    top->setContentsMargins(18, 14, 18, 12);
    top->setSpacing(8);
    Label1 = new QLabel(QStringLiteral("%1 を利用するには").arg(SystemDef.AppName), this);
    Label2 = new QLabel(m_passwordOnly ? QStringLiteral("パスワードを入力して下さい。")
                                       : QStringLiteral("オペレータコードとパスワードを入力して下さい。"),
                        this);
    Label3 = new QLabel(this);
    Label3->hide(); // empty in this program
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    top->addWidget(Label1);
    top->addWidget(Label2);
    top->addWidget(Label3);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    // The pattern also matches an empty text, so an empty code can be left standing here;
    // LogonLogic::Check refuses it.
    const auto digitsOnly = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    txtGroupID = new TxEdit(this);
    txtGroupID->setObjectName(QStringLiteral("txtGroupID"));
    txtGroupID->setValidator(digitsOnly);
    txtGroupID->setMaxLength(16);
    txtGroupID->setEchoMode(QLineEdit::Password);
    txtGroupID->setImeMode(imDisable);
    txtOpCode = new TxEdit(this);
    txtOpCode->setObjectName(QStringLiteral("txtOpCode"));
    txtOpCode->setValidator(digitsOnly);
    // Nine digits keep the number within an int: 999999999 is below 2147483647, so the conversion
    // in LogonLogic::Check cannot overflow.
    txtOpCode->setMaxLength(9);
    txtOpCode->setImeMode(imDisable);
    txtOpCode->setToolTip(QStringLiteral("オペレータコードを入力します。"));
    txtPassword = new TxEdit(this);
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    txtPassword->setEchoMode(QLineEdit::Password);
    txtPassword->setMaxLength(16);
    txtPassword->setImeMode(imDisable);
    txtPassword->setToolTip(QStringLiteral("パスワードを入力します。"));
    // Enter in the password field goes to OK rather than on to the connection type.
    txtPassword->setKeyStyles(txtPassword->keyStyles() & ~TKeyStyles(ksEnter));
    for (TxEdit *e : {txtGroupID, txtOpCode, txtPassword}) e->setMinimumWidth(200);
    lblGroupID = new QLabel(QStringLiteral("グループ:"), this);
    lblGroupID->setBuddy(txtGroupID);
    lblOpCode = new QLabel(QStringLiteral("コード:"), this);
    lblOpCode->setBuddy(txtOpCode);
    auto *lblPassword = new QLabel(QStringLiteral("パスワード:"), this);
    lblPassword->setBuddy(txtPassword);
    grid->addWidget(lblGroupID, 0, 0);
    grid->addWidget(txtGroupID, 0, 1);
    grid->addWidget(lblOpCode, 1, 0);
    grid->addWidget(txtOpCode, 1, 1);
    grid->addWidget(lblPassword, 2, 0);
    grid->addWidget(txtPassword, 2, 1);
    grid->setColumnStretch(2, 1);
    // Groups are never on here (reading the section turns them off).
    lblGroupID->hide();
    txtGroupID->hide();
    top->addLayout(grid);

    grpConnect = new QGroupBox(QStringLiteral("接続方法"), this);
    auto *con = new QHBoxLayout(grpConnect);
    btnSA = new TxRadioButton(QStringLiteral("スタンドアロン"), grpConnect);
    btnSA->setObjectName(QStringLiteral("btnSA"));
    btnSA->setToolTip(QStringLiteral("このコンピュータで管理しているデータを処理します。"));
    btnCS = new TxRadioButton(QStringLiteral("クライアント(C/S)"), grpConnect);
    btnCS->setObjectName(QStringLiteral("btnCS"));
    btnCS->setToolTip(QStringLiteral("ネットワークに接続して、サーバーで管理しているデータを処理します。"));
    btnServerSettei = makeButton(grpConnect, QStringLiteral("btnServerSettei"), QStringLiteral("サーバー設定"), 120);
    btnServerSettei->setToolTip(QStringLiteral("データサーバーの情報を設定します。"));
    con->addWidget(btnSA);
    con->addWidget(btnCS);
    con->addStretch();
    con->addWidget(btnServerSettei);
    top->addWidget(grpConnect);

    auto *buttons = new QHBoxLayout;
    btnUpPassword = makeButton(this, QStringLiteral("btnUpPassword"), QStringLiteral("パスワードを変更 "), 150);
    btnUpPassword->hide();
    buttons->addWidget(btnUpPassword);
    buttons->addStretch();
    OKBtn = makeButton(this, QStringLiteral("OKBtn"), QStringLiteral("OK"), 100);
    CancelBtn = makeButton(this, QStringLiteral("CancelBtn"), QStringLiteral("キャンセル"), 100);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    top->addLayout(buttons);
    // The window follows its layout's size hint, so it shrinks when password mode hides the code
    // field and the connection group below.
    top->setSizeConstraint(QLayout::SetFixedSize);
    Child_OKButton = OKBtn; // F12
    OKBtn->setDefault(true);

    m_appIniCreateBox = new TAppIniCreateBox(this);
    if (m_passwordOnly) {
        // The system operator: no code, no connection choice.
        lblOpCode->hide();
        txtOpCode->hide();
        grpConnect->hide();
        // Kind 1 gets no button, as LogonLogic::UpdatePassword writes nothing for it.
        btnUpPassword->setVisible(SeihinKbn == 2 || SeihinKbn == 3);
        // There is no connection choice in this mode, so stand-alone is set outright, whatever
        // AppType held before; the 0 passed below is the same choice as ConType gives it.
        AppType = vqatSA;
        try {
            AppIniSettings::GetDataBaseInfoIniFile(0);
        } catch (const std::exception &) {
            // Checked when shown: an empty folder disables OK.
        }
        btnSA->setChecked(true);
    } else {
        // Any stored value but 0 selects client/server; an unreadable setting falls back to
        // stand-alone.
        int stored = 0;
        try {
            stored = AppIniSettings::GetConStateIniFile();
        } catch (const std::exception &) {
            stored = 0;
        }
        (stored != 0 ? btnCS : btnSA)->setChecked(true);
    }
    // The buttons were checked before their signals were connected, so the first state has to be
    // applied by hand.
    typeClick();
    // One switch toggles both buttons and so runs typeClick twice; it only reads the present
    // state, so the second run changes nothing.
    connect(btnSA, &QAbstractButton::toggled, this, &TLogonBox::typeClick);
    connect(btnCS, &QAbstractButton::toggled, this, &TLogonBox::typeClick);
    connect(btnServerSettei, &QAbstractButton::clicked, this, [this] {
        if (!m_appIniCreateBox->InitFlg()) return;
        // 1 is client/server, as in LogonLogic::ConType. Nothing is taken back from the box here,
        // because Check reads the ini file again at each OK.
        m_appIniCreateBox->SetConType(1);
        m_appIniCreateBox->exec();
    });
    connect(btnUpPassword, &QAbstractButton::clicked, this, &TLogonBox::openUpPassword);
    connect(txtPassword, &QLineEdit::returnPressed, this, [this] {
        if (OKBtn->isEnabled()) OKBtn->setFocus();
    });
    connect(OKBtn, &QAbstractButton::clicked, this, &TLogonBox::okClick);
    connect(CancelBtn, &QAbstractButton::clicked, this, &QDialog::reject);
    setTabOrder(txtGroupID, txtOpCode);
    setTabOrder(txtOpCode, txtPassword);
    setTabOrder(txtPassword, btnSA);
    setTabOrder(btnSA, btnCS);
    setTabOrder(btnCS, btnServerSettei);
    setTabOrder(btnServerSettei, OKBtn);
    setTabOrder(OKBtn, CancelBtn);
    setTabOrder(CancelBtn, btnUpPassword);
    // The qualifier is needed: this class's own InitFlg() hides the base's flag. It is set last,
    // when all widgets and connections exist.
    TBSDI::InitFlg = true;
}

TLogonBox::~TLogonBox() = default;

// Applies the chosen connection type to AppType and to the server button. vqatSBC is neither of
// the two choices, so it is kept whichever button is checked.
void TLogonBox::typeClick()
{
    if (AppType != vqatSBC) AppType = btnCS->isChecked() ? vqatCS : vqatSA;
    btnServerSettei->setEnabled(btnCS->isChecked());
}

// The zero timer puts the look-up off until the event loop runs again, because it may open a
// message box or the password dialog, which should not happen inside the show handling. With this
// as its context, the call is dropped if the dialog is destroyed first.
void TLogonBox::onFirstShow()
{
    if (m_passwordOnly) QTimer::singleShot(0, this, &TLogonBox::readEntryPassword);
}

// Runs at every show, so a dialog that is kept and shown again starts in its entry field. Password
// mode has to choose txtPassword, as txtOpCode is hidden there.
void TLogonBox::showEvent(QShowEvent *AEvent)
{
    TBSDI::showEvent(AEvent);
    raise();
    activateWindow();
    btnServerSettei->setEnabled(btnCS->isChecked());
    (m_passwordOnly ? txtPassword : txtOpCode)->setFocus();
}

// Decides whether OK can be used for kinds 2 and 3. Kind 1 leaves at once with OK enabled, and an
// empty database path disables OK before any connection is tried.
void TLogonBox::readEntryPassword()
{
    if (SeihinKbn != 2 && SeihinKbn != 3) return;
    if (SystemDef.IBPATHDEF.trimmed().isEmpty()) {
        ShowMessageBox(QStringLiteral("設定ファイルからデータベース情報の取得に失敗しました。"), MsgType::Error);
        OKBtn->setEnabled(false);
        return;
    }
    // A missing password and a failed read both answer false; this flag tells them apart, so the
    // password dialog opens for the first and not after an error.
    bool failed = false;
    m_passwordEntry = LogonLogic::GetEntryPassword(m_dm, m_systemLoginCode, m_nowPassword, &failed);
    OKBtn->setEnabled(m_passwordEntry);
    // None stored yet: it is set first.
    if (!m_passwordEntry && !failed) openUpPassword();
}

// The dialog is made once and reused, and finished is connected in that same branch; connecting at
// each call would run the handler several times per close. open() returns at once, and the result
// arrives in upPasswordFinished.
void TLogonBox::openUpPassword()
{
    if (!m_upPasswordBox) {
        m_upPasswordBox = new TUpPasswordBox(this);
        connect(m_upPasswordBox, &QDialog::finished, this, &TLogonBox::upPasswordFinished);
    }
    m_upPasswordBox->SetNowPassword(m_nowPassword);
    m_upPasswordBox->open();
}

// The remembered password changes only after the database has taken the new one, so a failed
// update or a cancel leaves the old state. Without a stored password a cancel therefore keeps OK
// disabled.
void TLogonBox::upPasswordFinished(int AResult)
{
    if (AResult == QDialog::Accepted) {
        const QString password = m_upPasswordBox->NewPassword();
        if (LogonLogic::UpdatePassword(m_dm, m_systemLoginCode, password, btnCS->isChecked())) {
            m_nowPassword = password;
            m_passwordEntry = !password.isEmpty();
        }
    }
    OKBtn->setEnabled(m_passwordEntry);
    txtPassword->setFocus();
}

// Carries out the outcome; the messages were already shown by LogonLogic. FocusCode comes from
// Check and FocusPassword from CheckPasswordOnly. Selecting the text lets the next typing replace
// the refused entry.
void TLogonBox::okClick()
{
    const TLogonOutcome outcome =
        m_passwordOnly ? LogonLogic::CheckPasswordOnly(m_dm, m_systemLoginCode, txtPassword->text())
                       : LogonLogic::Check(m_dm, btnCS->isChecked(), txtOpCode->text(), txtPassword->text());
    switch (outcome.kind) {
    case TLogonOutcome::LoggedOn:
        accept();
        break;
    case TLogonOutcome::FocusCode:
        txtOpCode->setFocus();
        txtOpCode->selectAll();
        break;
    case TLogonOutcome::FocusPassword:
        txtPassword->setFocus();
        txtPassword->selectAll();
        break;
    case TLogonOutcome::Failed:
        // Failed ends the dialog like a cancel, in line with the message that the program ends.
        reject();
        break;
    case TLogonOutcome::StayOpen:
        break;
    }
}
