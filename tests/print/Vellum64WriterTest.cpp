// The print data file as the print-job component writes it: header block,
// command lines, field and label lines, pages, and the texts it is given.
#include "PrintTestSupport.h"

#include "print/Vellum64.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>

#include <functional>

namespace {

// Runs print jobs into files of the test folder and compares the lines written with literal
// expectations. Most tests pass a drawing function to body(), which opens a job, runs the
// function, closes the job and answers the lines after the header block; one() adds the demand
// that exactly one line came out. Each call makes a new component, so settings such as
// SetPosCenter do not carry over. The order is fixed: data file, BeginDoc, drawing, EndDoc, and
// drawing outside an open job throws EV64IOError.
class Vellum64Writer : public PrintTest {
protected:
    // Runs draw inside a job written to "job.TMP" and answers the lines after the header.
    QStringList body(const std::function<void(TVellum64 &)> &draw)
    {
        TVellum64 v;
        v.SetDataFile(path(QStringLiteral("job.TMP")));
        // With false the job keeps the given file name and starts it afresh, so repeated calls
        // within one test do not add to each other.
        v.BeginDoc(false);
        draw(v);
        // The job has to be closed before its file is read. If draw throws, this is skipped and
        // the exception reaches the caller.
        v.EndDoc();
        return bodyLines(v.DataFile());
    }
    QString one(const std::function<void(TVellum64 &)> &draw)
    {
        const QStringList lines = body(draw);
        EXPECT_EQ(lines.size(), 1) << lines.join(u'|').toStdString();
        // value(0) answers an empty string for an empty list, so a command that wrote nothing
        // fails the comparison instead of reading past the end.
        return lines.value(0);
    }
};

TEST_F(Vellum64Writer, HeaderBlockIsTwentySixCrLfLinesWithTheJobsSettings)
{
    TVellum64 v;
    const QString file = path(QStringLiteral("sub/list.TMP"));
    // The folder has to exist beforehand, because BeginDoc throws when it cannot create the file.
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("sub"))));
    v.SetDataFile(file);
    v.SetTitle(QStringLiteral("データリスト"));
    // A negative colour is written with all eight hex digits, $FFFFFFFF, while ordinary colours
    // get six.
    v.SetNetColor2(-1);
    v.SetUserColor1(0x0000FF);
    v.SetCopie(2);
    v.SetPrintFom(false);
    v.BeginDoc(false);
    // BeginDoc has already written the header; a second copy would double the line count checked
    // below.
    v.DataHeader(); // written once only
    v.EndDoc();

    const QByteArray bytes = readBytes(file);
    ASSERT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    // Equal counts of CR LF pairs and of plain LF prove that no line ends in LF alone.
    EXPECT_EQ(bytes.count("\r\n"), 26);
    EXPECT_EQ(bytes.count("\n"), 26);
    // The block is compared line for line, so names, order and defaults are all fixed here. Lines
    // not touched by the setters above show the defaults, such as paper size 9 and the page number
    // format (%d/%d).
    const QStringList expected = {
        QStringLiteral("*VELLUM64*□************************************************************"),
        QStringLiteral("*[SETTING]"),
        QStringLiteral("*PATH=") + QFileInfo(file).absolutePath(),
        QStringLiteral("*VERSION=VCL.2.5"),
        QStringLiteral("*DATE=") + QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd")),
        QStringLiteral("*TITLE=データリスト"),
        QStringLiteral("*FORMFILE="),
        QStringLiteral("*PAPERSIZE=9"),
        QStringLiteral("*OUTPUTPAPER=0"),
        QStringLiteral("*ORIENTATION=0"),
        QStringLiteral("*TOPMARGIN=0"),
        QStringLiteral("*LEFTMARGIN=0"),
        QStringLiteral("*FORMTOPMARGIN=0"),
        QStringLiteral("*FORMLEFTMARGIN=0"),
        QStringLiteral("*NETC1=$C0C0C0"),
        QStringLiteral("*NETC2=$FFFFFFFF"),
        QStringLiteral("*USERC1=$0000FF"),
        QStringLiteral("*USERC2=$000000"),
        QStringLiteral("*FORMPRINT=FALSE"),
        QStringLiteral("*COPIES=2"),
        QStringLiteral("*PAGENOSWITCH=FALSE"),
        QStringLiteral("*PAGENOLEFT=0"),
        QStringLiteral("*PAGENOTOP=0"),
        QStringLiteral("*PAGENOALIGNMENT=2"),
        QStringLiteral("*PAGENOFORMAT=(%d/%d)"),
        QStringLiteral("*************************************************************VELLUM64*"),
    };
    EXPECT_EQ(readLines(file), expected);
    // The two frame lines differ in length by one, because only the first holds the □ mark, which
    // counts as one character.
    EXPECT_EQ(expected.first().size(), 71);
    EXPECT_EQ(expected.last().size(), 70);
    EXPECT_FALSE(readLines(file).at(2).endsWith(u'/'));
}

