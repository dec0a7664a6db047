#pragma once
// The drawing surface of the page renderer, in the terms the print files were
// made for: a pen, a brush, a font, a background mode, a copy mode and a
// current point, on a canvas whose logical units are scaled to the device.
// TV64PainterCanvas draws through a QPainter (widget, QImage, printer, PDF);
// TV64RecordingCanvas keeps each call for tests.
#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <QTransform>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

class QPainter;

// A colour number $BBGGRR as a QColor.
QColor V64Color(qint32 bgr);

inline constexpr int V64CopyModeCopy = 0xCC0020;
inline constexpr int V64CopyModeAnd = 0x8800C6;

struct TV64Pen {
    qint32 color = 0;
    int width = 1;     // logical units; 0 is one device pixel
    int style = 0;     // 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot, 5 none, 6 inside frame
    bool geometric = false; // flat caps and mitre joins
    bool operator==(const TV64Pen &) const = default;
};

struct TV64Brush {
    qint32 color = 0xFFFFFF;
    int style = 0; // 0 solid, 1 clear, 2 horizontal, 3 vertical, 4 forward diagonal, 5 backward diagonal,
                   // 6 cross, 7 diagonal cross
    bool operator==(const TV64Brush &) const = default;
};

struct TV64Font {
    QString name = QStringLiteral("ＭＳ 明朝"); // face name as the file gives it
    int height = -13;  // logical units; negative: character height
    int style = 0;     // bold 1, italic 2, underline 4, strike-out 8
    int stretch = 100; // per cent of the normal width
    qint32 color = 0;
    // Character set of the face (128 Shift-JIS, 2 symbol, 238 East European,
    // 255 OEM, 0 default): with 128 Japanese glyph forms are preferred for
    // characters the face lacks.
    int charset = 0;
    bool operator==(const TV64Font &) const = default;
};

// Fonts as Qt draws them, with their metrics, by the face, size and style of
// a TV64Font (its colour aside). Making a font and finding its glyph engine
// cost more than drawing most texts, and the sheets of one job use the same
// few: a printing device keeps one cache for all its sheets.
class TV64FontCache {
public:
    struct Entry {
        Entry(const TV64Font &k, const QFont &f) : key(k), font(f), metrics(f) {}
        TV64Font key;
        QFont font;
        QFontMetrics metrics;
    };
    std::shared_ptr<const Entry> find(const TV64Font &font);

private:
    std::vector<std::shared_ptr<const Entry>> m_entries;
};

// One drawing call with the state it was drawn in.
struct TV64CanvasCall {
    QString op; // "line", "text", "vtext", "rect", "roundrect", "ellipse", "fill", "image", "devimage"
    QPoint p1;
    QPoint p2;
    QSize size; // text cell, round-rect corner, image size
    QString text;
    TV64Pen pen;
    TV64Brush brush;
    TV64Font font;
    bool bkOpaque = true;
    qint32 bkColor = 0;
    int copyMode = 0;
    int viewExtent = 10;
    QImage image; // "image" and "devimage" only
};

// A device image that cannot be made (too large for memory); bytes is its size.
class EV64ImageMemory : public std::runtime_error {
public:
    EV64ImageMemory(qint64 bytes) : std::runtime_error("image memory"), Bytes(bytes) {}
    qint64 Bytes;
};
// Largest device image the canvas composes, in bytes.
inline constexpr qint64 V64MaxDeviceImageBytes = qint64(400) * 1024 * 1024;

class TV64Canvas {
public:
    virtual ~TV64Canvas() = default;

    // The printer's canvas (the renderer draws some things differently there).
    virtual bool IsPrinter() const { return false; }

    // Ten logical units are viewExtent device units.
    void SetMapping(int viewExtent);
    int ViewExtent() const { return m_viewExtent; }

    TV64Pen Pen;
    TV64Brush Brush;
    TV64Font Font;
    bool BkOpaque = true;
    qint32 BkColor = 0xFFFFFF;
    int CopyMode = V64CopyModeCopy;

    QPoint PenPos() const;
    void MoveTo(int x, int y)
    {
        m_pos = QPoint(x, y);
        m_pendingText.reset();
    }
    // A line from the current point; the end becomes the current point.
    void LineTo(int x, int y);
    // The text's cell with its top-left at (x, y); the current point moves to
    // the cell's right end.
    void TextOut(int x, int y, const QString &text);
    // The text turned a quarter to the right within its cell (a long-vowel
    // mark in vertical writing); the current point stays.
    void VerticalTextOut(int x, int y, const QString &text);
    // The size of the text's cell in the current font, in logical units.
    QSize TextExtent(const QString &text) const;
    int TextWidth(const QString &text) const { return TextExtent(text).width(); }
    int TextHeight(const QString &text) const { return TextExtent(text).height(); }
    // Outlined with the pen, filled with the brush.
    void Rectangle(int x1, int y1, int x2, int y2);
    void RoundRect(int x1, int y1, int x2, int y2, int cw, int ch);
    void Ellipse(int x1, int y1, int x2, int y2);
    // Filled with the brush, no outline.
    void FillRect(const QRect &rect);
    // The image stretched into the rectangle, copied or ANDed by the copy mode.
    void StretchDraw(const QRect &rect, const QImage &image);

