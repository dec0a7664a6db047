#pragma once
// The three procedure slots through which the shared units call back into the
// application shell. The main form fills them when it is created and clears
// them when it is destroyed; an empty slot is never called, so every caller
// tests the slot first.
#include <QString>
#include <QVariant>
#include <functional>

// Starts a registered dialog by process name: (name, show type 0 modeless /
// 1 modal, option lines name=value) -> the dialog's result or -1.
using TSyoriKidouProc = std::function<int(const QString &AName, int AShowType, const QString &AOptions)>;
// Validates a data set's database: (host, data folder, silent) -> a variant
// holding the validation result (0 means damaged).
using TDataHasonCheckProc = std::function<QVariant(const QString &AHostName, const QString &ADataName, int ASilent)>;
// Asks the menu host something: (request code, text) -> answer.
using TMenuHostProc = std::function<int(int ACode, const QString &AText)>;

extern TSyoriKidouProc SyoriKidouProc;
extern TDataHasonCheckProc DataHasonCheckProc;
extern TMenuHostProc MenuHostProc;

// The menu-host answer of a program without a menu window: 0 to everything.
int NoMenuHost(int ACode, const QString &AText);

// Fills the slots the way the main form does: the launcher of the form-class
// registry (SyoriKidou), the given validation and NoMenuHost.
void InstallShellHooks(TDataHasonCheckProc ADataHasonCheck);
// Empties all three slots.
void ClearShellHooks();

// The shell owns the shared progress dialog; it fills this slot with a routine
// that hides the dialog while it shows, so that a message asked for in the
// middle of a long step is not covered. Not touched by the two routines above.
extern std::function<void()> HideAnimeDialogProc;
// Calls HideAnimeDialogProc when it is set.
void HideAnimeDialog();
