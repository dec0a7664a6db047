#include "controls/WorkRunner.h"

#include "foundation/MessageSink.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <exception>
#include <memory>

namespace {

// Shows the boxes of the worker on the screen thread, through the sink that
// was installed before, while the worker waits for the answer.
class WorkRunnerScreenSink : public IMessageSink {
public:
    WorkRunnerScreenSink(IMessageSink *target, QObject *screenContext) : m_target(target), m_context(screenContext) {}

    int show(const QString &text, const QString &caption, MsgType type, MsgButtons buttons) override
    {
        if (QThread::currentThread() == m_context->thread())
            return m_target->show(text, caption, type, buttons);
        int result = mrNone;
        QMetaObject::invokeMethod(
            m_context, [&] { result = m_target->show(text, caption, type, buttons); },
            Qt::BlockingQueuedConnection);
        return result;
    }

    int showMessage2(TMessage2InfoRec &rec) override
    {
        if (QThread::currentThread() == m_context->thread())
            return m_target->showMessage2(rec);
        int result = mrNone;
        QMetaObject::invokeMethod(
            m_context, [&] { result = m_target->showMessage2(rec); }, Qt::BlockingQueuedConnection);
        return result;
    }

private:
    IMessageSink *m_target;
    QObject *m_context;
};

// Runs the thread's events until the work is over.
class WorkRunnerScreenWaiter : public IWorkWaiter {
public:
    void WaitFor(const TWorkStart &AStart) override
    {
        QEventLoop loop;
        auto over = std::make_shared<bool>(false);
        QPointer<QEventLoop> guard(&loop);
        AStart([over, guard] {
            *over = true;
            if (guard)
                QMetaObject::invokeMethod(guard.data(), &QEventLoop::quit, Qt::QueuedConnection);
        });
        if (!*over)
            loop.exec();
    }
};

WorkRunnerScreenWaiter g_screenWorkWaiter;

} // namespace

void TProgressWindowHook::SetInfoLabel(const QString &AText)
{
    QMetaObject::invokeMethod(&m_dialog, [d = &m_dialog, AText] { d->SetInfoLabel(AText); }, Qt::AutoConnection);
}

void TProgressWindowHook::SetProgressText(const QString &AText)
{
    QMetaObject::invokeMethod(&m_dialog, [d = &m_dialog, AText] { d->SetProgressText(AText); }, Qt::AutoConnection);
}

bool TProgressWindowHook::Cancelled() const
{
    return m_dialog.CancelRequested().load(std::memory_order_relaxed);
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

void RunWithProgress(TxAnimeProgressDialog &ADialog, QWidget *ASender, const std::function<void()> &AWork)
{
    QObject context;
    WorkRunnerScreenSink sink(messageSink(), &context);
    ScopedMessageSink scopedSink(&sink);

    std::exception_ptr error; // written by the worker before it ends
    std::unique_ptr<QThread> worker(QThread::create([&error, &AWork] {
        try {
            AWork();
        } catch (...) {
            error = std::current_exception();
        }
    }));
    QObject::connect(worker.get(), &QThread::finished, &context, [&ADialog, &error] { ADialog.Finish(error); },
                     Qt::QueuedConnection);

    try {
        ADialog.ExecuteUntilFinished(ASender, [&worker] { worker->start(); });
    } catch (...) {
        // The window has closed; the worker has ended already or ends now.
        worker->wait();
        throw;
    }
    worker->wait();
}

void RunWithProgress(TxAnimeProgressDialog &ADialog, QWidget *ASender,
                     const std::function<void(IWorkProgress &AProgress)> &AWork)
{
    TProgressWindowHook hook(ADialog);
    RunWithProgress(ADialog, ASender, std::function<void()>([&hook, &AWork] { AWork(hook); }));
}

IWorkWaiter *screenWorkWaiter() { return &g_screenWorkWaiter; }
