// The balance computations of both layouts on small in-memory arrays: period
// ranges and openings, the code ranges of the total lines, the balancing
// line, ratios, the mid-year start, the result-line names and their errors.
#include "trialbalance/BalanceCalc.h"
#include "support/TestValues.h"
#include "BalanceFixture.h"
#include "trialbalance/GoukeiZandaka.h"
#include "trialbalance/KGroupCodeTable.h"

#include "foundation/MessageSink.h"
#include "platform/fb/Error.h"

#include <QHash>

#include <gtest/gtest.h>

namespace {

using tvtest::yen;

using tvtest::tenths;

// Names from memory; a group listed in failOn raises a database error.
class MemoryNames : public TTotalNameSource {
public:
    QHash<QString, TTotalNameRow> rows;
    QString failOn;
    QStringList asked;
    QList<int> jigyou;

    std::optional<TTotalNameRow> standardRow(const QString &g) override { return find(g); }
    std::optional<TTotalNameRow> medicalRow(const QString &g, int j) override
    {
        jigyou << j;
        return find(g);
    }

private:
    std::optional<TTotalNameRow> find(const QString &g)
    {
        asked << g;
        if (!failOn.isEmpty() && g == failOn)
            throw fb::Error(335544569, -204, QStringLiteral("Dynamic SQL Error"));
        if (rows.contains(g))
            return rows.value(g);
        return std::nullopt;
    }
};

// A standard work array with its total lines coded as the reader codes them.
class StandardArray {
public:
    StandardArray()
    {
        SetKGroupCodeTable(false);
        b = TBalanceRecs(BalanceRecMaxStandard);
    }
    // An account line; its cells are filled by the caller.
    TBALANCE &account(const char *g2, int dac, const char *bp = "B", qint64 opening = 0)
    {
        TBALANCE &l = b[next++];
        l.KAMOKU.KCODE = QStringLiteral("K%1").arg(next);
        l.KAMOKU.GROUPM1 = l.KAMOKU.GROUPM2 = QString::fromLatin1(g2);
        l.KAMOKU.DAC = dac;
        l.KAMOKU.BPFLG = QString::fromLatin1(bp);
        l.KAISIZAN = yen(opening);
        return l;
    }
    TBALANCE &total(int pos) { return b[KGroupRowTable[pos]]; }
    void run(int syuukei, int kikan, int start, int end)
    {
        TBalanceCalcEnv env{acc, names, kingakuPlus, tegata};
        pcBalanceSheet_Calcu(b, syuukei, kikan, start, end, env);
    }

