// The aggregation reads the journal summed by the database into groups of
// lines. These tests hold it to the line-by-line result: the same rule code
// fed every line of a plain SELECT one at a time must leave the very same
// records, refund details, counts and warnings, for a generated journal plus
// hand-made lines that reach every branch, under several settings.
#include "TaxDataSetFixture.h"
#include "tax/KanpuMeisai.h"
#include "tax/SiwakeSyuukei.h"
#include "tax/TaxPassError.h"
#include "tax/TokureiKeisan.h"
#include "tax/ZeiCodeRow.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QScopeGuard>

#include <functional>
#include <memory>
#include <optional>

namespace {

// What one aggregation leaves behind.
struct Outcome {
    TSiwakeSyuukeiResult result;
    std::optional<QString> stopped; // the message when the pass was stopped
};

// The reference: every live line of the period, one at a time, through the
// unchanged rule code, in the same order of steps as the grouped read.
Outcome lineByLine(TTaxRunContext &ctx, TDM &dm)
{
    TSiwakeSyuukei syuukei(ctx);
    syuukei.begin();
    fb::Transaction tr(dm.IBDatabaseDAT, fb::TransactionKind::Snapshot);
    tr.setReadOnly(true);
    tr.start();
    ReadKanpuSinkoku(ctx, tr);
    ReadTokureiKeisan(ctx, tr);

    const TTAXPAR &tp = ctx.TaxPar;
    const bool byFacility = !tp.SCODE.trimmed().isEmpty();
    fb::Query q(tr);
    QString sql = QStringLiteral(
        "SELECT S.HIZUKE,S.TAISHAKU,S.KCODE,S.TAXCODE,S.TAXDC,S.NUK,S.ZEI,S.RIT,S.AUTCALCU,S.ZEIRITUNO,S.R_KCODE,"
        "KM.GROUPM0,KM.BLDAC,KM.DAC,S2.LINKKUB,S.OLDRATE FROM SIWAKE S "
        "INNER JOIN KAMOKUMST KM ON (S.KCODE=KM.KCODE) INNER JOIN SIWAKE2 S2 ON (S.REC=S2.REC) "
        "WHERE (S.DELFLG=0) AND (S.HIZUKE>=:DT1) AND (S.HIZUKE<=:DT2)");
    if (byFacility)
        sql += QStringLiteral(" AND (S.SCODE=:SCODE)");
    q.setSql(sql);
    q.paramByName(QStringLiteral("DT1")).setDate(tp.KAISI.toDate());
    q.paramByName(QStringLiteral("DT2")).setDate(tp.OWARI.toDate());
    if (byFacility)
        q.paramByName(QStringLiteral("SCODE")).setString(tp.SCODE);
    qint64 lines = 0;
    for (q.open(); !q.eof(); q.next()) {
        TSiwakeRec line;
        line.HIZUKE = q.field(0).asDateTime();
        line.TAISHAKU = q.field(1).asInt();
        line.KCODE = q.field(2).asString();
        line.TAXCODE = q.field(3).asInt();
        line.TAXDC = q.field(4).asInt();
        line.NUK = q.field(5).asCurrency();
        line.ZEI = q.field(6).asCurrency();
        line.RIT = q.field(7).asCurrency();
        line.AUTCALCU = q.field(8).asInt();
        line.ZEIRITUNO = q.field(9).asInt();
        line.R_KCODE = q.field(10).asString();
        line.KGROUP = q.field(11).asString();
        line.KBLDAC = q.field(12).asInt();
        line.KDAC = q.field(13).asInt();
        line.LINKKBN = q.field(14).asInt();
        line.OLDRATE = q.field(15).asInt();
        syuukei.add(line);
        ++lines;
    }
    q.close();
    tr.commit();

    Outcome out;
    try {
        out.result = syuukei.finish();
        out.result.linesRead = lines;
    } catch (const ETaxPassError &e) {
        out.stopped = e.Message();
    }
    return out;
}

Outcome grouped(TTaxRunContext &ctx, TDM &dm, TSiwakeRowCache *cache)
{
    Outcome out;
    try {
        out.result = ReadSiwakeSyuukei(ctx, dm, {}, cache);
    } catch (const ETaxPassError &e) {
        out.stopped = e.Message();
    }
    return out;
}

struct Settings {
    const char *name;
    std::function<void(TTAXPAR &)> apply;
    int dataType = 1;
    bool fiftyPercentLines = false;
};

void PrintTo(const Settings &s, std::ostream *os)
{
    *os << s.name;
}

class SiwakeSyuukeiGroupTest : public TaxDataSetTest, public ::testing::WithParamInterface<Settings> {
protected:
    static void SetUpTestSuite()
    {
        TaxDataSetTest::SetUpTestSuite();
        s_demoDir = std::make_unique<QTemporaryDir>();
        // Fiscal year 2023: the period spans the start of the invoice rules.
        s_demoFile = tvtest::TestDatabases::createDemoDataSet(QDir(s_demoDir->path()), 20000, 2023, 5);
    }
    static void TearDownTestSuite() { s_demoDir.reset(); }

