/*
 * Runs the data module's connection code against real database files and checks names, results,
 * messages and side effects. The plain TEST cases check name building and settings without the
 * fixture, while the TEST_F cases copy databases into a temporary tree that the module sees as
 * drive X: and then connect, disconnect, test, drop or log. Inputs travel mostly through globals
 * such as AppType, SystemDef and DbPort, so a test sets them before the call they influence.
 * Messages gather in m_sink, and the two fakes record what would be written to a data set's
 * information file and to the data list.
 */
#include "DataModuleFixture.h"

#include "database/DbAdminSettings.h"
#include "platform/fb/Error.h"
#include "platform/os/RegistryStore.h"

#include <QFile>
#include <QTcpServer>

namespace {

// Records what the data module asks of the information object.
class FakeInfoService : public IDataSetInfoService {
public:
    bool readOk = true;
    TDataInfomationRec source;
    // Counts failed reads too, because the increment comes before readOk is looked at.
    int reads = 0;
    // Folder and record of each write, in call order. The record is stored by value, so later
    // changes by the caller do not alter what was recorded.
    QList<QPair<QString, TDataInfomationRec>> writes;

    bool ReadOpenDataInfo(TDataInfomationRec &ARec) override
    {
        ++reads;
        // The caller's record is blanked before the failure test, so a failed read hands back
        // default values and nothing of the earlier content. A caller that ignored the false
        // result would then go on with an empty record.
        ARec = TDataInfomationRec();
        if (!readOk)
            return false;
        ARec = source;
        return true;
    }
    bool WriteIniFile(const QString &ADataPath, const TDataInfomationRec &ARec) override
    {
        writes.append({ADataPath, ARec});
        return true;
    }
};

struct ListCall {
    TVqAppType appType = vqatSA;
    // The start value differs from the 3 the disconnect test configures, so a SetDataPlaceRec call
    // that never happens shows up as a mismatch.
    int dataPlace = -1;
    QString path;
    TDataListRowUpdate row;
};

// A list control that records its one use into the test's list.
class FakeListCtl : public IDataListCtl {
public:
    // The entry is added on construction, so a control that is created but never used still counts
    // as a call. The setters write to the last entry, so controls must be used one after the
    // other, not interleaved.
    explicit FakeListCtl(QList<ListCall> *calls) : m_calls(calls) { m_calls->append(ListCall()); }
    void SetAppType(TVqAppType AAppType) override { m_calls->last().appType = AAppType; }
    void SetDataPlaceRec(int ADataPlaceRec) override { m_calls->last().dataPlace = ADataPlaceRec; }
    bool UpdateDataListRow(const QString &ADataPath, const TDataListRowUpdate &AUpdate) override
    {
        m_calls->last().path = ADataPath;
        m_calls->last().row = AUpdate;
        return true;
    }

private:
    // Not owned: the test's list must outlive every control made by the factory.
    QList<ListCall> *m_calls;
};

// The disconnect test repeats these values field by field in the row it expects, so both places
// must change together. Kishu and Kimatu are text here but dates in the row: "2023/04/01" has to
// arrive as QDate(2023, 4, 1).
TDataInfomationRec sampleInfo()
{
    TDataInfomationRec r;
    r.Status = vqdsLock; // whatever the file said; the data module sets its own
    r.DataListName = QStringLiteral("一覧名");
    r.Code = QStringLiteral("0001");
    r.DataKbn = 1;
    r.CodeKbn = 2;
    r.Shougou = QStringLiteral("株式会社テスト");
    r.Nendo = 2023;
    r.Kishu = QStringLiteral("2023/04/01");
    r.Kimatu = QStringLiteral("2024/03/31");
    r.Tanto = 12;
    r.VerMajor = 17;
    r.VerMinor = 1;
    r.VerRevision = 3;
    r.VerText = QStringLiteral("17.1.3");
    r.GassanDataKbn = 2;
    r.CloudShare = vqcsUse;
    return r;
}

// A port on this computer on which nothing listens.
quint16 closedPort()
{
    QTcpServer server;
    // Port 0 lets the system pick a free port. EXPECT is used because the ASSERT macros return
    // without a value and do not compile in a function with a result.
    EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    // Must be read before close(), since serverPort() gives 0 once the server no longer listens.
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

// Only the start of the message is fixed. Engine details follow after a [詳細情報] line, so the tests
// compare with startsWith.
const QString MsgDef = QStringLiteral("システムデータベースの接続処理に失敗しました。");
const QString MsgDat = QStringLiteral("ユーザーデータベースの接続処理に失敗しました。\rDBファイルが削除、破損 または "
                                      "使用中の可能性がありますので接続パスを確認して下さい。");

} // namespace

// ------------------------------------------------------------------ naming

struct NameCase {
    TVqAppType appType;
    const char *host;
    // Used twice: as the expected result of UseServerName, and as the form that the expected name
    // is written in.
    bool server;
    const char *expected; // for folder "C:\data" and "tvaccdef2.fdb"
};

// Stand-alone names are local whatever the host. The other installations use the server form
// unless the host is exactly 127.0.0.1. For vqatCS and "srv" the name is host, slash, port, colon
// and path: srv/3051:C:\data\tvaccdef2.fdb. An empty host still counts as a server here and gives
// a name starting with "/3051:"; fnAccDefConnected has to stop that case itself.
TEST(DataModuleNaming, ServerOrLocalFormByInstallationAndHost)
{
    // The expected 3051 is the default DbPort, so a port left behind by an earlier test would
    // break the table.
    resetGlobals();
    const NameCase cases[] = {
        {vqatSA, "srv", false, "C:\\data\\tvaccdef2.fdb"},
        {vqatSA, "", false, "C:\\data\\tvaccdef2.fdb"},
        {vqatSA, "127.0.0.1", false, "C:\\data\\tvaccdef2.fdb"},
        {vqatCS, "srv", true, "srv/3051:C:\\data\\tvaccdef2.fdb"},
        {vqatCS, "127.0.0.1", false, "C:\\data\\tvaccdef2.fdb"},
        {vqatCS, "", true, "/3051:C:\\data\\tvaccdef2.fdb"},
        {vqatSBC, "192.168.0.5", true, "192.168.0.5/3051:C:\\data\\tvaccdef2.fdb"},
        {vqatSBC, "127.0.0.1", false, "C:\\data\\tvaccdef2.fdb"},
    };
    for (const NameCase &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.appType) << " " << c.host);
        const bool server = TDM::UseServerName(c.appType, QString::fromLatin1(c.host));
        EXPECT_EQ(server, c.server);
        EXPECT_EQ(TDM::DatabaseName(server, QString::fromLatin1(c.host), QStringLiteral("C:\\data"),
                                    QStringLiteral("tvaccdef2.fdb")),
                  QString::fromLatin1(c.expected));
    }
}

