// The row readers on rows held in memory: lines, keys, breakdowns, balances,
// the settlement columns, group moves and the netting of notes.
#include "SisanhyoRecorder.h"
#include "BalanceFixture.h"

#include "trialbalance/KGroupCodeTable.h"

#include <gtest/gtest.h>

namespace {

using tvtest::yen;

// Runs the readers on the fixture's own lines and sort keys and checks those afterwards.
// GoogleTest builds a new fixture for each test, so changes to acc and runner do not reach the
// next one; within a test they last, since fresh() replaces only lines and sort.
class SisanhyoRowsTest : public ::testing::Test {
protected:
    void SetUp() override { fresh(BalanceRecMaxStandard); }

    // Needed between the cases of a loop: reads add into the lines, so sums of an earlier case
    // would stay in the next one.
    void fresh(int size)
    {
        lines = TBalanceRecs(size);
        sort = TBalanceSortRecs(size);
        ClearBalanceRecs(lines, sort);
    }

    // The readers work on the fixture's lines and sort through this context, which is why the
    // tests look at the members and not at the context.
    TSisanhyoReadContext ctx(int paper = 0, int type = 0)
    {
        TSisanhyoReadContext c{lines, sort, runner, acc};
        c.paperKbn = paper;
        c.balanceType = type;
        return c;
    }

