// Key styles over the five own controls, the combo box's code search, the
// check box in a dialog and the mask edit.
#include "controls/xControls.h"
#include "controls/xEdit.h"

#include "GuiTestApp.h"

#include <QAbstractItemView>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Where the focus ended up after the key, seen from the control under test. Window::where() works
// it out and the table test compares it with the expected value.
enum class Focus {
    Forward,  // the control after it
    Back,     // the control before it
    Kept,     // still on the control
    Group,    // the next radio button of its group
};

// Gives the result as text, so that a failed EXPECT_STREQ prints "forward" against "kept" instead
// of two numbers. The "?" is there for a value outside the enumerators.
const char *name(Focus f)
{
    switch (f) {
    case Focus::Forward: return "forward";
    case Focus::Back: return "back";
    case Focus::Kept: return "kept";
    case Focus::Group: return "group";
    }
    return "?";
}

// first | control | (second radio of the group) | last
struct Window {
    // A value member, so it dies with the Window. The layout makes the other widgets its children
    // and it deletes them, which is why the pointers below need no cleanup.
    QWidget top;
    QLineEdit *first = new QLineEdit;
    QWidget *control = nullptr;
    // Stays null unless the control is a radio button. where() tests it first, as a missing focus
    // widget (null) would otherwise compare equal to it and read as Group.
    QRadioButton *groupMate = nullptr;
    QLineEdit *last = new QLineEdit;

    // Takes over the control: adding it to the layout gives it to top, so the caller must not
    // delete it or use it twice.
    explicit Window(QWidget *c) : control(c)
    {
        auto *layout = new QVBoxLayout(&top);
        layout->addWidget(first);
        layout->addWidget(control);
        // Radio buttons under one parent are exclusive by default, so a second one in the same
        // window is enough to form a group. It comes between the control and last, which lets
        // leaving the group be told apart from moving inside it.
        if (qobject_cast<QRadioButton *>(control)) {
            groupMate = new QRadioButton(QStringLiteral("二"));
            layout->addWidget(groupMate);
        }
        layout->addWidget(last);
        // Show, activate, then focus: the focus reaches a widget only in the active window, so
        // setFocus must come last. The Tab reason matters too, since a QLineEdit entered by Tab
        // selects its whole text.
        top.show();
        QApplication::setActiveWindow(&top);
        control->setFocus(Qt::TabFocusReason);
    }

    // Reads the focus of the application rather than asking the control, so a child of the
    // control, such as an inner line edit, counts as the control itself.
    Focus where() const
    {
        QWidget *f = QApplication::focusWidget();
        if (f == last)
            return Focus::Forward;
        if (f == first)
            return Focus::Back;
        if (groupMate && f == groupMate)
            return Focus::Group;
        if (f == control || (f && control->isAncestorOf(f)))
            return Focus::Kept;
        // No focus at all or some other widget also reads as Kept. Kept therefore says that no
        // neighbour got the focus.
        return Focus::Kept;
    }
};

const TKeyStyles All = ksEnter | ksLeft | ksUp | ksRight | ksDown;

