// The screens' runner: the work runs on a worker behind the modal progress
// window, its boxes appear on the screen thread, its progress lines reach the
// window in order, the window's Cancel reaches the work through the hook, and
// the work's error comes back with its own type. The screens' waiter keeps
// the events going until work started on the screen thread is over.
#include "controls/WorkRunner.h"

#include "GuiTestApp.h"
#include "controls/InputDlg.h"
#include "controls/InputDlgPrompt.h"
#include "controls/MessageDlg2.h"
#include "controls/ScreenServices.h"
#include "controls/StandardMessageBox.h"
#include "foundation/FolderUtils.h"
#include "foundation/GlobalRecords.h"
#include "foundation/IBErrorProc.h"
#include "foundation/ListMessage.h"
#include "foundation/MessageSink.h"
#include "foundation/PasswordPrompt.h"
#include "foundation/ScreenThread.h"
#include "foundation/ShellHooks.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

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

// Ends the test program when a run hangs, so that a hang fails at once
// instead of at the suite's time limit.
class HangWatchdog {
public:
    HangWatchdog(std::chrono::seconds ALimit, std::string AName)
        : m_thread([this, ALimit, name = std::move(AName)] {
              std::unique_lock<std::mutex> lock(m_mutex);
              if (!m_cond.wait_for(lock, ALimit, [this] { return m_done; })) {
                  std::fprintf(stderr, "hung: %s\n", name.c_str());
                  std::_Exit(3);
              }
          })
    {
    }
    ~HangWatchdog()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_cond.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_done = false;
    std::thread m_thread;
};

// A box that, like a real one, waits for its answer in a loop of its own: a
// box opened after the application was told to end closes at once, and then
// answers mrNone here.
class LoopingMessageSink : public RecordingMessageSink {
public:
    int show(const QString &text, const QString &caption, MsgType type, MsgButtons buttons) override
    {
        const int answer = RecordingMessageSink::show(text, caption, type, buttons);
        QEventLoop loop;
        bool answered = false;
        QTimer::singleShot(0, &loop, [&] {
            answered = true;
            loop.quit();
        });
        loop.exec();
        return answered ? answer : int(mrNone);
    }
};

constexpr int NetworkLost = IBNetworkErrorCode;
constexpr int LockConflict = 335544345;

// A database error during a run, with the program's own end of a fatal
// error (no quit procedure of the test's): the run ends, the box asked for
// after the error is shown and answered, and the program ends only after the
// run. The runs go inside the application's own loop, as in the program.
TEST_F(WorkRunnerTest, ADatabaseErrorDuringARunNeverHangsAndEndsTheProgramAfterIt)
{
    struct Case {
        const char *name;
        int code;
        bool reportedOnTheScreenDuringAWait; // else on the worker
    };
    const Case cases[] = {
        {"fatal, on the screen thread during WaitForWork", NetworkLost, true},
        {"fatal, on the worker, then a box", NetworkLost, false},
        {"not fatal, on the screen thread during WaitForWork", LockConflict, true},
        {"not fatal, on the worker, then a box", LockConflict, false},
    };
    const TFatalErrorQuitProc previousQuit = SetFatalErrorQuitProc({});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const bool fatal = c.code == NetworkLost;
        IBFatalErrorFlg = false;
        LoopingMessageSink boxes;
        ScopedMessageSink scoped(&boxes);
        const HangWatchdog watchdog(std::chrono::seconds(30), c.name);
        TxAnimeProgressDialog dlg;
        int answer = mrNone;
        bool runEnded = false;
        QObject guard; // drops the case's own end when the program ended first
        QTimer::singleShot(0, &guard, [&] {
            RunWithProgress(dlg, caller.get(), [&] {
                const fb::Error error(c.code, -902, QStringLiteral("lost"));
                if (c.reportedOnTheScreenDuringAWait) {
                    // The work on the screen thread (a restore's connection)
                    // meets the error and ends a little later.
                    WaitForWork([&](const TWorkDone &ADone) {
                        IBErrorProc(error, QStringLiteral("TDM.AccDatInConnection"), QStringLiteral("接続できません。"));
                        QTimer::singleShot(0, qApp, ADone);
                    });
                } else {
                    IBErrorProc(error, QStringLiteral("TDM.fnOpen"), QStringLiteral("接続できません。"));
                }
                answer = ShowMessageBox(QStringLiteral("続けますか？"), MsgType::Confirmation, MsgButtons::YesNo);
            });
            runEnded = true;
            if (!fatal)
                QCoreApplication::exit(7);
        });
        const int code = QCoreApplication::exec();
        EXPECT_TRUE(runEnded);
        EXPECT_EQ(code, fatal ? 0 : 7);
        EXPECT_EQ(bool(IBFatalErrorFlg), fatal);
        // The error's box and the question, both shown; the question's Yes
        // came from the box, not from a window that closed at once.
        ASSERT_EQ(boxes.count(), 2);
        EXPECT_EQ(boxes.entries().at(1).text, QStringLiteral("続けますか？"));
        EXPECT_EQ(answer, mrYes);
        EXPECT_EQ(dlg.Handle(), nullptr);
        EXPECT_TRUE(caller->isEnabled());
    }
    IBFatalErrorFlg = false;
    SetFatalErrorQuitProc(previousQuit);
}

