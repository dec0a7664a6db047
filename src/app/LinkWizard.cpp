/*
 * Carries a wizard from the choice of a data set to the written intermediate file, and closes its
 * connections at shut-down. SelectAndOpenData chooses, fetches, opens and checks a data set, and
 * CommitDataSettings hands it to the export object. The later pages check the period and output
 * file, FillSummary stores those entries while building the confirmation text, and Finish writes
 * the file. The steps share the current folder in SystemDef.IBPATHDAT, while m_datConnected tells
 * whether it is connected and m_dataSentakuFlg whether one was acquired. Long work goes through
 * optional runner hooks and runs directly when none is set.
 */
#include "app/LinkWizard.h"

#include "app/LinkExportRun.h"

#include "database/AccessGates.h"
#include "database/CompanyInfo.h"
#include "database/DataInfomation.h"
#include "database/DataModule.h"
#include "database/JournalChecks.h"
#include "database/SysDefSettings.h"
#include "datasets/DataSentakuListCtl.h"
#include "export/DataExportError.h"
#include "export/LinkExportPrepare.h"
#include "export/SyohizeiDataExport.h"
#include "export/XmlSaveDoc.h"
#include "foundation/DateTexts.h"
#include "foundation/FolderUtils.h"
#include "foundation/GlobalRecords.h"
#include "foundation/ProductConstants.h"
#include "foundation/ScreenCursor.h"
#include "foundation/ShellHooks.h"
#include "platform/os/IniFile.h"
#include "platform/os/PathMap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <optional>

#include <sys/stat.h>

namespace {

QString localPath(const QString &APath)
{
    return PathMap::toLocal(APath);
}

// The folder part of a field's text ("" when it names a bare file).
QString folderPart(const QString &AText)
{
    // Both separators count, since a field may hold either path style. The separator stays with
    // the folder: "C:\a\b.xml" gives "C:\a\".
    const int slash = std::max(AText.lastIndexOf(QLatin1Char('/')), AText.lastIndexOf(QLatin1Char('\\')));
    return slash < 0 ? QString() : AText.left(slash + 1);
}

QString filePart(const QString &AText)
{
    // Without a separator lastIndexOf gives -1, so mid(0) returns the whole text. A text that ends
    // in a separator gives an empty name, which CheckOutputFile refuses.
    const int slash = std::max(AText.lastIndexOf(QLatin1Char('/')), AText.lastIndexOf(QLatin1Char('\\')));
    return AText.mid(slash + 1);
}

} // namespace

namespace WizardTexts {

QString RootFolderRefused(const QString &ADrive)
{
    return QStringLiteral("ｼｽﾃﾑﾄﾞﾗｲﾌﾞ(%1)直下にﾌｧｲﾙは指定できません。").arg(ADrive) + QLatin1Char('\r')
        + QStringLiteral("別のﾄﾞﾗｲﾌﾞまたはﾌｫﾙﾀﾞを指定してから[次へ]をｸﾘｯｸしてください。") + QLatin1Char('\r');
}

QString FolderRefused(const QString &AFolder)
{
    return QStringLiteral("ﾌｫﾙﾀﾞ(%1)が存在しないか、書き込みできません。").arg(AFolder) + QLatin1Char('\r')
        + QStringLiteral("別のﾌｫﾙﾀﾞを指定してから[次へ]をｸﾘｯｸしてください。") + QLatin1Char('\r');
}

} // namespace WizardTexts

TLinkWizard::TLinkWizard(TComDataExport &AExport, TDM &ADM, bool AHasCaller)
    : m_export(AExport), m_dm(ADM), m_hasCaller(AHasCaller), m_myDoc(GetMyDocumentsDir())
{
    // The output folder the settings remember: what an export killed there
    // left (its file's part) goes, whatever name the next export has.
    const QString output = m_export.ExpFilePath.trimmed();
    // With no remembered file the documents folder is cleaned. OutputTarget comes before
    // absolutePath so that a bare name leads to the documents folder and not to the working
    // directory.
    RemoveLeftLinkFileParts(output.isEmpty() ? m_myDoc : QFileInfo(localPath(OutputTarget(output))).absolutePath());
}

TLinkWizard::~TLinkWizard() = default;

void TLinkWizard::busy(const QString &ACaption, const QString &AInfo, const std::function<void()> &AWork)
{
    if (RunBusy)
        RunBusy(ACaption, AInfo, AWork);
    else
        AWork();
}

// Prefers RunConnect, then RunBusy, then a direct call. The callers pass lambdas that capture
// their locals by reference and read the results right afterwards, so a hook must not return
// before AWork has ended.
void TLinkWizard::connecting(const std::function<void()> &AWork)
{
    const QString caption = QStringLiteral("接続中");
    const QString info = QStringLiteral("会計データに接続中です…");
    if (RunConnect)
        RunConnect(caption, info, AWork);
    else
        busy(caption, info, AWork);
}

