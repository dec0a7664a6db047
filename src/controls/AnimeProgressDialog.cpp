/*
 * Runs a small waiting window whose form is built on demand by prepareForm(), arranged by
 * layoutForm() and freed when the run ends. The text setters store their value first and touch the
 * form only if one exists, so they work before and during a run. A cancel request only sets
 * m_cancel; the work has to look at it and stop by itself. In a modal run control goes from exec()
 * to a zero-time timer, the work and Finish(), then back out with any stored exception; an
 * ordinary run lasts from Execute() to Hide().
 */
#include "controls/AnimeProgressDialog.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <cmath>

namespace {

constexpr int SpinnerSpokes = 12;
constexpr int SpinnerIntervalMs = 80;

QRect screenRect(const QWidget *near)
{
    QScreen *screen = near && near->screen() ? near->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
}

} // namespace

// ------------------------------------------------------------- spinner

TxSpinner::TxSpinner(QWidget *parent) : QWidget(parent), m_timer(new QTimer(this))
{
    m_timer->setInterval(SpinnerIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &TxSpinner::step);
}

void TxSpinner::setActive(bool active)
{
    if (active)
        m_timer->start();
    else
        m_timer->stop();
    update();
}

bool TxSpinner::isActive() const
{
    return m_timer->isActive();
}

void TxSpinner::step()
{
    m_step = (m_step + 1) % SpinnerSpokes;
    update();
}

void TxSpinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(width(), height());
    p.translate(width() / 2.0, height() / 2.0);
    const QColor base = palette().color(QPalette::Highlight);
    QPen pen;
    pen.setWidthF(qMax<qreal>(2.0, side / 10.0));
    pen.setCapStyle(Qt::RoundCap);
    for (int i = 0; i < SpinnerSpokes; ++i) {
        // The spoke at m_step is the brightest; the others fade behind it.
        const int behind = (m_step - i + SpinnerSpokes) % SpinnerSpokes;
        QColor c = base;
        // Each step behind costs 0.07: with m_step 2, spoke 1 is 1 behind (0.93) and spoke 3 is 11
        // behind (0.23), the faintest.
        c.setAlphaF(isActive() ? 1.0 - behind * 0.07 : 0.35);
        pen.setColor(c);
        p.setPen(pen);
        p.save();
        p.rotate(i * 360.0 / SpinnerSpokes);
        p.drawLine(QPointF(0, -side * 0.22), QPointF(0, -side * 0.42));
        p.restore();
    }
}

// ---------------------------------------------------------------- form

TxProgressForm::TxProgressForm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_animate(new TxSpinner(this)), m_label(new QLabel(this)), m_progress(new QLabel(this)),
      m_cancel(new QPushButton(QStringLiteral("キャンセル"), this))
{
    m_animate->setObjectName(QStringLiteral("Animate1"));
    m_label->setObjectName(QStringLiteral("Label1"));
    m_progress->setObjectName(QStringLiteral("ProgressLabel"));
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    m_label->setTextFormat(Qt::PlainText);
    m_progress->setTextFormat(Qt::PlainText);
    m_progress->hide();
    // Push buttons in a QDialog are auto-default, so Enter could otherwise press Cancel from
    // elsewhere in the window.
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &TxProgressForm::cancelRequested);
    connect(this, &QDialog::finished, this, &TxProgressForm::closed);
}

void TxProgressForm::finish()
{
    m_mayClose = true;
    done(QDialog::Accepted);
}

void TxProgressForm::reject()
{
    // Escape: only the owner ends the window.
    if (m_cancel->isVisible())
        emit cancelRequested();
}

void TxProgressForm::closeEvent(QCloseEvent *event)
{
    if (!m_mayClose) {
        event->ignore();
        if (m_cancel->isVisible())
            emit cancelRequested();
        return;
    }
    QDialog::closeEvent(event);
}

// -------------------------------------------------------------- dialog

TxAnimeProgressDialog::TxAnimeProgressDialog(QObject *owner) : QObject(owner) {}

TxAnimeProgressDialog::~TxAnimeProgressDialog()
{
    if (m_parentHandle)
        m_parentHandle->setEnabled(true);
    // The form has no parent to free it; after Hide() the pointer is null and the delete does
    // nothing.
    delete m_form.data();
}

