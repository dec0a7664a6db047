/*
 * Paints a push button by hand and gives it the keyboard, focus and dialog behaviour that
 * QAbstractButton leaves out. The image and the two caption lines are small value holders with a
 * pointer back to the button; their setters store a value and, where the look changes, ask for a
 * repaint. Painting does the layout too: while centring is on, it writes the computed positions
 * back into the same fields the setters fill. A mouse click, Enter or Escape caught by the filter
 * on the window ends in the clicked signal, and endDialog then finishes the dialog through a
 * queued call.
 */
#include "controls/xPlButton.h"

#include "controls/ButtonKeys.h"

#include <QApplication>
#include <QDialog>
#include <QFocusEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

void TxPlBtnCaption::changed()
{
    // A part built with a null button just stores its values.
    if (m_button)
        m_button->update();
}

void TxPlBtnCaption::setCaption(const QString &caption)
{
    if (caption != m_caption) {
        m_caption = caption;
        changed();
    }
}

void TxPlBtnCaption::setAlignment(TxPlBtnAlignment alignment)
{
    if (alignment != m_alignment) {
        m_alignment = alignment;
        changed();
    }
}

void TxPlBtnCaption::setLeft(int left)
{
    if (left != m_left) {
        m_left = left;
        changed();
    }
}

void TxPlBtnCaption::setRight(int right)
{
    if (right != m_right) {
        m_right = right;
        changed();
    }
}

void TxPlBtnCaption::assign(const TxPlBtnCaption &other)
{
    // m_button is left out on purpose: each line stays tied to the button that owns it.
    m_caption = other.m_caption;
    m_alignment = other.m_alignment;
    m_left = other.m_left;
    m_right = other.m_right;
    changed();
}

void TxPlBtnImage::changed()
{
    if (m_button)
        m_button->update();
}

void TxPlBtnImage::setPicture(const QPixmap &picture)
{
    m_picture = picture;
    changed();
}

void TxPlBtnImage::setLeft(int left)
{
    m_left = left;
    // With centring left on, the next paint would overwrite the position just set.
    m_horzCenter = false;
    changed();
}

void TxPlBtnImage::setTop(int top)
{
    m_top = top;
    m_vertCenter = false;
    changed();
}

void TxPlBtnImage::setVisible(bool on)
{
    m_visible = on;
    changed();
}

void TxPlBtnImage::setTransParent(bool on)
{
    m_transparent = on;
    changed();
}

void TxPlBtnImage::setVertCenter(bool on)
{
    m_vertCenter = on;
    // Switching centring off needs no repaint, because m_top still holds the position the last
    // paint computed.
    if (on)
        changed();
}

void TxPlBtnImage::setHorzCenter(bool on)
{
    m_horzCenter = on;
    if (on)
        changed();
}

void TxPlBtnImage::assign(const TxPlBtnImage &other)
{
    // Nothing here asks for a repaint, so the new image appears with the next paint of the button,
    // whatever causes it.
    m_picture = other.m_picture.copy();
    m_left = other.m_left;
    m_top = other.m_top;
    m_visible = other.m_visible;
    m_transparent = other.m_transparent;
    m_vertCenter = other.m_vertCenter;
    m_horzCenter = other.m_horzCenter;
}

QColor PlButtonGradationColor(const QColor &begin, const QColor &end, int y, int height)
{
    // Also keeps the division by height - 1 below away from zero.
    if (height <= 1)
        return begin;
    auto channel = [&](int b, int e) { return b + y * (e - b) / (height - 1); };
    return QColor(channel(begin.red(), end.red()), channel(begin.green(), end.green()),
                  channel(begin.blue(), end.blue()));
}

QList<int> PlButtonEvenPositions(const QList<int> &charWidths, int left, int right)
{
    QList<int> xs;
    const int n = int(charWidths.size());
    if (n == 0)
        return xs;
    int total = 0;
    for (int w : charWidths)
        total += w;
    // Negative when the text is wider than the space; gap and rest then turn negative too, and the
    // characters overlap evenly instead of running past the right edge.
    const int spare = (right - left) - total;
    const int gap = n > 1 ? spare / (n - 1) : 0;
    int rest = n > 1 ? spare % (n - 1) : 0;
    int x = left;
    // Widths 10, 10, 10 between 2 and 37 leave spare 5, so gap 2 and rest 1: the positions are 2,
    // 15 and 27, and the last character ends at 37. Between 0 and 25 spare is -5, gap -2 and rest
    // -1: the positions are 0, 7 and 15, ending at 25.
    for (int i = 0; i < n; ++i) {
        xs.append(x);
        int step = charWidths[i] + gap;
        if (rest > 0) {
            ++step;
            --rest;
        } else if (rest < 0) {
            --step;
            ++rest;
        }
        x += step;
    }
    return xs;
}

