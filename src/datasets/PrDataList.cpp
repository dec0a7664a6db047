/*
 * Lays a list of data sets out as text and line commands, and provides a canvas that keeps such
 * commands in memory. Layout resets the counters and calls pageStep before each row, which picks
 * the line and opens a page when needed; row then draws at that line. m_line is the line now in
 * use, while m_page is the number the next heading will print, so it runs one ahead of the page
 * being filled.
 */
#include "datasets/PrDataList.h"

#include "foundation/ColorToGray.h"

void InitDataListPrintRec(TDataListPrintRec &ARec) { ARec = TDataListPrintRec(); }

void SetDataListPrintMono(int AColorKbn, TDataListPrintColors &AColors)
{
    if (AColorKbn != 0)
        return;
    AColors.UserColor1 = AColors.UserColor2 = 0;
    AColors.Green = AColors.Blue = AColors.Brown = AColors.Pink = AColors.Orange = AColors.Violet = AColors.Purple = 0;
    AColors.NetColor1 = ColorToGray(AColors.NetColor1);
    AColors.NetColor2 = ColorToGray(AColors.NetColor2);
    AColors.Mono = true;
}

// ------------------------------------------------------------ recording

void TRecordingDataListCanvas::BeginDoc(int AOrientation, const TDataListPrintColors &AColors)
{
    Orientation = AOrientation;
    Colors = AColors;
    TPrCommand c;
    c.Kind = TPrCommand::Begin;
    Commands << c;
}

void TRecordingDataListCanvas::NewPage()
{
    TPrCommand c;
    c.Kind = TPrCommand::Page;
    Commands << c;
}

void TRecordingDataListCanvas::Text(int AX, int AY, const QString &AText, const QString &AFont, int ASize,
                                    TPrAlign AAlign, int AWidth)
{
    TPrCommand c;
    c.Kind = TPrCommand::Text;
    c.X = AX;
    c.Y = AY;
    c.Str = AText;
    c.Font = AFont;
    c.Size = ASize;
    c.Align = AAlign;
    c.Width = AWidth;
    Commands << c;
}

void TRecordingDataListCanvas::Line(int AX1, int AY1, int AX2, int AY2, int APenWidth, int APenStyle, qint32 AColor)
{
    TPrCommand c;
    c.Kind = TPrCommand::Line;
    c.X = AX1;
    c.Y = AY1;
    c.X2 = AX2;
    c.Y2 = AY2;
    c.PenWidth = APenWidth;
    c.PenStyle = APenStyle;
    c.Color = AColor;
    Commands << c;
}

void TRecordingDataListCanvas::EndDoc()
{
    TPrCommand c;
    c.Kind = TPrCommand::End;
    Commands << c;
}

QList<TPrCommand> TRecordingDataListCanvas::page(int APage) const
{
    QList<TPrCommand> out;
    // The first page has no break in front of it, so counting starts at 1. A number below 1 or
    // beyond the last page gives an empty list.
    int p = 1;
    for (const TPrCommand &c : Commands) {
        if (c.Kind == TPrCommand::Page) {
            ++p;
            continue;
        }
        if (p == APage && c.Kind != TPrCommand::Begin && c.Kind != TPrCommand::End)
            out << c;
    }
    return out;
}

int TRecordingDataListCanvas::pageCount() const
{
    int n = 0;
    bool any = false;
    for (const TPrCommand &c : Commands) {
        if (c.Kind == TPrCommand::Page)
            ++n;
        else if (c.Kind == TPrCommand::Text || c.Kind == TPrCommand::Line)
            any = true;
    }
    // Breaks separate pages: two breaks with something drawn make 3 pages. Without any text or
    // line the answer is 0, whatever breaks were recorded.
    return any ? n + 1 : 0;
}

// ---------------------------------------------------------------- print

QString TPrDataList::FontName(int APrintFontType)
{
    // Only the two kinds exist; anything else prints in the serif face.
    return APrintFontType == 1 ? QStringLiteral("ＭＳ ゴシック") : QStringLiteral("ＭＳ 明朝");
}

void TPrDataList::pageHead(IDataListCanvas &ACanvas)
{
    const int right = RightEdge(YousiHoukou);
    const QString font = FontName(DefaultPrintRec.PrintFontType);
    const int hs = DefaultPrintRec.HeaderFontSize;
    ACanvas.Text(right / 2, 150, PrintType == 1 ? QStringLiteral("共有データリスト") : QStringLiteral("データリスト"), font,
                 DefaultPrintRec.TitleFontSize, TPrAlign::Center, 0);
    ACanvas.Text(right, 250, QStringLiteral("PAGE %1").arg(m_page, 4), font, hs, TPrAlign::Right, 0);
    // Moved on only after the number is printed. pageStep relies on this to tell the first page
    // from later ones, and PageCount takes the 1 off again.
    ++m_page;
    // Two rules enclose the column heads, whose text is at 325; the third closes the page at its
    // foot.
    for (int y : {300, 390, BottomY(YousiHoukou)})
        ACanvas.Line(150, y, right, y, 4, 0, 0);
    struct Head {
        const char *text;
        int x;
        TPrAlign align;
    };
    static const Head portrait[] = {{"No", 180, TPrAlign::Left},       {"データリスト名", 250, TPrAlign::Left},
                                    {"会計年度", 1050, TPrAlign::Center}, {"会計期間", 1350, TPrAlign::Center},
                                    {"データフォルダ", 1600, TPrAlign::Left}};
    static const Head landscape[] = {{"No", 180, TPrAlign::Left},          {"コード", 250, TPrAlign::Left},
                                     {"データリスト名", 450, TPrAlign::Left}, {"会計年度", 1250, TPrAlign::Center},
                                     {"会計期間", 1550, TPrAlign::Center},    {"データフォルダ", 1800, TPrAlign::Left}};
    if (YousiHoukou == 1) {
        // The heads are plain char literals read as UTF-8, so the execution character set of the
        // build must be UTF-8.
        for (const Head &h : landscape)
            ACanvas.Text(h.x, 325, QString::fromUtf8(h.text), font, hs, h.align, 0);
    } else {
        for (const Head &h : portrait)
            ACanvas.Text(h.x, 325, QString::fromUtf8(h.text), font, hs, h.align, 0);
    }
}

