/*
 * Postpones two actions, closing a form and launching a dialog by ID, with timers kept in one
 * object that is created on demand. A setter stores the arguments and starts its timer; the
 * timeout handler takes them out again and acts on them.
 */
#include "database/DataModuleTimers.h"

#include "foundation/ShellHooks.h"

#include <memory>

namespace {
std::unique_ptr<TDataModuleTimers> g_timers;
}

TDataModuleTimers::TDataModuleTimers()
{
    for (QTimer *t : {&TimerFormClose, &TimerSyoriKidou}) {
        t->setSingleShot(true);
        t->setInterval(IntervalMs);
    }
    QObject::connect(&TimerFormClose, &QTimer::timeout, [this] { TimerFormCloseTimer(); });
    QObject::connect(&TimerSyoriKidou, &QTimer::timeout, [this] { TimerSyoriKidouTimer(); });
}

void TDataModuleTimers::StartFormClose(QObject *AForm)
{
    FormCloseTag = AForm;
    TimerFormClose.start();
}

void TDataModuleTimers::TimerFormCloseTimer()
{
    TimerFormClose.stop();
    // The QPointer turns null if the form was destroyed while the timer ran, and then there is
    // nothing to close.
    if (!FormCloseTag)
        return;
    QObject *form = FormCloseTag.data();
    FormCloseTag.clear();
    // Queued, like a posted close message: the form closes from the event loop.
    QMetaObject::invokeMethod(form, "close", Qt::QueuedConnection);
}

void TDataModuleTimers::SetTimerSyoriKidou(const QString &AID, int AFormStyle, const QString &AOption)
{
    FSyoriID = AID;
    FSyoriFormStyle = AFormStyle;
    FSyoriOption = AOption;
    if (!AID.isEmpty())
        TimerSyoriKidou.start();
}

void TDataModuleTimers::TimerSyoriKidouTimer()
{
    TimerSyoriKidou.stop();
    // Copied and cleared before the call, because the launched procedure may itself request
    // another start, whose values would be wiped by clearing afterwards.
    const QString id = FSyoriID;
    const int formStyle = FSyoriFormStyle;
    const QString option = FSyoriOption;
    FSyoriID.clear();
    FSyoriFormStyle = 0;
    FSyoriOption.clear();
    if (SyoriKidouProc)
        SyoriKidouProc(id, formStyle, option);
}

TDataModuleTimers &DataModuleTimers()
{
    if (!g_timers)
        g_timers = std::make_unique<TDataModuleTimers>();
    return *g_timers;
}

void DestroyDataModuleTimers()
{
    g_timers.reset();
}
