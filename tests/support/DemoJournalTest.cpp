// The demo journal generator: the journal it writes must be one the tax
// aggregation can take at face value (consistent sides, rates that match the
// entry dates, tax that matches the net amounts), and the same arguments must
// always give the same journal.
#include "QtPrinters.h"
#include "TestDatabases.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using tvtest::TestDatabases;

namespace {

class DemoJournalTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        TestDatabases::useEmbeddedEnvironment();
        s_dir = new QTemporaryDir;
        // One journal of the 2024 fiscal year shared by the read-only checks.
        s_db = new QString(TestDatabases::createDemoDataSet(QDir(s_dir->path()), kLines, 2024, 7));
    }
    static void TearDownTestSuite()
    {
        delete s_db;
        delete s_dir;
        s_db = nullptr;
        s_dir = nullptr;
    }
    static QString value(const QString &sql) { return TestDatabases::queryValue(*s_db, sql); }
    static QString value(const QString &db, const QString &sql) { return TestDatabases::queryValue(db, sql); }

    // A digest of everything the aggregation reads, to compare two journals.
    static QString digest(const QString &db)
    {
        return value(db, QStringLiteral(
            "SELECT COUNT(*) || ':' || SUM(CAST(REC AS BIGINT) * (KINGAKU + ZEI + OLDRATE * 7 + MNUM * 13 + TAXCODE"
            " + DELFLG * 17 + TAISHAKU * 19)) || ':' || SUM(CAST(REC AS BIGINT) * DATEDIFF(DAY FROM DATE '2000-01-01'"
            " TO HIZUKE)) || ':' || SUM(NUK) FROM SIWAKE"));
    }

    static constexpr int kLines = 20000;
    static inline QTemporaryDir *s_dir = nullptr;
    static inline QString *s_db = nullptr;
};

TEST_F(DemoJournalTest, EveryEntryIsADebitRowAndACreditRowWithItsLinkRow)
{
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) || ':' || SUM(IIF(TAISHAKU = 1, 1, 0)) || ':' || "
                                   "COUNT(DISTINCT SWKREC) FROM SIWAKE")),
              QStringLiteral("%1:%2:%2").arg(kLines).arg(kLines / 2));
    // The two rows of an entry mirror each other.
    EXPECT_EQ(value(QStringLiteral(
                  "SELECT COUNT(*) FROM SIWAKE D JOIN SIWAKE C ON C.SWKREC = D.SWKREC AND C.TAISHAKU = 2 "
                  "WHERE D.TAISHAKU = 1 AND NOT (D.KCODE = C.R_KCODE AND D.R_KCODE = C.KCODE AND D.TAXCODE = C.R_TAXCODE"
                  " AND D.NUK = C.R_NUK AND D.ZEI = C.R_ZEI AND D.HIZUKE = C.HIZUKE AND D.KINGAKU = C.KINGAKU"
                  " AND D.OLDRATE = C.OLDRATE AND D.DELFLG = C.DELFLG AND D.MNUM = C.MNUM)")),
              QStringLiteral("0"));
    // Each side adds up to the amount of the entry; the entry's tax is the taxed side's.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE NUK + ZEI <> KINGAKU OR R_NUK + R_ZEI <> KINGAKU"
                                   " OR ZEIGAKU <> MAXVALUE(ZEI, R_ZEI) OR KINGAKU <= 0")),
              QStringLiteral("0"));
    // The aggregation joins every row to its SIWAKE2 row and its account.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM SIWAKE S JOIN SIWAKE2 S2 ON S2.REC = S.REC "
                                   "JOIN KAMOKUMST K ON K.KCODE = S.KCODE")),
              QString::number(kLines));
}

TEST_F(DemoJournalTest, TaxKindsFollowTheTaxMaster)
{
    EXPECT_EQ(value(QStringLiteral(
                  "SELECT COUNT(*) FROM SIWAKE S JOIN TAXMST T ON T.TAX_CODE = S.TAXCODE "
                  "JOIN TAXMST R ON R.TAX_CODE = S.R_TAXCODE JOIN KAMOKUMST K ON K.KCODE = S.KCODE "
                  "WHERE S.TAXUH <> T.TAX_UH OR S.TAXDC <> T.TAX_DAC OR S.R_TAXUH <> R.TAX_UH OR S.R_TAXDC <> R.TAX_DAC"
                  " OR S.KGROUP <> K.GROUPM0 OR S.KNAME <> K.KNAME")),
              QStringLiteral("0"));
    // Only sides with a tax kind carry tax; the untaxed codes carry no rate.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE (TAXUH = 0 AND ZEI <> 0) "
                                   "OR (TAXCODE IN (810, 910) AND RIT <> 0)")),
              QStringLiteral("0"));
}

