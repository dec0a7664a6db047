#include "app/LogonBox.h"

#include "app/AppIniCreateBox.h"
#include "app/AppIniSettings.h"
#include "app/LogonLogic.h"
#include "foundation/GlobalRecords.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

TLogonBox::TLogonBox(TDM &ADM, QWidget *AParent) : QDialog(AParent), m_dm(ADM)
{
    setWindowTitle(QStringLiteral("ログイン"));
    auto *top = new QVBoxLayout(this);
    Label1 = new QLabel(QStringLiteral("%1 を利用するには").arg(SystemDef.AppName));
    Label2 = new QLabel(QStringLiteral("オペレータコードとパスワードを入力して下さい。"));
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    top->addWidget(Label1);
    top->addWidget(Label2);

    auto *grid = new QGridLayout;
    const auto digitsOnly = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    txtGroupID = new QLineEdit;
    txtGroupID->setValidator(digitsOnly);
    txtOpCode = new QLineEdit;
    txtOpCode->setObjectName(QStringLiteral("txtOpCode"));
    txtOpCode->setValidator(digitsOnly);
    txtOpCode->setMaxLength(9);
    txtPassword = new QLineEdit;
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    txtPassword->setEchoMode(QLineEdit::Password);
    auto *groupLabel = new QLabel(QStringLiteral("グループ:"));
    grid->addWidget(groupLabel, 0, 0);
    grid->addWidget(txtGroupID, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("オペレータコード:")), 1, 0);
    grid->addWidget(txtOpCode, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("パスワード:")), 2, 0);
    grid->addWidget(txtPassword, 2, 1);
    // Groups are never on here (reading the section turns them off).
    groupLabel->hide();
    txtGroupID->hide();
    top->addLayout(grid);

    grpConnect = new QGroupBox(QStringLiteral("接続方法"));
    auto *con = new QHBoxLayout(grpConnect);
    btnSA = new QRadioButton(QStringLiteral("スタンドアロン"));
    btnCS = new QRadioButton(QStringLiteral("クライアント(C/S)"));
    btnServerSettei = new QPushButton(QStringLiteral("サーバー設定"));
    btnServerSettei->setAutoDefault(false);
    con->addWidget(btnSA);
    con->addWidget(btnCS);
    con->addStretch();
    con->addWidget(btnServerSettei);
    top->addWidget(grpConnect);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    OKBtn = new QPushButton(QStringLiteral("OK"));
    CancelBtn = new QPushButton(QStringLiteral("キャンセル"));
    OKBtn->setAutoDefault(false);
    CancelBtn->setAutoDefault(false);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    top->addLayout(buttons);

    m_appIniCreateBox = new TAppIniCreateBox(this);
    int stored = 0;
    try {
        stored = AppIniSettings::GetConStateIniFile();
    } catch (const std::exception &) {
        stored = 0;
    }
    (stored != 0 ? btnCS : btnSA)->setChecked(true);
    typeClick();
    connect(btnSA, &QRadioButton::toggled, this, &TLogonBox::typeClick);
    connect(btnCS, &QRadioButton::toggled, this, &TLogonBox::typeClick);
    connect(btnServerSettei, &QPushButton::clicked, this, [this] {
        if (!m_appIniCreateBox->InitFlg()) return;
        m_appIniCreateBox->SetConType(1);
        m_appIniCreateBox->exec();
    });
    connect(OKBtn, &QPushButton::clicked, this, &TLogonBox::okClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    setTabOrder(txtOpCode, txtPassword);
    setTabOrder(txtPassword, btnSA);
    setTabOrder(btnSA, btnCS);
    setTabOrder(btnCS, btnServerSettei);
    setTabOrder(btnServerSettei, OKBtn);
    setTabOrder(OKBtn, CancelBtn);
    resize(420, sizeHint().height());
    m_initFlg = true;
}

void TLogonBox::typeClick()
{
    if (AppType != vqatSBC) AppType = btnCS->isChecked() ? vqatCS : vqatSA;
    btnServerSettei->setEnabled(btnCS->isChecked());
}

void TLogonBox::showEvent(QShowEvent *AEvent)
{
    QDialog::showEvent(AEvent);
    raise();
    activateWindow();
    btnServerSettei->setEnabled(btnCS->isChecked());
    txtOpCode->setFocus();
}

void TLogonBox::keyPressEvent(QKeyEvent *AEvent)
{
    if (AEvent->key() == Qt::Key_F12 && OKBtn->isEnabled()) {
        OKBtn->click();
        return;
    }
    if (AEvent->key() == Qt::Key_Return || AEvent->key() == Qt::Key_Enter) {
        if (focusWidget() == txtPassword) OKBtn->click();
        else focusNextChild();
        return;
    }
    QDialog::keyPressEvent(AEvent);
}

void TLogonBox::okClick()
{
    const TLogonOutcome outcome = LogonLogic::Check(m_dm, btnCS->isChecked(), txtOpCode->text(), txtPassword->text());
    switch (outcome.kind) {
    case TLogonOutcome::LoggedOn:
        accept();
        break;
    case TLogonOutcome::FocusCode:
        txtOpCode->setFocus();
        txtOpCode->selectAll();
        break;
    case TLogonOutcome::Failed:
        reject();
        break;
    case TLogonOutcome::StayOpen:
        break;
    }
}