void TLinkWizard::copying(const QString &ACaption, const QString &AInfo, const std::function<void()> &AWork)
{
    if (!RunCopy) {
        busy(ACaption, AInfo, AWork);
        return;
    }
    // Set by the worker as it starts; read once the runner has ended it.
    bool started = false;
    try {
        RunCopy(ACaption, AInfo, [&started, &AWork] {
            started = true;
            AWork();
        });
    } catch (...) {
        // An error raised by the work itself goes to the caller; falling through would run a
        // half-done copy a second time.
        if (started)
            throw;
        // The runner refused to start: the program is ending and no loop
        // runs any more (or another run is on). The copy still has to
        // happen, so it runs here, as it did before it had a worker.
        busy(ACaption, AInfo, AWork);
    }
}

void TLinkWizard::trace(const QString &AStep)
{
    if (Trace)
        Trace(AStep);
}

TDataSentakuListCtl &TLinkWizard::listCtl()
{
    // The control is created on first use and kept, but gets the type on every call so that it
    // follows the current AppType.
    if (!m_listCtl)
        m_listCtl = std::make_unique<TDataSentakuListCtl>(&m_dm);
    m_listCtl->setAppType(AppType);
    return *m_listCtl;
}

bool TLinkWizard::ask(const QStringList &ALines)
{
    // The question is answered with the arrow; the wait goes on after it.
    struct Arrow {
        // The member initialiser runs before the constructor body, so this records the cursor as
        // it was before the arrow was set. The destructor brings the wait cursor back only if it
        // was showing.
        bool busy = ScreenCursor::isBusy();
        Arrow() { ScreenCursor::setShape(Qt::ArrowCursor); }
        ~Arrow()
        {
            if (busy)
                ScreenCursor::setShape(Qt::WaitCursor);
        }
    } arrow;
    TMessage2InfoRec rec;
    InitMessage2InfoRec(3, rec);
    for (int i = 0; i < ALines.size() && i < Message2LineCount; ++i)
        rec.Caption[size_t(i)].Text = ALines.at(i);
    return ExecuteMessageBox2(rec) == mrOk;
}

void TLinkWizard::disconnectData(bool AIniWrite)
{
    // With no open connection only the flag is cleared, so the method can be called repeatedly, as
    // the paths below do.
    if (m_dm.IBDatabaseDAT.isConnected())
        m_dm.fnAccDatDisConnected(SystemDef.IBPATHDAT, AIniWrite, false);
    m_datConnected = false;
}

// ------------------------------------------------------------------ page 2

void TLinkWizard::DataSentakuClick()
{
    if (SelectAndOpenData(3, 1)) {
        m_rows.clear();
        m_rows << TDataInfoRow{QStringLiteral("データ区分"),
                               AccInf.CODETYPENAME.isEmpty() ? AccInf.DATATYPENAME
                                                             : AccInf.DATATYPENAME + QStringLiteral("／")
                                                                   + AccInf.CODETYPENAME};
        m_rows << TDataInfoRow{AccInf.DATATYPE == 1 || AccInf.DATATYPE == 3 ? QStringLiteral("会社名")
                                                                             : QStringLiteral("データ名"),
                               AccInf.SHOUGOU};
        m_rows << TDataInfoRow{QStringLiteral("会計年度"), QStringLiteral("%1期").arg(AccInf.NENDO)};
        m_rows << TDataInfoRow{QStringLiteral("会計期間"), KikanToStr(AccInf.KISHU, AccInf.KIMATU)};
    }
    // Also reached when the choice failed. Without a connected data set the rows are emptied, and
    // that makes CommitDataSettings refuse to go on.
    if (!(m_datConnected && !SystemDef.IBPATHDAT.isEmpty())) {
        m_rows.clear();
        disconnectData(true);
    }
}

