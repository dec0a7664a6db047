// The printer layer over the Qt printer: the device settings reach the
// QPrinter and come back from it, PDF output selects the file, and the hint
// font of the screens.
#include "PrintTestSupport.h"

#include "print/V64Def.h"
#include "printui/V64HintFont.h"
#include "printui/V64QtPrinter.h"

#include <QPageLayout>
#include <QPrinter>
#include <QToolTip>

namespace {

// Checks that TVDBPrint and the QPrinter beneath it stay in step. The fixture tests put a new
// TVDBPrint with a faked printer list in place through SetVdbPrint and reach it through the global
// accessor, so references are taken only after that call. Settings are written on one side and
// read on the other, and the text measuring test swaps the device itself to compare two results.
// The last test needs no printer and looks only at the tool tip font.
class QtPrinterTest : public PrintTest {};

TEST_F(QtPrinterTest, DeviceSettingsReachTheQPrinter)
{
    SetVdbPrint(std::make_unique<TVDBPrint>(fakePrinters({QStringLiteral("Office")}, 0)));
    TVDBPrint &vdb = VdbPrint();
    QPrinter &printer = VdbPrinter();
    // The test printer writes PDF, which has no duplex: the duplex code is
    // kept in the settings only.
    struct Case {
        int color;
        int duplex;
        int quality;
        QPrinter::ColorMode colorMode;
        int resolution;
    } cases[] = {
        {2, 1, -4, QPrinter::Color, 600},
        {1, 2, -3, QPrinter::GrayScale, 300},
        {2, 3, -2, QPrinter::Color, 150},
        {1, 1, -1, QPrinter::GrayScale, 75},
    };
    // All rounds share one printer, and colour and resolution change from each round to the next,
    // so a setting that failed to arrive would leave the former round's value and show. Quality -4
    // gives 600 dpi, -3 gives 300, -2 gives 150 and -1 gives 75.
    for (const Case &c : cases) {
        TV64DEF para;
        para.Scale = 100;
        para.Copies = 2;
        para.Collate = 1;
        para.Color = c.color;
        para.Duplex = c.duplex;
        para.PrintQuality = c.quality;
        vdb.SetDevMode(para);
        EXPECT_EQ(printer.colorMode(), c.colorMode) << c.color;
        EXPECT_EQ(vdb.DevMode().Duplex, c.duplex);
        EXPECT_EQ(printer.resolution(), c.resolution) << c.quality;
        EXPECT_EQ(printer.copyCount(), 2);
        EXPECT_TRUE(printer.collateCopies());
        EXPECT_EQ(vdb.DevMode().YResolution, c.resolution);
    }
    vdb.SetPaperSize(8);
    // The setter takes 1 for landscape, while DevMode holds 2 for it, as the read-back test shows.
    vdb.SetOrientation(1);
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
    // QPageSize is kept apart from the orientation, so A3 still reads 297 x 420 mm although the
    // layout is landscape.
    const QSizeF a3 = printer.pageLayout().pageSize().size(QPageSize::Millimeter);
    EXPECT_NEAR(a3.width(), 297, 0.5);
    EXPECT_NEAR(a3.height(), 420, 0.5);
}

TEST_F(QtPrinterTest, WhatThePrintDialogSetIsReadBack)
{
    SetVdbPrint(std::make_unique<TVDBPrint>(fakePrinters({QStringLiteral("Office")}, 0)));
    TVDBPrint &vdb = VdbPrint();
    QPrinter &printer = VdbPrinter();
    printer.setCopyCount(4);
    printer.setCollateCopies(true);
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setColorMode(QPrinter::Color);
    printer.setPageSize(QPageSize(QPageSize::A3));
    vdb.ReadFromPrinter();
    EXPECT_EQ(vdb.DevMode().Copies, 4);
    EXPECT_EQ(vdb.DevMode().Collate, 1);
    EXPECT_EQ(vdb.DevMode().Orientation, 2);
    EXPECT_EQ(vdb.DevMode().Color, 2);
    EXPECT_EQ(vdb.DevMode().PaperSize, 8);
}

TEST_F(QtPrinterTest, PdfNameSelectsPdfOutputIntoThatFileAndBack)
{
    SetVdbPrint(std::make_unique<TVDBPrint>(fakePrinters({QStringLiteral("Office")}, 0)));
    TVDBPrint &vdb = VdbPrint();
    const QString pdf = path(QStringLiteral("out.pdf"));
    vdb.SetPdfName(pdf);
    EXPECT_EQ(VdbPrinter().outputFormat(), QPrinter::PdfFormat);
    EXPECT_EQ(VdbPrinter().outputFileName(), pdf);
    EXPECT_TRUE(vdb.Device().IsPdf());
    // An empty name ends the PDF output; both the QPrinter and the settings must forget the file.
    vdb.SetPdfName(QString());
    EXPECT_TRUE(VdbPrinter().outputFileName().isEmpty());
    EXPECT_TRUE(vdb.PdfFileName().isEmpty());
}

// Text is measured on the QPrinter: the same left edges as the engine's PDF
// device at the same resolution.
TEST_F(QtPrinterTest, LeftPositionIsMeasuredOnTheQPrinter)
{
    ASSERT_TRUE(V64StartUp());
    const auto edges = [] {
        QList<int> out;
        for (const char *align : {"LEFT", "CENTER", "RIGHT"})
            out << GetPrinterLeftPos(1000, QStringLiteral("ABCDEF"), QStringLiteral("ＭＳ 明朝"),
                                     QString::fromLatin1(align), QString(), 10);
        return out;
    };
    SetVdbPrint(std::make_unique<TVDBPrint>(fakePrinters({QStringLiteral("Printer A")}, 0)));
    // Without this check both measurements could run on the same kind of device and agree for no
    // reason.
    ASSERT_NE(dynamic_cast<QPrinter *>(VdbPrint().Device().PaintDevice()), nullptr);
    const QList<int> onPrinter = edges();
    // With no factories set, the next TVDBPrint gets its device without the Qt printer layer;
    // InstallV64QtPrinter below puts the layer back for later tests.
    SetV64PrinterFactories(nullptr, nullptr);
    SetVdbPrint(std::make_unique<TVDBPrint>(fakePrinters({QStringLiteral("Printer A")}, 0)));
    const QList<int> onPdfWriter = edges();
    InstallV64QtPrinter();
    EXPECT_EQ(onPrinter, onPdfWriter);
    // RIGHT ends the text at 1000 and LEFT starts it there, so the right-aligned edge is the
    // smaller one.
    EXPECT_LT(onPrinter.at(2), onPrinter.at(0));
}

TEST(PrintScreens, TheHintFontIsBold)
{
    printTestApp();
    InstallV64HintFont();
    EXPECT_TRUE(QToolTip::font().bold());
}

} // namespace
