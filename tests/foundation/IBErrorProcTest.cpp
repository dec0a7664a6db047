/*
 * Drives the database error handlers and compares what they show, log and trigger. An fb::Error
 * goes through IBErrorProc to ErrFbAccess.log and .txt in the log folder, or through ShowFbError
 * to FB_ERROR.LOG and .TXT in the root folder, and from there to a message box that a recording
 * sink catches. Clock, quit action and database name are replaced through hooks, so reports can be
 * compared byte for byte. A fatal error raises IBFatalErrorFlg, which silences later calls until
 * it is lowered again. Some tests use a real embedded database, other user ids or an event loop.
 */
#include "foundation/IBErrorProc.h"

#include "GuiTestApp.h"
#include "foundation/GlobalRecords.h"
#include "foundation/MessageSink.h"
#include "platform/fb/Database.h"
#include "platform/fb/EmbeddedEnv.h"
#include "platform/fb/Error.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/os/Cp932.h"
#include "platform/os/PathMap.h"
#include "support/CiSkip.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The fixture clock starts at kTime1; tests switch to kTime2 to tell a later report from an
// earlier one.
const QString kTime1 = QStringLiteral("2024/03/05 09:07:03");
const QString kTime2 = QStringLiteral("2024/03/05 21:40:59");
// Appears in the reports as text only, in its Windows form; no test opens this file.
const QString kDbFile = QStringLiteral("D:\\TVData\\0001\\tvacc2.fdb");
// The installation line every report of the fixture starts with, after the time.
const QString kInstallation =
    QStringLiteral(",経理PC,12,Serial=A1234567,AppVer=3.1.0,DBName=127.0.0.1:D:\\TVData\\0001\\tvacc2.fdb,DataVer=17.0.0");

// Box texts break lines with a bare CR, unlike the log files, which use CR LF. The exact breaks
// belong to the comparison.
const QString kNetworkText = QStringLiteral(
    "何らかの原因でネットワークが物理的に切断されている か Firebirdサービス(RDBMS)との通信が切断されました。\r\r"
    "[OK]ボタンを押すとアプリケーションの終了処理に入ります。（[OK]後、何回かメッセージが表示される場合があります）\r"
    "アプリケーションが終了しましたら再起動して下さい。\r");
const QString kConsistencyText = QStringLiteral(
    "（isc 内部のソフトウェア一貫性チェック）\r\r"
    "[OK]ボタンを押すとアプリケーションの終了処理に入ります。（[OK]後、何回かメッセージが表示される場合があります）\r"
    "アプリケーションが終了しましたら再起動して下さい。\r");
// Follows a fatal text only if AppType is vqatSA; the other application types show the text
// without it.
const QString kStandAloneNote = QStringLiteral("\r※注意 共有サーバーのデータ利用時は自動保管されません。\r");
const QString kDuplicateText = QStringLiteral("（同じコードが登録されています。「PRIMARY KEY またはUNIQUE KEY 制約に違反」）");
const QString kDeadlockText = QStringLiteral("（デッドロック：変更できません。）");

// Expected file contents: code page 932, every line ending in CR LF.
QByteArray crlfLines(const QStringList &lines)
{
    // Each entry is encoded and then closed with CR LF, the last one included. An entry may hold
    // CR LF of its own, as the engine's message does, so one entry can stand for several lines of
    // the file.
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += cp932::encode(line) + "\r\n";
    return bytes;
}

