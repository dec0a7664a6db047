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
