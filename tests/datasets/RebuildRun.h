#pragma once
// The detail window's rebuild as the tests run it, without the window, and
// what they look at in the data set afterwards.
#include "FbRows.h"

#include "database/BackupEngine.h"
#include "datasets/DataSyosaiInfo.h"
#include "foundation/GlobalRecords.h"
#include "platform/fb/Database.h"
#include "platform/fb/Query.h"

#include <QFileInfo>
#include <QString>

#include <functional>
#include <utility>

inline const QString KrRebuilt = QStringLiteral("データの再構築は適正に行われました。");

// F7 of the detail window on the data set AFolder of a stand-alone list, as
// the window runs it (the question answered); AAfterBackup runs between the
// job's backup and its restore, AAfterBegin once the rebuild is prepared,
// ARestoreProgress with the lines of the engine's restore. True after the
// rebuild's own answer.
inline bool krRebuild(TDM &ADM, const QString &AFolder, int AForm, std::function<void()> AAfterBackup,
                      const std::function<void()> &AAfterBegin = {}, TEngineProgressProc ARestoreProgress = {})
{
    TSaikotikuRun::Params p;
    p.AppType = vqatSA;
    p.ProcType = AForm;
    p.SaikotikuFlg = true;
    p.DataFolder = AFolder;
    p.Status = vqdsNone;
    p.TempFolder = SystemDef.APPTEMP;
    TSaikotikuRun run(ADM, p);
    TRebuildRequest request;
    if (!run.Begin(request))
        return false;
    if (AAfterBegin)
        AAfterBegin();
    TFbRebuildJob job(QStringLiteral("SYSDBA"), QStringLiteral("masterkey"));
    job.setAfterBackup(std::move(AAfterBackup));
    job.setRestoreProgress(std::move(ARestoreProgress));
    QString error;
    const bool ok = job.run(request, error);
    return run.Finish(ok, error);
}
