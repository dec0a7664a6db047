/*
 * Checks TSiwakeWrite end to end against a real Firebird database: each fixture test copies a
 * template database, adds a small master set by script and drives the writer through one shared
 * transaction. Most tests turn on one rule: TransStart set before a call lets the writer open and
 * end the transaction itself and is switched off by that call, while with TransStart off the call
 * stays inside the transaction the caller opened. Results are confirmed both from the record
 * handed in and from a second transaction that sees committed rows only. Settings such as AccInf,
 * SystemDef, MervaDataFlg and the tax lists are globals shared by the writer and the tests, so
 * fixtures set them up before the writer is used. Derived fixtures add script text, tax codes or a
 * failing trigger, then check lookups, validation, numbering, writing, correction, deletion and
 * lock handling.
 */
#include "datasets/SiwakeWrite.h"

#include "foundation/GlobalRecords.h"
#include "platform/fb/Database.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "support/TestDatabases.h"
#include "tax/SiwakeTaxCode.h"
#include "tax/TaxKbn.h"
#include "tax/ZeiRitu.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace {

using tvtest::TestDatabases;

// A small master set on top of the company template: facility "01" with an
// account of the blank combination only (1110), one with sub-accounts (1130),
// one with departments (5110), one with both (4110), a combination whose
// department is missing from its master (not counted); facility "02" without
// combinations; two individual-cost codes.
const char *WriterMasterSql = R"(
INSERT INTO SISETUMST (SCODE, SNAME) VALUES ('01', '第一施設');
INSERT INTO SISETUMST (SCODE, SNAME) VALUES ('02', '第二施設');
INSERT INTO BUMONMST (BCODE, BNAME) VALUES ('10', '営業部');
INSERT INTO BUMONMST (BCODE, BNAME) VALUES ('20', '製造部');
INSERT INTO HOJOMST (KCODE, HCODE, HNAME, REC, TAX_LCODE, TAX_RCODE, ZEIRITUKBN) VALUES ('1130', '001', 'Ａ銀行', 1, 910, 910, 4);
INSERT INTO HOJOMST (KCODE, HCODE, HNAME, REC, TAX_LCODE, TAX_RCODE, ZEIRITUKBN) VALUES ('1130', 'A1', 'Ｂ銀行', 2, 910, 910, 0);
INSERT INTO HOJOMST (KCODE, HCODE, HNAME, REC, TAX_LCODE, TAX_RCODE, ZEIRITUKBN) VALUES ('4110', 'X', '得意先Ｘ', 3, 110, 110, 0);
UPDATE HOJOMST SET ZEIRITUKBN = 5 WHERE KCODE = '1130' AND HCODE = ' ';
UPDATE KAMOKUMST SET ZEIRITUKBN = 2, HOJOSW = ' 1 ', KEIHKUBU = ' K ' WHERE KCODE = '1130';
INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES ('01', '1110', ' ', ' ');
INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES ('01', '1130', ' ', ' ');
INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES ('01', '1130', '001', ' ');
INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES ('01', '1130', 'A1', ' ');
INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES ('01', '5110', ' ', '10');
INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES ('01', '5110', ' ', '20');
INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES ('01', '5110', ' ', '99');
INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES ('01', '4110', ' ', ' ');
INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES ('01', '4110', 'X', '10');
INSERT INTO KOBETU (KOBETUCODE, KOBETUCODESTR, KOBETUNAME) VALUES (2, '002', '製品Ｂ');
INSERT INTO KOBETU (KOBETUCODE, KOBETUCODESTR, KOBETUNAME) VALUES (1, '001', '製品Ａ');
COMMIT;
)";

// Gives each test its own copy of the template in a temporary directory, so rows that a test
// commits cannot reach another test. The writer borrows m_tr through a raw pointer; the fixture
// keeps ownership of it. Derived fixtures change the data through extraSql() and the settings by
// extending SetUp().
class SiwakeWriteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The environment is set first because both the isql run and the connection below open the
        // database.
        TestDatabases::useEmbeddedEnvironment();
        ASSERT_TRUE(m_dir.isValid());
        m_path = TestDatabases::copyTo(QStringLiteral("tvacc2"), QDir(m_dir.path()));
        // The master script and the text of extraSql() run as one script before the connection is
        // made. The master part ends with its own COMMIT, so added statements can update, drop or
        // extend what it created. A derived fixture that only needs other data therefore overrides
        // extraSql() and leaves SetUp() alone.
        const auto r = TestDatabases::runIsql(m_path, QString::fromUtf8(WriterMasterSql) + extraSql());
        ASSERT_TRUE(r.ok) << r.errors.toStdString();
        m_savedAccInf = AccInf;
        // Version 17.0.0 lies above both version limits that tests here go below: rate kinds are
        // not read at 11.0.9, and the insert procedure gives no facility line number below 6.1.
        // Tests of older data lower these fields after SetUp().
        AccInf.DataVerMajor = 17;
        AccInf.DataVerMinor = 0;
        AccInf.DataVerRev = 0;
        AccInf.KobetuGenka_Use = 1;
        m_db.connect(fb::ConnectParams(m_path, QStringLiteral("SYSDBA"), QString()));
        m_tr = std::make_unique<fb::Transaction>(m_db);
        m_w.SetIBTransaction(m_tr.get());
    }
    void TearDown() override
    {
        // Taken down in reverse order of use: the writer lets go of its pointer before the
        // transaction it points to is destroyed, and the transaction goes before its database is
        // disconnected. The writer itself lives until the fixture is destroyed, so without the
        // first step it would hold a dangling pointer for a while.
        m_w.SetIBTransaction(nullptr);
        m_tr.reset();
        m_db.disconnect();
        AccInf = m_savedAccInf;
        MervaDataFlg = 0;
    }
    // Called from SetUp(), when the object is fully constructed, so the override of the derived
    // fixture is the one that runs.
    virtual QString extraSql() const { return {}; }

    // Whether a department row is visible to a fresh transaction.
    bool bumonCommitted(const QString &code)
    {
        // Firebird does not show one transaction the uncommitted rows of another, even on the same
        // connection. A row still pending in m_tr is therefore counted as 0 here, and 1 proves
        // that a commit took place.
        fb::Transaction other(m_db);
        other.start();
        fb::Query q(other);
        q.setSql(QStringLiteral("SELECT COUNT(*) FROM BUMONMST WHERE BCODE = :B"));
        q.paramByName(QStringLiteral("B")).setString(code);
        q.open();
        const bool found = q.field(0).asInt() > 0;
        q.close();
        other.commit();
        return found;
    }
    // Puts a marker row into m_tr without starting or ending it, so the caller must have started
    // the transaction. Its later fate shows whether the writer committed, rolled back or left the
    // caller's work alone. BCODE is a key: callers pass a code not used before in the same
    // database, otherwise the insert itself fails.
    void insertBumon(const QString &code)
    {
        fb::Query q(*m_tr);
        q.setSql(QStringLiteral("INSERT INTO BUMONMST (BCODE, BNAME) VALUES (:B, '')"));
        q.paramByName(QStringLiteral("B")).setString(code);
        q.execute();
    }

    // Members are destroyed from the last to the first: writer, transaction, database, and finally
    // the directory with the database file. Keep this order when adding members that refer to one
    // another.
    QTemporaryDir m_dir;
    QString m_path;
    TACCINF m_savedAccInf;
    fb::Database m_db;
    std::unique_ptr<fb::Transaction> m_tr;
    TSiwakeWrite m_w;
};

TEST_F(SiwakeWriteTest, CreatedState)
{
    TSiwakeWrite w;
    EXPECT_EQ(w.WriteType, wtInput);
    EXPECT_FALSE(w.TransStart);
    EXPECT_TRUE(w.SCODE.isEmpty());
    EXPECT_EQ(w.KamokuCount(), 0);
    EXPECT_EQ(w.Nendo, 0);
    const TSiwakeTestItem &t = w.SiwakeTestItem;
    EXPECT_TRUE(t.Hizuke && t.Kamoku && t.TaxKbn && t.Kingaku && t.Tekiyo && t.KobetuGenka && t.Syounin);
    // Starts with all seven switches off, so each true value checked below must have been set by
    // InitSiwakeTestItem and cannot be left over from construction.
    TSiwakeTestItem off{false, false, false, false, false, false, false};
    TSiwakeWrite::InitSiwakeTestItem(&off);
    EXPECT_TRUE(off.Hizuke && off.Kamoku && off.TaxKbn && off.Kingaku && off.Tekiyo && off.KobetuGenka && off.Syounin);
}

// Reads under the transaction rule: (flag, caller's transaction open) ->
// transaction still open after the call, caller's earlier write committed,
// flag after the call.
TEST_F(SiwakeWriteTest, ReadFollowsTransactionRule)
{
    struct Case {
        bool flag;
        bool callerOpen;
        bool openAfter;
        bool committed;
    };
    const Case cases[] = {
        {true, false, false, false},
        {true, true, false, true},  // the flag commits also a running transaction
        {false, true, true, false}, // runs inside the caller's transaction
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(n);
        // A new code for each row of the table. R1 is committed by the second case and stays in
        // the database, so a fixed code would break the insert of the third case.
        const QString code = QStringLiteral("R%1").arg(n++);
        if (c.callerOpen) {
            m_tr->start();
            insertBumon(code);
        }
        m_w.TransStart = c.flag;
        EXPECT_TRUE(m_w.GetKamokuArray(QStringLiteral("01")));
        // Nine combinations are inserted for facility 01. The one for 5110 with department 99 has
        // no row in BUMONMST, which leaves 8.
        EXPECT_EQ(m_w.KamokuCount(), 8);
        EXPECT_FALSE(m_w.TransStart);
        EXPECT_EQ(m_tr->inTransaction(), c.openAfter);
        if (c.callerOpen) {
            EXPECT_EQ(bumonCommitted(code), c.committed);
        }
        // Only the third case arrives here with an open transaction. It has to be closed before
        // the check below, which shows that the marker was still pending and not saved by the
        // read.
        if (m_tr->inTransaction())
            m_tr->rollback();
        if (c.callerOpen && !c.committed) {
            EXPECT_FALSE(bumonCommitted(code)); // the caller's rollback took it back
        }
    }
}

// Removes the views from the database copy so that the status query fails in the database itself,
// while connection, transaction and master rows stay usable. The marker row can then show what the
// writer does to the transaction after an error.
class SiwakeWriteNoViewTest : public SiwakeWriteTest {
protected:
    QString extraSql() const override { return QStringLiteral("DROP VIEW KAMOKU_VIEW2;\nDROP VIEW KAMOKU_VIEW;\nCOMMIT;\n"); }
};

// A failing read still commits a transaction of its own and consumes the flag;
// with the flag off the caller's transaction stays open.
TEST_F(SiwakeWriteNoViewTest, FailedReadCommitsOwnTransaction)
{
    for (bool flag : {true, false}) {
        SCOPED_TRACE(flag);
        const QString code = flag ? QStringLiteral("E1") : QStringLiteral("E0");
        m_tr->start();
        insertBumon(code);
        m_w.TransStart = flag;
        EXPECT_THROW(m_w.GetStatusHojoOrBumon(QStringLiteral("01"), QStringLiteral("1130")), fb::Error);
        EXPECT_FALSE(m_w.TransStart);
        EXPECT_EQ(m_tr->inTransaction(), !flag);
        // With the flag on, the marker E1 is committed although the read threw: a failed read ends
        // the transaction with a commit. A failed write rolls back instead, as
        // WriteFollowsTransactionRule shows, so the two paths must not be merged.
        EXPECT_EQ(bumonCommitted(code), flag);
        if (m_tr->inTransaction())
            m_tr->rollback();
    }
}

