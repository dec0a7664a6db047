/*
 * Takes a print job from its record to paper or PDF. PrintOutJob checks the files, loads the job's
 * settings into the global V64Def and the printer layer, counts the pages and may ask for a range.
 * A modal progress dialog then starts printStart from its timer, which draws form and data page by
 * page onto an IV64PrintDevice. PrintCurrentPage sends one page through the same loop. The steps
 * share V64Def, V64Render() and VdbPrint(), so the settings must be in place before the dialog
 * runs. Cancelling works because the loop processes events after each sheet.
 */
#include "printui/V64PrintOut.h"

#include "foundation/MessageSink.h"
#include "print/PrintFonts.h"
#include "print/V64ErrorLog.h"
#include "printui/V64Preview.h"
#include "printui/V64QtPrinter.h"
#include "print/V64Renderer.h"
#include "print/VdbPrint.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

std::function<std::unique_ptr<IV64PrintDevice>()> g_deviceFactory;
IV64PrintDialog *g_printDialog = nullptr;
// Milliseconds. The dialog's constructor reads it, so a change reaches only dialogs created
// afterwards.
int g_startDelay = 500;

QString printMissing(const QString &name) { return QStringLiteral("<") + name + QStringLiteral("> が見つかりません。"); }

void logPrintError(const QString &context, const std::exception &e)
{
    WriteErrorLog(QStringLiteral("%1:%2").arg(context, QString::fromUtf8(e.what())));
}

// ---- the Qt device ----

class QtPrintDevice : public IV64PrintDevice {
public:
    // The printer object outlives this device, so the full-page flag is written for both cases: a
    // paper job after a PDF job must get it switched off again.
    QtPrintDevice() : m_printer(VdbPrinter())
    {
        // A PDF page has no unprintable border: draw from the paper's corner.
        m_printer.setFullPage(IsPdf());
    }
    ~QtPrintDevice() override
    {
        if (m_painter && m_painter->isActive())
            Abort();
    }

    bool IsPdf() const override { return m_printer.outputFormat() == QPrinter::PdfFormat; }
    int DpiX() const override { return m_printer.resolution(); }
    int DpiY() const override { return m_printer.resolution(); }
    QSize PrintableMm() const override { return VdbPrint().PrintableMm(); }
    // QPainter::begin is what opens the document. When it fails no painter is kept, so EndDoc
    // answers false and Canvas throws instead of drawing nowhere.
    bool BeginDoc(const QString &title) override
    {
        m_printer.setDocName(title);
        if (IsPdf() && !pdfWritable())
            return false;
        m_painter = std::make_unique<QPainter>();
        if (!m_painter->begin(&m_printer)) {
            m_painter.reset();
            return false;
        }
        newCanvas();
        return true;
    }
    // The painter stays active over all sheets of a document; only the canvas is replaced. After a
    // failed page change there is no canvas, so a further draw throws.
    bool NewPage() override
    {
        m_canvas.reset();
        if (!m_printer.newPage())
            return false;
        newCanvas();
        return true;
    }
    // Answers false when no document is open. The printer state is checked after the painter has
    // ended, so an error raised while finishing the document counts too.
    bool EndDoc() override
    {
        m_canvas.reset();
        if (!m_painter)
            return false;
        const bool ok = m_painter->end();
        m_painter.reset();
        return ok && m_printer.printerState() != QPrinter::Error;
    }
    // The printer is aborted before the painter ends, so that ending it does not complete the job.
    // For a PDF the output file is deleted by name, so call this only once a document has begun.
    void Abort() override
    {
        m_canvas.reset();
        m_printer.abort();
        if (m_painter) {
            m_painter->end();
            m_painter.reset();
        }
        // A cancelled PDF is not left behind half written.
        if (IsPdf() && !m_printer.outputFileName().isEmpty())
            QFile::remove(m_printer.outputFileName());
    }
    // The reference lasts until the next NewPage, EndDoc or Abort, which destroy the canvas; ask
    // again for every page.
    TV64Canvas &Canvas() override
    {
        if (!m_canvas)
            throw std::logic_error("no printer page is open");
        return *m_canvas;
    }

private:
    // Checks that the path names a file in an existing folder. Write permission is not tested
    // here; a file that cannot be opened shows up as a failed begin in BeginDoc.
    bool pdfWritable() const
    {
        const QFileInfo fi(m_printer.outputFileName());
        return !fi.fileName().isEmpty() && !fi.isDir() && fi.dir().exists();
    }
    // The painter is reused from sheet to sheet, so a transform left by the previous sheet must be
    // cleared before the new canvas draws.
    void newCanvas()
    {
        m_painter->resetTransform();
        m_canvas = std::make_unique<TV64PainterCanvas>(*m_painter, true);
        m_canvas->UseFontCache(&m_fonts);
    }

