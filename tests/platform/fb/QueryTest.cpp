/*
 * Runs fb::Query with its parameters and fields against a real embedded Firebird database, a new
 * file for each test. The fixture creates table T in a committed transaction and then starts tr,
 * which the test's queries share, so a test can read rows it has not committed. The usual path is
 * insertWith to bind a value by name, selectRow to read it back, and a comparison with the input
 * or with a CAST made by the server. Other tests cover the end of a transaction, cursors,
 * procedures and the errors raised by misuse.
 */
#include "FbTestSupport.h"

#include "platform/fb/Query.h"

#include <functional>
#include <limits>

namespace {

using fbtest::FbTest;

// One table with a column of every type the data sets use.
class QueryTest : public FbTest {
protected:
    void SetUp() override
    {
        FbTest::SetUp();
        ASSERT_NO_THROW(createDb(db));
        fbtest::exec(db, "CREATE TABLE T ("
                         " ID INTEGER NOT NULL PRIMARY KEY,"
                         " S VARCHAR(40), C CHAR(10),"
                         " N NUMERIC(18,4), N2 NUMERIC(9,2), N6 NUMERIC(18,6),"
                         " I INTEGER, BI BIGINT, DP DOUBLE PRECISION,"
                         " D DATE, TM TIME, TS TIMESTAMP,"
                         " F SMALLINT, BO BOOLEAN,"
                         " TB BLOB SUB_TYPE TEXT CHARACTER SET UTF8, BB BLOB SUB_TYPE BINARY,"
                         " O VARCHAR(8) CHARACTER SET OCTETS)");
        // tr starts only after the CREATE TABLE has committed in its own transaction, because
        // Firebird carries out DDL at commit.
        tr = std::make_unique<fb::Transaction>(db);
        tr->start();
    }

    // Inserts row id with one column set through the given setter.
    template <typename Set>
    void insertWith(int id, const QString &column, Set set)
    {
        fb::Query q(*tr);
        // A column name cannot be a parameter, so it is pasted in from the test's own constants;
        // the value itself goes through :V.
        q.setSql(QStringLiteral("INSERT INTO T (ID, %1) VALUES (:ID, :V)").arg(column));
        q.paramByName("ID").setInt(id);
        // p refers to the parameter inside q: what the setter writes to it is what execute sends,
        // although p is a local variable.
        fb::Param p = q.paramByName("V");
        set(p);
        // A failed ASSERT here leaves only this helper, not the test that called it, so later
        // failures in the same test may just follow from this one.
        ASSERT_EQ(q.execute(), 1u);
    }

    // Opens "SELECT <expr> FROM T WHERE ID=:ID" on q.
    void selectRow(fb::Query &q, const QString &expr, int id)
    {
        // q may still be open on an earlier statement; several tests call this repeatedly with the
        // same object, and the new text replaces the old one.
        q.setSql(QStringLiteral("SELECT %1 FROM T WHERE ID=:ID").arg(expr));
        q.paramByName("ID").setInt(id);
        q.open();
        ASSERT_FALSE(q.eof());
    }

    // Declared before tr so that tr, which was built on this database, is destroyed first.
    fb::Database db;
    std::unique_ptr<fb::Transaction> tr;
};

TEST_F(QueryTest, NamedParametersAreBoundNeverPasted)
{
    // Pasted into a statement, this text would close the literal, add a DELETE and turn the rest
    // into a comment. Bound as a value it is only 26 characters of data.
    const QString hostile = QStringLiteral("x'); DELETE FROM T; -- :ID");
    {
        // The same name twice binds the same value at both places.
        fb::Query q(*tr);
        q.setSql("INSERT INTO T (ID, S, C) VALUES (:ID, :V, :v)");
        // Three markers give two names, because :V and :v are one parameter. The list is built
        // with << since the comma of a braced list would split the macro's arguments.
        EXPECT_EQ(q.paramNames(), QStringList{"ID"} << "V");
        q.paramByName("id").setInt(1);
        q.paramByName("V").setString("ab");
        q.execute();
        q.paramByName("ID").setInt(2);
        // The same value also goes to C, a CHAR(10), so the text is cut to ten characters here;
        // the UPDATE below then puts the full text into S alone.
        q.paramByName("V").setString(hostile.left(10));
        q.execute();
        fb::Query s(*tr);
        s.setSql("UPDATE T SET S=:S WHERE ID=2");
        s.paramByName("S").setString(hostile);
        EXPECT_EQ(s.execute(), 1u);
    }
    fb::Query q(*tr);
    // Only :ID and :S are markers. :X is in a literal, :Y in a block comment and :Z in a line
    // comment, which the newline ends so that ORDER BY still applies.
    q.setSql("SELECT ':X' AS LIT, ID, S, C FROM T /* :Y */ WHERE ID = :ID OR S = :S -- :Z\n ORDER BY ID");
    EXPECT_EQ(q.paramNames(), QStringList{"ID"} << "S");
    q.paramByName("ID").setInt(1);
    q.paramByName("S").setString(hostile);
    q.open();
    ASSERT_FALSE(q.eof());
    EXPECT_EQ(q.fieldByName("LIT").asString(), ":X");
    EXPECT_EQ(q.fieldByName("S").asString(), "ab");
    // The server pads CHAR(10) with blanks and asString keeps them: "ab" comes back followed by
    // eight blanks.
    EXPECT_EQ(q.fieldByName("C").asString(), QStringLiteral("ab").leftJustified(10));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.fieldByName("ID").asInt(), 2);
    EXPECT_EQ(q.fieldByName("S").asString(), hostile);
    EXPECT_FALSE(q.next());
    EXPECT_TRUE(q.eof());
}