TEST_F(SiwakeWriteTest, CacheOfOneFacility)
{
    m_w.TransStart = true;
    // Loading by this call also records the facility in SCODE. The rows come out ordered by
    // account, so 1110 is at index 0 and the three rows of 1130 start at index 1.
    m_w.ExecuteKamokuList(QStringLiteral("01"));
    EXPECT_EQ(m_w.SCODE, "01");
    // The combination whose department has no master row is left out.
    ASSERT_EQ(m_w.KamokuCount(), 8);
    const TKamokuRec first = m_w.GetKamokuRecArr(0);
    EXPECT_EQ(first.KAMOKU.USERCODE, "1110");
    EXPECT_EQ(first.KAMOKU.KNAME, "現金");
    EXPECT_FALSE(first.HojoUmu);
    EXPECT_FALSE(first.BumonUmu);
    const TKamokuRec bank = m_w.GetKamokuRecArr(1);
    EXPECT_EQ(bank.KAMOKU.USERCODE, "1130");
    // The master holds ' 1 ' and ' K ' with blanks around them; the cache gives both values back
    // trimmed.
    EXPECT_EQ(bank.KAMOKU.HOJOSW, "1");
    EXPECT_EQ(bank.KAMOKU.KEIHKUBU, "K");
    EXPECT_EQ(bank.KAMOKU.BPFLG, "B"); // the account's, not the sub-account's
    // The two rate kinds were given different values on purpose: 2 in the account master and 5 in
    // the blank sub-account row of 1130. A mix-up of the two columns would show at once.
    EXPECT_EQ(bank.KAMOKU.ZEIRITUKBN, 2);
    EXPECT_EQ(bank.HOJO.ZEIRITUKBN, 5);
    EXPECT_TRUE(bank.HojoUmu);
    EXPECT_FALSE(m_w.GetKamokuRecArr(2).HojoUmu); // flags only on the first row
    EXPECT_EQ(m_w.GetKamokuRecArr(2).HOJO.HNAME, "Ａ銀行");
    EXPECT_EQ(m_w.KCodeToUserCode(QStringLiteral("4110")), "4110");
    EXPECT_TRUE(m_w.KCodeToUserCode(QStringLiteral("9990")).isEmpty());
    // Valid positions are 0 to 7. One past the end and a negative index both throw; neither is
    // clamped to a valid row.
    EXPECT_THROW(m_w.GetKamokuRecArr(8), std::out_of_range);
    EXPECT_THROW(m_w.GetKamokuRecArr(-1), std::out_of_range);

    struct Need {
        const char *code;
        TNeedItem need;
    };
    // An account that is not cached (9990) gives niNone, the same answer as 1110, which needs
    // neither sub-account nor department. The result alone therefore does not tell whether the
    // account exists.
    for (const Need &c : {Need{"1110", niNone}, Need{"1130", niHojo}, Need{"5110", niBumon},
                          Need{"4110", niHojoBumon}, Need{"9990", niNone}}) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(m_w.GetNeedItem(QString::fromUtf8(c.code)), c.need);
    }
}

TEST_F(SiwakeWriteTest, OlderDataVersionReadsNoRateKinds)
{
    // Only the version in the settings changes; the database still holds the kinds 2 and 5 from
    // the master script. The zeros below thus come from the version check. Both ways of reading,
    // the cached list and the single row, have to follow it.
    AccInf.DataVerMajor = 11;
    AccInf.DataVerMinor = 0;
    AccInf.DataVerRev = 9;
    m_w.TransStart = true;
    ASSERT_TRUE(m_w.GetKamokuArray(QStringLiteral("01")));
    EXPECT_EQ(m_w.GetKamokuRecArr(1).KAMOKU.ZEIRITUKBN, 0);
    EXPECT_EQ(m_w.GetKamokuRecArr(1).HOJO.ZEIRITUKBN, 0);
    m_w.TransStart = true;
    ASSERT_TRUE(m_w.GetKamokuRec(QStringLiteral("01"), {}, QStringLiteral("1130"), {}));
    EXPECT_EQ(m_w.KMKREC().KAMOKU.ZEIRITUKBN, 0);
    EXPECT_EQ(m_w.KMKREC().HOJO.ZEIRITUKBN, 0);
}

TEST_F(SiwakeWriteTest, FacilityWithoutCombinations)
{
    // Facility 01 is loaded first so that the second read has eight rows to replace. An empty
    // result counts as success: the call returns true and the old rows are gone.
    m_w.TransStart = true;
    ASSERT_TRUE(m_w.GetKamokuArray(QStringLiteral("01")));
    m_w.TransStart = true;
    EXPECT_TRUE(m_w.GetKamokuArray(QStringLiteral("02")));
    EXPECT_EQ(m_w.KamokuCount(), 0);
    // A stale position from an earlier list. The failed search has to bring it back to 0, since 5
    // points at nothing in an empty cache.
    m_w.KamokuIndex = 5;
    EXPECT_FALSE(m_w.GetFindKCODE(QStringLiteral("1110")));
    EXPECT_EQ(m_w.KamokuIndex, 0);
    EXPECT_FALSE(m_w.GetFindKamoku(QStringLiteral("1110"), {}, {}));
    EXPECT_FALSE(m_w.GetFindHCODE(QStringLiteral("1110"), QStringLiteral(" ")));
    EXPECT_FALSE(m_w.GetFindBCODE(QStringLiteral("1110"), QStringLiteral(" ")));
    EXPECT_EQ(m_w.GetNeedItem(QStringLiteral("1110")), niNone);
}

// Cache rows (ordered by account, sub-account, department):
// 0 1110/ / ; 1 1130/ / ; 2 1130/001/ ; 3 1130/A1/ ; 4 4110/ / ; 5 4110/X/10 ; 6 5110/ /10 ; 7 5110/ /20
TEST_F(SiwakeWriteTest, CacheLookups)
{
    m_w.TransStart = true;
    ASSERT_TRUE(m_w.GetKamokuArray(QStringLiteral("01")));
    enum Op { K, H, B, All };
    struct Case {
        Op op;
        const char *kcode, *hcode, *bcode;
        bool found;
        int index;
    };
    // Where the index ends after a miss matters as much as the result. If the account itself is
    // unknown it is 0; if only the sub-account or department is missing, it stays on the first row
    // of the account: 1 for 1130, 4 for 4110, 6 for 5110. For example, GetFindKamoku with 5110 and
    // department 30 returns false with index 6. Blanks are trimmed by GetFindKamoku, while
    // GetFindHCODE and GetFindBCODE compare the text as given.
    const Case cases[] = {
        {K, "1130", "", "", true, 1},
        {K, "7777", "", "", false, 0},
        {H, "1130", "A1", "", true, 3},
        {H, "1130", "A1 ", "", false, 1},   // untrimmed: no hit, index stays on the account
        {H, "1110", "001", "", false, 0},   // another account's sub-account is not scanned
        {B, "5110", "", "20", true, 7},
        {B, "5110", "", " 20", false, 6},
        {All, "1130", " A1 ", "", true, 3}, // trimmed
        {All, "1130", "  ", "", true, 1},   // empty sub-account finds the row without one
        {All, "1130", "", "", true, 1},
        {All, "5110", "", "", true, 6},     // no department: any department
        {All, "5110", "", "20 ", true, 7},
        {All, "5110", "", "30", false, 6},
        {All, "4110", "X", "10", true, 5},
        {All, "4110", "X", "20", false, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.kcode) + "/" + c.hcode + "/" + c.bcode);
        const QString k = QString::fromUtf8(c.kcode), h = QString::fromUtf8(c.hcode), b = QString::fromUtf8(c.bcode);
        // 99 is outside the list, so each expected index must have been set by the search under
        // test and cannot be left from the case before.
        m_w.KamokuIndex = 99;
        bool found = false;
        switch (c.op) {
        case K: found = m_w.GetFindKCODE(k); break;
        case H: found = m_w.GetFindHCODE(k, h); break;
        case B: found = m_w.GetFindBCODE(k, b); break;
        case All: found = m_w.GetFindKamoku(k, h, b); break;
        }
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(m_w.KamokuIndex, c.index);
    }
}

TEST_F(SiwakeWriteTest, SingleRowLookup)
{
    struct Case {
        const char *bcode, *kcode, *hcode;
        bool found;
        const char *hname, *bname, *keptHcode;
        int rec;
    };
    // Each row gives the three codes searched, then what KMKREC() must hold. A miss still stores
    // the codes that were searched, but leaves the names empty and REC at 0. REC belongs to the
    // account: both hits on 1130 give 2 and both hits on 5110 give 15, whichever sub-account or
    // department was asked for.
    const Case cases[] = {
        {"", "1130", "001", true, "Ａ銀行", "", "001", 2},
        {"", "1130", "", true, "", "", " ", 2},           // empty sub-account searches " "
        {"", "5110", "", true, "", "営業部", " ", 15},      // any department of the combination
        {"20", "5110", "", true, "", "製造部", " ", 15},
        {"30", "5110", "", false, "", "", " ", 0},
        {"", "1130", "ZZ", false, "", "", "ZZ", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.kcode) + "/" + c.hcode + "/" + c.bcode);
        m_w.TransStart = true;
        const bool found = m_w.GetKamokuRec(QStringLiteral("01"), QString::fromUtf8(c.bcode),
                                            QString::fromUtf8(c.kcode), QString::fromUtf8(c.hcode));
        EXPECT_EQ(found, c.found);
        EXPECT_FALSE(m_w.TransStart);
        EXPECT_FALSE(m_tr->inTransaction());
        const TBALANCE &r = m_w.KMKREC();
        EXPECT_EQ(r.SISETU.SCODE, "01");
        EXPECT_EQ(r.SISETU.SNAME, c.found ? "第一施設" : "");
        // The department code keeps what the caller passed, even when it was empty. In the third
        // case BCODE stays empty while BNAME is filled with the name of the department that was
        // found.
        EXPECT_EQ(r.BUMON.BCODE, QString::fromUtf8(c.bcode));
        EXPECT_EQ(r.BUMON.BNAME, QString::fromUtf8(c.bname));
        EXPECT_EQ(r.KAMOKU.KCODE, QString::fromUtf8(c.kcode));
        EXPECT_EQ(r.HOJO.KCODE, QString::fromUtf8(c.kcode));
        EXPECT_EQ(r.HOJO.HCODE, QString::fromUtf8(c.keptHcode));
        EXPECT_EQ(r.HOJO.HNAME, QString::fromUtf8(c.hname));
        EXPECT_EQ(r.KAMOKU.REC, c.rec);
        if (c.found) {
            EXPECT_EQ(r.KAMOKU.USERCODE, QString::fromUtf8(c.kcode));
        }
    }
}

TEST_F(SiwakeWriteTest, SingleRowLookupRefusesLongCodes)
{
    m_w.TransStart = true;
    ASSERT_TRUE(m_w.GetKamokuRec(QStringLiteral("01"), {}, QStringLiteral("1130"), QStringLiteral("001")));
    // Snapshot of a successful lookup. A refused code must leave all of it in place, unlike an
    // ordinary miss, which replaces the codes and clears the names.
    const TBALANCE before = m_w.KMKREC();
    // A seven-character code against a missing table would fail if a statement ran.
    for (int arg = 0; arg < 4; ++arg) {
        SCOPED_TRACE(arg);
        // One argument at a time is replaced by the long code while the other three stay valid, so
        // each of the four length checks is proved on its own.
        QString codes[4] = {QStringLiteral("01"), QString(), QStringLiteral("1130"), QStringLiteral("001")};
        codes[arg] = QStringLiteral("1234567");
        m_w.TransStart = true;
        EXPECT_FALSE(m_w.GetKamokuRec(codes[0], codes[1], codes[2], codes[3]));
        EXPECT_FALSE(m_w.TransStart);
        EXPECT_FALSE(m_tr->inTransaction());
        EXPECT_EQ(m_w.KMKREC().HOJO.HNAME, before.HOJO.HNAME);
        EXPECT_EQ(m_w.KMKREC().KAMOKU.KCODE, before.KAMOKU.KCODE);
        EXPECT_EQ(m_w.KMKREC().SISETU.SNAME, before.SISETU.SNAME);
    }
}

