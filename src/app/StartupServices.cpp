#include "app/StartupServices.h"

#include "controls/InputDlg.h"
#include "controls/InputDlgPrompt.h"
#include "controls/ScreenServices.h"
#include "database/AccessGates.h"
#include "database/MyNumberIOStore.h"
#include "datasets/DataSentakuLogic.h"
#include "dialogs/DbUpdateBox.h"
#include "dialogs/ListMessageBox.h"
#include "dialogs/ServerSentakuBox.h"
#include "foundation/MessageSink.h"

#include <memory>

namespace {

struct Installed {
    bool screen = false;
    bool prompt = false;
    bool listBox = false;
    bool updateGate = false;
    std::unique_ptr<TMyNumberIOStore> store;
};
Installed g_installed;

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
    IDbUpdateGate *gate = SetDbUpdateGate(nullptr);
    SetDbUpdateGate(gate);
    if (!gate) {
        InstallDbUpdateGate(ADM);
        g_installed.updateGate = true;
    }
    InstallServerSentakuChooser(ADM);
    if (!myNumberStore()) {
        g_installed.store = std::make_unique<TMyNumberIOStore>(ADM);
        setMyNumberStore(g_installed.store.get());
    }
}

void RemoveStartupServices()
{
    if (g_installed.store) {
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
