// Control requests against the fake member server.
#include "TusinTestSupport.h"
#include "communication/DataTusinCore.h"
#include "database/DataModuleFixture.h"

using tvtest::FakeArea;
using tvtest::FakeMemberServer;

namespace {
// The full-width blank and the line breaks are part of the text, since the tests compare messages
// exactly.
const QString MsgNoConnect = QStringLiteral("　\r\nサーバーに接続出来ません。\r\n ");
}

// Runs the core against a local fake server. Requests go out over a real connection; the tests
// then compare the core's per-area arrays and flags, the messages in m_sink from the base class,
// and the areas, requests and trace on the server's side.
class TusinServerTest : public DataModuleTest {
protected:
    void SetUp() override
    {
        // The base runs first, so that nothing in its set-up can replace the AccInf value written
        // below.
        DataModuleTest::SetUp();
        ASSERT_TRUE(m_server.start());
        AccInf.WEB_HOLDER = QStringLiteral("ID9");
        m_core = std::make_unique<TDataTusinCore>();
        m_core->Settings = FakeSettings(m_server);
        // The core has its own Sserial next to the one in Settings, so this copy must follow the
        // line that fills Settings. The value is S1234, the serial under which the tests store
        // their areas.
        m_core->Sserial = m_core->Settings.Sserial;
        // With type 21 fnServerInfo asks for code 1726 and gets share data; the relay test changes
        // it to 2, which leads to code 1721.
        m_core->FProcType = 21;
        // State requests carry these names, and the server keeps them with an area that is in use.
        m_core->SetIdentity(QStringLiteral("0025山田"), QStringLiteral("PC-01"));
    }
    void TearDown() override
    {
        // Takes things down in reverse order: the core goes while its server and the base fixture
        // still exist.
        m_core.reset();
        m_server.stop();
        DataModuleTest::TearDown();
    }
    // An area as the server holds it, with times down to the second. The download time lies after
    // the upload time, which the relay test depends on; tests change single fields to get other
    // cases.
    FakeArea fullArea(const QString &name) const
    {
        FakeArea a;
        a.DataName = name;
        a.Nendo = QStringLiteral("7");
        a.Kishu = QStringLiteral("2024/04/01 00:00:00");
        a.Kimatu = QStringLiteral("2025/03/31 00:00:00");
        a.UpDay = QStringLiteral("2025/05/01 12:34:56");
        a.Password = QStringLiteral("pw12");
        a.Ver = QStringLiteral("1701");
        a.DnDay = QStringLiteral("2025/05/02 08:00:00");
        return a;
    }
    // The tests compare this list as a whole, so a second message fails them just like a wrong
    // one.
    QStringList messages() const
    {
        QStringList out;
        for (const auto &e : m_sink.entries())
            out << e.text;
        return out;
    }

    FakeMemberServer m_server;
    std::unique_ptr<TDataTusinCore> m_core;
};