// The inner loop repeats the choice until a data set has been opened once and acquired; the outer
// loop repeats the whole until one passes the checks or the user gives up. Each candidate is
// connected twice: first to read its information, which CloudShareStep depends on, and again after
// AcquireData, which disconnects it and may have brought in a newer file.
bool TLinkWizard::SelectAndOpenData(int ASyoriType, int AShowDialog)
{
    // With no folder named there is nothing to reopen, so the dialog is forced.
    if (SystemDef.IBPATHDAT.isEmpty())
        AShowDialog = 1;
    SystemDef.DataVersion.clear();
    SystemDef.DataUpFlg = false;
    bool ok = false;
    bool opened = false;
    // From the moment a data set is chosen until it is open or refused.
    std::optional<TBusyCursor> wait;
    // Step 3's choice: the dialog, or (first pass only) the data set already named.
    auto choose = [&]() {
        // Switching to 1 here uses up the shortcut: if the data set already named is refused, the
        // next pass shows the dialog instead of trying the same one again.
        if (AShowDialog != 1) {
            AShowDialog = 1;
            return 1;
        }
        const QString major =
            m_export.KENSAKU_VERSION_MAJOR.isEmpty() ? QStringLiteral("17") : m_export.KENSAKU_VERSION_MAJOR;
        const QString options =
            QStringLiteral("SyoriType=%1\nJyokenSet=1\nDataVerMajor=%2").arg(ASyoriType).arg(major);
        // Without the hook the answer is -1, which is handled below like a cancelled dialog.
        return SyoriKidouProc ? SyoriKidouProc(QStringLiteral("VaZizeViderov"), 1, options) : -1;
    };
    for (;;) {
        // A data set chosen before is given back before the dialog opens again.
        if (m_dataSentakuFlg && !opened) {
            // The release works on SystemDef.IBPATHDAT, so it has to run while that still names
            // the old data set, before choose() is called.
            disconnectData(true);
            ReleaseCurrentData();
        }
        bool stop = false;
        for (;;) {
            wait.reset();
            const int chosen = choose();
            wait.emplace();
            if (chosen == 1) {
                ok = true;
            } else if (m_dataSentakuFlg) {
                // Cancelled, but an earlier data set exists: its path is restored and it goes
                // through connecting and acquiring again, because it was released above.
                ok = true;
                SystemDef.IBPATHDAT = m_zenkaiDataPath;
            } else {
                // Cancelled with nothing to go back to: the emptied path ends the search just
                // below.
                ok = false;
                m_zenkaiDataPath.clear();
                SystemDef.IBPATHDAT.clear();
            }
            if (SystemDef.IBPATHDAT.isEmpty()) {
                stop = true;
                break;
            }
            connecting([&] {
                // The information is read only over a working connection, so opened stays false
                // when the connect fails.
                m_datConnected = m_dm.fnAccDatConnected(SystemDef.SERVERNAME, SystemDef.IBPATHDAT, true);
                if (m_datConnected)
                    opened = fnGetAccInfo(m_dm);
            });
            if (!opened) {
                // Whatever got connected is let go as not in use.
                disconnectData(true);
                // This continues the inner loop, so the dialog comes up again without a second
                // release of the earlier data set.
                if (ask({WizardTexts::ConnectFailed, WizardTexts::ChooseAnother}))
                    continue;
                ok = false;
                stop = true;
                break;
            }
            // So far opened only said that the first connect worked. It is cleared because
            // AcquireData disconnects, and the second connect must decide the outcome.
            opened = false;
            // Any result below 1 is a failed fetch. The path goes back to the data set connected
            // before, and the choice is offered again.
            if (AcquireData() < 1) {
                ok = false;
                SystemDef.IBPATHDAT = m_zenkaiDataPath;
                continue;
            }
            m_dataSentakuFlg = true;
            break;
        }
        if (stop)
            break;

        bool connectedHere = false;
        connecting([&] {
            m_datConnected = m_dm.fnAccDatConnected(SystemDef.SERVERNAME, SystemDef.IBPATHDAT, true);
            if (m_datConnected) {
                connectedHere = true;
                opened = fnGetAccInfo(m_dm);
            }
        });
        wait.reset();
        bool cancelled = false;
        if (!opened) {
            // Cleans up both cases: no connection at all, and a connection whose information could
            // not be read.
            disconnectData(true);
            if (!ask({WizardTexts::ConnectFailed, WizardTexts::ChooseAnother}))
                cancelled = true;
        }
        // The four checks; a refusal gives the data set back as not in use.
        auto refuse = [&](const QStringList &ALines) {
            // Clearing opened makes the later checks skip themselves, so one data set brings up
            // one refusal at most. If the user wants another, cancelled stays false and the outer
            // loop starts again.
            const bool again = ask(ALines);
            disconnectData(true);
            opened = false;
            cancelled = !again;
        };
        if (opened) {
            // Kept in SystemDef because MakeLinkFile passes it to EnsureLinkExportAllowed later.
            // An empty version is refused like one that is too low.
            SystemDef.DataVersion = m_dm.fnGetDataBaseVer();
            if (SystemDef.DataVersion.isEmpty()
                || !IsVersionGreaterEqual(SystemDef.DataVersion, LinkDataVersionRequired))
                refuse({LinkExportTexts::VersionTooLow, LinkExportTexts::VersionRequired(LinkDataVersionRequired),
                        WizardTexts::ChooseAnother});
        }
        if (opened && !IsDataPassword(0))
            refuse({WizardTexts::PasswordMismatch, WizardTexts::ChooseAnother});
        if (opened && !fnGetExistsOpeDefSisetu(m_dm))
            refuse({WizardTexts::NoRight, WizardTexts::ChooseAnother});
        if (opened && !IsAuthSitenZentai(m_dm, SystemDef.OPCODE))
            refuse({WizardTexts::RightsShort, WizardTexts::ChooseAnother});
        // Tests connectedHere rather than opened, since a refusal may have cleared opened by now
        // although the second connect had worked.
        if (connectedHere)
            m_zenkaiDataPath = SystemDef.IBPATHDAT;
        if (cancelled) {
            ok = false;
            break;
        }
        if (opened)
            break;
    }
    // A data set that was acquired and then refused has already been received, so giving up still
    // has to put it back.
    if (!ok && m_dataSentakuFlg)
        ReleaseCurrentData();
    // ok covers only the choice; opened adds that the second connect and the four checks went
    // through.
    return ok && opened;
}

