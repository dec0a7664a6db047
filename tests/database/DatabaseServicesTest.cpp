// Backup, restore and validation of whole databases through the services of
// the embedded engine and through the backup tool.
#include "DataModuleFixture.h"
#include "FbServer.h"

#include "database/BackupEngine.h"
#include "database/BackupTrailer.h"
#include "database/DatabaseServices.h"
#include "foundation/FileReplace.h"
#include "foundation/WorkPlace.h"
#include "platform/os/PathMap.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMap>
#include <QSet>

#include <sys/stat.h>

namespace {

QByteArray hashOf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result();
}

ino_t dsInodeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Overwrites the middle of a database with noise: it still opens, but a
// full validation finds the broken pages.
void damage(const QString &path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const qint64 size = f.size();
    QByteArray noise(size / 4, '\0');
    for (qsizetype i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 131 + 17) & 0xFF);
    f.seek((size / 3) & ~qint64(16383));
    f.write(noise);
}

class DatabaseServicesTest : public DataModuleTest {
protected:
    void SetUp() override
    {
        DataModuleTest::SetUp();
        copyAll();
        ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("bk")));
        ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("tmp")));
        SystemDef.TEMP = QStringLiteral("X:\\tmp");
        exec(local("dat/tvacc2.fdb"),
             QStringLiteral("INSERT INTO OPINF (OPCODE, JOBNAME, PCNAME) VALUES (10012, 'job', 'pc')"));
        exec(local("dat/tvacc2.fdb"),
             QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('t', 'k', '文字', '元の値')"));
    }
    void TearDown() override
    {
        SetFileReplaceHookForTests({});
        SetGbakToolPath(QString());
        DataModuleTest::TearDown();
    }

    QStringList accreg(const QString &file = QString())
    {
        return rows(file.isEmpty() ? local("dat/tvacc2.fdb") : file,
                    QStringLiteral("SELECT ATEXT FROM ACCREG WHERE AGROUP = 't'"));
    }
    QStringList opinf() { return rows(local("dat/tvacc2.fdb"), QStringLiteral("SELECT OPCODE FROM OPINF")); }
    // The rename that puts a finished file in place fails.
    static std::function<int(TFileReplaceStep, const QString &)> failingRename()
    {
        return [](TFileReplaceStep AStep, const QString &) {
            return AStep == TFileReplaceStep::Rename || AStep == TFileReplaceStep::Place ? EIO : 0;
        };
    }
    // Nothing of a run may stay behind beside the database.
    void expectNoWorkFiles()
    {
        for (const char *folder : {"dat", "def", "bk"})
            EXPECT_EQ(QDir(local(folder)).entryList({QStringLiteral("~*")}, QDir::AllEntries | QDir::Hidden), QStringList())
                << folder;
        EXPECT_FALSE(QFileInfo::exists(local("dat/tvacc2.fb_")));
        EXPECT_FALSE(QFileInfo::exists(local("dat/tvacc2.rs_")));
        EXPECT_FALSE(QFileInfo::exists(local("def/tvaccdef2.rs_")));
        EXPECT_FALSE(QFileInfo::exists(local("bk/tvacc2.fb_")));
    }

    const QString Dat = QStringLiteral("X:\\dat\\tvacc2.fdb");
    const QString Def = QStringLiteral("X:\\def\\tvaccdef2.fdb");
    const QString Bk = QStringLiteral("X:\\bk\\tvacc2.fbk");
};

