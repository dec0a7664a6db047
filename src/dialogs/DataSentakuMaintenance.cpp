// The windows of the selection dialog's maintenance keys (F2 to F7): the
// progress window, the controls switched off during a transfer, the folder
// choosers of save (F6) and restore (F7) and the area name input (F4); and
// the dialog's calls of these keys. The sequences themselves run in
// src/datasets (DataSentakuCopyPaste.h ...).
#include "dialogs/DataSentakuBoxUi.h"
#include "dialogs/DataSentakuBox.h"

#include "controls/AnimeProgressDialog.h"
#include "controls/InputDlg.h"
#include "datasets/DataSentakuBackupRestore.h"
#include "datasets/DataSentakuCopyPaste.h"
#include "datasets/DataSentakuCreate.h"
#include "datasets/DataSentakuDelete.h"
#include "datasets/DataSetMaintenanceRules.h"
#include "dialogs/FileOperationBox.h"
#include "foundation/FolderUtils.h"
#include "foundation/GlobalRecords.h"
#include "foundation/MessageSink.h"

#include <QDialog>
#include <QTimer>

#include <exception>

namespace {

// The progress window of one operation, hidden on every way out.
class TMaintenanceProgress : public IDataSentakuUi::IProgress {
public:
    // Caption, text and the missing cancel button are set before Execute, so the window never
    // starts out with other contents.
    TMaintenanceProgress(QWidget *AOwner, const QString &ACaption, const QString &AInfo) : m_dlg(AOwner)
    {
        m_dlg.SetCaption(ACaption);
        m_dlg.SetInfoLabel(AInfo);
        m_dlg.SetCancelBtnShow(false);
        m_dlg.Execute(AOwner);
    }
    // Also runs while an exception unwinds, when the caller's unique_ptr is destroyed. After an
    // explicit Hide() the window is simply told to hide a second time.
    ~TMaintenanceProgress() override { m_dlg.Hide(); }
    void Info(const QString &AText) override { m_dlg.SetInfoLabel(AText); }
    void Hide() override { m_dlg.Hide(); }

private:
    TxAnimeProgressDialog m_dlg;
};

// A cancellable progress window as the steps see it.
class TMaintenanceStepProgress : public IDataSentakuUi::IProgress {
public:
    // Only a reference is kept, so the dialog must outlive this object. RunSteps declares the
    // dialog first, and locals are destroyed in reverse order.
    explicit TMaintenanceStepProgress(TxAnimeProgressDialog &ADlg) : m_dlg(ADlg) {}
    void Info(const QString &AText) override { m_dlg.SetInfoLabel(AText); }
    void Hide() override { m_dlg.Hide(); }
    void Text(const QString &AText) override { m_dlg.SetProgressText(AText); }
    // This only reports the request. Nothing here stops a run on its own: a step has to ask and
    // then return false or throw.
    bool Cancelled() const override { return m_dlg.Cancel(); }

private:
    TxAnimeProgressDialog &m_dlg;
};

// The closing "|" matters: it is what separates the short hint from the long one when the
// chooser's hint is put together.
const QString MaintenanceHintTail = QStringLiteral("変更する場合は［参照］を押してください。|");
const QString MaintenanceHintLong = QStringLiteral("\r\n前回保存又は復元を行った場所を初期値として表示しています。それ以前の場所もリストから選択できます。その他の場所を指定する場合は［参照］を押してください。\r\n［OK］を押すと処理を実行します。");

// Fills the settings that save and restore share. The boxes are reused, so each opening sets all
// of these fields again and nothing is left from the time before. Save passes type 3 and restore
// type 2; both use the same history section, so they share one list of places.
void maintenancePrepareChooser(TFileOperationBox &ABox, int AProcType, const QString &ATitle, const QString &ACaption,
                               const QString &AHintHead)
{
    ABox.ProcType = AProcType;
    ABox.IniRead = true;
    ABox.IniWrite = true;
    ABox.IniFolder = SystemDef.INI;
    ABox.IniFile = QStringLiteral("history.ini");
    ABox.IniSection = QStringLiteral("DataBackFolder");
    ABox.WindowTitle = ATitle;
    ABox.MainCaption = ACaption;
    ABox.MainCaptionColor = QColor(Qt::red);
    ABox.FileCaption = QStringLiteral("保存先の場所:");
    ABox.DefaultFolder = SystemDef.USER;
    ABox.DefaultFile.clear();
    // The head appears twice on purpose: head + tail gives the short text up to "|", and head +
    // long text gives the part after it.
    ABox.FolderHint = AHintHead + MaintenanceHintTail + AHintHead + MaintenanceHintLong;
    ABox.RefusedFolders = {ExcludePathDelimiter(SystemDef.APPTEMP)};
}

} // namespace

