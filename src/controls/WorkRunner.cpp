#include "controls/WorkRunner.h"

#include "foundation/FolderUtils.h"
#include "foundation/ListMessage.h"
#include "foundation/MessageSink.h"
#include "foundation/PasswordPrompt.h"
#include "foundation/ShellHooks.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace {

// The run's way to the screen thread. A call from the worker is carried out
// on the screen thread while the worker waits. Once the window's loop has
// ended under a worker that still runs (the program is ending: a window
// opened now would close at once with an answer nobody gave), the requests
// are answered without windows, with the answer that stops rather than goes
// on.
class ScreenRoute {
public:
    explicit ScreenRoute(QObject *screenContext) : m_context(screenContext) {}

    // Screen thread only.
    void setEnding() { m_ending = true; }

    template <class Show, class Ending>
    auto call(const Show &AShow, const Ending &AEnding)
    {
        using R = decltype(AShow());
        const auto pick = [&]() -> R { return m_ending ? AEnding() : AShow(); };
        if (QThread::currentThread() == m_context->thread())
            return pick();
        // The program ends from under the screen thread's loop: nothing
        // there answers any more.
        if (ProgramEnding())
            return AEnding();
        std::conditional_t<std::is_void_v<R>, bool, R> result{};
        std::exception_ptr error;
        QMetaObject::invokeMethod(
            m_context,
            [&] {
                try {
                    if constexpr (std::is_void_v<R>)
                        pick();
                    else
                        result = pick();
                } catch (...) {
                    error = std::current_exception();
                }
            },
            Qt::BlockingQueuedConnection);
        if (error)
            std::rethrow_exception(error);
        if constexpr (!std::is_void_v<R>)
            return result;
    }

private:
    QObject *m_context;
    bool m_ending = false;
};

void printUnshown(const QString &AText)
{
    std::fprintf(stderr, "%s\n", qPrintable(QString(AText).replace(QLatin1Char('\r'), QLatin1Char('\n'))));
}

// What Escape answers: Cancel, else No, else the only button.
int escapeAnswer(MsgButtons AButtons)
{
    switch (AButtons) {
    case MsgButtons::OkCancel:
    case MsgButtons::YesNoCancel:
        return mrCancel;
    case MsgButtons::YesNo:
        return mrNo;
    case MsgButtons::Ok:
    case MsgButtons::Yes:
        break;
    }
    return FirstButtonResult(AButtons);
}

class RoutedMessageSink : public IMessageSink {
public:
    RoutedMessageSink(IMessageSink *target, ScreenRoute &route) : m_target(target), m_route(route) {}

    int show(const QString &text, const QString &caption, MsgType type, MsgButtons buttons) override
    {
        return m_route.call([&] { return m_target->show(text, caption, type, buttons); },
                            [&] {
                                printUnshown(text);
                                return escapeAnswer(buttons);
                            });
    }

    int showMessage2(TMessage2InfoRec &rec) override
    {
        return m_route.call([&] { return m_target->showMessage2(rec); },
                            [&] {
                                printUnshown(Message2Text(ShownMessage2(rec)));
                                return int(mrCancel);
                            });
    }

private:
    IMessageSink *m_target;
    ScreenRoute &m_route;
};

class RoutedFolderChooser : public IFolderChooser {
public:
    RoutedFolderChooser(IFolderChooser *target, ScreenRoute &route) : m_target(target), m_route(route) {}

    bool chooseFolder(const QString &ATitle, const QString &AStartPath, const QString &ARoot, QString &AChosen) override
    {
        return m_route.call([&] { return m_target->chooseFolder(ATitle, AStartPath, ARoot, AChosen); },
                            [] { return false; });
    }

    bool chooseComputer(const QString &APrompt, QString &AName) override
    {
        return m_route.call([&] { return m_target->chooseComputer(APrompt, AName); }, [] { return false; });
    }

private:
    IFolderChooser *m_target;
    ScreenRoute &m_route;
};

