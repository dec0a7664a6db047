#pragma once
// The program's entry routine: start-up, log-on, the wizard and the event
// loop, and the one shut-down every way out passes through; answers the exit
// code (the run's EndState: 0 written, 1 cancelled, 2 failed or ended early).
// A QApplication must exist.
#include <QString>
#include <QStringList>
#include <functional>

class TSeisyouForm;

struct TSeisyouRunHooks {
    // Called once page 1 shows after the log-on; tests close the form here.
    std::function<void(TSeisyouForm &)> onPage1;
    // Called when the main form exists, before the log-on opens.
    std::function<void(TSeisyouForm &)> onForm;
    // Each step of the shut-down by name, in order (tests record it).
    std::function<void(const QString &)> onStep;
};

int RunSeisyou(const QString &AProgramFile, const QStringList &AArgs, const TSeisyouRunHooks &AHooks = {});

// The program: the end signals taken on a thread of its own (before any other
// thread starts), the application, the engine's root, the screen services,
// then RunSeisyou with the arguments after the program's name. AProgramFile
// stands for the running program when given (its folder holds "AppInfo.ini").
int SeisyouProgramMain(int argc, char *argv[], const TSeisyouRunHooks &AHooks = {}, const QString &AProgramFile = {});
