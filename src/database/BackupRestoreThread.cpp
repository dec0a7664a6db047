#include "database/BackupRestoreThread.h"

#include "database/DataModule.h"
#include "database/DataSetHold.h"
#include "foundation/AppInfo.h"
#include "foundation/FileReplace.h"
#include "foundation/GlobalRecords.h"
#include "foundation/IBErrorProc.h"
#include "foundation/MessageSink.h"
#include "foundation/ProductConstants.h"
#include "foundation/WorkWait.h"
#include "platform/fb/Error.h"
#include "platform/fb/Query.h"
#include "platform/fb/TransactionGuard.h"
#include "platform/os/PathMap.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QThread>

#include <atomic>

namespace {

const QString ThreadLocalHost = QStringLiteral("127.0.0.1");

const QString ProcBackup = QStringLiteral("BackupDatabase");
const QString ProcRestore = QStringLiteral("RestoreDatabase");
const QString StopBackup = QStringLiteral("データベースの保存処理を中止しました。");
const QString StopRestore = QStringLiteral("データベースの復元処理を中止しました。");
const QString MsgBackupFailed = QStringLiteral("データベースの保存に失敗しました。");
const QString MsgRestoreFailed = QStringLiteral("データベースの復元に失敗しました。");
const QString MsgNotOurs = QStringLiteral("指定されたファイルはタヴレル財務用のデータではありません。");
const QString MsgTransfer = QStringLiteral("バックアップファイルの転送処理（tvfileman.fdb）に失敗しました。");
const QString MsgMyNumberTarget = QStringLiteral("マイナンバー情報を管理しているデータへの復元はおこなえません。");
const QString ThreadMsgInUse = QStringLiteral("このデータは他のオペレータが使用中のため復元処理を行うことが出来ません。");
const QString ThreadMsgNotSound = QStringLiteral("復元したデータベースの検証で問題が見つかりました。");
const QString MsgAskMyNumber = QStringLiteral("保存データにマイナンバー情報を含めますか？");
const QString MsgNoMyNumber = QStringLiteral("保存データにマイナンバー情報は含まれません。");

const QString ThreadStepBackup = QStringLiteral("データを保存しています");
const QString StepStrip = QStringLiteral("マイナンバー情報を除いています");
const QString ThreadStepRestore = QStringLiteral("データを復元しています");
const QString StepValidate = QStringLiteral("復元したデータを検証しています");

// Databases with a database action going, and who waits for them.
QHash<QString, int> g_busy;
QHash<QString, QList<std::function<void()>>> g_waiters;

QString busyKey(const QString &ADataBaseName)
{
    return PathMap::toLocal(ADataBaseName).toLower();
}

void acquire(const QString &key)
{
    ++g_busy[key];
}

void release(const QString &key)
{
    auto it = g_busy.find(key);
    if (it == g_busy.end())
        return;
    if (--it.value() > 0)
        return;
    g_busy.erase(it);
    const QList<std::function<void()>> waiters = g_waiters.take(key);
    for (const auto &w : waiters)
        w();
}

} // namespace

struct TBackupRestoreThread::Run {
    QPointer<TBackupRestoreThread> owner;
    QString key;
    std::atomic_bool cancel{false};
    bool acquired = false;
    bool over = false;   // the run has finished (or was cancelled)
    int pending = 0;     // database actions still going
    std::exception_ptr error;

    void maybeRelease()
    {
        if (acquired && over && pending == 0) {
            acquired = false;
            release(key);
        }
    }
};

TBackupRestoreThread::TBackupRestoreThread(TDM &ADM, IMyNumberStore *AStore, QObject *AParent)
    : QObject(AParent), SenderName(AppInfo.AppTitle), m_dm(ADM), m_store(AStore ? AStore : myNumberStore())
{
    qRegisterMetaType<TBackupRestoreProgress>();
}

TBackupRestoreThread::~TBackupRestoreThread()
{
    // A run still going when its worker goes is a cancelled run.
    if (m_run && !m_run->over) {
        m_run->cancel = true;
        m_run->over = true;
        m_run->maybeRelease();
    }
}

bool TBackupRestoreThread::IsBusy(const QString &ADataBaseName)
{
    return g_busy.contains(busyKey(ADataBaseName));
}

