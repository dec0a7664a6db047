/*
 * Places a balloon window beside an owner control, draws its body and pointer as one outline, and
 * closes it on a press elsewhere. Popup() sizes the window, picks the side and the pointer
 * position, then installs an application-wide event filter and shows it. Every close goes through
 * hide(), and hideEvent then removes the filter and emits closed(). Layout and painting share
 * m_pointsDown, so layoutContent() must run again whenever it changes.
 */
#include "controls/CalloutPopup.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

namespace {

constexpr int Margin = 8;
constexpr int Radius = 6;

} // namespace

TxCalloutPopup::TxCalloutPopup(QWidget *parent)
    // A tool-tip window: no platform activates one when it shows, whereas
    // some ignore the show-without-activating hint on tool windows.
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
}

TxCalloutPopup::~TxCalloutPopup()
{
    // Destroying an open callout does not reach this class's hideEvent, so the filter is removed
    // here and closed() is not emitted.
    qApp->removeEventFilter(this);
}

void TxCalloutPopup::SetContent(QWidget *AContent)
{
    if (m_content == AContent)
        return;
    delete m_content.data();
    m_content = AContent;
    if (AContent) {
        AContent->setParent(this);
        AContent->show();
    }
    layoutContent();
}

void TxCalloutPopup::layoutContent()
{
    const QSize inner = m_content ? m_content->sizeHint().expandedTo(m_content->minimumSize()) : QSize(40, 20);
    // Content of 200 x 30 gives a window of 216 x 56: a margin on both sides, plus the pointer's
    // height.
    resize(inner.width() + 2 * Margin, inner.height() + 2 * Margin + PointerHeight);
    if (m_content) {
        const int top = m_pointsDown ? Margin : Margin + PointerHeight;
        m_content->setGeometry(Margin, top, inner.width(), inner.height());
    }
}

void TxCalloutPopup::Popup(QWidget *AOwner)
{
    m_owner = AOwner;
    m_pointsDown = false;
    layoutContent();
    if (!AOwner)
        return;
    const QRect owner(AOwner->mapToGlobal(QPoint(0, 0)), AOwner->size());
    const QScreen *scr = AOwner->screen() ? AOwner->screen() : QGuiApplication::primaryScreen();
    const QRect screen = scr ? scr->availableGeometry() : QRect(0, 0, 800, 600);

    int x = owner.center().x() - width() / 2;
    // The qMax keeps the upper bound from falling below the lower one when the balloon is wider
    // than the screen; its left edge then stays visible.
    x = qBound(screen.left(), x, qMax(screen.left(), screen.right() + 1 - width()));
    int y = owner.bottom() + 1;
    if (y + height() > screen.bottom() + 1) {
        m_pointsDown = true;
        layoutContent();
        y = owner.top() - height();
    }
    // Follows the owner's centre after x was clamped. With x moved from 1792 to 1704 and the
    // centre at 1900, the pointer sits at 196 instead of the middle, 108.
    m_pointerX = qBound(Radius + PointerHeight, owner.center().x() - x, width() - Radius - PointerHeight);
    move(x, y);
    qApp->installEventFilter(this);
    show();
    update();
}

void TxCalloutPopup::ClosePopup()
{
    hide();
}

void TxCalloutPopup::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    qApp->removeEventFilter(this);
    emit closed();
}

bool TxCalloutPopup::eventFilter(QObject *watched, QEvent *event)
{
    if (!isVisible())
        return false;
    if (event->type() == QEvent::MouseButtonPress) {
        // The application filter also sees the press on its way to the native window object; only
        // the delivery to a widget counts.
        if (watched->isWidgetType()) {
            const QPoint global = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
            const bool inside = frameGeometry().contains(global);
            const bool onOwner =
                m_owner && QRect(m_owner->mapToGlobal(QPoint(0, 0)), m_owner->size()).contains(global);
            if (!inside && !onOwner)
                hide();
        }
    } else if (event->type() == QEvent::Hide && m_owner && watched == m_owner->window()) {
        hide();
    }
    // Nothing is swallowed, so the press that closes the balloon still reaches its target.
    return false;
}

void TxCalloutPopup::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF body = m_pointsDown ? QRectF(0.5, 0.5, width() - 1, height() - PointerHeight - 1)
                                     : QRectF(0.5, PointerHeight + 0.5, width() - 1, height() - PointerHeight - 1);
    QPainterPath path;
    path.addRoundedRect(body, Radius, Radius);
    QPainterPath pointer;
    if (m_pointsDown) {
        pointer.moveTo(m_pointerX - PointerHeight, body.bottom() - 1);
        pointer.lineTo(m_pointerX, height() - 0.5);
        pointer.lineTo(m_pointerX + PointerHeight, body.bottom() - 1);
    } else {
        pointer.moveTo(m_pointerX - PointerHeight, body.top() + 1);
        pointer.lineTo(m_pointerX, 0.5);
        pointer.lineTo(m_pointerX + PointerHeight, body.top() + 1);
    }
    pointer.closeSubpath();
    // United so that no border line is drawn between body and pointer, which overlap by a pixel.
    path = path.united(pointer);
    p.setPen(QPen(palette().color(QPalette::Dark), 1));
    p.setBrush(palette().color(QPalette::ToolTipBase));
    p.drawPath(path);
}
