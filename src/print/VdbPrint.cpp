#include "print/VdbPrint.h"

#include "print/V64ErrorLog.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>

#include <exception>

namespace {

struct PaperMm {
    int number;
    int width;
    int length;
};
constexpr PaperMm kPapers[] = {
    {8, 297, 420}, {9, 210, 297}, {11, 148, 210}, {12, 250, 354}, {13, 182, 257}, {16, 254, 356},
    {17, 280, 432}, {44, 229, 280}, {45, 254, 280}, {46, 381, 280}, {90, 305, 280},
};

class QtPrinterSystem : public IV64PrinterSystem {
public:
    QStringList PrinterNames() const override { return QPrinterInfo::availablePrinterNames(); }
    int DefaultPrinter() const override
    {
        const QString name = QPrinterInfo::defaultPrinterName();
        return name.isEmpty() ? -1 : int(PrinterNames().indexOf(name));
    }
    QList<TPaperEntry> Papers(int index) const override
    {
        QList<TPaperEntry> list;
        const QStringList names = PrinterNames();
        if (index < 0 || index >= names.size())
            return list;
        const QPrinterInfo info = QPrinterInfo::printerInfo(names.at(index));
        for (const QPageSize &ps : info.supportedPageSizes()) {
            TPaperEntry e;
            e.Number = ps.windowsId();
            e.Name = ps.name();
            int w = 0;
            int l = 0;
            if (V64PaperMillimetres(e.Number, w, l)) {
                e.Width = w * 10;
                e.Length = l * 10;
            } else {
                const QSizeF mm = ps.size(QPageSize::Millimeter);
                e.Width = qRound(mm.width() * 10);
                e.Length = qRound(mm.height() * 10);
            }
            list.append(e);
        }
        return list;
    }
    void Bind(QPrinter &printer, int index) const override
    {
        const QStringList names = PrinterNames();
        if (index >= 0 && index < names.size()) {
            printer.setOutputFormat(QPrinter::NativeFormat);
            printer.setPrinterName(names.at(index));
        }
    }
};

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

std::unique_ptr<IV64PrinterSystem> MakeQtPrinterSystem()
{
    return std::make_unique<QtPrinterSystem>();
}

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

TVDBPrint::TVDBPrint(std::unique_ptr<IV64PrinterSystem> system)
    : m_system(std::move(system)), m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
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
    ApplyToPrinter();
}

TVDBPrint::~TVDBPrint() = default;

void TVDBPrint::SelectDefault()
{
    const int def = m_system->DefaultPrinter();
    if (def < 0) {
        // No printer to use: a virtual A4 device that writes PDF files.
        m_defPrintErr = true;
        m_index = m_system->PrinterNames().isEmpty() ? -1 : 0;
        m_printer->setOutputFormat(QPrinter::PdfFormat);
        m_dev.DeviceName.clear();
        return;
    }
    m_index = def;
    LoadDevice();
}

void TVDBPrint::LoadDevice()
{
    m_system->Bind(*m_printer, m_index);
    const QStringList names = m_system->PrinterNames();
    m_dev.DeviceName = m_index >= 0 && m_index < names.size() ? names.at(m_index) : QString();
    m_dev.YResolution = m_printer->resolution();
}

