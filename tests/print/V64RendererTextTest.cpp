// The renderer's text commands on the recording canvas (254 dpi, one logical
// unit 0.1 mm): alignment, continuation, tabs, backgrounds, spread, vertical,
// condensed, memo and circled texts.
#include "V64RendererTestSupport.h"

#include "print/PrintHelpers.h"

namespace {

// Each test feeds command lines through render() onto a recording canvas and checks the calls the
// canvas collected, without touching a printer. texts() is the short way: it renders one page,
// insists that the error log stayed empty and hands back only the "text" calls, in drawing order.
// Tests that also need rectangles, ellipses or "vtext" calls keep their own canvas. width()
// repeats the renderer's font set-up so that expected positions come from the same measuring code
// and not from fixed numbers.
class RendererText : public RendererTest {
protected:
    QList<TV64CanvasCall> texts(const QStringList &lines)
    {
        TV64RecordingCanvas c;
        render(lines, c);
        // SetUp deletes the log after the printer layer's start-up line, so a line found here was
        // logged later, normally by this page.
        EXPECT_TRUE(logLines().isEmpty()) << logLines().join(u'|').toStdString();
        return c.Of(QStringLiteral("text"));
    }
    // The width of a text as the canvas measures it in a command's font.
    static int width(const QString &text, int sizePt = 10, int stretch = 100)
    {
        TV64RecordingCanvas c;
        // Points become 254 dpi units in integer arithmetic, with half the divisor added to round:
        // 10 points give (2540 + 36) / 72 = 35, and the negative sign asks for character height.
        // The literal 35 in the tests below is this value.
        c.Font.height = -((sizePt * 254 + 36) / 72);
        c.Font.stretch = stretch;
        return c.TextWidth(text);
    }
};

TEST_F(RendererText, AlignmentAndCharacterPosition)
{
    const auto t = texts({QStringLiteral("TEXT;1000;500;合計金額;;10;;黒;OFF;RIGHT;0;0;"),
                          QStringLiteral("TEXT;1000;600;合計金額;;10;;黒;OFF;CENTER;0;0;"),
                          QStringLiteral("TEXT;1000;700;合計;;10;;黒;OFF;LEFT;0;1;")});
    ASSERT_EQ(t.size(), 3);
    EXPECT_EQ(t[0].p2.x(), 1000); // ends at x
    EXPECT_EQ(t[0].p1.y(), 500);
    // The measured width is halved as a real number before rounding; an integer division would
    // drop the half unit of an odd width.
    EXPECT_EQ(t[1].p1.x(), 1000 - V64Round(width(QStringLiteral("合計金額")) / 2.0));
    // The first character's cell is centred on (x, y).
    const int w1 = width(QStringLiteral("合"));
    EXPECT_EQ(t[2].p1.x(), 1000 - V64Round(w1 * 0.5));
    // For 10 points this is 35 * 0.5 - 0.55 = 16.95, rounded to 17, so the text's top lies at 683.
    EXPECT_EQ(t[2].p1.y(), 700 - V64Round(35 * 0.5 - 0.55));
}

TEST_F(RendererText, ZeroPositionsContinueAfterThePreviousText)
{
    // A zero coordinate means "go on from the previous text", separately for x and y: x takes the
    // previous text's right end, y its top. The fourth line therefore gets y 900 from the third
    // and not 400 from the first, and the order of the lines matters.
    const auto t = texts({QStringLiteral("TEXT;300;400;前半;"), QStringLiteral("TEXT;0;0;後半;"),
                          QStringLiteral("TEXT;0;900;次;"), QStringLiteral("TEXT;50;0;同じ行;")});
    ASSERT_EQ(t.size(), 4);
    EXPECT_EQ(t[1].p1, QPoint(t[0].p2.x(), 400));
    EXPECT_EQ(t[2].p1, QPoint(t[1].p2.x(), 900));
    EXPECT_EQ(t[3].p1, QPoint(50, 900));
}

TEST_F(RendererText, TabsBreakLinesAndBackgroundsFill)
{
    // The first text gives two calls and the second only one, because the empty piece before its
    // leading tab draws nothing but still moves the next piece down one text height.
    const auto t = texts({QStringLiteral("TEXT;100;100;上\t下;;10;;黒;ON;;0;0;"),
                          QStringLiteral("TEXT;100;500;\t二行目;;10;;黒;黒;;0;0;")});
    ASSERT_EQ(t.size(), 3);
    const int h = t[0].size.height();
    EXPECT_EQ(t[0].text, QStringLiteral("上"));
    EXPECT_EQ(t[1].text, QStringLiteral("下"));
    EXPECT_EQ(t[1].p1, QPoint(100, 100 + h));
    EXPECT_TRUE(t[0].bkOpaque);
    EXPECT_EQ(t[0].bkColor, 0xFFFFFF);
    // A leading tab leaves the first line empty; black is no background.
    EXPECT_EQ(t[2].text, QStringLiteral("二行目"));
    EXPECT_EQ(t[2].p1.y(), 500 + h);
    EXPECT_FALSE(t[2].bkOpaque);
}

TEST_F(RendererText, StyleColourAndSizeRatio)
{
    // The ratio belongs to the shared render state, which the fixture resets before and after each
    // test, so it has to be set before rendering and does not leak out.
    V64Render().WorkVRatio = 707;
    const auto t = texts({QStringLiteral("TEXT;100;100;赤字;ＭＳ ゴシック;10;bu;赤;OFF;;0;0;"),
                          QStringLiteral("TEXT;100;200;前の大きさ;;0;;;OFF;;0;0;")});
    ASSERT_EQ(t.size(), 2);
    // The style is a sum of bits: bold counts 1 and underline 4, so "bu" gives 5, and lower-case
    // letters are accepted.
    EXPECT_EQ(t[0].font.style, 5);
    // Colours hold red in the lowest byte, so pure red is 0x0000FF.
    EXPECT_EQ(t[0].font.color, 0x0000FF);
    // The ratio is applied before the division by 72, which then truncates: 2540 * 0.707 =
    // 1795.78, rounded to 1796, and 1796 / 72 gives 24.
    EXPECT_EQ(t[0].font.height, -(V64Round(10 * 254 * 707 * 0.001) / 72));
    EXPECT_EQ(t[1].font.height, t[0].font.height); // size 0 keeps the height
    EXPECT_EQ(t[1].font.style, 0);
    EXPECT_EQ(t[1].font.name, QStringLiteral("ＭＳ 明朝"));
}

TEST_F(RendererText, DoubleUnderlineDrawsBlanksBelowFirst)
{
    // The second underline comes from a run of underlined blanks drawn 4 units lower, before the
    // text itself. The run is as long as the text in half-width columns: A and B take one each and
    // あ two, hence four blanks.
    const auto t = texts({QStringLiteral("TEXT;100;100;ABあ;;10;DU;黒;OFF;;0;0;")});
    ASSERT_EQ(t.size(), 2);
    EXPECT_EQ(t[0].text, QStringLiteral("    "));
    EXPECT_EQ(t[0].p1, QPoint(100, 104));
    EXPECT_EQ(t[0].font.style, 4);
    EXPECT_EQ(t[1].text, QStringLiteral("ABあ"));
}

TEST_F(RendererText, SpreadTextEndsAtTheWidth)
{
    // Each character is its own call. The last one has to end at x + width = 100 + 300 = 400; one
    // unit of slack allows for rounding the positions.
    const auto t = texts({QStringLiteral("UTEXT;100;100;ABC;;10;;黒;OFF;;300;0;"),
                          QStringLiteral("UTEXT;100;200;A;;10;;黒;OFF;;300;0;")});
    ASSERT_EQ(t.size(), 4);
    EXPECT_EQ(t[0].text, QStringLiteral("A"));
    EXPECT_EQ(t[0].p1.x(), 100);
    EXPECT_EQ(t[2].text, QStringLiteral("C"));
    EXPECT_NEAR(t[2].p2.x(), 400, 1);
    EXPECT_EQ(t[3].text, QStringLiteral("A")); // one character: unspread
    EXPECT_EQ(t[3].p1.x(), 100);
}

TEST_F(RendererText, VerticalTextGoesDownWithTheLongVowelTurned)
{
    // The canvas is kept here because the turned long vowel mark is recorded as "vtext". Of the
    // six characters five remain as "text": three from the first word and two from the second.
    TV64RecordingCanvas c;
    render({QStringLiteral("VTEXT;100;100;テスト;;10;;黒;OFF;;300;0;"),
            QStringLiteral("VTEXT;500;100;ソース;;10;;黒;OFF;;300;0;")},
           c);
    const auto t = c.Of(QStringLiteral("text"));
    ASSERT_EQ(t.size(), 5);
    const int h1 = t[0].size.height();
    // The last character has to end at the full height, so its own height is taken off first and
    // the rest is shared by the two steps between three characters.
    const int pitch = V64Round((300 - h1) / 2.0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(t[i].p1, QPoint(100, 100 + i * pitch)) << i;
        EXPECT_EQ(t[i].text, QString(QStringLiteral("テスト").at(i)));
    }
    const auto v = c.Of(QStringLiteral("vtext"));
    ASSERT_EQ(v.size(), 1);
    EXPECT_EQ(v[0].text, QStringLiteral("ー"));
    EXPECT_EQ(v[0].p1, QPoint(500, 100 + pitch));
    // At 9 points this is 9 * 254 / 72 = 31.75, rounded to 32, against 35 for the upright
    // characters.
    EXPECT_EQ(v[0].font.height, -V64Round(9 * 254 / 72.0)); // one point smaller
}

TEST_F(RendererText, CondensedTextIsNarrowedAcrossItsWidth)
{
    const QString text = QStringLiteral("株式会社見本データ");
    // C asks for condensing and adds no style bit, so BC leaves style 1. The text is wider than
    // the 200 units allowed, so it is narrowed and drawn one character per call.
    const auto t = texts({QStringLiteral("TEXT;100;100;%1;;10;BC;黒;OFF;;200;0;").arg(text)});
    ASSERT_EQ(t.size(), text.size());
    EXPECT_GT(width(text), 200);
    EXPECT_EQ(t[0].p1.x(), 100);
    EXPECT_LT(t[0].font.stretch, 100);
    EXPECT_EQ(t[0].font.style, 1);
    // The right edge should fall near 100 + 200 = 300; the window from 290 to 302 leaves room for
    // rounding in the narrowed font and the positions.
    EXPECT_LE(t.last().p2.x(), 302);
    EXPECT_GE(t.last().p2.x(), 290);
    // A text that fits is drawn whole.
    const auto fits = texts({QStringLiteral("TEXT;100;100;AB;;10;C;黒;OFF;;2000;0;")});
    ASSERT_EQ(fits.size(), 1);
    EXPECT_EQ(fits[0].font.stretch, 100);
}

TEST_F(RendererText, MemoFramesWrapsAndDropsLinesBelowItsBox)
{
    TV64RecordingCanvas c;
    const QString text = QStringLiteral("一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十");
    render({QStringLiteral("MEMO;100;100;300;250;%1;2;;10;;青;").arg(text),
            QStringLiteral("MEMO;100;500;300;900;短い;-1;;10;;;")},
           c);
    const auto rects = c.Of(QStringLiteral("rect"));
    ASSERT_EQ(rects.size(), 1); // pen -1: no frame
    // The frame lies 5 units outside the box given in the command on all four sides, while the
    // text keeps to the box itself.
    EXPECT_EQ(rects[0].p1, QPoint(95, 95));
    EXPECT_EQ(rects[0].p2, QPoint(305, 255));
    EXPECT_EQ(rects[0].pen.width, 2);
    const auto t = c.Of(QStringLiteral("text"));
    ASSERT_GE(t.size(), 2);
    const int h = t[0].size.height();
    int firstBox = 0;
    for (const auto &x : t)
        if (x.p1.y() < 500) {
            ++firstBox;
            EXPECT_LT(x.p1.y(), 250 - h);
            EXPECT_LE(x.p2.x(), 300);
            EXPECT_FALSE(x.bkOpaque);
        }
    // With a text height of 35, for example, the limit is 250 - 35 = 215: tops at 100, 135, 170
    // and 205 count and 240 does not, which gives four lines.
    int fitting = 0; // lines whose top lies above the box's bottom less a line
    while (100 + fitting * h < 250 - h)
        ++fitting;
    EXPECT_EQ(firstBox, fitting);
    EXPECT_GT(fitting, 0);
    EXPECT_LT(fitting, 6); // the text wraps into six lines of five
    EXPECT_EQ(t.last().text, QStringLiteral("短い"));
    EXPECT_EQ(t.last().p1, QPoint(100, 500));
}

TEST_F(RendererText, CircledCharactersAndBoldCircles)
{
    TV64RecordingCanvas c;
    render({QStringLiteral("MARUMOJI;500;500;100;済;;10;;黒;"), QStringLiteral("MARUMOJI;800;500;100;済;;10;B;黒;"),
            QStringLiteral("MARUMOJI2;1000;500;60;印;;10;;赤;")},
           c);
    const auto e = c.Of(QStringLiteral("ellipse"));
    ASSERT_EQ(e.size(), 3);
    // MARUMOJI takes the circle's centre and diameter, so 500 and 100 give 450 to 550. MARUMOJI2
    // below takes the text's top left corner instead.
    EXPECT_EQ(e[0].p1, QPoint(450, 450));
    EXPECT_EQ(e[0].p2, QPoint(550, 550));
    EXPECT_EQ(e[0].pen.width, 1);
    EXPECT_EQ(e[1].pen.width, 2);
    EXPECT_EQ(e[0].brush.style, 1);
    const auto t = c.Of(QStringLiteral("text"));
    ASSERT_EQ(t.size(), 3);
    EXPECT_EQ(t[0].p1.x(), 500 - V64Round(t[0].size.width() / 2.0));
    EXPECT_EQ(t[0].p1.y(), 500 - V64Round(35 * 0.5));
    // The second form's circle starts slightly up and left of the text: 35 * 0.05 = 1.75, rounded
    // to 2, so it runs from (998, 498) to (1058, 558).
    const int s = V64Round(35 * 0.05);
    EXPECT_EQ(t[2].p1, QPoint(1000, 500));
    EXPECT_EQ(e[2].p1, QPoint(1000 - s, 500 - s));
    EXPECT_EQ(e[2].p2, QPoint(1000 + 60 - s, 500 + 60 - s));
    EXPECT_EQ(e[2].pen.color, 0x0000FF);
}

} // namespace
