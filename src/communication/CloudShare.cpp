// The cloud-share operations other screens call: receive a data set before
// use, send it back after use, and set its area's state.
#include "communication/DataTusinCore.h"

#include "database/AccessGates.h"
#include "database/CompanyInfo.h"
#include "database/DataModule.h"
#include "foundation/GlobalRecords.h"
#include "foundation/MessageSink.h"
#include "foundation/ShellFileOps.h"
#include "foundation/TextUtils.h"

#include "foundation/FolderUtils.h"
#include "platform/os/PathMap.h"

#include <QDir>
#include <QSysInfo>

namespace {

void info(const QString &AText)
{
    ShowMessageBox(AText, MsgType::Information, MsgButtons::Ok);
}

QString exceptionText(const QString &AHead, const std::exception &AError)
{
    return FailureMessage(AHead.trimmed(), AError);
}

// Whole seconds only: two times that differ by a fraction of a second give the same text, which
// the ownership test in Cloud_Jyusin relies on.
QString secondsText(const QDateTime &ATime)
{
    return ATime.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

} // namespace

// Ends the definition database's transaction after connecting or disconnecting. A failed commit is
// swallowed, so it cannot change the result of the step before it.
void TDataTusinCore::endDefTransaction()
{
    try {
        if (FDM.IBTransactionDEF.inTransaction())
            FDM.IBTransactionDEF.commit();
    } catch (const std::exception &) {
        // Nothing of this process waits in it.
    }
}

// Sets who is working here: operator code plus name, and the computer name, with the host name as
// a fallback. Each cloud operation calls it first, because the requests carry these texts and
// Cloud_Jyusin compares them with the area's user.
bool TDataTusinCore::fnOpPcNameGet()
{
    // Four characters: a longer code keeps its last four digits.
    fOpCode = RightJustify(QString::number(SystemDef.OPCODE), 4);
    SetIdentity((fOpCode + SystemDef.OPNAME).trimmed(),
                ComputerName.isEmpty() ? QSysInfo::machineHostName().trimmed() : ComputerName);
    return true;
}

// Opens the data set and loads its AccInf record. In cloud mode the folder is HIBPATHDAT, which
// the caller must have set. Reading the record counts as part of connecting: if it fails, the
// answer is false.
bool TDataTusinCore::fnDatConnect()
{
    // An open connection is taken as it is, without reading AccInf again; the send and receive
    // therefore disconnect first, so that the record belongs to their folder.
    if (FDM.IBDatabaseDAT.isConnected())
        return true;
    const QString folder = IsCloud() ? HIBPATHDAT : SystemDef.IBPATHDAT;
    bool ok = false;
    try {
        FDatConnected = FDM.fnAccDatConnected(QString(), folder, true);
        ok = FDatConnected && fnGetAccInfo(FDM);
    } catch (const std::exception &) {
        ok = false;
    }
    if (!ok) {
        ShowMessageBox(QStringLiteral("　\r\nデータの接続に失敗したため、データ選択画面を開きます。\r\n "), MsgType::Warning,
                       MsgButtons::Ok);
    } else if (!fnGetExistsOpeDefSisetu(FDM)) {
        // This refusal shows no message here; it only sets the flag and answers false.
        DisConectyoyaku = true;
        ok = false;
    }
    endDefTransaction();
    return ok;
}

// Answers true also when nothing was open; false only when closing threw.
bool TDataTusinCore::fnDatDisConnect()
{
    try {
        if (FDM.IBDatabaseDAT.isConnected())
            FDM.fnAccDatDisConnected(IsCloud() ? HIBPATHDAT : SystemDef.IBPATHDAT, true, false);
        endDefTransaction();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

// Sets the state of the data set's area to AShare; 0 for success, 1 for any refusal. The data set
// is not opened here: the area number comes from the AccInf already loaded, so that must be the
// record of APath.
int TDataTusinCore::cloudState(const QString &APath, int AShare)
{
    FProcType = 23;
    fnOpPcNameGet();
    if (APath.isEmpty())
        return 1;
    HIBPATHDAT = APath;
    if (AccInf.CLOUD_LINE == 0) {
        ShowMessageBox(QStringLiteral("クラウドシェア領域が設定されていません。"), MsgType::Warning, MsgButtons::Ok);
        return 1;
    }
    try {
        // fnCloudJyoutai reports server refusals itself but lets connection errors through; these
        // are caught below.
        return fnCloudJyoutai(AccInf.CLOUD_LINE, AShare) ? 0 : 1;
    } catch (const std::exception &) {
        ShowMessageBox(QStringLiteral("　\r\nサーバーに接続出来ません。\r\n "), MsgType::Error, MsgButtons::Ok);
        return 1;
    }
}

int TDataTusinCore::Cloud_Kousin(const QString &APath)
{
    return cloudState(APath, 1);
}

int TDataTusinCore::Cloud_Kousin2(const QString &APath)
{
    return cloudState(APath, 2);
}

// Sends the data set to its area; 0 when sent, 1 otherwise. The order is fixed: close, reopen to
// load AccInf, check the version and the area number, ask the server for its areas, then send.
int TDataTusinCore::Cloud_Sousin(const QString &APath, const QString &ACaption, int ANinsyou)
{
    FProcType = 20;
    fnOpPcNameGet();
    if (APath.isEmpty()) {
        fnDatDisConnect();
        return 1;
    }
    HIBPATHDAT = APath;
    HCAPTION = ACaption;
    bRendou = ANinsyou != 0;
    int result = 1;
    // A lambda, so that each early return still passes the disconnect below it.
    auto run = [&]() -> int {
        if (!fnDatDisConnect()) {
            ShowMessageBox(QStringLiteral("DBの切断に失敗したので、クラウドシェアの送信ができません。"), MsgType::Error,
                           MsgButtons::Ok);
            return 1;
        }
        if (!fnDatConnect()) {
            ShowMessageBox(QStringLiteral("送信するデータの接続に失敗したので、クラウドシェアの送信ができません。"),
                           MsgType::Error, MsgButtons::Ok);
            return 1;
        }
        HENTTEXT = AccInf.ENTTEXT;
        if (!fnDataVerCloudLine(true)) {
            ShowMessageBox(QStringLiteral("データバージョンが取得できません。"), MsgType::Warning, MsgButtons::Ok);
            return 1;
        }
        if (AccInf.CLOUD_LINE == 0) {
            ShowMessageBox(QStringLiteral("クラウドシェア領域が選択されていません。"), MsgType::Warning, MsgButtons::Ok);
            return 1;
        }
        if (!fnServerInfo())
            return 1;
        // The data set stays connected for the backup: the package's trailer
        // counts its journal lines, which the receive compares.
        try {
            // fnDataSousin answers true for failure, so the value is turned into 1 here and false
            // into 0.
            return fnDataSousin() ? 1 : 0;
        } catch (const std::exception &e) {
            ShowMessageBox(exceptionText(QStringLiteral("クラウドシェアデータ送信処理中にエラーになりました。"), e),
                           MsgType::Error, MsgButtons::Ok);
            return 1;
        }
    };
    result = run();
    fnDatDisConnect();
    return result;
}

// Brings the local data set up to date before use. 0 means ready and 1 not received. 5 marks an
// area in state "2": with ACopy 2 it refuses our own unsent data, with values other than 0 and 2
// it tells that the receive succeeded although the area was in use.
int TDataTusinCore::Cloud_Jyusin(const QString &APath, int ANinsyou, int ACopy)
{
    FProcType = 21;
    fnOpPcNameGet();
    if (APath.isEmpty()) {
        fnDatDisConnect();
        return 1;
    }
    checkLine(true);
    HIBPATHDAT = APath;
    bRendou = ANinsyou != 0;
    // The result after success. With ACopy 0 or 2 it is 0; with ACopy 1, an area in state "2"
    // gives 5 and any other state 0.
    auto afterUse = [&](int AArea) { return ACopy == 0 || ACopy == 2 ? 0 : (Data_Share[AArea] == QLatin1String("2") ? 5 : 0); };
    auto run = [&]() -> int {
        if (!fnDatDisConnect()) {
            ShowMessageBox(QStringLiteral("DBの切断に失敗したので、クラウドシェアの受信ができません。"), MsgType::Error,
                           MsgButtons::Ok);
            return 1;
        }
        if (!fnDatConnect()) {
            ShowMessageBox(QStringLiteral("受信先データの接続に失敗したので、クラウドシェアの受信ができません。"),
                           MsgType::Error, MsgButtons::Ok);
            return 1;
        }
        HENTTEXT = AccInf.ENTTEXT;
        if (!fnServerInfo())
            return 1;
        // The area arrays hold ten entries, so only 1 to 10 may become the index 0 to 9 below.
        if (AccInf.CLOUD_LINE < 1 || AccInf.CLOUD_LINE > 10) {
            info(QStringLiteral("クラウド領域を選択していません。"));
            return 1;
        }
        const int i = AccInf.CLOUD_LINE - 1;
        if (Data_Name[i].left(4).isEmpty()) {
            info(QStringLiteral("設定された領域にはデータがありません。 "));
            return 1;
        }
        checkLine(false);
        bool own = false;
        const QString &wp = Wp_Day[i];
        // A year "0000" or a text shorter than a date means there is no usable stamp; own then
        // stays false and the data is fetched.
        if (!(wp.left(4) == QLatin1String("0000") || wp.size() < 10)) {
            const QDateTime t = QDateTime::fromString(wp.left(19), QStringLiteral("yyyy/MM/dd HH:mm:ss"));
            tHizuke = TDateTime::fromDateTime(t);
            // Equal stamps mean that the local copy is the one the server last recorded:
            // fnJyusinKanryou writes the same time to both sides. An unreadable stamp never counts
            // as equal.
            own = t.isValid() && secondsText(t) == secondsText(AccInf.CLOUD_TIME.toDateTime());
            // Tested before the names are compared, so equal stamps alone are enough for this
            // refusal.
            if (own && ACopy == 2 && Data_Share[i] == QLatin1String("2")) {
                ShowMessageBox(QStringLiteral("現在使用中のため、先にデータを選択して、クラウドシェア領域へ送信してください。"),
                               MsgType::Warning, MsgButtons::Ok);
                return 5;
            }
            // Outside vqatSA the area's user must match too. Blank names count as a match;
            // ReadServerInfo leaves them blank unless the state is "2".
            if (own && AppType != vqatSA)
                own = (Pc_Name[i] == fPcNameM || Pc_Name[i].trimmed().isEmpty()) &&
                      (Op_Name[i] == fOpNameM || Op_Name[i].trimmed().isEmpty());
        }
        // The local copy is current: the download is skipped and only the stamp is renewed. If
        // that fails, the answer is 1 even though the data is already here.
        if (own) {
            fnDatDisConnect();
            return fnJyusinKanryou() ? afterUse(i) : 1;
        }
        // Reached only when the use is not ours. ACopy 0 and 2 refuse it; other values go on to
        // receive, and afterUse then answers 5.
        if (Data_Share[i] == QLatin1String("2") && (ACopy == 0 || ACopy == 2)) {
            refuseInUse(i);
            return 1;
        }
        // The restore needs the data set closed.
        fnDatDisConnect();
        // As with the send, true from fnDataJyusin means failure.
        return fnDataJyusin() ? 1 : afterUse(i);
    };
    int result = 1;
    try {
        result = run();
    } catch (const std::exception &e) {
        // Whatever happened, the local data set was not confirmed current.
        ShowMessageBox(exceptionText(QStringLiteral("クラウドシェアデータ受信処理中にエラーになりました。"), e),
                       MsgType::Error, MsgButtons::Ok);
        result = 1;
    }
    fnDatDisConnect();
    return result;
}

// Receives a data set as a source for copying. Unlike Cloud_Jyusin it makes no ownership test: an
// area in state "2" is refused even when this workstation uses it, and otherwise the data is
// always fetched. The receive folder stays after success and is dropped at the next call.
int TDataTusinCore::Cloud_Jyusin2(const QString &APath, int ANinsyou)
{
    FProcType = 22;
    fnOpPcNameGet();
    checkLine(true);
    if (APath.isEmpty()) {
        fnDatDisConnect();
        return 1;
    }
    // A new receive for copying: the last one's folder has served.
    dropReceivePlace();
    HIBPATHDAT = APath;
    bRendou = ANinsyou != 0;
    auto run = [&]() -> int {
        fnDatDisConnect();
        fnDatConnect();
        HENTTEXT = AccInf.ENTTEXT;
        if (!fnServerInfo())
            return 1;
        checkLine(false);
        if (AccInf.CLOUD_LINE < 1 || AccInf.CLOUD_LINE > 10) {
            info(QStringLiteral("クラウド領域を選択していません。"));
            return 1;
        }
        const int i = AccInf.CLOUD_LINE - 1;
        // A copy must not be taken while newer work may still be waiting on some workstation.
        if (Data_Share[i] == QLatin1String("2")) {
            refuseInUse(i);
            return 1;
        }
        fnDatDisConnect();
        return fnDataJyusin() ? 1 : 0;
    };
    int result = 1;
    try {
        result = run();
    } catch (const std::exception &e) {
        // The receive folder may hold half a data set: never a result the
        // caller would copy from.
        ShowMessageBox(exceptionText(QStringLiteral("クラウドシェアデータ受信処理中にエラーになりました。"), e),
                       MsgType::Error, MsgButtons::Ok);
        dropReceivePlace();
        result = 1;
    }
    fnDatDisConnect();
    // Runs after success, refusal and exception alike, so the progress display does not stay open.
    if (Hooks.HideProgress)
        Hooks.HideProgress();
    return result;
}

void TDataTusinCore::checkLine(bool ARunning)
{
    if (Hooks.StepLine)
        Hooks.StepLine(0, ARunning ? QStringLiteral("クラウドシェア認証チェック　実行中") : QStringLiteral("クラウドシェア認証チェック　終了"),
                       ARunning ? TTusinStepState::Running : TTusinStepState::Done);
}

// Tells who holds the area. Op_Name is four characters of code followed by the name: "0012ABC"
// shows code 12 and name ABC.
void TDataTusinCore::refuseInUse(int AArea)
{
    const QString op = Op_Name[AArea];
    if (op.isEmpty()) {
        info(QStringLiteral("現在使用中のため選択できません。 "));
        return;
    }
    const QString name = op.mid(4);
    bool isNumber = false;
    // Going through a number drops the leading zeros; a code that is not a number leaves the
    // brackets empty.
    const int code = op.left(4).trimmed().toInt(&isNumber);
    const QString codeText = isNumber ? QString::number(code) : QString();
    info(QStringLiteral("現在使用中のため選択できません。\r\nオペレータコード: [ ") + codeText + QStringLiteral(" ]") +
         QStringLiteral("\r\n") + QStringLiteral("オペレータ名:     [ ") + name + QStringLiteral(" ]") +
         QStringLiteral("\r\n") + QStringLiteral("コンピュータ名:   [ ") + Pc_Name[AArea] + QStringLiteral(" ]"));
}
