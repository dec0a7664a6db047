#pragma once
// The one way the screens run long work: the work runs on a worker thread
// while the progress window shows modally over the calling window (its modal
// loop keeps every window painted), reports through the window's progress
// hook and may be stopped by its Cancel button. Every window the work asks
// for (message and list boxes, the folder and computer choosers, the password
// prompt, hiding the shared progress window) appears on the screen thread
// while the worker waits for the answer. The runner knows no engine: the
// callers bring the work.
//
// The runner ends only when the worker has ended. Should the window's loop
// end first (the application was told to end), it goes on serving the
// worker's requests, answering boxes without showing them (Escape's answer,
// choices cancelled); a fatal database error's end of the program waits for
// the run (foundation/WorkWait.h). An end of the program from under the
// loop (an exit() on the screen thread) does not wait for the worker
// (EndWorkers): the work is told it is cancelled and its requests are
// answered as above without the screen thread, while the process ends.
//
// The screen side of the engine's wait (foundation/WorkWait.h) lives here
// too: on the screen thread it keeps the events going until the work is over;
// InstallScreenServices installs it.
#include "controls/AnimeProgressDialog.h"
#include "foundation/WorkProgress.h"
#include "foundation/WorkWait.h"

#include <QString>

#include <functional>

class QWidget;

// The progress window as a progress hook. Calls from any thread reach the
// window on the screen thread (queued from a worker, in order); Cancelled()
// reads the window's Cancel flag. The hook must not outlive ADialog.
class TProgressWindowHook : public IWorkProgress {
public:
    explicit TProgressWindowHook(TxAnimeProgressDialog &ADialog) : m_dialog(ADialog) {}
    void SetInfoLabel(const QString &AText) override;
    void SetProgressText(const QString &AText) override;
    bool Cancelled() const override;
    // Brings the window to the front.
    void BringToFront();

private:
    TxAnimeProgressDialog &m_dialog;
};

// Runs AWork on a worker thread while ADialog shows modally over ASender's
// window. Returns once the worker has ended and raises the work's error again
// with its own type; raises std::runtime_error when the work could not start
// because the application is ending, and when another run is on (from any
// thread, a box that run's worker waits for included): one run at a time, the
// run that is on left untouched. AWork must not touch widgets.
void RunWithProgress(TxAnimeProgressDialog &ADialog, QWidget *ASender, const std::function<void()> &AWork);
// The same, the work reporting through the window's progress hook.
void RunWithProgress(TxAnimeProgressDialog &ADialog, QWidget *ASender,
                     const std::function<void(IWorkProgress &AProgress)> &AWork);

// Runs the screen thread's events, user input held back, until ADone answers
// true: for a caller whose window's loop ended before the work it waits for
// (a loop started while the application is told to end returns at once).
// ADone must turn true from an event of this thread.
void ServeEventsUntil(const std::function<bool()> &ADone);

// The screens' waiter of foundation/WorkWait.h: on the screen thread it runs
// the thread's events until the work is over (the windows stay painted and
// take their input as before).
IWorkWaiter *screenWorkWaiter();
