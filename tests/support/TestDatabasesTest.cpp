// The test-database templates: that they build, hold their seed rows, that
// the server-side stand-ins behave as the program expects, and that the
// builder is safe when several processes build at once.
#include "QtPrinters.h"
#include "TestDatabases.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

using tvtest::TemplateBuilder;
using tvtest::TestDatabases;

namespace {

// Base of all tests here. googletest makes a new object for each test, so each has its own m_dir
// and works on copies that no other test sees. The folder goes away with the object, databases
// included.
class TestDatabasesTest : public ::testing::Test {
protected:
    // Runs before a suite's first test. The derived suites inherit it and call it again in the
    // same process, where the environment stays as the first call made it.
    static void SetUpTestSuite() { TestDatabases::useEmbeddedEnvironment(); }

    // A second call with the same name replaces the first copy under the same path, so a test that
    // needs two copies at once has to use another folder. An exception from a template that cannot
    // be built fails the test.
    QString copy(const QString &name) { return TestDatabases::copyTo(name, QDir(m_dir.path())); }
    static QString value(const QString &db, const QString &sql) { return TestDatabases::queryValue(db, sql); }
    // ASSERT_TRUE leaves the function it stands in, here exec, so a failing statement is recorded
    // with isql's message while the calling test goes on to its next line.
    static void exec(const QString &db, const QString &sql)
    {
        const auto result = TestDatabases::runIsql(db, sql);
        ASSERT_TRUE(result.ok) << result.errors.toStdString();
    }

