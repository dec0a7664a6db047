// The backup worker's My Number cases run against the real store: values
// encrypted in the settings rows, the audit log in MYNUMBER_LOG.
#include "BackupWorkerFixture.h"
#include "DataModuleFixture.h"

#include "database/AccessGates.h"
#include "database/BackupRestoreThread.h"
#include "database/MyNumberIOStore.h"
#include "foundation/StringCrypt.h"
#include "foundation/TextEncoding.h"

#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

namespace {

using namespace backuptest;

// Eleven digits plus a check digit. Weighted from the right by 2 to 7 and then 2 to 6, the first
// eleven sum to 212; 212 mod 11 is 3, and 11 - 3 gives the final 8.
const QString Number = QStringLiteral("123456789018");
const QString Password = QStringLiteral("pw12");

// Works on three database copies. dat is the live data set that gets backed up and zen is the
// restore target; both come from the same tvacc2 template, so they start out as the same company.
class MyNumberIOStoreTest : public DataModuleTest {
protected:
    void SetUp() override
    {
        ensureCoreApp();
        DataModuleTest::SetUp();
        copyDb("tvaccdef2", "def");
        copyDb("tvacc2", "dat");
        copyDb("tvacc2", "zen");
        // The folders must exist before a worker runs, because the backup file, the work copy and
        // the logs go there.
        for (const char *sub : {"bk", "tmp", "log"})
            ASSERT_TRUE(QDir(m_root).mkpath(QString::fromLatin1(sub)));
        SystemDef.TEMP = QStringLiteral("X:\\tmp");
        SystemDef.LOG = QStringLiteral("X:\\log");
        SystemDef.SERIAL = QStringLiteral("SN-1");
        SystemDef.OPCODE2 = 12;
        // The encryption object is global. useMyNumber encrypts and myNumber decrypts through it,
        // so both have to run under the same key.
        SetStringCrypt(std::make_shared<AesGcmStringCrypt>(QStringLiteral("installation key")));
        m_store = std::make_unique<TMyNumberIOStore>(*DM);
    }
    void TearDown() override
    {
        // Wait until both data sets are idle before the base class tears down, then drop the
        // global encryption so the key does not leak into the next test.
        waitIdle(Dat);
        waitIdle(Zen);
        SetStringCrypt(nullptr);
        DataModuleTest::TearDown();
    }

