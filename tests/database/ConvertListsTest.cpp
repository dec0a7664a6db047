// The switch lists of the migration and the pure helpers of its loader and
// repairs: statement texts, the SQL file reader, the address re-split, the
// version memo and the information file.
#include "database/ConvertSqlReader.h"
#include "database/ConvertSwitchLists.h"
#include "database/DataConvertFb30.h"
#include "foundation/DisplayWidth.h"
#include "platform/os/Cp932.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QTemporaryDir>

namespace {

// Data types 1 and 2 share the standard lists; 3 and the unknown type 0 share the other ones. The
// counts are pinned so that an entry lost or added by accident shows at once.
TEST(ConvertSwitchLists, CountsPerDataType)
{
    struct Case {
        int dataType;
        int triggers;
        int constraints;
    };
    for (const Case &c : {Case{1, 51, 169}, Case{2, 51, 169}, Case{3, 50, 202}, Case{0, 50, 202}}) {
        SCOPED_TRACE(c.dataType);
        EXPECT_EQ(TriggerSwitchStatements(c.dataType, false).size(), c.triggers);
        // Mode 0 drops the constraints and mode 1 adds them again. Both must cover the same
        // number, or a migration would end with fewer constraints than it began with. Other modes
        // give no statements at all.
        EXPECT_EQ(ConstraintSwitchStatements(c.dataType, 0).size(), c.constraints);
        EXPECT_EQ(ConstraintSwitchStatements(c.dataType, 1).size(), c.constraints);
        EXPECT_EQ(IndexSwitchStatements(true).size(), 13);
        EXPECT_TRUE(ConstraintSwitchStatements(c.dataType, 2).isEmpty());
        EXPECT_TRUE(ConstraintSwitchStatements(c.dataType, -1).isEmpty());
    }
    // 165 constraints are in both lists.
    int both = 0;
    // With 165 shared entries, 169 - 165 = 4 constraints belong to the standard list alone and 202
    // - 165 = 37 to the other one.
    for (const TConvertConstraint &c : ConvertAllConstraints())
        both += c.Lists == FkLists::Both;
    EXPECT_EQ(both, 165);
}

TEST(ConvertSwitchLists, StatementForms)
{
    // One data type for each of the two lists.
    for (int dt : {1, 3}) {
        const QStringList drop = ConstraintSwitchStatements(dt, 0);
        const QStringList add = ConstraintSwitchStatements(dt, 1);
        // The exact text matters, including the end: the DROP form has no semicolon, the ADD form
        // has one.
        EXPECT_EQ(drop.first(), QStringLiteral("ALTER TABLE \"ACCDEF2\" DROP CONSTRAINT \"ACCDEF2_C01\""));
        EXPECT_EQ(add.first(), QStringLiteral("ALTER TABLE \"ACCDEF2\" ADD CONSTRAINT \"ACCDEF2_C01\" FOREIGN KEY "
                                              "(\"KCODE\") REFERENCES \"KAMOKUMST\" (\"KCODE\") ON UPDATE CASCADE ON "
                                              "DELETE NO ACTION;"));
        // The constraint's name cannot be built from its table: UTIWAKE10A carries UTIWAKE10_C01
        // and KS_BUMONHB carries KSBUMONHB_C01. The list must hold both names.
        EXPECT_TRUE(drop.contains(QStringLiteral("ALTER TABLE \"UTIWAKE10A\" DROP CONSTRAINT \"UTIWAKE10_C01\"")));
        EXPECT_TRUE(drop.contains(QStringLiteral("ALTER TABLE \"KS_BUMONHB\" DROP CONSTRAINT \"KSBUMONHB_C01\"")));
        EXPECT_TRUE(drop.contains(QStringLiteral("ALTER TABLE \"TANAOROSI_HOSEI\" DROP CONSTRAINT \"TANAOROSI_C01\"")));
        // A key over two columns keeps the same column order on both sides of the reference.
        EXPECT_TRUE(add.contains(QStringLiteral(
            "ALTER TABLE \"KAMOKU_SZ\" ADD CONSTRAINT \"KAMOKU_SZ_C03\" FOREIGN KEY (\"KCODE\", \"HCODE\") REFERENCES "
            "\"HOJOMST\" (\"KCODE\", \"HCODE\") ON UPDATE CASCADE ON DELETE CASCADE;")));
        // This constraint has no rule for updates, so the ON UPDATE part is left out entirely.
        EXPECT_TRUE(add.contains(QStringLiteral(
            "ALTER TABLE \"KS_BUMONHB\" ADD CONSTRAINT \"KSBUMONHB_C01\" FOREIGN KEY (\"KS_REC\") REFERENCES "
            "\"KS_SISAN\" (\"REC\") ON DELETE CASCADE;")));
        // The two tables checked next are each in one list only: KOBETU_GROUPLIST in the standard
        // one, MDT_TANPO in that of data type 3.
        const bool standard = dt != 3;
        EXPECT_EQ(drop.contains(QStringLiteral("ALTER TABLE \"KOBETU_GROUPLIST\" DROP CONSTRAINT \"KOBETU_GROUPLIST_C01\"")),
                  standard);
        EXPECT_EQ(drop.contains(QStringLiteral("ALTER TABLE \"MDT_TANPO\" DROP CONSTRAINT \"MDT_TANPO_C01\"")), !standard);
        // Ascending by table, then name, by character code.
        const auto tekdicti2 = drop.indexOf(QStringLiteral("ALTER TABLE \"TEKDICTI_2\" DROP CONSTRAINT \"TEKDICTI_2_C01\""));
        // The names differ first after TEKDIC, where T (0x54) comes before the underscore (0x5F).
        // A sort by language rules could put them the other way round.
        const auto tekdic2 = drop.indexOf(QStringLiteral("ALTER TABLE \"TEKDIC_2\" DROP CONSTRAINT \"TEKDIC_2_C01\""));
        // indexOf answers -1 for a missing entry, which would pass the comparison below unnoticed.
        ASSERT_GE(tekdicti2, 0);
        EXPECT_LT(tekdicti2, tekdic2);
    }
    const auto all = ConvertAllConstraints();
    for (size_t i = 1; i < all.size(); ++i) {
        // The NUL byte between table and name is lower than any character of a name, so a table
        // sorts before a longer one that begins with the same letters. As the comparison is
        // strict, it also rules out duplicates.
        const QByteArray a = QByteArray(all[i - 1].Table) + '\0' + all[i - 1].Name;
        const QByteArray b = QByteArray(all[i].Table) + '\0' + all[i].Name;
        EXPECT_LT(a, b) << all[i].Name;
    }
    // The first flag value switches triggers off; the index call with true switches on. The
    // trigger and index forms have no semicolon either.
    EXPECT_EQ(TriggerSwitchStatements(1, false).first(), QStringLiteral("ALTER TRIGGER \"ACCDEF1_AFTER_UPDATE\" INACTIVE"));
    EXPECT_EQ(IndexSwitchStatements(true).last(), QStringLiteral("ALTER INDEX \"IDX_SIWAKE2_A01\" ACTIVE"));
    const QStringList t3 = ConvertTriggerNames(3);
    EXPECT_FALSE(t3.contains(QStringLiteral("KOBETU_AFTER_INSET")));
    // The plus 1 asks for direct neighbours. The triggers do not follow the alphabet:
    // SISETUMST_BEFORE_INSERT stands right before SISETUMST_AFTER_INSERT.
    EXPECT_EQ(t3.indexOf(QStringLiteral("SISETUMST_BEFORE_INSERT")) + 1, t3.indexOf(QStringLiteral("SISETUMST_AFTER_INSERT")));
    EXPECT_EQ(t3.indexOf(QStringLiteral("SISETUMST_AFTER_INSERT3")) + 1, t3.indexOf(QStringLiteral("SISETUMST_BEFORE_UPDATE")));
}

// Runs the reader over CP932 bytes; answers the statements or the error.
// Reading while recognising the INSERTs must give the same statements and
// errors, and recognise a statement exactly when ParseConvertInsert does and
// it names the file's table.
QStringList readAll(const QByteArray &bytes, const QString &table, QString *error = nullptr)
{
    // Slot 0 holds the plain run and slot 1 the recognising one; the two are compared at the end.
    QStringList results[2];
    QString errors[2];
    for (int recognising = 0; recognising < 2; ++recognising) {
        QBuffer buf;
        // The data must be set before open(), as QBuffer does not take new data while it is open.
        buf.setData(bytes);
        buf.open(QIODevice::ReadOnly);
        // The path is there for the error texts; the bytes come from the buffer and no such file
        // has to exist.
        TConvertSqlReader reader(buf, QStringLiteral("X:\\cv\\%1.sql").arg(table), table);
        QString s;
        TConvertInsert insert;
        try {
            while (recognising ? reader.next(s, &insert) : reader.next(s)) {
                results[recognising] << s;
                if (recognising) {
                    TConvertInsert again;
                    // recognised() speaks of the statement that next() has just returned, so it is
                    // asked inside the loop, against a fresh parse of the same text.
                    EXPECT_EQ(reader.recognised(), ParseConvertInsert(s, again) && again.Table == table) << s.toStdString();
                }
            }
        } catch (const EConvertSqlError &e) {
            errors[recognising] = e.message();
            // The error takes one place in the list behind the statements read before it. A test
            // thus sees how far the reader came, and the size counts the marker too.
            results[recognising] << QStringLiteral("<error>");
        }
    }
    EXPECT_EQ(results[1], results[0]);
    EXPECT_EQ(errors[1], errors[0]);
    if (error)
        *error = errors[0];
    return results[0];
}

TEST(ConvertSqlReader, StatementTable)
{
    // The text is given decoded and is encoded to CP932 for the reader; expected is what readAll
    // answers, with "<error>" as its last entry after a failure.
    struct Case {
        const char *name;
        QString text;
        QStringList expected;
    };
    // Ends inside an open text literal, so each case that uses it has to close the literal itself.
    const QString ins = QStringLiteral("INSERT INTO T (A,B) VALUES (1,'");
    // A statement ends at ");" at the end of a line, and only outside a literal. %CL%, %CR% and
    // %LF% become line breaks; in %%CL%% only the inner %CL% is replaced and the outer percent
    // signs stay. Blank lines give nothing. Anything but an INSERT of plain values into the file's
    // own table is an error, so a file cannot bring in another statement, a sub-select or a
    // RETURNING part.
    const QList<Case> cases = {
        {"one line", ins + QStringLiteral("x');\r\n"), {ins + QStringLiteral("x');")}},
        {"two statements, no final line break", ins + QStringLiteral("x');\r\n") + ins + QStringLiteral("y');"),
         {ins + QStringLiteral("x');"), ins + QStringLiteral("y');")}},
        {"escaped CR LF", ins + QStringLiteral("a%CL%b');\r\n"), {ins + QStringLiteral("a\r\nb');")}},
        {"doubled percent", ins + QStringLiteral("%%CL%%');\n"), {ins + QStringLiteral("%\r\n%');")}},
        {"CR and LF escapes", ins + QStringLiteral("a%CR%b%LF%c');\n"), {ins + QStringLiteral("a\rb\nc');")}},
        {"value over two lines", ins + QStringLiteral("first\r\nsecond');\r\n"),
         {ins + QStringLiteral("first\r\nsecond');")}},
        {"value line ending in ');'", ins + QStringLiteral("a);\r\nb');\r\n"), {ins + QStringLiteral("a);\r\nb');")}},
        {"');' inside a value", ins + QStringLiteral("f(x);'' \\');\r\n"), {ins + QStringLiteral("f(x);'' \\');")}},
        {"quoted table and names", QStringLiteral("insert into \"T\" (\"A\") values (-1.5);\n"),
         {QStringLiteral("insert into \"T\" (\"A\") values (-1.5);")}},
        {"no column list, null, date", QStringLiteral("INSERT INTO T VALUES (NULL, DATE '2024-03-05', TIMESTAMP '2024-03-05 09:07:02');\n"),
         {QStringLiteral("INSERT INTO T VALUES (NULL, DATE '2024-03-05', TIMESTAMP '2024-03-05 09:07:02');")}},
        {"binary string", QStringLiteral("INSERT INTO T (A) VALUES (x'00FF2729');\n"),
         {QStringLiteral("INSERT INTO T (A) VALUES (x'00FF2729');")}},
        {"binary string not hex", QStringLiteral("INSERT INTO T (A) VALUES (x'0G');\n"), {QStringLiteral("<error>")}},
        {"empty file", QString(), {}},
        {"blank lines only", QStringLiteral("\r\n\r\n"), {}},
        {"unterminated last statement", ins + QStringLiteral("x');\r\n") + ins + QStringLiteral("y'"),
         {ins + QStringLiteral("x');"), QStringLiteral("<error>")}},
        {"unterminated literal", ins + QStringLiteral("x);\r\n"), {QStringLiteral("<error>")}},
        {"another table", QStringLiteral("INSERT INTO U (A) VALUES (1);\n"), {QStringLiteral("<error>")}},
        {"delete", QStringLiteral("DELETE FROM T WHERE (1=1);\n"), {QStringLiteral("<error>")}},
        {"second statement glued", QStringLiteral("INSERT INTO T (A) VALUES (1); DROP TABLE T; SELECT (1);\n"),
         {QStringLiteral("<error>")}},
        {"sub-select as value", QStringLiteral("INSERT INTO T (A) VALUES ((SELECT PASWORD FROM TUSIN_ID));\n"),
         {QStringLiteral("<error>")}},
        {"insert from select", QStringLiteral("INSERT INTO T SELECT * FROM U WHERE (A IN (1));\n"),
         {QStringLiteral("<error>")}},
        {"returning", QStringLiteral("INSERT INTO T (A) VALUES (1) RETURNING (A);\n"), {QStringLiteral("<error>")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readAll(cp932::encode(c.text), QStringLiteral("T")), c.expected);
    }
}

// What the loader binds of a statement, or "<as written>" when the statement
// runs as it stands.
QString parsedInsert(const QString &AStatement)
{
    // Writes the parsed statement as one line of text, so that the table below can compare head,
    // kinds and values in a single step.
    TConvertInsert insert;
    // False is no error here: it means that the statement is not taken apart into values.
    if (!ParseConvertInsert(AStatement, insert))
        return QStringLiteral("<as written>");
    QStringList values;
    for (const TConvertValue &v : insert.Values) {
        switch (v.Kind) {
        case TConvertValue::TKind::Null:
            values << QStringLiteral("NULL");
            break;
        case TConvertValue::TKind::Text:
            // The brackets make an empty text and blanks at the ends visible.
            values << QLatin1Char('[') + v.Text + QLatin1Char(']');
            break;
        case TConvertValue::TKind::Number:
            // A number is kept as an integer and a power of ten, so no decimal is rounded:
            // 1234.5000 becomes 12345000 with scale -4, trailing zeros included.
            values << QStringLiteral("%1e%2").arg(v.Number).arg(v.Scale);
            break;
        case TConvertValue::TKind::Date:
            values << QStringLiteral("D[%1]").arg(v.Text);
            break;
        case TConvertValue::TKind::Time:
            values << QStringLiteral("T[%1]").arg(v.Text);
            break;
        case TConvertValue::TKind::Stamp:
            values << QStringLiteral("TS[%1]").arg(v.Text);
            break;
        case TConvertValue::TKind::Binary:
            values << QStringLiteral("X[%1]").arg(QString::fromLatin1(v.Bytes.toHex()));
            break;
        }
    }
    // Head is the rebuilt start of the statement: INSERT INTO and unquoted names in upper case,
    // single blanks between the parts, quoted names unchanged.
    return insert.Head + QStringLiteral(" | ") + values.join(QLatin1Char(' '));
}

// The recogniser binds a statement whole or not at all. One value it does not fully understand,
// such as TRUE or 1+2, leaves the entire statement as written, since a wrong guess would store a
// wrong value without any error.
TEST(ConvertSqlReader, InsertRecogniserBindsOnlyWhatItFullyUnderstands)
{
    struct Case {
        const char *name;
        QString statement;
        QString expected;
    };
    const QString as = QStringLiteral("<as written>");
    // The limits lie where the integer form ends: 9223372036854775807 is bound with either sign,
    // -9223372036854775808 is not; 18 decimals are bound, 19 are not. Leading zeros drop out, so
    // 007.50 gives 750 with scale -2. Blanks and digits count only in their ASCII form, and a
    // missing semicolon is enough to refuse.
    const QList<Case> cases = {
        {"texts, numbers, null", QStringLiteral("INSERT INTO SIWAKE (REC,KNAME,NUK,HIZUKE) VALUES (1,'現金',1234.5000,NULL);"),
         QStringLiteral("INSERT INTO SIWAKE (REC,KNAME,NUK,HIZUKE) | 1e0 [現金] 12345000e-4 NULL")},
        {"quotes, empty text, line break, ');' in a value",
         QStringLiteral("INSERT INTO T (A,B,C) VALUES ('it''s','','a);\r\nb');"),
         QStringLiteral("INSERT INTO T (A,B,C) | [it's] [] [a);\r\nb]")},
        {"signs, fractions, leading zeros",
         QStringLiteral("INSERT INTO T (A,B,C,D,E) VALUES (-5, +7, -0.0001, .5, 007.50);"),
         QStringLiteral("INSERT INTO T (A,B,C,D,E) | -5e0 7e0 -1e-4 5e-1 750e-2")},
        {"64-bit bounds", QStringLiteral("INSERT INTO T (A,B) VALUES (9223372036854775807,-9223372036854775807);"),
         QStringLiteral("INSERT INTO T (A,B) | 9223372036854775807e0 -9223372036854775807e0")},
        {"18 decimals", QStringLiteral("INSERT INTO T (A) VALUES (0.123456789012345678);"),
         QStringLiteral("INSERT INTO T (A) | 123456789012345678e-18")},
        {"typed literals and binary",
         QStringLiteral("INSERT INTO T (A,B,C,D) VALUES (DATE '2024-03-05',TIME '09:07:02',TIMESTAMP '2024-03-05 09:07:02.1000',x'00ff27');"),
         QStringLiteral("INSERT INTO T (A,B,C,D) | D[2024-03-05] T[09:07:02] TS[2024-03-05 09:07:02.1000] X[00ff27]")},
        {"lower case, quoted names, no column list, spread over lines",
         QStringLiteral("insert into \"Tbl x\"\r\n(\"a\", b$1)\r\nvalues\t(1,\r\n'y');"),
         QStringLiteral("INSERT INTO \"Tbl x\" (\"a\",B$1) | 1e0 [y]")},
        {"no column list", QStringLiteral("INSERT INTO T VALUES (1);"), QStringLiteral("INSERT INTO T | 1e0")},
        // Left to the engine.
        {"boolean", QStringLiteral("INSERT INTO T (A) VALUES (TRUE);"), as},
        {"exponent", QStringLiteral("INSERT INTO T (A) VALUES (1.5E3);"), as},
        {"beyond 64 bits", QStringLiteral("INSERT INTO T (A) VALUES (-9223372036854775808);"), as},
        {"19 decimals", QStringLiteral("INSERT INTO T (A) VALUES (0.1234567890123456789);"), as},
        {"two points", QStringLiteral("INSERT INTO T (A) VALUES (1.2.3);"), as},
        {"point without decimals", QStringLiteral("INSERT INTO T (A) VALUES (1.);"), as},
        {"double sign", QStringLiteral("INSERT INTO T (A) VALUES (--1);"), as},
        {"expression", QStringLiteral("INSERT INTO T (A) VALUES (1+2);"), as},
        {"function", QStringLiteral("INSERT INTO T (A) VALUES (CURRENT_TIMESTAMP);"), as},
        {"concatenation", QStringLiteral("INSERT INTO T (A) VALUES ('a' || 'b');"), as},
        {"character set introducer", QStringLiteral("INSERT INTO T (A) VALUES (_UTF8 'a');"), as},
        {"date word", QStringLiteral("INSERT INTO T (A) VALUES (DATE 'TODAY');"), as},
        {"odd hex", QStringLiteral("INSERT INTO T (A) VALUES (X'0');"), as},
        {"name with a non-ASCII letter", QStringLiteral("INSERT INTO T (列) VALUES (1);"), as},
        {"name starting with _", QStringLiteral("INSERT INTO T (_A) VALUES (1);"), as},
        {"full-width blank between tokens", QStringLiteral("INSERT INTO T (A) VALUES (1,\u3000'a');"), as},
        {"full-width digit", QStringLiteral("INSERT INTO T (A) VALUES (\uFF11);"), as},
        {"comment", QStringLiteral("INSERT INTO T (A) VALUES (1 /* c */);"), as},
        {"no semicolon", QStringLiteral("INSERT INTO T (A) VALUES (1)"), as},
        {"a second statement", QStringLiteral("INSERT INTO T (A) VALUES (1); DELETE FROM T;"), as},
        {"returning", QStringLiteral("INSERT INTO T (A) VALUES (1) RETURNING A;"), as},
        {"update", QStringLiteral("UPDATE T SET A=1;"), as},
        {"empty", QString(), as},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Compared as std::string, so that a mismatch is printed as text.
        EXPECT_EQ(parsedInsert(c.statement).toStdString(), c.expected.toStdString());
    }
}

// The line in the error is that of the file, counted from 1, not the number of the statement.
TEST(ConvertSqlReader, ErrorsNameFileAndLine)
{
    QString error;
    const QByteArray bytes = "INSERT INTO T (A) VALUES (1);\r\nINSERT INTO T (A) VALUES (2);\r\n"
                             "UPDATE T SET A=(3);\r\n";
    // Two statements and the error marker make 3.
    EXPECT_EQ(readAll(bytes, QStringLiteral("T"), &error).size(), 3);
    EXPECT_TRUE(error.contains(QStringLiteral("X:\\cv\\T.sql"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("3 行目"))) << error.toStdString();

    readAll("INSERT INTO T (A) VALUES (1);\n\nINSERT INTO T (A) VALUES ('open\n", QStringLiteral("T"), &error);
    EXPECT_TRUE(error.contains(QStringLiteral("3 行目"))) << error.toStdString();
}

TEST(ConvertSqlReader, Cp932Text)
{
    // The second byte of ソ and of 表 is 0x5C in CP932, the code of the backslash, and 表 stands
    // right before the closing quote. The other characters include 髙 and ①, which plain Shift_JIS
    // lacks. Work on single bytes or with the wrong table would spoil the text.
    const QString text = QStringLiteral("INSERT INTO T (A) VALUES ('髙橋①～ソ表');\r\n");
    EXPECT_EQ(readAll(cp932::encode(text), QStringLiteral("T")), QStringList{text.trimmed()});
}

TEST(ConvertRepairs, ResplitTable)
{
    const QString nineteen = QStringLiteral("東京都千代田区丸の内一丁目二番三号ビル"); // 19 full-width
    // The expected values cut this text at fixed positions, so its length is checked first.
    ASSERT_EQ(nineteen.size(), 19);
    // The width counts display columns, where a full-width character takes two. It is the room of
    // the first part.
    struct Case {
        const char *name;
        QString value;
        int width;
        QString expected;
    };
    // The cut goes by columns, the padding by characters. With width 22, 11 full-width characters
    // fill 22 columns, and 11 blanks bring the first part to 22 characters. In "straddling", A and
    // ten full-width characters take 21 columns; the next would need columns 22 and 23, so it
    // moves on and 11 blanks follow. Blanks at both ends and at the start of the second part are
    // dropped, and an empty address stays empty instead of being padded.
    const QList<Case> cases = {
        {"19 full-width", nineteen, 22, nineteen.left(11) + QString(11, QLatin1Char(' ')) + nineteen.mid(11)},
        {"22 columns", QStringLiteral("ABCDEFGHIJKLMNOPQRSTUV"), 22, QStringLiteral("ABCDEFGHIJKLMNOPQRSTUV")},
        {"short and blanks", QStringLiteral("  大阪市  "), 22, QStringLiteral("大阪市") + QString(19, QLatin1Char(' '))},
        {"empty", QString(), 22, QString()},
        // Column 22 and 23 hold one full-width character: it goes to the second part.
        {"straddling", QStringLiteral("A") + QString(11, QChar(0x3042)) + QStringLiteral("BC"), 22,
         QStringLiteral("A") + QString(10, QChar(0x3042)) + QString(11, QLatin1Char(' ')) + QChar(0x3042)
             + QStringLiteral("BC")},
        {"half-width second line", QStringLiteral("1234567890123456789012  Room 5"), 22,
         QStringLiteral("1234567890123456789012Room 5")},
        {"width 24", nineteen, 24, nineteen.left(12) + QString(12, QLatin1Char(' ')) + nineteen.mid(12)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ResplitAddress(c.value, c.width), c.expected);
    }
}

// The memo is one line with commas between the time, the number, the two names and a fixed last
// word.
TEST(ConvertRepairs, VersionMemo)
{
    const QDateTime at(QDate(2024, 3, 5), QTime(9, 7, 2));
    EXPECT_EQ(ConvertVersionMemo(at, 100001, QStringLiteral("山田"), QStringLiteral("PC01")),
              QStringLiteral("2024/03/05 09:07:02,100001,山田,PC01,コンバート"));
    // Uncut, this memo would have 151 characters: 22 up to the name, 120 for the name and 9 behind
    // it. The limit of 100 counts characters, not bytes.
    const QString memo = ConvertVersionMemo(at, 1, QString(120, QChar(0x540D)), QStringLiteral("PC"));
    EXPECT_EQ(memo.size(), 100);
}

TEST(ConvertInfoFile, KeysTemplatesAndBranchNames)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("convert_info.txt"));
    // The same body in three encodings has to give the same result. The CP932 bytes carry no mark,
    // the two Unicode forms start with their byte order mark.
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    // Keys are written in mixed case on purpose. A count that is no number, like x, reads as 0,
    // and so does the missing count of branch 02.
    const QString body = QStringLiteral("OpCode=3\r\napptype=1\r\nDATATYPE=2\r\ncodetype=4\r\nsqlcount=x\r\n"
                                        "gassandatakbn=10\r\ngassanchildcnt=2\r\ngassanchilddata01=C:\\旧\\005\r\n"
                                        "gassanchildsqlcount01=7\r\ngassanchilddata02=..\r\n");
    QByteArray utf16("\xFF\xFE");
    // size() counts UTF-16 units, so the number of bytes is twice that. utf16() gives the byte
    // order of the machine, which fits the mark FF FE on a little-endian one.
    utf16.append(reinterpret_cast<const char *>(body.utf16()), body.size() * 2);
    for (const Case &c : {Case{"cp932", cp932::encode(body)}, Case{"utf-8", "\xEF\xBB\xBF" + body.toUtf8()},
                          Case{"utf-16", utf16}}) {
        SCOPED_TRACE(c.name);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        // Closing writes out the buffered bytes before ReadConvertInfo opens the file by its path.
        f.close();
        const TConvertInfo info = ReadConvertInfo(path);
        EXPECT_EQ(info.OpCode, 3);
        EXPECT_EQ(info.AppType, 1);
        EXPECT_EQ(info.DataType, 2);
        EXPECT_EQ(info.CodeType, 4);
        EXPECT_EQ(info.SqlCount, 0);
        EXPECT_EQ(info.GassanDataKbn, 10);
        // An ASSERT, since the checks below index both branches.
        ASSERT_EQ(info.Branches.size(), 2);
        // Only the last part of the stored path is used: C:\旧\005 gives 005.
        EXPECT_EQ(ConvertBranchFolderName(info.Branches[0].Data), QStringLiteral("005"));
        EXPECT_EQ(info.Branches[0].SqlCount, 7);
        EXPECT_EQ(info.Branches[1].SqlCount, 0);
        // A branch whose path ends in ".." gives no folder name, though the branch itself stays in
        // the list.
        EXPECT_TRUE(ConvertBranchFolderName(info.Branches[1].Data).isEmpty());
    }
    // A missing file throws, so it cannot be mistaken for a file whose values are all 0.
    EXPECT_THROW(ReadConvertInfo(dir.filePath(QStringLiteral("missing.txt"))), std::runtime_error);

    // An empty answer means that there is no usable folder name. A name of dots could lead out of
    // the target folder, and a bare drive or a path ending in either kind of slash has no last
    // part.
    for (const char *bad : {"", ".", "..", "C:\\x\\..", "C:", "C:\\x\\", "C:\\x/", "convert.wk_"})
        EXPECT_TRUE(ConvertBranchFolderName(QString::fromUtf8(bad)).isEmpty()) << bad;
    EXPECT_EQ(ConvertBranchFolderName(QStringLiteral("\\\\srv\\d\\分散1")), QStringLiteral("分散1"));

    struct T {
        int dt, ct;
        const char *name;
    };
    // Data types 1 and 3 ignore the code type and always take 11 and 31. Data type 2 puts it in as
    // the second digit, so 2/4 gives init_acc24.fbK; 2/5 and 2/-1 give an empty name, as do
    // unknown data types.
    for (const T &t : {T{1, -1, "init_acc11.fbK"}, T{1, 9, "init_acc11.fbK"}, T{2, 1, "init_acc21.fbK"},
                       T{2, 4, "init_acc24.fbK"}, T{2, 5, ""}, T{2, -1, ""}, T{3, 0, "init_acc31.fbK"},
                       T{-1, 1, ""}, T{4, 1, ""}})
        EXPECT_EQ(ConvertTemplateName(t.dt, t.ct), QString::fromLatin1(t.name)) << t.dt << "," << t.ct;
}

} // namespace
