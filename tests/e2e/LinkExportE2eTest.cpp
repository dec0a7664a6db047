// End to end: a generated data set is opened through the data module, the
// consumption-tax link file is written for a period, and the file is read
// back on its own: its declaration and encoding, "SYSTEM" and "BASIC", and
// every amount of "DATA" against sums that the test takes from the journal
// with its own SQL, by tax code and rate.
//
// The data sets and the files written stay in the build tree under "e2e/"
// (one folder per case) for inspection after the run.
#include "LinkExportDriver.h"
#include "FbRows.h"
#include "LinkFileChecks.h"
#include "TestDatabases.h"

#include "platform/fb/Database.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/os/RegistryStore.h"
#include "platform/rtl/Currency.h"
#include "tax/SiwakeSyuukei.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace {

const QString E2eRoot = QStringLiteral(TV_E2E_DIR);

// The file an earlier version of the export wrote for the same case; the
// output must not change by a byte. Missing or different fails.
void expectSameAsReference(const char *folder, const QString &written)
{
    const QString reference = QStringLiteral(TV_E2E_REFERENCE_DIR "/%1.xml").arg(QLatin1String(folder));
    QFile ref(reference);
    ASSERT_TRUE(ref.open(QIODevice::ReadOnly)) << "no reference " << reference.toStdString();
    QFile out(written);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    const QByteArray expected = ref.readAll();
    const QByteArray actual = out.readAll();
    if (expected == actual)
        return;
    qsizetype at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at])
        ++at;
    ADD_FAILURE() << written.toStdString() << " differs from " << reference.toStdString() << " at byte " << at
                  << ": \"" << actual.mid(at - 40 < 0 ? 0 : at - 40, 120).toStdString() << "\" instead of \""
                  << expected.mid(at - 40 < 0 ? 0 : at - 40, 120).toStdString() << "\"";
}

// Exports the data set of dir once more with the journal read in ranges by
// three attachments, and holds the file to the same reference.
void expectSameInParts(const char *folder, const QString &dir, int startCell, int endCell)
{
    const TSiwakeReadParallelism before = SetSiwakeReadParallelism({3, 0});
    const QString out = QDir(dir).filePath(QStringLiteral("SY35_parts.xml"));
    linkexport::TLinkExportSession session;
    QString error;
    ASSERT_TRUE(session.Open(dir, &error)) << error.toStdString();
    const linkexport::TLinkExportOutcome r = session.Export(out, startCell, endCell);
    SetSiwakeReadParallelism(before);
    ASSERT_TRUE(r.written) << r.message.toStdString() << " " << r.context.toStdString();
    session.Close();
    EXPECT_EQ(LastSiwakeJournalReaders(), 3);
    expectSameAsReference(folder, out);
}

using namespace tvtest::linkfile;

// ------------------------------------------------------------ the journal

// Amounts of one tax code in one rate column as the aggregation keeps them:
// net and tax of lines computed by accumulation, gross of lines computed
// back from totals.
struct Agg {
    Currency n, t, k;
};

// How a line's tax is taken in a period from 2023-10-01 on: imports and
// specified purchases accumulate; sales follow the sales setting, purchases
// the purchase setting; anything else counts gross.
int keisanOf(int code, int uriageKeisan, int siireKeisan)
{
    const bool tokutei = (code >= 521 && code <= 523) || (code >= 551 && code <= 553) || (code >= 571 && code <= 573)
        || (code >= 581 && code <= 583) || (code >= 721 && code <= 726) || (code >= 771 && code <= 776);
    if (tokutei)
        return 1;
    if ((code >= 100 && code <= 499) || (code >= 600 && code <= 699))
        return uriageKeisan;
    if ((code >= 500 && code <= 599) || (code >= 700 && code <= 799))
        return siireKeisan;
    return 0;
}

QString yenText(Currency c)
{
    return c.isZero() ? QString() : QString::number(c.truncUnits());
}

struct RateBlock {
    int column;
    const char *text;  // in leaf names
    const char *digit; // ending the group names
};
// The rate columns of the journal aggregates and how the link file names them.
const RateBlock RateBlocks[] = {{4, "10", "4"}, {3, "8K", "3"}, {2, "8", "0"}, {1, "5", "1"}, {0, "3", "2"}};

// ------------------------------------------------------------ the cases

struct Scenario {
    const char *folder;
    int lines;
    int seed;
    int kaze;          // taxation method of the settings: 0 general, 1 simplified
    int uriageKeisan;  // 1 accumulation, 0 back from totals
    int siireKeisan;
    int niwari;        // the two-tenths special rule
    int taxJigyou;     // business type of the company
    bool currentRatesOnly;
    const char *shougou; // nullptr: the generated company's name
    std::int64_t menzei; // taxable sales of the tax-exempt period
    int startCell, endCell;
    QDate kaisi, owari; // those cells of the fiscal year 2024-04-01..2025-03-31, worked out by hand
    const char *kazeiKubun, *keikaSochi, *niwariTokurei;
};

