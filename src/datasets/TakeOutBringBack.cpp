/*
 * Moves a data set between the server and this computer by backing it up on one side and restoring
 * it on the other through the folder SystemDef.TEMP. Both sequences open a TStandAloneScope, which
 * overwrites the global AppType and SystemDef values, reconnects the system database locally and
 * later undoes both. TakeOut backs up before the switch and locks the row after it; BringBack
 * launches the local backup inside the switch and restores after it. Server work has to stay
 * outside the switched part, because the globals and the connection are local ones there.
 */
#include "datasets/TakeOutBringBack.h"

#include "database/DataModule.h"
#include "database/SysDefSettings.h"
#include "datasets/DataSentakuLogic.h"
#include "foundation/AppInfo.h"
#include "foundation/GlobalRecords.h"
#include "foundation/MessageSink.h"
#include "foundation/ShellHooks.h"
#include "platform/os/SpecialFolders.h"

namespace {

TStandAloneScope::TConnectProc g_connect;

// The replacement is looked up on each call, so one set later also serves scopes that already
// exist.
bool connectNow(TDM &ADM) { return g_connect ? g_connect(ADM) : ReconnectSystemDb(ADM); }

} // namespace

TServerContext CurrentServerContext()
{
    TServerContext c;
    c.AppType = AppType;
    c.ServerName = SystemDef.SERVERNAME;
    c.IBPathDef = SystemDef.IBPATHDEF;
    c.IBPathDat = SystemDef.IBPATHDAT;
    c.VerMajor = SystemDef.SystemDBVerMajor;
    c.VerMinor = SystemDef.SystemDBVerMinor;
    c.VerRev = SystemDef.SystemDBVerRev;
    c.KyoyuDataAutoCopy = SystemDef.KyoyuDataAutoCopy;
    return c;
}

// Has to assign the same fields that CurrentServerContext() copies; a switched value missing from
// either would stay local after Leave().
void ApplyServerContext(const TServerContext &AContext)
{
    AppType = AContext.AppType;
    SystemDef.SERVERNAME = AContext.ServerName;
    SystemDef.IBPATHDEF = AContext.IBPathDef;
    SystemDef.IBPATHDAT = AContext.IBPathDat;
    SystemDef.SystemDBVerMajor = AContext.VerMajor;
    SystemDef.SystemDBVerMinor = AContext.VerMinor;
    SystemDef.SystemDBVerRev = AContext.VerRev;
    SystemDef.KyoyuDataAutoCopy = AContext.KyoyuDataAutoCopy;
}

QString LocalDataRoot()
{
    QString common = SpecialFolders::commonAppData();
    if (common.isEmpty())
        return {};
    // Turning the slashes first lets the loop below strip a trailing separator of either kind:
    // C:/ProgramData/ becomes C:\ProgramData.
    common.replace(QLatin1Char('/'), QLatin1Char('\\'));
    while (common.size() > 1 && common.endsWith(QLatin1Char('\\')))
        common.chop(1);
    return QString(common + QLatin1Char('\\') + AppInfo.HomeDir + QStringLiteral("\\data"))
        .replace(QLatin1Char('/'), QLatin1Char('\\'));
}

bool ReconnectSystemDb(TDM &ADM)
{
    if (ADM.IBTransactionDEF.inTransaction()) {
        // A failed commit is swallowed and the transaction rolled back if still open, so that it
        // does not stop the reconnection.
        try {
            ADM.IBTransactionDEF.commit();
        } catch (const std::exception &) {
            if (ADM.IBTransactionDEF.inTransaction())
                ADM.IBTransactionDEF.rollback();
        }
    }
    if (ADM.IBDatabaseDEF.isConnected())
        ADM.IBDatabaseDEF.disconnect();
    if (!ADM.fnAccDefConnected(SystemDef.SERVERNAME, true))
        return false;
    SetSystemDBVersion(ADM);
    return true;
}

// ---------------------------------------------------------------- scope

TStandAloneScope::TStandAloneScope(TDM &ADM) : m_dm(ADM), m_saved(CurrentServerContext()) {}

TStandAloneScope::~TStandAloneScope()
{
    // An exception leaving a destructor would end the program.
    try {
        Leave();
    } catch (...) {
        // The values are back already; a failed reconnection was reported.
    }
}