// Answers 1 when both fetches succeed or do not apply, -912 when the shared folder fails and -922
// when the cloud fails. The shared folder comes first, and its failure skips the cloud step. The
// data set is left disconnected, so the caller has to connect again.
int TLinkWizard::AcquireData()
{
    int result = -901;
    // Not left "in use": a failed fetch or receive must not lock the data set.
    connecting([this] { disconnectData(true); });
    if (KyoyuDataJyusin(SystemDef.KyoyuDataAutoCopy) < 1)
        result = -912;
    else if (CloudShareStep(0) < 1)
        result = -922;
    else
        result = 1;
    disconnectData(true);
    if (Pause)
        Pause();
    else
        QThread::msleep(100);
    return result;
}

// Undoes AcquireData in the opposite order: cloud first, then the shared folder. A failed cloud
// send gives -921 and keeps KyoyuDataSousin from running; a failed shared send gives -911.
int TLinkWizard::ReleaseCurrentData()
{
    int result = -901;
    disconnectData(true);
    if (CloudShareStep(1) < 1)
        result = -921;
    else if (KyoyuDataSousin(SystemDef.KyoyuDataAutoCopy) < 1)
        result = -911;
    else
        result = 1;
    disconnectData(true);
    if (Pause)
        Pause();
    else
        QThread::msleep(100);
    return result;
}

// Answers 1 not only after a successful fetch but also when there is nothing to fetch, so that
// AcquireData goes on to the cloud step.
int TLinkWizard::KyoyuDataJyusin(int AKyoyuAuto)
{
    if (SeihinKbn != 0 || AppType != vqatSA || SystemDef.IBPATHDAT.isEmpty())
        return 1;
    TDataSentakuListCtl &ctl = listCtl();
    QString kyoyuPath;
    int netDrive = 0;
    int lock = 0;
    if (!ctl.ConvLocalPathToSharePath(SystemDef.IBPATHDAT, kyoyuPath, netDrive, lock)) {
        ShowMessageBox(WizardTexts::ShareConvFailed, MsgType::Information);
        return 0;
    }
    // The fetch wants lock 0 where KyoyuDataSousin wants lock 1, so the two act on opposite states
    // of the shared folder.
    if (netDrive != 1 || lock != 0)
        return 1;
    // Here a setting of 0 refuses the data set with a message, whereas in KyoyuDataSousin it
    // counts as nothing to do.
    if (AKyoyuAuto == 0) {
        ShowMessageBox(WizardTexts::ShareNotTaken, MsgType::Information);
        return 0;
    }
    if (!m_dataInfo)
        m_dataInfo = std::make_unique<TDataInfomation>(&m_dm);
    m_dataInfo->setAppType(AppType);
    // The copy owns its list control and entry; the wizard's own stay on
    // this thread.
    const QString folder = SystemDef.IBPATHDAT;
    // Folder and type are captured by value, so the worker does not read the globals while the
    // screen thread may be running its loop.
    const TVqAppType appType = AppType;
    // Written by the worker through a reference, and read only after copying() has returned.
    int result = 0;
    try {
        copying(QStringLiteral("共有データ受信中"), QStringLiteral("共有データから受信中…"),
                [this, &result, folder, appType] {
                    TDataSentakuListCtl ctl(&m_dm);
                    ctl.setAppType(appType);
                    TDataSentakuRec rec;
                    ctl.GetLocalPathToDataListRec(folder, rec);
                    result = ctl.DataDownLoad(rec, 1);
                });
    } catch (const std::exception &e) {
        // The window is gone by now.
        ShowMessageBox(QString::fromUtf8(e.what()), MsgType::Warning);
        return 0;
    }
    if (result == 1) {
        const QString file = localPath(SystemDef.IBPATHDAT + QLatin1Char('\\') + ProductConst.DataFile);
        if (QFileInfo::exists(file)) {
            // A received file counts only if it opens. It is connected, its information is read
            // for the cloud step that follows, and it is closed again before AcquireData goes on.
            if (m_dm.fnAccDatConnected(SystemDef.SERVERNAME, SystemDef.IBPATHDAT, false)) {
                fnGetAccInfo(m_dm);
                m_dm.fnAccDatDisConnected(SystemDef.IBPATHDAT, false, false);
                return 1;
            }
            ShowMessageBox(WizardTexts::DataBroken, MsgType::Information);
            return 0;
        }
        // The copy reported success but the data file is not there, so this takes the same path as
        // an unreachable share.
        result = 0;
    }
    if (result == 0) {
        TMessage2InfoRec rec;
        InitMessage2InfoRec(2, rec);
        rec.Caption[0].Text = WizardTexts::ShareServerGone;
        rec.Caption[1].Text = WizardTexts::SharePathLine + kyoyuPath;
        ExecuteMessageBox2(rec);
        return 0;
    }
    // Values other than 0 and 1 end up here and are passed on without a box from this method;
    // AcquireData treats those below 1 as failures.
    return result;
}