void TBackupRestoreThread::WhenIdle(const QString &ADataBaseName, std::function<void()> AProc)
{
    const QString key = busyKey(ADataBaseName);
    if (!g_busy.contains(key)) {
        AProc();
        return;
    }
    g_waiters[key].append(std::move(AProc));
}

// ---------------------------------------------------------------------- run

void TBackupRestoreThread::Start()
{
    if (m_started)
        return;
    m_started = true;
    m_terminated = false;
    m_result = false;
    m_err = TErrInfomation();
    m_run = std::make_shared<Run>();
    m_run->owner = this;
    m_run->key = busyKey(DataBaseName);
    std::shared_ptr<Run> run = m_run;
    // Never inside the caller's own call: it may not have connected yet.
    QMetaObject::invokeMethod(
        this,
        [run] {
            WhenIdle(run->owner ? run->owner->DataBaseName : QString(), [run] {
                if (!run->owner || run->cancel || run->over)
                    return;
                acquire(run->key);
                run->acquired = true;
                run->owner->begin();
            });
        },
        Qt::QueuedConnection);
}

void TBackupRestoreThread::RunToEnd()
{
    QThread *caller = QThread::currentThread();
    QCoreApplication *app = QCoreApplication::instance();
    // The steps between the database actions run where this object lives.
    if (app && thread() != app->thread())
        moveToThread(app->thread());
    WaitForWork([this, caller, app](const TWorkDone &ADone) {
        const auto over = [this, caller, app, ADone] {
            // After the current event has unwound: the caller may free this
            // object as soon as it is told.
            QMetaObject::invokeMethod(
                app ? static_cast<QObject *>(app) : this,
                [this, caller, ADone] {
                    if (thread() != caller)
                        moveToThread(caller);
                    ADone();
                },
                Qt::QueuedConnection);
        };
        if (m_terminated && m_started) {
            over();
            return;
        }
        QObject::connect(this, &TBackupRestoreThread::finished, this, over, Qt::SingleShotConnection);
        Start();
    });
}

void TBackupRestoreThread::Cancel()
{
    if (!m_started || m_terminated)
        return;
    m_run->cancel = true;
    m_err = TErrInfomation();
    const bool restore = m_inRestore;
    m_err.ErrProc = restore ? ProcRestore : ProcBackup;
    m_err.ErrNo = restore ? QStringLiteral("200") : QStringLiteral("100");
    m_err.ErrMessage1 = restore ? StopRestore : StopBackup;
    finish(false);
}

bool TBackupRestoreThread::cancelled() const
{
    return m_run && m_run->cancel;
}

void TBackupRestoreThread::finish(bool AResult)
{
    if (m_terminated)
        return;
    m_result = AResult && !cancelled();
    if (!m_result)
        m_err.ErrResult = true;
    m_terminated = true;
    m_run->over = true;
    m_run->maybeRelease();
    emit finished();
}

void TBackupRestoreThread::fail(const QString &ANo, const QString &AMessage1, const QString &AMessage2)
{
    if (ProcType == 0 || ProcType == 1) {
        m_err.ErrNo = ANo;
        m_err.ErrProc = ANo.startsWith(QLatin1Char('1')) ? ProcBackup : ProcRestore;
        m_err.ErrMessage1 = AMessage1;
        m_err.ErrMessage2 = AMessage2;
    }
    finish(false);
}

void TBackupRestoreThread::failBackup()
{
    fail(QStringLiteral("100"), MsgBackupFailed, StopBackup);
}

void TBackupRestoreThread::failRestore()
{
    fail(QStringLiteral("200"), MsgRestoreFailed, StopRestore);
}

void TBackupRestoreThread::stepText(const QString &AStep)
{
    TBackupRestoreProgress p;
    p.Step = AStep;
    emit progress(p);
}

