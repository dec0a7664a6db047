// The journal aggregation over a data set: which lines it reads, its own
// transaction, progress, cancel and re-entry, the stop on the 50 % credit
// codes, and the sums against a plain SQL sum of the same lines.
#include "TaxDataSetFixture.h"
#include "support/LogCapture.h"
#include "database/JournalChecks.h"
#include "tax/KanpuMeisai.h"
#include "tax/SiwakeSyuukei.h"
#include "tax/TaxPassError.h"
#include "tax/ZeiCodeRow.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QScopeGuard>

#include <algorithm>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>

namespace {

class SiwakeSyuukeiTest : public TaxDataSetTest {
protected:
    void SetUp() override
    {
        TaxDataSetTest::SetUp();
        ctx = std::make_unique<TTaxRunContext>(acc);
        TTAXPAR &tp = ctx->TaxPar;
        tp.SinkokuYousikiKbn = 7;
        tp.KAISI = ymd(2024, 4, 1);
        tp.OWARI = ymd(2025, 3, 31);
        tp.UriageKeisan = 1;
        tp.SiireKeisan = 1;
    }

    std::unique_ptr<TTaxRunContext> ctx;
};

TEST_F(SiwakeSyuukeiTest, ReadsTheLiveLinesOfThePeriodOnly)
{
    auto sale = [](TDateTime d, std::int64_t amount) {
        JournalLine l;
        l.hizuke = d;
        l.nuk = yen(amount);
        l.zei = yen(amount / 10);
        return l;
    };
    book(sale(ymd(2024, 4, 1), 1000));   // first day
    book(sale(ymd(2025, 3, 31), 2000));  // last day
    book(sale(ymd(2024, 3, 31), 40000)); // day before
    book(sale(ymd(2025, 4, 1), 80000));  // day after
    JournalLine deleted = sale(ymd(2024, 6, 1), 160000);
    deleted.delflg = 1;
    book(deleted);
    JournalLine noLink = sale(ymd(2024, 6, 1), 320000);
    noLink.withSiwake2 = false;
    book(noLink);

    const TSiwakeSyuukeiResult result = ReadSiwakeSyuukei(*ctx, *DM);
    EXPECT_EQ(result.linesRead, 2);
    EXPECT_EQ(ctx->TaxPar.NUK[Col10][1], yen(3000));
    EXPECT_EQ(ctx->TaxPar.TAX[Col10][1], yen(300));
}

TEST_F(SiwakeSyuukeiTest, AFacilityCodeRestrictsTheLines)
{
    JournalLine a;
    a.scode = QStringLiteral("01");
    a.nuk = yen(1000);
    book(a);
    JournalLine b;
    b.scode = QStringLiteral("02");
    b.nuk = yen(20000);
    book(b);

    ctx->TaxPar.SCODE = QStringLiteral("01");
    ReadSiwakeSyuukei(*ctx, *DM);
    EXPECT_EQ(ctx->TaxPar.NUK[Col10][1], yen(1000));

    ctx->TaxPar.SCODE = QStringLiteral("  ");
    ReadSiwakeSyuukei(*ctx, *DM);
    EXPECT_EQ(ctx->TaxPar.NUK[Col10][1], yen(21000));
}

TEST_F(SiwakeSyuukeiTest, EveryLineReachesTheRefundDetails)
{
    JournalLine purchase;
    purchase.kcode = QStringLiteral("5210");
    purchase.taishaku = 1;
    purchase.taxcode = 511;
    purchase.taxdc = 1;
    purchase.nuk = yen(10000);
    purchase.zei = yen(1000);
    book(purchase);
    JournalLine rent;
    rent.kcode = QStringLiteral("6160");
    rent.taishaku = 1;
    rent.taxcode = 540;
    rent.taxdc = 1;
    rent.nuk = yen(50000);
    rent.zei = yen(0);
    rent.rit = yen(0);
    book(rent);

    ReadSiwakeSyuukei(*ctx, *DM);
    const TKanpuMeisai_Hojin &h = ctx->KanpuMeisai_Hojin;
    EXPECT_EQ(h.SiireMeisaiPL[1][1], yen(11000)); // purchases, tax included
    EXPECT_EQ(h.SiireMeisaiPL[2][1], yen(50000)); // expenses
    EXPECT_EQ(h.SiireMeisaiPL[2][2], yen(50000)); // not a taxable purchase
}

// A sales or purchase line whose debit/credit kind is neither debit (1) nor
// credit (3) adds nothing to the aggregates, is named in a warning, and
// still reaches the refund details like any other line.
TEST_F(SiwakeSyuukeiTest, ALineOfNeitherKindSkipsTheAggregatesButNotTheRefundDetails)
{
    for (int taxdc : {0, 2, 4}) {
        SCOPED_TRACE(taxdc);
        exec(QStringLiteral("DELETE FROM SIWAKE2"));
        exec(QStringLiteral("DELETE FROM SIWAKE"));
        JournalLine purchase;
        purchase.kcode = QStringLiteral("5210");
        purchase.taishaku = 1;
        purchase.taxcode = 511;
        purchase.taxdc = taxdc;
        purchase.nuk = yen(10000);
        purchase.zei = yen(1000);
        book(purchase);
        JournalLine sale;
        sale.taxdc = taxdc;
        book(sale);

        const TSiwakeSyuukeiResult r = ReadSiwakeSyuukei(*ctx, *DM);
        EXPECT_EQ(r.linesRead, 2);
        for (int col = 0; col <= 4; ++col) {
            for (int k = 0; k <= 106; ++k) {
                EXPECT_TRUE(ctx->TaxPar.NUK[col][k].isZero()) << col << "/" << k;
                EXPECT_TRUE(ctx->TaxPar.TAX[col][k].isZero()) << col << "/" << k;
                EXPECT_TRUE(ctx->TaxPar.KOM[col][k].isZero()) << col << "/" << k;
            }
        }
        ASSERT_EQ(r.warnings.size(), 2);
        EXPECT_TRUE(r.warnings.at(0).contains(QStringLiteral("消費税コード110の仕訳1件"))) << r.warnings.at(0).toStdString();
        EXPECT_TRUE(r.warnings.at(1).contains(QStringLiteral("消費税コード511の仕訳1件"))) << r.warnings.at(1).toStdString();
        // The purchase, tax included, in the refund details.
        const TKanpuMeisai_Hojin &h = ctx->KanpuMeisai_Hojin;
        EXPECT_EQ(h.SiireMeisaiPL[1][1], yen(11000));
        EXPECT_EQ(h.SiireMeisaiPL[1][2], Currency());
    }
}

TEST_F(SiwakeSyuukeiTest, LeavesTheDataModulesTransactionsAsTheyWere)
{
    JournalLine committed;
    committed.nuk = yen(1000);
    book(committed);

    // Work the caller has pending on the data module's transactions.
    for (fb::Transaction *tr : {&DM->IBTransactionDATSS, &DM->IBTransactionDAT}) {
        tr->start();
        fb::Query q(*tr);
        q.setSql(QStringLiteral("INSERT INTO ACCREG(AGROUP,ACODE,ATYPE,ATEXT) VALUES('T','PENDING','文字','x')"));
        if (tr == &DM->IBTransactionDAT)
            q.setSql(QStringLiteral("INSERT INTO ACCREG(AGROUP,ACODE,ATYPE,ATEXT) VALUES('T','PENDING2','文字','x')"));
        q.execute();
    }

    ReadSiwakeSyuukei(*ctx, *DM);
    EXPECT_EQ(ctx->TaxPar.NUK[Col10][1], yen(1000));

    ASSERT_TRUE(DM->IBTransactionDATSS.inTransaction());
    ASSERT_TRUE(DM->IBTransactionDAT.inTransaction());
    DM->IBTransactionDATSS.rollback();
    DM->IBTransactionDAT.rollback();
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM ACCREG WHERE AGROUP='T'")), QStringLiteral("0"));
}

TEST_F(SiwakeSyuukeiTest, ProgressIsReportedAndCanCancel)
{
    for (int i = 0; i < 5; ++i)
        book(JournalLine());
    QList<qint64> seen;
    ReadSiwakeSyuukei(*ctx, *DM, [&seen](qint64 n) {
        seen << n;
        return true;
    });
    EXPECT_EQ(seen, (QList<qint64>{1, 2, 3, 4, 5}));

    int calls = 0;
    EXPECT_THROW(ReadSiwakeSyuukei(*ctx, *DM,
                                   [&calls](qint64 n) {
                                       ++calls;
                                       return n < 2;
                                   }),
                 ETaxPassCancelled);
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(IsSiwakeSyuukeiRunning());
    // A cancelled pass leaves the next one free to run.
    EXPECT_NO_THROW(ReadSiwakeSyuukei(*ctx, *DM));
    EXPECT_EQ(ctx->TaxPar.NUK[Col10][1], yen(5000));
}

TEST_F(SiwakeSyuukeiTest, NoSecondPassStartsWhileOneFillsTheRecords)
{
    book(JournalLine());
    book(JournalLine());
    TTaxRunContext other(acc);
    other.TaxPar = ctx->TaxPar;
    other.TaxPar.NUK[Col3][5] = yen(123);
    int attempts = 0;
    ReadSiwakeSyuukei(*ctx, *DM, [&](qint64) {
        EXPECT_TRUE(IsSiwakeSyuukeiRunning());
        ++attempts;
        EXPECT_THROW(ReadSiwakeSyuukei(other, *DM), ETaxPassBusy);
        return true;
    });
    EXPECT_EQ(attempts, 2);
    EXPECT_FALSE(IsSiwakeSyuukeiRunning());
    EXPECT_EQ(ctx->TaxPar.NUK[Col10][1], yen(2000));
    // The refused pass did not touch its records either.
    EXPECT_EQ(other.TaxPar.NUK[Col3][5], yen(123));
}

TEST_F(SiwakeSyuukeiTest, FiftyPercentCreditLinesStopTheExportWhileCodesWithoutRowsAreSkipped)
{
    JournalLine skipped;
    skipped.taxcode = 100;
    book(skipped);
    EXPECT_NO_THROW(ReadSiwakeSyuukei(*ctx, *DM));

    for (int i = 0; i < 2; ++i) {
        JournalLine fifty;
        fifty.kcode = QStringLiteral("6150");
        fifty.taishaku = 1;
        fifty.taxcode = 517;
        fifty.taxdc = 1;
        fifty.nuk = yen(1000);
        fifty.zei = yen(50);
        book(fifty);
    }
    try {
        ReadSiwakeSyuukei(*ctx, *DM);
        FAIL() << "a period with 50 % credit lines gave figures";
    } catch (const ETaxPassError &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("517（2件）"))) << e.Message().toStdString();
    }
    EXPECT_FALSE(IsSiwakeSyuukeiRunning());
}