QByteArray readAll(const QString &path)
{
    // A file that cannot be opened reads as empty. Comparing two results therefore proves
    // something only if one of them is known to be filled, which is why some tests check isEmpty
    // first.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What AAct writes to the standard error output.
QByteArray stderrOf(const std::function<void()> &AAct)
{
    // Redirects descriptor 2 itself and not a stream object, so output is caught whichever way it
    // is written. AAct has to return normally for the descriptor to be restored; the caller sees
    // to that by wrapping its call in EXPECT_NO_THROW.
    QTemporaryFile out;
    if (!out.open())
        return "<no capture>";
    // Text still buffered from before must go to the real standard error and not into the capture.
    std::fflush(stderr);
    // Keeps a second handle on the real standard error, since the dup2 that follows closes
    // descriptor 2.
    const int saved = ::dup(2);
    ::dup2(out.handle(), 2);
    AAct();
    // Flushed once more while the redirection still stands; otherwise buffered output of AAct
    // would miss the file.
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    // The writes left the file position at the end, so it has to go back before reading.
    out.seek(0);
    return out.readAll();
}

// The global records of an installation, a fixed clock, a counted quit and
// a recorder for message boxes; everything is put back afterwards.
class ErrorHandlerTest : public ::testing::Test {
protected:
    // Fills in just the values that kInstallation is built from, so a change here needs the same
    // change in that constant.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        resetGlobals();
        m_logDir = m_dir.filePath(QStringLiteral("log"));
        ASSERT_TRUE(QDir().mkpath(m_logDir));
        // The two reporters use different folders: ErrFbAccess files go to LOG, FB_ERROR files to
        // ROOT. Keeping LOG below ROOT lets a test tell which one was written to.
        SystemDef.LOG = m_logDir;
        SystemDef.ROOT = m_dir.path();
        SystemDef.PCNAME = QStringLiteral("経理PC");
        SystemDef.OPCODE = 12;
        SystemDef.SERIAL = QStringLiteral("A1234567");
        SystemDef.AppVersion = QStringLiteral("3.1.0");
        SystemDef.SERVERNAME = QStringLiteral("127.0.0.1");
        DataVersionText = QStringLiteral("17.0.0");
        // A type without the stand-alone note; tests that need the note set vqatSA themselves.
        AppType = vqatCS;

        // The lambda reads m_now on each call, so setTime takes effect in the middle of a test.
        m_prevClock = SetErrorLogClock([this] { return m_now; });
        // Counts the request to quit, which lets a test go on after a fatal error and detect a
        // second request.
        m_prevQuit = SetFatalErrorQuitProc([this] { ++m_quitCalls; });
        m_prevName = SetDataDatabaseNameProc([] { return kDbFile; });
    }

    // The clock and quit hooks capture this, so they have to be replaced before the fixture object
    // goes away. The path mapping is reset as well, because one of the tests adds a drive.
    void TearDown() override
    {
        SetErrorLogClock(m_prevClock);
        SetFatalErrorQuitProc(m_prevQuit);
        SetDataDatabaseNameProc(m_prevName);
        PathMap::reset();
        resetGlobals();
    }

    void setTime(const QString &text) { m_now = QDateTime::fromString(text, QStringLiteral("yyyy/MM/dd HH:mm:ss")); }

    // Built from m_logDir and not from SystemDef.LOG, so it still names the fixture's folder after
    // a test has pointed the setting elsewhere.
    QString logFile() const { return m_logDir + QStringLiteral("/ErrFbAccess.log"); }
    QString txtFile() const { return m_logDir + QStringLiteral("/ErrFbAccess.txt"); }

    QTemporaryDir m_dir;
    QString m_logDir;
    QDateTime m_now = QDateTime::fromString(kTime1, QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    int m_quitCalls = 0;
    // Must be declared before m_scopedSink. Members are destroyed in reverse order, so the sink
    // outlives the object that holds its address.
    RecordingMessageSink m_sink;
    ScopedMessageSink m_scopedSink{&m_sink};

private:
    TErrorLogClock m_prevClock;
    TFatalErrorQuitProc m_prevQuit;
    TDataDatabaseNameProc m_prevName;
};

// The embedded engine's lock and sort folders, private to this process and
// kept for its whole life (the engine holds on to them once started). A
// process whose environment already names them keeps those.
bool prepareEmbeddedEngine()
{
    static QTemporaryDir processDir;
    // A static initialiser runs once, so the environment is set up at the first call and later
    // calls repeat the same answer. If FIREBIRD_LOCK is set, the right-hand side is skipped.
    static const bool ok = !qEnvironmentVariableIsEmpty("FIREBIRD_LOCK")
                           || (processDir.isValid() && fb::useEmbeddedTempEnvironment(processDir.path()));
    return ok;
}

// A unique-key violation raised by a real embedded database.
fb::Error duplicateKeyError(const QString &folder)
{
    fb::Database db;
    db.create(fb::ConnectParams{QDir(folder).filePath(QStringLiteral("dup.fdb")), QStringLiteral("SYSDBA"),
                                QString(), QString()});
    // Runs one statement in its own transaction, so the table and the first row are committed
    // before the next statement starts. If execute throws, commit is skipped and the exception
    // leaves the lambda.
    auto run = [&db](const QString &sql) {
        fb::Transaction tr(db);
        tr.start();
        {
            // The inner block ends the life of the query before the transaction it belongs to is
            // committed.
            fb::Query q(tr);
            q.setSql(sql);
            q.execute();
        }
        tr.commit();
    };
    run(QStringLiteral("CREATE TABLE KAMOKU (KCODE VARCHAR(10) NOT NULL PRIMARY KEY)"));
    run(QStringLiteral("INSERT INTO KAMOKU (KCODE) VALUES ('100')"));
    try {
        run(QStringLiteral("INSERT INTO KAMOKU (KCODE) VALUES ('100')"));
    } catch (const fb::Error &e) {
        // By now unwinding has destroyed the query and transaction inside run, so nothing of
        // theirs is open on the database when it is dropped. The error is returned by value and
        // outlives it.
        db.drop();
        return e;
    }
    db.drop();
    // Reached only if the duplicate was accepted. The placeholder error with code 0 then stops the
    // caller at its ASSERT on the code.
    ADD_FAILURE() << "the second insert was accepted";
    return fb::Error(0, 0, QString());
}

TEST_F(ErrorHandlerTest, DuplicateKeyOfARealDatabaseIsLoggedByteExactAndShown)
{
    QTemporaryDir dbDir;
    ASSERT_TRUE(dbDir.isValid());
    ASSERT_TRUE(prepareEmbeddedEngine());
    const fb::Error e = duplicateKeyError(dbDir.path());
    // Guards the rest of the test: the expected texts below belong to a unique key violation,
    // 335544665 with SQL code -803.
    ASSERT_EQ(e.code(), 335544665);
    ASSERT_EQ(e.sqlCode(), -803);
    // The engine's message has more than one line; the log keeps them with CR LF.
    ASSERT_TRUE(e.message().contains(u'\n'));

    IBErrorProc(e, QStringLiteral("TDM.fnSetKamoku"), QStringLiteral("科目の登録に失敗しました。"), true);

    // The log turns the engine's line feeds into CR LF, while the box further down shows
    // e.message() as it came. The two expectations therefore differ on purpose.
    QString engineText = e.message();
    engineText.replace(u'\n', QStringLiteral("\r\n"));
    const QByteArray report = crlfLines({kTime1 + kInstallation,
                                         QStringLiteral("Error=TDM.fnSetKamoku [335544665] (-803) ") + kDuplicateText
                                             + QLatin1Char(',') + engineText});
    // Both files are equal only because this is the first report in a new folder; after a second
    // one the .log would be longer.
    EXPECT_EQ(readAll(logFile()), report);
    EXPECT_EQ(readAll(txtFile()), report);
    // Code page 932, not UTF-8: "経理PC" is 8C 6F 97 9D 50 43.
    EXPECT_TRUE(readAll(logFile()).contains(QByteArray("\x8C\x6F\x97\x9D\x50\x43", 6)));

    // The box text is built in a set order: the caller's message, an empty line, the detail
    // heading, the error code, the engine's message and the explanation for the code.
    ASSERT_EQ(m_sink.count(), 1);
    EXPECT_EQ(m_sink.last().text, QStringLiteral("科目の登録に失敗しました。\r\r[詳細情報]\rIBXエラーコード:335544665\r")
                                      + e.message() + QLatin1Char('\r') + kDuplicateText);
    EXPECT_EQ(m_sink.last().type, MsgType::Error);
    EXPECT_EQ(m_sink.last().buttons, MsgButtons::Ok);
    // A duplicate key is an ordinary error, so it neither asks the application to quit nor
    // silences the next report.
    EXPECT_EQ(m_quitCalls, 0);
    EXPECT_FALSE(IBFatalErrorFlg);
}

TEST_F(ErrorHandlerTest, LogIsAppendedWhileTxtHoldsTheLastReport)
{
    IBErrorProc(fb::Error(335544336, -913, QStringLiteral("deadlock")), QStringLiteral("TDM.A"), QString());
    setTime(kTime2);
    // This code has no explanation, and a blank takes its place. The expected line therefore has
    // two spaces before the comma: "(-104) " ends in one and the blank is the other.
    IBErrorProc(fb::Error(335544702, -104, QStringLiteral("unknown")), QStringLiteral("TDM.B"), QString());

    const QByteArray first = crlfLines(
        {kTime1 + kInstallation, QStringLiteral("Error=TDM.A [335544336] (-913) ") + kDeadlockText + ",deadlock"});
    const QByteArray second =
        crlfLines({kTime2 + kInstallation, QStringLiteral("Error=TDM.B [335544702] (-104)  ,unknown")});
    // The .log grows by one report per error. The .txt is rewritten each time and ends up with the
    // second report alone.
    EXPECT_EQ(readAll(logFile()), first + second);
    EXPECT_EQ(readAll(txtFile()), second);
    // An empty message means: log only.
    EXPECT_EQ(m_sink.count(), 0);
    EXPECT_EQ(m_quitCalls, 0);
}

TEST_F(ErrorHandlerTest, WindowsFormLogFolderIsMappedToTheLocalOne)
{
    // With L: mapped to the temporary folder, L:\TV\Log becomes TV/Log below it. The folder is
    // created beforehand because the handler does not create log folders.
    PathMap::setMapping(QStringLiteral("L:"), m_dir.path());
    ASSERT_TRUE(QDir().mkpath(m_dir.filePath(QStringLiteral("TV/Log"))));
    SystemDef.LOG = QStringLiteral("L:\\TV\\Log");

    IBErrorProc(fb::Error(335544336, -913, QStringLiteral("deadlock")), QStringLiteral("TDM.A"), QString());

    // The report keeps the database path in its Windows form; the mapping applies to the log
    // folder and not to the text.
    const QByteArray report = crlfLines(
        {kTime1 + kInstallation, QStringLiteral("Error=TDM.A [335544336] (-913) ") + kDeadlockText + ",deadlock"});
    EXPECT_EQ(readAll(m_dir.filePath(QStringLiteral("TV/Log/ErrFbAccess.log"))), report);
    EXPECT_EQ(readAll(m_dir.filePath(QStringLiteral("TV/Log/ErrFbAccess.txt"))), report);
}

// Logging is best effort: whatever keeps a log file from being written, the
// error is still shown and nothing escapes to the caller.
TEST_F(ErrorHandlerTest, LogFailuresNeitherThrowNorHideTheError)
{
    const QByteArray report = crlfLines(
        {kTime1 + kInstallation, QStringLiteral("Error=TDM.A [335544336] (-913) ") + kDeadlockText + ",deadlock"});
    struct Case {
        const char *name;
        QString logFolder;     // relative to the temporary folder
        QString blockedFile;   // made a folder so it cannot be written
        QString writtenFile;   // still gets the report ("" none)
    };
    const std::vector<Case> cases = {
        {"missing folder", QStringLiteral("nolog"), QString(), QString()},
        {".log blocked", QStringLiteral("b1"), QStringLiteral("ErrFbAccess.log"), QStringLiteral("ErrFbAccess.txt")},
        {".txt blocked", QStringLiteral("b2"), QStringLiteral("ErrFbAccess.txt"), QStringLiteral("ErrFbAccess.log")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = m_dir.filePath(c.logFolder);
        if (!c.blockedFile.isEmpty()) {
            // Creates a directory under the log file's name. Opening it for writing fails even for
            // root, whom permission bits would not stop. The folder around it comes into being at
            // the same time, whereas in the first case it stays missing.
            ASSERT_TRUE(QDir().mkpath(folder + QLatin1Char('/') + c.blockedFile));
        }
        SystemDef.LOG = folder;
        // The cases share one sink, so it is emptied to let the count below speak for the current
        // case only.
        m_sink.clear();

        const QByteArray unlogged = stderrOf([] {
            EXPECT_NO_THROW(IBErrorProc(fb::Error(335544336, -913, QStringLiteral("deadlock")),
                                        QStringLiteral("TDM.A"), QStringLiteral("更新に失敗しました。")));
        });

        // The lines the log did not take go where a box without a screen goes.
        const QString logName = folder + QStringLiteral("/ErrFbAccess.log");
        // If the .log took the report, nothing goes to standard error, even though the .txt could
        // not be written. Only the loss of the .log causes the fallback.
        if (c.writtenFile == QLatin1String("ErrFbAccess.log")) {
            EXPECT_EQ(unlogged, QByteArray());
        } else {
            // The fallback begins with the path of the file that failed, then ": ". The report in
            // it is UTF-8 and not code page 932 as in the file.
            EXPECT_TRUE(unlogged.startsWith(logName.toUtf8() + ": ")) << unlogged.toStdString();
            EXPECT_TRUE(unlogged.contains(QStringLiteral("Error=TDM.A [335544336] (-913) ").toUtf8()))
                << unlogged.toStdString();
        }
        ASSERT_EQ(m_sink.count(), 1);
        EXPECT_TRUE(m_sink.last().text.startsWith(QStringLiteral("更新に失敗しました。\r\r[詳細情報]\r")));
        if (c.writtenFile.isEmpty()) {
            // A missing folder must stay missing, so that a wrong setting does not scatter folders
            // over the disk.
            EXPECT_FALSE(QFileInfo::exists(folder)) << "the handler must not make the log folder";
        } else {
            EXPECT_EQ(readAll(folder + QLatin1Char('/') + c.writtenFile), report);
        }
    }
}

// The error logs of an installation shared by a group, with and without the
// set-group-id bit on its folder: the first user's error under umask 022
// makes them the group's (0660, the folder's group), and a second user of the
// group adds to them. The replaced ".txt" twins hold the same lines and are
// the group's alone too, whoever wrote them last. Logs an older program left
// as its user's (0644, the user's own group) become 0660 with the folder's
// group at that user's next error: never readable by others.
TEST_F(ErrorHandlerTest, EveryUserOfTheGroupAddsToTheErrorLog)
{
    // Changing owners and switching to other user ids both need root, so the test cannot do its
    // work under an ordinary account.
    if (::geteuid() != 0)
        TV_SKIP_OR_FAIL_UNDER_CI("other users need root");
    constexpr uid_t UserA = 65533;
    constexpr uid_t UserB = 65534;
    // The ids are plain numbers and need no account on the machine. The group equals neither user
    // id, so a file that got its writer's own group is told apart from one that got the folder's.
    constexpr gid_t SharedGroup = 65530;
    // Each user's errors, reported by a program of that user; FB_ERROR's
    // files go to the same folder here.
    const auto reportAs = [](uid_t AUser, const char *AContext) {
        // The child inherits the clock, the hooks and the globals, so it reports as the parent
        // would. It leaves through _exit, which skips destructors; otherwise the child would also
        // clean up the parent's temporary folder.
        const pid_t child = ::fork();
        if (child == 0) {
            const gid_t groups[] = {SharedGroup};
            // The order is fixed: once setuid has given up root, the two group calls are no longer
            // allowed. Each user's primary group has the user's own number, and the shared group
            // comes only as a supplementary one. Exit code 100 marks a failure at this point.
            if (::setgroups(1, groups) != 0 || ::setgid(AUser) != 0 || ::setuid(AUser) != 0)
                ::_exit(100);
            ::umask(022);
            // Changes only the child's copy of the record; the parent's ROOT stays as SetUp left
            // it.
            SystemDef.ROOT = SystemDef.LOG;
            IBErrorProc(fb::Error(335544336, -913, QStringLiteral("deadlock")), QString::fromLatin1(AContext),
                        QString());
            ShowFbError(fb::Error(335544336, -913, QStringLiteral("deadlock")), QString::fromLatin1(AContext), true);
            ::_exit(0);
        }
        int status = 0;
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        // The exit status is all the parent learns from the child; a crash or the code 100 both
        // fail here.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    };
    const auto report = [](const char *AContext) {
        return crlfLines({kTime1 + kInstallation,
                          QStringLiteral("Error=%1 [335544336] (-913) ").arg(QLatin1String(AContext)) + kDeadlockText
                              + QStringLiteral(",deadlock")});
    };
    const QStringList files = {logFile(), txtFile(), m_logDir + QStringLiteral("/FB_ERROR.TXT"),
                               m_logDir + QStringLiteral("/FB_ERROR.LOG")};
    const auto expectTheGroups = [&] {
        for (const QString &file : files) {
            SCOPED_TRACE(QFileInfo(file).fileName().toStdString());
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
            EXPECT_EQ(st.st_gid, SharedGroup);
            // The mask covers the set-id and sticky bits too, so the mode has to be exactly 0660
            // with nothing added. Under umask 022 a file created in the usual way would lack group
            // write.
            EXPECT_EQ(int(st.st_mode & 07777), 0660) << std::oct << st.st_mode;
        }
    };
    // QTemporaryDir creates a folder that only its owner may enter. The other users need search
    // permission here to reach the log folder inside.
    ASSERT_EQ(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755), 0);
    // With the set-group-id bit new files take the folder's group by themselves. With 0775 they
    // start with the writer's own group, so the handler has to set the group. The older logs add
    // files that already have the wrong mode and group.
    const struct {
        const char *name;
        int folderMode;
        bool olderLogs; // UserA's, 0644, UserA's own group
    } cases[] = {
        {"set-group-id folder", 02775, false},
        {"plain group folder", 0775, false},
        {"an older program's logs", 02775, true},
        {"an older program's logs, plain group folder", 0775, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Files left by the previous case carry its owner, mode and contents, so each case starts
        // without them.
        for (const QString &file : files)
            QFile::remove(file);
        // Root owns the folder, so both users depend on the group's write permission to create and
        // replace files in it.
        ASSERT_EQ(::chown(QFile::encodeName(m_logDir).constData(), 0, SharedGroup), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(m_logDir).constData(), mode_t(c.folderMode)), 0);
        QByteArray expected;
        if (c.olderLogs) {
            expected = "older\r\n";
            for (const QString &file : files) {
                QFile f(file);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(expected);
                // Closed before owner and mode change, so the bytes are on the file by the time
                // another user appends to it.
                f.close();
                ASSERT_EQ(::chown(QFile::encodeName(file).constData(), UserA, UserA), 0);
                ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
            }
        }
        // UserA goes first because the older logs belong to UserA: only a file's owner or root may
        // change its mode and group. UserB then has to manage with what UserA's report left
        // behind.
        reportAs(UserA, "TDM.A");
        expectTheGroups();
        reportAs(UserB, "TDM.B");
        expectTheGroups();
        // The older line, if there was one, stays in front and both reports follow in order. The
        // .txt below holds nothing but UserB's.
        EXPECT_EQ(readAll(logFile()), expected + report("TDM.A") + report("TDM.B"));
        EXPECT_EQ(readAll(txtFile()), report("TDM.B"));
        // No file whose name starts with "~" may remain in the folder after the .txt files have
        // been replaced; hidden files are included in the listing.
        EXPECT_EQ(QDir(m_logDir).entryList({QStringLiteral("~*")}, QDir::Files | QDir::Hidden), QStringList());
    }
}

// Before start-up has set the folders there is nowhere to log: nothing may
// land in the root of the file system (or the working folder) instead.
TEST_F(ErrorHandlerTest, UnsetFoldersWriteNoLogs)
{
    // An empty folder joined with "/ErrFbAccess.log" would name a file in the root, and a bare
    // file name would land in the working folder. Both places are watched.
    const QStringList strayFiles = {QDir::rootPath() + QStringLiteral("ErrFbAccess.log"),
                                    QDir::rootPath() + QStringLiteral("ErrFbAccess.txt"),
                                    QDir::rootPath() + QStringLiteral("FB_ERROR.TXT"),
                                    QDir::current().filePath(QStringLiteral("ErrFbAccess.log")),
                                    QDir::current().filePath(QStringLiteral("FB_ERROR.LOG"))};
    QStringList absent;
    for (const QString &f : strayFiles) {
        // A file that was there before the test says nothing about the handler, so only names
        // absent now are checked at the end.
        if (!QFileInfo::exists(f))
            absent << f;
    }
    SystemDef.LOG.clear();
    SystemDef.ROOT.clear();

    EXPECT_NO_THROW(IBErrorProc(fb::Error(335544336, -913, QStringLiteral("deadlock")), QStringLiteral("TDM.A"),
                                QStringLiteral("更新に失敗しました。")));
    EXPECT_NO_THROW(ShowFbError(fb::Error(335544336, -913, QStringLiteral("deadlock")), QStringLiteral("t"), true));

    // One box from each handler: without any folder the error still reaches the user.
    EXPECT_EQ(m_sink.count(), 2);
    for (const QString &f : absent)
        EXPECT_FALSE(QFileInfo::exists(f)) << f.toStdString();
}

// One fatal error: msg is what the caller passes, shown the exact box text expected in its place.
struct FatalCase {
    const char *name;
    int code;
    TVqAppType appType;
    QString msg;
    QString shown;
};

// For these codes the handler's own text replaces the caller's message, and it appears even where
// the caller passed an empty one. That differs from ordinary errors, for which an empty message
// means log only.
TEST_F(ErrorHandlerTest, FatalErrorsShowTheirTextQuitOnceAndSilenceLaterErrors)
{
    const std::vector<FatalCase> cases = {
        {"network, stand-alone", 335544721, vqatSA, QStringLiteral("接続に失敗しました。"), kNetworkText + kStandAloneNote},
        {"network, client/server", 335544721, vqatCS, QStringLiteral("接続に失敗しました。"), kNetworkText},
        {"consistency, stand-alone, no message", 335544333, vqatSA, QString(), kConsistencyText + kStandAloneNote},
        {"consistency, server-based", 335544333, vqatSBC, QStringLiteral("x"), kConsistencyText},
    };
    for (const FatalCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The case before left the flag raised, and with it raised the handler would ignore this
        // error altogether.
        IBFatalErrorFlg = false;
        AppType = c.appType;
        m_quitCalls = 0;
        m_sink.clear();
        // Removed so that the log read below holds the report of this case and no earlier one.
        QFile::remove(logFile());
        QFile::remove(txtFile());

        IBErrorProc(fb::Error(c.code, -902, QStringLiteral("connection lost")), QStringLiteral("TDM.fnOpen"), c.msg, true);

        EXPECT_TRUE(IBFatalErrorFlg);
        EXPECT_EQ(m_quitCalls, 1);
        ASSERT_EQ(m_sink.count(), 1);
        EXPECT_EQ(m_sink.last().text, c.shown);
        EXPECT_EQ(m_sink.last().type, MsgType::Error);
        EXPECT_EQ(m_sink.last().buttons, MsgButtons::Ok);
        // The fatal error itself is logged.
        const QByteArray logged = readAll(logFile());
        EXPECT_TRUE(logged.contains(cp932::encode(QStringLiteral("Error=TDM.fnOpen [%1] (-902) ").arg(c.code))));

        // Everything after it is ignored: no log, no box, no second quit.
        setTime(kTime2);
        // An ordinary error and then a second fatal one. The latter would ask for another quit if
        // the flag were checked only for ordinary errors.
        IBErrorProc(fb::Error(335544336, -913, QStringLiteral("deadlock")), QStringLiteral("TDM.B"),
                    QStringLiteral("更新に失敗しました。"));
        IBErrorProc(fb::Error(335544721, -902, QStringLiteral("again")), QStringLiteral("TDM.C"), QString());
        EXPECT_EQ(readAll(logFile()), logged);
        EXPECT_EQ(m_sink.count(), 1);
        EXPECT_EQ(m_quitCalls, 1);
        // The clock goes back so that the next case starts from the same time.
        setTime(kTime1);
    }
}

// Without a replacement the fatal error ends the application's event loop.
TEST_F(ErrorHandlerTest, DefaultQuitLeavesTheEventLoop)
{
    QGuiApplication *app = guiTestApp();
    // guiTestApp answers null if a console application already exists in the process, and then
    // there is no event loop of the right kind to test.
    ASSERT_NE(app, nullptr);
    SetFatalErrorQuitProc({});
    bool callerRanOn = false;
    // The zero timer fires only once exec() is running. A quit asked for before that would have no
    // loop to end.
    QTimer::singleShot(0, app, [&] {
        IBErrorProc(fb::Error(335544721, -902, QStringLiteral("lost")), QStringLiteral("TDM.A"), QString());
        // Shows that the handler returns to its caller: quitting ends the event loop later and
        // does not cut the running function short.
        callerRanOn = true;
    });
    QTimer guard;
    guard.setSingleShot(true);
    // If the quit never comes, the loop ends after ten seconds with 99, which fails the comparison
    // with 0 instead of hanging the run.
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(10000);

    EXPECT_EQ(app->exec(), 0);
    EXPECT_TRUE(callerRanOn);
    EXPECT_EQ(m_sink.count(), 1);
}

// Hiding the engine's message removes it from both the box and the files, while the codes and the
// explanation remain. FB_ERROR.TXT holds the latest report, FB_ERROR.LOG all of them.
TEST_F(ErrorHandlerTest, FbErrorShowsAndWritesItsFiles)
{
    struct Case {
        bool hideMessage;
        QString shown;
        // The file splits the shown text at LF, CR and CR LF alike and closes each line with CR
        // LF. The "\r\r\n" after the engine's message is thus two line ends, which gives the empty
        // entry before the explanation.
        QStringList fileHead; // the lines of the shown text
    };
    const fb::Error e(335544336, -913, QStringLiteral("deadlock\nupdate conflicts with concurrent update"));
    const std::vector<Case> cases = {
        {false,
         QStringLiteral("集計に失敗しました。\r\nErrCode<335544336>  SQLCODE<-913>\r\n"
                        "deadlock\nupdate conflicts with concurrent update\r\r\n")
             + kDeadlockText + QStringLiteral("\r\n"),
         {QStringLiteral("集計に失敗しました。"), QStringLiteral("ErrCode<335544336>  SQLCODE<-913>"),
          QStringLiteral("deadlock"), QStringLiteral("update conflicts with concurrent update"), QString(),
          kDeadlockText}},
        {true,
         QStringLiteral("集計に失敗しました。\r\nErrCode<335544336>  SQLCODE<-913>\r\n") + kDeadlockText
             + QStringLiteral("\r\n"),
         {QStringLiteral("集計に失敗しました。"), QStringLiteral("ErrCode<335544336>  SQLCODE<-913>"), kDeadlockText}},
    };
    // Follows the shown lines in the files only: versions, serial, server, database, time, PC name
    // and operator code. The box does not contain these.
    const QStringList tail = {QStringLiteral("PG_VERSION[3.1.0]"),
                              QStringLiteral("DB_VERSION[17.0.0]"),
                              QStringLiteral("Serial[A1234567]"),
                              QStringLiteral("Server[127.0.0.1]"),
                              QStringLiteral("DatabaseName[D:\\TVData\\0001\\tvacc2.fdb]"),
                              kTime1,
                              QStringLiteral("経理PC"),
                              QStringLiteral("12")};
    // Grows over the cases, because the .LOG is appended to and is not removed between them.
    QByteArray expectedLog;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hideMessage ? "hidden" : "with message");
        m_sink.clear();
        ShowFbError(e, QStringLiteral("集計に失敗しました。"), c.hideMessage);

        ASSERT_EQ(m_sink.count(), 1);
        EXPECT_EQ(m_sink.last().text, c.shown);
        EXPECT_EQ(m_sink.last().type, MsgType::Error);
        EXPECT_EQ(m_sink.last().buttons, MsgButtons::Ok);
        const QByteArray report = crlfLines(c.fileHead + tail);
        expectedLog += report;
        EXPECT_EQ(readAll(m_dir.filePath(QStringLiteral("FB_ERROR.TXT"))), report);
        EXPECT_EQ(readAll(m_dir.filePath(QStringLiteral("FB_ERROR.LOG"))), expectedLog);
    }
    // The error-access logs are not involved.
    EXPECT_FALSE(QFileInfo::exists(logFile()));
}

