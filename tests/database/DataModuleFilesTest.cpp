/*
 * Exercises the data module's file and folder calls in their server branch and their stand-alone
 * branch. With a server type, the Acc wrappers end in stored procedures of the system database,
 * and the tests compare the results, the procedures' log table and the connection state
 * afterwards. With the stand-alone type, the same wrappers act on real files below the private
 * folder mapped to X:. The path check IsServerDataPath is tested by itself, against roots set in
 * SystemDef. Log and file table are read over a separate connection, so only committed work shows
 * up in them.
 */
#include "DataModuleFixture.h"
#include "support/TestValues.h"

#include <QFile>

#include <functional>

namespace {

const QString DataDir = QStringLiteral("C:\\zovizavidiv2\\data");

using tvtest::writeFile;

} // namespace

// The server branch against the stand-in procedures of the system database,
// which keep a table of server files and log every call.
class DataModuleServerFilesTest : public DataModuleTest {
protected:
    // The base set-up has to run first: it resets the globals, maps X:, creates DM and sets
    // AppType to vqatSA, which is then overridden here. The databases must be copied before the
    // inserts, because exec opens the copied system database.
    void SetUp() override
    {
        DataModuleTest::SetUp();
        copyAll();
        AppType = vqatCS;
        // This computer's own server: the system database opens locally.
        SystemDef.SERVERNAME = QStringLiteral("127.0.0.1");
        exec(defFile(), QStringLiteral("INSERT INTO SERVERFILE (PATH, ISDIR) VALUES ('C:\\zovizavidiv2\\data', 1)"));
        exec(defFile(), QStringLiteral("INSERT INTO SERVERFILE (PATH, ISDIR) VALUES ('C:\\zovizavidiv2\\data\\0001', 1)"));
        exec(defFile(), QStringLiteral(
                            "INSERT INTO SERVERFILE (PATH, ISDIR) VALUES ('C:\\zovizavidiv2\\data\\0001\\tvacc2.fdb', 0)"));
    }

    // The same file DM opens through X:\def, given by its local path because exec and rows connect
    // to it on their own.
    QString defFile() const { return local("def/tvaccdef2.fdb"); }
    // "PROCNAME|MODE|FILEPATH1|FILEPATH2|WBOOL" of every call, oldest first.
    QStringList calls() const
    {
        // Runs on its own connection, so a call logged inside a transaction DM still holds open is
        // not visible yet.
        return rows(defFile(), QStringLiteral("SELECT PROCNAME, MODE, FILEPATH1, FILEPATH2, WBOOL "
                                              "FROM SERVERFILEOP_LOG ORDER BY ID"));
    }
    // Sorted by path, so the comparison with a fixed list does not depend on the order in which
    // rows were stored.
    QStringList serverFiles() const
    {
        return rows(defFile(), QStringLiteral("SELECT PATH, ISDIR FROM SERVERFILE ORDER BY PATH"));
    }
};

// One step of a scripted sequence. expectedCalls holds just the log rows this step adds, which may
// be more than one: a move logs a copy and a delete.
struct WrapperCase {
    const char *name;
    std::function<bool(TDM &)> call;
    bool expected;
    QStringList expectedCalls;
};

