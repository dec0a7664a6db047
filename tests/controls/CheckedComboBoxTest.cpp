// The checked combo box: its selection rules as a table (display styles,
// quoting, keys, single choice), then the real widget with its drop-down:
// F4, the arrow that closes an open list for good, opening above near the
// screen bottom, checks toggled in the list, and the limits of its settings.
#include "controls/CheckedComboBox.h"
#include "controls/CheckedSelection.h"

#include "foundation/GuiTestApp.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

// Two orders must be kept apart in the expected values: text lists the entries in the order they
// were checked, checkedItems in the order of the list.
struct SelectionCase {
    const char *name;
    QStringList items;
    std::function<void(TCheckedSelection &)> setup;
    QList<int> checks; // checked in this order (SetChecked true)
    QString display;
    QString text;
    QStringList checkedItems;
    int count;
};

// Checking 3, 0, 1 of A to D gives the text "D,A,B" but the checked items A, B, D. The default
// display shows a fixed word for no check, the entry itself for one and a count from two on.
// SortDisplay changes the display alone, and the quote style changes the text alone.
TEST(CheckedSelectionTest, RulesTable)
{
    const QStringList abc = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")};
    // The last key has four digits on purpose: the whole key is "0030", while a key length of 3
    // cuts it to "003", so the two key rules give different results.
    const QStringList coded = {QStringLiteral("001:総務部"), QStringLiteral("002:営業部"),
                               QStringLiteral("0030:開発部")};
    // One entry for each kind of quote. Only the quote character in use is doubled: O'Neil becomes
    // 'O''Neil' in single quotes and "O'Neil" in double quotes.
    const QStringList quoted = {QStringLiteral("O'Neil"), QStringLiteral("say \"hi\""), QStringLiteral("plain")};
    const SelectionCase cases[] = {
        {"count, none", abc, {}, {}, QStringLiteral("未選択"), QString(), {}, 0},
        {"count, one shows its text", abc, {}, {2}, QStringLiteral("C"), QStringLiteral("C"), {QStringLiteral("C")}, 1},
        {"count, three", abc, {}, {3, 0, 1}, QStringLiteral("3件選択"), QStringLiteral("D,A,B"),
         {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("D")}, 3},
        {"count, own format and empty text", abc,
         [](TCheckedSelection &s) {
             // The %d is replaced by the number of checks, so two checks read "2人". EmptyValue is
             // set as well but does not show here, because something is checked.
             s.KensuValueFormat = QStringLiteral("%d人");
             s.EmptyValue = QStringLiteral("全員");
         },
         {0, 1}, QStringLiteral("2人"), QStringLiteral("A,B"), {QStringLiteral("A"), QStringLiteral("B")}, 2},
        {"items in checked order", abc, [](TCheckedSelection &s) { s.DispStyle = dsItems; }, {3, 0},
         QStringLiteral("D,A"), QStringLiteral("D,A"), {QStringLiteral("A"), QStringLiteral("D")}, 2},
        {"items sorted as listed", abc,
         [](TCheckedSelection &s) {
             s.DispStyle = dsItems;
             s.SortDisplay = true;
         },
         {3, 0, 2}, QStringLiteral("A,C,D"), QStringLiteral("D,A,C"),
         {QStringLiteral("A"), QStringLiteral("C"), QStringLiteral("D")}, 3},
        {"items, none", abc, [](TCheckedSelection &s) { s.DispStyle = dsItems; }, {}, QStringLiteral("未選択"),
         QString(), {}, 0},
        {"single quotes", abc, [](TCheckedSelection &s) { s.QuoteStyle = qsSingle; }, {0, 1},
         QStringLiteral("2件選択"), QStringLiteral("'A','B'"), {QStringLiteral("A"), QStringLiteral("B")}, 2},
        {"double quotes", abc, [](TCheckedSelection &s) { s.QuoteStyle = qsDouble; }, {1},
         QStringLiteral("B"), QStringLiteral("\"B\""), {QStringLiteral("B")}, 1},
        {"a quote inside an entry is doubled (single)", quoted, [](TCheckedSelection &s) { s.QuoteStyle = qsSingle; },
         {0, 1, 2}, QStringLiteral("3件選択"), QStringLiteral("'O''Neil','say \"hi\"','plain'"), quoted, 3},
        {"a quote inside an entry is doubled (double)", quoted, [](TCheckedSelection &s) { s.QuoteStyle = qsDouble; },
         {1, 0}, QStringLiteral("2件選択"), QStringLiteral("\"say \"\"hi\"\"\",\"O'Neil\""),
         {QStringLiteral("O'Neil"), QStringLiteral("say \"hi\"")}, 2},
        {"keys before the delimiter", coded, [](TCheckedSelection &s) { s.KeyUse = true; }, {2, 0},
         QStringLiteral("2件選択"), QStringLiteral("0030:開発部,001:総務部"),
         {QStringLiteral("001"), QStringLiteral("0030")}, 2},
        {"keys cut by length first", coded,
         [](TCheckedSelection &s) {
             // The length applies before the delimiter is looked for: "0030:開発部" is cut to "003",
             // which no longer holds a colon. The text keeps the whole entries in either case.
             s.KeyUse = true;
             s.KeyLength = 3;
         },
         {2, 1}, QStringLiteral("2件選択"), QStringLiteral("0030:開発部,002:営業部"),
         {QStringLiteral("002"), QStringLiteral("003")}, 2},
        {"keys off gives whole entries", coded, {}, {1}, QStringLiteral("002:営業部"), QStringLiteral("002:営業部"),
         {QStringLiteral("002:営業部")}, 1},
        {"single choice keeps the last", abc, [](TCheckedSelection &s) { s.MultiSelect = false; }, {0, 2},
         QStringLiteral("C"), QStringLiteral("C"), {QStringLiteral("C")}, 1},
    };
    for (const SelectionCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A new selection for each row, since both the settings and the checks would otherwise
        // carry over to the next one.
        TCheckedSelection s;
        // Rows without special settings hold an empty std::function, and calling that would throw
        // std::bad_function_call.
        if (c.setup)
            c.setup(s);
        s.SetItems(c.items);
        // SetChecked answers true when it changed something. In the single-choice row the second
        // call is a change too: it checks entry 2 and drops entry 0.
        for (int i : c.checks)
            EXPECT_TRUE(s.SetChecked(i, true));
        EXPECT_EQ(s.DisplayText(), c.display);
        EXPECT_EQ(s.GetText(), c.text);
        EXPECT_EQ(s.CheckedItems(), c.checkedItems);
        EXPECT_EQ(s.CheckedCount(), c.count);
    }
}

