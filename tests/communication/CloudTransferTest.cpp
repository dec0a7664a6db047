// Receiving a cloud-shared data set over the fake member server: the
// data set changes only after a whole, checked receive.
#include "TusinTestSupport.h"
#include "communication/DataTusinCore.h"
#include "communication/TusinZip.h"
#include "datasets/DataListFixture.h"

#include <QDirIterator>
#include <QRegularExpression>

#include <sys/stat.h>

namespace {
const QString Serial = QStringLiteral("S1234");
const QString Id = QStringLiteral("ID9");
const QString Entry = QStringLiteral("一覧の名前");
const QString StampTime = QStringLiteral("2026/12/14 09:08:07");
} // namespace

class CloudTransferTest : public DataListTest {
protected:
    void SetUp() override
    {
        ensureCoreApp();
        DataListTest::SetUp();
        ASSERT_TRUE(m_server.start());
        for (const char *sub : {"DATA/0012", "tmp/ComS", "tmp/ComR", "apptmp"})
            ASSERT_TRUE(QDir(m_root).mkpath(QString::fromLatin1(sub)));
        copyDb("tvacc2", "DATA/0012");
        m_dat = local("DATA/0012/tvacc2.fdb");
        SystemDef.TEMP = QStringLiteral("X:\\tmp");
        SystemDef.APPTEMP = QStringLiteral("X:\\apptmp");
        listRow(1, 12, QStringLiteral("X:\\DATA\\0012"), Entry);
        exec(m_dat, QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('t', 'k', '文字', '送信時')"));
        m_core = std::make_unique<TDataTusinCore>();
        m_core->Settings = FakeSettings(m_server);
        m_core->Settings.StepPauseMs = 0;
        m_core->Sserial = Serial;
        m_core->MyNumberStore = &m_store;
        m_core->HIBPATHDAT = QStringLiteral("X:\\DATA\\0012");
        m_core->SetIdentity(QStringLiteral("0025山田"), QStringLiteral("PC-01"));
        m_core->Hooks.StepLine = [this](int n, const QString &t, TTusinStepState) {
            m_steps << QString::number(n) + QLatin1Char(' ') + t;
        };
        m_core->Hooks.HideProgress = [this] { ++m_hidden; };
        AccInf.WEB_HOLDER = Id;
        AccInf.PASWORD = QStringLiteral("pw12");
        AccInf.CLOUD_LINE = 3;
        AccInf.SHOUGOU = QStringLiteral("株式会社デモ商事");
        AccInf.KISHU = TDateTime::fromDate(QDate(2024, 4, 1));
        AccInf.KIMATU = TDateTime::fromDate(QDate(2025, 3, 31));
        uploadPackage();
        AccInf.ENTTEXT = Entry;
        m_core->HENTTEXT = Entry;
        tvtest::FakeArea a;
        a.DataName = Entry;
        a.Password = QStringLiteral("pw12");
        m_server.setArea(Serial, Id, 3, a);
        m_core->FProcType = 21;
        ASSERT_TRUE(m_core->fnServerInfo());
        m_server.clearTrace();
        m_server.switches().ServerTime = StampTime;
        exec(m_dat, QStringLiteral("UPDATE ACCREG SET ATEXT='受信前' WHERE AGROUP='t'"));
        m_inode = inode();
    }
    void TearDown() override
    {
        m_core.reset();
        m_server.stop();
        DataListTest::TearDown();
    }

    // The package of the data set as sent from another computer.
    void uploadPackage()
    {
        ASSERT_TRUE(DM->fnAccDatConnected(QString(), QStringLiteral("X:\\DATA\\0012")));
        m_core->FProcType = 20;
        ASSERT_TRUE(m_core->fnSousinBackup(true));
        DM->fnAccDatDisConnected();
        ASSERT_TRUE(TusinZipCreate(local("tmp/ComS/cpacc.fbk3"), remote(),
                                   m_core->PackagePassword(AccInf.PASWORD)));
        QFile::remove(local("tmp/ComS/cpacc.fbk3"));
        QFile::remove(local("package.keep"));
        ASSERT_TRUE(QFile::copy(remote(), local("package.keep")));
    }
    void uploadPackageAgain()
    {
        QFile::remove(remote());
        ASSERT_TRUE(QFile::copy(local("package.keep"), remote()));
    }
    QString remote() { return m_server.ftpRoot(Id) + QStringLiteral("/03/cpacc.wen3"); }
    QString marker() const
    {
        return rows(m_dat, QStringLiteral("SELECT ATEXT FROM ACCREG WHERE AGROUP='t'")).join(QLatin1Char(','));
    }
    QString cloudTime() const
    {
        return rows(m_dat, QStringLiteral("SELECT CAST(CLOUD_TIME AS VARCHAR(30)) FROM ACCDEF1 WHERE REC=1")).value(0);
    }
    ino_t inode() const
    {
        struct stat st {};
        return ::stat(QFile::encodeName(m_dat).constData(), &st) == 0 ? st.st_ino : 0;
    }
    // Files left in the work folders and beside the data set.
    QStringList leftovers() const
    {
        QStringList out;
        for (const char *dir : {"tmp", "apptmp", "DATA/0012"}) {
            QDirIterator it(local(dir), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QFileInfo f(it.next());
                if (f.isFile() && f.fileName() != QLatin1String("tvacc2.fdb") && f.fileName() != QLatin1String("tvacc2.ini"))
                    out << f.filePath();
            }
        }
        return out;
    }
    QString share() { return m_server.area(Serial, Id, 3).Share; }

    tvtest::FakeMemberServer m_server;
    QString m_dat;
    NoMyNumberStore m_store;
    std::unique_ptr<TDataTusinCore> m_core;
    QStringList m_steps;
    int m_hidden = 0;
    ino_t m_inode = 0;
};

TEST_F(CloudTransferTest, ReceiveReplacesTheDataSetAndKeepsTheAreaInUse)
{
    EXPECT_FALSE(m_core->fnDataJyusin());
    for (const auto &e : m_sink.entries())
        ADD_FAILURE() << e.text.toStdString();
    EXPECT_EQ(marker(), QStringLiteral("送信時"));
    EXPECT_TRUE(cloudTime().startsWith(QLatin1String("2026-12-14 09:08:07"))) << cloudTime().toStdString();
    EXPECT_EQ(share(), QStringLiteral("2"));
    const QStringList trace = m_server.trace();
    ASSERT_FALSE(trace.isEmpty());
    EXPECT_TRUE(trace.first().contains(QLatin1String("Scode=1834&sSno=S1234&sFName=ID9&fSname=03&fOpName=")));
    EXPECT_EQ(trace.filter(QStringLiteral("FTP RETR")).size(), 1) << trace.join(QLatin1Char('\n')).toStdString();
    for (const QString &t : trace)
        EXPECT_FALSE(t.contains(QLatin1String("Scode=1731"))) << t.toStdString();
    EXPECT_EQ(leftovers(), QStringList());
    EXPECT_EQ(m_steps, (QStringList{"1 クラウドからデータ受信　実行中", "2 受信データ暗号解読", "3 受信データ圧縮解凍",
                                    "4 受信データ復元・照合", "1 クラウドからデータ受信　終了",
                                    "2 受信データ暗号解読　実行中", "2 受信データ暗号解読　終了",
                                    "3 受信データ圧縮解凍　実行中", "3 受信データ圧縮解凍　終了",
                                    "4 受信データ復元・照合　実行中", "4 受信データ復元　終了"}));
    EXPECT_TRUE(m_core->F5Enabled && m_core->F12Enabled);
}

// Kind 22 (a receive for copying) writes no receive time.
TEST_F(CloudTransferTest, ReceiveForCopyingWritesNoTime)
{
    m_core->FProcType = 22;
    EXPECT_FALSE(m_core->fnDataJyusin());
    for (const auto &e : m_sink.entries())
        ADD_FAILURE() << e.text.toStdString();
    EXPECT_TRUE(QFile::exists(local("apptmp/receive/tvacc2.fdb")));
    EXPECT_EQ(marker(), QStringLiteral("受信前"));
    EXPECT_EQ(cloudTime(), QString());
}

// The checks before the receive touch neither the area nor any file.
TEST_F(CloudTransferTest, ChecksStopBeforeTheServerIsAsked)
{
    const struct {
        const char *name;
        std::function<void(TDataTusinCore &)> setup;
        bool agree;
        const char *message; // null: the agree dialog refused, no message
    } cases[] = {
        {"area password", [](TDataTusinCore &c) { c.Pas_Word[2] = QStringLiteral("other"); }, true,
         "　\r\nクラウドデータと現在利用中のデータではパスワードが一致しません。\r\n "},
        {"entry renamed", [](TDataTusinCore &c) { c.HENTTEXT = QStringLiteral("前の名前"); }, true,
         "受信先データ名が変更されたので受信出来ません。"},
        {"area name differs, refused", [](TDataTusinCore &c) { c.Data_Name[2] = QStringLiteral("別名"); }, false,
         nullptr},
        {"empty area name, refused", [](TDataTusinCore &c) { c.Data_Name[2].clear(); }, false, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_sink.clear();
        TAreaTexts names = m_core->Data_Name, pws = m_core->Pas_Word;
        c.setup(*m_core);
        QStringList lines;
        m_core->Hooks.Agree = [&](const QString &, const QString &, const QStringList &l, const QString &) {
            lines = l;
            return c.agree;
        };
        EXPECT_TRUE(m_core->fnDataJyusin());
        if (c.message) {
            ASSERT_EQ(m_sink.count(), 1);
            EXPECT_EQ(m_sink.last().text, QString::fromUtf8(c.message));
        } else {
            EXPECT_EQ(m_sink.count(), 0);
            EXPECT_EQ(lines.value(0), QStringLiteral("データリスト名に違いがありました。"));
            EXPECT_EQ(lines.value(2), QStringLiteral("【受信先データのデータ名】：") + Entry);
            EXPECT_EQ(lines.value(3), QStringLiteral("【クラウドシェアデータ名】：") + m_core->Data_Name[2]);
        }
        EXPECT_EQ(m_server.trace(), QStringList());
        EXPECT_EQ(share(), QStringLiteral("1"));
        m_core->Data_Name = names;
        m_core->Pas_Word = pws;
        m_core->HENTTEXT = Entry;
    }
}

// An agreed name difference goes on with the receive.
TEST_F(CloudTransferTest, AgreedNameDifferenceReceives)
{
    m_core->Data_Name[2] = QStringLiteral("別名");
    m_core->Hooks.Agree = [](auto &&...) { return true; };
    EXPECT_FALSE(m_core->fnDataJyusin());
    EXPECT_EQ(marker(), QStringLiteral("送信時"));
}

// A receive that fails, is cut off or is cancelled at any step keeps the
// data set and its receive time, answers failure, gives the area back and
// leaves no work file.
TEST_F(CloudTransferTest, FailedReceivesLeaveTheDataSetAlone)
{
    const struct {
        const char *name;
        std::function<void()> setup;
        const char *message; // null: no message of the receive's own
        const char *reached;  // the last stage the receive reached
    } cases[] = {
        {"stamp refused", [this] { m_server.switches().ResultFor[1834] = QStringLiteral("901"); },
         "　\r\n受信開始処理サーバーエラー(901)\r\n ", "Scode=1834"},
        {"short stamp answer", [this] { m_server.switches().ShortAnswer = true; }, nullptr, "Scode=1834"},
        {"stamp dropped", [this] { m_server.switches().DropBeforeApply = true; },
         "　\r\n受信開始処理エラー\r\n ", "Scode=1834"},
        {"no remote file", [this] { QFile::remove(remote()); },
         "　\r\nダウンロードファイルが見つかりません。\r\n ", "FTP SIZE"},
        {"drop during RETR", [this] { m_server.switches().DropRetrAfter = 100; }, nullptr, "FTP RETR"},
        {"truncated file",
         [this] {
             QFile f(remote());
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             f.resize(f.size() / 2);
         },
         "解凍エラー", "FTP RETR"},
        {"wrong package password",
         [this] {
             AccInf.PASWORD = QStringLiteral("zz99");
             m_core->Pas_Word[2] = AccInf.PASWORD;
         },
         "解凍エラー", "FTP RETR"},
        {"restore failure", [this] { m_core->RestoreFault = [] { return false; }; },
         "データの復元に失敗しました。\r復元処理を中止しました。", "FTP RETR"},
        {"cancel during download",
         [this] { m_core->Hooks.Progress = [](qint64, qint64) { return false; }; }, nullptr, "FTP SIZE"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from a fresh server state and package.
        m_server.switches() = tvtest::FakeSwitches();
        m_server.switches().ServerTime = StampTime;
        uploadPackageAgain();
        m_sink.clear();
        m_server.clearTrace();
        c.setup();
        // The failure's own requests see the switches; the release after it
        // sees a sound server.
        m_core->Hooks.HideProgress = [this] {
            m_server.switches() = tvtest::FakeSwitches();
            m_server.switches().ServerTime = StampTime;
        };
        EXPECT_TRUE(m_core->fnDataJyusin());
        if (c.message) {
            ASSERT_FALSE(m_sink.entries().isEmpty());
            EXPECT_TRUE(m_sink.last().text.startsWith(QString::fromUtf8(c.message))) << m_sink.last().text.toStdString();
        } else {
            EXPECT_EQ(m_sink.count(), 0);
        }
        const QStringList trace = m_server.trace();
        EXPECT_FALSE(trace.filter(QString::fromUtf8(c.reached)).isEmpty()) << trace.join(QLatin1Char('\n')).toStdString();
        if (QString::fromUtf8(c.reached).startsWith(QLatin1String("Scode")))
            EXPECT_TRUE(trace.filter(QStringLiteral("FTP ")).isEmpty());
        EXPECT_EQ(marker(), QStringLiteral("受信前"));
        EXPECT_EQ(inode(), m_inode);
        EXPECT_EQ(cloudTime(), QString());
        EXPECT_EQ(share(), QStringLiteral("1"));
        EXPECT_TRUE(m_server.trace().last().contains(QLatin1String("Scode=1731"))) << m_server.trace().last().toStdString();
        EXPECT_EQ(leftovers(), QStringList());
        EXPECT_TRUE(m_core->F5Enabled && m_core->F12Enabled);
        m_core->RestoreFault = nullptr;
        m_core->Hooks.Progress = nullptr;
        AccInf.PASWORD = QStringLiteral("pw12");
        m_core->Pas_Word[2] = AccInf.PASWORD;
    }
}

namespace {
// The control requests and the FTP commands that change or check the area.
QStringList sendTrace(const QStringList &ATrace)
{
    QStringList out;
    for (const QString &t : ATrace) {
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Scode=(\\d+)")).match(t);
        if (t.startsWith(QLatin1String("REQ ")) && m.hasMatch())
            out << m.captured(1);
        else if (t.startsWith(QLatin1String("FTP ")))
            for (const char *cmd : {"SIZE", "RNFR", "RNTO", "STOR", "DELE"})
                if (t.mid(4).startsWith(QLatin1String(cmd)))
                    out << QString::fromLatin1(cmd);
    }
    return out;
}
const QString LaterTime = QStringLiteral("2026/12/14 09:30:00");
} // namespace

class CloudSendTest : public CloudTransferTest {
protected:
    void SetUp() override
    {
        CloudTransferTest::SetUp();
        m_core->FProcType = 20;
        AccInf.NENDO = 2024;
        exec(m_dat, QStringLiteral("UPDATE ACCREG SET ATEXT='送った' WHERE AGROUP='t'"));
        // The completion runs at a later server time than the start stamp.
        m_core->Hooks.StepLine = [this](int n, const QString &, TTusinStepState s) {
            if (n == 4 && s == TTusinStepState::Running)
                m_server.switches().ServerTime = LaterTime;
        };
        m_old = readRemote();
    }
    QByteArray readRemote()
    {
        QFile f(remote());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    bool bakLeft() { return QFile::exists(remote() + QStringLiteral("bak")); }
    QByteArray m_old;
};

TEST_F(CloudSendTest, SendStoresThePackageAndFreesTheArea)
{
    EXPECT_FALSE(m_core->fnDataSousin());
    for (const auto &e : m_sink.entries())
        ADD_FAILURE() << e.text.toStdString();
    EXPECT_EQ(sendTrace(m_server.trace()), (QStringList{"1834", "1726", "SIZE", "RNFR", "RNTO", "STOR", "SIZE", "SIZE",
                                                        "DELE", "1824"}))
        << m_server.trace().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(cloudTime().startsWith(QLatin1String("2026-12-14 09:30:00"))) << cloudTime().toStdString();
    EXPECT_EQ(share(), QStringLiteral("1"));
    EXPECT_FALSE(bakLeft());
    EXPECT_NE(readRemote(), m_old);
    EXPECT_EQ(leftovers(), QStringList());
    EXPECT_TRUE(m_core->F5Enabled && m_core->F12Enabled);

    // The package carries the data set: a later receive brings it back.
    exec(m_dat, QStringLiteral("UPDATE ACCREG SET ATEXT='後で変更' WHERE AGROUP='t'"));
    m_core->FProcType = 21;
    m_core->SetIdentity(QStringLiteral("0030佐藤"), QStringLiteral("PC-02"));
    ASSERT_TRUE(m_core->fnServerInfo());
    m_core->Hooks.StepLine = nullptr;
    EXPECT_FALSE(m_core->fnDataJyusin());
    EXPECT_EQ(marker(), QStringLiteral("送った"));
}

// Every failure of a send: its message, the remote file old or new and
// whole, no "bak" file, the area in use by this computer until the new
// package is confirmed on the server, the receive time, no work file.
TEST_F(CloudSendTest, FailedSendsKeepTheServerCopyWhole)
{
    const QString start = QStringLiteral("2026-12-14 09:08:07");
    const struct {
        const char *name;
        std::function<void()> setup;
        const char *message; // null: no message of the send's own
        bool newRemote;
        const char *share;
        QString time;
    } cases[] = {
        {"start stamp refused", [this] { m_server.switches().ResultFor[1834] = QStringLiteral("901"); },
         "　\r\n送信開始処理サーバーエラー(901)\r\n ", false, "1", QString()},
        {"entry renamed", [this] { m_core->HENTTEXT = QStringLiteral("前の名前"); },
         "送信元のデータ名が変更されたので送信出来ません。", false, "2", start},
        {"name differs, refused",
         [this] {
             m_core->Data_Name[2] = QStringLiteral("別名");
             m_core->Hooks.Agree = [](auto &&...) { return false; };
         },
         nullptr, false, "2", start},
        {"old package in the way", [this] { QDir(m_root).mkpath(QStringLiteral("tmp/ComS/cpacc.lzh")); },
         "旧圧縮ファイルが削除出来ません。", false, "2", start},
        {"FTP connection", [this] { m_core->Settings.FtpPort = 1; },
         "　\r\nサーバーの接続に失敗しました。\r\n ", false, "2", start},
        {"size differs after STOR", [this] { m_server.switches().WrongSizeAfterStor = true; },
         "送信処理に失敗しました。ウイルス対策ソフトを実行中の場合は、終了してから再度送信を行ってください。", false,
         "2", start},
        {"cancel during upload", [this] { m_core->Hooks.Progress = [](qint64, qint64) { return false; }; }, nullptr,
         false, "2", start},
        {"completion refused", [this] { m_server.switches().ResultFor[1824] = QStringLiteral("905"); },
         "　\r\nサーバーエラー(905)\r\n ", true, "1", start},
        {"completion dropped before applied",
         [this] {
             m_server.switches().DropCode = 1824;
             m_server.switches().DropBeforeApply = true;
         },
         "　\r\n送信エラー\r\n ", true, "1", start},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_server.switches() = tvtest::FakeSwitches();
        m_server.switches().ServerTime = StampTime;
        uploadPackageAgain();
        m_server.setArea(Serial, Id, 3, [] {
            tvtest::FakeArea a;
            a.DataName = Entry;
            a.Password = QStringLiteral("pw12");
            return a;
        }());
        exec(m_dat, QStringLiteral("UPDATE ACCDEF1 SET CLOUD_TIME = NULL WHERE REC=1"));
        ASSERT_TRUE(m_core->fnServerInfo());
        m_sink.clear();
        m_server.clearTrace();
        c.setup();
        EXPECT_TRUE(m_core->fnDataSousin());
        if (c.message) {
            ASSERT_FALSE(m_sink.entries().isEmpty());
            EXPECT_EQ(m_sink.last().text, QString::fromUtf8(c.message));
        } else {
            EXPECT_EQ(m_sink.count(), 0);
        }
        if (c.newRemote)
            EXPECT_NE(readRemote(), m_old);
        else
            EXPECT_EQ(readRemote(), m_old);
        EXPECT_FALSE(bakLeft());
        EXPECT_EQ(share(), QString::fromLatin1(c.share));
        if (c.time.isEmpty())
            EXPECT_EQ(cloudTime(), QString());
        else
            EXPECT_TRUE(cloudTime().startsWith(c.time)) << cloudTime().toStdString();
        EXPECT_EQ(leftovers(), QStringList());
        QDir(local("tmp/ComS/cpacc.lzh")).removeRecursively();
        m_core->HENTTEXT = Entry;
        m_core->Hooks.Agree = nullptr;
        m_core->Hooks.Progress = nullptr;
        m_core->Settings.FtpPort = m_server.ftpPort();
    }
}

// A completion whose answer is lost after the server applied it counts as
// done: the area shows the upload, its time goes into the data set.
TEST_F(CloudSendTest, CompletionLostAfterApplyIsReadFromTheArea)
{
    m_server.switches().DropCode = 1824;
    m_server.switches().DropAfterApply = true;
    EXPECT_FALSE(m_core->fnDataSousin());
    for (const auto &e : m_sink.entries())
        ADD_FAILURE() << e.text.toStdString();
    EXPECT_EQ(sendTrace(m_server.trace()).mid(sendTrace(m_server.trace()).size() - 2),
              (QStringList{"1824", "1726"}));
    EXPECT_TRUE(cloudTime().startsWith(QLatin1String("2026-12-14 09:30:00"))) << cloudTime().toStdString();
    EXPECT_EQ(share(), QStringLiteral("1"));
    EXPECT_NE(readRemote(), m_old);
}