    QPrinter &m_printer;
    std::unique_ptr<QPainter> m_painter;
    // Every sheet of the job draws in the same few fonts.
    TV64FontCache m_fonts;
    // Declared last so that it is destroyed first: it is given both the painter and the font
    // cache.
    std::unique_ptr<TV64PainterCanvas> m_canvas;
};

class QtPrintDialog : public IV64PrintDialog {
public:
    // On entry range carries the limits and the suggested pages; on acceptance it carries the
    // choice. After a cancel it is left as it was.
    bool Exec(TV64PrintRange &range) override
    {
        QPrinter &printer = VdbPrinter();
        // Range and collation are reset because the printer object keeps them from the previous
        // job.
        printer.setPrintRange(QPrinter::AllPages);
        printer.setCollateCopies(false);
        QPrintDialog dlg(&printer, QApplication::activeWindow());
        dlg.setOption(QAbstractPrintDialog::PrintPageRange, true);
        dlg.setOption(QAbstractPrintDialog::PrintCollateCopies, true);
        dlg.setMinMax(range.Min, range.Max);
        dlg.setFromTo(range.From, range.To);
        if (dlg.exec() != QDialog::Accepted)
            return false;
        range.PageNums = dlg.printRange() == QAbstractPrintDialog::PageRange;
        if (range.PageNums) {
            // The end is bounded by the corrected start, so the range holds at least one page.
            // With limits 1 to 5, an entry of 7 to 9 becomes 5 to 5, and 4 to 2 becomes 4 to 4.
            range.From = qBound(range.Min, dlg.fromPage(), range.Max);
            range.To = qBound(range.From, dlg.toPage(), range.Max);
        }
        range.Collate = printer.collateCopies();
        VdbPrint().ReadFromPrinter();
        return true;
    }
};

IV64PrintDialog &printDialog()
{
    static QtPrintDialog qt;
    return g_printDialog ? *g_printDialog : qt;
}

std::unique_ptr<IV64PrintDevice> makeDevice()
{
    return g_deviceFactory ? g_deviceFactory() : MakeQtPrintDevice();
}

// One job between the driver and its page loop.
struct TJob {
    TV64PrintRange range;
    TV64PageOrientations orientations; // of the data file, found as its pages are counted
    // Set from the dialog's answer, and also by printStart when it makes the copies itself.
    bool dialogCollate = false;
    bool failed = false; // stopped or broke: the job did not print
};

// A device step that failed.
class EV64Device : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Compares the first ten characters of the first line, reading at most 4096 bytes of it. A file
// that is empty or cannot be opened answers false, which PrintOutJob reports as not being print
// data.
bool startsWithBanner(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QString first = QString::fromUtf8(f.readLine(4096));
    return first.left(10) == QLatin1String("*VELLUM64*");
}

