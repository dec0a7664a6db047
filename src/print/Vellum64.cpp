/*
 * Builds a print job as a text file of semicolon-separated command lines and hands that file, with
 * a settings record, to the installed output for preview or printing. BeginDoc opens the file and
 * writes the header, the drawing and field methods append lines through writeFields and writeRaw,
 * Ejectpage closes a page with "E;", and EndDoc closes the file before Preview or PrintOut runs.
 * Writing a line without an open job throws. The output pointer, V64Def and the VdbPrint instance
 * are shared by all objects, and after each output the printer and copy count are read back from
 * VdbPrint.
 */
#include "print/Vellum64.h"

#include "foundation/DateFormat.h"
#include "foundation/DisplayWidth.h"
#include "foundation/TextCodePage.h"
#include "platform/os/SpecialFolders.h"
#include "print/PrintFonts.h"
#include "print/PrintHelpers.h"
#include "print/V64ErrorLog.h"
#include "print/V64Output.h"
#include "print/VdbPrint.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <cmath>
#include <limits>

namespace {

// Not owned here. While it is null, Preview and PrintOut return false but still run afterOutput.
IV64Output *g_output = nullptr;

const QString kBlack = QStringLiteral("黒");
const QString kWhite = QStringLiteral("白");

// Text fields that are drawn get colons for semicolons, the field separator.
QString colons(const QString &text)
{
    // writeFields adds separators without looking into the fields, so a semicolon left in the text
    // would shift every field behind it: "a;b" goes out as "a:b".
    QString s = text;
    s.replace(u';', u':');
    return s;
}

// "ON" and "OFF" are written "1"; a colour as given.
QString background(const QString &bkClear)
{
    // The comparison is exact, so "off" in small letters is passed on as if it were a colour.
    return bkClear == QLatin1String("ON") || bkClear == QLatin1String("OFF") ? QStringLiteral("1") : bkClear;
}

QString num(qint64 v)
{
    return QString::number(v);
}

// A line break inside a field would split the command line and could add a
// page end or another command: CR and LF become blanks.
QString oneLine(const QString &field)
{
    // Each character is replaced by itself, so CR LF becomes two blanks and the length stays the
    // same.
    QString s = field;
    s.replace(u'\r', u' ');
    s.replace(u'\n', u' ');
    return s;
}

// The text split at its line breaks (CR LF, CR, LF); an empty text has no line.
QStringList splitLines(const QString &text)
{
    // QString::split would return one empty piece here; callers test for an empty list to
    // recognise a text without lines.
    if (text.isEmpty())
        return {};
    // CR LF comes first in the pattern so that it counts as one break: "a\r\nb\r\n" splits into a,
    // b and an empty piece, which is then dropped.
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    // A final line break ends the last line rather than opening a new one.
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Checks a page-number format by formatting it with `args` integers: every
// conversion must be an integer one and find its argument.
bool tryPageFormat(const QString &format, int args)
{
    // Index of the argument the next conversion takes. "(%d/%d)" with args 2 moves it 0, 1, 2 and
    // passes; with args 1 the second conversion finds no argument and the format is refused.
    int next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format[i] != u'%')
            continue;
        ++i;
        if (i >= format.size())
            return false;
        // "%%" is a literal percent sign and takes no argument.
        if (format[i] == u'%')
            continue;
        // [index:] [-] [width] [.precision] type
        qsizetype j = i;
        // Leading digits are an argument index only when a colon follows. "%1:d" sets next to 1;
        // for "%5d" the scan goes back to i and reads the 5 again as a width.
        QString digits;
        while (j < format.size() && (format[j].isDigit() || format[j] == u'*'))
            digits += format[j++];
        if (j < format.size() && format[j] == u':') {
            if (digits.contains(u'*'))
                return false;
            next = digits.isEmpty() ? 0 : digits.toInt();
            ++j;
        } else {
            j = i;
        }
        if (j < format.size() && format[j] == u'-')
            ++j;
        // Used for both width and precision. A star takes an argument of its own, so "%*d" needs
        // two and fails with args 1.
        auto skipNumber = [&]() {
            if (j < format.size() && format[j] == u'*') {
                ++next; // the width comes from an argument
                ++j;
                return;
            }
            while (j < format.size() && format[j].isDigit())
                ++j;
        };
        skipNumber();
        if (j < format.size() && format[j] == u'.') {
            ++j;
            skipNumber();
        }
        if (j >= format.size())
            return false;
        const QChar type = format[j].toLower();
        if (type != u'd' && type != u'u' && type != u'x')
            return false;
        if (next >= args)
            return false;
        ++next;
        // Leaves i on the type letter; the loop's own increment then steps past it.
        i = j;
    }
    return true;
}

} // namespace

IV64Output *V64Output()
{
    return g_output;
}

void SetV64Output(IV64Output *output)
{
    // Only the pointer is kept, so the caller must keep the object alive until another one or null
    // is set.
    g_output = output;
}

TVellum64::TVellum64()
{
    V64StartUp();
    m_OcrFontName = V64ResolveOcrFont();
    // The first call creates the shared printer layer if none has been set yet.
    TVDBPrint &vdb = VdbPrint();
    m_PrinterNum = -1;
    // Without a printer list or a default printer the number stays -1, the index VdbPrint also
    // uses for no printer.
    if (!vdb.PrinterNames().isEmpty() && !vdb.DefPrintErr())
        m_PrinterNum = vdb.PrinterIndex();
}

TVellum64::~TVellum64()
{
    // Closes without checking for errors, because a destructor must not throw; a job that has to
    // report a failed last write must go through EndDoc.
    if (m_file.isOpen())
        m_file.close();
}

void TVellum64::SetCopie(int value)
{
    // A value outside the range is ignored and the old one stays. SetZoom, SetScale,
    // SetPrintQuality, SetDuplex and SetCollate work the same way.
    if (value >= 1 && value <= 99)
        m_Copie = value;
}

void TVellum64::SetZoom(int value)
{
    if (value >= 5 && value <= 20)
        m_Zoom = value;
}

void TVellum64::SetScale(int value)
{
    if (value >= 50 && value <= 150)
        m_Scale = value;
}

