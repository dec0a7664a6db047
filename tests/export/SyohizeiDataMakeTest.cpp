// The consumption-tax data maker run: the order of the two passes, the
// old-rate stop, the period it computes, the transitional kind taken from
// the pass of the data set's own method, and "DATA" written from both
// passes. The data-set reads are scripted here; the run over a real data
// set is tried in SyohizeiDataMakeDbTest.cpp and end to end.
#include "database/DataModule.h"
#include "export/SyohizeiDataMake.h"
#include "export/XmlSaveDoc.h"
#include "foundation/AccInfRec.h"
#include "foundation/MessageSink.h"
#include "tax/TaxPassError.h"
#include "tax/ZeiCodeRow.h"
#include "taxforms/TaxPassSteps.h"

#include "ExportTestUtil.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

using namespace exporttest;

namespace {

TDateTime ymd(int y, int m, int d)
{
    return TDateTime::encode(y, m, d);
}

std::string iso(TDateTime d)
{
    return d.toDate().toString(Qt::ISODate).toStdString();
}

// Rate columns.
enum : int { Col8 = 2, Col10 = 4 };

// What one pass showed the steps, and the scripted answers.
class ScriptedSteps : public ITaxPassSteps {
public:
    struct Booking {
        int column;
        int code;
        std::int64_t nuk;
        std::int64_t tax;
        std::int64_t kom;
    };
    struct Seen {
        int kaze;
        int selJigyoKbn;
        TDateTime kaisi;
        TDateTime owari;
    };

    void ReadTaxSettings(TTaxRunContext &ctx) override
    {
        ++settingsReads;
        ctx.TaxPar = settings;
    }
    bool IsOldRateYunyuSiwake(int generation, const TTAXPAR &tp) override
    {
        ++oldRateChecks;
        checkedGeneration = generation;
        oldRateCheckKaze = tp.KAZE;
        return oldRateImports;
    }
    void ReadSiwakeSyuukei(TTaxRunContext &ctx) override
    {
        TTAXPAR &tp = ctx.TaxPar;
        aggregations.append({tp.KAZE, tp.SelJigyoKbn, tp.KAISI, tp.OWARI});
        if (failAggregation)
            throw ETaxPassError(QStringLiteral("集計できません"), QStringLiteral("ReadSiwakeSyuukei"));
        tp.NUK = TTaxAggregate{};
        tp.TAX = TTaxAggregate{};
        tp.KOM = TTaxAggregate{};
        for (const Booking &b : bookings) {
            const int row = GetZeiCodeRow(b.code);
            tp.NUK[b.column][row] += Currency::fromUnits(b.nuk);
            tp.TAX[b.column][row] += Currency::fromUnits(b.tax);
            tp.KOM[b.column][row] += Currency::fromUnits(b.kom);
        }
    }
    void KeisanKanpuSiireMeisai(TTaxRunContext &) override { ++refundFinishes; }

    TTAXPAR settings;
    QList<Booking> bookings;
    bool oldRateImports = false;
    bool failAggregation = false;

    int settingsReads = 0;
    int oldRateChecks = 0;
    int checkedGeneration = -1;
    int oldRateCheckKaze = -1;
    QList<Seen> aggregations;
    int refundFinishes = 0;
};

// A corporation with the fiscal year 2024-04-01..2025-03-31 closing at the
// month's end, and a maker whose steps are scripted (the data module is
// never connected: the scripted steps read nothing).
class SyohizeiDataMakeTest : public ::testing::Test {
protected:
    SyohizeiDataMakeTest()
    {
        acc.DATATYPE = 1;
        acc.KISHU = ymd(2024, 4, 1);
        acc.KIMATU = ymd(2025, 3, 31);
        acc.SIME = 99;
        acc.TAXJIGYOU = 3;

        TTAXPAR &s = steps.settings;
        s.KAZE = 0;
        s.SelJigyoKbn = 3;
        s.UriageKeisan = 1;
        s.SiireKeisan = 1;
        s.SIR_RATE1 = Currency::fromRaw(9000);
        s.SIR_RATE2 = Currency::fromRaw(8000);
        s.SIR_RATE3 = Currency::fromRaw(7000);
        s.SIR_RATE4 = Currency::fromRaw(6000);
        s.SIR_RATE5 = Currency::fromRaw(5000);
        s.SIR_RATE6 = Currency::fromRaw(4000);
        s.TeisyutuFuhyo = -1;
        // 10 %: a sale of 1,000 + 100 tax and a purchase of 500 + 50.
        steps.bookings = {{Col10, 110, 1000, 100, 0}, {Col10, 511, 500, 50, 0}};
    }

