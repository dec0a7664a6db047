/*
 * Takes the run from the caller's argument to a data module in two stages that must come in this
 * order. Begin decides whether the run may go on and builds the export object; InitForm then fills
 * the global SystemDef, makes the folders, reads the connection settings and creates DM. Both show
 * their own box and answer false on refusal, so the calling code only has to stop. Report closes
 * the exchange with the caller, using the argument and link that Begin stored and the EndState at
 * that moment.
 */
#include "app/Startup.h"

#include "app/AppIniSettings.h"
#include "database/DataModule.h"
#include "database/DbUpdateGate.h"
#include "database/PcName.h"
#include "datasets/DataSetMaintenance.h"
#include "foundation/WorkPlace.h"
#include "export/SyohizeiDataExport.h"
#include "foundation/AppInfo.h"
#include "foundation/FolderUtils.h"
#include "foundation/GlobalRecords.h"
#include "foundation/MessageSink.h"
#include "foundation/ProductConstants.h"
#include "platform/os/IniFile.h"
#include "platform/os/PathMap.h"
#include "platform/os/SpecialFolders.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Turns slashes into backslashes and drops trailing ones, so that callers can append "\name"
// without doubling the separator: "/opt/app/bin/" becomes "\opt\app\bin". A lone "\" stays.
QString winForm(QString APath)
{
    APath.replace(QLatin1Char('/'), QLatin1Char('\\'));
    while (APath.size() > 1 && APath.endsWith(QLatin1Char('\\'))) APath.chop(1);
    return APath;
}

// Missing parent folders are made too, and a folder that already exists counts as success. The
// exception's text never reaches the user: InitForm shows m_errorMessage instead.
void forceLocalFolder(const QString &AWinPath)
{
    const QString local = PathMap::toLocal(AWinPath);
    if (!QDir().mkpath(local)) throw std::runtime_error("folder");
}

} // namespace

TSeisyouStartup::TSeisyouStartup(const QString &AProgramFile) : m_programFile(AProgramFile) {}

TSeisyouStartup::~TSeisyouStartup() = default;

void TSeisyouStartup::Report()
{
    // The first call that gets through fixes the outcome; a later change of EndState is not sent.
    if (m_reported || !m_argsValid) return;
    m_reported = true;
    m_link.send(QStringLiteral("RAISE"));
    m_link.send(QStringLiteral("ENABLE"));
    m_link.send(QStringLiteral("RESULT %1 %2 %3").arg(m_args.MessageID).arg(m_args.FunctionID).arg(EndState));
}

