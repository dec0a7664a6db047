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
#include "foundation/TextUtils.h"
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

void box(const QString &AText, MsgType AType, MsgButtons AButtons)
{
    ShowMessageBox(AText, AType, AButtons);
}

QString local(const QString &AWinPath)
{
    return PathMap::toLocal(AWinPath);
}

bool removeIfThere(const QString &AWinPath)
{
    const QString f = local(AWinPath);
    return !QFile::exists(f) || QFile::remove(f);
}

// The encryption step of a send: the package (already encrypted) goes under
// the upload's name. Answers the failure's message, empty when done.
QString stageUpload(const QString &APackage, const QString &AUpload)
{
    if (!QFile::exists(local(APackage)))
        return QStringLiteral("　\r\n圧縮ファイルが見つかりません。\r\n ");
    if (!removeIfThere(AUpload))
        return QStringLiteral("旧ワークファイルが削除出来ません。");
    if (!QFile::copy(local(APackage), local(AUpload)))
        return QStringLiteral("　\r\n暗号失敗\r\n ");
    return QString();
}

const QString MsgUploadBroken = QStringLiteral("　\r\nデータの送信に失敗しました。\r\n ");
const QString MsgSizeDiffers =
    QStringLiteral("送信処理に失敗しました。ウイルス対策ソフトを実行中の場合は、終了してから再度送信を行ってください。");

enum class TUpload { Stored, Failed, Cancelled };

// Puts AUpload under ARemote in AFolder: the previous file waits under its
// "bak" name until the new one is confirmed whole by its size, and comes back
// when it is not. Failures show their message through AFail.
TUpload uploadFile(const TTusinSettings &ASettings, const QString &AHost, const QString &AUser,
                   const QString &APassword, const QString &AFolder, const QString &AUpload, const QString &ARemote,
                   const TTusinFtpProgress &AProgress, const std::function<void(const QString &, MsgButtons)> &AFail,
                   const std::function<void()> &APause)
{
    const QString remoteBak = ARemote + QStringLiteral("bak");
    const qint64 localSize = QFileInfo(AUpload).size();
    TTusinFtp ftp(ASettings, AHost, AUser, APassword);
    if (!ftp.Connect()) {
        ftp.Quit();
        AFail(QStringLiteral("　\r\nサーバーの接続に失敗しました。\r\n "), MsgButtons::Ok);
        return TUpload::Failed;
    }
    if (AFolder.isEmpty() || !ftp.ChangeDir(AFolder)) {
        ftp.Quit();
        AFail(QStringLiteral("　\r\n転送先のディレクトリが存在しません。\r\n "), MsgButtons::Ok);
        return TUpload::Failed;
    }
    const bool hadFile = ftp.Size(ARemote) > 0;
    if (hadFile && !ftp.Rename(ARemote, remoteBak)) {
        ftp.Quit();
        AFail(MsgUploadBroken, MsgButtons::Ok);
        return TUpload::Failed;
    }
    if (!ftp.Store(AUpload, ARemote, AProgress)) {
        const bool cancelled = ftp.Cancelled();
        // The control connection of a broken transfer may be gone.
        TTusinFtp repair(ASettings, AHost, AUser, APassword);
        if (repair.Connect() && repair.ChangeDir(AFolder)) {
            if (repair.Size(ARemote) >= 0)
                repair.Delete(ARemote);
            if (hadFile)
                repair.Rename(remoteBak, ARemote);
        }
        repair.Quit();
        ftp.Quit();
        if (cancelled)
            return TUpload::Cancelled;
        AFail(MsgUploadBroken, MsgButtons::Ok);
        return TUpload::Failed;
    }
    APause();
    if (ftp.Size(ARemote) != localSize) {
        if (ftp.Size(ARemote) >= 0)
            ftp.Delete(ARemote);
        if (hadFile)
            ftp.Rename(remoteBak, ARemote);
        ftp.Quit();
        AFail(MsgSizeDiffers, MsgButtons::Yes);
        return TUpload::Failed;
    }
    if (hadFile && ftp.Size(remoteBak) > 0)
        ftp.Delete(remoteBak);
    ftp.Quit();
    return TUpload::Stored;
}

// "yyyymmddhhnnss" of a send time in any of its forms.
QString timeDigits(const QString &ATime)
{
    QString d = ATime;
    d.remove(QRegularExpression(QStringLiteral("[^0-9]")));
    return d.leftJustified(14, QLatin1Char('0'), true);
}