TEST_F(Vellum64Writer, EveryCommandWritesItsLine)
{
    // Each case pairs one call with the exact line it has to leave in the file; name only labels a
    // failure.
    struct Case {
        const char *name;
        std::function<void(TVellum64 &)> draw;
        QString line;
    };
    const QString k = QStringLiteral("黒");
    const QString w = QStringLiteral("白");
    const QString m = QStringLiteral("ＭＳ 明朝");
    // A TEXT line holds x, y, text, font, size, style, colour, background, alignment, width and
    // position. Semicolons separate fields, so most commands turn those inside a text into colons;
    // PgLabel, SetMessage and WriteText keep them. For the background both ON and OFF come out as
    // 1 and only a colour name is written as it is. Len counts display columns: あいう takes six, so
    // a limit of 5 keeps あい (four) and fills the fifth with a blank.
    const QList<Case> cases = {
        {"Line", [&](TVellum64 &v) { v.Line(1, 2, 3, 4, 5, 2, k, false); }, "LINE;1;2;3;4;5;2;黒;"},
        {"Line expanded", [&](TVellum64 &v) { v.Line(1, 2, 3, 4, 0, 0, "255", true); }, "ELINE;1;2;3;4;0;0;255;"},
        {"SetBP", [&](TVellum64 &v) { v.SetBP(1, 2, 3, 0, k); }, "BP;1;2;3;0;黒;"},
        {"LineB", [&](TVellum64 &v) { v.LineB(10, -20); }, "LINEB;10;-20;"},
        {"SLine", [&](TVellum64 &v) { v.SLine(1, 2, 3, 4, 5, 6, k, m, 9); }, "SLINE;1;2;3;4;5;6;黒;ＭＳ 明朝;9;"},
        {"Box", [&](TVellum64 &v) { v.Box(1, 2, 3, 4, 5, 0, k, w, 1); }, "BOX;1;2;3;4;5;0;黒;白;1;"},
        {"RBox", [&](TVellum64 &v) { v.RBox(1, 2, 3, 4, 5, 6, 7, 0, k, w, 1); }, "RRECT;1;2;3;4;5;6;7;0;黒;白;1;"},
        {"FBox", [&](TVellum64 &v) { v.FBox(1, 2, 3, 4, QStringLiteral("薄網掛"), 2); }, "FRECT;1;2;3;4;薄網掛;2;"},
        {"Circle", [&](TVellum64 &v) { v.Circle(1, 2, 3, 4, 5, 0, k, w, 1); }, "CIRCLE;1;2;3;4;5;0;黒;白;1;"},
        {"Image", [&](TVellum64 &v) { v.Image(1, 2, 3, 4, "/x/a.bmp", 1); }, "IMAGE;1;2;3;4;/x/a.bmp;1;"},
        {"CHART", [&](TVellum64 &v) { v.CHART(1, 2, 3, 4, 5, "c.wmf"); }, "CHART;c.wmf;1;2;3;4;5;"},
        {"MARUMOJI colons", [&](TVellum64 &v) { v.MARUMOJI(1, 2, 30, "a;b", m, 9, "B", k); },
         "MARUMOJI;1;2;30;a:b;ＭＳ 明朝;9;B;黒;"},
        {"MARUMOJI2", [&](TVellum64 &v) { v.MARUMOJI2(1, 2, 30, "済", m, 9, "", k); },
         "MARUMOJI2;1;2;30;済;ＭＳ 明朝;9;;黒;"},
        {"Memo", [&](TVellum64 &v) { v.Memo(1, 2, 3, 4, "a;b", 1, m, 9, "", k, "OFF"); },
         "MEMO;1;2;3;4;a:b;1;ＭＳ 明朝;9;;黒;1;"},
        {"VText writes 0 as alignment", [&](TVellum64 &v) { v.VText(1, 2, 300, "縦;書", m, 9, "", k, w); },
         "VTEXT;1;2;縦:書;ＭＳ 明朝;9;;黒;白;0;300;0;"},
        {"UText removes blanks (KTRIM)", [&](TVellum64 &v) { v.UText(1, 2, 500, " 均　等 ;割", m, 9, "", k, "ON", "ON"); },
         "UTEXT;1;2;均等:割;ＭＳ 明朝;9;;黒;1;LEFT;500;0;"},
        {"UText KTRIM OFF keeps blanks", [&](TVellum64 &v) { v.UText(1, 2, 500, "均 等", m, 9, "", k, "ON", "OFF"); },
         "UTEXT;1;2;均 等;ＭＳ 明朝;9;;黒;1;LEFT;500;0;"},
        {"MARGIN left", [&](TVellum64 &v) { v.MARGIN(TV64Margin::pmLeft, 15); }, "LEFTMARGIN;15;"},
        {"MARGIN top", [&](TVellum64 &v) { v.MARGIN(TV64Margin::pmTop, -5); }, "TOPMARGIN;-5;"},
        {"SetMessage keeps semicolons", [&](TVellum64 &v) { v.SetMessage("a;b"); }, "MESSAGE;a;b;"},
        {"PrintPortrait", [&](TVellum64 &v) { v.PrintPortrait(); }, "ORIENTATION;0;"},
        {"PrintLandscape", [&](TVellum64 &v) { v.PrintLandscape(); }, "ORIENTATION;1;"},
        {"WriteText", [&](TVellum64 &v) { v.WriteText("NTEXT;1;2;x;"); }, "NTEXT;1;2;x;"},
        {"SetText colons", [&](TVellum64 &v) { v.SetText("F1", "a;b", 12, "B"); }, "@;F1;a:b;12;B;0;"},
        {"PgLabel upper-cases and keeps text", [&](TVellum64 &v) { v.PgLabel(1, 2, 300, "L;1", "center", m, 9, "", k, "ON"); },
         "&;1;2;L;1;ＭＳ 明朝;9;;黒;1;CENTER;300;0;"},
        {"PgLabel empty text is a comment", [&](TVellum64 &v) { v.PgLabel(1, 2, 300, "", "left", m, 9, "", k, "OFF"); },
         "*;1;2;;ＭＳ 明朝;9;;黒;1;LEFT;300;0;"},
        {"Text colons, alignment upper-cased", [&](TVellum64 &v) { v.Text(1, 2, "a;b", m, 9, "", k, "OFF", "right", 3, 0); },
         "TEXT;1;2;a:b;ＭＳ 明朝;9;;黒;1;RIGHT;0;3;"},
        {"NText lower-case right", [&](TVellum64 &v) { v.NText(1, 2, "AB", m, 9, "", k, "ON", "right", 0); },
         "TEXT;1;2;AB;ＭＳ 明朝;9;;黒;1;RIGHT;0;0;"},
        {"NText background colour kept", [&](TVellum64 &v) { v.NText(1, 2, "AB", m, 9, "", k, w, "left", 0); },
         "TEXT;1;2;AB;ＭＳ 明朝;9;;黒;白;LEFT;0;0;"},
        {"CText position 1", [&](TVellum64 &v) { v.CText(1, 2, "AB", m, 9, "", k, "OFF", "center", 0); },
         "TEXT;1;2;AB;ＭＳ 明朝;9;;黒;1;CENTER;0;1;"},
        {"Text2 width", [&](TVellum64 &v) { v.Text2(1, 2, "a;b", m, 9, "B", k, "OFF", "left", 700, false, false); },
         "TEXT;1;2;a:b;ＭＳ 明朝;9;B;黒;1;LEFT;700;0;"},
        {"Text2 condensed", [&](TVellum64 &v) { v.Text2(1, 2, "名", m, 9, "", k, "OFF", "left", 700, false, true); },
         "TEXT;1;2;名;ＭＳ 明朝;9;C;黒;1;LEFT;700;0;"},
        {"Text2 even spacing is UTEXT", [&](TVellum64 &v) { v.Text2(1, 2, "a b", m, 9, "", k, "OFF", "right", 700, true, true); },
         "UTEXT;1;2;ab;ＭＳ 明朝;9;C;黒;1;LEFT;700;0;"},
        {"Text2 even spacing needs a width", [&](TVellum64 &v) { v.Text2(1, 2, "a b", m, 9, "", k, "OFF", "right", 0, true, false); },
         "TEXT;1;2;a b;ＭＳ 明朝;9;;黒;1;RIGHT;0;0;"},
        {"NText Len 5 left", [&](TVellum64 &v) { v.NText(1, 2, "AB", m, 9, "", k, "OFF", "LEFT", 5); },
         "TEXT;1;2;AB   ;ＭＳ 明朝;9;;黒;1;LEFT;0;0;"},
        {"NText Len 5 right", [&](TVellum64 &v) { v.NText(1, 2, "AB", m, 9, "", k, "OFF", "RIGHT", 5); },
         "TEXT;1;2;   AB;ＭＳ 明朝;9;;黒;1;RIGHT;0;0;"},
        {"NText Len 5 center unchanged", [&](TVellum64 &v) { v.NText(1, 2, "AB", m, 9, "", k, "OFF", "CENTER", 5); },
         "TEXT;1;2;AB;ＭＳ 明朝;9;;黒;1;CENTER;0;0;"},
        {"NText Len 5 cuts a wide character", [&](TVellum64 &v) { v.NText(1, 2, "あいう", m, 9, "", k, "OFF", "left", 5); },
         "TEXT;1;2;あい ;ＭＳ 明朝;9;;黒;1;LEFT;0;0;"},
    };
    // Every case runs as a job of its own through one(), so no case sees settings or lines of
    // another.
    for (const Case &c : cases)
        EXPECT_EQ(one(c.draw), c.line) << c.name;
}

