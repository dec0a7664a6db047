/*
 * Checks the questions asked of the journal and the changes made to its link keys and job history.
 * The first test works on plain strings; the others start from the entries SetUp writes, call a
 * function with DM, and compare its answer, the raw rows and whether a transaction was left open.
 * Tests that also cover a lost connection disconnect at or near their end, since the calls before
 * that need the data. On such a failure the checks and the key change give a quiet negative
 * answer, while DeleteOpInf throws.
 */
#include "JournalTestData.h"

#include "database/JournalChecks.h"
#include "database/SqlLike.h"
#include "platform/fb/Error.h"
#include "platform/fb/Query.h"

#include <algorithm>

TEST(LinkKeyTest, OnlyWholeCodesAreReplaced)
{
    // A code counts only as a whole piece closed by ";". Replacing the text "1;" in "1;11;" would
    // give "2;12;", and "01;" also occurs inside "101;", so the match has to begin at the start of
    // the key or right after a ";".
    struct Case {
        const char *key;
        const char *oldCode;
        const char *newCode;
        const char *expected;
    } cases[] = {
        {"01;05;", "01", "02", "02;05;"},
        {"01;05;01;", "01", "02", "02;05;02;"},
        {"1;11;", "1", "2", "2;11;"},
        {"11;1;", "1", "2", "11;2;"},
        {"101;01;", "01", "9", "101;9;"},
        {"05;", "01", "02", "05;"},
        {"O'1;05;", "O'1", "X", "X;05;"},
        {"", "01", "02", ""},
        {"01", "01", "02", "01"}, // a code without its ";" is no code
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(ReplaceLinkKeyCode(QString::fromUtf8(c.key), QString::fromUtf8(c.oldCode),
                                     QString::fromUtf8(c.newCode)),
                  QString::fromUtf8(c.expected));
    }
}

// ------------------------------------------------------------ on the journal

class JournalChecksTest : public JournalDataTest {
protected:
    void SetUp() override
    {
        JournalDataTest::SetUp();
        // One object is reused for the entries: fields keep their values from one addEntry to the
        // next until a new TestSwk() clears them. REC advances by two because an entry has two
        // rows in SIWAKE2, which is why later comparisons list each key twice.
        TestSwk e;
        // Year-end tax exclusion in the settlement cell.
        e.rec = 1, e.swkrec = 1, e.mnum = 16, e.kcode = QStringLiteral("2190"), e.rKcode = QStringLiteral("4110"),
        e.linkkub = 9;
        addEntry(e);
        // Daily-report entries with department codes in their keys.
        e = TestSwk();
        e.rec = 3, e.swkrec = 2, e.mnum = 5, e.kcode = QStringLiteral("1110"), e.rKcode = QStringLiteral("4110"),
        e.linkkub = 7, e.linkkey = QStringLiteral("01;05;"), e.hizuke = QStringLiteral("2024-07-10"),
        e.approved = true;
        addEntry(e);
        // Account, date and link kind carry over from entry 2; only the numbers, the key and the
        // approval change. Entry 4 stays unapproved in the same way.
        e.rec = 5, e.swkrec = 3, e.linkkey = QStringLiteral("1;11;"), e.approved = false;
        addEntry(e);
        // An underscore stands for one arbitrary character in LIKE, so an unescaped search for
        // "0_;" would also hit the "01;" of entry 2.
        e.rec = 7, e.swkrec = 4, e.linkkey = QStringLiteral("0_;05;");
        addEntry(e);
        // Quotes stand in the key, the account and the facility, so a statement built by pasting
        // in these values would break. Entries 2 and 5 are the ones set as approved here, and they
        // differ in date and cell.
        e.rec = 9, e.swkrec = 5, e.linkkey = QStringLiteral("O'1;05;"), e.kcode = QStringLiteral("61'0"),
        e.scode = QStringLiteral("Q'1"), e.approved = true, e.hizuke = QStringLiteral("2024-08-01"), e.mnum = 6;
        addEntry(e);
        // The same key on an entry of another link kind is not a daily report.
        e = TestSwk();
        e.rec = 11, e.swkrec = 6, e.kcode = QStringLiteral("1110"), e.rKcode = QStringLiteral("4110"), e.linkkub = 3,
        e.linkkey = QStringLiteral("01;05;");
        addEntry(e);
        // Past years: year-end entries outside the settlement cell last year.
        e = TestSwk();
        e.rec = 1, e.swkrec = 1, e.mnum = 15, e.kcode = QStringLiteral("2190"), e.linkkub = 9;
        addSwk(e, "KAKOSIWAKE1");
        // The second row differs from the first only in its number and side, so last year has the
        // entry on both sides, in cell 15.
        e.rec = 2, e.taishaku = 2;
        addSwk(e, "KAKOSIWAKE1");
        e = TestSwk();
        // Two years back the entry is in cell 16, but it is marked deleted and must not count.
        e.rec = 1, e.swkrec = 1, e.mnum = 16, e.kcode = QStringLiteral("2190"), e.linkkub = 9, e.delflg = 1;
        addSwk(e, "KAKOSIWAKE2");
        connect();
    }
};

