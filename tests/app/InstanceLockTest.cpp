#include "CallerServer.h"
#include "AppTestSupport.h"
#include "platform/os/InstanceLock.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

using apptest::Caller;

TEST(InstanceLock, OneHolderAtATime)
{
    apptest::Installation inst;
    EXPECT_FALSE(InstanceLock::isHeld(QStringLiteral("SEISYOU_RENDO")));
    TNamedLock first(QStringLiteral("SEISYOU_RENDO"));
    ASSERT_TRUE(first.tryAcquire());
    EXPECT_TRUE(InstanceLock::isHeld(QStringLiteral("SEISYOU_RENDO")));
    TNamedLock second(QStringLiteral("SEISYOU_RENDO"));
    EXPECT_FALSE(second.tryAcquire()); // a second start in the same instant loses
    // Another process sees it held too (flock, not a process-local flag).
    QProcess flock;
    flock.start(QStringLiteral("flock"), {QStringLiteral("-n"), InstanceLock::lockPath(QStringLiteral("SEISYOU_RENDO")),
                                          QStringLiteral("true")});
    ASSERT_TRUE(flock.waitForFinished(5000));
    EXPECT_NE(flock.exitCode(), 0);
    first.release();
    EXPECT_FALSE(InstanceLock::isHeld(QStringLiteral("SEISYOU_RENDO")));
    EXPECT_TRUE(second.tryAcquire());
}

TEST(CallerLink, SendsLinesAndNeverWaitsForADeadCaller)
{
    apptest::Installation inst;
    Caller caller(4711);
    TCallerLink link(4711);
    // The server accepts in the event loop; the connection is queued meanwhile.
    EXPECT_TRUE(link.send(QStringLiteral("DISABLE")));
    EXPECT_TRUE(link.send(QStringLiteral("RESULT 32769 5 0")));
    EXPECT_EQ(caller.drain(2), (QStringList{QStringLiteral("DISABLE"), QStringLiteral("RESULT 32769 5 0")}));

    // Nobody listening: false at once.
    TCallerLink gone(4712);
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(gone.send(QStringLiteral("RAISE")));
    EXPECT_LT(t.elapsed(), 1000);
    // Handle 0 is nobody.
    EXPECT_FALSE(TCallerLink(0).send(QStringLiteral("RAISE")));
}

} // namespace