void TVellum64::SetPrintQuality(int value)
{
    if (value >= -4 && value <= -1)
        m_PrintQuality = value;
}

void TVellum64::SetColorMode(int value)
{
    // Unlike the neighbouring setters, a bad value resets the mode to 0 instead of keeping the old
    // one.
    m_ColorMode = value >= 0 && value <= 2 ? value : 0;
}

void TVellum64::SetDuplex(int value)
{
    if (value >= 1 && value <= 3)
        m_Duplex = value;
}

void TVellum64::SetCollate(int value)
{
    if (value == 0 || value == 1)
        m_Collate = value;
}

// Gives a ratio in thousandths from either of two notations: a value from -50 to 50 is an offset
// from 1000, and one from 950 to 1050 is the ratio itself. Both -20 and 980 give 980; anything
// else, such as 200, gives 1000.
static int ratioOf(int value)
{
    if (value >= -50 && value <= 50)
        return 1000 + value;
    if (value >= 950 && value <= 1050)
        return value;
    return 1000;
}

void TVellum64::SetVRATIO(int value)
{
    m_VRATIO = ratioOf(value);
}

void TVellum64::SetHRATIO(int value)
{
    m_HRATIO = ratioOf(value);
}

void TVellum64::SetOcrFontName(const QString &value)
{
    // An empty name looks up the default OCR font again; a font that is not installed is ignored
    // and the current one stays.
    if (value.isEmpty())
        m_OcrFontName = V64ResolveOcrFont();
    else if (V64FontInstalled(value))
        m_OcrFontName = value;
}

void TVellum64::SetPageBangoFormat(const QString &value)
{
    // Counts "%d" in either case. The format is accepted only with one or two of them and when
    // tryPageFormat finds an argument for every conversion.
    m_paramCount = int(value.toUpper().count(QLatin1String("%D")));
    if ((m_paramCount == 1 || m_paramCount == 2) && tryPageFormat(value, m_paramCount)) {
        m_PageBangoFormat = value;
    } else {
        // A refused format turns page numbers off for the job, so callers that want them on must
        // set the switch before calling, as SetPageBango does.
        m_PageBango = false;
        m_PageBangoFormat = QStringLiteral("(%d/%d)");
    }
}

// 0 is left and 1 is centre; every other stored number reads as right. The number itself is what
// goes into the header and the settings record.
TV64Alignment TVellum64::PageBangoAlignment() const
{
    return m_PageBangoAlignment == 0   ? TV64Alignment::Left
           : m_PageBangoAlignment == 1 ? TV64Alignment::Center
                                       : TV64Alignment::Right;
}

void TVellum64::SetPageBangoAlignment(TV64Alignment value)
{
    m_PageBangoAlignment = value == TV64Alignment::Left ? 0 : value == TV64Alignment::Center ? 1 : 2;
}

void TVellum64::SetPageBango(int x, int y, const QString &pageFormat, const QString &fontName, int fontSize,
                             TV64Alignment alignment)
{
    // Must come before SetPageBangoFormat, which switches the numbers off again for a bad format;
    // in the other order they would stay on in spite of the refusal.
    m_PageBango = true;
    m_PageBangoLeft = x;
    m_PageBangoTop = y;
    SetPageBangoFormat(pageFormat);
    m_PageBangoFontName = fontName;
    m_PageBangoFontSize = fontSize;
    SetPageBangoAlignment(alignment);
}

// Returns the flag bit itself when the current device settings have it, else 0. Only single flags
// from the list are answered: 3, the sum of orientation and paper size, gives 0.
quint32 TVellum64::DevModeMemberTest(quint32 member) const
{
    static const quint32 known[] = {1,      2,      4,      8,       16,      256,     512,
                                    1024,   2048,   4096,   8192,    0x4000,  0x8000,  0x10000,
                                    0x40000, 0x80000, 0x100000, 0x200000, 0x400000};
    for (quint32 k : known) {
        if (k == member)
            return member & VdbPrint().DevMode().Fields;
    }
    return 0;
}

QString TVellum64::Int2Hex(qint32 value)
{
    // Pads to six digits but does not cut longer ones: 255 gives "$0000FF", and -1, read as
    // unsigned, gives "$FFFFFFFF".
    return u'$' + QString::number(quint32(value), 16).toUpper().rightJustified(6, u'0');
}

// Reserves a unique name by creating an empty file in the given folder, or in the temporary folder
// when none is given. Every failure returns an empty name, which BeginDoc turns into an exception.
QString TVellum64::GetTempFile(const QString &tmpPath)
{
    QString folder = tmpPath;
    if (folder.isEmpty())
        folder = SpecialFolders::temp();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return QString();
    QTemporaryFile tmp(QDir(folder).filePath(QStringLiteral("~V6XXXXXX.TMP")));
    // The file has to outlive this object, since BeginDoc opens it again by name.
    tmp.setAutoRemove(false);
    if (!tmp.open())
        return QString();
    const QString name = QFileInfo(tmp.fileName()).absoluteFilePath();
    tmp.close();
    return name;
}

// ---- job -----------------------------------------------------------------

