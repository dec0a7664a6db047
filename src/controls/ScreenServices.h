#pragma once
// What the program installs at start so that the engine's messages, folder
// choices and input-method notifications reach the screen: the message box,
// the folder and computer choosers and the input-method hook.
void InstallScreenServices();
// Puts the engine's defaults back (console messages, cancelled choices).
void RemoveScreenServices();
