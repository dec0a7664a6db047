#include "AppTestSupport.h"
#include "platform/os/InstanceLock.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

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

// Collects the lines a caller receives, one connection per line.
struct Caller {
    QLocalServer server;
    QStringList lines;
    explicit Caller(int AHandle)
    {
        QLocalServer::removeServer(TCallerLink::socketPath(AHandle));
        EXPECT_TRUE(server.listen(TCallerLink::socketPath(AHandle)));
        QObject::connect(&server, &QLocalServer::newConnection, [this] {
            while (QLocalSocket *s = server.nextPendingConnection()) {
                QObject::connect(s, &QLocalSocket::readyRead, s, [this, s] {
                    while (s->canReadLine()) lines << QString::fromUtf8(s->readLine()).trimmed();
                });
                QObject::connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    // Lets the server take what was sent.
    QStringList drain(int AExpected)
    {
        QElapsedTimer t;
        t.start();
        while (lines.size() < AExpected && t.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return lines;
    }
};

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
