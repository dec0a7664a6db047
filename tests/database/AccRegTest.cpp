/*
 * Exercises the typed settings store against real database files: text settings in ACCREG,
 * pictures and memos in ACCREG_BLOB_BINARY, report answers in MSD_HOUKOKU, plus the query
 * factories and the PC name. Tests call the store functions, which work through the global DM, and
 * then look at the stored rows over a separate connection, so that connection shows committed data
 * only. The transaction rule checked again and again is that a store function commits or rolls
 * back a transaction it started itself, but leaves one the caller had already started open and
 * undecided. Reading a missing text setting writes its default, so many tests use a read as their
 * set-up.
 */
#include "database/AccReg.h"
#include "database/MsdHoukoku.h"
#include "database/PcName.h"
#include "database/QueryFactory.h"
#include "foundation/SettingText.h"

#include "StoreTestFixture.h"
#include "platform/os/Cp932.h"

#include <QFile>

namespace {

// Turns NULL into the visible text <null>, so that a row list can tell a NULL column from an empty
// one.
QString nullable(const QString &column)
{
    return QStringLiteral("COALESCE(%1,'<null>')").arg(column);
}

class AccRegTest : public SettingsStoreTest {
protected:
    // Each row comes back as one string with its columns joined by a bar, such as "k|文字|77".
    // Sorting by ACODE gives a fixed order, so a test can compare the whole list at once.
    QStringList accreg(const QString &group)
    {
        // Both values go into a single arg() call, which substitutes in one pass; chained calls
        // could replace a marker that came in with the first value.
        return datRows(QStringLiteral("SELECT ACODE,ATYPE,%1 FROM ACCREG WHERE AGROUP='%2' ORDER BY ACODE")
                           .arg(nullable(QStringLiteral("ATEXT")), group));
    }
    // Works on the one group that the row checks also query. A read of an unknown code inserts a
    // row with the default, so calling this changes the table.
    QVariant read(const QString &code, const QString &type, const QString &def)
    {
        QVariant v;
        ReadAccReg(QStringLiteral("テスト"), code, type, def, v);
        return v;
    }
};

// ------------------------------------------------------------ query factories

TEST_F(AccRegTest, FactoriesBindDatabaseAndTransactionByName)
{
    struct Case {
        const char *dbName;
        int second;
        bool iBQuery;
        fb::Database *db;
        fb::Transaction *tr;
    };
    // The database name and the second argument together pick the transaction. Only ACCDAT has a
    // second one, and a name that is neither of the two, such as OTHER, ends up at the DAT
    // database with its first transaction.
    const Case cases[] = {
        {"ACCDEF", 0, true, &DM->IBDatabaseDEF, &DM->IBTransactionDEF},
        {"ACCDEF", 1, true, &DM->IBDatabaseDEF, &DM->IBTransactionDEF}, // no second transaction there
        {"ACCDAT", 0, true, &DM->IBDatabaseDAT, &DM->IBTransactionDAT},
        {"ACCDAT", 1, true, &DM->IBDatabaseDAT, &DM->IBTransactionDATSS},
        {"OTHER", 0, true, &DM->IBDatabaseDAT, &DM->IBTransactionDAT},
        {"ACCDEF", 1, false, &DM->IBDatabaseDEF, &DM->IBTransactionDEF},
        {"ACCDAT", 1, false, &DM->IBDatabaseDAT, &DM->IBTransactionDATSS},
        {"ACCDAT", 2, false, &DM->IBDatabaseDAT, &DM->IBTransactionDAT}, // only exactly 1
        {"ACCDAT", 0, false, &DM->IBDatabaseDAT, &DM->IBTransactionDAT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.dbName) + " " + std::to_string(c.second) + (c.iBQuery ? " query" : " sql"));
        const QString name = QString::fromLatin1(c.dbName);
        // One factory takes a flag and the other a number. A 2 would turn into true for the flag,
        // which is why the table tries 2 with CreateIBSQL alone.
        std::unique_ptr<fb::Query> q = c.iBQuery ? CreateIBQuery(name, c.second != 0) : CreateIBSQL(name, c.second);
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q->database(), c.db);
        EXPECT_EQ(q->transaction(), c.tr);
        // The factories bind the connection and transaction but leave the statement text to the
        // caller.
        EXPECT_TRUE(q->sql().isEmpty());
    }
}

