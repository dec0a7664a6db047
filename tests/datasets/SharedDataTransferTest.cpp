/*
 * Exercises taking a shared data set from the server into a local working copy and putting it
 * back, with and without branches. The helpers create databases and information files on both
 * sides; a download or upload then runs, and the tests compare the marked texts, the SHARE_STATUS
 * in both information files and the KYOYULOCK of the list rows. In the ordinary round trip status
 * 1 and lock 0 mean free, status 2 and lock 1 mean taken. The copy step is a replaceable
 * process-wide hook, which is how failures are produced.
 */
#include "DataListFixture.h"
#include "FbRows.h"
#include "TestDatabases.h"

#include "database/DataInfomation.h"
#include "database/DataIniFile.h"
#include "foundation/FileReplace.h"
#include "foundation/ShellHooks.h"

#include <QFile>

// Shared data sets and their local working copies. The information files are
// plain files here and the databases hold one marked text: their content
// shows what was copied where (a database is copied by the engine, which
// refuses a file that holds none).
//
//   S:\zovizavidiv2\sv0001   the shared data set, listed as row 12 of the own group
//   X:\DATA\0012             its local working copy
class SharedDataTest : public DataListTest {
protected:
    void SetUp() override
    {
        DataListTest::SetUp();
        // SHARE_STATUS=1 in the information file below makes the set free to take. Its names
        // differ from the old name in the list row, so a refresh from the server becomes visible.
        putFile("server/zovizavidiv2/sv0001/tvacc2.fdb", "server data");
        putIni("server/zovizavidiv2/sv0001", QStringLiteral("[DATASTS]\nSTATUS=1\nSHARE_STATUS=1\n[DATAINFO]\n"
                                                            "DATALISTNAME=共有リスト\nSHOUGOU=共有商事\nNENDO=6\n"
                                                            "KISHU=2024/04/01\nKIMATU=2025/03/31\n"));
        // The working folder exists but is empty, so a database or information file found there
        // later came from a download or from the test itself.
        ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("DATA/0012")));
        // Number 12 is deliberately unlike the folder sv0001: the working copy X:\DATA\0012
        // follows the row number, not the name on the server.
        listRow(1, 12, m_shared, QStringLiteral("古い名前"), {{"NETDRIVE", 1}});
        // Another group's row 12 names another data set.
        listRow(2, 12, QStringLiteral("S:\\zovizavidiv2\\elsewhere"), QStringLiteral("他"), {{"NETDRIVE", 1}});
    }
    void TearDown() override
    {
        // An empty hook brings back the standard copy. Without this reset, a test that installs a
        // failing copy would pass it on to the tests after it.
        SetDataSetFilesCopyProc({});
        DataListTest::TearDown();
    }

    // Creates the missing parent folders and then writes the file. A path ending in /tvacc2.fdb
    // gets a real database copied from the template with the content stored as one ACCREG row; any
    // other path gets the bytes as they are. The template must hold no 'test'/'data' row of its
    // own, because content() reads the first match.
    void putFile(const QString &rel, const QByteArray &content)
    {
        QDir().mkpath(QFileInfo(local(rel)).absolutePath());
        if (rel.endsWith(QLatin1String("/tvacc2.fdb"))) {
            const QString db = tvtest::TestDatabases::copyTo(QStringLiteral("tvacc2"), QFileInfo(local(rel)).dir());
            fb::Database con;
            con.connect({db, QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
            // The text is bound as a parameter, so quotes in the content cannot break the
            // statement.
            tvtest::execSql(
                con,
                QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('test', 'data', '文字', :T)"),
                [&](fb::Query &q) { q.paramByName(QStringLiteral("T")).setString(QString::fromUtf8(content)); });
            // Disconnects before returning, so this connection no longer holds the file when a
            // test copies it.
            con.disconnect();
            return;
        }
        QFile f(local(rel));
        // A failing ASSERT returns from this helper but not from the calling test. It also needs a
        // void function, which is why no result is returned.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }
    // Writes the text as UTF-16 with a byte order mark and CRLF line ends, replacing the whole
    // file. Keys left out of the text are therefore gone afterwards, including an earlier
    // SHARE_STATUS.
    void putIni(const QString &relFolder, const QString &text)
    {
        QByteArray bytes("\xFF\xFE", 2);
        const QString crlf = QString(text).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        // The size counts 16-bit units, hence the factor 2: "ab" and a line feed become four
        // units, eight bytes after the mark.
        bytes.append(reinterpret_cast<const char *>(crlf.utf16()), crlf.size() * 2);
        putFile(relFolder + QStringLiteral("/tvacc2.ini"), bytes);
    }
    QByteArray content(const QString &rel) const
    {
        // The file test comes before the connection, so a missing database ends up in the plain
        // branch and yields "<missing>" instead of a connection error.
        if (rel.endsWith(QLatin1String("/tvacc2.fdb")) && QFileInfo(local(rel)).isFile()) {
            fb::Database con;
            con.connect({local(rel), QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
            const QStringList rows = tvtest::selectRows(
                con, QStringLiteral("SELECT ATEXT FROM ACCREG WHERE AGROUP='test' AND ACODE='data'"));
            con.disconnect();
            return rows.value(0, QStringLiteral("<none>")).toUtf8();
        }
        QFile f(local(rel));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QString shareStatus(const QString &winFolder) const
    {
        return TDataIniFile(winFolder).read().value(QStringLiteral("DATASTS"), QStringLiteral("SHARE_STATUS"),
                                                    QStringLiteral("<none>"));
    }
    // Reads the entry from the list as it stands now. Later changes to the tables do not reach the
    // returned record, so tests call this again when they need the new state.
    TDataSentakuRec entry(TDataSentakuListCtl &ctl, const QString &localPath = QStringLiteral("X:\\DATA\\0012"))
    {
        TDataSentakuRec e;
        // EXPECT is used because ASSERT cannot stand in a function that returns a value.
        EXPECT_TRUE(ctl.GetLocalPathToDataListRec(localPath, e));
        return e;
    }
    // A merged shared data set: branches "001" and "002" with data and "000" without.
    void makeMerged()
    {
        exec(m_def, QStringLiteral("UPDATE DATALIST SET GASSAN=2 WHERE GROUPID=1 AND REC=12"));
        putIni("server/zovizavidiv2/sv0001", QStringLiteral("[DATASTS]\nSTATUS=1\n[DATAINFO]\nSHOUGOU=合算商事\nGASSANKBN=2\n"));
        // A folder that looks like a branch but has no database, to show that the name alone does
        // not make it one.
        ASSERT_TRUE(QDir(local("server/zovizavidiv2/sv0001")).mkpath(QStringLiteral("000")));
        for (const char *b : {"001", "002"}) {
            const QString rel = QStringLiteral("server/zovizavidiv2/sv0001/") + QString::fromLatin1(b);
            putFile(rel + QStringLiteral("/tvacc2.fdb"), QByteArray("server branch ") + b);
            putIni(rel, QStringLiteral("[DATAINFO]\nSHOUGOU=支店%1\n").arg(QString::fromLatin1(b)));
        }
    }

    const QString m_shared = QStringLiteral("S:\\zovizavidiv2\\sv0001");
    const QString m_work = QStringLiteral("X:\\DATA\\0012");
};

TEST_F(SharedDataTest, SharedPathOfALocalFolder)
{
    // The lock is set on row 12 only, so the lock values in the table show which row a path was
    // resolved through.
    exec(m_def, QStringLiteral("UPDATE DATALIST SET KYOYULOCK=1 WHERE GROUPID=1 AND REC=12"));
    listRow(1, 3, QStringLiteral("X:\\DATA\\0003"), QStringLiteral("local"));
    struct Case {
        const char *what;
        QString local;
        QString shared;
        int netDrive;
        // The second case has no branch row in the tables: X:\DATA\0012\003 is resolved through
        // row 12, its last part is appended to the shared path, and the lock of the parent row
        // applies.
        int kyoyuLock;
    } cases[] = {
        {"working copy", QStringLiteral("X:\\DATA\\0012"), m_shared, 1, 1},
        {"working copy of a branch", QStringLiteral("X:\\DATA\\0012\\003"), m_shared + QStringLiteral("\\003"), 1, 1},
        {"a folder that is its own row's path", QStringLiteral("X:\\DATA\\0003"), QStringLiteral("X:\\DATA\\0003"), 0, 0},
        {"a folder of no row", QStringLiteral("X:\\DATA\\0044"), QStringLiteral("X:\\DATA\\0044"), 0, 0},
    };
    auto ctl = control();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QString shared;
        // Starts at -1, which no case expects, so a value the call fails to set is noticed.
        int netDrive = -1;
        int kyoyuLock = -1;
        EXPECT_TRUE(ctl->ConvLocalPathToSharePath(c.local, shared, netDrive, kyoyuLock));
        EXPECT_EQ(shared, c.shared);
        EXPECT_EQ(netDrive, c.netDrive);
        EXPECT_EQ(kyoyuLock, c.kyoyuLock);
    }
    QString shared;
    int netDrive = 0;
    int kyoyuLock = 0;
    // A blank path is the one input here that is refused; a folder without a row is a success that
    // returns the path unchanged.
    EXPECT_FALSE(ctl->ConvLocalPathToSharePath(QStringLiteral(" "), shared, netDrive, kyoyuLock));
    // A folder on a mapped network drive is never a working copy.
    PathMap::setMapping(QStringLiteral("\\\\nas\\data"), local("DATA"));
    EXPECT_TRUE(ctl->ConvLocalPathToSharePath(m_work, shared, netDrive, kyoyuLock));
    EXPECT_EQ(shared, m_work);
    EXPECT_EQ(netDrive, 0);
}

TEST_F(SharedDataTest, LocalFolderOfASharedPath)
{
    listRow(1, 5, QStringLiteral("S:\\zovizavidiv2\\sv0005"), QStringLiteral("area"), {{"NETDRIVE", 1}});
    auto ctl = control();
    // A starting value that must be overwritten. Later calls reuse the variable, so the empty
    // results show that a failed lookup clears it.
    QString localPath = QStringLiteral("before");
    // The 10 says that the path is a branch: its last part is cut off to find row 5 and then added
    // to X:\DATA\0005. An area itself is looked up with 0.
    ctl->GetSharePathToLocalPath(QStringLiteral("S:\\zovizavidiv2\\sv0005\\007"), 10, localPath);
    EXPECT_EQ(localPath, QStringLiteral("X:\\DATA\\0005\\007"));
    ctl->GetSharePathToLocalPath(QStringLiteral("S:\\zovizavidiv2\\sv0005"), 0, localPath);
    EXPECT_EQ(localPath, QStringLiteral("X:\\DATA\\0005"));
    ctl->GetSharePathToLocalPath(QStringLiteral("S:\\zovizavidiv2\\elsewhere"), 0, localPath); // group 2's
    EXPECT_EQ(localPath, QString());
    ctl->GetSharePathToLocalPath(QString(), 0, localPath);
    EXPECT_EQ(localPath, QString());
}

TEST_F(SharedDataTest, EntryOfALocalFolder)
{
    exec(m_def, QStringLiteral("UPDATE DATALIST SET GASSAN=2 WHERE GROUPID=1 AND REC=12"));
    // The branch row points at the server folder; its local folder is not stored and has to be
    // derived from the parent's.
    insert("CHILD_DATALIST", {{"GROUPID", 1}, {"REC", 12}, {"ROWNO", 1}, {"NETDRIVE", 1}, {"GASSAN", 10},
                              {"PASNAME", m_shared + QStringLiteral("\\003")}});
    auto ctl = control();
    TDataSentakuRec e;
    // A branch folder resolves to its parent's entry.
    ASSERT_TRUE(ctl->GetLocalPathToDataListRec(QStringLiteral("X:\\DATA\\0012\\003"), e));
    EXPECT_EQ(e.Data.Rec, 12);
    EXPECT_EQ(e.Data.DataPath, m_shared);
    EXPECT_EQ(e.Data.LocalPath, m_work);
    ASSERT_EQ(e.ChildDataCnt, 1);
    EXPECT_EQ(e.ChildData[0].LocalPath, QStringLiteral("X:\\DATA\\0012\\003"));
    // The record still holds row 12 from the call above, and a failed lookup has to empty it.
    EXPECT_FALSE(ctl->GetLocalPathToDataListRec(QStringLiteral("C:\\elsewhere"), e));
    EXPECT_EQ(e.Data.Rec, 0);
}

TEST_F(SharedDataTest, DownloadTakesTheCopyAndUploadPutsItBack)
{
    auto ctl = control();
    TDataSentakuRec e = entry(*ctl);
    // A result of 1 means the copy was taken. The database is copied, the list row is refreshed
    // from the server's information file, and the mark is set on both sides.
    ASSERT_EQ(ctl->DataDownLoad(e, 1), 1);
    EXPECT_EQ(content("DATA/0012/tvacc2.fdb"), QByteArray("server data"));
    EXPECT_EQ(e.Data.KyoyuLock, 1);
    EXPECT_EQ(def(QStringLiteral("SELECT ENTTEXT, SHOUGOU, NENDO, KYOYULOCK FROM DATALIST WHERE GROUPID=1 AND REC=12")),
              QStringList{QStringLiteral("共有リスト|共有商事|6|1")});
    // Row 12 of group 2 has the same number and must keep its name.
    EXPECT_EQ(def(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE GROUPID=2 AND REC=12")), QStringList{QStringLiteral("他")});
    EXPECT_EQ(shareStatus(m_shared), QStringLiteral("2"));
    EXPECT_EQ(shareStatus(m_work), QStringLiteral("2"));
    // The working copy now resolves as taken.
    QString shared;
    int netDrive = 0;
    int kyoyuLock = 0;
    ASSERT_TRUE(ctl->ConvLocalPathToSharePath(m_work, shared, netDrive, kyoyuLock));
    EXPECT_EQ(kyoyuLock, 1);

    // Makes the two sides differ, so the check after the upload can tell which way the data went.
    putFile("DATA/0012/tvacc2.fdb", "edited locally");
    // The upload reverses the download: the data goes back to the server and the lock and both
    // marks return to free. The local copy is not checked for removal, as the set keeps its
    // information file there.
    ASSERT_EQ(ctl->DataUpLoad(e, 1), 1);
    EXPECT_EQ(content("server/zovizavidiv2/sv0001/tvacc2.fdb"), QByteArray("edited locally"));
    EXPECT_EQ(def(QStringLiteral("SELECT KYOYULOCK FROM DATALIST WHERE GROUPID=1 AND REC=12")), QStringList{QStringLiteral("0")});
    EXPECT_EQ(shareStatus(m_shared), QStringLiteral("1"));
    EXPECT_EQ(shareStatus(m_work), QStringLiteral("1"));
    EXPECT_EQ(m_sink.count(), 0);
}

TEST_F(SharedDataTest, AFailedCopyLeavesMarksAndServerDataUnchanged)
{
    auto ctl = control();
    TDataSentakuRec e = entry(*ctl);
    // Lets the copy step fail while everything around it runs as usual.
    SetDataSetFilesCopyProc([](const QString &, const QString &) { return false; });
    EXPECT_EQ(ctl->DataDownLoad(e, 1), 0);
    EXPECT_EQ(e.Data.KyoyuLock, 0);
    EXPECT_EQ(def(QStringLiteral("SELECT KYOYULOCK FROM DATALIST WHERE GROUPID=1 AND REC=12")), QStringList{QStringLiteral("0")});
    EXPECT_EQ(shareStatus(m_shared), QStringLiteral("1"));
    // Nothing reached the working folder, not even an information file, so there is no mark to
    // read.
    EXPECT_EQ(shareStatus(m_work), QStringLiteral("<none>"));
    EXPECT_EQ(content("server/zovizavidiv2/sv0001/tvacc2.fdb"), QByteArray("server data"));

    // Taken properly, then the upload's copy fails: the server keeps its data
    // and the copy stays taken.
    SetDataSetFilesCopyProc({});
    // The same entry is used again, which works because the failed attempt left it unlocked.
    ASSERT_EQ(ctl->DataDownLoad(e, 1), 1);
    putFile("DATA/0012/tvacc2.fdb", "edited locally");
    SetDataSetFilesCopyProc([](const QString &, const QString &) { return false; });
    EXPECT_EQ(ctl->DataUpLoad(e, 1), 0);
    EXPECT_EQ(content("server/zovizavidiv2/sv0001/tvacc2.fdb"), QByteArray("server data"));
    // The marks must stay at 2: the working copy holds the only edited data, and freeing the set
    // would let another operator take the old state.
    EXPECT_EQ(shareStatus(m_shared), QStringLiteral("2"));
    EXPECT_EQ(shareStatus(m_work), QStringLiteral("2"));
    EXPECT_EQ(def(QStringLiteral("SELECT KYOYULOCK FROM DATALIST WHERE GROUPID=1 AND REC=12")), QStringList{QStringLiteral("1")});
}

TEST_F(SharedDataTest, RefusedDownloads)
{
    // The expected operator lines are empty for the damaged set. For the taken one the code 10013
    // in the information file is shown as 13, after a full-width blank.
    struct Case {
        const char *what;
        QString serverStatus;
        const char *caption;
        QString operatorLine;
        QString operatorName;
    } cases[] = {
        {"damaged", QStringLiteral("STATUS=10"), "共有サーバー上のデータが破損しているため", QString(), QString()},
        {"taken by another operator", QStringLiteral("STATUS=1\nSHARE_STATUS=2\nSHARE_OPCODE=10013\nSHARE_OPERATOR=別の人"),
         "共有データは現在使用されています。", QStringLiteral("　13"), QStringLiteral("　別の人")},
    };
    // The shell's progress dialog is hidden before each refusal is shown.
    QList<int> hiddenAt; // messages shown when the dialog was hidden
    // Records how many messages had been shown whenever the dialog was hidden. The list {0}
    // therefore means hidden once, before the message. The hook refers to a local variable and is
    // reset at the end of the test.
    HideAnimeDialogProc = [&] { hiddenAt.append(m_sink.count()); };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        m_sink.clear();
        hiddenAt.clear();
        // Replaces the information file completely, so no status of the previous case remains.
        putIni("server/zovizavidiv2/sv0001",
               QStringLiteral("[DATASTS]\n") + c.serverStatus + QStringLiteral("\n[DATAINFO]\nSHOUGOU=更新商事\n"));
        auto ctl = control();
        TDataSentakuRec e = entry(*ctl);
        // A refusal is -1, distinct from the 0 of a failed copy or an unreachable server.
        EXPECT_EQ(ctl->DataDownLoad(e, 1), -1);
        EXPECT_EQ(content("DATA/0012/tvacc2.fdb"), QByteArray("<missing>"));
        ASSERT_EQ(m_sink.count(), 1);
        EXPECT_EQ(hiddenAt, QList<int>{0});
        EXPECT_TRUE(m_sink.last().text.startsWith(QString::fromUtf8(c.caption)));
        EXPECT_EQ(m_sink.last().caption, QStringLiteral("選択データの状態"));
        const QStringList lines = ctl->MessageList();
        EXPECT_EQ(lines.value(0), QStringLiteral("【データフォルダ】"));
        EXPECT_EQ(lines.value(1), QStringLiteral("　") + m_shared);
        if (!c.operatorLine.isEmpty()) {
            EXPECT_EQ(lines.value(4), c.operatorLine);
            EXPECT_EQ(lines.last(), c.operatorName);
        }
        // The list row was refreshed from the server before the refusal.
        EXPECT_EQ(def(QStringLiteral("SELECT SHOUGOU, KYOYULOCK FROM DATALIST WHERE GROUPID=1 AND REC=12")),
                  QStringList{QStringLiteral("更新商事|0")});
    }
    // An unreachable server: nothing to read.
    auto ctl = control();
    TDataSentakuRec e = entry(*ctl);
    // Changes the path in the entry alone; the folder does not exist on the mapped drive.
    e.Data.DataPath = QStringLiteral("S:\\zovizavidiv2\\gone");
    m_sink.clear();
    // With 0 as the second argument the unreachable server is reported to the user. The call with
    // 1 further down returns the same 0 but adds no message.
    EXPECT_EQ(ctl->DataDownLoad(e, 0), 0);
    ASSERT_EQ(m_sink.count(), 1);
    EXPECT_TRUE(m_sink.last().text.startsWith(QStringLiteral("共有サーバーが起動していない")));
    EXPECT_EQ(ctl->DataDownLoad(e, 1), 0);
    EXPECT_EQ(m_sink.count(), 1);
    // Clears the process-wide hook before the list it writes to goes out of scope.
    HideAnimeDialogProc = nullptr;
}

TEST_F(SharedDataTest, MergedDataSetTravelsWithItsBranches)
{
    makeMerged();
    // The download makes the local branches match the server's, so this folder has to disappear.
    putFile("DATA/0012/009/tvacc2.fdb", "a local branch the server no longer has");
    auto ctl = control();
    TDataSentakuRec e = entry(*ctl);
    ASSERT_EQ(ctl->DataDownLoad(e, 1), 1);
    // Two entries for three subfolders: "000" holds no database and gets neither an entry nor a
    // row.
    ASSERT_EQ(e.ChildDataCnt, 2);
    EXPECT_EQ(e.ChildData[0].RowNo, 1);
    EXPECT_EQ(e.ChildData[1].RowNo, 2);
    EXPECT_EQ(e.ChildData[1].DataPath, m_shared + QStringLiteral("\\002"));
    EXPECT_EQ(def(QStringLiteral("SELECT ROWNO, PASNAME, SHOUGOU, KYOYULOCK FROM CHILD_DATALIST WHERE GROUPID=1 ORDER BY ROWNO")),
              (QStringList{QStringLiteral("1|S:\\zovizavidiv2\\sv0001\\001|支店001|1"),
                           QStringLiteral("2|S:\\zovizavidiv2\\sv0001\\002|支店002|1")}));
    EXPECT_EQ(content("DATA/0012/001/tvacc2.fdb"), QByteArray("server branch 001"));
    EXPECT_EQ(content("DATA/0012/002/tvacc2.fdb"), QByteArray("server branch 002"));
    EXPECT_FALSE(QFileInfo::exists(local("DATA/0012/009")));

    // Upload: the branches go back, a branch the copy no longer has leaves
    // the server only after all the others arrived.
    putFile("server/zovizavidiv2/sv0001/003/tvacc2.fdb", "server-only branch");
    putFile("DATA/0012/001/tvacc2.fdb", "edited 001");
    putFile("DATA/0012/002/tvacc2.fdb", "edited 002");
    ASSERT_EQ(ctl->DataUpLoad(e, 1), 1);
    EXPECT_EQ(content("server/zovizavidiv2/sv0001/001/tvacc2.fdb"), QByteArray("edited 001"));
    EXPECT_EQ(content("server/zovizavidiv2/sv0001/002/tvacc2.fdb"), QByteArray("edited 002"));
    // Branch 003 is removed because the uploaded copy does not contain it, while "000" below stays
    // since it was never a branch.
    EXPECT_FALSE(QFileInfo::exists(local("server/zovizavidiv2/sv0001/003")));
    EXPECT_TRUE(QFileInfo::exists(local("server/zovizavidiv2/sv0001/000"))); // no data set, not touched
    EXPECT_EQ(def(QStringLiteral("SELECT KYOYULOCK FROM CHILD_DATALIST WHERE GROUPID=1")),
              (QStringList{QStringLiteral("0"), QStringLiteral("0")}));
}

// A running job's stage beside a merged data set's database (a receive's or a
// copy's, holding a whole database while it runs) is no branch: the download
// neither takes the server's for a branch nor removes the local one, the
// upload leaves the server's.
TEST_F(SharedDataTest, AJobsStageBesideAMergedDataSetIsNoBranch)
{
    makeMerged();
    // Creates a stage beside the given folder's database and fills it with plain text under the
    // database's name. The stage object is returned to the caller, who has to keep it alive for as
    // long as the job is meant to be running.
    const auto running = [this](const QString &AFolder, const QByteArray &AContent) {
        auto stage = std::make_unique<TReplaceStage>(AFolder, QStringList{QStringLiteral("tvacc2.fdb")});
        EXPECT_EQ(stage->Make(), 0);
        QFile f(PathMap::toLocal(stage->Item(QStringLiteral("tvacc2.fdb"))));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(AContent);
        return stage;
    };
    // Both stages exist before the entry is read and live until the test ends, so the download and
    // the upload each meet them.
    const auto onServer = running(m_shared, "a running job's database on the server");
    const auto here = running(QStringLiteral("X:\\DATA\\0012"), "a running job's database here");
    // Reads the staged file back. An empty result means the stage was removed or can no longer be
    // opened.
    const auto held = [](const std::unique_ptr<TReplaceStage> &AStage) {
        QFile f(PathMap::toLocal(AStage->Item(QStringLiteral("tvacc2.fdb"))));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    auto ctl = control();
    TDataSentakuRec e = entry(*ctl);
    ASSERT_EQ(ctl->DataDownLoad(e, 1), 1);
    EXPECT_EQ(e.ChildDataCnt, 2);
    EXPECT_EQ(def(QStringLiteral("SELECT PASNAME FROM CHILD_DATALIST WHERE GROUPID=1 ORDER BY ROWNO")),
              (QStringList{QStringLiteral("S:\\zovizavidiv2\\sv0001\\001"),
                           QStringLiteral("S:\\zovizavidiv2\\sv0001\\002")}));
    // The local stage has to survive the step that clears out local folders the server does not
    // have.
    EXPECT_EQ(held(here), QByteArray("a running job's database here"));
    ASSERT_EQ(ctl->DataUpLoad(e, 1), 1);
    // Likewise on the server, where the upload removes branches missing from the working copy.
    EXPECT_EQ(held(onServer), QByteArray("a running job's database on the server"));
}

// A branch that cannot be put back keeps every branch on the server.
TEST_F(SharedDataTest, AFailedBranchUploadKeepsTheServerBranches)
{
    makeMerged();
    auto ctl = control();
    TDataSentakuRec e = entry(*ctl);
    ASSERT_EQ(ctl->DataDownLoad(e, 1), 1);
    // Would be removed by a successful upload, as in MergedDataSetTravelsWithItsBranches; here it
    // shows that the clean-up is left out.
    putFile("server/zovizavidiv2/sv0001/003/tvacc2.fdb", "server-only branch");
    putFile("DATA/0012/001/tvacc2.fdb", "edited 001");
    putFile("DATA/0012/002/tvacc2.fdb", "edited 002");
    // Fails for the target folder of branch 002 alone and hands the other copies to the standard
    // routine, so the main data and branch 001 still arrive.
    SetDataSetFilesCopyProc([](const QString &from, const QString &to) {
        return to.endsWith(QLatin1String("\\002")) ? false : StandardCopyDataSetFiles(from, to);
    });
    // The result is still 1, because the main data set was put back. The failed branch shows only
    // in its own data and its mark.
    EXPECT_EQ(ctl->DataUpLoad(e, 1), 1);
    EXPECT_EQ(content("server/zovizavidiv2/sv0001/001/tvacc2.fdb"), QByteArray("edited 001"));
    EXPECT_EQ(content("server/zovizavidiv2/sv0001/002/tvacc2.fdb"), QByteArray("server branch 002"));
    EXPECT_EQ(content("server/zovizavidiv2/sv0001/003/tvacc2.fdb"), QByteArray("server-only branch"));
    EXPECT_EQ(shareStatus(m_shared + QStringLiteral("\\002")), QStringLiteral("2")); // still taken
}

TEST_F(SharedDataTest, UploadSkipsABranchWithoutItsDataFile)
{
    makeMerged();
    auto ctl = control();
    TDataSentakuRec e = entry(*ctl);
    ASSERT_EQ(ctl->DataDownLoad(e, 1), 1);
    // Removes the database but leaves the branch folder and its information file, so the folder
    // alone must not count as a branch.
    QFile::remove(local("DATA/0012/001/tvacc2.fdb"));
    putFile("DATA/0012/002/tvacc2.fdb", "edited 002");
    // The branch without a database does not count as a failed copy, so the clean-up on the server
    // still runs and removes its folder there.
    ASSERT_EQ(ctl->DataUpLoad(e, 1), 1);
    EXPECT_EQ(content("server/zovizavidiv2/sv0001/002/tvacc2.fdb"), QByteArray("edited 002"));
    // The skipped branch is no longer part of the data set.
    EXPECT_FALSE(QFileInfo::exists(local("server/zovizavidiv2/sv0001/001")));
}

// Downloading again over this operator's own working copy keeps the newer
// local data and its branches.
TEST_F(SharedDataTest, DownloadingOverTheOwnWorkingCopyKeepsItsData)
{
    makeMerged();
    auto ctl = control();
    TDataSentakuRec e = entry(*ctl);
    ASSERT_EQ(ctl->DataDownLoad(e, 1), 1);
    putFile("DATA/0012/tvacc2.fdb", "newer local");
    putFile("DATA/0012/001/tvacc2.fdb", "newer 001");
    // Frees the list row only. The information files still carry the mark of the first download,
    // so the control can recognise the set as taken by this operator.
    exec(m_def, QStringLiteral("UPDATE DATALIST SET KYOYULOCK=0 WHERE GROUPID=1 AND REC=12"));
    // Read again after the update, so that the entry carries the lock value 0 and not the one from
    // the first download.
    TDataSentakuRec again = entry(*ctl);
    // The same mark that refuses another operator in RefusedDownloads is accepted here: the call
    // returns 1, sets the lock again and shows no message.
    EXPECT_EQ(ctl->DataDownLoad(again, 1), 1);
    EXPECT_EQ(content("DATA/0012/tvacc2.fdb"), QByteArray("newer local"));
    EXPECT_EQ(content("DATA/0012/001/tvacc2.fdb"), QByteArray("newer 001"));
    EXPECT_EQ(def(QStringLiteral("SELECT KYOYULOCK FROM DATALIST WHERE GROUPID=1 AND REC=12")), QStringList{QStringLiteral("1")});
    EXPECT_EQ(m_sink.count(), 0);
}

// A branch row may spell its folder in another way than the folder list of
// the server gives it ("." or ".." segments): the branch just put back is the
// same folder and stays; only the branch the copy no longer has goes.
TEST_F(SharedDataTest, BranchRowsSpelledOtherwiseAreKeptAfterTheUpload)
{
    // Both spellings lead to sv0001\002 once the dot segments are resolved. Compared as plain text
    // they would not match the folder found on the server, and the branch just uploaded would be
    // deleted as a leftover.
    const struct {
        const char *label;
        QString spelling; // of branch 002 below the shared folder
    } cases[] = {
        {"dot-dot segment", QStringLiteral("\\002\\..\\002")},
        {"dot segment", QStringLiteral("\\.\\002")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // Builds the server side anew for each case, because the previous round has uploaded into
        // it and removed a branch.
        makeMerged();
        auto ctl = control();
        TDataSentakuRec e = entry(*ctl);
        ASSERT_EQ(ctl->DataDownLoad(e, 1), 1);
        ASSERT_EQ(e.ChildDataCnt, 2);
        // Changes the entry in memory only, after the download has filled it with the normal
        // spelling.
        e.ChildData[1].DataPath = m_shared + c.spelling;
        // A real leftover, to prove that the clean-up did run while branch 002 was kept.
        putFile("server/zovizavidiv2/sv0001/003/tvacc2.fdb", "server-only branch");
        putFile("DATA/0012/002/tvacc2.fdb", "edited 002");
        ASSERT_EQ(ctl->DataUpLoad(e, 1), 1);
        EXPECT_EQ(content("server/zovizavidiv2/sv0001/002/tvacc2.fdb"), QByteArray("edited 002"));
        EXPECT_FALSE(QFileInfo::exists(local("server/zovizavidiv2/sv0001/003")));
    }
}