TEST_F(SiwakeWriteTest, ViewTests)
{
    struct Status {
        const char *scode, *kcode;
        TNeedItem need;
    };
    // A single blank and an empty string are different facility codes here: the blank is looked up
    // as it stands and finds nothing for 4110, while the empty string still finds that 4110 needs
    // both a sub-account and a department. Facility 02 has no combinations, so 1130 needs nothing
    // there.
    for (const Status &c : {Status{"01", "1110", niNone}, Status{"01", "1130", niHojo},
                            Status{"01", "5110", niBumon}, Status{"01", "4110", niHojoBumon},
                            Status{" ", "4110", niNone}, Status{"", "4110", niHojoBumon},
                            Status{"02", "1130", niNone}}) {
        SCOPED_TRACE(std::string(c.scode) + "/" + c.kcode);
        // Each call switches the flag off, so it has to be set again before the next one.
        // Otherwise the following read would expect an open transaction of the caller.
        m_w.TransStart = true;
        EXPECT_EQ(m_w.GetStatusHojoOrBumon(QString::fromUtf8(c.scode), QString::fromUtf8(c.kcode)), c.need);
        EXPECT_FALSE(m_tr->inTransaction());
    }
    m_w.TransStart = true;
    EXPECT_TRUE(m_w.IsHojo(QStringLiteral("01"), QStringLiteral("1130"), QStringLiteral("001")));
    m_w.TransStart = true;
    // The combination 1130 with a blank sub-account exists, yet a blank does not count as a
    // sub-account. IsBumon treats a blank department in the same way below.
    EXPECT_FALSE(m_w.IsHojo(QStringLiteral("01"), QStringLiteral("1130"), QStringLiteral(" ")));
    m_w.TransStart = true;
    // The percent sign is compared as an ordinary character. If it acted as a pattern, it would
    // match 001 and A1 and the answer would be true.
    EXPECT_FALSE(m_w.IsHojo(QStringLiteral("01"), QStringLiteral("1130"), QStringLiteral("%")));
    m_w.TransStart = true;
    EXPECT_TRUE(m_w.IsBumon(QStringLiteral("01"), QStringLiteral("5110"), QStringLiteral("20")));
    m_w.TransStart = true;
    EXPECT_FALSE(m_w.IsBumon(QStringLiteral("01"), QStringLiteral("5110"), QStringLiteral(" ")));
    m_w.TransStart = true;
    // Department 20 does exist in its master, but not in combination with 1130. The answer depends
    // on the combination and not on the department master alone.
    EXPECT_FALSE(m_w.IsBumon(QStringLiteral("01"), QStringLiteral("1130"), QStringLiteral("20")));
    EXPECT_FALSE(m_tr->inTransaction());
}

TEST_F(SiwakeWriteTest, IndividualCostList)
{
    m_w.TransStart = true;
    ASSERT_TRUE(m_w.GetKobetuGenkaList());
    EXPECT_FALSE(m_w.TransStart);
    ASSERT_EQ(m_w.KobetuGenkaCount(), 2);
    // The master script inserts code 2 before code 1, so 001 in first place shows that the list is
    // sorted and not in insertion order.
    EXPECT_EQ(m_w.GetKobetuGenkaRec(0), (TComListRec_s{QStringLiteral("001"), QStringLiteral("製品Ａ")}));
    EXPECT_EQ(m_w.GetKobetuGenkaRec(1).Key, "002");
    EXPECT_THROW(m_w.GetKobetuGenkaRec(2), std::out_of_range);
    // The search also moves the current index: a hit on 002 sets it to 1 and a miss sets it back
    // to 0. Codes are compared as whole strings, so 02 is not taken for 002.
    EXPECT_TRUE(m_w.IsKobetuGenkaCode(QStringLiteral("002")));
    EXPECT_EQ(m_w.KobetuGenkaIndex(), 1);
    EXPECT_FALSE(m_w.IsKobetuGenkaCode(QStringLiteral("02")));
    EXPECT_EQ(m_w.KobetuGenkaIndex(), 0);

    // Not in use: nothing read, the flag dropped.
    AccInf.KobetuGenka_Use = 0;
    m_w.TransStart = true;
    EXPECT_FALSE(m_w.GetKobetuGenkaList());
    EXPECT_FALSE(m_w.TransStart);
    EXPECT_FALSE(m_tr->inTransaction());
    EXPECT_EQ(m_w.KobetuGenkaCount(), 0);
    // With the function not in use, asking for entry 0 gives an empty record. This differs from
    // the loaded list above, where an index past the end throws.
    EXPECT_EQ(m_w.GetKobetuGenkaRec(0), TComListRec_s{});
}

TEST(SiwakeWriteLinkKey, ItemsByName)
{
    struct Case {
        const char *key, *name, *item, *value;
    };
    // The item name must match as a whole, without regard to case. RO does not find ROW, and in
    // "ROWS=4,ROW=" the search for ROW passes over ROWS and returns the second item. That item has
    // an empty value, so GetLinkKeyOfValue gives the same result as for a missing item; only
    // GetLinkKeyOfKeyName tells the two apart.
    const Case cases[] = {
        {"LRKBN=1,ROW=3", "ROW", "ROW=3", "3"},
        {"LRKBN=1,ROW=3", "row", "ROW=3", "3"},
        {"LRKBN=1,ROW=3", "LRKBN", "LRKBN=1", "1"},
        {"LRKBN=1,ROW=3", "RO", "", ""},
        {"LRKBN=1,ROW=3", "COL", "", ""},
        {"ROWS=4,ROW=", "ROW", "ROW=", ""},
        {"", "ROW", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.name);
        const QString key = QString::fromUtf8(c.key), name = QString::fromUtf8(c.name);
        EXPECT_EQ(TSiwakeWrite::GetLinkKeyOfKeyName(key, name), QString::fromUtf8(c.item));
        EXPECT_EQ(TSiwakeWrite::GetLinkKeyOfValue(key, name), QString::fromUtf8(c.value));
    }
}

// Numbers asked for before anything is written must still differ.
TEST_F(SiwakeWriteTest, NextNumbersAreNotHandedOutTwice)
{
    // Nothing is stored between the calls, so the table alone would give 1 each time. The second
    // answer of 2 shows that the writer remembers the highest number it has handed out.
    m_w.TransStart = true;
    EXPECT_EQ(m_w.GetNextGroupNumber(), 1);
    m_w.TransStart = true;
    EXPECT_EQ(m_w.GetNextGroupNumber(), 2);
    m_w.TransStart = true;
    // Voucher numbers are counted apart from group numbers and by link kind: kind 14 starts at 1
    // although two group numbers are already gone.
    EXPECT_EQ(m_w.GetNextDenpyouNumber(14), 1);
    m_w.TransStart = true;
    EXPECT_EQ(m_w.GetNextDenpyouNumber(14), 2);
    EXPECT_FALSE(m_tr->inTransaction());

    m_tr->start();
    fb::Query ins(*m_tr);
    ins.setSql(QStringLiteral("INSERT INTO SIWAKE (REC, DNUM, LINKKUB, LINKREC) VALUES (:R, :D, :K, :L)"));
    // The highest DNUM is 11, so the next group number is 12 and the one after that 13. The
    // highest LINKREC is 5 for kind 12 and 40 for kind 13, giving 6 and 41. Kind 14 has no rows,
    // and its answer of 3 comes from the two numbers handed out before. The result is thus one
    // above the larger of the stored and the remembered number.
    const int rows[][4] = {{1, 10, 12, 5}, {2, 10, 12, 5}, {3, 11, 13, 40}};
    for (const auto &r : rows) {
        ins.paramByName(QStringLiteral("R")).setInt(r[0]);
        ins.paramByName(QStringLiteral("D")).setInt(r[1]);
        ins.paramByName(QStringLiteral("K")).setInt(r[2]);
        ins.paramByName(QStringLiteral("L")).setInt(r[3]);
        ins.execute();
    }
    // Flag off: inside the caller's transaction, which sees its own rows.
    EXPECT_EQ(m_w.GetNextGroupNumber(), 12);
    EXPECT_EQ(m_w.GetNextGroupNumber(), 13);
    EXPECT_EQ(m_w.GetNextDenpyouNumber(12), 6);
    EXPECT_EQ(m_w.GetNextDenpyouNumber(13), 41);
    EXPECT_EQ(m_w.GetNextDenpyouNumber(14), 3);
    EXPECT_TRUE(m_tr->inTransaction());
    m_tr->rollback();

    // A fresh writer only knows the table.
    TSiwakeWrite other;
    // The rollback removed the rows, so the new writer finds nothing stored for kind 14 and starts
    // at 1, where m_w would go on counting. The memory belongs to the object: two writers working
    // side by side do not know each other's numbers.
    other.SetIBTransaction(m_tr.get());
    other.TransStart = true;
    EXPECT_EQ(other.GetNextDenpyouNumber(14), 1);
}

// Adds entry groups with and without a link to a voucher. The notes and memos tests use them to
// show when a change reaches one group and when it reaches all groups on the same voucher row.
class SiwakeWriteGroupsTest : public SiwakeWriteTest {
protected:
    // Four groups; 1 to 3 on voucher 7 of link kind 13, rows 3, 3 and 4.
    void insertGroups()
    {
        // Needs m_tr to be open and leaves ending it to the caller. REC and SWKREC get the same
        // value, because the named parameter R appears twice in each statement.
        fb::Query s1(*m_tr), s2(*m_tr);
        s1.setSql(QStringLiteral("INSERT INTO SIWAKE (REC, SWKREC) VALUES (:R, :R)"));
        s2.setSql(QStringLiteral("INSERT INTO SIWAKE2 (REC, SWKREC, LINKKUB, LINKREC, LINKKEY) VALUES (:R, :R, 13, 7, :K)"));
        const char *keys[] = {"LRKBN=1,ROW=3", "LRKBN=2,ROW=3", "LRKBN=1,ROW=4"};
        for (int r = 1; r <= 4; ++r) {
            s1.paramByName(QStringLiteral("R")).setInt(r);
            s1.execute();
            // Group 4 gets no link row, so it can only be reached by its own number. The condition
            // also keeps the index into the three keys in range.
            if (r <= 3) {
                s2.paramByName(QStringLiteral("R")).setInt(r);
                s2.paramByName(QStringLiteral("K")).setString(QString::fromUtf8(keys[r - 1]));
                s2.execute();
            }
        }
    }
    // "group:FUSEN1:FUSEN2:COMMENT:AO_COMMENT" of every group, read in the writer's transaction.
    QStringList groups(fb::Transaction &tr)
    {
        // The transaction is a parameter so that the same listing can show the caller's own view
        // or that of a fresh transaction. Sorting by SWKREC fixes the positions: index 1 is group
        // 2.
        fb::Query q(tr);
        q.setSql(QStringLiteral("SELECT SWKREC, FUSEN1, FUSEN2, COMMENT, AO_COMMENT FROM SIWAKE ORDER BY SWKREC"));
        QStringList out;
        for (q.open(); !q.eof(); q.next())
            out << QStringLiteral("%1:%2:%3:%4:%5")
                       .arg(q.field(0).asInt())
                       .arg(q.field(1).asInt())
                       .arg(q.field(2).asInt())
                       .arg(q.field(3).asString(), q.field(4).asString());
        q.close();
        return out;
    }
};

