// The waiting window: layout by label position and Cancel button, the calling
// window disabled while it shows, Cancel, the information line, and the modal
// mode whose work runs inside the window and whose error reaches the caller.
#include "controls/AnimeProgressDialog.h"

#include "foundation/GuiTestApp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

namespace {

// The tests pass the edit inside the window to Execute, not the window itself, so they also cover
// how the dialog finds the top-level window it has to disable.
class ProgressDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed check here makes GoogleTest skip the test body. The application object must
        // exist before the first QWidget, or Qt aborts the process.
        ASSERT_TRUE(guiTestApp());
        caller = std::make_unique<QWidget>();
        caller->setObjectName(QStringLiteral("caller"));
        auto *layout = new QVBoxLayout(caller.get());
        edit = new QLineEdit(caller.get());
        layout->addWidget(edit);
        caller->resize(500, 300);
        caller->show();
    }

    // Owns the whole widget tree: the layout and the edit are its Qt children and die with it, so
    // edit stays a plain pointer.
    std::unique_ptr<QWidget> caller;
    QLineEdit *edit = nullptr;
};

struct LayoutCase {
    const char *name;
    bool cancelShown;
    TxLabelPosition position;
    int labelLeft, labelTop, animeTop;
};

// Showing Cancel moves the content up to make room: the animation from 30 to 16, the label from 42
// to 24 or from 70 to 52. A label on the right starts at x 60, past the animation that ends at 20
// + 32 = 52.
TEST_F(ProgressDialogTest, LayoutFollowsLabelPositionAndCancelButton)
{
    const LayoutCase cases[] = {
        {"right, no Cancel", false, xlpRight, 60, 42, 30},
        {"bottom, no Cancel", false, xlpBottom, 20, 70, 30},
        {"right, Cancel", true, xlpRight, 60, 24, 16},
        {"bottom, Cancel", true, xlpBottom, 20, 52, 16},
    };
    for (const LayoutCase &c : cases) {
        SCOPED_TRACE(c.name);
        TxAnimeProgressDialog dlg;
        dlg.SetCaption(QStringLiteral("接続中"));
        dlg.SetInfoLabel(QStringLiteral("会計データに接続中です…"));
        dlg.SetCancelBtnShow(c.cancelShown);
        dlg.SetLabelPosition(c.position);
        // Without an OnShow callback Execute returns while the window is still up, which lets the
        // lines below measure it.
        dlg.Execute(edit);
        TxProgressForm *form = dlg.Form();
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->windowTitle(), QStringLiteral("接続中"));
        EXPECT_EQ(form->size(), QSize(380, 100));
        EXPECT_EQ(form->Label1()->geometry().topLeft(), QPoint(c.labelLeft, c.labelTop));
        EXPECT_EQ(form->Label1()->width(), 300);
        EXPECT_EQ(form->Animate1()->geometry(), QRect(20, c.animeTop, 32, 32));
        EXPECT_EQ(form->CancelButton()->isVisible(), c.cancelShown);
        if (c.cancelShown) {
            // Centred in the width of 380: 152 + 76 / 2 = 190. It ends at 67 + 23 = 90, ten pixels
            // above the bottom.
            EXPECT_EQ(form->CancelButton()->geometry(), QRect(152, 67, 76, 23));
        }
        EXPECT_TRUE(dlg.AnimeActive());
        dlg.Hide();
    }
}

// Covers Hide, destruction while shown and an exception. A caller left disabled after one of them
// would be a window the user can no longer operate.
TEST_F(ProgressDialogTest, CallerIsDisabledWhileShownAndEnabledOnEveryWayOut)
{
    {
        TxAnimeProgressDialog dlg;
        EXPECT_FALSE(dlg.Showing());
        dlg.Execute(edit);
        EXPECT_TRUE(dlg.Showing());
        // The edit was passed in, yet the handle is the window that contains it.
        EXPECT_EQ(dlg.ParentHandle(), caller.get());
        EXPECT_FALSE(caller->isEnabled());
        // Its own window stays usable while the caller is disabled.
        EXPECT_TRUE(dlg.Form()->isVisible());
        EXPECT_TRUE(dlg.Form()->CancelButton()->isEnabled());
        dlg.Hide();
        EXPECT_TRUE(caller->isEnabled());
        EXPECT_FALSE(dlg.Showing());
        EXPECT_EQ(dlg.Handle(), nullptr);
    }
    {
        auto dlg = std::make_unique<TxAnimeProgressDialog>();
        dlg->Execute(edit);
        EXPECT_FALSE(caller->isEnabled());
        dlg.reset(); // destroyed while shown
        EXPECT_TRUE(caller->isEnabled());
    }
    // Work that throws while a dialog on the stack shows.
    auto work = [&] {
        TxAnimeProgressDialog dlg;
        dlg.Execute(edit);
        EXPECT_FALSE(caller->isEnabled());
        throw std::runtime_error("work failed");
    };
    // Unwinding destroys dlg before the macro catches the error, so the caller must already be
    // enabled again on the next line.
    EXPECT_THROW(work(), std::runtime_error);
    EXPECT_TRUE(caller->isEnabled());
}