    TBalanceRecs lines;
    TBalanceSortRecs sort;
    TRecordingRunner runner;
    TACCINF acc;
};

TEST_F(SisanhyoRowsTest, AccountLayoutKeysBreakdownsAndBalances)
{
    const TMemoryRow cash = accountRow("1110", "11", "1100", "1100", 1, "100", "30", "10", 2);
    const TMemoryRow bank = accountRow("1130", "1130", "1100", "1100", 1, "0", "0", "0", 2);
    const TMemoryRow pay = accountRow("2110", "2110", "2100", "2100", 3, "0", "0", "0", 3);
    const QList<TMemoryRow> rows = {
        accountRow("9910", "9910", "9900", "9900", 1, "5"), // opens no line
        cash,
        subRow(cash, " ", "40", "10"), // the part without a sub-account comes first
        subRow(cash, "001", "50", "15"),
        subRow(cash, "002", "10", "5"),
        bank,
        subRow(bank, "001", "0"),
        subRow(bank, "002", "0"),
        accountRow("5310", "12", "5300", "5300", 1),
        accountRow("4110", "4110", "4100", "4100", 2, "100", "30", "10"),
        pay,
        subRow(pay, " ", "7"),
        subRow(pay, "001", "3"),
        accountRow("2150", "2150", "2100", "2150", 4, "0"),
    };
    TMemoryRowSource source(rows);
    auto c = ctx();
    EXPECT_EQ(ReadSisanhyoRows_Standard(c, source, false, false), 56);

    // Keys: group code and the user code padded to four; "5300" sorts as "5881".
    EXPECT_EQ(sort[51].Key, QStringLiteral("110011  "));
    EXPECT_EQ(sort[51].Rec, 51);
    EXPECT_EQ(sort[52].Key, QStringLiteral("11001130"));
    EXPECT_EQ(sort[53].Key, QStringLiteral("588112  "));
    // Group fields "2100" and "2150" differ here, which shows that this layout builds the key from
    // the second one.
    EXPECT_EQ(sort[56].Key, QStringLiteral("21502150"));
    EXPECT_EQ(sort[57].Key, BalanceHiddenSortKey);

    // Breakdown of three (blank first), of two, and one cut where the next
    // account's row came: HOJCNT 3 with a blank row and one sub-account.
    const TBALANCE &l1 = lines[51];
    // ASSERT rather than EXPECT, because the entries indexed below must exist.
    ASSERT_EQ(l1.HOJONUM, 3);
    EXPECT_EQ(l1.HOJOUTIWAKE[0].HCODE, QStringLiteral(" "));
    EXPECT_EQ(l1.HOJOUTIWAKE[1].HCODE, QStringLiteral("001"));
    EXPECT_EQ(l1.HOJOUTIWAKE[1].HNAME, QStringLiteral("補助001"));
    // Sub-account 001 opens with 50 and has 15 on the debit side: 50 + 15 = 65.
    EXPECT_EQ(l1.HOJOUTIWAKE[1].TZANDAKA[1], yen(65));
    EXPECT_EQ(lines[52].HOJONUM, 2);
    EXPECT_EQ(lines[55].KAMOKU.KCODE, QStringLiteral("2110"));
    EXPECT_EQ(lines[55].HOJONUM, 3); // n - 1 of four expected entries
    EXPECT_EQ(lines[55].HOJOUTIWAKE[1].KAISIZAN, yen(3));
    // The row that ended the breakdown of 2110 is not lost; it opens the next line as an account.
    EXPECT_EQ(lines[56].KAMOKU.KCODE, QStringLiteral("2150"));

    // Debit-natured: 100 + 30 - 10; credit-natured: 100 - 30 + 10.
    EXPECT_EQ(l1.EZANDAKA[1], yen(20));
    EXPECT_EQ(l1.TZANDAKA[1], yen(120));
    EXPECT_EQ(l1.TZANDAKA[16], yen(120));
    // Account 4110 has the same figures as 1110 but TAISHAKU 2, so the movement is 10 - 30 = -20
    // and the balance 100 - 20 = 80.
    EXPECT_EQ(lines[54].EZANDAKA[1], yen(-20));
    EXPECT_EQ(lines[54].TZANDAKA[1], yen(80));
    EXPECT_EQ(l1.TOUKI_KISHU, yen(100));
    EXPECT_EQ(l1.KAISIZAN_A[0], yen(100));
}

TEST_F(SisanhyoRowsTest, RowsEndingInsideABreakdownCutItThere)
{
    // HOJCNT announces three sub-accounts, but the source runs out after none, one or two of them.
    const TMemoryRow cash = accountRow("1110", "1110", "1100", "1100", 1, "100", "0", "0", 3);
    for (int subs : {0, 1, 2}) {
        SCOPED_TRACE(subs);
        fresh(BalanceRecMaxStandard);
        QList<TMemoryRow> rows{cash};
        for (int k = 0; k < subs; ++k)
            rows << subRow(cash, QStringLiteral("00%1").arg(k + 1), "10");
        TMemoryRowSource source(rows);
        auto c = ctx();
        // Only the account takes a line; its breakdown rows must not open further ones.
        EXPECT_EQ(ReadSisanhyoRows_Standard(c, source, false, false), 51);
        // The entries read, no row read twice.
        ASSERT_EQ(lines[51].HOJONUM, subs);
        ASSERT_EQ(lines[51].HOJOUTIWAKE.size(), subs);
        for (int k = 0; k < subs; ++k)
            EXPECT_EQ(lines[51].HOJOUTIWAKE[k].KAISIZAN, yen(10));
    }
}

TEST_F(SisanhyoRowsTest, MoreAccountsThanLinesFailTheReadInBothLayouts)
{
    for (bool medical : {false, true}) {
        SCOPED_TRACE(medical);
        // The index of the first account line, 51 in the standard layout and 61 in the medical
        // one.
        const int first = medical ? KGroupLineCount_Medical : KGroupLineCount;
        // Room for exactly two accounts, at first and first + 1; the third has no line left.
        fresh(first + 2);
        QList<TMemoryRow> rows;
        // The codes are 110, 111 and 112, so the error text can be checked for the one that did
        // not fit.
        for (int k = 0; k < 3; ++k)
            rows << accountRow(QStringLiteral("11%1").arg(k), "1", "1100", "1100", 1, "1");
        TMemoryRowSource source(rows);
        auto c = ctx();
        try {
            medical ? ReadSisanhyoRows_Medical(c, source) : ReadSisanhyoRows_Standard(c, source, false, false);
            FAIL() << "no failure";
        } catch (const ESisanhyoReadError &e) {
            EXPECT_TRUE(e.text().contains(QStringLiteral("112"))) << e.text().toStdString();
        }
        // Every line was used, the last one too.
        EXPECT_EQ(lines[first + 1].KAMOKU.KCODE, QStringLiteral("111"));
    }
}

TEST_F(SisanhyoRowsTest, TwoReadsAddIntoTheSameLinesAndTakeTheSecondTexts)
{
    auto c = ctx();
    TMemoryRow a = accountRow("1110", "1110", "1100", "1100", 1, "100", "30", "10");
    // The same account comes from two sources, with no fresh() between the reads.
    TMemoryRowSource first({a});
    ReadSisanhyoRows_Standard(c, first, false, false);
    a.insert(QStringLiteral("KNAME"), QStringLiteral("現金2"));
    TMemoryRowSource second({a});
    // Still 51: the second read begins again at the first account line instead of appending at 52.
    EXPECT_EQ(ReadSisanhyoRows_Standard(c, second, false, false), 51);
    EXPECT_EQ(lines[51].KAISIZAN, yen(200));
    EXPECT_EQ(lines[51].KARSUM[1], yen(60));
    // Opening 200 plus debits 60 less credits 20 gives 240, so the balance follows the added sums
    // of both reads.
    EXPECT_EQ(lines[51].TZANDAKA[16], yen(240));
    EXPECT_EQ(lines[51].KAMOKU.KNAME, QStringLiteral("現金2"));

    TMemoryRowSource none(QList<TMemoryRow>{});
    // With no rows the result is the line just before the first account line, 50 here and 60 in
    // the medical layout.
    EXPECT_EQ(ReadSisanhyoRows_Standard(c, none, false, false), 50);
    TMemoryRowSource none2(QList<TMemoryRow>{});
    EXPECT_EQ(ReadSisanhyoRows_Medical(c, none2), 60);
}

TEST_F(SisanhyoRowsTest, MedicalGroupFieldsKeysAndEquityNames)
{
    fresh(BalanceRecMaxMedical);
    struct Case {
        int paper;
        int jigyo;
        const char *m1, *m2, *r1;
        const char *key;
    };
    // Category 0 or 1 takes the M groups, 2 or 4 the R groups, and the line's GROUPR1 equals its
    // GROUPM1 in every case. With paper 0 the key is the first group and the user code. Papers 1
    // and 3 end it with SUBREC in two digits, 7 giving "07"; paper 1 puts the second group before
    // it, and paper 3 sets the second group equal to the first.
    const Case cases[] = {
        {0, 0, "3110", "3111", "3110", "31103110"},
        {0, 1, "3110", "3111", "3110", "31103110"},
        {0, 2, "R110", "R111", "R110", "R1103110"},
        {0, 4, "R110", "R111", "R110", "R1103110"},
        {0, 3, "", "", "", "3110"}, // category 3 sets no group fields
        {3, 0, "3110", "3110", "3110", "311007"},
        {1, 0, "3110", "3111", "3110", "311107"},
    };
    for (const Case &cs : cases) {
        SCOPED_TRACE(std::to_string(cs.paper) + "/" + std::to_string(cs.jigyo));
        fresh(BalanceRecMaxMedical);
        // The two group codes differ, 3110 and 3111, so each expected key shows which one went
        // into it.
        TMemoryRow r = accountRow("3110", "3110", "3110", "3111", 2, "1");
        r.insert(QStringLiteral("SUBREC"), QStringLiteral("7"));
        TMemoryRowSource source({r});
        auto c = ctx(cs.paper);
        c.jigyoKbn = cs.jigyo;
        EXPECT_EQ(ReadSisanhyoRows_Medical(c, source), 61);
        EXPECT_EQ(lines[61].KAMOKU.GROUPM1, QString::fromLatin1(cs.m1));
        EXPECT_EQ(lines[61].KAMOKU.GROUPM2, QString::fromLatin1(cs.m2));
        EXPECT_EQ(lines[61].KAMOKU.GROUPR1, QString::fromLatin1(cs.r1));
        EXPECT_EQ(sort[61].Key, QString::fromLatin1(cs.key));
    }

    struct Name {
        const char *group;
        const char *name;
        bool zaidan, kikin;
        const char *shown;
    };
    // The name changes only if the group is 3110, the name is 資本金 and zaidan is false; kikin then
    // chooses between 基金 and 出資金. The last three rows each break one of these conditions and keep
    // their name.
    const Name names[] = {
        {"3110", "資本金", false, true, "基金"},   {"3110", "資本金", false, false, "出資金"},
        {"3110", "資本金", true, true, "資本金"},  {"3110", "出資金", false, true, "出資金"},
        {"3100", "資本金", false, true, "資本金"},
    };
    for (const Name &n : names) {
        fresh(BalanceRecMaxMedical);
        TMemoryRow r = accountRow("3111", "3111", QString::fromLatin1(n.group), "3111", 2);
        r.insert(QStringLiteral("KNAME"), QString::fromUtf8(n.name));
        TMemoryRowSource source({r});
        auto c = ctx();
        c.zaidanHojin = n.zaidan;
        c.kikinAri = n.kikin;
        ReadSisanhyoRows_Medical(c, source);
        EXPECT_EQ(lines[61].KAMOKU.KNAME, QString::fromUtf8(n.shown)) << n.name << n.zaidan << n.kikin;
    }
}

TEST_F(SisanhyoRowsTest, SettlementColumnsAndGroupMoves)
{
    acc.KAISINO = 4;
    acc.DATATYPE = 2;
    acc.CODETYPE = 1;
    // Each column gets its own value, ZANM00 to ZANM15 being 1 to 16 and ZANP01 to ZANP15 being 10
    // to 150, so a sum tells which columns went into it.
    auto settlementRow = [](const char *k, const char *g1, int mstrec) {
        TMemoryRow r = accountRow(QString::fromLatin1(k), QString::fromLatin1(k), QString::fromLatin1(g1),
                                  QString::fromLatin1(g1), 1, "100", "7", "0");
        r.insert(QStringLiteral("MSTREC"), QString::number(mstrec));
        r.insert(QStringLiteral("SUBREC"), QStringLiteral("3"));
        r.insert(QStringLiteral("KISHU1"), QStringLiteral("1000"));
        r.insert(QStringLiteral("KISHU0"), QStringLiteral("500"));
        for (int c = 0; c <= 15; ++c)
            r.insert(QString::asprintf("ZANM%02d", c), QString::number(c + 1));
        for (int c = 1; c <= 15; ++c)
            r.insert(QString::asprintf("ZANP%02d", c), QString::number(10 * c));
        return r;
    };
    // The MSTREC values 98 and 97 make the first two accounts swap groups, while 50 leaves the
    // third where it is.
    TMemoryRowSource source({settlementRow("4110", "4100", 98), settlementRow("7110", "7100", 97),
                             settlementRow("6110", "6100", 50)});
    auto c = ctx(4, 30);
    EXPECT_EQ(ReadSisanhyoRows_Standard(c, source, true, false), 53);
    const TBALANCE &l = lines[51];
    // Kind 30: the earlier columns from KISHU1 and ZANM15 down to ZANM00.
    EXPECT_EQ(l.EZANDAKA[-15], yen(16));
    // The earlier columns have negative indexes: -15 is the oldest, ZANM15 = 16 on top of KISHU1 =
    // 1000, and the sum runs on up to index 0.
    EXPECT_EQ(l.TZANDAKA[-15], yen(1016));
    EXPECT_EQ(l.TZANDAKA[0], yen(1000 + 136)); // 16 + 15 + ... + 1 over KISHU1
    // Opening month 4: cells 1..4 from KISHU0 and ZANP01..ZANP04, the rest from the opening.
    EXPECT_EQ(l.TZANDAKA[1], yen(510));
    // 500 + 10 + 20 + 30 + 40 = 600.
    EXPECT_EQ(l.TZANDAKA[4], yen(600));
    EXPECT_EQ(l.EZANDAKA[5], Currency());
    // 100 + 7 = 107: from cell 5 on the balance does not continue from the 600 of cell 4.
    EXPECT_EQ(l.TZANDAKA[5], yen(107)); // the running balance from the opening and cell 1
    EXPECT_EQ(l.TZANDAKA[16], yen(107));
    EXPECT_EQ(l.KKousei, yen(500));
    // Group moves of code type 1 and the keys of the settlement layout.
    EXPECT_EQ(lines[51].KAMOKU.GROUPM1, QStringLiteral("7100"));
    // The key begins with the group after the move, followed by SUBREC 3 as "03"; the group must
    // therefore be settled before the key is built.
    EXPECT_EQ(sort[51].Key, QStringLiteral("710003"));
    EXPECT_EQ(lines[52].KAMOKU.GROUPM1, QStringLiteral("4100"));
    EXPECT_EQ(lines[53].KAMOKU.GROUPM1, QStringLiteral("6100"));
    EXPECT_EQ(lines[51].WMSTREC, 98);

    // Code type 2 moves only 6100/7200 at 63/64; 4 at 78/79.
    struct Move {
        int codeType;
        const char *group;
        int m;
        const char *moved;
    };
    // Each pair is tried in both directions. The rows with 99 show that code types 2 and 3 leave
    // group 4100 alone at that number.
    const Move moves[] = {{2, "6100", 64, "7200"}, {2, "4100", 99, "4100"}, {2, "7200", 63, "6100"},
                          {4, "4100", 79, "7100"}, {4, "7100", 78, "4100"}, {3, "4100", 99, "4100"}};
    for (const Move &mv : moves) {
        fresh(BalanceRecMaxStandard);
        // Set before the read, as the reader takes the code type from acc.
        acc.CODETYPE = mv.codeType;
        acc.KAISINO = 1;
        TMemoryRowSource one({settlementRow("1", mv.group, mv.m)});
        auto c2 = ctx(4, 10);
        ReadSisanhyoRows_Standard(c2, one, true, false);
        EXPECT_EQ(lines[51].KAMOKU.GROUPM1, QString::fromLatin1(mv.moved)) << mv.codeType << mv.group << mv.m;
    }
}

TEST_F(SisanhyoRowsTest, MonthNoToKikanCount)
{
    // For months 1 to 12 the count is month - 1 plus one for every three full months before it:
    // month 7 gives 6 + 2 = 8, month 12 gives 11 + 3 = 14. Numbers outside that range give 0.
    const std::pair<int, int> cases[] = {{-1, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 4}, {5, 5}, {6, 6},
                                         {7, 8}, {8, 9}, {9, 10}, {10, 12}, {11, 13}, {12, 14}, {13, 0}};
    for (const auto &[month, count] : cases)
        EXPECT_EQ(MonthNoToKikanCount(month), count) << month;
}

// ------------------------------------------------------------------ notes netting

class SosaiTegataTest : public SisanhyoRowsTest {
protected:
    // The base SetUp has to run too, as it sizes and clears the lines. The three codes set here
    // are the accounts the netting looks for, and DATATYPE 1 is needed for it to happen.
    void SetUp() override
    {
        SisanhyoRowsTest::SetUp();
        acc.DATATYPE = 1;
        acc.UKETORI_TEGATA = QStringLiteral("1140");
        acc.WARIBIKI_TEGATA = QStringLiteral("2160");
        acc.URAGAKI_TEGATA = QStringLiteral("2170");
    }

