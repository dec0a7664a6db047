// The program's end, whatever ends it: an exit() with the engine attached and
// errno at EINTR, the display going away while SIGTERM arrives (as a logout
// does). Each program ends within 10 s and leaves its locks and databases to
// the next one. The programs are tests/app/ProgramEndProbe.cpp.
#include "AppTestSupport.h"
#include "CallerServer.h"
#include "platform/os/InstanceLock.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <functional>
#include <gtest/gtest.h>

namespace {

using tvtest::TestDatabases;

// An X server of its own on a display number nobody uses (the server picks
// it and writes it once it listens); display is empty when none started.
struct OwnDisplay {
    QProcess server;
    QString display;

    OwnDisplay()
    {
        server.setStandardErrorFile(QProcess::nullDevice());
        server.start(QStringLiteral("Xvfb"),
                     {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                      QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                      QStringLiteral("1024x768x24")});
        if (!server.waitForStarted(10000))
            return;
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (!out.contains('\n') && server.state() == QProcess::Running && t.elapsed() < 20000)
            if (server.waitForReadyRead(500))
                out += server.readAllStandardOutput();
        if (out.contains('\n'))
            display = QLatin1Char(':') + QString::fromLatin1(out.trimmed());
    }
    ~OwnDisplay()
    {
        if (server.state() == QProcess::NotRunning)
            return;
        server.kill();
        server.waitForFinished(5000);
    }
};

// Whether the probe ended within 10 s; one that did not is killed.
bool endsWithin10s(QProcess &AProbe)
{
    if (AProbe.waitForFinished(10000))
        return true;
    AProbe.kill();
    AProbe.waitForFinished(5000);
    return false;
}

TEST(ProgramEndTest, EndsWithinSecondsAndLeavesItsLocksWhateverEndsIt)
{
    apptest::app();
    TestDatabases::useEmbeddedEnvironment();
    const auto engineAttached = [] {
        QTemporaryDir dir;
        const QString db = dir.filePath(QStringLiteral("end.fdb"));
        QProcess probe;
        probe.setProcessChannelMode(QProcess::MergedChannels);
        probe.start(QStringLiteral(TV_ENDPROBE_PROGRAM), {QStringLiteral("engine"), db});
        ASSERT_TRUE(probe.waitForStarted(10000));
        ASSERT_TRUE(endsWithin10s(probe)) << "still running 10 s on";
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(probe.exitCode(), 1) << probe.readAll().toStdString();
        // Its last commit is there, and the file is free.
        EXPECT_EQ(TestDatabases::queryValue(db, QStringLiteral("SELECT COUNT(*) FROM T")), QStringLiteral("1"));
    };
    const auto displayGoneWithSigterm = [] {
        OwnDisplay x;
        if (x.display.isEmpty()) {
            if (qEnvironmentVariable("CI") == QLatin1String("true"))
                FAIL() << "Xvfb could not be started";
            GTEST_SKIP() << "Xvfb could not be started";
        }
        apptest::Installation inst;
        const QString systemDb = inst.systemDatabase();
        // The test databases grant nobody but their owner.
        apptest::writeUtf16(inst.bin + QStringLiteral("/AppInfo.ini"),
                            apptest::appInfoText(QStringLiteral("[Database]\nUser=SYSDBA\n")));
        apptest::Caller caller(5791);
        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), x.display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        probe.setProcessEnvironment(env);
        probe.start(QStringLiteral(TV_ENDPROBE_PROGRAM),
                    {QStringLiteral("program"), inst.program(),
                     QStringLiteral("5791,32769,5,") + inst.documents + QStringLiteral("/end.xml")});
        ASSERT_TRUE(probe.waitForStarted(10000));
        // Logged on: the system database is attached.
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (!out.contains("page1\n") && probe.state() == QProcess::Running && t.elapsed() < 60000)
            if (probe.waitForReadyRead(500))
                out += probe.readAllStandardOutput();
        ASSERT_TRUE(out.contains("page1\n")) << out.toStdString() << probe.readAllStandardError().toStdString();
        // As a logout does: the display ends and the signal comes at once.
        x.server.terminate();
        ::kill(pid_t(probe.processId()), SIGTERM);
        ASSERT_TRUE(endsWithin10s(probe)) << "still running 10 s on";
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(probe.exitCode(), 1) << probe.readAllStandardError().toStdString();
        // The caller hears the end.
        EXPECT_EQ(caller.drain(4), (QStringList{QStringLiteral("DISABLE"), QStringLiteral("RAISE"),
                                                QStringLiteral("ENABLE"), QStringLiteral("RESULT 32769 5 1")}));
        EXPECT_FALSE(InstanceLock::isHeld(QStringLiteral("SEISYOU_RENDO")));
        // The system database opens, the operator logged off.
        EXPECT_EQ(TestDatabases::queryValue(systemDb, QStringLiteral("SELECT COUNT(*) FROM LOGONUSERLIST")),
                  QStringLiteral("0"));
    };
    const struct {
        const char *name;
        std::function<void()> run;
    } cases[] = {
        {"the engine attached, exit(1) with errno at EINTR", engineAttached},
        {"the display ends while SIGTERM arrives, logged on", displayGoneWithSigterm},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.run();
    }
}

} // namespace
