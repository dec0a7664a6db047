/*
 * Checks how a span of dates becomes a row of selectable cells, first through the free functions
 * for cell index and cell geometry, then through the panels with sixteen, twelve and four cells.
 * SetKikan lays out the cells and sets the starting selection; mouse, keys and the Stno and Edno
 * setters then change it. Beside the selection a panel keeps anchors from which arrow keys go on,
 * and the sixteen-cell and twelve-cell panels treat these differently when code sets the ends.
 * Tests of input and focus place the panel between two line edits in a shown, active window, while
 * the others use a bare panel.
 */
#include "controls/KikanCells.h"
#include "support/TestValues.h"
#include "controls/KikanPanel12.h"
#include "controls/KikanPanel16.h"
#include "controls/KikanPanel4.h"
#include "GuiTestApp.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using tvtest::D;

// Includes cells without a caption as empty strings, so the joined text has a fixed number of
// separators and also shows where the blank cells are.
QStringList captions(const TxKikanPanelBase &p)
{
    QStringList out;
    for (int i = 0; i < p.cellCount(); ++i)
        out << p.cellCaption(i);
    return out;
}

// One digit per cell in index order, 1 for enabled, so a failed comparison shows at once which
// cells differ.
QString enabledMask(const TxKikanPanelBase &p)
{
    QString out;
    for (int i = 0; i < p.cellCount(); ++i)
        out += p.cellEnabled(i) ? u'1' : u'0';
    return out;
}

// Takes the sixteen-cell type because the number of a cell is read from that panel, not through
// the base class. A cell outside the period has -1.
QList<int> nums16(const TxKikanPanel16 &p)
{
    QList<int> out;
    for (int i = 0; i < 16; ++i)
        out << p.cellNum(i);
    return out;
}

// A window with a line edit before and after the panel, so focus moves can be seen.
template <class Panel>
struct PanelWindow {
    // Members are initialised in declaration order, so the application exists before the window
    // below is constructed; a QWidget cannot be created without one.
    QApplication *app = guiTestApp();
    QWidget window;
    QLineEdit *before;
    Panel *panel;
    QLineEdit *after;

    PanelWindow()
    {
        guiTestApp();
        // The window owns all three children. Their order of creation is the tab order, so Tab
        // from the panel reaches after and a backward move reaches before.
        before = new QLineEdit(&window);
        before->setGeometry(0, 0, 80, 22);
        panel = new Panel(&window);
        // 248 wide leaves 240 pixels between the two 4-pixel margins, which is exactly 15 for each
        // of sixteen cells or 20 for each of twelve.
        panel->setGeometry(0, 30, 248, 22);
        after = new QLineEdit(&window);
        after->setGeometry(0, 60, 80, 22);
        window.resize(300, 100);
        window.show();
        QApplication::setActiveWindow(&window);
        panel->setFocus();
    }

    // In panel coordinates, as the QTest mouse calls on the panel expect.
    QPoint centre(int cell) const { return panel->cellRect(cell).center(); }
};

} // namespace