TEST_F(AccRegTest, FactoriesGiveNoneWithoutDataModule)
{
    // With the data module gone the factories answer with a null pointer, while ReadAccReg throws.
    // A caller of ReadAccReg therefore can't mistake the missing database for a missing setting
    // and go on with the default.
    DestroyDataModule();
    EXPECT_EQ(CreateIBQuery(DbNameAccDat), nullptr);
    EXPECT_EQ(CreateIBSQL(DbNameAccDef, 1), nullptr);
    QVariant v;
    EXPECT_THROW(ReadAccReg(QStringLiteral("G"), QStringLiteral("C"), settingtype::Text, QString(), v), fb::Error);
}

TEST_F(AccRegTest, FactoryQueryRunsInItsTransaction)
{
    std::unique_ptr<fb::Query> q = CreateIBQuery(DbNameAccDat, true);
    ASSERT_NE(q, nullptr);
    // The flag above bound the query to DATSS, so this is the transaction that has to be running
    // when the query opens. The test starts and commits it itself.
    DM->IBTransactionDATSS.start();
    q->setSql(QStringLiteral("SELECT COUNT(*) FROM ACCDEF1 WHERE REC=1"));
    q->open();
    // Relies on the fixture's data file holding exactly one row with REC=1 in ACCDEF1.
    EXPECT_EQ(q->field(0).asInt(), 1);
    q->close();
    DM->IBTransactionDATSS.commit();
}

// ---------------------------------------------------------------- ACCREG

TEST_F(AccRegTest, MissingRowIsInsertedWithDefaultForEveryTypeName)
{
    struct Case {
        const char *code;
        const char *type;
        const char *def;
        QVariant expected;
    };
    // Currency counts in ten-thousandths, so "1234.5" is expected as raw 12345000. The last case
    // uses a type name the store doesn't know: the caller gets the error text as its value, yet
    // the row is still inserted.
    const Case cases[] = {
        {"c1", "文字", "既定値", QStringLiteral("既定値")},
        {"c2", "論理", "TRUE", true},
        {"c3", "日付", "2024/04/01", QVariant::fromValue(TDateTime::encode(2024, 4, 1))},
        {"c4", "整数", "42", QVariant::fromValue<qlonglong>(42)},
        {"c5", "金額", "1234.5", QVariant::fromValue(Currency::fromRaw(12345000))},
        {"c6", "実数", "2.5", 2.5},
        {"c7", "日時", "2024/04/01 13:05:09",
         QVariant::fromValue(TDateTime::fromDateTime(QDate(2024, 4, 1), QTime(13, 5, 9)))},
        {"c8", "不明", "abc", QStringLiteral("Data Type Error")},
    };
    // Filled in case order. It matches the sorted query result because the codes c1 to c8 sort the
    // same way; a new case has to keep that order.
    QStringList expectedRows;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        const QString code = QString::fromLatin1(c.code);
        const QString type = QString::fromUtf8(c.type);
        const QString def = QString::fromUtf8(c.def);
        // This first read finds no row, inserts the default and returns it converted to the
        // requested type.
        EXPECT_TRUE(sameSettingValue(read(code, type, def), c.expected));
        // A second read finds the row and gives the same value, whatever default it passes.
        EXPECT_TRUE(sameSettingValue(read(code, type, QStringLiteral("other")), c.expected));
        // The default is stored exactly as passed, not as converted: the unknown type gives the
        // row "c8|不明|abc" although its reads return the error text.
        expectedRows << code + QLatin1Char('|') + type + QLatin1Char('|') + def;
    }
    // The rows are committed, each with the requested type name and the default.
    EXPECT_EQ(accreg(QStringLiteral("テスト")), expectedRows);
    EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());
}

