// Sending and receiving a data set's package over the member server. Every
// step works on copies in the work folders; only the commit of the package
// database replaces the data set, and it runs last.
#include "communication/DataTusinCore.h"

#include "communication/EscKeyHook.h"
#include "communication/TusinFtp.h"
#include "communication/TusinZip.h"
#include "foundation/DateTexts.h"
#include "foundation/FolderUtils.h"
#include "foundation/GlobalRecords.h"
#include "foundation/MessageSink.h"
#include "foundation/ProductConstants.h"
#include "foundation/ShellFileOps.h"
#include "foundation/TextUtils.h"
#include "foundation/WorkPlace.h"
#include "platform/os/PathMap.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

namespace {

// Drops the answer, for messages that leave the user nothing to choose.
void box(const QString &AText, MsgType AType, MsgButtons AButtons)
{
    ShowMessageBox(AText, AType, AButtons);
}

QString local(const QString &AWinPath)
{
    return PathMap::toLocal(AWinPath);
}

// True when the name is free afterwards, whether or not a file was there; false only when an
// existing file could not be deleted.
bool removeIfThere(const QString &AWinPath)
{
    const QString f = local(AWinPath);
    return !QFile::exists(f) || QFile::remove(f);
}

// The step lines, failure messages and cancel state of one send or receive.
class TSteps {
public:
    // Keeps a reference to the hooks, which must outlive the object. Each hook may be unset; its
    // call is then skipped.
    explicit TSteps(const TDataTusinHooks &AHooks) : FHooks(AHooks) {}
    void step(int ALine, const QString &AText, TTusinStepState AState) const
    {
        if (FHooks.StepLine)
            FHooks.StepLine(ALine, AText, AState);
    }
    void hide() const
    {
        if (FHooks.HideProgress)
            FHooks.HideProgress();
    }
    // The progress window goes before the message shows.
    void fail(const QString &AText, MsgType AType, MsgButtons AButtons) const
    {
        hide();
        box(AText, AType, AButtons);
    }
    // A refused progress cancels the stage for good.
    bool progress(qint64 ADone, qint64 ATotal)
    {
        // Stays false after the first refusal, even if a later call is accepted. Without the hook
        // nothing can be cancelled here.
        if (FHooks.Progress && !FHooks.Progress(ADone, ATotal))
            FCancelled = true;
        return !FCancelled;
    }
    TTusinFtpProgress ftpProgress()
    {
        // The callback holds this object's address, so the transfer using it must end before the
        // TSteps does. Its answer goes back to the FTP code, which is how a refusal reaches the
        // transfer.
        return [this](qint64 ADone, qint64 ATotal) { return progress(ADone, ATotal); };
    }
    TTusinZipProgress zipProgress()
    {
        // A share of 0.25 is reported as 250 of 1000. This callback hands no answer back, so a
        // refusal is only remembered; whoever packs or unpacks must ask cancelled() afterwards.
        return [this](double AShare) { progress(qint64(AShare * 1000), 1000); };
    }
    bool cancelled() const { return FCancelled; }

private:
    const TDataTusinHooks &FHooks;
    bool FCancelled = false;
};

// The encryption step of a send: the package (already encrypted) goes under
// the upload's name. Answers the failure's message, empty when done.
QString stageUpload(const QString &APackage, const QString &AUpload)
{
    if (!QFile::exists(local(APackage)))
        return QStringLiteral("　\r\n圧縮ファイルが見つかりません。\r\n ");
    // An old file must go first because QFile::copy does not overwrite an existing target.
    if (!removeIfThere(AUpload))
        return QStringLiteral("旧ワークファイルが削除出来ません。");
    if (!QFile::copy(local(APackage), local(AUpload)))
        return QStringLiteral("　\r\n暗号失敗\r\n ");
    return QString();
}

const QString MsgUploadBroken = QStringLiteral("　\r\nデータの送信に失敗しました。\r\n ");
const QString MsgDownloadBroken = QStringLiteral("　\r\nデータの受信に失敗しました。\r\n ");
const QString MsgSizeDiffers =
    QStringLiteral("送信処理に失敗しました。ウイルス対策ソフトを実行中の場合は、終了してから再度送信を行ってください。");

// Puts AUpload under ARemote in AFolder: the previous file waits under its
// "bak" name until the new one is confirmed whole by its size, and comes back
// when it is not. True when stored; failures show their message, a cancel
// only hides the progress window.
bool uploadFile(TDataTusinCore &ACore, TSteps &ASteps, const QString &AUser, const QString &AFolder,
                const QString &AUpload, const QString &ARemote)
{
    auto fail = [&ASteps](const QString &AText, MsgButtons AButtons) { ASteps.fail(AText, MsgType::Error, AButtons); };
    const QString remoteBak = ARemote + QStringLiteral("bak");
    const qint64 localSize = QFileInfo(AUpload).size();
    TTusinFtp ftp(ACore.Settings, ACore.Ftp_Add, AUser, ACore.Ftp_Pass);
    if (!ftp.Connect()) {
        ftp.Quit();
        fail(QStringLiteral("　\r\nサーバーの接続に失敗しました。\r\n "), MsgButtons::Ok);
        return false;
    }
    // An empty folder counts as missing: fnDataSousin2 passes one when its FProcType has no area,
    // and the file must not land in whatever directory the login gives.
    if (AFolder.isEmpty() || !ftp.ChangeDir(AFolder)) {
        ftp.Quit();
        fail(QStringLiteral("　\r\n転送先のディレクトリが存在しません。\r\n "), MsgButtons::Ok);
        return false;
    }
    // Only a file with content is put aside. The flag decides below whether there is anything to
    // bring back or to delete.
    const bool hadFile = ftp.Size(ARemote) > 0;
    if (hadFile && !ftp.Rename(ARemote, remoteBak)) {
        ftp.Quit();
        fail(MsgUploadBroken, MsgButtons::Ok);
        return false;
    }
    if (!ftp.Store(AUpload, ARemote, ASteps.ftpProgress())) {
        // Kept from the first connection, since it decides below between a silent end and a
        // message.
        const bool cancelled = ftp.Cancelled();
        // The control connection of a broken transfer may be gone.
        TTusinFtp repair(ACore.Settings, ACore.Ftp_Add, AUser, ACore.Ftp_Pass);
        // The partial file goes first, so that its name is free for the rename that brings the
        // previous file back. The new connection has not entered the area's folder yet and must
        // change to it again.
        if (repair.Connect() && repair.ChangeDir(AFolder)) {
            if (repair.Size(ARemote) >= 0)
                repair.Delete(ARemote);
            if (hadFile)
                repair.Rename(remoteBak, ARemote);
        }
        repair.Quit();
        ftp.Quit();
        if (cancelled) {
            ASteps.hide();
            return false;
        }
        fail(MsgUploadBroken, MsgButtons::Ok);
        return false;
    }
    ACore.Pause();
    // A Store that reports success is not enough: with 5000 bytes here and 4096 on the server, the
    // new file is deleted and the "bak" file takes its name back. A negative size means there is
    // no file to delete.
    if (ftp.Size(ARemote) != localSize) {
        if (ftp.Size(ARemote) >= 0)
            ftp.Delete(ARemote);
        if (hadFile)
            ftp.Rename(remoteBak, ARemote);
        ftp.Quit();
        fail(MsgSizeDiffers, MsgButtons::Yes);
        return false;
    }
    if (hadFile && ftp.Size(remoteBak) > 0)
        ftp.Delete(remoteBak);
    ftp.Quit();
    return true;
}

// "yyyymmddhhnnss" of a send time in any of its forms.
QString timeDigits(const QString &ATime)
{
    // Separators are dropped, missing places are filled with 0 on the right and anything past 14
    // digits is cut. A time without seconds has 12 digits and so gets 00 for them.
    QString d = ATime;
    d.remove(QRegularExpression(QStringLiteral("[^0-9]")));
    return d.leftJustified(14, QLatin1Char('0'), true);
}

// "yyyymmdd0000" of a period date.
QString periodDigits(const TDateTime &ADate)
{
    return ADate.toDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("0000");
}

// The four step lines of a send, the last one ALine4.
void beginSend(TDataTusinCore &ACore, const TSteps &ASteps, const QString &ALine4)
{
    ASteps.step(1, QStringLiteral("送信用データ保存　実行中"), TTusinStepState::Running);
    ASteps.step(2, QStringLiteral("送信用データ圧縮"), TTusinStepState::Waiting);
    ASteps.step(3, QStringLiteral("送信用データ暗号化"), TTusinStepState::Waiting);
    ASteps.step(4, ALine4, TTusinStepState::Waiting);
    ACore.Pause();
    // Pairs with endSend, which turns both flags on again; the senders reach it through runStages,
    // also when a stage raises.
    ACore.F12Enabled = ACore.F5Enabled = false;
}

// The job's place of its own in the temporary folder's send or receive
// folder (made when missing; what ended jobs left there goes first): every
// program of every user shares that folder. ANoFolder: the message when no
// place can be made.
bool makeJobPlace(const TSteps &ASteps, TWorkPlace &APlace, const QString &AFolder, const QString &ANoFolder)
{
    // Clearing comes before Make, so the new place is not among those looked at. Make answers 0 on
    // success; a missing folder and a failed Make end in the same message.
    if (DirectoryExistsEx(AFolder)) {
        RemoveLeftWorkPlaces(AFolder);
        if (APlace.Make() == 0)
            return true;
    }
    ASteps.fail(ANoFolder, MsgType::Error, MsgButtons::Yes);
    return false;
}

// Backs the data set up into ABackup, packs it into APackage and puts the
// package under the upload's name, up to the start of step line 4 (ALine4).
// AThrown: the message when packing raises; AUnpacked: the message when no
// package was made (empty: the packing showed its own).
bool packForSend(TDataTusinCore &ACore, TSteps &ASteps, const QString &ABackup, const QString &APackage,
                 const QString &AUpload, const QString &ALine4, const QString &AThrown, const QString &AUnpacked)
{
    // No message is added here when the backup fails; runStages hides the progress window
    // afterwards.
    if (!ACore.fnSousinBackup(true, ABackup))
        return false;
    ASteps.step(1, QStringLiteral("送信用データ保存　終了"), TTusinStepState::Done);
    ASteps.step(2, QStringLiteral("送信用データ圧縮　実行中"), TTusinStepState::Running);
    ACore.Pause();
    {
        const TEscKeyHook escGuard;
        // An old package left under this name could be taken for the new one by stageUpload, which
        // only checks that the file exists.
        if (!removeIfThere(APackage)) {
            ASteps.fail(QStringLiteral("旧圧縮ファイルが削除出来ません。"), MsgType::Error, MsgButtons::Yes);
            return false;
        }
        if (!QFile::exists(local(ABackup))) {
            ASteps.fail(QStringLiteral("　\r\nバックアップファイルが見つかりません。\r\n "), MsgType::Error,
                        MsgButtons::Yes);
            return false;
        }
        bool packed = false;
        try {
            packed = TusinZipCreate(local(ABackup), local(APackage), ACore.PackagePassword(AccInf.PASWORD),
                                    ASteps.zipProgress());
        } catch (const std::exception &) {
            ASteps.fail(AThrown, MsgType::Error, MsgButtons::Yes);
            return false;
        }
        // A cancel has no message.
        if (ASteps.cancelled() || (!packed && AUnpacked.isEmpty())) {
            ASteps.hide();
            return false;
        }
        if (!packed) {
            ASteps.fail(AUnpacked, MsgType::Error, MsgButtons::Yes);
            return false;
        }
        ACore.Pause();
    }
    ASteps.step(2, QStringLiteral("送信用データ圧縮　終了"), TTusinStepState::Done);
    ASteps.step(3, QStringLiteral("送信用データ暗号化　実行中"), TTusinStepState::Running);
    if (const QString error = stageUpload(APackage, AUpload); !error.isEmpty()) {
        ASteps.fail(error, MsgType::Error, MsgButtons::Yes);
        return false;
    }
    ASteps.step(3, QStringLiteral("送信用データ暗号化　終了"), TTusinStepState::Done);
    ASteps.step(4, ALine4 + QStringLiteral("　実行中"), TTusinStepState::Running);
    ACore.Pause();
    if (!QFile::exists(local(AUpload))) {
        ASteps.fail(QStringLiteral("　\r\n暗号化ファイルが見つかりません。\r\n "), MsgType::Error, MsgButtons::Yes);
        return false;
    }
    return true;
}

// The end of a send in every outcome; its work files go with its place.
void endSend(TDataTusinCore &ACore)
{
    ACore.F12Enabled = ACore.F5Enabled = true;
}

// Runs the stages of a send or receive, then AClean in every outcome (told
// whether they succeeded; not when they raised), then hides the progress
// window.
bool runStages(const TSteps &ASteps, const std::function<bool()> &ARun, const std::function<void(bool ADone)> &AClean)
{
    // Stays false unless ARun answers true, so the normal path covers stages that stopped
    // themselves and the handler covers those that raised.
    bool done = false;
    try {
        done = ARun();
    } catch (...) {
        AClean(false);
        throw;
    }
    AClean(done);
    ASteps.hide();
    return done;
}

} // namespace

