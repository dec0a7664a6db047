/*
 * Drives the journal text reader, the item encoders, the export and the import, first on byte
 * fixtures and plain strings, then on database copies made for the test. The database tests share
 * a fixture that fills the global company and operator records before it opens the source data
 * set, and puts them back afterwards. Entries enter through the journal writer or as hand-built
 * record lines, pass through a text file, and are read back from the tables. Committed state is
 * checked through separate transactions, so rows still open in the import's transaction don't show
 * there. Lines have 30 fields in the plain layout and 41 in merge mode, and most checks rest on
 * those positions.
 */
#include "datasets/SiwakeTextIO.h"

#include "datasets/SiwakeWrite.h"
#include "foundation/GlobalRecords.h"
#include "foundation/MessageSink.h"
#include "foundation/TextEncoding.h"
#include "platform/fb/Database.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/os/Cp932.h"
#include "support/TestDatabases.h"
#include "tax/SiwakeTaxCode.h"
#include "tax/TaxKbn.h"
#include "tax/ZeiRitu.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QMap>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

#include <functional>
#include <memory>

namespace {

using tvtest::TestDatabases;

// SetUp() puts this name into AccInf.SHOUGOU and fileOf() writes it as the first line by default.
// The two must agree for an import to go ahead: a file headed by another company makes
// fnSiwakeInput return false.
const QString Company = QStringLiteral("テスト商事株式会社");

// A file that can't be opened gives the same empty array as an empty file, so a comparison with
// non-empty bytes also proves that the file exists.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// The ASSERT macros need a function that returns void. A failure leaves this helper but not the
// test that called it, which goes on unless it checks for itself.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Records the boxes shown.
struct RecordingSink : IMessageSink {
    QStringList texts;
    // Answers with mrOk at once, so code that shows a box goes on without a user. The caption,
    // type and buttons are not recorded; tests can compare the text alone.
    int show(const QString &text, const QString &, MsgType, MsgButtons) override
    {
        texts << text;
        return mrOk;
    }
};

// Puts a recording sink in place for the life of the scope and gives the earlier one back at the
// end. The order of the fields matters: sink is built before the initialiser of previous hands out
// its address, and the destructor's body restores the old sink while this one still exists.
struct SinkScope {
    RecordingSink sink;
    IMessageSink *previous;
    SinkScope() : previous(setMessageSink(&sink)) {}
    ~SinkScope() { setMessageSink(previous); }
};

// Every line the reader gives up to the end of the file, with a "!" in
// front of one that did not decode cleanly.
QStringList readAll(const QString &path)
{
    TTextFile f;
    // EXPECT and not ASSERT, because a function that returns a value can't use the ASSERT macros.
    EXPECT_TRUE(f.Open(path, 'R'));
    QStringList lines;
    // The end is tested before the read, so a comment as the last line isn't known to be the last.
    // The read then skips it and finds nothing, which gives one empty string: the fixture that
    // ends in "//end" expects exactly that extra line.
    while (!f.AtEnd()) {
        QString line;
        bool clean = true;
        TTextIO::pcReadTextLine(f, line, clean);
        lines << (clean ? line : QStringLiteral("!") + line);
    }
    f.Close('R');
    return lines;
}

} // namespace

// The reader over byte fixtures: the code page, the marks, comments and line ends.
TEST(SiwakeTextRead, ByteFixtures)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The comment stands between the two text lines, so the reader must skip it in this code page
    // too: three lines go in and two come out.
    const QByteArray sjis = cp932::encode(QStringLiteral("会社\r\n//注記\r\n摘要\tＡ\r\n"));
    struct Case {
        const char *what;
        QByteArray bytes;
        QStringList lines;
    };
    // Puts 604 ASCII bytes (two slashes, 600 letters and a line end) before any byte that could
    // tell Shift_JIS from UTF-8. The expected lines show the outcome: the text is still taken as
    // UTF-8, so the later Shift_JIS line comes back with replacement characters and is marked as
    // not clean.
    const QByteArray ascii600 = "//" + QByteArray(600, 'x') + "\r\n";
    // The rules shown here: a leading mark is dropped, LF alone ends a line, a blank line counts
    // as a line, and a last line without a line end is still read. Of two U+FEFF inside one line
    // the first is removed and the second stays, so "a", mark, "b", mark, "c" becomes "ab", mark,
    // "c".
    const Case cases[] = {
        {"UTF-8 with mark", "\xEF\xBB\xBF" + QStringLiteral("会社\r\n摘要\r\n").toUtf8(),
         {QStringLiteral("会社"), QStringLiteral("摘要")}},
        {"UTF-8 without mark, LF only", QStringLiteral("会社\n摘要\n\n末尾").toUtf8(),
         {QStringLiteral("会社"), QStringLiteral("摘要"), QString(), QStringLiteral("末尾")}},
        {"Shift_JIS", sjis, {QStringLiteral("会社"), QStringLiteral("摘要\tＡ")}},
        {"U+FEFF inside a line: only the first goes",
         QStringLiteral("a\uFEFFb\uFEFFc\r\n").toUtf8(), {QStringLiteral("ab\uFEFFc")}},
        {"comments before the company line and between records",
         QStringLiteral("//a\r\n// b\r\n会社\r\n1\r\n//c\r\n2\r\n//end\r\n").toUtf8(),
         {QStringLiteral("会社"), QStringLiteral("1"), QStringLiteral("2"), QString()}},
        {"Shift_JIS after 600 ASCII bytes", ascii600 + "abc\r\n" + cp932::encode(QStringLiteral("摘要")) + "\r\n",
         {QStringLiteral("abc"), QStringLiteral("!") + QString::fromUtf8(cp932::encode(QStringLiteral("摘要")))}},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The counter gives each fixture a file of its own, r0.txt, r1.txt and so on, so a failed
        // write can't leave an earlier fixture's bytes to be read.
        const QString path = dir.filePath(QStringLiteral("r%1.txt").arg(n++));
        writeBytes(path, c.bytes);
        EXPECT_EQ(readAll(path), c.lines);
    }
}