    // ProcType 0 makes a backup of db and 1 restores into it; both use the file Bk, so a restore
    // picks up what the previous backup wrote. The worker holds a plain pointer to m_store, which
    // must outlive it.
    std::unique_ptr<TBackupRestoreThread> worker(int proc, const QString &db = Dat)
    {
        auto w = std::make_unique<TBackupRestoreThread>(*DM, m_store.get());
        w->ProcType = proc;
        w->DataBaseName = db;
        w->FileName = Bk;
        return w;
    }
    QString file(const char *sub) const { return local(QString::fromLatin1(sub) + QStringLiteral("/tvacc2.fdb")); }
    // The values as the product keeps them, and one audit entry.
    void useMyNumber(const char *sub)
    {
        const QString f = file(sub);
        const QString key = EncryptString(Password, QStringLiteral("tolmera"), 8);
        const QString value = EncryptString(Number, QStringLiteral("tolmera"), int(Number.size()));
        exec(f, QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('基本設定', '＃USE', '整数', '1')"));
        exec(f, QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('基本設定', '＃KEY', '文字', '%1')").arg(key));
        exec(f, QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('基本設定', '＃VALUE', '文字', '%1')").arg(value));
        // The fixed early date keeps this entry, state 1, ahead of the ones the worker stamps with
        // the current time, so logStates lists it first.
        exec(f, QStringLiteral("INSERT INTO MYNUMBER_LOG (FHIZUKE, FSERIAL, FOPCODE, FSTATE, FPROCNAME) "
                               "VALUES ('2024-01-02 03:04:05', 'S', 1, 1, 'first')"));
    }
    // Use flag and decrypted values.
    QStringList myNumber(const char *sub) const
    {
        // Results follow the sort by ACODE: ＃KEY, ＃USE, ＃VALUE. Stripped rows do not appear at
        // all, so the list gets shorter instead of showing empty texts.
        QStringList out;
        for (const QString &row : rows(file(sub), QStringLiteral("SELECT ACODE, ATEXT FROM ACCREG WHERE AGROUP = '基本設定' "
                                                                  "AND ACODE IN ('＃USE','＃KEY','＃VALUE') ORDER BY 1"))) {
            const QString code = row.section(u'|', 0, 0);
            // Takes everything after the first bar, so a text that contains a bar itself stays
            // whole.
            const QString text = row.section(u'|', 1);
            out << code + u'|' + (code == QStringLiteral("＃USE") ? text : DecryptString(text, "tolmera", 0));
        }
        return out;
    }
    QStringList logStates(const char *sub) const
    {
        return rows(file(sub), QStringLiteral("SELECT FSTATE FROM MYNUMBER_LOG ORDER BY FHIZUKE"));
    }
    // Looks for the number as UTF-8 and as UTF-16LE bytes in each file below the test root, which
    // takes in databases, backups, work files and logs, and then in the messages shown.
    void expectNumberNowhere()
    {
        const QList<QByteArray> needles = {Number.toUtf8(), Utf16LeEncoding().getBytes(Number)};
        QDirIterator it(m_root, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QByteArray bytes = f.readAll();
            for (const QByteArray &n : needles)
                EXPECT_FALSE(bytes.contains(n)) << f.fileName().toStdString();
        }
        for (const auto &e : m_sink.entries())
            EXPECT_FALSE(e.text.contains(Number));
    }

    std::unique_ptr<TMyNumberIOStore> m_store;
};

TEST_F(MyNumberIOStoreTest, BackupWithoutMyNumberNeverTouchesTheLiveDataSet)
{
    useMyNumber("dat");
    const QStringList liveValues = myNumber("dat");
    const QStringList liveLog = logStates("dat");
    ASSERT_EQ(liveValues.size(), 3);
    // Without administrator rights the backup must leave the values out. The use flag of 1 put
    // into Inf below is there to show that the file still ends up with 0.
    SystemDef.OPMyNumberAdm = false;

    auto b = worker(0);
    b->MyNumberKakunin = true;
    b->AddZaimuInf = true;
    b->Inf.Shougou = QStringLiteral("テスト商事");
    b->Inf.UseMyNumberKbn = 1;
    runToEnd(*b);
    ASSERT_TRUE(b->Result()) << b->ErrInfomation().ErrMessage2.toStdString();
    ASSERT_EQ(m_sink.count(), 1);
    EXPECT_EQ(m_sink.last().text, QStringLiteral("保存データにマイナンバー情報は含まれません。"));
    // The values are taken out of a copy, so the live rows and the live log must equal what was
    // read before the backup.
    EXPECT_EQ(myNumber("dat"), liveValues);
    EXPECT_EQ(logStates("dat"), liveLog);

    TZaimuInf inf;
    ASSERT_EQ(GetZaimuInfFromBackupFile(Bk, inf), 1);
    EXPECT_EQ(inf.UseMyNumberKbn, 0);

    // The backup restored elsewhere: no values, the deletion on record.
    auto r = worker(1, Zen);
    // The restore gets the information read back from the file itself, with use flag 0.
    r->Inf = inf;
    runToEnd(*r);
    ASSERT_TRUE(r->Result()) << r->ErrInfomation().ErrMessage2.toStdString();
    EXPECT_EQ(myNumber("zen"), QStringList{QStringLiteral("＃USE|0")});
    // State 1 came along with the backed-up log. State 3 is the deletion entry, which exists in
    // the backup but not in the live data set.
    EXPECT_EQ(logStates("zen"), (QStringList{QStringLiteral("1"), QStringLiteral("3")}));
    expectNumberNowhere();
}

TEST_F(MyNumberIOStoreTest, AdministratorBacksUpWithValuesAfterThePassword)
{
    useMyNumber("dat");
    SystemDef.OPMyNumberAdm = true;
    ScriptedPasswordPrompt prompt;
    ScopedPasswordPrompt scoped(&prompt);

    // The queued Yes answers the confirmation box; the password prompt comes after it.
    m_sink.queueAnswer(mrYes);
    // Three wrong entries use up the attempts. The backup then ends with error 100 and must not
    // leave a file behind.
    for (int i = 0; i < 3; ++i)
        prompt.queueText(QStringLiteral("wrong"));
    auto no = worker(0);
    no->MyNumberKakunin = true;
    no->MyNumberLogAdd = true;
    no->Inf.UseMyNumberKbn = 1;
    runToEnd(*no);
    EXPECT_FALSE(no->Result());
    EXPECT_EQ(no->ErrInfomation().ErrNo, QStringLiteral("100"));
    EXPECT_EQ(prompt.requests().size(), 3);
    EXPECT_FALSE(QFileInfo::exists(local("bk/tvacc2.fbk")));

    // The stored password, decrypted, typed with a full-width blank.
    m_sink.queueAnswer(mrYes);
    // The trailing full-width blank is stripped before the comparison, so this matches the stored
    // pw12.
    prompt.queueText(QStringLiteral("pw12　"));
    auto yes = worker(0);
    yes->MyNumberKakunin = true;
    yes->MyNumberLogAdd = true;
    yes->Inf.UseMyNumberKbn = 1;
    runToEnd(*yes);
    ASSERT_TRUE(yes->Result()) << yes->ErrInfomation().ErrMessage2.toStdString();
    EXPECT_EQ(yes->MyNumberLogKbn(), 6);
    // The backup with values is itself logged in the live data set, as state 6 behind the first
    // entry.
    EXPECT_EQ(logStates("dat"), (QStringList{QStringLiteral("1"), QStringLiteral("6")}));

    // Restored over a data set of the same company: the values come along,
    // the target's own log is merged in, state 7 added.
    exec(file("zen"), QStringLiteral("INSERT INTO MYNUMBER_LOG (FHIZUKE, FSERIAL, FOPCODE, FSTATE, FPROCNAME) "
                                     "VALUES ('2024-05-06 07:08:09', 'S', 1, 4, 'zen-only')"));
    auto r = worker(1, Zen);
    r->Inf.UseMyNumberKbn = 1;
    r->MyNumberLogAdd = true;
    runToEnd(*r);
    ASSERT_TRUE(r->Result()) << r->ErrInfomation().ErrMessage2.toStdString();
    EXPECT_EQ(r->MyNumberLogKbn(), 7);
    EXPECT_EQ(myNumber("zen"), (QStringList{QStringLiteral("＃KEY|pw12"), QStringLiteral("＃USE|1"),
                                            QStringLiteral("＃VALUE|") + Number}));
    // Sorted by time: 1 is from January 2024, 4 is the target's own entry from May 2024, 6 was
    // written by the backup and came with it, and 7 was added by this restore.
    EXPECT_EQ(logStates("zen"), (QStringList{QStringLiteral("1"), QStringLiteral("4"), QStringLiteral("6"),
                                             QStringLiteral("7")}));
    // Merging again adds nothing twice.
    TMyNumberLog log;
    // Reads the merged log of zen and merges it into zen again. Each entry is already there, so
    // the count stays at 4.
    ASSERT_TRUE(m_store->ReadLog(QString(), Zen, log));
    ASSERT_TRUE(m_store->MergeLog(QString(), Zen, log));
    EXPECT_EQ(logStates("zen").size(), 4);
    expectNumberNowhere();
}

TEST_F(MyNumberIOStoreTest, BackupWithoutValuesIsRefusedOverADataSetThatKeepsThem)
{
    useMyNumber("zen");
    // dat never received any My Number rows in this test, so this backup holds no values, while
    // zen does.
    auto b = worker(0);
    runToEnd(*b);
    ASSERT_TRUE(b->Result());
    const QStringList values = myNumber("zen");
    auto r = worker(1, Zen);
    r->Inf.UseMyNumberKbn = 0;
    runToEnd(*r);
    EXPECT_FALSE(r->Result());
    // Restoring would wipe the values kept in zen, so the worker stops with error 200 and the rows
    // stay as they were.
    EXPECT_EQ(r->ErrInfomation().ErrNo, QStringLiteral("200"));
    EXPECT_EQ(myNumber("zen"), values);
    expectNumberNowhere();
}

// Reading the values needs the key, taking them out does not.
TEST_F(MyNumberIOStoreTest, WithoutAKeyTheValuesCannotBeStripped)
{
    useMyNumber("dat");
    SetStringCrypt(std::make_shared<AesGcmStringCrypt>());
    int use = -1;
    // Starts non-empty so that the check below proves ReadInfo empties the password when it fails.
    QString password = QStringLiteral("x");
    EXPECT_FALSE(m_store->ReadInfo(QString(), Dat, use, password));
    EXPECT_TRUE(password.isEmpty());
    // Taking values out needs no key: a work copy loses them, the deletion on record.
    EXPECT_TRUE(m_store->StripValues(QString(), Dat, QStringLiteral("保存")));
    // The key goes back in before myNumber is called, since that helper would have to decrypt any
    // ＃KEY or ＃VALUE row still left.
    SetStringCrypt(std::make_shared<AesGcmStringCrypt>(QStringLiteral("installation key")));
    EXPECT_EQ(myNumber("dat"), QStringList{QStringLiteral("＃USE|0")});
    EXPECT_EQ(logStates("dat"), (QStringList{QStringLiteral("1"), QStringLiteral("3")}));
}

} // namespace
