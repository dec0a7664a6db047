// Comparison, version texts and the cloud records of a data set.
#include "TusinTestSupport.h"
#include "communication/DataTusinCore.h"
#include "database/DataModuleFixture.h"

using tvtest::FakeMemberServer;

// Tests the version texts, the comparison of two data sets and the cloud and merge records that
// TDataTusinCore keeps in a data set's database, then the closing step of a receive against a fake
// server. The core reaches the database through HIBPATHDAT, while the tests reach the same one
// through m_dat, so they can prepare data with SQL and inspect what the core wrote.
// JyusinKanryouTest adds the running server, the login settings and the area on top of that
// fixture. Failures show as a false result together with a message in m_sink.
class DataTusinRecordsTest : public DataModuleTest {
protected:
    void SetUp() override
    {
        DataModuleTest::SetUp();
        copyAll();
        m_dat = local("dat/tvacc2.fdb");
        m_core = std::make_unique<TDataTusinCore>();
        m_core->FProcType = 21;
        // Must name the folder that holds m_dat, or value() would look at a different database
        // than the core.
        m_core->HIBPATHDAT = QStringLiteral("X:\\dat");
    }
    void TearDown() override
    {
        m_core.reset();
        DataModuleTest::TearDown();
    }
    // Gives an empty string when the query returns no row, so a missing row and an empty column
    // look the same.
    QString value(const QString &sql) const { return rows(m_dat, sql).value(0); }

    QString m_dat;
    std::unique_ptr<TDataTusinCore> m_core;
};

