// The renderer's line, box, image and chart commands on the recording canvas
// and, where the look matters, on an image at 254 dpi.
#include "V64RendererTestSupport.h"

#include "print/PrintFonts.h"
#include "print/Vellum64.h"

#include <QPainter>

namespace {

// Sends command lines through the renderer and checks the recorded calls for position, pen, brush
// and order; where overlap or overall look counts, the same commands are painted on a QImage and
// its pixels are read. One test writes its job with TVellum64 and draws it back, which ties the
// writer's format to the renderer's parser. The error log lasts for a whole test, so its line
// counts cover every page rendered up to that point.
class RendererLines : public RendererTest {};

TEST_F(RendererLines, PensOfLinesAndBoxes)
{
    TV64RecordingCanvas c;
    // Empty fields fall back to defaults: no colour gives black and no width gives 1. An ELINE
    // width counts tenths, so 5 is 0.5 before rounding.
    render({QStringLiteral("LINE;100;100;900;100;3;1;赤;"), QStringLiteral("LINE;100;200;900;200;3;0;;"),
            QStringLiteral("ELINE;100;300;900;300;5;0;;"), QStringLiteral("LINE;100;400;900;400;;;;"),
            QStringLiteral("BOX;100;500;900;800;2;2;青;黄;6;")},
           c);
    const auto l = c.Of(QStringLiteral("line"));
    ASSERT_EQ(l.size(), 4);
    EXPECT_EQ(l[0].pen, (TV64Pen{0x0000FF, 3, 1, true})); // wide and dashed: geometric
    // Width alone does not make a pen geometric: this one is as wide as the first, but solid.
    EXPECT_EQ(l[1].pen, (TV64Pen{0, 3, 0, false}));
    EXPECT_EQ(l[2].pen.width, 0); // round(0.5)
    EXPECT_EQ(l[3].pen.width, 1);
    EXPECT_FALSE(l[0].bkOpaque);
    EXPECT_EQ(l[0].p1, QPoint(100, 100));
    EXPECT_EQ(l[0].p2, QPoint(900, 100));
    const auto b = c.Of(QStringLiteral("rect"));
    ASSERT_EQ(b.size(), 1);
    EXPECT_EQ(b[0].pen, (TV64Pen{0xFF0000, 2, 2, true}));
    EXPECT_EQ(b[0].brush, (TV64Brush{0x00FFFF, 6}));
    // A box is drawn with an opaque white background, whereas the lines above are transparent.
    EXPECT_TRUE(b[0].bkOpaque);
    EXPECT_EQ(b[0].bkColor, 0xFFFFFF);
    EXPECT_EQ(b[0].p2, QPoint(900, 800));
    // The geometric pen lasts for its command only.
    TV64RecordingCanvas after;
    render({QStringLiteral("LINE;1;1;2;2;3;1;;"), QStringLiteral("LINEB;5;5;")}, after);
    EXPECT_FALSE(after.Of(QStringLiteral("line")).last().pen.geometric);
}

TEST_F(RendererLines, BasePointPlacesLaterCommands)
{
    TV64RecordingCanvas c;
    // The base point stays at 100;100 while the LINEBs are drawn: 50;0 ends at 150;100 and 50;50
    // at 150;150, not at 200;150 as it would if the base moved along. BP also supplies their pen,
    // and TEXT is shifted by the same base.
    render({QStringLiteral("BP;100;100;2;0;緑;"), QStringLiteral("LINEB;50;0;"), QStringLiteral("LINEB;50;50;"),
            QStringLiteral("TEXT;50;50;ここ;")},
           c);
    const auto l = c.Of(QStringLiteral("line"));
    ASSERT_EQ(l.size(), 2);
    EXPECT_EQ(l[0].p1, QPoint(100, 100));
    EXPECT_EQ(l[0].p2, QPoint(150, 100));
    EXPECT_EQ(l[1].p2, QPoint(150, 150));
    EXPECT_EQ(l[0].pen, (TV64Pen{0x008000, 2, 0, false}));
    ASSERT_EQ(c.Of(QStringLiteral("text")).size(), 1);
    EXPECT_EQ(c.Of(QStringLiteral("text"))[0].p1, QPoint(150, 150));
}

TEST_F(RendererLines, SeparatorLinesStepByTheWidthOfThreeDigits)
{
    TV64RecordingCanvas c;
    render({QStringLiteral("SLINE;1000;100;150;3;1;0;黒;ＭＳ 明朝;10;")}, c);
    TV64RecordingCanvas m;
    // 10 points at 254 dpi are 35.3 units, so the reference canvas measures the digits at the
    // height the command uses.
    m.Font.height = -35;
    const int d = m.TextWidth(QStringLiteral("000"));
    const auto l = c.Of(QStringLiteral("line"));
    ASSERT_EQ(l.size(), 3);
    for (int i = 1; i <= 3; ++i) {
        // The separators run leftwards from x 1000, one group of three digits apart, plus one
        // unit. If "000" were 60 wide, they would stand at 939, 879 and 819.
        EXPECT_EQ(l[i - 1].p1, QPoint(1000 - (i * d + 1), 100)) << i;
        EXPECT_EQ(l[i - 1].p2, QPoint(1000 - (i * d + 1), 150)) << i;
        EXPECT_TRUE(l[i - 1].pen.geometric);
    }
}

TEST_F(RendererLines, RoundRectsCirclesAndFills)
{
    V64Def.FORMPRINT = false;
    TV64RecordingCanvas c;
    // The last field of RRECT and CIRCLE is the brush style, while the last field of FRECT is a
    // drawing mode. The lines are rendered as kind FOM, so the form printing switch applies to
    // them.
    render({QStringLiteral("RRECT;100;100;500;300;20;30;1;0;赤;黄;0;"), QStringLiteral("CIRCLE;100;400;300;600;1;0;赤;黄;1;"),
            QStringLiteral("FRECT;10;10;20;20;赤;0;"), QStringLiteral("FRECT;30;30;40;40;赤;7;")},
           c, QStringLiteral("FOM"));
    const auto r = c.Of(QStringLiteral("roundrect"));
    ASSERT_EQ(r.size(), 1);
    // The corner size comes out one unit larger than given in both directions: 20;30 becomes
    // 21;31.
    EXPECT_EQ(r[0].size, QSize(21, 31));
    EXPECT_EQ(r[0].pen.color, 0xE6E6E6);   // with the kind: form printing off
    EXPECT_EQ(r[0].brush.color, 0x00FFFF); // fill without the kind
    const auto e = c.Of(QStringLiteral("ellipse"));
    ASSERT_EQ(e.size(), 1);
    EXPECT_EQ(e[0].brush.style, 1);
    const auto f = c.Of(QStringLiteral("fill"));
    ASSERT_EQ(f.size(), 1); // mode 7 draws nothing
    EXPECT_EQ(f[0].p1, QPoint(10, 10));
    EXPECT_EQ(f[0].p2, QPoint(20, 20));
    EXPECT_EQ(f[0].brush.color, 0xE6E6E6);
}

TEST_F(RendererLines, BackgroundFillsComeFirst)
{
    TV64RecordingCanvas c;
    // The fill stands after the text in the data but has to be recorded before it; painted in file
    // order it would cover the text.
    render({QStringLiteral("TEXT;100;100;上の文字;"), QStringLiteral("FRECT;50;50;900;200;薄網掛;1;")}, c);
    ASSERT_EQ(c.Calls.size(), 2);
    EXPECT_EQ(c.Calls[0].op, QStringLiteral("fill"));
    EXPECT_EQ(c.Calls[1].op, QStringLiteral("text"));
}

TEST_F(RendererLines, ImagesByExtensionAndTheAndMode)
{
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(path(QStringLiteral("logo.BMP")), "BMP"));
    ASSERT_TRUE(img.save(path(QStringLiteral("logo.jpg")), "JPG"));
    ASSERT_TRUE(img.save(path(QStringLiteral("logo.jpeg")), "JPG"));
    TV64RecordingCanvas c;
    // Only two of the four commands draw. The .jpeg file holds a valid picture but its extension
    // is not accepted, and none.BMP does not exist; both are passed over without a log entry and
    // without ending the page. A last field of 1 selects the AND copy mode.
    render({QStringLiteral("IMAGE;10;10;110;60;%1;0;").arg(path(QStringLiteral("logo.BMP"))),
            QStringLiteral("IMAGE;10;10;110;60;%1;1;").arg(path(QStringLiteral("logo.jpg"))),
            QStringLiteral("IMAGE;10;10;110;60;%1;0;").arg(path(QStringLiteral("logo.jpeg"))),
            QStringLiteral("IMAGE;10;10;110;60;%1;0;").arg(path(QStringLiteral("none.BMP")))},
           c);
    const auto i = c.Of(QStringLiteral("image"));
    ASSERT_EQ(i.size(), 2);
    EXPECT_EQ(i[0].copyMode, V64CopyModeCopy);
    EXPECT_EQ(i[0].p1, QPoint(10, 10));
    EXPECT_EQ(i[0].p2, QPoint(110, 60));
    // The recorded size is that of the source picture; the target rectangle is in p1 and p2, so
    // stretching is left to the canvas.
    EXPECT_EQ(i[0].size, QSize(4, 4));
    EXPECT_EQ(i[1].copyMode, V64CopyModeAnd);
    EXPECT_TRUE(logLines().isEmpty());

