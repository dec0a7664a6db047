/*
 * Reads, writes and deletes rows of two tables, ACCREG for typed texts and ACCREG_BLOB_BINARY for
 * pictures and memos, where each row is found by a group and a second key. The public routines
 * without a transaction parameter take the current data module, open an fb::OwnTransaction on
 * IBTransactionDAT, do the row work and call commit() last, so an exception on the way skips the
 * commit. For ACCREG reads and writes that row work lies in the two In variants, which end no
 * transaction. Writes first count the matching rows and then choose between UPDATE and INSERT.
 */
#include "database/AccReg.h"

#include "database/DataModule.h"
#include "database/QueryFactory.h"
#include "foundation/GlobalRecords.h"
#include "foundation/SettingText.h"
#include "foundation/WorkPlace.h"
#include "platform/fb/TransactionGuard.h"
#include "platform/os/Cp932.h"
#include "platform/os/PathMap.h"
#include "platform/rtl/TextLines.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QTemporaryFile>
#include <QStringList>

#include <stdexcept>

namespace {

// Stands between the pieces of a statement; without it "FROM ACCREG" and "WHERE" would run
// together into one word.
const QString kSql = QStringLiteral("\n");

std::unique_ptr<fb::Query> dataQuery(TDM &dm)
{
    return std::make_unique<fb::Query>(dm.IBDatabaseDAT, dm.IBTransactionDAT);
}

void bindKey(fb::Query &q, const QString &group, const QString &code)
{
    q.paramByName(QStringLiteral("AGROUP")).setString(group);
    q.paramByName(QStringLiteral("ACODE")).setString(code);
}

// The blob table calls its key columns FGROUP and FKEY, so bindKey does not fit it. The statement
// has to be set before this call, because the parameters come from its text.
void bindBlobKey(fb::Query &q, const QString &group, const QString &key)
{
    q.paramByName(QStringLiteral("FGROUP")).setString(group);
    q.paramByName(QStringLiteral("FKEY")).setString(key);
}

QByteArray readPictureFile(const QString &fileName)
{
    // An empty file is no error here: it gives an empty array, which WriteAccRegBlob still hands
    // to setBytes and not to setNull.
    QFile f(PathMap::toLocal(fileName));
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Cannot open the picture file %1: %2")
                                     .arg(fileName, f.errorString())
                                     .toStdString());
    return f.readAll();
}

QString writePictureFile(const QByteArray &bytes, const QString &extension)
{
    // A fresh name created exclusively, owner-only: a predictable name could
    // be a link planted to make us overwrite another file.
    const QString folder = LocalTempFolder();
    // A relative folder would be resolved against the current directory of the process, so it is
    // refused.
    if (!QDir::isAbsolutePath(folder))
        throw std::runtime_error("Cannot write the picture file: no temporary folder");
    // Qt replaces the XXXXXX with random characters; the extension follows it, so the finished
    // name keeps its .bmp or .jpg ending.
    QTemporaryFile f(QDir(folder).filePath(QStringLiteral("accreg-XXXXXX") + extension));
    // The file has to outlive this object, because only its name is handed back.
    f.setAutoRemove(false);
    // The tests run from left to right: write() answers the number of bytes taken or -1, and
    // flush() pushes buffered bytes out, so that a full disk shows up here and not after the name
    // was returned.
    if (!f.open() || f.write(bytes) != bytes.size() || !f.flush()) {
        // Copied before remove(), which can replace the error text.
        const QString reason = f.errorString();
        if (!f.fileName().isEmpty())
            f.remove();
        throw std::runtime_error(
            QStringLiteral("Cannot write the picture file in %1: %2").arg(folder, reason).toStdString());
    }
    const QString local = f.fileName();
    f.close();
    // Only the last part of the local name is kept and put behind the configured folder: with TEMP
    // set to C:\Work, accreg-a1B2c3.bmp is answered as C:\Work\accreg-a1B2c3.bmp.
    return SystemDef.TEMP.isEmpty() ? local
                                    : winpath::Combine(SystemDef.TEMP, QFileInfo(local).fileName());
}

} // namespace

