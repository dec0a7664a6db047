/*
 * Tests the grid helpers in two layers. The frame, row-style and text-colour rules are called
 * directly with tables of plain values. The rest runs on a real QTableView with a
 * TBandedGridModel: a test sets the columns, lets InitGridBandedView set up the view, appends
 * records, and then checks the model, the focus or grabbed pixels. In the painting tests a
 * callback fills a TcxDrawCellInfo for each cell or header section, and the grab shows what was
 * made of it.
 */
#include "controls/GridRoutines.h"

#include "GuiTestApp.h"
#include "controls/EditRepoDelegates.h"
#include "foundation/GridStyles.h"
#include "platform/rtl/Currency.h"
#include "platform/rtl/DateTime.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

namespace {

// The arrays are indexed by band row counted from 1, so slot 0 stays at -1. With three band rows
// and left {-1, 0, 4, 6}, the frame of band row 2 begins at column 4. A -1 in a slot that is used
// means that no frame column was set.
TcxDrawCellInfo frameInfo(int meisai, std::array<int, 4> left, std::array<int, 4> right)
{
    TcxDrawCellInfo i;
    i.MeisaiCnt = meisai;
    i.ColIndexLeft = left;
    i.ColIndexRight = right;
    return i;
}

// Describes a cell in row selection: CellSelect and FocusedCell keep their defaults. The band row
// counts from 1, to match the slots of frameInfo.
TFrameCell rowCell(int bandRow, int column, bool spans = false, bool focused = true)
{
    TFrameCell c;
    c.FocusedRecord = focused;
    c.BandRow = bandRow;
    c.Column = column;
    c.SpansTwoRows = spans;
    return c;
}

TEST(GridFrame, SidesByBandRowsColumnsAndSelectionMode)
{
    const auto one = frameInfo(1, {-1, 1, -1, -1}, {-1, 3, -1, -1});
    // Left and right are the same column, so that one cell has to close the frame on both sides.
    const auto single = frameInfo(1, {-1, 2, -1, -1}, {-1, 2, -1, -1});
    // Two band rows: column 0 and column 3 span both rows; 1 sits in the
    // first row, 2 in the second.
    const auto two = frameInfo(2, {-1, 0, 0, -1}, {-1, 3, 3, -1});
    // Two band rows whose frame columns differ per row.
    const auto twoOpen = frameInfo(2, {-1, 0, 2, -1}, {-1, 1, 3, -1});
    // Three band rows are the least that have a middle one, which gets neither top nor bottom.
    const auto three = frameInfo(3, {-1, 0, 4, 6}, {-1, 1, 5, 7});
    // Only the left column is missing; that alone must suppress the frame, though a right column
    // is given.
    const auto unset = frameInfo(1, {-1, -1, -1, -1}, {-1, 3, -1, -1});
    // In cell selection the focused cell is framed on its own. Record, band row and column stay at
    // their defaults here, so the result has to come from the two flags set below.
    TFrameCell cellSel;
    cellSel.CellSelect = true;
    cellSel.FocusedCell = true;
    TFrameCell cellOther = cellSel;
    cellOther.FocusedCell = false;

    struct Case {
        const char *name;
        TFrameCell cell;
        TcxDrawCellInfo info;
        // The expected edges as a combination of fs flags, compared as a whole, so an edge too
        // many fails as well as a missing one.
        int sides;
    };
    // A cell gets a side edge when its column is the frame column of its band row, top in the
    // first band row and bottom in the last. A spanning cell starts in band row 1 but reaches the
    // last, so it has both. For example, column 4 in band row 2 of three equals left slot 2 and
    // lies between first and last, which gives fsLeft alone.
    const Case cases[] = {
        {"cell selection: the focused cell", cellSel, one, fsAll},
        {"cell selection: another cell", cellOther, one, fsNone},
        {"row not focused", rowCell(1, 1, false, false), one, fsNone},
        {"frame columns unset", rowCell(1, 1), unset, fsNone},
        {"one row: left column", rowCell(1, 1), one, fsLeft | fsTop | fsBottom},
        {"one row: middle column", rowCell(1, 2), one, fsTop | fsBottom},
        {"one row: right column", rowCell(1, 3), one, fsTop | fsRight | fsBottom},
        {"one row: left is right", rowCell(1, 2), single, fsAll},
        {"two rows: spanning left column", rowCell(1, 0, true), two, fsLeft | fsTop | fsBottom},
        {"two rows: first-row column", rowCell(1, 1), two, fsTop},
        {"two rows: second-row column", rowCell(2, 2), two, fsBottom},
        {"two rows: spanning right column", rowCell(1, 3, true), two, fsTop | fsRight | fsBottom},
        {"two rows: other column spanning both", rowCell(1, 1, true), two, fsTop | fsBottom},
        {"two rows, open: first-row left", rowCell(1, 0), twoOpen, fsLeft | fsTop},
        {"two rows, open: first-row right", rowCell(1, 1), twoOpen, fsTop | fsRight},
        {"two rows, open: last-row left", rowCell(2, 2), twoOpen, fsLeft | fsBottom},
        {"two rows, open: last-row right", rowCell(2, 3), twoOpen, fsRight | fsBottom},
        {"three rows: middle-row left", rowCell(2, 4), three, fsLeft},
        {"three rows: middle-row right", rowCell(2, 5), three, fsRight},
        {"three rows: middle-row other", rowCell(2, 9), three, fsNone},
        {"three rows: last-row left", rowCell(3, 6), three, fsLeft | fsBottom},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FocusFrameSides(c.cell, c.info), c.sides) << c.name;
}

TEST(GridFrame, TwoBandRowRecordGetsOneClosedFrame)
{
    // The union of the sides covers every edge of the record exactly once:
    // left and right by the spanning columns, top by the first row, bottom
    // by the spanning columns and the second row.
    const auto info = frameInfo(2, {-1, 0, 0, -1}, {-1, 3, 3, -1});
    // The four cells make up one record: columns 0 and 3 span both band rows, column 1 lies in the
    // first and column 2 in the second.
    const int a = FocusFrameSides(rowCell(1, 0, true), info);
    const int b = FocusFrameSides(rowCell(1, 1), info);
    const int c = FocusFrameSides(rowCell(2, 2), info);
    const int d = FocusFrameSides(rowCell(1, 3, true), info);
    EXPECT_TRUE(a & fsLeft);
    EXPECT_TRUE(d & fsRight);
    // Column 2 is left out because it lies in the second band row and does not touch the top.
    for (int s : {a, b, d})
        EXPECT_TRUE(s & fsTop);
    // Column 1 is left out because it ends with the first band row.
    for (int s : {a, c, d})
        EXPECT_TRUE(s & fsBottom);
    EXPECT_FALSE(b & fsBottom); // the inner line between the band rows stays open
    EXPECT_FALSE(c & fsTop);
}

// The style is odd when record number plus row count is odd: record 1 of 2 and record 0 of 1 both
// qualify. Thus the last record has the same style in both lists, and adding a row swaps the
// colours of those above it.
TEST(GridLook, OddEvenColoursSwapForAnOddRowCount)
{
    const struct {
        int record, rowCount;
        bool odd;
    } cases[] = {{0, 0, false}, {1, 0, true}, {0, 2, false}, {1, 2, true},
                 {0, 1, true},  {1, 1, false}, {0, 3, true},  {1, 3, false}};
    for (const auto &c : cases)
        EXPECT_EQ(GridRecordUsesOddStyle(c.record, c.rowCount), c.odd) << c.record << "/" << c.rowCount;
}

// The column type decides, not the look of the value: "-1" in a String column stays black, while
// "abc" in a Float column is red. Disabled outranks negative, so -1 in a disabled cell is grey,
// and zero does not count as negative.
TEST(GridLook, CellTextColour)
{
    const QColor black(Qt::black);
    const QColor grey = WinColorToQColor(wincolor::GrayText);
    const struct {
        const char *type;
        QVariant value;
        bool enabled;
        QColor expected;
    } cases[] = {
        {"Currency", QVariant::fromValue(Currency::fromUnits(-1)), true, QColor(Qt::red)},
        {"Currency", QVariant::fromValue(Currency::fromUnits(0)), true, black},
        {"Currency", QVariant::fromValue(Currency::fromUnits(-1)), false, grey},
        {"Integer", QVariant(-3), true, QColor(Qt::red)},
        {"Float", QVariant(QStringLiteral("abc")), true, QColor(Qt::red)},
        {"String", QVariant(QStringLiteral("-1")), true, black},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GridCellTextColor(QString::fromLatin1(c.type), c.value, c.enabled, black), c.expected)
            << c.type << " " << c.value.toString().toStdString();
}

// Gives each test a fresh host window with one grid in it. The host owns the view and the view
// owns the model, so the two raw pointers are valid as long as the host and must not be deleted
// separately.
class GridWidgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        guiTestApp();
        ResetGridRepositories();
        host = std::make_unique<QWidget>();
        auto *lay = new QVBoxLayout(host.get());
        // Without margins the view fills the host, so the host's size sets how many rows are
        // visible.
        lay->setContentsMargins(0, 0, 0, 0);
        view = new QTableView(host.get());
        lay->addWidget(view);
        model = new TBandedGridModel(view);
    }
    void setColumns(const QList<TGridColumn> &cols)
    {
        // The model has its columns before the view sees it, so the view is attached to a finished
        // layout.
        model->SetColumns(cols);
        view->setModel(model);
    }
    // The band counts from 0 here, unlike the band row of a frame cell, which counts from 1.
    // Columns with the same position in different bands lie above one another, and rowSpan counts
    // the band rows a column covers.
    static TGridColumn col(const char *caption, const char *type, int pos, int tag = 0, const char *item = "",
                           int band = 0, int rowSpan = 1)
    {
        TGridColumn c;
        c.Caption = QString::fromUtf8(caption);
        c.ValueType = QString::fromLatin1(type);
        c.Position = pos;
        c.Tag = tag;
        c.EditItem = QString::fromLatin1(item);
        c.BandRow = band;
        c.RowSpan = rowSpan;
        c.Width = 100;
        return c;
    }
    std::unique_ptr<QWidget> host;
    QTableView *view = nullptr;
    TBandedGridModel *model = nullptr;
};

