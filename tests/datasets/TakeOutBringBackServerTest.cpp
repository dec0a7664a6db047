// Take-out and bring-back against a Firebird server of the test's own on
// 127.0.0.1:3051: the server's system database and data set are only ever
// opened through the server, this computer's ones only by the embedded
// engine. The local selection dialog is scripted through the launch hook and
// copies the data set with the real backup and restore services; the row
// lock is the real conditional update on the server's list.
#include "database/DataModuleFixture.h"
#include "support/FbServer.h"

#include "database/DatabaseServices.h"
#include "datasets/DataSentakuShareServices.h"
#include "datasets/TakeOutBringBack.h"
#include "foundation/AppInfo.h"
#include "foundation/ShellHooks.h"

#include <csignal>
#include <stdexcept>
#include <sys/resource.h>

namespace {

// Two pairs of databases are seeded with telltale SIWAKE rows, 401 and 402 in the server's data
// set and 101 in the local one, so that a test can tell from the numbers alone which data set
// ended up where. The fixture points the process-wide settings at the server, connects, and keeps
// that context as the state each run must come back to. A test takes the hooks from sequence(),
// scripts the nested dialog, and runs TakeOut or BringBack. It then compares the journals on both
// sides, the DATALOCK of the server row and the context.
constexpr int ServerRec = 4;
constexpr int Former = 13; // another operator's log-on code

// The order in SetUp matters: files are copied and the local rows written while no server runs,
// and the server's rows go in through the server once it is up. The old globals are saved after
// that, and the context is captured last.
class TakeOutServerTest : public DataModuleTest {
protected:
    void SetUp() override
    {
        DataModuleTest::SetUp();
        ensureCoreApp();
        for (const char *sub : {"srv/0004", "srv/tmp", "common/zembra/zovizavidiv2/data/0001"})
            ASSERT_TRUE(QDir(m_root).mkpath(QString::fromLatin1(sub)));
        copyDb("tvaccdef2", "srv");
        copyDb("tvacc2", "srv/0004");
        copyDb("tvaccdef2", "common/zembra/zovizavidiv2/data");
        copyDb("tvacc2", "common/zembra/zovizavidiv2/data/0001");
        m_localDef = local("common/zembra/zovizavidiv2/data/tvaccdef2.fdb");
        m_localSet = local("common/zembra/zovizavidiv2/data/0001/tvacc2.fdb");
        m_serverDef = local("srv/tvaccdef2.fdb");
        m_serverSet = local("srv/0004/tvacc2.fdb");
        exec(m_localDef, QStringLiteral("INSERT INTO DATALIST (GROUPID, REC, PASNAME, ENTTEXT) VALUES (1, 1, 'C:\\LOCAL\\0001', 'ローカル')"));
        // A take-out must make this row disappear, since the restore replaces the data set instead
        // of adding to it; a bring-back must carry it to the server.
        exec(m_localSet, QStringLiteral("INSERT INTO SIWAKE (REC) VALUES (101)"));

        const QString why = m_server.start();
        if (!why.isEmpty())
            TV_SERVER_UNAVAILABLE(why.toStdString());
        // Code 12 is what DATALOCK holds after a take-out by the operator logged on here, as
        // opposed to 13 for the former user.
        serverExec(m_serverDef, QStringLiteral("INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME) VALUES (1, 12, '担当者一')"));
        serverExec(m_serverDef, QStringLiteral("INSERT INTO DATALIST (GROUPID, REC, PASNAME, ENTTEXT) "
                                               "VALUES (1, 4, 'X:\\srv\\0004', 'サーバー')"));
        serverExec(m_serverSet, QStringLiteral("INSERT INTO SIWAKE (REC) VALUES (401)"));
        serverExec(m_serverSet, QStringLiteral("INSERT INTO SIWAKE (REC) VALUES (402)"));

        m_oldLaunch = SyoriKidouProc;
        m_oldCommon = qgetenv("TV_COMMON_APPDATA");
        qputenv("TV_COMMON_APPDATA", local("common").toLocal8Bit());
        m_oldHome = AppInfo.HomeDir;
        AppInfo.HomeDir = QStringLiteral("zembra\\zovizavidiv2");
        AppType = vqatCS;
        SystemDef.SERVERNAME = QStringLiteral("localhost");
        SystemDef.IBPATHDEF = local("srv"); // the server's data root, "/" form
        SystemDef.IBPATHDAT = m_serverSet;
        SystemDef.PASWORD = m_server.password();
        SystemDef.TEMP = local("srv/tmp"); // in the server's data root, where it may move files
        SystemDef.KyoyuDataAutoCopy = 1;
        DbPort = tvtest::FbServer::Port;
        // The server runs here: its file procedures act on its "/" folders.
        m_oldProc = SetServerFileProc(tvtest::LocalServerFileOp);
        // Set once every old value is held and before the first check that can fail afterwards.
        // TearDown therefore puts the globals back even when the reconnection fails, but leaves
        // them alone when SetUp ended before they were saved.
        m_started = true;
        ASSERT_TRUE(ReconnectSystemDb(*DM));
        // Captured only after all settings above are made, as every later comparison is against
        // this value.
        m_context = CurrentServerContext();
    }
    void TearDown() override
    {
        if (m_started) {
            SyoriKidouProc = m_oldLaunch;
            SetServerFileProc(m_oldProc);
            qputenv("TV_COMMON_APPDATA", m_oldCommon);
            AppInfo.HomeDir = m_oldHome;
        }
        DataModuleTest::TearDown(); // the data module goes before the server
    }

