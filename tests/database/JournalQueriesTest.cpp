/*
 * Exercises the journal counts, purging, existence checks and change detection on a small seeded
 * accounting database, comparing results with figures worked out by hand from the seed rows. The
 * fixture's SetUp() puts the rows and global settings in place, and the tests then call the query
 * functions on the shared data module DM. Many codes contain a quote mark, so a query that pasted
 * them unescaped into its SQL would fail. Besides results, the tests pin down how routines report
 * failure (message, log entry, exception or quiet default) and that they leave no transaction of
 * their own open. Changing a seed row shifts expected figures in several tests at once.
 */
#include "JournalTestData.h"

#include "database/JournalQueries.h"
#include "platform/fb/Error.h"
#include "platform/fb/Query.h"

#include <QDir>
#include <QFile>

#include <functional>

// The journal of these tests (facility Q'1 has business kind 8, facility 00
// kind 1; the cash account is 1110):
//
//   entry  recs   DELFLG  MNUM  SCODE  debit          credit
//   1      1, 2   0       1     Q'1    1110           4110
//   2      3, 4   1       2     Q'1    61'0 / H'1     1110
//   3      5, 6   2       3     Q'1    6130           1110
//   4      7, 8   0       17    Q'1    1110           1110
//   5      9, 10  0       5     00     1110 (B'1)     4110 (B'1)
//   6      11, 12 1       6     00     6130           1110
//   7      13, 14 0       8     Q'1    61'0 / H'1 (B'1)  1110 (B'1)
//   8      15     0       9     Q'1    1110           1110   (debit row only)
class JournalQueriesTest : public JournalDataTest {
protected:
    void SetUp() override
    {
        // The base fixture has to run first: the UPDATE statements below add no rows, they only
        // alter rows it must already have put there, such as facility 00 and account 3310 of the
        // blank facility.
        JournalDataTest::SetUp();
        exec(m_dat, QStringLiteral("INSERT INTO SISETUMST (SCODE, SNAME, SIWAKECOUNT, JK_JIGYOU) VALUES ('Q''1', 'Q', 7, 8)"));
        // The stored count of 5 deliberately differs from the two valid rows (9 and 10) that
        // facility 00 has in the journal. A test expecting 5 therefore shows that the figure comes
        // from SIWAKECOUNT and not from counting rows.
        exec(m_dat, QStringLiteral("UPDATE SISETUMST SET SIWAKECOUNT=5 WHERE SCODE='00'"));

        const QString q1 = QStringLiteral("Q'1");
        // One call makes both rows of an entry: rec is the number of the first row and the second
        // takes the next one, which is why the calls below advance rec by two. k, h and b describe
        // the debit side and rk is the account on the credit side.
        const auto entry = [&](int rec, int swk, int del, int mnum, const QString &scode, const char *k, const char *h,
                               const char *b, const char *rk) {
            TestSwk e;
            e.rec = rec, e.swkrec = swk, e.delflg = del, e.mnum = mnum, e.scode = scode;
            e.kcode = QString::fromUtf8(k), e.hcode = QString::fromUtf8(h), e.bcode = QString::fromUtf8(b);
            e.rKcode = QString::fromUtf8(rk);
            addEntry(e);
        };
        entry(1, 1, 0, 1, q1, "1110", " ", " ", "4110");
        entry(3, 2, 1, 2, q1, "61'0", "H'1", " ", "1110");
        entry(5, 3, 2, 3, q1, "6130", " ", " ", "1110");
        entry(7, 4, 0, 17, q1, "1110", " ", " ", "1110");
        entry(9, 5, 0, 5, QStringLiteral("00"), "1110", " ", "B'1", "4110");
        entry(11, 6, 1, 6, QStringLiteral("00"), "6130", " ", " ", "1110");
        entry(13, 7, 0, 8, q1, "61'0", "H'1", "B'1", "1110");
        // This debit row has no credit row beside it but still names cash as its opposite account.
        // It makes the number of rows with cash on both sides odd (7, 8 and 15), which the
        // rounding cases of the cash book depend on.
        TestSwk single;
        single.rec = 15, single.swkrec = 8, single.mnum = 9, single.scode = q1;
        single.kcode = QStringLiteral("1110"), single.rKcode = QStringLiteral("1110");
        addSwk(single);
        // Last year's journal: three rows.
        for (int rec = 1; rec <= 3; ++rec) {
            TestSwk past;
            // Rows 1 and 2 go to Q'1 and row 3 to facility 00, so last year's count is 2 for Q'1
            // and 3 for all facilities.
            past.rec = rec, past.swkrec = rec, past.scode = rec < 3 ? q1 : QStringLiteral("00");
            past.kcode = QStringLiteral("61'0"), past.mnum = 4;
            addSwk(past, "KAKOSIWAKE1");
        }

        // Balances.
        exec(m_dat, QStringLiteral("INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE, KAKOZAN, KISHU_KOMI, KISHU_NUKI) "
                                   "VALUES ('Q''1', '61''0', 'H''1', 'B''1', 5, -3, 0)"));
        // The opening balances are -3 for Q'1 and 40 here. The snapshot test expects 43, which is
        // 3 + 40; adding them with their signs would give 37.
        exec(m_dat, QStringLiteral("INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE, KISHU_NUKI) "
                                   "VALUES ('00', '1110', ' ', ' ', 40)"));
        // The blank facility's retained earnings are its one past balance that the checks can
        // find. That lets the tests tell apart leaving this account out and finding nothing at
        // all.
        exec(m_dat, QStringLiteral("UPDATE KAMOKU_SZ SET KAKOZAN=-100 WHERE SCODE=' ' AND KCODE='3310'"));
        // A negative movement in a cell within the range: it must count as existing, so a check
        // for values above zero would miss it.
        exec(m_dat, QStringLiteral("INSERT INTO KAMOKU_MS (SCODE, KCODE, HCODE, BCODE, MNUM, KAR_NUK) "
                                   "VALUES ('Q''1', '61''0', 'H''1', 'B''1', 5, -20)"));
        // Cell 20 lies just past the last cell that the movement checks look at, so facility 00
        // must appear to have no movements in spite of the 50 stored here.
        exec(m_dat, QStringLiteral("INSERT INTO KAMOKU_MS (SCODE, KCODE, HCODE, BCODE, MNUM, KAS_NUK) "
                                   "VALUES ('00', '1110', ' ', ' ', 20, 50)"));
        exec(m_dat, QStringLiteral("INSERT INTO KS_SISAN (REC, SCODE, KCODE) VALUES (1, 'Q''1', '61''0')"));
        exec(m_dat, QStringLiteral("INSERT INTO KS_SISAN (REC, SCODE, KCODE) VALUES (2, '00', '1430')"));

        // Past balances per cell: KOMIZAN_i = i, NUKIZAN_i = 1000 * i on a
        // department row; a row without department and one of another year
        // carry large values that must never count.
        addKakozan(0, q1, QStringLiteral("61'0"), QStringLiteral("H'1"), QStringLiteral("B'1"), 1, 1000);
        addKakozan(0, q1, QStringLiteral("1110"), QStringLiteral(" "), QStringLiteral(" "), 1000000, 1000000);
        addKakozan(1, q1, QStringLiteral("61'0"), QStringLiteral("H'1"), QStringLiteral("B'1"), 7000000, 0);
        // Owner's capital at the start of past years.
        exec(m_dat, QStringLiteral("INSERT INTO KAKOZAN (NENDO, SCODE, KCODE, HCODE, BCODE, KISHU) "
                                   "VALUES (1, 'Q''1', '31''0', ' ', 'B''1', 500)"));
        exec(m_dat, QStringLiteral("INSERT INTO KAKOZAN (NENDO, SCODE, KCODE, HCODE, BCODE, KISHU) "
                                   "VALUES (1, '00', '31''0', ' ', ' ', 70)"));
        exec(m_dat, QStringLiteral("INSERT INTO KAKOZAN (NENDO, SCODE, KCODE, HCODE, BCODE, KISHU) "
                                   "VALUES (2, '00', '31''0', ' ', ' ', 9)"));

        // The setting is a Windows path on drive X:, while the folder is created under m_root.
        // Both have to lead to the same place, because errorLog() reads the file below m_root.
        SystemDef.LOG = QStringLiteral("X:\\log");
        QDir(m_root).mkpath(QStringLiteral("log"));
        // With 1 the data set is a corporation's, which leaves retained earnings out of the
        // general past-balance checks and gives no owner's capital. Tests that need an
        // individual's data set switch to 2 themselves.
        AccInf.DATATYPE = 1;
        AccInf.ZENKIKURIKOSI = QStringLiteral("3310");
        AccInf.GENKIN = QStringLiteral("1110");
        AccInf.MOTOIREKIN = QStringLiteral("31'0");
        // Comes last so that a test starts with all rows and settings in place; changes made later
        // by the tests go through execDM() instead of m_dat.
        connect();
    }