bool TSeisyouStartup::Begin(const QStringList &AArgs)
{
    // Each early return below counts as failed without setting anything itself.
    EndState = 2;
    // The argument first: even a refusal by the locks answers the caller.
    m_args = ParseStartupArgs(AArgs);
    if (m_args.result == TStartupArgs::TooMany) {
        ShowMessageBox(StartupTexts::BadArgs, MsgType::Error);
        return false;
    }
    if (m_args.result == TStartupArgs::BadField) {
        ShowMessageBox(StartupFieldMessage(m_args.BadFieldNo), MsgType::Error);
        ShowMessageBox(StartupTexts::InitFailed.arg(StartupTexts::ProgramName), MsgType::Error, MsgButtons::Yes);
        return false;
    }
    // From here on Report answers the caller; for the two refusals above it stays silent.
    m_argsValid = true;
    m_link = TCallerLink(m_args.PHandle);

    if (InstanceLock::isHeld(QStringLiteral("CORVANE000"))) {
        ShowMessageBox(StartupTexts::ProductRunning, MsgType::Information);
        return false;
    }
    if (InstanceLock::isHeld(QStringLiteral("CORVANE2_TOOLS"))) {
        ShowMessageBox(StartupTexts::ToolsRunning, MsgType::Information);
        return false;
    }
    // The two checks above only look at locks of other programs; this one is taken. It sits in a
    // member so that it lasts as long as this object, which RunSeisyou keeps through its
    // shut-down.
    m_lock = std::make_unique<TNamedLock>(QStringLiteral("SEISYOU_RENDO"));
    if (!m_lock->tryAcquire()) {
        ShowMessageBox(StartupTexts::AlreadyRunning, MsgType::Information);
        return false;
    }
    // Sent only after the locks are passed. The matching ENABLE comes from Report, so every way
    // out after this line has to reach Report.
    m_link.send(QStringLiteral("DISABLE"));

    const int read = ReadAppInfoIni(m_programFile, AppInfo);
    if (read != AppInfoRead) {
        ShowMessageBox(AppInfoResultMessage(read), MsgType::Error);
        return false;
    }
    if (AppInfo.OEM == QLatin1String("MervaData")) MervaDataFlg = 1;
    // Must run before InitForm: InitSystemFolders builds its paths from ProductConst.
    SetProductConstants(AppInfo);

    m_export = std::make_unique<TSyohizeiDataExport>(m_programFile, m_args.ExpFilePath, m_args.FunctionID);
    // A path the caller named is the caller's choice; the remembered one only
    // fills in when none was given.
    if (!m_args.ExpFilePath.isEmpty()) m_export->ExpFilePath = m_args.ExpFilePath;
    if (m_export->RENDOSAKIAPP.isEmpty()) {
        ShowMessageBox(StartupTexts::NoTarget, MsgType::Error);
        return false;
    }
    if (!IsVersionSupported(m_export->PGVER, m_export->TVXPERMITVER)) {
        ShowMessageBox(QStringLiteral("このアプリケーションはインストールされている「") + AppInfo.AppTitle
                           + QStringLiteral("」のバージョンに対応していません。\rバージョン:") + m_export->TVXPERMITVER
                           + QStringLiteral("以降をインストールしてください。\r\rアプリケーションを強制終了します。"),
                       MsgType::Error);
        return false;
    }
    if (HasCaller() && !checkOutputPath()) return false;
    return true;
}

bool TSeisyouStartup::checkOutputPath()
{
    // With a caller there is no output page: the path must be usable as given.
    const QString path = m_export->ExpFilePath;
    const QString local = PathMap::toLocal(path);
    const QFileInfo file(local);
    const QFileInfo dir(file.absolutePath());
    // The file itself need not exist, but its folder must, and be writable. For "/data/out.txt"
    // that is "/data"; "/data/" is refused because no file name is left. The absolute test is
    // needed because absolutePath() would resolve a relative path against the current folder and
    // let it pass.
    const bool ok = !path.isEmpty() && QDir::isAbsolutePath(local) && !file.isDir() && !file.fileName().isEmpty()
        && dir.isDir() && dir.isWritable();
    if (!ok) ShowMessageBox(StartupTexts::BadOutputPath.arg(path), MsgType::Error);
    return ok;
}

