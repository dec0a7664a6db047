#include "database/DatabaseServices.h"

#include "database/DataModule.h"
#include "database/DataSetHold.h"
#include "database/DbAdminSettings.h"
#include "database/JournalChecks.h"
#include "database/LiveCopy.h"
#include "foundation/FileReplace.h"
#include "foundation/GlobalRecords.h"
#include "foundation/IBErrorProc.h"
#include "foundation/ProductConstants.h"
#include "foundation/ShellFileOps.h"
#include "platform/fb/Error.h"
#include "platform/fb/Services.h"
#include "platform/os/IniFile.h"
#include "platform/os/PathMap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>


namespace {

const QString ServicesLocalHost = QStringLiteral("127.0.0.1");
const QString MsgBackup = QStringLiteral("データベースのバックアップに失敗しました。");
const QString MsgMove = QStringLiteral("データベースバックアップファイルのMoveに失敗しました。");
const QString MsgRestore = QStringLiteral("データベースのリストアに失敗しました。");
const QString MsgInstall = QStringLiteral("データベースのインストールパス取得に失敗しました。");
const QString MsgToolBackupStart = QStringLiteral("バックアップツール(gbak.exe)が起動出来ませんでした。\r処理を終了します。");
const QString MsgToolBackupError = QStringLiteral("バックアップ中にエラーが発生しました。\r");
const QString MsgToolRestoreStart = QStringLiteral("リストアツール(gbak.exe)が起動出来ませんでした。\r処理を終了します。");
const QString MsgToolRestoreError = QStringLiteral("リストア中にエラーが発生しました。\r");
const QString MsgNotSound = QStringLiteral("復元したデータベースの検証で問題が見つかりました。\r元のデータベースはそのまま残っています。");
const QString MsgInUse = QStringLiteral("このデータは他のオペレータが使用中のため復元処理を行うことが出来ません。");
const QString MsgSwap = QStringLiteral("復元したデータベースを配置できませんでした。\r元のデータベースはそのまま残っています。");

// Room below which a disk counts as full after a failed write: the engine
// stops at the first page it cannot write (16 KiB) or extension it cannot make.
constexpr qint64 FullDiskBytes = 1024 * 1024;
// The backup's own word for it: "free disk space exhausted".
constexpr int BackupDiskFullCode = 336331022;

} // namespace