TEST(KeyStyleTableTest, FiveControls)
{
    // Widgets cannot be created without an application object, so the test has to stop here if
    // there is none.
    ASSERT_NE(guiTestApp(), nullptr);
    using Make = std::function<QWidget *(TKeyStyles)>;
    // Factories instead of finished controls: each row gets a new one with its own styles. The
    // text "abcde" gives the caret a start, a middle and an end to stand at.
    const Make edit = [](TKeyStyles s) {
        auto *e = new TxEdit;
        e->setKeyStyles(s);
        e->setText(QStringLiteral("abcde"));
        return e;
    };
    // The middle row is current, so Up on the open list has a row to go to, from 1 to 0.
    const Make combo = [](TKeyStyles s) {
        auto *c = new TxComboBox;
        c->setKeyStyles(s);
        c->addItems({QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")});
        c->setCurrentIndex(1);
        return c;
    };
    const Make check = [](TKeyStyles s) {
        auto *c = new TxCheckBox(QStringLiteral("確認"));
        c->setKeyStyles(s);
        return c;
    };
    // The button is checked first, so a Down that stays in the group has to go from this one to
    // groupMate.
    const Make radio = [](TKeyStyles s) {
        auto *r = new TxRadioButton(QStringLiteral("一"));
        r->setKeyStyles(s);
        r->setChecked(true);
        return r;
    };
    const Make mask = [](TKeyStyles s) {
        auto *m = new TxMaskEdit;
        m->setKeyStyles(s);
        m->setEditMask(QStringLiteral("0000;1; "));
        return m;
    };
    using State = std::function<void(QWidget *)>;
    // Leaves the control as the Tab entry made it. For an edit that means everything selected,
    // which the rows "with all selected" and "right after entering" depend on.
    const State none = [](QWidget *) {};
    // Setting the caret also drops the selection from the Tab entry. The casts in these states are
    // unchecked, so a row may pair them only with a control of that type.
    const State caretAt2 = [](QWidget *w) { static_cast<QLineEdit *>(w)->setCursorPosition(2); };
    const State caretAt0 = [](QWidget *w) { static_cast<QLineEdit *>(w)->setCursorPosition(0); };
    // Leaves the caret at the end, behind "xyz", with nothing selected. Right then stays in the
    // edit although there is no character left to pass, unlike Right on the fully selected or the
    // empty text.
    const State typed = [](QWidget *w) {
        auto *e = static_cast<QLineEdit *>(w);
        e->clear();
        QTest::keyClicks(e, QStringLiteral("xyz"));
    };
    const State emptied = [](QWidget *w) { static_cast<QLineEdit *>(w)->clear(); };
    const State listOpen = [](QWidget *w) { static_cast<QComboBox *>(w)->showPopup(); };

    // One row builds the control with its styles, applies the state, sends the key and names the
    // expected focus. Left shows the idea: at caret 2 it has text to walk through and is kept, at
    // caret 0 it goes back. The rows with Shift, Ctrl or Alt expect Kept even where the plain key
    // would move.
    struct Case {
        const char *what;
        Make make;
        TKeyStyles styles;
        State state;
        int key;
        Qt::KeyboardModifiers mods;
        Focus expected;
        bool toList = false; // the key goes to the open list
    } cases[] = {
        {"edit Enter", edit, DefaultKeyStyles, none, Qt::Key_Return, Qt::NoModifier, Focus::Forward},
        {"edit Up", edit, DefaultKeyStyles, caretAt2, Qt::Key_Up, Qt::NoModifier, Focus::Back},
        {"edit Down without ksDown", edit, DefaultKeyStyles, none, Qt::Key_Down, Qt::NoModifier, Focus::Kept},
        {"edit Left at caret 2", edit, All, caretAt2, Qt::Key_Left, Qt::NoModifier, Focus::Kept},
        {"edit Left at caret 0", edit, All, caretAt0, Qt::Key_Left, Qt::NoModifier, Focus::Back},
        {"edit Left with all selected", edit, All, none, Qt::Key_Left, Qt::NoModifier, Focus::Back},
        {"edit Right after typing", edit, All, typed, Qt::Key_Right, Qt::NoModifier, Focus::Kept},
        {"edit Right right after entering", edit, All, none, Qt::Key_Right, Qt::NoModifier, Focus::Forward},
        {"edit Right on an empty text", edit, All, emptied, Qt::Key_Right, Qt::NoModifier, Focus::Forward},
        {"edit Shift+Up", edit, All, none, Qt::Key_Up, Qt::ShiftModifier, Focus::Kept},
        {"edit Ctrl+Left at caret 0", edit, All, caretAt0, Qt::Key_Left, Qt::ControlModifier, Focus::Kept},
        {"edit Alt+Down", edit, All, none, Qt::Key_Down, Qt::AltModifier, Focus::Kept},
        {"combo Enter", combo, DefaultKeyStyles, none, Qt::Key_Return, Qt::NoModifier, Focus::Forward},
        {"combo Up", combo, DefaultKeyStyles, none, Qt::Key_Up, Qt::NoModifier, Focus::Back},
        {"combo Up on the open list", combo, DefaultKeyStyles, listOpen, Qt::Key_Up, Qt::NoModifier, Focus::Kept, true},
        {"combo Enter on the open list", combo, DefaultKeyStyles, listOpen, Qt::Key_Return, Qt::NoModifier, Focus::Kept,
         true},
        {"combo Ctrl+Up", combo, All, none, Qt::Key_Up, Qt::ControlModifier, Focus::Kept},
        {"check Enter", check, DefaultKeyStyles, none, Qt::Key_Return, Qt::NoModifier, Focus::Forward},
        {"check Up", check, DefaultKeyStyles, none, Qt::Key_Up, Qt::NoModifier, Focus::Back},
        {"radio Down with ksDown leaves the group", radio, DefaultKeyStyles | ksDown, none, Qt::Key_Down,
         Qt::NoModifier, Focus::Forward},
        {"radio Down without ksDown stays in the group", radio, DefaultKeyStyles, none, Qt::Key_Down, Qt::NoModifier,
         Focus::Group},
        {"radio Enter", radio, DefaultKeyStyles, none, Qt::Key_Return, Qt::NoModifier, Focus::Forward},
        {"mask Enter", mask, DefaultKeyStyles, none, Qt::Key_Return, Qt::NoModifier, Focus::Forward},
        {"mask Up", mask, DefaultKeyStyles, none, Qt::Key_Up, Qt::NoModifier, Focus::Back},
        {"mask Shift+Up", mask, DefaultKeyStyles, none, Qt::Key_Up, Qt::ShiftModifier, Focus::Kept},
    };
    for (const Case &c : cases) {
        // A new window for each row, so that focus, text and selection from one row cannot
        // influence the next.
        Window w(c.make(c.styles));
        c.state(w.control);
        QWidget *target = w.control;
        if (c.toList) {
            auto *cb = static_cast<QComboBox *>(w.control);
            // A key sent to a hidden list would prove nothing about the open one, so the row ends
            // the test if the popup did not open.
            ASSERT_TRUE(cb->view()->isVisible()) << c.what;
            target = cb->view();
        }
        QTest::keyClick(target, Qt::Key(c.key), c.mods);
        EXPECT_STREQ(name(w.where()), name(c.expected)) << c.what;
        if (c.toList) {
            auto *cb = static_cast<QComboBox *>(w.control);
            // The list itself took the key: Up moved its current row, Enter chose and closed it.
            if (c.key == Qt::Key_Up)
                EXPECT_EQ(cb->view()->currentIndex().row(), 0) << c.what;
            else
                EXPECT_FALSE(cb->view()->isVisible()) << c.what;
            // The Up row leaves the list open, so it is closed before the Window goes out of
            // scope.
            cb->hidePopup();
        }
    }
}

// A Return that the check box does not use up would travel to the dialog, and QDialog then presses
// its default button. The test makes that visible by connecting such a button to accept().
TEST(KeyStyleTableTest, CheckBoxInADialog)
{
    ASSERT_NE(guiTestApp(), nullptr);
    QDialog dialog;
    auto *layout = new QVBoxLayout(&dialog);
    auto *box = new TxCheckBox(QStringLiteral("同意する"));
    auto *next = new QLineEdit;
    auto *ok = new QPushButton(QStringLiteral("OK"));
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    layout->addWidget(box);
    layout->addWidget(next);
    layout->addWidget(ok);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    box->setFocus(Qt::TabFocusReason);
    // accept() ends in the finished signal, so a count of 0 below shows that Return did not get
    // through to the OK button.
    QSignalSpy finished(&dialog, &QDialog::finished);

    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_TRUE(box->isChecked()) << "Space still toggles";
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_TRUE(next->hasFocus()) << "Enter moves on";
    EXPECT_EQ(finished.count(), 0) << "instead of pressing the default button";
    // Still checked, so Return moved the focus without toggling the box a second time.
    EXPECT_TRUE(box->isChecked());
}

// An editable combo box with the codes 001 to 010 and a second edit to leave to. The tests type a
// code and look at the found item before and after the focus goes.
class ComboSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(guiTestApp(), nullptr);
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        combo = new TxComboBox;
        combo->setEditable(true);
        combo->setKeyLen(3);
        // The number is padded to three digits, as long as the key length set above. i = 7 gives
        // "007:品目7" at index 6, so an index is the code minus one.
        for (int i = 1; i <= 10; ++i)
            combo->addItem(QStringLiteral("%1:品目%2").arg(i, 3, 10, QLatin1Char('0')).arg(i));
        other = new QLineEdit;
        layout->addWidget(combo);
        layout->addWidget(other);
        window->show();
        QApplication::setActiveWindow(window.get());
    }

    // Starts a search from a chosen item. The focus goes to the other edit first, because leaving
    // applies a code typed earlier and would replace the index if it happened after setItemIndex.
    // Selecting everything makes the typed text replace the item's text instead of joining it.
    void enterAndType(int selected, const QString &typed)
    {
        other->setFocus(Qt::TabFocusReason);
        combo->setItemIndex(selected);
        combo->setFocus(Qt::TabFocusReason);
        combo->lineEdit()->selectAll();
        QTest::keyClicks(combo->lineEdit(), typed);
    }

    // Owns the combo box and the edit through its layout. Both pointers are valid from SetUp until
    // the fixture is destroyed.
    std::unique_ptr<QWidget> window;
    TxComboBox *combo = nullptr;
    QLineEdit *other = nullptr;
};

