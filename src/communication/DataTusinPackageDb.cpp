// The package databases: the backup of a data set for sending, and the
// checked restore of a received backup. A receive restores into a stage of
// its own beside the data set's database, as every restore does; only
// fnJyusinCommit, called last, puts it in place with the stage's one commit,
// so a failed or killed receive leaves the data set, its INI and its list row
// as they were.
#include "communication/DataTusinCore.h"

#include "database/BackupRestoreThread.h"
#include "database/DataModule.h"
#include "database/DatabaseServices.h"
#include "database/JournalQueries.h"
#include "datasets/DataSetMaintenance.h"
#include "foundation/FileReplace.h"
#include "foundation/GlobalRecords.h"
#include "foundation/MessageSink.h"
#include "foundation/ProductConstants.h"
#include "foundation/ShellFileOps.h"
#include "foundation/WorkPlace.h"
#include "platform/os/PathMap.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

namespace {

void warn(const QString &AText)
{
    ShowMessageBox(AText, MsgType::Warning, MsgButtons::Yes);
}

QString join(const QString &AFolder, const QString &AName)
{
    return AFolder + QLatin1Char('\\') + AName;
}

bool localExists(const QString &AWinPath)
{
    return QFileInfo::exists(PathMap::toLocal(AWinPath));
}

TVqToolType toolType()
{
    return AppType == vqatSA ? vqttIBComp : vqttGBak;
}

// The data-kind check of a received backup against the open data set.
QString kindRefusal(int AOpen, int AReceived)
{
    const QString open = AOpen == 1 ? QStringLiteral("合算データ") : QStringLiteral("合算本支店データ");
    QString received;
    if (AOpen == 1 && (AReceived == 0 || AReceived == 2 || AReceived == 10))
        received = AReceived == 0 ? QStringLiteral("通常データ")
                   : AReceived == 2 ? QStringLiteral("合算本支店データ")
                                    : QStringLiteral("分散データ");
    else if (AOpen == 2 && (AReceived == 0 || AReceived == 1 || AReceived == 10))
        received = AReceived == 0 ? QStringLiteral("通常データ")
                   : AReceived == 1 ? QStringLiteral("合算データ")
                                    : QStringLiteral("分散データ");
    if (received.isEmpty())
        return QString();
    return QStringLiteral("現在の処理データは、%1ですが、受信したデータは、%2なので、復元出来ません。").arg(open, received);
}

} // namespace

QString TDataTusinCore::BackupFileName() const
{
    return IsCloud() ? QStringLiteral("cpacc.fbk3") : ProductConst.DataBackupFile;
}

void TDataTusinCore::WriteDataStatus(const QString &ADataPath, TVqDataStatus AStatus)
{
    FDataInfomation.WriteIniFileDataStatus(ADataPath, AStatus);
}

QString TDataTusinCore::dataDatabaseName(const QString &AFolder) const
{
    return join(AFolder, ProductConst.DataFile);
}

bool TDataTusinCore::runWorker(TBackupRestoreThread &AWorker)
{
    AWorker.Start();
    while (!AWorker.TerminatedFlg()) {
        if (Hooks.Wait) {
            Hooks.Wait(300);
        } else {
            QEventLoop loop;
            QObject::connect(&AWorker, &TBackupRestoreThread::finished, &loop, &QEventLoop::quit);
            QTimer::singleShot(300, &loop, &QEventLoop::quit);
            if (!AWorker.TerminatedFlg())
                loop.exec();
        }
    }
    return AWorker.Result();
}