TStandAloneScope::TConnectProc TStandAloneScope::SetConnectProcForTests(TConnectProc AProc)
{
    TConnectProc old = std::move(g_connect);
    g_connect = std::move(AProc);
    return old;
}

bool TStandAloneScope::Enter()
{
    const QString root = LocalDataRoot();
    if (root.isEmpty()) {
        ShowMessageBox(TakeOutTexts::NoDataFolder.arg(SystemDef.AppName), MsgType::Error);
        return false;
    }
    // Cleared before the first change, so that the destructor still restores everything if the
    // connection throws.
    m_left = false;
    AppType = vqatSA;
    SystemDef.SERVERNAME.clear();
    SystemDef.IBPATHDEF = root;
    SystemDef.IBPATHDAT.clear();
    if (connectNow(m_dm))
        return true;
    Leave();
    return false;
}

bool TStandAloneScope::Leave()
{
    if (m_left)
        return m_serverConnected;
    // Set before reconnecting: if that throws, the destructor does not try a second time, and a
    // later call answers false.
    m_left = true;
    // The default connection procedure connects to SystemDef.SERVERNAME, so the saved values have
    // to be back first.
    ApplyServerContext(m_saved);
    m_serverConnected = false;
    m_serverConnected = connectNow(m_dm);
    // The version read from the server, or the saved one when it failed.
    if (!m_serverConnected) {
        SystemDef.SystemDBVerMajor = m_saved.VerMajor;
        SystemDef.SystemDBVerMinor = m_saved.VerMinor;
        SystemDef.SystemDBVerRev = m_saved.VerRev;
    }
    return m_serverConnected;
}

// ------------------------------------------------------------ sequences

int TTakeOutBringBack::launch(const QString &AOptions)
{
    // The hook of this object wins over the global one. With neither set the answer is -1, which
    // both sequences treat as not done, since they accept just 1.
    if (Launch)
        return Launch(AOptions);
    if (!SyoriKidouProc)
        return -1;
    return SyoriKidouProc(QStringLiteral("VaZizeViderov"), 1, AOptions);
}

int TTakeOutBringBack::TakeOut()
{
    if (!Backup || Backup(SystemDef.TEMP) != 1)
        return 0;
    ShowMessageBox(TakeOutTexts::TakeOutNext, MsgType::Information);
    const QString options = QStringLiteral("SyoriType=5\r\nOnlySA_Syori=Restore\r\nOnlySA_BackupPath=%1").arg(SystemDef.TEMP);
    int local = 0;
    {
        TStandAloneScope scope(m_dm);
        if (!scope.Enter())
            return 0;
        // The result is judged after Leave(), because the lock calls below need the server
        // connection. If the launch throws, the scope's destructor switches back.
        local = launch(options);
        if (!scope.Leave())
            return 0; // the lock stays as it was
    }
    if (local != 1) {
        if (SetLock)
            SetLock(false, 0);
        return 0;
    }
    // The row was free when the take-out began; a lock taken meanwhile by
    // another operator means two people would work on one data set.
    if (SetLock && !SetLock(true, 0)) {
        ShowMessageBox(TakeOutTexts::LockedMeanwhile, MsgType::Warning);
        return 0;
    }
    return 1;
}

int TTakeOutBringBack::BringBack(bool ARowLocked, int AFormerUser)
{
    if (HasRight && !HasRight()) {
        ShowMessageBox(TakeOutTexts::NoRight, MsgType::Information);
        return 0;
    }
    ShowMessageBox(TakeOutTexts::BringBackNext, MsgType::Information);
    const QString options = QStringLiteral("SyoriType=5\r\nOnlySA_Syori=Backup\r\nOnlySA_BackupPath=%1").arg(SystemDef.TEMP);
    int local = 0;
    {
        TStandAloneScope scope(m_dm);
        if (!scope.Enter())
            return 0;
        local = launch(options);
        if (!scope.Leave() || local != 1)
            return 0;
    }
    if (ARowLocked && SetLock)
        SetLock(false, 0);
    // A missing Restore counts as a failed one and so takes the same path back to a locked row.
    const int r = Restore ? Restore(SystemDef.TEMP) : -1;
    if (r == -1 && SetLock)
        SetLock(true, AFormerUser);
    return r;
}
