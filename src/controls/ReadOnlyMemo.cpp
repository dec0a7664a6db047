#include "controls/ReadOnlyMemo.h"

#include "controls/FocusStyle.h"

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

void TxReadOnlyMemo::scrollContentsBy(int ADx, int ADy)
{
    QPlainTextEdit::scrollContentsBy(ADx, ADy);
    // The scrolled pixels carry the mark along; it is drawn afresh at the edge.
    if (hasFocus())
        viewport()->update();
}
