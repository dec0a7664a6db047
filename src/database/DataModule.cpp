/*
 * Opens, tests, drops and closes the application's Firebird databases through one shared module
 * object. A connect call settles the host, chooses between the server form and a local file,
 * builds the name for the engine and connects with common parameters. Failures end as a false
 * result, mostly with a message, and for a data set a damage check may follow. The connections and
 * transactions are shared state, so closing or committing one affects other code that uses it.
 * CreateDataModule must run before DM is used, and DestroyDataModule withdraws what was registered
 * before it frees the object.
 */
#include "database/DataModule.h"

#include "database/DataModuleFormStore.h"
#include "database/DataSetStatus.h"
#include "database/DbAdminSettings.h"
#include "database/TcpReach.h"
#include "foundation/GlobalRecords.h"
#include "foundation/IBErrorProc.h"
#include "foundation/MessageSink.h"
#include "foundation/ProductConstants.h"
#include "foundation/ShellHooks.h"
#include "platform/fb/Services.h"
#include "platform/fb/TransactionGuard.h"
#include "platform/os/PathMap.h"

#include <QFileInfo>

#include <exception>

// A plain pointer that owns nothing; g_dataModule holds the object, so the two must be set and
// cleared together.
TDM *DM = nullptr;

namespace {

std::unique_ptr<TDM> g_dataModule;
// Built on the module, so it has to go first. Its place after g_dataModule gives that order at
// program exit too, since statics of one source file are destroyed in reverse.
std::unique_ptr<IFormDataStore> g_formStore;

// Hosts are compared with this exact text, so "localhost" or the computer's own name counts as a
// server.
const QString LocalHost = QStringLiteral("127.0.0.1");
const QString FileManFile = QStringLiteral("tvfileman.fdb");
// Firebird's input/output error on the database file: no point validating it.
constexpr int IoErrorCode = 335544344;
// How long the reachability test waits for the server's port.
constexpr int ReachTimeoutMs = 5000;

const QString MsgDefConnect = QStringLiteral("システムデータベースの接続処理に失敗しました。");
const QString MsgDatConnect = QStringLiteral(
    "ユーザーデータベースの接続処理に失敗しました。\rDBファイルが削除、破損 または "
    "使用中の可能性がありますので接続パスを確認して下さい。");
const QString MsgInConnection = QStringLiteral("データベースの使用情報の取得に失敗しました。");
const QString MsgDrop = QStringLiteral("ユーザーデータベースの削除処理に失敗しました。\r接続パスを確認して下さい。");

// A separator is put in regardless, so the folder must come without a trailing one: "C:\data" and
// "a.fdb" give "C:\data\a.fdb", "/data" and "a.fdb" give "/data/a.fdb".
QString fileIn(const QString &folder, const QString &file)
{
    // A folder written the Linux way is a Linux server's: join it that way.
    return folder + (folder.startsWith(QLatin1Char('/')) ? QLatin1Char('/') : QLatin1Char('\\')) + file;
}

// Every connection: dialect 3, the database user of the system settings and
// the connection character set. Without a server the name must be a local
// file: a path that reads as a server's is refused, never dialled.
fb::ConnectParams connectParams(const QString &engineName, bool localOnly)
{
    fb::ConnectParams p;
    p.database = engineName;
    p.localOnly = localOnly;
    // User and password are read at each call, so a change in SystemDef takes effect with the next
    // connection, not on open ones.
    p.user = SystemDef.IBUSER;
    p.password = SystemDef.PASWORD;
    p.charSet = DbCharSet;
    p.dialect = 3;
    return p;
}

// A local database name as the engine of this process sees it, lower-cased
// for comparison; the real path when the file exists, so that links and
// relative spellings compare equal.
QString localCompareName(const QString &name)
{
    const QString local = PathMap::toLocal(name);
    const QFileInfo fi(local);
    const QString canonical = fi.canonicalFilePath();
    // canonicalFilePath() is empty for a missing file; the absolute path then stands in, so that
    // such a name does not compare as an empty string.
    return (canonical.isEmpty() ? fi.absoluteFilePath() : canonical).toLower();
}

} // namespace

