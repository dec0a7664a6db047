// The windows of the selection dialog's shared-data, take-out, migration,
// detail and cloud buttons: the shared-area chooser, the take-out box, the
// cloud settings, the converter run under its progress window and the input
// block while it runs; and the dialog's calls of these buttons. The hooks
// the program installs live here as well.
#include "dialogs/DataSentakuBoxUi.h"
#include "dialogs/DataSentakuBox.h"
#include "dialogs/DataSentakuShareHooks.h"

#include "controls/AnimeProgressDialog.h"
#include "controls/WorkRunner.h"
#include "database/DataModule.h"
#include "datasets/DataSentakuCloud.h"
#include "datasets/DataSentakuDetail.h"
#include "datasets/DataSentakuMigration.h"
#include "datasets/DataSentakuSharedData.h"
#include "datasets/DataSentakuTakeOut.h"
#include "dialogs/ConvertProgress.h"
#include "dialogs/DataMochidashiBox.h"
#include "dialogs/DataSyosaiInfoBox.h"
#include "foundation/MessageSink.h"

#include <QApplication>
#include <QEvent>

#include <utility>

namespace {

// The setters below store these pointers as given and nothing here deletes them, so the installer
// must keep the object alive until it sets another. Null is the starting state, and the calls
// below then answer with a fallback instead of opening anything.
IKyoyuAreaChooser *g_sentakuAreaChooser = nullptr;
IDataSentakuCloud *g_sentakuCloud = nullptr;
// Empty at the start; RunConverter then starts the real child process.
TConvertRunProc g_sentakuConvertRun;

// Swallows key and mouse-button input of one window while it is installed.
class TShareInputBlocker : public QObject {
public:
    // The window is also the QObject parent, so a filter still installed when the window is
    // destroyed goes with it.
    explicit TShareInputBlocker(QWidget *AWindow) : QObject(AWindow), m_window(AWindow) {}
    // Installed on the application, this sees the events of every object in the GUI thread.
    // Comparing window() covers the blocked window and its child widgets, while a separate
    // top-level window, such as a progress window with its cancel button, keeps its input. Event
    // types not listed, painting for one, pass through.
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override
    {
        switch (AEvent->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            // The application filter also meets objects that are not widgets, such as the native
            // window object behind a dialog. The cast gives null for these, and the input is
            // stopped once it reaches the widget itself.
            if (auto *w = qobject_cast<QWidget *>(AWatched); w && w->window() == m_window)
                return true;
            break;
        default:
            break;
        }
        return false;
    }

private:
    QWidget *m_window;
};

} // namespace

IKyoyuAreaChooser *SetKyoyuAreaChooser(IKyoyuAreaChooser *AChooser) { return std::exchange(g_sentakuAreaChooser, AChooser); }
IKyoyuAreaChooser *KyoyuAreaChooser() { return g_sentakuAreaChooser; }
IDataSentakuCloud *SetDataSentakuCloud(IDataSentakuCloud *ACloud) { return std::exchange(g_sentakuCloud, ACloud); }
IDataSentakuCloud *DataSentakuCloud() { return g_sentakuCloud; }
// Unlike the two setters above, this does not answer the previous value; passing an empty function
// brings the child process back.
void SetConverterRunForTests(TConvertRunProc AProc) { g_sentakuConvertRun = std::move(AProc); }

// The input block ends with the window at the latest.
TDataSentakuBoxUi::~TDataSentakuBoxUi() { BlockInput(false); }

// Answers the chosen kind, or -1 when the box is closed with anything but OK. -1 is therefore the
// value a caller must test before using the kind.
int TDataSentakuBoxUi::ChooseTakeOutKind(bool ALocked)
{
    auto *box = new TDataMochidashiBox(m_owner);
    box->ManualFree = true;
    // The box is deleted on both ways out, so the kind is read from it before the function
    // returns.
    std::unique_ptr<TDataMochidashiBox> owner(box);
    box->setProcType(0);
    box->setDataSyoriKbn(0);
    box->setDataLockKbn(ALocked ? 1 : 0);
    box->setPrepar(true);
    if (box->exec() != mrOk)
        return -1;
    return box->DataSyoriKbn();
}

bool TDataSentakuBoxUi::HasKyoyuAreaChooser() const { return g_sentakuAreaChooser != nullptr; }