// Joins a folder and a name in the folder's own spelling: a POSIX path
// ("/srv/data") keeps "/", a Windows-form one gets "\".
QString JoinDbPath(const QString &folder, const QString &name)
{
    if (folder.startsWith(QLatin1Char('/')) && !folder.contains(QLatin1Char('\\')))
        return (folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/')) + name;
    return winpath::Combine(folder, name);
}

namespace {

// Puts a complete local file in place of another in one step (across file
// systems, a memory stick, through a whole copy beside it first). ASysError
// gets the system's error of a failure.
bool replaceLocal(const QString &from, const QString &to, int *ASysError = nullptr)
{
    const int err = MoveFileReplacing(from, to);
    if (err && ASysError)
        *ASysError = err;
    return err == 0;
}

TEngineTarget targetFor(int AProtocl, const QString &AServerName)
{
    TEngineTarget t;
    t.ServerName = AProtocl == ProtoLocal ? QString() : AServerName;
    t.User = SystemDef.IBUSER;
    t.Password = SystemDef.PASWORD;
    return t;
}

// The files of a local engine are files of this computer whatever the
// installation; a server's files are reached through the server.
TVqAppType fileType(const TEngineTarget &ATarget)
{
    return ATarget.isLocal() ? vqatSA : AppType;
}

bool removeFile(TDM &ADM, const QString &path, TVqAppType type)
{
    if (type == vqatSA) {
        const QString local = PathMap::toLocal(path);
        return !QFileInfo::exists(local) || QFile::remove(local);
    }
    return !ADM.AccFileExists(path, type) || ADM.AccDeleteFile(path, type, false);
}

// Replaces ATo by AFrom: locally one rename; a server's files through
// ReplaceServerFile.
bool replaceFile(TDM &ADM, const QString &AFrom, const QString &ATo, TVqAppType type, int *ASysError = nullptr)
{
    if (type == vqatSA)
        return replaceLocal(AFrom, ATo, ASysError);
    return ReplaceServerFile(ADM, AFrom, ATo, type);
}

QString hostFor(int AProtocl, const QString &AServerName)
{
    if (AProtocl == ProtoLocal && AServerName.isEmpty() && (AppType == vqatCS || AppType == vqatSBC))
        return ServicesLocalHost;
    return AServerName;
}

} // namespace

int DbFileKind(const QString &ADataBaseName)
{
    if (ADataBaseName.contains(ProductConst.DataDefFile))
        return 0;
    if (ADataBaseName.contains(ProductConst.DataFile))
        return 1;
    return -1;
}

// ------------------------------------------------------------ backup steps

TBackupJob PlanBackup(int AProtocl, const QString &AServerName, const QString &ADataBaseName,
                      const QString &AFile, bool ADirect)
{
    TBackupJob job;
    job.Target = targetFor(AProtocl, AServerName);
    job.DataBaseName = ADataBaseName;
    job.File = AFile;
    if (ADirect)
        job.WorkFile = winpath::ChangeFileExt(AFile, QStringLiteral(".fb_"));
    else
        job.WorkFile = JoinDbPath(winpath::ExcludeTrailingPathDelimiter(winpath::ExtractFilePath(ADataBaseName)),
                                winpath::ChangeFileExt(ProductConst.DataBackupFile, QStringLiteral(".fb_")));
    if (job.WorkFile.compare(AFile, Qt::CaseInsensitive) == 0)
        job.WorkFile += QLatin1Char('_');
    return job;
}

bool BeginBackupWork(TDM &ADM, const TBackupJob &AJob)
{
    return removeFile(ADM, AJob.WorkFile, fileType(AJob.Target));
}

bool CommitBackupWork(TDM &ADM, const TBackupJob &AJob, int *ASysError)
{
    // The work file may lie on the server (a direct backup) while the target
    // is a file of this computer only when both are local; otherwise both
    // are the server's.
    const TVqAppType type = fileType(AJob.Target);
    if (replaceFile(ADM, AJob.WorkFile, AJob.File, type, ASysError))
        return true;
    removeFile(ADM, AJob.WorkFile, type);
    return false;
}

void DiscardBackupWork(TDM &ADM, const TBackupJob &AJob)
{
    removeFile(ADM, AJob.WorkFile, fileType(AJob.Target));
}

// ----------------------------------------------------------- restore steps

TRestoreJob PlanRestore(int AProtocl, const QString &AServerName, const QString &ADataBaseName,
                        const QString &AFile, bool ARestoreIndex)
{
    TRestoreJob job;
    job.Target = targetFor(AProtocl, AServerName);
    job.Host = hostFor(AProtocl, AServerName);
    job.Kind = DbFileKind(ADataBaseName);
    job.DataBaseName = ADataBaseName;
    job.Folder = winpath::ExcludeTrailingPathDelimiter(winpath::ExtractFilePath(ADataBaseName));
    job.File = AFile;
    job.RestoreIndex = ARestoreIndex;
    return job;
}

bool MarkRestoreStart(TDM &ADM, TRestoreJob &AJob)
{
    AJob.Start = TJobStart();
    // One that holds no database is replaced as before.
    if (AJob.Kind != 1 || !AJob.Target.isLocal() || !QFileInfo(PathMap::toLocal(AJob.DataBaseName)).isFile())
        return true;
    ADM.fnAccDatDisConnected(AJob.Folder, false, false, false);
    AJob.Start = TDataSetHold::Start(AJob.Target, AJob.DataBaseName);
    return !AJob.Start.otherProgram();
}

QString StripWorkFolder(const QString &ADataBaseName)
{
    return JoinDbPath(winpath::ExcludeTrailingPathDelimiter(winpath::ExtractFilePath(ADataBaseName)),
                      winpath::ChangeFileExt(winpath::ExtractFileName(ADataBaseName), QStringLiteral(".mn_")));
}

bool BeginRestoreWork(TDM &ADM, TRestoreJob &AJob)
{
    const TVqAppType type = fileType(AJob.Target);
    const QString name = winpath::ExtractFileName(AJob.DataBaseName);
    if (!AJob.WorkFolder.isEmpty()) {
        // A scratch restore that is never swapped in.
        AJob.WorkDataBase = JoinDbPath(AJob.WorkFolder, name);
        if (type == vqatSA)
            return RemoveFolderTree(AJob.WorkFolder) && QDir().mkpath(PathMap::toLocal(AJob.WorkFolder));
        if (ADM.AccFileExists(AJob.WorkDataBase, type) && !ADM.AccDeleteFile(AJob.WorkDataBase, type, false))
            return false;
        return ADM.AccMakeDirectory(AJob.WorkFolder, type);
    }
    if (type == vqatSA) {
        // What a killed job left there goes first: a stage nobody holds, and
        // the fixed work folder of an older program's restore.
        FinishLeftReplacements(AJob.Folder, name);
        BringKilledShutdownsOnline(AJob.Folder);
        EndKilledCopyBackups(AJob.Folder);
        if (!RemoveFolderTree(JoinDbPath(AJob.Folder, winpath::ChangeFileExt(name, QStringLiteral(".rs_")))))
            return false;
        auto stage = std::make_shared<TReplaceStage>(AJob.Folder, QStringList{name});
        if ((AJob.StageError = stage->Make()) != 0)
            return false;
        AJob.Stage = stage;
        AJob.WorkFolder = stage->Folder();
        AJob.WorkDataBase = stage->Item(name);
        return true;
    }
    // A server's files have no locks and cannot be listed: its stage has a
    // fixed name, and what a killed swap left there is finished first.
    AJob.WorkFolder = ServerStageFolder(AJob.DataBaseName);
    AJob.WorkDataBase = JoinDbPath(AJob.WorkFolder, name);
    if (!FinishServerReplacement(ADM, AJob.DataBaseName, type))
        return false;
    return ADM.AccMakeDirectory(AJob.WorkFolder, type);
}

bool StageRoomRanOut(const TRestoreJob &AJob)
{
    const int err = AJob.Stage ? AJob.Stage->Error() : AJob.StageError;
    return err != 0 && AJob.Target.isLocal() && RoomRanOut(AJob.Folder, err);
}

QString StageErrorDetail(const TRestoreJob &AJob)
{
    const int err = AJob.Stage ? AJob.Stage->Error() : AJob.StageError;
    return QStringLiteral("\r[詳細]\r") + QString::fromLocal8Bit(std::strerror(err));
}

QString RestoreRoomShortage(const TRestoreJob &AJob)
{
    if (fileType(AJob.Target) != vqatSA)
        return QString();
    const qint64 needed = QFileInfo(PathMap::toLocal(AJob.File)).size();
    const QStorageInfo disk(PathMap::toLocal(AJob.Folder));
    if (!disk.isValid() || disk.bytesAvailable() >= needed)
        return QString();
    return QStringLiteral("復元先の空き容量が不足しているため、復元処理は行えません。\r"
                          "必要な空き容量：%1 MB 以上\r現在の空き容量：%2 MB")
        .arg((needed + 1048575) / 1048576)
        .arg(disk.bytesAvailable() / 1048576);
}

bool RoomRanOut(const TEngineTarget &ATarget, const QString &AFolder, const std::exception &AError)
{
    return ATarget.isLocal() && RoomRanOut(AFolder, AError);
}

bool RoomRanOut(const QString &AFolder, int ASysError)
{
    if (ASysError == ENOSPC || ASysError == EDQUOT)
        return true;
    const QStorageInfo disk(PathMap::toLocal(AFolder));
    return disk.isValid() && disk.bytesAvailable() < FullDiskBytes;
}

bool RoomRanOut(const QString &AFolder, const std::exception &AError)
{
    if (const auto *ie = dynamic_cast<const EIniFileException *>(&AError))
        return RoomRanOut(AFolder, ie->error());
    QString text;
    if (const auto *fe = dynamic_cast<const fb::Error *>(&AError)) {
        if (fe->hasCode(BackupDiskFullCode))
            return true;
        text = fe->message();
    }
    else if (const auto *te = dynamic_cast<const EBackupToolError *>(&AError))
        text = te->message();
    else
        text = QString::fromUtf8(AError.what());
    // The engine's text carries the system's words for ENOSPC, in its locale.
    if (text.contains(QLatin1String("No space left on device"))
        || text.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))))
        return true;
    return RoomRanOut(AFolder, 0);
}