TEST_F(Vellum64Writer, PosCenterGoesIntoTheLinesThatCarryIt)
{
    const QStringList lines = body([](TVellum64 &v) {
        // The setting lands in the last field of the line. It has to be made before the drawing
        // calls, since each line is written with the value in force at that moment.
        v.SetPosCenter(1);
        v.UText(1, 2, 3, "x", "f", 9, "", "黒", "OFF", "OFF");
        v.VText(1, 2, 3, "x", "f", 9, "", "黒", "OFF");
        v.PgLabel(1, 2, 3, "x", "LEFT", "f", 9, "", "黒", "OFF");
        v.MText(1, 2, 5, 1, 0, "x", "f", 9, "", "黒", "OFF", "left");
        v.NText(1, 2, "x", "f", 9, "", "黒", "OFF", "LEFT", 0);
    });
    ASSERT_EQ(lines.size(), 5);
    // The first four lines are those of UText, VText, PgLabel and MText; the fifth, from NText, is
    // checked separately because it ignores the setting.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(lines.at(i).endsWith(QStringLiteral(";1;"))) << lines.at(i).toStdString();
    EXPECT_TRUE(lines.at(4).endsWith(QStringLiteral(";0;0;"))); // NText keeps position 0
}

TEST_F(Vellum64Writer, PagesAreSeparatedByPageEndsOnly)
{
    // Read inside the job and checked after it. Counting starts at 1 and each Ejectpage adds one,
    // so two ejects give 3.
    int pageNo = 0;
    const QStringList lines = body([&](TVellum64 &v) {
        v.LineB(1, 1);
        v.Ejectpage();
        v.LineB(2, 2);
        v.Ejectpage();
        v.LineB(3, 3);
        pageNo = v.PageNo();
    });
    // Three pages need only two E lines: the end of the job closes the last page without one.
    EXPECT_EQ(lines, QStringList({"LINEB;1;1;", "E;", "LINEB;2;2;", "E;", "LINEB;3;3;"}));
    EXPECT_EQ(pageNo, 3);
    EXPECT_TRUE(body([](TVellum64 &) {}).isEmpty()); // header alone

    const QStringList blank = body([](TVellum64 &v) {
        // With this setting an eject on a page without content first writes a tiny box, so the
        // page is not empty when its E line comes.
        v.SetBlankPage(1);
        v.Ejectpage();
    });
    EXPECT_EQ(blank, QStringList({"BOX;100;100;101;101;0;0;黒;白;1;", "E;"}));
}