TEST(KikanCellsTest, CellOfDateAndLayout)
{
    // April start, month-end closing: months land on e + e / 3, beyond the year on 15.
    EXPECT_EQ(KikanCell16(99, D(2023, 4, 1), D(2023, 4, 1)), 0);
    // July is three months after the start, so e is 3 and the cell 3 + 3 / 3 = 4; the skipped cell
    // 3 is the gap after the first quarter. March has e = 11 and gives 11 + 3 = 14.
    EXPECT_EQ(KikanCell16(99, D(2023, 4, 1), D(2023, 7, 15)), 4);
    EXPECT_EQ(KikanCell16(99, D(2023, 4, 1), D(2024, 3, 31)), 14);
    EXPECT_EQ(KikanCell16(99, D(2023, 4, 1), D(2024, 4, 1)), 15);
    // A date before the start shares the last cell with dates after the year.
    EXPECT_EQ(KikanCell16(99, D(2023, 4, 1), D(2023, 3, 31)), 15);
    // The twelve-cell layout has no gaps and no extra cell, so a date one month past the year
    // stays on the last index, 11.
    EXPECT_EQ(KikanCell12(99, D(2023, 4, 1), D(2024, 4, 1)), 11);
    // Closing day 20 and a start after it: 20 May closes the first month.
    EXPECT_EQ(KikanSimeDate(0, 20, D(2023, 4, 21)), D(2023, 5, 20));
    // One day after the 20 May closing, the date belongs to the second month.
    EXPECT_EQ(KikanCell16(20, D(2023, 4, 21), D(2023, 5, 21)), 1);
    // An impossible closing day leaves the start date.
    EXPECT_EQ(KikanSimeDate(3, 30, D(2023, 4, 21)), D(2023, 4, 21));

    const auto w248 = KikanCellLayout(248, 16);
    for (const auto &g : w248)
        EXPECT_EQ(g.width, 15);
    EXPECT_EQ(w248.last().left, 4 + 15 * 15);
    // 242: the ten spare pixels go to the first ten cells.
    const auto w242 = KikanCellLayout(242, 16);
    // 242 less the margins is 234, or 16 * 14 + 10. Cells 0 to 9 are therefore 15 wide and the
    // rest 14, and the last one ends at 4 + 150 + 84 = 238.
    EXPECT_EQ(w242[9].width, 15);
    EXPECT_EQ(w242[10].width, 14);
    EXPECT_EQ(w242[10].left, 4 + 10 * 15);
    EXPECT_EQ(w242.last().left + w242.last().width, 242 - 4);
    // Snapping drops the spare pixels: 8 + 16 * 14 = 232 for sixteen cells and 8 + 12 * 19 = 236
    // for twelve.
    EXPECT_EQ(KikanSnappedWidth(242, 16), 232);
    EXPECT_EQ(KikanSnappedWidth(242, 12), 236);
}

