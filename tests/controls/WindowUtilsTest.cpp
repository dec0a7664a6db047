// Window and system helpers.
#include "controls/WindowUtils.h"

#include "GuiTestApp.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Checks the window helpers by calling them directly: pixel scaling, frame-size correction, window
// lookup, input flushing, timed waiting and text width. The arithmetic cases run from tables of
// literal values and print their inputs on failure. Tests that need widgets, fonts, events or the
// screen first assert that guiTestApp() returns an application, and they share no state with each
// other.
TEST(WindowUtilsTest, ScaleDpiTruncatesTheScaledValue)
{
    const struct {
        int value, ppi, base, expected;
    } cases[] = {
        {100, 144, 96, 150}, {100, 96, 96, 100}, {10, 120, 96, 12}, {41, 120, 96, 51},
        {7, 96, 144, 4},     {-10, 120, 96, -12}, {360, 192, 96, 720},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ScaleDpi(c.value, c.ppi, c.base), c.expected) << c.value << " " << c.ppi << "/" << c.base;

    // The screen's pixels per inch are read only once the application is known to exist.
    ASSERT_NE(guiTestApp(), nullptr);
    const int screen = MainFormPixelsPerInch();
    EXPECT_GT(screen, 0);
    // Base 0 is the screen's: its own pixels per inch leave the value as it is.
    EXPECT_EQ(ScaleDpi(77, screen, 0), 77);
    // Twice the screen's own resolution doubles the value on any screen, so 192 holds whatever
    // MainFormPixelsPerInch returns.
    EXPECT_EQ(ScaleDpi(96, 2 * screen, 0), 192);
}

TEST(WindowUtilsTest, AdjustFrameSizeOnlyForThickFrames)
{
    // Only the frame's excess over 4 counts: mode 1 takes off four times that excess, mode 0
    // twice. Frame 6 gives 500 - 4 * 2 = 492 and 500 - 2 * 2 = 496. Frames of 4 or less, and modes
    // 2 and -1, leave the size alone.
    const struct {
        int size, mode, frame, expected;
    } cases[] = {
        {500, 1, 6, 492}, {500, 0, 6, 496}, {500, 2, 6, 500}, {500, 1, 4, 500},
        {500, 0, 3, 500}, {500, 0, 5, 498}, {500, 1, 8, 484}, {500, -1, 8, 500},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AdjustFrameSize(c.size, c.mode, c.frame), c.expected) << c.mode << " frame " << c.frame;
    EXPECT_EQ(AdjustFrameSize(500, 1), AdjustFrameSize(500, 1, SystemSizingFrameHeight()));
}

TEST(WindowUtilsTest, FindWindowByClassAndTitle)
{
    ASSERT_NE(guiTestApp(), nullptr);
    QWidget main;
    main.setWindowTitle(QStringLiteral("連動データの作成"));
    QWidget other;
    other.setWindowTitle(QStringLiteral("Other Window"));

    EXPECT_EQ(FindWindowByName(QString(), QStringLiteral("連動データの作成")), &main);
    // Class and title both match without regard to case.
    EXPECT_EQ(FindWindowByName(QStringLiteral("qwidget"), QStringLiteral("other window")), &other);
    EXPECT_EQ(FindWindowByName(QStringLiteral("QMainWindow"), QStringLiteral("Other Window")), nullptr);
    // Both widgets above fit this class, so the test asks only for some match, not for a
    // particular one.
    EXPECT_NE(FindWindowByName(QStringLiteral("QWidget"), QString()), nullptr);
    // An empty argument matches anything, but two empty ones find nothing instead of the first
    // window.
    EXPECT_EQ(FindWindowByName(QString(), QString()), nullptr);
    EXPECT_EQ(FindWindowByName(QStringLiteral("Desktop"), QString()), nullptr);
}

TEST(WindowUtilsTest, FlushInputMessagesDropsOnlyQueuedInput)
{
    ASSERT_NE(guiTestApp(), nullptr);
    struct Counter : QWidget {
        int keys = 0;
        int others = 0;
        bool event(QEvent *e) override
        {
            if (e->type() == QEvent::KeyPress)
                ++keys;
            if (e->type() == QEvent::User)
                ++others;
            return QWidget::event(e);
        }
    } widget;
    // Posted events belong to Qt, which deletes them, hence the heap allocation.
    QCoreApplication::postEvent(&widget, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
    QCoreApplication::postEvent(&widget, new QEvent(QEvent::User));
    FlushInputMessages(&widget);
    QCoreApplication::sendPostedEvents(&widget);
    EXPECT_EQ(widget.keys, 0);
    // The surviving user event shows that delivery took place; without it, zero keys would prove
    // nothing.
    EXPECT_EQ(widget.others, 1);
}

TEST(WindowUtilsTest, WaitProcessMessagesRunsTheEventLoopForTheTime)
{
    ASSERT_NE(guiTestApp(), nullptr);
    bool fired = false;
    // Due well inside the 40 ms wait, so it fires only if events are processed meanwhile.
    QTimer::singleShot(5, [&fired] { fired = true; });
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(WaitProcessMessages(40));
    EXPECT_GE(timer.elapsed(), 40);
    EXPECT_TRUE(fired);
}

TEST(WindowUtilsTest, TextPixelWidthScalesAndTruncates)
{
    ASSERT_NE(guiTestApp(), nullptr);
    QFont font;
    const int one = GetTextPixelWidth(QStringLiteral("消費税ABC"), font, 1.0);
    EXPECT_GT(one, GetTextPixelWidth(QStringLiteral("消費税"), font, 1.0));
    EXPECT_EQ(GetTextPixelWidth(QStringLiteral("消費税ABC"), font, 1.5), int(one * 1.5));
    EXPECT_EQ(GetTextPixelWidth(QString(), font, 2.0), 0);
}

} // namespace