    // Netting runs inside the standard read, so the tests see the lines as they are after it. It
    // is switched on by default through sosai; 0 turns it off.
    int read(QList<TMemoryRow> rows, bool kessan, bool byCode, int paper = 0, int sosai = 1)
    {
        TMemoryRowSource source(std::move(rows));
        auto c = ctx(paper);
        c.tegataSosai = sosai;
        return ReadSisanhyoRows_Standard(c, source, kessan, byCode);
    }

    // Every note has 10 on the debit side of cell 1, whatever its nature, so the netted line shows
    // how the movements were combined.
    static TMemoryRow note(const char *k, int dac, const char *open, int mstrec)
    {
        TMemoryRow r = accountRow(QString::fromLatin1(k), QString::fromLatin1(k), "1100", "1100", dac,
                                  QString::fromLatin1(open), "10", "0");
        r.insert(QStringLiteral("MSTREC"), QString::number(mstrec));
        return r;
    }
};

TEST_F(SosaiTegataTest, DiscountedNotesNetIntoTheReceivableLine)
{
    read({note("1140", 1, "500", 1), note("2160", 3, "200", 2), note("2170", 3, "50", 3)}, false, true);
    const TBALANCE &a = lines[51];
    EXPECT_EQ(a.KAISIZAN, yen(300 - 50));
    EXPECT_EQ(a.TZANDAKA[0], yen(500 - 200 - 50));
    // The debit sums are added, not subtracted: 10 from each of the three accounts.
    EXPECT_EQ(a.KARSUM[1], yen(30));
    // The same as netting the balances: 510 - 190 - 40 = 280, since a debit lowers the two
    // credit-natured accounts.
    EXPECT_EQ(a.TZANDAKA[1], yen(250 + 30));
    // The fixed lines carry the notes' texts, opening and cells.
    EXPECT_EQ(lines[48].KAMOKU.KCODE, QStringLiteral("2160"));
    EXPECT_EQ(lines[48].KAISIZAN, yen(200));
    EXPECT_EQ(lines[48].KARSUM[1], yen(10));
    EXPECT_EQ(lines[49].KAMOKU.KCODE, QStringLiteral("2170"));
    // The netted lines are empty and sort last; their opening copies stay.
    const TBALANCE &b = lines[52];
    EXPECT_EQ(b.KAISIZAN, Currency());
    EXPECT_EQ(b.KARSUM[1], Currency());
    EXPECT_EQ(b.TZANDAKA[16], Currency());
    // TOUKI_KISHU is not cleared with the rest, so a line emptied by netting still holds its
    // opening amount here.
    EXPECT_EQ(b.TOUKI_KISHU, yen(200));
    EXPECT_EQ(sort[52].Key, BalanceHiddenSortKey);
    EXPECT_EQ(sort[53].Key, BalanceHiddenSortKey);
}

TEST_F(SosaiTegataTest, WhenNothingIsNetted)
{
    struct Case {
        const char *name;
        int sosai;
        int dataType;
        bool byCode;
        bool kessan;
        bool withReceivable;
    };
    // Each case takes away one condition of the netting and keeps the others; kessan is false
    // throughout, so byCode alone decides the third.
    const Case cases[] = {
        {"setting off", 0, 1, true, false, true},
        {"data type 2", 1, 2, true, false, true},
        {"neither flag", 1, 1, false, false, true},
        {"no receivable", 1, 1, true, false, false},
    };
    for (const Case &cs : cases) {
        SCOPED_TRACE(cs.name);
        fresh(BalanceRecMaxStandard);
        acc.DATATYPE = cs.dataType;
        QList<TMemoryRow> rows{note("2160", 3, "200", 2)};
        if (cs.withReceivable)
            rows.prepend(note("1140", 1, "500", 1));
        read(rows, cs.kessan, cs.byCode, 0, cs.sosai);
        // The discounted notes come second after a receivable and first without one.
        const int b = cs.withReceivable ? 52 : 51;
        EXPECT_EQ(lines[b].KAISIZAN, yen(200));
        EXPECT_EQ(lines[48].KAMOKU.KCODE, QString());
    }
}

TEST_F(SosaiTegataTest, FoundBySameLineCodeOrReportLine)
{
    // Discounted and endorsed notes on one line: only the discounted netting.
    TBalanceRecs &l = lines;
    // The lines are filled by hand and the netting is called directly, so the line numbers can be
    // given in the context instead of being found by a read.
    l[51].KAMOKU.DAC = 1;
    l[51].KAISIZAN = yen(500);
    l[52].KAMOKU.DAC = 3;
    l[52].KAISIZAN = yen(200);
    l[52].KAMOKU.KCODE = QStringLiteral("X");
    auto c = ctx(1);
    c.tegataSosai = 1;
    c.uketoriLine = 51;
    c.waribikiLine = 52;
    c.uragakiLine = 52;
    SosaiTegata(c, true, false);
    EXPECT_EQ(l[51].KAISIZAN, yen(300));
    EXPECT_EQ(l[48].KAMOKU.KCODE, QStringLiteral("X"));
    EXPECT_EQ(l[49].KAMOKU.KCODE, QString());

    // Without AFindByKCode the account's KS report line is looked up.
    fresh(BalanceRecMaxStandard);
    lines[51].WMSTREC = 7;
    lines[52].WMSTREC = 8;
    lines[52].KAMOKU.KCODE = QStringLiteral("1140");
    runner.answer = [](const QString &sql, const TSqlParams &p) -> QList<TMemoryRow> {
        if (!sql.startsWith(QLatin1String("SELECT EXT1_KS FROM KAMOKUMST")))
            return {};
        const QString code = p.value(0).second.toString();
        if (code == QLatin1String("1140"))
            return {{{QStringLiteral("EXT1_KS"), QStringLiteral("7")}}};
        if (code == QLatin1String("2160"))
            return {{{QStringLiteral("EXT1_KS"), QStringLiteral("8")}}};
        return {};
    };
    auto c2 = ctx(4);
    EXPECT_EQ(FindTokuteiKamokuLine(c2, QStringLiteral("1140"), false), 51);
    EXPECT_EQ(FindTokuteiKamokuLine(c2, QStringLiteral("2160"), false), 52);
    // The master has no row for 2170, so there is no report line to match and the result is 0,
    // meaning not found.
    EXPECT_EQ(FindTokuteiKamokuLine(c2, QStringLiteral("2170"), false), 0);
    // By code the answer is the line whose KCODE is 1140, whatever its WMSTREC.
    EXPECT_EQ(FindTokuteiKamokuLine(c2, QStringLiteral("1140"), true), 52);
    EXPECT_EQ(FindTokuteiKamokuLine(c2, QString(), true), 0);
    // One select for each of the three searches by report line. The two searches by code and the
    // netting with given line numbers asked the database nothing.
    ASSERT_EQ(runner.selects.size(), 3);
    EXPECT_EQ(runner.selects[0].sql, QStringLiteral("SELECT EXT1_KS FROM KAMOKUMST WHERE KCODE=:TOKUTEI AND USE>0 "));
    EXPECT_EQ(runner.selects[0].param(QStringLiteral("TOKUTEI")).toString(), QStringLiteral("1140"));
}

} // namespace