// The sums by code and rate equal a plain SQL sum over the same lines of a
// generated journal, for both ways of taking the tax.
class SiwakeSyuukeiSqlSumTest : public SiwakeSyuukeiTest, public ::testing::WithParamInterface<int> {};

TEST_P(SiwakeSyuukeiSqlSumTest, AggregatesEqualAPlainSqlSum)
{
    const int keisan = GetParam();
    const QString demoDir = QDir(m_tmp.path()).filePath(QStringLiteral("demo"));
    ASSERT_TRUE(QDir().mkpath(demoDir));
    DestroyDataModule();
    connectTo(tvtest::TestDatabases::createDemoDataSet(QDir(demoDir), 4000, 2024));
    TaxKbnList.clear();

    ctx->TaxPar.UriageKeisan = keisan;
    ctx->TaxPar.SiireKeisan = keisan;
    const TSiwakeSyuukeiResult result = ReadSiwakeSyuukei(*ctx, *DM);
    EXPECT_GT(result.linesRead, 3000);

    const QString sign = QStringLiteral(
        "CASE WHEN (S.TAISHAKU=1 AND S.TAXDC=1) OR (S.TAISHAKU=2 AND S.TAXDC=3) THEN 1 "
        "WHEN (S.TAISHAKU=1 AND S.TAXDC=3) OR (S.TAISHAKU=2 AND S.TAXDC=1) THEN -1 ELSE 0 END");
    const QStringList sums = rows(
        QStringLiteral("SELECT S.TAXCODE, IIF(S.RIT=0, 0, S.OLDRATE), SUM((%1) * S.NUK), SUM((%1) * S.ZEI) "
                       "FROM SIWAKE S JOIN KAMOKUMST KM ON S.KCODE=KM.KCODE JOIN SIWAKE2 S2 ON S.REC=S2.REC "
                       "WHERE S.DELFLG=0 AND S.HIZUKE BETWEEN '2024-04-01' AND '2025-03-31' "
                       "GROUP BY 1, 2")
            .arg(sign));
    ASSERT_GT(sums.size(), 10);

    const QMap<int, int> columnOfKind{{0, Col10}, {4, ColK8}, {3, Col8}, {2, Col5}, {1, Col3}};
    TTAXPAR expected;
    for (const QString &row : sums) {
        const QStringList f = row.split(QLatin1Char('|'));
        const int code = f[0].toInt();
        const int column = columnOfKind.value(f[1].toInt());
        const Currency nuk = *Currency::parse(f[2]);
        const Currency zei = *Currency::parse(f[3]);
        const int k = GetZeiCodeRow(code);
        const bool outOfScope = code == 910 || code == 810;
        if (outOfScope)
            continue;
        // Imports are always accumulated; the rest follows the setting.
        if (keisan == 1 || code == 521) {
            expected.NUK[column][k] += nuk;
            expected.TAX[column][k] += zei;
        } else {
            expected.KOM[column][k] += nuk + zei;
        }
    }
    EXPECT_TRUE(ctx->TaxPar.NUK == expected.NUK);
    EXPECT_TRUE(ctx->TaxPar.TAX == expected.TAX);
    EXPECT_TRUE(ctx->TaxPar.KOM == expected.KOM);
    // Spot checks that say what differs when the arrays do.
    for (int col = 0; col <= 4; ++col) {
        for (int k : {1, 16, 31, 33, 34, 40, 41, 94}) {
            EXPECT_EQ(ctx->TaxPar.NUK[col][k], expected.NUK[col][k]) << col << "/" << k;
            EXPECT_EQ(ctx->TaxPar.KOM[col][k], expected.KOM[col][k]) << col << "/" << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Keisan, SiwakeSyuukeiSqlSumTest, ::testing::Values(0, 1));

// ---------------------------------------------------------------- in parts

// Reads the journal in ranges by three attachments, however small it is,
// while it lives.
class InParts {
public:
    InParts() : m_before(SetSiwakeReadParallelism({3, 0})) {}
    ~InParts() { SetSiwakeReadParallelism(m_before); }

private:
    TSiwakeReadParallelism m_before;
};

// Lines spread over line numbers 1001..3001, 1000 yen each.
void bookSpread(const std::function<void(const JournalLine &)> &book, int count)
{
    for (int i = 0; i < count; ++i) {
        JournalLine l;
        l.rec = 1001 + i * 2000 / count;
        book(l);
    }
}

TEST_F(SiwakeSyuukeiTest, AReadInPartsReportsProgressOnTheCallingThreadAndCanCancel)
{
    InParts parts;
    bookSpread([this](const JournalLine &l) { book(l); }, 40);
    const std::thread::id caller = std::this_thread::get_id();
    QList<qint64> seen;
    bool onCaller = true;
    const TSiwakeSyuukeiResult r = ReadSiwakeSyuukei(*ctx, *DM, [&](qint64 n) {
        seen << n;
        onCaller = onCaller && std::this_thread::get_id() == caller;
        return true;
    });
    EXPECT_EQ(LastSiwakeJournalReaders(), 3);
    EXPECT_EQ(r.linesRead, 40);
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.last(), 40);
    EXPECT_TRUE(std::adjacent_find(seen.cbegin(), seen.cend(), std::greater_equal<qint64>()) == seen.cend())
        << "the counts only grow";
    EXPECT_TRUE(onCaller);
    EXPECT_EQ(ctx->TaxPar.NUK[Col10][1], yen(40000));

    // Cancel at the first report: the readers stop, nothing is kept running.
    int calls = 0;
    EXPECT_THROW(ReadSiwakeSyuukei(*ctx, *DM,
                                   [&calls](qint64) {
                                       ++calls;
                                       return false;
                                   }),
                 ETaxPassCancelled);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(IsSiwakeSyuukeiRunning());
    EXPECT_NO_THROW(ReadSiwakeSyuukei(*ctx, *DM));
    EXPECT_EQ(ctx->TaxPar.NUK[Col10][1], yen(40000));
}

// With the readers left to the machine, a thread that may run on one core
// reads the journal in one part, and one that may run on two takes at most
// two readers, however many cores the machine has.
TEST_F(SiwakeSyuukeiTest, ReadersLeftToTheMachineStayWithinTheCoresTheProcessMayUse)
{
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    std::vector<int> cpus;
    for (int c = 0; c < CPU_SETSIZE; ++c) {
        if (CPU_ISSET(c, &all))
            cpus.push_back(c);
    }
    bookSpread([this](const JournalLine &l) { book(l); }, 40);
    const TSiwakeReadParallelism before = SetSiwakeReadParallelism({0, 0});
    const auto restore = qScopeGuard([&] {
        sched_setaffinity(0, sizeof all, &all);
        SetSiwakeReadParallelism(before);
    });
    for (int allowed : {1, 2}) {
        if (int(cpus.size()) < allowed)
            continue;
        SCOPED_TRACE(allowed);
        cpu_set_t some;
        CPU_ZERO(&some);
        for (int i = 0; i < allowed; ++i)
            CPU_SET(cpus[size_t(i)], &some);
        ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
        const TSiwakeSyuukeiResult r = ReadSiwakeSyuukei(*ctx, *DM);
        EXPECT_GE(LastSiwakeJournalReaders(), 1);
        EXPECT_LE(LastSiwakeJournalReaders(), allowed);
        EXPECT_EQ(r.linesRead, 40);
        EXPECT_EQ(ctx->TaxPar.NUK[Col10][1], yen(40000));
    }
}

// A line without a deletion flag or a date is no live line of the period,
// read in one part or in parts.
TEST_F(SiwakeSyuukeiTest, LinesWithoutADeletionFlagOrADateAreLeftOut)
{
    for (int readers : {1, 3}) {
        SCOPED_TRACE(readers);
        const TSiwakeReadParallelism before = SetSiwakeReadParallelism({readers, 0});
        exec(QStringLiteral("DELETE FROM SIWAKE2"));
        exec(QStringLiteral("DELETE FROM SIWAKE"));
        bookSpread([this](const JournalLine &l) { book(l); }, 3);
        exec(QStringLiteral("UPDATE SIWAKE SET DELFLG = NULL WHERE REC = 1001"));
        exec(QStringLiteral("UPDATE SIWAKE SET HIZUKE = NULL WHERE REC = 1667"));
        const TSiwakeSyuukeiResult r = ReadSiwakeSyuukei(*ctx, *DM);
        EXPECT_EQ(LastSiwakeJournalReaders(), readers);
        EXPECT_EQ(r.linesRead, 1);
        EXPECT_EQ(ctx->TaxPar.NUK[Col10][1], yen(1000));
        SetSiwakeReadParallelism(before);
    }
}

// Two lines of one group whose sum leaves the currency range stop the pass
// with the message that names the code, also when readers of different
// ranges add them into the group.
TEST_F(SiwakeSyuukeiTest, AGroupSumBeyondTheCurrencyRangeStopsThePassReadInPartsOrNot)
{
    for (int readers : {1, 3}) {
        SCOPED_TRACE(readers);
        const TSiwakeReadParallelism before = SetSiwakeReadParallelism({readers, 0});
        exec(QStringLiteral("DELETE FROM SIWAKE2"));
        exec(QStringLiteral("DELETE FROM SIWAKE"));
        for (int rec : {1001, 3001}) {
            JournalLine l;
            l.rec = rec;
            l.nuk = Currency::fromRaw(std::int64_t(6000000000000000000));
            book(l);
        }
        try {
            ReadSiwakeSyuukei(*ctx, *DM);
            ADD_FAILURE() << "the sum does not fit";
        } catch (const ETaxPassError &e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("消費税コード110（税率10%）"))) << e.Message().toStdString();
        }
        EXPECT_FALSE(IsSiwakeSyuukeiRunning());
        SetSiwakeReadParallelism(before);
    }
}

