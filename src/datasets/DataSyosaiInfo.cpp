#include "datasets/DataSyosaiInfo.h"

#include "database/DataInfomation.h"
#include "database/DataModule.h"
#include "foundation/DateTexts.h"
#include "foundation/FileReplace.h"
#include "foundation/FolderUtils.h"
#include "foundation/GlobalRecords.h"
#include "foundation/IBErrorProc.h"
#include "foundation/MessageSink.h"
#include "foundation/ProductConstants.h"
#include "foundation/WorkWait.h"
#include "platform/fb/Database.h"
#include "platform/fb/TransactionGuard.h"
#include "platform/os/PathMap.h"

#include <QMetaObject>
#include <QPointer>

namespace {

const QString None = QStringLiteral("設定なし");

QString joinPath(const QString &AFolder, const QString &AName)
{
    return ExcludePathDelimiter(AFolder) + QLatin1Char('\\') + AName;
}

bool versionAtLeast12(const TDataInfomationRec &AInfo)
{
    return AInfo.VerMajor > 12 || (AInfo.VerMajor == 12 && AInfo.VerMinor >= 0);
}

} // namespace

QString SyosaiDataKbnText(int ADataKbn, int ACodeKbn)
{
    struct Kind {
        int d, c;
        const char *text;
    };
    static const Kind kinds[] = {{1, 1, "法人"},         {2, 1, "個人(一般)"},       {2, 2, "個人(不動産)"},
                                 {3, 1, "医療法人"},     {2, 3, "個人(クリニック)"}, {2, 4, "個人(農業)"}};
    for (const Kind &k : kinds)
        if (k.d == ADataKbn && k.c == ACodeKbn)
            return QString::fromUtf8(k.text);
    return None;
}