int TLinkWizard::KyoyuDataSousin(int AKyoyuAuto)
{
    if (SeihinKbn != 0 || AppType != vqatSA || SystemDef.IBPATHDAT.isEmpty())
        return 1;
    // A data set flagged as damaged is not sent, so it cannot replace the shared copy.
    // ReleaseCurrentData turns this 0 into -911.
    if (SystemDef.DataHasonFlg == 1)
        return 0;
    if (AKyoyuAuto == 0)
        return 1;
    TDataSentakuListCtl &ctl = listCtl();
    QString kyoyuPath;
    int netDrive = 0;
    int lock = 0;
    if (!ctl.ConvLocalPathToSharePath(SystemDef.IBPATHDAT, kyoyuPath, netDrive, lock)) {
        ShowMessageBox(WizardTexts::ShareConvFailedUp, MsgType::Information);
        return 0;
    }
    // A folder that is not shared, or whose lock is not 1, has nothing to put back, and that
    // counts as success.
    if (netDrive != 1 || lock != 1)
        return 1;
    // The validation and the copy own their list control and entry; the
    // box of a damaged data set comes once the window is gone.
    const QString server = SystemDef.SERVERNAME;
    const QString folder = SystemDef.IBPATHDAT;
    const TVqAppType appType = AppType;
    int result = 0;
    // Kept apart from result, which is 0 after a failed upload as well; only damage brings up the
    // box about the broken data.
    bool damaged = false;
    try {
        copying(QStringLiteral("共有データ送信中"), QStringLiteral("共有データへ送信中…"),
                [this, &result, &damaged, server, folder, appType] {
                    TDataSentakuListCtl ctl(&m_dm);
                    ctl.setAppType(appType);
                    TDataSentakuRec rec;
                    ctl.GetLocalPathToDataListRec(folder, rec);
                    // The validation answers 0 for damaged. The main folder is checked first, then
                    // the children up to the first damaged one, and the upload starts only after
                    // that, so a single damaged child holds back the whole set.
                    damaged = m_dm.ValidateFbDataBase(server, folder, 0, 1) == 0;
                    for (const TDataListRec &child : rec.ChildData) {
                        if (damaged)
                            break;
                        // A child without a local path is validated at its DataPath; one with
                        // neither is skipped.
                        const QString childFolder = child.LocalPath.isEmpty() ? child.DataPath : child.LocalPath;
                        if (!childFolder.isEmpty())
                            damaged = m_dm.ValidateFbDataBase(server, childFolder, 0, 1) == 0;
                    }
                    if (!damaged)
                        result = ctl.DataUpLoad(rec, 1);
                });
    } catch (const std::exception &e) {
        // The window is gone by now.
        ShowMessageBox(QString::fromUtf8(e.what()), MsgType::Warning);
        return 0;
    }
    if (damaged) {
        TMessage2InfoRec box;
        InitMessage2InfoRec(2, box);
        box.Caption[0].Text = WizardTexts::BranchBroken;
        box.Caption[1].Text = WizardTexts::BranchBroken2;
        ExecuteMessageBox2(box);
        return 0;
    }
    return result;
}

// AMode 0 receives, and the callers pass 1 to send. The answer is 1 for success or not applicable
// and -1 for failure, which fits both the "< 1" tests and the "== 1" test in CloseConnections.
int TLinkWizard::CloudShareStep(int AMode)
{
    if (MervaDataFlg != 0 || AppType == vqatSBC)
        return 1;
    // AccInf describes the data set opened last, so the information must have been read before
    // this step can decide.
    if (SeihinKbn != 0 || AccInf.CLOUD_LINE <= 0)
        return 1;
    ICloudShareService *cloud = cloudShareService();
    if (!cloud) {
        // Never opened without its newest copy; nothing was received, so
        // there is nothing to send back either.
        if (AMode == 0) {
            TMessage2InfoRec rec;
            InitMessage2InfoRec(2, rec);
            rec.Caption[0].Text = WizardTexts::CloudNotAvailable;
            rec.Caption[1].Text = WizardTexts::CloudNotAvailable2;
            ExecuteMessageBox2(rec);
            return -1;
        }
        return 1;
    }
    const int r = AMode == 0 ? cloud->Receive(SystemDef.IBPATHDAT) : cloud->Send(SystemDef.IBPATHDAT);
    // Only the codes 1 to 9 are failures: 3 gives -1, while 0 and 10 both give 1.
    return r >= 1 && r <= 9 ? -1 : 1;
}

bool TLinkWizard::CommitDataSettings()
{
    bool hasRows = false;
    // Labels alone are not enough; at least one row must carry a value before the data set counts
    // as chosen.
    for (const TDataInfoRow &row : m_rows)
        hasRows = hasRows || !row.second.isEmpty();
    if (SystemDef.IBPATHDAT.isEmpty() || !hasRows) {
        ShowMessageBox(WizardTexts::NotChosen, MsgType::Warning);
        return false;
    }
    PrepareLinkExport(m_export, SystemDef.IBPATHDAT);
    return true;
}

// ---------------------------------------------------------- pages 3 and 4