bool TDataSentakuBoxUi::ChooseKyoyuArea(QString &ADrive, QString &APath, QString &AName)
{
    // Without a chooser the test stops at the null pointer: the answer is false and the three
    // strings stay as the caller passed them.
    return g_sentakuAreaChooser && g_sentakuAreaChooser->Choose(m_owner, ADrive, APath, AName);
}

bool TDataSentakuBoxUi::HasCloud() const { return g_sentakuCloud != nullptr; }

int TDataSentakuBoxUi::CloudSet(const QString &AFolder, int &ACloudLine, bool &AKara)
{
    // Without an installed cloud the answer is 1, which the interface reads as "the form did not
    // open"; ACloudLine and AKara are left unchanged.
    return g_sentakuCloud ? g_sentakuCloud->CloudSet(m_owner, AFolder, ACloudLine, AKara) : 1;
}

// The fallback 1 lies in the failed range of 1 to 9, so a missing cloud is never taken for a sent
// data set.
int TDataSentakuBoxUi::CloudSend(const QString &AFolder) { return g_sentakuCloud ? g_sentakuCloud->CloudSend(m_owner, AFolder) : 1; }

// Returns only when the converter has ended or could not start. The process is started from inside
// the progress window's loop, its finished signal stores the result and ends that loop, and a
// second wait covers a loop that ended early.
TConvertRunResult TDataSentakuBoxUi::RunConverter(const QString &AProgram, const QStringList &AArgs)
{
    // An installed replacement runs without any window and its result is handed on unchanged.
    if (g_sentakuConvertRun)
        return g_sentakuConvertRun(AProgram, AArgs);
    TxAnimeProgressDialog progress(m_owner);
    progress.SetCaption(QStringLiteral("データ移行"));
    progress.SetInfoLabel(QStringLiteral("データ移行中…"));
    progress.SetCancelBtnShow(true);
    TConverterProcess proc;
    TConvertRunResult result;
    bool running = false;
    progress.ExecuteUntilFinished(m_owner, [&] {
        // The lambdas hold references to the locals of this function. That works because the
        // function does not return before running is false.
        QObject::connect(&proc, &TConverterProcess::finished, &proc, [&] {
            running = false;
            result = proc.Result();
            progress.Finish();
        });
        // Cancel only passes the request to the process. The window stays until finished arrives,
        // so the result is still taken from the process.
        QObject::connect(progress.Form(), &TxProgressForm::cancelRequested, &proc, [&] { proc.Cancel(); });
        // Set before Start, so that a finished signal arriving during Start is not overwritten
        // afterwards and the wait below cannot hang on it.
        running = true;
        // A failed start is ended by hand here: the result is fetched and the window finished
        // without relying on the signal.
        if (!proc.Start(AProgram, AArgs)) {
            running = false;
            result = proc.Result();
            progress.Finish();
        }
    });
    // The window's loop may end first (the application is ending): the
    // converter is not killed half way.
    ServeEventsUntil([&running] { return !running; });
    progress.Hide();
    return result;
}

// AWork runs through the same RunWithProgress as the conversion below, on a worker, so it must not
// touch widgets directly.
void TDataSentakuBoxUi::RunWork(const QString &ACaption, const QString &AInfo, const std::function<void()> &AWork)
{
    TxAnimeProgressDialog progress(m_owner);
    progress.SetCaption(ACaption);
    progress.SetInfoLabel(AInfo);
    // The work is not told to stop: the window offers no Cancel.
    progress.SetCancelBtnShow(false);
    RunWithProgress(progress, m_owner, AWork);
}

bool TDataSentakuBoxUi::ConvertFb30(const TConvertFb30Rec &ARec)
{
    TxAnimeProgressDialog progress(m_owner);
    progress.SetCaption(QStringLiteral("データ移行"));
    progress.SetInfoLabel(QStringLiteral("準備中…"));
    progress.SetCancelBtnShow(false);
    // The view reports into the window above, so it is declared after it and destroyed before it.
    TConvertProgressDialog view(progress);
    bool ok = false;
    // On a worker behind the window, which stays painted meanwhile.
    RunWithProgress(progress, m_owner, [&] {
        view.BringToFront();
        // Written on the worker and read after RunWithProgress has returned; it stays false if the
        // conversion never gets this far.
        ok = DataConvertFb30(m_dm, ARec, &view);
    });
    m_owner->raise();
    m_owner->activateWindow();
    return ok;
}