// The page loop (the first tick of the printing dialog).
void printStart(TNowPrintingdlg &dlg, TJob &job)
{
    TV64RenderState &st = V64Render();
    TVDBPrint &vdb = VdbPrint();
    std::unique_ptr<IV64PrintDevice> dev;
    TV64TextFile form;
    TV64TextFile data;
    bool docOpen = false;
    try {
        // Kept aside because the loop advances RenderPageIndex, and each copy has to start again
        // from this page.
        const int startPage = st.RenderPageIndex;
        int copiesToMake = 1;
        // Collated copies are made by running the whole job several times, so the device is set to
        // one copy. With Copies 3 the loop runs three times; leaving the device at 3 as well would
        // give nine sets.
        if (V64Def.Collate == 1 || (V64Def.Copies >= 2 && job.dialogCollate)) {
            job.dialogCollate = true;
            copiesToMake = V64Def.Copies;
            V64Def.Collate = 0;
            V64Def.Copies = 1;
            vdb.SetDevMode(V64Def);
        } else if ((V64Def.Fields & DM_COLLATE) && V64Def.Color == 1) {
            vdb.SetDevMode(V64Def);
        }
        // The PDF name is settled before makeDevice, because the Qt device's constructor chooses
        // full-page drawing from the output format.
        if (!V64Def.PdfFileName.isEmpty() && vdb.PdfFileName() != V64Def.PdfFileName)
            vdb.SetPdfName(V64Def.PdfFileName);
        dev = makeDevice();
        const int dpiX = dev->DpiX();
        // Dots per tenth of a millimetre, an inch being 254 tenths: 600 dpi gives about 2.36.
        const double xp = dpiX / 254.0;
        const double yp = dev->DpiY() / 254.0;

        // Files: both are read with their encoding detected.
        const QString formName = st.ShownFormFile;
        const bool hasForm = !formName.trimmed().isEmpty();
        const QString dataName = st.ShownDataFile;
        if (hasForm) {
            // PrintCurrentPage does not check the files before the dialog opens, so the check has
            // to be here too. No document is open yet, so closing the dialog is enough.
            if (!QFileInfo(formName).isFile()) {
                ShowMessageBox(printMissing(formName), MsgType::Error);
                job.failed = true;
                dlg.done(QDialog::Rejected);
                return;
            }
            HensuuYomikomi(formName, 0, 0);
            if (!form.Open(formName, true))
                throw std::runtime_error("the form file cannot be opened");
        }
        if (dataName.isEmpty()) {
            ShowMessageBox(QStringLiteral("印刷ファイルの指定がありません。"), MsgType::Error);
            job.failed = true;
            dlg.done(QDialog::Rejected);
            return;
        }
        if (!QFileInfo(dataName).isFile()) {
            ShowMessageBox(printMissing(dataName), MsgType::Error);
            job.failed = true;
            dlg.done(QDialog::Rejected);
            return;
        }
        if (!data.Open(dataName, true))
            throw std::runtime_error("the data file cannot be opened");
        // The orientation of the page at a 0-based index; false past the list.
        const auto orientationAt = [&](qsizetype index, int &o) {
            return PageOrientationAt(job.orientations, index, V64Def.Orientation, o);
        };

        // Paper geometry and offsets.
        int w = 0;
        int h = 0;
        GetPaperMillimetres(vdb.GetPaperSize(), w, h);
        vdb.ResetUserPaperSize();
        const QSize printable = dev->PrintableMm();
        // Below mode 2 the nominal paper is used, turned for landscape: 210 x 297 becomes 297 x
        // 210. Otherwise the sheet is taken as the printable area plus 10 mm on each side.
        if (st.PaperMode < 2) {
            if (vdb.Orientation() == 1)
                std::swap(w, h);
        } else {
            w = printable.width() + 20;
            h = printable.height() + 20;
        }
        // Offsets are in tenths of a millimetre. The border between paper edge and printable area
        // is taken off the margin: 210 mm paper with 200 mm printable has 5 mm a side, so an
        // LMARGIN of 100 leaves an offset of 50.
        st.LeftOffset = V64Def.LMARGIN - V64Round((w - printable.width()) / 2.0) * 10;
        st.TopOffset = V64Def.TMARGIN - V64Round((h - printable.height()) / 2.0) * 10;
        st.EvenLeftShift = V64Def.ELMARGIN;
        vdb.SetTTOption(1);
        int o = 0;
        // Pages count from 1 and the orientation list from 0. This has to come before begin(), so
        // that the first sheet is already turned.
        if (orientationAt(startPage - 1, o) && o != vdb.Orientation())
            vdb.SetOrientation(o);

        // The printer page number counts from 1 in each printer document.
        int pageNo = 0;
        // docOpen is set only after BeginDoc succeeds; otherwise the catch below would abort a
        // document that was never begun and, for a PDF, delete the file of that name.
        const auto begin = [&] {
            if (!dev->BeginDoc(V64Def.DocTitlet))
                throw EV64Device(dev->IsPdf() ? "the PDF file cannot be written: " + vdb.PdfFileName().toStdString()
                                              : "the printer refused the document");
            docOpen = true;
            pageNo = 1;
        };
        // A new document for an orientation change, a message or a copy. A
        // PDF stays one document: its next sheet takes the orientation.
        const auto split = [&](int wanted, const QString &message) {
            // docOpen is cleared before EndDoc so that a failed end is not followed by an abort. A
            // negative wanted keeps the current orientation. The orientation is set before the
            // next page or document begins, since that is when it takes effect.
            if (!dev->IsPdf()) {
                docOpen = false;
                if (!dev->EndDoc())
                    throw EV64Device("the printer document cannot be ended");
            }
            if (wanted >= 0 && wanted != vdb.Orientation())
                vdb.SetOrientation(wanted);
            if (!message.isEmpty())
                ShowMessageBox(message, MsgType::Information);
            if (dev->IsPdf()) {
                if (!dev->NewPage())
                    throw EV64Device("the PDF page cannot be begun");
                pageNo = 1;
            } else {
                begin();
            }
        };
        const auto newSheet = [&] {
            if (!dev->NewPage())
                throw EV64Device("the printer page cannot be begun");
            ++pageNo;
        };

        begin();
        const bool formOn = V64Def.FORMPRINT && hasForm;
        const int from = job.range.From;
        for (int copy = copiesToMake; copy > 0;) {
            data.Reset();
            st.RenderPageIndex = startPage;
            const bool rangeMode = job.range.PageNums;
            // The range includes both ends: 3 to 5 gives 3 pages.
            int remaining = rangeMode ? job.range.To - job.range.From + 1 : job.range.Max;
            // Counts the data pages passed so far, which makes it the 0-based index of the next
            // one. For a range from page 3 it starts at 2, and after that page is drawn it is 3,
            // the index of page 4.
            qsizetype pageIndex = 0;
            dlg.SetPageMessage(QString());
            bool formAtEnd = true;
            // The form is drawn first and the data on top of it on the same canvas. In a range the
            // form is moved on as well, so that it matches the first data page; a one-page form
            // needs no skipping.
            if (formOn) {
                form.Reset();
                if (rangeMode && CountPages(formName, false) >= 2)
                    SkipToPage(form, from, true);
                formAtEnd =
                    OutputPage(QStringLiteral("FOM"), form, dev->Canvas(), dpiX, xp, yp, 10, pageNo % 2 == 0, 0, 0, 0);
            }
            if (rangeMode) {
                SkipToPage(data, from, false);
                pageIndex = from - 1;
            }
            while (!data.AtEnd() && remaining > 0) {
                ++pageIndex;
                --remaining;
                // The form pages cycle within those whose fields are loaded.
                const int n = qBound(1, st.FormPageCount + 1, V64FormPages);
                // With from 1 and n 2, sheets 1, 2 and 3 give form pages 0, 1 and 0. Adding n
                // before the second remainder keeps the index from going negative.
                const int formPage = ((pageNo + from - 2) % n + n) % n;
                const bool dataAtEnd = OutputPage(QStringLiteral("DAT"), data, dev->Canvas(), dpiX, xp, yp, 10,
                                                  pageNo % 2 == 0, formPage, 0, 0);
                // A sheet is begun only when another data page will follow; doing it
                // unconditionally would end the job with a blank one.
                if (!dataAtEnd && remaining > 0) {
                    int wanted = -1;
                    // When the orientation of the next page is not known, -1 goes to split and the
                    // current one stays.
                    const bool known = orientationAt(pageIndex, wanted);
                    const QString message = st.PrinterMessage;
                    if ((known && wanted != vdb.Orientation()) || !message.isEmpty())
                        split(known ? wanted : -1, message);
                    else
                        newSheet();
                    dlg.SetPageMessage(QStringLiteral("(Page=%1)").arg(pageNo));
                    // The new sheet gets its form now; the next turn of the loop adds the data. A
                    // form with fewer pages than the data starts over at its first page.
                    if (formOn) {
                        if (form.AtEnd())
                            form.Reset();
                        formAtEnd = OutputPage(QStringLiteral("FOM"), form, dev->Canvas(), dpiX, xp, yp, 10,
                                               pageNo % 2 == 0, 0, 0, 0);
                    }
                }
                ++st.RenderPageIndex;
                // The cancel button and the page display get their turn.
                QCoreApplication::processEvents();
                if (dlg.Cancelled())
                    break;
            }
            // Form pages left when the data has run out are printed without data: a four-page form
            // with two data pages gives sheets 3 and 4 with the form alone. A chosen range skips
            // this, as it would print beyond the pages asked for.
            if (formOn && !dlg.Cancelled() && !rangeMode) {
                while (!formAtEnd && !form.AtEnd()) {
                    newSheet();
                    dlg.SetPageMessage(QStringLiteral("(Page=%1)").arg(pageNo));
                    formAtEnd = OutputPage(QStringLiteral("FOM"), form, dev->Canvas(), dpiX, xp, yp, 10,
                                           pageNo % 2 == 0, 0, 0, 0);
                    QCoreApplication::processEvents();
                    if (dlg.Cancelled())
                        break;
                }
            }
            // Zero ends the copy loop at once after a cancel, so no further document is opened.
            copy = dlg.Cancelled() ? 0 : copy - 1;
            if (copy > 0) {
                // Each copy begins in the orientation of its first page.
                int first = V64Def.Orientation;
                orientationAt((rangeMode ? from : startPage) - 1, first);
                split(first, QString());
            }
        }
        if (dlg.Cancelled()) {
            dev->Abort();
        } else if (!dev->EndDoc()) {
            job.failed = true;
            WriteErrorLog(QStringLiteral("PRINT.メイン:the printer document could not be ended"));
        }
        docOpen = false;
    } catch (const std::exception &e) {
        // This runs inside a timer slot, and exceptions must not pass through Qt's event loop, so
        // every failure derived from std::exception ends here. The cancelled flag and job.failed
        // both make runPrinting answer false.
        dlg.SetCancelled(true);
        job.failed = true;
        if (dev && docOpen)
            dev->Abort();
        form.Close();
        data.Close();
        dlg.done(QDialog::Rejected);
        logPrintError(QStringLiteral("PRINT.メイン"), e);
        return;
    }
    form.Close();
    data.Close();
    dlg.done(dlg.Cancelled() ? QDialog::Rejected : QDialog::Accepted);
}

