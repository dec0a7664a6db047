#pragma once
// What the tests of the backup worker share: the fixture's paths and the
// waits for a run's end and for a database's idle state.
#include "database/BackupRestoreThread.h"
#include "foundation/WorkWait.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>

namespace backuptest {

inline const QString Dat = QStringLiteral("X:\\dat\\tvacc2.fdb");
inline const QString Zen = QStringLiteral("X:\\zen\\tvacc2.fdb");
inline const QString Bk = QStringLiteral("X:\\bk\\tvacc2.fbk");

// Runs the worker until it reports its end (or 60 s pass).
inline void runToEnd(TBackupRestoreThread &w)
{
    QEventLoop loop;
    QObject::connect(&w, &TBackupRestoreThread::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    w.Start();
    loop.exec();
    ASSERT_TRUE(w.TerminatedFlg());
}

// Waits until no worker runs on the database (or 60 s pass).
inline void waitIdle(const QString &db)
{
    QEventLoop loop;
    bool idle = false;
    TBackupRestoreThread::WhenIdle(db, [&] {
        idle = true;
        loop.quit();
    });
    if (!idle) {
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    ASSERT_TRUE(idle);
}

// The main thread's waiter of a test: the test's own event loop (or 60 s).
class LoopWaiter : public IWorkWaiter {
public:
    void WaitFor(const TWorkStart &AStart) override
    {
        ++waits;
        QEventLoop loop;
        auto over = std::make_shared<bool>(false);
        QPointer<QEventLoop> live(&loop);
        AStart([over, live] {
            *over = true;
            if (live)
                live->quit();
        });
        if (!*over) {
            QTimer::singleShot(60000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        ASSERT_TRUE(*over);
    }
    int waits = 0;
};

} // namespace backuptest
