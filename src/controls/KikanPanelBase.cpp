/*
 * Draws a row of period cells and turns mouse drags and keys into a range of chosen cells. The
 * committed range is m_stno..m_edno, written through the virtual setters; the anchors
 * m_mousStartNo and m_mousLastNo belong to the gesture in progress and may be in reverse order.
 * paintRange previews the anchors, while paintCells shows the committed range. Releasing the left
 * button or Shift sorts the anchors and commits them. OnMouseUp tells the owner about a finished
 * choice; after a choice made with the arrow keys it is emitted on Enter or when the focus leaves.
 */
#include "controls/KikanPanelBase.h"

#include "controls/FocusStyle.h"
#include "controls/KikanCells.h"
#include "foundation/GridStyles.h"

#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <qdrawutil.h>

#include <algorithm>

namespace kikancolor {
QColor navy() { return QColor(0, 0, 128); }
QColor white() { return QColor(255, 255, 255); }
QColor silver() { return QColor(192, 192, 192); }
QColor gray() { return QColor(128, 128, 128); }
QColor btnFace() { return WinColorToQColor(wincolor::BtnFace); }
QColor windowText() { return WinColorToQColor(wincolor::WindowText); }
QColor kakuteiOrange() { return QColor(255, 128, 64); }
} // namespace kikancolor

namespace {

// Searches nested layouts too; widget and spacer items have no layout of their own, and the null
// check ends the recursion there.
bool layoutHolds(const QLayout *layout, const QWidget *w)
{
    if (!layout)
        return false;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item->widget() == w)
            return true;
        if (layoutHolds(item->layout(), w))
            return true;
    }
    return false;
}

} // namespace

TxKikanPanelBase::TxKikanPanelBase(int cellCount, int width, QWidget *parent)
    : QWidget(parent), m_disabelColor(kikancolor::silver()), m_backColor(kikancolor::navy()),
      m_fontColor(kikancolor::white()), m_panelColor(kikancolor::btnFace()), m_hintWidth(width)
{
    m_kakuteiBackColor = kikancolor::kakuteiOrange();
    m_kakuteiFontColor = kikancolor::white();
    m_cells.resize(cellCount);
    for (Cell &c : m_cells) {
        c.back = m_backColor;
        c.font = m_fontColor;
    }
    setFocusPolicy(Qt::StrongFocus);
    // Qt then does not clear the background, so paintEvent has to fill the whole rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(width, 22);
    // Virtual calls made in this constructor do not reach a subclass, so a subclass showing
    // another number of cells has to lay them out again.
    layoutCells();
}

QString TxKikanPanelBase::cellCaption(int i) const
{
    return i >= 0 && i < m_cells.size() ? m_cells[i].caption : QString();
}

bool TxKikanPanelBase::cellEnabled(int i) const
{
    return i >= 0 && i < m_cells.size() && m_cells[i].enabled;
}

bool TxKikanPanelBase::cellVisible(int i) const
{
    return i >= 0 && i < m_cells.size() && m_cells[i].visible;
}

QColor TxKikanPanelBase::cellBackColor(int i) const
{
    return i >= 0 && i < m_cells.size() ? m_cells[i].back : QColor();
}

QColor TxKikanPanelBase::cellFontColor(int i) const
{
    return i >= 0 && i < m_cells.size() ? m_cells[i].font : QColor();
}

QRect TxKikanPanelBase::cellRect(int i) const
{
    return i >= 0 && i < m_cellRects.size() ? m_cellRects[i] : QRect();
}

// The frame and the margins around the cells belong to no cell and give -1.
int TxKikanPanelBase::cellAt(const QPoint &pos) const
{
    for (int i = 0; i < m_cellRects.size(); ++i)
        if (m_cells[i].visible && m_cellRects[i].contains(pos))
            return i;
    return -1;
}

void TxKikanPanelBase::setBackColor(const QColor &c)
{
    if (c == m_backColor)
        return;
    m_backColor = c;
    paintCells();
}

void TxKikanPanelBase::setFontColor(const QColor &c)
{
    if (c == m_fontColor)
        return;
    m_fontColor = c;
    paintCells();
}

void TxKikanPanelBase::setDisabelColor(const QColor &c)
{
    if (c == m_disabelColor)
        return;
    m_disabelColor = c;
    paintCells();
}

void TxKikanPanelBase::setKikanMove(bool value)
{
    if (value == m_kikanMove)
        return;
    m_kikanMove = value;
    // Without ranges the choice shrinks to its first cell, through the setter so that subclass
    // rules apply.
    if (!value)
        setEdno(m_stno);
    paintCells();
}

