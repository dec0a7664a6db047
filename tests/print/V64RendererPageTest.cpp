// The renderer's page level: value vocabularies, page counting and numbering,
// the page origin, margins, damaged files.
#include "V64RendererTestSupport.h"

#include "foundation/MessageSink.h"
#include "foundation/TextEncoding.h"

#include <random>

namespace {

// The two print flags decide the result as much as the text does: a form kind with FORMPRINT off
// turns every tested colour but white to light grey, even when GrayScale is on as well.
TEST_F(RendererTest, ColourWordsNumbersAndGrey)
{
    // Three different values, so a wrong lookup can't pass by chance. NETCOLOR1 is reached in two
    // ways below, by the word 薄網掛 and by the number 40.
    V64Def.NETCOLOR1 = 0x123456;
    V64Def.UserColor2 = 0x00AA00;
    V64Def.OcrPurple = 0x741A82;
    // Small numbers such as 5 and 40 are looked up, while 1234567 is taken as the colour itself
    // and an unknown word gives black. Under GrayScale pure red becomes 0.299 * 255 = 76.2, so
    // 0x4C in all three bytes.
    const struct {
        QString text;
        QString kind;
        bool formPrint;
        bool grey;
        // Red sits in the lowest byte and blue in the highest: 赤 is 0x0000FF.
        qint32 expected;
    } cases[] = {
        {QStringLiteral("黒"), QStringLiteral("DAT"), true, false, 0x000000},
        {QStringLiteral("5"), QStringLiteral("DAT"), true, false, 0x800080},
        {QStringLiteral("$0000FF"), QStringLiteral("DAT"), true, false, 0x0000FF},
        {QStringLiteral("薄網掛"), QStringLiteral("DAT"), true, false, 0x123456},
        {QStringLiteral("ucolor2"), QStringLiteral("DAT"), true, false, 0x00AA00},
        {QStringLiteral("OcrPurple"), QStringLiteral("DAT"), true, false, 0x741A82},
        {QStringLiteral("40"), QStringLiteral("DAT"), true, false, 0x123456},
        {QStringLiteral("1234567"), QStringLiteral("DAT"), true, false, 1234567},
        {QStringLiteral("何か"), QStringLiteral("DAT"), true, false, 0x000000},
        {QStringLiteral("赤"), QStringLiteral("DAT"), true, true, 0x4C4C4C},
        {QStringLiteral("白"), QStringLiteral("DAT"), true, true, 0xFFFFFF},
        {QStringLiteral("赤"), QStringLiteral("FOM"), false, false, 0xE6E6E6},
        {QStringLiteral("黒"), QStringLiteral("SUBFORM"), false, true, 0xE6E6E6},
        {QStringLiteral("白"), QStringLiteral("FOM"), false, false, 0xFFFFFF},
        {QStringLiteral("赤"), QStringLiteral("FOM"), true, false, 0x0000FF},
    };
    // Both flags are set anew for each row, so no row depends on the one before it.
    for (const auto &t : cases) {
        V64Def.FORMPRINT = t.formPrint;
        V64Def.GrayScale = t.grey;
        EXPECT_EQ(ColorNameToColor(t.text, t.kind), t.expected) << t.text.toStdString() << " " << t.kind.toStdString();
    }
}

TEST_F(RendererTest, BackgroundAlignmentStyleNumbersAndRounding)
{
    // 1 stands for no background fill. It has to differ from 0, which is a real black fill.
    EXPECT_EQ(BackColorOf(QStringLiteral("OFF")), 1);
    EXPECT_EQ(BackColorOf(QStringLiteral("1")), 1);
    EXPECT_EQ(BackColorOf(QStringLiteral("ON")), 0xFFFFFF);
    EXPECT_EQ(BackColorOf(QStringLiteral("黒")), 0);
    EXPECT_EQ(AlignOf(QStringLiteral("BOTTOM")), 2);
    EXPECT_EQ(AlignOf(QStringLiteral("1")), 1);
    EXPECT_EQ(AlignOf(QStringLiteral("LEFT")), 0);
    // The letters add up as bits: B 1, I 2, U 4, S 8, so BIS is 1 + 2 + 8 = 11. C, D and unknown
    // letters add nothing, which is why BCI is 3.
    const QList<QPair<QString, int>> styles = {{"BIU", 7}, {"BIS", 11}, {"BCI", 3}, {"DU", 4}, {"S", 8}, {"X", 0}, {"", 0}};
    for (const auto &s : styles)
        EXPECT_EQ(FontStyleOf(s.first), s.second) << s.first.toStdString();
    bool cond = false;
    // C has no style bit and is reported only through the optional pointer, so BC still gives 1
    // for the B.
    EXPECT_EQ(FontStyleOf(QStringLiteral("BC"), &cond), 1);
    EXPECT_TRUE(cond);
    // Hex covers the full 32 bits, so $FFFFFFFF wraps to -1, whereas decimal 2147483648 is out of
    // range and gives the default. Spaces around the number are accepted, spaces inside it and
    // full-width digits are not. The lowest int is written as -2147483647 - 1 because the literal
    // 2147483648 doesn't fit an int.
    const QList<QPair<QString, int>> numbers = {{"12", 12},       {" 12", 12},          {"-7", -7},
                                                {"$FF", 255},     {"0x10", 16},         {"$FFFFFFFF", -1},
                                                {"abc", 99},      {"", 99},             {"12a", 99},
                                                {"2147483647", 2147483647}, {"2147483648", 99}, {"99999999999999999999", 99},
                                                {"-2147483648", -2147483647 - 1}, {"+5", 5},
                                                {"123456789", 123456789}, {"-987654321", -987654321},
                                                {"0000000012", 12}, {"12 ", 12}, {"1 2", 99}, {"１２", 99}};
    // No valid row has the value 99, so a 99 can only be the default.
    for (const auto &n : numbers)
        EXPECT_EQ(StrToIntDef(n.first, 99), n.second) << n.first.toStdString();
    // Halves go to the even neighbour: 2.5 falls to 2 while 3.5 rises to 4. Positions on the page
    // depend on this, for instance 100.5 becoming 100.
    EXPECT_EQ(V64Round(2.5), 2);
    EXPECT_EQ(V64Round(3.5), 4);
    EXPECT_EQ(V64Round(-2.5), -2);
    // 3e9 is above 2147483647. The throw keeps an oversized position from turning into a wrong but
    // plausible int.
    EXPECT_THROW(V64Round(3e9), std::range_error);
    // Only the empty name is replaced here; a name such as JAN comes back unchanged.
    EXPECT_EQ(SubstituteFontName(QString()), QStringLiteral("ＭＳ 明朝"));
    EXPECT_EQ(SubstituteFontName(QStringLiteral("JAN")), QStringLiteral("JAN"));
}

// A page gets the next number or "0", and a "0" doesn't use up a number. Here pages 1, 3 and 6
// become 1, 2 and 3.
TEST_F(RendererTest, CountPagesNumbersPagesWithCommands)
{
    V64Def.PageBango.Switch = true;
    const QString file = writeFile(QStringLiteral("d.TMP"),
                                   {QStringLiteral("*HEADER"), QStringLiteral("TEXT;1;1;a;"), QStringLiteral("TEXT;1;1;b;"),
                                    QStringLiteral("E;"), QStringLiteral("ORIENTATION;1;"), QStringLiteral("E;"),
                                    QStringLiteral("TEXT;1;1;LINE;"), QStringLiteral("E;"), QStringLiteral("E;"),
                                    QStringLiteral("ELINE;1;1;2;2;"), QStringLiteral("E;"),
                                    QStringLiteral("ORIENTATION;1;"), QStringLiteral("LINE;1;1;2;2;")});
    // Five E; lines end five pages, and the lines after the last E; make the sixth although
    // nothing closes it.
    EXPECT_EQ(CountPages(file, true), 6);
    // The "0" entries are a page with only ORIENTATION, an empty page and a page with only ELINE.
    // The third page counts because its command is TEXT, even though its text reads LINE.
    EXPECT_EQ(V64Render().PageNumberList,
              QStringList({QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("2"), QStringLiteral("0"),
                           QStringLiteral("0"), QStringLiteral("3")}));
    EXPECT_EQ(V64Render().NumberedPageCount, 3);

    // With numbering off the page count is the same, but the list and the total left by the
    // previous call must be cleared, or old numbers could be printed.
    V64Def.PageBango.Switch = false;
    EXPECT_EQ(CountPages(file, true), 6);
    EXPECT_TRUE(V64Render().PageNumberList.isEmpty());
    EXPECT_EQ(V64Render().NumberedPageCount, 0);
    // No file name still counts as one page, so the result is never zero here.
    EXPECT_EQ(CountPages(QString(), true), 1);

    // The sink is declared before the scope that points to it. Locals are destroyed in reverse
    // order, so the scope ends while the sink still exists.
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    // A missing file gives the same count of 1 as an empty name, but is also reported once with
    // its full path.
    EXPECT_EQ(CountPages(path(QStringLiteral("none.TMP")), false), 1);
    ASSERT_EQ(sink.count(), 1);
    EXPECT_EQ(sink.last().text, QStringLiteral("<") + path(QStringLiteral("none.TMP")) + QStringLiteral("> が見つかりません。"));
}

TEST_F(RendererTest, TotalPagesSkippingAndOrientations)
{
    // Builds a file of n pages with n - 1 E; lines: the last page is left open, so the end of the
    // file has to close it.
    auto pages = [&](const QString &name, int n) {
        QStringList lines;
        for (int i = 1; i <= n; ++i) {
            lines << QStringLiteral("TEXT;1;1;page %1;").arg(i);
            if (i < n)
                lines << QStringLiteral("E;");
        }
        return writeFile(name, lines);
    };
    // The total is the data page count rounded up to whole sets of form pages, with at least one
    // set: 5 data pages on a 2-page form need 3 sets, so 6, and 2 on a 3-page form give 3.
    const struct {
        int form, data, total;
    } cases[] = {{2, 5, 6}, {3, 2, 3}, {1, 4, 4}, {2, 2, 2}};
    for (const auto &t : cases) {
        V64Def.FormFile = pages(QStringLiteral("f.TMP"), t.form);
        V64Def.DataFile = pages(QStringLiteral("d.TMP"), t.data);
        // Starting from 7 shows that PreparePages itself goes back to page 1.
        V64Render().ShownPage = 7;
        PreparePages();
        EXPECT_EQ(V64Render().TotalPages, t.total) << t.form << "/" << t.data;
        EXPECT_EQ(V64Render().ShownPage, 1);
    }

    TV64TextFile f;
    ASSERT_TRUE(f.Open(pages(QStringLiteral("f2.TMP"), 2)));
    // With true the pages repeat, so page 3 of a two-page file is page 1 again. With false the
    // same request fails, as checked below.
    ASSERT_TRUE(SkipToPage(f, 3, true));
    EXPECT_EQ(f.ReadLine(), QStringLiteral("TEXT;1;1;page 1;"));
    // Skipping reads forward from the current position, so each try has to start from the top of
    // the file.
    f.Reset();
    ASSERT_TRUE(SkipToPage(f, 2, false));
    EXPECT_EQ(f.ReadLine(), QStringLiteral("TEXT;1;1;page 2;"));
    f.Reset();
    EXPECT_FALSE(SkipToPage(f, 3, false));
    TV64TextFile empty;
    ASSERT_TRUE(empty.Open(writeFile(QStringLiteral("empty.TMP"), {}, QByteArray(" "))));
    EXPECT_TRUE(SkipToPage(empty, 1, true));

    // The first page sets its orientation twice and the last one, 0, wins; the line starting with
    // * has no effect. The second page has no ORIENTATION and the third has an unreadable value,
    // so both take the default 1.
    const QString o = writeFile(QStringLiteral("o.TMP"),
                                {QStringLiteral("*ORIENTATION=1"), QStringLiteral("ORIENTATION;1;"), QStringLiteral("ORIENTATION;0;"),
                                 QStringLiteral("E;"), QStringLiteral("TEXT;1;1;x;"), QStringLiteral("E;"),
                                 QStringLiteral("ORIENTATION;x;")});
    EXPECT_EQ(PageOrientations(o, 1), QStringLiteral("0\r\n1\r\n1"));
    // The count gives the same pages with their own values in its one pass.
    TV64PageOrientations own;
    EXPECT_EQ(CountPages(o, false, own), 3);
    // Pages without a usable value stay nullopt instead of getting a default, so the default can
    // be chosen later, when a page is looked up.
    EXPECT_EQ(own, (TV64PageOrientations{0, std::nullopt, std::nullopt}));
    // The index counts from 0: index 1 is the second page, which has no value of its own and takes
    // the default 1. Index 3 is past the three entries and returns false. The start value -5 shows
    // that the call really writes.
    int value = -5;
    EXPECT_TRUE(PageOrientationAt(own, 1, 1, value));
    EXPECT_EQ(value, 1);
    EXPECT_FALSE(PageOrientationAt(own, 3, 1, value));
    // The list is cleared even when there is no file to read, so values from an earlier file can't
    // stay behind.
    EXPECT_EQ(CountPages(QString(), false, own), 1);
    EXPECT_TRUE(own.isEmpty());
}

// Page ends and orientations whatever the case of their command word, and
// never from a line that cannot be read; the same with page numbers (every
// line read as text) and without (only lines that may be one of the two).
TEST_F(RendererTest, CountPagesReadsOnlyWhatALineSays)
{
    // Some literals are split after a hex escape because a following E would be read as one more
    // hex digit. The row with the NUL passes its length, 5, since the plain constructor would stop
    // at the NUL.
    const QByteArray raw = QByteArray("\xEF\xBB\xBF" "TEXT;1;1;a;\r\n"
                                      "e;\r\n"                         // page 1 ends
                                      "orientation;1;\r\n"
                                      "E;\xFF\r\n"                     // no text: no page end
                                      "E;\r\n"                         // page 2 ends
                                      "OR\xC4\xB1" "ENTATION;0;\r\n"   // dotless i upper-cases to I
                                      "ORIENTATION;1;\xFF;\r\n"        // no text: no orientation
                                      "TEXT;1;1;\xE3\x83\x86;\r\n"
                                      "\xEF\xBB\xBF" "E;\r\n")         // the mark goes: page 3 ends
                           + QByteArray("E\0;\r\n", 5)                 // a NUL: no page end
                           + "E;\r\n"                                  // page 4 ends
                           + "ELINE;1;1;2;2;\r\n";
    const QString file = writeFile(QStringLiteral("odd.TMP"), {}, raw);
    // Both ways of reading must agree on the page count and the orientations; only the number list
    // may differ.
    for (const bool numbered : {false, true}) {
        V64Def.PageBango.Switch = numbered;
        TV64PageOrientations orientations;
        EXPECT_EQ(CountPages(file, true, orientations), 5) << numbered;
        // The third page keeps 0 from the line with the dotless i. If the unreadable line after it
        // were obeyed, the value would be 1.
        EXPECT_EQ(orientations, (TV64PageOrientations{std::nullopt, 1, 0, std::nullopt, std::nullopt})) << numbered;
        EXPECT_EQ(V64Render().PageNumberList,
                  numbered ? QStringList({QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("2"),
                                          QStringLiteral("0"), QStringLiteral("0")})
                           : QStringList())
            << numbered;
    }
}

TEST_F(RendererTest, PaperRatiosAndMillimetres)
{
    // An ASSERT, because the ratios expected below hold only for this printer paper.
    ASSERT_EQ(VdbPrint().GetPaperSize(), 9); // the printer here holds A4
    // The two values differ, so a mix-up of vertical and horizontal would show. They are used
    // unchanged when data and printer paper are the same.
    V64Def.V_RATIO = 990;
    V64Def.H_RATIO = 1010;
    const struct {
        int data;
        double v, h;
    } cases[] = {{9, 990, 1010}, {8, 720, 720}, {12, 839, 840}, {13, 1156, 1154}, {11, 1156, 1154}};
    // The order of the rows matters: paper 11 comes right after 13 and expects the values that 13
    // left.
    for (const auto &t : cases) {
        V64Def.PaperSize = t.data;
        SetPaperRatios(); // A5 on A4 has no row: the ratios stay as they were
        EXPECT_EQ(V64Render().WorkVRatio, t.v) << t.data;
        EXPECT_EQ(V64Render().WorkHRatio, t.h) << t.data;
    }
    const struct {
        int paper, w, l;
    } papers[] = {{8, 297, 420}, {9, 210, 297}, {12, 250, 354}, {90, 305, 280}};
    for (const auto &p : papers) {
        int w = 0, l = 0;
        GetPaperMillimetres(p.paper, w, l);
        EXPECT_EQ(w, p.w);
        EXPECT_EQ(l, p.l);
    }
    // The four known papers must leave the mode at 0. Only the unknown number 77 then changes it
    // to 2, and a length is still filled in.
    EXPECT_EQ(V64Render().PaperMode, 0);
    int w = 0, l = 0;
    GetPaperMillimetres(77, w, l);
    EXPECT_EQ(V64Render().PaperMode, 2);
    EXPECT_GT(l, 20);
}

TEST_F(RendererTest, OriginByCanvasAndKindAndMargins)
{
    // Each setting has its own size, so an expected sum shows which ones went in. For the form on
    // a printer x is 1000 + 10 + 100 = 1110; on the screen the 10 drops out, and for data the 100
    // does.
    V64Def.LHOSEI = 10;
    V64Def.THOSEI = 20;
    V64Def.FORM_LHOSEI = 100;
    V64Def.FORM_THOSEI = 200;
    V64Def.FORMPRINT = true;
    V64Render().LeftOffset = 1000;
    V64Render().TopOffset = 2000;
    // Shifts even pages sideways only: x goes from 1000 to 1007 and y stays at 2000.
    V64Render().EvenLeftShift = 7;
    const struct {
        bool printer;
        QString kind;
        bool even;
        QPoint start;
    } cases[] = {
        {true, QStringLiteral("FOM"), false, {1110 + 50, 2220 + 60}}, {true, QStringLiteral("DAT"), false, {1010 + 50, 2020 + 60}},
        {false, QStringLiteral("FOM"), false, {1100 + 50, 2200 + 60}}, {false, QStringLiteral("DAT"), false, {1000 + 50, 2000 + 60}},
        {false, QStringLiteral("DAT"), true, {1007 + 50, 2000 + 60}},
    };
    for (const auto &t : cases) {
        TV64RecordingCanvas c(t.printer);
        render({QStringLiteral("LINE;50;60;70;80;1;0;黒;")}, c, t.kind, t.even);
        ASSERT_EQ(c.Of(QStringLiteral("line")).size(), 1);
        EXPECT_EQ(c.Of(QStringLiteral("line"))[0].p1, t.start) << t.printer << t.kind.toStdString() << t.even;
    }

    // Margins count from the page's starting offset and end with the call.
    TV64RecordingCanvas c;
    // A repeated margin replaces the first one instead of adding to it, so x is 1050 and not 1100.
    // The later 0 leaves the margin as it is, and a negative value moves up: 2000 - 30 = 1970.
    render({QStringLiteral("LEFTMARGIN;50;"), QStringLiteral("LEFTMARGIN;50;"), QStringLiteral("LEFTMARGIN;0;"),
            QStringLiteral("TOPMARGIN;-30;"), QStringLiteral("LINE;0;0;1;1;")},
           c);
    EXPECT_EQ(c.Of(QStringLiteral("line"))[0].p1, QPoint(1050, 1970));
    // The shared offsets are unchanged after the call; otherwise each page would start from the
    // margins of the one before.
    EXPECT_EQ(V64Render().LeftOffset, 1000);
    EXPECT_EQ(V64Render().TopOffset, 2000);
}

TEST_F(RendererTest, RatiosScalePositionsAndResultTellsTheLastPage)
{
    // Ratios are in thousandths: 500 halves y and 2000 doubles x, so (100, 100) becomes (200, 50).
    V64Render().WorkVRatio = 500;
    V64Render().WorkHRatio = 2000;
    TV64RecordingCanvas c(true);
    // False means that a page end was read, here in lower case, and the LINE after it is left for
    // the next call. Running out of lines gives true instead, as below.
    EXPECT_FALSE(render({QStringLiteral("LINE;100;100;201;201;"), QStringLiteral("MESSAGE;用紙を替えて;"),
                         QStringLiteral("e;"), QStringLiteral("LINE;1;1;2;2;")},
                        c));
    ASSERT_EQ(c.Of(QStringLiteral("line")).size(), 1);
    EXPECT_EQ(c.Of(QStringLiteral("line"))[0].p1, QPoint(200, 50));
    EXPECT_EQ(c.Of(QStringLiteral("line"))[0].p2, QPoint(402, 100)); // 100.5 rounds to even
    EXPECT_EQ(V64Render().PrinterMessage, QStringLiteral("用紙を替えて"));

    TV64RecordingCanvas screen;
    // On a screen canvas the message isn't kept, and the one from the printer call before is
    // cleared.
    EXPECT_TRUE(render({QStringLiteral("MESSAGE;x;"), QStringLiteral("LINE;1;1;2;2;")}, screen));
    EXPECT_TRUE(V64Render().PrinterMessage.isEmpty());
}

TEST_F(RendererTest, PageNumberLineIsAddedFormattedAndLeftOffUnnumberedPages)
{
    V64Def.PageBango = {true, 1000, 100, 1, QStringLiteral("ＭＳ ゴシック"), 12, QStringLiteral("- %d / %d -"), 2};
    V64Render().PageNumberList = {QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("2")};
    V64Render().NumberedPageCount = 2;
    // The index counts from 1, so 3 picks the third entry, "2". With a NumberedPageCount of 2 the
    // line reads 2 / 2, although the list has three pages.
    V64Render().RenderPageIndex = 3;
    TV64RecordingCanvas c;
    render({QStringLiteral("TEXT;100;500;本文;")}, c);
    auto texts = c.Of(QStringLiteral("text"));
    ASSERT_EQ(texts.size(), 2);
    // The page number is drawn before the page's own text, so it comes first among the calls.
    EXPECT_EQ(texts[0].text, QStringLiteral("- 2 / 2 -"));
    EXPECT_EQ(texts[0].font.name, QStringLiteral("ＭＳ ゴシック"));
    // 12 * 254 / 72 = 42.3, rounded to 42. The negative sign gives the character height without
    // the extra space above it.
    EXPECT_EQ(texts[0].font.height, -42); // 12 pt at 254 dpi

    // An unnumbered entry, a page of one ORIENTATION line and a number format
    // that needs more than it gets draw no number.
    const struct {
        int index;
        QStringList lines;
        int params;
        int texts;
    } cases[] = {
        {2, {QStringLiteral("TEXT;100;500;本文;")}, 2, 1},
        {1, {QStringLiteral("ORIENTATION;1;"), QStringLiteral("E;")}, 2, 0},
        {1, {QStringLiteral("LINE;1;1;2;2;")}, 2, 0},
        {1, {QStringLiteral("TEXT;1;1;LINE;")}, 2, 2},
        {1, {QStringLiteral("TEXT;1;1;x;")}, 1, 1},
        {9, {QStringLiteral("TEXT;1;1;x;")}, 2, 1},
    };
    for (const auto &t : cases) {
        // The format has two %d, so with a count of 1 the number is left out instead of being
        // printed with a missing value.
        V64Def.PageBango.ParamCount = t.params;
        V64Render().RenderPageIndex = t.index;
        TV64RecordingCanvas rc;
        render(t.lines, rc);
        EXPECT_EQ(rc.Of(QStringLiteral("text")).size(), t.texts) << t.index << t.lines.join(u'|').toStdString();
    }
    // Leaving out a number is normal and must not be logged.
    EXPECT_TRUE(logLines().isEmpty()) << logLines().join(u'|').toStdString();
}

// After a damaged line the rest of that page is skipped up to its E;, so the file stands at the
// start of the next page and one bad line costs one page at most.
TEST_F(RendererTest, DamagedLinesEndThePageWithOneLogLine)
{
    const QByteArray good = "TEXT;100;100;A;\r\nLINE;1;1;2;2;\r\n";
    const QByteArray next = "E;\r\nLINE;5;5;6;6;\r\n";
    // The logged word is the command that failed, or READ when the line couldn't be read as text
    // and so has no command. The row with the NUL passes its length, 15, to keep the bytes after
    // it.
    const struct {
        const char *what;
        QByteArray bad;
        QString word;
    } cases[] = {
        {"invalid UTF-8", "TEXT;1;1;\xff\xfe;\r\n", QStringLiteral("READ")},
        {"UTF-8 cut in a character", "TEXT;1;1;a\xE3\x83\r\n", QStringLiteral("READ")},
        {"NUL byte", QByteArray("TEXT;1;1;a\0b;\r\n", 15), QStringLiteral("READ")},
        {"long line", "TEXT;1;1;" + QByteArray(3 << 20, 'x') + "\r\n", QStringLiteral("READ")},
        {"beyond 32 bits", "MEMO;1;1;2147483647;2;t;0;\r\n", QStringLiteral("MEMO")},
        {"huge corner", "RRECT;1;1;2;2;2147483647;1;\r\n", QStringLiteral("RRECT")},
        {"chart number", "CHART;c.xls;1;1;2;2;12;\r\n", QStringLiteral("CHART")},
    };
    for (const auto &t : cases) {
        // The log is removed for each row, so the single line expected below belongs to this row.
        QFile::remove(V64ErrorLogPath());
        const QString file = writeFile(QStringLiteral("bad.TMP"), {}, good + t.bad + "LINE;3;3;4;4;\r\n" + next);
        TV64TextFile f;
        ASSERT_TRUE(f.Open(file, false));
        TV64RecordingCanvas c;
        // Starts as true so that the false expected below can only come from the call.
        bool last = true;
        EXPECT_NO_THROW(last = OutputPage(QStringLiteral("DAT"), f, c, 254, 1, 1, 10, false, 0, 0, 0)) << t.what;
        EXPECT_FALSE(last) << t.what; // the page's end was read: more pages follow
        EXPECT_EQ(c.Of(QStringLiteral("line")).size(), 1) << t.what; // the lines before the damage only
        const QStringList log = logLines();
        ASSERT_EQ(log.size(), 1) << t.what;
        EXPECT_TRUE(log[0].startsWith(QStringLiteral("ImageOut.(") + t.word + QStringLiteral("):"))) << log[0].toStdString();
        // The next page is read whole.
        TV64RecordingCanvas c2;
        // Goes on reading the same open file without a reset, which shows that the first call
        // stopped exactly after the E;.
        EXPECT_TRUE(OutputPage(QStringLiteral("DAT"), f, c2, 254, 1, 1, 10, false, 0, 0, 0));
        ASSERT_EQ(c2.Of(QStringLiteral("line")).size(), 1) << t.what;
        EXPECT_EQ(c2.Of(QStringLiteral("line"))[0].p1, QPoint(5, 5));
    }
}

TEST_F(RendererTest, MissingFieldsAndACutLastLineDrawWithDefaults)
{
    TV64RecordingCanvas c;
    // A missing text is drawn as empty and a missing number counts as 0, so LINE;1;2;3 ends at (3,
    // 0). Even the bare word TEXT makes a call, hence two texts.
    EXPECT_TRUE(render({QStringLiteral("TEXT;100;200;"), QStringLiteral("LINE;1;2;3"), QStringLiteral("TEXT")}, c));
    ASSERT_EQ(c.Of(QStringLiteral("text")).size(), 2);
    EXPECT_EQ(c.Of(QStringLiteral("text"))[0].text, QString());
    EXPECT_EQ(c.Of(QStringLiteral("text"))[0].font.height, -35); // size 10 at 254 dpi
    ASSERT_EQ(c.Of(QStringLiteral("line")).size(), 1);
    EXPECT_EQ(c.Of(QStringLiteral("line"))[0].p2, QPoint(3, 0));
    EXPECT_TRUE(logLines().isEmpty()) << logLines().join(u'|').toStdString();
}

TEST_F(RendererTest, FuzzedDataListPagesNeverThrowAndLogOncePerBrokenPage)
{
    QFile golden(QStringLiteral(TV_PRINT_TEST_DIR "/golden/datalist_portrait.txt"));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = golden.readAll().split('\n');
    // A fixed seed makes a failing round repeatable. The plain remainder is used because the
    // results of the standard distributions differ between libraries.
    std::mt19937 rng(4242);
    // n must be above 0, so callers that pick a place in a line pass its length plus 1, which also
    // allows the end.
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    for (int round = 0; round < 60; ++round) {
        // Each round damages a fresh copy, so the damage doesn't build up; within a round the same
        // line may be hit more than once.
        QList<QByteArray> m = lines;
        for (int k = 0; k < 4; ++k) {
            QByteArray &l = m[pick(int(m.size()))];
            switch (pick(7)) {
            case 0: l.truncate(pick(int(l.size()) + 1)); break;
            // Drops the first field together with its separator: LINE;1;2 becomes LINE;2. Without
            // a second separator the length is negative and nothing is removed.
            case 1: { const int i = int(l.indexOf(';')); if (i >= 0) l.remove(i, int(l.indexOf(';', i + 1)) - i); } break;
            case 2: l.replace(";", ";;"); break;
            case 3: l.replace(";1", ";99999999999"); l.replace(";2", ";2147483647"); break;
            // One value is far beyond 32 bits, the other is the largest int, which overflows as
            // soon as something is added to it.
            case 4: l.insert(pick(int(l.size()) + 1), "\xc3\x28"); break;
            // The byte C3 needs a continuation byte after it and 28 is not one, so the line is no
            // longer valid UTF-8.
            case 5: l.append(QByteArray(pick(2) ? 2 << 20 : 5000, 'A')); break;
            case 6: l.insert(pick(int(l.size()) + 1), QByteArray(1, '\0')); break;
            }
        }
        QByteArray raw = m.join('\n');
        QFile::remove(V64ErrorLogPath());
        const QString file = writeFile(QStringLiteral("fuzz.TMP"), {}, raw);
        TV64TextFile f;
        ASSERT_TRUE(f.Open(file, false));
        int pagesDrawn = 0;
        bool last = false;
        // The limit of 100 stops a reader that makes no progress; the check on last then fails
        // instead of the test hanging.
        while (!last && pagesDrawn < 100) {
            TV64RecordingCanvas c;
            ASSERT_NO_THROW(last = OutputPage(QStringLiteral("DAT"), f, c, 254, 1, 1, 10, false, 0, 0, 0));
            ++pagesDrawn;
        }
        EXPECT_TRUE(last) << round;
        // A page may log once at most, so the number of pages drawn is the upper limit.
        EXPECT_LE(logLines().size(), pagesDrawn) << round;
    }
}

TEST_F(RendererTest, ShiftJisFormFileDrawsAsItsUtf8Copy)
{
    const QStringList lines = {QStringLiteral("TEXT;100;100;消費税申告書;ＭＳ ゴシック;12;;赤;OFF;;0;0;"),
                               QStringLiteral("BOX;10;10;500;500;2;0;青;黄;0;")};
    // With FORMPRINT off the form's colours would all turn to the same light grey, and a wrongly
    // read colour word would go unnoticed.
    V64Def.FORMPRINT = true;
    writeFile(QStringLiteral("u.TMP"), lines);
    writeFile(QStringLiteral("s.TMP"), {}, SjisEncoding().getBytes(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
    TV64RecordingCanvas cu, cs;
    TV64TextFile fu, fs;
    // Neither call is told the encoding, so opening the file has to find it out.
    ASSERT_TRUE(OpenTextFileChecked(fu, path(QStringLiteral("u.TMP"))));
    ASSERT_TRUE(OpenTextFileChecked(fs, path(QStringLiteral("s.TMP"))));
    OutputPage(QStringLiteral("FOM"), fu, cu, 254, 1, 1, 10, false, 0, 0, 0);
    OutputPage(QStringLiteral("FOM"), fs, cs, 254, 1, 1, 10, false, 0, 0, 0);
    ASSERT_EQ(cu.Calls.size(), 2);
    ASSERT_EQ(cs.Calls.size(), cu.Calls.size());
    for (qsizetype i = 0; i < cu.Calls.size(); ++i) {
        EXPECT_EQ(cs.Calls[i].text, cu.Calls[i].text);
        EXPECT_EQ(cs.Calls[i].p1, cu.Calls[i].p1);
        EXPECT_EQ(cs.Calls[i].font, cu.Calls[i].font);
        EXPECT_EQ(cs.Calls[i].pen, cu.Calls[i].pen);
    }
    // Comparing the two copies isn't enough, since both could be wrong in the same way; this
    // checks the text itself.
    EXPECT_EQ(cs.Calls[0].text, QStringLiteral("消費税申告書"));
}

} // namespace