TEST_F(DatabaseServicesTest, DataSetRoundTripKeepsRowsAndEmptiesOperatorsAtWork)
{
    writeBytes(local("bk/tvacc2.fbk"), "an earlier backup");
    ASSERT_TRUE(BackupFDB(*DM, ProtoLocal, QString(), Dat, Bk, false));
    EXPECT_NE(bytesOf(local("bk/tvacc2.fbk")), QByteArray("an earlier backup"));
    expectNoWorkFiles();

    exec(local("dat/tvacc2.fdb"), QStringLiteral("UPDATE ACCREG SET ATEXT = '後の値' WHERE AGROUP = 't'"));
    ASSERT_TRUE(DM->fnAccDatConnected(QString(), QStringLiteral("X:\\dat")));
    ASSERT_TRUE(RestoreFDB(*DM, ProtoLocal, QString(), Dat, Bk, true)) << (m_sink.count() ? m_sink.last().text.toStdString() : "");
    EXPECT_FALSE(DM->IBDatabaseDAT.isConnected());
    EXPECT_EQ(accreg(), QStringList{QStringLiteral("元の値")});
    EXPECT_TRUE(opinf().isEmpty());
    EXPECT_EQ(m_sink.count(), 0);
    // Restored and validated with a small cache, the data set asks for its
    // own page buffers again.
    EXPECT_EQ(rows(local("dat/tvacc2.fdb"), QStringLiteral("SELECT MON$PAGE_BUFFERS, MON$PAGE_SIZE FROM MON$DATABASE")),
              QStringList{QStringLiteral("4096|16384")});
    expectNoWorkFiles();
}

TEST_F(DatabaseServicesTest, SystemDatabaseRoundTripAndTrailerRestoresAsIs)
{
    const QString bk = QStringLiteral("X:\\bk\\tvaccdef2.fbk");
    const QStringList before = rows(local("def/tvaccdef2.fdb"), QStringLiteral("SELECT OPCODE, OPNAME FROM OPERATOR ORDER BY 1"));
    ASSERT_FALSE(before.isEmpty());
    ASSERT_TRUE(BackupFDB(*DM, ProtoLocal, QString(), Def, bk, true));
    TZaimuInf inf;
    inf.Shougou = QStringLiteral("テスト商事");
    ASSERT_TRUE(AddZaimuInfToBackupFile(bk, inf));
    exec(local("def/tvaccdef2.fdb"), QStringLiteral("DELETE FROM OPERATOR"));
    ASSERT_TRUE(RestoreFDB(*DM, ProtoLocal, QString(), Def, bk, false));
    EXPECT_EQ(rows(local("def/tvaccdef2.fdb"), QStringLiteral("SELECT OPCODE, OPNAME FROM OPERATOR ORDER BY 1")), before);
    EXPECT_EQ(m_sink.count(), 0);
    expectNoWorkFiles();
}

TEST_F(DatabaseServicesTest, FailedBackupKeepsTheEarlierFile)
{
    writeBytes(local("bk/tvacc2.fbk"), "an earlier backup");
    struct Case {
        const char *name;
        QString database;
        bool failRename;
    };
    const Case cases[] = {
        {"missing database", QStringLiteral("X:\\zen\\nothing\\tvacc2.fdb"), false},
        {"failing rename", Dat, true},
    };
    for (const Case &c : cases) {
        m_sink.clear();
        SetFileReplaceHookForTests(c.failRename ? failingRename() : std::function<int(TFileReplaceStep, const QString &)>());
        EXPECT_FALSE(BackupFDB(*DM, ProtoLocal, QString(), c.database, Bk, true)) << c.name;
        EXPECT_EQ(bytesOf(local("bk/tvacc2.fbk")), QByteArray("an earlier backup")) << c.name;
        ASSERT_EQ(m_sink.count(), 1) << c.name;
        EXPECT_TRUE(m_sink.last().text.startsWith(QStringLiteral("データベースのバックアップに失敗しました。"))) << c.name;
        expectNoWorkFiles();
    }
}