bool TDataTusinCore::fnSousinBackup(bool AShowError, const QString &ABackupFile)
{
    FDataInfomation.setAppType(AppType);
    const QString d = DataFolder();
    // Its work file "tvacc2.fb_" lies beside the database, as a backup of the
    // selection window's does: the same mark tells it from a killed one's.
    TWorkMark mark(TWorkMark::Backup, d);
    if (AppType == vqatSA && !TakeWorkMarkAndLook(FDM, AppType, mark, d, vqdsBack, Hooks.HideProgress))
        return false;
    if (!WroteOrToldRoom(
            AppType, d, [&] { WriteDataStatus(d, vqdsBack); }, [&] { return RoomRunOutText(d, false); },
            Hooks.HideProgress))
        return false;
    bool ok = false;
    {
        TBackupRestoreThread worker(FDM, MyNumberStore);
        worker.ProcType = 0;
        worker.ToolType = toolType();
        worker.ServerName = SystemDef.SERVERNAME;
        worker.DataBaseName = dataDatabaseName(d);
        worker.FileName = ABackupFile;
        worker.RestoreIndex = true;
        worker.ZaimuInfClear();
        worker.AddZaimuInf = true;
        worker.Inf.Shougou = AccInf.SHOUGOU;
        worker.Inf.Kishu = AccInf.KISHU.toDate().toString(QStringLiteral("yyyy/MM/dd"));
        worker.Inf.Kimatu = AccInf.KIMATU.toDate().toString(QStringLiteral("yyyy/MM/dd"));
        try {
            worker.Inf.SiwakeCnt = GetYukouSiwakeCount(FDM, QString());
            worker.Inf.TotalSiwakeCnt = GetSiwakeCount(FDM, QString());
        } catch (const std::exception &) {
            // Counts stay 0: the trailer only describes the backup.
        }
        worker.Inf.UseMyNumberKbn = AccInf.UseMyNumberKbn;
        worker.Inf.GassanKbn = AccInf.GassanDataKbn;
        if (FProcType == 20) {
            worker.Inf.DataVersion =
                QStringLiteral("%1.%2.%3").arg(itDataVerMajor).arg(itDataVerMinor1).arg(itDataVerMinor2);
            worker.SenderName = QStringLiteral("クラウドシェア送信");
        } else {
            worker.Inf.DataVersion = DataVersionText;
            worker.SenderName = QStringLiteral("データ送信");
        }
        ok = runWorker(worker);
        if (!ok)
            warn(worker.ErrInfomation().ErrMessage1 + QStringLiteral("\r") + worker.ErrInfomation().ErrMessage2);
    }
    // Whatever the backup did, status 4 stays only with the mark.
    if (!WroteOrToldRoom(
            AppType, d, [&] { WriteDataStatus(d, vqdsNone); }, [&] { return RoomRunOutStatusText(d, false); },
            Hooks.HideProgress, &mark))
        return false;
    if (!ok && AShowError)
        ShowMessageBox(QStringLiteral("データの保存に失敗しました。\r保存処理を中止しました。"), MsgType::Error,
                       MsgButtons::Yes);
    return ok;
}

