#include "datasets/DataSentakuBackupRestore.h"

#include "database/AccessGates.h"
#include "database/DataInfomation.h"
#include "database/DataModule.h"
#include "database/DataSetHold.h"
#include "datasets/CloudShareIO.h"
#include "datasets/DataSentakuCloud.h"
#include "datasets/DataSentakuSharedData.h"
#include "datasets/DataSetMaintenance.h"
#include "foundation/FolderUtils.h"
#include "foundation/GlobalRecords.h"
#include "foundation/MessageSink.h"
#include "platform/os/PathMap.h"

#include <QFileInfo>

namespace {

QString backupRestoreNoDelim(const QString &APath) { return ExcludePathDelimiter(APath); }

const QString BackupInUseText = QStringLiteral("このデータは他のオペレータが使用中のためバックアップ処理は行えません。");
const QString RestoreInUseText = QStringLiteral("このデータは他のオペレータが使用中のため復元処理は行えません。");

// Another program has the data set's file on this computer (the job's start
// as a restore reads it).
bool otherProgramHasIt(const QString &AFolder)
{
    const TEngineTarget engine{QString(), SystemDef.IBUSER, SystemDef.PASWORD};
    return TDataSetHold::Start(engine, DataSentakuDbFile(AFolder)).otherProgram();
}

enum class TValidation { Sound, Damaged, InUse };

// The validation before a backup or a restore. It opens the file itself, so
// another program's engine keeping it fails there, before the job's own
// start could refuse it: that is InUse, not the engine's error. One that has
// gone again meanwhile lets the validation run once more.
TValidation validateBeforeJob(TDataSentakuSession &S, const QString &AFolder)
{
    try {
        return S.ValidateLocal(AFolder) ? TValidation::Sound : TValidation::Damaged;
    } catch (const std::exception &) {
        if (S.AppType != vqatSA)
            throw;
        if (otherProgramHasIt(AFolder))
            return TValidation::InUse;
    }
    return S.ValidateLocal(AFolder) ? TValidation::Sound : TValidation::Damaged;
}

} // namespace

int TDataSentakuBackupRestore::Backup(const QString &AFolder)
{
    const int row = S.View->FocusedRow();
    if (row < 0)
        return 0;
    const QString folder = S.GetLocalDataPath(row);
    // A shared data set not fetched here is brought up to date in its working folder first.
    if (!TDataSentakuSharedData(S).RefreshFetched())
        return 0;
    if (!TDataSentakuCloud(S).BringUpToDate(row, folder))
        return 0;
    const TValidation validation = validateBeforeJob(S, folder);
    if (validation == TValidation::InUse) {
        ShowMessageBox(BackupInUseText, MsgType::Information);
        return -1;
    }
    if (validation == TValidation::Damaged) {
        S.View->SetDamaged(row, 1);
        S.RefreshRow(row);
        return -1;
    }
    const int st = S.CheckDataStatus(folder, true, true);
    if (st == 2 && S.AppType != vqatSA) {
        if (ShowMessageBox(QStringLiteral("このデータは他のオペレータが使用中です。保存しますか？"), MsgType::Confirmation, MsgButtons::OkCancel)
            != mrOk)
            return 0;
    } else if (st != 1) {
        return 0;
    }
    // The backup reads the file through this computer's engine, which
    // another program's keeping it fails as it fails the validation (one
    // that is off did not open the file): refused before the steps that
    // read it, with the same words.
    if (S.AppType == vqatSA && otherProgramHasIt(folder)) {
        ShowMessageBox(BackupInUseText, MsgType::Information);
        return -1;
    }
    if (!S.HasRight(folder)) {
        S.RefreshRow(row);
        return 0;
    }
    QString dest = AFolder;
    if (dest.isEmpty()) {
        if (!S.Ui->ChooseBackupFolder(dest))
            return 0;
        dest = backupRestoreNoDelim(dest);
    }
    int result = 0;
    {
        const auto progress = S.Ui->Progress(QStringLiteral("保存中"), QStringLiteral("保存中、しばらくお待ちください…"));
        auto m = S.Maintenance();
        DataSentakuAttachProgress(*m, *progress);
        try {
            result = m->Backup(folder, dest, AFolder.isEmpty());
        } catch (const std::exception &e) {
            ShowMessageBox(QString::fromUtf8(e.what()), MsgType::Warning);
            result = -1;
        }
    }
    // Not over the status of a backup that another program runs there.
    if (S.AppType != vqatSA || ClearKilledBackup(S.DM, folder).Free())
        S.SetDataStatus(folder, 1);
    S.View->BringToFront();
    S.View->FocusRow(row);
    return result;
}