// Fixes how quotes steer the splitter. A separator inside quotes comes back as a comma whatever
// the separator is, so a tab in a quoted item doesn't survive. An unclosed quote loses its own
// field and what follows: a, b, then an open quote gives two fields, a count the import would
// refuse. Empty first and last fields count, which matters because a record line may end in one.
TEST(SiwakeTextRead, SplitFields)
{
    struct Case {
        const char *what;
        QString line, sep;
        QStringList fields;
    };
    const QString t = QStringLiteral("\t");
    const Case cases[] = {
        {"tab separator", QStringLiteral("a\tb\tc"), t, {"a", "b", "c"}},
        {"quoted separator comes back as a comma", QStringLiteral("a\t\"b\tc\"\td"), t, {"a", "b,c", "d"}},
        {"quoted comma separator", QStringLiteral("a,\"b,c\",d"), QStringLiteral(","), {"a", "b,c", "d"}},
        {"quotes removed", QStringLiteral("\"a\"\t\"\"\t1"), t, {"a", "", "1"}},
        {"unclosed quote drops the rest", QStringLiteral("a\tb\t\"c\td"), t, {"a", "b"}},
        {"empty first and last fields", QStringLiteral("\tb\t"), t, {"", "b", ""}},
        {"blanks kept", QStringLiteral(" a \t b"), t, {" a ", " b"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TTextIO::pcSplitFields(c.line, c.sep), c.fields);
    }
}

TEST(SiwakeTextItems, EncodeDecodeAndLinks)
{
    // Outside merge mode: the mapping other programs rely on.
    EXPECT_EQ(EncodeTextItem(QStringLiteral("a\"b'c\td\r\ne")), QStringLiteral("a'b'cde"));
    // Decoding turns an apostrophe into a double quote and drops the line end. As encoding maps
    // both quote characters to the apostrophe, an original apostrophe comes back as a double
    // quote: this mapping is not reversible, which is why merge mode has its own.
    EXPECT_EQ(DecodeTextItem(QStringLiteral("a'b\"c\n")), QStringLiteral("a\"b\"c"));
    // Merge mode: lossless for both quotes, the escape character and look-alikes.
    for (const QString &s : {QStringLiteral("他社\"引用\"と'単'"), QStringLiteral("\\q\\a\\\\ \\"),
                             QStringLiteral("末尾\\"), QStringLiteral("𠮷€")}) {
        SCOPED_TRACE(s.toStdString());
        // Merge mode writes a double quote as \q and an apostrophe as \a, as the golden export
        // lines show. Text that already holds a backslash followed by q must therefore have its
        // backslash escaped, or decoding would turn it into a quote; the second sample tests that.
        const QString e = EncodeTextItem(s, true);
        // The splitter removes quotes and reads them as field limits, so an encoded item must hold
        // none. The next check covers the apostrophe, which the plain mapping would turn into a
        // double quote.
        EXPECT_FALSE(e.contains(u'"'));
        EXPECT_FALSE(e.contains(u'\''));
        EXPECT_EQ(DecodeTextItem(e, true), s);
    }
    struct Link {
        int kind, number;
        const char *text;
    };
    // Kinds 12, 13 and 14 have a mark of their own. A kind without one (9 here) and a number of 0
    // both give "0", the text for no link, so the kind is lost when the number is 0.
    for (const Link &l : {Link{12, 5, "振:5"}, Link{13, 1, "入:1"}, Link{14, 70, "出:70"}, Link{9, 5, "0"},
                          Link{12, 0, "0"}}) {
        EXPECT_EQ(LinkToText(l.kind, l.number), QString::fromUtf8(l.text));
    }
    struct Back {
        const char *text;
        bool ok;
        int kind, number;
    };
    for (const Back &b : {Back{"振:5", true, 12, 5}, Back{" 入　:12", true, 13, 12}, Back{"出:0", false, 0, 0},
                          Back{"0", false, 0, 0}, Back{"他:3", false, 0, 0}, Back{"振:x", false, 0, 0}}) {
        SCOPED_TRACE(b.text);
        // The start values are neither a valid result nor 0, so the refused cases prove that a
        // failed call sets both outputs to 0 and doesn't leave them alone.
        int kind = -1, number = -1;
        EXPECT_EQ(TextToLink(QString::fromUtf8(b.text), kind, number), b.ok);
        EXPECT_EQ(kind, b.kind);
        EXPECT_EQ(number, b.number);
    }
}

TEST(SiwakeTextItems, ColumnMaps)
{
    TSiwakeTextIO io;
    io.InitSwkImpRec();
    const TSWKIMPREC &m = io.SwkImpRec();
    // The positions count from 0 and match the indexes that plainFields() and the tests use: f[15]
    // is the amount and f[27] the link text. ITEMCOUNT is a count, so the last position is 29.
    EXPECT_EQ(m.ITEMCOUNT, 30);
    EXPECT_EQ(m.L_KCODE, 6);
    // Shares position 6 with L_KCODE: the file has one column for the account, and both entries of
    // the map point to it.
    EXPECT_EQ(m.L_USERCODE, 6);
    EXPECT_EQ(m.R_USERCODE, 11);
    EXPECT_EQ(m.KINGAKU, 15);
    EXPECT_EQ(m.DENPYOU_NO, 27);
    EXPECT_EQ(m.EDITDATE, 29);
    // A position of 0 stands for a column the layout doesn't have. The plain layout carries no
    // names and no approval, so these map entries are 0.
    EXPECT_EQ(m.L_TAXUH + m.L_TAXDC + m.R_TAXUH + m.R_TAXDC + m.L_KNAME + m.SYOUNIN_HIZUKE, 0);
    // The flag has to be set before InitSwkImpRec(), which builds the map for the mode it finds.
    // Merge mode keeps the first 30 columns and adds eleven, positions 30 to 40, hence a count of
    // 41.
    io.GassanIO = true;
    io.InitSwkImpRec();
    EXPECT_EQ(io.SwkImpRec().L_KNAME, 30);
    EXPECT_EQ(io.SwkImpRec().R_SIKIN, 37);
    EXPECT_EQ(io.SwkImpRec().SYOUNIN_HIZUKE, 40);
    EXPECT_EQ(io.SwkImpRec().ITEMCOUNT, 41);
    // These are the settings a new object starts with. mergeSettings() turns WriteLock off, while
    // several tests leave it on without saying so.
    EXPECT_TRUE(io.WriteLock);
    EXPECT_TRUE(io.WriteBom);
    EXPECT_FALSE(io.HokaSitenGet);
}

namespace {

// Facilities 01 and 02 (02 without combinations), cash 1110, sales 4110,
// the bank account 1130 with two sub-accounts, expenses 5110 with two
// departments. A trigger raises a key violation on the credit row of an
// entry whose summary is "KEYFAIL".
const char *MasterSql = R"(
INSERT INTO SISETUMST (SCODE, SNAME) VALUES ('01', '第一施設');
INSERT INTO SISETUMST (SCODE, SNAME) VALUES ('02', '第二施設');
INSERT INTO BUMONMST (BCODE, BNAME) VALUES ('10', '営業部');
INSERT INTO BUMONMST (BCODE, BNAME) VALUES ('20', '製造部');
INSERT INTO HOJOMST (KCODE, HCODE, HNAME, REC, TAX_LCODE, TAX_RCODE, ZEIRITUKBN) VALUES ('1130', '001', 'Ａ銀行', 1, 910, 910, 0);
INSERT INTO HOJOMST (KCODE, HCODE, HNAME, REC, TAX_LCODE, TAX_RCODE, ZEIRITUKBN) VALUES ('1130', 'A1', 'Ｂ銀行', 2, 910, 910, 0);
UPDATE KAMOKUMST SET HOJOSW = ' 1 ' WHERE KCODE = '1130';
INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES ('01', '1110', ' ', ' ');
INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES ('01', '1130', ' ', ' ');
INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES ('01', '1130', '001', ' ');
INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES ('01', '1130', 'A1', ' ');
INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES ('01', '5110', ' ', '10');
INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES ('01', '5110', ' ', '20');
INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES ('01', '4110', ' ', ' ');
COMMIT;
SET TERM ^ ;
CREATE TRIGGER TEST_SIWAKE_FAIL FOR SIWAKE AFTER INSERT AS
BEGIN
  IF (NEW.TEKTEXT = 'KEYFAIL' AND NEW.TAISHAKU <> 1) THEN
    INSERT INTO BUMONMST (BCODE, BNAME) VALUES ('10', 'dup');
END^
SET TERM ; ^
COMMIT;
)";

// One company data set of the test.
struct DataSet {
    // Ties together the file, its connection and one long-lived transaction that tests pass to the
    // writer, the import and the export. The read helpers start a transaction of their own, so
    // they show what is committed and not what tr still holds open.
    QString path;
    fb::Database db;
    std::unique_ptr<fb::Transaction> tr;

    void open(const QDir &dir)
    {
        QDir().mkpath(dir.path());
        path = TestDatabases::copyTo(QStringLiteral("tvacc2"), dir);
        // The master rows and the failing trigger go in through isql before the connection below
        // is made, so they are committed and visible to whatever transaction starts later.
        const auto r = TestDatabases::runIsql(path, QString::fromUtf8(MasterSql));
        ASSERT_TRUE(r.ok) << r.errors.toStdString();
        db.connect(fb::ConnectParams(path, QStringLiteral("SYSDBA"), QString()));
        tr = std::make_unique<fb::Transaction>(db);
    }
    // The transaction belongs to the connection and has to go first. The connection is checked
    // because a test may already have closed it by hand, as FullDiskKeepsEarlierFile does before
    // it starts its child process.
    ~DataSet()
    {
        tr.reset();
        if (db.isConnected())
            db.disconnect();
    }
    void exec(const QString &sql, const std::function<void(fb::Query &)> &bind = {})
    {
        // Decided before anything is started: with tr already running the statement joins it and
        // stays uncommitted, otherwise it gets a transaction of its own and is committed here.
        // FailureLeavesNothing relies on the first case to place a caller's write beside the
        // import.
        const bool own = !tr->inTransaction();
        if (own)
            tr->start();
        fb::Query q(*tr);
        q.setSql(sql);
        if (bind)
            bind(q);
        q.execute();
        q.close();
        if (own)
            tr->commit();
    }
    // Rows and a checksum of the journal tables, read by a fresh transaction.
    QString fingerprint()
    {
        // A new transaction sees the latest committed state, free of whatever snapshot tr may
        // hold, and misses rows tr hasn't committed.
        fb::Transaction other(db);
        other.start();
        fb::Query q(other);
        // Hashes the listed columns row by row and adds the results, so the order in which rows
        // are read doesn't matter; the modulus keeps the sums small. COALESCE turns the sum over
        // an empty table into 0, so two empty tables give "0/0/0/0". It also guards SHONIN_NAME,
        // since one null would make the whole concatenation null and drop that row from the sum.
        q.setSql(QStringLiteral(
            "SELECT (SELECT COUNT(*) FROM SIWAKE), (SELECT COALESCE(SUM(MOD(HASH(REC || '|' || SWKREC || '|' || "
            "TAISHAKU || '|' || DNUM || '|' || KINGAKU || '|' || TEKTEXT || '|' || LINKREC), 1000003)), 0) FROM SIWAKE), "
            "(SELECT COUNT(*) FROM SIWAKE2), (SELECT COALESCE(SUM(MOD(HASH(REC || '|' || SWKREC || '|' || "
            "COALESCE(SHONIN_NAME, '')), 1000003)), 0) FROM SIWAKE2) FROM RDB$DATABASE"));
        q.open();
        const QString r = QStringLiteral("%1/%2/%3/%4")
                              .arg(q.field(0).asString(), q.field(1).asString(), q.field(2).asString(),
                                   q.field(3).asString());
        q.close();
        other.commit();
        return r;
    }
    // Takes the first column of the first row, so the statement must return one, as an aggregate
    // does. It reads through its own transaction: with uncommitted rows in tr the answer leaves
    // them out.
    int count(const QString &sql)
    {
        fb::Transaction other(db);
        other.start();
        fb::Query q(other);
        q.setSql(sql);
        q.open();
        const int n = q.field(0).asInt();
        q.close();
        other.commit();
        return n;
    }
};

// Gives a test a filled source data set and known globals. Further data sets are opened by the
// test under their own folder names in m_dir, since opening two under one name would aim at the
// same database file.
class SiwakeTextDbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestDatabases::useEmbeddedEnvironment();
        ASSERT_TRUE(m_dir.isValid());
        // AccInf and SystemDef are global to the process, so they are saved before the first
        // change and given back in TearDown(); otherwise later tests in the same binary would run
        // with these settings.
        m_savedAccInf = AccInf;
        m_savedSystemDef = SystemDef;
        AccInf.DataVerMajor = 17;
        AccInf.DataVerMinor = 0;
        AccInf.DataVerRev = 0;
        AccInf.KobetuGenka_Use = 0;
        AccInf.SHOUGOU = Company;
        AccInf.SIME = 99;
        // The financial year runs from 1 April 2024 to 31 March 2025. entry() dates its records in
        // May 2024, inside it, and the settlement case in FieldsAreNormalised uses its last day.
        AccInf.KISHU = TDateTime::encode(2024, 4, 1);
        AccInf.KAISI = AccInf.KISHU;
        AccInf.KIMATU = TDateTime::encode(2025, 3, 31);
        AccInf.KANSA_LOCK = 0;
        AccInf.SITEN_KANRI = 1;
        AccInf.DATATYPE = 1;
        AccInf.TAXDEFUH = 1;
        SystemDef.OPCODE = 3;
        SystemDef.OPLevel = 0;
        SystemDef.OPAccount = false;
        SystemDef.DataSeigenNasi = 1;
        SystemDef.ACCTIME = 0;
        SystemDef.OPSCODE = QStringLiteral("01");
        // Derives the class from the code through TaxCodeClassKbn(), so the list can't hold a
        // class that disagrees with its code.
        const auto code = [](int c, int uh, int dac) {
            TTaxKbnRec r;
            r.TCODE = c;
            r.KariukeKaribaraiKbn = uh;
            r.TaishakuKbn = dac;
            r.ClassKbn = TaxCodeClassKbn(c);
            return r;
        };
        SetTaxKbnListLoader({});
        // The list has to contain 910: the master rows give it to the sub-accounts of 1130, and
        // the golden lines show it on both sides of the exported entries.
        TaxKbnList = {code(110, 1, 2), code(310, 1, 2), code(511, 2, 1), code(810, 0, 0), code(910, 0, 0)};
        // Takes AccInf as its input, so the company fields above must be filled before this call.
        InitZeiRituList(AccInf);
        m_src.open(QDir(m_dir.filePath(QStringLiteral("src"))));
    }
    void TearDown() override
    {
        // Empties the two lists that SetUp() filled, so a later test can't lean on codes or rates
        // left over from here.
        TaxKbnList.clear();
        ZeiRituList.clear();
        AccInf = m_savedAccInf;
        SystemDef = m_savedSystemDef;
    }

    // An entry completed and written as the writer does it for an import.
    TSWKREC put(DataSet &ds, TSWKREC s)
    {
        // Follows the writer's own order: load the accounts of the facility, test the entry, work
        // out its tax, then write it. It starts and commits the transaction itself, so tr must be
        // idle on entry. Callers that go on to setStamps() must use the returned record, because
        // its SWKREC tells which rows to change.
        TSiwakeWrite w;
        w.WriteType = wtKousin;
        w.SetIBTransaction(ds.tr.get());
        ds.tr->start();
        w.SCODE = s.SCODE;
        w.ExecuteKamokuList(s.SCODE);
        int no = 0;
        QString msg;
        EXPECT_TRUE(w.TestSiwake(s, no, msg)) << msg.toStdString();
        EXPECT_TRUE(KeisanSiwakeZeigaku(s));
        // With a zero rate on both sides there is no tax to work out, and the entry is stored with
        // TAXCALCU 2. That is the 2 at position 19 of the golden lines.
        if (s.LK.RIT.isZero() && s.RK.RIT.isZero())
            s.TAXCALCU = 2;
        EXPECT_GT(w.PutSiwake(s), 0);
        ds.tr->commit();
        return s;
    }
    static TSWKREC entry(int day, const QString &tek, qint64 yen)
    {
        // A debit of cash against a credit of sales on facility 01, both with a blank sub-account,
        // which matches the combinations the master rows allow there. The day is a day in May
        // 2024, and yen is in whole units: 1200 is exported as "1200".
        TSWKREC s;
        TSiwakeWrite::InitSiwakeRec(s, 0, TDateTime::encode(2024, 5, day));
        s.SCODE = QStringLiteral("01");
        s.LK.KCODE = QStringLiteral("1110");
        s.LK.HCODE = QStringLiteral(" ");
        s.RK.KCODE = QStringLiteral("4110");
        s.RK.HCODE = QStringLiteral(" ");
        s.KINGAKU = Currency::fromUnits(yen);
        s.TEKTEXT = tek;
        return s;
    }
    void setStamps(DataSet &ds, int swkrec, const QDateTime &rtime, int approver = 0, const QString &name = {},
                   const QDateTime &approved = {})
    {
        // SWKREC is shared by the debit and the credit row, so one update reaches both. The fixed
        // time replaces the one the writer stored, which is what makes exact comparisons of the
        // edit time possible.
        ds.exec(QStringLiteral("UPDATE SIWAKE SET RTIME=:T WHERE SWKREC=:S"), [&](fb::Query &q) {
            q.paramByName(QStringLiteral("T")).setDateTime(rtime);
            q.paramByName(QStringLiteral("S")).setInt(swkrec);
        });
        // Without a valid approval time the approver and the name passed in are ignored and
        // SIWAKE2 stays as the writer left it.
        if (approved.isValid())
            ds.exec(QStringLiteral("UPDATE SIWAKE2 SET SHONIN_OPCODE=:O,SHONIN_NAME=:N,SHONIN_HIZUKE=:H "
                                   "WHERE SWKREC=:S"),
                    [&](fb::Query &q) {
                        q.paramByName(QStringLiteral("O")).setInt(approver);
                        q.paramByName(QStringLiteral("N")).setString(name);
                        q.paramByName(QStringLiteral("H")).setDateTime(approved);
                        q.paramByName(QStringLiteral("S")).setInt(swkrec);
                    });
    }
    bool exportTo(DataSet &ds, const QString &path, bool merge, const QString &sql = TSiwakeTextIO::MergeExportSql())
    {
        TSiwakeTextIO io;
        io.SetIBTransaction(ds.tr.get());
        io.GassanIO = merge;
        // The binder supplies the facility, so a statement passed in sql must have an SCODE
        // parameter, as the default one does.
        return io.fnSiwakeOutput(path, QStringLiteral("\t"), sql,
                                 [](fb::Query &q) { q.paramByName(QStringLiteral("SCODE")).setString("01"); });
    }
    // The merge back's import settings.
    static void mergeSettings(TSiwakeTextIO &io, DataSet &ds)
    {
        io.SetIBTransaction(ds.tr.get());
        io.SetSeparator(QStringLiteral("\t"));
        io.SetSCODE(QStringLiteral("01"));
        io.HokaSitenGet = false;
        // Off means that a marker already in the file doesn't stop the import. It doesn't keep the
        // import from adding one: MergeRoundTripIsLossless runs with these settings and finds the
        // marker at the end.
        io.WriteLock = false;
        io.LogTxtWrite = false;
        // Form 1 puts one entry in the list per refused line, with the record's values in brackets
        // before the message. RefusedLinesAreReportedAndSkipped compares it with form 0, which
        // gives two.
        io.LogFormatType = 1;
        io.GassanIO = true;
    }

    // Declared before m_src on purpose: members are destroyed in reverse order, so the source
    // database is disconnected before the folder that holds its file is removed.
    QTemporaryDir m_dir;
    TACCINF m_savedAccInf;
    TSystemDef m_savedSystemDef;
    DataSet m_src;
};

