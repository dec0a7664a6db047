// Backup and restore through a Firebird server of its own on 127.0.0.1:3051:
// the services over TCP and the backup tool against the server named
// "localhost". Skipped when the server package is missing or the port is taken.
#include "DataModuleFixture.h"

#include "database/BackupEngine.h"
#include "database/DatabaseServices.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

namespace {

constexpr int Port = 3051;
const QString ServerBinary = QStringLiteral("/usr/sbin/firebird");
const QString PasswordFile = QStringLiteral("/etc/firebird/3.0/SYSDBA.password");

bool portAccepts(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(quint16(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

QString serverPassword()
{
    QFile f(PasswordFile);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression re(QStringLiteral("^ISC_PASSWORD=\"?([^\"\\n]*)\"?\\s*$"),
                                       QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = re.match(QString::fromUtf8(f.readAll()));
    return m.hasMatch() ? m.captured(1) : QString();
}

class BackupServerTest : public DataModuleTest {
protected:
    std::unique_ptr<QLockFile> m_portLock;
    void SetUp() override
    {
        DataModuleTest::SetUp();
        if (!QFileInfo(ServerBinary).isExecutable())
            GTEST_SKIP() << "no Firebird server installed";
        m_password = serverPassword();
        if (m_password.isEmpty())
            GTEST_SKIP() << "the server's password file is not readable";
        // The tests of this file run their own server on one port: one at a
        // time, or one would use (and lose) the server another started.
        m_portLock = std::make_unique<QLockFile>(QDir::temp().filePath(QStringLiteral("tv-backupserver-3051.lock")));
        m_portLock->setStaleLockTime(0);
        if (!m_portLock->tryLock(120000))
            GTEST_SKIP() << "another server test holds port 3051";
        if (portAccepts(Port))
            GTEST_SKIP() << "port 3051 is taken (another run uses it)";
        // The engine of this process keeps a file it has opened: everything
        // here goes through the server.
        copyDb("tvaccdef2", "def");
        ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("bk")));
        ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("tmp")));
        ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("srv/lock")));
        ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("srv/tmp")));
        SystemDef.TEMP = local("tmp");
        SystemDef.PASWORD = m_password;

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FIREBIRD_LOCK"), local("srv/lock"));
        env.insert(QStringLiteral("FIREBIRD_TMP"), local("srv/tmp"));
        m_server.setProcessEnvironment(env);
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        m_server.start(ServerBinary, {QStringLiteral("-p"), QString::number(Port)});
        ASSERT_TRUE(m_server.waitForStarted(5000));
        QElapsedTimer timer;
        timer.start();
        while (!portAccepts(Port)) {
            ASSERT_EQ(m_server.state(), QProcess::Running) << m_server.readAll().toStdString();
            ASSERT_LT(timer.elapsed(), 10000) << "server did not open its port";
            QThread::msleep(50);
        }
        serverExec(QStringLiteral("UPDATE OPERATOR SET OPNAME = '元の名前' WHERE OPCODE = (SELECT MIN(OPCODE) FROM OPERATOR)"));
    }
    fb::ConnectParams serverParams() const
    {
        return {QStringLiteral("127.0.0.1/3051:") + local("def/tvaccdef2.fdb"), QStringLiteral("SYSDBA"), m_password};
    }
    QStringList serverRows(const QString &sql)
    {
        fb::Database db;
        db.connect(serverParams());
        return tvtest::selectRows(db, sql);
    }
    void serverExec(const QString &sql)
    {
        fb::Database db;
        db.connect(serverParams());
        tvtest::execSql(db, sql);
    }
    void TearDown() override
    {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            if (!m_server.waitForFinished(5000)) {
                m_server.kill();
                m_server.waitForFinished(2000);
            }
        }
        DataModuleTest::TearDown();
    }
    QStringList names() { return serverRows(QStringLiteral("SELECT OPNAME FROM OPERATOR ORDER BY OPCODE")); }
    void change() { serverExec(QStringLiteral("UPDATE OPERATOR SET OPNAME = '後の名前'")); }
    QString lastMessage() const { return m_sink.count() ? m_sink.last().text : QString(); }

    QString m_password;
    QProcess m_server;
};

TEST_F(BackupServerTest, ServicesOverTcpRoundTrip)
{
    const QString db = local("def/tvaccdef2.fdb");
    const QString bk = local("bk/tvaccdef2.fbk");
    const QStringList before = names();
    ASSERT_FALSE(before.isEmpty());
    ASSERT_TRUE(BackupFDB(*DM, ProtoTcp, QStringLiteral("127.0.0.1"), db, bk, true)) << lastMessage().toStdString();
    EXPECT_GT(QFileInfo(bk).size(), 0);
    change();
    ASSERT_TRUE(RestoreFDB(*DM, ProtoTcp, QStringLiteral("127.0.0.1"), db, bk, true)) << lastMessage().toStdString();
    EXPECT_EQ(names(), before);
    EXPECT_EQ(ValidateFDBEx(*DM, ProtoTcp, QStringLiteral("127.0.0.1"), db), TValidateVerdict::Sound);
    EXPECT_FALSE(QFileInfo::exists(local("def/tvaccdef2.rs_")));
    EXPECT_FALSE(QFileInfo::exists(local("bk/tvaccdef2.fb_")));
}

TEST_F(BackupServerTest, BackupToolAgainstTheServerNamedLocalhost)
{
    if (GbakToolPath().isEmpty())
        GTEST_SKIP() << "the Firebird utilities (gbak) are not installed";
    const QString db = local("def/tvaccdef2.fdb");
    const QString bk = local("bk/tvaccdef2.fbk");
    const QStringList before = names();
    ASSERT_TRUE(BackupFDB_GBak(*DM, ProtoTcp, QStringLiteral("localhost"), db, bk, true));
    EXPECT_GT(QFileInfo(bk).size(), 0);
    change();
    ASSERT_TRUE(RestoreFDB_GBak(*DM, ProtoTcp, QStringLiteral("localhost"), db, bk, true)) << lastMessage().toStdString();
    EXPECT_EQ(names(), before);

    // A wrong password fails by the tool's exit code and leaves everything.
    change();
    const QStringList changed = names();
    SystemDef.PASWORD = QStringLiteral("not-the-password");
    EXPECT_FALSE(RestoreFDB_GBak(*DM, ProtoTcp, QStringLiteral("localhost"), db, bk, true));
    EXPECT_EQ(names(), changed);
    EXPECT_FALSE(QFileInfo::exists(local("def/tvaccdef2.rs_")));
}

} // namespace