    // Inserts one past-balance row whose 16 cells grow evenly: cell i holds i times the step. With
    // steps 1 and 1000, cell 4 gets KOMIZAN_4 = 4 and NUKIZAN_4 = 4000, so a sum shows exactly
    // which cells were included.
    void addKakozan(int nendo, const QString &s, const QString &k, const QString &h, const QString &b, qint64 komiStep,
                    qint64 nukiStep)
    {
        QStringList cols{QStringLiteral("NENDO"), QStringLiteral("SCODE"), QStringLiteral("KCODE"), QStringLiteral("HCODE"),
                         QStringLiteral("BCODE")};
        QStringList values{QString::number(nendo), lit(s), lit(k), lit(h), lit(b)};
        for (int i = 1; i <= 16; ++i) {
            // Names and values must be appended in the same order, as the INSERT pairs them by
            // position alone.
            cols << QStringLiteral("KOMIZAN_%1").arg(i) << QStringLiteral("NUKIZAN_%1").arg(i);
            values << QString::number(komiStep * i) << QString::number(nukiStep * i);
        }
        exec(m_dat, QStringLiteral("INSERT INTO KAKOZAN (%1) VALUES (%2)").arg(cols.join(u','), values.join(u',')));
    }

    // Returns an empty string when the log cannot be opened, which includes the case where nothing
    // has been logged since the file was removed. Tests use this to prove that a routine stayed
    // silent.
    QString errorLog() const
    {
        QFile f(QDir(m_root).filePath(QStringLiteral("log/ErrFbAccess.log")));
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromLatin1(f.readAll());
    }
};