void TBackupRestoreThread::engine(std::function<void(const std::atomic_bool &)> AJob, std::function<void()> ACleanup,
                                  Next ANext, std::function<void(const std::exception &)> AOnError)
{
    std::shared_ptr<Run> run = m_run;
    ++run->pending;
    run->error = nullptr;
    // Marked as work going on, so that an end of the program from under its
    // loop ends the process at once instead of running on under the engine.
    auto worker = std::make_shared<ScopedWorker>();
    QThread *thread = QThread::create([run, AJob, worker]() mutable {
        try {
            AJob(run->cancel);
        } catch (...) {
            run->error = std::current_exception();
        }
        worker.reset();
    });
    QObject::connect(thread, &QThread::finished, QCoreApplication::instance(),
                     [run, thread, ACleanup, ANext, AOnError] {
                         thread->deleteLater();
                         --run->pending;
                         if (run->cancel || !run->owner) {
                             if (ACleanup)
                                 ACleanup();
                             run->maybeRelease();
                             return;
                         }
                         if (run->error) {
                             try {
                                 std::rethrow_exception(run->error);
                             } catch (const std::exception &e) {
                                 AOnError(e);
                             } catch (...) {
                                 AOnError(std::runtime_error("unknown error"));
                             }
                             return;
                         }
                         ANext();
                     });
    thread->start();
}

// -------------------------------------------------------------------- begin

void TBackupRestoreThread::begin()
{
    switch (ProcType) {
    case 0:
        if (DataBaseType == 1) {
            if (Inf.UseMyNumberKbn == 0)
                MyNumberLogAdd = false;
            else if (!checkMyNumberUse(true)) {
                finish(false);
                return;
            }
        }
        backupDatabase();
        return;
    case 1:
        if (DataBaseType == 1 && !checkMyNumberUse(false)) {
            finish(false);
            return;
        }
        restoreDatabase();
        return;
    case 2:
    case 3:
        copyDatabase();
        return;
    default:
        finish(false);
    }
}

bool TBackupRestoreThread::localServer() const
{
    return ServerName.isEmpty() || ServerName == ThreadLocalHost;
}

bool TBackupRestoreThread::checkMyNumberUse(bool ABackup)
{
    m_logKbn = 0;
    const QString host = ServerName;
    if (ABackup) {
        if (!MyNumberKakunin) {
            m_logKbn = MyNumberLogHozon;
            return true;
        }
        if (SystemDef.OPMyNumberAdm) {
            if (ShowMessageBox(MsgAskMyNumber, MsgType::Confirmation, MsgButtons::YesNo, QStringLiteral("確認"))
                == mrYes) {
                m_logKbn = MyNumberLogHozon;
                int use = 0;
                QString password;
                const bool ok = m_store && m_store->ReadInfo(host, DataBaseName, use, password)
                                && m_store->IsPasswordAuth(password);
                if (!ok) {
                    m_err.ErrNo = QStringLiteral("100");
                    m_err.ErrProc = ProcBackup;
                    m_err.ErrMessage1 = StopBackup;
                    m_err.ErrMessage2.clear();
                    m_err.ErrResult = true;
                }
                return ok;
            }
            MyNumberClear = true;
            return true;
        }
        ShowMessageBox(MsgNoMyNumber, MsgType::Information, MsgButtons::Ok, QStringLiteral("情報"));
        MyNumberClear = true;
        return true;
    }
    int use = 0;
    QString password;
    if (m_store && QFileInfo::exists(PathMap::toLocal(DataBaseName)))
        m_store->ReadInfo(host, DataBaseName, use, password);
    else if (m_store && !localServer())
        m_store->ReadInfo(host, DataBaseName, use, password);
    if (use == 1 && Inf.UseMyNumberKbn == 0) {
        m_err.ErrNo = QStringLiteral("200");
        m_err.ErrProc = ProcRestore;
        m_err.ErrMessage1 = MsgMyNumberTarget;
        m_err.ErrMessage2 = StopRestore;
        m_err.ErrResult = true;
        return false;
    }
    if (Inf.UseMyNumberKbn == 1)
        m_logKbn = MyNumberLogFukugen;
    return true;
}

int TBackupRestoreThread::protocol() const
{
    return localServer() ? ProtoLocal : ProtoTcp;
}

TBackupRestoreThread::Route TBackupRestoreThread::route(bool AAllowTransfer)
{
    if (ToolType != vqttGBak)
        return Route::Services;
    if (AAllowTransfer && m_dm.fnAccFileManConnected(SystemDef.SERVERNAME))
        return Route::Transfer;
    // The local server is reached through the services of this computer.
    return ServerName == ThreadLocalHost ? Route::Services : Route::Tool;
}