TEST(KikanPanel16Test, SetKikanTable)
{
    guiTestApp();
    // Says whether the settlement cell stays on, or is switched off before or after SetKikan. The
    // order matters because SetKikan computes the ends from the state it finds.
    enum Kessan { On, OffBefore, OffAfter };
    // The dates and closing day go into SetKikan, and the remaining fields are what the panel must
    // report. kaisi decides the first selectable cell: 10 June is two months after April, so cells
    // 0 and 1 are disabled and the selection starts at 2. With closing day 20 and a start on 21
    // April the first caption is 5, the month in which that first period closes.
    struct Case {
        const char *name;
        TDateTime kishu, kimatu, kaisi;
        int sime;
        Kessan kessan;
        bool kikanMove;
        QString captions;
        QString enabled;
        QList<int> nums;
        int lastNo, firstSel, lastSel, stno, edno;
    };
    const QList<int> fullNums{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    // With six months the settlement cell moves up to index 7 but keeps its number 15, even while
    // it is switched off. The cells after it are unused and have -1.
    const QList<int> sixNums{0, 1, 2, 3, 4, 5, 6, 15, -1, -1, -1, -1, -1, -1, -1, -1};
    const Case cases[] = {
        {"April to March", D(2023, 4, 1), D(2024, 3, 31), D(2023, 4, 1), 99, On, true,
         "4|5|6|・|7|8|9|・|10|11|12|・|1|2|3|決", "1111111111111111", fullNums, 15, 0, 15, 0, 15},
        {"closing 20, start 21 April", D(2023, 4, 21), D(2024, 4, 20), D(2023, 4, 21), 20, On, true,
         "5|6|7|・|8|9|10|・|11|12|1|・|2|3|4|決", "1111111111111111", fullNums, 15, 0, 15, 0, 15},
        {"six months with settlement", D(2023, 4, 1), D(2023, 9, 30), D(2023, 4, 1), 99, On, true,
         "4|5|6|・|7|8|9|決||||||||", "1111111100000000", sixNums, 7, 0, 7, 0, 7},
        {"six months, settlement off before", D(2023, 4, 1), D(2023, 9, 30), D(2023, 4, 1), 99, OffBefore, true,
         "4|5|6|・|7|8|9|||||||||", "1111111000000000", sixNums, 7, 0, 6, 0, 6},
        // Switching the settlement cell off afterwards leaves Stno/Edno/LastNo alone.
        {"six months, settlement off after", D(2023, 4, 1), D(2023, 9, 30), D(2023, 4, 1), 99, OffAfter, true,
         "4|5|6|・|7|8|9|||||||||", "1111111000000000", sixNums, 7, 0, 6, 0, 7},
        {"first selectable in the third month", D(2023, 4, 1), D(2024, 3, 31), D(2023, 6, 10), 99, On, true,
         "4|5|6|・|7|8|9|・|10|11|12|・|1|2|3|決", "0011111111111111", fullNums, 15, 2, 15, 2, 15},
        {"single cell", D(2023, 4, 1), D(2024, 3, 31), D(2023, 8, 1), 99, On, false,
         "4|5|6|・|7|8|9|・|10|11|12|・|1|2|3|決", "0000011111111111", fullNums, 15, 5, 15, 5, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TxKikanPanel16 p;
        // Has to come before SetKikan, which reads it when it picks the end: without it the end
        // equals the start, as in the last case with 5 and 5 instead of 5 and 15.
        p.setKikanMove(c.kikanMove);
        if (c.kessan == OffBefore)
            p.setKessan(false);
        p.SetKikan(c.kishu, c.kimatu, c.kaisi, c.sime);
        if (c.kessan == OffAfter)
            p.setKessan(false);
        EXPECT_EQ(captions(p).join(u'|'), c.captions);
        EXPECT_EQ(enabledMask(p), c.enabled);
        EXPECT_EQ(nums16(p), c.nums);
        EXPECT_EQ(p.LastNo(), c.lastNo);
        EXPECT_EQ(p.firstSelectable(), c.firstSel);
        EXPECT_EQ(p.lastSelectable(), c.lastSel);
        EXPECT_EQ(p.Stno(), c.stno);
        EXPECT_EQ(p.Edno(), c.edno);
        // SetKikan also puts the keyboard anchor on the new start.
        EXPECT_EQ(p.anchorStart(), c.stno);
    }
}

TEST(KikanPanel16Test, SettersAndPeriodNumbers)
{
    guiTestApp();
    TxKikanPanel16 p;
    p.SetKikan(D(2023, 4, 1), D(2023, 9, 30), D(2023, 4, 1), 99);
    // The end is limited to LastNo, which is 7 for six months, but the start below takes 20 as
    // given.
    p.setEdno(20);
    EXPECT_EQ(p.Edno(), 7);
    EXPECT_EQ(p.EdMonthNo(), 15); // the settlement cell, wherever it sits
    p.setStno(20);
    EXPECT_EQ(p.Stno(), 20);
    // An index beyond the cells has no number to look up and comes back unchanged.
    EXPECT_EQ(p.StMonthNo(), 20);
    p.setStno(4);
    EXPECT_EQ(p.StMonthNo(), 4);
    // Turning the settlement cell back on makes it selectable again.
    p.setKessan(false);
    EXPECT_FALSE(p.cellEnabled(7));
    p.setKessan(true);
    EXPECT_TRUE(p.cellEnabled(7));
    EXPECT_EQ(p.cellCaption(7), "決");
    EXPECT_EQ(p.lastSelectable(), 7);
}

TEST(KikanPanel16Test, DragSelectsRangeAndReportsOnce)
{
    PanelWindow<TxKikanPanel16> w;
    w.panel->SetKikan(D(2023, 4, 1), D(2024, 3, 31), D(2023, 4, 1), 99);
    QSignalSpy ups(w.panel, &TxKikanPanelBase::OnMouseUp);
    QTest::mousePress(w.panel, Qt::LeftButton, {}, w.centre(2));
    QTest::mouseMove(w.panel, w.centre(4));
    QTest::mouseMove(w.panel, w.centre(5));
    // The anchor follows the pointer while the button is still down; the selection is checked
    // after the release.
    EXPECT_EQ(w.panel->anchorLast(), 5);
    QTest::mouseRelease(w.panel, Qt::LeftButton, {}, w.centre(5));
    EXPECT_EQ(w.panel->Stno(), 2);
    EXPECT_EQ(w.panel->Edno(), 5);
    // One report for the whole drag: neither the press nor the two moves sent one.
    ASSERT_EQ(ups.count(), 1);
    EXPECT_EQ(ups[0][0].value<Qt::MouseButton>(), Qt::LeftButton);

    // Backwards drag orders the ends.
    QTest::mousePress(w.panel, Qt::LeftButton, {}, w.centre(9));
    QTest::mouseMove(w.panel, w.centre(6));
    QTest::mouseRelease(w.panel, Qt::LeftButton, {}, w.centre(6));
    EXPECT_EQ(w.panel->Stno(), 6);
    EXPECT_EQ(w.panel->Edno(), 9);

    // Without KikanMove a drag keeps one cell.
    w.panel->setKikanMove(false);
    QTest::mousePress(w.panel, Qt::LeftButton, {}, w.centre(1));
    QTest::mouseMove(w.panel, w.centre(5));
    QTest::mouseRelease(w.panel, Qt::LeftButton, {}, w.centre(5));
    EXPECT_EQ(w.panel->Stno(), 1);
    EXPECT_EQ(w.panel->Edno(), 1);
}

TEST(KikanPanel16Test, KeyboardSelection)
{
    PanelWindow<TxKikanPanel16> w;
    w.panel->SetKikan(D(2023, 4, 1), D(2024, 3, 31), D(2023, 6, 1), 99);
    QTest::mouseClick(w.panel, Qt::LeftButton, {}, w.centre(4));
    ASSERT_EQ(w.panel->Stno(), 4);
    // Shift keeps the start and extends the end by one cell for each press, from 4 to 7.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(w.panel, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyRelease(w.panel, Qt::Key_Shift);
    EXPECT_EQ(w.panel->Stno(), 4);
    EXPECT_EQ(w.panel->Edno(), 7);

    // Plain Left moves one cell and stops at the first selectable one (cell 2).
    const int expectLeft[] = {3, 2, 2};
    // The first Left starts from the anchor at 4, not from the end at 7, and collapses the range
    // to cell 3. The third press finds cell 2 already at the limit and changes nothing.
    for (int expect : expectLeft) {
        QTest::keyClick(w.panel, Qt::Key_Left);
        EXPECT_EQ(w.panel->Stno(), expect);
        EXPECT_EQ(w.panel->Edno(), expect);
    }

    // Stno/Edno set from code leave the anchors: the next arrow goes on from cell 2.
    w.panel->setStno(8);
    w.panel->setEdno(9);
    QTest::keyClick(w.panel, Qt::Key_Right);
    EXPECT_EQ(w.panel->Stno(), 3);
    EXPECT_EQ(w.panel->Edno(), 3);

    // Right stops at the settlement cell.
    for (int i = 0; i < 20; ++i)
        QTest::keyClick(w.panel, Qt::Key_Right);
    EXPECT_EQ(w.panel->Stno(), 15);
}

TEST(KikanPanel16Test, EnterAndLeavingReportOnce)
{
    {
        PanelWindow<TxKikanPanel16> w;
        QSignalSpy ups(w.panel, &TxKikanPanelBase::OnMouseUp);
        QTest::keyClick(w.panel, Qt::Key_Right);
        // Enter reports the pending choice and moves the focus on. Losing the focus must not
        // report the same choice again, hence a count of one, and KbdMouse is cleared.
        QTest::keyClick(w.panel, Qt::Key_Return);
        ASSERT_EQ(ups.count(), 1);
        // No mouse position lies behind a report made by a key, so the point is the origin.
        EXPECT_EQ(ups[0][2].toPoint(), QPoint(0, 0));
        EXPECT_TRUE(w.after->hasFocus());
        EXPECT_FALSE(w.panel->KbdMouse());
    }
    {
        PanelWindow<TxKikanPanel16> w;
        QSignalSpy ups(w.panel, &TxKikanPanelBase::OnMouseUp);
        QTest::keyClick(w.panel, Qt::Key_Right);
        QTest::keyClick(w.panel, Qt::Key_Right);
        // Arrows change the selection silently; the report waits until the user leaves the panel.
        EXPECT_EQ(ups.count(), 0);
        QTest::keyClick(w.panel, Qt::Key_Tab);
        EXPECT_EQ(ups.count(), 1);
        EXPECT_TRUE(w.after->hasFocus());
        // Coming back and leaving without arrows reports nothing.
        w.panel->setFocus();
        QTest::keyClick(w.panel, Qt::Key_Tab);
        EXPECT_EQ(ups.count(), 1);
    }
    {
        PanelWindow<TxKikanPanel16> w;
        QTest::keyClick(w.panel, Qt::Key_Up);
        EXPECT_TRUE(w.before->hasFocus());
    }
}

TEST(KikanPanel16Test, Grabs)
{
    PanelWindow<TxKikanPanel16> w;
    w.panel->SetKikan(D(2023, 4, 1), D(2024, 3, 31), D(2023, 4, 1), 99);
    w.panel->setStno(4);
    w.panel->setEdno(6);
    // Takes the focus off the panel, so the images show it unfocused.
    w.after->setFocus();
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(w.panel->cellRect(i).size(), QSize(15, 16));
    }
    // QRect::right() is the last pixel inside the cell, hence 248 - 5 for an edge that lies 4
    // pixels from the border.
    EXPECT_EQ(w.panel->cellRect(15).right(), 248 - 5);

    // Counts exact matches of one colour. The loops include right() and bottom(), which belong to
    // the rectangle, and each true comparison adds one.
    auto pixelCount = [](const QImage &img, const QRect &r, const QColor &c) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += QColor(img.pixel(x, y)) == c;
        return n;
    };
    // The caption: several pixels off the background, some in the text colour itself.
    auto hasCaption = [&](const QImage &img, const QRect &r, const QColor &back, const QColor &text) {
        const int area = r.width() * r.height();
        return area - pixelCount(img, r, back) > 3 && pixelCount(img, r, text) > 0;
    };
    QImage img = w.panel->grab().toImage();
    img.scaled(img.size() * 4).save("/tmp/kikan16.png");
    // Cell 5 lies in the middle of the selected range 4 to 6, while cell 0 lies outside it.
    const QRect sel = w.panel->cellRect(5);
    EXPECT_EQ(QColor(img.pixel(sel.topLeft())), QColor(0, 0, 128));
    EXPECT_TRUE(hasCaption(img, sel, QColor(0, 0, 128), Qt::white));
    EXPECT_EQ(QColor(img.pixel(w.panel->cellRect(0).topLeft())), kikancolor::btnFace());

    w.panel->setKakuteiMode(true);
    // With 3 the colour is on cell 2 and not on cell 3, so this number is one above the index of
    // the last coloured cell.
    w.panel->setKakuteiMNo(3);
    img = w.panel->grab().toImage();
    img.scaled(img.size() * 4).save("/tmp/kikan16_kakutei.png");
    EXPECT_EQ(QColor(img.pixel(w.panel->cellRect(2).topLeft())), QColor(255, 128, 64));
    EXPECT_EQ(QColor(img.pixel(w.panel->cellRect(3).topLeft())), kikancolor::btnFace());

    w.panel->setEnabled(false);
    img = w.panel->grab().toImage();
    img.scaled(img.size() * 4).save("/tmp/kikan16_disabled.png");
    EXPECT_EQ(QColor(img.pixel(sel.topLeft())), QColor(192, 192, 192));
    EXPECT_TRUE(hasCaption(img, sel, QColor(192, 192, 192), QColor(128, 128, 128)));
    // The special mode is still set here, but a disabled panel does not show its colour.
    EXPECT_EQ(QColor(img.pixel(w.panel->cellRect(2).topLeft())), kikancolor::btnFace());
}