    // A file that is no image ends the page.
    QFile bad(path(QStringLiteral("bad.BMP")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not an image");
    bad.close();
    TV64RecordingCanvas b;
    // The LINE is there to show that the page stops at the bad picture: it would be recorded if
    // the renderer merely skipped the command.
    render({QStringLiteral("IMAGE;1;1;2;2;%1;0;").arg(bad.fileName()), QStringLiteral("LINE;1;1;2;2;")}, b);
    EXPECT_TRUE(b.Of(QStringLiteral("line")).isEmpty());
    ASSERT_EQ(logLines().size(), 1);
    EXPECT_TRUE(logLines()[0].startsWith(QStringLiteral("ImageOut.(IMAGE):")));
}

TEST_F(RendererLines, ChartNumberOutOfRangeEndsThePage)
{
    TV64RecordingCanvas c;
    // Chart number 3 is accepted and the line after it is drawn. Number 12 raises the one logged
    // error, and the last LINE is never reached.
    render({QStringLiteral("CHART;c.xls;1;1;100;100;3;"), QStringLiteral("LINE;1;1;2;2;"),
            QStringLiteral("CHART;c.xls;1;1;100;100;12;"), QStringLiteral("LINE;3;3;4;4;")},
           c);
    EXPECT_EQ(c.Of(QStringLiteral("line")).size(), 1);
    const QStringList log = logLines();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].startsWith(QStringLiteral("ImageOut.(CHART):"))) << log[0].toStdString();
}