TEST_F(DataModuleServerFilesTest, WrappersCallTheServerWithTheirModesAndPaths)
{
    const QString db = DataDir + QStringLiteral("\\0001\\tvacc2.fdb");
    const QString copy = DataDir + QStringLiteral("\\0002\\tvacc2.fdb");
    const QString moved = DataDir + QStringLiteral("\\0003\\tvacc2.fdb");
    const QString folder = DataDir + QStringLiteral("\\0009");
    // The steps build on each other, so their order matters. The copy creates the file in 0002,
    // the move takes it to 0003, and the delete removes it there; folder 0009 is found missing,
    // made, found and removed. Dropping or moving a step changes the results of later ones. vqatCS
    // and vqatSBC are mixed because both must take the server branch.
    const WrapperCase cases[] = {
        {"file exists", [&](TDM &d) { return d.AccFileExists(db, vqatCS); }, true,
         {QStringLiteral("FILEOPERATION|FEXIST|%1||1").arg(db)}},
        {"file missing", [&](TDM &d) { return d.AccFileExists(copy, vqatSBC); }, false,
         {QStringLiteral("FILEOPERATION|FEXIST|%1||0").arg(copy)}},
        {"copy", [&](TDM &d) { return d.AccCopyFile(db, copy, vqatCS); }, true,
         {QStringLiteral("FILEOPERATION|FCOPY|%1|%2|1").arg(db, copy)}},
        {"move", [&](TDM &d) { return d.AccMoveFile(copy, moved, vqatCS); }, true,
         {QStringLiteral("FILEOPERATION|FCOPY|%1|%2|1").arg(copy, moved),
          QStringLiteral("FILEOPERATION|FDEL|%1||1").arg(copy)}},
        {"delete", [&](TDM &d) { return d.AccDeleteFile(moved, vqatCS, true); }, true,
         {QStringLiteral("FILEOPERATION|FDEL|%1||1").arg(moved)}},
        {"folder missing", [&](TDM &d) { return d.AccDirectoryExists(folder, vqatCS); }, false,
         {QStringLiteral("DIRECTORYTEST|DEXIST|%1||0").arg(folder)}},
        {"make folder", [&](TDM &d) { return d.AccMakeDirectory(folder, vqatSBC); }, true,
         {QStringLiteral("DIRECTORYTEST|MKDIR|%1||1").arg(folder)}},
        {"folder exists", [&](TDM &d) { return d.AccDirectoryExists(folder, vqatCS); }, true,
         {QStringLiteral("DIRECTORYTEST|DEXIST|%1||1").arg(folder)}},
        {"remove folder", [&](TDM &d) { return d.AccDeleteDirectory(folder, vqatCS, false); }, true,
         {QStringLiteral("DIRECTORYTEST|RMDIR|%1||1").arg(folder)}},
    };
    // The log table is not emptied between steps, so the expectation grows along with it: 1, 2 and
    // 3 rows after the first three steps, then 5 after the move. Comparing the whole log also
    // catches a call too many.
    QStringList expectedLog;
    for (const WrapperCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(*DM), c.expected);
        expectedLog += c.expectedCalls;
        EXPECT_EQ(calls(), expectedLog);
        // The system database was connected for the call only.
        EXPECT_FALSE(DM->IBDatabaseDEF.isConnected());
    }
    // Later steps undid what earlier ones created, so just the three seeded rows remain.
    EXPECT_EQ(serverFiles(), (QStringList{QStringLiteral("C:\\zovizavidiv2\\data|1"),
                                          QStringLiteral("C:\\zovizavidiv2\\data\\0001|1"),
                                          QStringLiteral("C:\\zovizavidiv2\\data\\0001\\tvacc2.fdb|0")}));
    // "Not found" is an ordinary answer and must not raise a message.
    EXPECT_EQ(m_sink.count(), 0);
}

TEST_F(DataModuleServerFilesTest, MoveKeepsTheSourceWhenTheCopyFails)
{
    const QString missing = DataDir + QStringLiteral("\\0004\\tvacc2.fdb");
    const QString target = DataDir + QStringLiteral("\\0005\\tvacc2.fdb");
    // The source has no row in SERVERFILE, so the server's copy answers 0. The move has to stop
    // there: a delete after a failed copy could destroy the only copy of a file.
    EXPECT_FALSE(DM->AccMoveFile(missing, target, vqatCS));
    EXPECT_EQ(calls(), QStringList{QStringLiteral("FILEOPERATION|FCOPY|%1|%2|0").arg(missing, target)});
}