TEST_F(SiwakeWriteGroupsTest, NotesAndMemosOnGroupsAndVoucherRows)
{
    struct Case {
        bool memo;
        int swk, kind;
        const char *key;
        int kbn, result;
        const char *after;
    };
    // With kinds 13 and 14 the change goes by voucher and row: the first case names group 1, but
    // groups 1 and 2 both carry ROW=3 and both get the note; LRKBN plays no part. With kinds 0, 11
    // and 12 only the named group changes. The result tells which way was taken and is not a row
    // count: 2 is returned even where no row matches, and 0 for group 0. A kbn of 0 writes FUSEN1
    // or COMMENT, 1 writes FUSEN2 or AO_COMMENT.
    const Case cases[] = {
        {false, 1, 13, "LRKBN=1,ROW=3", 0, 2, "1:5:0::|2:5:0::|3:0:0::|4:0:0::"},
        {false, 1, 12, "LRKBN=-1,ROW=3", 1, 1, "1:0:5::|2:0:0::|3:0:0::|4:0:0::"},
        {false, 4, 11, "LRKBN=1,ROW=3", 0, 1, "1:0:0::|2:0:0::|3:0:0::|4:5:0::"},
        {false, 4, 13, "LRKBN=1", 0, 2, "1:5:0::|2:5:0::|3:5:0::|4:0:0::"},   // no row item: the whole voucher
        {false, 1, 13, "LRKBN=1,ROW=_", 0, 2, "1:0:0::|2:0:0::|3:0:0::|4:0:0::"}, // "_" is no wildcard
        {false, 1, 14, "ROW=%", 0, 2, "1:0:0::|2:0:0::|3:0:0::|4:0:0::"},
        {false, 0, 13, "LRKBN=1,ROW=3", 0, 0, "1:0:0::|2:0:0::|3:0:0::|4:0:0::"},
        {true, 3, 13, "LRKBN=1,ROW=4", 0, 2, "1:0:0::|2:0:0::|3:0:0:メモ:|4:0:0::"},
        {true, 2, 0, "", 1, 1, "1:0:0::|2:0:0::メモ|3:0:0::|4:0:0::"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " group " + std::to_string(c.swk));
        // Groups are inserted again for each case and rolled back at its end, so the expected text
        // always describes one change on untouched rows.
        m_tr->start();
        insertGroups();
        const QString key = QString::fromUtf8(c.key);
        const int result = c.memo ? m_w.PutSiwakeMemoInfo(c.swk, c.kind, 7, key, c.kbn, QStringLiteral("メモ"))
                                  : m_w.PutSiwakeFusenInfo(c.swk, c.kind, 7, key, c.kbn, 5);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(groups(*m_tr).join(u'|'), QString::fromUtf8(c.after));
        ASSERT_TRUE(m_tr->inTransaction()); // flag off: the caller's transaction
        m_tr->rollback();
    }
}

// Writes under the transaction rule: with the flag the caller's earlier rows
// are committed with the write, or rolled back with a failing one; without it
// nothing is ended.
TEST_F(SiwakeWriteGroupsTest, WriteFollowsTransactionRule)
{
    const QString tooLong(201, u'x'); // AO_COMMENT holds 200
    struct Case {
        bool flag, fail, openAfter, committed;
    };
    // The second row is where writes part from reads: a write that fails with the flag on takes
    // the caller's earlier rows back with it, whereas a failed read commits them. Without the flag
    // the writer ends nothing, and the caller decides after an error.
    const Case cases[] = {
        {true, false, false, true},
        {true, true, false, false},
        {false, false, true, false},
        {false, true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.flag) + "/" + std::to_string(c.fail));
        m_tr->start();
        insertGroups();
        m_w.TransStart = c.flag;
        if (c.fail) {
            EXPECT_THROW(m_w.PutSiwakeMemoInfo(2, 0, 0, {}, 1, tooLong), fb::Error);
        } else {
            EXPECT_EQ(m_w.PutSiwakeMemoInfo(2, 0, 0, {}, 1, QStringLiteral("ok")), 1);
        }
        EXPECT_FALSE(m_w.TransStart);
        EXPECT_EQ(m_tr->inTransaction(), c.openAfter);
        if (c.openAfter) {
            EXPECT_EQ(groups(*m_tr).size(), 4); // the caller's rows are still there
            m_tr->rollback();
        }
        fb::Transaction other(m_db);
        other.start();
        EXPECT_EQ(groups(other).size(), c.committed ? 4 : 0);
        if (c.committed) {
            EXPECT_EQ(groups(other).at(1), "2:0:0::ok");
        }
        other.commit();
        // Rows committed by this case would stay in the database, and the next case inserts REC 1
        // to 4 again. They are deleted in a transaction of their own so that the next count starts
        // from 0.
        if (c.committed) {
            fb::Transaction clean(m_db);
            clean.start();
            fb::Query d(clean);
            d.setSql(QStringLiteral("DELETE FROM SIWAKE2"));
            d.execute();
            d.setSql(QStringLiteral("DELETE FROM SIWAKE"));
            d.execute();
            clean.commit();
        }
    }
}

TEST_F(SiwakeWriteTest, ExtractionWorkTable)
{
    // Records a and b agree in RECTYPE and OPCODE and differ only in SWKREC; c and d each change
    // one of the first two values. This separates the fields that a deletion goes by from the one
    // it ignores.
    TSiwakeChushutuWorkRec a{1, 9, 100, QStringLiteral("一")}, b{1, 9, 101, {}}, c{2, 9, 102, {}}, d{1, 8, 103, {}};
    for (auto *r : {&a, &b, &c, &d}) {
        m_w.TransStart = true;
        EXPECT_EQ(m_w.AddSiwakeChushutuWork(r), 1);
    }
    m_w.TransStart = true;
    // Removes a and b together, since the deletion goes by RECTYPE and OPCODE only. The result is
    // 1 although two rows disappear, so it must not be read as a number of rows.
    EXPECT_EQ(m_w.DeleteSiwakeChushutuWork(&a), 1);
    EXPECT_FALSE(m_tr->inTransaction());
    m_tr->start();
    fb::Query q(*m_tr);
    q.setSql(QStringLiteral("SELECT RECTYPE, OPCODE, SWKREC FROM WK_SIWAKE_CHUSHUTU ORDER BY SWKREC"));
    QStringList rows;
    for (q.open(); !q.eof(); q.next())
        rows << QStringLiteral("%1/%2/%3").arg(q.field(0).asInt()).arg(q.field(1).asInt()).arg(q.field(2).asInt());
    q.close();
    m_tr->commit();
    EXPECT_EQ(rows, (QStringList{QStringLiteral("2/9/102"), QStringLiteral("1/8/103")}));
}

TEST(SiwakeWriteKobetu, EntriesOutsideTheCostGroupsLoseTheirNumber)
{
    // This test runs without the database fixture, so it has to save the global settings itself
    // and put them back at the end.
    const TACCINF saved = AccInf;
    struct Case {
        int use, merva;
        const char *lk, *rk;
        int snum;
        bool ok;
        int snumAfter;
    };
    // One side in a cost group is enough to keep the number, whether debit or credit. With use 1
    // and merva 0, group 5880 still counts and 5881 no longer does. With merva 1, 4110 drops out
    // while 5510 counts. With use 0 the number is left alone, and a number of 0 always passes
    // here, as there is nothing to remove.
    const Case cases[] = {
        {0, 0, "1110", "2110", 7, true, 7},
        {1, 0, "1110", "2110", 0, true, 0},
        {1, 0, "1110", "4110", 7, true, 7},
        {1, 0, "4100", "1110", 7, true, 7},
        {1, 0, "1110", "5880", 7, true, 7},
        {1, 0, "1110", "2110", 7, false, 0},
        {1, 0, "1110", "5881", 7, false, 0},
        {2, 0, "1110", "2110", 7, false, 0},
        {1, 1, "1110", "4110", 7, false, 0},
        {1, 1, "5510", "1110", 7, true, 7},
        {1, 2, "1110", "5600", 7, true, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.lk) + "/" + c.rk + " use " + std::to_string(c.use) + " merva "
                     + std::to_string(c.merva));
        AccInf.KobetuGenka_Use = c.use;
        MervaDataFlg = std::uint8_t(c.merva);
        TSWKREC rec;
        rec.LK.KGROUP = QString::fromUtf8(c.lk);
        rec.RK.KGROUP = QString::fromUtf8(c.rk);
        rec.SNUM = c.snum;
        // No transaction is set: the check works from the record and the global settings alone. It
        // takes the record by reference and clears SNUM when it answers false.
        TSiwakeWrite w;
        EXPECT_EQ(w.IsYuukoKobetuGenkaSiwake(rec), c.ok);
        EXPECT_EQ(rec.SNUM, c.snumAfter);
    }
    AccInf = saved;
    MervaDataFlg = 0;
}

} // namespace

namespace {

// The rate kinds of the cache rows: 1130 without sub-account 3 (8 %), 1130
// "001" 4 (reduced 8 %), 1130 "A1" 0 (10 %), 4110 "X" 0 with a department.
class SiwakeWriteRateTest : public SiwakeWriteTest {
protected:
    // Runs after the master script, which had set the kind of this row to 5. The value 3 replaces
    // it, so that looking up the account alone and looking up 001 give different kinds.
    QString extraSql() const override
    {
        return QStringLiteral("UPDATE HOJOMST SET ZEIRITUKBN = 3 WHERE KCODE = '1130' AND HCODE = ' ';\nCOMMIT;\n");
    }
    void SetUp() override
    {
        // The base comes first: it fills AccInf, which InitZeiRituList reads below, and opens the
        // connection that the account list is loaded through.
        SiwakeWriteTest::SetUp();
        const auto code = [](int c, int dac) {
            TTaxKbnRec r;
            r.TCODE = c;
            r.TaishakuKbn = dac;
            r.ClassKbn = TaxCodeClassKbn(c);
            return r;
        };
        // The loader is emptied and the list assigned by hand, which gives the tests a known set
        // of codes: 110 with TaishakuKbn 2, 511 with 1 and 810 with 0.
        SetTaxKbnListLoader({});
        TaxKbnList = {code(110, 2), code(511, 1), code(810, 0)};
        InitZeiRituList(AccInf);
        m_w.TransStart = true;
        m_w.ExecuteKamokuList(QStringLiteral("01"));
    }
    void TearDown() override
    {
        // Both lists are globals and would outlive the fixture, so they are emptied before the
        // base restores the other settings.
        TaxKbnList.clear();
        ZeiRituList.clear();
        SiwakeWriteTest::TearDown();
    }
};

} // namespace