TEST_F(TusinServerTest, CloudInformationFillsTheAreas)
{
    FakeArea inUse = fullArea(QStringLiteral("株式会社テスト"));
    inUse.Share = QStringLiteral("2");
    // Names travel as Base64 of their UTF-8 bytes, and the core has to decode them for Op_Name and
    // Pc_Name.
    inUse.OpB64 = QString::fromLatin1(QStringLiteral("0025山田").toUtf8().toBase64());
    inUse.PcB64 = QString::fromLatin1(QByteArray("PC-02").toBase64());
    m_server.setArea("S1234", "ID9", 1, inUse);
    FakeArea free = fullArea(QStringLiteral("次の会社"));
    free.OpB64 = inUse.OpB64; // not "2": the names are not taken
    free.PcB64 = inUse.PcB64;
    // An all-zero time stands for no download, and the core shows it as "-".
    free.DnDay = QStringLiteral("0000/00/00 00:00:00");
    m_server.setArea("S1234", "ID9", 10, free);
    // The empty lines ahead of the answer must be skipped; counting them would shift each value to
    // a wrong field.
    m_server.switches().LeadingEmptyLines = 3;
    // An area without a name keeps what it had.
    m_core->Pas_Word[4] = QStringLiteral("old");
    // Index 4 is area 5, for which the server has no data. Its share and password must survive the
    // call while its name is empty.
    m_core->Data_Share[4] = QStringLiteral("2");

    ASSERT_TRUE(m_core->fnServerInfo());
    EXPECT_EQ(m_core->Ftp_Add, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(m_core->Ftp_Pass, m_server.ftpPassword());
    // Arrays count from 0 and areas from 1, so area 1 sits at index 0 with folder /01 and area 10
    // at index 9 with folder /10.
    EXPECT_EQ(m_core->Fol_Name[0], QStringLiteral("/01"));
    EXPECT_EQ(m_core->Fol_Name[9], QStringLiteral("/10"));
    EXPECT_EQ(m_core->Data_Name[0], QStringLiteral("株式会社テスト"));
    EXPECT_EQ(m_core->Kaikei_Nend[0], QStringLiteral("7"));
    EXPECT_EQ(m_core->Sta_Kikan[0], QStringLiteral("2024/04/01 00:00"));
    EXPECT_EQ(m_core->End_Kikan2[0], QStringLiteral("2025/03/31 00:00"));
    EXPECT_EQ(m_core->Up_Day[0], QStringLiteral("2025/05/01 12:34"));
    // Up_Day and Wp_Day come from the same upload time, but only Wp_Day keeps the seconds:
    // 12:34:56 against 12:34.
    EXPECT_EQ(m_core->Wp_Day[0], QStringLiteral("2025/05/01 12:34:56"));
    EXPECT_EQ(m_core->Pas_Word[0], QStringLiteral("pw12"));
    EXPECT_EQ(m_core->Data_Ver[0], QStringLiteral("1701"));
    EXPECT_EQ(m_core->Dn_Day2[0], QStringLiteral("2025/05/02 08:00"));
    EXPECT_EQ(m_core->Data_Share[0], QStringLiteral("2"));
    EXPECT_EQ(m_core->Op_Name[0], QStringLiteral("0025山田"));
    EXPECT_EQ(m_core->Pc_Name[0], QStringLiteral("PC-02"));
    EXPECT_EQ(m_core->Data_Share[9], QStringLiteral("1"));
    EXPECT_EQ(m_core->Op_Name[9], QString());
    EXPECT_EQ(m_core->Pc_Name[9], QString());
    EXPECT_EQ(m_core->Dn_Day2[9], QStringLiteral("-"));
    EXPECT_EQ(m_core->Data_Name[4], QString());
    EXPECT_EQ(m_core->Pas_Word[4], QStringLiteral("old"));
    EXPECT_EQ(m_core->Data_Share[4], QStringLiteral("2"));
    EXPECT_TRUE(m_sink.entries().isEmpty());
    // A single request brings the FTP login and the data of the areas together.
    ASSERT_EQ(m_server.requests().size(), 1);
    EXPECT_TRUE(m_server.requests().first().startsWith(
        "GET /request.php?Scode=1726&sSno=S1234&sFName=ID9&sRendou=0 HTTP/1.0\r\nHost: 127.0.0.1\r\n"));
}

TEST_F(TusinServerTest, RelayDownloadTimesShowOnlyWhenLaterThanTheUpload)
{
    m_core->FProcType = 2;
    FakeArea later = fullArea(QStringLiteral("中継一"));
    m_server.setArea("S1234", "ID9", 1, later);
    FakeArea earlier = fullArea(QStringLiteral("中継二"));
    // This download is a month older than the upload of 2025/05/01 12:34:56, so "-" is shown. The
    // first area's download of 2025/05/02 08:00 is later and appears.
    earlier.DnDay = QStringLiteral("2025/04/01 00:00:00");
    m_server.setArea("S1234", "ID9", 2, earlier);
    ASSERT_TRUE(m_core->fnServerInfo());
    EXPECT_EQ(m_core->Dn_Day2[0], QStringLiteral("2025/05/02 08:00"));
    EXPECT_EQ(m_core->Dn_Day2[1], QStringLiteral("-"));
    EXPECT_EQ(m_core->Data_Share[0], QString()); // no share lines for relay areas
    EXPECT_TRUE(m_server.trace().first().contains(QLatin1String("Scode=1721&sSno=S1234&sFName=ID9 HTTP/1.0")));
}

// Code 920 has its own text that points to the communication ID; 901 gets the general text with
// the number in brackets.
TEST_F(TusinServerTest, ResultCodesGiveTheirMessages)
{
    const struct {
        const char *code;
        QString message;
    } cases[] = {
        {"920", QStringLiteral("　\r\nサーバーに接続出来ません、通信IDを確認して下さい。\r\n ")},
        {"901", QStringLiteral("　\r\nサーバーエラー(901)\r\n ")},
    };
    for (const auto &c : cases) {
        m_sink.clear();
        m_server.switches().Result = QString::fromLatin1(c.code);
        EXPECT_FALSE(m_core->fnServerInfo());
        EXPECT_EQ(messages(), QStringList{c.message});
        EXPECT_EQ(m_sink.last().type, MsgType::Error);
        // The server did answer here, so both flags stay on. The connection failures in the next
        // test switch them off.
        EXPECT_TRUE(m_core->F5Enabled && m_core->F12Enabled);
        // The state request turns the same code into the same message and returns false; only
        // connection trouble makes it throw.
        EXPECT_FALSE(m_core->fnCloudJyoutai(3, 1));
        EXPECT_EQ(m_sink.last().text, c.message);
    }
}

// Every way a server can fail gives the cannot-connect handling; a
// certificate that is not trusted or names another host, and TLS below 1.2,
// fail before a single request byte reaches the server.
TEST_F(TusinServerTest, FailuresGiveTheCannotConnectHandling)
{
    // Each row flips switches on a fresh set through a lambda without captures, which converts to
    // a plain function pointer. requestArrives tells whether the failure comes after the request
    // has reached the server or already in the TLS handshake.
    const struct {
        const char *name;
        void (*set)(tvtest::FakeSwitches &);
        bool requestArrives;
    } cases[] = {
        {"wrong certificate", [](tvtest::FakeSwitches &s) { s.WrongCertificate = true; }, false},
        {"name mismatch", [](tvtest::FakeSwitches &s) { s.NameMismatch = true; }, false},
        {"TLS 1.1 only", [](tvtest::FakeSwitches &s) { s.Tls11Only = true; }, false},
        {"drop before applying", [](tvtest::FakeSwitches &s) { s.DropBeforeApply = true; }, true},
        {"drop after applying", [](tvtest::FakeSwitches &s) { s.DropAfterApply = true; }, true},
        {"drop mid-answer", [](tvtest::FakeSwitches &s) { s.DropAfterLines = 40; }, true},
        {"short answer", [](tvtest::FakeSwitches &s) { s.ShortAnswer = true; }, true},
        {"garbled answer", [](tvtest::FakeSwitches &s) { s.Garbled = true; s.DropAfterLines = 3; }, true},
        {"slow answer", [](tvtest::FakeSwitches &s) { s.DelayMs = 2500; }, true},
    };
    // Must stay below the 2500 ms of the slow answer. With the 3000 ms from FakeSettings that
    // answer would arrive in time and the case would not fail.
    m_core->Settings.ReadTimeoutMs = 800;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the whole set, so no switch from the previous case stays on.
        m_server.switches() = tvtest::FakeSwitches();
        c.set(m_server.switches());
        m_server.clearTrace();
        m_sink.clear();
        // The previous case left both flags off. Without this line the checks below would pass
        // even if the call never touched them.
        m_core->F5Enabled = m_core->F12Enabled = true;
        EXPECT_FALSE(m_core->fnServerInfo());
        EXPECT_EQ(messages(), QStringList{MsgNoConnect});
        EXPECT_FALSE(m_core->F5Enabled);
        EXPECT_FALSE(m_core->F12Enabled);
        EXPECT_EQ(!m_server.requests().isEmpty(), c.requestArrives) << m_server.trace().join(QLatin1Char('\n')).toStdString();
    }
}