bool TLinkWizard::CheckPeriod(int &AStart, int AEnd, int ALastNo)
{
    // AStart is a reference, so the caller's selection moves too, even if the period is then
    // refused. If cell 6 is a total cell, the start becomes 5; cell 0 stays, so the index cannot
    // become negative.
    if (IsKikanTotalCell(AStart) && AStart > 0)
        --AStart;
    const TDateTime limit = LinkPeriodLimit(m_export.GYOUMUPREFIX);
    // A zero limit means that no earliest date applies. Otherwise only the end is compared: a
    // period that starts before the limit passes as long as it ends on or after it.
    if (!limit.isZero()) {
        const TDateTime end = LinkKikanDate(true, AEnd, ALastNo, m_export.SIME, m_export.JIGYONENDOFROM);
        if (end < limit) {
            TMessage2InfoRec rec;
            InitMessage2InfoRec(2, rec);
            rec.Caption[0].Text = LinkExportTexts::PeriodOutOfRange;
            rec.Caption[1].Text = LinkExportTexts::PeriodLimitNote(m_export.GYOUMUPREFIX);
            rec.Caption[1].Color = Message2Red;
            ExecuteMessageBox2(rec);
            return false;
        }
    }
    return true;
}

QString TLinkWizard::OutputTarget(const QString &AText) const
{
    // Only a bare name is moved to the documents folder: "a.xml" is placed there, while
    // "sub/a.xml" is returned unchanged.
    if (folderPart(AText).isEmpty())
        return QDir(m_myDoc).filePath(AText);
    return AText;
}

bool TLinkWizard::CheckOutputFile(const QString &AText)
{
    const QString text = AText.trimmed();
    if (text.isEmpty() || filePart(text).trimmed().isEmpty()) {
        ShowMessageBox(WizardTexts::NoOutputFile, MsgType::Warning);
        return false;
    }
    // OutputTarget is applied first, so a bare name is checked in the documents folder, where
    // MakeLinkFile will put it.
    const QString target = localPath(OutputTarget(text));
    const QFileInfo file(target);
    const QString folder = file.absolutePath();
    if (QDir::cleanPath(folder) == QDir::rootPath()) {
        ShowMessageBox(WizardTexts::RootFolderRefused(QDir::rootPath()), MsgType::Warning);
        return false;
    }
    const QFileInfo dir(folder);
    // A folder that already has the chosen name is refused as well, since no file can take its
    // place. An existing file is accepted.
    if (!dir.isDir() || !dir.isWritable() || file.isDir()) {
        ShowMessageBox(WizardTexts::FolderRefused(folder), MsgType::Warning);
        return false;
    }
    return true;
}

// Does more than build text: it stores the period, the tax value and, without a caller, the output
// path in the export object. MakeLinkFile takes its path from there, so this has to run before
// Finish.
QStringList TLinkWizard::FillSummary(int AStart, int AEnd, int ALastNo, bool AZeikomi, const QString &AOutputText)
{
    TComDataExport &e = m_export;
    QStringList l;
    const QString dateFmt = QStringLiteral("yyyy年m月d日");
    l << QStringLiteral("【連動元情報】");
    l << QStringLiteral(" 会社名        : %1").arg(e.KOMONSAKI);
    l << (e.KAIKEINENDO < 1 ? QStringLiteral(" 会計年度      : %1 期").arg(QStringLiteral("-"))
                            : QStringLiteral(" 会計年度      : %1 期").arg(e.KAIKEINENDO));
    l << QStringLiteral(" 会計期間      : %1 ～ %2")
             .arg(HizukeToKanjiStr(dateFmt, 1, e.JIGYONENDOFROM), HizukeToKanjiStr(dateFmt, 1, e.JIGYONENDOTO));
    l << QString() << QStringLiteral("【データ区分】");
    l << QStringLiteral(" 法人個人区分  : %1").arg(e.DataKUB1 == 2 ? QStringLiteral("個人") : QStringLiteral("法人"));
    l << QStringLiteral(" 課税区分      : %1").arg(e.TaxKAZEI != 0 ? QStringLiteral("簡易") : QStringLiteral("原則"));
    // Both lines print the same TaxKEISAN setting; the purchase line is left out under simplified
    // taxation, where TaxKAZEI is not 0.
    if (e.GYOUMUPREFIX == QLatin1String("SY31") || e.GYOUMUPREFIX == QLatin1String("SY26")) {
        const QString keisan = e.TaxKEISAN != 0 ? QStringLiteral("積上方式") : QStringLiteral("原則方式");
        l << QStringLiteral(" 売上税額計算  : %1").arg(keisan);
        if (e.TaxKAZEI == 0)
            l << QStringLiteral(" 仕入税額計算  : %1").arg(keisan);
    }
    // The period and tax value are committed here.
    e.KikanFrom = AStart;
    e.KikanTo = AEnd;
    e.LastNo = ALastNo;
    e.TaxUH = AZeikomi ? 0 : 1;
    const TDateTime startMonth = LinkKikanDate(false, AStart, ALastNo, e.SIME, e.JIGYONENDOFROM);
    const TDateTime endMonth = LinkKikanDate(true, AEnd, ALastNo, e.SIME, e.JIGYONENDOFROM);
    l << QString() << QStringLiteral("【計算条件】");
    QString period = QStringLiteral(" 計算対象期間  : ") + HizukeToKanjiStr(QStringLiteral("yyyy年m月"), 1, startMonth);
    // Start and end in the same cell print as a single month.
    if (AStart != AEnd)
        period += QStringLiteral(" ～ ") + HizukeToKanjiStr(QStringLiteral("yy年m月"), 1, endMonth);
    l << period;
    l << (AZeikomi ? QStringLiteral(" 消費税計算区分: 税込み") : QStringLiteral(" 消費税計算区分: 税抜き"));
    // TaxUH goes in as 0 or 1 and is replaced by the aggregation's own value. The summary line
    // above therefore tests AZeikomi and not TaxUH.
    e.TaxUH = GetSyuukeiZeikbn(e.TaxUH, 0, 0);
    if (!m_hasCaller) {
        e.ExpFilePath = AOutputText;
        l << QString() << QStringLiteral("【中間ファイル】");
        l << QLatin1Char(' ') + OutputTarget(e.ExpFilePath);
    }
    l << QString() << QStringLiteral("【制約事項】");
    l << QStringLiteral(" １）「課税標準額に対する消費税額の計算の特例の適用」には対応しておりません。");
    // Simplified taxation gets note 1 only. Otherwise SY13 has its own note 2, the other prefixes
    // list the import codes there, and SY26 adds note 3.
    if (e.TaxKAZEI == 0) {
        if (e.GYOUMUPREFIX == QLatin1String("SY13")) {
            l << QStringLiteral(" ２）付表２の項目⑩、⑪の金額については連動を行いません。");
        } else {
            l << QStringLiteral(" ２）以下の輸入消費税区分は連動を行いません。") << QStringLiteral("       521～523　課税輸入")
              << QStringLiteral("       571～573　課税輸入返還") << QStringLiteral("       721～723　課税輸入")
              << QStringLiteral("       771～773　課税輸入返還");
            if (e.GYOUMUPREFIX == QLatin1String("SY26"))
                l << QStringLiteral(" ３）付表２の項目⑬の金額については連動を行いません。");
        }
    }
    return l;
}