TSyosaiInfoDisplay DecideSyosaiInfoDisplay(const TSyosaiInfoInput &AIn)
{
    TSyosaiInfoDisplay d;
    const TDataInfomationRec &info = AIn.Info;
    const TDataListRec &row = AIn.ListRow;
    const int status = info.Status;
    const bool hasCompany = !row.Shougou.isEmpty();

    d.FormEnabled = AIn.FormEnabled;
    if (status == vqdsError || status == vqdsLock || !hasCompany)
        d.FormEnabled = false;

    d.SaikotikuFlg = hasCompany
                     && ((AIn.ProcType == 0 && row.KyoyuLock == 0 && row.NetDrive == 0)
                         || (AIn.ProcType == 0 && row.KyoyuLock == 1 && row.NetDrive == 1)
                         || (AIn.ProcType == 1 && info.KyoyuStatus == vqksNone));

    d.StatusText = GetDataStatusName(status);
    const QString tag = QStringLiteral("[%1のデータ]").arg(AIn.AppTitle);
    d.DataPathText = AIn.DataPath;
    if (!AIn.AppDataFolder.isEmpty())
        d.DataPathText.replace(AIn.AppDataFolder.toUpper(), tag, Qt::CaseInsensitive);
    d.DataPathHint = AIn.DataPath + QStringLiteral("|データの場所です。\r\n\r\n") + tag + QStringLiteral("は、\"")
                     + AIn.AppDataFolder + QStringLiteral("\"です。");

    bool normal = false;
    switch (AIn.AppType) {
    case vqatSA: normal = status == vqdsNone; break;
    case vqatCS:
    case vqatSBC: normal = status == vqdsNone || status == vqdsExec; break;
    }
    if (!normal) {
        const int base = AIn.GroupId * 10000;
        auto own = [base](int code) { return base != 0 ? code % base : code; };
        if (AIn.AccessUnrestricted || own(info.OpCode) == own(AIn.OpCode)) {
            d.StatusClearShow = true;
            d.FormEnabled = false;
        }
    }

    d.UpdateLockChecked = AIn.UpdateLock == 1;
    d.ReadOnlyChecked = AIn.ReadOnly == 1;
    d.SeigenNoticeVisible = AIn.DataSeigenNasi == 1;

    d.Code = info.Code.isEmpty() ? None : info.Code;
    d.DataKbn = SyosaiDataKbnText(info.DataKbn, info.CodeKbn);
    d.ListNameEnabled = d.DataKbn != None;
    d.Name = info.Shougou.isEmpty() ? None : info.Shougou;
    d.Kana = info.Kana.isEmpty() ? None : info.Kana;
    d.ListNameText = AIn.ListName.isEmpty() ? info.Shougou : AIn.ListName;
    d.Nendo = info.Nendo > 0 ? QStringLiteral("%1期").arg(info.Nendo) : None;
    const QDate kishu = DataInfoDateToDate(info.Kishu);
    const QDate kimatu = DataInfoDateToDate(info.Kimatu);
    d.Kikan = kishu.isValid() && kimatu.isValid() ? KikanToStr(TDateTime::fromDate(kishu), TDateTime::fromDate(kimatu)) : None;
    d.Tanto = info.Tanto != 0 ? QString::number(info.Tanto) : None;
    d.BumonKanri = info.BumonKanri == 1   ? QStringLiteral("損益のみに%1部門設定").arg(info.BumonCnt)
                   : info.BumonKanri == 2 ? QStringLiteral("全科目に%1部門設定").arg(info.BumonCnt)
                                          : None;
    d.SitenKanri = info.SitenKanri == 1 ? QStringLiteral("%1支店設定").arg(info.SitenCnt) : None;
    d.SiwakeKensu = QStringLiteral("%1件").arg(info.Siwake);
    if (status == vqdsLock) {
        d.Kana = d.BumonKanri = d.SitenKanri = QStringLiteral("-");
        d.SiwakeKensu = QStringLiteral("-件");
    }

    d.UpdateLockEnabled = true;
    d.ReadOnlyEnabled = versionAtLeast12(info);
    d.ListNameReadOnly = false;
    if (!d.FormEnabled) {
        d.UpdateLockEnabled = false;
        d.ReadOnlyEnabled = false;
        d.ListNameReadOnly = true;
    }
    if (AIn.SeihinKbn == 2 || AIn.SeihinKbn == 3)
        d.ReadOnlyEnabled = false;

    d.OkVisible = d.FormEnabled || d.StatusClearShow;
    d.StatusClearVisible = d.StatusClearShow;
    if (status == vqdsError)
        d.OkVisible = false;
    if (status == vqdsHason) {
        d.OkVisible = false;
        d.StatusClearVisible = false;
    }
    d.F7Caption = d.SaikotikuFlg && AIn.ImeOff ? QStringLiteral("F7:再構築") : QStringLiteral("F7:");
    return d;
}

QString SyosaiDataFolder(const QString &ADataPath, const TDataListRec &ARow)
{
    for (const QString &own : {ARow.LocalPath, ARow.DataPath})
        if (!own.isEmpty() && ExcludePathDelimiter(own).compare(ExcludePathDelimiter(ADataPath), Qt::CaseInsensitive) == 0)
            return ExcludePathDelimiter(own);
    return ExcludePathDelimiter(ADataPath);
}

void SetDataLock(TDM &ADM, TVqAppType AAppType, const TDataListRec &ARow, int ADataPlaceRec, bool ALock)
{
    if (AAppType != vqatCS && AAppType != vqatSBC)
        return;
    if (ARow.DataLock > 0)
        return;
    fb::OwnTransaction own(ADM.IBTransactionDEF);
    fb::Query q(ADM.IBDatabaseDEF, ADM.IBTransactionDEF);
    // Record numbers repeat in every group and in every data place.
    if (ADataPlaceRec > 0) {
        q.setSql(QStringLiteral("UPDATE DATALIST_EX SET DATALOCK=:DATALOCK\n"
                                "WHERE REC=:REC AND GROUPID=:GROUPID AND DATAPLACEREC=:DATAPLACEREC"));
        q.paramByName(QStringLiteral("DATAPLACEREC")).setInt(ADataPlaceRec);
    } else {
        q.setSql(QStringLiteral("UPDATE DATALIST SET DATALOCK=:DATALOCK\nWHERE REC=:REC AND GROUPID=:GROUPID"));
    }
    const int base = SystemDef.GROUPID * 10000;
    const int code = base != 0 ? SystemDef.OPCODE % base : SystemDef.OPCODE;
    q.paramByName(QStringLiteral("DATALOCK")).setInt(ALock ? code : 0);
    q.paramByName(QStringLiteral("REC")).setInt(ARow.Rec);
    q.paramByName(QStringLiteral("GROUPID")).setInt(SystemDef.GROUPID);
    q.execute();
    own.commit();
}

