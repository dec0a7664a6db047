// The FTP layer against the fake member server.
#include "TusinTestSupport.h"
#include "communication/TusinFtp.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

using tvtest::FakeFtpTls;
using tvtest::FakeMemberServer;

// Each test gets a running fake server, settings that point at it and a local file of random
// bytes. The tests drive the client from ftp() and then check three things: what its calls return,
// what lies in the server's folder, and which commands the server traced.
class TusinFtpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.start());
        m_settings = FakeSettings(m_server);
        m_local = m_tmp.filePath(QStringLiteral("cpacc.wen3"));
        // 3 * 1024 * 1024 + 17 is 3145745 bytes. The odd size means a transfer in even-sized
        // blocks has to end with a partial one.
        m_data.resize(3 * 1024 * 1024 + 17);
        // The fixed seed gives the same bytes on every run. Only the low 8 bits of each number are
        // kept, so bytes such as CR and LF turn up among them, which a text-mode transfer could
        // alter.
        QRandomGenerator gen(7);
        for (char &c : m_data)
            c = char(gen.generate());
        // f goes out of scope at the end of SetUp, which flushes and closes the file before a test
        // stores it.
        QFile f(m_local);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(m_data);
    }
    std::unique_ptr<TTusinFtp> ftp()
    {
        // Built anew on each call, so a test must edit m_settings first and call ftp() afterwards,
        // as the TLS test does.
        return std::make_unique<TTusinFtp>(m_settings, m_server.host(), QStringLiteral("ID9"), m_server.ftpPassword());
    }
    QStringList commands()
    {
        QStringList out;
        // Keeps the bare command word of the FTP trace lines: "FTP TYPE I" loses its first 4
        // characters and is cut at the next blank, which leaves "TYPE".
        for (const QString &t : m_server.trace())
            if (t.startsWith(QLatin1String("FTP ")))
                out << t.mid(4).section(QLatin1Char(' '), 0, 0);
        return out;
    }
    // Reads from the server's folder on disk without going through the client. A file that cannot
    // be opened gives an empty array, the same as an empty file.
    QByteArray remote(const QString &rel) { 
        QFile f(QDir(m_server.ftpRoot(QStringLiteral("ID9"))).filePath(rel));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    FakeMemberServer m_server;
    TTusinSettings m_settings;
    QTemporaryDir m_tmp;
    QString m_local;
    QByteArray m_data;
};

TEST_F(TusinFtpTest, StoreRenameRetrieveAndDeleteInAnAreaFolder)
{
    auto f = ftp();
    ASSERT_TRUE(f->Connect()) << f->lastError().toStdString();
    EXPECT_FALSE(f->Secure());
    ASSERT_TRUE(f->ChangeDir(QStringLiteral("/03")));
    // -1 means the file is not there, which keeps it apart from an empty file with size 0.
    EXPECT_EQ(f->Size(QStringLiteral("cpacc.wen3")), -1);
    qint64 lastDone = 0;
    // The callback receives the bytes done so far and returns true to go on. Its last call has to
    // report the full 3145745 bytes.
    ASSERT_TRUE(f->Store(m_local, QStringLiteral("cpacc.wen3"), [&](qint64 done, qint64) {
        lastDone = done;
        return true;
    })) << f->lastError().toStdString();
    EXPECT_EQ(lastDone, m_data.size());
    EXPECT_EQ(remote(QStringLiteral("03/cpacc.wen3")), m_data);
    EXPECT_EQ(f->Size(QStringLiteral("cpacc.wen3")), m_data.size());
    ASSERT_TRUE(f->Rename(QStringLiteral("cpacc.wen3"), QStringLiteral("cpacc.wen3bak")));
    EXPECT_EQ(f->Size(QStringLiteral("cpacc.wen3")), -1);
    const QString back = m_tmp.filePath(QStringLiteral("back.wen3"));
    // The third argument is the size the caller expects; the download goes to a second local name
    // so that it can be compared with the original data.
    ASSERT_TRUE(f->Retrieve(QStringLiteral("cpacc.wen3bak"), back, m_data.size())) << f->lastError().toStdString();
    QFile b(back);
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    EXPECT_EQ(b.readAll(), m_data);
    ASSERT_TRUE(f->Delete(QStringLiteral("cpacc.wen3bak")));
    EXPECT_EQ(f->Size(QStringLiteral("cpacc.wen3bak")), -1);
    f->Quit();

    const QStringList c = commands();
    EXPECT_TRUE(c.contains(QStringLiteral("STOR")));
    EXPECT_TRUE(c.contains(QStringLiteral("RETR")));
    EXPECT_TRUE(c.contains(QStringLiteral("TYPE")));
    EXPECT_TRUE(c.contains(QStringLiteral("EPSV")) || c.contains(QStringLiteral("PASV")));
    EXPECT_FALSE(c.contains(QStringLiteral("PORT")) || c.contains(QStringLiteral("EPRT"))); // passive only
    EXPECT_FALSE(c.contains(QStringLiteral("APPE"))); // whole files, never appended
    EXPECT_TRUE(m_server.trace().contains(QStringLiteral("FTP PASS ***")));
    EXPECT_TRUE(m_server.trace().contains(QStringLiteral("FTP TYPE I")));
}

TEST_F(TusinFtpTest, AMissingAreaFolderIsReported)
{
    m_server.switches().MissingFolders = {QStringLiteral("05")};
    auto f = ftp();
    ASSERT_TRUE(f->Connect());
    EXPECT_FALSE(f->ChangeDir(QStringLiteral("/05")));
    // A refused folder change must leave the session usable, so the next one on the same
    // connection succeeds.
    EXPECT_TRUE(f->ChangeDir(QStringLiteral("/06")));
}