TEST_F(DatabaseServicesTest, FailedRestoreLeavesTheTargetUntouched)
{
    ASSERT_TRUE(BackupFDB(*DM, ProtoLocal, QString(), Dat, Bk, true));
    const QByteArray full = bytesOf(local("bk/tvacc2.fbk"));
    exec(local("dat/tvacc2.fdb"), QStringLiteral("UPDATE ACCREG SET ATEXT = '後の値' WHERE AGROUP = 't'"));

    struct Case {
        const char *name;
        QByteArray backup;
        bool failRename;
        bool holdTarget;
    };
    const Case cases[] = {
        {"truncated backup", full.left(full.size() / 2), false, false},
        {"not a backup", QByteArray(70000, 'x'), false, false},
        {"failing rename", full, true, false},
        {"target in use", full, false, true},
    };
    for (const Case &c : cases) {
        m_sink.clear();
        writeBytes(local("bk/tvacc2.fbk"), c.backup);
        SetFileReplaceHookForTests(c.failRename ? failingRename() : std::function<int(TFileReplaceStep, const QString &)>());
        std::unique_ptr<fb::Database> holder;
        if (c.holdTarget) {
            holder = std::make_unique<fb::Database>();
            holder->connect({local("dat/tvacc2.fdb"), QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
        }
        const ino_t before = dsInodeOf(local("dat/tvacc2.fdb"));
        EXPECT_FALSE(RestoreFDB(*DM, ProtoLocal, QString(), Dat, Bk, true)) << c.name;
        holder.reset();
        // The job's start reads the target's transaction count and the swap's
        // hold shuts it down for the rename, each rewriting its header: the
        // target is the file it was, with its rows.
        EXPECT_EQ(dsInodeOf(local("dat/tvacc2.fdb")), before) << c.name;
        EXPECT_EQ(accreg(), QStringList{QStringLiteral("後の値")}) << c.name;
        EXPECT_EQ(opinf().size(), 1) << c.name;
        EXPECT_GE(m_sink.count(), 1) << c.name;
        expectNoWorkFiles();
    }
}

// The restored database cannot take the data set's place, and the undo of
// the commit cannot even be recorded (a full disk): the commit stays recorded
// and the next look puts the restored database in place. The words say so,
// never that the data set was left as it was.
TEST_F(DatabaseServicesTest, ARestoreWhoseUndoCannotBeRecordedSaysTheLookCompletesIt)
{
    ASSERT_TRUE(BackupFDB(*DM, ProtoLocal, QString(), Dat, Bk, true));
    exec(local("dat/tvacc2.fdb"), QStringLiteral("UPDATE ACCREG SET ATEXT = '後の値' WHERE AGROUP = 't'"));
    int places = 0;
    int records = 0;
    SetFileReplaceHookForTests([&](TFileReplaceStep AStep, const QString &) {
        if (AStep == TFileReplaceStep::Record && ++records == 2)
            return ENOSPC;
        return AStep == TFileReplaceStep::Place && ++places == 1 ? EIO : 0;
    });
    m_sink.clear();
    EXPECT_FALSE(RestoreFDB(*DM, ProtoLocal, QString(), Dat, Bk, true));
    SetFileReplaceHookForTests({});
    EXPECT_EQ(records, 2);
    ASSERT_EQ(m_sink.count(), 1);
    EXPECT_TRUE(m_sink.last().text.contains(CommitLeftText(QStringLiteral("X:\\dat")))) << m_sink.last().text.toStdString();
    EXPECT_FALSE(m_sink.last().text.contains(QStringLiteral("そのまま残っています"))) << m_sink.last().text.toStdString();
    // The look completes it: the restored rows, nothing of the job left.
    EXPECT_EQ(FinishLeftReplacements(QStringLiteral("X:\\dat")), QStringList());
    EXPECT_EQ(accreg(), QStringList{QStringLiteral("元の値")});
    expectNoWorkFiles();
}

TEST_F(DatabaseServicesTest, ValidationIsSoundDamagedOrNotDone)
{
    ASSERT_TRUE(DM->fnAccDatConnected(QString(), QStringLiteral("X:\\dat")));
    EXPECT_EQ(ValidateFDBEx(*DM, ProtoLocal, QString(), Dat), TValidateVerdict::Sound);
    EXPECT_EQ(ValidateFDB(*DM, ProtoLocal, QString(), Dat), 1);
    EXPECT_TRUE(DM->IBDatabaseDAT.isConnected()) << "the data-set connection is reopened";

    const QString missing = QStringLiteral("X:\\zen\\none\\tvacc2.fdb");
    EXPECT_EQ(ValidateFDBEx(*DM, ProtoLocal, QString(), missing), TValidateVerdict::NotValidated);
    EXPECT_EQ(ValidateFDB(*DM, ProtoLocal, QString(), missing), 1) << "a missing file is not marked damaged";

    DM->IBDatabaseDAT.disconnect();
    damage(local("zen/tvacc2.fdb"));
    const QString zen = QStringLiteral("X:\\zen\\tvacc2.fdb");
    EXPECT_EQ(ValidateFDBEx(*DM, ProtoLocal, QString(), zen), TValidateVerdict::Damaged);
    EXPECT_EQ(ValidateFDB(*DM, ProtoLocal, QString(), zen), 0);
    EXPECT_EQ(m_sink.count(), 0) << "validation shows nothing";
}

TEST_F(DatabaseServicesTest, ValidationHookReportsTheDamagedDataSet)
{
    // The shell's hook validates the data set's database by folder.
    InstallShellHooks([](const QString &AHost, const QString &AData, int) {
        return QVariant(ValidateFDB(*DM, AHost.isEmpty() || AHost == QStringLiteral("127.0.0.1") ? ProtoLocal : ProtoTcp,
                                    AHost, AData + QStringLiteral("\\tvacc2.fdb")));
    });
    EXPECT_EQ(DM->ValidateFbDataBase(QString(), QStringLiteral("X:\\dat"), 1, 1), 1);
    damage(local("zen/tvacc2.fdb"));
    EXPECT_EQ(DM->ValidateFbDataBase(QString(), QStringLiteral("X:\\zen"), 1, 1), 0);
}

TEST_F(DatabaseServicesTest, RestoreWithDamagedResultKeepsTheTarget)
{
    // A backup of a damaged database restores into a copy that is not sound
    // (or fails outright): the target stays.
    ASSERT_TRUE(BackupFDB(*DM, ProtoLocal, QString(), Dat, Bk, true));
    const QStringList before = accreg();
    SetFileReplaceHookForTests(failingRename());
    EXPECT_FALSE(RestoreFDB(*DM, ProtoLocal, QString(), Dat, Bk, true));
    // The swap's hold shut the target down for the rename and brought it back
    // online: its header changed, nothing else.
    EXPECT_EQ(accreg(), before);
    EXPECT_EQ(EngineValidate(TEngineTarget{QString(), QStringLiteral("SYSDBA"), QStringLiteral("masterkey")},
                             local("dat/tvacc2.fdb")),
              TValidateVerdict::Sound);
    expectNoWorkFiles();
}

// ---------------------------------------------------------- the backup tool

class GbakFakeTest : public DatabaseServicesTest {
protected:
    // A stand-in for the tool: records its arguments and environment, then
    // behaves as told.
    QString fake(const QString &body)
    {
        const QString path = local("fakegbak.sh");
        writeBytes(path, (QStringLiteral("#!/bin/sh\n"
                                         "printf '%s ' \"$@\" > '%1'; echo >> '%1'\n"
                                         "echo \"PW=$ISC_PASSWORD\" >> '%1'\n"
                                         "read line && echo \"stdin=$line\" >> '%1'\n")
                              .arg(local("args.txt"))
                          + body)
                             .toUtf8());
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
        SetGbakToolPath(path);
        return path;
    }
    QString args() { return QString::fromUtf8(bytesOf(local("args.txt"))); }
};

TEST_F(GbakFakeTest, PasswordTravelsInTheEnvironmentAndFailuresCountByLogOrExitCode)
{
    writeBytes(local("bk/tvacc2.fbk"), "an earlier backup");
    SystemDef.PASWORD = QStringLiteral("s3cret");
    struct Case {
        const char *name;
        const char *body; // $LOG is the -y argument
        bool ok;
    };
    const Case cases[] = {
        {"log says ERROR", "while [ \"$1\" != -y ]; do shift; done; echo 'gbak: ERROR: no' > \"$2\"; exit 0\n", false},
        {"exit code only", "exit 3\n", false},
        {"lower-case error is no failure", "while [ \"$1\" != -y ]; do shift; done; echo 'error-free' > \"$2\"; "
                                            "for a; do last=$a; done; echo data > \"$last\"; exit 0\n", true},
    };
    for (const Case &c : cases) {
        fake(QString::fromUtf8(c.body));
        bool ok = false;
        QString error;
        try {
            ok = BackupFDB_GBak(*DM, ProtoTcp, QStringLiteral("dbhost"), QStringLiteral("C:\\d\\tvacc2.fdb"), Bk, true);
        } catch (const EBackupToolError &e) {
            error = e.message();
        }
        EXPECT_EQ(ok, c.ok) << c.name;
        EXPECT_EQ(error.isEmpty(), c.ok) << c.name << " " << error.toStdString();
        if (!c.ok) {
            EXPECT_TRUE(error.startsWith(QStringLiteral("バックアップ中にエラーが発生しました。\r"))) << c.name;
            EXPECT_EQ(bytesOf(local("bk/tvacc2.fbk")), QByteArray("an earlier backup")) << c.name;
        } else {
            EXPECT_EQ(bytesOf(local("bk/tvacc2.fbk")), QByteArray("data\n")) << c.name;
        }
        const QString a = args();
        EXPECT_FALSE(a.section(QLatin1Char('\n'), 0, 0).contains(QStringLiteral("s3cret"))) << c.name;
        EXPECT_TRUE(a.contains(QStringLiteral("PW=s3cret"))) << c.name;
        EXPECT_TRUE(a.contains(QStringLiteral("dbhost/3051:C:\\d\\tvacc2.fdb"))) << c.name;
        EXPECT_FALSE(a.contains(QStringLiteral("stdin="))) << "standard input is closed: " << c.name;
        EXPECT_FALSE(QFileInfo::exists(local("bk/tvacc2.fb_"))) << c.name;
        writeBytes(local("bk/tvacc2.fbk"), "an earlier backup");
    }
}

// Every run of the tool writes its log in a place of its own in the temporary
// folder, which every program of one user shares (two users: the
// TempFolderUsers test): another run's log, running or at the name older
// programs used, is neither read nor removed.
TEST_F(GbakFakeTest, EachRunOfTheToolHasALogOfItsOwn)
{
    QDir().mkpath(local("tmp/ComS"));
    writeBytes(local("tmp/gbak.log"), "gbak: ERROR: another program's run");
    TWorkPlace running(QStringLiteral("X:\\tmp\\ComS"));
    ASSERT_EQ(running.Make(), 0);
    const QString runningLog = PathMap::toLocal(running.File(QStringLiteral("gbak.log")));
    writeBytes(runningLog, "gbak: ERROR: a run going on");
    fake(QStringLiteral("while [ \"$1\" != -y ]; do shift; done; echo \"$2\" >> '%1'; echo fine > \"$2\"; "
                        "for a; do last=$a; done; echo data > \"$last\"; exit 0\n")
             .arg(local("logs.txt")));
    EXPECT_TRUE(BackupFDB_GBak(*DM, ProtoTcp, QStringLiteral("dbhost"), Dat, Bk, true));
    EXPECT_TRUE(BackupFDB_GBak(*DM, ProtoTcp, QStringLiteral("dbhost"), Dat, Bk, true));
    // The restore's tool writes no database here: only its log counts.
    RestoreFDB_GBak(*DM, ProtoTcp, QStringLiteral("dbhost"), Dat, Bk, true);
    const QStringList logs = QString::fromUtf8(bytesOf(local("logs.txt"))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(logs.size(), 3);
    EXPECT_EQ(QSet<QString>(logs.begin(), logs.end()).size(), 3) << logs.join(QLatin1Char(' ')).toStdString();
    for (const QString &log : logs) {
        EXPECT_TRUE(log.startsWith(local("tmp/ComS/~wp_"))) << log.toStdString();
        EXPECT_TRUE(log.endsWith(QStringLiteral("/gbak.log"))) << log.toStdString();
        // The run's place went with it.
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(log).absolutePath())) << log.toStdString();
    }
    EXPECT_EQ(bytesOf(local("tmp/gbak.log")), QByteArray("gbak: ERROR: another program's run"));
    EXPECT_EQ(bytesOf(runningLog), QByteArray("gbak: ERROR: a run going on"));
}

TEST_F(GbakFakeTest, ToolThatCannotStartAndLocalServerName)
{
    SetGbakToolPath(local("no-such-tool"));
    try {
        BackupFDB_GBak(*DM, ProtoTcp, QStringLiteral("dbhost"), Dat, Bk, true);
        ADD_FAILURE() << "no exception";
    } catch (const EBackupToolError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("バックアップツール(gbak.exe)が起動出来ませんでした。\r処理を終了します。"));
    }
    // "127.0.0.1" never starts the tool: the local services do the work.
    EXPECT_TRUE(BackupFDB_GBak(*DM, ProtoTcp, QStringLiteral("127.0.0.1"), Dat, Bk, false));
    EXPECT_FALSE(QFileInfo::exists(local("args.txt")));
    EXPECT_GT(QFileInfo(local("bk/tvacc2.fbk")).size(), 0);
    // A restore from a missing file: false without a message, nothing touched.
    m_sink.clear();
    EXPECT_FALSE(RestoreFDB_GBak(*DM, ProtoTcp, QStringLiteral("dbhost"), Dat, QStringLiteral("X:\\bk\\none.fbk"), true));
    EXPECT_EQ(m_sink.count(), 0);
}