TEST_F(SiwakeWriteRateTest, RateKindOfOneSideFromTheMasters)
{
    const TDateTime y2024 = TDateTime::encode(2024, 5, 1);
    const TDateTime y2015 = TDateTime::encode(2015, 5, 1);
    // The kind comes from the cached master row and the rate follows from kind, date and tax code.
    // For 001 the kind is 4 and the rate 8; with "KAMOKU" the sub-account is ignored and the
    // account's own row gives kind 3. In 2015 the stored kind 0 of A1 is replaced by 3. Code 810
    // keeps kind 4 but gets rate 0, because its TaishakuKbn is 0.
    const struct {
        const char *name;
        int side;
        const char *kcode, *hcode;
        int taxcode;
        const char *search;
        TDateTime date;
        int kind;     // -1: nothing changes
        int rit;
    } cases[] = {
        {"sub-account row", 1, "1130", "001", 511, "", y2024, 4, 8},
        {"by account alone", 1, "1130", "001", 511, "KAMOKU", y2024, 3, 8},
        {"credit side", 2, "1130", "A1", 110, "", y2024, 0, 10},
        {"row with a department", 2, "4110", "X", 110, "", y2024, 0, 10},
        {"account not cached: the standard kind", 1, "9990", "", 511, "", y2024, 0, 10},
        {"before 10 %: the kind in force", 1, "1130", "A1", 511, "", y2015, 3, 8},
        {"no debit/credit nature: no rate", 1, "1130", "001", 810, "", y2024, 4, 0},
        {"unknown code: no rate", 2, "1130", "A1", 999, "", y2024, 0, 0},
        {"other side value", 3, "1130", "001", 511, "", y2024, -1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TSWKREC s;
        s.OLDRATE = 7;
        TSwkBalance &side = c.side == 2 ? s.RK : s.LK;
        TSwkBalance &other = c.side == 2 ? s.LK : s.RK;
        // Both sides get the same codes and marker values (kind 9, rate 99) that no case expects
        // as a result. A change on the wrong side or a value left unset therefore shows up in the
        // checks.
        for (TSwkBalance *b : {&s.LK, &s.RK}) {
            b->KCODE = QString::fromUtf8(c.kcode);
            b->HCODE = QString::fromUtf8(c.hcode);
            b->TAXCODE = c.taxcode;
            b->ZEIRITUKBN = 9;
            b->RIT = Currency::fromUnits(99);
        }
        m_w.SetMasterZeirituKbn(s, c.date, c.side, QString::fromUtf8(c.search));
        if (c.kind < 0) {
            EXPECT_EQ(s.OLDRATE, 7);
            EXPECT_EQ(s.LK.ZEIRITUKBN, 9);
            EXPECT_EQ(s.RK.ZEIRITUKBN, 9);
            continue;
        }
        EXPECT_EQ(side.ZEIRITUKBN, c.kind);
        EXPECT_EQ(s.OLDRATE, c.kind);
        EXPECT_EQ(side.RIT, Currency::fromUnits(c.rit));
        EXPECT_EQ(other.ZEIRITUKBN, 9); // the other side stays
        EXPECT_EQ(other.RIT, Currency::fromUnits(99));

        // The input-record form: side 2 is the credit element, anything else the debit one.
        TInSWKREC in;
        const std::size_t i = c.side == 2 ? 1 : 0;
        in.KCODE[i] = QString::fromUtf8(c.kcode);
        in.HCODE[i] = QString::fromUtf8(c.hcode);
        in.TCODE[i] = QString::number(c.taxcode);
        // Marks the rate text of the opposite side, so that the last check can tell an untouched
        // element from one written by mistake.
        in.ZEIRITU[1 - i] = QStringLiteral("x");
        m_w.SetMasterZeirituKbn(in, c.date, c.side, QString::fromUtf8(c.search));
        EXPECT_EQ(in.OldRate, c.kind);
        // In the input record the rate is text and carries no decimals here: a rate of 8 becomes
        // "8".
        EXPECT_EQ(in.ZEIRITU[i], QString::number(c.rit));
        EXPECT_EQ(in.ZEIRITU[1 - i], QStringLiteral("x"));
    }
}

namespace {

// Validation on the master set: fiscal year 2024-04-01..2025-03-31, tax codes
// 110, 511, 514, 551, 810 and 910, the individual-cost list loaded.
class SiwakeTestSiwakeTest : public SiwakeWriteTest {
protected:
    void SetUp() override
    {
        SiwakeWriteTest::SetUp();
        // The base saves AccInf only. SystemDef is changed below and by single cases, so this
        // fixture keeps its own copy and restores it.
        m_savedSystemDef = SystemDef;
        SystemDef.OPLevel = 0;
        SystemDef.OPAccount = false;
        SystemDef.ACCTIME = 0;
        AccInf.SIME = 99;
        AccInf.KISHU = TDateTime::encode(2024, 4, 1);
        AccInf.KAISI = AccInf.KISHU;
        AccInf.KIMATU = TDateTime::encode(2025, 3, 31);
        AccInf.KANSA_LOCK = 0;
        AccInf.SITEN_KANRI = 0;
        // Sets the width of individual-cost codes to three digits, which makes a number such as 2
        // match the stored code 002.
        AccInf.KobetuGenkaLenMode = vqkbLen3;
        const auto code = [](int c, int uh, int dac) {
            TTaxKbnRec r;
            r.TCODE = c;
            r.KariukeKaribaraiKbn = uh;
            r.TaishakuKbn = dac;
            r.ClassKbn = TaxCodeClassKbn(c);
            return r;
        };
        SetTaxKbnListLoader({});
        TaxKbnList = {code(110, 1, 2), code(511, 2, 1), code(514, 2, 1), code(551, 2, 1), code(810, 0, 0),
                      code(910, 0, 0)};
        InitZeiRituList(AccInf);
        // The list is read once here, so a test that adds codes to KOBETU later has to load it
        // again before validating.
        m_w.TransStart = true;
        m_w.ExecuteKobetuGenkaList();
    }
    void TearDown() override
    {
        TaxKbnList.clear();
        ZeiRituList.clear();
        SystemDef = m_savedSystemDef;
        SiwakeWriteTest::TearDown();
    }
    // Cash 1110 against sales 4110 on facility 01, both outside tax.
    static TSWKREC entry()
    {
        TSWKREC s;
        // 10 May 2024 falls in the second month of a year that starts on 1 April, which is why an
        // unchanged entry passes with month number 2.
        TSiwakeWrite::InitSiwakeRec(s, 0, TDateTime::encode(2024, 5, 10));
        s.SCODE = QStringLiteral("01");
        s.LK.KCODE = QStringLiteral("1110");
        s.RK.KCODE = QStringLiteral("4110");
        s.KINGAKU = Currency::fromUnits(1000);
        return s;
    }
    TSystemDef m_savedSystemDef;
};

} // namespace

// Every refusal: the change to the entry (and the settings) gives the number
// and the text of each write type.
TEST_F(SiwakeTestSiwakeTest, RefusalsWithBothWordings)
{
    struct Case {
        const char *what;
        // The change may alter the global settings as well as the entry, so it has to run after
        // the settings have been reset for the case.
        std::function<void(TSWKREC &)> change;
        int no;
        const char *input;
        const char *kousin;
    };
    const auto y = [](int yy, int m, int d) { return TDateTime::encode(yy, m, d); };
    // Numbers tell where the entry failed, so debit and credit have parallel ones: 11 and 21 for
    // account, sub-account or department, 12 and 22 for the tax code. One number can stand for
    // several texts; 31 covers a missing, a negative and an oversized amount. The half yen is raw
    // value 5000 at four decimals and gets the same message as zero.
    const Case cases[] = {
        {"day after the year", [&](TSWKREC &s) { s.HIZUKE = y(2025, 4, 1); }, 1,
         "日付が会計期間外または、決算区分の指定が不正です。", "日付が会計期間外または、決算区分の設定が不正です。"},
        {"before KAISI", [&](TSWKREC &s) { AccInf.KAISI = y(2024, 6, 1); (void)s; }, 1,
         "日付が会計期間外または、決算区分の指定が不正です。", "日付が会計期間外または、決算区分の設定が不正です。"},
        {"audited entry", [&](TSWKREC &s) { AccInf.KANSA_LOCK = 1; s.CTIME = y(2024, 5, 1); }, 2,
         "監査済みの仕訳は訂正できません。", "監査済みの仕訳が設定されました。"},
        {"audited date", [&](TSWKREC &s) {
             // The entry date of 10 May lies before the audit date of 30 June, so the date itself
             // is refused with number 3. The case before sets CTIME instead and is refused as an
             // audited entry with number 2.
             AccInf.KANSA_LOCK = 1;
             AccInf.KANSA_DATE = AccInf.KANSA_FIXDATE = y(2024, 6, 30);
             (void)s;
         }, 3, "監査済みの日付は入力できません。", "日付に監査済みの日付が設定されました。"},
        {"approved", [&](TSWKREC &s) { s.SYOUNIN_HIZUKE = y(2024, 5, 11); }, 40,
         "承認済みの仕訳は訂正できません。", "承認済みの仕訳が設定されました。"},
        {"individual cost alias", [&](TSWKREC &s) {
             // The alias from the settings becomes the first word of both messages. Number 5 is
             // refused because the master script holds only the codes 1 and 2.
             AccInf.KobetuGenkaAlias = QStringLiteral("工事");
             s.SNUM = 5;
         }, 4, "工事コードが見つかりません。", "工事コードの設定が不正です。"},
        {"facility", [&](TSWKREC &s) {
             AccInf.SITEN_KANRI = 1;
             AccInf.DATATYPE = 0;
             s.SCODE = QStringLiteral("  ");
         }, 5, "本・支店コードが不正です。データを選択し直してください。", "本・支店コードが不正です。"},
        {"facility of data type 3", [&](TSWKREC &s) {
             // Same refusal and number as the case before; only the word for the facility changes
             // with DATATYPE 3. The code of two blanks is refused because SITEN_KANRI is on; the
             // base setting is 0.
             AccInf.SITEN_KANRI = 1;
             AccInf.DATATYPE = 3;
             s.SCODE = QStringLiteral("  ");
         }, 5, "施設コードが不正です。データを選択し直してください。", "施設コードが不正です。"},
        {"debit account", [](TSWKREC &s) { s.LK.KCODE = QStringLiteral("9999"); }, 11,
         "借方の科目コードが見つかりません。", "借方の科目コードの設定が不正です。"},
        {"debit sub-account", [](TSWKREC &s) { s.LK.KCODE = QStringLiteral("1130"); }, 11,
         "借方の補助コードを入力してください。", "借方の補助コードの設定が不正です。"},
        {"debit department", [](TSWKREC &s) { s.LK.KCODE = QStringLiteral("5110"); }, 11,
         "借方の部門コードが見つかりません。", "借方の部門コードの設定が不正です。"},
        {"debit tax code", [](TSWKREC &s) { s.LK.TAXCODE = 999; }, 12,
         "借方の消費税コードを確認してください。", "借方の消費税コードの設定が不正です。"},
        {"credit account", [](TSWKREC &s) { s.RK.KCODE = QStringLiteral("9999"); }, 21,
         "貸方の科目コードが見つかりません。", "貸方の科目コードの設定が不正です。"},
        {"credit sub-account", [](TSWKREC &s) { s.RK.KCODE = QStringLiteral("1130"); }, 21,
         "貸方の補助コードを入力してください。", "貸方の補助コードの設定が不正です。"},
        {"credit department", [](TSWKREC &s) { s.RK.KCODE = QStringLiteral("5110"); }, 21,
         "貸方の部門コードが見つかりません。", "貸方の部門コードの設定が不正です。"},
        {"credit tax code", [](TSWKREC &s) { s.RK.TAXCODE = 999; }, 22,
         "貸方の消費税コードを確認してください。", "貸方の消費税コードの設定が不正です。"},
        {"rates differ", [](TSWKREC &s) {
             // Both sides carry a rate here, 10 against 8. If only one side has a rate the entry
             // passes, as PassesAndMonthNumbers shows.
             s.LK.RIT = Currency::fromUnits(10);
             s.RK.RIT = Currency::fromUnits(8);
             s.RK.ZEIRITUKBN = 4;
         }, 41, "借方と貸方の消費税率が違います。", "借方と貸方の消費税率が違います。"},
        {"deduction ratios differ", [](TSWKREC &s) {
             // Both codes are in the tax list, so each side passes its own check; the refusal
             // arises only when the two are compared.
             s.LK.TAXCODE = 511;
             s.RK.TAXCODE = 514;
         }, 42, "借方・貸方消費税コードで仕入税額控除の割合が違います。",
         "借方・貸方消費税コードで仕入税額控除の割合が違います。"},
        {"0.5 yen", [](TSWKREC &s) { s.KINGAKU = Currency::fromRaw(5000); }, 31, "金額を入力してください。",
         "金額の設定が不正です。（０円 または null）"},
        {"-100 yen", [](TSWKREC &s) { s.KINGAKU = Currency::fromUnits(-100); }, 31,
         "マイナス金額は入力できません。", "金額にマイナス値が設定されました。"},
        {"10,000,000,000 yen", [](TSWKREC &s) { s.KINGAKU = Currency::fromUnits(10000000000LL); }, 31,
         "金額桁数がオーバーしています。", "金額の設定が不正です。（桁数オーバー）"},
    };
    const TACCINF base = AccInf;
    for (const Case &c : cases) {
        for (TWriteType wt : {wtInput, wtKousin}) {
            SCOPED_TRACE(std::string(c.what) + (wt == wtInput ? " input" : " kousin"));
            // Cases write into the global AccInf, so it is put back before each run. Without this
            // the audit lock of one case would decide the outcome of the next ones.
            AccInf = base;
            TSWKREC s = entry();
            c.change(s);
            m_w.WriteType = wt;
            m_w.TransStart = true;
            // -1 is not a number the check gives, so the comparison below fails if the check
            // returns without setting it.
            int no = -1;
            QString msg;
            EXPECT_FALSE(m_w.TestSiwake(s, no, msg));
            EXPECT_EQ(no, c.no);
            EXPECT_EQ(msg, QString::fromUtf8(wt == wtInput ? c.input : c.kousin));
            EXPECT_FALSE(m_w.TransStart);
            EXPECT_FALSE(m_tr->inTransaction());
        }
    }
}

// Passing entries: (change) -> month number, and what the switches let through.
TEST_F(SiwakeTestSiwakeTest, PassesAndMonthNumbers)
{
    struct Case {
        const char *what;
        std::function<void(TSWKREC &)> change;
        int mnum;
    };
    // The amounts mark the edges of the accepted range: 1 yen and 9,999,999,999 yen pass, while
    // half a yen and 10,000,000,000 yen are refused in the test above.
    const Case cases[] = {
        {"ordinary", [](TSWKREC &) {}, 2},
        {"settlement on KIMATU", [](TSWKREC &s) {
             // 31 March 2025 would be the twelfth month, but an entry marked as settlement on the
             // last day of the year gets month number 16.
             s.KESSAN = 1;
             s.HIZUKE = AccInf.KIMATU;
         }, 16},
        {"ACCTIME in the first month", [](TSWKREC &s) {
             // With ACCTIME set to 1, an entry of the first month gets 17 in place of 1.
             SystemDef.ACCTIME = 1;
             s.HIZUKE = TDateTime::encode(2024, 4, 15);
         }, 17},
        {"level 9 under the audit lock", [](TSWKREC &s) {
             // The same lock and CTIME are refused with number 2 at level 0; level 9 lets the
             // entry through.
             AccInf.KANSA_LOCK = 1;
             SystemDef.OPLevel = 9;
             s.CTIME = TDateTime::encode(2024, 5, 1);
         }, 2},
        {"approval check off", [this](TSWKREC &s) {
             // Switches belong to the writer and not to the entry, hence the captured fixture.
             // They are set back to on before each case.
             m_w.SiwakeTestItem.Syounin = false;
             s.SYOUNIN_HIZUKE = TDateTime::encode(2024, 5, 11);
         }, 2},
        {"individual cost 2 as 002", [](TSWKREC &s) {
             AccInf.KobetuGenkaLenMode = vqkbLen3;
             s.SNUM = 2;
         }, 2},
        {"one side without rate", [](TSWKREC &s) {
             s.LK.RIT = Currency::fromUnits(10);
             s.RK.ZEIRITUKBN = 4;
         }, 2},
        {"1 yen", [](TSWKREC &s) { s.KINGAKU = Currency::fromUnits(1); }, 2},
        {"9,999,999,999 yen", [](TSWKREC &s) { s.KINGAKU = Currency::fromUnits(9999999999LL); }, 2},
        {"amount check off", [this](TSWKREC &s) {
             // With the amount check off even a negative amount passes, so a caller that turns it
             // off has to judge the amount itself.
             m_w.SiwakeTestItem.Kingaku = false;
             s.KINGAKU = Currency::fromUnits(-5);
         }, 2},
    };
    const TACCINF base = AccInf;
    const TSystemDef baseDef = SystemDef;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        AccInf = base;
        SystemDef = baseDef;
        TSiwakeWrite::InitSiwakeTestItem(&m_w.SiwakeTestItem);
        TSWKREC s = entry();
        c.change(s);
        m_w.TransStart = true;
        int no = -1;
        // Starts with a text so that the empty message checked below must have been set by a
        // successful validation.
        QString msg = QStringLiteral("x");
        EXPECT_TRUE(m_w.TestSiwake(s, no, msg)) << msg.toStdString();
        EXPECT_EQ(no, 0);
        EXPECT_TRUE(msg.isEmpty());
        EXPECT_EQ(s.MNUM, c.mnum);
    }
}

