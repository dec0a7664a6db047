// Sending and receiving a data set's package over the member server. Every
// step works on copies in the work folders; only the commit of the package
// database replaces the data set, and it runs last.
#include "communication/DataTusinCore.h"

#include "communication/TusinFtp.h"
#include "communication/TusinZip.h"
#include "foundation/FolderUtils.h"
#include "foundation/GlobalRecords.h"
#include "foundation/MessageSink.h"
#include "platform/os/PathMap.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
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

const QString RecvLine1 = QStringLiteral("クラウドからデータ受信　実行中");
const QString RecvLine1Done = QStringLiteral("クラウドからデータ受信　終了");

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
    if (!IsCloud())
        throw std::logic_error("the relay receive is not available");
    const int area = AccInf.CLOUD_LINE;
    const QString areaPw = area >= 1 && area <= 10 ? Pas_Word[area - 1] : QString();
    const QString areaName = area >= 1 && area <= 10 ? Data_Name[area - 1] : QString();

    // 1. Checks; nothing to clean up when they stop the receive.
    if (area < 1 || area > 10 || areaPw != AccInf.PASWORD) {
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

    const QString digits = AreaDigits(area);
    const QString comR = SystemDef.TEMP + QStringLiteral("\\ComR");
    const QString download = comR + QStringLiteral("\\cpacc.wen3");
    const QString package = comR + QStringLiteral("\\cpacc.lzh");
    const QString restoreFile = comR + QStringLiteral("\\cpacc.fbk3");
    // The restore's own copy of the backup in the application work folder.
    const QString appCopy = ExcludePathDelimiter(SystemDef.APPTEMP) + QLatin1Char('\\') + BackupFileName();
    const QString workFiles[] = {package, restoreFile, download, appCopy};
    const bool stamp = SeihinKbn != 2;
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
    auto progress = [this](qint64 ADone, qint64 ATotal) { return !Hooks.Progress || Hooks.Progress(ADone, ATotal); };

    // 2 .. 18; every return below runs the clean-up after it.
    auto run = [&]() -> bool {
        const bool mergeKept = AppType == vqatSA && SeihinKbn != 3;
        if (mergeKept) {
            gassanKb.clear();
            gassanSu.clear();
            fnGassanKbnRead();
        }
        step(1, RecvLine1, TTusinStepState::Running);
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

        {
            TTusinFtp ftp(Settings, Ftp_Add, AccInf.WEB_HOLDER, Ftp_Pass);
            if (!ftp.Connect()) {
                ftp.Quit();
                fail(QStringLiteral("　\r\nサーバーの接続に失敗しました。\r\n "), MsgType::Error, MsgButtons::Ok);
                return false;
            }
            const qint64 size = ftp.ChangeDir(QStringLiteral("/") + digits) ? ftp.Size(QStringLiteral("cpacc.wen3")) : -1;
            if (size <= 0) {
                ftp.Quit();
                fail(QStringLiteral("　\r\nダウンロードファイルが見つかりません。\r\n "), MsgType::Warning,
                     MsgButtons::Ok);
                return false;
            }
            // A short, broken or cancelled download leaves no local file.
            const bool got = ftp.Retrieve(QStringLiteral("cpacc.wen3"), local(download), size, progress);
            ftp.Quit();
            if (!got) {
                if (Hooks.HideProgress)
                    Hooks.HideProgress();
                return false;
            }
        }
        step(1, RecvLine1Done, TTusinStepState::Done);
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

        if (!QFile::exists(local(package))) {
            fail(QStringLiteral("　\r\n解読ファイルが見つかりません。\r\n "), MsgType::Error, MsgButtons::Yes);
            return false;
        }
        if (!removeIfThere(restoreFile)) {
            fail(QStringLiteral("旧復元ファイルが削除出来ません。"), MsgType::Error, MsgButtons::Yes);
            return false;
        }
        if (!TusinZipExtract(local(package), local(comR), PackagePassword(AccInf.PASWORD), BackupFileName())) {
            if (Hooks.HideProgress)
                Hooks.HideProgress();
            return false;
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
        const QString keepFolder = HIBPATHDAT;
        if (!FScratchFolder.isEmpty())
            HIBPATHDAT = FScratchFolder;
        struct Restore {
            QString &field;
            QString value;
            ~Restore() { field = value; }
        } restoreFolder{HIBPATHDAT, keepFolder};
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
        HIBPATHDAT = keepFolder;
        return fnJyusinCommit();
    };

    try {
        failed = !run();
    } catch (...) {
        fnJyusinDiscard();
        for (const QString &f : workFiles)
            removeIfThere(f);
        F12Enabled = F5Enabled = true;
        throw;
    }
    // 19. Clean-up in every outcome after the checks.
    if (failed)
        fnJyusinDiscard();
    for (const QString &f : workFiles)
        removeIfThere(f);
    F12Enabled = F5Enabled = true;
    if (Hooks.HideProgress)
        Hooks.HideProgress();
    if (failed && stamp)
        fnCloudJyoutai(area, 1);
    return failed;
}

bool TDataTusinCore::fnDataSousin()
{
    if (!IsCloud())
        throw std::logic_error("the relay send is not available");
    const int area = AccInf.CLOUD_LINE;
    const QString digits = AreaDigits(area);
    const QString comS = SystemDef.TEMP + QStringLiteral("\\ComS");
    const QString backupFile = comS + QStringLiteral("\\cpacc.fbk3");
    const QString package = comS + QStringLiteral("\\cpacc.lzh");
    const QString upload = comS + QStringLiteral("\\cpacc.wen3");
    const QString remote = QStringLiteral("cpacc.wen3");
    const QString remoteBak = remote + QStringLiteral("bak");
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
    auto progress = [this](qint64 ADone, qint64 ATotal) { return !Hooks.Progress || Hooks.Progress(ADone, ATotal); };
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
        step(4, QStringLiteral("クラウドへデータ送信"), TTusinStepState::Waiting);
        Pause();
        F12Enabled = F5Enabled = false;

        QString startTime;
        try {
            const TTusinAnswer a = Request(CloudStampRequest(Sserial, AccInf.WEB_HOLDER, digits, fOpName, fPcName, true));
            if (a.Lines.isEmpty())
                throw ETusinIoError("no answer");
            const QString code = a.result(6);
            if (code != QLatin1String("000")) {
                fail(QStringLiteral("　\r\n送信開始処理サーバーエラー(") + code + QStringLiteral(")\r\n "), MsgType::Error,
                     MsgButtons::Ok);
                return false;
            }
            if (!ReadStampTime(a))
                throw ETusinIoError("no server time");
            startTime = sWHizuke;
        } catch (const ETusinConnectError &) {
            fail(QStringLiteral("　\r\nサーバーに接続出来ません。(送信開始処理)\r\n "), MsgType::Error, MsgButtons::Ok);
            return false;
        } catch (const std::exception &) {
            fail(QStringLiteral("　\r\n送信開始処理エラー\r\n "), MsgType::Error, MsgButtons::Ok);
            return false;
        }
        if (!fnCloudTimeWrite(tHizuke)) {
            fail(QStringLiteral("ローカルデータの最終更新日付更新エラー"), MsgType::Error, MsgButtons::Ok);
            return false;
        }

        if (!DirectoryExistsEx(comS)) {
            fail(QStringLiteral("送信用フォルダの作成に失敗しました。"), MsgType::Error, MsgButtons::Yes);
            return false;
        }
        if (!removeIfThere(backupFile)) {
            fail(QStringLiteral("旧バックアップファイルが削除出来ません。"), MsgType::Error, MsgButtons::Yes);
            return false;
        }
        if (HENTTEXT != AccInf.ENTTEXT) {
            fail(QStringLiteral("送信元のデータ名が変更されたので送信出来ません。"), MsgType::Error, MsgButtons::Yes);
            return false;
        }
        const QString areaName = area >= 1 && area <= 10 ? Data_Name[area - 1] : QString();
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

        if (!fnSousinBackup(true))
            return false;
        step(1, QStringLiteral("送信用データ保存　終了"), TTusinStepState::Done);
        step(2, QStringLiteral("送信用データ圧縮　実行中"), TTusinStepState::Running);
        Pause();
        if (!removeIfThere(package)) {
            fail(QStringLiteral("旧圧縮ファイルが削除出来ません。"), MsgType::Error, MsgButtons::Yes);
            return false;
        }
        if (!QFile::exists(local(backupFile))) {
            fail(QStringLiteral("　\r\nバックアップファイルが見つかりません。\r\n "), MsgType::Error, MsgButtons::Yes);
            return false;
        }
        // The package reports its own failure.
        if (!TusinZipCreate(local(backupFile), local(package), PackagePassword(AccInf.PASWORD))) {
            if (Hooks.HideProgress)
                Hooks.HideProgress();
            return false;
        }
        Pause();
        step(2, QStringLiteral("送信用データ圧縮　終了"), TTusinStepState::Done);
        step(3, QStringLiteral("送信用データ暗号化　実行中"), TTusinStepState::Running);
        if (!QFile::exists(local(package))) {
            fail(QStringLiteral("　\r\n圧縮ファイルが見つかりません。\r\n "), MsgType::Error, MsgButtons::Yes);
            return false;
        }
        if (!removeIfThere(upload)) {
            fail(QStringLiteral("旧ワークファイルが削除出来ません。"), MsgType::Error, MsgButtons::Yes);
            return false;
        }
        if (!QFile::copy(local(package), local(upload))) {
            fail(QStringLiteral("　\r\n暗号失敗\r\n "), MsgType::Error, MsgButtons::Yes);
            return false;
        }
        step(3, QStringLiteral("送信用データ暗号化　終了"), TTusinStepState::Done);
        step(4, QStringLiteral("クラウドへデータ送信　実行中"), TTusinStepState::Running);
        Pause();
        if (!QFile::exists(local(upload))) {
            fail(QStringLiteral("　\r\n暗号化ファイルが見つかりません。\r\n "), MsgType::Error, MsgButtons::Yes);
            return false;
        }
        const qint64 localSize = QFileInfo(local(upload)).size();

        if (!fnServerInfo())
            return false;
        {
            TTusinFtp ftp(Settings, Ftp_Add, AccInf.WEB_HOLDER, Ftp_Pass);
            if (!ftp.Connect()) {
                ftp.Quit();
                fail(QStringLiteral("　\r\nサーバーの接続に失敗しました。\r\n "), MsgType::Error, MsgButtons::Ok);
                return false;
            }
            if (!ftp.ChangeDir(QStringLiteral("/") + digits)) {
                ftp.Quit();
                fail(QStringLiteral("　\r\n転送先のディレクトリが存在しません。\r\n "), MsgType::Error, MsgButtons::Ok);
                return false;
            }
            const bool hadFile = ftp.Size(remote) > 0;
            if (hadFile && !ftp.Rename(remote, remoteBak)) {
                ftp.Quit();
                fail(QStringLiteral("　\r\nデータの送信に失敗しました。\r\n "), MsgType::Error, MsgButtons::Ok);
                return false;
            }
            // A new file that is not confirmed whole never stays under the
            // remote name; the previous copy comes back from its "bak" name.
            auto rollback = [&] {
                if (ftp.Size(remote) >= 0)
                    ftp.Delete(remote);
                if (hadFile)
                    ftp.Rename(remoteBak, remote);
            };
            const bool stored = ftp.Store(local(upload), remote, progress);
            if (!stored) {
                const bool cancelled = ftp.Cancelled();
                // The control connection of a broken transfer may be gone.
                TTusinFtp repair(Settings, Ftp_Add, AccInf.WEB_HOLDER, Ftp_Pass);
                if (repair.Connect() && repair.ChangeDir(QStringLiteral("/") + digits)) {
                    if (repair.Size(remote) >= 0)
                        repair.Delete(remote);
                    if (hadFile)
                        repair.Rename(remoteBak, remote);
                }
                repair.Quit();
                ftp.Quit();
                if (cancelled) {
                    if (Hooks.HideProgress)
                        Hooks.HideProgress();
                } else {
                    fail(QStringLiteral("　\r\nデータの送信に失敗しました。\r\n "), MsgType::Error, MsgButtons::Ok);
                }
                return false;
            }
            Pause();
            if (ftp.Size(remote) != localSize) {
                rollback();
                ftp.Quit();
                fail(QStringLiteral("送信処理に失敗しました。ウイルス対策ソフトを実行中の場合は、終了してから再度送信を行ってください。"),
                     MsgType::Error, MsgButtons::Yes);
                return false;
            }
            if (hadFile && ftp.Size(remoteBak) > 0)
                ftp.Delete(remoteBak);
            ftp.Quit();
        }
        uploaded = true;

        TTusinSendDone v;
        v.AreaDigits = digits;
        v.Sg = Base64Param(AccInf.ENTTEXT.trimmed());
        v.Nendo = AccInf.NENDO;
        v.Kis = AccInf.KISHU.toDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("0000");
        v.Kie = AccInf.KIMATU.toDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("0000");
        v.Pa = AccInf.PASWORD;
        v.Yobi = QStringLiteral("%1%2").arg(itDataVerMajor, 2, 10, QLatin1Char('0')).arg(itDataVerMinor1, 2, 10, QLatin1Char('0'));
        v.OpName = fOpName;
        v.PcName = fPcName;
        TTusinAnswer a;
        try {
            a = Request(SendDoneRequest(tcCloudSendDone, Sserial, AccInf.WEB_HOLDER, v));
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
            const QString up = area >= 1 && area <= 10 ? Wp_Day[area - 1] : QString();
            if (up.size() < 19 || up <= startTime || !writeTime(up)) {
                fail(QStringLiteral("　\r\n送信エラー\r\n "), MsgType::Error, MsgButtons::Ok);
                return false;
            }
            completed = true;
            Dn_Day[area - 1] = Dn_Day2[area - 1] = QStringLiteral("-");
            return true;
        }
        const QString code = a.result(6);
        if (code != QLatin1String("000")) {
            fail(QStringLiteral("　\r\nサーバーエラー(") + code + QStringLiteral(")\r\n "), MsgType::Error, MsgButtons::Ok);
            return false;
        }
        const QString s = a.part(5, 8);
        sHizuke = s;
        const QString t = s.mid(0, 4) + QLatin1Char('/') + s.mid(4, 2) + QLatin1Char('/') + s.mid(6, 2) + QLatin1Char(' ') +
                          s.mid(8, 2) + QLatin1Char(':') + s.mid(10, 2) + QLatin1Char(':') + s.mid(12, 2);
        if (area >= 1 && area <= 10)
            Dn_Day[area - 1] = Dn_Day2[area - 1] = QStringLiteral("-");
        if (!writeTime(t)) {
            fail(QStringLiteral("ローカルデータの送信時間更新エラー"), MsgType::Error, MsgButtons::Ok);
            return false;
        }
        completed = true;
        step(4, QStringLiteral("クラウドへデータ送信　終了"), TTusinStepState::Done);
        Pause();
        return true;
    };

    bool failed = true;
    try {
        failed = !run();
    } catch (...) {
        for (const QString &f : {backupFile, package, upload})
            removeIfThere(f);
        F12Enabled = F5Enabled = true;
        throw;
    }
    for (const QString &f : {backupFile, package, upload})
        removeIfThere(f);
    F12Enabled = F5Enabled = true;
    if (Hooks.HideProgress)
        Hooks.HideProgress();
    if (uploaded && !completed)
        fnCloudJyoutai(area, 1);
    return failed;
}