    void SetUp() override
    {
        TaxDataSetTest::SetUp();
        DestroyDataModule();
        const QString copy = QDir(m_tmp.path()).filePath(QStringLiteral("demo.fdb"));
        ASSERT_TRUE(QFile::copy(s_demoFile, copy));
        QFile::setPermissions(copy, QFile::permissions(copy) | QFile::WriteOwner);
        connectTo(copy);
        TaxKbnList.clear();
        m_nextRec = 50000000;
        bookBranchLines();
    }

    static JournalLine line(TDateTime d, int taishaku, const char *kcode, int taxcode, int taxdc,
                            std::int64_t nuk, std::int64_t zei)
    {
        JournalLine l;
        l.hizuke = d;
        l.taishaku = taishaku;
        l.kcode = QString::fromLatin1(kcode);
        l.taxcode = taxcode;
        l.taxdc = taxdc;
        l.nuk = yen(nuk);
        l.zei = yen(zei);
        return l;
    }

    // Lines that reach the branches a generated journal reaches seldom or
    // never; most come in pairs of equal attributes so they share a group.
    void bookBranchLines()
    {
        const TDateTime before = ymd(2023, 9, 30);
        const TDateTime after = ymd(2023, 10, 1);
        for (TDateTime d : {before, after}) {
            // Tax entered by hand.
            for (std::int64_t n : {1000, 3000}) {
                JournalLine hand = line(d, 2, "4110", 110, 3, n, n / 10 + 1);
                hand.autcalcu = 0;
                book(hand);
                JournalLine handPurchase = line(d, 1, "5210", 511, 1, n, n / 10 - 1);
                handPurchase.autcalcu = 0;
                book(handPurchase);
            }
            // Zero tax at a rate, and tax that cancels out within a group:
            // the sum is zero but no line's tax is.
            book(line(d, 2, "4110", 110, 3, 5000, 0));
            book(line(d, 2, "4110", 110, 3, 7000, 0));
            for (std::int64_t n : {3000, -1000}) {
                JournalLine cancelling = line(d, 2, "4110", 110, 3, n, n > 0 ? 200 : -200);
                cancelling.rkcode = QStringLiteral("3110"); // a group of their own
                book(cancelling);
            }
            // Taxable imports whose tax cancels out; one without tax.
            book(line(d, 1, "5210", 521, 1, 80000, 8000));
            book(line(d, 1, "5210", 521, 1, -80000, -8000));
            book(line(d, 1, "5210", 522, 1, 9000, 0));
            // Tax-account lines (the booked amount is the tax), and a line
            // whose account code carries a trailing blank.
            book(line(d, 1, "1390", 511, 1, 700, 0));
            book(line(d, 1, "1390", 511, 1, 300, 0));
            book(line(d, 2, "2190", 110, 3, 1100, 0));
            book(line(d, 1, "1390 ", 511, 1, 50, 0));
            // Refund details: an asset bought against a tax account, asset
            // credits, specific purchases, rent, closing entries.
            JournalLine asset = line(d, 1, "1430", 511, 1, 200000, 20000);
            asset.rkcode = QStringLiteral("1390");
            book(asset);
            JournalLine assetCredit = line(d, 2, "1430", 511, 3, 10000, 1000);
            book(assetCredit);
            assetCredit.rkcode = QStringLiteral("2190");
            book(assetCredit);
            book(line(d, 1, "6150", 551, 1, 40000, 4000));
            book(line(d, 2, "6150", 581, 1, 4000, 400));
            JournalLine rent = line(d, 1, "6160", 540, 1, 90000, 0);
            rent.rit = Currency();
            book(rent);
            JournalLine closing = line(d, 1, "6150", 511, 1, 600, 60);
            closing.linkkub = 9;
            book(closing);
            // Debit/credit kinds that are neither, met in two orders.
            book(line(d, 2, "4110", 110, 0, 1000, 100));
            book(line(d, 2, "4110", 120, 2, 1000, 100));
            book(line(d, 2, "4110", 120, 0, 1000, 100));
            book(line(d, 2, "4110", 110, 2, 1000, 100));
            // Old rates (transitional lines) and a line without a rate.
            JournalLine old = line(d, 2, "4110", 110, 3, 10000, 800);
            old.oldrate = 3;
            old.rit = yen(8);
            book(old);
            JournalLine reduced = line(d, 1, "5210", 511, 1, 10000, 800);
            reduced.oldrate = 4;
            reduced.rit = yen(8);
            book(reduced);
            JournalLine noRate = line(d, 1, "5210", 511, 1, 3000, 0);
            noRate.rit = Currency();
            noRate.oldrate = 4;
            book(noRate);
            // Lines that are not read: deleted, another facility.
            JournalLine deleted = line(d, 2, "4110", 110, 3, 999000, 99900);
            deleted.delflg = 1;
            book(deleted);
            JournalLine facility = line(d, 2, "4110", 110, 3, 123000, 12300);
            facility.scode = QStringLiteral("02");
            book(facility);
            book(facility);
        }
        // A line without a tax amount at all.
        book(line(ymd(2024, 1, 15), 1, "5210", 521, 1, 4000, 400));
        exec(QStringLiteral("UPDATE SIWAKE SET ZEI=NULL WHERE REC=:REC"),
             [&](fb::Query &q) { q.paramByName(QStringLiteral("REC")).setInt(m_nextRec); });
        if (GetParam().fiftyPercentLines) {
            book(line(before, 1, "6150", 517, 1, 1000, 50));
            book(line(after, 1, "6150", 517, 1, 1000, 50));
            book(line(after, 1, "6150", 768, 1, 1000, 50));
        }
    }

