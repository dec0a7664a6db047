/*
 * Decides which data set the selection window hands on and whether the window may close. Choose
 * loads the focused row's two folders into the session, tests them according to FProcType, and
 * publishes an accepted choice through SystemDef. CloseQuery covers leaving without a choice: it
 * confirms the end of the program, falls back to the previous data set or restores the connection.
 * Both rely on CheckDataExists, where 1 means data is there, 0 means none, and other values stop
 * the choice.
 */
#include "datasets/DataSentakuChoice.h"

#include "database/AccessGates.h"
#include "database/DataModule.h"
#include "foundation/FolderUtils.h"
#include "foundation/GlobalRecords.h"
#include "foundation/MessageSink.h"
#include "foundation/TextUtils.h"
#include "platform/os/PathMap.h"

#include <QFileInfo>

namespace {

QString choiceNoDelim(const QString &APath) { return ExcludePathDelimiter(APath); }

} // namespace

bool TDataSentakuChoice::Choose()
{
    const int row = S.View->FocusedRow();
    if (row < 0)
        return false;
    bool chosen = false;
    const TDataListRec rec = S.GetRowRec(row);
    const bool branch = S.View->Row(row).Branch;
    S.FDataPath = S.GetLocalDataPath(row);
    S.FKyoyuDataPath = choiceNoDelim(rec.DataPath);
    // Clears the session's folders so that a refused row is not taken for the selection.
    auto refuse = [&] {
        S.FDataPath.clear();
        S.FKyoyuDataPath.clear();
    };
    auto accept = [&] {
        SystemDef.IBPATHDAT = S.FDataPath;
        SystemDef.IBPATHDAT_Kyoyu = S.FKyoyuDataPath;
        chosen = true;
    };
    // Turns an exception into a result code after showing it. If the validation then gives 1 the
    // code is -1, a failure without damage; otherwise it is -3, which makes refreshRefused mark
    // the row as damaged.
    auto check = [&] {
        try {
            return S.CheckDataExists(S.FDataPath);
        } catch (const std::exception &ex) {
            ShowMessageBox(QString::fromUtf8(ex.what()), MsgType::Error);
            return S.DM.ValidateFbDataBase(SystemDef.SERVERNAME, S.FDataPath, 1, 1) == 1 ? -1 : -3;
        }
    };
    auto refreshRefused = [&](int r) {
        refuse();
        S.RefreshRow(row);
        if (branch)
            S.View->FocusRow(row);
        if (r == -3) {
            // The refresh can leave another row focused, or none, so the focus is read again. The
            // mark is set after the refresh, which could otherwise overwrite it.
            const int now = S.View->FocusedRow() >= 0 ? S.View->FocusedRow() : row;
            S.View->SetDamaged(now, 1);
            S.View->UpdateFunctionKeys();
        }
    };

    // These two calls look for a place to write to, so the test is reversed: existing data (1) is
    // refused and an empty folder (0) goes on.
    if (S.FProcType == dsptNendoKosinCall || S.FProcType == dsptConvertCall) {
        if (S.FDataPath.compare(choiceNoDelim(SystemDef.IBPATHDAT), Qt::CaseInsensitive) == 0) {
            ShowMessageBox(QStringLiteral("このデータは現在選択中のデータです。\r他の場所を選んで下さい。"), MsgType::Information);
            refuse();
            return chosen;
        }
        const int r = check();
        if (r == 1) {
            ShowMessageBox(QStringLiteral("選択したパスには既にデータが存在します。\r他の場所を選んで下さい。"), MsgType::Information);
            refuse();
            return chosen;
        }
        if (r < 0) {
            refreshRefused(r);
            return chosen;
        }
        // Asks when the current data set has a shared folder apart from its local one but the
        // target's two folders are the same, because the result would then no longer be shared.
        if (S.FProcType == dsptNendoKosinCall && S.AppType == vqatSA
            && SystemDef.IBPATHDAT.compare(SystemDef.IBPATHDAT_Kyoyu, Qt::CaseInsensitive) != 0
            && S.FDataPath.compare(S.FKyoyuDataPath, Qt::CaseInsensitive) == 0) {
            if (ShowMessageBox(QStringLiteral("更新前データは共有データ領域で管理されています。\r今回指定した保存先では他のオペレータとデータが共有できません。\r共有の必要がなければこのメッセージを[OK]してください。\r共有する必要がある場合は[キャンセル]し、データ選択画面右上の「共有取得」ボタン\rより、共有データ領域をお選びください。"),
                               MsgType::Confirmation, MsgButtons::OkCancel)
                != mrOk)
                return chosen;
        }
        // The target is passed on in OneTimeDataPath, and IBPATHDAT keeps naming the current data
        // set, which is still the source.
        SystemDef.OneTimeDataPath = QStringLiteral("PATH1=%1").arg(S.FDataPath) + QStringLiteral("\r")
                                    + QStringLiteral("PATH2=%1").arg(S.FKyoyuDataPath);
        chosen = true;
        return chosen;
    }

    // Comes before check(), so a data set that must first be fetched from the shared server is
    // turned away without its local folder being examined.
    if (DataSentakuKyoyuState(rec) == 1 && SystemDef.KyoyuDataAutoCopy == 0) {
        ShowMessageBox(QStringLiteral("このデータは共有サーバーに保管されています。\r共有取得を実行してから選択して下さい。"),
                       MsgType::Information);
        return chosen;
    }
    const int r = check();
    if (r == 1) {
        if ((S.FProcType == dsptStartCall || S.FProcType == dsptMainCall) && S.View->Row(row).UpdateBlocked == 1) {
            ShowMessageBox(QStringLiteral("このデータは「データの更新」処理を行うことが禁止されています。\r"
                                          "データの詳細情報で「データの更新」の禁止を解除するか、以前のプログラムをご使用下さい。"),
                           MsgType::Warning);
            return chosen;
        }
        if (S.FProcType == dsptOnlySACall && rec.CloudShare == vqcsUse && IsCloudShare(false)) {
            ShowMessageBox(QStringLiteral("クラウドシェアデータのため選択できません。他の場所を選んで下さい。"), MsgType::Information);
            refuse();
            return chosen;
        }
        accept();
        return chosen;
    }
    if (r == 0) {
        if (S.FProcType == dsptOnlySACall) {
            // An empty folder is acceptable to this call unless OnlySA_Syori is 0.
            if (m_options.OnlySA_Syori == 0) {
                ShowMessageBox(QStringLiteral("この場所にはデータがありません。他の場所を選んで下さい。"), MsgType::Information);
                refuse();
                return chosen;
            }
            accept();
            return chosen;
        }
        // Making a new data set is an operation of its own; without it the
        // empty folder cannot be chosen.
        ShowMessageBox(QStringLiteral("選択したパスにはデータが存在しません。\r新規にデータを作成しますか？"),
                       MsgType::Confirmation, MsgButtons::YesNo);
        refuse();
        return chosen;
    }
    refreshRefused(r);
    return chosen;
}