// Follows one selection through its states. The return value of SetChecked tells a change from a
// call without effect, so an index out of range and a repeated check both give false.
TEST(CheckedSelectionTest, ClearingCheckingAllAndSingleChoice)
{
    TCheckedSelection s;
    s.SetItems({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    EXPECT_FALSE(s.SetChecked(5, true)); // beyond the entries
    EXPECT_FALSE(s.GetChecked(5));
    EXPECT_TRUE(s.SetChecked(0, true));
    EXPECT_FALSE(s.SetChecked(0, true)); // already checked: nothing changes
    EXPECT_TRUE(s.SetChecked(1, true));
    EXPECT_TRUE(s.SetChecked(2, true));
    // Removing the middle, the first and the last element.
    EXPECT_TRUE(s.SetChecked(1, false));
    // With the checks made in the order 0, 1, 2, taking out 1 must join its neighbours without a
    // leftover comma. The next two removals cover the start of the order and the last remaining
    // element.
    EXPECT_EQ(s.ResultText(), QStringLiteral("A,C"));
    EXPECT_TRUE(s.SetChecked(0, false));
    EXPECT_EQ(s.ResultText(), QStringLiteral("C"));
    EXPECT_TRUE(s.SetChecked(2, false));
    EXPECT_EQ(s.ResultText(), QString());
    EXPECT_EQ(s.CheckedCount(), 0);

    EXPECT_TRUE(s.SetCheckedAll());
    // Checking all starts from an empty selection here, so the checked order equals the order of
    // the list.
    EXPECT_EQ(s.ResultText(), QStringLiteral("A,B,C"));
    EXPECT_EQ(s.CheckedCount(), 3);
    s.SetUnCheckedAll();
    EXPECT_EQ(s.CheckedCount(), 0);
    EXPECT_FALSE(s.IsChecked(1));

    // Single choice: checking all is refused; a toggle clears the others.
    s.MultiSelect = false;
    // A refusal must leave the selection as it was, which is why the count is read again
    // afterwards.
    EXPECT_FALSE(s.SetCheckedAll());
    EXPECT_EQ(s.CheckedCount(), 0);
    // Toggled takes the new state of an entry. The second call leaves B as the only check, and
    // clearing B afterwards is allowed, so single choice can also end with nothing checked.
    s.Toggled(0, true);
    s.Toggled(1, true);
    EXPECT_FALSE(s.IsChecked(0));
    EXPECT_TRUE(s.IsChecked(1));
    EXPECT_EQ(s.ResultText(), QStringLiteral("B"));
    EXPECT_EQ(s.CheckedCount(), 1);
    s.Toggled(1, false);
    EXPECT_EQ(s.CheckedCount(), 0);
    EXPECT_EQ(s.DisplayText(), QStringLiteral("未選択"));
}

// ----------------------------------------------------------------- widget

class CheckedComboBoxTest : public ::testing::Test {
protected:
    // The edits are created around the combo box because Qt's default tab order follows creation:
    // before, combo, after. The key tests depend on that order. The window must be active, or
    // QApplication would report no focus widget.
    void SetUp() override
    {
        ASSERT_TRUE(guiTestApp());
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        before = new QLineEdit(window.get());
        combo = new TxCheckedComboBox(window.get());
        after = new QLineEdit(window.get());
        layout->addWidget(before);
        layout->addWidget(combo);
        layout->addWidget(after);
        layout->addStretch();
        window->resize(240, 160);
        window->move(40, 40);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        combo->SetItems({QStringLiteral("001:山田"), QStringLiteral("002:佐藤"), QStringLiteral("003:鈴木")});
    }

    // In the combo box's own coordinates; callers map it to the window when they send events
    // there.
    QPoint arrowCentre() const { return combo->ArrowRect().center(); }
    // A click as the window system delivers it, so an open drop-down sees it.
    void systemClick(QWidget *w, QPoint pos)
    {
        // Sent to the native window and not to the widget, so that Qt routes it through an open
        // popup first. A click sent straight to the widget would bypass the popup, and the closing
        // behaviour would go untested.
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, w->mapTo(window.get(), pos));
    }

    std::unique_ptr<QWidget> window;
    QLineEdit *before = nullptr;
    TxCheckedComboBox *combo = nullptr;
    QLineEdit *after = nullptr;
};

// The path runs from an item's check state through the selection to the display, with both signals
// sent once per check. Later steps go the other way, from the combo box back into the list.
TEST_F(CheckedComboBoxTest, ChecksInTheListChangeTheDisplay)
{
    QSignalSpy changed(combo, &TxCheckedComboBox::changed);
    QSignalSpy clickCheck(combo, &TxCheckedComboBox::clickCheck);
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_F4);
    ASSERT_TRUE(combo->IsDroppedDown());
    // Used again after the drop-down has closed: closing hides the list and does not delete it.
    QListWidget *list = combo->DropDown()->List();
    ASSERT_EQ(list->count(), 3);
    list->item(2)->setCheckState(Qt::Checked);
    list->item(0)->setCheckState(Qt::Checked);
    EXPECT_EQ(combo->DisplayText(), QStringLiteral("2件選択"));
    EXPECT_EQ(combo->GetText(), QStringLiteral("003:鈴木,001:山田"));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(clickCheck.count(), 2);
    // Switching keys on changes how the existing checks are reported, without checking them again.
    // The result is in list order although entry 2 was checked first.
    combo->SetKeyUse(true);
    EXPECT_EQ(combo->CheckedItems(), (QStringList{QStringLiteral("001"), QStringLiteral("003")}));

    // The menu entry that checks all, then Escape closes the list.
    combo->DropDown()->SelectAllAction()->trigger();
    EXPECT_EQ(combo->CheckedCount(), 3);
    EXPECT_EQ(list->item(1)->checkState(), Qt::Checked);
    QSignalSpy closeUp(combo, &TxCheckedComboBox::closeUp);
    // The key goes to the list, not to the combo box, because the open drop-down handles the
    // keyboard.
    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_FALSE(combo->IsDroppedDown());
    EXPECT_EQ(closeUp.count(), 1);
    EXPECT_EQ(QApplication::focusWidget(), combo);

    // New entries reset the checks and the count.
    combo->SetItems({QStringLiteral("x"), QStringLiteral("y")});
    EXPECT_EQ(combo->CheckedCount(), 0);
    EXPECT_EQ(combo->DisplayText(), QStringLiteral("未選択"));
    // The list is refilled although it is closed, so the next opening shows the new entries
    // without old check marks.
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->checkState(), Qt::Unchecked);
}

