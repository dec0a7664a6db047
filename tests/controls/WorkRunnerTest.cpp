// The screens' runner: the work runs on a worker behind the modal progress
// window, its boxes appear on the screen thread, its progress lines reach the
// window in order, the window's Cancel reaches the work through the hook, and
// the work's error comes back with its own type. The screens' waiter keeps
// the events going until work started on the screen thread is over.
#include "controls/WorkRunner.h"

#include "GuiTestApp.h"
#include "controls/ScreenServices.h"
#include "foundation/MessageSink.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <memory>
#include <stdexcept>

namespace {

class WorkRunnerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        guiTestApp();
        caller = std::make_unique<QWidget>();
        caller->show();
    }
    std::unique_ptr<QWidget> caller;
};

TEST_F(WorkRunnerTest, WorkRunsOnAWorkerBehindTheWindow)
{
    RecordingMessageSink boxes;
    ScopedMessageSink scoped(&boxes);
    TxAnimeProgressDialog dlg;
    dlg.SetCaption(QStringLiteral("作業中"));
    QThread *workThread = nullptr;
    bool modalWhileWorking = false;
    int answer = 0;
    RunWithProgress(dlg, caller.get(), [&](IWorkProgress &AProgress) {
        workThread = QThread::currentThread();
        QMetaObject::invokeMethod(
            qApp, [&] { modalWhileWorking = QApplication::activeModalWidget() == dlg.Handle(); },
            Qt::BlockingQueuedConnection);
        answer = ShowMessageBox(QStringLiteral("続けますか？"), MsgType::Confirmation, MsgButtons::YesNo);
        for (int i = 1; i <= 3; ++i)
            AProgress.SetInfoLabel(QStringLiteral("%1 件目").arg(i));
        AProgress.SetProgressText(QStringLiteral("残り 0 件"));
        EXPECT_FALSE(AProgress.Cancelled());
    });
    EXPECT_NE(workThread, nullptr);
    EXPECT_NE(workThread, QThread::currentThread());
    EXPECT_TRUE(modalWhileWorking);
    ASSERT_EQ(boxes.count(), 1);
    EXPECT_EQ(boxes.last().text, QStringLiteral("続けますか？"));
    EXPECT_EQ(answer, mrYes);
    // The last of the queued lines is the one the window kept.
    EXPECT_EQ(dlg.InfoLabel(), QStringLiteral("3 件目"));
    EXPECT_EQ(dlg.ProgressText(), QStringLiteral("残り 0 件"));
    EXPECT_EQ(dlg.Handle(), nullptr);
    EXPECT_TRUE(caller->isEnabled());
}

TEST_F(WorkRunnerTest, CancelReachesTheWorkAndErrorsKeepTheirType)
{
    TxAnimeProgressDialog dlg;
    QTimer::singleShot(0, [] {
        auto *form = qobject_cast<TxProgressForm *>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        form->CancelButton()->click();
    });
    bool sawCancel = false;
    RunWithProgress(dlg, caller.get(), [&](IWorkProgress &AProgress) {
        while (!AProgress.Cancelled())
            QThread::msleep(1);
        sawCancel = true;
    });
    EXPECT_TRUE(sawCancel);
    EXPECT_TRUE(dlg.Cancel());

    EXPECT_THROW(RunWithProgress(dlg, caller.get(), [] { throw std::out_of_range("kept"); }), std::out_of_range);
    EXPECT_EQ(dlg.Handle(), nullptr);
    EXPECT_TRUE(caller->isEnabled());
}

TEST_F(WorkRunnerTest, ScreenWaiterRunsEventsUntilTheWorkIsOver)
{
    InstallScreenServices();
    EXPECT_EQ(workWaiter(), screenWorkWaiter());
    // Over later, from an event; and over at once, inside the start.
    bool over = false;
    WaitForWork([&](const TWorkDone &ADone) {
        QTimer::singleShot(20, qApp, [&over, ADone] {
            over = true;
            ADone();
        });
    });
    EXPECT_TRUE(over);
    int starts = 0;
    WaitForWork([&](const TWorkDone &ADone) {
        ++starts;
        ADone();
    });
    EXPECT_EQ(starts, 1);
    RemoveScreenServices();
    EXPECT_EQ(workWaiter(), nullptr);
}

} // namespace