TEST_F(JournalQueriesTest, CountsByMode)
{
    const QString q1 = QStringLiteral("Q'1");
    // An empty scode puts no limit on the facility. Modes 1, 2 and 3 give entries rather than
    // rows: Q'1 has four valid entries (1, 4, 7 and 8) on seven rows, and mode 3 expects 4. Mode 5
    // counts valid rows on one account: for 1110 in Q'1 these are 1, 7, 8, 14 and 15, hence 5,
    // with entry 4 contributing both of its sides. The same mode gives 1 for 61'0 / H'1 because
    // entry 2 is superseded and only entry 7 remains.
    struct Case {
        int mode;
        QString scode;
        const char *k;
        const char *h;
        int count;
    } cases[] = {
        {1, q1, "", "", 1},  {1, "", "", "", 2},   {2, q1, "", "", 1},   {2, "", "", "", 1},
        {3, q1, "", "", 4},  {3, "", "", "", 5},   {4, "", "", "", 2},   {4, q1, "", "", 2},
        {4, "00", "", "", 0}, {5, q1, "61'0", "H'1", 1}, {5, "", "61'0", "H'1", 1}, {5, "00", "61'0", "H'1", 0},
        {5, q1, "1110", " ", 5}, {5, "", "1110", " ", 6}, {9, q1, "", "", 8}, {9, "00", "", "", 6},
        {0, "", "", "", 8},  {5, "", "x'OR'1'='1", " ", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " " << c.scode.toStdString() << " " << c.k);
        EXPECT_EQ(fnGetSiwakeCount(*DM, c.mode, c.scode, QString::fromUtf8(c.k), QString::fromUtf8(c.h)), c.count);
        // The count runs in a transaction of its own and must end it, otherwise the next case
        // would start inside it.
        EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());
    }
    EXPECT_EQ(m_sink.count(), 0);
}