// ------------------------------------------------------------------- job

bool TFbRebuildJob::run(const TRebuildRequest &ARequest, QString &AError)
{
    TEngineTarget target;
    target.ServerName = ARequest.Server ? ARequest.ServerName : QString();
    target.User = m_user;
    target.Password = m_password;
    try {
        EngineBackup(target, ARequest.Database, ARequest.BackupFile);
        if (m_afterBackup)
            m_afterBackup();
        EngineRestore(target, ARequest.BackupFile, ARequest.RestoreTo, true, m_restoreProgress);
        // The restore's own check of its result: only a sound copy goes in place.
        QStringList lines;
        if (EngineValidate(target, ARequest.RestoreTo, &lines) != TValidateVerdict::Sound) {
            AError = lines.join(QLatin1Char('\r'));
            return false;
        }
        EngineSetDataSetBuffers(target, ARequest.RestoreTo);
        return true;
    } catch (const std::exception &e) {
        AError = QString::fromUtf8(e.what());
        return false;
    }
}

TRebuildTask::TRebuildTask(QObject *AParent) : QObject(AParent) {}

TRebuildTask::~TRebuildTask()
{
    if (m_thread.joinable())
        m_thread.join();
}

bool TRebuildTask::start(std::shared_ptr<IRebuildJob> AJob, const TRebuildRequest &ARequest)
{
    if (m_running || !AJob)
        return false;
    if (m_thread.joinable())
        m_thread.join();
    m_running = true;
    QPointer<TRebuildTask> self(this);
    // Marked as work going on: an end of the program from under its loop
    // ends the process at once, and the next look clears what it left.
    auto worker = std::make_shared<ScopedWorker>();
    m_thread = std::thread([self, AJob, ARequest, this, worker]() mutable {
        bool ok = false;
        bool threw = false;
        QString error;
        try {
            ok = AJob->run(ARequest, error);
        } catch (const std::exception &e) {
            threw = true;
            error = QString::fromUtf8(e.what());
        } catch (...) {
            threw = true;
        }
        worker.reset();
        QMetaObject::invokeMethod(
            this,
            [self, ok, error, threw] {
                if (!self)
                    return;
                self->m_running = false;
                emit self->finished(ok && !threw, error, threw);
            },
            Qt::QueuedConnection);
    });
    return true;
}

// -------------------------------------------------------------- rebuild

namespace {

TSaikotikuRun::TStepHook g_stepHook;

void stepReached(const char *AStep)
{
    if (g_stepHook)
        g_stepHook(AStep);
}

} // namespace

void TSaikotikuRun::SetStepHookForTests(TStepHook AHook)
{
    g_stepHook = std::move(AHook);
}

TSaikotikuRun::TSaikotikuRun(TDM &ADM, Params AParams) : m_dm(ADM), m_p(std::move(AParams)) {}

namespace {

const QString OthersAttached = QStringLiteral("現在、他のユーザーがデータに接続中です。他のユーザーがデータに接続している間は"
                                              "データの再構築は行えません。");
const QString RebuildFailed = QStringLiteral("データ再構築の処理に失敗しました。");
const QString AttachedMeanwhile = QStringLiteral("再構築中に他のプログラムがデータに接続したため、再構築したデータは"
                                                 "配置しませんでした。\r元のデータはそのまま残っています。");
const QString AttachedBefore = QStringLiteral("再構築の前から他のプログラムがデータに接続していたため、再構築したデータは"
                                              "配置しませんでした。\r元のデータはそのまま残っています。");

} // namespace

