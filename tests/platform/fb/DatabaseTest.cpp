#include "FbTestSupport.h"

#include "platform/fb/DatabaseHeader.h"
#include "platform/fb/Services.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <thread>

namespace {

using fbtest::FbTest;

TEST(DatabaseNames, ServerFormOnlyWithAHost)
{
    struct Case {
        QString host;
        int port;
        QString path;
        QString name;
        QString service;
    } cases[] = {
        {"", 3051, "/data/01/tvacc2.fdb", "/data/01/tvacc2.fdb", "service_mgr"},
        {"127.0.0.1", 3051, "/data/01/tvacc2.fdb", "127.0.0.1/3051:/data/01/tvacc2.fdb", "127.0.0.1/3051:service_mgr"},
        {"srv", 3050, "c:\\corvane\\tvacc2.fdb", "srv/3050:c:\\corvane\\tvacc2.fdb", "srv/3050:service_mgr"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(fb::Database::databaseName(c.host, c.port, c.path), c.name);
        EXPECT_EQ(fb::Database::serviceName(c.host, c.port), c.service);
    }
    EXPECT_EQ(fb::Database::DefaultPort, 3051);
}

class DatabaseTest : public FbTest {};

TEST_F(DatabaseTest, CreateConnectAndDrop)
{
    fb::Database db;
    EXPECT_FALSE(db.isConnected());
    EXPECT_FALSE(db.ping());
    createDb(db);
    EXPECT_TRUE(db.isConnected());
    EXPECT_TRUE(db.ping());
    EXPECT_EQ(db.name(), path("test.fdb"));
    ASSERT_TRUE(QFileInfo::exists(path("test.fdb")));
    EXPECT_EQ(fbtest::count(db, "RDB$DATABASE"), 1);

    // The new database's default character set is UTF8.
    {
        fb::Transaction tr(db);
        tr.start();
        fb::Query q(tr);
        q.setSql("SELECT TRIM(RDB$CHARACTER_SET_NAME) FROM RDB$DATABASE");
        q.open();
        EXPECT_EQ(q.field(0).asString(), "UTF8");
    }

    // Creating over an existing file fails and leaves it alone.
    fb::Database again;
    EXPECT_THROW(again.create(fbtest::embedded(path("test.fdb"))), fb::Error);
    EXPECT_FALSE(again.isConnected());

    // A database in use by another connection cannot be dropped.
    fb::Database other;
    other.connect(fbtest::embedded(path("test.fdb")));
    EXPECT_THROW(db.drop(), fb::Error);
    EXPECT_TRUE(db.isConnected());
    other.disconnect();

    db.drop();
    EXPECT_FALSE(db.isConnected());
    EXPECT_FALSE(QFileInfo::exists(path("test.fdb")));
    EXPECT_THROW(db.drop(), fb::Error);
    // Disconnecting twice is harmless.
    db.disconnect();
    EXPECT_THROW(db.connect(fbtest::embedded(path("test.fdb"))), fb::Error);
}

// The header read from the disk tells the moment the file was made as the
// engine does; a copy of the file keeps it, a database made later has its own.
TEST_F(DatabaseTest, TheHeaderTellsTheMomentTheFileWasMade)
{
    const auto engineMoment = [](fb::Database &ADb) {
        fb::Transaction tr(ADb);
        tr.start();
        fb::Query q(tr);
        q.setSql("SELECT MON$CREATION_DATE FROM MON$DATABASE");
        q.open();
        return q.field(0).asQDateTime();
    };
    const auto headerMoment = [](const QString &AFile) {
        const std::optional<fb::DatabaseHeader> h = fb::ReadDatabaseHeader(AFile);
        constexpr qint64 ticksPerDay = qint64(24) * 60 * 60 * 10000;
        return h ? QDateTime(QDate(1858, 11, 17).addDays(h->created / ticksPerDay),
                             QTime(0, 0).addMSecs(int(h->created % ticksPerDay / 10)))
                 : QDateTime();
    };
    fb::Database db;
    createDb(db);
    const QDateTime made = engineMoment(db);
    db.disconnect();
    ASSERT_TRUE(made.isValid());
    EXPECT_EQ(headerMoment(path("test.fdb")), made);

    ASSERT_TRUE(QFile::copy(path("test.fdb"), path("copy.fdb")));
    EXPECT_EQ(fb::ReadDatabaseHeader(path("copy.fdb"))->created, fb::ReadDatabaseHeader(path("test.fdb"))->created);

    QThread::msleep(50); // surely a later moment (the engine keeps ten-thousandths of a second)
    fb::Database later;
    createDb(later, QStringLiteral("later.fdb"));
    const QDateTime laterMade = engineMoment(later);
    later.disconnect();
    EXPECT_EQ(headerMoment(path("later.fdb")), laterMade);
    EXPECT_NE(fb::ReadDatabaseHeader(path("later.fdb"))->created, fb::ReadDatabaseHeader(path("test.fdb"))->created);
}

// A signal that interrupted an earlier call of the thread (the program's own
// SIGTERM, say) leaves errno at EINTR; the engine's check of a shared file it
// opens at a detach looped on that forever. Run in a child process, which a
// loop cannot keep.
TEST_F(DatabaseTest, AStaleInterruptionDoesNotHoldUpTheEngine)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0) << std::strerror(errno);
    if (child == 0) {
        int rc = 1;
        try {
            fb::Database db;
            errno = EINTR;
            db.create(fbtest::embedded(path("test.fdb")));
            fbtest::exec(db, QStringLiteral("CREATE TABLE T (A INTEGER)"));
            errno = EINTR;
            db.disconnect();
            errno = EINTR;
            db.connect(fbtest::embedded(path("test.fdb")));
            errno = EINTR;
            db.disconnect();
            rc = 0;
        } catch (...) {
            rc = 2;
        }
        ::_exit(rc);
    }
    int status = 0;
    pid_t done = 0;
    for (int i = 0; i < 600 && done == 0; ++i) {
        done = ::waitpid(child, &status, WNOHANG);
        if (done == 0)
            ::usleep(100 * 1000);
    }
    if (done == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "the engine did not come back within a minute";
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(DatabaseTest, ConnectionParametersAreApplied)
{
    fb::Database creator;
    createDb(creator);
    creator.disconnect();

    struct Case {
        QString charSet;
        int dialect;
        int charSetId;      // MON$ATTACHMENTS.MON$CHARACTER_SET_ID
        double half;        // 1/2: integer division only in dialect 3
    } cases[] = {{"UTF8", 3, 4, 0.0}, {"NONE", 3, 0, 0.0}, {"UTF8", 1, 4, 0.5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.charSet.toStdString() + " dialect " + std::to_string(c.dialect));
        fb::ConnectParams params = fbtest::embedded(path("test.fdb"));
        params.charSet = c.charSet;
        params.dialect = c.dialect;
        fb::Database db;
        db.connect(params);
        EXPECT_EQ(db.dialect(), c.dialect);
        fb::Transaction tr(db);
        tr.start();
        fb::Query q(tr);
        q.setSql("SELECT MON$CHARACTER_SET_ID, TRIM(MON$USER) FROM MON$ATTACHMENTS "
                 "WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION");
        q.open();
        EXPECT_EQ(q.field(0).asInt(), c.charSetId);
        EXPECT_EQ(q.field(1).asString(), "SYSDBA");
        q.setSql("SELECT 1/2 FROM RDB$DATABASE");
        q.open();
        EXPECT_DOUBLE_EQ(q.field(0).asDouble(), c.half);
    }
}

} // namespace

namespace {

// A Windows drive path that no mapping made local is refused by the layer
// itself, never handed to the engine as a host name ("C" dialled over TCP).
TEST_F(DatabaseTest, UnmappedDrivePathsAreRefusedNotDialled)
{
    for (const QString &name : {QStringLiteral("C:\\x\\tvacc2.fdb"), QStringLiteral("c:/x/tvacc2.fdb"),
                               QStringLiteral("D:")}) {
        SCOPED_TRACE(name.toStdString());
        fb::Database db;
        try {
            db.connect(fbtest::embedded(name));
            ADD_FAILURE() << "connected";
        } catch (const fb::Error &e) {
            EXPECT_EQ(e.code(), 0);
            EXPECT_TRUE(e.message().contains(QStringLiteral("ドライブ「") + name.left(2) + QStringLiteral("」")));
        }
        EXPECT_FALSE(db.isConnected());
    }
    // Server names with a host before the drive stay as they are.
    EXPECT_EQ(fb::Database::databaseName(QStringLiteral("srv"), 3051, QStringLiteral("C:\\x\\a.fdb")),
              QStringLiteral("srv/3051:C:\\x\\a.fdb"));
}

} // namespace

namespace {

// Stands where the client's loopback provider dials (127.0.0.1:3050) and keeps
// the first bytes each caller sent, which name the database asked for. Other
// processes on this computer may dial too: only what names a test's own file
// counts.
class LoopbackPort {
public:
    static constexpr quint16 Port = 3050;

