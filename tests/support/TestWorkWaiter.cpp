/*
 * Blocks the caller in a nested Qt event loop until the started work reports its end, and offers
 * one static waiter for the whole process.
 */
#include "TestWorkWaiter.h"

#include <QEventLoop>
#include <QPointer>

#include <memory>

namespace tvtest {

void LoopWorkWaiter::WaitFor(const TWorkStart &AStart)
{
    QEventLoop loop;
    auto over = std::make_shared<bool>(false);
    QPointer<QEventLoop> live(&loop);
    AStart([over, live] {
        *over = true;
        if (live)
            live->quit();
    });
    // Work that ended inside AStart has already set the flag; its quit() came before exec() and
    // would not stop it.
    if (!*over)
        loop.exec();
}

void installTestWorkWaiter()
{
    static LoopWorkWaiter waiter;
    if (!workWaiter())
        setWorkWaiter(&waiter);
}

} // namespace tvtest
