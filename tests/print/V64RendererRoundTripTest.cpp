// The commands of the print-job component that the other round trip leaves
// out, written by the component and drawn back by the renderer with their
// fields in place: circled text 2, images, sub-forms, margins, messages,
// orientation lines and the text variants.
#include "V64RendererTestSupport.h"

#include "print/Vellum64.h"

#include <QImage>

#include <functional>

namespace {

// Runs a command through both sides, first written to a job file by the component and then read by
// the renderer, so a field that the two place differently shows up in the drawing.
class RendererRoundTrip : public RendererTest {
protected:
    // One page written by the component and drawn on a recording canvas.
    TV64RecordingCanvas drawBack(const std::function<void(TVellum64 &)> &write, bool printer = false)
    {
        // The order is fixed: the file name comes before BeginDoc, and the job is read only after
        // EndDoc has finished it.
        TVellum64 v;
        v.SetDataFile(path(QStringLiteral("job.TMP")));
        v.BeginDoc(false);
        write(v);
        v.EndDoc();
        jobFile = v.DataFile();
        TV64TextFile f;
        // EXPECT and not ASSERT, because ASSERT returns without a value and this method has to
        // return a canvas.
        EXPECT_TRUE(f.Open(jobFile, false));
        TV64RecordingCanvas c(printer);
        // True means that no page end was read, so a write function has to stay within one page.
        EXPECT_TRUE(OutputPage(QStringLiteral("DAT"), f, c, 254, 1, 1, 10, false, 0, 0, 0));
        return c;
    }
    // Holds the file of the latest drawBack call, so that a check can read the job itself when the
    // drawing can't show the result.
    QString jobFile;
};

TEST_F(RendererRoundTrip, WrittenCommandsDrawBackWithTheirFields)
{
    // Width and height differ, so a swap would show in the size checked below.
    QImage img(4, 2, QImage::Format_RGB32);
    img.fill(Qt::red);
    const QString bmp = path(QStringLiteral("logo.BMP"));
    ASSERT_TRUE(img.save(bmp, "BMP"));
    // Without this the sub-form's red line would come out light grey and its colour couldn't be
    // checked.
    V64Def.FORMPRINT = true;
    // The E; ends the sub-form only. The page that contains it must still return true in drawBack.
    const QString sub =
        writeFile(QStringLiteral("sub.FOM"), {QStringLiteral("LINE;0;0;100;0;1;0;赤;"), QStringLiteral("E;")});
    const QString m = QStringLiteral("ＭＳ ゴシック");
    const QString k = QStringLiteral("黒");
    const QString off = QStringLiteral("OFF");

    // The functions capture the locals above by reference, so those must outlive the list. The
    // checks return nothing, which lets them use ASSERT.
    struct Case {
        const char *name;
        std::function<void(TVellum64 &)> write;
        std::function<void(const TV64RecordingCanvas &)> check;
        bool printer = false;
    };
    const QList<Case> cases = {
        {"MARUMOJI2 box corner and colour",
         [&](TVellum64 &v) { v.MARUMOJI2(1000, 500, 60, QStringLiteral("印"), m, 10, QString(), QStringLiteral("青")); },
         [&](const TV64RecordingCanvas &c) {
             ASSERT_EQ(c.Of(QStringLiteral("ellipse")).size(), 1);
             ASSERT_EQ(c.Of(QStringLiteral("text")).size(), 1);
             const auto t = c.Of(QStringLiteral("text"))[0];
             EXPECT_EQ(t.text, QStringLiteral("印"));
             EXPECT_EQ(t.p1, QPoint(1000, 500));
             EXPECT_EQ(t.font.name, m);
             // Size 10 at 254 dpi: 10 * 254 / 72 = 35.3, so 35.
             EXPECT_EQ(t.font.height, -35);
             EXPECT_EQ(c.Of(QStringLiteral("ellipse"))[0].pen.color, 0xFF0000);
         }},
        {"IMAGE rectangle and AND mode",
         [&](TVellum64 &v) { v.Image(10, 20, 110, 70, bmp, 1); },
         [&](const TV64RecordingCanvas &c) {
             const auto i = c.Of(QStringLiteral("image"));
             ASSERT_EQ(i.size(), 1);
             EXPECT_EQ(i[0].p1, QPoint(10, 20));
             EXPECT_EQ(i[0].p2, QPoint(110, 70));
             // The size of the bitmap itself, not of the 100 by 50 rectangle it is stretched into.
             EXPECT_EQ(i[0].size, QSize(4, 2));
             EXPECT_EQ(i[0].copyMode, V64CopyModeAnd);
         }},
        {"FORM placed at its base point",
         [&](TVellum64 &v) { v.FormatFileName(sub, false, false, 1000, 2000); },
         [&](const TV64RecordingCanvas &c) {
             const auto l = c.Of(QStringLiteral("line"));
             ASSERT_EQ(l.size(), 1);
             // The base point is added to both ends of the sub-form's line: (0, 0) to (100, 0)
             // becomes (1000, 2000) to (1100, 2000).
             EXPECT_EQ(l[0].p1, QPoint(1000, 2000));
             EXPECT_EQ(l[0].p2, QPoint(1100, 2000));
             EXPECT_EQ(l[0].pen.color, 0x0000FF);
         }},
        {"MARGIN shifts what follows",
         [&](TVellum64 &v) {
             // The margins must be written before the line, as they move only what follows: 100 +
             // 50 = 150 and 100 - 30 = 70.
             v.MARGIN(TV64Margin::pmLeft, 50);
             v.MARGIN(TV64Margin::pmTop, -30);
             v.Line(100, 100, 200, 100, 1, 0, k, false);
         },
         [&](const TV64RecordingCanvas &c) {
             ASSERT_EQ(c.Of(QStringLiteral("line")).size(), 1);
             EXPECT_EQ(c.Of(QStringLiteral("line"))[0].p1, QPoint(150, 70));
         }},
        {"MESSAGE reaches the printer",
         [&](TVellum64 &v) {
             v.SetMessage(QStringLiteral("用紙を替えてください"));
             v.LineB(1, 1);
         },
         [&](const TV64RecordingCanvas &) {
             // The message is kept in the shared render state and not on the canvas, and only for
             // a printer canvas, so this row sets the printer flag.
             EXPECT_EQ(V64Render().PrinterMessage, QStringLiteral("用紙を替えてください"));
         },
         true},
        {"ORIENTATION draws nothing and turns the page",
         [&](TVellum64 &v) {
             v.PrintLandscape();
             v.Line(1, 2, 3, 4, 1, 0, k, false);
         },
         [&](const TV64RecordingCanvas &c) {
             ASSERT_EQ(c.Calls.size(), 1);
             EXPECT_EQ(c.Calls[0].p2, QPoint(3, 4));
             // The default passed is 0, so the 1 can only come from the command in the file.
             EXPECT_EQ(PageOrientations(jobFile, 0), QStringLiteral("1"));
         }},
        {"CText centres the first character on x",
         [&](TVellum64 &v) { v.CText(1000, 500, QStringLiteral("合計"), m, 10, QString(), k, off, QStringLiteral("LEFT"), 0); },
         [&](const TV64RecordingCanvas &c) {
             const auto t = c.Of(QStringLiteral("text"));
             ASSERT_EQ(t.size(), 1);
             // A second canvas with the same font measures the first character, and half its width
             // is taken from x. With a width of 35, 17.5 rounds to 18 and the text starts at 982.
             TV64RecordingCanvas probe;
             probe.Font = t[0].font;
             EXPECT_EQ(t[0].p1.x(), 1000 - V64Round(probe.TextWidth(QStringLiteral("合")) * 0.5));
         }},
        {"Text2 condensed into its width",
         [&](TVellum64 &v) {
             v.Text2(100, 300, QStringLiteral("株式会社見本商事本店営業部"), m, 10, QString(), k, off, QStringLiteral("LEFT"),
                     300, false, true);
         },
         [&](const TV64RecordingCanvas &c) {
             const auto t = c.Of(QStringLiteral("text"));
             ASSERT_FALSE(t.isEmpty());
             EXPECT_EQ(t.first().p1.x(), 100);
             // Below 100 the characters are narrower than normal. The text may be drawn in several
             // calls, so its end is taken from the last one, with 1 unit allowed for rounding.
             EXPECT_LT(t.first().font.stretch, 100);
             EXPECT_LE(t.last().p2.x(), 100 + 300 + 1);
         }},
        {"UText spread across its width",
         [&](TVellum64 &v) { v.UText(100, 100, 300, QStringLiteral("A B C"), m, 10, QString(), k, off, QStringLiteral("ON")); },
         [&](const TV64RecordingCanvas &c) {
             const auto t = c.Of(QStringLiteral("text"));
             // Each of the three letters is drawn by a call of its own. The first starts at 100
             // and the last ends at 100 + 300 = 400, give or take 1 for rounding.
             ASSERT_EQ(t.size(), 3);
             EXPECT_EQ(t[0].p1.x(), 100);
             EXPECT_NEAR(t[2].p2.x(), 400, 1);
         }},
        {"NText colour, background and right alignment",
         [&](TVellum64 &v) {
             v.NText(2000, 250, QStringLiteral("PAGE 1"), m, 9, QStringLiteral("B"), QStringLiteral("青"), QStringLiteral("白"),
                     QStringLiteral("RIGHT"), 0);
         },
         [&](const TV64RecordingCanvas &c) {
             const auto t = c.Of(QStringLiteral("text"));
             ASSERT_EQ(t.size(), 1);
             // With RIGHT the given x is where the text ends, so the end point is checked and not
             // the start.
             EXPECT_EQ(t[0].p2.x(), 2000);
             EXPECT_EQ(t[0].font.color, 0xFF0000);
             // Bit 1 is bold; the mask leaves other style bits out of the check.
             EXPECT_EQ(t[0].font.style & 1, 1);
             EXPECT_TRUE(t[0].bkOpaque);
             EXPECT_EQ(t[0].bkColor, 0xFFFFFF);
         }},
        {"NText background ON is written as 1: no fill",
         [&](TVellum64 &v) { v.NText(100, 100, QStringLiteral("AB"), m, 9, QString(), k, QStringLiteral("ON"), QStringLiteral("LEFT"), 0); },
         [&](const TV64RecordingCanvas &c) {
             ASSERT_EQ(c.Of(QStringLiteral("text")).size(), 1);
             EXPECT_FALSE(c.Of(QStringLiteral("text"))[0].bkOpaque);
         }},
    };
    for (const Case &t : cases) {
        SCOPED_TRACE(t.name);
        // Cleared before each row, so the MESSAGE row can't pass on a text left from earlier.
        V64Render().PrinterMessage.clear();
        const TV64RecordingCanvas c = drawBack(t.write, t.printer);
        t.check(c);
    }
    // The log is not removed between rows, so this one check covers them all.
    EXPECT_TRUE(logLines().isEmpty()) << logLines().join(u'|').toStdString();
}

} // namespace
