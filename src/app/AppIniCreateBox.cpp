/*
 * Lets the user enter the host and drive of the data server and stores them in the connection
 * settings file. SystemDef carries the values between the steps: each showing loads it from the
 * file and fills the widgets from it, and OK passes the widget texts to Apply, which puts them
 * into SystemDef and has the file written from there. Reading goes by the dialog's ConType,
 * writing by the global AppType.
 */
#include "app/AppIniCreateBox.h"

#include "app/AppIniSettings.h"
#include "foundation/FolderUtils.h"
#include "foundation/GlobalRecords.h"
#include "foundation/MessageSink.h"
#include "foundation/ProductConstants.h"

#include "controls/xControls.h"
#include "controls/xEdit.h"
#include "controls/xPlButton.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace AppIniCreate {

QStringList DriveItems()
{
    QStringList items;
    // The letters take index 0 to 23 and the empty entry 24. It has to stay last: showEvent
    // selects it as count() - 1.
    for (char c = 'C'; c <= 'Z'; ++c) items << QStringLiteral("%1:").arg(QLatin1Char(c));
    items << QString();
    return items;
}

QString Apply(const QString &AHost, const QString &ADrive, const QString &APath, const QString &AUser,
              const QString &APassword)
{
    // MakeLocalIniFile takes its values from SystemDef, not from arguments, so the fields go in
    // first; this copy puts the old state back when a check refuses.
    const TSystemDef before = SystemDef;
    SystemDef.SERVERNAME = AHost.toLower();
    // The folder as written: a Linux server's paths are case-sensitive.
    SystemDef.IBPATHDEF = ADrive + APath;
    SystemDef.IBUSER = AUser.toUpper();
    SystemDef.PASWORD = APassword;
    // Flags of an earlier connection must not reach the new section. GOGLOBAL is set again below
    // for vqatSBC alone, so host "srv1" then writes GOGLOBAL=YES and GROUP=NO.
    SystemDef.GOGLOBAL = SystemDef.GROUP = SystemDef.ANONYMOUS = SystemDef.PLURALDB = false;
    QString refusal;
    if (AppType == vqatSA) {
        // Stand-alone needs no host: a typed name is dropped and an empty one is not refused.
        SystemDef.SERVERNAME.clear();
    } else if (AHost.trimmed().isEmpty()) {
        refusal = AppType == vqatCS ? QStringLiteral("コンピュータ名が指定されていません。\r入力してください。")
                                    : QStringLiteral("コンピュータ名が指定されていません。\r");
    } else if (AppType == vqatSBC) {
        SystemDef.GOGLOBAL = true;
    }
    // Each further check runs only while nothing was refused, so the user gets one message at a
    // time: host, then user, then password.
    if (refusal.isEmpty() && AUser.trimmed().isEmpty())
        refusal = QStringLiteral("データベースのユーザーが指定されていません。\r入力してください。");
    if (refusal.isEmpty() && APassword.trimmed().isEmpty())
        refusal = QStringLiteral("データベースのパスワードが指定されていません。\r入力してください。");
    if (!refusal.isEmpty()) {
        SystemDef = before;
        return refusal;
    }
    // With 0 only the section of AppType is rewritten; 1 would put the defaults back. A failed
    // write comes out as an exception, not as a refusal text.
    AppIniSettings::MakeLocalIniFile(0);
    return QString();
}

} // namespace AppIniCreate

