#pragma once
// The print parameters of one output (paper, printer, margins, colours, preview
// options, page numbering), the page-numbering and print-field records, and
// the library's shared instance V64Def with its ready flag.
#include <QDateTime>
#include <QRect>
#include <QString>
#include <QVariant>

#include <cstdint>

// The library's version text: written into each data file's header and used in
// the default document name.
inline const QString V64Version = QStringLiteral("VCL.2.5");

struct TPAGEBANGO {
    bool Switch = false;
    int Left = 0;
    int Top = 0;
    int Alignment = 2; // 0 left, 1 centre, 2 right
    QString FontName;
    int FontSize = 10;
    QString Format;
    int ParamCount = 0; // the number of "%d" in Format
};

// All output settings of one print-out; texts are not limited in length.
struct TV64DEF {
    QString FormFile;
    QString DataFile;
    QString Title;
    QString DeviceName;
    QString FormName;
    QString DocTitlet;
    QString PdfFileName;
    int PRINTERNUM = 0;
    int PaperSize = 0;
    int OutPutPaper = 0;
    int V_RATIO = 0;
    int H_RATIO = 0;
    QString PaperName;
    int Orientation = 0;
    int TMARGIN = 0;
    int LMARGIN = 0;
    int ELMARGIN = 0;
    int THOSEI = 0;
    int LHOSEI = 0;
    int FORM_THOSEI = 0;
    int FORM_LHOSEI = 0;
    int BINNUM = 0;
    qint32 NETCOLOR1 = 0;
    qint32 NETCOLOR2 = 0;
    qint32 UserColor1 = 0;
    qint32 UserColor2 = 0;
    qint32 OcrGreen = 0;
    qint32 OcrBlue = 0;
    qint32 OcrBrown = 0;
    qint32 OcrPink = 0;
    qint32 OcrOrange = 0;
    qint32 OcrViolet = 0;
    qint32 OcrPurple = 0;
    bool FORMPRINT = false;
    bool ShowDLG = false;
    int Zoom = 0;
    bool SizeChange = false;
    bool ImageOut = false;
    bool CurrentPage = false;
    bool PrevPaperButton = false;
    bool NextPaperButton = false;
    bool ModeSw = false;
    int PaperLength = 0;
    int PaperWidth = 0;
    int Scale = 0;
    int Copies = 0;
    int PrintQuality = 0;
    int Color = 0;
    int Duplex = 0;
    int Collate = 0;
    int YResolution = 0;
    bool Permit = false;
    bool GrayScale = false;
    quint32 Fields = 0;
    TPAGEBANGO PageBango;
};

// The record as the library sets it at program start (paper 9 "A4", 2970 by
// 2100, one copy, zoom 10, the default printer, ...).
TV64DEF V64DefaultRecord();

// The shared record: defaults from program start, filled by the print-job
// component before a preview, read by the preview, the print-out driver and
// the printer layer. Main thread only.
extern TV64DEF V64Def;

// One print field of a structured print-out (STRUCTOUT). The input-control
// members describe a form's editor for the field; the library reads none of them.
struct TPDATA {
    QString KIND; // "NTXT", "CBOX", "MASK", "CTXT", "UTXT", "UTXTS", "VTXT", "KIN", "OCR", "OCRKIN",
                  // "LINE", "BOX", "FRECT", "CIRCLE", "BMP", "BMPAND", "NTXT_C"
    int IME = 0;
    int MAXLEN = 0;
    int X1 = 0;
    int Y1 = 0;
    int X2 = 0;
    int Y2 = 0;
    int UW = 0;
    int PRE = 0;
    QString TEXT;
    QString FONT;  // empty: "ＭＳ 明朝"
    int SIZE = 0;  // 0: 10
    QString COLOR; // empty: "黒"
    void *Edit = nullptr;
    int EWidth = 0;
    int ELeft = 0;
    QString EdHINT;
    QString EdMask;
    QRect RECT;
    bool CHANGE = false;
    QVariant BUFF;
    QVariant IDX;
    int SINT = 0;
    qint64 LINT = 0;
    int PRNOFF = 0; // 1 not printed, 2 an amount printed as "0"
    int Align = 0;  // 0, 1 or 2
    int EHeight = 0;
    QString FIELD;
    void *JPG = nullptr;
};

// Runs the library's start-up once (the printer layer with TrueType option 2);
// answers V64Ready. Called at the first use of the library, since printing
// services can be slow or absent.
bool V64StartUp();
// True when the start-up succeeded; the preview and the print-out driver do
// nothing without it.
bool V64Ready();
// The library's end: not ready until the next start-up.
void V64ShutDown();
