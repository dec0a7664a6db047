#pragma once
// The data-list print: the data-set list (or the list of shared-server
// areas) in the order shown on screen, laid out as text and rule commands in
// 0.1 mm on A4 portrait (55 rows a page) or landscape (35 rows, with the data
// code). The commands go to a canvas; the screens write them into a print job
// of the print library, tests record them.
#include "datasets/DataListRecords.h"

#include <QList>
#include <QString>

#include <cstdint>

// The print settings the list print uses.
struct TDataListPrintRec {
    QString PrintName;
    int ColorKbn = 0;      // 0 monochrome, 1 colour
    int PrintFontType = 0; // 0 "ＭＳ 明朝", 1 "ＭＳ ゴシック"
    int TitleFontSize = 16;
    int HeaderFontSize = 9;
    int DetailFontSize = 10;
    QString Sonota;        // "P010=%d": the paper orientation
};
// The defaults (monochrome, font sizes 16 / 9 / 10).
void InitDataListPrintRec(TDataListPrintRec &ARec);

// Colours of a print job (RGB values as the settings keep them).
struct TDataListPrintColors {
    qint32 UserColor1 = 0, UserColor2 = 0;
    qint32 NetColor1 = 0xC0C0C0, NetColor2 = 0xC0C0C0;
    qint32 Green = 0, Blue = 0, Brown = 0, Pink = 0, Orange = 0, Violet = 0, Purple = 0;
    bool Mono = false;
    bool operator==(const TDataListPrintColors &) const = default;
};
// Monochrome (ColorKbn 0): user and named colours 0, nets to their grey.
// Any other ColorKbn changes nothing.
void SetDataListPrintMono(int AColorKbn, TDataListPrintColors &AColors);

enum class TPrAlign : std::uint8_t { Left, Center, Right };

// Where the commands go (coordinates in 0.1 mm from the paper's top left).
class IDataListCanvas {
public:
    virtual ~IDataListCanvas() = default;
    // AOrientation 0 portrait, 1 landscape.
    virtual void BeginDoc(int AOrientation, const TDataListPrintColors &AColors) = 0;
    virtual void NewPage() = 0;
    // AWidth > 0: the text is fitted into that width (condensed when wider).
    virtual void Text(int AX, int AY, const QString &AText, const QString &AFont, int ASize, TPrAlign AAlign,
                      int AWidth) = 0;
    // APenStyle 0 solid, 2 dotted.
    virtual void Line(int AX1, int AY1, int AX2, int AY2, int APenWidth, int APenStyle, qint32 AColor) = 0;
    virtual void EndDoc() = 0;
};

// The commands as recorded, for tests.
struct TPrCommand {
    enum Kind { Begin, Page, Text, Line, End } Kind = Text;
    int X = 0, Y = 0, X2 = 0, Y2 = 0;
    QString Str;
    QString Font;
    int Size = 0;
    TPrAlign Align = TPrAlign::Left;
    int Width = 0;
    int PenWidth = 0, PenStyle = 0;
    qint32 Color = 0;
};
class TRecordingDataListCanvas : public IDataListCanvas {
public:
    void BeginDoc(int AOrientation, const TDataListPrintColors &AColors) override;
    void NewPage() override;
    void Text(int AX, int AY, const QString &AText, const QString &AFont, int ASize, TPrAlign AAlign, int AWidth) override;
    void Line(int AX1, int AY1, int AX2, int AY2, int APenWidth, int APenStyle, qint32 AColor) override;
    void EndDoc() override;
    QList<TPrCommand> Commands;
    int Orientation = -1;
    TDataListPrintColors Colors;
    // The commands of page APage (1-based), without the page breaks.
    QList<TPrCommand> page(int APage) const;
    int pageCount() const;
};

class TPrDataList {
public:
    int PrintType = 0;   // 0 the data-set list, 1 the shared-server list
    int YousiHoukou = 0; // 0 portrait, 1 landscape
    TDataListPrintRec DefaultPrintRec;
    TDataSentakuRecArray AllSentakuListRec;
    TDataSentakuRecDispArray SentakuListRec;
    // The application-data folder printed as "~"; the net colours of the job.
    QString AppData;
    qint32 NetColor1 = 0xC0C0C0, NetColor2 = 0xC0C0C0;

    // Lays the list out onto the canvas (EndDoc also after an error).
    void Layout(IDataListCanvas &ACanvas);
    int PageCount() const { return m_page - 1; }

    static int LinesPerPage(int AYousiHoukou) { return AYousiHoukou == 1 ? 35 : 55; }
    static int RightEdge(int AYousiHoukou) { return AYousiHoukou == 1 ? 2820 : 2000; }
    static int BottomY(int AYousiHoukou) { return AYousiHoukou == 1 ? 1945 : 2820; }
    static QString FontName(int APrintFontType);

private:
    void pageStep(IDataListCanvas &ACanvas);
    void pageHead(IDataListCanvas &ACanvas);
    void row(IDataListCanvas &ACanvas, const TDataListRec &AData, int ANumber, bool ABranch);

    int m_page = 1;
    int m_line = 0;
};