QString CommitFailureText(int ASysError)
{
    return ASysError ? MsgMove + QLatin1Char('\n') + QString::fromLocal8Bit(std::strerror(ASysError)) : MsgMove;
}

namespace {

// The folder and the room its disk has now, the lines under a room text.
QString roomLines(const QString &AFolder)
{
    const QStorageInfo disk(PathMap::toLocal(AFolder));
    const qint64 free = disk.isValid() ? disk.bytesAvailable() / 1048576 : 0;
    return QStringLiteral("\rフォルダ：%1\r現在の空き容量：%2 MB").arg(AFolder).arg(free);
}

} // namespace

QString RoomRunOutText(const QString &AFolder, bool ARestore)
{
    return (ARestore ? QStringLiteral("復元先の空き容量が不足しているため、データベースの復元に失敗しました。")
                     : QStringLiteral(
                         "バックアップ先の空き容量が不足しているため、データベースのバックアップに失敗しました。"))
           + roomLines(AFolder);
}

QString RoomRunOutAfterText(const QString &AFolder, bool ARestore)
{
    return (ARestore ? QStringLiteral("データベースの復元は完了しましたが、復元先の空き容量が不足しているため、"
                                      "データの情報を書き込めませんでした。")
                     : QStringLiteral(
                         "データベースのバックアップは完了しましたが、バックアップ元の空き容量が不足しているため、"
                         "データの情報を書き込めませんでした。"))
           + roomLines(AFolder);
}

