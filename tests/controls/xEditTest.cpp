// The edit: width limit, paste guard, kana reading, amounts and integers.
#include "controls/xEdit.h"

#include "GuiTestApp.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Three edits in a column, the middle one under test and already focused. The outer two give it
// somewhere to be entered from and left to.
class TxEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(guiTestApp(), nullptr);
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        before = new TxEdit;
        edit = new TxEdit;
        after = new TxEdit;
        layout->addWidget(before);
        layout->addWidget(edit);
        layout->addWidget(after);
        window->show();
        QApplication::setActiveWindow(window.get());
        edit->setFocus(Qt::TabFocusReason);
    }

    // Plays one step of an input method. An empty commit text means the composition is still going
    // on; a filled one puts that text into the edit. sendEvent returns after the event is handled,
    // so the result can be checked at once.
    void commit(const QString &preedit, const QString &text)
    {
        QInputMethodEvent e(preedit, {});
        e.setCommitString(text);
        QCoreApplication::sendEvent(edit, &e);
    }

    // Owns the three edits through its layout.
    std::unique_ptr<QWidget> window;
    TxEdit *before = nullptr;
    TxEdit *edit = nullptr;
    TxEdit *after = nullptr;
};

TEST_F(TxEditTest, WidthLimit)
{
    const QString nine = QStringLiteral("ｱｲｳｴｵ漢字"); // 5 + 4 columns
    // One column is left: a kanji would make 11 and is refused whole, "A" makes 10 and fits, "B"
    // finds no room.
    edit->setMaxLengthB(10);
    edit->setText(nine);
    edit->end(false);
    typeText(edit, QStringLiteral("字"));
    EXPECT_EQ(edit->text(), nine) << "a kanji needs two columns";
    QTest::keyClicks(edit, QStringLiteral("A"));
    EXPECT_EQ(edit->text(), nine + QStringLiteral("A"));
    QTest::keyClicks(edit, QStringLiteral("B"));
    EXPECT_EQ(edit->text(), nine + QStringLiteral("A"));

    // Typing over a selection: the selection's columns are free again.
    edit->setSelection(5, 2); // 漢字
    // The two selected kanji free 4 of the 10 columns and the new one takes 2, which leaves 8 in
    // use.
    typeText(edit, QStringLiteral("山"));
    EXPECT_EQ(edit->text(), QStringLiteral("ｱｲｳｴｵ山A"));

    // The input method's committed text counts character by character.
    edit->end(false);
    // Two columns are free and 川 takes both, so none of the characters behind it fits.
    commit(QString(), QStringLiteral("川aいb"));
    EXPECT_EQ(edit->text(), QStringLiteral("ｱｲｳｴｵ山A川")) << "10 columns: the rest is dropped";

    // A paste stops where the limit is reached.
    edit->setText(QStringLiteral("ｱｲｳ"));
    edit->end(false);
    // ｱｲｳ uses 3 columns, the three kanji bring it to 9 and "a" to 10. The "b" and the second line
    // are cut off.
    QGuiApplication::clipboard()->setText(QStringLiteral("東京都ab\r\n二行目"));
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), QStringLiteral("ｱｲｳ東京都a"));

    // Without a limit the character limit applies again.
    edit->setMaxLength(4);
    // 32767 is QLineEdit's own default. The 4 is remembered meanwhile and takes effect once the
    // width limit is set to 0.
    EXPECT_EQ(edit->maxLength(), 32767) << "the width limit rules";
    edit->setMaxLengthB(0);
    EXPECT_EQ(edit->maxLength(), 4);
}

TEST_F(TxEditTest, PasteGuardWithAndWithoutTheInputMethod)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("123"));
    // The guard needs both conditions: KillPaste on and the input method disabled. Any one of them
    // alone lets the paste through.
    struct Case {
        TImeMode ime;
        bool killPaste;
        bool refused;
    } cases[] = {
        {imDisable, true, true},
        {imDisable, false, false},
        {imHira, true, false},
        {imDontCare, true, false},
    };
    for (const Case &c : cases) {
        edit->setImeMode(c.ime);
        edit->setKillPaste(c.killPaste);
        // The mode also decides whether Qt offers the widget to the input method at all.
        EXPECT_EQ(edit->testAttribute(Qt::WA_InputMethodEnabled), c.ime != imDisable);
        const QString expected = c.refused ? QString() : QStringLiteral("123");
        edit->clear();
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(edit->text(), expected) << "Ctrl+V ime " << c.ime;
        edit->clear();
        QTest::keyClick(edit, Qt::Key_Insert, Qt::ShiftModifier);
        EXPECT_EQ(edit->text(), expected) << "Shift+Insert ime " << c.ime;

        // The context menu does not even open under the guard.
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(5, 5), edit->mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(edit, &menuEvent);
        // The standard menu is created as a child of the edit, so finding one means that it
        // opened.
        QMenu *menu = edit->findChild<QMenu *>();
        EXPECT_EQ(menu != nullptr, !c.refused) << "menu ime " << c.ime;
        // Deleted by hand, or the next row would find this menu again.
        delete menu;
    }
}