TEST_F(QueryTest, ExecuteImmediateRunsInTheTransactionAndReportsErrors)
{
    fb::Query q(*tr);
    q.setParamCheck(false);
    q.setSql("INSERT INTO T (ID, S) VALUES (7, 'a:b')");
    q.executeImmediate();
    // A key violation reaches the caller as an error.
    EXPECT_THROW(q.executeImmediate(), fb::Error);
    // The key violation undoes only the failed statement; the transaction stays active and can run
    // this update.
    q.setSql("UPDATE T SET S='x' WHERE ID=7");
    q.executeImmediate();
    // Parameters cannot go through it.
    q.setParamCheck(true);
    q.setSql("UPDATE T SET S=:S WHERE ID=7");
    EXPECT_THROW(q.executeImmediate(), fb::Error);
    tr->rollback();
    // A rollback ends the transaction, so it has to be started again before q can run. The Query
    // object itself outlives both and just takes new text.
    tr->start();
    q.setSql("SELECT COUNT(*) FROM T");
    q.open();
    EXPECT_EQ(q.field(0).asInt(), 0); // the rollback took the rows back: one transaction
    q.close();
    q.setParamCheck(false);
    q.setSql("INSERT INTO T (ID, S) VALUES (8, 'kept')");
    q.executeImmediate();
    tr->commit();
    tr->start();
    q.setSql("SELECT S FROM T WHERE ID=8");
    q.open();
    ASSERT_FALSE(q.eof());
    EXPECT_EQ(q.field(0).asString(), QStringLiteral("kept"));
}

TEST_F(QueryTest, NullsReadAsEmptyValues)
{
    {
        fb::Query q(*tr);
        q.setSql("INSERT INTO T (ID, S, N, I, D, TM, TS, BO, TB, BB, O) "
                 "VALUES (:ID, :S, :N, :I, :D, :TM, :TS, :BO, :TB, :BB, :O)");
        q.paramByName("ID").setInt(1);
        // Values set and then cleared, invalid dates and values never set all bind NULL.
        q.paramByName("S").setString("gone");
        q.paramByName("N").setCurrency(Currency::fromUnits(5));
        // This clears ID as well, which is why ID is bound again on the next line: the column is
        // NOT NULL, and the insert would fail without it.
        q.clearParams();
        q.paramByName("ID").setInt(1);
        q.paramByName("D").setDate(QDate());
        q.paramByName("TM").setTime(QTime());
        q.paramByName("TS").setDateTime(QDateTime());
        q.paramByName("I").setNull();
        EXPECT_TRUE(q.paramByName("S").isNull());
        EXPECT_TRUE(q.paramByName("D").isNull());
        EXPECT_FALSE(q.paramByName("ID").isNull());
        ASSERT_EQ(q.execute(), 1u);
    }
    fb::Query q(*tr);
    selectRow(q, "S, N, I, D, TM, TS, BO, TB, BB, O", 1);
    // The column's type does not matter once the value is NULL: asInt64 gives 0 even for the date
    // and the blobs, with no conversion error. Only isNull tells a NULL from a stored 0 or an
    // empty text.
    for (int i = 0; i < q.fieldCount(); ++i) {
        const fb::Field f = q.field(i);
        SCOPED_TRACE(f.name().toStdString());
        EXPECT_TRUE(f.isNull());
        EXPECT_EQ(f.asString(), QString());
        EXPECT_EQ(f.asInt64(), 0);
        EXPECT_EQ(f.asCurrency(), Currency());
        EXPECT_FALSE(f.asDate().isValid());
        EXPECT_TRUE(f.asDateTime().isZero());
        EXPECT_FALSE(f.asBool());
        EXPECT_TRUE(f.asBytes().isEmpty());
    }
    fb::Query n(*tr);
    // The server does the counting, so a value stored as zero or empty text would show up here
    // even if the client read it as NULL.
    n.setSql("SELECT COUNT(*) FROM T WHERE S IS NULL AND N IS NULL AND D IS NULL AND TS IS NULL AND TB IS NULL");
    n.open();
    EXPECT_EQ(n.field(0).asInt(), 1);
}

TEST_F(QueryTest, JapaneseTextRoundTripsThroughUtf8)
{
    const QString text = QStringLiteral("髙㈱－～①");
    const QString surrogate = QStringLiteral("𠮷野家"); // a character outside the BMP
    insertWith(1, "S", [&](fb::Param &p) { p.setString(text); });
    {
        fb::Query q(*tr);
        q.setSql("UPDATE T SET C=:C, TB=:TB WHERE ID=1");
        q.paramByName("C").setString(surrogate);
        q.paramByName("TB").setString(text);
        q.execute();
    }
    fb::Query q(*tr);
    // The one value of :S serves two comparisons, with a VARCHAR and with a text blob, so both
    // columns must hold exactly the bytes that the parameter sends.
    q.setSql("SELECT S, C, TB, CHAR_LENGTH(S) AS CL, OCTET_LENGTH(S) AS OL, CHAR_LENGTH(C) AS CC "
             "FROM T WHERE S=:S AND TB=:S");
    q.paramByName("S").setString(text);
    q.open();
    ASSERT_FALSE(q.eof()) << "the server did not find the text it stored";
    EXPECT_EQ(q.fieldByName("S").asString(), text);
    EXPECT_EQ(q.fieldByName("TB").asString(), text);
    EXPECT_EQ(q.fieldByName("CL").asInt(), 5);
    // Each of the five characters takes three bytes in UTF-8, so the server should count 5
    // characters but 15 octets.
    EXPECT_EQ(q.fieldByName("OL").asInt(), text.toUtf8().size());
    // CHAR(10) holds ten characters: three (one a surrogate pair) and seven blanks.
    EXPECT_EQ(q.fieldByName("CC").asInt(), 10);
    // The server counts characters and QString counts UTF-16 units: the surrogate pair makes this
    // text 4 + 7 = 11 units long, though the column holds ten characters. Cutting it at ten units
    // would lose a blank.
    EXPECT_EQ(q.fieldByName("C").asString(), surrogate + QString(7, u' '));
}