// Every drawing method of the print-job component comes back as its command.
TEST_F(RendererLines, WriterLinesDrawBack)
{
    TVellum64 v;
    v.SetDataFile(path(QStringLiteral("job.TMP")));
    v.BeginDoc(false);
    v.Line(100, 100, 200, 100, 2, 0, QStringLiteral("赤"), false);
    v.Line(100, 110, 200, 110, 5, 0, QStringLiteral("黒"), true);
    v.SetBP(10, 10, 1, 0, QStringLiteral("黒"));
    v.LineB(20, 20);
    // The base point shifts the commands that follow, so it is put back to 0;0 before the rest of
    // the job, whose coordinates are meant from the page's origin.
    v.SetBP(0, 0, 1, 0, QStringLiteral("黒"));
    v.SLine(1000, 100, 150, 2, 1, 0, QStringLiteral("黒"), QStringLiteral("ＭＳ 明朝"), 10);
    v.Box(100, 200, 300, 400, 1, 0, QStringLiteral("黒"), QStringLiteral("黄"), 0);
    v.RBox(100, 200, 300, 400, 10, 10, 1, 0, QStringLiteral("黒"), QStringLiteral("白"), 0);
    v.FBox(100, 500, 300, 600, QStringLiteral("灰"), 0);
    v.Circle(100, 700, 300, 900, 1, 0, QStringLiteral("黒"), QStringLiteral("白"), 1);
    v.Text(100, 1000, QStringLiteral("テキスト"), QStringLiteral("ＭＳ ゴシック"), 12, QString(), QStringLiteral("黒"),
           QStringLiteral("OFF"), QStringLiteral("LEFT"), 0, 0);
    v.UText(100, 1100, 300, QStringLiteral("均等割付"), QString(), 10, QString(), QStringLiteral("黒"),
            QStringLiteral("OFF"), QStringLiteral("ON"));
    v.VText(1500, 1100, 400, QStringLiteral("縦書き"), QString(), 10, QString(), QStringLiteral("黒"), QStringLiteral("OFF"));
    v.Memo(100, 1300, 600, 1600, QStringLiteral("メモ"), 1, QString(), 10, QString(), QStringLiteral("黒"),
           QStringLiteral("OFF"));
    v.MARUMOJI(1000, 1300, 80, QStringLiteral("済"), QString(), 10, QString(), QStringLiteral("黒"));
    // The job is closed before its file is opened for reading below.
    v.EndDoc();

    TV64TextFile f;
    ASSERT_TRUE(f.Open(v.DataFile(), false));
    TV64RecordingCanvas c;
    EXPECT_TRUE(OutputPage(QStringLiteral("DAT"), f, c, 254, 1, 1, 10, false, 0, 0, 0));
    EXPECT_TRUE(logLines().isEmpty()) << logLines().join(u'|').toStdString();
    const auto lines = c.Of(QStringLiteral("line"));
    // The five are Line, its fine variant, LineB and the two separators of SLine.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0].pen.color, 0x0000FF);
    EXPECT_EQ(lines[1].pen.width, 0); // an ELINE of 0.05 mm: round(0.5) is 0
    // The end point 20;20 is counted from the base point 10;10.
    EXPECT_EQ(lines[2].p2, QPoint(30, 30));
    EXPECT_EQ(c.Of(QStringLiteral("rect")).size(), 2); // BOX and MEMO's frame
    EXPECT_EQ(c.Of(QStringLiteral("roundrect")).size(), 1);
    EXPECT_EQ(c.Of(QStringLiteral("fill")).size(), 1);
    // One is from Circle, the other is the ring that MARUMOJI draws around its character.
    EXPECT_EQ(c.Of(QStringLiteral("ellipse")).size(), 2);
    QStringList texts;
    for (const auto &t : c.Of(QStringLiteral("text")))
        texts << t.text;
    EXPECT_TRUE(texts.contains(QStringLiteral("テキスト")));
    // This looks for a whole recorded text, not a part of one: evenly spaced and vertical texts
    // are drawn one character per call, so a single character has to be found on its own.
    EXPECT_TRUE(texts.contains(QStringLiteral("割")));
    EXPECT_TRUE(texts.contains(QStringLiteral("縦")));
    EXPECT_TRUE(texts.contains(QStringLiteral("メモ")));
    EXPECT_TRUE(texts.contains(QStringLiteral("済")));
}

