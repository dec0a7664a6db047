/*
 * Sends keys, texts and focus changes to a date edit and a page control and checks value,
 * selection, messages and where the focus goes. Both controls stand between two line edits, so
 * moving on and moving back end at different widgets. For the date edit, text becomes a date on
 * Enter, on leaving, or when code reads it; text that is no date leads to a message, which a
 * recording sink catches and the tests count or read. The window has to be shown and activated
 * before a test sets the focus. Several tests are chains in which a step starts from the value,
 * selection or key styles the step before it left.
 */
#include "controls/xDateEdit.h"
#include "controls/xPageControl.h"
#include "foundation/MessageSink.h"
#include "GuiTestApp.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The member order matters. The application must exist before the first widget, and the scoped
// object, which holds the sink's address, is destroyed before the sink.
struct DateEditWindow {
    QApplication *app = guiTestApp();
    RecordingMessageSink sink;
    ScopedMessageSink scoped{&sink};
    QWidget window;
    QLineEdit *before;
    TxDateEdit *edit;
    QLineEdit *after;

    DateEditWindow()
    {
        // Without other orders, Tab follows the order of creation. Creating before, edit and after
        // in this sequence is what makes them the previous and next control.
        before = new QLineEdit(&window);
        before->setGeometry(0, 0, 100, 24);
        edit = new TxDateEdit(&window);
        edit->setGeometry(0, 30, 120, 24);
        after = new QLineEdit(&window);
        after->setGeometry(0, 60, 100, 24);
        window.resize(200, 100);
        window.show();
        QApplication::setActiveWindow(&window);
    }
};

} // namespace