// Runs the printing dialog with the page loop; answers whether the job printed.
bool runPrinting(TJob &job)
{
    TNowPrintingdlg dlg(QApplication::activeWindow());
    // The dialog's timer is already running, but it can fire only once exec processes events, so
    // the handler is in place in time even with a delay of 0. The captured references stay valid
    // because exec blocks here.
    dlg.SetStartHandler([&dlg, &job] { printStart(dlg, job); });
    dlg.exec();
    // Both are needed: a missing file sets only job.failed, the cancel button only the dialog's
    // flag.
    return !dlg.Cancelled() && !job.failed;
}

// The page loop reads its settings from V64Def, so a new field it depends on must be added here,
// or jobs from another record print with the previous value. The form and data file names are not
// copied; they travel in the render state.
void copyForPrint(const TV64DEF &from, TV64DEF &to)
{
    to.Title = from.Title;
    to.PRINTERNUM = from.PRINTERNUM;
    to.PaperSize = from.PaperSize;
    to.OutPutPaper = from.OutPutPaper;
    to.PaperName = from.PaperName;
    to.DocTitlet = from.DocTitlet;
    to.PdfFileName = from.PdfFileName;
    to.Orientation = from.Orientation;
    to.TMARGIN = from.TMARGIN;
    to.LMARGIN = from.LMARGIN;
    to.ELMARGIN = from.ELMARGIN;
    to.THOSEI = from.THOSEI;
    to.LHOSEI = from.LHOSEI;
    to.FORM_THOSEI = from.FORM_THOSEI;
    to.FORM_LHOSEI = from.FORM_LHOSEI;
    to.NETCOLOR1 = from.NETCOLOR1;
    to.NETCOLOR2 = from.NETCOLOR2;
    to.UserColor1 = from.UserColor1;
    to.UserColor2 = from.UserColor2;
    to.OcrGreen = from.OcrGreen;
    to.OcrBlue = from.OcrBlue;
    to.OcrBrown = from.OcrBrown;
    to.OcrPink = from.OcrPink;
    to.OcrOrange = from.OcrOrange;
    to.OcrViolet = from.OcrViolet;
    to.OcrPurple = from.OcrPurple;
    to.FORMPRINT = from.FORMPRINT;
    to.ShowDLG = from.ShowDLG;
    to.Zoom = from.Zoom;
    to.ModeSw = from.ModeSw;
    to.PaperLength = from.PaperLength;
    to.PaperWidth = from.PaperWidth;
    to.Scale = from.Scale;
    to.Copies = from.Copies;
    to.PrintQuality = from.PrintQuality;
    to.Color = from.Color;
    to.Duplex = from.Duplex;
    to.Collate = from.Collate;
    to.YResolution = from.YResolution;
    to.PageBango = from.PageBango;
    to.V_RATIO = from.V_RATIO;
    to.H_RATIO = from.H_RATIO;
    to.GrayScale = from.GrayScale;
}

} // namespace