TDataSentakuBoxUi::TDataSentakuBoxUi(TDM &ADM, QWidget *AOwner) : m_dm(ADM), m_owner(AOwner) {}


// The lists hold plain pointers, which SetBusy dereferences when it switches on, so the widgets
// must still exist then. Null entries are skipped.
void TDataSentakuBoxUi::setBusyWidgets(QList<QWidget *> AAll, QList<QWidget *> AList)
{
    m_busyAll = std::move(AAll);
    m_busyList = std::move(AList);
}

std::unique_ptr<IDataSentakuUi::IProgress> TDataSentakuBoxUi::Progress(const QString &ACaption, const QString &AInfo)
{
    return std::make_unique<TMaintenanceProgress>(m_owner, ACaption, AInfo);
}

// Calls nest: switching on pushes one set of states and switching off pops the latest. If a button
// is already off when the outer call comes, both levels save false and it is still off at the end;
// a button that was on comes back only with the outer call's end. AListOnly counts only when
// switching on, since the popped set knows its own widgets.
void TDataSentakuBoxUi::SetBusy(bool AOn, bool AListOnly)
{
    if (AOn) {
        // Each widget gets its earlier state back when the step ends.
        QList<QPair<QPointer<QWidget>, bool>> states;
        for (QWidget *w : AListOnly ? m_busyList : m_busyAll)
            if (w) {
                // The state must be read before the widget is disabled. isEnabled() is also false
                // under a disabled parent, so a list that names a parent ahead of its child would
                // save false for the child. The QPointer turns null if the widget is deleted in
                // the meantime.
                states.append({QPointer<QWidget>(w), w->isEnabled()});
                w->setEnabled(false);
            }
        // Pushed even when no widget was switched off, so that the matching call finds its own set
        // and not that of an outer level.
        m_busyStack.append(states);
        return;
    }
    // A switch-off without a matching switch-on does nothing.
    if (m_busyStack.isEmpty())
        return;
    for (const auto &w : m_busyStack.takeLast())
        if (w.first)
            w.first->setEnabled(w.second);
}

// Calls AStep with 0, 1, 2 and so on until it returns false. A step that returns true for 0 and 1
// and false for 2 is called three times. The function returns only when the run has ended, which
// is why the lambda may hold its locals by reference.
void TDataSentakuBoxUi::RunSteps(const QString &ACaption, const QString &AInfo, const TStep &AStep)
{
    TxAnimeProgressDialog progress(m_owner);
    progress.SetCaption(ACaption);
    progress.SetInfoLabel(AInfo);
    progress.SetCancelBtnShow(true);
    TMaintenanceStepProgress view(progress);
    int n = 0;
    // Each step after the first runs from a timer, where nothing may throw:
    // what a step throws ends the run and comes out of ExecuteUntilFinished.
    std::function<void()> step = [&] {
        try {
            if (!AStep(n, view)) {
                progress.Finish();
                return;
            }
        } catch (...) {
            // The exception is stored in the dialog, because it must not pass through Qt's event
            // loop.
            progress.Finish(std::current_exception());
            return;
        }
        ++n;
        // Going through the event loop between steps lets the window repaint and take a click on
        // cancel. With the form as context, a pending call is dropped if the form is destroyed.
        QTimer::singleShot(0, progress.Form(), step);
    };
    try {
        progress.ExecuteUntilFinished(m_owner, step);
    } catch (...) {
        // The window goes away before the exception travels on, so it does not stand over a
        // message the caller may show.
        progress.Hide();
        throw;
    }
    progress.Hide();
}

// winId() creates the native window if the owner has none yet. Without an owner the result is 0.
qint64 TDataSentakuBoxUi::WindowHandle() const { return m_owner ? qint64(m_owner->winId()) : 0; }

// The choosers are kept for the dialog's life and opened again on every F6
// and F7: closing one must not free it (the dialog owns it).
TFileOperationBox *TDataSentakuBoxUi::FileOperationBox()
{
    if (!m_fileBox) {
        m_fileBox = new TFileOperationBox(m_owner);
        m_fileBox->ManualFree = true;
    }
    return m_fileBox;
}

TFileOperationBoxEx1 *TDataSentakuBoxUi::FileOperationBoxEx1()
{
    if (!m_fileBoxEx1) {
        m_fileBoxEx1 = new TFileOperationBoxEx1(m_owner);
        m_fileBoxEx1->ManualFree = true;
    }
    return m_fileBoxEx1;
}

TInputDlgBox *TDataSentakuBoxUi::InputDlg()
{
    // Made on first use and kept, so values from an earlier input are still in it; AskAreaName
    // therefore sets its fields each time.
    if (!m_inputDlg)
        m_inputDlg = new TInputDlgBox(m_owner);
    return m_inputDlg;
}