    void SetUp() override { previousSink = setMessageSink(&sink); }
    void TearDown() override { setMessageSink(previousSink); }

    std::unique_ptr<TSyohizeiDataMake> maker()
    {
        auto m = std::make_unique<TSyohizeiDataMake>(
            dm, acc, [this](TDateTime kaisi, TDateTime owari) -> std::unique_ptr<ITaxPassSteps> {
                ++factoryCalls;
                factoryPeriod = {kaisi, owari};
                return std::make_unique<Forwarding>(steps);
            });
        m->SetTaxJIGYOU(acc.TAXJIGYOU);
        return m;
    }

    // A new document with "REPORT", as the export base leaves it.
    static std::unique_ptr<TXmlSaveDoc> reportDoc()
    {
        auto doc = std::make_unique<TXmlSaveDoc>(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"));
        doc->fnXmlNewRootNode(QStringLiteral("REPORT"));
        return doc;
    }

    // The steps object is owned by the run; this one forwards to the fixture's.
    class Forwarding : public ITaxPassSteps {
    public:
        explicit Forwarding(ScriptedSteps &s) : m_s(s) {}
        void ReadTaxSettings(TTaxRunContext &ctx) override { m_s.ReadTaxSettings(ctx); }
        bool IsOldRateYunyuSiwake(int g, const TTAXPAR &tp) override { return m_s.IsOldRateYunyuSiwake(g, tp); }
        void ReadSiwakeSyuukei(TTaxRunContext &ctx) override { m_s.ReadSiwakeSyuukei(ctx); }
        void KeisanKanpuSiireMeisai(TTaxRunContext &ctx) override { m_s.KeisanKanpuSiireMeisai(ctx); }

    private:
        ScriptedSteps &m_s;
    };

    TDM dm;
    TACCINF acc;
    ScriptedSteps steps;
    int factoryCalls = 0;
    QPair<TDateTime, TDateTime> factoryPeriod;
    RecordingMessageSink sink;
    IMessageSink *previousSink = nullptr;
};

TEST_F(SyohizeiDataMakeTest, SimplifiedPassThenGeneralPassThenData)
{
    const auto make = maker();
    const auto doc = reportDoc();

    EXPECT_EQ(make->fnSyohizaiXmlDataNodeSakusei(*doc), SyohizeiMakeDone);

    // One set of steps for the run; settings read afresh for each pass; the
    // old-rate check only in the first; the refund finish only after the
    // general calculation.
    EXPECT_EQ(factoryCalls, 1);
    EXPECT_EQ(steps.settingsReads, 2);
    EXPECT_EQ(steps.oldRateChecks, 1);
    EXPECT_EQ(steps.oldRateCheckKaze, 1);
    EXPECT_EQ(steps.checkedGeneration, 7);
    ASSERT_EQ(steps.aggregations.size(), 2);
    EXPECT_EQ(steps.aggregations[0].kaze, 1);
    EXPECT_EQ(steps.aggregations[1].kaze, 0);
    EXPECT_EQ(steps.refundFinishes, 1);
    EXPECT_TRUE(sink.entries().isEmpty());

    // Both tables reached "DATA", which closes the document.
    const ParsedDoc parsed = parseCp932(doc->fnXmlDocumentBytes());
    ASSERT_TRUE(parsed);
    const xmlNode *root = xmlDocGetRootElement(parsed.get());
    ASSERT_EQ(elementNames(root), QStringList{QStringLiteral("DATA")});
    const xmlNode *data = child(root, QStringLiteral("DATA"));
    EXPECT_EQ(text(child(child(data, QStringLiteral("D020114")), QStringLiteral("KAZEIURIAGEZEINUKI10_TSUMIAGE"))),
              QStringLiteral("1000"));
    EXPECT_EQ(text(child(child(data, QStringLiteral("D020124")), QStringLiteral("SHIIREKAZEIZEIGAKU10_TSUMIAGE"))),
              QStringLiteral("50"));
    // The simplified pass put the sale under the business type of the settings.
    const xmlNode *kani = child(data, QStringLiteral("D020214"));
    EXPECT_EQ(text(child(kani, QStringLiteral("KAZEIURIAGE3SHUZEINUKI10_TSUMIAGE"))), QStringLiteral("1000"));
    EXPECT_EQ(text(child(kani, QStringLiteral("KAZEIURIAGE4SHUZEINUKI10_TSUMIAGE"))), QString());
    EXPECT_EQ(make->UtiwakeKani()[Col10][4].Zeigaku, Currency::fromUnits(100));
    EXPECT_EQ(make->UtiwakeGensoku()[Col10][11].Zeinuki, Currency::fromUnits(500));

    // The record is left with the general pass and the data set's own method.
    const TTAXPAR &tp = make->TaxRun().TaxPar;
    EXPECT_EQ(tp.KAZE, 0);
    EXPECT_EQ(tp.SinkokuYousikiKbn, 7);
    EXPECT_EQ(tp.KeikaSotiKbn, 4);
    EXPECT_EQ(make->Shohizei_Keikasoti_KazeisisanJyoto, 4);
    EXPECT_EQ(tp.NUK[Col10][GetZeiCodeRow(110)], Currency::fromUnits(1000)) << "general pass figures";
}

TEST_F(SyohizeiDataMakeTest, TransitionalKindComesFromThePassOfTheOwnMethod)
{
    // A purchase at 8 % counts as an old-rate transaction under the general
    // method only; the simplified method looks at the sales side alone.
    const QList<ScriptedSteps::Booking> oldRatePurchase = {{Col10, 110, 1000, 100, 0}, {Col8, 511, 500, 40, 0}};
    const QList<ScriptedSteps::Booking> currentRatesOnly = {{Col10, 110, 1000, 100, 0}};
    const struct {
        int ownKaze;
        QList<ScriptedSteps::Booking> bookings;
        int expectedKind;
    } cases[] = {
        {0, oldRatePurchase, -1},  // general pass: the purchase counts
        {1, oldRatePurchase, 4},   // simplified pass: it does not
        {2, currentRatesOnly, -1}, // neither pass is the own one: left at -1
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ownKaze);
        steps = ScriptedSteps{};
        steps.settings.KAZE = c.ownKaze;
        steps.settings.SelJigyoKbn = 3;
        steps.settings.UriageKeisan = 1;
        steps.settings.SiireKeisan = 1;
        steps.bookings = c.bookings;
        const auto make = maker();
        const auto doc = reportDoc();

        ASSERT_EQ(make->fnSyohizaiXmlDataNodeSakusei(*doc), SyohizeiMakeDone);

        EXPECT_EQ(make->Shohizei_Keikasoti_KazeisisanJyoto, c.expectedKind);
        EXPECT_EQ(make->TaxRun().TaxPar.KeikaSotiKbn, c.expectedKind);
        EXPECT_EQ(make->TaxRun().TaxPar.KAZE, c.ownKaze) << "restored to the settings' method";
    }
}

TEST_F(SyohizeiDataMakeTest, OldRateImportsStopTheRunBeforeAnyAggregation)
{
    steps.oldRateImports = true;
    steps.settings.KAZE = 0; // stops even when the data set itself uses the general method
    const auto make = maker();
    const auto doc = reportDoc();
    make->SetStartMNum(4);
    make->SetEndMNum(6);

    EXPECT_EQ(make->fnSyohizaiXmlDataNodeSakusei(*doc), SyohizeiMakeOldRateImports);

    EXPECT_TRUE(steps.aggregations.isEmpty());
    EXPECT_EQ(steps.settingsReads, 1);
    ASSERT_EQ(sink.count(), 1);
    EXPECT_EQ(sink.last().text, SyohizeiOldRateCaption1 + QLatin1Char('\r') + SyohizeiOldRateCaption2);
    EXPECT_EQ(sink.last().caption, QStringLiteral("情報"));
    EXPECT_EQ(sink.last().type, MsgType::Information);
    // No "DATA"; the record keeps the settings and the state of the check.
    EXPECT_EQ(doc->fnXmlGetNode(nullptr, QStringLiteral("DATA")), nullptr);
    const TTAXPAR &tp = make->TaxRun().TaxPar;
    EXPECT_EQ(tp.KAZE, 1);
    EXPECT_EQ(iso(tp.KAISI), "2024-07-01");
    EXPECT_EQ(iso(tp.OWARI), "2024-09-30");
    EXPECT_EQ(make->Shohizei_Keikasoti_KazeisisanJyoto, -1);
}

// The stop is logged only when a rule asks for the data maker's information.
TEST_F(SyohizeiDataMakeTest, TheOldRateStopIsLoggedOnlyWhenARuleAsksForIt)
{
    if (qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
        GTEST_SKIP() << "QT_LOGGING_RULES decides what is logged";
    steps.oldRateImports = true;
    tvtest::LogCapture log;
    for (const bool asked : {false, true}) {
        SCOPED_TRACE(asked);
        if (asked)
            QLoggingCategory::setFilterRules(QStringLiteral("tv.export.datamake.info=true"));
        const auto make = maker();
        const auto doc = reportDoc();
        make->SetStartMNum(4);
        make->SetEndMNum(6);
        EXPECT_EQ(make->fnSyohizaiXmlDataNodeSakusei(*doc), SyohizeiMakeOldRateImports);
        EXPECT_EQ(log.texts("tv.export.datamake", QtInfoMsg).size(), asked ? 1 : 0);
    }
    const QStringList info = log.texts("tv.export.datamake", QtInfoMsg);
    ASSERT_EQ(info.size(), 1);
    EXPECT_TRUE(info.front().startsWith(QStringLiteral("old-rate taxable imports in"))) << info.front().toStdString();
}

TEST_F(SyohizeiDataMakeTest, PeriodOfTheCells)
{
    const struct {
        int sime;
        int start, end, last;
        const char *kaisi;
        const char *owari;
    } cases[] = {
        {99, 0, 15, 15, "2024-04-01", "2025-03-31"},
        {99, 4, 6, 15, "2024-07-01", "2024-09-30"},
        // A last cell other than the settlement that is also the end cell
        // reaches the fiscal year's last day.
        {99, 0, 11, 11, "2024-04-01", "2025-03-31"},
        {99, 0, 11, 15, "2024-04-01", "2024-12-31"},
        {99, 4, 7, 7, "2024-07-01", "2025-03-31"},
        {99, 4, 7, 11, "2024-07-01", "2024-09-30"},
        // Closing on the 20th: the first month ends on its 20th.
        {20, 0, 0, 15, "2024-04-01", "2024-04-20"},
        {20, 1, 2, 15, "2024-04-21", "2024-06-20"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.sime << " " << c.start << ".." << c.end << " last " << c.last);
        acc.SIME = c.sime;
        steps.aggregations.clear();
        const auto make = maker();
        make->SetStartMNum(c.start);
        make->SetEndMNum(c.end);
        make->SetLastMNum(c.last);
        const auto doc = reportDoc();

        ASSERT_EQ(make->fnSyohizaiXmlDataNodeSakusei(*doc), SyohizeiMakeDone);

        EXPECT_EQ(iso(make->RunKaisi()), c.kaisi);
        EXPECT_EQ(iso(make->RunOwari()), c.owari);
        // The steps and both passes work on that period.
        EXPECT_EQ(iso(factoryPeriod.first), c.kaisi);
        EXPECT_EQ(iso(factoryPeriod.second), c.owari);
        ASSERT_EQ(steps.aggregations.size(), 2);
        for (const auto &seen : steps.aggregations) {
            EXPECT_EQ(iso(seen.kaisi), c.kaisi);
            EXPECT_EQ(iso(seen.owari), c.owari);
        }
    }
}

TEST_F(SyohizeiDataMakeTest, GeneralPassStartsFromFreshSettings)
{
    // Under the simplified method an unusable business type is replaced
    // while the first pass calculates; the second pass must not inherit it.
    steps.settings.KAZE = 1;
    steps.settings.SelJigyoKbn = 9;
    const auto make = maker();
    const auto doc = reportDoc();

    ASSERT_EQ(make->fnSyohizaiXmlDataNodeSakusei(*doc), SyohizeiMakeDone);

    ASSERT_EQ(steps.aggregations.size(), 2);
    EXPECT_EQ(steps.aggregations[0].selJigyoKbn, 9);
    EXPECT_EQ(steps.aggregations[1].selJigyoKbn, 9);
    EXPECT_EQ(make->TaxRun().TaxPar.SelJigyoKbn, 9);
    // What the first pass decided is kept for the summary.
    EXPECT_FALSE(make->Notices().isEmpty());
}

TEST_F(SyohizeiDataMakeTest, AnAggregationErrorPassesOnWithoutData)
{
    steps.failAggregation = true;
    const auto make = maker();
    const auto doc = reportDoc();

    EXPECT_THROW(make->fnSyohizaiXmlDataNodeSakusei(*doc), ETaxPassError);
    EXPECT_EQ(doc->fnXmlGetNode(nullptr, QStringLiteral("DATA")), nullptr);
    EXPECT_EQ(steps.aggregations.size(), 1);
}

} // namespace