    ~LoopbackPort()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
    }

    // False, with the reason, when the port cannot be had.
    bool listen(std::string *why)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(Port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(m_fd, 8) != 0) {
            *why = "127.0.0.1:" + std::to_string(Port) + " cannot be bound (" + std::strerror(errno)
                   + "); a server there would hide the client's dialling";
            return false;
        }
        m_thread = std::thread([this] { serve(); });
        return true;
    }

    // Callers whose first message named file.
    int callsNaming(const QString &file)
    {
        const QByteArray name = QFile::encodeName(file);
        QMutexLocker lock(&m_mutex);
        return int(std::count_if(m_firstBytes.cbegin(), m_firstBytes.cend(),
                                 [&](const QByteArray &b) { return b.contains(name); }));
    }

private:
    void serve()
    {
        pollfd listening{m_fd, POLLIN, 0};
        while (!m_stop) {
            if (::poll(&listening, 1, 20) <= 0)
                continue;
            const int caller = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (caller < 0)
                continue;
            // The client sends its connect request at once and then waits for
            // an answer: it returns only after this end has closed.
            QByteArray got;
            pollfd in{caller, POLLIN, 0};
            char buffer[4096];
            while (got.size() < 65536 && ::poll(&in, 1, 2000) > 0) {
                const ssize_t n = ::recv(caller, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                got.append(buffer, qsizetype(n));
                if (::poll(&in, 1, 100) <= 0)
                    break;
            }
            {
                QMutexLocker lock(&m_mutex);
                m_firstBytes.append(got);
            }
            ::close(caller);
        }
    }

    int m_fd = -1;
    std::thread m_thread;
    std::atomic_bool m_stop{false};
    QMutex m_mutex;
    QList<QByteArray> m_firstBytes;
};

constexpr int EngineIoError = 335544344; // "I/O error during open": no such file

// A name without a server part is this process's engine's alone: a missing
// file is the engine's "file not found", never a reason to hand the name, the
// user and the password to whatever server listens on this computer. A name
// with a host still goes to that host.
TEST_F(DatabaseTest, LocalNamesStayWithTheEngineServerNamesAreDialled)
{
    LoopbackPort port;
    std::string why;
    if (!port.listen(&why))
        GTEST_SKIP() << why;

    const QString missing = path("missing.fdb");
    const QString inMissingFolder = path("no-folder/new.fdb");
    const auto connect = [](const QString &name, bool localOnly) {
        fb::ConnectParams p(name, QStringLiteral("SYSDBA"), QStringLiteral("not-for-a-server"));
        p.localOnly = localOnly;
        fb::Database().connect(p);
    };
    const struct {
        const char *label;
        QString file; // what a dialled server would be asked for
        std::function<void()> call;
        bool dialled;
    } cases[] = {
        {"open, stand-alone", missing, [&] { connect(missing, true); }, false},
        {"open, plain name", missing, [&] { connect(missing, false); }, false},
        {"create in a missing folder", inMissingFolder,
         [&] {
             fb::Database().create(
                 fb::ConnectParams(inMissingFolder, QStringLiteral("SYSDBA"), QStringLiteral("not-for-a-server")));
         },
         false},
        {"backup through the local services", missing,
         [&] {
             fb::Services s;
             s.attach(QStringLiteral("service_mgr"), QStringLiteral("SYSDBA"), QStringLiteral("not-for-a-server"));
             s.backup(missing, path("missing.fbk"));
         },
         false},
        {"validation through the local services", missing,
         [&] {
             fb::Services s;
             s.attach(QStringLiteral("service_mgr"), QStringLiteral("SYSDBA"), QStringLiteral("not-for-a-server"));
             s.validate(missing);
         },
         false},
        {"server form", missing,
         [&] { connect(fb::Database::databaseName(QStringLiteral("127.0.0.1"), LoopbackPort::Port, missing), false); },
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const int before = port.callsNaming(c.file);
        try {
            c.call();
            ADD_FAILURE() << "succeeded";
        } catch (const fb::Error &e) {
            if (!c.dialled) {
                EXPECT_EQ(e.code(), EngineIoError) << e.message().toStdString();
            }
        }
        EXPECT_EQ(port.callsNaming(c.file) - before, c.dialled ? 1 : 0);
    }
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_FALSE(QFileInfo::exists(inMissingFolder));
}

} // namespace