TEST_F(DataModuleServerFilesTest, RefusedRequestsNeverReachTheServer)
{
    // "fcopy" in lower case is no reason for refusal, since modes are accepted in either case;
    // that request fails for its blank target. A copy is checked on both sides, so one case has
    // its source outside the data folders and another its target. The path with ".." starts with
    // the data folder as text but leads to C:\Windows\win.ini, and "database" merely shares its
    // first letters with "data".
    struct Case {
        const char *mode;
        QString path1, path2;
    } cases[] = {
        {"RENAME", DataDir + QStringLiteral("\\0001\\tvacc2.fdb"), DataDir + QStringLiteral("\\x.fdb")},
        {"fcopy", DataDir + QStringLiteral("\\0001\\tvacc2.fdb"), QStringLiteral("  ")},
        {"FEXIST", QStringLiteral("   "), QString()},
        {"", DataDir, QString()},
        // Outside the server's data folders.
        {"FDEL", QStringLiteral("C:\\Windows\\System32\\config\\SAM"), QString()},
        {"RMDIR", QStringLiteral("C:\\"), QString()},
        {"FCOPY", QStringLiteral("C:\\Windows\\win.ini"), DataDir + QStringLiteral("\\0001\\win.ini")},
        {"FCOPY", DataDir + QStringLiteral("\\0001\\tvacc2.fdb"), QStringLiteral("D:\\public\\tvacc2.fdb")},
        {"FDEL", DataDir + QStringLiteral("\\..\\..\\Windows\\win.ini"), QString()},
        {"FEXIST", QStringLiteral("zovizavidiv2\\data\\0001\\tvacc2.fdb"), QString()},
        {"DEXIST", QStringLiteral("C:\\zovizavidiv2\\database"), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.path1.toStdString());
        // Called directly, as the wrappers supply fixed modes and could not pass an unknown one.
        // The refusal has to come before connecting, hence the check that the database stayed
        // closed.
        EXPECT_FALSE(DM->ServerFileOperation(QString::fromLatin1(c.mode), c.path1, c.path2));
        EXPECT_FALSE(DM->IBDatabaseDEF.isConnected());
    }
    EXPECT_TRUE(calls().isEmpty());
    EXPECT_EQ(m_sink.count(), 0);
}

