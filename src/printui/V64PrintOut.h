#pragma once
// The print-out driver: a finished job (data file, optional form file drawn
// under every page) sent page by page to the printer or into a PDF file,
// with the platform's print dialog, copies, page range and cancel. The page
// loop runs from the timer of the printing dialog TNowPrintingdlg inside its
// exec() and lets events through between pages, so its cancel button and
// the page display work while pages go out.
//
// The printer device and the print dialog are injectable: tests record
// documents, sheets, orientations and copies and script the dialog.
#include "print/V64Canvas.h"
#include "print/V64Def.h"

#include <QDialog>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QTimer;

// Where the sheets go. One document holds sheets; the canvas draws the
// current sheet. Orientation and copies are the printer layer's
// (VdbPrint()), taken when a document or sheet begins.
class IV64PrintDevice {
public:
    virtual ~IV64PrintDevice() = default;
    // PDF output: the whole job is one document in one file.
    virtual bool IsPdf() const = 0;
    // Device pixels per inch (LOGPIXELSX, LOGPIXELSY).
    virtual int DpiX() const = 0;
    virtual int DpiY() const = 0;
    // The printable width and height in whole millimetres (HORZSIZE, VERTSIZE).
    virtual QSize PrintableMm() const = 0;
    // Begins a document with its first sheet; false when it cannot (a PDF
    // file that cannot be written, a printer that refuses the job).
    virtual bool BeginDoc(const QString &title) = 0;
    // The next sheet of the document; false when the device failed.
    virtual bool NewPage() = 0;
    // Ends the document (sends it); false when the device failed.
    virtual bool EndDoc() = 0;
    // Drops the document; a PDF file begun for it is removed.
    virtual void Abort() = 0;
    virtual TV64Canvas &Canvas() = 0;
};

// The device over the printer layer's QPrinter (a printer, or a PDF file
// when VdbPrint().PdfFileName() is set).
std::unique_ptr<IV64PrintDevice> MakeQtPrintDevice();

// The page range and collation of the print dialog.
struct TV64PrintRange {
    int Min = 1;
    int Max = 1;
    int From = 1;
    int To = 1;
    bool PageNums = false; // the range is "page numbers" (else all pages)
    bool Collate = false;
};

// The platform's print dialog; answers whether it was confirmed.
class IV64PrintDialog {
public:
    virtual ~IV64PrintDialog() = default;
    virtual bool Exec(TV64PrintRange &range) = 0;
};

// Tests install their own device and dialog; nullptr goes back to the Qt ones.
void SetV64PrintDeviceFactory(std::function<std::unique_ptr<IV64PrintDevice>()> factory);
void SetV64PrintDialog(IV64PrintDialog *dialog);
// The printing dialog's first tick comes after this many milliseconds (500).
void SetV64PrintStartDelay(int ms);

// Prints the whole job of para (all pages, or the range chosen in the print
// dialog when ShowDLG). False when it was refused, cancelled, failed, not
// permitted (the job is then previewed) or not found.
bool PrintOutJob(TV64DEF &para);
// Prints page `page` of the job alone, without the print dialog, the printer
// set to orientation (0 portrait, 1 landscape). False when it did not print.
bool PrintCurrentPage(TV64DEF &para, int page, int orientation);

// The printing dialog: " 印刷中です。", the page in hand and "ｷｬﾝｾﾙ".
class TNowPrintingdlg : public QDialog {
    Q_OBJECT
public:
    explicit TNowPrintingdlg(QWidget *parent = nullptr);
    // The handler of the first tick (the driver's page loop).
    void SetStartHandler(std::function<void()> handler) { m_start = std::move(handler); }
    void SetPageMessage(const QString &text);
    QString PageMessage() const;
    QPushButton *CancelButton() const { return m_cancel; }
    // Asks "印刷を中止しますか？"; Yes sets the cancel flag.
    void CancelButtonClick();
    bool Cancelled() const { return m_cancelled; }
    void SetCancelled(bool on) { m_cancelled = on; }

protected:
    void reject() override;
    void showEvent(QShowEvent *event) override;

private:
    void tick();
    QLabel *m_message;
    QLabel *m_page;
    QPushButton *m_cancel;
    QTimer *m_timer;
    std::function<void()> m_start;
    bool m_running = false;
    bool m_cancelled = false;
};
