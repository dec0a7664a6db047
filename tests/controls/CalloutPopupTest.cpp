// The callout opens next to its owner without taking the focus or the active
// window, typing goes on where it was, and it closes on a press elsewhere.
#include "controls/CalloutPopup.h"

#include "foundation/GuiTestApp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

class CalloutPopupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(guiTestApp());
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        focused = new QLineEdit(window.get());
        owner = new QPushButton(QStringLiteral("検索"), window.get());
        other = new QPushButton(QStringLiteral("閉じる"), window.get());
        // The callout opens below its owner, so the other button stands above.
        layout->addWidget(other);
        layout->addWidget(focused);
        layout->addWidget(owner);
        window->resize(300, 200);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        focused->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), focused);
    }

    std::unique_ptr<QWidget> window;
    QLineEdit *focused = nullptr;
    QPushButton *owner = nullptr;
    QPushButton *other = nullptr;
};

TEST_F(CalloutPopupTest, OpensWithoutTakingTheFocus)
{
    TxCalloutPopup callout(window.get());
    auto *search = new QLineEdit;
    callout.SetContent(search);
    callout.Popup(owner);
    ASSERT_TRUE(callout.isVisible());
    EXPECT_EQ(callout.Owner(), owner);
    EXPECT_EQ(QApplication::activeWindow(), window.get());
    EXPECT_EQ(QApplication::focusWidget(), focused);
    EXPECT_FALSE(callout.isActiveWindow());

    // Keys go to the focus widget of the active window: still the edit.
    QTest::keyClicks(nullptr, QStringLiteral("abc"));
    EXPECT_EQ(focused->text(), QStringLiteral("abc"));
    EXPECT_TRUE(search->text().isEmpty());

    // It stands below its owner, inside the screen.
    const QPoint ownerBottom = owner->mapToGlobal(QPoint(0, owner->height()));
    EXPECT_EQ(callout.y(), ownerBottom.y());
    EXPECT_FALSE(callout.PointsDown());
}

TEST_F(CalloutPopupTest, ClosesOnAPressElsewhereButNotOnItsOwner)
{
    TxCalloutPopup callout(window.get());
    callout.SetContent(new QLineEdit);
    QSignalSpy closed(&callout, &TxCalloutPopup::closed);
    callout.Popup(owner);
    QTest::mouseClick(owner, Qt::LeftButton);
    EXPECT_TRUE(callout.isVisible());
    QTest::mouseClick(other, Qt::LeftButton);
    EXPECT_FALSE(callout.isVisible());
    EXPECT_EQ(closed.count(), 1);

    // Hiding the dialog closes it too.
    callout.Popup(owner);
    ASSERT_TRUE(callout.isVisible());
    window->hide();
    EXPECT_FALSE(callout.isVisible());
}

TEST_F(CalloutPopupTest, NearTheScreenBottomItStandsAbove)
{
    const QRect screen = window->screen()->availableGeometry();
    window->move(window->x(), screen.bottom() - window->frameGeometry().height());
    TxCalloutPopup callout(window.get());
    callout.SetContent(new QLineEdit);
    callout.Popup(owner);
    EXPECT_TRUE(callout.PointsDown());
    EXPECT_EQ(callout.y() + callout.height(), owner->mapToGlobal(QPoint(0, 0)).y());
}

} // namespace