TEST_F(DemoJournalTest, TaxIsTheRoundedDownShareOfTheGrossAmount)
{
    // Full-credit codes: ZEI = trunc(gross * rate / (100 + rate)), so |ZEI - NUK * rate / 100| < 1.1 yen.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE TAXUH <> 0 AND TAXCODE NOT BETWEEN 514 AND 516 "
                                   "AND (ZEI <> TRUNC(KINGAKU * RIT / (100 + RIT)) OR ABS(ZEI - NUK * RIT / 100) >= 1.1)")),
              QStringLiteral("0"));
    // 80 % codes keep 80 % of that tax, rounded half up.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE TAXCODE BETWEEN 514 AND 516 "
                                   "AND ZEI <> TRUNC(TRUNC(KINGAKU * RIT / (100 + RIT)) * 0.8 + 0.5)")),
              QStringLiteral("0"));
    EXPECT_NE(value(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE TAXCODE = 514")), QStringLiteral("0"));

    // Per rate, the sums agree with the rate within the rounding of each line.
    const QStringList sums = TestDatabases::queryRows(*s_db, QStringLiteral(
        "SELECT OLDRATE, RIT, COUNT(*), SUM(NUK), SUM(ZEI) FROM SIWAKE WHERE TAXUH <> 0 "
        "AND TAXCODE NOT BETWEEN 514 AND 516 GROUP BY OLDRATE, RIT ORDER BY OLDRATE"));
    QStringList kinds;
    for (const QString &row : sums) {
        const QStringList f = row.split(QLatin1Char('|'));
        ASSERT_EQ(f.size(), 5);
        const double rate = f[1].toDouble();
        const double lines = f[2].toDouble();
        const double expected = f[3].toDouble() * rate / 100.0;
        EXPECT_NEAR(f[4].toDouble(), expected, 1.1 * lines) << row.toStdString();
        EXPECT_LT(f[4].toDouble(), expected + 1.0) << "rounding down never adds tax: " << row.toStdString();
        kinds << f[0] + QLatin1Char('=') + f[1];
    }
    // 2024: standard 10 %, reduced 8 %, and transitional old 8 % and 5 % lines; no 3 %.
    EXPECT_EQ(kinds, (QStringList{QStringLiteral("0=10.0000"), QStringLiteral("2=5.0000"),
                                  QStringLiteral("3=8.0000"), QStringLiteral("4=8.0000")}));
}

TEST_F(DemoJournalTest, EveryRateHasSalesPurchasesAndImports)
{
    const QStringList rows = TestDatabases::queryRows(*s_db, QStringLiteral(
        "SELECT TAXCODE, OLDRATE FROM SIWAKE WHERE DELFLG = 0 AND TAXCODE IN (110, 511, 521) "
        "GROUP BY TAXCODE, OLDRATE HAVING COUNT(*) >= 2 ORDER BY TAXCODE, OLDRATE"));
    EXPECT_EQ(rows, (QStringList{QStringLiteral("110|0"), QStringLiteral("110|2"), QStringLiteral("110|3"),
                                 QStringLiteral("110|4"), QStringLiteral("511|0"), QStringLiteral("511|2"),
                                 QStringLiteral("511|3"), QStringLiteral("511|4"), QStringLiteral("521|0"),
                                 QStringLiteral("521|3"), QStringLiteral("521|4")}));
    // The export refuses taxable imports at 3 % or 5 %: the demo never has one.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE DELFLG = 0 AND TAISHAKU = 1 AND OLDRATE IN (1, 2) "
                                   "AND TAXCODE IN (521, 522, 523, 721, 722, 723, 571, 572, 573, 771, 772, 773)")),
              QStringLiteral("0"));
}

