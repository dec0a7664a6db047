/*
 * Checks what an fb::Error carries when the embedded Firebird server refuses a statement or a
 * connection. SetUp builds a new database with one row, and run() takes a statement through
 * binding, execution and commit in a transaction of its own. The failing statements either collide
 * with that row or are wrong in themselves, so their order does not matter.
 */
#include "FbTestSupport.h"

#include <functional>

namespace {

using fbtest::FbTest;

class ErrorTest : public FbTest {
protected:
    void SetUp() override
    {
        // The base step must run first, since it points the engine at its lock folder before
        // createDb makes a Firebird call.
        FbTest::SetUp();
        ASSERT_NO_THROW(createDb(db));
        fbtest::exec(db, "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20) UNIQUE)");
        fbtest::exec(db, "INSERT INTO T (ID, NAME) VALUES (1, '髙㈱')");
    }

    void run(const QString &sql, const std::function<void(fb::Query &)> &bind = {})
    {
        fb::Transaction tr(db);
        tr.start();
        fb::Query q(tr);
        q.setSql(sql);
        // An empty std::function must not be called: it would throw std::bad_function_call.
        if (bind)
            bind(q);
        q.execute();
        tr.commit();
    }

    fb::Database db;
};

struct ErrorCase {
    const char *label;
    const char *sql;
    int code;
    int sqlCode;
    const char *messagePart;
};

TEST_F(ErrorTest, ServerErrorsCarryCodeSqlCodeAndText)
{
    const ErrorCase cases[] = {
        {"duplicate primary key", "INSERT INTO T (ID) VALUES (1)", 335544665, -803, "violation of PRIMARY or UNIQUE KEY"},
        {"duplicate unique text", "INSERT INTO T (ID, NAME) VALUES (2, :NAME)", 335544665, -803, "髙㈱"},
        {"syntax", "SELEC 1 FROM RDB$DATABASE", 335544569, -104, "Token unknown"},
        {"unknown table", "SELECT * FROM NO_SUCH_TABLE", 335544569, -204, "NO_SUCH_TABLE"},
        {"not null", "INSERT INTO T (ID) VALUES (NULL)", 335544347, -625, "ID"},
    };
    for (const ErrorCase &c : cases) {
        SCOPED_TRACE(c.label);
        try {
            run(c.sql, [](fb::Query &q) {
                // The text of only one case has :NAME; asking the others for it would raise a
                // usage error in place of the server's.
                if (q.hasParam("NAME"))
                    q.paramByName("NAME").setString("髙㈱");
            });
            ADD_FAILURE() << "no error raised";
        } catch (const fb::Error &e) {
            EXPECT_EQ(e.code(), c.code) << e.message().toStdString();
            EXPECT_EQ(e.sqlCode(), c.sqlCode);
            EXPECT_EQ(e.codes().value(0), c.code);
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.messagePart))) << e.message().toStdString();
            EXPECT_EQ(QString::fromUtf8(e.what()), e.message());
        }
    }
}

TEST_F(ErrorTest, MissingDatabaseFileIsAnInputOutputError)
{
    fb::Database missing;
    try {
        missing.connect(fbtest::embedded(path("no_such.fdb")));
        FAIL() << "connected to a missing file";
    } catch (const fb::Error &e) {
        EXPECT_EQ(e.code(), 335544344);
        EXPECT_EQ(e.sqlCode(), -902);
        EXPECT_TRUE(e.message().contains("no_such.fdb"));
        EXPECT_GE(e.messageLines().size(), 2);
    }
    EXPECT_FALSE(missing.isConnected());
}

} // namespace