class LinkExportE2eTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { tvtest::TestDatabases::useEmbeddedEnvironment(); }

    void SetUp() override
    {
        ASSERT_TRUE(env.isValid());
        // The installed product and the link settings file live outside the
        // case folder, which keeps only the data set and the link file.
        qputenv("TV_REGISTRY", env.filePath(QStringLiteral("registry.ini")).toUtf8());
        qputenv("TV_COMMON_APPDATA", env.filePath(QStringLiteral("common")).toUtf8());
        qputenv("TV_PROGRAM_DIR", env.filePath(QStringLiteral("prog")).toUtf8());
        ASSERT_TRUE(QDir().mkpath(env.filePath(QStringLiteral("common/zembra/zovizavidiv2/ini"))));
        RegistryStore reg(RegistryStore::Root::LocalMachine, env.filePath(QStringLiteral("registry.ini")));
        ASSERT_TRUE(reg.openKey(QStringLiteral("\\SOFTWARE\\ZEMBRA\\TAVRELZAIMU17"), true));
        reg.writeString(QStringLiteral("Product"), QStringLiteral("タヴレル財務"));
        reg.writeString(QStringLiteral("Version"), QStringLiteral("17.0.0"));
    }

    void TearDown() override
    {
        db.disconnect();
        qunsetenv("TV_REGISTRY");
        qunsetenv("TV_COMMON_APPDATA");
        qunsetenv("TV_PROGRAM_DIR");
    }

    // A fresh case folder with a generated data set.
    QString makeDataSet(const char *folder, int lines, int seed, int fiscalYear = 2024)
    {
        const QString dir = QDir(E2eRoot).filePath(QString::fromLatin1(folder));
        QDir(dir).removeRecursively();
        if (!QDir().mkpath(dir))
            return QString();
        const QString file = tvtest::TestDatabases::createDemoDataSet(QDir(dir), lines, fiscalYear, seed);
        db.connect({file, QStringLiteral("SYSDBA"), QString()});
        return dir;
    }

    void exec(const QString &sql, const std::function<void(fb::Query &)> &bind = {})
    {
        tvtest::execSql(db, sql, [&](fb::Query &q) {
            if (bind)
                bind(q);
        });
    }

    template <typename Row>
    void select(const QString &sql, const std::function<void(fb::Query &)> &bind, Row row)
    {
        fb::Transaction tr(db);
        tr.start();
        fb::Query q(tr);
        q.setSql(sql);
        if (bind)
            bind(q);
        for (q.open(); !q.eof(); q.next())
            row(q);
        q.close();
        tr.commit();
    }

    void setting(const char *code, const char *type, const QString &text)
    {
        exec(QStringLiteral("UPDATE OR INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES (:G, :C, :T, :X) "
                            "MATCHING (AGROUP, ACODE)"),
             [&](fb::Query &q) {
                 q.paramByName(QStringLiteral("G")).setString(QStringLiteral("消費税設定"));
                 q.paramByName(QStringLiteral("C")).setString(QString::fromUtf8(code));
                 q.paramByName(QStringLiteral("T")).setString(QString::fromUtf8(type));
                 q.paramByName(QStringLiteral("X")).setString(text);
             });
    }

    // The settings and company values of a case, written as the accounting
    // product keeps them.
    void applyScenario(const Scenario &s)
    {
        exec(QStringLiteral("UPDATE ACCDEF1 SET TAXKANNI = :K, TAXJIGYOU = :J WHERE REC = 1"), [&](fb::Query &q) {
            q.paramByName(QStringLiteral("K")).setInt(s.kaze);
            q.paramByName(QStringLiteral("J")).setInt(s.taxJigyou);
        });
        if (s.shougou) {
            exec(QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU = :S WHERE REC = 1"), [&](fb::Query &q) {
                q.paramByName(QStringLiteral("S")).setString(QString::fromUtf8(s.shougou));
            });
        }
        setting("売上計算方式", "整数", QString::number(s.uriageKeisan));
        setting("仕入計算方式", "整数", QString::number(s.siireKeisan));
        setting("税額控除（２割特例）", "整数", QString::number(s.niwari));
        setting("免税期間の売上金額", "金額", QString::number(s.menzei));
        if (s.currentRatesOnly) {
            // Every line at the rates in force: no transitional transactions.
            exec(QStringLiteral("UPDATE SIWAKE SET OLDRATE = 0, RIT = IIF(RIT = 0, 0, 10) "
                                "WHERE OLDRATE IN (1, 2, 3)"));
        }
    }

    QString scalar(const QString &sql)
    {
        QString v;
        select(sql, {}, [&](fb::Query &q) { v = q.field(0).asString().trimmed(); });
        return v;
    }

    // ---------------------------------------------------- expected amounts

    // The journal of the period by tax code and rate column, summed by the
    // aggregation rules: live lines of accounts in the chart, the sign by
    // side and the code's debit/credit nature, the column by the line's
    // rate kind (a line without tax in the standard column).
    QMap<QPair<int, int>, Agg> aggregates(const Scenario &s)
    {
        QMap<QPair<int, int>, Agg> agg;
        const QString sign = QStringLiteral(
            "CASE WHEN (S.TAISHAKU = 1 AND S.TAXDC = 1) OR (S.TAISHAKU = 2 AND S.TAXDC = 3) THEN 1 "
            "WHEN (S.TAISHAKU = 1 AND S.TAXDC = 3) OR (S.TAISHAKU = 2 AND S.TAXDC = 1) THEN -1 ELSE 0 END");
        select(QStringLiteral("SELECT S.TAXCODE, "
                              "CASE WHEN S.RIT = 0 THEN 4 WHEN S.OLDRATE = 1 THEN 0 WHEN S.OLDRATE = 2 THEN 1 "
                              "WHEN S.OLDRATE = 3 THEN 2 WHEN S.OLDRATE = 4 THEN 3 ELSE 4 END AS COL, "
                              "SUM(S.NUK * %1) AS N, SUM(S.ZEI * %1) AS T "
                              "FROM SIWAKE S JOIN KAMOKUMST K ON K.KCODE = S.KCODE JOIN SIWAKE2 S2 ON S2.REC = S.REC "
                              "WHERE S.DELFLG = 0 AND S.HIZUKE BETWEEN :D1 AND :D2 "
                              "GROUP BY 1, 2")
                   .arg(sign),
               [&](fb::Query &q) {
                   q.paramByName(QStringLiteral("D1")).setDate(s.kaisi);
                   q.paramByName(QStringLiteral("D2")).setDate(s.owari);
               },
               [&](fb::Query &q) {
                   const int code = q.field(0).asInt();
                   const int col = q.field(1).asInt();
                   const Currency n = q.field(2).asCurrency();
                   const Currency t = q.field(3).asCurrency();
                   Agg &a = agg[{code, col}];
                   if (keisanOf(code, s.uriageKeisan, s.siireKeisan) == 1) {
                       a.n += n;
                       a.t += t;
                   } else {
                       a.k += n + t;
                   }
               });
        return agg;
    }

    // Every amount leaf of the breakdown groups, by "group/leaf".
    static QHash<QString, QString> expectedBreakdown(const Scenario &s, const QMap<QPair<int, int>, Agg> &agg)
    {
        QHash<QString, QString> e;
        auto at = [&](int code, int col) { return agg.value({code, col}); };
        auto range = [&](int from, int to, int col) {
            Agg sum;
            for (int c = from; c <= to; ++c) {
                sum.n += at(c, col).n;
                sum.t += at(c, col).t;
                sum.k += at(c, col).k;
            }
            return sum;
        };
        auto nk = [&](int code, int col) { return at(code, col).n + at(code, col).k; };
        const QString uri = QLatin1String(s.uriageKeisan == 1 ? "_TSUMIAGE" : "_WARIMODOSHI");
        const QString sii = QLatin1String(s.siireKeisan == 1 ? "_TSUMIAGE" : "_WARIMODOSHI");
        // Under the two-tenths rule every sale is of business type 2.
        const int jigyo = s.niwari == 1 ? 2 : (s.taxJigyou == 0 ? 4 : s.taxJigyou);

        for (const RateBlock &rb : RateBlocks) {
            const int c = rb.column;
            const QString t = QString::fromLatin1(rb.text);
            const QString d = QString::fromLatin1(rb.digit);
            auto put = [&](const QString &group, const QString &leaf, Currency v) {
                e.insert(group + QLatin1Char('/') + leaf, yenText(v));
            };
            // A triple with its booked tax: net, tax + booked tax, gross + booked gross.
            auto triple = [&](const QString &group, const QString &base, const QString &suffix, Agg main,
                              Agg booked) {
                put(group, base + QStringLiteral("ZEINUKI") + t + suffix, main.n);
                put(group, base + QStringLiteral("ZEIGAKU") + t + suffix, main.t + booked.t);
                put(group, base + QStringLiteral("ZEIKOMI") + t + suffix, main.k + booked.k);
            };

            // General method.
            const QString uriG = QStringLiteral("D02011") + d;
            triple(uriG, QStringLiteral("KAZEIURIAGE"), uri, range(110, 116, c), range(610, 616, c));
            put(uriG, QStringLiteral("MENZEIURIAGEZEINUKI") + t, nk(120, c));
            put(uriG, QStringLiteral("HIKAZEIURIAGEYUUKAZEINUKI") + t, nk(140, c) - nk(340, c));
            put(uriG, QStringLiteral("HIKAZEIURIAGEYUUKAIGAIZEINUKI") + t, nk(130, c));
            put(uriG, QStringLiteral("HIKAZEISHISANYUSHUTSUZEINUKI") + t, nk(150, c));
            triple(uriG, QStringLiteral("KAZEIURIAGEHENKAN"), uri, range(310, 316, c), range(630, 636, c));
            put(uriG, QStringLiteral("MENZEIURIAGEHENKANZEINUKI") + t, nk(320, c));
            put(uriG, QStringLiteral("HIKAZEIURIAGEHENKANZEINUKI") + t, nk(330, c));
            put(uriG, QStringLiteral("HIKAZEISHISANHENKANZEINUKI") + t, nk(350, c));

            const QString siiG = QStringLiteral("D02012") + d;
            // Purchases: taxable 511, common 512, non-taxable 513 with their booked tax 7xx.
            const struct {
                const char *kind;
                int code;
                int invoiceCode; // suppliers without invoices: 514 taxable, 515 common, 516 non-taxable
            } kubun[] = {{"KAZEI", 511, 514}, {"KYOTUU", 512, 515}, {"HIKAZEI", 513, 516}};
            for (const auto &k : kubun) {
                const QString kind = QString::fromLatin1(k.kind);
                triple(siiG, QStringLiteral("SHIIRE") + kind, sii, range(k.code, k.code, c),
                       range(k.code + 200, k.code + 200, c));
                triple(siiG, QStringLiteral("SHIIREHENKAN") + kind, sii, range(k.code + 50, k.code + 50, c),
                       range(k.code + 250, k.code + 250, c));
                const Currency invTax = at(k.invoiceCode, c).t + at(k.invoiceCode + 200, c).t;
                put(siiG, QStringLiteral("SHIIRE") + kind + QStringLiteral("ZEIGAKU") + t
                              + QStringLiteral("_INVOICEIGAI_TSUMIAGE_KANBEN"),
                    invTax);
                put(siiG, QStringLiteral("SHIIRE") + kind + QStringLiteral("ZEIKOMI") + t
                              + QStringLiteral("_INVOICEIGAI_TSUMIAGE_KANBEN"),
                    at(k.invoiceCode, c).n + invTax);
                put(siiG, QStringLiteral("SHIIRE") + kind + QStringLiteral("ZEIKOMI") + t
                              + QStringLiteral("_INVOICEIGAI_WARIMODOSHI80"),
                    at(k.invoiceCode, c).k + at(k.invoiceCode + 200, c).k);
            }

            // Simplified method.
            const QString base = QStringLiteral("KAZEIURIAGE%1SHU").arg(jigyo);
            const QString henkan = QStringLiteral("KAZEIHENKAN%1SHU").arg(jigyo);
            triple(QStringLiteral("D02021") + d, base, uri, range(110, 116, c), range(610, 616, c));
            put(QStringLiteral("D02021") + d, QStringLiteral("MENZEIURIAGEZEINUKI") + t,
                nk(120, c) + nk(150, c) + nk(220, c) + nk(250, c));
            triple(QStringLiteral("D02022") + d, henkan, uri, range(310, 316, c), range(630, 636, c));
            put(QStringLiteral("D02022") + d, QStringLiteral("MENZEIURIAGEHENKANZEINUKI") + t,
                nk(320, c) + nk(350, c) + nk(420, c) + nk(450, c));
        }
        e.insert(QStringLiteral("D02300/MENZEIKIKANKAZEIURIAGE"), yenText(Currency::fromUnits(s.menzei)));
        e.insert(QStringLiteral("D02400/MENZEIKIKANKAZEIURIAGE"), yenText(Currency::fromUnits(s.menzei)));
        return e;
    }

    // The purchase details of a corporation's refund declaration, by account
    // group: the book amount (debit less credit, gross as the books hold tax
    // included; a credit on an asset only against a consumption-tax account)
    // and the part that is no taxable purchase (codes 540, 810, 910 without a
    // consumption-tax counter account), each in whole thousands of yen.
    Leaves expectedKanpuH(const Scenario &s, const QString &taxAccounts)
    {
        const struct {
            const char *leaf;
            const char *from, *to;
            bool asset;
        } rows[] = {
            {"SHOHINSHIIRE", "5100", "5880", false}, {"HANBAIIPPAN", "6100", "6180", false},
            {"EIGYOGAIHIYOU", "7200", "7280", false}, {"SONOTASONEKI", "8200", "8280", false},
            {"KOTEISHISAN", "1400", "1680", true},    {"KURINOBESHISAN", "1800", "1880", true},
        };
        // Opening and closing stock and the transfers of the manufacturing
        // cost lie in the purchase range but are no purchases.
        const QString notPurchases = QStringLiteral("'5100','5300','5510','5530','5810','5820'");
        auto thousands = [](Currency c) { return QString::number(c.truncUnits() / 1000 * 1000); };
        QMap<QString, QPair<QString, QString>> amounts;
        for (const auto &r : rows) {
            const QString counterTax = QStringLiteral("S.R_KCODE IN (%1)").arg(taxAccounts);
            const QString book = r.asset
                ? QStringLiteral("CASE WHEN S.TAISHAKU = 1 THEN 1 WHEN S.TAISHAKU = 2 AND %1 THEN -1 ELSE 0 END")
                      .arg(counterTax)
                : QStringLiteral("CASE S.TAISHAKU WHEN 1 THEN 1 WHEN 2 THEN -1 ELSE 0 END");
            const QString notTaxable =
                QStringLiteral("CASE WHEN S.TAXCODE IN (540, 810, 910) AND NOT %1 THEN (CASE WHEN S.TAISHAKU = 1 "
                               "THEN 1 WHEN S.TAISHAKU = 2 AND %2 THEN -1 ELSE 0 END) ELSE 0 END")
                    .arg(counterTax, QLatin1String(r.asset ? "1 = 0" : "1 = 1"));
            Currency col1, col2;
            select(QStringLiteral("SELECT SUM((S.NUK + S.ZEI) * %1), SUM((S.NUK + S.ZEI) * %2) "
                                  "FROM SIWAKE S JOIN KAMOKUMST K ON K.KCODE = S.KCODE "
                                  "JOIN SIWAKE2 S2 ON S2.REC = S.REC "
                                  "WHERE S.DELFLG = 0 AND S.HIZUKE BETWEEN :D1 AND :D2 AND K.DAC BETWEEN 1 AND 4 "
                                  "AND K.GROUPM0 BETWEEN :G1 AND :G2 %3")
                       .arg(book, notTaxable,
                            QLatin1String(r.from) == QLatin1String("5100")
                                ? QStringLiteral("AND K.GROUPM0 NOT IN (%1)").arg(notPurchases)
                                : QString()),
                   [&](fb::Query &q) {
                       q.paramByName(QStringLiteral("D1")).setDate(s.kaisi);
                       q.paramByName(QStringLiteral("D2")).setDate(s.owari);
                       q.paramByName(QStringLiteral("G1")).setString(QString::fromLatin1(r.from));
                       q.paramByName(QStringLiteral("G2")).setString(QString::fromLatin1(r.to));
                   },
                   [&](fb::Query &q) {
                       col1 = q.field(0).asCurrency();
                       col2 = q.field(1).asCurrency();
                   });
            amounts.insert(QString::fromLatin1(r.leaf), {thousands(col1), thousands(col2)});
        }
        Leaves out;
        auto pair = [&](const char *leaf) {
            const auto a = amounts.value(QString::fromLatin1(leaf), {QStringLiteral("0"), QStringLiteral("0")});
            out.append({QString::fromLatin1(leaf) + QLatin1Char('1'), a.first});
            out.append({QString::fromLatin1(leaf) + QLatin1Char('2'), a.second});
        };
        out.append({QStringLiteral("KESSANZEIKUBUN"), QStringLiteral("1")});
        for (const char *leaf : {"SHOHINSHIIRE", "HANBAIIPPAN", "EIGYOGAIHIYOU", "SONOTASONEKI"})
            pair(leaf);
        out.append({QStringLiteral("SHISANZEIKUBUN"), QStringLiteral("1")});
        for (const char *leaf : {"KOTEISHISAN", "KURINOBESHISAN"})
            pair(leaf);
        out.append({QStringLiteral("SONOTASISAN1"), QStringLiteral("0")});
        out.append({QStringLiteral("SONOTASISAN2"), QStringLiteral("0")});
        return out;
    }

    void runScenario(const Scenario &s);

    QTemporaryDir env;
    fb::Database db;
};