TEST(xDateEditTest, EnterReadsTheTypedDate)
{
    // The rows start from 2022-06-15, so an unchanged value shows as that date. A blank month
    // becomes 4, not the 6 of the old value. Month 13 brings the message and holds the focus,
    // while a date before the range keeps the old value silently and lets Enter move on.
    struct Case {
        const char *name;
        TDateFmt fmt;
        const char *typed;
        QDate expect;       // the value afterwards
        bool message;       // "入力値[...]が不正です。"
        bool movedOn;
    } cases[] = {
        {"plain", YYYY, "2023/04/03", QDate(2023, 4, 3), false, true},
        {"empty month is April", YYYY, "2023/  /03", QDate(2023, 4, 3), false, true},
        {"13th month", YYYY, "2023/13/01", QDate(2022, 6, 15), true, false},
        {"two digits 49", YY, "49/12/31", QDate(2049, 12, 31), false, true},
        {"two digits 51 is before the range", YY, "51/01/01", QDate(2022, 6, 15), false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DateEditWindow w;
        w.edit->setDateFmt(c.fmt);
        w.edit->setD_ZDate(QDate(2022, 6, 15));
        w.edit->setFocus();
        // Created after the start value is set, so that change is not counted.
        QSignalSpy changed(w.edit, &TxDateEdit::OnChangeDate);
        w.edit->setText(QString::fromLatin1(c.typed));
        QTest::keyClick(w.edit, Qt::Key_Return);
        EXPECT_EQ(w.edit->value(), c.expect);
        EXPECT_EQ(w.sink.count(), c.message ? 1 : 0);
        if (c.message) {
            EXPECT_EQ(w.sink.last().text, QStringLiteral("入力値[") + QString::fromLatin1(c.typed) + "]が不正です。");
            EXPECT_EQ(changed.count(), 0);
            EXPECT_EQ(w.edit->displayText(), "2022/06/15");
        }
        EXPECT_EQ(w.after->hasFocus(), c.movedOn);
    }
}

TEST(xDateEditTest, TypingDigitsAndReadingFromCode)
{
    DateEditWindow w;
    w.edit->setFocus();
    w.edit->home(false);
    // No separators are typed; the mask passes over the slashes.
    QTest::keyClicks(w.edit, "20240229");
    EXPECT_EQ(w.edit->displayText(), "2024/02/29");
    w.window.grab().save("/tmp/xdateedit.png");
    // Reading the property evaluates the text on screen, with no Enter needed. 2024 is a leap
    // year, so the 29th is a date; the 30th gives nullopt and the message.
    EXPECT_EQ(w.edit->D_ZDate(), QDate(2024, 2, 29));
    w.edit->setText("2024/02/30");
    EXPECT_EQ(w.edit->D_ZDate(), std::nullopt);
    EXPECT_EQ(w.sink.last().text, "入力値[2024/02/30]が不正です。");
}

TEST(xDateEditTest, SpinAndSetters)
{
    DateEditWindow w;
    QSignalSpy changed(w.edit, &TxDateEdit::OnChangeDate);
    // A date below the range is ignored: no signal, and the value stays. 2050-12-31 below is
    // accepted and is the last valid day.
    w.edit->setD_ZDate(QDate(1999, 12, 31));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_NE(w.edit->value(), QDate(1999, 12, 31));
    w.edit->setD_ZDate(QDate(2050, 12, 31));
    EXPECT_EQ(changed.count(), 1);

    w.edit->setFocus();
    // Spinning changes the selected part, so a part has to be selected before each run of Up or
    // Down.
    w.edit->selectPart(Day);
    QTest::keyClick(w.edit, Qt::Key_Down); // ksDown is off: spins
    EXPECT_EQ(w.edit->value(), QDate(2050, 12, 30));
    EXPECT_EQ(changed.count(), 2);
    w.edit->setD_ZDate(QDate(2050, 12, 31));
    w.edit->selectPart(Day);
    w.edit->setKeyStyles(TKeyStyles(ksEnter)); // Up spins now
    // Setting the date above also signals, so the spy is emptied and the count afterwards belongs
    // to Up alone.
    changed.clear();
    QTest::keyClick(w.edit, Qt::Key_Up); // past the end of the range: only a beep
    EXPECT_EQ(w.edit->value(), QDate(2050, 12, 31));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(w.edit->selectedText(), "31");

    w.edit->setD_ZDate(QDate(2023, 4, 3));
    w.edit->selectPart(Year);
    QTest::keyClick(w.edit, Qt::Key_Up);
    EXPECT_EQ(w.edit->value(), QDate(2024, 4, 3));
    EXPECT_EQ(w.edit->selectedText(), "2024");
    w.edit->selectPart(Month);
    QTest::keyClick(w.edit, Qt::Key_Down);
    EXPECT_EQ(w.edit->value(), QDate(2024, 3, 3));

    // With the default styles Up moves to the previous control.
    w.edit->setKeyStyles(DefaultKeyStyles);
    QTest::keyClick(w.edit, Qt::Key_Up);
    EXPECT_TRUE(w.before->hasFocus());
}

// An arrow selects the neighbouring part. At the last or first part the selection stays and Move()
// turns true: from the year, Right gives "04", "03", then "03" again with true. The steps share
// one edit, so their order counts.
TEST(xDateEditTest, LeftRightChooseParts)
{
    DateEditWindow w;
    w.edit->setD_ZDate(QDate(2023, 4, 3));
    w.edit->setFocus();
    w.edit->selectPart(Year);
    struct Step {
        Qt::Key key;
        const char *selected;
        bool move;
    } steps[] = {
        {Qt::Key_Right, "04", false}, {Qt::Key_Right, "03", false}, {Qt::Key_Right, "03", true},
        {Qt::Key_Left, "04", false},  {Qt::Key_Left, "2023", false}, {Qt::Key_Left, "2023", true},
    };
    for (const Step &s : steps) {
        QTest::keyClick(w.edit, s.key);
        EXPECT_EQ(w.edit->selectedText(), QString::fromLatin1(s.selected));
        EXPECT_EQ(w.edit->Move(), s.move);
    }
    // The last step left Move() true; choosing a part from code resets it.
    w.edit->setSelPnt(Month);
    EXPECT_FALSE(w.edit->Move());
}

TEST(xDateEditTest, LeavingWithBadTextRestores)
{
    DateEditWindow w;
    w.edit->setD_ZDate(QDate(2023, 4, 3));
    w.edit->setFocus();
    w.edit->setText("2023/02/31");
    // Losing the focus makes the edit judge its text. The 31st of February is refused and the old
    // date is back at once.
    w.after->setFocus();
    EXPECT_EQ(w.edit->value(), QDate(2023, 4, 3));
    EXPECT_EQ(w.edit->displayText(), "2023/04/03");
    // The focus returns a little later, through the event loop, so the test waits for it instead
    // of asking right away.
    QTRY_VERIFY_WITH_TIMEOUT(w.edit->hasFocus(), 1000);
    EXPECT_TRUE(w.edit->hasFocus());
}

TEST(xPageControlTest, EnterAndArrowsMoveByKeyStyles)
{
    QApplication *app = guiTestApp();
    (void)app;
    QWidget window;
    auto *before = new QLineEdit(&window);
    auto *pages = new TxPageControl(&window);
    // Plain widgets take no focus, so the next stop after the tab row is the edit behind the page
    // control.
    pages->addTab(new QWidget, "一般");
    pages->addTab(new QWidget, "詳細");
    auto *after = new QLineEdit(&window);
    before->setGeometry(0, 0, 100, 24);
    pages->setGeometry(0, 30, 200, 100);
    after->setGeometry(0, 140, 100, 24);
    window.resize(220, 180);
    window.show();
    QApplication::setActiveWindow(&window);
    QWidget *bar = pages->tabBar();

    // The tab row gives up a key when its style is set. Right without ksRight keeps its own
    // meaning and turns to page 1; with ksRight it moves the focus and the page stays 0.
    struct Case {
        TKeyStyles styles;
        Qt::Key key;
        QWidget *focus;
        int page;
    } cases[] = {
        {DefaultKeyStyles, Qt::Key_Return, after, 0},
        {DefaultKeyStyles, Qt::Key_Up, before, 0},
        {DefaultKeyStyles, Qt::Key_Right, bar, 1},      // the tab row's own key
        {TKeyStyles(ksRight | ksLeft), Qt::Key_Right, after, 0},
        {TKeyStyles(ksRight | ksLeft), Qt::Key_Left, before, 0},
        {TKeyStyles(ksDown), Qt::Key_Down, after, 0},
        {TKeyStyles(), Qt::Key_Return, bar, 0},
    };
    for (const Case &c : cases) {
        pages->setKeyStyles(c.styles);
        // Page and focus are put back for each row, since the row before may have changed both.
        pages->setCurrentIndex(0);
        bar->setFocus();
        QTest::keyClick(bar, c.key);
        EXPECT_TRUE(c.focus->hasFocus()) << int(c.key);
        EXPECT_EQ(pages->currentIndex(), c.page);
    }
}