TEST_F(GridWidgetTest, ModelKeepsBandRowsAndSpans)
{
    // Four columns take only three positions: 名称 and 摘要 share position 1 in bands 0 and 1, while
    // the outer two span both.
    setColumns({col("区分", "String", 0, 1, "", 0, 2), col("名称", "String", 1, 2), col("摘要", "String", 1, 3, "", 1),
                col("金額", "Currency", 2, 4, "cxEditRepo_Curr_Kingaku11", 0, 2)});
    // Created before the first record, so it watches the insertions. In this mode a broken model
    // rule is logged as a warning and does not fail the test.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Warning);
    InitGridBandedView(view, false, true, 2);
    EXPECT_EQ(model->MeisaiCnt(), 2);
    GridAppendRecord(view, true);
    GridAppendRecord(view, true);
    // Two records of two band rows each make four view rows: record 0 has rows 0 and 1, record 1
    // has rows 2 and 3.
    EXPECT_EQ(model->rowCount(), 4);
    EXPECT_EQ(model->columnCount(), 3);
    EXPECT_EQ(model->ColumnAt(1, 0), 0); // the spanning column covers the second band row
    // Row 3 is the second band row of record 1, where position 1 belongs to 摘要, the column with
    // index 2.
    EXPECT_EQ(model->ColumnAt(3, 1), 2);
    // Spans are set at the first view row of a record, which is row 2 for record 1.
    EXPECT_EQ(view->rowSpan(2, 0), 2);
    EXPECT_EQ(view->rowSpan(2, 2), 2);
    EXPECT_EQ(view->rowSpan(2, 1), 1);
    EXPECT_EQ(view->verticalHeader()->defaultSectionSize(), 24);
    EXPECT_FALSE(view->isSortingEnabled());
    EXPECT_EQ(view->selectionBehavior(), QAbstractItemView::SelectRows);
}