    TBalanceRecs b;
    TACCINF acc;
    MemoryNames names;
    int kingakuPlus = 0;
    int tegata = 0;
    int next = KGroupLineCount;
};

void fillCells(TBALANCE &l, qint64 debitPerCell, qint64 creditPerCell)
{
    for (int c = 1; c <= 16; ++c) {
        l.KARSUM[c] = yen(debitPerCell * c);
        l.KASSUM[c] = yen(creditPerCell * c);
    }
    for (int c = -15; c <= 0; ++c) {
        l.EZANDAKA[c] = yen(1000 + c);
        l.TZANDAKA[c] = yen(2000 + c);
    }
}

qint64 cellSum(int from, int to)
{
    qint64 s = 0;
    for (int c = from; c <= to; ++c)
        s += c;
    return s;
}

TEST(BalanceCalcTest, StandardRangesOpeningsAndPriorYearByPeriodKind)
{
    struct Case {
        const char *name;
        int syuukei, kikan, start, end, kaisino;
        // expected: first and last cell summed, cells carried into the
        // opening, profit-and-loss opening kept, prior-year figure by sum
        int from, to, carried;
        bool plOpening, zenkiBySum;
    };
    const Case cases[] = {
        {"full year", 0, 0, 1, 16, 1, 1, 16, 0, true, false},
        {"no openings", 1, 0, 1, 16, 1, 1, 16, -1, true, false},
        {"quarter 2", 0, 2, 1, 16, 1, 5, 8, 4, false, true},
        {"first half", 0, 5, 3, 3, 1, 1, 8, 0, true, false},
        {"second half", 0, 6, 1, 1, 1, 9, 16, 8, false, true},
        {"later start", 0, 0, 6, 11, 1, 6, 11, 5, true, false},
        {"kind -1", 0, -1, 6, 11, 1, 6, 11, 5, true, false},
        {"kind 7 at the start", 0, 7, 4, 16, 4, 4, 16, 3, true, true},
        {"kind 7 after the start", 0, 7, 5, 16, 4, 5, 16, 4, false, true},
        {"end before start", 0, 0, 9, 8, 1, 9, 8, 8, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StandardArray a;
        a.acc.KAISINO = c.kaisino;
        TBALANCE &bs = a.account("1110", 1, "B", 1000);
        fillCells(bs, 10, 1);
        // A mid-year start (kind 7, a later first month) takes the balance-sheet
        // opening from the read's opening amount instead.
        bs.KKousei = yen(c.carried < 0 ? 0 : 1000 + 9 * cellSum(1, c.carried));
        TBALANCE &pl = a.account("4110", 2, "P", 500);
        fillCells(pl, 1, 10);
        a.run(c.syuukei, c.kikan, c.start, c.end);
        const qint64 moved = cellSum(c.from, c.to);
        const qint64 carried = c.carried < 0 ? 0 : cellSum(1, c.carried);
        const qint64 open = c.carried < 0 ? 0 : 1000 + 9 * carried;
        EXPECT_EQ(bs.WNUM1, yen(open));
        EXPECT_EQ(bs.WNUM2, yen(10 * moved));
        EXPECT_EQ(bs.WNUM3, yen(moved));
        EXPECT_EQ(bs.WNUM4, yen(open + 9 * moved));
        const qint64 plOpen = c.carried < 0 || !c.plOpening ? 0 : 500 + 9 * carried;
        EXPECT_EQ(pl.WNUM1, yen(plOpen));
        EXPECT_EQ(pl.WNUM4, yen(plOpen + 9 * moved));
        // Prior year: the balance at the end of the same cell, or the
        // profit-and-loss amounts of the same cells.
        EXPECT_EQ(bs.ZENKI, yen(2000 + c.to - 16));
        qint64 zsum = 0;
        for (int k = c.from; k <= c.to; ++k)
            zsum += 1000 + k - 16;
        EXPECT_EQ(pl.ZENKI, c.zenkiBySum ? yen(zsum) : yen(2000 + c.to - 16));
    }
}

TEST(BalanceCalcTest, StandardCodeBoundsSidesAndCounts)
{
    StandardArray a;
    TBALANCE &bound = a.account("1120", 1, "B", 100);   // a bound: no total line
    TBALANCE &cash = a.account("1110", 1, "B", 300);
    TBALANCE &contra = a.account("1115", 2, "B", 50);   // credit side inside total line 1
    TBALANCE &odd = a.account("1190", 5, "B", 70);      // DAC 5: sums only
    odd.KARSUM[1] = yen(7);
    a.account("5810", 1, "P", 0).KARSUM[1] = yen(11);   // overlap: total line 34
    a.account("5880", 1, "P", 0).KARSUM[1] = yen(13);   // total line 36
    a.account("5785", 1, "P", 0).KARSUM[1] = yen(17);   // between 5780 and 5790: nowhere
    a.account("8400", 2, "P", 0).KASSUM[1] = yen(19);   // still total line 45 (upper bound excluded)
    a.account("8350", 2, "P", 0).KASSUM[1] = yen(23);
    (void)bound;
    (void)cash;
    (void)contra;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        a.run(0, 0, 1, 16);
        // Total line 1: 300 - 50; its DAC the last one added.
        EXPECT_EQ(a.total(2).WCNT, 2);
        EXPECT_EQ(a.total(2).KAMOKU.DAC, 2);
        // Total line 2 := total lines 2 + 1 after the accumulation.
        EXPECT_EQ(a.total(4).WNUM4, yen(250));
        EXPECT_EQ(a.total(4).WCNT, 0);
        EXPECT_EQ(a.total(6).WCNT, 1); // DAC 5 counted
        EXPECT_EQ(a.total(6).WNUM2, yen(7));
        EXPECT_EQ(a.total(6).WNUM4, Currency());
        EXPECT_EQ(a.total(78).WCNT, 1); // 5810
        EXPECT_EQ(a.total(78).WNUM2, yen(11));
        EXPECT_EQ(a.total(82).WCNT, 1); // 5880, figures replaced by the result formula
        EXPECT_EQ(a.total(76).WCNT, 0);
        EXPECT_EQ(a.total(110).WCNT, 1); // 8350 only: "8400" is no code inside
        // The second computation counts afresh.
    }
}

TEST(BalanceCalcTest, StandardBalancingLineAndResults)
{
    for (bool with3340 : {true, false}) {
        SCOPED_TRACE(with3340);
        StandardArray a;
        a.acc.DATATYPE = 1;
        TBALANCE &cash = a.account("1110", 1, "B", 1000);
        cash.KARSUM[2] = yen(400); // sales in cash
        cash.KASSUM[3] = yen(150); // costs in cash
        TBALANCE &debt = a.account("2110", 3, "B", 300);
        TBALANCE &capital = a.account("3110", 3, "B", 500);
        TBALANCE *retained = nullptr;
        if (with3340) {
            retained = &a.account("3340", 3, "B", 200);
            retained->KASSUM[4] = yen(1); // kept in the movement
        }
        TBALANCE &sales = a.account("4110", 3, "P");
        sales.KASSUM[2] = yen(400);
        TBALANCE &cost = a.account("6110", 4, "P");
        cost.KARSUM[3] = yen(150);
        (void)debt;
        (void)capital;
        a.run(0, 0, 1, 16);
        const TBALANCE &balancing = retained ? *retained : a.b[0];
        // Assets 1250 against debt 300 and capital 500: 450 balance.
        EXPECT_EQ(balancing.WNUM4, yen(450));
        EXPECT_EQ(balancing.WNUM1, yen(200));
        EXPECT_EQ(balancing.WNUM3, yen(250) + balancing.WNUM2);
        // Total line 27 equals total line 11 on both sides.
        EXPECT_EQ(a.total(57).WNUM4, a.total(22).WNUM4);
        EXPECT_EQ(a.total(57).WNUM1, a.total(22).WNUM1);
        EXPECT_EQ(a.total(57).ZENKI, a.total(22).ZENKI);
        // The result lines: sales 400 in total line 28; costs (DAC 4, counted
        // minus) -150 in total line 37.
        EXPECT_EQ(a.total(82).WNUM4, yen(400));
        EXPECT_EQ(a.total(86).WNUM4, yen(400 + 150));
        EXPECT_EQ(a.total(86).WNUM2, Currency());
        EXPECT_EQ(a.total(86).WNUM3, a.total(86).WNUM4 - a.total(86).WNUM1);
        EXPECT_EQ(a.total(110).WNUM4, a.total(107).WNUM4);
    }
}

TEST(BalanceCalcTest, StandardRatiosAreExactAndClamped)
{
    struct Case {
        const char *name;
        Currency line, entry, percent;
    };
    const Case cases[] = {
        {"0.12345", yen(100000), yen(12345), tenths(123)},
        {"twice", yen(100), yen(200), tenths(2000)},
        {"150", yen(1), yen(150), tenths(99990)},
        {"-20", yen(10), yen(-200), tenths(-9990)},
        {"extreme", Currency::fromRaw(1), yen(900000000000), tenths(99990)},
        {"extreme negative", Currency::fromRaw(1), yen(-900000000000), tenths(-9990)},
        {"closing 0", Currency(), yen(5), Currency()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StandardArray a;
        TBALANCE &l = a.account("1110", 1, "B");
        l.KAISIZAN = c.line;
        l.HOJONUM = 1;
        l.HOJOUTIWAKE.resize(1);
        l.HOJOUTIWAKE[0].KAISIZAN = c.entry;
        // Line ratios against total line 11 use the same rule.
        TBALANCE &other = a.account("1210", 1, "B");
        other.KAISIZAN = c.entry;
        a.total(22).KAMOKU.GROUPM2 = QStringLiteral("1900");
        a.run(0, 0, 1, 16);
        EXPECT_EQ(l.HOJOUTIWAKE[0].WNUM5, c.percent);
        // The section total closes at line + other.
        const Currency whole = c.line + c.entry;
        if (!whole.isZero()) {
            EXPECT_EQ(other.WNUM5, LimitKouseiHi_Standard(CalcHirituPercent(c.entry, whole)));
        }
        EXPECT_EQ(a.total(22).WNUM5, tenths(1000));
        EXPECT_EQ(a.total(57).WNUM5, tenths(1000));
        EXPECT_EQ(a.total(66).WNUM5, tenths(1000));
    }
}

TEST(BalanceCalcTest, StandardResultNamesBySignAndSuffix)
{
    struct Case {
        const char *name;
        int modify, kingaku;
        qint64 amount;
        bool row;
        const char *expected;
    };
    const Case cases[] = {
        {"plus with suffix", 1, 1, 0, true, "営業利益金額"},
        {"minus with suffix", 1, 1, -1, true, "営業損失金額"},
        {"plus without suffix", 1, 0, 5, true, "営業利益"},
        {"modify 0: no suffix", 0, 1, -5, true, "営業利益"},
        {"no row", 1, 1, -5, false, "既定"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MemoryNames names;
        if (c.row)
            names.rows.insert(QStringLiteral("6200"), {QStringLiteral("営業利益"), QStringLiteral("営業損失"), c.modify});
        QString out;
        GetTotalName_Standard(QStringLiteral("6200"), QStringLiteral("既定"), out, yen(c.amount), names, c.kingaku);
        EXPECT_EQ(out, QString::fromUtf8(c.expected));
    }
    // In the computation the five result lines ask in order, by their code.
    StandardArray a;
    const int pos[] = {82, 86, 101, 107, 110};
    for (int i = 0; i < 5; ++i) {
        a.total(pos[i]).KAMOKU.GROUPM2 = QStringLiteral("R%1").arg(i);
        a.total(pos[i]).KAMOKU.KNAME = QStringLiteral("読込名%1").arg(i);
    }
    a.names.rows.insert(QStringLiteral("R1"), {QStringLiteral("利益"), QStringLiteral("損失"), 1});
    a.account("6110", 1, "P").KARSUM[1] = yen(10);
    a.run(0, 0, 1, 16);
    EXPECT_EQ(a.names.asked, (QStringList{"R0", "R1", "R2", "R3", "R4"}));
    EXPECT_EQ(a.total(86).KAMOKU.KNAME, QStringLiteral("損失"));
    EXPECT_EQ(a.total(82).KAMOKU.KNAME, QStringLiteral("読込名0"));
}

TEST(BalanceCalcTest, StandardNameFailureEndsTheComputationBeforeTheRatios)
{
    StandardArray a;
    a.total(86).KAMOKU.GROUPM2 = QStringLiteral("R1");
    a.names.failOn = QStringLiteral("R1");
    TBALANCE &l = a.account("1110", 1, "B", 100);
    a.total(22).KAMOKU.GROUPM2 = QStringLiteral("1900");
    EXPECT_THROW(a.run(0, 0, 1, 16), fb::Error);
    EXPECT_EQ(l.WNUM4, yen(100));
    EXPECT_EQ(l.WNUM5, Currency());
    EXPECT_EQ(a.total(22).WNUM5, Currency());
}

TEST(BalanceCalcTest, StandardMidYearStartRebuildsTheOpenings)
{
    StandardArray a;
    a.acc.DATATYPE = 1;
    a.acc.KAISINO = 4;
    TBALANCE &cash = a.account("1110", 1, "B", 1000);
    cash.KKousei = yen(800);
    TBALANCE &debt = a.account("2110", 3, "B", 300);
    debt.KKousei = yen(250);
    TBALANCE &retained = a.account("3340", 3, "B");
    TBALANCE &sales = a.account("4110", 3, "P", 0);
    sales.KASSUM[5] = yen(70);
    cash.KARSUM[5] = yen(70);
    for (int kikan : {7, -1, 0}) {
        SCOPED_TRACE(kikan);
        a.run(0, kikan, 4, 16);
        if (kikan == 0) {
            EXPECT_EQ(cash.WNUM1, yen(1000)); // no rebuild
            continue;
        }
        EXPECT_EQ(cash.WNUM1, yen(800));
        EXPECT_EQ(debt.WNUM1, yen(250));
        EXPECT_EQ(a.total(22).WNUM1, yen(800));
        EXPECT_EQ(a.total(30).WNUM1, yen(250));
        EXPECT_EQ(retained.WNUM1, yen(550));
        EXPECT_EQ(a.total(57).WNUM1, Currency()); // total line 27 keeps 0
        EXPECT_EQ(a.total(110).WNUM3, retained.WNUM4 - retained.WNUM1);
    }
}

TEST(BalanceCalcTest, StandardNotesLinesAndThePeriodMessage)
{
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    StandardArray a;
    a.tegata = 1;
    a.b[48].TZANDAKA[8] = yen(33);
    a.b[49].TZANDAKA[8] = yen(44);
    a.run(0, 0, 1, 8);
    EXPECT_EQ(a.b[48].WNUM4, yen(33));
    EXPECT_EQ(a.b[49].WNUM4, yen(44));
    EXPECT_EQ(sink.count(), 0);
    a.run(0, 0, 0, 8);
    ASSERT_EQ(sink.count(), 1);
    EXPECT_EQ(sink.last().text, QStringLiteral("期間番号は「1～16」です。 [0-8]\r"));
    EXPECT_EQ(sink.last().type, MsgType::Error);
}

// ----------------------------------------------------------- medical

class MedicalArray {
public:
    MedicalArray()
    {
        b = TBalanceRecs(120);
        acc.SIME = 99;
        acc.KISHU = TDateTime::encode(2024, 4, 1);
        acc.KIMATU = TDateTime::encode(2025, 3, 31);
        acc.KAISINO = 1;
        acc.ZENKIKURIKOSI = QStringLiteral("3310");
    }
    TBALANCE &account(const char *kcode, const char *m1, int dac, const char *bp = "B", qint64 opening = 0)
    {
        TBALANCE &l = b[next++];
        l.KAMOKU.KCODE = QString::fromLatin1(kcode);
        l.KAMOKU.GROUPM1 = QString::fromLatin1(m1);
        l.KAMOKU.GROUPR1 = QString::fromLatin1(m1);
        l.KAMOKU.DAC = dac;
        l.KAMOKU.BPFLG = QString::fromLatin1(bp);
        l.KAISIZAN = yen(opening);
        return l;
    }
    void total(int n, const char *code)
    {
        b[n].KAMOKU.GROUPM1 = b[n].KAMOKU.GROUPR1 = QString::fromLatin1(code);
    }
    void run(int syuukei, int kikan, int start, int end, int jigyo = 0)
    {
        TBalanceCalcEnv env{acc, names};
        pcBalanceSheet_Calcu_Medical(b, syuukei, kikan, start, end, jigyo, env);
    }

    TBalanceRecs b;
    TACCINF acc;
    MemoryNames names;
    int next = KGroupLineCount_Medical;
};

TEST(BalanceCalcTest, MedicalShortYearCarriedProfitAndCategories)
{
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    struct Case {
        const char *name;
        int kikan, start, end;
        int kimatuMonth; // last month of the fiscal year (year 2024/2025)
        int syuukei;
        int from, to; // cells summed
        bool reset;   // profit-and-loss openings reset, carried profit set
        int kaisino = 1;
    };
    const Case cases[] = {
        {"quarter 2 of a full year", 2, 0, 0, 3, 0, 5, 8, true},
        {"quarter 2 of a six-month year", 2, 0, 0, 9, 0, 5, 16, true},
        {"quarter 3 of a six-month year", 3, 0, 0, 9, 0, 9, 16, true},
        {"kind 0 keeps the range", 0, 1, 8, 9, 0, 1, 8, false},
        {"no openings", 2, 0, 0, 3, 1, 5, 8, true},
        {"kind -1", -1, 2, 6, 3, 0, 2, 6, false},
        {"kind 7 from the opening month", 7, 5, 16, 3, 0, 5, 16, false, 5},
        {"kind 7 after the opening month", 7, 6, 16, 3, 0, 6, 16, true, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MedicalArray a;
        a.acc.KAISINO = c.kaisino;
        a.acc.KIMATU = c.kimatuMonth == 3 ? TDateTime::encode(2025, 3, 31) : TDateTime::encode(2024, 9, 30);
        TBALANCE &cash = a.account("1110", "1100", 1, "B", 1000);
        TBALANCE &debt = a.account("2110", "2100", 2, "B", 300);
        TBALANCE &carried = a.account("3310", "3300", 2, "B", 100);
        TBALANCE &sales = a.account("4110", "4100", 2, "P", 500);
        for (int k = 1; k <= 16; ++k)
            sales.KASSUM[k] = yen(k);
        a.run(c.syuukei, c.kikan, c.start, c.end);
        qint64 moved = 0;
        for (int k = c.from; k <= c.to; ++k)
            moved += k;
        EXPECT_EQ(sales.WNUM3, yen(moved));
        if (!c.reset)
            EXPECT_EQ(sales.WNUM1, yen(500 + (c.from > 1 ? (c.from - 1) * c.from / 2 : 0)));
        else
            EXPECT_EQ(sales.WNUM1, Currency());
        const bool carries = c.kikan >= 2 && c.kikan <= 7 && c.kikan != 5;
        if (!carries) {
            EXPECT_EQ(carried.WNUM1, yen(100));
            continue;
        }
        // A - N over the openings before the reset: cash 1000 against debt
        // 300 and the carried line's own opening 100, which it replaces.
        const Currency a0 = cash.WNUM1;
        const Currency n0 = debt.WNUM1 + (c.syuukei == 1 ? Currency() : yen(100));
        EXPECT_EQ(carried.WNUM1, a0 - n0);
        if (c.syuukei == 1) {
            EXPECT_EQ(carried.WNUM1, Currency());
        }
    }
    EXPECT_EQ(sink.count(), 0);
    // A category outside the list: the message, then GROUPM1.
    MedicalArray a;
    a.total(1, "1200");
    TBALANCE &cash = a.account("1110", "1100", 1, "B", 10);
    cash.KAMOKU.GROUPR1 = QStringLiteral("1300");
    a.run(0, 0, 1, 16, 3);
    ASSERT_EQ(sink.count(), 1);
    EXPECT_EQ(sink.last().text, QStringLiteral("事業区分の設定が必要です。\r"));
    EXPECT_EQ(a.b[1].WCNT, 1);
    // Category 4 groups by GROUPR1: "1300" lies above "1200".
    a.run(0, 0, 1, 16, 4);
    EXPECT_EQ(a.b[1].WCNT, 0);
}

TEST(BalanceCalcTest, MedicalWindowsFormulasAndRatios)
{
    MedicalArray a;
    a.total(1, "1200");
    a.total(11, "1900");
    a.total(12, "2200");
    a.total(24, "3900");
    a.total(26, "4200");
    a.total(32, "4800");
    a.total(33, "5200");
    a.total(49, "9600");
    TBALANCE &cash = a.account("1110", "1100", 1, "B", 1000);
    TBALANCE &onBound = a.account("1111", "1200", 1, "B", 7); // equal to a total's code: nowhere
    TBALANCE &debt = a.account("2110", "2100", 3, "B", 300);
    TBALANCE &fund = a.account("3110", "3100", 5, "B", 0);
    fund.TZANDAKA[0] = yen(9); // DAC 5: prior year only
    TBALANCE &sales = a.account("4110", "4100", 3, "P");
    sales.KASSUM[1] = yen(400);
    TBALANCE &cost = a.account("5110", "5100", 4, "P");
    cost.KARSUM[1] = yen(150);
    TBALANCE &odd = a.account("9700", "9700", 1, "P");
    odd.KARSUM[1] = yen(1);
    TBALANCE &last = a.account("9500", "9500", 1, "P");
    last.KARSUM[1] = yen(2);
    (void)debt;
    a.run(0, 0, 1, 16);
    EXPECT_EQ(a.b[1].WCNT, 1);
    EXPECT_EQ(a.b[1].WNUM4, yen(1000));
    EXPECT_EQ(onBound.WNUM4, yen(7));
    EXPECT_EQ(a.b[14].WNUM4, yen(300));
    EXPECT_EQ(a.b[24].ZENKI, yen(9));   // the fund's prior year through total line 24's window
    EXPECT_EQ(a.b[26].WNUM4, yen(400));
    EXPECT_EQ(a.b[32].WNUM4, yen(400));
    EXPECT_EQ(a.b[41].WNUM4, yen(-150)); // DAC 4 subtracted
    EXPECT_EQ(a.b[42].WNUM4, yen(550));
    EXPECT_EQ(a.b[42].WNUM2, Currency());
    EXPECT_EQ(a.b[42].WNUM3, yen(550));
    EXPECT_EQ(a.b[20].WNUM4, a.b[49].WNUM4);
    EXPECT_EQ(a.b[54].WNUM4, a.b[49].WNUM4 - a.b[45].WNUM4 - a.b[46].WNUM4);
    // L19 balances L11 against L14 and L22.
    EXPECT_EQ(a.b[19].WNUM4, a.b[11].WNUM4 - a.b[14].WNUM4);
    // Ratios: L32 100.0; codes up to 9500 against L32; 9600 and 9700 none.
    EXPECT_EQ(a.b[32].WNUM5, tenths(1000));
    EXPECT_EQ(sales.WNUM5, tenths(1000));
    EXPECT_EQ(cost.WNUM5, CalcHirituPercent(yen(150), yen(400)));
    EXPECT_EQ(last.WNUM5, tenths(5));
    EXPECT_EQ(a.b[49].WNUM5, Currency());
    EXPECT_EQ(odd.WNUM5, Currency());
    EXPECT_EQ(cash.WNUM5, CalcHirituPercent(yen(1000), a.b[11].WNUM4));
    // Counts are set afresh on a second computation.
    a.run(0, 0, 1, 16);
    EXPECT_EQ(a.b[1].WCNT, 1);
}

TEST(BalanceCalcTest, MedicalNamesBySignAndCategory)
{
    struct Case {
        const char *name;
        const char *code;
        int modify, jigyo;
        qint64 amount;
        const char *expected;
    };
    const Case cases[] = {
        {"plus, whole corporation", "9600", 1, 0, 0, "事業利益"},
        {"minus, whole corporation", "9600", 1, 255, -1, "事業損失"},
        {"minus, one category", "9600", 1, 4, -1, "医業損失"},
        {"modify 0", "9600", 0, 0, -1, "医業利益"},
        {"not a result group", "9700", 1, 0, 1, "既定"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MemoryNames names;
        names.rows.insert(QString::fromLatin1(c.code), {QStringLiteral("医業利益"), QStringLiteral("医業損失"), c.modify});
        QString out;
        GetTotalName_Medical(QString::fromLatin1(c.code), QStringLiteral("既定"), out, yen(c.amount), c.jigyo, names);
        EXPECT_EQ(out, QString::fromUtf8(c.expected));
        EXPECT_EQ(names.asked.size(), QString::fromLatin1(c.code) == QLatin1String("9700") ? 0 : 1);
    }
    // A failing lookup is shown; the line keeps its name and the rest goes on.
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    MedicalArray a;
    a.total(49, "9600");
    a.total(50, "9280");
    a.b[49].KAMOKU.KNAME = QStringLiteral("読込名");
    a.names.failOn = QStringLiteral("9600");
    a.names.rows.insert(QStringLiteral("9280"), {QStringLiteral("当期利益"), QStringLiteral("当期損失"), 1});
    a.run(0, 0, 1, 16, 8);
    EXPECT_EQ(a.b[49].KAMOKU.KNAME, QStringLiteral("読込名"));
    EXPECT_EQ(a.b[50].KAMOKU.KNAME, QStringLiteral("当期利益"));
    EXPECT_EQ(a.names.jigyou.value(0), 8);
    ASSERT_GE(sink.count(), 1);
    EXPECT_TRUE(sink.entries().first().text.startsWith(QStringLiteral("合計名称読込"))) << sink.entries().first().text.toStdString();
}

} // namespace

namespace {

// Individual and other non-corporation data: no balancing account; total
// line 23 takes the balance as a result line, so it moves by the year's
// result, and total line 27 still equals total line 11.
TEST(BalanceCalcTest, StandardOtherDataTypesBalanceThroughTotalLine23)
{
    for (int dataType : {2, 3}) {
        SCOPED_TRACE(dataType);
        StandardArray a;
        a.acc.DATATYPE = dataType;
        TBALANCE &cash = a.account("1110", 1, "B", 1000);
        cash.KARSUM[2] = yen(400);
        cash.KASSUM[3] = yen(150);
        a.account("2110", 3, "B", 300);
        a.account("3110", 3, "B", 500);
        a.account("4110", 3, "P").KASSUM[2] = yen(400);
        a.account("6110", 1, "P").KARSUM[3] = yen(150);
        a.run(0, 0, 1, 16);
        const TBALANCE &t23 = a.total(49);
        EXPECT_EQ(t23.WNUM1, yen(1000 - 300 - 500));
        EXPECT_EQ(t23.WNUM4, yen(1250 - 300 - 500));
        EXPECT_EQ(t23.WNUM2, Currency());
        EXPECT_EQ(t23.WNUM3, t23.WNUM4 - t23.WNUM1);
        // The balance moves by the result of total line 45.
        EXPECT_EQ(a.total(110).WNUM4, yen(250));
        EXPECT_EQ(t23.WNUM4 - t23.WNUM1, a.total(110).WNUM4);
        // Total line 26 := 16 + 19 + 22 + 23; total line 27 := 15 + 26.
        EXPECT_EQ(a.total(55).WNUM4, yen(500) + t23.WNUM4);
        EXPECT_EQ(a.total(57).WNUM4, a.total(22).WNUM4);
        EXPECT_EQ(a.total(57).WNUM1, a.total(22).WNUM1);
        EXPECT_EQ(a.b[0].WNUM4, Currency()); // nothing for a balancing account
    }
}

// A mid-year start on individual data folds the drawings and the owner's
// borrowings into the capital line, which takes up the difference of the
// rebuilt openings.
TEST(BalanceCalcTest, StandardMidYearStartMovesDrawingsIntoCapital)
{
    StandardArray a;
    a.acc.DATATYPE = 2;
    a.acc.KAISINO = 4;
    auto line = [&](const char *g1, const char *g2, int subrec, int dac, qint64 kousei) -> TBALANCE & {
        TBALANCE &l = a.account(g2, dac, "B", 9999);
        l.KAMOKU.GROUPM1 = QString::fromLatin1(g1);
        l.WSUBREC = subrec;
        l.KKousei = yen(kousei);
        return l;
    };
    TBALANCE &cash = line("1100", "1110", 0, 1, 800);
    TBALANCE &drawings = line("1100", "1150", 24, 1, 60);
    TBALANCE &debt = line("2000", "2110", 0, 3, 250);
    TBALANCE &borrowings = line("2100", "2950", 22, 3, 40);
    TBALANCE &capital = line("2100", "2960", 23, 3, 500);
    a.run(0, 7, 4, 16);
    EXPECT_EQ(cash.WNUM1, yen(800));
    EXPECT_EQ(debt.WNUM1, yen(250));
    EXPECT_EQ(a.total(22).WNUM1, yen(860));
    EXPECT_EQ(a.total(30).WNUM1, yen(250));
    EXPECT_EQ(a.total(32).WNUM1, yen(540));
    // 40 - 60 + 500 + (860 - (250 + 540)).
    EXPECT_EQ(capital.WNUM1, yen(550));
    EXPECT_EQ(drawings.WNUM1, Currency());
    EXPECT_EQ(borrowings.WNUM1, Currency());
    EXPECT_EQ(capital.WNUM1 + debt.WNUM1, cash.WNUM1);
    EXPECT_EQ(a.total(57).WNUM1, Currency());
}

// The cost-of-sales section: line 47 and total line 35 from the manufacturing
// totals and line 46, total line 30 with the old total line 29, then total
// line 29 a copy of 35 that keeps its own count.
TEST(BalanceCalcTest, StandardManufacturingCostLines)
{
    StandardArray a;
    const std::pair<const char *, qint64> costs[] = {{"4850", 1}, {"5300", 2}, {"5500", 4}, {"5600", 8},
                                                     {"5685", 16}, {"5700", 32}, {"5810", 64}};
    for (const auto &[g2, v] : costs)
        a.account(g2, 1, "P").KARSUM[1] = yen(v);
    a.run(0, 0, 1, 16);
    EXPECT_EQ(a.b[46].WNUM4, yen(16));
    EXPECT_EQ(a.b[46].WCNT, 1);
    EXPECT_EQ(a.b[47].WNUM4, yen(4 + 8 + 16 + 32));
    EXPECT_EQ(a.b[47].WNUM2, yen(4 + 8 + 16 + 32));
    EXPECT_EQ(a.total(80).WNUM4, yen(124));
    EXPECT_EQ(a.total(70).WNUM4, yen(1 + 124 + 2));
    EXPECT_EQ(a.total(68).WNUM4, yen(124));
    EXPECT_EQ(a.total(68).WCNT, 1);
    EXPECT_EQ(a.total(80).WCNT, 0);
    EXPECT_EQ(a.total(82).WNUM4, yen(-127)); // total line 28 (0) - total line 30
}

// The medical prior-year figure: the balance at the end of the same cell for
// kinds 0, 1 and 5; the profit-and-loss amounts of the same cells for every
// other kind, -1 included. The fixed formulas leave it to the accounts.
TEST(BalanceCalcTest, MedicalPriorYearFigureByPeriodKind)
{
    struct Case {
        int kikan, start, end;
        int from, to;
        bool bySum;
    };
    const Case cases[] = {
        {0, 1, 16, 1, 16, false}, {1, 0, 0, 1, 4, false},  {5, 0, 0, 1, 8, false},
        {-1, 2, 6, 2, 6, true},   {2, 0, 0, 5, 8, true},   {7, 3, 16, 3, 16, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kikan);
        MedicalArray a;
        a.total(1, "1200");
        a.total(2, "1300");
        TBALANCE &cash = a.account("1110", "1100", 1, "B", 10);
        TBALANCE &bank = a.account("1250", "1250", 1, "B", 20);
        TBALANCE &sales = a.account("4110", "4100", 2, "P");
        for (TBALANCE *l : {&cash, &bank, &sales})
            for (int p = -15; p <= 0; ++p) {
                l->TZANDAKA[p] = yen(100 + p);
                l->EZANDAKA[p] = yen(p + 16);
            }
        a.run(0, c.kikan, c.start, c.end);
        qint64 sum = 0;
        for (int k = c.from; k <= c.to; ++k)
            sum += k;
        const Currency balance = yen(100 + c.to - 16);
        EXPECT_EQ(cash.ZENKI, balance);
        EXPECT_EQ(sales.ZENKI, c.bySum ? yen(sum) : balance);
        // L2 := L2 + L1 over the work amounts only.
        EXPECT_EQ(a.b[2].WNUM4, cash.WNUM4 + bank.WNUM4);
        EXPECT_EQ(a.b[2].ZENKI, bank.ZENKI);
        EXPECT_EQ(a.b[1].ZENKI, cash.ZENKI);
    }
}

// Medical ratios are kept within -999.0 and 9999.0 (where the period-column
// totals give 0); an entry's share of its account the same way.
TEST(BalanceCalcTest, MedicalRatiosClampAtTheLimits)
{
    MedicalArray a;
    a.total(10, "1900");
    TBALANCE &big = a.account("1110", "1100", 1, "B", 1500);
    TBALANCE &contra = a.account("1120", "1120", 1, "B", -1490);
    TBALANCE &text = a.account("1A00", "1A00", 1, "B", 5);
    big.HOJONUM = 2;
    big.HOJOUTIWAKE.resize(2);
    big.HOJOUTIWAKE[0].KAISIZAN = yen(3000);
    big.HOJOUTIWAKE[1].KAISIZAN = yen(-1500);
    a.run(0, 0, 1, 16);
    ASSERT_EQ(a.b[11].WNUM4, yen(10));
    EXPECT_EQ(big.WNUM5, tenths(99990));    // 15000 %
    EXPECT_EQ(contra.WNUM5, tenths(-9990)); // -14900 %
    EXPECT_EQ(text.WNUM5, Currency());      // no numeric code
    EXPECT_EQ(big.HOJOUTIWAKE[0].WNUM5, tenths(2000));
    EXPECT_EQ(big.HOJOUTIWAKE[1].WNUM5, tenths(-1000));
    EXPECT_EQ(a.b[11].WNUM5, Currency()); // its code "" has no ratio
}

} // namespace
