// Take-out and bring-back over a "server" system database and a local one,
// both on the embedded engine: the switch to the local installation, the
// restored context on every way out and the row lock afterwards.
#include "DataListFixture.h"

#include "datasets/TakeOutBringBack.h"
#include "foundation/AppInfo.h"

// The hooks of TTakeOutBringBack are replaced by small recorders, so these tests check the order
// and arguments of the calls, not the copying of data. One list row in each system database, named
// differently, shows which of the two is connected. SetUp describes the fixture's own database as
// the server in the globals and keeps that context in m_server. Each test then runs a sequence
// whose scripted dialog either checks the switch to the local installation or fails on purpose,
// and compares context, messages and lock calls afterwards.
class TakeOutBringBackTest : public DataListTest {
protected:
    void SetUp() override
    {
        DataListTest::SetUp();
        m_oldCommon = qgetenv("TV_COMMON_APPDATA");
        qputenv("TV_COMMON_APPDATA", local("common").toLocal8Bit());
        m_oldHome = AppInfo.HomeDir;
        AppInfo.HomeDir = QStringLiteral("zembra\\zovizavidiv2");
        ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("common/zembra/zovizavidiv2/data")));
        copyDb("tvaccdef2", "common/zembra/zovizavidiv2/data");
        insertList(local("common/zembra/zovizavidiv2/data/tvaccdef2.fdb"), "DATALIST",
                   {{"GROUPID", 1}, {"REC", 1}, {"PASNAME", QStringLiteral("C:\\LOCAL\\0001")}, {"ENTTEXT", QStringLiteral("ローカル")}});
        listRow(1, 4, QStringLiteral("X:\\DATA\\0004"), QStringLiteral("サーバー"));
        AppType = vqatCS;
        SystemDef.SERVERNAME = QStringLiteral("127.0.0.1");
        SystemDef.IBPATHDAT = QStringLiteral("X:\\DATA\\0004");
        SystemDef.TEMP = QStringLiteral("X:\\temp");
        SystemDef.KyoyuDataAutoCopy = 1;
        // The "server" connection is the fixture's own (plain local names).
        m_server = CurrentServerContext();
    }
    void TearDown() override
    {
        qputenv("TV_COMMON_APPDATA", m_oldCommon);
        AppInfo.HomeDir = m_oldHome;
        AppType = vqatSA;
        SystemDef.SERVERNAME.clear();
        DataListTest::TearDown();
    }
    // The names of the rows the system database now connected lists.
    QStringList listedNames()
    {
        // Built with the AppType of the moment, so the same helper serves inside the local dialog
        // and after the return. It reads through the data module's current connection, and the
        // name it finds tells the databases apart.
        auto ctl = control(AppType);
        ctl->Execute(0, vqsfRec, vqstAsc);
        QStringList names;
        for (const TDataSentakuRec &e : ctl->ItemList())
            names << e.Data.DataListName;
        return names;
    }
    // A local selection dialog that checks it runs against the local installation.
    std::function<int(const QString &)> localDialog(int result, QStringList &seen)
    {
        // The result is copied but seen is held by reference, so the caller's list has to outlive
        // the hook. An empty list afterwards means the dialog was never opened.
        return [this, result, &seen](const QString &options) {
            seen << options;
            EXPECT_EQ(AppType, vqatSA);
            EXPECT_TRUE(SystemDef.SERVERNAME.isEmpty());
            EXPECT_EQ(SystemDef.IBPATHDEF, LocalDataRoot());
            EXPECT_TRUE(SystemDef.IBPATHDAT.isEmpty());
            EXPECT_EQ(listedNames(), QStringList{QStringLiteral("ローカル")});
            return result;
        };
    }
    QByteArray m_oldCommon;
    QString m_oldHome;
    TServerContext m_server;
};

