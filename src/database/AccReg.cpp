#include "database/AccReg.h"

#include "database/DataModule.h"
#include "database/QueryFactory.h"
#include "database/SettingText.h"
#include "foundation/GlobalRecords.h"
#include "platform/fb/TransactionGuard.h"
#include "platform/os/Cp932.h"
#include "platform/os/PathMap.h"

#include <QDateTime>
#include <QFile>
#include <QStringList>

#include <stdexcept>

namespace {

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

void bindBlobKey(fb::Query &q, const QString &group, const QString &key)
{
    q.paramByName(QStringLiteral("FGROUP")).setString(group);
    q.paramByName(QStringLiteral("FKEY")).setString(key);
}

void bindText(fb::Param p, const std::optional<QString> &text)
{
    if (text)
        p.setString(*text);
    else
        p.setNull();
}

// Lines as a string list splits them: at CR LF, LF or CR; a line break at the
// very end does not start another line.
QStringList splitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            lines.append(text.mid(start, i - start));
            if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
                ++i;
            start = i + 1;
        }
        ++i;
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

QString joinLines(const QStringList &lines)
{
    QString text;
    for (const QString &line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

QByteArray readPictureFile(const QString &fileName)
{
    QFile f(PathMap::toLocal(fileName));
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Cannot open the picture file %1: %2")
                                     .arg(fileName, f.errorString())
                                     .toStdString());
    return f.readAll();
}

QString writePictureFile(const QByteArray &bytes, const QString &extension)
{
    const QString name = winpath::Combine(
        SystemDef.TEMP,
        QStringLiteral("accreg-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"))
            + extension);
    QFile f(PathMap::toLocal(name));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error(
            QStringLiteral("Cannot write the picture file %1: %2").arg(name, f.errorString()).toStdString());
    return name;
}

} // namespace

void ReadAccReg(const QString &AGroup, const QString &ACode, const QString &ATypeName, const QString &ADefault,
                QVariant &AValue)
{
    TDM &dm = CurrentDataModule();
    fb::OwnTransaction own(dm.IBTransactionDAT);
    QString text;
    {
        auto q = dataQuery(dm);
        q->setSql(QStringLiteral("SELECT ATYPE,ATEXT FROM ACCREG WHERE AGROUP=:AGROUP AND ACODE=:ACODE "));
        bindKey(*q, AGroup, ACode);
        q->open();
        if (!q->eof()) {
            text = q->fieldByName(QStringLiteral("ATEXT")).asString();
        } else {
            // A first read creates the row with its default.
            text = ADefault;
            q->setSql(QStringLiteral(
                "INSERT INTO ACCREG(AGROUP,ACODE,ATYPE,ATEXT) VALUES(:AGROUP,:ACODE,:ATYPE,:ATEXT)"));
            bindKey(*q, AGroup, ACode);
            q->paramByName(QStringLiteral("ATYPE")).setString(ATypeName);
            q->paramByName(QStringLiteral("ATEXT")).setString(ADefault);
            q->execute();
        }
    }
    own.commit();
    AValue = SettingTextToValue(TSettingTable::AccReg, ATypeName, text);
}

void WriteAccReg(const QString &AGroup, const QString &ACode, const QString &ATypeName, const QVariant &AValue)
{
    TDM &dm = CurrentDataModule();
    fb::OwnTransaction own(dm.IBTransactionDAT);
    {
        auto q = dataQuery(dm);
        q->setSql(QStringLiteral("SELECT COUNT(AGROUP) AS RECCNT FROM ACCREG") + kSql
                  + QStringLiteral("WHERE (AGROUP=:AGROUP) AND (ACODE=:ACODE)"));
        bindKey(*q, AGroup, ACode);
        q->open();
        const bool exists = q->fieldByName(QStringLiteral("RECCNT")).asInt64() != 0;
        q->close();
        if (exists)
            q->setSql(QStringLiteral("UPDATE ACCREG SET ATEXT=:ATEXT") + kSql
                      + QStringLiteral("WHERE AGROUP=:AGROUP AND ACODE=:ACODE"));
        else
            q->setSql(QStringLiteral("INSERT INTO ACCREG(AGROUP,ACODE,ATYPE,ATEXT)") + kSql
                      + QStringLiteral("VALUES(:AGROUP,:ACODE,:ATYPE,:ATEXT)"));
        bindKey(*q, AGroup, ACode);
        if (!exists)
            q->paramByName(QStringLiteral("ATYPE")).setString(ATypeName);
        bindText(q->paramByName(QStringLiteral("ATEXT")),
                 SettingValueToText(TSettingTable::AccReg, ATypeName, AValue));
        q->execute();
    }
    own.commit();
}

void DeleteAccReg(const QString &AGroup, const QString &ACode)
{
    TDM &dm = CurrentDataModule();
    fb::OwnTransaction own(dm.IBTransactionDAT);
    {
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
            if (type == accregblob::Bitmap || type == accregblob::Jpeg) {
                const QString ext = type == accregblob::Bitmap ? QStringLiteral(".bmp") : QStringLiteral(".jpg");
                ATypeName = accregblob::Bitmap;
                AValue = writePictureFile(q->fieldByName(QStringLiteral("FVALUE")).asBytes(), ext);
            } else if (type == accregblob::Memo) {
                const QString text = cp932::decode(q->fieldByName(QStringLiteral("FVALUE")).asBytes());
                AValue = joinLines(splitLines(text));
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
    if (ATypeName == accregblob::Bitmap || ATypeName == accregblob::Jpeg)
        bytes = readPictureFile(AValue.toString());
    else if (ATypeName == accregblob::Memo)
        bytes = cp932::encode(joinLines(splitLines(AValue.toString())));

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
        case TAccRegKeyMatch::StartsWith:
            where = QStringLiteral("WHERE (FGROUP=:FGROUP) AND (FKEY STARTING WITH :FKEY)");
            break;
        case TAccRegKeyMatch::AnyKey: where = QStringLiteral("WHERE (FGROUP=:FGROUP)"); break;
        }
        q->setSql(QStringLiteral("DELETE FROM ACCREG_BLOB_BINARY") + kSql + where);
        q->paramByName(QStringLiteral("FGROUP")).setString(AGroup);
        if (q->hasParam(QStringLiteral("FKEY")))
            q->paramByName(QStringLiteral("FKEY")).setString(AKey);
        q->execute();
    }
    own.commit();
}
