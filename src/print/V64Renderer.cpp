/*
 * Draws print jobs from text files in which each line is a command with fields split by ";" and a
 * line "E" ends a page. PreparePages counts the pages of form and data file and lists the page
 * numbers; OutputPage then reads one page from an open file and has a TPageRenderer draw it, first
 * the background rectangles, then every line in order. Margins, scaling ratios, page numbers and
 * the data-field tables are shared through V64Render(), so SetPaperRatios, PreparePages and
 * HensuuYomikomi have to run before the pages that depend on them. HensuuYomikomi loads the "&"
 * entries of a form, and "@" lines look them up for place and font. A failing command ends its
 * page and is logged, and the shared margins are put back afterwards.
 */
#include "print/V64Renderer.h"

#include "foundation/MessageSink.h"
#include "foundation/TextCodePage.h"
#include "print/PrintFonts.h"
#include "print/PrintHelpers.h"
#include "print/V64Def.h"
#include "print/V64ErrorLog.h"
#include "print/VdbPrint.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QHash>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

// ---- file ----

bool TV64TextFile::Open(const QString &fileName, bool detectEncoding)
{
    Close();
    m_name = fileName;
    const TTextEncoding enc = detectEncoding ? GetFileEncoding(fileName) : Utf8Encoding();
    // A UTF-16 line end is two bytes long, so the byte-wise line reading below cannot split such a
    // file. It is decoded whole into m_lines, and m_memory switches AtEnd, Reset and ReadLine over
    // to that list.
    if (enc.kind() == TTextEncoding::Utf16Le || enc.kind() == TTextEncoding::Utf16Be) {
        try {
            m_lines = AssignFileAutoEncoding(fileName).readAll().split(u'\n');
        } catch (const std::exception &) {
            return false;
        }
        for (QString &l : m_lines)
            if (l.endsWith(u'\r'))
                l.chop(1);
        // A final line break leaves an empty last element after the split: "a\nb\n" gives three
        // pieces for two lines. Dropping it lets the end be reported at the same place as for a
        // file read from disk.
        if (!m_lines.isEmpty() && m_lines.last().isEmpty())
            m_lines.removeLast();
        m_memory = true;
        m_next = 0;
        return true;
    }
    m_sjis = enc.kind() == TTextEncoding::Cp932;
    m_file.setFileName(fileName);
    m_first = true;
    return m_file.open(QIODevice::ReadOnly);
}

void TV64TextFile::Close()
{
    m_file.close();
    m_memory = false;
    m_lines.clear();
    m_next = 0;
    m_sjis = false;
}

bool TV64TextFile::AtEnd() const
{
    // A file that is not open counts as being at its end, so a reading loop over it finishes at
    // once.
    if (m_memory)
        return m_next >= m_lines.size();
    return !m_file.isOpen() || m_file.atEnd();
}

void TV64TextFile::Reset()
{
    if (m_memory) {
        m_next = 0;
        return;
    }
    if (m_file.isOpen())
        m_file.seek(0);
    // Back at the start the next line may carry the UTF-8 preamble again, so ReadLineBytes has to
    // look for it once more.
    m_first = true;
}

QString TV64TextFile::ReadLine()
{
    if (m_memory)
        return m_next < m_lines.size() ? m_lines.at(m_next++) : QString();
    if (!m_file.isOpen() || m_file.atEnd())
        return QString();
    return DecodeLine(ReadLineBytes());
}

QByteArrayView TV64TextFile::ReadLineBytes()
{
    // The view returned here points into m_buffer and holds until the next read overwrites it; a
    // caller that keeps the text must decode or copy it first. In memory mode there are no bytes
    // to give, hence the empty view.
    if (m_memory || !m_file.isOpen() || m_file.atEnd())
        return QByteArrayView();
    // One buffer per file: a fresh buffer of the limit's size per line costs more than the drawing.
    if (m_buffer.size() < size_t(MaxLineBytes + 2))
        m_buffer.resize(size_t(MaxLineBytes + 2));
    // readLine puts a terminating zero after the data, so a buffer of MaxLineBytes + 2 has room
    // for MaxLineBytes bytes, the line feed and that zero. A carriage return counts towards the
    // limit.
    const qint64 n = m_file.readLine(m_buffer.data(), qint64(m_buffer.size()));
    if (n < 0)
        return QByteArrayView();
    // The line is taken from the buffer in place: a copy per line costs as much as its decoding.
    QByteArrayView line(m_buffer.data(), qsizetype(n));
    // A line without a line feed is too long only when more data follows; the last line of a file
    // may simply lack its line end.
    if (!line.endsWith('\n') && !m_file.atEnd()) {
        // Drop the rest of the over-long line so that the next read starts on a line.
        char c = 0;
        while (m_file.getChar(&c) && c != '\n') {
        }
        throw EV64ReadError("line longer than " + std::to_string(MaxLineBytes) + " bytes");
    }
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    // Only the first line can carry the preamble. Left in place it would become part of the
    // command word, and the first command of the file would match nothing.
    if (m_first) {
        m_first = false;
        if (!m_sjis && line.startsWith(Utf8Preamble))
            line = line.sliced(Utf8Preamble.size());
    }
    // The line has already been consumed when this is thrown, so a caller that catches
    // EV64ReadError can go straight on to the next line.
    if (line.contains('\0'))
        throw EV64ReadError("NUL byte in line");
    return line;
}

QString TV64TextFile::DecodeLine(QByteArrayView line) const
{
    if (m_sjis)
        return SjisEncoding().getString(line.toByteArray());
    // A character cut off at the line's end is as damaged as any other bad
    // byte: a decoder would keep it pending and the text would lose it unseen.
    if (!line.isValidUtf8())
        throw EV64ReadError("invalid UTF-8 in line");
    return QString::fromUtf8(line);
}

// ---- state and values ----

TV64RenderState &V64Render()
{
    // One state for the whole program, made at the first call; sub-forms drawn inside a page work
    // on the same object.
    static TV64RenderState state;
    return state;
}

int V64Round(double v)
{
    // Not-a-number and infinity are refused before the conversion, since turning them into an int
    // is undefined. Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    if (!std::isfinite(v))
        throw std::range_error("Range check error");
    const double r = std::nearbyint(v); // the default mode: to nearest, halves to even
    if (r < double(std::numeric_limits<int>::min()) || r > double(std::numeric_limits<int>::max()))
        throw std::range_error("Range check error");
    return int(r);
}

namespace {

int checked(qint64 v)
{
    // Sums of coordinates are formed in 64 bits and pass through here, so a huge value in a file
    // raises an error that ends the page instead of wrapping round to another place.
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        throw std::range_error("Range check error");
    return int(v);
}

int mulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    // The product is formed in 64 bits, and half the divisor is added before dividing. Size 10 at
    // 600 pixels per inch: 10 * 600 = 6000, plus 36 is 6036, divided by 72 is 83.
    const qint64 p = qint64(a) * b;
    const qint64 q = (p >= 0 ? p + c / 2 : p - c / 2) / c; // halves away from zero
    return checked(q);
}

} // namespace

int StrToIntDef(const QString &text, int def) { return StrToIntDef(QStringView(text), def); }

int StrToIntDef(QStringView s, int def)
{
    // Leading spaces go first, then one sign, then a "$" or "0x" for hexadecimal. Text that is
    // empty after these steps gives the default, so an empty field and a missing one behave alike.
    while (!s.isEmpty() && s.front() == u' ')
        s = s.mid(1);
    bool neg = false;
    if (!s.isEmpty() && (s.front() == u'-' || s.front() == u'+')) {
        neg = s.front() == u'-';
        s = s.mid(1);
    }
    int base = 10;
    if (s.startsWith(u'$')) {
        base = 16;
        s = s.mid(1);
    } else if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        s = s.mid(2);
    }
    if (s.isEmpty())
        return def;
    // Most fields are a few decimal digits: read here, they skip the general
    // conversion's copy of the text.
    if (base == 10 && s.size() <= 9
        && std::all_of(s.begin(), s.end(), [](QChar ch) { return ch >= u'0' && ch <= u'9'; })) {
        // Nine digits reach at most 999999999, which fits an int, so this loop needs no overflow
        // check.
        int v = 0;
        for (QChar ch : s)
            v = v * 10 + (ch.unicode() - u'0');
        return neg ? -v : v;
    }
    bool ok = false;
    const qulonglong v = s.toULongLong(&ok, base);
    if (!ok)
        return def;
    if (base == 16) {
        if (v > 0xFFFFFFFFull)
            return def;
        // Hexadecimal text is taken as a 32-bit pattern: "$FFFFFFFF" gives -1, and "$100000000" no
        // longer fits and gives the default.
        const qint32 w = qint32(quint32(v));
        return neg ? -w : w;
    }
    // The negative range is one larger than the positive one: "-2147483648" is accepted, while
    // "2147483648" gives the default.
    const qint64 sv = neg ? -qint64(v) : qint64(v);
    if (v > 0x80000000ull || sv > std::numeric_limits<int>::max())
        return def;
    return int(sv);
}

namespace {

qint32 colorIndexToColor(int n)
{
    // Colours are stored with red in the lowest byte, so 0x0000FF is red and 0xFF0000 is blue. The
    // numbers 0 to 35 pick from the two tables and 40 to 43 from the shared record; any other
    // number is taken as the colour itself, so 255 means red.
    static const qint32 basic[16] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080,
                                     0x808000, 0x808080, 0xC0C0C0, 0x0000FF, 0x00FF00, 0xFF0000,
                                     0xFF00FF, 0xFFFF00, 0xFFFFFF, 0x00FFFF};
    // The system colours of a classic desktop scheme.
    static const qint32 system[20] = {0xA56E3A, 0x6A240A, 0x808080, 0xC0C0C0, 0xFFFFFF, 0x000000, 0x000000,
                                      0x000000, 0xFFFFFF, 0xC0C0C0, 0xC0C0C0, 0x808080, 0x6A240A, 0xFFFFFF,
                                      0xC0C0C0, 0x808080, 0x808080, 0x000000, 0xC0C0C0, 0xFFFFFF};
    if (n >= 0 && n <= 15)
        return basic[n];
    if (n >= 16 && n <= 35)
        return system[n - 16];
    switch (n) {
    case 40: return V64Def.NETCOLOR1;
    case 41: return V64Def.NETCOLOR2;
    case 42: return V64Def.UserColor1;
    case 43: return V64Def.UserColor2;
    default: return n;
    }
}