TEST_F(TakeOutBringBackTest, TakeOutLocksTheServerRowOnlyWhenTheLocalRestoreSucceeded)
{
    // The root is made of TV_COMMON_APPDATA, the home directory and data, written with
    // backslashes; the dialog later expects exactly this value in IBPATHDEF.
    EXPECT_EQ(LocalDataRoot(), QString(local("common") + QStringLiteral("/zembra/zovizavidiv2/data")).replace(QLatin1Char('/'), QLatin1Char('\\')));
    for (int localResult : {1, 0, -1}) {
        SCOPED_TRACE(localResult);
        // Emptied in each round, so that the last message cannot be one left from the round
        // before.
        m_sink.clear();
        QStringList seen, backups;
        QList<std::pair<bool, int>> locks;
        TTakeOutBringBack t(*DM);
        t.Backup = [&](const QString &folder) { backups << folder; return 1; };
        t.Launch = localDialog(localResult, seen);
        t.SetLock = [&](bool lock, int user) { locks.append({lock, user}); return true; };
        // Both 0 and -1 from the dialog come out as 0; only 1 counts as taken out.
        EXPECT_EQ(t.TakeOut(), localResult == 1 ? 1 : 0);
        EXPECT_EQ(backups, QStringList{QStringLiteral("X:\\temp")});
        EXPECT_EQ(seen, QStringList{QStringLiteral("SyoriType=5\r\nOnlySA_Syori=Restore\r\nOnlySA_BackupPath=X:\\temp")});
        EXPECT_EQ(m_sink.last().text, TakeOutTexts::TakeOutNext);
        EXPECT_EQ(CurrentServerContext(), m_server);
        EXPECT_EQ(listedNames(), QStringList{QStringLiteral("サーバー")});
        // One call in each round: result 1 gives {true, 0}, while 0 and -1 give {false, 0}, which
        // leaves the row unlocked. User 0 is the operator logged on.
        EXPECT_EQ(locks, (QList<std::pair<bool, int>>{{localResult == 1, 0}}));
    }

    // A failed backup changes nothing and opens no local list.
    TTakeOutBringBack t(*DM);
    // Shows that the sequence stopped at the backup, before the switch to the local installation.
    bool launched = false;
    t.Backup = [](const QString &) { return -1; };
    t.Launch = [&](const QString &) { launched = true; return 1; };
    t.SetLock = [](bool, int) { ADD_FAILURE() << "lock changed"; return false; };
    EXPECT_EQ(t.TakeOut(), 0);
    EXPECT_FALSE(launched);
}

TEST_F(TakeOutBringBackTest, ALockTakenMeanwhileByAnotherOperatorIsNoTakeOut)
{
    // The local restore succeeded, but another operator locked the server row
    // while the local list was open: two people must not work on one data set.
    QStringList seen;
    QList<std::pair<bool, int>> locks;
    TTakeOutBringBack t(*DM);
    t.Backup = [](const QString &) { return 1; };
    t.Launch = localDialog(1, seen);
    // Refuses to lock but would accept an unlock, so an unlock that followed the refusal would be
    // recorded too.
    t.SetLock = [&](bool lock, int user) { locks.append({lock, user}); return !lock; };
    m_sink.clear();
    EXPECT_EQ(t.TakeOut(), 0);
    // The refused lock is the only call. An unlock after it would take away the lock the other
    // operator now holds.
    EXPECT_EQ(locks, (QList<std::pair<bool, int>>{{true, 0}}));
    // Two messages: the usual one of a take-out and, last, the one explaining the refusal.
    ASSERT_EQ(m_sink.count(), 2);
    EXPECT_EQ(m_sink.last().text, TakeOutTexts::LockedMeanwhile);
    EXPECT_EQ(CurrentServerContext(), m_server);
}

TEST_F(TakeOutBringBackTest, AThrowingLocalDialogLeavesTheServerContextRestored)
{
    TTakeOutBringBack t(*DM);
    t.Backup = [](const QString &) { return 1; };
    // The return type is spelled out because a lambda that only throws would otherwise be deduced
    // as void.
    t.Launch = [](const QString &) -> int { throw std::runtime_error("dialog failed"); };
    t.SetLock = [](bool, int) { ADD_FAILURE() << "lock changed"; return false; };
    EXPECT_THROW(t.TakeOut(), std::runtime_error);
    // The exception reaches the caller, yet by then the globals and the connection are the
    // server's again.
    EXPECT_EQ(CurrentServerContext(), m_server);
    EXPECT_TRUE(DM->IBDatabaseDEF.isConnected());
    EXPECT_EQ(listedNames(), QStringList{QStringLiteral("サーバー")});
}