TEST_F(DemoJournalTest, DatesCellsAndCountsFitTheFiscalYear)
{
    EXPECT_EQ(value(QStringLiteral("SELECT KISHU || ' ' || KIMATU || ' ' || KAISI FROM ACCDEF1 WHERE REC = 1")),
              QStringLiteral("2024-04-01 2025-03-31 2024-04-01"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM SIWAKE S, ACCDEF1 A WHERE A.REC = 1 AND "
                                   "(S.HIZUKE < A.KISHU OR S.HIZUKE > A.KIMATU)")),
              QStringLiteral("0"));
    // Month cells 1-3, 5-7, 9-11, 13-15; settlement entries on the last day in cell 16.
    EXPECT_EQ(value(QStringLiteral(
                  "SELECT COUNT(*) FROM SIWAKE S, ACCDEF1 A WHERE A.REC = 1 AND ((S.KESSAN = 0 AND S.MNUM <> "
                  "DATEDIFF(MONTH FROM A.KISHU TO S.HIZUKE) + 1 + DATEDIFF(MONTH FROM A.KISHU TO S.HIZUKE) / 3)"
                  " OR (S.KESSAN = 1 AND (S.MNUM <> 16 OR S.HIZUKE <> A.KIMATU)))")),
              QStringLiteral("0"));
    EXPECT_EQ(value(QStringLiteral("SELECT CAST(LIST(MNUM) AS VARCHAR(200)) FROM (SELECT DISTINCT MNUM FROM SIWAKE ORDER BY MNUM)")),
              QStringLiteral("1,2,3,5,6,7,9,10,11,13,14,15,16"));
    // A few deleted entries, and the facility's journal count holds the valid ones.
    const int deleted = value(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE DELFLG = 1 AND TAISHAKU = 1")).toInt();
    EXPECT_GT(deleted, 0);
    EXPECT_LT(deleted, kLines / 2 / 50);
    EXPECT_EQ(value(QStringLiteral("SELECT SUM(SIWAKECOUNT) FROM SISETUMST")), QString::number(kLines / 2 - deleted));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE DELFLG NOT IN (0, 1) OR TAISHAKU NOT IN (1, 2)"
                                   " OR AUTCALCU NOT IN (0, 1) OR TAXCALCU <> 0 OR ZEIRITUNO <> 0")),
              QStringLiteral("0"));
}

