/*
 * Runs F3 on the focused row by lending TTakeOutBringBack the window's own backup, restore, lock
 * and rights steps.
 */
#include "datasets/DataSentakuTakeOut.h"

#include "database/AccessGates.h"
#include "datasets/DataSentakuBackupRestore.h"
#include "datasets/DataSentakuSharedData.h"
#include "datasets/TakeOutBringBack.h"
#include "foundation/MessageSink.h"

bool TDataSentakuTakeOut::Run()
{
    const int row = S.View->FocusedRow();
    if (row < 0 || S.AppType != vqatCS)
        return false;
    const TDataListRec rec = S.GetRowRec(row);
    if (rec.CloudShare == vqcsUse && IsCloudShare(false)) {
        ShowMessageBox(TakeOutTexts::CloudRefused, MsgType::Information);
        return false;
    }
    // A negative kind means nothing was chosen; 0 takes out, and other values bring back.
    const int kind = S.Ui->ChooseTakeOutKind(rec.DataLock != 0);
    if (kind < 0)
        return false;

    // Taken by value into HasRight below, while the other steps capture only the session and row.
    const QString folder = S.GetLocalDataPath(row);
    TTakeOutBringBack t(S.DM);
    t.Backup = [this](const QString &f) { return TDataSentakuBackupRestore(S).Backup(f); };
    t.Restore = [this](const QString &f) { return TDataSentakuBackupRestore(S).Restore(f, false); };
    t.SetLock = [this, row](bool ALock, int AUser) { return TDataSentakuSharedData(S).SetDataLockCell(row, ALock ? 1 : 0, AUser); };
    t.HasRight = [this, folder] { return S.HasRight(folder); };
    const int r = kind == 0 ? t.TakeOut() : t.BringBack(rec.DataLock != 0, rec.DataLock);
    // Runs whatever the result was, since a failed job may already have changed the lock cell.
    S.RefreshRow(row);
    S.View->FocusRow(row);
    S.View->UpdateFunctionKeys();
    return r == 1;
}

// -------------------------------------------------------------- migration