void TxKikanPanelBase::setKakuteiMode(bool value)
{
    if (value == m_kakuteiMode)
        return;
    m_kakuteiMode = value;
    paintCells();
}

void TxKikanPanelBase::setKakuteiMNo(int value)
{
    if (value == m_kakuteiMNo)
        return;
    m_kakuteiMNo = value;
    paintCells();
}

void TxKikanPanelBase::setKakuteiBackColor(const QColor &c)
{
    if (c == m_kakuteiBackColor)
        return;
    m_kakuteiBackColor = c;
    paintCells();
}

void TxKikanPanelBase::setKakuteiFontColor(const QColor &c)
{
    if (c == m_kakuteiFontColor)
        return;
    m_kakuteiFontColor = c;
    paintCells();
}

QSize TxKikanPanelBase::sizeHint() const
{
    return QSize(KikanSnappedWidth(m_hintWidth, layoutCount()), 22);
}

QSize TxKikanPanelBase::minimumSizeHint() const
{
    return QSize(layoutCount() * 8 + 8, 14);
}

// The first matching case wins: a disabled panel, then the chosen range, then the cells before
// m_kakuteiMNo, then plain. With the mode on and m_kakuteiMNo 3, cells 0 to 2 take the special
// colours unless chosen.
void TxKikanPanelBase::cellColours(int i, bool inside, QColor &back, QColor &font) const
{
    if (!isEnabled()) {
        back = inside ? m_disabelColor : kikancolor::btnFace();
        font = kikancolor::gray();
    } else if (inside) {
        back = m_backColor;
        font = m_fontColor;
    } else if (m_kakuteiMode && i < m_kakuteiMNo) {
        back = m_kakuteiBackColor;
        font = m_kakuteiFontColor;
    } else {
        back = kikancolor::btnFace();
        font = kikancolor::windowText();
    }
}

// Stores colours in the cells and schedules a repaint; the drawing happens later in paintEvent. A
// preview left by paintRange is replaced.
void TxKikanPanelBase::paintCells()
{
    for (int i = 0; i < m_cells.size(); ++i)
        cellColours(i, i >= m_stno && i <= m_edno, m_cells[i].back, m_cells[i].font);
    m_markLo = m_stno;
    m_markHi = m_edno;
    update();
}

// Shows a range without committing it; the ends may come in either order.
void TxKikanPanelBase::paintRange(int a, int b)
{
    const int lo = std::min(a, b);
    const int hi = std::max(a, b);
    for (int i = 0; i < m_cells.size(); ++i)
        cellColours(i, i >= lo && i <= hi, m_cells[i].back, m_cells[i].font);
    m_markLo = lo;
    m_markHi = hi;
    update();
}

void TxKikanPanelBase::setCellPlain(int i)
{
    m_cells[i].back = kikancolor::btnFace();
    m_cells[i].font = kikancolor::windowText();
}

void TxKikanPanelBase::layoutCells()
{
    const int n = layoutCount();
    const QList<TKikanCellGeometry> geo = KikanCellLayout(width(), n);
    // The same division as in KikanCellLayout, so a cell wider than bw is one that received a
    // spare pixel.
    const int bw = std::max(0, (width() - 8) / std::max(1, n));
    const int bh = std::max(0, height() - 6);
    m_cellRects.clear();
    m_hitRects.clear();
    int shift = 0;
    for (int j = 0; j < n; ++j) {
        m_cellRects.append(QRect(geo[j].left, 3, geo[j].width, bh));
        // The hit rectangles of the drag keep the panel's own quirk: they start four
        // pixels left of the painted cells and do not include the spread pixel.
        const int left = bw * j + shift;
        // QRect includes both corner points, hence the - 1. With bw 19 the first hit rectangle
        // covers x 0 to 18.
        m_hitRects.append(QRect(QPoint(left, 3), QPoint(bw * (j + 1) - 1, bh + 3 - 1)));
        if (geo[j].width > bw)
            ++shift;
    }
    // Both lists get an entry for each cell, so that a cell index is valid in them too; an empty
    // rectangle contains no point.
    while (m_cellRects.size() < cellCount()) {
        m_cellRects.append(QRect());
        m_hitRects.append(QRect());
    }
    paintCells();
}