TEST_F(ErrorHandlerTest, FbErrorWithoutItsFolderStillShows)
{
    // The root folder does not exist, so neither file can be written; the box must appear all the
    // same and the folder must not be created.
    SystemDef.ROOT = m_dir.filePath(QStringLiteral("missing"));
    EXPECT_NO_THROW(ShowFbError(fb::Error(335544336, -913, QStringLiteral("deadlock")), QStringLiteral("t"), true));
    EXPECT_EQ(m_sink.count(), 1);
    EXPECT_FALSE(QFileInfo::exists(SystemDef.ROOT));
}

TEST_F(ErrorHandlerTest, ReportErrorHandsDatabaseErrorsToTheHandlerAndShowsOthersWithTheirText)
{
    const QString context = QStringLiteral("TDM.fnPutKamoku");
    const QString msg = QStringLiteral("科目の登録に失敗しました。");

    ReportError(std::runtime_error("disk full"), context, msg);
    ASSERT_EQ(m_sink.count(), 1);
    // An exception from elsewhere has no database code, so its what() text alone follows the
    // detail heading.
    EXPECT_EQ(m_sink.last().text, msg + QStringLiteral("\r\r[詳細情報]\rdisk full"));
    EXPECT_EQ(m_sink.last().type, MsgType::Error);
    EXPECT_FALSE(QFileInfo::exists(logFile())) << "only database errors are logged";

    // A database error, also when caught as a plain exception, is reported
    // exactly as the handler itself reports it.
    const fb::Error dbError(335544665, -803, QStringLiteral("violation of PRIMARY or UNIQUE KEY constraint"));
    // Through this reference the static type is std::exception, so the handler can recognise the
    // database error only by its dynamic type. A catch block for plain exceptions is in the same
    // position.
    const std::exception &caught = dbError;
    m_sink.clear();
    ReportError(caught, context, msg);
    ASSERT_EQ(m_sink.count(), 1);
    const QString reported = m_sink.last().text;
    const QByteArray reportedLog = readAll(logFile());
    // Without this check two logs that were never written would compare as equal below.
    EXPECT_FALSE(reportedLog.isEmpty());

    m_sink.clear();
    // The direct call has to start from an absent file as well, or its report would be appended to
    // the first. The clock does not move in between, so both reports carry the same time.
    QFile::remove(logFile());
    IBErrorProc(dbError, context, msg);
    ASSERT_EQ(m_sink.count(), 1);
    EXPECT_EQ(reported, m_sink.last().text);
    EXPECT_EQ(reportedLog, readAll(logFile()));
}