TEST_F(JournalChecksTest, YearEndTaxExclusionEntries)
{
    // Table 0 is the current year, 1 and 2 are the past years. Type 0 accepts last year's entry in
    // cell 15, type 1 does not, while the current entry in cell 16 satisfies both. Table 2 holds
    // only the deleted entry, and the table numbers 3 and -1 answer false.
    struct Case {
        int type;
        int table;
        bool generated;
    } cases[] = {
        {0, 0, true}, {1, 0, true}, {0, 1, true}, {1, 1, false}, {0, 2, false}, {1, 2, false}, {0, 3, false},
        {0, -1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " table " << c.table);
        EXPECT_EQ(IsKimatuZeinukiSeiseiZumi(*DM, c.type, c.table), c.generated);
        EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());
    }
}

TEST_F(JournalChecksTest, TaxInclusionKinds)
{
    // Only kind 0 depends on the journal: with table 0 the generated entries turn it into 1, with
    // table 2 nothing valid is found and it stays 0. Kinds 1 and 2 pass through unchanged.
    struct Case {
        int zeikbn;
        int table;
        int forReturn;
    } cases[] = {{0, 0, 1}, {0, 2, 0}, {1, 0, 1}, {1, 2, 1}, {2, 0, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.zeikbn << "/" << c.table);
        // These two return the kind as given, even where generated entries exist.
        EXPECT_EQ(GetSyuukeiZeikbn(c.zeikbn, 0, c.table), c.zeikbn);
        EXPECT_EQ(GetOutputZeikbn(c.zeikbn, 0, c.table), c.zeikbn);
        EXPECT_EQ(GetOutputZeikbn_TaxSinkokusyo(*DM, c.zeikbn, 0, c.table), c.forReturn);
    }
    // A kind other than 0 never reads the journal: it answers without a data set.
    DM->fnAccDatDisConnected();
    EXPECT_EQ(GetOutputZeikbn_TaxSinkokusyo(*DM, 1, 0, 0), 1);
    // A check that cannot read answers "not generated".
    EXPECT_EQ(GetOutputZeikbn_TaxSinkokusyo(*DM, 0, 0, 0), 0);
    EXPECT_EQ(m_sink.count(), 0);
}

TEST_F(JournalChecksTest, ApprovedEntriesByTypedFilter)
{
    struct Case {
        const char *what;
        TSiwakeJyoken filter;
        bool found;
    };
    // Starts from a default filter, which restricts nothing, so each case tests just the fields
    // its lambda sets.
    const auto filter = [](auto &&set) {
        TSiwakeJyoken f;
        set(f);
        return f;
    };
    // The answers rest on entry 2 (10 July, cell 5) and entry 5 (1 August, cell 6). Cells 6 to 7
    // therefore find entry 5, while cells up to 4 and dates up to June find neither. The account
    // "x'OR'1'='1" would make a pasted condition true for other rows; taken as a value it matches
    // none.
    const Case cases[] = {
        {"any", {}, true},
        {"entry 2", filter([](TSiwakeJyoken &f) { f.SwkRec = 2; }), true},
        {"entry 3 is not approved", filter([](TSiwakeJyoken &f) { f.SwkRec = 3; }), false},
        {"facility with a quote", filter([](TSiwakeJyoken &f) { f.SCODE = QStringLiteral("Q'1"); }), true},
        {"account with a quote, either side", filter([](TSiwakeJyoken &f) { f.KCODE = QStringLiteral("61'0"); }), true},
        {"a quote does not widen the search",
         filter([](TSiwakeJyoken &f) { f.KCODE = QStringLiteral("x'OR'1'='1"); }), false},
        {"dates from August", filter([](TSiwakeJyoken &f) { f.HizukeFrom = QDate(2024, 8, 1); }), true},
        {"dates up to June",
         filter([](TSiwakeJyoken &f) {
             f.HizukeTo = QDate(2024, 6, 30);
         }),
         false},
        {"cells 6 to 7", filter([](TSiwakeJyoken &f) { f.MnumFrom = 6, f.MnumTo = 7; }), true},
        {"cells up to 4", filter([](TSiwakeJyoken &f) { f.MnumTo = 4; }), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(IsSyouninZumiSiwake(*DM, c.filter), c.found);
        EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());
    }
}

