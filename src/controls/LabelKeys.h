#pragma once
// A label's letter as a Windows user expects it: Alt with the letter of
// "データの更新(&U):" moves the focus to the label's field and changes nothing
// there. Qt's label also clicks a button it is the buddy of (a check box
// would tick, a radio button would be chosen, a push button pressed); the
// button's own letter and Space still act on it.
//
// The rule is an application-wide filter, so that every label with a buddy
// keeps it, in the program's dialogs and in Qt's own.

// Installs the filter once for the running application (it stays until the
// application ends). The dialog base, the wizard frame and the program's
// start call it.
void InstallLabelKeys();