std::function<void(const TEngineProgress &)> TBackupRestoreThread::progressRelay()
{
    std::shared_ptr<Run> run = m_run;
    return [run](const TEngineProgress &p) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [run, p] {
                if (!run->owner || run->cancel)
                    return;
                TBackupRestoreProgress out;
                out.Step = p.Step;
                out.Table = p.Table;
                out.Records = p.Records;
                emit run->owner->progress(out);
            },
            Qt::QueuedConnection);
    };
}

TBackupRestoreThread::Action TBackupRestoreThread::backupAction(bool ATool, const QString &ADataBase,
                                                               const QString &AFile)
{
    TEngineTarget target;
    target.ServerName = ATool ? ServerName : (localServer() ? QString() : ServerName);
    target.User = SystemDef.IBUSER;
    target.Password = SystemDef.PASWORD;
    const auto relay = progressRelay();
    if (!ATool)
        return [target, ADataBase, AFile, relay](const std::atomic_bool &) {
            EngineBackup(target, ADataBase, AFile, relay);
        };
    const QString logFolder = TempWorkFolder(QStringLiteral("ComS"));
    const QString database = target.isLocal() ? PathMap::toLocal(ADataBase) : target.connectName(ADataBase);
    const QString file = PathMap::toLocal(AFile);
    return [target, database, file, logFolder](const std::atomic_bool &cancel) {
        const TGbakLog log(logFolder);
        const TGbakResult r = log.Made() ? RunGbak(GbakBackupArgs(target.User, log.File(), database, file),
                                                   target.Password, log.File(), &cancel)
                                         : TGbakResult();
        if (!r.Started)
            throw EBackupToolError(QStringLiteral("バックアップツール(gbak.exe)が起動出来ませんでした。\r処理を終了します。"));
        if (!r.ok())
            throw EBackupToolError(QStringLiteral("バックアップ中にエラーが発生しました。\r") + r.Log);
    };
}

TBackupRestoreThread::Action TBackupRestoreThread::restoreAction(bool ATool, const TRestoreJob &AJob,
                                                                const QString &AFile)
{
    const auto relay = progressRelay();
    const TEngineTarget target = AJob.Target;
    const QString work = AJob.WorkDataBase;
    const bool index = AJob.RestoreIndex;
    if (!ATool)
        return [target, AFile, work, index, relay](const std::atomic_bool &cancel) {
            EngineRestore(target, AFile, work, index, relay, &cancel);
        };
    const QString logFolder = TempWorkFolder(QStringLiteral("ComS"));
    const QString file = PathMap::toLocal(AFile);
    const QString database = target.isLocal() ? PathMap::toLocal(work) : target.connectName(work);
    return [target, file, database, logFolder](const std::atomic_bool &cancel) {
        const TGbakLog log(logFolder);
        const TGbakResult r = log.Made() ? RunGbak(GbakRestoreArgs(target.User, log.File(), file, database),
                                                   target.Password, log.File(), &cancel)
                                         : TGbakResult();
        if (!r.Started)
            throw EBackupToolError(QStringLiteral("リストアツール(gbak.exe)が起動出来ませんでした。\r処理を終了します。"));
        if (!r.ok())
            throw EBackupToolError(QStringLiteral("リストア中にエラーが発生しました。\r") + r.Log);
    };
}

// ------------------------------------------------------------------- backup

void TBackupRestoreThread::backupDatabase()
{
    const int kind = DbFileKind(DataBaseName);
    if (kind < 0) {
        fail(QStringLiteral("101"), MsgNotOurs, StopBackup);
        return;
    }
    const bool dataSet = kind == 1 && DataBaseType == 1;
    if (dataSet && MyNumberLogAdd && m_logKbn == MyNumberLogHozon) {
        if (!m_store || !m_store->AddLog(ServerName, DataBaseName, MyNumberLogHozon, SenderName)) {
            failBackup();
            return;
        }
    }
    runBackup(dataSet && MyNumberClear, [this] { finish(true); });
}

QString TBackupRestoreThread::serverTransferFile()
{
    return winpath::Combine(winpath::ExcludeTrailingPathDelimiter(SystemDef.SERVER_TEMP),
                            winpath::ChangeFileExt(ProductConst.DataBackupFile,
                                                   QStringLiteral(".") + QString::number(SystemDef.OPCODE)));
}

