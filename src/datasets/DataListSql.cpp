/*
 * Moves list rows between TDataListRec and SQL statements by column name, and supplies the text
 * for columns that not every database has. Binding skips parameters a statement lacks, and reading
 * gives defaults for columns a select lacks, so one pair of routines serves statements of
 * different shape. The caller builds the statement with the column helpers first, then uses
 * bindRow before running it or readRow on each fetched record.
 */
#include "datasets/DataListSql.h"

#include "foundation/DateTexts.h"
#include "foundation/GlobalRecords.h"

namespace datalistsql {

namespace {

constexpr int UniqueKeyViolation = 335544665; // violation of PRIMARY or UNIQUE KEY constraint
constexpr int DuplicateInIndex = 335544349;   // duplicate value in a unique index
constexpr int ListLockConflict = 335544345;       // lock conflict on no wait transaction
constexpr int Deadlock = 335544336;           // deadlock / update conflict

// Asks hasParam first, so a name missing from the statement is passed over and set is not called.
template <typename F>
void bindIf(fb::Query &q, const char *name, F &&set)
{
    const QString n = QString::fromLatin1(name);
    if (q.hasParam(n)) {
        fb::Param p = q.paramByName(n);
        set(p);
    }
}

// A column missing from the select reads as 0, so such a 0 cannot be told from a stored one.
int intField(fb::Query &q, const char *name)
{
    const int i = q.fieldIndex(QString::fromLatin1(name));
    return i < 0 ? 0 : q.field(i).asInt();
}

QString textField(fb::Query &q, const char *name)
{
    const int i = q.fieldIndex(QString::fromLatin1(name));
    return i < 0 ? QString() : q.field(i).asString();
}

// A missing column and a NULL both give a default TDateTime.
TDateTime dateField(fb::Query &q, const char *name)
{
    const int i = q.fieldIndex(QString::fromLatin1(name));
    if (i < 0 || q.field(i).isNull())
        return TDateTime();
    return q.field(i).asDateTime();
}

} // namespace

// "0012" gives 12, and blanks around the digits are ignored; text that is not wholly a number,
// such as "0012a", gives 0.
int folderNumber(const QString &AName)
{
    bool ok = false;
    const int n = AName.trimmed().toInt(&ok);
    return ok ? n : 0;
}

// Parents have to be in AItems before their branches are attached. The branch goes to the first
// entry with its Rec, and the count is taken from the list again so the two stay equal.
void attachChild(TDataSentakuRecArray &AItems, const TDataListRec &AChild)
{
    for (TDataSentakuRec &entry : AItems) {
        if (entry.Data.Rec == AChild.Rec) {
            entry.ChildData.append(AChild);
            entry.ChildDataCnt = int(entry.ChildData.size());
            return;
        }
    }
}

// Both names are in the select in every case; an absent column is replaced by the constant 0 under
// its name. The text begins with a comma, so it has to follow another column.
QString readGatedColumns(bool ACloud, bool AReadOnly)
{
    return QLatin1String(ACloud ? ",CLOUD" : ",0 AS CLOUD") + QLatin1String(AReadOnly ? ",READ_ONLY" : ",0 AS READ_ONLY");
}

// Needs the same flags as writeGatedParams in one INSERT, otherwise the column list and the value
// list differ in length. With both flags false the two add nothing.
QString writeGatedColumns(bool ACloud, bool AReadOnly)
{
    return QLatin1String(ACloud ? ",CLOUD" : "") + QLatin1String(AReadOnly ? ",READ_ONLY" : "");
}

QString writeGatedParams(bool ACloud, bool AReadOnly)
{
    return QLatin1String(ACloud ? ",:CLOUD" : "") + QLatin1String(AReadOnly ? ",:READ_ONLY" : "");
}

QString setGatedLines(bool ACloud, bool AReadOnly)
{
    return QLatin1String(ACloud ? ",CLOUD=:CLOUD" : "") + QLatin1String(AReadOnly ? ",READ_ONLY=:READ_ONLY" : "");
}

void bindGroup(fb::Query &AQuery)
{
    // The group comes from SystemDef; the Group field of a row is not written.
    bindIf(AQuery, "GROUPID", [](fb::Param &p) { p.setInt(SystemDef.GROUPID); });
}

void bindRow(fb::Query &q, const TDataListRec &d)
{
    bindGroup(q);
    bindIf(q, "REC", [&](fb::Param &p) { p.setInt(d.Rec); });
    bindIf(q, "ROWNO", [&](fb::Param &p) { p.setInt(d.RowNo); });
    bindIf(q, "PASNAME", [&](fb::Param &p) { p.setString(d.DataPath); });
    bindIf(q, "ENTTEXT", [&](fb::Param &p) { p.setString(d.DataListName); });
    bindIf(q, "SHOUGOU", [&](fb::Param &p) { p.setString(d.Shougou); });
    bindIf(q, "NETDRIVE", [&](fb::Param &p) { p.setInt(d.NetDrive); });
    bindIf(q, "DATATYPE", [&](fb::Param &p) { p.setInt(d.DataKbn); });
    bindIf(q, "CODETYPE", [&](fb::Param &p) { p.setInt(d.CodeKbn); });
    bindIf(q, "NENDO", [&](fb::Param &p) { p.setInt(d.Nendo); });
    bindIf(q, "KISHU", [&](fb::Param &p) { p.setDateTime(d.Kishu); });
    bindIf(q, "KIMATU", [&](fb::Param &p) { p.setDateTime(d.Kimatu); });
    bindIf(q, "DATALOCK", [&](fb::Param &p) { p.setInt(d.DataLock); });
    bindIf(q, "KYOYULOCK", [&](fb::Param &p) { p.setInt(d.KyoyuLock); });
    bindIf(q, "TANTOU", [&](fb::Param &p) { p.setInt(d.Tanto); });
    bindIf(q, "VER_MAJOR", [&](fb::Param &p) { p.setInt(d.VerMajor); });
    bindIf(q, "VER_MINOR1", [&](fb::Param &p) { p.setInt(d.VerMinor); });
    bindIf(q, "VER_MINOR2", [&](fb::Param &p) { p.setInt(d.VerRevision); });
    bindIf(q, "VER_TEXT", [&](fb::Param &p) { p.setString(d.VerText); });
    bindIf(q, "UPDATE_LOCK", [&](fb::Param &p) { p.setInt(d.UpdateLock); });
    bindIf(q, "GASSAN", [&](fb::Param &p) { p.setInt(d.GassanDataKbn); });
    bindIf(q, "DATACODE", [&](fb::Param &p) { p.setString(d.DataCode); });
    bindIf(q, "DATA_STATUS", [&](fb::Param &p) { p.setInt(int(d.Data_Status)); });
    bindIf(q, "YOBI1", [&](fb::Param &p) { p.setString(d.Yobi1); });
    bindIf(q, "YOBI2", [&](fb::Param &p) { p.setString(d.Yobi2); });
    bindIf(q, "YOBI3", [&](fb::Param &p) { p.setString(d.Yobi3); });
    bindIf(q, "CLOUD", [&](fb::Param &p) { p.setInt(int(d.CloudShare)); });
    bindIf(q, "READ_ONLY", [&](fb::Param &p) { p.setInt(d.ReadOnly); });
}

// Assigns the fields one by one, and some are derived from others, so the order matters: Kikan
// needs both dates, and LocalPath needs Rec, NetDrive, DataPath and GassanDataKbn.
void readRow(fb::Query &q, TDataListRec &d, bool ASlashToBackslash)
{
    d.Rec = intField(q, "REC");
    d.RowNo = intField(q, "ROWNO");
    d.Group = SystemDef.GROUPID;
    d.DataCode = textField(q, "DATACODE");
    d.DataListName = textField(q, "ENTTEXT");
    d.Shougou = textField(q, "SHOUGOU");
    d.Nendo = intField(q, "NENDO");
    d.Kishu = dateField(q, "KISHU");
    d.Kimatu = dateField(q, "KIMATU");
    d.Kikan = KikanToStr(d.Kishu, d.Kimatu);
    d.NetDrive = intField(q, "NETDRIVE");
    d.DataPath = textField(q, "PASNAME");
    // Done before LocalPath is worked out below, since that takes the path apart at its
    // delimiters.
    if (ASlashToBackslash)
        d.DataPath.replace(QLatin1Char('/'), QLatin1Char('\\'));
    d.Tanto = intField(q, "TANTOU");
    d.DataKbn = intField(q, "DATATYPE");
    d.CodeKbn = intField(q, "CODETYPE");
    d.DataLock = intField(q, "DATALOCK");
    d.KyoyuLock = intField(q, "KYOYULOCK");
    d.VerMajor = intField(q, "VER_MAJOR");
    d.VerMinor = intField(q, "VER_MINOR1");
    d.VerRevision = intField(q, "VER_MINOR2");
    d.VerText = textField(q, "VER_TEXT");
    d.UpdateLock = intField(q, "UPDATE_LOCK");
    d.GassanDataKbn = std::uint8_t(intField(q, "GASSAN"));
    // Only a stored 1 means damaged; other values read as OK.
    d.Data_Status = intField(q, "DATA_STATUS") == 1 ? vqdbHason : vqdbOK;
    d.Yobi1 = textField(q, "YOBI1");
    d.Yobi2 = textField(q, "YOBI2");
    d.Yobi3 = textField(q, "YOBI3");
    d.Display_DataListName = d.DataListName;
    d.LocalPath = DataListRecToLocalPath(d);
    d.TempKey = 0;
    d.TempWords.clear();
    // Any positive number counts as shared, so a row read with 2 would be written back as the
    // ordinal of vqcsUse.
    d.CloudShare = intField(q, "CLOUD") > 0 ? vqcsUse : vqcsUnUse;
    d.ReadOnly = intField(q, "READ_ONLY");
}

// Lock conflicts and deadlocks count as well as duplicate keys, because on a transaction that does
// not wait, another client's uncommitted row with the same key can show up as a conflict. The
// codes do not tell which row was involved, so the answer has meaning only right after storing a
// new key.
bool isKeyCollision(const fb::Error &E)
{
    return E.hasCode(UniqueKeyViolation) || E.hasCode(DuplicateInIndex) || E.hasCode(ListLockConflict)
           || E.hasCode(Deadlock);
}

} // namespace datalistsql