// "yyyymmdd0000" of a period date.
QString periodDigits(const TDateTime &ADate)
{
    return ADate.toDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("0000");
}

} // namespace

void TDataTusinCore::Pause()
{
    if (Settings.StepPauseMs <= 0 || !QCoreApplication::instance())
        return;
    QEventLoop loop;
    QTimer::singleShot(Settings.StepPauseMs, &loop, &QEventLoop::quit);
    loop.exec();
}

bool TDataTusinCore::fnDataJyusin()
{
    const bool cloud = IsCloud();
    const int area = cloud ? AccInf.CLOUD_LINE : FocusedRow + 1;
    const bool areaValid = area >= 1 && area <= 10;
    const QString areaPw = areaValid ? Pas_Word[area - 1] : QString();
    const QString areaName = areaValid ? Data_Name[area - 1] : QString();

    // 1. Checks; nothing to clean up when they stop the receive.
    if (!cloud) {
        if (!areaValid || GridCells[area - 1][2].trimmed().isEmpty()) {
            box(QStringLiteral("  \r\n選択したフォルダには、データは存在しません。\r\n "), MsgType::Information,
                MsgButtons::Yes);
            return true;
        }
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
        if (HENTTEXT != AccInf.ENTTEXT) {
            box(QStringLiteral("受信先データ名が変更されたので受信出来ません。"), MsgType::Error, MsgButtons::Yes);
            return true;
        }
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
    const QString comR = SystemDef.TEMP + QStringLiteral("\\ComR");
    const QString download = comR + QLatin1Char('\\') + prefix + QStringLiteral(".wen3");
    const QString package = comR + QLatin1Char('\\') + prefix + QStringLiteral(".lzh");
    const QString restoreFile = comR + QLatin1Char('\\') + BackupFileName();
    const QString remote = prefix + QStringLiteral(".wen3");
    const QString line1 = cloud ? QStringLiteral("クラウドからデータ受信") : QStringLiteral("中継サーバーからデータ受信");
    // The restore's own copy of the backup in the application work folder.
    const QString appCopy = ExcludePathDelimiter(SystemDef.APPTEMP) + QLatin1Char('\\') + BackupFileName();
    const QString receiveFolder = ExcludePathDelimiter(SystemDef.APPTEMP) + QStringLiteral("\\receive");
    const QString workFiles[] = {package, restoreFile, download, appCopy};
    const bool stamp = cloud && SeihinKbn != 2;
    bool failed = true;

    auto step = [this](int ALine, const QString &AText, TTusinStepState AState) {
        if (Hooks.StepLine)
            Hooks.StepLine(ALine, AText, AState);
    };
    auto fail = [this](const QString &AText, MsgType AType, MsgButtons AButtons) {
        if (Hooks.HideProgress)
            Hooks.HideProgress();
        box(AText, AType, AButtons);
    };
    bool cancelled = false;
    auto progress = [this, &cancelled](qint64 ADone, qint64 ATotal) {
        if (Hooks.Progress && !Hooks.Progress(ADone, ATotal))
            cancelled = true;
        return !cancelled;
    };

    // 2 .. 18; every return below runs the clean-up after it.
    auto run = [&]() -> bool {
        const bool mergeKept = AppType == vqatSA && SeihinKbn != 3;
        if (mergeKept) {
            gassanKb.clear();
            gassanSu.clear();
            fnGassanKbnRead();
        }
        step(1, line1 + QStringLiteral("　実行中"), TTusinStepState::Running);
        step(2, QStringLiteral("受信データ暗号解読"), TTusinStepState::Waiting);
        step(3, QStringLiteral("受信データ圧縮解凍"), TTusinStepState::Waiting);
        step(4, QStringLiteral("受信データ復元・照合"), TTusinStepState::Waiting);
        Pause();
        F12Enabled = F5Enabled = false;

        if (!DirectoryExistsEx(comR)) {
            fail(QStringLiteral("　\r\n受信用フォルダの作成に失敗しました。\r\n "), MsgType::Error, MsgButtons::Yes);
            return false;
        }
        if (stamp) {
            try {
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
                        fail(QStringLiteral("　\r\n受信開始処理サーバーエラー(") + code + QStringLiteral(")\r\n "),
                             MsgType::Error, MsgButtons::Ok);
                        return false;
                    }
                }
                if (a.Lines.size() < 5 || a.line(5).size() < 11)
                    return false;
                const bool timeRead = ReadStampTime(a);
                a.result(6);
                // Without the server time the data set could not be marked own.
                if (!timeRead)
                    throw ETusinIoError("no server time");
            } catch (const ETusinConnectError &) {
                fail(QStringLiteral("　\r\nサーバーに接続出来ません。(受信開始処理)\r\n "), MsgType::Error,
                     MsgButtons::Ok);
                return false;
            } catch (const std::exception &) {
                fail(QStringLiteral("　\r\n受信開始処理エラー\r\n "), MsgType::Error, MsgButtons::Ok);
                return false;
            }
        }
        if (!removeIfThere(download)) {
            fail(QStringLiteral("旧ワークファイルが削除出来ません。"), MsgType::Error, MsgButtons::Yes);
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
                fail(QStringLiteral("　\r\nサーバーの接続に失敗しました。\r\n "), MsgType::Error, MsgButtons::Ok);
                return false;
            }
            const qint64 size = ftp.ChangeDir(QStringLiteral("/") + digits) ? ftp.Size(remote) : -1;
            if (size <= 0) {
                ftp.Quit();
                fail(QStringLiteral("　\r\nダウンロードファイルが見つかりません。\r\n "), MsgType::Warning,
                     MsgButtons::Ok);
                return false;
            }
            // A short, broken or cancelled download leaves no local file.
            const bool got = ftp.Retrieve(remote, local(download), size, progress);
            ftp.Quit();
            if (!got) {
                if (Hooks.HideProgress)
                    Hooks.HideProgress();
                return false;
            }
        }
        step(1, line1 + QStringLiteral("　終了"), TTusinStepState::Done);
        step(2, QStringLiteral("受信データ暗号解読　実行中"), TTusinStepState::Running);
        Pause();

        if (!QFile::exists(local(download))) {
            fail(QStringLiteral("　\r\n受信ファイルが見つかりません。\r\n "), MsgType::Error, MsgButtons::Yes);
            return false;
        }
        if (!removeIfThere(package)) {
            fail(QStringLiteral("旧圧縮ファイルが削除出来ません。"), MsgType::Error, MsgButtons::Yes);
            return false;
        }
        if (!QFile::copy(local(download), local(package))) {
            fail(QStringLiteral("　\r\n暗号解読失敗\r\n "), MsgType::Error, MsgButtons::Yes);
            return false;
        }
        step(2, QStringLiteral("受信データ暗号解読　終了"), TTusinStepState::Done);
        step(3, QStringLiteral("受信データ圧縮解凍　実行中"), TTusinStepState::Running);
        Pause();

        {
            const TEscKeyHook escGuard;
            if (!QFile::exists(local(package))) {
                fail(QStringLiteral("　\r\n解読ファイルが見つかりません。\r\n "), MsgType::Error, MsgButtons::Yes);
                return false;
            }
            if (!removeIfThere(restoreFile)) {
                fail(QStringLiteral("旧復元ファイルが削除出来ません。"), MsgType::Error, MsgButtons::Yes);
                return false;
            }
            bool extracted = false;
            try {
                extracted = TusinZipExtract(local(package), local(comR), PackagePassword(AccInf.PASWORD),
                                            BackupFileName(), [&](double AShare) { progress(qint64(AShare * 1000), 1000); });
            } catch (const std::exception &) {
                fail(QStringLiteral("　\r\n解凍失敗\r\n "), MsgType::Error, MsgButtons::Yes);
                return false;
            }
            if (!extracted || cancelled) {
                if (Hooks.HideProgress)
                    Hooks.HideProgress();
                return false;
            }
        }
        step(3, QStringLiteral("受信データ圧縮解凍　終了"), TTusinStepState::Done);
        step(4, QStringLiteral("受信データ復元・照合　実行中"), TTusinStepState::Running);
        Pause();

        if (!QFile::exists(local(restoreFile))) {
            fail(SeihinKbn == 3 ? QStringLiteral("解凍ファイルが見つかりません。\r\nプログラムの更新を実行して下さい。\r\n ")
                                : QStringLiteral("　\r\n解凍ファイルが見つかりません。\r\n "),
                 MsgType::Error, MsgButtons::Yes);
            return false;
        }
        if (!fnJyusinRestore(true))
            return false;
        step(4, QStringLiteral("受信データ復元　終了"), TTusinStepState::Done);
        Pause();

        // The merge setting and the receive time go into the received
        // database before it replaces the data set.
        struct Restore {
            QString &field;
            ~Restore() { field.clear(); }
        } restoreFolder{FWorkFolder};
        FWorkFolder = FScratchFolder.isEmpty() ? (FProcType == 22 ? receiveFolder : QString()) : FScratchFolder;
        if (mergeKept && !gassanKb.isEmpty()) {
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
            gassanKb = gassanSu = QStringLiteral("0");
            fnGassanKbnWrite();
        }
        if (FProcType == 21 && stamp && !fnCloudTimeWrite(tHizuke)) {
            fail(QStringLiteral("ローカルデータの最終更新日付更新エラー"), MsgType::Error, MsgButtons::Ok);
            return false;
        }
        FWorkFolder.clear();

        if (!cloud) {
            // The completion goes first: a receive whose completion the
            // server refused must not have replaced the data set.
            try {
                const TTusinAnswer a = Request(RelayRecvDoneRequest(Sserial, AccInf.WEB_HOLDER, digits));
                const QString code = a.result(6);
                if (code != QLatin1String("000")) {
                    fail(QStringLiteral("　\r\n完了処理サーバーエラー(") + code + QStringLiteral(")\r\n "), MsgType::Error,
                         MsgButtons::Ok);
                    return false;
                }
            } catch (const ETusinConnectError &) {
                fail(QStringLiteral("　\r\nサーバーに接続出来ません。(完了処理)\r\n "), MsgType::Error, MsgButtons::Ok);
                return false;
            } catch (const std::exception &) {
                fail(QStringLiteral("　\r\n受信完了処理エラー\r\n "), MsgType::Error, MsgButtons::Ok);
                return false;
            }
        }
        if (!fnJyusinCommit())
            return false;
        if (!cloud)
            box(QStringLiteral("　\r\nデータ受信処理が終了しました。\r\n "), MsgType::Information, MsgButtons::Yes);
        return true;
    };

    auto cleanUp = [&] {
        FWorkFolder.clear();
        if (failed) {
            fnJyusinDiscard();
            // A copy receive that failed leaves nothing its caller could copy.
            if (FProcType == 22)
                QDir(local(receiveFolder)).removeRecursively();
        }
        for (const QString &f : workFiles)
            removeIfThere(f);
        F12Enabled = F5Enabled = true;
    };
    try {
        failed = !run();
    } catch (...) {
        failed = true;
        cleanUp();
        throw;
    }
    // 19. Clean-up in every outcome after the checks.
    cleanUp();
    if (Hooks.HideProgress)
        Hooks.HideProgress();
    if (failed && stamp)
        fnCloudJyoutai(area, 1);
    return failed;
}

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
        if (!areaValid)
            throw std::logic_error("no focused relay area");
    }
    const QString digits = AreaDigits(area);
    const QString prefix = cloud ? QStringLiteral("cpacc") : QStringLiteral("tvacc");
    const QString comS = SystemDef.TEMP + QStringLiteral("\\ComS");
    const QString backupFile = comS + QLatin1Char('\\') + BackupFileName();
    const QString package = comS + QLatin1Char('\\') + prefix + QStringLiteral(".lzh");
    const QString upload = comS + QLatin1Char('\\') + prefix + QStringLiteral(".wen3");
    const QString remote = prefix + QStringLiteral(".wen3");
    const QString line4 = cloud ? QStringLiteral("クラウドへデータ送信") : QStringLiteral("中継サーバーへデータ送信");
    const bool compass = !cloud && clsousin == 1 && SeihinKbn != 2;
    // The area is given back only once the server holds this computer's
    // newer copy; before that another computer would take the older one.
    bool uploaded = false, completed = false;

    auto step = [this](int ALine, const QString &AText, TTusinStepState AState) {
        if (Hooks.StepLine)
            Hooks.StepLine(ALine, AText, AState);
    };
    auto fail = [this](const QString &AText, MsgType AType, MsgButtons AButtons) {
        if (Hooks.HideProgress)
            Hooks.HideProgress();
        box(AText, AType, AButtons);
    };
    bool cancelled = false;
    auto progress = [this, &cancelled](qint64 ADone, qint64 ATotal) {
        if (Hooks.Progress && !Hooks.Progress(ADone, ATotal))
            cancelled = true;
        return !cancelled;
    };
    // Writes a server time "yyyy/mm/dd hh:nn:ss" into CLOUD_TIME.
    auto writeTime = [this](const QString &AText) {
        const QDateTime t = QDateTime::fromString(AText, QStringLiteral("yyyy/MM/dd HH:mm:ss"));
        if (!t.isValid())
            return false;
        sWHizuke = AText;
        tHizuke = TDateTime::fromDateTime(t);
        return fnCloudTimeWrite(tHizuke);
    };

    auto run = [&]() -> bool {
        step(1, QStringLiteral("送信用データ保存　実行中"), TTusinStepState::Running);
        step(2, QStringLiteral("送信用データ圧縮"), TTusinStepState::Waiting);
        step(3, QStringLiteral("送信用データ暗号化"), TTusinStepState::Waiting);
        step(4, line4, TTusinStepState::Waiting);
        Pause();
        F12Enabled = F5Enabled = false;

        QString startTime;
        if (cloud) {
            try {
                const TTusinAnswer a =
                    Request(CloudStampRequest(Sserial, AccInf.WEB_HOLDER, digits, fOpName, fPcName, true));
                if (a.Lines.isEmpty())
                    throw ETusinIoError("no answer");
                const QString code = a.result(6);
                if (code != QLatin1String("000")) {
                    fail(QStringLiteral("　\r\n送信開始処理サーバーエラー(") + code + QStringLiteral(")\r\n "),
                         MsgType::Error, MsgButtons::Ok);
                    return false;
                }
                if (!ReadStampTime(a))
                    throw ETusinIoError("no server time");
                startTime = sWHizuke;
            } catch (const ETusinConnectError &) {
                fail(QStringLiteral("　\r\nサーバーに接続出来ません。(送信開始処理)\r\n "), MsgType::Error,
                     MsgButtons::Ok);
                return false;
            } catch (const std::exception &) {
                fail(QStringLiteral("　\r\n送信開始処理エラー\r\n "), MsgType::Error, MsgButtons::Ok);
                return false;
            }
            if (!fnCloudTimeWrite(tHizuke)) {
                fail(QStringLiteral("ローカルデータの最終更新日付更新エラー"), MsgType::Error, MsgButtons::Ok);
                return false;
            }
        }

        if (!DirectoryExistsEx(comS)) {
            fail(QStringLiteral("送信用フォルダの作成に失敗しました。"), MsgType::Error, MsgButtons::Yes);
            return false;
        }
        if (!removeIfThere(backupFile)) {
            fail(QStringLiteral("旧バックアップファイルが削除出来ません。"), MsgType::Error, MsgButtons::Yes);
            return false;
        }
        if (cloud) {
            if (HENTTEXT != AccInf.ENTTEXT) {
                fail(QStringLiteral("送信元のデータ名が変更されたので送信出来ません。"), MsgType::Error, MsgButtons::Yes);
                return false;
            }
            const QString areaName = areaValid ? Data_Name[area - 1] : QString();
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

        if (!fnSousinBackup(true))
            return false;
        step(1, QStringLiteral("送信用データ保存　終了"), TTusinStepState::Done);
        step(2, QStringLiteral("送信用データ圧縮　実行中"), TTusinStepState::Running);
        Pause();
        {
            const TEscKeyHook escGuard;
            if (!removeIfThere(package)) {
                fail(QStringLiteral("旧圧縮ファイルが削除出来ません。"), MsgType::Error, MsgButtons::Yes);
                return false;
            }
            if (!QFile::exists(local(backupFile))) {
                fail(QStringLiteral("　\r\nバックアップファイルが見つかりません。\r\n "), MsgType::Error,
                     MsgButtons::Yes);
                return false;
            }
            bool packed = false;
            try {
                packed = TusinZipCreate(local(backupFile), local(package), PackagePassword(AccInf.PASWORD),
                                        [&](double AShare) { progress(qint64(AShare * 1000), 1000); });
            } catch (const std::exception &) {
                fail(QStringLiteral("圧縮失敗"), MsgType::Error, MsgButtons::Yes);
                return false;
            }
            // The package reports its own failure; a cancel has no message.
            if (!packed || cancelled) {
                if (Hooks.HideProgress)
                    Hooks.HideProgress();
                return false;
            }
            Pause();
        }
        step(2, QStringLiteral("送信用データ圧縮　終了"), TTusinStepState::Done);
        step(3, QStringLiteral("送信用データ暗号化　実行中"), TTusinStepState::Running);
        if (const QString error = stageUpload(package, upload); !error.isEmpty()) {
            fail(error, MsgType::Error, MsgButtons::Yes);
            return false;
        }
        step(3, QStringLiteral("送信用データ暗号化　終了"), TTusinStepState::Done);
        step(4, line4 + QStringLiteral("　実行中"), TTusinStepState::Running);
        Pause();
        if (!QFile::exists(local(upload))) {
            fail(QStringLiteral("　\r\n暗号化ファイルが見つかりません。\r\n "), MsgType::Error, MsgButtons::Yes);
            return false;
        }

        if (!fnServerInfo())
            return false;
        // The relay area's send time before this send (tells a completion
        // whose answer was lost).
        const QString upBefore =
            areaValid && !Data_Name[area - 1].trimmed().isEmpty() ? Up_Day[area - 1] : QString();
        const TUpload up = uploadFile(
            Settings, Ftp_Add, AccInf.WEB_HOLDER, Ftp_Pass, QStringLiteral("/") + digits, local(upload), remote, progress,
            [&](const QString &AText, MsgButtons AButtons) { fail(AText, MsgType::Error, AButtons); }, [this] { Pause(); });
        if (up == TUpload::Cancelled && Hooks.HideProgress)
            Hooks.HideProgress();
        if (up != TUpload::Stored)
            return false;
        uploaded = true;

        TTusinSendDone v;
        v.AreaDigits = digits;
        v.Sg = Base64Param(LeftJustifyTrim(AccInf.ENTTEXT));
        v.Nendo = AccInf.NENDO;
        v.Kis = periodDigits(AccInf.KISHU);
        v.Kie = periodDigits(AccInf.KIMATU);
        v.Pa = AccInf.PASWORD;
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
            fail(QStringLiteral("　\r\nサーバーに接続出来ません。(完了処理)\r\n "), MsgType::Error, MsgButtons::Ok);
            return false;
        } catch (const std::exception &) {
            // Closed while the answer was read: whether the server took the
            // completion is unknown, so the area tells.
            if (!fnServerInfo())
                return false;
            if (cloud) {
                const QString wp = Wp_Day[area - 1];
                if (wp.size() < 19 || wp <= startTime || !writeTime(wp)) {
                    fail(QStringLiteral("　\r\n送信エラー\r\n "), MsgType::Error, MsgButtons::Ok);
                    return false;
                }
                completed = true;
                Dn_Day[area - 1] = Dn_Day2[area - 1] = QStringLiteral("-");
                sendTime = timeDigits(wp);
            } else {
                if (Data_Name[area - 1].trimmed().isEmpty() || Up_Day[area - 1] == upBefore) {
                    fail(QStringLiteral("　\r\n送信エラー\r\n "), MsgType::Error, MsgButtons::Ok);
                    return false;
                }
                sendTime = timeDigits(Up_Day[area - 1]);
            }
        }
        if (sendTime.isEmpty()) {
            const QString code = a.result(6);
            const QString s = a.part(5, 8);
            if (areaValid)
                Dn_Day[area - 1] = Dn_Day2[area - 1] = QStringLiteral("-");
            if (code != QLatin1String("000")) {
                fail(QStringLiteral("　\r\nサーバーエラー(") + code + QStringLiteral(")\r\n "), MsgType::Error,
                     MsgButtons::Ok);
                return false;
            }
            sendTime = s;
            if (cloud) {
                sHizuke = s;
                const QString t = s.mid(0, 4) + QLatin1Char('/') + s.mid(4, 2) + QLatin1Char('/') + s.mid(6, 2) +
                                  QLatin1Char(' ') + s.mid(8, 2) + QLatin1Char(':') + s.mid(10, 2) + QLatin1Char(':') +
                                  s.mid(12, 2);
                if (!writeTime(t)) {
                    fail(QStringLiteral("ローカルデータの送信時間更新エラー"), MsgType::Error, MsgButtons::Ok);
                    return false;
                }
                completed = true;
            }
        }

        if (!cloud) {
            // 14. The focused row shows the data set just sent.
            const int r = area - 1;
            Up_Day[r] = sendTime;
            Dn_Day[r] = Dn_Day2[r] = QStringLiteral("-");
            auto &row = GridCells[r];
            row[2] = AccInf.ENTTEXT;
            row[3] = QString::number(AccInf.NENDO) + QStringLiteral("期");
            const QString hhnn = sendTime.mid(8, 2) + QLatin1Char(':') + sendTime.mid(10, 2);
            if (!IsEraDisplay()) {
                row[4] = AccInf.KISHU.toDate().toString(QStringLiteral("yyyy/MM/dd")) + QStringLiteral(" ～ ") +
                         AccInf.KIMATU.toDate().toString(QStringLiteral("yyyy/MM/dd"));
                row[5] = sendTime.mid(0, 4) + QLatin1Char('/') + sendTime.mid(4, 2) + QLatin1Char('/') +
                         sendTime.mid(6, 2) + QLatin1Char(' ') + hhnn;
            } else {
                const QDate d = QDate::fromString(sendTime.left(8), QStringLiteral("yyyyMMdd"));
                Up_Day[r] = HizukeToStr(QStringLiteral("yy/mm/dd"), 2, TDateTime::fromDate(d)) + QLatin1Char(' ') + hhnn;
                row[5] = Up_Day[r];
            }
            row[6] = Dn_Day[r];
            row[7] = GetDataVerText(AccInf.DataVerMajor, AccInf.DataVerMinor);
        }

        // 15. End of a successful send.
        step(4, line4 + QStringLiteral("　終了"), compass ? TTusinStepState::Running : TTusinStepState::Done);
        Pause();
        if (compass) {
            if (!fnSousinMaeCheck())
                return false;
            Pause();
        }
        if (Hooks.HideProgress)
            Hooks.HideProgress();
        if (!cloud)
            box(QStringLiteral("　\r\nデータ送信処理が終了しました。\r\n "), MsgType::Information, MsgButtons::Yes);
        return true;
    };

    auto cleanUp = [&] {
        for (const QString &f : {backupFile, package, upload})
            removeIfThere(f);
        F12Enabled = F5Enabled = true;
    };
    bool failed = true;
    try {
        failed = !run();
    } catch (...) {
        cleanUp();
        throw;
    }
    cleanUp();
    if (Hooks.HideProgress)
        Hooks.HideProgress();
    if (cloud && uploaded && !completed)
        fnCloudJyoutai(area, 1);
    return failed;
}