// A recorder of where each window was asked for.
struct ThreadRecorder : IFolderChooser, IPasswordPrompt {
    QList<QThread *> threads;
    bool chooseFolder(const QString &, const QString &, const QString &, QString &AChosen) override
    {
        threads << QThread::currentThread();
        AChosen = QStringLiteral("/chosen");
        return true;
    }
    bool chooseComputer(const QString &, QString &AName) override
    {
        threads << QThread::currentThread();
        AName = QStringLiteral("pc1");
        return true;
    }
    bool execute(const TInputDlgRequest &, QString &AText) override
    {
        threads << QThread::currentThread();
        AText = QStringLiteral("secret");
        return true;
    }
};

// What the screen services answered a worker.
struct Answers {
    int box = -1;
    bool folder = false, computer = false, password = false, asked = false;
    QString chosen, name, text;

    void askAll()
    {
        box = ShowMessageBox(QStringLiteral("上書きしますか？"), MsgType::Confirmation, MsgButtons::YesNo);
        folder = folderChooser()->chooseFolder(QStringLiteral("保存先"), QString(), QString(), chosen);
        computer = folderChooser()->chooseComputer(QStringLiteral("コンピュータ名"), name);
        password = passwordPrompt()->execute(TInputDlgRequest{}, text);
        ShowListMessage(TListMessage{QStringLiteral("状態"), QStringLiteral("使用中"), {}, {}});
        asked = AskListMessage(TListMessage{QStringLiteral("状態"), QStringLiteral("使用中"), {}, {}});
        HideAnimeDialog();
    }
};