// These helpers write no logs and read no global record here, so a sink is all they need. As in
// the other fixture, m_sink has to come before the object that takes its address.
class MessageHelpersTest : public ::testing::Test {
protected:
    RecordingMessageSink m_sink;
    ScopedMessageSink m_scopedSink{&m_sink};
};

TEST_F(MessageHelpersTest, DetailMessageTexts)
{
    struct Case {
        QString text;
        QString detail;
        // Optional, so that "no box at all" differs from a box with an empty text.
        std::optional<QString> shown; // nothing shown when empty
    };
    // The heading depends on the detail alone: without a detail it is left out, while an empty
    // text with a detail still starts with the two breaks. Line breaks inside either part are
    // kept. Only when both are empty is nothing shown.
    const std::vector<Case> cases = {
        {QStringLiteral("読込に失敗しました。"), QStringLiteral("file not found"),
         QStringLiteral("読込に失敗しました。\r\r[詳細情報]\rfile not found")},
        {QStringLiteral("読込に失敗しました。"), QString(), QStringLiteral("読込に失敗しました。")},
        {QString(), QStringLiteral("file not found"), QStringLiteral("\r\r[詳細情報]\rfile not found")},
        {QStringLiteral("a\rb"), QStringLiteral("c\rd"), QStringLiteral("a\rb\r\r[詳細情報]\rc\rd")},
        {QString(), QString(), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " | " + c.detail.toStdString());
        m_sink.clear();
        ShowDetailMessage(c.text, c.detail, MsgType::Warning);
        if (!c.shown) {
            EXPECT_EQ(m_sink.count(), 0);
            continue;
        }
        ASSERT_EQ(m_sink.count(), 1);
        EXPECT_EQ(m_sink.last().text, *c.shown);
        EXPECT_EQ(m_sink.last().type, MsgType::Warning);
        EXPECT_EQ(m_sink.last().buttons, MsgButtons::Ok);
    }
}