// A line break in a field must not split the command line: it could end the
// page or smuggle in a command of its own.
TEST_F(Vellum64Writer, LineBreaksInFieldsBecomeBlanks)
{
    // CR and LF each become one blank, which is why two blanks stand between x and E in the
    // expected lines.
    const QString evil = QStringLiteral("x\r\nE;");
    int pageNo = 0;
    const QStringList lines = body([&](TVellum64 &v) {
        v.NText(1, 2, evil, "f", 9, "", "黒", "OFF", "LEFT", 0);
        v.PgLabel(1, 2, 3, evil, "LEFT", "f", 9, "", "黒", "OFF");
        v.SetMessage(evil);
        v.Image(1, 2, 3, 4, QStringLiteral("a\nb.bmp"), 0);
        v.SLine(1, 2, 3, 4, 5, 6, "黒", QStringLiteral("ＭＳ\r明朝"), 9);
        v.SetText(QStringLiteral("F\n1"), evil, 9, "");
        v.WriteText(evil);
        pageNo = v.PageNo();
    });
    // Commands that replace semicolons show "E:", while PgLabel, SetMessage and WriteText show
    // "E;" with the semicolon kept. In both kinds the E stays inside a longer line and is not read
    // as a page end.
    EXPECT_EQ(lines, QStringList({
                         "TEXT;1;2;x  E:;f;9;;黒;1;LEFT;0;0;",
                         "&;1;2;x  E;;f;9;;黒;1;LEFT;3;0;",
                         "MESSAGE;x  E;;",
                         "IMAGE;1;2;3;4;a b.bmp;0;",
                         "SLINE;1;2;3;4;5;6;黒;ＭＳ 明朝;9;",
                         "@;F 1;x  E:;9;;0;",
                         "x  E;",
                     }));
    // The embedded E; must not be counted as a page end either, not even through WriteText, which
    // takes a whole line from the caller.
    EXPECT_EQ(pageNo, 1);
    // Repeats the essential point apart from the exact texts: no line may consist of the page end
    // command alone.
    for (const QString &l : lines)
        EXPECT_NE(l, QStringLiteral("E;"));
}