// Waits in an event loop of its own rather than sleeping, so the window can repaint and events go
// on being handled between two steps. It returns at once without an application object, which the
// timer and the loop need.
void TDataTusinCore::Pause()
{
    if (Settings.StepPauseMs <= 0 || !QCoreApplication::instance())
        return;
    QEventLoop loop;
    QTimer::singleShot(Settings.StepPauseMs, &loop, &QEventLoop::quit);
    loop.exec();
}

// The answer is reversed: true means that nothing was received, because a check stopped it, the
// user declined or a stage failed; false means success. fnDataSousin follows the same rule,
// fnDataSousin2 does not.
bool TDataTusinCore::fnDataJyusin()
{
    const bool cloud = IsCloud();
    // Areas count from 1 and the arrays from 0: focused row 2 is area 3 and element 2. areaValid
    // keeps a row or cloud line outside 1 to 10 from being used as an index.
    const int area = cloud ? AccInf.CLOUD_LINE : FocusedRow + 1;
    const bool areaValid = area >= 1 && area <= 10;
    const QString areaPw = areaValid ? Pas_Word[area - 1] : QString();
    const QString areaName = areaValid ? Data_Name[area - 1] : QString();

    // 1. Checks; nothing to clean up when they stop the receive.
    if (!cloud) {
        // Column 2 holds the data name, so a blank one means an empty area. The range test must
        // stand first to protect the index.
        if (!areaValid || GridCells[area - 1][2].trimmed().isEmpty()) {
            box(QStringLiteral("  \r\n選択したフォルダには、データは存在しません。\r\n "), MsgType::Information,
                MsgButtons::Yes);
            return true;
        }
        // A sender packs with its data set's password and passes it on in the completion. The
        // stages below unpack with the current data set's password, so the two must agree.
        if (areaPw != AccInf.PASWORD) {
            box(QStringLiteral("　\r\n選択したデータと現在利用中のデータではパスワードが一致しません。\r\n "),
                MsgType::Warning, MsgButtons::Yes);
            return true;
        }
        if (ShowMessageBox(QStringLiteral("　\r\n受信処理を開始します。現在利用中のデータが中継サーバーのデータで上書きされます。実行しますか？\r\n "),
                           MsgType::Confirmation, MsgButtons::YesNo) != mrYes)
            return true;
        F12Enabled = F5Enabled = false;
    } else {
        if (!areaValid || areaPw != AccInf.PASWORD) {
            box(QStringLiteral("　\r\nクラウドデータと現在利用中のデータではパスワードが一致しません。\r\n "),
                MsgType::Warning, MsgButtons::Yes);
            return true;
        }
        // A changed data name stops the receive outright, unlike the differing list name below,
        // which the user may accept.
        if (HENTTEXT != AccInf.ENTTEXT) {
            box(QStringLiteral("受信先データ名が変更されたので受信出来ません。"), MsgType::Error, MsgButtons::Yes);
            return true;
        }
        // An area without a name also needs consent here, while the send takes it without asking.
        // An unset hook counts as a refusal.
        if (areaName.isEmpty() || areaName != AccInf.ENTTEXT) {
            const QStringList lines{QStringLiteral("データリスト名に違いがありました。"), QString(),
                                    QStringLiteral("【受信先データのデータ名】：") + AccInf.ENTTEXT,
                                    QStringLiteral("【クラウドシェアデータ名】：") + areaName, QString()};
            if (!Hooks.Agree || !Hooks.Agree(QStringLiteral("受信データチェックの結果"),
                                             QStringLiteral("以下の項目に違いが検出されました。"), lines,
                                             QStringLiteral("データ受信処理の続行に同意します。")))
                return true;
        }
    }

    const QString digits = AreaDigits(area);
    const QString prefix = cloud ? QStringLiteral("cpacc") : QStringLiteral("tvacc");
    const QString comR = TempWorkFolder(QStringLiteral("ComR"));
    // The receive downloads and unpacks in a place of its own there; it goes
    // with its files when the receive ends. The restore's copy of the backup
    // lies in the receive's place in the work folder, which fnJyusinRestore
    // and dropReceivePlace look after.
    TWorkPlace place(comR);
    QString download, package, restoreFile;
    const QString remote = prefix + QStringLiteral(".wen3");
    const QString line1 = cloud ? QStringLiteral("クラウドからデータ受信") : QStringLiteral("中継サーバーからデータ受信");
    // Decides three things together: the start request to the server, the receive time in the data
    // set and giving the area back after a failure.
    const bool stamp = cloud && SeihinKbn != 2;

    TSteps steps(Hooks);

    // 2 .. 18; every return below runs the clean-up after it.
    auto run = [&]() -> bool {
        // Read now, while DataFolder() still leads to the present data set; the values are wanted
        // for the received one further down. The fields are cleared first because a failed read
        // leaves them as they were, and an empty gassanKb must mean that there is nothing to carry
        // over.
        const bool mergeKept = AppType == vqatSA && SeihinKbn != 3;
        if (mergeKept) {
            gassanKb.clear();
            gassanSu.clear();
            fnGassanKbnRead();
        }
        steps.step(1, line1 + QStringLiteral("　実行中"), TTusinStepState::Running);
        steps.step(2, QStringLiteral("受信データ暗号解読"), TTusinStepState::Waiting);
        steps.step(3, QStringLiteral("受信データ圧縮解凍"), TTusinStepState::Waiting);
        steps.step(4, QStringLiteral("受信データ復元・照合"), TTusinStepState::Waiting);
        Pause();
        F12Enabled = F5Enabled = false;

        if (!makeJobPlace(steps, place, comR, QStringLiteral("　\r\n受信用フォルダの作成に失敗しました。\r\n ")))
            return false;
        download = place.File(prefix + QStringLiteral(".wen3"));
        package = place.File(prefix + QStringLiteral(".lzh"));
        restoreFile = place.File(BackupFileName());
        if (stamp) {
            try {
                // The last argument tells a receive (false) from a send (true).
                const TTusinAnswer a =
                    Request(CloudStampRequest(Sserial, AccInf.WEB_HOLDER, digits, fOpName, fPcName, false));
                // A connection closed before any answer is a read error.
                if (a.Lines.isEmpty())
                    throw ETusinIoError("no answer");
                // A refusal first: an error answer need not carry a time,
                // and the user must learn why the receive stopped.
                if (a.Lines.size() >= 6) {
                    const QString code = a.result(6);
                    if (code != QLatin1String("000")) {
                        steps.fail(QStringLiteral("　\r\n受信開始処理サーバーエラー(") + code + QStringLiteral(")\r\n "),
                                   MsgType::Error, MsgButtons::Ok);
                        return false;
                    }
                }
                if (a.Lines.size() < 5 || a.line(5).size() < 11)
                    return false;
                // Also sets tHizuke, which is stored in the received database further down.
                const bool timeRead = ReadStampTime(a);
                a.result(6);
                // Without the server time the data set could not be marked own.
                if (!timeRead)
                    throw ETusinIoError("no server time");
            } catch (const ETusinConnectError &) {
                steps.fail(QStringLiteral("　\r\nサーバーに接続出来ません。(受信開始処理)\r\n "), MsgType::Error,
                           MsgButtons::Ok);
                return false;
            } catch (const std::exception &) {
                steps.fail(QStringLiteral("　\r\n受信開始処理エラー\r\n "), MsgType::Error, MsgButtons::Ok);
                return false;
            }
        }
        if (!removeIfThere(download)) {
            steps.fail(QStringLiteral("旧ワークファイルが削除出来ません。"), MsgType::Error, MsgButtons::Yes);
            return false;
        }
        if (!cloud) {
            if (!fnServerInfo())
                return false;
            // The list row the commit refreshes.
            if (FAllSentakuListRec.isEmpty())
                fnReadDataList();
        }

        {
            TTusinFtp ftp(Settings, Ftp_Add, AccInf.WEB_HOLDER, Ftp_Pass);
            if (!ftp.Connect()) {
                ftp.Quit();
                steps.fail(QStringLiteral("　\r\nサーバーの接続に失敗しました。\r\n "), MsgType::Error, MsgButtons::Ok);
                return false;
            }
            // A missing folder, a missing file and an empty file all end as size 0 or less, with
            // one message. The size is handed to Retrieve as the length to expect.
            const qint64 size = ftp.ChangeDir(QStringLiteral("/") + digits) ? ftp.Size(remote) : -1;
            if (size <= 0) {
                ftp.Quit();
                steps.fail(QStringLiteral("　\r\nダウンロードファイルが見つかりません。\r\n "), MsgType::Warning,
                           MsgButtons::Ok);
                return false;
            }
            // A short, broken or cancelled download leaves no local file.
            const bool got = ftp.Retrieve(remote, local(download), size, steps.ftpProgress());
            const bool cancelled = ftp.Cancelled();
            ftp.Quit();
            // A cancel has no message; a broken download does, as a broken upload.
            if (!got && cancelled) {
                steps.hide();
                return false;
            }
            if (!got) {
                steps.fail(MsgDownloadBroken, MsgType::Error, MsgButtons::Ok);
                return false;
            }
        }
        steps.step(1, line1 + QStringLiteral("　終了"), TTusinStepState::Done);
        steps.step(2, QStringLiteral("受信データ暗号解読　実行中"), TTusinStepState::Running);
        Pause();

        if (!QFile::exists(local(download))) {
            steps.fail(QStringLiteral("　\r\n受信ファイルが見つかりません。\r\n "), MsgType::Error, MsgButtons::Yes);
            return false;
        }
        if (!removeIfThere(package)) {
            steps.fail(QStringLiteral("旧圧縮ファイルが削除出来ません。"), MsgType::Error, MsgButtons::Yes);
            return false;
        }
        // The download is already in the form the unpacker reads; this step only gives it the .lzh
        // name. That name was cleared just before because QFile::copy does not overwrite.
        if (!QFile::copy(local(download), local(package))) {
            steps.fail(QStringLiteral("　\r\n暗号解読失敗\r\n "), MsgType::Error, MsgButtons::Yes);
            return false;
        }
        steps.step(2, QStringLiteral("受信データ暗号解読　終了"), TTusinStepState::Done);
        steps.step(3, QStringLiteral("受信データ圧縮解凍　実行中"), TTusinStepState::Running);
        Pause();

        {
            const TEscKeyHook escGuard;
            if (!QFile::exists(local(package))) {
                steps.fail(QStringLiteral("　\r\n解読ファイルが見つかりません。\r\n "), MsgType::Error, MsgButtons::Yes);
                return false;
            }
            // An earlier file of this name must go, so that the existence check after unpacking
            // proves that this package held the backup.
            if (!removeIfThere(restoreFile)) {
                steps.fail(QStringLiteral("旧復元ファイルが削除出来ません。"), MsgType::Error, MsgButtons::Yes);
                return false;
            }
            bool extracted = false;
            try {
                extracted = TusinZipExtract(local(package), local(place.Folder()), PackagePassword(AccInf.PASWORD),
                                            BackupFileName(), steps.zipProgress());
            } catch (const std::exception &) {
                steps.fail(QStringLiteral("　\r\n解凍失敗\r\n "), MsgType::Error, MsgButtons::Yes);
                return false;
            }
            // The unpacking callback cannot stop the work by its answer, so a cancel may show only
            // here; even a finished extraction is then given up.
            if (!extracted || steps.cancelled()) {
                steps.hide();
                return false;
            }
        }
        steps.step(3, QStringLiteral("受信データ圧縮解凍　終了"), TTusinStepState::Done);
        steps.step(4, QStringLiteral("受信データ復元・照合　実行中"), TTusinStepState::Running);
        Pause();

        if (!QFile::exists(local(restoreFile))) {
            steps.fail(SeihinKbn == 3 ? QStringLiteral("解凍ファイルが見つかりません。\r\nプログラムの更新を実行して下さい。\r\n ")
                                      : QStringLiteral("　\r\n解凍ファイルが見つかりません。\r\n "),
                       MsgType::Error, MsgButtons::Yes);
            return false;
        }
        // From here a restored copy exists while the data set itself waits for fnJyusinCommit. A
        // failure in between ends in fnJyusinDiscard through cleanUp.
        if (!fnJyusinRestore(true, restoreFile))
            return false;
        steps.step(4, QStringLiteral("受信データ復元　終了"), TTusinStepState::Done);
        Pause();

        // The merge setting and the receive time go into the received
        // database before it replaces the data set.
        struct Restore {
            QString &field;
            ~Restore() { field.clear(); }
        } restoreFolder{FWorkFolder};
        // While FWorkFolder is set, the methods that open DataFolder() work on the received
        // database; the Restore object empties it however the lambda is left, by return or
        // exception. receivedFolder() is taken unless it is empty; then FProcType 22 uses FJDPath
        // and other types leave the field empty.
        FWorkFolder = receivedFolder().isEmpty() ? (FProcType == 22 ? FJDPath : QString()) : receivedFolder();
        if (mergeKept && !gassanKb.isEmpty()) {
            // The present data set's 1, 2 or 10 replaces the received setting. With 0 the received
            // setting is read and reset only when it is 10: present 0 and received 10 gives 0,
            // while present 0 and received 2 stays 2. Other values change nothing.
            if (gassanKb == QLatin1String("1") || gassanKb == QLatin1String("2") || gassanKb == QLatin1String("10")) {
                fnGassanKbnWrite();
            } else if (gassanKb == QLatin1String("0")) {
                gassanKb.clear();
                gassanSu.clear();
                fnGassanKbnRead();
                if (gassanKb == QLatin1String("10")) {
                    gassanKb = gassanSu = QStringLiteral("0");
                    fnGassanKbnWrite();
                }
            }
        } else if (AppType != vqatSA) {
            // Outside vqatSA the received data set starts with both settings at 0. For vqatSA with
            // nothing read, or with SeihinKbn 3, neither branch runs and the received settings
            // stay.
            gassanKb = gassanSu = QStringLiteral("0");
            fnGassanKbnWrite();
        }
        // Must come before the commit: a received database that could not take its time is then
        // dropped, and the present data set stays in use.
        if (FProcType == 21 && stamp && !fnCloudTimeWrite(tHizuke)) {
            steps.fail(QStringLiteral("ローカルデータの最終更新日付更新エラー"), MsgType::Error, MsgButtons::Ok);
            return false;
        }
        // Emptied here rather than at the end of the scope, so that the commit no longer runs with
        // the redirected folder.
        FWorkFolder.clear();

        if (!cloud) {
            // The completion goes first: a receive whose completion the
            // server refused must not have replaced the data set.
            try {
                const TTusinAnswer a = Request(RelayRecvDoneRequest(Sserial, AccInf.WEB_HOLDER, digits));
                const QString code = a.result(6);
                if (code != QLatin1String("000")) {
                    steps.fail(QStringLiteral("　\r\n完了処理サーバーエラー(") + code + QStringLiteral(")\r\n "), MsgType::Error,
                               MsgButtons::Ok);
                    return false;
                }
            } catch (const ETusinConnectError &) {
                steps.fail(QStringLiteral("　\r\nサーバーに接続出来ません。(完了処理)\r\n "), MsgType::Error, MsgButtons::Ok);
                return false;
            } catch (const std::exception &) {
                steps.fail(QStringLiteral("　\r\n受信完了処理エラー\r\n "), MsgType::Error, MsgButtons::Ok);
                return false;
            }
        }
        // Only a message and the success answer follow, so no later stage can report a failure
        // after the data was replaced.
        if (!fnJyusinCommit())
            return false;
        if (!cloud)
            box(QStringLiteral("　\r\nデータ受信処理が終了しました。\r\n "), MsgType::Information, MsgButtons::Yes);
        return true;
    };

    auto cleanUp = [&](bool ADone) {
        FWorkFolder.clear();
        if (!ADone) {
            fnJyusinDiscard();
            // A copy receive that failed leaves nothing its caller could copy.
            dropReceivePlace();
        }
        F12Enabled = F5Enabled = true;
    };
    // 19. Clean-up in every outcome after the checks.
    const bool failed = !runStages(steps, run, cleanUp);
    // The receive has put nothing newer on the server, so the area is given back after any failure
    // of the stages; the send does so only after its upload. Receives stopped by the checks never
    // come here, as they ended before the start request.
    if (failed && stamp)
        fnCloudJyoutai(area, 1);
    return failed;
}