QString RoomRunOutStatusText(const QString &AFolder, bool ARestore)
{
    return (ARestore
                ? QStringLiteral("復元先の空き容量が不足しているため、データの状態を元に戻せませんでした。")
                : QStringLiteral("バックアップ元の空き容量が不足しているため、データの状態を元に戻せませんでした。"))
           + roomLines(AFolder);
}

QString RoomRunOutInfoText(const QString &AFolder)
{
    return QStringLiteral("データフォルダの空き容量が不足しているため、データの情報を書き込めませんでした。")
           + roomLines(AFolder);
}

QString EngineErrorDetail(const std::exception &AError)
{
    QString s = QStringLiteral("\r[詳細]\r");
    if (const auto *fe = dynamic_cast<const fb::Error *>(&AError))
        s += QStringLiteral("IBエラー: %1\r").arg(fe->code()) + fe->message();
    else if (const auto *te = dynamic_cast<const EBackupToolError *>(&AError))
        s += te->message();
    else if (const auto *ie = dynamic_cast<const EIniFileException *>(&AError); ie && ie->error())
        s += QString::fromLocal8Bit(std::strerror(ie->error())); // its own words name a lock, not the disk
    else
        s += QString::fromUtf8(AError.what());
    return s;
}

bool PrepareRestoredWork(TDM &ADM, const TRestoreJob &AJob, const TRestoredWorkProc &AExtra)
{
    if (AJob.Kind != 1)
        return true;
    if (!ADM.fnAccDatConnected(AJob.Host, AJob.WorkFolder, false))
        return false;
    bool ok = true;
    try {
        DeleteOpInf(ADM);
        if (AExtra)
            ok = AExtra(ADM, AJob);
    } catch (const std::exception &e) {
        ReportError(e, QStringLiteral("TDM.RestoreFDB"), MsgRestore);
        ok = false;
    }
    ADM.fnAccDatDisConnected(AJob.WorkFolder, false, false, false);
    return ok;
}

QString RestoreCameDuringText()
{
    return QStringLiteral("復元中に他のプログラムがデータに接続したため、復元したデータは配置しませんでした。\r"
                          "元のデータはそのまま残っています。");
}

TSwapResult SwapRestoredWork(TDM &ADM, const TRestoreJob &AJob, TDataSetHold *AHold,
                             std::shared_ptr<TDataSetHold> *APlaced)
{
    // The own connection would keep the replaced file open.
    if (AJob.Kind == 1)
        ADM.fnAccDatDisConnected(AJob.Folder, false, false, false);
    else if (AJob.Kind == 0)
        ADM.IBDatabaseDEF.disconnect();
    // A live data set of this computer's engine replaced by what the job made
    // (a restore, a copy, a receive) is held from here: a program attached to
    // it now would go on writing into the old file. One the engine cannot
    // open (a damaged data set) is replaced as before.
    auto own = std::make_shared<TDataSetHold>();
    if (!AHold && AJob.Stage && AJob.Kind == 1 && AJob.Target.isLocal()
        && QFileInfo(PathMap::toLocal(AJob.DataBaseName)).isFile()) {
        switch (own->Take(AJob.Target, AJob.DataBaseName, AJob.Start)) {
        case TDataSetHold::Result::Held:
            AHold = own.get();
            if (APlaced)
                own->KeepPlacedAttached();
            break;
        case TDataSetHold::Result::InUse: return TSwapResult::InUse;
        case TDataSetHold::Result::Failed: break;
        }
    }
    if (AHold && AJob.Stage) {
        // The old file shut down by the engine while the new one goes in
        // place: a count of attachments alone misses one that is being made.
        const int err = AHold->Place([&AJob] { return AJob.Stage->Commit(); });
        if (err == 0) {
            if (APlaced && AHold == own.get()) {
                // The stage's commit is whole: the old file goes with it.
                own->DropShutdownMark();
                *APlaced = std::move(own);
            }
            return TSwapResult::Done;
        }
        if (AJob.Stage->CommitLeftToLook())
            return TSwapResult::Left;
        return err == EBUSY ? TSwapResult::InUse : TSwapResult::Failed;
    }
    if (ADM.AccDatInConnection(AJob.Kind, AJob.Host, AJob.Folder, false))
        return TSwapResult::InUse;
    if (AJob.Stage) {
        if (AJob.Stage->Commit() != 0)
            return AJob.Stage->CommitLeftToLook() ? TSwapResult::Left : TSwapResult::Failed;
        return TSwapResult::Done;
    }
    const TVqAppType type = fileType(AJob.Target);
    if (!replaceFile(ADM, AJob.WorkDataBase, AJob.DataBaseName, type))
        return TSwapResult::Failed;
    DiscardRestoreWork(ADM, AJob);
    return TSwapResult::Done;
}

