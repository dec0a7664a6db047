// The program's end, whatever ends it: an exit() with the engine attached and
// errno at EINTR, the display going away while SIGTERM arrives (as a logout
// does) or alone, an exit() while the runner's worker is inside a query on
// the data module's connection. Each program ends within 10 s and leaves its
// locks, its databases and a chosen data set to the next one. The programs
// are tests/app/ProgramEndProbe.cpp.
#include "AppTestSupport.h"
#include "CallerServer.h"
#include "DemoInstall.h"
#include "database/DataInfomation.h"
#include "database/DataIniFile.h"
#include "platform/os/InstanceLock.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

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

// Reads the probe's output until it holds ALine (60 s at most); all of it read so far.
QByteArray readUntil(QProcess &AProbe, const QByteArray &ALine)
{
    QByteArray out;
    QElapsedTimer t;
    t.start();
    while (!out.contains(ALine + '\n') && AProbe.state() == QProcess::Running && t.elapsed() < 60000)
        if (AProbe.waitForReadyRead(500))
            out += AProbe.readAllStandardOutput();
    return out + AProbe.readAllStandardOutput();
}

QProcess *startProbe(QProcess &AProbe, const QStringList &AArgs, const QString &ADisplay = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!ADisplay.isEmpty()) {
        env.insert(QStringLiteral("DISPLAY"), ADisplay);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    } else {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
    AProbe.setProcessEnvironment(env);
    AProbe.start(QStringLiteral(TV_ENDPROBE_PROGRAM), AArgs);
    return &AProbe;
}

// The status of a data set's information file ("not in use" when none is written).
int dataSetStatus(const QString &AFolder)
{
    return TDataIniFile(AFolder).read().value(DataIniSectionStatus, QStringLiteral("STATUS"), QStringLiteral("1")).toInt();
}

// The fiscal period its information file names, "KISHU~KIMATU".
QString dataSetPeriod(const QString &AFolder)
{
    const auto doc = TDataIniFile(AFolder).read();
    return doc.value(DataIniSectionInfo, QStringLiteral("KISHU"), QString()) + QLatin1Char('~')
           + doc.value(DataIniSectionInfo, QStringLiteral("KIMATU"), QString());
}