// Lines whose sums pass the currency range on the way, read in one part or
// in ranges by several readers and booked in every order: the figures, and
// whether and where the pass stops, go by each cell's true total alone.
TEST_F(SiwakeSyuukeiTest, ReadersRangesAndOrderChangeNoFigureAndNoOverflow)
{
    const Currency a = yen(600000000000000); // 2 × a is past the range
    auto sale = [](Currency nuk, const char *rkcode) {
        JournalLine l;
        l.nuk = nuk;
        l.zei = Currency();
        l.rkcode = QString::fromLatin1(rkcode);
        return l;
    };
    // Expense purchases, which the refund details take in PL row 2.
    auto purchase = [](int taishaku, Currency nuk, const char *rkcode) {
        JournalLine l;
        l.taishaku = taishaku;
        l.kcode = QStringLiteral("6150");
        l.taxcode = 511;
        l.taxdc = 1;
        l.nuk = nuk;
        l.zei = Currency();
        l.rkcode = QString::fromLatin1(rkcode);
        return l;
    };
    struct Case {
        const char *name;
        std::vector<JournalLine> lines;
        Currency sales;             // net of 110 at 10 %
        Currency purchases;         // net of 511 at 10 %
        Currency refund;            // refund details PL row 2, book amount
        const char *stop = nullptr; // else the code and rate the stopped pass names
    };
    const Case cases[] = {
        {"OneKeyUpAndBackDown", {sale(a, "1110"), sale(a, "1110"), sale(-a, "1110")}, a, {}, {}},
        {"ThreeKeysUpAndBackDown", {sale(a, "1110"), sale(a, "1120"), sale(-a, "1130")}, a, {}, {}},
        {"RefundUpAndBackDown", {purchase(1, a, "1110"), purchase(1, a, "1120"), purchase(2, a, "1110")}, {}, a, a},
        {"TrueTotalPastTheTop", {sale(a, "1110"), sale(a, "1120"), sale(yen(-1), "1130")}, {}, {}, {},
         "消費税コード110（税率10%）"},
    };
    const TSiwakeReadParallelism before = SetSiwakeReadParallelism({1, 0});
    const auto restore = qScopeGuard([&] { SetSiwakeReadParallelism(before); });
    for (const Case &c : cases) {
        std::vector<size_t> order(c.lines.size());
        std::iota(order.begin(), order.end(), size_t(0));
        QString firstStop;
        do {
            exec(QStringLiteral("DELETE FROM SIWAKE2"));
            exec(QStringLiteral("DELETE FROM SIWAKE"));
            // Far apart, so each line falls in a range of its own.
            std::string orderText;
            for (size_t n = 0; n < order.size(); ++n) {
                JournalLine l = c.lines[order[n]];
                l.rec = int(n + 1) * 1000;
                book(l);
                orderText += std::to_string(order[n]);
            }
            // Three readers (an attachment each) for the first and the last
            // order only: they cost most of the time.
            const bool firstOrLast =
                std::is_sorted(order.begin(), order.end()) || std::is_sorted(order.rbegin(), order.rend());
            for (int readers : {1, 3}) {
                if (readers > 1 && !firstOrLast)
                    continue;
                SCOPED_TRACE(std::string(c.name) + " order " + orderText + " readers " + std::to_string(readers));
                SetSiwakeReadParallelism({readers, 0});
                TTaxRunContext run(acc);
                run.TaxPar = ctx->TaxPar;
                const TTAXPAR &tp = run.TaxPar;
                try {
                    ReadSiwakeSyuukei(run, *DM);
                    EXPECT_EQ(c.stop, nullptr) << "the sum past the range was not reported";
                    EXPECT_EQ(tp.NUK[Col10][GetZeiCodeRow(110)], c.sales);
                    EXPECT_EQ(tp.NUK[Col10][GetZeiCodeRow(511)], c.purchases);
                    EXPECT_EQ(run.KanpuMeisai_Hojin.SiireMeisaiPL[2][1], c.refund);
                } catch (const ETaxPassError &e) {
                    ASSERT_NE(c.stop, nullptr) << e.Message().toStdString();
                    EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.stop))) << e.Message().toStdString();
                    if (firstStop.isEmpty())
                        firstStop = e.Message();
                    EXPECT_EQ(e.Message(), firstStop);
                }
                EXPECT_EQ(LastSiwakeJournalReaders(), readers);
            }
        } while (std::next_permutation(order.begin(), order.end()));
    }
}