// raw counts ten-thousandths, so 12345678 stands for 1234.5678. The client's text drops trailing
// zeros while the server's keeps four decimals: -123450000 reads as -12345 and as -12345.0000.
struct CurrencyCase {
    qint64 raw;
    const char *text;       // Field::asString
    const char *serverText; // CAST(N AS VARCHAR) on the server
};

TEST_F(QueryTest, Numeric18_4IsExactToTheTenThousandth)
{
    // The last two rows are the ends of the 64-bit range. A double has only 53 bits of precision,
    // so a detour through floating point would change their last digits.
    const CurrencyCase cases[] = {
        {0, "0", "0.0000"},
        {1, "0.0001", "0.0001"},
        {-1, "-0.0001", "-0.0001"},
        {12345678, "1234.5678", "1234.5678"},
        {-123450000, "-12345", "-12345.0000"},
        {9223372036854775000LL, "922337203685477.5", "922337203685477.5000"},
        {std::numeric_limits<qint64>::max(), "922337203685477.5807", "922337203685477.5807"},
        {std::numeric_limits<qint64>::min(), "-922337203685477.5808", "-922337203685477.5808"},
    };
    int id = 0;
    for (const CurrencyCase &c : cases) {
        SCOPED_TRACE(c.text);
        insertWith(++id, "N", [&](fb::Param &p) { p.setCurrency(Currency::fromRaw(c.raw)); });
        fb::Query q(*tr);
        selectRow(q, "N, CAST(N AS VARCHAR(32)) AS TXT", id);
        EXPECT_EQ(q.fieldByName("N").asCurrency().raw(), c.raw);
        EXPECT_EQ(q.fieldByName("N").asString(), c.text);
        EXPECT_EQ(q.fieldByName("TXT").asString(), c.serverText);
    }
}

// The two results round differently. Currency keeps four decimals, while the integer is cut toward
// zero: -1.934550 gives -19346 ten-thousandths, since the half goes to the even digit, but the
// integer -1.
struct ScaleCase {
    const char *column;
    const char *input; // bound as text; the server converts it to the column
    qint64 currencyRaw;
    qint64 int64Value;
};

TEST_F(QueryTest, OtherScalesConvertToCurrencyExactly)
{
    const ScaleCase cases[] = {
        {"N2", "123.45", 1234500, 123},
        {"N2", "-0.01", -100, 0},
        {"N6", "1.234565", 12346, 1},   // beyond four decimals: half to even
        {"N6", "1.234550", 12346, 1},   // exact half, odd digit rounds up
        {"N6", "1.234450", 12344, 1},   // exact half, even digit stays
        {"N6", "-1.934550", -19346, -1},
        {"I", "42", 420000, 42},
        {"BI", "922337203685477", 9223372036854770000LL, 922337203685477LL},
        {"DP", "0.1", 1000, 0},
        {"S", " 12.5 ", 125000, 12},
    };
    int id = 0;
    for (const ScaleCase &c : cases) {
        SCOPED_TRACE(std::string(c.column) + " " + c.input);
        insertWith(++id, c.column, [&](fb::Param &p) { p.setString(c.input); });
        fb::Query q(*tr);
        selectRow(q, c.column, id);
        EXPECT_EQ(q.field(0).asCurrency().raw(), c.currencyRaw);
        if (QByteArray(c.column) != "S") {
            EXPECT_EQ(q.field(0).asInt64(), c.int64Value);
        }
    }
}

// The rows are stored and fetched without trouble; the error comes from the accessor that is asked
// for a type the value does not fit. After each error q goes on to the next statement.
TEST_F(QueryTest, ConversionsThatCannotHoldRaiseFirebirdCodes)
{
    // As currency this value would need 10000 times itself in 64 bits. The largest whole number
    // that fits is 922337203685477.
    insertWith(1, "BI", [](fb::Param &p) { p.setInt64(std::numeric_limits<qint64>::max()); });
    insertWith(2, "S", [](fb::Param &p) { p.setString("abc"); });
    insertWith(3, "BI", [](fb::Param &p) { p.setInt64(5000000000LL); });
    fb::Query q(*tr);
    selectRow(q, "BI", 1);
    try {
        q.field(0).asCurrency();
        FAIL() << "a 64-bit integer beyond the currency range was accepted";
    } catch (const fb::Error &e) {
        EXPECT_EQ(e.code(), fb::Error::ArithmeticException);
    }
    selectRow(q, "S", 2);
    try {
        q.field(0).asInt();
        FAIL() << "text was read as a number";
    } catch (const fb::Error &e) {
        EXPECT_EQ(e.code(), fb::Error::ConversionError);
        EXPECT_EQ(e.sqlCode(), -413);
    }
    selectRow(q, "BI", 3);
    // 5000000000 is above 2147483647, so asInt64 can return it and asInt has to refuse instead of
    // dropping the high bits.
    EXPECT_EQ(q.field(0).asInt64(), 5000000000LL);
    EXPECT_THROW(q.field(0).asInt(), fb::Error);
}