class RoutedPasswordPrompt : public IPasswordPrompt {
public:
    RoutedPasswordPrompt(IPasswordPrompt *target, ScreenRoute &route) : m_target(target), m_route(route) {}

    bool execute(const TInputDlgRequest &ARequest, QString &AInputText) override
    {
        return m_route.call([&] { return m_target->execute(ARequest, AInputText); }, [] { return false; });
    }

private:
    IPasswordPrompt *m_target;
    ScreenRoute &m_route;
};

// Every screen service a worker may reach, routed for the run's length; the
// services installed before are back afterwards.
class ScopedScreenRoutes {
public:
    ScopedScreenRoutes(QObject *screenContext)
        : m_route(screenContext), m_sink(messageSink(), m_route), m_scopedSink(&m_sink),
          m_chooser(folderChooser(), m_route), m_prompt(passwordPrompt(), m_route)
    {
        m_previousChooser = setFolderChooser(&m_chooser);
        m_previousPrompt = passwordPrompt();
        if (m_previousPrompt)
            setPasswordPrompt(&m_prompt);
        m_previousListShow = SetListMessageProc({});
        if (m_previousListShow) {
            SetListMessageProc([this, target = m_previousListShow](const TListMessage &AMessage) {
                m_route.call([&] { target(AMessage); },
                             [&] {
                                 printUnshown(AMessage.Caption + QLatin1Char('\r')
                                              + AMessage.Lines.join(QLatin1Char('\r')));
                             });
            });
        }
        m_previousListAsk = SetListAskProc({});
        if (m_previousListAsk) {
            SetListAskProc([this, target = m_previousListAsk](const TListMessage &AMessage) {
                return m_route.call([&] { return target(AMessage); }, [] { return false; });
            });
        }
        m_previousHide = HideAnimeDialogProc;
        if (m_previousHide) {
            HideAnimeDialogProc = [this, target = m_previousHide] { m_route.call([&] { target(); }, [] {}); };
        }
    }

    ~ScopedScreenRoutes()
    {
        HideAnimeDialogProc = m_previousHide;
        SetListAskProc(m_previousListAsk);
        SetListMessageProc(m_previousListShow);
        if (m_previousPrompt)
            setPasswordPrompt(m_previousPrompt);
        setFolderChooser(m_previousChooser);
    }

    ScopedScreenRoutes(const ScopedScreenRoutes &) = delete;
    ScopedScreenRoutes &operator=(const ScopedScreenRoutes &) = delete;

    ScreenRoute &route() { return m_route; }

private:
    ScreenRoute m_route;
    RoutedMessageSink m_sink;
    ScopedMessageSink m_scopedSink;
    RoutedFolderChooser m_chooser;
    RoutedPasswordPrompt m_prompt;
    IFolderChooser *m_previousChooser = nullptr;
    IPasswordPrompt *m_previousPrompt = nullptr;
    TListMessageProc m_previousListShow;
    TListAskProc m_previousListAsk;
    std::function<void()> m_previousHide;
};