void TBackupRestoreThread::runBackup(bool AStrip, Next AThen)
{
    const Route r = route(ProcType == 0);
    const bool tool = r == Route::Tool;
    // job: what the database action writes (B); fileJob: the local or
    // server file that becomes FileName (W).
    TBackupJob job;
    TBackupJob fileJob;
    if (r == Route::Transfer) {
        if (!m_dm.AccDirectoryExists(SystemDef.SERVER_TEMP, AppType)
            && !m_dm.AccMakeDirectory(SystemDef.SERVER_TEMP, AppType)) {
            fail(QStringLiteral("102"), MsgTransfer, StopBackup);
            return;
        }
        job = PlanBackup(protocol(), ServerName, DataBaseName, serverTransferFile(), true);
        job.WorkFile = job.File;
        fileJob = PlanBackup(ProtoLocal, QString(), DataBaseName, FileName, true);
    } else {
        const bool direct = tool || !localServer() || WorkBesideFile;
        job = PlanBackup(tool ? ProtoTcp : protocol(), ServerName, DataBaseName, FileName, direct);
        fileJob = job;
        if (tool)
            fileJob.Target.ServerName.clear(); // the tool writes on this computer
    }
    if (!BeginBackupWork(m_dm, fileJob)) {
        failBackup();
        return;
    }
    TDM *dm = &m_dm;
    const auto discard = [dm, fileJob] { DiscardBackupWork(*dm, fileJob); };
    const QString fileFolder = winpath::ExcludeTrailingPathDelimiter(winpath::ExtractFilePath(fileJob.WorkFile));
    const auto onError = [this, discard, fileJob, fileFolder](const std::exception &e) {
        // Asked while the half work file still takes its room.
        const bool full = RoomRanOut(fileJob.Target, fileFolder, e);
        discard();
        fail(QStringLiteral("100"), full ? RoomRunOutText(fileFolder, false) : MsgBackupFailed,
             StopBackup + EngineErrorDetail(e));
    };
    const QString b = job.WorkFile;

    // After B is written (and stripped): fetch it when it lies on the server,
    // then trailer and rename.
    const auto complete = [this, r, b, fileJob, AThen, discard] {
        if (r == Route::Transfer && !transferDown(b, fileJob.WorkFile)) {
            discard();
            finish(false);
            return;
        }
        afterBackup(fileJob, AThen);
    };

    stepText(ThreadStepBackup);
    engine(backupAction(tool, DataBaseName, b), discard,
           [this, AStrip, tool, b, job, complete, discard, onError, dm] {
               if (!AStrip) {
                   complete();
                   return;
               }
               // The values leave a copy, never the live data set: the
               // backup is restored into a work copy, stripped there and
               // backed up again.
               TRestoreJob sj = PlanRestore(tool ? ProtoTcp : protocol(), ServerName, DataBaseName, b, true);
               sj.WorkFolder = StripWorkFolder(DataBaseName);
               sj.WorkDataBase = JoinDbPath(sj.WorkFolder, winpath::ExtractFileName(DataBaseName));
               if (const QString shortage = RestoreRoomShortage(sj); !shortage.isEmpty()) {
                   discard();
                   fail(QStringLiteral("100"), shortage, StopBackup);
                   return;
               }
               if (!BeginRestoreWork(m_dm, sj)) {
                   discard();
                   failBackup();
                   return;
               }
               const auto discardAll = [dm, sj, discard] {
                   DiscardRestoreWork(*dm, sj);
                   discard();
               };
               stepText(StepStrip);
               engine(restoreAction(tool, sj, b), discardAll,
                      [this, sj, b, tool, complete, discardAll, onError] {
                          if (!m_store
                              || !m_store->StripValues(sj.Host, sj.WorkDataBase,
                                                       SenderName + QStringLiteral("＞データ保存"))) {
                              discardAll();
                              failBackup();
                              return;
                          }
                          engine(backupAction(tool, sj.WorkDataBase, b), discardAll,
                                 [this, sj, complete] {
                                     DiscardRestoreWork(m_dm, sj);
                                     const int held = Inf.UseMyNumberKbn;
                                     Inf.UseMyNumberKbn = 0;
                                     complete();
                                     // The live data set keeps its values.
                                     Inf.UseMyNumberKbn = held;
                                 },
                                 [discardAll, onError](const std::exception &e) {
                                     discardAll();
                                     onError(e);
                                 });
                      },
                      [this, sj, discardAll, onError](const std::exception &e) {
                          // The stripped copy lies beside the data set, on its disk.
                          const bool full = RoomRanOut(sj.Target, sj.Folder, e);
                          discardAll();
                          if (full)
                              fail(QStringLiteral("100"), RoomRunOutText(sj.Folder, false),
                                   StopBackup + EngineErrorDetail(e));
                          else
                              onError(e);
                      });
           },
           onError);
}