void TxAnimeProgressDialog::SetCaption(const QString &AValue)
{
    m_caption = AValue;
    if (m_form)
        m_form->setWindowTitle(AValue);
}

void TxAnimeProgressDialog::SetInfoLabel(const QString &AValue)
{
    m_infoLabel = AValue;
    if (m_form) {
        m_form->Label1()->setText(AValue);
        // Painted at once, since the caller may be busy and not return to the event loop for a
        // while.
        m_form->repaint();
    }
}

void TxAnimeProgressDialog::SetProgressText(const QString &AValue)
{
    // The layout changes only when the line appears or goes: "" to "10%" lays out again, "10%" to
    // "11%" just changes the text.
    const bool relayout = AValue.isEmpty() != m_progressText.isEmpty();
    m_progressText = AValue;
    if (!m_form)
        return;
    m_form->ProgressLabel()->setText(AValue);
    if (relayout)
        layoutForm();
    m_form->ProgressLabel()->repaint();
}

void TxAnimeProgressDialog::SetLabelPosition(TxLabelPosition AValue)
{
    m_labelPosition = AValue;
    if (m_form)
        layoutForm();
}

bool TxAnimeProgressDialog::AnimeActive() const
{
    return m_form && m_form->Animate1()->isActive();
}

void TxAnimeProgressDialog::AnimationActive(bool AValue)
{
    // Without a window the value is dropped, not remembered; Execute() starts the spinner itself.
    if (!m_form)
        return;
    m_form->Animate1()->setActive(AValue);
    m_form->repaint();
}

void TxAnimeProgressDialog::CancelClear()
{
    m_cancel = false;
    AnimationActive(true);
}

void TxAnimeProgressDialog::prepareForm(QWidget *parentForm)
{
    m_parentForm = parentForm;
    // A null parentForm keeps the handle given earlier, so SetParentHandle() still counts for a
    // bare Execute().
    if (parentForm)
        m_parentHandle = parentForm;

    // A form still up from an earlier Execute() is reused and only gets new texts, a new layout
    // and a cleared Cancel.
    if (!m_form) {
        // A window of its own, not a child of the caller: disabling the
        // caller must not disable the Cancel button with it.
        m_form = new TxProgressForm();
        connect(m_form, &TxProgressForm::cancelRequested, this, [this] { m_cancel = true; });
        connect(m_form, &TxProgressForm::closed, this, [this] {
            if (OnClose)
                OnClose(this);
        });
        if (parentForm)
            m_form->setFont(parentForm->font());
        const QRect screen = screenRect(parentForm);
        m_form->move(screen.center() - QPoint(ClientWidth / 2, ClientHeight / 2));
    }
    m_form->setWindowTitle(m_caption);
    m_form->Label1()->setText(m_infoLabel);
    m_form->ProgressLabel()->setText(m_progressText);
    m_cancel = false;
    m_form->CancelButton()->setVisible(m_cancelBtnShow);
    layoutForm();
}

void TxAnimeProgressDialog::layoutForm()
{
    const int lineHeight = QFontMetrics(m_form->font()).height();
    // isVisible() would be false for every child until the window itself is shown; isHidden()
    // tells what setVisible() asked for.
    const bool cancelShown = !m_form->CancelButton()->isHidden();
    QRect anime = AnimateRect();
    int labelLeft = LabelLeftRight;
    int labelTop = m_labelPosition == xlpRight ? LabelTopRight : LabelTopBottom;
    if (m_labelPosition == xlpBottom)
        labelLeft = anime.left();
    // Without the button the content moves to the middle: the spinner's top goes from 16 to 30, a
    // right-hand label's from 24 to 42.
    if (!cancelShown) {
        anime.moveTop(ClientHeight / 2 - 20);
        labelTop = m_labelPosition == xlpRight ? ClientHeight / 2 - 8 : ClientHeight / 2 + 20;
    }
    m_form->Animate1()->setGeometry(anime);
    m_form->Label1()->setGeometry(labelLeft, labelTop, LabelWidth, lineHeight);
    m_form->CancelButton()->setGeometry(CancelRect());

    int height = ClientHeight;
    const bool progress = !m_progressText.isEmpty();
    m_form->ProgressLabel()->setVisible(progress);
    if (progress) {
        // With a 16 pixel line and the label at the bottom, top is 52 + 16 + 2 = 70; 70 + 16
        // passes the button's top at 67, so top becomes 89 + 4 = 93 and the height 117. A
        // right-hand label gives 42 and stays above the button.
        int top = labelTop + lineHeight + 2;
        // Under the Cancel button when it would overlap it.
        if (cancelShown && top + lineHeight > CancelRect().top())
            top = CancelRect().bottom() + 4;
        m_form->ProgressLabel()->setGeometry(labelLeft, top, LabelWidth, lineHeight);
        height = qMax(height, top + lineHeight + 8);
    }
    m_form->setFixedSize(ClientWidth, height);
    m_form->update();
}