TEST_F(JournalChecksTest, TransferEntriesAndSundrySubAccounts)
{
    EXPECT_FALSE(IsFurikaeSiwake(*DM));
    // The entries so far have link kinds 9, 7 and 3; moving entry 6 from 3 to 13 is what makes the
    // check answer true.
    execDM(QStringLiteral("UPDATE SIWAKE SET LINKKUB=13 WHERE SWKREC=6"));
    EXPECT_TRUE(IsFurikaeSiwake(*DM));

    // The account to look up is not an argument: the check takes it from the global AccInf, so it
    // has to be set before the call.
    AccInf.SHOKUTI = QStringLiteral("9990");
    EXPECT_FALSE(IsSyokuchiHojoAri(*DM));
    execDM(QStringLiteral("UPDATE KAMOKUMST SET HOJOSW='○' WHERE KCODE='9990'"));
    EXPECT_TRUE(IsSyokuchiHojoAri(*DM));
    // This has to follow the update above: with account 9990 now marked, a condition widened by
    // the quotes would find it and answer true.
    AccInf.SHOKUTI = QStringLiteral("x'OR'1'='1");
    EXPECT_FALSE(IsSyokuchiHojoAri(*DM));

    // Errors answer false quietly.
    DM->fnAccDatDisConnected();
    // Back to the account that answered true, so the false below can only come from the lost
    // connection.
    AccInf.SHOKUTI = QStringLiteral("9990");
    EXPECT_FALSE(IsSyokuchiHojoAri(*DM));
    EXPECT_FALSE(IsFurikaeSiwake(*DM));
    EXPECT_FALSE(IsSyouninZumiSiwake(*DM));
    EXPECT_EQ(m_sink.count(), 0);
}

// Only keys that begin with the old code are changed. Code "05" leaves "01;05;" as it is, although
// ReplaceLinkKeyCode on its own would replace a code at any position. Codes are trimmed first, so
// "01" and "01 " are equal and the call succeeds without a change.
TEST_F(JournalChecksTest, DepartmentCodeInDailyReportKeys)
{
    // Each case starts from the keys as written: entries 2 to 5 are daily
    // reports, entry 6 is of another link kind.
    struct Case {
        const char *what;
        const char *oldCode;
        const char *newCode;
        const char *keys[5]; // SIWAKE2 keys of entries 2 to 6 afterwards
    } cases[] = {
        {"whole codes at the start of the key", "01", "02", {"02;05;", "1;11;", "0_;05;", "O'1;05;", "01;05;"}},
        {"a shorter code leaves longer ones alone", "1", "3", {"01;05;", "3;11;", "0_;05;", "O'1;05;", "01;05;"}},
        {"an underscore in the code", "0_", "07", {"01;05;", "1;11;", "07;05;", "O'1;05;", "01;05;"}},
        {"a quote in the code, codes trimmed", " O'1 ", "08", {"01;05;", "1;11;", "0_;05;", "08;05;", "01;05;"}},
        {"equal codes change nothing", "01", "01 ", {"01;05;", "1;11;", "0_;05;", "O'1;05;", "01;05;"}},
        {"a key that only contains the code", "05", "06", {"01;05;", "1;11;", "0_;05;", "O'1;05;", "01;05;"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Puts the keys back from SIWAKE, row by row through REC. This works because the function
        // under test changes SIWAKE2 and leaves the keys in SIWAKE alone.
        execDM(QStringLiteral("UPDATE SIWAKE2 S2 SET S2.LINKKEY=(SELECT S.LINKKEY FROM SIWAKE S WHERE S.REC=S2.REC)"));
        EXPECT_TRUE(UpdateSiwakeNippouLinkKey(*DM, QString::fromUtf8(c.oldCode), QString::fromUtf8(c.newCode)));
        EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());
        QStringList expected;
        for (const char *k : c.keys)
            expected << QString::fromUtf8(k) << QString::fromUtf8(k);
        // Entry 1 is left out, as it is not among the expected keys; the order by REC keeps the
        // two rows of an entry together.
        EXPECT_EQ(datRows(QStringLiteral("SELECT LINKKEY FROM SIWAKE2 WHERE SWKREC>=2 ORDER BY REC")), expected);
    }
    EXPECT_EQ(m_sink.count(), 0);
}

TEST_F(JournalChecksTest, LikePrefixMatchesLiterally)
{
    // Entries 6 and 1 get keys that start with the other two special characters, the percent sign
    // and the backslash. The doubled backslash is C++ spelling; the stored key is "\x;".
    execDM(QStringLiteral("UPDATE SIWAKE2 SET LINKKEY='%;05;' WHERE SWKREC=6"));
    execDM(QStringLiteral("UPDATE SIWAKE2 SET LINKKEY='\\x;' WHERE SWKREC=1"));
    // Each special character must match only itself: "%" finds entry 6 alone, and "_" finds
    // nothing because no key starts with an underscore. Unescaped, either one would match all six.
    // The empty prefix sets no condition and finds every entry.
    struct Case {
        const char *prefix;
        const char *swkrecs;
    } cases[] = {
        {"01;", "2"},   {"0_;", "4"}, {"0", "2,4"}, {"%;", "6"}, {"%", "6"}, {"O'1;", "5"},
        {"\\x;", "1"}, {"_", ""},    {"", "1,2,3,4,5,6"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.prefix);
        fb::Query q(DM->IBDatabaseDAT, DM->IBTransactionDAT);
        DM->IBTransactionDAT.start();
        // The pattern escapes with a backslash, so the statement must name the same character in
        // its ESCAPE clause. DISTINCT folds the two rows of an entry into one number.
        q.setSql(QStringLiteral("SELECT LIST(DISTINCT SWKREC) FROM SIWAKE2 WHERE LINKKEY LIKE :P ESCAPE '\\'"));
        q.paramByName(QStringLiteral("P")).setString(LikePrefixPattern(QString::fromUtf8(c.prefix)));
        q.open();
        // Without a match LIST gives null, read here as an empty text; skipping empty parts turns
        // that into an empty list instead of one blank number.
        const QStringList found = q.field(0).asString().split(u',', Qt::SkipEmptyParts);
        q.close();
        DM->IBTransactionDAT.commit();
        QStringList sorted = found;
        // LIST promises no order, so the numbers are sorted before they are compared.
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted.join(u','), QString::fromUtf8(c.swkrecs));
    }
    EXPECT_EQ(EscapeLikeText(QStringLiteral("a%b_c\\d")), QStringLiteral("a\\%b\\_c\\\\d"));
}