TEST_F(AccRegTest, StoredEmptyTextReadsAsBlankFalseOrZero)
{
    datExec(QStringLiteral("INSERT INTO ACCREG(AGROUP,ACODE,ATYPE,ATEXT) VALUES('テスト','e','文字','')"));
    // A row that exists wins over the default even when its text is empty, so "x" must not come
    // back. Text yields a single blank, not an empty string.
    EXPECT_TRUE(sameSettingValue(read(QStringLiteral("e"), settingtype::Text, QStringLiteral("x")), QStringLiteral(" ")));
    // The row was stored as 文字 but is read as a truth value here and as a whole number below: the
    // type the caller asks for decides the conversion, not the stored one.
    EXPECT_TRUE(sameSettingValue(read(QStringLiteral("e"), settingtype::Bool, QStringLiteral("TRUE")), false));
    EXPECT_TRUE(sameSettingValue(read(QStringLiteral("e"), settingtype::Integer, QStringLiteral("5")),
                                 QVariant::fromValue<qlonglong>(0)));
    // A NULL text reads like an empty one.
    datExec(QStringLiteral("INSERT INTO ACCREG(AGROUP,ACODE,ATYPE,ATEXT) VALUES('テスト','n','文字',NULL)"));
    EXPECT_TRUE(sameSettingValue(read(QStringLiteral("n"), settingtype::Text, QStringLiteral("x")), QStringLiteral(" ")));
}

TEST_F(AccRegTest, WriteKeepsTheTypeOfAnExistingRow)
{
    const QString g = QStringLiteral("テスト");
    // Used for its side effect: it creates the row "k|文字|abc" that the next write meets.
    read(QStringLiteral("k"), settingtype::Text, QStringLiteral("abc"));
    // Passes a different type on purpose. The text changes from abc to 77, while ATYPE stays 文字.
    WriteAccReg(g, QStringLiteral("k"), settingtype::Integer, QVariant::fromValue<qlonglong>(77));
    // A new row takes the type name passed.
    WriteAccReg(g, QStringLiteral("new"), settingtype::Money, QVariant::fromValue(Currency::fromRaw(15000)));
    // Raw 15000 divided by 10000 is stored as 1.5, without trailing zeros.
    EXPECT_EQ(accreg(g), (QStringList{QStringLiteral("k|文字|77"), QStringLiteral("new|金額|1.5")}));
    // The kept type name 文字 doesn't stop the text 77 from being read as a whole number.
    EXPECT_TRUE(sameSettingValue(read(QStringLiteral("k"), settingtype::Integer, QString()),
                                 QVariant::fromValue<qlonglong>(77)));
}