TEST_F(Vellum64Writer, MultiLineTextsJoinWithTabsOrWriteLineByLine)
{
    int lineCount = 0;
    int maxCount = 0;
    // CL 3, RL 2: ABC TAB DEF, the rest dropped, moved up by |Yh|, left-aligned.
    EXPECT_EQ(one([&](TVellum64 &v) {
                  // The pieces are ABC, DEF and GH, of which the row limit 2 keeps the first two.
                  // The line goes to 200 - 40 = 160, and RIGHT gives way to LEFT because there is
                  // more than one piece.
                  v.MText(100, 200, 3, 2, -40, "ABCDEFGH", "f", 9, "", "黒", "OFF", "right");
                  lineCount = v.LineCount();
                  maxCount = v.LineMaxCount();
              }),
              "TEXT;100;160;ABC\tDEF;f;9;;黒;1;LEFT;0;0;");
    EXPECT_EQ(lineCount, 2);
    EXPECT_EQ(maxCount, 2);
    // One piece stays at Y with the caller's alignment; CL below 1 counts as 1.
    EXPECT_EQ(one([](TVellum64 &v) { v.MText(1, 200, 3, 2, 40, "AB;", "f", 9, "", "黒", "OFF", "right"); }),
              "TEXT;1;200;AB:;f;9;;黒;1;RIGHT;0;0;");
    // A column limit of 0 is raised to 1, so ABCD falls into single letters; the row limit 3 keeps
    // A, B and C.
    EXPECT_EQ(one([](TVellum64 &v) { v.MText(1, 200, 0, 3, 0, "ABCD", "f", 9, "", "黒", "OFF", "left"); }),
              "TEXT;1;200;A\tB\tC;f;9;;黒;1;LEFT;0;0;");
    // A text made of nothing but a line break leaves no line at all, not an empty TEXT command.
    EXPECT_TRUE(body([](TVellum64 &v) { v.MText(1, 2, 3, 2, 0, "\r\n", "f", 9, "", "黒", "OFF", "left"); }).isEmpty());

    // Condensed: line by line, at most RL, each at Y - Yh + i * RowHeight.
    const QStringList two = body([&](TVellum64 &v) {
        // The first line lies at 500 - 10 = 490 and the second at 490 + 45 = 535; the third
        // exceeds the limit of two. The column limit 3 does not cut the wide texts here: they are
        // left whole, and C is added to the style so that they are narrowed into 800 units.
        v.MText2(1, 500, 3, 2, 10, "一行目\r\n二行目\r\n三行目", "f", 9, "B", "黒", "OFF", "right", 45, 800, true);
        lineCount = v.LineCount();
    });
    EXPECT_EQ(two, QStringList({"TEXT;1;490;一行目;f;9;BC;黒;1;LEFT;800;0;", "TEXT;1;535;二行目;f;9;BC;黒;1;LEFT;800;0;"}));
    EXPECT_EQ(lineCount, 2);
}

TEST_F(Vellum64Writer, OcrDigitsAndBoxes)
{
    // Reduces each TEXT line to "x=digit": field 1 is the x position and field 3 the text.
    auto xs = [](const QStringList &lines) {
        QStringList out;
        for (const QString &l : lines)
            out << l.section(u';', 1, 1) + u'=' + l.section(u';', 3, 3);
        return out;
    };
    // From the right: 5 4 3 2 a whole pitch apart, 1 half a pitch left of 2.
    EXPECT_EQ(xs(body([](TVellum64 &v) { v.OCRTEXT(1000, 50, 40, 3, 0, "12345", "OCR-B", 12); })),
              QStringList({"1000=5", "960=4", "920=3", "880=2", "860=1"}));
    // PRE 2 leaves out 5 and 4 and keeps their places.
    EXPECT_EQ(xs(body([](TVellum64 &v) { v.OCRTEXT(1000, 50, 40, 3, 2, "12345", "", 12); })),
              QStringList({"920=3", "880=2", "860=1"}));
    const QString first = body([](TVellum64 &v) { v.OCRTEXT(1000, 50, 40, 0, 0, "7", "", 12); }).value(0);
    EXPECT_TRUE(first.endsWith(QStringLiteral(";12;;黒;1;LEFT;0;1;"))) << first.toStdString();

    // Six boxes 30 wide at a pitch of 40 start at 100, 140, 180, 220, 260 and 300. Seven lines
    // come out, because the thousands mark follows the third box and fills the gap of 10 between
    // 210 and 220.
    const QStringList boxes = body([](TVellum64 &v) { v.OCRBOX(100, 200, 6, 0, 50, 30, 40, 0, 10); });
    ASSERT_EQ(boxes.size(), 7);
    EXPECT_EQ(boxes.at(0), "BOX;100;200;130;250;1;0;OCRORANGE;白;1;");
    EXPECT_EQ(boxes.at(2), "BOX;180;200;210;250;1;0;OCRORANGE;白;1;"); // the box counted as 4
    EXPECT_EQ(boxes.at(3), "FRECT;210;210;220;250;OCRORANGE;0;");     // its thousands mark
    EXPECT_EQ(boxes.at(6), "BOX;300;200;330;250;1;0;OCRORANGE;白;1;");
    // With the total switched on, a wider box of 60 comes first, from 100 to 160. After a gap of
    // 10 the ordinary box starts at 170.
    const QStringList withTotal = body([](TVellum64 &v) { v.OCRBOX(100, 200, 1, 1, 50, 30, 40, 60, 10); });
    EXPECT_EQ(withTotal, QStringList({"BOX;100;200;160;250;1;0;OCRORANGE;白;1;", "BOX;170;200;200;250;1;0;OCRORANGE;白;1;"}));
}