TEST(KikanPanel16Test, WidthSnapsOnlyOutsideLayouts)
{
    guiTestApp();
    TxKikanPanel16 loose;
    // A panel without a layout may choose its own width: 242 shrinks to 232 so that all cells are
    // 14 wide.
    loose.resize(242, 22);
    loose.show();
    EXPECT_EQ(loose.width(), 232);
    EXPECT_EQ(loose.sizeHint().width(), 232);

    QWidget host;
    auto *lay = new QHBoxLayout(&host);
    lay->setContentsMargins(0, 0, 0, 0);
    auto *held = new TxKikanPanel16;
    // Expanding lets the layout hand over the full 242 pixels. The panel must keep that width,
    // since shrinking would work against the layout, and spreads the ten spare pixels over cells 0
    // to 9.
    held->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    lay->addWidget(held);
    host.resize(242, 22);
    host.show();
    EXPECT_EQ(held->width(), 242);
    EXPECT_EQ(held->cellRect(9).width(), 15);
    EXPECT_EQ(held->cellRect(10).width(), 14);
}

TEST(KikanPanel12Test, SetKikanAndSetters)
{
    guiTestApp();
    TxKikanPanel12 p;
    p.SetKikan(D(2023, 4, 1), D(2024, 3, 31), D(2023, 4, 1), 99);
    EXPECT_EQ(captions(p).join(u'|'), "4|5|6|7|8|9|10|11|12|1|2|3");
    EXPECT_EQ(p.LastNo(), 11);
    p.setStno(3);
    // The month number counts the quarter gaps that this panel does not draw: 3 + 3 / 3 = 4 and 11
    // + 11 / 3 = 14, the same places as in the sixteen-cell layout.
    EXPECT_EQ(p.StMonNo(), 4);
    p.setStno(11);
    EXPECT_EQ(p.StMonNo(), 14);
    p.setEdno(20);
    EXPECT_EQ(p.Edno(), 11);
    p.setStno(0);
    p.setEdno(5);
    // The range was 0 to 5, so a start of 9 lies beyond the end and the two change places, giving
    // 5 to 9.
    p.setStno(9);
    EXPECT_EQ(p.Stno(), 5);
    EXPECT_EQ(p.Edno(), 9);
    // Setting from code moves the keyboard anchors too.
    EXPECT_EQ(p.anchorStart(), 5);
    EXPECT_EQ(p.anchorLast(), 9);

    p.SetKikan(D(2023, 4, 1), D(2023, 9, 30), D(2023, 4, 1), 99);
    EXPECT_EQ(captions(p).join(u'|'), "4|5|6|7|8|9||||||");
    EXPECT_EQ(enabledMask(p), "111111000000");
    EXPECT_EQ(p.LastNo(), 5);
    // The end was 9 before this call; the shorter period sets it to its own last cell.
    EXPECT_EQ(p.Edno(), 5);
}

