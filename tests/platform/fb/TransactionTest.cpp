/*
 * Exercises transactions and the guards built on them, and checks each outcome from two sides. One
 * connection does the work; the second one counts rows and so sees only what was committed. The
 * state of the transaction object is compared with that count, which tells a commit from a
 * rollback after the transaction has ended. Later tests go on to one transaction over two
 * databases and to transactions and queries whose connection is closed or destroyed before them.
 */
#include "FbTestSupport.h"

#include "platform/fb/TransactionGuard.h"

#include <stdexcept>

namespace {

using fbtest::FbTest;

// One database file with a table T, reached through two connections so that
// what one transaction did can be checked from the outside.
class TransactionTest : public FbTest {
protected:
    void SetUp() override
    {
        FbTest::SetUp();
        ASSERT_NO_THROW(createDb(db));
        fbtest::exec(db, "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY)");
        // The file has to exist before the second connection can open it, and the table is created
        // before that so that both see it.
        ASSERT_NO_THROW(other.connect(fbtest::embedded(path("test.fdb"))));
    }

    // Neither starts nor ends the transaction, and lets errors pass, so the calling test decides
    // what becomes of the row.
    static void insert(fb::Transaction &tr, int id)
    {
        fb::Query q(tr);
        q.setSql("INSERT INTO T (ID) VALUES (:ID)");
        q.paramByName("ID").setInt(id);
        q.execute();
    }

    // Counts inside the given transaction, so its own uncommitted rows are included and its
    // isolation applies. committedRows() gives the view from outside.
    static qint64 countIn(fb::Transaction &tr)
    {
        fb::Query q(tr);
        q.setSql("SELECT COUNT(*) FROM T");
        q.open();
        return q.field(0).asInt64();
    }

    // Committed rows as another connection sees them.
    qint64 committedRows() { return fbtest::count(other, "T"); }