TEST_F(GridWidgetTest, RecordsGetTypedEmptyValuesAndAreCleared)
{
    setColumns({col("整数", "Integer", 0), col("金額", "Currency", 1), col("日付", "Date", 2), col("文字", "String", 3),
                col("論理", "Boolean", 4), col("型なし", "", 5)});
    InitGridBandedView(view, true, false, 0);
    const int r = GridAppendRecord(view, true);
    EXPECT_EQ(r, 0);
    // The empty value has the column's own type, here a 64-bit zero; only the column without a
    // type stays invalid.
    EXPECT_EQ(model->Value(0, 0), QVariant::fromValue<qlonglong>(0));
    EXPECT_EQ(model->Value(0, 1), QVariant::fromValue(Currency()));
    EXPECT_EQ(model->Value(0, 2), QVariant::fromValue(TDateTime()));
    EXPECT_EQ(model->Value(0, 3), QVariant(QString()));
    EXPECT_EQ(model->Value(0, 4), QVariant(false));
    EXPECT_FALSE(model->Value(0, 5).isValid());
    // Both cells are changed first, so that the reset can be told apart from the untyped column
    // keeping its value.
    model->SetValue(0, 0, 17);
    model->SetValue(0, 5, QStringLiteral("keep"));
    EXPECT_EQ(GridInitRecord(view, 0, false), 0);
    EXPECT_EQ(model->Value(0, 0), QVariant::fromValue<qlonglong>(0));
    EXPECT_EQ(model->Value(0, 5), QVariant(QStringLiteral("keep"))); // untyped: untouched
    GridAppendRecord(view, true);
    // Clearing starts with the cursor on the last of two records, and afterwards there must be
    // neither records nor a focused one.
    view->setCurrentIndex(model->IndexOf(1, 0));
    GridClearRecord(view, true);
    EXPECT_EQ(model->RecordCount(), 0);
    EXPECT_EQ(GridFocusedRecord(view), -1);
}