void DiscardRestoreWork(TDM &ADM, const TRestoreJob &AJob)
{
    if (AJob.Stage) {
        AJob.Stage->Discard();
        return;
    }
    const TVqAppType type = fileType(AJob.Target);
    if (type == vqatSA) {
        RemoveFolderTree(AJob.WorkFolder);
        return;
    }
    removeFile(ADM, AJob.WorkDataBase, type);
    ADM.AccDeleteDirectory(AJob.WorkFolder, type, false);
}

// ------------------------------------------------------- a server's files

namespace {

// In a server's stage: the old file kept while the new one is copied over the
// target, the folder that says both are whole (the server makes folders in
// one step; a copy may be cut half way), and the one made before the server's
// engine shuts the target down for the swap.
const QString ServerOldName = QStringLiteral("tvacc2.ol_");
const QString ServerDecidedName = QStringLiteral("~decided");
const QString ServerShutName = QStringLiteral("~shut");
constexpr int SrvNotShutDownCode = 335544835; // isc_bad_shutdown_mode: online already

TServerHoldProc g_serverHold;

QString serverShut(const QString &ATarget)
{
    return JoinDbPath(ServerStageFolder(ATarget), ServerShutName);
}

// The server's engine shuts ATarget down to everyone (AShut: it fails while
// anybody is attached) or brings it back online (one online already counts).
bool serverHold(bool AShut, const QString &ATarget)
{
    if (g_serverHold)
        return g_serverHold(AShut, ATarget);
    const TEngineTarget server{SystemDef.SERVERNAME, SystemDef.IBUSER, SystemDef.PASWORD};
    try {
        fb::Services services;
        services.attach(server.serviceName(), server.User, server.Password);
        if (AShut) {
            services.shutdown(server.serviceFileName(ATarget), fb::Services::Shutdown::Full);
        } else {
            try {
                services.bringOnline(server.serviceFileName(ATarget));
            } catch (const fb::Error &e) {
                if (!e.hasCode(SrvNotShutDownCode))
                    throw;
            }
        }
        services.detach();
        return true;
    } catch (const fb::Error &) {
        return false;
    }
}

QString serverOld(const QString &ATarget)
{
    return JoinDbPath(ServerStageFolder(ATarget), ServerOldName);
}
QString serverDecided(const QString &ATarget)
{
    return JoinDbPath(ServerStageFolder(ATarget), ServerDecidedName);
}
QString serverNew(const QString &ATarget)
{
    return JoinDbPath(ServerStageFolder(ATarget), winpath::ExtractFileName(ATarget));
}

// Copies the new file over the target, whatever the server's copy does with
// a target that is there.
bool serverCopyOver(TDM &ADM, const QString &AFrom, const QString &ATo, TVqAppType type)
{
    if (ADM.AccCopyFile(AFrom, ATo, type))
        return true;
    return ADM.AccDeleteFile(ATo, type, false) && ADM.AccCopyFile(AFrom, ATo, type);
}

// The stage goes: first the word that it was decided (the target is whole
// from then on), then its files.
bool removeServerStage(TDM &ADM, const QString &ATarget, TVqAppType type)
{
    const QString stage = ServerStageFolder(ATarget);
    if (ADM.AccDirectoryExists(serverDecided(ATarget), type) && !ADM.AccDeleteDirectory(serverDecided(ATarget), type, false))
        return false;
    // The target back online first: a shutdown whose record went would stay.
    if (ADM.AccDirectoryExists(serverShut(ATarget), type)
        && !(serverHold(false, ATarget) && ADM.AccDeleteDirectory(serverShut(ATarget), type, false)))
        return false;
    for (const QString &f : {serverOld(ATarget), serverNew(ATarget)})
        if (ADM.AccFileExists(f, type) && !ADM.AccDeleteFile(f, type, false))
            return false;
    return !ADM.AccDirectoryExists(stage, type) || ADM.AccDeleteDirectory(stage, type, false);
}

} // namespace