struct DateCase {
    QDate date;
    QTime time;
    // Days since 1899-12-30 with the time of day as the fraction. Before that day the fraction
    // still counts forward in time: -1.75 is day -1, 1899-12-29, plus 0.75 of a day, which is
    // 18:00.
    double serial;          // TDateTime value
    const char *serverText; // CAST(TS AS VARCHAR) on the server
    const char *text;       // Field::asString of the time stamp
};

TEST_F(QueryTest, DatesTimesAndTimestampsRoundTrip)
{
    // The rows cover a leap day, both sides of serial 0, and the first and last dates of the
    // range. In the last row 86399999 of the day's 86400000 milliseconds have passed.
    const DateCase cases[] = {
        {QDate(2024, 2, 29), QTime(0, 0), 45351.0, "2024-02-29 00:00:00.0000", "2024/02/29"},
        {QDate(2023, 10, 1), QTime(6, 0), 45200.25, "2023-10-01 06:00:00.0000", "2023/10/01 06:00:00"},
        {QDate(1899, 12, 30), QTime(12, 0), 0.5, "1899-12-30 12:00:00.0000", "1899/12/30 12:00:00"},
        {QDate(1899, 12, 29), QTime(18, 0), -1.75, "1899-12-29 18:00:00.0000", "1899/12/29 18:00:00"},
        {QDate(1858, 11, 17), QTime(0, 0), -15018.0, "1858-11-17 00:00:00.0000", "1858/11/17"},
        {QDate(1, 1, 1), QTime(0, 0), -693593.0, "0001-01-01 00:00:00.0000", "0001/01/01"},
        {QDate(9999, 12, 31), QTime(23, 59, 59, 999), 2958465.0 + 86399999.0 / 86400000.0,
         "9999-12-31 23:59:59.9990", "9999/12/31 23:59:59"},
    };
    int id = 0;
    for (const DateCase &c : cases) {
        SCOPED_TRACE(c.serverText);
        ++id;
        {
            fb::Query q(*tr);
            q.setSql("INSERT INTO T (ID, D, TM, TS) VALUES (:ID, :D, :TM, :TS)");
            q.paramByName("ID").setInt(id);
            q.paramByName("D").setDate(c.date);
            q.paramByName("TM").setTime(c.time);
            q.paramByName("TS").setDateTime(TDateTime(c.serial));
            q.execute();
        }
        fb::Query q(*tr);
        selectRow(q, "D, TM, TS, CAST(TS AS VARCHAR(30)) AS TXT, CAST(D AS VARCHAR(12)) AS DTXT", id);
        EXPECT_EQ(q.fieldByName("D").asDate(), c.date);
        // The first ten characters of the server's time stamp are its date, yyyy-mm-dd.
        EXPECT_EQ(q.fieldByName("DTXT").asString(), QString::fromLatin1(c.serverText).left(10));
        EXPECT_EQ(q.fieldByName("TM").asTime(), c.time);
        EXPECT_EQ(q.fieldByName("TXT").asString(), c.serverText);
        EXPECT_EQ(q.fieldByName("TS").asQDateTime(), QDateTime(c.date, c.time));
        EXPECT_DOUBLE_EQ(q.fieldByName("TS").asDateTime().value(), c.serial);
        // trunc and not floor: -1.75 must give day -1, while floor would give -2, the day before.
        EXPECT_DOUBLE_EQ(q.fieldByName("D").asDateTime().value(), std::trunc(c.serial));
        // The display text leaves out a midnight time and cuts the milliseconds without rounding,
        // so 23:59:59.999 reads as 23:59:59.
        EXPECT_EQ(q.fieldByName("TS").asString(), c.text);
        EXPECT_EQ(q.fieldByName("D").asString(), c.date.toString("yyyy/MM/dd"));
        // A QDateTime binds the same instant as the TDateTime did.
        fb::Query same(*tr);
        same.setSql("SELECT COUNT(*) FROM T WHERE ID = :ID AND TS = :TS AND D = :D");
        same.paramByName("ID").setInt(id);
        same.paramByName("TS").setDateTime(QDateTime(c.date, c.time));
        same.paramByName("D").setDate(c.date);
        same.open();
        EXPECT_EQ(same.field(0).asInt(), 1);
    }
}

TEST_F(QueryTest, TextAndBinaryBlobsSpanManySegments)
{
    QString text;
    // Measured in UTF-8 bytes, because that is what is stored. A blob segment holds at most 65535
    // bytes, so 100000 cannot go in one, and a border between segments may fall inside a
    // three-byte character.
    while (text.toUtf8().size() < 100000)
        text += QStringLiteral("髙㈱－～① line %1\n").arg(text.size());
    QByteArray bytes(200000, '\0');
    // 7 and 256 share no factor, so the pattern runs through all 256 byte values, zero included,
    // before it repeats.
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 7) % 256);
    {
        fb::Query q(*tr);
        q.setSql("INSERT INTO T (ID, TB, BB) VALUES (:ID, :TB, :BB)");
        q.paramByName("ID").setInt(1);
        q.paramByName("TB").setString(text);
        q.paramByName("BB").setBytes(bytes);
        q.execute();
        q.paramByName("ID").setInt(2);
        // QString("") is empty but not null, and it must be stored as an empty blob and not as
        // NULL.
        q.paramByName("TB").setString(QString(""));
        q.paramByName("BB").setBytes(QByteArray());
        q.execute();
    }
    fb::Query q(*tr);
    selectRow(q, "TB, BB, OCTET_LENGTH(TB) AS TL, OCTET_LENGTH(BB) AS BL", 1);
    EXPECT_EQ(q.fieldByName("TB").asString(), text);
    EXPECT_EQ(q.fieldByName("BB").asBytes(), bytes);
    EXPECT_EQ(q.fieldByName("TL").asInt(), text.toUtf8().size());
    EXPECT_EQ(q.fieldByName("BL").asInt(), bytes.size());
    selectRow(q, "TB, BB", 2);
    // This check is needed beside the next one, because Qt treats a null and an empty QString as
    // equal.
    EXPECT_FALSE(q.fieldByName("TB").isNull());
    EXPECT_EQ(q.fieldByName("TB").asString(), QString());
    EXPECT_TRUE(q.fieldByName("BB").asBytes().isEmpty());
}