TxPlButton::TxPlButton(QWidget *parent)
    : QAbstractButton(parent), m_image(this), m_captionA(this), m_captionB(this)
{
    resize(75, 26);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    // Read once here; a later palette change does not reach the face colour, only setColor does.
    m_color = palette().color(QPalette::Button);
    // Connected first, so the click handlers of the forms run after the
    // result is set and may still take it back.
    connect(this, &QAbstractButton::clicked, this, &TxPlButton::endDialog);
}

TxPlButton::~TxPlButton()
{
    // The QPointer is null when the window has gone first.
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
}

void TxPlButton::setButtonStyle(TxPlButtonStyle style)
{
    m_style = style;
    // The widget mask depends on the style, so it must be rebuilt before the repaint.
    updateRegion();
    update();
}

void TxPlButton::setCancel(bool on)
{
    m_cancel = on;
    watchWindow();
}

void TxPlButton::setDefault(bool on)
{
    if (on == m_default)
        return;
    m_default = on;
    update();
}

void TxPlButton::setGradation(bool on)
{
    m_gradation = on;
    update();
}

void TxPlButton::setGradBeginColor(const QColor &c)
{
    if (c != m_gradBegin) {
        m_gradBegin = c;
        update();
    }
}

void TxPlButton::setGradEndColor(const QColor &c)
{
    if (c != m_gradEnd) {
        m_gradEnd = c;
        update();
    }
}

void TxPlButton::setColor(const QColor &c)
{
    m_color = c;
    update();
}

void TxPlButton::setHasFocus(bool on)
{
    if (on == m_hasFocus)
        return;
    m_hasFocus = on;
    // The focus policy follows the flag, so Tab and mouse clicks skip a button with HasFocus off.
    setFocusPolicy(on ? Qt::StrongFocus : Qt::NoFocus);
    if (!on && hasFocus())
        clearFocus();
    update();
}

void TxPlButton::setCaptionLineSpace(int space)
{
    if (space != m_lineSpace) {
        m_lineSpace = space;
        update();
    }
}

void TxPlButton::setCaptionTop(int top)
{
    m_captionTop = top;
    // Otherwise paintCaptions would replace the given top with the centred one.
    m_captionVertCenter = false;
    update();
}

void TxPlButton::setCaptionVertCenter(bool on)
{
    m_captionVertCenter = on;
    if (on)
        update();
}

void TxPlButton::setFlatFrameType(TxPlBtnFrameType type)
{
    if (type != m_frameType) {
        m_frameType = type;
        update();
    }
}

void TxPlButton::setRoundDiameter(int diameter)
{
    m_roundDiameter = diameter;
    updateRegion();
    update();
}

void TxPlButton::updateRegion()
{
    // The mask clips both painting and mouse hits to the rounded shape. It depends on style, size
    // and diameter, so a change to one of them has to come through here. The corner radius is half
    // the diameter: 10 gives 5.
    if (m_style == bsRoundRect || m_style == bsRoundRectNoFrame) {
        QPainterPath path;
        path.addRoundedRect(QRectF(0, 0, width() + 1, height() + 1), m_roundDiameter / 2.0, m_roundDiameter / 2.0);
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    } else if (!mask().isEmpty()) {
        clearMask();
    }
}

void TxPlButton::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    updateRegion();
}

void TxPlButton::showEvent(QShowEvent *event)
{
    QAbstractButton::showEvent(event);
    // The button may have been moved to another window since setCancel ran, so the filter is
    // checked again at each show.
    watchWindow();
}

void TxPlButton::watchWindow()
{
    QWidget *top = window();
    // Switching Cancel off leaves the filter on the same window; eventFilter tests m_cancel
    // itself, so it then does nothing.
    if (m_watchedWindow == top)
        return;
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    m_watchedWindow = nullptr;
    if (m_cancel && top != this) {
        m_watchedWindow = top;
        top->installEventFilter(this);
    }
}

