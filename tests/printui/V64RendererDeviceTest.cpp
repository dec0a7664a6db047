// The renderer on devices that cannot compose (printer, PDF, a recorded
// picture): AND operations made from what lies beneath, the bitmap routine's
// log lines, the font lists by character set, the barcode face and the log's
// clock.
#include "V64RendererTestSupport.h"

#include "print/PrintFonts.h"

#include <QPainter>
#include <QPicture>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>

namespace {

class RendererDevice : public RendererTest {
protected:
    // The lines drawn as one page onto a printer canvas over the painter.
    void renderOn(QPainter &p, const QStringList &lines)
    {
        const QString file = writeFile(QStringLiteral("dev.TMP"), lines);
        TV64TextFile f;
        ASSERT_TRUE(f.Open(file, false));
        TV64PainterCanvas c(p, true);
        OutputPage(QStringLiteral("DAT"), f, c, 254, 1, 1, 10, false, 0, 0, 0);
    }
};

// Black below, a text, a yellow AND over both and an aqua AND over part of
// the yellow one: on paper black stays black, the text stays visible, white
// turns yellow and yellow under aqua turns green.
const QStringList kAndPage = {
    QStringLiteral("FRECT;50;50;250;250;黒;0;"),
    QStringLiteral("TEXT;300;80;■■;ＭＳ ゴシック;36;;黒;OFF;;0;0;"),
    QStringLiteral("FRECT;0;0;800;300;黄;2;"),
    QStringLiteral("FRECT;600;0;800;300;空;2;"),
};

// Within a few steps per channel: PDF images may be stored with lossy compression.
::testing::AssertionResult near(const QImage &page, int x, int y, QColor want)
{
    const QColor got = page.pixelColor(x, y);
    if (std::abs(got.red() - want.red()) <= 6 && std::abs(got.green() - want.green()) <= 6
        && std::abs(got.blue() - want.blue()) <= 6)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << x << "," << y << ": " << got.name().toStdString() << " not "
                                         << want.name().toStdString();
}

void expectAndComposed(const QImage &page)
{
    EXPECT_TRUE(near(page, 150, 150, QColor(0, 0, 0)));
    EXPECT_TRUE(near(page, 550, 20, QColor(255, 255, 0)));
    EXPECT_TRUE(near(page, 700, 150, QColor(0, 255, 0)));
    EXPECT_TRUE(near(page, 900, 150, QColor(255, 255, 255)));
    int ink = 0;
    for (int y = 80; y < 300; ++y)
        for (int x = 300; x < 560; ++x)
            ink += qGray(page.pixel(x, y)) < 60;
    EXPECT_GT(ink, 2000) << "the text under the AND must stay dark";
}

TEST_F(RendererDevice, AndOnAPictureIsComposedFromWhatLiesBeneath)
{
    QPicture pic;
    {
        QPainter p(&pic);
        renderOn(p, kAndPage);
    }
    EXPECT_TRUE(logLines().isEmpty());
    QImage page(1000, 400, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter p(&page);
        p.drawPicture(0, 0, pic);
    }
    expectAndComposed(page);
}

TEST_F(RendererDevice, AndOnAPdfPageIsComposedFromWhatLiesBeneath)
{
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (pdftoppm.isEmpty())
        GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
    const QString pdf = path(QStringLiteral("and.pdf"));
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setResolution(254);
        printer.setFullPage(true);
        printer.setPageSize(QPageSize(QPageSize::A4));
        QPainter p(&printer);
        renderOn(p, kAndPage);
    }
    QProcess proc;
    proc.start(pdftoppm, {QStringLiteral("-r"), QStringLiteral("254"), QStringLiteral("-png"),
                          QStringLiteral("-singlefile"), pdf, path(QStringLiteral("and"))});
    ASSERT_TRUE(proc.waitForFinished(60000));
    ASSERT_EQ(proc.exitCode(), 0) << proc.readAllStandardError().toStdString();
    QImage page(path(QStringLiteral("and.png")));
    ASSERT_FALSE(page.isNull());
    expectAndComposed(page.convertToFormat(QImage::Format_RGB32));
}

TEST_F(RendererDevice, BitmapRoutineLogsWhatItCannotDraw)
{
    SetV64ErrorLogClock([] { return QDateTime(QDate(2026, 3, 9), QTime(7, 5, 4)); });
    QPicture pic;
    {
        QPainter p(&pic);
        renderOn(p, {
                        // No area: a bitmap without pixels.
                        QStringLiteral("FRECT;100;100;100;200;黄;2;"),
                        // 30000 x 30000 device pixels: beyond memory.
                        QStringLiteral("FRECT;0;0;30000;30000;黄;2;"),
                        // The page goes on after both.
                        QStringLiteral("LINE;0;500;100;500;"),
                    });
    }
    SetV64ErrorLogClock({});
    const QStringList raw = QString::fromUtf8(readBytes(V64ErrorLogPath())).split(QStringLiteral("\r\n"),
                                                                                   Qt::SkipEmptyParts);
    ASSERT_EQ(raw.size(), 2);
    EXPECT_EQ(raw[0], QStringLiteral("26/03/09 07:05:04  FRECT 100;100;100;200 ビットマップイメージの取得ができない　GETDIB()"));
    EXPECT_EQ(raw[1], QStringLiteral("26/03/09 07:05:04  FRECT 0;0;30000;30000 [BMP]メモリー不足です。 GlobalAlloc[ 3600000000 ]"));
    QImage page(200, 600, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter p(&page);
        p.drawPicture(0, 0, pic);
    }
    EXPECT_LT(qGray(page.pixel(50, 500)), 100);
    EXPECT_EQ(page.pixelColor(50, 50), QColor(255, 255, 255));
}

