// The data-list print laid out onto a recording canvas.
#include "datasets/PrDataList.h"

#include <gtest/gtest.h>

namespace {

// Builds one list entry whose fields all follow from rec, so a test can predict the printed text:
// rec 1 gives code C1 and a path ending in DATA\0001. The number is padded to four digits. A nendo
// of 0 stands for an entry without a fiscal year.
TDataListRec entry(int rec, const QString &name, int nendo = 3)
{
    TDataListRec d;
    d.Rec = rec;
    d.DataCode = QStringLiteral("C%1").arg(rec);
    d.DataListName = name;
    d.Display_DataListName = name;
    d.Nendo = nendo;
    d.Kikan = QStringLiteral("R06/04/01 ～ R07/03/31");
    d.DataPath = QStringLiteral("C:\\ProgramData\\zembra\\DATA\\%1").arg(rec, 4, 10, QLatin1Char('0'));
    return d;
}

// Bundles the print with the canvas that records it. Tests adjust pr between construction and
// run(), because the layout happens only in run() and later changes to pr would not show in the
// recorded commands.
struct Job {
    TPrDataList pr;
    TRecordingDataListCanvas canvas;
    // n entries shown in reverse order (the display order is the print order).
    Job(int n, int orientation, int printType = 0)
    {
        pr.YousiHoukou = orientation;
        pr.PrintType = printType;
        // Differs from the paths made by entry() in letter case only; the rows are still expected
        // to shorten this folder to "~", so the prefix match must ignore case.
        pr.AppData = QStringLiteral("c:\\programdata\\zembra");
        for (int i = 1; i <= n; ++i) {
            TDataSentakuRec e;
            e.Data = entry(i, QStringLiteral("会社%1").arg(i));
            pr.AllSentakuListRec << e;
            // The display list holds zero-based indexes into AllSentakuListRec, not entry numbers:
            // entry 1 is index 0.
            pr.SentakuListRec << TDataSentakuRecDisp{i - 1};
        }
    }
    void run() { pr.Layout(canvas); }
};

// The texts of a page at one Y, left to right as emitted.
QStringList textsAt(const QList<TPrCommand> &page, int y)
{
    QStringList out;
    for (const TPrCommand &c : page)
        if (c.Kind == TPrCommand::Text && c.Y == y)
            out << c.Str;
    return out;
}

// Returns the first match as a pointer into the given list, or nullptr. The list must outlive the
// pointer, which is why the tests keep their pages in named variables instead of passing a
// temporary.
const TPrCommand *find(const QList<TPrCommand> &page, const QString &text)
{
    for (const TPrCommand &c : page)
        if (c.Kind == TPrCommand::Text && c.Str == text)
            return &c;
    return nullptr;
}

// Pen style 0 selects the heavy rules and 2 the dotted ones; the Y values come in the order of
// drawing.
QList<int> ruleYs(const QList<TPrCommand> &page, int penStyle)
{
    QList<int> ys;
    for (const TPrCommand &c : page)
        if (c.Kind == TPrCommand::Line && c.PenStyle == penStyle)
            ys << c.Y;
    return ys;
}

} // namespace

