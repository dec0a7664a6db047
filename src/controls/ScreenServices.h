#pragma once
// What the program installs at start so that the engine's messages, folder
// choices and input-method notifications reach the screen: the message box,
// (TMessageBox2, for simple and composed messages), the folder and computer
// choosers, the wait for engine work that goes on from events (WorkRunner.h)
// the input-method hook and Enter on a focused push button (ButtonKeys.h,
// which stays when the services are removed).
void InstallScreenServices();
// Puts the engine's defaults back (console messages, cancelled choices).
void RemoveScreenServices();
// Makes Japanese (Japan) the default locale and loads Qt's own Japanese
// texts (file dialogs, standard buttons) from Qt's translations folder; call
// once before the first window. The default locale gives the names of file
// types and what the widgets show; the program's own numbers and dates are
// written and read in fixed formats and do not follow it. False when the
// translation file is not installed (the texts stay English).
bool InstallQtTranslation();
