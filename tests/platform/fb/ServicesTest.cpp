/*
 * Runs the services manager against a filled database: backup, restore, page buffers, validation
 * and the list of attached files. The fixture keeps its own connection to test.fdb open beside the
 * services attachment, and the tests depend on that. Backup works with it open, validation is
 * refused until it is closed, and the attachment counts include it. Results are checked from
 * outside the services, by connecting to the restored file and reading its rows and monitoring
 * tables.
 */
#include "FbTestSupport.h"

#include "platform/fb/EmbeddedEnv.h"
#include "platform/fb/Services.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

using fbtest::FbTest;

class ServicesTest : public FbTest {
protected:
    void SetUp() override
    {
        FbTest::SetUp();
        ASSERT_NO_THROW(createDb(db));
        fbtest::exec(db, "CREATE TABLE SIWAKE (REC INTEGER NOT NULL PRIMARY KEY, TXT VARCHAR(40))");
        fbtest::exec(db, "CREATE TABLE KAMOKU (KCODE VARCHAR(10) NOT NULL PRIMARY KEY)");
        fb::Transaction tr(db);
        tr.start();
        fb::Query q(tr);
        q.setSql("INSERT INTO SIWAKE (REC, TXT) VALUES (:REC, :TXT)");
        // The rows hold the texts 摘要1 to 摘要250. Other tests count them, read number 250, and
        // search the raw file for number 100.
        for (int i = 1; i <= 250; ++i) {
            q.paramByName("REC").setInt(i);
            q.paramByName("TXT").setString(QStringLiteral("摘要%1").arg(i));
            q.execute();
        }
        q.setSql("INSERT INTO KAMOKU (KCODE) VALUES (:K)");
        for (const char *k : {"111", "112", "113"}) {
            q.paramByName("K").setString(k);
            q.execute();
        }
        // The services read the file through attachments of their own, which see committed rows
        // only.
        tr.commit();
        ASSERT_NO_THROW(services.attach(fb::Database::serviceName(QString(), fb::Database::DefaultPort),
                                        "SYSDBA", QString()));
    }

    fb::Database db;
    fb::Services services;
};

TEST_F(ServicesTest, BackupThenRestoreKeepsRows)
{
    const QString backupFile = path("tvacc2.fbk");
    const QString restored = path("restored.fdb");
    QStringList backupLines;
    // The callback receives the log of the action line by line; finding a table name in it shows
    // that the detailed output arrives.
    services.backup(path("test.fdb"), backupFile, {}, [&](const QString &l) { backupLines << l; });
    EXPECT_TRUE(QFileInfo(backupFile).size() > 0);
    EXPECT_FALSE(backupLines.isEmpty());
    EXPECT_TRUE(backupLines.filter("SIWAKE").size() > 0) << backupLines.join('\n').toStdString();

    QStringList restoreLines;
    fb::RestoreOptions options;
    options.pageBuffers = 4096;
    options.pageSize = 16384;
    services.restore(backupFile, restored, options, [&](const QString &l) { restoreLines << l; });
    EXPECT_TRUE(restoreLines.filter("SIWAKE").size() > 0);

    fb::Database copy;
    copy.connect(fbtest::embedded(restored));
    EXPECT_EQ(fbtest::count(copy, "SIWAKE"), 250);
    EXPECT_EQ(fbtest::count(copy, "KAMOKU"), 3);
    {
        // The copy is writable and has the requested page size.
        fb::Transaction tr(copy);
        tr.start();
        fb::Query q(tr);
        q.setSql("SELECT MON$PAGE_SIZE, MON$READ_ONLY FROM MON$DATABASE");
        q.open();
        EXPECT_EQ(q.field(0).asInt(), 16384);
        EXPECT_EQ(q.field(1).asInt(), 0);
        q.setSql("SELECT TXT FROM SIWAKE WHERE REC = 250");
        q.open();
        EXPECT_EQ(q.field(0).asString(), QStringLiteral("摘要250"));
        q.setSql("DELETE FROM SIWAKE");
        // execute() returns the number of rows affected, so this shows both that the copy can be
        // written and that all rows arrived.
        EXPECT_EQ(q.execute(), 250u);
        tr.commit();
    }
    // The connection has to be closed first, because the next restore replaces this very file.
    copy.disconnect();

    // Restoring over an existing file replaces it; read-only when asked.
    options.readOnly = true;
    services.restore(backupFile, restored, options);
    copy.connect(fbtest::embedded(restored));
    // The rows deleted and committed above are back, so the file was really replaced and not kept.
    EXPECT_EQ(fbtest::count(copy, "SIWAKE"), 250);
    EXPECT_THROW(fbtest::exec(copy, "DELETE FROM KAMOKU"), fb::Error);
}

// The page buffers of a restore are the restored database's own setting;
// they can be set again afterwards. A new attachment takes its cache from it.
TEST_F(ServicesTest, PageBuffersOfARestoredDatabase)
{
    const QString backupFile = path("buffers.fbk");
    const QString restored = path("buffers.fdb");
    services.backup(path("test.fdb"), backupFile);
    fb::RestoreOptions options;
    options.pageBuffers = 300;
    services.restore(backupFile, restored, options);
    // Attaches anew on each call, since the setting is taken up when a database is opened. A
    // connection held across setPageBuffers() could go on showing the old number.
    auto pageBuffers = [&](const QString &file) {
        fb::Database db;
        db.connect(fbtest::embedded(file));
        fb::Transaction tr(db);
        tr.start();
        fb::Query q(tr);
        q.setSql("SELECT MON$PAGE_BUFFERS FROM MON$DATABASE");
        q.open();
        return q.field(0).asInt();
    };
    EXPECT_EQ(pageBuffers(restored), 300);
    services.setPageBuffers(restored, 1000);
    EXPECT_EQ(pageBuffers(restored), 1000);
    // A database without a setting of its own gets the test environment's
    // small cache.
    EXPECT_EQ(pageBuffers(path("test.fdb")), fb::ShortLivedEngineCachePages);
    fb::Database copy;
    copy.connect(fbtest::embedded(restored));
    EXPECT_EQ(fbtest::count(copy, "SIWAKE"), 250);
    copy.disconnect();
    EXPECT_THROW(services.setPageBuffers(path("missing.fdb"), 1000), fb::Error);
}