void LinkExportE2eTest::runScenario(const Scenario &s)
{
    const QString dir = makeDataSet(s.folder, s.lines, s.seed);
    ASSERT_FALSE(dir.isEmpty());
    applyScenario(s);

    // What the expected amounts assume of the journal: the codes that the
    // generated journal books (anything else would need rules the test does
    // not restate), no 50 % credit codes, no line on a consumption-tax
    // account, rate kinds the rate list knows, no year-end tax exclusion.
    std::set<int> codes;
    select(QStringLiteral("SELECT DISTINCT TAXCODE FROM SIWAKE WHERE DELFLG = 0 AND HIZUKE BETWEEN :D1 AND :D2"),
           [&](fb::Query &q) {
               q.paramByName(QStringLiteral("D1")).setDate(s.kaisi);
               q.paramByName(QStringLiteral("D2")).setDate(s.owari);
           },
           [&](fb::Query &q) { codes.insert(q.field(0).asInt()); });
    const std::set<int> known = {110, 120, 130, 310, 511, 513, 514, 521, 540, 561, 910};
    for (int code : codes)
        ASSERT_TRUE(known.count(code)) << "journal holds tax code " << code;
    ASSERT_TRUE(codes.count(110) && codes.count(511) && codes.count(514)) << "journal too small";
    const QString taxAccounts = QStringLiteral("'%1','%2'").arg(
        scalar(QStringLiteral("SELECT KCODE FROM KAMOKUMST WHERE KNAME = '仮払消費税'")),
        scalar(QStringLiteral("SELECT KCODE FROM KAMOKUMST WHERE KNAME = '仮受消費税'")));
    ASSERT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE KCODE IN (%1)").arg(taxAccounts)),
              QStringLiteral("0"));
    ASSERT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE OLDRATE NOT BETWEEN 0 AND 4")),
              QStringLiteral("0"));
    ASSERT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM SIWAKE2 WHERE LINKKUB = 9")), QStringLiteral("0"));
    const QString shougou = scalar(QStringLiteral("SELECT SHOUGOU FROM ACCDEF1 WHERE REC = 1"));

    const QMap<QPair<int, int>, Agg> agg = aggregates(s);
    const QHash<QString, QString> expected = expectedBreakdown(s, agg);
    const Leaves expectedKanpu = expectedKanpuH(s, taxAccounts);
    db.disconnect();

    // The export, through the data module.
    const QString out = QDir(dir).filePath(QStringLiteral("SY35_link.xml"));
    linkexport::TLinkExportSession session;
    QString error;
    ASSERT_TRUE(session.Open(dir, &error)) << error.toStdString();
    const linkexport::TLinkExportOutcome r = session.Export(out, s.startCell, s.endCell);
    ASSERT_TRUE(r.written) << r.message.toStdString() << " " << r.context.toStdString();
    EXPECT_TRUE(r.boxes.isEmpty()) << r.boxes.join(QLatin1Char('|')).toStdString();
    session.Close();

    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const Doc doc = readLinkFile(f.readAll());
    ASSERT_TRUE(doc);
    const xmlNode *root = xmlDocGetRootElement(doc.get());

    const Leaves system = {
        {QStringLiteral("GYOUMUPREFIX"), QStringLiteral("SY35")},
        {QStringLiteral("VERSION"), QStringLiteral("1")},
        {QStringLiteral("FUNCTIONID"), QStringLiteral("1")},
        {QStringLiteral("CONNECTEDPROGRAMVER"), QStringLiteral("17.0.0")},
        {QStringLiteral("PROGRAMNAME"), QStringLiteral("タヴレル財務")},
        {QStringLiteral("PROGRAMVER"), QStringLiteral("17.0.0")},
    };
    EXPECT_EQ(leavesOf(child(root, QStringLiteral("SYSTEM"))), system);
    // The company name reaches the file escaped twice: a reader that decodes
    // once sees the entity text.
    QString komon = shougou;
    komon.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    const Leaves basic = {
        {QStringLiteral("KOMONSAKINAME"), komon},
        {QStringLiteral("JIGYOUNENDOFROM"), QStringLiteral("20240401")},
        {QStringLiteral("JIGYOUNENDOTO"), QStringLiteral("20250331")},
        {QStringLiteral("HOUJINKOJINKUBUN"), QStringLiteral("1")},
        {QStringLiteral("KAZEIKUBUN"), QString::fromLatin1(s.kazeiKubun)},
        {QStringLiteral("KEIKASHOCHIKAZEISHISAN"), QString::fromLatin1(s.keikaSochi)},
        {QStringLiteral("NIWARITOKUREI"), QString::fromLatin1(s.niwariTokurei)},
    };
    EXPECT_EQ(leavesOf(child(root, QStringLiteral("BASIC"))), basic);

    // Every amount leaf of the breakdown groups against the journal.
    const xmlNode *data = child(root, QStringLiteral("DATA"));
    int groups = 0;
    int leaves = 0;
    int nonEmpty = 0;
    QSet<QString> seen;
    for (const xmlNode *group : elements(data)) {
        const QString g = nameOf(group);
        if (!g.startsWith(QLatin1String("D02")))
            continue;
        ++groups;
        for (const auto &[leaf, text] : leavesOf(group)) {
            const QString key = g + QLatin1Char('/') + leaf;
            ++leaves;
            seen.insert(key);
            if (!text.isEmpty())
                ++nonEmpty;
            EXPECT_EQ(text, expected.value(key)) << key.toStdString();
        }
    }
    EXPECT_EQ(groups, 4 * 5 + 1 + 3 * 5 + 1);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        EXPECT_TRUE(seen.contains(it.key()) || it.value().isEmpty()) << "missing " << it.key().toStdString();
    EXPECT_GT(nonEmpty, 10) << "the journal should fill many leaves";
    std::printf("[ e2e ] %s: %d groups, %d amount leaves (%d with an amount) match the journal; %s\n", s.folder,
                groups, leaves, nonEmpty, qPrintable(out));

    EXPECT_EQ(leavesOf(child(data, QStringLiteral("KANPUH"))), expectedKanpu);
    EXPECT_EQ(child(data, QStringLiteral("KANPUK")), nullptr);

    expectSameAsReference(s.folder, out);
    expectSameInParts(s.folder, dir, s.startCell, s.endCell);
}