int TDataSentakuBackupRestore::Restore(const QString &AFolder, bool ACloudRestore)
{
    const int row = S.View->FocusedRow();
    if (row < 0)
        return 0;
    const TDataSentakuRow gridRow = S.View->Row(row);
    const TDataListRec rec = S.GetRowRec(row);
    const QString folder = S.GetLocalDataPath(row);
    bool damaged = gridRow.Damaged == 1 || rec.Data_Status == vqdbHason;
    if (!damaged && (rec.Kishu.value() != 0 || rec.Kimatu.value() != 0)
        && QFileInfo(PathMap::toLocal(DataSentakuDbFile(folder))).isFile()) {
        // Refused with the same words as the restore's own start.
        const TValidation validation = validateBeforeJob(S, folder);
        if (validation == TValidation::InUse) {
            ShowMessageBox(RestoreInUseText, MsgType::Information);
            return -1;
        }
        if (validation == TValidation::Damaged) {
            S.View->SetDamaged(row, 1);
            damaged = true;
        }
    }
    int cloudLine = 0;
    if (!damaged) {
        if (rec.CloudShare == vqcsUse && IsCloudShare(false)) {
            if (!ACloudRestore) {
                ShowMessageBox(QStringLiteral("クラウドシェアデータのため復元処理は行えません。"), MsgType::Information);
                return -1;
            }
            cloudLine = TCloudShareIO(&S.DM).GetCloudShareLine(SystemDef.SERVERNAME, folder);
        }
        const int st = S.CheckDataStatus(folder, false, true);
        if (S.AppType != vqatSA && st == 2) {
            ShowMessageBox(RestoreInUseText, MsgType::Information);
            return -1;
        }
        if (st != 1 && st != 10)
            return -1;
    }
    QString source = AFolder;
    bool fromServer = false; // the program's own place on a server: read there
    if (source.isEmpty()) {
        bool programPlace = false;
        if (!S.Ui->ChooseRestoreSource(source, programPlace))
            return 0;
        source = programPlace ? folder : backupRestoreNoDelim(source);
        fromServer = programPlace && S.AppType != vqatSA;
    }
    int result = -1;
    {
        const auto progress = S.Ui->Progress(QStringLiteral("復元中"), QStringLiteral("復元中、しばらくお待ちください…"));
        auto m = S.Maintenance();
        DataSentakuAttachProgress(*m, *progress);
        TDataSetMaintenance::TRestoreJob job;
        job.SourceFolder = source;
        S.AimJobAt(job, folder, gridRow, damaged);
        job.WorkFolder = SystemDef.APPTEMP;
        job.FromServer = fromServer;
        job.CloudLine = ACloudRestore ? cloudLine : 0;
        try {
            result = m->Restore(job);
        } catch (const std::exception &e) {
            ShowMessageBox(QString::fromUtf8(e.what()), MsgType::Warning);
            result = -1;
        }
    }
    // Not over the status of a restore that another program runs there.
    if (QFileInfo(PathMap::toLocal(folder)).isDir() && ClearKilledRestore(S.DM, folder).Free())
        S.SetDataStatus(folder, 1);
    if (result == 1)
        S.View->SetDamaged(row, 0);
    S.View->DisplayDataList(S.RowToOutputIndex(row));
    S.View->FocusRow(row);
    // A cloud-shared data set goes back to its area at once; a failed send
    // has been shown and the restored data stays.
    if (result == 1 && TDataSentakuCloud(S).SendBack(row, folder))
        TDataSentakuSharedData(S).PutBackFetched(row);
    S.View->BringToFront();
    return result;
}
