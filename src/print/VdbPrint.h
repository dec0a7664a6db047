#pragma once
// The print library's printer layer: one printer device and its device
// settings in the numbering the print jobs use (paper numbers, duplex and
// colour codes, quality codes), the printer list, the paper list of the
// current printer, and PDF output into a file. Without any default printer
// every operation leaves the settings alone and the readers answer defaults;
// a virtual A4 PDF device still serves previews and PDF output.
//
// The device and the printer list sit behind interfaces: the library itself
// knows no printer of the system and writes PDF through a PDF writer; the
// print screens (src/printui) plug in the system's printers and a QPrinter.
#include "print/V64Def.h"

#include <QList>
#include <QPageLayout>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QPaintDevice;
class IV64PrinterDevice;

// One paper of a printer: its number, name and size in 0.1 mm.
struct TPaperEntry {
    int Number = 0;
    QString Name;
    int Width = 0;
    int Length = 0;
};

// The printers of the system. The screens give the Qt printer list, the
// library alone none; tests give a list of their own.
class IV64PrinterSystem {
public:
    virtual ~IV64PrinterSystem() = default;
    virtual QStringList PrinterNames() const = 0;
    // Position of the default printer in PrinterNames(); -1 when there is none.
    virtual int DefaultPrinter() const = 0;
    virtual QList<TPaperEntry> Papers(int index) const = 0;
    // Points the device at printer index (native output).
    virtual void Bind(IV64PrinterDevice &device, int index) const = 0;
};

// The device the layer configures, in the terms of a Qt printer (the screens
// forward each call to a QPrinter one to one).
class IV64PrinterDevice {
public:
    virtual ~IV64PrinterDevice() = default;
    // PDF output (else native output on a printer of the system).
    virtual bool IsPdf() const = 0;
    virtual void SetPdfFormat() = 0;
    // Native output on the named printer.
    virtual void SetNativePrinter(const QString &printerName) = 0;
    virtual QString PrinterName() const = 0;
    // An empty name ends output into a file.
    virtual void SetOutputFileName(const QString &fileName) = 0;
    virtual QString OutputFileName() const = 0;
    // The paper in millimetres, exactly as given.
    virtual void SetPageSizeMm(const QSizeF &mm) = 0;
    virtual void SetLandscape(bool landscape) = 0;
    virtual QPageLayout PageLayout() const = 0;
    virtual void SetCopyCount(int copies) = 0;
    virtual int CopyCount() const = 0;
    virtual void SetCollateCopies(bool collate) = 0;
    virtual bool CollateCopies() const = 0;
    virtual void SetColor(bool color) = 0;
    virtual bool IsColor() const = 0;
    // 1 one-sided, 2 long edge, 3 short edge.
    virtual void SetDuplex(int duplex) = 0;
    virtual int Duplex() const = 0;
    virtual void SetResolution(int dpi) = 0;
    virtual int Resolution() const = 0;
    // The device text is measured on (and a PDF painted on).
    virtual QPaintDevice *PaintDevice() = 0;
};

// What a layer made without arguments uses: by default no printers and a
// device over a PDF writer; the screens install the system's printers and a
// QPrinter. Empty functions go back to the defaults.
void SetV64PrinterFactories(std::function<std::unique_ptr<IV64PrinterSystem>()> system,
                            std::function<std::unique_ptr<IV64PrinterDevice>()> device);
std::unique_ptr<IV64PrinterSystem> MakeV64PrinterSystem();
std::unique_ptr<IV64PrinterDevice> MakeV64PrinterDevice();

// Field flags of the device settings.
enum : quint32 {
    DM_ORIENTATION = 0x1,
    DM_PAPERSIZE = 0x2,
    DM_PAPERLENGTH = 0x4,
    DM_PAPERWIDTH = 0x8,
    DM_SCALE = 0x10,
    DM_COPIES = 0x100,
    DM_DEFAULTSOURCE = 0x200,
    DM_PRINTQUALITY = 0x400,
    DM_COLOR = 0x800,
    DM_DUPLEX = 0x1000,
    DM_YRESOLUTION = 0x2000,
    DM_TTOPTION = 0x4000,
    DM_COLLATE = 0x8000,
    DM_FORMNAME = 0x10000,
};

