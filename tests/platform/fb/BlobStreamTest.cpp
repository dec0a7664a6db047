// Blobs written from and read into a device piece by piece.
#include "FbTestSupport.h"

#include "platform/fb/Database.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"

#include <QBuffer>
#include <QFile>

namespace {

// Gives each test a new database with one table: BB takes the blobs, and the VARCHAR column S
// serves as the target that must refuse a device.
class BlobStreamTest : public fbtest::FbTest {
protected:
    void SetUp() override
    {
        FbTest::SetUp();
        ASSERT_NO_THROW(createDb(db));
        fbtest::exec(db, "CREATE TABLE B (ID INTEGER NOT NULL PRIMARY KEY, BB BLOB SUB_TYPE BINARY, S VARCHAR(10))");
    }
    fb::Database db;
};

TEST_F(BlobStreamTest, DeviceInAndOutKeepEveryByte)
{
    // Larger than several pieces and not a multiple of one.
    QByteArray data(3 * 32768 + 1234, '\0');
    // The factor is odd, so each run of 256 bytes holds every byte value once, zero included: 0,
    // 239, 222 and so on.
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char((i * 7919) & 0xFF);
    {
        // The inner scope closes the file, so all 99538 bytes are flushed before it is opened
        // again for reading.
        QFile f(path("in.bin"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    fb::Transaction tr(db);
    tr.start();
    fb::Query q(tr);
    q.setSql("INSERT INTO B (ID, BB) VALUES (:ID, :BB)");
    q.paramByName("ID").setInt(1);
    auto in = std::make_shared<QFile>(path("in.bin"));
    ASSERT_TRUE(in->open(QIODevice::ReadOnly));
    q.paramByName("BB").setBlobFrom(in);
    q.execute();
    q.setSql("INSERT INTO B (ID, BB) VALUES (2, NULL)");
    q.execute();

    q.setSql("SELECT ID, BB FROM B ORDER BY ID");
    q.open();
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    EXPECT_EQ(q.fieldByName("BB").readBlobTo(out), data.size());
    EXPECT_EQ(out.data(), data);
    // Reading the same field again after streaming must still give the whole value.
    EXPECT_EQ(q.fieldByName("BB").asBytes(), data);
    // ORDER BY ID makes this the row with ID 2, whose NULL blob must write nothing and count as 0
    // bytes.
    q.next();
    QBuffer none;
    none.open(QIODevice::WriteOnly);
    EXPECT_EQ(q.fieldByName("BB").readBlobTo(none), 0);
    EXPECT_TRUE(none.data().isEmpty());
    // A field that is no blob is refused.
    EXPECT_THROW(q.fieldByName("ID").readBlobTo(none), fb::Error);
    q.close();

    // A device for a parameter that is no blob is refused, not ignored.
    q.setSql("UPDATE B SET S = :S WHERE ID = 1");
    auto text = std::make_shared<QBuffer>();
    text->setData("abc");
    text->open(QIODevice::ReadOnly);
    // Setting the device must not throw; the refusal is expected only from execute.
    q.paramByName("S").setBlobFrom(text);
    EXPECT_THROW(q.execute(), fb::Error);
    tr.rollback();
}

TEST_F(BlobStreamTest, FailingTargetDeviceIsAnError)
{
    fb::Transaction tr(db);
    tr.start();
    fb::Query q(tr);
    q.setSql("INSERT INTO B (ID, BB) VALUES (1, :BB)");
    // The blob must not be empty, or no write would reach the device and fail.
    q.paramByName("BB").setBytes(QByteArray(1000, 'x'));
    q.execute();
    q.setSql("SELECT BB FROM B");
    q.open();
    QBuffer readOnly;
    readOnly.open(QIODevice::ReadOnly); // cannot be written
    EXPECT_THROW(q.fieldByName("BB").readBlobTo(readOnly), fb::Error);
    q.close();
    tr.rollback();
}

} // namespace