// A record line of 30 fields: cash against sales on facility 01.
QStringList plainFields(const QString &tek = QStringLiteral("売上"))
{
    // The index in this list is the column position, so tests change a field by number: 0 date, 2
    // group, 4 facility, 6 and 11 the two accounts, 9 the debit tax code, 15 amount, 21 summary,
    // 27 link, 29 edit date. Text items carry their own quotes. A tax code of 0 is a valid input
    // that takes the account's code.
    return {"2024/05/10", "0", "1", "0", "01", "", "1110", "", "", "0", "", "4110", "", "", "0",
            "1000", "0", "0", "0", "0", "0", "\"" + tek + "\"", "\"\"", "0", "0", "\"\"", "\"\"", "\"0\"", "",
            "2024/05/10"};
}

// The same in merge mode (41 fields).
QStringList mergeFields(int group, const QString &tek)
{
    QStringList f = plainFields(tek);
    // Overwrites the group, and gives column 29 a time as well as a date, which merge mode keeps.
    // The eleven added fields are name, sub-account, department and cash-flow kind for the debit
    // side (30 to 33) and for the credit side (34 to 37), then approver, approver's name and
    // approval time (38 to 40).
    f[2] = QString::number(group);
    f[29] = QStringLiteral("2024/05/11 10:00:00");
    f << "\"現金\"" << "\"\"" << "\"\"" << "0" << "\"売上高\"" << "\"\"" << "\"\"" << "0" << "\"\"" << "\"\"" << "\"\"";
    return f;
}

QByteArray fileOf(const QList<QStringList> &records, const QString &head = Company)
{
    QByteArray b = Utf8Preamble + head.toUtf8() + "\r\n";
    for (const QStringList &r : records)
        b += r.join(u'\t').toUtf8() + "\r\n";
    return b;
}

} // namespace