TEST(DataModuleNaming, PortComesFromTheSettingAndLocalNamesAreMapped)
{
    resetGlobals();
    // A value other than the default proves that the port is read from the setting at the time of
    // the call.
    DbPort = 3999;
    EXPECT_EQ(TDM::DatabaseName(true, QStringLiteral("h"), QStringLiteral("D:\\x"), QStringLiteral("tvacc2.fdb")),
              QStringLiteral("h/3999:D:\\x\\tvacc2.fdb"));
    // The mapping is shared by the whole process, so it is emptied before use and again at the end
    // to keep it away from other tests.
    PathMap::clear();
    PathMap::setMapping(QStringLiteral("D:"), QStringLiteral("/srv/d"));
    // The local form ignores the host. "D:" is replaced by "/srv/d" and the backslashes turn into
    // slashes, so D:\x\tvacc2.fdb becomes /srv/d/x/tvacc2.fdb.
    EXPECT_EQ(TDM::EngineDatabaseName(false, QStringLiteral("h"), QStringLiteral("D:\\x"), QStringLiteral("tvacc2.fdb")),
              QStringLiteral("/srv/d/x/tvacc2.fdb"));
    // A server resolves its own paths: the name goes out untouched.
    EXPECT_EQ(TDM::EngineDatabaseName(true, QStringLiteral("h"), QStringLiteral("D:\\x"), QStringLiteral("tvacc2.fdb")),
              QStringLiteral("h/3999:D:\\x\\tvacc2.fdb"));
    PathMap::clear();
    resetGlobals();
}

struct TcpCase {
    const char *unc;
    bool result;
    const char *host;
    const char *path;
};

// The first part of a network path becomes the host, the share name is dropped, and the rest is
// appended to a fixed folder on the server. For \\srv\share\data\01 the host is srv and \data\01
// is kept; with nothing after the share only the fixed folder remains. Drive paths, a single
// leading backslash and empty text are not network paths and give false.
TEST(DataModuleNaming, GetConectionTcpSplitsNetworkPaths)
{
    const TcpCase cases[] = {
        {"\\\\srv\\share\\data\\01", true, "srv", "c:\\corvane\\sharedata\\data\\01"},
        {"\\\\srv\\share", true, "srv", "c:\\corvane\\sharedata"},
        {"\\\\nas01\\tv\\zovizavidiv2\\data\\0003", true, "nas01", "c:\\corvane\\sharedata\\zovizavidiv2\\data\\0003"},
        {"C:\\data\\01", false, "", ""},
        {"\\data\\01", false, "", ""},
        {"", false, "", ""},
    };
    for (const TcpCase &c : cases) {
        SCOPED_TRACE(c.unc);
        // Filled beforehand to prove that a false result empties both outputs and does not leave
        // the old values in them.
        QString host = QStringLiteral("old host");
        QString path = QStringLiteral("old path");
        EXPECT_EQ(TDM::GetConectionTcp(QString::fromLatin1(c.unc), host, path), c.result);
        EXPECT_EQ(host, QString::fromLatin1(c.host));
        EXPECT_EQ(path, QString::fromLatin1(c.path));
    }
}