// ------------------------------------------------------------------ finish

void TLinkWizard::writeLinkFile(TSyohizeiDataExport &AExport, const QString &APath)
{
    // This hook replaces the whole run, including the separate data module.
    if (WriteFile) {
        WriteFile(AExport, APath);
        return;
    }
    // Built here and not inside the work, because the constructor must fill the shared lists
    // before a worker starts. The work captures run, AExport and APath by reference, so
    // RunProgress has to return only after it has ended.
    TLinkExportRun run(m_dm);
    const auto work = [&run, &AExport, &APath](IWorkProgress &AProgress) { run.WriteLinkFile(AProgress, AExport, APath); };
    if (RunProgress) {
        RunProgress(QStringLiteral("連動データの作成中"), QStringLiteral("連動データの作成中です…"), work);
        return;
    }
    // Without a progress window the export runs on the calling thread, still with its own data
    // module.
    TNoWorkProgress shownNowhere;
    work(shownNowhere);
}

// Answers 1 when the file was written, 3 for the error codes 16 (cancelled) and 6, and 4 for other
// export errors, whose text has been shown by then. Exceptions of other types pass through to
// Finish.
int TLinkWizard::MakeLinkFile()
{
    auto *exporter = dynamic_cast<TSyohizeiDataExport *>(&m_export);
    if (!exporter)
        throw std::logic_error("the run's export object is not the consumption-tax export");
    // A caller's path is used exactly as given; only the wizard's own entry may be a bare name.
    const QString path = m_hasCaller ? m_export.ExpFilePath : OutputTarget(m_export.ExpFilePath);
    try {
        EnsureLinkExportAllowed(m_export, SystemDef.DataVersion);
        // What stands at the name now, so that an end of the program before
        // the export's end can tell whether the new file is in place.
        m_exportTarget = localPath(path);
        m_exportTargetBefore = identityOf(m_exportTarget);
        writeLinkFile(*exporter, path);
        return 1;
    } catch (const EDataExportError &e) {
        HideAnimeDialog();
        const QString text = e.Message() + QLatin1Char('\r') + e.Context() + QLatin1Char('\r');
        if (e.ErrorCode() == 16 || e.ErrorCode() == 6) {
            ShowMessageBox(text, MsgType::Information);
            return 3;
        }
        ShowMessageBox(text, MsgType::Error);
        return 4;
    }
}