bool TxPlButton::eventFilter(QObject *watched, QEvent *event)
{
    // Escape reaches the window when no control took it: a Cancel button
    // clicks instead of the window rejecting.
    if (watched == m_watchedWindow && event->type() == QEvent::KeyPress && m_cancel && m_hasFocus) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Escape with Shift, Ctrl or Alt passes through, as does Escape while the button is
        // hidden, for example on a tab page that is not showing.
        if (key->key() == Qt::Key_Escape && !(key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
            && isVisible() && isEnabled()) {
            click();
            return true;
        }
    }
    return QAbstractButton::eventFilter(watched, event);
}

void TxPlButton::endDialog()
{
    if (m_modalResult == 0)
        return;
    auto *dialog = qobject_cast<QDialog *>(window());
    if (!dialog)
        return;
    // Set before the forms' own click handlers run, so that they can read it or replace it.
    dialog->setResult(m_modalResult);
    // Copied, since a handler may change m_modalResult before the queued call runs.
    const int result = m_modalResult;
    QPointer<QDialog> guard(dialog);
    // Decided once the click handlers have run: one of them may take the result back.
    QMetaObject::invokeMethod(
        dialog,
        [guard, result] {
            // Three cases end nothing here: the dialog was deleted, a handler already closed it,
            // or a handler changed the result. With m_modalResult 1, a handler calling
            // setResult(0) keeps the dialog open.
            if (guard && guard->isVisible() && guard->result() == result)
                guard->done(result);
        },
        Qt::QueuedConnection);
}

void TxPlButton::mousePressEvent(QMouseEvent *event)
{
    // The focus moves at the press, so the control losing it gets its focus-out event before the
    // click, which comes with the release. The policy is tested as well because it can be changed
    // without setHasFocus.
    if (event->button() == Qt::LeftButton && m_hasFocus && focusPolicy() != Qt::NoFocus)
        setFocus(Qt::MouseFocusReason);
    QAbstractButton::mousePressEvent(event);
}

void TxPlButton::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && isEnabled()) {
        // The key stops here; passed on, it could also trigger the dialog's own Enter handling.
        event->accept();
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void TxPlButton::keyReleaseEvent(QKeyEvent *event)
{
    // The click already happened at the press, so the release only clears the pressed look.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        setDown(false);
        update();
        return;
    }
    QAbstractButton::keyReleaseEvent(event);
}

void TxPlButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    emit mouseEntered();
    update();
}

void TxPlButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    emit mouseLeft();
    update();
}

void TxPlButton::focusInEvent(QFocusEvent *event)
{
    QAbstractButton::focusInEvent(event);
    if (m_hasFocus)
        update();
}

void TxPlButton::focusOutEvent(QFocusEvent *event)
{
    QAbstractButton::focusOutEvent(event);
    if (m_hasFocus)
        update();
}

namespace {

// Draws one or two nested one-pixel frames; an invalid topLeftInner leaves the inner one out. The
// bottom and right lines come second, so their colour wins in the top right and bottom left
// corners.
void drawEdge(QPainter &p, const QRect &r, const QColor &topLeftOuter, const QColor &bottomRightOuter,
              const QColor &topLeftInner, const QColor &bottomRightInner)
{
    auto frame = [&p](const QRect &q, const QColor &tl, const QColor &br) {
        p.setPen(tl);
        p.drawLine(q.left(), q.top(), q.right(), q.top());
        p.drawLine(q.left(), q.top(), q.left(), q.bottom());
        p.setPen(br);
        p.drawLine(q.left(), q.bottom(), q.right(), q.bottom());
        p.drawLine(q.right(), q.top(), q.right(), q.bottom());
    };
    frame(r, topLeftOuter, bottomRightOuter);
    if (topLeftInner.isValid())
        frame(r.adjusted(1, 1, -1, -1), topLeftInner, bottomRightInner);
}

} // namespace

