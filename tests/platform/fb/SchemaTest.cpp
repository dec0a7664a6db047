/*
 * Builds a small database for each test and compares the schema helpers' answers with the objects
 * known to be in it. The existence checks and generator calls all go through one fb::Transaction.
 * The tests call them with that transaction closed, where a helper has to end whatever it starts,
 * and one check is repeated with it open, where it has to stay open. Generator names are also
 * tried with text that is no identifier, which has to be refused before any SQL goes out.
 */
#include "FbTestSupport.h"

#include "platform/fb/Schema.h"

namespace {

using fbtest::FbTest;

class SchemaTest : public FbTest {
protected:
    void SetUp() override
    {
        FbTest::SetUp();
        ASSERT_NO_THROW(createDb(db));
        fbtest::exec(db, "CREATE TABLE ACCREG (RGROUP VARCHAR(20), RCODE VARCHAR(20))");
        // The view shows RGROUP alone, so RCODE exists in ACCREG but not in V_ACCREG. The "field
        // of other table" case relies on this.
        fbtest::exec(db, "CREATE VIEW V_ACCREG AS SELECT RGROUP FROM ACCREG");
        fbtest::exec(db, "CREATE PROCEDURE SP_SETEVENT (EVENTNO INTEGER) AS BEGIN END");
        fbtest::exec(db, "CREATE TRIGGER TR_ACCREG FOR ACCREG BEFORE INSERT AS BEGIN END");
        fbtest::exec(db, "CREATE SEQUENCE GEN_REC");
    }

    fb::Database db;
};

struct ExistsCase {
    const char *label;
    std::function<bool(fb::Transaction &)> check;
    bool expected;
};

TEST_F(SchemaTest, ExistenceChecksMatchStoredNamesExactly)
{
    // Names written without quotes in DDL are stored in upper case, so the lower case lookups have
    // to give false. The name with quotes would turn a condition true if it were pasted into the
    // SQL text.
    const ExistsCase cases[] = {
        {"table", [](auto &t) { return fb::tableExists(t, "ACCREG"); }, true},
        {"table lower case", [](auto &t) { return fb::tableExists(t, "accreg"); }, false},
        {"table missing", [](auto &t) { return fb::tableExists(t, "NOPE"); }, false},
        {"table quote attack", [](auto &t) { return fb::tableExists(t, "X' OR '1'='1"); }, false},
        {"field", [](auto &t) { return fb::fieldExists(t, "ACCREG", "RCODE"); }, true},
        {"field lower case", [](auto &t) { return fb::fieldExists(t, "ACCREG", "rcode"); }, false},
        {"field of other table", [](auto &t) { return fb::fieldExists(t, "V_ACCREG", "RCODE"); }, false},
        {"view", [](auto &t) { return fb::viewExists(t, "V_ACCREG"); }, true},
        {"table is no view", [](auto &t) { return fb::viewExists(t, "ACCREG"); }, false},
        {"procedure", [](auto &t) { return fb::procedureExists(t, "SP_SETEVENT"); }, true},
        {"procedure missing", [](auto &t) { return fb::procedureExists(t, "SP_NONE"); }, false},
        {"trigger", [](auto &t) { return fb::triggerExists(t, "TR_ACCREG"); }, true},
        {"trigger missing", [](auto &t) { return fb::triggerExists(t, "TR_NONE"); }, false},
    };
    fb::Transaction tr(db);
    for (const ExistsCase &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.check(tr), c.expected);
        EXPECT_FALSE(tr.inTransaction()) << "the check left its own transaction open";
    }
    // Inside a caller's transaction the check uses it and leaves it open.
    tr.start();
    EXPECT_TRUE(fb::tableExists(tr, "ACCREG"));
    EXPECT_TRUE(tr.inTransaction());
    tr.rollback();
}

TEST_F(SchemaTest, GeneratorsReadAndSet)
{
    fb::Transaction tr(db);
    EXPECT_EQ(fb::generatorValue(tr, "GEN_REC"), 0);
    // Setting 41 and then stepping by 1 with GEN_ID has to give 42. Unlike the existence checks,
    // the generator helpers take the name in either case.
    fb::setGeneratorValue(tr, "GEN_REC", 41);
    EXPECT_EQ(fb::generatorValue(tr, "gen_rec"), 41);
    tr.start();
    fb::Query q(tr);
    q.setSql("SELECT GEN_ID(GEN_REC, 1) FROM RDB$DATABASE");
    q.open();
    EXPECT_EQ(q.field(0).asInt64(), 42);
    tr.commit();
    // This is above 4294967296, so a value cut to 32 bits would come back as 705032704.
    fb::setGeneratorValue(tr, "GEN_REC", 5000000000LL);
    EXPECT_EQ(fb::generatorValue(tr, "GEN_REC"), 5000000000LL);
    EXPECT_FALSE(tr.inTransaction());
}

TEST_F(SchemaTest, GeneratorNamesMustBePlainIdentifiers)
{
    // The last name is 33 characters long, over the 31 that Firebird 3 allows.
    const char *bad[] = {"GEN_REC, 0) FROM RDB$DATABASE; --", "GEN REC", "", "1GEN", "\"GEN_REC\"",
                         "GEN_REC TO 0; DROP TABLE ACCREG", "G23456789012345678901234567890123"};
    fb::Transaction tr(db);
    for (const char *name : bad) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(fb::isPlainIdentifier(name));
        try {
            fb::setGeneratorValue(tr, name, 1);
            // ADD_FAILURE does not leave the test, so the remaining names are still tried.
            ADD_FAILURE() << "accepted";
        } catch (const fb::Error &e) {
            // Errors from the server carry its own nonzero code; 0 marks one raised before the
            // server was asked.
            EXPECT_EQ(e.code(), 0) << "the name reached the server";
        }
        EXPECT_THROW(fb::generatorValue(tr, name), fb::Error);
    }
    EXPECT_TRUE(fb::isPlainIdentifier("G$1_X"));
    // The table and the untouched value 0 show that none of the refused names had an effect.
    EXPECT_TRUE(fb::tableExists(tr, "ACCREG"));
    EXPECT_EQ(fb::generatorValue(tr, "GEN_REC"), 0);
}

} // namespace
