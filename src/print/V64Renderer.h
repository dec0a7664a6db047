#pragma once
// The page renderer: one page of a print data file (or of its form file)
// read and drawn onto a TV64Canvas, and the page bookkeeping of a job (page
// count, page numbers, orientations, paper ratios) shared by the preview and
// the print-out driver. Main thread only, one rendering at a time.
#include "print/V64Canvas.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <vector>

// A line of a print file that cannot be read (bytes that are no text, a NUL,
// a line beyond the length limit).
class EV64ReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A print file read line by line. Data files are UTF-8; form files are read
// in the encoding their first bytes show (Shift_JIS or UTF-8).
class TV64TextFile {
public:
    // Longest line taken, in bytes.
    static constexpr qint64 MaxLineBytes = 1 << 20;

    bool Open(const QString &fileName, bool detectEncoding = true);
    void Close();
    bool IsOpen() const { return m_file.isOpen() || m_memory; }
    bool AtEnd() const;
    // The next line without its line end. A damaged line is consumed and throws EV64ReadError.
    QString ReadLine();
    // A UTF-8 file read from disk: its lines can be taken as bytes.
    bool ReadsUtf8Bytes() const { return !m_memory && !m_sjis; }
    // For such a file, the next line's bytes without its line end (and the
    // first line's UTF-8 mark), valid until the next read; not yet decoded:
    // DecodeLine gives what ReadLine would. Throws as ReadLine for a line too
    // long or with a NUL.
    QByteArrayView ReadLineBytes();
    QString DecodeLine(QByteArrayView line) const;
    // Back to the first line.
    void Reset();
    QString FileName() const { return m_name; }

private:
    QFile m_file;
    QString m_name;
    bool m_sjis = false;
    bool m_memory = false; // UTF-16 files are decoded whole
    QStringList m_lines;
    qsizetype m_next = 0;
    bool m_first = true;
    std::vector<char> m_buffer;
};

// One data field of a form page: where and in what type a data page's "@"
// lines print its values.
struct TDataField {
    int Cnt = 0; // times printed on the current page
    QString Name; // upper-cased
    int X = 0;
    int Y = 0;
    QString FontName = QStringLiteral("ＭＳ 明朝");
    int FontSize = 10;
    QString FontStyle;
    qint32 Color = 0;
    qint32 BrushColor = 0;
    int iAlign = 0;
    int X2 = 0; // width; in entry 0 the line pitch
    int Lines = 0; // 1: once a page
    int Center = 0;
};
inline constexpr int V64FormPages = 5;
inline constexpr int V64DataFieldEntries = 201;

// The renderer's state shared by the preview and the print-out driver.
struct TV64RenderState {
    int LeftOffset = 0;    // 0.1 mm
    int TopOffset = 0;     // 0.1 mm
    int EvenLeftShift = 0; // 0.1 mm, even pages only
    double WorkVRatio = 0; // per mille, 0 none
    double WorkHRatio = 0;
    QStringList PageNumberList; // per data page its number, "0" unnumbered
    int NumberedPageCount = 0;
    int RenderPageIndex = 1; // 1-based data page being drawn
    int TotalPages = 1;
    int ShownPage = 1;
    QString PrinterMessage; // last MESSAGE drawn on the printer
    int PaperMode = 0;
    // Per form page: entry 0 the line pitch, 1 .. 199 the declared fields.
    QList<QList<TDataField>> DataFields = QList<QList<TDataField>>(V64FormPages, QList<TDataField>(V64DataFieldEntries));
    int FormPageCount = 0;
    // The job on show or in print (preview and print-out driver).
    QString ShownFormFile;
    QString ShownDataFile;
    int ZoomStep = 10;        // preview zoom, 5 .. 20 tenths
    bool DrawingBusy = false; // a preview paint is under way
};
TV64RenderState &V64Render();

// Draws one page of f onto the canvas. kind is "DAT", "FOM" or "SUBFORM";
// xPixel, yPixel are logical units per 0.1 mm; ten logical units are
// viewExtent device units. Answers true when the file ended without a
// page-end line. A page that cannot be read or drawn ends where it broke with
// one "ImageOut.(command):message" line in the error log; nothing is thrown.
bool OutputPage(const QString &kind, TV64TextFile &f, TV64Canvas &canvas, int pixelsPerInch, double xPixel,
                double yPixel, int viewExtent, bool evenPage, int formPage, int offsetX, int offsetY);