bool TSaikotikuRun::Confirm()
{
    if (serverType() && m_dm.AccDatInConnection(1, m_p.ServerName, m_p.DataFolder, true)) {
        ShowMessageBox(OthersAttached, MsgType::Information);
        return false;
    }
    QString text = QStringLiteral("データの再構築を行いますか？\r\r注意１）データサイズによりデータ再構築に時間がかかる場合があります。"
                                  "再構築中にコンピュータの電源は切らないで下さい。");
    if (m_p.Status == vqdsHason)
        text += QStringLiteral("\r注意２）破損データの場合はデータ再構築が適正に行われない場合があります。");
    return ShowMessageBox(text, MsgType::Confirmation, MsgButtons::YesNo) == mrYes;
}

bool TSaikotikuRun::takeMarks()
{
    // The marks of a stand-alone installation's jobs, as the selection
    // dialog's backup and restore take them.
    if (m_p.AppType != vqatSA)
        return true;
    // The rebuild's own mark last: held, it says that the restore's mark is
    // a rebuild's. What a killed restore, backup or rebuild left goes once
    // the three are held.
    const struct {
        TWorkMark::Kind kind;
        TVqDataStatus running;
        std::unique_ptr<TWorkMark> &mark;
    } marks[] = {{TWorkMark::Restore, vqdsRest, m_restoreMark},
                 {TWorkMark::Backup, vqdsBack, m_backupMark},
                 {TWorkMark::Rebuild, vqdsRest, m_rebuildMark}};
    for (const auto &m : marks) {
        auto mark = std::make_unique<TWorkMark>(m.kind, m_p.DataFolder);
        if (!TakeWorkMarkOrRefuse(m_dm, m_p.AppType, *mark, m_p.DataFolder, m.running))
            return false;
        m.mark = std::move(mark);
    }
    return LookWithMarks(m_dm, m_p.AppType, {m_restoreMark.get(), m_backupMark.get(), m_rebuildMark.get()},
                         m_p.DataFolder);
}

bool TSaikotikuRun::setStatus()
{
    // The restore's status with this operator: this program and the
    // accounting product open no data set that has it, and every refusal
    // names who rebuilds it.
    if (m_p.AppType != vqatSA)
        return true;
    TDataInfomation info(&m_dm);
    info.setAppType(m_p.AppType);
    try {
        m_statusBefore = TDataInfomationRec();
        info.ReadIniFile(m_p.DataFolder, m_statusBefore);
        info.WriteIniFileDataStatus(m_p.DataFolder, vqdsRest);
        m_statusSet = true;
        return true;
    } catch (const std::exception &e) {
        // The information file is rewritten whole or not at all.
        if (!ToldRoomRunOut(m_p.AppType, m_p.DataFolder, e,
                            [this] { return RoomRunOutText(m_p.DataFolder, true); }))
            ReportError(e, QStringLiteral("TDataSyosaiInfoBox.ExecSaikotiku"), RebuildFailed);
        return false;
    }
}

void TSaikotikuRun::setStatusBack()
{
    if (!m_statusSet)
        return;
    m_statusSet = false;
    TDataInfomation info(&m_dm);
    info.setAppType(m_p.AppType);
    try {
        TDataInfomationRec now;
        info.ReadIniFile(m_p.DataFolder, now);
        now.Status = m_statusBefore.Status;
        now.OpCode = m_statusBefore.OpCode;
        now.OpName = m_statusBefore.OpName;
        info.WriteIniFile(m_p.DataFolder, DataIniSectionStatus, now);
    } catch (const std::exception &) {
        // The marks stay as a killed rebuild leaves them: the next look sets
        // the status back.
        for (const auto *mark : {&m_rebuildMark, &m_backupMark, &m_restoreMark})
            if (*mark)
                (*mark)->Leave();
    }
}