// Answers like fnDataJyusin: true when nothing was sent or a stage failed, false on success.
bool TDataTusinCore::fnDataSousin()
{
    const bool cloud = IsCloud();
    const int area = cloud ? AccInf.CLOUD_LINE : FocusedRow + 1;
    const bool areaValid = area >= 1 && area <= 10;
    if (!cloud) {
        if (ShowMessageBox(QStringLiteral("　\r\n中継サーバーの No.") + QString::number(area) +
                               QStringLiteral(" フォルダに、現在利用中のデータを送信します。実行しますか？\r\n "),
                           MsgType::Confirmation, MsgButtons::YesNo) != mrYes)
            return true;
        // Thrown before runStages, so there are no flags or work files to put back. After this a
        // relay area is known to be 1 to 10, which the row update at the end relies on.
        if (!areaValid)
            throw std::logic_error("no focused relay area");
    }
    const QString digits = AreaDigits(area);
    const QString prefix = cloud ? QStringLiteral("cpacc") : QStringLiteral("tvacc");
    const QString comS = TempWorkFolder(QStringLiteral("ComS"));
    // The send backs up and packs in a place of its own there.
    TWorkPlace place(comS);
    QString backupFile, package, upload;
    const QString remote = prefix + QStringLiteral(".wen3");
    const QString line4 = cloud ? QStringLiteral("クラウドへデータ送信") : QStringLiteral("中継サーバーへデータ送信");
    // Only a relay send with clsousin 1 and a SeihinKbn other than 2 ends with fnSousinMaeCheck.
    const bool compass = !cloud && clsousin == 1 && SeihinKbn != 2;
    // The area is given back only once the server holds this computer's
    // newer copy; before that another computer would take the older one.
    bool uploaded = false, completed = false;

    TSteps steps(Hooks);
    // Writes a server time "yyyy/mm/dd hh:nn:ss" into CLOUD_TIME.
    auto writeTime = [this](const QString &AText) {
        // The text must match the pattern. An invalid one leaves sWHizuke, tHizuke and the data
        // set unchanged; a valid one sets both fields even if the write then fails.
        const QDateTime t = QDateTime::fromString(AText, QStringLiteral("yyyy/MM/dd HH:mm:ss"));
        if (!t.isValid())
            return false;
        sWHizuke = AText;
        tHizuke = TDateTime::fromDateTime(t);
        return fnCloudTimeWrite(tHizuke);
    };

    auto run = [&]() -> bool {
        beginSend(*this, steps, line4);

        QString startTime;
        // The start time is fetched and stored before the backup, so the copy that is sent already
        // carries the new CLOUD_TIME. It is also kept in startTime to judge a completion whose
        // answer was lost.
        if (cloud) {
            try {
                const TTusinAnswer a =
                    Request(CloudStampRequest(Sserial, AccInf.WEB_HOLDER, digits, fOpName, fPcName, true));
                if (a.Lines.isEmpty())
                    throw ETusinIoError("no answer");
                const QString code = a.result(6);
                if (code != QLatin1String("000")) {
                    steps.fail(QStringLiteral("　\r\n送信開始処理サーバーエラー(") + code + QStringLiteral(")\r\n "),
                               MsgType::Error, MsgButtons::Ok);
                    return false;
                }
                if (!ReadStampTime(a))
                    throw ETusinIoError("no server time");
                startTime = sWHizuke;
            } catch (const ETusinConnectError &) {
                steps.fail(QStringLiteral("　\r\nサーバーに接続出来ません。(送信開始処理)\r\n "), MsgType::Error,
                           MsgButtons::Ok);
                return false;
            } catch (const std::exception &) {
                steps.fail(QStringLiteral("　\r\n送信開始処理エラー\r\n "), MsgType::Error, MsgButtons::Ok);
                return false;
            }
            if (!fnCloudTimeWrite(tHizuke)) {
                steps.fail(QStringLiteral("ローカルデータの最終更新日付更新エラー"), MsgType::Error, MsgButtons::Ok);
                return false;
            }
        }

        if (!makeJobPlace(steps, place, comS, QStringLiteral("送信用フォルダの作成に失敗しました。")))
            return false;
        backupFile = place.File(BackupFileName());
        package = place.File(prefix + QStringLiteral(".lzh"));
        upload = place.File(prefix + QStringLiteral(".wen3"));
        if (cloud) {
            if (HENTTEXT != AccInf.ENTTEXT) {
                steps.fail(QStringLiteral("送信元のデータ名が変更されたので送信出来ません。"), MsgType::Error, MsgButtons::Yes);
                return false;
            }
            const QString areaName = areaValid ? Data_Name[area - 1] : QString();
            // An area without a name is taken without asking; only a different name needs consent.
            // A refusal ends the send before anything is uploaded, so the area is not given back,
            // as the last lines of the message tell.
            if (!areaName.isEmpty() && areaName != AccInf.ENTTEXT) {
                const QStringList lines{QStringLiteral("データリスト名に違いがありました。"), QString(),
                                        QStringLiteral("【送信するデータのデータ名】：") + AccInf.ENTTEXT,
                                        QStringLiteral("【クラウドシェアのデータ名】：") + areaName, QString(), QString(),
                                        QString(), QString(),
                                        QStringLiteral("「キャンセル」を選択した場合は、クラウドシェア使用中の状態で"),
                                        QStringLiteral("データ選択画面に戻るか、または終了します。")};
                if (!Hooks.Agree || !Hooks.Agree(QStringLiteral("送信データチェックの結果"),
                                                 QStringLiteral("以下の項目に違いが検出されました。"), lines,
                                                 QStringLiteral("データ送信処理の続行に同意します。")))
                    return false;
            }
        }

        // The empty last text makes packForSend end silently when no package was made and nothing
        // was raised.
        if (!packForSend(*this, steps, backupFile, package, upload, line4, QStringLiteral("圧縮失敗"), QString()))
            return false;

        // Refreshes the area lists right before the upload, so that the send time kept from them
        // is the latest one before this send.
        if (!fnServerInfo())
            return false;
        // The relay area's send time before this send (tells a completion
        // whose answer was lost).
        const QString upBefore =
            areaValid && !Data_Name[area - 1].trimmed().isEmpty() ? Up_Day[area - 1] : QString();
        if (!uploadFile(*this, steps, AccInf.WEB_HOLDER, QStringLiteral("/") + digits, local(upload), remote))
            return false;
        // From now on a failure gives the cloud area back, until completed is set too.
        uploaded = true;

        TTusinSendDone v;
        v.AreaDigits = digits;
        v.Sg = Base64Param(LeftJustifyTrim(AccInf.ENTTEXT));
        v.Nendo = AccInf.NENDO;
        v.Kis = periodDigits(AccInf.KISHU);
        v.Kie = periodDigits(AccInf.KIMATU);
        v.Pa = AccInf.PASWORD;
        // FProcType 20 takes the version held in the itDataVer fields, other types the one in
        // AccInf. Both numbers are padded to two places: 11 and 1 give "1101".
        const bool ownVersion = FProcType == 20;
        v.Yobi = QStringLiteral("%1%2")
                     .arg(ownVersion ? itDataVerMajor : AccInf.DataVerMajor, 2, 10, QLatin1Char('0'))
                     .arg(ownVersion ? itDataVerMinor1 : AccInf.DataVerMinor, 2, 10, QLatin1Char('0'));
        if (cloud) {
            v.OpName = fOpName;
            v.PcName = fPcName;
        }
        TTusinAnswer a;
        QString sendTime; // "yyyymmddhhnnss"
        try {
            a = Request(SendDoneRequest(cloud ? tcCloudSendDone : tcRelaySendDone, Sserial, AccInf.WEB_HOLDER, v));
            if (a.Lines.size() < 6)
                throw ETusinIoError("answer cut off");
        } catch (const ETusinConnectError &) {
            // No connection was made, so the server cannot have taken the completion and there is
            // nothing to look up.
            steps.fail(QStringLiteral("　\r\nサーバーに接続出来ません。(完了処理)\r\n "), MsgType::Error, MsgButtons::Ok);
            return false;
        } catch (const std::exception &) {
            // Closed while the answer was read: whether the server took the
            // completion is unknown, so the area tells.
            if (!fnServerInfo())
                return false;
            if (cloud) {
                const QString wp = Wp_Day[area - 1];
                // The server's time proves the send only if it is complete (19 characters) and
                // later than startTime. The form "yyyy/mm/dd hh:nn:ss" has fixed widths, so
                // comparing the texts compares the times. writeTime then stores it as after a
                // normal answer.
                if (wp.size() < 19 || wp <= startTime || !writeTime(wp)) {
                    steps.fail(QStringLiteral("　\r\n送信エラー\r\n "), MsgType::Error, MsgButtons::Ok);
                    return false;
                }
                completed = true;
                Dn_Day[area - 1] = Dn_Day2[area - 1] = QStringLiteral("-");
                sendTime = timeDigits(wp);
            } else {
                // A relay send has no start time to compare with. The completion counts as taken
                // when the area has a name and its send time differs from the one before the
                // upload.
                if (Data_Name[area - 1].trimmed().isEmpty() || Up_Day[area - 1] == upBefore) {
                    steps.fail(QStringLiteral("　\r\n送信エラー\r\n "), MsgType::Error, MsgButtons::Ok);
                    return false;
                }
                sendTime = timeDigits(Up_Day[area - 1]);
            }
        }
        // Empty here means that the answer arrived; after a lost answer the handler above has
        // filled the time, and the answer must not be evaluated.
        if (sendTime.isEmpty()) {
            const QString code = a.result(6);
            const QString s = a.part(5, 8);
            if (areaValid)
                Dn_Day[area - 1] = Dn_Day2[area - 1] = QStringLiteral("-");
            if (code != QLatin1String("000")) {
                steps.fail(QStringLiteral("　\r\nサーバーエラー(") + code + QStringLiteral(")\r\n "), MsgType::Error,
                           MsgButtons::Ok);
                return false;
            }
            sendTime = s;
            if (cloud) {
                sHizuke = s;
                // Builds the form writeTime wants from the 14 digits: places 0-3 year, 4-5 month,
                // 6-7 day, 8-9 hour, 10-11 minute, 12-13 second. Too few digits give an invalid
                // time, and the send ends with the message below.
                const QString t = s.mid(0, 4) + QLatin1Char('/') + s.mid(4, 2) + QLatin1Char('/') + s.mid(6, 2) +
                                  QLatin1Char(' ') + s.mid(8, 2) + QLatin1Char(':') + s.mid(10, 2) + QLatin1Char(':') +
                                  s.mid(12, 2);
                if (!writeTime(t)) {
                    steps.fail(QStringLiteral("ローカルデータの送信時間更新エラー"), MsgType::Error, MsgButtons::Ok);
                    return false;
                }
                // Set only once the new time is in the local data set; an error before this still
                // gives the area back.
                completed = true;
            }
        }

        if (!cloud) {
            // 14. The focused row shows the data set just sent.
            const int r = area - 1;
            Up_Day[r] = sendTime;
            Dn_Day[r] = Dn_Day2[r] = QStringLiteral("-");
            // Filled from the local record and the server's send time, without asking for the list
            // again. Column 2 must hold the data name, as the receive takes a blank there for an
            // empty area.
            auto &row = GridCells[r];
            row[2] = AccInf.ENTTEXT;
            row[3] = QString::number(AccInf.NENDO) + QStringLiteral("期");
            // Takes places 8 to 11 of the send time: digits ending in 140709 give 14:07.
            const QString hhnn = sendTime.mid(8, 2) + QLatin1Char(':') + sendTime.mid(10, 2);
            if (!IsEraDisplay()) {
                row[4] = AccInf.KISHU.toDate().toString(QStringLiteral("yyyy/MM/dd")) + QStringLiteral(" ～ ") +
                         AccInf.KIMATU.toDate().toString(QStringLiteral("yyyy/MM/dd"));
                row[5] = sendTime.mid(0, 4) + QLatin1Char('/') + sendTime.mid(4, 2) + QLatin1Char('/') +
                         sendTime.mid(6, 2) + QLatin1Char(' ') + hhnn;
            } else {
                const QDate d = QDate::fromString(sendTime.left(8), QStringLiteral("yyyyMMdd"));
                // In era display Up_Day itself takes the shown text, so it no longer holds the
                // digits set above.
                Up_Day[r] = HizukeToStr(QStringLiteral("yy/mm/dd"), 2, TDateTime::fromDate(d)) + QLatin1Char(' ') + hhnn;
                row[5] = Up_Day[r];
            }
            row[6] = Dn_Day[r];
            row[7] = GetDataVerText(AccInf.DataVerMajor, AccInf.DataVerMinor);
        }

        // 15. End of a successful send.
        steps.step(4, line4 + QStringLiteral("　終了"), compass ? TTusinStepState::Running : TTusinStepState::Done);
        Pause();
        // Runs after the server has taken the data; when the check says no, the method answers
        // failure but the upload stays.
        if (compass) {
            if (!fnSousinMaeCheck())
                return false;
            Pause();
        }
        steps.hide();
        if (!cloud)
            box(QStringLiteral("　\r\nデータ送信処理が終了しました。\r\n "), MsgType::Information, MsgButtons::Yes);
        return true;
    };

    const bool failed = !runStages(steps, run, [&](bool) { endSend(*this); });
    if (cloud && uploaded && !completed)
        fnCloudJyoutai(area, 1);
    return failed;
}

