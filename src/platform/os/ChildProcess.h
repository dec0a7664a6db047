#pragma once
// How the program's children start. The program blocks the end signals on
// every thread but the one that takes them (app/SeisyouMain.cpp), and a child
// keeps the mask of the thread that started it through its exec: a browser
// started for the help would then ignore SIGTERM, SIGINT and SIGHUP.
class QProcess;

// A child the program starts ends with it: killed when the thread that
// started it ends (the program's end included), given no descriptor of the
// program beyond the standard ones (an inherited database file would keep the
// data set locked after the program is gone), and taking the end signals as
// any program does. Set on every process object the program starts, before
// its start.
void tieToProgram(QProcess &AProcess);

// Every child made by fork() from now on (the desktop's opener of the help
// and of a box's link, the engine's own) starts with an empty signal mask.
// Children of QProcess::start are made without fork's handlers: tieToProgram
// empties theirs. Once per process; later calls do nothing.
void emptySignalMaskInForkedChildren();