TEST_F(GridWidgetTest, FocusRecordClampsAndScrolls)
{
    // Has a tag that can be looked up but no visible cell to move to, as the case with tag 30
    // needs.
    TGridColumn hidden = col("隠し", "String", 2, 30);
    hidden.Visible = false;
    setColumns({col("No", "Integer", 0, 10), col("名称", "String", 1, 20), hidden});
    InitGridBandedView(view, true, false, 0);
    for (int i = 0; i < 10; ++i)
        model->SetValue(GridAppendRecord(view, true), 0, i);
    // Room for about four rows of 24 pixels, plus the header and the border. With ten records the
    // grid can then scroll until record 4 or even 6 is on top; in a taller window the checks of
    // the top record could not hold.
    host->resize(400, 24 * 4 + 24 + 4);
    host->show();

    // The arguments after the view are record, column tag and offset. Record 100 is past the end
    // and becomes the last, 9; tag 20 leads to column 1.
    GridSetFocusRecord(view, 100, 20, -1);
    EXPECT_EQ(GridFocusedRecord(view), 9);
    EXPECT_EQ(view->currentIndex().data(TBandedGridModel::ColumnRole).toInt(), 1);

    GridSetFocusRecord(view, 2, -1, 0);
    EXPECT_EQ(GridFocusedRecord(view), 2);
    EXPECT_EQ(GridTopRecord(view), 2);
    // The offset is the number of records kept above the focused one: 5 with offset 2 puts record
    // 3 on top. The tag -1 leaves the column as it is.
    GridSetFocusRecord(view, 5, -1, 2);
    EXPECT_EQ(GridTopRecord(view), 3);
    // An offset at least the record count - 1 counts as 0.
    GridSetFocusRecord(view, 4, -1, 9);
    EXPECT_EQ(GridTopRecord(view), 4);
    // A column tag of an invisible column leaves the column.
    GridSetFocusRecord(view, 1, 30, -5);
    EXPECT_EQ(GridFocusedRecord(view), 1);
    EXPECT_EQ(view->currentIndex().data(TBandedGridModel::ColumnRole).toInt(), 1);

    // Nothing without records.
    GridClearRecord(view, false);
    GridSetFocusRecord(view, 3, 10, 0);
    EXPECT_EQ(GridFocusedRecord(view), -1);
}