void TxAnimeProgressDialog::place()
{
    const QWidget *parent = m_parentHandle;
    // Execute() calls this before show(), so a fresh window goes to the middle of the caller's
    // screen; only one already showing is centred on the caller's frame below.
    if (!m_form->isVisible() || !parent) {
        const QRect screen = screenRect(parent);
        m_form->move(screen.center() - QPoint(m_form->width() / 2, m_form->height() / 2));
        m_form->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        return;
    }
    const QRect r = parent->frameGeometry();
    if (r.width() <= 0 && r.height() <= 0) {
        // Changing a window flag hides a shown window in Qt, so it has to be shown again.
        const bool wasVisible = m_form->isVisible();
        m_form->move(screenRect(parent).center() - QPoint(m_form->width() / 2, m_form->height() / 2));
        m_form->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        if (wasVisible)
            m_form->show();
        return;
    }
    m_form->move(r.left() + (r.width() - m_form->width()) / 2, r.top() + (r.height() - m_form->height()) / 2);
}

void TxAnimeProgressDialog::Execute(QWidget *ASender)
{
    if (OnShow) {
        const TNotifyEvent onShow = OnShow;
        ExecuteUntilFinished(ASender, [this, onShow] {
            std::exception_ptr error;
            try {
                onShow(m_form);
            } catch (...) {
                error = std::current_exception();
            }
            Finish(error);
        });
        return;
    }

    prepareForm(ASender ? ASender->window() : nullptr);
    m_showing = true;
    m_form->Animate1()->setActive(true);
    if (m_parentHandle) {
        place();
        // show() does not block, so disabling the caller keeps the user from starting a second
        // step there; Hide() or the destructor undoes it.
        m_parentHandle->setEnabled(false);
    } else {
        if (!m_form->isVisible())
            m_form->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    }
    m_form->show();
    // Drawn before the caller's work starts, not after it.
    m_form->repaint();
}

void TxAnimeProgressDialog::ExecuteUntilFinished(QWidget *ASender, const std::function<void()> &AStart)
{
    prepareForm(ASender ? ASender->window() : nullptr);
    m_showing = true;
    m_modal = true;
    m_exception = nullptr;
    m_form->Animate1()->setActive(true);
    m_form->setWindowModality(Qt::ApplicationModal);

    // Goes null if the work itself frees the window through Hide(); the delete after the loop is
    // then harmless.
    QPointer<TxProgressForm> form = m_form;
    // Fires only once exec() runs its loop. Exceptions are caught here because they must not pass
    // through Qt's event loop; they travel in m_exception instead.
    QTimer::singleShot(0, form, [this, AStart] {
        try {
            AStart();
        } catch (...) {
            Finish(std::current_exception());
        }
    });
    form->exec();

    m_modal = false;
    m_showing = false;
    delete form.data();
    if (m_exception) {
        const std::exception_ptr error = m_exception;
        m_exception = nullptr;
        std::rethrow_exception(error);
    }
}

void TxAnimeProgressDialog::Finish(std::exception_ptr AError)
{
    // The first error wins; a later Finish() cannot replace it.
    if (AError && !m_exception)
        m_exception = AError;
    // In the ordinary mode this closes nothing: Hide() ends the window there.
    if (m_form && m_modal)
        m_form->finish();
}

void TxAnimeProgressDialog::Hide()
{
    // Enabled before the window goes: with its caller still disabled, the system could hand
    // activation to another program.
    if (m_parentHandle)
        m_parentHandle->setEnabled(true);
    m_showing = false;
    delete m_form.data();
}
