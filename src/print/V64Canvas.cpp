#include "print/V64Canvas.h"

#include "print/PrintFonts.h"

#include <QFontMetrics>
#include <QHash>
#include <QPaintEngine>
#include <QPainter>
#include <QPen>

QColor V64Color(qint32 bgr)
{
    const quint32 v = quint32(bgr);
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

void TV64Canvas::SetMapping(int viewExtent)
{
    m_viewExtent = viewExtent;
    mappingChanged();
}

void TV64Canvas::LineTo(int x, int y)
{
    const QPoint to(x, y);
    drawLine(m_pos, to);
    m_pos = to;
}

QFont TV64Canvas::QtFont() const
{
    if (m_cachedFor && *m_cachedFor == Font)
        return m_cachedFont;
    // Looking a face up goes through the whole font list; faces stay put while the program runs.
    static QHash<QString, QString> families;
    auto it = families.constFind(Font.name);
    if (it == families.constEnd())
        it = families.insert(Font.name, V64FontFamily(Font.name));
    QFont f(*it);
    f.setPixelSize(qMax(1, qAbs(Font.height)));
    f.setBold(Font.style & 1);
    f.setItalic(Font.style & 2);
    f.setUnderline(Font.style & 4);
    f.setStrikeOut(Font.style & 8);
    if (Font.stretch != 100)
        f.setStretch(qBound(1, Font.stretch, 4000));
    // Glyph placement must not depend on the screen's hinting.
    f.setHintingPreference(QFont::PreferNoHinting);
    m_cachedFor = Font;
    m_cachedFont = f;
    m_cachedMetrics.emplace(f);
    return f;
}

const QFontMetrics &TV64Canvas::metrics() const
{
    QtFont();
    return *m_cachedMetrics;
}

QSize TV64Canvas::TextExtent(const QString &text) const
{
    const QFontMetrics &fm = metrics();
    return QSize(fm.horizontalAdvance(text), fm.height());
}

void TV64Canvas::TextOut(int x, int y, const QString &text)
{
    const QSize cell = TextExtent(text);
    drawText(QPoint(x, y), text, cell);
    m_pos = QPoint(x + cell.width(), y);
}

void TV64Canvas::VerticalTextOut(int x, int y, const QString &text)
{
    drawVerticalText(QPoint(x, y), text, TextExtent(text));
}

void TV64Canvas::Rectangle(int x1, int y1, int x2, int y2)
{
    drawShape('R', QRect(QPoint(x1, y1), QSize(x2 - x1, y2 - y1)), QSize());
}

void TV64Canvas::RoundRect(int x1, int y1, int x2, int y2, int cw, int ch)
{
    drawShape('O', QRect(QPoint(x1, y1), QSize(x2 - x1, y2 - y1)), QSize(cw, ch));
}

void TV64Canvas::Ellipse(int x1, int y1, int x2, int y2)
{
    drawShape('E', QRect(QPoint(x1, y1), QSize(x2 - x1, y2 - y1)), QSize());
}

void TV64Canvas::FillRect(const QRect &rect) { fillRect(rect); }

void TV64Canvas::StretchDraw(const QRect &rect, const QImage &image) { drawImage(rect, image); }

// ---- QPainter ----

TV64PainterCanvas::TV64PainterCanvas(QPainter &painter, bool printer) : m_painter(painter), m_printer(printer)
{
    mappingChanged();
}

void TV64PainterCanvas::mappingChanged()
{
    m_painter.resetTransform();
    const double s = ViewExtent() / 10.0;
    m_painter.scale(s, s);
}

void TV64PainterCanvas::applyPen()
{
    static const Qt::PenStyle styles[] = {Qt::SolidLine,      Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                          Qt::DashDotDotLine, Qt::NoPen,    Qt::SolidLine};
    const int st = (Pen.style >= 0 && Pen.style <= 6) ? Pen.style : 0;
    QPen p(V64Color(Pen.color));
    p.setStyle(styles[st]);
    if (Pen.width <= 0) {
        p.setWidth(0);
        p.setCosmetic(true);
    } else {
        p.setWidth(Pen.width);
    }
    if (Pen.geometric) {
        p.setCapStyle(Qt::FlatCap);
        p.setJoinStyle(Qt::MiterJoin);
    } else {
        p.setCapStyle(Qt::RoundCap);
        p.setJoinStyle(Qt::RoundJoin);
    }
    m_painter.setPen(p);
}

void TV64PainterCanvas::applyBrush()
{
    static const Qt::BrushStyle styles[] = {Qt::SolidPattern,   Qt::NoBrush,      Qt::HorPattern,
                                            Qt::VerPattern,     Qt::FDiagPattern, Qt::BDiagPattern,
                                            Qt::CrossPattern,   Qt::DiagCrossPattern};
    const int st = (Brush.style >= 0 && Brush.style <= 7) ? Brush.style : 0;
    m_painter.setBrush(QBrush(V64Color(Brush.color), styles[st]));
    m_painter.setBackground(QBrush(V64Color(BkColor)));
    // Hatch gaps show the background colour only in opaque mode.
    m_painter.setBackgroundMode(st >= 2 && BkOpaque ? Qt::OpaqueMode : Qt::TransparentMode);
}

void TV64PainterCanvas::drawLine(QPoint from, QPoint to)
{
    applyPen();
    m_painter.setBackgroundMode(Qt::TransparentMode);
    m_painter.drawLine(from, to);
}

void TV64PainterCanvas::drawText(QPoint topLeft, const QString &text, QSize cell)
{
    const QFont f = QtFont();
    if (BkOpaque)
        m_painter.fillRect(QRect(topLeft, cell), V64Color(BkColor));
    m_painter.setFont(f);
    m_painter.setPen(V64Color(Font.color));
    m_painter.setBackgroundMode(Qt::TransparentMode);
    m_painter.drawText(QPoint(topLeft.x(), topLeft.y() + metrics().ascent()), text);
}

void TV64PainterCanvas::drawVerticalText(QPoint topLeft, const QString &text, QSize cell)
{
    const QFont f = QtFont();
    if (BkOpaque)
        m_painter.fillRect(QRect(topLeft, cell), V64Color(BkColor));
    m_painter.save();
    m_painter.translate(topLeft.x() + cell.width() / 2.0, topLeft.y() + cell.height() / 2.0);
    m_painter.rotate(90);
    m_painter.setFont(f);
    m_painter.setPen(V64Color(Font.color));
    m_painter.setBackgroundMode(Qt::TransparentMode);
    m_painter.drawText(QPointF(-cell.width() / 2.0, -cell.height() / 2.0 + metrics().ascent()), text);
    m_painter.restore();
}

void TV64PainterCanvas::drawShape(char kind, const QRect &rect, QSize corner)
{
    applyPen();
    applyBrush();
    // GDI excludes the right and bottom edges of filled shapes.
    const QRectF r(rect.left(), rect.top(), rect.width() - 1, rect.height() - 1);
    if (kind == 'R')
        m_painter.drawRect(r);
    else if (kind == 'O')
        m_painter.drawRoundedRect(r, corner.width() / 2.0, corner.height() / 2.0);
    else
        m_painter.drawEllipse(r);
}

void TV64PainterCanvas::fillRect(const QRect &rect)
{
    m_painter.setPen(Qt::NoPen);
    applyBrush();
    m_painter.drawRect(QRectF(rect.left(), rect.top(), rect.width() - 1, rect.height() - 1));
}

void TV64PainterCanvas::drawImage(const QRect &rect, const QImage &image)
{
    if (CopyMode != V64CopyModeAnd) {
        m_painter.drawImage(rect, image);
        return;
    }
    if (!m_printer && m_painter.paintEngine()->hasFeature(QPaintEngine::RasterOpModes)) {
        const auto old = m_painter.compositionMode();
        m_painter.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
        m_painter.drawImage(rect, image.convertToFormat(QImage::Format_RGB32));
        m_painter.setCompositionMode(old);
        return;
    }
    // Printers cannot compose: the rectangle becomes an image of its own at
    // device resolution. What lies beneath is not known there, so white is.
    const QRect dev = m_painter.transform().mapRect(rect);
    if (dev.width() <= 0 || dev.height() <= 0)
        return;
    QImage out(dev.size(), QImage::Format_RGB32);
    out.fill(Qt::white);
    {
        QPainter p(&out);
        p.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
        p.drawImage(out.rect(), image.convertToFormat(QImage::Format_RGB32));
    }
    m_painter.drawImage(rect, out);
}

// ---- recording ----

QList<TV64CanvasCall> TV64RecordingCanvas::Of(const QString &op) const
{
    QList<TV64CanvasCall> out;
    for (const TV64CanvasCall &c : Calls)
        if (c.op == op)
            out.append(c);
    return out;
}

TV64CanvasCall TV64RecordingCanvas::call(const QString &op) const
{
    TV64CanvasCall c;
    c.op = op;
    c.pen = Pen;
    c.brush = Brush;
    c.font = Font;
    c.bkOpaque = BkOpaque;
    c.bkColor = BkColor;
    c.copyMode = CopyMode;
    c.viewExtent = ViewExtent();
    return c;
}

void TV64RecordingCanvas::drawLine(QPoint from, QPoint to)
{
    TV64CanvasCall c = call(QStringLiteral("line"));
    c.p1 = from;
    c.p2 = to;
    Calls.append(c);
}

void TV64RecordingCanvas::drawText(QPoint topLeft, const QString &text, QSize cell)
{
    TV64CanvasCall c = call(QStringLiteral("text"));
    c.p1 = topLeft;
    c.p2 = topLeft + QPoint(cell.width(), cell.height());
    c.size = cell;
    c.text = text;
    Calls.append(c);
}

void TV64RecordingCanvas::drawVerticalText(QPoint topLeft, const QString &text, QSize cell)
{
    TV64CanvasCall c = call(QStringLiteral("vtext"));
    c.p1 = topLeft;
    c.p2 = topLeft + QPoint(cell.width(), cell.height());
    c.size = cell;
    c.text = text;
    Calls.append(c);
}

void TV64RecordingCanvas::drawShape(char kind, const QRect &rect, QSize corner)
{
    TV64CanvasCall c = call(kind == 'R' ? QStringLiteral("rect")
                            : kind == 'O' ? QStringLiteral("roundrect")
                                          : QStringLiteral("ellipse"));
    c.p1 = rect.topLeft();
    c.p2 = rect.bottomRight() + QPoint(1, 1);
    c.size = corner;
    Calls.append(c);
}

void TV64RecordingCanvas::fillRect(const QRect &rect)
{
    TV64CanvasCall c = call(QStringLiteral("fill"));
    c.p1 = rect.topLeft();
    c.p2 = rect.bottomRight() + QPoint(1, 1);
    Calls.append(c);
}

void TV64RecordingCanvas::drawImage(const QRect &rect, const QImage &image)
{
    TV64CanvasCall c = call(QStringLiteral("image"));
    c.p1 = rect.topLeft();
    c.p2 = rect.bottomRight() + QPoint(1, 1);
    c.size = image.size();
    Calls.append(c);
}
