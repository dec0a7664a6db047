/*
 * Runs the link export on a data module of its own, so that the screen thread can go on using its
 * connection. The constructor copies the connection settings and fills the shared lists; Run then
 * connects a second data module, and WriteLinkFile lends it to the exporter while the file is
 * written. The line count flows from the aggregation through onProgress to the progress window,
 * and a cancel flows back as false.
 */
#include "app/LinkExportRun.h"

#include "database/DataModule.h"
#include "export/LinkFileWrite.h"
#include "export/SyohizeiDataExport.h"
#include "foundation/GlobalRecords.h"
#include "tax/TaxKbn.h"
#include "tax/ZeiRitu.h"

#include <QLocale>

namespace {

constexpr qint64 LinkExportReportEveryMs = 100;
// The clock is read only every this many lines.
constexpr qint64 LinkExportClockEveryLines = 1024;

// The process-wide lists the aggregation reads are filled on the screen
// thread before the worker starts, so the worker only reads them.
void primeLinkExportLists()
{
    TTaxKbnRec rec;
    GetTaxKbnRec(0, rec);
    if (ZeiRituList.isEmpty())
        InitZeiRituList();
}

} // namespace

TLinkExportRun::TLinkExportRun(TDM &ADM)
    : m_params(ADM.IBDatabaseDAT.name(), SystemDef.IBUSER, SystemDef.PASWORD)
{
    m_params.charSet = DbCharSet;
    primeLinkExportLists();
}

QString TLinkExportRun::ProgressText(qint64 lines)
{
    return QStringLiteral("仕訳 %1 行を集計しました").arg(QLocale(QLocale::Japanese).toString(lines));
}

bool TLinkExportRun::onProgress(IWorkProgress &AProgress, qint64 lines)
{
    if (AProgress.Cancelled())
        return false;
    // Stored before the throttle below, so LinesRead stays current even when no text is sent.
    m_lines.store(lines, std::memory_order_relaxed);
    if (lines % LinkExportClockEveryLines == 0 && m_sinceReport.elapsed() >= LinkExportReportEveryMs) {
        m_sinceReport.restart();
        AProgress.SetProgressText(ProgressText(lines));
    }
    return true;
}

void TLinkExportRun::Run(IWorkProgress &AProgress, const TWork &AWork)
{
    m_lines = 0;
    AProgress.SetProgressText(QString());
    TDM workerDm;
    workerDm.IBDatabaseDAT.connect(m_params);
    m_sinceReport.start();
    AWork(workerDm, [this, &AProgress](qint64 lines) { return onProgress(AProgress, lines); });
}

void TLinkExportRun::WriteLinkFile(IWorkProgress &AProgress, TSyohizeiDataExport &AExport, const QString &APath)
{
    Run(AProgress, [&AExport, &APath](TDM &workerDm, const TSiwakeSyuukeiProgress &progress) {
        // The destructor detaches the exporter even when the write throws. workerDm dies as Run
        // returns, so the exporter must not keep the pointer any longer.
        struct Restore {
            TSyohizeiDataExport &e;
            ~Restore()
            {
                e.SetRunDataModule(nullptr);
                e.SetProgress({});
            }
        } restore{AExport};
        AExport.SetRunDataModule(&workerDm);
        AExport.SetProgress(progress);
        ::WriteLinkFile(AExport, APath);
    });
}