TEST_F(LinkExportE2eTest, GeneralMethodWholeYear)
{
    runScenario({"general", 20000, 7, 0, 1, 0, 0, 2, false, nullptr, 0, 0, 15, QDate(2024, 4, 1), QDate(2025, 3, 31),
                 "1", "1", "2"});
}

TEST_F(LinkExportE2eTest, SimplifiedMethodWithTheTwoTenthsRuleForHalfAYear)
{
    runScenario({"simplified", 20000, 11, 1, 0, 1, 1, 3, true, "株式会社デモ&商事", 1234567, 4, 10,
                 QDate(2024, 7, 1), QDate(2024, 12, 31), "2", "2", "1"});
}

// Lines of every kind the reading of the journal has to treat as before:
// account codes with a trailing blank or missing from the chart, lines
// without a SIWAKE2 row, link kinds in many runs and NULL, debit/credit kinds
// that are neither, lines on the consumption-tax accounts and against them,
// a NULL tax or counter account, hand-entered tax, deleted lines, and a
// fiscal year that spans the start of the invoice rules (2023-10-01).
TEST_F(LinkExportE2eTest, AJournalWithEveryKindOfLineIsWrittenAsBefore)
{
    const QString dir = makeDataSet("edges", 8000, 13, 2023);
    ASSERT_FALSE(dir.isEmpty());
    const char *changes[] = {
        "UPDATE SIWAKE SET KCODE = KCODE || ' ' WHERE MOD(REC, 97) = 0",
        "UPDATE SIWAKE SET KCODE = 'X999' WHERE MOD(REC, 89) = 0",
        "DELETE FROM SIWAKE2 WHERE MOD(REC, 83) = 0",
        "UPDATE SIWAKE2 SET LINKKUB = 3 WHERE MOD(REC, 7) = 0",
        "UPDATE SIWAKE2 SET LINKKUB = NULL WHERE MOD(REC, 11) = 0",
        "UPDATE SIWAKE2 SET LINKKUB = 9 WHERE MOD(REC, 211) = 0",
        "UPDATE SIWAKE SET TAXDC = 0 WHERE MOD(REC, 101) = 0",
        "UPDATE SIWAKE SET TAXDC = 2 WHERE MOD(REC, 131) = 0",
        "UPDATE SIWAKE SET KCODE = (SELECT KCODE FROM KAMOKUMST WHERE KNAME = '仮払消費税') "
        "WHERE MOD(REC, 103) = 0 AND TAISHAKU = 1",
        "UPDATE SIWAKE SET R_KCODE = (SELECT KCODE FROM KAMOKUMST WHERE KNAME = '仮受消費税') "
        "WHERE MOD(REC, 107) = 0",
        "UPDATE SIWAKE SET ZEI = NULL WHERE MOD(REC, 109) = 0",
        "UPDATE SIWAKE SET R_KCODE = NULL WHERE MOD(REC, 113) = 0",
        "UPDATE SIWAKE SET DELFLG = 1 WHERE MOD(REC, 127) = 0",
        "UPDATE SIWAKE SET AUTCALCU = 0 WHERE MOD(REC, 29) = 0",
    };
    for (const char *sql : changes)
        exec(QString::fromUtf8(sql));
    ASSERT_NE(scalar(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE DELFLG = 0 AND HIZUKE < DATE '2023-10-01'")),
              QStringLiteral("0"));
    db.disconnect();

    const QString out = QDir(dir).filePath(QStringLiteral("SY35_link.xml"));
    linkexport::TLinkExportSession session;
    QString error;
    ASSERT_TRUE(session.Open(dir, &error)) << error.toStdString();
    const linkexport::TLinkExportOutcome r = session.Export(out, 0, 15);
    ASSERT_TRUE(r.written) << r.message.toStdString() << " " << r.context.toStdString();
    session.Close();
    expectSameAsReference("edges", out);
    expectSameInParts("edges", dir, 0, 15);
}

TEST_F(LinkExportE2eTest, OldRateImportsAreRefusedWithoutAFile)
{
    const QString dir = makeDataSet("oldrate", 4000, 5);
    ASSERT_FALSE(dir.isEmpty());
    // One taxable import booked at the old 5 % rate.
    exec(QStringLiteral("UPDATE SIWAKE SET OLDRATE = 2, RIT = 5 WHERE SWKREC = (SELECT MIN(SWKREC) FROM SIWAKE "
                        "WHERE TAXCODE = 521 AND TAISHAKU = 1 AND DELFLG = 0)"));
    ASSERT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE TAXCODE = 521 AND OLDRATE = 2 AND DELFLG = 0")),
              QStringLiteral("1"));
    const QString when =
        scalar(QStringLiteral("SELECT HIZUKE FROM SIWAKE WHERE TAXCODE = 521 AND OLDRATE = 2 AND DELFLG = 0"));
    db.disconnect();

    const QString out = QDir(dir).filePath(QStringLiteral("SY35_link.xml"));
    linkexport::TLinkExportSession session;
    QString error;
    ASSERT_TRUE(session.Open(dir, &error)) << error.toStdString();
    const linkexport::TLinkExportOutcome r = session.Export(out, 0, 15);

    EXPECT_FALSE(r.written);
    EXPECT_EQ(r.errorCode, 17);
    EXPECT_EQ(r.message, QStringLiteral("計算対象外のデータ　または　計算条件が選択されました。"));
    EXPECT_EQ(r.boxes, QStringList{QStringLiteral("指定した集計期間内に旧税率（3% 又は 5%）の課税貨物に係る仕訳が存在するため"
                                                  "\r連動ファイルは作成できません。")});
    EXPECT_FALSE(QFileInfo::exists(out));
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("tvacc2.fdb")});
    std::printf("[ e2e ] oldrate: an import at 5 %% on %s refused with code %d; no file\n", qPrintable(when),
                r.errorCode);
}

} // namespace

