/*
 * Shows the progress of a send, a receive or an authentication check as step lines, a spinner, a
 * status text and a bar. Attach hands the core callbacks that lead to SetStep, SetProgress and
 * SetStatusText, so the core drives the window while it works. Cancel, Escape and a close request
 * just set m_cancelled, which the core learns from the answer of SetProgress. The two derived
 * windows supply the step texts.
 */
#include "tusinforms/WaitMess.h"

#include "controls/AnimeProgressDialog.h"
#include "tusinforms/TusinText.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Sets three text roles, so the colour shows whichever of them the style uses for the label.
void setLineColour(QCheckBox *ABox, const QColor &AColour)
{
    QPalette p = ABox->palette();
    p.setColor(QPalette::WindowText, AColour);
    p.setColor(QPalette::ButtonText, AColour);
    p.setColor(QPalette::Text, AColour);
    ABox->setPalette(p);
}

} // namespace

TWaitMessBase::TWaitMessBase(const QStringList &ALines, QWidget *AOwner)
    : QDialog(AOwner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setMinimumSize(419, 175);

    auto *outer = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    m_spinner = new TxSpinner(this);
    m_spinner->setFixedSize(32, 32);
    row->addWidget(m_spinner, 0, Qt::AlignVCenter);
    row->addSpacing(16);

    auto *lines = new QVBoxLayout;
    for (int i = 0; i < ALines.size(); ++i) {
        auto *box = new QCheckBox(ALines.at(i), this);
        // Names count from 1 like ALine: index 0 becomes "CheckBox1".
        box->setObjectName(QStringLiteral("CheckBox%1").arg(i + 1));
        // The lines show the steps; the user does not tick them.
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        box->setFocusPolicy(Qt::NoFocus);
        lines->addWidget(box);
        m_lines.append(box);
    }
    if (!m_lines.isEmpty())
        m_lines.first()->setChecked(true);
    row->addLayout(lines, 1);
    outer->addLayout(row);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("StatusLabel"));
    m_status->hide();
    outer->addWidget(m_status);

    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("ProgressBar"));
    // An empty range makes Qt show the bar as busy instead of a percentage.
    m_bar->setRange(0, 0);
    m_bar->setTextVisible(false);
    outer->addWidget(m_bar);

    m_cancel = new QPushButton(q("キャンセル"), this);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    m_cancel->setAutoDefault(false);
    outer->addWidget(m_cancel, 0, Qt::AlignHCenter);
    connect(m_cancel, &QPushButton::clicked, this, &TWaitMessBase::requestCancel);

    m_spinner->setActive(true);
}

// Turns the 1-based line into a list index. With five lines, 5 gives index 4, while 0 and 6 give
// nullptr.
QCheckBox *TWaitMessBase::CheckBox(int ALine) const
{
    return ALine >= 1 && ALine <= m_lines.size() ? m_lines.at(ALine - 1) : nullptr;
}

void TWaitMessBase::SetStep(int ALine, const QString &AText, TTusinStepState AState)
{
    QCheckBox *box = CheckBox(ALine);
    // A step the window has no line for is ignored, so a core reporting more steps does no harm to
    // a shorter window.
    if (!box)
        return;
    box->setText(AText);
    switch (AState) {
    case TTusinStepState::Running:
        // Done disables the line, so it must be enabled again when a step is repeated.
        box->setEnabled(true);
        box->setChecked(true);
        setLineColour(box, Qt::blue);
        // Works in spite of Qt::NoFocus, which stops the user's Tab and click but not a call from
        // code.
        box->setFocus();
        m_bar->setRange(0, 0);
        m_bar->setValue(0);
        break;
    case TTusinStepState::Waiting:
        box->setEnabled(true);
        box->setChecked(false);
        setLineColour(box, Qt::black);
        break;
    case TTusinStepState::Done:
        box->setChecked(true);
        box->setEnabled(false);
        setLineColour(box, Qt::gray);
        break;
    }
}

bool TWaitMessBase::SetProgress(qint64 ADone, qint64 ATotal)
{
    if (ATotal > 0) {
        // Per mille, so sizes beyond the bar's int range still fit.
        const qint64 done = qBound<qint64>(0, ADone, ATotal);
        m_bar->setRange(0, 1000);
        // The product is formed in 64 bits before dividing: 3000000000 of 4000000000 bytes gives
        // 750. The bound above keeps the result within 0 to 1000.
        m_bar->setValue(int(done * 1000 / ATotal));
    } else {
        m_bar->setRange(0, 0);
    }
    // The core does not return to the event loop during a transfer; paint now.
    if (m_bar->isVisible())
        m_bar->repaint();
    return !m_cancelled;
}

void TWaitMessBase::SetStatusText(const QString &AText)
{
    m_status->setText(AText);
    m_status->setVisible(!AText.isEmpty());
}

// HideProgress calls hide() rather than close(), because a close request would go through
// closeEvent and count as a cancel.
void TWaitMessBase::Attach(TDataTusinHooks &AHooks)
{
    AHooks.StepLine = [this](int ALine, const QString &AText, TTusinStepState AState) { SetStep(ALine, AText, AState); };
    AHooks.Progress = [this](qint64 ADone, qint64 ATotal) { return SetProgress(ADone, ATotal); };
    AHooks.ProgressLine = [this](const QString &AText) { SetStatusText(AText); };
    AHooks.HideProgress = [this] { hide(); };
}

// Nothing sets the flag back, so a cancelled window stays cancelled and a new run needs a new
// window.
void TWaitMessBase::requestCancel()
{
    m_cancelled = true;
    m_cancel->setEnabled(false);
}

// Escape and the close request of the window manager cancel; the window
// itself goes only when its caller ends it.
void TWaitMessBase::reject()
{
    requestCancel();
}

void TWaitMessBase::closeEvent(QCloseEvent *AEvent)
{
    requestCancel();
    // Ignoring the event keeps the window open until the core has seen the flag and the caller
    // ends it.
    AEvent->ignore();
}

TfmWaitMess::TfmWaitMess(QWidget *AOwner)
    : TWaitMessBase({q("送信用データ保存"), q("送信用データ圧縮"), q("送信用データ暗号化"), q("中継サーバーへデータ送信"),
                     q("モルリデクス（クラウド）へデータ送信")},
                    AOwner)
{
    setObjectName(QStringLiteral("fmWaitMess"));
    // The line is built but hidden, so SetStep(5, ...) finds a box. The pointer is valid because
    // five texts were passed above.
    CheckBox5()->hide();
}

TfmWaitMess2::TfmWaitMess2(QWidget *AOwner) : TWaitMessBase({q("クラウドシェア認証チェック")}, AOwner)
{
    setObjectName(QStringLiteral("fmWaitMess2"));
}