qint32 toGrayScale(qint32 c)
{
    // Black and white are returned as they are. Other colours become one brightness repeated in
    // all three bytes: red 0x0000FF gives 0.299 * 255 = 76.2, rounded to 76 or 0x4C, hence
    // 0x4C4C4C.
    if (!V64Def.GrayScale || c == 0x000000 || c == 0xFFFFFF)
        return c;
    const quint32 v = quint32(c);
    const int r = int(v & 0xFF), g = int((v >> 8) & 0xFF), b = int((v >> 16) & 0xFF);
    const int y = V64Round(0.299 * r + 0.587 * g + 0.114 * b);
    return qint32(y * 0x010101);
}

} // namespace

qint32 ColorNameToColor(const QString &text, const QString &kind)
{
    // With FORMPRINT off, form parts are shown as a pale grey shadow: every colour but white turns
    // into 0xE6E6E6. This comes before the name lookup, so the colours written in the form do not
    // matter then.
    if ((kind == QLatin1String("FOM") || kind == QLatin1String("SUBFORM")) && !V64Def.FORMPRINT)
        return text == QStringLiteral("白") ? 0xFFFFFF : 0xE6E6E6;
    static const QList<QPair<QString, qint32>> words = {
        {QStringLiteral("黒"), 0x000000},   {QStringLiteral("栗"), 0x000080},   {QStringLiteral("緑"), 0x008000},
        {QStringLiteral("黄緑"), 0x008080}, {QStringLiteral("濃紺"), 0x800000}, {QStringLiteral("紫"), 0x800080},
        {QStringLiteral("暗青緑"), 0x808000}, {QStringLiteral("灰"), 0x808080}, {QStringLiteral("銀"), 0xC0C0C0},
        {QStringLiteral("赤"), 0x0000FF},   {QStringLiteral("濃緑"), 0x00FF00}, {QStringLiteral("青"), 0xFF0000},
        {QStringLiteral("赤紫"), 0xFF00FF}, {QStringLiteral("空"), 0xFFFF00},   {QStringLiteral("白"), 0xFFFFFF},
        {QStringLiteral("黄"), 0x00FFFF}};
    qint32 c = 0;
    bool found = false;
    for (const auto &w : words)
        if (text == w.first) {
            c = w.second;
            found = true;
            break;
        }
    if (!found) {
        const QString up = text.toUpper();
        if (text == QStringLiteral("薄網掛")) c = V64Def.NETCOLOR1;
        else if (text == QStringLiteral("濃網掛")) c = V64Def.NETCOLOR2;
        else if (up == QLatin1String("UCOLOR1")) c = V64Def.UserColor1;
        else if (up == QLatin1String("UCOLOR2")) c = V64Def.UserColor2;
        else if (up == QLatin1String("OCRGREEN")) c = V64Def.OcrGreen;
        else if (up == QLatin1String("OCRBLUE")) c = V64Def.OcrBlue;
        else if (up == QLatin1String("OCRBROWN")) c = V64Def.OcrBrown;
        else if (up == QLatin1String("OCRPINK")) c = V64Def.OcrPink;
        else if (up == QLatin1String("OCRORANGE")) c = V64Def.OcrOrange;
        else if (up == QLatin1String("OCRVIOLET")) c = V64Def.OcrViolet;
        else if (up == QLatin1String("OCRPURPLE")) c = V64Def.OcrPurple;
        else c = colorIndexToColor(StrToIntDef(text, 0));
    }
    return toGrayScale(c);
}

qint32 BackColorOf(const QString &text)
{
    // The value 1 stands for "no background". drawText fills behind the text only from 16 upwards,
    // so an empty field, which gives 0, also leaves the background clear.
    if (text == QLatin1String("1") || text == QLatin1String("OFF"))
        return 1;
    if (text == QLatin1String("ON"))
        return 0xFFFFFF;
    return ColorNameToColor(text, QString());
}

int AlignOf(const QString &text) { return V64AlignOf(text); }

int FontStyleOf(const QString &option, bool *condensed)
{
    // A "C" asks for condensed type and is taken out before the comparison, so "BC" gives style 1
    // with condensed set. The styles are sums of 1 bold, 2 italic, 4 underline and 8 strike-out.
    QString o = option;
    const bool c = o.contains(u'C');
    if (condensed)
        *condensed = c;
    o.remove(u'C');
    static const QList<QPair<QString, int>> styles = {
        {QStringLiteral("BIU"), 7}, {QStringLiteral("BIS"), 11}, {QStringLiteral("BI"), 3}, {QStringLiteral("IU"), 6},
        {QStringLiteral("IS"), 10}, {QStringLiteral("BU"), 5},   {QStringLiteral("BS"), 9}, {QStringLiteral("B"), 1},
        {QStringLiteral("I"), 2},   {QStringLiteral("U"), 4},    {QStringLiteral("S"), 8},  {QStringLiteral("DU"), 4}};
    // The whole remaining text has to match an entry: "BU" gives 5, but the same letters as "UB"
    // give 0, the plain style.
    for (const auto &s : styles)
        if (o == s.first)
            return s.second;
    return 0;
}

QString SubstituteFontName(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("ＭＳ 明朝");
    if (name == QLatin1String("OCR-B"))
        return V64ResolveOcrFont();
    return name;
}

// ---- font lists ----

namespace {
std::optional<TV64FontLists> g_fontLists;
// The character set of a face, found once per face for the lists made by
// the last InitFontLists (a text command asks for it on every call).
QHash<QString, int> g_charsets;

void addFace(QStringList &list, const QString &face)
{
    // Compared only with the last entry, so repeats are dropped when they follow one another.
    if (list.isEmpty() || list.last().compare(face, Qt::CaseInsensitive) != 0)
        list.append(face);
}
} // namespace

void InitFontLists()
{
    TV64FontLists lists;
    for (const QString &f : QFontDatabase::families(QFontDatabase::Japanese))
        addFace(lists.ShiftJisFonts, f);
    for (const QString &f : QFontDatabase::families(QFontDatabase::Symbol))
        addFace(lists.SymbolFonts, f);
    // Central European letters of code page 1250 that Western faces lack.
    static const QString central = QStringLiteral("\u0150\u0171\u0158\u0142");
    for (const QString &f : QFontDatabase::families(QFontDatabase::Latin)) {
        QFont font(f);
        // Without this, Qt could answer for a letter supplied by a substitute font, and a face
        // lacking the letters would land in the list. All four letters must be in the face itself.
        font.setStyleStrategy(QFont::NoFontMerging);
        const QFontMetrics fm(font);
        bool all = true;
        for (QChar ch : central)
            all = all && fm.inFont(ch);
        if (all)
            addFace(lists.EastEuropeFonts, f);
    }
    for (const QString &f : QFontDatabase::families())
        addFace(lists.InstalledFonts, f);
    // The new lists replace the old ones in one step after they are complete. The kept character
    // sets were derived from the old lists, so they have to go as well.
    g_fontLists = std::move(lists);
    g_charsets.clear();
}

const TV64FontLists &V64FontLists()
{
    // The lists are built at the first question if V64StartUp has not done it yet.
    if (!g_fontLists)
        InitFontLists();
    return *g_fontLists;
}

int CharsetOfFont(const QString &faceName)
{
    // Fetched before the lookup on purpose: the first call can run InitFontLists, which clears
    // g_charsets and would invalidate an iterator taken earlier.
    const TV64FontLists &l = V64FontLists();
    const auto kept = g_charsets.constFind(faceName);
    if (kept != g_charsets.constEnd())
        return *kept;
    const QString family = V64FontFamily(faceName);
    const auto in = [&family](const QStringList &list) { return list.contains(family, Qt::CaseInsensitive); };
    int charset = 0;
    // The order of the tests decides for a face found in several lists: a Japanese face that also
    // has the Central European letters gets 128, not 238. A face in none of them gets 0.
    if (in(l.ShiftJisFonts))
        charset = 128;
    else if (in(l.SymbolFonts))
        charset = 2;
    else if (in(l.EastEuropeFonts))
        charset = 238;
    else if (in(l.OemFonts))
        charset = 255;
    // Stored under the name that was asked for, not the resolved family, so the next call skips
    // the resolving too.
    g_charsets.insert(faceName, charset);
    return charset;
}

void SelectJanFont(TV64Canvas &canvas)
{
    // Nothing happens on the screen. On a printer this also changes the font height, so the
    // callers take the face first and set their own height afterwards.
    if (!canvas.IsPrinter())
        return;
    canvas.Font.name = QStringLiteral("JAN");
    canvas.Font.height = 3;
}

void FitBitmapToDevice(TV64Canvas &canvas, int x1, int y1, const QString &label, bool transparent,
                       const QImage &bitmap, int x2, int y2)
{
    // An image without pixels is logged and passed over; the rest of the page is still drawn.
    if (bitmap.isNull() || bitmap.width() <= 0 || bitmap.height() <= 0) {
        WriteErrorLog(label + QStringLiteral(" ビットマップイメージの取得ができない　GETDIB()"));
        return;
    }
    const int kept = canvas.CopyMode;
    canvas.CopyMode = transparent ? V64CopyModeAnd : V64CopyModeCopy;
    try {
        // x2 and y2 lie just outside the picture, while a QRect made from two points includes
        // both. With x1 = 10 and x2 = 20 the rectangle runs from 10 to 19 and is 10 wide.
        canvas.StretchDraw(QRect(QPoint(x1, y1), QPoint(x2, y2) - QPoint(1, 1)), bitmap);
    } catch (const EV64ImageMemory &e) {
        WriteErrorLog(QStringLiteral("%1 [BMP]メモリー不足です。 GlobalAlloc[ %2 ]").arg(label).arg(e.Bytes));
    } catch (const std::exception &e) {
        WriteErrorLog(QStringLiteral("%1:%2").arg(label, QString::fromUtf8(e.what())));
    }
    // Reached after a caught failure too, so the copy mode of the caller survives an image that
    // could not be drawn.
    canvas.CopyMode = kept;
}

// ---- files and pages ----