void TxPlButton::paintEvent(QPaintEvent *)
{
    // Painted from back to front: face, image, captions, frame, default mark, focus mark. Each
    // later step covers the earlier ones where they overlap.
    QPainter p(this);
    const int w = width();
    const int h = height();
    const QPalette pal = palette();
    const bool pressed = isDown();

    // Face.
    if (m_gradation) {
        for (int y = 0; y < h; ++y) {
            p.setPen(PlButtonGradationColor(m_gradBegin, m_gradEnd, y, h));
            p.drawLine(0, y, w - 1, y);
        }
    } else {
        p.fillRect(rect(), m_color);
    }

    // Image.
    if (m_image.m_visible && !m_image.m_picture.isNull()) {
        const QPixmap &pic = m_image.m_picture;
        // Centring stores its result: a picture 16 high on a button 26 high gets top 5, which
        // Top() then returns.
        if (m_image.m_vertCenter)
            m_image.m_top = (h - pic.height()) / 2;
        if (m_image.m_horzCenter)
            m_image.m_left = (w - pic.width()) / 2;
        // A transparent picture neither shifts while pressed nor turns grey when disabled; only
        // the other branch does that.
        if (m_image.m_transparent) {
            QPixmap masked = pic.copy();
            // The colour of the bottom-left pixel is the transparent one.
            const QColor key = pic.toImage().pixelColor(0, pic.height() - 1);
            masked.setMask(pic.createMaskFromColor(key, Qt::MaskInColor));
            p.drawPixmap(m_image.m_left, m_image.m_top, masked);
        } else {
            const int shift = pressed && m_hasFocus ? 1 : 0;
            QPixmap shown = pic;
            if (!isEnabled() && m_hasFocus)
                shown = QIcon(pic).pixmap(pic.size(), QIcon::Disabled);
            p.drawPixmap(m_image.m_left + shift, m_image.m_top + shift, shown);
        }
    }

    paintCaptions(p);

    // Frame.
    p.setBrush(Qt::NoBrush);
    const QRect r = rect();
    const QColor light = pal.color(QPalette::Light);
    const QColor mid = pal.color(QPalette::Midlight);
    const QColor dark = pal.color(QPalette::Dark);
    const QColor shadow = pal.color(QPalette::Shadow);
    switch (m_style) {
    case bsNormal:
        if (pressed) {
            p.setPen(dark);
            // drawRect with a one-pixel pen covers one column and row more than the rectangle's
            // size, hence the -1 to stay inside the widget.
            p.drawRect(r.adjusted(0, 0, -1, -1));
            p.setPen(QColor(0x80, 0x80, 0x80));
            p.drawRect(r.adjusted(1, 1, -2, -2));
        } else {
            drawEdge(p, r, light, shadow, mid, dark);
        }
        break;
    case bsFlat:
        switch (m_frameType) {
        case bffFlat:
            p.setPen(dark);
            p.drawRect(r.adjusted(0, 0, -1, -1));
            break;
        // Etched and bump use the same two colours in opposite order, giving a sunken groove or a
        // raised ridge.
        case bffEtched: drawEdge(p, r, dark, light, light, dark); break;
        case bffBump: drawEdge(p, r, light, dark, dark, light); break;
        }
        break;
    case bsRoundRect: {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(QColor(117, 117, 117), 1));
        p.drawRoundedRect(QRect(0, 0, w - 1, h - 1), m_roundDiameter / 2.0, m_roundDiameter / 2.0);
        break;
    }
    case bsFlatNoFrame:
    case bsRoundRectNoFrame: break;
    }

    // Default mark: the frame in the highlight colour, as the style draws a
    // push button's.
    if (isEnabled() && ShowsDefaultMark(this)) {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(pal.color(QPalette::Highlight).darker(125), 1));
        if (m_style == bsRoundRect || m_style == bsRoundRectNoFrame) {
            p.drawRoundedRect(QRect(0, 0, w - 1, h - 1), m_roundDiameter / 2.0, m_roundDiameter / 2.0);
        } else {
            // Two nested rectangles make the mark two pixels thick, the outer one covering the
            // outermost line of the frame.
            p.drawRect(r.adjusted(0, 0, -1, -1));
            p.drawRect(r.adjusted(1, 1, -2, -2));
        }
    }

    // Focus mark.
    if (m_hasFocus && hasFocus()) {
        if (m_style == bsRoundRect || m_style == bsRoundRectNoFrame) {
            p.setPen(QPen(QColor(0x20, 0x20, 0x20), 1, Qt::DotLine));
            const qreal radius = (m_roundDiameter - 2) / 2.0;
            p.drawRoundedRect(QRect(2, 2, w - 5, h - 5), radius, radius);
        } else {
            // On a 75 pixel wide button the dotted mark spans columns 3 to 71; a bump frame
            // extends it to 72, an etched one narrows it to 4 to 70.
            QRect f = r.adjusted(3, 3, -3, -3);
            if (m_style == bsFlat && m_frameType == bffBump)
                f.adjust(0, 0, 1, 1);
            else if (m_style == bsFlat && m_frameType == bffEtched)
                f.adjust(1, 1, -1, -1);
            p.setPen(QPen(QColor(0, 0, 0), 1, Qt::DotLine));
            p.drawRect(f.adjusted(0, 0, -1, -1));
        }
    }
}