namespace {

// Sums that leave the currency range are refused with the data maker's own
// message naming the tax code and rate; no file is written. One line at the
// largest amount that still adds up stays exact.
// An output folder that is not there: the message names the failure in
// Japanese, the writer's own text on the line below; no file is written.
TEST_F(LinkExportE2eTest, AMissingOutputFolderIsNamedInTheMessage)
{
    const QString dir = makeDataSet("nofolder", 200, 6);
    ASSERT_FALSE(dir.isEmpty());
    const QString out = QDir(dir).filePath(QStringLiteral("gone/SY35_link.xml"));
    linkexport::TLinkExportSession session;
    QString error;
    ASSERT_TRUE(session.Open(dir, &error)) << error.toStdString();
    const linkexport::TLinkExportOutcome r = session.Export(out, 0, 15);
    session.Close();
    EXPECT_FALSE(r.written);
    EXPECT_EQ(r.errorCode, -1);
    const QStringList lines = r.message.split(QLatin1Char('\r'));
    ASSERT_EQ(lines.size(), 2) << r.message.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("中間ファイルの作成に失敗しました。"));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("gone/SY35_link.xml"))) << r.message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(out));
}

TEST_F(LinkExportE2eTest, AmountsBeyondTheCurrencyRangeAreRefusedWithoutAFile)
{
    struct Case {
        const char *folder;
        const char *nuk1; // first line's net amount (NUMERIC(18,4) text)
        const char *zei1;
        const char *nuk2; // second line's (nullptr: only one line)
        int taishaku;     // side of the first line (0: as generated)
        bool written;
        bool namesCode;   // the sum that overflowed is one tax code's
    };
    // TAISHAKU 1 with the sales kind TAXDC 3 is the subtracting side.
    const Case cases[] = {
        {"overflow_two_days", "600000000000000", "0", "600000000000000", 0, false, true},
        {"overflow_net_plus_tax", "922337203685477.5807", "10", nullptr, 0, false, true},
        {"overflow_smallest_negated", "-922337203685477.5808", "0", nullptr, 1, false, true},
        {"largest_that_fits", "900000000000000", "0", nullptr, 0, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder);
        const QString dir = makeDataSet(c.folder, 200, 3);
        ASSERT_FALSE(dir.isEmpty());
        // Amounts no balance table can hold: the journal is written as by a
        // program that goes around the data set's balance triggers.
        for (const char *t : {"SIWAKE_AFTER_INSERT", "SIWAKE_BEFORE_UPDATE", "SIWAKE_AFTER_UPDATE"})
            exec(QStringLiteral("ALTER TRIGGER %1 INACTIVE").arg(QLatin1String(t)));
        // Two live 10 % sales lines of one code on different days; everything else deleted.
        QString code, rec1, rec2;
        select(QStringLiteral("SELECT FIRST 1 TAXCODE FROM SIWAKE WHERE DELFLG = 0 AND RIT = 10 AND TAXDC = 3 "
                              "AND TAXCODE < 200 GROUP BY TAXCODE HAVING COUNT(DISTINCT HIZUKE) > 1"),
               {}, [&](fb::Query &q) { code = q.field(0).asString(); });
        ASSERT_FALSE(code.isEmpty());
        select(QStringLiteral("SELECT FIRST 1 SWKREC FROM SIWAKE WHERE DELFLG = 0 AND RIT = 10 AND TAXCODE = %1 "
                              "ORDER BY HIZUKE, SWKREC").arg(code),
               {}, [&](fb::Query &q) { rec1 = q.field(0).asString(); });
        select(QStringLiteral("SELECT FIRST 1 SWKREC FROM SIWAKE WHERE DELFLG = 0 AND RIT = 10 AND TAXCODE = %1 "
                              "ORDER BY HIZUKE DESC, SWKREC").arg(code),
               {}, [&](fb::Query &q) { rec2 = q.field(0).asString(); });
        exec(QStringLiteral("UPDATE SIWAKE SET DELFLG = 1 WHERE SWKREC NOT IN (%1, %2)").arg(rec1, rec2));
        exec(QStringLiteral("UPDATE SIWAKE SET NUK = %1, ZEI = %2 WHERE SWKREC = %3").arg(c.nuk1, c.zei1, rec1));
        if (c.taishaku != 0)
            exec(QStringLiteral("UPDATE SIWAKE SET TAISHAKU = %1 WHERE SWKREC = %2").arg(c.taishaku).arg(rec1));
        if (c.nuk2)
            exec(QStringLiteral("UPDATE SIWAKE SET NUK = %1, ZEI = 0 WHERE SWKREC = %2").arg(c.nuk2, rec2));
        else
            exec(QStringLiteral("UPDATE SIWAKE SET DELFLG = 1 WHERE SWKREC = %1").arg(rec2));
        db.disconnect();

        const QString out = QDir(dir).filePath(QStringLiteral("SY35_link.xml"));
        linkexport::TLinkExportSession session;
        QString error;
        ASSERT_TRUE(session.Open(dir, &error)) << error.toStdString();
        const linkexport::TLinkExportOutcome r = session.Export(out, 0, 15);
        session.Close();
        EXPECT_EQ(r.written, c.written) << r.message.toStdString();
        EXPECT_EQ(QFileInfo::exists(out), c.written);
        if (!c.written) {
            EXPECT_EQ(r.errorCode, 1);
            EXPECT_TRUE(r.message.startsWith(QStringLiteral("消費税の集計処理に失敗しました。"))) << r.message.toStdString();
            if (c.namesCode) {
                EXPECT_TRUE(r.message.contains(QStringLiteral("消費税コード%1（税率10%）").arg(code)))
                    << r.message.toStdString();
            }
            EXPECT_TRUE(r.message.contains(QStringLiteral("[詳細情報]"))) << r.message.toStdString();
        } else {
            QFile f(out);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_TRUE(f.readAll().contains("900000000000000")) << "the amount reaches the file exactly";
        }
    }
}