// The search runs with each typed key, the selection does not: foundItem() is already 1 while the
// text is still "002", and losing the focus turns it into the current index and the full item
// text.
TEST_F(ComboSearchTest, TypedCodeIsAppliedOnLeaving)
{
    enterAndType(0, QStringLiteral("002"));
    EXPECT_EQ(combo->foundItem(), 1);
    EXPECT_EQ(combo->currentText(), QStringLiteral("002")) << "the selection waits for leaving";
    other->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_EQ(combo->currentText(), QStringLiteral("002:品目2"));
}

TEST_F(ComboSearchTest, PartialCodeSearchesFromTheSelectedItemAndWraps)
{
    // The search looks at the selected item first, goes down and wraps at the end. From index 2,
    // "01" passes "003" to "009" and stops at "010", index 9. "1" finds nothing although "001"
    // contains it, because the code has to begin with the typed text.
    struct Case {
        int selected;
        QString typed;
        int found;
    } cases[] = {
        {4, QStringLiteral("00"), 4},  // "005" itself begins with "00"
        {9, QStringLiteral("00"), 0},  // from "010" round to "001"
        {2, QStringLiteral("01"), 9},
        {0, QStringLiteral("1"), -1},
    };
    for (const Case &c : cases) {
        enterAndType(c.selected, c.typed);
        EXPECT_EQ(combo->foundItem(), c.found) << c.typed.toStdString() << " from " << c.selected;
        if (c.found < 0) {
            // Without a match the index is already -1 while the focus is still in the combo box.
            EXPECT_EQ(combo->currentIndex(), -1);
            EXPECT_EQ(combo->currentText(), c.typed) << "the text becomes the code";
        }
    }
    // The code ends at the separator or after three characters, whichever comes first, and is
    // trimmed after the cut. " 1 2345" is cut to " 1 " and gives "1"; trimming first would have
    // left "1 2".
    EXPECT_EQ(ComboSearchCode(QStringLiteral("12:abc"), 3, QStringLiteral(":")), QStringLiteral("12"));
    EXPECT_EQ(ComboSearchCode(QStringLiteral(" 1 2345"), 3, QStringLiteral(":")), QStringLiteral("1"));
    EXPECT_EQ(ComboSearchCode(QStringLiteral("1234:x"), 3, QStringLiteral(":")), QStringLiteral("123"));
}