    // A context of the company under the case's settings.
    std::unique_ptr<TTaxRunContext> context(TACCINF &company)
    {
        company = acc;
        company.DATATYPE = GetParam().dataType;
        auto ctx = std::make_unique<TTaxRunContext>(company);
        TTAXPAR &tp = ctx->TaxPar;
        tp.SinkokuYousikiKbn = 7;
        tp.KAISI = ymd(2023, 4, 1);
        tp.OWARI = ymd(2024, 3, 31);
        tp.UriageKeisan = 1;
        tp.SiireKeisan = 1;
        GetParam().apply(tp);
        return ctx;
    }

    // Reads the journal grouped (by readers attachments) and line by line
    // and compares everything the two leave.
    void expectSameAsLineByLine(int readers);

    static std::unique_ptr<QTemporaryDir> s_demoDir;
    static QString s_demoFile;
};

std::unique_ptr<QTemporaryDir> SiwakeSyuukeiGroupTest::s_demoDir;
QString SiwakeSyuukeiGroupTest::s_demoFile;

TEST_P(SiwakeSyuukeiGroupTest, GroupedReadEqualsLineByLine)
{
    expectSameAsLineByLine(1);
}

// The journal read in ranges of line numbers by three attachments at once
// (the generated lines and the hand-made ones fall in different ranges, and
// equal keys meet in several) sums to the very same records.
TEST_P(SiwakeSyuukeiGroupTest, AReadInPartsEqualsLineByLine)
{
    expectSameAsLineByLine(3);
}

void SiwakeSyuukeiGroupTest::expectSameAsLineByLine(int readers)
{
    const TSiwakeReadParallelism before = SetSiwakeReadParallelism({readers, 0});
    const auto restore = qScopeGuard([&] { SetSiwakeReadParallelism(before); });
    TACCINF companyA;
    TACCINF companyB;
    auto byGroup = context(companyA);
    auto byLine = context(companyB);

    TSiwakeRowCache cache;
    const Outcome g = grouped(*byGroup, *DM, &cache);
    const Outcome l = lineByLine(*byLine, *DM);

    // The grouping is real: fewer rows than lines.
    const bool wholeCompany = byGroup->TaxPar.SCODE.trimmed().isEmpty();
    const TSiwakeJournal *rows = cache.rowsFor(byGroup->TaxPar.KAISI, byGroup->TaxPar.OWARI,
                                                        wholeCompany ? QString() : byGroup->TaxPar.SCODE);
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->readers(), readers);
    if (!l.stopped) {
        EXPECT_LT(qint64(rows->size()), l.result.linesRead);
    }