// Lines whose side is neither debit nor credit are left out and the export
// says so among its notices, naming the column and the count.
TEST_F(LinkExportE2eTest, LeftOutLinesAreNamedAmongTheNotices)
{
    const QString dir = makeDataSet("leftout", 400, 4);
    ASSERT_FALSE(dir.isEmpty());
    QString code;
    select(QStringLiteral("SELECT FIRST 1 TAXCODE FROM SIWAKE WHERE DELFLG = 0 AND RIT = 10 AND TAXCODE < 200 "
                          "GROUP BY TAXCODE HAVING COUNT(*) >= 2"),
           {}, [&](fb::Query &q) { code = q.field(0).asString(); });
    ASSERT_FALSE(code.isEmpty());
    exec(QStringLiteral("UPDATE SIWAKE SET TAISHAKU = 5 WHERE SWKREC IN (SELECT FIRST 2 SWKREC FROM SIWAKE "
                        "WHERE DELFLG = 0 AND RIT = 10 AND TAXCODE = %1 ORDER BY SWKREC)").arg(code));
    db.disconnect();
    const QString out = QDir(dir).filePath(QStringLiteral("SY35_link.xml"));
    linkexport::TLinkExportSession session;
    QString error;
    ASSERT_TRUE(session.Open(dir, &error)) << error.toStdString();
    const linkexport::TLinkExportOutcome r = session.Export(out, 0, 15);
    session.Close();
    ASSERT_TRUE(r.written) << r.message.toStdString();
    const QString expected = QStringLiteral("消費税コード%1の仕訳2件は、貸借（TAISHAKU=5）").arg(code);
    EXPECT_EQ(r.notices.filter(expected).size(), 1) << r.notices.join(QLatin1Char('\n')).toStdString();
}

} // namespace