// Golden bytes of both layouts; no rows gives the company line only.
TEST_F(SiwakeTextDbTest, ExportGoldenBytes)
{
    // Has both quote characters in one summary, because they are what the two layouts write
    // differently: the plain file turns both into an apostrophe, merge mode keeps them apart.
    TSWKREC a = entry(10, QStringLiteral("売上\"Ａ\"の'分'"), 1200);
    a.TORTEXT = QStringLiteral("得意先");
    a.COMMENT = QStringLiteral("メモ");
    a.AO_COMMENT = QStringLiteral("事務所");
    a.DNUM = 4;
    a.LINKKUB = 13;
    a.LINKREC = 7;
    a.FUSEN1 = 2;
    a = put(m_src, a);
    TSWKREC b = entry(11, QStringLiteral("普通"), 300);
    b.LK.KCODE = QStringLiteral("1130");
    b.LK.HCODE = QStringLiteral("001");
    b.DNUM = 5;
    b = put(m_src, b);
    // Sets times with hours, minutes and seconds, so the files show that the plain layout cuts the
    // edit stamp to its date while merge mode writes it whole. The second entry gets no approval.
    setStamps(m_src, a.SWKREC, QDateTime(QDate(2024, 5, 12), QTime(10, 20, 30)), 8, QStringLiteral("承認者"),
              QDateTime(QDate(2024, 5, 13), QTime(9, 8, 7)));
    setStamps(m_src, b.SWKREC, QDateTime(QDate(2024, 5, 14), QTime(23, 59, 58)));

    const QString plain = m_dir.filePath(QStringLiteral("plain.txt"));
    const QString merge = m_dir.filePath(QStringLiteral("merge.txt"));
    ASSERT_TRUE(exportTo(m_src, plain, false));
    ASSERT_TRUE(exportTo(m_src, merge, true));
    // The export started its transaction itself, so it must also have ended it.
    EXPECT_FALSE(m_src.tr->inTransaction());
    const QString plainA = QStringLiteral("2024/05/10\t0\t4\t0\t01\t1100\t1110\t \t\t910\t4100\t4110\t \t\t910\t1200\t0\t0\t0\t2\t0\t"
                                          "\"売上'Ａ'の'分'\"\t\"得意先\"\t2\t0\t\"メモ\"\t\"事務所\"\t\"入:7\"\t\t");
    const QString plainB = QStringLiteral("2024/05/11\t0\t5\t0\t01\t1100\t1130\t001\t\t910\t4100\t4110\t \t\t910\t300\t0\t0\t0\t2\t0\t"
                                          "\"普通\"\t\"\"\t0\t0\t\"\"\t\"\"\t\"0\"\t\t");
    const QByteArray expectedPlain = Utf8Preamble + (Company + "\r\n" + plainA + "2024/05/12\r\n" + plainB +
                                                     "2024/05/14\r\n").toUtf8();
    EXPECT_EQ(readBytes(plain).toStdString(), expectedPlain.toStdString());

    // Up to the empty column 28 this differs from the plain line in the summary alone, with \q and
    // \a in place of apostrophes. The link of kind 13, number 7 is "入:7" in both. From there come
    // the full edit time, the names and the approval.
    const QString mergeA = QStringLiteral("2024/05/10\t0\t4\t0\t01\t1100\t1110\t \t\t910\t4100\t4110\t \t\t910\t1200\t0\t0\t0\t2\t0\t"
                                          "\"売上\\qＡ\\qの\\a分\\a\"\t\"得意先\"\t2\t0\t\"メモ\"\t\"事務所\"\t\"入:7\"\t\t"
                                          "2024/05/12 10:20:30\t\"現金\"\t\"\"\t\"\"\t0\t\"売上高\"\t\"\"\t\"\"\t0\t"
                                          "\"8\"\t\"承認者\"\t\"2024/05/13 09:08:07\"");
    // An entry without approval still writes its last three items as empty quoted text, so the
    // line keeps 41 fields.
    const QString mergeB = QStringLiteral("2024/05/11\t0\t5\t0\t01\t1100\t1130\t001\t\t910\t4100\t4110\t \t\t910\t300\t0\t0\t0\t2\t0\t"
                                          "\"普通\"\t\"\"\t0\t0\t\"\"\t\"\"\t\"0\"\t\t"
                                          "2024/05/14 23:59:58\t\"普通預金\"\t\"Ａ銀行\"\t\"\"\t0\t\"売上高\"\t\"\"\t\"\"\t0\t"
                                          "\"\"\t\"\"\t\"\"");
    const QByteArray expectedMerge = Utf8Preamble + (Company + "\r\n" + mergeA + "\r\n" + mergeB + "\r\n").toUtf8();
    EXPECT_EQ(readBytes(merge).toStdString(), expectedMerge.toStdString());

    // Each line has the field count the import expects.
    for (const QString &path : {plain, merge}) {
        const QStringList lines = readAll(path);
        ASSERT_EQ(lines.size(), 3);
        // Starts at 1 to pass over the company line. The plain line ends in the edit date and the
        // merge line in the approval time, and an empty quoted last item must still be counted.
        for (int i = 1; i < 3; ++i)
            EXPECT_EQ(TTextIO::pcSplitFields(lines[i], QStringLiteral("\t")).size(), path == plain ? 30 : 41);
    }

    const QString none = m_dir.filePath(QStringLiteral("none.txt"));
    // With the journal emptied the same query returns no rows, which tests that the head of the
    // file doesn't depend on finding a first record.
    m_src.exec(QStringLiteral("DELETE FROM SIWAKE2"));
    m_src.exec(QStringLiteral("DELETE FROM SIWAKE"));
    TSiwakeTextIO io;
    io.SetIBTransaction(m_src.tr.get());
    io.GassanIO = true;
    ASSERT_TRUE(io.fnSiwakeOutput(none, QStringLiteral(","), TSiwakeTextIO::MergeExportSql(),
                                  [](fb::Query &q) { q.paramByName(QStringLiteral("SCODE")).setString("01"); }));
    EXPECT_EQ(io.OKCount(), 0);
    EXPECT_EQ(readBytes(none), Utf8Preamble + Company.toUtf8() + "\r\n");
}

namespace {

// The columns the file carries, as text per entry line (REC order).
QList<QStringList> journal(DataSet &ds, int afterRec = 0)
{
    // DNUM and LINKREC are left out because an import gives them new values; numbering() compares
    // those by their grouping. Column names and not positions pick the values, so the order of
    // columns in the view doesn't matter.
    const QStringList cols = {"HIZUKE",   "KESSAN",   "SNUM",     "SCODE",         "KGROUP",      "KCODE",
                              "USERCODE", "HCODE",    "BCODE",    "TAXCODE",       "R_KGROUP",    "R_KCODE",
                              "R_USERCODE", "R_HCODE", "R_BCODE", "R_TAXCODE",     "KINGAKU",     "ZEIGAKU",
                              "ZEIRITUNO", "AUTCALCU", "TAXCALCU", "OLDRATE",      "TEKTEXT",     "TORTEXT",
                              "FUSEN1",   "FUSEN2",   "COMMENT",  "AO_COMMENT",    "LINKKUB",     "RTIME",
                              "KNAME",    "HNAME",    "BNAME",    "SIKIN",         "R_KNAME",     "R_HNAME",
                              "R_BNAME",  "R_SIKIN",  "SHONIN_OPCODE", "SHONIN_NAME", "SHONIN_HIZUKE"};
    fb::Transaction other(ds.db);
    other.start();
    fb::Query q(other);
    // TAISHAKU=1 takes one of the two rows of an entry, so the list has one item per entry. REC
    // greater than afterRec leaves out what was there before an import, and the order by REC lets
    // two journals be compared line by line.
    q.setSql(QStringLiteral("SELECT * FROM SIWAKE_VIEW WHERE DELFLG=0 AND TAISHAKU=1 AND REC>:R ORDER BY REC"));
    q.paramByName(QStringLiteral("R")).setInt(afterRec);
    QList<QStringList> rows;
    for (q.open(); !q.eof(); q.next()) {
        QStringList r;
        // The column name goes into the text, so a failed comparison says which column differs.
        for (const QString &c : cols)
            r << c + u'=' + q.fieldByName(c).asString();
        rows << r;
    }
    q.close();
    other.commit();
    return rows;
}

// Group and voucher numbers of the entry lines as classes: the index of the
// first line with the same number (0 stays 0).
QList<QList<int>> numbering(DataSet &ds, int afterRec = 0)
{
    fb::Transaction other(ds.db);
    other.start();
    fb::Query q(other);
    q.setSql(QStringLiteral("SELECT DNUM, LINKKUB, LINKREC FROM SIWAKE WHERE DELFLG=0 AND TAISHAKU=1 AND REC>:R "
                            "ORDER BY REC"));
    q.paramByName(QStringLiteral("R")).setInt(afterRec);
    QList<int> dnum, link;
    QList<QPair<int, int>> links;
    for (q.open(); !q.eof(); q.next()) {
        dnum << q.field(0).asInt();
        links << qMakePair(q.field(1).asInt(), q.field(2).asInt());
    }
    q.close();
    other.commit();
    QList<int> groupClass, linkClass;
    for (int i = 0; i < dnum.size(); ++i) {
        // A number of 0 becomes -1, since 0 is the index of the first line. The voucher numbers 1,
        // 1, 2, 3, 4, 2 become 0, 0, 2, 3, 4, 2, and a renumbered 2, 2, 3, 4, 5, 3 gives the same
        // list.
        groupClass << (dnum[i] == 0 ? -1 : int(dnum.indexOf(dnum[i])));
        // Looks up the pair of kind and number, so 12/3 and 13/3 are different links although the
        // number is the same.
        linkClass << (links[i].second == 0 ? -1 : int(links.indexOf(links[i])));
    }
    return {groupClass, linkClass};
}

int maxRec(DataSet &ds)
{
    // Gives 0 for an empty journal, which as afterRec lets every row with a positive REC through.
    return ds.count(QStringLiteral("SELECT COALESCE(MAX(REC), 0) FROM SIWAKE"));
}

} // namespace