QVariant ReadAccRegIn(fb::Transaction &ATransaction, const QString &AGroup, const QString &ACode,
                      const QString &ATypeName, const QString &ADefault, bool AMayCreate)
{
    fb::Query q(ATransaction);
    q.setSql(QStringLiteral("SELECT ATYPE,ATEXT FROM ACCREG WHERE AGROUP=:AGROUP AND ACODE=:ACODE "));
    bindKey(q, AGroup, ACode);
    q.open();
    QString text;
    if (!q.eof()) {
        text = q.fieldByName(QStringLiteral("ATEXT")).asString();
    } else {
        // A first read creates the row with its default (kept in memory only
        // on a database in read-only mode).
        text = ADefault;
        // Two things can stop the insert, the caller's flag and a read-only transaction; in both
        // cases the default is still answered.
        if (AMayCreate && !ATransaction.startsReadOnly()) {
            q.setSql(QStringLiteral(
                "INSERT INTO ACCREG(AGROUP,ACODE,ATYPE,ATEXT) VALUES(:AGROUP,:ACODE,:ATYPE,:ATEXT)"));
            bindKey(q, AGroup, ACode);
            q.paramByName(QStringLiteral("ATYPE")).setString(ATypeName);
            q.paramByName(QStringLiteral("ATEXT")).setString(ADefault);
            q.execute();
        }
    }
    q.close();
    // A stored text and a default take the same conversion, so ADefault must be written in the
    // stored text form of ATypeName.
    return SettingTextToValue(TSettingTable::AccReg, ATypeName, text);
}

void WriteAccRegIn(fb::Transaction &ATransaction, const QString &AGroup, const QString &ACode,
                   const QString &ATypeName, const QVariant &AValue)
{
    fb::Query q(ATransaction);
    q.setSql(QStringLiteral("SELECT COUNT(AGROUP) AS RECCNT FROM ACCREG") + kSql
             + QStringLiteral("WHERE (AGROUP=:AGROUP) AND (ACODE=:ACODE)"));
    bindKey(q, AGroup, ACode);
    q.open();
    // A COUNT without grouping yields one row even when nothing matches, so the field can be read
    // without an eof() test.
    const bool exists = q.fieldByName(QStringLiteral("RECCNT")).asInt64() != 0;
    q.close();
    if (exists)
        q.setSql(QStringLiteral("UPDATE ACCREG SET ATEXT=:ATEXT") + kSql
                 + QStringLiteral("WHERE AGROUP=:AGROUP AND ACODE=:ACODE"));
    else
        q.setSql(QStringLiteral("INSERT INTO ACCREG(AGROUP,ACODE,ATYPE,ATEXT)") + kSql
                 + QStringLiteral("VALUES(:AGROUP,:ACODE,:ATYPE,:ATEXT)"));
    // The new statement has parameters of its own; the key bound for the count does not carry
    // over.
    bindKey(q, AGroup, ACode);
    // The UPDATE text has no ATYPE parameter, which is also why an existing row keeps its type
    // name.
    if (!exists)
        q.paramByName(QStringLiteral("ATYPE")).setString(ATypeName);
    BindSettingText(q.paramByName(QStringLiteral("ATEXT")), SettingValueToText(TSettingTable::AccReg, ATypeName, AValue));
    q.execute();
}

void ReadAccReg(const QString &AGroup, const QString &ACode, const QString &ATypeName, const QString &ADefault,
                QVariant &AValue)
{
    TDM &dm = CurrentDataModule();
    fb::OwnTransaction own(dm.IBTransactionDAT);
    // Even this read needs the commit that follows, since it may have inserted the default row.
    const QVariant value = ReadAccRegIn(dm.IBTransactionDAT, AGroup, ACode, ATypeName, ADefault);
    own.commit();
    // Assigned after the commit, so that AValue keeps its old content when the read or the commit
    // throws.
    AValue = value;
}

void WriteAccReg(const QString &AGroup, const QString &ACode, const QString &ATypeName, const QVariant &AValue)
{
    TDM &dm = CurrentDataModule();
    fb::OwnTransaction own(dm.IBTransactionDAT);
    WriteAccRegIn(dm.IBTransactionDAT, AGroup, ACode, ATypeName, AValue);
    own.commit();
}

void DeleteAccReg(const QString &AGroup, const QString &ACode)
{
    TDM &dm = CurrentDataModule();
    fb::OwnTransaction own(dm.IBTransactionDAT);
    {
        // The inner block destroys the query before the commit; the blob routines below keep the
        // same order.
        auto q = dataQuery(dm);
        q->setSql(QStringLiteral("DELETE FROM ACCREG") + kSql
                  + QStringLiteral("WHERE (AGROUP=:AGROUP) AND (ACODE=:ACODE)"));
        bindKey(*q, AGroup, ACode);
        q->execute();
    }
    own.commit();
}