#define SKIP_WITHOUT_DISPLAY(x)                                                                                      \
    if ((x).display.isEmpty()) {                                                                                     \
        if (qEnvironmentVariable("CI") == QLatin1String("true"))                                                     \
            FAIL() << "Xvfb could not be started";                                                                   \
        GTEST_SKIP() << "Xvfb could not be started";                                                                 \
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
    // exit(1) on the screen thread while the runner's worker is inside its
    // queries on the data module's system database: the end leaves the
    // worker's connection alone and ends at once, as a killed program would
    // (the work is cut, the log-on row stays).
    const auto exitUnderWorker = [](int AQueryMs) {
        apptest::Installation inst;
        const QString systemDb = inst.systemDatabase();
        apptest::writeUtf16(inst.bin + QStringLiteral("/AppInfo.ini"),
                            apptest::appInfoText(QStringLiteral("[Database]\nUser=SYSDBA\n")));
        apptest::Caller caller(5792);
        QProcess probe;
        startProbe(probe, {QStringLiteral("program"), inst.program(),
                           QStringLiteral("5792,32769,5,") + inst.documents + QStringLiteral("/end.xml"),
                           QStringLiteral("busy"), systemDb, QString::number(AQueryMs)});
        ASSERT_TRUE(probe.waitForStarted(10000));
        const QByteArray out = readUntil(probe, "exit");
        ASSERT_TRUE(out.contains("exit\n")) << out.toStdString() << probe.readAllStandardError().toStdString();
        ASSERT_TRUE(endsWithin10s(probe)) << "still running 10 s on";
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << probe.readAllStandardError().toStdString();
        EXPECT_EQ(probe.exitCode(), 1);
        EXPECT_FALSE(probe.readAllStandardOutput().contains("queries over\n")) << "the end waited for the work";
        EXPECT_EQ(caller.drain(4), (QStringList{QStringLiteral("DISABLE"), QStringLiteral("RAISE"),
                                                QStringLiteral("ENABLE"), QStringLiteral("RESULT 32769 5 1")}));
        EXPECT_FALSE(InstanceLock::isHeld(QStringLiteral("SEISYOU_RENDO")));
        EXPECT_EQ(TestDatabases::queryValue(systemDb, QStringLiteral("SELECT COUNT(*) FROM LOGONUSERLIST")),
                  QStringLiteral("1"));
    };
    // The display alone goes (no signal), a data set chosen: the end from
    // under the loop is the road taken. It gives the data set back, so the
    // next program chooses it.
    const auto displayGoneWithDataSet = [] {
        OwnDisplay x;
        SKIP_WITHOUT_DISPLAY(x);
        apptest::DemoInstall demo;
        ASSERT_TRUE(demo.ok) << demo.log.toStdString();
        apptest::Caller caller(5793);
        const QString arg = QStringLiteral("5793,32769,5,") + demo.documents + QStringLiteral("/end.xml");
        QProcess probe;
        startProbe(probe, {QStringLiteral("program"), demo.program(), arg, QStringLiteral("choose"), demo.dataSet},
                   x.display);
        ASSERT_TRUE(probe.waitForStarted(10000));
        QByteArray out = readUntil(probe, "chosen 4");
        ASSERT_TRUE(out.contains("chosen 4\n")) << out.toStdString() << probe.readAllStandardError().toStdString();
        EXPECT_NE(dataSetStatus(demo.dataSet), int(vqdsNone));
        EXPECT_EQ(dataSetPeriod(demo.dataSet), QStringLiteral("2024/04/01~2025/03/31"));
        x.server.terminate();
        ASSERT_TRUE(endsWithin10s(probe)) << "still running 10 s on";
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << probe.readAllStandardError().toStdString();
        EXPECT_EQ(probe.exitCode(), 1);
        EXPECT_EQ(caller.drain(4), (QStringList{QStringLiteral("DISABLE"), QStringLiteral("RAISE"),
                                                QStringLiteral("ENABLE"), QStringLiteral("RESULT 32769 5 1")}));
        EXPECT_FALSE(InstanceLock::isHeld(QStringLiteral("SEISYOU_RENDO")));
        EXPECT_EQ(TestDatabases::queryValue(demo.systemDatabase(), QStringLiteral("SELECT COUNT(*) FROM LOGONUSERLIST")),
                  QStringLiteral("0"));
        EXPECT_EQ(dataSetStatus(demo.dataSet), int(vqdsNone));
        // Only the status went back: the data set's information stays whole.
        EXPECT_EQ(dataSetPeriod(demo.dataSet), QStringLiteral("2024/04/01~2025/03/31"));
        // The next program chooses the same data set.
        QProcess next;
        startProbe(next, {QStringLiteral("program"), demo.program(), QStringLiteral("0,0,0,"),
                          QStringLiteral("choose"), demo.dataSet, QStringLiteral("close")});
        ASSERT_TRUE(next.waitForStarted(10000));
        out = readUntil(next, "chosen 4");
        EXPECT_TRUE(out.contains("chosen 4\n")) << out.toStdString();
        ASSERT_TRUE(endsWithin10s(next)) << "still running 10 s on";
        EXPECT_EQ(next.exitCode(), 1) << next.readAllStandardError().toStdString();
    };
    // The help's road starts the desktop's opener (here a stand-in on the
    // PATH that reports its own mask): it starts with no signal blocked.
    const auto helpChild = [] {
        OwnDisplay x;
        SKIP_WITHOUT_DISPLAY(x);
        apptest::Installation inst;
        inst.systemDatabase();
        apptest::writeUtf16(inst.bin + QStringLiteral("/AppInfo.ini"),
                            apptest::appInfoText(QStringLiteral("[Database]\nUser=SYSDBA\n")));
        QTemporaryDir tools;
        const QString opener = tools.filePath(QStringLiteral("xdg-open"));
        const QString report = tools.filePath(QStringLiteral("mask"));
        {
            QFile f(opener);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QStringLiteral("#!/bin/sh\ngrep SigBlk /proc/$$/status > '%1.part' && mv '%1.part' '%1'\n")
                        .arg(report)
                        .toUtf8());
            f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        }
        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PATH"), tools.path() + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
        // The offscreen platform opens nothing.
        env.insert(QStringLiteral("DISPLAY"), x.display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        probe.setProcessEnvironment(env);
        probe.start(QStringLiteral(TV_ENDPROBE_PROGRAM),
                    {QStringLiteral("help"), inst.program(), QStringLiteral("0,0,0,")});
        ASSERT_TRUE(probe.waitForStarted(10000));
        ASSERT_TRUE(endsWithin10s(probe)) << "still running 10 s on";
        // The opener runs on its own; its report comes when it has.
        QElapsedTimer t;
        t.start();
        while (!QFileInfo::exists(report) && t.elapsed() < 10000)
            QThread::msleep(20);
        QFile f(report);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << probe.readAllStandardError().toStdString();
        EXPECT_EQ(f.readAll().simplified(), QByteArray("SigBlk: 0000000000000000"));
    };
    // The run is over and the process hangs in its last steps: nobody
    // listens for the end signals any more, so SIGTERM ends it as its
    // default does.
    const auto signalAfterTheRun = [] {
        apptest::Installation inst;
        inst.systemDatabase();
        apptest::writeUtf16(inst.bin + QStringLiteral("/AppInfo.ini"),
                            apptest::appInfoText(QStringLiteral("[Database]\nUser=SYSDBA\n")));
        QProcess probe;
        startProbe(probe, {QStringLiteral("program"), inst.program(), QStringLiteral("0,0,0,"), QStringLiteral("close"),
                           QStringLiteral("linger")});
        ASSERT_TRUE(probe.waitForStarted(10000));
        const QByteArray out = readUntil(probe, "returned");
        ASSERT_TRUE(out.contains("returned\n")) << out.toStdString() << probe.readAllStandardError().toStdString();
        ::kill(pid_t(probe.processId()), SIGTERM);
        ASSERT_TRUE(endsWithin10s(probe)) << "still running 10 s on";
        EXPECT_EQ(probe.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(probe.exitCode(), SIGTERM);
    };
    // exit(1) from under the loop of the box that says the link file was
    // written (it shows without a caller): the program ends with 0.
    const auto endInSuccessBox = [] {
        apptest::DemoInstall demo;
        ASSERT_TRUE(demo.ok) << demo.log.toStdString();
        const QString out = demo.documents + QStringLiteral("/box.xml");
        QProcess probe;
        startProbe(probe,
                   {QStringLiteral("program"), demo.program(), QStringLiteral("0,0,0,"), QStringLiteral("choose"),
                    demo.dataSet, QStringLiteral("endinbox"), QStringLiteral("finish"), out});
        ASSERT_TRUE(probe.waitForStarted(10000));
        const QByteArray box =
            QStringLiteral("box ").toUtf8() + QStringLiteral("中間ファイルが作成されました。").toUtf8();
        const QByteArray said = readUntil(probe, box);
        ASSERT_TRUE(said.contains(box + '\n')) << said.toStdString() << probe.readAllStandardError().toStdString();
        ASSERT_TRUE(endsWithin10s(probe)) << "still running 10 s on";
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << probe.readAllStandardError().toStdString();
        EXPECT_EQ(probe.exitCode(), 0);
        EXPECT_TRUE(QFileInfo::exists(out));
        EXPECT_FALSE(InstanceLock::isHeld(QStringLiteral("SEISYOU_RENDO")));
    };
    // exit(1) while the export's worker saves the link file for a caller:
    // the caller hears, and the exit code says, what is on the disk. The new
    // file is put in place after the end began, or the save reaches that
    // step only once the end is under way (and puts nothing in place).
    const auto endAtPut = [](const QString &AMode, bool AOldFile, int AHeard) {
        apptest::DemoInstall demo;
        ASSERT_TRUE(demo.ok) << demo.log.toStdString();
        apptest::Caller caller(5794);
        const QString out = demo.documents + QStringLiteral("/put.xml");
        if (AOldFile) {
            QFile f(out);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("old");
        }
        QProcess probe;
        startProbe(probe, {QStringLiteral("program"), demo.program(), QStringLiteral("5794,32769,5,") + out,
                           QStringLiteral("choose"), demo.dataSet, QStringLiteral("endatput"), AMode, out,
                           QStringLiteral("finish"), out});
        ASSERT_TRUE(probe.waitForStarted(10000));
        const QByteArray said = readUntil(probe, "finish on page5");
        ASSERT_TRUE(said.contains("finish on page5\n"))
            << said.toStdString() << probe.readAllStandardError().toStdString();
        ASSERT_TRUE(endsWithin10s(probe)) << "still running 10 s on";
        const QByteArray rest = probe.readAllStandardOutput();
        EXPECT_TRUE(rest.contains("end at the save\n")) << rest.toStdString();
        EXPECT_FALSE(rest.contains("finished\n")) << "the end came after the Finish";
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << probe.readAllStandardError().toStdString();
        EXPECT_EQ(probe.exitCode(), AHeard);
        EXPECT_EQ(caller.drain(4),
                  (QStringList{QStringLiteral("DISABLE"), QStringLiteral("RAISE"), QStringLiteral("ENABLE"),
                               QStringLiteral("RESULT 32769 5 %1").arg(AHeard)}));
        QFile f(out);
        if (AHeard == 0) {
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_TRUE(f.readAll().startsWith("<?xml")) << "not the new link file";
        } else if (AOldFile) {
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), QByteArray("old"));
        } else {
            EXPECT_FALSE(f.exists());
        }
        EXPECT_FALSE(InstanceLock::isHeld(QStringLiteral("SEISYOU_RENDO")));
    };
    // Another program's backup marks the chosen data set after this program
    // opened it; exit(1) then leaves that mark alone.
    const auto markedSince = [] {
        apptest::DemoInstall demo;
        ASSERT_TRUE(demo.ok) << demo.log.toStdString();
        apptest::Caller caller(5795);
        QProcess probe;
        startProbe(probe, {QStringLiteral("program"), demo.program(),
                           QStringLiteral("5795,32769,5,") + demo.documents + QStringLiteral("/m.xml"),
                           QStringLiteral("choose"), demo.dataSet, QStringLiteral("await"), QStringLiteral("exit")});
        ASSERT_TRUE(probe.waitForStarted(10000));
        const QByteArray out = readUntil(probe, "chosen 4");
        ASSERT_TRUE(out.contains("chosen 4\n")) << out.toStdString() << probe.readAllStandardError().toStdString();
        ASSERT_EQ(dataSetStatus(demo.dataSet), int(vqdsExec));
        TDataIniFile(demo.dataSet).update([](TMemIniFile &AIni) {
            AIni.writeInteger(DataIniSectionStatus, QStringLiteral("STATUS"), int(vqdsBack));
            return true;
        });
        probe.write("go\n");
        ASSERT_TRUE(endsWithin10s(probe)) << "still running 10 s on";
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << probe.readAllStandardError().toStdString();
        EXPECT_EQ(probe.exitCode(), 1);
        EXPECT_EQ(caller.drain(4), (QStringList{QStringLiteral("DISABLE"), QStringLiteral("RAISE"),
                                                QStringLiteral("ENABLE"), QStringLiteral("RESULT 32769 5 1")}));
        EXPECT_EQ(dataSetStatus(demo.dataSet), int(vqdsBack));
    };
    // The program ends while the export's save writes the link file (exit(1)
    // on the screen thread, or a kill): no part of the save stays in the
    // output folder after that end (exit) or after the next start (kill),
    // whatever file the next run writes, nor an older program's temporary
    // file of a link file; the old link file stays whole.
    const auto endInSave = [](bool AKill) {
        apptest::DemoInstall demo;
        ASSERT_TRUE(demo.ok) << demo.log.toStdString();
        const QString out = demo.documents + QStringLiteral("/walk1.xml");
        {
            QFile f(out);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("old");
        }
        const auto leftovers = [&demo] {
            return QDir(demo.documents)
                .entryList({QStringLiteral("~*.~cp_*"), QStringLiteral("*.tmp-*")}, QDir::Files | QDir::Hidden);
        };
        QProcess probe;
        startProbe(probe, {QStringLiteral("program"), demo.program(), QStringLiteral("0,0,0,"), QStringLiteral("choose"),
                           demo.dataSet, QStringLiteral("insave"), AKill ? QStringLiteral("stay") : QStringLiteral("exit"),
                           QStringLiteral("finish"), out});
        ASSERT_TRUE(probe.waitForStarted(10000));
        const QByteArray said = readUntil(probe, "in the save");
        ASSERT_TRUE(said.contains("in the save\n")) << said.toStdString() << probe.readAllStandardError().toStdString();
        if (AKill) {
            EXPECT_EQ(leftovers().size(), 1) << "the save's part is there while it writes";
            ::kill(pid_t(probe.processId()), SIGKILL);
        }
        ASSERT_TRUE(endsWithin10s(probe)) << "still running 10 s on";
        if (AKill) {
            QFile older(demo.documents + QStringLiteral("/walk0.xml.tmp-AbC123"));
            ASSERT_TRUE(older.open(QIODevice::WriteOnly));
            older.write("an older program's half write");
            older.close();
            // The next start, its output elsewhere in the same folder.
            QProcess next;
            startProbe(next, {QStringLiteral("program"), demo.program(),
                              QStringLiteral("0,0,0,") + demo.documents + QStringLiteral("/other.xml"),
                              QStringLiteral("close")});
            ASSERT_TRUE(next.waitForStarted(10000));
            ASSERT_TRUE(endsWithin10s(next)) << "still running 10 s on";
            EXPECT_EQ(next.exitCode(), 1) << next.readAllStandardError().toStdString();
        } else {
            EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << probe.readAllStandardError().toStdString();
            EXPECT_EQ(probe.exitCode(), 1);
        }
        EXPECT_EQ(leftovers(), QStringList());
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("old"));
    };
    // The application told to end (a fatal database error's end) with a
    // shared working copy chosen: the loop is over before the wizard closes,
    // so the runner cannot show its window, and the put-back still happens.
    const auto toldToEndWithSharedCopy = [] {
        apptest::DemoInstall demo;
        ASSERT_TRUE(demo.ok) << demo.log.toStdString();
        const QString server = demo.dir.path() + QStringLiteral("/server/0001");
        QDir().mkpath(server);
        ASSERT_TRUE(QFile::copy(demo.dataSetFile(), server + QStringLiteral("/tvacc2.fdb")));
        ASSERT_TRUE(QFile::copy(demo.dataSet + QStringLiteral("/tvacc2.ini"), server + QStringLiteral("/tvacc2.ini")));
        ASSERT_TRUE(TestDatabases::runIsql(demo.systemDatabase(),
                                           QStringLiteral("UPDATE DATALIST SET PASNAME = '%1', NETDRIVE = 1, KYOYULOCK = 0 "
                                                          "WHERE REC = 1;\nCOMMIT;")
                                               .arg(QString(server).replace(QLatin1Char('/'), QLatin1Char('\\'))))
                        .ok);
        const auto shareStatus = [&server] {
            return TDataIniFile(server).read().value(DataIniSectionStatus, QStringLiteral("SHARE_STATUS"),
                                                     QString::number(vqksNone));
        };
        QProcess probe;
        // The list row names the data set as the selection dialog gives it.
        const QString local = QString(demo.dataSet).replace(QLatin1Char('/'), QLatin1Char('\\'));
        startProbe(probe, {QStringLiteral("program"), demo.program(), QStringLiteral("0,0,0,"), QStringLiteral("autocopy"),
                           QStringLiteral("choose"), local, QStringLiteral("await"), QStringLiteral("quit")});
        ASSERT_TRUE(probe.waitForStarted(10000));
        const QByteArray out = readUntil(probe, "chosen 4");
        ASSERT_TRUE(out.contains("chosen 4\n")) << out.toStdString() << probe.readAllStandardError().toStdString();
        EXPECT_EQ(shareStatus(), QString::number(vqksExec)); // fetched: taken from the share
        probe.write("go\n");
        ASSERT_TRUE(endsWithin10s(probe)) << "still running 10 s on";
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << probe.readAllStandardError().toStdString();
        // Given back to the share, both sides free.
        EXPECT_EQ(TestDatabases::queryValue(demo.systemDatabase(),
                                            QStringLiteral("SELECT KYOYULOCK FROM DATALIST WHERE REC = 1")),
                  QStringLiteral("0"));
        EXPECT_EQ(shareStatus(), QString::number(vqksNone));
        EXPECT_EQ(dataSetStatus(demo.dataSet), int(vqdsNone));
        EXPECT_FALSE(InstanceLock::isHeld(QStringLiteral("SEISYOU_RENDO")));
    };
    const struct {
        const char *name;
        std::function<void()> run;
    } cases[] = {
        {"the engine attached, exit(1) with errno at EINTR", engineAttached},
        {"the display ends while SIGTERM arrives, logged on", displayGoneWithSigterm},
        {"exit(1) while the worker is inside its queries", [&] { exitUnderWorker(3000); }},
        {"the display alone ends, a data set chosen", displayGoneWithDataSet},
        {"a child of the help's road", helpChild},
        {"SIGTERM once the run is over", signalAfterTheRun},
        {"exit(1) from under the box that says the file was written", endInSuccessBox},
        {"exit(1) at the save, the new file put in place after the end began",
         [&] { endAtPut(QStringLiteral("landed"), true, 0); }},
        {"exit(1) at the save, which goes on once the end is under way: the old file stays",
         [&] { endAtPut(QStringLiteral("refused"), true, 1); }},
        {"exit(1) at the save, which goes on once the end is under way: no file",
         [&] { endAtPut(QStringLiteral("refused"), false, 1); }},
        {"exit(1) after another program's backup marked the chosen data set", markedSince},
        {"told to end after the work, a shared working copy chosen: it goes back", toldToEndWithSharedCopy},
        {"exit(1) while the export's save writes: its part goes with the program", [&] { endInSave(false); }},
        {"killed while the export's save writes: the next start removes its part", [&] { endInSave(true); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.run();
    }
}

} // namespace