// The layer hands the caller what the server claims; the size check after
// a store must see a lying SIZE, and sizes past 2^31 stay whole.
TEST_F(TusinFtpTest, SizesAreSixtyFourBitAndAsTheServerTellsThem)
{
    m_server.switches().WrongSizeAfterStor = true;
    auto f = ftp();
    ASSERT_TRUE(f->Connect());
    ASSERT_TRUE(f->ChangeDir(QStringLiteral("/01")));
    ASSERT_TRUE(f->Store(m_local, QStringLiteral("cpacc.wen3")));
    // With the switch on, the server reports one byte too many: 3145746 for the 3145745 stored.
    EXPECT_EQ(f->Size(QStringLiteral("cpacc.wen3")), m_data.size() + 1);
    // The cast comes before the shift because 1 << 31 does not fit a 32-bit int. The value is
    // 2147483653, which would turn negative if the size passed through 32 bits anywhere.
    m_server.switches().SizeOverride = (qint64(1) << 31) + 5;
    EXPECT_EQ(f->Size(QStringLiteral("cpacc.wen3")), (qint64(1) << 31) + 5);
}

TEST_F(TusinFtpTest, AShortDownloadFailsAndLeavesNoFile)
{
    auto f = ftp();
    ASSERT_TRUE(f->Connect());
    ASSERT_TRUE(f->ChangeDir(QStringLiteral("/02")));
    ASSERT_TRUE(f->Store(m_local, QStringLiteral("cpacc.wen3")));
    // Set only after the store has succeeded. The download then breaks off at 100000 of 3145745
    // bytes, and the partial local file has to be gone as well.
    m_server.switches().DropRetrAfter = 100000;
    const QString back = m_tmp.filePath(QStringLiteral("short.wen3"));
    EXPECT_FALSE(f->Retrieve(QStringLiteral("cpacc.wen3"), back, m_data.size()));
    EXPECT_FALSE(QFile::exists(back));
    // A missing remote file fails as well.
    m_server.switches().DropRetrAfter = -1;
    // The drop switch is back at -1, so this failure comes from the missing name and not from a
    // broken transfer.
    EXPECT_FALSE(f->Retrieve(QStringLiteral("none.wen3"), back, -1));
    EXPECT_FALSE(QFile::exists(back));
}

TEST_F(TusinFtpTest, CancelStopsATransfer)
{
    auto f = ftp();
    ASSERT_TRUE(f->Connect());
    ASSERT_TRUE(f->ChangeDir(QStringLiteral("/04")));
    // The callback returns true while nothing has been sent and false as soon as done is above 0,
    // so the stop comes once bytes have moved.
    EXPECT_FALSE(f->Store(m_local, QStringLiteral("cpacc.wen3"), [](qint64 done, qint64) { return done == 0; }));
    // Store returns false for a cancel and for an error alike; Cancelled() is what tells the two
    // apart.
    EXPECT_TRUE(f->Cancelled());
    EXPECT_EQ(f->lastError(), QStringLiteral("cancelled"));
}

TEST_F(TusinFtpTest, ExplicitTlsAsTheSettingAsks)
{
    // Each row gives the server's TLS mode, the client's setting and whether the client has the
    // right CA file, then the expected outcome. Try accepts a plain session only when the server
    // offers no TLS; an offered but untrusted certificate fails and does not fall back to plain.
    // Required fails when TLS is not offered.
    const struct {
        const char *name;
        FakeFtpTls server;
        TTusinFtpTls client;
        bool trusted;
        bool works;
        bool secure;
    } cases[] = {
        {"try, not offered", FakeFtpTls::Off, TTusinFtpTls::Try, true, true, false},
        {"try, offered", FakeFtpTls::Offered, TTusinFtpTls::Try, true, true, true},
        {"try, offered, untrusted", FakeFtpTls::Offered, TTusinFtpTls::Try, false, false, false},
        {"required, not offered", FakeFtpTls::Off, TTusinFtpTls::Required, true, false, false},
        {"required by the server", FakeFtpTls::Required, TTusinFtpTls::Required, true, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_server.switches().FtpTls = c.server;
        // commands() reads the whole trace, so a PASS left from an earlier case would break the
        // check on refused sessions.
        m_server.clearTrace();
        m_settings.FtpTls = c.client;
        // none.pem is never created, so the client has no CA to check the server's certificate
        // against.
        m_settings.CaFile = c.trusted ? m_server.caFile() : m_tmp.filePath(QStringLiteral("none.pem"));
        auto f = ftp();
        // The chain stops at the first step that fails, so lastError() in the check below belongs
        // to that step.
        const bool ok = f->Connect() && f->ChangeDir(QStringLiteral("/01")) &&
                        f->Store(m_local, QStringLiteral("cpacc.wen3")) &&
                        f->Retrieve(QStringLiteral("cpacc.wen3"), m_tmp.filePath(QStringLiteral("t.wen3")), m_data.size());
        EXPECT_EQ(ok, c.works) << f->lastError().toStdString();
        if (ok) {
            EXPECT_EQ(f->Secure(), c.secure);
        }
        f->Quit();
        // Refused sessions never send the password.
        if (!c.works) {
            EXPECT_FALSE(commands().contains(QStringLiteral("PASS")));
        }
        if (c.secure && c.works) {
            // PROT P puts the data connections under TLS too. AUTH TLS alone covers just the
            // control connection, and the files would travel in the clear.
            EXPECT_TRUE(m_server.trace().contains(QStringLiteral("FTP PROT P")));
        }
    }
}