// Runs the thread's events until the work is over.
class WorkRunnerScreenWaiter : public IWorkWaiter {
public:
    void WaitFor(const TWorkStart &AStart) override
    {
        // The done function may come from any thread; it reaches the loop
        // only while the loop is there.
        struct State {
            std::mutex mutex;
            bool over = false;
            QEventLoop *loop = nullptr;
        };
        const ScopedWorkRun run;
        QEventLoop loop;
        auto state = std::make_shared<State>();
        state->loop = &loop;
        const auto over = [state] {
            const std::lock_guard<std::mutex> lock(state->mutex);
            return state->over;
        };
        AStart([state] {
            const std::lock_guard<std::mutex> lock(state->mutex);
            state->over = true;
            if (state->loop)
                QMetaObject::invokeMethod(state->loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        if (!over())
            loop.exec();
        // The loop ended before the work did (the program is ending): the
        // work still needs the events.
        ServeEventsUntil(over);
        const std::lock_guard<std::mutex> lock(state->mutex);
        state->loop = nullptr;
    }
};

WorkRunnerScreenWaiter g_screenWorkWaiter;

const char *const WorkNotStarted = "プログラムの終了中のため処理を開始できませんでした。";
const char *const RunAlreadyOn = "他の処理の実行中のため処理を開始できませんでした。";

// The hooks a run routes are the program's own, swapped for the run's whole
// length while its worker reads them: a run never nests. Taken before
// anything of the run is touched, so a refused call leaves the run that is on
// as it was.
std::atomic<bool> g_runOn{false};

class RunSlot {
public:
    RunSlot()
    {
        if (g_runOn.exchange(true))
            throw std::runtime_error(RunAlreadyOn);
    }
    ~RunSlot() { g_runOn = false; }
    RunSlot(const RunSlot &) = delete;
    RunSlot &operator=(const RunSlot &) = delete;
};

} // namespace

void TProgressWindowHook::SetInfoLabel(const QString &AText)
{
    QMetaObject::invokeMethod(
        &m_dialog, [d = &m_dialog, AText] { d->SetInfoLabel(AText); }, Qt::AutoConnection);
}

void TProgressWindowHook::SetProgressText(const QString &AText)
{
    QMetaObject::invokeMethod(
        &m_dialog, [d = &m_dialog, AText] { d->SetProgressText(AText); }, Qt::AutoConnection);
}

bool TProgressWindowHook::Cancelled() const
{
    return m_dialog.CancelRequested().load(std::memory_order_relaxed) || ProgramEnding();
}

void TProgressWindowHook::BringToFront()
{
    QMetaObject::invokeMethod(
        &m_dialog,
        [d = &m_dialog] {
            if (QWidget *w = d->Handle()) {
                w->raise();
                w->activateWindow();
            }
        },
        Qt::AutoConnection);
}

void ServeEventsUntil(const std::function<bool()> &ADone)
{
    // Not a nested loop: one started while the application is told to end
    // returns at once. Input stays queued; nothing but the work is served.
    while (!ADone())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents);
}

void RunWithProgress(TxAnimeProgressDialog &ADialog, QWidget *ASender, const std::function<void()> &AWork)
{
    const RunSlot slot;
    QObject context;
    ScopedScreenRoutes routes(&context);
    const ScopedWorkRun run;

    std::exception_ptr error; // written by the worker before it ends
    bool started = false;     // these two on the screen thread only
    bool ended = false;
    // Taken before the thread starts, let go by the worker as it ends.
    std::optional<ScopedWorker> workerMark;
    std::unique_ptr<QThread> worker(QThread::create([&error, &AWork, &workerMark] {
        try {
            AWork();
        } catch (...) {
            error = std::current_exception();
        }
        workerMark.reset();
    }));
    QObject::connect(
        worker.get(), &QThread::finished, &context,
        [&ADialog, &error, &ended] {
            ended = true;
            ADialog.Finish(error);
        },
        Qt::QueuedConnection);

    std::exception_ptr windowError;
    try {
        ADialog.ExecuteUntilFinished(ASender, [&worker, &started, &workerMark] {
            started = true;
            workerMark.emplace();
            worker->start();
        });
    } catch (...) {
        windowError = std::current_exception();
    }
    if (started && !ended) {
        // The window's loop ended under the worker (the application was told
        // to end): its requests are still served, until it has ended.
        routes.route().setEnding();
        ServeEventsUntil([&ended] { return ended; });
    }
    worker->wait();
    workerMark.reset();
    if (windowError)
        std::rethrow_exception(windowError);
    if (error)
        std::rethrow_exception(error);
    if (!started)
        throw std::runtime_error(WorkNotStarted);
}

void RunWithProgress(TxAnimeProgressDialog &ADialog, QWidget *ASender,
                     const std::function<void(IWorkProgress &AProgress)> &AWork)
{
    TProgressWindowHook hook(ADialog);
    RunWithProgress(ADialog, ASender, std::function<void()>([&hook, &AWork] { AWork(hook); }));
}

IWorkWaiter *screenWorkWaiter()
{
    return &g_screenWorkWaiter;
}