    fb::Database db;
    fb::Database other;
};

TEST_F(TransactionTest, CommitRollbackAndRetainingForms)
{
    fb::Transaction tr(db);
    EXPECT_FALSE(tr.inTransaction());
    tr.start();
    EXPECT_TRUE(tr.inTransaction());
    // The refused second start leaves the running transaction usable; the insert below goes into
    // it.
    EXPECT_THROW(tr.start(), fb::Error);

    insert(tr, 1);
    tr.rollback();
    EXPECT_FALSE(tr.inTransaction());
    EXPECT_EQ(committedRows(), 0);

    tr.start();
    // The key 1 is free again because the rollback removed the first row.
    insert(tr, 1);
    tr.commitRetaining();
    EXPECT_TRUE(tr.inTransaction());
    EXPECT_EQ(committedRows(), 1);

    insert(tr, 2);
    // Undoes only the work since the retained commit: row 2 goes, row 1 stays.
    tr.rollbackRetaining();
    EXPECT_TRUE(tr.inTransaction());
    EXPECT_EQ(countIn(tr), 1);

    insert(tr, 3);
    tr.commit();
    EXPECT_FALSE(tr.inTransaction());
    // Rows 1 and 3 are committed.
    EXPECT_EQ(committedRows(), 2);
    EXPECT_THROW(tr.commit(), fb::Error);
    EXPECT_THROW(tr.rollback(), fb::Error);
}

TEST_F(TransactionTest, KindsSetIsolationAndAccess)
{
    fb::Transaction snapshot(db, fb::TransactionKind::Snapshot);
    fb::Transaction readCommitted(db);
    // Both have to start before the writer commits. The snapshot keeps the state from its start,
    // while the default kind sees rows committed later.
    snapshot.start();
    readCommitted.start();
    EXPECT_EQ(countIn(snapshot), 0);
    EXPECT_EQ(countIn(readCommitted), 0);

    fb::Transaction writer(other);
    writer.start();
    insert(writer, 1);
    writer.commit();
    EXPECT_EQ(countIn(snapshot), 0) << "a snapshot must not see later commits";
    EXPECT_EQ(countIn(readCommitted), 1);
    snapshot.commit();
    readCommitted.commit();

    // nowait: a conflicting update fails at once instead of waiting.
    fb::Transaction first(db);
    fb::Transaction second(other);
    first.start();
    second.start();
    {
        fb::Query q(first);
        q.setSql("UPDATE T SET ID = 10 WHERE ID = 1");
        // Left uncommitted on purpose, so that the second transaction meets a row with a pending
        // change.
        q.execute();
    }
    try {
        fb::Query q(second);
        q.setSql("UPDATE T SET ID = 20 WHERE ID = 1");
        q.execute();
        FAIL() << "the second update did not conflict";
    } catch (const fb::Error &e) {
        // At once (nowait): "deadlock" / "update conflicts with concurrent update".
        EXPECT_EQ(e.code(), 335544336) << e.message().toStdString();
        // One error can carry several codes: code() gives the leading one, and hasCode() also
        // finds those behind it.
        EXPECT_TRUE(e.hasCode(335544451));
    }
    // Both updates are undone, so row 1 is still there for the count further down.
    first.rollback();
    second.rollback();

    fb::Transaction readOnly(db);
    readOnly.setReadOnly(true);
    readOnly.start();
    try {
        insert(readOnly, 5);
        FAIL() << "a read-only transaction wrote";
    } catch (const fb::Error &e) {
        EXPECT_EQ(e.code(), 335544361) << e.message().toStdString(); // read-only transaction
    }
    readOnly.rollback();

    // Table stability locks the table it reads against writers of other transactions.
    fb::Transaction stable(db, fb::TransactionKind::TableStability);
    stable.start();
    // Reading the table is what takes the lock, so the count has to come before the outsider's
    // insert.
    EXPECT_EQ(countIn(stable), 1);
    fb::Transaction outsider(other);
    outsider.start();
    EXPECT_THROW(insert(outsider, 6), fb::Error);
    outsider.rollback();
    stable.commit();
}

TEST_F(TransactionTest, OwnTransactionStartsAndEndsOnlyWhatItStarted)
{
    fb::Transaction tr(db);
    {
        fb::OwnTransaction own(tr);
        // The transaction was not active, so the guard started it and its commit() really ends it.
        EXPECT_TRUE(own.started());
        EXPECT_TRUE(tr.inTransaction());
        insert(tr, 1);
        own.commit();
    }
    EXPECT_FALSE(tr.inTransaction());
    EXPECT_EQ(committedRows(), 1);

    // A caller's open transaction stays open and keeps its uncommitted work.
    tr.start();
    insert(tr, 2);
    {
        fb::OwnTransaction own(tr);
        EXPECT_FALSE(own.started());
        insert(tr, 3);
        // The guard did not start this transaction, so its commit does nothing: rows 2 and 3 stay
        // invisible to the other connection.
        own.commit();
    }
    EXPECT_TRUE(tr.inTransaction());
    EXPECT_EQ(committedRows(), 1);
    {
        fb::OwnTransaction own(tr);
        own.rollback(); // not its own: nothing happens
    }
    {
        fb::OwnTransaction own(tr); // left without commit: still not its own
    }
    EXPECT_TRUE(tr.inTransaction());
    // The count is one committed row plus the uncommitted rows 2 and 3.
    EXPECT_EQ(countIn(tr), 3);
    tr.rollback();
    EXPECT_EQ(committedRows(), 1);

    // An error inside a transaction the guard started rolls it back.
    try {
        fb::OwnTransaction own(tr);
        insert(tr, 4);
        // The exception destroys the guard before the catch block runs, so the rollback has
        // happened by then. It also takes the first row 4 with it.
        insert(tr, 4); // duplicate key
        own.commit();
        FAIL() << "duplicate key accepted";
    } catch (const fb::Error &e) {
        EXPECT_EQ(e.code(), 335544665);
    }
    EXPECT_FALSE(tr.inTransaction());
    EXPECT_EQ(committedRows(), 1);
}

// Unlike OwnTransaction, this guard takes over a transaction that is already open and ends it,
// whether the work succeeds or fails.
TEST_F(TransactionTest, SharedTransactionRollsBackUnconditionallyOnError)
{
    fb::Transaction tr(db);
    tr.start();
    insert(tr, 1); // the caller's work, not yet committed
    try {
        // Leaving the block by the exception rolls back everything, including row 1, which was
        // inserted before the guard existed.
        fb::SharedTransaction shared(tr);
        insert(tr, 2);
        throw std::runtime_error("failure in the routine");
    } catch (const std::runtime_error &) {
    }
    EXPECT_FALSE(tr.inTransaction());
    EXPECT_EQ(committedRows(), 0);

    tr.start();
    insert(tr, 1);
    {
        fb::SharedTransaction shared(tr);
        insert(tr, 2);
        // Commits the caller's row 1 together with row 2.
        shared.commit();
    }
    EXPECT_FALSE(tr.inTransaction());
    EXPECT_EQ(committedRows(), 2);

    // commitActiveFirst keeps the pending work even when the new part fails.
    tr.start();
    insert(tr, 3);
    {
        // With true, the pending row 3 is committed first and a new transaction begins. The block
        // ends without commit(), so only row 4 is lost, and rows 1, 2 and 3 remain.
        fb::SharedTransaction fresh(tr, true);
        EXPECT_TRUE(tr.inTransaction());
        insert(tr, 4);
    }
    EXPECT_FALSE(tr.inTransaction());
    EXPECT_EQ(committedRows(), 3);
}

TEST_F(TransactionTest, ReadInOwnEndsItsOwnTransactionAlsoOnAnError)
{
    fb::Transaction tr(db);
    // Builds a reader that inserts a row and then throws. The row makes the ending visible: it
    // stays after a commit and is gone after a rollback. The id is copied because the returned
    // function outlives this call.
    const auto failingRead = [&tr](int id) {
        return [&tr, id] {
            insert(tr, id);
            throw std::runtime_error("failure in the reader");
        };
    };
    // The error passes on, and the transaction it started is ended by a
    // commit, not left open.
    EXPECT_THROW(fb::readInOwn(tr, failingRead(1)), std::runtime_error);
    EXPECT_FALSE(tr.inTransaction());
    EXPECT_EQ(committedRows(), 1);

    // Within a caller's transaction nothing is ended, also not on an error.
    tr.start();
    EXPECT_THROW(fb::readInOwn(tr, failingRead(2)), std::runtime_error);
    EXPECT_TRUE(tr.inTransaction());
    fb::readInOwn(tr, [&] { insert(tr, 3); });
    EXPECT_TRUE(tr.inTransaction());
    // Rows 2 and 3 are still pending in the caller's transaction, which alone decides about them;
    // its rollback below drops both.
    EXPECT_EQ(committedRows(), 1);
    tr.rollback();
    EXPECT_EQ(committedRows(), 1);
}

TEST_F(TransactionTest, QuietEndsCommitOrRollBackAndIgnoreAnInactiveTransaction)
{
    fb::Transaction tr(db);
    // Without an active transaction commit() and rollback() throw, but the quiet forms do not, so
    // cleanup code need not check the state first.
    EXPECT_NO_THROW(fb::endQuietly(tr));
    EXPECT_NO_THROW(fb::rollbackQuietly(tr));

    tr.start();
    insert(tr, 1);
    // Ends by committing, so row 1 stays; rollbackQuietly() below discards row 2.
    fb::endQuietly(tr);
    EXPECT_FALSE(tr.inTransaction());
    EXPECT_EQ(committedRows(), 1);

    tr.start();
    insert(tr, 2);
    fb::rollbackQuietly(tr);
    EXPECT_FALSE(tr.inTransaction());
    EXPECT_EQ(committedRows(), 1);
}

TEST_F(TransactionTest, MultiDatabaseTransactionCommitsOrRollsBackBoth)
{
    fb::Database second;
    ASSERT_NO_THROW(createDb(second, "second.fdb"));
    fbtest::exec(second, "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY)");

    fb::Transaction both(QList<fb::Database *>{&db, &second});
    EXPECT_EQ(both.databases().size(), 2);
    auto insertBoth = [&](int id) {
        for (fb::Database *d : {&db, &second}) {
            // The transaction spans two databases, so the query has to be told which of them it
            // works on.
            fb::Query q(*d, both);
            q.setSql("INSERT INTO T (ID) VALUES (:ID)");
            q.paramByName("ID").setInt(id);
            q.execute();
        }
    };
    both.start();
    insertBoth(1);
    both.rollback();
    EXPECT_EQ(fbtest::count(db, "T"), 0);
    EXPECT_EQ(fbtest::count(second, "T"), 0);

    both.start();
    // Key 1 can be used again in both databases because the rollback reached both.
    insertBoth(1);
    insertBoth(2);
    both.commit();
    EXPECT_EQ(fbtest::count(db, "T"), 2);
    EXPECT_EQ(fbtest::count(second, "T"), 2);

    // A query on a database outside its transaction is refused.
    fb::Database third;
    ASSERT_NO_THROW(createDb(third, "third.fdb"));
    fb::Transaction onlyFirst(db);
    onlyFirst.start();
    fb::Query stray(third, onlyFirst);
    stray.setSql("SELECT 1 FROM RDB$DATABASE");
    // Creating the query and setting its text are accepted; the mismatch is reported when it is
    // opened.
    EXPECT_THROW(stray.open(), fb::Error);
}

TEST_F(TransactionTest, DisconnectRollsBackAndObjectsOutliveTheConnection)
{
    auto tr = std::make_unique<fb::Transaction>(db);
    auto q = std::make_unique<fb::Query>(*tr);
    tr->start();
    insert(*tr, 1);
    q->setSql("SELECT ID FROM T");
    q->open();
    ASSERT_FALSE(q->eof());

    // Closes the connection under a running transaction and an open query. The transaction is
    // rolled back and the query loses its prepared statement, but both objects stay valid.
    db.disconnect();
    EXPECT_FALSE(db.isConnected());
    EXPECT_FALSE(tr->inTransaction());
    EXPECT_FALSE(q->isPrepared());
    EXPECT_EQ(committedRows(), 0);
    EXPECT_THROW(tr->start(), fb::Error);

    // The same objects work again after reconnecting.
    db.connect(fbtest::embedded(path("test.fdb")));
    EXPECT_TRUE(db.ping());
    tr->start();
    insert(*tr, 2);
    tr->commit();
    // Only row 2 counts, as row 1 was lost with the disconnect.
    EXPECT_EQ(committedRows(), 1);

    // The connection object may go first; the others must not reach back into it.
    auto doomed = std::make_unique<fb::Database>();
    doomed->connect(fbtest::embedded(path("test.fdb")));
    auto t2 = std::make_unique<fb::Transaction>(*doomed);
    auto q2 = std::make_unique<fb::Query>(*t2);
    t2->start();
    q2->setSql("SELECT COUNT(*) FROM T");
    q2->open();
    // Destroys the connection while its transaction is active and its query is open. Both have to
    // let go of it: the transaction's list becomes empty and the query's database pointer null, so
    // later calls throw instead of using a destroyed object.
    doomed.reset();
    EXPECT_FALSE(t2->inTransaction());
    EXPECT_TRUE(t2->databases().isEmpty());
    EXPECT_EQ(q2->database(), nullptr);
    EXPECT_THROW(t2->start(), fb::Error);
    EXPECT_THROW(q2->open(), fb::Error);
    // Destroying the query and then its transaction must also work with the connection already
    // gone.
    q2.reset();
    t2.reset();
}

} // namespace