TEST_F(AccRegTest, WrittenValuesReadBack)
{
    const QString g = QStringLiteral("テスト");
    // The stored column holds the text expected in ATEXT, with <empty> and <null> as markers made
    // by the query below. The values probe the edges: an unset date is stored as empty text,
    // -5000000000 doesn't fit in 32 bits, and raw -10001 needs all four decimals to become
    // -1.0001.
    const struct {
        const char *code;
        QString type;
        QVariant value;
        const char *stored;
    } cases[] = {
        {"d0", settingtype::Date, QVariant::fromValue(TDateTime()), "<empty>"},
        {"d1", settingtype::Date, QVariant::fromValue(TDateTime::encode(2025, 3, 31)), "2025/03/31"},
        {"b", settingtype::Bool, true, "TRUE"},
        {"i", settingtype::Integer, QVariant::fromValue<qlonglong>(-5000000000LL), "-5000000000"},
        {"m", settingtype::Money, QVariant::fromValue(Currency::fromRaw(-10001)), "-1.0001"},
        {"t", settingtype::DateTime, QVariant::fromValue(TDateTime::fromDateTime(QDate(2024, 1, 2), QTime(3, 4, 5))),
         "2024/01/02 03:04:05"},
        {"u", QStringLiteral("謎"), QStringLiteral("lost"), "<null>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        const QString code = QString::fromLatin1(c.code);
        WriteAccReg(g, code, c.type, c.value);
        // Empty text and NULL need separate markers, because an unset date must leave the first
        // and an unknown type the second.
        const QStringList stored =
            datRows(QStringLiteral("SELECT CASE WHEN ATEXT IS NULL THEN '<null>' WHEN ATEXT='' THEN '<empty>' "
                                   "ELSE ATEXT END FROM ACCREG WHERE AGROUP='テスト' AND ACODE='%1'")
                        .arg(code));
        EXPECT_EQ(stored, QStringList{QString::fromUtf8(c.stored)});
        // Writing with an unknown type loses the value and stores NULL, so the text "lost" can't
        // come back; the read answers with the error text instead.
        const QVariant expected = c.type == QStringLiteral("謎") ? QVariant(QStringLiteral("Data Type Error")) : c.value;
        // The default "unused" would show up here if the read failed to find the row just written.
        // For d0 the empty text has to turn back into an unset date.
        EXPECT_TRUE(sameSettingValue(read(code, c.type, QStringLiteral("unused")), expected));
    }
}

TEST_F(AccRegTest, DeleteRemovesOnlyTheRow)
{
    const QString g = QStringLiteral("テスト");
    WriteAccReg(g, QStringLiteral("a"), settingtype::Text, QStringLiteral("1"));
    WriteAccReg(g, QStringLiteral("b"), settingtype::Text, QStringLiteral("2"));
    // The row is picked by group and code together; b shares the group and has to survive.
    DeleteAccReg(g, QStringLiteral("a"));
    EXPECT_EQ(accreg(g), QStringList{QStringLiteral("b|文字|2")});
}

TEST_F(AccRegTest, CallersTransactionStaysOpenAndInCallersHands)
{
    const QString g = QStringLiteral("テスト");
    // The store functions find this transaction running and must join it instead of starting their
    // own.
    DM->IBTransactionDAT.start();
    QVariant v;
    // No row exists, so this read inserts its default, and that insert belongs to the caller's
    // transaction as much as the write below does.
    ReadAccReg(g, QStringLiteral("r"), settingtype::Text, QStringLiteral("def"), v);
    WriteAccReg(g, QStringLiteral("w"), settingtype::Text, QStringLiteral("val"));
    ASSERT_TRUE(DM->IBTransactionDAT.inTransaction());
    // Nothing is committed yet: another connection sees no row.
    EXPECT_TRUE(accreg(g).isEmpty());
    // If either call had committed on its own, its row would outlive this rollback and appear in
    // the check that follows.
    DM->IBTransactionDAT.rollback();
    EXPECT_TRUE(accreg(g).isEmpty());
}

TEST_F(AccRegTest, ErrorRollsBackOnlyOwnTransactionAndPassesOn)
{
    // The group column holds 40 characters.
    const QString tooLong(60, QLatin1Char('G'));
    // Preset so that a failing read which touched its output would be noticed.
    QVariant v = QStringLiteral("unchanged");
    // 60 characters don't fit in the column, so the database raises an error and ReadAccReg lets
    // it pass through to the caller.
    EXPECT_THROW(ReadAccReg(tooLong, QStringLiteral("c"), settingtype::Text, QString(), v), fb::Error);
    // Here the read had started the transaction itself, so it also has to end it; one left running
    // would change how later store calls behave.
    EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());
    EXPECT_EQ(v.toString(), QStringLiteral("unchanged"));

    // The same error again, this time inside a transaction of the caller that already holds a good
    // write.
    DM->IBTransactionDAT.start();
    WriteAccReg(QStringLiteral("テスト"), QStringLiteral("before"), settingtype::Text, QStringLiteral("kept"));
    EXPECT_THROW(WriteAccReg(tooLong, QStringLiteral("c"), settingtype::Text, QStringLiteral("x")), fb::Error);
    ASSERT_TRUE(DM->IBTransactionDAT.inTransaction());
    // The commit must still carry the row "before": the failed call may lose its own change but
    // not the work done ahead of it.
    DM->IBTransactionDAT.commit();
    EXPECT_EQ(accreg(QStringLiteral("テスト")), QStringList{QStringLiteral("before|文字|kept")});
}

// ------------------------------------------------------------ blob settings

class AccRegBlobTest : public AccRegTest {
protected:
    void SetUp() override
    {
        AccRegTest::SetUp();
        // An ASSERT that fails in the base set-up only leaves that function, so the check is
        // needed to stop this one from going on with a half-built fixture.
        if (HasFatalFailure())
            return;
        // The directory has to exist on disk before a picture is read, because the read places its
        // file in TEMP. The Windows path X:\temp set below is mapped to this local directory.
        ASSERT_TRUE(QDir(m_root).mkpath(QStringLiteral("temp")));
        SystemDef.TEMP = QStringLiteral("X:\\temp");
    }