TEST_F(ComboSearchTest, DeletePicksTheFirstItem)
{
    enterAndType(5, QStringLiteral("0"));
    // Delete picks the first item when the caret stands at 0. Moving the caret there also removes
    // any selection, so nothing is left for an ordinary delete to remove.
    combo->lineEdit()->setCursorPosition(0);
    QTest::keyClick(combo, Qt::Key_Delete);
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(combo->currentText(), QStringLiteral("001:品目1"));
    EXPECT_EQ(combo->foundItem(), 0);

    // Delete inside the text deletes as usual.
    combo->lineEdit()->setCursorPosition(1);
    // With the caret at 1 the second "0" goes and "001:品目1" becomes "01:品目1".
    QTest::keyClick(combo, Qt::Key_Delete);
    EXPECT_EQ(combo->currentText(), QStringLiteral("01:品目1"));
}

TEST(MaskEditTest, TypedInto)
{
    ASSERT_NE(guiTestApp(), nullptr);
    TxMaskEdit edit;
    edit.setEditMask(QStringLiteral("0000/99/99;1; "));
    edit.show();
    edit.setFocus();
    // Typing into a mask fills the places from the caret on, so the caret has to start at the
    // first one.
    edit.home(false);
    // The "a" fits no digit place and is dropped, and the slashes are passed over: nine keys give
    // eight digits.
    QTest::keyClicks(&edit, QStringLiteral("2024a0131"));
    EXPECT_EQ(edit.text(), QStringLiteral("2024/01/31"));
    EXPECT_EQ(edit.EditText(), QStringLiteral("2024/01/31"));
    EXPECT_TRUE(edit.hasAcceptableInput());
    edit.setEditMask(QStringLiteral("000-0000;0;_"));
    edit.home(false);
    QTest::keyClicks(&edit, QStringLiteral("1234567"));
    // The middle field of this mask is 0 and EditText() comes back without the dash; with 1 above
    // it kept the slashes.
    EXPECT_EQ(edit.EditText(), QStringLiteral("1234567"));
}

} // namespace