TEST_F(MessageHelpersTest, CommaMessageTexts)
{
    QStringList sixty;
    QString firstFiftyOne;
    // Sixty parts go in but only p1 to p51 come out, so anything after the fifty-first comma is
    // dropped without notice.
    for (int i = 1; i <= 60; ++i) {
        sixty << QStringLiteral("p%1").arg(i);
        if (i <= 51)
            firstFiftyOne += QStringLiteral("p%1\r").arg(i);
    }
    struct Case {
        QString text;
        QString shown;
    };
    // Each part ends with a CR, the last one too, and blanks are not trimmed. "a,,b," has four
    // parts, "a", "", "b" and "", which gives "a\r\rb\r\r".
    const std::vector<Case> cases = {
        {QStringLiteral("保存しました。,ファイル名:a.xml"), QStringLiteral("保存しました。\rファイル名:a.xml\r")},
        {QStringLiteral("one"), QStringLiteral("one\r")},
        {QStringLiteral("a,,b,"), QStringLiteral("a\r\rb\r\r")},
        {QStringLiteral(" a , b "), QStringLiteral(" a \r b \r")},
        {sixty.join(u','), firstFiftyOne},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.left(40).toStdString());
        m_sink.clear();
        ShowCommaMessage(c.text, MsgType::Information);
        ASSERT_EQ(m_sink.count(), 1);
        EXPECT_EQ(m_sink.last().text, c.shown);
        EXPECT_EQ(m_sink.last().type, MsgType::Information);
        EXPECT_EQ(m_sink.last().buttons, MsgButtons::Ok);
    }
}

} // namespace