TEST_F(QueryTest, BooleansAndOctets)
{
    // The length is given because the first byte is zero; without it the array would end there and
    // be empty.
    const QByteArray raw("\x00\xff\x10", 3);
    {
        fb::Query q(*tr);
        // One bool feeds two column types through the repeated :B: true is stored as TRUE in BO
        // and as 1 in F.
        q.setSql("INSERT INTO T (ID, BO, F, O) VALUES (:ID, :B, :B, :O)");
        q.paramByName("ID").setInt(1);
        q.paramByName("B").setBool(true);
        q.paramByName("O").setBytes(raw);
        q.execute();
        q.paramByName("ID").setInt(2);
        q.paramByName("B").setBool(false);
        q.execute();
    }
    fb::Query q(*tr);
    q.setSql("SELECT ID, BO, F, O FROM T WHERE BO = :B AND F = 1");
    q.paramByName("B").setBool(true);
    q.open();
    ASSERT_FALSE(q.eof());
    EXPECT_EQ(q.fieldByName("ID").asInt(), 1);
    EXPECT_TRUE(q.fieldByName("BO").asBool());
    EXPECT_EQ(q.fieldByName("F").asInt(), 1);
    EXPECT_EQ(q.fieldByName("O").asBytes(), raw);
    EXPECT_FALSE(q.next());
    selectRow(q, "BO, F", 2);
    EXPECT_FALSE(q.fieldByName("BO").asBool());
    EXPECT_EQ(q.fieldByName("BO").asString(), "False");
    EXPECT_EQ(q.fieldByName("F").asInt(), 0);
}

TEST_F(QueryTest, PreparedStatementRunsManyTimesAndCountsRows)
{
    fb::Query ins(*tr);
    ins.setSql("INSERT INTO T (ID, S) VALUES (:ID, :S)");
    for (int i = 1; i <= 5; ++i) {
        ins.paramByName("ID").setInt(i);
        ins.paramByName("S").setString(QString(i, u'x'));
        EXPECT_EQ(ins.execute(), 1u);
        EXPECT_TRUE(ins.isPrepared());
    }
    fb::Query q(*tr);
    q.setSql("UPDATE T SET S=:S WHERE ID > :ID");
    q.paramByName("S").setString("u");
    q.paramByName("ID").setInt(2);
    // Rows 3, 4 and 5 match, and execute returns the number of rows changed.
    EXPECT_EQ(q.execute(), 3u);
    q.setSql("DELETE FROM T WHERE ID <= :ID");
    q.paramByName("ID").setInt(1);
    EXPECT_EQ(q.execute(), 1u);
    // A statement with RETURNING gives its values as the current row.
    q.setSql("UPDATE T SET S = S || :S WHERE ID = :ID RETURNING ID, S");
    q.paramByName("S").setString("y");
    q.paramByName("ID").setInt(2);
    EXPECT_EQ(q.execute(), 1u);
    // Row 2 held "xx". The returned values can be read right after execute, without a call to
    // open.
    EXPECT_EQ(q.fieldByName("S").asString(), "xxy");
    // Only S is set again; ID keeps its value from the run before. Appending an empty string
    // leaves "xxy" as it is, which the list below confirms.
    q.paramByName("S").setString("");
    q.execute();

    q.setSql("SELECT ID, S FROM T ORDER BY ID");
    QList<int> ids;
    QStringList texts;
    // open already stands on the first row, so eof is tested before anything is read and next
    // comes last. An empty result skips the body.
    for (q.open(); !q.eof(); q.next()) {
        ids << q.fieldByName("ID").asInt();
        texts << q.fieldByName("S").asString();
    }
    EXPECT_EQ(ids, (QList<int>{2, 3, 4, 5}));
    EXPECT_EQ(texts, (QStringList{"xxy", "u", "u", "u"}));
    EXPECT_FALSE(q.next());

    // Re-opening reads the rows again from the start.
    q.open();
    EXPECT_EQ(q.fieldByName("ID").asInt(), 2);
}