TEST_F(Vellum64Writer, StructuredPrintOutByFieldKind)
{
    // All fields share one rectangle, so the differences between the lines come from kind, text
    // and uw alone. For an amount uw is the number of decimals, for a line it is the pen width.
    auto field = [](const char *kind, const QString &text, int uw = 0) {
        TPDATA f;
        f.KIND = QString::fromLatin1(kind);
        f.X1 = 10;
        f.Y1 = 20;
        f.X2 = 30;
        f.Y2 = 40;
        f.TEXT = text;
        f.UW = uw;
        return f;
    };
    const QList<TPDATA> fields = {
        field("KIN", "0"),
        field("KIN", "1234567"),
        field("KIN", "1234.5", 2),
        field("NTXT", "a;b"),
        field("NTXT", ""),
        field("LINE", "", 3),
        field("BMPAND", "/img/x.bmp"),
        field("NONE", "x"),
    };
    TPDATA off = field("NTXT", "skipped");
    // A field marked like this is left out although its kind and text would print.
    off.PRNOFF = 1;
    QList<TPDATA> all = fields;
    all.append(off);
    // The amount 1,234.50 is printed in full in spite of this limit of 1. The font, size and
    // colour set next replace the defaults seen in the other lines.
    all[2].MAXLEN = 1;
    all[2].FONT = QStringLiteral("ＭＳ ゴシック");
    all[2].SIZE = 8;
    all[2].COLOR = QStringLiteral("赤");

    // Nine fields give six lines: the empty text, the unknown kind and the switched-off field
    // write nothing. A zero amount keeps its line but with an empty text, since zero printing is
    // off. The 5 is added to both y values, so 20 and 40 become 25 and 45.
    const QStringList noZero = body([&](TVellum64 &v) { v.STRUCTOUT(all, false, 40, 5, 0, true); });
    EXPECT_EQ(noZero, QStringList({
                          "TEXT;10;25;;ＭＳ 明朝;10;;黒;1;RIGHT;0;0;",
                          "TEXT;10;25;1,234,567;ＭＳ 明朝;10;;黒;1;RIGHT;0;0;",
                          "TEXT;10;25;1,234.50;ＭＳ ゴシック;8;;赤;1;RIGHT;0;0;",
                          "TEXT;10;25;a:b;ＭＳ 明朝;10;;黒;1;0;0;0;",
                          "LINE;10;25;30;45;3;0;黒;",
                          "IMAGE;10;25;30;45;/img/x.bmp;1;",
                      }));
    const QStringList zero = body([&](TVellum64 &v) {
        v.SetPosCenter(1);
        // Only the first field is printed this time, with zeros on and no y offset, so the line
        // shows 0 at y 20; the position setting appears as the last field.
        v.STRUCTOUT(all.mid(0, 1), true, 40, 0, 0, false);
    });
    EXPECT_EQ(zero, QStringList({"TEXT;10;20;0;ＭＳ 明朝;10;;黒;1;RIGHT;0;1;"}));
}

TEST_F(Vellum64Writer, FieldLinesOfFormFields)
{
    // SetMText: lines cut by display columns, joined by TAB up to RL, shift -|Yaxis|.
    EXPECT_EQ(one([](TVellum64 &v) { v.SetMText("F", "あいうえ\r\nかき;", 4, 3, 30); }), "@;F;あい\tうえ\tかき;0;;-30;");
    // The shift is written as a negative number whatever its sign in the call, so 30 and -30 give
    // the same field.
    EXPECT_EQ(one([](TVellum64 &v) { v.SetMText("F", "ab", 4, 3, -30); }), "@;F;ab;0;;-30;");
    // An empty text becomes one blank, so the field still gets a value.
    EXPECT_EQ(one([](TVellum64 &v) { v.SetMText("F", "", 4, 3, 0); }), "@;F; ;0;;0;");
    // SetMemo: RowMax 0 one line, RowMax -1 all pieces by TAB without leading empty ones.
    EXPECT_EQ(body([](TVellum64 &v) { v.SetMemo("M", "abc\r\ndef", 0, 0); }), QStringList({"@;M;abc;0;;0;"}));
    EXPECT_EQ(body([](TVellum64 &v) { v.SetMemo("M", "abc\r\ndef", 0, 5); }),
              QStringList({"@;M;abc;0;;0;", "@;M;def;0;;0;"}));
    // The leading empty line is dropped and abcde is cut at two columns into ab, cd and e; the
    // line f follows as a piece of its own.
    EXPECT_EQ(one([](TVellum64 &v) { v.SetMemo("M", "\r\nabcde\r\nf", 2, -1); }), "@;M;ab\tcd\te\tf;0;;0;");
    // The formatted number 1,234.50 has eight characters and is filled with blanks on the left to
    // the width of 10.
    EXPECT_EQ(one([](TVellum64 &v) { v.SetReal("R", 1234.5, "#,##0.00", 10); }), "@;R;  1,234.50;0;;0;");
    // Date value 0 stands for "no date" and is written as a blank, not as a calendar day.
    EXPECT_EQ(one([](TVellum64 &v) { v.SetDete("D", TDateTime(0), "yyyy/mm/dd"); }), "@;D; ;0;;0;");
    EXPECT_EQ(one([](TVellum64 &v) { v.SetDete("D", TDateTime::encode(2026, 3, 31), "yyyy/mm/dd"); }),
              "@;D;2026/03/31;0;;0;");
}