// Members are built in the order of their declaration in the class, not of this list; the
// databases come first there because the transactions and statements are bound to them here. Four
// transactions of different kinds share IBDatabaseDAT, so closing that database concerns them all.
TDM::TDM()
    : IBTransactionDEF(IBDatabaseDEF, fb::TransactionKind::ReadCommitted),
      IBTransactionDAT(IBDatabaseDAT, fb::TransactionKind::ReadCommitted),
      IBTransactionDATSS(IBDatabaseDAT, fb::TransactionKind::Snapshot),
      IBTransactionDATStable(IBDatabaseDAT, fb::TransactionKind::TableStability),
      IBTransactionZEN(IBDatabaseZEN, fb::TransactionKind::ReadCommitted),
      IBTransactionZENStable(IBDatabaseZEN, fb::TransactionKind::TableStability),
      IBTransactionDAT_Thread(IBDatabaseDAT, fb::TransactionKind::ReadCommitted),
      IBTransFileMan(IBFileMan, fb::TransactionKind::ReadCommitted),
      IBQSysDefGet(IBDatabaseDEF, IBTransactionDEF),
      IBQSysDefPut(IBDatabaseDEF, IBTransactionDEF),
      QueryDef(IBDatabaseDEF, IBTransactionDEF),
      IBSQLDEF(IBDatabaseDEF, IBTransactionDEF),
      IBQACC1(IBDatabaseDAT, IBTransactionDAT),
      IBQACC2(IBDatabaseDAT, IBTransactionDAT),
      IBQACC3(IBDatabaseDAT, IBTransactionDAT),
      IBSQL1(IBDatabaseZEN, IBTransactionZEN),
      IBQueryFileMan(IBFileMan, IBTransFileMan),
      IBSQLFileMan(IBFileMan, IBTransFileMan)
{
    IBSQL1.setParamCheck(false);
}

TDM::~TDM()
{
    // This body runs before any member is destroyed, so the connections close while their
    // transactions and statements still exist.
    IBDatabaseDAT.disconnect();
    IBDatabaseZEN.disconnect();
    IBFileMan.disconnect();
    IBDatabaseDEF.disconnect();
}

TDM *CreateDataModule()
{
    // An existing module is torn down before the new one is built, so a copy of the old DM pointer
    // is dangling after this call.
    DestroyDataModule();
    g_dataModule = std::make_unique<TDM>();
    // The name callback set next looks DM up each time it runs, so it answers an empty name while
    // DM is null instead of reaching a freed object.
    DM = g_dataModule.get();
    // The error logs name the open data set's database.
    SetDataDatabaseNameProc([] { return DM ? DM->IBDatabaseDAT.name() : QString(); });
    // The dialog base keeps its form sizes and settings in this module.
    g_formStore = MakeDataModuleFormStore(*DM);
    // A raw pointer is handed over and g_formStore keeps the ownership, which is why the
    // registration must be withdrawn before the store is reset.
    setFormDataStore(g_formStore.get());
    return DM;
}

void DestroyDataModule()
{
    // Makes a second call, or one before any module was created, do nothing.
    if (!g_dataModule)
        return;
    SetDataDatabaseNameProc({});
    // A store that other code has installed in the meantime is left in place.
    if (formDataStore() == g_formStore.get())
        setFormDataStore(nullptr);
    g_formStore.reset();
    // Cleared before the object is freed, so code that runs during the destructor finds null
    // rather than a half-destroyed module.
    DM = nullptr;
    g_dataModule.reset();
}

// ------------------------------------------------------------------ naming

bool TDM::UseServerName(TVqAppType AAppType, const QString &AHostName)
{
    // An empty host outside a stand-alone installation also gives true, so a caller has to deal
    // with a missing host itself, as fnAccDefConnected does.
    return AAppType != vqatSA && AHostName != LocalHost;
}

// For host "srv", folder "C:\data" and file "a.fdb" the server form is "srv/", the value of
// DbPort, then ":C:\data\a.fdb". Without AServer the host is ignored and the result is
// "C:\data\a.fdb".
QString TDM::DatabaseName(bool AServer, const QString &AHostName, const QString &AFolder, const QString &AFileName)
{
    if (AServer)
        return QStringLiteral("%1/%2:%3").arg(AHostName).arg(DbPort).arg(fileIn(AFolder, AFileName));
    return fileIn(AFolder, AFileName);
}