TEST_F(DataTusinRecordsTest, VersionTexts)
{
    // The year is the major number plus 8, padded to two digits: 15 gives 23 and 1 gives 09. Minor
    // 0 takes the plain suffix, and minor 1 takes 消改版 for 6, 11 and 15. The pairs 3.2 and 11.3
    // stay plain numbers.
    const struct {
        int major, minor;
        const char *text;
    } cases[] = {
        {15, 1, "23消改版"}, {11, 1, "19消改版"}, {6, 1, "14消改版"}, {15, 0, "23版"}, {3, 2, "3.2"},
        {2, 0, "10版"},      {1, 0, "09版"},      {17, 0, "25版"},    {11, 3, "11.3"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TDataTusinCore::GetDataVerText(c.major, c.minor), QString::fromUtf8(c.text))
            << c.major << "." << c.minor;
}

TEST_F(DataTusinRecordsTest, ComparisonListsEveryDifference)
{
    TDataInfomationRec base;
    base.Shougou = QStringLiteral("株式会社デモ商事");
    base.Kishu = QStringLiteral("2024/04/01");
    base.Kimatu = QStringLiteral("2025/03/31");
    base.TotalSiwake = 1200;
    struct Case {
        const char *name;
        std::function<void(TDataInfomationRec &)> change;
        QStringList lines;
    };
    // Empty lines mean that no dialog may appear. The journal check is one-sided: 1199 against
    // 1200 is reported, but 5000 passes. One trailing blank already makes the company names
    // differ.
    const Case cases[] = {
        {"same", [](TDataInfomationRec &) {}, {}},
        {"trailing blank",
         [](TDataInfomationRec &r) { r.Shougou += QLatin1Char(' '); },
         {QStringLiteral("会社名に違いがありました。"), QStringLiteral("　【復元元】：株式会社デモ商事 "),
          QStringLiteral("　【復元先】：株式会社デモ商事")}},
        {"fewer journals",
         [](TDataInfomationRec &r) { r.TotalSiwake = 1199; },
         {QStringLiteral("仕訳件数(修正・削除仕訳含む)が減っています。"), QStringLiteral("　【復元元】：1,199 件"),
          QStringLiteral("　【復元先】：1,200 件")}},
        {"more journals", [](TDataInfomationRec &r) { r.TotalSiwake = 5000; }, {}},
        {"period",
         [](TDataInfomationRec &r) { r.Kishu = QStringLiteral("2024/05/01"); },
         {QStringLiteral("期首に違いがありました。"), QStringLiteral("　【復元元】：2024/05/01"),
          QStringLiteral("　【復元先】：2024/04/01")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (bool agree : {true, false}) {
            // A fresh copy for each pass, otherwise the trailing-blank case would append a second
            // blank on the second pass.
            TDataInfomationRec source = base;
            c.change(source);
            int shown = 0;
            QString title, agreeText;
            // Takes the place of the dialog and returns the operator's answer. The call count is
            // needed because "not asked" and "asked and agreed" both end in true.
            m_core->Hooks.Agree = [&](const QString &t, const QString &, const QStringList &lines, const QString &a) {
                ++shown;
                title = t;
                agreeText = a;
                EXPECT_EQ(lines, c.lines);
                return agree;
            };
            // The operation word becomes part of the texts: 復元 turns up in 復元元, 復元先 and データ復元処理.
            const bool ok = m_core->fnDataSyougou(QStringLiteral("復元"), source, base);
            EXPECT_EQ(shown, c.lines.isEmpty() ? 0 : 1);
            EXPECT_EQ(ok, c.lines.isEmpty() || agree);
            if (shown) {
                EXPECT_EQ(title, QStringLiteral("データ照合チェックの結果"));
                EXPECT_EQ(agreeText, QStringLiteral("データ復元処理の続行に同意します。"));
            }
        }
    }
    // A record with nothing filled in is refused on either side, and the message tells source
    // (処理元) from target (処理先).
    TDataInfomationRec empty;
    EXPECT_FALSE(m_core->fnDataSyougou(QStringLiteral("復元"), empty, base));
    EXPECT_EQ(m_sink.last().text, QStringLiteral("復元処理元のデータ情報が不正です。\r"));
    EXPECT_FALSE(m_core->fnDataSyougou(QStringLiteral("復元"), base, empty));
    EXPECT_EQ(m_sink.last().text, QStringLiteral("復元処理先のデータ情報が不正です。\r"));
}

// The cloud columns exist from 11.0.1 on: older data sets are left alone.
TEST_F(DataTusinRecordsTest, CloudRecordsFollowTheDataVersion)
{
    const QString older = local("zen/tvacc2.fdb");
    // Brings this copy to 11.0.0, just below the version that has the columns.
    ASSERT_TRUE(tvtest::TestDatabases::applyScript(older, QStringLiteral("tvacc2_v11_0_0.sql")));
    m_core->HIBPATHDAT = QStringLiteral("X:\\zen");
    const TDateTime t = TDateTime::fromDateTime(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
    // True here means that nothing had to be done; the empty m_sink at the end confirms that no
    // message was raised either.
    EXPECT_TRUE(m_core->fnCloudTimeWrite(t));
    EXPECT_TRUE(m_core->fnDataVerCloudLine(false));
    ASSERT_TRUE(m_core->fnDataVerCloudLine(true));
    // fnDataVerCloudLine leaves the version it read in these fields.
    EXPECT_EQ(m_core->itDataVerMajor, 11);
    EXPECT_EQ(m_core->itDataVerMinor2, 0);

    ASSERT_TRUE(tvtest::TestDatabases::applyScript(m_dat, QStringLiteral("tvacc2_v11_0_1.sql")));
    // Starts from a non-zero value so that the reset to 0 below can be seen.
    exec(m_dat, QStringLiteral("UPDATE ACCDEF1 SET CLOUD_LINE = 4 WHERE REC = 1"));
    m_core->HIBPATHDAT = QStringLiteral("X:\\dat");
    EXPECT_TRUE(m_core->fnCloudTimeWrite(t));
    // Only the start is compared, since the cast may append fractions of a second.
    EXPECT_TRUE(value(QStringLiteral("SELECT CAST(CLOUD_TIME AS VARCHAR(30)) FROM ACCDEF1 WHERE REC=1")).startsWith(QLatin1String("2026-01-02 03:04:05")));
    EXPECT_TRUE(m_core->fnDataVerCloudLine(false));
    EXPECT_EQ(value(QStringLiteral("SELECT CLOUD_LINE FROM ACCDEF1 WHERE REC=1")), QStringLiteral("0"));
    EXPECT_EQ(m_sink.count(), 0);
}

TEST_F(DataTusinRecordsTest, MergeSettingsAndApprovedJournals)
{
    // Settings are stored as text even when their type is 整数, hence the string comparisons below.
    exec(m_dat, QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('基本設定', '合算データ区分', '整数', '2')"));
    exec(m_dat, QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('基本設定', '合算データ数', '整数', '3')"));
    EXPECT_TRUE(m_core->fnGassanKbnRead());
    EXPECT_EQ(m_core->gassanKb, QStringLiteral("2"));
    EXPECT_EQ(m_core->gassanSu, QStringLiteral("3"));
    // Differs from the stored 2 and 3, so the query below proves that the existing row was
    // overwritten.
    m_core->gassanKb = QStringLiteral("0");
    m_core->gassanSu = QStringLiteral("0");
    EXPECT_TRUE(m_core->fnGassanKbnWrite());
    EXPECT_EQ(value(QStringLiteral("SELECT ATEXT FROM ACCREG WHERE ACODE='合算データ区分'")), QStringLiteral("0"));
    EXPECT_FALSE(m_core->fnSyouninUmu());
}

class JyusinKanryouTest : public DataTusinRecordsTest {
protected:
    void SetUp() override
    {
        DataTusinRecordsTest::SetUp();
        ASSERT_TRUE(m_server.start());
        m_core->Settings = FakeSettings(m_server);
        m_core->Sserial = m_core->Settings.Sserial;
        m_core->SetIdentity(QStringLiteral("0025山田"), QStringLiteral("PC-01"));
        AccInf.WEB_HOLDER = QStringLiteral("ID9");
        AccInf.CLOUD_LINE = 7;
        m_server.switches().ServerTime = QStringLiteral("2026/12/14 09:08:07");
        // Counts the calls so that a test can check that the progress display is closed on failure
        // as well.
        m_core->Hooks.HideProgress = [this] { ++m_hidden; };
    }
    void TearDown() override
    {
        m_server.stop();
        DataTusinRecordsTest::TearDown();
    }
    FakeMemberServer m_server;
    int m_hidden = 0;
};

TEST_F(JyusinKanryouTest, StampsTheAreaAndWritesTheServerTime)
{
    ASSERT_TRUE(m_core->fnJyusinKanryou());
    // The server's time, not the local clock, ends up both in sWHizuke and in CLOUD_TIME.
    EXPECT_EQ(m_core->sWHizuke, QStringLiteral("2026/12/14 09:08:07"));
    EXPECT_TRUE(value(QStringLiteral("SELECT CAST(CLOUD_TIME AS VARCHAR(30)) FROM ACCDEF1 WHERE REC=1")).startsWith(QLatin1String("2026-12-14 09:08:07")));
    EXPECT_EQ(m_server.area("S1234", "ID9", 7).Share, QStringLiteral("2"));
    EXPECT_TRUE(m_server.trace().first().contains(QLatin1String("Scode=1834&sSno=S1234&sFName=ID9&fSname=07&fOpName=")));
    EXPECT_EQ(m_sink.count(), 0);
}

// A failed time write answers False and gives the area back: otherwise the
// next open would find the operator's own area in use.
TEST_F(JyusinKanryouTest, AFailedTimeWriteAnswersFalseAndReleasesTheArea)
{
    // The time write fails only after the server has stamped the area, which is why a release has
    // to follow.
    m_core->HIBPATHDAT = QStringLiteral("X:\\missing");
    EXPECT_FALSE(m_core->fnJyusinKanryou());
    bool shown = false;
    // Searches all entries, so the test does not depend on this message being the last one.
    for (const auto &e : m_sink.entries())
        shown = shown || e.text == QStringLiteral("ローカルデータの最終更新日付更新エラー");
    EXPECT_TRUE(shown);
    EXPECT_EQ(m_server.area("S1234", "ID9", 7).Share, QStringLiteral("1"));
    QStringList codes;
    // Cuts the four characters after "Scode=" from each request. The expected order is 1834 for
    // the completion, then 1731 for the release.
    for (const QString &t : m_server.trace())
        codes << t.section(QLatin1String("Scode="), 1).left(4);
    EXPECT_EQ(codes, (QStringList{QStringLiteral("1834"), QStringLiteral("1731")}));
}

TEST_F(JyusinKanryouTest, ServerAndConnectionFailures)
{
    m_server.switches().Result = QStringLiteral("930");
    EXPECT_FALSE(m_core->fnJyusinKanryou());
    EXPECT_EQ(m_sink.last().text, QStringLiteral("　\r\n完了処理サーバーエラー(930)\r\n "));
    // Cleared so that the next failure comes from the dropped connection and not from code 930.
    m_server.switches().Result.clear();
    m_server.switches().DropAfterLines = 5;
    EXPECT_FALSE(m_core->fnJyusinKanryou());
    EXPECT_EQ(m_sink.last().text, QStringLiteral("　\r\n受信完了処理エラー\r\n "));
    m_core->Settings.Host.clear();
    EXPECT_FALSE(m_core->fnJyusinKanryou());
    EXPECT_EQ(m_sink.last().text, QStringLiteral("　\r\nサーバーに接続出来ません。(完了処理)\r\n "));
    // One call for each of the three failures: server error, broken answer, no connection.
    EXPECT_EQ(m_hidden, 3);
    // None of the failures may leave a time in the data set.
    EXPECT_TRUE(rows(m_dat, QStringLiteral("SELECT CLOUD_TIME FROM ACCDEF1 WHERE REC=1")).value(0).isEmpty());
}