// A scaled value stores what the numeric literal of the same text stores, in
// every kind of column: the engine converts both the same way.
TEST_F(QueryTest, ScaledValuesStoreWhatTheSameLiteralStores)
{
    // The number is value times ten to the power of scale: 100005 with scale -5 is 1.00005.
    struct Case {
        const char *column;
        const char *literal;
        qint64 value;
        int scale;
    };
    const Case cases[] = {
        {"N", "1.00005", 100005, -5},        // rounds at the fifth decimal
        {"N", "-1.00005", -100005, -5},
        {"N", "2147483648", 2147483648LL, 0}, // past 32 bits
        {"N", "-2147483648", -2147483648LL, 0},
        {"N", "12345678901234.56789", 1234567890123456789LL, -5},
        {"N2", "-2.505", -2505, -3},
        {"N6", "0.000001", 1, -6},
        {"I", "1.5", 15, -1},
        {"I", "-2.5", -25, -1},
        {"I", "2147483647", 2147483647, 0},
        {"BI", "123456789012345678", 123456789012345678LL, 0},
        {"F", "-32768", -32768, 0},
        {"DP", "0.1", 1, -1},
        {"S", "12.50", 1250, -2},
        {"S", "-0.0", 0, -1},
        {"C", "7", 7, 0},
    };
    int id = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.column) + " " + c.literal);
        fb::Query lit(*tr);
        lit.setParamCheck(false);
        // Each case uses two ids in a row, first for the literal and then for the scaled
        // parameter, so the query below finds the pair as id - 1 and id.
        lit.setSql(QStringLiteral("INSERT INTO T (ID, %1) VALUES (%2, %3)").arg(c.column).arg(++id).arg(c.literal));
        lit.executeImmediate();
        insertWith(++id, c.column, [&](fb::Param &p) { p.setScaled(c.value, c.scale); });
        fb::Query q(*tr);
        q.setSql(QStringLiteral("SELECT CAST(%1 AS VARCHAR(64)) FROM T WHERE ID IN (%2, %3) ORDER BY ID")
                     .arg(c.column).arg(id - 1).arg(id));
        QStringList stored;
        for (q.open(); !q.eof(); q.next())
            stored << q.field(0).asString();
        // An ASSERT, because the next line indexes both entries and must not run on a shorter
        // list.
        ASSERT_EQ(stored.size(), 2);
        EXPECT_EQ(stored[1], stored[0]);
    }
    // Out of range for the column: an error either way (the literal's comes
    // from compiling the statement, so its text differs).
    fb::Query lit(*tr);
    lit.setParamCheck(false);
    // N2 is NUMERIC(9,2), which Firebird keeps as hundredths in 32 bits: 99999999.5 would be
    // 9999999950, above 2147483647.
    lit.setSql("INSERT INTO T (ID, N2) VALUES (900, 99999999.5)");
    QString literalError;
    try {
        lit.executeImmediate();
    } catch (const fb::Error &e) {
        literalError = e.message();
    }
    EXPECT_FALSE(literalError.isEmpty());
    fb::Query q(*tr);
    q.setSql("INSERT INTO T (ID, N2) VALUES (901, :V)");
    // 999999995 with scale -1 is the same 99999999.5 as in the literal. Setting it succeeds; the
    // overflow appears only when the statement is executed.
    q.paramByName("V").setScaled(999999995, -1);
    try {
        q.execute();
        ADD_FAILURE() << "no error";
    } catch (const fb::Error &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("numeric overflow"))) << e.message().toStdString();
        EXPECT_TRUE(literalError.contains(QStringLiteral("numeric overflow"))) << literalError.toStdString();
    }
    // A scale above zero is refused by the setter itself, before anything reaches the server.
    EXPECT_THROW(q.paramByName("V").setScaled(1, 1), fb::Error);
}

// One prepared statement run with values whose kinds, lengths and NULLs change
// from run to run: each run stores its own values.
TEST_F(QueryTest, RepeatedRunsWithChangingValuesStoreEachRunsOwn)
{
    struct Row {
        std::function<void(fb::Param &)> s;
        std::function<void(fb::Param &)> n;
        const char *expected; // S|N
    };
    const QString spaced = QStringLiteral("abc") + QString(60, u' '); // longer than VARCHAR(40), fits trimmed
    // The order is chosen so that neighbours differ: short text, NULL, the full 40 characters,
    // text with too many blanks, a number, empty text. A length or NULL flag left over from the
    // run before would show in the next row.
    const QList<Row> rows = {
        {[](fb::Param &p) { p.setString("short"); }, [](fb::Param &p) { p.setScaled(15, -1); }, "short|1.5000"},
        {[](fb::Param &p) { p.setNull(); }, [](fb::Param &p) { p.setNull(); }, "<null>|<null>"},
        {[](fb::Param &p) { p.setString(QString(40, QChar(0x9AD9))); }, [](fb::Param &p) { p.setString("2.25"); },
         "髙髙髙髙髙髙髙髙髙髙髙髙髙髙髙髙髙髙髙髙髙髙髙髙髙髙髙髙髙髙髙髙髙髙髙髙髙髙髙髙|2.2500"},
        {[&](fb::Param &p) { p.setString(spaced); }, [](fb::Param &p) { p.setInt(7); }, "abc|7.0000"},
        {[](fb::Param &p) { p.setInt(12); }, [](fb::Param &p) { p.setScaled(-123456789012345678LL, -4); },
         "12|-12345678901234.5678"},
        {[](fb::Param &p) { p.setString(""); }, [](fb::Param &p) { p.setCurrency(Currency::fromRaw(5)); }, "|0.0005"},
    };
    fb::Query ins(*tr);
    ins.setSql("INSERT INTO T (ID, S, N) VALUES (:ID, :S, :N)");
    int id = 0;
    for (const Row &r : rows) {
        ins.paramByName("ID").setInt(++id);
        fb::Param s = ins.paramByName("S");
        fb::Param n = ins.paramByName("N");
        r.s(s);
        r.n(n);
        ASSERT_EQ(ins.execute(), 1u) << r.expected;
    }
    fb::Query q(*tr);
    // A NULL operand makes the whole || expression NULL, so each side is replaced first. The mark
    // <null> also keeps a NULL apart from the empty text of the last row.
    q.setSql("SELECT COALESCE(TRIM(TRAILING FROM S), '<null>') || '|' || COALESCE(CAST(N AS VARCHAR(32)), '<null>') "
             "FROM T ORDER BY ID");
    QStringList stored;
    for (q.open(); !q.eof(); q.next())
        stored << q.field(0).asString();
    QStringList expected;
    for (const Row &r : rows)
        expected << QString::fromUtf8(r.expected);
    EXPECT_EQ(stored, expected);
}