TServerHoldProc SetServerHoldProcForTests(TServerHoldProc AProc)
{
    TServerHoldProc previous = std::move(g_serverHold);
    g_serverHold = std::move(AProc);
    return previous;
}

QString ServerStageFolder(const QString &ATarget)
{
    const QString folder = winpath::ExcludeTrailingPathDelimiter(winpath::ExtractFilePath(ATarget));
    return JoinDbPath(folder, QLatin1Char('~') + winpath::ExtractFileName(ATarget) + QStringLiteral(".~sw_"));
}

bool ReplaceServerFile(TDM &ADM, const QString &AFrom, const QString &ATo, TVqAppType type)
{
    const QString stage = ServerStageFolder(ATo);
    // A file from elsewhere is first copied whole into the stage.
    const QString fresh = serverNew(ATo);
    if (AFrom.compare(fresh, Qt::CaseInsensitive) != 0) {
        if (!FinishServerReplacement(ADM, ATo, type) || !ADM.AccMakeDirectory(stage, type)
            || !serverCopyOver(ADM, AFrom, fresh, type))
            return false;
    }
    if (ADM.AccFileExists(ATo, type)) {
        // The server may have the old file live: its engine shuts it down to
        // everyone (refused while anybody is attached) before a byte of it is
        // read or written, recorded first, so that a look brings it back
        // online whatever becomes of the swap.
        if (!ADM.AccMakeDirectory(serverShut(ATo), type))
            return false;
        if (!serverHold(true, ATo)) {
            ADM.AccDeleteDirectory(serverShut(ATo), type, false);
            return false;
        }
        // The old one whole beside, then the word that both are whole: from
        // here on a kill is finished by the next look.
        if (!serverCopyOver(ADM, ATo, serverOld(ATo), type) || !ADM.AccMakeDirectory(serverDecided(ATo), type)) {
            serverHold(false, ATo);
            return false;
        }
        if (!serverCopyOver(ADM, fresh, ATo, type)) {
            // The old one back over what the copy left.
            if (serverCopyOver(ADM, serverOld(ATo), ATo, type))
                ADM.AccDeleteDirectory(serverDecided(ATo), type, false);
            serverHold(false, ATo);
            return false;
        }
    } else if (!serverCopyOver(ADM, fresh, ATo, type)) {
        return false;
    }
    removeServerStage(ADM, ATo, type);
    if (AFrom.compare(fresh, Qt::CaseInsensitive) != 0)
        ADM.AccDeleteFile(AFrom, type, false);
    return true;
}

bool FinishServerReplacement(TDM &ADM, const QString &ATarget, TVqAppType type)
{
    // An older program moved the old file aside first: alone, it is the data.
    const QString aside = winpath::ChangeFileExt(ATarget, QStringLiteral(".ol_"));
    if (!ADM.AccFileExists(ATarget, type) && ADM.AccFileExists(aside, type)
        && !(ADM.AccCopyFile(aside, ATarget, type) && ADM.AccDeleteFile(aside, type, false)))
        return false;
    if (!ADM.AccDirectoryExists(ServerStageFolder(ATarget), type))
        return true;
    // Decided: the old and the new one were whole, the target may be half
    // copied; the new one is put in place again.
    if (ADM.AccDirectoryExists(serverDecided(ATarget), type) && ADM.AccFileExists(serverNew(ATarget), type)
        && !serverCopyOver(ADM, serverNew(ATarget), ATarget, type))
        return false;
    // Not decided: the target was never touched.
    return removeServerStage(ADM, ATarget, type);
}

// ------------------------------------------------------------------ routines

namespace {

// The box of a run that failed for a full disk, the engine's text under it.
void showRoomRunOut(const QString &AFolder, bool ARestore, const std::exception &AError)
{
    ShowMessageBox(RoomRunOutText(AFolder, ARestore) + EngineErrorDetail(AError), MsgType::Error);
}

} // namespace