QString TDM::EngineDatabaseName(bool AServer, const QString &AHostName, const QString &AFolder,
                                const QString &AFileName)
{
    const QString name = DatabaseName(AServer, AHostName, AFolder, AFileName);
    return AServer ? name : PathMap::toLocal(name);
}

// ------------------------------------------------------------- connections

bool TDM::fnAccDefConnected(const QString &AHostName, bool AExceptOn)
{
    const QString host = AHostName.isEmpty() ? SystemDef.SERVERNAME : AHostName;
    // An open connection is kept even when AHostName names another host; it must be disconnected
    // first to change servers.
    if (IBDatabaseDEF.isConnected())
        return true;
    try {
        const bool server = UseServerName(AppType, host);
        // A server name cannot be built without a host. This case gives false with neither a
        // message nor an exception, whatever AExceptOn says.
        if (server && host.isEmpty())
            return false;
        IBDatabaseDEF.connect(
            connectParams(EngineDatabaseName(server, host, SystemDef.IBPATHDEF, ProductConst.DataDefFile), !server));
        return IBDatabaseDEF.isConnected();
    } catch (const std::exception &e) {
        // The bare throw passes on the original exception with its type intact.
        if (!AExceptOn)
            throw;
        ReportError(e, QStringLiteral("TDM.fnAccDefConnected"), MsgDefConnect);
    }
    return false;
}

bool TDM::fnAccFileManConnected(const QString &AHostName)
{
    // The file test comes before the connection test, so a file that is not found gives false even
    // while the connection is open.
    if (!AccFileExists(fileIn(SystemDef.IBPATHDEF, FileManFile), AppType))
        return false;
    const QString host = AHostName.isEmpty() ? SystemDef.SERVERNAME : AHostName;
    if (IBFileMan.isConnected())
        return true;
    try {
        const bool server = UseServerName(AppType, host);
        IBFileMan.connect(connectParams(EngineDatabaseName(server, host, SystemDef.IBPATHDEF, FileManFile), !server));
        return IBFileMan.isConnected();
    } catch (const std::exception &) {
        // No message is shown here, unlike in the other connect methods; the caller learns of a
        // failure by the result alone.
        return false;
    }
}

bool TDM::fnAccDatConnected(const QString &AHostName, const QString &AIBPathDat, bool AIniWrite)
{
    const QString host = AHostName.isEmpty() ? SystemDef.SERVERNAME : AHostName;
    const QString folder = AIBPathDat.isEmpty() ? SystemDef.IBPATHDAT : AIBPathDat;
    // A data set on this computer's own server is a local file.
    const TVqAppType fileType = host == LocalHost ? vqatSA : AppType;
    // Returning here, before the disconnect below, leaves the data set that is open now untouched.
    if (!AccFileExists(fileIn(folder, ProductConst.DataFile), fileType))
        return false;
    try {
        // From here the previous data set is closed. If the connect fails it is not reopened, and
        // the module is left without a data set.
        IBDatabaseDAT.disconnect();
        const bool server = UseServerName(AppType, host);
        IBDatabaseDAT.connect(connectParams(EngineDatabaseName(server, host, folder, ProductConst.DataFile), !server));
        // Only a stand-alone installation keeps the status in the data folder;
        // the server types keep it on the server.
        if (AIniWrite && AppType == vqatSA) {
            if (IDataSetInfoService *info = dataSetInfoService()) {
                TDataInfomationRec rec;
                // The record is read in full from the data set just opened, and then just the
                // status and operator are replaced, because WriteIniFile is handed a whole record
                // and blank fields would go with it.
                if (info->ReadOpenDataInfo(rec)) {
                    rec.Status = vqdsExec;
                    rec.OpCode = SystemDef.OPCODE;
                    rec.OpName = SystemDef.OPNAME;
                    info->WriteIniFile(folder, rec);
                }
            }
        }
        return IBDatabaseDAT.isConnected();
    } catch (const fb::Error &e) {
        IBErrorProc(e, QStringLiteral("TDM.fnAccDatConnected"), MsgDatConnect, false);
        // The check runs silently and without being forced, so it takes place only when
        // SystemDef.DataHasonCheck is 1. Its answer is not used: the connect has failed and the
        // result stays false.
        if (e.code() != IoErrorCode)
            ValidateFbDataBase(host, folder, 1, 0);
    } catch (const std::exception &e) {
        ShowDetailMessage(MsgDatConnect, QString::fromUtf8(e.what()), MsgType::Error);
    }
    return false;
}