// The readers of the parts rely on the engine: while one transaction holds
// the journal tables reserved for reading, no other can write them, so
// snapshots started meanwhile see the same journal.
TEST_F(SiwakeSyuukeiTest, AReservationForReadingKeepsWritersOffTheJournalTables)
{
    fb::Database reader;
    reader.connect({m_file, QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
    fb::Database writer;
    writer.connect({m_file, QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
    {
        // The line a second row below belongs to (a second row goes with its line by key).
        fb::Transaction tr(writer);
        tr.start();
        fb::Query q(tr);
        q.setSql(QStringLiteral("INSERT INTO SIWAKE (REC, DELFLG, HIZUKE) VALUES (778, 0, DATE '2024-05-10')"));
        q.execute();
        tr.commit();
    }
    const char *writes[] = {
        "INSERT INTO SIWAKE (REC, DELFLG, HIZUKE) VALUES (777, 0, DATE '2024-05-10')",
        "INSERT INTO SIWAKE2 (REC, LINKKUB) VALUES (778, 0)",
        "UPDATE KAMOKUMST SET DAC = DAC WHERE KCODE = '4110'",
    };
    for (const char *sql : writes) {
        SCOPED_TRACE(sql);
        fb::Transaction reserving(reader, fb::TransactionKind::Snapshot);
        reserving.setReadOnly(true);
        reserving.reserveForReading({QStringLiteral("SIWAKE"), QStringLiteral("SIWAKE2"), QStringLiteral("KAMOKUMST")});
        reserving.start();
        fb::Transaction tr(writer);
        tr.start();
        {
            fb::Query q(tr);
            q.setSql(QString::fromLatin1(sql));
            EXPECT_THROW(q.execute(), fb::Error);
        }
        tr.rollback();
        reserving.commit();

        // Released, the write goes through; pending, it keeps a reservation
        // from starting (the read then goes in one part).
        tr.start();
        {
            fb::Query q(tr);
            q.setSql(QString::fromLatin1(sql));
            EXPECT_NO_THROW(q.execute());
        }
        EXPECT_THROW(reserving.start(), fb::Error);
        tr.rollback();
    }
}

// Books one journal line through AWriter without committing it (AWithLink:
// with its SIWAKE2 row).
void bookPending(fb::Transaction &AWriter, bool AWithLink)
{
    fb::Query q(AWriter);
    q.setSql(QStringLiteral("INSERT INTO SIWAKE (REC, SWKREC, DELFLG, TAISHAKU, HIZUKE, KCODE, TAXCODE, TAXDC, "
                            "NUK, ZEI, RIT, AUTCALCU, R_KCODE) VALUES (5001, 5001, 0, 2, DATE '2024-05-10', "
                            "'4110', 110, 3, 1000, 100, 10, 1, '1110')"));
    q.execute();
    if (AWithLink) {
        q.setSql(QStringLiteral("INSERT INTO SIWAKE2 (REC, SWKREC, LINKKUB) VALUES (5001, 5001, 0)"));
        q.execute();
    }
}

// A writer with changes to the journal pending: the read does not wait for
// it and does not see its lines; it reads in one part, and the writer
// commits afterwards as usual.
TEST_F(SiwakeSyuukeiTest, AWriterWithPendingChangesLeavesTheReadInOnePart)
{
    InParts parts;
    bookSpread([this](const JournalLine &l) { book(l); }, 10);
    fb::Database other;
    other.connect({m_file, QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
    fb::Transaction writer(other);
    writer.start();
    bookPending(writer, true);

    TSiwakeRowCache cache;
    const TSiwakeJournal &pending = ReadSiwakeJournal(*DM, ctx->TaxPar.KAISI, ctx->TaxPar.OWARI, QString(), cache);
    EXPECT_EQ(pending.readers(), 1);
    EXPECT_EQ(pending.lines(), 10);

    EXPECT_NO_THROW(writer.commit());
    TSiwakeRowCache after;
    const TSiwakeJournal &committed = ReadSiwakeJournal(*DM, ctx->TaxPar.KAISI, ctx->TaxPar.OWARI, QString(), after);
    EXPECT_EQ(committed.readers(), 3);
    EXPECT_EQ(committed.lines(), 11);
}

// The aggregation's diagnostics (why a read stayed in one part, the line
// after every read) stay off the terminal unless a rule asks for them; its
// warnings always get through.
TEST_F(SiwakeSyuukeiTest, OnlyWarningsAreLoggedUnlessARuleAsksForMore)
{
    if (qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
        GTEST_SKIP() << "QT_LOGGING_RULES decides what is logged";
    InParts parts;
    bookSpread([this](const JournalLine &l) { book(l); }, 10);
    JournalLine neither; // neither debit nor credit: a warning
    neither.rec = 4001;
    neither.taxdc = 0;
    book(neither);
    // Changes pending elsewhere: the read stays in one part and says why.
    fb::Database other;
    other.connect({m_file, QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
    fb::Transaction writer(other);
    writer.start();
    bookPending(writer, false);

    tvtest::LogCapture log;
    const auto logged = [&log](QtMsgType type) { return log.texts("tv.tax.syuukei", type); };
    ReadSiwakeSyuukei(*ctx, *DM);
    EXPECT_EQ(logged(QtWarningMsg).size(), 1);
    EXPECT_EQ(logged(QtInfoMsg), QStringList());
    EXPECT_EQ(logged(QtDebugMsg), QStringList());

    QLoggingCategory::setFilterRules(QStringLiteral("tv.tax.syuukei.info=true\ntv.tax.syuukei.debug=true"));
    ReadSiwakeSyuukei(*ctx, *DM);
    EXPECT_EQ(logged(QtWarningMsg).size(), 2);
    EXPECT_EQ(logged(QtInfoMsg),
              QStringList{QStringLiteral("journal read in one part: another transaction has changes pending")});
    EXPECT_EQ(logged(QtDebugMsg), QStringList{QStringLiteral("journal read: 11 lines, 2 groups, 1 readers")});
    writer.rollback();
}

// Another attachment writes the journal at the moment a read in parts starts
// its snapshots (the hook runs after the lead's start, before the readers').
// The write goes through at once; a snapshot started before it ended would
// see other data than the ones after, so the read starts them again (a write
// on the first try only) or reads in one part (a write on every try), and
// the lines read are those of one moment either way.
TEST_F(SiwakeSyuukeiTest, AWriteOfAnotherAttachmentWhileTheReadersStartGoesThrough)
{
    struct Case {
        const char *name;
        bool everyTry;
        int readers;
        qint64 lines; // of the 10 booked before and the writes committed
    };
    // On every try: three tries, the lead of the last one started before
    // its write, so two of the three are read.
    const Case cases[] = {{"first try", false, 3, 11}, {"every try", true, 1, 12}};
    int nextRec = 5001;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        {
            fb::Transaction clear(DM->IBDatabaseDAT);
            clear.start();
            fb::Query q(clear);
            q.setSql(QStringLiteral("DELETE FROM SIWAKE2"));
            q.execute();
            q.setSql(QStringLiteral("DELETE FROM SIWAKE"));
            q.execute();
            clear.commit();
        }
        InParts parts;
        bookSpread([this](const JournalLine &l) { book(l); }, 10);
        fb::Database other;
        other.connect({m_file, QStringLiteral("SYSDBA"), QStringLiteral("masterkey")});
        int writes = 0;
        const auto before = SetSiwakeReadStartHook([&] {
            if (!c.everyTry && writes > 0)
                return;
            fb::Transaction writer(other);
            writer.start();
            fb::Query q(writer);
            const int rec = nextRec++;
            q.setSql(QStringLiteral("INSERT INTO SIWAKE (REC, SWKREC, DELFLG, TAISHAKU, HIZUKE, KCODE, TAXCODE, "
                                    "TAXDC, NUK, ZEI, RIT, AUTCALCU, R_KCODE) VALUES (:REC, :REC, 0, 2, "
                                    "DATE '2024-05-10', '4110', 110, 3, 1000, 100, 10, 1, '1110')"));
            q.paramByName(QStringLiteral("REC")).setInt(rec);
            EXPECT_NO_THROW(q.execute());
            q.setSql(QStringLiteral("INSERT INTO SIWAKE2 (REC, SWKREC, LINKKUB) VALUES (:REC, :REC, 0)"));
            q.paramByName(QStringLiteral("REC")).setInt(rec);
            EXPECT_NO_THROW(q.execute());
            EXPECT_NO_THROW(writer.commit());
            ++writes;
        });
        const auto restore = qScopeGuard([&] { SetSiwakeReadStartHook(before); });

        TSiwakeRowCache cache;
        const TSiwakeJournal &read = ReadSiwakeJournal(*DM, ctx->TaxPar.KAISI, ctx->TaxPar.OWARI, QString(), cache);
        EXPECT_EQ(read.readers(), c.readers);
        EXPECT_EQ(read.lines(), c.lines);
        EXPECT_EQ(writes, c.everyTry ? 3 : 1);
        SetSiwakeReadStartHook({});
        TSiwakeRowCache after;
        EXPECT_EQ(ReadSiwakeJournal(*DM, ctx->TaxPar.KAISI, ctx->TaxPar.OWARI, QString(), after).lines(),
                  10 + writes);
    }
}

// The journal read counts the year-end tax-exclusion entries the output kind
// of the return asks for, with the answer of the data module's own query
// (live debit lines of the line's own link kind 9 with an entry number, of
// any date and facility), read in one part or in parts.
TEST_F(SiwakeSyuukeiTest, TheJournalCountsYearEndExclusionsAsTheOutputKindCheckDoes)
{
    struct Case {
        const char *name;
        std::function<void(JournalLine &)> line;
        const char *afterwards; // run on the line (:REC) after booking
        bool found;
    };
    const Case cases[] = {
        {"ordinary line", [](JournalLine &) {}, nullptr, false},
        {"debit, in the period", [](JournalLine &l) { l.taishaku = 1; }, "UPDATE SIWAKE SET LINKKUB = 9 WHERE REC = :REC", true},
        {"debit, a year before", [](JournalLine &l) { l.taishaku = 1; l.hizuke = ymd(2023, 5, 1); },
         "UPDATE SIWAKE SET LINKKUB = 9 WHERE REC = :REC", true},
        {"debit, no date", [](JournalLine &l) { l.taishaku = 1; },
         "UPDATE SIWAKE SET LINKKUB = 9, HIZUKE = NULL WHERE REC = :REC", true},
        {"debit, other facility", [](JournalLine &l) { l.taishaku = 1; l.scode = QStringLiteral("02"); },
         "UPDATE SIWAKE SET LINKKUB = 9 WHERE REC = :REC", true},
        {"debit, no SIWAKE2 row", [](JournalLine &l) { l.taishaku = 1; l.withSiwake2 = false; },
         "UPDATE SIWAKE SET LINKKUB = 9 WHERE REC = :REC", true},
        {"credit", [](JournalLine &) {}, "UPDATE SIWAKE SET LINKKUB = 9 WHERE REC = :REC", false},
        {"deleted debit", [](JournalLine &l) { l.taishaku = 1; l.delflg = 1; },
         "UPDATE SIWAKE SET LINKKUB = 9 WHERE REC = :REC", false},
        {"debit without entry number", [](JournalLine &l) { l.taishaku = 1; },
         "UPDATE SIWAKE SET LINKKUB = 9, SWKREC = NULL WHERE REC = :REC", false},
        {"link kind 9 in SIWAKE2 only", [](JournalLine &l) { l.taishaku = 1; l.linkkub = 9; }, nullptr, false},
    };
    ctx->TaxPar.SCODE = QStringLiteral("01");
    for (const Case &c : cases) {
        for (int readers : {1, 3}) {
            SCOPED_TRACE(testing::Message() << c.name << ", readers " << readers);
            const TSiwakeReadParallelism before = SetSiwakeReadParallelism({readers, 0});
            exec(QStringLiteral("DELETE FROM SIWAKE2"));
            exec(QStringLiteral("DELETE FROM SIWAKE"));
            JournalLine sale;
            sale.scode = QStringLiteral("01");
            book(sale);
            JournalLine l;
            l.rec = 3000;
            l.scode = QStringLiteral("01");
            c.line(l);
            book(l);
            if (c.afterwards)
                exec(QString::fromLatin1(c.afterwards), [](fb::Query &q) { q.paramByName(QStringLiteral("REC")).setInt(3000); });
            EXPECT_EQ(IsKimatuZeinukiSeiseiZumi(*DM, 0, 0), c.found);
            TSiwakeRowCache cache;
            const TSiwakeJournal &j =
                ReadSiwakeJournal(*DM, ctx->TaxPar.KAISI, ctx->TaxPar.OWARI, ctx->TaxPar.SCODE, cache);
            EXPECT_EQ(j.readers(), readers);
            EXPECT_EQ(j.yearEndExclusions() > 0, c.found);
            SetSiwakeReadParallelism(before);
        }
    }
}

} // namespace