TEST_F(JournalChecksTest, FailedKeyChangeRollsBackItsOwnWork)
{
    // Entry 7 comes after entry 2; its key outgrows the column with the new
    // code, so the change of entry 2 must be undone as well.
    const QString longKey = QStringLiteral("01;") + QString(190, u'A') + QLatin1Char(';');
    // The key is 3 + 190 + 1 = 194 characters and still fits. Replacing "01" by a code of twelve
    // characters makes it 204, which does not, so the failure comes from the database while the
    // change is under way.
    execDM(QStringLiteral("INSERT INTO SIWAKE (REC, SWKREC, TAISHAKU, LINKKUB, LINKKEY) VALUES (13, 7, 1, 7, '%1')")
               .arg(longKey));
    execDM(QStringLiteral("INSERT INTO SIWAKE2 (REC, SWKREC, LINKKUB, LINKKEY) VALUES (13, 7, 7, '%1')").arg(longKey));
    EXPECT_FALSE(UpdateSiwakeNippouLinkKey(*DM, QStringLiteral("01"), QStringLiteral("0123456789AB")));
    EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());
    EXPECT_EQ(datRows(QStringLiteral("SELECT LINKKEY FROM SIWAKE2 WHERE SWKREC=2")),
              (QStringList{QStringLiteral("01;05;"), QStringLiteral("01;05;")}));

    DM->fnAccDatDisConnected();
    EXPECT_FALSE(UpdateSiwakeNippouLinkKey(*DM, QStringLiteral("01"), QStringLiteral("02")));
    // No message is shown for either failure, so the returned false is all a caller gets.
    EXPECT_EQ(m_sink.count(), 0);
}

TEST_F(JournalChecksTest, JobHistoryIsCleared)
{
    // Two operators with different jobs, to show that the deletion takes the whole table and not
    // one operator's rows.
    execDM(QStringLiteral("INSERT INTO OPINF (OPCODE, JOBNAME) VALUES (10011, '翌年度更新')"));
    execDM(QStringLiteral("INSERT INTO OPINF (OPCODE, JOBNAME) VALUES (10012, '仕訳入力')"));
    // In a caller's transaction the deletion waits for the caller's commit.
    DM->IBTransactionDAT.start();
    DeleteOpInf(*DM);
    EXPECT_TRUE(DM->IBTransactionDAT.inTransaction());
    DM->IBTransactionDAT.rollback();
    EXPECT_EQ(datRows(QStringLiteral("SELECT COUNT(*) FROM OPINF")), QStringList{QStringLiteral("2")});

    // With no transaction open, the function starts one and commits it itself, so the deletion is
    // final at once.
    DeleteOpInf(*DM);
    EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());
    EXPECT_EQ(datRows(QStringLiteral("SELECT COUNT(*) FROM OPINF")), QStringList{QStringLiteral("0")});

    DM->fnAccDatDisConnected();
    // Unlike the checks above, a failure here reaches the caller as an exception and has to be
    // caught there.
    EXPECT_THROW(DeleteOpInf(*DM), fb::Error);
}