// The values are checked before a connection is opened. The trace is not cleared between cases, so
// it has to stay empty through the whole loop.
TEST_F(TusinServerTest, NothingIsSentWithoutAHostOrWithAValueTheWireMayNotCarry)
{
    const struct {
        const char *name;
        QString host, serial, id;
    } cases[] = {
        {"no host", QString(), QStringLiteral("S1234"), QStringLiteral("ID9")},
        {"serial with a blank", QStringLiteral("127.0.0.1"), QStringLiteral("S1 234"), QStringLiteral("ID9")},
        {"ID with a parameter", QStringLiteral("127.0.0.1"), QStringLiteral("S1234"), QStringLiteral("ID9&fPa=x")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_sink.clear();
        m_core->Settings.Host = c.host;
        // Sserial is set on the core itself, since changing it in Settings after SetUp would not
        // reach this copy.
        m_core->Sserial = c.serial;
        AccInf.WEB_HOLDER = c.id;
        EXPECT_FALSE(m_core->fnServerInfo());
        EXPECT_EQ(messages(), QStringList{MsgNoConnect});
        EXPECT_TRUE(m_server.requests().isEmpty());
        EXPECT_TRUE(m_server.trace().isEmpty());
    }
}

TEST_F(TusinServerTest, StateRequestSetsTheAreaOnTheServer)
{
    ASSERT_TRUE(m_core->fnCloudJyoutai(4, 2));
    // State 2 takes the area and records the caller's name; state 1 below frees it, and the name
    // has to go as well.
    FakeArea a = m_server.area("S1234", "ID9", 4);
    EXPECT_EQ(a.Share, QStringLiteral("2"));
    EXPECT_EQ(QString::fromUtf8(QByteArray::fromBase64(a.OpB64.toLatin1())), QStringLiteral("0025山田"));
    ASSERT_TRUE(m_core->fnCloudJyoutai(4, 1));
    a = m_server.area("S1234", "ID9", 4);
    EXPECT_EQ(a.Share, QStringLiteral("1"));
    EXPECT_EQ(a.OpB64, QString());
    EXPECT_TRUE(m_sink.entries().isEmpty());
    // A connection failure reaches the caller.
    m_server.switches().DropBeforeApply = true;
    // Unlike fnServerInfo, which shows the cannot-connect message itself, this call lets the
    // exception through. A connection that breaks gives ETusinIoError, a missing host
    // ETusinConnectError.
    EXPECT_THROW(m_core->fnCloudJyoutai(4, 2), ETusinIoError);
    m_core->Settings.Host.clear();
    EXPECT_THROW(m_core->fnCloudJyoutai(4, 2), ETusinConnectError);
}

TEST_F(TusinServerTest, EraDisplayShowsPeriodAndUploadAsEraDates)
{
    SystemDef.NengoSwitch = 1;
    m_server.setArea("S1234", "ID9", 2, fullArea(QStringLiteral("令和の会社")));
    ASSERT_TRUE(m_core->fnServerInfo());
    // The era texts are built inside fnServerInfo, so the global switch can go back before they
    // are checked.
    SystemDef.NengoSwitch = 0;
    EXPECT_EQ(m_core->Sta_Kikan[1], QStringLiteral("2024/04/01 00:00"));
    // Reiwa counts 2019 as year 1, so 2024 is year 06 and 2025 year 07. endsWith leaves open how
    // the era itself is written in front. The plain date in Sta_Kikan stays western.
    EXPECT_TRUE(m_core->Sta_Kikan2[1].endsWith(QLatin1String("06/04/01"))) << m_core->Sta_Kikan2[1].toStdString();
    EXPECT_TRUE(m_core->End_Kikan2[1].endsWith(QLatin1String("07/03/31"))) << m_core->End_Kikan2[1].toStdString();
    EXPECT_TRUE(m_core->Up_Day2[1].endsWith(QLatin1String("07/05/01 12:34"))) << m_core->Up_Day2[1].toStdString();
    EXPECT_NE(m_core->Up_Day2[1], m_core->Up_Day[1]);
}

// The stamps and completions as the fake server applies them: 1834 marks the
// area in use with the server time, 1824 stores the data set's values and
// frees it; the time values sit where the answers put them.
TEST_F(TusinServerTest, StampAndCompletionChangeTheArea)
{
    // A fixed clock, so that the times in both answers can be compared exactly.
    m_server.switches().ServerTime = QStringLiteral("2026/12/14 10:11:12");
    // The last argument asks for the second closing empty line, which the check on the end of the
    // request looks for.
    const TTusinAnswer stamp = m_core->Request(
        CloudStampRequest(m_core->Sserial, QStringLiteral("ID9"), QStringLiteral("06"), m_core->fOpName, m_core->fPcName, true));
    EXPECT_EQ(stamp.result(6), QStringLiteral("000"));
    // ReadStampTime takes the time out of the answer and puts it into sWHizuke in date form.
    ASSERT_TRUE(m_core->ReadStampTime(stamp));
    EXPECT_EQ(m_core->sWHizuke, QStringLiteral("2026/12/14 10:11:12"));
    EXPECT_TRUE(m_server.requests().last().endsWith("Connection: Close\r\n\r\n\r\n"));
    EXPECT_EQ(m_server.area("S1234", "ID9", 6).Share, QStringLiteral("2"));

    TTusinSendDone d;
    d.AreaDigits = QStringLiteral("06");
    d.Sg = Base64Param(QStringLiteral("株式会社テスト"));
    d.Nendo = 7;
    // Periods are sent as 12 digits down to the minute; the server stores 202404010000 as
    // 2024/04/01 00:00:00.
    d.Kis = QStringLiteral("202404010000");
    d.Kie = QStringLiteral("202503310000");
    d.Pa = QStringLiteral("pw12");
    d.Yobi = QStringLiteral("1700");
    d.OpName = m_core->fOpName;
    d.PcName = m_core->fPcName;
    const TTusinAnswer done = m_core->Request(SendDoneRequest(tcCloudSendDone, m_core->Sserial, QStringLiteral("ID9"), d));
    EXPECT_EQ(done.result(6), QStringLiteral("000"));
    // The completion's answer holds the time as 14 bare digits, so 2026/12/14 10:11:12 appears as
    // 20261214101112.
    EXPECT_EQ(done.part(5, 8), QStringLiteral("20261214101112"));
    const FakeArea a = m_server.area("S1234", "ID9", 6);
    // The stamp had set the share to 2; the completion returns it to 1, which frees the area for
    // others.
    EXPECT_EQ(a.Share, QStringLiteral("1"));
    EXPECT_EQ(a.DataName, QStringLiteral("株式会社テスト"));
    EXPECT_EQ(a.Kishu, QStringLiteral("2024/04/01 00:00:00"));
    EXPECT_EQ(a.Password, QStringLiteral("pw12"));
    // The trace never shows the communication password.
    for (const QString &t : m_server.trace())
        EXPECT_FALSE(t.contains(QLatin1String("pw12"))) << t.toStdString();
}