    fb::ConnectParams serverParams(const QString &file) const
    {
        // The host/port prefix sends the connection through the server, even though the file lies
        // on this computer and its path is a plain local one.
        return {QStringLiteral("127.0.0.1/3051:") + file, QStringLiteral("SYSDBA"), m_server.password()};
    }
    QStringList serverRows(const QString &file, const QString &sql) const
    {
        // A connection of its own for each call, so the rows read are the committed ones and do
        // not depend on where the data module is connected at that moment.
        fb::Database db;
        db.connect(serverParams(file));
        return tvtest::selectRows(db, sql);
    }
    void serverExec(const QString &file, const QString &sql) const
    {
        fb::Database db;
        db.connect(serverParams(file));
        tvtest::execSql(db, sql);
    }
    QStringList serverJournals() const { return serverRows(m_serverSet, QStringLiteral("SELECT REC FROM SIWAKE ORDER BY REC")); }
    QStringList localJournals() const { return rows(m_localSet, QStringLiteral("SELECT REC FROM SIWAKE ORDER BY REC")); }
    QString serverLock() const
    {
        // A missing row gives an empty string here, which matches none of the expected codes, so
        // the test fails instead of reading past the list.
        return serverRows(m_serverDef, QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE GROUPID=1 AND REC=4")).value(0);
    }
    // The holder of the server row as the data module's own connection sees
    // it: -1 when that connection is not the server's system database.
    int lockSeenByDm() const { return DataListRowLock(*DM, QStringLiteral("DATALIST"), ServerRec, 0, 1); }

    // The dialog's hooks, with the real services behind them.
    TTakeOutBringBack sequence()
    {
        // Launch is not set here: the sequence then starts the dialog through SyoriKidouProc,
        // which scriptLocalDialog replaces.
        TTakeOutBringBack t(*DM);
        t.Backup = [this](const QString &folder) {
            return BackupFDB(*DM, ProtoTcp, QStringLiteral("127.0.0.1"), m_serverSet, folder + QStringLiteral("/tvacc2.fbk"), true) ? 1 : -1;
        };
        t.Restore = [this](const QString &folder) {
            // The server's data set may only be restored once the sequence has left the local
            // installation, so the context is checked at the moment of the call and not just at
            // the end.
            EXPECT_EQ(CurrentServerContext(), m_context);
            return RestoreFDB(*DM, ProtoTcp, QStringLiteral("127.0.0.1"), m_serverSet, folder + QStringLiteral("/tvacc2.fbk"), true) ? 1 : -1;
        };
        t.SetLock = [this](bool lock, int user) {
            // User 0 stands for the operator logged on, whose code is worked out here. Any other
            // value is taken as the code itself, as when the row is locked again for a former
            // user: 13 stays 13.
            const int code = user != 0 ? user : LogonCode(SystemDef.OPCODE, SystemDef.GROUPID);
            // The outcome of the conditional update is passed on, so the sequence learns when the
            // row could not be locked. Unlocking below answers true in every case.
            if (lock)
                return LockDataListRow(*DM, QStringLiteral("DATALIST"), ServerRec, 0, 1, code);
            UnlockDataListRow(*DM, QStringLiteral("DATALIST"), ServerRec, 0, 1, 0, true);
            return true;
        };
        t.HasRight = [] { return true; };
        return t;
    }
    // The nested selection dialog through the launch hook: checks it runs on
    // this computer's installation, then does AWork there.
    void scriptLocalDialog(std::function<int(const QString &options)> AWork)
    {
        // AWork is captured by value because the hook stays installed after this method has
        // returned, until TearDown puts the old one back.
        SyoriKidouProc = [this, AWork](const QString &name, int modal, const QString &options) {
            ++m_launches;
            EXPECT_EQ(name, QStringLiteral("VaZizeViderov"));
            EXPECT_EQ(modal, 1);
            EXPECT_EQ(AppType, vqatSA);
            EXPECT_TRUE(SystemDef.SERVERNAME.isEmpty());
            EXPECT_EQ(PathMap::toLocal(SystemDef.IBPATHDEF), local("common/zembra/zovizavidiv2/data"));
            EXPECT_EQ(lockSeenByDm(), -1); // connected to the local system database
            return AWork(options);
        };
    }
    int restoreLocally() const
    {
        // Reads the very file the server's backup wrote: srv/tmp is both SystemDef.TEMP and the
        // folder handed to the hooks. The empty host and the local protocol keep the work on the
        // embedded engine.
        return RestoreFDB(*DM, ProtoLocal, QString(), m_localSet, local("srv/tmp/tvacc2.fbk"), true) ? 1 : -1;
    }
    int backupLocally() const
    {
        // Writes to the place where the Restore hook looks for its file, so this backup is what
        // reaches the server.
        return BackupFDB(*DM, ProtoLocal, QString(), m_localSet, local("srv/tmp/tvacc2.fbk"), true) ? 1 : -1;
    }
    void expectServerContext()
    {
        // Three separate things can go wrong on the way back: the globals, an open connection, and
        // the database it leads to. The row lock covers the last, as it reads -1 on the local list
        // and 0 or a code on the server's.
        EXPECT_EQ(CurrentServerContext(), m_context);
        EXPECT_TRUE(DM->IBDatabaseDEF.isConnected());
        EXPECT_GE(lockSeenByDm(), 0); // the server's list again
    }

    tvtest::FbServer m_server;
    QString m_localDef, m_localSet, m_serverDef, m_serverSet;
    QByteArray m_oldCommon;
    QString m_oldHome;
    TServerContext m_context;
    TSyoriKidouProc m_oldLaunch;
    TServerFileProc m_oldProc;
    // Guards the restoring in TearDown; see where SetUp sets it.
    bool m_started = false;
    int m_launches = 0;
};

// Sets a file-size limit for this process while it lives (the server, started
// before, keeps its own); writes beyond it fail instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t ABytes)
    {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit l = m_old;
        // Only the soft limit is lowered. The hard one stays as it was, which lets the destructor
        // raise the limit again without special rights.
        l.rlim_cur = ABytes;
        setrlimit(RLIMIT_FSIZE, &l);
    }
    ~FileSizeLimit()
    {
        // The limit goes back first, while the signal is still ignored. In the reverse order a
        // large write in between could end the process.
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

// The full path of a take-out: the server backs up into srv/tmp, the dialog restores that file
// over the local data set, and the row lock goes from 0 to 12. The server's own rows stay, since a
// take-out only copies them.
TEST_F(TakeOutServerTest, TakeOutCopiesTheServerDataSetAndLocksTheRow)
{
    TTakeOutBringBack t = sequence();
    scriptLocalDialog([this](const QString &options) {
        EXPECT_EQ(options, QStringLiteral("SyoriType=5\r\nOnlySA_Syori=Restore\r\nOnlySA_BackupPath=") + local("srv/tmp"));
        return restoreLocally();
    });
    EXPECT_EQ(t.TakeOut(), 1) << (m_sink.count() ? m_sink.last().text.toStdString() : std::string());
    EXPECT_EQ(m_launches, 1);
    EXPECT_EQ(localJournals(), (QStringList{"401", "402"}));
    EXPECT_EQ(serverJournals(), (QStringList{"401", "402"}));
    EXPECT_EQ(serverLock(), QStringLiteral("12"));
    expectServerContext();
}

TEST_F(TakeOutServerTest, LocalRestoreFailingUnderAFileSizeLimitChangesNothingOnTheServer)
{
    TTakeOutBringBack t = sequence();
    scriptLocalDialog([this](const QString &) {
        // Below the size of the restored database, above the engine's lock files.
        FileSizeLimit limit(4 * 1024 * 1024);
        return restoreLocally();
    });
    // The dialog's -1 comes out of TakeOut as 0: nothing was taken out, and the row stays
    // unlocked.
    EXPECT_EQ(t.TakeOut(), 0);
    EXPECT_EQ(m_launches, 1);
    ASSERT_GE(m_sink.count(), 1);
    EXPECT_TRUE(m_sink.last().text.startsWith(QStringLiteral("データベースのリストアに失敗しました。"))) << m_sink.last().text.toStdString();
    EXPECT_EQ(serverJournals(), (QStringList{"401", "402"}));
    EXPECT_EQ(serverLock(), QStringLiteral("0"));
    // The earlier local data set survives a restore that broke off midway.
    EXPECT_EQ(localJournals(), QStringList{"101"});
    expectServerContext();
}

TEST_F(TakeOutServerTest, ThrowingNestedDialogLeavesGlobalsAndConnectionRestored)
{
    struct Case {
        const char *name;
        bool takeOut;
    } cases[] = {{"take-out", true}, {"bring-back", false}};
    // Locked for 13 beforehand, so that either a lock or an unlock made by mistake would show in
    // the row.
    serverExec(m_serverDef, QStringLiteral("UPDATE DATALIST SET DATALOCK=13 WHERE GROUPID=1 AND REC=4"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TTakeOutBringBack t = sequence();
        // These stand in for the real hooks: an exception from the dialog must leave the sequence
        // before it touches the lock or restores anything.
        t.SetLock = [](bool, int) { ADD_FAILURE() << "lock changed"; return false; };
        t.Restore = [](const QString &) { ADD_FAILURE() << "restored"; return 1; };
        scriptLocalDialog([](const QString &) -> int { throw std::runtime_error("dialog failed"); });
        EXPECT_THROW(c.takeOut ? t.TakeOut() : t.BringBack(true, Former), std::runtime_error);
        expectServerContext();
        EXPECT_EQ(serverLock(), QStringLiteral("13"));
        EXPECT_EQ(serverJournals(), (QStringList{"401", "402"}));
    }
}

// The reverse path: the dialog backs up the local set into srv/tmp, and the Restore hook puts it
// over the server's, so 101 replaces 401 and 402 and the lock goes from 12 to 0.
TEST_F(TakeOutServerTest, BringBackRestoresTheLocalDataSetIntoTheServerRow)
{
    serverExec(m_serverDef, QStringLiteral("UPDATE DATALIST SET DATALOCK=12 WHERE GROUPID=1 AND REC=4"));
    TTakeOutBringBack t = sequence();
    scriptLocalDialog([this](const QString &options) {
        EXPECT_EQ(options, QStringLiteral("SyoriType=5\r\nOnlySA_Syori=Backup\r\nOnlySA_BackupPath=") + local("srv/tmp"));
        return backupLocally();
    });
    EXPECT_EQ(t.BringBack(true, 12), 1) << (m_sink.count() ? m_sink.last().text.toStdString() : std::string());
    EXPECT_EQ(serverJournals(), QStringList{"101"});
    EXPECT_EQ(serverLock(), QStringLiteral("0"));
    EXPECT_EQ(localJournals(), QStringList{"101"});
    expectServerContext();
}

TEST_F(TakeOutServerTest, FailingBringBackRestoreKeepsTheServerDataAndLocksForTheFormerUser)
{
    serverExec(m_serverDef, QStringLiteral("UPDATE DATALIST SET DATALOCK=13 WHERE GROUPID=1 AND REC=4"));
    TTakeOutBringBack t = sequence();
    scriptLocalDialog([this](const QString &) {
        const int r = backupLocally();
        // The backup arrives damaged: only its first half.
        QFile f(local("srv/tmp/tvacc2.fbk"));
        EXPECT_TRUE(f.resize(f.size() / 2));
        // The answer is still that of the intact backup, so the sequence believes the dialog
        // succeeded and goes on to the server's restore, which is where it has to fail.
        return r;
    });
    EXPECT_EQ(t.BringBack(true, Former), -1);
    EXPECT_EQ(serverJournals(), (QStringList{"401", "402"}));
    // The lock ends up with the former user 13 and not with 12, the operator who tried the
    // bring-back; the local data set is still the one holding the newer work.
    EXPECT_EQ(serverLock(), QString::number(Former));
    EXPECT_EQ(localJournals(), QStringList{"101"});
    expectServerContext();
}

} // namespace