TEST_F(TakeOutBringBackTest, FailingReconnectionLeavesTheLockAlone)
{
    // Counts the connections: the first is the switch to the local database, the second the way
    // back.
    int calls = 0;
    auto old = TStandAloneScope::SetConnectProcForTests([&](TDM &dm) {
        // The local connection works, the way back to the server does not.
        return ++calls == 1 ? ReconnectSystemDb(dm) : false;
    });
    TTakeOutBringBack t(*DM);
    t.Backup = [](const QString &) { return 1; };
    t.Launch = [](const QString &) { return 1; };
    t.SetLock = [](bool, int) { ADD_FAILURE() << "lock changed"; return false; };
    // The dialog succeeded, but without the server's list the row cannot be locked, so this is no
    // take-out.
    EXPECT_EQ(t.TakeOut(), 0);
    EXPECT_EQ(calls, 2);
    // The globals are the server's again even though the connection to it failed.
    EXPECT_EQ(CurrentServerContext(), m_server);
    // The replacement is held statically and refers to the local counter, so it must be gone
    // before this test ends. It also has to go before the reconnection below, which would
    // otherwise be answered with false.
    TStandAloneScope::SetConnectProcForTests(old);
    EXPECT_TRUE(ReconnectSystemDb(*DM));
}

TEST_F(TakeOutBringBackTest, BringBack)
{
    struct Case {
        const char *name;
        bool right;
        // What the dialog answers for its local backup; anything but 1 ends the sequence before
        // the server is touched.
        int local;
        int restore;
        bool rowLocked;
        int result;
        // The expected lock calls in order. When the restore fails they are {false, 0} and then
        // {true, 13}: the row is released for the restore and afterwards locked again for its
        // former user.
        QList<std::pair<bool, int>> locks;
        int restores;
    } cases[] = {
        {"restored", true, 1, 1, true, 1, {{false, 0}}, 1},
        {"restore failed: locked again for the former user", true, 1, -1, true, -1, {{false, 0}, {true, 13}}, 1},
        {"row not locked", true, 1, 1, false, 1, {}, 1},
        {"local backup not done", true, 0, 1, true, 0, {}, 0},
        {"no right", false, 1, 1, true, 0, {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_sink.clear();
        QStringList seen;
        QList<std::pair<bool, int>> locks;
        int restores = 0;
        TTakeOutBringBack t(*DM);
        t.HasRight = [&] { return c.right; };
        t.Launch = localDialog(c.local, seen);
        t.Restore = [&](const QString &folder) {
            EXPECT_EQ(folder, QStringLiteral("X:\\temp"));
            // The restore must find the server's context in place, so the return from the local
            // installation has to come before it.
            EXPECT_EQ(CurrentServerContext(), m_server);
            ++restores;
            return c.restore;
        };
        t.SetLock = [&](bool lock, int user) { locks.append({lock, user}); return true; };
        // The former user 13 shows up only where a failed restore locks the row again. With
        // rowLocked false no lock call is made at all, though the restore still runs once.
        EXPECT_EQ(t.BringBack(c.rowLocked, 13), c.result);
        EXPECT_EQ(locks, c.locks);
        EXPECT_EQ(restores, c.restores);
        EXPECT_EQ(CurrentServerContext(), m_server);
        // The right is checked before anything else: without it the dialog never opens, and the
        // refusal is the last message.
        if (c.right) {
            EXPECT_EQ(seen, QStringList{QStringLiteral("SyoriType=5\r\nOnlySA_Syori=Backup\r\nOnlySA_BackupPath=X:\\temp")});
        } else {
            EXPECT_TRUE(seen.isEmpty());
            EXPECT_EQ(m_sink.last().text, TakeOutTexts::NoRight);
        }
    }
}