// Tells whether the wizard may close. Only result 3 answers false, which keeps the user in the
// wizard after a cancelled export.
bool TLinkWizard::Finish()
{
    // Undecided while the export runs: its file tells (EndStateAtExit).
    m_end.store(EndState());
    // The starting value 4 remains if MakeLinkFile throws, so an unexpected exception is recorded
    // as a failure.
    int result = 4;
    std::exception_ptr other;
    try {
        result = MakeLinkFile();
    } catch (...) {
        // Held back instead of shown here, so that m_end is set before the first box of this
        // method opens.
        other = std::current_exception();
    }
    bool close = true;
    // The outcome is decided before any box shows: the program may end from
    // under the box's loop.
    const int end = result == 1 ? 0 : result == 3 ? 1 : 2;
    // Result 1 is stored as 0, 3 as 1 and 4 as 2. The added bit marks the value as final, so
    // EndStateAtExit need not look at the file.
    m_end.store(end | EndDecidedBit);
    if (result == 1) {
        if (!m_hasCaller)
            ShowMessageBox(WizardTexts::Created, MsgType::Information);
    } else if (result == 3) {
        close = false;
    } else if (!other) {
        // MakeLinkFile has already shown the error's own text, so this box only states that the
        // creation failed.
        ShowMessageBox(WizardTexts::CreateFailed, MsgType::Error);
    } else {
        // One box: what failed, and the error's own text below it.
        const QString heading = QStringLiteral("中間ファイルの作成に失敗しました。");
        try {
            std::rethrow_exception(other);
        } catch (const std::exception &e) {
            ShowMessageBox(FailureMessage(heading, e), MsgType::Error);
        } catch (...) {
            ShowMessageBox(heading + QStringLiteral("\r不明なエラーが発生しました。"), MsgType::Error);
        }
    }
    return close;
}

// --------------------------------------------------------------- shut-down

void TLinkWizard::GiveBackDataAtExit()
{
    // Only the status goes back. From under the loop the libraries' globals
    // (the calendars among them) may be gone already, so the data set's own
    // information read now would come out blank: the information file and
    // the list row keep what they hold.
    if (m_datConnected && AppType == vqatSA && !SystemDef.IBPATHDAT.trimmed().isEmpty()) {
        TDataInfomation info(&m_dm);
        info.setAppType(AppType);
        info.ReleaseIniFileDataStatus(SystemDef.IBPATHDAT);
    }
    // Cleared without disconnecting, so a later CloseConnections skips its whole data-set part.
    m_datConnected = false;
}

TLinkWizard::TFileIdentity TLinkWizard::identityOf(const QString &ALocalPath)
{
    // An empty path and a failed stat both give the default identity. Device and inode are kept
    // together because an inode number is unique only within its file system.
    struct stat st {};
    if (ALocalPath.isEmpty() || ::stat(QFile::encodeName(ALocalPath).constData(), &st) != 0)
        return {};
    return {true, quint64(st.st_dev), quint64(st.st_ino)};
}

// A decided outcome wins. While the export is still undecided the target file answers: if its
// inode was 100 before and is 200 now, the new file is in place and the result is 0; if it is
// still 100, or there is no file, the result is 1.
int TLinkWizard::EndStateAtExit() const
{
    const int end = m_end.load();
    if (end & EndDecidedBit)
        return end & EndStateMask;
    // The save puts a new file in place with one rename (a new inode).
    if (!m_exportTarget.isEmpty()) {
        const TFileIdentity now = identityOf(m_exportTarget);
        if (now.exists && now != m_exportTargetBefore)
            return 0;
    }
    return 1;
}

void TLinkWizard::CloseConnections()
{
    if (m_datConnected && !SystemDef.IBPATHDAT.trimmed().isEmpty()) {
        trace(QStringLiteral("cloud send"));
        const int cloud = CloudShareStep(1);
        // The cloud step may run without an open connection. The data set is then connected again
        // just so that the regular disconnect below can do its closing work.
        if (!m_dm.IBDatabaseDAT.isConnected())
            m_dm.fnAccDatConnected(SystemDef.SERVERNAME, SystemDef.IBPATHDAT, false);
        if (m_dm.IBDatabaseDAT.isConnected()) {
            trace(QStringLiteral("disconnect"));
            m_dm.fnAccDatDisConnected(QString(), true, true, false);
        }
        m_datConnected = false;
        // The same rule as in ReleaseCurrentData: after a failed cloud send the shared folder is
        // left alone.
        if (cloud == 1) {
            trace(QStringLiteral("put-back"));
            KyoyuDataSousin(SystemDef.KyoyuDataAutoCopy);
        }
    }
    if (m_defConnected) {
        try {
            // Removing the log-on row needs the system database, so a lost connection is opened
            // again first. An error here is shown but does not stop the disconnect below.
            if (!m_dm.IBDatabaseDEF.isConnected())
                m_dm.fnAccDefConnected(SystemDef.SERVERNAME, true);
            trace(QStringLiteral("log-on row"));
            DeleteLogonInfo(m_dm);
        } catch (const std::exception &e) {
            ShowMessageBox(QString::fromUtf8(e.what()), MsgType::Error);
        }
        try {
            // A transaction still open is rolled back, so nothing unfinished is committed on the
            // way out.
            if (m_dm.IBTransactionDEF.inTransaction())
                m_dm.IBTransactionDEF.rollback();
            m_dm.IBDatabaseDEF.disconnect();
        } catch (const std::exception &) {
            // Going away either way.
        }
        trace(QStringLiteral("system database"));
    }
    // With both flags cleared, a second call skips both parts.
    m_defConnected = false;
}