// Single choice has to hold for each way to check an entry: by code, by checking all and by hand
// in the list.
TEST_F(CheckedComboBoxTest, SingleChoiceDisablesCheckAll)
{
    combo->SetMultiSelect(false);
    combo->SetChecked(0, true);
    combo->SetChecked(1, true);
    EXPECT_FALSE(combo->IsChecked(0));
    EXPECT_EQ(combo->CheckedCount(), 1);
    // Has no effect in single choice: the count stays at 1 and does not drop to 0, so entry 1
    // remains checked for the list test below.
    combo->SetCheckedAll();
    EXPECT_EQ(combo->CheckedCount(), 1);
    combo->DropDownClick();
    ASSERT_TRUE(combo->IsDroppedDown());
    EXPECT_FALSE(combo->DropDown()->SelectAllAction()->isEnabled());
    // Checking in the list clears the other entry there too.
    combo->DropDown()->List()->item(2)->setCheckState(Qt::Checked);
    EXPECT_EQ(combo->DropDown()->List()->item(1)->checkState(), Qt::Unchecked);
    EXPECT_EQ(combo->GetText(), QStringLiteral("003:鈴木"));
    combo->DropDown()->hide();
}

// Press and release are sent separately, because the list closes on the press and the same click
// could then open it again through the arrow.
TEST_F(CheckedComboBoxTest, AnArrowClickOnTheOpenListClosesItForGood)
{
    QSignalSpy buttonClick(combo, &TxCheckedComboBox::buttonClick);
    systemClick(combo, arrowCentre());
    ASSERT_TRUE(combo->IsDroppedDown());
    EXPECT_EQ(buttonClick.count(), 1);
    // Worked out once, so the press and its release hit the same point of the window.
    const QPoint arrowInWindow = combo->mapTo(window.get(), arrowCentre());
    QTest::mousePress(window->windowHandle(), Qt::LeftButton, {}, arrowInWindow);
    EXPECT_FALSE(combo->IsDroppedDown());
    // Some platforms pass the press that closed a popup on to the widget
    // under it: the arrow must not open the list again for that press.
    QTest::mousePress(combo, Qt::LeftButton, {}, arrowCentre());
    EXPECT_FALSE(combo->IsDroppedDown());
    QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, {}, arrowInWindow);
    // Lets queued events run, so a reopening that was merely postponed would show up in the next
    // check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(combo->IsDroppedDown());
    // The next click opens it again.
    systemClick(combo, arrowCentre());
    EXPECT_TRUE(combo->IsDroppedDown());
    // A click elsewhere (above: the list covers what lies below) closes it;
    // whether that click reaches the control under it is the platform's
    // choice.
    systemClick(before, before->rect().center());
    EXPECT_FALSE(combo->IsDroppedDown());
    QCoreApplication::processEvents();
    systemClick(combo, arrowCentre());
    EXPECT_TRUE(combo->IsDroppedDown());
    combo->DropDown()->hide();
}