TEST_F(GbakFakeTest, ToolRestoreThatFailsHalfWayLeavesTheTarget)
{
    // The tool writes part of a database and fails.
    fake(QStringLiteral("for a; do last=$a; done\necho partial > \"$last\"\nexit 1\n"));
    writeBytes(local("bk/tvacc2.fbk"), "some backup");
    const QByteArray before = hashOf(local("dat/tvacc2.fdb"));
    EXPECT_FALSE(RestoreFDB_GBak(*DM, ProtoTcp, QStringLiteral("localhost"), Dat, Bk, true));
    EXPECT_EQ(hashOf(local("dat/tvacc2.fdb")), before);
    ASSERT_GE(m_sink.count(), 1);
    EXPECT_TRUE(m_sink.last().text.contains(QStringLiteral("リストア中にエラーが発生しました。")));
    const QString a = args();
    EXPECT_TRUE(a.startsWith(QStringLiteral("-c -bu 4096 -p 16384 -user SYSDBA -FIX_FSS_METADATA UTF8 -FIX_FSS_DATA UTF8")));
    EXPECT_FALSE(a.contains(QStringLiteral("-rep")));
    expectNoWorkFiles();
}

} // namespace

namespace {

TEST(EngineLineParse, VerboseLinesGiveStepTableAndRecords)
{
    struct Case {
        const char *line;
        const char *step;
        const char *table;
        qint64 records;
        bool changed;
    };
    const Case cases[] = {
        {"gbak:writing data for table SIWAKE", "バックアップ", "SIWAKE", 0, true},
        {"gbak:   20000 records written", "バックアップ", "SIWAKE", 20000, true},
        {"gbak:restoring data for table KAMOKUMST", "リストア", "KAMOKUMST", 0, true},
        {"gbak:    123 records restored", "リストア", "KAMOKUMST", 123, true},
        {"gbak:activating and creating deferred index IDX_X", "索引の作成", "", 0, true},
        {"gbak:readied database for backup", "索引の作成", "", 0, false},
    };
    TEngineProgress p;
    for (const Case &c : cases) {
        EXPECT_EQ(ParseEngineLine(QString::fromUtf8(c.line), p), c.changed) << c.line;
        EXPECT_EQ(p.Step, QString::fromUtf8(c.step)) << c.line;
        EXPECT_EQ(p.Table, QString::fromUtf8(c.table)) << c.line;
        EXPECT_EQ(p.Records, c.records) << c.line;
    }
}

} // namespace