// ------------------------------------------------------------- close

bool TDataSentakuChoice::CloseQuery(int &AResult, bool &AEscClose)
{
    if (AResult == mrOk)
        return true;
    if (S.FProcType == dsptMainCall && AResult == mrCancel && !AEscClose) {
        if (ShowMessageBox(SystemDef.AppName + QStringLiteral("を終了します。よろしいですか？"), MsgType::Confirmation,
                           MsgButtons::OkCancel)
            != mrOk) {
            AEscClose = false;
            return false;
        }
        AResult = 3; // mrAbort
        return true;
    }
    if (S.FProcType == dsptMainCall || S.FProcType == dsptSeisyouCall) {
        S.FDataPath = choiceNoDelim(S.FZenkaiDataPath);
        S.FKyoyuDataPath.clear();
        // Starts at -2 so that a blank previous folder does not count as 0, which would report the
        // data as deleted. An exception gives -1 and is likewise passed over without that message.
        int r = -2;
        if (!TrimZenHan(S.FDataPath).isEmpty()) {
            // A folder whose database is gone counts as deleted, before its
            // status is looked at.
            const QString db = DataSentakuDbFile(S.FDataPath);
            // The standalone type looks at the local file; the others ask the server, through the
            // installed check if there is one and otherwise through the data module.
            const bool exists = S.AppType == vqatSA ? QFileInfo(PathMap::toLocal(db)).isFile()
                                                  : (DataSentakuServerExists() ? DataSentakuServerExists()(db)
                                                                    : S.DM.ServerFileOperation(QStringLiteral("FExist"), db, QString()));
            try {
                r = exists ? S.CheckDataExists(S.FDataPath) : 0;
            } catch (const std::exception &) {
                r = -1;
            }
        }
        if (r == 1) {
            SystemDef.IBPATHDAT = S.FDataPath;
            // The previous data set is reopened by its local folder alone, so a shared folder left
            // from another choice must not stay beside it.
            SystemDef.IBPATHDAT_Kyoyu.clear();
        } else {
            if (r == 0)
                ShowMessageBox(QStringLiteral("前回選択したデータが削除されています。"), MsgType::Information);
            S.FDataPath.clear();
            // The main call cannot go on without a data set, so the window stays open; the other
            // call closes with an empty path.
            if (S.FProcType == dsptMainCall) {
                AEscClose = false;
                return false;
            }
        }
        return true;
    }
    // Choosing a target may have left the current data set disconnected. It is connected again
    // here, as the caller goes on with the folder still held in IBPATHDAT.
    if (S.FProcType == dsptNendoKosinCall && !S.DM.IBDatabaseDAT.isConnected())
        S.DM.fnAccDatConnected(SystemDef.SERVERNAME, SystemDef.IBPATHDAT);
    return true;
}
