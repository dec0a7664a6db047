// Backup and restore through a Firebird server of its own on 127.0.0.1:3051:
// the services over TCP and the backup tool against the server named
// "localhost". Skipped when the server package is missing or the port is taken.
#include "DataModuleFixture.h"
#include "FbServer.h"

#include "database/BackupEngine.h"
#include "database/DatabaseServices.h"

#include <QDir>

namespace {

// Starts each test from a fresh database copy served by its own Firebird process. The SQL helpers
// reach it over that server too, so a test can record the operator names, back up, change the
// names, restore and compare.
class BackupServerTest : public DataModuleTest {
protected:
    void SetUp() override
    {
        DataModuleTest::SetUp();
        // The engine of this process keeps a file it has opened: everything
        // here goes through the server.
        copyDb("tvaccdef2", "def");
        ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("bk")));
        ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("tmp")));
        SystemDef.TEMP = local("tmp");
        // An empty string means the server runs; any other text is the reason it doesn't. The
        // password is fetched only after that check.
        const QString why = m_server.start();
        if (!why.isEmpty())
            TV_SERVER_UNAVAILABLE(why.toStdString());
        m_password = m_server.password();
        SystemDef.PASWORD = m_password;
        // One row gets a non-ASCII name, so the comparisons also show that Japanese text survives
        // the round trip.
        serverExec(QStringLiteral("UPDATE OPERATOR SET OPNAME = '元の名前' WHERE OPCODE = (SELECT MIN(OPCODE) FROM OPERATOR)"));
    }
    fb::ConnectParams serverParams() const
    {
        // Firebird's host/port:path form; the port has to be named because the server doesn't
        // listen on the default one.
        return {QStringLiteral("127.0.0.1/3051:") + local("def/tvaccdef2.fdb"), QStringLiteral("SYSDBA"), m_password};
    }
    QStringList serverRows(const QString &sql)
    {
        // The connection object is local to the call, so no helper holds one while a backup or
        // restore runs.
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
    // The fixed order lets two lists be compared position by position.
    QStringList names() { return serverRows(QStringLiteral("SELECT OPNAME FROM OPERATOR ORDER BY OPCODE")); }
    // Without a WHERE clause every row changes, so the result differs from the names set up
    // earlier.
    void change() { serverExec(QStringLiteral("UPDATE OPERATOR SET OPNAME = '後の名前'")); }
    QString lastMessage() const { return m_sink.count() ? m_sink.last().text : QString(); }

    tvtest::FbServer m_server;
    QString m_password;
};

TEST_F(BackupServerTest, ServicesOverTcpRoundTrip)
{
    const QString db = local("def/tvaccdef2.fdb");
    const QString bk = local("bk/tvaccdef2.fbk");
    const QStringList before = names();
    // With no rows, the comparison after the restore would hold without proving anything.
    ASSERT_FALSE(before.isEmpty());
    ASSERT_TRUE(BackupFDB(*DM, ProtoTcp, QStringLiteral("127.0.0.1"), db, bk, true)) << lastMessage().toStdString();
    EXPECT_GT(QFileInfo(bk).size(), 0);
    // Without this change the names would match even if the restore did nothing.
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
    // The backup still holds the first names, so a restore that replaced the database would show
    // up against this list.
    const QStringList changed = names();
    SystemDef.PASWORD = QStringLiteral("not-the-password");
    EXPECT_FALSE(RestoreFDB_GBak(*DM, ProtoTcp, QStringLiteral("localhost"), db, bk, true));
    EXPECT_EQ(names(), changed);
    EXPECT_FALSE(QFileInfo::exists(local("def/tvaccdef2.rs_")));
}

} // namespace