TEST_F(Vellum64Writer, FilesCopiedLineByLineOrNamedInAFormLine)
{
    const QString form = path(QStringLiteral("form.txt"));
    {
        QFile f(form);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file starts with a UTF-8 byte order mark on purpose; it must not turn up in the
        // first copied line. The block around the file object closes it before the job reads it.
        f.write(QByteArray("\xEF\xBB\xBF") + QStringLiteral("TEXT;1;1;様式;\r\nLINE;1;1;2;2;0;0;黒;\r\n").toUtf8());
    }
    EXPECT_EQ(body([&](TVellum64 &v) { v.FormatFileName(form, true, false, 0, 0); }),
              QStringList({"TEXT;1;1;様式;", "LINE;1;1;2;2;0;0;黒;"}));
    // Here the form is only named in a line and not opened, so a file that is not there does no
    // harm, in contrast to the next check.
    EXPECT_EQ(one([&](TVellum64 &v) { v.FormatFileName("a.v6f", false, true, 3, 4); }), "FORM;a.v6f;TRUE;3;4;");
    // Copying needs the file's contents, so a missing file ends in an exception that passes
    // through body().
    EXPECT_THROW(body([&](TVellum64 &v) { v.FormatFileName(path("missing.txt"), true, false, 0, 0); }), EV64IOError);
    // No chart package: nothing is written, the failure goes to the log.
    bool charted = true;
    EXPECT_TRUE(body([&](TVellum64 &v) { charted = v.CHARTEnh(nullptr, 1, 2, 3, 4, "c"); }).isEmpty());
    EXPECT_FALSE(charted);
    EXPECT_TRUE(QString::fromUtf8(readBytes(V64ErrorLogPath())).contains(QStringLiteral("CHARTEnh:")));
}

TEST_F(Vellum64Writer, DrawingWithoutAnOpenJobFails)
{
    TVellum64 v;
    // Three states without an open file are tried: before any BeginDoc, after a BeginDoc that
    // failed, and after EndDoc.
    EXPECT_THROW(v.LineB(1, 1), EV64IOError);
    v.SetDataFile(path(QStringLiteral("no/such/folder/x.TMP")));
    EXPECT_THROW(v.BeginDoc(false), EV64IOError);
    v.SetDataFile(path(QStringLiteral("x.TMP")));
    v.BeginDoc(false);
    v.EndDoc();
    EXPECT_THROW(v.LineB(1, 1), EV64IOError);
}