// Every window a worker asks for is routed to the screen thread for the run,
// and the services of before are back afterwards; once the window's loop
// ended under the worker (the application was told to end), the worker's
// requests are answered without windows and the run still ends.
TEST_F(WorkRunnerTest, EveryWindowAWorkerAsksForIsRoutedToTheScreenThread)
{
    RecordingMessageSink boxes;
    ScopedMessageSink scopedSink(&boxes);
    ThreadRecorder recorder;
    IFolderChooser *previousChooser = setFolderChooser(&recorder);
    ScopedPasswordPrompt scopedPrompt(&recorder);
    const TListMessageProc previousShow =
        SetListMessageProc([&](const TListMessage &) { recorder.threads << QThread::currentThread(); });
    const TListAskProc previousAsk = SetListAskProc([&](const TListMessage &) {
        recorder.threads << QThread::currentThread();
        return true;
    });
    const auto previousHide = HideAnimeDialogProc;
    HideAnimeDialogProc = [&] { recorder.threads << QThread::currentThread(); };
    const HangWatchdog watchdog(std::chrono::seconds(30), "routed windows");

    TxAnimeProgressDialog dlg;
    Answers shown;
    RunWithProgress(dlg, caller.get(), [&] { shown.askAll(); });
    EXPECT_EQ(recorder.threads.size(), 6);
    for (QThread *t : recorder.threads)
        EXPECT_EQ(t, QThread::currentThread());
    EXPECT_EQ(boxes.count(), 1);
    EXPECT_EQ(shown.box, mrYes);
    EXPECT_TRUE(shown.folder && shown.computer && shown.password && shown.asked);
    EXPECT_EQ(shown.chosen, QStringLiteral("/chosen"));
    EXPECT_EQ(shown.name, QStringLiteral("pc1"));
    EXPECT_EQ(shown.text, QStringLiteral("secret"));
    EXPECT_EQ(folderChooser(), &recorder);
    EXPECT_EQ(passwordPrompt(), &recorder);
    EXPECT_EQ(messageSink(), &boxes);

    // The application is told to end while the worker still runs.
    recorder.threads.clear();
    Answers ending;
    bool runEnded = false;
    QObject guard;
    QTimer::singleShot(0, &guard, [&] {
        RunWithProgress(dlg, caller.get(), [&] {
            QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::BlockingQueuedConnection);
            ending.askAll();
        });
        runEnded = true;
    });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(runEnded);
    EXPECT_TRUE(recorder.threads.isEmpty());
    EXPECT_EQ(boxes.count(), 1);
    EXPECT_EQ(ending.box, mrNo);
    EXPECT_FALSE(ending.folder || ending.computer || ending.password || ending.asked);
    // A run that could not start because the application is ending says so.
    QCoreApplication::exit(0);
    EXPECT_THROW(RunWithProgress(dlg, caller.get(), [] {}), std::runtime_error);
    QTimer::singleShot(0, &guard, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec(); // the application's loop starts anew

    HideAnimeDialogProc = previousHide;
    SetListAskProc(previousAsk);
    SetListMessageProc(previousShow);
    setFolderChooser(previousChooser);
}

// A box that runs a step of the test while it is shown.
class HookedMessageSink : public RecordingMessageSink {
public:
    std::function<void()> onShow;
    QList<QThread *> threads;
    int show(const QString &text, const QString &caption, MsgType type, MsgButtons buttons) override
    {
        threads << QThread::currentThread();
        if (onShow)
            std::exchange(onShow, {})();
        return RecordingMessageSink::show(text, caption, type, buttons);
    }
};

