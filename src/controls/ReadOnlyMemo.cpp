#include "controls/ReadOnlyMemo.h"

#include "controls/FocusStyle.h"

#include <QPaintEvent>
#include <QPainter>

TxReadOnlyMemo::TxReadOnlyMemo(QWidget *AParent) : QPlainTextEdit(AParent)
{
    setReadOnly(true);
}

void TxReadOnlyMemo::paintEvent(QPaintEvent *AEvent)
{
    QPlainTextEdit::paintEvent(AEvent);
    if (!hasFocus())
        return;
    // A scroll moves the pixels of the mark along with the text and repaints
    // only what came into view: then the whole text area is drawn again (once
    // this paint is over; an update asked for during it would be dropped).
    if (!QRegion(viewport()->rect()).subtracted(AEvent->region()).isEmpty())
        QMetaObject::invokeMethod(viewport(), qOverload<>(&QWidget::update), Qt::QueuedConnection);
    QPainter p(viewport());
    DrawFocusMark(p, viewport()->rect().adjusted(1, 1, -1, -1), palette().color(QPalette::Base));
}

void TxReadOnlyMemo::focusInEvent(QFocusEvent *AEvent)
{
    QPlainTextEdit::focusInEvent(AEvent);
    viewport()->update();
}

void TxReadOnlyMemo::focusOutEvent(QFocusEvent *AEvent)
{
    QPlainTextEdit::focusOutEvent(AEvent);
    viewport()->update();
}