bool TDM::fnAccDatDisConnected(const QString &AIBPathDat, bool AIniWrite, bool ADataListUpdate,
                               bool AReplace_AccDef1_ListName)
{
    const QString folder = AIBPathDat.isEmpty() ? SystemDef.IBPATHDAT : AIBPathDat;
    // With SeihinKbn 1 the list is never updated, even when the caller asks for it.
    const bool listUpdate = ADataListUpdate && SeihinKbn != 1;
    if (AIniWrite || listUpdate) {
        TDataInfomationRec rec;
        IDataSetInfoService *info = dataSetInfoService();
        // Without the data set's own information there is nothing true to
        // write: a blank record would wipe the identity of the list row and
        // of the information file.
        if (info && IBDatabaseDAT.isConnected() && info->ReadOpenDataInfo(rec)) {
            // Undoes the vqdsExec mark that fnAccDatConnected sets. The same record then feeds
            // both the information file and the list row.
            rec.Status = vqdsNone;
            if (AIniWrite && AppType == vqatSA)
                info->WriteIniFile(folder, rec);
            if (listUpdate && dataListCtlFactory()) {
                // The first call fetches the factory, the second builds a control, which may be
                // null. It serves this one row and is freed at the end of the block.
                if (std::unique_ptr<IDataListCtl> ctl = dataListCtlFactory()()) {
                    ctl->SetAppType(AppType);
                    ctl->SetDataPlaceRec(SystemDef.DataPlaceRec);
                    TDataListRowUpdate row;
                    row.Group = SystemDef.GROUPID;
                    row.DataCode = rec.Code;
                    row.ReplaceListName = AReplace_AccDef1_ListName;
                    // Otherwise the name stays at its default, and ReplaceListName, being false,
                    // tells the control not to take it over.
                    if (AReplace_AccDef1_ListName)
                        row.DataListName = rec.DataListName;
                    row.Shougou = rec.Shougou;
                    row.Nendo = rec.Nendo;
                    row.Kishu = DataInfoDateToDate(rec.Kishu);
                    row.Kimatu = DataInfoDateToDate(rec.Kimatu);
                    row.DataKbn = rec.DataKbn;
                    row.CodeKbn = rec.CodeKbn;
                    row.Tanto = rec.Tanto;
                    row.VerMajor = rec.VerMajor;
                    row.VerMinor = rec.VerMinor;
                    row.VerRevision = rec.VerRevision;
                    row.VerText = rec.VerText;
                    row.GassanDataKbn = rec.GassanDataKbn;
                    row.CloudShare = rec.CloudShare;
                    ctl->UpdateDataListRow(folder, row);
                }
            }
        }
    }
    // Must come after the block above, which reads the information through this connection. It is
    // also reached when nothing could be read or written, so the result true does not tell whether
    // the status was saved.
    IBDatabaseDAT.disconnect();
    return true;
}

bool TDM::fnAccDatZenkiConnected(const QString &AHostName, const QString &AIBPathDat)
{
    // There is no default folder here, unlike for the open data set: falling back to
    // SystemDef.IBPATHDAT would open the current data set as the previous year's.
    if (AIBPathDat.isEmpty())
        return false;
    const QString host = AHostName.isEmpty() ? SystemDef.SERVERNAME : AHostName;
    const TVqAppType fileType = host == LocalHost ? vqatSA : AppType;
    if (!AccFileExists(fileIn(AIBPathDat, ProductConst.DataFile), fileType))
        return false;
    try {
        // As with the open data set, the old connection is given up before the new one is tried;
        // no status is written for this one.
        IBDatabaseZEN.disconnect();
        const bool server = UseServerName(AppType, host);
        IBDatabaseZEN.connect(connectParams(EngineDatabaseName(server, host, AIBPathDat, ProductConst.DataFile), !server));
        return IBDatabaseZEN.isConnected();
    } catch (const fb::Error &e) {
        IBErrorProc(e, QStringLiteral("TDM.fnAccDatZenkiConnected"), MsgDatConnect, false);
        if (e.code() != IoErrorCode)
            ValidateFbDataBase(host, AIBPathDat, 1, 0);
    } catch (const std::exception &e) {
        ShowDetailMessage(MsgDatConnect, QString::fromUtf8(e.what()), MsgType::Error);
    }
    return false;
}