// A merge-mode export imported into a copy gives the same journal.
TEST_F(SiwakeTextDbTest, MergeRoundTripIsLossless)
{
    const QDateTime stamp(QDate(2024, 6, 1), QTime(8, 0, 0));
    struct Made {
        int day, dnum, kind, link;
        const char *debit, *hcode, *bcode, *tek, *tor, *memo;
        qint64 yen;
        bool approved;
    };
    // Chosen to strain the renumbering: the first two lines share a group and a link, the last
    // returns to the group and link of the third with other groups between them, and links 12/3
    // and 13/3 share a number but not a kind. The texts hold both quotes, backslashes, a character
    // outside the basic plane and empty strings.
    const Made made[] = {
        {10, 1, 12, 3, "1110", " ", "", "他社\"引用\"と'単'", "𠮷野家€", "a\\b", 1000, true},
        {10, 1, 12, 3, "1130", "001", "", "同じ伝票", "", "", 2000, false},
        {11, 2, 13, 3, "5110", " ", "10", "入金\\q", "", "メモ'", 3000, true},
        {12, 3, 14, 9, "1130", "A1", "", "出金", "", "", 4000, false},
        {13, 4, 0, 0, "1110", " ", "", "", "", "", 5000, false},
        {14, 2, 13, 3, "1110", " ", "", "二行目", "", "", 6000, false},
    };
    int n = 0;
    for (const Made &s : made) {
        TSWKREC e = entry(s.day, QString::fromUtf8(s.tek), s.yen);
        e.DNUM = s.dnum;
        e.LINKKUB = s.kind;
        e.LINKREC = s.link;
        e.LK.KCODE = QString::fromUtf8(s.debit);
        e.LK.HCODE = QString::fromUtf8(s.hcode);
        e.LK.BCODE = QString::fromUtf8(s.bcode);
        e.TORTEXT = QString::fromUtf8(s.tor);
        e.COMMENT = QString::fromUtf8(s.memo);
        e.AO_COMMENT = QStringLiteral("事務所\"");
        e.FUSEN2 = n % 3;
        e = put(m_src, e);
        // Gives each entry its own edit time, an hour, a minute and a second after the one before:
        // entry 2 gets 10:02:02. Its approval, being n + 1 days after the base time, falls on 4
        // June. Equal stamps would hide a value stored on the wrong entry.
        setStamps(m_src, e.SWKREC, stamp.addSecs(3661 * n), s.approved ? 9 : 0, QStringLiteral("承認'者\""),
                  s.approved ? stamp.addDays(n + 1) : QDateTime());
        ++n;
    }
    // Makes sure the comparison below has something to compare; two empty journals would also be
    // equal.
    ASSERT_EQ(journal(m_src).size(), 6);

    DataSet dst;
    dst.open(QDir(m_dir.filePath(QStringLiteral("dst"))));
    // An entry already there moves the new numbers on.
    TSWKREC old = entry(9, QStringLiteral("既存"), 10);
    // Takes group 1 and link 12/3, the very numbers the file's first lines use, so the import
    // can't keep them without joining its lines to this entry.
    old.DNUM = 1;
    old.LINKKUB = 12;
    old.LINKREC = 3;
    put(dst, old);
    // Read after the existing entry is written and before the import, so REC above this value
    // means a row the import added.
    const int before = maxRec(dst);

    const QString path = m_dir.filePath(QStringLiteral("GassanSwk01.txt"));
    ASSERT_TRUE(exportTo(m_src, path, true));
    TSiwakeTextIO io;
    mergeSettings(io, dst);
    ASSERT_TRUE(io.fnSiwakeInput(path, QStringLiteral("\t"))) << io.LogList().join(u'\n').toStdString();
    EXPECT_EQ(io.OKCount(), 6);
    EXPECT_EQ(io.ErrCount(), 0) << io.LogList().join(u'\n').toStdString();
    EXPECT_FALSE(dst.tr->inTransaction());

    const QList<QStringList> a = journal(m_src), b = journal(dst, before);
    ASSERT_EQ(b.size(), a.size());
    // Compares cell by cell, which reports each difference on its own with its line, where
    // comparing the lists whole would print everything at once.
    for (int i = 0; i < a.size(); ++i)
        for (int c = 0; c < a[i].size(); ++c)
            EXPECT_EQ(b[i][c].toStdString(), a[i][c].toStdString()) << "line " << i;
    // The raw numbers must differ between the two data sets, so what is compared is which lines
    // belong together.
    EXPECT_EQ(numbering(dst, before), numbering(m_src));
    // Renumbered above what was there.
    EXPECT_EQ(dst.count(QStringLiteral("SELECT MIN(DNUM) FROM SIWAKE WHERE REC>%1").arg(before)), 2);
    // Link numbers are counted within their kind: 12/3 was taken, so the imported link of kind 12
    // becomes 4.
    EXPECT_EQ(dst.count(QStringLiteral("SELECT MIN(LINKREC) FROM SIWAKE WHERE LINKKUB=12 AND REC>%1").arg(before)), 4);
    // The four new groups take the next free numbers, without gaps.
    EXPECT_EQ(dst.count(QStringLiteral("SELECT MAX(DNUM) FROM SIWAKE WHERE REC>%1").arg(before)), 5);
    // Four distinct numbers between 2 and 5 leave no gap.
    EXPECT_EQ(dst.count(QStringLiteral("SELECT COUNT(DISTINCT DNUM) FROM SIWAKE WHERE REC>%1").arg(before)), 4);
    // The lock marker went on.
    EXPECT_TRUE(readBytes(path).endsWith("\r\n.Lock\r\n"));
}