TEST_F(QueryTest, ParameterBlobDescription)
{
    fb::Query q(*tr);
    q.setSql("INSERT INTO T (ID, S, TB, BB) VALUES (:ID, :S, :TB, :BB)");
    int subType = -1;
    unsigned charSet = 0;
    // Indexes start at 0 in marker order, so 1 is :S. The description comes from the statement
    // alone; no value has been bound yet.
    EXPECT_FALSE(q.paramIsBlob(1));
    EXPECT_TRUE(q.paramIsBlob(2, &subType, &charSet));
    EXPECT_EQ(subType, 1);
    EXPECT_EQ(charSet, 4u); // UTF8
    EXPECT_TRUE(q.paramIsBlob(3, &subType));
    EXPECT_EQ(subType, 0);
    // Four parameters have the indexes 0 to 3, so 4 is just past the end.
    EXPECT_THROW(q.paramIsBlob(4), fb::Error);
}

TEST_F(QueryTest, FieldsByNameOrIndexAndUsageErrors)
{
    insertWith(1, "S", [](fb::Param &p) { p.setString("one"); });
    fb::Query q(*tr);
    q.setSql("SELECT ID AS Row_Id, S, COUNT(*) OVER () FROM T");
    q.open();
    EXPECT_EQ(q.fieldCount(), 3);
    // The server folds the unquoted alias to upper case and names the unaliased count COUNT.
    // Lookups by name ignore case, as the next checks show.
    EXPECT_EQ(q.fieldNames(), (QStringList{"ROW_ID", "S", "COUNT"}));
    EXPECT_EQ(q.fieldByName("row_id").asInt(), 1);
    EXPECT_EQ(q.field(1).asString(), "one");
    EXPECT_EQ(q.field(1).name(), "S");
    EXPECT_TRUE(q.hasField("Count"));
    EXPECT_FALSE(q.hasField("NOPE"));

    // Errors of use carry code 0 and a message, which sets them apart from server errors with
    // their Firebird codes. The action is passed as a lambda so that it runs inside the try.
    auto expectUsageError = [](auto action) {
        try {
            action();
            ADD_FAILURE() << "no error";
        } catch (const fb::Error &e) {
            EXPECT_EQ(e.code(), 0);
            EXPECT_FALSE(e.message().isEmpty());
        }
    };
    expectUsageError([&] { q.fieldByName("NOPE"); });
    expectUsageError([&] { q.field(3); });
    expectUsageError([&] { q.paramByName("NOPE"); });

    // An empty result is at its end at once and has no current row.
    q.setSql("SELECT S FROM T WHERE ID = :ID");
    q.paramByName("ID").setInt(99);
    q.open();
    EXPECT_TRUE(q.eof());
    EXPECT_FALSE(q.next());
    expectUsageError([&] { q.field(0).asString(); });
    // open() is for statements that return rows.
    q.setSql("DELETE FROM T WHERE ID = 99");
    expectUsageError([&] { q.open(); });
}

TEST_F(QueryTest, SelectableAndExecutableProcedures)
{
    // tr is ended here and started again below, so that its new transaction begins after both
    // procedures have been committed.
    tr->commit();
    // exec turns the parameter check off, so :N in the procedure body reaches the server as a
    // variable and is not taken for a marker.
    fbtest::exec(db, "CREATE PROCEDURE RANGE_ROWS (N INTEGER) RETURNS (K INTEGER, SQ BIGINT) AS "
                     "BEGIN K = 1; WHILE (K <= :N) DO BEGIN SQ = K * K; SUSPEND; K = K + 1; END END");
    fbtest::exec(db, "CREATE PROCEDURE ADD_TAX (AMOUNT NUMERIC(18,4), RATE INTEGER) "
                     "RETURNS (TAX NUMERIC(18,4), TOTAL NUMERIC(18,4)) AS "
                     "BEGIN TAX = :AMOUNT * :RATE / 100; TOTAL = :AMOUNT + TAX; END");
    tr->start();

    fb::Query q(*tr);
    q.setSql("SELECT * FROM RANGE_ROWS(:N)");
    q.paramByName("N").setInt(4);
    QList<qint64> squares;
    for (q.open(); !q.eof(); q.next())
        squares << q.fieldByName("SQ").asInt64();
    EXPECT_EQ(squares, (QList<qint64>{1, 4, 9, 16}));

    q.setSql("EXECUTE PROCEDURE ADD_TAX(:AMOUNT, :RATE)");
    q.paramByName("AMOUNT").setCurrency(Currency::fromRaw(12345678)); // 1234.5678
    q.paramByName("RATE").setInt(10);
    q.execute();
    // The tax is cut, not rounded: 12345678 * 10 / 100 is 1234567.8 ten-thousandths and 1234567 is
    // kept. The total is then 12345678 + 1234567 = 13580245.
    EXPECT_EQ(q.fieldByName("TAX").asCurrency().raw(), 1234567);
    EXPECT_EQ(q.fieldByName("TOTAL").asCurrency().raw(), 13580245);
    // open() gives the same single row.
    q.open();
    ASSERT_FALSE(q.eof());
    EXPECT_EQ(q.fieldByName("TOTAL").asString(), "1358.0245");
    EXPECT_FALSE(q.next());
}

