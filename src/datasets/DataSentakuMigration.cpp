/*
 * Migrates the focused data set with an external converter, then brings its grid row up to date.
 * Run first checks that the converter and a registered installation are there and that the
 * folder's status is 1. It then fills a TDataConvertSequence with paths and callbacks, and Execute
 * carries out the migration through them. A migrated shared entry that holds the share lock is
 * also put back to the share.
 */
#include "datasets/DataSentakuMigration.h"

#include "database/DataInfomation.h"
#include "database/DataModule.h"
#include "datasets/DataSentakuSharedData.h"
#include "datasets/DataSetMaintenanceRules.h"
#include "foundation/AppInfo.h"
#include "foundation/FolderUtils.h"
#include "foundation/GlobalRecords.h"
#include "foundation/MessageSink.h"
#include "foundation/RegIniValues.h"
#include "platform/os/PathMap.h"

#include <QFileInfo>

namespace {

QString migrationNoDelim(const QString &APath) { return ExcludePathDelimiter(APath); }

} // namespace

void TDataSentakuMigration::Run()
{
    const int row = S.View->FocusedRow();
    TDataSentakuRec *e = S.RowEntry(row);
    if (!e || S.Ui->InputBlocked())
        return;
    const QString converter = SystemDef.ROOT + QLatin1Char('\\') + ConverterFolderName + QLatin1Char('\\') + ConverterFileName;
    if (!QFileInfo(PathMap::toLocal(converter)).isFile()) {
        ShowMessageBox(QStringLiteral("「データ移行」に必要なファイルが見つかりません。"), MsgType::Information);
        return;
    }
    QString version = ReadRegValue(RegistryStore::Root::LocalMachine,
                                   AppInfo.ComRegKey + QLatin1Char('\\') + AppInfo.RegKey + QStringLiteral("160"),
                                   QStringLiteral("Version"))
                          .toString();
    // An absent registry value reads as empty and becomes "0", so it ends in the same refusal as a
    // stored "0".
    if (version.isEmpty())
        version = QStringLiteral("0");
    if (version == QLatin1String("0")) {
        ShowMessageBox(QStringLiteral("このコンピューターには２４版がインストールされていませんので「データ移行」が開けません。"),
                       MsgType::Information);
        return;
    }
    const QString folder = S.GetLocalDataPath(row);
    if (S.CheckDataStatus(folder, false, true) != 1)
        return;

    TDataConvertSequence s;
    s.Program = PathMap::toLocal(converter);
    s.Handle = S.Ui->WindowHandle();
    s.Rec = e->Data.Rec;
    // The entry's own path wins, without its trailing delimiter; an empty one falls back to the
    // local folder, making DataFolder and LocalFolder equal.
    s.DataFolder = e->Data.DataPath.isEmpty() ? folder : migrationNoDelim(e->Data.DataPath);
    s.LocalFolder = folder;
    s.AppType = int(S.AppType);
    s.Fb15Folder = SystemDef.USER + QStringLiteral("\\convert_fb15");
    s.SharedEntry = e->Data.NetDrive == 1;
    s.Run = [this](const QString &AProgram, const QStringList &AArgs) { return S.Ui->RunConverter(AProgram, AArgs); };
    s.Convert = [this](const TConvertFb30Rec &ARec) { return S.Ui->ConvertFb30(ARec); };
    s.InputBlock = [this](bool AOn) { S.Ui->BlockInput(AOn); };
    // For vqatSA the callback stays empty, so no lock cell is set through it.
    if (S.AppType != vqatSA)
        s.RowLock = [this, row](bool ALock) { TDataSentakuSharedData(S).SetDataLockCell(row, ALock ? 1 : 0, 0); };
    // For vqdsInit the directory is made first, so that the status has a folder to go to.
    s.SetStatus = [this](const QString &AFolder, int AStatus) {
        if (AStatus == vqdsInit)
            S.DM.AccMakeDirectory(AFolder, S.AppType);
        S.SetDataStatus(AFolder, AStatus);
    };
    s.RemoveFolder = [this](const QString &AFolder) {
        // Only a folder under a data root goes; a failed migration has
        // already removed its own, and a missing folder is no second error.
        if (IsDeletableDataFolder(AFolder, S.DataRoots()) && S.DM.AccDirectoryExists(AFolder, S.AppType))
            S.DM.AccDeleteDirectory(AFolder, S.AppType, false);
    };
    const TDataConvertSequence::TOutcome outcome = s.Execute();
    if (outcome == TDataConvertSequence::Migrated) {
        S.RefreshRow(row);
        int entryRow = -1;
        // The entry is looked up again because the refresh may have replaced the record e points
        // to.
        TDataSentakuRec *now = S.RowEntry(row, &entryRow);
        if (now && now->Data.NetDrive == 1 && now->Data.KyoyuLock == 1) {
            S.View->FocusRow(entryRow);
            // The lock is set only when Put returned 1.
            TDataSentakuSharedData shared(S);
            if (shared.Put(1) == 1)
                shared.SetLock(1, *now);
        }
    } else {
        S.RefreshRow(row);
    }
    // The shared branch may have moved the focus to entryRow, so it returns to the starting row
    // before the keys are worked out.
    S.View->FocusRow(row);
    S.View->UpdateFunctionKeys();
}

// ----------------------------------------------------------------- detail