bool BackupFDB(TDM &ADM, int AProtocl, const QString &AServerName, const QString &ADataBaseName,
               const QString &AFile, bool ADirect)
{
    const TBackupJob job = PlanBackup(AProtocl, AServerName, ADataBaseName, AFile, ADirect);
    try {
        if (!BeginBackupWork(ADM, job))
            throw std::runtime_error(QStringLiteral("作業ファイルを削除できません: %1").arg(job.WorkFile).toStdString());
        EngineBackup(job.Target, job.DataBaseName, job.WorkFile);
        if (int err = 0; !CommitBackupWork(ADM, job, &err))
            throw std::runtime_error(CommitFailureText(err).toStdString());
        return true;
    } catch (const std::exception &e) {
        const QString folder = winpath::ExcludeTrailingPathDelimiter(winpath::ExtractFilePath(job.WorkFile));
        const bool full = RoomRanOut(job.Target, folder, e);
        DiscardBackupWork(ADM, job);
        if (full)
            showRoomRunOut(folder, false, e);
        else
            ReportError(e, QStringLiteral("TDM.BackupFDB"), MsgBackup);
    }
    return false;
}

namespace {

// The restore after the engine action: work copy prepared, validated, swapped.
bool finishRestore(TDM &ADM, const TRestoreJob &job)
{
    if (!PrepareRestoredWork(ADM, job))
        return false;
    QStringList lines;
    if (EngineValidate(job.Target, job.WorkDataBase, &lines) != TValidateVerdict::Sound) {
        ShowDetailMessage(MsgRestore, MsgNotSound + QStringLiteral("\r") + lines.join(QLatin1Char('\r')));
        return false;
    }
    EngineSetDataSetBuffers(job.Target, job.WorkDataBase);
    switch (SwapRestoredWork(ADM, job)) {
    case TSwapResult::Done:
        return true;
    case TSwapResult::InUse:
        ShowDetailMessage(MsgRestore, MsgInUse);
        return false;
    case TSwapResult::Failed:
        ShowDetailMessage(MsgRestore, MsgSwap);
        return false;
    case TSwapResult::Left:
        ShowDetailMessage(MsgRestore, CommitLeftText(job.Folder));
        return false;
    }
    return false;
}

} // namespace

bool RestoreFDB(TDM &ADM, int AProtocl, const QString &AServerName, const QString &ADataBaseName,
                const QString &AFile, bool ARestoreIndex)
{
    TRestoreJob job = PlanRestore(AProtocl, AServerName, ADataBaseName, AFile, ARestoreIndex);
    if (const QString shortage = RestoreRoomShortage(job); !shortage.isEmpty()) {
        ShowDetailMessage(MsgRestore, shortage);
        return false;
    }
    bool ok = false;
    try {
        if (!BeginRestoreWork(ADM, job))
            throw std::runtime_error(QStringLiteral("作業フォルダを作成できません: %1").arg(job.WorkFolder).toStdString());
        if (!MarkRestoreStart(ADM, job)) {
            DiscardRestoreWork(ADM, job);
            ShowDetailMessage(MsgRestore, MsgInUse);
        } else {
            EngineRestore(job.Target, job.File, job.WorkDataBase, job.RestoreIndex);
            ok = finishRestore(ADM, job);
            if (!ok)
                DiscardRestoreWork(ADM, job);
        }
    } catch (const std::exception &e) {
        // Asked while the half work copy still takes its room; the box then
        // tells the room there is once it has gone.
        const bool full = RoomRanOut(job.Target, job.Folder, e);
        DiscardRestoreWork(ADM, job);
        if (full)
            showRoomRunOut(job.Folder, true, e);
        else
            ReportError(e, QStringLiteral("TDM.RestoreFDB"), MsgRestore);
    }
    ADM.fnAccDatDisConnected(job.Folder, false, false, false);
    return ok;
}

