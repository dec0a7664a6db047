/*
 * Defines the callback slots of the shell and sets or empties three of them as a group, while the
 * progress-dialog slot stays as its owner left it.
 */
#include "foundation/ShellHooks.h"

#include "foundation/ProcessLauncher.h"

TSyoriKidouProc SyoriKidouProc;
TDataHasonCheckProc DataHasonCheckProc;
TMenuHostProc MenuHostProc;
std::function<void()> HideAnimeDialogProc;

int NoMenuHost(int ACode, const QString &AText)
{
    Q_UNUSED(ACode);
    Q_UNUSED(AText);
    return 0;
}

void InstallShellHooks(TDataHasonCheckProc ADataHasonCheck)
{
    SyoriKidouProc = [](const QString &name, int showType, const QString &options) {
        return SyoriKidou(name, showType, options);
    };
    DataHasonCheckProc = std::move(ADataHasonCheck);
    MenuHostProc = &NoMenuHost;
}

void ClearShellHooks()
{
    SyoriKidouProc = nullptr;
    DataHasonCheckProc = nullptr;
    MenuHostProc = nullptr;
}

void HideAnimeDialog()
{
    // Calling an empty std::function throws std::bad_function_call, hence the test.
    if (HideAnimeDialogProc)
        HideAnimeDialogProc();
}
