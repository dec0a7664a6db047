#pragma once
// Long export work off the screen thread, behind the progress dialog.
//
// The work runs on a worker thread with a data module of its own, attached to
// the data set the given data module has open, so the screen thread's
// connection and transactions are never touched from two threads. The
// dialog shows modally meanwhile; the journal aggregation's progress reaches
// it by queued signals, and once the dialog's Cancel is set every further
// progress call answers "stop" (an atomic flag, read on every call). Message
// boxes the work shows are shown on the screen thread while the worker
// waits. Execute returns once the worker has ended and raises the work's
// error again with its own type.
#include "controls/AnimeProgressDialog.h"
#include "tax/SiwakeSyuukei.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <atomic>
#include <exception>
#include <functional>

class TDM;
class TSyohizeiDataExport;

class TExportProgressRun : public QObject {
    Q_OBJECT
public:
    using TWork = std::function<void(TDM &workerDm, const TSiwakeSyuukeiProgress &progress)>;

    explicit TExportProgressRun(TxAnimeProgressDialog &ADialog, QObject *parent = nullptr);
    ~TExportProgressRun() override;

    // Shows the dialog over ASender's window and runs AWork on a worker whose
    // data module is attached to ADM's open data set (same database, user of
    // the system settings). Raises fb::Error when that attachment fails.
    void Execute(QWidget *ASender, TDM &ADM, const TWork &AWork);

    // Journal lines the aggregation reported so far.
    qint64 LinesRead() const { return m_lines.load(); }
    // Text of the progress line for a number of lines.
    static QString ProgressText(qint64 lines);

signals:
    // Emitted on the worker, at most every ~100 ms, and delivered queued.
    void progressed(qint64 linesRead);

private:
    bool onProgress(qint64 lines);

    TxAnimeProgressDialog &m_dialog;
    std::atomic<qint64> m_lines{0};
    QElapsedTimer m_sinceReport; // worker only
};

// Runs AWork on a worker thread while ADialog shows modally over ASender's
// window; boxes the work shows appear on the screen thread while the worker
// waits. Returns once the worker has ended and raises the work's error again
// with its own type. AWork must not touch widgets.
void RunWithProgress(TxAnimeProgressDialog &ADialog, QWidget *ASender, const std::function<void()> &AWork);

// Writes the link file of AExport to APath (see WriteLinkFile) on a worker
// behind ADialog. A Cancel click stops the run with EDataExportError code 16
// (when the dialog offers Cancel).
void WriteLinkFileWithProgress(TxAnimeProgressDialog &ADialog, QWidget *ASender, TDM &ADM,
                               TSyohizeiDataExport &AExport, const QString &APath);

