// The reach test of a server's port: a listening port answers true, a closed
// port, an unknown name or an address that answers nothing false, and the
// caller never waits much longer than the time it gave.
#include "database/TcpReach.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpServer>

namespace {

TEST(TcpReach, AnswersWithinTheTimeGiven)
{
    QTcpServer listening;
    ASSERT_TRUE(listening.listen(QHostAddress::LocalHost, 0));
    QTcpServer closing;
    ASSERT_TRUE(closing.listen(QHostAddress::LocalHost, 0));
    const quint16 closedPort = closing.serverPort();
    closing.close();

    struct Case {
        const char *name;
        QString host;
        quint16 port;
        int timeoutMs;
        bool reachable;
    };
    const Case cases[] = {
        {"listening port", QStringLiteral("127.0.0.1"), listening.serverPort(), 5000, true},
        {"listening port by name", QStringLiteral("localhost"), listening.serverPort(), 5000, true},
        {"closed port", QStringLiteral("127.0.0.1"), closedPort, 5000, false},
        {"unknown name", QStringLiteral("no-such-host.invalid"), 3051, 5000, false},
        {"empty name", QString(), 3051, 5000, false},
        // A documentation address: nothing answers, or the network says at once
        // that it cannot be reached.
        {"silent address", QStringLiteral("192.0.2.1"), 3051, 300, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(TcpPortReachable(c.host, c.port, c.timeoutMs), c.reachable);
        EXPECT_LT(clock.elapsed(), c.timeoutMs + 1000);
    }
}

} // namespace
