/*
 * Rereads the data list one row per progress step. AskAndRun refuses while the grid does not
 * answer, asks the user, then hands over to Run. Its step lambda reloads the whole list at row 0
 * unless AppType is vqatSA, refreshes one row per call and returns false to stop.
 */
#include "datasets/DataSentakuListUpdate.h"

#include "foundation/MessageSink.h"

namespace {

const QString ListUpdateFailed = QStringLiteral("データリストの更新に失敗しました。\r");

} // namespace

void TDataSentakuListUpdate::AskAndRun()
{
    if (!S.View->GridEnabled()) {
        ShowMessageBox(QStringLiteral("データリストが応答状態ではないので処理は行えません。"), MsgType::Information);
        return;
    }
    if (ShowMessageBox(QStringLiteral("データリストの更新を行います。\rよろしいですか？"), MsgType::Confirmation,
                       MsgButtons::YesNo)
        != mrYes)
        return;
    Run();
}

void TDataSentakuListUpdate::Run()
{
    auto step = [this](int ARow, IDataSentakuUi::IProgress &AProgress) {
        try {
            if (ARow == 0 && S.AppType != vqatSA) {
                S.FDataSentakuList->RestoreDataRecNo();
                S.LoadDataList();
                S.View->DisplayDataList(-1);
            }
            // The row count is asked again on each step, after the reload at row 0, because that
            // reload can change the number of rows.
            if (AProgress.Cancelled() || ARow >= S.View->RowCount())
                return false;
            if (ARow % 5 == 0)
                AProgress.Text(QStringLiteral("データリスト（%1行目）の更新中…").arg(ARow + 1));
            S.RefreshOne(ARow);
        } catch (const std::exception &ex) {
            // A row that cannot be read is reported; the next rows still run.
            ShowMessageBox(ListUpdateFailed + QString::fromUtf8(ex.what()), MsgType::Error);
        }
        return true;
    };
    try {
        S.Ui->RunSteps(QStringLiteral("更新中"), QStringLiteral("データリストの更新中…"), step);
    } catch (const std::exception &ex) {
        // Only errors from outside the step arrive here, since the step catches its own.
        ShowMessageBox(ListUpdateFailed + QString::fromUtf8(ex.what()), MsgType::Error);
    }
    S.View->BringToFront();
    S.View->UpdateFunctionKeys();
}