bool TSaikotikuRun::takeHold()
{
    // Another program of this computer opens the data set through an engine
    // of its own: held from before the backup until the commit, the data set
    // takes no write that the rebuilt one would not have.
    if (m_p.AppType != vqatSA)
        return true;
    QString error;
    const TEngineTarget engine{QString(), SystemDef.IBUSER, SystemDef.PASWORD};
    // The rebuild's start and its hold at once: another program there (also
    // one of another process on the engine as installed) refuses it.
    switch (m_hold.Take(engine, m_source, TDataSetHold::Start(engine, m_source), &error)) {
    case TDataSetHold::Result::Held:
        // The rebuilt data set stays this program's from its rename until the
        // run goes (the window reads it again first).
        m_hold.KeepPlacedAttached();
        return true;
    case TDataSetHold::Result::InUse: ShowMessageBox(OthersAttached, MsgType::Information); return false;
    case TDataSetHold::Result::Failed: ShowDetailMessage(RebuildFailed, error, MsgType::Information); return false;
    }
    return false;
}

bool TSaikotikuRun::Begin(TRebuildRequest &ARequest)
{
    const QString temp = ExcludePathDelimiter(m_p.TempFolder);
    const QString backupName = winpath::ChangeFileExt(ProductConst.DataBackupFile, QStringLiteral(".fb_"));
    m_source = joinPath(m_p.DataFolder, ProductConst.DataFile);
    const auto refuse = [this] {
        ShowMessageBox(QStringLiteral("データ再構築の前処理（会計データのコピー）に失敗しました。"), MsgType::Information);
        cleanUp();
        return false;
    };
    try {
        SetDataLock(m_dm, m_p.AppType, m_p.ListRow, m_p.DataPlaceRec, true);
        m_locked = true;
    } catch (const std::exception &e) {
        ReportError(e, QStringLiteral("TDataSyosaiInfoBox.ExecSaikotiku"), RebuildFailed);
        cleanUp();
        return false;
    }
    if (!takeMarks() || !setStatus()) {
        cleanUp();
        return false;
    }
    if (!m_dm.AccFileExists(m_source, m_p.AppType))
        return refuse();
    if (!takeHold()) {
        cleanUp();
        return false;
    }
    // Other programs rebuild, restore and receive through the same work
    // folder at the same time: only what ended jobs left there goes.
    RemoveLeftWorkPlaces(temp);
    if (onWorkCopy() || !serverType()) {
        m_place = std::make_unique<TWorkPlace>(temp);
        if (m_place->Make() != 0)
            return refuse();
    }
    // The stage beside the data set whose commit puts the rebuilt database in
    // place; a server installation's files are reached through the server.
    m_replacement = PlanRestore(serverType() ? ProtoTcp : ProtoLocal, m_p.ServerName, m_source, QString(), true);
    if (onWorkCopy()) {
        // The engine works on a copy in the work place and restores beside it.
        m_work = m_place->File(ProductConst.DataFile);
        m_workRestore = PlanRestore(ProtoLocal, QString(), m_work, QString(), true);
        if (!m_dm.AccCopyFile(m_source, m_work, m_p.AppType) || !BeginRestoreWork(m_dm, m_workRestore))
            return refuse();
    } else {
        m_replacementBegun = true;
        if (!BeginRestoreWork(m_dm, m_replacement))
            return refuse();
    }
    m_backup = serverType() ? joinPath(m_p.DataFolder, backupName) : m_place->File(backupName);
    const bool server = TDM::UseServerName(m_p.AppType, m_p.ServerName);
    auto engine = [server](const QString &path) { return server ? path : PathMap::toLocal(path); };
    ARequest.ServerName = m_p.ServerName;
    ARequest.Server = server;
    ARequest.Database = engine(onWorkCopy() ? m_work : m_source);
    ARequest.BackupFile = engine(m_backup);
    ARequest.RestoreTo = engine(onWorkCopy() ? m_workRestore.WorkDataBase : m_replacement.WorkDataBase);
    return true;
}

bool TSaikotikuRun::copyBeside()
{
    // Whole and synced in the stage beside the data set (what a killed job
    // leaves there goes at the next look), never over it.
    m_replacementBegun = true;
    if (!BeginRestoreWork(m_dm, m_replacement))
        return false;
    bool copied = false;
    if (m_replacement.Target.isLocal())
        copied = CopyFileReplacing(PathMap::toLocal(m_workRestore.WorkDataBase),
                                   PathMap::toLocal(m_replacement.WorkDataBase))
                 == 0;
    else
        copied = m_dm.AccCopyFile(m_workRestore.WorkDataBase, m_replacement.WorkDataBase, m_p.AppType);
    if (copied)
        stepReached("copied");
    return copied;
}

