/*
 * Turns drawing calls made in logical units into QPainter output or a list of records. The public
 * methods of TV64Canvas track the current point and the font, then hand the geometry to virtual
 * drawing methods, which read the pen, brush, font and background from the canvas's public fields
 * at that moment. On a printer the painter canvas also keeps each call with its state before
 * drawing it. An image to be ANDed there is composed in memory by replaying the kept calls, so a
 * sheet's calls must go through one canvas in paint order. The recording canvas appends each call
 * to a list and draws nothing.
 */
#include "print/V64Canvas.h"

#include "print/PrintFonts.h"

#include <QFontMetrics>
#include <QHash>
#include <QPaintEngine>
#include <QPainter>
#include <QPen>

// The lowest byte is red and the top byte is ignored: 0xFF8000 gives red 0, green 128, blue 255.
QColor V64Color(qint32 bgr)
{
    const quint32 v = quint32(bgr);
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

// The extent is stored first because mappingChanged reads it back through ViewExtent.
void TV64Canvas::SetMapping(int viewExtent)
{
    m_viewExtent = viewExtent;
    mappingChanged();
}

// Settles the width that TextOut left unmeasured. It uses the font saved with the text, since Font
// may have changed meanwhile. The result is not stored, so a repeated call measures again until
// the point is set anew.
QPoint TV64Canvas::PenPos() const
{
    if (!m_pendingText)
        return m_pos;
    return QPoint(m_pos.x() + m_pendingFont->metrics.horizontalAdvance(*m_pendingText), m_pos.y());
}

void TV64Canvas::LineTo(int x, int y)
{
    const QPoint to(x, y);
    // PenPos has to be read before m_pos is overwritten and the pending text dropped, or the line
    // would start at the wrong point.
    drawLine(PenPos(), to);
    m_pos = to;
    m_pendingText.reset();
}

namespace {

// Colour is left out on purpose: texts that differ only in colour share one cache entry, and the
// drawing methods take the colour from Font.
bool sameFace(const TV64Font &a, const TV64Font &b)
{
    return a.height == b.height && a.style == b.style && a.stretch == b.stretch && a.charset == b.charset
        && a.name == b.name;
}

QFont makeFont(const TV64Font &font)
{
    // Looking a face up goes through the whole font list; faces stay put while the program runs.
    static QHash<QString, QString> families;
    auto it = families.constFind(font.name);
    if (it == families.constEnd())
        it = families.insert(font.name, V64FontFamily(font.name));
    QFont f(*it);
    if (font.charset == 128) {
        // A Shift-JIS face: characters it lacks take Japanese glyph forms, not
        // the first CJK face the system happens to list.
        static const QString japanese = V64FontFamily(QString());
        // The fallback is added only when it differs from the face itself, so that no family is
        // listed twice.
        if (*it != japanese)
            f.setFamilies({*it, japanese});
    }
    // The sign of the height is dropped: -13 and 13 both give 13 pixels, and 0 becomes 1 because
    // Qt needs a positive size. These pixels are logical units; the painter's transform scales
    // them to the device.
    f.setPixelSize(qMax(1, qAbs(font.height)));
    f.setBold(font.style & 1);
    f.setItalic(font.style & 2);
    f.setUnderline(font.style & 4);
    f.setStrikeOut(font.style & 8);
    if (font.stretch != 100)
        f.setStretch(qBound(1, font.stretch, 4000));
    // Glyph placement must not depend on the screen's hinting.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

} // namespace

// Returns the shared entry for the face, making it on first use. The linear search stays short
// because the list never exceeds 64 entries.
std::shared_ptr<const TV64FontCache::Entry> TV64FontCache::find(const TV64Font &font)
{
    for (const auto &e : m_entries) {
        if (sameFace(e->key, font))
            return e;
    }
    // A file that changes its font size on every line must not grow the
    // cache without end; an entry in use stays alive with its user.
    constexpr size_t MaxEntries = 64;
    // Drops the entry that was added first, not the one unused for longest, so a face in constant
    // use may be made again after 64 others.
    if (m_entries.size() >= MaxEntries)
        m_entries.erase(m_entries.begin());
    m_entries.push_back(std::make_shared<const Entry>(font, makeFont(font)));
    return m_entries.back();
}

// Font is a plain public field without a setter, so a change is noticed only here, by comparing on
// each call. The returned reference is to m_font itself and shows another entry once Font changes
// and this runs again; copy the pointer to hold on to an entry. The key's colour is that of the
// first text that used the face.
const TV64Canvas::FontEntry &TV64Canvas::fontEntry() const
{
    if (!m_font || !sameFace(m_font->key, Font))
        m_font = m_fonts->find(Font);
    return m_font;
}

QFont TV64Canvas::QtFont() const
{
    return fontEntry()->font;
}

const QFontMetrics &TV64Canvas::metrics() const
{
    return fontEntry()->metrics;
}

QSize TV64Canvas::TextExtent(const QString &text) const
{
    const FontEntry &font = fontEntry();
    // Comparing pointers is enough because the remembered entry is held by a shared pointer, so
    // its address cannot be reused. It starts out null, which forces the first measurement.
    if (m_measuredFont != font || m_measuredText != text) {
        m_measuredWidth = font->metrics.horizontalAdvance(text);
        m_measuredText = text;
        m_measuredFont = font;
    }
    return QSize(m_measuredWidth, font->metrics.height());
}

void TV64Canvas::TextOut(int x, int y, const QString &text)
{
    // Without a cell to fill or record, the width is passed as 0 and text and font are remembered
    // for PenPos. Otherwise the cell is measured at once and the current point is final.
    if (!needsTextCell()) {
        // Measuring shapes the text as drawing does again: only when asked.
        drawText(QPoint(x, y), text, QSize(0, metrics().height()));
        m_pos = QPoint(x, y);
        m_pendingFont = fontEntry();
        m_pendingText = text;
        return;
    }
    const QSize cell = TextExtent(text);
    drawText(QPoint(x, y), text, cell);
    m_pos = QPoint(x + cell.width(), y);
    m_pendingText.reset();
}

void TV64Canvas::VerticalTextOut(int x, int y, const QString &text)
{
    drawVerticalText(QPoint(x, y), text, TextExtent(text));
}

void TV64Canvas::Rectangle(int x1, int y1, int x2, int y2)
{
    // The size is the plain difference of the corners: (10, 20, 110, 70) gives 100 by 50, and the
    // QRect's inclusive right edge is 109.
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

// Copies only the state; the caller fills in points, size, text and image.
TV64CanvasCall TV64Canvas::snapshot(const QString &op) const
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

void TV64Canvas::StretchDraw(const QRect &rect, const QImage &image) { drawImage(rect, image); }

// ---- QPainter ----

TV64PainterCanvas::TV64PainterCanvas(QPainter &painter, bool printer)
    : m_painter(painter), m_printer(printer), m_base(painter.transform())
{
    mappingChanged();
}

void TV64PainterCanvas::mappingChanged()
{
    // An extent of 25 scales by 2.5. The scale is always applied to the base transform, never to
    // the current one, so repeated mappings do not multiply.
    const double s = ViewExtent() / 10.0;
    const QTransform wanted = QTransform(m_base).scale(s, s);
    // Every command sets the mapping again; an unchanged one must not
    // dirty the painter's state (a PDF page writes it out again each time).
    if (m_painter.worldTransform() == wanted)
        return;
    m_painter.setWorldTransform(wanted);
}

void TV64PainterCanvas::applyPen()
{
    static const Qt::PenStyle styles[] = {Qt::SolidLine,      Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                          Qt::DashDotDotLine, Qt::NoPen,    Qt::SolidLine};
    // A style outside 0..6 falls back to solid, which also keeps the table index in range.
    const int st = (Pen.style >= 0 && Pen.style <= 6) ? Pen.style : 0;
    QPen p(V64Color(Pen.color));
    p.setStyle(styles[st]);
    // A cosmetic pen ignores the transform, so the line stays one device pixel wide at any
    // mapping.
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
    // An unknown style is drawn solid. Styles from 2 up are the hatches, the only ones for which
    // the background mode below matters.
    const int st = (Brush.style >= 0 && Brush.style <= 7) ? Brush.style : 0;
    m_painter.setBrush(QBrush(V64Color(Brush.color), styles[st]));
    m_painter.setBackground(QBrush(V64Color(BkColor)));
    // Hatch gaps show the background colour only in opaque mode.
    m_painter.setBackgroundMode(st >= 2 && BkOpaque ? Qt::OpaqueMode : Qt::TransparentMode);
}

void TV64PainterCanvas::keep(TV64CanvasCall call)
{
    // A raster canvas keeps nothing, so replaying onto one does not build a second list.
    if (m_printer)
        m_kept.push_back(std::move(call));
}

void TV64PainterCanvas::drawLine(QPoint from, QPoint to)
{
    if (m_printer) {
        TV64CanvasCall k = snapshot(QStringLiteral("line"));
        k.p1 = from;
        k.p2 = to;
        keep(std::move(k));
    }
    applyPen();
    // A hatched shape drawn earlier can leave the painter in opaque mode, which would fill the
    // gaps of a dashed line with the background colour.
    m_painter.setBackgroundMode(Qt::TransparentMode);
    m_painter.drawLine(from, to);
}

void TV64PainterCanvas::drawText(QPoint topLeft, const QString &text, QSize cell)
{
    if (m_printer) {
        TV64CanvasCall k = snapshot(QStringLiteral("text"));
        k.p1 = topLeft;
        k.size = cell;
        k.text = text;
        keep(std::move(k));
    }
    const FontEntry &font = fontEntry();
    if (BkOpaque)
        m_painter.fillRect(QRect(topLeft, cell), V64Color(BkColor));
    // Setting a font makes the painter look its glyph engine up again.
    if (m_painterFont != font) {
        m_painter.setFont(font->font);
        m_painterFont = font;
    }
    // A text shows only its pen's colour, unless it draws lines of its own
    // (underline, strike-out): the pen of a line drawn just before is kept,
    // which spares the painter two state changes, each written out again on a
    // PDF page.
    const QColor colour = V64Color(Font.color);
    const QPen &pen = m_painter.pen();
    const QFont &f = font->font;
    if (pen.style() == Qt::NoPen || pen.brush().style() != Qt::SolidPattern || pen.color() != colour
        || f.underline() || f.strikeOut() || f.overline())
        m_painter.setPen(colour);
    m_painter.setBackgroundMode(Qt::TransparentMode);
    // Qt places text by its baseline, so the ascent is added to the cell's top: top 50 with ascent
    // 11 draws at 61.
    m_painter.drawText(QPoint(topLeft.x(), topLeft.y() + font->metrics.ascent()), text);
}

void TV64PainterCanvas::drawVerticalText(QPoint topLeft, const QString &text, QSize cell)
{
    if (m_printer) {
        TV64CanvasCall k = snapshot(QStringLiteral("vtext"));
        k.p1 = topLeft;
        k.size = cell;
        k.text = text;
        keep(std::move(k));
    }
    const QFont f = QtFont();
    if (BkOpaque)
        m_painter.fillRect(QRect(topLeft, cell), V64Color(BkColor));
    // The restore brings back the font as well as the transform. m_painterFont is not updated
    // here, so without it drawText could skip a font change it needs.
    m_painter.save();
    // Turning about the cell's centre keeps the text centred: a 12 by 16 cell at (100, 50) turns
    // about (106, 58), and the turned text covers x 98..114 and y 52..64.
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
    if (m_printer) {
        TV64CanvasCall k = snapshot(kind == 'R' ? QStringLiteral("rect") : kind == 'O' ? QStringLiteral("roundrect")
                                                                                   : QStringLiteral("ellipse"));
        k.p1 = rect.topLeft();
        k.p2 = rect.bottomRight();
        k.size = corner;
        keep(std::move(k));
    }
    applyPen();
    applyBrush();
    // GDI excludes the right and bottom edges of filled shapes.
    const QRectF r(rect.left(), rect.top(), rect.width() - 1, rect.height() - 1);
    // The corner size is the full width and height of the corner ellipse while Qt takes radii, so
    // 20 becomes 10.
    if (kind == 'R')
        m_painter.drawRect(r);
    else if (kind == 'O')
        m_painter.drawRoundedRect(r, corner.width() / 2.0, corner.height() / 2.0);
    else
        m_painter.drawEllipse(r);
}

void TV64PainterCanvas::fillRect(const QRect &rect)
{
    if (m_printer) {
        TV64CanvasCall k = snapshot(QStringLiteral("fill"));
        k.p1 = rect.topLeft();
        k.p2 = rect.bottomRight();
        keep(std::move(k));
    }
    // This leaves the painter without a pen; drawText checks for that, and the line, shape and
    // vertical text methods set their own.
    m_painter.setPen(Qt::NoPen);
    applyBrush();
    m_painter.drawRect(QRectF(rect.left(), rect.top(), rect.width() - 1, rect.height() - 1));
}

void TV64PainterCanvas::drawImage(const QRect &rect, const QImage &image)
{
    // A plain copy is drawn directly on any device. Only the AND mode has to tell raster devices
    // from printers.
    if (CopyMode != V64CopyModeAnd) {
        if (m_printer) {
            TV64CanvasCall k = snapshot(QStringLiteral("image"));
            k.p1 = rect.topLeft();
            k.p2 = rect.bottomRight();
            k.image = image;
            keep(std::move(k));
        }
        m_painter.drawImage(rect, image);
        return;
    }
    if (!m_printer && m_painter.paintEngine()->hasFeature(QPaintEngine::RasterOpModes)) {
        const auto old = m_painter.compositionMode();
        m_painter.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
        // In an AND, white source pixels leave the paper as it is and black ones turn it black.
        // The RGB32 conversion removes transparency first.
        m_painter.drawImage(rect, image.convertToFormat(QImage::Format_RGB32));
        m_painter.setCompositionMode(old);
        return;
    }
    composeAnd(rect, image);
}

void TV64PainterCanvas::composeAnd(const QRect &rect, const QImage &image)
{
    // Printers and PDF cannot compose: the rectangle is made again as an
    // image at device resolution from the calls drawn beneath it on this
    // sheet (white paper elsewhere), ANDed there and placed over them.
    const QTransform device = m_painter.transform();
    const QRect dev = device.mapRect(rect);
    if (dev.width() <= 0 || dev.height() <= 0)
        return;
    // Four bytes per pixel, computed in 64 bits so that large rectangles cannot overflow. 10240 by
    // 10240 pixels is exactly the 400 MiB limit and still passes. The throws here come before
    // anything is kept or drawn for this image.
    const qint64 bytes = qint64(dev.width()) * dev.height() * 4;
    if (bytes > V64MaxDeviceImageBytes)
        throw EV64ImageMemory(bytes);
    QImage out(dev.size(), QImage::Format_RGB32);
    if (out.isNull())
        throw EV64ImageMemory(bytes);
    out.fill(Qt::white);
    const QImage source = image.convertToFormat(QImage::Format_RGB32);
    if (source.isNull())
        throw EV64ImageMemory(qint64(image.width()) * image.height() * 4);
    {
        // The inner block ends this painter before the image is kept and drawn.
        QPainter p(&out);
        p.setClipRect(out.rect());
        // Shifts device coordinates so that the rectangle's corner becomes pixel (0, 0): with dev
        // at (300, 200), device point (310, 205) lands on (10, 5). It must be set before the
        // raster canvas is built, which takes it as its base.
        p.setTransform(m_base * QTransform::fromTranslate(-dev.x(), -dev.y()));
        TV64PainterCanvas raster(p, false);
        replay(raster);
        // The source is stretched over the whole image in plain pixels, so the replay's mapping
        // must be gone by now.
        p.resetTransform();
        p.setClipping(false);
        p.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
        p.drawImage(out.rect(), source);
    }
    // Kept in the base space, so that later ANDs see it beneath them.
    const QRect baseRect = m_base.inverted().mapRect(QRectF(dev)).toAlignedRect();
    TV64CanvasCall k = snapshot(QStringLiteral("devimage"));
    k.p1 = baseRect.topLeft();
    k.p2 = baseRect.bottomRight();
    k.image = out;
    keep(std::move(k));
    m_painter.save();
    // dev is already in device coordinates, so the mapping must not be applied to it a second
    // time.
    m_painter.setTransform(QTransform());
    m_painter.drawImage(dev, out);
    m_painter.restore();
}

// Runs in the order of drawing, so later calls cover earlier ones as on the sheet. The state is
// set before each call because the drawing methods read it from the fields.
void TV64PainterCanvas::replay(TV64PainterCanvas &raster) const
{
    for (const TV64CanvasCall &k : m_kept) {
        raster.Pen = k.pen;
        raster.Brush = k.brush;
        raster.Font = k.font;
        raster.BkOpaque = k.bkOpaque;
        raster.BkColor = k.bkColor;
        raster.CopyMode = k.copyMode;
        if (raster.ViewExtent() != k.viewExtent)
            raster.SetMapping(k.viewExtent);
        // The painter canvas keeps the inclusive bottom-right corner, so this restores the very
        // same rectangle.
        const QRect r(k.p1, k.p2);
        if (k.op == QLatin1String("line"))
            raster.drawLine(k.p1, k.p2);
        else if (k.op == QLatin1String("text"))
            raster.drawText(k.p1, k.text, k.size);
        else if (k.op == QLatin1String("vtext"))
            raster.drawVerticalText(k.p1, k.text, k.size);
        else if (k.op == QLatin1String("rect"))
            raster.drawShape('R', r, k.size);
        else if (k.op == QLatin1String("roundrect"))
            raster.drawShape('O', r, k.size);
        else if (k.op == QLatin1String("ellipse"))
            raster.drawShape('E', r, k.size);
        else if (k.op == QLatin1String("fill"))
            raster.fillRect(r);
        else if (k.op == QLatin1String("image"))
            raster.drawImage(r, k.image);
        else if (k.op == QLatin1String("devimage")) {
            // The composed image lies in base space, not in logical units, and already contains
            // the AND result. It is therefore drawn under the base transform as a plain copy, past
            // drawImage and the copy mode; restoring keeps the mapping in step with ViewExtent.
            raster.m_painter.save();
            raster.m_painter.setTransform(raster.m_base);
            raster.m_painter.drawImage(r, k.image);
            raster.m_painter.restore();
        }
    }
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

void TV64RecordingCanvas::drawLine(QPoint from, QPoint to)
{
    TV64CanvasCall c = snapshot(QStringLiteral("line"));
    c.p1 = from;
    c.p2 = to;
    Calls.append(c);
}

// needsTextCell stays true for this class, so the cell always has its measured width, even in
// transparent mode.
void TV64RecordingCanvas::drawText(QPoint topLeft, const QString &text, QSize cell)
{
    TV64CanvasCall c = snapshot(QStringLiteral("text"));
    c.p1 = topLeft;
    c.p2 = topLeft + QPoint(cell.width(), cell.height());
    c.size = cell;
    c.text = text;
    Calls.append(c);
}

void TV64RecordingCanvas::drawVerticalText(QPoint topLeft, const QString &text, QSize cell)
{
    TV64CanvasCall c = snapshot(QStringLiteral("vtext"));
    c.p1 = topLeft;
    c.p2 = topLeft + QPoint(cell.width(), cell.height());
    c.size = cell;
    c.text = text;
    Calls.append(c);
}

void TV64RecordingCanvas::drawShape(char kind, const QRect &rect, QSize corner)
{
    TV64CanvasCall c = snapshot(kind == 'R' ? QStringLiteral("rect")
                            : kind == 'O' ? QStringLiteral("roundrect")
                                          : QStringLiteral("ellipse"));
    c.p1 = rect.topLeft();
    // Adding one undoes QRect's inclusive corner, so Rectangle(10, 20, 110, 70) is recorded with
    // p2 (110, 70), unlike the calls the painter canvas keeps.
    c.p2 = rect.bottomRight() + QPoint(1, 1);
    c.size = corner;
    Calls.append(c);
}

void TV64RecordingCanvas::fillRect(const QRect &rect)
{
    TV64CanvasCall c = snapshot(QStringLiteral("fill"));
    c.p1 = rect.topLeft();
    c.p2 = rect.bottomRight() + QPoint(1, 1);
    Calls.append(c);
}

void TV64RecordingCanvas::drawImage(const QRect &rect, const QImage &image)
{
    TV64CanvasCall c = snapshot(QStringLiteral("image"));
    c.p1 = rect.topLeft();
    c.p2 = rect.bottomRight() + QPoint(1, 1);
    // This is the image's own pixel size; the target's size follows from p1 and p2.
    c.size = image.size();
    c.image = image;
    Calls.append(c);
}