// A list of whole rows is one stop of the Tab chain; Tab in a grid of cells
// walks its cells. The arrow keys move within either.
TEST_F(GridWidgetTest, TabLeavesARowListAndWalksTheCellsOfACellGrid)
{
    // Three columns and three records leave a neighbour on each side of the cell (1, 1), where
    // every case starts.
    setColumns({col("コード", "String", 0), col("名称", "String", 1), col("区分", "String", 2)});
    auto *before = new QPushButton(QStringLiteral("前"), host.get());
    auto *after = new QPushButton(QStringLiteral("後"), host.get());
    // The chain is built pairwise in the order it is walked: 前, the grid, 後.
    QWidget::setTabOrder(before, view);
    QWidget::setTabOrder(view, after);
    host->show();
    // Elsewhere is expected by no case; it makes focus on some other widget show up as a failure.
    enum Where { Before, View, After, Elsewhere };
    const struct Case {
        const char *name;
        bool cellSelect;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        Where focus;
        int row, column;
    } cases[] = {
        {"rows: Tab", false, Qt::Key_Tab, Qt::NoModifier, After, 1, 1},
        {"rows: Shift+Tab", false, Qt::Key_Backtab, Qt::ShiftModifier, Before, 1, 1},
        {"rows: Down", false, Qt::Key_Down, Qt::NoModifier, View, 2, 1},
        {"rows: Up", false, Qt::Key_Up, Qt::NoModifier, View, 0, 1},
        {"cells: Tab", true, Qt::Key_Tab, Qt::NoModifier, View, 1, 2},
        {"cells: Shift+Tab", true, Qt::Key_Backtab, Qt::ShiftModifier, View, 1, 0},
        {"cells: Down", true, Qt::Key_Down, Qt::NoModifier, View, 2, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The same view is switched between row and cell selection, so each case also depends on
        // the call setting the mode anew.
        InitGridBandedView(view, c.cellSelect, false, 0);
        // Fills up to three records whether or not earlier cases left some, so the count does not
        // grow from case to case.
        while (model->RecordCount() < 3)
            GridAppendRecord(view, true);
        view->setCurrentIndex(model->index(1, 1));
        // An earlier case may have left the focus on one of the buttons or in an editor.
        view->setFocus();
        QTest::keyClick(view, c.key, c.modifiers);
        // A cell grid edits at once: the focus is in the cell's editor.
        QWidget *focus = host->focusWidget();
        // Only the two buttons are told apart here; the check below takes the grid and whatever
        // lies inside it as View.
        const Where at = focus == before ? Before : focus == after ? After : Elsewhere;
        EXPECT_EQ(focus == view || view->isAncestorOf(focus) ? View : at, c.focus);
        EXPECT_EQ(view->currentIndex().row(), c.row);
        EXPECT_EQ(view->currentIndex().column(), c.column);
    }
}

TEST_F(GridWidgetTest, ActiveGridIsFoundThroughItsEditor)
{
    setColumns({col("名称", "String", 0)});
    InitGridBandedView(view, true, false, 0);
    GridAppendRecord(view, true);
    auto *other = new QLineEdit(host.get());
    host->layout()->addWidget(other);
    host->show();
    // QApplication::focusWidget answers only for the active window, so the host has to be made
    // active first.
    QApplication::setActiveWindow(host.get());
    view->setFocus();
    EXPECT_EQ(GetActiveGrid(), view);
    view->setCurrentIndex(model->IndexOf(0, 0));
    view->edit(view->currentIndex());
    QWidget *editor = QApplication::focusWidget();
    ASSERT_NE(editor, nullptr);
    // If the focus were still on the grid itself, the next check would only repeat the one made
    // before editing.
    EXPECT_NE(editor, view);
    EXPECT_EQ(GetActiveGrid(), view);
    // The line edit lies beside the grid in the same window, so an active window that contains a
    // grid is not enough.
    other->setFocus();
    EXPECT_EQ(GetActiveGrid(), nullptr);
}

// Pixels of a cell that are neither its background nor the frame.
QList<QColor> inkOf(const QImage &img, const QRect &r, const QColor &back, const QColor &frame)
{
    QList<QColor> ink;
    // Leaves out four pixels on each side, one more than the frame is thick. In a cell from x 0 to
    // 99 the columns 4 to 95 are searched.
    for (int y = r.top() + 4; y < r.bottom() - 3; ++y)
        for (int x = r.left() + 4; x < r.right() - 3; ++x) {
            const QColor c = img.pixelColor(x, y);
            // The colours must match exactly, so the blended edges of antialiased text count as
            // ink too.
            if (c != back && c != frame)
                ink << c;
        }
    return ink;
}

TEST_F(GridWidgetTest, DelegatePaintsFromTheDialogsRecord)
{
    setColumns({col("金額", "Currency", 0, 1, "cxEditRepo_Curr_Kingaku11"), col("摘要", "String", 1, 2),
                col("空欄", "String", 2, 3)});
    InitGridBandedView(view, false, false, 0);
    // Both records are negative, so the grey of record 1 can only come from its being disabled.
    for (qint64 v : {-1, -1})
        model->SetValue(GridAppendRecord(view, true), 0, QVariant::fromValue(Currency::fromUnits(v)));
    model->SetValue(0, 1, QStringLiteral("text"));
    // The cell has a text of its own, so a blank picture proves that the callback's setting took
    // effect.
    model->SetValue(0, 2, QStringLiteral("hidden"));
    const QColor back(Qt::white);
    const QColor frame(0, 0, 255);
    auto *delegate = qobject_cast<TGridCellDelegate *>(view->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    // Set before the host is shown, so that the cells are painted with it from the start.
    delegate->OnCustomDrawCell = [&](const QModelIndex &index, TcxDrawCellInfo &info) {
        info.BackColor = back;
        info.TextColor = Qt::black;
        info.FrameColor = frame;
        info.IsEnabled = index.data(TBandedGridModel::RecordRole).toInt() != 1; // record 1 disabled
        info.IsDwawText = index.data(TBandedGridModel::ColumnRole).toInt() == 2; // blanks column 2
        // Slot 1 is the grid's only band row; its frame runs from column 0 to column 2.
        info.ColIndexLeft[1] = 0;
        info.ColIndexRight[1] = 2;
    };
    // Wide enough for three columns of 100 pixels and high enough for the header and both records,
    // so no checked cell is cut off in the grab.
    host->resize(360, 24 * 3 + 30);
    host->show();
    view->setEditTriggers(QAbstractItemView::NoEditTriggers); // no editor over the cells
    // The cursor is in the middle column, yet the frame must enclose the whole record, since the
    // grid selects rows.
    view->setCurrentIndex(model->IndexOf(0, 1));
    const QImage img = view->viewport()->grab().toImage();
    img.save(QStringLiteral("/tmp/i16_grid_delegate.png"));

    const QRect neg = view->visualRect(model->IndexOf(0, 0));
    const QRect grey = view->visualRect(model->IndexOf(1, 0));
    const QRect blank = view->visualRect(model->IndexOf(0, 2));
    const QRect text = view->visualRect(model->IndexOf(0, 1));

    const QList<QColor> negInk = inkOf(img, neg, back, frame);
    // On an empty list the loop below would check nothing and pass.
    ASSERT_FALSE(negInk.isEmpty());
    // Every ink pixel leans red (antialiased edges are pink), some are plain red.
    int strong = 0;
    for (const QColor &c : negInk) {
        EXPECT_TRUE(c.red() > c.green() && c.red() > c.blue()) << c.name().toStdString();
        // Plain red has a difference of 255 and counts; a pale edge such as (255, 160, 160) has 95
        // and does not.
        strong += c.red() - c.green() > 150 ? 1 : 0;
    }
    EXPECT_GT(strong, 0);
    const QList<QColor> greyInk = inkOf(img, grey, back, frame);
    ASSERT_FALSE(greyInk.isEmpty());
    // Grey has nearly equal channels: (128, 128, 128) sums to 0, plain red to 255, and up to 29 is
    // allowed.
    for (const QColor &c : greyInk)
        EXPECT_LT(std::abs(c.red() - c.green()) + std::abs(c.green() - c.blue()), 30) << c.name().toStdString();
    EXPECT_TRUE(inkOf(img, blank, back, frame).isEmpty()); // replacement text empty: blank cell
    EXPECT_FALSE(inkOf(img, text, back, frame).isEmpty());

    // The 3-pixel frame: left edge of the first column, right edge of the last,
    // top and bottom along the focused record; nothing around record 1.
    for (int d = 0; d < 3; ++d) {
        EXPECT_EQ(img.pixelColor(neg.left() + d, neg.center().y()), frame) << d;
        EXPECT_EQ(img.pixelColor(text.center().x(), text.top() + d), frame) << d;
        EXPECT_EQ(img.pixelColor(text.center().x(), text.bottom() - d), frame) << d;
        EXPECT_EQ(img.pixelColor(blank.right() - d, blank.center().y()), frame) << d;
    }
    // The fifth pixel from the edge is past the frame, so the frame is not thicker than four
    // pixels.
    EXPECT_NE(img.pixelColor(neg.left() + 4, neg.center().y()), frame);
    EXPECT_NE(img.pixelColor(grey.left() + 1, grey.center().y()), frame);
}

TEST_F(GridWidgetTest, HeaderPaintsFromTheDialogsRecord)
{
    setColumns({col("金額", "Currency", 0), col("摘要", "String", 1)});
    InitGridBandedView(view, false, false, 0);
    // Fails when the grid was not given this header class, without which there is no callback to
    // set.
    auto *header = qobject_cast<TGridHeaderView *>(view->horizontalHeader());
    ASSERT_NE(header, nullptr);
    const QColor back(0x20, 0x40, 0x80);
    header->OnCustomDrawColumnHeader = [&](int section, TcxDrawCellInfo &info) {
        // Both sections get the same colours, but only section 0 sets the flag. There the colours
        // must appear, while section 1 has to ignore them, so the flag alone makes the difference.
        info.IsCallBaseEvent = section == 0;
        info.BackColor = back;
        info.TextColor = Qt::white;
    };
    host->resize(300, 100);
    host->show();
    const QImage img = header->grab().toImage();
    // Samples each section 2 pixels in from its left edge, so that its first pixels, where a
    // border may run, are not taken for the background.
    const int x0 = header->sectionViewportPosition(0) + 2;
    const int x1 = header->sectionViewportPosition(1) + 2;
    EXPECT_EQ(img.pixelColor(x0, 3), back);
    EXPECT_NE(img.pixelColor(x1, 3), back); // painted normally
}

} // namespace