namespace {

// A link planted at a log's name is never written through: the file it
// points to keeps its bytes, the link stays a link, and the error is still
// shown. The logs of both reporters are covered.
TEST_F(ErrorHandlerTest, LinksAtTheLogNamesAreNotFollowed)
{
    const QByteArray victimBytes("do not touch\n");
    const QString victim = m_dir.filePath(QStringLiteral("victim.txt"));
    // One case per file name, because appended and replaced files are written in different ways
    // and each has to treat a link properly. The operation log is covered too.
    const struct {
        const char *label;
        QString link; // in the log folder, or the root folder of FB_ERROR
        std::function<void()> report;
    } cases[] = {
        {"ErrFbAccess.log", m_logDir + QStringLiteral("/ErrFbAccess.log"),
         [] { IBErrorProc(fb::Error(335544336, -913, QStringLiteral("deadlock")), QStringLiteral("TDM.A"),
                          QStringLiteral("更新に失敗しました。")); }},
        {"ErrFbAccess.txt", m_logDir + QStringLiteral("/ErrFbAccess.txt"),
         [] { IBErrorProc(fb::Error(335544336, -913, QStringLiteral("deadlock")), QStringLiteral("TDM.A"),
                          QStringLiteral("更新に失敗しました。")); }},
        {"FB_ERROR.LOG", m_dir.filePath(QStringLiteral("FB_ERROR.LOG")),
         [] { ShowFbError(fb::Error(335544336, -913, QStringLiteral("deadlock")), QStringLiteral("集計に失敗しました。"),
                          false); }},
        {"FB_ERROR.TXT", m_dir.filePath(QStringLiteral("FB_ERROR.TXT")),
         [] { ShowFbError(fb::Error(335544336, -913, QStringLiteral("deadlock")), QStringLiteral("集計に失敗しました。"),
                          false); }},
        {"operation log", m_logDir + QStringLiteral("/FileOperation.log"),
         [] { WriteOperationLog(QStringLiteral("FileOperation.log"), {QStringLiteral("line")}); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        {
            // Rewritten for every case, so damage done in one case cannot make the next one fail.
            QFile v(victim);
            ASSERT_TRUE(v.open(QIODevice::WriteOnly | QIODevice::Truncate));
            v.write(victimBytes);
        }
        // Earlier reports create real files here: the first case already writes ErrFbAccess.txt
        // beside the .log. QFile::link fails if the name is taken.
        QFile::remove(c.link);
        ASSERT_TRUE(QFile::link(victim, c.link));
        m_sink.clear();

        EXPECT_NO_THROW(c.report());

        EXPECT_EQ(readAll(victim), victimBytes);
        // Unchanged target bytes are not enough, since a file renamed over the link would also
        // leave them alone. The link itself has to remain.
        EXPECT_TRUE(QFileInfo(c.link).isSymLink());
        QFile::remove(c.link);
    }
    // Without links the same reports are written as before.
    QFile::remove(logFile());
    // With both names free, one report has to create both files anew.
    QFile::remove(txtFile());
    IBErrorProc(fb::Error(335544336, -913, QStringLiteral("deadlock")), QStringLiteral("TDM.A"), QString());
    // Needed before the comparison below, because two missing files would both read as empty and
    // pass as equal.
    EXPECT_FALSE(readAll(logFile()).isEmpty());
    EXPECT_EQ(readAll(logFile()), readAll(txtFile()));
}

} // namespace
