// The backup and restore worker: runs, error numbers, cancel, My Number
// handling and the file-manager transfer, on the embedded engine.
#include "BackupWorkerFixture.h"
#include "DataModuleFixture.h"
#include "LiveProcesses.h"

#include "database/AccessGates.h"
#include "database/BackupRestoreThread.h"
#include "foundation/AppendedText.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QThread>
#include <QFile>
#include <QTimer>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <utility>

namespace {

using namespace backuptest;

const QString Def = QStringLiteral("X:\\def\\tvaccdef2.fdb");
const QString MnGroup = QStringLiteral("基本設定");

// Gives the 32-byte SHA-256 of a file, or an empty array when it cannot be opened. An empty file
// still hashes to 32 bytes, so the two cases stay apart. The contents are read from the device as
// a stream, not loaded whole.
QByteArray hashOf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result();
}

// Hashes a file when the worker's database action starts (the checks before
// it attach the database, which rewrites its header).
void hashAtEngineStart(TBackupRestoreThread &w, const QString &file, QByteArray &hash)
{
    // A first hash is taken at once, so a run refused before its database action starts still
    // leaves something to compare with.
    hash = hashOf(file);
    // The flag lives in the connection's own copy of the lambda, which is why the lambda is
    // mutable. The hash is held by reference, so the caller's variable must outlive the worker's
    // progress signals.
    QObject::connect(&w, &TBackupRestoreThread::progress, [&hash, file, done = false](const TBackupRestoreProgress &p) mutable {
        // A report with a step but no table marks the start of the action. Only the first such
        // report counts; later ones must not replace the hash, or it would no longer show the
        // state before the work.
        if (!done && p.Table.isEmpty() && !p.Step.isEmpty()) {
            hash = hashOf(file);
            done = true;
        }
    });
}