// Refused lines: reported with the file's line number and skipped; the
// valid lines are written.
TEST_F(SiwakeTextDbTest, RefusedLinesAreReportedAndSkipped)
{
    QStringList valid = plainFields();
    // One field too few and one too many, on either side of the 30 the plain layout requires.
    QStringList f29 = valid.mid(0, 29), f31 = valid + QStringList{"x"};
    QStringList other = valid, unknown = valid, badDate = valid, badAmount = valid, badTax = valid,
                noAccount = valid;
    other[4] = "02";
    unknown[4] = "99";
    badDate[0] = "2024/13/45";
    badAmount[15] = "12a";
    badTax[9] = "1O";
    noAccount[6] = "9999";
    QByteArray body = Utf8Preamble + Company.toUtf8() + "\r\n// 注記\r\n";
    const auto add = [&](const QStringList &f) { body += f.join(u'\t').toUtf8() + "\r\n"; };
    add(valid);                                                   // 3
    add(f29);                                                     // 4
    add(f31);                                                     // 5
    add(other);                                                   // 6
    add(unknown);                                                 // 7
    add(badDate);                                                 // 8
    add(badAmount);                                               // 9
    // Shift_JIS bytes in a file that starts with the UTF-8 mark: the line can't be decoded
    // cleanly, and it is refused for that rather than for any field.
    body += cp932::encode(valid.join(u'\t').replace("売上", "摘要")) + "\r\n"; // 10
    add(noAccount);                                               // 11
    add(badTax);                                                  // 12
    body += "\r\n";                                               // 13
    add(valid);                                                   // 14
    struct Expected {
        int line;
        const char *kind;
        const char *text;
    };
    const Expected expected[] = {
        {4, "W-1", "セパレーター(タブ)で区切られた項目(ﾌｨｰﾙﾄﾞ)が足りません。"},
        {5, "W-1", "セパレーター(タブ)で区切られた項目(ﾌｨｰﾙﾄﾞ)が多いです。"},
        {6, "W-2", "処理中の本・支店以外の仕訳です。"},
        {7, "W-3", "本・支店コードが登録されていない または オペレータ権限外の本・支店の仕訳です。"},
        {8, "W-4", "日付の値が正しくありません。"},
        {9, "W-4", "金額の値が正しくありません。"},
        {10, "W-5", "文字コードを変換できない文字が含まれています。"},
        {11, "E-11", "借方の科目コードの設定が不正です。"},
        {12, "W-4", "借方消費税コードの値が正しくありません。"},
    };
    for (int format : {0, 1}) {
        SCOPED_TRACE(format);
        DataSet dst;
        // A data set per form, so the second run's counts don't include the rows of the first.
        dst.open(QDir(m_dir.filePath(QStringLiteral("dst%1").arg(format))));
        const QString path = m_dir.filePath(QStringLiteral("in%1/swk.txt").arg(format));
        // The log is written next to the imported file under a name that holds just the day.
        // Separate folders keep the two runs from sharing one log.
        QDir().mkpath(QFileInfo(path).path());
        writeBytes(path, body);
        TSiwakeTextIO io;
        io.SetIBTransaction(dst.tr.get());
        io.SetSeparator(QStringLiteral("\t"));
        io.SetSCODE(QStringLiteral("01"));
        io.LogTxtWrite = true;
        io.LogFormatType = format;
        QStringList progress;
        io.SetMessageCtl([&](const QString &t) { progress << t; });
        ASSERT_TRUE(io.fnSiwakeInput(path, QStringLiteral("\t")));
        EXPECT_EQ(io.OKCount(), 2);
        EXPECT_EQ(io.ErrCount(), 9);
        EXPECT_EQ(dst.count(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE TAISHAKU=1")), 2);
        // Both valid lines shared group 1 and share the new number.
        EXPECT_EQ(dst.count(QStringLiteral("SELECT COUNT(DISTINCT DNUM) FROM SIWAKE")), 1);
        // Progress is told at the first record and then at steps of 50, so this short file gives a
        // single message.
        EXPECT_EQ(progress, QStringList{QStringLiteral("\"1\"件をｲﾝﾎﾟｰﾄ中です…")});

        const QString log = QString::fromUtf8(readBytes(io.LogTxtPath()));
        EXPECT_EQ(io.LogTxtPath(), QFileInfo(path).absolutePath() + QStringLiteral("/importlog") +
                                       QDate::currentDate().toString(QStringLiteral("yyMMdd")) + ".txt");
        EXPECT_TRUE(readBytes(io.LogTxtPath()).startsWith(Utf8Preamble));
        const QStringList logLines = log.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        ASSERT_EQ(logLines.size(), 9);
        QStringList fileForm;
        for (int i = 0; i < 9; ++i) {
            const Expected &e = expected[i];
            const QString tail = QStringLiteral(" %1 %2行目 %3:%4")
                                     .arg(path)
                                     .arg(e.line)
                                     .arg(QString::fromUtf8(e.kind), QString::fromUtf8(e.text));
            // Compares the end of the line alone: path, line number, kind and message. What the
            // log puts in front of them is left open.
            EXPECT_TRUE(logLines[i].endsWith(tail)) << logLines[i].toStdString();
        }
        const QStringList &list = io.LogList();
        if (format == 1) {
            ASSERT_EQ(list.size(), 9);
            // A line with the wrong number of fields or with broken characters has no values worth
            // showing, so it is labelled as a file format error. Refusals found later, such as
            // entry 2, show date, accounts, summary and amount.
            EXPECT_EQ(list[0], QStringLiteral("(ファイル形式) セパレーター(タブ)で区切られた項目(ﾌｨｰﾙﾄﾞ)が足りません。"));
            EXPECT_EQ(list[2], QStringLiteral("(日付:2024/05/10 科目:1110/4110 摘要:売上 金額:1000) 処理中の本・支店以外の仕訳です。"));
            EXPECT_EQ(list[6], QStringLiteral("(ファイル形式) 文字コードを変換できない文字が含まれています。"));
            EXPECT_EQ(list[7], QStringLiteral("(日付:2024/05/10 科目:9999/4110 摘要:売上 金額:1000) 借方の科目コードの設定が不正です。"));
        } else {
            // Two entries a refusal, 9 times 2. For a wrong field count the message is plain and
            // the line gets "// " before it; for another facility's entry it is the message that
            // gets "// " and the line stays as it was. Entries 4 and 5 are thus the third refusal.
            ASSERT_EQ(list.size(), 18);
            EXPECT_EQ(list[0], QStringLiteral("セパレーター(タブ)で区切られた項目(ﾌｨｰﾙﾄﾞ)が足りません。"));
            EXPECT_EQ(list[1], QStringLiteral("// ") + f29.join(u'\t'));
            EXPECT_EQ(list[4], QStringLiteral("// 処理中の本・支店以外の仕訳です。"));
            EXPECT_EQ(list[5], other.join(u'\t'));
        }
        EXPECT_TRUE(readBytes(path).endsWith("\r\n.Lock\r\n"));
    }
}

// The lock marker, a foreign company, a company line only and a file of
// refused lines only.
TEST_F(SiwakeTextDbTest, LockMarkerAndCompany)
{
    DataSet dst;
    dst.open(QDir(m_dir.filePath(QStringLiteral("dst"))));
    // Uses a new object per call, so counters and the lock state can't carry over. The result goes
    // out by reference because a refused file and a file without records give equal counts and
    // differ in the return value alone.
    const auto import = [&](const QString &path, bool writeLock, bool &result) {
        TSiwakeTextIO io;
        io.SetIBTransaction(dst.tr.get());
        io.SetSeparator(QStringLiteral("\t"));
        io.SetSCODE(QStringLiteral("01"));
        io.WriteLock = writeLock;
        io.LogTxtWrite = true;
        result = io.fnSiwakeInput(path, QStringLiteral("\t"));
        return std::make_tuple(io.OKCount(), io.ErrCount(), io.Locked());
    };
    const auto entries = [&] { return dst.count(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE TAISHAKU=1")); };
    bool ok = false;

    // Without a final line end: the marker still gets a line of its own.
    const QString path = m_dir.filePath(QStringLiteral("a/swk.txt"));
    QDir().mkpath(QFileInfo(path).path());
    QByteArray body = fileOf({plainFields()});
    // Takes off the last CR LF, so the marker would run into the record if it were appended as it
    // is. The bytes checked after the import show a line end put in before it.
    body.chop(2);
    writeBytes(path, body);
    EXPECT_EQ(import(path, true, ok), std::make_tuple(1, 0, false));
    EXPECT_TRUE(ok);
    EXPECT_EQ(readBytes(path), body + "\r\n.Lock\r\n");
    // With WriteLock on, a marked file is refused whole: nothing is counted, Locked() tells why,
    // and the number of entries doesn't change.
    EXPECT_EQ(import(path, true, ok), std::make_tuple(0, 0, true));
    EXPECT_FALSE(ok);
    EXPECT_EQ(entries(), 1);
    // With WriteLock off the same file is read again and its entry written a second time. Locked()
    // still reports the marker, so it describes the file and not the outcome.
    EXPECT_EQ(import(path, false, ok), std::make_tuple(1, 0, true));
    EXPECT_TRUE(ok);
    EXPECT_EQ(entries(), 2);
    EXPECT_EQ(readBytes(path), body + "\r\n.Lock\r\n"); // no second marker

    // Another company: false, no log file.
    const QString foreign = m_dir.filePath(QStringLiteral("b/swk.txt"));
    QDir().mkpath(QFileInfo(foreign).path());
    writeBytes(foreign, fileOf({plainFields()}, QStringLiteral("別会社")));
    EXPECT_EQ(import(foreign, true, ok), std::make_tuple(0, 0, false));
    EXPECT_FALSE(ok);
    // The log was asked for, so the single file in the folder shows that the company is tested
    // before the log is made.
    EXPECT_EQ(QDir(QFileInfo(foreign).path()).entryList(QDir::Files), QStringList{"swk.txt"});

    // The company line only: true, nothing counted, no marker, an empty log.
    const QString empty = m_dir.filePath(QStringLiteral("c/swk.txt"));
    QDir().mkpath(QFileInfo(empty).path());
    writeBytes(empty, fileOf({}));
    EXPECT_EQ(import(empty, true, ok), std::make_tuple(0, 0, false));
    EXPECT_TRUE(ok);
    EXPECT_EQ(readBytes(empty), fileOf({}));
    // No refusals leave a log that holds the UTF-8 mark and nothing else, so the log exists even
    // when it has nothing to say.
    EXPECT_EQ(readBytes(TSiwakeTextIO::ImportLogPath(QFileInfo(empty).path())), Utf8Preamble);

    // Refused lines only: nothing written, no marker.
    const QString refused = m_dir.filePath(QStringLiteral("d/swk.txt"));
    QDir().mkpath(QFileInfo(refused).path());
    QStringList bad = plainFields();
    bad[15] = "x";
    // One record with an amount that isn't a number and one with 29 fields. The run still returns
    // true: refused lines are a result, not a failure, and the marker depends on something having
    // been written.
    writeBytes(refused, fileOf({bad, plainFields().mid(1)}));
    EXPECT_EQ(import(refused, true, ok), std::make_tuple(0, 2, false));
    EXPECT_TRUE(ok);
    EXPECT_EQ(readBytes(refused), fileOf({bad, plainFields().mid(1)}));
    EXPECT_EQ(entries(), 2);

    // A missing file: the box of each test, false.
    SinkScope boxes;
    EXPECT_EQ(import(m_dir.filePath(QStringLiteral("none.txt")), true, ok), std::make_tuple(0, 0, false));
    EXPECT_FALSE(ok);
    // A missing file is asked about twice during one import, and each time a box is shown, so two
    // texts are expected.
    EXPECT_EQ(boxes.sink.texts.size(), 2);
    EXPECT_TRUE(boxes.sink.texts.value(0).startsWith(QStringLiteral("ファイルの参照に失敗しました。")));
}

namespace {

// 1,600 merge-mode lines, four to a group; the 1,500th fails in the database.
QByteArray longFile()
{
    QList<QStringList> records;
    for (int i = 1; i <= 1600; ++i)
        records << mergeFields(i / 4 + 1, i == 1500 ? QStringLiteral("KEYFAIL") : QStringLiteral("行%1").arg(i));
    return fileOf(records);
}

} // namespace

// A database failure at the 1,500th record leaves the data set as it was,
// in a transaction of the import's own and under a caller's transaction.
TEST_F(SiwakeTextDbTest, FailureLeavesNothing)
{
    DataSet dst;
    dst.open(QDir(m_dir.filePath(QStringLiteral("dst"))));
    // An entry that is there before makes the fingerprint more than zeros, so losing it would show
    // as clearly as adding rows.
    put(dst, entry(9, QStringLiteral("既存"), 10));
    const QString before = dst.fingerprint();
    const QString path = m_dir.filePath(QStringLiteral("in/GassanSwk01.txt"));
    QDir().mkpath(QFileInfo(path).path());
    const QByteArray body = longFile();
    writeBytes(path, body);

    for (bool callers : {false, true}) {
        SCOPED_TRACE(callers);
        QFile::remove(TSiwakeTextIO::ImportLogPath(QFileInfo(path).path()));
        if (callers) {
            // Started before exec(), which therefore joins this transaction and leaves the insert
            // uncommitted for the import to meet.
            dst.tr->start();
            dst.exec(QStringLiteral("INSERT INTO BUMONMST (BCODE, BNAME) VALUES ('ZZ', '呼出側')"));
        }
        TSiwakeTextIO io;
        mergeSettings(io, dst);
        io.LogTxtWrite = true;
        QStringList progress;
        io.SetProgressBox([&](const QString &t) { progress << t; });
        // A database error is passed on to the caller after the clean-up, unlike a refused line,
        // which is counted and skipped.
        EXPECT_THROW(io.fnSiwakeInput(path, QStringLiteral("\t")), fb::Error);
        // The first record and every 50th.
        EXPECT_EQ(progress.size(), 30);
        // Record 1, then 50, 100 and so on up to 1450 make 1 + 29 = 30 messages. The failing
        // record 1500 brings none.
        EXPECT_EQ(progress.value(29), QStringLiteral("\"1450\"件をｲﾝﾎﾟｰﾄ中です…"));
        // Before the failure 1499 records had gone through, but as their rows are taken back the
        // count must not claim them.
        EXPECT_EQ(io.OKCount(), 0);
        EXPECT_EQ(io.ErrCount(), 0);
        ASSERT_FALSE(io.LogList().isEmpty());
        EXPECT_TRUE(io.LogList().last().contains(QStringLiteral("摘要:KEYFAIL 金額:1000) [IB例外] Code=335544665 violation")))
            << io.LogList().last().toStdString();
        const QString log = QString::fromUtf8(readBytes(io.LogTxtPath()));
        EXPECT_TRUE(log.contains(QStringLiteral(" 1501行目 E-0:[IB例外] Code="))) << log.toStdString();
        // No lock marker either: the file can be imported again once the cause is gone.
        EXPECT_EQ(readBytes(path), body);
        // A transaction the import started has ended, and one it was given is still running.
        EXPECT_EQ(dst.tr->inTransaction(), callers);
        if (callers) {
            // The caller's own write stays in its transaction.
            fb::Query q(*dst.tr);
            q.setSql(QStringLiteral("SELECT COUNT(*) FROM SIWAKE"));
            q.open();
            // Read inside the caller's transaction, where leftover rows of the import would be
            // visible. The 2 are the debit and the credit row of the existing entry.
            EXPECT_EQ(q.field(0).asInt(), 2);
            q.close();
            dst.tr->commit();
            EXPECT_EQ(dst.count(QStringLiteral("SELECT COUNT(*) FROM BUMONMST WHERE BCODE='ZZ'")), 1);
        }
        // In the second pass this comes after the caller's commit, so it also proves that the
        // commit carried none of the import's rows.
        EXPECT_EQ(dst.fingerprint(), before);
    }
}

// Under a caller's transaction a clean run ends nothing: the caller commits.
TEST_F(SiwakeTextDbTest, CallersTransactionStaysOpen)
{
    DataSet dst;
    dst.open(QDir(m_dir.filePath(QStringLiteral("dst"))));
    const QString path = m_dir.filePath(QStringLiteral("swk.txt"));
    writeBytes(path, fileOf({mergeFields(1, "一"), mergeFields(1, "二")}));
    dst.tr->start();
    TSiwakeTextIO io;
    mergeSettings(io, dst);
    ASSERT_TRUE(io.fnSiwakeInput(path, QStringLiteral("\t")));
    EXPECT_EQ(io.OKCount(), 2);
    EXPECT_TRUE(dst.tr->inTransaction());
    // Counted from another transaction, which sees nothing until the caller commits. The same kind
    // of count gives 2 after the commit below.
    EXPECT_EQ(dst.count(QStringLiteral("SELECT COUNT(*) FROM SIWAKE")), 0);
    dst.tr->commit();
    EXPECT_EQ(dst.count(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE TAISHAKU=1")), 2);
}

// A target another program holds: the in-use box, false, the file as it was.
TEST_F(SiwakeTextDbTest, TargetInUse)
{
    put(m_src, entry(10, QStringLiteral("売上"), 100));
    const QString path = m_dir.filePath(QStringLiteral("inuse.txt"));
    writeBytes(path, "earlier");
    // A read-only descriptor is enough for flock(). The lock belongs to this open of the file, so
    // it stands against another open in the same process too, and the test needs no second
    // program. LOCK_NB makes a taken lock fail at once and not hang the test.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    SinkScope boxes;
    EXPECT_FALSE(exportTo(m_src, path, true));
    ::close(fd);
    EXPECT_EQ(boxes.sink.texts,
              QStringList{QStringLiteral("inuse.txt は使用中です。\r他のアプリケーションでファイルを開いている場合は、"
                                         "該当のアプリケーションを閉じてください。")});
    // The earlier bytes must survive, so the target may not be emptied before the lock is known to
    // be free.
    EXPECT_EQ(readBytes(path), "earlier");
    // Released: the export goes through.
    EXPECT_TRUE(exportTo(m_src, path, true));
    EXPECT_TRUE(readBytes(path).startsWith(Utf8Preamble + Company.toUtf8()));
}

namespace {

// The parent test sets both variables in the child's environment. The first also serves as the
// sign that the process is such a child.
const char *ChildDb = "TV_SIWAKE_TEXT_CHILD_DB";
const char *ChildTarget = "TV_SIWAKE_TEXT_CHILD_TARGET";

} // namespace

// Run only as the child of FullDiskKeepsEarlierFile: exports under a file
// size limit and exits 3 when the export raised a file error.
TEST(SiwakeTextChild, ExportUnderFileSizeLimit)
{
    // An ordinary run of the whole suite also reaches this test and has to pass over it, as the
    // size limit and the _Exit below would end the run for the tests that follow.
    if (qEnvironmentVariableIsEmpty(ChildDb))
        GTEST_SKIP() << "runs as a child process only";
    TestDatabases::useEmbeddedEnvironment();
    // This test stands outside the fixture, so the company name for the first line has to be set
    // here.
    AccInf.SHOUGOU = Company;
    fb::Database db;
    db.connect(fb::ConnectParams(qEnvironmentVariable(ChildDb), QStringLiteral("SYSDBA"), QString()));
    fb::Transaction tr(db);
    tr.start();
    ::signal(SIGXFSZ, SIG_IGN);
    // The limit is 64 KiB per file and holds for the whole process, and a lowered hard limit can't
    // be raised again without privilege, which is why this runs in a child. SIGXFSZ is ignored
    // just before, because its default action would kill the process where the test needs the
    // write to fail with an error.
    rlimit limit{64 * 1024, 64 * 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // Stays 5 if the export returns without throwing, so the parent can tell that from a file
    // error (3) and from any other standard exception (4).
    int code = 5;
    try {
        TSiwakeTextIO io;
        io.SetIBTransaction(&tr);
        io.GassanIO = true;
        // Many rows out of few: the file outgrows the limit.
        const QString sql = TSiwakeTextIO::MergeExportSql().replace(
            QStringLiteral("FROM SIWAKE_VIEW"),
            QStringLiteral("FROM SIWAKE_VIEW CROSS JOIN (WITH RECURSIVE N(I) AS (SELECT 1 FROM RDB$DATABASE "
                           "UNION ALL SELECT I+1 FROM N WHERE I<1000) SELECT I FROM N)"));
        // The one entry of the source is multiplied by the 1000 numbers of N. A merge line is well
        // over 66 bytes long, so 1000 of them pass 64 KiB. The recursion stays below Firebird's
        // limit of 1024 levels.
        io.fnSiwakeOutput(qEnvironmentVariable(ChildTarget), QStringLiteral("\t"), sql,
                          [](fb::Query &q) { q.paramByName(QStringLiteral("SCODE")).setString("01"); });
    } catch (const ETextFileError &) {
        code = 3;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        code = 4;
    }
    // Ends at once with the chosen code, without destructors or the test framework's own exit
    // code, so the parent reads exactly the value set above.
    std::_Exit(code);
}

// A full disk during the export leaves an earlier file as it was and no
// temporary file.
TEST_F(SiwakeTextDbTest, FullDiskKeepsEarlierFile)
{
    put(m_src, entry(10, QStringLiteral("売上"), 100));
    // The child opens the same database file in a process of its own, so this one lets go of it
    // first, the transaction before the connection.
    m_src.tr.reset();
    m_src.db.disconnect();
    const QString dir = m_dir.filePath(QStringLiteral("out"));
    QDir().mkpath(dir);
    const QString target = dir + QStringLiteral("/GassanSwk01.txt");
    const QByteArray earlier = fileOf({mergeFields(1, "前回")});
    writeBytes(target, earlier);

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(ChildDb), m_src.path);
    env.insert(QString::fromLatin1(ChildTarget), target);
    child.setProcessEnvironment(env);
    // Starts this same test program again, found through its own process entry, with a filter that
    // leaves the single child test to run.
    child.start(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
                {QStringLiteral("--gtest_filter=SiwakeTextChild.ExportUnderFileSizeLimit")});
    ASSERT_TRUE(child.waitForFinished(120000));
    // A child killed by the size signal would count as a crash here, which separates it from an
    // export that failed in an orderly way.
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 3) << child.readAllStandardError().toStdString();
    EXPECT_EQ(readBytes(target), earlier);
    // Hidden files are listed too, so a temporary file with a leading dot would be found as well.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{"GassanSwk01.txt"});
}

// What the import makes of the fields: (change to a valid line) -> the
// column of the written entry. Merge-mode rules in the second table.
TEST_F(SiwakeTextDbTest, FieldsAreNormalised)
{
    struct Case {
        const char *what;
        bool merge;
        std::function<void(QStringList &)> change;
        const char *column;
        QString value;
    };
    const QString sixty = QString(60, QChar(u'字'));
    // Values outside a field's range don't refuse the line but fall back: note 5 and note -1
    // become 0 while 3 stays, and automatic calculation 7 becomes 1. An amount loses its fraction,
    // so 1234.99 is 1234, and a summary is cut to 50 characters. The settlement kind 1 case also
    // moves the date to the last day of the financial year. The bulk tax summary outranks the link
    // text: "入:4" would be kind 13, but 9 is stored.
    const Case cases[] = {
        {"amount cut toward zero", false, [](QStringList &f) { f[15] = "1234.99"; }, "KINGAKU", "1234"},
        {"settlement kind 2", false, [](QStringList &f) { f[1] = "2"; }, "KESSAN", "0"},
        {"settlement kind 1", false, [](QStringList &f) { f[1] = "1"; f[0] = "2025/03/31"; }, "KESSAN", "1"},
        {"rate number", false, [](QStringList &f) { f[17] = "5"; }, "ZEIRITUNO", "0"},
        {"note 5", false, [](QStringList &f) { f[23] = "5"; }, "FUSEN1", "0"},
        {"note -1", false, [](QStringList &f) { f[23] = "-1"; }, "FUSEN1", "0"},
        {"note 3", false, [](QStringList &f) { f[23] = "3"; }, "FUSEN1", "3"},
        {"automatic calculation 7", false, [](QStringList &f) { f[18] = "7"; }, "AUTCALCU", "1"},
        {"rate kind outside the table", false, [](QStringList &f) { f[20] = "9"; }, "OLDRATE", "0"},
        {"summary of 60 characters", false, [&](QStringList &f) { f[21] = '"' + sixty + '"'; }, "TEKTEXT",
         QString(50, QChar(u'字'))},
        {"apostrophe read as a double quote", false, [](QStringList &f) { f[21] = "\"a'b\""; }, "TEKTEXT",
         "a\"b"},
        {"blanks around the summary", false, [](QStringList &f) { f[21] = "\"　 売上 \""; }, "TEKTEXT", "売上"},
        {"tax code 0 takes the account's", false, [](QStringList &f) { f[9] = "0"; }, "TAXCODE", "910"},
        {"sub-account name from the master", false, [](QStringList &f) { f[6] = "1130"; f[7] = "A1"; }, "HNAME",
         "Ｂ銀行"},
        {"link text without a mark", false, [](QStringList &f) { f[27] = "\"他:4\""; }, "LINKKUB", "0"},
        {"receipt voucher", false, [](QStringList &f) { f[27] = "\"入:4\""; }, "LINKKUB", "13"},
        {"empty last field still counts", false, [](QStringList &f) { f[29] = ""; }, "TEKTEXT", "売上"},
        {"empty group of the debit side", true, [](QStringList &f) { f[5] = ""; }, "KGROUP", ""},
        {"bulk tax entry", true, [](QStringList &f) { f[21] = "\"一括税抜（本体）\""; f[27] = "\"入:4\""; },
         "LINKKUB", "9"},
        {"bulk tax entry note", true, [](QStringList &f) { f[21] = "\"消費税振替\""; }, "FUSEN5", "9"},
        {"edit time kept", true, [](QStringList &f) { f[29] = "2024/07/01 01:02:03"; }, "RTIME",
         "2024/07/01 01:02:03"},
        {"approval without date is cleared", true,
         [](QStringList &f) { f[38] = "\"5\""; f[39] = "\"名\""; f[40] = "\"\""; }, "SHONIN_OPCODE", "0"},
        {"approval", true,
         [](QStringList &f) { f[38] = "\"5\""; f[39] = "\"名\""; f[40] = "\"2024/06/01 12:00:00\""; },
         "SHONIN_NAME", "名"},
        {"merge names from the file", true, [](QStringList &f) { f[30] = "\"別名\""; }, "KNAME", "別名"},
        {"cash-flow kind from the file", true, [](QStringList &f) { f[33] = "4"; }, "SIKIN", "4"},
    };
    for (bool merge : {false, true}) {
        SCOPED_TRACE(merge);
        DataSet dst;
        dst.open(QDir(m_dir.filePath(merge ? QStringLiteral("m") : QStringLiteral("p"))));
        QList<QStringList> records;
        QList<const Case *> used;
        // Fills records and used side by side, so the n-th record of the file belongs to the n-th
        // case in used.
        for (const Case &c : cases) {
            if (c.merge != merge)
                continue;
            // Group 0 in merge mode leaves these lines without a common voucher; the plain lines
            // keep group 1.
            QStringList f = merge ? mergeFields(0, QStringLiteral("売上")) : plainFields();
            c.change(f);
            records << f;
            used << &c;
        }
        const QString path = m_dir.filePath(merge ? QStringLiteral("m.txt") : QStringLiteral("p.txt"));
        writeBytes(path, fileOf(records));
        TSiwakeTextIO io;
        io.SetIBTransaction(dst.tr.get());
        io.SetSeparator(QStringLiteral("\t"));
        io.SetSCODE(QStringLiteral("01"));
        io.GassanIO = merge;
        ASSERT_TRUE(io.fnSiwakeInput(path, QStringLiteral("\t")));
        // Has to stop the test on failure: one refused line would shift the rows below against
        // their cases, and later comparisons would test the wrong column values.
        ASSERT_EQ(io.OKCount(), used.size()) << io.LogList().join(u'\n').toStdString();
        fb::Transaction other(dst.db);
        other.start();
        fb::Query q(other);
        q.setSql(QStringLiteral("SELECT * FROM SIWAKE_VIEW WHERE TAISHAKU=1 ORDER BY REC"));
        q.open();
        for (const Case *c : used) {
            SCOPED_TRACE(c->what);
            ASSERT_FALSE(q.eof());
            fb::Field field = q.fieldByName(QString::fromLatin1(c->column));
            // The time and the amount are turned into text in a fixed form here, so the expected
            // strings don't depend on how asString() would write those two types.
            const QString got = QString::fromLatin1(c->column) == "RTIME"
                                    ? field.asQDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"))
                                : QString::fromLatin1(c->column) == "KINGAKU" ? field.asCurrency().toString()
                                                                              : field.asString();
            EXPECT_EQ(got.toStdString(), c->value.toStdString());
            q.next();
        }
        q.close();
        other.commit();
    }
}

// The file's edit time and approval land on both rows of each entry it
// adds, however the values run from line to line (a refused line between
// equal ones, a value coming back after another, more changes than one
// write takes), and on no other entry.
TEST_F(SiwakeTextDbTest, MergeStampsAreStoredPerEntry)
{
    DataSet dst;
    dst.open(QDir(m_dir.filePath(QStringLiteral("stamps"))));
    // An entry with its own stamp and approval, there before the import, to show that stamping
    // reaches new entries alone.
    const TSWKREC old = put(dst, entry(9, QStringLiteral("既存"), 10));
    setStamps(dst, old.SWKREC, QDateTime(QDate(2024, 4, 2), QTime(8, 0)), 7, QStringLiteral("前"),
              QDateTime(QDate(2024, 4, 3), QTime(9, 0)));

    struct Line {
        const char *rtime;
        const char *approver, *name, *approved; // as the file has them
        bool refused;
    };
    const Line lines[] = {
        {"2024/05/11 10:00:00", "", "", "", false},
        {"2024/05/11 10:00:00", "", "", "", false},
        {"2024/05/11 10:00:00", "5", "名", "2024/06/01 12:00:00", false},
        {"2024/05/11 10:00:00", "5", "名", "2024/06/01 12:00:00", true},
        {"2024/05/11 10:00:00", "5", "名", "2024/06/01 12:00:00", false},
        {"2024/05/12 11:30:00", "5", "名", "2024/06/01 12:00:00", false},
        {"2024/05/12 11:30:00", "5", "名", "2024/06/05 12:00:00", false},
        {"2024/05/12 11:30:00", "6", "別", "2024/06/02 13:00:00", false},
        {"2024/05/11 10:00:00", "", "", "", false},
        {"2024/05/13 09:00:01", "", "", "", false},
        {"2024/05/13 09:00:02", "", "", "", false},
        {"2024/05/13 09:00:03", "", "", "", false},
        {"2024/05/13 09:00:04", "", "", "", false},
        {"2024/05/13 09:00:05", "", "", "", false},
        {"2024/05/13 09:00:06", "", "", "", false},
        {"2024/05/13 09:00:07", "", "", "", false},
        {"2024/05/13 09:00:08", "", "", "", false},
        {"2024/05/13 09:00:09", "", "", "", false},
        {"2024/05/13 09:00:10", "", "", "", false},
        {"2024/05/13 09:00:11", "", "", "", false},
        {"2024/05/13 09:00:12", "", "", "", false},
    };
    QList<QStringList> records;
    QStringList expected;
    for (const Line &l : lines) {
        QStringList f = mergeFields(0, QStringLiteral("売上"));
        f[29] = QString::fromLatin1(l.rtime);
        f[38] = u'"' + QString::fromLatin1(l.approver) + u'"';
        f[39] = u'"' + QString::fromUtf8(l.name) + u'"';
        f[40] = u'"' + QString::fromLatin1(l.approved) + u'"';
        // An impossible date refuses the line but leaves its stamp fields as they are, so a stamp
        // kept for it would land on a neighbour unnoticed only if the counts were also wrong.
        if (l.refused)
            f[0] = QStringLiteral("2024/13/45");
        records << f;
        // Refused lines get no expected row. An empty approver is stored as 0, so the first line
        // is expected as its edit time, 0, and two empty parts.
        if (!l.refused)
            expected << QStringLiteral("%1|%2|%3|%4")
                            .arg(QString::fromLatin1(l.rtime), QString::fromLatin1(*l.approver ? l.approver : "0"),
                                 QString::fromUtf8(l.name), QString::fromLatin1(l.approved));
    }
    const QString path = m_dir.filePath(QStringLiteral("stamps.txt"));
    writeBytes(path, fileOf(records));
    TSiwakeTextIO io;
    mergeSettings(io, dst);
    ASSERT_TRUE(io.fnSiwakeInput(path, QStringLiteral("\t")));
    // 21 lines less the refused one.
    ASSERT_EQ(io.OKCount(), 20) << io.LogList().join(u'\n').toStdString();
    EXPECT_EQ(io.ErrCount(), 1);

    // Both rows of every entry, in the order the entries were written.
    fb::Transaction other(dst.db);
    other.start();
    fb::Query q(other);
    // Joins on REC, so each journal row is paired with its own approval row and not with that of
    // the other side of the entry.
    q.setSql(QStringLiteral("SELECT S.SWKREC, S.RTIME, S2.SHONIN_OPCODE, COALESCE(S2.SHONIN_NAME, ''), S2.SHONIN_HIZUKE "
                            "FROM SIWAKE S JOIN SIWAKE2 S2 ON S2.REC = S.REC ORDER BY S.SWKREC, S.TAISHAKU"));
    const auto stamp = [](const fb::Field &f) {
        return f.isNull() ? QString() : f.asQDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    };
    // The map is ordered by SWKREC, so walking through it gives the entries in the order of their
    // numbers, which must be the order of the lines in the file.
    QMap<int, QStringList> stored;
    for (q.open(); !q.eof(); q.next())
        stored[q.field(0).asInt()] << QStringLiteral("%1|%2|%3|%4")
                                          .arg(stamp(q.field(1)), q.field(2).asString(), q.field(3).asString(),
                                               stamp(q.field(4)));
    q.close();
    other.commit();
    // The 20 imported entries and the one that was there before.
    ASSERT_EQ(stored.size(), 21);
    // take() removes the older entry as it checks it, so the map then holds imported entries alone
    // and lines up with expected.
    EXPECT_EQ(stored.take(old.SWKREC), QStringList(2, QStringLiteral("2024/04/02 08:00:00|7|前|2024/04/03 09:00:00")));
    QStringList got;
    for (const QStringList &rows : std::as_const(stored)) {
        // Two rows per entry, debit and credit. They must agree with each other, so one of them is
        // enough for the comparison with the file.
        ASSERT_EQ(rows.size(), 2);
        EXPECT_EQ(rows.at(0), rows.at(1));
        got << rows.at(0);
    }
    EXPECT_EQ(got, expected);
}