// The golden data list page on an image at 254 dpi: rules, white margins and
// the title centred.
TEST_F(RendererLines, DataListPageOnAnImage)
{
    TV64TextFile f;
    ASSERT_TRUE(f.Open(QStringLiteral(TV_PRINT_TEST_DIR "/golden/datalist_portrait.txt"), false));
    // An A4 page at one pixel per tenth of a millimetre. 10000 dots per metre equal 254 dpi, the
    // resolution passed to OutputPage, so coordinates in the data file can be read directly as
    // pixels.
    QImage page(2100, 2970, QImage::Format_RGB32);
    page.fill(Qt::white);
    page.setDotsPerMeterX(10000);
    page.setDotsPerMeterY(10000);
    {
        // The inner block ends the painter before the pixels are examined.
        QPainter p(&page);
        TV64PainterCanvas c(p, false);
        EXPECT_FALSE(OutputPage(QStringLiteral("DAT"), f, c, 254, 1, 1, 10, false, 0, 0, 0));
    }
    EXPECT_TRUE(logLines().isEmpty());
    // Setting this variable to a file name saves the page so it can be looked at; the checks do
    // not depend on it.
    if (qEnvironmentVariableIsSet("TV_SAVE_RENDER"))
        page.save(QString::fromLocal8Bit(qgetenv("TV_SAVE_RENDER")));
    auto dark = [&](int x, int y) { return qGray(page.pixel(x, y)) < 128; };
    for (int y : {300, 390, 2820})
        for (int x : {150, 151, 1000, 1999})
            EXPECT_TRUE(dark(x, y)) << x << "," << y;
    // Two columns in the left margin and one in the right are sampled every 97 pixels down the
    // page, so stray ink between the samples would go unnoticed.
    for (int x : {0, 100, 2050})
        for (int y = 0; y < 2970; y += 97)
            EXPECT_FALSE(dark(x, y)) << x << "," << y;
    // The title's ink lies around x 1000.
    int left = -1, right = -1;
    // Finds the outermost dark columns in the title's band. left stays at -1 when there is no ink,
    // which the assertion below catches before a middle is worked out; ink from 800 to 1200 would
    // give 1000.
    for (int y = 150; y < 230; ++y)
        for (int x = 200; x < 1900; ++x)
            if (dark(x, y)) {
                left = left < 0 ? x : std::min(left, x);
                right = std::max(right, x);
            }
    ASSERT_GT(left, 0);
    EXPECT_NEAR((left + right) / 2.0, 1000, 15);
}