void TxKikanPanelBase::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, m_panelColor);
    const QPalette pal = palette();
    // Outer edge lowered, inner edge raised.
    qDrawShadeRect(&p, r, pal, true, 1);
    qDrawShadeRect(&p, r.adjusted(1, 1, -1, -1), pal, false, 1);
    p.setFont(font());
    for (int i = 0; i < m_cells.size(); ++i) {
        const Cell &c = m_cells[i];
        if (!c.visible)
            continue;
        const QRect cr = m_cellRects[i];
        p.fillRect(cr, c.back);
        if (c.caption.isEmpty())
            continue;
        // A disabled cell is greyed here only on an enabled panel; on a disabled one cellColours
        // has already made the font grey.
        p.setPen(c.enabled || !isEnabled() ? c.font : kikancolor::gray());
        // Two-digit months in narrow cells are condensed so that neighbours keep a gap.
        const int need = p.fontMetrics().horizontalAdvance(c.caption);
        const int room = cr.width() - 2;
        if (need > room && room > 0) {
            // A caption 20 wide in a room of 14 gives k 0.7. The origin moves to the cell's centre
            // first, so the text shrinks towards the middle and keeps its height.
            const qreal k = qreal(room) / need;
            p.save();
            p.translate(cr.center().x() + 0.5, 0);
            p.scale(k, 1);
            const QRect scaled(-need / 2 - 1, cr.top(), need + 2, cr.height());
            p.drawText(scaled, Qt::AlignCenter | Qt::TextSingleLine, c.caption);
            p.restore();
        } else {
            p.drawText(cr, Qt::AlignCenter | Qt::TextSingleLine, c.caption);
        }
    }
    if (hasFocus())
        paintFocusMark(p);
}

void TxKikanPanelBase::paintFocusMark(QPainter &p) const
{
    // The grey around the cells is all but gone when every cell is chosen: the
    // dotted rectangle inside the chosen cells shows the focus (inside every
    // shown cell when none of the chosen ones shows).
    QRect chosen, shown;
    QColor back;
    for (int i = 0; i < m_cells.size(); ++i) {
        if (!m_cells[i].visible || m_cellRects[i].isEmpty())
            continue;
        shown |= m_cellRects[i];
        // The marks hold the last painted range, so the focus mark keeps up with a drag before it
        // is committed.
        if (i >= m_markLo && i <= m_markHi) {
            if (chosen.isEmpty())
                back = m_cells[i].back;
            chosen |= m_cellRects[i];
        }
    }
    if (chosen.isEmpty()) {
        chosen = shown;
        back = kikancolor::btnFace();
    }
    DrawFocusMark(p, chosen.adjusted(1, 1, -1, -1), back);
}

void TxKikanPanelBase::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // In a layout the layout decides the width, and snapping would work against it.
    const bool inLayout = parentWidget() && layoutHolds(parentWidget()->layout(), this);
    if (!inLayout && !m_snapping) {
        const int snapped = KikanSnappedWidth(width(), layoutCount());
        // Remembered so that sizeHint follows a width set from outside.
        m_hintWidth = snapped;
        if (snapped != width()) {
            // resize can deliver a nested resize event; the flag keeps that one from snapping
            // again.
            m_snapping = true;
            resize(snapped, height());
            m_snapping = false;
        }
    }
    layoutCells();
}

void TxKikanPanelBase::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        paintCells();
    else if (event->type() == QEvent::FontChange)
        layoutCells();
}

void TxKikanPanelBase::mousePressEvent(QMouseEvent *event)
{
    const int i = cellAt(event->position().toPoint());
    if (i < 0 || !m_cells[i].enabled) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressedCell = i;
    const QPoint local = event->position().toPoint() - m_cellRects[i].topLeft();
    if (event->button() == Qt::LeftButton) {
        setFocus(Qt::MouseFocusReason);
        // Puts the anchors back on the committed range and leaves m_flag alone, so this press
        // starts no drag and previews nothing.
        if (i > m_kikan) {
            setAnchors(m_stno, m_edno);
            return;
        }
        setAnchors(i, i);
        m_flag = true;
        paintRange(i, i);
    }
    emit OnMouseDown(event->button(), event->modifiers(), local);
}

void TxKikanPanelBase::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_kikanMove || !m_flag || !hasFocus() || m_pressedCell < 0)
        return;
    // The point is taken relative to the pressed cell and moved onto the hit
    // rectangle of the anchor cell, as the cells of the panel report it.
    const QPoint pos = event->position().toPoint();
    const QPoint inCell = pos - m_cellRects[m_pressedCell].topLeft();
    // With 19-pixel cells, a press 5 pixels into cell 2 maps to x 43; 19 pixels further right
    // gives 62, inside the hit rectangle of cell 3, 57 to 75.
    const QPoint pt(inCell.x() + m_hitRects[m_mousStartNo].left(), inCell.y());
    for (int j = 0; j < m_hitRects.size(); ++j) {
        // A disabled cell or a point outside the rectangles leaves the moving end where it was.
        if (m_hitRects[j].contains(pt)) {
            if (m_cells[j].enabled)
                m_mousLastNo = j;
            break;
        }
    }
    paintRange(m_mousStartNo, m_mousLastNo);
}