std::unique_ptr<IV64PrintDevice> MakeQtPrintDevice()
{
    return std::make_unique<QtPrintDevice>();
}

// An empty factory brings back the Qt device.
void SetV64PrintDeviceFactory(std::function<std::unique_ptr<IV64PrintDevice>()> factory)
{
    g_deviceFactory = std::move(factory);
}

void SetV64PrintDialog(IV64PrintDialog *dialog)
{
    // Only the pointer is kept, so the dialog must outlive its use here; nullptr brings back the
    // Qt dialog.
    g_printDialog = dialog;
}

void SetV64PrintStartDelay(int ms)
{
    g_startDelay = qMax(0, ms);
}

// True only when the job printed. Without Permit the job is just previewed and the answer is
// false, as it is after a cancel or an error.
bool PrintOutJob(TV64DEF &para)
{
    if (!V64Ready())
        return false;
    if (!para.Permit) {
        ShowPreview(para);
        return false;
    }
    bool result = true;
    TV64RenderState &st = V64Render();
    TVDBPrint &vdb = VdbPrint();
    // When the caller passes V64Def itself there is nothing to copy, and the printer layer's
    // current paper is kept.
    const bool own = &para == &V64Def;
    const QString keptPdf = V64Def.PdfFileName;
    try {
        st.ShownFormFile = para.FormFile;
        st.ShownDataFile = para.DataFile;
        st.RenderPageIndex = 1;
        // The early returns below must stay ahead of copyForPrint: they skip the restoring of
        // V64Def.PdfFileName at the end.
        if (!QFileInfo(para.DataFile).isFile()) {
            ShowMessageBox(printMissing(para.DataFile), MsgType::Error);
            return false;
        }
        if (!startsWithBanner(para.DataFile)) {
            ShowMessageBox(QStringLiteral("<VELLUM64>印刷データではありません。"), MsgType::Error);
            return false;
        }
        if (!para.FormFile.trimmed().isEmpty() && !QFileInfo(para.FormFile).isFile()) {
            ShowMessageBox(printMissing(para.FormFile), MsgType::Error);
            return false;
        }
        if (own) {
            // Read before the printer is selected and set again afterwards, so that the selection
            // cannot leave a different paper in force.
            const int paper = vdb.GetPaperSize();
            vdb.SetPrinterIndex(V64Def.PRINTERNUM);
            vdb.SetPaperSize(paper);
        } else {
            copyForPrint(para, V64Def);
            vdb.SetPrinterIndex(V64Def.PRINTERNUM);
            if (V64Def.PaperSize == 0)
                V64Def.PaperSize = vdb.GetPaperNumber(V64Def.PaperName, V64Def.PaperLength, V64Def.PaperWidth, 9);
            // An output paper, when given, takes precedence over the job's own paper size.
            vdb.SetPaperSize(V64Def.OutPutPaper != 0 ? V64Def.OutPutPaper : V64Def.PaperSize);
        }
        vdb.SetDevMode(para);
        // A value out of range falls back to the default, not to the nearest limit: 100 copies
        // become 1, and a zoom of 20 becomes 10.
        if (V64Def.Copies < 1 || V64Def.Copies > 99)
            V64Def.Copies = 1;
        if (V64Def.Zoom < 5 || V64Def.Zoom > 15)
            V64Def.Zoom = 10;
        PreparePages();
        vdb.SetOrientation(V64Def.Orientation);
        // Repeated after SetDevMode, which was given the record before the copy count was checked.
        vdb.SetCopies(V64Def.Copies >= 2 ? V64Def.Copies : 1);

        TJob job;
        job.range.Max = CountPages(st.ShownDataFile, true, job.orientations);
        job.range.To = job.range.Max;
        bool go = true;
        if (V64Def.ShowDLG) {
            go = printDialog().Exec(job.range);
            if (go) {
                // printStart takes its first page from here.
                st.RenderPageIndex = job.range.PageNums ? job.range.From : 1;
                job.dialogCollate = job.range.Collate;
                // The dialog's choices come back through the printer layer into para. For a
                // foreign record, the copies, collation and colour must also reach V64Def, where
                // printStart reads them.
                vdb.GetDevMode(para);
                if (!own) {
                    V64Def.Copies = para.Copies;
                    V64Def.Collate = para.Collate;
                    V64Def.Color = para.Color;
                }
            }
        }
        // A previous job's spacing corrections must not scale this one.
        st.WorkVRatio = 0;
        st.WorkHRatio = 0;
        SetPaperRatios();
        const bool printed = go && runPrinting(job);
        // The page loop may have stopped with the printer turned for a later page, so the job's
        // orientation is put back.
        if (!printed) {
            vdb.SetOrientation(V64Def.Orientation);
            result = false;
        }
    } catch (const std::exception &e) {
        logPrintError(QStringLiteral("PRINT.開始"), e);
        result = false;
    }
    // A PDF name belongs to the one print-out that asked for it.
    if (!own)
        V64Def.PdfFileName = keptPdf;
    return result;
}

