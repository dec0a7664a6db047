/*
 * Asks for a new log-on password, either setting a first one or changing an existing one.
 * SetNowPassword chooses the layout and empties the fields; it must be called before each use,
 * because the box is kept and shown again. OK passes the texts through UpPassword::Check, and only
 * an accepted text reaches m_newPassword, which the creator reads after the dialog closes. The box
 * stores the password nowhere else.
 */
#include "app/UpPasswordBox.h"

#include "controls/xEdit.h"
#include "controls/xPlButton.h"
#include "foundation/MessageSink.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace UpPassword {

// Compares against the ASCII ranges, so full-width digits and accented letters drop out too:
// "aB-1" gives "aB1".
QString FilterText(const QString &AText)
{
    QString out;
    for (QChar c : AText)
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('a') && c <= QLatin1Char('z')))
            out += c;
    return out;
}

// The tests run in the order of the fields, and the first failure decides the message.
// *AFocusField is written on every path, also on success, so the pointer must not be null.
QString Check(bool AChange, const QString &AStored, const QString &ANow, const QString &ANew1, const QString &ANew2,
              int *AFocusField)
{
    *AFocusField = 1;
    if (AChange) {
        *AFocusField = 0;
        // The focus stays on field 0 while the current password is tested, and moves to field 1
        // once it matches.
        if (ANow.trimmed().isEmpty()) return QStringLiteral("現在のパスワードが入力されていません。");
        // An exact, case-sensitive comparison of the text as handed over: okClick trims ANow
        // beforehand, and AStored is not trimmed.
        if (ANow != AStored) return QStringLiteral("現在のパスワードが入力されたパスワードと一致しません。");
        *AFocusField = 1;
    }
    if (ANew1.trimmed().isEmpty() || ANew2.trimmed().isEmpty())
        return QStringLiteral("新しいパスワードが入力されていません。両方のボックスに入力して下さい。");
    // Surrounding blanks do not count, so the caller must also trim the text it keeps.
    if (ANew1.trimmed() != ANew2.trimmed()) return QStringLiteral("入力されたパスワードは一致しません。");
    return QString();
}

} // namespace UpPassword