TEST_F(JournalQueriesTest, CountsCommitAnOpenTransactionFirst)
{
    // The count starts afresh: work pending in the data set's transaction is committed.
    DM->IBTransactionDAT.start();
    fb::Query ins(DM->IBDatabaseDAT, DM->IBTransactionDAT);
    // The new row has DELFLG 1, so mode 1 must see it and rise from the seeded 2 entries to 3.
    ins.setSql(QStringLiteral("INSERT INTO SIWAKE (REC, SWKREC, DELFLG, TAISHAKU) VALUES (99, 99, 1, 1)"));
    ins.execute();
    EXPECT_EQ(fnGetSiwakeCount(*DM, 1, QString()), 3);
    EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());
    // The row is still there after the count has ended the transaction, which tells a commit from
    // a rollback.
    EXPECT_EQ(datRows(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE REC=99")), QStringList{QStringLiteral("1")});

    DM->fnAccDatDisConnected();
    // A failed count is -1, which callers can tell from a true count of 0, and the user gets a
    // message as well.
    EXPECT_EQ(fnGetSiwakeCount(*DM, 1, QString()), -1);
    ASSERT_EQ(m_sink.count(), 1);
    EXPECT_TRUE(m_sink.last().text.startsWith(QStringLiteral("仕訳の現在件数の取得に失敗しました。")));
}

TEST_F(JournalQueriesTest, ValidAndSupersededCounts)
{
    // Valid figures are the stored counts, 7 + 5 = 12 for all facilities, while superseded ones
    // are entries, 2 + 1 = 3. With product kind 3 the valid figure is worked out from the journal
    // instead: the cut applies to the final result, so 5 - 1.5 = 3.5 becomes 3 and 6 - 1.5 = 4.5
    // becomes 4. Halving 3 to 1 before subtracting would give 4 and 5 and fail both cases.
    struct Case {
        const char *what;
        int seihin;
        const char *scode;
        int valid;
        int superseded;
    } cases[] = {
        {"all facilities", 0, "", 12, 3},
        {"blank means all", 0, "  ", 12, 3},
        {"facility with a quote", 0, "Q'1", 7, 2},
        {"other facility", 0, "00", 5, 1},
        {"unknown facility", 2, "ZZ", 0, 0},
        // Cash book: rows on the cash account less half of those with cash
        // on both sides, the half cut off: 5 - 3/2 and 6 - 3/2.
        {"cash book of a facility", 3, "Q'1", 3, 2},
        {"cash book of all", 3, "", 4, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SeihinKbn = std::uint8_t(c.seihin);
        const QString scode = QString::fromUtf8(c.scode);
        EXPECT_EQ(GetYukouSiwakeCount(*DM, scode), c.valid);
        EXPECT_EQ(GetUpDelSiwakeCount(*DM, scode), c.superseded);
        // Both start at -1 so that an output left unwritten cannot pass for the 0 expected of the
        // unknown facility.
        int valid = -1;
        int superseded = -1;
        EXPECT_EQ(GetSiwakeCount(*DM, scode, valid, superseded), c.valid + c.superseded);
        EXPECT_EQ(valid, c.valid);
        EXPECT_EQ(superseded, c.superseded);
        EXPECT_EQ(GetSiwakeCount(*DM, scode), c.valid + c.superseded);
        // Year 0 is the current year, so this overload must agree with the one that takes no year.
        EXPECT_EQ(GetSiwakeCount(*DM, 0, scode), c.valid + c.superseded);
        EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());
    }
    // A product kind that the count does not handle gives -1, unlike an unknown facility, which
    // simply has a count of 0.
    SeihinKbn = 4;
    EXPECT_EQ(GetYukouSiwakeCount(*DM, QString()), -1);
}

TEST_F(JournalQueriesTest, PastYearCounts)
{
    // Only year 1 has rows, three in KAKOSIWAKE1. Years without a journal, and even a negative
    // year, give 0 instead of an error, and a blank facility code again means all.
    struct Case {
        int nendo;
        const char *scode;
        int count;
    } cases[] = {{1, "", 3}, {1, "Q'1", 2}, {1, " ", 3}, {2, "", 0}, {3, "", 0}, {-1, "", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.nendo << " " << c.scode);
        EXPECT_EQ(GetSiwakeCount(*DM, c.nendo, QString::fromUtf8(c.scode)), c.count);
    }
    // Quiet: an error gives 0 without a message.
    DM->fnAccDatDisConnected();
    EXPECT_EQ(GetSiwakeCount(*DM, 1, QString()), 0);
    EXPECT_EQ(m_sink.count(), 0);
}

TEST_F(JournalQueriesTest, CountErrorsAreLoggedByTheTransactionOwnerAndRaised)
{
    // A sum that does not fit the count makes the read fail.
    execDM(QStringLiteral("UPDATE SISETUMST SET SIWAKECOUNT=2000000000 WHERE SCODE IN ('00', 'Q''1')"));
    EXPECT_THROW(GetYukouSiwakeCount(*DM, QString()), fb::Error);
    EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());
    EXPECT_TRUE(errorLog().contains(QStringLiteral("TDM.GetYukouSiwakeCount")));

    // The log is removed so that the name written by the first call cannot satisfy or spoil the
    // checks on the next one.
    QFile::remove(QDir(m_root).filePath(QStringLiteral("log/ErrFbAccess.log")));
    int valid = 0;
    int superseded = 0;
    EXPECT_THROW(GetSiwakeCount(*DM, QString(), valid, superseded), fb::Error);
    EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());
    const QString log = errorLog();
    EXPECT_TRUE(log.contains(QStringLiteral("TDM.GetSiwakeCount")));
    // GetSiwakeCount() opened the transaction, so the error is logged under its name only. The
    // inner count finds a transaction already running and just passes the error on, which keeps
    // one failure from being logged twice.
    EXPECT_FALSE(log.contains(QStringLiteral("TDM.GetYukouSiwakeCount")));

    // In a caller's transaction the caller is told through the error alone.
    QFile::remove(QDir(m_root).filePath(QStringLiteral("log/ErrFbAccess.log")));
    DM->IBTransactionDAT.start();
    EXPECT_THROW(GetYukouSiwakeCount(*DM, QString()), fb::Error);
    // The routine must not end a transaction it did not start: the caller decides about its
    // pending work, here by rolling back.
    EXPECT_TRUE(DM->IBTransactionDAT.inTransaction());
    DM->IBTransactionDAT.rollback();
    EXPECT_EQ(errorLog(), QString());
    // No message box: these routines only log.
    EXPECT_EQ(m_sink.count(), 0);
}

TEST_F(JournalQueriesTest, AccountsInUseByTheOperatorsFacility)
{
    struct Case {
        const char *scode;
        int count;
    } cases[] = {{"Q'1", 1}, {"00", 1}, {"ZZ", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.scode);
        // The function takes no facility argument; it reads the operator's facility from this
        // global, so the code has to be set before the call.
        SystemDef.OPSCODE = QString::fromUtf8(c.scode);
        EXPECT_EQ(fnGetKamokuCount(*DM), c.count);
        EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());
    }
    DM->fnAccDatDisConnected();
    EXPECT_EQ(fnGetKamokuCount(*DM), -1);
    ASSERT_EQ(m_sink.count(), 1);
    EXPECT_TRUE(m_sink.last().text.startsWith(QStringLiteral("処理施設の使用科目設定状態の取得に失敗しました。")));
}

