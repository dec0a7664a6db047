/*
 * Keeps the print settings of the program in one record, m_dev, and carries them to a printer
 * device that is either a bound system printer or a PDF writer. Settings setters change the record
 * first and then push it, most through ApplyToPrinter, which sends the whole record again;
 * ReadFromPrinter goes the other way. m_defPrintErr, set when the system names no default printer,
 * turns many getters and setters into fixed answers or no-ops, while PDF output, copies and
 * orientation still work. The single TVDBPrint is made at the first VdbPrint() call, and
 * replaceable factories decide which printer system and device the Make functions return.
 */
#include "print/VdbPrint.h"

#include "print/PrintFonts.h"
#include "print/V64ErrorLog.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>

#include <exception>

namespace {

struct PaperMm {
    int number;
    int width;
    int length;
};
// Whole millimetres, width before length. Entries 46 and 90 are wider than long, so a caller must
// not conclude landscape from the sizes alone.
constexpr PaperMm kPapers[] = {
    {8, 297, 420}, {9, 210, 297}, {11, 148, 210}, {12, 250, 354}, {13, 182, 257}, {16, 254, 356},
    {17, 280, 432}, {44, 229, 280}, {45, 254, 280}, {46, 381, 280}, {90, 305, 280},
};

// The library alone knows no printer of the system.
class NoPrinters : public IV64PrinterSystem {
public:
    QStringList PrinterNames() const override { return {}; }
    int DefaultPrinter() const override { return -1; }
    QList<TPaperEntry> Papers(int) const override { return {}; }
    // Leaves the device as it is. DefaultPrinter answers -1 here, so SelectDefault sets up PDF
    // output without ever calling this.
    void Bind(IV64PrinterDevice &, int) const override {}
};

// A PDF device over a PDF writer with a Qt printer's defaults (A4, 1200 dpi,
// 10-point margins). The writer takes its file when made, so a new file name
// makes a new writer with the same page and resolution.
class PdfWriterDevice : public IV64PrinterDevice {
public:
    // The 1200 dpi hold only until the first SetResolution, which ApplyToPrinter calls with the
    // value for the print quality.
    PdfWriterDevice() : m_writer(std::make_unique<QPdfWriter>(QString())) { m_writer->setResolution(1200); }

