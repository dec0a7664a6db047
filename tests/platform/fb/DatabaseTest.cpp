#include "FbTestSupport.h"

#include <QFileInfo>

namespace {

using fbtest::FbTest;

TEST(DatabaseNames, ServerFormOnlyWithAHost)
{
    struct Case {
        QString host;
        int port;
        QString path;
        QString name;
        QString service;
    } cases[] = {
        {"", 3051, "/data/01/tvacc2.fdb", "/data/01/tvacc2.fdb", "service_mgr"},
        {"127.0.0.1", 3051, "/data/01/tvacc2.fdb", "127.0.0.1/3051:/data/01/tvacc2.fdb", "127.0.0.1/3051:service_mgr"},
        {"srv", 3050, "c:\\corvane\\tvacc2.fdb", "srv/3050:c:\\corvane\\tvacc2.fdb", "srv/3050:service_mgr"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(fb::Database::databaseName(c.host, c.port, c.path), c.name);
        EXPECT_EQ(fb::Database::serviceName(c.host, c.port), c.service);
    }
    EXPECT_EQ(fb::Database::DefaultPort, 3051);
}

class DatabaseTest : public FbTest {};

TEST_F(DatabaseTest, CreateConnectAndDrop)
{
    fb::Database db;
    EXPECT_FALSE(db.isConnected());
    EXPECT_FALSE(db.ping());
    createDb(db);
    EXPECT_TRUE(db.isConnected());
    EXPECT_TRUE(db.ping());
    EXPECT_EQ(db.name(), path("test.fdb"));
    ASSERT_TRUE(QFileInfo::exists(path("test.fdb")));
    EXPECT_EQ(fbtest::count(db, "RDB$DATABASE"), 1);

    // The new database's default character set is UTF8.
    {
        fb::Transaction tr(db);
        tr.start();
        fb::Query q(tr);
        q.setSql("SELECT TRIM(RDB$CHARACTER_SET_NAME) FROM RDB$DATABASE");
        q.open();
        EXPECT_EQ(q.field(0).asString(), "UTF8");
    }

    // Creating over an existing file fails and leaves it alone.
    fb::Database again;
    EXPECT_THROW(again.create(fbtest::embedded(path("test.fdb"))), fb::Error);
    EXPECT_FALSE(again.isConnected());

    // A database in use by another connection cannot be dropped.
    fb::Database other;
    other.connect(fbtest::embedded(path("test.fdb")));
    EXPECT_THROW(db.drop(), fb::Error);
    EXPECT_TRUE(db.isConnected());
    other.disconnect();

    db.drop();
    EXPECT_FALSE(db.isConnected());
    EXPECT_FALSE(QFileInfo::exists(path("test.fdb")));
    EXPECT_THROW(db.drop(), fb::Error);
    // Disconnecting twice is harmless.
    db.disconnect();
    EXPECT_THROW(db.connect(fbtest::embedded(path("test.fdb"))), fb::Error);
}

TEST_F(DatabaseTest, ConnectionParametersAreApplied)
{
    fb::Database creator;
    createDb(creator);
    creator.disconnect();

    struct Case {
        QString charSet;
        int dialect;
        int charSetId;      // MON$ATTACHMENTS.MON$CHARACTER_SET_ID
        double half;        // 1/2: integer division only in dialect 3
    } cases[] = {{"UTF8", 3, 4, 0.0}, {"NONE", 3, 0, 0.0}, {"UTF8", 1, 4, 0.5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.charSet.toStdString() + " dialect " + std::to_string(c.dialect));
        fb::ConnectParams params = fbtest::embedded(path("test.fdb"));
        params.charSet = c.charSet;
        params.dialect = c.dialect;
        fb::Database db;
        db.connect(params);
        EXPECT_EQ(db.dialect(), c.dialect);
        fb::Transaction tr(db);
        tr.start();
        fb::Query q(tr);
        q.setSql("SELECT MON$CHARACTER_SET_ID, TRIM(MON$USER) FROM MON$ATTACHMENTS "
                 "WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION");
        q.open();
        EXPECT_EQ(q.field(0).asInt(), c.charSetId);
        EXPECT_EQ(q.field(1).asString(), "SYSDBA");
        q.setSql("SELECT 1/2 FROM RDB$DATABASE");
        q.open();
        EXPECT_DOUBLE_EQ(q.field(0).asDouble(), c.half);
    }
}

} // namespace

namespace {

// A Windows drive path that no mapping made local is refused by the layer
// itself, never handed to the engine as a host name ("C" dialled over TCP).
TEST_F(DatabaseTest, UnmappedDrivePathsAreRefusedNotDialled)
{
    for (const QString &name : {QStringLiteral("C:\\x\\tvacc2.fdb"), QStringLiteral("c:/x/tvacc2.fdb"),
                               QStringLiteral("D:")}) {
        SCOPED_TRACE(name.toStdString());
        fb::Database db;
        try {
            db.connect(fbtest::embedded(name));
            ADD_FAILURE() << "connected";
        } catch (const fb::Error &e) {
            EXPECT_EQ(e.code(), 0);
            EXPECT_TRUE(e.message().contains(QStringLiteral("ドライブ「") + name.left(2) + QStringLiteral("」")));
        }
        EXPECT_FALSE(db.isConnected());
    }
    // Server names with a host before the drive stay as they are.
    EXPECT_EQ(fb::Database::databaseName(QStringLiteral("srv"), 3051, QStringLiteral("C:\\x\\a.fdb")),
              QStringLiteral("srv/3051:C:\\x\\a.fdb"));
}

} // namespace