bool OpenTextFileChecked(TV64TextFile &f, const QString &fileName)
{
    // An empty name means that no file was set and is answered without a message. A named file
    // that is missing or cannot be opened is reported to the user.
    if (fileName.isEmpty())
        return false;
    const QString full = QFileInfo(fileName).absoluteFilePath();
    if (QFileInfo(full).isFile() && f.Open(full, true))
        return true;
    ShowMessageBox(QStringLiteral("<") + fileName + QStringLiteral("> が見つかりません。"), MsgType::Error);
    return false;
}

namespace {

// The first field of a line, upper-cased (the text before the first ";";
// section() would split the whole line on every call).
QString firstWord(const QString &line)
{
    const qsizetype end = line.indexOf(u';');
    return (end < 0 ? line : line.first(end)).toUpper();
}

// The one page-end test: the first field, upper-cased, is "E".
bool isPageEnd(const QString &line) { return firstWord(line) == QLatin1String("E"); }

// A line that cannot be read counts as an ordinary line here: counting and
// skipping must go on to the end of the file.
QString readLenient(TV64TextFile &f)
{
    try {
        return f.ReadLine();
    } catch (const EV64ReadError &) {
        return QString();
    }
}

// False when the command word of a line's bytes is plain ASCII and neither
// "E" nor "ORIENTATION" in any case. A word with other bytes may upper-case
// to one of them: only its decoded text tells.
bool maybePageEndOrOrientation(QByteArrayView line)
{
    const qsizetype end = line.indexOf(';');
    const QByteArrayView word = end < 0 ? line : line.first(end);
    if (!std::all_of(word.begin(), word.end(), [](char ch) { return uchar(ch) < 0x80; }))
        return true;
    return word.compare("E", Qt::CaseInsensitive) == 0 || word.compare("ORIENTATION", Qt::CaseInsensitive) == 0;
}

} // namespace

bool SkipToPage(TV64TextFile &f, int page, bool wrap)
{
    // Counting starts from where the file stands, so the caller passes a freshly opened or reset
    // file. Page 1 or less needs no page end and reads nothing.
    int ends = 0;
    const int wanted = page - 1;
    bool wrapped = false;
    while (ends < wanted) {
        if (f.AtEnd()) {
            // An empty file never reaches a later page, wrapped or not.
            if (!wrap || wrapped)
                return false;
            // The end of the file closes the last page, which CountPages also counts without an
            // "E". In a file of two pages with one "E" between them, wanted page 3 passes that
            // "E", then the file end, and stands at page 1 again.
            f.Reset();
            ++ends;
            wrapped = true;
            continue;
        }
        // A line was read since the last rewind, so the file has content and may be wrapped again
        // as often as needed.
        wrapped = false;
        if (isPageEnd(readLenient(f)))
            ++ends;
    }
    return true;
}

int CountPages(const QString &fileName, bool number)
{
    TV64PageOrientations unused;
    return CountPages(fileName, number, unused);
}

int CountPages(const QString &fileName, bool number, TV64PageOrientations &orientations)
{
    TV64RenderState &st = V64Render();
    // number and numbering differ: the first resets the shared list even when page numbers are
    // switched off, so no numbers of an earlier job remain; the second says whether the list is
    // filled.
    const bool numbering = number && V64Def.PageBango.Switch;
    orientations.clear();
    if (number) {
        st.PageNumberList.clear();
        st.NumberedPageCount = 0;
    }
    if (fileName.isEmpty())
        return 1;
    TV64TextFile f;
    // Without a readable file the answer is still 1, with orientations left empty. PreparePages
    // divides by this count, so it must not become 0.
    if (!OpenTextFileChecked(f, fileName))
        return 1;
    int pages = 1;
    int commandLines = 0;
    bool onlyUnnumbered = false;
    std::optional<int> orientation;
    // Runs at every "E" and once more after the last line, which keeps orientations as long as the
    // page count.
    auto closePage = [&] {
        orientations.append(orientation);
        orientation.reset();
        if (!numbering)
            return;
        // A page gets a number when it has two or more command lines, or a single one that is
        // neither ORIENTATION nor a LINE kind. An unnumbered page still gets the entry "0",
        // because OutputPage finds its entry by page position: an empty page between two full ones
        // gives "1", "0", "2".
        bool numbered = commandLines >= 2 || (commandLines == 1 && !onlyUnnumbered);
        if (numbered)
            st.PageNumberList.append(QString::number(++st.NumberedPageCount));
        else
            st.PageNumberList.append(QStringLiteral("0"));
    };
    while (!f.AtEnd()) {
        QString line;
        // A line that cannot be read counts as an empty one: it is passed over.
        try {
            if (f.ReadsUtf8Bytes()) {
                const QByteArrayView bytes = f.ReadLineBytes();
                // Without page numbers only page ends and orientations count:
                // a line with another plain ASCII command word is passed over
                // without decoding (this pass reads the whole file).
                if (!numbering && !maybePageEndOrOrientation(bytes))
                    continue;
                line = f.DecodeLine(bytes);
            } else {
                line = f.ReadLine();
            }
        } catch (const EV64ReadError &) {
            continue;
        }
        // The command word once per line.
        const QString word = firstWord(line);
        if (word == QLatin1String("E")) {
            closePage();
            ++pages;
            commandLines = 0;
            continue;
        }
        // Lines starting with "*" and empty lines draw nothing and do not make a page count as
        // filled.
        if (line.startsWith(u'*') || line.isEmpty())
            continue;
        ++commandLines;
        // Overwritten by each command line, which is enough: closePage looks at it only when there
        // was exactly one.
        onlyUnnumbered = word == QLatin1String("ORIENTATION") || word.contains(QLatin1String("LINE"));
        if (word == QLatin1String("ORIENTATION")) {
            // Read with two fallbacks: a value that keeps neither is no value.
            const QString field = line.section(u';', 1, 1);
            const int v = StrToIntDef(field, 0);
            // "2" gives 2 with either fallback and is kept; "x" gives 0 and then 1 and becomes no
            // value, for which the default of the caller is used later. A second ORIENTATION on a
            // page replaces the first.
            orientation = v == StrToIntDef(field, 1) ? std::optional<int>(v) : std::nullopt;
        }
    }
    closePage();
    return pages;
}

bool PageOrientationAt(const TV64PageOrientations &orientations, qsizetype index, int defaultOrientation,
                       int &orientation)
{
    // index counts from 0. For a page outside the list orientation keeps the value the caller gave
    // it.
    if (index < 0 || index >= orientations.size())
        return false;
    orientation = orientations.at(index).value_or(defaultOrientation);
    return true;
}

QString PageOrientations(const QString &fileName, int defaultOrientation)
{
    TV64PageOrientations pages;
    CountPages(fileName, false, pages);
    QStringList out;
    for (const std::optional<int> &o : pages)
        out.append(QString::number(o.value_or(defaultOrientation)));
    // One number per page in page order; a file that could not be read gives an empty text.
    return out.join(QStringLiteral("\r\n"));
}

void PreparePages()
{
    TV64RenderState &st = V64Render();
    const int a = CountPages(V64Def.FormFile, false);
    const int b = CountPages(V64Def.DataFile, true);
    // The form pages repeat until the data is used up, and the total is rounded up to whole rounds
    // of the form. A form of 2 pages with 5 data pages gives (5 + 2 - 1) / 2 = 3 rounds, so 6
    // pages. When the form has at least as many pages as the data, its own count stands.
    st.TotalPages = a < b ? ((b + a - 1) / a) * a : a;
    st.ShownPage = 1;
}

void SetPaperRatios()
{
    TV64RenderState &st = V64Render();
    const int printerPaper = VdbPrint().GetPaperSize();
    // When the paper in the printer is the one the job was made for, the ratios of the record
    // apply; otherwise the table supplies a reduction or enlargement.
    if (printerPaper == V64Def.PaperSize) {
        st.WorkVRatio = V64Def.V_RATIO;
        st.WorkHRatio = V64Def.H_RATIO;
        return;
    }
    struct Row {
        int data, printer, v, h;
    };
    // Paper numbers of the data and the printer, then the vertical and horizontal ratio in
    // thousandths. Data for paper 8 on paper 9 is drawn at 720, so a distance of 500 becomes 360.
    static const Row rows[] = {{8, 9, 720, 720},    {8, 12, 843, 842},   {9, 11, 707, 705},  {9, 13, 865, 867},
                               {12, 13, 726, 728},  {12, 9, 839, 840},   {13, 9, 1156, 1154}, {9, 12, 1192, 1190},
                               {9, 8, 1414, 1414},  {12, 8, 1186, 1188}};
    for (const Row &r : rows)
        if (r.data == V64Def.PaperSize && r.printer == printerPaper) {
            st.WorkVRatio = r.v;
            st.WorkHRatio = r.h;
            // A pair of papers that the table does not hold leaves the working ratios at the
            // values they already had.
            return;
        }
}

void GetPaperMillimetres(int paper, int &width, int &length)
{
    struct Row {
        int paper, w, l;
    };
    static const Row rows[] = {{8, 297, 420},  {9, 210, 297},  {11, 148, 210}, {12, 250, 354},
                               {13, 182, 257}, {16, 254, 356}, {17, 280, 432}, {44, 229, 280},
                               {45, 254, 280}, {46, 381, 280}, {90, 305, 280}};
    for (const Row &r : rows)
        if (r.paper == paper) {
            width = r.w;
            length = r.l;
            return;
        }
    // For a paper outside the table the size is taken from the printable area of the current
    // device, cut to whole millimetres, with 20 added to the length. PaperMode 2 records that this
    // way was taken.
    V64Render().PaperMode = 2;
    const QRectF mm = VdbPrint().Device().PageLayout().paintRect(QPageLayout::Millimeter);
    width = int(mm.width());
    length = int(mm.height()) + 20;
}

int ReadFormVersion(const QString &fileName)
{
    TV64TextFile f;
    if (!OpenTextFileChecked(f, fileName))
        return 0;
    while (!f.AtEnd()) {
        const QString line = readLenient(f);
        if (!line.contains(QLatin1String("VER")))
            continue;
        // The version is the number between the first two quotation marks, so a line VER "12"
        // gives 12. A line whose number is missing or zero is passed over and the search goes on.
        const int v = StrToIntDef(line.section(u'"', 1, 1), 0);
        if (v > 0)
            return v;
    }
    return 0;
}


