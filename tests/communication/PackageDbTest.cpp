// The package databases: backup for a send, checked restore of a receive,
// and the commit that alone replaces the data set.
#include "TusinTestSupport.h"
#include "communication/DataTusinCore.h"
#include "communication/TusinFtp.h"
#include "communication/TusinZip.h"
#include "database/BackupTrailer.h"
#include "database/DataIniFile.h"
#include "database/DatabaseServices.h"
#include "database/MyNumberStore.h"
#include "datasets/DataListFixture.h"
#include "datasets/DataSentakuSeqFixture.h"
#include "datasets/DataSetMaintenance.h"
#include "datasets/SmallDisk.h"
#include "foundation/MessageSink.h"

#include <QDirIterator>

#include <optional>

namespace {

const QString Prefix = QStringLiteral("Pc0Xy9");

} // namespace

class PackageDbTest : public DataListTest {
protected:
    void SetUp() override
    {
        ensureCoreApp();
        DataListTest::SetUp();
        for (const char *sub : {"DATA/0012", "tmp/ComS", "tmp/ComR", "apptmp"})
            ASSERT_TRUE(QDir(m_root).mkpath(QString::fromLatin1(sub)));
        copyDb("tvacc2", "DATA/0012");
        m_dat = local("DATA/0012/tvacc2.fdb");
        SystemDef.TEMP = QStringLiteral("X:\\tmp");
        SystemDef.APPTEMP = QStringLiteral("X:\\apptmp");
        listRow(1, 12, QStringLiteral("X:\\DATA\\0012"), QStringLiteral("一覧の名前"));
        exec(m_dat, QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('t', 'k', '文字', '送信時')"));
        m_core = std::make_unique<TDataTusinCore>();
        m_core->FProcType = 21;
        m_core->HIBPATHDAT = QStringLiteral("X:\\DATA\\0012");
        m_core->MyNumberStore = &m_store;
        m_core->Settings.PackagePrefix = Prefix;
        m_core->Hooks.ProgressLine = [this](const QString &l) { m_lines << l; };
    }
    void TearDown() override
    {
        m_core.reset();
        DataListTest::TearDown();
    }

    // The cloud send's backup of the data set, with its trailer.
    void backup()
    {
        ASSERT_TRUE(DM->fnAccDatConnected(QString(), QStringLiteral("X:\\DATA\\0012")));
        AccInf.SHOUGOU = QStringLiteral("株式会社デモ商事");
        AccInf.KISHU = TDateTime::fromDate(QDate(2024, 4, 1));
        AccInf.KIMATU = TDateTime::fromDate(QDate(2025, 3, 31));
        m_core->FProcType = 20;
        ASSERT_TRUE(m_core->fnSousinBackup(true, QStringLiteral("X:\\tmp\\ComS\\") + m_core->BackupFileName()));
        m_core->FProcType = 21;
        DM->fnAccDatDisConnected();
        ASSERT_TRUE(QFile::exists(local("tmp/ComS/cpacc.fbk3")));
    }
    // Packs the backup, "transfers" it and unpacks it into ComR.
    void travel()
    {
        const QString pw = m_core->PackagePassword(QStringLiteral("pw12"));
        ASSERT_TRUE(TusinZipCreate(local("tmp/ComS/cpacc.fbk3"), local("tmp/ComS/cpacc.lzh"), pw));
        ASSERT_TRUE(QFile::copy(local("tmp/ComS/cpacc.lzh"), local("tmp/ComR/cpacc.lzh")));
        ASSERT_TRUE(TusinZipExtract(local("tmp/ComR/cpacc.lzh"), local("tmp/ComR"), pw, QStringLiteral("cpacc.fbk3")));
    }
    QStringList marker() const { return rows(m_dat, QStringLiteral("SELECT ATEXT FROM ACCREG WHERE AGROUP='t'")); }
    QStringList markerOfCopy() const
    {
        const QString copy = local("apptmp/look.fdb");
        QFile::remove(copy);
        if (!QFile::copy(m_dat, copy))
            return {};
        const QStringList out = rows(copy, QStringLiteral("SELECT ATEXT FROM ACCREG WHERE AGROUP='t'"));
        QFile::remove(copy);
        return out;
    }
    QStringList listRowText() const
    {
        return def(QStringLiteral("SELECT ENTTEXT, NENDO FROM DATALIST WHERE REC=12 AND GROUPID=1"));
    }
    QByteArray iniBytes() const
    {
        QFile f(local("DATA/0012/tvacc2.ini"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QStringList leftovers() const
    {
        QStringList out;
        QDirIterator it(local("DATA/0012"), QDir::AllEntries | QDir::NoDotAndDotDot);
        while (it.hasNext())
            out << it.next().section(QLatin1Char('/'), -1);
        out.sort();
        return out;
    }

    QString m_dat;
    NoMyNumberStore m_store;
    std::unique_ptr<TDataTusinCore> m_core;
    QStringList m_lines;
};

TEST_F(PackageDbTest, BackupPackageUnpackRestoreAndCommit)
{
    backup();
    TZaimuInf inf;
    ASSERT_EQ(GetZaimuInfFromBackupFile(local("tmp/ComS/cpacc.fbk3"), inf), 1);
    EXPECT_EQ(inf.Shougou, QStringLiteral("株式会社デモ商事"));
    EXPECT_EQ(inf.Kishu, QStringLiteral("2024/04/01"));
    EXPECT_EQ(inf.DataVersion, QStringLiteral("0.0.0"));
    travel();
    exec(m_dat, QStringLiteral("UPDATE ACCREG SET ATEXT='受信前' WHERE AGROUP='t'"));
    const QByteArray iniBefore = iniBytes();
    int agreeShown = 0;
    m_core->Hooks.Agree = [&](auto &&...) { return ++agreeShown, true; };

    ASSERT_TRUE(m_core->fnJyusinRestore(true, QStringLiteral("X:\\tmp\\ComR\\") + m_core->BackupFileName()));
    EXPECT_EQ(agreeShown, 0); // the same company, period and journals
    EXPECT_TRUE(m_lines.contains(QStringLiteral("照合チェック中、しばらくお待ちください…")));
    // Nothing of the data set changes before the commit (read in a copy: a
    // transaction begun in the data set meanwhile refuses the commit).
    EXPECT_EQ(markerOfCopy(), QStringList{QStringLiteral("受信前")});
    EXPECT_EQ(iniBytes(), iniBefore);
    EXPECT_EQ(listRowText(), QStringList{QStringLiteral("一覧の名前|0")});

    ASSERT_TRUE(m_core->fnJyusinCommit());
    EXPECT_EQ(marker(), QStringList{QStringLiteral("送信時")});
    EXPECT_EQ(listRowText(), QStringList{QStringLiteral("デモ商事 2024年度|10")});
    EXPECT_EQ(TDataIniFile(QStringLiteral("X:\\DATA\\0012")).read().value(QStringLiteral("DATASTS"), QStringLiteral("STATUS"), QString()),
              QStringLiteral("1"));
    EXPECT_EQ(leftovers(), (QStringList{QStringLiteral("tvacc2.fdb"), QStringLiteral("tvacc2.ini")}));
    EXPECT_TRUE(m_core->RestoreSW);
    for (const auto &e : m_sink.entries())
        ADD_FAILURE() << e.text.toStdString();
}

// The send's backup writes its work file beside the database with status 4,
// as the selection window's does, and holds the same mark: a mark a killed
// backup left never lets another program's refresh take the running one's
// work file and status; a backup that runs keeps the send from starting.
TEST_F(PackageDbTest, TheSendsBackupHoldsTheBackupMark)
{
    AppType = vqatSA;
    const QString folder = QStringLiteral("X:\\DATA\\0012");
    const QString mark = TWorkMark::FileName(TWorkMark::Backup, folder);
    {
        QFile killed(mark); // a killed backup's, nobody holds it
        ASSERT_TRUE(killed.open(QIODevice::WriteOnly));
    }
    std::optional<TWorkMarkState> refresh;
    int statusDuring = -1;
    m_core->Hooks.Wait = [&](int) {
        if (!refresh) {
            refresh = ClearKilledBackup(*DM, folder);
            statusDuring = TDataIniFile(folder)
                               .read()
                               .value(QStringLiteral("DATASTS"), QStringLiteral("STATUS"), QString())
                               .toInt();
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
    ASSERT_NO_FATAL_FAILURE(backup());
    ASSERT_TRUE(refresh.has_value());
    EXPECT_TRUE(refresh->Held);
    EXPECT_EQ(statusDuring, int(vqdsBack));
    EXPECT_EQ(leftovers(), (QStringList{"tvacc2.fdb", "tvacc2.ini"}));

    TWorkMark running(TWorkMark::Backup, folder);
    ASSERT_TRUE(running.Take().Free());
    RecordingMessageSink sink;
    IMessageSink *previous = setMessageSink(&sink);
    const auto sent = [this] {
        QFile f(local("tmp/ComS/cpacc.fbk3"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray sentBefore = sent();
    m_core->FProcType = 20;
    EXPECT_FALSE(m_core->fnSousinBackup(true, QStringLiteral("X:\\tmp\\ComS\\") + m_core->BackupFileName()));
    setMessageSink(previous);
    EXPECT_EQ(TDataIniFile(folder).read().value(QStringLiteral("DATASTS"), QStringLiteral("STATUS"), QString()),
              QStringLiteral("1"));
    ASSERT_EQ(sink.count(), 1);
    EXPECT_TRUE(sink.last().text.contains(QStringLiteral("このデータは保存中のため処理が行えません。")))
        << sink.last().text.toStdString();
    EXPECT_EQ(sent(), sentBefore);
    EXPECT_EQ(leftovers(), (QStringList{"tvacc2.fdb", "tvacc2.ini", "~tvacc2.fb_.lock"}));
}

// The send's backup and the receive's commit on a data folder whose disk
// fills once their part is done (the backup file in place, the received data
// set swapped in), before the working status (4, 5) is set back: the mark
// stays with the status, the box names the folder and its room (never the
// information file's lock), and the next look at the folder sets the status
// back once there is room. The commit's data set stays in place.
TEST_F(PackageDbTest, AStatusThatCannotBeSetBackLeavesTheMarkForTheNextLook)
{
    AppType = vqatSA;
    const QString folder = QStringLiteral("X:\\DATA\\0012");
    const QString dir = local("DATA/0012");
    const auto status = [&] {
        return TDataIniFile(folder)
            .read()
            .value(QStringLiteral("DATASTS"), QStringLiteral("STATUS"), QString())
            .toInt();
    };
    struct Case {
        const char *name;
        bool send; // else the receive's commit
        TVqDataStatus left;
        QString mark;
        QString box;
    };
    const QList<Case> cases = {
        {"the send's backup", true, vqdsBack, TWorkMark::FileName(TWorkMark::Backup, folder),
         QStringLiteral("バックアップ元の空き容量が不足しているため、データの状態を元に戻せませんでした。")},
        {"the receive's commit", false, vqdsRest, TWorkMark::FileName(TWorkMark::Restore, folder),
         QStringLiteral("データベースの復元は完了しましたが、復元先の空き容量が不足しているため")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.send) {
            ASSERT_NO_FATAL_FAILURE(backup());
            ASSERT_NO_FATAL_FAILURE(travel());
            exec(m_dat, QStringLiteral("UPDATE ACCREG SET ATEXT='受信前' WHERE AGROUP='t'"));
        }
        TSmallDisk disk;
        disk.Mount(dir, 32 * 1024);
        if (IsSkipped() || HasFatalFailure())
            return;
        int filled = 0;
        bool ok = true;
        if (c.send) {
            // The worker's run ends in one event, the file put in place: the
            // disk fills as the send goes on.
            const QString sent = local("tmp/ComS/cpacc.fbk3");
            QFile::remove(sent);
            m_core->Hooks.Wait = [&](int) {
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
                if (!filled && QFile::exists(sent) && ++filled)
                    TSmallDisk::Fill(dir);
            };
            ASSERT_TRUE(DM->fnAccDatConnected(QString(), folder));
            m_core->FProcType = 20;
            m_sink.clear();
            EXPECT_NO_THROW(ok = m_core->fnSousinBackup(true, QStringLiteral("X:\\tmp\\ComS\\") + m_core->BackupFileName()));
            m_core->FProcType = 21;
            DM->fnAccDatDisConnected();
            m_core->Hooks.Wait = nullptr;
        } else {
            ASSERT_TRUE(m_core->fnJyusinRestore(true, QStringLiteral("X:\\tmp\\ComR\\") + m_core->BackupFileName()));
            // The window is hidden once the received data set is in place.
            m_core->Hooks.HideProgress = [&] {
                if (!filled++)
                    TSmallDisk::Fill(dir);
            };
            m_sink.clear();
            EXPECT_NO_THROW(ok = m_core->fnJyusinCommit());
            m_core->Hooks.HideProgress = nullptr;
            EXPECT_TRUE(m_core->RestoreSW) << "the received data set is in place";
        }
        EXPECT_GE(filled, 1);
        EXPECT_FALSE(ok);
        // Expectations only: a case that fails leaves the next one to run.
        EXPECT_EQ(m_sink.count(), 1);
        if (!m_sink.entries().isEmpty())
            ExpectRoomText(m_sink.last().text, c.box, folder, 0);
        EXPECT_EQ(status(), int(c.left));
        EXPECT_TRUE(QFileInfo::exists(c.mark));

        // The next look on the still full disk tells the room; with room it
        // sets the status back.
        TFolderWork look = ClearKilledWork(*DM, folder);
        EXPECT_EQ(look.Errors.size(), 1);
        if (!look.Errors.isEmpty())
            ExpectRoomText(look.Errors.first(), QString(), folder, 0);
        EXPECT_EQ(status(), int(c.left));
        TSmallDisk::MakeRoom(dir);
        look = ClearKilledWork(*DM, folder);
        EXPECT_TRUE(look.Errors.isEmpty()) << look.ErrorText().toStdString();
        EXPECT_EQ(look.Running, vqdsNone);
        EXPECT_EQ(status(), int(vqdsNone));
        EXPECT_EQ(leftovers(), (QStringList{"tvacc2.fdb", "tvacc2.ini"}));
        if (!c.send) {
            EXPECT_EQ(marker(), QStringList{QStringLiteral("送信時")});
        }
    }
}

// Another program that wrote into the data set while the receive ran and
// left again: the commit refuses and says so, the data set keeps its write.
TEST_F(PackageDbTest, AWriteMadeDuringTheReceiveKeepsTheDataSet)
{
    backup();
    travel();
    exec(m_dat, QStringLiteral("UPDATE ACCREG SET ATEXT='受信前' WHERE AGROUP='t'"));
    const QByteArray iniBefore = iniBytes();
    ASSERT_TRUE(m_core->fnJyusinRestore(true, QStringLiteral("X:\\tmp\\ComR\\") + m_core->BackupFileName()));
    exec(m_dat, QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('w', 'k', '文字', '受信中')"));
    EXPECT_FALSE(m_core->fnJyusinCommit());
    ASSERT_GE(m_sink.count(), 1);
    EXPECT_EQ(m_sink.entries().first().text, RestoreCameDuringText());
    EXPECT_FALSE(m_core->RestoreSW);
    EXPECT_EQ(marker(), QStringList{QStringLiteral("受信前")});
    EXPECT_EQ(rows(m_dat, QStringLiteral("SELECT ATEXT FROM ACCREG WHERE AGROUP='w'")), QStringList{QStringLiteral("受信中")});
    EXPECT_EQ(iniBytes(), iniBefore);
    EXPECT_EQ(listRowText(), QStringList{QStringLiteral("一覧の名前|0")});
    EXPECT_EQ(leftovers(), (QStringList{QStringLiteral("tvacc2.fdb"), QStringLiteral("tvacc2.ini")}));
}

// A restore that fails after the database was written leaves the data set,
// its INI and its list row as they were.
TEST_F(PackageDbTest, AFailedRestoreLeavesTheDataSetAlone)
{
    backup();
    travel();
    exec(m_dat, QStringLiteral("UPDATE ACCREG SET ATEXT='受信前' WHERE AGROUP='t'"));
    const QByteArray iniBefore = iniBytes();
    m_core->RestoreFault = [] { return false; };
    EXPECT_FALSE(m_core->fnJyusinRestore(true, QStringLiteral("X:\\tmp\\ComR\\") + m_core->BackupFileName()));
    EXPECT_EQ(m_sink.last().text, QStringLiteral("データの復元に失敗しました。\r復元処理を中止しました。"));
    EXPECT_FALSE(m_core->fnJyusinCommit());
    EXPECT_EQ(marker(), QStringList{QStringLiteral("受信前")});
    EXPECT_EQ(iniBytes(), iniBefore);
    EXPECT_EQ(listRowText(), QStringList{QStringLiteral("一覧の名前|0")});
    EXPECT_FALSE(leftovers().contains(QStringLiteral("~rcv")));
    EXPECT_FALSE(m_core->RestoreSW);
}

// The merge kind of the open data set against the received one.
TEST_F(PackageDbTest, DataKindCheck)
{
    const struct {
        int open, received;
        const char *message;
    } cases[] = {
        {1, 0, "現在の処理データは、合算データですが、受信したデータは、通常データなので、復元出来ません。"},
        {1, 2, "現在の処理データは、合算データですが、受信したデータは、合算本支店データなので、復元出来ません。"},
        {1, 10, "現在の処理データは、合算データですが、受信したデータは、分散データなので、復元出来ません。"},
        {2, 0, "現在の処理データは、合算本支店データですが、受信したデータは、通常データなので、復元出来ません。"},
        {2, 1, "現在の処理データは、合算本支店データですが、受信したデータは、合算データなので、復元出来ません。"},
        {2, 10, "現在の処理データは、合算本支店データですが、受信したデータは、分散データなので、復元出来ません。"},
        {0, 1, nullptr},
        {0, 10, nullptr},
        {1, 1, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.open << " <- " << c.received);
        m_sink.clear();
        QFile f(local("tmp/ComR/cpacc.fbk3"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a real backup file, 32 bytes"); // trailers sit at even offsets
        f.close();
        TZaimuInf inf;
        inf.Shougou = QStringLiteral("株式会社デモ商事");
        inf.Kishu = QStringLiteral("2024/04/01");
        inf.Kimatu = QStringLiteral("2025/03/31");
        inf.GassanKbn = c.received;
        ASSERT_TRUE(AddZaimuInfToBackupFile(local("tmp/ComR/cpacc.fbk3"), inf));
        AccInf.GassanDataKbn = std::uint8_t(c.open);
        m_core->Hooks.Agree = [](auto &&...) { return false; };
        EXPECT_FALSE(m_core->fnJyusinRestore(true, QStringLiteral("X:\\tmp\\ComR\\") + m_core->BackupFileName()));
        ASSERT_FALSE(m_sink.entries().isEmpty());
        if (c.message) {
            EXPECT_EQ(m_sink.count(), 1);
            EXPECT_EQ(m_sink.last().text, QString::fromUtf8(c.message));
            EXPECT_EQ(m_sink.last().type, MsgType::Warning);
        } else {
            // Past the check: the bytes fail in the restore itself.
            EXPECT_EQ(m_sink.last().text, QStringLiteral("データの復元に失敗しました。\r復元処理を中止しました。"));
        }
        EXPECT_EQ(marker(), QStringList{QStringLiteral("送信時")});
    }
}

// Without a trailer the backup is first restored on the local engine into
// the work folder and compared from there.
TEST_F(PackageDbTest, WithoutATrailerTheScratchRestoreIsCompared)
{
    backup();
    TZaimuInf cut;
    ASSERT_EQ(GetZaimuInfFromBackupFile(local("tmp/ComS/cpacc.fbk3"), cut, true), 1);
    travel();
    exec(m_dat, QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='株式会社別会社' WHERE REC=1"));
    QStringList lines;
    QStringList scratch;
    m_core->Hooks.Agree = [&](const QString &, const QString &, const QStringList &l, const QString &) {
        lines = l;
        QDirIterator it(local("apptmp"), {QStringLiteral("tvacc2.fdb")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            scratch << it.next().mid(local("apptmp").size() + 1);
        return false;
    };
    EXPECT_FALSE(m_core->fnJyusinRestore(true, QStringLiteral("X:\\tmp\\ComR\\") + m_core->BackupFileName()));
    EXPECT_EQ(lines.value(0), QStringLiteral("会社名に違いがありました。"));
    EXPECT_EQ(lines.value(1), QStringLiteral("　【復元元】：株式会社デモ商事"));
    EXPECT_EQ(lines.value(2), QStringLiteral("　【復元先】：株式会社別会社"));
    // Compared from the receive's own place, which goes with the refusal.
    ASSERT_EQ(scratch.size(), 1);
    EXPECT_TRUE(scratch[0].startsWith(QStringLiteral("~wp_"))) << scratch[0].toStdString();
    EXPECT_EQ(QDir(local("apptmp")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    EXPECT_EQ(m_sink.count(), 0); // a refusal adds no message of its own
    EXPECT_EQ(rows(m_dat, QStringLiteral("SELECT SHOUGOU FROM ACCDEF1")), QStringList{QStringLiteral("株式会社別会社")});
}

namespace {
QStringList g_qtMessages;
void captureQt(QtMsgType, const QMessageLogContext &, const QString &AText)
{
    g_qtMessages << AText;
}
bool anyFileHolds(const QString &AFolder, const QList<QByteArray> &ANeedles)
{
    QDirIterator it(AFolder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray all = f.readAll();
        for (const QByteArray &n : ANeedles)
            if (all.contains(n))
                return true;
    }
    return false;
}
} // namespace

// A whole cloud exchange over the fake member server: backup, package,
// upload, download, unpack, restore, commit, completion stamp; no message,
// log or work file carries the FTP password, the package password or its
// prefix.
TEST_F(PackageDbTest, WholeExchangeOverTheFakeServerKeepsSecretsOut)
{
    tvtest::FakeMemberServer server;
    ASSERT_TRUE(server.start());
    m_core->Settings = FakeSettings(server);
    m_core->Settings.PackagePrefix = Prefix;
    m_core->Sserial = m_core->Settings.Sserial;
    m_core->SetIdentity(QStringLiteral("0025山田"), QStringLiteral("PC-01"));
    AccInf.WEB_HOLDER = QStringLiteral("ID9");
    AccInf.PASWORD = QStringLiteral("pw12");
    AccInf.CLOUD_LINE = 3;
    g_qtMessages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureQt);

    backup();
    const QString pw = m_core->PackagePassword(AccInf.PASWORD);
    ASSERT_TRUE(TusinZipCreate(local("tmp/ComS/cpacc.fbk3"), local("tmp/ComS/cpacc.lzh"), pw));
    ASSERT_TRUE(QFile::copy(local("tmp/ComS/cpacc.lzh"), local("tmp/ComS/cpacc.wen3")));
    ASSERT_TRUE(m_core->fnServerInfo());
    {
        TTusinFtp up(m_core->Settings, m_core->Ftp_Add, AccInf.WEB_HOLDER, m_core->Ftp_Pass);
        ASSERT_TRUE(up.Connect());
        ASSERT_TRUE(up.ChangeDir(QStringLiteral("/") + AreaDigits(AccInf.CLOUD_LINE)));
        ASSERT_TRUE(up.Store(local("tmp/ComS/cpacc.wen3"), QStringLiteral("cpacc.wen3")));
        EXPECT_EQ(up.Size(QStringLiteral("cpacc.wen3")), QFileInfo(local("tmp/ComS/cpacc.wen3")).size());
    }
    exec(m_dat, QStringLiteral("UPDATE ACCREG SET ATEXT='受信前' WHERE AGROUP='t'"));
    {
        TTusinFtp down(m_core->Settings, m_core->Ftp_Add, AccInf.WEB_HOLDER, m_core->Ftp_Pass);
        ASSERT_TRUE(down.Connect());
        ASSERT_TRUE(down.ChangeDir(QStringLiteral("/03")));
        const qint64 size = down.Size(QStringLiteral("cpacc.wen3"));
        ASSERT_GT(size, 0);
        ASSERT_TRUE(down.Retrieve(QStringLiteral("cpacc.wen3"), local("tmp/ComR/cpacc.wen3"), size));
    }
    ASSERT_TRUE(QFile::copy(local("tmp/ComR/cpacc.wen3"), local("tmp/ComR/cpacc.lzh")));
    ASSERT_TRUE(TusinZipExtract(local("tmp/ComR/cpacc.lzh"), local("tmp/ComR"), pw, QStringLiteral("cpacc.fbk3")));
    ASSERT_TRUE(m_core->fnJyusinRestore(true, QStringLiteral("X:\\tmp\\ComR\\") + m_core->BackupFileName()));
    ASSERT_TRUE(m_core->fnJyusinCommit());
    EXPECT_EQ(marker(), QStringList{QStringLiteral("送信時")});
    ASSERT_TRUE(m_core->fnJyusinKanryou());
    EXPECT_EQ(server.area(QStringLiteral("S1234"), QStringLiteral("ID9"), 3).Share, QStringLiteral("2"));
    qInstallMessageHandler(previous);

    const QList<QByteArray> secrets{pw.toUtf8(), Prefix.toUtf8(), server.ftpPassword().toUtf8()};
    EXPECT_FALSE(anyFileHolds(local("tmp"), secrets));
    EXPECT_FALSE(anyFileHolds(local("apptmp"), secrets));
    for (const QString &m : g_qtMessages + server.trace())
        for (const QByteArray &s : secrets)
            EXPECT_FALSE(m.contains(QString::fromUtf8(s))) << m.toStdString();
    for (const auto &e : m_sink.entries())
        ADD_FAILURE() << e.text.toStdString();
    EXPECT_TRUE(server.trace().contains(QStringLiteral("FTP PASS ***")));
    server.stop();
}

// ------------------------------------------- an older program's receive

namespace {
const QString OrOldCompany = QStringLiteral("株式会社受信前");
const QString OrNewCompany = QStringLiteral("株式会社受信済");
} // namespace

// What an older program's receive left in the data folder when it was killed:
// it moved the database aside to "~rcv/tvacc2.prev", then the received one
// ("~rcv/tvacc2.fdb") to its name. The next look at the row puts a missing
// database back (the old one first) and removes "~rcv" only once the data set
// is whole at its name; while a restore holds the folder's mark (that
// program's moves) nothing is touched.
TEST_F(PackageDbTest, TheLookFinishesWhatAnOlderReceiveLeft)
{
    const QString folder = QStringLiteral("X:\\DATA\\0012");
    const QString scratch = local("DATA/0012/~rcv");
    exec(m_dat, QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='%1' WHERE REC=1").arg(OrNewCompany));
    ASSERT_TRUE(QFile::copy(m_dat, local("new.fdb")));
    exec(m_dat, QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='%1' WHERE REC=1").arg(OrOldCompany));
    ASSERT_TRUE(QFile::copy(m_dat, local("old.fdb")));
    const QString none;
    const struct {
        const char *name;
        QString atName, aside, received; // the companies of the databases there
        bool part;                       // a half restore of that program's in "~rcv"
        bool running;                    // its moves go on: the folder's restore mark is held
        QString kept;
    } cases[] = {
        {"killed between the two moves", none, OrOldCompany, OrNewCompany, false, false, OrOldCompany},
        {"killed between the two moves, seen while it runs", none, OrOldCompany, OrNewCompany, false, true,
         OrOldCompany},
        {"killed after the second move", OrNewCompany, OrOldCompany, none, false, false, OrNewCompany},
        {"killed before the first move", OrOldCompany, none, OrNewCompany, true, false, OrOldCompany},
        {"the received database alone", none, none, OrNewCompany, false, false, OrNewCompany},
    };
    const auto place = [&](const QString &ACompany, const QString &ATo) {
        if (!ACompany.isEmpty()) {
            ASSERT_TRUE(QFile::copy(local(ACompany == OrOldCompany ? "old.fdb" : "new.fdb"), ATo));
        }
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(RemoveFolderTree(scratch));
        QFile::remove(m_dat);
        ASSERT_TRUE(QDir().mkpath(scratch));
        ASSERT_NO_FATAL_FAILURE(place(c.atName, m_dat));
        ASSERT_NO_FATAL_FAILURE(place(c.aside, scratch + QStringLiteral("/tvacc2.prev")));
        ASSERT_NO_FATAL_FAILURE(place(c.received, scratch + QStringLiteral("/tvacc2.fdb")));
        if (c.part) {
            ASSERT_TRUE(QDir().mkpath(scratch + QStringLiteral("/~tvacc2.fdb.~sw_1")));
            ASSERT_TRUE(SeqHalfCopy(local("new.fdb"), scratch + QStringLiteral("/~tvacc2.fdb.~sw_1/tvacc2.fdb")));
        }
        if (c.running) {
            TWorkMark running(TWorkMark::Restore, folder);
            ASSERT_TRUE(running.Take().Free());
            const QStringList before = SeqTreeEntries(local("DATA/0012"));
            FinishLeftWork(folder);
            EXPECT_EQ(SeqTreeEntries(local("DATA/0012")), before);
        }
        ASSERT_NO_FATAL_FAILURE(SeqRefreshRowOf(*DM, vqatSA, folder));
        EXPECT_EQ(rows(m_dat, QStringLiteral("SELECT SHOUGOU FROM ACCDEF1")), QStringList{c.kept});
        EXPECT_EQ(def(QStringLiteral("SELECT SHOUGOU FROM DATALIST WHERE REC=12 AND GROUPID=1")), QStringList{c.kept});
        EXPECT_EQ(leftovers(), (QStringList{QStringLiteral("tvacc2.fdb"), QStringLiteral("tvacc2.ini")}));
    }
}

// A receive into a data folder where an older program's receive was killed
// between its moves: the old books come back before the comparison, so the
// receive compares with them, and a refused comparison leaves them at their
// name.
TEST_F(PackageDbTest, TheNextReceiveComparesWithTheBooksAnOlderReceiveMovedAside)
{
    backup();
    travel();
    exec(m_dat, QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='%1' WHERE REC=1").arg(OrOldCompany));
    ASSERT_TRUE(QDir().mkpath(local("DATA/0012/~rcv")));
    ASSERT_TRUE(QFile::rename(m_dat, local("DATA/0012/~rcv/tvacc2.prev")));
    QStringList lines;
    m_core->Hooks.Agree = [&](const QString &, const QString &, const QStringList &l, const QString &) {
        lines = l;
        return false;
    };
    EXPECT_FALSE(m_core->fnJyusinRestore(true, QStringLiteral("X:\\tmp\\ComR\\") + m_core->BackupFileName()));
    EXPECT_EQ(lines.value(2), QStringLiteral("　【復元先】：") + OrOldCompany);
    EXPECT_EQ(rows(m_dat, QStringLiteral("SELECT SHOUGOU FROM ACCDEF1")), QStringList{OrOldCompany});
    EXPECT_EQ(leftovers(), (QStringList{QStringLiteral("tvacc2.fdb"), QStringLiteral("tvacc2.ini")}));
    EXPECT_EQ(m_sink.count(), 0);
}
