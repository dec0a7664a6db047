// Receiving a cloud-shared data set over the fake member server: the
// data set changes only after a whole, checked receive.
#include "CloudTransferFixture.h"
#include "foundation/WorkPlace.h"
#include "SecondProgram.h"
#include "communication/CloudShareTusin.h"
#include "communication/EscKeyHook.h"
#include "platform/os/PathMap.h"

#include <QProcess>

#include <cstdio>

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
    // The copy lies in the receive's own place in the work folder.
    EXPECT_TRUE(m_core->FJDPath.startsWith(QStringLiteral("X:\\apptmp\\~wp_"))) << m_core->FJDPath.toStdString();
    EXPECT_TRUE(m_core->FJDPath.endsWith(QStringLiteral("\\receive"))) << m_core->FJDPath.toStdString();
    EXPECT_EQ(rows(PathMap::toLocal(m_core->FJDPath) + QStringLiteral("/tvacc2.fdb"),
                   QStringLiteral("SELECT ATEXT FROM ACCREG WHERE AGROUP='t'")),
              QStringList{QStringLiteral("送信時")});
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
        {"drop during RETR", [this] { m_server.switches().DropRetrAfter = 100; },
         "　\r\nデータの受信に失敗しました。\r\n ", "FTP RETR"},
        // The whole file arrived, but the transfer was never confirmed.
        {"cut off after the download", [this] { m_server.switches().HangUpAfterRetr = true; },
         "　\r\nデータの受信に失敗しました。\r\n ", "FTP RETR"},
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
        if (QString::fromUtf8(c.reached).startsWith(QLatin1String("Scode"))) {
            EXPECT_TRUE(trace.filter(QStringLiteral("FTP ")).isEmpty());
        }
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
void plantBytes(const QString &APath, const QByteArray &ABytes)
{
    QFile f(APath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(ABytes);
}
QByteArray plantedBytes(const QString &APath)
{
    QFile f(APath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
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
            // Packing starts: the backup is taken away or made unreadable, or
            // a folder takes the package's name.
            if (n == 2 && s == TTusinStepState::Running) {
                if (m_backupAtPacking == 1 || m_backupAtPacking == 2)
                    QFile::remove(jobPlaceFile("ComS", QStringLiteral("cpacc.fbk3")));
                if (m_backupAtPacking == 2)
                    QDir().mkpath(jobPlaceFile("ComS", QStringLiteral("cpacc.fbk3")));
                if (m_backupAtPacking == 3)
                    QDir().mkpath(jobPlaceFile("ComS", QStringLiteral("cpacc.lzh")));
            }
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
    int m_backupAtPacking = 0; // 1: removed, 2: a folder in its place, 3: a folder at the package's name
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

// Another program's send and receive work in the same temporary folders at
// the same time: each job packs and unpacks in a place of its own there, so
// neither the files at the names older programs used nor another job's place
// are touched, and each job's place goes when it ends.
TEST_F(CloudSendTest, SendAndReceiveWorkInPlacesOfTheirOwn)
{
    const QByteArray theirs("another program's file");
    const QStringList fixedNames{QStringLiteral("tmp/ComS/cpacc.fbk3"), QStringLiteral("tmp/ComS/cpacc.lzh"),
                                 QStringLiteral("tmp/ComS/cpacc.wen3"), QStringLiteral("tmp/ComR/cpacc.fbk3"),
                                 QStringLiteral("tmp/ComR/cpacc.lzh"), QStringLiteral("tmp/ComR/cpacc.wen3")};
    for (const QString &name : fixedNames)
        plantBytes(local(name), theirs);
    // A receive of another program, running.
    TWorkPlace other(QStringLiteral("X:\\tmp\\ComR"));
    ASSERT_EQ(other.Make(), 0);
    plantBytes(PathMap::toLocal(other.File(QStringLiteral("cpacc.fbk3"))), theirs);

    QStringList seen;
    m_core->Hooks.StepLine = [&](int n, const QString &, TTusinStepState s) {
        if (n == 4 && s == TTusinStepState::Running)
            m_server.switches().ServerTime = LaterTime;
        // Packing: the send's files lie in its own place.
        if (n == 2 && s == TTusinStepState::Running)
            seen << jobPlaceFile("ComS", QString());
    };
    EXPECT_FALSE(m_core->fnDataSousin());
    for (const auto &e : m_sink.entries())
        ADD_FAILURE() << e.text.toStdString();
    EXPECT_NE(readRemote(), m_old);

    m_core->FProcType = 21;
    m_core->SetIdentity(QStringLiteral("0030佐藤"), QStringLiteral("PC-02"));
    exec(m_dat, QStringLiteral("UPDATE ACCREG SET ATEXT='後で変更' WHERE AGROUP='t'"));
    ASSERT_TRUE(m_core->fnServerInfo());
    // The receive's unpacking in ComR has to tell its place from the other's.
    m_core->Hooks.StepLine = [&](int n, const QString &, TTusinStepState s) {
        if (n == 3 && s == TTusinStepState::Running) {
            const QDir comR(local("tmp/ComR"));
            const QStringList places = comR.entryList({QStringLiteral("~wp_*")}, QDir::Dirs);
            EXPECT_EQ(places.size(), 2) << places.join(QLatin1Char(' ')).toStdString();
            for (const QString &p : places)
                if (comR.filePath(p) != PathMap::toLocal(other.Folder()))
                    seen << comR.filePath(p) + QLatin1Char('/');
        }
    };
    EXPECT_FALSE(m_core->fnDataJyusin());
    EXPECT_EQ(marker(), QStringLiteral("送った"));

    ASSERT_EQ(seen.size(), 2) << seen.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(seen[0].startsWith(local("tmp/ComS/~wp_"))) << seen[0].toStdString();
    EXPECT_TRUE(seen[1].startsWith(local("tmp/ComR/~wp_"))) << seen[1].toStdString();
    for (const QString &place : seen)
        EXPECT_FALSE(QFileInfo::exists(place)) << place.toStdString();
    for (const QString &name : fixedNames)
        EXPECT_EQ(plantedBytes(local(name)), theirs) << name.toStdString();
    EXPECT_EQ(plantedBytes(PathMap::toLocal(other.File(QStringLiteral("cpacc.fbk3")))), theirs);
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
        {"old package in the way", [this] { m_backupAtPacking = 3; },
         "旧圧縮ファイルが削除出来ません。", false, "2", start},
        {"backup gone before packing", [this] { m_backupAtPacking = 1; },
         "　\r\nバックアップファイルが見つかりません。\r\n ", false, "2", start},
        {"pack failure", [this] { m_backupAtPacking = 2; }, "圧縮エラー", false, "2", start},
        // The agreed name check runs just before the backup: a folder in
        // place of the backup file makes the backup itself fail.
        {"backup failure",
         [this] {
             m_core->Data_Name[2] = QStringLiteral("別名");
             m_core->Hooks.Agree = [this](auto &&...) {
                 return QDir().mkpath(jobPlaceFile("ComS", QStringLiteral("cpacc.fbk3")));
             };
         },
         "データの保存に失敗しました。\r保存処理を中止しました。", false, "2", start},
        {"FTP connection", [this] { m_core->Settings.FtpPort = 1; },
         "　\r\nサーバーの接続に失敗しました。\r\n ", false, "2", start},
        {"size differs after STOR", [this] { m_server.switches().WrongSizeAfterStor = true; },
         "送信処理に失敗しました。ウイルス対策ソフトを実行中の場合は、終了してから再度送信を行ってください。", false,
         "2", start},
        {"drop during STOR", [this] { m_server.switches().DropStorAfter = 100; },
         "　\r\nデータの送信に失敗しました。\r\n ", false, "2", start},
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
            // The package names its failing step after the text.
            if (QString::fromUtf8(c.message) == QStringLiteral("圧縮エラー"))
                EXPECT_TRUE(m_sink.last().text.startsWith(QStringLiteral("圧縮エラー("))) << m_sink.last().text.toStdString();
            else
                EXPECT_EQ(m_sink.last().text, QString::fromUtf8(c.message));
        } else {
            EXPECT_EQ(m_sink.count(), 0);
        }
        EXPECT_FALSE(TEscKeyHook::Installed());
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
        QDir(local("tmp/ComS/cpacc.fbk3")).removeRecursively();
        m_backupAtPacking = 0;
        m_core->HENTTEXT = Entry;
        m_core->Hooks.Agree = nullptr;
        m_core->Hooks.Progress = nullptr;
        m_core->Settings.FtpPort = m_server.ftpPort();
    }
}

// An area folder missing on the server stops the send before anything is
// stored: no completion, the area stays held by this computer.
TEST_F(CloudSendTest, MissingAreaFolderStopsBeforeTheUpload)
{
    m_server.switches().MissingFolders = QStringList{QStringLiteral("03")};
    EXPECT_TRUE(m_core->fnDataSousin());
    ASSERT_EQ(m_sink.count(), 1);
    EXPECT_EQ(m_sink.last().text, QStringLiteral("　\r\n転送先のディレクトリが存在しません。\r\n "));
    const QStringList trace = sendTrace(m_server.trace());
    EXPECT_EQ(trace, (QStringList{"1834", "1726"})) << m_server.trace().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(m_server.trace().filter(QStringLiteral("FTP CWD")).isEmpty());
    EXPECT_EQ(share(), QStringLiteral("2"));
    EXPECT_EQ(m_server.area(Serial, Id, 3).OpB64, QString::fromLatin1(QStringLiteral("0025山田").toUtf8().toBase64()));
    EXPECT_TRUE(cloudTime().startsWith(QLatin1String("2026-12-14 09:08:07"))) << cloudTime().toStdString();
    EXPECT_EQ(marker(), QStringLiteral("送った"));
    EXPECT_EQ(leftovers(), QStringList());
    EXPECT_FALSE(TEscKeyHook::Installed());
    EXPECT_TRUE(m_core->F5Enabled && m_core->F12Enabled);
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

// The cloud-share operations on a data set whose area is 3.
class CloudShareTest : public CloudTransferTest {
protected:
    void SetUp() override
    {
        CloudTransferTest::SetUp();
        exec(m_dat, QStringLiteral("UPDATE ACCDEF1 SET CLOUD_LINE = 3, ENTTEXT = '一覧の名前', WEB_HOLDER = 'ID9', PASWORD = 'pw12' WHERE REC = 1"));
        // The package carries the same settings.
        exec(m_dat, QStringLiteral("UPDATE ACCREG SET ATEXT='送信時' WHERE AGROUP='t'"));
        uploadPackage();
        exec(m_dat, QStringLiteral("UPDATE ACCREG SET ATEXT='受信前' WHERE AGROUP='t'"));
        m_core->ComputerName = QStringLiteral("PC-01");
        m_core->Hooks.Agree = [](auto &&...) { return false; };
        AppType = vqatSA;
    }
    void TearDown() override
    {
        AppType = vqatSA;
        CloudTransferTest::TearDown();
    }
    void area(const QString &AUpDay, const QString &AShare, const QString &AOp, const QString &APc)
    {
        tvtest::FakeArea a;
        a.DataName = Entry;
        a.Password = QStringLiteral("pw12");
        a.UpDay = AUpDay;
        a.Share = AShare;
        a.OpB64 = QString::fromLatin1(AOp.toUtf8().toBase64());
        a.PcB64 = QString::fromLatin1(APc.toUtf8().toBase64());
        m_server.setArea(Serial, Id, 3, a);
    }
    QString path() const { return QStringLiteral("X:\\DATA\\0012"); }
};

TEST_F(CloudShareTest, ReceiveDecisionTable)
{
    const QString own = QStringLiteral("2026/12/01 10:00:00");
    // Operator 10012 keeps the last four digits of its code.
    const QString me = QStringLiteral("0012担当者一");
    const struct {
        const char *name;
        QString upDay, share, op, pc;
        TVqAppType app;
        int copy;
        int result;
        bool transfer;
        const char *message;
    } cases[] = {
        {"own, same operator and computer", own, "2", me, "PC-01", vqatCS, 0, 0, false, nullptr},
        {"own, blank operator and computer", own, "1", "", "", vqatCS, 0, 0, false, nullptr},
        {"own time, other computer, client/server", own, "2", me, "PC-09", vqatCS, 0, 1, false,
         "現在使用中のため選択できません。\r\nオペレータコード: [ 12 ]\r\nオペレータ名:     [ 担当者一 ]\r\n"
         "コンピュータ名:   [ PC-09 ]"},
        {"own time, other computer, stand-alone", own, "2", me, "PC-09", vqatSA, 0, 0, false, nullptr},
        {"in use by another", "2026/12/02 08:00:00", "2", "0031佐藤", "PC-09", vqatSA, 0, 1, false,
         "現在使用中のため選択できません。\r\nオペレータコード: [ 31 ]\r\nオペレータ名:     [ 佐藤 ]\r\n"
         "コンピュータ名:   [ PC-09 ]"},
        {"in use, blank operator", "2026/12/02 08:00:00", "2", "", "PC-09", vqatSA, 0, 1, false,
         "現在使用中のため選択できません。 "},
        {"in use, code not a number", "2026/12/02 08:00:00", "2", "ab 1佐藤", "PC-09", vqatSA, 0, 1, false,
         "現在使用中のため選択できません。\r\nオペレータコード: [  ]\r\nオペレータ名:     [ 佐藤 ]\r\n"
         "コンピュータ名:   [ PC-09 ]"},
        {"no use time", "0000/00/00 00:00:00", "1", "", "", vqatSA, 0, 0, true, nullptr},
        {"newer use time, free", "2026/12/02 08:00:00", "1", "", "", vqatSA, 0, 0, true, nullptr},
        {"copy, own and in use", own, "2", me, "PC-01", vqatSA, 2, 5, false,
         "現在使用中のため、先にデータを選択して、クラウドシェア領域へ送信してください。"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        exec(m_dat, QStringLiteral("UPDATE ACCDEF1 SET CLOUD_TIME = '2026-12-01 10:00:00' WHERE REC = 1"));
        exec(m_dat, QStringLiteral("UPDATE ACCREG SET ATEXT='受信前' WHERE AGROUP='t'"));
        uploadPackageAgain();
        area(c.upDay, c.share, c.op, c.pc);
        // The embedded engine serves local files only: the installation
        // type is switched for the decision alone, between the information
        // request and the next one.
        auto factory = m_core->ChannelFactory;
        m_core->ChannelFactory = [&, factory](const TTusinSettings &s) {
            struct Switching : ITusinChannel {
                std::unique_ptr<ITusinChannel> inner;
                TVqAppType app;
                TTusinAnswer exchange(const QByteArray &r, int n) override
                {
                    AppType = vqatSA;
                    TTusinAnswer a = inner->exchange(r, n);
                    if (r.contains("Scode=1726"))
                        AppType = app;
                    return a;
                }
            };
            auto ch = std::make_unique<Switching>();
            ch->inner = factory(s);
            ch->app = c.app;
            return ch;
        };
        m_sink.clear();
        m_server.clearTrace();
        EXPECT_EQ(m_core->Cloud_Jyusin(path(), 1, c.copy), c.result);
        AppType = vqatSA;
        m_core->ChannelFactory = factory;
        if (c.message) {
            ASSERT_EQ(m_sink.count(), 1);
            EXPECT_EQ(m_sink.last().text, QString::fromUtf8(c.message));
        } else {
            for (const auto &e : m_sink.entries())
                ADD_FAILURE() << e.text.toStdString();
        }
        const QStringList trace = m_server.trace();
        EXPECT_EQ(!trace.filter(QStringLiteral("FTP RETR")).isEmpty(), c.transfer);
        EXPECT_EQ(marker(), c.transfer ? QStringLiteral("送信時") : QStringLiteral("受信前"));
        if (c.result == 0) {
            // Received or re-stamped: the data set carries the new use time
            // and the area is held by this computer.
            EXPECT_TRUE(cloudTime().startsWith(QLatin1String("2026-12-14 09:08:07"))) << cloudTime().toStdString();
            EXPECT_EQ(share(), QStringLiteral("2"));
        } else {
            EXPECT_TRUE(cloudTime().startsWith(QLatin1String("2026-12-01 10:00:00"))) << cloudTime().toStdString();
        }
        EXPECT_FALSE(DM->IBDatabaseDAT.isConnected());
    }
}

// An error the receive cannot report itself (here the release after a
// failed download cannot reach the server) is not a completed receive.
TEST_F(CloudShareTest, AnExceptionDuringTheReceiveIsAFailure)
{
    area(QStringLiteral("2026/12/02 08:00:00"), QStringLiteral("1"), QString(), QString());
    QFile::remove(remote());
    exec(m_dat, QStringLiteral("UPDATE ACCDEF1 SET CLOUD_TIME = '2026-12-01 10:00:00' WHERE REC = 1"));
    m_core->Hooks.HideProgress = [this] {
        m_server.switches().DropCode = 1731;
        m_server.switches().DropBeforeApply = true;
    };
    EXPECT_EQ(m_core->Cloud_Jyusin(path(), 1, 0), 1);
    EXPECT_TRUE(m_sink.last().text.startsWith(QStringLiteral("クラウドシェアデータ受信処理中にエラーになりました。\r")))
        << m_sink.last().text.toStdString();
    // The error's own text on the line below the heading.
    EXPECT_FALSE(m_sink.last().text.section(QLatin1Char('\r'), 1).trimmed().isEmpty());
    EXPECT_EQ(marker(), QStringLiteral("受信前"));
    EXPECT_TRUE(cloudTime().startsWith(QLatin1String("2026-12-01 10:00:00")));
}

// Receive for use, then send back: the area ends free with the new package.
TEST_F(CloudShareTest, ReceiveThenSendBack)
{
    area(QStringLiteral("0000/00/00 00:00:00"), QStringLiteral("1"), QString(), QString());
    ASSERT_EQ(m_core->Cloud_Jyusin(path(), 1, 0), 0);
    EXPECT_EQ(share(), QStringLiteral("2"));
    QFile f(remote());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray old = f.readAll();
    f.close();
    m_server.switches().ServerTime = QStringLiteral("2026/12/14 11:00:00");
    EXPECT_EQ(m_core->Cloud_Sousin(path(), QString(), 1), 0);
    for (const auto &e : m_sink.entries())
        ADD_FAILURE() << e.text.toStdString();
    EXPECT_EQ(share(), QStringLiteral("1"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_NE(f.readAll(), old);
    EXPECT_TRUE(cloudTime().startsWith(QLatin1String("2026-12-14 11:00:00")));
    EXPECT_FALSE(DM->IBDatabaseDAT.isConnected());
    EXPECT_EQ(leftovers(), QStringList());
}

TEST_F(CloudShareTest, AreaStateOperations)
{
    EXPECT_EQ(m_core->Cloud_Kousin2(path()), 0);
    EXPECT_EQ(share(), QStringLiteral("2"));
    EXPECT_EQ(m_core->Cloud_Kousin(path()), 0);
    EXPECT_EQ(share(), QStringLiteral("1"));
    EXPECT_EQ(m_core->Cloud_Kousin(QString()), 1);
    AccInf.CLOUD_LINE = 0;
    EXPECT_EQ(m_core->Cloud_Kousin2(path()), 1);
    EXPECT_EQ(m_sink.last().text, QStringLiteral("クラウドシェア領域が設定されていません。"));
    EXPECT_EQ(share(), QStringLiteral("1"));
    EXPECT_EQ(m_sink.count(), 1);
}

// The receive for copying: the area's data set goes into the receive folder,
// the local data set stays as it is; a failure leaves no receive folder.
TEST_F(CloudShareTest, ReceiveForCopying)
{
    const struct {
        const char *name;
        QString share;
        std::function<void()> setup;
        int result;
        const char *message; // null: none; else the start of the last one
    } cases[] = {
        {"free area", "1", [] {}, 0, nullptr},
        {"in use", "2", [] {}, 1,
         "現在使用中のため選択できません。\r\nオペレータコード: [ 31 ]\r\nオペレータ名:     [ 佐藤 ]\r\n"
         "コンピュータ名:   [ PC-09 ]"},
        {"no remote file", "1", [this] { QFile::remove(remote()); }, 1,
         "　\r\nダウンロードファイルが見つかりません。\r\n "},
        {"restore failure", "1", [this] { m_core->RestoreFault = [] { return false; }; }, 1,
         "データの復元に失敗しました。\r復元処理を中止しました。"},
        // The release after the failure cannot reach the server: an error
        // the receive cannot report itself, never a received copy.
        {"error after the restore", "1",
         [this] {
             m_core->RestoreFault = [] { return false; };
             m_core->Hooks.HideProgress = [this] {
                 m_server.switches().DropCode = 1731;
                 m_server.switches().DropBeforeApply = true;
             };
         },
         1, "クラウドシェアデータ受信処理中にエラーになりました。\r"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_server.switches() = tvtest::FakeSwitches();
        m_server.switches().ServerTime = StampTime;
        uploadPackageAgain();
        area(QStringLiteral("2026/12/02 08:00:00"), c.share, QStringLiteral("0031佐藤"), QStringLiteral("PC-09"));
        m_sink.clear();
        m_steps.clear();
        c.setup();
        EXPECT_EQ(m_core->Cloud_Jyusin2(path(), 0), c.result);
        if (c.message) {
            ASSERT_FALSE(m_sink.entries().isEmpty());
            EXPECT_TRUE(m_sink.last().text.startsWith(QString::fromUtf8(c.message))) << m_sink.last().text.toStdString();
        } else {
            for (const auto &e : m_sink.entries())
                ADD_FAILURE() << e.text.toStdString();
        }
        // Received: the folder in the receive's own place, which the core
        // holds; else nothing is left in the work folder.
        const QStringList work =
            QDir(local("apptmp")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        if (c.result == 0) {
            EXPECT_TRUE(m_core->FJDPath.startsWith(QStringLiteral("X:\\apptmp\\~wp_")))
                << m_core->FJDPath.toStdString();
            EXPECT_TRUE(QFile::exists(PathMap::toLocal(m_core->FJDPath) + QStringLiteral("/tvacc2.fdb")));
            EXPECT_EQ(work.size(), 2) << work.join(QLatin1Char('|')).toStdString(); // the place and its mark
        } else {
            EXPECT_EQ(m_core->FJDPath, QString());
            EXPECT_EQ(work, QStringList());
        }
        EXPECT_EQ(marker(), QStringLiteral("受信前"));
        EXPECT_EQ(cloudTime(), QString());
        EXPECT_EQ(m_steps.value(0), QStringLiteral("0 クラウドシェア認証チェック　実行中"));
        EXPECT_FALSE(DM->IBDatabaseDAT.isConnected());
        m_core->RestoreFault = nullptr;
        m_core->Hooks.HideProgress = [this] { ++m_hidden; };
    }
    EXPECT_EQ(m_core->Cloud_Jyusin2(QString(), 0), 1);
}

// The service the screens call: one core for the run, made at the first
// call; receive for use, send back, the selection dialog's receive of a copy
// that is current and in use, and the release.
TEST_F(CloudShareTest, ServiceRunsTheOperationsOnOneCore)
{
    TCloudShareTusin service;
    int made = 0;
    service.OnCoreMade = [&](TDataTusinCore &c) {
        ++made;
        c.Settings = m_core->Settings;
        c.Sserial = Serial;
        c.MyNumberStore = &m_store;
        c.ComputerName = QStringLiteral("PC-01");
    };
    EXPECT_FALSE(service.HasCore());
    area(QStringLiteral("0000/00/00 00:00:00"), QStringLiteral("1"), QString(), QString());
    EXPECT_EQ(service.Receive(path()), 0);
    EXPECT_TRUE(service.HasCore());
    EXPECT_EQ(marker(), QStringLiteral("送信時"));
    EXPECT_EQ(share(), QStringLiteral("2"));
    // The data set is current here and this computer holds the area.
    EXPECT_EQ(service.ReceiveLatest(path()), 5);
    EXPECT_EQ(m_sink.last().text, QStringLiteral("現在使用中のため、先にデータを選択して、クラウドシェア領域へ送信してください。"));
    m_server.switches().ServerTime = QStringLiteral("2026/12/14 11:00:00");
    EXPECT_EQ(service.Send(path()), 0);
    EXPECT_EQ(share(), QStringLiteral("1"));
    EXPECT_TRUE(cloudTime().startsWith(QLatin1String("2026-12-14 11:00:00"))) << cloudTime().toStdString();
    EXPECT_EQ(service.ReceiveLatest(path()), 0);
    EXPECT_EQ(share(), QStringLiteral("2"));
    EXPECT_EQ(service.ReleaseArea(path()), 0);
    EXPECT_EQ(share(), QStringLiteral("1"));
    EXPECT_EQ(made, 1);
    EXPECT_EQ(leftovers(), QStringList());
}

// ------------------------------------------ two programs, one work folder

namespace {

// Set in the second program: the first one's test folder, whose work folder
// both receive through.
const char *TrSecondRoot = "TV_SECOND_RECEIVE_ROOT";
const QString TrCopied = QStringLiteral("@copied");
const QString TrRestoring = QStringLiteral("復元中、しばらくお待ちください…");
// Over the data set, and into a folder for copying.
const int TrKinds[] = {21, 22};

void trWaitLine()
{
    char line[16];
    ASSERT_NE(std::fgets(line, sizeof line, stdin), nullptr);
}

} // namespace

class TwoReceivesTest : public TSecondProgramFixture<CloudShareTest> {
protected:
    const char *secondProgramVariable() const override { return TrSecondRoot; }
    // The area's package sent from this program's data set holding AOwn.
    void packageOf(const QString &AOwn)
    {
        exec(m_dat, QStringLiteral("UPDATE ACCREG SET ATEXT='%1' WHERE AGROUP='t'").arg(AOwn));
        ASSERT_NO_FATAL_FAILURE(uploadPackage());
    }
    // Receives the area's package as AKind does. AAtRestore runs once the
    // receive's copy of the backup is in the work folder, before the engine
    // reads it.
    int receive(int AKind, const std::function<void()> &AAtRestore)
    {
        exec(m_dat, QStringLiteral("UPDATE ACCREG SET ATEXT='受信前' WHERE AGROUP='t'"));
        area(QStringLiteral("0000/00/00 00:00:00"), QStringLiteral("1"), QString(), QString());
        m_sink.clear();
        m_core->Hooks.ProgressLine = [&](const QString &ALine) {
            if (ALine == TrRestoring)
                AAtRestore();
        };
        const int result = AKind == 21 ? m_core->Cloud_Jyusin(path(), 1, 0) : m_core->Cloud_Jyusin2(path(), 0);
        m_core->Hooks.ProgressLine = nullptr;
        return result;
    }
    // The receive answered done without a box and brought AOwn: into the data
    // set (21) or into the folder it hands on for copying (22).
    void expectOwn(int AKind, int AResult, const QString &AOwn)
    {
        EXPECT_EQ(AResult, 0);
        for (const auto &e : m_sink.entries())
            ADD_FAILURE() << e.text.toStdString();
        if (AKind == 21) {
            EXPECT_EQ(marker(), AOwn);
            return;
        }
        EXPECT_EQ(marker(), QStringLiteral("受信前"));
        EXPECT_TRUE(m_core->FJDPath.startsWith(SystemDef.APPTEMP + QStringLiteral("\\~wp_")))
            << m_core->FJDPath.toStdString();
        ASSERT_FALSE(m_core->FJDPath.isEmpty());
        EXPECT_EQ(rows(PathMap::toLocal(m_core->FJDPath) + QStringLiteral("/tvacc2.fdb"),
                       QStringLiteral("SELECT ATEXT FROM ACCREG WHERE AGROUP='t'")),
                  QStringList{AOwn});
    }
    // Waits until the second program says its next copy is in.
    void waitCopied(QProcess &AChild)
    {
        ASSERT_NO_FATAL_FAILURE(WaitForSecondProgram(AChild, TrCopied, &m_secondOut));
        m_secondOut = m_secondOut.section(TrCopied, 1);
    }

    QString m_secondOut;
};

// The body of the second program of the case below: a receive of each kind,
// the second and later ones started on a line on its input; each says when
// its copy is in and waits for a line.
TEST_F(TwoReceivesTest, SecondProgram)
{
    PathMap::setMapping(QStringLiteral("W:"), qEnvironmentVariable(TrSecondRoot));
    SystemDef.APPTEMP = QStringLiteral("W:\\apptmp");
    for (const int kind : TrKinds) {
        SCOPED_TRACE(kind);
        if (kind != TrKinds[0]) {
            ASSERT_NO_FATAL_FAILURE(trWaitLine());
        }
        const int result = receive(kind, [] {
            std::printf("%s\n", TrCopied.toLatin1().constData());
            std::fflush(stdout);
            trWaitLine();
        });
        expectOwn(kind, result, QStringLiteral("送信時")); // the fixture's package
    }
}

// Two programs receive their own packages at once through one work folder,
// the second copying its backup in after the first's copy and before the
// first's engine reads it: each restores its own package, over its data set
// (21) or into the folder it hands on for copying (22).
TEST_F(TwoReceivesTest, EachReceiveRestoresItsOwnPackage)
{
    ASSERT_NO_FATAL_FAILURE(packageOf(QStringLiteral("first")));
    QProcess second;
    for (const int kind : TrKinds) {
        SCOPED_TRACE(kind);
        const int result = receive(kind, [&] {
            if (kind == TrKinds[0]) {
                StartSecondProgram(second, QStringLiteral("TwoReceivesTest.SecondProgram"),
                                   {{QString::fromLatin1(TrSecondRoot), m_root}});
            } else {
                second.write("next\n");
            }
            ASSERT_NO_FATAL_FAILURE(waitCopied(second));
        });
        second.write("go\n");
        expectOwn(kind, result, QStringLiteral("first"));
    }
    ASSERT_NO_FATAL_FAILURE(ExpectSecondProgramPassed(second, m_secondOut));
    // Only the place the first still hands on stays, with its mark.
    const QString place = m_core->FJDPath.section(QLatin1Char('\\'), -2, -2);
    EXPECT_EQ(QDir(local("apptmp")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name),
              (QStringList{place, place + QStringLiteral(".lock")}));
}

TEST(CloudShareService, InstallKeepsAServiceAlreadyThere)
{
    struct Other : ICloudShareService {
        int Receive(const QString &) override { return 0; }
        int Send(const QString &) override { return 0; }
        int ReceiveLatest(const QString &) override { return 0; }
        int ReleaseArea(const QString &) override { return 0; }
        int SendBack(const QString &) override { return 0; }
    } other;
    ICloudShareService *prev = setCloudShareService(&other);
    InstallCloudShareTusin();
    EXPECT_EQ(cloudShareService(), &other);
    RemoveCloudShareTusin();
    EXPECT_EQ(cloudShareService(), &other);
    setCloudShareService(nullptr);
    InstallCloudShareTusin();
    EXPECT_NE(dynamic_cast<TCloudShareTusin *>(cloudShareService()), nullptr);
    RemoveCloudShareTusin();
    EXPECT_EQ(cloudShareService(), nullptr);
    setCloudShareService(prev);
}