// The folder argument is ignored, since there is one previous-year connection to close.
bool TDM::fnAccDatZenkiDisConnected(const QString &)
{
    IBDatabaseZEN.disconnect();
    return true;
}

// --------------------------------------------------------------- in-use test

bool TDM::AccDatInConnection(int ADbKind, const QString &AHostName, const QString &APath, bool AKeepOwn)
{
    if (APath.trimmed().isEmpty())
        return false;
    const bool server = UseServerName(AppType, AHostName);
    const QString file = ADbKind == 0 ? ProductConst.DataDefFile : ProductConst.DataFile;
    // A server reports the names as it opened them; the local engine reports
    // the real local path, so a local name is compared in that form.
    auto compareName = [&](const QString &name) {
        // Both sides of the comparison pass through this function, so letter case does not matter:
        // "C:\Data\A.FDB" and "c:\data\a.fdb" are equal.
        return server ? AccLongToShortFileName(name.toLower(), AppType) : localCompareName(name);
    };
    const QString target = compareName(fileIn(APath, file));

    fb::Database &own = ADbKind == 0 ? IBDatabaseDEF : IBDatabaseDAT;
    // State and name are kept before the disconnect, as the reconnect at the end depends on them.
    const bool ownWasConnected = own.isConnected();
    const QString ownName = own.name();

    bool result = false;
    fb::Services service;
    try {
        // The module's own attachment would be listed like any other and make the answer true.
        // With AKeepOwn it stays open and is counted.
        if (!AKeepOwn && ownWasConnected)
            own.disconnect();
        // "service_mgr" without a host is Firebird's name for the local service manager.
        service.attach(server ? fb::Database::serviceName(AHostName, DbPort) : QStringLiteral("service_mgr"),
                       DbAdminUser, DbAdminPassword());
        const QStringList attached = service.attachedDatabases();
        for (const QString &name : attached) {
            if (compareName(name) == target) {
                result = true;
                break;
            }
        }
    } catch (const std::exception &e) {
        // The result stays false after a failure, the same value as for a database not in use; the
        // reported message is what sets the two apart.
        ReportError(e, QStringLiteral("TDM.AccDatInConnection"), MsgInConnection, true);
    }
    try {
        service.detach();
    } catch (const std::exception &) {
        // The service is gone either way.
    }
    // Runs after a failed query too, so that the test does not cost the application its
    // connection. If the disconnect never happened, there is nothing to reopen.
    if (!AKeepOwn && ownWasConnected && !own.isConnected()) {
        try {
            // The saved name is already in the engine's form and may be a server's or a local one,
            // so localOnly is false and no mapping is repeated.
            own.connect(connectParams(ownName, false)); // the name it had
        } catch (const std::exception &e) {
            ReportError(e, QStringLiteral("TDM.AccDatInConnection"), MsgInConnection, true);
        }
    }
    return result;
}

// ---------------------------------------------------------------------- drop

bool TDM::AccDatDropDatabase(const QString &AHostName, const QString &AIBPathDat)
{
    // No default folder is taken, so a missing argument cannot drop the data set that is currently
    // open.
    if (AIBPathDat.isEmpty())
        return false;
    // Dropping always goes through the server in a server installation, also
    // for this computer's own server.
    const bool server = AppType != vqatSA;
    // A connection of its own leaves the shared ones alone. Firebird drops a database through an
    // attachment to it, hence the connect first.
    fb::Database temp;
    try {
        temp.connect(connectParams(EngineDatabaseName(server, AHostName, AIBPathDat, ProductConst.DataFile), !server));
        temp.drop();
        return true;
    } catch (const std::exception &e) {
        ReportError(e, QStringLiteral("TDM.AccDatDropDatabase"), MsgDrop, true);
    }
    return false;
}

// -------------------------------------------------------------- reachability

