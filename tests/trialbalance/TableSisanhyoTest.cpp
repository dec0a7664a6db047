/*
 * Runs the trial balance computed from the tables and checks its lines cell by cell. A test loads
 * a data set, builds a scope, reads it through sisanhyo or entry, and picks lines by account code
 * or sort key. Expectations are either amounts worked by hand or sums, where a wide scope must
 * equal its parts added up. Results of different scopes are matched by sort key, because a
 * narrower scope may have fewer lines and so other indexes. Changes to the fixture have to come
 * before load, while m_acc and the tables can still be altered after it.
 */
#include "TableTestBase.h"

#include "foundation/AccEnums.h"

#include <map>

namespace {

using tvtest::BalanceFixture;
using tvtest::pct;
using tvtest::yen;

class TableSisanhyoTest : public TableTestBase {
protected:
    void useStandard() { load(BalanceFixture::standard()); }

    // Lines of a result by sort key, for comparing scopes.
    static std::map<QString, const TBALANCE *> byKey(const Result &r)
    {
        // The map points into r.lines, so the result must outlive it. Rec leads from the sorted
        // position to the line itself.
        std::map<QString, const TBALANCE *> out;
        for (int i = r.firstLine; i <= r.last; ++i)
            out[r.sort.at(i).Key] = &r.lines.at(r.sort.at(i).Rec);
        return out;
    }