void TxPlButton::paintCaptions(QPainter &p)
{
    // Measured with the same font the painter is given below; the layout would be off if the two
    // differed.
    const QFontMetrics fm(font());
    const QString a = m_captionA.Caption();
    const QString b = m_captionB.Caption();
    const int h = height();
    const int w = width();
    const int textHeight = fm.height();
    int topA = m_captionTop;
    int topB;
    if (m_captionVertCenter) {
        // With height 40, text height 12 and line space 4, two lines start at (40 - 24 - 4) / 2 =
        // 6 and 22. A single first line on a height of 26 starts at 7 + 1 = 8.
        topA = !b.isEmpty() ? (h - 2 * textHeight - m_lineSpace) / 2 : (h - textHeight) / 2 + 1;
        m_captionTop = topA;
        if (!a.isEmpty()) {
            topB = topA + textHeight + m_lineSpace;
        } else {
            // With the first line empty, the second is centred alone and its top is the one
            // stored.
            topB = (h - textHeight) / 2;
            m_captionTop = topB;
        }
    } else {
        // Without centring, an empty first line takes up no room and the second moves up to
        // m_captionTop.
        topB = m_captionTop + (!a.isEmpty() ? textHeight + m_lineSpace : 0);
    }

    const QPalette pal = palette();
    const bool pressed = isDown();
    const int shift = pressed && m_hasFocus ? 1 : 0;
    auto drawLine = [&](const TxPlBtnCaption &cap, int top) {
        const QString text = cap.Caption();
        if (text.isEmpty())
            return;
        TxPlBtnAlignment align = cap.Alignment();
        // A single character has no gap to spread and would stick to the left edge.
        if (align == taEven && text.size() == 1)
            align = taCenter;
        QList<int> xs;
        QStringList parts;
        switch (align) {
        case taLeft:
            xs << cap.Left() + 2;
            parts << text;
            break;
        case taRight:
            xs << w - cap.Right() - 2 - fm.horizontalAdvance(text);
            parts << text;
            break;
        case taCenter:
            xs << w / 2 - fm.horizontalAdvance(text) / 2;
            parts << text;
            break;
        case taEven: {
            QList<int> widths;
            // xs and parts must stay equal in length, because drawAt indexes both with one
            // counter.
            for (QChar c : text) {
                widths << fm.horizontalAdvance(c);
                parts << QString(c);
            }
            xs = PlButtonEvenPositions(widths, cap.Left() + 2, w - cap.Right() - 2);
            break;
        }
        }
        // drawText places text by its baseline, not by its top.
        const int baseline = top + fm.ascent();
        auto drawAt = [&](int dx, int dy, const QColor &colour) {
            p.setPen(colour);
            for (int i = 0; i < parts.size(); ++i)
                p.drawText(xs[i] + dx, baseline + dy, parts[i]);
        };
        if (!isEnabled() && m_hasFocus) {
            // The light copy goes first, one pixel down and right, so the dark text on top of it
            // looks embossed.
            drawAt(1, 1, pal.color(QPalette::Light));
            drawAt(0, 0, pal.color(QPalette::Dark));
        } else if (!isEnabled()) {
            drawAt(0, 0, pal.color(QPalette::Disabled, QPalette::ButtonText));
        } else {
            // Naming the Active group keeps the caption colour the same while the window is
            // inactive.
            drawAt(shift, shift, pal.color(QPalette::Active, QPalette::ButtonText));
        }
    };
    p.setFont(font());
    drawLine(m_captionA, topA);
    drawLine(m_captionB, topB);
}