// Switches the flag and the application filter together. A second BlockInput(true) finds the
// blocker in place and does not install another.
void TDataSentakuBoxUi::BlockInput(bool AOn)
{
    m_inputBlock = AOn;
    if (AOn && !m_blocker) {
        m_blocker = new TShareInputBlocker(m_owner);
        qApp->installEventFilter(m_blocker);
    } else if (!AOn && m_blocker) {
        qApp->removeEventFilter(m_blocker);
        delete m_blocker;
    }
}

// Made on first use and then reused as a child of the owner window. Values of the previous data
// set stay in it, so each use has to set all inputs again.
TDataSyosaiInfoBox *TDataSentakuBoxUi::DataSyosaiInfoBox()
{
    if (!m_syosaiBox) {
        m_syosaiBox = new TDataSyosaiInfoBox(m_dm, m_owner);
        m_syosaiBox->ManualFree = true;
    }
    return m_syosaiBox;
}

// The order is fixed: the setters store the inputs, setPrepar(true) builds the display from them,
// exec() runs the box, and only then are the results read back. A setter called after setPrepar
// would not reach the widgets.
void TDataSentakuBoxUi::ShowDetail(TDataSentakuDetailEdit &AEdit)
{
    TDataSyosaiInfoBox *box = DataSyosaiInfoBox();
    // AEdit.Rec must not be null. The box keeps the pointer and reads the row again for a rebuild,
    // so the row must stay in place while the box is open.
    TDataListRec &d = *AEdit.Rec;
    box->setProcType(0);
    box->setDataListRec(&d);
    box->setDataPath(AEdit.Folder);
    box->setData_UpdateLock(d.UpdateLock);
    box->setData_ReadOnly(d.ReadOnly);
    box->setListName(d.DataListName);
    box->setFormEnabled(AEdit.Enabled);
    box->setPrepar(true);
    const int r = box->exec();
    AEdit.Accepted = r == mrOk || r == QDialog::Accepted;
    // Copied after a cancel as well. Name and locks are then the values passed in, but Rebuilt may
    // be true: F7 followed by Cancel gives Accepted false and Rebuilt true, because the rebuild
    // has already been done.
    AEdit.ListName = box->ListName();
    AEdit.UpdateLock = box->Data_UpdateLock();
    AEdit.ReadOnly = box->Data_ReadOnly();
    AEdit.StatusClear = box->StatusClear();
    AEdit.Rebuilt = box->SaikotikuZumi();
}

// ---------------------------------------------- the dialog's share buttons

int TDataSentakuBox::KyoyuDataGet(int ASilent) { return TDataSentakuSharedData(*m_s).Get(ASilent); }
int TDataSentakuBox::KyoyuDataPut(int ASilent) { return TDataSentakuSharedData(*m_s).Put(ASilent); }
bool TDataSentakuBox::RefreshKyoyuData() { return TDataSentakuSharedData(*m_s).RefreshFetched(); }
void TDataSentakuBox::SetKyoyuLock(int AFetched, TDataSentakuRec &AEntry) { TDataSentakuSharedData(*m_s).SetLock(AFetched, AEntry); }
bool TDataSentakuBox::ReleaseKyoyuData() { return TDataSentakuSharedData(*m_s).Release(); }
bool TDataSentakuBox::SetDataLockCell(int ARow, int ALock, int AUser)
{
    return TDataSentakuSharedData(*m_s).SetDataLockCell(ARow, ALock, AUser);
}
void TDataSentakuBox::btnKyoyuDataDownClick() { TDataSentakuSharedData(*m_s).DownClick(); }
void TDataSentakuBox::btnKyoyuDataUpClick() { TDataSentakuSharedData(*m_s).UpClick(); }

// The box and the input block belong to the window side, so these two calls go to m_ui instead of
// a helper over *m_s.
TDataSyosaiInfoBox *TDataSentakuBox::DataSyosaiInfoBox() { return m_ui->DataSyosaiInfoBox(); }
bool TDataSentakuBox::InputBlocked() const { return m_ui->InputBlocked(); }
void TDataSentakuBox::DataLockCellClick(int ARow) { TDataSentakuSharedData(*m_s).DataLockCellClick(ARow); }
bool TDataSentakuBox::TakeOutBringBack() { return TDataSentakuTakeOut(*m_s).Run(); }
void TDataSentakuBox::btnDataConvertClick() { TDataSentakuMigration(*m_s).Run(); }
void TDataSentakuBox::btnDataInfoClick() { TDataSentakuDetail(*m_s).Run(); }
void TDataSentakuBox::btnCloudShareClick() { TDataSentakuCloud(*m_s).SettingsClick(); }
