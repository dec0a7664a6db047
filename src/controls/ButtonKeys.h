#pragma once
// Keys and marks of push buttons as a Windows user expects them.
//
// Enter on a focused push button presses that button. Qt gives Enter to a
// focused button only when it is auto-default; the program's buttons are not
// auto-default, so the rule is an application-wide filter instead. A default
// or auto-default button keeps Qt's own handling; with the focus on anything
// else Enter still goes to the dialog's default button.
//
// With the focus on a button, a button's mnemonic letter without Alt presses
// it (Y presses "はい(&Y)"), as the platform's dialogs do; in an edit, a list
// or the period panel the letter stays typed text.
//
// A window acts on a released key only when the key's press came to it: a box
// that closes on Escape's press leaves the release to the window beneath,
// whose key preview would close it too. A release acts only where its press
// acted, too: a press that did what the key does (Escape that closed a code
// search, PressActed) leaves its release nothing to do, however late it
// comes.
//
// A held key acts once: its repeats only type, in the widget its first press
// came to. They press no button (default or not), answer no box, move no page
// and reach no field that took the focus after the first press; a text field
// that had the focus types them as before. Once that window is gone they reach
// nothing, also when the platform lost some of them on the way (the repeats
// sent while the window was going away) and marks none of the rest.
//
// A label's letter ("データの更新(&U):") moves the focus to the label's field
// and changes nothing there, also when the field is a button: a check box does
// not tick. The button's own letter and Space still act on it.
//
// The default mark (the highlighted frame) is on the push button that has the
// focus; with the focus elsewhere it goes back to the window's default button.
#include <QtGlobal>

class QKeyEvent;
class QWidget;

// Installs the filter once for the running application (it stays until the
// application ends) and puts it ahead of the application's other filters, so
// that the key previews of the dialogs see no release that belongs to another
// window. The dialog base, the wizard frame and the program's start call it.
void InstallButtonKeys();

// Says that APress, a key's first press, did what the key does where it came
// to, in a window that acts on the key's release (Escape on the data dialogs):
// the release then reaches no window, its key preview included.
void PressActed(const QKeyEvent *APress);

// For a plain letter or digit (no Alt, Ctrl or Meta): presses the one shown,
// enabled button of ABox whose caption has that mnemonic, or moves the focus
// to the next of several, as Alt with the letter would. False when no button
// has it.
bool PressButtonMnemonic(QWidget *ABox, const QKeyEvent *AKey);

// Whether the push button (QPushButton or TxPlButton) shows the default mark:
// it has its window's focus, or it is the window's default button and the
// focus is on no other push button. The program's style and TxPlButton draw
// from it.
bool ShowsDefaultMark(const QWidget *AButton);
