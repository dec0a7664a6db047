/*
 * Runs the link file export without the wizard, as a session that sets up the program's globals
 * and data module, opens one data set at a time and writes files from it. The constructor must
 * come before anything that uses DM, then Open() loads the company information and Export() may be
 * called repeatedly. Message boxes go to a recording sink, from which Open() takes its error text
 * and Export() its list of boxes. Application info, connection settings, tax lists and DM are
 * process-wide, so two sessions must not overlap.
 */
#include "LinkExportDriver.h"

#include "database/CompanyInfo.h"
#include "database/DataModule.h"
#include "export/DataExportError.h"
#include "export/LinkExportPrepare.h"
#include "export/LinkFileWrite.h"
#include "export/SyohizeiDataExport.h"
#include "foundation/AppInfo.h"
#include "foundation/GlobalRecords.h"
#include "foundation/MessageSink.h"
#include "foundation/ProductConstants.h"
#include "tax/DataModuleHooks.h"
#include "tax/TaxKbn.h"
#include "tax/ZeiRitu.h"

#include <QElapsedTimer>
#include <QFileInfo>

namespace linkexport {

namespace {

// A variable that is set but empty counts as set, so the result is then empty and not the
// fallback.
QString envOr(const char *name, const QString &fallback)
{
    return qEnvironmentVariableIsSet(name) ? qEnvironmentVariable(name) : fallback;
}

} // namespace

TLinkExportSession::TLinkExportSession(const QString &appInfoProgramPath)
{
    resetGlobals();
    SetDefaultAppInfo(AppInfo);
    if (!appInfoProgramPath.isEmpty() && QFileInfo::exists(AppInfoIniPath(appInfoProgramPath))) {
        // Read into a separate record with its own defaults, so a failed read leaves AppInfo
        // untouched.
        TAppInfoRec read;
        SetDefaultAppInfo(read);
        if (ReadAppInfoIni(appInfoProgramPath, read) == AppInfoRead)
            AppInfo = read;
    }
    SetProductConstants(AppInfo);

    AppType = vqatSA;
    SystemDef.SERVERNAME.clear();
    SystemDef.IBUSER = envOr("TV_DB_USER", QStringLiteral("SYSDBA"));
    SystemDef.PASWORD = envOr("TV_DB_PASSWORD", QString());

    // The sink and the hooks are in place before the data module is created, so they already apply
    // during its creation.
    m_scopedSink = std::make_unique<ScopedMessageSink>(&m_sink);
    InstallTaxDataModuleHooks();
    CreateDataModule();
}

TLinkExportSession::~TLinkExportSession()
{
    // Undoes the constructor in reverse: the connection is closed while DM exists, and the hooks
    // go only after DM.
    Close();
    DestroyDataModule();
    RemoveTaxDataModuleHooks();
    TaxKbnList.clear();
    ZeiRituList.clear();
    m_scopedSink.reset();
    resetGlobals();
}

bool TLinkExportSession::Open(const QString &dataFolder, QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    Close();
    m_sink.clear();
    // The tax master and rate list of another data set must not carry over.
    TaxKbnList.clear();
    ZeiRituList.clear();

    SystemDef.IBPATHDAT = dataFolder;
    // The folder is remembered only after both steps succeed; on failure the text of the last box,
    // if any, goes into the error.
    if (!DM->fnAccDatConnected(QString(), dataFolder, false)) {
        const QString shown = m_sink.entries().isEmpty() ? QString() : m_sink.last().text;
        return fail(QStringLiteral("cannot open the data set in %1 %2").arg(dataFolder, shown).trimmed());
    }
    if (!fnGetAccInfo(*DM)) {
        const QString shown = m_sink.entries().isEmpty() ? QString() : m_sink.last().text;
        Close();
        return fail(QStringLiteral("cannot read the company information: %1").arg(shown));
    }
    m_dataFolder = dataFolder;
    return true;
}

bool TLinkExportSession::IsOpen() const
{
    return DM && DM->IBDatabaseDAT.isConnected();
}

void TLinkExportSession::Close()
{
    if (DM && DM->IBDatabaseDAT.isConnected())
        DM->fnAccDatDisConnected(m_dataFolder, false, false, false);
    m_dataFolder.clear();
    ClearAccInf();
}

void TLinkExportSession::Prepare(TSyohizeiDataExport &AExport, int startCell, int endCell) const
{
    // What the wizard copies once the data set is chosen ...
    PrepareLinkExport(AExport, m_dataFolder);
    // ... and the period chosen on the settings page; the panel's last cell
    // stays the data set's last cell.
    if (startCell >= 0)
        AExport.KikanFrom = startCell;
    if (endCell >= 0)
        AExport.KikanTo = endCell;
}

TLinkExportOutcome TLinkExportSession::Export(const QString &outFile, int startCell, int endCell)
{
    TLinkExportOutcome out;
    m_sink.clear();
    QElapsedTimer timer;
    timer.start();
    {
        // The inner block destroys the exporter before the time is taken and the boxes are
        // collected, so both include its clean-up.
        TSyohizeiDataExport exporter(QString(), outFile, 1);
        Prepare(exporter, startCell, endCell);
        QStringList documentNotices;
        try {
            // The wizard's refusals hold on this road too.
            EnsureLinkExportAllowed(exporter, DM->fnGetDataBaseVer());
            documentNotices = WriteLinkFile(exporter, outFile);
            out.written = true;
        } catch (const EDataExportError &e) {
            out.errorCode = e.ErrorCode();
            out.message = e.Message();
            out.context = e.Context();
        } catch (const std::exception &e) {
            out.errorCode = -1;
            out.message = FailureMessage(QStringLiteral("中間ファイルの作成に失敗しました。"), e);
        }
        // Gathered after a failure too; documentNotices is then still empty.
        out.notices = exporter.Notices() + documentNotices;
        // The link settings file is part of the export's own state; a
        // failure to write it does not undo the link file.
        try {
            exporter.Close();
        } catch (const std::exception &) {
        }
    }
    out.seconds = double(timer.nsecsElapsed()) / 1e9;
    for (const RecordingMessageSink::Entry &box : m_sink.entries())
        out.boxes.append(box.text);
    return out;
}

} // namespace linkexport