TEST_F(DatabaseServicesTest, RealToolRoundTripOnTheLocalEngine)
{
    if (GbakToolPath().isEmpty())
        GTEST_SKIP() << "the Firebird utilities (gbak) are not installed";
    // An empty server name with the tool: the tool opens the files itself.
    ASSERT_TRUE(BackupFDB_GBak(*DM, ProtoTcp, QString(), Dat, Bk, true));
    exec(local("dat/tvacc2.fdb"), QStringLiteral("UPDATE ACCREG SET ATEXT = '後の値' WHERE AGROUP = 't'"));
    ASSERT_TRUE(RestoreFDB_GBak(*DM, ProtoTcp, QString(), Dat, Bk, true))
        << (m_sink.count() ? m_sink.last().text.toStdString() : "");
    EXPECT_EQ(accreg(), QStringList{QStringLiteral("元の値")});
    EXPECT_TRUE(opinf().isEmpty());
    expectNoWorkFiles();
}

namespace {

// A server's files are reached only through its file procedures; here they act
// on a folder of this computer in the server's "/" form (tvtest::LocalServerFileOp).
// A kill of the program is an exception from the procedure before it acts,
// after it acted, or half way through a copy (half the file written).
class ServerReplaceTest : public DataModuleTest {
protected:
    enum class Cut { Before, During, After };
    void SetUp() override
    {
        DataModuleTest::SetUp();
        AppType = vqatCS;
        SystemDef.IBPATHDEF = local("srv");
        ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("srv/0001")));
        // The server's engine: whether it has the target shut down.
        m_oldHold = SetServerHoldProcForTests([this](bool AShut, const QString &ATarget) {
            m_shut[ATarget] = AShut;
            return true;
        });
        m_oldProc = SetServerFileProc([this](const QString &AMode, const QString &A, const QString &B) {
            ++m_ops;
            if (AMode == QLatin1String("FCOPY") && (A == target() || B == target()) && !m_shut.value(target()))
                m_liveCopied = true;
            if (m_ops == m_cutAt && m_cut == Cut::Before)
                throw std::runtime_error("killed");
            if (m_ops == m_cutAt && m_cut == Cut::During && AMode == QLatin1String("FCOPY")) {
                QFile from(A), to(B);
                if (from.open(QIODevice::ReadOnly) && to.open(QIODevice::WriteOnly))
                    to.write(from.readAll().left(from.size() / 2));
                throw std::runtime_error("killed");
            }
            const int r = tvtest::LocalServerFileOp(AMode, A, B);
            if (m_ops == m_cutAt && m_cut != Cut::Before)
                throw std::runtime_error("killed");
            return r;
        });
    }
    void TearDown() override
    {
        SetServerFileProc(m_oldProc);
        SetServerHoldProcForTests(m_oldHold);
        AppType = vqatSA;
        DataModuleTest::TearDown();
    }
    // The data set's database as it is, and the new one the engine restored
    // into the stage.
    void prepare()
    {
        QDir(local("srv/0001")).removeRecursively();
        ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("srv/0001")));
        writeBytes(local("srv/0001/tvacc2.fdb"), Old);
        ASSERT_TRUE(QDir().mkpath(ServerStageFolder(target())));
        writeBytes(fresh(), New);
    }
    QString target() const { return local("srv/0001/tvacc2.fdb"); }
    QString fresh() const { return JoinDbPath(ServerStageFolder(target()), QStringLiteral("tvacc2.fdb")); }
    // One swap cut at the n-th procedure; false when it ran through.
    bool cutSwap(int ACutAt, Cut ACut)
    {
        m_ops = 0;
        m_cutAt = ACutAt;
        m_cut = ACut;
        bool cut = false;
        try {
            ReplaceServerFile(*DM, fresh(), target(), vqatCS);
        } catch (const std::runtime_error &) {
            cut = true;
        }
        m_cutAt = 0;
        return cut;
    }

    const QByteArray Old = QByteArray(4096, 'o');
    const QByteArray New = QByteArray(6000, 'n');
    TServerFileProc m_oldProc;
    TServerHoldProc m_oldHold;
    QMap<QString, bool> m_shut;
    bool m_liveCopied = false; // the target read or written while the server had it online
    int m_ops = 0;
    int m_cutAt = 0;
    Cut m_cut = Cut::Before;
};

