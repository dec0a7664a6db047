#pragma once
// The data module's two deferred actions, each a single-shot 100 ms timer
// that fires on the main thread once the current event has been handled:
//
//   TimerFormClose   closes a dialog whose start failed, after its own start
//                    has returned (the dialog base arms it);
//   TimerSyoriKidou  starts a registered dialog through the launcher slot
//                    (ShellHooks.h) after the event that asked for it.
//
// Each carries at most one pending action; arming it again replaces the
// pending one.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class TDataModuleTimers {
public:
    static constexpr int IntervalMs = 100;

    TDataModuleTimers();
    TDataModuleTimers(const TDataModuleTimers &) = delete;
    TDataModuleTimers &operator=(const TDataModuleTimers &) = delete;

    // Closes AForm (through its "close" slot) when TimerFormClose fires.
    void StartFormClose(QObject *AForm);
    void TimerFormCloseTimer();

    // Remembers a dialog start and arms TimerSyoriKidou; an empty AID only
    // remembers.
    void SetTimerSyoriKidou(const QString &AID, int AFormStyle, const QString &AOption);
    void TimerSyoriKidouTimer();

    QTimer TimerFormClose;
    QTimer TimerSyoriKidou;

    // The pending actions.
    QPointer<QObject> FormCloseTag;
    QString FSyoriID;
    int FSyoriFormStyle = 0;
    QString FSyoriOption;
};

// The timers of the process, made on first use (after the application
// object); DestroyDataModuleTimers frees them.
TDataModuleTimers &DataModuleTimers();
void DestroyDataModuleTimers();
