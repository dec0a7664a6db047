/*
 * Tests the My Number routines from the pure functions up to the TMyNumberIO class working on
 * copied databases. The first part runs tables of cases for the check digit, the display format
 * and the password prompt. The second part stores encrypted values, reads, clears, pastes or
 * deletes them through TMyNumberIO, and then looks at the rows directly. An io object keeps what
 * it last read, so a paste or a log merge depends on the read that came before it. The encryption
 * object and SystemDef are global, so tests that swap the key put it back before the helpers
 * decrypt.
 */
#include "database/MyNumberIO.h"

#include "StoreTestFixture.h"
#include "database/AccessGates.h"
#include "foundation/StringCrypt.h"

#include <QDirIterator>
#include <QFile>

#include <deque>

namespace {

// Passes the personal number check in the table below, with 8 as its check digit.
const QString kNumber = QStringLiteral("123456789018");
const QString kPassword = QStringLiteral("Pw12ab");

// ------------------------------------------------------ pure routines

TEST(MyNumberDigitTest, CheckDigitTable)
{
    // A personal number ends with its check digit: 11 minus the weighted sum mod 11, or 0 when the
    // remainder is 0 or 1. A corporate number starts with it: 9 minus the sum mod 9, with weights
    // 1 and 2 alternating from the right. For 7000012050002 the sum is 2 + 5 + 2 + 2 = 11,
    // remainder 2, so the first digit is 9 - 2 = 7. With a sum of 0 it is 9, as in the last row.
    struct Case {
        TVqMyNumber type;
        const char *number;
        bool ok;
    } cases[] = {
        {vqmnKojin, "123456789018", true},  // remainder 3 -> 8
        {vqmnKojin, "123456789010", false},
        {vqmnKojin, "000000000000", true},  // remainder 0 -> 0
        {vqmnKojin, "000000000060", true},  // 6 x 2 = 12, remainder 1 -> 0
        {vqmnKojin, "000000000061", false},
        {vqmnKojin, "12345678901", false},  // 11 digits
        {vqmnKojin, "1234567890123", false},
        {vqmnKojin, "12345678901A", false},
        {vqmnKojin, "１２３４５６７８９０１８", false}, // full-width digits
        {vqmnHojin, "7000012050002", true},
        {vqmnHojin, "8000012050002", false},
        {vqmnHojin, "123456789018", false}, // a corporate number of 12 digits
        {vqmnHojin, "900000000000A", false},
        {vqmnHojin, "9000000000000", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(CheckMyNumberDigit(c.type, QString::fromUtf8(c.number)), c.ok);
    }
}

TEST(MyNumberDigitTest, FormatTable)
{
    // Type "-" groups 12 digits as 4-4-4 and 13 as 1-4-4-4, and leaves other lengths alone. An
    // empty type takes hyphens out. Type "*" masks at most 20 characters and fills the rest with
    // blanks, so 22 digits give 20 stars and two blanks. An unknown type returns the value
    // unchanged.
    struct Case {
        const char *value;
        const char *type;
        const char *expected;
    } cases[] = {
        {"", "-", ""},
        {"123456789018", "-", "1234-5678-9018"},
        {"7000012050002", "-", "7-0000-1205-0002"},
        {"12345", "-", "12345"},
        {"1234-5678-9018", "", "123456789018"},
        {"123456789018", "*", "************"},
        {"1234567890123456789012", "*", "********************  "},
        {"123456789018", "x", "123456789018"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(FormatMyNumber(QString::fromUtf8(c.value), QString::fromUtf8(c.type)), QString::fromUtf8(c.expected));
    }
}

TEST(MyNumberPasswordTest, ScriptedPrompt)
{
    const QString stored = QStringLiteral("abc123");
    // An entry without a value in script stands for cancelling, and asked is how many times the
    // prompt must have opened. Someone who is not an administrator passes without being asked. An
    // empty stored password fails without asking, whatever is scripted. After three misses the
    // fourth entry is not read, although it would be right.
    struct Case {
        const char *name;
        bool admin;
        QString password;
        QList<std::optional<QString>> script;
        bool expected;
        int asked;
    } cases[] = {
        {"not an administrator", false, stored, {}, true, 0},
        {"empty stored password", true, QString(), {QStringLiteral("abc123")}, false, 0},
        {"right at once", true, stored, {QStringLiteral("abc123")}, true, 1},
        {"full-width blanks stripped", true, stored, {QStringLiteral("　abc123 　")}, true, 1},
        {"third try", true, stored, {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("abc123")}, true, 3},
        {"three misses", true, stored,
         {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z"), QStringLiteral("abc123")}, false, 3},
        {"cancelled", true, stored, {QStringLiteral("x"), std::nullopt}, false, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // SystemDef is global, so each case starts from reset values and then sets its own
        // administrator flag.
        resetGlobals();
        SystemDef.OPMyNumberAdm = c.admin;
        ScriptedPasswordPrompt prompt;
        for (const auto &entry : c.script) {
            if (entry)
                prompt.queueText(*entry);
            else
                prompt.queueCancel();
        }
        ScopedPasswordPrompt scoped(&prompt);
        EXPECT_EQ(IsMyNumberPasswordAuth(c.password), c.expected);
        // Has to stop the test on a mismatch, because first() and last() below need a non-empty
        // list.
        ASSERT_EQ(prompt.requests().size(), c.asked);
        if (c.asked > 0) {
            EXPECT_EQ(prompt.requests().first().WindowTitle, QStringLiteral("マイナンバー管理パスワードの確認"));
            EXPECT_EQ(prompt.requests().first().MainCaptionColor, TInputCaptionColor::WindowText);
            EXPECT_EQ(prompt.requests().first().InputMaxLength, 8);
        }
        // From the second prompt on, the caption asks for the correct password and turns red.
        if (c.asked > 1) {
            EXPECT_EQ(prompt.requests().last().MainCaption, QStringLiteral("正しいパスワードを入力して下さい。"));
            EXPECT_EQ(prompt.requests().last().MainCaptionColor, TInputCaptionColor::Red);
        }
    }
    resetGlobals();
    SystemDef.OPMyNumberAdm = true;
    // With no prompt installed an administrator cannot be asked, and the check fails instead of
    // letting the caller through.
    ScopedPasswordPrompt none(nullptr);
    EXPECT_FALSE(IsMyNumberPasswordAuth(stored)); // nothing to ask with
    resetGlobals();
}

// ------------------------------------------------------ the store

class MyNumberIOTest : public DataModuleTest {
protected:
    void SetUp() override
    {
        DataModuleTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // tested for here before the databases are copied.
        if (HasFatalFailure())
            return;
        m_dat = copyDb("tvacc2", "dat");
        m_zen = copyDb("tvacc2", "zen");
        ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("log")));
        SystemDef.LOG = QStringLiteral("X:\\log");
        SystemDef.SERIAL = QStringLiteral("SN-0001");
        SystemDef.OPCODE2 = 12;
        // The blanks around the name check trimming: the log rows are expected to hold
        // PC-MYNUMBER.
        SystemDef.PCNAME = QStringLiteral("  PC-MYNUMBER  ");
        // Kept in a member so that a test can install an object without a key and later put this
        // same one back.
        m_crypt = std::make_shared<AesGcmStringCrypt>(QStringLiteral("test installation key"));
        SetStringCrypt(m_crypt);
    }
    void TearDown() override
    {
        SetStringCrypt(nullptr);
        DataModuleTest::TearDown();
    }

    // Stores the values as the product does, encrypted with the test key.
    void storeValues(const QString &file)
    {
        const QString key = EncryptString(kPassword, QStringLiteral("tolmera"), 8);
        const QString value = EncryptString(kNumber, QStringLiteral("tolmera"), int(kNumber.size()));
        // Empty texts would be stored as a data set without values, and the tests would then pass
        // or fail for the wrong reason.
        ASSERT_FALSE(key.isEmpty());
        exec(file, QStringLiteral("INSERT INTO ACCREG(AGROUP,ACODE,ATYPE,ATEXT) VALUES('基本設定','＃USE','整数','1')"));
        exec(file, QStringLiteral("INSERT INTO ACCREG(AGROUP,ACODE,ATYPE,ATEXT) VALUES('基本設定','＃KEY','文字','%1')").arg(key));
        exec(file, QStringLiteral("INSERT INTO ACCREG(AGROUP,ACODE,ATYPE,ATEXT) VALUES('基本設定','＃VALUE','文字','%1')").arg(value));
    }
    QStringList settings(const QString &file) const
    {
        QStringList out;
        for (const QString &row : rows(file, QStringLiteral("SELECT ACODE,ATEXT FROM ACCREG WHERE AGROUP='基本設定' "
                                                             "AND ACODE IN ('＃USE','＃KEY','＃VALUE') ORDER BY ACODE"))) {
            const QStringList parts = row.split(u'|');
            // ＃USE is stored as plain text, the other two are encrypted. The key must be installed
            // when this runs.
            out << (parts.at(0) == QStringLiteral("＃USE") ? row
                                                             : parts.at(0) + u'|' + DecryptString(parts.at(1), "tolmera", 0));
        }
        return out;
    }
    QStringList logRows(const QString &file) const
    {
        // The time is used for sorting but not returned, so expected rows can be written out
        // without knowing the clock.
        return rows(file, QStringLiteral("SELECT FSERIAL,FOPCODE,FHOST,FSTATE,FPROCNAME,FCOMMENT FROM MYNUMBER_LOG "
                                         "ORDER BY FHIZUKE"));
    }

    // The plain number and password appear nowhere: database files, logs, messages.
    void expectSecretsNowhere()
    {
        // Both secrets are searched for in two encodings, because text may reach a file as UTF-8
        // or as UTF-16LE.
        const QList<QByteArray> needles = {kNumber.toUtf8(), Utf16LeEncoding().getBytes(kNumber), kPassword.toUtf8(),
                                           Utf16LeEncoding().getBytes(kPassword)};
        QDirIterator it(m_root, QDir::Files, QDirIterator::Subdirectories);
        int files = 0;
        while (it.hasNext()) {
            QFile f(it.next());
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
            const QByteArray bytes = f.readAll();
            ++files;
            for (const QByteArray &n : needles)
                EXPECT_FALSE(bytes.contains(n)) << f.fileName().toStdString();
        }
        // At least the copies dat and zen must have been scanned; otherwise a search that found no
        // files would pass.
        EXPECT_GE(files, 2);
        for (const auto &e : m_sink.entries()) {
            EXPECT_FALSE(e.text.contains(kNumber));
            EXPECT_FALSE(e.text.contains(kPassword));
        }
    }

    // The path as TMyNumberIO is given it. m_dat is the same database as the helpers open it.
    const QString m_path = QStringLiteral("X:\\dat\\tvacc2.fdb");
    const QString m_zenPath = QStringLiteral("X:\\zen\\tvacc2.fdb");
    QString m_dat;
    QString m_zen;
    std::shared_ptr<AesGcmStringCrypt> m_crypt;
};

TEST_F(MyNumberIOTest, ClearThenPasteLeavesNoDeletionEntry)
{
    storeValues(m_dat);
    {
        TMyNumberIO io;
        // The last argument asks for clearing after the read. It is lower case here and upper case
        // in other tests, and works both ways.
        ASSERT_TRUE(io.GetMyNumberInfo(QString(), m_path, QStringLiteral("データ保存"), QStringLiteral("mynumber_clear")));
        EXPECT_FALSE(DM->IBDatabaseDAT.isConnected()); // connected for the call only
        EXPECT_EQ(io.MyNumberUseKbn(), 1);
        EXPECT_EQ(io.MyNumber(), kNumber);
        EXPECT_EQ(io.MyNumberPassword(), kPassword);
        EXPECT_EQ(settings(m_dat), QStringList{QStringLiteral("＃USE|0")});
        // Clearing writes a deletion entry, state 3, with the trimmed host name and the procedure
        // name passed in.
        EXPECT_EQ(logRows(m_dat), QStringList{QStringLiteral("SN-0001|12|PC-MYNUMBER|3|データ保存|マイナンバー情報が削除されました。")});

        // Puts the values back from what io still holds. Since nothing was lost in the end, the
        // deletion entry is removed again and the log is empty.
        ASSERT_TRUE(io.PasteMyNumber(QString(), m_path));
        EXPECT_EQ(settings(m_dat), (QStringList{QStringLiteral("＃KEY|") + kPassword, QStringLiteral("＃USE|1"),
                                                QStringLiteral("＃VALUE|") + kNumber}));
        EXPECT_TRUE(logRows(m_dat).isEmpty());
        // The object keeps the plain number and password after the paste, until they are released
        // here.
        io.ReleaseSecrets();
        EXPECT_TRUE(io.MyNumber().isEmpty());
        EXPECT_TRUE(io.MyNumberPassword().isEmpty());
    }
    EXPECT_EQ(m_sink.count(), 0);
    expectSecretsNowhere();
}

TEST_F(MyNumberIOTest, ReadWithoutClearingChangesNothing)
{
    storeValues(m_dat);
    TMyNumberIO io;
    // An empty last argument means read only: the three rows stay and no log entry is written.
    ASSERT_TRUE(io.GetMyNumberInfo(QString(), m_path, QString(), QString()));
    EXPECT_EQ(io.MyNumber(), kNumber);
    EXPECT_EQ(settings(m_dat).size(), 3);
    EXPECT_TRUE(logRows(m_dat).isEmpty());
    // A data set that does not exist: nothing read.
    EXPECT_FALSE(io.GetMyNumberInfo(QString(), QStringLiteral("X:\\none\\tvacc2.fdb"), QString(), QString()));
    // A failed read also drops what the earlier successful read had left in the object, so old
    // values cannot be taken for those of another data set.
    EXPECT_TRUE(io.MyNumber().isEmpty());
    EXPECT_EQ(io.MyNumberUseKbn(), 0);
}

TEST_F(MyNumberIOTest, WithoutAKeyNothingIsWritten)
{
    storeValues(m_dat);
    TMyNumberIO io;
    // The values are now held by io alone; the database has just the use flag 0 and the deletion
    // entry.
    ASSERT_TRUE(io.GetMyNumberInfo(QString(), m_path, QString(), QStringLiteral("MYNUMBER_CLEAR")));
    // The key goes away between the clearing read and the paste.
    SetStringCrypt(std::make_shared<AesGcmStringCrypt>());
    // The paste must fail as a whole. Setting the use flag without the values would leave a data
    // set that claims to have a number but holds none.
    EXPECT_FALSE(io.PasteMyNumber(QString(), m_path));
    ASSERT_EQ(m_sink.count(), 1);
    EXPECT_TRUE(m_sink.last().text.startsWith(QStringLiteral("暗号化が利用できないため")));
    SetStringCrypt(m_crypt);
    EXPECT_EQ(settings(m_dat), QStringList{QStringLiteral("＃USE|0")}); // use flag not set without the values
    // The deletion entry stays, because the values did not come back.
    EXPECT_EQ(logRows(m_dat).size(), 1);
    // With the key back the held values go in.
    EXPECT_TRUE(io.PasteMyNumber(QString(), m_path));
    EXPECT_EQ(settings(m_dat).size(), 3);
    io.ReleaseSecrets();
    expectSecretsNowhere();
}

TEST_F(MyNumberIOTest, UnreadableValuesAreNeverCleared)
{
    storeValues(m_dat);
    SetStringCrypt(std::make_shared<AesGcmStringCrypt>()); // no key
    TMyNumberIO io;
    // Decryption fails before anything is cleared. Clearing first would destroy rows whose content
    // nobody had been able to read.
    EXPECT_FALSE(io.GetMyNumberInfo(QString(), m_path, QString(), QStringLiteral("MYNUMBER_CLEAR")));
    ASSERT_EQ(m_sink.count(), 1);
    EXPECT_TRUE(io.MyNumber().isEmpty());
    // settings decrypts the rows, so the key has to be back before the check.
    SetStringCrypt(m_crypt);
    EXPECT_EQ(settings(m_dat).size(), 3);
    EXPECT_TRUE(logRows(m_dat).isEmpty());
    expectSecretsNowhere();
}

// A data set that does not use My Number has no values (or empty ones) to
// decrypt: read and cleared without the undecryptable box, key or no key.
TEST_F(MyNumberIOTest, DataSetWithoutValuesReadsWithoutTheBox)
{
    // Each text in rows is the tail of a VALUES list behind the group name: code, type and text.
    struct Case {
        const char *name;
        QStringList rows;
    } cases[] = {
        {"no rows", {}},
        {"use flag 0 only", {QStringLiteral("'＃USE','整数','0'")}},
        {"empty values",
         {QStringLiteral("'＃USE','整数','0'"), QStringLiteral("'＃KEY','文字',''"), QStringLiteral("'＃VALUE','文字',''")}},
        {"blank values",
         {QStringLiteral("'＃USE','整数','0'"), QStringLiteral("'＃KEY','文字',' '"), QStringLiteral("'＃VALUE','文字','  '")}},
    };
    const std::shared_ptr<AesGcmStringCrypt> crypts[] = {m_crypt, std::make_shared<AesGcmStringCrypt>()};
    for (const Case &c : cases) {
        for (const auto &crypt : crypts) {
            SCOPED_TRACE(std::string(c.name) + (crypt == m_crypt ? ", with key" : ", without key"));
            // Removes what the previous round left, which is at least the ＃USE row written by its
            // clearing call.
            exec(m_dat, QStringLiteral("DELETE FROM ACCREG WHERE AGROUP='基本設定' AND ACODE IN ('＃USE','＃KEY','＃VALUE')"));
            for (const QString &row : c.rows)
                exec(m_dat, QStringLiteral("INSERT INTO ACCREG(AGROUP,ACODE,ATYPE,ATEXT) VALUES('基本設定',%1)").arg(row));
            SetStringCrypt(crypt);
            // Messages add up over the rounds, so each round compares with the count at its start.
            const int boxes = m_sink.count();
            TMyNumberIO io;
            EXPECT_TRUE(io.GetMyNumberInfo(QString(), m_path, QString(), QString()));
            EXPECT_EQ(io.MyNumberUseKbn(), 0);
            EXPECT_TRUE(io.MyNumber().isEmpty());
            EXPECT_TRUE(io.MyNumberPassword().isEmpty());
            EXPECT_TRUE(io.GetMyNumberInfo(QString(), m_path, QStringLiteral("データ保存"), QStringLiteral("MYNUMBER_CLEAR")));
            EXPECT_EQ(m_sink.count(), boxes);
            // Clearing writes the use flag even where there was no row before: the "no rows" case
            // also ends with ＃USE|0.
            EXPECT_EQ(settings(m_dat), QStringList{QStringLiteral("＃USE|0")});
        }
    }
    SetStringCrypt(m_crypt);
}

TEST_F(MyNumberIOTest, DeleteMyNumberRemovesTheValues)
{
    storeValues(m_dat);
    TMyNumberIO io;
    // The decision rests on the use flag held in the object, which is 0 until GetMyNumberInfo has
    // read it. The call succeeds and leaves the three rows alone.
    EXPECT_TRUE(io.DeleteMyNumber(QString(), m_path)); // use flag not read yet: nothing to do
    EXPECT_EQ(settings(m_dat).size(), 3);
    ASSERT_TRUE(io.GetMyNumberInfo(QString(), m_path, QString(), QString()));
    EXPECT_TRUE(io.DeleteMyNumber(QString(), m_path));
    EXPECT_EQ(settings(m_dat), QStringList{QStringLiteral("＃USE|0")});
}

TEST_F(MyNumberIOTest, AddLogGivesEntriesOfTheSameInstantDistinctTimes)
{
    const QDateTime t0(QDate(2026, 4, 1), QTime(10, 0, 0, 123));
    // The first entry takes t0. The second gets t0 again, finds it taken, and asks once more for
    // t0 plus 1 ms: three clock calls for two entries.
    std::deque<QDateTime> times{t0, t0, t0.addMSecs(1)};
    int calls = 0;
    TMyNumberIO io;
    io.SetClock([&] {
        ++calls;
        // Once the queue is used up the clock stays at t0, which is the stuck clock needed further
        // down.
        if (times.empty())
            return t0;
        QDateTime t = times.front();
        times.pop_front();
        return t;
    });
    // AddLog without a path writes to the data set that is already connected, so the test connects
    // it by hand.
    DM->IBDatabaseDAT.connect({m_dat, QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});

    TMyNumberLogRec a;
    io.InitLogRecord(a, vqlsHozon, QStringLiteral("データ送信"));
    EXPECT_EQ(a.Comment, QStringLiteral("マイナンバー情報を含むデータが送信されました。"));
    ASSERT_TRUE(io.AddLog(a));
    // AddLog writes the time it used back into the record.
    EXPECT_EQ(a.Hizuke, t0);
    TMyNumberLogRec b;
    io.InitLogRecord(b, vqlsFukugen, QStringLiteral("データ復元"));
    ASSERT_TRUE(io.AddLog(b));
    EXPECT_EQ(b.Hizuke, t0.addMSecs(1));
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(m_sink.count(), 0);

    // A clock stuck on a taken time: four attempts, then given up and reported.
    calls = 0;
    TMyNumberLogRec c;
    io.InitLogRecord(c, vqlsShow, QStringLiteral("参照"));
    EXPECT_FALSE(io.AddLog(c));
    // All four attempts get t0, which the first entry holds.
    EXPECT_EQ(calls, 4);
    ASSERT_EQ(m_sink.count(), 1);
    EXPECT_TRUE(m_sink.last().text.startsWith(QStringLiteral("管理ログリストの追加に失敗しました。")));
    // The failed insert must not leave its transaction open for the next caller.
    EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());

    ASSERT_TRUE(io.ExecuteLog(1));
    ASSERT_EQ(io.ItemCount(), 2);
    EXPECT_EQ(io.GetItem(0).Hizuke, t0.addMSecs(1)); // newest first
    EXPECT_EQ(io.GetItem(0).State, vqlsFukugen);
    TMyNumberLogRec untouched;
    untouched.Comment = QStringLiteral("keep");
    // Valid indexes are 0 and 1. Index 2 is out of range and leaves the passed record as it was.
    io.Item(2, untouched);
    EXPECT_EQ(untouched.Comment, QStringLiteral("keep"));
}

TEST_F(MyNumberIOTest, InitLogRecordComments)
{
    SystemDef.PCNAME = QString(70, u'P');
    // The procedure name helps to choose the wording: the same state reads as sent or saved
    // depending on whether the name says 送信 or 保存. A state without its own verb keeps the two
    // stars.
    const struct {
        TVqLogState state;
        const char *proc;
        const char *comment;
    } cases[] = {
        {vqlsAdd, "登録", "マイナンバー情報が登録されました。"},
        {vqlsHozon, "データ保存", "マイナンバー情報を含むデータが保存されました。"},
        {vqlsFukugen, "データ受信", "マイナンバー情報を含むデータが受信されました。"},
        {vqlsHozonDelMyNumber, "データ送信", "マイナンバー情報を含めずにデータが送信されました。"},
        {vqlsHozonDelMyNumber, "データ保存", "マイナンバー情報を含めずにデータが保存されました。"},
        {vqlsInitPassword, "", "マイナンバー管理パスワードを既定値に設定しました。"},
        {vqlsUpdatePassword, "", "マイナンバー管理パスワードを変更しました。"},
        {vqlsNone, "", "マイナンバー情報**されました。"},
    };
    TMyNumberIO io;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.comment);
        TMyNumberLogRec rec;
        io.InitLogRecord(rec, c.state, QString::fromUtf8(c.proc));
        EXPECT_EQ(rec.Comment, QString::fromUtf8(c.comment));
        // The host name of 70 characters is cut to 60.
        EXPECT_EQ(rec.HostName.size(), 60);
        // The record has no time yet; AddLog gives it one when it is stored.
        EXPECT_FALSE(rec.Hizuke.isValid());
    }
    TMyNumberLogRec rec;
    // The 52 characters are cut to 40 first and trimmed afterwards, which leaves 40 - 2 = 38.
    // Trimming first would leave 40.
    io.InitLogRecord(rec, vqlsShow, QStringLiteral("  ") + QString(50, u'x'));
    EXPECT_EQ(rec.ProcName, QString(38, u'x'));
}

TEST_F(MyNumberIOTest, MergeOnlyIntoTheSameCompanyWithoutDuplicates)
{
    // The company name in ACCDEF1 decides whether two data sets belong together, so both get the
    // same one here.
    exec(m_dat, QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='株式会社テスト' WHERE REC=1"));
    exec(m_zen, QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='株式会社テスト' WHERE REC=1"));
    const QDateTime t0(QDate(2026, 4, 1), QTime(9, 0));
    TMyNumberIO io;
    int tick = 0;
    // Moves on one second per call, so entries added one after the other have different times.
    io.SetClock([&] { return t0.addSecs(tick++); });
    TMyNumberLogRec rec;
    io.InitLogRecord(rec, vqlsHozon, QStringLiteral("保存"));
    ASSERT_TRUE(io.AddLog(rec, QString(), m_path));
    // Copied before InitLogRecord fills rec again, so it still carries the first entry with the
    // time AddLog gave it.
    TMyNumberLogRec shared = rec;
    io.InitLogRecord(rec, vqlsShow, QStringLiteral("参照"));
    ASSERT_TRUE(io.AddLog(rec, QString(), m_path));
    ASSERT_TRUE(io.AddLog(shared, QString(), m_zenPath)); // already there

    // Loads the log of dat into io; MergeLog then writes these held entries into the target.
    ASSERT_TRUE(io.ExecuteLog(QString(), m_path));
    ASSERT_EQ(io.ItemCount(), 2);
    ASSERT_TRUE(io.MergeLog(QString(), m_zenPath));
    EXPECT_EQ(logRows(m_zen), logRows(m_dat));
    ASSERT_TRUE(io.MergeLog(QString(), m_zenPath)); // twice: nothing more
    EXPECT_EQ(logRows(m_zen).size(), 2);

    exec(m_zen, QStringLiteral("DELETE FROM MYNUMBER_LOG"));
    exec(m_zen, QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='別会社' WHERE REC=1"));
    // With another company name the merge reports success but adds nothing.
    ASSERT_TRUE(io.MergeLog(QString(), m_zenPath));
    EXPECT_TRUE(logRows(m_zen).isEmpty());
    EXPECT_EQ(m_sink.count(), 0);
    EXPECT_FALSE(DM->IBDatabaseDAT.isConnected());
}

TEST_F(MyNumberIOTest, ClearLogEmptiesTheTable)
{
    TMyNumberIO io;
    TMyNumberLogRec rec;
    io.InitLogRecord(rec, vqlsShow, QStringLiteral("参照"));
    ASSERT_TRUE(io.AddLog(rec, QString(), m_path));
    // ExecuteLog and ClearLog are called without a path below and work on this connection.
    DM->IBDatabaseDAT.connect({m_dat, QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
    ASSERT_TRUE(io.ExecuteLog(0));
    EXPECT_EQ(io.ItemCount(), 1);
    EXPECT_TRUE(io.ClearLog());
    // ClearLog empties the list held in io as well as the table.
    EXPECT_EQ(io.ItemCount(), 0);
    DM->IBDatabaseDAT.disconnect();
    EXPECT_TRUE(logRows(m_dat).isEmpty());
}

TEST_F(MyNumberIOTest, AnotherConnectedDataSetIsLeftAlone)
{
    storeValues(m_zen);
    DM->IBDatabaseDAT.connect({m_dat, QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
    TMyNumberIO io;
    // The connection is already in use for dat. The call for zen fails instead of switching it
    // over, keeps the connection open and clears nothing.
    EXPECT_FALSE(io.GetMyNumberInfo(QString(), m_zenPath, QString(), QStringLiteral("MYNUMBER_CLEAR")));
    EXPECT_TRUE(DM->IBDatabaseDAT.isConnected());
    DM->IBDatabaseDAT.disconnect();
    EXPECT_EQ(settings(m_zen).size(), 3);
}

} // namespace