    QTemporaryDir m_dir;
};

// ------------------------------------------------------------ seed contents

struct SeedCase {
    // The template's name. It also becomes part of the test's name, where googletest takes
    // letters, digits and underscores.
    const char *database;
    // A SELECT whose first row and first column hold all there is to check, because queryValue
    // returns nothing else. Cases about several columns therefore join them in SQL with a
    // separator.
    const char *sql;
    // Compared as text with the trimmed value that isql prints.
    const char *expected;
};

// googletest finds this overload through the namespace of SeedCase and shows the template and the
// query in its output instead of the bytes of the struct.
void PrintTo(const SeedCase &c, std::ostream *os)
{
    *os << c.database << ": " << c.sql;
}

class TemplateSeedTest : public TestDatabasesTest, public ::testing::WithParamInterface<SeedCase> {};

// Each case takes its own copy and its own isql run, so the cases can run alone, in any order or
// in parallel.
TEST_P(TemplateSeedTest, HoldsItsSeedRows)
{
    const SeedCase &c = GetParam();
    const QString db = copy(QString::fromUtf8(c.database));
    EXPECT_EQ(value(db, QString::fromUtf8(c.sql)).toStdString(), c.expected) << c.sql;
}

// Some expected values are sums of the schema. "120:1-120" is 120 empty list rows numbered 1 to
// 120 without gaps at the ends, and "10" is five list tables times the two columns CLOUD and
// READ_ONLY. "100" counts generators with exactly two characters between SIWAKE and _GEN, such as
// SIWAKE42_GEN; the escaped underscore is literal, so the longer SIWAKE_REC_GEN is not counted.
INSTANTIATE_TEST_SUITE_P(
    Seeds, TemplateSeedTest,
    ::testing::Values(
        // System database: one group with the fixed list slots, free.
        SeedCase{"tvaccdef2", "SELECT COUNT(*) || ':' || MIN(REC) || '-' || MAX(REC) FROM DATALIST "
                              "WHERE GROUPID = 10000 AND ENTTEXT = ''", "120:1-120"},
        SeedCase{"tvaccdef2", "SELECT FIRST 1 MAJOR || '.' || MINOR1 || '.' || MINOR2 FROM VERSION "
                              "ORDER BY MAJOR DESC, MINOR1 DESC, MINOR2 DESC", "17.0.0"},
        SeedCase{"tvaccdef2", "SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME IN "
                              "('DATALIST', 'DATALIST_EX', 'CHILD_DATALIST', 'SERVERDATALIST', "
                              "'CHILD_SERVERDATALIST') AND RDB$FIELD_NAME IN ('CLOUD', 'READ_ONLY')", "10"},
        SeedCase{"tvaccdef2", "SELECT OPNAME || ':' || JOBLEVEL || ':' || PASWORD || ':' || MYNUMBER_ADM "
                              "FROM OPERATOR WHERE GROUPID = 10000 AND OPCODE = 10", "管理者:9::1"},
        SeedCase{"tvaccdef2", "SELECT COUNT(*) FROM LEVELNAME L JOIN OPERATOR O ON O.JOBLEVEL = L.LEVELNO",
                 "2"},
        SeedCase{"tvaccdef2", "SELECT CAST(LIST(GSIGN, '') AS VARCHAR(100)) FROM (SELECT GSIGN FROM GENGO ORDER BY YEAROFFSET DESC)",
                 "RHSTM"},
        SeedCase{"tvaccdef2", "SELECT COUNT(*) FROM LOGONUSERLIST", "0"},
        // Company data set: identity, one version row, blank facility/department rows.
        SeedCase{"tvacc2", "SELECT KISHU || ' ' || KIMATU || ' ' || SIME || ' ' || DATATYPE || ' ' || SHOUGOU "
                           "FROM ACCDEF1 WHERE REC = 1", "2024-04-01 2025-03-31 99 1 株式会社デモ商事"},
        SeedCase{"tvacc2", "SELECT COUNT(*) || ':' || MAX(REC) || ':' || MAX(MAJOR) || '.' || MAX(MINOR1) || '.' "
                           "|| MAX(MINOR2) FROM ACCVERSION", "1:1:17.0.0"},
        SeedCase{"tvacc2", "SELECT COUNT(*) FROM SISETUMST WHERE SCODE = ''", "1"},
        SeedCase{"tvacc2", "SELECT COUNT(*) FROM SISETUMST WHERE SCODE = '00'", "1"},
        SeedCase{"tvacc2", "SELECT COUNT(*) FROM BUMONMST WHERE BCODE = ''", "1"},
        // Every account has its own sub-account row and is in use by the whole company.
        SeedCase{"tvacc2", "SELECT COUNT(*) FROM KAMOKUMST K WHERE NOT EXISTS (SELECT 1 FROM HOJOMST H "
                           "WHERE H.KCODE = K.KCODE AND H.HCODE = '')", "0"},
        SeedCase{"tvacc2", "SELECT IIF((SELECT COUNT(*) FROM KAMOKU_VIEW2 WHERE SCODE = '') = "
                           "(SELECT COUNT(*) FROM KAMOKUMST), 'same', 'differs') FROM RDB$DATABASE", "same"},
        // The system accounts the company information looks up by name exist.
        SeedCase{"tvacc2", "SELECT CAST(LIST(A.KNAME || '=' || K.USERCODE, ',') AS VARCHAR(1000)) FROM (SELECT * FROM ACCDEF2 "
                           "ORDER BY KCODE) A JOIN KAMOKUMST K ON K.KCODE = A.KCODE",
                 "現金=1110,仮払消費税=1390,仮受消費税=2190,繰越利益剰余金=3310,諸口=9990"},
        SeedCase{"tvacc2", "SELECT COUNT(*) FROM ACCTOTALNAME WHERE KGROUP IN "
                           "('5880', '5580', '5680', '5780', '5688', '5790') AND PLUSNAME <> ''", "6"},
        // Left for the program to create.
        SeedCase{"tvacc2", "SELECT (SELECT COUNT(*) FROM TAX_KAZEIHOUSIKI) || ':' || (SELECT COUNT(*) FROM "
                           "SIWAKE) || ':' || (SELECT COUNT(*) FROM ACCREG) FROM RDB$DATABASE", "0:0:0"},
        SeedCase{"tvacc2", "SELECT COUNT(*) FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME STARTING WITH "
                           "'SIWAKE' AND TRIM(RDB$GENERATOR_NAME) LIKE 'SIWAKE__\\_GEN' ESCAPE '\\'", "100"},
        SeedCase{"tvfileman", "SELECT (SELECT COUNT(*) FROM FILETRANS) || ':' || (SELECT COUNT(*) FROM "
                              "SERVERFILES) FROM RDB$DATABASE", "0:0"}),
    [](const ::testing::TestParamInfo<SeedCase> &info) {
        // Names a case by template and position, such as tvaccdef2_0. The position makes the name
        // unique, so a case inserted in the middle renames those after it.
        return std::string(info.param.database) + "_" + std::to_string(info.index);
    });

// Every code of the aggregation's row map is in the tax master, with the
// nature the sign rule needs: sales codes credit, returns and purchases
// debit, purchase returns credit; codes outside tax carry no tax kind.
TEST_F(TestDatabasesTest, TaxMasterHoldsEveryAggregatedCodeWithItsNature)
{
    const QString db = copy(QStringLiteral("tvacc2"));
    // A code added to the aggregation's row map has to be added here too, as this list is written
    // out by hand.
    const std::vector<int> rowMapCodes = {
        110, 111, 112, 113, 114, 115, 116, 120, 130, 140, 150, 210, 220, 230, 240, 250,
        310, 311, 312, 313, 314, 315, 316, 320, 330, 340, 350, 410, 420, 430, 440, 450,
        511, 512, 513, 514, 515, 516, 521, 522, 523, 531, 532, 533, 540, 551, 552, 553,
        561, 562, 563, 564, 565, 566, 571, 572, 573, 581, 582, 583,
        610, 611, 612, 613, 614, 615, 616, 620, 630, 631, 632, 633, 634, 635, 636, 640,
        711, 712, 713, 714, 715, 716, 721, 722, 723, 724, 725, 726, 731, 732, 733,
        761, 762, 763, 764, 765, 766, 771, 772, 773, 774, 775, 776, 810, 910};
    // Reads all the codes in one isql run and searches them in memory, which is far cheaper than a
    // run per code. Further codes in TAXMST do no harm, since the test asks for presence alone.
    QStringList present = TestDatabases::queryRows(db, QStringLiteral("SELECT TAX_CODE FROM TAXMST"));
    for (int code : rowMapCodes)
        EXPECT_TRUE(present.contains(QString::number(code))) << "missing tax code " << code;

    // uhDac holds TAX_UH and TAX_DAC joined by a colon, the form in which the query below returns
    // them.
    struct Nature { int code; const char *uhDac; };
    // Samples from the code ranges. Read with the sign rule above, 3 in the second place is credit
    // and 1 is debit: sales code 110 is "1:3", its return 310 "1:1", purchase 511 "2:1" and
    // purchase return 561 "2:3". Codes such as 120 and 540 have kind 0 but still a side, while 810
    // and 910 have neither. The count after the loop then checks kinds 1 and 2 over the whole
    // table, where kind 0 matches neither half of its condition.
    const Nature natures[] = {{110, "1:3"}, {115, "1:3"}, {120, "0:3"}, {210, "1:3"}, {310, "1:1"},
                              {410, "1:1"}, {511, "2:1"}, {514, "2:1"}, {521, "2:1"}, {540, "0:1"},
                              {561, "2:3"}, {571, "2:3"}, {610, "1:3"}, {630, "1:1"}, {640, "1:1"},
                              {711, "2:1"}, {761, "2:3"}, {810, "0:0"}, {910, "0:0"}};
    for (const Nature &n : natures)
        EXPECT_EQ(value(db, QStringLiteral("SELECT TAX_UH || ':' || TAX_DAC FROM TAXMST WHERE TAX_CODE = %1")
                                .arg(n.code)).toStdString(), n.uhDac) << "code " << n.code;
    // Classes follow the code ranges: no sales code with a purchase kind or the reverse.
    EXPECT_EQ(value(db, QStringLiteral("SELECT COUNT(*) FROM TAXMST WHERE (TAX_UH = 2 AND (TAX_CODE < 500 OR "
                                       "TAX_CODE BETWEEN 600 AND 699)) OR (TAX_UH = 1 AND (TAX_CODE BETWEEN 500 "
                                       "AND 599 OR TAX_CODE >= 700))")), QStringLiteral("0"));
}

// ------------------------------------------------------------ system database

TEST_F(TestDatabasesTest, LogOnCheckRegistersTheOperatorOnce)
{
    const QString db = copy(QStringLiteral("tvaccdef2"));
    // Gives operator 11 a password, so that the steps with a wrong one have something to fail
    // against. Operator 10 keeps the empty password of the seed.
    exec(db, QStringLiteral("UPDATE OPERATOR SET PASWORD = 'abc' WHERE OPCODE = 11; COMMIT;"));
    // expected is the procedure's single row, NUM|LOGINCODE|JOBLEVEL. In the refused steps NUM is
    // negative and the other two are 0.
    struct Step { const char *pc; int code; const char *password; const char *expected; };
    // The steps build on each other and must stay in this order. The first registers operator 10
    // at PC1, which is why PC2 is then refused with -3 and PC1 itself gets 1 instead of 0.
    const Step steps[] = {
        {"PC1", 10, "", "0|10|9"},        // administrator, no password
        {"PC2", 10, "", "-3|0|0"},        // already logged on elsewhere
        {"PC1", 10, "", "1|10|9"},        // the same computer again takes its row over
        {"PC1", 11, "ab", "-1|0|0"},      // wrong password
        {"PC1", 11, "abc ", "-1|0|0"},    // a trailing blank is a different password
        {"PC1", 11, "ABC", "-1|0|0"},     // case matters
        {"PC1", 11, "abc", "0|11|1"},
        {"PC1", 12, "", "-1|0|0"},        // unknown operator
    };
    for (const Step &s : steps) {
        // The COMMIT keeps the log-on row: each step is an isql run of its own, and the next one
        // has to find what this one registered.
        const QString sql = QStringLiteral("SELECT NUM, LOGINCODE, JOBLEVEL FROM LOGONUSERTEST('%1', 10000, %2, 2, '%3'); COMMIT;")
                                .arg(QString::fromUtf8(s.pc)).arg(s.code).arg(QString::fromUtf8(s.password));
        const QStringList rows = TestDatabases::queryRows(db, sql);
        // Stops the test here, because first() below needs a row.
        ASSERT_EQ(rows.size(), 1) << sql.toStdString();
        EXPECT_EQ(rows.first().toStdString(), s.expected) << s.pc << " " << s.code << " '" << s.password << "'";
    }
    // Eight steps leave two rows: neither the refusals nor the repeated log-on of PC1 added one.
    // OPCODE joins group and operator, 10000 * 10000 + 10 = 100000010.
    EXPECT_EQ(TestDatabases::queryRows(db, QStringLiteral("SELECT OPCODE, GROUPID, OPERATORCODE, PCNAME FROM "
                                                          "LOGONUSERLIST ORDER BY OPCODE")),
              (QStringList{QStringLiteral("100000010|10000|10|PC1"), QStringLiteral("100000011|10000|11|PC1")}));
}

// Drives the procedures that answer for files and folders of the server, and then reads the log
// they write about themselves.
TEST_F(TestDatabasesTest, ServerFileProceduresAnswerFromTheStandInTable)
{
    const QString db = copy(QStringLiteral("tvaccdef2"));
    // The one file that exists at the start; whatever else the calls find has been made by an
    // earlier call.
    exec(db, QStringLiteral("INSERT INTO SERVERFILE (PATH, ISDIR) VALUES ('D:\\data\\0001\\tvacc2.fdb', 0); COMMIT;"));
    struct Call { const char *sql; const char *expected; };
    // Order matters, since the calls change what later ones see. FCopy makes the file in 0002,
    // FExist finds it, the first FDel removes it and the second answers 0. Paths and modes match
    // without regard to case. MkDir answers 1 for a folder that is already there but 0 where a
    // file has the path, and a mode that is not known, 'Rename', answers 0.
    const Call calls[] = {
        {"SELECT WBOOL FROM FILEOPERATION('FExist', 'd:\\DATA\\0001\\TVACC2.FDB', '')", "1"},
        {"SELECT WBOOL FROM FILEOPERATION('fexist', 'D:\\data\\0001\\none.fdb', '')", "0"},
        {"SELECT WBOOL FROM FILEOPERATION('FCopy', 'D:\\data\\0001\\tvacc2.fdb', 'D:\\data\\0002\\tvacc2.fdb')", "1"},
        {"SELECT WBOOL FROM FILEOPERATION('FExist', 'D:\\data\\0002\\tvacc2.fdb', '')", "1"},
        {"SELECT WBOOL FROM FILEOPERATION('FCopy', 'D:\\data\\0009\\none.fdb', 'D:\\x.fdb')", "0"},
        {"SELECT WBOOL FROM FILEOPERATION('FDel', 'D:\\data\\0002\\tvacc2.fdb', '')", "1"},
        {"SELECT WBOOL FROM FILEOPERATION('FDel', 'D:\\data\\0002\\tvacc2.fdb', '')", "0"},
        {"SELECT WBOOL FROM FILEOPERATION('Rename', 'D:\\data\\0001\\tvacc2.fdb', 'D:\\y')", "0"},
        {"SELECT WBOOL FROM DIRECTORYTEST('DExist', 'D:\\temp')", "0"},
        {"SELECT WBOOL FROM DIRECTORYTEST('MkDir', 'D:\\temp')", "1"},
        {"SELECT WBOOL FROM DIRECTORYTEST('MkDir', 'd:\\TEMP')", "1"},
        {"SELECT WBOOL FROM DIRECTORYTEST('DExist', 'd:\\Temp')", "1"},
        {"SELECT WBOOL FROM DIRECTORYTEST('MkDir', 'D:\\data\\0001\\tvacc2.fdb')", "0"},
        {"SELECT WBOOL FROM DIRECTORYTEST('RmDir', 'D:\\temp')", "1"},
        {"SELECT WBOOL FROM DIRECTORYTEST('DExist', 'D:\\temp')", "0"},
        {"SELECT SHORTNAME FROM LONGTOSHORTFILENAME('D:\\Long Folder\\file.fdb')", "D:\\Long Folder\\file.fdb"},
    };
    // The COMMIT carries each call's effect and its log row over to the next isql run.
    for (const Call &c : calls)
        EXPECT_EQ(value(db, QString::fromUtf8(c.sql) + QStringLiteral("; COMMIT;")).toStdString(), c.expected) << c.sql;
    // Every call is on record, in order, with what it answered.
    const QStringList log = TestDatabases::queryRows(
        db, QStringLiteral("SELECT PROCNAME, UPPER(MODE), WBOOL FROM SERVERFILEOP_LOG ORDER BY ID"));
    // One log row per call, the failed ones included. The check has to stop the test, because the
    // fixed positions below would otherwise reach past the end of the list.
    ASSERT_EQ(log.size(), static_cast<qsizetype>(std::size(calls)));
    // Position 2 is the third call, the successful FCopy. The query puts the mode in capitals, so
    // the spelling used by the call does not matter.
    EXPECT_EQ(log.at(2), QStringLiteral("FILEOPERATION|FCOPY|1"));
    // Position 9 is the tenth call, the first MkDir of D:\temp.
    EXPECT_EQ(log.at(9), QStringLiteral("DIRECTORYTEST|MKDIR|1"));
    // This procedure has no mode, which leaves the middle column empty between the two bars.
    EXPECT_EQ(log.last(), QStringLiteral("LONGTOSHORTFILENAME||1"));
}

// D:\ab begins with the same characters as D:\a but does not lie in it. A removal that compared
// the bare beginning of the path would take it along, so this test holds the rule that the
// separator counts.
TEST_F(TestDatabasesTest, RemovingAFolderTakesItsContentsButNotItsNeighbours)
{
    const QString db = copy(QStringLiteral("tvaccdef2"));
    // A folder, a file inside it and a neighbour whose name merely starts alike.
    exec(db, QStringLiteral("INSERT INTO SERVERFILE (PATH, ISDIR) VALUES ('D:\\a', 1);"
                            "INSERT INTO SERVERFILE (PATH, ISDIR) VALUES ('D:\\a\\f.txt', 0);"
                            "INSERT INTO SERVERFILE (PATH, ISDIR) VALUES ('D:\\ab', 1); COMMIT;"));
    EXPECT_EQ(value(db, QStringLiteral("SELECT WBOOL FROM DIRECTORYTEST('RMDIR', 'D:\\a'); COMMIT;")), QStringLiteral("1"));
    // The folder's own row and the file's row are both gone, and the neighbour is the one row
    // left.
    EXPECT_EQ(TestDatabases::queryRows(db, QStringLiteral("SELECT PATH FROM SERVERFILE")),
              QStringList{QStringLiteral("D:\\ab")});
}

// Asks twice for the same place with the same arguments and expects rows from the first call
// alone.
TEST_F(TestDatabasesTest, NewDataPlaceGetsItsListRowsOnce)
{
    const QString db = copy(QStringLiteral("tvaccdef2"));
    // The procedure returns the numbers of the rows it made. The COMMIT matters for the second
    // half, where another isql run has to see them.
    EXPECT_EQ(TestDatabases::queryRows(db, QStringLiteral("SELECT REC FROM SP_DATALIST_INSERT(3, 'E:\\place', 3); COMMIT;")),
              (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    // Each row gets a folder of its own below the place, named by REC in four digits: REC 2 gives
    // E:\place\0002.
    EXPECT_EQ(TestDatabases::queryRows(db, QStringLiteral("SELECT DATAPLACEREC, REC, GROUPID, PASNAME FROM DATALIST_EX "
                                                          "ORDER BY REC")),
              (QStringList{QStringLiteral("3|1|10000|E:\\place\\0001"), QStringLiteral("3|2|10000|E:\\place\\0002"),
                           QStringLiteral("3|3|10000|E:\\place\\0003")}));
    // Asking again for the same place makes nothing new.
    EXPECT_TRUE(TestDatabases::queryRows(db, QStringLiteral("SELECT REC FROM SP_DATALIST_INSERT(3, 'E:\\place', 3); COMMIT;"))
                    .isEmpty());
}

// The scripts turn a current database into one of an older version, so that tests elsewhere can
// start from such a shape. Checked are the columns that remain, the version and the list rows.
TEST_F(TestDatabasesTest, OlderListShapesDropTheGatedColumns)
{
    // columns lists the gated columns that must still be there after the script; an empty text
    // means that both are gone.
    struct Shape { const char *script; const char *columns; const char *version; };
    // The 11.0.1 shape keeps CLOUD and loses READ_ONLY, and the 11.0.0 shape has neither.
    const Shape shapes[] = {{"tvaccdef2_v11_0_1.sql", "CLOUD", "11.0.1"},
                            {"tvaccdef2_v11_0_0.sql", "", "11.0.0"}};
    // DISTINCT names a column once although five tables may have it. LIST over no rows is NULL,
    // which COALESCE turns into an empty text, and the CAST makes plain text of the blob that LIST
    // returns.
    const QString columnsSql = QStringLiteral(
        "SELECT CAST(COALESCE(LIST(DISTINCT TRIM(RDB$FIELD_NAME), ','), '') AS VARCHAR(100)) FROM RDB$RELATION_FIELDS WHERE "
        "RDB$RELATION_NAME IN ('DATALIST', 'DATALIST_EX', 'CHILD_DATALIST', 'SERVERDATALIST', "
        "'CHILD_SERVERDATALIST') AND RDB$FIELD_NAME IN ('CLOUD', 'READ_ONLY')");
    for (const Shape &s : shapes) {
        // A folder per shape, so that each script starts from an unchanged current database and
        // not from the result of the one before.
        QTemporaryDir dir;
        const QString db = TestDatabases::copyTo(QStringLiteral("tvaccdef2"), QDir(dir.path()));
        QString error;
        // Stops at a failed script, since the checks below would then describe a database that is
        // half changed.
        ASSERT_TRUE(TestDatabases::applyScript(db, QString::fromUtf8(s.script), &error)) << error.toStdString();
        EXPECT_EQ(value(db, columnsSql).toStdString(), s.columns) << s.script;
        // Takes the highest version on record, so the test fails if the script adds the old
        // version but leaves the row 17.0.0 in place.
        EXPECT_EQ(value(db, QStringLiteral("SELECT FIRST 1 MAJOR || '.' || MINOR1 || '.' || MINOR2 FROM VERSION "
                                           "ORDER BY MAJOR DESC, MINOR1 DESC, MINOR2 DESC")).toStdString(),
                  s.version);
        // The list rows survive the change.
        EXPECT_EQ(value(db, QStringLiteral("SELECT COUNT(*) FROM DATALIST")), QStringLiteral("120"));
    }
}

// ------------------------------------------------------------ company data set

TEST_F(TestDatabasesTest, OlderDataSetShapesDropTheGatedColumns)
{
    // Built like the shapes of the system database above, for the columns of the single table
    // ACCDEF1.
    struct Shape { const char *script; const char *columns; const char *version; };
    // The 11.0.1 shape loses READ_ONLY and keeps the two cloud columns; the 11.0.0 shape loses all
    // three.
    const Shape shapes[] = {{"tvacc2_v11_0_1.sql", "CLOUD_LINE,CLOUD_TIME", "11.0.1"},
                            {"tvacc2_v11_0_0.sql", "", "11.0.0"}};
    // The inner SELECT sorts the names before LIST joins them, because the expected text
    // "CLOUD_LINE,CLOUD_TIME" depends on the order.
    const QString columnsSql = QStringLiteral(
        "SELECT CAST(COALESCE(LIST(TRIM(RDB$FIELD_NAME), ','), '') AS VARCHAR(100)) FROM (SELECT RDB$FIELD_NAME "
        "FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'ACCDEF1' AND RDB$FIELD_NAME IN "
        "('CLOUD_LINE', 'CLOUD_TIME', 'READ_ONLY') ORDER BY RDB$FIELD_NAME)");
    for (const Shape &s : shapes) {
        QTemporaryDir dir;
        const QString db = TestDatabases::copyTo(QStringLiteral("tvacc2"), QDir(dir.path()));
        QString error;
        ASSERT_TRUE(TestDatabases::applyScript(db, QString::fromUtf8(s.script), &error)) << error.toStdString();
        EXPECT_EQ(value(db, columnsSql).toStdString(), s.columns) << s.script;
        // Reads all rows instead of one value, so it also checks that ACCVERSION still holds a
        // single row.
        EXPECT_EQ(TestDatabases::queryRows(db, QStringLiteral("SELECT MAJOR || '.' || MINOR1 || '.' || MINOR2 FROM ACCVERSION")),
                  QStringList{QString::fromUtf8(s.version)});
        // The company name from the seed is still there, so the script changed the table's shape
        // and kept its row.
        EXPECT_EQ(value(db, QStringLiteral("SELECT SHOUGOU FROM ACCDEF1 WHERE REC = 1")), QStringLiteral("株式会社デモ商事"));
    }
}

// Small checks of the data set's functions, generators, triggers and procedures, all on one copy.
TEST_F(TestDatabasesTest, DataSetRoutinesWork)
{
    const QString db = copy(QStringLiteral("tvacc2"));
    // Numbers are expected as isql prints them, with their scale: -2.5 and 1 sum to 3.5 in
    // absolute values and appear as "3.5000".
    struct Call { const char *sql; const char *expected; };
    // The generator cases belong together: the first moves SIWAKE_REC_GEN to 5, and INIT_GENERATOR
    // brings it back to 0 while the tables are empty. In "9/5/6/0/12" 9 is the highest REC, 5 the
    // highest SITREC of facility 42, and 6 the higher of 3 and 6, as '' and 'AB' both count for
    // facility 00. Facility 01 has no rows and falls from 3 to 0, and 12 comes from KS_SISAN.
    // ROLLBACK removes the rows, but generators stand outside transactions and keep their values.
    const Call calls[] = {
        {"SELECT F_Doubleabs(-1234.5678) FROM RDB$DATABASE", "1234.5678"},
        {"SELECT SUM(F_Doubleabs(X)) FROM (SELECT -2.5 AS X FROM RDB$DATABASE UNION ALL SELECT 1 FROM RDB$DATABASE)", "3.5000"},
        {"SELECT '[' || F_LRTrim('  a b  ') || ']' FROM RDB$DATABASE", "[a b]"},
        {"SELECT GEN_ID(SIWAKE_REC_GEN, 5) FROM RDB$DATABASE", "5"},
        {"EXECUTE PROCEDURE INIT_GENERATOR; SELECT GEN_ID(SIWAKE_REC_GEN, 0) + GEN_ID(SIWAKE42_GEN, 0) FROM RDB$DATABASE", "0"},
        // After a load every generator stands at the highest number its rows
        // use: a code naming no generator ("", "AB") counts for facility 00.
        {"INSERT INTO SIWAKE (REC, SCODE, SITREC) VALUES (7, '42', 5); INSERT INTO SIWAKE (REC, SCODE, SITREC) "
         "VALUES (9, '', 3); INSERT INTO SIWAKE (REC, SCODE, SITREC) VALUES (4, 'AB', 6); INSERT INTO KS_SISAN (REC) "
         "VALUES (12); SET GENERATOR SIWAKE01_GEN TO 3; EXECUTE PROCEDURE INIT_GENERATOR; "
         "SELECT GEN_ID(SIWAKE_REC_GEN, 0) || '/' || GEN_ID(SIWAKE42_GEN, 0) || '/' || GEN_ID(SIWAKE00_GEN, 0) || '/' || "
         "GEN_ID(SIWAKE01_GEN, 0) || '/' || GEN_ID(KSSISAN_GEN, 0) FROM RDB$DATABASE; ROLLBACK;", "9/5/6/0/12"},
        // A department group goes with its members.
        {"INSERT INTO GROUPMST VALUES ('G1', 'x'); INSERT INTO GROUPLIST VALUES ('G1', '01'); COMMIT;"
         "DELETE FROM GROUPMST; SELECT COUNT(*) FROM GROUPLIST", "0"},
        // Ending a job removes only that operator's job and keeps the state.
        {"INSERT INTO OPINF (OPCODE, JOBNAME) VALUES (100000010, 'J'); INSERT INTO OPINF (OPCODE, JOBNAME) "
         "VALUES (100000011, 'J'); EXECUTE PROCEDURE OPINF_DELETE(100000010, 'J', '正常終了');"
         "SELECT CAST((SELECT LIST(OPCODE) FROM OPINF) || ':' || (SELECT LIST(STATE) FROM OPINF_LOG) AS VARCHAR(200)) FROM RDB$DATABASE",
         "100000011:正常終了"},
        // An update of this year's opening balance reaches the account's brought-forward balance.
        {"INSERT INTO KAKOZAN (NENDO, SCODE, KCODE, HCODE, BCODE, KISHU) VALUES (0, '', '1110', '', '', 0);"
         "UPDATE KAKOZAN SET KISHU = 777 WHERE KCODE = '1110';"
         "SELECT KAKOZAN FROM KAMOKU_SZ WHERE KCODE = '1110'", "777.0000"},
    };
    // queryValue takes the first row of the whole output, so the statements that prepare a case
    // must not return rows ahead of its final SELECT.
    for (const Call &c : calls)
        EXPECT_EQ(value(db, QString::fromUtf8(c.sql)).toStdString(), c.expected) << c.sql;
}

// Follows two equal entries through insert, delete and correction. Each entry is stored as two
// rows, one for each side, and the record numbers expected further down depend on every step
// before them.
TEST_F(TestDatabasesTest, JournalProceduresKeepTheTwoRowLayout)
{
    const QString db = copy(QStringLiteral("tvacc2"));
    // A cash sale of 11,000 at 10 %: debit cash (910), credit sales (110, tax 1,000).
    const QString insert = QStringLiteral(
        "SELECT NEWREC, NEWSWKREC, NEWSDAYNUM FROM SP_SIWAKE_INS(DATE '2024-05-10', 2, 0, 0, 0, 1, 0, '',"
        " '1110', '1110', '', '', '現金', '', '', 910, 0, 0, 11000, 0, 0, 0,"
        " '4110', '4110', '', '', '売上高', '', '', 110, 1, 3, 10000, 1000, 10, 0,"
        " 11000, 1000, 0, 1, 0, 0, 0, '売上', 0, '', 0, 0, 0, 0, 0, NULL, '', '', 'K=1', 0, 0, 0, 0, 0, 100000010);"
        " COMMIT;");
    // NEWREC, NEWSWKREC and NEWSDAYNUM of the first entry. It takes the records 1 and 2, and the
    // first one is returned.
    EXPECT_EQ(TestDatabases::queryRows(db, insert), QStringList{QStringLiteral("1|1|1")});
    // The second entry starts at record 3 because the first used two. It has the same date, so its
    // number within the day is 2.
    EXPECT_EQ(TestDatabases::queryRows(db, insert), QStringList{QStringLiteral("3|2|2")});
    // The two rows mirror each other. Row 1 is the cash side with 11,000 and no tax, row 2 the
    // sales side with 10,000 net and 1,000 tax, which add up to the same 11,000. The columns
    // beginning with R_ repeat the opposite side, so one row is enough to know both accounts.
    EXPECT_EQ(TestDatabases::queryRows(db, QStringLiteral(
                  "SELECT REC, SWKREC, TAISHAKU, KCODE, TAXCODE, NUK, ZEI, R_KCODE, R_TAXCODE, R_ZEI FROM SIWAKE "
                  "WHERE SWKREC = 1 ORDER BY REC")),
              (QStringList{QStringLiteral("1|1|1|1110|910|11000.0000|0.0000|4110|110|1000.0000"),
                           QStringLiteral("2|1|2|4110|110|10000.0000|1000.0000|1110|910|0.0000")}));
    // Two entries of two rows make 4: every SIWAKE row has its partner in SIWAKE2, and both sides
    // carry the link key.
    EXPECT_EQ(value(db, QStringLiteral("SELECT COUNT(*) FROM SIWAKE S JOIN SIWAKE2 S2 ON S2.REC = S.REC "
                                       "AND S2.LINKKEY = 'K=1'")), QStringLiteral("4"));
    // The facility's counter counts entries, not rows, so it stands at 2 while SIWAKE holds 4
    // rows.
    EXPECT_EQ(value(db, QStringLiteral("SELECT SIWAKECOUNT FROM SISETUMST WHERE SCODE = ''")), QStringLiteral("2"));

    // Deleting an entry marks both rows; a second time there is nothing left to delete.
    EXPECT_EQ(value(db, QStringLiteral("SELECT RESULT FROM SP_SIWAKE_DEL(1, 100000010); COMMIT;")), QStringLiteral("0"));
    // The rows are still in the table but already marked, which the procedure reports as -1.
    EXPECT_EQ(value(db, QStringLiteral("SELECT RESULT FROM SP_SIWAKE_DEL(1, 100000010); COMMIT;")), QStringLiteral("-1"));
    // Both rows of the entry carry the mark 1, although the call named one record.
    EXPECT_EQ(value(db, QStringLiteral("SELECT CAST(LIST(DELFLG) AS VARCHAR(100)) FROM SIWAKE WHERE SWKREC = 1")), QStringLiteral("1,1"));
    // Down from 2 to 1: the successful deletion lowered the counter, and the refused second one
    // did not lower it again.
    EXPECT_EQ(value(db, QStringLiteral("SELECT SIWAKECOUNT FROM SISETUMST WHERE SCODE = ''")), QStringLiteral("1"));

    // Corrections: unknown row -1, a deleted row -2, a valid row replaced under its SWKREC.
    const QString update = QStringLiteral(
        "SELECT NEWREC, NEWSWKREC, NEWSWKNO, UPREC FROM SP_SIWAKE_UPD(%1, 0, 0, 0, DATE '2024-05-11', 2, 0, 0, 0, 1, 0, '',"
        " '1110', '1110', '', '', '現金', '', '', 910, 0, 0, 22000, 0, 0, 0,"
        " '4110', '4110', '', '', '売上高', '', '', 110, 1, 3, 20000, 2000, 10, 0,"
        " 22000, 2000, 0, 1, 0, 0, 0, '売上', 0, '', 0, 0, 0, 0, 0, NULL, '', '', '', 0, 0, 0, 0, 0, 100000010);"
        " COMMIT;");
    // Record 99 does not exist. The first column simply returns the number asked for, so a caller
    // has to look at UPREC to learn whether the correction took place.
    EXPECT_EQ(value(db, update.arg(99)), QStringLiteral("99")) << "NEWREC stays the asked REC";
    // Section 3 is the fourth column, UPREC, where -1 stands for the unknown record.
    EXPECT_EQ(TestDatabases::queryRows(db, update.arg(99)).first().section(QLatin1Char('|'), 3), QStringLiteral("-1"));
    // Record 1 belongs to the entry deleted above, hence -2 and not -1.
    EXPECT_EQ(TestDatabases::queryRows(db, update.arg(1)).first().section(QLatin1Char('|'), 3), QStringLiteral("-2"));
    // Records 1 to 4 are taken, so the new pair starts at 5. The entry keeps its SWKREC 2, gets
    // the new number 3, and UPREC names record 3 as the one replaced. The refused attempts before
    // used up no records, or the 5 would be higher.
    EXPECT_EQ(TestDatabases::queryRows(db, update.arg(3)), QStringList{QStringLiteral("5|2|3|3")});
    // The old debit row stays with its 11,000 and is marked 2, where a deletion marks 1. The new
    // row is unmarked and has the corrected 22,000.
    EXPECT_EQ(TestDatabases::queryRows(db, QStringLiteral("SELECT SWKNO, DELFLG, KINGAKU FROM SIWAKE WHERE SWKREC = 2 "
                                                          "AND TAISHAKU = 1 ORDER BY REC")),
              (QStringList{QStringLiteral("2|2|11000.0000"), QStringLiteral("3|0|22000.0000")}));
}

// The procedures are called with different numbers and orders of arguments, depending on the kind
// of data set. The first half runs on the standard one and the second half turns the same copy
// into a medical-corporation one.
TEST_F(TestDatabasesTest, TrialBalanceStandInsTakeEveryCallingShape)
{
    const QString db = copy(QStringLiteral("tvacc2"));
    // Each call below has to return one row per account, so this count is read from the database
    // and not written down as a number.
    const QString accounts = value(db, QStringLiteral("SELECT COUNT(*) FROM KAMOKUMST"));
    // The result's content does not matter here: what is checked is that each shape of argument
    // list is accepted and gives the full list of accounts.
    const char *calls[] = {
        "SELECT COUNT(*) FROM SP_SISANHYO(1, '', '')",                    // standard order
        "SELECT COUNT(*) FROM SP_SISANHYO_BUMONGOKEI(1, '01')",           // two arguments
        "SELECT COUNT(*) FROM SP_SISETUHIKAKU_SISANHYO('', '', 1, 0, 1)", // five arguments
        "SELECT COUNT(*) FROM SP_SISANHYO_KESSAN(1, 0)",
        "SELECT COUNT(*) FROM SP_KANENDO_ZANDAKA_KESSAN('', '', 1, 0)",
    };
    for (const char *sql : calls)
        EXPECT_EQ(value(db, QString::fromUtf8(sql)), accounts) << sql;
    // The prior-year and budget stand-ins answer from KAKOZAN and the budget
    // columns of KAMOKU_MS, by the standard calling order first.
    exec(db, QStringLiteral(
                 "INSERT INTO KAKOZAN (NENDO, SCODE, KCODE, HCODE, BCODE, KISHU, KOMIZAN_16, NUKIZAN_16)"
                 " VALUES (1, ' ', '1110', ' ', ' ', 100, 6, 5);"
                 "INSERT INTO KAMOKU_MS (SCODE, KCODE, HCODE, BCODE, MNUM, BYOSAN3, KAS_NUK)"
                 " VALUES (' ', '4110', ' ', ' ', 15, 7, 40);"
                 "INSERT INTO KAMOKU_MS (SCODE, KCODE, HCODE, BCODE, MNUM, RW_JISSEKI, RW_JISSEKI_KBN)"
                 " VALUES (' ', '4110', ' ', ' ', 16, 9, 1); COMMIT;"));
    struct Call {
        const char *sql;
        const char *expected;
    };
    // The first argument picks the column: 1 gives the 5 stored in NUKIZAN_16, 0 the 6 from
    // KOMIZAN_16. The inserted rows have blank facility and department codes, so asking for
    // another one counts 0 rows. In the last case 7 comes from BYOSAN3 and 40 from KAS_NUK of
    // month row 15, while 9 and 1 come from RW_JISSEKI and RW_JISSEKI_KBN of row 16.
    const Call standard[] = {
        {"SELECT KCODE || ':' || NENDO || ':' || KISHU || ':' || ZAN16 FROM SP_KANENDO_ZANDAKA(1, '')",
         "1110:1:100.0000:5.0000"},
        {"SELECT ZAN16 FROM SP_KANENDO_ZANDAKA(0)", "6.0000"},
        {"SELECT COUNT(*) FROM SP_KANENDO_ZANDAKA('', 1, 0)", "0"}, // facility "1"
        {"SELECT COUNT(*) FROM SP_Kanendo_BumonGokei(1, '01')", "0"}, // another department
        {"SELECT YOSAN315 || ':' || JISSEKI15 || ':' || JISSEKI16 || ':' || JKUBUN16 FROM SP_YOSAN(0, '')",
         "7.0000:40.0000:9.0000:1"},
    };
    for (const Call &c : standard)
        EXPECT_EQ(value(db, QString::fromUtf8(c.sql)), QString::fromUtf8(c.expected)) << c.sql;
    // The arguments map by the chart layout of the data set: the medical order
    // on a medical-corporation data set, whose read leaves out group "9900".
    exec(db, QStringLiteral("UPDATE ACCDEF1 SET DATATYPE = 3, CODETYPE = 1 WHERE REC = 1; COMMIT;"));
    // The expected count is taken from KAMOKUMST with the same exclusion, so the test holds when
    // the seeded chart of accounts changes.
    EXPECT_EQ(value(db, QStringLiteral("SELECT COUNT(*) FROM SP_SISANHYO('', 1, 0)")),
              value(db, QStringLiteral("SELECT COUNT(*) FROM KAMOKUMST WHERE GROUPM1 <> '9900'")));
    // Nothing has been posted in this copy, so the first account shows zeros, printed with four
    // decimals.
    EXPECT_EQ(value(db, QStringLiteral("SELECT FIRST 1 KCODE || ':' || KAR16 || ':' || ZANP15 FROM SP_SISANHYO_KESSAN(1, 0)")),
              QStringLiteral("1110:0.0000:0.0000"));
    // The same call counted 0 rows in the standard list above, where its second argument was read
    // as a facility. After the change of data type it finds the row, which shows that the layout
    // decides how the arguments are read.
    EXPECT_EQ(value(db, QStringLiteral("SELECT ZAN16 FROM SP_KANENDO_ZANDAKA('', 1, 0)")), QStringLiteral("5.0000"));
    // The same budget row as in the standard list, now reached through the medical order of
    // arguments.
    EXPECT_EQ(value(db, QStringLiteral("SELECT YOSAN315 || ':' || JISSEKI15 FROM SP_YOSAN(1, '', 0)")),
              QStringLiteral("7.0000:40.0000"));
}

// ------------------------------------------------------------ file manager

TEST_F(TestDatabasesTest, FileTransferFunctionsRoundTripThroughTheStandInFiles)
{
    // Covers the two functions that carry a file's content into and out of the database, written
    // and read back through the table SERVERFILES.
    const QString db = copy(QStringLiteral("tvfileman"));
    struct Call { const char *sql; const char *expected; };
    // Writing returns the number of bytes: 'backup-1' has 8 and 'backup-22' has 9. The second
    // write names the same path in other letter case and replaces the first, which is why the read
    // returns 'backup-22' and the final count is 1. A blank path gives -1 and stores nothing, and
    // reading an unknown path gives NULL.
    const Call calls[] = {
        {"SELECT SP_BLOBTOFILE('S:\\temp\\tvacc2.fbk.100000010', CAST('backup-1' AS BLOB SUB_TYPE 0)) FROM RDB$DATABASE", "8"},
        {"SELECT SP_BLOBTOFILE('s:\\TEMP\\tvacc2.fbk.100000010', CAST('backup-22' AS BLOB SUB_TYPE 0)) FROM RDB$DATABASE", "9"},
        {"SELECT SP_BLOBTOFILE('  ', CAST('x' AS BLOB SUB_TYPE 0)) FROM RDB$DATABASE", "-1"},
        {"INSERT INTO FILETRANS(CONTENT_ID, CONTENT) VALUES ('TVX_100000010', SP_FILETOBLOB('S:\\TEMP\\TVACC2.FBK.100000010'));"
         "SELECT CAST(CONTENT AS VARCHAR(20)) FROM FILETRANS WHERE CONTENT_ID = 'TVX_100000010'", "backup-22"},
        {"SELECT IIF(SP_FILETOBLOB('S:\\nothing') IS NULL, 'none', 'some') FROM RDB$DATABASE", "none"},
        {"SELECT COUNT(*) FROM SERVERFILES", "1"},
    };
    // Each call is a separate isql run; the COMMIT lets the later ones read what the earlier ones
    // wrote.
    for (const Call &c : calls)
        EXPECT_EQ(value(db, QString::fromUtf8(c.sql) + QStringLiteral("; COMMIT;")).toStdString(), c.expected) << c.sql;
}

// ------------------------------------------------------------ templates and copies

TEST_F(TestDatabasesTest, CopiesAreIndependentOfTheTemplateAndOfEachOther)
{
    const QString first = copy(QStringLiteral("tvaccdef2"));
    // A second folder is needed because copies are named after their template: in m_dir the second
    // would replace the first.
    QTemporaryDir other;
    const QString second = TestDatabases::copyTo(QStringLiteral("tvaccdef2"), QDir(other.path()));
    EXPECT_EQ(QFileInfo(first).fileName(), QStringLiteral("tvaccdef2.fdb"));
    EXPECT_NE(first, second);
    // Empties the table in one copy, a change that would show in the other if the two shared
    // anything.
    exec(first, QStringLiteral("DELETE FROM DATALIST; COMMIT;"));
    EXPECT_EQ(value(first, QStringLiteral("SELECT COUNT(*) FROM DATALIST")), QStringLiteral("0"));
    EXPECT_EQ(value(second, QStringLiteral("SELECT COUNT(*) FROM DATALIST")), QStringLiteral("120"));
    // The template was not touched: copying again over a used copy gives a fresh one.
    copy(QStringLiteral("tvaccdef2"));
    // The copy made just above has the same path as first, so this reads the new file and finds
    // all 120 rows again.
    EXPECT_EQ(value(first, QStringLiteral("SELECT COUNT(*) FROM DATALIST")), QStringLiteral("120"));
}

// The name has no scripts, so ensure fails before it touches the disk, and both facade calls pass
// that on as an exception. copyTo fails through the templatePath call inside it.
TEST_F(TestDatabasesTest, UnknownTemplateIsAnError)
{
    EXPECT_THROW(TestDatabases::templatePath(QStringLiteral("tvnothing")), std::runtime_error);
    EXPECT_THROW(TestDatabases::copyTo(QStringLiteral("tvnothing"), QDir(m_dir.path())), std::runtime_error);
}

// A private copy of the schema folder, so the builder can be tried on it.
class BuilderTest : public TestDatabasesTest {
protected:
    // Copies the schema scripts into the test's folder, so a test may edit, age or delete them
    // without touching the real ones. A failed assertion here keeps the test body from running.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_schema = m_dir.filePath(QStringLiteral("schema"));
        // Not created here: making the template folder is part of what ensure has to do.
        m_templates = m_dir.filePath(QStringLiteral("templates"));
        QDir().mkpath(m_schema);
        QDirIterator it(TestDatabases::schemaDir(), {QStringLiteral("*.sql")}, QDir::Files);
        while (it.hasNext()) {
            it.next();
            ASSERT_TRUE(QFile::copy(it.filePath(), QDir(m_schema).filePath(it.fileName())));
        }
    }
    // Freshness is decided by modification times, so the tests set them directly instead of
    // waiting for the clock. Qt sets the time through an open file, hence the open call.
    static void setModified(const QString &path, const QDateTime &when)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
    }
    // Looks for the ending that TemplateBuilder::build gives its work files. An empty list after a
    // build, successful or not, shows that it cleaned up; a folder that does not exist gives an
    // empty list too.
    QStringList leftovers() const
    {
        return QDir(m_templates).entryList({QStringLiteral("*.tmp")}, QDir::Files);
    }

    QString m_schema;
    QString m_templates;
};

// Goes through the three states in turn: no template, a template newer than its script, and a
// script newer than its template. It uses tvfileman, which is made from a single script.
TEST_F(BuilderTest, BuildsOnceAndAgainWhenAScriptChanges)
{
    const TemplateBuilder builder(m_schema, m_templates);
    // No file exists yet, and that alone makes the answer false.
    EXPECT_FALSE(builder.isFresh(QStringLiteral("tvfileman")));
    QString error;
    const QString path = builder.ensure(QStringLiteral("tvfileman"), &error);
    ASSERT_FALSE(path.isEmpty()) << error.toStdString();
    EXPECT_TRUE(builder.isFresh(QStringLiteral("tvfileman")));

    // Pretend the template is old but still newer than its script: no rebuild.
    const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
    // At 10:00 this puts the template at 09:00 and the script at 08:59: old by the clock, but
    // still in the right order, which is what counts.
    setModified(QDir(m_schema).filePath(QStringLiteral("tvfileman.sql")), old.addSecs(-60));
    setModified(path, old);
    ASSERT_EQ(builder.ensure(QStringLiteral("tvfileman")), path);
    // A rebuild would have given the file a current time, so the unchanged one proves that ensure
    // returned the existing template.
    EXPECT_EQ(QFileInfo(path).lastModified(), old);

    // An edited script makes the template stale: it is rebuilt and holds the change.
    QFile script(QDir(m_schema).filePath(QStringLiteral("tvfileman.sql")));
    ASSERT_TRUE(script.open(QIODevice::Append));
    // A table that the original script does not have, so that the rebuilt template can be
    // recognised by its content.
    script.write("CREATE TABLE EDITED_LATER (X INTEGER);\nCOMMIT;\n");
    script.close();
    // Sets the script's time explicitly, so the result does not depend on when the system records
    // the write.
    setModified(script.fileName(), QDateTime::currentDateTime());
    EXPECT_FALSE(builder.isFresh(QStringLiteral("tvfileman")));
    // The path is the same as before, since the new build is renamed over the old template.
    ASSERT_EQ(builder.ensure(QStringLiteral("tvfileman")), path);
    EXPECT_GT(QFileInfo(path).lastModified(), old);
    // A new time alone would not show that the edited script was used; the table does. The
    // template itself is opened here, and not a copy, because the folder belongs to this test
    // alone.
    EXPECT_EQ(value(path, QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'EDITED_LATER'")),
              QStringLiteral("1"));
    EXPECT_TRUE(leftovers().isEmpty());
}

// Checks two ways to fail: a script that isql rejects halfway, and a script that is not there at
// all.
TEST_F(BuilderTest, BrokenScriptLeavesNoTemplateBehind)
{
    QFile script(QDir(m_schema).filePath(QStringLiteral("tvfileman.sql")));
    ASSERT_TRUE(script.open(QIODevice::Append));
    // Comes after the valid statements, so the work file already holds tables when isql stops and
    // has to be thrown away as a whole.
    script.write("CREATE TABLE BROKEN (;\n");
    script.close();
    const TemplateBuilder builder(m_schema, m_templates);
    QString error;
    EXPECT_TRUE(builder.ensure(QStringLiteral("tvfileman"), &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
    // The rename comes after the scripts have succeeded, so nothing may stand under the template's
    // name.
    EXPECT_FALSE(QFileInfo::exists(builder.templatePath(QStringLiteral("tvfileman"))));
    EXPECT_TRUE(leftovers().isEmpty());

    // With its only script gone the template has no newest script time; build reports that before
    // it creates a file.
    QFile::remove(QDir(m_schema).filePath(QStringLiteral("tvfileman.sql")));
    EXPECT_TRUE(builder.ensure(QStringLiteral("tvfileman"), &error).isEmpty());
    // The message is the one from build that names the template and the schema folder, not one
    // from isql, which is not started in this case.
    EXPECT_TRUE(error.contains(QStringLiteral("missing"))) << error.toStdString();
}

// Several builder processes started at once (as ctest -j would) all succeed
// and leave complete templates and no half-built files.
TEST_F(BuilderTest, ConcurrentBuildersAgree)
{
    // The children get this process's environment with the schema folder exchanged, so they build
    // from the copied scripts.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TV_SCHEMA_DIR"), m_schema);
    // A QProcess can be neither copied nor moved, so the vector holds pointers to them.
    std::vector<std::unique_ptr<QProcess>> builders;
    // All four are started before the first one is waited for; starting and waiting in one loop
    // would run them one after the other and test nothing about locking.
    for (int i = 0; i < 4; ++i) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(env);
        process->start(QStringLiteral(TV_TESTDB_BUILDER), {m_templates});
        builders.push_back(std::move(process));
    }
    // Four full template builds share the machine with the rest of the suite:
    // on a loaded machine they take minutes, not seconds.
    for (auto &process : builders) {
        // 480,000 ms, eight minutes for each wait in turn. The assertion stops the test, since the
        // exit code of a process still running says nothing.
        ASSERT_TRUE(process->waitForFinished(480000));
        EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().toStdString();
    }
    const TemplateBuilder builder(m_schema, m_templates);
    // Goes through the full list of names, so a template that the builder program leaves out shows
    // up here.
    for (const QString &name : TestDatabases::names())
        EXPECT_TRUE(builder.isFresh(name)) << name.toStdString();
    // Freshness looks at size and time alone; reading the rows shows that the file is a complete
    // database.
    EXPECT_EQ(value(builder.templatePath(QStringLiteral("tvaccdef2")), QStringLiteral("SELECT COUNT(*) FROM DATALIST")),
              QStringLiteral("120"));
    // Compares with a copy of the suite's ordinary template, so the number of tax codes need not
    // be repeated here.
    EXPECT_EQ(value(builder.templatePath(QStringLiteral("tvacc2")), QStringLiteral("SELECT COUNT(*) FROM TAXMST")),
              value(copy(QStringLiteral("tvacc2")), QStringLiteral("SELECT COUNT(*) FROM TAXMST")));
    // Covers all four processes: neither a winner nor a waiter may leave a work file behind.
    EXPECT_TRUE(leftovers().isEmpty());
}

} // namespace
