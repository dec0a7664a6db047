// The renderer's canvas: state kept in logical units, the QPainter drawing
// at the device scale, and the AND copy mode.
#include "PrintTestSupport.h"

#include "print/V64Canvas.h"

#include <QPainter>

#include <optional>
#include <vector>

namespace {

QImage whitePage(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}

bool dark(const QImage &img, int x, int y) { return qGray(img.pixel(x, y)) < 100; }

TEST(V64Canvas, ColourNumbersAreBlueGreenRed)
{
    EXPECT_EQ(V64Color(0x0000FF), QColor(255, 0, 0));
    EXPECT_EQ(V64Color(0xFF0000), QColor(0, 0, 255));
    EXPECT_EQ(V64Color(0x4C4C4C), QColor(0x4C, 0x4C, 0x4C));
}

TEST(V64Canvas, TextMovesTheCurrentPointToItsRightEndAndLinesFromIt)
{
    printTestApp();
    TV64RecordingCanvas c;
    c.Font.height = -40;
    c.TextOut(100, 200, QStringLiteral("ABC"));
    const int w = c.TextWidth(QStringLiteral("ABC"));
    ASSERT_GT(w, 0);
    EXPECT_EQ(c.PenPos(), QPoint(100 + w, 200));
    c.LineTo(500, 600);
    ASSERT_EQ(c.Of(QStringLiteral("line")).size(), 1);
    EXPECT_EQ(c.Of(QStringLiteral("line"))[0].p1, QPoint(100 + w, 200));
    EXPECT_EQ(c.PenPos(), QPoint(500, 600));
    // A wider font measures wider; a condensed one narrower.
    c.Font.stretch = 50;
    EXPECT_LT(c.TextWidth(QStringLiteral("ABC")), w);
}

// On a painter the current point after a text is its right end whether the
// cell is filled or not (a transparent text is measured only when asked),
// in the font the text was drawn in; a line then starts there, and a move or
// a line replaces it.
TEST(V64Canvas, PainterTextMovesTheCurrentPointInEitherMode)
{
    printTestApp();
    for (bool opaque : {true, false}) {
        SCOPED_TRACE(opaque ? "opaque" : "transparent");
        QImage img = whitePage(400, 200);
        QPainter p(&img);
        TV64PainterCanvas c(p, false);
        c.BkOpaque = opaque;
        c.Font.height = -40;
        const int w = c.TextWidth(QStringLiteral("ABC"));
        ASSERT_GT(w, 0);
        c.TextOut(10, 20, QStringLiteral("ABC"));
        c.Font.height = -10; // later font changes do not move the point
        EXPECT_EQ(c.PenPos(), QPoint(10 + w, 20));
        c.Pen.width = 2;
        c.LineTo(10 + w, 190);
        EXPECT_EQ(c.PenPos(), QPoint(10 + w, 190));
        c.TextOut(0, 100, QStringLiteral("A"));
        c.MoveTo(5, 6);
        EXPECT_EQ(c.PenPos(), QPoint(5, 6));
        p.end();
        // The line went straight down from the text's right end.
        EXPECT_TRUE(dark(img, 10 + w, 150));
        EXPECT_TRUE(dark(img, 10 + w, 100));
    }
}

TEST(V64Canvas, PainterScalesLogicalUnitsByViewExtent)
{
    printTestApp();
    QImage img = whitePage(400, 400);
    {
        QPainter p(&img);
        TV64PainterCanvas c(p, false);
        c.SetMapping(20); // one logical unit is two pixels
        c.Pen.width = 2;
        c.MoveTo(10, 50);
        c.LineTo(150, 50);
    }
    EXPECT_TRUE(dark(img, 200, 100));
    EXPECT_TRUE(dark(img, 40, 100));
    EXPECT_FALSE(dark(img, 200, 50));
    EXPECT_FALSE(dark(img, 320, 100));
}

TEST(V64Canvas, OpaqueTextFillsItsCellAndTransparentDoesNot)
{
    printTestApp();
    for (bool opaque : {true, false}) {
        QImage img = QImage(300, 100, QImage::Format_RGB32);
        img.fill(QColor(0, 0, 255));
        {
            QPainter p(&img);
            TV64PainterCanvas c(p, false);
            c.Font.height = -40;
            c.BkOpaque = opaque;
            c.BkColor = 0xFFFFFF;
            c.TextOut(10, 10, QStringLiteral("ー"));
        }
        // A point of the cell that no glyph ink covers: the cell's top-left corner.
        EXPECT_EQ(img.pixelColor(11, 11) == QColor(Qt::white), opaque) << opaque;
    }
}

TEST(V64Canvas, AndCopyModeKeepsWhatIsBeneathDark)
{
    printTestApp();
    QImage img = whitePage(200, 100);
    {
        QPainter p(&img);
        TV64PainterCanvas c(p, false);
        c.Brush.color = 0;
        c.FillRect(QRect(0, 0, 50, 100)); // black strip at the left
        QImage yellow(10, 10, QImage::Format_RGB32);
        yellow.fill(QColor(255, 255, 0));
        c.CopyMode = V64CopyModeAnd;
        c.StretchDraw(QRect(0, 0, 200, 100), yellow);
    }
    EXPECT_EQ(img.pixelColor(20, 50), QColor(0, 0, 0));
    EXPECT_EQ(img.pixelColor(150, 50), QColor(255, 255, 0));
}

TEST(V64Canvas, RecordingKeepsTheStateOfEachCall)
{
    printTestApp();
    TV64RecordingCanvas c(true);
    EXPECT_TRUE(c.IsPrinter());
    c.Pen = {0x0000FF, 3, 1, true};
    c.Brush = {0x00FF00, 2};
    c.Rectangle(10, 20, 110, 220);
    c.RoundRect(0, 0, 10, 10, 4, 6);
    c.Ellipse(1, 2, 3, 4);
    ASSERT_EQ(c.Calls.size(), 3);
    EXPECT_EQ(c.Calls[0].op, QStringLiteral("rect"));
    EXPECT_EQ(c.Calls[0].p1, QPoint(10, 20));
    EXPECT_EQ(c.Calls[0].p2, QPoint(110, 220));
    EXPECT_EQ(c.Calls[0].pen, (TV64Pen{0x0000FF, 3, 1, true}));
    EXPECT_EQ(c.Calls[0].brush, (TV64Brush{0x00FF00, 2}));
    EXPECT_EQ(c.Calls[1].size, QSize(4, 6));
    EXPECT_EQ(c.Calls[2].op, QStringLiteral("ellipse"));
}

} // namespace