TEST_F(RendererLines, AndFillOverTextLeavesItBlack)
{
    QImage page(600, 300, QImage::Format_RGB32);
    page.fill(Qt::white);
    // Mode 2 combines the yellow with what is already there. Black AND yellow stays black at
    // 400;150, and white AND yellow gives yellow at 400;20. A plain fill would turn both points
    // yellow.
    const QString file = writeFile(QStringLiteral("and.TMP"),
                                   {QStringLiteral("FRECT;50;50;550;250;黒;0;"), QStringLiteral("FRECT;300;0;600;300;黄;2;")});
    TV64TextFile f;
    ASSERT_TRUE(f.Open(file, false));
    {
        QPainter p(&page);
        TV64PainterCanvas c(p, false);
        OutputPage(QStringLiteral("DAT"), f, c, 254, 1, 1, 10, false, 0, 0, 0);
    }
    EXPECT_EQ(page.pixelColor(400, 150), QColor(0, 0, 0));
    EXPECT_EQ(page.pixelColor(400, 20), QColor(255, 255, 0));
    EXPECT_EQ(page.pixelColor(100, 20), QColor(255, 255, 255));
}

} // namespace

namespace {

// Every character the data list prints has a glyph in the face drawn for it:
// no missing-glyph boxes.
TEST_F(RendererLines, DataListCharactersExistInTheSubstitutedFont)
{
    QFile golden(QStringLiteral(TV_PRINT_TEST_DIR "/golden/datalist_portrait.txt"));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    // Only TEXT lines are collected below, so the title's characters are put in by hand.
    QString printed = QStringLiteral("データリスト");
    for (const QString &line : QString::fromUtf8(golden.readAll()).split(u'\n'))
        if (line.startsWith(QLatin1String("TEXT;")))
            printed += line.section(u';', 3, 3);
    TV64RecordingCanvas c;
    c.Font.name = QStringLiteral("ＭＳ 明朝");
    c.Font.height = -32;
    // Without this face the metrics would describe whatever font Qt falls back to, and the glyph
    // checks would say nothing about the one meant here.
    ASSERT_TRUE(V64FontInstalled(c.Font.name));
    const QFontMetrics fm(c.QtFont());
    // Going through UCS-4 keeps a character made of two UTF-16 units whole. Spaces and control
    // characters are left out, as they need no ink.
    for (const uint ch : printed.toUcs4())
        if (ch > 0x20) {
            EXPECT_TRUE(fm.inFontUcs4(ch)) << QString::fromUcs4(reinterpret_cast<const char32_t *>(&ch), 1).toStdString();
        }
}

} // namespace

namespace {

// A damaged separator count must not keep the page busy for hours.
TEST_F(RendererLines, HugeSeparatorCountIsBounded)
{
    TV64RecordingCanvas c;
    // The count is the largest signed 32-bit value. It is cut to 1000 separators and the page goes
    // on, so the LINE that follows is still drawn and makes the total 1001.
    render({QStringLiteral("SLINE;1000;100;150;2147483647;1;0;黒;ＭＳ 明朝;10;"), QStringLiteral("LINE;1;1;2;2;")}, c);
    EXPECT_EQ(c.Of(QStringLiteral("line")).size(), 1000 + 1);
}

TEST_F(RendererLines, FormVersionIsTheFirstPositiveVerLine)
{
    // The first case passes over "0" because it is not positive, takes 12 with its quotes removed,
    // and never gets to 13. A file with no usable VER line gives 0, and a line beginning with
    // *VERSION does not count as one.
    const struct {
        QStringList lines;
        int version;
    } cases[] = {
        {{QStringLiteral("*HEAD"), QStringLiteral("VER;\"0\";"), QStringLiteral("VER;\"12\";"), QStringLiteral("VER;\"13\";")}, 12},
        {{QStringLiteral("TEXT;1;1;x;")}, 0},
        {{QStringLiteral("*VERSION=\"x\"")}, 0},
    };
    for (const auto &t : cases)
        EXPECT_EQ(ReadFormVersion(writeFile(QStringLiteral("v.FOM"), t.lines)), t.version) << t.lines.join(u'|').toStdString();
}

} // namespace
