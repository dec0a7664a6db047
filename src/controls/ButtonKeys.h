#pragma once
// Keys of push buttons as a Windows user expects them.
//
// Enter on a focused push button presses that button. Qt gives Enter to a
// focused button only when it is auto-default, and an auto-default button
// with the focus also takes over the dialog's default mark; the program's
// buttons are not auto-default, so the rule is an application-wide filter
// instead. A default or auto-default button keeps Qt's own handling; with the
// focus on anything else Enter still goes to the dialog's default button.
//
// A box without an edit field answers the mnemonic letters of its buttons
// without Alt (Y presses "はい(&Y)"), as the platform's message box does.
#include <QtGlobal>

class QKeyEvent;
class QWidget;

// Installs the Enter filter once for the running application; it stays until
// the application ends. The dialog base and the program's start call it.
void InstallButtonEnterKey();

// For a plain letter or digit (no Alt, Ctrl or Meta): presses the one shown,
// enabled button of ABox whose caption has that mnemonic, or moves the focus
// to the next of several, as Alt with the letter would. False when no button
// has it.
bool PressButtonMnemonic(QWidget *ABox, const QKeyEvent *AKey);