TEST_F(TxEditTest, KanaReadingOfTheInputMethod)
{
    edit->setKanaSw(true);
    // Going out and in again starts the reading from empty, now with KanaSw on.
    before->setFocus(Qt::TabFocusReason);
    edit->setFocus(Qt::TabFocusReason);
    // The reading comes from the kana composition, not from the kanji it is converted to. It is
    // kept in half-width kana, where だ needs a letter and a mark, so three characters become four.
    commit(QStringLiteral("やまだ"), QString());
    commit(QStringLiteral("山田"), QString());
    commit(QString(), QStringLiteral("山田"));
    EXPECT_EQ(edit->text(), QStringLiteral("山田"));
    EXPECT_EQ(edit->kana(), QStringLiteral("ﾔﾏﾀﾞ"));

    // Leaving keeps the reading; entering again empties it.
    after->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(edit->kana(), QStringLiteral("ﾔﾏﾀﾞ"));
    edit->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(edit->kana().isEmpty());

    // Without KanaSw nothing is captured; an empty value set is ignored.
    edit->setKana(QStringLiteral("たなか"));
    edit->setKana(QString());
    EXPECT_EQ(edit->kana(), QStringLiteral("ﾀﾅｶ"));
    edit->setKanaSw(false);
    QTest::keyClicks(edit, QStringLiteral("x"));
    EXPECT_EQ(edit->kana(), QStringLiteral("ﾀﾅｶ"));
}

// Setting 0 empties the text: an edit showing 12 must not keep 12 after the
// program set 0 (the amount on screen and in the program would differ).
TEST_F(TxEditTest, AmountsAndIntegersRoundTrip)
{
    // Curr() counts in ten-thousandths: "-3.5" is -35000. Long() gives 0 for a fraction rather
    // than cutting it to -3. Text that is no number gives 0 in both, and spaces around a number do
    // no harm.
    struct Case {
        QString text;
        qint64 curRaw; // ten-thousandths
        int integer;
    } cases[] = {
        {QStringLiteral("12"), 120000, 12},
        {QStringLiteral("-3.5"), -35000, 0},
        {QStringLiteral("1a2"), 0, 0},
        {QString(), 0, 0},
        {QStringLiteral(" 7 "), 70000, 7},
    };
    for (const Case &c : cases) {
        edit->setText(c.text);
        EXPECT_EQ(edit->Curr().raw(), c.curRaw) << c.text.toStdString();
        EXPECT_EQ(edit->Long(), c.integer) << c.text.toStdString();
    }

    edit->setCurr(Currency::fromRaw(123456));
    EXPECT_EQ(edit->text(), QStringLiteral("12.3456"));
    EXPECT_EQ(edit->Curr(), Currency::fromRaw(123456));
    // The text is filled first, so that the empty text afterwards can come only from setting the
    // zero amount.
    edit->setText(QStringLiteral("12"));
    edit->setCurr(Currency());
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_TRUE(edit->Curr().isZero());

    edit->setLong(-42);
    EXPECT_EQ(edit->text(), QStringLiteral("-42"));
    EXPECT_EQ(edit->Long(), -42);
    edit->setText(QStringLiteral("12"));
    edit->setLong(0);
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_EQ(edit->Long(), 0);
}

TEST_F(TxEditTest, CursorOnEntry)
{
    // The caret stands at 5 for both cpAllSel and cpRight, so the selection has to tell them
    // apart.
    struct Case {
        TCursorPos pos;
        int cursor;
        bool selected;
    } cases[] = {{cpAllSel, 5, true}, {cpLeft, 0, false}, {cpRight, 5, false}};
    for (const Case &c : cases) {
        edit->setText(QStringLiteral("abcde"));
        edit->setCursorPos(c.pos);
        // QLineEdit selects its text by itself on Tab but not for the mouse reason, so what is
        // seen here comes from CursorPos. The focus must leave first, or setFocus would be no new
        // entry.
        before->setFocus(Qt::MouseFocusReason);
        edit->setFocus(Qt::MouseFocusReason);
        EXPECT_EQ(edit->cursorPosition(), c.cursor) << c.pos;
        EXPECT_EQ(edit->hasSelectedText(), c.selected) << c.pos;
    }
}

} // namespace