// The individual-cost code takes the width of the data set: 12 is looked up as 0012.
TEST_F(SiwakeTestSiwakeTest, IndividualCostWidth)
{
    fb::Query ins(*m_tr);
    m_tr->start();
    ins.setSql(QStringLiteral("INSERT INTO KOBETU (KOBETUCODE, KOBETUCODESTR, KOBETUNAME) VALUES (12, '0012', 'X')"));
    ins.execute();
    // The new code has to be committed and the list loaded again, because the copy read in SetUp()
    // does not contain it.
    m_tr->commit();
    m_w.TransStart = true;
    m_w.ExecuteKobetuGenkaList();
    // The number is padded to the configured width and compared as text. With four digits 12
    // becomes 0012 and is found; with three it becomes 012, which is not in the list, and the
    // entry is refused with number 4.
    for (TVqKobetuGenkaCodeLen len : {vqkbLen4, vqkbLen3}) {
        SCOPED_TRACE(int(len));
        AccInf.KobetuGenkaLenMode = len;
        TSWKREC s = entry();
        s.SNUM = 12;
        m_w.TransStart = true;
        int no = -1;
        QString msg;
        EXPECT_EQ(m_w.TestSiwake(s, no, msg), len == vqkbLen4);
        EXPECT_EQ(no, len == vqkbLen4 ? 0 : 4);
    }
}

// The completion: groups, cash-flow kinds, codes and names from the masters,
// tax kinds, the standard rate kind and cleaned texts.
TEST_F(SiwakeTestSiwakeTest, CompletesTheEntry)
{
    TSWKREC s = entry();
    s.LK.KCODE = QStringLiteral("1130");
    s.LK.HCODE = QStringLiteral("001");
    s.RK.TAXCODE = 110;
    // A value that must not survive: validation replaces it with the kind in force on the entry
    // date.
    s.OLDRATE = 99;
    // Tab, carriage return and line feed are dropped without a blank in their place, so the parts
    // around them are joined.
    s.TEKTEXT = QStringLiteral("売上\t入金\r\n分");
    s.TORTEXT = QStringLiteral("Ａ\n社");
    m_w.TransStart = true;
    int no = -1;
    QString msg;
    ASSERT_TRUE(m_w.TestSiwake(s, no, msg)) << msg.toStdString();
    EXPECT_EQ(s.LK.KGROUP, "1100");
    EXPECT_EQ(s.LK.KNAME, "普通預金");
    EXPECT_EQ(s.LK.HCODE, "001");
    EXPECT_EQ(s.LK.HNAME, "Ａ銀行");
    EXPECT_EQ(s.RK.KGROUP, "4100");
    EXPECT_EQ(s.RK.KNAME, "売上高");
    // The credit side was given no sub-account. It leaves validation with a single blank, the form
    // in which the combinations are stored.
    EXPECT_EQ(s.RK.HCODE, " ");
    // Both values are taken from the entry for code 110 in the tax list, built in SetUp() as (110,
    // 1, 2).
    EXPECT_EQ(s.RK.TAXUH, 1);
    EXPECT_EQ(s.RK.TAXDC, 2);
    EXPECT_EQ(s.OLDRATE, GetZeiRituKbnByDate(0, s.HIZUKE));
    EXPECT_EQ(s.TEKTEXT, "売上入金分");
    EXPECT_EQ(s.TORTEXT, "Ａ社");

    // With the text switch off the texts stay as they are.
    TSWKREC t = entry();
    t.TEKTEXT = QStringLiteral("a\tb");
    m_w.SiwakeTestItem.Tekiyo = false;
    m_w.TransStart = true;
    ASSERT_TRUE(m_w.TestSiwake(t, no, msg));
    EXPECT_EQ(t.TEKTEXT, "a\tb");
}

// A run keeps the master look-ups of the checks: every entry, repeated and
// in an order where a refused look-up comes between found ones, is checked and
// completed exactly as without the run; ending the run or changing the
// transaction drops what was kept, so a master changed since is seen.
TEST_F(SiwakeTestSiwakeTest, LookupRunAnswersAsWithoutIt)
{
    struct Case {
        const char *what;
        std::function<void(TSWKREC &)> change;
    };
    const Case cases[] = {
        {"plain", [](TSWKREC &) {}},
        {"sub-account", [](TSWKREC &s) {
             s.LK.KCODE = QStringLiteral("1130");
             s.LK.HCODE = QStringLiteral("001");
         }},
        {"unknown debit account", [](TSWKREC &s) { s.LK.KCODE = QStringLiteral("9999"); }},
        {"sub-account missing", [](TSWKREC &s) { s.RK.KCODE = QStringLiteral("1130"); }},
        {"department", [](TSWKREC &s) {
             s.LK.KCODE = QStringLiteral("5110");
             s.LK.BCODE = QStringLiteral("10");
         }},
        {"department missing", [](TSWKREC &s) { s.LK.KCODE = QStringLiteral("5110"); }},
        {"department without master row", [](TSWKREC &s) {
             s.LK.KCODE = QStringLiteral("5110");
             s.LK.BCODE = QStringLiteral("99");
         }},
        {"unknown credit account after a found one", [](TSWKREC &s) { s.RK.KCODE = QStringLiteral("8888"); }},
    };
    struct Outcome {
        bool ok;
        int no;
        QString msg;
        TSWKREC s;
    };
    // Runs one entry through the check and keeps everything it produced, including the entry
    // itself. The flag stays off because all checks must share the transaction opened below; with
    // the flag on, the first call would commit it and with it the master changes that the test
    // makes later.
    const auto check = [&](const Case &c) {
        TSWKREC s = entry();
        c.change(s);
        int no = -1;
        QString msg;
        m_w.TransStart = false;
        const bool ok = m_w.TestSiwake(s, no, msg);
        return Outcome{ok, no, msg, s};
    };
    // Compares refused entries as fully as accepted ones. A kept lookup that filled in a name
    // before a refusal, where the plain run did not, would be noticed.
    const auto same = [](const Outcome &a, const Outcome &b) {
        EXPECT_EQ(a.ok, b.ok);
        EXPECT_EQ(a.no, b.no);
        EXPECT_EQ(a.msg, b.msg);
        for (auto [x, y] : {std::pair{&a.s.LK, &b.s.LK}, std::pair{&a.s.RK, &b.s.RK}}) {
            EXPECT_EQ(x->KGROUP, y->KGROUP);
            EXPECT_EQ(x->KNAME, y->KNAME);
            EXPECT_EQ(x->HCODE, y->HCODE);
            EXPECT_EQ(x->HNAME, y->HNAME);
            EXPECT_EQ(x->BCODE, y->BCODE);
            EXPECT_EQ(x->BNAME, y->BNAME);
            EXPECT_EQ(x->SIKIN, y->SIKIN);
        }
        EXPECT_EQ(a.s.MNUM, b.s.MNUM);
    };
    m_tr->start();
    QList<Outcome> plain;
    for (const Case &c : cases)
        plain << check(c);
    // Makes sure the reference results contain both outcomes. If all entries were refused, equal
    // results would prove little.
    ASSERT_TRUE(plain.at(0).ok);
    ASSERT_FALSE(plain.at(2).ok);

    m_w.SetLookupRun(true);
    // The first round fills the kept lookups, the second is answered from them. Both must equal
    // the results taken before the run began.
    for (int round = 0; round < 2; ++round) {
        for (qsizetype i = 0; i < qsizetype(std::size(cases)); ++i) {
            SCOPED_TRACE(std::string(cases[i].what) + (round == 0 ? " first" : " kept"));
            same(check(cases[i]), plain.at(i));
        }
    }

    // A master changed in the transaction: seen once the run ends, and by a
    // new run; another transaction starts from nothing kept as well.
    fb::Query q(*m_tr);
    q.setSql(QStringLiteral("UPDATE KAMOKUMST SET KNAME = '現金（改）' WHERE KCODE = '1110'"));
    q.execute();
    // Ending the run is what makes the new name visible: what was kept would still hold the old
    // name of 1110. A master changed while a run is on therefore calls for ending the run.
    m_w.SetLookupRun(false);
    EXPECT_EQ(check(cases[0]).s.LK.KNAME, "現金（改）");
    m_w.SetLookupRun(true);
    EXPECT_EQ(check(cases[0]).s.LK.KNAME, "現金（改）");
    q.setSql(QStringLiteral("UPDATE KAMOKUMST SET KNAME = '現金（再）' WHERE KCODE = '1110'"));
    q.execute();
    q.close();
    // Committed so that the other transaction can see the third name. The run is still on at this
    // point and had kept the second one.
    m_tr->commit();
    fb::Transaction other(m_db);
    m_w.SetIBTransaction(&other);
    other.start();
    // Changing the transaction drops the kept lookups but does not end the run, so the caller need
    // not switch it on again.
    EXPECT_TRUE(m_w.LookupRun());
    EXPECT_EQ(check(cases[0]).s.LK.KNAME, "現金（再）");
    other.commit();
    // The other transaction is local to this test, so the writer is given the fixture's
    // transaction back before the local one is destroyed.
    m_w.SetIBTransaction(m_tr.get());
}