bool BackupFDB_GBak(TDM &ADM, int AProtocl, const QString &AServerName, const QString &ADataBaseName,
                    const QString &AFile, bool ADirect)
{
    if (AServerName == ServicesLocalHost)
        return BackupFDB(ADM, ProtoLocal, AServerName, ADataBaseName, AFile, ADirect);
    const TBackupJob job = PlanBackup(AProtocl, AServerName, ADataBaseName, AFile, true);
    // The tool writes the backup file on this computer, whatever server
    // holds the database.
    TBackupJob fileJob = job;
    fileJob.Target.ServerName.clear();
    const TGbakLog log;
    if (!log.Made())
        throw EBackupToolError(MsgToolBackupStart);
    if (!BeginBackupWork(ADM, fileJob))
        throw EBackupToolError(MsgToolBackupError + job.WorkFile);
    const TGbakResult r = RunGbak(GbakBackupArgs(job.Target.User, log.File(), job.Target.connectName(job.DataBaseName),
                                                 PathMap::toLocal(job.WorkFile)),
                                  job.Target.Password, log.File());
    if (!r.Started)
        throw EBackupToolError(MsgToolBackupStart);
    if (!r.ok()) {
        DiscardBackupWork(ADM, fileJob);
        throw EBackupToolError(MsgToolBackupError + r.Log);
    }
    if (!CommitBackupWork(ADM, fileJob))
        throw EBackupToolError(MsgMove);
    return true;
}

bool RestoreFDB_GBak(TDM &ADM, int AProtocl, const QString &AServerName, const QString &ADataBaseName,
                     const QString &AFile, bool ARestoreIndex)
{
    if (AServerName == ServicesLocalHost)
        return RestoreFDB(ADM, ProtoLocal, AServerName, ADataBaseName, AFile, ARestoreIndex);
    TRestoreJob job = PlanRestore(AProtocl, AServerName, ADataBaseName, AFile, ARestoreIndex);
    if (!QFileInfo::exists(PathMap::toLocal(AFile)))
        return false;
    const TGbakLog log;
    bool ok = false;
    try {
        if (!log.Made())
            throw EBackupToolError(MsgToolRestoreStart);
        if (!BeginRestoreWork(ADM, job))
            throw std::runtime_error(QStringLiteral("作業フォルダを作成できません: %1").arg(job.WorkFolder).toStdString());
        if (!MarkRestoreStart(ADM, job))
            throw EBackupToolError(MsgInUse);
        const TGbakResult r = RunGbak(GbakRestoreArgs(job.Target.User, log.File(), PathMap::toLocal(AFile),
                                                      job.Target.connectName(job.WorkDataBase)),
                                      job.Target.Password, log.File());
        if (!r.Started)
            throw EBackupToolError(MsgToolRestoreStart);
        if (!r.ok())
            throw EBackupToolError(MsgToolRestoreError + r.Log);
        ok = finishRestore(ADM, job);
    } catch (const EBackupToolError &e) {
        ShowDetailMessage(MsgRestore, e.message());
    } catch (const std::exception &e) {
        ReportError(e, QStringLiteral("TDM.RestoreFDB"), MsgRestore);
    }
    if (!ok)
        DiscardRestoreWork(ADM, job);
    ADM.fnAccDatDisConnected(job.Folder, false, false, false);
    return ok;
}

TValidateVerdict ValidateFDBEx(TDM &ADM, int AProtocl, const QString &AServerName, const QString &ADataBaseName)
{
    const bool wasOpen = ADM.IBDatabaseDAT.isConnected();
    fb::ConnectParams params(ADM.IBDatabaseDAT.name(), SystemDef.IBUSER, SystemDef.PASWORD);
    params.charSet = DbCharSet;
    params.dialect = 3;
    ADM.IBDatabaseDAT.disconnect();
    const TValidateVerdict verdict = EngineValidate(targetFor(AProtocl, AServerName), ADataBaseName);
    if (wasOpen && verdict != TValidateVerdict::Damaged) {
        try {
            ADM.IBDatabaseDAT.connect(params);
        } catch (const std::exception &) {
            // Left closed, as after any failed validation.
        }
    }
    return verdict;
}

int ValidateFDB(TDM &ADM, int AProtocl, const QString &AServerName, const QString &ADataBaseName)
{
    return ValidateFDBEx(ADM, AProtocl, AServerName, ADataBaseName) == TValidateVerdict::Damaged ? 0 : 1;
}

QString InstallFDB(TDM &, int AProtocl, const QString &AServerName)
{
    try {
        fb::Services service;
        const TEngineTarget t = targetFor(AProtocl, AServerName);
        service.attach(t.serviceName(), DbAdminUser, DbAdminPassword());
        const QString root = service.rootDirectory();
        service.detach();
        return root;
    } catch (const std::exception &e) {
        ReportError(e, QStringLiteral("TDM.InstallFDB"), MsgInstall);
    }
    return QString();
}