TEST_F(JournalQueriesTest, SupersededRowsArePurged)
{
    // LIST joins the row numbers into a single value, so the result is a list with one string. The
    // inner ORDER BY gives the ascending order in which the expected strings are written.
    const auto recs = [&] { return datRows(QStringLiteral("SELECT LIST(REC) FROM (SELECT REC FROM SIWAKE ORDER BY REC)")); };
    // The cases build on each other and cannot be reordered, since each starts from the rows the
    // one before left. Case 2 removes rows 3 and 4 although only row 3 is on 61'0, because the
    // opposite side counts too; the valid rows 13 and 14 on the same account stay. Case 3 then
    // takes rows 5 and 6 of Q'1 but not 11 and 12, which belong to facility 00, and case 4 removes
    // those through account 6130.
    struct Case {
        const char *what;
        int mode;
        const char *scode;
        const char *k;
        const char *h;
        const char *remaining;
    } cases[] = {
        {"mode 3 deletes nothing", 3, "Q'1", "", "", "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15"},
        {"account and sub-account with quotes, either side", 0, "", "61'0", "H'1", "1,2,5,6,7,8,9,10,11,12,13,14,15"},
        {"deleted entries of a facility, code trimmed", 2, " Q'1 ", "", "", "1,2,7,8,9,10,11,12,13,14,15"},
        {"account only, either side", 0, "", "6130", "", "1,2,7,8,9,10,13,14,15"},
        {"nothing superseded is left", 1, "00", "", "", "1,2,7,8,9,10,13,14,15"},
        {"valid entries are never purged", 0, "", "1110", "", "1,2,7,8,9,10,13,14,15"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        pcSiwakeDEL(*DM, c.mode, QString::fromUtf8(c.scode), QString::fromUtf8(c.k), QString::fromUtf8(c.h));
        EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());
        EXPECT_EQ(recs(), QStringList{QString::fromLatin1(c.remaining)});
    }
    EXPECT_EQ(m_sink.count(), 0);

    DM->fnAccDatDisConnected();
    // The function returns nothing, so the message is the only sign that the purge failed.
    pcSiwakeDEL(*DM, 1, QStringLiteral("00"));
    ASSERT_EQ(m_sink.count(), 1);
    EXPECT_EQ(m_sink.last().text, QStringLiteral("仕訳の削除に失敗しました。"));
}

TEST_F(JournalQueriesTest, EntryAndBalanceChecks)
{
    using Check = std::function<bool(const QString &, const QString &, const QString &, const QString &)>;
    const Check siwake0 = [](auto s, auto k, auto h, auto b) { return GetTounendoSiwakeEntry(*DM, s, k, h, b); };
    const Check siwake1 = [](auto s, auto k, auto h, auto b) { return GetSiwakeEntry(*DM, 1, s, k, h, b); };
    const Check siwake2 = [](auto s, auto k, auto h, auto b) { return GetSiwakeEntry(*DM, 2, s, k, h, b); };
    const Check siwake3 = [](auto s, auto k, auto h, auto b) { return GetSiwakeEntry(*DM, 3, s, k, h, b); };
    const Check tounendo = [](auto s, auto k, auto h, auto b) { return GetTounendoZanEntry(*DM, s, k, h, b); };
    const Check kanendo = [](auto s, auto k, auto h, auto b) { return GetKanendoZanEntry(*DM, s, k, h, b); };
    const Check kaisi = [](auto s, auto k, auto h, auto b) { return GetKaisiZanEntry(*DM, s, k, h, b); };
    // An empty code sets no condition, but a blank facility is not the same as an empty one here.
    // In the balance checks " " selects the rows of the blank facility itself; if it meant all,
    // Q'1 would be found through its past balance of 5 and opening balance of -3, and the cases
    // expecting false would fail. The counting functions, in contrast, treat blank as all.
    struct Case {
        const char *what;
        const Check *check;
        const char *s, *k, *h, *b;
        bool found;
    } cases[] = {
        {"journal: all codes with quotes", &siwake0, "Q'1", "61'0", "H'1", "B'1", true},
        {"journal: account not in that facility", &siwake0, "00", "61'0", "", "", false},
        {"journal: department", &siwake0, "", "", "", "B'1", true},
        {"journal: cash account of the facility", &siwake0, "Q'1", "1110", "", "", true},
        {"journal: a quote does not widen", &siwake0, "", "x'OR'1'='1", "", "", false},
        {"last year's journal", &siwake1, "Q'1", "61'0", "", "", true},
        {"last year's journal, other facility", &siwake1, "00", "1110", "", "", false},
        {"journal two years back is empty", &siwake2, "", "", "", "", false},
        {"no journal of year 3", &siwake3, "", "", "", "", false},
        {"movements", &tounendo, "Q'1", "61'0", "H'1", "B'1", true},
        {"movements beyond cell 19 do not count", &tounendo, "00", "", "", "", false},
        {"movements, all", &tounendo, "", "", "", "", true},
        {"past balance", &kanendo, "Q'1", "", "", "", true},
        {"past balance by sub-account", &kanendo, "", "", "H'1", "", true},
        {"past balance by department", &kanendo, "", "", "", "B1", false},
        {"retained earnings left out for a corporation", &kanendo, " ", "", "", "", false},
        {"retained earnings counted when asked for", &kanendo, " ", "3310", "", "", true},
        {"opening balance", &kaisi, "Q'1", "", "", "", true},
        {"opening balance of the other facility", &kaisi, "00", "1110", "", "", true},
        {"no opening balance", &kaisi, " ", "", "", "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ((*c.check)(QString::fromUtf8(c.s), QString::fromUtf8(c.k), QString::fromUtf8(c.h),
                             QString::fromUtf8(c.b)),
                  c.found);
        EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());
    }
    // An individual's data set keeps the retained-earnings account.
    AccInf.DATATYPE = 2;
    // The same call was false in the table above; only the kind of data set has changed.
    EXPECT_TRUE(GetKanendoZanEntry(*DM, QStringLiteral(" "), QString(), QString(), QString()));
    EXPECT_EQ(m_sink.count(), 0);
}