void TxKikanPanelBase::setChoice(int st, int ed)
{
    // A panel that keeps its ends in order would turn a start beyond the old
    // end into a range from the old end: the end moves first then.
    if (st > Edno()) {
        // From 0..2 to 5..7 on the twelve-month panel, start first would be sorted to 2..5 and
        // finish as 2..7; end first gives 0..7 and then 5..7.
        setEdno(ed);
        setStno(st);
    } else {
        setStno(st);
        setEdno(ed);
    }
}

void TxKikanPanelBase::mouseReleaseEvent(QMouseEvent *event)
{
    const int pressed = m_pressedCell;
    if (pressed < 0 || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_pressedCell = -1;
    m_flag = false;
    const int lo = std::min(m_mousStartNo, m_mousLastNo);
    const int hi = std::max(m_mousStartNo, m_mousLastNo);
    setChoice(lo, hi);
    // The setters skip unchanged values without painting, so the preview is replaced here. The
    // signal follows last, so handlers read the new range.
    paintCells();
    emit OnMouseUp(event->button(), event->modifiers(), event->position().toPoint() - m_cellRects[pressed].topLeft());
}

// Qt sends this in place of the second press, so no cell is marked as pressed and the release that
// follows emits no OnMouseUp.
void TxKikanPanelBase::mouseDoubleClickEvent(QMouseEvent *event)
{
    const int i = cellAt(event->position().toPoint());
    if (i >= 0 && m_cells[i].enabled)
        emit OnDblClick();
    else
        QWidget::mouseDoubleClickEvent(event);
}

void TxKikanPanelBase::moveStart(bool right)
{
    if (!right) {
        if (m_mousStartNo > m_stMonth) {
            --m_mousStartNo;
            m_mousLastNo = m_mousStartNo;
            paintRange(m_mousStartNo, m_mousLastNo);
        }
    } else if (m_mousStartNo < m_kikan) {
        ++m_mousStartNo;
        m_mousLastNo = m_mousStartNo;
        paintRange(m_mousStartNo, m_mousLastNo);
    }
    setChoice(m_mousStartNo, m_mousLastNo);
}

void TxKikanPanelBase::keyPressEvent(QKeyEvent *event)
{
    // Arrows on the keypad carry this extra flag, which would make the exact comparison with Shift
    // fail.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const bool right = event->key() == Qt::Key_Right;
        // Marks a choice not yet announced; focusOutEvent emits OnMouseUp for it.
        m_kbdMouse = true;
        if (m_kikanMove && mods == Qt::ShiftModifier) {
            const bool canMove = right ? m_mousLastNo < m_kikan : m_mousLastNo > m_stMonth;
            if (canMove) {
                // Only the moving end steps, within m_stMonth..m_kikan, and it may pass the start.
                m_mousLastNo += right ? 1 : -1;
                setChoice(m_mousStartNo, m_mousLastNo);
                paintRange(m_mousStartNo, m_mousLastNo);
            }
        } else {
            moveStart(right);
        }
        event->accept();
        return;
    }
    case Qt::Key_Up:
        event->accept();
        moveFocus(false);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Cleared before the focus moves, otherwise focusOutEvent would announce the same choice a
        // second time.
        m_kbdMouse = false;
        event->accept();
        emitKeyboardMouseUp();
        if (m_enterFocus && m_enterFocus->isVisible() && m_enterFocus->isEnabled())
            m_enterFocus->setFocus(Qt::TabFocusReason);
        else
            moveFocus(true);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void TxKikanPanelBase::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Shift) {
        // After extending to the left the moving end is the smaller one.
        const int lo = std::min(m_mousStartNo, m_mousLastNo);
        const int hi = std::max(m_mousStartNo, m_mousLastNo);
        setChoice(lo, hi);
        paintCells();
        event->accept();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void TxKikanPanelBase::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    m_kbdMouse = false;
    m_panelColor = kikancolor::gray();
    update();
}

void TxKikanPanelBase::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    m_panelColor = kikancolor::btnFace();
    // A drag ends with the focus; later mouse moves are ignored.
    m_flag = false;
    update();
    if (m_kbdMouse) {
        // Cleared before the signal, so a handler that moves the focus again causes no second one.
        m_kbdMouse = false;
        emitKeyboardMouseUp();
    }
}

void TxKikanPanelBase::moveFocus(bool next)
{
    focusNextPrevChild(next);
}

void TxKikanPanelBase::emitKeyboardMouseUp()
{
    emit OnMouseUp(Qt::LeftButton, Qt::NoModifier, QPoint(0, 0));
}