int FindDataField(int formPage, const QString &name)
{
    // The answer 0 means "not found" and is also the slot of the line-pitch entry, so the search
    // starts at 1. Names are stored upper-cased, which is why the wanted one is converted first.
    if (formPage < 0 || formPage >= V64FormPages)
        return 0;
    const QString up = name.toUpper();
    const auto &page = V64Render().DataFields[formPage];
    for (int i = 1; i <= 100; ++i)
        if (page[i].Name == up)
            return i;
    return 0;
}

void HensuuYomikomi(const QString &fileName, int offX, int offY)
{
    TV64RenderState &st = V64Render();
    // Cleared before the file is looked at, so a missing file leaves empty tables instead of the
    // fields of an earlier form.
    for (auto &page : st.DataFields)
        for (auto &e : page)
            e = TDataField();
    st.FormPageCount = 0;
    // Next free slot of each form page. It starts at 1 because slot 0 is kept for the line pitch.
    int counters[V64FormPages] = {1, 1, 1, 1, 1};
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile())
        return;
    try {
        TV64TextFile f;
        if (!f.Open(fileName, true))
            throw std::runtime_error("the file cannot be opened");
        while (!f.AtEnd()) {
            QString line = f.ReadLine();
            if (!line.endsWith(u';'))
                line += QStringLiteral(";0;");
            const QStringList fields = line.split(u';');
            const QString word = fields.value(0).toUpper();
            if (word == QLatin1String("E")) {
                // The tables are filled for form pages 0 to 4. Stopping here keeps p within that
                // range for every entry below.
                if (++st.FormPageCount > 4)
                    break;
                continue;
            }
            if (word != QLatin1String("&"))
                continue;
            const int p = st.FormPageCount;
            // Further entries of a full page are passed over, while reading goes on for the pages
            // that follow.
            if (counters[p] >= 200)
                continue;
            const QString name = fields.value(3).toUpper();
            // An entry named "0" or "行間" describes the distance between repeated lines. It goes to
            // slot 0, where atField reads its X2 as the pitch, and uses up no ordinary slot.
            const bool pitchEntry = name == QLatin1String("0") || name == QStringLiteral("行間");
            TDataField &e = st.DataFields[p][pitchEntry ? 0 : counters[p]];
            if (!pitchEntry)
                ++counters[p];
            e.Name = name;
            // The offsets move the fields of a sub-form to the place where the sub-form is drawn;
            // they are in the units of the file, like the positions they are added to.
            e.X = checked(qint64(offX) + StrToIntDef(fields.value(1), 0));
            e.Y = checked(qint64(offY) + StrToIntDef(fields.value(2), 0));
            e.FontName = fields.value(4);
            e.FontSize = StrToIntDef(fields.value(5), 0);
            if (e.FontSize == 0)
                e.FontSize = 12;
            e.FontStyle = fields.value(6).toUpper();
            // Read with an empty kind, so data fields keep their own colour even when FORMPRINT
            // turns the form grey.
            e.Color = ColorNameToColor(fields.value(7), QString());
            e.BrushColor = BackColorOf(fields.value(8));
            e.iAlign = AlignOf(fields.value(9));
            e.X2 = StrToIntDef(fields.value(10), 0);
            e.Lines = StrToIntDef(fields.value(11), 0);
            e.Center = StrToIntDef(fields.value(12), 0);
        }
    } catch (const std::exception &e) {
        WriteErrorLog(QStringLiteral("%1:%2").arg(QStringLiteral("ImageOut.HensuuYomikomi"), QString::fromUtf8(e.what())));
        // Passed on after logging, so the caller learns that the tables may be filled only up to
        // the failing line. Called from form(), this ends the page being drawn.
        throw;
    }
}

// ---- the page ----

namespace {

// Raised by a command that ends the page (its message goes to the log).
class EV64Draw : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Draws the lines of one page on a canvas. start() takes a line and the next functions hand out
// its fields from left to right, so each command must read its fields in the order of the file.
// Positions go from file units through lx or ly to canvas units, get the origin and offset added,
// and are scaled by sx or sy at the very end.
class TPageRenderer {
public:
    TPageRenderer(const QString &kind, TV64Canvas &canvas, int ppi, double xPixel, double yPixel, int viewExtent,
                  bool evenPage, int formPage, int offsetX, int offsetY, int bottomLimit)
        : m_kind(kind), c(canvas), m_ppi(ppi), m_xp(xPixel), m_yp(yPixel), m_view(viewExtent), m_even(evenPage),
          m_formPage(formPage), m_offX(offsetX), m_offY(offsetY), m_bottom(bottomLimit)
    {
    }

    void computeOrigin();
    void setMapping() { c.SetMapping(m_view); }
    void moveToOffset() { c.MoveTo(m_offX, m_offY); }
    // A line and its first field, upper-cased.
    void draw(const QString &line, const QString &word, int keptLeft, int keptTop);
    void backgroundFrect(const QString &line, const QString &word);

private:
    // Fields.
    // Past the first field of a line whose word is known.
    void start(const QString &line);
    QString next() { return nextView().toString(); }
    // Gives a view into m_line, which is valid until start() takes the next line; next() makes a
    // copy for text that has to last.
    QStringView nextView();
    int nextInt(int def) { return StrToIntDef(nextView(), def); }

    // A worked position: x = 100 with a factor of 2.0 becomes 200 in lx; an origin of 50 and no
    // offset make 250; at a ratio of 720 sx returns 180.
    int sx(qint64 v) const;
    int sy(qint64 v) const;
    int lx(int v) const { return V64Round(double(v) * m_xp); }
    int ly(int v) const { return V64Round(double(v) * m_yp); }
    // A point of the file placed on the page.
    int px(int xl) const { return sx(qint64(xl) + m_ox + m_offX); }
    int py(int yl) const { return sy(qint64(yl) + m_oy + m_offY); }
    qint32 color(const QString &text) const { return ColorNameToColor(text, m_kind); }
    // The face to use; the barcode face is first set up on the printer.
    QString faceFor(const QString &face)
    {
        const QString name = SubstituteFontName(face);
        if (name == QLatin1String("JAN"))
            SelectJanFont(c);
        return name;
    }
    int scaledHeight(int size) const;
    int plainHeight(int size) const { return -mulDiv(size, m_ppi, 72); }

    void text(bool spread, bool vertical);
    void memo();
    void marumoji(bool second);
    void penCommand(int kind);
    void bp();
    void lineb();
    void sline();
    void rrect();
    void frect(bool background);
    void circle();
    void image();
    void chart();
    void afterText();
    int alignedX(int sxv, const QString &text, int align, int charPos) const;
    double spreadPitch(const QString &t, double width, bool lowHalfAsW) const;
    int condensePercent(const QString &t, int width) const;
    void condensed(const QString &t, int x, int yl, int width, int align, int ax, int centre, int atSize);
    // The values of one text, filled by text() from the line itself and by atField() from the
    // data-field table, so that both share drawText.
    struct TextArgs {
        int x = 0, y = 0;
        QString t, face;
        int size = 10;
        QString opt;
        qint32 colour = 0, back = 1;
        int align = 0, width = 0, charPos = 0;
        bool at = false; // a data-field line
        int shift = 0;   // its vertical shift, logical units
    };
    void drawText(const TextArgs &a, bool spread, bool vertical);
    void atField();
    void form();