TEST_F(JournalQueriesTest, BalanceCheckErrorsAreLoggedAndRaised)
{
    // Without the table the query cannot run at all, which forces the error path while the
    // connection itself stays usable.
    execDM(QStringLiteral("DROP TABLE KAMOKU_MS"));
    EXPECT_THROW(GetTounendoZanEntry(*DM, QString(), QString(), QString(), QString()), fb::Error);
    EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());
    EXPECT_TRUE(errorLog().contains(QStringLiteral("TDM.GetTounendoZanEntry")));
    // The business-kind variant is quiet.
    EXPECT_FALSE(GetJigyobetuTounendoZanEntry(*DM, 8, QString(), QString(), QString()));
    EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());
    EXPECT_EQ(m_sink.count(), 0);
}

TEST_F(JournalQueriesTest, DepreciableAssets)
{
    // Both conditions must hold for the same asset row: Q'1 has an asset on 61'0 and facility 00
    // one on 1430, so Q'1 with 1430 is false although each code exists.
    struct Case {
        const char *s;
        const char *k;
        bool found;
    } cases[] = {
        {"", "", true}, {"Q'1", "", true}, {"", "1430", true}, {"Q'1", "1430", false},
        {"00", "1430", true}, {"ZZ", "", false}, {"Q'1", "61'0", true}, {"", "x'OR'1'='1", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.s << "/" << c.k);
        EXPECT_EQ(GetGenkaSyokyakuEntry(*DM, QString::fromUtf8(c.s), QString::fromUtf8(c.k)), c.found);
    }
}

TEST_F(JournalQueriesTest, ChecksByBusinessKind)
{
    using Check = std::function<bool(int, const QString &, const QString &, const QString &)>;
    const Check siwake = [](int j, auto k, auto h, auto b) { return GetJigyobetuTounendoSiwakeEntry(*DM, j, k, h, b); };
    const Check tounendo = [](int j, auto k, auto h, auto b) { return GetJigyobetuTounendoZanEntry(*DM, j, k, h, b); };
    const Check kanendo = [](int j, auto k, auto h, auto b) { return GetJigyobetuKanendoZanEntry(*DM, j, k, h, b); };
    const Check kaisi = [](int j, auto k, auto h, auto b) { return GetJigyobetuKaisiZanEntry(*DM, j, k, h, b); };
    // Assets are looked up by account only, so the sub-account and department are dropped to fit
    // the common signature.
    const Check genka = [](int j, auto k, auto, auto) { return GetJigyobetuGenkaSyokyakuEntry(*DM, j, k); };
    // Numbers that are not a business kind (0, 3 and 5 here) lift the restriction, whereas 4 is a
    // real kind that no facility has and so finds nothing. A caller passing a wrong number thus
    // gets an answer for every facility, not an empty one.
    struct Case {
        const char *what;
        const Check *check;
        int jigyo;
        const char *k, *h, *b;
        bool found;
    } cases[] = {
        {"journal of kind 8", &siwake, 8, "61'0", "", "", true},
        {"journal of kind 1", &siwake, 1, "61'0", "", "", false},
        {"3 is no kind: every facility", &siwake, 3, "61'0", "H'1", "", true},
        {"no facility of kind 4", &siwake, 4, "", "", "", false},
        {"department in kind 1", &siwake, 1, "", "", "B'1", true},
        {"movements of kind 8", &tounendo, 8, "", "", "", true},
        {"movements of kind 1 lie beyond cell 19", &tounendo, 1, "", "", "", false},
        {"past balance of kind 8", &kanendo, 8, "", "", "", true},
        {"retained earnings left out (company row has kind 1)", &kanendo, 1, "", "", "", false},
        {"retained earnings asked for", &kanendo, 1, "3310", "", "", true},
        {"past balance of every kind", &kanendo, 0, "", "", "", true},
        {"opening balance of kind 8", &kaisi, 8, "", "", "", true},
        {"opening balance of kind 1", &kaisi, 1, "1110", "", "", true},
        {"no opening balance of kind 4", &kaisi, 4, "", "", "", false},
        {"assets of kind 8", &genka, 8, "", "", "", true},
        {"asset account of kind 1 only", &genka, 8, "1430", "", "", false},
        {"asset account of kind 1", &genka, 1, "1430", "", "", true},
        {"assets of every kind", &genka, 5, "", "", "", true},
        {"no assets of kind 4", &genka, 4, "", "", "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ((*c.check)(c.jigyo, QString::fromUtf8(c.k), QString::fromUtf8(c.h), QString::fromUtf8(c.b)),
                  c.found);
        EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());
    }
}