// The device settings of the current printer.
struct TV64DevMode {
    QString DeviceName;
    quint32 Fields = 0;
    int Orientation = 1; // 1 portrait, 2 landscape
    int PaperSize = 9;
    int PaperLength = 0;
    int PaperWidth = 0;
    int Scale = 100;
    int Copies = 1;
    int DefaultSource = 7;
    int PrintQuality = -4; // -4 high .. -1 draft
    int Color = 1;         // 1 monochrome, 2 colour
    int Duplex = 1;        // 1 one-sided, 2 long edge, 3 short edge
    int YResolution = 600;
    int TTOption = 0;
    int Collate = 0;
    QString FormName;
};

// Millimetres of the paper numbers the print library knows (8 A3, 9 A4,
// 11 A5, 12 B4 250 x 354, 13 B5 182 x 257, ...); false for any other number.
bool V64PaperMillimetres(int number, int &width, int &length);
// Dots per inch of a print-quality code (-4 600, -3 300, -2 150, -1 75).
int V64QualityResolution(int quality);

class TVDBPrint {
public:
    explicit TVDBPrint(std::unique_ptr<IV64PrinterSystem> system = MakeV64PrinterSystem(),
                       std::unique_ptr<IV64PrinterDevice> device = MakeV64PrinterDevice());
    ~TVDBPrint();
    TVDBPrint(const TVDBPrint &) = delete;
    TVDBPrint &operator=(const TVDBPrint &) = delete;

    bool DefPrintErr() const { return m_defPrintErr; }

    int GetPaperSize();
    void SetPaperSize(int value);
    int GetTTOption();
    void SetTTOption(int value);
    int GetDuplex();
    void SetUserPaperSize(int length, int width);
    void ResetUserPaperSize();
    // Scale, copies and collate always; colour, duplex and quality when not 0.
    void SetDevMode(const TV64DEF &para);
    // DeviceName, FormName, PRINTERNUM, PaperLength, PaperWidth, Orientation,
    // Scale, Copies, PrintQuality, Duplex, Collate, BINNUM, YResolution, Fields.
    void GetDevMode(TV64DEF &para);
    // The paper number of the current printer for a name (exactly), else for a
    // size within 1 mm (strictly), else defNo; 0 without a default printer.
    int GetPaperNumber(const QString &name, int length, int width, int defNo);
    // A file name selects PDF output into that file, whether or not a
    // printer exists; an empty name returns to the printer.
    void SetPdfName(const QString &pdfFileName);
    QString PdfFileName() const { return m_pdfFileName; }

    // The printer object: its list, its current index (-1 with no printer)
    // and its copy count.
    QStringList PrinterNames() const;
    int PrinterIndex() const { return m_index; }
    // -1 selects the default printer; an index outside the list changes nothing.
    void SetPrinterIndex(int index);
    int Copies() const { return m_dev.Copies; }
    // The device's copy count (at least 1).
    void SetCopies(int copies);
    // The printer's orientation: 0 portrait, 1 landscape. Set before a page
    // begins; a PDF takes it at its next page.
    int Orientation() const { return m_dev.Orientation == 2 ? 1 : 0; }
    void SetOrientation(int orientation);
    // Takes back what the platform's print dialog set on the device (printer,
    // copies, collate, orientation, colour, duplex).
    void ReadFromPrinter();

    const TV64DevMode &DevMode() const { return m_dev; }
    // The device, configured from the device settings.
    IV64PrinterDevice &Device();
    // Width and length of the current paper in millimetres.
    QSizeF PaperMillimetres() const;
    // The printable width and height in whole millimetres (HORZSIZE,
    // VERTSIZE) in the printer's orientation; a PDF page is printable whole.
    QSize PrintableMm() const;

private:
    void SelectDefault();
    void LoadDevice();
    void ApplyToPrinter();

    std::unique_ptr<IV64PrinterSystem> m_system;
    std::unique_ptr<IV64PrinterDevice> m_printer;
    TV64DevMode m_dev;
    int m_index = -1;
    int m_errCnt = 0;
    bool m_defPrintErr = false;
    QString m_pdfFileName;
};

// The library's one instance, created at its first use.
TVDBPrint &VdbPrint();
// Replaces the library's instance (tests give a printer list of their own).
void SetVdbPrint(std::unique_ptr<TVDBPrint> vdb);
// True once the library's instance has been made (or set).
bool VdbPrintMade();

// The left edge, in 0.1 mm, of text placed at x with align, measured with
// the printer's resolution.
int GetPrinterLeftPos(int x, const QString &stDat, const QString &fontName, const QString &align,
                      const QString &fontOption, int fontSize);
