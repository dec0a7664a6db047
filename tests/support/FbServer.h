#pragma once
// A Firebird server of the test's own on 127.0.0.1:3051 for the tests that
// need one: one test at a time takes the port through a shared lock file;
// start() answers why when the server package, its password or the port is
// not available; the test then calls TV_SERVER_UNAVAILABLE(why).
#include "ServerUnavailable.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>


namespace tvtest {

class FbServer {
public:
    static constexpr int Port = 3051;

    // Empty when the server runs; otherwise why it does not.
    QString start()
    {
        if (!QFileInfo(QStringLiteral("/usr/sbin/firebird")).isExecutable()) return QStringLiteral("no Firebird server installed");
        m_password = packagePassword();
        if (m_password.isEmpty()) return QStringLiteral("the server's password file is not readable");
        m_lock = std::make_unique<QLockFile>(QDir::temp().filePath(QStringLiteral("tv-backupserver-3051.lock")));
        m_lock->setStaleLockTime(0);
        if (!m_lock->tryLock(120000)) return QStringLiteral("another server test holds port 3051");
        if (portAccepts()) return QStringLiteral("port 3051 is taken (another run uses it)");
        QDir dir(m_dir.path());
        dir.mkpath(QStringLiteral("lock"));
        dir.mkpath(QStringLiteral("tmp"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FIREBIRD_LOCK"), dir.filePath(QStringLiteral("lock")));
        env.insert(QStringLiteral("FIREBIRD_TMP"), dir.filePath(QStringLiteral("tmp")));
        m_server.setProcessEnvironment(env);
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        m_server.start(QStringLiteral("/usr/sbin/firebird"), {QStringLiteral("-p"), QString::number(Port)});
        if (!m_server.waitForStarted(5000)) return QStringLiteral("server did not start");
        QElapsedTimer timer;
        timer.start();
        while (!portAccepts()) {
            if (m_server.state() != QProcess::Running || timer.elapsed() > 10000)
                return QStringLiteral("server did not open its port: ") + QString::fromUtf8(m_server.readAll());
            QThread::msleep(50);
        }
        return QString();
    }
    ~FbServer()
    {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            if (!m_server.waitForFinished(5000)) {
                m_server.kill();
                m_server.waitForFinished(2000);
            }
        }
    }
    // SYSDBA's password as the server package wrote it.
    QString password() const { return m_password; }

private:
    static bool portAccepts()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) return false;
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(quint16(Port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
        ::close(fd);
        return ok;
    }
    static QString packagePassword()
    {
        QFile f(QStringLiteral("/etc/firebird/3.0/SYSDBA.password"));
        if (!f.open(QIODevice::ReadOnly)) return {};
        static const QRegularExpression re(QStringLiteral("^ISC_PASSWORD=\"?([^\"\\n]*)\"?\\s*$"),
                                           QRegularExpression::MultilineOption);
        const QRegularExpressionMatch m = re.match(QString::fromUtf8(f.readAll()));
        return m.hasMatch() ? m.captured(1) : QString();
    }

    QTemporaryDir m_dir;
    QProcess m_server;
    QString m_password;
    std::unique_ptr<QLockFile> m_lock;
};

// The server's file procedures (FILEOPERATION, DIRECTORYTEST) for a server that
// runs on this machine: they act on its "/" folders directly.
inline int LocalServerFileOp(const QString &AMode, const QString &APath1, const QString &APath2)
{
    if (AMode == QLatin1String("FEXIST"))
        return QFileInfo(APath1).isFile();
    if (AMode == QLatin1String("FCOPY"))
        return QFile::copy(APath1, APath2);
    if (AMode == QLatin1String("FDEL"))
        return QFile::remove(APath1);
    if (AMode == QLatin1String("DEXIST"))
        return QFileInfo(APath1).isDir();
    if (AMode == QLatin1String("MKDIR"))
        return QDir().mkpath(APath1);
    if (AMode == QLatin1String("RMDIR"))
        return QFileInfo(APath1).isDir() && QDir(APath1).removeRecursively();
    return 0;
}

} // namespace tvtest