    QString m_kind;
    TV64Canvas &c;
    int m_ppi;
    double m_xp, m_yp;
    int m_view;
    bool m_even;
    int m_formPage;
    // The offset starts as the place of a sub-form given by the constructor; a BP command replaces
    // it for the rest of the page.
    int m_offX, m_offY;
    // Lowest position for repeated data fields, in file units.
    int m_bottom;
    // The margins in canvas units, set by computeOrigin. Positions are wrong until it has run.
    int m_ox = 0, m_oy = 0;
    QString m_line;
    qsizetype m_cursor = 0;
};

int TPageRenderer::sx(qint64 v) const
{
    const int iv = checked(v);
    const double r = V64Render().WorkHRatio;
    // A ratio of 0 counts as "not set" and scales nothing. A sub-form shown as a grey shadow is
    // also left unscaled, apart from the range check.
    if ((m_kind == QLatin1String("SUBFORM") && !V64Def.FORMPRINT) || r == 0)
        return iv;
    return V64Round(iv * r * 0.001);
}

int TPageRenderer::sy(qint64 v) const
{
    const int iv = checked(v);
    const double r = V64Render().WorkVRatio;
    if ((m_kind == QLatin1String("SUBFORM") && !V64Def.FORMPRINT) || r == 0)
        return iv;
    return V64Round(iv * r * 0.001);
}

int TPageRenderer::scaledHeight(int size) const
{
    const double r = V64Render().WorkVRatio;
    // Heights are negative, so users of the value take its absolute. Size 12 at 600 pixels per
    // inch and ratio 720: 12 * 600 * 0.72 = 5184, divided by 72 gives -72, against -100 from
    // plainHeight. The division cuts off, whereas plainHeight rounds.
    if (r != 1000 && r != 0)
        return -(V64Round(size * double(m_ppi) * r * 0.001) / 72);
    return plainHeight(size);
}

void TPageRenderer::start(const QString &line)
{
    m_line = line;
    m_cursor = 0;
    // Steps over the command word, so the first next call of a command gives its first argument.
    nextView();
}

QStringView TPageRenderer::nextView()
{
    // Past the end of the line every further field is empty, so commands can read all their fields
    // from a short line: texts come out empty and numbers take their default.
    if (m_cursor >= m_line.size())
        return QStringView();
    qsizetype end = m_line.indexOf(u';', m_cursor);
    if (end < 0)
        end = m_line.size();
    const QStringView field = QStringView(m_line).sliced(m_cursor, end - m_cursor);
    // Moves past the separator. For the last field this lies beyond the text, which the test at
    // the top catches.
    m_cursor = end + 1;
    return field;
}

void TPageRenderer::computeOrigin()
{
    const TV64RenderState &st = V64Render();
    const qint64 lx = qint64(st.LeftOffset) + (m_even ? st.EvenLeftShift : 0);
    const qint64 ty = st.TopOffset;
    const bool fom = m_kind == QLatin1String("FOM");
    qint64 ax = lx, ay = ty;
    // The LHOSEI and THOSEI corrections apply to a printer only. The additional form corrections
    // count on both screen and printer, for the kind "FOM".
    if (c.IsPrinter()) {
        ax += V64Def.LHOSEI + (fom ? V64Def.FORM_LHOSEI : 0);
        ay += V64Def.THOSEI + (fom ? V64Def.FORM_THOSEI : 0);
    } else if (fom) {
        ax += V64Def.FORM_LHOSEI;
        ay += V64Def.FORM_THOSEI;
    }
    // The sum is formed in file units and converted once. The result does not follow later margin
    // changes, so draw() calls this again after LEFTMARGIN or TOPMARGIN.
    m_ox = V64Round(double(ax) * m_xp);
    m_oy = V64Round(double(ay) * m_yp);
}

void TPageRenderer::draw(const QString &line, const QString &cmd, int keptLeft, int keptTop)
{
    start(line);
    TV64RenderState &st = V64Render();
    if (cmd == QLatin1String("LEFTMARGIN") || cmd == QLatin1String("TOPMARGIN")) {
        const int n = nextInt(0);
        if (n != 0) {
            if (cmd == QLatin1String("LEFTMARGIN"))
                st.LeftOffset = checked(qint64(keptLeft) + n);
            else
                st.TopOffset = checked(qint64(keptTop) + n);
            computeOrigin();
        }
    } else if (cmd == QLatin1String("MESSAGE")) {
        if (c.IsPrinter())
            st.PrinterMessage = next();
    } else if (cmd == QLatin1String("TEXT") || cmd == QLatin1String("NTEXT")) {
        text(false, false);
    } else if (cmd == QLatin1String("UTEXT")) {
        text(true, false);
    } else if (cmd == QLatin1String("VTEXT")) {
        text(false, true);
    } else if (cmd == QLatin1String("@")) {
        atField();
    } else if (cmd == QLatin1String("FORM")) {
        form();
    } else if (cmd == QLatin1String("MEMO")) {
        memo();
    } else if (cmd == QLatin1String("MARUMOJI")) {
        marumoji(false);
    } else if (cmd == QLatin1String("MARUMOJI2")) {
        marumoji(true);
    } else if (cmd == QLatin1String("LINE")) {
        penCommand(0);
    } else if (cmd == QLatin1String("ELINE")) {
        penCommand(1);
    } else if (cmd == QLatin1String("BOX")) {
        penCommand(2);
    } else if (cmd == QLatin1String("BP")) {
        bp();
    } else if (cmd == QLatin1String("LINEB")) {
        lineb();
    } else if (cmd == QLatin1String("SLINE")) {
        sline();
    } else if (cmd == QLatin1String("RRECT")) {
        rrect();
    } else if (cmd == QLatin1String("FRECT")) {
        frect(false);
    } else if (cmd == QLatin1String("CIRCLE")) {
        circle();
    } else if (cmd == QLatin1String("IMAGE")) {
        image();
    } else if (cmd == QLatin1String("CHART")) {
        chart();
    }
    // Every command that returns leaves the canvas with the mapping of this page, and so does a
    // word that matches no command. Comment lines, "&" entries and ORIENTATION pass through the
    // chain without drawing.
    setMapping();
}

void TPageRenderer::backgroundFrect(const QString &line, const QString &word)
{
    if (word != QLatin1String("FRECT"))
        return;
    // Only rectangles of mode 1 are drawn in this first pass, so they lie beneath everything else
    // wherever they stand in the file.
    start(line);
    frect(true);
}

// ---- text commands ----

// The characters of a text, a surrogate pair as one.
QStringList characters(const QString &t)
{
    QStringList out;
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (t.at(i).isHighSurrogate() && i + 1 < t.size() && t.at(i + 1).isLowSurrogate()) {
            out.append(t.mid(i, 2));
            ++i;
        } else {
            out.append(QString(t.at(i)));
        }
    }
    return out;
}

int TPageRenderer::alignedX(int sxv, const QString &text, int align, int charPos) const
{
    // A left-aligned text is placed without measuring it.
    if (align == 1)
        return sxv - V64Round(c.TextWidth(text) / 2.0);
    if (align == 2)
        return sxv - c.TextWidth(text);
    if (charPos == 1)
        return sxv - V64Round(c.TextWidth(characters(text).value(0)) * 0.5);
    return sxv;
}

void TPageRenderer::afterText()
{
    // Puts back the plain style, black, full width and opaque background for the next command.
    // Face and height stay, so a following text with a size below 1 goes on in the same height.
    c.Font.style = 0;
    c.Font.color = 0;
    c.Font.stretch = 100;
    c.BkOpaque = true;
}

// The pitch per display cell of text spread over width (file units); 0 for
// fewer than two characters.
double TPageRenderer::spreadPitch(const QString &t, double width, bool lowHalfAsW) const
{
    const QStringList chars = characters(t);
    if (chars.size() < 2)
        return 0;
    // The last character needs its own width, and the rest is shared by the cells before it. Four
    // half-width letters over 100 with a last one of 10 give (100 - 10) / 3 = 30. Three full-width
    // ones with a last of 20 give (100 - 20) / 4 = 20 per cell, thus 40 per character.
    const int n = TextDispWidth(t);
    QString last = chars.last();
    if (lowHalfAsW && last.size() == 1 && last.at(0).isLowSurrogate())
        last = QStringLiteral("Ｗ");
    const double wl = c.TextWidth(last) / m_xp;
    const bool full = CharDispWidth(last.at(0)) != 1;
    const int div = full ? n - 2 : n - 1;
    return div > 0 ? (width - wl) / div : 0;
}

int TPageRenderer::condensePercent(const QString &t, int width) const
{
    // A single character has no gap that could shrink, so it keeps its width.
    if (t.size() <= 1)
        return 100;
    const double W = sx(width);
    const int avail = V64Round(std::fabs(W * m_xp));
    const int extent = c.TextWidth(t);
    // A text that fits keeps its width whatever its pitch.
    if (extent <= avail || extent <= 0)
        return 100;
    const int n = TextDispWidth(t);
    const QChar lastUnit = t.at(t.size() - 1);
    double pitch = 0;
    if (lastUnit.isLowSurrogate()) {
        pitch = 0;
    } else if (lastUnit.isHighSurrogate()) {
        pitch = n - 2 > 0 ? (W - c.TextWidth(QStringLiteral("Ｗ")) / m_xp) / (n - 2) : 0;
    } else {
        const bool full = CharDispWidth(lastUnit) != 1;
        const int div = full ? n - 2 : n - 1;
        pitch = div > 0 ? (W - c.TextWidth(QString(lastUnit)) / m_xp) / div : 0;
    }
    const double w1 = c.TextWidth(characters(t).value(0)) / m_xp;
    // Type is narrowed only if the cell pitch is smaller than the first character as well. A room
    // of 300 for a text 400 wide gives 75 per cent.
    if (pitch < w1 && extent > avail && extent > 0)
        return V64Round(std::fabs(W * m_xp) / extent * 100);
    return 100;
}

void TPageRenderer::condensed(const QString &t, int x, int yl, int width, int align, int ax, int centre, int atSize)
{
    // The font is changed for this text alone and put back at the end, since drawText may go on
    // using it.
    const TV64Font kept = c.Font;
    double x0 = x;
    // Aligned by the width of the field instead of the measured text, because the characters are
    // spread over the whole field.
    if (align == 1)
        x0 -= V64Round(width / 2.0);
    else if (align == 2)
        x0 -= width;
    double pitch = spreadPitch(t, width, true);
    const QStringList chars = characters(t);
    if (atSize > 0 && chars.size() >= 2) {
        // A data field keeps its type and goes down one point instead.
        if (atSize - 1 > 0)
            c.Font.height = plainHeight(atSize - 1);
    } else if (chars.size() >= 2 && c.TextWidth(chars.first()) / m_xp > pitch) {
        c.Font.stretch = condensePercent(t, width);
        // Narrower type makes the last character narrower too, which leaves more for the pitch, so
        // it is worked out again.
        pitch = spreadPitch(t, width, true);
    }
    // No pitch, for instance with fewer than two characters: the text is drawn in one piece at the
    // aligned position ax.
    if (pitch == 0) {
        c.TextOut(sx(qint64(m_offX) + m_ox) + ax, sy(qint64(m_offY) + yl + m_oy), t);
    } else {
        double xi = x0;
        for (const QString &ch : chars) {
            // Each position is converted from the unrounded xi, so rounding errors do not add up
            // along the text.
            c.TextOut(sx(qint64(V64Round(xi * m_xp)) + m_offX + m_ox), sy(qint64(m_offY) + yl + m_oy - centre), ch);
            xi += CharDispWidth(ch.at(0)) == 1 ? pitch : 2 * pitch;
        }
    }
    c.Font = kept;
}

void TPageRenderer::text(bool spread, bool vertical)
{
    TextArgs a;
    // The fields are x, y, text, face, size, style, colour, background, alignment, width and
    // charPos. In "TEXT;100;200;ABC;;12;B" the empty face becomes "ＭＳ 明朝", size is 12, style 1,
    // and the missing colours and width all give 0, so the background stays clear.
    a.x = nextInt(0);
    a.y = nextInt(0);
    a.t = next();
    a.face = next();
    a.size = nextInt(10);
    a.opt = next().toUpper();
    a.colour = color(next());
    a.back = BackColorOf(next());
    a.align = AlignOf(next());
    a.width = nextInt(0);
    a.charPos = nextInt(0);
    drawText(a, spread, vertical);
}