void ReadAccRegBlob(const QString &AGroup, const QString &AKey, QString &ATypeName, QVariant &AValue)
{
    TDM &dm = CurrentDataModule();
    fb::OwnTransaction own(dm.IBTransactionDAT);
    {
        auto q = dataQuery(dm);
        q->setSql(QStringLiteral("SELECT FGROUP,FKEY,FTYPE,FVALUE FROM ACCREG_BLOB_BINARY") + kSql
                  + QStringLiteral("WHERE FGROUP=:FGROUP AND FKEY=:FKEY"));
        bindBlobKey(*q, AGroup, AKey);
        q->open();
        if (!q->eof()) {
            const QString type = q->fieldByName(QStringLiteral("FTYPE")).asString();
            ATypeName = type;
            // Both picture types take one path: a row stored as Jpeg gets a .jpg file, yet the
            // type name handed back is Bitmap, so the caller has to tell the formats apart by the
            // file and not by ATypeName.
            if (type == accregblob::Bitmap || type == accregblob::Jpeg) {
                const QString ext = type == accregblob::Bitmap ? QStringLiteral(".bmp") : QStringLiteral(".jpg");
                ATypeName = accregblob::Bitmap;
                AValue = writePictureFile(q->fieldByName(QStringLiteral("FVALUE")).asBytes(), ext);
            } else if (type == accregblob::Memo) {
                const QString text = cp932::decode(q->fieldByName(QStringLiteral("FVALUE")).asBytes());
                // Splitting and joining again gives the memo uniform line ends, whatever mixture
                // was stored.
                AValue = textlines::join(textlines::split(text));
            }
        }
    }
    own.commit();
}

void WriteAccRegBlob(const QString &AGroup, const QString &AKey, const QString &ATypeName, const QVariant &AValue)
{
    TDM &dm = CurrentDataModule();
    // The picture is read before anything is sent, so a missing file changes nothing.
    std::optional<QByteArray> bytes;
    // For other type names the optional stays unset, and the row is then written with FVALUE as
    // NULL, which also clears a value stored earlier.
    if (ATypeName == accregblob::Bitmap || ATypeName == accregblob::Jpeg)
        bytes = readPictureFile(AValue.toString());
    else if (ATypeName == accregblob::Memo)
        bytes = cp932::encode(textlines::join(textlines::split(AValue.toString())));

    fb::OwnTransaction own(dm.IBTransactionDAT);
    {
        auto q = dataQuery(dm);
        q->setSql(QStringLiteral("SELECT COUNT(FGROUP) AS RECCNT FROM ACCREG_BLOB_BINARY") + kSql
                  + QStringLiteral("WHERE (FGROUP=:FGROUP) AND (FKEY=:FKEY)"));
        bindBlobKey(*q, AGroup, AKey);
        q->open();
        const bool exists = q->fieldByName(QStringLiteral("RECCNT")).asInt64() != 0;
        q->close();
        if (exists)
            q->setSql(QStringLiteral("UPDATE ACCREG_BLOB_BINARY SET FTYPE=:FTYPE,FVALUE=:FVALUE") + kSql
                      + QStringLiteral("WHERE FGROUP=:FGROUP AND FKEY=:FKEY"));
        else
            q->setSql(QStringLiteral("INSERT INTO ACCREG_BLOB_BINARY(FGROUP,FKEY,FTYPE,FVALUE)") + kSql
                      + QStringLiteral("VALUES(:FGROUP,:FKEY,:FTYPE,:FVALUE)"));
        bindBlobKey(*q, AGroup, AKey);
        // Unlike WriteAccRegIn, the update replaces the type name too, because type and content
        // change together here.
        q->paramByName(QStringLiteral("FTYPE")).setString(ATypeName);
        if (bytes)
            q->paramByName(QStringLiteral("FVALUE")).setBytes(*bytes);
        else
            q->paramByName(QStringLiteral("FVALUE")).setNull();
        q->execute();
    }
    own.commit();
}

void DeleteAccRegBlob(const QString &AGroup, const QString &AKey, TAccRegKeyMatch AMatch)
{
    TDM &dm = CurrentDataModule();
    fb::OwnTransaction own(dm.IBTransactionDAT);
    {
        auto q = dataQuery(dm);
        // The condition is one of three fixed texts; group and key are always bound.
        QString where;
        switch (AMatch) {
        case TAccRegKeyMatch::Equal: where = QStringLiteral("WHERE (FGROUP=:FGROUP) AND (FKEY=:FKEY)"); break;
        // STARTING WITH knows no wildcards, so a percent sign in the key is an ordinary character:
        // the key P1 removes P1, P10 and P1X, but not XP1.
        case TAccRegKeyMatch::StartsWith:
            where = QStringLiteral("WHERE (FGROUP=:FGROUP) AND (FKEY STARTING WITH :FKEY)");
            break;
        case TAccRegKeyMatch::AnyKey: where = QStringLiteral("WHERE (FGROUP=:FGROUP)"); break;
        }
        q->setSql(QStringLiteral("DELETE FROM ACCREG_BLOB_BINARY") + kSql + where);
        q->paramByName(QStringLiteral("FGROUP")).setString(AGroup);
        // The AnyKey text contains no FKEY, and the parameter is bound only where the chosen
        // condition has it.
        if (q->hasParam(QStringLiteral("FKEY")))
            q->paramByName(QStringLiteral("FKEY")).setString(AKey);
        q->execute();
    }
    own.commit();
}
