#pragma once
// The link export's part of a run behind the progress window: the export
// works on the runner's worker with a data module of its own, attached to the
// data set the screen thread's data module has open, so the screen thread's
// connection and transactions are never touched from two threads. The journal
// aggregation's progress goes to the work's progress hook as a line count (at
// most every ~100 ms), and once the hook is cancelled every further progress
// call answers "stop".
#include "foundation/WorkProgress.h"
#include "platform/fb/Database.h"
#include "tax/SiwakeSyuukei.h"

#include <QElapsedTimer>
#include <QString>

#include <atomic>
#include <functional>

class TDM;
class TSyohizeiDataExport;

class TLinkExportRun {
public:
    using TWork = std::function<void(TDM &workerDm, const TSiwakeSyuukeiProgress &progress)>;

    // On the screen thread, before the worker starts: fills the process-wide
    // lists the aggregation reads and takes the attachment of ADM's open data
    // set (same database, user of the system settings).
    explicit TLinkExportRun(TDM &ADM);

    // On the worker: attaches a data module of its own and runs AWork on it,
    // reporting to AProgress. Raises fb::Error when that attachment fails.
    void Run(IWorkProgress &AProgress, const TWork &AWork);
    // On the worker: writes the link file of AExport to APath (see
    // WriteLinkFile) through Run. A cancelled hook stops the run with
    // EDataExportError code 16; the exporter works on the screen thread's data
    // module again however the run ends.
    void WriteLinkFile(IWorkProgress &AProgress, TSyohizeiDataExport &AExport, const QString &APath);

    // Journal lines the aggregation reported so far.
    qint64 LinesRead() const { return m_lines.load(); }
    // Text of the progress line for a number of lines.
    static QString ProgressText(qint64 lines);

private:
    bool onProgress(IWorkProgress &AProgress, qint64 lines);

    fb::ConnectParams m_params;
    std::atomic<qint64> m_lines{0};
    QElapsedTimer m_sinceReport; // worker only
};
