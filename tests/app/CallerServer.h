#pragma once
// A calling program for the tests: listens on the caller link and keeps the
// lines it receives.
#include "AppTestSupport.h"
#include "platform/os/InstanceLock.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStringList>

namespace apptest {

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
    // Lets the server take what was sent, until AExpected lines or AMs pass.
    QStringList drain(int AExpected, int AMs = 3000)
    {
        QElapsedTimer t;
        t.start();
        while (lines.size() < AExpected && t.elapsed() < AMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return lines;
    }
};

} // namespace apptest