TEST(DataModuleSettings, AdminPasswordDefaultsAndCanBeConfigured)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString file = QDir(tmp.path()).filePath(QStringLiteral("registry.ini"));
    // Points the registry store at a file in the temporary folder. It has to be set before the
    // first password lookup, which expects to find no entry.
    qputenv("TV_REGISTRY", file.toLocal8Bit());
    resetGlobals();
    EXPECT_EQ(DbAdminPassword(), DefaultDbAdminPassword);

    RegistryStore reg(RegistryStore::Root::LocalMachine);
    ASSERT_TRUE(reg.openKey(DbAdminSettingsKey(), true));
    ASSERT_TRUE(reg.writeString(DbAdminPasswordValue, QStringLiteral("s3cret")));
    // The new value is seen by the very next call, so the password must not be cached between
    // calls.
    EXPECT_EQ(DbAdminPassword(), QStringLiteral("s3cret"));
    // An empty value is no password: the default stays.
    ASSERT_TRUE(reg.writeString(DbAdminPasswordValue, QString()));
    EXPECT_EQ(DbAdminPassword(), DefaultDbAdminPassword);
    // The environment outlives this test but the temporary folder does not, so the variable must
    // not keep pointing into it.
    qunsetenv("TV_REGISTRY");
}

// ---------------------------------------------------------- system database

TEST_F(DataModuleTest, SystemDatabaseConnectsOnceAndKeepsItsConnection)
{
    copyAll();
    ASSERT_TRUE(DM->fnAccDefConnected());
    EXPECT_TRUE(DM->IBDatabaseDEF.isConnected());
    const QString name = DM->IBDatabaseDEF.name();
    // Canonical paths are compared because the engine's name and the fixture's path may spell the
    // same file differently, for example through a symbolic link.
    EXPECT_EQ(QFileInfo(name).canonicalFilePath(), local("def/tvaccdef2.fdb"));

    // Already connected: true without touching the connection.
    SystemDef.IBPATHDEF = QStringLiteral("X:\\nowhere");
    // Both the folder and the host are now unusable, so any attempt to reconnect would fail. True
    // is only possible if the open connection is noticed first.
    EXPECT_TRUE(DM->fnAccDefConnected(QStringLiteral("other-host")));
    EXPECT_EQ(DM->IBDatabaseDEF.name(), name);
    EXPECT_EQ(m_sink.count(), 0);
}

TEST_F(DataModuleTest, SystemDatabaseOnThisComputersServerIsOpenedLocally)
{
    copyAll();
    AppType = vqatCS;
    SystemDef.SERVERNAME = QStringLiteral("127.0.0.1");
    // The loopback host selects the local form even in a server installation, so the file opens
    // without a database server running.
    ASSERT_TRUE(DM->fnAccDefConnected());
    EXPECT_EQ(QFileInfo(DM->IBDatabaseDEF.name()).canonicalFilePath(), local("def/tvaccdef2.fdb"));
}

TEST_F(DataModuleTest, SystemDatabaseWithoutHostInServerInstallationIsNotTried)
{
    copyAll();
    AppType = vqatCS;
    SystemDef.SERVERNAME.clear();
    // The second argument chooses between reporting an error (true) and raising it (false). A
    // missing host is neither: both forms return false, with no message and no exception.
    EXPECT_FALSE(DM->fnAccDefConnected(QString(), true));
    EXPECT_FALSE(DM->fnAccDefConnected(QString(), false));
    EXPECT_FALSE(DM->IBDatabaseDEF.isConnected());
    EXPECT_EQ(m_sink.count(), 0);
}

TEST_F(DataModuleTest, SystemDatabaseErrorIsReportedOrRaised)
{
    // No database file in the folder.
    EXPECT_FALSE(DM->fnAccDefConnected(QString(), true));
    ASSERT_EQ(m_sink.count(), 1);
    EXPECT_TRUE(m_sink.last().text.startsWith(MsgDef + QStringLiteral("\r\r[詳細情報]\r")));
    EXPECT_EQ(m_sink.last().type, MsgType::Error);

    // Emptied so that the zero count below speaks only for the raising call.
    m_sink.clear();
    EXPECT_THROW(DM->fnAccDefConnected(QString(), false), fb::Error);
    EXPECT_EQ(m_sink.count(), 0);
    EXPECT_FALSE(DM->IBDatabaseDEF.isConnected());
}