void TSeisyouStartup::InitSystemFolders()
{
    SystemDef.AppName = StartupTexts::ProgramName;
    SeihinKbn = 0;
    SystemDef.AppPsName = SystemDef.AppName;
    SystemDef.SYSUSER = qEnvironmentVariable("USER");
    SystemDef.PCNAME = GetPcName();
    SystemDef.EXEPATH = winForm(QFileInfo(m_programFile).absolutePath());
    // Drops the last part: "\opt\app\bin" gives "\opt\app". This relies on winForm having removed
    // a trailing backslash, else only the empty last part would go.
    SystemDef.ROOT = SystemDef.EXEPATH.section(QLatin1Char('\\'), 0, -2);
    SystemDef.FORM = SystemDef.ROOT + QStringLiteral("\\print");
    SystemDef.HELP = SystemDef.ROOT + QStringLiteral("\\help");
    SystemDef.SQL = SystemDef.ROOT + QStringLiteral("\\sql");
    const QString common = SpecialFolders::commonAppData();
    // Checked before the paths are joined, as an empty base would put the data folders directly
    // under the root.
    if (common.isEmpty()) {
        m_errorMessage = StartupTexts::NoDataFolder.arg(SystemDef.AppName);
        throw std::runtime_error("no data folder");
    }
    SystemDef.APPDATA = winForm(common) + QLatin1Char('\\') + ProductConst.HomeDir;
    SystemDef.INI = SystemDef.APPDATA + QStringLiteral("\\ini");
    SystemDef.LOG = SystemDef.APPDATA + QStringLiteral("\\log");
    SystemDef.APPTEMP = SystemDef.APPDATA + QStringLiteral("\\temp");
    SystemDef.TEMP = winForm(SpecialFolders::temp());
    SystemDef.SYSTEM = winForm(SpecialFolders::system());
    SystemDef.USER = winForm(GetMyDocumentsDir()) + QLatin1Char('\\') + ProductConst.HomeDir;
    SystemDef.EVIEW_DATA = SystemDef.TEMP + QLatin1Char('\\') + ProductConst.EChoboDir;
    SystemDef.IBPATHDEF = QString(SystemDef.APPDATA + QStringLiteral("\\data")).replace(QLatin1Char('/'), QLatin1Char('\\'));
    SystemDef.IBPATHDAT.clear();
    SystemDef.SERVERNAME = SystemDef.PCNAME;
    const QString appInfoFolder = QFileInfo(m_programFile).absolutePath();
    SystemDef.IBUSER = AppIniSettings::DefaultDbUser(appInfoFolder);
    SystemDef.PASWORD = AppIniSettings::DefaultDbPassword(appInfoFolder);
    // Only these four are created here, and before the work folder is cleared and the settings are
    // read below.
    for (const QString &folder : {SystemDef.INI, SystemDef.LOG, SystemDef.APPTEMP, SystemDef.USER})
        forceLocalFolder(folder);
    // What ended jobs (a restore, a rebuild, a receive killed half way) left in
    // the work folder: the places whose mark nobody holds.
    RemoveLeftWorkPlaces(SystemDef.APPTEMP);
    // Kept in local form, unlike the backslash paths above, which need PathMap::toLocal before
    // file access.
    SystemDef.APPINI = PathMap::toLocal(SystemDef.APPDATA + QLatin1Char('\\') + ProductConst.AppName + QStringLiteral(".ini"));
    try {
        AppIniSettings::ReadStartupSettings();
    } catch (const EIniFileException &e) {
        // Replaces the general text set by InitForm. The reason in brackets is the system's error
        // text when there is an error number, else the exception's own message.
        m_errorMessage = StartupTexts::NoIniFile.arg(SystemDef.AppName) + QStringLiteral("\r\r")
                         + StartupTexts::IniFileUnusable.arg(SystemDef.APPINI,
                                                             e.error() ? qt_error_string(e.error()) : e.message());
        throw;
    }
}

bool TSeisyouStartup::InitForm()
{
    // The general text comes first; InitSystemFolders overwrites it where it knows a more exact
    // reason.
    m_errorMessage = StartupTexts::InitFailed.arg(StartupTexts::ProgramName);
    try {
        InitSystemFolders();
        if (!DM) CreateDataModule();
        // What jobs killed in the data sets of the data root left is finished
        // now, as every later look would: no status of a dead job stays.
        if (AppType == vqatSA) {
            // Needs IBPATHDEF and APPTEMP from InitSystemFolders and the data module made above.
            // An exception here fails the whole start although DM already exists; RunSeisyou's
            // shut-down then disconnects it.
            ClearKilledWorkBelow(*DM, SystemDef.IBPATHDEF);
            RemoveSafetyCopiesOfUpdated(*DM, SystemDef.APPTEMP);
        }
        return true;
    } catch (const std::exception &) {
        ShowMessageBox(m_errorMessage, MsgType::Error, MsgButtons::Yes);
        return false;
    }
}
