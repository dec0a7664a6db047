/*
 * Runs a long piece of work on a worker thread while a dialog holds the screen thread. Execute
 * fills the shared lists, copies the connection parameters and hands RunWithProgress a job that
 * opens its own data module. Progress goes from the job through onProgress and the progressed
 * signal to the dialog, and the cancel flag is the way back. An exception is caught on the worker
 * and handed to the dialog once the thread has finished.
 */
#include "controls/ExportProgressRun.h"

#include "database/DataModule.h"
#include "export/LinkFileWrite.h"
#include "export/SyohizeiDataExport.h"
#include "foundation/GlobalRecords.h"
#include "foundation/MessageSink.h"
#include "platform/fb/Database.h"
#include "tax/TaxKbn.h"
#include "tax/ZeiRitu.h"

#include <QCoreApplication>
#include <QLocale>
#include <QThread>

#include <memory>

namespace {

constexpr qint64 ReportEveryMs = 100;
// The clock is read only every this many lines.
constexpr qint64 ClockEveryLines = 1024;

// Shows the boxes of the worker on the screen thread, through the sink that
// was installed before, while the worker waits for the answer.
class ScreenThreadSink : public IMessageSink {
public:
    ScreenThreadSink(IMessageSink *target, QObject *screenContext) : m_target(target), m_context(screenContext) {}

    int show(const QString &text, const QString &caption, MsgType type, MsgButtons buttons) override
    {
        // On the screen thread itself the box is shown directly, since a blocking queued call to
        // the calling thread's own event loop would deadlock.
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

// The process-wide lists the aggregation reads are filled on the screen
// thread before the worker starts, so the worker only reads them.
void primeSharedLists()
{
    TTaxKbnRec rec;
    GetTaxKbnRec(0, rec);
    if (ZeiRituList.isEmpty())
        InitZeiRituList();
}

} // namespace

TExportProgressRun::TExportProgressRun(TxAnimeProgressDialog &ADialog, QObject *parent)
    : QObject(parent), m_dialog(ADialog)
{
    // Queued, because the signal is emitted on the worker while the dialog's text has to be set on
    // the thread this object lives in.
    connect(this, &TExportProgressRun::progressed, this,
            [this](qint64 lines) { m_dialog.SetProgressText(ProgressText(lines)); }, Qt::QueuedConnection);
}

TExportProgressRun::~TExportProgressRun() = default;

QString TExportProgressRun::ProgressText(qint64 lines)
{
    return QStringLiteral("仕訳 %1 行を集計しました").arg(QLocale(QLocale::Japanese).toString(lines));
}

bool TExportProgressRun::onProgress(qint64 lines)
{
    if (m_dialog.CancelRequested().load(std::memory_order_relaxed))
        return false;
    m_lines.store(lines, std::memory_order_relaxed);
    // With counts rising by one, a count of 1024 after 60 ms reports nothing and 2048 after 120 ms
    // does. A count that is no multiple of 1024 is not reported, so the text can lag behind
    // LinesRead.
    if (lines % ClockEveryLines == 0 && m_sinceReport.elapsed() >= ReportEveryMs) {
        m_sinceReport.restart();
        emit progressed(lines);
    }
    return true;
}

void TExportProgressRun::Execute(QWidget *ASender, TDM &ADM, const TWork &AWork)
{
    m_lines = 0;
    m_dialog.SetProgressText(QString());
    primeSharedLists();

    // Built on the calling thread and captured by value, so the job opens its connection without
    // reading ADM.
    fb::ConnectParams params(ADM.IBDatabaseDAT.name(), SystemDef.IBUSER, SystemDef.PASWORD);
    params.charSet = DbCharSet;

    const TSiwakeSyuukeiProgress progress = [this](qint64 lines) { return onProgress(lines); };
    RunWithProgress(m_dialog, ASender, [this, params, AWork, progress] {
        TDM workerDm;
        workerDm.IBDatabaseDAT.connect(params);
        // Started before the work, since onProgress reads elapsed() and an unstarted timer gives
        // no defined value.
        m_sinceReport.start();
        AWork(workerDm, progress);
    });
}

void RunWithProgress(TxAnimeProgressDialog &ADialog, QWidget *ASender, const std::function<void()> &AWork)
{
    // Lives on the calling thread and so decides where the boxes and the finished handler run.
    QObject context;
    ScreenThreadSink sink(messageSink(), &context);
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
    // The finished signal comes before the thread has fully ended, and destroying a running
    // QThread aborts the program.
    worker->wait();
}

void WriteLinkFileWithProgress(TxAnimeProgressDialog &ADialog, QWidget *ASender, TDM &ADM,
                               TSyohizeiDataExport &AExport, const QString &APath)
{
    TExportProgressRun run(ADialog);
    run.Execute(ASender, ADM, [&AExport, &APath](TDM &workerDm, const TSiwakeSyuukeiProgress &progress) {
        // The exporter goes back to the screen thread's data module however
        // the run ends.
        struct Restore {
            // The destructor runs before workerDm, which belongs to the enclosing job, is
            // destroyed, so the exporter keeps no pointer to a dead data module, even after an
            // exception.
            TSyohizeiDataExport &e;
            ~Restore()
            {
                e.SetRunDataModule(nullptr);
                e.SetProgress({});
            }
        } restore{AExport};
        AExport.SetRunDataModule(&workerDm);
        AExport.SetProgress(progress);
        WriteLinkFile(AExport, APath);
    });
}