void TVDBPrint::ApplyToPrinter()
{
    QPrinter &p = *m_printer;
    int w = 210;
    int l = 297;
    if (m_dev.PaperSize == 256 && m_dev.PaperLength > 0 && m_dev.PaperWidth > 0) {
        w = m_dev.PaperWidth / 10;
        l = m_dev.PaperLength / 10;
        p.setPageSize(QPageSize(QSizeF(m_dev.PaperWidth / 10.0, m_dev.PaperLength / 10.0), QPageSize::Millimeter,
                                QString(), QPageSize::ExactMatch));
    } else {
        const bool known = V64PaperMillimetres(m_dev.PaperSize, w, l);
        const QList<TPaperEntry> papers = m_defPrintErr ? QList<TPaperEntry>() : m_system->Papers(m_index);
        for (const TPaperEntry &e : papers) {
            if (e.Number == m_dev.PaperSize) {
                m_dev.FormName = e.Name;
                if (!known && e.Width > 0 && e.Length > 0) {
                    w = e.Width / 10;
                    l = e.Length / 10;
                }
                break;
            }
        }
        p.setPageSize(QPageSize(QSizeF(w, l), QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
    }
    p.setPageOrientation(m_dev.Orientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait);
    p.setCopyCount(qMax(1, m_dev.Copies));
    p.setCollateCopies(m_dev.Collate != 0);
    p.setColorMode(m_dev.Color == 2 ? QPrinter::Color : QPrinter::GrayScale);
    p.setDuplex(m_dev.Duplex == 2   ? QPrinter::DuplexLongSide
                : m_dev.Duplex == 3 ? QPrinter::DuplexShortSide
                                    : QPrinter::DuplexNone);
    p.setResolution(V64QualityResolution(m_dev.PrintQuality));
    m_dev.YResolution = p.resolution();
}

QPrinter &TVDBPrint::Printer()
{
    return *m_printer;
}

QSizeF TVDBPrint::PaperMillimetres() const
{
    const QSizeF mm = m_printer->pageLayout().pageSize().size(QPageSize::Millimeter);
    return mm;
}

QSize TVDBPrint::PrintableMm() const
{
    const QPageLayout layout = m_printer->pageLayout();
    const QRectF mm = m_printer->outputFormat() == QPrinter::PdfFormat ? layout.fullRect(QPageLayout::Millimeter)
                                                                       : layout.paintRect(QPageLayout::Millimeter);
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

void TVDBPrint::SetDevMode(const TV64DEF &para)
{
    if (m_defPrintErr)
        return;
    try {
        m_dev.Fields |= DM_COLLATE;
        m_dev.Scale = para.Scale;
        m_dev.Copies = para.Copies;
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
                if (e.Name.left(64) == name) {
                    result = e.Number;
                    found = true;
                    break;
                }
            }
        }
        if (!found && length > 0 && width > 0) {
            for (const TPaperEntry &e : papers) {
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

void TVDBPrint::SetPdfName(const QString &pdfFileName)
{
    // PDF output does not depend on a PDF printer being installed, so it
    // works also without a default printer.
    try {
        m_pdfFileName = pdfFileName;
        if (pdfFileName.isEmpty()) {
            if (m_defPrintErr) {
                m_printer->setOutputFileName(QString());
                m_printer->setOutputFormat(QPrinter::PdfFormat);
            } else {
                m_printer->setOutputFileName(QString());
                m_system->Bind(*m_printer, m_index);
            }
        } else {
            m_printer->setOutputFormat(QPrinter::PdfFormat);
            m_printer->setOutputFileName(pdfFileName);
        }
        ApplyToPrinter();
    } catch (const std::exception &e) {
        logError("Vdb.SetPdfName", e);
    }
}

void TVDBPrint::SetCopies(int copies)
{
    m_dev.Copies = qMax(1, copies);
    m_printer->setCopyCount(m_dev.Copies);
}

void TVDBPrint::SetOrientation(int orientation)
{
    m_dev.Orientation = orientation == 1 ? 2 : 1;
    m_printer->setPageOrientation(m_dev.Orientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait);
}

void TVDBPrint::ReadFromPrinter()
{
    const QPrinter &p = *m_printer;
    if (p.outputFormat() == QPrinter::NativeFormat) {
        const int index = int(m_system->PrinterNames().indexOf(p.printerName()));
        if (index >= 0 && index != m_index) {
            m_index = index;
            m_dev.DeviceName = p.printerName();
        }
    }
    const int paper = p.pageLayout().pageSize().windowsId();
    if (paper > 0)
        m_dev.PaperSize = paper;
    m_dev.Copies = qMax(1, p.copyCount());
    m_dev.Collate = p.collateCopies() ? 1 : 0;
    m_dev.Orientation = p.pageLayout().orientation() == QPageLayout::Landscape ? 2 : 1;
    m_dev.Color = p.colorMode() == QPrinter::Color ? 2 : 1;
    m_dev.Duplex = p.duplex() == QPrinter::DuplexLongSide ? 2 : p.duplex() == QPrinter::DuplexShortSide ? 3 : 1;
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
    if (index == -1)
        index = m_system->DefaultPrinter();
    if (index < 0 || index >= names.size())
        return;
    m_index = index;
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

void SetVdbPrint(std::unique_ptr<TVDBPrint> vdb)
{
    instance() = std::move(vdb);
}