// The twelve-cell panel keeps its ends in order when set from code; a drag
// or a key beyond the old end must still choose exactly its cells.
TEST(KikanPanel12Test, ChoicesBeyondTheOldEnd)
{
    PanelWindow<TxKikanPanel12> w;
    w.panel->SetKikan(D(2023, 4, 1), D(2024, 3, 31), D(2023, 4, 1), 99);
    QTest::mouseClick(w.panel, Qt::LeftButton, {}, w.centre(0));
    ASSERT_EQ(w.panel->Edno(), 0);
    // The delay of a second keeps this press from counting as a double click with the click before
    // it.
    QTest::mousePress(w.panel, Qt::LeftButton, {}, w.centre(10), 1000);
    QTest::mouseMove(w.panel, w.centre(11));
    QTest::mouseRelease(w.panel, Qt::LeftButton, {}, w.centre(11));
    // Going through the ordering setters one at a time would turn start 10 with old end 0 into 0
    // to 10, so a choice has to replace both ends together.
    EXPECT_EQ(w.panel->Stno(), 10);
    EXPECT_EQ(w.panel->Edno(), 11);

    QTest::mouseClick(w.panel, Qt::LeftButton, {}, w.centre(3), 1000);
    ASSERT_EQ(w.panel->Stno(), 3);
    ASSERT_EQ(w.panel->Edno(), 3);
    // The same for a key: start 4 against the old end 3 would give 3 to 4 instead of the single
    // cell 4.
    QTest::keyClick(w.panel, Qt::Key_Right);
    EXPECT_EQ(w.panel->Stno(), 4);
    EXPECT_EQ(w.panel->Edno(), 4);
}