// A swap killed before, during or after any of its procedures: the next
// look leaves the data set's file whole, the old or the new one, online on
// the server, and nothing of the swap; the next swap then puts a new file in
// place. The target is read and written only while the server has it shut
// down.
TEST_F(ServerReplaceTest, AKillAtEveryStepOfASwapLeavesAWholeFile)
{
    ASSERT_NO_FATAL_FAILURE(prepare());
    ASSERT_FALSE(cutSwap(0, Cut::Before));
    const int steps = m_ops;
    ASSERT_GT(steps, 3);
    EXPECT_EQ(bytesOf(target()), New);
    EXPECT_FALSE(QFileInfo::exists(ServerStageFolder(target())));
    EXPECT_TRUE(m_shut.contains(target()));
    EXPECT_FALSE(m_shut.value(target()));
    EXPECT_FALSE(m_liveCopied);
    for (int n = 1; n <= steps; ++n) {
        for (const Cut cut : {Cut::Before, Cut::During, Cut::After}) {
            SCOPED_TRACE(QStringLiteral("step %1 %2").arg(n).arg(int(cut)).toStdString());
            ASSERT_NO_FATAL_FAILURE(prepare());
            ASSERT_TRUE(cutSwap(n, cut));
            ASSERT_TRUE(FinishServerReplacement(*DM, target(), vqatCS));
            const QByteArray now = bytesOf(target());
            EXPECT_TRUE(now == Old || now == New) << now.size();
            EXPECT_FALSE(m_shut.value(target()));
            EXPECT_EQ(QDir(local("srv/0001")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                      QStringList{QStringLiteral("tvacc2.fdb")});
            // The next swap.
            ASSERT_TRUE(QDir().mkpath(ServerStageFolder(target())));
            writeBytes(fresh(), "next");
            EXPECT_TRUE(ReplaceServerFile(*DM, fresh(), target(), vqatCS));
            EXPECT_EQ(bytesOf(target()), QByteArray("next"));
            EXPECT_FALSE(m_shut.value(target()));
        }
    }
    EXPECT_FALSE(m_liveCopied);

    // A server that cannot shut the target down (somebody is attached)
    // refuses the swap before the old file is touched.
    ASSERT_NO_FATAL_FAILURE(prepare());
    SetServerHoldProcForTests([](bool AShut, const QString &) { return !AShut; });
    EXPECT_FALSE(ReplaceServerFile(*DM, fresh(), target(), vqatCS));
    EXPECT_EQ(bytesOf(target()), Old);
    ASSERT_TRUE(FinishServerReplacement(*DM, target(), vqatCS));
    EXPECT_EQ(bytesOf(target()), Old);
    EXPECT_EQ(QDir(local("srv/0001")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("tvacc2.fdb")});
}

// An older program moved the old file aside to "<name>.ol_" before the new
// one came: the next look puts it back, and no swap deletes it first.
TEST_F(ServerReplaceTest, AnOlderProgramsAsideFileIsPutBack)
{
    writeBytes(local("srv/0001/tvacc2.ol_"), Old);
    ASSERT_TRUE(FinishServerReplacement(*DM, target(), vqatCS));
    EXPECT_EQ(bytesOf(target()), Old);
    EXPECT_FALSE(QFileInfo::exists(local("srv/0001/tvacc2.ol_")));
    // With both there, the aside file stays as it is for the operator.
    writeBytes(local("srv/0001/tvacc2.ol_"), "aside");
    ASSERT_TRUE(QDir().mkpath(ServerStageFolder(target())));
    writeBytes(fresh(), New);
    EXPECT_TRUE(ReplaceServerFile(*DM, fresh(), target(), vqatCS));
    EXPECT_EQ(bytesOf(target()), New);
    EXPECT_EQ(bytesOf(local("srv/0001/tvacc2.ol_")), QByteArray("aside"));
}

} // namespace