// Prints one page by giving the page loop a range that starts and ends on it, without a print
// dialog. Apart from colour and copies, settings such as the margins are used as they stand in
// V64Def.
bool PrintCurrentPage(TV64DEF &para, int page, int orientation)
{
    TV64RenderState &st = V64Render();
    st.RenderPageIndex = page;
    if (!V64Ready())
        return false;
    TVDBPrint &vdb = VdbPrint();
    bool printed = false;
    try {
        st.ShownFormFile = para.FormFile;
        st.ShownDataFile = para.DataFile;
        const int paper = vdb.GetPaperSize();
        vdb.SetPrinterIndex(para.PRINTERNUM);
        vdb.SetPaperSize(paper);
        // Written into the caller's record, which keeps the value 1 afterwards.
        para.Copies = 1;
        if (&para != &V64Def) {
            V64Def.Color = para.Color;
            V64Def.Copies = 1;
        }
        vdb.SetOrientation(orientation);
        TJob job;
        job.range.Max = CountPages(st.ShownDataFile, true, job.orientations);
        job.range.From = page;
        job.range.To = page;
        job.range.PageNums = true;
        st.WorkVRatio = 0;
        st.WorkHRatio = 0;
        SetPaperRatios();
        printed = runPrinting(job);
    } catch (const std::exception &e) {
        logPrintError(QStringLiteral("PRINT.現在のページ"), e);
        printed = false;
    }
    // The page loop may have turned the printer to the page's own orientation, so the caller's is
    // set again whether or not the page printed.
    vdb.SetOrientation(orientation);
    return printed;
}