// Advances f past the ends of pages 1 .. page - 1; with wrap the end of the
// file counts as a page end and starts the file again. True when reached.
bool SkipToPage(TV64TextFile &f, int page, bool wrap);
// 1 plus the number of page ends; with number (data files) the page-number list is rebuilt.
int CountPages(const QString &fileName, bool number);
// Per page the value of its own ORIENTATION line; none where it has none or
// an unreadable one (the job's orientation then).
using TV64PageOrientations = QList<std::optional<int>>;
// CountPages that also gives each page's own orientation in the same pass
// (empty when the file cannot be opened).
int CountPages(const QString &fileName, bool number, TV64PageOrientations &orientations);
// The orientation of the page at a 0-based index; false past the pages.
bool PageOrientationAt(const TV64PageOrientations &orientations, qsizetype index, int defaultOrientation,
                       int &orientation);
// Per page its orientation, one CR LF separated line each.
QString PageOrientations(const QString &fileName, int defaultOrientation);
// TotalPages from the form and data files of V64Def; ShownPage 1.
void PreparePages();
// The working ratios for the printer's paper and the data paper.
void SetPaperRatios();
// Millimetres of a paper number; an unknown number gives the printer's printable size.
void GetPaperMillimetres(int paper, int &width, int &length);
// Opens the file (code page detected); a missing one shows "<name> が見つかりません。".
bool OpenTextFileChecked(TV64TextFile &f, const QString &fileName);
// The version number of a form file's "VER" line; 0 when there is none.
int ReadFormVersion(const QString &fileName);

// Loads the data fields of a form file, offX/offY (0.1 mm) added to their
// positions. A failure is logged as "ImageOut.HensuuYomikomi:..." and thrown on.
void HensuuYomikomi(const QString &fileName, int offX, int offY);
// The entry 1 .. 100 of the form page whose name is the upper-cased name, or 0.
int FindDataField(int formPage, const QString &name);

// Value vocabularies of the command fields.
qint32 ColorNameToColor(const QString &text, const QString &kind);
qint32 BackColorOf(const QString &text);
int AlignOf(const QString &text);
int FontStyleOf(const QString &option, bool *condensed = nullptr);
QString SubstituteFontName(const QString &name);

// Face names of the installed fonts by character set, filled from the font
// database once (InitFontLists). Shift-JIS: the families with Japanese
// writing; symbol: the symbol families; East European: families that carry
// the Central European letters; OEM: none, the font database has no such set;
// installed: every family. A face equal (case-insensitive) to the one added
// before it is not added again.
struct TV64FontLists {
    QStringList ShiftJisFonts;
    QStringList SymbolFonts;
    QStringList EastEuropeFonts;
    QStringList OemFonts;
    QStringList InstalledFonts;
};
void InitFontLists();
// The lists (filled at the first use when InitFontLists has not run).
const TV64FontLists &V64FontLists();
// 128 when the face (as installed after substitution) is a Shift-JIS face,
// else 2 symbol, 238 East European, 255 OEM, else 0.
int CharsetOfFont(const QString &faceName);
// The barcode face "JAN" of height 3 on the printer's canvas.
void SelectJanFont(TV64Canvas &canvas);
// The bitmap stretched into (x1, y1)-(x2, y2) of the canvas, ANDed with what
// lies beneath when transparent, copied otherwise. A bitmap without pixels,
// a device image beyond memory or any other failure writes one log line
// beginning with the label and draws nothing.
void FitBitmapToDevice(TV64Canvas &canvas, int x1, int y1, const QString &label, bool transparent,
                       const QImage &bitmap, int x2, int y2);
// A field as an integer: decimal, "$" or "0x" hexadecimal, blanks before it;
// def when it is none or beyond 32 bits.
int StrToIntDef(const QString &text, int def);
int StrToIntDef(QStringView text, int def);
// Round half to even; throws std::range_error beyond 32 bits.
int V64Round(double v);