bool TDataTusinCore::fnDataSousin2()
{
    QString digits;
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
    const QString comS = SystemDef.TEMP + QStringLiteral("\\ComS");
    const QString backupFile = comS + QLatin1Char('\\') + ProductConst.DataBackupFile;
    const QString package = comS + QStringLiteral("\\tvacc.lzh");
    const QString upload = comS + QStringLiteral("\\tvacc.wen3");
    const QString remote = QStringLiteral("tvacc.wen3");
    const QString id2 = AccInf.WEB_HOLDER2[1];
    const QString pw2 = AccInf.PASWORD2[1];

    auto step = [this](int ALine, const QString &AText, TTusinStepState AState) {
        if (Hooks.StepLine)
            Hooks.StepLine(ALine, AText, AState);
    };
    auto fail = [this](const QString &AText, MsgType AType, MsgButtons AButtons) {
        if (Hooks.HideProgress)
            Hooks.HideProgress();
        box(AText, AType, AButtons);
    };
    bool cancelled = false;
    auto progress = [this, &cancelled](qint64 ADone, qint64 ATotal) {
        if (Hooks.Progress && !Hooks.Progress(ADone, ATotal))
            cancelled = true;
        return !cancelled;
    };

    auto run = [&]() -> bool {
        step(1, QStringLiteral("送信用データ保存　実行中"), TTusinStepState::Running);
        step(2, QStringLiteral("送信用データ圧縮"), TTusinStepState::Waiting);
        step(3, QStringLiteral("送信用データ暗号化"), TTusinStepState::Waiting);
        step(4, QStringLiteral("中継サーバーへデータ送信"), TTusinStepState::Waiting);
        Pause();
        F12Enabled = F5Enabled = false;
        if (!DirectoryExistsEx(comS)) {
            fail(QStringLiteral("　\r\n送信用フォルダの作成に失敗しました。\r\n "), MsgType::Error, MsgButtons::Yes);
            return false;
        }
        if (!removeIfThere(backupFile)) {
            fail(QStringLiteral("旧バックアップファイルが削除出来ません。"), MsgType::Error, MsgButtons::Yes);
            return false;
        }
        if (!fnSousinBackup(true))
            return false;
        step(1, QStringLiteral("送信用データ保存　終了"), TTusinStepState::Done);
        step(2, QStringLiteral("送信用データ圧縮　実行中"), TTusinStepState::Running);
        Pause();
        {
            const TEscKeyHook escGuard;
            if (!removeIfThere(package)) {
                fail(QStringLiteral("旧圧縮ファイルが削除出来ません。"), MsgType::Error, MsgButtons::Yes);
                return false;
            }
            if (!QFile::exists(local(backupFile))) {
                fail(QStringLiteral("　\r\nバックアップファイルが見つかりません。\r\n "), MsgType::Error,
                     MsgButtons::Yes);
                return false;
            }
            bool packed = false;
            try {
                packed = TusinZipCreate(local(backupFile), local(package), PackagePassword(AccInf.PASWORD),
                                        [&](double AShare) { progress(qint64(AShare * 1000), 1000); });
            } catch (const std::exception &) {
                fail(QStringLiteral("　\r\n圧縮失敗\r\n "), MsgType::Error, MsgButtons::Yes);
                return false;
            }
            if (cancelled) {
                if (Hooks.HideProgress)
                    Hooks.HideProgress();
                return false;
            }
            if (!packed) {
                fail(QStringLiteral("圧縮失敗"), MsgType::Error, MsgButtons::Yes);
                return false;
            }
            Pause();
        }
        step(2, QStringLiteral("送信用データ圧縮　終了"), TTusinStepState::Done);
        step(3, QStringLiteral("送信用データ暗号化　実行中"), TTusinStepState::Running);
        if (const QString error = stageUpload(package, upload); !error.isEmpty()) {
            fail(error, MsgType::Error, MsgButtons::Yes);
            return false;
        }
        step(3, QStringLiteral("送信用データ暗号化　終了"), TTusinStepState::Done);
        step(4, QStringLiteral("中継サーバーへデータ送信　実行中"), TTusinStepState::Running);
        Pause();
        if (!QFile::exists(local(upload))) {
            fail(QStringLiteral("　\r\n暗号化ファイルが見つかりません。\r\n "), MsgType::Error, MsgButtons::Yes);
            return false;
        }
        const TUpload up = uploadFile(
            Settings, Ftp_Add, id2, Ftp_Pass, digits.isEmpty() ? QString() : QStringLiteral("/") + digits, local(upload),
            remote, progress, [&](const QString &AText, MsgButtons AButtons) { fail(AText, MsgType::Error, AButtons); },
            [this] { Pause(); });
        if (up == TUpload::Cancelled && Hooks.HideProgress)
            Hooks.HideProgress();
        if (up != TUpload::Stored)
            return false;

        TTusinSendDone v;
        v.AreaDigits = digits;
        v.Sg = Base64Param(LeftJustifyTrim(AccInf.SHOUGOU));
        v.Nendo = AccInf.NENDO;
        v.Kis = periodDigits(AccInf.KISHU);
        v.Kie = periodDigits(AccInf.KIMATU);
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
                fail(QStringLiteral("　\r\nサーバーエラー(") + code + QStringLiteral(")\r\n "), MsgType::Error,
                     MsgButtons::Ok);
                return false;
            }
        } catch (const ETusinConnectError &) {
            fail(QStringLiteral("　\r\nサーバーに接続出来ません。(完了処理)\r\n "), MsgType::Error, MsgButtons::Ok);
            return false;
        } catch (const std::exception &) {
            // Whether the server took the completion is unknown, and this
            // send reads no area information: not reported as delivered.
            fail(QStringLiteral("　\r\n送信エラー\r\n "), MsgType::Error, MsgButtons::Ok);
            return false;
        }
        if (Hooks.HideProgress)
            Hooks.HideProgress();
        return true;
    };

    bool delivered = false;
    auto cleanUp = [&] {
        F12Enabled = F5Enabled = true;
        for (const QString &f : {backupFile, package, upload})
            removeIfThere(f);
    };
    try {
        delivered = run();
    } catch (...) {
        cleanUp();
        throw;
    }
    cleanUp();
    if (Hooks.HideProgress)
        Hooks.HideProgress();
    return delivered;
}