TEST_F(ProgressDialogTest, CancelButtonSetsCancelAndCancelClearResetsIt)
{
    TxAnimeProgressDialog dlg;
    dlg.Execute(edit);
    EXPECT_FALSE(dlg.Cancel());
    QTest::mouseClick(dlg.Form()->CancelButton(), Qt::LeftButton);
    EXPECT_TRUE(dlg.Cancel());
    EXPECT_TRUE(dlg.CancelRequested().load());
    // Escape counts as Cancel and does not close the window.
    dlg.AnimationActive(false);
    EXPECT_FALSE(dlg.AnimeActive());
    // Besides resetting the flag, this restarts the animation that was stopped above.
    dlg.CancelClear();
    EXPECT_FALSE(dlg.Cancel());
    EXPECT_TRUE(dlg.AnimeActive());
    QTest::keyClick(dlg.Form(), Qt::Key_Escape);
    EXPECT_TRUE(dlg.Cancel());
    EXPECT_TRUE(dlg.Form()->isVisible());
    // A new Execute starts without the old Cancel.
    dlg.Execute(edit);
    EXPECT_FALSE(dlg.Cancel());
    dlg.Hide();

    // Without the button, Escape changes nothing.
    dlg.SetCancelBtnShow(false);
    dlg.Execute(edit);
    QTest::keyClick(dlg.Form(), Qt::Key_Escape);
    EXPECT_FALSE(dlg.Cancel());
    EXPECT_TRUE(dlg.Form()->isVisible());
    dlg.Hide();
}

// Until Execute there is no form, so the text waits in the dialog and reaches the label when the
// form appears. From then on the setters write through to the form at once.
TEST_F(ProgressDialogTest, InfoLabelBeforeExecuteIsOnlyStored)
{
    TxAnimeProgressDialog dlg;
    dlg.SetInfoLabel(QStringLiteral("共有データから受信中…"));
    EXPECT_EQ(dlg.Handle(), nullptr);
    EXPECT_EQ(dlg.InfoLabel(), QStringLiteral("共有データから受信中…"));
    dlg.Execute(edit);
    EXPECT_EQ(dlg.Form()->Label1()->text(), QStringLiteral("共有データから受信中…"));
    dlg.SetInfoLabel(QStringLiteral("共有データへ送信中…"));
    EXPECT_EQ(dlg.Form()->Label1()->text(), QStringLiteral("共有データへ送信中…"));
    dlg.SetCaption(QStringLiteral("共有データ送信中"));
    EXPECT_EQ(dlg.Form()->windowTitle(), QStringLiteral("共有データ送信中"));
    dlg.Hide();
}

// A type of its own, so the catch below proves that the error arrives with its own type and not as
// a plain std::runtime_error.
class WorkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// With OnShow set, Execute blocks: the window becomes the active modal widget, the callback does
// the work, and Execute returns or throws after the window is gone and the caller is enabled.
TEST_F(ProgressDialogTest, ModalCallbackRunsInsideTheWindowAndItsErrorReachesTheCaller)
{
    TxAnimeProgressDialog dlg;
    dlg.SetCaption(QStringLiteral("連動データの作成中"));
    dlg.SetCancelBtnShow(false);
    QObject *sender = nullptr;
    QWidget *modalDuringWork = nullptr;
    int closes = 0;
    dlg.OnClose = [&](QObject *) { ++closes; };
    dlg.OnShow = [&](QObject *s) {
        sender = s;
        modalDuringWork = QApplication::activeModalWidget();
        EXPECT_TRUE(dlg.Showing());
    };
    dlg.Execute(edit);
    EXPECT_NE(sender, nullptr);
    EXPECT_EQ(modalDuringWork, sender);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(dlg.Showing());
    EXPECT_EQ(dlg.Handle(), nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(caller->isEnabled());

    // The same type and text, and the window is gone.
    dlg.OnShow = [](QObject *) { throw WorkError("集計に失敗しました。"); };
    try {
        dlg.Execute(edit);
        // Reached when Execute swallows the error; a plain try is used because the text is checked
        // as well as the type.
        FAIL() << "no exception";
    } catch (const WorkError &e) {
        EXPECT_STREQ(e.what(), "集計に失敗しました。");
    }
    EXPECT_EQ(dlg.Handle(), nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(caller->isEnabled());

    // The next run starts clean: no stale error.
    dlg.OnShow = [](QObject *) {};
    EXPECT_NO_THROW(dlg.Execute(edit));
}

TEST_F(ProgressDialogTest, WorkThatEndsLaterKeepsTheWindowUntilFinished)
{
    TxAnimeProgressDialog dlg;
    QTimer later;
    later.setSingleShot(true);
    int steps = 0;
    dlg.ExecuteUntilFinished(edit, [&] {
        // The window waits for Finish, not for the start to return.
        QObject::connect(&later, &QTimer::timeout, [&] {
            ++steps;
            EXPECT_TRUE(dlg.Form() && dlg.Form()->isVisible());
            dlg.Finish();
        });
        // A zero timeout fires from the event loop, after this start function has returned, so
        // steps becomes 1 only if the dialog keeps the loop running until Finish.
        later.start(0);
    });
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(dlg.Handle(), nullptr);

    // Finish may also be called inside the start function itself; the exception handed to it is
    // thrown from ExecuteUntilFinished.
    EXPECT_THROW(dlg.ExecuteUntilFinished(edit, [&] { dlg.Finish(std::make_exception_ptr(WorkError("x"))); }),
                 WorkError);
}

} // namespace
