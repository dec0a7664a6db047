/*
 * Asks for one of two directions and returns it as a number. The caller first sets the lock state
 * and the proposed direction, then calls setPrepar(true), which derives from them which radio
 * button is usable and which is checked. After OK the direction is read from DataSyoriKbn. Cancel
 * does not touch that number, so it then still holds the caller's proposal.
 */
#include "dialogs/DataMochidashiBox.h"

#include "controls/xPlButton.h"
#include "foundation/MessageSink.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

TDataMochidashiBox::TDataMochidashiBox(QWidget *AParent) : TBSDI(AParent, TBSDIBorder::Dialog)
{
    setObjectName(QStringLiteral("TDataMochidashiBox"));
    setWindowTitle(QStringLiteral("データの持ち出し／持ち帰り"));
    ManualFree = true;
    MenuMin = MultiShow = FormSize = Zoom = false;

    auto *label = new QLabel(QStringLiteral("データの処理方法:"), this);
    auto *group = new QGroupBox(this);
    m_btnMochidashi = new QRadioButton(QStringLiteral("データを持ち出します"), group);
    m_btnMochikaeri = new QRadioButton(QStringLiteral("データを持ち帰りました"), group);
    label->setBuddy(m_btnMochidashi);
    auto *radios = new QVBoxLayout(group);
    radios->addWidget(m_btnMochidashi);
    radios->addWidget(m_btnMochikaeri);
    auto *choice = new QHBoxLayout;
    choice->addWidget(label, 0, Qt::AlignTop);
    choice->addWidget(group, 1);

    m_hintArea = new QLabel(this);
    m_hintArea->setWordWrap(true);
    m_hintArea->setFrameShape(QFrame::StyledPanel);
    m_hintArea->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Reserves room for three lines of hint text plus 8 pixels, following the font: with a line
    // height of 15 that is 15 * 3 + 8 = 53. The layout then keeps this space for short hints too.
    m_hintArea->setMinimumHeight(m_hintArea->fontMetrics().height() * 3 + 8);
    HintObject = m_hintArea;
    m_btnOK = new TxPlButton(this);
    m_btnOK->CaptionA().setCaption(QStringLiteral("OK"));
    m_btnCancel = new TxPlButton(this);
    m_btnCancel->CaptionA().setCaption(QStringLiteral("キャンセル"));
    Child_OKButton = m_btnOK;
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_btnOK);
    buttons->addWidget(m_btnCancel);

    auto *lay = new QVBoxLayout(this);
    lay->addLayout(choice);
    lay->addWidget(m_hintArea);
    lay->addLayout(buttons);
    setMinimumSize(492, 246);
    setTabOrder(m_btnMochidashi, m_btnMochikaeri);
    setTabOrder(m_btnMochikaeri, m_btnOK);
    setTabOrder(m_btnOK, m_btnCancel);

    connect(m_btnOK, &TxPlButton::clicked, this, &TDataMochidashiBox::okClicked);
    connect(m_btnCancel, &TxPlButton::clicked, this, &QDialog::reject);
    m_btnMochidashi->setChecked(true);
    InitFlg = true;
}

TDataMochidashiBox::~TDataMochidashiBox() = default;

void TDataMochidashiBox::setPrepar(bool AValue)
{
    // The lock state and the direction must be set before this call, because they are read once
    // here; setting them later changes neither button.
    FPrepare = AValue;
    if (!AValue)
        return;
    m_btnMochidashi->setToolTip(QStringLiteral(
        "データの処理方法を選択します。|データを持ち出すため、「データ選択（サーバ）」画面で選択した場所にあるデータをコンピュータ内のデータエリアへコピーします。"));
    m_btnMochikaeri->setToolTip(QStringLiteral(
        "データの処理方法を選択します。|データを持ち帰ったため、「データ選択（サーバ）」画面で選択した場所へコンピュータ内のデータエリアよりコピーします。"));
    m_btnOK->setToolTip(QStringLiteral("内容を登録して画面を閉じます。|内容を登録して画面を閉じます。"));
    m_btnCancel->setToolTip(QStringLiteral("画面を閉じます。|画面を閉じます。"));
    // A lock state of 1 rules out taking the data out again, while bringing it back stays possible
    // in every state.
    m_btnMochidashi->setEnabled(FDataLockKbn != 1);
    m_btnMochikaeri->setEnabled(true);
    // Lock 0 with direction 0 checks "take out"; lock 0 with direction 1 checks "bring back"; lock
    // 1 checks "bring back" whatever the direction, so the check does not land on the disabled
    // button.
    if (FDataLockKbn != 0 || FDataSyoriKbn != 0)
        m_btnMochikaeri->setChecked(true);
    else
        m_btnMochidashi->setChecked(true);
    FirstTimeFlg = false;
}

void TDataMochidashiBox::showEvent(QShowEvent *e)
{
    TBSDI::showEvent(e);
    if (!InitFlg) {
        ShowMessageBox(QStringLiteral("%1画面の初期化に失敗しました。\r処理を終了します。").arg(windowTitle()), MsgType::Error,
                       MsgButtons::Yes);
        // Queued so that it runs once the event loop of exec() is going; at this moment the dialog
        // is still being shown.
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
        return;
    }
    // A disabled button cannot take the focus, so the second one gets it when taking out is
    // locked.
    if (m_btnMochidashi->isEnabled())
        m_btnMochidashi->setFocus();
    else if (m_btnMochikaeri->isEnabled())
        m_btnMochikaeri->setFocus();
    // Comes after the focus has been placed, because the hint is looked up for the widget that has
    // it now.
    SetHint(focusWidget(), m_hintArea);
}

bool TDataMochidashiBox::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    // The function keys have no operation here (the base would press OK on F12).
    if (AEvent->type() == QEvent::KeyPress || AEvent->type() == QEvent::KeyRelease) {
        // Gives null for a watched object that is not a widget, so such events fall through to the
        // base.
        auto *w = qobject_cast<QWidget *>(AWatched);
        const int key = static_cast<QKeyEvent *>(AEvent)->key();
        // Returning true swallows both press and release. F9 to F11 and the other keys still reach
        // the base, as do keys meant for widgets of another window.
        if (w && w->window() == this && ((key >= Qt::Key_F1 && key <= Qt::Key_F8) || key == Qt::Key_F12))
            return true;
    }
    return TBSDI::eventFilter(AWatched, AEvent);
}

void TDataMochidashiBox::okClicked()
{
    // Starts from "take out" and changes to 1 only when "bring back" is both enabled and checked
    // and "take out" is not. With lock state 1 the first button is disabled, so OK yields 1.
    FDataSyoriKbn = 0;
    if (!(m_btnMochidashi->isEnabled() && m_btnMochidashi->isChecked()) && m_btnMochikaeri->isEnabled()
        && m_btnMochikaeri->isChecked())
        FDataSyoriKbn = 1;
    done(mrOk);
}