    // The painter beneath, for painting done by others (charts); may be null.
    virtual QPainter *Painter() { return nullptr; }

    // The font as Qt draws it (installed family, pixel size, style, stretch).
    QFont QtFont() const;
    // Fonts come from cache (which outlives the canvas) instead of the
    // canvas's own.
    void UseFontCache(TV64FontCache *cache) { m_fonts = cache ? cache : &m_ownFonts; }

protected:
    virtual void mappingChanged() {}
    // Whether drawText needs the cell of a text in the current state (to fill
    // it or to record it); without, TextOut measures the text only when the
    // current point is asked for.
    virtual bool needsTextCell() const { return true; }
    virtual void drawLine(QPoint from, QPoint to) = 0;
    virtual void drawText(QPoint topLeft, const QString &text, QSize cell) = 0;
    virtual void drawVerticalText(QPoint topLeft, const QString &text, QSize cell) = 0;
    virtual void drawShape(char kind, const QRect &rect, QSize corner) = 0; // 'R' rect, 'O' round, 'E' ellipse
    virtual void fillRect(const QRect &rect) = 0;
    virtual void drawImage(const QRect &rect, const QImage &image) = 0;

protected:
    using FontEntry = std::shared_ptr<const TV64FontCache::Entry>;
    // The cache entry of the current font.
    const FontEntry &fontEntry() const;
    // The metrics of the current font, in logical units.
    const QFontMetrics &metrics() const;
    // A call of op with the current state.
    TV64CanvasCall snapshot(const QString &op) const;

private:
    int m_viewExtent = 10;
    QPoint m_pos;
    // The text drawn last at m_pos whose width is not measured yet, and its font.
    std::optional<QString> m_pendingText;
    FontEntry m_pendingFont;
    TV64FontCache m_ownFonts;
    TV64FontCache *m_fonts = &m_ownFonts;
    mutable FontEntry m_font;
    // The text measured last, its font and its width: an aligned text is
    // measured to place it and again for its cell.
    mutable QString m_measuredText;
    mutable FontEntry m_measuredFont;
    mutable int m_measuredWidth = 0;
};

class TV64PainterCanvas : public TV64Canvas {
public:
    // painter is active on its device; its transform at construction is the
    // base the mapping scales from. printer marks a printer or PDF device: no
    // raster operations there, so the canvas keeps the page's calls and an
    // AND composes the affected rectangle in an image at device resolution
    // from what was drawn beneath it. One canvas draws one sheet.
    TV64PainterCanvas(QPainter &painter, bool printer);
    bool IsPrinter() const override { return m_printer; }
    QPainter *Painter() override { return &m_painter; }

protected:
    void mappingChanged() override;
    // The cell is filled in opaque mode only (and kept for that).
    bool needsTextCell() const override { return BkOpaque; }
    void drawLine(QPoint from, QPoint to) override;
    void drawText(QPoint topLeft, const QString &text, QSize cell) override;
    void drawVerticalText(QPoint topLeft, const QString &text, QSize cell) override;
    void drawShape(char kind, const QRect &rect, QSize corner) override;
    void fillRect(const QRect &rect) override;
    void drawImage(const QRect &rect, const QImage &image) override;

private:
    void applyPen();
    void applyBrush();
    void keep(TV64CanvasCall call);
    // Draws the kept calls onto a raster canvas whose base maps this canvas's base space.
    void replay(TV64PainterCanvas &raster) const;
    void composeAnd(const QRect &rect, const QImage &image);
    QPainter &m_painter;
    bool m_printer;
    QTransform m_base;
    std::vector<TV64CanvasCall> m_kept;
    // The font last set on the painter by a text outside save and restore.
    FontEntry m_painterFont;
};

class TV64RecordingCanvas : public TV64Canvas {
public:
    explicit TV64RecordingCanvas(bool printer = false) : m_printer(printer) {}
    bool IsPrinter() const override { return m_printer; }
    QList<TV64CanvasCall> Calls;
    // The calls of one kind.
    QList<TV64CanvasCall> Of(const QString &op) const;

protected:
    void drawLine(QPoint from, QPoint to) override;
    void drawText(QPoint topLeft, const QString &text, QSize cell) override;
    void drawVerticalText(QPoint topLeft, const QString &text, QSize cell) override;
    void drawShape(char kind, const QRect &rect, QSize corner) override;
    void fillRect(const QRect &rect) override;
    void drawImage(const QRect &rect, const QImage &image) override;

private:
    bool m_printer;
};