TEST(PrDataListTest, PortraitPagesHeadsAndRows)
{
    // A portrait page holds 55 rows, so 56 entries are the smallest number that forces a second
    // page.
    Job job(56, 0);
    job.run();
    EXPECT_EQ(job.canvas.Orientation, 0);
    ASSERT_EQ(job.canvas.pageCount(), 2);
    EXPECT_EQ(job.pr.PageCount(), 2);
    EXPECT_EQ(job.canvas.Commands.last().Kind, TPrCommand::End);
    const QList<TPrCommand> p1 = job.canvas.page(1), p2 = job.canvas.page(2);

    const TPrCommand *title = find(p1, QStringLiteral("データリスト"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->X, 1000);
    EXPECT_EQ(title->Y, 150);
    EXPECT_EQ(title->Align, TPrAlign::Center);
    EXPECT_EQ(title->Size, 16);
    EXPECT_EQ(title->Font, QStringLiteral("ＭＳ 明朝"));
    const TPrCommand *page2 = find(p2, QStringLiteral("PAGE    2"));
    ASSERT_NE(page2, nullptr);
    // The page number is right-aligned at the X where the heavy rules end, 2000 in portrait.
    EXPECT_EQ(page2->X, 2000);
    EXPECT_EQ(page2->Y, 250);
    EXPECT_EQ(page2->Align, TPrAlign::Right);
    EXPECT_NE(find(p1, QStringLiteral("PAGE    1")), nullptr);
    EXPECT_EQ(textsAt(p1, 325), (QStringList{"No", "データリスト名", "会計年度", "会計期間", "データフォルダ"}));

    // Heavy rules at 300, 390 and the bottom; a dotted rule under each row
    // but the page's last.
    EXPECT_EQ(ruleYs(p1, 0), (QList<int>{300, 390, 2820}));
    for (const TPrCommand &c : p1)
        if (c.Kind == TPrCommand::Line && c.PenStyle == 0) {
            EXPECT_EQ(c.PenWidth, 4);
            EXPECT_EQ(c.X, 150);
            EXPECT_EQ(c.X2, 2000);
        }
    const QList<int> dotted = ruleYs(p1, 2);
    // 55 rows less the last one, which has the bottom rule beneath it.
    EXPECT_EQ(dotted.size(), 54);
    EXPECT_EQ(dotted.first(), 405 + 34);

    // Rows 1 and 55 on page 1, entry 56 first on page 2.
    EXPECT_EQ(textsAt(p1, 405), (QStringList{"  1", "会社1", "3 期", "R06/04/01 ～ R07/03/31", "~\\DATA\\0001"}));
    // Rows are 44 apart from 405, so row 55 starts at 405 + 44 * 54 = 2781, just above the bottom
    // rule at 2820.
    EXPECT_EQ(textsAt(p1, 405 + 44 * 54).value(0), QStringLiteral(" 55"));
    EXPECT_EQ(textsAt(p2, 405).value(0), QStringLiteral(" 56"));
    const TPrCommand *name = find(p1, QStringLiteral("会社1"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->X, 250);
    EXPECT_EQ(name->Width, 700);
    EXPECT_EQ(name->Size, 9);
}

TEST(PrDataListTest, LandscapeHasTheCodeColumnAndThirtyFiveRows)
{
    // One entry more than the 35 rows of a landscape page.
    Job job(36, 1);
    job.pr.DefaultPrintRec.PrintFontType = 1;
    job.run();
    ASSERT_EQ(job.canvas.pageCount(), 2);
    const QList<TPrCommand> p1 = job.canvas.page(1);
    EXPECT_EQ(textsAt(p1, 325), (QStringList{"No", "コード", "データリスト名", "会計年度", "会計期間", "データフォルダ"}));
    // Row 35 starts at 405 + 44 * 34 = 1901 and the bottom rule lies one row height lower, at
    // 1945.
    EXPECT_EQ(ruleYs(p1, 0), (QList<int>{300, 390, 1945}));
    EXPECT_EQ(find(p1, QStringLiteral("PAGE    1"))->X, 2820);
    EXPECT_EQ(textsAt(p1, 405), (QStringList{"  1", "C1", "会社1", "3 期", "R06/04/01 ～ R07/03/31", "~\\DATA\\0001"}));
    // The code column moves the name from X 250 in portrait to 450.
    EXPECT_EQ(find(p1, QStringLiteral("会社1"))->X, 450);
    EXPECT_EQ(find(p1, QStringLiteral("会社1"))->Font, QStringLiteral("ＭＳ ゴシック"));
    EXPECT_EQ(textsAt(job.canvas.page(2), 405).value(0), QStringLiteral(" 36"));
}

TEST(PrDataListTest, BranchRowsFreeRowsAndNumbering)
{
    // Entry 55 has two branches: the page break falls between them.
    Job job(56, 0, 0);
    // Index 54 is entry 55, which takes the last row of page 1. Its branches therefore open page 2
    // at 405 and 449, and entry 56 follows at 405 + 88 = 493.
    TDataSentakuRec &merged = job.pr.AllSentakuListRec[54];
    for (int j = 1; j <= 2; ++j) {
        TDataListRec b = entry(55, QStringLiteral("%1 支店").arg(j, 2, 10, QLatin1Char('0')));
        b.GassanDataKbn = GassanBranch;
        b.DataPath += QStringLiteral("\\00%1").arg(j);
        merged.ChildData << b;
    }
    merged.ChildDataCnt = 2;
    // Entry 3 is a free row, entry 4 has no fiscal year.
    job.pr.AllSentakuListRec[2].Data = entry(3, QString());
    job.pr.AllSentakuListRec[3].Data = entry(4, QStringLiteral("年度なし"), 0);
    job.run();
    ASSERT_EQ(job.canvas.pageCount(), 2);
    const QList<TPrCommand> p1 = job.canvas.page(1), p2 = job.canvas.page(2);
    EXPECT_EQ(textsAt(p1, 405 + 44 * 54).value(0), QStringLiteral(" 55"));
    // The first branch goes onto page 2 without a number.
    EXPECT_EQ(textsAt(p2, 405), (QStringList{"01 支店", "3 期", "R06/04/01 ～ R07/03/31", "~\\DATA\\0055\\001"}));
    // Branch rows use up space but no number: entry 56 stays 56 after two of them.
    EXPECT_EQ(textsAt(p2, 405 + 88).value(0), QStringLiteral(" 56"));

    // The free row: number, empty name, two empty left texts, folder.
    int y = 405 + 44 * 2;
    QList<TPrCommand> free;
    for (const TPrCommand &c : p1)
        if (c.Kind == TPrCommand::Text && c.Y == y)
            free << c;
    // Empty texts are recorded as commands too, so a free row still counts five; the fixed indexes
    // below rely on that.
    ASSERT_EQ(free.size(), 5);
    EXPECT_EQ(free[0].Str, QStringLiteral("  3"));
    EXPECT_TRUE(free[1].Str.isEmpty());
    EXPECT_TRUE(free[2].Str.isEmpty() && free[2].Align == TPrAlign::Left);
    EXPECT_TRUE(free[3].Str.isEmpty() && free[3].Align == TPrAlign::Left);
    EXPECT_EQ(free[4].Str, QStringLiteral("~\\DATA\\0003"));
    QList<TPrCommand> noYear;
    for (const TPrCommand &c : p1)
        if (c.Kind == TPrCommand::Text && c.Y == y + 44)
            noYear << c;
    ASSERT_EQ(noYear.size(), 5);
    // Alignment tells the two kinds of empty year apart: centred for a named entry with year 0,
    // left for a free row.
    EXPECT_TRUE(noYear[2].Str.isEmpty() && noYear[2].Align == TPrAlign::Center);

    // Print type 1 (shared areas) numbers by position in the display order.
    Job shared(3, 0, 1);
    // Two of three entries, the third first: the numbers must be 1 and 2 by position, not 3 and 1
    // by entry.
    shared.pr.SentakuListRec = {{2}, {0}};
    shared.run();
    const QList<TPrCommand> s = shared.canvas.page(1);
    EXPECT_NE(find(s, QStringLiteral("共有データリスト")), nullptr);
    EXPECT_EQ(textsAt(s, 405).mid(0, 2), (QStringList{"  1", "会社3"}));
    EXPECT_EQ(textsAt(s, 449).mid(0, 2), (QStringList{"  2", "会社1"}));
    // Nothing to print: one empty job, begun and ended.
    Job none(0, 0);
    none.run();
    EXPECT_EQ(none.canvas.pageCount(), 0);
    EXPECT_EQ(none.canvas.Commands.size(), 2);
}

TEST(PrDataListTest, MonochromeTurnsColoursGrey)
{
    TDataListPrintColors c;
    c.UserColor1 = 0x0000FF;
    c.Blue = 0xFF0000;
    c.NetColor1 = 0x0000FF;
    c.NetColor2 = 0xFFFFFF;
    // Mode 1 must leave everything as it was, so it runs on a copy with c as the reference; mode 0
    // then converts c in place.
    TDataListPrintColors colour = c;
    SetDataListPrintMono(1, colour);
    EXPECT_EQ(colour, c);
    SetDataListPrintMono(0, c);
    EXPECT_TRUE(c.Mono);
    EXPECT_EQ(c.UserColor1, 0);
    EXPECT_EQ(c.Blue, 0);
    // User colours and blue turn black, while net colours become the mean of their channels: (255
    // + 0 + 0) / 3 = 85, which is 0x55 in each channel. White stays white.
    EXPECT_EQ(c.NetColor1, 0x555555);
    EXPECT_EQ(c.NetColor2, 0xFFFFFF);

    // The job's rules are black; a monochrome job says so to the canvas.
    Job job(2, 0);
    // ColorKbn is left at its default here, which prints in monochrome; pure green gives the same
    // grey as pure red.
    job.pr.NetColor1 = 0x00FF00;
    job.run();
    EXPECT_TRUE(job.canvas.Colors.Mono);
    EXPECT_EQ(job.canvas.Colors.NetColor1, 0x555555);
    for (const TPrCommand &cmd : job.canvas.Commands)
        if (cmd.Kind == TPrCommand::Line) {
            EXPECT_EQ(cmd.Color, 0);
        }
    Job colourJob(2, 0);
    colourJob.pr.DefaultPrintRec.ColorKbn = 1;
    colourJob.pr.NetColor1 = 0x00FF00;
    colourJob.run();
    EXPECT_FALSE(colourJob.canvas.Colors.Mono);
    EXPECT_EQ(colourJob.canvas.Colors.NetColor1, 0x00FF00);
}