void TPageRenderer::drawText(const TextArgs &a, bool spread, bool vertical)
{
    const int x = a.x;
    const int y = a.y;
    const QString &t = a.t;
    const QString &face = a.face;
    const int size = a.size;
    const QString &opt = a.opt;
    const int width = a.width;
    const int charPos = a.charPos;

    bool cond = false;
    c.Font.style = FontStyleOf(opt, &cond);
    c.Font.name = faceFor(face);
    c.Font.stretch = 100;
    // A size below 1 keeps the height the canvas font has at this moment. The height is set after
    // the face because choosing the barcode face changes it.
    if (size >= 1)
        c.Font.height = scaledHeight(size);
    c.Font.color = a.colour;
    c.Font.charset = CharsetOfFont(face);
    // With charPos 1 the text is raised by about half its height so that y marks its middle: a
    // height of 20 gives 10 - 0.55 = 9.45, rounded to 9.
    const int centre = charPos == 1 ? V64Round(std::abs(c.Font.height) * 0.5 - 0.55) : 0;
    const qint32 back = a.back;
    if (back >= 16) {
        c.Brush = {back, 0};
        c.BkColor = back;
        c.BkOpaque = true;
    } else {
        c.BkOpaque = false;
    }
    const int xl = lx(x);
    int yl = ly(y);
    const int align = a.align;
    // Measured only now that face, height and style are set, as the widths depend on them. ax
    // leaves out the page offset, which is added through baseX.
    int ax = alignedX(sx(xl), t, align, charPos);
    const int baseX = sx(qint64(m_offX) + m_ox);

    if (vertical) {
        if (!t.isEmpty()) {
            const QStringList chars = characters(t);
            const double h1 = c.TextHeight(chars.first()) / m_xp;
            // For vertical text the width field is the height to fill. Five characters of height
            // 20 over 100 get (100 - 20) / 4 = 20 each. Below three the whole remaining height
            // separates them, so a second character ends at the bottom of the field.
            const int pitch = t.size() < 3 ? width - V64Round(h1) : V64Round((width - h1) / (t.size() - 1));
            if (pitch < 1) {
                c.TextOut(baseX + ax, sy(qint64(m_offY) + yl + m_oy), t);
            } else {
                qint64 yi = y;
                for (const QString &ch : chars) {
                    const int ty = sy(qint64(m_offY) + V64Round(double(yi) * m_xp) - centre + m_oy);
                    // The long-vowel bar lies across the line in horizontal writing and has to be
                    // turned for vertical text; it is drawn one point smaller, and the font is put
                    // back for the next character.
                    if (ch == QStringLiteral("ー")) {
                        const TV64Font kept = c.Font;
                        if (size - 1 >= 1)
                            c.Font.height = scaledHeight(size - 1);
                        c.VerticalTextOut(sx(qint64(m_offX) + ax + m_ox), ty, ch);
                        c.Font = kept;
                    } else {
                        c.TextOut(baseX + ax, ty, ch);
                    }
                    yi += pitch;
                }
            }
        }
        afterText();
        return;
    }

    if (spread) {
        if (cond) {
            condensed(t, x, yl, width, align, ax, centre, a.at ? size : 0);
        } else {
            const double pitch = spreadPitch(t, width, false);
            const QStringList chars = characters(t);
            // A data field that is too tight goes down one point. The pitch worked out with the
            // larger type stays in use.
            if (a.at && !chars.isEmpty() && c.TextWidth(chars.first()) / m_xp > pitch && size - 1 >= 1)
                c.Font.height = plainHeight(size - 1);
            if (pitch <= 0) {
                c.TextOut(baseX + ax, sy(qint64(m_offY) + yl + m_oy), t);
            } else {
                double xi = x;
                for (const QString &ch : characters(t)) {
                    c.TextOut(sx(qint64(V64Round(xi * m_xp)) + m_offX + m_ox), sy(qint64(m_offY) + yl + m_oy - centre),
                              ch);
                    xi += CharDispWidth(ch.at(0)) == 1 ? pitch : 2 * pitch;
                }
            }
        }
        afterText();
        return;
    }

    // FontStyleOf gives "DU" the ordinary underline. A run of underlined blanks as long as the
    // text, 4 file units lower, adds the second line.
    if (opt == QLatin1String("DU")) {
        const int n = TextDispWidth(t);
        if (n >= 1 && n <= 126)
            c.TextOut(sx(qint64(m_offX) + ax + m_ox), sy(qint64(m_offY) + yl + m_oy + ly(4)), BlankString(n));
    }
    const int percent = cond ? condensePercent(t, width) : 100;
    // Condensed type whose text fits gives 100 and falls through to the plain drawing below.
    if (cond && percent != 100) {
        condensed(t, x, yl, width, align, ax, centre, a.at ? size : 0);
    } else if (!cond && t.contains(u'\t')) {
        const int h = c.TextHeight(t);
        if (a.at && a.shift < 0)
            yl = checked(qint64(yl) + a.shift);
        // A tab starts a new row one text height lower. Empty pieces draw nothing but still take
        // up their row, as k goes on counting.
        const QStringList parts = t.split(u'\t');
        for (qsizetype k = 0; k < parts.size(); ++k)
            if (!parts.at(k).isEmpty())
                c.TextOut(baseX + ax, sy(qint64(m_offY) + yl + k * h + m_oy - centre), parts.at(k));
    } else {
        // A coordinate of 0 means "go on at the pen". baseX is subtracted here because it is added
        // again in the call, and y is treated the same way; alignment has no effect on x in this
        // case.
        if (x == 0)
            ax = c.PenPos().x() - baseX;
        if (y == 0)
            yl = checked(qint64(c.PenPos().y()) - (qint64(m_offY) + m_oy - centre));
        c.TextOut(baseX + ax, sy(qint64(m_offY) + yl + m_oy - centre), t);
    }
    afterText();
}

void TPageRenderer::memo()
{
    const int x1 = lx(nextInt(0)), y1 = ly(nextInt(0)), x2 = lx(nextInt(0)), y2 = ly(nextInt(0));
    const QString t = next();
    const int penField = nextInt(0);
    const QString face = next();
    const int size = nextInt(0);
    const QString opt = next().toUpper();
    const qint32 col = color(next());
    c.Font.name = faceFor(face);
    c.Font.height = plainHeight(size);
    c.Font.style = FontStyleOf(opt);
    c.Font.stretch = 100;
    c.Font.color = col;
    c.Font.charset = CharsetOfFont(face);
    c.Pen = {col, V64Round(penField * m_xp), 0, false};
    c.Brush = {0xFFFFFF, 0};
    // A negative pen field asks for text without a frame. Otherwise a white box is drawn first, 5
    // units larger on every side, so that the letters do not touch the border.
    if (penField >= 0) {
        c.BkOpaque = true;
        c.BkColor = 0xFFFFFF;
        c.Rectangle(checked(qint64(x1) + m_offX + m_ox - 5), checked(qint64(y1) + m_offY + m_oy - 5),
                    checked(qint64(x2) + m_offX + m_ox + 5), checked(qint64(y2) + m_offY + m_oy + 5));
    }
    const int room = x2 - x1;
    QStringList pieces;
    for (const QString &line : t.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
        const QStringList chars = characters(line);
        if (chars.isEmpty()) {
            pieces.append(QString());
            continue;
        }
        QString piece;
        for (const QString &ch : chars) {
            // Lines break between any two characters. A piece takes its first character without a
            // test, so a box narrower than one character still moves forward.
            if (!piece.isEmpty() && c.TextWidth(piece + ch) > room) {
                pieces.append(piece);
                piece.clear();
            }
            piece += ch;
        }
        pieces.append(piece);
    }
    const int h = c.TextHeight(t);
    c.BkOpaque = false;
    for (qsizetype k = 0; k < pieces.size(); ++k) {
        const qint64 top = qint64(y1) + k * h;
        // Rows are drawn while their top lies more than one row height above the lower edge. From
        // 0 to 100 with a height of 20 the rows at 0, 20, 40 and 60 appear, and the one at 80 ends
        // the loop.
        if (!(top < qint64(y2) - h))
            break;
        if (!pieces.at(k).isEmpty())
            c.TextOut(sx(qint64(m_offX) + x1 + m_ox), sy(qint64(m_offY) + top + m_oy), pieces.at(k));
    }
    c.BkOpaque = true;
}

void TPageRenderer::marumoji(bool second)
{
    const int x = nextInt(0);
    const int yl = ly(nextInt(0));
    // The field holds the diameter, so it is halved: 40 at a factor of 1 gives a radius of 20.
    const int r = V64Round(nextInt(0) * 0.5 * m_yp);
    const QString t = next();
    const QString face = next();
    const int size = nextInt(10);
    const QString opt = next().toUpper();
    const qint32 col = color(next());
    c.Font.name = faceFor(face);
    c.Font.height = plainHeight(size);
    c.Font.style = FontStyleOf(opt);
    c.Font.stretch = 100;
    c.Font.color = col;
    c.Font.charset = CharsetOfFont(face);
    c.Pen = {col, V64Round((opt == QLatin1String("B") ? 2 : 1) * m_xp), 0, false};
    c.Brush = {0xFFFFFF, 1};
    c.BkOpaque = false;
    const int fh = std::abs(c.Font.height);
    if (!second) {
        // In this form x and y are the centre, and text and circle are placed round it. With an
        // empty text the circle is left out as well.
        if (!t.isEmpty()) {
            const int xl = lx(x);
            const int ax = alignedX(sx(xl), t, 1, 0);
            c.TextOut(sx(qint64(m_offX) + ax + m_ox), sy(qint64(m_offY) + yl + m_oy - V64Round(fh * 0.5)), t);
            c.Ellipse(px(checked(qint64(xl) - r)), py(checked(qint64(yl) - r)), px(checked(qint64(xl) + r)),
                      py(checked(qint64(yl) + r)));
        }
    } else {
        const int s = V64Round(fh * 0.05);
        const qint64 d = 2 * qint64(r);
        // Here x and y are the start of the text, and x = 0 takes up the pen position. The circle
        // begins 5 per cent of the font height to the left and above, and it is drawn for an empty
        // text too.
        const int pxx = x == 0 ? checked(qint64(c.PenPos().x()) - sx(qint64(m_offX) + m_ox)) : lx(x);
        c.TextOut(sx(qint64(m_offX) + pxx + m_ox), sy(qint64(m_offY) + yl + m_oy), t);
        c.Ellipse(px(checked(qint64(pxx) - s)), py(checked(qint64(yl) - s)), px(checked(pxx + d - s)),
                  py(checked(yl + d - s)));
    }
    afterText();
}


// ---- data fields and sub-forms ----