// Without a server every database is a file of this computer: a folder that
// reads as a server's is refused with its own text before the engine could
// dial anything, while local and mapped folders open as before. The same
// names stay server names in a server installation.
TEST_F(DataModuleTest, StandAloneOpensOnlyLocalFilesAndRefusesServerNames)
{
    copyAll();
    const QString refusal = QStringLiteral("スタンドアロンの環境では、このコンピュータ上のデータベースしか開けません。");
    const struct {
        const char *label;
        QString folder;
        bool opens;
    } cases[] = {
        {"host and path", QStringLiteral("dbhost:/srv/data"), false},
        {"host, port and path", QStringLiteral("dbhost/3051:/srv/data"), false},
        {"loopback address and path", QStringLiteral("127.0.0.1:/srv/data"), false},
        {"protocol prefix", QStringLiteral("inet://dbhost/srv/data"), false},
        {"local folder", local("def"), true},
        {"drive folder through the path map", QStringLiteral("X:\\def"), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // An open connection would make the next call return true at once without looking at the
        // new folder, so each row starts disconnected.
        DM->IBDatabaseDEF.disconnect();
        m_sink.clear();
        // The folder alone carries the server name in these rows. The host argument stays empty,
        // so a refusal must come from examining the folder text.
        SystemDef.IBPATHDEF = c.folder;
        EXPECT_EQ(DM->fnAccDefConnected(QString(), true), c.opens);
        EXPECT_EQ(DM->IBDatabaseDEF.isConnected(), c.opens);
        if (c.opens) {
            EXPECT_EQ(m_sink.count(), 0);
            continue;
        }
        // Stops here when there is no message, because last() needs at least one entry.
        ASSERT_EQ(m_sink.count(), 1);
        EXPECT_TRUE(m_sink.last().text.startsWith(MsgDef + QStringLiteral("\r\r[詳細情報]\r")));
        EXPECT_TRUE(m_sink.last().text.contains(refusal)) << qPrintable(m_sink.last().text);
        // Raised to a caller that asks for the error, with the code of a
        // refusal (0), not one of the engine's network errors.
        try {
            DM->fnAccDefConnected(QString(), false);
            ADD_FAILURE() << "no error raised";
        } catch (const fb::Error &e) {
            EXPECT_EQ(e.code(), 0);
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(refusal));
        }
    }
    // A server installation still names the server.
    AppType = vqatCS;
    // The separator before the file name follows the folder's style: a slash after /srv/data here,
    // a backslash after C:\data in the naming table.
    EXPECT_EQ(TDM::EngineDatabaseName(TDM::UseServerName(AppType, QStringLiteral("dbhost")), QStringLiteral("dbhost"),
                                      QStringLiteral("/srv/data"), QStringLiteral("tvaccdef2.fdb")),
              QStringLiteral("dbhost/3051:/srv/data/tvaccdef2.fdb"));
}