// ---- the printing dialog ----

TNowPrintingdlg::TNowPrintingdlg(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("印刷"));
    setFont(QFont(V64FontFamily(QStringLiteral("ＭＳ ゴシック"))));
    setFixedSize(280, 125);
    auto *panel = new QFrame(this);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_message = new QLabel(QStringLiteral(" 印刷中です。"), panel);
    m_message->setAlignment(Qt::AlignCenter);
    m_page = new QLabel(panel);
    m_page->setAlignment(Qt::AlignCenter);
    auto *pl = new QVBoxLayout(panel);
    pl->addWidget(m_message);
    pl->addWidget(m_page);
    m_cancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    // Keeps the Enter key from pressing the button by default.
    m_cancel->setAutoDefault(false);
    auto *bl = new QHBoxLayout;
    bl->addStretch();
    bl->addWidget(m_cancel);
    bl->addStretch();
    auto *l = new QVBoxLayout(this);
    l->addWidget(panel);
    l->addLayout(bl);
    connect(m_cancel, &QPushButton::clicked, this, &TNowPrintingdlg::CancelButtonClick);
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(g_startDelay);
    connect(m_timer, &QTimer::timeout, this, &TNowPrintingdlg::tick);
    m_timer->start();
}

void TNowPrintingdlg::showEvent(QShowEvent *event)
{
    // The page line changes with every page: at its laid-out size for good,
    // a new text only repaints it instead of laying the dialog out again.
    m_page->setFixedSize(m_page->size());
    QDialog::showEvent(event);
}