    // Writes to the local disk but returns the Windows form of the path, as that is what
    // WriteAccRegBlob receives. The file closes when the function ends, so its bytes are on disk
    // before anyone reads them.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile f(local(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return QStringLiteral("X:\\") + name;
    }
    // Answers with a marker when the file can't be opened, so that a missing file doesn't look
    // like an empty one.
    static QByteArray readLocal(const QString &winName)
    {
        QFile f(PathMap::toLocal(winName));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Reads the blob over a connection of its own and therefore sees committed data only. The
    // markers <no row> and <null> keep a missing row, a NULL value and an empty blob apart.
    QByteArray storedBlob(const QString &group, const QString &key)
    {
        fb::Database db;
        db.connect({m_datFile, QStringLiteral("SYSDBA"), QString()});
        fb::Transaction tr(db);
        tr.start();
        fb::Query q(tr);
        q.setSql(QStringLiteral("SELECT FVALUE FROM ACCREG_BLOB_BINARY WHERE FGROUP=:G AND FKEY=:K"));
        q.paramByName(QStringLiteral("G")).setString(group);
        q.paramByName(QStringLiteral("K")).setString(key);
        q.open();
        // The end-of-data test must come first, since there is no field to look at when no row was
        // found.
        const QByteArray bytes = q.eof() ? QByteArray("<no row>")
                                         : q.field(0).isNull() ? QByteArray("<null>") : q.field(0).asBytes();
        q.close();
        tr.commit();
        return bytes;
    }
    // Lists the keys of one group in sorted order, so a test can see at once what a deletion has
    // left.
    QStringList keys(const QString &group)
    {
        return datRows(
            QStringLiteral("SELECT FKEY FROM ACCREG_BLOB_BINARY WHERE FGROUP='%1' ORDER BY FKEY").arg(group));
    }
};

TEST_F(AccRegBlobTest, PicturesRoundTripThroughTemporaryFiles)
{
    // The bytes contain a zero, so the length is passed explicitly: reading up to the first zero
    // would cut the picture short. The subtraction drops the terminator the compiler adds.
    static const char bytes[] = "\xFF\xD8\xFF\xE0 jpeg bytes \x00\x01\x02 end";
    QByteArray picture(bytes, sizeof bytes - 1);
    const struct {
        QString type;
        const char *ext;
    } cases[] = {{accregblob::Jpeg, ".jpg"}, {accregblob::Bitmap, ".bmp"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ext);
        // Makes the content differ from round to round: the first picture ends in .jpg, the second
        // in .jpg.bmp. Both rounds write the same key, so an old blob left in place would be
        // noticed.
        picture.append(c.ext);
        const QString source = writeFile(QStringLiteral("source") + QString::fromLatin1(c.ext), picture);
        WriteAccRegBlob(QStringLiteral("画"), QStringLiteral("logo"), c.type, source);
        EXPECT_EQ(storedBlob(QStringLiteral("画"), QStringLiteral("logo")), picture);
        // In contrast to ACCREG, a second write replaces the stored type. The single result also
        // shows that the row was updated and not added again.
        EXPECT_EQ(datRows(QStringLiteral("SELECT FTYPE FROM ACCREG_BLOB_BINARY WHERE FKEY='logo'")),
                  QStringList{c.type});

        QString type;
        QVariant value;
        ReadAccRegBlob(QStringLiteral("画"), QStringLiteral("logo"), type, value);
        // Both picture types are reported as Bitmap when read. Only the extension of the returned
        // file still tells a JPEG from a bitmap.
        EXPECT_EQ(type, accregblob::Bitmap);
        const QString file = value.toString();
        EXPECT_TRUE(file.startsWith(QStringLiteral("X:\\temp\\accreg-"))) << file.toStdString();
        EXPECT_TRUE(file.endsWith(QString::fromLatin1(c.ext))) << file.toStdString();
        EXPECT_EQ(readLocal(file), picture);
        // The file may hold the customer's data in a shared directory, so neither the group nor
        // others may read it.
        EXPECT_EQ(QFile::permissions(PathMap::toLocal(file)) & (QFile::ReadGroup | QFile::ReadOther), 0);
        // ReadAccRegBlob hands over a file that stays on disk, so the test has to remove it.
        QFile::remove(PathMap::toLocal(file));
    }
    EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());
}