// A fiscal year across the 2019-10-01 change: before it only the 8 % and
// transitional 5 % kinds, after it the new kinds as well.
TEST_F(DemoJournalTest, RatesFollowTheEntryDateAcrossARateChange)
{
    QTemporaryDir dir;
    const QString db = TestDatabases::createDemoDataSet(QDir(dir.path()), 6000, 2019, 3);
    const QStringList before = TestDatabases::queryRows(db, QStringLiteral(
        "SELECT DISTINCT OLDRATE, RIT FROM SIWAKE WHERE TAXUH <> 0 AND HIZUKE < DATE '2019-10-01' ORDER BY 1"));
    EXPECT_EQ(before, (QStringList{QStringLiteral("2|5.0000"), QStringLiteral("3|8.0000")}));
    const QStringList after = TestDatabases::queryRows(db, QStringLiteral(
        "SELECT DISTINCT OLDRATE FROM SIWAKE WHERE TAXUH <> 0 AND HIZUKE >= DATE '2019-10-01' ORDER BY 1"));
    EXPECT_EQ(after, (QStringList{QStringLiteral("0"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")}));
    EXPECT_EQ(value(db, QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE TAXCODE = 521 AND OLDRATE NOT IN (0, 3, 4)")),
              QStringLiteral("0"));
}

TEST_F(DemoJournalTest, SameArgumentsGiveTheSameJournal)
{
    QTemporaryDir a, b, c;
    const QString first = TestDatabases::generateDemoDataSet(QDir(a.path()), 3000, 2024, 11);
    const QString second = TestDatabases::generateDemoDataSet(QDir(b.path()), 3000, 2024, 11);
    const QString other = TestDatabases::generateDemoDataSet(QDir(c.path()), 3000, 2024, 12);
    EXPECT_EQ(digest(first), digest(second));
    EXPECT_NE(digest(first), digest(other));
    // A data set kept for these arguments is the one generated now.
    QTemporaryDir d;
    EXPECT_EQ(digest(TestDatabases::createDemoDataSet(QDir(d.path()), 3000, 2024, 12)), digest(other));
}

TEST_F(DemoJournalTest, OddLineCountsRoundUpToWholeEntries)
{
    QTemporaryDir dir;
    const QString db = TestDatabases::createDemoDataSet(QDir(dir.path()), 7, 2024, 1);
    EXPECT_EQ(value(db, QStringLiteral("SELECT COUNT(*) FROM SIWAKE")), QStringLiteral("8"));
    const QString empty = TestDatabases::createDemoDataSet(QDir(dir.path()), 0, 2024, 1);
    EXPECT_EQ(value(empty, QStringLiteral("SELECT COUNT(*) FROM SIWAKE")), QStringLiteral("0"));
}

// scripts/demo-db builds the same data set from the scripts alone.
TEST_F(DemoJournalTest, DemoScriptMatchesTheLibrary)
{
    QTemporaryDir dir;
    QProcess script;
    script.start(QStringLiteral("bash"), {QStringLiteral(TV_REPO_DIR "/scripts/demo-db"),
                                          dir.filePath(QStringLiteral("demo")), QStringLiteral("3000"),
                                          QStringLiteral("2024"), QStringLiteral("11")});
    ASSERT_TRUE(script.waitForFinished(120000));
    ASSERT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString();
    const QString db = dir.filePath(QStringLiteral("demo/tvacc2.fdb"));
    EXPECT_EQ(QString::fromUtf8(script.readAllStandardOutput()).trimmed(), db);

    QTemporaryDir other;
    const QString fromLibrary = TestDatabases::generateDemoDataSet(QDir(other.path()), 3000, 2024, 11);
    EXPECT_EQ(digest(db), digest(fromLibrary));
    EXPECT_EQ(value(db, QStringLiteral("SELECT COUNT(*) FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = 'TV_DEMO_JOURNAL'")),
              QStringLiteral("0"));

    QProcess bad;
    bad.start(QStringLiteral("bash"), {QStringLiteral(TV_REPO_DIR "/scripts/demo-db"), dir.path(), QStringLiteral("many")});
    ASSERT_TRUE(bad.waitForFinished(30000));
    EXPECT_EQ(bad.exitCode(), 2);
}

// With TV_DEMO_CACHE the script keeps what it made and gives it again only for
// the same arguments: a data set from the cache equals a freshly made one. An
// argument is a word: files in the working folder named like the numbers
// leave the key alone.
TEST_F(DemoJournalTest, DemoScriptTakesOnlyTheSameArgumentsFromItsCache)
{
    QTemporaryDir dir;
    const QString cache = dir.filePath(QStringLiteral("cache"));
    QString workDir;
    const auto run = [&](const QString &ATarget, const QString &ASeed) {
        QProcess script;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TV_DEMO_CACHE"), cache);
        script.setProcessEnvironment(env);
        if (!workDir.isEmpty())
            script.setWorkingDirectory(workDir);
        script.start(QStringLiteral("bash"), {QStringLiteral(TV_REPO_DIR "/scripts/demo-db"), dir.filePath(ATarget),
                                              QStringLiteral("3000"), QStringLiteral("2024"), ASeed});
        EXPECT_TRUE(script.waitForFinished(120000));
        EXPECT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString();
        return dir.filePath(ATarget + QStringLiteral("/tvacc2.fdb"));
    };
    const auto kept = [&] { return QDir(cache).entryList({QStringLiteral("*.fdb")}, QDir::Files).size(); };

    QTemporaryDir other;
    const QString fresh = digest(TestDatabases::generateDemoDataSet(QDir(other.path()), 3000, 2024, 11));
    EXPECT_EQ(digest(run(QStringLiteral("made"), QStringLiteral("11"))), fresh);
    EXPECT_EQ(kept(), 1);
    EXPECT_EQ(digest(run(QStringLiteral("again"), QStringLiteral("11"))), fresh);
    EXPECT_EQ(kept(), 1);
    workDir = dir.filePath(QStringLiteral("work"));
    ASSERT_TRUE(QDir().mkpath(workDir));
    for (const char *name : {"3000", "2024", "11"}) {
        QFile f(workDir + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not an argument\n");
    }
    EXPECT_EQ(digest(run(QStringLiteral("beside"), QStringLiteral("11"))), fresh);
    EXPECT_EQ(kept(), 1);
    EXPECT_NE(digest(run(QStringLiteral("seed12"), QStringLiteral("12"))), fresh);
    EXPECT_EQ(kept(), 2);
}

} // namespace