// The My Number values and audit log kept in plain text in the data set's
// settings rows; each call opens its own connection.
class FakeMyNumberStore : public IMyNumberStore {
public:
    // The caller owns the connection, and it goes away with the returned pointer. The path is a
    // program path such as X:\dat\tvacc2.fdb and is mapped to the local file first.
    static std::unique_ptr<fb::Database> open(const QString &path)
    {
        auto db = std::make_unique<fb::Database>();
        db->connect({PathMap::toLocal(path), QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
        return db;
    }
    // A missing row gives an empty string. ReadInfo turns that into 0 with toInt(), so a data set
    // without the ＃USE row counts as one that keeps no My Number values.
    static QString value(fb::Database &db, const char *code)
    {
        const QStringList r = tvtest::selectRows(
            db, QStringLiteral("SELECT ATEXT FROM ACCREG WHERE AGROUP = '基本設定' AND ACODE = '%1'")
                    .arg(QString::fromUtf8(code)));
        return r.isEmpty() ? QString() : r.first();
    }

    bool ReadInfo(const QString &, const QString &ADataPath, int &AUseKbn, QString &APassword) override
    {
        // Recorded before the database is opened, so a call whose connect throws is still in the
        // list.
        calls << QStringLiteral("ReadInfo ") + ADataPath;
        auto dbp = open(ADataPath);
        fb::Database &db = *dbp;
        AUseKbn = value(db, "＃USE").toInt();
        APassword = value(db, "＃KEY");
        return true;
    }
    // Operators without the My Number right pass without a question. An administrator gets three
    // tries: "wrong" three times ends in false, while the right text on any try returns true at
    // once.
    bool IsPasswordAuth(const QString &APassword) override
    {
        if (!SystemDef.OPMyNumberAdm)
            return true;
        for (int i = 0; i < 3; ++i) {
            TInputDlgRequest req;
            req.WindowTitle = QStringLiteral("マイナンバー管理パスワードの確認");
            QString typed;
            // A missing prompt or a cancelled dialog ends the check straight away; the remaining
            // tries are not used.
            if (!passwordPrompt() || !passwordPrompt()->execute(req, typed))
                return false;
            if (typed == APassword)
                return true;
        }
        return false;
    }
    bool AddLog(const QString &, const QString &ADataPath, int AState, const QString &ASender) override
    {
        calls << QStringLiteral("AddLog %1 ").arg(AState) + ADataPath;
        auto dbp = open(ADataPath);
        fb::Database &db = *dbp;
        // Adding a number to a timestamp adds days in Firebird, so the first entry is stamped one
        // day ahead, the second two days. Entries of one store therefore never share a time, and
        // ORDER BY FHIZUKE gives them in call order, after the fixed 2024 rows the tests insert.
        tvtest::execSql(db, QStringLiteral("INSERT INTO MYNUMBER_LOG (FHIZUKE, FSERIAL, FOPCODE, FSTATE, FPROCNAME) "
                                           "VALUES (CURRENT_TIMESTAMP + %1, 'S', 1, %2, '%3')")
                                .arg(++m_tick)
                                .arg(AState)
                                .arg(ASender));
        return true;
    }
    // Reads the whole log, oldest first. Rows arrive as one string with the columns joined by '|',
    // so "time|6|name" is split into section 0, 1 and 2.
    bool ReadLog(const QString &, const QString &ADataPath, TMyNumberLog &ALog) override
    {
        calls << QStringLiteral("ReadLog ") + ADataPath;
        auto dbp = open(ADataPath);
        fb::Database &db = *dbp;
        // value(0) yields an empty name when ACCDEF1 has no such row, where first() would fail on
        // an empty list.
        ALog.Shougou = tvtest::selectRows(db, QStringLiteral("SELECT SHOUGOU FROM ACCDEF1 WHERE REC = 1")).value(0);
        for (const QString &row : tvtest::selectRows(
                 db, QStringLiteral("SELECT FHIZUKE, FSTATE, FPROCNAME FROM MYNUMBER_LOG ORDER BY FHIZUKE"))) {
            TMyNumberLogEntry e;
            e.Hizuke = QDateTime::fromString(row.section(QLatin1Char('|'), 0, 0), Qt::ISODateWithMs);
            // The timestamp is kept as the exact text the database gave. MergeLog compares and
            // inserts this text, so no fraction of a second is lost by going through QDateTime.
            e.Comment = row.section(QLatin1Char('|'), 0, 0);
            e.State = row.section(QLatin1Char('|'), 1, 1).toInt();
            e.ProcName = row.section(QLatin1Char('|'), 2, 2);
            ALog.Entries << e;
        }
        return true;
    }
    // Sets ＃USE to 0 and deletes the two rows that hold the password and the numbers, so a
    // stripped data set shows just "＃USE|0" in myNumberRows. The removal itself is then logged as
    // state 3.
    bool StripValues(const QString &, const QString &ADataPath, const QString &ASender) override
    {
        calls << QStringLiteral("StripValues ") + ADataPath;
        auto dbp = open(ADataPath);
        fb::Database &db = *dbp;
        tvtest::execSql(db, QStringLiteral("UPDATE ACCREG SET ATEXT = '0' WHERE AGROUP = '基本設定' AND ACODE = '＃USE'"));
        tvtest::execSql(db, QStringLiteral("DELETE FROM ACCREG WHERE AGROUP = '基本設定' AND ACODE IN ('＃KEY', '＃VALUE')"));
        // Closes this connection before AddLog opens its own. The reference db is dead from here
        // on.
        dbp.reset();
        return AddLog(QString(), ADataPath, 3, ASender);
    }
    // Adds the entries the target does not have yet and leaves its existing rows alone. Merging
    // the same log twice adds nothing the second time.
    bool MergeLog(const QString &, const QString &ADataPath, const TMyNumberLog &ALog) override
    {
        calls << QStringLiteral("MergeLog ") + ADataPath;
        auto dbp = open(ADataPath);
        fb::Database &db = *dbp;
        for (const TMyNumberLogEntry &e : ALog.Entries) {
            // An entry is the same when state, procedure name and timestamp text all match. The
            // two names go in with one arg() call, so a percent sign in the first is not taken for
            // the place marker of the second.
            const QString where = QStringLiteral("FSTATE = %1 AND FPROCNAME = '%2' AND CAST(FHIZUKE AS VARCHAR(30)) = '%3'")
                                      .arg(e.State)
                                      .arg(e.ProcName, e.Comment);
            if (!tvtest::selectRows(db, QStringLiteral("SELECT 1 FROM MYNUMBER_LOG WHERE ") + where).isEmpty())
                continue;
            // The saved text is cast back to a timestamp, so a merged entry keeps its original
            // time and its place in the log's order.
            tvtest::execSql(db, QStringLiteral("INSERT INTO MYNUMBER_LOG (FHIZUKE, FSERIAL, FOPCODE, FSTATE, FPROCNAME) "
                                               "VALUES (CAST('%1' AS TIMESTAMP), 'S', 1, %2, '%3')")
                                    .arg(e.Comment)
                                    .arg(e.State)
                                    .arg(e.ProcName));
        }
        return true;
    }

    // One line per call, made of the method name and the path it worked on. Tests read it to see
    // which file an operation touched.
    QStringList calls;

private:
    // Days added to the next AddLog entry. It counts over all data sets the store serves, not per
    // file.
    int m_tick = 0;
};

// Every test starts with a system database in def, two data sets copied from the same source in
// dat and zen, and empty bk and tmp folders. Workers made here share one My Number store. The
// marker rows put into dat then show whether a run kept, replaced or restored its contents.
class BackupRestoreThreadTest : public DataModuleTest {
protected:
    void SetUp() override
    {
        ensureCoreApp();
        DataModuleTest::SetUp();
        copyDb("tvaccdef2", "def");
        copyDb("tvacc2", "dat");
        copyDb("tvacc2", "zen");
        for (const char *sub : {"bk", "tmp"})
            ASSERT_TRUE(QDir(m_root).mkpath(QString::fromLatin1(sub)));
        SystemDef.TEMP = QStringLiteral("X:\\tmp");
        // A logged-in operator's row. It is there before any backup is made, so finding the table
        // empty after a restore shows that the restore cleared it, not that the backup lacked it.
        exec(local("dat/tvacc2.fdb"), QStringLiteral("INSERT INTO OPINF (OPCODE, JOBNAME) VALUES (10012, 'job')"));
        // The marker row behind accreg(). Tests change its text after a backup: '元の値' afterwards
        // means the backup's data is in place, '後の値' means the target was left as it was.
        exec(local("dat/tvacc2.fdb"),
             QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('t', 'k', '文字', '元の値')"));
    }
    // A cancelled worker can hand control back while its database action still runs. Both data
    // sets must be idle before the base class takes down what that action may be using.
    void TearDown() override
    {
        waitIdle(Dat);
        waitIdle(Zen);
        DataModuleTest::TearDown();
    }

    // The numbers are 0 for a backup of db into Bk, 1 for a restore of Bk onto db, 2 for a copy
    // and 3 for a rebuild. A copy also needs RecvDataBaseName, which the caller sets. The worker
    // gets a plain pointer to m_store, so it must not outlive the fixture.
    std::unique_ptr<TBackupRestoreThread> worker(int proc, const QString &db = Dat)
    {
        auto w = std::make_unique<TBackupRestoreThread>(*DM, &m_store);
        w->ProcType = proc;
        w->DataBaseName = db;
        w->FileName = Bk;
        return w;
    }
    QStringList accreg(const char *sub = "dat")
    {
        return rows(local(QString::fromLatin1(sub) + QStringLiteral("/tvacc2.fdb")),
                    QStringLiteral("SELECT ATEXT FROM ACCREG WHERE AGROUP = 't'"));
    }
    // Gives a data set My Number values and one audit entry.
    void useMyNumber(const char *sub)
    {
        const QString f = local(QString::fromLatin1(sub) + QStringLiteral("/tvacc2.fdb"));
        // The text of ＃KEY, 'pw12', is what ReadInfo hands out as the password and what an
        // administrator has to type.
        exec(f, QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('基本設定', '＃USE', '整数', '1')"));
        exec(f, QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('基本設定', '＃KEY', '文字', 'pw12')"));
        exec(f, QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('基本設定', '＃VALUE', '文字', '123456789018')"));
        // The fixed date in early 2024 keeps this entry first in logStates, ahead of anything
        // AddLog stamps from the current time.
        exec(f, QStringLiteral("INSERT INTO MYNUMBER_LOG (FHIZUKE, FSERIAL, FOPCODE, FSTATE, FPROCNAME) "
                               "VALUES ('2024-01-02 03:04:05', 'S', 1, 1, 'first')"));
    }
    // Rows come back as "code|text" sorted by code, so two calls can be compared directly. The
    // copied data set has none of these rows until useMyNumber adds them.
    QStringList myNumberRows(const char *sub)
    {
        return rows(local(QString::fromLatin1(sub) + QStringLiteral("/tvacc2.fdb")),
                    QStringLiteral("SELECT ACODE, ATEXT FROM ACCREG WHERE AGROUP = '基本設定' ORDER BY 1"));
    }
    QStringList logStates(const char *sub)
    {
        return rows(local(QString::fromLatin1(sub) + QStringLiteral("/tvacc2.fdb")),
                    QStringLiteral("SELECT FSTATE FROM MYNUMBER_LOG ORDER BY FHIZUKE"));
    }
    // Checks both the work files with fixed names and anything starting with "~", hidden entries
    // included. After a cancel, call waitIdle first, because the action may still be clearing up
    // when the caller gets control back.
    void expectNoWorkFiles()
    {
        for (const char *f : {"dat/tvacc2.fb_", "dat/tvacc2.rs_", "dat/tvacc2.mn_", "zen/tvacc2.rs_", "bk/tvacc2.fb_"})
            EXPECT_FALSE(QFileInfo::exists(local(f))) << f;
        for (const char *folder : {"dat", "zen", "bk"})
            EXPECT_EQ(QDir(local(folder)).entryList({QStringLiteral("~*")}, QDir::AllEntries | QDir::Hidden), QStringList())
                << folder;
    }
    // The stage a restore onto dat/tvacc2.fdb works in ("~tvacc2.fdb.~sw_…"); empty when there is none.
    QString restoreStage()
    {
        const QStringList found = QDir(local("dat")).entryList({QStringLiteral("~tvacc2.fdb.~sw_*")}, QDir::Dirs);
        return found.isEmpty() ? QString() : local("dat/") + found.first();
    }

    // Lives as long as the fixture, so it is still there while TearDown waits for running actions.
    FakeMyNumberStore m_store;
};

TEST_F(BackupRestoreThreadTest, BackupWithTrailerAndRestoreOfADataSet)
{
    auto b = worker(0);
    b->AddZaimuInf = true;
    b->Inf.Shougou = QStringLiteral("テスト商事");
    b->Inf.SiwakeCnt = 3;
    QStringList tables;
    // A table can be reported more than once, so each name is kept once.
    QObject::connect(b.get(), &TBackupRestoreThread::progress, [&](const TBackupRestoreProgress &p) {
        if (!p.Table.isEmpty() && !tables.contains(p.Table))
            tables << p.Table;
    });
    runToEnd(*b);
    ASSERT_TRUE(b->Result()) << b->ErrInfomation().ErrMessage2.toStdString();
    EXPECT_FALSE(b->ErrInfomation().ErrResult);
    EXPECT_TRUE(tables.contains(QStringLiteral("ACCREG"))) << tables.join(',').toStdString();

    TZaimuInf inf;
    // The trailer is read back from the backup file itself, which shows that it survived the
    // backup and was found behind it.
    EXPECT_EQ(GetZaimuInfFromBackupFile(Bk, inf), 1);
    EXPECT_EQ(inf.Shougou, QStringLiteral("テスト商事"));
    EXPECT_EQ(inf.SiwakeCnt, 3);

    exec(local("dat/tvacc2.fdb"), QStringLiteral("UPDATE ACCREG SET ATEXT = '後の値' WHERE AGROUP = 't'"));
    // Opens the program's own connection to the target first. The restore has to cope with it and
    // leave it closed, since it would otherwise point at the replaced file; the check on
    // IBDatabaseDAT below covers this.
    ASSERT_TRUE(DM->fnAccDatConnected(QString(), QStringLiteral("X:\\dat")));
    auto r = worker(1);
    runToEnd(*r);
    ASSERT_TRUE(r->Result()) << r->ErrInfomation().ErrMessage2.toStdString();
    EXPECT_EQ(accreg(), QStringList{QStringLiteral("元の値")});
    EXPECT_TRUE(rows(local("dat/tvacc2.fdb"), QStringLiteral("SELECT OPCODE FROM OPINF")).isEmpty());
    EXPECT_FALSE(DM->IBDatabaseDAT.isConnected());
    // Restored and validated with a small cache, the data set asks for its
    // own page buffers again.
    EXPECT_EQ(rows(local("dat/tvacc2.fdb"), QStringLiteral("SELECT MON$PAGE_BUFFERS, MON$PAGE_SIZE FROM MON$DATABASE")),
              QStringList{QStringLiteral("4096|16384")});
    expectNoWorkFiles();
}

// The copy is checked on the receiving data set. The rebuild works in place, so its proof is that
// the account codes and the marker row read the same before and after.
TEST_F(BackupRestoreThreadTest, CopyAndRebuild)
{
    auto c = worker(2);
    c->RecvDataBaseName = Zen;
    runToEnd(*c);
    ASSERT_TRUE(c->Result());
    EXPECT_EQ(accreg("zen"), QStringList{QStringLiteral("元の値")});

    exec(local("dat/tvacc2.fdb"), QStringLiteral("DELETE FROM OPINF"));
    const QStringList before = rows(local("dat/tvacc2.fdb"), QStringLiteral("SELECT KCODE FROM KAMOKUMST ORDER BY 1"));
    auto rb = worker(3);
    runToEnd(*rb);
    ASSERT_TRUE(rb->Result());
    EXPECT_EQ(rows(local("dat/tvacc2.fdb"), QStringLiteral("SELECT KCODE FROM KAMOKUMST ORDER BY 1")), before);
    EXPECT_EQ(accreg(), QStringList{QStringLiteral("元の値")});
    expectNoWorkFiles();
}

// Runs one table of failures through the worker. Backup errors start with 1 and restore errors
// with 2. Each case must leave the data set, the earlier backup file and the folders as they were,
// besides giving the right number and texts.
TEST_F(BackupRestoreThreadTest, ErrorNumbers)
{
    auto b = worker(0);
    runToEnd(*b);
    ASSERT_TRUE(b->Result());
    // The backup is read into memory once, because every case below overwrites the file with its
    // own bytes.
    const QByteArray full = [&] {
        QFile f(local("bk/tvacc2.fbk"));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();

    // hold says that another connection exists at some time, and holdDuring only moves it from
    // before the run to the first progress report. A late attach therefore sets both. wroteDuring
    // is separate: that program has gone again by the end, so hold stays false.
    struct Case {
        const char *name;
        int proc;
        QString db;
        QByteArray backup;
        bool hold;
        const char *no;
        QString message1;
        bool holdDuring = false; // attached once the engine began, not before
        bool wroteDuring = false; // wrote once the engine began, and left
    };
    // The truncated case keeps the first half of a good backup, so the restore begins and then
    // fails, which gives the general number 200. The two late cases share 202 with the data set in
    // use but carry their own message.
    const Case cases[] = {
        {"backup of a foreign file", 0, QStringLiteral("X:\\dat\\other.fdb"), full, false, "101",
         QStringLiteral("指定されたファイルはタヴレル財務用のデータではありません。")},
        {"restore onto a foreign file", 1, QStringLiteral("X:\\dat\\other.fdb"), full, false, "201",
         QStringLiteral("指定されたファイルはタヴレル財務用のデータではありません。")},
        {"restore onto a data set in use", 1, Dat, full, true, "202",
         QStringLiteral("このデータは他のオペレータが使用中のため復元処理を行うことが出来ません。")},
        {"restore onto a data set another program attached to during it", 1, Dat, full, true, "202",
         QStringLiteral("復元中に他のプログラムがデータに接続したため、復元したデータは配置しませんでした。\r"
                        "元のデータはそのまま残っています。"),
         true},
        {"restore onto a data set another program wrote into during it and left", 1, Dat, full, false, "202",
         QStringLiteral("復元中に他のプログラムがデータに接続したため、復元したデータは配置しませんでした。\r"
                        "元のデータはそのまま残っています。"),
         false, true},
        {"truncated backup", 1, Dat, full.left(full.size() / 2), false, "200",
         QStringLiteral("データベースの復元に失敗しました。")},
        {"backup of a missing data set", 0, QStringLiteral("X:\\zen\\none\\tvacc2.fdb"), full, false, "100",
         QStringLiteral("データベースの保存に失敗しました。")},
    };
    for (const Case &c : cases) {
        {
            // The inner block closes the file, and so flushes it, before the worker opens it.
            QFile f(local("bk/tvacc2.fbk"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(c.backup);
        }
        // Declared outside the lambdas so that the connection stays up until the checks on this
        // case are done.
        std::unique_ptr<fb::Database> holder;
        const auto attach = [&] {
            holder = std::make_unique<fb::Database>();
            holder->connect({local("dat/tvacc2.fdb"), QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
        };
        if (c.hold && !c.holdDuring)
            attach();
        auto w = worker(c.proc, c.db);
        QByteArray before;
        hashAtEngineStart(*w, local("dat/tvacc2.fdb"), before);
        if (c.holdDuring)
            QObject::connect(w.get(), &TBackupRestoreThread::progress, [&](const TBackupRestoreProgress &) {
                // Progress comes many times; one connection is enough, and replacing it would
                // detach the first.
                if (!holder)
                    attach();
            });
        bool wrote = false;
        if (c.wroteDuring)
            QObject::connect(w.get(), &TBackupRestoreThread::progress, [&](const TBackupRestoreProgress &) {
                // The flag is set before the insert, so only the first report writes.
                if (!std::exchange(wrote, true))
                    exec(local("dat/tvacc2.fdb"),
                         QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('w', 'k', '文字', '復元中')"));
            });
        runToEnd(*w);
        EXPECT_FALSE(w->Result()) << c.name;
        const TErrInfomation &e = w->ErrInfomation();
        EXPECT_TRUE(e.ErrResult) << c.name;
        EXPECT_EQ(e.ErrNo, QString::fromLatin1(c.no)) << c.name;
        EXPECT_EQ(e.ErrMessage1, c.message1) << c.name;
        // The table holds only backups and restores, so anything other than 0 is a restore here.
        EXPECT_EQ(e.ErrProc, c.proc == 0 ? QStringLiteral("BackupDatabase") : QStringLiteral("RestoreDatabase")) << c.name;
        EXPECT_TRUE(e.ErrMessage2.startsWith(c.proc == 0 ? QStringLiteral("データベースの保存処理を中止しました。")
                                                         : QStringLiteral("データベースの復元処理を中止しました。")))
            << c.name;
        if (!c.hold && !c.wroteDuring) { // the holder's own detach rewrites the header
            EXPECT_EQ(hashOf(local("dat/tvacc2.fdb")), before) << c.name;
        }
        EXPECT_EQ(accreg(), QStringList{QStringLiteral("元の値")}) << c.name;
        // The other program's row is not in the backup. Finding it shows that the restored copy
        // was not put over data written in the meantime.
        if (c.wroteDuring) {
            EXPECT_TRUE(wrote) << c.name;
            EXPECT_EQ(rows(local("dat/tvacc2.fdb"), QStringLiteral("SELECT ATEXT FROM ACCREG WHERE AGROUP = 'w'")),
                      QStringList{QStringLiteral("復元中")})
                << c.name;
        }
        if (c.proc == 0) {
            EXPECT_EQ(hashOf(local("bk/tvacc2.fbk")), QCryptographicHash::hash(c.backup, QCryptographicHash::Sha256))
                << "a failed backup keeps the earlier file: " << c.name;
        }
        // Detaches before the next case, which would otherwise find the data set in use and fail
        // with 202 instead of its own number.
        holder.reset();
        expectNoWorkFiles();
    }
}

// A cancel returns control at once while the engine may still be finishing. The test checks what
// the caller is told, that the next run on the same data set gets through, and that a cancelled
// backup does not replace the earlier file.
TEST_F(BackupRestoreThreadTest, CancelFreesTheCallerAndLeavesNothingBehind)
{
    auto b = worker(0);
    runToEnd(*b);
    ASSERT_TRUE(b->Result());
    // Changed after the backup, so that only a completed restore can bring '元の値' back.
    exec(local("dat/tvacc2.fdb"), QStringLiteral("UPDATE ACCREG SET ATEXT = '後の値' WHERE AGROUP = 't'"));
    const QByteArray before = hashOf(local("dat/tvacc2.fdb"));

    auto r = worker(1);
    int tablesSeen = 0;
    QObject::connect(r.get(), &TBackupRestoreThread::progress, [&](const TBackupRestoreProgress &p) {
        // The counter moves only for reports that name a table, and equals 2 just once, so Cancel
        // is called a single time although reports may go on.
        if (!p.Table.isEmpty() && ++tablesSeen == 2)
            r->Cancel(); // after the first table
    });
    runToEnd(*r);
    EXPECT_FALSE(r->Result());
    // A cancel uses the same general number as a failed restore; the first message tells the two
    // apart.
    EXPECT_EQ(r->ErrInfomation().ErrNo, QStringLiteral("200"));
    EXPECT_EQ(r->ErrInfomation().ErrMessage1, QStringLiteral("データベースの復元処理を中止しました。"));
    EXPECT_GE(tablesSeen, 2);

    // A new run on the same database waits for the cancelled action.
    auto again = worker(1);
    // Destroys the cancelled worker while its action may still be running. The action must be able
    // to finish without the object that started it.
    r.reset();
    runToEnd(*again);
    EXPECT_TRUE(again->Result());
    EXPECT_EQ(accreg(), QStringList{QStringLiteral("元の値")});

    // A cancelled backup leaves the earlier backup file.
    const QByteArray backupBefore = hashOf(local("bk/tvacc2.fbk"));
    auto b2 = worker(0);
    // Cancel is called on every table report here, so a second call has to be harmless.
    QObject::connect(b2.get(), &TBackupRestoreThread::progress, [&](const TBackupRestoreProgress &p) {
        if (!p.Table.isEmpty())
            b2->Cancel();
    });
    runToEnd(*b2);
    EXPECT_EQ(b2->ErrInfomation().ErrNo, QStringLiteral("100"));
    EXPECT_EQ(b2->ErrInfomation().ErrMessage1, QStringLiteral("データベースの保存処理を中止しました。"));
    // The run has ended for the caller, but the action may not have. Hashing or looking for work
    // files earlier could catch it half way.
    waitIdle(Dat);
    EXPECT_EQ(hashOf(local("bk/tvacc2.fbk")), backupBefore);
    expectNoWorkFiles();
    (void)before;
}

TEST_F(BackupRestoreThreadTest, CancelledRestoreLeavesTheTargetBytes)
{
    auto b = worker(0);
    runToEnd(*b);
    ASSERT_TRUE(b->Result());
    auto r = worker(1);
    QByteArray before;
    // The reference has to come from the action's start, not from here: the checks before it
    // rewrite the file's header and would make the hashes differ without any fault of the restore.
    hashAtEngineStart(*r, local("dat/tvacc2.fdb"), before);
    QObject::connect(r.get(), &TBackupRestoreThread::progress, [&](const TBackupRestoreProgress &p) {
        if (!p.Table.isEmpty())
            r->Cancel();
    });
    runToEnd(*r);
    // Either the action is still busy or its work folder is gone. Busy is asked first, so a false
    // answer means the folder must already have been removed when it is looked for.
    EXPECT_TRUE(TBackupRestoreThread::IsBusy(Dat) || !QFileInfo::exists(local("dat/tvacc2.rs_")));
    waitIdle(Dat);
    EXPECT_EQ(hashOf(local("dat/tvacc2.fdb")), before);
    expectNoWorkFiles();
}

// The leftovers come in two shapes, a folder with a partial database in it and a single file. Both
// a restore and a backup must succeed over them, and the folders are checked after the two have
// run.
TEST_F(BackupRestoreThreadTest, LeftoversOfAKilledRunAreCleanedByTheNextRun)
{
    auto b = worker(0);
    runToEnd(*b);
    ASSERT_TRUE(b->Result());
    // What a run killed half way leaves: a partial work copy and work file.
    ASSERT_TRUE(QDir().mkpath(local("dat/tvacc2.rs_")));
    for (const char *f : {"dat/tvacc2.rs_/tvacc2.fdb", "dat/tvacc2.fb_"}) {
        QFile junk(local(f));
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write("partial");
    }
    auto r = worker(1);
    runToEnd(*r);
    EXPECT_TRUE(r->Result()) << r->ErrInfomation().ErrMessage2.toStdString();
    auto b2 = worker(0);
    runToEnd(*b2);
    EXPECT_TRUE(b2->Result());
    expectNoWorkFiles();
}

// ---------------------------------------------------------------- My Number

TEST_F(BackupRestoreThreadTest, BackupWithoutMyNumberNeverTouchesTheLiveDataSet)
{
    useMyNumber("dat");
    const QStringList liveValues = myNumberRows("dat");
    const QStringList liveLog = logStates("dat");
    // Without the right there is neither a question nor a password, only the notice checked below,
    // and the values are left out.
    SystemDef.OPMyNumberAdm = false;

    auto b = worker(0);
    b->MyNumberKakunin = true;
    b->AddZaimuInf = true;
    b->Inf.Shougou = QStringLiteral("テスト商事");
    // The caller says the data set uses My Number. The trailer must still say 0, because it
    // describes the backup after the values were taken out.
    b->Inf.UseMyNumberKbn = 1;
    runToEnd(*b);
    ASSERT_TRUE(b->Result()) << b->ErrInfomation().ErrMessage2.toStdString();
    ASSERT_EQ(m_sink.count(), 1);
    EXPECT_EQ(m_sink.last().text, QStringLiteral("保存データにマイナンバー情報は含まれません。"));
    EXPECT_EQ(myNumberRows("dat"), liveValues);
    EXPECT_EQ(logStates("dat"), liveLog);
    // Stripping may only reach the temporary copy with the ending .mn_. The live data set's
    // unchanged rows and log above confirm it from the other side.
    for (const QString &c : m_store.calls)
        if (c.startsWith(QStringLiteral("StripValues"))) {
            EXPECT_TRUE(c.contains(QStringLiteral("tvacc2.mn_"))) << c.toStdString();
        }

    TZaimuInf inf;
    ASSERT_EQ(GetZaimuInfFromBackupFile(Bk, inf), 1);
    EXPECT_EQ(inf.UseMyNumberKbn, 0);

    // What the backup holds: restored elsewhere, no values.
    auto r = worker(1, Zen);
    // The restore takes the backup's flag from the trailer. The 0 is accepted because the zen data
    // set keeps no values of its own.
    r->Inf = inf;
    runToEnd(*r);
    ASSERT_TRUE(r->Result()) << r->ErrInfomation().ErrMessage2.toStdString();
    EXPECT_EQ(myNumberRows("zen"), QStringList{QStringLiteral("＃USE|0")});
    expectNoWorkFiles();
}

TEST_F(BackupRestoreThreadTest, AdministratorBacksUpWithValuesAfterThePassword)
{
    useMyNumber("dat");
    SystemDef.OPMyNumberAdm = true;
    ScriptedPasswordPrompt prompt;
    ScopedPasswordPrompt scoped(&prompt);

    // Three wrong passwords: "100", nothing written.
    m_sink.queueAnswer(mrYes);
    for (int i = 0; i < 3; ++i)
        prompt.queueText(QStringLiteral("wrong"));
    auto no = worker(0);
    no->MyNumberKakunin = true;
    no->MyNumberLogAdd = true;
    no->Inf.UseMyNumberKbn = 1;
    runToEnd(*no);
    EXPECT_FALSE(no->Result());
    EXPECT_EQ(no->ErrInfomation().ErrNo, QStringLiteral("100"));
    EXPECT_EQ(no->ErrInfomation().ErrMessage1, QStringLiteral("データベースの保存処理を中止しました。"));
    // A refused password gives no detail text, whereas the engine failures in ErrorNumbers put
    // their explanation here.
    EXPECT_TRUE(no->ErrInfomation().ErrMessage2.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(local("bk/tvacc2.fbk")));

    // The right one: log state 6 in the live data set and in the backup.
    m_sink.queueAnswer(mrYes);
    prompt.queueText(QStringLiteral("pw12"));
    auto yes = worker(0);
    yes->MyNumberKakunin = true;
    yes->MyNumberLogAdd = true;
    yes->Inf.UseMyNumberKbn = 1;
    runToEnd(*yes);
    ASSERT_TRUE(yes->Result());
    EXPECT_EQ(yes->MyNumberLogKbn(), 6);
    EXPECT_EQ(m_sink.entries().first().text, QStringLiteral("保存データにマイナンバー情報を含めますか？"));
    // Just the first entry and one state 6: the refused attempt before left no trace in the log.
    EXPECT_EQ(logStates("dat"), (QStringList{QStringLiteral("1"), QStringLiteral("6")}));

    // Restored over a data set of the same company with log state 7: the
    // restored data set keeps the values, its own log merged in.
    auto r = worker(1, Zen);
    // Tells the worker that the backup holds values. With 0 here the data set would be restored
    // under the other rule, the one for backups without them.
    r->Inf.UseMyNumberKbn = 1;
    r->MyNumberLogAdd = true;
    // This entry exists in zen alone and is not in the backup, so finding state 4 after the
    // restore can only come from merging the old log.
    exec(local("zen/tvacc2.fdb"), QStringLiteral("INSERT INTO MYNUMBER_LOG (FHIZUKE, FSERIAL, FOPCODE, FSTATE, FPROCNAME) "
                                                 "VALUES ('2024-05-06 07:08:09', 'S', 1, 4, 'zen-only')"));
    runToEnd(*r);
    ASSERT_TRUE(r->Result()) << r->ErrInfomation().ErrMessage2.toStdString();
    EXPECT_EQ(r->MyNumberLogKbn(), 7);
    EXPECT_EQ(myNumberRows("zen").size(), 3);
    const QStringList states = logStates("zen");
    EXPECT_TRUE(states.contains(QStringLiteral("6")));
    EXPECT_TRUE(states.contains(QStringLiteral("4"))) << "the target's own log is merged";
    EXPECT_TRUE(states.contains(QStringLiteral("7")));
    expectNoWorkFiles();
}

TEST_F(BackupRestoreThreadTest, BackupWithoutValuesIsRefusedOverADataSetThatKeepsThem)
{
    useMyNumber("zen");
    auto b = worker(0);
    runToEnd(*b);
    ASSERT_TRUE(b->Result());
    const QStringList values = myNumberRows("zen");
    const QStringList accregBefore = accreg("zen");
    auto r = worker(1, Zen);
    // The backup was made without a trailer, so the flag is set by hand. Target with values and
    // backup without them is the one combination refused here.
    r->Inf.UseMyNumberKbn = 0;
    bool engineStarted = false;
    // The database action reports progress, so no report at all means that it did not begin.
    QObject::connect(r.get(), &TBackupRestoreThread::progress, [&](const TBackupRestoreProgress &) { engineStarted = true; });
    runToEnd(*r);
    EXPECT_FALSE(engineStarted) << "refused before anything is restored";
    EXPECT_FALSE(r->Result());
    EXPECT_EQ(r->ErrInfomation().ErrNo, QStringLiteral("200"));
    EXPECT_EQ(r->ErrInfomation().ErrMessage1, QStringLiteral("マイナンバー情報を管理しているデータへの復元はおこなえません。"));
    EXPECT_EQ(myNumberRows("zen"), values);
    EXPECT_EQ(accreg("zen"), accregBefore);
}

// The My Number guard of a restore takes the backup's "USEMYNUMBER" from its
// block; a company name must not be able to set it, neither through the
// writer nor through a block written before names were written safely.
TEST_F(BackupRestoreThreadTest, CompanyNameCannotLiftTheMyNumberGuard)
{
    useMyNumber("zen");
    const QStringList values = myNumberRows("zen");
    // Read line by line, this name would bring its own USEMYNUMBER=1 into the block, ahead of the
    // real USEMYNUMBER=0. A reader that took it would see a backup with values and let the restore
    // through.
    const QString hostile = QStringLiteral("偽装商事\r\nUSEMYNUMBER=1\r\nGASSAN=2");
    const struct {
        const char *label;
        bool oldBlock;
    } cases[] = {{"written by the worker", false}, {"old block with the name's lines", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        auto b = worker(0);
        // For the old form the worker writes no trailer, so the block appended by hand is the only
        // one in the file.
        b->AddZaimuInf = !c.oldBlock;
        b->Inf.Shougou = hostile;
        b->Inf.UseMyNumberKbn = 0;
        runToEnd(*b);
        ASSERT_TRUE(b->Result());
        if (c.oldBlock)
            AppendFileText(Bk, ZaimuInfMarker + QStringLiteral("\r\nSHOUGOU=") + hostile +
                                   QStringLiteral("\r\nKISHU=2024/04/01\r\nKIMATU=2025/03/31\r\nSIWAKE=0\r\n"
                                                  "TOTALSIWAKE=0\r\nDATAVARSION=17.0.0\r\nGASSAN=0\r\nUSEMYNUMBER=0\r\n"));
        // As the restore screens do: the block is read and cut off.
        TZaimuInf inf;
        GetZaimuInfFromBackupFile(Bk, inf, true);
        EXPECT_EQ(inf.UseMyNumberKbn, 0);
        auto r = worker(1, Zen);
        r->Inf = inf;
        runToEnd(*r);
        EXPECT_FALSE(r->Result());
        EXPECT_EQ(r->ErrInfomation().ErrNo, QStringLiteral("200"));
        EXPECT_EQ(myNumberRows("zen"), values);
        // The next round then has to work on a backup it made itself.
        QFile::remove(local("bk/tvacc2.fbk"));
    }
}

// ---------------------------------------------------- file-manager transfer

TEST_F(BackupRestoreThreadTest, FileManagerTransferBindsPathsAndChecksSizes)
{
    copyDb("tvfileman", "def");
    // The apostrophe in the folder name would end an SQL literal early. The transfer works only if
    // the path is passed as a parameter.
    SystemDef.SERVER_TEMP = QStringLiteral("X:\\srv'tmp");
    const QString serverFile = QStringLiteral("X:\\srv'tmp\\tvacc2.10012");

    // The stand-in has no such server file: the blob is empty, "102".
    auto b = worker(0);
    b->ToolType = vqttGBak;
    runToEnd(*b);
    EXPECT_FALSE(b->Result());
    EXPECT_EQ(b->ErrInfomation().ErrNo, QStringLiteral("102"));
    EXPECT_EQ(b->ErrInfomation().ErrMessage1, QStringLiteral("バックアップファイルの転送処理（tvfileman.fdb）に失敗しました。"));
    EXPECT_FALSE(QFileInfo::exists(local("bk/tvacc2.fbk")));

    // With the server file there its bytes arrive.
    DM->IBFileMan.disconnect();
    // The doubled apostrophe is one character in SQL, so the stored path is the same as
    // serverFile.
    exec(local("def/tvfileman.fdb"), QStringLiteral("INSERT INTO SERVERFILES (PATH, CONTENT) VALUES ('X:\\srv''tmp\\tvacc2.10012', 'blobdata')"));
    auto b2 = worker(0);
    b2->ToolType = vqttGBak;
    runToEnd(*b2);
    ASSERT_TRUE(b2->Result()) << b2->ErrInfomation().ErrMessage2.toStdString();
    QFile got(local("bk/tvacc2.fbk"));
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_EQ(got.readAll(), QByteArray("blobdata"));
    got.close();
    DM->IBFileMan.disconnect();
    // The row that carried the file is removed once its bytes have arrived.
    EXPECT_TRUE(rows(local("def/tvfileman.fdb"), QStringLiteral("SELECT CONTENT_ID FROM FILETRANS")).isEmpty());

    // An empty backup writes nothing on the server: "203", nothing restored.
    {
        // Opening with Truncate and closing at the end of the block leaves a backup of zero bytes.
        QFile empty(local("bk/tvacc2.fbk"));
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly | QIODevice::Truncate));
    }
    auto r = worker(1);
    r->ToolType = vqttGBak;
    exec(local("dat/tvacc2.fdb"), QStringLiteral("UPDATE ACCREG SET ATEXT = '後の値' WHERE AGROUP = 't'"));
    runToEnd(*r);
    EXPECT_FALSE(r->Result());
    EXPECT_EQ(r->ErrInfomation().ErrNo, QStringLiteral("203"));
    EXPECT_EQ(accreg(), QStringList{QStringLiteral("後の値")});
    // The operator's row from SetUp is still there. A restore that went through would have emptied
    // the table.
    EXPECT_EQ(rows(local("dat/tvacc2.fdb"), QStringLiteral("SELECT OPCODE FROM OPINF")).size(), 1);
    DM->IBFileMan.disconnect();
    // Only the row inserted by this test matches, so the failed transfer added no server file.
    EXPECT_EQ(rows(local("def/tvfileman.fdb"), QStringLiteral("SELECT PATH FROM SERVERFILES WHERE PATH CONTAINING 'srv'")),
              QStringList{serverFile});
}

} // namespace

namespace {

// The live restore helpers with an argument under ARoot (a zombie has no
// arguments).
QList<int> restoreHelpersOn(const QString &ARoot)
{
    // Matching on the test's own folder as well as the program name keeps out restore helpers that
    // belong to other runs on the machine.
    QList<int> found;
    for (const TLiveProcess &p : LiveProcessesWith({QByteArrayLiteral("seisyou-restore"), QFile::encodeName(ARoot)}))
        found << p.Pid;
    return found;
}

// The child of the test below: a restore that the parent kills half way.
// Run only by that test (it is disabled in a normal run).
TEST_F(BackupRestoreThreadTest, DISABLED_ChildRestoreToBeKilled)
{
    // The parent passes its folder in this variable. Without it the test skips itself, so running
    // all disabled tests does no harm.
    const QString root = qEnvironmentVariable("TV_KILL_ROOT");
    if (root.isEmpty())
        GTEST_SKIP();
    // This process has run SetUp too and has its own folder behind X:. A second drive letter leads
    // to the parent's files instead.
    PathMap::setMapping(QStringLiteral("Y:"), root);
    // Held open as the program holds its system database.
    fb::Database held;
    held.connect({qEnvironmentVariable("TV_KILL_HOLD"), QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
    auto r = std::make_unique<TBackupRestoreThread>(*DM);
    r->ProcType = 1;
    r->DataBaseName = QStringLiteral("Y:\\dat\\tvacc2.fdb");
    r->FileName = QStringLiteral("Y:\\bk\\tvacc2.fbk");
    runToEnd(*r); // killed before this returns
}

// Starts this same program as a child that restores, kills it half way, and checks four things in
// order: the helper does not have the program's database open, it ends with its parent, the target
// keeps its bytes, and the next run clears the leftovers and succeeds.
TEST_F(BackupRestoreThreadTest, AKilledRunTakesItsHelperLeavesTheTargetAndTheNextRunCleansUp)
{
    auto b = worker(0);
    runToEnd(*b);
    ASSERT_TRUE(b->Result());
    // A helper at a step that prints nothing (its output pipe never breaks).
    const QString quiet = local("quiet/seisyou-restore");
    ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("quiet")));
    {
        QFile f(quiet);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // exec replaces the shell with sleep, and -a names the process after the script and all
        // its arguments. The search by program name and folder therefore still finds it. It writes
        // nothing and ends by itself after 30 seconds.
        f.write("#!/bin/bash\nexec -a \"$0 $*\" sleep 30\n");
        f.close();
        // Made executable only after closing, since Linux refuses to run a file that is still open
        // for writing.
        f.setPermissions(f.permissions() | QFile::ExeOwner);
    }
    struct Case {
        const char *name;
        QString helper; // empty: the engine's
    };
    const QList<Case> cases = {{"the engine's restore", {}}, {"a helper that prints nothing", quiet}};
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A file of its own each time: the engine of this process closes one
        // it has let go of a little later.
        const QByteArray heldSub = QByteArray("held") + QByteArray::number(++round);
        const QString heldFile = copyDb("tvacc2", heldSub.constData());
        // Set anew in each round, because the restore at the end of the previous one has put the
        // old text back.
        exec(local("dat/tvacc2.fdb"), QStringLiteral("UPDATE ACCREG SET ATEXT = '後の値' WHERE AGROUP = 't'"));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TV_KILL_ROOT"), m_root);
        env.insert(QStringLiteral("TV_KILL_HOLD"), heldFile);
        if (!c.helper.isEmpty())
            env.insert(QStringLiteral("TV_RESTORE_HELPER"), c.helper);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The filter picks the one disabled test, and the other switch is needed for it to run at
        // all.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_also_run_disabled_tests"),
                     QStringLiteral("--gtest_filter=BackupRestoreThreadTest.DISABLED_ChildRestoreToBeKilled")});
        ASSERT_TRUE(child.waitForStarted(10000));
        // Killed once its work copy has grown (the quiet helper writes none).
        const auto work = [&] { return restoreStage() + QStringLiteral("/tvacc2.fdb"); };
        // For the quiet helper the limit is 0 and no size is below it, so finding the process is
        // enough to go on.
        const qint64 grown = c.helper.isEmpty() ? 200000 : 0;
        // The helper found is kept: looked up again, the quiet one may be in
        // the middle of its exec, when its arguments read empty.
        QList<int> helpers;
        QElapsedTimer t;
        t.start();
        // Looks every 5 ms until a helper is found and the work copy is large enough. A child that
        // has ended or 60 seconds also end the loop, and the assertions below tell which it was.
        while (((helpers = restoreHelpersOn(m_root)).isEmpty() || QFileInfo(work()).size() < grown)
               && child.state() == QProcess::Running && t.elapsed() < 60000)
            QThread::msleep(5);
        ASSERT_EQ(child.state(), QProcess::Running) << child.readAll().toStdString();
        // Gives the child time to end, so that its output in the next assertion can explain why no
        // helper came up.
        if (helpers.isEmpty())
            child.waitForFinished(10000);
        ASSERT_FALSE(helpers.isEmpty()) << child.readAll().toStdString();
        // The target as the job's start left it (reading its transaction
        // count rewrites its header).
        const QByteArray before = hashOf(local("dat/tvacc2.fdb"));
        // The helper has its backup and work file open, never the program's database.
        const std::string held = QFileInfo(heldFile).canonicalFilePath().toStdString();
        const QString fds = QStringLiteral("/proc/%1/fd").arg(helpers.first());
        // The System flag brings in links to pipes and sockets, which do not point to ordinary
        // files.
        for (const QString &fd : QDir(fds).entryList(QDir::Files | QDir::System))
            EXPECT_NE(QFileInfo(fds + QLatin1Char('/') + fd).symLinkTarget().toStdString(), held)
                << "descriptor " << fd.toStdString();
        // A hard kill: the child gets no chance to run destructors or end its helper, so whatever
        // ends the helper must work without the child's help.
        child.kill();
        child.waitForFinished(10000);
        // The helper ends with the program.
        QElapsedTimer gone;
        gone.start();
        while (!restoreHelpersOn(m_root).isEmpty() && gone.elapsed() < 500)
            QThread::msleep(5);
        EXPECT_TRUE(restoreHelpersOn(m_root).isEmpty()) << "the helper outlived the program by 500 ms";
        // Shows that no lock on the program's database outlived it, as an inherited descriptor
        // could cause. The error is turned into a test failure, so the remaining checks still run.
        try {
            fb::Database db;
            db.connect({heldFile, QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
        } catch (const fb::Error &e) {
            ADD_FAILURE() << "the program's database stayed locked: " << e.what();
        }
        EXPECT_FALSE(restoreStage().isEmpty()) << "the killed run's stage stays for the next one";
        EXPECT_EQ(hashOf(local("dat/tvacc2.fdb")), before);
        EXPECT_EQ(accreg(), QStringList{QStringLiteral("後の値")});

        auto r = worker(1);
        runToEnd(*r);
        EXPECT_TRUE(r->Result()) << r->ErrInfomation().ErrMessage2.toStdString();
        EXPECT_EQ(accreg(), QStringList{QStringLiteral("元の値")});
        expectNoWorkFiles();
    }
}

// RunToEnd waits through the installed waiter on the main thread (none:
// refused before anything starts); on a worker it blocks while the run goes
// on the main thread's events, and the worker object comes back to it.
TEST_F(BackupRestoreThreadTest, RunToEndOnTheMainThreadAndOnAWorker)
{
    {
        // Takes the waiter away for this block only.
        ScopedWorkWaiter none(nullptr);
        auto unwaited = worker(0);
        EXPECT_THROW(unwaited->RunToEnd(), std::logic_error);
        EXPECT_FALSE(QFileInfo::exists(local("bk/tvacc2.fbk")));
    }
    waitIdle(Dat);

    LoopWaiter waiter;
    ScopedWorkWaiter scoped(&waiter);
    auto b = worker(0);
    b->RunToEnd();
    ASSERT_TRUE(b->TerminatedFlg());
    ASSERT_TRUE(b->Result()) << b->ErrInfomation().ErrMessage2.toStdString();
    EXPECT_EQ(waiter.waits, 1);
    // Removed so that the backup found at the end must come from the run on the other thread.
    ASSERT_TRUE(QFile::remove(local("bk/tvacc2.fbk")));
    waitIdle(Dat);

    // Plain variables are enough for the results, because they are read after join(). Only the
    // flag that is polled while the thread runs has to be atomic.
    bool terminated = false;
    bool result = false;
    bool backOnWorker = false;
    std::atomic<bool> over{false};
    std::thread caller([&] {
        TBackupRestoreThread w(*DM, &m_store);
        w.ProcType = 0;
        w.DataBaseName = Dat;
        w.FileName = Bk;
        w.RunToEnd();
        terminated = w.TerminatedFlg();
        result = w.Result();
        // The object was created on this thread and moved away for the run. It has to be back
        // before it is destroyed here.
        backOnWorker = w.thread() == QThread::currentThread();
        // Set last, so the main thread's loop ends only after all results are in.
        over = true;
    });
    // The main thread must keep handling events here, since the other thread's run depends on
    // them. Joining straight away would leave both waiting for each other.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (over)
            loop.quit();
    });
    poll.start(5);
    // An upper limit of 60 seconds for the loop, should the flag not be set.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    caller.join();
    EXPECT_TRUE(terminated);
    EXPECT_TRUE(result);
    EXPECT_TRUE(backOnWorker);
    EXPECT_EQ(waiter.waits, 1); // the worker used no waiter
    EXPECT_TRUE(QFileInfo::exists(local("bk/tvacc2.fbk")));
}

} // namespace