// Sub-forms drawn inside sub-forms: deep enough for any real form, and a form
// that names itself ends instead of exhausting the stack.
int g_formDepth = 0;
constexpr int MaxFormDepth = 8;

void TPageRenderer::atField()
{
    TV64RenderState &st = V64Render();
    const QString name = next();
    const QString t = next();
    const int size = nextInt(0);
    const QString opt = next();
    const int shift = ly(nextInt(0));
    int i = FindDataField(m_formPage, name);
    // An unknown name gives slot 0, whose X2 holds the pitch; further down its text is replaced by
    // an empty one.
    if (i < 1 || i > 200)
        i = 0;
    TDataField &e = st.DataFields[m_formPage][i];
    TextArgs a;
    a.at = true;
    a.shift = shift;
    a.x = e.X;
    a.y = e.Y;
    a.face = e.FontName;
    // Size and style on the line win over those of the table; 0 and an empty text mean "as in the
    // table".
    a.size = size == 0 ? e.FontSize : size;
    a.opt = opt.isEmpty() ? e.FontStyle : opt;
    a.colour = e.Color;
    a.back = e.BrushColor;
    a.align = e.iAlign;
    a.width = e.X2;
    a.charPos = e.Center;
    // A field whose Lines is 1 shows its text only at its first use on a page. An empty name can
    // match an unused slot, which the test of e.Name catches.
    a.t = (i == 0 || e.Name.isEmpty() || (e.Lines == 1 && e.Cnt >= 1)) ? QString() : t;
    const int pitch = st.DataFields[m_formPage][0].X2;
    if (pitch >= 1) {
        // Each use of a repeated field goes one pitch lower: Y = 500 with a pitch of 60 gives 500,
        // 560, 620. Cnt counts the uses, and OutputPage sets it back to 0 for each page.
        qint64 y = qint64(e.Cnt) * pitch + e.Y;
        // Rows that would run off the paper are held at the lowest position.
        if (y > m_bottom)
            y = m_bottom;
        a.y = checked(y);
        ++e.Cnt;
    }
    // A field with a width is spread over it; without one it is drawn as plain text.
    drawText(a, a.width >= 1, false);
}

void TPageRenderer::form()
{
    const QString file = next();
    const QString flag = next().toUpper();
    const int x = nextInt(0);
    const int y = nextInt(0);
    // A printer gets no sub-form when FORMPRINT is off, while the screen shows it in grey.
    if (!V64Def.FORMPRINT && c.IsPrinter())
        return;
    const int xl = lx(x), yl = ly(y);
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return;
    if (g_formDepth >= MaxFormDepth)
        throw EV64Draw("sub-forms nested too deep: " + file.toStdString());
    if (flag == QLatin1String("TRUE"))
        HensuuYomikomi(file, x, y);
    TV64TextFile sub;
    if (!OpenTextFileChecked(sub, file))
        return;
    ++g_formDepth;
    // The place of the sub-form becomes the offset of a new renderer, and its "@" lines use the
    // tables of form page 0, whose counters start again. One page is read, up to the first "E".
    // OutputPage catches drawing errors itself, so the depth is counted down after a failed
    // sub-form as well.
    OutputPage(QStringLiteral("SUBFORM"), sub, c, m_ppi, m_xp, m_yp, m_view, m_even, 0, xl, yl);
    --g_formDepth;
}

// ---- lines, boxes, images, charts ----

// The geometric pen lasts for one command, also when it fails.
struct GeometricPen {
    TV64Canvas &c;
    bool kept;
    GeometricPen(TV64Canvas &canvas, bool on) : c(canvas), kept(canvas.Pen.geometric) { c.Pen.geometric = on; }
    ~GeometricPen() { c.Pen.geometric = kept; }
};

void TPageRenderer::penCommand(int kind)
{
    const int x1 = lx(nextInt(0)), y1 = ly(nextInt(0)), x2 = lx(nextInt(0)), y2 = ly(nextInt(0));
    const int w = nextInt(1);
    const int style = nextInt(0);
    const QString col = next();
    // ELINE widths are tenths: with a factor of 2, a width of 3 is 6 for LINE and 0.6, rounded to
    // 1, for ELINE.
    c.Pen.width = kind == 1 ? V64Round(w * 0.1 * m_xp) : V64Round(w * m_xp);
    c.Pen.style = style;
    c.Pen.color = color(col);
    // Has to stay a named object: its destructor puts the pen back when the command ends, on the
    // early return for lines as well.
    GeometricPen geo(c, c.Pen.width >= 2 && style != 0);
    if (kind != 2) {
        c.BkOpaque = false;
        c.MoveTo(px(x1), py(y1));
        c.LineTo(px(x2), py(y2));
        return;
    }
    // Only BOX reads these last two fields, the fill colour and the brush style.
    const QString fill = next();
    const int bs = nextInt(0);
    c.Brush = {color(fill), bs};
    c.BkColor = 0xFFFFFF;
    c.BkOpaque = true;
    c.Rectangle(px(x1), py(y1), px(x2), py(y2));
}

void TPageRenderer::bp()
{
    // Sets the offset for all later commands of this page and moves the pen there. The pen chosen
    // here is also the one that LINEB lines are drawn with, since LINEB sets none.
    m_offX = lx(nextInt(0));
    m_offY = ly(nextInt(0));
    c.Pen.width = V64Round(nextInt(0) * m_xp);
    c.Pen.style = nextInt(0);
    c.Pen.color = color(next());
    c.MoveTo(sx(qint64(m_ox) + m_offX), sy(qint64(m_oy) + m_offY));
}

void TPageRenderer::lineb()
{
    // Continues from the current pen position, so a chain of LINEB lines after a BP forms a
    // connected path. The points count from the BP offset: after a BP at 100, 200 the point 50, 0
    // lies at 150, 200.
    const int x = lx(nextInt(0)), y = ly(nextInt(0));
    c.LineTo(px(x), py(y));
}

void TPageRenderer::sline()
{
    const int x1 = lx(nextInt(0)), y1 = ly(nextInt(0));
    const int y2 = lx(nextInt(0)); // the lower end goes by the horizontal factor
    const int count = nextInt(0);
    c.Pen.width = V64Round(nextInt(0) * m_xp);
    c.Pen.style = nextInt(0);
    c.Pen.color = color(next());
    GeometricPen geo(c, true);
    c.Font.name = faceFor(next());
    c.Font.style = 0;
    c.Font.stretch = 100;
    c.Font.height = plainHeight(nextInt(0));
    c.Font.color = 0;
    // The font is chosen only to measure three digits, the distance between two separators of an
    // amount.
    const int d = c.TextWidth(QStringLiteral("000"));
    // An amount column holds a few separators; a damaged count must not keep the page busy.
    const int n = std::min(count, 1000);
    for (int i = 1; i <= n; ++i) {
        c.BkOpaque = true;
        // Goes leftwards from x1: with x1 = 500 and three digits 30 wide, the lines stand at 469,
        // 439 and 409. A count of 0 or less draws none.
        const int xl = checked(qint64(x1) - (qint64(i) * d + 1));
        c.MoveTo(px(xl), py(y1));
        c.LineTo(px(xl), py(y2));
    }
}

void TPageRenderer::rrect()
{
    const int x1 = lx(nextInt(0)), y1 = ly(nextInt(0)), x2 = lx(nextInt(0)), y2 = ly(nextInt(0));
    const int cw = checked(qint64(lx(nextInt(0))) + 1);
    const int ch = checked(qint64(ly(nextInt(0))) + 1);
    c.Pen.width = V64Round(nextInt(0) * m_xp);
    c.Pen.style = nextInt(0);
    c.Pen.color = color(next());
    // Read with an empty kind, so the inside keeps its own colour when FORMPRINT is off and only
    // the outline turns grey; BOX greys both.
    const qint32 fill = ColorNameToColor(next(), QString());
    c.Brush = {fill, nextInt(0)};
    c.BkColor = 0xFFFFFF;
    c.BkOpaque = true;
    c.RoundRect(px(x1), py(y1), px(x2), py(y2), sx(cw), sy(ch));
}

void TPageRenderer::circle()
{
    const int x1 = lx(nextInt(0)), y1 = ly(nextInt(0)), x2 = lx(nextInt(0)), y2 = ly(nextInt(0));
    c.Pen.width = V64Round(nextInt(0) * m_xp);
    c.Pen.style = nextInt(0);
    c.Pen.color = color(next());
    // As with RRECT, the fill is not greyed for forms. The four coordinates are the corners of the
    // box that the ellipse fills.
    const qint32 fill = ColorNameToColor(next(), QString());
    c.Brush = {fill, nextInt(0)};
    c.BkColor = 0xFFFFFF;
    c.BkOpaque = true;
    c.Ellipse(px(x1), py(y1), px(x2), py(y2));
}

void TPageRenderer::frect(bool background)
{
    const int x1 = lx(nextInt(0)), y1 = ly(nextInt(0)), x2 = lx(nextInt(0)), y2 = ly(nextInt(0));
    const qint32 col = color(next());
    const int mode = nextInt(0);
    // Called in both passes of OutputPage: mode 1 is drawn in the first and all other modes in the
    // second, so no rectangle is drawn twice.
    if ((mode == 1) != background)
        return;
    c.Brush = {col, 0};
    c.BkColor = 0xFFFFFF;
    c.BkOpaque = true;
    // The right and lower edges are left out: from 10 to 20 the pixels 10 to 19 are filled.
    const QRect box(QPoint(px(x1), py(y1)), QPoint(px(x2), py(y2)) - QPoint(1, 1));
    if (mode == 0 || mode == 1) {
        c.FillRect(box);
    } else if (mode == 2) {
        // One pixel of the colour stretched over the box ANDs the same as a
        // full bitmap; a box without area is a bitmap without pixels.
        QImage dot;
        if (x2 > x1 && y2 > y1) {
            dot = QImage(1, 1, QImage::Format_RGB32);
            dot.fill(V64Color(col));
        }
        const QPoint a(px(x1), py(y1)), b(px(x2), py(y2));
        FitBitmapToDevice(c, a.x(), a.y(), QStringLiteral("FRECT %1;%2;%3;%4").arg(x1).arg(y1).arg(x2).arg(y2), true,
                          dot, b.x(), b.y());
    }
}