// A refused tax code passes the check's own message on; the counter code of a
// refusal stays as the check left it.
TEST_F(SiwakeTestSiwakeTest, TaxCheckMessagesPassedOn)
{
    TSWKREC s = entry();
    s.LK.TAXCODE = 551;
    s.OLDRATE = 4;
    int code = 551;
    QString expected;
    // The expected text is obtained from the check itself, with the code, rate kind and date the
    // entry uses. The test then holds no copy of the wording and proves that validation passes it
    // on unchanged.
    ASSERT_FALSE(CheckTokuteiSiireTaxCode(expected, code, 4, s.HIZUKE));
    m_w.TransStart = true;
    int no = -1;
    QString msg;
    EXPECT_FALSE(m_w.TestSiwake(s, no, msg));
    EXPECT_EQ(no, 16);
    EXPECT_EQ(msg, expected);
    EXPECT_FALSE(msg.isEmpty());
}

// A correction keeps the stored names while codes and master names are
// unchanged; a renamed master or another account brings the master name.
TEST_F(SiwakeTestSiwakeTest, CorrectionKeepsStoredNames)
{
    m_tr->start();
    fb::Query ins(*m_tr);
    ins.setSql(QStringLiteral("INSERT INTO SIWAKE (REC, SWKREC, KCODE, HCODE, BCODE, KNAME, HNAME, BNAME, "
                              "R_KCODE, R_HCODE, R_BCODE, R_KNAME, R_HNAME, R_BNAME) "
                              "VALUES (5, 5, '1110', ' ', '', '旧現金', '', '', '4110', ' ', '', '売上高', '', '')"));
    ins.execute();
    m_tr->commit();
    struct Case {
        const char *what;
        const char *masterName; // KNAME of 1110 in the master
        const char *user;
        const char *kname;
    };
    // The entry always arrives with the stored name 旧現金. With the master renamed to 現金 the master
    // name wins, and changing the account to 1130 brings that account's name even though the old
    // one was sent along.
    const Case cases[] = {
        {"master name as stored", "旧現金", "1110", "旧現金"},
        {"master renamed", "現金", "1110", "現金"},
        {"other account", "旧現金", "1130", "普通預金"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        m_tr->start();
        fb::Query up(*m_tr);
        up.setSql(QStringLiteral("UPDATE KAMOKUMST SET KNAME = :N WHERE KCODE = '1110'"));
        up.paramByName(QStringLiteral("N")).setString(QString::fromUtf8(c.masterName));
        up.execute();
        m_tr->commit();
        TSWKREC s = entry();
        // A REC other than 0 refers to the stored row inserted above and makes this a correction;
        // its names are what the master names are compared with.
        s.REC = 5;
        s.LK.KCODE = QString::fromUtf8(c.user);
        // 1130 has sub-accounts and would be refused without one, so this case needs 001; 1110
        // takes none.
        s.LK.HCODE = QString::fromUtf8(c.user == std::string("1130") ? "001" : "");
        s.LK.KNAME = QStringLiteral("旧現金");
        m_w.TransStart = true;
        int no = -1;
        QString msg;
        ASSERT_TRUE(m_w.TestSiwake(s, no, msg)) << msg.toStdString();
        EXPECT_EQ(s.LK.KNAME, QString::fromUtf8(c.kname));
    }
}

namespace {

// Writes and reads through the data set's procedures. A fixture trigger
// raises a key violation on the credit row of an entry whose summary is
// "KEYFAIL", after its debit row and link row were written.
class SiwakePutTest : public SiwakeWriteTest {
protected:
    QString extraSql() const override
    {
        // The script switches the terminator so that the semicolons inside the trigger body do not
        // end the statement. Department 10 is already in the master set, so inserting it again
        // violates the key.
        return QStringLiteral("SET TERM ^ ;\n"
                              "CREATE TRIGGER TEST_SIWAKE_FAIL FOR SIWAKE AFTER INSERT AS\n"
                              "BEGIN\n"
                              "  IF (NEW.TEKTEXT = 'KEYFAIL' AND NEW.TAISHAKU <> 1) THEN\n"
                              "    INSERT INTO BUMONMST (BCODE, BNAME) VALUES ('10', 'dup');\n"
                              "END^\n"
                              "SET TERM ; ^\n"
                              "COMMIT;\n");
    }
    static TSWKREC entry(int day = 10, const char *tek = "売上")
    {
        TSWKREC s;
        TSiwakeWrite::InitSiwakeRec(s, 0, TDateTime::encode(2024, 5, day));
        // These tests go straight to PutSiwake without validation, so the month number and the
        // names that validation would fill in are set by hand.
        s.MNUM = 2;
        s.SCODE = QStringLiteral("01");
        s.LK.KCODE = QStringLiteral("1110");
        s.LK.KNAME = QStringLiteral("現金");
        s.LK.HCODE = QStringLiteral(" ");
        s.RK.KCODE = QStringLiteral("4110");
        s.RK.KNAME = QStringLiteral("売上高");
        s.RK.HCODE = QStringLiteral(" ");
        s.KINGAKU = Currency::fromUnits(1234);
        s.TEKTEXT = QString::fromUtf8(tek);
        s.LINKKUB = 13;
        s.LINKREC = 7;
        s.LINKKEY = QStringLiteral("ROW=1");
        return s;
    }
    // Writes in a transaction of the writer's own. A new entry returns its REC, above 0; a
    // correction returns 0 when it went through, -1 when the row does not exist and -2 when the
    // row has since been replaced.
    int put(TSWKREC &s)
    {
        m_w.TransStart = true;
        return m_w.PutSiwake(s);
    }
    // Rows of a table (optionally for one group) seen by a fresh transaction.
    int committedRows(const QString &table, const QString &where = QString())
    {
        fb::Transaction other(m_db);
        other.start();
        fb::Query q(other);
        // The condition is appended as it is, so the caller passes it with the word WHERE.
        q.setSql(QStringLiteral("SELECT COUNT(*) FROM ") + table + (where.isEmpty() ? QString() : u' ' + where));
        q.open();
        const int n = q.field(0).asInt();
        q.close();
        other.commit();
        return n;
    }
};

} // namespace

// The calling contract: 61 parameters in order, the blank after ":TORTEXT,",
// the trailing blank, and the older insert head below data version 6.1.
TEST_F(SiwakePutTest, StatementsOfTheProcedures)
{
    const QString list = QStringLiteral(
        ":HIZUKE,:MNUM,:KESSAN,:SDAYNUM,:MDAYNUM,:DNUM,:SNUM,:SCODE,:L_KGROUP,:L_KCODE,:L_HCODE,:L_BCODE,:L_KNAME,"
        ":L_HNAME,:L_BNAME,:L_TAXCODE,:L_TAXUH,:L_TAXDC,:L_NUK,:L_ZEI,:L_RIT,:L_SIKIN,:R_KGROUP,:R_KCODE,:R_HCODE,"
        ":R_BCODE,:R_KNAME,:R_HNAME,:R_BNAME,:R_TAXCODE,:R_TAXUH,:R_TAXDC,:R_NUK,:R_ZEI,:R_RIT,:R_SIKIN,:KINGAKU,"
        ":ZEIGAKU,:ZEIRITUNO,:AUTCALCU,:TAXCALCU,:OLDRATE,:TEKCODE,:TEKTEXT,:TORCODE,:TORTEXT, :FUSEN1,:FUSEN2,"
        ":FUSEN3,:FUSEN4,:FUSEN5,:CTIME,:COMMENT,:AO_COMMENT,:LINKKEY,:LINKKUB,:LINKREC,:LOCALFLG,:Reserve1,"
        ":Reserve2,:OPNCODE ");
    // Each parameter starts with a colon, so counting colons counts parameters. The update
    // statement has four more in front of this list.
    EXPECT_EQ(list.count(u':'), 61);
    struct Case {
        int major, minor;
        bool insert;
        QString sql;
    };
    const QString ins = QStringLiteral("SELECT NEWREC,NEWSWKREC,NEWSDAYNUM,NEWSITREC FROM SP_SIWAKE_INS(");
    const QString old = QStringLiteral("SELECT NEWREC,NEWSWKREC,NEWSDAYNUM,0 AS NEWSITREC FROM SP_SIWAKE_INS(");
    // 6.1 is the first version with the new head. 5.9 shows that the major number is compared
    // first: its minor number is above 1, yet it gets the old form. That form selects a constant 0
    // as NEWSITREC, so the reading code finds the same columns in both.
    const Case cases[] = {
        {11, 0, true, ins + list + u')'},
        {6, 1, true, ins + list + u')'},
        {6, 0, true, old + list + u')'},
        {5, 9, true, old + list + u')'},
        {11, 0, false, QStringLiteral("SELECT NEWREC,NEWSWKREC,NEWSWKNO,UPREC,NEWSDAYNUM FROM SP_SIWAKE_UPD("
                                      ":REC,:SWKREC,:SWKNO,:DELFLG,")
                           + list + u')'},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor) + (c.insert ? " ins" : " upd"));
        AccInf.DataVerMajor = c.major;
        AccInf.DataVerMinor = c.minor;
        EXPECT_EQ(TSiwakeWrite::PutSiwakeSql(c.insert), c.sql);
    }
}

TEST_F(SiwakePutTest, InsertCorrectDeleteRestoreAndRead)
{
    SystemDef.OPCODE = 3;
    TSWKREC a = entry();
    const int rec = put(a);
    ASSERT_GT(rec, 0);
    EXPECT_EQ(a.REC, rec);
    EXPECT_EQ(a.SWKNO, a.SWKREC);
    EXPECT_GT(a.SITREC, 0);
    EXPECT_FALSE(m_tr->inTransaction());
    // One entry is stored as two rows under the same SWKREC, one for each side.
    EXPECT_EQ(committedRows(QStringLiteral("SIWAKE"), QStringLiteral("WHERE SWKREC=%1").arg(a.SWKREC)), 2);

    // Read back by both statements of the current year; the earlier years have no such row.
    for (int view : {0, 1}) {
        SCOPED_TRACE(view);
        TSWKREC r;
        m_w.TransStart = true;
        m_w.GetSiwake(r, rec, view);
        EXPECT_EQ(r.REC, rec);
        EXPECT_EQ(r.SWKREC, a.SWKREC);
        EXPECT_EQ(r.LK.KCODE, "1110");
        EXPECT_EQ(r.RK.KCODE, "4110");
        EXPECT_EQ(r.KINGAKU, Currency::fromUnits(1234));
        EXPECT_EQ(r.TEKTEXT, "売上");
        EXPECT_EQ(r.HIZUKE, a.HIZUKE);
        EXPECT_EQ(r.OPCODE, 3);
        EXPECT_EQ(r.LK.ZEIRITUKBN, r.OLDRATE);
    }
    // The row exists only in the current year. A read that finds nothing does not throw; it leaves
    // a freshly initialised record with REC 0 and today's date, so callers must look at REC.
    for (int nendo : {1, 2}) {
        SCOPED_TRACE(nendo);
        m_w.Nendo = nendo;
        TSWKREC r;
        m_w.TransStart = true;
        m_w.GetSiwake(r, rec, 0);
        EXPECT_EQ(r.REC, 0);
        EXPECT_EQ(r.TAISHAKU, 1);
        EXPECT_EQ(r.HIZUKE, TDateTime::today());
    }
    m_w.Nendo = 0;
}