TEST_F(Vellum64Writer, BeginDocWithRenameWritesIntoANewTempFileBesideTheGivenName)
{
    TVellum64 v;
    const QString given = path(QStringLiteral("list.TMP"));
    v.SetDataFile(given);
    // With true the given name serves only for the folder and the document title; the lines go
    // into a new ~V6 file, and DataFile() changes to that name.
    v.BeginDoc(true);
    v.LineB(1, 1);
    v.EndDoc();
    const QFileInfo fi(v.DataFile());
    EXPECT_EQ(fi.absolutePath(), QFileInfo(given).absolutePath());
    EXPECT_TRUE(fi.fileName().startsWith(QStringLiteral("~V6")));
    EXPECT_TRUE(fi.fileName().endsWith(QStringLiteral(".TMP")));
    // The given name itself must not be created along the way.
    EXPECT_FALSE(QFileInfo::exists(given));
    EXPECT_EQ(bodyLines(v.DataFile()), QStringList({"LINEB;1;1;"}));
    EXPECT_EQ(v.DocTitle(), QStringLiteral("list"));

    // A second job writes a fresh header: EndDoc cleared the flag.
    v.BeginDoc(false);
    v.EndDoc();
    EXPECT_EQ(readLines(v.DataFile()).size(), 26);

    // Failure is reported as an empty string here; BeginDoc turns the same situation into an
    // exception, as the next check shows.
    EXPECT_TRUE(TVellum64::GetTempFile(path(QStringLiteral("missing"))).isEmpty());
    // A folder that does not exist gives no temporary file, and no job.
    TVellum64 w;
    w.SetDataFile(path(QStringLiteral("missing/list.TMP")));
    EXPECT_THROW(w.BeginDoc(true), EV64IOError);
    // Without a data file the temporary folder (env TEMP) takes the job.
    const bool hadTemp = qEnvironmentVariableIsSet("TEMP");
    const QByteArray oldTemp = qgetenv("TEMP");
    qputenv("TEMP", dir.path().toLocal8Bit());
    TVellum64 t;
    t.BeginDoc(true);
    t.EndDoc();
    EXPECT_EQ(QFileInfo(t.DataFile()).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
    if (hadTemp)
        qputenv("TEMP", oldTemp);
    else
        qunsetenv("TEMP");
}

TEST_F(Vellum64Writer, SettersRefuseValuesOutsideTheirRange)
{
    TVellum64 v;
    struct Case {
        // The functions refer to the one component above, so the cases build on each other and
        // have to run in the listed order.
        const char *name;
        std::function<void()> set;
        std::function<int()> get;
        int expected;
    };
    // A refused value need not leave the previous one in place: ColorMode 3 after 2 gives 0, and
    // VRATIO 1051 after 980 gives 1000, both the default. Small ratios count as offsets, so -20
    // becomes 980, while 950 is taken as it stands. Copie 99 comes after the two refused values,
    // which are checked against the initial 1.
    const QList<Case> cases = {
        {"Copie 0", [&] { v.SetCopie(0); }, [&] { return v.Copie(); }, 1},
        {"Copie 100", [&] { v.SetCopie(100); }, [&] { return v.Copie(); }, 1},
        {"Copie 99", [&] { v.SetCopie(99); }, [&] { return v.Copie(); }, 99},
        {"Zoom 21", [&] { v.SetZoom(21); }, [&] { return v.Zoom(); }, 10},
        {"Zoom 5", [&] { v.SetZoom(5); }, [&] { return v.Zoom(); }, 5},
        {"VRATIO -20", [&] { v.SetVRATIO(-20); }, [&] { return v.VRATIO(); }, 980},
        {"VRATIO 1051", [&] { v.SetVRATIO(1051); }, [&] { return v.VRATIO(); }, 1000},
        {"HRATIO 950", [&] { v.SetHRATIO(950); }, [&] { return v.HRATIO(); }, 950},
        {"ColorMode 2", [&] { v.SetColorMode(2); }, [&] { return v.ColorMode(); }, 2},
        {"ColorMode 3", [&] { v.SetColorMode(3); }, [&] { return v.ColorMode(); }, 0},
        {"Scale 49", [&] { v.SetScale(49); }, [&] { return v.Scale(); }, 100},
        {"PrintQuality -5", [&] { v.SetPrintQuality(-5); }, [&] { return v.PrintQuality(); }, 0},
        {"Duplex 4", [&] { v.SetDuplex(4); }, [&] { return v.Duplex(); }, 0},
        {"Collate 2", [&] { v.SetCollate(2); }, [&] { return v.Collate(); }, 0},
    };
    for (const Case &c : cases) {
        c.set();
        EXPECT_EQ(c.get(), c.expected) << c.name;
    }
}

TEST_F(Vellum64Writer, PageNumberFormatIsCheckedByItsCount)
{
    struct Case {
        QString format;
        bool on;
        QString kept;
        int count;
    };
    // A format is accepted with one or two %d and no other placeholder. A refused one leaves the
    // switch off and the default format in place, yet its %d count is still reported: 3, 0 and 1
    // in the last three cases. That is why the count alone cannot tell whether page numbers are
    // on.
    const QList<Case> cases = {
        {"- %d -", true, "- %d -", 1},
        {"%d / %d ページ", true, "%d / %d ページ", 2},
        {"%d-%d-%d", false, "(%d/%d)", 3},
        {"page", false, "(%d/%d)", 0},
        {"%d %s", false, "(%d/%d)", 1},
    };
    for (const Case &c : cases) {
        TVellum64 v;
        v.SetPageBango(100, 2800, c.format, "ＭＳ 明朝", 9, TV64Alignment::Center);
        EXPECT_EQ(v.PageBango(), c.on) << c.format.toStdString();
        EXPECT_EQ(v.PageBangoFormat(), c.kept) << c.format.toStdString();
        EXPECT_EQ(v.PageBangoParamCount(), c.count) << c.format.toStdString();
        // The alignment is stored even when the format was refused.
        EXPECT_EQ(v.PageBangoAlignment(), TV64Alignment::Center);
    }
}

TEST_F(Vellum64Writer, HexAndDeviceFlags)
{
    // Values are filled up to six digits, longer ones keep all theirs, and negative ones appear as
    // 32-bit two's complement: -2 gives FFFFFFFE.
    EXPECT_EQ(TVellum64::Int2Hex(0xC0C0C0), "$C0C0C0");
    EXPECT_EQ(TVellum64::Int2Hex(255), "$0000FF");
    EXPECT_EQ(TVellum64::Int2Hex(-2), "$FFFFFFFE");
    EXPECT_EQ(TVellum64::Int2Hex(0x12345678), "$12345678");
    TVellum64 v;
    // The answer is the flag itself when the device record has it set and 0 otherwise, so it can
    // be used directly as a condition.
    EXPECT_EQ(v.DevModeMemberTest(DM_COPIES), quint32(DM_COPIES));
    EXPECT_EQ(v.DevModeMemberTest(DM_PAPERLENGTH), 0u); // not set on the device
    EXPECT_EQ(v.DevModeMemberTest(3), 0u);               // no single known flag
}

} // namespace