TEST_F(DataModuleServerFilesTest, DataRootsAreTheServersDataFolders)
{
    // One root is given without a trailing backslash and one with it; both forms must work.
    SystemDef.IBPATHDEF = QStringLiteral("E:\\tvdata");
    SystemDef.SERVER_TEMP = QStringLiteral("F:\\work\\tvtemp\\");
    // Besides the two configured roots, the data and temp folders of \zovizavidiv2 count on a
    // drive no setting names, here D:. Case is ignored and "/" is read as "\". A root must match
    // whole folder names: "E:\tvdata2\x" begins with "E:\tvdata" but is a different folder. Three
    // ".." after zovizavidiv2\data\0003 climb to D:\boot.ini. Paths without a drive, or with a
    // drive but no backslash after it, depend on a current folder and are refused.
    struct Case {
        const char *path;
        bool inside;
    } cases[] = {
        {"E:\\tvdata", true},
        {"e:\\TVDATA\\0001\\tvacc2.fdb", true},
        {"E:\\tvdata2\\x", false},
        {"F:\\work\\tvtemp\\tvacc2.fbk.10012", true},
        {"D:\\zovizavidiv2\\data\\0003", true},
        {"D:\\ZOVIZAVIDIV2\\TEMP\\10012", true},
        {"D:\\zovizavidiv2", false},
        {"D:/zovizavidiv2/data/0003", true},
        {"D:\\zovizavidiv2\\data\\0003\\..\\..\\..\\boot.ini", false},
        {"\\zovizavidiv2\\data\\0003", false},
        {"D:zovizavidiv2\\data", false},
        {"", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(TDM::IsServerDataPath(QString::fromLatin1(c.path)), c.inside);
    }
}

TEST_F(DataModuleServerFilesTest, LinuxServerPathsLieUnderTheirOwnRoots)
{
    SystemDef.IBPATHDEF = QStringLiteral("/srv/tv/data");
    SystemDef.SERVER_TEMP = QStringLiteral("/var/tmp/tv/");
    // Slash paths follow stricter rules than drive paths: case counts and a backslash is not taken
    // as a separator. A "." segment is refused even though /srv/tv/data/./0003 would still point
    // inside the root. A trailing slash on the path or on the root makes no difference.
    struct Case {
        const char *path;
        bool inside;
    } cases[] = {
        {"/srv/tv/data", true},
        {"/srv/tv/data/0003/tvacc2.fdb", true},
        {"/srv/tv/data/0003/", true},
        {"/var/tmp/tv/tvacc2.fbk.10012", true},
        {"/srv/tv/database/x", false},
        {"/srv/tv/DATA/0003", false}, // cases differ on the server
        {"/srv/tv/data/../../../etc/passwd", false},
        {"/srv/tv/data/./0003", false},
        {"/srv/tv/data\\0003", false},
        {"//srv/tv/data/0003", false},
        {"/srv/tv", false},
        {"/", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(TDM::IsServerDataPath(QString::fromLatin1(c.path)), c.inside);
    }
    // A "/" root never admits a Windows path, nor a drive root a "/" path.
    EXPECT_FALSE(TDM::IsServerDataPath(QStringLiteral("C:\\srv\\tv\\data\\0003")));
    // "/tvdata/0003" names the same folder as this root apart from the drive, so a comparison that
    // dropped the drive and unified the slashes would wrongly match.
    SystemDef.IBPATHDEF = QStringLiteral("E:\\tvdata");
    EXPECT_FALSE(TDM::IsServerDataPath(QStringLiteral("/tvdata/0003")));
}

TEST_F(DataModuleServerFilesTest, OpenConnectionAndCallersTransactionAreLeftAsTheyWere)
{
    // Connecting beforehand turns the usual case round: the call finds an open connection and must
    // not close it when done.
    ASSERT_TRUE(DM->fnAccDefConnected());
    DM->IBTransactionDEF.start();
    EXPECT_TRUE(DM->ServerFileOperation(QStringLiteral("fexist"), DataDir + QStringLiteral("\\0001\\tvacc2.fdb"),
                                        QString()));
    EXPECT_TRUE(DM->IBDatabaseDEF.isConnected());
    EXPECT_TRUE(DM->IBTransactionDEF.inTransaction());
    // Not committed here: the caller's transaction holds the logged call.
    EXPECT_TRUE(calls().isEmpty());
    // Committing makes the logged row visible to the separate connection that calls() uses.
    DM->IBTransactionDEF.commit();
    // The mode was passed as "fexist" but is logged as "FEXIST", so it is put into upper case
    // before it reaches the procedure.
    EXPECT_EQ(calls(), QStringList{QStringLiteral("FILEOPERATION|FEXIST|%1\\0001\\tvacc2.fdb||1").arg(DataDir)});

    // Without a caller's transaction the routine commits its own.
    EXPECT_EQ(DM->ServerLongToShortFileName(QStringLiteral("C:\\Program Files\\x.txt")),
              QStringLiteral("C:\\Program Files\\x.txt"));
    EXPECT_FALSE(DM->IBTransactionDEF.inTransaction());
    EXPECT_EQ(calls().size(), 2);
    // The name conversion has no mode, which leaves the second field empty.
    EXPECT_EQ(calls().last(), QStringLiteral("LONGTOSHORTFILENAME||C:\\Program Files\\x.txt||1"));
    // A blank name gives an empty result without asking the server, so the log stays at two rows.
    EXPECT_EQ(DM->ServerLongToShortFileName(QStringLiteral("  ")), QString());
    EXPECT_EQ(calls().size(), 2);
}

TEST_F(DataModuleServerFilesTest, ServerErrorIsReportedAndGivesFalse)
{
    // A system database without the server's procedures.
    QFile::remove(defFile());
    // The file-manager database takes the place of the system database, so connecting works and
    // the procedure call is what fails. QFile::copy does not overwrite, which is why the old file
    // is removed first.
    ASSERT_TRUE(QFile::copy(local("def/tvfileman.fdb"), defFile()));
    EXPECT_FALSE(DM->AccFileExists(DataDir + QStringLiteral("\\0001\\tvacc2.fdb"), vqatCS));
    ASSERT_EQ(m_sink.count(), 1);
    // Just the fixed opening of the message is compared; the text after the two carriage returns
    // is left open.
    EXPECT_TRUE(m_sink.last().text.startsWith(QStringLiteral("サーバーへのファイル操作(FEXIST)に失敗しました。\r\r")));
    // The connection opened for the call is closed on the error path too.
    EXPECT_FALSE(DM->IBDatabaseDEF.isConnected());

    // An empty result also stands for a blank name, so only the message tells a caller that the
    // conversion failed.
    EXPECT_EQ(DM->ServerLongToShortFileName(QStringLiteral("C:\\a\\b")), QString());
    ASSERT_EQ(m_sink.count(), 2);
    EXPECT_TRUE(m_sink.last().text.startsWith(
        QStringLiteral("サーバーからのファイル名の変換(LongToShort)に失敗しました。\r\r")));
    EXPECT_FALSE(DM->IBTransactionDEF.inTransaction());
}

TEST_F(DataModuleServerFilesTest, UnreachableSystemDatabaseGivesFalse)
{
    QFile::remove(defFile());
    // One message in total is expected: the folder check must not add its own to the one about the
    // connection.
    EXPECT_FALSE(DM->AccDirectoryExists(DataDir, vqatCS));
    // The failed connection was reported by the connection routine.
    ASSERT_EQ(m_sink.count(), 1);
    EXPECT_TRUE(m_sink.last().text.startsWith(QStringLiteral("システムデータベースの接続処理に失敗しました。")));
}

TEST_F(DataModuleTest, UnknownApplicationTypeAndShortNames)
{
    // The type is handed to each wrapper as an argument, so AppType needs no change for this test.
    const auto unknown = TVqAppType(3);
    EXPECT_FALSE(DM->AccFileExists(QStringLiteral("X:\\def"), unknown));
    // X:\def does exist on disk, so the false answer comes from the unknown type alone.
    EXPECT_FALSE(DM->AccDirectoryExists(QStringLiteral("X:\\def"), unknown));
    EXPECT_FALSE(DM->AccMakeDirectory(QStringLiteral("X:\\new"), unknown));
    EXPECT_FALSE(QFileInfo::exists(local("new")));
    // The name comes back unchanged for each type, the unknown one included. This fixture copies
    // no system database, so an attempt to ask the server would have left a message in the sink.
    for (int t = 0; t <= 3; ++t) {
        EXPECT_EQ(DM->AccLongToShortFileName(QStringLiteral("C:\\Program Files\\Long Name.fdb"), TVqAppType(t)),
                  QStringLiteral("C:\\Program Files\\Long Name.fdb"));
    }
    EXPECT_EQ(m_sink.count(), 0);
}

TEST_F(DataModuleTest, StandAloneWrappersWorkOnLocalFolders)
{
    const TVqAppType sa = vqatSA;
    // Folders.
    EXPECT_FALSE(DM->AccDirectoryExists(QStringLiteral("X:\\a\\b\\c"), sa));
    // Creates the missing parents a and a\b in the same call.
    EXPECT_TRUE(DM->AccMakeDirectory(QStringLiteral("X:\\a\\b\\c"), sa));
    EXPECT_TRUE(QFileInfo(local("a/b/c")).isDir());
    EXPECT_TRUE(DM->AccDirectoryExists(QStringLiteral("X:\\a\\b\\c"), sa));
    EXPECT_TRUE(DM->AccMakeDirectory(QStringLiteral("X:\\a\\b\\c"), sa)); // exists already
    EXPECT_FALSE(DM->AccMakeDirectory(QStringLiteral("Q:\\"), sa));       // a bare drive is never made

    // Files.
    writeFile(local("a/one.txt"), "first");
    EXPECT_TRUE(DM->AccFileExists(QStringLiteral("X:\\a\\one.txt"), sa));
    EXPECT_FALSE(DM->AccFileExists(QStringLiteral("X:\\a\\b"), sa)); // a folder is no file
    EXPECT_TRUE(DM->AccCopyFile(QStringLiteral("X:\\a\\one.txt"), QStringLiteral("X:\\a\\b\\two.txt"), sa));
    QFile two(local("a/b/two.txt"));
    ASSERT_TRUE(two.open(QIODevice::ReadOnly));
    EXPECT_EQ(two.readAll(), QByteArray("first"));
    // Closed before the file is deleted further down, since Windows would refuse to delete it
    // while this handle is open.
    two.close();

    // A move refuses an existing target and leaves both files alone.
    EXPECT_FALSE(DM->AccMoveFile(QStringLiteral("X:\\a\\one.txt"), QStringLiteral("X:\\a\\b\\two.txt"), sa));
    EXPECT_TRUE(QFileInfo::exists(local("a/one.txt")));
    // The target name is new this time, so the move goes through and the source disappears.
    EXPECT_TRUE(DM->AccMoveFile(QStringLiteral("X:\\a\\one.txt"), QStringLiteral("X:\\a\\b\\c\\three.txt"), sa));
    EXPECT_FALSE(QFileInfo::exists(local("a/one.txt")));
    EXPECT_TRUE(QFileInfo::exists(local("a/b/c/three.txt")));

    EXPECT_TRUE(DM->AccDeleteFile(QStringLiteral("X:\\a\\b\\two.txt"), sa, false));
    EXPECT_FALSE(QFileInfo::exists(local("a/b/two.txt")));
    EXPECT_TRUE(DM->AccDeleteDirectory(QStringLiteral("X:\\a"), sa, false));
    EXPECT_FALSE(QFileInfo::exists(local("a")));
    // The refused folder and the refused move were answered with false alone, without a message.
    EXPECT_EQ(m_sink.count(), 0);
}