TEST_F(SiwakePutTest, CorrectionOutcomes)
{
    TSWKREC a = entry();
    const int rec = put(a);
    ASSERT_GT(rec, 0);

    // Gone through: a new row under the same group, next number.
    TSWKREC b = a;
    b.KINGAKU = Currency::fromUnits(2000);
    // A correction that went through returns 0 and not the new REC. The new number is found in the
    // record, which now points at the row that replaced the old one.
    EXPECT_EQ(put(b), 0);
    EXPECT_NE(b.REC, rec);
    EXPECT_EQ(b.SWKREC, a.SWKREC);
    EXPECT_EQ(b.SWKNO, a.SWKNO + 1);

    // The replaced row: -2, only REC moves to the valid row.
    TSWKREC old = a;
    // The entry still refers to the row that b has just replaced. Nothing is written, but REC is
    // moved on, so the caller can read the valid row and decide again. Comparing whole records
    // proves that no other field was touched.
    EXPECT_EQ(put(old), -2);
    TSWKREC expect = a;
    expect.REC = b.REC;
    EXPECT_EQ(old, expect);

    // No such row: -1 and nothing changes.
    TSWKREC none = a;
    none.REC = 99999;
    const TSWKREC before = none;
    EXPECT_EQ(put(none), -1);
    EXPECT_EQ(none, before);
    EXPECT_FALSE(m_tr->inTransaction());
}

TEST_F(SiwakePutTest, DeleteProbeAndRestore)
{
    // Day 10: groups with day sequences 1..4; day 11: one group.
    QList<TSWKREC> day10;
    for (int i = 0; i < 4; ++i) {
        day10 << entry(10);
        ASSERT_GT(put(day10.last()), 0);
    }
    TSWKREC single = entry(11);
    ASSERT_GT(put(single), 0);
    EXPECT_EQ(day10.last().SDAYNUM, 4);

    m_w.TransStart = true;
    // Three answers are possible: 1 for a valid row, 0 for a number that does not exist, and -1
    // for a row that was deleted, as checked further down.
    EXPECT_EQ(m_w.IsYuukouSiwake(day10[0].REC), 1);
    m_w.TransStart = true;
    EXPECT_EQ(m_w.IsYuukouSiwake(99999), 0);

    // Delete the first group of day 10 and the single group: RESULT 0 gives 1, nothing to delete 0.
    for (const TSWKREC *g : {&day10[0], &single}) {
        m_w.TransStart = true;
        EXPECT_EQ(m_w.DeleteSiwake(g->SWKREC), 1);
        m_w.TransStart = true;
        EXPECT_EQ(m_w.IsYuukouSiwake(g->REC), -1);
    }
    m_w.TransStart = true;
    // Deleting the same group twice is harmless: the second call finds nothing to delete and
    // returns 0.
    EXPECT_EQ(m_w.DeleteSiwake(single.SWKREC), 0);

    // Restoring: after sequence 4 of the day comes 5; a day without valid entries gives 0.
    const struct {
        const TSWKREC *g;
        int sdaynum;
    } restores[] = {{&day10[0], 5}, {&single, 0}};
    // A restored group does not get its old place back. The first group had sequence 1; while it
    // was deleted, 2 to 4 stayed valid, so it returns as 5. Day 11 has no valid entry left, and
    // its group comes back with 0.
    for (const auto &r : restores) {
        m_w.TransStart = true;
        EXPECT_EQ(m_w.RestoreSiwake(r.g->SWKREC), 1);
        TSWKREC back;
        m_w.TransStart = true;
        m_w.GetSiwake(back, r.g->REC, 0);
        EXPECT_EQ(back.DELFLG, 0);
        EXPECT_EQ(back.SDAYNUM, r.sdaynum);
    }
    EXPECT_FALSE(m_tr->inTransaction());
}

// The link kind of a line comes from its link row.
TEST_F(SiwakePutTest, LinkKubun)
{
    TSWKREC a = entry();
    ASSERT_GT(put(a), 0);
    m_w.TransStart = true;
    // The answer is the 13 that entry() stored as LINKKUB. An unknown row gives 0 instead of an
    // error.
    EXPECT_EQ(m_w.GetSiwakeLinkKubun(a.REC), 13);
    m_w.TransStart = true;
    EXPECT_EQ(m_w.GetSiwakeLinkKubun(99999), 0);
}

// Below data version 6.1 the insert reads no facility line number.
TEST_F(SiwakePutTest, OlderInsertReadsNoFacilityLineNumber)
{
    // Version 6.0 uses the statement with the constant 0, so SITREC stays 0 where the current
    // version gives a number above 0.
    AccInf.DataVerMajor = 6;
    AccInf.DataVerMinor = 0;
    TSWKREC a = entry();
    ASSERT_GT(put(a), 0);
    EXPECT_EQ(a.SITREC, 0);
}

// A failed probe raises instead of answering "no such line".
TEST_F(SiwakePutTest, FailedProbeRaises)
{
    TSWKREC a = entry();
    ASSERT_GT(put(a), 0);
    // Flag off and no transaction of the caller: the read cannot run.
    m_w.TransStart = false;
    // The put above ended its own transaction, so none is open here. An answer of 0 would wrongly
    // say that the line does not exist, which is why the error must reach the caller.
    EXPECT_THROW(m_w.IsYuukouSiwake(a.REC), std::exception);
    EXPECT_FALSE(m_tr->inTransaction());
}

// A failing write: with the flag on nothing of the entry remains; with it off
// the caller's transaction holds its earlier writes until it rolls back.
TEST_F(SiwakePutTest, FailedWriteFollowsTransactionRule)
{
    for (bool flag : {true, false}) {
        SCOPED_TRACE(flag);
        const QString code = flag ? QStringLiteral("F1") : QStringLiteral("F0");
        if (!flag) {
            m_tr->start();
            insertBumon(code);
        }
        // The summary sets off the fixture trigger on the credit row, when part of the entry is
        // already in the tables. This proves that a half-written entry does not remain.
        TSWKREC s = entry(10, "KEYFAIL");
        const TSWKREC before = s;
        m_w.TransStart = flag;
        EXPECT_THROW(m_w.PutSiwake(s), fb::Error);
        EXPECT_FALSE(m_w.TransStart);
        // New numbers must not appear in the record after a failure, or the caller could take the
        // entry for a stored one and send it again as a correction.
        EXPECT_EQ(s, before);
        EXPECT_EQ(m_tr->inTransaction(), !flag);
        if (!flag) {
            fb::Query q(*m_tr);
            q.setSql(QStringLiteral("SELECT COUNT(*) FROM BUMONMST WHERE BCODE = :B"));
            q.paramByName(QStringLiteral("B")).setString(code);
            q.open();
            EXPECT_EQ(q.field(0).asInt(), 1); // the caller's write is still there
            q.close();
            m_tr->rollback();
        }
        // Holds for both flags: the writer rolled back in the first round, the caller in the
        // second.
        EXPECT_EQ(committedRows(QStringLiteral("SIWAKE")), 0);
        EXPECT_EQ(committedRows(QStringLiteral("SIWAKE2")), 0);
        EXPECT_FALSE(bumonCommitted(code));
    }
}

// A second attachment holds the group's rows: the correction gives up after
// the bound with the error and an unchanged record; released after the first
// attempt, it goes through.
TEST_F(SiwakePutTest, LockConflictIsRetriedBounded)
{
    TSWKREC a = entry();
    ASSERT_GT(put(a), 0);

    for (bool release : {false, true}) {
        SCOPED_TRACE(release);
        // The conflict needs a second connection with its own transaction. Its uncommitted update
        // keeps the rows of the group locked until the rollback.
        fb::Database db2;
        db2.connect(fb::ConnectParams(m_path, QStringLiteral("SYSDBA"), QString()));
        auto holder = std::make_unique<fb::Transaction>(db2);
        holder->start();
        fb::Query hold(*holder);
        hold.setSql(QStringLiteral("UPDATE SIWAKE SET FUSEN3 = 1 WHERE SWKREC = :S"));
        hold.paramByName(QStringLiteral("S")).setInt(a.SWKREC);
        hold.execute();

        QList<int> pauses;
        m_w.LockRetryLimit = 3;
        // Called between attempts with the number of the attempt that just failed; here it can
        // also release the lock. It captures locals of this loop by reference, so it may only run
        // within the same round, and the next round installs its own before writing.
        m_w.LockRetryPause = [&](int attempt) {
            pauses << attempt;
            if (release && holder->inTransaction())
                holder->rollback();
        };
        TSWKREC b = a;
        b.KINGAKU = Currency::fromUnits(777);
        const TSWKREC before = b;
        m_w.TransStart = true;
        if (release) {
            // The lock is gone after the first pause, so the second attempt succeeds and no
            // further pause follows.
            EXPECT_EQ(m_w.PutSiwake(b), 0);
            EXPECT_EQ(pauses, QList<int>{1});
            EXPECT_NE(b.REC, a.REC);
            a = b;
        } else {
            try {
                m_w.PutSiwake(b);
                ADD_FAILURE() << "no error";
            } catch (const fb::Error &e) {
                EXPECT_TRUE(e.hasCode(335544345) || e.hasCode(335544451)) << e.message().toStdString();
            }
            // A limit of 3 means three attempts with two pauses between them; after the last
            // attempt the error is passed on without waiting.
            EXPECT_EQ(pauses, (QList<int>{1, 2}));
            EXPECT_EQ(b, before);
            holder->rollback();
            // Both rows of the entry are still valid with the old amount of 1234, so none of the
            // three attempts left a trace.
            EXPECT_EQ(committedRows(QStringLiteral("SIWAKE"),
                                    QStringLiteral("WHERE SWKREC=%1 AND DELFLG=0 AND KINGAKU=1234").arg(a.SWKREC)),
                      2);
        }
        EXPECT_FALSE(m_w.TransStart);
        EXPECT_FALSE(m_tr->inTransaction());
        if (holder->inTransaction())
            holder->rollback();
        // Query, transaction and database refer to each other in this order, so they are closed
        // from the innermost outwards.
        hold.close();
        holder.reset();
        db2.disconnect();
    }
}

// Validation reads under the read rule: (flag) -> caller's earlier write
// committed, transaction still open; a refusal ends it the same way.
TEST_F(SiwakeTestSiwakeTest, ValidationFollowsReadRule)
{
    struct Case {
        bool flag;
        bool refused;
    };
    // A refused entry is an answer and not an error. With the flag on, the transaction is
    // therefore committed in the second case just as in the first, and the marker row is saved
    // with it.
    const Case cases[] = {{true, false}, {true, true}, {false, false}, {false, true}};
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(n);
        // The markers of the first two cases are committed and stay in the database, so each case
        // needs a code of its own.
        const QString code = QStringLiteral("V%1").arg(n++);
        m_tr->start();
        insertBumon(code);
        TSWKREC s = entry();
        if (c.refused)
            s.KINGAKU = Currency();
        m_w.TransStart = c.flag;
        int no = -1;
        QString msg;
        EXPECT_EQ(m_w.TestSiwake(s, no, msg), !c.refused);
        EXPECT_FALSE(m_w.TransStart);
        EXPECT_EQ(m_tr->inTransaction(), !c.flag);
        EXPECT_EQ(bumonCommitted(code), c.flag);
        if (m_tr->inTransaction())
            m_tr->rollback();
    }
}