bool TDM::IsFirebirdRunning()
{
    if (AppType == vqatSA)
        return true;
    // The caller is blocked for up to ReachTimeoutMs. An answer shows that the port accepts
    // connections, not that a login would succeed.
    if (TcpPortReachable(SystemDef.SERVERNAME, quint16(DbPort), ReachTimeoutMs))
        return true;
    QStringList lines;
    lines << QStringLiteral("ログイン処理に失敗しました。以下の理由が考えられます。");
    // This type gets one reason more, naming the solution in use, so its numbering runs to four
    // instead of three.
    if (AppType == vqatSBC) {
        lines << QStringLiteral("１）%1ソリューションが正常に動作しているか確認して下さい。").arg(SbcKindName(SbcKind))
              << QStringLiteral("２）サーバー上でFireBirdサービスが起動しているか確認して下さい。")
              << QStringLiteral("３）ログイン画面の[サーバー設定]ボタンを押して正しい情報が設定されているか確認して下さい。")
              << QStringLiteral("４）Windowsファイヤーウォール(市販のセキュリティソフト含む)が有効の場合は、"
                                "このアプリケーションがサーバーと通信できる状態か確認して下さい。");
    } else {
        lines << QStringLiteral("１）サーバー上でFireBirdサービスが起動しているか確認して下さい。")
              << QStringLiteral("２）ログイン画面の[サーバー設定]ボタンを押して正しい情報が設定されているか確認して下さい。")
              << QStringLiteral("３）Windowsファイヤーウォール(市販のセキュリティソフト含む)が有効の場合は、"
                                "このアプリケーションがサーバーと通信できる状態か確認して下さい。");
    }
    ShowMessageBox(lines.join(QLatin1Char('\r')), MsgType::Information);
    return false;
}

// ---------------------------------------------------------------- path split

bool TDM::GetConectionTcp(const QString &AUncPath, QString &ARemoteHostName, QString &ARemotePath)
{
    // Both results are cleared, so a caller that ignores the false does not go on with values from
    // an earlier call.
    if (!AUncPath.startsWith(QLatin1String("\\\\"))) {
        ARemoteHostName.clear();
        ARemotePath.clear();
        return false;
    }
    QString stripped = AUncPath;
    // For "\\srv\share\a\b" this leaves "srv\share\a\b", whose first two fields are host "srv" and
    // share "share". The prefix "\\srv\share" is then replaced by the fixed folder, which keeps
    // "\a\b" at the end.
    stripped.remove(QLatin1String("\\\\"));
    const QStringList fields = stripped.split(QLatin1Char('\\'));
    const QString host = fields.value(0);
    // value() answers an empty string when the path has no second field, where indexing would go
    // out of range.
    const QString share = fields.value(1);
    ARemoteHostName = host;
    ARemotePath = AUncPath;
    ARemotePath.replace(QStringLiteral("\\\\%1\\%2").arg(host, share), QStringLiteral("c:\\corvane\\sharedata"));
    return true;
}

// ----------------------------------------------------------------- event log

void TDM::SETEVENT(int EVENTNO, int OPCODE, const QString &TXT)
{
    try {
        // A transaction already running is joined, not nested. The commit below therefore also
        // commits the caller's pending work in IBTransactionDEF, and a failure rolls that work
        // back, so call this between units of work.
        if (!IBTransactionDEF.inTransaction())
            IBTransactionDEF.start();
        // A local statement keeps the text and parameters of the shared ones unchanged.
        fb::Query proc(IBDatabaseDEF, IBTransactionDEF);
        proc.setSql(QStringLiteral("EXECUTE PROCEDURE SP_SETEVENT(:EVENTNO, :OPCODE, :TXT)"));
        proc.paramByName(QStringLiteral("EVENTNO")).setInt(EVENTNO);
        proc.paramByName(QStringLiteral("OPCODE")).setInt(OPCODE);
        proc.paramByName(QStringLiteral("TXT")).setString(TXT);
        proc.execute();
        IBTransactionDEF.commit();
    } catch (const std::exception &) {
        // The event log is best effort: nothing is reported.
        fb::rollbackQuietly(IBTransactionDEF);
    }
}

// ---------------------------------------------------------------- validation

int TDM::ValidateFbDataBase(const QString &AHostName, const QString &ADataName, int ASilent, int AKyoseiCheck)
{
    // Either switch is enough: AKyoseiCheck 1 forces the check even when the setting is off.
    if (AKyoseiCheck != 1 && SystemDef.DataHasonCheck != 1)
        return 1;
    // The hook is optional; without one even a forced check answers 1.
    if (!DataHasonCheckProc)
        return 1;
    return DataHasonCheckProc(AHostName, ADataName, ASilent).toInt();
}