void TPrDataList::pageStep(IDataListCanvas &ACanvas)
{
    const int lines = LinesPerPage(YousiHoukou);
    if (m_line >= 1 && m_line <= lines - 1) {
        ++m_line;
        return;
    }
    // On the first page m_page is still 1 and no break is sent. For row 56 in portrait it is 2,
    // and the break must come before the heading so that the heading lands on the new page.
    if (m_page > 1)
        ACanvas.NewPage();
    pageHead(ACanvas);
    m_line = 1;
}

void TPrDataList::row(IDataListCanvas &ACanvas, const TDataListRec &AData, int ANumber, bool ABranch)
{
    const bool land = YousiHoukou == 1;
    const int y = 405 + 44 * (m_line - 1);
    const QString font = FontName(DefaultPrintRec.PrintFontType);
    const int ds = DefaultPrintRec.DetailFontSize;
    if (!ABranch)
        ACanvas.Text(170, y, QStringLiteral("%1").arg(ANumber, 3), font, ds, TPrAlign::Left, 0);
    if (land)
        ACanvas.Text(250, y, AData.DataCode, font, ds, TPrAlign::Left, 0);
    // The width limit of 700 keeps a long name off the year column: it ends by 950 in portrait and
    // by 1150 in landscape, where the year is centred on 1050 and 1250.
    ACanvas.Text(land ? 450 : 250, y, AData.Display_DataListName, font, ds, TPrAlign::Left, 700);
    const int yearX = land ? 1250 : 1050, periodX = land ? 1550 : 1350;
    // Empty texts are still sent for a missing name or a year below 1, so each of the three cases
    // gives two text commands at the same places.
    if (AData.DataListName.isEmpty()) {
        ACanvas.Text(yearX, y, QString(), font, ds, TPrAlign::Left, 0);
        ACanvas.Text(periodX, y, QString(), font, ds, TPrAlign::Left, 0);
    } else if (AData.Nendo < 1) {
        ACanvas.Text(yearX, y, QString(), font, ds, TPrAlign::Center, 0);
        ACanvas.Text(periodX, y, QString(), font, ds, TPrAlign::Center, 0);
    } else {
        ACanvas.Text(yearX, y, QStringLiteral("%1 期").arg(AData.Nendo), font, ds, TPrAlign::Center, 0);
        ACanvas.Text(periodX, y, AData.Kikan, font, ds, TPrAlign::Center, 0);
    }
    QString folder = AData.DataPath;
    // With an empty search text QString::replace would insert "~" around every character.
    // Otherwise, case aside, AppData C:\Data turns c:\data\A into ~\A.
    if (!AppData.isEmpty())
        folder.replace(AppData, QStringLiteral("~"), Qt::CaseInsensitive);
    ACanvas.Text(land ? 1800 : 1600, y, folder, font, ds, TPrAlign::Left, 0);
    // The last line gets no dotted rule, since the foot rule is close below: in portrait 2815
    // would be next to 2820.
    if (m_line < LinesPerPage(YousiHoukou))
        ACanvas.Line(150, y + 34, RightEdge(YousiHoukou), y + 34, 0, 2, 0);
}

void TPrDataList::Layout(IDataListCanvas &ACanvas)
{
    // This overwrites the size in the print record itself, so a caller's own value is not used and
    // 9 remains there afterwards.
    DefaultPrintRec.DetailFontSize = 9;
    m_page = 1;
    m_line = 0;
    TDataListPrintColors colors;
    colors.NetColor1 = NetColor1;
    colors.NetColor2 = NetColor2;
    SetDataListPrintMono(DefaultPrintRec.ColorKbn, colors);
    ACanvas.BeginDoc(YousiHoukou, colors);
    // Created only after BeginDoc has returned, so a BeginDoc that throws is not followed by
    // EndDoc.
    struct EndGuard {
        IDataListCanvas &c;
        ~EndGuard() { c.EndDoc(); }
    } end{ACanvas};
    int position = 0;
    for (const TDataSentakuRecDisp &d : SentakuListRec) {
        // An index outside the full list is skipped before position is counted, so the running
        // numbers stay without gaps.
        if (d.Index < 0 || d.Index >= AllSentakuListRec.size())
            continue;
        const TDataSentakuRec &e = AllSentakuListRec[d.Index];
        ++position;
        pageStep(ACanvas);
        row(ACanvas, e.Data, PrintType == 0 ? e.Data.Rec : position, false);
        for (const TDataListRec &b : e.ChildData) {
            // A branch uses up a line like its parent and may be carried to the next page without
            // it; position does not move.
            pageStep(ACanvas);
            row(ACanvas, b, 0, true);
        }
    }
}