void TBackupRestoreThread::afterBackup(const TBackupJob &AFileJob, Next AThen)
{
    if (AddZaimuInf) {
        const QString local = PathMap::toLocal(AFileJob.WorkFile);
        try {
            if (AFileJob.Target.isLocal() || QFileInfo::exists(local))
                ::AddZaimuInfToBackupFile(AFileJob.WorkFile, Inf);
        } catch (const std::exception &e) {
            // The trailer is the last write into the work file: a disk that
            // held the engine's part may have no room left for it.
            const QString folder = winpath::ExcludeTrailingPathDelimiter(winpath::ExtractFilePath(AFileJob.WorkFile));
            const bool full = RoomRanOut(AFileJob.Target, folder, e);
            DiscardBackupWork(m_dm, AFileJob);
            fail(QStringLiteral("100"), full ? RoomRunOutText(folder, false) : MsgBackupFailed,
                 StopBackup + EngineErrorDetail(e));
            return;
        }
    }
    if (int err = 0; !CommitBackupWork(m_dm, AFileJob, &err)) {
        // Onto another file system the backup is copied: that copy can fill the disk.
        const std::runtime_error e(CommitFailureText(err).toStdString());
        const QString folder = winpath::ExcludeTrailingPathDelimiter(winpath::ExtractFilePath(AFileJob.File));
        if (err && RoomRanOut(AFileJob.Target, folder, e))
            fail(QStringLiteral("100"), RoomRunOutText(folder, false), StopBackup + EngineErrorDetail(e));
        else
            failBackup();
        return;
    }
    AThen();
}

bool TBackupRestoreThread::transferDown(const QString &AServerFile, const QString &ALocalFile)
{
    const QString key = QStringLiteral("TVX_%1").arg(SystemDef.OPCODE);
    fb::OwnTransaction own(m_dm.IBTransFileMan);
    fb::Query &q = m_dm.IBSQLFileMan;
    try {
        q.setSql(QStringLiteral("DELETE FROM FILETRANS WHERE CONTENT_ID = :CONTENT_ID"));
        q.paramByName(QStringLiteral("CONTENT_ID")).setString(key);
        q.execute();
        q.setSql(QStringLiteral(
            "INSERT INTO FILETRANS (CONTENT_ID, CONTENT) VALUES (:CONTENT_ID, SP_FILETOBLOB(:FILEPATH))"));
        q.paramByName(QStringLiteral("CONTENT_ID")).setString(key);
        q.paramByName(QStringLiteral("FILEPATH")).setString(AServerFile);
        q.execute();
        m_dm.IBTransFileMan.commitRetaining();
        q.setSql(QStringLiteral("SELECT CONTENT FROM FILETRANS WHERE CONTENT_ID = :CONTENT_ID"));
        q.paramByName(QStringLiteral("CONTENT_ID")).setString(key);
        q.open();
        bool ok = false;
        if (!q.eof()) {
            // Piece by piece: a backup may be far larger than memory allows.
            QFile out(PathMap::toLocal(ALocalFile));
            if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                throw std::runtime_error(out.errorString().toStdString());
            ok = q.fieldByName(QStringLiteral("CONTENT")).readBlobTo(out) > 0 && out.flush();
        }
        q.close();
        q.setSql(QStringLiteral("DELETE FROM FILETRANS WHERE CONTENT_ID = :CONTENT_ID"));
        q.paramByName(QStringLiteral("CONTENT_ID")).setString(key);
        q.execute();
        own.commit();
        if (!ok)
            fail(QStringLiteral("102"), MsgTransfer, StopBackup);
        return ok;
    } catch (const std::exception &e) {
        q.close();
        own.rollback();
        fail(QStringLiteral("102"), MsgTransfer, StopBackup + EngineErrorDetail(e));
    }
    return false;
}