TEST_F(RendererDevice, PrinterImagesGoThroughTheBitmapRoutine)
{
    QImage red(4, 4, QImage::Format_RGB32);
    red.fill(QColor(255, 0, 0));
    ASSERT_TRUE(red.save(path(QStringLiteral("red.BMP")), "BMP"));
    QPicture pic;
    {
        QPainter p(&pic);
        // A black bar under a red bitmap ANDed (copy mode 1): black stays.
        renderOn(p, {QStringLiteral("FRECT;0;40;400;60;黒;0;"),
                     QStringLiteral("IMAGE;0;0;400;100;%1;1;").arg(path(QStringLiteral("red.BMP")))});
    }
    QImage page(500, 200, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter p(&page);
        p.drawPicture(0, 0, pic);
    }
    EXPECT_EQ(page.pixelColor(200, 50), QColor(0, 0, 0));
    EXPECT_EQ(page.pixelColor(200, 10), QColor(255, 0, 0));
    EXPECT_TRUE(logLines().isEmpty());
}

TEST_F(RendererDevice, FontListsByCharacterSet)
{
    InitFontLists();
    const TV64FontLists &l = V64FontLists();
    EXPECT_TRUE(l.ShiftJisFonts.contains(QStringLiteral("IPAMincho"), Qt::CaseInsensitive));
    EXPECT_FALSE(l.ShiftJisFonts.contains(QStringLiteral("DejaVu Sans"), Qt::CaseInsensitive));
    EXPECT_TRUE(l.EastEuropeFonts.contains(QStringLiteral("DejaVu Sans"), Qt::CaseInsensitive));
    EXPECT_TRUE(l.OemFonts.isEmpty());
    EXPECT_GE(l.InstalledFonts.size(), l.ShiftJisFonts.size());
    for (qsizetype i = 1; i < l.InstalledFonts.size(); ++i)
        EXPECT_NE(l.InstalledFonts[i].compare(l.InstalledFonts[i - 1], Qt::CaseInsensitive), 0);

    const struct {
        const char *face;
        int charset;
    } cases[] = {
        {"ＭＳ 明朝", 128},   // substituted by a Japanese face
        {"ＭＳ Ｐゴシック", 128},
        {"IPAGothic", 128},
        {"DejaVu Sans", 238}, // Central European letters
        {"NoSuchFace", 0},
    };
    for (const auto &tc : cases)
        EXPECT_EQ(CharsetOfFont(QString::fromUtf8(tc.face)), tc.charset) << tc.face;

    // Text commands carry the set of the face as the line names it; a
    // Shift-JIS set falls back to Japanese glyph forms.
    TV64RecordingCanvas c;
    render({QStringLiteral("TEXT;10;10;あ;ＭＳ 明朝;10;"), QStringLiteral("TEXT;10;50;a;DejaVu Sans;10;"),
            QStringLiteral("MEMO;10;100;500;300;い;0;ＭＳ ゴシック;10;;黒;")},
           c);
    const auto t = c.Of(QStringLiteral("text"));
    ASSERT_EQ(t.size(), 3);
    EXPECT_EQ(t[0].font.charset, 128);
    EXPECT_EQ(t[1].font.charset, 238);
    EXPECT_EQ(t[2].font.charset, 128);
    TV64RecordingCanvas q;
    q.Font.name = QStringLiteral("DejaVu Sans");
    q.Font.charset = 128;
    EXPECT_EQ(q.QtFont().families(), (QStringList{QStringLiteral("DejaVu Sans"), V64FontFamily(QString())}));
}

TEST_F(RendererDevice, BarcodeFaceIsSetUpOnThePrinterOnly)
{
    // Size 0 keeps the height the canvas has: 3 after the printer's set-up.
    TV64RecordingCanvas printer(true);
    render({QStringLiteral("TEXT;10;10;4901234567894;JAN;0;")}, printer);
    ASSERT_EQ(printer.Of(QStringLiteral("text")).size(), 1);
    EXPECT_EQ(printer.Of(QStringLiteral("text"))[0].font.name, QStringLiteral("JAN"));
    EXPECT_EQ(printer.Of(QStringLiteral("text"))[0].font.height, 3);
    TV64RecordingCanvas screen;
    const int before = screen.Font.height;
    render({QStringLiteral("TEXT;10;10;4901234567894;JAN;0;")}, screen);
    EXPECT_EQ(screen.Of(QStringLiteral("text"))[0].font.name, QStringLiteral("JAN"));
    EXPECT_EQ(screen.Of(QStringLiteral("text"))[0].font.height, before);
}

} // namespace