// Line counts outside the accepted range leave the old value in place: after 0 and 21 the count is
// still 15. The position is then compared on both sides of the control.
TEST_F(CheckedComboBoxTest, DropDownSizeAndPlace)
{
    // 0 and 21 are ignored.
    combo->SetDropDownLines(0);
    EXPECT_EQ(combo->DropDownLines(), 15);
    combo->SetDropDownLines(21);
    EXPECT_EQ(combo->DropDownLines(), 15);
    combo->SetDropDownLines(2);
    EXPECT_EQ(combo->DropDownLines(), 2);
    // Wider than the 240 pixel window, which shows that the drop-down is not limited by the window
    // or the control.
    combo->SetDropDownWidth(300);

    combo->DropDownClick();
    ASSERT_TRUE(combo->IsDroppedDown());
    const QRect below = combo->DropDown()->geometry();
    const QPoint origin = combo->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(below.topLeft(), origin + QPoint(0, combo->height()));
    EXPECT_EQ(below.width(), 300);
    const int itemHeight = qMax(combo->DropDown()->List()->sizeHintForRow(0), combo->fontMetrics().height());
    // Two lines plus 4 pixels and the frame at top and bottom: with items 16 high and a frame of 1
    // this is 32 + 4 + 2 = 38.
    EXPECT_EQ(below.height(), itemHeight * 2 + 4 + 2 * combo->DropDown()->List()->frameWidth());
    combo->DropDown()->hide();

    // Near the bottom of the screen it opens above the control.
    const QRect screen = combo->screen()->geometry();
    // Leaves about 100 pixels from the window's top to the screen's end, too little for the list
    // below the combo box.
    window->move(40, screen.bottom() - 100);
    combo->DropDownClick();
    ASSERT_TRUE(combo->IsDroppedDown());
    const QRect above = combo->DropDown()->geometry();
    // QRect::bottom() is top + height - 1, so the added 1 gives the first row below the list,
    // which must be the control's top row.
    EXPECT_EQ(above.bottom() + 1, combo->mapToGlobal(QPoint(0, 0)).y());
    combo->DropDown()->hide();
}

// Return acts like Tab on the closed control. With the list open, Tab and Shift+Tab must both
// close it and move on from the combo box, not from the list, so one key reaches the neighbouring
// edit.
TEST_F(CheckedComboBoxTest, KeysMoveTheFocusOn)
{
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), after);

    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_F4);
    ASSERT_TRUE(combo->IsDroppedDown());
    QTest::keyClick(combo->DropDown()->List(), Qt::Key_Tab);
    EXPECT_FALSE(combo->IsDroppedDown());
    EXPECT_EQ(QApplication::focusWidget(), after);

    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_F4);
    QTest::keyClick(combo->DropDown()->List(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_FALSE(combo->IsDroppedDown());
    EXPECT_EQ(QApplication::focusWidget(), before);

    // No entries: F4 opens nothing.
    combo->Clear();
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_F4);
    EXPECT_FALSE(combo->IsDroppedDown());
}

} // namespace