    EXPECT_EQ(g.stopped, l.stopped);
    EXPECT_EQ(g.result.linesRead, l.result.linesRead);
    EXPECT_EQ(g.result.linesInWindows, l.result.linesInWindows);
    EXPECT_EQ(g.result.warnings, l.result.warnings);
    // The complete records, then the figures that say what differs.
    EXPECT_TRUE(byGroup->TaxPar == byLine->TaxPar);
    EXPECT_TRUE(byGroup->KanpuMeisai_Hojin == byLine->KanpuMeisai_Hojin);
    EXPECT_TRUE(byGroup->KanpuMeisai_Kojin == byLine->KanpuMeisai_Kojin);
    EXPECT_TRUE(byGroup->TokureiKeisan_Uriage010 == byLine->TokureiKeisan_Uriage010);
    EXPECT_TRUE(byGroup->TokureiKeisan_Uriage020 == byLine->TokureiKeisan_Uriage020);
    EXPECT_TRUE(byGroup->TokureiKeisan_Siire010 == byLine->TokureiKeisan_Siire010);
    for (int col = 0; col <= 4; ++col) {
        for (int k = 1; k <= 99; ++k) {
            EXPECT_EQ(byGroup->TaxPar.NUK[col][k], byLine->TaxPar.NUK[col][k]) << col << "/" << k;
            EXPECT_EQ(byGroup->TaxPar.TAX[col][k], byLine->TaxPar.TAX[col][k]) << col << "/" << k;
            EXPECT_EQ(byGroup->TaxPar.KOM[col][k], byLine->TaxPar.KOM[col][k]) << col << "/" << k;
        }
    }
    EXPECT_EQ(byGroup->TaxPar.KazeiYunyuZeigakuAriKbn, byLine->TaxPar.KazeiYunyuZeigakuAriKbn);

    // The hand-made lines did reach their branches.
    if (l.stopped) {
        EXPECT_TRUE(l.stopped->contains(QStringLiteral("517（2件）"))) << l.stopped->toStdString();
    } else if (wholeCompany) {
        EXPECT_GT(l.result.linesRead, 19000);
        EXPECT_EQ(l.result.warnings.size(), 2);
        if (byLine->TaxPar.TokureiKesanHaneiKbn == 1) {
            EXPECT_GT(l.result.linesInWindows, 1000);
        }
        EXPECT_EQ(byLine->TaxPar.KazeiYunyuZeigakuAriKbn, 1);
    }
}

TEST_P(SiwakeSyuukeiGroupTest, ASecondPassOverTheKeptRowsEqualsTheFirst)
{
    TACCINF companyA;
    TACCINF companyB;
    auto first = context(companyA);
    auto second = context(companyB);
    TSiwakeRowCache cache;
    const Outcome a = grouped(*first, *DM, &cache);
    // The journal changes after the first read: the kept rows still answer
    // for this run.
    book(line(ymd(2023, 11, 1), 2, "4110", 110, 3, 777000, 77700));
    const Outcome b = grouped(*second, *DM, &cache);
    EXPECT_EQ(a.stopped, b.stopped);
    EXPECT_EQ(a.result.linesRead, b.result.linesRead);
    EXPECT_EQ(a.result.warnings, b.result.warnings);
    EXPECT_TRUE(first->TaxPar == second->TaxPar);
    EXPECT_TRUE(first->KanpuMeisai_Hojin == second->KanpuMeisai_Hojin);
    EXPECT_TRUE(first->KanpuMeisai_Kojin == second->KanpuMeisai_Kojin);
}