bool TSaikotikuRun::Finish(bool AJobOk, const QString &AError)
{
    Q_UNUSED(AError);
    bool ok = AJobOk && (!onWorkCopy() || copyBeside());
    // One commit puts the rebuilt database in place; the data set was only
    // read before. A program attached to it would go on in the old file.
    TSwapResult swap = TSwapResult::Failed;
    if (ok) {
        stepReached("rename");
        swap = SwapRestoredWork(m_dm, m_replacement, m_hold.Held() ? &m_hold : nullptr);
        ok = swap == TSwapResult::Done;
    }
    if (ok) {
        // The old file went with the stage: its shutdown mark goes, the
        // attachment to the rebuilt one stays until the run goes.
        m_placedKept = true;
        m_hold.DropShutdownMark();
        m_statusSet = false;
        try {
            TDataInfomation info(&m_dm);
            info.setAppType(m_p.AppType);
            info.WriteIniFileDataStatus(m_p.DataFolder, vqdsNone);
        } catch (const std::exception &) {
            // The database is rebuilt; only its status could not be written:
            // the marks stay as a killed rebuild leaves them, for the next look.
            for (const auto *mark : {&m_rebuildMark, &m_backupMark, &m_restoreMark})
                if (*mark)
                    (*mark)->Leave();
        }
        cleanUp();
        ShowMessageBox(QStringLiteral("データの再構築は適正に行われました。"), MsgType::Information);
        return true;
    }
    // A commit that found no room (its record among the rest) says where.
    const bool noRoom = swap == TSwapResult::Failed && m_replacementBegun && StageRoomRanOut(m_replacement);
    cleanUp();
    if (swap == TSwapResult::Left)
        ShowMessageBox(CommitLeftText(m_replacement.Folder), MsgType::Warning);
    else if (noRoom)
        ShowMessageBox(RoomRunOutText(m_replacement.Folder, true) + StageErrorDetail(m_replacement), MsgType::Warning);
    else if (swap != TSwapResult::InUse && !m_hold.Error().isEmpty())
        ShowDetailMessage(RebuildFailed, m_hold.Error(), MsgType::Information);
    else if (swap != TSwapResult::InUse)
        ShowMessageBox(RebuildFailed, MsgType::Information);
    else
        ShowMessageBox(m_hold.Came() == TDataSetHold::Visitor::Before ? AttachedBefore : AttachedMeanwhile,
                       MsgType::Information);
    return false;
}

void TSaikotikuRun::cleanUp()
{
    // The stages: beside the data set (after the commit nothing is left of
    // it) and in the work place, before the place goes.
    if (m_replacementBegun) {
        m_replacementBegun = false;
        DiscardRestoreWork(m_dm, m_replacement);
    }
    if (m_workRestore.Stage)
        DiscardRestoreWork(m_dm, m_workRestore);
    if (!m_backup.isEmpty() && m_dm.AccFileExists(m_backup, m_p.AppType))
        m_dm.AccDeleteFile(m_backup, m_p.AppType, false);
    if (!m_placedKept)
        m_hold.Release();
    // The status goes back before the marks, and the rebuild's mark goes
    // first: a look never finds a rebuild's status without it.
    setStatusBack();
    m_rebuildMark.reset();
    m_backupMark.reset();
    m_restoreMark.reset();
    if (m_locked) {
        m_locked = false;
        try {
            SetDataLock(m_dm, m_p.AppType, m_p.ListRow, m_p.DataPlaceRec, false);
        } catch (const std::exception &e) {
            ReportError(e, QStringLiteral("TDataSyosaiInfoBox.SetDataLock"), QStringLiteral("データロックの解除に失敗しました。"));
        }
    }
    m_place.reset();
}