    bool IsPdf() const override { return true; }
    void SetPdfFormat() override {}
    void SetNativePrinter(const QString &) override {}
    QString PrinterName() const override { return QString(); }
    void SetOutputFileName(const QString &fileName) override
    {
        // The same name keeps the writer, so a pointer taken from PaintDevice stays valid.
        if (fileName == m_fileName)
            return;
        auto writer = std::make_unique<QPdfWriter>(fileName);
        // Layout and resolution must be taken over before the old writer is destroyed by the
        // assignment below. A pointer obtained earlier from PaintDevice dies with it and has to be
        // fetched again.
        writer->setPageLayout(m_writer->pageLayout());
        writer->setResolution(m_writer->resolution());
        m_writer = std::move(writer);
        m_fileName = fileName;
    }
    QString OutputFileName() const override { return m_fileName; }
    void SetPageSizeMm(const QSizeF &mm) override
    {
        // ExactMatch stops Qt from replacing a size by a standard one that is merely close to it.
        m_writer->setPageSize(QPageSize(mm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
    }
    void SetLandscape(bool landscape) override
    {
        m_writer->setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    }
    QPageLayout PageLayout() const override { return m_writer->pageLayout(); }
    // Copies, collation, colour and duplex are only remembered, so that ReadFromPrinter gets back
    // what was set; they do not reach the PDF writer.
    void SetCopyCount(int copies) override { m_copies = copies; }
    int CopyCount() const override { return m_copies; }
    void SetCollateCopies(bool collate) override { m_collate = collate; }
    bool CollateCopies() const override { return m_collate; }
    void SetColor(bool color) override { m_color = color; }
    bool IsColor() const override { return m_color; }
    void SetDuplex(int duplex) override { m_duplex = duplex; }
    int Duplex() const override { return m_duplex; }
    void SetResolution(int dpi) override { m_writer->setResolution(dpi); }
    int Resolution() const override { return m_writer->resolution(); }
    QPaintDevice *PaintDevice() override { return m_writer.get(); }

private:
    std::unique_ptr<QPdfWriter> m_writer;
    QString m_fileName;
    int m_copies = 1;
    bool m_collate = false;
    bool m_color = true;
    int m_duplex = 1;
};

// A static inside the function exists from the first call on, whatever the order in which other
// files initialise their globals.
std::function<std::unique_ptr<IV64PrinterSystem>()> &systemFactory()
{
    static std::function<std::unique_ptr<IV64PrinterSystem>()> f;
    return f;
}

std::function<std::unique_ptr<IV64PrinterDevice>()> &deviceFactory()
{
    static std::function<std::unique_ptr<IV64PrinterDevice>()> f;
    return f;
}

// Paper length and width are left out on purpose of the start value: SetUserPaperSize adds their
// bits and ResetUserPaperSize clears them.
constexpr quint32 kInitialFields = DM_ORIENTATION | DM_PAPERSIZE | DM_SCALE | DM_COPIES | DM_DEFAULTSOURCE
                                   | DM_PRINTQUALITY | DM_COLOR | DM_DUPLEX | DM_YRESOLUTION | DM_TTOPTION
                                   | DM_COLLATE | DM_FORMNAME;

const QString kNoDefaultPrinter = QStringLiteral("デフォルトのプリンタが現在選択されていません");

void logError(const char *context, const std::exception &e)
{
    WriteErrorLog(QStringLiteral("%1:%2").arg(QLatin1String(context), QString::fromUtf8(e.what())));
}

std::unique_ptr<TVDBPrint> &instance()
{
    static std::unique_ptr<TVDBPrint> vdb;
    return vdb;
}

} // namespace

// Affects only what the Make functions build afterwards; an existing TVDBPrint keeps its system
// and device. An empty function brings back the built-in default.
void SetV64PrinterFactories(std::function<std::unique_ptr<IV64PrinterSystem>()> system,
                            std::function<std::unique_ptr<IV64PrinterDevice>()> device)
{
    systemFactory() = std::move(system);
    deviceFactory() = std::move(device);
}

std::unique_ptr<IV64PrinterSystem> MakeV64PrinterSystem()
{
    return systemFactory() ? systemFactory()() : std::make_unique<NoPrinters>();
}

std::unique_ptr<IV64PrinterDevice> MakeV64PrinterDevice()
{
    return deviceFactory() ? deviceFactory()() : std::make_unique<PdfWriterDevice>();
}

// For an unknown number width and length stay untouched. ApplyToPrinter relies on this to keep its
// preset 210 x 297.
bool V64PaperMillimetres(int number, int &width, int &length)
{
    for (const PaperMm &p : kPapers) {
        if (p.number == number) {
            width = p.width;
            length = p.length;
            return true;
        }
    }
    return false;
}

// Only -4 to -1 are told apart. Every other value, positive ones included, gives 600 dpi.
int V64QualityResolution(int quality)
{
    switch (quality) {
    case -4:
        return 600;
    case -3:
        return 300;
    case -2:
        return 150;
    case -1:
        return 75;
    default:
        return 600;
    }
}

// Both pointers must be non-null, as they are used at once. A failure while choosing the printer
// is logged and leaves a usable object.
TVDBPrint::TVDBPrint(std::unique_ptr<IV64PrinterSystem> system, std::unique_ptr<IV64PrinterDevice> device)
    : m_system(std::move(system)), m_printer(std::move(device))
{
    m_errCnt = 0;
    m_defPrintErr = false;
    m_dev.Fields = kInitialFields;
    m_dev.FormName = QStringLiteral("A4");
    try {
        SelectDefault();
        if (m_defPrintErr) {
            WriteErrorLog(QStringLiteral("Vdb.Create:%1").arg(kNoDefaultPrinter));
        } else {
            m_dev.TTOption = 1;
        }
    } catch (const std::exception &e) {
        logError("Vdb.Create", e);
    }
    // Runs with and without a default printer, so the virtual PDF device gets its page and
    // resolution too. It stands outside the try block: an exception here leaves the constructor.
    ApplyToPrinter();
}

TVDBPrint::~TVDBPrint() = default;

void TVDBPrint::SelectDefault()
{
    const int def = m_system->DefaultPrinter();
    if (def < 0) {
        // No printer to use: a virtual A4 device that writes PDF files.
        m_defPrintErr = true;
        // Printers may exist without one being the default; the index then points at the first,
        // but nothing is bound.
        m_index = m_system->PrinterNames().isEmpty() ? -1 : 0;
        m_printer->SetPdfFormat();
        m_dev.DeviceName.clear();
        return;
    }
    m_index = def;
    LoadDevice();
}

void TVDBPrint::LoadDevice()
{
    // Bind comes first because the resolution read below has to be that of the newly bound
    // printer.
    m_system->Bind(*m_printer, m_index);
    const QStringList names = m_system->PrinterNames();
    m_dev.DeviceName = m_index >= 0 && m_index < names.size() ? names.at(m_index) : QString();
    m_dev.YResolution = m_printer->Resolution();
}

// Pushes the complete record and can be repeated at will. Call it after any change of m_dev or
// after the device was bound anew.
void TVDBPrint::ApplyToPrinter()
{
    IV64PrinterDevice &p = *m_printer;
    int w = 210;
    int l = 297;
    // Number 256 takes the user's own size, in tenths of a millimetre: a width of 2100 becomes
    // 210.0 mm. If either measure is missing, the number is looked up like any other.
    if (m_dev.PaperSize == 256 && m_dev.PaperLength > 0 && m_dev.PaperWidth > 0) {
        w = m_dev.PaperWidth / 10;
        l = m_dev.PaperLength / 10;
        p.SetPageSizeMm(QSizeF(m_dev.PaperWidth / 10.0, m_dev.PaperLength / 10.0));
    } else {
        const bool known = V64PaperMillimetres(m_dev.PaperSize, w, l);
        const QList<TPaperEntry> papers = m_defPrintErr ? QList<TPaperEntry>() : m_system->Papers(m_index);
        for (const TPaperEntry &e : papers) {
            if (e.Number == m_dev.PaperSize) {
                m_dev.FormName = e.Name;
                // The printer's own measures count only for numbers the table lacks; otherwise its
                // entry supplies just the form name. Tenths are cut to whole millimetres: 1055
                // gives 105.
                if (!known && e.Width > 0 && e.Length > 0) {
                    w = e.Width / 10;
                    l = e.Length / 10;
                }
                break;
            }
        }
        p.SetPageSizeMm(QSizeF(w, l));
    }
    p.SetLandscape(m_dev.Orientation == 2);
    p.SetCopyCount(qMax(1, m_dev.Copies));
    p.SetCollateCopies(m_dev.Collate != 0);
    p.SetColor(m_dev.Color == 2);
    p.SetDuplex(m_dev.Duplex == 2 || m_dev.Duplex == 3 ? m_dev.Duplex : 1);
    p.SetResolution(V64QualityResolution(m_dev.PrintQuality));
    // Records what the device reports, which need not be what was asked for.
    m_dev.YResolution = p.Resolution();
}

IV64PrinterDevice &TVDBPrint::Device()
{
    return *m_printer;
}

// The size of the sheet in portrait, whatever the orientation; PrintableMm follows the
// orientation.
QSizeF TVDBPrint::PaperMillimetres() const
{
    const QSizeF mm = m_printer->PageLayout().pageSize().size(QPageSize::Millimeter);
    return mm;
}

QSize TVDBPrint::PrintableMm() const
{
    const QPageLayout layout = m_printer->PageLayout();
    // PDF output counts the whole sheet, a real printer only the area inside its margins.
    const QRectF mm =
        m_printer->IsPdf() ? layout.fullRect(QPageLayout::Millimeter) : layout.paintRect(QPageLayout::Millimeter);
    // The small addition keeps a width computed as 209.9999999 from being cut to 209.
    return QSize(int(mm.width() + 1e-6), int(mm.height() + 1e-6));
}

int TVDBPrint::GetPaperSize()
{
    if (m_defPrintErr)
        return 9;
    try {
        return m_dev.PaperSize;
    } catch (const std::exception &e) {
        logError("Vdb.GetPaper", e);
        return 9;
    }
}

void TVDBPrint::SetPaperSize(int value)
{
    if (m_defPrintErr)
        return;
    // The number is stored before it is applied, so after a logged failure the record still holds
    // the new value.
    try {
        m_dev.PaperSize = value;
        ApplyToPrinter();
    } catch (const std::exception &e) {
        logError("Vdb.SetPaper", e);
    }
}

int TVDBPrint::GetTTOption()
{
    return m_defPrintErr ? 0 : m_dev.TTOption;
}

void TVDBPrint::SetTTOption(int value)
{
    if (m_defPrintErr)
        return;
    m_dev.TTOption = value;
}

int TVDBPrint::GetDuplex()
{
    return m_defPrintErr ? 1 : m_dev.Duplex;
}

// Tenths of a millimetre, length before width. The size takes effect only while the paper size is
// 256, so SetPaperSize(256) is needed as well, in either order.
void TVDBPrint::SetUserPaperSize(int length, int width)
{
    if (m_defPrintErr)
        return;
    try {
        m_dev.Fields |= DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH;
        m_dev.PaperLength = length;
        m_dev.PaperWidth = width;
        ApplyToPrinter();
    } catch (const std::exception &e) {
        logError("Vdb.SetUserPaperSize", e);
    }
}

// The paper number itself stays. If it is still 256, the page comes from the printer's entry for
// it or falls back to 210 x 297.
void TVDBPrint::ResetUserPaperSize()
{
    if (m_defPrintErr)
        return;
    try {
        m_dev.Fields &= ~quint32(DM_PAPERLENGTH | DM_PAPERWIDTH);
        m_dev.PaperLength = 0;
        m_dev.PaperWidth = 0;
        ApplyToPrinter();
    } catch (const std::exception &e) {
        logError("Vdb.ResetUserPaperSize", e);
    }
}

// Paper and orientation are not taken from para; they have setters of their own.
void TVDBPrint::SetDevMode(const TV64DEF &para)
{
    if (m_defPrintErr)
        return;
    try {
        m_dev.Fields |= DM_COLLATE;
        m_dev.Scale = para.Scale;
        m_dev.Copies = para.Copies;
        // Zero in colour, duplex or quality means "not given" and keeps the present value. Scale,
        // copies and collation are taken over even when zero.
        if (para.Color != 0)
            m_dev.Color = para.Color;
        if (para.Duplex != 0)
            m_dev.Duplex = para.Duplex;
        m_dev.Collate = para.Collate;
        if (para.PrintQuality != 0)
            m_dev.PrintQuality = para.PrintQuality;
        ApplyToPrinter();
    } catch (const std::exception &e) {
        logError("Vdb.SetDevMode", e);
    }
}

void TVDBPrint::GetDevMode(TV64DEF &para)
{
    if (m_defPrintErr)
        return;
    para.DeviceName = m_dev.DeviceName;
    para.FormName = m_dev.FormName;
    para.PRINTERNUM = m_index;
    para.PaperLength = m_dev.PaperLength;
    para.PaperWidth = m_dev.PaperWidth;
    // The record counts 1 portrait, 2 landscape; callers use 0 and 1, as in SetOrientation.
    para.Orientation = m_dev.Orientation - 1;
    para.Scale = m_dev.Scale;
    para.Copies = m_dev.Copies;
    para.PrintQuality = m_dev.PrintQuality;
    para.Duplex = m_dev.Duplex;
    para.Collate = m_dev.Collate;
    para.BINNUM = m_dev.DefaultSource;
    para.YResolution = m_dev.YResolution;
    para.Fields = m_dev.Fields;
}

// The name decides first and the size is tried only when no name matched. The answer is 0 without
// a default printer and defNo when nothing fits.
int TVDBPrint::GetPaperNumber(const QString &name, int length, int width, int defNo)
{
    if (m_defPrintErr)
        return 0;
    int result = defNo;
    try {
        const QList<TPaperEntry> papers = m_system->Papers(m_index);
        bool found = false;
        if (!name.isEmpty()) {
            for (const TPaperEntry &e : papers) {
                // Only the printer's name is cut to 64 characters, so a longer name passed in
                // never matches.
                if (e.Name.left(64) == name) {
                    result = e.Number;
                    found = true;
                    break;
                }
            }
        }
        if (!found && length > 0 && width > 0) {
            for (const TPaperEntry &e : papers) {
                // Both measures must differ by less than 1 mm: a length of 2970 accepts 2961 to
                // 2979. The first fitting entry in the printer's order wins.
                if (length - 10 < e.Length && e.Length < length + 10 && width - 10 < e.Width && e.Width < width + 10) {
                    result = e.Number;
                    break;
                }
            }
        }
    } catch (const std::exception &e) {
        logError("Vdb.GetPaperNumber", e);
    }
    return result;
}

// A name switches the device to PDF output; an empty one returns to the selected printer, or to a
// nameless PDF device when there is no default printer.
void TVDBPrint::SetPdfName(const QString &pdfFileName)
{
    // PDF output does not depend on a PDF printer being installed, so it
    // works also without a default printer.
    try {
        m_pdfFileName = pdfFileName;
        if (pdfFileName.isEmpty()) {
            if (m_defPrintErr) {
                m_printer->SetOutputFileName(QString());
                m_printer->SetPdfFormat();
            } else {
                m_printer->SetOutputFileName(QString());
                m_system->Bind(*m_printer, m_index);
            }
        } else {
            m_printer->SetPdfFormat();
            m_printer->SetOutputFileName(pdfFileName);
        }
        // The output behind the device has just changed, so all settings are sent again.
        ApplyToPrinter();
    } catch (const std::exception &e) {
        logError("Vdb.SetPdfName", e);
    }
}

// Goes straight to the device and also works without a default printer. Values below 1 become 1.
void TVDBPrint::SetCopies(int copies)
{
    m_dev.Copies = qMax(1, copies);
    m_printer->SetCopyCount(m_dev.Copies);
}

void TVDBPrint::SetOrientation(int orientation)
{
    // 1 is landscape, anything else portrait. Landscape is stored as 2, which GetDevMode hands
    // back as 1.
    m_dev.Orientation = orientation == 1 ? 2 : 1;
    m_printer->SetLandscape(m_dev.Orientation == 2);
}

// Takes settings changed on the device itself into the record, without which the next
// ApplyToPrinter would overwrite them. Print quality and the user's paper length and width are not
// read back.
void TVDBPrint::ReadFromPrinter()
{
    const IV64PrinterDevice &p = *m_printer;
    // In PDF mode the selected printer is kept, so that SetPdfName with an empty name can return
    // to it.
    if (!p.IsPdf()) {
        const int index = int(m_system->PrinterNames().indexOf(p.PrinterName()));
        if (index >= 0 && index != m_index) {
            m_index = index;
            m_dev.DeviceName = p.PrinterName();
        }
    }
    const int paper = p.PageLayout().pageSize().windowsId();
    // A page size without a Windows number gives 0; the recorded number then stays.
    if (paper > 0)
        m_dev.PaperSize = paper;
    m_dev.Copies = qMax(1, p.CopyCount());
    m_dev.Collate = p.CollateCopies() ? 1 : 0;
    m_dev.Orientation = p.PageLayout().orientation() == QPageLayout::Landscape ? 2 : 1;
    m_dev.Color = p.IsColor() ? 2 : 1;
    m_dev.Duplex = p.Duplex() == 2 ? 2 : p.Duplex() == 3 ? 3 : 1;
}

QStringList TVDBPrint::PrinterNames() const
{
    return m_system->PrinterNames();
}

void TVDBPrint::SetPrinterIndex(int index)
{
    if (m_defPrintErr)
        return;
    const QStringList names = m_system->PrinterNames();
    // -1 asks for the system's default printer. If there is none, the range check below keeps the
    // present printer.
    if (index == -1)
        index = m_system->DefaultPrinter();
    if (index < 0 || index >= names.size())
        return;
    m_index = index;
    // Binding comes before applying, so the settings made so far move on to the new printer.
    LoadDevice();
    ApplyToPrinter();
}

TVDBPrint &VdbPrint()
{
    std::unique_ptr<TVDBPrint> &vdb = instance();
    if (!vdb)
        vdb = std::make_unique<TVDBPrint>();
    return *vdb;
}

// Destroys the previous object, so references from VdbPrint() become invalid. After a null pointer
// the next VdbPrint() makes a new one.
void SetVdbPrint(std::unique_ptr<TVDBPrint> vdb)
{
    instance() = std::move(vdb);
}

// Asks without making the object, unlike VdbPrint().
bool VdbPrintMade()
{
    return instance() != nullptr;
}

int GetPrinterLeftPos(int x, const QString &stDat, const QString &fontName, const QString &align,
                      const QString &fontOption, int fontSize)
{
    // Makes the TVDBPrint if there is none yet. The position is computed with the device's present
    // resolution, so it has to be asked for again after a change of printer or quality.
    IV64PrinterDevice &device = VdbPrint().Device();
    return V64AlignedTextX(device.PaintDevice(), device.Resolution(), x, stDat, fontName, align, fontOption, fontSize);
}