// Returns false on cancel and leaves AFolder untouched.
bool TDataSentakuBoxUi::ChooseBackupFolder(QString &AFolder)
{
    TFileOperationBox *box = FileOperationBox();
    maintenancePrepareChooser(*box, 3, QStringLiteral("データの保存"), QStringLiteral("選択中のデータを保存します。"),
                              QStringLiteral("ﾃﾞｰﾀを保存する場所を選択します。"));
    // Comes after the fields are filled and before exec(). The other two boxes follow the same
    // order.
    box->setPrepare(true);
    if (box->exec() != mrOk)
        return false;
    AFolder = box->ResultFilePath();
    return true;
}

// Offers two ways: button 1, preset here, restores from a chosen folder and button 2 from the
// program's default place. On cancel neither output is changed.
bool TDataSentakuBoxUi::ChooseRestoreSource(QString &AFolder, bool &ADefaultPlace)
{
    TFileOperationBoxEx1 *box = FileOperationBoxEx1();
    maintenancePrepareChooser(*box, 2, QStringLiteral("データの復元"),
                              QStringLiteral("指定された保存先の場所にバックアップファイルがある場合は、商号、会計期間および仕訳数をチェックし、条件が満たされれば復元されます。"),
                              QStringLiteral("ﾃﾞｰﾀが保存されている場所を選択します。"));
    box->BtnCaption1 = QStringLiteral("保存先の場所を選択して復元する");
    box->BtnCaption2 = QStringLiteral("プログラムの既定の保存先の場所より復元する");
    box->setCheckedBtn(1);
    box->setPrepare(true);
    if (box->exec() != mrOk)
        return false;
    // With button 2 AFolder comes back empty, so a caller must look at ADefaultPlace before using
    // the folder.
    ADefaultPlace = box->CheckedBtn() == 2;
    AFolder = ADefaultPlace ? QString() : box->ResultFilePath();
    return true;
}

bool TDataSentakuBoxUi::AskAreaName(QString &AName)
{
    TInputDlgBox *dlg = InputDlg();
    dlg->WindowTitle = QStringLiteral("データの領域追加");
    dlg->MainCaption = QStringLiteral("新しく作成するフォルダ名を入力して下さい。");
    dlg->MainCaptionColor = m_owner->palette().color(QPalette::WindowText);
    dlg->InputHint = QStringLiteral("新しく作成するフォルダ名を入力します。");
    // AName works both ways: its value on entry is the proposed text, and it is replaced only when
    // the input is accepted.
    dlg->InputText = AName;
    dlg->InputMaxLength = AreaNameMaxLength;
    dlg->InputImeOff = true;
    dlg->InputType = 40;
    dlg->SetPrepare(true);
    if (dlg->exec() != QDialog::Accepted)
        return false;
    AName = dlg->InputText;
    return true;
}

// ------------------------------------------------- the dialog's keys F2 to F7

bool TDataSentakuBox::CopyPasteData() { return TDataSentakuCopyPaste(*m_s).Run(); }
// Each key call builds a new sequence object on the shared session *m_s and drops it when the call
// returns. Whatever has to last from one key to the next must therefore live in the session.
bool TDataSentakuBox::NewData() { return TDataSentakuCreate(*m_s).NewData(); }
bool TDataSentakuBox::AddBranchData() { return TDataSentakuCreate(*m_s).AddBranchData(); }
bool TDataSentakuBox::AddArea() { return TDataSentakuCreate(*m_s).AddArea(); }
bool TDataSentakuBox::DeleteData(bool AShowError) { return TDataSentakuDelete(*m_s).Run(AShowError); }
int TDataSentakuBox::BackupData(const QString &AFolder) { return TDataSentakuBackupRestore(*m_s).Backup(AFolder); }
int TDataSentakuBox::RestoreData(const QString &AFolder, bool ACloudRestore)
{
    return TDataSentakuBackupRestore(*m_s).Restore(AFolder, ACloudRestore);
}
void TDataSentakuBox::SetDataStatus(const QString &AFolder, int AStatus) { m_s->SetDataStatus(AFolder, AStatus); }
// Hands out the same box that the interface's own methods open, so settings made through it by a
// caller are overwritten at the next save.
TFileOperationBox *TDataSentakuBox::FileOperationBox() { return m_ui->FileOperationBox(); }
TFileOperationBoxEx1 *TDataSentakuBox::FileOperationBoxEx1() { return m_ui->FileOperationBoxEx1(); }
TInputDlgBox *TDataSentakuBox::InputDlg() { return m_ui->InputDlg(); }