    // wide == sum of parts, cell by cell, for every line of the wide scope
    // (and, in the account layout, every sub-account).
    static void expectSum(const Result &wide, const QList<Result> &parts)
    {
        const auto w = byKey(wide);
        QList<std::map<QString, const TBALANCE *>> ps;
        for (const Result &p : parts)
            ps << byKey(p);
        for (const auto &[key, line] : w) {
            SCOPED_TRACE(key.toStdString());
            Currency open;
            TRangeArray<Currency, 1, 16> kar, kas, zan;
            // Sub-accounts are added up by code, not by position: an element can be missing in one
            // part, which shifts those after it. A code found in no part reads as zero.
            std::map<QString, Currency> hojoZan;
            for (const auto &p : ps) {
                // A part without this line counts as zero, since a narrow scope need not list
                // every account of the wide one.
                auto it = p.find(key);
                if (it == p.end())
                    continue;
                open += it->second->KAISIZAN;
                for (int m = 1; m <= 16; ++m) {
                    kar[m] += it->second->KARSUM[m];
                    kas[m] += it->second->KASSUM[m];
                    zan[m] += it->second->TZANDAKA[m];
                }
                for (int e = 0; e < it->second->HOJONUM; ++e)
                    hojoZan[it->second->HOJOUTIWAKE.at(e).HCODE] += it->second->HOJOUTIWAKE.at(e).TZANDAKA[16];
            }
            EXPECT_EQ(line->KAISIZAN, open);
            for (int m = 1; m <= 16; ++m) {
                EXPECT_EQ(line->KARSUM[m], kar[m]) << m;
                EXPECT_EQ(line->KASSUM[m], kas[m]) << m;
                EXPECT_EQ(line->TZANDAKA[m], zan[m]) << m;
            }
            for (int e = 0; e < line->HOJONUM; ++e) {
                const THOJOUTIWAKE &h = line->HOJOUTIWAKE.at(e);
                EXPECT_EQ(h.TZANDAKA[16], hojoZan[h.HCODE]) << h.HCODE.toStdString();
            }
        }
    }
};

TEST_F(TableSisanhyoTest, WholeDataSetBalancesTaxIncludedAndExcluded)
{
    useStandard();
    for (int zei : {0, 1}) {
        SCOPED_TRACE(zei);
        const Result r = sisanhyo(scope(QString(), QString(), zei));
        ASSERT_GT(r.last, 51);
        Currency debitOpen, creditOpen;
        TRangeArray<Currency, 1, 16> kar, kas;
        for (int i = 51; i <= r.last; ++i) {
            // DAC 1 and 4 are summed as debit-natured, the others as credit-natured. Each opening
            // is positive on its own side, so the two sums must be equal without changing signs.
            const TBALANCE &l = r.lines.at(i);
            (l.KAMOKU.DAC == 1 || l.KAMOKU.DAC == 4 ? debitOpen : creditOpen) += l.KAISIZAN;
            // Every entry posts the same amount to a debit and a credit, so the movements agree in
            // each cell, not just over the year.
            for (int m = 1; m <= 16; ++m) {
                kar[m] += l.KARSUM[m];
                kas[m] += l.KASSUM[m];
            }
        }
        EXPECT_EQ(debitOpen, creditOpen);
        EXPECT_EQ(debitOpen, yen(1110000));
        for (int m = 1; m <= 16; ++m)
            EXPECT_EQ(kar[m], kas[m]) << m;

        // Hand-worked: sales of cell 2 are 50,000 + 10,000 + 20,000 net with
        // 5,000 + 1,000 (lump sum) + 2,000 tax.
        const TBALANCE *sales = r.byCode(QStringLiteral("4110"));
        const TBALANCE *kariuke = r.byCode(QStringLiteral("2150"));
        const TBALANCE *karibara = r.byCode(QStringLiteral("1510"));
        ASSERT_TRUE(sales && kariuke && karibara);
        EXPECT_EQ(sales->KASSUM[2], zei == 0 ? yen(88000) : yen(80000));
        // With tax included the tax accounts stay empty and the tax remains in sales: 80,000 +
        // 8,000 = 88,000. Excluded, the 8,000 moves to 2150.
        EXPECT_EQ(kariuke->KASSUM[2], zei == 0 ? Currency() : yen(8000));
        EXPECT_EQ(karibara->KARSUM[1], zei == 0 ? Currency() : yen(3000));
        // The year's sales differ by their tax alone: 286,000 - 26,000 = 260,000.
        EXPECT_EQ(sales->TZANDAKA[16], zei == 0 ? yen(286000) : yen(260000));
    }
    // Any other tax setting reads no amounts.
    const Result none = sisanhyo(scope(QString(), QString(), 2));
    // The account line is still there; only its amounts are missing.
    const TBALANCE *cash = none.byCode(QStringLiteral("1110"));
    ASSERT_NE(cash, nullptr);
    EXPECT_EQ(cash->KAISIZAN, Currency());
    EXPECT_EQ(cash->TZANDAKA[16], Currency());
}

TEST_F(TableSisanhyoTest, ScopesAddUpCellByCellInTheAccountAndA4Layouts)
{
    useStandard();
    for (int layout : {0, 1}) {
        SCOPED_TRACE(layout);
        const Result whole = sisanhyo(scope(QString(), QString(), 0, layout));
        // The three facilities together make up the whole data set, and below the four departments
        // make up facility 01. No apportioning is requested, so nothing moves between departments
        // and plain sums hold.
        QList<Result> facilities;
        for (const char *s : {"01", "02", "03"})
            facilities << sisanhyo(scope(QString::fromLatin1(s), QString(), 0, layout));
        expectSum(whole, facilities);
        QList<Result> departments;
        for (const char *b : {"00", "10", "20", "30"})
            departments << sisanhyo(scope(QStringLiteral("01"), QString::fromLatin1(b), 0, layout));
        expectSum(facilities.at(0), departments);
        // A facility group is the sum of its members.
        expectSum(sisanhyo(scope(QStringLiteral("SG1"), QString(), 0, layout, 0)),
                  {facilities.at(0), facilities.at(1)});
    }
}

TEST_F(TableSisanhyoTest, SharesAreExactAndCutTowardZero)
{
    struct Case {
        Currency amount;
        Currency percent;
        Currency share;
    };
    // The product is rounded to four decimals, ties to even, and then cut to whole yen toward
    // zero: 1,000 x 33.33 % = 333.3 gives 333, and the negative amount gives -333, not -334. Raw
    // values count ten-thousandths of a yen.
    const Case cases[] = {
        {yen(1000), pct("33.33"), yen(333)},
        {yen(-1000), pct("33.33"), yen(-333)},
        {yen(1000), pct("33.34"), yen(333)},
        {yen(33000), pct("33.33"), yen(10998)},
        {yen(1), pct("50"), Currency()},
        {yen(500000), pct("100"), yen(500000)},
        // 665.9999 x 50 % is 332.99995: the tie goes to the even 333.0000.
        {Currency::fromRaw(6659999), pct("50"), yen(333)},
        // 665.9997 x 50 % is 332.99985: to 332.9998, then cut.
        {Currency::fromRaw(6659997), pct("50"), yen(332)},
        {Currency::fromRaw(-6659999), pct("50"), yen(-333)},
        {yen(123456789012LL), pct("12.3456"), yen(15241481344LL)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TableShare(c.amount, c.percent), c.share) << c.amount.toString().toStdString() << " x "
                                                            << c.percent.toString().toStdString();
    // Twice the largest raw amount does not fit into 64 bits; the share must throw instead of
    // wrapping round.
    EXPECT_THROW(TableShare(Currency::fromRaw(std::numeric_limits<std::int64_t>::max()), pct("200")),
                 ECurrencyOverflow);
}

TEST_F(TableSisanhyoTest, DepartmentGetsItsShareOfTheCommonDepartment)
{
    BalanceFixture f = BalanceFixture::standard();
    f.bumonKanri = 2; // opening balances apportioned from the first month on
    load(f);
    // Department 10 is read with BumonHaifu 1, which adds its percentage of department "00" to its
    // own amounts. Each share is cut to whole yen separately.
    auto s = scope(QStringLiteral("01"), QStringLiteral("10"));
    s.BumonHaifu = 1;
    const Result r = sisanhyo(s);
    const TBALANCE *travel = r.byCode(QStringLiteral("6120"));
    const TBALANCE *bank = r.byCode(QStringLiteral("1130"));
    const TBALANCE *cash = r.byCode(QStringLiteral("1110"));
    ASSERT_TRUE(travel && bank && cash);
    // 33,000 of "00" at 33.33 % is 10,998.9: 10,998.
    EXPECT_EQ(travel->KARSUM[1], yen(10998));
    // Own 120,000 plus a third of 10,000; credit 10,998 in cell 1.
    EXPECT_EQ(cash->KAISIZAN, yen(120000 + 3333));
    // The credit side of the 33,000 is cut the same way as the debit side, so the apportioned
    // entry still balances.
    EXPECT_EQ(cash->KASSUM[1], yen(10998));
    // 500,000 of "00" at 33.33 %; the sub-account element gets it too.
    EXPECT_EQ(bank->KAISIZAN, yen(166650));
    ASSERT_EQ(bank->HOJONUM, 2);
    EXPECT_EQ(bank->HOJOUTIWAKE.at(0).HCODE, QStringLiteral("001"));
    EXPECT_EQ(bank->HOJOUTIWAKE.at(0).KAISIZAN, yen(166650));
    // Own 110,000 in the quarter cell; 200,000 x 33.33 % = 66,660 in cell 5.
    EXPECT_EQ(bank->KARSUM[4], yen(110000));
    EXPECT_EQ(bank->KASSUM[5], yen(66660));

    // "00" itself is cut to its own ratio row (none here: everything 0).
    auto c = scope(QStringLiteral("01"), QStringLiteral("00"));
    c.BumonHaifu = 1;
    // Without apportioning, account 1130 of "00" opens at 500,000 and is credited 200,000 in cell
    // 5. Here both have to vanish.
    const Result common = sisanhyo(c);
    const TBALANCE *cbank = common.byCode(QStringLiteral("1130"));
    ASSERT_NE(cbank, nullptr);
    EXPECT_EQ(cbank->KAISIZAN, Currency());
    EXPECT_EQ(cbank->KASSUM[5], Currency());
}

TEST_F(TableSisanhyoTest, GroupSharesFallShortOfTheCommonDepartmentByLessThanAYenEach)
{
    useStandard();
    for (int zei : {0, 1}) {
        SCOPED_TRACE(zei);
        // Reads a department without apportioning, as the base from which the received share is
        // measured.
        auto own = [&](const char *b) { return sisanhyo(scope(QStringLiteral("01"), QString::fromLatin1(b), zei)); };
        const Result common = own("00");
        QList<Result> owns, shared;
        for (const char *b : {"10", "20", "30"}) {
            owns << own(b);
            auto s = scope(QStringLiteral("01"), QString::fromLatin1(b), zei);
            s.BumonHaifu = 1;
            shared << sisanhyo(s);
        }
        for (const auto &[key, line] : byKey(common)) {
            SCOPED_TRACE(key.toStdString());
            for (int m = 1; m <= 16; ++m) {
                Currency given;
                for (int d = 0; d < 3; ++d) {
                    // The lookup with at throws if a department lacks a line of the common one, so
                    // all of them must list the same accounts.
                    const auto o = byKey(owns.at(d)).at(key);
                    const auto s = byKey(shared.at(d)).at(key);
                    // Shared minus own leaves just what the department received from "00".
                    given += (s->KARSUM[m] - o->KARSUM[m]);
                }
                // Each cut loses less than one yen, as 10,998.9 becomes 10,998, so three
                // departments together lose less than 3. This needs ratios that add up to 100 %; a
                // negative shortfall would mean that more was given than there was.
                const Currency shortfall = line->KARSUM[m] - given;
                EXPECT_GE(shortfall, Currency()) << m;
                EXPECT_LT(shortfall, yen(3)) << m;
            }
        }
    }
}

TEST_F(TableSisanhyoTest, EntryRunsOnePassPerFacilityAndDepartmentOfTheGroup)
{
    useStandard();
    auto s = scope(QString(), QStringLiteral("G1"), 0, 0, 1, 0);
    s.BumonHaifu = 1;
    // Balance type 6 makes the entry compute each facility and department pair separately and add
    // the results. Shares are therefore cut per pair, which one computation over the whole group
    // would not reproduce.
    s.BalanceType = 6;
    const Result passes = entry(s);

    QList<Result> singles;
    // Facilities 01 and 02 with the three departments of G1 give six passes, repeated here one by
    // one.
    for (const char *f : {"01", "02"})
        for (const char *b : {"10", "20", "30"}) {
            auto one = scope(QString::fromLatin1(f), QString::fromLatin1(b));
            one.BumonHaifu = 1;
            singles << sisanhyo(one);
        }
    const auto lines = byKey(passes);
    for (const auto &[key, line] : lines) {
        SCOPED_TRACE(key.toStdString());
        Currency open;
        TRangeArray<Currency, 1, 16> kar;
        for (const Result &r : singles) {
            const auto k = byKey(r);
            // A pass that does not list the account adds nothing to the expected sum.
            if (auto it = k.find(key); it != k.end()) {
                open += it->second->KAISIZAN;
                for (int m = 1; m <= 16; ++m)
                    kar[m] += it->second->KARSUM[m];
            }
        }
        EXPECT_EQ(line->KAISIZAN, open);
        for (int m = 1; m <= 16; ++m)
            EXPECT_EQ(line->KARSUM[m], kar[m]) << m;
    }
    // The entry answers its first pass; lines of facility 03 hold nothing now.
    const Result first = sisanhyo(scope(QString(), QStringLiteral("G1"), 0, 0, 1, 0));
    EXPECT_EQ(passes.last, first.last);

    // Without balance type 6 the entry is one computation.
    auto plain = s;
    plain.BalanceType = 1;
    auto one = s;
    one.BalanceType = 1;
    Result r;
    // The entry is called directly here, so the arrays it fills have to be prepared first.
    fresh(r.lines, r.sort);
    GetSisanhyoByTable(r.lines, r.sort, plain, ctx());
    const Result direct = sisanhyo(one);
    // Comparing by index is enough, because both results come from the same setting and layout.
    for (int i = 51; i <= direct.last; ++i)
        EXPECT_EQ(r.lines.at(i).TZANDAKA[16], direct.lines.at(i).TZANDAKA[16]) << i;
    // The entry must not leave its read transaction open.
    EXPECT_FALSE(m_snapshot->inTransaction());
}

TEST_F(TableSisanhyoTest, LayoutRules)
{
    // The first opening credits 7110 with 1,000, the second debits 7120 with 400. On the
    // debit-natured KS line they give 400 - 1,000 = -600.
    BalanceFixture f = BalanceFixture::standard();
    // Openings on both accounts of KS line 4 (a credit-natured and a debit-natured one).
    f.openings.append({QStringLiteral("01"), QStringLiteral("30"), QStringLiteral("1110"), QStringLiteral(" "),
                       QStringLiteral("7110"), QStringLiteral(" "), yen(1000)});
    f.openings.append({QStringLiteral("01"), QStringLiteral("30"), QStringLiteral("7120"), QStringLiteral(" "),
                       QStringLiteral("3110"), QStringLiteral(" "), yen(400)});
    load(f);

    const Result acct = sisanhyo(scope(QString(), QString()));
    const Result a4 = sisanhyo(scope(QString(), QString(), 0, 1));
    const Result ks = sisanhyo(scope(QString(), QString(), 0, 3));

    // "9900" makes no line in any layout.
    EXPECT_EQ(acct.byCode(QStringLiteral("9910")), nullptr);
    EXPECT_EQ(a4.byKey(QStringLiteral("990001")), nullptr);

    struct Case {
        const char *what;
        const Result *r;
        QString key;
        QString kcode;
        QString kname;
        int dac;
        Currency opening;
    };
    const Case cases[] = {
        {"two accounts in one A4 line", &a4, "110001", "-", "現金預金", 1, yen(530000 + 1000 + 500000)},
        {"blank KNAME1 takes the account name", &a4, "120001", "1210", "売掛金", 1, yen(80000)},
        {"KNAME1 equal to the account name keeps the codes", &a4, "150001", "1510", "仮払消費税", 1, Currency()},
        {"KS line of both sides: credit account subtracts, BLDAC", &ks, "710001", "-", "営業外損益", 1, yen(400 - 1000)},
        {"KS line of one credit account", &ks, "410001", "4110", "売上高", 2, Currency()},
        {"account layout key: GROUPM2 and user code", &acct, "11001110", "1110", "現金", 1, yen(531000)},
        {"GROUPM1 5300 sorts as 5881", &acct, "58815310", "5310", "期首商品棚卸高", 1, Currency()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const TBALANCE *l = c.r->byKey(c.key);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->KAMOKU.KCODE, c.kcode);
        EXPECT_EQ(l->KAMOKU.KNAME, c.kname);
        EXPECT_EQ(l->KAMOKU.DAC, c.dac);
        EXPECT_EQ(l->KAISIZAN, c.opening);
    }
    // Both accounts' movements add into the A4 line unsigned.
    const TBALANCE *sga = a4.byKey(QStringLiteral("610001"));
    ASSERT_NE(sga, nullptr);
    EXPECT_EQ(sga->KARSUM[1], yen(33000));
    EXPECT_EQ(sga->KARSUM[5], yen(200000));
    EXPECT_EQ(sga->KAMOKU.USERCODE, QStringLiteral("-"));

    // The blank sub-account gets an element, named by the account, only when
    // it holds something.
    const TBALANCE *recv = acct.byCode(QStringLiteral("1210"));
    const TBALANCE *bank = acct.byCode(QStringLiteral("1130"));
    ASSERT_TRUE(recv && bank);
    // The blank sub-account holds 22,000 in cell 2, so it comes first, ahead of the named ones.
    // Account 1130 has nothing on its blank sub-account and keeps two elements.
    ASSERT_EQ(recv->HOJONUM, 3);
    EXPECT_EQ(recv->HOJOUTIWAKE.size(), 3);
    EXPECT_EQ(recv->HOJOUTIWAKE.at(0).HCODE, QStringLiteral(" "));
    EXPECT_EQ(recv->HOJOUTIWAKE.at(0).HNAME, QStringLiteral("売掛金"));
    EXPECT_EQ(recv->HOJOUTIWAKE.at(0).KARSUM[2], yen(22000));
    EXPECT_EQ(recv->HOJOUTIWAKE.at(1).HNAME, QStringLiteral("A商事"));
    EXPECT_EQ(bank->HOJONUM, 2);

    // Individual data (type 2), code type 1: a "7100" KS line before record 98
    // is keyed and grouped as "4100".
    m_acc.DATATYPE = 2;
    // The same tables are read again; only the data type in m_acc has changed.
    const Result moved = sisanhyo(scope(QString(), QString(), 0, 3));
    const TBALANCE *l = nullptr;
    // The line is found by its layout record, since its key and group are what is being tested.
    for (int i = 51; i <= moved.last; ++i)
        if (moved.lines.at(i).WMSTREC == 4)
            l = &moved.lines.at(i);
    ASSERT_NE(l, nullptr);
    // The pointer difference is the line's index, so this looks for a sort entry that pairs the
    // new key with this very line.
    EXPECT_NE(moved.sort.indexOf(TQSORT{QStringLiteral("410001"), int(l - moved.lines.constData())}), -1);
    EXPECT_EQ(l->KAMOKU.GROUPM1, QStringLiteral("4100"));
    // Only GROUPM1 is moved; GROUPM2 keeps the group of the layout line.
    EXPECT_EQ(l->KAMOKU.GROUPM2, QStringLiteral("7100"));

    // No qualifying account: the line before the first account line.
    EXPECT_EQ(sisanhyo(scope(QStringLiteral("99"), QString())).last, 50);
    // An unknown layout fails rather than reading nothing.
    EXPECT_ANY_THROW(sisanhyo(scope(QString(), QString(), 0, 7)));
    // The failed read must have closed its transaction too, or later reads on this snapshot would
    // find it open.
    EXPECT_FALSE(m_snapshot->inTransaction());
}

TEST_F(TableSisanhyoTest, MedicalLayoutGroupsByCategory)
{
    load(BalanceFixture::medical());
    const Result plain = sisanhyo(scope(QString(), QString()));
    // 60 is the index before the first medical account line, as 50 is in the standard layout; 13
    // account lines follow.
    EXPECT_EQ(plain.last, 60 + 13);
    const TBALANCE *cash = plain.byKey(QStringLiteral("11001110"));
    ASSERT_NE(cash, nullptr);
    auto s = scope(QString(), QString());
    s.JigyoKbn = 2;
    const Result cat = sisanhyo(s);
    // With category 2 the first digit of the group gives way to R, so key 11001110 becomes
    // R1001110. The opening stays the same.
    const TBALANCE *l = cat.byKey(QStringLiteral("R1001110"));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->KAMOKU.GROUPM2, QStringLiteral("R100"));
    EXPECT_EQ(l->KAISIZAN, cash->KAISIZAN);
}

// A sub-account whose rows lack the settlement cell was never stored and
// its sums ran into the next one.
TEST_F(TableSisanhyoTest, SubAccountWithoutSettlementRowIsStoredAndStartsTheNextAtZero)
{
    useStandard();
    // Removes cell 16 from both sub-accounts of 1130, so storing an element cannot depend on
    // reaching that row.
    execSql(QStringLiteral("DELETE FROM KAMOKU_MS WHERE KCODE='1130' AND MNUM=16"));
    const Result r = sisanhyo(scope(QString(), QString()));
    const TBALANCE *bank = r.byCode(QStringLiteral("1130"));
    ASSERT_NE(bank, nullptr);
    ASSERT_EQ(bank->HOJONUM, 2);
    const THOJOUTIWAKE &a = bank->HOJOUTIWAKE.at(0);
    const THOJOUTIWAKE &b = bank->HOJOUTIWAKE.at(1);
    EXPECT_EQ(a.HCODE, QStringLiteral("001"));
    EXPECT_EQ(a.KAISIZAN, yen(500000));
    EXPECT_EQ(a.KASSUM[5], yen(200000));
    // Cell 15 is the last one left: 500,000 - 200,000 = 300,000.
    EXPECT_EQ(a.TZANDAKA[15], yen(300000));
    EXPECT_EQ(b.HCODE, QStringLiteral("002"));
    EXPECT_EQ(b.HNAME, QStringLiteral("乙銀行"));
    // Sums carried over from 001 would show here as an opening of 500,000 and a credit of 200,000
    // in cell 5.
    EXPECT_EQ(b.KAISIZAN, Currency());
    EXPECT_EQ(b.KASSUM[5], Currency());
    EXPECT_EQ(b.KARSUM[4], yen(110000));
    EXPECT_EQ(b.TZANDAKA[15], yen(109000));
}

// From starting month 4 on the opening ratio came from the cell with the
// month's number (month 4 gave the quarter cell).
TEST_F(TableSisanhyoTest, OpeningRatioIsTheStartingMonthsCell)
{
    BalanceFixture f = BalanceFixture::standard();
    f.kaisino = 4;
    // The percent array counts from 0 and the cells from 1, so index 3 is cell 4. The two ratios
    // differ so that the opening tells which cell was used.
    for (tvtest::FxRatio &r : f.ratios)
        if (r.scode == QLatin1String("01") && r.bcode == QLatin1String("10") && r.kcode == QLatin1String("1130")) {
            r.percent[3] = pct("10");  // cell 4, the first quarter cell
            r.percent[4] = pct("40");  // cell 5, the fourth month
        }
    load(f);
    auto s = scope(QStringLiteral("01"), QStringLiteral("10"));
    s.BumonHaifu = 1;
    const Result r = sisanhyo(s);
    const TBALANCE *bank = r.byCode(QStringLiteral("1130"));
    ASSERT_NE(bank, nullptr);
    // 500,000 x 40 % = 200,000; the quarter cell's 10 % would give 50,000. The sub-account has to
    // follow the same ratio as its account.
    EXPECT_EQ(bank->KAISIZAN, yen(200000));
    ASSERT_GE(bank->HOJONUM, 1);
    EXPECT_EQ(bank->HOJOUTIWAKE.at(0).KAISIZAN, yen(200000));
}

} // namespace