TEST(KikanCellTest, LastCellOfEachMonth)
{
    // Every third month ends with an extra cell, so for months 1 to 12 the result is month + month
    // / 3 in whole numbers: month 5 gives 5 + 1 = 6 and month 6 gives 6 + 2 = 8. Months 0 and 13
    // are out of range and give 0.
    const int expected[] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 16, 0};
    for (int month = 0; month <= 13; ++month) {
        SCOPED_TRACE(month);
        EXPECT_EQ(LastKikanNoOfMonth(month), expected[month]);
    }
}

TEST_F(JournalQueriesTest, BalancesBeforeTheStartMonth)
{
    // Cells 1..n of the department row: sum of i + 1000 * i.
    struct Case {
        int kaisiNo;
        qint64 sum;
    } cases[] = {{1, 0}, {2, 1001}, {4, 10010}, {12, 105105}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kaisiNo);
        AccInf.KAISINO = c.kaisiNo;
        EXPECT_EQ(fnKanendZan(*DM, QStringLiteral("Q'1")), Currency::fromUnits(c.sum));
        EXPECT_EQ(fnKanendZan(*DM, QStringLiteral("00")), Currency());
        // The check by account follows the same range of cells, so even an account with balances
        // is not found when the books start in month 1.
        EXPECT_EQ(fnSisetuKmk_KanendZan(*DM, QStringLiteral("Q'1"), QStringLiteral("61'0")), c.kaisiNo > 1);
        EXPECT_FALSE(fnSisetuKmk_KanendZan(*DM, QStringLiteral("Q'1"), QStringLiteral("6130")));
        EXPECT_FALSE(fnSisetuKmk_KanendZan(*DM, QStringLiteral("00"), QStringLiteral("61'0")));
        EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());
    }
    EXPECT_EQ(m_sink.count(), 0);

    // With this start month a working read gives 10010, so the zero below can only come from the
    // failure. The message is what tells the user that it is not a real balance.
    AccInf.KAISINO = 4;
    DM->fnAccDatDisConnected();
    EXPECT_EQ(fnKanendZan(*DM, QStringLiteral("Q'1")), Currency());
    ASSERT_EQ(m_sink.count(), 1);
    EXPECT_TRUE(m_sink.last().text.startsWith(QStringLiteral("過年度残高のチェックに失敗しました。")));
    EXPECT_FALSE(fnSisetuKmk_KanendZan(*DM, QStringLiteral("Q'1"), QStringLiteral("61'0")));
    EXPECT_EQ(m_sink.count(), 2);
}