// Unlike fnDataSousin it asks for no confirmation, reads no area information and answers true on
// success. The account comes from WEB_HOLDER2[1] and serves both the FTP login and the completion.
bool TDataTusinCore::fnDataSousin2()
{
    QString digits;
    // 7 and 9 share area 01, 3 goes to 02 and 5 to 03. Other values leave digits empty; the send
    // then still backs up and packs, and uploadFile refuses the empty folder.
    switch (FProcType) {
    case 7:
    case 9:
        digits = QStringLiteral("01");
        break;
    case 3:
        digits = QStringLiteral("02");
        break;
    case 5:
        digits = QStringLiteral("03");
        break;
    default:
        break;
    }
    const QString comS = TempWorkFolder(QStringLiteral("ComS"));
    TWorkPlace place(comS);
    QString backupFile, package, upload;
    const QString remote = QStringLiteral("tvacc.wen3");
    const QString line4 = QStringLiteral("中継サーバーへデータ送信");
    const QString id2 = AccInf.WEB_HOLDER2[1];
    const QString pw2 = AccInf.PASWORD2[1];

    TSteps steps(Hooks);

    auto run = [&]() -> bool {
        beginSend(*this, steps, line4);
        if (!makeJobPlace(steps, place, comS, QStringLiteral("　\r\n送信用フォルダの作成に失敗しました。\r\n ")))
            return false;
        backupFile = place.File(ProductConst.DataBackupFile);
        package = place.File(QStringLiteral("tvacc.lzh"));
        upload = place.File(QStringLiteral("tvacc.wen3"));
        // Both texts are given here, so a packing that fails without raising also shows a message,
        // unless it was cancelled.
        if (!packForSend(*this, steps, backupFile, package, upload, line4, QStringLiteral("　\r\n圧縮失敗\r\n "),
                         QStringLiteral("圧縮失敗")))
            return false;
        if (!uploadFile(*this, steps, id2, digits.isEmpty() ? QString() : QStringLiteral("/") + digits, local(upload),
                        remote))
            return false;

        TTusinSendDone v;
        v.AreaDigits = digits;
        v.Sg = Base64Param(LeftJustifyTrim(AccInf.SHOUGOU));
        v.Nendo = AccInf.NENDO;
        v.Kis = periodDigits(AccInf.KISHU);
        v.Kie = periodDigits(AccInf.KIMATU);
        // The completion carries the password that belongs to id2, not the data set's own as in
        // fnDataSousin.
        v.Pa = pw2;
        v.Yobi = QStringLiteral("%1%2").arg(AccInf.DataVerMajor, 2, 10, QLatin1Char('0')).arg(AccInf.DataVerMinor, 2, 10,
                                                                                                QLatin1Char('0'));
        try {
            const TTusinAnswer a = Request(SendDoneRequest(tcFixedRelayDone, Sserial, id2, v));
            if (a.Lines.size() < 6)
                throw ETusinIoError("answer cut off");
            Up_Day[0] = a.part(5, 8);
            const QString code = a.result(6);
            if (code != QLatin1String("000")) {
                steps.fail(QStringLiteral("　\r\nサーバーエラー(") + code + QStringLiteral(")\r\n "), MsgType::Error,
                           MsgButtons::Ok);
                return false;
            }
        } catch (const ETusinConnectError &) {
            steps.fail(QStringLiteral("　\r\nサーバーに接続出来ません。(完了処理)\r\n "), MsgType::Error, MsgButtons::Ok);
            return false;
        } catch (const std::exception &) {
            // Whether the server took the completion is unknown, and this
            // send reads no area information: not reported as delivered.
            steps.fail(QStringLiteral("　\r\n送信エラー\r\n "), MsgType::Error, MsgButtons::Ok);
            return false;
        }
        steps.hide();
        return true;
    };

    return runStages(steps, run, [&](bool) { endSend(*this); });
}