bool TDataTusinCore::fnJyusinRestore(bool AShowError, const QString &ABackupFile)
{
    FDataInfomation.setAppType(AppType);
    fnJyusinDiscard();
    const bool cloud = IsCloud();
    if (cloud) {
        if (fnReadDataList() <= 0)
            return false;
        if (FDM.AccDatInConnection(1, SystemDef.SERVERNAME, HIBPATHDAT, false)) {
            ShowMessageBox(QStringLiteral("このデータは他のオペレータが使用中です。 "), MsgType::Warning, MsgButtons::Ok);
            return false;
        }
    }
    const QString d = DataFolder();
    const QString l = SystemDef.APPTEMP.endsWith(QLatin1Char('\\')) ? SystemDef.APPTEMP.chopped(1) : SystemDef.APPTEMP;
    // Kinds 4, 6, 10 and 22 restore into the receive's place; the others
    // replace the data set.
    const bool overDataSet = FProcType != 22 && FProcType != 4 && FProcType != 6 && FProcType != 10;
    // What killed jobs left in the data folder (an older program's receive
    // too) is finished first, under the restore's mark as the commit takes
    // it: the comparison reads the data set at its name.
    if (overDataSet && AppType == vqatSA) {
        TWorkMark mark(TWorkMark::Restore, d);
        if (!QFileInfo(PathMap::toLocal(d)).isDir()) {
            // A folder missing: no mark, its data set may come back.
            if (const QStringList kept = FinishLeftWork(d); !kept.isEmpty())
                ShowMessageBox(KeptReplacementsText(kept), MsgType::Warning);
        } else if (!TakeWorkMarkAndLook(FDM, AppType, mark, d, vqdsRest, Hooks.HideProgress))
            return false;
    }
    QString b = ABackupFile;
    if (!localExists(b)) {
        ShowMessageBox(QStringLiteral("この場所には、バックアップファイル(%1)がありませんでした。").arg(BackupFileName()) +
                           QStringLiteral("\r"),
                       MsgType::Information, MsgButtons::Yes);
        return false;
    }
    // The copy of the backup and what is restored from it in the work folder
    // lie in a place of this receive alone: another program's receive or
    // restore through the same folder neither replaces nor removes them.
    dropReceivePlace();
    RemoveLeftWorkPlaces(l);
    FReceivePlace = std::make_unique<TWorkPlace>(l);
    if (FReceivePlace->Make() != 0
        || !QFile::copy(PathMap::toLocal(b), PathMap::toLocal(FReceivePlace->File(BackupFileName())))) {
        dropReceivePlace();
        ShowMessageBox(QStringLiteral("ワーク領域にファイルをコピー出来なかったため、復元処理は失敗しました。"),
                       MsgType::Information, MsgButtons::Yes);
        return false;
    }
    const QString w = FReceivePlace->Folder();
    b = FReceivePlace->File(BackupFileName());
    // Every way out but a receive that hands its data set on drops the place.
    struct PlaceEnd {
        TDataTusinCore &core;
        bool handed = false;
        ~PlaceEnd()
        {
            if (!handed)
                core.dropReceivePlace();
        }
    } placeEnd{*this};

    TZaimuInf trailer;
    int hasTrailer = 0;
    if (FProcType != 22)
        hasTrailer = GetZaimuInfFromBackupFile(PathMap::toLocal(b), trailer, true);

    TDataInfomationRec received;
    TDataInfomation::InitRecord(received);
    bool passed = true;
    bool refused = false;
    if (FProcType != 22 && localExists(dataDatabaseName(d))) {
        if (Hooks.ProgressLine)
            Hooks.ProgressLine(QStringLiteral("照合チェック中、しばらくお待ちください…"));
        if (hasTrailer) {
            received.Shougou = trailer.Shougou;
            received.Kishu = trailer.Kishu;
            received.Kimatu = trailer.Kimatu;
            received.Siwake = trailer.SiwakeCnt;
            received.TotalSiwake = trailer.TotalSiwakeCnt;
            received.UseMyNumberKbn = trailer.UseMyNumberKbn;
            if (FProcType == 2 || FProcType == 21) {
                const QString refusal = kindRefusal(AccInf.GassanDataKbn, trailer.GassanKbn);
                if (!refusal.isEmpty()) {
                    warn(refusal);
                    passed = false;
                } else {
                    passed = fnDataSyougouRec(QStringLiteral("復元"), received, d);
                }
                refused = !passed;
            }
        } else {
            TBackupRestoreThread scratch(FDM, MyNumberStore);
            scratch.ProcType = 1;
            scratch.ToolType = vqttIBComp;
            scratch.ServerName = QStringLiteral("127.0.0.1");
            scratch.DataBaseName = dataDatabaseName(w);
            scratch.FileName = b;
            scratch.RestoreIndex = false;
            scratch.MyNumberLogAdd = false;
            if (!runWorker(scratch)) {
                warn(scratch.ErrInfomation().ErrMessage1 + QStringLiteral("\r") + scratch.ErrInfomation().ErrMessage2);
                passed = false;
            } else {
                passed = fnDataSyougouPath(QStringLiteral("復元"), scratch.ServerName, d, w);
                refused = !passed;
                TDataInfomation local(&FDM);
                local.setAppType(vqatSA);
                TDataInfomationRec rec;
                if (local.GetDataInfoRec(w, rec))
                    received.UseMyNumberKbn = rec.UseMyNumberKbn;
            }
        }
    }
    if (!passed) {
        if (!refused && AShowError)
            ShowMessageBox(QStringLiteral("データの復元に失敗しました。\r復元処理を中止しました。"), MsgType::Error,
                           MsgButtons::Yes);
        return false;
    }

    // The restore target: a receive folder in the receive's place (22), the
    // place itself (4, 6, 10), else the stage of this receive beside the data
    // set's database, which stays as it is until fnJyusinCommit.
    QString server = SystemDef.SERVERNAME;
    QString target;
    std::unique_ptr<TRestoreJob> commit;
    if (FProcType == 22) {
        const QString recv = join(w, QStringLiteral("receive"));
        QDir().mkpath(PathMap::toLocal(recv));
        target = recv;
        server = QStringLiteral("127.0.0.1");
    } else if (!overDataSet) {
        target = w;
        server = QStringLiteral("127.0.0.1");
    } else {
        if (!FDM.AccDirectoryExists(d, AppType))
            FDM.AccMakeDirectory(d, AppType);
        const bool serverFiles = AppType == vqatCS || AppType == vqatSBC;
        commit = std::make_unique<TRestoreJob>(
            PlanRestore(serverFiles ? ProtoTcp : ProtoLocal, server, dataDatabaseName(d), b, true));
        if (!BeginRestoreWork(FDM, *commit)) {
            if (AShowError)
                ShowMessageBox(QStringLiteral("データの復元に失敗しました。\r復元処理を中止しました。"), MsgType::Error,
                               MsgButtons::Yes);
            return false;
        }
        // The receive's start: the commit refuses a write made from here on.
        // The data set's own connection goes first, as it would at the commit.
        if (FDM.IBDatabaseDAT.isConnected())
            FDM.fnAccDatDisConnected();
        if (!MarkRestoreStart(FDM, *commit)) {
            // Another program has the data set (also one of another process).
            DiscardRestoreWork(FDM, *commit);
            if (AShowError)
                ShowMessageBox(QStringLiteral("このデータは他のオペレータが使用中です。 "), MsgType::Warning,
                               MsgButtons::Ok);
            return false;
        }
        target = commit->WorkFolder;
    }
    if (Hooks.ProgressLine)
        Hooks.ProgressLine(QStringLiteral("復元中、しばらくお待ちください…"));

    bool ok = false;
    {
        TBackupRestoreThread worker(FDM, MyNumberStore);
        worker.ProcType = 1;
        worker.MyNumberKakunin = false;
        worker.MyNumberLogAdd = true;
        worker.SenderName = cloud ? QStringLiteral("クラウドシェア受信") : QStringLiteral("データ受信");
        worker.Inf.UseMyNumberKbn = received.UseMyNumberKbn;
        worker.ToolType = toolType();
        worker.ServerName = server;
        worker.DataBaseName = commit ? commit->WorkDataBase : dataDatabaseName(target);
        worker.FileName = b;
        worker.RestoreIndex = true;
        ok = runWorker(worker);
        if (!ok)
            warn(worker.ErrInfomation().ErrMessage1 + QStringLiteral("\r") + worker.ErrInfomation().ErrMessage2);
    }
    if (ok && RestoreFault)
        ok = RestoreFault();
    if (!ok) {
        if (commit)
            DiscardRestoreWork(FDM, *commit);
        if (AShowError)
            ShowMessageBox(QStringLiteral("データの復元に失敗しました。\r復元処理を中止しました。"), MsgType::Error,
                           MsgButtons::Yes);
        return false;
    }
    if (commit) {
        FCommit = std::move(commit);
        FCommitTarget = d;
        FCommitListRow = FProcType == 2 || FProcType == 21;
    } else {
        // The restored data set stays in the place for its reader; the copy
        // has served.
        QFile::remove(PathMap::toLocal(b));
        placeEnd.handed = true;
        if (FProcType == 22)
            FJDPath = target;
    }
    RestoreSW = true;
    return true;
}