const Settings kSettings[] = {
    {"Accumulated", [](TTAXPAR &tp) { tp.TUMIAGE = 1; }},
    {"FromGross",
     [](TTAXPAR &tp) {
         tp.UriageKeisan = 0;
         tp.SiireKeisan = 0;
         tp.TUMIAGE = 1;
         tp.KAZE = 1;
     }},
    {"MixedBeforeInvoiceStart",
     [](TTAXPAR &tp) {
         tp.UriageKeisan = 0;
         tp.TUMIAGE = 0;
         tp.KAZE = 0;
     }},
    {"SpecialWindows",
     [](TTAXPAR &tp) {
         tp.TUMIAGE = 1;
         tp.TokureiKesanHaneiKbn = 1;
         tp.TokureiKeisanUriage010 = 1;
         tp.TokureiKeisanSiire010 = 1;
     }},
    {"OlderForms", [](TTAXPAR &tp) { tp.SinkokuYousikiKbn = 3; }},
    {"OneFacility", [](TTAXPAR &tp) { tp.SCODE = QStringLiteral("02"); }},
    {"Individual", [](TTAXPAR &) {}, 2},
    {"FiftyPercentLines", [](TTAXPAR &) {}, 1, true},
};

// Lines whose tax cancels out within a group are still lines with tax: the
// import flag and the accumulation branch go by each line's tax, not by the
// group's sum.
class SiwakeSyuukeiZeroTaxTest : public TaxDataSetTest {};

TEST_F(SiwakeSyuukeiZeroTaxTest, ATaxSumOfZeroIsNotAZeroTax)
{
    struct Case {
        const char *name;
        std::int64_t zeiA;
        std::int64_t zeiB;
        int importFlag;
        bool booksGross; // summed as gross rather than as net
    };
    const Case cases[] = {
        {"cancelling", 100, -100, 1, true},
        {"zero", 0, 0, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        exec(QStringLiteral("DELETE FROM SIWAKE2"));
        exec(QStringLiteral("DELETE FROM SIWAKE"));
        for (std::int64_t zei : {c.zeiA, c.zeiB}) {
            JournalLine import;
            import.hizuke = ymd(2023, 5, 1);
            import.taishaku = 1;
            import.kcode = QStringLiteral("5210");
            import.taxcode = 521;
            import.taxdc = 1;
            import.nuk = yen(zei * 10);
            import.zei = yen(zei);
            book(import);
            JournalLine sale;
            sale.hizuke = ymd(2023, 5, 1);
            sale.nuk = yen(5000 + zei * 10);
            sale.zei = yen(zei);
            book(sale);
        }
        TTaxRunContext ctx(acc);
        ctx.TaxPar.SinkokuYousikiKbn = 7;
        ctx.TaxPar.KAISI = ymd(2023, 4, 1);
        ctx.TaxPar.OWARI = ymd(2024, 3, 31);
        ctx.TaxPar.TUMIAGE = 1;
        TSiwakeRowCache cache;
        const TSiwakeSyuukeiResult result = ReadSiwakeSyuukei(ctx, *DM, {}, &cache);
        EXPECT_EQ(result.linesRead, 4);
        ASSERT_NE(cache.rowsFor(ctx.TaxPar.KAISI, ctx.TaxPar.OWARI, QString()), nullptr);
        EXPECT_EQ(cache.rowsFor(ctx.TaxPar.KAISI, ctx.TaxPar.OWARI, QString())->size(), 2u);
        EXPECT_EQ(ctx.TaxPar.KazeiYunyuZeigakuAriKbn, c.importFlag);
        EXPECT_EQ(ctx.TaxPar.KOM[Col10][1], c.booksGross ? yen(10000) : Currency());
        EXPECT_EQ(ctx.TaxPar.NUK[Col10][1], c.booksGross ? Currency() : yen(10000));
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, SiwakeSyuukeiGroupTest, ::testing::ValuesIn(kSettings),
                         [](const ::testing::TestParamInfo<Settings> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