// Links planted under every name the clock-based naming would pick are never
// written through: the picture goes to a fresh file of its own.
TEST_F(AccRegBlobTest, PictureFilesNeverFollowAPlantedLink)
{
    const QString source = writeFile(QStringLiteral("source.jpg"), QByteArray("new picture"));
    WriteAccRegBlob(QStringLiteral("画"), QStringLiteral("logo"), accregblob::Jpeg, source);
    const QString victim = writeFile(QStringLiteral("victim.txt"), QByteArray("keep me"));
    const QString tempLocal = PathMap::toLocal(QStringLiteral("X:\\temp"));
    const QDateTime now = QDateTime::currentDateTime();
    // Covers one second before to five seconds after the time taken above, with both extensions:
    // 14 links in all. The read has to fall within that span for the test to mean anything.
    for (int s = -1; s <= 5; ++s)
        for (const char *ext : {".jpg", ".bmp"})
            QFile::link(PathMap::toLocal(victim),
                        tempLocal + QStringLiteral("/accreg-")
                            + now.addSecs(s).toString(QStringLiteral("yyyyMMddHHmmss")) + QString::fromLatin1(ext));
    QString type;
    QVariant value;
    ReadAccRegBlob(QStringLiteral("画"), QStringLiteral("logo"), type, value);
    const QString file = PathMap::toLocal(value.toString());
    EXPECT_FALSE(QFileInfo(file).isSymLink());
    EXPECT_EQ(readLocal(value.toString()), QByteArray("new picture"));
    // Had the picture been written through one of the links, this file would now hold the new
    // picture.
    EXPECT_EQ(readLocal(victim), QByteArray("keep me"));
    QFile::remove(file);
}

TEST_F(AccRegBlobTest, MemoIsStoredAsCp932LinesWithCrLf)
{
    // Mixes both kinds of line end and leaves the last line without one.
    const QString memo = QStringLiteral("一行目\n二行目\r\nthird");
    WriteAccRegBlob(QStringLiteral("メモ"), QStringLiteral("m"), accregblob::Memo, memo);
    // The lone line feed becomes CR LF, the existing CR LF isn't doubled, and the last line gains
    // an end of its own.
    EXPECT_EQ(storedBlob(QStringLiteral("メモ"), QStringLiteral("m")),
              cp932::encode(QStringLiteral("一行目\r\n二行目\r\nthird\r\n")));
    QString type;
    QVariant value;
    ReadAccRegBlob(QStringLiteral("メモ"), QStringLiteral("m"), type, value);
    EXPECT_EQ(type, accregblob::Memo);
    // The memo comes back in its stored form, so a round trip returns the tidied text and not the
    // original string.
    EXPECT_EQ(value.toString(), QStringLiteral("一行目\r\n二行目\r\nthird\r\n"));
}

TEST_F(AccRegBlobTest, UnknownTypeStoresNullAndMissingRowChangesNothing)
{
    // The unknown type doesn't raise an error: the row is created with its type name, but the
    // value "x" is dropped.
    WriteAccRegBlob(QStringLiteral("G"), QStringLiteral("other"), QStringLiteral("音声"), QStringLiteral("x"));
    EXPECT_EQ(storedBlob(QStringLiteral("G"), QStringLiteral("other")), QByteArray("<null>"));
    QString type = QStringLiteral("before");
    QVariant value = QStringLiteral("kept");
    ReadAccRegBlob(QStringLiteral("G"), QStringLiteral("other"), type, value);
    // The two outputs part ways here: the type is taken from the row, while the value keeps what
    // the caller had put in.
    EXPECT_EQ(type, QStringLiteral("音声"));
    EXPECT_EQ(value.toString(), QStringLiteral("kept"));

    type = QStringLiteral("before");
    // Without a row neither output is touched, so callers have to preset both to recognise a
    // missing key.
    ReadAccRegBlob(QStringLiteral("G"), QStringLiteral("missing"), type, value);
    EXPECT_EQ(type, QStringLiteral("before"));
    EXPECT_EQ(value.toString(), QStringLiteral("kept"));
}

