// What Preview and PrintOut hand to the preview and the print-out driver, what
// they leave behind, and PDF output through the printer layer.
#include "PrintTestSupport.h"

#include "print/V64Output.h"
#include "print/Vellum64.h"

#include <QFileInfo>
#include <QPainter>

#include <optional>

namespace {

// Records the record it is handed and the printer device's output target.
class RecordingOutput : public IV64Output {
public:
    // What RunPreview answers. The component keeps it as PreviewCloseNum, and the tests see
    // Preview return false for 0 and true for -1.
    int closeCode = 0;
    // What RunPrintOut answers, unless painting fails first; PrintOut passes it on and sets
    // PreviewCloseNum to 1 or 0 by it.
    bool printed = true;
    // When set, RunPrintOut really paints a page, so that a PDF file exists for the test to open.
    bool paintPage = false;
    // Empty until the first call, so a test can tell "not called" from "called with a default
    // record". A copy is kept, as the component goes on to change its own data afterwards.
    std::optional<TV64DEF> previewRec;
    std::optional<TV64DEF> printRec;
    bool pdf = false;
    QString outputFile;

    int RunPreview(TV64DEF &rec) override
    {
        previewRec = rec;
        return closeCode;
    }
    bool RunPrintOut(TV64DEF &rec) override
    {
        printRec = rec;
        // The device has to be looked at during the call: once PrintOut has returned, its output
        // file name is cleared again.
        IV64PrinterDevice &device = VdbPrint().Device();
        pdf = device.IsPdf();
        outputFile = device.OutputFileName();
        if (paintPage) {
            QPainter p;
            if (!p.begin(device.PaintDevice()))
                return false;
            p.drawText(100, 100, QStringLiteral("データリスト"));
            // Ending the painter finishes the document, so the file is complete when the test
            // reads its first bytes.
            p.end();
        }
        return printed;
    }
};

class Vellum64Output : public PrintTest {
protected:
    // The shared record is reset because Preview writes into it, and the recorder is installed by
    // address; the fixture keeps ownership.
    void SetUp() override
    {
        PrintTest::SetUp();
        V64Def = V64DefaultRecord();
        SetV64Output(&output);
    }
    // The pointer is withdrawn before the recorder, a member of this fixture, is destroyed.
    void TearDown() override
    {
        SetV64Output(nullptr);
        PrintTest::TearDown();
    }
    // A finished job in a fresh file of the test folder.
    void finishedJob(TVellum64 &v)
    {
        v.SetDataFile(path(QStringLiteral("list.TMP")));
        // With true the job goes into a new temporary file beside the given one, so tests ask
        // DataFile() for the real name afterwards. The document title "list" also comes from here.
        v.BeginDoc(true);
        v.LineB(1, 1);
        v.EndDoc();
    }
    RecordingOutput output;
};

TEST_F(Vellum64Output, PreviewFillsTheSharedRecordFromTheProperties)
{
    TVellum64 v;
    v.SetTitle(QStringLiteral("印刷プレビュー"));
    v.SetFormFile(QStringLiteral("/forms/a.v6f"));
    v.SetOrientation(1);
    v.SetLeftMargin(30);
    v.SetEvenLeftMargin(50);
    v.SetTopMargin(20);
    v.SetLeftCorrect(-3);
    v.SetFormTopMargin(7);
    v.SetNetColor1(0x808080);
    v.SetOcrOrange(0x123456);
    v.SetVRATIO(20);
    v.SetColorMode(2);
    v.SetDuplex(2);
    v.SetPrnDlg(false);
    v.SetModeSw(true);
    v.SetPrevPaperButton(true);
    v.SetPdfFileName(path(QStringLiteral("x.pdf")));
    v.SetPageBango(100, 2850, QStringLiteral("- %d -"), QStringLiteral("ＭＳ ゴシック"), 9, TV64Alignment::Center);
    // Set directly in the shared record to show that Preview leaves fields alone that it does not
    // fill from the component.
    V64Def.DeviceName = QStringLiteral("kept");
    finishedJob(v);
    // A code other than 0, so that Preview returns true and the number can be followed into
    // PreviewCloseNum.
    output.closeCode = -1;

    EXPECT_TRUE(v.Preview());
    ASSERT_TRUE(output.previewRec.has_value());
    const TV64DEF &r = *output.previewRec;
    EXPECT_EQ(r.Title, QStringLiteral("印刷プレビュー"));
    EXPECT_EQ(r.DocTitlet, QStringLiteral("list")); // from BeginDoc
    EXPECT_EQ(r.FormFile, QStringLiteral("/forms/a.v6f"));
    EXPECT_EQ(r.DataFile, v.DataFile());
    EXPECT_EQ(r.Orientation, 1);
    EXPECT_EQ(r.LMARGIN, 30);
    // The even-page margin is stored relative to the normal left margin: 50 - 30 = 20.
    EXPECT_EQ(r.ELMARGIN, 20);
    EXPECT_EQ(r.TMARGIN, 20);
    EXPECT_EQ(r.LHOSEI, -3);
    EXPECT_EQ(r.FORM_THOSEI, 7);
    EXPECT_EQ(r.NETCOLOR1, 0x808080);
    EXPECT_EQ(r.OcrOrange, 0x123456);
    // A small ratio counts as an offset from 1000, so 20 becomes 1020.
    EXPECT_EQ(r.V_RATIO, 1020);
    EXPECT_EQ(r.Color, 2);
    EXPECT_EQ(r.Duplex, 2);
    EXPECT_FALSE(r.ShowDLG);
    EXPECT_TRUE(r.ModeSw);
    EXPECT_TRUE(r.PrevPaperButton);
    EXPECT_TRUE(r.PdfFileName.isEmpty()); // PrintOut only
    EXPECT_TRUE(r.PageBango.Switch);
    EXPECT_EQ(r.PageBango.Format, QStringLiteral("- %d -"));
    // The format holds one %d, which makes the parameter count 1.
    EXPECT_EQ(r.PageBango.ParamCount, 1);
    EXPECT_EQ(r.PageBango.Alignment, 1);
    EXPECT_EQ(r.DeviceName, QStringLiteral("kept")); // not the component's field

    EXPECT_EQ(v.PreviewCloseNum(), -1);
    // The name is taken from the recorded copy, which later clearing in the component cannot
    // change.
    EXPECT_FALSE(QFileInfo::exists(r.DataFile)); // DelFile
    EXPECT_FALSE(v.PageBango());
    EXPECT_TRUE(v.DocTitle().isEmpty());
    EXPECT_TRUE(v.PdfFileName().isEmpty());
    EXPECT_EQ(V64Def.PRINTERNUM, -1); // no printer
    EXPECT_EQ(V64Def.Copies, 1);
}

TEST_F(Vellum64Output, DocumentNameFallsBackToTitleThenToTheVersion)
{
    struct Case {
        QString title;
        QString docTitle;
        QString expected;
    } cases[] = {
        {"", "", "VELLUM64-VCL.2.5"},
        {"表題", "", "表題"},
        {"表題", "文書", "文書"},
    };
    for (const Case &c : cases) {
        TVellum64 v;
        v.SetTitle(c.title);
        v.SetDocTitle(c.docTitle);
        // No job is written here, so deleting the data file is switched off.
        v.SetDelFile(false);
        EXPECT_FALSE(v.Preview());
        ASSERT_TRUE(output.previewRec.has_value());
        EXPECT_EQ(output.previewRec->DocTitlet, c.expected);
        EXPECT_TRUE(v.DocTitle().isEmpty()); // cleared for the next output
        // Preview has cleared the title, so it has to be set again or PrintOut would fall back to
        // the next choice.
        v.SetDocTitle(c.docTitle);
        v.PrintOut();
        ASSERT_TRUE(output.printRec.has_value());
        EXPECT_EQ(output.printRec->DocTitlet, c.expected);
    }
}

TEST_F(Vellum64Output, DelFileDecidesWhetherTheDataFileAndTheChartFileStay)
{
    // The chart file is created by hand in the job's folder. With false both files have to survive
    // the preview, with true both have to be gone.
    for (bool del : {false, true}) {
        TVellum64 v;
        v.SetDelFile(del);
        finishedJob(v);
        const QString chart = path(QStringLiteral("CHART.WMF"));
        QFile c(chart);
        ASSERT_TRUE(c.open(QIODevice::WriteOnly));
        c.close();
        v.Preview();
        EXPECT_EQ(QFileInfo::exists(v.DataFile()), !del);
        EXPECT_EQ(QFileInfo::exists(chart), !del);
    }
}

TEST_F(Vellum64Output, PrintOutUsesARecordOfItsOwn)
{
    TVellum64 v;
    v.SetTitle(QStringLiteral("一覧"));
    v.SetNextPaperButton(true);
    v.SetCopie(3);
    finishedJob(v);
    // A marker in the shared record: PrintOut must not overwrite it, unlike Preview, which fills
    // that record.
    V64Def.Title = QStringLiteral("shared");
    output.printed = false;

    EXPECT_FALSE(v.PrintOut());
    EXPECT_EQ(v.PreviewCloseNum(), 0);
    ASSERT_TRUE(output.printRec.has_value());
    const TV64DEF &r = *output.printRec;
    EXPECT_EQ(r.Title, QStringLiteral("一覧"));
    EXPECT_EQ(r.Copies, 3);
    // The button was switched on in the component, yet the print record leaves it off.
    EXPECT_FALSE(r.NextPaperButton);
    EXPECT_TRUE(r.DeviceName.isEmpty()); // starts cleared
    EXPECT_EQ(V64Def.Title, QStringLiteral("shared"));
    EXPECT_EQ(v.Copie(), 1); // the printer object's copy count comes back

    // Only the driver's answer differs in the second call, so both the result and the close number
    // follow from it.
    output.printed = true;
    EXPECT_TRUE(v.PrintOut());
    EXPECT_EQ(v.PreviewCloseNum(), 1);
}

TEST_F(Vellum64Output, WithoutAnOutputNothingIsShownOrPrinted)
{
    SetV64Output(nullptr);
    // The job is complete and its file exists, so the missing output alone makes both calls return
    // false.
    TVellum64 v;
    finishedJob(v);
    EXPECT_FALSE(v.Preview());
    EXPECT_EQ(v.PreviewCloseNum(), 0);
    EXPECT_FALSE(v.PrintOut());
}

// A PDF file name selects PDF output into that file whether or not the
// printer list holds a PDF printer, and never the paper printer.
TEST_F(Vellum64Output, PdfFileNameAlwaysSelectsPdfOutputIntoThatFile)
{
    struct Case {
        const char *name;
        QStringList printers;
        int defaultIndex;
    } cases[] = {
        {"no printer", {}, -1},
        {"a paper printer", {"Office"}, 0},
        {"printers without a default", {"Office", "Lab"}, -1},
    };
    for (const Case &c : cases) {
        // The layer is exchanged before the component is made, since the component takes its
        // printer from the layer at creation.
        SetVdbPrint(std::make_unique<TVDBPrint>(fakePrinters(c.printers, c.defaultIndex)));
        TVellum64 v;
        finishedJob(v);
        const QString pdf = path(QStringLiteral("out.pdf"));
        // Each round uses the same name; removing the file ensures that the bytes read below come
        // from this round.
        QFile::remove(pdf);
        v.SetPdfFileName(pdf);
        output.paintPage = true;
        EXPECT_TRUE(v.PrintOut()) << c.name;
        ASSERT_TRUE(output.printRec.has_value());
        EXPECT_EQ(output.printRec->PdfFileName, pdf) << c.name;
        EXPECT_TRUE(output.pdf) << c.name;
        EXPECT_EQ(output.outputFile, pdf) << c.name;
        EXPECT_TRUE(readBytes(pdf).startsWith("%PDF")) << c.name;
        // Afterwards the device no longer writes into that file.
        EXPECT_TRUE(VdbPrint().Device().OutputFileName().isEmpty()) << c.name;
        EXPECT_TRUE(VdbPrint().PdfFileName().isEmpty()) << c.name;
        EXPECT_TRUE(v.PdfFileName().isEmpty()) << c.name;
    }
}

TEST_F(Vellum64Output, PrinterNumberAfterCreateFollowsThePrinterLayer)
{
    struct Case {
        QStringList printers;
        int defaultIndex;
        int expected;
    } cases[] = {
        {{}, -1, -1},
        {{"A", "B"}, 1, 1},
        {{"A", "B"}, -1, -1}, // no default printer
    };
    for (const Case &c : cases) {
        // The new layer has to be in place first, as PrinterNum is read straight after
        // construction and nothing else sets it.
        SetVdbPrint(std::make_unique<TVDBPrint>(fakePrinters(c.printers, c.defaultIndex)));
        TVellum64 v;
        EXPECT_EQ(v.PrinterNum(), c.expected) << c.printers.join(u',').toStdString() << c.defaultIndex;
    }
}

} // namespace