// The engine of this process took the root the test environment gave it, so
// it runs with the program's settings.
TEST_F(ServicesTest, EngineRunsOnTheProgramsRoot)
{
    if (fb::installedEngineRoot().isEmpty())
        GTEST_SKIP() << "no installed engine root was found at build time";
    const QString root = qEnvironmentVariable("FIREBIRD");
    ASSERT_FALSE(root.isEmpty());
    // Canonical paths resolve symbolic links, so two spellings of the same folder compare equal.
    EXPECT_EQ(QDir(services.rootDirectory()).canonicalPath(), QDir(root).canonicalPath());
}

TEST_F(ServicesTest, FailuresRaiseTheEngineError)
{
    try {
        services.backup(path("missing.fdb"), path("missing.fbk"));
        FAIL() << "backup of a missing database succeeded";
    } catch (const fb::Error &e) {
        EXPECT_EQ(e.code(), 335544344);
    }
    // The services manager stays usable after a failed action.
    services.backup(path("test.fdb"), path("ok.fbk"));
    EXPECT_TRUE(QFileInfo::exists(path("ok.fbk")));
    // A database that is in use cannot be validated.
    try {
        // The fixture's db is still connected to this file, and that is what makes the validation
        // fail.
        services.validate(path("test.fdb"));
        FAIL() << "validated a database in use";
    } catch (const fb::Error &e) {
        EXPECT_EQ(e.code(), 335544325);
    }
}

TEST_F(ServicesTest, ValidationTellsSoundFromDamaged)
{
    // The page size is read from the database because it decides which bytes are overwritten
    // below.
    int pageSize = 0;
    {
        fb::Transaction tr(db);
        tr.start();
        fb::Query q(tr);
        q.setSql("SELECT MON$PAGE_SIZE FROM MON$DATABASE");
        q.open();
        pageSize = q.field(0).asInt();
    }
    ASSERT_GT(pageSize, 0);
    // Validation needs the file to itself, and the engine must not hold it while the test rewrites
    // its bytes. The block above has already ended the transaction.
    db.disconnect();
    const fb::ValidationResult sound = services.validate(path("test.fdb"));
    // The same file has to pass first, so that the later errors can only come from the damage.
    EXPECT_TRUE(sound.sound) << sound.lines.join('\n').toStdString();

    // Overwrite the records of one data page but keep its header.
    QFile file(path("test.fdb"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray all = file.readAll();
    const qsizetype hit = all.indexOf(QStringLiteral("摘要100").toUtf8());
    // indexOf() gives -1 when the text is not found, which this stops as well.
    ASSERT_GT(hit, 0);
    // Integer division rounds down to the start of the page. With pages of 8192 bytes, a hit at
    // 1000000 lies in page 122, which starts at 999424; bytes 999488 to 1007615 are then
    // overwritten.
    const qsizetype page = hit / pageSize * pageSize;
    for (qsizetype i = page + 64; i < page + pageSize && i < all.size(); ++i)
        all[i] = char(0xA5);
    // readAll() left the position at the end; without the seek the damaged copy would be appended
    // to the intact one.
    ASSERT_TRUE(file.seek(0));
    ASSERT_EQ(file.write(all), all.size());
    // Closing writes out what QFile still buffers, before the engine opens the file.
    file.close();

    const fb::ValidationResult damaged = services.validate(path("test.fdb"));
    EXPECT_FALSE(damaged.sound);
    EXPECT_FALSE(damaged.lines.filter("error", Qt::CaseInsensitive).isEmpty()) << damaged.lines.join('\n').toStdString();
}

TEST_F(ServicesTest, AttachedDatabasesListsEveryAttachedFile)
{
    const QString file = QFileInfo(path("test.fdb")).absoluteFilePath();
    EXPECT_EQ(services.attachedDatabases(), QStringList{file});
    fb::Database second;
    second.connect(fbtest::embedded(path("test.fdb")));
    fb::Database otherDb;
    createDb(otherDb, "other.fdb");
    const QStringList names = services.attachedDatabases();
    // There are three attachments but two files: db and second share test.fdb, and otherDb has
    // other.fdb. The list names a file once, while attachmentCount() counts connections.
    EXPECT_EQ(names.size(), 2);
    EXPECT_TRUE(names.contains(file));
    EXPECT_TRUE(names.contains(QFileInfo(path("other.fdb")).absoluteFilePath()));
    EXPECT_EQ(services.attachmentCount(), 3);
    second.disconnect();
    otherDb.disconnect();
    db.disconnect();
    // The services attachment itself is still open but belongs to no database, so the list is
    // empty. The version can still be asked for.
    EXPECT_TRUE(services.attachedDatabases().isEmpty());
    EXPECT_FALSE(services.serverVersion().isEmpty());
}

} // namespace
