// Server mode: starts a Firebird server of its own on 127.0.0.1:3051 (a system
// service, if any, keeps 3050), works through it and stops it again.
#include "FbTestSupport.h"
#include "../../support/ServerUnavailable.h"

#include "platform/fb/Services.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int Port = 3051;
constexpr int SystemServicePort = 3050;
constexpr int LoginError = 335545106; // "Error occurred during login"
const QString ServerBinary = QStringLiteral("/usr/sbin/firebird");
const QString PasswordFile = QStringLiteral("/etc/firebird/3.0/SYSDBA.password");

// Reports whether a TCP connection to the loopback address succeeds, and closes it at once. The
// test uses it to see that the port is free, to wait for the new server, and to detect a system
// service.
bool portAccepts(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Without a socket the port counts as not accepting, so a waiting caller goes on until its own
    // time limit.
    if (fd < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // Port and address have to be in network byte order. 3051 is 0x0BEB; unswapped on a
    // little-endian machine it would mean port 60171.
    addr.sin_port = htons(quint16(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// The package writes ISC_PASSWORD="..." (quotes optional).
QString passwordFrom(const QByteArray &text)
{
    // MultilineOption lets ^ and $ match at each line, so the entry is found among other lines.
    // Both ISC_PASSWORD="abc" and ISC_PASSWORD=abc give abc.
    static const QRegularExpression re(QStringLiteral("^ISC_PASSWORD=\"?([^\"\\n]*)\"?\\s*$"),
                                       QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = re.match(QString::fromUtf8(text));
    // No match gives a null string, which the caller's isEmpty() test catches together with an
    // empty entry.
    return m.hasMatch() ? m.captured(1) : QString();
}

class FbServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fbtest::ensureEmbeddedEnvironment();
        ASSERT_TRUE(m_dir.isValid());
    }

    void TearDown() override
    {
        // TearDown also runs when the test stopped before starting the server, and then there is
        // nothing to end.
        if (m_server.state() == QProcess::NotRunning)
            return;
        // Asks the server to end and gives it five seconds, then kills it. The test's connections
        // are local to its body and are gone by now.
        m_server.terminate();
        if (!m_server.waitForFinished(5000)) {
            m_server.kill();
            m_server.waitForFinished(2000);
        }
    }

    // Starts the server with lock and temp folders of its own and waits until
    // it accepts connections.
    void startServer()
    {
        QDir dir(m_dir.path());
        ASSERT_TRUE(dir.mkpath("lock") && dir.mkpath("tmp"));
        // Starts from this process's environment, so only the two folders differ for the server.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("FIREBIRD_LOCK", dir.filePath("lock"));
        env.insert("FIREBIRD_TMP", dir.filePath("tmp"));
        m_server.setProcessEnvironment(env);
        // With both channels merged, readAll() in the failure message below includes what the
        // server wrote to standard error.
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        m_server.start(ServerBinary, {"-p", QString::number(Port)});
        ASSERT_TRUE(m_server.waitForStarted(5000)) << m_server.errorString().toStdString();
        QElapsedTimer timer;
        timer.start();
        // A started process need not be listening yet, so the port is tried every 50 ms for up to
        // ten seconds.
        while (!portAccepts(Port)) {
            ASSERT_EQ(m_server.state(), QProcess::Running)
                << "server ended: " << m_server.readAll().toStdString();
            ASSERT_LT(timer.elapsed(), 10000) << "server did not open port " << Port;
            QThread::msleep(50);
        }
    }

    // Declared before the process so that it is destroyed after it: the server's folders and
    // database outlive the server.
    QTemporaryDir m_dir;
    QProcess m_server;
};

TEST_F(FbServerTest, ServerConnectionQueryAndAttachedDatabases)
{
    if (!QFileInfo::exists(PasswordFile))
        TV_SERVER_UNAVAILABLE(PasswordFile.toStdString() + " is absent: the Firebird server package is not installed");
    QFile passwordFile(PasswordFile);
    if (!passwordFile.open(QIODevice::ReadOnly))
        TV_SERVER_UNAVAILABLE(PasswordFile.toStdString() + " is not readable by this user (run as root)");
    const QString password = passwordFrom(passwordFile.readAll());
    // A readable file without a password is a failure, not a missing server, because the package
    // is there but its file was not understood.
    ASSERT_FALSE(password.isEmpty()) << "no ISC_PASSWORD in " << PasswordFile.toStdString();
    if (!QFileInfo(ServerBinary).isExecutable())
        TV_SERVER_UNAVAILABLE(ServerBinary.toStdString() + " is missing");
    // This has to come before the start. Otherwise the wait in startServer() would be satisfied by
    // the foreign process, and the test would work against that one.
    if (portAccepts(Port))
        TV_SERVER_UNAVAILABLE("port " + std::to_string(Port) + " is already taken by another process");

    // An ASSERT inside startServer() only returns from that function; this wrapper ends the test
    // as well.
    ASSERT_NO_FATAL_FAILURE(startServer());

    const QString file = QFileInfo(m_dir.filePath("server.fdb")).absoluteFilePath();
    const fb::ConnectParams params{fb::Database::databaseName("127.0.0.1", Port, file), "SYSDBA", password};
    // The port follows the host after a slash, and the colon separates both from the path on the
    // server.
    EXPECT_EQ(params.database, "127.0.0.1/3051:" + file);
    fb::Database db;
    // A login error counts as an unavailable server only if the system service's port also accepts
    // connections. Any other error, or the same one without that service, fails the test.
    try {
        db.create(params);
    } catch (const fb::Error &e) {
        // Two servers cannot share the security database: a running system
        // service keeps it open for itself.
        if (e.code() == LoginError && portAccepts(SystemServicePort))
            TV_SERVER_UNAVAILABLE("a system Firebird service on port " + std::to_string(SystemServicePort)
                                  + " holds the security database, so a second server cannot log in");
        FAIL() << e.code() << " " << e.message().toStdString();
    }
    ASSERT_TRUE(db.isConnected());

    fbtest::exec(db, "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), AMOUNT NUMERIC(18,4))");
    {
        fb::Transaction tr(db);
        tr.start();
        fb::Query q(tr);
        q.setSql("INSERT INTO T (ID, NAME, AMOUNT) VALUES (:ID, :NAME, :AMOUNT)");
        q.paramByName("ID").setInt(1);
        q.paramByName("NAME").setString(QStringLiteral("髙㈱－～①"));
        // With four decimals this is -922337203685477.5807, one step above the lowest 64-bit
        // value. A detour through a double would lose its last digits.
        q.paramByName("AMOUNT").setCurrency(Currency::fromRaw(-9223372036854775807LL));
        q.execute();
        try {
            // The parameters keep their values, so this inserts ID 1 again and violates the
            // primary key. The transaction survives the failed statement, and the SELECT below
            // still reads the first row in it.
            q.execute();
            FAIL() << "duplicate key accepted";
        } catch (const fb::Error &e) {
            EXPECT_EQ(e.code(), 335544665);
            EXPECT_EQ(e.sqlCode(), -803);
        }
        q.setSql("SELECT NAME, AMOUNT FROM T WHERE ID = :ID");
        q.paramByName("ID").setInt(1);
        q.open();
        ASSERT_FALSE(q.eof());
        EXPECT_EQ(q.fieldByName("NAME").asString(), QStringLiteral("髙㈱－～①"));
        EXPECT_EQ(q.fieldByName("AMOUNT").asCurrency().raw(), -9223372036854775807LL);
        tr.commit();
    }

    fb::Database second;
    second.connect(params);
    fb::Services services;
    services.attach(fb::Database::serviceName("127.0.0.1", Port), "SYSDBA", password);
    const QStringList names = services.attachedDatabases();
    EXPECT_TRUE(names.contains(file)) << names.join(", ").toStdString();
    // db and second make two attachments; the test allows for more.
    EXPECT_GE(services.attachmentCount(), 2);

    second.disconnect();
    db.disconnect();
    EXPECT_FALSE(services.attachedDatabases().contains(file));

    // Wrong credentials are refused by the server.
    fb::Database intruder;
    // The database name is the one that worked before, so only the changed password can cause the
    // refusal.
    EXPECT_THROW(intruder.connect({params.database, "SYSDBA", password + "x"}), fb::Error);
}

} // namespace