TEST_F(DataModuleTest, FileManagerDatabaseNeedsItsFile)
{
    EXPECT_FALSE(DM->fnAccFileManConnected());
    EXPECT_FALSE(DM->IBFileMan.isConnected());
    // The earlier failure is not remembered: once the file exists, the same call succeeds.
    copyDb("tvfileman", "def");
    EXPECT_TRUE(DM->fnAccFileManConnected());
    EXPECT_TRUE(DM->IBFileMan.isConnected());
    EXPECT_EQ(QFileInfo(DM->IBFileMan.name()).canonicalFilePath(), local("def/tvfileman.fdb"));
    // A file that is no database: false and no message.
    DM->IBFileMan.disconnect();
    QFile::remove(local("def/tvfileman.fdb"));
    QFile junk(local("def/tvfileman.fdb"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    // Closing flushes the bytes to disk, so the engine meets a complete file with invalid content
    // and not an empty one.
    junk.close();
    EXPECT_FALSE(DM->fnAccFileManConnected());
    EXPECT_EQ(m_sink.count(), 0);
}

// ------------------------------------------------------------------ data sets

TEST_F(DataModuleTest, DataSetConnectsAndMarksItselfInUse)
{
    copyAll();
    FakeInfoService info;
    info.source = sampleInfo();
    setDataSetInfoService(&info);

    // Empty host and folder fall back to the configured data set, which is X:\dat here. The last
    // argument asks for the in-use status to be written.
    EXPECT_TRUE(DM->fnAccDatConnected(QString(), QString(), true));
    EXPECT_EQ(QFileInfo(DM->IBDatabaseDAT.name()).canonicalFilePath(), local("dat/tvacc2.fdb"));
    ASSERT_EQ(info.writes.size(), 1);
    EXPECT_EQ(info.writes[0].first, QStringLiteral("X:\\dat"));
    // What is written is the record just read with only the status and the operator replaced:
    // vqdsLock from the file becomes vqdsExec, and every other field must come through unchanged.
    TDataInfomationRec expected = sampleInfo();
    expected.Status = vqdsExec;
    expected.OpCode = 10012;
    expected.OpName = QStringLiteral("担当者一");
    EXPECT_EQ(info.writes[0].second, expected);

    // Always reconnects: the next data set replaces the open one.
    EXPECT_TRUE(DM->fnAccDatConnected(QString(), QStringLiteral("X:\\zen"), false));
    EXPECT_EQ(QFileInfo(DM->IBDatabaseDAT.name()).canonicalFilePath(), local("zen/tvacc2.fdb"));
    // Still the one write from the first connection, because the second call did not ask for a
    // status.
    EXPECT_EQ(info.writes.size(), 1);
    EXPECT_EQ(m_sink.count(), 0);
}

TEST_F(DataModuleTest, DataSetStatusIsWrittenOnlyByStandAloneInstallations)
{
    copyAll();
    FakeInfoService info;
    info.source = sampleInfo();
    setDataSetInfoService(&info);
    AppType = vqatCS;
    SystemDef.SERVERNAME = QStringLiteral("127.0.0.1");
    // This computer's own server: the file is tested and opened locally.
    EXPECT_TRUE(DM->fnAccDatConnected(QString(), QString(), true));
    EXPECT_EQ(QFileInfo(DM->IBDatabaseDAT.name()).canonicalFilePath(), local("dat/tvacc2.fdb"));
    EXPECT_TRUE(info.writes.isEmpty());
}

TEST_F(DataModuleTest, MissingDataSetGivesFalseWithoutMessage)
{
    // Only the system database is present, so the data set calls below find no file. A missing
    // file is an ordinary false, whereas a file that exists but cannot be opened is reported, as
    // the damaged data set test shows.
    copyDb("tvaccdef2", "def");
    EXPECT_FALSE(DM->fnAccDatConnected(QString(), QStringLiteral("X:\\empty"), true));
    EXPECT_FALSE(DM->fnAccDatZenkiConnected(QString(), QStringLiteral("X:\\empty")));
    EXPECT_FALSE(DM->fnAccDatZenkiConnected(QString(), QString()));
    EXPECT_FALSE(DM->IBDatabaseDAT.isConnected());
    EXPECT_FALSE(DM->IBDatabaseZEN.isConnected());
    EXPECT_EQ(m_sink.count(), 0);
}

TEST_F(DataModuleTest, DamagedDataSetIsReportedAndValidatedWhenTheOperatorAsks)
{
    QFile junk(local("dat/tvacc2.fdb"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(8192, '\x5a'));
    junk.close();

    QList<QStringList> hookCalls;
    // The arguments are kept as text so that a whole call can be compared as one string list.
    DataHasonCheckProc = [&](const QString &host, const QString &data, int silent) {
        hookCalls.append({host, data, QString::number(silent)});
        return QVariant(0);
    };
    // A stand-alone installation does not use this name to open the file, but the hook must still
    // receive it, along with the folder in its unmapped X: form.
    SystemDef.SERVERNAME = QStringLiteral("dbhost");
    // The message appears with either setting. The setting only decides whether the validation
    // hook runs as well.
    for (int check : {0, 1}) {
        SCOPED_TRACE(check);
        SystemDef.DataHasonCheck = check;
        hookCalls.clear();
        m_sink.clear();
        EXPECT_FALSE(DM->fnAccDatConnected(QString(), QString(), false));
        ASSERT_EQ(m_sink.count(), 1);
        EXPECT_TRUE(m_sink.last().text.startsWith(MsgDat));
        if (check == 1) {
            ASSERT_EQ(hookCalls.size(), 1);
            EXPECT_EQ(hookCalls[0], (QStringList{QStringLiteral("dbhost"), QStringLiteral("X:\\dat"),
                                                 QStringLiteral("1")}));
        } else {
            EXPECT_TRUE(hookCalls.isEmpty());
        }
    }
    // The previous year's data set reports the same way.
    QFile::copy(local("dat/tvacc2.fdb"), local("zen/tvacc2.fdb"));
    m_sink.clear();
    EXPECT_FALSE(DM->fnAccDatZenkiConnected(QString(), QStringLiteral("X:\\zen")));
    ASSERT_EQ(m_sink.count(), 1);
    EXPECT_TRUE(m_sink.last().text.startsWith(MsgDat));
}

TEST_F(DataModuleTest, ValidationHookRunsOnlyWhenAsked)
{
    int calls = 0;
    DataHasonCheckProc = [&](const QString &, const QString &, int) {
        ++calls;
        return QVariant(0);
    };
    struct Case {
        int setting, forced, expected, calls;
    } cases[] = {{0, 0, 1, 0}, {1, 0, 0, 1}, {0, 1, 0, 1}, {2, 0, 1, 0}};
    for (const Case &c : cases) {
        calls = 0;
        SystemDef.DataHasonCheck = c.setting;
        EXPECT_EQ(DM->ValidateFbDataBase(QString(), QStringLiteral("X:\\dat"), 1, c.forced), c.expected);
        EXPECT_EQ(calls, c.calls);
    }
    ClearShellHooks();
    SystemDef.DataHasonCheck = 1;
    // Validation is requested both ways, but with no hook installed the result is the same 1 as
    // when nothing was asked.
    EXPECT_EQ(DM->ValidateFbDataBase(QString(), QStringLiteral("X:\\dat"), 1, 1), 1);
}

struct DisconnectCase {
    bool iniWrite, listUpdate, replaceName;
    int seihinKbn;
    bool expectIni, expectList;
};

TEST_F(DataModuleTest, DataSetDisconnectWritesStatusAndListRowAsAsked)
{
    copyAll();
    FakeInfoService info;
    info.source = sampleInfo();
    setDataSetInfoService(&info);
    QList<ListCall> listCalls;
    // The factory captures the local list by reference, and each control it makes adds one entry,
    // so the list size tells how many controls were created.
    setDataListCtlFactory([&] { return std::make_unique<FakeListCtl>(&listCalls); });
    SystemDef.GROUPID = 7;
    SystemDef.DataPlaceRec = 3;

    // The information file follows iniWrite and the list row follows listUpdate. The last row
    // differs: with seihinKbn 1 the list stays untouched although the update was asked for.
    const DisconnectCase cases[] = {
        {false, false, false, 0, false, false}, {true, false, false, 0, true, false},
        {false, true, false, 0, false, true},   {true, true, true, 0, true, true},
        {false, true, false, 1, false, false},
    };
    for (const DisconnectCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.iniWrite << c.listUpdate << c.replaceName << c.seihinKbn);
        // Each row closes the data set, so the next one must open it again. No status is requested
        // here, and the recorders are emptied afterwards, so only the disconnect is measured.
        ASSERT_TRUE(DM->fnAccDatConnected(QString(), QString(), false));
        info.writes.clear();
        listCalls.clear();
        SeihinKbn = std::uint8_t(c.seihinKbn);

        EXPECT_TRUE(DM->fnAccDatDisConnected(QString(), c.iniWrite, c.listUpdate, c.replaceName));
        EXPECT_FALSE(DM->IBDatabaseDAT.isConnected());

        if (c.expectIni) {
            ASSERT_EQ(info.writes.size(), 1);
            EXPECT_EQ(info.writes[0].first, QStringLiteral("X:\\dat"));
            // Releasing the data set replaces the vqdsLock that was read, while the remaining
            // identity, such as the company name, is carried over.
            EXPECT_EQ(info.writes[0].second.Status, vqdsNone);
            EXPECT_EQ(info.writes[0].second.Shougou, QStringLiteral("株式会社テスト"));
        } else {
            EXPECT_TRUE(info.writes.isEmpty());
        }
        if (c.expectList) {
            ASSERT_EQ(listCalls.size(), 1);
            const ListCall &call = listCalls[0];
            EXPECT_EQ(call.appType, vqatSA);
            EXPECT_EQ(call.dataPlace, 3);
            EXPECT_EQ(call.path, QStringLiteral("X:\\dat"));
            TDataListRowUpdate expected;
            expected.Group = 7;
            expected.DataCode = QStringLiteral("0001");
            // The list name travels only when it is to be replaced. Otherwise it stays at its
            // default, and comparing the whole row proves that no name is sent unasked.
            expected.ReplaceListName = c.replaceName;
            if (c.replaceName)
                expected.DataListName = QStringLiteral("一覧名");
            expected.Shougou = QStringLiteral("株式会社テスト");
            expected.Nendo = 2023;
            expected.Kishu = QDate(2023, 4, 1);
            expected.Kimatu = QDate(2024, 3, 31);
            expected.DataKbn = 1;
            expected.CodeKbn = 2;
            expected.Tanto = 12;
            expected.VerMajor = 17;
            expected.VerMinor = 1;
            expected.VerRevision = 3;
            expected.VerText = QStringLiteral("17.1.3");
            expected.GassanDataKbn = 2;
            expected.CloudShare = vqcsUse;
            EXPECT_EQ(call.row, expected);
        } else {
            EXPECT_TRUE(listCalls.isEmpty());
        }
    }
}

TEST_F(DataModuleTest, DataSetDisconnectWritesNothingWhenItsInformationCannotBeRead)
{
    // A blank record would wipe the list row's and the file's identity.
    copyAll();
    FakeInfoService info;
    info.readOk = false;
    setDataSetInfoService(&info);
    QList<ListCall> listCalls;
    setDataListCtlFactory([&] { return std::make_unique<FakeListCtl>(&listCalls); });
    ASSERT_TRUE(DM->fnAccDatConnected(QString(), QString(), false));
    EXPECT_TRUE(DM->fnAccDatDisConnected(QString(), true, true, true));
    // One read serves both the information file and the list row, so its failure cancels both
    // writes. The connection is still closed and the result is still true.
    EXPECT_EQ(info.reads, 1);
    EXPECT_TRUE(info.writes.isEmpty());
    EXPECT_TRUE(listCalls.isEmpty());
    EXPECT_FALSE(DM->IBDatabaseDAT.isConnected());
}

TEST_F(DataModuleTest, PreviousYearConnectsAndDisconnects)
{
    copyAll();
    EXPECT_TRUE(DM->fnAccDatZenkiConnected(QString(), QStringLiteral("X:\\zen")));
    EXPECT_EQ(QFileInfo(DM->IBDatabaseZEN.name()).canonicalFilePath(), local("zen/tvacc2.fdb"));
    // The previous year has its own connection object, so opening it must leave the current data
    // set's connection alone.
    EXPECT_FALSE(DM->IBDatabaseDAT.isConnected());
    EXPECT_TRUE(DM->fnAccDatZenkiDisConnected());
    EXPECT_FALSE(DM->IBDatabaseZEN.isConnected());
    // Disconnecting again when already closed is not an error.
    EXPECT_TRUE(DM->fnAccDatZenkiDisConnected());
}

// ------------------------------------------------------------ in-use test

TEST_F(DataModuleTest, InUseTestSeesAttachedDatabases)
{
    copyAll();
    ASSERT_TRUE(DM->fnAccDatConnected(QString(), QString(), false));
    const QString ownName = DM->IBDatabaseDAT.name();

    // The own connection counts only when it is kept.
    EXPECT_TRUE(DM->AccDatInConnection(1, QString(), QStringLiteral("X:\\dat"), true));
    // Without keeping it, the module's own connection is taken out of the count, so only foreign
    // attachments could give true. The module has to restore the connection under the same name
    // afterwards.
    EXPECT_FALSE(DM->AccDatInConnection(1, QString(), QStringLiteral("X:\\dat"), false));
    // ... and it is open again afterwards.
    EXPECT_TRUE(DM->IBDatabaseDAT.isConnected());
    EXPECT_EQ(DM->IBDatabaseDAT.name(), ownName);

    // Another attachment is seen either way; names compare without case.
    {
        // The block limits this attachment's lifetime: its destructor detaches before the check
        // after the block, which must then give false.
        fb::Database other;
        other.connect({local("zen/tvacc2.fdb"), QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
        // The other connection was opened by its real path while the question uses X:, so the
        // folder has to be mapped before names are compared.
        EXPECT_TRUE(DM->AccDatInConnection(1, QString(), QStringLiteral("X:\\zen"), false));
        EXPECT_TRUE(DM->AccDatInConnection(1, QString(), m_root.toUpper() + QStringLiteral("\\ZEN"), false));
    }
    EXPECT_FALSE(DM->AccDatInConnection(1, QString(), QStringLiteral("X:\\zen"), false));

    // Kind 0 is the system database.
    ASSERT_TRUE(DM->fnAccDefConnected());
    EXPECT_TRUE(DM->AccDatInConnection(0, QString(), QStringLiteral("X:\\def"), true));
    // The kind also decides which file is looked for, so a folder that holds a data set does not
    // answer for the system database.
    EXPECT_FALSE(DM->AccDatInConnection(0, QString(), QStringLiteral("X:\\dat"), true));
    EXPECT_TRUE(DM->IBDatabaseDEF.isConnected());

    // A folder of blanks counts as no folder and gives false without asking the user anything.
    EXPECT_FALSE(DM->AccDatInConnection(1, QString(), QStringLiteral("   "), true));
    EXPECT_EQ(m_sink.count(), 0);
}

// -------------------------------------------------------------------- drop

TEST_F(DataModuleTest, DropDeletesTheDataSetDatabase)
{
    copyAll();
    // An empty folder must not fall back to the configured data set, which would delete it; the
    // check on the dat file below covers this too.
    EXPECT_FALSE(DM->AccDatDropDatabase(QString(), QString()));
    EXPECT_TRUE(DM->AccDatDropDatabase(QString(), QStringLiteral("X:\\zen")));
    EXPECT_FALSE(QFileInfo::exists(local("zen/tvacc2.fdb")));
    EXPECT_TRUE(QFileInfo::exists(local("dat/tvacc2.fdb")));
    EXPECT_EQ(m_sink.count(), 0);
}

TEST_F(DataModuleTest, DropInServerInstallationGoesToTheServerAlsoForThisComputer)
{
    copyAll();
    // Qt's socket notifications need an application object, and closedPort() below opens a socket.
    ensureCoreApp();
    AppType = vqatCS;
    DbPort = closedPort();
    // The server form is used: nobody answers on the port, the local file
    // stays. A refused connection is the fatal "network lost" error.
    EXPECT_FALSE(DM->AccDatDropDatabase(QStringLiteral("127.0.0.1"), QStringLiteral("X:\\dat")));
    EXPECT_TRUE(QFileInfo::exists(local("dat/tvacc2.fdb")));
    EXPECT_EQ(m_sink.count(), 1);
    EXPECT_TRUE(IBFatalErrorFlg);
    EXPECT_EQ(m_quitCalls, 1);
    // The connection of the data set itself is opened locally.
    EXPECT_TRUE(DM->fnAccDatConnected(QStringLiteral("127.0.0.1"), QStringLiteral("X:\\dat"), false));
}

// ------------------------------------------------------------ reachability

TEST_F(DataModuleTest, ReachabilityTestByInstallation)
{
    ensureCoreApp();
    EXPECT_TRUE(DM->IsFirebirdRunning()); // stand-alone: nothing to reach
    EXPECT_EQ(m_sink.count(), 0);

    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    AppType = vqatCS;
    SystemDef.SERVERNAME = QStringLiteral("127.0.0.1");
    DbPort = server.serverPort();
    // A bare listener that sends nothing is enough: the test asks only whether a TCP connection
    // can be made, not whether a database answers.
    EXPECT_TRUE(DM->IsFirebirdRunning());
    EXPECT_EQ(m_sink.count(), 0);
    server.close();

    DbPort = closedPort();
    EXPECT_FALSE(DM->IsFirebirdRunning());
    ASSERT_EQ(m_sink.count(), 1);
    EXPECT_EQ(m_sink.last().type, MsgType::Information);
    EXPECT_EQ(m_sink.last().text.split(u'\r'),
              (QStringList{QStringLiteral("ログイン処理に失敗しました。以下の理由が考えられます。"),
                           QStringLiteral("１）サーバー上でFireBirdサービスが起動しているか確認して下さい。"),
                           QStringLiteral("２）ログイン画面の[サーバー設定]ボタンを押して正しい情報が設定されているか確認して下さい。"),
                           QStringLiteral("３）Windowsファイヤーウォール(市販のセキュリティソフト含む)が有効の場合は、"
                                          "このアプリケーションがサーバーと通信できる状態か確認して下さい。")}));

    AppType = vqatSBC;
    // With this setting a terminal server hint is inserted as point 1 and the other points move
    // down by one, giving five lines where the client/server text has four.
    SbcKind = 2;
    EXPECT_FALSE(DM->IsFirebirdRunning());
    // The sink was not emptied, so this is the earlier message plus the new one.
    ASSERT_EQ(m_sink.count(), 2);
    const QStringList lines = m_sink.last().text.split(u'\r');
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[1], QStringLiteral("１）RDSソリューションが正常に動作しているか確認して下さい。"));
    EXPECT_EQ(lines[2], QStringLiteral("２）サーバー上でFireBirdサービスが起動しているか確認して下さい。"));
    EXPECT_TRUE(lines[4].startsWith(QStringLiteral("４）Windowsファイヤーウォール")));
}

// --------------------------------------------------------------- event log

TEST_F(DataModuleTest, EventIsWrittenAndCommitted)
{
    copyAll();
    // This event is lost, not queued: the final query finds only event 3.
    DM->SETEVENT(5, 10012, QStringLiteral("起動"));
    EXPECT_FALSE(DM->IBDatabaseDEF.isConnected()); // no connection: silently nothing
    ASSERT_TRUE(DM->fnAccDefConnected());
    DM->SETEVENT(3, 10012, QStringLiteral("ログオン"));
    EXPECT_FALSE(DM->IBTransactionDEF.inTransaction());
    // Closing the connection would roll back anything uncommitted, so a row read from the file
    // afterwards proves that SETEVENT committed it.
    DM->IBDatabaseDEF.disconnect();
    EXPECT_EQ(rows(local("def/tvaccdef2.fdb"), QStringLiteral("SELECT EVENTNO, OPCODE, TXT FROM SETEVENT_LOG")),
              QStringList{QStringLiteral("3|10012|ログオン")});
    EXPECT_EQ(m_sink.count(), 0);
}
