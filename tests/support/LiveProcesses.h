#pragma once
// The processes of the machine as /proc shows them, for the tests that check
// that a child ends with the program.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

struct TLiveProcess {
    int Pid = 0;
    QByteArray Args; // "/proc/PID/cmdline": the arguments, each ended by a NUL
    QByteArray Stat; // "/proc/PID/stat": "pid (comm) state ..."
    // The state letter of Stat ("S" sleeping, "Z" a zombie, which has no arguments).
    QByteArray State() const
    {
        const qsizetype close = Stat.lastIndexOf(')');
        return close > 0 ? Stat.mid(close + 2, 1) : QByteArray();
    }
};

// The processes whose arguments hold every one of ANeedles.
inline QList<TLiveProcess> LiveProcessesWith(const QList<QByteArray> &ANeedles)
{
    QList<TLiveProcess> found;
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const int n = pid.toInt(&ok);
        if (!ok)
            continue;
        QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!cmd.open(QIODevice::ReadOnly))
            continue;
        TLiveProcess p{n, cmd.readAll(), {}};
        bool all = true;
        for (const QByteArray &needle : ANeedles)
            all = all && p.Args.contains(needle);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!all || !stat.open(QIODevice::ReadOnly))
            continue;
        p.Stat = stat.readAll();
        found << p;
    }
    return found;
}
