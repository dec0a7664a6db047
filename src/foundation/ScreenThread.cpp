/*
 * Compares the calling thread with the one the application object lives in; without such an object
 * RequireScreenThread lets every caller through.
 */
#include "foundation/ScreenThread.h"

#include <QCoreApplication>
#include <QThread>

#include <string>

bool OnScreenThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void RequireScreenThread(const char *AWhat)
{
    if (!OnScreenThread())
        throw EOffScreenThread(std::string(AWhat) + " was asked for on a worker thread outside a progress-window run");
}