void TPageRenderer::image()
{
    const int x1 = lx(nextInt(0)), y1 = ly(nextInt(0)), x2 = lx(nextInt(0)), y2 = ly(nextInt(0));
    const QString file = next();
    const int mode = nextInt(0);
    // A missing image is passed over and the page goes on; a file that exists but cannot be
    // decoded ends the page with an error further down.
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return;
    c.CopyMode = mode != 0 ? V64CopyModeAnd : V64CopyModeCopy;
    const QRect box(QPoint(px(x1), py(y1)), QPoint(px(x2), py(y2)) - QPoint(1, 1));
    const QString ext = QFileInfo(file).suffix().toUpper();
    if (ext == QLatin1String("BMP") || ext == QLatin1String("JPG")) {
        QImage img;
        if (!img.load(file, ext == QLatin1String("BMP") ? "BMP" : "JPG"))
            throw EV64Draw("the image cannot be read: " + file.toStdString());
        // On a printer a failed drawing is logged and the page continues. The added 1 turns the
        // inclusive edges of the QRect back into the outer ones that FitBitmapToDevice expects.
        if (c.IsPrinter())
            FitBitmapToDevice(c, box.left(), box.top(), file, c.CopyMode == V64CopyModeAnd, img, box.right() + 1,
                              box.bottom() + 1);
        else
            c.StretchDraw(box, img);
    } else if (ext == QLatin1String("WMF") || ext == QLatin1String("EMF")) {
        WriteErrorLog(QStringLiteral("IMAGE:%1:metafiles cannot be drawn here").arg(file));
    }
}

void TPageRenderer::chart()
{
    const QString name = next();
    const int x1 = nextInt(0), y1 = nextInt(0), x2 = nextInt(0), y2 = nextInt(0);
    const int num = nextInt(0);
    FileCheck(name);
    // The chart is painted with the transform of the painter reset, so the scale of the view is
    // multiplied in by hand; a view extent of 10 gives the factor 1.
    const double f = m_view * 0.1;
    const int x1d = V64Round(x1 * m_xp * f), y1d = V64Round(y1 * m_yp * f);
    const int x2d = V64Round(x2 * m_xp * f), y2d = V64Round(y2 * m_yp * f);
    if (num < 0 || num > 9)
        throw std::out_of_range("chart number out of range: " + std::to_string(num));
    if (QPainter *p = c.Painter()) {
        const QRect box(QPoint(px(x1d), py(y1d)), QPoint(px(x2d), py(y2d)) - QPoint(1, 1));
        // save and restore bracket the reset, since the following commands rely on the mapping of
        // the page.
        p->save();
        p->resetTransform();
        ChartPartialPaint(*p, box, num);
        p->restore();
    }
}

} // namespace

// ---- the entry ----

namespace {

QString formatPageNumber(const QString &format, int number, int count, int params)
{
    QString out;
    int used = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format.at(i) == u'%' && i + 1 < format.size()) {
            const QChar n = format.at(i + 1);
            if (n == u'%') {
                out += u'%';
                ++i;
                continue;
            }
            if (n == u'd') {
                // The first "%d" is the page number and the next the page count: "(%d/%d)" with 2
                // and 5 gives "(2/5)". More of them than params raises an error, upon which
                // OutputPage draws the page without a number. "%%" gives one "%".
                if (used >= params)
                    throw std::invalid_argument("format");
                out += QString::number(used == 0 ? number : count);
                ++used;
                ++i;
                continue;
            }
        }
        out += format.at(i);
    }
    return out;
}

bool isCommandLine(const QString &line) { return !line.startsWith(u'*') && firstWord(line) != QLatin1String("E"); }

bool unnumberedWord(const QString &line)
{
    const QString w = firstWord(line);
    return w == QLatin1String("ORIENTATION") || w.contains(QLatin1String("LINE"));
}

} // namespace

bool OutputPage(const QString &kind, TV64TextFile &f, TV64Canvas &canvas, int pixelsPerInch, double xPixel,
                double yPixel, int viewExtent, bool evenPage, int formPage, int offsetX, int offsetY)
{
    TV64RenderState &st = V64Render();
    st.PrinterMessage.clear();
    // LEFTMARGIN and TOPMARGIN act on the shared state but are meant for one page, so the starting
    // values are kept and put back at the end, after a failure as well.
    const int keptLeft = st.LeftOffset;
    const int keptTop = st.TopOffset;
    QString failedWord;
    QString failure;

    QStringList lines;
    const bool dat = kind == QLatin1String("DAT");
    const auto &pb = V64Def.PageBango;
    if (dat && pb.Switch && (pb.ParamCount == 1 || pb.ParamCount == 2)) {
        try {
            // RenderPageIndex counts from 1. A page outside the list raises an error, and the page
            // is then drawn without its number.
            const qsizetype i = st.RenderPageIndex - 1;
            if (i < 0 || i >= st.PageNumberList.size())
                throw std::out_of_range("page number");
            const QString entry = st.PageNumberList.at(i);
            if (entry != QLatin1String("0")) {
                const QString number = formatPageNumber(pb.Format, entry.toInt(), st.NumberedPageCount, pb.ParamCount);
                // The number is added as an ordinary TEXT line at the front and takes the same
                // path as the lines of the file. "*AUTO*" stands behind the last field that text()
                // reads, so it is not drawn and only marks the line for the check below.
                lines.append(QStringLiteral("TEXT;%1;%2;%3;%4;%5;%6;%7;%8;%9;0;0;%10")
                                 .arg(pb.Left)
                                 .arg(pb.Top)
                                 .arg(number, pb.FontName)
                                 .arg(pb.FontSize)
                                 .arg(QString(), QStringLiteral("黒"), QStringLiteral("OFF"))
                                 .arg(pb.Alignment)
                                 .arg(QStringLiteral("*AUTO*")));
            } else {
                lines.append(QStringLiteral("*"));
            }
        } catch (const std::exception &) {
            // the page is drawn without its number
        }
    }
    const qsizetype numberLines = lines.size();
    // Each line's command word, taken once for both passes.
    QStringList words;
    for (const QString &line : lines)
        words.append(firstWord(line));

    // Read the page; a damaged line ends the page where it stands, and the
    // rest of the page is passed over so that the file stays on page bounds.
    bool result = true;
    bool reachedEnd = false;
    while (!f.AtEnd()) {
        QString line;
        try {
            line = f.ReadLine();
        } catch (const std::exception &e) {
            if (failure.isEmpty()) {
                failedWord = QStringLiteral("READ");
                failure = QString::fromUtf8(e.what());
            }
            continue;
        }
        // Only the next page end matters after a damaged line. The lines read before it are kept
        // and still drawn.
        if (!failure.isEmpty()) {
            if (firstWord(line) == QLatin1String("E")) {
                reachedEnd = true;
                break;
            }
            continue;
        }
        // The added ";" closes the last field, and quotation marks are taken out before the
        // command word is read, so they are not part of any field.
        if (!line.endsWith(u';'))
            line += u';';
        if (line.contains(u'"'))
            line.remove(u'"');
        QString word = firstWord(line);
        lines.append(line);
        const bool end = word == QLatin1String("E");
        words.append(std::move(word));
        if (end) {
            reachedEnd = true;
            break;
        }
    }

    if (dat && pb.Switch && numberLines == 1 && lines.first().contains(QLatin1String("*AUTO*"))) {
        QStringList commands;
        for (qsizetype i = 1; i < lines.size(); ++i)
            if (isCommandLine(lines.at(i)))
                commands.append(lines.at(i));
        // Now that the page is read, a number on an otherwise empty page, or on one with just an
        // ORIENTATION or LINE kind, is withdrawn. The leading "*" turns the word into "*TEXT",
        // which matches no command.
        if (commands.isEmpty() || (commands.size() == 1 && unnumberedWord(commands.first()))) {
            lines.first().prepend(u'*');
            words.first() = firstWord(lines.first());
        }
    }

    QString current;
    int bottom = 0;
    try {
        // Checked first, because formPage indexes the data-field tables directly below.
        if (formPage < 0 || formPage > 4)
            throw std::range_error("Range check error");
        int wmm = 0, lmm = 0;
        GetPaperMillimetres(VdbPrint().GetPaperSize(), wmm, lmm);
        // Leaves 10 millimetres free at the foot, in tenths of a millimetre: a length of 297 gives
        // 2870.
        bottom = (lmm - 10) * 10;
        // Repeated data fields start at their first row again on every page.
        for (int i = 0; i <= 100; ++i)
            st.DataFields[formPage][i].Cnt = 0;
        TPageRenderer r(kind, canvas, pixelsPerInch, xPixel, yPixel, viewExtent, evenPage, formPage, offsetX, offsetY,
                        bottom);
        // The order counts: moveToOffset sets a pen position, which belongs to the mapping set
        // just before it, and the commands need the origin.
        r.computeOrigin();
        r.setMapping();
        r.moveToOffset();
        // The first pass applies no margin commands, so background rectangles are placed by the
        // margins the page started with.
        for (qsizetype i = 0; i < lines.size(); ++i) {
            current = words.at(i);
            r.backgroundFrect(lines.at(i), current);
        }
        r.computeOrigin();
        for (qsizetype i = 0; i < lines.size(); ++i) {
            current = words.at(i);
            if (current == QLatin1String("E")) {
                // false tells the caller that a page end was read; true means that the file ran
                // out before one.
                result = false;
                continue;
            }
            r.draw(lines.at(i), current, keptLeft, keptTop);
        }
        canvas.SetMapping(viewExtent);
    } catch (const std::exception &e) {
        // The first failure is the one that gets logged, so a read error is not covered up by a
        // later drawing error.
        if (failure.isEmpty()) {
            failedWord = current;
            failure = QString::fromUtf8(e.what());
        }
        // A page broken in its middle ends; the page end of the file was read.
        if (reachedEnd)
            result = false;
    } catch (...) {
        if (failure.isEmpty()) {
            failedWord = current;
            failure = QStringLiteral("unknown error");
        }
    }
    if (!failure.isEmpty()) {
        WriteErrorLog(QStringLiteral("ImageOut.(%1):%2").arg(failedWord, failure));
        if (reachedEnd)
            result = false;
    }
    st.LeftOffset = keptLeft;
    st.TopOffset = keptTop;
    return result;
}