namespace {

struct FontStep {
    int height;
    int style;
    qint32 color;
    bool vertical;
    QPoint at;
    QString text;
};

void drawStep(TV64PainterCanvas &c, const FontStep &s)
{
    c.Font.height = s.height;
    c.Font.style = s.style;
    c.Font.color = s.color;
    if (s.vertical)
        c.VerticalTextOut(s.at.x(), s.at.y(), s.text);
    else
        c.TextOut(s.at.x(), s.at.y(), s.text);
}

} // namespace

// Fonts are made once and a painter is given a font only when it changes:
// texts that switch between fonts, with a vertical text (drawn within its
// own painter state) and a colour-only change between them, and the sheets
// of a job sharing one font cache, draw exactly what each text drawn alone
// on a fresh canvas draws.
TEST(V64Canvas, FontsKeptAcrossTextsAndSheetsDrawAsFreshOnes)
{
    printTestApp();
    const std::vector<FontStep> steps = {
        {-30, 0, 0x000000, false, {10, 10}, QStringLiteral("ABC 壱")},
        {-16, 1, 0x000000, false, {10, 60}, QStringLiteral("太字 bold")},
        {-30, 0, 0x0000FF, true, {300, 10}, QStringLiteral("ー")},
        {-30, 0, 0x000000, false, {10, 100}, QStringLiteral("ABC 壱")},
        {-16, 1, 0x00FF00, false, {10, 150}, QStringLiteral("緑 green")},
        {-30, 2, 0x000000, false, {10, 180}, QStringLiteral("italic 斜")},
    };
    QImage fresh = whitePage(400, 240);
    {
        QPainter p(&fresh);
        for (const FontStep &s : steps) {
            TV64PainterCanvas c(p, false);
            drawStep(c, s);
        }
    }
    TV64FontCache shared;
    for (int sheets : {1, 2}) {
        SCOPED_TRACE(sheets == 1 ? "one canvas" : "two sheets sharing fonts");
        QImage kept = whitePage(400, 240);
        QPainter p(&kept);
        std::optional<TV64PainterCanvas> c;
        for (size_t i = 0; i < steps.size(); ++i) {
            // Two sheets: a new canvas (as on a new page) halfway, fonts from the cache.
            if (!c || (sheets == 2 && i == steps.size() / 2)) {
                c.emplace(p, false);
                if (sheets == 2)
                    c->UseFontCache(&shared);
            }
            drawStep(*c, steps[i]);
        }
        c.reset();
        p.end();
        EXPECT_EQ(kept, fresh);
    }
}

// A text after a line keeps the line's pen when the pen's colour is the
// text's: texts (plain, underlined, struck out) drawn after lines of every
// pen look as they do drawn with a pen of their own, at a scale where a
// device-pixel pen differs from a scaled one.
TEST(V64Canvas, TextsAfterLinesDrawAsWithAPenOfTheirOwn)
{
    printTestApp();
    const std::vector<TV64Pen> pens = {
        {0x000000, 6, 2, false}, {0x000000, 0, 1, false}, {0x000000, 4, 5, false},
        {0x0000FF, 3, 0, true},  {0x000000, 1, 0, false},
    };
    const int styles[] = {0, 4, 8, 1 | 4};
    // ownPen: each text finds no pen on the painter and sets its own.
    const auto draw = [&](bool ownPen) {
        QImage img = whitePage(700, 820);
        QPainter p(&img);
        TV64PainterCanvas c(p, false);
        c.SetMapping(15);
        c.BkOpaque = false;
        int y = 10;
        for (const TV64Pen &pen : pens) {
            for (int style : styles) {
                c.Pen = pen;
                c.MoveTo(10, y);
                c.LineTo(380, y);
                if (ownPen)
                    p.setPen(Qt::NoPen);
                c.Font.height = -16;
                c.Font.style = style;
                c.TextOut(20, y + 4, QStringLiteral("下線 Text"));
                y += 26;
            }
        }
        p.end();
        return img;
    };
    const QImage own = draw(true);
    int inked = 0;
    for (int y = 0; y < own.height(); ++y)
        for (int x = 0; x < own.width(); ++x)
            inked += dark(own, x, y) ? 1 : 0;
    EXPECT_GT(inked, 2000);
    EXPECT_EQ(draw(false), own);
}