bool TBackupRestoreThread::transferUp(const QString &ALocalFile, const QString &AServerFile)
{
    const QString key = QStringLiteral("TVX_%1").arg(SystemDef.OPCODE);
    fb::OwnTransaction own(m_dm.IBTransFileMan);
    fb::Query &q = m_dm.IBSQLFileMan;
    try {
        auto in = std::make_shared<QFile>(PathMap::toLocal(ALocalFile));
        if (!in->open(QIODevice::ReadOnly))
            throw std::runtime_error(in->errorString().toStdString());
        q.setSql(QStringLiteral("DELETE FROM FILETRANS WHERE CONTENT_ID = :CONTENT_ID"));
        q.paramByName(QStringLiteral("CONTENT_ID")).setString(key);
        q.execute();
        q.setSql(QStringLiteral("INSERT INTO FILETRANS (CONTENT_ID, CONTENT) VALUES (:CONTENT_ID, :CONTENT)"));
        q.paramByName(QStringLiteral("CONTENT_ID")).setString(key);
        q.paramByName(QStringLiteral("CONTENT")).setBlobFrom(in);
        q.execute();
        m_dm.IBTransFileMan.commitRetaining();
        q.setSql(QStringLiteral(
            "SELECT SP_BLOBTOFILE(:FILEPATH, CONTENT) AS WRITTEN FROM FILETRANS WHERE CONTENT_ID = :CONTENT_ID"));
        q.paramByName(QStringLiteral("FILEPATH")).setString(AServerFile);
        q.paramByName(QStringLiteral("CONTENT_ID")).setString(key);
        q.open();
        const qint64 written = q.eof() ? 0 : q.fieldByName(QStringLiteral("WRITTEN")).asInt64();
        q.close();
        q.setSql(QStringLiteral("DELETE FROM FILETRANS WHERE CONTENT_ID = :CONTENT_ID"));
        q.paramByName(QStringLiteral("CONTENT_ID")).setString(key);
        q.execute();
        own.commit();
        // Nothing written on the server is no file to restore from.
        if (written <= 0) {
            fail(QStringLiteral("203"), MsgTransfer, StopRestore);
            return false;
        }
        return true;
    } catch (const std::exception &e) {
        q.close();
        own.rollback();
        fail(QStringLiteral("203"), MsgTransfer, StopRestore + EngineErrorDetail(e));
    }
    return false;
}

// ------------------------------------------------------------------ restore

void TBackupRestoreThread::restoreDatabase()
{
    const int kind = DbFileKind(DataBaseName);
    if (kind < 0) {
        fail(QStringLiteral("201"), MsgNotOurs, StopRestore);
        return;
    }
    runRestore(DataBaseName, kind == 1 && DataBaseType == 1, [this] { finish(true); });
}

