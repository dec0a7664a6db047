/*
 * Connects the program's screen services to the hooks through which other code reaches them, and
 * disconnects them again. Each optional service is installed only where its slot is empty, and
 * g_installed records what was put in, so that removal leaves foreign services alone. The server
 * chooser is the exception: it is installed and removed without a check. The data module handed to
 * the install must outlive the services that work on it.
 */
#include "app/StartupServices.h"

#include "communication/CloudShareTusin.h"
#include "controls/InputDlg.h"
#include "controls/InputDlgPrompt.h"
#include "controls/ScreenServices.h"
#include "database/AccessGates.h"
#include "database/MyNumberIOStore.h"
#include "datasets/DataSentakuLogic.h"
#include "dialogs/DataSentakuShareHooks.h"
#include "dialogs/DbUpdateBox.h"
#include "dialogs/ListMessageBox.h"
#include "dialogs/ServerSentakuBox.h"
#include "foundation/MessageSink.h"
#include "tusinforms/TusinSettei.h"

#include <memory>

namespace {

// The selection dialog's cloud buttons: the cloud-share settings dialog, and
// the send of a data set that starts sharing through the cloud-share service.
class TDataSentakuCloudTusin : public IDataSentakuCloud {
public:
    int CloudSet(QWidget *AParent, const QString &AFolder, int &ACloudLine, bool &AKara) override
    {
        return RunCloudSet(AParent, AFolder, ACloudLine, AKara);
    }
    int CloudSend(QWidget *, const QString &AFolder) override
    {
        // The service is looked up at each call, so one exchanged after the install is still used;
        // without a service the answer is 1, the value a failed send also gives.
        ICloudShareService *service = cloudShareService();
        return service ? service->SendBack(AFolder) : 1;
    }
};

// What this install owns. The two pointers keep objects alive whose raw addresses are registered
// elsewhere, so the registrations must go before the objects do.
struct Installed {
    bool screen = false;
    bool prompt = false;
    bool listBox = false;
    bool updateGate = false;
    bool cloud = false;
    std::unique_ptr<TMyNumberIOStore> store;
    std::unique_ptr<TDataSentakuCloudTusin> sentakuCloud;
};
Installed g_installed;

// The setter answers the previous sink, so the slot is read by emptying it and putting the value
// straight back.
bool sinkInstalled()
{
    IMessageSink *current = setMessageSink(nullptr);
    setMessageSink(current);
    return current != nullptr;
}

bool listMessageProcInstalled()
{
    TListMessageProc current = SetListMessageProc({});
    const bool installed = bool(current);
    SetListMessageProc(std::move(current));
    return installed;
}

} // namespace

void InstallStartupServices(TDM &ADM)
{
    // A repeated install first takes out the earlier one, so that no flag or owned object of it is
    // lost.
    RemoveStartupServices();
    if (!sinkInstalled()) {
        InstallScreenServices();
        g_installed.screen = true;
    }
    if (!passwordPrompt()) {
        InstallInputDlgPasswordPrompt();
        g_installed.prompt = true;
    }
    if (!listMessageProcInstalled()) {
        InstallListMessageBox();
        g_installed.listBox = true;
    }
    // The same read by exchange as in sinkInstalled: the old gate goes back before it is tested.
    IDbUpdateGate *gate = SetDbUpdateGate(nullptr);
    SetDbUpdateGate(gate);
    if (!gate) {
        InstallDbUpdateGate(ADM);
        g_installed.updateGate = true;
    }
    InstallServerSentakuChooser(ADM);
    if (!cloudShareService()) {
        InstallCloudShareTusin(&ADM);
        g_installed.cloud = true;
    }
    if (!DataSentakuCloud()) {
        g_installed.sentakuCloud = std::make_unique<TDataSentakuCloudTusin>();
        SetDataSentakuCloud(g_installed.sentakuCloud.get());
    }
    if (!myNumberStore()) {
        g_installed.store = std::make_unique<TMyNumberIOStore>(ADM);
        setMyNumberStore(g_installed.store.get());
    }
}

void RemoveStartupServices()
{
    // Clears the slot only while it still holds our object; the object itself dies with the reset
    // of g_installed at the end.
    if (g_installed.sentakuCloud && DataSentakuCloud() == g_installed.sentakuCloud.get())
        SetDataSentakuCloud(nullptr);
    if (g_installed.cloud) RemoveCloudShareTusin();
    if (g_installed.store) {
        // Unregistered before the store is destroyed, so that no caller finds a dangling pointer.
        if (myNumberStore() == g_installed.store.get()) setMyNumberStore(nullptr);
        g_installed.store.reset();
    }
    if (g_installed.updateGate) RemoveDbUpdateGate();
    if (g_installed.listBox) {
        SetListMessageProc({});
        SetListAskProc({});
    }
    RemoveServerSentakuChooser();
    if (g_installed.prompt) RemoveInputDlgPasswordPrompt();
    if (g_installed.screen) RemoveScreenServices();
    g_installed = Installed{};
}