void TNowPrintingdlg::SetPageMessage(const QString &text)
{
    m_page->setText(text);
}

QString TNowPrintingdlg::PageMessage() const
{
    return m_page->text();
}

// Before printing starts, a yes closes the dialog directly. While the loop runs, it only sets the
// flag: the click arrives through the loop's processEvents, so printing pauses during the question
// and the loop stops itself afterwards.
void TNowPrintingdlg::CancelButtonClick()
{
    // The first tick waits while the question is open.
    const bool waiting = m_timer->isActive();
    m_timer->stop();
    if (ShowMessageBox(QStringLiteral("印刷を中止しますか？"), MsgType::Confirmation, MsgButtons::YesNo) == mrYes) {
        m_cancelled = true;
        if (!m_running)
            done(QDialog::Rejected);
        return;
    }
    // After a no, the full start delay begins again.
    if (waiting)
        m_timer->start();
}

// QDialog::reject is not called, so answering no leaves the dialog open. Closing goes through
// done, which does not come back here.
void TNowPrintingdlg::reject()
{
    // Escape and the close box ask as the cancel button does.
    CancelButtonClick();
}

// Events handled during the page loop could lead back here, so m_running blocks a second entry.
void TNowPrintingdlg::tick()
{
    if (m_running || !m_start)
        return;
    m_running = true;
    // Moving the handler out and clearing the member lets it run once only.
    const std::function<void()> start = std::move(m_start);
    m_start = nullptr;
    start();
    m_running = false;
    // printStart closes the dialog itself through done, which hides it; this covers a handler that
    // returns with the dialog still open.
    if (isVisible() && result() == 0 && !m_cancelled)
        done(QDialog::Accepted);
}