QString TDataTusinCore::receivedFolder() const
{
    return FCommit ? FCommit->WorkFolder : QString();
}

bool TDataTusinCore::fnJyusinCommit()
{
    if (!FCommit)
        return RestoreSW;
    const QString d = FCommitTarget;
    // Status 5 is held by the restore's mark, as a restore of the selection
    // window holds it: one that cannot be set back is left to the next look.
    TWorkMark mark(TWorkMark::Restore, d);
    if (AppType == vqatSA && !TakeWorkMarkAndLook(FDM, AppType, mark, d, vqdsRest, Hooks.HideProgress)) {
        fnJyusinDiscard();
        return false;
    }
    if (!WroteOrToldRoom(
            AppType, d, [&] { WriteDataStatus(d, vqdsRest); }, [&] { return RoomRunOutText(d, true); },
            Hooks.HideProgress)) {
        fnJyusinDiscard();
        return false;
    }
    if (FDM.IBDatabaseDAT.isConnected())
        FDM.fnAccDatDisConnected();
    // One commit of the stage puts the received database in place, once
    // nobody is attached to the data set; a failure leaves it as it was.
    // The received data set stays this program's from its rename until it
    // is read again below.
    std::shared_ptr<TDataSetHold> placed;
    const TSwapResult swapped = SwapRestoredWork(FDM, *FCommit, nullptr, &placed);
    const bool ok = swapped == TSwapResult::Done;
    if (!ok)
        DiscardRestoreWork(FDM, *FCommit);
    FCommit.reset();
    if (ok) {
        if (FCommitListRow) {
            TDataInfomationRec rec;
            TDataInfomation::InitRecord(rec);
            if (FDataInfomation.GetDataInfoRec(d, rec)) {
                FDataInfomation.UpdateDataInfomation(SystemDef.SERVERNAME, d, &rec);
                if (FAllSentakuListRec.isEmpty())
                    FAllSentakuListRec.append(TDataSentakuRec());
                TDataListRec &e = FAllSentakuListRec[0].Data;
                e.DataListName = rec.DataListName;
                e.DataPath = d;
                e.DataKbn = rec.DataKbn;
                e.CodeKbn = rec.CodeKbn;
                e.Nendo = rec.Nendo;
                e.Kishu = TDateTime::fromDate(QDate::fromString(rec.Kishu, QStringLiteral("yyyy/MM/dd")));
                e.Kimatu = TDateTime::fromDate(QDate::fromString(rec.Kimatu, QStringLiteral("yyyy/MM/dd")));
                e.VerMajor = rec.VerMajor;
                e.VerMinor = rec.VerMinor;
                e.VerRevision = rec.VerRevision;
                e.VerText = rec.VerText;
                e.UpdateLock = rec.UpdateLock;
                e.ReadOnly = rec.ReadOnly;
                e.GassanDataKbn = rec.GassanDataKbn;
                try {
                    UpdateDataListRecord(0);
                } catch (const std::exception &ex) {
                    ShowMessageBox(QString::fromUtf8(ex.what()), MsgType::Error, MsgButtons::Ok);
                }
            }
            if (FProcType == 2)
                fnDataVerCloudLine(false);
        }
    } else if (swapped == TSwapResult::InUse) {
        // One attached at the start refused the receive there.
        ShowMessageBox(RestoreCameDuringText(), MsgType::Warning, MsgButtons::Ok);
    } else if (swapped == TSwapResult::Left) {
        ShowMessageBox(CommitLeftText(d), MsgType::Warning, MsgButtons::Ok);
    } else {
        ShowMessageBox(QStringLiteral("データの復元に失敗しました。\r復元処理を中止しました。"), MsgType::Error,
                       MsgButtons::Yes);
    }
    placed.reset();
    if (Hooks.HideProgress)
        Hooks.HideProgress();
    // RestoreSW: the data set was replaced; the answer: its status is back too.
    RestoreSW = ok;
    return WroteOrToldRoom(
               AppType, d, [&] { WriteDataStatus(d, vqdsNone); },
               [&] { return ok ? RoomRunOutAfterText(d, true) : RoomRunOutStatusText(d, true); }, Hooks.HideProgress,
               &mark)
           && ok;
}

void TDataTusinCore::dropReceivePlace()
{
    FReceivePlace.reset();
    FJDPath.clear();
}

void TDataTusinCore::fnJyusinDiscard()
{
    if (!FCommit)
        return;
    try {
        DiscardRestoreWork(FDM, *FCommit);
    } catch (const std::exception &) {
    }
    FCommit.reset();
    RestoreSW = false;
}