TEST_F(AccRegBlobTest, MissingPictureFileFailsBeforeAnythingIsWritten)
{
    // Gives the failing write an existing row it could damage.
    WriteAccRegBlob(QStringLiteral("G"), QStringLiteral("k"), accregblob::Memo, QStringLiteral("old"));
    EXPECT_THROW(WriteAccRegBlob(QStringLiteral("G"), QStringLiteral("k"), accregblob::Jpeg,
                                 QStringLiteral("X:\\no-such-file.jpg")),
                 std::runtime_error);
    // The file is missing, so the call fails and the earlier memo has to be intact, with the line
    // end added when it was stored.
    EXPECT_EQ(storedBlob(QStringLiteral("G"), QStringLiteral("k")), QByteArray("old\r\n"));
    EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());
}

TEST_F(AccRegBlobTest, DeleteTakesTypedFiltersNotConditionText)
{
    const QString g = QStringLiteral("G");
    for (const char *k : {"img-1", "img-2", "other", "x' OR '1'='1"})
        WriteAccRegBlob(g, QString::fromLatin1(k), accregblob::Memo, QStringLiteral("v"));
    // The same key in a second group shows at the end that each deletion stayed inside group G.
    WriteAccRegBlob(QStringLiteral("H"), QStringLiteral("img-1"), accregblob::Memo, QStringLiteral("v"));

    // A key that looks like a condition is only a key.
    DeleteAccRegBlob(g, QStringLiteral("' OR ''='"));
    // Without a third argument the whole key has to match, so only the row with exactly this odd
    // key goes.
    DeleteAccRegBlob(g, QStringLiteral("x' OR '1'='1"));
    EXPECT_EQ(keys(g), (QStringList{QStringLiteral("img-1"), QStringLiteral("img-2"), QStringLiteral("other")}));

    // Matches by prefix: img-1 and img-2 go, "other" stays.
    DeleteAccRegBlob(g, QStringLiteral("img-"), TAccRegKeyMatch::StartsWith);
    EXPECT_EQ(keys(g), QStringList{QStringLiteral("other")});

    // AnyKey has to be asked for by name to clear a group.
    DeleteAccRegBlob(g, QString(), TAccRegKeyMatch::AnyKey);
    EXPECT_TRUE(keys(g).isEmpty());
    // Other groups are never touched.
    EXPECT_EQ(keys(QStringLiteral("H")), QStringList{QStringLiteral("img-1")});
}

// ------------------------------------------------------------ MSD_HOUKOKU

class MsdHoukokuTest : public SettingsStoreTest {
protected:
    // Rows come back as group, code, type and text joined by bars, sorted by group and then code.
    QStringList msd()
    {
        return datRows(QStringLiteral("SELECT MDGROUP,MDCODE,MDTYPE,MDTEXT1 FROM MSD_HOUKOKU ORDER BY MDGROUP,MDCODE"));
    }
};

TEST_F(MsdHoukokuTest, CallersOpenTransactionStaysOpenAndUncommitted)
{
    DM->IBTransactionDAT.start();
    QVariant v;
    // The row is missing, so the default 無 is returned and also inserted within the caller's
    // transaction.
    ReadMsdHoukoku(QStringLiteral("法人概要"), QStringLiteral("基金"), settingtype::Text, QStringLiteral("無"), v);
    EXPECT_EQ(v.toString(), QStringLiteral("無"));
    ASSERT_TRUE(DM->IBTransactionDAT.inTransaction());
    EXPECT_TRUE(msd().isEmpty());
    // The caller decides: its rollback drops the default row too.
    DM->IBTransactionDAT.rollback();
    EXPECT_TRUE(msd().isEmpty());
}

TEST_F(MsdHoukokuTest, OwnTransactionCommitsTheDefaultRow)
{
    QVariant v;
    ReadMsdHoukoku(QStringLiteral("法人概要"), QStringLiteral("設立"), settingtype::Date, QStringLiteral("2001/02/03"), v);
    EXPECT_TRUE(sameSettingValue(v, QVariant::fromValue(TDateTime::encode(2001, 2, 3))));
    // Nobody had started a transaction, so the read ran its own and has to have ended it with a
    // commit; the row check below depends on that.
    EXPECT_FALSE(DM->IBTransactionDAT.inTransaction());
    EXPECT_EQ(msd(), QStringList{QStringLiteral("法人概要|設立|日付|2001/02/03")});
    // Floating point and date-time are unknown here.
    ReadMsdHoukoku(QStringLiteral("法人概要"), QStringLiteral("率"), settingtype::Float, QStringLiteral("1.5"), v);
    // The same type name works in ACCREG, but this table's reader supports fewer types and answers
    // with the error text.
    EXPECT_EQ(v, QVariant(QStringLiteral("Data Type Error")));
}

