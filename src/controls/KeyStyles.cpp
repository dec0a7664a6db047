/*
 * Turns Enter and plain arrow presses into focus moves for the controls that share the filter. The
 * filter maps the key to a style, checks it against the host's enabled styles and present state,
 * and on a match lets the host move the focus and consumes the event. Otherwise it returns false
 * and the control receives the key.
 */
#include "controls/KeyStyles.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

TKeyStyle KeyStyleOfKey(int key, Qt::KeyboardModifiers modifiers)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        return ksEnter;
    // The keypad modifier is not in this mask, so arrows on the keypad count as plain ones.
    if (modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
        return TKeyStyle(0);
    switch (key) {
    case Qt::Key_Left: return ksLeft;
    case Qt::Key_Up: return ksUp;
    case Qt::Key_Right: return ksRight;
    case Qt::Key_Down: return ksDown;
    default: return TKeyStyle(0);
    }
}

TKeyMove KeyStyleDirection(TKeyStyle style)
{
    switch (style) {
    case ksEnter:
    case ksRight:
    case ksDown: return TKeyMove::Next;
    case ksLeft:
    case ksUp: return TKeyMove::Previous;
    }
    return TKeyMove::None;
}

TKeyMove KeyStyleMoveFor(const IKeyStyleHost &host, int key, Qt::KeyboardModifiers modifiers)
{
    const TKeyStyle style = KeyStyleOfKey(key, modifiers);
    // The host's state is asked only for a style it has enabled.
    if (style == TKeyStyle(0) || !host.keyStyles().testFlag(style) || !host.keyStyleMayMove(style))
        return TKeyMove::None;
    return KeyStyleDirection(style);
}

TKeyStyleFilter *TKeyStyleFilter::instance()
{
    // Lives as long as the application; controls only point at it.
    static TKeyStyleFilter *filter = [] {
        auto *f = new TKeyStyleFilter;
        if (QCoreApplication::instance())
            f->setParent(QCoreApplication::instance());
        return f;
    }();
    return filter;
}

void TKeyStyleFilter::attach(QWidget *control)
{
    control->installEventFilter(instance());
}

bool TKeyStyleFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    // A cross-cast: QObject and IKeyStyleHost are unrelated, and a widget without the interface
    // gives null.
    auto *host = dynamic_cast<IKeyStyleHost *>(watched);
    if (!host)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    const TKeyMove move = KeyStyleMoveFor(*host, key->key(), key->modifiers());
    if (move == TKeyMove::None)
        return false;
    host->keyStyleMove(move == TKeyMove::Next);
    // The style is worked out again because the move holds only a direction.
    host->keyStyleMoved(KeyStyleOfKey(key->key(), key->modifiers()));
    event->accept();
    return true;
}
