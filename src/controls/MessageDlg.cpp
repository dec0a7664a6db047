/*
 * Builds the box once with fixed parts, then arranges them for the kind of message asked for. The
 * setters only store values; setPrepare carries them into the widgets, hides what the kind does
 * not use and fixes the size, so it must run after the setters and before the box is shown. The
 * answer is the modal result of the pressed button, or mrCancel when the box is closed otherwise.
 */
#include "controls/MessageDlg.h"

#include "controls/xControls.h"
#include "controls/xPlButton.h"
#include "foundation/MessageSink.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>

namespace {

constexpr int ClientWidth = 504;
constexpr int ClientHeight = 293;
constexpr int BottomHeight = 41;
constexpr int MemoHeight = 156;

void setupButton(TxPlButton *b, const QString &caption, int result)
{
    b->CaptionA().setCaption(caption);
    b->setModalResult(result);
}

} // namespace

void InitMessageInfoRec(TMessageInfoRec &Rec)
{
    Rec = TMessageInfoRec();
}

TMessageBox::TMessageBox(QWidget *parent) : TBSDI(parent, TBSDIBorder::Dialog)
{
    MenuMin = MultiShow = FormSize = Zoom = false;
    ManualFree = true;
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    m_mainCaptionColor = palette().color(QPalette::WindowText);

    m_client = new QWidget(this);
    m_main = new QLabel(m_client);
    m_main->setGeometry(24, 16, 445, 49);
    m_main->setWordWrap(true);
    m_main->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_main->setTextFormat(Qt::PlainText);
    m_memo = new QPlainTextEdit(m_client);
    m_memo->setGeometry(24, 72, 465, MemoHeight);
    m_memo->setReadOnly(true);
    m_memo->setFocusPolicy(Qt::NoFocus);
    m_memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_agree = new TxCheckBox(QStringLiteral("同意する。"), m_client);
    m_agree->setGeometry(24, 234, 445, 22);
    // The kind is read at the moment of the toggle, so one connection serves a box that is
    // prepared again for another kind.
    connect(m_agree, &QCheckBox::toggled, this, [this](bool on) {
        if (m_procType == 2)
            m_ok->setEnabled(on);
    });

    m_bottom = new QWidget(this);
    m_ok = new TxPlButton(m_bottom);
    m_cancel = new TxPlButton(m_bottom);
    m_ok->setGeometry(295, 6, 90, 26);
    m_cancel->setGeometry(399, 6, 90, 26);
    setupButton(m_ok, QStringLiteral("OK"), mrOk);
    setupButton(m_cancel, QStringLiteral("キャンセル"), mrCancel);

    m_designSize = QSize(ClientWidth, ClientHeight);
    resize(m_designSize);
    Child_OKButton = m_ok; // F12 presses OK
    InitFlg = true;
}

bool TMessageBox::AgreeCheck() const
{
    return m_agree->isChecked();
}

// Both buttons are shown and captioned afresh each time, because an earlier call for kind 1 may
// have hidden OK and turned Cancel into OK.
void TMessageBox::setPrepare(bool on)
{
    if (!on)
        return;
    const int kind = m_procType >= 0 && m_procType <= 3 ? m_procType : 0;
    m_agreeShown = kind == 2 || kind == 3;

    m_ok->show();
    m_cancel->show();
    setupButton(m_ok, QStringLiteral("OK"), mrOk);
    setupButton(m_cancel, QStringLiteral("キャンセル"), mrCancel);
    if (kind == 1) {
        // One button at the right-hand place: the Cancel button becomes OK.
        m_ok->hide();
        setupButton(m_cancel, QStringLiteral("OK"), mrOk);
    }

    setWindowTitle(m_windowTitle);
    m_main->setText(m_mainCaption);
    QPalette pal = m_main->palette();
    pal.setColor(QPalette::WindowText, m_mainCaptionColor);
    m_main->setPalette(pal);

    int height = m_designSize.height();
    m_memo->setPlainText(m_lines.join(QLatin1Char('\n')));
    const bool memo = !m_lines.isEmpty();
    m_memo->setVisible(memo);
    // Without lines the memo's 156 pixels are taken out: the height goes from 293 to 137 and the
    // agreement box moves up from 234 to 78.
    int agreeTop = 234;
    if (!memo) {
        height -= MemoHeight;
        agreeTop -= MemoHeight;
    }
    m_agree->move(24, agreeTop);
    m_agree->setVisible(m_agreeShown);
    m_agree->setText(m_agreeCaption);
    m_agree->setChecked(m_agreeCheck);
    // Set here as well as in the toggled handler, since setChecked sends no signal when the state
    // stays the same.
    m_ok->setEnabled(kind != 2 || m_agreeCheck);

    m_client->setGeometry(0, 0, m_designSize.width(), height - BottomHeight);
    m_bottom->setGeometry(0, height - BottomHeight, m_designSize.width(), BottomHeight);
    setFixedSize(m_designSize.width(), height);
    setResult(0);
    // With a single button F12 presses the one that says OK.
    Child_OKButton = kind == 1 ? m_cancel : m_ok;
    FirstTimeFlg = false;
}

// Kind 1 has its OK button hidden, so the focus goes to the other button even when bfOK is asked
// for. An OK button still waiting for the agreement is disabled and is not given the focus.
void TMessageBox::showEvent(QShowEvent *event)
{
    TBSDI::showEvent(event);
    TxPlButton *target = m_btnFocus == bfOK && m_ok->isVisible() ? m_ok : m_cancel;
    if (target->isEnabled())
        target->setFocus(Qt::OtherFocusReason);
}

// QDialog's own reject would end with 0; callers expect mrCancel.
void TMessageBox::reject()
{
    done(mrCancel);
}

int ExecuteMessageBox(const TMessageInfoRec &Rec, QWidget *parent)
{
    TMessageBox box(parent ? parent : QApplication::activeWindow());
    box.setProcType(Rec.MessageType);
    box.setWindowTitleText(Rec.WindowTitle);
    box.setMainCaption(Rec.MainCaption);
    box.setMainCaptionColor(Rec.MainCaptionColor);
    box.setMessageCaption(Rec.MessageCaption);
    box.setAgreeCaption(Rec.AgreeCaption);
    box.setPrepare(true);
    // A box without an owner has nothing to be centred on, so it goes to the screen too. The move
    // relies on the size that setPrepare has just fixed.
    if (Rec.WindowPosition == TMessageBoxPosition::ScreenCentre || !box.parentWidget()) {
        if (const QScreen *screen = box.screen())
            box.move(screen->availableGeometry().center() - box.rect().center());
    }
    return box.exec();
}
