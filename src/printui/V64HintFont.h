#pragma once
// The preview's large hint window: every hint of the program is shown in the
// bold system face. Set once at program start (needs the application object).
void InstallV64HintFont();
