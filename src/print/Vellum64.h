#pragma once
// The print-job component: a caller sets its properties, starts a job
// (BeginDoc), draws page by page with the drawing methods and Ejectpage
// between pages, ends the job (EndDoc) and then previews or prints it. The
// job is a print data file: UTF-8 without a byte-order mark, CR LF line ends,
// a header block and then one command a line, fields ended by ";", pages
// separated by "E;". Positions are in 0.1 mm, font sizes in points.
#include "platform/rtl/DateTime.h"
#include "print/V64Def.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <span>
#include <stdexcept>

// Creating, writing or closing the data file failed, or a drawing call came
// with no job open.
class EV64IOError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class TV64Margin { pmLeft, pmTop };
enum class TV64Alignment { Left, Center, Right };

#define V64_PROPERTY(type, name, init)                                                                                 \
public:                                                                                                                \
    type name() const { return m_##name; }                                                                             \
    void Set##name(const type &value) { m_##name = value; }                                                            \
                                                                                                                       \
private:                                                                                                               \
    type m_##name = init;

class TVellum64 {
    V64_PROPERTY(QString, DataFile, QString())
    V64_PROPERTY(QString, FormFile, QString())
    V64_PROPERTY(QString, Title, QString())
    // Document name for the print spooler; cleared after each Preview and PrintOut.
    V64_PROPERTY(QString, DocTitle, QString())
    V64_PROPERTY(qint32, OcrGreen, 0x2CBE00)
    V64_PROPERTY(qint32, OcrBlue, 0xAC661F)
    V64_PROPERTY(qint32, OcrBrown, 0x23234D)
    V64_PROPERTY(qint32, OcrPink, 0x7F02F0)
    V64_PROPERTY(qint32, OcrOrange, 0x41B3FE)
    V64_PROPERTY(qint32, OcrViolet, 0x903D57)
    V64_PROPERTY(qint32, OcrPurple, 0x741A82)
    V64_PROPERTY(int, Orientation, 0)
    V64_PROPERTY(int, PaperSize, 9)
    V64_PROPERTY(int, OutPutPaper, 0)
    V64_PROPERTY(QString, PaperName, QStringLiteral("A4"))
    V64_PROPERTY(int, LeftMargin, 0)
    V64_PROPERTY(int, TopMargin, 0)
    V64_PROPERTY(int, EvenLeftMargin, 0)
    V64_PROPERTY(int, LeftCorrect, 0)
    V64_PROPERTY(int, TopCorrect, 0)
    V64_PROPERTY(int, FormLeftMargin, 0)
    V64_PROPERTY(int, FormTopMargin, 0)
    V64_PROPERTY(int, PageNo, 1)
    V64_PROPERTY(bool, PrintFom, true)
    V64_PROPERTY(bool, PrnDlg, true)
    V64_PROPERTY(int, PrinterNum, -1)
    // Kept, not passed on.
    V64_PROPERTY(int, BinNum, 0)
    V64_PROPERTY(qint32, NetColor1, 0xC0C0C0)
    V64_PROPERTY(qint32, NetColor2, 0xC0C0C0)
    V64_PROPERTY(qint32, UserColor1, 0)
    V64_PROPERTY(qint32, UserColor2, 0)
    V64_PROPERTY(bool, SizeChange, false)
    V64_PROPERTY(int, PaperLength, 2970)
    V64_PROPERTY(int, PaperWidth, 2100)
    V64_PROPERTY(bool, ModeSw, false)
    V64_PROPERTY(bool, Permit, true)
    V64_PROPERTY(int, PosCenter, 0)
    V64_PROPERTY(bool, CurrentPage, true)
    V64_PROPERTY(bool, ImageOut, false)
    V64_PROPERTY(int, LineMaxCount, 0)
    V64_PROPERTY(bool, DelFile, true)
    V64_PROPERTY(int, BlankPage, 0)
    V64_PROPERTY(bool, GrayScale, false)
    V64_PROPERTY(bool, PageBango, false)
    V64_PROPERTY(int, PageBangoLeft, 0)
    V64_PROPERTY(int, PageBangoTop, 0)
    V64_PROPERTY(QString, PageBangoFontName, QStringLiteral("ＭＳ 明朝"))
    V64_PROPERTY(int, PageBangoFontSize, 10)
    V64_PROPERTY(bool, PrevPaperButton, false)
    V64_PROPERTY(bool, NextPaperButton, false)
    // Print into this PDF file (PrintOut); cleared after each Preview and PrintOut.
    V64_PROPERTY(QString, PdfFileName, QString())

public:
    TVellum64();
    ~TVellum64();
    TVellum64(const TVellum64 &) = delete;
    TVellum64 &operator=(const TVellum64 &) = delete;

    // Checked properties: a refused value leaves the old one.
    int Copie() const { return m_Copie; }
    void SetCopie(int value); // 1..99
    int Zoom() const { return m_Zoom; }
    void SetZoom(int value); // 5..20
    int Scale() const { return m_Scale; }
    void SetScale(int value); // 50..150
    int PrintQuality() const { return m_PrintQuality; }
    void SetPrintQuality(int value); // -4..-1
    int ColorMode() const { return m_ColorMode; }
    void SetColorMode(int value); // 0..2, anything else stored as 0
    int Duplex() const { return m_Duplex; }
    void SetDuplex(int value); // 1..3
    int Collate() const { return m_Collate; }
    void SetCollate(int value); // 0, 1
    // -50..50 stored as 1000 plus the value, 950..1050 as given, else 1000.
    int VRATIO() const { return m_VRATIO; }
    void SetVRATIO(int value);
    int HRATIO() const { return m_HRATIO; }
    void SetHRATIO(int value);
    // A name is taken only when such a font is installed; empty resolves again.
    QString OcrFontName() const { return m_OcrFontName; }
    void SetOcrFontName(const QString &value);
    QString PageBangoFormat() const { return m_PageBangoFormat; }
    void SetPageBangoFormat(const QString &value);
    int PageBangoParamCount() const { return m_paramCount; }
    TV64Alignment PageBangoAlignment() const;
    void SetPageBangoAlignment(TV64Alignment value);
    int PreviewCloseNum() const { return m_PreviewCloseNum; }

    // Job.
    void BeginDoc(bool dataFileReName);
    void DataHeader();
    void Ejectpage();
    void EndDoc();
    bool IsOpen() const { return m_file.isOpen(); }
    bool Preview();
    bool PrintOut();
    // A new empty "~V6XXXXXX.TMP" file in tmpPath (empty: the user's own
    // temporary folder, SpecialFolders::temp()), kept; its full
    // name, or an empty text when none can be made.
    static QString GetTempFile(const QString &tmpPath);
    void SetPageBango(int x, int y, const QString &pageFormat, const QString &fontName, int fontSize,
                      TV64Alignment alignment);
    // The flag masked with the current printer's field flags for the known flags, else 0.
    quint32 DevModeMemberTest(quint32 member) const;
    // "$" followed by at least six upper-case hexadecimal digits (eight for a negative value).
    static QString Int2Hex(qint32 value);

    // One line each.
    void Line(int x1, int y1, int x2, int y2, int penWidth, int penStyle, const QString &color, bool expand);
    void SetBP(int x1, int y1, int penWidth, int penStyle, const QString &color);
    void LineB(int x1, int y1);
    void SLine(int x1, int y1, int y2, int n, int penWidth, int penStyle, const QString &color,
               const QString &fontName, int fontSize);
    void Box(int x1, int y1, int x2, int y2, int penWidth, int penStyle, const QString &color,
             const QString &brushColor, int brushStyle);
    void RBox(int x1, int y1, int x2, int y2, int x3, int y3, int penWidth, int penStyle, const QString &color,
              const QString &brushColor, int brushStyle);
    void FBox(int x1, int y1, int x2, int y2, const QString &color, int copyMode);
    void Circle(int x1, int y1, int x2, int y2, int penWidth, int penStyle, const QString &color,
                const QString &bColor, int bStyle);
    void Image(int x1, int y1, int x2, int y2, const QString &fName, int copyMode);
    void CHART(int x1, int y1, int x2, int y2, int num, const QString &fName);
    void MARUMOJI(int x, int y, int r, const QString &stDat, const QString &fontName, int fontSize,
                  const QString &fontOption, const QString &color);
    void MARUMOJI2(int x, int y, int r, const QString &stDat, const QString &fontName, int fontSize,
                   const QString &fontOption, const QString &color);
    void Memo(int x1, int y1, int x2, int y2, const QString &stDat, int penWidth, const QString &fontName,
              int fontSize, const QString &fontOption, const QString &color, const QString &bkClear);
    void VText(int x1, int y1, int h, const QString &stDat, const QString &fontName, int fontSize,
               const QString &fontOption, const QString &color, const QString &bkClear);
    void UText(int x1, int y1, int w, const QString &stDat, const QString &fontName, int fontSize,
               const QString &fontOption, const QString &color, const QString &bkClear, const QString &kTrim);
    void MARGIN(TV64Margin margin, int iVal);
    void SetMessage(const QString &value);
    void PrintPortrait();
    void PrintLandscape();
    // The caller's line as it is (line breaks become blanks).
    void WriteText(const QString &textData);
    void SetText(const QString &fieldName, const QString &prnText, int fontSize, const QString &fontOption);
    void PgLabel(int x1, int y1, int w, const QString &stDat, const QString &align, const QString &fontName,
                 int fontSize, const QString &fontOption, const QString &color, const QString &bkClear);

    // Texts and layout.
    void Text(int x, int y, const QString &stDat, const QString &fontName, int fontSize, const QString &fontOption,
              const QString &color, const QString &bkClear, const QString &align, int charPos, int len);
    void NText(int x, int y, const QString &stDat, const QString &fontName, int fontSize, const QString &fontOption,
               const QString &color, const QString &bkClear, const QString &align, int len);
    void CText(int x, int y, const QString &stDat, const QString &fontName, int fontSize, const QString &fontOption,
               const QString &color, const QString &bkClear, const QString &align, int len);
    void Text2(int x, int y, const QString &stDat, const QString &fontName, int fontSize, const QString &fontOption,
               const QString &color, const QString &bkClear, const QString &align, int width, bool isKintou,
               bool isChotai);
    void MText(int x, int y, int cl, int rl, int yh, const QString &stDat, const QString &fontName, int fontSize,
               const QString &fontOption, const QString &color, const QString &bkClear, const QString &align);
    void MText2(int x, int y, int cl, int rl, int yh, const QString &stDat, const QString &fontName, int fontSize,
                const QString &fontOption, const QString &color, const QString &bkClear, const QString &align,
                int rowHeight, int width, bool isChotai);
    // The line count of the last multi-line text.
    int LineCount() const { return m_lineCount; }
    int GetLeftPos(int x, const QString &stDat, const QString &fontName, int fontSize, const QString &fontOption,
                   const QString &align) const;
    void OCRTEXT(double ex, double ey, double pitch, int cMax, int pre, const QString &stDat,
                 const QString &fontName, int fontSize);
    void OCRBOX(int x, int y, int bn, int tb, double h, double w1, double w2, double w3, double ch);
    void STRUCTOUT(std::span<const TPDATA> pdat, bool zeroPrint, double pitch, int yAxisHosei, int exception,
                   bool zeroFormat);

    // Field lines of a form file's named fields.
    void SetMText(const QString &fieldName, const QString &prnText, int cl, int rl, int yAxis);
    void SetMemo(const QString &fieldName, const QString &prnText, int colMax, int rowMax);
    void SetReal(const QString &fieldName, double value, const QString &formatString, int w);
    void SetDete(const QString &fieldName, TDateTime value, const QString &formatString);

    // Files. With datOut the lines of the text file are copied into the job;
    // otherwise one "FORM" line. Throws EV64IOError when the file cannot be read.
    void FormatFileName(const QString &fName, bool datOut, bool variable, int bpx, int bpy);
    // No chart package here: writes an error-log line and nothing else; false.
    bool CHARTEnh(const void *chart, int x1, int y1, int x2, int y2, const QString &fName);

private:
    void writeRaw(const QString &line);
    void writeFields(const QStringList &fields);
    void fillRecord(TV64DEF &rec, bool preview) const;
    void afterOutput(const TV64DEF &rec);
    QStringList memoPieces(const QString &text, int cols) const;
    void fieldLine(const QString &fieldName, const QString &text, const QString &size, const QString &option,
                   const QString &shift);

    QFile m_file;
    bool m_headerWritten = false;
    int m_lineCount = 0;
    int m_paramCount = 0;
    int m_Copie = 1;
    int m_Zoom = 10;
    int m_Scale = 100;
    int m_PrintQuality = 0;
    int m_ColorMode = 0;
    int m_Duplex = 0;
    int m_Collate = 0;
    int m_VRATIO = 1000;
    int m_HRATIO = 1000;
    QString m_OcrFontName;
    QString m_PageBangoFormat = QStringLiteral("(%d/%d)");
    int m_PageBangoAlignment = 2;
    int m_PreviewCloseNum = 0;
};

#undef V64_PROPERTY