TEST_F(MsdHoukokuTest, ErrorInCallersTransactionLeavesItOpen)
{
    DM->IBTransactionDAT.start();
    QVariant v;
    EXPECT_THROW(ReadMsdHoukoku(QString(60, QLatin1Char('G')), QStringLiteral("c"), settingtype::Text, QString(), v),
                 fb::Error);
    EXPECT_TRUE(DM->IBTransactionDAT.inTransaction());
    // The failed read leaves the transaction to its caller, so the test has to end it.
    DM->IBTransactionDAT.rollback();
}

TEST_F(MsdHoukokuTest, CorporateKindsFromTheOverview)
{
    // 財団 makes the first answer true, and so does 社会 or 特定 for the medical corporation, even next
    // to 社団. The second answer needs exactly 有: the last case has a trailing blank and counts as
    // no.
    const struct {
        const char *zaidan; // nullptr: no row
        const char *iryou;
        const char *kikin;
        bool zaidanHojin;
        bool kikinAri;
    } cases[] = {
        {nullptr, nullptr, nullptr, false, false},
        {"財団", nullptr, "有", true, true},
        {"社団", nullptr, "無", false, false},
        {"社団", "社会", nullptr, true, false},
        {nullptr, "特定", nullptr, true, false},
        {nullptr, "一般", "有 ", false, false},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(n++);
        // The questions insert default rows for missing answers, so each round has to clear what
        // the previous one left behind.
        datExec(QStringLiteral("DELETE FROM MSD_HOUKOKU"));
        // A null value leaves the row out, which is a different case from a row with empty text.
        // Values are placed in the statement unescaped, so the table must not contain quotes.
        const auto put = [&](const char *code, const char *value) {
            if (value)
                datExec(QStringLiteral("INSERT INTO MSD_HOUKOKU(MDGROUP,MDCODE,MDTYPE,MDTEXT1) "
                                       "VALUES('法人概要','%1','文字','%2')")
                            .arg(QString::fromUtf8(code), QString::fromUtf8(value)));
        };
        put("財団社団", c.zaidan);
        put("医療法人", c.iryou);
        put("基金", c.kikin);
        EXPECT_EQ(IsZaidanHojin(), c.zaidanHojin);
        EXPECT_EQ(IsKikinAri(), c.kikinAri);
    }
    // The reads create the missing answers with their defaults.
    datExec(QStringLiteral("DELETE FROM MSD_HOUKOKU"));
    // The results don't matter here; the calls are made for the rows they create.
    IsZaidanHojin();
    IsKikinAri();
    // Asking for the corporation kind reads two settings and leaves two rows with empty text,
    // while the fund question leaves 無. The list follows the sort order of MDCODE, not the order
    // of the calls.
    EXPECT_EQ(msd(), (QStringList{QStringLiteral("法人概要|医療法人|文字|"), QStringLiteral("法人概要|基金|文字|無"),
                                  QStringLiteral("法人概要|財団社団|文字|")}));
}

// ---------------------------------------------------------------- PC name

TEST(PcNameTest, ServerBasedUsesTheSystemUser)
{
    // This test has no fixture, so it resets the globals itself here and again at the end.
    resetGlobals();
    AppType = vqatSBC;
    SystemDef.SYSUSER.clear();
    // An empty system user still yields a usable name.
    EXPECT_EQ(GetPcName(), QStringLiteral("ANONYMOUS"));
    SystemDef.SYSUSER = QStringLiteral("user-on-server");
    EXPECT_EQ(GetPcName(), QStringLiteral("user-on-server"));
    // Elsewhere the computer's own name counts, not the user.
    AppType = vqatSA;
    // SYSUSER is left filled so that it would show up if it were used. The real name depends on
    // the machine, so only "different" and "not empty" can be checked.
    EXPECT_NE(GetPcName(), QStringLiteral("user-on-server"));
    EXPECT_FALSE(GetPcName().isEmpty());
    resetGlobals();
}

} // namespace
