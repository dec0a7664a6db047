#pragma once
// An engine that does not answer for a data set's file, for the looks that
// must go on past it: the look's call runs in the restore helper, here a
// stand-in that never ends for that file (as a call stuck in the engine's lock
// of it would), and another program keeps the file open, as the program stuck
// in the engine does.
#include "database/BackupEngine.h"
#include "database/ShutdownLook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QThread>

namespace tvtest {

// A program ("sleep") that keeps AFile open until it is gone.
class TFileHolder {
public:
    explicit TFileHolder(const QString &AFile)
    {
        m_process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exec sleep 120 3<\"$0\""), AFile});
        if (!m_process.waitForStarted())
            return;
        m_pid = m_process.processId();
        // Once the shell has opened the file and become "sleep".
        const QString fd = QStringLiteral("/proc/%1/fd/3").arg(m_pid);
        const QString exe = QStringLiteral("/proc/%1/exe").arg(m_pid);
        const QString file = QFileInfo(AFile).canonicalFilePath();
        const auto holds = [&] {
            return QFile::symLinkTarget(fd) == file
                   && QFileInfo(QFile::symLinkTarget(exe)).fileName() == QLatin1String("sleep");
        };
        for (int i = 0; i < 500 && !holds(); ++i)
            QThread::msleep(10);
        m_holds = holds();
    }
    ~TFileHolder() { End(); }
    TFileHolder(const TFileHolder &) = delete;
    TFileHolder &operator=(const TFileHolder &) = delete;
    bool Holds() const { return m_holds; }
    qint64 Pid() const { return m_pid; }
    // How the look names it.
    QString Named() const { return QStringLiteral("sleep（プロセスID %1）").arg(Pid()); }
    void End()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

private:
    QProcess m_process;
    qint64 m_pid = 0;
    bool m_holds = false;
};

// The look's engine calls go to a stand-in helper written at AStandIn for as
// long as this lives, with the time limit AMs: for the file AStuckDb (every
// file when empty) it never ends, for any other it runs the real helper.
class TStuckEngineLook {
public:
    TStuckEngineLook(const QString &AStandIn, int AMs, const QString &AStuckDb = QString())
    {
        const QString real = RestoreHelperPath();
        QDir().mkpath(QFileInfo(AStandIn).absolutePath());
        QFile f(AStandIn);
        if (!f.open(QIODevice::WriteOnly))
            return;
        QByteArray script = "#!/bin/sh\n";
        if (AStuckDb.isEmpty())
            script += "exec sleep 120\n";
        else
            script += "if [ \"$2\" = '" + QFile::encodeName(AStuckDb) + "' ]; then exec sleep 120; fi\nexec '"
                      + QFile::encodeName(real) + "' \"$@\"\n";
        f.write(script);
        f.close();
        m_ready = f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)
                  && (AStuckDb.isEmpty() || !real.isEmpty());
        SetRestoreHelperPath(AStandIn);
        SetEngineLookTimeoutForTests(AMs);
    }
    ~TStuckEngineLook() { End(); }
    TStuckEngineLook(const TStuckEngineLook &) = delete;
    TStuckEngineLook &operator=(const TStuckEngineLook &) = delete;
    bool Ready() const { return m_ready; }
    // The engine answers again, with the usual time limit.
    void End()
    {
        SetRestoreHelperPath(QString());
        SetEngineLookTimeoutForTests(0);
    }

private:
    bool m_ready = false;
};

} // namespace tvtest