// Builds both layouts at once; the "change" layout only shows one row more. The widgets belong to
// the dialog through their parent, so nothing is deleted by hand.
TUpPasswordBox::TUpPasswordBox(QWidget *AParent) : TBSDI(AParent, TBSDIBorder::Dialog)
{
    setObjectName(QStringLiteral("TUpPasswordBox"));
    ManualFree = true;
    MenuMin = MultiShow = FormSize = Zoom = false;
    auto *top = new QVBoxLayout(this);
    top->setContentsMargins(16, 14, 16, 12);
    top->setSpacing(10);
    lblHeader = new QLabel(this);
    QFont bold = lblHeader->font();
    bold.setBold(true);
    lblHeader->setFont(bold);
    top->addWidget(lblHeader);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    // All three fields share one set of limits: hidden echo, at most 10 characters and no input
    // method, which could otherwise compose characters the validator refuses.
    const auto makeEdit = [this](const QString &AName, const QString &AHint) {
        auto *e = new TxEdit(this);
        e->setObjectName(AName);
        e->setToolTip(AHint);
        e->setEchoMode(QLineEdit::Password);
        e->setMaxLength(10);
        e->setImeMode(imDisable);
        e->setMinimumWidth(160);
        // Letters and digits only; anything else never reaches the field.
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Za-z]*")), e));
        return e;
    };
    txtPasswordNow = makeEdit(QStringLiteral("txtPasswordNow"), QStringLiteral("現在のパスワードを入力します。"));
    txtPasswordNew1 = makeEdit(QStringLiteral("txtPasswordNew1"), QStringLiteral("新しいパスワードを入力します。"));
    txtPasswordNew2 =
        makeEdit(QStringLiteral("txtPasswordNew2"), QStringLiteral("もう一度、新しいパスワードを入力します。"));
    lblNow = new QLabel(QStringLiteral("現在のパスワード:"), this);
    lblNow->setBuddy(txtPasswordNow);
    auto *lblNew1 = new QLabel(QStringLiteral("新しいパスワード:"), this);
    lblNew1->setBuddy(txtPasswordNew1);
    auto *lblNew2 = new QLabel(QStringLiteral("新しいパスワード(確認):"), this);
    lblNew2->setBuddy(txtPasswordNew2);
    grid->addWidget(lblNow, 0, 0);
    grid->addWidget(txtPasswordNow, 0, 1);
    grid->addWidget(lblNew1, 1, 0);
    grid->addWidget(txtPasswordNew1, 1, 1);
    grid->addWidget(lblNew2, 2, 0);
    grid->addWidget(txtPasswordNew2, 2, 1);
    top->addLayout(grid);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOk = new TxPlButton(this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->CaptionA().setCaption(QStringLiteral("OK"));
    btnCancel = new TxPlButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->CaptionA().setCaption(QStringLiteral("キャンセル"));
    for (TxPlButton *b : {btnOk, btnCancel}) {
        b->setFixedSize(96, 28);
        buttons->addWidget(b);
    }
    top->addLayout(buttons);
    // The window follows the layout's size hint, so it shrinks or grows when SetNowPassword hides
    // or shows the current-password row.
    top->setSizeConstraint(QLayout::SetFixedSize);
    Child_OKButton = btnOk; // F12
    connect(btnOk, &QAbstractButton::clicked, this, &TUpPasswordBox::okClick);
    connect(btnCancel, &QAbstractButton::clicked, this, &QDialog::reject);
    setTabOrder(txtPasswordNow, txtPasswordNew1);
    setTabOrder(txtPasswordNew1, txtPasswordNew2);
    setTabOrder(txtPasswordNew2, btnOk);
    setTabOrder(btnOk, btnCancel);
    // Starts in the "set" layout. It comes after the widgets are made, because it writes to the
    // labels and fields.
    SetNowPassword(QString());
    InitFlg = true;
}

// The stored password decides the mode: empty means "set", anything else "change". Title, heading
// and the first row follow from that.
void TUpPasswordBox::SetNowPassword(const QString &AValue)
{
    m_nowPassword = AValue;
    m_passwordEntry = !AValue.isEmpty();
    setWindowTitle(m_passwordEntry ? QStringLiteral("パスワードの変更") : QStringLiteral("パスワードの設定"));
    lblHeader->setText(m_passwordEntry ? QStringLiteral("パスワードを変更します。")
                                       : QStringLiteral("パスワードを設定します。"));
    // The rows below move up when the current password is not asked for.
    lblNow->setVisible(m_passwordEntry);
    txtPasswordNow->setVisible(m_passwordEntry);
    // A box shown again would otherwise still hold the texts of its last use, and NewPassword
    // would answer the old result after a cancel.
    txtPasswordNow->clear();
    txtPasswordNew1->clear();
    txtPasswordNew2->clear();
    m_newPassword.clear();
}

// The focus is set at each show, since the first visible field depends on the mode.
void TUpPasswordBox::showEvent(QShowEvent *AEvent)
{
    TBSDI::showEvent(AEvent);
    (m_passwordEntry ? txtPasswordNow : txtPasswordNew1)->setFocus();
}

void TUpPasswordBox::okClick()
{
    int focus = 1;
    // In "set" mode the hidden first field is not checked, so its empty text does no harm.
    const QString refusal = UpPassword::Check(m_passwordEntry, m_nowPassword, txtPasswordNow->text().trimmed(),
                                              txtPasswordNew1->text(), txtPasswordNew2->text(), &focus);
    if (!refusal.isEmpty()) {
        ShowMessageBox(refusal, MsgType::Warning);
        (focus == 0 ? txtPasswordNow : txtPasswordNew1)->setFocus();
        return;
    }
    // Trimmed just as Check compared it, so the result is the text that both fields agreed on. It
    // is stored before accept() ends the dialog.
    m_newPassword = txtPasswordNew1->text().trimmed();
    accept();
}
