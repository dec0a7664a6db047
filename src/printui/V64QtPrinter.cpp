/*
 * Puts the print library's printer interfaces on top of Qt. One class answers which printers
 * exist, which is the default and what paper each offers; the other wraps a single QPrinter and
 * passes settings through to it. The first hands a printer to the second by name.
 * InstallV64QtPrinter registers factories for both with the printer layer, and VdbPrinter reaches
 * the wrapped QPrinter through the layer's current device.
 */
#include "printui/V64QtPrinter.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>

#include <stdexcept>

namespace {

class QtPrinterSystem : public IV64PrinterSystem {
public:
    QStringList PrinterNames() const override { return QPrinterInfo::availablePrinterNames(); }
    int DefaultPrinter() const override
    {
        const QString name = QPrinterInfo::defaultPrinterName();
        // The answer is -1 both when the system names no default and when that name is not in the
        // list.
        return name.isEmpty() ? -1 : int(PrinterNames().indexOf(name));
    }
    QList<TPaperEntry> Papers(int index) const override
    {
        QList<TPaperEntry> list;
        const QStringList names = PrinterNames();
        // The names are fetched anew on each call, so an index kept from an earlier call may lie
        // past the end by now.
        if (index < 0 || index >= names.size())
            return list;
        const QPrinterInfo info = QPrinterInfo::printerInfo(names.at(index));
        for (const QPageSize &ps : info.supportedPageSizes()) {
            TPaperEntry e;
            e.Number = ps.windowsId();
            e.Name = ps.name();
            int w = 0;
            int l = 0;
            // Width and Length are tenths of a millimetre. The library's own whole-millimetre size
            // wins when it knows the paper number: 210 x 297 gives 2100 x 2970. Otherwise Qt's
            // size is rounded, so 215.9 mm gives 2159.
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
    void Bind(IV64PrinterDevice &device, int index) const override
    {
        const QStringList names = PrinterNames();
        // An index out of range, such as the -1 of DefaultPrinter, leaves the device as it was.
        if (index >= 0 && index < names.size())
            device.SetNativePrinter(names.at(index));
    }
};

// Each call goes to the QPrinter as it is.
class QtPrinterDevice : public IV64PrinterDevice {
public:
    QPrinter printer{QPrinter::HighResolution};

    bool IsPdf() const override { return printer.outputFormat() == QPrinter::PdfFormat; }
    void SetPdfFormat() override { printer.setOutputFormat(QPrinter::PdfFormat); }
    void SetNativePrinter(const QString &printerName) override
    {
        // PDF output is left first, so that the name is applied to a native printer.
        printer.setOutputFormat(QPrinter::NativeFormat);
        printer.setPrinterName(printerName);
    }
    QString PrinterName() const override { return printer.printerName(); }
    void SetOutputFileName(const QString &fileName) override { printer.setOutputFileName(fileName); }
    QString OutputFileName() const override { return printer.outputFileName(); }
    void SetPageSizeMm(const QSizeF &mm) override
    {
        // ExactMatch keeps a size that is merely close to a standard sheet from being turned into
        // that sheet.
        printer.setPageSize(QPageSize(mm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
    }
    void SetLandscape(bool landscape) override
    {
        printer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    }
    QPageLayout PageLayout() const override { return printer.pageLayout(); }
    void SetCopyCount(int copies) override { printer.setCopyCount(copies); }
    int CopyCount() const override { return printer.copyCount(); }
    void SetCollateCopies(bool collate) override { printer.setCollateCopies(collate); }
    bool CollateCopies() const override { return printer.collateCopies(); }
    void SetColor(bool color) override { printer.setColorMode(color ? QPrinter::Color : QPrinter::GrayScale); }
    bool IsColor() const override { return printer.colorMode() == QPrinter::Color; }
    void SetDuplex(int duplex) override
    {
        printer.setDuplex(duplex == 2   ? QPrinter::DuplexLongSide
                          : duplex == 3 ? QPrinter::DuplexShortSide
                                        : QPrinter::DuplexNone);
    }
    // Every mode but the two double-sided ones reads back as 1, so a value such as 0 given to
    // SetDuplex does not come back unchanged.
    int Duplex() const override
    {
        return printer.duplex() == QPrinter::DuplexLongSide ? 2 : printer.duplex() == QPrinter::DuplexShortSide ? 3 : 1;
    }
    void SetResolution(int dpi) override { printer.setResolution(dpi); }
    int Resolution() const override { return printer.resolution(); }
    QPaintDevice *PaintDevice() override { return &printer; }
};

} // namespace

std::unique_ptr<IV64PrinterSystem> MakeQtPrinterSystem()
{
    return std::make_unique<QtPrinterSystem>();
}

std::unique_ptr<IV64PrinterDevice> MakeQtPrinterDevice()
{
    return std::make_unique<QtPrinterDevice>();
}

void InstallV64QtPrinter()
{
    SetV64PrinterFactories(MakeQtPrinterSystem, MakeQtPrinterDevice);
    // VdbPrintMade is asked first, since VdbPrint would make a layer just to be looked at. A layer
    // already on a QtPrinterDevice is kept, so a second call does not lose its settings.
    if (VdbPrintMade() && !dynamic_cast<QtPrinterDevice *>(&VdbPrint().Device()))
        SetVdbPrint(nullptr);
}

QPrinter &VdbPrinter()
{
    auto *qt = dynamic_cast<QtPrinterDevice *>(&VdbPrint().Device());
    if (!qt)
        throw std::logic_error("the printer layer has no Qt printer");
    return qt->printer;
}