TEST(KikanPanel4Test, QuartersHalvesAndWrap)
{
    guiTestApp();
    {
        TxKikanPanel4 p;
        EXPECT_EQ(captions(p).join(u'|'), "1|2|3|4");
        EXPECT_EQ(p.Stno(), 0);
        EXPECT_EQ(p.Edno(), 3);
        // 1 July opens the second quarter, so the first quarter is disabled and the selection
        // starts at index 1.
        p.SetKikan(D(2023, 4, 1), D(2024, 3, 31), D(2023, 7, 1), 99);
        EXPECT_EQ(enabledMask(p), "0111");
        EXPECT_EQ(p.Stno(), 1);
        EXPECT_EQ(p.Edno(), 3);
        // Three is not an accepted count and leaves the four cells in place.
        p.setBtnCnt(3);
        EXPECT_EQ(p.BtnCnt(), 4);
        p.setBtnCnt(2);
        EXPECT_EQ(captions(p).join(u'|'), "上|下||");
        EXPECT_FALSE(p.cellVisible(2));
        // The same dates now fall into halves: 1 July is still in the first half, so the start is
        // 0 and not 1.
        p.SetKikan(D(2023, 4, 1), D(2024, 3, 31), D(2023, 7, 1), 99);
        EXPECT_EQ(p.Stno(), 0);
        EXPECT_EQ(p.Edno(), 1);
    }
    {
        TxKikanPanel4 p;
        p.setKikanMove(false);
        p.SetKikan(D(2023, 4, 1), D(2024, 3, 31), D(2023, 4, 1), 99);
        EXPECT_EQ(p.Stno(), 0);
        EXPECT_EQ(p.Edno(), 0);
        // The single-cell choice limits the selection, not the cells that can be picked.
        EXPECT_EQ(p.lastSelectable(), 3);
    }
    {
        PanelWindow<TxKikanPanel4> w;
        w.panel->SetKikan(D(2023, 4, 1), D(2024, 3, 31), D(2023, 7, 1), 99);
        QTest::mouseClick(w.panel, Qt::LeftButton, {}, w.centre(3));
        ASSERT_EQ(w.panel->Stno(), 3);
        // Right on the last quarter wraps to the first selectable one, 1, and not to the disabled
        // 0. Left does not wrap and stays there.
        QTest::keyClick(w.panel, Qt::Key_Right);
        EXPECT_EQ(w.panel->Stno(), 1);
        EXPECT_EQ(w.panel->Edno(), 1);
        QTest::keyClick(w.panel, Qt::Key_Left);
        EXPECT_EQ(w.panel->Stno(), 1);
        // A click on a quarter before the first selectable one does nothing.
        QTest::mouseClick(w.panel, Qt::LeftButton, {}, w.centre(0));
        EXPECT_EQ(w.panel->Stno(), 1);
    }
}