void TVellum64::BeginDoc(bool dataFileReName)
{
    // Taken before the rename below; otherwise the temporary file's name would become the document
    // title.
    if (m_DocTitle.isEmpty())
        m_DocTitle = QFileInfo(m_DataFile).completeBaseName();
    // The temporary file is placed in the folder of the data file named so far, and the old name
    // is given up.
    if (dataFileReName)
        m_DataFile = GetTempFile(m_DataFile.isEmpty() ? QString() : QFileInfo(m_DataFile).absolutePath());
    // QFile does not allow its name to be changed while it is open, so a job that was not ended is
    // closed first.
    if (m_file.isOpen())
        m_file.close();
    m_headerWritten = false;
    m_file.setFileName(m_DataFile);
    // The empty name is tested too, because that is how GetTempFile reports failure.
    if (m_DataFile.isEmpty() || !m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EV64IOError("the print data file cannot be created: " + m_DataFile.toStdString());
    DataHeader();
}

void TVellum64::DataHeader()
{
    // One header per job: BeginDoc and EndDoc reset the flag, and further calls in between write
    // nothing.
    if (m_headerWritten)
        return;
    const auto flag = [](bool b) { return b ? QStringLiteral("TRUE") : QStringLiteral("FALSE"); };
    QString path = QFileInfo(m_DataFile).absolutePath();
    // The length test keeps a root folder "/" from being cut down to nothing.
    while (path.size() > 1 && (path.endsWith(u'/') || path.endsWith(u'\\')))
        path.chop(1);
    // The settings are read at this moment. One changed after BeginDoc no longer reaches the
    // header, only the record that fillRecord builds.
    const QStringList lines = {
        QStringLiteral("*VELLUM64*") + QChar(0x25A1) + QString(60, u'*'),
        QStringLiteral("*[SETTING]"),
        QStringLiteral("*PATH=") + path,
        QStringLiteral("*VERSION=") + V64Version,
        QStringLiteral("*DATE=") + QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd")),
        QStringLiteral("*TITLE=") + m_Title,
        QStringLiteral("*FORMFILE=") + m_FormFile,
        QStringLiteral("*PAPERSIZE=") + num(m_PaperSize),
        QStringLiteral("*OUTPUTPAPER=") + num(m_OutPutPaper),
        QStringLiteral("*ORIENTATION=") + num(m_Orientation),
        QStringLiteral("*TOPMARGIN=") + num(m_TopMargin),
        QStringLiteral("*LEFTMARGIN=") + num(m_LeftMargin),
        QStringLiteral("*FORMTOPMARGIN=") + num(m_FormTopMargin),
        QStringLiteral("*FORMLEFTMARGIN=") + num(m_FormLeftMargin),
        QStringLiteral("*NETC1=") + Int2Hex(m_NetColor1),
        QStringLiteral("*NETC2=") + Int2Hex(m_NetColor2),
        QStringLiteral("*USERC1=") + Int2Hex(m_UserColor1),
        QStringLiteral("*USERC2=") + Int2Hex(m_UserColor2),
        QStringLiteral("*FORMPRINT=") + flag(m_PrintFom),
        QStringLiteral("*COPIES=") + num(m_Copie),
        QStringLiteral("*PAGENOSWITCH=") + flag(m_PageBango),
        QStringLiteral("*PAGENOLEFT=") + num(m_PageBangoLeft),
        QStringLiteral("*PAGENOTOP=") + num(m_PageBangoTop),
        QStringLiteral("*PAGENOALIGNMENT=") + num(m_PageBangoAlignment),
        QStringLiteral("*PAGENOFORMAT=") + m_PageBangoFormat,
        QString(61, u'*') + QStringLiteral("VELLUM64*"),
    };
    // A title or path containing a line break would otherwise split into two header lines.
    for (const QString &line : lines)
        writeRaw(oneLine(line));
    m_headerWritten = true;
}

void TVellum64::Ejectpage()
{
    // Tested before the increment, because overflowing a signed int is undefined behaviour.
    if (m_PageNo == std::numeric_limits<int>::max())
        throw std::overflow_error("page number overflow");
    ++m_PageNo;
    // With m_BlankPage set, a box one unit wide is written so that the page holds a command even
    // when nothing else was drawn on it.
    if (m_BlankPage != 0)
        Box(100, 100, 101, 101, 0, 0, kBlack, kWhite, 1);
    writeRaw(QStringLiteral("E;"));
}

// Ends the job by closing the file. Without an open file it only resets the header flag.
void TVellum64::EndDoc()
{
    if (m_file.isOpen()) {
        m_file.close();
        // Buffered data may reach the disk only during the close, so a full disk can show up here
        // after every single write has succeeded.
        if (m_file.error() != QFileDevice::NoError) {
            // Reset before the throw as well, so that a later job writes its header.
            m_headerWritten = false;
            throw EV64IOError("the print data file cannot be closed: " + m_DataFile.toStdString());
        }
    }
    m_headerWritten = false;
}

void TVellum64::writeRaw(const QString &line)
{
    if (!m_file.isOpen())
        throw EV64IOError("no print job is open");
    const QByteArray bytes = line.toUtf8() + "\r\n";
    // Catches a short write as well as the -1 that QFile returns on failure.
    if (m_file.write(bytes) != bytes.size())
        throw EV64IOError("the print data file cannot be written: " + m_DataFile.toStdString());
}

void TVellum64::writeFields(const QStringList &fields)
{
    // Every field ends with a semicolon, the last one included: LEFTMARGIN with 5 becomes
    // "LEFTMARGIN;5;".
    QString line;
    for (const QString &f : fields) {
        line += oneLine(f);
        line += u';';
    }
    writeRaw(line);
}

// Copies the job's settings into the record the output works from. Preview fills the global
// V64Def, which keeps its earlier values in fields not set here, while PrintOut starts with a
// fresh record.
void TVellum64::fillRecord(TV64DEF &rec, bool preview) const
{
    rec.FormFile = m_FormFile;
    rec.DataFile = m_DataFile;
    rec.Title = m_Title;
    rec.PaperName = m_PaperName;
    // The title for the output falls back to m_Title and then to a fixed name with the version, so
    // it is never empty.
    rec.DocTitlet = !m_DocTitle.isEmpty() ? m_DocTitle
                    : !m_Title.isEmpty()  ? m_Title
                                          : QStringLiteral("VELLUM64-") + V64Version;
    rec.PRINTERNUM = m_PrinterNum;
    rec.PaperSize = m_PaperSize;
    rec.OutPutPaper = m_OutPutPaper;
    rec.Orientation = m_Orientation;
    rec.Scale = m_Scale;
    rec.PrintQuality = m_PrintQuality;
    rec.Duplex = m_Duplex;
    rec.Collate = m_Collate;
    rec.Copies = m_Copie;
    rec.Color = m_ColorMode;
    rec.TMARGIN = m_TopMargin;
    rec.LMARGIN = m_LeftMargin;
    // The even-page margin is handed on as a difference from the left margin: left 30 and even 50
    // give 20. An even margin of 0 means none is set and gives no difference.
    rec.ELMARGIN = m_EvenLeftMargin != 0 ? m_EvenLeftMargin - m_LeftMargin : 0;
    rec.THOSEI = m_TopCorrect;
    rec.LHOSEI = m_LeftCorrect;
    rec.FORM_THOSEI = m_FormTopMargin;
    rec.FORM_LHOSEI = m_FormLeftMargin;
    rec.NETCOLOR1 = m_NetColor1;
    rec.NETCOLOR2 = m_NetColor2;
    rec.UserColor1 = m_UserColor1;
    rec.UserColor2 = m_UserColor2;
    rec.OcrGreen = m_OcrGreen;
    rec.OcrBlue = m_OcrBlue;
    rec.OcrBrown = m_OcrBrown;
    rec.OcrPink = m_OcrPink;
    rec.OcrOrange = m_OcrOrange;
    rec.OcrViolet = m_OcrViolet;
    rec.OcrPurple = m_OcrPurple;
    rec.FORMPRINT = m_PrintFom;
    rec.ShowDLG = m_PrnDlg;
    rec.Zoom = m_Zoom;
    rec.SizeChange = m_SizeChange;
    rec.ModeSw = m_ModeSw;
    rec.PaperLength = m_PaperLength;
    rec.PaperWidth = m_PaperWidth;
    rec.Permit = m_Permit;
    rec.ImageOut = m_ImageOut;
    rec.CurrentPage = m_CurrentPage;
    rec.GrayScale = m_GrayScale;
    rec.V_RATIO = m_VRATIO;
    rec.H_RATIO = m_HRATIO;
    // The page buttons belong to the preview and the PDF name to printing; the other mode's fields
    // are left as the record had them.
    if (preview) {
        rec.PrevPaperButton = m_PrevPaperButton;
        rec.NextPaperButton = m_NextPaperButton;
    } else {
        rec.PdfFileName = m_PdfFileName;
    }
    rec.PageBango.Switch = m_PageBango;
    rec.PageBango.Left = m_PageBangoLeft;
    rec.PageBango.Top = m_PageBangoTop;
    rec.PageBango.Alignment = m_PageBangoAlignment;
    rec.PageBango.Format = m_PageBangoFormat;
    rec.PageBango.FontName = m_PageBangoFontName;
    rec.PageBango.FontSize = m_PageBangoFontSize;
    rec.PageBango.ParamCount = m_paramCount;
}

// Runs after every preview or print that did not throw, whether or not anything came out, and
// prepares the object for its next job.
void TVellum64::afterOutput(const TV64DEF &rec)
{
    // With m_DelFile set the data file is gone after the first output, so a second Preview or
    // PrintOut needs a new BeginDoc.
    if (m_DelFile) {
        if (!m_DataFile.isEmpty() && QFileInfo::exists(m_DataFile))
            QFile::remove(m_DataFile);
        if (!rec.DataFile.isEmpty()) {
            const QString chart = QDir(QFileInfo(rec.DataFile).absolutePath()).filePath(QStringLiteral("CHART.WMF"));
            if (QFileInfo::exists(chart))
                QFile::remove(chart);
        }
    }
    TVDBPrint &vdb = VdbPrint();
    // The printer and copy count are read back from the shared printer layer, so a change made
    // there during the output carries over to the next job.
    const int index = vdb.DefPrintErr() ? -1 : vdb.PrinterIndex();
    V64Def.PRINTERNUM = index;
    V64Def.Copies = vdb.Copies();
    m_PrinterNum = index;
    m_Copie = vdb.Copies();
    // Page numbers, document title and PDF name last for one job only and must be set again before
    // the next.
    m_PageBango = false;
    m_DocTitle.clear();
    m_PdfFileName.clear();
}

bool TVellum64::Preview()
{
    fillRecord(V64Def, true);
    // Without an installed output the close number is 0 and the method returns false; any other
    // close number counts as true.
    m_PreviewCloseNum = g_output ? g_output->RunPreview(V64Def) : 0;
    afterOutput(V64Def);
    return m_PreviewCloseNum != 0;
}

bool TVellum64::PrintOut()
{
    // A record of its own, so the many fields filled here do not overwrite V64Def.
    TV64DEF rec;
    fillRecord(rec, false);
    TVDBPrint &vdb = VdbPrint();
    // A PDF file name always means PDF output into that file, with or
    // without a PDF printer in the list.
    if (!rec.PdfFileName.isEmpty())
        vdb.SetPdfName(rec.PdfFileName);
    bool printed = false;
    try {
        printed = g_output && g_output->RunPrintOut(rec);
    } catch (...) {
        // The PDF name sits in the shared printer layer, so it is taken back on the error path
        // too; otherwise later jobs would still go into this file. The exception skips
        // afterOutput, so the data file and the one-job settings remain.
        if (!rec.PdfFileName.isEmpty())
            vdb.SetPdfName(QString());
        throw;
    }
    if (!rec.PdfFileName.isEmpty())
        vdb.SetPdfName(QString());
    m_PreviewCloseNum = printed ? 1 : 0;
    afterOutput(rec);
    return printed;
}

// ---- one line each ---------------------------------------------------------

void TVellum64::Line(int x1, int y1, int x2, int y2, int penWidth, int penStyle, const QString &color, bool expand)
{
    // The fields of a command line are told apart only by their place, here and in the methods
    // below; changing their order or leaving one out changes the file format.
    writeFields({expand ? QStringLiteral("ELINE") : QStringLiteral("LINE"), num(x1), num(y1), num(x2), num(y2),
                 num(penWidth), num(penStyle), color});
}

void TVellum64::SetBP(int x1, int y1, int penWidth, int penStyle, const QString &color)
{
    writeFields({QStringLiteral("BP"), num(x1), num(y1), num(penWidth), num(penStyle), color});
}

void TVellum64::LineB(int x1, int y1)
{
    // Carries a point only; of the two commands, BP alone has pen width, style and colour.
    writeFields({QStringLiteral("LINEB"), num(x1), num(y1)});
}

void TVellum64::SLine(int x1, int y1, int y2, int n, int penWidth, int penStyle, const QString &color,
                      const QString &fontName, int fontSize)
{
    writeFields({QStringLiteral("SLINE"), num(x1), num(y1), num(y2), num(n), num(penWidth), num(penStyle), color,
                 fontName, num(fontSize)});
}

void TVellum64::Box(int x1, int y1, int x2, int y2, int penWidth, int penStyle, const QString &color,
                    const QString &brushColor, int brushStyle)
{
    writeFields({QStringLiteral("BOX"), num(x1), num(y1), num(x2), num(y2), num(penWidth), num(penStyle), color,
                 brushColor, num(brushStyle)});
}

void TVellum64::RBox(int x1, int y1, int x2, int y2, int x3, int y3, int penWidth, int penStyle,
                     const QString &color, const QString &brushColor, int brushStyle)
{
    writeFields({QStringLiteral("RRECT"), num(x1), num(y1), num(x2), num(y2), num(x3), num(y3), num(penWidth),
                 num(penStyle), color, brushColor, num(brushStyle)});
}

void TVellum64::FBox(int x1, int y1, int x2, int y2, const QString &color, int copyMode)
{
    writeFields({QStringLiteral("FRECT"), num(x1), num(y1), num(x2), num(y2), color, num(copyMode)});
}

void TVellum64::Circle(int x1, int y1, int x2, int y2, int penWidth, int penStyle, const QString &color,
                       const QString &bColor, int bStyle)
{
    writeFields({QStringLiteral("CIRCLE"), num(x1), num(y1), num(x2), num(y2), num(penWidth), num(penStyle), color,
                 bColor, num(bStyle)});
}

void TVellum64::Image(int x1, int y1, int x2, int y2, const QString &fName, int copyMode)
{
    writeFields({QStringLiteral("IMAGE"), num(x1), num(y1), num(x2), num(y2), fName, num(copyMode)});
}

void TVellum64::CHART(int x1, int y1, int x2, int y2, int n, const QString &fName)
{
    // Here the file name comes before the corners, while IMAGE has it after them.
    writeFields({QStringLiteral("CHART"), fName, num(x1), num(y1), num(x2), num(y2), num(n)});
}

void TVellum64::MARUMOJI(int x, int y, int r, const QString &stDat, const QString &fontName, int fontSize,
                         const QString &fontOption, const QString &color)
{
    writeFields({QStringLiteral("MARUMOJI"), num(x), num(y), num(r), colons(stDat), fontName, num(fontSize),
                 fontOption, color});
}

void TVellum64::MARUMOJI2(int x, int y, int r, const QString &stDat, const QString &fontName, int fontSize,
                          const QString &fontOption, const QString &color)
{
    // Same fields as MARUMOJI; only the command name differs.
    writeFields({QStringLiteral("MARUMOJI2"), num(x), num(y), num(r), colons(stDat), fontName, num(fontSize),
                 fontOption, color});
}

void TVellum64::Memo(int x1, int y1, int x2, int y2, const QString &stDat, int penWidth, const QString &fontName,
                     int fontSize, const QString &fontOption, const QString &color, const QString &bkClear)
{
    writeFields({QStringLiteral("MEMO"), num(x1), num(y1), num(x2), num(y2), colons(stDat), num(penWidth), fontName,
                 num(fontSize), fontOption, color, background(bkClear)});
}

void TVellum64::VText(int x1, int y1, int h, const QString &stDat, const QString &fontName, int fontSize,
                      const QString &fontOption, const QString &color, const QString &bkClear)
{
    // The tenth field is a fixed "0", in the place where UTEXT writes "LEFT".
    writeFields({QStringLiteral("VTEXT"), num(x1), num(y1), colons(stDat), fontName, num(fontSize), fontOption,
                 color, background(bkClear), QStringLiteral("0"), num(h), num(m_PosCenter)});
}

void TVellum64::UText(int x1, int y1, int w, const QString &stDat, const QString &fontName, int fontSize,
                      const QString &fontOption, const QString &color, const QString &bkClear, const QString &kTrim)
{
    QString text = stDat;
    // Every value but "OFF" removes the blanks, both the ASCII one and the full-width U+3000, so
    // "山 田" goes out as "山田".
    if (kTrim != QLatin1String("OFF")) {
        text.remove(u' ');
        text.remove(QChar(0x3000));
    }
    writeFields({QStringLiteral("UTEXT"), num(x1), num(y1), colons(text), fontName, num(fontSize), fontOption, color,
                 background(bkClear), QStringLiteral("LEFT"), num(w), num(m_PosCenter)});
}

void TVellum64::MARGIN(TV64Margin margin, int iVal)
{
    // Writes a command into the running job only; m_LeftMargin and m_TopMargin, and with them the
    // settings record, stay unchanged.
    writeFields({margin == TV64Margin::pmLeft ? QStringLiteral("LEFTMARGIN") : QStringLiteral("TOPMARGIN"),
                 num(iVal)});
}

void TVellum64::SetMessage(const QString &value)
{
    writeFields({QStringLiteral("MESSAGE"), value});
}

void TVellum64::PrintPortrait()
{
    // Like MARGIN, this leaves the stored m_Orientation alone, so the header and the settings
    // record keep the job's own orientation.
    writeFields({QStringLiteral("ORIENTATION"), QStringLiteral("0")});
}

void TVellum64::PrintLandscape()
{
    writeFields({QStringLiteral("ORIENTATION"), QStringLiteral("1")});
}

void TVellum64::WriteText(const QString &textData)
{
    // The caller supplies a whole command line with its semicolons. Since line breaks become
    // blanks, one call always writes exactly one line.
    writeRaw(oneLine(textData));
}

void TVellum64::SetText(const QString &fieldName, const QString &prnText, int fontSize, const QString &fontOption)
{
    fieldLine(fieldName, colons(prnText), num(fontSize), fontOption, QStringLiteral("0"));
}

void TVellum64::PgLabel(int x1, int y1, int w, const QString &stDat, const QString &align, const QString &fontName,
                        int fontSize, const QString &fontOption, const QString &color, const QString &bkClear)
{
    // The command sign tells an empty label, "*", from one with text, "&"; both have the same
    // twelve fields.
    writeFields({stDat.isEmpty() ? QStringLiteral("*") : QStringLiteral("&"), num(x1), num(y1), stDat, fontName,
                 num(fontSize), fontOption, color, background(bkClear), align.toUpper(), num(w), num(m_PosCenter)});
}

void TVellum64::fieldLine(const QString &fieldName, const QString &text, const QString &size, const QString &option,
                          const QString &shift)
{
    // All methods that fill a named field end here, so their lines share one layout. Those without
    // a size or option of their own pass "0" and an empty text.
    writeFields({QStringLiteral("@"), fieldName, text, size, option, shift});
}

// ---- texts and layout ------------------------------------------------------

void TVellum64::Text(int x, int y, const QString &stDat, const QString &fontName, int fontSize,
                     const QString &fontOption, const QString &color, const QString &bkClear, const QString &align,
                     int charPos, int len)
{
    QString text = colons(stDat);
    // A length of 0 leaves the text as it is, and centred text is never fitted. The comparison
    // needs capital letters, which NText and CText provide.
    if (len != 0 && align != QLatin1String("CENTER"))
        text = align == QLatin1String("RIGHT") ? FitRight(text, len) : FitLeft(text, len);
    writeFields({QStringLiteral("TEXT"), num(x), num(y), text, fontName, num(fontSize), fontOption, color,
                 background(bkClear), align.toUpper(), QStringLiteral("0"), num(charPos)});
}

void TVellum64::NText(int x, int y, const QString &stDat, const QString &fontName, int fontSize,
                      const QString &fontOption, const QString &color, const QString &bkClear, const QString &align,
                      int len)
{
    // NText and CText differ only in the last field they have Text write, 0 here and 1 there.
    Text(x, y, stDat, fontName, fontSize, fontOption, color, bkClear, align.toUpper(), 0, len);
}

void TVellum64::CText(int x, int y, const QString &stDat, const QString &fontName, int fontSize,
                      const QString &fontOption, const QString &color, const QString &bkClear, const QString &align,
                      int len)
{
    Text(x, y, stDat, fontName, fontSize, fontOption, color, bkClear, align.toUpper(), 1, len);
}

void TVellum64::Text2(int x, int y, const QString &stDat, const QString &fontName, int fontSize,
                      const QString &fontOption, const QString &color, const QString &bkClear, const QString &align,
                      int width, bool isKintou, bool isChotai)
{
    const QString option = isChotai ? fontOption + u'C' : fontOption;
    // Goes out as UTEXT, with its blanks removed, only when there is a width to fill; with width 0
    // it becomes a plain TEXT line.
    if (isKintou && width != 0) {
        UText(x, y, width, stDat, fontName, fontSize, option, color, bkClear, QStringLiteral("ON"));
        return;
    }
    // The width stands in the eleventh field, where Text writes a fixed "0".
    writeFields({QStringLiteral("TEXT"), num(x), num(y), colons(stDat), fontName, num(fontSize), option, color,
                 background(bkClear), align.toUpper(), num(width), QStringLiteral("0")});
}

void TVellum64::MText(int x, int y, int cl, int rl, int yh, const QString &stDat, const QString &fontName,
                      int fontSize, const QString &fontOption, const QString &color, const QString &bkClear,
                      const QString &align)
{
    // At least one character per piece, or the loop below would never advance. The length counts
    // UTF-16 units, not display columns as in memoPieces: "abcde" with cl 2 gives ab, cd, e.
    const int step = qMax(1, cl);
    QStringList pieces;
    for (const QString &line : splitLines(colons(stDat))) {
        // An empty line never enters the loop and yields no piece, so blank lines in the text
        // disappear.
        qsizetype at = 0;
        while (at < line.size()) {
            qsizetype n = qMin<qsizetype>(step, line.size() - at);
            // Never split a surrogate pair.
            if (at + n < line.size() && line[at + n - 1].isHighSurrogate())
                ++n;
            pieces.append(line.mid(at, n));
            at += n;
        }
    }
    // Nothing is written and the line counts keep the values of the previous call.
    if (pieces.isEmpty())
        return;
    const int taken = int(qMin<qsizetype>(qMax(1, rl), pieces.size()));
    // All rows travel in one TEXT line with tabs between them.
    const QString joined = pieces.mid(0, taken).join(u'\t');
    // A single row keeps its alignment and its y. Several rows start higher by the size of yh and
    // are always left-aligned: y 100 with yh 20 or -20 starts at 80.
    if (taken == 1)
        Text(x, y, joined, fontName, fontSize, fontOption, color, bkClear, align.toUpper(), m_PosCenter, 0);
    else
        Text(x, y - std::abs(yh), joined, fontName, fontSize, fontOption, color, bkClear, QStringLiteral("LEFT"),
             m_PosCenter, 0);
    m_lineCount = int(qMin<qsizetype>(rl, pieces.size()));
    // Keeps the largest count so far; a shorter text does not lower it.
    if (m_lineCount > m_LineMaxCount)
        m_LineMaxCount = m_lineCount;
}

void TVellum64::MText2(int x, int y, int cl, int rl, int yh, const QString &stDat, const QString &fontName,
                       int fontSize, const QString &fontOption, const QString &color, const QString &bkClear,
                       const QString &align, int rowHeight, int width, bool isChotai)
{
    if (!isChotai) {
        MText(x, y, cl, rl, yh, stDat, fontName, fontSize, fontOption, color, bkClear, align);
        return;
    }
    // Semicolons are left for Text2 to replace. In this branch lines are not cut to cl, and each
    // becomes a command line of its own.
    const QStringList lines = splitLines(stDat);
    if (lines.isEmpty())
        return;
    if (lines.size() == 1) {
        Text2(x, y, lines.first(), fontName, fontSize, fontOption, color, bkClear, align.toUpper(), width, false,
              true);
    } else {
        // At most rl lines are written. With y 100, yh 20 and rowHeight 15 they stand at 80, 95
        // and 110; unlike in MText, the sign of yh counts.
        for (int i = 0; i < lines.size() && i < rl; ++i)
            Text2(x, y - yh + i * rowHeight, lines.at(i), fontName, fontSize, fontOption, color, bkClear,
                  QStringLiteral("LEFT"), width, false, true);
    }
    m_lineCount = int(qMin<qsizetype>(rl, lines.size()));
    if (m_lineCount > m_LineMaxCount)
        m_LineMaxCount = m_lineCount;
}

int TVellum64::GetLeftPos(int x, const QString &stDat, const QString &fontName, int fontSize,
                          const QString &fontOption, const QString &align) const
{
    // The printer function expects alignment and option before the size. Font name, alignment and
    // option are all strings, so a mix-up would still compile.
    return GetPrinterLeftPos(x, stDat, fontName, align, fontOption, fontSize);
}

void TVellum64::OCRTEXT(double ex, double ey, double pitch, int cMax, int pre, const QString &stDat,
                        const QString &fontName, int fontSize)
{
    QString font = fontName;
    // An empty name and the two general OCR names stand for the font resolved in the constructor
    // or set by SetOcrFontName.
    if (font.isEmpty() || font == QLatin1String("OCR-B") || font == QLatin1String("OCRB"))
        font = m_OcrFontName;
    const int len = int(stDat.size());
    const int cmax = cMax == 0 ? len : cMax;
    // Writes one character per command from right to left; ex is the place of the last character.
    // It stays fractional and is rounded only on writing, so rounding errors do not add up over
    // the pitch.
    for (int i = 1; i <= len; ++i) {
        // The last pre characters are not written but still take up their space: "1234" with pre 1
        // writes 3, 2, 1, starting one pitch to the left of ex.
        if (i > pre)
            CText(roundEven(ex), roundEven(ey), QString(stDat[len - i]), font, fontSize, QString(), kBlack,
                  QStringLiteral("OFF"), QStringLiteral("LEFT"), 0);
        // Characters beyond cmax are set at half pitch. With six characters, cMax 4 and pitch 10,
        // the fifth from the right stands 40 to the left of the start and the sixth 45. A cMax of
        // 0 never squeezes.
        ex -= (len > cmax && i > cmax) ? pitch / 2 : pitch;
    }
}

void TVellum64::OCRBOX(int x, int y, int bn, int tb, double h, double w1, double w2, double w3, double ch)
{
    const QString color = QStringLiteral("OCRORANGE");
    // Kept fractional and rounded only for each box, so that a long row does not drift.
    double px = x;
    if (tb != 0) {
        Box(roundEven(px), y, roundEven(px + w3), roundEven(y + h), 1, 0, color, kWhite, 1);
        // Leaves the same gap as between the digit boxes, w2 - w1: with w1 5, w2 7 and w3 12 the
        // first digit box starts 14 further right.
        px += w3 + w2 - w1;
    }
    // Counts down, so n is the place of the digit from the right.
    for (int n = bn; n >= 1; --n) {
        Box(roundEven(px), y, roundEven(px + w1), roundEven(y + h), 1, 0, color, kWhite, 1);
        // Fills the gap behind the boxes that have 12, 9, 6 or 3 boxes to their right, which marks
        // the thousands. The mark reaches from ch below the top down to the bottom edge.
        if (n == 13 || n == 10 || n == 7 || n == 4)
            FBox(roundEven(px + w1), roundEven(y + ch), roundEven(px + w2), roundEven(y + h), color, 0);
        px += w2;
    }
}

// Draws a table of fields, choosing the command by KIND; a KIND not listed here writes nothing.
// yAxisHosei moves every field vertically, while the x values are used as they are.
void TVellum64::STRUCTOUT(std::span<const TPDATA> pdat, bool zeroPrint, double pitch, int yAxisHosei, int,
                          bool zeroFormat)
{
    const QString off = QStringLiteral("OFF");
    for (const TPDATA &f : pdat) {
        if (f.PRNOFF == 1)
            continue;
        const int y1 = f.Y1 + yAxisHosei;
        const int y2 = f.Y2 + yAxisHosei;
        // For a KIN field, PRNOFF 2 replaces the amount by zero; whether that zero shows is
        // decided by zeroPrint below.
        QString text = (f.KIND == QLatin1String("KIN") && f.PRNOFF == 2) ? QStringLiteral("0") : f.TEXT;
        const QString font = f.FONT.isEmpty() ? QStringLiteral("ＭＳ 明朝") : f.FONT;
        const int size = f.SIZE != 0 ? f.SIZE : 10;
        const QString color = f.COLOR.isEmpty() ? kBlack : f.COLOR;
        // The alignment goes out as its number. No length is passed with it, so Text does not need
        // to compare it with RIGHT or CENTER.
        const QString align = num(f.Align);
        const QString &k = f.KIND;
        if (k == QLatin1String("NTXT") || k == QLatin1String("CBOX") || k == QLatin1String("MASK")) {
            if (!text.isEmpty())
                NText(f.X1, y1, text, font, size, QString(), color, off, align, 0);
        } else if (k == QLatin1String("CTXT")) {
            if (!text.isEmpty())
                CText(f.X1, y1, text, font, size, QString(), color, off, align, 0);
        } else if (k == QLatin1String("UTXT") || k == QLatin1String("UTXTS")) {
            // UTXT drops the blanks in the text and UTXTS keeps them.
            if (!text.isEmpty())
                UText(f.X1, y1, f.UW, text, font, size, QString(), color, off,
                      k == QLatin1String("UTXT") ? QStringLiteral("ON") : off);
        } else if (k == QLatin1String("VTXT")) {
            if (!text.isEmpty())
                VText(f.X1, y1, f.UW, text, font, size, QString(), color, off);
        } else if (k == QLatin1String("KIN")) {
            if (text.isEmpty())
                continue;
            // A zero amount is blanked rather than skipped: the line is still written, with an
            // empty text field.
            if (!zeroPrint && StrToFloatZero(text) == 0)
                text.clear();
            else if (f.UW > 0)
                text = FormatKingaku(text, f.MAXLEN, f.UW, zeroFormat);
            else {
                // Without a width the amount is read as a whole number, so zero is tested again on
                // that value.
                const qint64 v = StrToInt64Zero(text);
                text = v == 0 ? (zeroPrint ? QStringLiteral("0") : QString()) : FormatKingaku(num(v), 0, 0, false);
            }
            if (m_PosCenter == 1)
                CText(f.X1, y1, text, font, size, QString(), color, off, QStringLiteral("RIGHT"), 0);
            else
                NText(f.X1, y1, text, font, size, QString(), color, off, QStringLiteral("RIGHT"), 0);
        } else if (k == QLatin1String("OCR") || k == QLatin1String("OCRKIN")) {
            // The field's own FONT is not used here. UW is the number of characters at full pitch,
            // and PRE the number left out at the right.
            if (!text.isEmpty())
                OCRTEXT(f.X1, y1, pitch, f.UW, f.PRE, text, m_OcrFontName, size);
        } else if (k == QLatin1String("LINE")) {
            // For lines, boxes and circles UW is the pen width, while for text kinds it is a width
            // or a length.
            Line(f.X1, y1, f.X2, y2, f.UW, 0, color, false);
        } else if (k == QLatin1String("BOX")) {
            Box(f.X1, y1, f.X2, y2, f.UW, 0, color, kWhite, 1);
        } else if (k == QLatin1String("FRECT")) {
            FBox(f.X1, y1, f.X2, y2, color, 0);
        } else if (k == QLatin1String("CIRCLE")) {
            Circle(f.X1, y1, f.X2, y2, f.UW, 0, color, kWhite, 1);
        } else if (k == QLatin1String("BMP") || k == QLatin1String("BMPAND")) {
            // TEXT holds the picture's file name; the two kinds differ only in the copy mode, 0 or
            // 1.
            Image(f.X1, y1, f.X2, y2, text, k == QLatin1String("BMP") ? 0 : 1);
        } else if (k == QLatin1String("NTXT_C")) {
            if (!text.isEmpty())
                Text2(f.X1, y1, text, font, size, QString(), color, off, align, f.UW, false, true);
        }
    }
}

// ---- field lines -------------------------------------------------------------

QStringList TVellum64::memoPieces(const QString &text, int cols) const
{
    const QStringList lines = splitLines(colons(text));
    // Without a column count the lines stay whole and empty ones are kept; with one, an empty line
    // yields no piece.
    if (cols < 1)
        return lines;
    QStringList pieces;
    for (const QString &line : lines) {
        QString rest = line;
        while (!rest.isEmpty()) {
            int n = FitCountLeft(rest, cols);
            // With a count of 0 nothing would be removed and the loop would never end. A surrogate
            // pair is taken whole.
            if (n == 0) // a wide character wider than the columns: take it alone
                n = rest[0].isHighSurrogate() && rest.size() > 1 ? 2 : 1;
            pieces.append(rest.left(n));
            rest.remove(0, n);
        }
    }
    return pieces;
}

void TVellum64::SetMText(const QString &fieldName, const QString &prnText, int cl, int rl, int yAxis)
{
    const QStringList pieces = memoPieces(prnText, cl);
    QString text = pieces.mid(0, qMax(1, rl)).join(u'\t');
    // A blank goes out for a text without pieces, so the field does not receive an empty value.
    if (pieces.isEmpty())
        text = QStringLiteral(" ");
    // The shift is never positive: 5 and -5 both give -5. The wider type keeps std::abs defined
    // for the smallest int.
    fieldLine(fieldName, text, QStringLiteral("0"), QString(), num(0 - std::abs(qint64(yAxis))));
}

void TVellum64::SetMemo(const QString &fieldName, const QString &prnText, int colMax, int rowMax)
{
    QStringList pieces = memoPieces(prnText, colMax);
    // A negative rowMax puts all pieces into one line joined by tabs, after dropping empty ones at
    // the start.
    if (rowMax < 0) {
        while (!pieces.isEmpty() && pieces.first().isEmpty())
            pieces.removeFirst();
        fieldLine(fieldName, pieces.join(u'\t'), QStringLiteral("0"), QString(), QStringLiteral("0"));
        return;
    }
    // rowMax is the index of the last row, so 2 writes up to three lines, each with the same field
    // name. A text without pieces writes none.
    for (int i = 0; i <= rowMax && i < pieces.size(); ++i)
        fieldLine(fieldName, pieces.at(i), QStringLiteral("0"), QString(), QStringLiteral("0"));
}

void TVellum64::SetReal(const QString &fieldName, double value, const QString &formatString, int w)
{
    QString text = FormatFloat(formatString, value);
    // Fitted after formatting, so the signs and separators from the format count towards w.
    if (w != 0)
        text = FitRight(text, w);
    fieldLine(fieldName, text, QStringLiteral("0"), QString(), QStringLiteral("0"));
}

void TVellum64::SetDete(const QString &fieldName, TDateTime value, const QString &formatString)
{
    // A date value of 0 or less counts as no date and prints as a blank.
    const QString text = value.value() > 0 ? FormatDateTime(formatString, value) : QStringLiteral(" ");
    fieldLine(fieldName, text, QStringLiteral("0"), QString(), QStringLiteral("0"));
}

// ---- files ---------------------------------------------------------------------

void TVellum64::FormatFileName(const QString &fName, bool datOut, bool variable, int bpx, int bpy)
{
    // Writes only a reference to the file, with its placing; otherwise the file's own lines are
    // copied into the job and the last three arguments are not used.
    if (!datOut) {
        writeFields({QStringLiteral("FORM"), fName, variable ? QStringLiteral("TRUE") : QStringLiteral("FALSE"),
                     num(bpx), num(bpy)});
        return;
    }
    QString content;
    try {
        // The whole file is read before the first line is written, so a failed read adds nothing
        // to the job. Any standard exception is turned into the error type the other job methods
        // throw.
        content = AssignFileAutoEncoding(fName).readAll();
    } catch (const std::exception &e) {
        throw EV64IOError(std::string("the file cannot be read: ") + e.what());
    }
    // Each line is already a complete command with its separators and therefore goes out
    // unchanged, though always in UTF-8 and ended by CR LF.
    for (const QString &line : splitLines(content))
        writeRaw(line);
}

bool TVellum64::CHARTEnh(const void *, int, int, int, int, const QString &fName)
{
    WriteErrorLog(QStringLiteral("CHARTEnh:no chart can be saved: %1").arg(fName));
    return false;
}