// An EXECUTE BLOCK's "?" inputs bound by the names given to its markers; a
// name given twice takes one value; the statement runs again with new values.
TEST_F(QueryTest, ExecuteBlockMarkersBoundByName)
{
    for (int i = 1; i <= 6; ++i)
        insertWith(i, "I", [i](fb::Param &p) { p.setInt(i * 10); });
    fb::Query q(*tr);
    // With the check on, the block's own variables such as :A and :K would be taken for
    // parameters. The inputs are therefore written as ? and named separately.
    q.setParamCheck(false);
    q.setSql("EXECUTE BLOCK (A INTEGER = ?, B INTEGER = ?, C INTEGER = ?) RETURNS (K INTEGER, V INTEGER) AS "
             "BEGIN FOR SELECT ID, I FROM T WHERE ID BETWEEN :A AND :B AND I <> :C * 10 ORDER BY ID "
             "INTO :K, :V DO SUSPEND; END");
    // Names go to the ? markers from left to right, so the first and third inputs share one
    // parameter and paramCount is 2.
    q.setMarkerNames({"a", "b", "a"});
    EXPECT_EQ(q.paramCount(), 2);
    auto rows = [&](int a, int b) {
        q.paramByName("A").setInt(a);
        q.paramByName("B").setInt(b);
        QList<int> got;
        for (q.open(); !q.eof(); q.next())
            got << q.field(0).asInt() * 1000 + q.field(1).asInt();
        q.close();
        return got;
    };
    // C takes A's value, so the row whose I equals A * 10 is left out.
    EXPECT_EQ(rows(2, 4), (QList<int>{3030, 4040}));
    // With A = 1 the row left out is the one with I = 10, so the second run has used its new
    // values and not those of the first.
    EXPECT_EQ(rows(1, 6), (QList<int>{2020, 3030, 4040, 5050, 6060}));
    q.setParamCheck(true);
    // Marker names belong to statements whose text is not parsed for names, so with the check on
    // the call is refused.
    EXPECT_THROW(q.setMarkerNames({"A"}), fb::Error);
}

TEST_F(QueryTest, CommitClosesOpenCursorsButKeepsTheStatement)
{
    for (int i = 1; i <= 3; ++i)
        insertWith(i, "S", [](fb::Param &p) { p.setString("r"); });
    fb::Query q(*tr);
    q.setSql("SELECT ID FROM T ORDER BY ID");
    q.open();
    ASSERT_TRUE(q.isOpen());
    // The commit closes the cursor under q. After it, eof is true and next answers false without
    // raising an error, so a loop over q would simply end.
    tr->commit();
    EXPECT_FALSE(q.isOpen());
    EXPECT_TRUE(q.eof());
    EXPECT_FALSE(q.next());
    EXPECT_THROW(q.open(), fb::Error); // no active transaction
    tr->start();
    // No setSql is needed: the statement text survived the commit, and open reads from the first
    // row again.
    q.open();
    EXPECT_EQ(q.field(0).asInt(), 1);
}

// The bytes of a VARCHAR without a copy: what asString decodes, trailing
// blanks kept; every other kind of column and NULL answer false.
TEST_F(QueryTest, TextBytesOfAVarcharWithoutACopy)
{
    // The blank at the end matters: the view and asString must both keep it.
    const QString text = QStringLiteral("髙㈱ 1390 ");
    insertWith(1, "S", [&](fb::Param &p) { p.setString(text); });
    insertWith(2, "C", [&](fb::Param &p) { p.setString(QStringLiteral("ab")); });
    insertWith(3, "I", [&](fb::Param &p) { p.setInt(7); });
    insertWith(4, "O", [&](fb::Param &p) { p.setBytes(QByteArray("\x01\x02", 2)); });
    insertWith(5, "S", [&](fb::Param &p) { p.setNull(); });
    const struct {
        int id;
        const char *column;
        bool bytes;
    } cases[] = {{1, "S", true}, {2, "C", false}, {3, "I", false}, {4, "O", false}, {5, "S", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        fb::Query q(*tr);
        selectRow(q, QString::fromLatin1(c.column), c.id);
        // A QByteArrayView owns no memory, so it is read while q is still on the row it came from.
        QByteArrayView bytes;
        EXPECT_EQ(q.field(0).textBytes(bytes), c.bytes);
        if (c.bytes) {
            EXPECT_EQ(QByteArray(bytes.data(), bytes.size()), text.toUtf8());
            EXPECT_EQ(QString::fromUtf8(bytes), q.field(0).asString());
        }
    }
}

// A cursor reads many rows; an error on one row reaches the caller and the
// same statement then runs again from the start.
TEST_F(QueryTest, AFetchErrorMidwayLeavesTheStatementUsable)
{
    for (int id = 1; id <= 5; ++id)
        insertWith(id, "I", [&](fb::Param &p) { p.setInt(id); });
    fb::Query q(*tr);
    // The rows give 12 / -2 = -6 and 12 / -1 = -12, and the third divides by zero.
    q.setSql("SELECT 12 / (I - 3) FROM T ORDER BY ID");
    int rows = 0;
    try {
        for (q.open(); !q.eof(); q.next())
            ++rows;
        FAIL() << "no error for a division by zero";
    } catch (const fb::Error &) {
    }
    // Both rows before the failing one must be delivered; the error is raised only by the step
    // onto the third.
    EXPECT_EQ(rows, 2);
    q.close();
    q.setSql("SELECT I FROM T WHERE I <> 3 ORDER BY ID");
    QList<int> seen;
    for (q.open(); !q.eof(); q.next())
        seen << q.field(0).asInt();
    EXPECT_EQ(seen, (QList<int>{1, 2, 4, 5}));
}

} // namespace