TEST_F(JournalQueriesTest, OwnersCapitalAtTheStart)
{
    AccInf.DATATYPE = 2;
    // Year 1 has 500 in Q'1 under department B'1 and 70 in facility 00 without a department,
    // together 570. Blank codes mean all here, and facility 00 combined with B'1 matches neither
    // row.
    struct Case {
        int nendo;
        const char *s;
        const char *b;
        qint64 sum;
    } cases[] = {
        {1, "", "", 570}, {1, "  ", " ", 570}, {1, "Q'1", "", 500}, {1, "", "B'1", 500},
        {1, "00", "B'1", 0}, {2, "", "", 9}, {0, "", "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.nendo << " " << c.s << "/" << c.b);
        EXPECT_EQ(GetMotoirekinKaisizan(*DM, c.nendo, QString::fromUtf8(c.s), QString::fromUtf8(c.b)),
                  Currency::fromUnits(c.sum));
    }
    // Only individuals have an owner's capital.
    AccInf.DATATYPE = 1;
    EXPECT_EQ(GetMotoirekinKaisizan(*DM, 1, QString(), QString()), Currency());
    AccInf.DATATYPE = 2;
    DM->fnAccDatDisConnected();
    // A failed read looks the same as no capital: zero, with no message.
    EXPECT_EQ(GetMotoirekinKaisizan(*DM, 1, QString(), QString()), Currency());
    EXPECT_EQ(m_sink.count(), 0);
}

TEST(MasterInfoTest, ComparisonKinds)
{
    // The three journal counts satisfy 12 + 3 = 15, yet the cases change them one at a time. Each
    // field is therefore compared by itself, and a difference in any one of them is enough.
    TSavedMasterInfoRec base;
    base.NowSiwakeCnt = 15;
    base.NowYukouSiwakeCnt = 12;
    base.NowUpDelSiwakeCnt = 3;
    base.NowUseKamokuCnt = 29;
    base.NowKaisizanSum = Currency::fromUnits(43);
    base.FinalKamokuDate = TDateTime::encode(2024, 6, 1);
    base.FinalHojoDate = TDateTime::encode(2024, 6, 2);
    // Result 1 means that only journal counts differ, 2 that accounts in use, opening balances or
    // master dates differ. When both groups differ, 2 wins, as the last case shows. An empty date
    // against a set one also counts as a change.
    struct Case {
        const char *what;
        std::function<void(TSavedMasterInfoRec &)> change;
        int result;
    } cases[] = {
        {"same", [](TSavedMasterInfoRec &) {}, 0},
        {"superseded count", [](TSavedMasterInfoRec &r) { r.NowUpDelSiwakeCnt = 4; }, 1},
        {"valid count", [](TSavedMasterInfoRec &r) { r.NowYukouSiwakeCnt = 11; }, 1},
        {"total count", [](TSavedMasterInfoRec &r) { r.NowSiwakeCnt = 16; }, 1},
        {"accounts in use", [](TSavedMasterInfoRec &r) { r.NowUseKamokuCnt = 30; }, 2},
        {"opening sum", [](TSavedMasterInfoRec &r) { r.NowKaisizanSum = Currency::fromRaw(430001); }, 2},
        {"account master", [](TSavedMasterInfoRec &r) { r.FinalKamokuDate = TDateTime::encode(2024, 6, 3); }, 2},
        {"sub-account master", [](TSavedMasterInfoRec &r) { r.FinalHojoDate = TDateTime(); }, 2},
        {"masters and counts", [](TSavedMasterInfoRec &r) { r.NowSiwakeCnt = 1, r.NowUseKamokuCnt = 1; }, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TSavedMasterInfoRec other = base;
        c.change(other);
        EXPECT_EQ(MasterInfoHikaku(base, other), c.result);
        // Swapping the records must not change the result, so callers need not care which snapshot
        // is the older.
        EXPECT_EQ(MasterInfoHikaku(other, base), c.result);
    }
}

TEST_F(JournalQueriesTest, MasterSnapshotDetectsChanges)
{
    // Gives the account master a known change time, while the sub-account master is left without
    // one so that its date comes back as zero.
    execDM(QStringLiteral("UPDATE KAMOKUMST SET RTIME='2024-06-01 10:00:00' WHERE KCODE='1110'"));
    TSavedMasterInfoRec before;
    EXPECT_EQ(GetNowMasterInfo(*DM, before), 0);
    EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());
    EXPECT_EQ(before.NowYukouSiwakeCnt, 12);
    EXPECT_EQ(before.NowUpDelSiwakeCnt, 3);
    EXPECT_EQ(before.NowSiwakeCnt, 15);
    EXPECT_EQ(before.NowKaisizanSum, Currency::fromUnits(43));
    EXPECT_EQ(before.FinalKamokuDate.toDateTime(), QDateTime(QDate(2024, 6, 1), QTime(10, 0)));
    EXPECT_TRUE(before.FinalHojoDate.isZero());

    TSavedMasterInfoRec same;
    GetNowMasterInfo(*DM, same);
    EXPECT_EQ(MasterInfoHikaku(before, same), 0);

    // Purges entry 6, the one superseded entry of facility 00, which lowers the superseded count
    // from 3 to 2 and touches no master.
    pcSiwakeDEL(*DM, 1, QStringLiteral("00"));
    TSavedMasterInfoRec purged;
    GetNowMasterInfo(*DM, purged);
    EXPECT_EQ(purged.NowUpDelSiwakeCnt, 2);
    EXPECT_EQ(MasterInfoHikaku(before, purged), 1);

    execDM(QStringLiteral("UPDATE HOJOMST SET RTIME='2024-07-01 09:00:00' WHERE KCODE='4110'"));
    TSavedMasterInfoRec changed;
    GetNowMasterInfo(*DM, changed);
    // Compared with the snapshot taken just before, so that the result reflects this change alone
    // and not the purge as well.
    EXPECT_EQ(MasterInfoHikaku(purged, changed), 2);

    // The new row carries no amounts, so the opening sum stays the same and only the number of
    // accounts in use goes up.
    execDM(QStringLiteral("INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES ('00', '6130', ' ', ' ')"));
    TSavedMasterInfoRec more;
    GetNowMasterInfo(*DM, more);
    EXPECT_EQ(more.NowUseKamokuCnt, changed.NowUseKamokuCnt + 1);
    EXPECT_EQ(MasterInfoHikaku(changed, more), 2);
}