// A run never nests: one started while another is on, from a box its worker
// waits for, from a screen event while its worker works, or from the worker
// itself, is refused with an error before it touches anything. The run that is
// on still routes its worker's windows to the screen thread, ends, and gives
// back the services of before; the next run starts as usual.
TEST_F(WorkRunnerTest, ARunStartedWhileAnotherIsOnIsRefusedAndTheFirstGoesOn)
{
    enum class From { BoxTheWorkerWaitsFor, ScreenEventWhileTheWorkerWorks, TheWorkerItself };
    const std::pair<const char *, From> cases[] = {
        {"from a box the worker waits for", From::BoxTheWorkerWaitsFor},
        {"from a screen event while the worker works", From::ScreenEventWhileTheWorkerWorks},
        {"from the worker itself", From::TheWorkerItself},
    };
    HookedMessageSink boxes;
    ScopedMessageSink scopedSink(&boxes);
    ThreadRecorder recorder;
    IFolderChooser *previousChooser = setFolderChooser(&recorder);
    ScopedPasswordPrompt scopedPrompt(&recorder);
    const auto previousHide = HideAnimeDialogProc;
    QList<QThread *> hidden;
    HideAnimeDialogProc = [&] { hidden << QThread::currentThread(); };
    QThread *const screen = QThread::currentThread();
    const HangWatchdog watchdog(std::chrono::seconds(60), "nested runs");

    for (const auto &[name, from] : cases) {
        SCOPED_TRACE(name);
        boxes.clear();
        boxes.threads.clear();
        recorder.threads.clear();
        hidden.clear();
        TxAnimeProgressDialog first;
        first.SetCaption(QStringLiteral("一つ目"));
        TxAnimeProgressDialog second;
        bool secondWorked = false;
        QString refusal;
        std::atomic<bool> attempted{false};
        const auto attempt = [&] {
            try {
                RunWithProgress(second, caller.get(), [&] { secondWorked = true; });
            } catch (const std::runtime_error &e) {
                refusal = QString::fromUtf8(e.what());
            }
            attempted = true;
        };
        Answers answers;
        RunWithProgress(first, caller.get(), [&] {
            switch (from) {
            case From::BoxTheWorkerWaitsFor:
                boxes.onShow = attempt;
                ShowMessageBox(QStringLiteral("開始しますか？"), MsgType::Confirmation, MsgButtons::YesNo);
                break;
            case From::ScreenEventWhileTheWorkerWorks:
                QMetaObject::invokeMethod(qApp, attempt, Qt::QueuedConnection);
                while (!attempted)
                    QThread::msleep(1);
                break;
            case From::TheWorkerItself:
                attempt();
                break;
            }
            // The first run's routes are still its own.
            answers.askAll();
        });
        EXPECT_TRUE(attempted);
        EXPECT_EQ(refusal.toStdString(), "他の処理の実行中のため処理を開始できませんでした。");
        EXPECT_FALSE(secondWorked);
        EXPECT_EQ(second.Handle(), nullptr);
        // Every window of the first run came up on the screen thread.
        EXPECT_EQ(answers.box, mrYes);
        EXPECT_TRUE(answers.folder && answers.computer && answers.password);
        EXPECT_EQ(answers.chosen, QStringLiteral("/chosen"));
        EXPECT_EQ(recorder.threads.size(), 3);
        EXPECT_EQ(hidden.size(), 1);
        EXPECT_FALSE(boxes.threads.isEmpty());
        for (QThread *t : recorder.threads + boxes.threads + hidden)
            EXPECT_EQ(t, screen);
        EXPECT_EQ(first.Handle(), nullptr);
        EXPECT_TRUE(caller->isEnabled());
        // The services of before are back, and the next run starts.
        EXPECT_EQ(messageSink(), &boxes);
        EXPECT_EQ(folderChooser(), &recorder);
        EXPECT_EQ(passwordPrompt(), &recorder);
        RunWithProgress(second, caller.get(), [&] { secondWorked = true; });
        EXPECT_TRUE(secondWorked);
    }
    HideAnimeDialogProc = previousHide;
    setFolderChooser(previousChooser);
}

// The screen services' own windows refuse to be built on a worker that is
// not routed through a run.
TEST_F(WorkRunnerTest, ScreenServicesRefuseAWorkerOutsideARun)
{
    TMessageBox2Sink box2;
    TStandardMessageSink standard;
    TStandardFolderChooser chooser;
    TInputDlgPrompt prompt;
    const std::pair<const char *, std::function<void()>> calls[] = {
        {"message box", [&] { box2.show(QStringLiteral("a"), QString(), MsgType::Information, MsgButtons::Ok); }},
        {"standard box", [&] { standard.show(QStringLiteral("a"), QString(), MsgType::Information, MsgButtons::Ok); }},
        {"folder", [&] {
             QString f;
             chooser.chooseFolder(QStringLiteral("t"), QString(), QString(), f);
         }},
        {"computer", [&] {
             QString n;
             chooser.chooseComputer(QStringLiteral("t"), n);
         }},
        {"password", [&] {
             QString t;
             prompt.execute(TInputDlgRequest{}, t);
         }},
    };
    const int windowsBefore = int(QApplication::topLevelWidgets().size());
    for (const auto &[name, call] : calls) {
        SCOPED_TRACE(name);
        bool refused = false;
        std::thread worker([&] {
            try {
                call();
            } catch (const EOffScreenThread &) {
                refused = true;
            }
        });
        worker.join();
        EXPECT_TRUE(refused);
    }
    EXPECT_EQ(int(QApplication::topLevelWidgets().size()), windowsBefore);
    EXPECT_EQ(prompt.Dialog(), nullptr);
}

} // namespace
