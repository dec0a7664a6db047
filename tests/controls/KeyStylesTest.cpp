// The shared key styles: which key moves where, and the filter on a real window.
#include "controls/KeyStyles.h"

#include "GuiTestApp.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// A host without a widget: the tests set its styles and its permission directly. The move does
// nothing because KeyStyleMoveFor just returns a decision.
struct Host : IKeyStyleHost {
    TKeyStyles styles = DefaultKeyStyles;
    bool allowed = true;
    TKeyStyles keyStyles() const override { return styles; }
    bool keyStyleMayMove(TKeyStyle) const override { return allowed; }
    void keyStyleMove(bool) override {}
};

TEST(KeyStylesTest, KeyToMove)
{
    const TKeyStyles all = ksEnter | ksLeft | ksUp | ksRight | ksDown;
    // One key press against one host state. Shift, Ctrl or Alt takes an arrow out of the styles,
    // while the keypad modifier does not; Enter moves even with Shift. A refusing host or an empty
    // style set gives None whatever the key.
    struct Case {
        const char *what;
        TKeyStyles styles;
        bool allowed;
        int key;
        Qt::KeyboardModifiers mods;
        TKeyMove expected;
    } cases[] = {
        {"Enter", DefaultKeyStyles, true, Qt::Key_Return, Qt::NoModifier, TKeyMove::Next},
        {"keypad Enter", DefaultKeyStyles, true, Qt::Key_Enter, Qt::KeypadModifier, TKeyMove::Next},
        {"Shift+Enter still moves", DefaultKeyStyles, true, Qt::Key_Return, Qt::ShiftModifier, TKeyMove::Next},
        {"Up", DefaultKeyStyles, true, Qt::Key_Up, Qt::NoModifier, TKeyMove::Previous},
        {"Down not in the default", DefaultKeyStyles, true, Qt::Key_Down, Qt::NoModifier, TKeyMove::None},
        {"Left", all, true, Qt::Key_Left, Qt::NoModifier, TKeyMove::Previous},
        {"Right", all, true, Qt::Key_Right, Qt::NoModifier, TKeyMove::Next},
        {"Down", all, true, Qt::Key_Down, Qt::NoModifier, TKeyMove::Next},
        {"keypad arrow", all, true, Qt::Key_Down, Qt::KeypadModifier, TKeyMove::Next},
        {"Shift+Up", all, true, Qt::Key_Up, Qt::ShiftModifier, TKeyMove::None},
        {"Ctrl+Right", all, true, Qt::Key_Right, Qt::ControlModifier, TKeyMove::None},
        {"Alt+Down", all, true, Qt::Key_Down, Qt::AltModifier, TKeyMove::None},
        {"Tab is no style", all, true, Qt::Key_Tab, Qt::NoModifier, TKeyMove::None},
        {"control state refuses", all, false, Qt::Key_Return, Qt::NoModifier, TKeyMove::None},
        {"no styles", TKeyStyles(), true, Qt::Key_Return, Qt::NoModifier, TKeyMove::None},
    };
    for (const Case &c : cases) {
        Host h;
        h.styles = c.styles;
        h.allowed = c.allowed;
        EXPECT_EQ(KeyStyleMoveFor(h, c.key, c.mods), c.expected) << c.what;
    }
}

// A plain line edit with the filter: the key moves the window's focus and
// never reaches the edit.
class HostEdit : public QLineEdit, public IKeyStyleHost {
public:
    using QLineEdit::QLineEdit;
    TKeyStyles styles = DefaultKeyStyles;
    TKeyStyles keyStyles() const override { return styles; }
    // focusNextPrevChild is protected in QWidget, so the call has to come from inside the widget
    // class. It walks the window's tab chain, forwards for true.
    void keyStyleMove(bool next) override { focusNextPrevChild(next); }
};

TEST(KeyStylesTest, FilterMovesTheWindowFocusAndConsumesTheKey)
{
    ASSERT_NE(guiTestApp(), nullptr);
    QWidget window;
    // Adding a widget to this layout makes the window its parent, which deletes it later. The
    // order of the addWidget calls is also the tab order: first, host, last.
    auto *layout = new QVBoxLayout(&window);
    auto *first = new QLineEdit;
    auto *host = new HostEdit;
    auto *last = new QLineEdit;
    layout->addWidget(first);
    layout->addWidget(host);
    layout->addWidget(last);
    TKeyStyleFilter::attach(host);
    window.show();
    // hasFocus() is true just for a widget in the active window, so the window is activated before
    // the focus checks.
    QApplication::setActiveWindow(&window);

    host->setFocus();
    QTest::keyClick(host, Qt::Key_Return);
    EXPECT_TRUE(last->hasFocus());

    host->setFocus();
    host->setText(QStringLiteral("ab"));
    // Between a and b the cursor can move either way, so an unchanged position after Up shows that
    // the edit did not act on the key.
    host->setCursorPosition(1);
    QTest::keyClick(host, Qt::Key_Up);
    EXPECT_TRUE(first->hasFocus());
    EXPECT_EQ(host->cursorPosition(), 1);

    // Not a style: the edit gets the key.
    host->setFocus();
    host->setCursorPosition(1);
    QTest::keyClick(host, Qt::Key_Down);
    EXPECT_TRUE(host->hasFocus());
    // Left is not among the default styles either, so the edit handles it as text editing and the
    // cursor goes from 1 to 0.
    QTest::keyClick(host, Qt::Key_Left);
    EXPECT_TRUE(host->hasFocus());
    EXPECT_EQ(host->cursorPosition(), 0);
}

} // namespace