// Host, drive, user and password are loaded again by showEvent, so what is set here for them is
// only a first value. The folder keeps the text given here, ProductConst.ServerDir, and Apply
// appends it directly to the drive.
TAppIniCreateBox::TAppIniCreateBox(QWidget *AParent) : TBSDI(AParent, TBSDIBorder::Dialog)
{
    setObjectName(QStringLiteral("TAppIniCreateBox"));
    setWindowTitle(QStringLiteral("データサーバーの設定"));
    ManualFree = true;
    MenuMin = MultiShow = FormSize = Zoom = false;
    auto *top = new QVBoxLayout(this);
    top->setContentsMargins(16, 14, 16, 12);
    top->setSpacing(8);
    top->addWidget(new QLabel(QStringLiteral("データサーバーを利用するための設定を行います。"), this));
    top->addWidget(new QLabel(QStringLiteral("データサーバーの情報を入力して下さい。"), this));
    auto *group = new QGroupBox(QStringLiteral("データサーバー"), this);
    auto *grid = new QGridLayout(group);
    grid->setHorizontalSpacing(8);
    txtHostName = new TxEdit(group);
    txtHostName->setObjectName(QStringLiteral("txtHostName"));
    txtHostName->setToolTip(QStringLiteral("接続先のコンピューター名またはIPアドレスを入力して下さい。"));
    txtHostName->setImeMode(imDisable);
    btnCompShow = new TxPlButton(group);
    btnCompShow->setObjectName(QStringLiteral("btnCompShow"));
    btnCompShow->CaptionA().setCaption(QStringLiteral("参照"));
    btnCompShow->setToolTip(QStringLiteral("ネットワークに接続されているコンピュータを表示します。"));
    btnCompShow->setFixedSize(72, 26);
    cmbDrive = new TxComboBox(group);
    cmbDrive->setObjectName(QStringLiteral("cmbDrive"));
    cmbDrive->addItems(AppIniCreate::DriveItems());
    cmbDrive->setToolTip(QStringLiteral("データを置いてあるドライブを選択して下さい。"));
    cmbDrive->setMaxVisibleItems(12);
    txtDataPath = new TxEdit(group);
    txtDataPath->setObjectName(QStringLiteral("txtDataPath"));
    txtDataPath->setText(ProductConst.ServerDir);
    txtDataPath->setReadOnly(true);
    txtDataPath->setEnabled(false);
    txtDataPath->setToolTip(QStringLiteral("データパス名を入力して下さい。"));
    txtDataPath->setMinimumWidth(200);
    txtUserName = new TxEdit(group);
    txtUserName->setText(SystemDef.IBUSER);
    txtPassWord = new TxEdit(group);
    txtPassWord->setEchoMode(QLineEdit::Password);
    txtPassWord->setText(SystemDef.PASWORD);
    auto *hostLabel = new QLabel(QStringLiteral("コンピュータ名:"), group);
    hostLabel->setBuddy(txtHostName);
    auto *placeLabel = new QLabel(QStringLiteral("データの場所:"), group);
    placeLabel->setBuddy(cmbDrive);
    grid->addWidget(hostLabel, 0, 0);
    grid->addWidget(txtHostName, 0, 1, 1, 2);
    grid->addWidget(btnCompShow, 0, 3);
    grid->addWidget(placeLabel, 1, 0);
    grid->addWidget(cmbDrive, 1, 1);
    grid->addWidget(txtDataPath, 1, 2, 1, 2);
    // Database user and password stay hidden: they are the installation's.
    auto *userLabel = new QLabel(QStringLiteral("データベースのユーザー:"), group);
    auto *passLabel = new QLabel(QStringLiteral("データベースのパスワード:"), group);
    grid->addWidget(userLabel, 2, 0);
    grid->addWidget(txtUserName, 2, 1, 1, 3);
    grid->addWidget(passLabel, 3, 0);
    grid->addWidget(txtPassWord, 3, 1, 1, 3);
    // Hidden, yet still in use: okClick hands both texts to Apply, which refuses empty ones.
    // Disabling also keeps the focus out of them. The casts give the list one element type.
    for (QWidget *w : {static_cast<QWidget *>(userLabel), static_cast<QWidget *>(passLabel),
                       static_cast<QWidget *>(txtUserName), static_cast<QWidget *>(txtPassWord)}) {
        w->setVisible(false);
        w->setEnabled(false);
    }
    grid->setColumnStretch(2, 1);
    top->addWidget(group);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    OKBtn = new TxPlButton(this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->CaptionA().setCaption(QStringLiteral("OK"));
    CancelBtn = new TxPlButton(this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->CaptionA().setCaption(QStringLiteral("キャンセル"));
    for (TxPlButton *b : {OKBtn, CancelBtn}) {
        b->setFixedSize(96, 28);
        buttons->addWidget(b);
    }
    top->addLayout(buttons);
    // The dialog takes the size of its layout, in which the hidden rows claim no room.
    top->setSizeConstraint(QLayout::SetFixedSize);
    Child_OKButton = OKBtn; // F12
    connect(OKBtn, &QAbstractButton::clicked, this, &TAppIniCreateBox::okClick);
    connect(CancelBtn, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(btnCompShow, &QAbstractButton::clicked, this, &TAppIniCreateBox::compShowClick);
    setTabOrder(txtHostName, btnCompShow);
    setTabOrder(btnCompShow, cmbDrive);
    setTabOrder(cmbDrive, OKBtn);
    setTabOrder(OKBtn, CancelBtn);
    // Qualified because this class's own InitFlg() hides the base's flag. Set last, when all
    // widgets exist.
    TBSDI::InitFlg = true;
}

// Loads the saved settings at each showing, so entries abandoned with Cancel do not come back when
// the same dialog is shown again.
void TAppIniCreateBox::showEvent(QShowEvent *AEvent)
{
    TBSDI::showEvent(AEvent);
    try {
        AppIniSettings::GetDataBaseInfoIniFile(m_conType);
    } catch (const std::exception &) {
        // A file that cannot be read shows the values in memory.
    }
    txtHostName->setText(SystemDef.SERVERNAME);
    const QString drive = SystemDef.IBPATHDEF.left(2).toUpper();
    // "d:\acc" gives "D:" and index 1. An empty folder, or a drive outside the list such as "A:",
    // leaves -1 and ends at entry 0, "C:".
    int index = drive.size() == 2 && drive[1] == QLatin1Char(':') ? cmbDrive->findText(drive) : -1;
    // A folder without a drive keeps the empty entry.
    if (SystemDef.IBPATHDEF.startsWith(QLatin1Char('\\')) || SystemDef.IBPATHDEF.startsWith(QLatin1Char('/')))
        index = cmbDrive->count() - 1;
    cmbDrive->setCurrentIndex(index >= 0 ? index : 0);
    txtUserName->setText(SystemDef.IBUSER);
    txtPassWord->setText(SystemDef.PASWORD);
    txtHostName->setFocus();
}

void TAppIniCreateBox::compShowClick()
{
    QString name;
    if (SelectComputer(QStringLiteral("サーバーのコンピュータ名を入力して下さい。"), name))
        txtHostName->setText(name);
}

// Closes the dialog only once Apply has written the file. A refusal or an exception becomes a
// message, and the dialog stays open with the entries as typed.
void TAppIniCreateBox::okClick()
{
    QString refusal;
    try {
        refusal = AppIniCreate::Apply(txtHostName->text(), cmbDrive->currentText(), txtDataPath->text(),
                                      txtUserName->text(), txtPassWord->text());
    } catch (const std::exception &e) {
        refusal = QString::fromUtf8(e.what());
    }
    if (!refusal.isEmpty()) {
        ShowMessageBox(refusal, MsgType::Error, MsgButtons::Yes);
        return;
    }
    accept();
}