void TBackupRestoreThread::runRestore(const QString &ATarget, bool AMyNumber, Next AThen)
{
    m_inRestore = true;
    const int kind = DbFileKind(ATarget);
    const Route r = route(ProcType == 1);
    const bool tool = r == Route::Tool;
    TRestoreJob job = PlanRestore(tool ? ProtoTcp : protocol(), ServerName, ATarget, FileName, RestoreIndex);
    // A held data set has the hold's own attachment; the hold looks at the swap.
    if (!(Hold && Hold->Held()) && m_dm.AccDatInConnection(kind, job.Host, job.Folder, false)) {
        fail(QStringLiteral("202"), ThreadMsgInUse, StopRestore);
        return;
    }
    const bool logMerge = AMyNumber && m_logKbn == MyNumberLogFukugen;
    m_heldLog = TMyNumberLog();
    if (logMerge && m_store)
        m_store->ReadLog(ServerName, ATarget, m_heldLog);
    // The job's start, after its own reads of the target: another program
    // there now refuses it (also one this process's list of attachments does
    // not show), and the swap refuses a write made meanwhile. A held data set
    // keeps writers out itself.
    if (!(Hold && Hold->Held()) && !MarkRestoreStart(m_dm, job)) {
        fail(QStringLiteral("202"), ThreadMsgInUse, StopRestore);
        return;
    }

    QString source = FileName;
    if (r == Route::Transfer) {
        if (!m_dm.AccDirectoryExists(SystemDef.SERVER_TEMP, AppType)
            && !m_dm.AccMakeDirectory(SystemDef.SERVER_TEMP, AppType)) {
            fail(QStringLiteral("203"), MsgTransfer, StopRestore);
            return;
        }
        source = serverTransferFile();
        if (!transferUp(FileName, source))
            return;
    }
    if (const QString shortage = RestoreRoomShortage(job); !shortage.isEmpty()) {
        fail(QStringLiteral("200"), shortage, StopRestore);
        return;
    }
    if (!BeginRestoreWork(m_dm, job)) {
        if (StageRoomRanOut(job))
            fail(QStringLiteral("200"), RoomRunOutText(job.Folder, true), StopRestore + StageErrorDetail(job));
        else
            failRestore();
        return;
    }
    TDM *dm = &m_dm;
    const auto discard = [dm, job] { DiscardRestoreWork(*dm, job); };
    const auto onError = [this, discard, job](const std::exception &e) {
        // Asked while the half work copy still takes its room.
        const bool full = RoomRanOut(job.Target, job.Folder, e);
        discard();
        fail(QStringLiteral("200"), full ? RoomRunOutText(job.Folder, true) : MsgRestoreFailed,
             StopRestore + EngineErrorDetail(e));
    };
    stepText(ThreadStepRestore);
    engine(restoreAction(tool, job, source), discard,
           [this, job, logMerge, discard, onError, AThen] {
               TRestoredWorkProc extra;
               const std::function<bool()> onCopy = OnRestoredCopy;
               if (logMerge || onCopy) {
                   extra = [this, logMerge, onCopy](TDM &, const TRestoreJob &j) {
                       if (logMerge) {
                           if (SenderName.isEmpty())
                               SenderName = AppInfo.AppTitle;
                           if (!m_store)
                               return false;
                           if (MyNumberLogAdd
                               && !m_store->AddLog(j.Host, j.WorkDataBase, MyNumberLogFukugen, SenderName))
                               return false;
                           if (!m_store->MergeLog(j.Host, j.WorkDataBase, m_heldLog))
                               return false;
                       }
                       return !onCopy || onCopy();
                   };
               }
               if (!PrepareRestoredWork(m_dm, job, extra)) {
                   discard();
                   failRestore();
                   return;
               }
               auto verdict = std::make_shared<TValidateVerdict>(TValidateVerdict::NotValidated);
               auto lines = std::make_shared<QStringList>();
               const TEngineTarget target = job.Target;
               const QString work = job.WorkDataBase;
               stepText(StepValidate);
               engine([verdict, lines, target, work](const std::atomic_bool &) {
                          *verdict = EngineValidate(target, work, lines.get());
                          // Nothing reads the whole file any more.
                          if (*verdict == TValidateVerdict::Sound)
                              EngineSetDataSetBuffers(target, work);
                      },
                      discard,
                      [this, job, verdict, lines, discard, AThen] {
                          if (*verdict != TValidateVerdict::Sound) {
                              discard();
                              fail(QStringLiteral("200"), MsgRestoreFailed,
                                   StopRestore + QStringLiteral("\r[詳細]\r") + ThreadMsgNotSound);
                              return;
                          }
                          switch (SwapRestoredWork(m_dm, job, Hold && Hold->Held() ? Hold : nullptr, &m_placed)) {
                          case TSwapResult::InUse:
                              discard();
                              // One attached at the start refused it there.
                              fail(QStringLiteral("202"), RestoreCameDuringText(), StopRestore);
                              return;
                          case TSwapResult::Failed:
                              discard();
                              // The record of the commit among the rest.
                              if (StageRoomRanOut(job))
                                  fail(QStringLiteral("200"), RoomRunOutText(job.Folder, true), StopRestore + StageErrorDetail(job));
                              else
                                  failRestore();
                              return;
                          case TSwapResult::Left:
                              discard();
                              // Neither the old data set nor yet the restored one.
                              fail(QStringLiteral("200"), CommitLeftText(job.Folder), QString());
                              return;
                          case TSwapResult::Done:
                              break;
                          }
                          if (job.Kind == 1)
                              m_dm.fnAccDatDisConnected(job.Folder, false, false, false);
                          AThen();
                      },
                      onError);
           },
           onError);
}

// --------------------------------------------------------- copy and rebuild

void TBackupRestoreThread::copyDatabase()
{
    if (ProcType == 3)
        RecvDataBaseName = DataBaseName;
    runBackup(false, [this] { runRestore(RecvDataBaseName, false, [this] { finish(true); }); });
}

